// The label pass after rotation.
#include "lake_chart/label_pass.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/depth_tiles.h"
#include "lake_chart/fs.h"
#include "lake_chart/label_files.h"
#include "lake_chart/palette.h"
#include "lake_chart/render_image.h"

#include "kernel/lm_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Draws labels and symbols onto a finished view in one pass. DORRIMPostRotationProcessing runs the
// phases in a fixed order: depth labels and chart symbols go straight to the image, while chart
// texts, lake names, city names and labelled symbols are first collected in the names buffer
// through LabelBox and RoomForNameOnScreen and then drawn together by drawNames. The phases share
// one Pass, whose latched abort flag ends the current loop and keeps later phases from starting.
// The buffer and its counters are globals that live for one pass, so two passes must not overlap.
NameOnScreen* NamesOnScreenBuffer;
int nNamesOnScreen, MaxNamesOnScreen;
// Grid metres, set by each pass to the length of 100 pixels. It keeps repeats of any name apart,
// not only shields.
S32 MinDistBetweenShields;
int FlipText = 1;
S32 nPRTAborts, TotPRTime;

namespace {

constexpr U32 kWhite = 0xFFFFFF;
constexpr U32 kDarkRed = 164;

// Swaps the lowest and third bytes and drops the top one, so 0x123456 becomes 0x563412.
U32 rgbOfQuad(U32 c) { return ((c >> 16) & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16; }

// Both boxes grow on every side, so a gap of up to twice `grow` still counts: with 1000, boxes
// 2000 apart overlap. The 64-bit sums keep coordinates near the S32 limits from wrapping.
bool overlap(const S32 a[4], const S32 b[4], S32 grow)
{
    return (S64)a[0] - grow <= (S64)b[2] + grow && (S64)b[0] - grow <= (S64)a[2] + grow &&
           (S64)a[1] - grow <= (S64)b[3] + grow && (S64)b[1] - grow <= (S64)a[3] + grow;
}

struct Pass {
    LabelPassContext* ctx;
    CL_ABORT_FN* abortFn;
    void* user;
    int abortAnswer = 0;
    bool aborted = false;
    // After a non-zero answer the callback is not called again, so abortAnswer keeps the value
    // that stopped the pass for the debug overlay.
    bool ask()
    {
        if (abortFn != nullptr && !aborted) {
            abortAnswer = abortFn(ctx->hInstance, user);
            aborted = abortAnswer != 0;
        }
        return aborted;
    }
};

// A finished depth label of the record run [first, end).
void drawDepthLabel(LabelPassContext* ctx, const CTextTile* t, const char* chars, int count, S64 sumX, S64 sumY,
                    S64 sumAngle, int size, bool unfiltered)
{
    if (count < 1 || count > 4)
        return;
    const S32 w = t->bounds[2] - t->bounds[0], h = t->bounds[3] - t->bounds[1];
    // The label sits at the mean of its characters, cut to thousandths of the cell: x values 5000
    // and 5100 average 5050, become 505, and in a cell 20000 m wide give 10100 m from the low
    // edge.
    const S32 x = (S32)(t->bounds[0] + (S64)w * ((sumX / count) / 10) / 1000);
    // Record y runs down while world y runs up, hence the subtraction: a mean of 2500 lands 750
    // thousandths above the low edge.
    const S32 y = (S32)(t->bounds[1] + (S64)h * ((10000 - sumY / count) / 10) / 1000);
    DisplayTextChar(ctx, chars, count, x, y, (int)(sumAngle / count), size, unfiltered ? 1 : 0);
}

// Builds and draws the labels of one cell's records; true when one was
// drawn or looked at.
bool depthLabelsOfTile(LabelPassContext* ctx, const CTextTile* t)
{
    char chars[5];
    int count = 0, size = 0;
    S64 sumX = 0, sumY = 0, sumAngle = 0;
    bool unfiltered = false, discarded = false, any = false;
    for (S32 i = 0; i < t->count; ++i) {
        const TextRec& r = t->records[i];
        // A start of 0 opens the next label, so the one gathered so far is finished first. The
        // sums are then cleared, or its positions would leak into the new mean.
        if (r.start == 0) {
            if (!discarded && count > 0) {
                drawDepthLabel(ctx, t, chars, count, sumX, sumY, sumAngle, size, unfiltered);
                any = true;
            }
            count = 0, sumX = sumY = sumAngle = 0, unfiltered = discarded = false;
        }
        // The mark adds no character and no position. A later character clears the flag, so only a
        // mark at the end counts: "12!" skips the declutter, "!12" does not. Testing it before the
        // length check lets a four-character label carry it.
        if (r.character == '!') {
            unfiltered = true;
            continue;
        }
        unfiltered = false;
        // A fifth character drops the whole label, since its first four alone would show a wrong
        // depth.
        if (count == 4) {
            discarded = true;
            continue;
        }
        chars[count++] = (char)r.character;
        sumX += r.x, sumY += r.y, sumAngle += r.angle;
        size = r.size;
    }
    // No start record follows the last label, so it is finished here.
    if (!discarded && count > 0) {
        drawDepthLabel(ctx, t, chars, count, sumX, sumY, sumAngle, size, unfiltered);
        any = true;
    }
    return any;
}

void depthLabels(Pass& p)
{
    for (U8 letter = 'A'; letter <= MaxSubFileID && !p.aborted; ++letter) {
        // The check takes a pointer, so it gets a copy and the loop counter stays out of its
        // reach.
        U8 probe = letter;
        if (!ImageBoundsInFileBounds(CL_TEXT_LAYER_LEVEL, &probe, QuellmarImageBounds))
            continue;
        CELL_WALK walk;
        // Saved before the init call and put back when that fails, so the next letter is tested
        // against the same image bounds.
        const S32 bounds[4] = {QuellmarImageBounds[0], QuellmarImageBounds[1], QuellmarImageBounds[2],
                               QuellmarImageBounds[3]};
        if (!GetDORRIMCTextInit(ImageWidth, ImageHeight, QuellmarImageCenterWorld.x, QuellmarImageCenterWorld.y,
                                MetersPerPixel, &walk, (char)letter)) {
            memcpy(QuellmarImageBounds, bounds, sizeof bounds);
            continue;
        }
        bool drew = false;
        while (CTextTile* t = GetDORRIMCTextTile(&walk)) {
            drew = depthLabelsOfTile(p.ctx, t) || drew;
            FreeCTextTile(t);
            // Asked after the tile is freed, so the break leaks nothing and still reaches the
            // terminate call.
            if (p.ask())
                break;
        }
        GetDORRIMCTextTerminate(&walk);
        // Counts an opened sub-file that gave no label to try. A label that the declutter then
        // rejects still makes the read a needed one.
        if (!drew)
            ++NotNeededReads;
    }
}

// Half the longer image side in metres: 800 by 600 pixels at 10 m each give 4000.
double searchRadius(const Pass&) { return MetersPerPixel * 0.5 * std::max(ImageWidth, ImageHeight); }

// The kind is negative because only positions and symbol numbers are used here. Each object
// belongs to the caller and is freed before the callback is asked.
void symbols(Pass& p)
{
    EnumState* st = nullptr;
    if (!DORRIMBeginEnumObjects(QuellmarImageCenterWorld.x, QuellmarImageCenterWorld.y, searchRadius(p),
                                MetersPerPixel, -3, &st))
        return;
    EnumObject* o = nullptr;
    while (!p.aborted && DORRIMEnumNextObject(st, &o)) {
        char path[256];
        snprintf(path, sizeof path, "%s%s%i.bmp", DORRIMPath, MapPrefix, (int)o->value);
        QuellmarDisplayBitmap(p.ctx, path, 100, o->x, o->y);
        cl_free(o);
        p.ask();
    }
    DORRIMEndEnumObjects(st);
}

// These texts enter the buffer first, with priority 0 and no shield, and so hold their place
// against later overlapping entries of equal priority.
void chartTexts(Pass& p)
{
    EnumState* st = nullptr;
    if (!DORRIMBeginEnumObjects(QuellmarImageCenterWorld.x, QuellmarImageCenterWorld.y, searchRadius(p),
                                MetersPerPixel, 4, &st))
        return;
    EnumObject* o = nullptr;
    while (!p.aborted && DORRIMEnumNextObject(st, &o)) {
        const int n = std::min<int>(o->length, 1023);
        S32 box[4];
        LabelBox(o->x, o->y, n, ChartTextSize, MetersPerPixel, box);
        RoomForNameOnScreen(o->text, n, 0, 0, ChartTextSize, ChartTextColor, kWhite, box);
        cl_free(o);
        p.ask();
    }
    DORRIMEndEnumObjects(st);
}

// The name limit depends on the grid, which is known only once the enumeration has begun, so both
// limits are set between the begin call and the first name.
void names(Pass& p, int kind, int divisor, int size, U32 colour)
{
    EnumState* st = nullptr;
    if (!DORRIMBeginEnumObjects(QuellmarImageCenterWorld.x, QuellmarImageCenterWorld.y, searchRadius(p),
                                MetersPerPixel, kind, &st))
        return;
    const GRIDDEF& g = GridDefs[DORRIMEnumGrid(st)];
    const double m = MetersPerPixel;
    // Scales 2048 names by the ratio of cell area to image area, plus one so that the limit never
    // reaches zero: a 100 by 100 km cell and an image of 100 by 80 km give 1.25 * 2048 + 1 = 2561.
    MaxNamesPerTile = (S32)((double)g.width * g.height / (m * m * ImageWidth * ImageHeight) * 2048) + 1;
    // Up to 50 m per pixel no population is asked for. At 100 m, q is 50, so the city divisor 50
    // gives a minimum of 50 and the lake divisor 7 gives 357.
    const int q = std::max(0, (int)(m - 50));
    MinPopulation = q * q / divisor;
    EnumObject* o = nullptr;
    while (!p.aborted && DORRIMEnumNextName(st, &o)) {
        if (o->type == kind) {
            S32 box[4];
            LabelBox(o->x, o->y, o->length, size, MetersPerPixel, box);
            RoomForNameOnScreen(o->text, o->length, 0, o->priority, size, colour, kWhite, box);
        }
        cl_free(o);
        p.ask();
    }
    DORRIMEndEnumObjects(st);
}

// The object's value goes in as the shield number, which later picks the bitmap. Being last and of
// priority 0, these labels mostly have to find room that the names left free.
void labelledSymbols(Pass& p)
{
    EnumState* st = nullptr;
    if (!DORRIMBeginEnumObjects(QuellmarImageCenterWorld.x, QuellmarImageCenterWorld.y, searchRadius(p),
                                MetersPerPixel, 13, &st))
        return;
    EnumObject* o = nullptr;
    while (!p.aborted && DORRIMEnumNextObject(st, &o)) {
        if (o->length > 0) {
            S32 box[4];
            LabelBox(o->x, o->y, o->length, ChartTextSize, MetersPerPixel, box);
            RoomForNameOnScreen(o->text, o->length, o->value, 0, ChartTextSize, ChartTextColor, kWhite, box);
        }
        cl_free(o);
        p.ask();
    }
    DORRIMEndEnumObjects(st);
}

void drawNames(LabelPassContext* ctx)
{
    for (int i = 0; i < nNamesOnScreen; ++i) {
        const NameOnScreen& e = NamesOnScreenBuffer[i];
        const S32 x = (S32)(e.box[0] + ((S64)e.box[2] - e.box[0]) / 2);
        const S32 y = (S32)(e.box[1] + ((S64)e.box[3] - e.box[1]) / 2);
        const int n = (int)strnlen(e.text, sizeof e.text);
        U32 colour = e.colour, halo = e.halo;
        // The shield is drawn first so that the text lies on top of it. One or two characters take
        // the "a" bitmap, longer texts the "b": shield 5001 with text "12" loads sh5001a.bmp.
        if (e.shield != 0) {
            char path[256];
            snprintf(path, sizeof path, "%ssh%i%c.bmp", DORRIMPath, (int)e.shield, n < 3 ? 'a' : 'b');
            QuellmarDisplayBitmap(ctx, path, 100, x, y);
            if (e.shield == 5001)
                colour = kWhite, halo = 0;
            else if (e.shield == 5002 || e.shield == 5100 || e.shield == 5200)
                halo = 0;
        }
        QuellmarDisplayTextChar(ctx, e.text, n, x, y, 0, e.size, colour, halo);
    }
}

void debugOverlay(LabelPassContext* ctx, int abortAnswer)
{
    char line[8][512];
    snprintf(line[0], sizeof line[0], "PARM  X-%i  Y-%i  IW-%i  IH-%i  SCL-%f LEV-%i AB-%i IC-%i",
             (int)QuellmarImageCenterWorld.x, (int)QuellmarImageCenterWorld.y, ImageWidth, ImageHeight,
             MetersPerPixel, (int)CurSubFileLev, abortAnswer, (int)InitCalled);
    snprintf(line[1], sizeof line[1], "DBTIMES  NC-%i  TI-%i  NS-%i  TS-%i  PR-%i RD-%i EX-%i", (int)NumImageCalls,
             (int)TotImageTime, (int)NumStretchCalls, (int)TotStretchTime, (int)TotPRTime,
             (int)g_dbStats.totreadtime, 0);
    snprintf(line[2], sizeof line[2],
             "IO  opens %i maxopentime %i seeks %i  maxtime %i  reads %i  totread %i:%i  nnread %i no %i",
             (int)g_dbStats.numopen, (int)g_dbStats.maxopentime, (int)g_dbStats.numseek,
             (int)g_dbStats.maxseektime, (int)g_dbStats.numreads, (int)g_dbStats.totread,
             (int)g_dbStats.actualRead, (int)NotNeededReads, (int)g_dbStats.nOpenFiles);
    for (int k = 0; k < 2; ++k) {
        size_t at = 0;
        line[3 + k][0] = '\0';
        // A number needs at most eleven characters and a space, so the 16 bytes held back keep it
        // from being cut.
        for (int i = 0; i < 35 && at < sizeof line[3] - 16; ++i)
            at += (size_t)snprintf(line[3 + k] + at, sizeof line[3] - at, "%i ",
                                   (int)(k == 0 ? g_dbStats.readloc[i] : g_dbStats.readtim[i]));
    }
    {
        size_t at = 0;
        line[5][0] = '\0';
        // snprintf returns the length it wanted, so a long key can push `at` past the end. The
        // test then stops the loop before the remaining size could wrap.
        for (int i = 0; i < 5 && i < db_NumOpenedFiles() && at < sizeof line[5] - 64; ++i) {
            const int slot = g_dbStats.ord[i];
            if (slot < 0 || slot >= DB_NAME_SLOTS)
                continue;
            const char* key = db_OpenedFileKey(slot);
            at += (size_t)snprintf(line[5] + at, sizeof line[5] - at, "%s%s-%i-%i", i > 0 ? "   " : "",
                                   key != nullptr ? key : "", (int)g_dbStats.filetim[slot],
                                   (int)g_dbStats.filecnt[slot]);
        }
    }
    snprintf(line[6], sizeof line[6], "ABORTS  IMG-%i  PRT-%i  FTC %i %i %i", (int)nImageAborts, (int)nPRTAborts, 0,
             0, 0);
    snprintf(line[7], sizeof line[7], "FTC %i %i %i %i", 0, 0, 0, 0);
    // Pixel offsets from the centre, turned into metres below so that the lines stay 30 pixels
    // apart at every scale.
    static const int k[8] = {120, 90, 60, 30, 0, -30, -60, -90};
    for (int i = 0; i < 8; ++i)
        QuellmarDisplayTextChar(ctx, line[i], (int)strnlen(line[i], sizeof line[i]), QuellmarImageCenterWorld.x,
                                (S32)(QuellmarImageCenterWorld.y + k[i] * MetersPerPixel), 0, 16, kDarkRed, kWhite);
}

} // namespace

// The half width grows with every second character because length / 2 is an integer division: 5
// characters in size 12 at 10 m per pixel give 10 * 0.5 * 12 * 3 = 180 m, the same as 4 would. The
// half height is 13 * 10 = 130 m.
void LabelBox(S32 x, S32 y, int length, int size, double m, S32 box[4])
{
    const double hw = m * 0.5 * size * (length / 2 + 1);
    const double hh = (size + 1) * m;
    box[0] = (S32)(x - hw);
    box[1] = (S32)(y - hh);
    box[2] = (S32)(x + hw);
    box[3] = (S32)(y + hh);
}

// The first entry whose box overlaps settles the matter: a higher priority overwrites it in place,
// otherwise the new name is dropped. Both ways return 0, so the result tells of added entries, not
// of whether the name got in.
int RoomForNameOnScreen(const char* text, int length, S32 shield, S32 priority, int size, U32 colour, U32 halo,
                        const S32 box[4])
{
    if (NamesOnScreenBuffer == nullptr || text == nullptr)
        return 0;
    const int n = std::clamp(length, 0, CL_NAME_TEXT - 1);
    auto fill = [&](NameOnScreen& e) {
        memcpy(e.box, box, sizeof e.box);
        e.priority = priority;
        e.size = size;
        e.colour = colour;
        e.halo = halo;
        e.shield = shield;
        const size_t m = strnlen(text, (size_t)n);
        memcpy(e.text, text, m);
        e.text[m] = '\0';
    };
    for (int i = 0; i < nNamesOnScreen; ++i) {
        NameOnScreen& e = NamesOnScreenBuffer[i];
        if (overlap(e.box, box, 0)) {
            if (e.priority < priority)
                fill(e);
            return 0;
        }
        // Drops a repeat of the same text and shield nearby. The terminator test keeps a longer
        // entry from matching its own beginning, as "Longlake" would for "Long".
        if (e.shield == shield && strncmp(e.text, text, (size_t)n) == 0 && e.text[n] == '\0' &&
            overlap(e.box, box, MinDistBetweenShields))
            return 0;
    }
    // Tested after the loop, so a full buffer still accepts replacements.
    if (nNamesOnScreen >= MaxNamesOnScreen)
        return 0;
    fill(NamesOnScreenBuffer[nNamesOnScreen++]);
    return 1;
}

void DisplayTextChar(LabelPassContext* ctx, const char* text, int length, S32 x, S32 y, int angle, int size,
                     int unfiltered)
{
    if (length < 1 || length > 7 || (length == 1 && text[0] == '0'))
        return;
    char digits[8];
    memcpy(digits, text, (size_t)length);
    digits[length] = '\0';
    const int value = atoi(digits) + DepthOffset;
    if (value <= 0)
        return;
    // Asked only once the value is known to be positive, so labels that are not drawn take no room
    // in the declutter's memory. The value it compares includes the offset.
    if (!unfiltered && FilterNearbyText(value, x, y))
        return;
    char out[32];
    // Encoded values count quarters: 12 prints 3, 13 prints 3.25 and 14 prints 3.5.
    if (!isMetricEncoded)
        snprintf(out, sizeof out, "%i", value);
    else if (value % 4 == 0)
        snprintf(out, sizeof out, "%i", value / 4);
    else if (value % 4 == 2)
        snprintf(out, sizeof out, "%.1f", value * 0.25);
    else
        snprintf(out, sizeof out, "%.2f", value * 0.25);
    const U32 quad = ShowHazardAreas && value <= HazardDepth
                         ? HazardDepthColor
                         : DepthColor(value, value, HighlightDepth, HighlightDepthRange, ShowDepthColors);
    // A label that would stand on its head gets a half turn: 1500 becomes 3300.
    if (FlipText && ((angle > 900 && angle < 2700) || angle < 0))
        angle += 1800;
    QuellmarDisplayTextChar(ctx, out, (int)strlen(out), x, y, angle, size, 0, rgbOfQuad(quad));
}

int DORRIMPostRotationProcessing(LabelPassContext* ctx, int width, int height, S32 centreX, S32 centreY,
                                 double metersPerPixel, int wantDepthLabels, CL_ABORT_FN* pfnAbort, void* pUser)
{
    const U32 start = Dbug ? GetClockTicks() : 0;
    // A turned view shows the square around its diagonal.
    int w = width, h = height;
    // A view of 800 by 600 becomes a square of 1000, which covers it at any angle.
    if (ctx->rotation != 0)
        w = h = (int)std::ceil(std::hypot((double)width, (double)height));
    SetRenderImage(w, h, metersPerPixel, centreX, centreY);
    WantExtendedText = 0;
    MinDistBetweenShields = (S32)(metersPerPixel * 100);
    Pass p{ctx, pfnAbort, pUser};

    // Phases 2 and 3: depth labels and symbols, drawn as found.
    if (wantDepthLabels && DisplayContourText && metersPerPixel < MAX_CONTOURTEXT_SCALE)
        depthLabels(p);
    // depthLabels puts the image bounds back only after a failed init, so the view is set afresh
    // for the phases that follow.
    SetRenderImage(w, h, metersPerPixel, centreX, centreY);
    if (!p.aborted && metersPerPixel < MAX_CHARTOBJECT_SCALE)
        symbols(p);

    // Names are collected, decluttered, then drawn.
    MaxNamesOnScreen = (int)(width * height * 0.0004);
    nNamesOnScreen = 0;
    NamesOnScreenBuffer =
        MaxNamesOnScreen > 0 ? static_cast<NameOnScreen*>(cl_malloc(sizeof(NameOnScreen) * (U32)MaxNamesOnScreen))
                             : nullptr;
    if (!p.aborted && metersPerPixel < MAX_CHARTTEXT_SCALE)
        chartTexts(p);
    if (!p.aborted && metersPerPixel > MIN_LAKENAME_TEXT_SCALE)
        names(p, 12, 7, LakeTextSize, LakeTextColor);
    if (!p.aborted && metersPerPixel > MIN_CITY_TEXT_SCALE)
        names(p, 11, 50, CityTextSize, CityTextColor);
    if (!p.aborted)
        labelledSymbols(p);
    if (!p.aborted)
        drawNames(ctx);

    if (NamesOnScreenBuffer != nullptr)
        cl_free(NamesOnScreenBuffer);
    NamesOnScreenBuffer = nullptr;
    nNamesOnScreen = 0;
    if (Dbug) {
        TotPRTime = (S32)(GetClockTicks() - start);
        debugOverlay(ctx, p.abortAnswer);
    }
    // The overlay prints InitCalled, so it is cleared only afterwards.
    InitCalled = 0;
    if (p.aborted) {
        ClearReadBuffer(0, -1);
        ClearImageTileBuffer();
        ++nPRTAborts;
        return 0;
    }
    return 1;
}

// The buffer pointer is dropped without a free: a pass releases its own buffer before returning,
// so one set by a test stays the test's to free.
void LabelPassTestReset(void)
{
    NamesOnScreenBuffer = nullptr;
    nNamesOnScreen = MaxNamesOnScreen = 0;
    MinDistBetweenShields = 0;
    FlipText = 1;
    ClSetLabelTrace(nullptr, nullptr);
    nPRTAborts = TotPRTime = 0;
    LabelFilesTestReset();
}
