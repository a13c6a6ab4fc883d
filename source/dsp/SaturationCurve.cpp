#include "SaturationCurve.h"

// saturateSample is defined inline in the header.
