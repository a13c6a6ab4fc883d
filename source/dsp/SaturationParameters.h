#pragma once

/** Per-block parameter snapshot handed from the processor to the engine. */
struct SaturationParameters
{
    float drive = 2.0f;      // input gain before the curve, 1..10
    float mix = 0.5f;        // dry/wet blend at the raised rate, 0..1
    float lowCut = 80.0f;   // lower band edge, Hz
    float highCut = 250.0f; // upper band edge, Hz
    float outputGain = 1.0f; // linear output gain
    float tone = 0.0f;       // tilt around 700 Hz, dB
    float presence = 0.0f;   // high shelf at 4 kHz, dB
    int mode = 0;            // 0 WARM, 1 GRIT, 2 CRUSH
    bool autoGain = true;
    int oversamplingIndex = 2; // 0 1X, 1 2X, 2 4X, 3 8X
    bool bypass = false;       // the input, delayed by the latency, instead of the processed signal
};
