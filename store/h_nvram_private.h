// The unit-header table, shared by the two files of the NVRAM module only:
// the files (h_nvram.cpp, which defines it) and the NVRAM task
// (t_nvram.cpp, which keeps each row's registration). No other file
// includes this header.
#pragma once

#include "store/h_nvram.h"

typedef struct tag_UNIT_HEADER_CONTROL {
    const FOURCHARID id;
    BOOLEAN bRegistered; // kept by the NVRAM task
} UNIT_HEADER_CONTROL;

// The unit-header table: the unit's identity keys, written at once when
// they change. Rows after the end marker are not used.
extern UNIT_HEADER_CONTROL s_4chHeader[NVR_HEADER_ROWS];
