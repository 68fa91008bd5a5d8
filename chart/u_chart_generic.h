// The chart application's door to the lake-chart renderer: the lake-chart
// folders of the two card slots, the one renderer instance (open, close,
// re-target), the render of a lake chart into a chart image with the user's
// depth settings, the scale snap, the lake list and object texts of the info
// pages, the contour pick, the card name and the store-demo flag.
//
// Locks: mutex 71 guards the instance; mutex 104 guards re-targeting, and
// where both are held 104 is taken first (the detailed render holds 104
// around U_CHART_GENERIC_vRenderChart). The folder scan, the folder queries,
// the current path, the open flag, the scale adjustment and the store-demo
// flag take no lock.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "lake_chart/cl_types.h"
#include "nav/core/t_nav_draw.h"

constexpr MUTEX RES_DORRIM_INSTANCE = 71;
constexpr MUTEX RES_DORRIM_RETARGET = 104;
constexpr U32 MAX_MAPFOLD_DIR = 63;
constexpr U32 MAPFOLD_PATH_CHARS = 8; // with its terminator
constexpr U32 CHART_INFO_BUF_LEN = 512;

// One enumerator a row of the folder table, in row order.
typedef enum tag_MAPFOLD_PATH_TYPE {
    MAPFOLD_BASE, MAPFOLD_SAT, MAPFOLD_MF, MAPFOLD_MF1, MAPFOLD_MF2, MAPFOLD_MF3, MAPFOLD_FV, MAPFOLD_FV1,
    MAPFOLD_FV2, MAPFOLD_FV3, MAPFOLD_IMG, MAPFOLD_IMG1, MAPFOLD_IMG2, MAPFOLD_IMG3, MAPFOLD_BT, MAPFOLD_BT1,
    MAPFOLD_BT2, MAPFOLD_BT3, MAPFOLD_AUX, MAPFOLD_AUX1, MAPFOLD_AUX2, MAPFOLD_AUX3, MAPFOLD_CT, MAPFOLD_CT1,
    MAPFOLD_CT2, MAPFOLD_CT3, MAPFOLD_TOPO, MAPFOLD_NOAA, MAPFOLD_SHADED, MAPFOLD_HIST, MAPFOLD_WTHR,
    MAPFOLD_TIDE, MAPFOLD_SMSK, MAPFOLD_UPDT, MAPFOLD_NOTMAR, MAPFOLD_FRPT, MAPFOLD_REGS, MAPFOLD_SAT_LAND,
    MAPFOLD_SAT_CONTOUR, MAPFOLD_SAT_1991, MAPFOLD_SAT_1992, MAPFOLD_SAT_1999, MAPFOLD_SAT_2000,
    MAPFOLD_SAT_2001, MAPFOLD_SAT_2002, MAPFOLD_SAT_2003, MAPFOLD_SAT_2004, MAPFOLD_SAT_2005, MAPFOLD_SAT_2006,
    MAPFOLD_SAT_2007, MAPFOLD_SAT_2008, MAPFOLD_SAT_2009, MAPFOLD_SAT_2010, MAPFOLD_SAT_2011, MAPFOLD_SAT_2012,
    MAPFOLD_SAT_2013, MAPFOLD_SAT_2014, MAPFOLD_SAT_2015, MAPFOLD_SAT_2016, MAPFOLD_SAT_2017, MAPFOLD_SAT_2018,
    MAPFOLD_SAT_2019, MAPFOLD_SAT_2020
} MAPFOLD_PATH_TYPE;
static_assert(MAPFOLD_SAT_2020 + 1 == MAX_MAPFOLD_DIR);

typedef struct tag_Mapfold_Specifics {
    const char* Path_ID;     // two-character folder code, "" for the card root
    const char* Mapfold_Dir; // folder below the card root, "" for the root
    MAPFOLD_PATH_TYPE PathMask;
} Mapfold_Specifics;
typedef Mapfold_Specifics MAPFOLD_PATH_TABLE[MAX_MAPFOLD_DIR];
extern const MAPFOLD_PATH_TABLE Mapfold_Folders;

typedef enum tag_U_CHART_GENERIC_CHART_SOURCE_MODE { CSM_NORMAL = 0, CSM_DORRIM = 1 } U_CHART_GENERIC_CHART_SOURCE_MODE;

// The store-demo picture request to the card task ("TMMC"), owned and freed
// by it.
typedef struct tag_MSG_LOAD_DORRIM_IMAGE {
    MsgHeader msghdr;
    CMD_ID Cmd; // CMD_ID_LOAD_DORRIM_IMAGE
    BITMAP* pBitmap;
} MSG_LOAD_DORRIM_IMAGE;

// What the glue asks of the chart task: whether it has been asked to
// abort its render, and its checkpoint (run after an aborted render).
// Unset entries answer FALSE and do nothing.
typedef struct tag_U_CHART_GENERIC_TASK_CALLS {
    BOOLEAN (*pfnAbortDetailedRender)(void);
    BOOLEAN (*pfnCheckpointDetailed)(void);
} U_CHART_GENERIC_TASK_CALLS;
void U_CHART_GENERIC_vInstallTaskCalls(const U_CHART_GENERIC_TASK_CALLS* pCalls);

// ---- Folders ----

// Scans slot nDevice for lake-chart folders; the count, 0 when only one
// folder was found.
U32 U_CHART_GENERIC_vScanMapfoldFolders(U32 nDevice);
// The slot's card went: no folders.
void U_CHART_GENERIC_vForgetMapfoldFolders(U32 nDevice);
// The count of the last scan of the slot (0 for a slot above 1).
U32 U_CHART_GENERIC_u32MapfoldFolders(U32 nDevice);
BOOLEAN U_CHART_GENERIC_bIsFolderOnCard(U32 u32NumFolders, U32 u32DeviceNumber, U32 Index);
// The row's folder code into pcBuffer (at least 3 bytes); "" for a row
// outside the table.
void U_CHART_GENERIC_vGetFolderPathID(U32 Index, char* pcBuffer);
// Splits a path string into slot and row; an unknown code leaves *pIndex.
void U_CHART_GENERIC_vGetDeviceAndFolderPath(const char* PathString, U32* pDevice, U32* pIndex);
void U_CHART_GENERIC_vGetCurrentPathName(char* ChartPathString);
// The slot holds a lake chart at its root ("Dorrim/setup.bin").
BOOLEAN U_CHART_GENERIC_bIsLakeChartCard(U32 nDevice);
const char* U_CHART_GENERIC_pcChartCardName(U32 nDevice);

// ---- The instance ----

void U_CHART_GENERIC_vChartCardOpen(U32 nDevice, U32 MapfoldIndex, S32 nMapX, S32 nMapY);
void U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(U32 nDevice, U32 PathIdx, S32 nMapX, S32 nMapY);
void U_CHART_GENERIC_vChartCardClose(void);
BOOLEAN U_CHART_GENERIC_bIsChartCardOpen(void);

// ---- Rendering ----

// 0x80000000 or 0x8100; writes the scale drawn to pNVI->nPixelsPerMMM.
ERRORCODE U_CHART_GENERIC_vRenderChart(NAV_VIEW_INFO* pNVI);
// The renderer's 8-bit image into the target (logical row y from the top)
// as RGB565 through the palette (three bytes a colour).
void U_CHART_GENERIC_vPaletteToRgb565(const U8* pu8Image, S32 nWidth, S32 nHeight, const U8 (*pau8Palette)[3],
                                      BITMAP* pTarget);
double U_CHART_GENERIC_fScaleAdjustment(const NAV_VIEW_INFO* pNVI);
BOOLEAN U_CHART_GENERIC_bAbortCallBack_Dorrim(void* hInstance, void* pData);

// ---- Lake list ----

U32 U_CHART_GENERIC_nLakeListGetNumberOfRecords(void);
BOOLEAN U_CHART_GENERIC_bLakeListIsRecordValid(U32 n);
const char* U_CHART_GENERIC_pcLakeListGetName(U32 n);
BOOLEAN U_CHART_GENERIC_bLakeListIsHiDef(U32 n);
const char* U_CHART_GENERIC_pcLakeListGetHiDefCode(U32 n);
const char* U_CHART_GENERIC_pcLakeListGetInfo1(U32 n);
const char* U_CHART_GENERIC_pcLakeListGetInfo2(U32 n);
double U_CHART_GENERIC_fLakeListGetLatitude(U32 n);
double U_CHART_GENERIC_fLakeListGetLongitude(U32 n);
S32 U_CHART_GENERIC_fLakeListGetChartScale(U32 n);

// ---- Object texts ----

BOOLEAN U_CHART_GENERIC_bEnumChartInfoBegin(double fLatitude, double fLongitude);
const char* U_CHART_GENERIC_pcEnumChartInfoNext(void);
void U_CHART_GENERIC_pcEnumChartInfoEnd(void);
// Whether the open lake chart stores its depths metric, in quarter metres
// (its object texts then still say "feet"); FALSE with none open.
BOOLEAN U_CHART_GENERIC_bDepthsInQuarterMetres(void);

// ---- Contour pick, store demo ----

// Starts a contour pick; *ppContour is the renderer's result (null when no
// lake chart is open).
void U_CHART_GENERIC_vDORRIMStevrinInit(void** ppContour, double fLatitude, double fLongitude, S32 maxTrackPoints,
                                        float trackPointSpacing, char* pickText, S32* pnPickDepth,
                                        S32* pnazimuthFromStart, S32* pndeeperFlag, S32* pnuserPicked);
// Takes (TRUE) or lets go of (FALSE) the lake renderer's mutex for a
// caller that works on a contour state outside a chart render: every
// lake render reads the renderer's settings, the highlighted state and
// the renderer's heap under it. Taken after RES_CHART_RETARGET, never
// before it.
void U_CHART_GENERIC_vHoldLakeRenderer(BOOLEAN bHold);
BOOLEAN U_CHART_GENERIC_bIsPOSMode(void);
void U_CHART_GENERIC_vSetPOSMode(BOOLEAN bPOSMode);

// Everything as at power-up, the instance closed (tests).
void U_CHART_GENERIC_vReset(void);
// The last render request handed to the renderer, with the scale it drew
// (tests).
ClRenderChartParams U_CHART_GENERIC_tLastRenderRequest(void);
