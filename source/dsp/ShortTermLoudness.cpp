/*
 * Measures the K-weighted mean square of a processed and an input signal at once, each frame
 * packed as four float lanes (processed left and right, input left and right) and run through a
 * shelf and then a high-pass section. prepare() must come first: it picks the fused or plain inner
 * loop, fills the coefficient lanes, sets the block length and calls reset(). process() splits
 * each call at block boundaries, filters each piece and adds the squared outputs into blockSum.
 * completeBlock() stores each full block's sum in the ring and recomputes the window and
 * latest-block mean squares that the getters turn into LUFS.
 */
#include "ShortTermLoudness.h"
#include "KWeighting.h"
#include "StereoBiquad.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

#if defined(__x86_64__) || defined(__i386__)
// Enables the SSE transpose in Frames and the AVX/FMA loop below.
#define QRV_LOUDNESS_X86 1
#include <immintrin.h>
#else
#define QRV_LOUDNESS_X86 0
#endif

namespace
{
// toLufs returns this for a zero or negative mean square, so an empty window reads as a finite,
// very low level.
constexpr float silenceLufs = -200.0f;

/** The frames of both signals as lanes: processed left, processed right, input left, input
    right (a lane without a channel carries zeros). Four frames at a time are four loads and a
    transpose, which costs fewer shuffles than building each frame from single samples. */
template <int numChans>
struct Frames
{
    // In mono, p1 and i1 point at channel 0 again (numChans - 1 is 0); the numChans checks keep
    // them unread, so lanes 1 and 3 stay zero.
    const float *p0, *p1, *i0, *i1;

    Frames (const float* const* processed, const float* const* input, int start) noexcept
        : p0 (processed[0] + start)
        , p1 (processed[numChans - 1] + start)
        , i0 (input[0] + start)
        , i1 (input[numChans - 1] + start)
    {
    }

    // Builds one frame from single samples; used for the frames left over after the groups of
    // four.
    __attribute__ ((always_inline)) FloatLanes one (int j) const noexcept
    {
        return FloatLanes{ p0[j], numChans == 2 ? p1[j] : 0.0f, i0[j], numChans == 2 ? i1[j] : 0.0f };
    }

    // Loads four consecutive samples from each pointer as rows and transposes them, so out[k]
    // holds frame j + k in lane order. It reads j..j+3, so callers use it only while j + 4 <=
    // numSamples.
    __attribute__ ((always_inline)) void four (int j, FloatLanes (&out)[4]) const noexcept
    {
#if QRV_LOUDNESS_X86
        __m128 r0 = _mm_loadu_ps (p0 + j), r2 = _mm_loadu_ps (i0 + j);
        __m128 r1 = numChans == 2 ? _mm_loadu_ps (p1 + j) : _mm_setzero_ps();
        __m128 r3 = numChans == 2 ? _mm_loadu_ps (i1 + j) : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        out[0] = (FloatLanes) r0;
        out[1] = (FloatLanes) r1;
        out[2] = (FloatLanes) r2;
        out[3] = (FloatLanes) r3;
#else
        for (int k = 0; k < 4; ++k)
            out[k] = one (j + k);
#endif
    }
};
} // namespace

void ShortTermLoudness::prepare (double sampleRate, Arithmetic arithmetic)
{
#if QRV_LOUDNESS_X86
    __builtin_cpu_init();
    // Fused only when it is requested and both AVX and FMA are detected at run time;
    // __builtin_cpu_init must precede the supports checks.
    fused = arithmetic == Arithmetic::fastest && __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
#else
    juce::ignoreUnused (arithmetic);
    fused = false;
#endif

    // c is scratch: only its coefficients are used, each broadcast into all four lanes by adding
    // it to zero lanes.
    StereoBiquad c;
    makeKWeightingShelf (c, sampleRate);
    shelf.b0 = FloatLanes{} + c.b0;
    shelf.b1 = FloatLanes{} + c.b1;
    shelf.b2 = FloatLanes{} + c.b2;
    shelf.a1 = FloatLanes{} + c.a1;
    shelf.a2 = FloatLanes{} + c.a2;
    makeKWeightingHighPass (c, sampleRate);
    // HighPassSection keeps no numerator because step hard-codes 1, -2, 1, so the high-pass design
    // must still produce exactly those values.
    jassert (juce::exactlyEqual (c.b0, 1.0f) && juce::exactlyEqual (c.b1, -2.0f) && juce::exactlyEqual (c.b2, 1.0f));
    highPass.a1 = FloatLanes{} + c.a1;
    highPass.a2 = FloatLanes{} + c.a2;
    // For example, 48000 Hz × 0.1 s gives 4800 frames per block; the minimum of 1 covers tiny
    // rates.
    blockLength = std::max (1, (int) std::lround (blockSeconds * sampleRate));
    reset();
}

void ShortTermLoudness::reset() noexcept
{
    shelf.x1 = shelf.x2 = shelf.y1 = shelf.y2 = FloatLanes{};
    highPass.x1 = highPass.d1 = highPass.y1 = highPass.y2 = FloatLanes{};
    blockSum = FloatLanes{};
    blockFill = 0;
    for (auto& sums : ring)
        sums = {};
    ringPosition = blocksFilled = 0;
    windowMeanSquare = latestMeanSquare = {};
}

bool ShortTermLoudness::process (const float* const* processed, const float* const* input, int numChannels,
                                 int numSamples) noexcept
{
    bool completed = false;
    for (int start = 0; start < numSamples;)
    {
        // A piece never crosses a block boundary: with blockLength 4800, blockFill 4000 and 1024
        // samples, 800 frames complete the block, then 224 start the next.
        const int length = std::min (numSamples - start, blockLength - blockFill);
        // With more than two channels only the first two of each signal are measured.
        if (numChannels >= 2)
            run<2> (processed, input, start, length);
        else
            run<1> (processed, input, start, length);
        start += length;
        blockFill += length;
        if (blockFill == blockLength)
        {
            completeBlock();
            completed = true;
        }
    }
    // True if at least one block completed; one call may complete several.
    return completed;
}

// Shelf in direct form I; the high-pass's numerator 1, -2, 1 as a difference of differences.
__attribute__ ((always_inline)) inline void ShortTermLoudness::step (Section& s, HighPassSection& h, FloatLanes& sum,
                                                                     FloatLanes x) noexcept
{
    // Same grouping as fusedStep, so both paths differ only by rounding.
    const FloatLanes y = (s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a2 * s.y2) - s.a1 * s.y1;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    // d is the first difference of the shelf output and d - h.d1 the second: for outputs 3, 5, 4,
    // d is 2 then -1, and -1 - 2 = -3 = 4 - 2·5 + 3.
    const FloatLanes d = y - h.x1;
    const FloatLanes z = ((d - h.d1) - h.a2 * h.y2) - h.a1 * h.y1;
    h.x1 = y;
    h.d1 = d;
    h.y2 = h.y1;
    h.y1 = z;
    // Each lane accumulates separately; the lanes are combined only in completeBlock.
    sum += z * z;
}

template <int numChans>
void ShortTermLoudness::run (const float* const* processed, const float* const* input, int start,
                             int numSamples) noexcept
{
    if (fused)
        return runFused<numChans> (processed, input, start, numSamples);

    // Working on copies keeps the state in registers; the write-back at the end carries it into
    // the next call.
    auto s = shelf;
    auto h = highPass;
    FloatLanes sum = blockSum;
    const Frames<numChans> frames (processed, input, start);
    int j = 0;
    for (; j + 4 <= numSamples; j += 4)
    {
        FloatLanes x[4];
        frames.four (j, x);
        for (const auto& frame : x)
            step (s, h, sum, frame);
    }
    for (; j < numSamples; ++j)
        step (s, h, sum, frames.one (j));
    shelf = s;
    highPass = h;
    blockSum = sum;
}

#if QRV_LOUDNESS_X86
// The same steps with each multiply and the add after it fused (one rounding instead of two):
// the feedback chain from one output to the next shrinks from a multiply and an add to one
// fused operation, and the whole step to eight operations on the multiply units.
namespace
{
struct FusedState
{
    __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;
    __m128 ha1, ha2, hx1, hd1, hy1, hy2;
    __m128 sum;
};

__attribute__ ((target ("avx,fma"), always_inline)) inline void fusedStep (FusedState& q, __m128 x) noexcept
{
    const __m128 t =
        _mm_fnmadd_ps (q.a2, q.y2, _mm_fmadd_ps (q.b2, q.x2, _mm_fmadd_ps (q.b1, q.x1, _mm_mul_ps (q.b0, x))));
    const __m128 y = _mm_fnmadd_ps (q.a1, q.y1, t);
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    const __m128 d = _mm_sub_ps (y, q.hx1);
    const __m128 z = _mm_fnmadd_ps (q.ha1, q.hy1, _mm_fnmadd_ps (q.ha2, q.hy2, _mm_sub_ps (d, q.hd1)));
    q.hx1 = y;
    q.hd1 = d;
    q.hy2 = q.hy1;
    q.hy1 = z;
    q.sum = _mm_fmadd_ps (z, z, q.sum);
}
} // namespace

template <int numChans>
__attribute__ ((target ("avx,fma"))) void ShortTermLoudness::runFused (const float* const* processed,
                                                                       const float* const* input, int start,
                                                                       int numSamples) noexcept
{
    // Coefficients and state go into one FusedState; only state and sum are written back, as the
    // coefficients do not change.
    FusedState q{ (__m128) shelf.b0,    (__m128) shelf.b1,    (__m128) shelf.b2,    (__m128) shelf.a1,
                  (__m128) shelf.a2,    (__m128) shelf.x1,    (__m128) shelf.x2,    (__m128) shelf.y1,
                  (__m128) shelf.y2,    (__m128) highPass.a1, (__m128) highPass.a2, (__m128) highPass.x1,
                  (__m128) highPass.d1, (__m128) highPass.y1, (__m128) highPass.y2, (__m128) blockSum };
    const Frames<numChans> frames (processed, input, start);
    int j = 0;
    for (; j + 4 <= numSamples; j += 4)
    {
        FloatLanes x[4];
        frames.four (j, x);
        for (const auto& frame : x)
            fusedStep (q, (__m128) frame);
    }
    for (; j < numSamples; ++j)
        fusedStep (q, (__m128) frames.one (j));
    shelf.x1 = (FloatLanes) q.x1;
    shelf.x2 = (FloatLanes) q.x2;
    shelf.y1 = (FloatLanes) q.y1;
    shelf.y2 = (FloatLanes) q.y2;
    highPass.x1 = (FloatLanes) q.hx1;
    highPass.d1 = (FloatLanes) q.hd1;
    highPass.y1 = (FloatLanes) q.hy1;
    highPass.y2 = (FloatLanes) q.hy2;
    blockSum = (FloatLanes) q.sum;
}
#else
// fused is always false without x86, so run never reaches this.
template <int numChans>
void ShortTermLoudness::runFused (const float* const*, const float* const*, int, int) noexcept
{
}
#endif

void ShortTermLoudness::completeBlock() noexcept
{
    // Lanes 0 and 1 are the processed channels, 2 and 3 the input; in mono lanes 1 and 3 are zero,
    // so each sum is one channel.
    ring[(size_t) ringPosition] = { blockSum[0] + blockSum[1], blockSum[2] + blockSum[3] };
    ringPosition = (ringPosition + 1) % blocksPerWindow;
    // blocksFilled stops at 30, so before the ring is full the window averages only the completed
    // blocks.
    blocksFilled = std::min (blocksFilled + 1, blocksPerWindow);
    blockSum = FloatLanes{};
    blockFill = 0;

    // The window summed afresh from the ring: no running total to drift.
    const auto latest = ring[(size_t) ((ringPosition + blocksPerWindow - 1) % blocksPerWindow)];
    for (size_t signal = 0; signal < 2; ++signal)
    {
        float total = 0.0f;
        // Unfilled slots are zero from reset, so summing all 30 is correct early on: after 10
        // blocks of 4800 frames the total is divided by 48000.
        for (const auto& sums : ring)
            total += sums[signal];
        windowMeanSquare[signal] = total / ((float) blocksFilled * (float) blockLength);
        latestMeanSquare[signal] = latest[signal] / (float) blockLength;
    }
}

float ShortTermLoudness::toLufs (float meanSquare) noexcept
{
    // Channels are summed with weight 1 before the logarithm; -0.691 is the fixed offset of the
    // loudness formula.
    return meanSquare > 0.0f ? -0.691f + 10.0f * std::log10 (meanSquare) : silenceLufs;
}

float ShortTermLoudness::getLoudness (int signal) const noexcept
{
    // Out-of-range indices are clamped to signal 0 or 1.
    return toLufs (windowMeanSquare[(size_t) std::clamp (signal, 0, 1)]);
}

float ShortTermLoudness::getLatestBlockLoudness (int signal) const noexcept
{
    return toLufs (latestMeanSquare[(size_t) std::clamp (signal, 0, 1)]);
}

bool ShortTermLoudness::hasNonFiniteState() const noexcept
{
    // Any NaN or infinity among these makes the total non-finite (opposite infinities give NaN),
    // so one test covers them all.
    const FloatLanes sum = shelf.y1 + shelf.y2 + highPass.y1 + highPass.y2 + blockSum;
    return ! std::isfinite (sum[0] + sum[1] + sum[2] + sum[3] + windowMeanSquare[0] + windowMeanSquare[1]);
}
