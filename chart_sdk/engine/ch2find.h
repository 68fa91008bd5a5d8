// Rectangle outcodes and box tests, shared by the layer and feature filters
// and the feature searches.
//
// The outcode of a point against a rectangle (left, bottom, right, top) is 0
// inside, edges included; otherwise the sum of 1 (above the top), 2 (below
// the bottom), 4 (right of the right edge) and 8 (left of the left edge).
// Two points whose outcodes share a bit lie beyond one and the same edge.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"

constexpr SINT CH2_OUT_TOP = 1;
constexpr SINT CH2_OUT_BOTTOM = 2;
constexpr SINT CH2_OUT_RIGHT = 4;
constexpr SINT CH2_OUT_LEFT = 8;

// Box results: rejected, partly inside, wholly inside.
constexpr SINT CH2_BOX_OUTSIDE = 0;
constexpr SINT CH2_BOX_PARTLY = 1;
constexpr SINT CH2_BOX_INSIDE = 2;

// Screen or grid pixels.
SINT ch2_CheckPointAgainstRect(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top);
// Mercator metres: a rectangle whose right edge lies west of its left one
// spans the 180 degree meridian, and is tested with every x brought round
// into 0..40076600.
SINT ch2_CheckPointAgainstRectInMeter(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top);
// Box 1's corners against box 2 (metres): inside when both corners are, out
// when both lie beyond one edge unless box 1 itself spans the meridian
// (left > right: its corners then say nothing of its extent), else partly.
SINT ch2_CheckBoundingBoxesInMeters(SINT left1, SINT bottom1, SINT right1, SINT top1, SINT left2, SINT bottom2,
                                    SINT right2, SINT top2);
