// The card files of a lake chart's labels, symbols and names. They share
// one layout: records grouped by grid cell, an index from cell ids to the
// cells' blocks, and a 20-byte head at the end naming the grid the cells
// belong to. Here: the walk over the cells of a search box, the three
// record kinds, the extended texts of text.bin, the object-type names of
// objlst.txt, the declutter of depth labels, and the enumeration of the
// symbols, texts and names near a point.
#pragma once
#include "lake_chart/cl_types.h"
#include "lake_chart/dorrim_to_quellmar_image.h"

#include <cstdio>

constexpr int CL_TEXTREC_BYTES = 12;
constexpr int CL_POINTREC_BYTES = 76;
constexpr int CL_NAMEREC_BYTES = 84;
constexpr int CL_MAX_INDEX_ENTRIES = 64; // searched entries of one index block
constexpr int CL_TEXT_IN_IMAGE = 2048;   // depth labels the declutter remembers
constexpr int CL_NAME_CHARS = 68;        // a name field; names are cut to 67

// One character of a depth label.
typedef struct {
    S16 start; // 0: first character of a label
    U8 character;
    S16 x, y; // 1/10000 of the cell, y down from its top
    S16 size;
    S16 angle; // tenths of a degree
} TextRec;

// A symbol, text object or labelled symbol.
typedef struct {
    S32 objectId;
    S16 value;    // symbol or shield number
    S16 extended; // non-zero: the text is in text.bin
    S32 type;     // 3 symbol, 4 text object, 13 labelled symbol
    S16 x, y;     // 1/10000 of the cell, y up from its bottom
    char text[65];
} PointRec;

// A city or lake name.
typedef struct {
    S32 population;
    S16 type; // 1 city, 2 lake
    S16 length;
    S16 x, y; // y up from the cell's bottom
    char code[3];
    char name[CL_NAME_CHARS];
} NameRec;

void DecodeTextRec(TextRec* dst, const U8* src);
void DecodePointRec(PointRec* dst, const U8* src);
void DecodeNameRec(NameRec* dst, const U8* src);

// A walk over the cells of a search box that hold a block, in increasing
// cell id. It keeps its own copy of the file's grid.
typedef struct {
    FILE* file;
    char name[128];
    S32 header[5]; // grid id, searched entries a block, levels, root, unused
    long dataEnd;  // where the head starts
    int grid;      // index in GridDefs
    GRIDDEF g;
    S32 box[4];
    int c0, c1, r0, r1; // the box's columns and rows
    int col, row;       // the next cell to look at
    int done;
    // The bytes last read from the file for its index blocks and block
    // heads (read once, looked up many times by a walk).
    long cacheAt;
    int cacheLength; // 0: nothing cached
    U8 cache[1024];
} CELL_WALK;

// Reads the head in front of `trailer` bytes at the file's end and installs
// its grid as the current one; 0 (nothing installed) when the head cannot be
// read or names no grid of the card. The walk does not own the file.
int CellWalkBegin(CELL_WALK* walk, FILE* file, const char* name, long trailer, const S32 box[4]);
// The next cell's block on the lake-chart heap (the caller frees it) with
// its length and the cell's bounds; null at the end. A damaged index or
// block ends the walk with a log line.
U8* CellWalkNext(CELL_WALK* walk, S32* pLength, S32 bounds[4]);

// Grid metres of a fraction of a cell (1/10000) from its low edge.
S32 CellFraction(S32 low, S32 high, int fraction);

// Depth labels of one sub-file.
typedef struct {
    S32 cellId;
    S32 letter;
    S32 count;
    S32 walkX, walkY;
    S32 bounds[4];
    TextRec* records;
} CTextTile;

extern int nTextInImage;
extern int WantExtendedText;

// Opens "<folder><prefix>ctext<letter>.bin" for an image; 0 when it is
// missing or unusable.
int GetDORRIMCTextInit(int width, int height, S32 centreX, S32 centreY, double metersPerPixel, CELL_WALK* walk,
                       char letter);
// The next cell's labels (free with FreeCTextTile), null at the end.
CTextTile* GetDORRIMCTextTile(CELL_WALK* walk);
void FreeCTextTile(CTextTile* tile);
void GetDORRIMCTextTerminate(CELL_WALK* walk);
// 1: a label of this value lies too near one already drawn; 0: draw it
// (it is remembered while there is room).
int FilterNearbyText(int value, S32 x, S32 y);

// The point's text (inline, or from text.bin when wanted) in a new heap
// buffer; its length, 0 when it has none. (null, null) closes text.bin.
int GetObjectText(const PointRec* point, char** pText);
// The name of an object value from objlst.txt, at most max - 1 characters.
int DORRIMGetObjectNameFromID(int value, char* nameOut, int max);

// One enumerated object, on the lake-chart heap (free with cl_free).
typedef struct {
    S32 type; // 3, 4, 13; 11 city, 12 lake
    S32 value;
    S32 priority;
    S32 code;
    S32 x, y;
    S32 length;
    char text[1]; // length characters and a terminator
} EnumObject;

typedef struct EnumState EnumState;

extern S32 MinPopulation, MaxNamesPerTile;

// Kinds: 11 cities, 12 lakes, 13 labelled symbols of the grid for the
// scale, others the points of pnts.bin of that type (negative: no texts).
int DORRIMBeginEnumObjects(S32 x, S32 y, double radius, double scale, int kind, EnumState** ppState);
int DORRIMEnumNextObject(EnumState* state, EnumObject** ppObj);
int DORRIMEnumNextName(EnumState* state, EnumObject** ppObj);
void DORRIMEndEnumObjects(EnumState* state);
// The grid (index in GridDefs) of the enumeration.
int DORRIMEnumGrid(const EnumState* state);
int DORRIMGetChartText(const EnumObject* obj, int kind, S32* pX, S32* pY, char* textOut, int max);
// A symbol's (type 3) position and symbol number: 1, else 0 with nothing
// written.
int DORRIMGetNavaidData(const EnumObject* obj, S32* pX, S32* pY, S32* pValue);
// Highway shields carry no data beyond their enumerated object: always 1.
int DORRIMGetHighwayShieldData(void);

// Test-only: closes text.bin and forgets the declutter and the limits.
void LabelFilesTestReset(void);
