// Writes 3D terrain datasets from synthetic height grids: the header file,
// its tile files (one ".dam" file per tile, or one ".tdm" supertile file
// holding them all) under "3D/" beside it, bintree nodes cut into zlib
// blocks with references between blocks, textures (JPEG or JPEG 2000
// through opj_compress), a validity map, the texture-link (D2T) file and a
// TPG photo in "3D/TopDown/", under the tiles' data path, where the 3D view
// reads it. vondrel-damgen and the dataset tests use it.
#pragma once

#include "kernel/l_types.h"

#include <string>
#include <vector>

// A plane, a paraboloid around the dataset's centre, or a round hill of
// 120 m over the whole dataset (a sixth of the shorter side wide) with
// water around it.
enum DAMGEN_SHAPE { DAMGEN_PLANE = 0, DAMGEN_PARABOLOID = 1, DAMGEN_HILL = 2 };

typedef struct tag_DamGenSpec {
    std::string version = "DNV200a0";
    DAMGEN_SHAPE shape = DAMGEN_PLANE;
    S32 columns = 2, rows = 1; // tiles
    S32 gridPower = 4;         // grid of 2^gridPower + 1 points per side
    double tileMetres = 160.0;
    double originX = 1000.0, originY = 2000.0;
    bool supertile = false;      // all tiles in one ".tdm" file
    S32 splitLevel = 2;          // nodes of this level keep their children in blocks of their own
    S32 stageCount = 2;          // 1: every block in stage 0; 2: the root blocks, then the rest
    S32 rgbCodec = 2;            // 0 none, 1 JPEG 2000 (lossless), 2 JPEG
    S32 rgbSide = 64;
    bool heightAndShading = true; // grey JPEG height map and shading
    S32 greySide = 32;
    bool validityMap = true;     // every point valid but those with x == y
    bool waterLevels = true;
    bool links = true;           // D2T at resolution 2 and a TPG photo
    S32 photoSide = 128;         // photo pixels per tile side
    S32 tileCountOverride = -1;  // header tile count, for tables beyond limits
    S32 padBlocksTo = 0;         // blocks filled up to this many bytes after their nodes
} DamGenSpec;

// Height in metres at a grid point of tile (column, row).
double DAMGEN_dHeight(const DamGenSpec& s, S32 column, S32 row, double gx, double gy);
// Writes the dataset into hostDir (made when missing) as NAME.DDS; the tile
// files go to hostDir/3D/. Returns an empty string, or what failed.
std::string DAMGEN_sWrite(const DamGenSpec& s, const std::string& hostDir, const std::string& name);
// The tile name of tile n ("T0000", ...), and the ".dam" or ".tdm" file.
std::string DAMGEN_sTileName(S32 n);
// A raw JPEG or JPEG 2000 stream of a test picture (side x side x components).
std::vector<U8> DAMGEN_vPicture(S32 side, S32 components);
std::vector<U8> DAMGEN_vJp2(const std::vector<U8>& pixels, S32 side, S32 components, const std::string& tmpDir);
