// The renderer's card state: binding to one card folder (set-up file,
// grid file, image tile buffer, parameter file and depth-code table), the
// grid pyramid with its level choice and sub-file indexes, the render
// image's geometry and the conversions between world points (UTM metres
// on the card's zone), tile pixels and image pixels.
//
// All of it is process-wide: one card is open at a time and the library's
// callers serialise every call.
#pragma once

#include "lake_chart/cl_types.h"

#include <array>

constexpr int CL_MAX_GRIDS = 18;
constexpr int CL_MAX_SUBFILES = 32;
constexpr int CL_SUBFILE_INDEX_BYTES = CL_MAX_SUBFILES * 16;
constexpr U32 CL_IMAGE_TILE_SLOT_BYTES = 67756;
constexpr int CL_SYMDEP_ENTRIES = 4096;
constexpr int CL_SYMDEPTH_ENTRIES = 2500;
constexpr int CL_GRID_RECORD_BYTES = 44;
// The scales a grid file may give, in metres per pixel: every image bound,
// radius and distance in pixels derives from them.
constexpr double CL_MIN_METERS_PER_PIXEL = 0.001;
constexpr double CL_MAX_METERS_PER_PIXEL = 100000.0;
constexpr int CL_SETUP_HEAD_BYTES = 24;
constexpr int CL_CARD_NAME_BYTES = 12;
constexpr S32 CL_FEATURE_FTC = 0x008C1B3C;
constexpr S32 CL_FEATURE_METRIC = 0x7F73E4C3;
constexpr int CL_TEXT_LAYER_LEVEL = -2;

// One grid level: its id (used in file names), world bounds, cell size,
// columns and rows, and metres per pixel.
typedef struct {
    S32 id;
    S32 minX, minY, maxX, maxY;
    S32 width, height;
    S32 nCol, nRow;
    double metersPerPixel;
} GRIDDEF;

// Depth-code entry: a second depth of 0 marks a contour at the first.
typedef struct {
    S16 first;
    S16 second;
} SYMDEP;

// Card state.
extern char DORRIMPath[128];
extern S32 UTMZone;
extern S32 MaxDepthLayer;
extern U8 MaxSubFileID;
extern S32 NumGrids;
extern GRIDDEF GridDefs[CL_MAX_GRIDS];
extern S32 GridDefsValid[CL_MAX_GRIDS];
extern S32 isFTCChip;
extern S32 isMetricEncoded;
extern char ImageLibraryIndex[128];
extern S32 InitCalled;

// Parameters; the parameter file overrides the keys it holds.
extern S32 AllowDbug;
extern S32 MAXBUFFEREDIMAGETILES;
extern S32 SameDepthFilterBase, DiffDepthFilterBase;
extern S32 ChartTextSize, CityTextSize, LakeTextSize;
extern U32 ChartTextColor, CityTextColor, LakeTextColor;          // red | green << 8 | blue << 16
extern U32 HazardDepthColor, DepthOffsetColor, StandardResColor; // bytes blue, green, red, 0
extern U32 SelvicColor;
extern S32 MAX_CHARTOBJECT_SCALE, MAX_CHARTTEXT_SCALE, MIN_LAKENAME_TEXT_SCALE, MIN_CITY_TEXT_SCALE;
extern S32 MAX_CONTOURLINE_SCALE, MAX_CONTOURTEXT_SCALE;

// Depth-code table: entry i describes code minsym + i.
extern S16 minsym, maxsym;
extern SYMDEP SymDep[CL_SYMDEP_ENTRIES];
extern U8 SymDepth[CL_SYMDEPTH_ENTRIES][2];

// Image tile buffer: ImageTileBufferSlots slots of CL_IMAGE_TILE_SLOT_BYTES,
// as many as MAXBUFFEREDIMAGETILES asked for when it was made.
extern U8* pImageTileBuffer;
extern S32 ImageTileBufferSlots;
extern S32 InitialImageTileSize;

// Current grid level; nGridCol 0 means no usable level.
extern S32 GridMinX, GridMinY, GridMaxX, GridMaxY, GridWidth, GridHeight, nGridCol, nGridRow;
// Declutter distances of depth labels in grid metres: the parameter file's
// bases times the metres per pixel.
extern S32 SameDepthFilter, DiffDepthFilter;
// Sets both for a scale; a product beyond the 32-bit range saturates.
void SetDepthFilters(double metersPerPixel);

// The one loaded sub-file index: west, south, east, north per sub-file.
extern S32 SubFileBounds[CL_MAX_SUBFILES][4];
extern S32 nSubFiles;
extern S32 CurSubFileLev; // -2 text layer, -1 none

// Render image state.
extern int ImageWidth, ImageHeight;
extern double MetersPerPixel;
extern S32 MetersPerPixel_100000;
extern CL_POINT QuellmarImageCenter;
extern CL_POINT QuellmarImageCenterWorld;
extern CL_POINT QuellmarImageCenterWorld_100;
extern S32 QuellmarImageBounds[4]; // west, south, east, north

// Pixel rings: the eight neighbours, and the square rings at distance 2-5.
extern const int xoff1[8], yoff1[8];
extern const std::array<int, 16> xoff2, yoff2;
extern const std::array<int, 24> xoff3, yoff3;
extern const std::array<int, 32> xoff4, yoff4;
extern const std::array<int, 40> xoff5, yoff5;

// Binds the renderer to the card folder (ending in its separator); nameOut
// (13 bytes, may be null) receives the card name. The UTM zone word, 0 when
// the folder has no usable set-up or grid file.
S32 DORRIMToQuellmarInit(const char* pcPath, char* pcNameOut);
S32 DorrimQuellmar_lGetUtmZoneHemisphere(void);
// 1 when the file was read, 0 when it is missing or the heap cannot hold it.
S32 LoadQuellmarParms(const char* pcPath);
// 1 when a table was loaded; 0 when neither file opens or the one found is
// damaged (the table then stays as it was).
S32 LoadQuellmarSymList(const char* pcPath);
// Releases the image tile buffer (the renderer's close does it).
void ImageTileBufferFree(void);

// Grids and levels.
void SetGridVals(int level);
int GetClosestScaleIndex(double metersPerPixel);
double AdjustToClosestScale(double metersPerPixel);
double ClAdjustToClosestScale(double metersPerPixel);
// The level a render draws at: never grid 0 unless there are fewer than two.
int RenderLevelForScale(double metersPerPixel);
// Tests sub-file `*letter` of the level (-2: the text layer) against the
// bounds; a letter past the index is set to MaxSubFileID.
int ImageBoundsInFileBounds(int level, U8* pLetter, const S32 bounds[4]);
// Forgets the sub-file indexes read so far: the next test reads its
// level's index file again.
void ForgetSubFileIndexes(void);
int GridCellID(S32 x, S32 y);
int GridCellRow(S32 x, S32 y);
int GetGridBounds(int cellId, S32 bounds[4]);
CL_POINT GetGridPoint(CL_POINT* pOut, int cellId);
int PointInBound(S32 x, S32 y, const S32 bounds[4]);
int BoundsInBound(const S32 inner[4], const S32 outer[4], int mode);
S32* InflateMnMxL(S32 bounds[4], S32 margin);

// Sets the render image's geometry: size, scale and the world point at its
// centre pixel; the shown bounds follow.
void SetRenderImage(int width, int height, double metersPerPixel, S32 worldX, S32 worldY);

// A decoded tile's geometry: world bounds and pixel size, rows counted from
// the south edge.
typedef struct {
    S32 w, s, e, n;
    int W, H;
} CL_TILE_GEOMETRY;

CL_POINT WorldPointToImagePoint(S32 x, S32 y);
CL_POINT WorldPointToScreenPoint(S32 x, S32 y);
DPOINT ScreenPointToWorldPoint(int px, int py);
// a, b: 0-10000 across from the west edge and down from the north edge.
CL_POINT TilePointToImagePoint(const CL_TILE_GEOMETRY* tile, int a, int b);
CL_POINT TilePointToWorldPoint(const CL_TILE_GEOMETRY* tile, int a, int b);
CL_POINT TilePointToImagePoint2(const CL_TILE_GEOMETRY* tile, int px, int py);
DPOINT TilePointToWorldPoint2(const CL_TILE_GEOMETRY* tile, int px, int py);
CL_POINT TilePointToWorldPoint64(const CL_TILE_GEOMETRY* tile, int px, int py);
CL_POINT WorldPoint64ToTilePoint(const CL_TILE_GEOMETRY* tile, S32 x64, S32 y64);
CL_POINT WorldPointToTilePoint(const CL_TILE_GEOMETRY* tile, double x, double y);
int TilePointOnScreen(const CL_TILE_GEOMETRY* tile, int px, int py);

// Test-only: the card state and parameters as before any card.
void DorrimTestReset(void);
