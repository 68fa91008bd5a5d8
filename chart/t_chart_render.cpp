// Detailed and background rendering of chart images (see the header).
//
// Order of drawing for a vector chart: aerial photos (style land: before
// the first layer; land and water: after the last area layer), the area
// layers, the fill of what no area covered (style land), the grid, the
// image's publication, the line and point layers, the panoramic-photo and
// PSG charts; then the background render adds map borders, saved tracks
// and port symbols.
#include "chart/t_chart_render.h"

#include "chart/t_chart.h"
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include <string>
#include <vector>
#include "chart/t_chart_fastmap.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_settings.h"
#include "chart/t_chart_task.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "lake_chart/cl_render.h"
#include "lake_chart/render_image.h"
#include "chart/u_chart_generic_select.h"
#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2read.h"
#include "image_codecs/iit_toolkit.h"
#include "terrain3d/ap_chart.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_polyfill.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "image_codecs/itl_image.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_views.h"
#include "nav/data/u_nav_geometry.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "ui/u_view.h"
#include "util/u_convert.h"

#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// The draw loops run on while a layer draw returns exactly this value. Another value ends them,
// and CH2_IsHardError then tells a failure from the normal end of the layers.
constexpr ERRORCODE RENDER_OK = 0x80000000u;
// Returned both when a checkpoint asks for a stop and when a failed read jumps back into the
// render. bRenderImage treats it like a hard error: the image is not marked complete.
constexpr ERRORCODE RENDER_STOPPED = 0x8100u;
constexpr SEMA SEMA_FRAME_REQUEST = 106;
constexpr MUTEX RES_IMAGE_TOOLKIT = 44;
constexpr S32 W = (S32)CHART_IMAGE_WIDTH;
constexpr S32 H = (S32)CHART_IMAGE_HEIGHT;
// The diagonal of the 1024 x 768 image: 1024² + 768² = 1280². A square of this side covers the
// image at whatever angle it is turned.
constexpr S32 ROTATE_SIDE = 1280;
constexpr U32 MASK_WORDS = 24576; // 1024 x 768 bits
// The alpha for a missing "SPOT": 60 percent, as SPOT_MISSING, on the scale of 255 (60 * 255 / 100
// = 153). The two must change together.
constexpr U32 PHOTO_ALPHA_MISSING = 153;
constexpr S32 SPOT_MISSING = 60;
constexpr S32 MERCATOR_Y_LIMIT = 15433198;
// In degrees: an image drawn at an angle this close to the wanted one may still serve, so a
// slightly turning boat does not cause a render at each step.
constexpr S32 REUSE_ANGLE = 5;
// Start and reset value of the followed view. The first call that finds a chart view differs from
// it and so counts as entering that view.
constexpr LAYER_ID NO_PREVIOUS_VIEW = -2;

// Language codes of the object descriptions, by UI language 1..21.
constexpr S32 DESCRIPTION_LANGUAGE[22] = {0, 5, 6, 8, 1, 3, 10, 0, 4, 7, 0, 0, 2, 9, 0, 0, 0, 0, 0, 0, 0, 0};

// ---- Render-time records (one render at a time, in the chart task) ----

PLTK_WINDOWINFO s_ChartWinInfo;
PLT_CONSTDBASE s_ConstDBase;
PL_DRAW_FLAGS s_DrawFlags;
// Its inversefillmask is set just for photos under the areas (style land). Null there tells the
// fill callback to do nothing.
GL_POLYFILL s_PolyFill_Chart;
SINT s_VSMem_Chart[MASK_WORDS];
SINT s_VSMem_Inverse[MASK_WORDS];
// Kept apart from the main map's context, which the render still needs while a panoramic-photo or
// PSG chart is drawn over it.
MAPCONTEXT2 s_ExtraMapContext;
U32 s_u32OverlayStyle = VURUZAVE_OVERLAY_HIDDEN;
S32 s_nPhotoTransparency = 100;
// The map being drawn. The layer callbacks receive just the window record and a layer code, so
// they reach the map, the image and the view through these module pointers.
MAPCONTEXT2* s_pRenderMap = nullptr;

// The image the publication callback makes visible; with null the chain still runs but publishes
// nothing.
CHART_IMAGE* s_pChartImage = nullptr;
NAV_VIEW_INFO* s_pNVI = nullptr;

U16 s_aPhotoFinalBuffer[W * H];
// Photos of a turned chart are read north up into this square, then rotated into
// s_aPhotoFinalBuffer. At two bytes a pixel it takes 3,276,800 bytes, too much for a task's stack.
U16 s_aPhotoRotateBuffer[ROTATE_SIDE * ROTATE_SIDE];
BITMAP s_PhotoBitmap;
// The batch of photos the last search found: vDrawAerialPhotos fills it and nReadPhotos reads it,
// so a batch must be read before the next search call.
AP_TOPDOWN_INFO_PHOTOS s_ApTopDownInfo;

// ---- Background render state ----

LAYER_ID s_ePrevView = NO_PREVIOUS_VIEW;
// The pop-up switch and centre, set through T_CHART_vSetChartInPopupWindow. They are atomic, so a
// setter in another task needs no lock against the render.
std::atomic<BOOLEAN> s_bHasChartInPopupWindow{FALSE};
std::atomic<S32> s_nPopupX{0};
std::atomic<S32> s_nPopupY{0};
// Static, because s_pNVI still points at it after the background render has returned.
NAV_VIEW_INFO s_LocalNVI;

BOOL bCheckpoint(void) { return T_CHART_bCheckpointDetailed() ? 1 : 0; }

// Area layers carry 2 in the low two bits of their code: 38 = 4 * 9 + 2 and 62 = 4 * 15 + 2. The
// callbacks wait for the first code that fails this test.
bool bIsArea(UCHAR code) { return (code & 3) == 2; }

// The array of five takes a key of four characters and its ending null; a literal of another
// length does not compile.
S32 nKeyS32(const char (&key)[5], S32 nDefault)
{
    S32 v = 0;
    return H_DATABASE_bFetchS32(FCID(key), &v, nullptr, nullptr) ? v : nDefault;
}

// Brings x back over the date line by one world width at most, so x may lie no more than one world
// outside the range. It takes 64 bits because callers add or subtract two 32-bit positions, which
// could overflow.
S32 nWrapX(S64 x)
{
    if (x > CHART_MERCATOR_HALF_WORLD)
        x -= CHART_MERCATOR_WORLD;
    else if (x < -CHART_MERCATOR_HALF_WORLD)
        x += CHART_MERCATOR_WORLD;
    return (S32)x;
}

// Y does not wrap as x does: beyond the limit it stays at the limit, north or south.
S32 nClampY(S64 y) { return (S32)(y > MERCATOR_Y_LIMIT ? MERCATOR_Y_LIMIT : y < -MERCATOR_Y_LIMIT ? -MERCATOR_Y_LIMIT : y); }

// The smaller angle between two headings, 0 to 180. For 350 and 5, 345 becomes 15; for 5 and 350
// the remainder is -345, made 15 by adding a turn.
S32 nAngleBetween(S32 a, S32 b)
{
    S32 d = (a - b) % 360;
    if (d < 0)
        d += 360;
    return d > 180 ? 360 - d : d;
}

// Mixes two RGB565 pixels channel by channel, with a/256 of p and the rest of q, rounded down. a
// must be 0 to 256: 0 gives q and 256 gives p exactly. Red 31 over red 0 at a = 128 gives 3968 >>
// 8 = 15.
U16 u16Mix(U32 a, U16 p, U16 q)
{
    const U32 r = ((a * (p >> 11) + (256 - a) * (q >> 11)) >> 8) & 0x1F;
    const U32 g = ((a * ((p >> 5) & 0x3F) + (256 - a) * ((q >> 5) & 0x3F)) >> 8) & 0x3F;
    const U32 b = ((a * (p & 0x1F) + (256 - a) * (q & 0x1F)) >> 8) & 0x1F;
    return (U16)(r << 11 | g << 5 | b);
}

void vPublishUpdate(void)
{
    // The flag goes first, so that the frame the semaphore asks for finds the new content
    // announced.
    T_CHART_vSetBitmapUpdateAvailable();
    L_SEMA_Signal(SEMA_FRAME_REQUEST);
}

// ---- Photos ----

// The photo chart configuration: the photo chart and the start of its data.
AP_CHARTCONFIG sPhotoConfig(S32 nApChartId) { return AP_CHARTCONFIG{nApChartId, {0, 0}}; }

// Reads the photos found into the photo image (north up) or the rotation
// buffer; the number read.
S32 nReadPhotos(S32 nApChartId, const AP_VIEW_CORNERS& box, bool bNorthUp)
{
    S32 nRead = 0;
    ItlImage image{};
    // North up, photos go straight to their final place. Otherwise they go to the square buffer,
    // whose middle stands for the view's centre, and are turned afterwards.
    image.data = bNorthUp ? (void*)s_aPhotoFinalBuffer : (void*)s_aPhotoRotateBuffer;
    image.width = bNorthUp ? W : ROTATE_SIDE;
    image.height = bNorthUp ? H : ROTATE_SIDE;
    image.depth = 2;
    image.imageSize = image.width * image.height * 2;
    const POINT centre = bNorthUp ? s_pNVI->CenterOffset : POINT{ROTATE_SIDE / 2, ROTATE_SIDE / 2};
    for (S32 i = 0; i < s_ApTopDownInfo.iNoOfPhotos && i < AP_TOPDOWN_MAX_PHOTOS; ++i) {
        const AP_TOPDOWN_INFO& p = s_ApTopDownInfo.sAp_TopDown_Info[i];
        const S32 pl = p.sAreaCovered.sLowerLeft.ilongitude, pb = p.sAreaCovered.sLowerLeft.ilatitude;
        const S32 pr = p.sAreaCovered.sUpperRight.ilongitude, pt = p.sAreaCovered.sUpperRight.ilatitude;
        // From here to ct: the part of the photo inside the box. A photo that misses the box or
        // just touches its edge leaves no width or height and is skipped.
        const S32 cl = pl > box.sLowerLeft.ilongitude ? pl : box.sLowerLeft.ilongitude;
        const S32 cb = pb > box.sLowerLeft.ilatitude ? pb : box.sLowerLeft.ilatitude;
        const S32 cr = pr < box.sUpperRight.ilongitude ? pr : box.sUpperRight.ilongitude;
        const S32 ct = pt < box.sUpperRight.ilatitude ? pt : box.sUpperRight.ilatitude;
        if (cr <= cl || ct <= cb)
            continue;
        // Positions relative to the view's centre, the short way round the world, so a photo
        // beyond the date line lands beside the centre and not a world away.
        POINT ll{nWrapX((S64)cl - s_pNVI->ptOffsetCenterMM.x), cb - s_pNVI->ptOffsetCenterMM.y};
        POINT ur{nWrapX((S64)cr - s_pNVI->ptOffsetCenterMM.x), ct - s_pNVI->ptOffsetCenterMM.y};
        U_NAV_vConvertMMToPixelNoRotation(&ll, &centre, s_pNVI->nPixelsPerMMM);
        U_NAV_vConvertMMToPixelNoRotation(&ur, &centre, s_pNVI->nPixelsPerMMM);
        // The converted y counts up from the bottom edge, the rectangle's rows count down from the
        // top. With 768 rows, an upper edge at y = 700 starts at row 68.
        const ItlRect dst{ll.x, (S32)image.height - ur.y, ur.x - ll.x, ur.y - ll.y};
        const U32 pw = (U32)(pr - pl), ph = (U32)(pt - pb);
        // The source rectangle is in the photo's own pixels, its rows counted from the north edge.
        // A photo 1000 m wide with 500 pixels, cut 200 m from its left, starts at column 100. The
        // test on pw and ph guards the divisions.
        ItlRect src{-1, -1, -1, -1};
        if (pw != 0 && ph != 0)
            src = ItlRect{(S32)(p.usXResolution * (U32)(cl - pl) / pw), (S32)(p.usYResolution * (U32)(pt - ct) / ph),
                          (S32)(p.usXResolution * (U32)(cr - cl) / pw), (S32)(p.usYResolution * (U32)(ct - cb) / ph)};
        // One hold of the mutex covers the file check, the naming and the decoding of a photo. It
        // is released between photos, so other users of the toolkit wait for one photo at most.
        L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
        if (ap_CheckFile(nApChartId, p.ucFilePath)) {
            if (char* name = U_CHART_CACHE_pComposeAerialPhotoName(nApChartId, p.ucFilePath)) {
                const S32 nResult = iitReadImage(name, &image, &src, &dst);
                // A photo that cannot be decoded is logged and the others still follow. The
                // composed name belongs to this function and is freed either way.
                if (nResult != IIT_OK)
                    log_me("chart: aerial photo %s skipped (%d)\n", p.ucFilePath, nResult);
                H_MEMORY_vFree(name);
                ++nRead;
            }
        }
        L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
    }
    return nRead;
}

void vDrawAerialPhotos(void)
{
    const S32 nApChartId = U_CHART_CACHE_s32GetAPChartId(s_pRenderMap->sMapHeader.iChartDeviceId);
    // -1 means the map's chart has no aerial photo chart open with it.
    if (nApChartId == -1)
        return;
    G_BUFFERS_pCreateBitmap(W, H, &s_PhotoBitmap, (const U32*)(const void*)s_aPhotoFinalBuffer);
    // A missing "SCOR" leaves 0, which is north up.
    U32 u32Orientation = 0;
    H_DATABASE_bFetchU32(FCID("SCOR"), &u32Orientation, nullptr, nullptr);
    const bool bNorthUp = u32Orientation == 0;
    const MAPVIEW2& v = s_pRenderMap->sMapView;
    AP_VIEW_CORNERS box{};
    if (bNorthUp) {
        box = AP_VIEW_CORNERS{{v.sLeftBottomInMM.x, v.sLeftBottomInMM.y}, {v.sRightTopInMM.x, v.sRightTopInMM.y}};
        // Starting from a copy of the chart image makes the later blend harmless where no photo
        // lies: a pixel mixed with itself is unchanged.
        std::memcpy(s_aPhotoFinalBuffer, s_pNVI->pBitmap->pBuffer, sizeof s_aPhotoFinalBuffer);
    } else {
        POINT mid{};
        nv_MiddleMMPosition(&v.sLeftBottomInMM, &v.sRightTopInMM, &mid);
        S64 w = (S64)v.sRightTopInMM.x - v.sLeftBottomInMM.x;
        // A view across the date line has its left edge at a larger x than its right one; adding
        // the world width gives the true width.
        if (w < 0)
            w += CHART_MERCATOR_WORLD;
        const S64 h = (S64)v.sRightTopInMM.y - v.sLeftBottomInMM.y;
        // Half the view's diagonal, so that the square box holds the view at each angle of
        // rotation. A view of 800 by 600 gives half = 500.
        const S32 half = (S32)(0.5 + 0.5 * std::sqrt((double)w * (double)w + (double)h * (double)h));
        box = AP_VIEW_CORNERS{{nWrapX((S64)mid.x - half), mid.y - half}, {nWrapX((S64)mid.x + half), mid.y + half}};
        // Both buffers are static and still hold the last render's photos, so both are cleared.
        const COLOR clear = gCOLOR_pcolColorTable[CHART_PHOTO_CLEAR];
        std::fill(std::begin(s_aPhotoFinalBuffer), std::end(s_aPhotoFinalBuffer), clear);
        std::fill(std::begin(s_aPhotoRotateBuffer), std::end(s_aPhotoRotateBuffer), clear);
    }

    const AP_CHARTCONFIG config = sPhotoConfig(nApChartId);
    const double range = v.fRange;
    // Factors tried when the view's own range finds no photos, moving outwards in turn: for a
    // range of 8 the searches are at 4, 16, 2, 32, 1 and 64.
    static const double RETRY[] = {0.5, 2.0, 0.25, 4.0, 0.125, 8.0};
    S32 nFound = 0;
    // Holds the position of the photo walk between calls. TRUE in the search call starts a walk,
    // FALSE goes on with it.
    AP_SECTIONCONTEXT section{};
    ERRORCODE e = ap_GetBestTopdownPhotosInfoInViewInDevice(nApChartId, &config, TRUE, range, &box, &section,
                                                            &s_ApTopDownInfo);
    // A later call of the walk goes on at the scale that found the photos.
    double scale = range;
    for (size_t k = 0; s_ApTopDownInfo.iNoOfPhotos == 0 && k < sizeof RETRY / sizeof RETRY[0]; ++k) {
        scale = range * RETRY[k];
        e = ap_GetBestTopdownPhotosInfoInViewInDevice(nApChartId, &config, TRUE, scale, &box, &section,
                                                      &s_ApTopDownInfo);
    }
    // Reads photos batch by batch while the search reports more. AP_NO_PHOTOS is let in, but the
    // count test ends the loop then; a result outside these three ends it before a read.
    while (e == RENDER_OK || e == AP_NO_PHOTOS || e == AP_MORE_PHOTOS) {
        if (s_ApTopDownInfo.iNoOfPhotos <= 0)
            break;
        nFound += s_ApTopDownInfo.iNoOfPhotos;
        nReadPhotos(nApChartId, box, bNorthUp);
        if (e != AP_MORE_PHOTOS)
            break;
        e = ap_GetBestTopdownPhotosInfoInViewInDevice(nApChartId, &config, FALSE, scale, &box, &section,
                                                      &s_ApTopDownInfo);
    }
    // No photo at any scale: the chart image stays as drawn, with no blend.
    if (nFound == 0)
        return;
    if (!bNorthUp) {
        // Turns the square about its middle onto the middle of the image by the chart's rotation,
        // so the photos line up with the turned chart.
        ItlImage src{s_aPhotoRotateBuffer, ROTATE_SIDE, ROTATE_SIDE, 2, (S32)sizeof s_aPhotoRotateBuffer};
        ItlImage dst{s_aPhotoFinalBuffer, W, H, 2, (S32)sizeof s_aPhotoFinalBuffer};
        itlRotateImage(&src, &dst, ROTATE_SIDE / 2, ROTATE_SIDE / 2, W / 2, H / 2, (float)s_pNVI->nChartRotation,
                       ITL_NEAREST);
    }
    U32 u32Spot = 0;
    // The chart's share of the mix, so a higher percentage shows less of the photo: 40 percent
    // gives 102 of 256.
    const U32 alpha =
        H_DATABASE_bFetchU32(FCID("SPOT"), &u32Spot, nullptr, nullptr) ? u32Spot * 255 / 100 : PHOTO_ALPHA_MISSING;
    BITMAP* b = s_pNVI->pBitmap;
    // The left and bottom clip margins are applied on the right and top as well: x runs from
    // s32ClipLeft to the width less s32ClipLeft.
    T_CHART_vBlendPhoto(b, &s_PhotoBitmap, b->s32ClipLeft, (S32)b->pixels_wide - b->s32ClipLeft, b->s32ClipBottom,
                        (S32)b->pixels_high - b->s32ClipBottom, alpha);
}

// ---- Extra charts of the map's chart ----

// Draws every layer of a panoramic-photo or PSG chart over the image;
// RENDER_STOPPED when a checkpoint says stop, else a hard error or OK.
ERRORCODE eDrawExtraChart(CHART_FILETYPE eType, RESOURCECONTEXT2* pResource, NAV_VIEW_INFO* pNVI)
{
    T_CHART_vInitializeMapContext(&s_ExtraMapContext, W, H);
    // A copy, because the view choice writes the centre's pixel for the extra chart, while the
    // main map's value in the NVI must stay.
    POINT rel = pNVI->ptCenterRel;
    // No view of the extra chart here is no failure: there is just nothing to add to the image.
    if (T_CHART_eChooseView(eType, pNVI->nChartScale, &pNVI->ptOffsetCenterMM, &s_ExtraMapContext, &rel,
                            CHART_OVERZOOM_LEVELS, nullptr, nullptr) != RENDER_OK)
        return RENDER_OK;
    plt_SetLayerOnOff(&s_ChartWinInfo, &s_ExtraMapContext, 2, nullptr, nullptr);
    // The argument 1 starts the walk over the layers, the 0 in the loop takes the next one. A
    // first call that fails skips the loop and is sorted out in the return.
    ERRORCODE e = pltr_DrawLayer(&s_ChartWinInfo, &s_ExtraMapContext, pResource, &s_ConstDBase, 1, &s_DrawFlags);
    while (e == RENDER_OK) {
        e = pltr_DrawLayer(&s_ChartWinInfo, &s_ExtraMapContext, pResource, &s_ConstDBase, 0, &s_DrawFlags);
        if (CH2_IsHardError(e))
            return e;
        // A null callback means the chain has run and the image is published, so a changed layer
        // is worth a new frame. Before that no lookup could find the image.
        if (s_ChartWinInfo.LayerCodeCallback == nullptr && s_DrawFlags.bRequiredRedraw)
            T_CHART_vSetBitmapUpdateAvailable();
        if (T_CHART_bCheckpointDetailed())
            return RENDER_STOPPED;
    }
    return CH2_IsHardError(e) ? e : RENDER_OK;
}

// Gives the depth unit in two forms: peUnit for converting values, the result for the chart
// engine. A missing setting is metres, and the result is metres for values other than feet and
// fathoms.
PL_DEPTHUNIT eDepthUnit(UNIT_TYPE* peUnit)
{
    U32 u = U_METRES;
    if (!H_DATABASE_bFetchU32(FCID("YUDP"), &u, nullptr, nullptr))
        u = U_METRES;
    *peUnit = (UNIT_TYPE)u;
    return u == U_FEET ? PL_FEET : u == U_FATHOMS ? PL_FATHOMS : PL_METERS;
}

void vSelectLayers(MAPCONTEXT2* pMap)
{
    auto groups = (const UCHAR* const*)T_CHART_LAYERS_pu8GetGroupListPointer();
    auto layers = (const UCHAR* const*)T_CHART_LAYERS_pu8GetLayerListPointer();
    // Declutter goes before the detail setting: with it on, "SCDL" is not read here. The setup
    // call must come before the lists are handed over.
    if (T_CHART_bChartDeclutterEnabled()) {
        T_CHART_LAYERS_vSetupChartDeclutterLayer();
        plt_SetLayerOnOff(&s_ChartWinInfo, pMap, 3, groups, layers);
        return;
    }
    U32 u32Detail = 3;
    if (!H_DATABASE_bFetchU32(FCID("SCDL"), &u32Detail, nullptr, nullptr))
        u32Detail = 3;
    if (u32Detail == 3) {
        plt_SetLayerOnOff(&s_ChartWinInfo, pMap, 2, nullptr, nullptr);
        return;
    }
    // Starting from the basic group covers unexpected values. Detail 4 takes the custom group just
    // when one is needed, otherwise basic too.
    LAYER_TOKENS token = GRP_BASIC;
    if (u32Detail == 2)
        token = GRP_UNDERWATER;
    else if (u32Detail == 1)
        token = GRP_NAVIGATION;
    else if (u32Detail == 4)
        token = T_CHART_LAYER_bIsCustomNeeded() ? GRP_CUSTOM : GRP_BASIC;
    T_CHART_LAYERS_vSetupLayers(token);
    plt_SetLayerOnOff(&s_ChartWinInfo, pMap, 3, groups, layers);
}

void vFlush(void)
{
    // Runs what is left of the chain when no suitable layer came to trigger it, so such a chart
    // still gets its grid and is published. Every stage must accept CHART_LAYER_FLUSH, or this
    // loop would not end.
    while (s_ChartWinInfo.LayerCodeCallback != nullptr)
        s_ChartWinInfo.LayerCodeCallback(&s_ChartWinInfo, CHART_LAYER_FLUSH);
}

} // namespace

// ---- Detailed render ----

ERRORCODE T_CHART_eRenderDetailedMap(MAPCONTEXT2* pMapContext, RESOURCECONTEXT2* pResourceContext,
                                     NAV_VIEW_INFO* pNVI)
{
    // Everything the render keeps lives in module records, so nothing needs
    // restoring after a jump back from a failed read.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) {
        // A failed read lands here from whatever depth it was in. The chain is dropped so that its
        // remaining stages cannot run for this image, and no local set after the setjmp is used.
        s_ChartWinInfo.LayerCodeCallback = nullptr;
        return RENDER_STOPPED;
    }
    s_pRenderMap = pMapContext;
    s_pNVI = pNVI;
    const bool bLake = U_CHART_GENERIC_bIsChartCardOpen() != FALSE;

    // Photo transparency: 100 shows none.
    BOOLEAN bPhotos = FALSE;
    // No photos are drawn at 100, whether set so or forced by photos switched off, a missing
    // "IPEN" or an open lake-chart card.
    S32 t = nKeyS32("SPOT", SPOT_MISSING);
    if (!H_DATABASE_bFetchBoolean(FCID("IPEN"), &bPhotos, nullptr, nullptr) || !bPhotos || bLake)
        t = 100;
    s_nPhotoTransparency = t;
    s_u32OverlayStyle = T_CHART_u32OverlayStyle();
    // With photos under the areas the starting fill is left out: the photos come first, the areas
    // are drawn over them, and pixels no area reached are filled later from the inverse mask.
    const bool bPhotosUnder = s_u32OverlayStyle == VURUZAVE_OVERLAY_LAND && t < 100;
    if (!bPhotosUnder)
        G_BMP_vSet(pNVI->pBitmap, gCOLOR_pcolColorTable[CHART_IMAGE_FILL_ENTRY]);

    pltr_InitWL(&s_ChartWinInfo, &pNVI->GrContext, &pNVI->RotContext, &pNVI->ptCenterRel, &pNVI->CenterOffset);
    // The engine gets the same checkpoint that the loops below ask after each layer.
    s_ChartWinInfo.pCheckpointFunction = bCheckpoint;
    vSelectLayers(pMapContext);

    // Must follow vSelectLayers, since it overrides that choice for the soundings. The low byte
    // decides, so 256 counts as off, as does a missing setting.
    U32 u32Soundings = 0;
    if (H_DATABASE_bFetchU32(FCID("SCSS"), &u32Soundings, nullptr, nullptr) && (u32Soundings & 0xFF) != 0) {
        ch2_SetLayerOn(pMapContext, CHART_LAYER_SOUNDINGS);
        s_ChartWinInfo.pltGroupOn[0] = 1;
    } else {
        ch2_SetLayerOff(pMapContext, CHART_LAYER_SOUNDINGS);
        s_ChartWinInfo.pltGroupOn[0] = 0;
    }

    const ERRORCODE eFill =
        gr_PolyFillInit(&s_PolyFill_Chart, PIXELDIM{(SINT)pNVI->pBitmap->pixels_wide, (SINT)pNVI->pBitmap->pixels_high},
                        s_VSMem_Chart);
    if (CH2_IsHardError(eFill))
        return eFill;
    if (bPhotosUnder) {
        s_PolyFill_Chart.inversefillmask = s_VSMem_Inverse;
        // The mask memory is static and still marks the areas of an earlier render.
        gr_PolyFillClearInverseMask(&s_PolyFill_Chart);
    } else {
        s_PolyFill_Chart.inversefillmask = nullptr;
    }

    UNIT_TYPE eUnit = U_METRES;
    const PL_DEPTHUNIT eDepth = eDepthUnit(&eUnit);
    RESOURCECONTEXT2* pPsg = nullptr;
    RESOURCECONTEXT2* pPhoto = nullptr;
    // Without a chart both lookups get -1, and the description module is given whatever contexts
    // those leave.
    const S32 nChartId = pResourceContext != nullptr ? pResourceContext->iChartDeviceId : -1;
    T_CHART_bGetResourceContext(&pPsg, nChartId >= 0 ? U_CHART_CACHE_s32GetPSGChartId(nChartId) : -1);
    T_CHART_bGetResourceContext(&pPhoto, nChartId >= 0 ? U_CHART_CACHE_s32GetPPChartId(nChartId) : -1);
    xp_Init(T_CHART_nDescriptionLanguage(nCurrentLanguage()), pResourceContext, pPsg, pPhoto, (S32)eDepth);

    U32 u32Detail = 3;
    if (!H_DATABASE_bFetchU32(FCID("SCDL"), &u32Detail, nullptr, nullptr))
        u32Detail = 3;
    s_ConstDBase = PLT_CONSTDBASE{};
    s_ConstDBase.DepthUnit = eDepth;
    s_ConstDBase.ucDepthContour = 255;
    s_ConstDBase.ucSafetyContour = T_CHART_u8SafetyContour();
    s_ConstDBase.pRotateInfo = &pNVI->RotContext;
    s_ConstDBase.pPolyFillDescr = &s_PolyFill_Chart;
    s_ConstDBase.LightSectorsOn = PL_TOGGLE_ON;
    s_ConstDBase.PresentationType = PL_TOGGLE_US;
    s_ConstDBase.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
    s_ConstDBase.DispMode = PL_DISPMODE_DAY;
    s_ConstDBase.ChartDetail = u32Detail == 3 || T_CHART_bChartDeclutterEnabled() ? PL_DETAILED : PL_USER;

    // Picks the first stage of the chain; each stage then installs the next. It must be set before
    // the first layer is drawn. With the overlay hidden or transparency 100 the photo and fill
    // stages are left out.
    s_ChartWinInfo.LayerCodeCallback = s_u32OverlayStyle != VURUZAVE_OVERLAY_HIDDEN && t < 100
                                           ? T_CHART_vLayerCodeCallbackDrawAerialPhotos
                                           : T_CHART_vLayerCodeCallbackLatLonLines;
    s_DrawFlags = PL_DRAW_FLAGS{};

    if (bLake || U_CHART_GENERIC_bIsPOSMode()) {
        // The lake renderer draws the whole picture in one call. The mutex keeps the background
        // render from pointing the instance at another folder meanwhile. vFlush then runs the
        // stages still due, down to publication.
        L_MUTEX_LockWait(RES_DORRIM_RETARGET);
        const ERRORCODE e = U_CHART_GENERIC_vRenderChart(pNVI);
        L_MUTEX_Unlock(RES_DORRIM_RETARGET);
        if (CH2_IsHardError(e))
            return e;
        vFlush();
        return RENDER_OK;
    }

    ERRORCODE e = pltr_DrawLayer(&s_ChartWinInfo, pMapContext, pResourceContext, &s_ConstDBase, 1, &s_DrawFlags);
    if (CH2_IsHardError(e))
        return e;
    while (e == RENDER_OK) {
        e = pltr_DrawLayer(&s_ChartWinInfo, pMapContext, pResourceContext, &s_ConstDBase, 0, &s_DrawFlags);
        if (CH2_IsHardError(e))
            return e;
        if (s_ChartWinInfo.LayerCodeCallback == nullptr && s_DrawFlags.bRequiredRedraw)
            T_CHART_vSetBitmapUpdateAvailable();
        if (T_CHART_bCheckpointDetailed()) {
            // Without this a stage still waiting would stay installed in the module's record after
            // the stop.
            s_ChartWinInfo.LayerCodeCallback = nullptr;
            return RENDER_STOPPED;
        }
    }

    // The extra charts come after the main map's layers because they lie over them. PSG charts
    // need the full detail, 3; panoramic photos do not.
    const S32 nMapChart = pMapContext->sMapHeader.iChartDeviceId;
    if (nMapChart >= 0 && U_CHART_CACHE_s32GetPPChartId(nMapChart) != -1) {
        e = eDrawExtraChart(CHART_FILETYPE_PP, pPhoto, pNVI);
        if (e != RENDER_OK) {
            s_ChartWinInfo.LayerCodeCallback = nullptr;
            return e;
        }
    }
    if (u32Detail == 3 && nMapChart >= 0 && U_CHART_CACHE_s32GetPSGChartId(nMapChart) != -1) {
        e = eDrawExtraChart(CHART_FILETYPE_PSG, pPsg, pNVI);
        if (e != RENDER_OK) {
            s_ChartWinInfo.LayerCodeCallback = nullptr;
            return e;
        }
    }
    // A map that ended on an area layer has not yet passed the grid and publication stages.
    vFlush();
    return RENDER_OK;
}

// ---- The callback chain ----

// Aerial photos: style land at the first code other than 62, land and
// water at the first layer that is not an area layer.
void T_CHART_vLayerCodeCallbackDrawAerialPhotos(PLTK_WINDOWINFO* pChartWinInfo, UCHAR ucLayerCode)
{
    // With style land and the codes 62, 38, the photos wait at 62 and are drawn at 38. The fill
    // stage then gets 38 too and waits in turn.
    if (s_u32OverlayStyle == VURUZAVE_OVERLAY_LAND ? ucLayerCode == CHART_LAYER_AREA_FILL_62 : bIsArea(ucLayerCode))
        return;
    if (s_pNVI != nullptr && s_pRenderMap != nullptr)
        vDrawAerialPhotos();
    pChartWinInfo->LayerCodeCallback = s_u32OverlayStyle == VURUZAVE_OVERLAY_LAND
                                           ? T_CHART_vLayerCodeCallbackFillUnfilledAreas
                                           : T_CHART_vLayerCodeCallbackLatLonLines;
    // The same code goes on to the next stage, so one layer can trigger several: with land and
    // water, the first point layer can bring photos, grid and publication in one call.
    pChartWinInfo->LayerCodeCallback(pChartWinInfo, ucLayerCode);
}

// What no area covered, in colour 15, once past layers 38 and 62.
void T_CHART_vLayerCodeCallbackFillUnfilledAreas(PLTK_WINDOWINFO* pChartWinInfo, UCHAR ucLayerCode)
{
    if (ucLayerCode == CHART_LAYER_AREA_FILL_38 || ucLayerCode == CHART_LAYER_AREA_FILL_62)
        return;
    if (s_pNVI != nullptr && s_PolyFill_Chart.inversefillmask != nullptr)
        gr_PolyFillDrawInverseMask(&s_PolyFill_Chart, &s_pNVI->GrContext, CHART_FILL_UNFILLED, nullptr);
    // The mask has served for this render.
    s_PolyFill_Chart.inversefillmask = nullptr;
    pChartWinInfo->LayerCodeCallback = T_CHART_vLayerCodeCallbackLatLonLines;
    pChartWinInfo->LayerCodeCallback(pChartWinInfo, ucLayerCode);
}

// The grid, once the area layers are drawn.
void T_CHART_vLayerCodeCallbackLatLonLines(PLTK_WINDOWINFO* pChartWinInfo, UCHAR ucLayerCode)
{
    if (bIsArea(ucLayerCode))
        return;
    BOOLEAN bGrid = FALSE;
    // A missing "SCLG" means no grid. The chain moves on with or without one.
    if (s_pNVI != nullptr && H_DATABASE_bFetchBoolean(FCID("SCLG"), &bGrid, nullptr, nullptr) && bGrid)
        T_CHART_vRenderLatLonLines(s_pNVI, TRUE);
    pChartWinInfo->LayerCodeCallback = T_CHART_vLayerCodeCallbackHidden;
    pChartWinInfo->LayerCodeCallback(pChartWinInfo, ucLayerCode);
}

// Publication: the image becomes visible to lookups.
void T_CHART_vLayerCodeCallbackHidden(PLTK_WINDOWINFO* pChartWinInfo, UCHAR ucLayerCode)
{
    // Land lines are held back as well, so the first picture shown has its areas and land
    // outlines.
    if (bIsArea(ucLayerCode) || ucLayerCode == CHART_LAYER_LAND_LINES)
        return;
    if (s_pChartImage != nullptr && s_pNVI != nullptr) {
        L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
        // Lookups go by scale, and vStamp fills the other fields but leaves this one. Writing it
        // last, under the list's mutex, is what lets a lookup match the image.
        s_pChartImage->nChartScale = s_pNVI->nChartScale;
        const bool bChartView = s_pChartImage->bChartView != FALSE;
        L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
        if (bChartView)
            T_CHART_vSetBitmapUpdateAvailable();
        L_SEMA_Signal(SEMA_FRAME_REQUEST);
    }
    // Ends the chain. The draw loops read null as "published" and report later changes themselves.
    pChartWinInfo->LayerCodeCallback = nullptr;
}

// ---- Helpers ----

S32 T_CHART_nDescriptionLanguage(U32 u32Language)
{
    // Language 0, numbers above 21 and languages without descriptions of their own give code 0.
    return u32Language >= 1 && u32Language <= 21 ? DESCRIPTION_LANGUAGE[u32Language] : 0;
}

U8 T_CHART_u8SafetyContour(void)
{
    float fDepth = 0.0f;
    if (!H_DATABASE_bFetchFloat(FCID("SCSD"), &fDepth, nullptr, nullptr))
        return 0;
    UNIT_TYPE eUnit = U_METRES;
    eDepthUnit(&eUnit);
    const double d = dConvertFromInternal(fDepth, D_DEPTH, eUnit);
    // Written as a negation so that a value that is not a number also gives 255. Fractions are
    // cut: 12.9 becomes 12, and zero or less becomes 0.
    if (!(d < 255.0))
        return 255;
    return d > 0.0 ? (U8)d : 0;
}

namespace {

// Sixteen pixels at a time in 16-bit lanes. Per channel a*p + (256-a)*q
// equals 256*q + a*(p-q); with a at most 256 and a channel at most 63 that
// product fits a signed 16-bit lane, and the arithmetic shift floors it as
// the scalar mix does, so both give the same pixels.
using V16S = S16 __attribute__((vector_size(32)));
using V16U = U16 __attribute__((vector_size(32)));

// The body is built twice, for AVX2 and for the baseline, and the
// processor's choice is made once at the first call (a load-time resolver
// would run before the sanitizers' runtime is up).
__attribute__((always_inline)) inline void vBlendMagentaKeyedLanesBody(const U16* pu16Overlay, const U16* pu16Base,
                                                                       U16* pu16Out, size_t nBlocks, U32 alpha)
{
    constexpr size_t LANES = sizeof(V16S) / sizeof(S16);
    const V16S a = V16S{} + (S16)alpha;
    const V16S key = V16S{} + (S16)CHART_MAGENTA;
    for (size_t n = 0; n < nBlocks; ++n) {
        V16S p;
        V16S q;
        // Copied rather than read through a vector pointer, so the buffers need no 32-byte
        // alignment.
        std::memcpy(&p, pu16Overlay + n * LANES, sizeof p);
        std::memcpy(&q, pu16Base + n * LANES, sizeof q);
        // Red holds the top bit, so the shift must be unsigned or the sign would fill the upper
        // bits. Green and blue are masked, which removes such bits.
        const V16S pr = (V16S)((V16U)p >> 11);
        const V16S qr = (V16S)((V16U)q >> 11);
        const V16S pg = (p >> 5) & 0x3F;
        const V16S qg = (q >> 5) & 0x3F;
        const V16S pb = p & 0x1F;
        const V16S qb = q & 0x1F;
        // The floor matters for negative differences: with a = 128, p = 0, q = 31, -3968 >> 8 is
        // -16, giving 15, the same as the scalar 3968 >> 8.
        const V16S r = qr + ((a * (pr - qr)) >> 8);
        const V16S g = qg + ((a * (pg - qg)) >> 8);
        const V16S b = qb + ((a * (pb - qb)) >> 8);
        const V16U mix = ((V16U)r << 11) | ((V16U)g << 5) | (V16U)b;
        // The comparison gives all ones in lanes that hold the key colour, and zeros elsewhere. It
        // thus selects the base pixel whole, without a branch.
        const V16U keyed = (V16U)(p == key);
        const V16U out = ((V16U)q & keyed) | (mix & ~keyed);
        std::memcpy(pu16Out + n * LANES, &out, sizeof out);
    }
}

// The body is inlined here and so built with AVX2 instructions; this must be called just on
// processors that have them.
__attribute__((target("avx2"))) void vBlendMagentaKeyedLanesAvx2(const U16* pu16Overlay, const U16* pu16Base,
                                                                 U16* pu16Out, size_t nBlocks, U32 alpha)
{
    vBlendMagentaKeyedLanesBody(pu16Overlay, pu16Base, pu16Out, nBlocks, alpha);
}

void vBlendMagentaKeyedLanesBase(const U16* pu16Overlay, const U16* pu16Base, U16* pu16Out, size_t nBlocks, U32 alpha)
{
    vBlendMagentaKeyedLanesBody(pu16Overlay, pu16Base, pu16Out, nBlocks, alpha);
}

void vBlendMagentaKeyedLanes(const U16* pu16Overlay, const U16* pu16Base, U16* pu16Out, size_t nBlocks, U32 alpha)
{
    static const auto pfLanes =
        __builtin_cpu_supports("avx2") ? vBlendMagentaKeyedLanesAvx2 : vBlendMagentaKeyedLanesBase;
    pfLanes(pu16Overlay, pu16Base, pu16Out, nBlocks, alpha);
}

} // namespace

// Lays the overlay over the base with weight alpha of 256, the base showing through where the
// overlay is magenta. pu16Out may be one of the inputs, as pixels are read before their place is
// written.
void T_CHART_vBlendMagentaKeyed(const U16* pu16Overlay, const U16* pu16Base, U16* pu16Out, size_t nPixels, U32 alpha)
{
    constexpr size_t LANES = sizeof(V16S) / sizeof(S16);
    size_t i = 0;
    // Larger weights would break the 16-bit bound of the lanes and take the scalar path whole.
    // Otherwise the scalar loop does the rest: of 1000 pixels, 62 blocks take 992 and 8 remain.
    if (alpha <= 256) {
        vBlendMagentaKeyedLanes(pu16Overlay, pu16Base, pu16Out, nPixels / LANES, alpha);
        i = nPixels / LANES * LANES;
    }
    for (; i < nPixels; ++i) {
        const U16 a = pu16Overlay[i];
        pu16Out[i] = a == CHART_MAGENTA ? pu16Base[i] : u16Mix(alpha, a, pu16Base[i]);
    }
}

// Mixes the photo into the chart in place, alpha being the chart's share. x1 and y1 are exclusive.
// The area is cut to both bitmaps, whose strides may differ.
void T_CHART_vBlendPhoto(BITMAP* pChart, const BITMAP* pPhoto, S32 x0, S32 x1, S32 y0, S32 y1, U32 alpha)
{
    const U32 stride = pChart->__u32PixelWidthOfBuffer;
    auto* c = (U16*)pChart->pBuffer;
    const auto* p = (const U16*)pPhoto->pBuffer;
    const U32 pstride = pPhoto->__u32PixelWidthOfBuffer;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    for (S32 y = y0; y < y1 && (U32)y < pChart->pixels_high && (U32)y < pPhoto->pixels_high; ++y)
        for (S32 x = x0; x < x1 && (U32)x < pChart->pixels_wide && (U32)x < pPhoto->pixels_wide; ++x) {
            U16& d = c[(size_t)y * stride + (U32)x];
            const U16 q = p[(size_t)y * pstride + (U32)x];
            // With alpha 0 the mix would give the photo's pixel as well; the test just saves the
            // arithmetic.
            d = alpha == 0 ? q : u16Mix(alpha, d, q);
        }
}

void T_CHART_vSetRenderTarget(CHART_IMAGE* pImage, NAV_VIEW_INFO* pNVI)
{
    // Must be called before the render: the publication stage works on this image. The pointers
    // are kept, so both objects must outlive the render.
    s_pChartImage = pImage;
    s_pNVI = pNVI;
}

void T_CHART_vSetChartInPopupWindow(BOOLEAN bShown, const POINT* pptCenterMM)
{
    if (pptCenterMM != nullptr) {
        // The position is stored before the switch, so a reader that sees the inset on finds a
        // centre already set. A null centre keeps the last one.
        s_nPopupX.store(pptCenterMM->x);
        s_nPopupY.store(pptCenterMM->y);
    }
    s_bHasChartInPopupWindow.store(bShown);
}

BOOLEAN T_CHART_bHasChartInPopupWindow(void) { return s_bHasChartInPopupWindow.load(); }

// ---- Background render ----

namespace {

struct PASS {
    // Stays the same over the passes, while acCurrentPath and u8Transparency change with the layer
    // being drawn.
    BOOLEAN bOverlayMode;
    char acImagePath[CHART_IMAGE_PATH_SIZE];   // what the image of the pane is called
    char acCurrentPath[CHART_IMAGE_PATH_SIZE]; // what the instance is pointed at
    U8 u8Transparency;
    U8 u8ChartType;
};

// Paths are kept in the image's fixed field: what does not fit is cut.
void vCopyPath(char* pcTo, const char* pcFrom)
{
    U32 i = 0;
    for (; i + 1 < CHART_IMAGE_PATH_SIZE && pcFrom[i] != '\0'; ++i)
        pcTo[i] = pcFrom[i];
    pcTo[i] = '\0';
}

// Sets up the image's drawing context, rotation and map context.
void vPrepareImage(CHART_IMAGE* p, NAV_VIEW_INFO* pNVI, S32 nRotation)
{
    gr_InitGC(&pNVI->GrContext, PIXELDIM{W, H}, (VSCREENPTR)p->pBitmap->pBuffer);
    gr_SetPatternStatus(&pNVI->GrContext, FALSE);
    gr_SetBitmapZoom(&pNVI->GrContext, 1, 1);
    gr_SetBitmapDirection(&pNVI->GrContext, 0);
    gr_SetTranspAttr(&pNVI->GrContext, 0, 15);
    // The view's centre lies in the middle of the image, pixel 512, 384; rotation and placing
    // refer to it.
    pNVI->CenterOffset = {W / 2, H / 2};
    gr_ResetRotationContext(&pNVI->RotContext);
    if (nRotation != 0)
        gr_SetRotationAngle(&pNVI->RotContext, nRotation);
    // From here the NVI draws into this image's own buffer.
    pNVI->pBitmap = p->pBitmap;
    T_CHART_vInitializeMapContext(&p->MapContext, W, H);
}

bool bZeroHeight(const MAPCONTEXT2& m) { return m.sMapView.sLeftBottomInMM.y == m.sMapView.sRightTopInMM.y; }

// Scale, centre snap and the centre's pixel of a chosen view.
void vPlaceView(CHART_IMAGE* p, NAV_VIEW_INFO* pNVI, const POINT& chartOffset)
{
    // Needs the map context a view choice has filled, and must run before vStamp, which copies the
    // scale and centre pixel set here.
    const MAPCONTEXT2& m = p->MapContext;
    const S64 h = (S64)m.sMapHeader.slTopInMercatorMeters - m.sMapHeader.slBottomInMercatorMeters;
    // Pixels per Mercator metre in fixed point with 20 fraction bits, rounded. 1000 pixels over
    // 2000 m give 524288, half of 1 << 20. A map without height gives 0.
    S64 ppm = h > 0 ? (((S64)m.sMapHeader.slResolutionY << 20) + h / 2) / h : 0;
    const SINT s = m.sMapZoom.iScaling;
    // Each zoom step halves or doubles: 524288 becomes 262144 at scaling 1 and 1048576 at -1.
    ppm = s >= 0 ? ppm >> s : ppm << -s;
    pNVI->nPixelsPerMMM = (S32)ppm;
    POINT centre = pNVI->ptOffsetCenterMM;
    if (U_CHART_GENERIC_bIsChartCardOpen()) {
        pNVI->nPixelsPerMMM = (S32)(pNVI->nPixelsPerMMM * U_CHART_GENERIC_fScaleAdjustment(pNVI));
    } else {
        // The centre moves to the position of the view's middle pixel, so stored centre and drawn
        // pixels agree. Lake charts keep the centre asked for and adjust the scale instead.
        POINT mid = m.sMapView.sPointMiddle;
        ch2_PixelToMeter(&m, &mid, &centre);
        pNVI->ptOffsetCenterMM = centre;
    }
    T_CHART_vConvertMMtoRelPixel(&m, &centre, &pNVI->ptCenterRel);
    // The chart offset is taken off again: ptOffsetCenterMM is in the chart's frame, ptCenterMM in
    // the boat's.
    pNVI->ptCenterMM = POINT{nWrapX((S64)centre.x - chartOffset.x), nClampY((S64)centre.y - chartOffset.y)};
}

void vStamp(CHART_IMAGE* p, const NAV_VIEW_INFO* pNVI, S32 nSuitability, S32 nRotation, const PASS& pass,
            const char* pcPath)
{
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    // The image is described while still incomplete. Its scale is left for the publication, so
    // that lookups do not match a half-described image.
    p->bRenderComplete = FALSE;
    p->nPixelsPerMMM = pNVI->nPixelsPerMMM;
    p->ptCenterRel = pNVI->ptCenterRel;
    p->RotContext = pNVI->RotContext;
    p->bChartView = TRUE;
    p->nSuitability = nSuitability;
    p->nChartRotation = nRotation;
    vCopyPath(p->PathID, pcPath);
    p->MapfoldTransparency = pass.u8Transparency;
    p->Chart_Type = pass.u8ChartType;
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
}

bool bReusable(const CHART_IMAGE* existing, BOOLEAN bCovered, BOOLEAN bCoveredByView, S32 nRotation, S32 nSuitability)
{
    // An image that does not cover the pane is good enough if the best view would not cover it
    // either. It must also be as suitable as that view and within 5 degrees: 358 and 2 differ by
    // 4.
    return existing != nullptr && (bCovered || !bCoveredByView) &&
           nAngleBetween(existing->nChartRotation, nRotation) <= REUSE_ANGLE && existing->nSuitability >= nSuitability;
}

// One detailed render into image p with its finishing touches; TRUE when
// drawn.
bool bRenderImage(CHART_IMAGE* p, NAV_VIEW_INFO* pNVI, U8 eChartType)
{
    RESOURCECONTEXT2* rc = nullptr;
    const bool bLake = U_CHART_GENERIC_bIsChartCardOpen() != FALSE;
    // A lake chart is drawn without a resource context; a vector chart cannot be.
    if (!T_CHART_bGetResourceContext(&rc, p->MapContext.sMapHeader.iChartDeviceId) && !bLake)
        return false;
    T_CHART_vSetRenderTarget(p, pNVI);
    const ERRORCODE e = T_CHART_eRenderDetailedMap(&p->MapContext, rc, pNVI);
    // The image then keeps the bRenderComplete of FALSE that vStamp gave it.
    if (e != RENDER_OK)
        return false;
    T_CHART_vRenderMapBorders(pNVI);
    if (eChartType != CHART_TYPE_POPUP) {
        gr_SetTranspAttr(&pNVI->GrContext, 0, 15);
        T_NAV_vRenderSavedTracks(pNVI, FALSE);
        gr_SetTranspAttr(&pNVI->GrContext, 1, 7);
    }
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    // Complete means borders and tracks are in. The port symbols follow on the finished image,
    // which is why a second update is announced after them.
    p->bRenderComplete = TRUE;
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
    vPublishUpdate();
    if (!bLake) {
        T_CHART_eRenderBluePageInfo(pNVI);
        vPublishUpdate();
    }
    log_me("chart image %d drawn: pane %u scale %d", (int)(p - T_CHART_pChartImage(0)), (unsigned)eChartType,
           (int)pNVI->nChartScale);
    return true;
}

void vInvalidate(CHART_IMAGE* p)
{
    // Takes the result of a lookup as it is, so finding nothing is fine.
    if (p == nullptr)
        return;
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    // Under this name a lookup by path no longer finds the image, and the layer is drawn afresh.
    vCopyPath(p->PathID, "INVALID");
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
}

void vRetarget(const char* pcPath)
{
    // The folder path is split into card and folder index, and the lake instance is reopened on
    // them at the image's size.
    U32 device = 0, index = 0;
    U_CHART_GENERIC_vGetDeviceAndFolderPath(pcPath, &device, &index);
    U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(device, index, W, H);
}

CHART_IMAGE* pLookup(const NAV_VIEW_INFO& nvi, S32 nRotation, S32 nScale, BOOLEAN* pbCovered, BOOLEAN bHasOffset,
                     const char* pcPath, U8 u8Transparency, U8 u8Type)
{
    return T_CHART_pGetChartImage(&nvi.ptOffsetCenterMM, nRotation, nScale, nullptr, pbCovered, bHasOffset, pcPath,
                                  u8Transparency, u8Type);
}

// The lake renderer's overlay flag and layer type are read by every lake
// render, the navigation's contour pick among them, each under mutex 71:
// they change under it too.
void vSetLakeLayer(int nOverlay, int nLayerType)
{
    L_MUTEX_LockWait(RES_DORRIM_INSTANCE);
    SetOverlayInProgressDorrim(nOverlay);
    ClSetLayerType(nLayerType);
    L_MUTEX_Unlock(RES_DORRIM_INSTANCE);
}

} // namespace

// Brings one pane's image up to date. TRUE says this pane is dealt with: an image was drawn or
// found, no view exists, or a single-mode render stopped early. FALSE says the pane is not shown,
// data is missing, no image was free, or four passes gave no composed image.
BOOLEAN T_CHART_bBackgroundRender(S32 nChartScale, U8 eChartType)
{
    // The pane.
    FOURCHARID offX = 0, offY = 0;
    const LAYER_ID view = U_VIEW_eCurrentView();
    bool bCursorPane = false;
    U8 u8ImageType = eChartType;
    // Entering the chart or chart+chart view drops every image. The view is
    // followed on every call, also while it shows no pane of this kind, so
    // that coming back from a sonar view is seen.
    if ((view == CHART_PLUS_CHART_VIEW_PRIORITY || view == CHART_VIEW_PRIORITY) && view != s_ePrevView)
        T_CHART_vFreeAllImages();
    s_ePrevView = view;
    if (eChartType == CHART_TYPE_MAIN) {
        offX = FCID("OSXS");
        offY = FCID("OSYS");
        if (!T_NAV_bIsMyChartView(view))
            return FALSE;
        // The cursor may move the centre just in the pane that the split selects; the other one
        // stays with the boat.
        bCursorPane = T_NAV_bIsMyChartMainView(view, U_VIEW_eCurrentSplit()) != FALSE;
    } else if (eChartType == CHART_TYPE_LEFT) {
        offX = FCID("OSXL");
        offY = FCID("OSYL");
        if (!T_NAV_bIsMyChartPlusChartView(view))
            return FALSE;
        bCursorPane = T_NAV_bIsMyChartPlusChartLeftView(view, U_VIEW_eCurrentSplit()) != FALSE;
    } else if (eChartType != CHART_TYPE_POPUP) {
        return FALSE;
    }
    float fOffX = 0.0f, fOffY = 0.0f;
    if (offX != 0) {
        // Each missing offset counts as 0. The pop-up has no offset keys and keeps 0, 0.
        if (!H_DATABASE_bFetchFloat(offX, &fOffX, nullptr, nullptr))
            fOffX = 0.0f;
        if (!H_DATABASE_bFetchFloat(offY, &fOffY, nullptr, nullptr))
            fOffY = 0.0f;
    }
    const BOOLEAN bHasOffset = fOffX != 0.0f || fOffY != 0.0f ? TRUE : FALSE;

    // Charts, orientation, scale, boat.
    U32 u32Orientation = 0;
    // The scale must lie above CHART_IMAGE_PREPARING_SCALE, so that a request cannot match that
    // reserved value.
    if (!T_CHART_bChartsAreLoaded() || !H_DATABASE_bFetchU32(FCID("SCOR"), &u32Orientation, nullptr, nullptr) ||
        nChartScale <= CHART_IMAGE_PREPARING_SCALE)
        return FALSE;
    S32 lat = 0, lon = 0;
    float fHeading = 0.0f, fCompass = 0.0f;
    // Position and "IHDG" are required; "IHDC" is optional and replaces the heading when present.
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), &lat, FCID("ILON"), &lon, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID("IHDG"), &fHeading, nullptr, nullptr))
        return FALSE;
    if (H_DATABASE_bFetchFloat(FCID("IHDC"), &fCompass, nullptr, nullptr))
        fHeading = fCompass;
    NAV_VIEW_INFO& nvi = s_LocalNVI;
    nvi = NAV_VIEW_INFO{};
    nvi.ptBoatMM = POINT{lon, lat};
    nvi.fBoatHeading = fHeading;
    nvi.nChartScale = nChartScale;
    nvi.nWindowWidth = W;
    nvi.nWindowHeight = H;

    // Centre.
    POINT centre{};
    BOOLEAN bCursor = FALSE;
    S32 clat = 0, clon = 0;
    float fHeld = 0.0f;
    if (eChartType == CHART_TYPE_POPUP) {
        centre = POINT{s_nPopupX.load(), s_nPopupY.load()};
    } else if (bCursorPane && H_DATABASE_bFetchBoolean(FCID("ICAC"), &bCursor, nullptr, nullptr) && bCursor &&
               H_DATABASE_bFetchS32(FCID("ICLT"), &clat, nullptr, nullptr) &&
               H_DATABASE_bFetchS32(FCID("ICLN"), &clon, nullptr, nullptr) &&
               H_DATABASE_bFetchFloat(FCID("ICHH"), &fHeld, nullptr, nullptr)) {
        centre = POINT{clon, clat};
        // The heading stored with the cursor replaces the live one.
        nvi.fBoatHeading = fHeld;
    } else {
        // The flag may be TRUE here with one of the cursor's values missing. It is cleared so that
        // the rotation below agrees with the boat-centred view.
        bCursor = FALSE;
        centre = POINT{(S32)((float)lon + fOffX), (S32)((float)lat + fOffY)};
    }
    nvi.bCursorActive = bCursor;
    nvi.ptCenterMM = centre;

    // Chart offset.
    S32 scot = 0, scon = 0;
    POINT chartOffset{0, 0};
    // Both halves must be there for the offset to count. "SCON" moves x and "SCOT" moves y.
    if (H_DATABASE_bFetchS32(FCID("SCOT"), &scot, nullptr, nullptr) &&
        H_DATABASE_bFetchS32(FCID("SCON"), &scon, nullptr, nullptr) && (scot != 0 || scon != 0))
        chartOffset = POINT{scon, scot};
    nvi.ptOffsetCenterMM = POINT{nWrapX((S64)centre.x + chartOffset.x), nClampY((S64)centre.y + chartOffset.y)};

    // Rotation.
    S32 nRotation = T_CHART_s32GetChartOrientationAngle(bCursor);
    if (nRotation >= 360)
        nRotation -= 360;
    nvi.nChartRotation = nRotation;

    // Lake-chart paths and the mode.
    const BOOLEAN bRight = eChartType == CHART_TYPE_MAIN && view == CHART_PLUS_CHART_VIEW_PRIORITY ? TRUE : FALSE;
    const T_CHART_LAKE_PANE lake = T_CHART_tLakePane(bRight);
    PASS pass{};
    pass.u8ChartType = u8ImageType;
    U_CHART_GENERIC_vGetCurrentPathName(pass.acCurrentPath);
    vSetLakeLayer(0, (int)lake.u32SatelliteMapOption);
    // A folder chosen on either card is enough.
    const bool bFolders = T_CHART_vGetMapfoldMask(0) != 0 || T_CHART_vGetMapfoldMask(1) != 0;
    char acBase[CHART_IMAGE_PATH_SIZE], acOverlay[CHART_IMAGE_PATH_SIZE], acComposed[CHART_IMAGE_PATH_SIZE];
    vCopyPath(acBase, lake.sBase_MapfoldPath);
    vCopyPath(acOverlay, lake.sOverlay_MapfoldPath);
    {
        char full[2 * CHART_IMAGE_PATH_SIZE + 2];
        // The composed image needs a name different from both its layers: base "A/" and overlay
        // "B/" give "A/B/O". The buffer holds two full paths, the letter and the ending null.
        std::snprintf(full, sizeof full, "%s%sO", acBase, acOverlay);
        vCopyPath(acComposed, full);
    }
    const U8 alpha = lake.u8MapfoldUserDataAlpha;
    // Weight 0 would leave the base alone in the blend, so that case goes the cheaper single way.
    if (bFolders && lake.u32OverlayLayeridx != 0 && alpha != 0) {
        pass.bOverlayMode = TRUE;
        vCopyPath(pass.acImagePath, acComposed);
        pass.u8Transparency = alpha;
    } else if (bFolders) {
        vCopyPath(pass.acImagePath, acBase);
    } else {
        // No folders: the pane's image carries the instance's own path.
        vCopyPath(pass.acImagePath, pass.acCurrentPath);
    }
    const S32 nOverzoom = U_CHART_GENERIC_bIsChartCardOpen() ? CHART_OVERZOOM_LEVELS_LAKE : CHART_OVERZOOM_LEVELS;
    // Choosing and placing a view alter the NVI, so each pass starts from this copy.
    const NAV_VIEW_INFO saved = nvi;
    const U8 u8LayerType = bRight ? (U8)CHART_TYPE_MAIN : u8ImageType;

    // Single mode ends in the first pass. Overlay mode draws one layer a pass and then blends:
    // overlay, base, blend. When the first pass finds an outdated composed image and drops its
    // layers, the same three steps take passes 2 to 4.
    for (int nPass = 1; nPass <= 4; ++nPass) {
        nvi = saved;
        // Each pass takes an image of its own; where nothing is drawn into it, it must be given
        // back before the pass ends.
        CHART_IMAGE* p = T_CHART_pTakeChartImage();
        if (p == nullptr)
            return FALSE;
        vPrepareImage(p, &nvi, nRotation);
        bool bCompose = false;

        if (pass.bOverlayMode) {
            bool bInvalidatePass = false;
            if (nPass == 1) {
                BOOLEAN bCovered = FALSE;
                CHART_IMAGE* composed =
                    pLookup(nvi, nRotation, nChartScale, &bCovered, bHasOffset, acComposed, alpha, u8ImageType);
                if (composed != nullptr) {
                    S32 nSuit = 0;
                    BOOLEAN bByView = FALSE;
                    POINT rel = nvi.ptCenterRel;
                    // Chosen just to learn how suitable and covering a fresh image would be. The
                    // composed one is kept if it compares well, or if there is no view to draw.
                    const ERRORCODE e = T_CHART_eChooseView(CHART_FILETYPE_NV2, nChartScale, &nvi.ptOffsetCenterMM,
                                                            &p->MapContext, &rel, nOverzoom, &nSuit, &bByView);
                    if (e != RENDER_OK || bZeroHeight(p->MapContext) ||
                        bReusable(composed, bCovered, bByView, nRotation, nSuit)) {
                        T_CHART_vReturnUnusedChartImage(p);
                        vPublishUpdate();
                        return TRUE;
                    }
                    log_me("MF Not suitable Invalidate all images\n");
                    bInvalidatePass = true;
                }
            }
            // The lookups must ask for the transparency the layers were stamped with: alpha for
            // the overlay, 0 for the base.
            CHART_IMAGE* overlay = pLookup(nvi, nRotation, nChartScale, nullptr, bHasOffset, acOverlay, alpha,
                                           u8LayerType);
            CHART_IMAGE* base = pLookup(nvi, nRotation, nChartScale, nullptr, bHasOffset, acBase, 0, u8LayerType);
            if (bInvalidatePass) {
                // The layers are as outdated as the image blended from them; left valid, they
                // would be blended again in the next pass.
                vInvalidate(overlay);
                vInvalidate(base);
                T_CHART_vReturnUnusedChartImage(p);
                continue;
            }
            if (overlay != nullptr && base != nullptr) {
                bCompose = true;
                // Composition.
                S32 nSuit = 0;
                BOOLEAN bByView = FALSE;
                // The view choice fills the map context that the placing needs, so it comes before
                // vPlaceView, and both before the stamp.
                T_CHART_eChooseView(CHART_FILETYPE_NV2, nChartScale, &nvi.ptOffsetCenterMM, &p->MapContext,
                                    &nvi.ptCenterRel, nOverzoom, &nSuit, &bByView);
                vPlaceView(p, &nvi, chartOffset);
                PASS composedPass = pass;
                composedPass.u8Transparency = alpha;
                vStamp(p, &nvi, nSuit, nRotation, composedPass, acComposed);
                T_CHART_vBlendMagentaKeyed((const U16*)overlay->pBitmap->pBuffer, (const U16*)base->pBitmap->pBuffer,
                                           (U16*)p->pBitmap->pBuffer, (size_t)W * H, alpha);
                L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
                // Set after the blend and together with the scale, so a lookup finds the composed
                // image just when its pixels are finished.
                p->bRenderComplete = TRUE;
                p->nChartScale = nChartScale;
                L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
                if (pLookup(nvi, nRotation, nChartScale, nullptr, bHasOffset, acComposed, alpha, u8ImageType) !=
                    nullptr) {
                    vPublishUpdate();
                    return TRUE;
                }
            } else {
                // The missing layer is drawn, the overlay before the base when both are missing.
                bool bOverlayLayer = overlay == nullptr;
                if (nPass == 1) {
                    // A single layer left from an earlier run is dropped in the first pass, so
                    // that both are drawn in this run for the same position.
                    if (base != nullptr) {
                        log_me("Mapfold - Making Base Chart invalid in the first pass\n");
                        vInvalidate(base);
                    }
                    if (overlay != nullptr) {
                        log_me("Mapfold - Making Overlay Chart invalid in the first pass\n");
                        vInvalidate(overlay);
                    }
                    bOverlayLayer = true;
                }
                // Overlay flag, folder and path must change as one against a lake render, which
                // holds the same mutex.
                L_MUTEX_LockWait(RES_DORRIM_RETARGET);
                T_CHART_vSetRendering(TRUE);
                vSetLakeLayer(bOverlayLayer ? 1 : 0, (int)lake.u32SatelliteMapOption);
                vRetarget(bOverlayLayer ? acOverlay : acBase);
                vCopyPath(pass.acCurrentPath, bOverlayLayer ? acOverlay : acBase);
                pass.u8Transparency = bOverlayLayer ? alpha : 0;
                L_MUTEX_Unlock(RES_DORRIM_RETARGET);
            }
        } else if (bFolders && std::strncmp(pass.acCurrentPath, pass.acImagePath, CHART_IMAGE_PATH_SIZE) != 0) {
            // Single mode: the instance follows the image's path.
            vCopyPath(pass.acCurrentPath, pass.acImagePath);
            // Reopening the instance is left out when it already shows the wanted folder.
            vRetarget(pass.acCurrentPath);
        }

        // A cached image of the same view, else the chart view to draw from.
        CHART_IMAGE* existing = nullptr;
        BOOLEAN bCovered = FALSE;
        // The search is for the layer this pass draws, under its own path and transparency, not
        // for the composed image.
        if (!bCompose)
            existing = pLookup(nvi, nRotation, nChartScale, &bCovered, bHasOffset, pass.acCurrentPath,
                               pass.u8Transparency, pass.u8ChartType);
        S32 nSuit = 0;
        BOOLEAN bByView = FALSE;
        const ERRORCODE e = T_CHART_eChooseView(CHART_FILETYPE_NV2, nChartScale, &nvi.ptOffsetCenterMM,
                                                &p->MapContext, &nvi.ptCenterRel, nOverzoom, &nSuit, &bByView);
        if (e != RENDER_OK || bZeroHeight(p->MapContext)) {
            T_CHART_vReturnUnusedChartImage(p);
            T_CHART_vSetRendering(FALSE);
            if (!pass.bOverlayMode)
                return TRUE;
            // In overlay mode the next pass looks again at which layers exist.
            continue;
        }
        if (bReusable(existing, bCovered, bByView, nRotation, nSuit)) {
            T_CHART_vReturnUnusedChartImage(p);
            T_CHART_vSetRendering(FALSE);
            if (!pass.bOverlayMode)
                return TRUE;
            continue;
        }
        vPlaceView(p, &nvi, chartOffset);
        T_CHART_vSetRendering(TRUE);
        vStamp(p, &nvi, nSuit, nRotation, pass, pass.acCurrentPath);
        // The result is not needed: a stopped image stays incomplete, and overlay mode finds out
        // by lookup in the next pass what it has.
        bRenderImage(p, &nvi, eChartType);
        T_CHART_vSetRendering(FALSE);
        if (!pass.bOverlayMode)
            return TRUE;
    }
    return FALSE;
}

void T_CHART_RENDER_vReset(void)
{
    // The next call in a chart view counts as entering it and drops the images.
    s_ePrevView = NO_PREVIOUS_VIEW;
    s_bHasChartInPopupWindow.store(FALSE);
    // With the target pointers null, a callback that runs before the next render draws and
    // publishes nothing.
    s_pChartImage = nullptr;
    s_pNVI = nullptr;
    s_pRenderMap = nullptr;
    s_ChartWinInfo = PLTK_WINDOWINFO{};
}
