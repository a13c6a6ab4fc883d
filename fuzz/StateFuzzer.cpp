// setStateInformation with any bytes, as a host hands back a stored (possibly damaged) project.
#include "FuzzSupport.h"
#include "../tests/support/StateBlob.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = qrvfuzz::processor();
    qrvfuzz::resetToDefaults();

    // Input with an odd first byte: the rest is used as the XML text behind a valid blob header,
    // so the parser and the restore logic get most of the work. Even first byte (and the empty
    // input): the bytes are handed over exactly as they are.
    if (size > 0 && (data[0] & 1) != 0)
    {
        const auto textSize = (juce::uint32) juce::jmin (size - 1, (std::size_t) (INT_MAX / 2));
        const auto blob = qrvtest::stateBlob (data + 1, textSize, textSize);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    }
    else
    {
        p.setStateInformation (data, (int) juce::jmin (size, (std::size_t) INT_MAX));
    }

    qrvfuzz::checkProcessorIsSound();
    return 0;
}
