#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qrvrender
{
/** One line of progress across a batch, on standard error: files done of all, the batch's
    realtime factor (seconds of audio rendered per second of wall time, all renders together) and
    the time left, from that pace and the input sizes still to go. Redrawn in place on a terminal;
    elsewhere a line each time a file ends. */
class ProgressLine
{
public:
    /** `weights`: one per file to render, in proportion to its expected work (its size). */
    ProgressLine (bool enabled, std::vector<double> weights);

    void fileProgress (size_t file, juce::int64 framesDone, juce::int64 framesTotal, double sampleRate);
    void fileFinished (size_t file);
    void finish();

    /** The text of the line, for the current state. */
    juce::String text() const;

private:
    void draw (bool force);

    bool active;
    bool terminal;
    bool drawn = false;
    std::vector<double> weights;
    std::vector<double> fractions;
    std::vector<double> audioSeconds;
    size_t done = 0;
    double totalWeight = 0.0;
    juce::int64 startTicks;
    juce::int64 lastDrawTicks = 0;
};
} // namespace qrvrender
