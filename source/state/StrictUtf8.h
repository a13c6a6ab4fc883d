#pragma once

#include <cstddef>

/** Strict UTF-8 (RFC 3629) up to the first zero byte or `numBytes`, whichever comes first: no
    overlong forms, surrogates or code points above U+10FFFF, and every continuation byte tested.
    The framework's own check accepts some broken sequences, and its strings and XML parser then
    step over the end of the text; outside text is checked with this before it becomes a
    juce::String. */
bool isStrictUtf8 (const char* text, std::size_t numBytes) noexcept;
