/*
 * Offers the plug-in's IQrvMonitorControl interface through the framework's VST3 client
 * extensions, so a host can query it from the audio processor component. A valid listen mode is
 * handed to the setter passed to makeMonitorExtension. Reference counting does nothing: the
 * object's lifetime is tied to its owner.
 */
#include "MonitorExtension.h"

#include "MonitorControl.h"

namespace
{
class MonitorExtension final : public juce::VST3ClientExtensions, private IQrvMonitorControl
{
public:
    explicit MonitorExtension (std::function<void (ListenMode)> setter)
        : setListenModeOf (std::move (setter))
    {
    }

    // Only the plug-in's own interface: everything the component answers otherwise (FUnknown
    // included) stays the framework's.
    int32_t queryIAudioProcessor (const Steinberg::TUID targetIid, void** obj) override
    {
        if (! Steinberg::FUnknownPrivate::iidEqual (targetIid, IQrvMonitorControl::interfaceId))
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        // The match is passed to the private queryInterface, which fills obj and calls the no-op
        // addRef.
        return queryInterface (targetIid, obj);
    }

private:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID targetIid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        // FUnknown is answered with the same pointer, so a caller holding IQrvMonitorControl can
        // query back to its base as the interface rules require.
        if (iidEqual (targetIid, IQrvMonitorControl::interfaceId) || iidEqual (targetIid, Steinberg::FUnknown_iid))
        {
            *obj = static_cast<IQrvMonitorControl*> (this);
            addRef();
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // Owned by the processor, which outlives every host reference to it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API setListenMode (Steinberg::int32 mode) override
    {
        // Numbers below 0 or above ListenMode::delta's value are refused before the cast, so the
        // setter only ever gets a value within that span.
        if (mode < 0 || mode > (Steinberg::int32) ListenMode::delta)
            return Steinberg::kInvalidArgument;
        setListenModeOf ((ListenMode) mode);
        return Steinberg::kResultOk;
    }

    std::function<void (ListenMode)> setListenModeOf;
};
} // namespace

std::unique_ptr<juce::VST3ClientExtensions> makeMonitorExtension (std::function<void (ListenMode)> setListenMode)
{
    return std::make_unique<MonitorExtension> (std::move (setListenMode));
}
