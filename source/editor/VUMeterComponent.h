#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Stereo level meter: two rows of 44 segments over -60 .. +3 dB, with instant attack, a smoothed
    release and a three-second peak hold. The owner feeds one linear peak per channel per tick. */
class VUMeterComponent : public juce::Component
{
public:
    static constexpr int numSegments = 44;
    static constexpr float floorDb = -60.0f;
    static constexpr float ceilingDb = 3.0f;

    VUMeterComponent() = default;

    /** Advances one channel's ballistics (channel 0 left, 1 right) by dtSeconds. */
    void updateLevel (int channel, float linearPeak, float dtSeconds);

    /** The lit segments of each channel and the held peak's segment, as drawn: the owner repaints
        when these change. */
    std::array<int, 4> getShownSegments() const noexcept;

    void drawBar (juce::Graphics&, juce::Rectangle<float> area, int channel);
    void paint (juce::Graphics&) override;

    float displayDb[2]{ floorDb, floorDb };
    float peakDb[2]{ floorDb, floorDb };
    float peakHoldSeconds[2]{ 0.0f, 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeterComponent)
};
