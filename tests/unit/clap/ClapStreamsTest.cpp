#include "clap/ClapStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
/** A host stream over a byte vector that moves at most `perCall` bytes per call, and fails
    (returns -1) once `failAt` bytes have moved. */
struct TestStream
{
    // The source for read and the destination for write; write appends, so a stream used for
    // output starts empty.
    std::vector<char> bytes;
    // Counts bytes moved in either direction and is checked against failAt before each transfer:
    // with failAt 500 and perCall 7, calls move 497 then 504 bytes, and the next call fails.
    std::size_t position = 0;
    std::size_t perCall = 7;
    std::size_t failAt = SIZE_MAX;
    bool endless = false;
    int calls = 0;

    // The lambda captures nothing, so it converts to the plain function pointer CLAP expects; it
    // finds its TestStream again through ctx, which holds this, so a TestStream must not be copied
    // or moved once built.
    clap_istream_t input{ this, [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
                             return static_cast<TestStream*> (s->ctx)->read (buffer, size);
                         } };
    clap_ostream_t output{ this, [] (const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
                              return static_cast<TestStream*> (s->ctx)->write (buffer, size);
                          } };

    std::int64_t read (void* buffer, std::uint64_t size)
    {
        ++calls;
        if (position >= failAt)
            return -1;
        if (endless)
        {
            // An endless stream ignores bytes and produces 'x' bytes for as long as it is asked.
            const auto n = std::min<std::uint64_t> (size, perCall);
            std::memset (buffer, 'x', n);
            position += n;
            return (std::int64_t) n;
        }
        // Capped by what is left, so at the end the read returns 0, which tells readAll the stream
        // is done.
        const auto n = std::min<std::uint64_t> ({ size, perCall, bytes.size() - position });
        std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        return (std::int64_t) n;
    }

    std::int64_t write (const void* buffer, std::uint64_t size)
    {
        ++calls;
        if (position >= failAt)
            return -1;
        // With perCall 0 every write moves nothing, which the stalled-stream case relies on.
        const auto n = std::min<std::uint64_t> (size, perCall);
        bytes.insert (bytes.end(), static_cast<const char*> (buffer), static_cast<const char*> (buffer) + n);
        position += n;
        return (std::int64_t) n;
    }
};

std::vector<char> blob (std::size_t size)
{
    std::vector<char> b (size);
    // A repeating byte pattern in which neighbouring bytes differ, so a dropped or reordered chunk
    // shows up in the comparison.
    for (std::size_t i = 0; i < size; ++i)
        b[i] = (char) (i * 31 + 7);
    return b;
}
} // namespace

// Hosts may move any number of bytes per call: everything arrives, whatever the pace.
TEST (ClapStreams, MoveWholeBlobsWhateverTheBytesPerCall)
{
    // One byte per call, a pace that divides none of the sizes, a common buffer size, and one
    // larger than any blob so that each transfer finishes in a single call.
    for (const std::size_t perCall : { (std::size_t) 1, (std::size_t) 7, (std::size_t) 4096, (std::size_t) 1 << 20 })
        for (const std::size_t size : { (std::size_t) 1, (std::size_t) 450, (std::size_t) 10000 })
        {
            const auto data = blob (size);
            TestStream out;
            out.perCall = perCall;
            ASSERT_TRUE (ClapStreams::writeAll (out.output, data.data(), data.size())) << perCall << " " << size;
            EXPECT_EQ (out.bytes, data);

            TestStream in;
            in.bytes = data;
            in.perCall = perCall;
            juce::MemoryBlock read;
            ASSERT_TRUE (ClapStreams::readAll (in.input, read)) << perCall << " " << size;
            EXPECT_EQ (std::vector<char> ((const char*) read.getData(), (const char*) read.getData() + read.getSize()),
                       data);
        }
}

TEST (ClapStreams, FailWhenTheStreamFailsOrStalls)
{
    const auto data = blob (1000);

    TestStream failingOut;
    failingOut.failAt = 500;
    EXPECT_FALSE (ClapStreams::writeAll (failingOut.output, data.data(), data.size()));

    TestStream stalledOut;
    stalledOut.perCall = 0; // writes nothing: an error, not a reason to loop for ever
    EXPECT_FALSE (ClapStreams::writeAll (stalledOut.output, data.data(), data.size()));

    TestStream failingIn;
    failingIn.bytes = data;
    failingIn.failAt = 500;
    juce::MemoryBlock read;
    EXPECT_FALSE (ClapStreams::readAll (failingIn.input, read));
}

// A stream that never ends is refused once it passes the largest state, not read for ever.
TEST (ClapStreams, RefuseAStreamLongerThanAnyState)
{
    TestStream endless;
    endless.endless = true;
    endless.perCall = 1 << 16;
    juce::MemoryBlock read;
    EXPECT_FALSE (ClapStreams::readAll (endless.input, read));
    // Each read can overshoot by at most one call's 65536 bytes, so readAll must stop within one
    // read of passing the limit.
    EXPECT_LE (endless.position, ClapStreams::maximumStateBytes + (1 << 16));
}
