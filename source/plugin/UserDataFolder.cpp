/*
 * Locates the per-user data folder, or an empty File when the platform reports none.
 */
#include "UserDataFolder.h"

juce::File getUserDataFolder()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (base == juce::File())
        return {};
    return base.getChildFile ("Tovrinel").getChildFile ("QRV-HMX07");
}
