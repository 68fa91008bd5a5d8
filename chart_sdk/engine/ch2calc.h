// Distances on the chart's Mercator plane.
#pragma once

#include "chart_sdk/engine/ch2types.h"

// The ground distance in metres between the northings y1 and y2 (Mercator
// metres), divided by 2^(scaleA - scaleB) and rounded to single precision:
// the field that 512 screen pixels cover. Both northings beyond the
// projection's limit give 0 and CH2_ERR_Y_RANGE.
ERRORCODE ch2_CalcField(SINT y1, SINT y2, SINT scaleA, SINT scaleB, double* pfField);
