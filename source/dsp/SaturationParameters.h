#pragma once

/** Per-block settings handed from the processor to the engine, in the units the DSP uses. The
    plug-in fills every field from its parameters; a default-constructed one holds only zeros. */
struct SaturationParameters
{
    float drive{};           // input gain before the curve, 1..10
    float mix{};             // dry/wet blend at the raised rate, 0..1
    float lowCut{};          // lower band edge, Hz
    float highCut{};         // upper band edge, Hz
    float outputGain{};      // linear output gain
    float tone{};            // tilt around 700 Hz, dB
    float presence{};        // high shelf at 4 kHz, dB
    int mode{};              // index of the curve (WARM, GRIT, CRUSH)
    bool autoGain{};         // keep the saturated band at the clean band's level
    int oversamplingIndex{}; // 1X, 2X, 4X, 8X
    bool bypass{};           // the input, delayed by the latency, instead of the processed signal
};
