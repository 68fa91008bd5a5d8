// The lake-chart library's public face: an instance stands for one open
// card folder ("<card>/Dorrim/") and owns the square render image and the
// card's lake list. The caller hands the library its heap first
// (ClSetHeap) and serialises every call.
#pragma once

#include "lake_chart/bitmap.h"
#include "lake_chart/cl_types.h"
#include "lake_chart/text_images.h"

typedef struct CL_INSTANCE* ClInstanceHandle;

// path: the card's mount point (or a chart folder on it); null means the
// folder "Dorrim/" alone. Null when the heap cannot hold the instance or
// the folder has no usable set-up or grid file; nothing stays allocated.
ClInstanceHandle ClCreateInstance(const char* pcPath);
// Re-targets the instance: the lake-list load's result. When the new folder
// cannot be opened the instance is destroyed (the handle is void) and the
// result is 0.
int ClCreatePath(ClInstanceHandle hInstance, const char* pcPath);
void ClDestroyInstance(ClInstanceHandle hInstance);
// 1 while the handle names a live instance (a failed re-target drops it).
CL_BOOL ClInstanceIsOpen(ClInstanceHandle hInstance);
int ClGetChartPalette(ClInstanceHandle hInstance, ClPalette** ppPalette);
// The card name of the folder's set-up file: at most n - 1 characters.
CL_BOOL ClChartCardName(const char* pcPath, char* pcName, int n);
int DORRIMGetCardName(const char* pcFolder, char* pcName, int n);
// The instance's folder path (ending in its separator) and UTM zone.
const char* ClInstanceFolder(ClInstanceHandle hInstance);
S32 ClInstanceUtmZone(ClInstanceHandle hInstance);
// The instance's square image, which renders draw into (no pixels until
// one is created).
ClImage* ClInstanceImage(ClInstanceHandle hInstance);

// The fonts of the instance's folder, loaded (at `size`) on the first call
// after the instance opened; a folder without usable fonts is tried once.
TextImages* ClInstanceText(ClInstanceHandle hInstance, int size);
// What the instance keeps of its last render.
typedef struct {
    S32 worldX, worldY; // south-west corner of the square image, grid metres
    S32 imageValid;     // the square image holds a finished render
    double imageMetersPerPixel;
    ClRenderChartParams params; // with the rotation applied
} CL_RENDER_STATE;
CL_RENDER_STATE* ClInstanceRenderState(ClInstanceHandle hInstance);

// Lake list of the folder's lakelist.txt.
int ClLakeListLoad(ClInstanceHandle hInstance);
int ClLakeListGetNumberOfRecords(ClInstanceHandle hInstance);
CL_BOOL ClLakeListIsRecordValid(ClInstanceHandle hInstance, int index);
const char* ClLakeListGetLakeName(ClInstanceHandle hInstance, int index);
const char* ClLakeListGetCountyName(ClInstanceHandle hInstance, int index);
double ClLakeListGetLatitude(ClInstanceHandle hInstance, int index);
double ClLakeListGetLongitude(ClInstanceHandle hInstance, int index);
double ClLakeListGetWidthInMeters(ClInstanceHandle hInstance, int index);
double ClLakeListGetHeightInMeters(ClInstanceHandle hInstance, int index);
double ClLakeListGetAcres(ClInstanceHandle hInstance, int index);
CL_BOOL ClLakeListIsHiDef(ClInstanceHandle hInstance, int index);
const char* ClLakeListGetHiDefCode(void);
const char* ClLakeListGetType(ClInstanceHandle hInstance, int index);

// Test-only: empties the shared type text.
void ChartTestReset(void);
