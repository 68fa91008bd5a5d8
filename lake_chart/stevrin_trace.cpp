// Contour tracing across depth tiles.
//
// A contour is known by its palette colour; in each tile that colour is
// one palette index (the code). The walk goes from pixel to pixel of the
// code, searching the rings 1 to 5 around the current pixel in table
// order, and marks every pixel it visits (and the code pixels around it)
// with one of the tile's two spare indices, so it never steps back onto
// its own path. It crosses into neighbouring tiles on its own and records
// each crossing as a pair of anchor points (1/64 grid metres); a tile
// loaded again later is marked again from those anchors. The marks are
// also what the selection image and the highlight draw: the two spare
// entries take the state's colours.
#include "lake_chart/stevrin_contour.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/enum_object_text.h"
#include "lake_chart/floatroutines.h"
#include "lake_chart/render_image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kClosedDistance = 9; // Manhattan pixels back to the start
constexpr S64 kMaxSteps = 1 << 22; // a guard only: marks end every walk

// The mode a state had on entry to the last ProcessStevrinCommand; -1 matches no mode, so the
// first call clears the image tile buffer.
int s_lastMode = -1;

// One ring of the search: offsets and their count.
struct Ring {
    const int* x;
    const int* y;
    int n;
};
// Ring k holds the 8k pixels at k steps from the centre. Nearer rings come first, so a walk takes
// the closest pixel of the code, and within a ring the table order decides.
const Ring kRings[5] = {
    {xoff1, yoff1, 8},
    {xoff2.data(), yoff2.data(), 16},
    {xoff3.data(), yoff3.data(), 24},
    {xoff4.data(), yoff4.data(), 32},
    {xoff5.data(), yoff5.data(), 40},
};

// The cast truncates towards zero, so the half has to carry the sign: -2.7 becomes -3.2 and then
// -3, where adding 0.5 would give -2.
S32 roundHalfAway(double v) { return (S32)(v < 0 ? v - 0.5 : v + 0.5); }

bool inside(const DepthImageTile* t, int x, int y) { return x >= 0 && y >= 0 && x < t->width && y < t->height; }
// Unchecked: callers test inside() first, or hold a pixel that already passed it.
U8& pixelAt(DepthImageTile* t, int x, int y) { return t->pixels[(size_t)y * t->width + x]; }

// Linear between the tile's bounds, giving a pixel's low corner and not its centre: with bounds
// 1000 to 2024 and 256 pixels, pixel 64 lies at 1256.
DPOINT gridPosition(const DepthImageTile* t, int px, int py)
{
    return DPOINT{t->bounds[0] + (double)(t->bounds[2] - t->bounds[0]) * px / t->width,
                  t->bounds[1] + (double)(t->bounds[3] - t->bounds[1]) * py / t->height};
}

CL_POINT anchorOf(const DepthImageTile* t, int px, int py)
{
    return CL_POINT{roundHalfAway(t->bounds64[0] + (double)(t->bounds64[2] - t->bounds64[0]) * px / t->width),
                    roundHalfAway(t->bounds64[1] + (double)(t->bounds64[3] - t->bounds64[1]) * py / t->height)};
}

// The tile pixel of an anchor; false when it lies outside the tile.
bool pixelOfAnchor(const DepthImageTile* t, CL_POINT a, CL_POINT* out)
{
    const double w = t->bounds64[2] - t->bounds64[0], h = t->bounds64[3] - t->bounds64[1];
    const double x = (a.x - t->bounds64[0]) * t->width / w, y = (a.y - t->bounds64[1]) * t->height / h;
    // Tested before the cast, because -0.4 would truncate to 0 and an anchor of the neighbouring
    // tile would pass for one of this tile.
    if (x < 0 || y < 0 || x >= t->width || y >= t->height)
        return false;
    *out = CL_POINT{(int)x, (int)y};
    return true;
}

// Without a buffer, or with a full one, the point is dropped without a word; pointCount stays
// within the capacity.
void appendPoint(StevrinState* st, CL_POINT p)
{
    if (st->points != nullptr && st->pointCount < st->pointCapacity)
        st->points[st->pointCount++] = p;
}

// The status is not passed on: a null tile is the only sign of failure the callers get.
DepthImageTile* loadTile(StevrinState* st, int level, int cellId)
{
    int status = 0;
    return GetDORRIMImageTileFromScaleAndID(level, cellId, st, &status, 1);
}

// What a walk keeps between its directions.
struct Walk {
    int loop = 0; // h: half the steps of a closed contour, 0 while unknown
    bool haveQuarter = false;
    CL_POINT quarter{};
    // The trace's additions.
    int counter = 0;
    int interval = 0;
    double walked = 0;
    double budget = 0;
};

// Returns true when the trace is to stop at this pixel.
bool traceAddition(StevrinState* st, Walk& w, const DPOINT& q)
{
    // With interval 20 the first 21 calls after a stored point return at once, and the distance is
    // first measured on the 22nd.
    const bool due = w.counter > w.interval;
    ++w.counter;
    if (!due || st->trace == nullptr || st->traceCount <= 0)
        return false;
    const double d = distpd(&q, &st->trace[st->traceCount - 1]);
    // The counter is not reset here, so once due, each further pixel is measured until one is far
    // enough. The distance is the straight line to the last stored point, not the length along the
    // contour.
    if (d < st->spacing)
        return false;
    w.walked += d;
    st->trace[st->traceCount++] = q;
    w.counter = 0;
    // Stops at a full array or a spent budget. With spacing 10 and 100 points the budget is 1000,
    // so points that land 12.5 apart end the trace after 80 additions. A budget of 1 or less, as a
    // spacing of 0 gives, is not applied.
    return st->traceCount >= st->maxTrackPoints || (w.budget > 1.0 && w.walked >= w.budget);
}

// One direction's walk from the contour pixel; the number of steps.
int walkDirection(StevrinState* st, int d, Walk& w)
{
    // Only direction 1 starts from a cleared buffer. Direction 2 begins at the same pixel and
    // needs the first walk's marks, which leave it only the other way to go.
    if (d == 1)
        ClearStevrinTileBuffer();
    DepthImageTile* tile = loadTile(st, st->gridLevel, st->tileId);
    if (tile == nullptr)
        return 0;
    CL_POINT px{st->pixelX, st->pixelY};
    // The start moves from the requested position to the contour pixel itself. For direction 2 the
    // index of its first anchor is kept instead, which is where drawing changes to the second
    // colour.
    if (d == 1)
        st->startPoint = gridPosition(tile, px.x, px.y);
    else
        st->secondStart = st->pointCount;
    appendPoint(st, anchorOf(tile, px.x, px.y));
    U8 code = StevrinColourIndex(tile, &st->contourColour);
    if (code == 255)
        return 0;
    const bool repick = st->mode >= 5;
    const bool record = st->mode == 1 || repick;
    w.haveQuarter = false;
    int n = 0;
    for (S64 s = 0; s < kMaxSteps; ++s) {
        if (repick && s == FTC_FIRST_STEPS) {
            n = FTC_FIRST_STEPS;
            break;
        }
        // Read again at each step, since the walk may have crossed into a tile with other spare
        // indices.
        const U8 marker = (U8)(d == 1 ? tile->spare1 : tile->spare2);
        pixelAt(tile, px.x, px.y) = marker;
        // With the code pixels of ring 1 marked too, the next step normally lands on ring 2: on a
        // straight line from x = 0, pixels -1 to 1 are marked and the walk goes on at 2 or -2.
        SetSurroundingPixels(px.x, px.y, tile, st, 0, marker, code);
        // GetNextDepthPixel replays these steps when the trace follows, which is how a trace sets
        // off in the chosen direction. The tile and code are stored with the pixel because the
        // contour may cross a tile edge within them.
        if (record && s < FTC_FIRST_STEPS) {
            st->firstSteps[d - 1][s] = px;
            st->firstTiles[d - 1][s] = tile->cellId;
            st->firstCodes[d - 1][s] = code;
            st->firstStepCount[d - 1] = (S32)s + 1;
            // The eighth pixel is far enough out to give the direction's heading. A shorter walk
            // leaves the probe as it was.
            if (s == FTC_FIRST_STEPS - 1)
                st->probe[d - 1] = gridPosition(tile, px.x, px.y);
        }
        // A contour that closed after 400 steps has loop 200: direction 1 ends here at step 200
        // and direction 2 covers the other half. The quarter anchor below falls at step 100.
        if (w.loop > 0 && d == 1 && s == w.loop) {
            n = w.loop;
            if (st->mode == 1)
                st->halfway = anchorOf(tile, px.x, px.y);
            break;
        }
        if (w.loop > 0 && s == w.loop / 2) {
            w.quarter = anchorOf(tile, px.x, px.y);
            w.haveQuarter = true;
        }
        if (st->mode == 3 && traceAddition(st, w, gridPosition(tile, px.x, px.y))) {
            appendPoint(st, anchorOf(tile, px.x, px.y));
            n = (int)s + 1;
            break;
        }
        if (!GetNextDepthPixel(&px, &tile, st, (int)s, 1, &code)) {
            n = (int)s + 1;
            break;
        }
    }
    // A trace is left out because it is meant to go all the way round. At least two steps are
    // needed, as n / 2 would otherwise be 0, which means unknown.
    if (d == 1 && st->mode != 3 && n >= 2) {
        // Back near the start: the contour closes on itself. The walk is
        // taken again, ending halfway, and the check repeats at its end; a
        // re-pick's eight steps that end near the start are so walked again
        // with h = 4, 2 and 1, keeping the first walk's probe.
        const double wpx = (double)(tile->bounds[2] - tile->bounds[0]) / tile->width;
        const double hpx = (double)(tile->bounds[3] - tile->bounds[1]) / tile->height;
        // The start may lie in another tile, so its pixel can be negative or past the edge here.
        // floor keeps the distance right across the edge, where a cast would turn -0.5 into 0.
        const int sx = (int)std::floor((st->startPoint.x - tile->bounds[0]) / wpx);
        const int sy = (int)std::floor((st->startPoint.y - tile->bounds[1]) / hpx);
        // Requiring n / 2 to be below the present loop makes it shrink at each repeat, so the
        // recursion ends.
        if (std::abs(sx - px.x) + std::abs(sy - px.y) <= kClosedDistance && (w.loop == 0 || n / 2 < w.loop)) {
            w.loop = n / 2;
            // The repeated walk records its own anchors, so those of the full round are thrown
            // away.
            st->pointCount = 0;
            return walkDirection(st, 1, w);
        }
    }
    return n;
}

void pickOutputs(StevrinState* st)
{
    const DPOINT s = st->startPoint, c = st->pickPoint;
    const int label = atoi(st->pickText);
    for (int i = 0; i < 2; ++i) {
        const DPOINT& p = st->probe[i];
        st->azimuthFromStart[i] = GetAZMInDegrees(&s, &p);
        const double a = getazmd(&s, &p), ac = getazmd(&s, &c);
        // Tells on which side of the contour's heading the requested point lies. pickPoint still
        // holds that request, while startPoint has moved onto the contour.
        st->userPicked[i] = DeltaAZ(&a, &ac) < 0 ? 1 : -1;
        DPOINT right, left;
        // Both points use the same azimuth, square to the heading; the negative distance puts the
        // second one on the other side of the contour.
        dnewpt(&right, &p, a - kPi / 2, 2.0 * MAX_CONTOURTEXT_SCALE);
        dnewpt(&left, &p, a - kPi / 2, -2.0 * MAX_CONTOURTEXT_SCALE);
        const double dRight = GetDepthAtPoint(right), dLeft = GetDepthAtPoint(left);
        // -1 when the right side is shallower than the left, otherwise 1, also when both depths
        // are equal.
        st->deeperFlag[i] = dRight < dLeft ? -1 : 1;
        // At or below the hazard depth the deeper side is reported as the picked one, wherever the
        // user pointed.
        if (label <= HazardDepth)
            st->userPicked[i] = st->deeperFlag[i];
    }
}

// The pick and the re-picks (modes 1, 5-8): 1 when a contour was walked.
int pick(StevrinState* st, double renderMetresPerPixel, const S32 saved[4])
{
    const double r = StevrinPickResolution();
    // The added 1 keeps the radius above zero when the factor truncated to 0. A render at 0.5 m
    // per pixel with factor 8 gives R = 5, and with r = 0.5 that is 10 pixels.
    const double R = renderMetresPerPixel * st->pickRadiusFactor + 1.0;
    const CL_POINT p{roundHalfAway(st->startPoint.x), roundHalfAway(st->startPoint.y)};
    // Stays 1 unless a contour is found; DORRIMStevrinInit reads that as a failed pick and drops
    // the state.
    st->pickPending = 1;
    st->halfway = CL_POINT{0, 0};
    ObjectTextEnum* e = nullptr;
    bool found = false;
    if (DORRIMBeginEnumObjectsText(p.x, p.y, R, r, &e)) {
        e->radiusPixels = (int)(R / r);
        char text[32];
        // Only the first answer can be a contour pixel; symbols follow.
        if (DORRIMEnumNextObjectText(e, text, 31) && e->kind == 1) {
            st->tileId = e->cellId;
            st->pixelX = e->column;
            st->pixelY = e->row;
            memcpy(&st->contourColour, e->colour, 4);
            st->gridLevel = e->level;
            memcpy(st->pickText, text, sizeof st->pickText);
            found = true;
        }
        DORRIMEndEnumObjectsText(e);
    }
    ClearImageTileBuffer();
    // The bounds return to their values on entry, so whatever the search did to them does not
    // reach the walk.
    memcpy(QuellmarImageBounds, saved, 4 * sizeof(S32));
    if (!found)
        return 0;
    SetGridVals(st->gridLevel);
    // A re-pick starts somewhere other than the first pick, so its bounds are rebuilt around the
    // new start; the extra 1 on each side covers the truncation.
    if (st->mode >= 5) {
        const double hw = r * ImageWidth / 2, hh = r * ImageHeight / 2;
        QuellmarImageBounds[0] = (S32)(st->startPoint.x - hw) - 1;
        QuellmarImageBounds[1] = (S32)(st->startPoint.y - hh) - 1;
        QuellmarImageBounds[2] = (S32)(st->startPoint.x + hw) + 1;
        QuellmarImageBounds[3] = (S32)(st->startPoint.y + hh) + 1;
    }
    // One cell of margin on each side. In mode 1 GoToNextPoint refuses to cross beyond these
    // bounds, so they limit how far a pick follows the contour.
    QuellmarImageBounds[0] -= GridWidth;
    QuellmarImageBounds[2] += GridWidth;
    QuellmarImageBounds[1] -= GridHeight;
    QuellmarImageBounds[3] += GridHeight;

    // Shared by both directions, so that the second knows the loop length the first one found.
    Walk w;
    memset(st->firstStepCount, 0, sizeof st->firstStepCount);
    walkDirection(st, 1, w);
    if (w.haveQuarter)
        appendPoint(st, w.quarter);
    walkDirection(st, 2, w);
    if (w.loop > 0) {
        if (w.haveQuarter)
            appendPoint(st, w.quarter);
        // The start again, to close the list. A closed contour within one tile gives start,
        // quarter, start, quarter, start, with secondStart 2.
        if (st->pointCount > 0)
            appendPoint(st, st->points[0]);
    }
    st->pickPending = 0;
    if (st->mode == 1) {
        pickOutputs(st);
        ClearImageTileBuffer();
        st->mode = 2;
        return 1;
    }
    // The re-pick's anchors are dropped because the trace records its own.
    st->pointCount = 0;
    const double e1 = distpd(&st->probe[0], &st->referencePoint);
    const double e2 = distpd(&st->probe[1], &st->referencePoint);
    // Modes 5 and 8 take the direction whose probe is farther from the reference point, modes 6
    // and 7 the nearer one. For 5 and 6 the reference is the last trace's second-last point, for 7
    // and 8 a point just ahead. In mode 5, e1 = 2 and e2 = 9 choose direction 2.
    const bool towardsSecond = (st->mode == 5 || st->mode == 8) ? e1 < e2 : e1 > e2;
    st->direction = towardsSecond ? 2 : 1;
    // Mode 3 makes the trace replay the eight steps just recorded for that direction.
    st->mode = 3;
    return -1; // the trace follows in this call
}

int trace(StevrinState* st)
{
    const double r = GridDefs[st->gridLevel].metersPerPixel;
    SetGridVals(st->gridLevel);
    st->traceCount = 0;
    if (st->trace != nullptr && st->maxTrackPoints > 0) {
        st->trace[0] = st->startPoint;
        st->traceCount = 1;
    }
    SetDepthFilters(MetersPerPixel);
    Walk w;
    // A third of the spacing in pixels, so the distance is not measured at each step: spacing 30
    // at 0.5 m per pixel gives 20.
    w.interval = r > 0 ? (int)(st->spacing / r) / 3 : 0;
    w.budget = st->maxTrackPoints * st->spacing;
    // The 1 selects the marker and the cleared buffer, not the way taken: that comes from
    // st->direction, through the replayed first steps.
    walkDirection(st, 1, w);
    if (st->traceCount > 0)
        st->trace[0] = st->startPoint; // the contour pixel's own position
    // With two points or fewer the end, reference point and continuous flag keep the values copied
    // from the source state.
    if (st->traceCount > 2) {
        st->endPoint = st->trace[st->traceCount - 1];
        st->referencePoint = st->trace[st->traceCount - 2];
        // Closed when the ends are less than two spacings apart: at spacing 10, a gap of 15 counts
        // as continuous.
        st->continuous = distpd(&st->startPoint, &st->endPoint) < 2 * st->spacing ? 1 : 0;
    }
    st->mode = 4;
    return 1;
}

} // namespace

U8 StevrinColourIndex(const DepthImageTile* tile, const FTC_RGBQUAD* colour)
{
    const int n = tile->entriesInUse > 0 && tile->entriesInUse <= 256 ? tile->entriesInUse : 256;
    for (int i = 0; i < n; ++i) {
        const U8* e = tile->palette + 4 * i;
        // The spare entries are passed over because ProcessStevrinCrossingPoints gives them the
        // state's colours, which may equal the contour's own.
        if (i != tile->spare1 && i != tile->spare2 && e[0] == colour->rgbBlue && e[1] == colour->rgbGreen &&
            e[2] == colour->rgbRed)
            return (U8)i;
    }
    return 255;
}

// Wraps a pixel position just outside the tile into the neighbour on that side, or the diagonal
// one at a corner. With 10 columns, cell 23 is column 3, row 2; x = width + 1 leads to cell 24 at
// x = 1. Position and tile change only on success.
int GetAdjoiningTile(CL_POINT* position, DepthImageTile** tile, StevrinState* state)
{
    DepthImageTile* t = *tile;
    SetGridVals(t->level);
    if (nGridCol <= 0)
        return 0;
    int col = t->cellId % nGridCol, row = t->cellId / nGridCol;
    CL_POINT p = *position;
    if (p.x < 0) {
        p.x += t->width;
        --col;
    } else if (p.x >= t->width) {
        p.x -= t->width;
        ++col;
    }
    if (p.y < 0) {
        p.y += t->height;
        --row;
    } else if (p.y >= t->height) {
        p.y -= t->height;
        ++row;
    }
    // Without the column test, a step off the grid's right side would land in the first cell of
    // the next row.
    if (col < 0 || row < 0 || col >= nGridCol || row >= nGridRow)
        return 0;
    const int id = row * nGridCol + col;
    // Refuses a position that was inside all along, and one more than a tile away, which a single
    // wrap does not bring inside.
    if (id == t->cellId || !inside(t, p.x, p.y))
        return 0;
    DepthImageTile* n = loadTile(state, t->level, id);
    if (n == nullptr || !inside(n, p.x, p.y))
        return 0;
    *position = p;
    *tile = n;
    return 1;
}

int GoToNextPoint(CL_POINT* current, CL_POINT* candidate, DepthImageTile** tile, StevrinState* state,
                  int allowCrossing, U8* code)
{
    DepthImageTile* t = *tile;
    if (inside(t, candidate->x, candidate->y)) {
        t->stamp = lastUse++;
        return pixelAt(t, candidate->x, candidate->y) == *code ? 1 : 0;
    }
    if (!allowCrossing || state == nullptr)
        return 0;
    // Only the first pick is held to the bounds; traces and re-picks may cross wherever a tile
    // loads.
    if (state->mode == 1) {
        const DPOINT g = gridPosition(t, candidate->x, candidate->y);
        if (!PointInBound((S32)g.x, (S32)g.y, QuellmarImageBounds))
            return 0;
    }
    const CL_POINT from = anchorOf(t, current->x, current->y);
    CL_POINT wrapped = *candidate;
    DepthImageTile* n = t;
    if (!GetAdjoiningTile(&wrapped, &n, state))
        return 0;
    // The same colour may have another index in the neighbour's palette, so the old code cannot be
    // compared there.
    const U8 index = StevrinColourIndex(n, &state->contourColour);
    if (index == 255 || pixelAt(n, wrapped.x, wrapped.y) != index)
        return 0;
    // Room for both anchors or no crossing, so a pair is never split: with capacity 1024 the last
    // pair goes in at count 1022.
    if (state->pointCount >= state->pointCapacity - 1)
        return 0;
    // One anchor on each side of the edge, so that either tile, when loaded again, finds a place
    // of its own to start marking from.
    appendPoint(state, from);
    appendPoint(state, anchorOf(n, wrapped.x, wrapped.y));
    *tile = n;
    *code = index;
    *candidate = wrapped;
    return 1;
}

int GetNextDepthPixel(CL_POINT* pixel, DepthImageTile** tile, StevrinState* state, int step, int allowCrossing,
                      U8* code)
{
    if (state != nullptr && state->mode == 3 && (state->direction == 1 || state->direction == 2)) {
        const int d = state->direction - 1;
        // The pick's first steps in the chosen direction are taken again.
        if (step + 1 < state->firstStepCount[d]) {
            const int id = state->firstTiles[d][step + 1];
            if (id != (*tile)->cellId) {
                if (!allowCrossing)
                    return 0;
                DepthImageTile* n = loadTile(state, state->gridLevel, id);
                if (n == nullptr)
                    return 0;
                *tile = n;
            }
            *pixel = state->firstSteps[d][step + 1];
            *code = state->firstCodes[d][step + 1];
            return inside(*tile, pixel->x, pixel->y) ? 1 : 0;
        }
    }
    // Reaching out to ring 5 bridges a break of up to four pixels in the line. The walk ends when
    // none of the five rings holds the code.
    for (const Ring& ring : kRings)
        for (int i = 0; i < ring.n; ++i) {
            CL_POINT c{pixel->x + ring.x[i], pixel->y + ring.y[i]};
            if (GoToNextPoint(pixel, &c, tile, state, allowCrossing, code)) {
                *pixel = c;
                return 1;
            }
        }
    return 0;
}

void SetSurroundingPixels(int x, int y, DepthImageTile* tile, StevrinState* state, int alsoRing2, U8 marker, U8 code)
{
    const int rings = alsoRing2 ? 2 : 1;
    for (int k = 0; k < rings; ++k)
        for (int i = 0; i < kRings[k].n; ++i) {
            CL_POINT c{x + kRings[k].x[i], y + kRings[k].y[i]};
            if (inside(tile, c.x, c.y)) {
                if (pixelAt(tile, c.x, c.y) == code)
                    pixelAt(tile, c.x, c.y) = marker;
                continue;
            }
            // Without a state there is no contour colour to look up in a neighbour, so marking
            // stays within the tile.
            if (state == nullptr)
                continue;
            // In the neighbour, with its own index and marker.
            DepthImageTile* n = tile;
            if (!GetAdjoiningTile(&c, &n, state))
                continue;
            const U8 index = StevrinColourIndex(n, &state->contourColour);
            // The neighbour's spare indices may differ, so the marker is translated: first spare
            // to first, second to second.
            if (index != 255 && pixelAt(n, c.x, c.y) == index)
                pixelAt(n, c.x, c.y) = (U8)(marker == tile->spare1 ? n->spare1 : n->spare2);
        }
}

namespace {

// True when three pixels in a row along an edge (n pixels, stride apart)
// hold the code: only such a run can be fixed against the neighbour.
bool edgeRunOfThree(const U8* p, int n, size_t stride, U8 code)
{
    int run = 0;
    for (int i = 0; i < n; ++i) {
        run = p[(size_t)i * stride] == code ? run + 1 : 0;
        if (run == 3)
            return true;
    }
    return false;
}

} // namespace

// Marks an inner pixel of a contour run along the tile's last row or column when the neighbour
// shows the contour directly across the edge. Later walks look only for the code and so pass over
// it.
void FixTopAndRightEdge(DepthImageTile* tile, StevrinState* state, U8 code, U8 marker)
{
    SetGridVals(tile->level);
    if (nGridCol <= 0)
        return;
    const int W = tile->width, H = tile->height;
    const int col = tile->cellId % nGridCol, row = tile->cellId / nGridCol;
    int status = 0;
    // A neighbour is read only for an edge it could change.
    if (row + 1 < nGridRow && edgeRunOfThree(tile->pixels + (size_t)(H - 1) * W, W, 1, code)) {
        DepthImageTile* owned = nullptr;
        const DepthImageTile* n =
            ReadDORRIMImageTileFromScaleAndID(tile->level, tile->cellId + nGridCol, &status, &owned);
        SetGridVals(tile->level);
        if (n != nullptr) {
            const U8 ni = StevrinColourIndex(n, &state->contourColour);
            U8* top = tile->pixels + (size_t)(H - 1) * W;
            // The three flags hold the pixels as they were before marking. With code at 4 to 8 and
            // the neighbour matching, 5, 6 and 7 are all marked; reading them back would find the
            // marker at 5 and leave 6 alone.
            bool before = top[0] == code, here = W > 1 && top[1] == code;
            for (int x = 1; x < W - 1 && n->width == W; ++x) {
                const bool after = top[x + 1] == code;
                if (before && here && after && ni != 255 && n->pixels[x] == ni)
                    top[x] = marker;
                before = here;
                here = after;
            }
        }
        FreeDepthImageTile(owned);
    }
    if (col + 1 >= nGridCol || !edgeRunOfThree(tile->pixels + W - 1, H, (size_t)W, code))
        return;
    DepthImageTile* owned = nullptr;
    const DepthImageTile* e = ReadDORRIMImageTileFromScaleAndID(tile->level, tile->cellId + 1, &status, &owned);
    SetGridVals(tile->level);
    if (e == nullptr)
        return;
    const U8 ei = StevrinColourIndex(e, &state->contourColour);
    if (e->height == H && ei != 255) {
        bool before = tile->pixels[W - 1] == code, here = H > 1 && tile->pixels[(size_t)W + W - 1] == code;
        for (int y = 1; y < H - 1; ++y) {
            U8& p = tile->pixels[(size_t)y * W + W - 1];
            const bool after = tile->pixels[(size_t)(y + 1) * W + W - 1] == code;
            if (before && here && after && e->pixels[(size_t)y * e->width] == ei)
                p = marker;
            before = here;
            here = after;
        }
    }
    FreeDepthImageTile(owned);
}

// Marks one tile from the state's anchors: each anchor but the last that lies in it starts a walk
// that stays inside the tile.
void ProcessStevrinCrossingPoints(StevrinState* st, DepthImageTile* tile)
{
    if (st == nullptr || tile == nullptr || (st->mode == 4 && st->highlightOn == 0))
        return;
    const U8 m1 = (U8)tile->spare1, m2 = (U8)tile->spare2;
    memcpy(tile->palette + 4 * m1, &st->colour[0], 4);
    memcpy(tile->palette + 4 * m2, &st->colour[1], 4);
    U8 code = StevrinColourIndex(tile, &st->contourColour);
    if (code == 255)
        return;
    if (st->mode == 1 || st->mode == 3)
        FixTopAndRightEdge(tile, st, code, m1);
    const size_t bytes = (size_t)tile->width * tile->height;
    int lineWidth = st->mode == 3 ? 0 : st->lineWidth;
    U8* copy = nullptr;
    // Wide lines go into a copy while the walks read the tile itself, since a broad stroke would
    // cover code pixels still to be followed. If the copy cannot be had, the line is left one
    // pixel wide.
    if (lineWidth > 0) {
        copy = static_cast<U8*>(cl_malloc((U32)bytes));
        if (copy != nullptr)
            memcpy(copy, tile->pixels, bytes);
        else
            lineWidth = 0;
    }
    CL_POINT px;
    if (st->pointCount > 0) {
        if (pixelOfAnchor(tile, st->points[0], &px))
            SetWidePoint(tile->pixels, px.x, px.y, m1, 5, tile);
        if (pixelOfAnchor(tile, st->points[st->pointCount - 1], &px))
            SetWidePoint(tile->pixels, px.x, px.y, m1, 5, tile);
    }
    bool haveStop = false;
    CL_POINT stop{};
    if (st->mode == 2) {
        if ((st->halfway.x != 0 || st->halfway.y != 0) && pixelOfAnchor(tile, st->halfway, &px))
            SetWidePoint(tile->pixels, px.x, px.y, m1, 3, tile);
        // The picked pixel, where direction 2 starts; a walk that comes back to it ends there.
        if (st->secondStart >= 1 && st->secondStart < st->pointCount)
            haveStop = pixelOfAnchor(tile, st->points[st->secondStart], &stop);
    }
    const int second = std::abs(st->secondStart);
    // A walk from an anchor follows the contour one way only; in the
    // selection image a second pass from the same anchors takes the way
    // the first left unmarked.
    const int passes = st->mode == 2 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int k = 0; k + 1 < st->pointCount; ++k) {
            if (!pixelOfAnchor(tile, st->points[k], &px))
                continue;
            // Anchors from secondStart on belong to direction 2: with secondStart 2 and five
            // anchors, k = 0 and 1 take the first colour, 2 and 3 the second.
            const bool dirTwo = st->mode == 2 && second > 0 && k >= second;
            const U8 marker = dirTwo ? m2 : m1;
            DepthImageTile* t = tile;
            U8 c = code;
            for (S64 steps = 0; steps < kMaxSteps; ++steps) {
                pixelAt(tile, px.x, px.y) = marker;
                // Dashes alternate by eight steps, beginning with a gap: 0 to 7 are left out, 8 to
                // 15 drawn. Only the second direction is dashed.
                if (copy != nullptr && (!dirTwo || st->dashSecond == 0 || (steps & 8) != 0))
                    SetWidePoint(copy, px.x, px.y, marker, lineWidth, tile);
                // The first step is exempt, because a walk may begin on the stop pixel itself.
                if (steps > 0 && haveStop && px.x == stop.x && px.y == stop.y)
                    break;
                // The null state rules out both the replay and any crossing. Neighbouring pixels
                // are not marked here, so the walk goes pixel by pixel and the line has no holes.
                if (!GetNextDepthPixel(&px, &t, nullptr, 0, 0, &c))
                    break;
            }
        }
    if (copy != nullptr) {
        memcpy(tile->pixels, copy, bytes);
        cl_free(copy);
    }
}

// Runs a state's pending work inside a render: a pick in mode 1, a trace in mode 3, a re-pick and
// then its trace in modes 5 to 8. Returns 1 when a contour was handled, 0 for other modes or when
// none was found.
int ProcessStevrinCommand(StevrinState* st, double renderMetresPerPixel)
{
    if (st == nullptr)
        return 0;
    S32 saved[4];
    memcpy(saved, QuellmarImageBounds, sizeof saved);
    // The next test loads its level's index (from those read since the
    // card was opened).
    CurSubFileLev = -1;
    if (st->mode != s_lastMode)
        ClearImageTileBuffer();
    s_lastMode = st->mode;
    if (st->mode == 5 || st->mode == 6) {
        st->pointCount = 0;
        if (st->mode == 6)
            st->offset = -st->offset;
        st->startPoint = st->endPoint;
    }
    // Kept before the walk moves startPoint onto the contour; pickOutputs needs the requested
    // position to tell the sides apart.
    st->pickPoint = st->startPoint;
    int result = 0;
    if (st->mode == 3) {
        result = trace(st);
    } else if (st->mode == 1 || (st->mode >= 5 && st->mode <= 8)) {
        result = pick(st, renderMetresPerPixel, saved);
        if (result < 0)
            result = trace(st);
    }
    // The tiles now carry this walk's marks, so they are let go before anything else reads them.
    ClearStevrinTileBuffer();
    return result;
}

void StevrinTestReset(void) { s_lastMode = -1; }
