#pragma once

#include "Measurements.h"

namespace qrvmeasure
{
/** Band-split null of one choice, measured on the engine (qrv-measure-engine). */
struct BandSplitNull
{
    juce::String choice;
    double tonesDb = 0.0, noiseDb = 0.0;
};

struct SheetData
{
    juce::String pluginName, cpuModel;
    std::vector<AliasingResult> aliasing;
    std::vector<MethodFloor> floors;
    std::vector<ResponseResult> responses;
    std::vector<NullResult> nulls;
    std::vector<BandSplitNull> bandSplit;
    std::vector<CpuResult> cpu;
    double seconds = 0.0; // time the measurements took
};

/** The measurement sheet as Markdown, plots referred to under `plotFolder`, with conclusions
    drawn from the numbers. */
juce::String writeSheet (const SheetData& data, const juce::String& plotFolder);
} // namespace qrvmeasure
