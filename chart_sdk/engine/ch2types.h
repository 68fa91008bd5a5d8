// Records and result codes of the vector chart engine.
//
// A vector chart file is a chain of variable-length records read through a
// cursor (CHARTCONTEXT2: the file's chart id, a byte address and a tag of
// what is being read). Every engine operation returns an ERRORCODE:
// 0x80000000 success; 0x10000000-0x1FFFFFFF soft results (end of data, a
// search or filter outcome, a value missing), on which callers go on; below
// 0x10000000 hard errors, which every caller returns at once. The engine
// keeps no state of its own: every record here is owned by its caller.
#pragma once

#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_types.h"

typedef U16 UINT16;
typedef U32 ULONG;
typedef S8 SCHAR;

// The read cursor of a chart file. ChartId is the file's slot in the chart
// block cache, stable only between two reloads of the chart sources.
typedef struct tag_CHARTCONTEXT2 {
    SINT ChartId;
    UINT32 Address;     // byte address of the next read
    SINT ReadingType;   // what is being read (CH2_READ_*); every reader serves all alike
} CHARTCONTEXT2;

// Reading types the engine tags its reads with.
constexpr SINT CH2_READ_DIRECTORY = 0; // directory, map-header and language records
constexpr SINT CH2_READ_LAYERS = 2;    // the layer-header chain
constexpr SINT CH2_READ_FEATURES = 3;  // feature records, attribute blocks, pointer lists
constexpr SINT CH2_READ_POINTS = 4;    // point streams of spatial data

// The record cursor: where the current record lies and how wide the lengths
// inside it are.
typedef struct tag_RECORDCONTEXT2 {
    CHARTCONTEXT2 sChartContext;
    UINT16 usRecordType;                     // the whole head: type in bits 0-5, flags above
    UINT32 ulRecordLength;                   // bytes of data
    UCHAR ucNoOfBytesForLengthsWithinRecord; // 1, 2 or 4
    UINT32 ulRecordAddress;                  // first data byte
    UINT32 ulNextRecordAddress;              // head of the following record
} RECORDCONTEXT2;

// One entry of the chart application's chart list.
typedef struct tag_CHARTCONFIG2 {
    SINT iChartId; // -1: not usable
    BOOL bDeviceIsRemovable;
    UCHAR ucChartSelectFileType;
} CHARTCONFIG2;

// The engine's scale envelope of a map.
typedef struct tag_LIMITS2 {
    SINT iMaxScale;
    SINT iMaxOvz;
} LIMITS2;

// One map of a chart file: its box in Mercator metres, its grid (the
// resolutions, shifted left by 14 so that one stored grid unit is 16384 grid
// pixels) and what is derived from them.
typedef struct tag_MAPHEADER2 {
    SINT iChartDeviceId; // chart id of the file
    SINT iMapId;         // the map's position in its directory; -1 no map
    SINT iMaxScale;      // largest scale index of the map
    UINT16 usMapCode;
    S16 usMapType;
    SLONG slLeftInMercatorMeters;
    SLONG slBottomInMercatorMeters;
    SLONG slRightInMercatorMeters;
    SLONG slTopInMercatorMeters;
    UINT16 usMapTitle; // text resource ids
    UINT16 usMapNotes;
    SLONG slResolutionX;
    SLONG slResolutionY;
    UINT16 usIntendedUsage;
    UINT16 usUsageLimitations;
    SLONG slRangeUpper;
    SLONG slRangeLower;
    UINT32 ulAddressOfSpatialDataRecordForMap;
    UINT32 ulAddrOfTheFirstMapLayerRec;
    double fMaxField; // metres covered by 512 screen pixels at iMaxScale
    double fMinField; // the same at scale index 0
    LIMITS2 sEnvLim;
} MAPHEADER2;

// The maps of one chart file; the caller owns the header array.
typedef struct tag_MAPDIRECTORY2 {
    SINT iNumOfMaps; // headers filled
    SINT iMaxMaps;   // capacity of sMapHeader
    MAPHEADER2* sMapHeader;
} MAPDIRECTORY2;

// Results of the engine.
constexpr ERRORCODE CH2_OK = 0x80000000u;
constexpr ERRORCODE CH2_SOFT_LIMIT = 0x10000000u; // below: hard errors

constexpr ERRORCODE CH2_SCALE_ABOVE_LIMIT = 0x10008101u;
constexpr ERRORCODE CH2_SCALE_BELOW_ZERO = 0x10008102u;
constexpr ERRORCODE CH2_POINT_BUFFER_FULL = 0x10008103u;
constexpr ERRORCODE CH2_OUTSIDE_MAP = 0x10008104u;
constexpr ERRORCODE CH2_DIRECTORY_FULL = 0x10008105u;
constexpr ERRORCODE CH2_NO_CHART = 0x1000810Du;
constexpr ERRORCODE CH2_ZERO_EXTENT = 0x1000810Eu;
constexpr ERRORCODE CH2_NO_MORE_LAYERS = 0x10008110u;
constexpr ERRORCODE CH2_NO_MORE_FEATURES = 0x10008111u;
constexpr ERRORCODE CH2_ELEMENT_FINISHED = 0x10008112u;
constexpr ERRORCODE CH2_NO_LANGUAGE = 0x10008113u;
constexpr ERRORCODE CH2_NO_TEXT = 0x10008114u;
constexpr ERRORCODE CH2_TEXT_ID_TOO_LOW = 0x10008115u;
constexpr ERRORCODE CH2_NO_ATTRIBUTES = 0x10008116u;
constexpr ERRORCODE CH2_NO_ATTRIBUTE = 0x10008117u;
constexpr ERRORCODE CH2_NO_FURTHER_ATTRIBUTE = 0x10008118u;
constexpr ERRORCODE CH2_VALUE_UNKNOWN = 0x10008119u;
constexpr ERRORCODE CH2_VALUE_NOT_AVAILABLE = 0x1000811Au;
constexpr ERRORCODE CH2_NO_PORT_DIRECTORY = 0x10008126u;
constexpr ERRORCODE CH2_PORT_DIRECTORY_END = 0x10008127u;
constexpr ERRORCODE CH2_TEXT_INDEX_FULL = 0x10008128u;
constexpr ERRORCODE CH2_NO_SUCH_POINT = 0x1000812Bu;

constexpr ERRORCODE CH2_ERR_NO_DIRECTORY = 0x8101u;
constexpr ERRORCODE CH2_ERR_SEARCH_NOT_READY = 0x8104u;
constexpr ERRORCODE CH2_ERR_Y_RANGE = 0x8105u;
constexpr ERRORCODE CH2_ERR_X_RANGE = 0x8106u;
constexpr ERRORCODE CH2_ERR_DIVISION = 0x810Bu;
constexpr ERRORCODE CH2_ERR_ROUNDING_STEP = 0x810Eu;
constexpr ERRORCODE CH2_ERR_NOT_MAP_HEADER = 0x8118u;
constexpr ERRORCODE CH2_ERR_NO_LAYER = 0x8119u;
constexpr ERRORCODE CH2_ERR_NOT_RELATION = 0x811Au;
constexpr ERRORCODE CH2_ERR_NO_LANGUAGE_DIRECTORY = 0x811Cu;
constexpr ERRORCODE CH2_ERR_ATTRIBUTE_CODE = 0x811Du;
constexpr ERRORCODE CH2_ERR_ATTRIBUTE_NOT_IN_TABLE = 0x811Eu;
constexpr ERRORCODE CH2_ERR_ATTRIBUTE_NOT_IN_BLOCK = 0x811Fu;
constexpr ERRORCODE CH2_ERR_ATTRIBUTE_POSITION = 0x8120u;
constexpr ERRORCODE CH2_ERR_LANGUAGE_INDEX = 0x8126u;

inline bool CH2_IsHardError(ERRORCODE e) { return e < CH2_SOFT_LIMIT; }
