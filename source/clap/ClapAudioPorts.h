#pragma once

#include <clap/ext/audio-ports.h>

/** One main stereo input and one main stereo output, processed in place when the host pairs
    them. CLAP 1.1 offers no way for a plug-in to let the host choose mono (that needs the
    audio-ports-config extension): a host that hands over a single channel gets it processed
    (as a stereo signal of two equal channels). */
namespace ClapAudioPorts
{
extern const clap_plugin_audio_ports_t extension;
}
