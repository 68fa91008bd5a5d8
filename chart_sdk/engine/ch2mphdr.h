// Map headers: reading a map's header record and keeping it in a map
// context.
//
// A map header is record type 17 with 52 bytes of data, little-endian:
//   code U16, type S16, left S32, bottom S32, right S32, top S32 (Mercator
//   metres), title U16, notes U16 (text resource ids), resolution x S32,
//   resolution y S32 (grid units), usage class U16, usage limitations U16,
//   range upper S32, range lower S32, spatial data address U32, first layer
//   address U32.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"

constexpr int CH2_RECORD_MAP_HEADER = 17;
constexpr int CH2_RESOLUTION_SHIFT = 14;
constexpr SINT CH2_ENVELOPE_MAX_SCALE = 6;
constexpr SINT CH2_ENVELOPE_MAX_OVERZOOM = 14;
constexpr double CH2_DEFAULT_MAX_FIELD = 6.0;
constexpr double CH2_DEFAULT_MIN_FIELD = -14.0;
// A map box beyond these (Mercator metres) keeps the default scale values.
constexpr SLONG CH2_HEADER_MAX_X = 20038300;
constexpr SLONG CH2_HEADER_MAX_Y = 15433199;

// Reads the header record at the cursor's Address as map iMapIndex of the
// cursor's chart: CH2_ERR_NOT_MAP_HEADER for a record of another type.
ERRORCODE ch2_ReadMapHeader(RECORDCONTEXT2* psCursor, SINT iMapIndex, MAPHEADER2* psHeader);
ERRORCODE ch2_GetMapHeader(const MAPCONTEXT2* psMap, MAPHEADER2* psHeader);
ERRORCODE ch2_SetMapHeader(MAPCONTEXT2* psMap, const MAPHEADER2* psHeader);
// No map: chart and map id -1, every other header field 0, no layers.
ERRORCODE ch2_ClearMapHeader(MAPCONTEXT2* psMap);
