// Rotation of chart points into the bitmap (see the header).
#include "chart_sdk/presentation/pl_rot.h"

namespace {

constexpr DOUBLE DEGREES_PER_RADIAN = 57.29577951308;

// Takes x and y by value and writes out last, so the in-place caller can pass the same point as
// input and output. A hard error leaves out unwritten.
ERRORCODE ROT_eOne(const PLTK_WINDOWINFO* w, SINT x, SINT y, BOOL bRotate, POINT* out)
{
    SINT dx = x - w->ptrCenterRel->x;
    SINT dy = y - w->ptrCenterRel->y;
    if (bRotate) {
        SINT rx = 0, ry = 0;
        const ERRORCODE e = gr_RotatePoint(w->ptrRotContext, dx, dy, &rx, &ry);
        if (GR_IsHardError(e))
            return e;
        dx = rx;
        dy = ry;
    }
    out->x = dx + w->ptrCenterPixel->x;
    out->y = dy + w->ptrCenterPixel->y;
    return PL_OK;
}

} // namespace

ERRORCODE plr_RotatePointOnChartArea(const PLTK_WINDOWINFO* psWindow, const POINT* psIn, BOOL bRotate, POINT* psOut)
{
    return ROT_eOne(psWindow, psIn->x, psIn->y, bRotate, psOut);
}

ERRORCODE plr_RotateVectorialData(const PLTK_WINDOWINFO* psWindow, const DOUBLE* pdAngleRad, POINT* psPoints,
                                  SINT iCount, BOOL bRotate)
{
    // The cast cuts towards zero: 0.017 rad is 0.97 degrees and becomes 0.
    const SINT degrees = (SINT)(*pdAngleRad * DEGREES_PER_RADIAN);
    const POINT& rel = *psWindow->ptrCenterRel;
    const POINT& pix = *psWindow->ptrCenterPixel;
    if (degrees == 0 && rel.x == pix.x && rel.y == pix.y)
        return PL_OK;
    // The angle just decides whether to turn; the amount comes from ptrRotContext, which must
    // already hold the same rotation.
    const BOOL turn = (bRotate && degrees != 0) ? TRUE : FALSE;
    for (SINT i = 0; i < iCount; ++i) {
        // An error at point i leaves the points before it moved, so the array cannot simply be
        // passed in again.
        const ERRORCODE e = ROT_eOne(psWindow, psPoints[i].x, psPoints[i].y, turn, &psPoints[i]);
        if (e != PL_OK)
            return e;
    }
    return PL_OK;
}
