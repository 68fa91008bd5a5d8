// The camera and its frustum (see the header).
#include "terrain3d/dam_camera.h"

#include "terrain3d/dam_dataset.h"

#include <cmath>
#include <cstdlib>

// Tests boxes, tiles and supertiles against a view frustum held as four integer plane normals.
// DamCamera_SetViewDirection derives the normals from the direction and the two half angles, so it
// has to run again after either angle changes; the position is read at test time and needs no such
// step. Tile and supertile queries take their boxes from gDatasetMgr, keep the fixed-point form
// there, and end in DamCamera_BoxIsInViewFrustum.
S32 cosTable[512];
S32 sinTable[512];
DamCamera gDamCamera;

namespace {

bool s_bTablesBuilt = false;

void vNormalise(float& x, float& y, float& z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    if (l != 0.0f && l != 1.0f) {
        x /= l;
        y /= l;
        z /= l;
    }
}

void vFill(DamFixedBounds* b, double minX, double minY, double maxX, double maxY, float minZ, float maxZ)
{
    b->minX = DamFix_FromFloat((float)minX);
    b->minY = DamFix_FromFloat((float)minY);
    b->maxX = DamFix_FromFloat((float)maxX);
    b->maxY = DamFix_FromFloat((float)maxY);
    b->minHeight = DamFix_FromFloat(minZ);
    b->maxHeight = DamFix_FromFloat(maxZ);
    // Marks the conversion as done: a later change to the tile's or supertile's own box has no
    // effect on the tests until this flag is cleared.
    b->set = 1;
}

S32 s32BoundsVisible(const DamCamera* c, const DamFixedBounds& b, S32 range)
{
    const damFixed centre[3] = {(b.minX + b.maxX) >> 1, (b.minY + b.maxY) >> 1,
                                (damFixed)(((S64)c->exaggeration * (b.minHeight + b.maxHeight)) >> 4)};
    const S32 hx = (b.maxX - b.minX) >> 1, hy = (b.maxY - b.minY) >> 1;
    const S32 hz = (S32)(((S64)c->exaggeration * (b.maxHeight - b.minHeight)) >> 8);
    return DamCamera_BoxIsInViewFrustum(c, centre, hx, hy, hz, range);
}

} // namespace

S32 DamRound(double v)
{
    return v > 0 ? (S32)std::trunc(v + 0.5) : (S32)std::trunc(v - 0.5);
}

void InitCosSinTables(void)
{
    if (s_bTablesBuilt)
        return;
    const double step = 0.012271846644580364;
    for (S32 i = 0; i < 512; ++i) {
        cosTable[i] = DamRound(std::cos(i * step) * 64.0);
        sinTable[i] = DamRound(std::sin(i * step) * 64.0);
    }
    s_bTablesBuilt = true;
}

void DamCamera_DamCamera(DamCamera* c)
{
    *c = DamCamera{};
    c->position[2] = 2000;
    c->direction[1] = 64;
    // In 512ths of a turn, 43 is about 30.2 degrees and 21 about 14.8, so the view opens about 60
    // by 30 degrees. The planes stay zero until DamCamera_SetViewDirection runs.
    c->halfHorizontal = 43;
    c->halfVertical = 21;
    c->exaggeration = 64;
    c->screenError = 24;
    c->distance = 4800;
    c->light[0] = 0.57735f;
    c->light[1] = -0.57735f;
    c->light[2] = 0.57735f;
    c->unused = 0.25f;
    c->worldScale = 256;
}

void DamCamera_SetViewDirection(DamCamera* c, float x, float y, float z)
{
    InitCosSinTables();
    const float gx = x, gy = y;
    vNormalise(x, y, z);
    const S32 d[3] = {DamRound(x * 64.0), DamRound(y * 64.0), DamRound(z * 64.0)};
    // A view straight up or down has no heading, so this fixed right vector is kept and the
    // division by w is avoided.
    S32 r[3] = {-64, 0, 0};
    if (gx != 0.0f || gy != 0.0f) {
        const double w = std::sqrt((double)gx * gx + (double)gy * gy);
        r[0] = DamRound(64.0 * gy / w);
        r[1] = DamRound(-64.0 * gx / w);
    }
    for (S32 k = 0; k < 3; ++k)
        c->direction[k] = d[k];
    const S32 h = c->halfHorizontal & 511, v = c->halfVertical & 511;
    const S32 sh = sinTable[h], ch = cosTable[h], sv = sinTable[v], cv = cosTable[v];
    const S32 u[3] = {(d[2] * r[1]) >> 6, (-(d[2] * r[0])) >> 6, (d[1] * r[0] - d[0] * r[1]) >> 6};
    for (S32 k = 0; k < 3; ++k) {
        // Table and vector values are both times 64, so the shift by 8 leaves normals of length
        // about 16. Looking along +y with h 43, sh is 32 and ch 55, giving left (-14, -8, 0) and
        // right (13, -8, 0); the shift rounds down, hence the difference.
        c->planes[DAM_PLANE_LEFT][k] = (-sh * d[k] - ch * r[k]) >> 8;
        c->planes[DAM_PLANE_RIGHT][k] = (-sh * d[k] + ch * r[k]) >> 8;
        c->planes[DAM_PLANE_UPPER][k] = (-sv * d[k] + cv * u[k]) >> 8;
        c->planes[DAM_PLANE_LOWER][k] = (-sv * d[k] - cv * u[k]) >> 8;
    }
}

void DamCamera_SetLightDir(DamCamera* c, float x, float y, float z)
{
    vNormalise(x, y, z);
    c->light[0] = x;
    c->light[1] = y;
    c->light[2] = z;
}

S32 DamCamera_BoxIsInViewFrustum(const DamCamera* c, const damFixed* centre, S32 hx, S32 hy, S32 hz, S32 range)
{
    if (hx == 0 || hy == 0)
        return 0;
    const S64 spread = (S64)hx + 128 * (((S64)hz * hz) / hx);
    // R allows for normals of length 16 and the corner of a square box: hx 100 and hz 0 give 2275,
    // or 142 units past a plane, where the corner is 141.4 from the centre.
    const S64 R = (91 * spread) >> 2;
    const S64 e[3] = {(S64)centre[0] - c->position[0], (S64)centre[1] - c->position[1],
                      (S64)centre[2] - c->position[2]};
    for (const auto& n : c->planes)
        if (n[0] * e[0] + n[1] * e[1] + n[2] * e[2] > R)
            return 0;
    if (range > 0) {
        // The distance is the sum along the axes, not the straight line, so diagonal boxes drop
        // out sooner: offsets 300 and 400 count as 700, not 500.
        const S64 d = std::llabs(e[0]) + std::llabs(e[1]) + std::llabs(e[2]) - ((91 * spread) >> 6);
        return d <= range ? 1 : 0;
    }
    return 1;
}

S32 DamCamera_TileIsInViewFrustum(const DamCamera* c, S32 n, S32 range)
{
    DatasetMgr& m = gDatasetMgr;
    if (!m.open || n < 0 || n >= m.tileCount)
        return 0;
    DamFixedBounds& b = m.tileFixed[n];
    if (!b.set) {
        const DamTileEntry& e = m.tiles[n];
        vFill(&b, e.minX, e.minY, e.maxX, e.maxY, e.minHeight, e.maxHeight);
    }
    return s32BoundsVisible(c, b, range);
}

S32 DamCamera_SuperTileIsInViewFrustum(const DamCamera* c, S32 n, S32 range)
{
    DatasetMgr& m = gDatasetMgr;
    if (!m.open || n < 0 || n >= m.supertileCount)
        return 0;
    DamFixedBounds& b = m.supertileFixed[n];
    if (!b.set) {
        const DamSupertile& s = m.supertiles[n];
        vFill(&b, s.minX, s.minY, s.maxX, s.maxY, s.minHeight, s.maxHeight);
    }
    return s32BoundsVisible(c, b, range);
}

S32 DamCamera_GetTilesInViewFrustum(const DamCamera* c, S32 range, S32* indices, S32 maxCount)
{
    const DatasetMgr& m = gDatasetMgr;
    S32 count = 0;
    if (!m.open || indices == nullptr)
        return 0;
    auto scan = [&](S32 first, S32 n) {
        for (S32 i = first; i < first + n && count < maxCount; ++i)
            if (DamCamera_TileIsInViewFrustum(c, i, range))
                indices[count++] = i;
    };
    if (m.supertileCount == 0) {
        scan(0, m.tileCount);
        return count;
    }
    // Relies on a supertile's tiles being numbered in one run; those of a rejected supertile are
    // not tested. Reaching maxCount ends the search without telling the caller that more tiles may
    // be visible.
    for (S32 s = 0; s < m.supertileCount && count < maxCount; ++s)
        if (DamCamera_SuperTileIsInViewFrustum(c, s, range))
            scan((S32)m.supertiles[s].firstLow + m.supertiles[s].firstBase, m.supertiles[s].tileCount);
    return count;
}
