#pragma once

/** Four floats in one SIMD register (GCC and clang vector extension), and the matching lane mask
    (each lane 0 or -1, for `mask ? a : b`). Arithmetic on the lanes is exactly the scalar
    arithmetic lane by lane, so vectorised filters keep the scalar results bit for bit. */
using FloatLanes = float __attribute__ ((vector_size (16)));
using LaneMask = int __attribute__ ((vector_size (16)));
