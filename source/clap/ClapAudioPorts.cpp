/*
 * Describes the plug-in's audio ports to a CLAP host. Each direction has one port, index 0, a main
 * stereo port whose in-place partner is the port id of the other direction. Any other index, or a
 * null info pointer, is refused.
 */
#include "ClapAudioPorts.h"

#include <cstdio>

namespace
{
constexpr clap_id inputPortId = 0;
constexpr clap_id outputPortId = 1;
} // namespace

const clap_plugin_audio_ports_t ClapAudioPorts::extension{
    [] (const clap_plugin_t*, bool) -> std::uint32_t { return 1; },
    [] (const clap_plugin_t*, std::uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = isInput ? inputPortId : outputPortId;
        std::snprintf (info->name, sizeof (info->name), "%s", isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = isInput ? outputPortId : inputPortId;
        return true;
    },
};
