#pragma once

#include "ParameterModel.h"
#include "dsp/SaturationParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The engine's settings for these parameter values (own units): the one place where a host
    parameter becomes a DSP setting. Realtime-safe. */
inline SaturationParameters snapshotOf (const ParameterValues& values) noexcept
{
    SaturationParameters p;
    p.drive = valueOf (values, Param::drive);
    p.mix = valueOf (values, Param::mix);
    p.lowCut = valueOf (values, Param::lowCut);
    p.highCut = valueOf (values, Param::highCut);
    p.outputGain = juce::Decibels::decibelsToGain (valueOf (values, Param::output));
    p.tone = valueOf (values, Param::tone);
    p.presence = valueOf (values, Param::presence);
    p.mode = (int) valueOf (values, Param::mode);
    p.autoGain = valueOf (values, Param::autoGain) >= 0.5f;
    p.oversamplingIndex = (int) valueOf (values, Param::oversampling);
    p.bypass = valueOf (values, Param::bypass) >= 0.5f;
    return p;
}

/** The engine's settings for the parameters' defaults. */
inline SaturationParameters defaultSnapshot() noexcept { return snapshotOf (defaultParameterValues()); }
