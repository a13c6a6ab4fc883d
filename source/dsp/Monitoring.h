#pragma once

/** What the engine plays for listening, beside the processed output: the shaped band alone
    (BAND) or what the processing adds to the delayed input (DELTA). */
enum class ListenMode
{
    out,
    band,
    delta
};

/** The modes' names, in ListenMode's order, as the editor and the renderer show them. */
inline constexpr const char* listenModeNames[]{ "OUT", "BAND", "DELTA" };

/** The monitoring aids in effect for a block. They are never settings: nothing stores them. */
struct MonitorSettings
{
    ListenMode listen = ListenMode::out;
    /** Plays the input, delayed by the reported latency and scaled to the processed output's
        loudness, in place of the output. */
    bool compare = false;
};
