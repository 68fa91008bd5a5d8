// The sonar's calls to the navigation, wired from the navigation core and
// its data: whether a chart view shows, the waypoints over the 360
// picture, and the sonar cursor's distance, bearing, waypoint and
// geometry helpers.
#include "app/a_hooks.h"

#include "chart_sdk/graphics/gr_context.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_link.h"
#include "store/database_msg.h"
#include "store/lang.h"
#include "ui/u_view.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_wipe.h"
#include <string>
#include <vector>
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_views.h"
#include "nav/data/u_nav_geometry.h"
#include "sonar/sonar_neighbours.h"

namespace {

// Whether the view on screen is one of the navigation task's chart views,
// a bird's-eye one included.
BOOLEAN bMyChartViewShown(void)
{
    return T_NAV_bIsMyChartView(UNKNOWN_VIEW) || T_NAV_bIsMyBirdsEyeView(UNKNOWN_VIEW);
}

// The navigation's waypoints over the 360 picture: the sonar describes its
// picture in its own terms (it sits beside the navigation, not above it).
void vSweepOverlayOn360(const MSS_NAV_VIEW* pView, BOOLEAN bActive, S32)
{
    if (pView == nullptr || pView->pBitmap == nullptr)
        return;
    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = pView->pBitmap;
    gr_InitGC(&nvi.GrContext, PIXELDIM{(SINT)pView->pBitmap->pixels_wide, (SINT)pView->pBitmap->pixels_high},
              (VSCREENPTR)pView->pBitmap->pBuffer);
    gr_ResetRotationContext(&nvi.RotContext);
    gr_SetRotationAngle(&nvi.RotContext, pView->fHeading);
    nvi.ptBoatMM = pView->ptCenterMM;
    nvi.ptCenterMM = pView->ptCenterMM;
    nvi.fBoatHeading = pView->fHeading;
    nvi.fHeading = pView->fHeading;
    nvi.CenterOffset = pView->CenterOffset;
    nvi.nWindowWidth = pView->nWindowWidth;
    nvi.nWindowHeight = pView->nWindowHeight;
    nvi.nPixelsPerMMM = pView->nPixelsPerMMM;
    nvi.fPixelsPerMM = pView->fPixelsPerMM;
    T_NAV_vDrawSweepOverlay(&nvi, bActive, FALSE);
}

void vUpdateCursorWaypoint(U32 u32Waypoint) { T_NAV_vUpdateCursorWaypoint((U16)u32Waypoint); }

} // namespace

void A_HOOKS_vInstallSonar(void)
{
    static const SONAR_NAV_CALLS calls = {
        .pfnChartViewShown = bMyChartViewShown,
        .pfnSweepOverlay = vSweepOverlayOn360,
        .pfnUpdateCursorDistAndBearing = T_NAV_vUpdateCursorDistAndBearing,
        .pfnIntSin = U_NAV_nIntSin,
        .pfnIntCos = U_NAV_nIntCos,
        .pfnScalingMMPerKm = U_NAV_u16ScalingMMPerKm,
        .pfnUpdateCursorWaypoint = vUpdateCursorWaypoint,
    };
    SONAR_NEIGHBOURS_vInstallNav(&calls);
}
