/*
 * Accepts bytes only as well-formed UTF-8: each lead byte sets its count of continuation bytes,
 * and the decoded code point must not be overlong, a surrogate or above U+10FFFF.
 */
#include "StrictUtf8.h"

#include <cstdint>

bool isStrictUtf8 (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (std::size_t i = 0; i < numBytes;)
    {
        const unsigned int lead = bytes[i];
        // A zero byte ends the text as success.
        if (lead == 0)
            return true;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const std::size_t extra = lead >= 0xc2 && lead <= 0xdf   ? 1
                                  : lead >= 0xe0 && lead <= 0xef ? 2
                                  : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                                 : 0;
        // Leads 0x80 to 0xc1 and above 0xf4 give zero; the sequence must end inside the buffer.
        if (extra == 0 || i + extra >= numBytes)
            return false;

        // Keeps the lead's payload bits: a three-byte lead masks with 0x3f >> 2 = 0x0f, so 0xe2
        // gives 2.
        std::uint32_t codePoint = lead & (0x3fu >> extra);
        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        const bool overlong = (extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}
