#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace qrvtest
{
/** A host state in the plug-in's own layout, as the framework's copyXmlToBinary writes it: the
    magic "VC2!", a 32-bit little-endian length, the text and a zero byte. `lengthField` is what
    the length claims, so damaged blobs can claim more or less than follows. */
inline juce::MemoryBlock stateBlob (const void* text, std::size_t size, juce::uint32 lengthField)
{
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian (lengthField);
    blob.append (&length, 4);
    blob.append (text, size);
    blob.append ("", 1);
    return blob;
}

/** A host state holding exactly this text. */
inline juce::MemoryBlock stateBlob (const std::string& text)
{
    return stateBlob (text.data(), text.size(), (juce::uint32) text.size());
}
} // namespace qrvtest
