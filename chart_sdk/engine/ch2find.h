// Rectangle outcodes and box tests, shared by the layer and feature filters
// and the feature searches; the feature searches themselves.
//
// The outcode of a point against a rectangle (left, bottom, right, top) is 0
// inside, edges included; otherwise the sum of 1 (above the top), 2 (below
// the bottom), 4 (right of the right edge) and 8 (left of the left edge).
// Two points whose outcodes share a bit lie beyond one and the same edge.
#pragma once

#include "chart_sdk/engine/ch2featu.h"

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

// Feature searches. A search walks every matching layer and feature of one
// prepared map and keeps the ten nearest hits in a page, handed out one per
// call; when a page of ten is used up the whole search runs again and
// passes over the hits handed out before: every hit nearer than the
// previous page's largest distance, and of the hits at that distance as
// many as were handed out, in reading order. The map's view, zoom and layer
// switches must not change between pages.
constexpr int CH2_NEAREST_ENTRIES = 10;

// usVALFLAG: 0 passes all but valued points and soundings, 1 all but plain
// points and point groups, any other value everything.
typedef struct tag_SEARCHCRITERIA2 {
    UCHAR ucS57Type;             // object class wanted, 0 any
    ULONG ulUNIQID;              // uniqid wanted, 0 any
    UINT16 usVALFLAG;
    SLONG lLatitudeCoordinates;  // the search point, Mercator metres
    SLONG lLongitudeCoordinates;
    double fMaxDistance;         // 0 no limit; nautical miles (points), screen pixels (lines)
} SEARCHCRITERIA2;

typedef struct tag_SEARCHCONTEXT2 {
    char ucValidString[6];       // "VALID" once started
    SEARCHCRITERIA2 sCriteria;
    FEATURECONTEXT2 sNearestTable[CH2_NEAREST_ENTRIES];
    double fDistanceTable[CH2_NEAREST_ENTRIES];
    double fMaxDist;             // largest distance of the previous page
    SINT iNearestCount;
    SINT iNearestIdx;            // next entry to hand out
    SINT iSameDistNum;           // hits at fMaxDist earlier pages handed out
    SINT iSameDistIdx;           // of those, passed over so far
} SEARCHCONTEXT2;

// The features of several unique ids: entry i is the pair i.
typedef struct tag_SEARCHIDRESULT2 {
    UINT16 usCount;
    MAPCONTEXT2 sMap[CH2_NEAREST_ENTRIES];
    FEATURECONTEXT2 sFeature[CH2_NEAREST_ENTRIES];
} SEARCHIDRESULT2;

SINT ch2_LayerMatching(const MAPCONTEXT2* psMap, UCHAR ucLayerCode, UCHAR ucWantedCode, SINT bAllLayers);
SINT ch2_FeatureMatching(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const SEARCHCRITERIA2* psCrit);
ERRORCODE ch2_InitNearest(SEARCHCONTEXT2* psSearch, SINT bFirst);
ERRORCODE ch2_AddNewNearest(SEARCHCONTEXT2* psSearch, SINT bFirst, double fDistance,
                            const FEATURECONTEXT2* psFeature);
// *pfResult := 0.0 when the screen point lies inside the area (outline,
// and in none of its holes), else -1.0; the last result of the vector
// reader, a hard error at once.
ERRORCODE ch2_PointInsidePolygon(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature,
                                 const SINT* piPoint, double* pfResult);

// bFirst 1 starts a search and gives its nearest hit, 0 the next. iLayerCode
// 0 searches every layer code; iViewFilter 1 reads with the view and zoom
// filters; bAllLayers 0 passes over layers switched off. CH2_OK with psOut
// filled; CH2_NO_MORE_FEATURES when no (further) hit; CH2_ERR_SEARCH_NOT_READY
// when continuing a search never started; hard errors of the readers.
ERRORCODE ch2_FindPoint(MAPCONTEXT2* psMap, SINT iLayerCode, FEATURECONTEXT2* psOut, SEARCHCONTEXT2* psSearch,
                        SINT bFirst, SINT iViewFilter, SINT bAllLayers);
// iLineMode 0 measures to the segments of lines whose screen box holds the
// point, 1 (or any other) to the points of every line.
ERRORCODE ch2_FindLine(MAPCONTEXT2* psMap, SINT iLayerCode, FEATURECONTEXT2* psOut, SEARCHCONTEXT2* psSearch,
                       SINT bFirst, SINT iViewFilter, SINT bAllLayers, SINT iLineMode);
// iAreaMode 1: the first area by the distance to its box; otherwise the
// areas that contain the point.
ERRORCODE ch2_FindArea(MAPCONTEXT2* psMap, SINT iLayerCode, FEATURECONTEXT2* psOut, SEARCHCONTEXT2* psSearch,
                       SINT bFirst, SINT iViewFilter, SINT bAllLayers, SINT iAreaMode);

// One search over the map's layers of the geometry (page walk helpers of
// the three searches above).
ERRORCODE ch2_SearchPoints(MAPCONTEXT2* psMap, SINT iLayerCode, SEARCHCONTEXT2* psSearch, SINT bFirst,
                           SINT iViewFilter, SINT bAllLayers);
ERRORCODE ch2_SearchLines(MAPCONTEXT2* psMap, SINT iLayerCode, SEARCHCONTEXT2* psSearch, SINT bFirst,
                          SINT iViewFilter, SINT bAllLayers, SINT iLineMode);
ERRORCODE ch2_SearchAreas(MAPCONTEXT2* psMap, SINT iLayerCode, SEARCHCONTEXT2* psSearch, SINT bFirst,
                          SINT iViewFilter, SINT bAllLayers, SINT iAreaMode);

// Features by unique id (attribute uniqid) among the maps of one chart:
// CH2_NO_SUCH_POINT when none. On success psMap holds the map it lies in.
ERRORCODE ch2_FindPointByID(SINT iChartId, const MAPDIRECTORY2* psDir, ULONG ulUniqId, MAPCONTEXT2* psMap,
                            FEATURECONTEXT2* psOut);
// The same among the points inside a rectangle of Mercator metres.
ERRORCODE ch2_FindPointByIDInArea(SINT iChartId, SINT left, SINT bottom, SINT right, SINT top,
                                  const MAPDIRECTORY2* psDir, ULONG ulUniqId, MAPCONTEXT2* psMap,
                                  FEATURECONTEXT2* psOut);
// Appends the features of the ids inside the rectangle to psResult, at
// most ten entries in all whatever its starting count, an id listed twice
// giving two entries.
ERRORCODE ch2_FindPointByMultipeIDsInArea(SINT iChartId, SINT left, SINT bottom, SINT right, SINT top,
                                          const MAPDIRECTORY2* psDir, const ULONG* pulIds, SINT iIdCount,
                                          SEARCHIDRESULT2* psResult);

// The walk shared by the searches: every feature of the layers of one
// geometry type that pass the layer and feature matching; fn returns
// CH2_OK to go on, anything else ends the walk with that result (CH2_OK
// kept for an early stop asked by *pbStop).
namespace ch2find_detail {
typedef ERRORCODE FIND_VISIT(void* pCtx, MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature,
                             BOOL* pbStop);
ERRORCODE FIND_eWalk(MAPCONTEXT2* psMap, SINT iLayerType, SINT iLayerCode, SEARCHCONTEXT2* psSearch,
                     SINT iViewFilter, SINT bAllLayers, FIND_VISIT* pfVisit, void* pCtx);
// The criteria point on the screen; a hard error of the conversions.
ERRORCODE FIND_eScreenPoint(const MAPCONTEXT2* psMap, const SEARCHCRITERIA2* psCrit, POINT* psScreen);
} // namespace ch2find_detail
