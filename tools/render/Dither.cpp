/*
 * Implements the seeded generator and name hash behind TPDF dither. next subtracts two successive
 * uniform draws, so each value depends only on the seed and on how many values came before it.
 */
#include "Dither.h"

namespace qrvrender
{
TpdfDither::TpdfDither (std::uint64_t seed)
    : state (seed != 0 ? seed : 0x9e3779b97f4a7c15ull) // xorshift never leaves zero
{
}

double TpdfDither::uniform() noexcept
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const auto bits = (state * 0x2545f4914f6cdd1dull) >> 11; // 53 bits
    return (double) bits * (1.0 / 9007199254740992.0);       // [0, 1)
}

// The difference of two draws in [0, 1) lies in (-1, 1) with its peak at zero; each call advances
// the state twice.
double TpdfDither::next() noexcept { return uniform() - uniform(); }

std::uint64_t TpdfDither::seedFor (const juce::String& fileName)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char* p = fileName.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (std::uint64_t) (unsigned char) *p;
        hash *= 0x100000001b3ull;
    }
    return hash;
}
} // namespace qrvrender
