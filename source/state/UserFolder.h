#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's per-user folder, <user application data>/Tovrinel/QRV-HMX07: the user's presets
    and the editor's settings live in it. Header only, so every program that compiles the preset
    store on its own takes it along without another source file. */
namespace UserFolder
{
/** The folder (not created here); an empty File when the platform reports no application data
    folder. */
inline juce::File get()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (base == juce::File())
        return {};
    return base.getChildFile ("Tovrinel").getChildFile ("QRV-HMX07");
}
} // namespace UserFolder
