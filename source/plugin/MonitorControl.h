#pragma once

// A VST3 interface of the plug-in's own, answered by its audio processor component. An offline
// renderer hosts the plug-in as a DAW does and has no editor, so this is how it selects the
// listening mode. Nothing a host saves or automates reaches it.

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow-field-in-constructor", "-Wnon-virtual-dtor",
                                     "-Wzero-as-null-pointer-constant", "-Wextra-semi", "-Wcast-align",
                                     "-Wsign-conversion", "-Wconversion", "-Wshadow-all", "-Wshadow", "-Wpedantic",
                                     "-Wold-style-cast")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class IQrvMonitorControl : public Steinberg::FUnknown
{
public:
    /** 0 OUT, 1 BAND, 2 DELTA; kResultOk, or kInvalidArgument for another number. */
    virtual Steinberg::tresult PLUGIN_API setListenMode (Steinberg::int32 mode) = 0;

    static constexpr Steinberg::TUID interfaceId = INLINE_UID (0x51525648, 0x4d583037, 0x4d6f6e69, 0x746f7201);
};
