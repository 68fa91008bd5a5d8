// The chart pane's GPS state, vessel offset, scale bar and status lines
// (see the header).
#include "chart/t_chart_status.h"

#include "chart/u_chart_generic.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_scale_bar.h"
#include "nav/core/t_nav_views.h"
#include "nav/data/u_nav_geometry.h"
#include "sonar/history/t_n_history.h"
#include "store/h_database.h"
#include "ui/t_info.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

// Works out and draws the chart pane's status: the GPS check, the boat's shift from the centre,
// the scale bar and the lines at the upper right. The GPS check keeps its last result in an
// atomic, and a change of it sets or clears the navigation error. The offset functions keep their
// memory between frames in the store, under separate keys for the left pane and the other one. The
// two drawing functions share the fill, shade and text helpers.
#define STATUS_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

// The macro repeats one English text in each slot it lists, so a lookup by language gives the same
// words.
TEXT_TABLE Chart_No_GPS_Receiver = STATUS_TEXT("No GPS Receiver Connected");
TEXT_TABLE Chart_No_GPS_Fix = STATUS_TEXT("No GPS Position Fix");
TEXT_TABLE Chart_Map_Offset_Active = STATUS_TEXT("Map Offset Active");
TEXT_TABLE Chart_Loading_Charts = STATUS_TEXT("Loading Charts");
TEXT_TABLE Chart_No_Chart = STATUS_TEXT("No Chart");
TEXT_TABLE Chart_Overzoom = STATUS_TEXT("Overzoom");

namespace {

// Turns a speed difference in metres per second into mph: 0.4 m/s is about 0.9 mph.
constexpr double MPS_TO_MPH = 2.2369362920544025;
constexpr double PI = 3.14159265358979323846;
// The scale bar's shade: 86 in the white palette, 140 in the blue (2) and
// the black (3) ones.
constexpr U32 SCALE_SHADE_ALPHAS = 86u | 140u << 8 | 140u << 16;
constexpr S32 CURSOR_BOX_ROWS = 49; // the cursor's readout over the upper edge

// Starts at NONE, which differs from the three states the check reports, so the first report
// counts as a change.
std::atomic<GPS_STATE> s_GPSState{GPS_STATE_NONE};

struct OFFSET_KEYS {
    FOURCHARID held;     // direction held
    FOURCHARID previous; // heading of the previous frame
    FOURCHARID count;    // frames the direction has been held
    FOURCHARID x;        // offset applied, metres east
    FOURCHARID y;        // and north
};

// Each pane has its own keys, so two panes drawn in turn do not disturb each other's hold count.
OFFSET_KEYS tOffsetKeys(BOOLEAN bLeftPane)
{
    if (bLeftPane)
        return {FCID("OLLC"), FCID("OLPC"), FCID("OLCC"), FCID("OSXL"), FCID("OSYL")};
    return {FCID("OMLC"), FCID("OMPC"), FCID("OMCC"), FCID("OSXS"), FCID("OSYS")};
}

COLOR colEntry(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

void vReport(GPS_STATE eState)
{
    // The exchange stores the new state and returns the old one in a single step. An unchanged
    // state stops here, so the error is not raised again on every frame and a lasting fix does not
    // clear it repeatedly.
    if (s_GPSState.exchange(eState) == eState)
        return;
    if (eState == GPS_STATE_NO_RECEIVER)
        T_NAV_vSetNavUIError(&Chart_No_GPS_Receiver);
    else if (eState == GPS_STATE_NO_FIX)
        T_NAV_vSetNavUIError(&Chart_No_GPS_Fix);
    else if (eState == GPS_STATE_FIX)
        T_NAV_vClearNavUIError();
}

// 0..180 degrees between two headings taken in whole degrees.
S32 nDegreesApart(float a, float b)
{
    // Takes the shorter way round: 350 and 10 differ by 340, which becomes 20. The remainder can
    // be negative in C++, hence the added 360.
    S32 d = ((S32)a - (S32)b) % 360;
    if (d < 0)
        d += 360;
    return d > 180 ? 360 - d : d;
}

bool bValidFloat(FOURCHARID fcid, float* pf)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(fcid, pf, &bValid, nullptr) && bValid;
}

double dTan(double dDegrees) { return std::tan(dDegrees * PI / 180.0); }

void vFill(BITMAP* pBitmap, U32 u32Entry, S32 x, S32 y, S32 w, S32 h)
{
    // Must come before the casts below, which would turn a negative size into a huge unsigned one.
    if (w <= 0 || h <= 0)
        return;
    const POINT at{x, y};
    G_BOX_vDrawFilled(pBitmap, colEntry(u32Entry), &at, (U32)w, (U32)h);
}

void vShade(BITMAP* pBitmap, U8 u8Alpha, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    const POINT at{x, y};
    G_BOX_vDrawFilledAlpha(pBitmap, colEntry(CHART_ENTRY_SCALE_SHADE), &at, (U32)w, (U32)h, u8Alpha);
}

const char* pcText(const TEXT_TABLE* pText)
{
    // A language without a text gives an empty string, so callers can measure and draw the result
    // without a null test.
    const char* pc = (*pText)[nCurrentLanguage()];
    return pc != nullptr ? pc : "";
}

} // namespace

BOOLEAN T_CHART_bCheckErrorConditions(S32* pnBoatLat, S32* pnBoatLon, float* pfHeading)
{
    U32 u32Fix = 0;
    BOOLEAN bFixValid = FALSE, bPositionValid = FALSE, bHdgValid = FALSE;
    // No fix value in the store at all is taken as no receiver; the boat's values are not fetched.
    if (!H_DATABASE_bFetchU32(FCID("IPFI"), &u32Fix, &bFixValid, nullptr)) {
        vReport(GPS_STATE_NO_RECEIVER);
        return FALSE;
    }
    // A fix value without a stored position or heading counts as no fix, and FALSE tells the
    // caller not to use the outputs.
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), pnBoatLat, FCID("ILON"), pnBoatLon, &bPositionValid) ||
        !H_DATABASE_bFetchFloat(FCID("IHDG"), pfHeading, &bHdgValid, nullptr)) {
        vReport(GPS_STATE_NO_FIX);
        return FALSE;
    }
    // From here all values are present and the result is TRUE, even when one is invalid or there
    // is no fix. The reported state, not the return value, tells whether they are current.
    if (!bFixValid)
        vReport(GPS_STATE_NO_RECEIVER);
    else if (u32Fix == 0 || !bPositionValid || !bHdgValid)
        vReport(GPS_STATE_NO_FIX);
    else
        vReport(GPS_STATE_FIX);
    return TRUE;
}

GPS_STATE T_CHART_eGpsState(void) { return s_GPSState.load(); }

BOOLEAN T_CHART_bGetVesselOffsetAngle(BOOLEAN bNotNorthUp, BOOLEAN bLeftPane, float* pfAngle, float fBoatHeading)
{
    // The output is left untouched when FALSE is returned.
    if (bNotNorthUp || pfAngle == nullptr)
        return FALSE;
    const OFFSET_KEYS k = tOffsetKeys(bLeftPane);
    float fHeld = CHART_NO_OFFSET_ANGLE, fPrevious = fBoatHeading;
    S32 nCount = 0;
    if (!H_DATABASE_bFetchFloat(k.held, &fHeld, nullptr, nullptr))
        fHeld = CHART_NO_OFFSET_ANGLE;
    const bool bPrevious = H_DATABASE_bFetchFloat(k.previous, &fPrevious, nullptr, nullptr);
    H_DATABASE_bFetchS32(k.count, &nCount, nullptr, nullptr);

    // The boat's heading is taken when no direction is held, there is no previous heading, or the
    // heading has moved by the hold limit since the last frame or from the held direction. Testing
    // both catches a quick turn as well as a slow one that adds up.
    bool bTakeNew = fHeld <= -360.0f || !bPrevious ||
                    nDegreesApart(fPrevious, fBoatHeading) >= CHART_OFFSET_HOLD_DEGREES ||
                    nDegreesApart(fHeld, fBoatHeading) >= CHART_OFFSET_HOLD_DEGREES;
    if (!bTakeNew) {
        ++nCount;
        H_DATABASE_bUpdateValueS32(k.count, nCount, P_NORMAL);
        *pfAngle = fHeld;
        // A long-held direction gives way to a steady small drift.
        bTakeNew = nCount >= CHART_OFFSET_HOLD_FRAMES && nDegreesApart(fHeld, fBoatHeading) >= 1;
    }
    // Taking the heading restarts the count. The held direction and the previous heading are read
    // but not stored by this function, so a caller has to see to them between frames.
    if (bTakeNew) {
        *pfAngle = fBoatHeading;
        H_DATABASE_bUpdateValueS32(k.count, 0, P_NORMAL);
    }
    return TRUE;
}

BOOLEAN T_CHART_bGetVesselOffsetPixelDistance(NAV_VIEW_INFO* pNVI, float* pfOffsetX, float* pfOffsetY,
                                              BOOLEAN bLeftPane)
{
    // The width is a divisor further down, so an empty window has to leave here.
    if (pNVI == nullptr || pNVI->nWindowWidth <= 0 || pNVI->nWindowHeight <= 0)
        return FALSE;
    U32 u32Mode = 0;
    BOOLEAN bModeValid = FALSE;
    float fFrom = 0.0f, fSpeed = 0.0f;
    // The offset needs mode 1 with valid speeds; otherwise FALSE is returned and the outputs keep
    // what they held.
    if (!H_DATABASE_bFetchU32(FCID("SVOS"), &u32Mode, &bModeValid, nullptr) || !bModeValid ||
        !bValidFloat(FCID("SNOS"), &fFrom) || !bValidFloat(FCID("ISOG"), &fSpeed) || u32Mode != 1)
        return FALSE;

    const S32 W = pNVI->nWindowWidth, H = pNVI->nWindowHeight;
    // The limits of the shift: a third of the width, and a third of the height left above the
    // bottom rows. Both are whole-number divisions, so a width of 640 gives 213.
    double fx = W / 3, fy = (H - CHART_OFFSET_BOTTOM_ROWS) / 3;
    if (fSpeed < fFrom) {
        // Just below the speed an applied offset stays, so that the view
        // does not jump back and forth around it.
        const OFFSET_KEYS k = tOffsetKeys(bLeftPane);
        float fx0 = 0.0f, fy0 = 0.0f;
        H_DATABASE_bFetchFloat(k.x, &fx0, nullptr, nullptr);
        H_DATABASE_bFetchFloat(k.y, &fy0, nullptr, nullptr);
        const bool bApplied = fx0 != 0.0f || fy0 != 0.0f;
        // With a limit of 5 m/s, an applied offset survives at 4.6 m/s, about 0.9 mph below, and
        // is dropped at 4.5, about 1.1 mph below. If none was applied, it stays zero until the
        // limit is reached. Zero limits still lead to TRUE, with an offset of 0.
        if (!bApplied || ((double)fFrom - (double)fSpeed) * MPS_TO_MPH >= 1.0)
            fx = fy = 0.0;
    }

    // The heading's direction in the pane, counted from the +x axis towards +y. Without chart
    // rotation, heading 0 gives 90 and heading 90 gives 0. fmod keeps the sign, so negative
    // results are lifted into 0 to 360.
    double theta = std::fmod((double)pNVI->nChartRotation - (double)pNVI->fBoatHeading + 90.0, 360.0);
    if (theta < 0.0)
        theta += 360.0;
    // The angle of the window's diagonal, about 36.9 degrees for 640 by 480. It separates headings
    // that run to a side from those that run to the top or bottom.
    const double a = std::atan((double)H / (double)W) * 180.0 / PI;
    double x = 0.0, y = 0.0;
    // Each branch fixes one coordinate at its limit and finds the other by the tangent of the
    // angle to the nearest axis, which keeps the tangent away from 90 degrees. For 640 by 480 and
    // 45 degrees, y is fy and x is fy times tan 45, the same length.
    if (theta < a) {
        x = fx;
        y = fx * dTan(theta);
    } else if (theta <= 90.0) {
        x = fy * dTan(90.0 - theta);
        y = fy;
    } else if (theta < 180.0 - a) {
        x = -fy * dTan(theta - 90.0);
        y = fy;
    } else if (theta <= 180.0) {
        x = -fx;
        y = fx * dTan(180.0 - theta);
    } else if (theta < 180.0 + a) {
        x = -fx;
        y = -fx * dTan(theta - 180.0);
    } else if (theta <= 270.0) {
        x = -fy * dTan(270.0 - theta);
        y = -fy;
    } else if (theta < 360.0 - a) {
        x = fy * dTan(theta - 270.0);
        y = -fy;
    } else {
        x = fx;
        y = -fx * dTan(360.0 - theta);
    }
    // Turns the pane offset back by the chart's rotation. With rotation 90 and heading 0 the
    // direction is 180 and the offset (-fx, 0), which becomes (0, fx): along +y, as for heading 0
    // on an unrotated chart.
    const double r = -(double)pNVI->nChartRotation * PI / 180.0;
    *pfOffsetX = (float)(x * std::cos(r) - y * std::sin(r));
    *pfOffsetY = (float)(x * std::sin(r) + y * std::cos(r));
    return TRUE;
}

void T_CHART_vRenderChartScale(NAV_VIEW_INFO* pNVI, S32 nXPosition, S32 nYPosition, const FONT_DEF* pFont)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || pFont == nullptr || U_CHART_GENERIC_bIsPOSMode())
        return;
    const SCALE_BAR_LENGTHS* bar = T_NAV_pGetScaleBarLengths(pNVI->nChartScale);
    if (bar == nullptr || pNVI->nPixelsPerMMM <= 0)
        return;
    BITMAP* b = pNVI->pBitmap;
    const U8 alpha = T_INFO_u8ConvertAlphaVector(SCALE_SHADE_ALPHAS);
    // The bar's length in fixed point, in two steps. Metres times pixels per 2^20 is rounded and
    // shifted by 10; the latitude's scaling and a shift by 20 finish it. For 1000 metres, 104858
    // pixels and a scaling of 1024, d is 102400 and h is 100. The 64-bit type leaves room for the
    // products.
    const S64 d = ((S64)bar->nMeters * pNVI->nPixelsPerMMM + 512) >> 10;
    const S64 f = d * U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) + 0x80000;
    const S32 h = (S32)(f >> 20);
    // Shifting by one bit more gives half the height, which centres the bar on nYPosition.
    const S32 g = nYPosition - (S32)(f >> 21);
    const S32 x = nXPosition;
    // Each end takes two rows, so below four rows they would overlap.
    if (h < 4)
        return;

    // The shade goes down first, as the lines are drawn over it. It is split into the upright and
    // the two ends, which do not overlap from a height of 6 up, so no part of the bar's shade is
    // blended twice.
    vShade(b, alpha, x - 1, g - 1, 4, h + 2);
    vShade(b, alpha, x + 3, g - 1, 4, 4);
    vShade(b, alpha, x + 3, g + h - 3, 4, 4);
    // Dark pixels follow the outer edge and light ones the inner edge; the ends reach five columns
    // to the right of the dark upright.
    vFill(b, CHART_ENTRY_SCALE_DARK, x, g + 1, 1, h - 2);
    vFill(b, CHART_ENTRY_SCALE_LIGHT, x + 1, g + 1, 1, h - 2);
    vFill(b, CHART_ENTRY_SCALE_DARK, x + 1, g, 5, 1);
    vFill(b, CHART_ENTRY_SCALE_LIGHT, x + 1, g + 1, 5, 1);
    vFill(b, CHART_ENTRY_SCALE_LIGHT, x + 1, g + h - 2, 5, 1);
    vFill(b, CHART_ENTRY_SCALE_DARK, x + 1, g + h - 1, 5, 1);

    // The string has to stay alive until the text is drawn, because text points into it.
    const std::string label = std::string(bar->sNumber != nullptr ? bar->sNumber : "") +
                              (bar->sUnits != nullptr ? pcText(bar->sUnits) : "");
    const BYTE* text = reinterpret_cast<const BYTE*>(label.c_str());
    // The text's height without the font's ascender and descender space; half of it centres the
    // label on the bar.
    const S32 t = (S32)pFont->u32Height - (S32)pFont->u32Ascender - (S32)pFont->u32Descender;
    const S32 w = (S32)G_STRING_u32GetWidth(pFont, text);
    vShade(b, alpha, x + 2, nYPosition - t / 2 - 1, w, t + 2);
    POINT at{x + 3, nYPosition - t / 2};
    G_STRING_vPut(b, colEntry(CHART_ENTRY_SCALE_DARK), &at, pFont, text);
}

void T_CHART_vDrawUpperRightStrings(BITMAP* pBitmap, const WINDOW_SPECIFICATION* psWindowSpec, S32 nWindowWidth,
                                    const TEXT_TABLE* pString1, const TEXT_TABLE* pString2,
                                    const TEXT_TABLE* pString3)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr ||
        (pString1 == nullptr && pString2 == nullptr && pString3 == nullptr))
        return;
    // Loaded once, so the text is measured and drawn with the same font even if the pointer
    // changes meanwhile.
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    if (font == nullptr)
        return;
    const S32 lh = (S32)font->u32Height - (S32)font->u32Ascender;
    // The top of the pane: the bitmap's for a full-height pane; an inset's
    // lines stay inside it rather than being clipped away above it.
    S32 top = std::min((S32)pBitmap->pixels_high, psWindowSpec->drawWindow.s32ClipTop + 1);
    BOOLEAN bCursor = FALSE;
    // The lines move down when the cursor is active and this pane is the one showing it, in either
    // the chart or the history view.
    if (H_DATABASE_bFetchBoolean(FCID("ICAC"), &bCursor, nullptr, nullptr) && bCursor &&
        (T_NAV_bIsMyChartCursorView(psWindowSpec->currentLayer, psWindowSpec->drawWindowType) ||
         T_N_HISTORY_bIsMyCursorView(psWindowSpec->currentLayer, psWindowSpec->drawWindowType)))
        top -= CURSOR_BOX_ROWS;
    S32 n = 0;
    for (const TEXT_TABLE* p : {pString1, pString2, pString3}) {
        if (p == nullptr)
            continue;
        // Counts just the texts present, so a null one leaves no gap and the next moves up.
        ++n;
        const BYTE* text = reinterpret_cast<const BYTE*>(pcText(p));
        const S32 w = (S32)G_STRING_u32GetWidth(font, text);
        // With a top of 300 and lh 12, the first line starts at row 287 and the second at 274,
        // each 13 rows high.
        const S32 y = top - n * (lh + 1);
        // The background is one column wider than the text and ends on the window's last column:
        // for a left edge of 0, a width of 320 and a text of 100 it covers columns 219 to 319.
        const S32 x = psWindowSpec->drawWindow.s32ClipLeft + nWindowWidth - 1 - w;
        vFill(pBitmap, CHART_ENTRY_BACKGROUND, x, y, w + 1, lh + 1);
        POINT at{x + 1, y + (S32)font->u32Descender};
        G_STRING_vPut(pBitmap, colEntry(CHART_ENTRY_STATUS_TEXT), &at, font, text);
    }
}

// Clears the remembered state but not an error on show; the next check then reports its state as a
// change.
void T_CHART_STATUS_vReset(void) { s_GPSState.store(GPS_STATE_NONE); }
