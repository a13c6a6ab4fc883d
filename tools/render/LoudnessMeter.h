#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

#include <ebur128.h>

namespace qrvrender
{
/** Loudness figures of one signal per ITU-R BS.1770 / EBU R128. Silence and signals too short
    for a gating block read -inf LUFS. */
struct Loudness
{
    static constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

    double integratedLufs = minusInfinity;
    double rangeLu = 0.0;
    double samplePeakDbfs = minusInfinity;
    double truePeakDbtp = minusInfinity;
};

/** Measures with libebur128 (integrated loudness, loudness range, sample and true peak); mono is
    one channel of weight 1, stereo left and right. */
class LoudnessMeter
{
public:
    LoudnessMeter (int numChannels, double sampleRate);
    ~LoudnessMeter();

    bool isValid() const { return state != nullptr; }
    void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    Loudness result() const;

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

private:
    ebur128_state* state = nullptr;
    int channels;
    std::vector<float> interleaved;
};
} // namespace qrvrender
