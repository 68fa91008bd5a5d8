// The camera: viewer position and view direction, field of view, screen
// error, vertical exaggeration, world scale and the four frustum planes the
// mesh walk and the tile queries test against. Integer arithmetic on fixed
// values throughout; angles come from two 512-entry tables (a full turn is
// 512 steps, values times 64).
#pragma once

#include "terrain3d/dam_types.h"

extern S32 cosTable[512];
extern S32 sinTable[512];
// Builds both tables once.
void InitCosSinTables(void);

enum { DAM_PLANE_LEFT = 0, DAM_PLANE_RIGHT = 1, DAM_PLANE_UPPER = 2, DAM_PLANE_LOWER = 3 };

typedef struct tag_DamCamera {
    damFixed position[3];
    damFixed relative[3];   // position minus the minimum corner of the tile being refined
    S32 direction[3];       // unit vector x 64
    S32 halfHorizontal;     // 512ths of a turn
    S32 halfVertical;
    S32 planes[4][3];       // outward normals x 16: left, right, upper, lower
    damFixed exaggeration;
    damFixed screenError;
    damFixed distance;      // projection distance
    float light[3];
    float unused;
    S32 worldScale;         // 256 is 1.0
} DamCamera;

extern DamCamera gDamCamera;

void DamCamera_DamCamera(DamCamera* c);
void DamCamera_SetViewDirection(DamCamera* c, float x, float y, float z);
void DamCamera_SetLightDir(DamCamera* c, float x, float y, float z);
// 1 when the box (centre, half sizes, fixed) may be visible; range above 0
// also limits the distance.
S32 DamCamera_BoxIsInViewFrustum(const DamCamera* c, const damFixed* centre, S32 hx, S32 hy, S32 hz, S32 range);
S32 DamCamera_TileIsInViewFrustum(const DamCamera* c, S32 tile, S32 range);
S32 DamCamera_SuperTileIsInViewFrustum(const DamCamera* c, S32 supertile, S32 range);
S32 DamCamera_GetTilesInViewFrustum(const DamCamera* c, S32 range, S32* indices, S32 maxCount);

// v rounded half away from zero.
S32 DamRound(double v);
