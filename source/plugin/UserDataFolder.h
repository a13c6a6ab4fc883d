#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's per-user folder, <user application data>/Tovrinel/QRV-HMX07, which holds the
    preset folder and the editor's settings; an empty File when the platform reports no
    application data folder. */
juce::File getUserDataFolder();
