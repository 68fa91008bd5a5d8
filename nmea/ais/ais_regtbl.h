// The country table of MMSIs and the number-text helpers it reads with.
//
// An MMSI's first three decimal digits are its maritime identification
// digits (MID), which name the flag state; coast stations, groups and
// search-and-rescue aircraft are not told apart, so their first three digits
// name a country or none.
#pragma once

#include "kernel/l_types.h"

// One row: the MID, a short country code (NUL-padded, not read by the
// lookup) and the country's name.
typedef struct tag_AIS_REG_INFO {
    S32 mid;
    char shortName[10];
    char countryName[30];
} AIS_REG_INFO;

// Rows in ascending MID order, the last the sentinel {1000, "UKN", "UnKnown"}.
extern const AIS_REG_INFO regTable[];
extern const U32 AIS_REG_TABLE_ROWS;

// The country of the MMSI's first three digits, or "UnKnown"; the text lives
// as long as the process.
const char* GetRegInfoFromMMSI(U32 u32Mmsi);

// The value as text in radix 10, 2 or 16 (lower-case digits) into the
// buffer, which takes at least 34 characters; a '-' only for a negative
// value in radix 10, the other radixes writing its 32 bits. Another radix:
// null and the buffer untouched.
char* ut_ltoa(S32 value, char* pcBuffer, S32 radix);
