#pragma once

#include "StereoBiquad.h"

/** The two filter stages of the K-weighting that loudness per ITU-R BS.1770 is measured through,
    for any sample rate: a high shelf of about +4 dB above 1.5 kHz (the head's acoustic effect)
    and a high-pass at about 38 Hz (the revised low-frequency B-curve). They write the
    coefficients and leave the filter state alone. */
void makeKWeightingShelf (StereoBiquad& f, double sampleRate) noexcept;
void makeKWeightingHighPass (StereoBiquad& f, double sampleRate) noexcept;
