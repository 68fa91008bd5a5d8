// The tile mesh: both bintrees of a tile walked depth first over their node
// records, decoded on the fly into a stack of 25 nodes (index 0 unused, the
// root at 1, a node of depth d at d). The camera walk emits triangles where
// the view no longer needs detail; the point walk answers heights.
//
// Node record (little-endian, in a block): flag byte F; an int16 water
// level when F bits 5 and 6 are both set (then both count as clear); the
// height correction (int8 with bit 4, else int16); the error (none with a
// parent and bit 6, uint8 with bit 5, else uint16); a uint16 normal index
// when the tile carries normals; then the children by F bits 0-3 (inline
// records, a uint16 left-subtree length, or 3-byte references: block
// R >> 14, offset R & 0x3FFF). Values are times 4 with bit 7, else halved.
//
// Every read is checked against the end of its block: a record cut short
// or a reference outside the tile's blocks counts as no child. Nodes below
// the stack's 24 levels count as leaves.
#pragma once

#include "terrain3d/dam_camera.h"
#include "terrain3d/dam_tile.h"

constexpr S32 DAM_NODE_STACK = 25;
constexpr damFixed DAM_NO_HEIGHT = 0x7FFFFFFF;

typedef struct tag_IPoint3d {
    damFixed x, y, z;
} IPoint3d;

typedef struct tag_DamNode {
    S32 id;
    struct tag_DamNode* parent;
    DamTree* tree;
    damFixed step;
    damFixed newHeight;
    S32 error;
    S32 x[3], y[3];        // apex, end 1, end 2 in grid cells
    damFixed height[3];
    damFixed newWater;
    damFixed water[3];
    U16 normal[3];
    U16 newNormal;
    S32 newX, newY;
    damFixed radius;
    U8 flags;
    const U8* leftData;
    const U8* rightData;
    const U8* end;         // end of the block holding this record
    const U8* leftEnd;
    const U8* rightEnd;
    U16 level;
    S32 leftOffset, rightOffset;
    S16 leftBlock, rightBlock, ownBlock;
} DamNode;

// The index output of the strip variants.
typedef struct tag_DamIndexRecord {
    S32* indices;
    S32 capacity;
    S32* count;
} DamIndexRecord;

// The deepest stack index any walk has reached since the last reset (for
// the fuzz target).
extern S32 DamMesh_s32DeepestStack;

void DamNode_DamNode(DamNode* node);
// Decodes a node from its record (a root from its tree's corners when
// parent is null); false when the record is cut short.
bool DamNode_InitBlockNode(DamNode* node, DamNode* parent, S32 side, const U8* record, const U8* end);

// Camera-relative walk of one tree; vertices emitted.
S32 DamTree_RefineTreeScreen(DamTree* tree, const DamCamera* camera, S32 screenError, S64 factor, IPoint3d* vertices,
                             U16* normals, S32* waters, S32 capacity);

// Whole-tile meshes: vertex counts (0 when nothing could be walked).
S32 DamTile_RefineTileMesh_Fix(DamTile* tile, IPoint3d* vertices, S32* waterDepths, S32* textureCoordinates,
                               S32 maxVertices);
S32 DamTile_RefineTileMesh(DamTile* tile, float* vertices, float* normals, float* waterDepths,
                           float* textureCoordinates, S32 maxVertices);
S32 DamTile_RefineTileStrip_Fix(DamTile* tile, IPoint3d* vertices, S32* waterDepths, S32* textureCoordinates,
                                S32 maxVertices, const DamIndexRecord* indexRecord);
S32 DamTile_RefineTileStrip(DamTile* tile, float* vertices, float* normals, float* waterDepths,
                            float* textureCoordinates, S32 maxVertices, const DamIndexRecord* indexRecord);

// Point query. mode 1: dataset-relative fixed x, y; 2: relative to the
// tile's minimum corner; 3: eighths of a cell. 1 with the height written
// (no exaggeration), else 0. Every output may be null; face receives the
// face's three vertices (x x 8, y x 8, height).
S32 DamTile_GetMeshValue(DamTile* tile, S32 x, S32 y, S32 mode, damFixed* height, damFixed* waterDepth,
                         float* normal, IPoint3d* face = nullptr);
S32 DamTree_GetMeshValue(DamTree* tree, S32 x, S32 y, damFixed* height, damFixed* waterDepth, float* normal,
                         IPoint3d* face);
// x, y in eighths of a cell; edges count as inside.
bool DamNode_Contains(const DamNode* node, S32 x, S32 y);
// The tile's position in eighths of a cell for a dataset-relative fixed
// position.
void DamTile_ToCells(const DamTile* tile, S32 x, S32 y, S32* cx, S32* cy);
