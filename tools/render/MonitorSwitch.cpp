/*
 * Sets the hosted plug-in's listen mode through a private VST3 interface: getExtensions hands the
 * visitor the VST3 client, whose component is asked for IQrvMonitorControl, and setListenMode is
 * called on it.
 */
#include "MonitorSwitch.h"

#include "plugin/MonitorControl.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow-field-in-constructor", "-Wnon-virtual-dtor",
                                     "-Wzero-as-null-pointer-constant", "-Wextra-semi", "-Wcast-align",
                                     "-Wsign-conversion", "-Wconversion", "-Wshadow-all", "-Wshadow", "-Wpedantic",
                                     "-Wold-style-cast")
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace qrvrender
{
bool selectListenMode (juce::AudioPluginInstance& plugin, int mode)
{
    // done stays false when the plug-in is not VST3, since visitVST3Client is then not called, or
    // when the component lacks the interface or rejects the mode.
    struct Visitor final : juce::ExtensionsVisitor
    {
        int mode = 0;
        bool done = false;

        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            if (component == nullptr)
                return;

            void* found = nullptr;
            if (component->queryInterface (IQrvMonitorControl::interfaceId, &found) != Steinberg::kResultOk
                || found == nullptr)
                return;

            auto* control = static_cast<IQrvMonitorControl*> (found);
            done = control->setListenMode ((Steinberg::int32) mode) == Steinberg::kResultOk;
            // queryInterface added a reference to the interface, so it is released after the call.
            control->release();
        }
    };

    Visitor visitor;
    visitor.mode = mode;
    plugin.getExtensions (visitor);
    return visitor.done;
}
} // namespace qrvrender
