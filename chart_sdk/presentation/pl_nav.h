// Navaids and lights. The navaid layer delivers a group of point features
// at one position (a buoy or beacon, its topmark, its lights, a fog
// signal...), the group flag set on every member but the last. Each member
// gets its own symbol; a light's symbol depends on the structures before it
// in the group; after the last member the group's light sectors are drawn
// and both group records are cleared.
#pragma once

#include "chart_sdk/presentation/pl_point.h"

constexpr int PL_GROUP_MEMBERS = 30;
constexpr int PL_NAV_LIST = 15; // colour and light lists kept per member
constexpr ULONG PL_NAV_NONE = 255;
constexpr DOUBLE PL_NO_SECTOR = -1.0;

// COLOUR values.
constexpr ULONG PL_WHITE = 1, PL_BLACK = 2, PL_RED = 3, PL_GREEN = 4, PL_BLUE = 5, PL_YELLOW = 6, PL_GREY = 7,
                PL_BROWN = 8, PL_ORANGE = 11;

// Radii and lengths of the sector drawing, in pixels.
constexpr SINT PL_SECTOR_CIRCLE = 30;
constexpr SINT PL_SECTOR_ARC = 60;
constexpr SINT PL_SECTOR_INNER_ARC = 90;
constexpr SINT PL_BEAM_START = 5;
constexpr SINT PL_BEAM_LENGTH = 140;

typedef struct tag_NAVAID_DATA {
    ULONG ulColour[PL_NAV_LIST];
    ULONG ulCatras;
    ULONG ulTopshp;
    ULONG ulMarsys;
    ULONG ulBoyshp;
    ULONG ulBcnshp;
    ULONG ulCatcam;
    SINT iNoInList;
} NAVAID_DATA;

typedef struct tag_NAVAID_GROUPDATA {
    UCHAR ucObjtype[PL_GROUP_MEMBERS]; // 255 free
    NAVAID_DATA sNavaidData[PL_GROUP_MEMBERS];
    BOOL bIsFloating;
    SINT iIndex; // last member used, -1 empty
} NAVAID_GROUPDATA;

typedef struct tag_LIGHT_DATA {
    ULONG ulColour[PL_NAV_LIST];
    ULONG ulCatlit[PL_NAV_LIST];
    ULONG ulLitvis[PL_NAV_LIST];
    DOUBLE fValnmr; // nautical miles, 0 absent
} LIGHT_DATA;

typedef struct tag_SECTOR_DATA {
    DOUBLE fSectr1; // degrees, PL_NO_SECTOR none
    DOUBLE fSectr2;
    BOOL bIsSectorPresent;
} SECTOR_DATA;

typedef struct tag_LIGHT_GROUPDATA {
    LIGHT_DATA sLightData[PL_GROUP_MEMBERS];
    SECTOR_DATA sSectorData[PL_GROUP_MEMBERS];
    SINT iIndex; // last light used, -1 empty
} LIGHT_GROUPDATA;

// Adds the feature to its group and returns its symbol; draws the group's
// light sectors around (x, y) after its last member. PL_BAD_ARGUMENT for a
// 31st member of a kind, or an attribute reader's hard error.
ERRORCODE pl_DrawNavaids(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GR_CONTEXT* gc,
                         GBITMAPINFO* psBitmap, PL_PIVOT* psHotSpot, SINT x, SINT y, DOUBLE dRotationRad,
                         char* pcText, PL_TOGGLE lightSectors, PL_PRESENTATION presentation,
                         NAVAID_GROUPDATA* psNavaids, LIGHT_GROUPDATA* psLights, BOOL bPerspective);

// The symbol of a non-light member.
GBITMAPINFO pl_ProcessNavaidBitmaps(const MAPCONTEXT2* psMap, UCHAR ucClass, const NAVAID_DATA* psData,
                                    PL_PIVOT* psHotSpot, PL_PRESENTATION presentation);
GBITMAPINFO pl_DrawNavaidGroup(const MAPCONTEXT2* psMap, UCHAR ucClass, const NAVAID_DATA* psData,
                               PL_PIVOT* psHotSpot, PL_PRESENTATION presentation);
// The symbol of a light on a structure of class ucStructure (0 none).
GBITMAPINFO pl_ProcessLightBitmaps(const MAPCONTEXT2* psMap, UCHAR ucStructure, const LIGHT_DATA* psData,
                                   PL_PIVOT* psHotSpot, PL_PRESENTATION presentation, BOOL bPerspective);
GBITMAPINFO pl_DrawLightGroup(const MAPCONTEXT2* psMap, UCHAR ucStructure, const LIGHT_DATA* psData,
                              PL_PIVOT* psHotSpot, PL_PRESENTATION presentation, BOOL bPerspective);

// One sector limit line from (x, y) along the angle (radians).
ERRORCODE plr_DrawOrientedBeam(GR_CONTEXT* gc, SINT x, SINT y, DOUBLE dAngle);
// The arc radius of light i of the group by the containment rule.
SINT pl_SectorRadius(const LIGHT_GROUPDATA* psLights, SINT i);

void pl_ClearNavaidGroupData(NAVAID_GROUPDATA* psNavaids);
void pl_ClearLightGroupData(LIGHT_GROUPDATA* psLights);
