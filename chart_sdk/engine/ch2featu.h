// Features of a layer: the feature reader walks the layer's feature records
// from its first-feature address and returns one feature (or one part or
// point of a multi-part or group record) per call, filtered against the
// view and the zoom level.
//
// Feature records, little-endian; a "box" is left, bottom, right, top as
// U16 stored units (grid pixels >> 14), an attribute block a length in the
// record's length width and that many bytes, a zoom byte the lowest zoom
// level in its high nibble and the highest in its low one, a value word
// 14 bits of two's complement scaled by bits 14-15 (x 0.1, 1, 10, 100):
//    0  end of the layer
//   19  spatial box: box (or, head flags bits 8-9 set, S32 Mercator metres),
//       then U32 the address after what the box covers
//   24  area: box, class U8, zoom, attribute block, area geometry
//   32  line: the same with line geometry
//   25  areas, zoom per part: box, class; parts of zoom, attributes, geometry
//   26  areas, one zoom: box, class, zoom; parts of attributes, geometry
//   33  lines, zoom per part; 34 lines, one zoom: as 25 and 26
//   40  point: class, zoom, attribute block, x, y (S32 Mercator metres)
//   44  point with a value: class, zoom, attribute block, value word, x, y
//   41  point group: left, bottom (S32 metres), width, height (U16 metres),
//       zoom; points of class, attribute block, dx, dy (U16 metres)
//   42  point group of one class: left, bottom, width, height, class, zoom;
//       points of attribute block, dx, dy
//   45  soundings: left, bottom, width, height, class, zoom, attribute block;
//       points of value word, dx, dy
//   54  relation: class, attribute block, then the relation data: entries of
//       member code U8 and member address U32 to the record's end
// Line geometry is a count in the length width and that many U32 element
// words; area geometry two such lists (outline, then bridges). Points of a
// group run from west to east. Every other record type is passed over.
#pragma once

#include "chart_sdk/engine/ch2layer.h"

constexpr int CH2_RECORD_END_OF_LAYER = 0;
constexpr int CH2_RECORD_AREA = 24;
constexpr int CH2_RECORD_AREAS_ZOOM_PER_PART = 25;
constexpr int CH2_RECORD_AREAS = 26;
constexpr int CH2_RECORD_LINE = 32;
constexpr int CH2_RECORD_LINES_ZOOM_PER_PART = 33;
constexpr int CH2_RECORD_LINES = 34;
constexpr int CH2_RECORD_POINT = 40;
constexpr int CH2_RECORD_POINT_GROUP = 41;
constexpr int CH2_RECORD_POINT_GROUP_ONE_CLASS = 42;
constexpr int CH2_RECORD_POINT_VALUE = 44;
constexpr int CH2_RECORD_SOUNDINGS = 45;
constexpr int CH2_RECORD_RELATION = 54;

// ch2_GetFeature flags.
constexpr SINT CH2_FILTER_VIEW = 1;
constexpr SINT CH2_FILTER_ZOOM = 2;

typedef struct tag_FEATUREINFO2 {
    SCHAR cMinZoomLevel;
    SCHAR cMaxZoomLevel;
    UCHAR ucS57Type;             // object class
    SLONG lLatitudeCoordinates;  // Mercator y and x of a point
    SLONG lLongitudeCoordinates;
    SLONG lxViewCoordinates;     // the point on the screen
    SLONG lyViewCoordinates;
    double fValue;
    BOOL bGroupFlag;             // head bit 14
} FEATUREINFO2;

typedef struct tag_FEATURECONTEXT2 {
    FEATUREINFO2 sFeatureRecordInfo;
    UINT16 usRecordTypeOfFeature;
    UINT32 ulVectorOrRelationDataAddress;
    UINT16 usLengthOfRelationData;
    BOOL bIsFeatureRecord;  // TRUE: the next call starts a new record
    BOOL bCheckWithinView;  // per-point view test of a group record
    UINT16 usLengthOfAttributeData;
    UINT32 ulAddressOfStartOfAttributes;
    UINT32 ulAddressOfNextAttribute;
    SLONG slCurrentAttributePosition;
    ATTRIBUTESPRESENT2 sAttributesPresentMask; // the layer's mask for the class
    UCHAR ucUnitOfMeasure;                     // the layer's unit
    SLONG slLowerLeftLonInMercatorMeters;      // origin of a group record
    SLONG slLowerLeftLatInMercatorMeters;
    SINT iLowerLeftLonInPixels; // the box on the screen, or in metres for metre boxes
    SINT iLowerLeftLatInPixels;
    SINT iUpperRightLonInPixels;
    SINT iUpperRightLatInPixels;
    // The record in progress, kept here so that parts and points of it are
    // read right whatever else used the map's cursor between two calls.
    UINT32 ulAddressOfEndOfRecord;
    UCHAR ucNoOfBytesForLengths;
} FEATURECONTEXT2;

// Members of a relation, a page at a time.
constexpr int CH2_RELATION_PAGE = 128;
typedef struct tag_RELATIONMEMBER2 {
    UCHAR ucMemberCode;
    UINT32 ulMemberAddress;
} RELATIONMEMBER2;
typedef struct tag_RELATIONDATA2 {
    RELATIONMEMBER2 sMember[CH2_RELATION_PAGE];
    SINT iCount;
    UINT32 ulResumeAddress;
} RELATIONDATA2;

// The next feature: CH2_OK, CH2_NO_MORE_FEATURES at the end of the layer
// (also where a card's records turn back on themselves), CH2_ERR_NO_LAYER
// without a layer.
ERRORCODE ch2_GetFeature(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature, SINT iFlags);
// The next page of a relation's members (bFirst 1 from its start):
// CH2_POINT_BUFFER_FULL when a page of 128 is full and more may follow,
// CH2_ERR_NOT_RELATION for a feature of another type.
ERRORCODE ch2_GetRelationData(SINT iChartId, const FEATURECONTEXT2* psFeature, RELATIONDATA2* psOut, SINT bFirst);
ERRORCODE ch_ResetFeatureContext(FEATURECONTEXT2* psFeature);
// The value of a value word.
double ch2_ValueWord(UINT16 usWord);

// Filters: 0 rejected, 1 partly inside, 2 accepted.
typedef SINT CH2_FEATURE_FILTER(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature);
SINT ch2_NoFilter(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature);
SINT ch2_WithinZoomRange(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature);
SINT ch2_CheckBoundBoxInPixels(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature);
SINT ch2_CheckBoundBoxInMeters(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature);
// The point filters also put the point on the screen.
SINT ch2_PointWithinView(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature);
SINT ch2_PointWithoutFilter(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature);
