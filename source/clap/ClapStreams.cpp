/*
 * Loops the host's stream callbacks until a whole state blob has moved, checking every returned
 * count against what was asked, so a faulty stream cannot move the position past the data or the
 * chunk.
 */
#include "ClapStreams.h"

bool ClapStreams::writeAll (const clap_ostream_t& stream, const void* data, std::size_t size)
{
    if (stream.write == nullptr)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    std::size_t written = 0;
    while (written < size)
    {
        const auto n = stream.write (&stream, bytes + written, (std::uint64_t) (size - written));
        // A count above the remainder would wrap size - written below zero; zero means the stream
        // stopped moving bytes.
        if (n <= 0 || (std::uint64_t) n > size - written)
            return false;
        written += (std::size_t) n;
    }
    return true;
}

bool ClapStreams::readAll (const clap_istream_t& stream, juce::MemoryBlock& destination)
{
    if (stream.read == nullptr)
        return false;

    juce::MemoryOutputStream out (destination, false);
    char chunk[4096];
    for (;;)
    {
        const auto n = stream.read (&stream, chunk, sizeof (chunk));
        if (n < 0 || (std::uint64_t) n > sizeof (chunk))
            return false;
        if (n == 0)
            return true; // end of the stream
        // Checked before writing, so destination never grows past maximumStateBytes.
        if (out.getPosition() + n > (juce::int64) maximumStateBytes)
            return false;
        out.write (chunk, (size_t) n);
    }
}
