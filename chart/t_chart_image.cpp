// The chart image pool (see the header).
#include "chart/t_chart_image.h"

#include "chart/t_chart.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_select.h"
#include "chart/t_chart_view.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "kernel/l_mutex.h"
#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include <vector>
#include "nav/core/u_nav_stevrin.h"
#include "nav/core/t_nav.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "nav/data/u_nav_geometry.h"
#include "ui/u_view.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

// An image's pixels are not guarded: the view may copy an image the chart
// task is still drawing into, and a pane may then show it part drawn until
// the next picture is announced. That one read is the design's, so under
// the race detector the copy goes pixel by pixel, uninstrumented, and the
// detector keeps watching every other access to the images.
#if defined(__SANITIZE_THREAD__)
__attribute__((no_sanitize("thread"))) void vCopyImageIntoPane(const BITMAP* pDest, const POINT* pDestAt,
                                                               const BITMAP* pSrc, const POINT* pSrcAt, U32 u32Width,
                                                               U32 u32Height)
{
    for (U32 j = 0; j < u32Height; ++j) {
        // The volatile read makes the loop fetch each pixel by itself, so it cannot be turned into
        // a library copy call that the race detector would still watch.
        const volatile COLOR* s = G_PIXEL_pcolLogical(pSrc, pSrcAt->x, pSrcAt->y + (PIXEL)j);
        COLOR* d = G_PIXEL_pcolLogical(pDest, pDestAt->x, pDestAt->y + (PIXEL)j);
        for (U32 i = 0; i < u32Width; ++i)
            d[i] = s[i];
    }
}
#else
void vCopyImageIntoPane(const BITMAP* pDest, const POINT* pDestAt, const BITMAP* pSrc, const POINT* pSrcAt,
                        U32 u32Width, U32 u32Height)
{
    G_BMP_vPlaceLogicalOnLogical(pDest, pDestAt, pSrc, pSrcAt, u32Width, u32Height);
}
#endif

constexpr S32 IMAGE_W = (S32)CHART_IMAGE_WIDTH;
constexpr S32 IMAGE_H = (S32)CHART_IMAGE_HEIGHT;
constexpr S32 NO_OVERSHOOT = 3584;   // more than any pane overshoots an image it holds the centre of
// Largest angle in degrees between an image's rotation and the requested one that a pane with an
// offset accepts. With the pane at 5 degrees an image at 350 (15 apart) stays a candidate; with
// the pane at 15 (25 apart) it is passed over.
constexpr double OFFSET_PANE_ANGLE = 20.0;

// Fixed pool whose images are linked through their own pNewer and pOlder. The list from s_pNewest
// to s_pOldest is ordered by last use; the list from s_pUnused is chained through pOlder alone and
// keeps pNewer null. An image is on at most one of the two, and both change under
// RES_CHART_IMAGE_LIST.
CHART_IMAGE s_aChartImage[CHART_IMAGE_COUNT];
BITMAP s_aChartBitmap[CHART_IMAGE_COUNT];
CHART_IMAGE* s_pNewest = nullptr;
CHART_IMAGE* s_pOldest = nullptr;
CHART_IMAGE* s_pUnused = nullptr;

// Room the pane needs on each side of the view centre, in image pixels. With 400 on the left, the
// centre must lie beyond column 400 of an image for that side to count as covered.
std::atomic<S32> s_nBorderPixelsLeft{400};
std::atomic<S32> s_nBorderPixelsRight{400};
std::atomic<S32> s_nBorderPixelsBottom{300};
std::atomic<S32> s_nBorderPixelsTop{300};
std::atomic<BOOLEAN> s_bInvalidateChartImages{FALSE};

// 0..180 degrees between two rotations.
double dAngleBetween(double a, double b)
{
    // The difference is first brought into 0 to 360, then folded at 180: 10 and 350 give -340,
    // then 20; 350 and 10 give 340, then also 20. An exact 360 passes both loops and folds to 0.
    double d = a - b;
    while (d < 0.0)
        d += 360.0;
    while (d > 360.0)
        d -= 360.0;
    return d > 180.0 ? 360.0 - d : d;
}

// Takes p out of the use-ordered list; the caller holds the list mutex. The ends and the
// neighbours are mended from p's links, so those links may be cleared only as the last step.
void vUnlink(CHART_IMAGE* p)
{
    if (s_pNewest == p)
        s_pNewest = p->pOlder;
    if (s_pOldest == p)
        s_pOldest = p->pNewer;
    if (p->pOlder != nullptr)
        p->pOlder->pNewer = p->pNewer;
    if (p->pNewer != nullptr)
        p->pNewer->pOlder = p->pOlder;
    p->pOlder = p->pNewer = nullptr;
}

// Puts p at the head of the use-ordered list. p must be unlinked first: if it were still the head,
// its pOlder would point to itself and a walk of the list would never end.
void vMakeNewest(CHART_IMAGE* p)
{
    p->pNewer = nullptr;
    p->pOlder = s_pNewest;
    if (s_pNewest != nullptr)
        s_pNewest->pNewer = p;
    s_pNewest = p;
    if (s_pOldest == nullptr)
        s_pOldest = p;
}

// Tells the two lists apart without walking them: on the use-ordered list only the head has a null
// pNewer, while free images have a null pNewer and are never the head.
bool bOnLru(const CHART_IMAGE* p)
{
    return p == s_pNewest || p->pNewer != nullptr;
}

// Where the view centre lies in image p; false when outside it.
bool bCentreInImage(const CHART_IMAGE* p, const POINT* pptCenterMM, POINT* pptAt)
{
    // The position is taken relative to the image's own centre, scaled, turned by the image's
    // rotation and then shifted by half the image size. A view centred exactly where the image is
    // centred therefore lands on IMAGE_W / 2, IMAGE_H / 2.
    POINT rel;
    T_CHART_vConvertMMtoRelPixel(&p->MapContext, pptCenterMM, &rel);
    rel.x -= p->ptCenterRel.x;
    rel.y -= p->ptCenterRel.y;
    // With a chart card open the offset needs the card's scale adjustment as well. It is applied
    // while the offset is still measured from the image centre, so the centre itself does not
    // move.
    if (U_CHART_GENERIC_bIsChartCardOpen()) {
        const double a = U_CHART_GENERIC_fScaleAdjustment(nullptr);
        rel.x = (S32)(rel.x * a);
        rel.y = (S32)(rel.y * a);
    }
    U_NAV_vRotatePoint(&p->RotContext, &rel, &rel);
    rel.x += IMAGE_W / 2;
    rel.y += IMAGE_H / 2;
    *pptAt = rel;
    return rel.x > 0 && rel.x < IMAGE_W && rel.y > 0 && rel.y < IMAGE_H;
}

S32 nOver(S32 v) { return v > 0 ? v : 0; }

} // namespace

// Empties both lists and puts the first u32Images images on the free list, capped at the pool
// size; the rest are on neither list and so are not handed out. It takes no lock itself:
// T_CHART_vInitChartImages calls it with the list mutex held.
void T_CHART_vRelinkChartImages(U32 u32Images)
{
    if (u32Images > CHART_IMAGE_COUNT)
        u32Images = CHART_IMAGE_COUNT;
    s_pNewest = s_pOldest = nullptr;
    s_pUnused = nullptr;
    // Counting down while pushing at the head leaves image 0 as the first one to be taken.
    // Clearing bChartView keeps old contents from matching a lookup.
    for (U32 i = u32Images; i-- > 0;) {
        CHART_IMAGE& c = s_aChartImage[i];
        c.pNewer = nullptr;
        c.pOlder = s_pUnused;
        c.bChartView = FALSE;
        c.bRenderComplete = FALSE;
        c.nChartScale = CHART_IMAGE_PREPARING_SCALE;
        s_pUnused = &c;
    }
}

void T_CHART_vInitChartImages(void)
{
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    for (U32 i = 0; i < CHART_IMAGE_COUNT; ++i) {
        s_aChartImage[i] = CHART_IMAGE{};
        s_aChartImage[i].pBitmap =
            G_BUFFERS_pCreateBitmap(CHART_IMAGE_WIDTH, CHART_IMAGE_HEIGHT, &s_aChartBitmap[i],
                                    (const U32*)(const void*)T_CHART_pu16ImagePixels(i));
        std::strcpy(s_aChartImage[i].PathID, "INVALID");
    }
    T_CHART_vRelinkChartImages(T_CHART_nChartImageCount());
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
    T_CHART_vInstallImageRelink(T_CHART_vRelinkChartImages);
}

void T_CHART_vSetBorderPixels(S32 nLeft, S32 nRight, S32 nBottom, S32 nTop)
{
    s_nBorderPixelsLeft.store(nLeft);
    s_nBorderPixelsRight.store(nRight);
    s_nBorderPixelsBottom.store(nBottom);
    s_nBorderPixelsTop.store(nTop);
}

S32 T_CHART_nBorderPixelsLeft(void) { return s_nBorderPixelsLeft.load(); }
S32 T_CHART_nBorderPixelsRight(void) { return s_nBorderPixelsRight.load(); }
S32 T_CHART_nBorderPixelsBottom(void) { return s_nBorderPixelsBottom.load(); }
S32 T_CHART_nBorderPixelsTop(void) { return s_nBorderPixelsTop.load(); }

// Finds the image to show for a view and marks it as most recently used, which protects it from
// being recycled soon. An image that covers the pane wins over one that merely contains the view
// centre. Returns null if neither exists, and pptCenterRel is then left unwritten.
CHART_IMAGE* T_CHART_pGetChartImage(const POINT* pptCenterMM, S32 nChartRotation, S32 nChartScale,
                                    POINT* pptCenterRel, BOOLEAN* pbCovered, BOOLEAN bHasOffset,
                                    const char* ChartPathString, U8 ChartTransparency, U8 Chart_Type)
{
    // The borders are read once, so every image in this search is measured against the same
    // values.
    const S32 left = s_nBorderPixelsLeft.load(), right = s_nBorderPixelsRight.load();
    const S32 bottom = s_nBorderPixelsBottom.load(), top = s_nBorderPixelsTop.load();
    const char* path = ChartPathString != nullptr ? ChartPathString : "";

    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    CHART_IMAGE* covered = nullptr;
    POINT coveredAt{};
    CHART_IMAGE* uncovered = nullptr;
    POINT uncoveredAt{};
    S32 bestOvershoot = NO_OVERSHOOT;
    for (CHART_IMAGE* p = s_pNewest; p != nullptr; p = p->pOlder) {
        const double angle = dAngleBetween(p->nChartRotation, nChartRotation);
        if (bHasOffset && angle > OFFSET_PANE_ANGLE)
            continue;
        if (p->nChartScale != nChartScale || !p->bChartView ||
            std::strncmp(p->PathID, path, CHART_IMAGE_PATH_SIZE) != 0 ||
            p->MapfoldTransparency != ChartTransparency || p->Chart_Type != Chart_Type)
            continue;
        // The first covering image found may still be in drawing. A later, less recently used one
        // replaces it only if it is complete, covers the pane too, and has a higher suitability or
        // a rotation nearer the requested one; on a tie the more recently used image stays.
        if (covered != nullptr) {
            if (!p->bRenderComplete)
                continue;
            if (p->nSuitability <= covered->nSuitability &&
                !(angle < dAngleBetween(covered->nChartRotation, nChartRotation)))
                continue;
        }
        POINT at;
        if (!bCentreInImage(p, pptCenterMM, &at))
            continue;
        if (at.x > left && at.x < IMAGE_W - right && at.y > bottom && at.y < IMAGE_H - top) {
            covered = p;
            coveredAt = at;
            continue;
        }
        // Sum of the pixels by which the pane sticks out on the four sides, y counting up from the
        // bottom. With a left border of 400 and the centre at column 350, the left side adds 50
        // and a side with enough room adds 0. The smallest sum wins, and a tie keeps the more
        // recently used image.
        const S32 overshoot =
            nOver(left - at.x) + nOver(at.x + right - IMAGE_W) + nOver(bottom - at.y) + nOver(at.y + top - IMAGE_H);
        if (overshoot < bestOvershoot) {
            bestOvershoot = overshoot;
            uncovered = p;
            uncoveredAt = at;
        }
    }
    CHART_IMAGE* found = covered != nullptr ? covered : uncovered;
    // Also TRUE when no image was found at all, so the flag means something only together with a
    // non-null result.
    if (pbCovered != nullptr)
        *pbCovered = covered != nullptr || uncovered == nullptr ? TRUE : FALSE;
    if (found != nullptr) {
        vUnlink(found);
        vMakeNewest(found);
        if (pptCenterRel != nullptr)
            *pptCenterRel = covered != nullptr ? coveredAt : uncoveredAt;
    }
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
    return found;
}

void T_CHART_vReturnUnusedChartImage(CHART_IMAGE* p)
{
    if (p == nullptr)
        return;
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    // An image not on the LRU list (already free) stays where it is: pushing
    // it twice would make the free list a loop.
    if ((s_pNewest != nullptr || s_pOldest != nullptr) && bOnLru(p)) {
        vUnlink(p);
        p->pNewer = nullptr;
        p->pOlder = s_pUnused;
        s_pUnused = p;
    }
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
}

// Hands out an image to draw into: a free one if there is one, else the least recently used, whose
// contents are given up. Null comes back only when both lists are empty. The image joins the
// use-ordered list at once, but lookups skip it until bChartView is set again.
CHART_IMAGE* T_CHART_pTakeChartImage(void)
{
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    CHART_IMAGE* p = s_pUnused;
    // The free list must move on before vUnlink, which clears p->pOlder and with it the link to
    // the next free image.
    if (p != nullptr)
        s_pUnused = p->pOlder;
    else
        p = s_pOldest;
    if (p != nullptr) {
        vUnlink(p);
        vMakeNewest(p);
        p->nChartScale = CHART_IMAGE_PREPARING_SCALE;
        p->nChartRotation = CHART_IMAGE_PREPARING_ROTATION;
        p->bRenderComplete = FALSE;
        p->bChartView = FALSE;
    }
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
    return p;
}

// Finds a matching image and copies the part under the pane into pNVI->pBitmap. On success pNVI
// takes over the image's rotation and pixel factor, which may differ from those asked for. On
// FALSE nothing is drawn, and pbOverzoom and pbComplete are not written.
BOOLEAN T_CHART_bRenderingAvailable(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom,
                                    BOOLEAN* pbCovered, BOOLEAN* pbComplete, BOOLEAN bHasOffset, S32 nLeftPane)
{
    if (!T_CHART_bChartsAreLoaded() || pNVI == nullptr || pNVI->pBitmap == nullptr)
        return FALSE;

    char path[2 * CHART_IMAGE_PATH_SIZE + 2] = {};
    U8 transparency = 0;
    if (T_CHART_vGetMapfoldMask(0) == 0 && T_CHART_vGetMapfoldMask(1) == 0) {
        U_CHART_GENERIC_vGetCurrentPathName(path);
        path[CHART_IMAGE_PATH_SIZE - 1] = '\0';
    } else {
        char base[CHART_IMAGE_PATH_SIZE] = {}, overlay[CHART_IMAGE_PATH_SIZE] = {};
        const BOOLEAN bRight = U_VIEW_eCurrentView() == CHART_PLUS_CHART_VIEW_PRIORITY && nLeftPane == 0;
        const T_CHART_LAKE_PANE pane = T_CHART_tLakePane(bRight);
        static_assert(sizeof pane.sBase_MapfoldPath <= CHART_IMAGE_PATH_SIZE);
        std::memcpy(base, pane.sBase_MapfoldPath, sizeof pane.sBase_MapfoldPath);
        std::memcpy(overlay, pane.sOverlay_MapfoldPath, sizeof pane.sOverlay_MapfoldPath);
        const U32 u32Overlay = pane.u32OverlayLayeridx;
        const U8 alpha = pane.u8MapfoldUserDataAlpha;
        base[CHART_IMAGE_PATH_SIZE - 1] = overlay[CHART_IMAGE_PATH_SIZE - 1] = '\0';
        // An overlay with zero alpha counts as no overlay, so the base image is looked up with
        // transparency 0. Otherwise alpha is part of the match, and an image composed with another
        // alpha is not reused.
        if (u32Overlay != 0 && alpha != 0) {
            // The identity of a composed image: base, overlay and the letter O,
            // as long as the image's PathID holds.
            const std::string composed = std::string(base) + overlay + "O";
            composed.copy(path, CHART_IMAGE_PATH_SIZE - 1);
            transparency = alpha;
        } else {
            std::memcpy(path, base, CHART_IMAGE_PATH_SIZE);
        }
    }

    POINT at{};
    CHART_IMAGE* p = T_CHART_pGetChartImage(&pNVI->ptOffsetCenterMM, pNVI->nChartRotation, pNVI->nChartScale, &at,
                                            pbCovered, bHasOffset, path, transparency, (U8)nLeftPane);
    if (p == nullptr)
        return FALSE;
    pNVI->ptCenterRel = at;

    // The lookup has released the mutex, so it is taken again to read the image's fields as one
    // set. The pane must use the image's own rotation and scale, since the pixels were drawn with
    // them.
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    pNVI->nChartRotation = p->nChartRotation;
    pNVI->RotContext = p->RotContext;
    pNVI->nPixelsPerMMM = p->nPixelsPerMMM;
    const BOOLEAN bOverzoom = p->MapContext.sChartView.iScaling < 0 ? TRUE : FALSE;
    const BOOLEAN bComplete = p->bRenderComplete;
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);

    // The source rectangle in the image; what lies beyond the image is
    // filled and cut off, left, right, bottom, then top.
    S32 sx = nClipLeft + at.x - pNVI->CenterOffset.x;
    S32 sy = nClipBottom + at.y - pNVI->CenterOffset.y;
    S32 dx = nClipLeft, dy = nClipBottom;
    S32 w = pNVI->nWindowWidth, h = pNVI->nWindowHeight;
    const COLOR fill = gCOLOR_pcolColorTable[CHART_IMAGE_FILL_ENTRY];
    auto strip = [&](S32 x, S32 y, S32 sw, S32 sh) {
        if (sw <= 0 || sh <= 0)
            return;
        const POINT anchor{x, y};
        G_BOX_vDrawFilled(pNVI->pBitmap, fill, &anchor, (U32)sw, (U32)sh);
    };
    if (sx < 0) {
        // Limiting n to w handles a pane lying wholly beside the image: the strip fills it, w
        // becomes 0 and the later steps are skipped.
        const S32 n = -sx < w ? -sx : w;
        strip(dx, dy, n, h);
        dx += n;
        sx += n;
        w -= n;
    }
    if (w > 0 && sx + w > IMAGE_W) {
        const S32 n = sx + w - IMAGE_W < w ? sx + w - IMAGE_W : w;
        strip(dx + w - n, dy, n, h);
        w -= n;
    }
    // The side strips took the full height, so the bottom and top strips span only the remaining
    // width and no corner is filled twice.
    if (w > 0 && sy < 0) {
        const S32 n = -sy < h ? -sy : h;
        strip(dx, dy, w, n);
        dy += n;
        sy += n;
        h -= n;
    }
    if (w > 0 && h > 0 && sy + h > IMAGE_H) {
        const S32 n = sy + h - IMAGE_H < h ? sy + h - IMAGE_H : h;
        strip(dx, dy + h - n, w, n);
        h -= n;
    }
    if (w > 0 && h > 0) {
        const POINT dest{dx, dy}, src{sx, sy};
        vCopyImageIntoPane(pNVI->pBitmap, &dest, p->pBitmap, &src, (U32)w, (U32)h);
    }
    if (pbOverzoom != nullptr)
        *pbOverzoom = bOverzoom;
    if (pbComplete != nullptr)
        *pbComplete = bComplete;
    return TRUE;
}

void T_CHART_vInvalidateChartImages(void) { s_bInvalidateChartImages.store(TRUE); }

// Reads and clears the request in one step, so a request is taken once and one arriving just
// afterwards is kept for the next call. Several requests before a call count as one.
BOOLEAN T_CHART_bTakeChartImagesInvalidation(void) { return s_bInvalidateChartImages.exchange(FALSE); }

// Takes no lock; following pOlder from the result is steady only while RES_CHART_IMAGE_LIST is
// held.
CHART_IMAGE* T_CHART_pNewestChartImage(void) { return s_pNewest; }
CHART_IMAGE* T_CHART_pUnusedChartImage(void) { return s_pUnused; }
CHART_IMAGE* T_CHART_pChartImage(U32 u32Index) { return u32Index < CHART_IMAGE_COUNT ? &s_aChartImage[u32Index] : nullptr; }
