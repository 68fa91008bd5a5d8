// STAND-INS of the navigation painters' neighbours (see the header).
#include "nav/core/draw_standins.h"

#include "graphics/g_string.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_recent.h"

#include <cstring>
#include <mutex>

namespace {

struct DRAW_STANDIN_STATE {
    std::mutex lock;
    std::vector<NAV_STANDIN_NAME> names;
};

DRAW_STANDIN_STATE& st(void)
{
    // The object is never destroyed, so a call made during static destruction still finds a live
    // mutex.
    static DRAW_STANDIN_STATE* const p = new DRAW_STANDIN_STATE;
    return *p;
}

} // namespace

void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP* pDest, COLOR colorFont, POINT* pAnchor, const FONT_DEF* pFont,
                                      const char* pString)
{
    // Without an anchor or a text nothing is recorded or drawn.
    if (pAnchor == nullptr || pString == nullptr)
        return;
    {
        // The inner block ends the lock before the drawing call, and the anchor is copied before
        // that call moves it.
        std::lock_guard<std::mutex> g(st().lock);
        U_RECENT_vAdd(st().names, NAV_STANDIN_NAME{pString, *pAnchor, pFont, colorFont});
    }
    // A missing bitmap or font skips only the drawing; the record above has already been made.
    if (pDest != nullptr && pFont != nullptr)
        G_STRING_vPut(pDest, colorFont, pAnchor, pFont, (const BYTE*)pString);
}

U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF* pFont, const char* pString)
{
    return G_STRING_u32GetWidth(pFont, (const BYTE*)pString);
}

std::vector<NAV_STANDIN_NAME> NAV_STANDIN_vNamesDrawn(void)
{
    // The copy is made under the lock, so the caller can read it while other threads go on
    // drawing.
    std::lock_guard<std::mutex> g(st().lock);
    return st().names;
}

void NAV_STANDIN_vForgetDrawing(void)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().names.clear();
}
