// Object texts and depth at a position (see enum_object_text.h).
//
// The depth comes from the decoded depth tiles around the point: the
// centre pixel first, then the pixels around it ring-wise by column, the
// nearest contour pixel winning. Its text is cut to the caller's maximum,
// and the search square is never wider than a tile.
#include "lake_chart/enum_object_text.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_render.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fs.h"
#include "lake_chart/render_image.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kDepthText = 32;
constexpr U32 STANDARD_RES_IN = 0x0000F0F0; // bytes F0 F0 00 00
constexpr U32 SELVIC_IN = 0x000080FB;       // bytes FB 80 00 00

// Builds the value byte by byte, so it matches the constants above whatever the machine's byte
// order.
U32 entryOf(const U8* e) { return (U32)e[0] | (U32)e[1] << 8 | (U32)e[2] << 16 | (U32)e[3] << 24; }

// Writes up to max + 1 bytes, terminator included. A negative max counts as 0 and gives an empty
// string.
void copyBounded(char* out, const char* in, int max)
{
    const size_t n = strnlen(in, (size_t)std::max(max, 0));
    memcpy(out, in, n);
    out[n] = '\0';
}

// Takes the first grid no coarser than the scale, else the last one. With no grids it returns -1,
// which searchDepth rejects.
int levelForScale(double scale)
{
    for (int i = 0; i < NumGrids; ++i)
        if (GridDefs[i].metersPerPixel <= scale)
            return i;
    return NumGrids - 1;
}

// The depth search of the first call: 1 contour, 2 area, 0 nothing; the
// text goes to `text` (kDepthText bytes).
int searchDepth(ObjectTextEnum* st, char* text)
{
    text[0] = '\0';
    if (st->level < 0 || st->level >= NumGrids)
        return 0;
    // Distance of the best contour so far, in column plus row steps. It carries over between tiles
    // and sub-files, so a later contour must be strictly nearer, and 0 ends every loop.
    int best = 1000000000;
    int found = 0;
    char area[kDepthText] = "";
    bool haveArea = false;
    S32 box[4];
    // These bounds were set by DORRIMBeginEnumObjectsText. Changing the global before the first
    // next call changes which sub-files are searched.
    memcpy(box, QuellmarImageBounds, sizeof box);
    const double m = GridDefs[st->level].metersPerPixel;
    const int side = std::max(1, (int)st->radius);
    // The counter is an int because a U8 could never pass a MaxSubFileID of 255.
    for (int letter = 'A'; letter <= MaxSubFileID && best > 0; ++letter) {
        // The bounds test may rewrite the letter it is given, so it gets a copy and the loop keeps
        // its place.
        U8 l = (U8)letter;
        if (!ImageBoundsInFileBounds(st->level, &l, box))
            continue;
        CL_POINT scan;
        if (!GetDORRIMImageInit(side, side, st->x, st->y, m, st->level, (U8)letter, 0, 0, 0, 0, 0, &scan))
            continue;
        int status = 0;
        while (best > 0) {
            DepthImageTile* owned = nullptr;
            const DepthImageTile* t = ReadDORRIMImageTile(&scan, st->level, &status, &owned);
            if (t == nullptr)
                break;
            const double w = t->bounds[2] - t->bounds[0], h = t->bounds[3] - t->bounds[1];
            // Scales the offset from the tile's west edge to pixels: 250 m into a tile 1000 m and
            // 200 pixels wide is column 50. Rows work the same way from the south edge.
            const int col = (int)((double)(st->x - t->bounds[0]) * t->width / w);
            const int row = (int)((double)(st->y - t->bounds[1]) * t->height / h);
            U8 colour[4];
            char here[kDepthText];
            const int r0 = GetTileElevAtPoint(col, row, t, colour, here);
            auto take = [&](int c, int r, const U8* e, const char* s) {
                st->cellId = t->cellId;
                st->column = c;
                st->row = r;
                memcpy(st->colour, e, 4);
                memcpy(text, s, kDepthText);
                found = 1;
            };
            if (r0 == 2) {
                best = 0;
                take(col, row, colour, here);
            } else if (r0 == 1) {
                // Only the centre pixel can supply an area text, and it is used only if no tile
                // yields a contour.
                memcpy(area, here, sizeof area);
                haveArea = true;
            }
            // A square wider than the tile finds nothing more in it.
            const int n = std::min(st->radiusPixels / 2, std::max(t->width, t->height) + 1);
            // The nearest pixel of a column offset is at c + 1, so the loop stops once that cannot
            // beat best. With radiusPixels 10 the offsets run from 1 to 4; a contour at c = 2, r =
            // 3 sets best to 5, and only sums up to 4 count after that.
            for (int c = 1; c < n && c + 1 < best; ++c)
                for (int side2 = 0; side2 < 2; ++side2) {
                    const int cc = side2 == 0 ? col + c : col - c;
                    for (int r = 1; r < n && c + r < best; ++r)
                        for (int sign : {1, -1}) {
                            const int rr = row + sign * r;
                            // The pixel north of the row may just have lowered best to this
                            // distance, so the southern one is checked again.
                            if (c + r >= best)
                                break;
                            if (GetTileElevAtPoint(cc, rr, t, colour, here) == 2) {
                                best = c + r;
                                take(cc, rr, colour, here);
                            }
                        }
                }
            FreeDepthImageTile(owned);
        }
        // Pairs with each successful GetDORRIMImageInit, also when a contour at the centre ends
        // the tile loop early.
        GetDORRIMImageTerminate();
    }
    if (found)
        return 1;
    if (haveArea) {
        memcpy(text, area, kDepthText);
        return 2;
    }
    return 0;
}

void startSymbols(ObjectTextEnum* st)
{
    st->innerKind = 3;
    DORRIMBeginEnumObjects(st->x, st->y, st->radius, st->scale, 3, &st->inner);
}

// Runs the whole name enumeration in one call, keeps the name with the highest priority and closes
// it. The next call finds inner null and ends the enumeration.
int nextName(ObjectTextEnum* st, char* buffer, int max)
{
    const S32 keepLimit = MaxNamesPerTile;
    MaxNamesPerTile = 1; // the first name of a cell is its most populous
    EnumObject* o = nullptr;
    // Starting at -1 lets a name of priority 0 win; on a tie the first one stays.
    S32 bestPopulation = -1;
    bool taken = false;
    while (DORRIMEnumNextName(st->inner, &o)) {
        if (o != nullptr && o->length > 0 && o->text[0] != '\0' && o->priority > bestPopulation) {
            bestPopulation = o->priority;
            copyBounded(buffer, o->text, max);
            taken = true;
        }
        if (o != nullptr)
            cl_free(o);
    }
    MaxNamesPerTile = keepLimit;
    DORRIMEndEnumObjects(st->inner);
    // Cleared so that DORRIMEndEnumObjectsText does not end the same enumeration twice.
    st->inner = nullptr;
    return taken ? 1 : 0;
}

int nextSymbol(ObjectTextEnum* st, char* buffer, int max)
{
    EnumObject* o = nullptr;
    if (!DORRIMEnumNextObject(st->inner, &o) || o == nullptr)
        return 0;
    if (o->length > 0) {
        S32 x, y;
        DORRIMGetChartText(o, 0, &x, &y, buffer, max);
    } else if (!DORRIMGetObjectNameFromID(o->value, buffer, max + 1)) {
        // An object without a name still returns 1 with an empty text, so the caller goes on to
        // the next object.
        buffer[0] = '\0';
    }
    cl_free(o);
    return 1;
}

} // namespace

// Returns 2 for a contour, 1 for an area and 0 for nothing, whereas searchDepth reports 1 for a
// contour and 2 for an area. colourOut is written only when the pixel lies inside the tile.
int GetTileElevAtPoint(int column, int row, const DepthImageTile* tile, U8 colourOut[4], char* textOut)
{
    textOut[0] = '\0';
    if (column < 0 || row < 0 || column >= tile->width || row >= tile->height)
        return 0;
    const U8* e = tile->palette + 4 * tile->pixels[(size_t)row * tile->width + column];
    memcpy(colourOut, e, 4);
    const U8 blue = e[0], green = e[1], red = e[2];
    // Blue 254 or 255 marks an entry whose green and red bytes hold a depth code, unless both are
    // 255.
    if (blue < 254 || (green == 255 && red == 255)) {
        // Area without depth, of either resolution: nothing to tell.
        const U32 c = entryOf(e);
        if (c == SELVIC_IN || c == STANDARD_RES_IN)
            return 0;
        // This counts as an area, so GetDepthAtPoint returns -999 when the centre pixel gives this
        // text.
        snprintf(textOut, kDepthText, "%i", -999);
        return 1;
    }
    // Green is the high byte and the code is biased by 0x8000: green 0x80 with red 0x05 is code 5.
    const int code = (green << 8 | red) - 0x8000;
    if (code < minsym || code > maxsym)
        return 0;
    const SYMDEP& d = SymDep[code - minsym];
    const char* mark = Dbug ? (blue == 254 ? "(SR)" : "(SV)") : "";
    // Depths of a card are 16-bit: the texts stay within 31 characters.
    const int a = std::clamp(d.first + DepthOffset, 0, 99999);
    // Tests the stored value before the offset, so an offset cannot turn an area into a contour.
    // Depths 5 and 10 with an offset of -20 both clamp to 0 and read "0 feet", yet still return 1.
    if (d.second == 0) {
        snprintf(textOut, kDepthText, "%i feet %s", a, mark);
        return 2;
    }
    const int b = std::clamp(d.second + DepthOffset, 0, 99999);
    if (a == b)
        snprintf(textOut, kDepthText, "%i feet %s", a, mark);
    else
        snprintf(textOut, kDepthText, "%i to %i feet %s", a, b, mark);
    return 1;
}

int DORRIMBeginEnumObjectsText(S32 x, S32 y, double radius, double scale, ObjectTextEnum** ppState)
{
    *ppState = nullptr;
    // Rounds the radius and adds a metre on each side: 10.4 gives x - 11 to x + 11. The global
    // bounds stay changed after the call, even when the allocation fails.
    const S32 e = (S32)(radius + 0.5);
    QuellmarImageBounds[0] = x - e - 1;
    QuellmarImageBounds[1] = y - e - 1;
    QuellmarImageBounds[2] = x + e + 1;
    QuellmarImageBounds[3] = y + e + 1;
    auto* st = static_cast<ObjectTextEnum*>(cl_malloc(sizeof(ObjectTextEnum)));
    if (st == nullptr)
        return 0;
    memset(st, 0, sizeof *st);
    st->x = x;
    st->y = y;
    st->radius = radius;
    st->scale = scale;
    // With no scale the square is bounded by the tile instead.
    const double px = scale > 0 ? radius / scale : (double)INT_MAX;
    // Converting a double beyond the int range is undefined, so large quotients saturate.
    st->radiusPixels = px >= (double)INT_MAX ? INT_MAX : (int)px;
    // The search waits for the first next call, which lets GetDepthAtPoint narrow radiusPixels
    // after the state is made.
    st->first = 1;
    st->level = -1;
    WantExtendedText = 1;
    *ppState = st;
    return 1;
}

// The buffer must hold max + 1 bytes. The first call picks the path: levels below MaxDepthLayer
// give a single name, the others a depth text if one is found and then one symbol per call.
int DORRIMEnumNextObjectText(ObjectTextEnum* st, char* buffer, int max)
{
    MinPopulation = 0;
    if (st == nullptr || buffer == nullptr || max < 0)
        return 0;
    if (st->first) {
        st->first = 0;
        st->kind = 0;
        st->level = levelForScale(st->scale);
        if (st->level < MaxDepthLayer) {
            st->innerKind = 12;
            DORRIMBeginEnumObjects(st->x, st->y, st->radius, st->scale, 12, &st->inner);
        } else {
            char text[kDepthText] = "";
            // With max 0 no depth text would fit, so the search is skipped and the symbols start
            // at once.
            const int kind = max != 0 ? searchDepth(st, text) : 0;
            if (kind != 0) {
                // Callers that want the depth alone open no symbol file.
                st->symbolsPending = 1;
                st->kind = kind;
                copyBounded(buffer, text, max);
                return 1;
            }
            startSymbols(st);
        }
    }
    if (st->symbolsPending) {
        st->symbolsPending = 0;
        startSymbols(st);
    }
    if (st->inner == nullptr)
        return 0;
    if (st->innerKind == 12)
        return nextName(st, buffer, max);
    return nextSymbol(st, buffer, max);
}

void DORRIMEndEnumObjectsText(ObjectTextEnum* st)
{
    if (st == nullptr)
        return;
    if (st->inner != nullptr)
        DORRIMEndEnumObjects(st->inner);
    cl_free(st);
}

CL_BOOL ClBeginEnumObjectsText(ClInstanceHandle hInstance, double latitude, double longitude, double radius,
                               double scale, ClEnumHandle* phEnum)
{
    if (phEnum == nullptr)
        return 0;
    *phEnum = nullptr;
    if (hInstance == nullptr)
        return 0;
    S32 x = 0, y = 0;
    if (GeoToBitmapCoord(latitude, longitude, ClInstanceUtmZone(hInstance), &x, &y) != 0)
        return 0;
    ObjectTextEnum* st = nullptr;
    if (!DORRIMBeginEnumObjectsText(x, y, radius, scale, &st))
        return 0;
    *phEnum = st;
    return 1;
}

int ClEnumNextObjectText(ClEnumHandle hEnum, char* buffer, int size)
{
    // size includes the terminator, while the inner functions take the text length without it.
    if (size < 1)
        return 0;
    return DORRIMEnumNextObjectText(static_cast<ObjectTextEnum*>(hEnum), buffer, size - 1);
}

void ClEndEnumObjectsText(ClEnumHandle hEnum) { DORRIMEndEnumObjectsText(static_cast<ObjectTextEnum*>(hEnum)); }

// Returns the depth in feet at the centre pixel, the mean for a range, and 0 when no depth is
// found.
double GetDepthAtPoint(DPOINT point)
{
    S32 saved[4];
    memcpy(saved, QuellmarImageBounds, sizeof saved);
    // The cast truncates toward zero, so half is added away from zero: -2.5 becomes -3.
    const S32 x = (S32)(point.x < 0 ? point.x - 0.5 : point.x + 0.5);
    const S32 y = (S32)(point.y < 0 ? point.y - 0.5 : point.y + 0.5);
    double h = GridDefs[0].metersPerPixel;
    double scale = -1;
    for (int i = 0; i < NumGrids && scale < 0; ++i) {
        if (GridDefsValid[i] != 1)
            continue;
        const double f = GridDefs[i].metersPerPixel;
        // Picks the scale closest to 1 metre per pixel, with h holding the last coarser grid.
        // After 1.5, a grid of 0.8 wins (0.2 against 0.5); after 1.2, a grid of 0.5 loses and 1.2
        // is used.
        if (f <= 1.0)
            scale = i == 0 ? 1.0 : (1.0 - f <= h - 1.0 ? f : h);
        else
            h = f;
    }
    if (scale < 0)
        scale = h;
    double depth = 0;
    ObjectTextEnum* st = nullptr;
    if (DORRIMBeginEnumObjectsText(x, y, scale, scale, &st)) {
        // Half of 1 is 0 in integer division, so the ring loops in searchDepth do not run.
        st->radiusPixels = 1; // the centre pixel alone
        char text[33];
        if (DORRIMEnumNextObjectText(st, text, 32)) {
            // kind stays 0 when the text is a name or a symbol, so such a text is not read as a
            // depth.
            if (st->kind == 1) {
                depth = atoi(text);
            } else if (st->kind == 2) {
                const char* to = strstr(text, " to ");
                // "5 to 10 feet" gives 7.5; to + 4 skips the four characters of " to ".
                depth = to != nullptr ? (atoi(text) + atoi(to + 4)) / 2.0 : atoi(text);
            }
        }
        DORRIMEndEnumObjectsText(st);
    }
    memcpy(QuellmarImageBounds, saved, sizeof saved);
    return depth;
}
