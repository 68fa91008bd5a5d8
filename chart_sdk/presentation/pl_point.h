// Point layers: for every point feature a symbol from the chart symbol
// tables with its hot spot, and a short text (a name, a seabed abbreviation,
// a radio channel), drawn at the feature's turned position. Navaids and
// lights (layer code 88) are collected into groups by pl_nav; spot
// soundings (layer code 140) are printed by spotsdg.
#pragma once

#include "chart_sdk/engine/ch2featu.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/presentation/pl_symbols.h"
#include "chart_sdk/presentation/pl_types.h"

#include <array>

constexpr UCHAR PL_SOUNDINGS_LAYER = 140;
constexpr UCHAR PL_ANNOTATION_LAYER = 16;
constexpr UCHAR PL_SEABED_LAYER = 84;
constexpr UCHAR PL_NAVAID_LAYER = 88;

// Bitmap slots of the symbol tables.
constexpr BMAPTYPE Icon_Table_Navaids_Slot = 53;
constexpr BMAPTYPE Icon_Table_Point_Slot = 55;
constexpr BMAPTYPE Icon_Table_SmallWRO_Slot = 56;
constexpr BMAPTYPE Icon_Table_Lights_Slot = 57;
constexpr BMAPTYPE Icon_Table_WRO_Slot = 58;
constexpr BMAPTYPE Icon_Table_TrackRoute_Slot = 59;
constexpr BMAPTYPE Icon_Table_SMNavaids_Slot = 60;
constexpr BMAPTYPE Icon_Table_Small_Lights_Slot = 64;
constexpr BMAPTYPE Icon_Table_Panoromic_Slot = 65;
constexpr BMAPTYPE Icon_Table_PSGII_Slot = 66;

constexpr UCHAR PL_NO_SYMBOL = 255;
constexpr int PL_TEXT_BYTES = 1024; // 1023 characters and the terminator
constexpr int PL_CHECKPOINT_EVERY = 64;
// Bitmap fonts of point texts.
constexpr FONTINDEX PL_POINT_FONT = 1;
constexpr FONTINDEX PL_POINT_LARGE_FONT = 2;

// The symbol chosen for one feature; ndx PL_NO_SYMBOL draws none.
typedef struct tag_GBITMAPINFO {
    UCHAR type;
    UCHAR ndx;
    UCHAR zx;
    UCHAR zy;
} GBITMAPINFO;

// What the rules of one feature depend on beside its attributes.
typedef struct tag_PL_POINT_INPUT {
    UCHAR ucLayerCode;
    ULONG ulAnnotationCategory; // the layer's category of annotation
    PL_PRESENTATION Presentation;
    PL_DISPLAYMODE DispMode;
    DOUBLE dRotationRad;    // the chart's rotation
    BOOL bLargeScale;       // view range of 0.5 or less
    BOOL bObjectInfo;       // hot spots of the object-info table for Icon_Table_Point
    const RESOURCECONTEXT2* psTexts; // NULL: no texts
} PL_POINT_INPUT;

// One feature as drawn: symbol, hot spot, text and where they go.
typedef struct tag_PL_POINT_SYMBOL {
    GBITMAPINFO sBitmap;
    PL_PIVOT sHotSpot;
    char acText[PL_TEXT_BYTES]; // "" no text
    WL_COLOR TextColour;
    POINT sSymbolCorner; // where the symbol's corner goes
    BOOL bPrintText;
    POINT sTextPen;      // the pen of the text's first cell
    FONTINDEX iFont;
} PL_POINT_SYMBOL;

// Every feature of the layer; 0x80000000 at its end, PL_STOPPED when the
// checkpoint asked to stop (polled every 64th feature), or a hard error.
ERRORCODE pltr_DrawPointLayer(PLTK_WINDOWINFO* psWindow, const PLT_CONSTDBASE* psConst, MAPCONTEXT2* psMap,
                              LAYERCONTEXT2* psLayer, RESOURCECONTEXT2* psResource);

// The symbol, hot spot and text of one point feature at the bitmap point
// `at`, by the rules of its layer code, without drawing. Navaids are taken
// one by one, as members of a group of their own.
ERRORCODE plr_ProcessPointLayer(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_POINT_INPUT* psIn,
                                POINT at, PL_POINT_SYMBOL* psOut);
// The same for a caller outside the drawing: the input from the settings,
// the layer and the map; bObjectInfo picks Pivot_Table_Point_ObjInfo.
ERRORCODE plr_GetPointData(const MAPCONTEXT2* psMap, const LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature,
                           const PLT_CONSTDBASE* psConst, const RESOURCECONTEXT2* psTexts, BOOL bObjectInfo,
                           POINT at, PL_POINT_SYMBOL* psOut);

// The hot spot of a symbol from its table's hot-spot table ({0, 0} for a
// symbol beyond its table); bObjectInfo picks the object-info table of
// Icon_Table_Point.
PL_PIVOT pl_HotSpot(GBITMAPINFO bitmap, BOOL bObjectInfo);
// TRUE when the symbol exists in its table: an index beyond it (the rules
// name a few) draws nothing.
BOOL pl_bHasSymbol(GBITMAPINFO bitmap);
// TRUE when the map's view range is 0.5 or less; *pbKnown FALSE when the
// range cannot be read.
BOOL pl_bLargeScale(const MAPCONTEXT2* psMap, BOOL* pbKnown);

// The rules by kind. Each sets the symbol (PL_NO_SYMBOL for none) and its
// hot spot, and the text where the kind has one (pcText of PL_TEXT_BYTES);
// PL_OK or the attribute reader's hard error.
ERRORCODE pl_DrawAnnotation(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                            PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn, char* pcText);
ERRORCODE pl_DrawControlPoint(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                              PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn);
ERRORCODE pl_DrawLandmark(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                          PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn);
ERRORCODE pl_DrawNatureofSeabed(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                                PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn, char* pcText);
// The abbreviation of a NATSUR value; "" for none.
const char* pl_ProcessNatureofSeabed(SINT iNatsur);
ERRORCODE pl_DrawPorts(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                       PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn);
// The (small, large) navaid pair of a mooring buoy.
void pl_ProcessPortsBitmaps(SINT iCatmor, SINT iBoyshp, SINT iColour, UCHAR* pucSmall, UCHAR* pucLarge);
ERRORCODE pl_DrawRocks(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                       PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn);
void pl_ProcessRockBitmaps(SINT iWatlev, BOOL bNight, UCHAR* pucSmall, UCHAR* pucLarge);
ERRORCODE pl_DrawShoreline(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                           PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn);
ERRORCODE pl_DrawWrecks(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                        PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn);
UCHAR pl_ProcessWreckBitmaps(SINT iCatwrk, BOOL bNight);
ERRORCODE plr_DrawTrackRoute(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                             PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn, char* pcText);
ERRORCODE pl_DrawPP(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                    PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn);
// The panoramic symbol of a photo facing ORIENT degrees (bHasOrient FALSE:
// none) on a chart turned by dRotationRad.
UCHAR pl_PanoramicSymbol(BOOL bHasOrient, DOUBLE dOrient, DOUBLE dRotationRad);
ERRORCODE pl_DrawPortServices(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                              PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn);

// The pen of a text of iWidth x iHeight pixels (descender iDescender) at
// (x, y) under justification 0..11 (other values: the point itself).
POINT pl_JustifiedPen(SINT x, SINT y, SINT iJustification, SINT iWidth, SINT iHeight, SINT iDescender);

// The symbol rows of the layer codes without a rule of their own, by
// code >> 2: draw flag 1 gives the Icon_Table_Point symbol.
typedef struct tag_PL_POINT_DRAW_ROW {
    U32 ulDraw;
    UCHAR ucSymbol;
} PL_POINT_DRAW_ROW;
extern const std::array<PL_POINT_DRAW_ROW, 256> PointDrawData;
