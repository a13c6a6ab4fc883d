// setStateInformation with any bytes, as a host hands back a stored (possibly damaged) project.
#include "FuzzSupport.h"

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
        juce::MemoryBlock blob;
        const auto textSize = (juce::uint32) juce::jmin (size - 1, (std::size_t) (INT_MAX / 2));
        blob.append ("VC2!", 4);
        const juce::uint32 length = juce::ByteOrder::swapIfBigEndian (textSize);
        blob.append (&length, 4);
        blob.append (data + 1, textSize);
        blob.append ("", 1);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    }
    else
    {
        p.setStateInformation (data, (int) juce::jmin (size, (std::size_t) INT_MAX));
    }

    qrvfuzz::checkProcessorIsSound();
    return 0;
}
