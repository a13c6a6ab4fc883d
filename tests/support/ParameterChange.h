#pragma once

// Parameter changes as a host makes them, for the tests that drive the processor directly.

#include "plugin/PluginProcessor.h"

namespace qrvtest
{
/** Sets parameter `id` of `processor` to `value` in the parameter's own units (dB, Hz, a choice
    index), notifying the host as automation does. */
inline void setParameter (QRVHmx07AudioProcessor& processor, const char* id, float value)
{
    auto& parameter = *processor.apvts.getParameter (id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}
} // namespace qrvtest
