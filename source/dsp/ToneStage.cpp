#include "ToneStage.h"
#include "ChannelLimit.h"
#include "FloatLanes.h"
#include "RampTime.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float tonePivotHz = 700.0f;
constexpr float presenceHz = 4000.0f;
constexpr int coefficientInterval = 16; // samples between coefficient updates while gliding
// The shelves' frequencies are kept below this fraction of the sample rate, as the band edges are
// kept below Nyquist: towards Nyquist a shelf's pole approaches -1 and single precision can push
// it out of the unit circle (at 8 kHz the presence shelf would sit at Nyquist itself).
constexpr double shelfCeiling = 0.45;

float belowNyquist (float hz, double sampleRate) noexcept { return std::min (hz, (float) (shelfCeiling * sampleRate)); }
} // namespace

void ToneStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto* value : { &tone, &presence, &outputGain })
        value->reset (sampleRate, rampSeconds); // jumps to the target
    appliedTone = appliedPresence = 1e9f;
    updateCoefficients (tone.getTargetValue(), presence.getTargetValue());
    clearState();
}

void ToneStage::setTargets (float toneDb, float presenceDb, float gain)
{
    if (std::isfinite (toneDb))
        tone.setTargetValue (toneDb);
    if (std::isfinite (presenceDb))
        presence.setTargetValue (presenceDb);
    if (std::isfinite (gain))
        outputGain.setTargetValue (gain);

    // Without a ramp length (before prepare) the values jump: apply them at once.
    if (! tone.isSmoothing() && ! presence.isSmoothing())
        updateCoefficients (tone.getCurrentValue(), presence.getCurrentValue());
}

void ToneStage::restart()
{
    for (auto* value : { &tone, &presence, &outputGain })
        value->setCurrentAndTargetValue (value->getTargetValue());
    updateCoefficients (tone.getTargetValue(), presence.getTargetValue());
    clearState();
}

void ToneStage::clearState() noexcept
{
    toneLowShelf.clearState();
    toneHighShelf.clearState();
    presenceShelf.clearState();
    lowHistory = highHistory = presenceHistory = History{};
}

void ToneStage::continueState (StereoBiquad& section, const History& h) noexcept
{
    for (int ch = 0; ch < maxChainChannels; ++ch)
    {
        section.z2[ch] = section.b2 * h.x1[ch] - section.a2 * h.y1[ch];
        section.z1[ch] =
            section.b1 * h.x1[ch] - section.a1 * h.y1[ch] + (section.b2 * h.x2[ch] - section.a2 * h.y2[ch]);
    }
}

bool ToneStage::hasNonFiniteState() const noexcept
{
    return ! std::isfinite (toneLowShelf.z1[0] + toneLowShelf.z1[1] + toneHighShelf.z1[0] + toneHighShelf.z1[1]
                            + presenceShelf.z1[0] + presenceShelf.z1[1]);
}

void ToneStage::updateCoefficients (float toneDb, float presenceDb)
{
    // Exact comparisons on purpose: any change recomputes.
    if (! juce::exactlyEqual (toneDb, appliedTone))
    {
        const float pivot = belowNyquist (tonePivotHz, sampleRate);
        makeLowShelf (toneLowShelf, sampleRate, pivot, -0.5f * toneDb);
        makeHighShelf (toneHighShelf, sampleRate, pivot, 0.5f * toneDb);
        continueState (toneLowShelf, lowHistory);
        continueState (toneHighShelf, highHistory);
        appliedTone = toneDb;
    }
    if (! juce::exactlyEqual (presenceDb, appliedPresence))
    {
        makeHighShelf (presenceShelf, sampleRate, belowNyquist (presenceHz, sampleRate), presenceDb);
        continueState (presenceShelf, presenceHistory);
        appliedPresence = presenceDb;
    }
}

void ToneStage::process (juce::dsp::AudioBlock<float>& block, int numChannels)
{
    const int n = std::min ({ (int) block.getNumChannels(), numChannels, maxChainChannels });
    if (n < 1)
        return;
    float* channels[maxChainChannels]{};
    for (int ch = 0; ch < n; ++ch)
        channels[ch] = block.getChannelPointer ((size_t) ch);

    const int numSamples = (int) block.getNumSamples();
    for (int start = 0; start < numSamples;)
    {
        // While a setting glides, step it in short pieces; each piece runs with the coefficients
        // of the value reached at its end, so the last piece lands exactly on the setting.
        const bool gliding = tone.isSmoothing() || presence.isSmoothing();
        const int length = gliding ? std::min (coefficientInterval, numSamples - start) : numSamples - start;
        if (gliding)
            updateCoefficients (tone.skip (length), presence.skip (length));

        if (n == 2)
            processFor<2> (channels, start, length);
        else
            processFor<1> (channels, start, length);
        start += length;
    }
}

template <int numChans>
void ToneStage::processFor (float* const* channels, int start, int numSamples)
{
    // Filter and ramp state in locals for the piece, so they stay in registers. Only the last
    // two samples of a piece can matter to the history, so only they record it.
    auto lowShelf = toneLowShelf, highShelf = toneHighShelf, presenceSection = presenceShelf;
    auto gain = outputGain;
    const int end = start + numSamples;
    const int recordFrom = std::max (start, end - 2);

    if constexpr (numChans == 2)
    {
        // Left and right side by side in one register: each lane does exactly the scalar
        // section's operations, so the results are bit for bit the same.
        struct Section
        {
            FloatLanes b0, b1, b2, a1, a2, z1, z2;
            explicit Section (const StereoBiquad& f)
                : b0 (FloatLanes{} + f.b0)
                , b1 (FloatLanes{} + f.b1)
                , b2 (FloatLanes{} + f.b2)
                , a1 (FloatLanes{} + f.a1)
                , a2 (FloatLanes{} + f.a2)
                , z1 (FloatLanes{ f.z1[0], f.z1[1], 0.0f, 0.0f })
                , z2 (FloatLanes{ f.z2[0], f.z2[1], 0.0f, 0.0f })
            {
            }
            FloatLanes process (FloatLanes in)
            {
                const FloatLanes out = b0 * in + z1;
                z1 = b1 * in - a1 * out + z2;
                z2 = b2 * in - a2 * out;
                return out;
            }
            void storeState (StereoBiquad& f) const
            {
                for (int ch = 0; ch < maxChainChannels; ++ch)
                {
                    f.z1[ch] = z1[ch];
                    f.z2[ch] = z2[ch];
                }
            }
        };
        Section low (lowShelf), high (highShelf), pres (presenceSection);
        float* left = channels[0];
        float* right = channels[1];
        for (int i = start; i < recordFrom; ++i)
        {
            const float g = gain.getNextValue();
            const FloatLanes y =
                pres.process (high.process (low.process (FloatLanes{ left[i], right[i], 0.0f, 0.0f }))) * g;
            left[i] = y[0];
            right[i] = y[1];
        }
        low.storeState (lowShelf);
        high.storeState (highShelf);
        pres.storeState (presenceSection);
    }
    else
    {
        for (int i = start; i < recordFrom; ++i)
        {
            const float g = gain.getNextValue();
            for (int ch = 0; ch < numChans; ++ch)
            {
                float y = lowShelf.processSample (ch, channels[ch][i]);
                y = highShelf.processSample (ch, y);
                y = presenceSection.processSample (ch, y);
                channels[ch][i] = y * g;
            }
        }
    }

    auto run = [] (StereoBiquad& section, History& h, int ch, float in)
    {
        const float out = section.processSample (ch, in);
        h.x2[ch] = h.x1[ch];
        h.x1[ch] = in;
        h.y2[ch] = h.y1[ch];
        h.y1[ch] = out;
        return out;
    };
    for (int i = recordFrom; i < end; ++i)
    {
        const float g = gain.getNextValue();
        for (int ch = 0; ch < numChans; ++ch)
        {
            float y = run (lowShelf, lowHistory, ch, channels[ch][i]);
            y = run (highShelf, highHistory, ch, y);
            y = run (presenceSection, presenceHistory, ch, y);
            channels[ch][i] = y * g;
        }
    }

    toneLowShelf = lowShelf;
    toneHighShelf = highShelf;
    presenceShelf = presenceSection;
    outputGain = gain;
}
