// The chart SDK's one-number formatter.
#pragma once

#include "chart_sdk/utilities/ut_types.h"

// Formats one number after a literal prefix. The format is the prefix, '%'
// and four characters: the fill character, the minimum width W as a digit,
// '.', and the number of decimals P as a digit ("% 3.1f"); whatever follows
// them is neither checked nor copied.
//
// The value times 10^P is rounded half up and written with at least P + 1
// digits, a '.' before the last P of them when P is above 0, and a '-'
// before a negative value even when its digits round to zero ("-0.0").
// A text shorter than W gets fill characters in front of the sign. Returns
// the length of dst: prefix, fill and number text.
//
// A format without '%', or whose four characters are not of that shape,
// leaves the prefix alone in dst and returns 0. An infinite value (or one
// whose scaled value overflows) leaves the prefix and, when negative, a
// '-', and returns 0. NaN writes the prefix and "nan" and returns that
// length. dst must hold the prefix and up to 309 digits, sign and point.
int ut_sprintf(char* dst, const char* format, FLOAT value);
