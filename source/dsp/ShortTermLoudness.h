#pragma once

#include "ChannelLimit.h"
#include "FloatLanes.h"

#include <array>

/** Short-term loudness per ITU-R BS.1770 (K-weighted mean square over the last 3 s, in LUFS) of
    two signals side by side: the processed output and the input it is compared with. Both are
    measured in one pass: the four channels (two per signal) share the lanes of one register, so
    the filters cost no more than for one signal. The window is a ring of 30 sums of 100 ms
    blocks and moves on whenever a block is complete. Up to two channels per signal, weighted 1
    each (the standard's left and right); realtime-safe after prepare(). */
class ShortTermLoudness
{
public:
    static constexpr int blocksPerWindow = 30;
    static constexpr double blockSeconds = 0.1;

    /** How the filters are computed: `fastest` uses fused multiply-adds where the processor has
        them (about 40 % less time per frame); `portable` keeps to separate multiplies and adds.
        Both give the same figures within single-precision rounding. */
    enum class Arithmetic
    {
        fastest,
        portable
    };

    void prepare (double sampleRate, Arithmetic arithmetic = Arithmetic::fastest);
    /** Filters and window cleared. */
    void reset() noexcept;

    /** Measures the next numSamples frames of both signals (numChannels channels each, 1 or 2).
        Returns true if a block was completed, i.e. the loudness figures have moved. */
    bool process (const float* const* processed, const float* const* input, int numChannels, int numSamples) noexcept;

    /** Short-term loudness in LUFS of signal 0 (processed) or 1 (input): over the last 30 blocks,
        or over those completed since reset() when there are fewer (-inf-like -200 before any). */
    float getLoudness (int signal) const noexcept;
    /** Loudness in LUFS of the last completed 100 ms block alone. */
    float getLatestBlockLoudness (int signal) const noexcept;

    /** Non-finite filter, block or window state (after non-finite or overflowing samples). */
    bool hasNonFiniteState() const noexcept;

private:
    /** One second-order section over the four lanes, direct form I: the feedback chain from one
        output to the next is a multiply and a subtraction, the rest runs beside it. */
    struct Section
    {
        FloatLanes b0{}, b1{}, b2{}, a1{}, a2{};
        FloatLanes x1{}, x2{}, y1{}, y2{};
    };
    /** The high-pass stage, whose numerator is 1, -2, 1: taken as a difference of differences,
        which spares three multiplications per frame. */
    struct HighPassSection
    {
        FloatLanes a1{}, a2{};
        FloatLanes x1{}, d1{}, y1{}, y2{};
    };

    static void step (Section& s, HighPassSection& h, FloatLanes& sum, FloatLanes x) noexcept;
    template <int numChans>
    void run (const float* const* processed, const float* const* input, int start, int numSamples) noexcept;
    template <int numChans>
    void runFused (const float* const* processed, const float* const* input, int start, int numSamples) noexcept;
    void completeBlock() noexcept;
    static float toLufs (float meanSquare) noexcept;

    Section shelf;
    HighPassSection highPass;
    bool fused = false;
    FloatLanes blockSum{};
    int blockLength = 4800, blockFill = 0;

    /** Per block: the sum over the block of the squared filtered samples, channels added. */
    std::array<std::array<float, 2>, blocksPerWindow> ring{};
    int ringPosition = 0, blocksFilled = 0;
    std::array<float, 2> windowMeanSquare{}, latestMeanSquare{};
};
