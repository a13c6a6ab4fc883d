#pragma once

// Host states saved by version 1.0.0 (tests/fixtures/states, see the README there) and the value
// of every parameter each one holds. Hosts hand such states back to every later version.

#include <juce_core/juce_core.h>

#include <vector>

#include "TestPaths.h"

namespace qrvtest
{
struct SavedParameter
{
    const char* id;
    float value;      ///< in the parameter's own units (choices and switches as their index)
    const char* text; ///< as the plug-in shows it
};

struct SavedState
{
    const char* file; ///< below tests/fixtures/states
    std::vector<SavedParameter> parameters;

    juce::MemoryBlock blob() const
    {
        juce::MemoryBlock data;
        (void) juce::File (QRV_TEST_FIXTURES_DIR).getChildFile ("states").getChildFile (file).loadFileAsData (data);
        return data;
    }
};

inline const std::vector<SavedState>& statesSavedBy100()
{
    static const std::vector<SavedState> states{
        { "1.0.0-grit-8x.state",
          { { "drive", 4.5f, "4.5000" },
            { "mix", 0.7f, "70" },
            { "low_freq", 60.0f, "60.00" },
            { "high_freq", 320.0f, "320.00" },
            { "mode", 1.0f, "GRIT" },
            { "output", -3.0f, "-3.00" },
            { "tone", 2.5f, "2.50" },
            { "presence", -4.0f, "-4.00" },
            { "oversampling", 3.0f, "8X" },
            { "auto_gain", 0.0f, "Off" },
            { "bypass", 0.0f, "Off" } } },
        { "1.0.0-crush-1x-bypassed.state",
          { { "drive", 8.2f, "8.2000" },
            { "mix", 0.25f, "25" },
            { "low_freq", 120.0f, "120.00" },
            { "high_freq", 180.0f, "180.00" },
            { "mode", 2.0f, "CRUSH" },
            { "output", 4.5f, "4.50" },
            { "tone", -6.0f, "-6.00" },
            { "presence", 7.5f, "7.50" },
            { "oversampling", 0.0f, "1X" },
            { "auto_gain", 1.0f, "On" },
            { "bypass", 1.0f, "On" } } },
    };
    return states;
}
} // namespace qrvtest
