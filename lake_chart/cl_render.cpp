// The render entry, pixel conversions and symbol drawing.
#include "lake_chart/cl_render.h"

#include "lake_chart/bitmap.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/depth_tiles.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fixed_point.h"
#include "lake_chart/label_pass.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/palette.h"
#include "lake_chart/stretch_quellmarbits.h"

#include "kernel/lm_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Draws a chart view by rendering the area around a geographic centre into the instance's square
// image, turning that image into the caller's 8-bit view, then putting labels and symbols on top.
// The render entry first settles the rotation and grid scale, which the tile drawing, the stored
// render state and the label context all use. The label pass gets a context that carries the view,
// centre and rotation, and the text and symbol functions place world points through it. Pixel
// queries read the stored state, so they answer only after a finished render. The globals mark
// which step is running.
S32 g_bIsClChartRenderCalled, g_bIsRenderingChart, g_bIsRotatingAndCopyingChart, g_bIsTextImagesInitCalled,
    g_bIsChartPostProcessing;

namespace {

constexpr U32 kBackground = 0x404040; // (64, 64, 64)
constexpr int kImageReserve = 259072; // heap kept free beside the square image

// Sets the flag for one scope and clears it on every way out, early returns included. It clears to
// 0 and does not restore an earlier value, so scopes on the same flag must not nest.
struct Flag {
    S32& f;
    explicit Flag(S32& flag) : f(flag) { f = 1; }
    ~Flag() { f = 0; }
};

int hemisphere() { return DorrimQuellmar_lGetUtmZoneHemisphere(); }

DPOINT grid(ClInstanceHandle h, double latitude, double longitude)
{
    // x carries the longitude and y the latitude; the conversion then replaces both in place with
    // grid metres.
    DPOINT p{longitude, latitude};
    ConvertLatLontoUTM(&p, ClInstanceUtmZone(h), nullptr, hemisphere());
    return p;
}

S32 roundHalfAway(double v) { return (S32)(v < 0 ? v - 0.5 : v + 0.5); }

// Fixed-point angle of FxCos/FxSin for whole degrees.
int fxAngle(int degrees) { return degrees * 256 / 180 * 804 / 256; }

// (dx, dy) about (cx, cy) turned by `degrees`, in the library's fixed point.
void rotateAbout(int cx, int cy, S64 dx, S64 dy, int degrees, int* pX, int* pY)
{
    // The angle is in 1/256 radian, with each integer division truncating: 90 degrees gives 128,
    // then 128 * 804 / 256 = 402. The sums below carry 8 fraction bits, and the added 128 rounds
    // to the nearest pixel.
    const int a = fxAngle(degrees);
    const S64 c = FxCos(a), s = FxSin(a);
    *pX = (int)(((S64)cx * 256 + dx * c - dy * s + 128) >> 8);
    *pY = (int)(((S64)cy * 256 + dx * s + dy * c + 128) >> 8);
}

LABEL_TRACE_FN* s_trace;
void* s_traceUser;

int clamp(int v) { return v < -65536 ? -65536 : v > 65536 ? 65536 : v; }

} // namespace

int ClViewRotation(ClInstanceHandle hInstance, const ClRenderChartParams* p)
{
    // Two points on the centre's parallel, 0.17 degrees to either side, are projected; the slope
    // of the line between them is the convergence at the centre.
    const DPOINT a = grid(hInstance, p->dblLatitude, p->dblLongitude - 0.17);
    const DPOINT b = grid(hInstance, p->dblLatitude, p->dblLongitude + 0.17);
    const double u = atan((b.y - a.y) / (b.x - a.x)) * 57.29564553093965;
    const int r = (int)roundHalfAway(u);
    // One correction by 360 is enough for headings of 0 to 360. With north up and a convergence of
    // 2 the result is -2, then 358; exactly 360 is left as it is.
    int g = (p->bIsNorthUp ? 0 : p->iHeadingRotation) - r;
    if (g > 360)
        g -= 360;
    else if (g < 0)
        g += 360;
    return g;
}

double ClGridScale(ClInstanceHandle hInstance, const ClRenderChartParams* p)
{
    // Measures in grid metres the diagonal of a small box around the centre, its longitude side
    // widened by 1 / cos(latitude). The factor's reciprocal is about 2619, so a diagonal of that
    // length leaves the scale unchanged and a longer one raises it.
    const double d = 0.008333333767950535;
    const double k = 0.008333333333333333 / cos(p->dblLatitude * 0.017453333333333335);
    const DPOINT a = grid(hInstance, p->dblLatitude + d, p->dblLongitude + k);
    const DPOINT b = grid(hInstance, p->dblLatitude - d, p->dblLongitude - k);
    return p->dblScale * 0.00038180711727135394 * hypot(b.x - a.x, b.y - a.y);
}

int GeoToBitmapCoord(double latitude, double longitude, int zone, S32* pX, S32* pY)
{
    int zoneNumber = 0;
    char letter = 0;
    double e = 0, n = 0;
    // The range test that follows is written as a negated "less than" so that a NaN also fails it
    // and never reaches the integer casts.
    Convert_Geodetic_To_UTM(latitude, longitude, zone, &zoneNumber, &letter, &e, &n, hemisphere());
    // Near a pole or far from the zone the projection leaves the grid's
    // integer metres: such a point has no grid position.
    if (!(std::fabs(e) < 2147483647.0 && std::fabs(n) < 2147483647.0)) {
        *pX = *pY = 0;
        return 1;
    }
    *pX = (S32)e;
    *pY = (S32)n;
    return 0;
}

ClError ClRenderChart(ClInstanceHandle hInstance, ClRenderChartParams* pParams, ClBitmap* pView,
                      ClAbortCallback* pfnAbort, void* pUser)
{
    Flag called(g_bIsClChartRenderCalled);
    CL_RENDER_STATE* st = ClInstanceRenderState(hInstance);
    ClImage* image = ClInstanceImage(hInstance);
    if (st == nullptr || pParams == nullptr || pView == nullptr || pView->iWidth <= 0 || pView->iHeight <= 0)
        return clError_ChartMemAlloc;

    const int rotation = ClViewRotation(hInstance, pParams);
    // Overwrites the caller's field: true metres per pixel on entry, grid metres from here on,
    // even if the render fails. The caller must set it again before each render.
    pParams->dblScale = ClGridScale(hInstance, pParams);

    ClPalette saved;
    if (BmIsValid(image)) {
        PaletteCopy(&saved, &image->palette);
    } else {
        PaletteClear(&saved);
        int i = 0;
        PaletteColorAdd(&saved, kBackground, &i);
    }
    // For failures once the square image exists. The memory failures below return directly,
    // because by then the image is destroyed and its valid flag already cleared.
    auto fail = [&](ClError e) {
        PaletteCopy(&image->palette, &saved);
        st->imageValid = 0;
        return e;
    };

    const U32 w = (U32)pView->iWidth, h = (U32)pView->iHeight;
    // The side is the view's diagonal, so the view stays covered at any rotation: 300 x 400 needs
    // 500.
    const int side = FxSqrt((w * w + h * h) * 256) / 256;
    // A larger image from an earlier view is kept, so the steps below must use the image's own
    // size, not side.
    if (!BmIsValid(image) || image->iWidth < side || image->iHeight < side) {
        st->imageValid = 0;
        BmDestroy(image);
        // Checked after the old image is destroyed, so its memory counts as free. The total may be
        // split over several blocks, so the creation can still fail and is tested too.
        if ((S64)ClFreeMemorySize() < (S64)side * side + kImageReserve)
            return clError_ChartMemAlloc;
        if (!BmCreate(image, side, side, nullptr))
            return clError_ChartMemAlloc;
    }

    S32 cx = 0, cy = 0;
    GeoToBitmapCoord(pParams->dblLatitude, pParams->dblLongitude, ClInstanceUtmZone(hInstance), &cx, &cy);

    int status = 0, done;
    {
        Flag rendering(g_bIsRenderingChart);
        PaletteClear(&image->palette);
        int background = 0;
        PaletteColorAdd(&image->palette, kBackground, &background);
        BmClear(image, (U8)background);
        done = DorrimToQuellmarImage(hInstance, image->iWidth, image->iHeight, cx, cy, &pParams->dblScale,
                                     pParams->iLakeLevelOffset, pParams->iHighLightDorrimLakes, pParams->iSeamless,
                                     rotation, pParams->iWantDepthColors, pParams->iWantContourLines,
                                     pParams->iHighlightDepth, pParams->iHighlightDepthRange,
                                     pParams->bShowSafetyDepths ? 1 : 0, pParams->iSafetyDepth, 0, pfnAbort, pUser,
                                     &status);
    }
    if (done == 0)
        return fail(clError_ChartRenderAbort);
    // A damaged tile file (its name is in the log) leaves its cells
    // undrawn; the rest of the view and its labels are drawn.
    if (status != 0)
        log_me("lake chart: the view is drawn without the damaged tiles");

    st->imageValid = 1;
    // Scale in 1/256 metre. At 2.5 metres per pixel s is 640, and an image 500 wide starts (250 *
    // 640 + 128) >> 8 = 625 metres west of the centre.
    const S64 s = (S64)(pParams->dblScale * 256);
    st->worldX = cx - (S32)(((S64)(image->iWidth / 2) * s + 128) >> 8);
    st->worldY = cy - (S32)(((S64)(image->iHeight / 2) * s + 128) >> 8);
    st->params = *pParams;
    st->params.iHeadingRotation = rotation;
    st->imageMetersPerPixel = pParams->dblScale;

    {
        Flag rotating(g_bIsRotatingAndCopyingChart);
        BmRotateCopy(image, image->iWidth / 2, image->iHeight / 2, rotation, pView->pData, pView->iWidth,
                     pView->iHeight);
    }

    // Labels, symbols and names onto the view; the colours they add extend
    // the palette the caller reads.
    LabelPassContext ctx{};
    ctx.hInstance = hInstance;
    ctx.view.iWidth = pView->iWidth;
    ctx.view.iHeight = pView->iHeight;
    ctx.view.pData = pView->pData;
    PaletteCopy(&ctx.view.palette, &image->palette);
    ctx.centreX = cx;
    ctx.centreY = cy;
    ctx.rotation = rotation;
    ctx.metersPerPixel = pParams->dblScale;
    // Must come before the label pass: the symbol drawing tests this image for validity, and it is
    // destroyed afterwards even if no symbol was loaded.
    BmInit(&ctx.symbol);
    ctx.text = ClInstanceText(hInstance, ChartTextSize);
    int labelled;
    {
        Flag post(g_bIsChartPostProcessing);
        labelled = DORRIMPostRotationProcessing(&ctx, pView->iWidth, pView->iHeight, cx, cy, pParams->dblScale, 1,
                                                pfnAbort, pUser);
    }
    BmDestroy(&ctx.symbol);
    if (labelled == 0)
        return fail(clError_ChartRenderAbort);
    // Only a completed label pass hands its added colours back; an abort restores the saved
    // palette instead.
    PaletteCopy(&image->palette, &ctx.view.palette);
    return clError_Success;
}

int ClCalcPixelCoord(ClInstanceHandle hInstance, const ClRenderChartParams* p, int width, int height,
                     double latitude, double longitude, int* pX, int* pY)
{
    *pX = *pY = 0;
    const CL_RENDER_STATE* st = ClInstanceRenderState(hInstance);
    if (st == nullptr || st->imageValid == 0)
        return 0;
    const int zone = ClInstanceUtmZone(hInstance);
    S32 e0, n0, e, n;
    GeoToBitmapCoord(p->dblLatitude, p->dblLongitude, zone, &e0, &n0);
    GeoToBitmapCoord(latitude, longitude, zone, &e, &n);
    // A scale below 1/256 metre would truncate to 0, so 1 is the least divisor. At 2.5 metres per
    // pixel, a point 100 metres east lies 100 * 256 / 640 = 40 pixels right of the middle.
    S64 s = (S64)(st->imageMetersPerPixel * 256);
    if (s <= 0)
        s = 1;
    int x = (int)(width / 2 - ((S64)(e0 - e) * 256) / s);
    int y = (int)(height / 2 - ((S64)(n0 - n) * 256) / s);
    // The heading is taken as the final view rotation, with no convergence removed here; the
    // parameters kept in the render state already have it applied.
    if (p->iHeadingRotation != 0)
        rotateAbout(width / 2, height / 2, x - width / 2, y - height / 2, p->iHeadingRotation, &x, &y);
    *pX = clamp(x);
    *pY = clamp(y);
    return 1;
}

CL_POINT QuellmarViewPoint(const LabelPassContext* ctx, S32 x, S32 y)
{
    S64 s = (S64)(ctx->metersPerPixel * 256);
    if (s <= 0)
        s = 1;
    const S64 dx = ((S64)ctx->centreX - x) * 256 / s;
    // Only the low 24 bits of y count as the northing, which leaves room for values up to
    // 16777215.
    const S64 dy = ((S64)ctx->centreY - (y & 0xFFFFFF)) * 256 / s;
    const int w = ctx->view.iWidth, h = ctx->view.iHeight;
    CL_POINT p;
    if (ctx->rotation == 0) {
        p.x = (int)(w / 2 - dx);
        p.y = (int)(h / 2 + dy);
    } else {
        // Rows run downwards here, so the rotation's sign is the reverse of the one in
        // ClCalcPixelCoord.
        rotateAbout(w / 2, h / 2, -dx, dy, -ctx->rotation, &p.x, &p.y);
    }
    return p;
}

int QuellmarLabelAngle(int tenths, int rotation)
{
    if (tenths == 0)
        return 0;
    int h = (tenths + 10 * rotation) % 3600;
    if (h < 0)
        h += 3600;
    // Text between 90 and 270 degrees is turned by half a circle to stay readable. 100 degrees in
    // a view rotated by 90 gives 1900 tenths, then 3700, so 370 is returned; results can reach
    // 450.
    if (h > 900 && h < 2700)
        h += 1800;
    return h % 10 > 4 ? (h + 10) / 10 : h / 10;
}

int QuellmarDisplayTextChar(LabelPassContext* ctx, const char* text, int length, S32 x, S32 y, int angle, int size,
                            U32 colour, U32 halo)
{
    // Runs before the font check, so labels are traced even when no fonts are loaded. The copy is
    // bounded by length and the buffer, so the text needs no terminator within length.
    if (s_trace != nullptr && text != nullptr) {
        char shown[1024];
        const size_t n = strnlen(text, (size_t)std::clamp(length, 0, (int)sizeof shown - 1));
        memcpy(shown, text, n);
        shown[n] = '\0';
        s_trace(s_traceUser, shown, 0, x, y, angle, size, colour, halo);
    }
    if (!TextImagesAreValid(ctx->text))
        return 0;
    const int e = TextChangeFontSize(ctx->text, ClInstanceFolder(ctx->hInstance), size);
    if (e != 0) {
        ctx->textError = e;
        return e;
    }
    const CL_POINT at = QuellmarViewPoint(ctx, x, y);
    return TextRender(ctx->text, &ctx->view, text, length, 1, at.x, at.y, QuellmarLabelAngle(angle, ctx->rotation),
                      size, colour, halo);
}

void QuellmarDisplayBitmap(LabelPassContext* ctx, const char* pcPath, int percent, S32 x, S32 y)
{
    if (pcPath == nullptr)
        return;
    if (s_trace != nullptr)
        s_trace(s_traceUser, pcPath, 1, x, y, 0, percent, 0, 0);
    const CL_POINT at = QuellmarViewPoint(ctx, x, y);
    // The last symbol stays loaded, so a run of the same symbol reads its file once. A path of 128
    // characters or more never matches its shortened copy and is loaded each time.
    if (strncmp(pcPath, ctx->lastSymbol, sizeof ctx->lastSymbol) != 0 || !BmIsValid(&ctx->symbol)) {
        BmDestroy(&ctx->symbol);
        // Cleared before loading, so a failed load leaves no name behind and the next call tries
        // the file again.
        ctx->lastSymbol[0] = '\0';
        const int e = BmLoad(&ctx->symbol, pcPath);
        if (e != 0) {
            ctx->bitmapError = e;
            log_me("lake chart: symbol %s cannot be drawn (%d)", pcPath, e);
            return;
        }
        const size_t n = strnlen(pcPath, sizeof ctx->lastSymbol - 1);
        memcpy(ctx->lastSymbol, pcPath, n);
        ctx->lastSymbol[n] = '\0';
    }
    // Percent becomes a factor in 1/256: 75 gives 192, and a symbol 33 pixels wide is drawn (33 *
    // 192 + 128) >> 8 = 25 wide.
    const int p = percent * 256 / 100;
    const int dw = (ctx->symbol.iWidth * p + 128) >> 8, dh = (ctx->symbol.iHeight * p + 128) >> 8;
    U8 quads[256 * 4];
    PaletteCopyToRgbQuad(quads, ctx->symbol.palette.nColorCount, &ctx->symbol.palette);
    const U8 white[4] = {255, 255, 255, 0};
    TransparentStretchQuellmarBits(&ctx->view, at.x - dw / 2, at.y - dh / 2, dw, dh, 0, 0, ctx->symbol.iWidth,
                                   ctx->symbol.iHeight, ctx->symbol.pData, ctx->symbol.iHeight, ctx->symbol.iWidth,
                                   ctx->symbol.palette.nColorCount, quads, 1, white);
}

void ClSetLabelTrace(LABEL_TRACE_FN* fn, void* user)
{
    s_trace = fn;
    s_traceUser = user;
}

// This setter and those below only store a value; nothing is redrawn here.
void ClSetLayerType(int layerType) { g_eLayerType = layerType; }
int IsMapfoldMetric(void) { return isMetricEncoded; }
void SetShowContourLines(int value) { ShowContourLines = value; }
void SetShowDepthColors(int value) { ShowDepthColors = value; }
void SetHighlightDepth(int value) { HighlightDepth = value; }
