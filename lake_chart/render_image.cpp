// Palette conversion and the render passes (see render_image.h).
#include "lake_chart/render_image.h"

#include "lake_chart/fs.h"
#include "lake_chart/palette.h"
#include "lake_chart/stretch_quellmarbits.h"
#include "lake_chart/stevrin_contour.h"

#include <algorithm>
#include <cstring>

// Renders the chart by walking tiles level by level. The entry point stores the settings in
// globals, picks a starting level and repeats the pass at coarser levels until enough pixels are
// covered. Each pass goes through the lettered files that touch the image, and for each tile
// converts the palette, stretches the pixels, frees the tile and polls the abort callback. Palette
// conversion reads its settings from globals rather than arguments, so they must be in place
// before tiles are converted.
int DepthOffset;
int ShowHazardAreas, HazardDepth;
int DisplayContourText;
int PixelsPerScreen;
StevrinState* StevrinCreateSelectionImage;
int lastStevrin;
S32 TotStretchTime, TotImageTime, NumStretchCalls, NotNeededReads;
S32 NumImageCalls, nImageAborts, currentCellID;

namespace {

constexpr U32 MAGENTA = 0x00FF00FF;   // bytes FF 00 FF 00
constexpr U32 BLACK = 0;
constexpr U32 HIGHLIGHT_DEPTH_COLOUR = 0x0008F300; // bytes 00 F3 08 00
constexpr U32 STANDARD_RES_IN = 0x0000F0F0;        // bytes F0 F0 00 00
constexpr U32 SELVIC_IN = 0x000080FB;              // bytes FB 80 00 00
constexpr U32 KEPT_OVERLAY_COLOUR = 0x00FF7C52;    // bytes 52 7C FF

// Includes the fourth byte, so a comparison with a whole constant matches only when that byte is
// zero too.
U32 entryOf(const U8* e) { return (U32)e[0] | (U32)e[1] << 8 | (U32)e[2] << 16 | (U32)e[3] << 24; }
void put(U8* e, U32 c)
{
    for (int i = 0; i < 4; ++i)
        e[i] = (U8)(c >> (8 * i));
}

U32 depthColour(int a, int b)
{
    return DepthColor(a, b, HighlightDepth, HighlightDepthRange, ShowDepthColors);
}

// The tests run from special entries to depth codes, and the order matters: a flagged entry or one
// of the two fixed input colours must be settled before its bytes could be read as a code. Entries
// that match no rule stay as they are.
void convertEntry(U8* e)
{
    const bool overlay = g_bRenderingOverlay != 0;
    const int layer = g_eLayerType;
    const bool keysOut = overlay && layer == 2;
    const bool nonData = overlay && (layer == 1 || layer == 2);
    if (overlay && e[3] == 1) {
        put(e, MAGENTA);
        return;
    }
    U32 c = entryOf(e);
    if (c == STANDARD_RES_IN || c == SELVIC_IN) {
        put(e, keysOut ? MAGENTA : c == STANDARD_RES_IN ? StandardResColor : SelvicColor);
        return;
    }
    U8 blue = e[0], green = e[1], red = e[2];
    // Only blue 254 and 255 can carry a depth code. Anything lower is an ordinary colour, kept
    // except on overlay layers 1 and 2, where all but one colour become the key.
    if (blue <= 253) {
        if (nonData && (c & 0xFFFFFF) != KEPT_OVERLAY_COLOUR)
            put(e, MAGENTA);
        return;
    }
    // White also has blue 255 and must be taken out here, or it would be read as code 32767.
    if (green == 255 && red == 255) {
        if (nonData)
            put(e, MAGENTA);
        return;
    }
    // Green and red form a 16-bit number offset by 0x8000: green 128 and red 5 give code 5. The
    // range check must precede the SymDep lookup, whose first element belongs to minsym.
    int code = green * 256 + red - 0x8000;
    if (code < minsym || code > maxsym)
        return;
    const SYMDEP& d = SymDep[code - minsym];
    // A non-zero second depth means a band between two depths; zero means a single depth, handled
    // below as a contour line or a fill.
    if (d.second != 0) {
        int a = d.first + DepthOffset, b = d.second + DepthOffset;
        if (a < 0 || b < 0)
            put(e, keysOut ? MAGENTA : DepthOffsetColor);
        else if (ShowHazardAreas && (a < HazardDepth || b < HazardDepth))
            put(e, HazardDepthColor);
        else
            put(e, depthColour(a, b));
        return;
    }
    int depth = d.first + DepthOffset;
    // A setting of 1 draws each contour; a larger one draws multiples of the setting less one, so
    // 5 keeps depths 0, 4, 8 and so on. Testing for 1 first also avoids a remainder by zero. A
    // contour left out takes the fill colour of its depth and so blends into the water.
    if (ShowContourLines != 0) {
        if (depth == HighlightDepth && HighlightDepthRange == 0)
            put(e, HIGHLIGHT_DEPTH_COLOUR);
        else if (depth < 0)
            put(e, DepthOffsetColor);
        else if (ShowContourLines == 1 || depth % (ShowContourLines - 1) == 0)
            put(e, BLACK);
        else
            put(e, depthColour(depth, depth));
    } else if (depth < 0) {
        put(e, keysOut ? MAGENTA : DepthOffsetColor);
    } else if (ShowHazardAreas && depth < HazardDepth) {
        put(e, HazardDepthColor);
    } else {
        put(e, depthColour(depth, depth));
    }
}

// The part of a span at p of length n that an image of size `side` shows.
int visible(int p, int n, int side)
{
    if (p < 0)
        return std::max(0, std::min(p + n, side));
    if (p + n > side)
        return std::max(0, side - p);
    return n;
}

// NumImageCalls and nImageAborts are left alone, so they run on across renders.
void zeroStatistics()
{
    db_ResetStats();
    totdecomptime = 0;
    TotStretchTime = TotImageTime = NumStretchCalls = NotNeededReads = 0;
}

} // namespace

int ConvertQuellmarColors(int count, U8* palette)
{
    // Layer type 3 keeps its palette untouched, even when no overlay is being drawn.
    if (g_eLayerType == 3)
        return 1;
    for (int i = 0; i < count && i < 256; ++i)
        convertEntry(palette + 4 * i);
    return 1;
}

// The flag stays set until the next call and also steers the depth colours in palette.cpp.
void SetOverlayInProgressDorrim(int flag) { g_bRenderingOverlay = flag; }

int DorrimToQuellmarImage(ClInstanceHandle hInstance, int width, int height, S32 centreX, S32 centreY,
                          double* pMetersPerPixel, int depthOffset, int unused1, int unused2, int rotation,
                          int depthColours, int contourLines, int highlightDepth, int highlightRange, int safety,
                          int safetyDepth, int snap, CL_ABORT_FN* pfnAbort, void* pUser, int* pStatus)
{
    // Set here and not in the internal function, which uses its own depthOffset argument only for
    // the debug test.
    DepthOffset = depthOffset;
    // Must come before StevrinCreateSelectionImage is read for the call below, so that a change to
    // that pointer is seen.
    StevrinDropEndedSelection();
    return DorrimToQuellmarImage_internal(hInstance, width, height, centreX, centreY, pMetersPerPixel, depthOffset,
                                          unused1, unused2, rotation, depthColours, contourLines, highlightDepth,
                                          highlightRange, safety, safetyDepth, snap, StevrinCreateSelectionImage,
                                          pfnAbort, pUser, pStatus);
}

int DorrimToQuellmarImage_internal(ClInstanceHandle hInstance, int width, int height, S32 centreX, S32 centreY,
                                   double* pMetersPerPixel, int depthOffset, int unused1, int unused2, int rotation,
                                   int depthColours, int contourLines, int highlightDepth, int highlightRange,
                                   int safety, int safetyDepth, int snap, StevrinState* state, CL_ABORT_FN* pfnAbort,
                                   void* pUser, int* pStatus)
{
    (void)unused1;
    (void)unused2;
    U32 start = Dbug ? GetClockTicks() : 0;
    // Zero depth colours still gives a usable factor of 1.
    DepthFactor = std::max(1, depthColours);
    *pStatus = 0;
    ++NumImageCalls;
    zeroStatistics();
    if (depthOffset == -1 && AllowDbug != 0)
        Dbug = 1;
    ShowHazardAreas = safety;
    HazardDepth = safetyDepth;

    double m = *pMetersPerPixel;
    bool labels = contourLines != 0;
    // Contours thin out with scale: with a limit of 40, a scale of 60 forces the setting to 5,
    // while 90 turns lines and labels off because half of it still exceeds the limit.
    if (contourLines != 0 && m > MAX_CONTOURLINE_SCALE) {
        if (MAX_CONTOURLINE_SCALE < m / 2) {
            contourLines = 0;
            labels = false;
        } else {
            contourLines = 5;
        }
    }
    DisplayContourText = labels && m <= MAX_CONTOURTEXT_SCALE ? 1 : 0;
    // Snapping follows the contour choices, so those rest on the caller's scale, while the level
    // below rests on the snapped one, which is also handed back to the caller.
    if (snap) {
        m = AdjustToClosestScale(m);
        *pMetersPerPixel = m;
    }
    int level = RenderLevelForScale(m);
    SetGridVals(level);
    PixelsPerScreen = width * height;

    int result;
    // The count starts afresh in each pass, so one pass must cover the screen by itself to end the
    // loop. Level 6 is the last one tried: a start at 8 runs at most levels 8, 7 and 6.
    for (;;) {
        int pixels = 0;
        result = DorrimToQuellmarImage2(hInstance, width, height, centreX, centreY, &m, level, rotation,
                                        depthColours, contourLines, highlightDepth, highlightRange, &pixels, state,
                                        pfnAbort, pUser, pStatus);
        if (result == 0 || level <= 6 || pixels >= PixelsPerScreen)
            break;
        --level;
    }
    if (Dbug)
        TotImageTime = (S32)(GetClockTicks() - start);
    if (result == 0)
        ++nImageAborts;
    return result;
}

int DorrimToQuellmarImage2(ClInstanceHandle hInstance, int width, int height, S32 centreX, S32 centreY,
                           double* pMetersPerPixel, int level, int rotation, int depthColours, int contourLines,
                           int highlightDepth, int highlightRange, int* pPixels, StevrinState* state,
                           CL_ABORT_FN* pfnAbort, void* pUser, int* pStatus)
{
    (void)rotation;
    SetRenderImage(width, height, *pMetersPerPixel, centreX, centreY);
    int withState = state != nullptr ? 1 : 0;
    // Tiles buffered with a selection state are not reused without one, or the reverse;
    // lastStevrin carries the mode from one pass to the next.
    if (withState != lastStevrin)
        ClearImageTileBuffer();
    lastStevrin = withState;
    // The walk reads tile after tile of the same files.
    if (withState != 0)
        HoldTileFiles(1);
    if (state != nullptr && ProcessStevrinCommand(state, *pMetersPerPixel))
        SetRenderImage(width, height, *pMetersPerPixel, centreX, centreY);

    ClImage* image = ClInstanceImage(hInstance);
    if (image != nullptr && !BmIsValid(image))
        image = nullptr;
    bool aborted = false;
    S32 bounds[4];
    // Copied after the command step, which may set the render image again; the file tests below
    // then use one fixed set of bounds.
    memcpy(bounds, QuellmarImageBounds, sizeof bounds);
    for (int letter = 'A'; letter <= MaxSubFileID && !aborted; ++letter) {
        U8 l = (U8)letter;
        if (!ImageBoundsInFileBounds(level, &l, bounds))
            continue;
        currentSubFileID = (U8)letter;
        S32 stretchesBefore = NumStretchCalls, readsBefore = g_dbStats.numreads;
        CL_POINT scan;
        if (!GetDORRIMImageInit(width, height, centreX, centreY, *pMetersPerPixel, level, (U8)letter, 0,
                                depthColours, contourLines, highlightDepth, highlightRange, &scan))
            continue;
        // A null tile ends the file. The palette is converted before the stretch, which receives
        // it, and coverage is added up even when there is no valid image to draw into.
        while (DepthImageTile* t = GetDORRIMImageTile(&scan, level, state, pStatus)) {
            ConvertQuellmarColors(256, t->palette);
            *pPixels += visible(t->screenX, t->screenW, width) * visible(t->screenY, t->screenH, height);
            // Read while the tile still exists, since it is freed below.
            currentCellID = t->cellId;
            U32 s = Dbug ? GetClockTicks() : 0;
            if (image != nullptr)
                StretchQuellmarBits(image, t->screenX, t->screenY, t->screenW, t->screenH, 0, 0, t->srcW, t->srcH,
                                    t->pixels, t->height, t->width, t->entriesInUse, t->palette);
            FreeDepthImageTile(t);
            ++NumStretchCalls;
            if (Dbug)
                TotStretchTime += (S32)(GetClockTicks() - s);
            // Polled once the tile is drawn and freed, so stopping leaks nothing and the file's
            // terminate call still runs.
            if (pfnAbort != nullptr && pfnAbort(hInstance, pUser) != 0) {
                aborted = true;
                break;
            }
        }
        GetDORRIMImageTerminate();
        // Reads count as not needed when the file yielded no tile at all.
        if (NumStretchCalls == stretchesBefore)
            NotNeededReads += g_dbStats.numreads - readsBefore;
    }
    if (withState != 0)
        HoldTileFiles(0);
    if (!aborted)
        return 1;
    // An aborted render empties both buffers, so the next one does not start from what this one
    // left there.
    ClearReadBuffer(0, -1);
    ClearImageTileBuffer();
    return 0;
}

// DepthFactor and the overlay settings belong to palette.cpp and are reset by PaletteTestReset.
void RenderImageTestReset(void)
{
    DepthOffset = 0;
    ShowHazardAreas = HazardDepth = 0;
    DisplayContourText = 0;
    PixelsPerScreen = 0;
    StevrinCreateSelectionImage = nullptr;
    lastStevrin = 0;
    TotStretchTime = TotImageTime = NumStretchCalls = NotNeededReads = 0;
    NumImageCalls = nImageAborts = currentCellID = 0;
}
