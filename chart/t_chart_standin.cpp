// STAND-IN of the perspective pane (see the header).
#include "chart/t_chart_standin.h"

#include "chart_sdk/graphics/gr_context.h"
#include "graphics/g_box.h"
#include "nav/core/neighbour_standins.h"
#include "nav/core/t_nav_overlay.h"
#include "store/h_database.h"

#include <algorithm>

namespace {

// Paints a plain-coloured highway pane with the navigation overlays on top. The draw function
// first has a view description built from the stored position, heading and scale, then fills the
// pane, publishes the scale and hands the same description to the compass and the overlay. The
// description and the fill take their box from one helper, so they agree on the pane's size and
// place.
constexpr S32 SCALE_FIRST = 0;
constexpr S32 SCALE_LAST = 25;

// Callers must not use the value after FALSE: the position is then skipped and the scale is set
// back to its default.
bool bKeyS32(const char (&key)[5], S32* pValue)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32(FCID(key), pValue, &bValid, nullptr) && bValid;
}

float fKeyFloat(const char (&key)[5])
{
    float f = 0.0f;
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(FCID(key), &f, &bValid, nullptr) && bValid ? f : 0.0f;
}

// The pane's box from the frame description, or the whole bitmap.
void vPaneBox(const BITMAP* pBitmap, const WINDOW_SPECIFICATION* psWindowSpec, POINT* pLowerLeft, S32* pnWidth,
              S32* pnHeight)
{
    const WINDOW_LOCATION* w = psWindowSpec != nullptr ? &psWindowSpec->drawWindow : nullptr;
    // The clip edges are inclusive, hence the added 1: left 10 and right 109 make a width of 100.
    // A box whose edges are reversed falls through to the whole bitmap.
    if (w != nullptr && w->s32ClipRight >= w->s32ClipLeft && w->s32ClipTop >= w->s32ClipBottom) {
        *pLowerLeft = {w->s32ClipLeft, w->s32ClipBottom};
        *pnWidth = w->s32ClipRight - w->s32ClipLeft + 1;
        *pnHeight = w->s32ClipTop - w->s32ClipBottom + 1;
        return;
    }
    *pLowerLeft = {0, 0};
    *pnWidth = (S32)pBitmap->pixels_wide;
    *pnHeight = (S32)pBitmap->pixels_high;
}

} // namespace

void T_CHART_vStandInViewInfo(BITMAP* pBitmap, const WINDOW_SPECIFICATION* psWindowSpec, NAV_VIEW_INFO* pNVI)
{
    *pNVI = NAV_VIEW_INFO{};
    POINT ll{};
    S32 w = 0, h = 0;
    vPaneBox(pBitmap, psWindowSpec, &ll, &w, &h);
    pNVI->pBitmap = pBitmap;
    // The context gets the bitmap's own buffer and full size, not the pane's.
    gr_InitGC(&pNVI->GrContext, PIXELDIM{(SINT)pBitmap->pixels_wide, (SINT)pBitmap->pixels_high},
              (VSCREENPTR)pBitmap->pBuffer);
    gr_ResetRotationContext(&pNVI->RotContext);
    S32 x = 0, y = 0;
    // Both halves of the position must be valid; otherwise the boat stays where the reset above
    // put it.
    if (bKeyS32("ILON", &x) && bKeyS32("ILAT", &y))
        pNVI->ptBoatMM = {x, y};
    pNVI->fBoatHeading = fKeyFloat("IHDG");
    pNVI->ptCenterMM = pNVI->ptBoatMM;
    pNVI->nWindowWidth = w;
    pNVI->nWindowHeight = h;
    S32 scale = T_CHART_STANDIN_DEFAULT_SCALE;
    if (!bKeyS32("SNBS", &scale))
        scale = T_CHART_STANDIN_DEFAULT_SCALE;
    // Keeps a stored scale outside 0 to 25 from reaching the highway calculations.
    pNVI->nChartScale = std::clamp(scale, SCALE_FIRST, SCALE_LAST);
    // The highway view: the boat near the bottom, looking along its
    // heading, the horizon a quarter down the pane.
    pNVI->nPixelsPerMMM = T_CHART_nCalculateHighwayPixelsPerMMM(pNVI->nChartScale);
    pNVI->nEyeOffsetMM = T_CHART_nCalculateHighwayEyeOffsetMM(pNVI->nChartScale);
    pNVI->nHorizonMM = 4 * pNVI->nEyeOffsetMM;
    pNVI->fHeading = pNVI->fBoatHeading;
    gr_SetRotationAngle(&pNVI->RotContext, pNVI->fHeading);
    // For a 640 by 480 pane at the origin this is (320, 360), 120 rows below the upper edge, as y
    // counts up from the lower left.
    pNVI->CenterOffset = {ll.x + w / 2, ll.y + h * 3 / 4};
    pNVI->fPixelsPerMM = (float)pNVI->nPixelsPerMMM / (float)(1 << 20);
}

void T_CHART_3D_vDrawVuruzave(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    // Tested before the view description is built, because that reads the bitmap's size at once.
    if (pBitmap == nullptr)
        return;
    NAV_VIEW_INFO nvi;
    T_CHART_vStandInViewInfo(pBitmap, psWindowSpec, &nvi);
    POINT ll{};
    S32 w = 0, h = 0;
    vPaneBox(pBitmap, psWindowSpec, &ll, &w, &h);
    G_BOX_vDrawFilled(pBitmap, T_CHART_STANDIN_SEA, &ll, (U32)w, (U32)h);
    // Stored ahead of the overlays, so navigation code that reads the scale while they are drawn
    // finds this frame's value.
    H_DATABASE_bUpdateValueS32(FCID("IBPM"), nvi.nPixelsPerMMM, P_NORMAL);
    T_NAV_vDrawHighwayCompass(&nvi);
    T_NAV_vDrawHighwayOverlay(&nvi);
}
