// The text widget of the pages (see widgets.h).
#include "gauges/widgets.h"

#include "gauges/gui.h"
#include "gauges/nmea2kdata.h"

#include "gmsg/u_net_hooks.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/u_nav_position.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <cstdio>
#include <cstring>

// Places titles, units and values on the screen from row tables the caller owns, and turns raw
// data into text. A data value goes through bFormatValue, then CalcFontSize, which shrinks the
// font to the room in its row, and then to the screen; positions take a two-line path of their
// own. Fitted sizes stay in the rows until RecalcTUVFontSizeEnable clears them, so it has to run
// when titles or units change. The saved screen and the morning or afternoon state are shared by
// all windows. Initiaze must come before drawing.
BITMAP* CDigitalWnd::pScreenBitmap = nullptr;
U8 CDigitalWnd::u8AMPMState = 0;

namespace {
// The saved screen is shared: it goes with the last window, not the first.
U32 s_u32Windows = 0;
} // namespace

namespace {

constexpr U32 STYLE = 2;
constexpr S32 SCREEN_H = 600;
constexpr S32 SCREEN_W = 800;

U32 u32Width(const char* p, U32 f) { return G_TRUETYPE_u32GetWidth(const_cast<char*>(p), f, STYLE); }
// Text drawn with fixed-width digits must be measured with this one and other text with u32Width,
// or centred and right-aligned text would miss its anchor.
U32 u32FixedWidth(const char* p, U32 f) { return G_TRUETYPE_u32GetWidthNumWidthFixed(const_cast<char*>(p), f, STYLE); }

// Left edge of a text w pixels wide anchored at x. For x = 400 and w = 81 that is 360 centred, 400
// left-aligned and 319 otherwise. The result is signed, as a wide text may begin left of the
// screen.
S32 s32Anchor(U32 x, FONT_JUSTFIED j, U32 w)
{
    switch (j) {
    case CENTER_JUSTFIED: return (S32)x - (S32)(w / 2);
    case LEFT_JUSTFIED: return (S32)x;
    default: return (S32)x - (S32)w;
    }
}

void vPut(BITMAP* b, const char* t, U32 x, U32 y, FONT_JUSTFIED j, COLOR c, U32 f)
{
    // Rows count y from the top, the text routine from the bottom: row 150 becomes 450.
    POINT pt = {s32Anchor(x, j, u32Width(t, f)), SCREEN_H - (S32)y};
    G_TRUETYPE_vPut(b, const_cast<char*>(t), &pt, c, f, STYLE);
}

void vPutFixed(BITMAP* b, const char* t, U32 x, U32 y, FONT_JUSTFIED j, COLOR c, U32 f)
{
    // Digits of equal width keep a changing number from shifting sideways as its digits change.
    POINT pt = {s32Anchor(x, j, u32FixedWidth(t, f)), SCREEN_H - (S32)y};
    G_TRUETYPE_vPutNumWidthFixed(b, const_cast<char*>(t), &pt, c, f, STYLE);
}

// The local-time shift in seconds, FALSE when the settings cannot be read.
bool bLocalShift(S32* ps32Seconds)
{
    // The zone is stored in minutes: -300 with summer time on gives -18000 + 3600 = -14400
    // seconds. If either setting cannot be read the output is left untouched, and callers go on
    // without a shift.
    S32 s32Zone = 0;
    BOOLEAN bDst = FALSE;
    if (!H_DATABASE_bFetchS32(FCID("SLTZ"), &s32Zone, nullptr, nullptr) ||
        !H_DATABASE_bFetchBoolean(FCID("SDST"), &bDst, nullptr, nullptr))
        return false;
    *ps32Seconds = s32Zone * 60 + (bDst ? 3600 : 0);
    return true;
}

U32 u32Setting(FOURCHARID key, U32 u32Default)
{
    // The default covers a failed read only; a stored value is returned unchecked, so callers must
    // cope with values they do not know.
    U32 u = 0;
    return H_DATABASE_bFetchU32(key, &u, nullptr, nullptr) ? u : u32Default;
}

// Civil date of a day count since 1970-01-01.
void vCivil(S64 days, int* y, int* m, int* d)
{
    // Moves the origin to 1 March of year 0. With years starting in March the leap day comes last,
    // and month lengths follow one formula.
    days += 719468;
    // An era is 400 years, 146097 days; the correction makes negative counts round down. Day 0
    // becomes 719468: era 4, year 369 of the era, day 306 of the March year, which comes out as 1
    // January 1970.
    const S64 era = (days >= 0 ? days : days - 146096) / 146097;
    const S64 doe = days - era * 146097;
    const S64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const S64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const S64 mp = (5 * doy + 2) / 153;
    *d = (int)(doy - (153 * mp + 2) / 5 + 1);
    *m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *y = (int)(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

} // namespace

CDigitalWnd::CDigitalWnd()
    : m_bCreated(FALSE), m_u32TotalCount(0), m_u32TotalTextCount(0), m_pGaugeTextArray(nullptr), m_pTextArray(nullptr)
{
    // Balanced by the destructor, which frees the shared screen when the count returns to 0.
    ++s_u32Windows;
}

CDigitalWnd::~CDigitalWnd()
{
    // The tables belong to the caller, so they are let go of here but not freed.
    m_pGaugeTextArray = nullptr;
    m_pTextArray = nullptr;
    if (--s_u32Windows == 0 && pScreenBitmap != nullptr) {
        G_BUFFERS_vFreeBitmap(pScreenBitmap);
        pScreenBitmap = nullptr;
    }
}

void CDigitalWnd::Initiaze(tGAUGE_TEXT* pRows, U32 u32Count, t_TEXT* pTexts, U32 u32TextCount)
{
    // One table may be missing; its count is then 0, which makes the index checks reject its rows.
    // With both missing, the earlier tables stay in use.
    if (pRows == nullptr && pTexts == nullptr)
        return;
    m_pGaugeTextArray = pRows;
    m_u32TotalCount = pRows != nullptr ? u32Count : 0;
    m_pTextArray = pTexts;
    m_u32TotalTextCount = pTexts != nullptr ? u32TextCount : 0;
    // The first window creates the screen and later ones share it. If creation fails the pointer
    // stays null, CopyBitmap does nothing, and the next call here tries again.
    if (pScreenBitmap == nullptr) {
        pScreenBitmap = G_BUFFERS_pCreateBitmap(SCREEN_W, SCREEN_H, nullptr, nullptr);
        if (pScreenBitmap != nullptr && pScreenBitmap->pBuffer != nullptr)
            memset(pScreenBitmap->pBuffer, 0,
                   (size_t)pScreenBitmap->__u32PixelWidthOfBuffer * pScreenBitmap->__u32PixelHeightOfBuffer * 2);
    }
    // Must follow the assignment of the table, since it clears the sizes in the new rows.
    RecalcTUVFontSizeEnable();
    m_bCreated = TRUE;
}

void CDigitalWnd::RecalcTUVFontSizeEnable()
{
    // A size of 0 means not yet measured, so the next draw fits the text again. Title and unit
    // sizes need this after a text change, because their CalcFontSize does not compare texts.
    for (U32 i = 0; m_pGaugeTextArray != nullptr && i < m_u32TotalCount; ++i) {
        tGAUGE_TEXT& r = m_pGaugeTextArray[i];
        r.u32tfontreal = r.u32ufontreal = r.u32dfontreal = r.u32dvalstrcnt = 0;
    }
}

void CDigitalWnd::DrawText(BITMAP* pBitmap, const char* pText, U32 index)
{
    if (pText == nullptr || m_pTextArray == nullptr || index >= m_u32TotalTextCount)
        return;
    const t_TEXT& r = m_pTextArray[index];
    vPut(pBitmap, pText, r.u32tx, r.u32ty, r.tJustified, r.tColor, r.u32tfont);
}

void CDigitalWnd::DrawTitle(BITMAP* pBitmap, const char* pText, U32 index)
{
    if (pText == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    const tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    U32 f = r.u32tfont;
    // Only centred titles of more than five characters are shrunk here, and the result is not
    // stored, so the fitting runs on each call.
    if (r.tJustified == CENTER_JUSTFIED && strlen(pText) > 5) {
        auto smaller = [&](S64 k) {
            return k >= 0 && (U32)k < m_u32TotalCount && m_pGaugeTextArray[k].u32tfont < r.u32tfont;
        };
        // A title whose neighbours on both sides have smaller title fonts gets 74 pixels,
        // otherwise 60. The first and last rows lack a neighbour and so get 60; the signed index
        // keeps row 0 from wrapping round to a huge number.
        const U32 limit = smaller((S64)index - 1) && smaller((S64)index + 1) ? 74 : 60;
        while (f > 1 && u32Width(pText, f) > limit)
            --f;
    }
    vPut(pBitmap, pText, r.u32tx, r.u32ty, r.tJustified, r.tColor, f);
}

void CDigitalWnd::DrawUnit(BITMAP* pBitmap, const char* pText, U32 index)
{
    if (m_pGaugeTextArray != nullptr && index < m_u32TotalCount)
        DrawUnit(pBitmap, pText, index, m_pGaugeTextArray[index].u32ufont);
}

void CDigitalWnd::DrawTitle(BITMAP* pBitmap, const char* pText, U32 index, U32 u32Font)
{
    if (pText == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    const tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    // The font is used as given, without fitting; sizes from the title and unit form of
    // CalcFontSize can be passed in.
    vPut(pBitmap, pText, r.u32tx, r.u32ty, r.tJustified, r.tColor, u32Font);
}

void CDigitalWnd::DrawUnit(BITMAP* pBitmap, const char* pText, U32 index, U32 u32Font)
{
    if (pText == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    const tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    vPut(pBitmap, pText, r.u32ux, r.u32uy, r.uJustified, r.uColor, u32Font);
}

void CDigitalWnd::DrawUnitSpacer(BITMAP* pBitmap, const IMAGE32* pSpacer32, const IMAGE* pSpacer24, const char* pUnit,
                                 U32 index, U32 u32UnitFont, U32 u32AdditionalY)
{
    if (pUnit == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    const tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    // The unit is measured in the font it is drawn with, to find its left edge. The additional y
    // raises the spacer, as screen points count from the bottom.
    POINT pt = {s32Anchor(r.u32ux, r.uJustified, u32Width(pUnit, u32UnitFont)),
                SCREEN_H - (S32)r.u32uy + (S32)u32AdditionalY};
    if (pSpacer32 != nullptr && pSpacer32->s32Height > 0) {
        // Leaves a gap of 3 pixels before the unit: a spacer 2 wide starts 5 left of it. If both
        // pictures are given, the second goes left of the first.
        pt.x -= pSpacer32->s32Width + 3;
        // The height is scaled to the row's unit font plus the row's extra share: font 25 on a
        // spacer 50 high gives 0.5, and an extra 0.1 makes it 0.6.
        G_IMAGE32_PART_vPutNew(pBitmap, pSpacer32, &pt, 1.0f,
                               (float)r.u32ufont / (float)pSpacer32->s32Height + r.fAdditionalUnitLenPercent);
    }
    if (pSpacer24 != nullptr && pSpacer24->s32Height > 0) {
        pt.x -= pSpacer24->s32Width + 3;
        G_IMAGE_PART_vPutNew(pBitmap, pSpacer24, &pt, 1.0f,
                             (float)r.u32ufont / (float)pSpacer24->s32Height + r.fAdditionalUnitLenPercent);
    }
}

void CDigitalWnd::DrawValue(BITMAP* pBitmap, const char* pText, U32 index)
{
    if (pText == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    const tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    // Uses the row's configured font without fitting and with natural digit widths, unlike the
    // overload that takes a font size.
    vPut(pBitmap, pText, r.u32dx, r.u32dy, r.dJustified, r.dColor, r.u32dfont);
}

void CDigitalWnd::DrawValue(BITMAP* pBitmap, const char* pText, U32 /*u32FontSize*/, U32 index)
{
    if (pText == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    // Must run before drawing, as it sets the size used below. The size parameter is ignored and
    // serves only to select this overload.
    CalcFontSize(index, pText);
    const tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    vPutFixed(pBitmap, pText, r.u32dx, r.u32dy, r.dJustified, r.dColor, r.u32dfontreal);
}

void CDigitalWnd::DrawValue(BITMAP* pBitmap, float fValue, U32 index)
{
    // Large enough for the longest finite float: a sign, 39 digits, the point, one decimal and the
    // terminator take 43 bytes.
    char s[48];
    snprintf(s, sizeof s, "%0.1f", (double)fValue);
    DrawValue(pBitmap, s, 0u, index);
}

void CDigitalWnd::DrawValue(BITMAP* pBitmap, U32 u32Value, U32 index)
{
    char s[16];
    snprintf(s, sizeof s, "%d", (int)u32Value);
    DrawValue(pBitmap, s, 0u, index);
}

void CDigitalWnd::DrawPositionValue(BITMAP* pBitmap, const char* pUpper, const char* pLower, U32 u32Font, U32 index)
{
    if (pUpper == nullptr || pLower == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    const tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    // The row's anchor is that of the lower line. With y = 300 and font 40 the upper line goes to
    // 250; the check keeps the unsigned subtraction from wrapping near the top.
    vPut(pBitmap, pLower, r.u32dx, r.u32dy, r.dJustified, r.dColor, u32Font);
    // The upper line sits font + 10 pixels higher, that is nearer the top.
    const U32 y = r.u32dy > u32Font + 10 ? r.u32dy - (u32Font + 10) : 0;
    vPut(pBitmap, pUpper, r.u32dx, y, r.dJustified, r.dColor, u32Font);
}

void CDigitalWnd::CalcFontSize(U32 index, const char* pValue)
{
    if (pValue == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    const U32 n = (U32)strlen(pValue);
    // With digits of fixed width, numbers of the same length take much the same room, so the fit
    // is repeated only when the length changes. The check against the configured font also drops a
    // stored size that has become larger than it.
    if (r.u32dfontreal != 0 && r.u32dfontreal <= r.u32dfont && n == r.u32dvalstrcnt)
        return;
    r.u32dvalstrcnt = n;
    r.u32dfontreal = r.u32dfont;
    // Centred rows keep the configured font, whatever the length of the value.
    if (r.tJustified == CENTER_JUSTFIED)
        return;
    // Three title positions have a set room of 110 pixels; elsewhere the value may fill the
    // distance from the title's anchor to the unit's.
    const U32 room = (r.u32tx == 8 || r.u32tx == 792 || r.u32tx == 665) ? 110 : r.u32ux - r.u32tx;
    // Goes down two sizes at a time and lands on the minimum rather than below it: from minimum +
    // 3 to minimum + 1, then to the minimum. There the value is drawn even if it is still too
    // wide.
    while (r.u32dfontreal > DIGITAL_MIN_FONT && u32FixedWidth(pValue, r.u32dfontreal) > room)
        r.u32dfontreal = r.u32dfontreal >= DIGITAL_MIN_FONT + 2 ? r.u32dfontreal - 2 : DIGITAL_MIN_FONT;
}

void CDigitalWnd::CalcFontSize(U32 index, const char* pTitle, const char* pUnit, U32* pu32Title, U32* pu32Unit)
{
    if (m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    tGAUGE_TEXT& r = m_pGaugeTextArray[index];
    // Fitted once per row; later calls return the stored pair even for other texts, until the
    // sizes are cleared.
    if (r.u32tfontreal == 0 && r.u32ufontreal == 0) {
        U32 t = r.u32tfont, u = r.u32ufont;
        const U32 room = r.u32ux - r.u32tx - 5; // unsigned: a unit left of the title keeps the sizes
        const char* pt = pTitle != nullptr ? pTitle : "";
        const char* pu = pUnit != nullptr ? pUnit : "";
        // Title and unit shrink together, which keeps the difference between their sizes, until
        // both fit side by side or one reaches size 1. Anchors at 8 and 150 leave 150 - 8 - 5 =
        // 137 pixels.
        while (t > 1 && u > 1 && u32Width(pt, t) + u32Width(pu, u) > room) {
            --t;
            --u;
        }
        r.u32tfontreal = t;
        r.u32ufontreal = u;
    }
    if (pu32Title != nullptr)
        *pu32Title = r.u32tfontreal;
    if (pu32Unit != nullptr)
        *pu32Unit = r.u32ufontreal;
}

void CDigitalWnd::CopyBitmap(BITMAP* pDest, S32 s32Width, S32 s32Height)
{
    // Either buffer may be missing, for instance after a failed allocation, and the copy is then
    // skipped.
    if (pScreenBitmap == nullptr || pScreenBitmap->pBuffer == nullptr || pDest == nullptr ||
        pDest->pBuffer == nullptr || s32Width <= 0 || s32Height <= 0 || s32Height > SCREEN_H ||
        (S64)s32Width * s32Height > 480000)
        return;
    // Both buffers are full 800-pixel frames; the copy is the bottom rows.
    if (pDest->__u32PixelWidthOfBuffer != pScreenBitmap->__u32PixelWidthOfBuffer ||
        pDest->__u32PixelHeightOfBuffer < (U32)SCREEN_H)
        return;
    // With rows of 800 pixels, a height of 105 starts at pixel 495 * 800 = 396000. The copy is one
    // continuous block, so whole rows are copied when the width equals that of the buffer; 800 *
    // 105 pixels then end exactly with row 600.
    const size_t first = (size_t)(SCREEN_H - s32Height) * pScreenBitmap->__u32PixelWidthOfBuffer;
    memcpy(reinterpret_cast<COLOR*>(pDest->pBuffer) + first, reinterpret_cast<COLOR*>(pScreenBitmap->pBuffer) + first,
           (size_t)s32Width * (size_t)s32Height * sizeof(COLOR));
}

// Returns FALSE when there is nothing to show: for pointers and positions, which DrawValue handles
// itself, for an unknown date format and for a missing waypoint. The output is then an empty
// string, provided the arguments were valid.
BOOLEAN CDigitalWnd::bFormatValue(const DB_DATA_TYPE* pData, DATA_TYPE type, DATA_ID id, char* pOut, U32 u32Size)
{
    if (pData == nullptr || pOut == nullptr || u32Size == 0)
        return FALSE;
    pOut[0] = '\0';
    S32 shift = 0;
    switch (type) {
    case D_POINTER:
    case D_POSITION_LAT:
    case D_POSITION_LON: return FALSE;
    case D_DATETIME: {
        // Widened before the shift, so that a time near 0 with a negative zone goes below zero
        // instead of wrapping.
        S64 t = (S64)pData->u32Val;
        if (bLocalShift(&shift))
            t += shift;
        int y = 0, m = 0, d = 0;
        // Rounds down for times before 1970: -3600 gives -89999 / 86400 = -1, the last day of
        // 1969, where plain division would give day 0.
        vCivil(t >= 0 ? t / 86400 : (t - 86399) / 86400, &y, &m, &d);
        switch (u32Setting(FCID("SIDF"), 0)) {
        case 0: snprintf(pOut, u32Size, "%02d/%02d/%2d", m, d, y % 100); break;
        case 1: snprintf(pOut, u32Size, "%02d/%02d/%2d", d, m, y % 100); break;
        case 2: snprintf(pOut, u32Size, "%02d/%02d/%2d", y % 100, m, d); break;
        default: return FALSE;
        }
        return TRUE;
    }
    case D_TIME: {
        S64 h = (S32)pData->u32Val;
        // Engine hours are a running total, so they get neither the zone shift nor the wrap at
        // midnight: 360000 seconds show as 100:00.
        if (id == DI_ENGINE_HOURS || id == DI_ENGINE_HOURS1) {
            snprintf(pOut, u32Size, "%d:%02d", (int)(h / 3600), (int)((h % 3600) / 60));
            return TRUE;
        }
        if (id != DI_UTC_TIME && bLocalShift(&shift))
            h += shift;
        // Brings the shifted time back into one day. 01:00 with a shift of -5 hours is -14400
        // seconds, which becomes 72000, or 20:00 of the day before.
        h %= 86400;
        if (h < 0)
            h += 86400;
        S64 H = h / 3600;
        const U32 fmt = u32Setting(FCID("SITF"), 4);
        // Format 3 is the 12-hour clock, where 15:00 shows as 3:00; format 4, the default, is the
        // 24-hour clock.
        if (fmt == 3) {
            const U8 state = H >= 12 ? 2 : 1;
            if (H >= 13)
                H -= 12;
            // The state is 1 before noon and 2 from noon on. The static part is redrawn only when
            // it changes, not with each new time.
            if (state != u8AMPMState) {
                u8AMPMState = state;
                GUI_vSetRedrawStaticPart();
            }
        } else if (fmt != 4) {
            snprintf(pOut, u32Size, "0:00");
            return TRUE;
        }
        snprintf(pOut, u32Size, "%d:%02d", (int)H, (int)((h % 3600) / 60));
        return TRUE;
    }
    case D_LONG_TIME: {
        S64 l = (S64)pData->u32Val;
        if (bLocalShift(&shift))
            l += shift;
        // A negative zone can push a small value below zero; it is held at 0, as negative parts
        // would spoil the text.
        if (l < 0)
            l = 0;
        // Days, hours and minutes, with the seconds dropped: 93784 seconds show as 1:02:03. The
        // day count starts again at 0 after 255.
        snprintf(pOut, u32Size, "%d:%02d:%02d", (int)((l / 86400) % 256), (int)((l % 86400) / 3600),
                 (int)((l % 3600) / 60));
        return TRUE;
    }
    case D_SIGNED32:
    case D_UNSIGNED32: snprintf(pOut, u32Size, "%d", (int)pData->u32Val); return TRUE;
    default: break;
    }
    const float f = pData->fVal;
    // Float to integer only inside the integer range: the data is arbitrary.
    auto trunc = [](float v) -> long long {
        // Casting a float outside the target's range is undefined, so such values and not-a-number
        // become 0.
        if (!(v == v) || v >= 4294967296.0f || v <= -2147483648.0f)
            return 0;
        return (long long)v;
    };
    if (id == DI_NEXT_WAYPOINT_DISPLAY_OF_WPT_NAME) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(pData->u32Val);
        if (w == nullptr)
            return FALSE;
        // The name field has a fixed length and may lack a terminator; the zeroed buffer, one byte
        // longer, supplies it.
        char name[WAYPOINT_NAME_CHARS + 1] = {};
        memcpy(name, w->sName, WAYPOINT_NAME_CHARS);
        snprintf(pOut, u32Size, "%s", name);
    } else if (id == DI_NEXT_WAYPOINT_NUMBER) {
        // The number is read as an integer, not from the float as in the branches below.
        snprintf(pOut, u32Size, "%d", (int)pData->u32Val);
    } else if (id >= DI_ENGINE0_RPM && id <= DI_ENGINE3_RPM) {
        // Negative speeds show as 0, and fractions are cut.
        snprintf(pOut, u32Size, "%d", (int)(U32)(trunc(f) < 0 ? 0 : trunc(f)));
    } else if (id == DI_BAROMETRIC_PRESSURE) {
        // Imperial pressure needs its two decimals, as in 29.92; otherwise whole units are enough,
        // as in 1013.
        if (bPressureImperial())
            snprintf(pOut, u32Size, "%0.2f", (double)f);
        else
            snprintf(pOut, u32Size, "%d", (int)trunc(f));
    } else {
        snprintf(pOut, u32Size, "%0.1f", (double)f);
    }
    return TRUE;
}

void CDigitalWnd::DrawValue(BITMAP* pBitmap, DB_DATA_TYPE* pData, DATA_TYPE type, U32 index, DATA_ID id)
{
    if (pData == nullptr || m_pGaugeTextArray == nullptr || index >= m_u32TotalCount)
        return;
    if (type == D_POINTER || type == D_POSITION_LAT || type == D_POSITION_LON) {
        // Of the position items only this one is drawn, and its coordinates come from the network
        // rather than from pData.
        if (id != DI_POSITION_1)
            return;
        float fLat = 0, fLon = 0;
        if (!U_NET_bFetchNMEA2kPosition(&fLat, &fLon)) {
            // Without a position the dashes go through the overload that does not fit, so the
            // stored font size stays as it was.
            DrawValue(pBitmap, "---", index);
            return;
        }
        const U32 state = u32Setting(FCID("CCST"), STATE_STARTUP);
        // Simulation and point of sale use format 5 whatever the user's setting; an unreadable
        // state counts as startup and follows the setting.
        const U32 fmt = (state == STATE_SIMULATION || state == STATE_POINT_OF_SALE) ? 5 : u32Setting(FCID("SIPF"), 0);
        char lat[NAV_POSITION_TEXT_BYTES] = {}, lon[NAV_POSITION_TEXT_BYTES] = {};
        U_NAV_vFormatPosition(D_POSITION_LAT, fLat, lat, (NAV_FORMAT_ENUM)fmt, 0, IPS_SPACE);
        U_NAV_vFormatPosition(D_POSITION_LON, fLon, lon, (NAV_FORMAT_ENUM)fmt, 0, IPS_SPACE);
        tGAUGE_TEXT& r = m_pGaugeTextArray[index];
        // Both lines share one size, fitted to the longer text the first time. It is then kept
        // until cleared, so the lines do not change size as the position moves.
        if (r.u32dfontreal == 0)
            CalcFontSize(index, strlen(lat) >= strlen(lon) ? lat : lon);
        DrawPositionValue(pBitmap, lat, lon, r.u32dfontreal, index);
        return;
    }
    char s[64];
    // When there is no text to show, nothing is drawn and that part of the bitmap stays as it was.
    if (bFormatValue(pData, type, id, s, sizeof s))
        DrawValue(pBitmap, s, 0u, index);
}
