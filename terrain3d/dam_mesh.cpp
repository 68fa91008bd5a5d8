// The tile mesh walks (see the header).
#include "terrain3d/dam_mesh.h"

#include "terrain3d/dam_cache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Decodes packed terrain records from cached blocks and uses them either to draw a tile's
// triangles or to find the height at a point. A tile holds two binary trees of triangles, and each
// node splits its triangle at the midpoint of the edge between its two ends. Drawing descends
// until the camera tests are met, emits raw grid vertices, and only then takes water depths and
// scales to the world; a point query descends into the half that holds the point. Walks and
// queries keep their node stacks in static storage and read the shared camera and block cache, so
// they must not overlap. This counter keeps the greatest stack depth reached.
S32 DamMesh_s32DeepestStack = 0;

namespace {

// Little-endian reader bounded by the end of the block. The first read that does not fit clears ok
// for good and later reads give 0, so a decoder can read a whole record and test ok once at the
// end.
struct Reader {
    const U8* p;
    const U8* end;
    bool ok = true;
    bool has(S32 n) { ok = ok && p != nullptr && end - p >= n; return ok; }
    S32 u8() { if (!has(1)) return 0; return *p++; }
    S32 s8() { if (!has(1)) return 0; return (S8)*p++; }
    S32 u16() { if (!has(2)) return 0; const S32 v = p[0] | p[1] << 8; p += 2; return v; }
    S32 s16() { return (S16)(U16)u16(); }
    S32 u24() { if (!has(3)) return 0; const S32 v = p[0] | p[1] << 8 | p[2] << 16; p += 3; return v; }
};

// Flag 0x80 trades precision for range: a stored 10 becomes 40 with it and 5 without.
S32 s32Scale(S32 v, U8 flags)
{
    return (flags & 0x80) ? v * 4 : v >> 1;
}

// A walk of one tree: the node stack and where its output goes.
struct Walk {
    DamTree* tree;
    DamTile* tile;
    const DamCamera* cam;
    // Zero refines fully, a positive value enables both the frustum and the distance test, and a
    // negative one leaves only the frustum test.
    S32 screenError;
    S64 factor;
    IPoint3d* v;
    U16* normals;
    S32* waters;
    // Vertices written so far, over both trees of a tile, so the second tree continues behind the
    // first.
    S32 count;
    S32 capacity;
    // Indexed output (strip variants).
    S32* idx = nullptr;
    S32 idxCapacity = 0;
    S32 idxCount = 0;
    S32 idxFirst = 0; // first index place of this whole-tile call
    // Slot d holds the node at depth d, with the root in slot 1. A node's ancestors stay in the
    // slots below it, because a child is derived from its parent.
    DamNode stack[DAM_NODE_STACK];
    S32 depth;
};

// The block of tile-wide number b in state loaded, moved to the front of
// the use list; null when it cannot be had.
const U8* pu8Block(DamTile* t, S32 b)
{
    if (b < 0 || b >= t->blockCount || gBlockCache.records == nullptr)
        return nullptr;
    DamBlockRecord* r = DamCache_TakeRecord(t, b);
    if (r->state == DAM_BLOCK_EMPTY)
        DamTile_LoadBlock(t, b);
    // Taken afresh after the load, so that the state tested below is the one the load left.
    r = DamCache_TakeRecord(t, b);
    if (r->state != DAM_BLOCK_LOADED || r->data == nullptr)
        return nullptr;
    // Marking the block as used on each access keeps blocks of the current walk at the front of
    // the list.
    DamCache_UseRecord(r);
    return r->data;
}

// Resolves a child's reference to its record; false when absent.
bool bChild(DamTile* t, DamNode* n, S32 side, const U8** data, const U8** end, S16* own)
{
    // A child lies either in another block, given by number and offset, or inline behind its
    // parent's record. own receives the block number only in the first case and stays -1 for an
    // inline child.
    const S32 block = side == 0 ? n->leftBlock : n->rightBlock;
    const S32 offset = side == 0 ? n->leftOffset : n->rightOffset;
    *own = -1;
    if (block >= 0) {
        const U8* base = pu8Block(t, block);
        if (base == nullptr || offset >= gBlockCache.blockSize)
            return false;
        *data = base + offset;
        *end = base + gBlockCache.blockSize;
        *own = (S16)block;
        return true;
    }
    *data = side == 0 ? n->leftData : n->rightData;
    *end = side == 0 ? n->leftEnd : n->rightEnd;
    return *data != nullptr;
}

// Appends corner k without checking the capacity; vTriangle has done that. Height and water level
// go out unscaled, as vWaterDepths and vConvert expect them.
void vEmit(Walk& w, const DamNode& n, S32 k)
{
    IPoint3d& p = w.v[w.count];
    damFixed z;
    damFixed water;
    U16 normal;
    if (k < 3) {
        p.x = n.x[k] * 8;
        p.y = n.y[k] * 8;
        z = n.height[k];
        water = n.water[k];
        normal = n.normal[k];
    } else {
        p.x = n.newX * 8;
        p.y = n.newY * 8;
        z = n.newHeight;
        water = n.newWater;
        normal = n.newNormal;
    }
    p.z = z;
    if (w.normals != nullptr)
        w.normals[w.count] = normal;
    if (w.waters != nullptr)
        w.waters[w.count] = water;
    w.count++;
}

// 0 to 2 index the corner arrays of a node; NEW is the split point, kept in separate fields, hence
// the k < 3 tests.
enum { APEX = 0, END1 = 1, END2 = 2, NEW = 3 };

void vPosition(const DamNode& n, S32 k, S32* x, S32* y)
{
    *x = (k < 3 ? n.x[k] : n.newX) * 8;
    *y = (k < 3 ? n.y[k] : n.newY) * 8;
}

// True when no further triangle fits: the capacity (and in the indexed walk
// the index capacity) leaves 3 places or fewer.
bool bFull(const Walk& w)
{
    // With a capacity of 9, triangles are drawn at counts 0 and 3; at count 6 three places are
    // left and the walk counts as full.
    return w.capacity - w.count <= 3 || (w.idx != nullptr && w.idxCapacity - w.idxCount <= 3);
}

// One triangle of vertices a, b, c of node n, when it fits.
void vTriangle(Walk& w, const DamNode& n, S32 a, S32 b, S32 c)
{
    if (bFull(w))
        return;
    const S32 ks[3] = {a, b, c};
    if (w.idx == nullptr) {
        for (S32 k : ks)
            vEmit(w, n, k);
        return;
    }
    // Reuse a vertex of the last three indices at the same position.
    const S32 first = w.idxCount - 3 > w.idxFirst ? w.idxCount - 3 : w.idxFirst;
    for (S32 k : ks) {
        S32 x, y;
        vPosition(n, k, &x, &y);
        S32 index = -1;
        for (S32 i = first; i < w.idxCount && index < 0; ++i) {
            const IPoint3d& q = w.v[w.idx[i]];
            if (q.x == x && q.y == y)
                index = w.idx[i];
        }
        if (index < 0) {
            // Noted before vEmit, which advances the count.
            index = w.count;
            vEmit(w, n, k);
        }
        w.idx[w.idxCount++] = index;
    }
}

// Half triangle of side s of node n.
void vHalf(Walk& w, const DamNode& n, S32 side)
{
    // The corners of a side swap with the parity of the level, matching how DamNode_InitBlockNode
    // derives children. On an even level side 0 is the half at END1, on an odd level the half at
    // END2. Each order keeps the winding of APEX, END1, END2.
    const bool even = (n.level & 1) == 0;
    if (side == 0) {
        if (even)
            vTriangle(w, n, END1, NEW, APEX);
        else
            vTriangle(w, n, END2, APEX, NEW);
    } else {
        if (even)
            vTriangle(w, n, NEW, END2, APEX);
        else
            vTriangle(w, n, NEW, APEX, END1);
    }
}

// Decides whether a node is drawn whole instead of being split. A node outside the frustum also
// stops here, so it is still drawn, only coarsely, and the tile's surface stays closed.
bool bStop(const Walk& w, const DamNode& n)
{
    if (w.screenError == 0)
        return false;
    const DamCamera& c = *w.cam;
    // Offset from the camera to the split point; newX counts cells, and step turns it into the
    // units of the camera position.
    const S64 cx = (S64)n.step * n.newX - c.relative[0];
    const S64 cy = (S64)n.step * n.newY - c.relative[1];
    const S64 cz = (((S64)c.exaggeration * n.newHeight) >> 3) - c.relative[2];
    // A node is outside when its split point lies further beyond a plane than the node's radius;
    // the shift by 4 takes out the scale of the plane values.
    for (const auto& p : c.planes)
        if ((S64)n.radius < ((p[0] * cx + p[1] * cy + p[2] * cz) >> 4))
            return true;
    if (w.screenError > 0) {
        const S64 dx = std::llabs(cx), dy = std::llabs(cy);
        const S64 dz = std::llabs((S64)n.newHeight - c.relative[2]);
        // Distance from which the node's error is tolerable. With radius 100, factor 40 and error
        // 20 it is 100 + (800 >> 3) = 200; offsets of 150 and 150 then stop, as 45000 >= 40000,
        // while 120 and 100 go on.
        const S64 l = std::llabs((S64)n.radius + ((w.factor * n.error) >> 3));
        S64 m = dx > dy ? dx : dy;
        m = m > dz ? m : dz;
        if (m >= l)
            return true;
        // Every term is below l here, so the squares fit in 64 bits.
        if (dx * dx + dy * dy + dz * dz >= l * l)
            return true;
    }
    return false;
}

void vRefine(Walk& w, DamNode* n)
{
    if (w.depth > DamMesh_s32DeepestStack)
        DamMesh_s32DeepestStack = w.depth;
    // Once the output is full nothing below can be drawn. A damaged tree
    // whose references lead back to its own records would otherwise be
    // walked to the full stack depth, 2^24 nodes, however little it draws.
    if (bFull(w))
        return;
    // The whole triangle replaces everything below this node.
    if (bStop(w, *n)) {
        vTriangle(w, *n, APEX, END1, END2);
        return;
    }
    // Kept in a local because the recursion changes w.depth. Both sides use slot depth + 1 in
    // turn, which works since side 0 is finished before side 1 starts.
    const S32 depth = w.depth;
    for (S32 side = 0; side < 2; ++side) {
        const U8* data = nullptr;
        const U8* end = nullptr;
        S16 own = -1;
        bool child = depth + 1 < DAM_NODE_STACK && bChild(w.tile, n, side, &data, &end, &own);
        if (child) {
            DamNode* c = &w.stack[depth + 1];
            w.depth = depth + 1;
            child = DamNode_InitBlockNode(c, n, side, data, end);
            if (child) {
                // Set after the decoding, which resets ownBlock to -1.
                c->ownBlock = own;
                vRefine(w, c);
            }
            w.depth = depth;
        }
        // A child that is absent, out of stack, unloadable or undecodable is replaced by its half
        // of this triangle, so no hole is left.
        if (!child)
            vHalf(w, *n, side);
    }
}

bool bRoot(DamTree* tree, DamNode* root)
{
    DamTile* t = tree->tile;
    if (tree->blockCount <= 0)
        return false;
    const U8* data = pu8Block(t, tree->firstBlock);
    if (data == nullptr)
        return false;
    // Must precede the decoding, which takes a root's corners from this tree.
    root->tree = tree;
    if (!DamNode_InitBlockNode(root, nullptr, 0, data, data + gBlockCache.blockSize))
        return false;
    root->ownBlock = (S16)tree->firstBlock;
    return true;
}

// Scale from a node's error to a viewing distance: exaggeration 8, distance 1000 and screen error
// 2 give 4000. For screen error 0 the division is skipped, and bStop does not use the factor then.
S64 s64Factor(const DamCamera& c)
{
    const S64 f = (S64)c.exaggeration * c.distance;
    return c.screenError != 0 ? f / c.screenError : f;
}

// Appends one tree to the output and returns the number of vertices it added, 0 when its root
// cannot be read.
S32 s32WalkTree(Walk& w)
{
    if (w.capacity - w.count <= 0)
        return 0;
    const S32 before = w.count;
    w.depth = 1;
    if (!bRoot(w.tree, &w.stack[1]))
        return 0;
    vRefine(w, &w.stack[1]);
    return w.count - before;
}

// Both trees of a tile into raw vertices (grid x 8, unscaled heights).
S32 s32WalkTile(DamTile* t, IPoint3d* v, U16* normals, S32* waters, S32 maxVertices, const DamIndexRecord* ir)
{
    DamCamera& c = gDamCamera;
    // Rewritten for each tile, since the camera is shared: x and y are relative to the tile's
    // corner, while z stays as it is.
    c.relative[0] = c.position[0] - t->bounds[0];
    c.relative[1] = c.position[1] - t->bounds[1];
    c.relative[2] = c.position[2];
    t->lastUsedStage = -1;
    static Walk w; // the library has one caller thread; keeps the stacks off the thread's stack
    w.tile = t;
    w.cam = &c;
    w.screenError = c.screenError;
    w.factor = s64Factor(c);
    w.v = v;
    w.normals = normals;
    w.waters = waters;
    w.count = 0;
    w.capacity = maxVertices;
    w.idx = ir != nullptr ? ir->indices : nullptr;
    w.idxCapacity = ir != nullptr ? ir->capacity : 0;
    w.idxCount = 0;
    // Left at 0 for both trees, so the second tree may reuse the last vertices of the first.
    w.idxFirst = 0;
    for (S32 i = 0; i < 2; ++i) {
        w.tree = &t->trees[i];
        s32WalkTree(w);
    }
    if (ir != nullptr && ir->count != nullptr)
        *ir->count = w.idxCount;
    return w.count;
}

// Scales walked vertices to the world and writes texture coordinates.
void vConvert(const DamTile* t, IPoint3d* v, S32 count, S32* tex)
{
    const DamCamera& c = gDamCamera;
    const S32 s = c.worldScale;
    S64 e = t->step, fx = t->bounds[0], fy = t->bounds[1];
    // A world scale of 256 means 1. The origin is rebuilt as a number of whole scaled steps, so
    // rounding cannot open gaps between tiles: at scale 384, step 5 becomes 7, and a tile from
    // 1000 with 16 cells ends at (200 + 16) * 7 = 1512, just where its neighbour at 1080 begins.
    if (s != 256 && t->step > 0) {
        e = ((S64)s * t->step) >> 8;
        fx = (t->bounds[0] / t->step) * e;
        fy = (t->bounds[1] / t->step) * e;
    }
    // Maps grid eighths to 16-bit texture coordinates. With 12 levels k is 7, so cell 32, stored
    // as 256, gives 32768, and cell 64 gives 65536, which is lowered to 65535 below.
    const S32 k = 13 - t->levelCount / 2;
    for (S32 i = 0; i < count; ++i) {
        IPoint3d& p = v[i];
        if (tex != nullptr) {
            S64 u = (k >= 32 || k < 0) ? 0 : (S64)p.x << k;
            S64 w = (k >= 32 || k < 0) ? 0 : (S64)p.y << k;
            if (u > 65535)
                u--;
            if (w > 65535)
                w--;
            tex[2 * i] = (S32)u;
            tex[2 * i + 1] = (S32)w;
        }
        // Overwrites the grid position, so the texture coordinates had to be taken first.
        p.x = (S32)(fx + ((e * p.x) >> 3));
        p.y = (S32)(fy + ((e * p.y) >> 3));
        p.z = (S32)(((S64)c.exaggeration * p.z) >> 3);
    }
}

// Turns water levels into depths by taking off the ground height, with 0 for dry ground: level 800
// over ground 760 gives 40. It must run before vConvert, which exaggerates z but not the water
// level.
void vWaterDepths(const IPoint3d* v, S32* waters, S32 count)
{
    for (S32 i = 0; i < count; ++i) {
        const S64 d = (S64)waters[i] - v[i].z;
        waters[i] = d > 0 ? (S32)d : 0;
    }
}

// Fixed mesh, then floats for the float variants.
S32 s32FloatMesh(DamTile* t, float* vertices, float* normals, float* waterDepths, float* tex, S32 maxVertices,
                 const DamIndexRecord* ir)
{
    if (maxVertices <= 0 || vertices == nullptr)
        return 0;
    IPoint3d* v = static_cast<IPoint3d*>(std::malloc(sizeof(IPoint3d) * (size_t)maxVertices));
    S32* w = static_cast<S32*>(std::malloc(sizeof(S32) * (size_t)maxVertices));
    U16* nn = nullptr;
    // When the index buffer cannot be had, the mesh is still built and normals is left unwritten.
    if (normals != nullptr && DamTile_ResizeNormIdxBuffer(maxVertices))
        nn = DamTile_sNormIdxBuffer;
    if (v == nullptr || w == nullptr) {
        std::free(v);
        std::free(w);
        return 0;
    }
    DamCamera& c = gDamCamera;
    const damFixed saved[3] = {c.position[0], c.position[1], c.position[2]};
    // The walk compares with unscaled tile coordinates, so the camera is brought back to them for
    // its duration: at scale 512 a position of 1000 becomes 500. The shared camera gets its saved
    // position back right after.
    if (c.worldScale != 256 && c.worldScale != 0)
        for (S32 i = 0; i < 3; ++i)
            c.position[i] = (damFixed)(((S64)c.position[i] * 256) / c.worldScale);
    const S32 n = s32WalkTile(t, v, nn, w, maxVertices, ir);
    for (S32 i = 0; i < 3; ++i)
        c.position[i] = saved[i];
    // A grid of 65 points has 64 cells, so the last point, x = 512 in eighths, gives 512 / 8 / 64
    // = 1.0. The fallback of 1 avoids dividing by zero.
    const float cells = t->gridSize > 1 ? (float)(t->gridSize - 1) : 1.0f;
    for (S32 i = 0; i < n; ++i) {
        if (tex != nullptr) {
            tex[2 * i] = (float)v[i].x * 0.125f / cells;
            tex[2 * i + 1] = (float)v[i].y * 0.125f / cells;
        }
        if (nn != nullptr)
            for (S32 k = 0; k < 3; ++k)
                normals[3 * i + k] = DamTile_sNormTable[nn[i]][k];
    }
    if (waterDepths != nullptr) {
        // Texture coordinates and water depths need raw grid values, hence their place ahead of
        // vConvert.
        vWaterDepths(v, w, n);
        for (S32 i = 0; i < n; ++i)
            waterDepths[i] = (float)w[i] / 8.0f;
    }
    vConvert(t, v, n, nullptr);
    for (S32 i = 0; i < n; ++i) {
        vertices[3 * i] = (float)v[i].x / 8.0f;
        vertices[3 * i + 1] = (float)v[i].y / 8.0f;
        vertices[3 * i + 2] = (float)v[i].z / 8.0f;
    }
    std::free(v);
    std::free(w);
    return n;
}

// Positive when b points counterclockwise from a, negative when clockwise, zero when they are
// parallel.
S64 s64Cross(S64 ax, S64 ay, S64 bx, S64 by)
{
    return ax * by - ay * bx;
}

// Height (and water depth) on the face (a, b, c) of node n at (px, py),
// eighths of a cell.
void vFaceValue(const DamNode& n, const S32* ks, S32 px, S32 py, damFixed* height, damFixed* waterDepth)
{
    // Interpolates with barycentric weights. For corners (0,0), (4,0), (0,4) with heights 10, 14,
    // 18 and the point (1,1), det is 16 and the weights are 0.5, 0.25, 0.25, which gives 13. A
    // face without area yields height 0.
    double x[3], y[3], z[3], wl[3];
    for (S32 i = 0; i < 3; ++i) {
        const S32 k = ks[i];
        x[i] = k < 3 ? n.x[k] : n.newX;
        y[i] = k < 3 ? n.y[k] : n.newY;
        z[i] = (k < 3 ? n.height[k] : n.newHeight) / 8.0;
        wl[i] = (k < 3 ? n.water[k] : n.newWater) / 8.0;
    }
    const double qx = px / 8.0, qy = py / 8.0;
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    double h = 0.0, water = wl[0];
    if (det != 0.0) {
        const double b1 = ((qx - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (qy - y[0])) / det;
        const double b2 = ((x[1] - x[0]) * (qy - y[0]) - (qx - x[0]) * (y[1] - y[0])) / det;
        const double b0 = 1.0 - b1 - b2;
        h = b0 * z[0] + b1 * z[1] + b2 * z[2];
        // A level water surface keeps its exact value instead of passing through rounded weights.
        if (!(wl[0] == wl[1] && wl[1] == wl[2]))
            water = b0 * wl[0] + b1 * wl[1] + b2 * wl[2];
    }
    const damFixed hf = DamFix_FromFloat((float)h);
    if (height != nullptr)
        *height = hf;
    if (waterDepth != nullptr) {
        const damFixed d = DamFix_FromFloat((float)water) - hf;
        *waterDepth = d > 0 ? d : 0;
    }
}

// Blends the corner normals with the same weights as vFaceValue, or equal ones for a face without
// area, then rescales to unit length because a blend comes out shorter. A zero sum is left as it
// is.
void vFaceNormal(const DamNode& n, const S32* ks, S32 px, S32 py, float* normal)
{
    double x[3], y[3];
    for (S32 i = 0; i < 3; ++i) {
        x[i] = ks[i] < 3 ? n.x[ks[i]] : n.newX;
        y[i] = ks[i] < 3 ? n.y[ks[i]] : n.newY;
    }
    const double qx = px / 8.0, qy = py / 8.0;
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    double b[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    if (det != 0.0) {
        b[1] = ((qx - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (qy - y[0])) / det;
        b[2] = ((x[1] - x[0]) * (qy - y[0]) - (qx - x[0]) * (y[1] - y[0])) / det;
        b[0] = 1.0 - b[1] - b[2];
    }
    double v[3] = {0, 0, 0};
    for (S32 i = 0; i < 3; ++i) {
        const U16 idx = ks[i] < 3 ? n.normal[ks[i]] : n.newNormal;
        for (S32 k = 0; k < 3; ++k)
            v[k] += b[i] * DamTile_sNormTable[idx][k];
    }
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (S32 k = 0; k < 3; ++k)
        normal[k] = (float)(l != 0.0 && l != 1.0 ? v[k] / l : v[k]);
}

// State of one point query: the point in eighths of a cell, the outputs, and the node stack with
// its root in slot 1.
struct Query {
    DamTile* tile;
    S32 x, y;
    damFixed* height;
    damFixed* waterDepth;
    float* normal;
    IPoint3d* face;
    DamNode stack[DAM_NODE_STACK];
};

S32 s32Descend(Query& q, DamNode* n, S32 depth)
{
    if (depth > DamMesh_s32DeepestStack)
        DamMesh_s32DeepestStack = depth;
    // The line from APEX to the split point parts the triangle. For the counterclockwise winding
    // assumed here, a point left of it or on it lies at END2 (side 0), a point to the right at
    // END1 (side 1).
    const S64 c = s64Cross((S64)(n->newX - n->x[APEX]) * 8, (S64)(n->newY - n->y[APEX]) * 8,
                           (S64)q.x - n->x[APEX] * 8, (S64)q.y - n->y[APEX] * 8);
    const S32 side = c < 0 ? 1 : 0;
    // Turns the geometric side into the stored child side, which swaps with the level's parity: at
    // END2 it is child 0 on odd levels and child 1 on even ones.
    const S32 childSide = side == (n->level & 1) ? 1 : 0;
    const U8* data = nullptr;
    const U8* end = nullptr;
    S16 own = -1;
    if (depth + 1 < DAM_NODE_STACK) {
        const S32 block = childSide == 0 ? n->leftBlock : n->rightBlock;
        const bool found = bChild(q.tile, n, childSide, &data, &end, &own);
        // The 0 makes the node above answer from its own coarser face; only from the root does it
        // reach the caller.
        if (!found && block >= 0)
            return 0; // the child's block cannot be had
        if (found) {
            DamNode* ch = &q.stack[depth + 1];
            if (DamNode_InitBlockNode(ch, n, childSide, data, end)) {
                ch->ownBlock = own;
                const S32 r = s32Descend(q, ch, depth + 1);
                if (r != 0)
                    return r;
            }
        }
    }
    static const S32 faces[2][3] = {{NEW, END2, APEX}, {NEW, APEX, END1}};
    const S32* ks = faces[side];
    // No finer answer was found, so this node's half triangle supplies the height.
    vFaceValue(*n, ks, q.x, q.y, q.height, q.waterDepth);
    if (q.normal != nullptr)
        vFaceNormal(*n, ks, q.x, q.y, q.normal);
    if (q.face != nullptr)
        for (S32 i = 0; i < 3; ++i) {
            vPosition(*n, ks[i], &q.face[i].x, &q.face[i].y);
            q.face[i].z = ks[i] < 3 ? n->height[ks[i]] : n->newHeight;
        }
    return 1;
}

} // namespace

void DamNode_DamNode(DamNode* n)
{
    std::memset(n, 0, sizeof *n);
    n->step = 8;
    n->ownBlock = -1;
    // -1 means no reference, because 0 is a valid block number.
    n->leftBlock = n->rightBlock = -1;
    n->leftOffset = n->rightOffset = -1;
}

// Rebuilds a node from its parent, or from the tree's corners for a root, and then from its
// record. Fields follow in the order flags, optional water level, height correction, error,
// optional normal, child references, so the reads must keep this order. False means that the
// record ran past its block or named a block the tile does not have.
bool DamNode_InitBlockNode(DamNode* n, DamNode* parent, S32 side, const U8* record, const U8* end)
{
    // A root keeps the tree its caller set.
    DamTree* tree = parent != nullptr ? parent->tree : n->tree;
    DamNode_DamNode(n);
    n->tree = tree;
    if (tree == nullptr)
        return false;
    const DamTile* t = tree->tile;
    n->parent = parent;
    if (parent == nullptr) {
        n->id = 1;
        n->level = 1;
        n->step = t->step;
        for (S32 k = 0; k < 3; ++k) {
            n->x[k] = tree->x[k];
            n->y[k] = tree->y[k];
            n->height[k] = tree->height[k];
            n->water[k] = tree->water[k];
            n->normal[k] = tree->normal[k];
        }
    } else {
        // Children of node 3 are 6 and 7, so the id spells out the path from the root.
        n->id = 2 * parent->id + side;
        n->level = (U16)(parent->level + 1);
        n->step = parent->step;
        n->x[APEX] = parent->newX;
        n->y[APEX] = parent->newY;
        n->height[APEX] = parent->newHeight;
        n->water[APEX] = parent->newWater;
        n->normal[APEX] = parent->newNormal;
        // A child's apex is the parent's split point, and its ends are the parent's apex and one
        // old end. The order alternates to keep the winding: a level 1 parent (0,0), (8,0), (0,8)
        // splits at (4,4), and its child 0 is (4,4), (0,8), (0,0).
        const bool endFirst = (side == 1 && (parent->level & 1) == 0) || (side == 0 && (parent->level & 1) == 1);
        const S32 from[2] = {endFirst ? END2 : APEX, endFirst ? APEX : END1};
        for (S32 e = 0; e < 2; ++e) {
            n->x[END1 + e] = parent->x[from[e]];
            n->y[END1 + e] = parent->y[from[e]];
            n->height[END1 + e] = parent->height[from[e]];
            n->water[END1 + e] = parent->water[from[e]];
            n->normal[END1 + e] = parent->normal[from[e]];
        }
    }
    n->radius = n->level <= DAM_MAX_LEVELS ? t->radii[n->level] : 0;
    n->newX = (n->x[END1] + n->x[END2]) >> 1;
    n->newY = (n->y[END1] + n->y[END2]) >> 1;
    n->end = end;

    Reader r{record, end};
    U8 f = (U8)r.u8();
    n->newWater = n->water[APEX];
    // Both bits together announce a water level; otherwise the apex's level is taken over. They
    // are cleared afterwards, so that the error below is read as a full 16-bit value and not taken
    // for an inherited or short one.
    if ((f & 0x60) == 0x60) {
        n->newWater = s32Scale(r.s16(), f);
        f = (U8)(f & ~0x60);
    }
    n->flags = f;
    const S32 correction = s32Scale((f & 0x10) ? r.s8() : r.s16(), f);
    // The record stores only the deviation from the mean of the ends: ends 800 and 840 with a
    // scaled correction of 5 give 825.
    n->newHeight = (damFixed)((((S64)n->height[END1] + n->height[END2]) >> 1) + correction);
    // Bit 0x40 reuses the parent's error without storing one; a root has no parent and reads its
    // own.
    if (parent != nullptr && (f & 0x40))
        n->error = parent->error;
    else
        n->error = s32Scale((f & 0x20) ? r.u8() : r.u16(), f);
    n->newNormal = t->hasNormals ? (U16)r.u16() : 0;
    auto ref = [&](S16* block, S32* offset) {
        // The upper 10 bits are the block and the lower 14 the offset: 49252 is 3 * 16384 + 100,
        // so block 3, offset 100.
        const S32 v = r.u24();
        *block = (S16)(v >> 14);
        *offset = v & 0x3FFF;
        if (*block >= t->blockCount)
            r.ok = false;
    };
    // The low four bits tell which children exist and whether each is inline or referenced. Inline
    // data starts where this record ends, after any references; values not listed mean no
    // children.
    switch (f & 0x0F) {
    case 1:
        n->leftData = r.p;
        n->leftEnd = end;
        break;
    case 2:
        n->rightData = r.p;
        n->rightEnd = end;
        break;
    case 3: {
        // With both children inline, the length of the left one's data is needed to find the right
        // one; a length past the block fails the record.
        const S32 length = r.u16();
        n->leftData = r.p;
        n->leftEnd = end;
        if (r.ok && r.has(length)) {
            n->rightData = r.p + length;
            n->rightEnd = end;
        }
        break;
    }
    case 5:
        ref(&n->leftBlock, &n->leftOffset);
        break;
    case 7:
        ref(&n->leftBlock, &n->leftOffset);
        n->rightData = r.p;
        n->rightEnd = end;
        break;
    case 10:
        ref(&n->rightBlock, &n->rightOffset);
        break;
    case 11:
        ref(&n->rightBlock, &n->rightOffset);
        n->leftData = r.p;
        n->leftEnd = end;
        break;
    case 15:
        ref(&n->leftBlock, &n->leftOffset);
        ref(&n->rightBlock, &n->rightOffset);
        break;
    default:
        break;
    }
    if (!r.ok)
        return false;
    // An inline child needs at least its flag byte inside the block.
    if (n->leftData != nullptr && n->leftData >= end)
        n->leftData = nullptr;
    if (n->rightData != nullptr && n->rightData >= end)
        n->rightData = nullptr;
    return true;
}

// Takes x and y in eighths of a cell, works for either winding, and counts points on an edge as
// inside.
bool DamNode_Contains(const DamNode* n, S32 x, S32 y)
{
    const S64 ax = (S64)n->x[APEX] * 8, ay = (S64)n->y[APEX] * 8;
    const S64 bx = (S64)n->x[END1] * 8, by = (S64)n->y[END1] * 8;
    const S64 cx = (S64)n->x[END2] * 8, cy = (S64)n->y[END2] * 8;
    const S64 area = s64Cross(bx - ax, by - ay, cx - ax, cy - ay);
    if (area == 0)
        return false;
    const S64 s = area > 0 ? 1 : -1;
    return s * s64Cross(bx - ax, by - ay, x - ax, y - ay) >= 0 && s * s64Cross(cx - bx, cy - by, x - bx, y - by) >= 0 &&
           s * s64Cross(ax - cx, ay - cy, x - cx, y - cy) >= 0;
}

// Refines a single tree and leaves the vertices in grid eighths with unscaled heights and water
// levels. The camera's relative position is used as it stands, so the caller must have set it for
// this tile.
S32 DamTree_RefineTreeScreen(DamTree* tree, const DamCamera* camera, S32 screenError, S64 factor, IPoint3d* vertices,
                             U16* normals, S32* waters, S32 capacity)
{
    static Walk w;
    w.tree = tree;
    w.tile = tree->tile;
    w.cam = camera;
    w.screenError = screenError;
    w.factor = factor;
    w.v = vertices;
    w.normals = normals;
    w.waters = waters;
    w.count = 0;
    w.capacity = capacity;
    w.idx = nullptr;
    return s32WalkTree(w);
}

S32 DamTile_RefineTileMesh_Fix(DamTile* t, IPoint3d* vertices, S32* waterDepths, S32* tex, S32 maxVertices)
{
    if (t == nullptr || vertices == nullptr || maxVertices <= 0)
        return 0;
    const S32 n = s32WalkTile(t, vertices, nullptr, waterDepths, maxVertices, nullptr);
    if (waterDepths != nullptr)
        vWaterDepths(vertices, waterDepths, n);
    // Last, since the depths are taken from unscaled heights.
    vConvert(t, vertices, n, tex);
    return n;
}

S32 DamTile_RefineTileStrip_Fix(DamTile* t, IPoint3d* vertices, S32* waterDepths, S32* tex, S32 maxVertices,
                                const DamIndexRecord* ir)
{
    if (t == nullptr || vertices == nullptr || maxVertices <= 0 || ir == nullptr || ir->indices == nullptr)
        return 0;
    const S32 n = s32WalkTile(t, vertices, nullptr, waterDepths, maxVertices, ir);
    if (waterDepths != nullptr)
        vWaterDepths(vertices, waterDepths, n);
    vConvert(t, vertices, n, tex);
    return n;
}

S32 DamTile_RefineTileMesh(DamTile* t, float* vertices, float* normals, float* waterDepths, float* tex, S32 maxVertices)
{
    return t != nullptr ? s32FloatMesh(t, vertices, normals, waterDepths, tex, maxVertices, nullptr) : 0;
}

S32 DamTile_RefineTileStrip(DamTile* t, float* vertices, float* normals, float* waterDepths, float* tex,
                            S32 maxVertices, const DamIndexRecord* ir)
{
    if (t == nullptr || ir == nullptr || ir->indices == nullptr)
        return 0;
    return s32FloatMesh(t, vertices, normals, waterDepths, tex, maxVertices, ir);
}

// Gives eighths of a cell from the tile's corner, cut toward zero: with step 80, a point 120 from
// the corner gives 960 / 80 = 12, one and a half cells.
void DamTile_ToCells(const DamTile* t, S32 x, S32 y, S32* cx, S32* cy)
{
    S64 rx = ((S64)x - t->bounds[0]) * 8, ry = ((S64)y - t->bounds[1]) * 8;
    if (t->step > 0) {
        rx /= t->step;
        ry /= t->step;
    }
    *cx = (S32)rx;
    *cy = (S32)ry;
}

S32 DamTree_GetMeshValue(DamTree* tree, S32 x, S32 y, damFixed* height, damFixed* waterDepth, float* normal,
                         IPoint3d* face)
{
    static Query q;
    q.tile = tree->tile;
    q.x = x;
    q.y = y;
    q.height = height;
    q.waterDepth = waterDepth;
    q.normal = normal;
    q.face = face;
    DamNode* root = &q.stack[1];
    root->tree = tree;
    if (tree->blockCount <= 0)
        return 0;
    const U8* data = pu8Block(q.tile, tree->firstBlock);
    if (data == nullptr || !DamNode_InitBlockNode(root, nullptr, 0, data, data + gBlockCache.blockSize))
        return 0;
    root->ownBlock = (S16)tree->firstBlock;
    // Needed because the descent only picks a side at each node and would answer for a point
    // outside as well.
    if (!DamNode_Contains(root, x, y))
        return 0;
    return s32Descend(q, root, 1);
}

// Mode 1 takes a position in the units of the tile's bounds, mode 2 one relative to its corner,
// and mode 3 eighths of a cell; other modes give 0.
S32 DamTile_GetMeshValue(DamTile* t, S32 x, S32 y, S32 mode, damFixed* height, damFixed* waterDepth, float* normal,
                         IPoint3d* face)
{
    if (t == nullptr)
        return 0;
    S32 cx = x, cy = y;
    if (mode == 1) {
        DamTile_ToCells(t, x, y, &cx, &cy);
    } else if (mode == 2) {
        S64 rx = (S64)x * 8, ry = (S64)y * 8;
        if (t->step > 0) {
            rx /= t->step;
            ry /= t->step;
        }
        cx = (S32)rx;
        cy = (S32)ry;
    } else if (mode != 3) {
        return 0;
    }
    // A point on the edge shared by both trees lies in each; the first tree that answers is used.
    for (S32 i = 0; i < 2; ++i)
        if (DamTree_GetMeshValue(&t->trees[i], cx, cy, height, waterDepth, normal, face))
            return 1;
    return 0;
}
