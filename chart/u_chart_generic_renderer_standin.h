// STAND-IN of the lake-chart renderer library (not built yet), in the forms
// the library will have, so that the lake-chart card glue (u_chart_generic)
// stays as it is when the library lands; delete this file then.
//
// What it does: an instance opens on a card folder that holds
// "Dorrim/setup.bin"; a render fills the 8-bit image with one colour per
// folder and draws a contour ring around the image centre, polling the
// abort callback between rows; scales snap to powers of two; the lake list
// is read from "Dorrim/lakelist.txt" and the object texts from
// "Dorrim/objects.txt" of the folder. Every call is recorded as a line of
// text for the tests. Safe from any thread.
//
// setup.bin: text lines; "name=TEXT" gives the card name (the root's
// setup.bin), "metric" marks a chart with metric depths.
// lakelist.txt: one lake a line, fields separated by '|': name, county,
// acres, type, hidef (0/1), hidef code, latitude, longitude, width in
// metres, height in metres; a line starting with '#' is an invalid record.
// objects.txt: one object a line; "\t" and "\n" written as the two
// characters '\' 't' and '\' 'n'.
#pragma once

#include "kernel/l_types.h"

#include <cstdio>
#include <string>
#include <vector>

typedef int CL_BOOL;
typedef void* ClInstanceHandle;
typedef void* ClEnumHandle;

typedef struct ClBitmapTag {
    int iWidth;
    int iHeight;
    U8* pData;
} ClBitmap;

typedef struct ClColorTag {
    U8 red;
    U8 green;
    U8 blue;
} ClColor;

typedef struct ClPaletteTag {
    int nColorCount;
    ClColor colors[256];
} ClPalette;

typedef enum ClErrorTag {
    clError_Success = 0,
    clError_InvalidLatLon = 1,
    clError_ChartMemAlloc = 2,
    clError_ChartDbAccess = 3,
    clError_ChartFileIo = 4,
    clError_IconMemAlloc = 5,
    clError_TextMemAlloc = 6,
    clError_FontFileIo = 7,
    clError_FontFileMissing = 8,
    clError_FontFileEmpty = 9,
    clError_FontFileInvalid = 10,
    clError_FileIo = 11,
    clError_MemAlloc = 12,
    clError_ChartRenderAbort = 13
} ClError;

typedef struct ClRenderChartParamsTag {
    double dblLatitude;
    double dblLongitude;
    double dblScale; // true metres per pixel; the render writes the scale drawn
    CL_BOOL bIsNorthUp;
    int iHeadingRotation;
    int iLakeLevelOffset;
    int iHighLightDorrimLakes;
    int iSeamless;
    int iWantDepthColors;
    int iWantContourLines;
    int iHighlightDepth;
    int iHighlightDepthRange;
    CL_BOOL bShowSafetyDepths;
    int iSafetyDepth;
} ClRenderChartParams;

typedef CL_BOOL ClAbortCallback(ClInstanceHandle hInstance, void* pData);

CL_BOOL ClSetHeap(void* pHeap, unsigned long ulBytes);
void ClReleaseHeap(void* pHeap);
// pcPath: the folder below which "Dorrim/" lies.
ClInstanceHandle ClCreateInstance(const char* pcPath);
CL_BOOL ClCreatePath(ClInstanceHandle hInstance, const char* pcPath);
void ClDestroyInstance(ClInstanceHandle hInstance);
int ClGetChartPalette(ClInstanceHandle hInstance, ClPalette** ppPalette);
ClError ClRenderChart(ClInstanceHandle hInstance, ClRenderChartParams* pParams, ClBitmap* pBitmap,
                      ClAbortCallback* pfnAbort, void* pData);
double ClAdjustToClosestScale(double dblMetresPerPixel);
CL_BOOL ClChartCardName(const char* pcPath, char* pcName, int nSize);
void ClSetLayerType(int nLayerType);
void SetOverlayInProgressDorrim(CL_BOOL bOverlay);
int IsMapfoldMetric(void);

int ClLakeListGetNumberOfRecords(ClInstanceHandle hInstance);
CL_BOOL ClLakeListIsRecordValid(ClInstanceHandle hInstance, int n);
const char* ClLakeListGetLakeName(ClInstanceHandle hInstance, int n);
CL_BOOL ClLakeListIsHiDef(ClInstanceHandle hInstance, int n);
const char* ClLakeListGetHiDefCode(ClInstanceHandle hInstance, int n);
const char* ClLakeListGetCountyName(ClInstanceHandle hInstance, int n);
double ClLakeListGetAcres(ClInstanceHandle hInstance, int n);
const char* ClLakeListGetType(ClInstanceHandle hInstance, int n);
double ClLakeListGetLatitude(ClInstanceHandle hInstance, int n);
double ClLakeListGetLongitude(ClInstanceHandle hInstance, int n);
double ClLakeListGetWidthInMeters(ClInstanceHandle hInstance, int n);
double ClLakeListGetHeightInMeters(ClInstanceHandle hInstance, int n);

CL_BOOL ClBeginEnumObjectsText(ClInstanceHandle hInstance, int nZero, double dLatitude, double dLongitude,
                               double dRadius, double dScale, ClEnumHandle* phEnum);
// The next object's text, cut to nSize - 1 characters and ended; 0 at the
// end.
int ClEnumNextObjectText(ClEnumHandle hEnum, char* pcBuffer, int nSize);
void ClEndEnumObjectsText(ClEnumHandle hEnum);

// A contour pick: this stand-in never finds a contour (null, the pick text
// empty).
void* ClDORRIMStevrinInit(ClInstanceHandle hInstance, int nZero1, double dLatitude, double dLongitude, double dRadius,
                          int nMaxTrackPoints, int nZero2, float fSpacing, char* pcPickText, S32* pnPickDepth,
                          S32* pnAzimuthFromStart, S32* pnDeeperFlag, S32* pnUserPicked);

// The renderer's file layer.
FILE* db_fopen(const char* pcPath, const char* pcMode);
int db_fclose(FILE* pFile);

// ---- For the tests ----

// The image's colour index of a folder (path) and of the contour ring.
U8 CL_STANDIN_u8FolderColour(const char* pcPath);
constexpr U8 CL_STANDIN_RING_COLOUR = 255;
// Every call as a line of text: "heap-set <bytes>", "heap-release",
// "create <path>", "create-path <path>", "destroy", "render <w>x<h>",
// "abort", "layer <n>", "overlay <flag>", "fopen <path>", "fclose",
// "card-name <path>", "enum-begin <radius> <scale>", "pick <radius>".
std::vector<std::string> CL_STANDIN_vCalls(void);
// The parameters of the last render.
ClRenderChartParams CL_STANDIN_tLastParams(void);
// Files open through db_fopen and instances alive.
int CL_STANDIN_nOpenFiles(void);
int CL_STANDIN_nInstances(void);
// The heap block set, null when none.
void* CL_STANDIN_pHeap(void);
// The rows rendered so far while a render runs (the abort callback may read
// it).
int CL_STANDIN_nRowsDone(void);
void CL_STANDIN_vForget(void);
