/*
 * Shows the picture that belongs to a waypoint, first as a framed thumbnail on the chart and on
 * request as a large image loaded by the card task. Choosing a waypoint only stores the thumbnail
 * and raises a flag; the next view update copies the chart's geometry and registers the drawing
 * layer. Viewing sends the picture's name to the card task, waits for its answer and then
 * registers a second layer, whose removal frees the image. The pointers in the shared state change
 * under RES_NAV_DATA, because drawing uses them too.
 */
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_views.h"
#include "nav/core/t_nav_snapshot_private.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_overlay_util.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_upcalls.h"

#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/h_display.h"
#include "sonar/review/t_view_review.h"
#include "ui/t_info_icons.h"
#include "ui/t_view_capture.h"
#include "ui/u_keyboard.h"

#include <atomic>
#include <cstring>

// The preview image is owned here and freed on removal. The thumbnail is only borrowed from the
// card task's list and must not be freed.
NAV_SNAPSHOT_STATE s_tNavSnapshot;

namespace {

using t_nav_overlay_util::NavLock;

constexpr U32 FRAME_OUTER_COLOUR = 128;
constexpr U32 FRAME_INNER_COLOUR = 131;

// In these views the thumbnail frame goes to the right of the waypoint instead of above it.
bool bSideImagingView(LAYER_ID view)
{
    // The chart plus Flankview view is registered as 38 here.
    return view == CHART_PLUS_FV_VIEW_PRIORITY || view == CHART_PLUS_FLANKVIEW_VIEW_PRIORITY;
}

// A load the card task has not acknowledged yet: it still owns the mail
// and may still write into the page (the viewer's task only).
MSG_LOAD_BMP* s_pUnansweredMail = nullptr;
// Set and cleared together with the mail pointer, which alone tells whether a load is outstanding.
BITMAP* s_pUnansweredImage = nullptr;

void vClick(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// The header holds the pointer to the pixel buffer, so the buffer goes first. Null is accepted,
// which lets callers pass an image that was never allocated.
void vFreeImage(BITMAP* pImage)
{
    if (pImage == nullptr)
        return;
    H_DISPLAY_vFreeDisplayBuffer(pImage->pBuffer);
    G_BUFFERS_vFreeFullScreenBitmapHeader(pImage);
}

// True when no earlier load is outstanding; one answered since is released.
bool bEarlierLoadAnswered(void)
{
    if (s_pUnansweredMail == nullptr)
        return true;
    // Zero ticks makes this a poll: the viewer does not block here while the card task is still
    // busy.
    if (L_SEMA_WaitTicks(SEMA_NAV_SNAPSHOT_IMAGE, 0) != 0)
        return false;
    H_MEMORY_vFree(s_pUnansweredMail);
    vFreeImage(s_pUnansweredImage);
    s_pUnansweredMail = nullptr;
    s_pUnansweredImage = nullptr;
    return true;
}

} // namespace

// Pictures are matched by the waypoint's position, not by its number. NAV_ID_NONE takes the
// thumbnail away.
void T_NAV_vUpdateSnapshotPreview(U32 u32Waypoint)
{
    if (u32Waypoint == NAV_ID_NONE) {
        NavLock lock(RES_NAV_DATA);
        if (s_tNavSnapshot.pThumbnailPreview != nullptr)
            U_VIEW_bUnRegisterLayer(SNAPSHOT_THUMBNAIL_LAYER);
        s_tNavSnapshot.pThumbnailPreview = nullptr;
        return;
    }
    POINT pt = {0, 0};
    T_NAV_vCopyWaypointPoint(u32Waypoint, &pt);
    {
        NavLock lock(RES_NAV_DATA);
        const auto* pShown = static_cast<const THUMBNAIL_HEADER_TYPE*>(s_tNavSnapshot.pThumbnailPreview);
        if (pShown != nullptr) {
            // The same position is already on show, so the layer is left alone instead of being
            // removed and registered again.
            if (pShown->snapshot != nullptr && pShown->snapshot->Header.Image_Waypoint.pt.x == pt.x &&
                pShown->snapshot->Header.Image_Waypoint.pt.y == pt.y)
                return;
            U_VIEW_bUnRegisterLayer(SNAPSHOT_THUMBNAIL_LAYER);
            s_tNavSnapshot.pThumbnailPreview = nullptr;
        }
    }
    // The card task's list is searched without the navigation data held.
    THUMBNAIL_HEADER_TYPE* pFound = T_NAV_UPCALLS_pFindThumbnail(&pt);
    NavLock lock(RES_NAV_DATA);
    s_tNavSnapshot.pThumbnailPreview = pFound;
    // Raised even when no picture was found; T_NAV_vFollowSnapshotView returns before looking at
    // the flag while the pointer is null.
    s_tNavSnapshot.bRegisterThumbnailLayer = TRUE;
}

// Blocks the calling task for up to NAV_SNAPSHOT_LOAD_TICKS. Every way out gives a key click, good
// only when the image is registered.
void T_NAV_vViewSnapshot(void)
{
    if (!bEarlierLoadAnswered()) {
        vClick(false);
        return;
    }
    // The name is copied under the lock so that the thumbnail is not needed during the load. It
    // stays empty, and the request is refused, without a thumbnail, with one of the wrong size or
    // with a preview already open. The last byte remains zero as terminator.
    char acName[THUMBNAIL_NAME_BYTES] = {};
    {
        NavLock lock(RES_NAV_DATA);
        const auto* pThumb = static_cast<const THUMBNAIL_HEADER_TYPE*>(s_tNavSnapshot.pThumbnailPreview);
        if (pThumb != nullptr && !pThumb->bWrongSizeThumbnail && !s_tNavSnapshot.bPreviewImage)
            memcpy(acName, pThumb->sName, sizeof acName - 1);
    }
    if (acName[0] == '\0') {
        vClick(false);
        return;
    }
    BITMAP* pImage = nullptr;
    MSG_LOAD_BMP* pSent = nullptr;
    // Has to come before the request; afterwards it could wipe out an acknowledgement that arrived
    // quickly.
    L_SEMA_SetPending(SEMA_NAV_SNAPSHOT_IMAGE);
    if (!T_VIEW_bRequestSnapshotImage(&pImage, acName, SEMA_NAV_SNAPSHOT_IMAGE, &pSent)) {
        vFreeImage(pImage);
        vClick(false);
        return;
    }
    // The image is shown only once the card task is done with it, so that
    // the drawing never reads a page being written; the mail is the
    // viewer's to free after the acknowledgement.
    if (L_SEMA_WaitTicks(SEMA_NAV_SNAPSHOT_IMAGE, NAV_SNAPSHOT_LOAD_TICKS) != 0) {
        // Neither may be freed yet, as the card task could still write to them.
        // bEarlierLoadAnswered releases both on a later call, once the answer is in.
        s_pUnansweredMail = pSent;
        s_pUnansweredImage = pImage;
        vClick(false);
        return;
    }
    H_MEMORY_vFree(pSent);
    {
        NavLock lock(RES_NAV_DATA);
        s_tNavSnapshot.pPreviewImage = pImage;
        s_tNavSnapshot.bPreviewImage = TRUE;
        // Registered under the lock so that a removal cannot overtake it.
        U_VIEW_bRegisterLayer(T_NAV_vRenderViewSnapshot, SNAPSHOT_PREVIEW_LAYER, U_VIEW_eCurrentView(), 0, 0, TRUE,
                              nullptr, nullptr, nullptr);
    }
    vClick(true);
}

void T_NAV_vRenderViewSnapshot(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    if (pBitmap == nullptr)
        return;
    {
        // Held during the whole copy, so a removal cannot free the image halfway. With no image
        // only the border is drawn.
        NavLock lock(RES_NAV_DATA);
        if (s_tNavSnapshot.pPreviewImage != nullptr)
            G_BMP_vCopyRegion(s_tNavSnapshot.pPreviewImage, pBitmap, 0, 0, 800);
    }
    T_VIEW_vDrawSnapshotPreviewBorder(pBitmap);
}

void T_NAV_vUnRegisterSnapshotPreviewLayer(void)
{
    BITMAP* pImage = nullptr;
    {
        NavLock lock(RES_NAV_DATA);
        // A second call ends here, so the image is freed once.
        if (!s_tNavSnapshot.bPreviewImage)
            return;
        U_VIEW_bUnRegisterLayer(SNAPSHOT_PREVIEW_LAYER);
        s_tNavSnapshot.bPreviewImage = FALSE;
        pImage = s_tNavSnapshot.pPreviewImage;
        s_tNavSnapshot.pPreviewImage = nullptr;
    }
    // The drawing reads the image only under the lock and finds none now.
    vFreeImage(pImage);
}

void T_NAV_vDrawPreviewThumbnail(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    if (pBitmap == nullptr)
        return;
    L_MUTEX_LockWait(RES_NAV_DATA);
    const auto* pThumb = static_cast<const THUMBNAIL_HEADER_TYPE*>(s_tNavSnapshot.pThumbnailPreview);
    // Without a positive scale no usable chart geometry has been copied yet, and the waypoint
    // cannot be placed on the screen.
    if (pThumb == nullptr || pThumb->snapshot == nullptr || s_tNavSnapshot.tThumbnailNVI.nPixelsPerMMM <= 0) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        return;
    }
    // Half the width of the waypoint icon, which keeps frame and leader line clear of the symbol.
    const S32 n = (S32)G_ICON_u32GetWidth(&Waypointcursor_icon) / 2;
    POINT pt = T_NAV_ptRelativeToCenter(&s_tNavSnapshot.tThumbnailNVI, pThumb->snapshot->Header.Image_Waypoint.pt);
    T_NAV_vConvertToPixel(&s_tNavSnapshot.tThumbnailNVI, &pt, FALSE);
    const S32 x = pt.x, y = pt.y;

    POINT corner, leader;
    if (bSideImagingView(U_VIEW_eCurrentView())) {
        corner = {x + n, y - 82};
        leader = {x + n + 1, y};
    } else {
        // Above the waypoint and roughly centred. Near the right edge the frame is pushed back:
        // with x = 700 and a clip edge of 800, 807 is too far, so the frame ends at 800.
        corner = {x - 107, y - n - 164};
        if (x + 107 > pBitmap->s32ClipRight)
            corner.x = pBitmap->s32ClipRight - (S32)NAV_PREVIEW_FRAME_WIDTH;
        leader = {x, y + 1 - n};
    }
    const COLOR outer = gCOLOR_pcolColorTable[FRAME_OUTER_COLOUR];
    const COLOR inner = gCOLOR_pcolColorTable[FRAME_INNER_COLOUR];
    // Three nested fills leave a one-pixel outer line, a five-pixel band and another one-pixel
    // line, so the picture starts 7 pixels in.
    G_BOX_vDrawFilled(pBitmap, outer, &corner, NAV_PREVIEW_FRAME_WIDTH, NAV_PREVIEW_FRAME_HEIGHT);
    const POINT c1 = {corner.x + 1, corner.y + 1};
    G_BOX_vDrawFilled(pBitmap, inner, &c1, NAV_PREVIEW_FRAME_WIDTH - 2, NAV_PREVIEW_FRAME_HEIGHT - 2);
    const POINT c6 = {corner.x + 6, corner.y + 6};
    G_BOX_vDrawFilled(pBitmap, outer, &c6, NAV_PREVIEW_FRAME_WIDTH - 12, NAV_PREVIEW_FRAME_HEIGHT - 12);
    const COLOR* pImage = pThumb->snapshot->ImageData;
    // The pixels are stored row by row: row 1, column 2 is entry THUMBNAIL_WIDTH + 2.
    for (S32 r = 0; r < (S32)THUMBNAIL_HEIGHT; ++r)
        for (S32 col = 0; col < (S32)THUMBNAIL_WIDTH; ++col)
            G_PIXEL_vPut(pBitmap, corner.x + 7 + col, corner.y + 7 + r, pImage[r * (S32)THUMBNAIL_WIDTH + col]);
    L_MUTEX_Unlock(RES_NAV_DATA);

    // Draws the leader from the frame to the waypoint. Colour and pen are set on the copied
    // context, not on the chart view's own.
    GR_CONTEXT* gc = &s_tNavSnapshot.tThumbnailNVI.GrContext;
    gc->colour = inner;
    gr_SetDrawingTool(gc, BRUSH);
    gr_SetPixelSize(gc, 2);
    gr_SetAbsPenPos(gc, leader.x, leader.y);
    gr_DrawAbsLine(gc, x, y);
}

BOOLEAN T_NAV_bSnapshotThumbnailShown(void)
{
    return s_tNavSnapshot.pThumbnailPreview != nullptr ? TRUE : FALSE;
}

BOOLEAN T_NAV_bSnapshotPreviewShown(void)
{
    // The flag is atomic and can be read without the lock; the image pointer cannot.
    return s_tNavSnapshot.bPreviewImage.load();
}

// Copies the geometry on each call while a thumbnail is set, so the frame follows the waypoint as
// the chart moves, turns or zooms.
void T_NAV_vFollowSnapshotView(const NAV_VIEW_INFO* pNVI)
{
    if (s_tNavSnapshot.pThumbnailPreview == nullptr)
        return;
    s_tNavSnapshot.tThumbnailNVI.RotContext = pNVI->RotContext;
    s_tNavSnapshot.tThumbnailNVI.CenterOffset = pNVI->CenterOffset;
    s_tNavSnapshot.tThumbnailNVI.ptCenterMM = pNVI->ptCenterMM;
    s_tNavSnapshot.tThumbnailNVI.nPixelsPerMMM = pNVI->nPixelsPerMMM;
    s_tNavSnapshot.tThumbnailNVI.GrContext = pNVI->GrContext;
    // Registration comes after the copy so that the first drawing already has valid geometry, and
    // happens once per chosen thumbnail.
    if (s_tNavSnapshot.bRegisterThumbnailLayer) {
        s_tNavSnapshot.bRegisterThumbnailLayer = FALSE;
        U_VIEW_bRegisterLayer(T_NAV_vDrawPreviewThumbnail, SNAPSHOT_THUMBNAIL_LAYER, T_NAV_eShownView(), 0, 0, TRUE,
                              nullptr, nullptr, nullptr);
    }
}
