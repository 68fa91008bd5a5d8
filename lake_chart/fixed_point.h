// The renderer's small fixed-point trigonometry: angles in radians x 256,
// sine and cosine x 256 from a 512-step table, and the square root of a
// value with 8 fraction bits. The per-pixel rotation, scale and text code
// use it in place of floating point.
#pragma once

#include "kernel/l_types.h"

extern const S32 m_sinTable[512];

int FxCos(int angle);
int FxSin(int angle);
int FxSqrt(U32 v);
