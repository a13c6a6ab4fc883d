#pragma once

// In-memory state streams for the tests' CLAP host. A stream may move fewer bytes per call than
// asked (CLAP allows it, and hosts do), so both take a per-call limit; the input stream can also
// fail with a read error after a number of bytes.

#include <clap/stream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace qrvclap
{
class OutputStream
{
public:
    explicit OutputStream (std::uint64_t maxBytesPerCall = std::numeric_limits<std::uint64_t>::max())
        : limit (maxBytesPerCall)
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<OutputStream*> (s->ctx);
            ++self.calls;
            if (buffer == nullptr && size > 0)
                return -1;
            const auto n = std::min (size, self.limit);
            const auto* bytes = static_cast<const unsigned char*> (buffer);
            self.data.insert (self.data.end(), bytes, bytes + n);
            return (std::int64_t) n;
        };
    }
    OutputStream (const OutputStream&) = delete;
    OutputStream& operator= (const OutputStream&) = delete;

    const clap_ostream_t* clapStream() const noexcept { return &stream; }
    const std::vector<unsigned char>& bytes() const noexcept { return data; }
    int writeCalls() const noexcept { return calls; }

private:
    clap_ostream_t stream{};
    std::uint64_t limit;
    std::vector<unsigned char> data;
    int calls = 0;
};

class InputStream
{
public:
    /** Reads `bytes`; at most `maxBytesPerCall` per read. With `errorAfter` set, a read
        returns -1 (a read error) once that many bytes have been read. */
    explicit InputStream (std::vector<unsigned char> bytes,
                          std::uint64_t maxBytesPerCall = std::numeric_limits<std::uint64_t>::max(),
                          std::uint64_t errorAfter = std::numeric_limits<std::uint64_t>::max())
        : data (std::move (bytes))
        , limit (maxBytesPerCall)
        , failAt (errorAfter)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<InputStream*> (s->ctx);
            ++self.calls;
            if (self.position >= self.failAt)
                return -1;
            if (buffer == nullptr && size > 0)
                return -1;
            const auto left = std::min<std::uint64_t> (self.data.size(), self.failAt) - self.position;
            const auto n = std::min ({ size, self.limit, left });
            if (n > 0)
                std::memcpy (buffer, self.data.data() + self.position, (size_t) n);
            self.position += n;
            return (std::int64_t) n;
        };
    }
    InputStream (const InputStream&) = delete;
    InputStream& operator= (const InputStream&) = delete;

    const clap_istream_t* clapStream() const noexcept { return &stream; }
    std::uint64_t bytesRead() const noexcept { return position; }
    int readCalls() const noexcept { return calls; }

private:
    clap_istream_t stream{};
    std::vector<unsigned char> data;
    std::uint64_t limit, failAt;
    std::uint64_t position = 0;
    int calls = 0;
};
} // namespace qrvclap
