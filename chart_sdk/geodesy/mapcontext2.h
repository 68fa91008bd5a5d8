// The state of one map being drawn or searched: its record cursor, its
// header, the zoom, view and chart view computed for the drawing area, and
// the layer walk. The caller owns it; the engine and the geodesy only read
// and fill it.
#pragma once

#include "chart_sdk/engine/ch2types.h"

// Zoom: scale index s means 2^s grid pixels per screen pixel.
typedef struct tag_MAPZOOM2 {
    SINT iScaling;
    SLONG slMsize;            // 256 << the envelope's iMaxOvz
    SLONG slGCSizeX;          // drawing area in grid pixels
    SLONG slGCSizeY;
    double fMmPixX;           // Mercator metres per grid pixel
    double fMmPixY;
    double fEle;              // 2^s
    double fCve;              // map left edge, degrees of longitude
    double fCvf;              // degrees of longitude per grid pixel
    double fCvd;              // map right edge, degrees of longitude
} MAPZOOM2;

// Where the drawing area lies on the map.
typedef struct tag_MAPVIEW2 {
    POINT sPointScreenOrg;    // grid pixel of the area's lower-left corner
    POINT sPointLeftBottom;   // view rectangle in grid pixels, inset by the margin
    POINT sPointRightTop;
    POINT sPointMiddle;       // grid pixel of the area's centre
    POINT sLeftBottomInMM;    // the view rectangle in Mercator metres
    POINT sRightTopInMM;
    double fRange;            // half the height of 512 screen pixels, nautical miles
    POSITION sGridMiddle;     // view centre snapped to the grid step, minutes of arc
    double fGridStep;         // minutes of arc
    double fGridKlat;         // latitude correction of the grid centre
} MAPVIEW2;

// The view in the map's stored coordinate units.
typedef struct tag_CHARTVIEW2 {
    SINT iZoomLevel;
    SINT iScaling;            // negative: overzoom
    UINT32 ulViewOrigX;
    UINT32 ulViewOrigY;
    UINT32 ulViewSizeX;
    UINT32 ulViewSizeY;
} CHARTVIEW2;

typedef struct tag_VIDEOMEMORYSIZE2 {
    SINT iWidth;
    SINT iHeight;
} VIDEOMEMORYSIZE2;

typedef struct tag_MAPCONTEXT2 {
    RECORDCONTEXT2 sRecordContext; // its ChartId is the map's chart slot
    MAPHEADER2 sMapHeader;
    MAPZOOM2 sMapZoom;
    MAPVIEW2 sMapView;
    CHARTVIEW2 sChartView;
    UINT16 usNumberOfLayers;
    UINT16 usCurrentLayerNumber;   // 1-based number of the layer last read
    UINT32 ulAddrOfTheNextMapLayerRec;
    UINT32 ulLayerOnOffFlags[8];   // one bit per layer code 0-255
    SINT slDepthValuesList[4];     // last four distinct depth limits of depth-area layers
    VIDEOMEMORYSIZE2 sVideoSize;   // drawing surface in screen pixels
} MAPCONTEXT2;
