#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

namespace qrvrender
{
/** Triangular (TPDF) dither for reducing to a fixed-point word: the sum of two independent uniform
    values, spanning plus and minus one step. The generator is a plain 64-bit xorshift* seeded from
    the file's name, so a file renders the same bytes whatever else is rendered with it, in whatever
    order and on whichever machine. */
class TpdfDither
{
public:
    explicit TpdfDither (std::uint64_t seed);

    /** The next dither value, in steps of the target word (-1 to 1, triangular). */
    double next() noexcept;

    /** A seed from a file's name (not its folder): FNV-1a of the name's UTF-8 bytes. */
    static std::uint64_t seedFor (const juce::String& fileName);

private:
    double uniform() noexcept;
    std::uint64_t state;
};
} // namespace qrvrender
