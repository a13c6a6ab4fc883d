// Strict UTF-8 (RFC 3629, section 4's byte ranges) on the edges of each rule: the smallest and
// largest code point of each sequence length, and the forms just outside them.
#include "state/StrictUtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Utf8Case
{
    const char* name;
    std::string bytes;
    std::size_t numBytes; // how much of `bytes` the check is given
    bool valid;
};

Utf8Case whole (const char* name, std::string bytes, bool valid)
{
    const auto size = bytes.size();
    return { name, std::move (bytes), size, valid };
}
} // namespace

TEST (StrictUtf8, AcceptsRfc3629AndRefusesEverythingElse)
{
    using namespace std::string_literals;
    const Utf8Case cases[] = {
        // Valid, at the ends of each length's range.
        whole ("empty", "", true),
        whole ("ASCII", "plain text ~\x7f", true),
        whole ("U+0080, the smallest two-byte", "\xc2\x80", true),
        whole ("U+00A9", "\xc2\xa9", true),
        whole ("U+07FF, the largest two-byte", "\xdf\xbf", true),
        whole ("U+0800, the smallest three-byte", "\xe0\xa0\x80", true),
        whole ("U+20AC", "\xe2\x82\xac", true),
        whole ("U+D7FF, below the surrogates", "\xed\x9f\xbf", true),
        whole ("U+E000, above the surrogates", "\xee\x80\x80", true),
        whole ("U+FFFF, the largest three-byte", "\xef\xbf\xbf", true),
        whole ("U+10000, the smallest four-byte", "\xf0\x90\x80\x80", true),
        whole ("U+1F600", "\xf0\x9f\x98\x80", true),
        whole ("U+10FFFF, the largest code point", "\xf4\x8f\xbf\xbf", true),
        whole ("mixed lengths", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z", true),

        // Overlong forms.
        whole ("overlong NUL in two bytes", "\xc0\x80", false),
        whole ("overlong U+007F in two bytes", "\xc1\xbf", false),
        whole ("overlong NUL in three bytes", "\xe0\x80\x80", false),
        whole ("overlong U+07FF in three bytes", "\xe0\x9f\xbf", false),
        whole ("overlong NUL in four bytes", "\xf0\x80\x80\x80", false),
        whole ("overlong U+FFFF in four bytes", "\xf0\x8f\xbf\xbf", false),

        // Surrogates and beyond U+10FFFF.
        whole ("U+D800, the first surrogate", "\xed\xa0\x80", false),
        whole ("U+DFFF, the last surrogate", "\xed\xbf\xbf", false),
        whole ("U+110000", "\xf4\x90\x80\x80", false),
        whole ("lead byte F5", "\xf5\x80\x80\x80", false),
        whole ("byte FF", "\xff", false),

        // Continuation bytes where none belongs, or missing where one does.
        whole ("stray continuation byte", "\x80", false),
        whole ("continuation byte after ASCII", "ab\xbf", false),
        whole ("bad second byte", "\xc2\x41", false),
        whole ("bad third byte", "\xe2\x82\x28", false),
        whole ("bad fourth byte", "\xf0\x9f\x98\xc0", false),
        whole ("lead byte then a lead byte", "\xe2\xe2\x82\xac", false),
        whole ("two-byte sequence cut short", "a\xc2", false),
        whole ("three-byte sequence cut short", "\xe2\x82", false),
        whole ("four-byte sequence cut short", "\xf0\x9f\x98", false),

        // The given length ends the text, and so does a zero byte.
        { "sequence cut by the given length", "\xe2\x82\xac", 2, false },
        { "sequence ending at the given length", "ab\xe2\x82\xac\xff", 5, true },
        { "bad byte beyond the given length", "abc\xff", 3, true },
        { "zero byte ends the text", "ab\0\xff\x80"s, 5, true },
        { "zero byte in place of a continuation", "\xc2\0"s, 2, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isStrictUtf8 (c.bytes.data(), c.numBytes), c.valid) << c.name;
}
