#pragma once

#include "state/FactoryPreset.h"

#include <vector>

/** The plug-in's built-in presets, in list order. */
const std::vector<FactoryPreset>& factoryPresets();
