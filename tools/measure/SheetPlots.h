#pragma once

#include "Measurements.h"

namespace qrvmeasure
{
/** Spectrum of one aliasing case (CRUSH, 487 Hz, 48 kHz) at 1X against 8X. */
bool writeAliasingPlot (const juce::File& file, const AliasingResult& at1x, const AliasingResult& at8x,
                        juce::String& error);

/** Level and phase (against a pure delay of the latency) of the clean path at every choice, at
    one rate. */
bool writeResponsePlot (const juce::File& file, const std::vector<const ResponseResult*>& responses,
                        juce::String& error);
} // namespace qrvmeasure
