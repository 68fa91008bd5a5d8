// Height profiles, resampling and the contour query (see the header).
#include "terrain3d/dam_profile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Raised by vNoteHeld after a profile walk has loaded a tile. It is never lowered here, so it is a
// running peak across walks until someone else resets it.
S32 DamProfile_s32MostHeld = 0;

namespace {

// One stage in the DAM_STAGE_HELD state is enough to make vRelease leave the whole tile loaded.
bool bHeldStage(const DamTile* t)
{
    for (S32 s = 0; s < t->stageCount; ++s)
        if (t->stageStates[s] == DAM_STAGE_HELD)
            return true;
    return false;
}

// Tolerates a tile that is no longer loaded, so callers can pass any number they noted earlier
// without checking it again.
void vRelease(S32 n)
{
    const DamTile* t = DatasetMgr_Tile(n);
    if (t != nullptr && !bHeldStage(t))
        DatasetMgr_ReleaseTile(n);
}

// Samples the manager's own loadedCount rather than the length of the walk's list, so tiles that
// were loaded before the walk are not left out.
void vNoteHeld(void)
{
    if (gDatasetMgr.loadedCount > DamProfile_s32MostHeld)
        DamProfile_s32MostHeld = gDatasetMgr.loadedCount;
}

S64 s64ISqrt(U64 v)
{
    // The double root is only a first guess, because a double cannot hold every 64-bit value
    // exactly. The two loops below step it down and then up until r * r <= v < (r + 1) * (r + 1),
    // which gives the exact floor.
    U64 r = (U64)std::sqrt((double)v);
    while (r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return (S64)r;
}

} // namespace

// Fills heights for a run of points and stops at the first one that neither tree answers, leaving
// *index on that point. A return of 0 means that even the starting point was missed; the caller
// must then move on itself or it would ask again forever.
S32 DamTile_GetZProfile(DamTile* t, const float* xs, const float* ys, S32 n, S32* heights, S32* index)
{
    S32 i = *index;
    S32 tree = 0;
    while (i < n) {
        S32 cx, cy;
        DamTile_ToCells(t, DamFix_FromFloat(xs[i]), DamFix_FromFloat(ys[i]), &cx, &cy);
        damFixed h = 0;
        // The tree that answered the last point is asked first, since neighbouring points tend to
        // fall in the same one. Only a miss costs a second query, and a hit there switches the
        // preferred tree.
        if (DamTree_GetMeshValue(&t->trees[tree], cx, cy, &h, nullptr, nullptr, nullptr)) {
            heights[i++] = h;
            continue;
        }
        if (DamTree_GetMeshValue(&t->trees[1 - tree], cx, cy, &h, nullptr, nullptr, nullptr)) {
            tree = 1 - tree;
            heights[i++] = h;
            continue;
        }
        break;
    }
    const S32 got = i - *index;
    *index = i;
    return got;
}

// Alternates between finding the tile under the current point and letting DamTile_GetZProfile
// consume as many points as that tile answers. Each pass either advances i or ends the loop. Only
// tiles loaded by this walk go into listed, so those that were already present are not released at
// the end.
void DatasetMgr_GetZProfile(DatasetMgr* m, const float* xs, const float* ys, S32 n, S32* heights)
{
    (void)m;
    S32 listed[DAM_PROFILE_MAX_TILES];
    S32 listCount = 0;
    S32 i = 0;
    while (i < n) {
        const S32 tile = DatasetMgr_FindTileByPos(xs[i], ys[i]);
        if (tile < 0) {
            heights[i++] = 0;
            continue;
        }
        DamTile* t = DatasetMgr_Tile(tile);
        if (t == nullptr) {
            // Room is made before the load, by giving up the tile that this walk loaded earliest.
            // The list stays in load order, so the oldest entry is at index 0.
            if (listCount == DAM_PROFILE_MAX_TILES) {
                vRelease(listed[0]);
                std::memmove(listed, listed + 1, sizeof(S32) * (DAM_PROFILE_MAX_TILES - 1));
                listCount--;
            }
            if (!DatasetMgr_LoadTile(tile)) {
                // Nothing further is known: no point keeps a height it was
                // never given.
                for (; i < n; ++i)
                    heights[i] = DAM_PROFILE_NO_HEIGHT;
                break;
            }
            listed[listCount++] = tile;
            vNoteHeld();
            t = DatasetMgr_Tile(tile);
        }
        const S32 before = i;
        DamTile_GetZProfile(t, xs, ys, n, heights, &i);
        if (i == before) {
            // Inside the tile's bounds but in neither tree's reach (its
            // blocks cannot be had): no height, and on to the next point.
            heights[i++] = DAM_PROFILE_NO_HEIGHT;
        }
    }
    for (S32 k = 0; k < listCount; ++k)
        vRelease(listed[k]);
}

// Places n points at equal arc-length steps along the polyline. The first and last are copied
// straight from the input, so rounding cannot move them. With x at 0, 10, 40 and n = 5, the total
// is 40 and the inner targets are 10, 20 and 30; target 20 lies 10/30 into the second segment and
// gives 20.
S32 InterpPolyLine(const float* xs, const float* ys, S32 count, float* outXs, float* outYs, S32 n)
{
    if (count < 1 || n < 1)
        return -1;
    outXs[0] = xs[0];
    outYs[0] = ys[0];
    if (n == 1)
        return 0;
    outXs[n - 1] = xs[count - 1];
    outYs[n - 1] = ys[count - 1];
    if (n <= 2)
        return 0;
    float* L = static_cast<float*>(std::malloc(sizeof(float) * (size_t)count));
    if (L == nullptr)
        return -1;
    // L[k] is the distance from the start to vertex k, so it never decreases.
    L[0] = 0.0f;
    for (S32 k = 1; k < count; ++k) {
        const float dx = xs[k] - xs[k - 1], dy = ys[k] - ys[k - 1];
        L[k] = L[k - 1] + std::sqrt(dx * dx + dy * dy);
    }
    const float total = L[count - 1];
    S32 k = 0;
    for (S32 j = 1; j <= n - 2; ++j) {
        const float s = total / (float)(n - 1) * (float)j;
        // The targets grow with j, so k only moves forward and is not reset between points. The
        // bound count - 2 keeps k + 1 a valid vertex even if rounding puts s slightly past the
        // total.
        while (k < count - 2 && !(s <= L[k + 1]))
            k++;
        // A single vertex has no segment, so reading L[k + 1] below would run past the array.
        if (count == 1) {
            outXs[j] = xs[0];
            outYs[j] = ys[0];
            continue;
        }
        const float len = L[k + 1] - L[k];
        // A segment of no length gives its start point.
        const float f = len > 0.0f ? (s - L[k]) / len : 0.0f;
        outXs[j] = xs[k] + (xs[k + 1] - xs[k]) * f;
        outYs[j] = ys[k] + (ys[k + 1] - ys[k]) * f;
    }
    std::free(L);
    return 0;
}

// The integer counterpart of InterpPolyLine, with the same end-point and segment rules but 64-bit
// lengths and truncating division.
S32 InterpPolyLine_Fix(const S32* xs, const S32* ys, S32 count, S32* outXs, S32* outYs, S32 n)
{
    if (count < 1 || n < 1)
        return -1;
    outXs[0] = xs[0];
    outYs[0] = ys[0];
    if (n == 1)
        return 0;
    outXs[n - 1] = xs[count - 1];
    outYs[n - 1] = ys[count - 1];
    if (n <= 2)
        return 0;
    S64* L = static_cast<S64*>(std::malloc(sizeof(S64) * (size_t)count));
    if (L == nullptr)
        return -1;
    L[0] = 0;
    for (S32 k = 1; k < count; ++k) {
        const S64 dx = (S64)xs[k] - xs[k - 1], dy = (S64)ys[k] - ys[k - 1];
        // The factor 64 under the root keeps lengths in eighths of a unit, so short segments lose
        // less to rounding: dx = 3, dy = 4 gives the root of 1600, which is 40, or 8 * 5.
        L[k] = L[k - 1] + s64ISqrt((U64)(64 * (dx * dx + dy * dy)));
    }
    const S64 total = L[count - 1];
    S32 k = 0;
    for (S32 j = 1; j <= n - 2; ++j) {
        const S64 s = (total * j) / (n - 1);
        while (k < count - 2 && !(s <= L[k + 1]))
            k++;
        if (count == 1) {
            outXs[j] = xs[0];
            outYs[j] = ys[0];
            continue;
        }
        const S64 len = L[k + 1] - L[k];
        // The scale of 8 cancels, since s, L and len all carry it. For one segment from 0 to 10
        // with n = 5, the total is 80, the first target is 20, and 10 * 20 / 80 truncates to 2.
        outXs[j] = (S32)(xs[k] + (len > 0 ? (((S64)xs[k + 1] - xs[k]) * (s - L[k])) / len : 0));
        outYs[j] = (S32)(ys[k] + (len > 0 ? (((S64)ys[k + 1] - ys[k]) * (s - L[k])) / len : 0));
    }
    std::free(L);
    return 0;
}

int GetZProfile(const double* xs, const double* ys, int count, int n, int mode, int* heights, double* outXs,
                double* outYs)
{
    if (xs == nullptr || ys == nullptr || heights == nullptr || count < 1 || n < 1)
        return 0;
    float* ix = static_cast<float*>(std::malloc(sizeof(float) * (size_t)count));
    float* iy = static_cast<float*>(std::malloc(sizeof(float) * (size_t)count));
    float* px = static_cast<float*>(std::malloc(sizeof(float) * (size_t)n));
    float* py = static_cast<float*>(std::malloc(sizeof(float) * (size_t)n));
    int rc = 0;
    if (ix != nullptr && iy != nullptr && px != nullptr && py != nullptr) {
        const double ox = gDatasetMgr.header.originX, oy = gDatasetMgr.header.originY;
        for (int i = 0; i < count; ++i) {
            // The origin is subtracted in double before narrowing, because a float would lose low
            // digits of a large absolute coordinate.
            ix[i] = (float)(xs[i] - ox);
            iy[i] = (float)(ys[i] - oy);
        }
        bool ok = true;
        // Equal counts mean the caller's points are used as they stand, without being respaced
        // along the line.
        if (count == n) {
            std::memcpy(px, ix, sizeof(float) * (size_t)n);
            std::memcpy(py, iy, sizeof(float) * (size_t)n);
        } else {
            ok = InterpPolyLine(ix, iy, count, px, py, n) == 0;
        }
        if (ok) {
            if (outXs != nullptr && outYs != nullptr)
                for (int i = 0; i < n; ++i) {
                    outXs[i] = (double)px[i] + ox;
                    outYs[i] = (double)py[i] + oy;
                }
            DatasetMgr_GetZProfile(&gDatasetMgr, px, py, n, heights);
            for (int i = 0; i < n; ++i) {
                const S32 v = heights[i];
                if (mode == 0) {
                    // The float's bits are copied into the int slot, so in this mode the caller
                    // must read heights as floats. A fixed value of 20 becomes 2.5.
                    const float f = v == DAM_PROFILE_NO_HEIGHT ? -99999.0f : (float)v / 8.0f;
                    std::memcpy(&heights[i], &f, sizeof f);
                } else if (mode == 2 && v != DAM_PROFILE_NO_HEIGHT) {
                    // Fixed heights count eighths, so 16.16 needs a factor of 65536 / 8 = 8192, a
                    // shift by 13: 20 becomes 163840. The shift is done unsigned because
                    // left-shifting a negative signed value is not portable.
                    heights[i] = (S32)((U32)v << 13);
                }
            }
            rc = 1;
        }
    }
    std::free(ix);
    std::free(iy);
    std::free(px);
    std::free(py);
    return rc;
}

S32 DatasetMgr_GetContourLines(DatasetMgr* m, const DamContourQuery* q)
{
    (void)m;
    S32 tiles[DAM_CONTOUR_MAX_TILES];
    const S32 count = DatasetMgr_GetTilesInRect(&q->rect, 1, tiles, DAM_CONTOUR_MAX_TILES);
    if (count <= 0)
        return 0;
    S32 rc = 0;
    bool loadedHere[DAM_CONTOUR_MAX_TILES] = {};
    // The first failed load sets rc and ends the loop, so loadedHere stays false for that tile and
    // those after it.
    for (S32 i = 0; i < count && rc == 0; ++i)
        if (DatasetMgr_Tile(tiles[i]) == nullptr) {
            if (!DatasetMgr_LoadTile(tiles[i]))
                rc = -11;
            else
                loadedHere[i] = true;
        }
    for (S32 i = 0; i < count; ++i)
        if (loadedHere[i] || DatasetMgr_Tile(tiles[i]) != nullptr)
            vRelease(tiles[i]);
    return rc;
}

int GetContourLines(const DamRect* rect, const S32* gridSize, int unused, int value1, int value2, void* buffer,
                    int bufferSize, DamContourGrid* grid)
{
    (void)unused;
    if (rect == nullptr || gridSize == nullptr || gridSize[0] <= 0 || gridSize[1] <= 0)
        return 0;
    DamContourGrid own{};
    DamContourGrid* g = grid;
    // Without a caller's grid, a zeroed one of the requested size stands in and is freed before
    // returning. A caller's grid must already match in kind and size, and remains the caller's.
    if (g == nullptr) {
        own.width = gridSize[0];
        own.height = gridSize[1];
        own.kind = 4;
        own.cells = static_cast<S32*>(std::calloc((size_t)own.width * (size_t)own.height, sizeof(S32)));
        g = &own;
    } else if (g->kind != 4 || g->width != gridSize[0] || g->height != gridSize[1]) {
        return 0;
    }
    void* out = buffer;
    S32 capacity = bufferSize;
    void* ownOut = nullptr;
    int rc = 0;
    if (grid != nullptr && buffer != nullptr && grid->cells == nullptr) {
        rc = 0;
    } else {
        if (out == nullptr) {
            // The byte size is 98304 entries of 4 bytes, which is the capacity set below.
            ownOut = std::malloc(393216);
            out = ownOut;
            capacity = 98304;
        }
        if (out != nullptr && g->cells != nullptr) {
            DamContourQuery q;
            // The rectangle is copied so that shifting it to dataset-relative coordinates leaves
            // the caller's untouched.
            q.rect = *rect;
            q.rect.west -= gDatasetMgr.header.originX;
            q.rect.east -= gDatasetMgr.header.originX;
            q.rect.south -= gDatasetMgr.header.originY;
            q.rect.north -= gDatasetMgr.header.originY;
            q.value1 = value1;
            q.value2 = value2;
            q.buffer = out;
            q.capacity = capacity;
            q.grid = g;
            rc = DatasetMgr_GetContourLines(&gDatasetMgr, &q) == 0 ? 1 : 0;
        }
    }
    std::free(ownOut);
    if (g == &own)
        std::free(own.cells);
    return rc;
}

// The face array must hold 16 floats: vertices at 0-5, edges at 6-11, then minimum x, minimum y,
// maximum x and maximum y. It is left unwritten when 0 is returned.
S32 DamTile_GetFace2D(DamTile* t, S32 x, S32 y, float* face)
{
    IPoint3d v[3];
    if (t == nullptr || face == nullptr || !DamTile_GetMeshValue(t, x, y, 3, nullptr, nullptr, nullptr, v))
        return 0;
    float px[3], py[3];
    for (S32 i = 0; i < 3; ++i) {
        px[i] = (float)v[i].x / 8.0f;
        py[i] = (float)v[i].y / 8.0f;
        face[2 * i] = px[i];
        face[2 * i + 1] = py[i];
    }
    for (S32 i = 0; i < 3; ++i) {
        // Edge i runs from vertex i to the next one, and the modulo closes the triangle from
        // vertex 2 back to 0.
        face[6 + 2 * i] = px[(i + 1) % 3] - px[i];
        face[7 + 2 * i] = py[(i + 1) % 3] - py[i];
    }
    face[12] = std::fmin(px[0], std::fmin(px[1], px[2]));
    face[13] = std::fmin(py[0], std::fmin(py[1], py[2]));
    face[14] = std::fmax(px[0], std::fmax(px[1], px[2]));
    face[15] = std::fmax(py[0], std::fmax(py[1], py[2]));
    return 1;
}
