// Types of the chart presentation library: the window description a caller
// hands in, the presentation settings, the per-call draw flags, the line and
// fill styles the layer drawers decide per feature, and the library's
// results.
//
// Colours (WL_COLOR) with bit 31 set are direct RGB565 colours in their low
// 16 bits; any other value is an index into the chart palette.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/graphics/gr_polyfill.h"
#include "chart_sdk/graphics/gr_rotate.h"

typedef U32 WL_COLOR;

// Results the library adds to the engine's.
constexpr ERRORCODE PL_OK = 0x80000000u;
constexpr ERRORCODE PL_STOPPED = 0x8100u;          // the checkpoint asked to stop
constexpr ERRORCODE PL_BAD_UNIT_PAIR = 0x8104u;    // a depth unit pair not converted
constexpr ERRORCODE PL_BAD_ARGUMENT = 0x8122u;

constexpr int PL_GROUPS = 33;
constexpr int PL_MAX_STYLES = 10;

typedef enum { BEGIN_PL_DEPTHUNIT = 0, PL_METERS = 1, PL_FEET = 2, PL_FATHOMS = 3, END_PL_DEPTHUNIT = 4 } PL_DEPTHUNIT;
typedef enum {
    BEGIN_PL_TOGGLE = 0,
    PL_TOGGLE_OFF = 1,
    PL_TOGGLE_ON = 2,
    PL_TOGGLE_AUTO = 3,
    END_PL_TOGGLE = 4
} PL_TOGGLE;
typedef enum { BEGIN_PL_PRESENTATION = 0, PL_TOGGLE_US = 1, PL_TOGGLE_INT = 2, END_PL_PRESENTATION = 3 } PL_PRESENTATION;
typedef enum {
    BEGIN_PL_DISPLAYMODE = 0,
    PL_DISPMODE_DAY = 1,
    PL_DISPMODE_NIGHT = 2,
    PL_DISPMODE_BRIGHT = 3,
    END_PL_DISPLAYMODE = 4
} PL_DISPLAYMODE;
typedef enum { BEGIN_PL_CHARTDETAIL = 0, PL_STANDARD = 1, PL_DETAILED = 2, PL_USER = 3, END_PL_CHARTDETAIL = 4 } PL_CHARTDETAIL;

struct tag_PLTK_WINDOWINFO;
typedef BOOL (*PL_CHECKPOINT_CALLBACK)(void);
typedef void (*PL_LAYERCODE_CALLBACK)(struct tag_PLTK_WINDOWINFO* psWindow, UCHAR ucLayerCode);

typedef struct tag_PLTK_WINDOWINFO {
    BOOL pltGroupOn[PL_GROUPS];
    GR_CONTEXT* ptrGC;
    GP_ROTCONTEXT* ptrRotContext;
    POINT* ptrCenterRel;   // the view point the chart turns about
    POINT* ptrCenterPixel; // where that point shows in the bitmap
    PL_CHECKPOINT_CALLBACK pCheckpointFunction;
    PL_LAYERCODE_CALLBACK LayerCodeCallback; // read afresh before every layer
} PLTK_WINDOWINFO;

typedef struct tag_PLT_CONSTDBASE {
    PL_DEPTHUNIT DepthUnit;
    UCHAR ucDepthContour;  // display units, 255 every contour
    UCHAR ucSafetyContour; // display units, 0 no safety shading
    GP_ROTCONTEXT* pRotateInfo;
    GL_POLYFILL* pPolyFillDescr;
    PL_TOGGLE LightSectorsOn;
    PL_PRESENTATION PresentationType;
    PL_TOGGLE PortogueseSeabedAreaOn;
    PL_DISPLAYMODE DispMode;
    PL_CHARTDETAIL ChartDetail;
} PLT_CONSTDBASE;

typedef struct tag_PL_DRAW_FLAGS {
    UCHAR ucLayerType;    // type of the last layer seen
    BOOL bRequiredRedraw; // the type changed, or the layers ran out
    BOOL bDrgAreaFound;   // an area layer met a dredged area
} PL_DRAW_FLAGS;

// Line types beside the dash patterns 1-15 of the 8 x 8 table.
constexpr UCHAR PL_LINE_SOLID = 0;
constexpr UCHAR PL_LINE_NOT_DRAWN = 8; // in the line table: the layer is skipped
constexpr UCHAR PL_LINE_CROSS = 254;
constexpr UCHAR PL_LINE_UNDULATING = 255;
constexpr PTTRNTABLENDX PL_SOLID_FILL = 99;

typedef struct tag_LINE_DATA {
    WL_COLOR LineColor;
    UCHAR LineType;
    UCHAR PixelSize;
    UCHAR Mode;
} LINE_DATA;

typedef struct tag_AREA_DATA {
    WL_COLOR AreaColor;
    PTTRNTYPE AreaPttrnType;
    PTTRNTABLENDX AreaPttrnNdx;
} AREA_DATA;

// Draw styles of an area feature.
constexpr SINT PL_AREA_NOTHING = 1;
constexpr SINT PL_AREA_FILL_AND_BORDER = 2;
constexpr SINT PL_AREA_BORDER = 3;
constexpr SINT PL_AREA_FILL = 4;

typedef struct tag_AREA_LAYER_DATA {
    SINT DrawStyle;
    UCHAR NumOfLines;
    LINE_DATA BorderData[PL_MAX_STYLES];
    UCHAR NumOfAreas;
    AREA_DATA AreaData[PL_MAX_STYLES];
} AREA_LAYER_DATA;

typedef struct tag_LINE_LAYER_DATA {
    UCHAR NumOfLines;
    LINE_DATA LineData[PL_MAX_STYLES];
} LINE_LAYER_DATA;

inline bool PL_IsHardError(ERRORCODE e) { return e < 0x10000000u; }
