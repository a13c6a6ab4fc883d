/*
 * Keeps one progress line for a batch of renders on standard error. fileProgress records a file's
 * done fraction and audio seconds rendered, fileFinished marks a file complete, and both redraw.
 * text combines the weighted fractions into a percentage, a realtime factor and a time estimate.
 * On a terminal the line is rewritten in place at most every tenth of a second; elsewhere a line
 * is printed only when a file finishes. finish ends the line if anything was drawn.
 */
#include "ProgressLine.h"

#include <iostream>
#include <numeric>
#include <unistd.h>

namespace qrvrender
{
namespace
{
juce::String clock (double seconds)
{
    // Rounded whole seconds as minutes:seconds, so 125.4 gives 2:05; negative input prints 0:00.
    const auto s = (juce::int64) std::llround (juce::jmax (0.0, seconds));
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}
} // namespace

ProgressLine::ProgressLine (bool enabled, std::vector<double> fileWeights)
    : active (enabled)
    , terminal (::isatty (2) != 0)
    , weights (std::move (fileWeights))
    , fractions (weights.size(), 0.0)
    , audioSeconds (weights.size(), 0.0)
    , totalWeight (std::accumulate (weights.begin(), weights.end(), 0.0))
    , startTicks (juce::Time::getHighResolutionTicks())
{
}

void ProgressLine::fileProgress (size_t file, juce::int64 framesDone, juce::int64 framesTotal, double sampleRate)
{
    if (file >= fractions.size())
        return;
    // A file with no frames counts as done; others are clamped to 0..1.
    fractions[file] = framesTotal > 0 ? juce::jlimit (0.0, 1.0, (double) framesDone / (double) framesTotal) : 1.0;
    audioSeconds[file] = sampleRate > 0.0 ? (double) framesDone / sampleRate : 0.0;
    draw (false);
}

void ProgressLine::fileFinished (size_t file)
{
    if (file < fractions.size())
        fractions[file] = 1.0;
    ++done;
    draw (true);
}

juce::String ProgressLine::text() const
{
    const double elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    double doneWeight = 0.0;
    for (size_t i = 0; i < weights.size(); ++i)
        doneWeight += weights[i] * fractions[i];
    // Example: with weights 3 and 1, the first file half done and the second done, (1.5 + 1) / 4
    // prints 62%.
    const double fraction = totalWeight > 0.0 ? doneWeight / totalWeight : 0.0;
    const double audio = std::accumulate (audioSeconds.begin(), audioSeconds.end(), 0.0);

    juce::String line;
    line << "  " << (juce::int64) done << "/" << (juce::int64) weights.size() << " files, " << (int) (100.0 * fraction)
         << "%";
    if (elapsed > 0.0 && audio > 0.0)
        line << ", " << juce::String (audio / elapsed, 1) << "x realtime";
    // The estimate appears only past 2%, avoiding division by a tiny fraction. At 25% after 30 s
    // it shows 1:30 left.
    if (fraction > 0.02 && fraction < 1.0)
        line << ", " << clock (elapsed * (1.0 - fraction) / fraction) << " left";
    else if (fraction >= 1.0)
        line << ", " << clock (elapsed) << " in all";
    return line;
}

void ProgressLine::draw (bool force)
{
    if (! active)
        return;
    if (! terminal)
    {
        if (force)
            std::cerr << "progress:" << text() << std::endl;
        return;
    }
    const auto now = juce::Time::getHighResolutionTicks();
    // lastDrawTicks starts at 0, so the first draw always passes the tenth-of-a-second throttle.
    if (! force && juce::Time::highResolutionTicksToSeconds (now - lastDrawTicks) < 0.1)
        return;
    lastDrawTicks = now;
    // Padding to 60 characters overwrites what remains of a longer previous line.
    std::cerr << "\r" << text().paddedRight (' ', 60) << std::flush;
    drawn = true;
}

void ProgressLine::finish()
{
    if (drawn)
        std::cerr << std::endl;
    drawn = false;
}
} // namespace qrvrender
