#pragma once

/** Shaping modes of the saturation curve. */
enum SaturationMode : int
{
    modeWarm = 0,
    modeGrit = 1,
    modeCrush = 2
};

/** Transfer curve: drives x by `drive` and shapes it with the curve of `mode`.
    Pure function, shared by the audio engine and the transfer-curve display.
    Any mode outside 0..2 returns the driven input unshaped. */
float saturateSample (float x, float drive, int mode) noexcept;

