// The dial widget of the pages (see widgets.h).
#include "gauges/widgets.h"

#include "gauges/nmea2kdata.h"

#include "graphics/color.h"
#include "graphics/g_truetype.h"

#include <cmath>
#include <cstdio>

namespace {

// Turns a reading into an angle on a dial and draws the needle, ticks, numbers or fill that belong
// there. The caller's row table holds each dial's geometry, range and pictures; the widget keeps a
// pointer to it, so Initialize must come before drawing and the table must outlive the widget.
// SetSourceFromCSV can then replace a row's range, and fValueAngle maps values onto the sweep for
// needle, turning scale and fill alike. Rows count y from the top of the screen, while the drawing
// calls get points counted from the bottom.
constexpr double DEG = 0.017453292519943295;
constexpr double QUARTER5 = 7.853981633974483; // 5 pi / 2
constexpr S32 SCREEN_H = 600;

// Scale angles start at the left, pictures stand upright. With direction -1, angle 0 gives 5 pi /
// 2, a quarter turn to the left, and angle 90 gives 2 pi, straight up.
double dRotation(const GAUGEPROPERTY& g, double a) { return QUARTER5 + g.mark.s32RotationDirection * a * DEG; }

POINT ptCentre(const GAUGEPROPERTY& g) { return {g.radius.CirclePoint.x, SCREEN_H - g.radius.CirclePoint.y}; }

// Degrees per grid step: a 220 degree sweep over 20 steps gives 11. No grid gives 0 instead of a
// division by zero.
float fStep(const GAUGEPROPERTY& g) { return g.mark.u32TotalGrid != 0 ? g.mark.fTotalAngle / (float)g.mark.u32TotalGrid : 0.0f; }

// A minor grid of 5 makes steps 0, 5, 10 and so on major; a minor grid of 0 makes none major and
// avoids the remainder by zero.
bool bMajor(const GAUGEPROPERTY& g, U32 i) { return g.mark.u32MinorGrid != 0 && i % g.mark.u32MinorGrid == 0; }

} // namespace

void CDigitalGauge::Initialize(GAUGEPROPERTY* pRows, U32 u32Count)
{
    // A null table leaves the previous rows in force.
    if (pRows == nullptr)
        return;
    m_pGaugeProgertyArray = pRows;
    m_u32TotalCount = u32Count;
    m_bCreated = TRUE;
}

void CDigitalGauge::SetSourceFromCSV(DATA_ID id, U32 index)
{
    if (m_pGaugeProgertyArray == nullptr || index >= m_u32TotalCount)
        return;
    S32 s32Max = 0, s32Min = 0;
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    // A limit the table cannot give becomes 0. If both fail, the range is empty and fValueAngle
    // rests at the start angle.
    if (!pTable->bGetMax(id, &s32Max))
        s32Max = 0;
    if (!pTable->bGetMin(id, &s32Min))
        s32Min = 0;
    GAUGEPROPERTY& g = m_pGaugeProgertyArray[index];
    g.range.s32MaxScaleValue = g.range.s32MaxTrueValue = s32Max;
    g.range.s32MinScaleValue = g.range.s32MinTrueValue = s32Min;
}

float CDigitalGauge::fValueAngle(U32 index, float fValue) const
{
    if (m_pGaugeProgertyArray == nullptr || index >= m_u32TotalCount)
        return 0.0f;
    const GAUGEPROPERTY& g = m_pGaugeProgertyArray[index];
    const S32 lo = g.range.s32MinTrueValue, hi = g.range.s32MaxTrueValue;
    if (lo == hi)
        return g.mark.fStartAngle;
    float v = fValue;
    // A scale may run backwards, so the clamp sorts the limits first, while the formula keeps
    // their signs. From 100 down to 0 over 180 degrees, 25 gives (25 - 100) * 180 / -100 = 135
    // degrees past the start.
    const float fLo = (float)(lo < hi ? lo : hi), fHi = (float)(lo < hi ? hi : lo);
    if (!(v == v))
        v = fLo; // not a number: the start of the scale
    v = v < fLo ? fLo : (v > fHi ? fHi : v);
    return g.mark.fStartAngle + (v - (float)lo) * g.mark.fTotalAngle / (float)((double)hi - (double)lo);
}

void CDigitalGauge::DrawMark(BITMAP* pBitmap, U32 index)
{
    if (m_pGaugeProgertyArray == nullptr || index >= m_u32TotalCount)
        return;
    const GAUGEPROPERTY& g = m_pGaugeProgertyArray[index];
    POINT c = ptCentre(g);
    const float step = fStep(g);
    for (U32 i = g.mark.u32FirstGridNum; i <= g.mark.u32LastGridNum; ++i) {
        const IMAGE32* p;
        S32 r;
        if (bMajor(g, i)) {
            // On a full circle the last major mark would fall on the first: step 36 of 10 degrees
            // is 360, the place of step 0.
            if ((float)i * step >= 360.0f)
                continue;
            p = g.pointer.Image32Major;
            r = g.moreinfo.s32MajorTickRadius;
        } else {
            p = g.pointer.Image32Minor;
            r = g.moreinfo.s32MinorTickRadius;
        }
        if (p == nullptr)
            continue;
        // The rotation point lies below the picture, so that a point three quarters up the tick
        // stands at the radius. A tick 10 high at radius 120 gets 7 - 120 = -113.
        POINT rc = {p->s32Width / 2, (S32)(0.75 * p->s32Height) - r};
        G_IMAGE32_vPutRotated(pBitmap, p, &c, &rc, dRotation(g, g.mark.fStartAngle + (float)i * step));
    }
}

void CDigitalGauge::DrawText(BITMAP* pBitmap, U32 index)
{
    if (m_pGaugeProgertyArray == nullptr || index >= m_u32TotalCount)
        return;
    const GAUGEPROPERTY& g = m_pGaugeProgertyArray[index];
    if (g.text.u32FontSize == 0 || g.mark.u32TotalGrid == 0)
        return;
    const POINT c = ptCentre(g);
    const float step = fStep(g);
    const COLOR col = gCOLOR_pcolColorTable[32];
    for (U32 i = g.mark.u32FirstGridNum; i <= g.mark.u32LastGridNum; ++i) {
        if (!bMajor(g, i) || (float)i * step >= 360.0f)
            continue;
        const S64 span = (S64)g.range.s32MaxScaleValue - g.range.s32MinScaleValue;
        char s[24];
        // The product is formed in 64 bits, so a wide range cannot overflow it. Fractions are cut:
        // 0 to 250 over 20 steps labels step 5 as 62.
        snprintf(s, sizeof s, "%d", (int)(g.range.s32MinScaleValue + (S64)i * span / (S64)g.mark.u32TotalGrid));
        const double a = g.mark.fStartAngle + (float)i * step;
        const double th = a * DEG;
        const double R = g.radius.u32TextRadius;
        POINT pt = {c.x - (S32)(std::cos(th) * R), c.y - g.mark.s32RotationDirection * (S32)(std::sin(th) * R)};
        if (g.text.bRotation) {
            POINT rc = {(S32)(G_TRUETYPE_u32GetWidth(s, g.text.u32FontSize, 2) / 2), (S32)(g.text.u32FontSize / 2)};
            G_TRUETYPE_vPutRotated(pBitmap, s, &pt, &rc, dRotation(g, a), col, g.text.u32FontSize, 2);
        } else {
            pt.x -= (S32)(G_TRUETYPE_u32GetWidth(s, g.text.u32FontSize, 2) / 2);
            pt.y -= (S32)(g.text.u32FontSize / 2);
            G_TRUETYPE_vPut(pBitmap, s, &pt, col, g.text.u32FontSize, 2);
        }
    }
}

void CDigitalGauge::DrawFloatPointer(BITMAP* pBitmap, U32 index, float fValue)
{
    if (m_pGaugeProgertyArray == nullptr || index >= m_u32TotalCount)
        return;
    // The needle goes first, so the ticks and numbers lie over it.
    DrawOnlyFloatPointer(pBitmap, m_pGaugeProgertyArray[index].pointer.Image32Pointer, index, fValue);
    DrawMark(pBitmap, index);
    DrawText(pBitmap, index);
}

void CDigitalGauge::DrawOnlyFloatPointer(BITMAP* pBitmap, const IMAGE32* pImage, U32 index, float fValue)
{
    DrawOnlyFloatPointer(pBitmap, pImage, 0, index, fValue);
}

void CDigitalGauge::DrawOnlyFloatPointer(BITMAP* pBitmap, const IMAGE32* pImage, S32 s32Radius, U32 index,
                                         float fValue)
{
    if (pImage == nullptr || m_pGaugeProgertyArray == nullptr || index >= m_u32TotalCount)
        return;
    const GAUGEPROPERTY& g = m_pGaugeProgertyArray[index];
    POINT c = ptCentre(g);
    // A positive radius moves the rotation point below the picture, so the pointer circles the
    // centre at that distance; 0 turns it about the middle of its bottom edge.
    POINT rc = {pImage->s32Width / 2, -s32Radius};
    G_IMAGE32_vPutRotated(pBitmap, pImage, &c, &rc, dRotation(g, fValueAngle(index, fValue)));
}

void CDigitalGauge::DrawFixedPointer(BITMAP* pBitmap, U32 index, float fValue)
{
    if (m_pGaugeProgertyArray == nullptr || index >= m_u32TotalCount)
        return;
    GAUGEPROPERTY& g = m_pGaugeProgertyArray[index];
    const float d = fValueAngle(index, fValue) - g.mark.fStartAngle;
    const float fSaved = g.mark.fStartAngle;
    // The scale turns back by the value's angle so that the value lands on the original start
    // angle. With a start of 90, an offset of 30 starts the scale at 60; an offset of 120 starts
    // it at 330, and 330 + 120 is 90 again after a full turn.
    g.mark.fStartAngle = d < fSaved ? fSaved - d : fSaved + 360.0f - d;
    DrawMark(pBitmap, index);
    DrawText(pBitmap, index);
    // The row is restored because fValueAngle and the other drawing methods read the same start
    // angle.
    g.mark.fStartAngle = fSaved;
    if (g.pointer.Image24Pointer != nullptr) {
        POINT pt = {g.radius.CirclePoint.x - g.pointer.Image24Pointer->s32Width / 2,
                    SCREEN_H - (S32)g.radius.u32PointerRadius - g.radius.CirclePoint.y};
        G_IMAGE_vPut(pBitmap, g.pointer.Image24Pointer, &pt);
    }
    if (g.pointer.Image32Pointer != nullptr) {
        POINT pt = {g.radius.CirclePoint.x - g.pointer.Image32Pointer->s32Width / 2,
                    SCREEN_H - (S32)g.radius.u32PointerRadius - g.radius.CirclePoint.y};
        G_IMAGE32_vPut(pBitmap, g.pointer.Image32Pointer, &pt);
    }
}

void CDigitalGauge::DrawDynamicFill(BITMAP* pBitmap, const IMAGE32* pFill, U32 index, float fValue)
{
    if (pFill == nullptr || m_pGaugeProgertyArray == nullptr || index >= m_u32TotalCount)
        return;
    const GAUGEPROPERTY& g = m_pGaugeProgertyArray[index];
    POINT c = ptCentre(g);
    const S32 R = pFill->s32Width / 2;
    // The picture's top row lies R above the centre. A fill 257 wide and 204 high has R = 128,
    // which puts the dial's centre on its row 204 - 128 = 76 from the bottom.
    POINT corner = {c.x - R, c.y + R - pFill->s32Height};
    // Only a fill start above 0 overrides the scale's start; 0 or a negative angle selects the
    // scale's own.
    const float fStart = g.moreinfo.fFillStartAngle > 0 ? g.moreinfo.fFillStartAngle : g.mark.fStartAngle;
    G_IMAGE32_vPutCondition(pBitmap, pFill, &corner, (U32)R, fStart, fValueAngle(index, fValue), &c,
                            g.mark.s32RotationDirection);
}
