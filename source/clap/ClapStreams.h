#pragma once

#include <clap/stream.h>

#include <juce_core/juce_core.h>

/** Whole-blob transfers through a host's state streams. A stream may move fewer bytes per call
    than asked (even one), so both loop until everything has moved; an error (a negative count)
    or a stream that stops moving bytes ends the transfer with failure. */
namespace ClapStreams
{
/** The largest state read (far above any state of ours): a stream that never ends is refused. */
inline constexpr std::uint64_t maximumStateBytes = 16u * 1024u * 1024u;

bool writeAll (const clap_ostream_t& stream, const void* data, std::size_t size);

/** Reads up to the end of the stream into `destination`; false on an error or a stream longer
    than maximumStateBytes. */
bool readAll (const clap_istream_t& stream, juce::MemoryBlock& destination);
} // namespace ClapStreams
