// STAND-IN for the parts of the NMEA task that later work builds: the
// NMEA 0183 output and the GPS diagnostic view (its background
// only). Each keeps the name and the arguments of the call it stands in
// for and does only what the running unit needs of it now; replace them
// with the real calls, the callers stay as they are.
#include "nmea/t_nmea_private.h"

#include "graphics/g_box.h"

void T_NMEA_vHandleTransmit(void) {}

// The view's background, the pane filled.
void T_NMEA_vDrawDiagnosticView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr)
        return;
    POINT ll = {0, 0};
    S32 w = (S32)pBitmap->pixels_wide;
    S32 h = (S32)pBitmap->pixels_high;
    const WINDOW_LOCATION* r = psWindowSpec != nullptr ? &psWindowSpec->drawWindow : nullptr;
    if (r != nullptr && r->s32ClipRight >= r->s32ClipLeft && r->s32ClipTop >= r->s32ClipBottom) {
        ll = {r->s32ClipLeft, r->s32ClipBottom};
        w = r->s32ClipRight - r->s32ClipLeft + 1;
        h = r->s32ClipTop - r->s32ClipBottom + 1;
    }
    G_BOX_vDrawFilled(pBitmap, COLOR_WHITE, &ll, (U32)w, (U32)h);
}
