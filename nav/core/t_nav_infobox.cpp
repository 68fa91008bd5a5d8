// The navigation's readout boxes (see the header).
#include "nav/core/t_nav_infobox.h"

#include "nav/data/g_nav_icons.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/core/g_nav_overlay_icons.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include <ctime>
#include <string>
#include <vector>
#include "nav/core/t_nav_route.h"
#include "nav/data/u_nav_position.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "ui/u_view.h"

#include <cstdio>
#include <cstring>

// Draws the navigation readout boxes into a bitmap and publishes their renderers in the database.
// Data arrives through four-character database keys: small helpers read the navigation state and
// the trolling motor's mode, and the renderers use these to decide which keys to show, handing
// most values on to T_INFO_nDrawInfoBox by key. A renderer takes its corner from ppt and paints
// the background bar before the contents, since later drawing covers earlier. Waypoint names come
// from T_NAV_INFOBOX_vGetStevrinActiveStr, which takes the route data lock itself when it needs
// the last route point.
#define NAV_INFOBOX_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

// Titles of the published keys, as the readout menus list them.
const TEXT_TABLE txtPosition = NAV_INFOBOX_ALL_LANGUAGES("Position");
const TEXT_TABLE txtTimeDate = NAV_INFOBOX_ALL_LANGUAGES("Time+Date");
const TEXT_TABLE txtTime = NAV_INFOBOX_ALL_LANGUAGES("Time");
const TEXT_TABLE txtDistElapsed = NAV_INFOBOX_ALL_LANGUAGES("DIST+Elapsed Time");
const TEXT_TABLE txtNextTtgDtg = NAV_INFOBOX_ALL_LANGUAGES("WPTnext/TTG/DTG");
const TEXT_TABLE txtNextEtaDtg = NAV_INFOBOX_ALL_LANGUAGES("WPTnext/ETA/DTG");
const TEXT_TABLE txtEndTtgDtg = NAV_INFOBOX_ALL_LANGUAGES("WPTend/TTG/DTG");
const TEXT_TABLE txtEndEtaDtg = NAV_INFOBOX_ALL_LANGUAGES("WPTend/ETA/DTG");
const TEXT_TABLE txtCmgSmg = NAV_INFOBOX_ALL_LANGUAGES("CMG/SMG");
const TEXT_TABLE txtTrkCmg = NAV_INFOBOX_ALL_LANGUAGES("TRK/CMG");

// Row labels.
const TEXT_TABLE txtDist = NAV_INFOBOX_ALL_LANGUAGES("DIST");
const TEXT_TABLE txtNext = NAV_INFOBOX_ALL_LANGUAGES("NEXT");
const TEXT_TABLE txtEnd = NAV_INFOBOX_ALL_LANGUAGES("END");
const TEXT_TABLE txtTtg = NAV_INFOBOX_ALL_LANGUAGES("TTG");
const TEXT_TABLE txtEta = NAV_INFOBOX_ALL_LANGUAGES("ETA");
const TEXT_TABLE txtDtg = NAV_INFOBOX_ALL_LANGUAGES("DTG");
const TEXT_TABLE txtCmg = NAV_INFOBOX_ALL_LANGUAGES("CMG");
const TEXT_TABLE txtSmg = NAV_INFOBOX_ALL_LANGUAGES("SMG");
const TEXT_TABLE txtTrk = NAV_INFOBOX_ALL_LANGUAGES("TRK");

// Marks a missing waypoint; the name lookup gives up on this index and on anything above it.
constexpr U16 NO_WAYPOINT = 0xFFFF;
// Callers preset the icon to this value, and it survives when no waypoint is found. The range test
// against NAV_ICON_COUNT then drops it, which holds as long as that count does not exceed 0xFF.
constexpr U8 NO_ICON = 0xFF;
constexpr U32 COLOR_ENTRY_DIVIDER = 129;
constexpr U32 TEXT_ENTRY_LIGHT = INFO_COLOR_TEXT; // over the white bars
constexpr U32 TEXT_ENTRY_DARK = 35;               // over the black bar

constexpr char NOTHING[] = "---";
constexpr U32 NAME_CHARS = 5;       // a waypoint's name in the three-row boxes
constexpr U32 MOTOR_TEXT_CHARS = 8; // the trolling motor's own text there

// The trolling motor's modes ("IPMD").
constexpr U32 MODE_TRACK_REVERSE = 1;
constexpr U32 MODE_TRACK_FORWARD = 2;
constexpr U32 MODE_POSITION_HOLD = 3;
constexpr U32 MODE_CONTOUR = 9;

constexpr FOURCHARID KEY_NONE = FCID("INVL"); // never written: shows as missing

// Bar and text colour are chosen together, because text picked for a white bar would not stand out
// on the black one.
struct Style {
    INFO_BOX_STYLE eBar;
    COLOR text;
};

COLOR entry(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

// The radar info view and the MSS view force the black bar with its own text colour, whatever
// bPlainWhite says. The flag matters in other views, where it picks the solid white bar over the
// semitransparent one.
Style style(BOOLEAN bPlainWhite)
{
    if (T_NAV_UPCALLS_bIsMyRadarInfoView(U_VIEW_eCurrentView()) || T_INFO_bIsMssView())
        return {IBS_ALWAYS_BLACK_BAR, entry(TEXT_ENTRY_DARK)};
    return {bPlainWhite ? IBS_WHITE_BAR : IBS_SEMITRANSPARENT_WHITE_BAR, entry(TEXT_ENTRY_LIGHT)};
}

const FONT_DEF* font9x13(void) { return std_9x13_font_def_ptr.load(); }
const FONT_DEF* font11x14(void) { return std_11x14_font_def_ptr.load(); }
const FONT_DEF* font16x17(void) { return std_16x17_font_def_ptr.load(); }

// A null font or string measures 0, matching put, which draws nothing in those cases, so layout
// sums stay valid without a check at the call.
S32 width(const FONT_DEF* pFont, const char* pc)
{
    return pFont != nullptr && pc != nullptr ? (S32)G_STRING_u32GetWidth(pFont, (const BYTE*)pc) : 0;
}

// A null table, a language out of range or an empty slot gives "", so the result can be measured
// and drawn without a null test.
const char* text(const TEXT_TABLE* pText, U32 nLang)
{
    const char* pc = pText != nullptr && nLang < (U32)DB_NUM_LANGUAGES ? (*pText)[nLang] : nullptr;
    return pc != nullptr ? pc : "";
}

void put(BITMAP* pBitmap, COLOR c, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    if (pFont == nullptr || pc == nullptr)
        return;
    POINT pt = {x, y};
    G_STRING_vPut(pBitmap, c, &pt, pFont, (const BYTE*)pc);
}

void divider(BITMAP* pBitmap, S32 x, S32 y, U32 w, U32 h)
{
    const POINT pt = {x, y};
    G_BOX_vDrawFilled(pBitmap, entry(COLOR_ENTRY_DIVIDER), &pt, w, h);
}

// A key that cannot be fetched counts as FALSE.
BOOLEAN bTrue(FOURCHARID fcid)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(fcid, &b, nullptr, nullptr) && b != FALSE;
}

// The default is returned whenever the fetch fails, whatever the fetch may have left in u. The
// validity flag is not requested, so a stored but invalid value is not told apart here.
U32 u32Or(FOURCHARID fcid, U32 u32Default)
{
    U32 u = u32Default;
    return H_DATABASE_bFetchU32(fcid, &u, nullptr, nullptr) ? u : u32Default;
}

// A missing "INIP" reads as 0 and so means that nothing is being navigated.
BOOLEAN bNavigating(void) { return u32Or(FCID("INIP"), 0) != 0; }
BOOLEAN bMotorNavigates(void) { return bTrue(FCID("IPNO")); }
// The motor's mode while it navigates; 0 otherwise.
U32 u32MotorMode(void) { return bMotorNavigates() ? u32Or(FCID("IPMD"), 0) : 0; }

// Advances the caller's point by one box width for VIBD_RIGHT; other directions leave it alone.
// Renderers that ignore their direction argument do not move the point, so their caller must not
// count on it.
void vMoveOn(POINT* ppt, VIB_DIRECTION eDirection)
{
    if (eDirection == VIBD_RIGHT)
        ppt->x += NAV_INFOBOX_WIDTH;
}

// Labelled two-value box.
void IBRF_vRenderDualInfoBox(BITMAP* pBitmap, POINT* ppt, U32 nLang, FOURCHARID fcidTop, const TEXT_TABLE* pStringTop,
                             FOURCHARID fcidBottom, const TEXT_TABLE* pStringBottom)
{
    const S32 x = ppt->x, y = ppt->y;
    const FONT_DEF* const pValue = f15x21_font_def_ptr;
    // Rows are centred by taking half the font height off a fixed middle line: with a height of 21
    // the top value starts at y + 83 - 10 = y + 73 and the bottom one at y + 31 - 10 = y + 21. The
    // larger offset is the upper row, so y grows upwards from the box's corner.
    const S32 h = (S32)G_FONTS_u32GetHeight(pValue);
    T_INFO_vDrawInfoBar(pBitmap, NAV_INFOBOX_WIDTH, NAV_INFOBOX_HEIGHT, x, y, style(FALSE).eBar);
    T_INFO_nDrawInfoBox(pBitmap, 154, h, x, y + 83 - h / 2, fcidTop, pValue, font11x14(), IBS_NONE,
                        CHARTPLOTTER_JUSTIFY_RIGHT, nLang);
    // A null label leaves the row with its value alone; the elapsed time row uses this.
    if (pStringTop != nullptr)
        T_INFO_vDrawText(pBitmap, x + 6, y + 83 - h / 2, pStringTop, font9x13(), nLang);
    T_INFO_vDrawInfoBar(pBitmap, 152, 2, x + 3, y + 50, IBS_LT_GRAY_BAR);
    T_INFO_nDrawInfoBox(pBitmap, 154, h, x, y + 31 - h / 2, fcidBottom, pValue, font11x14(), IBS_NONE,
                        CHARTPLOTTER_JUSTIFY_RIGHT, nLang);
    if (pStringBottom != nullptr)
        T_INFO_vDrawText(pBitmap, x + 6, y + 31 - h / 2, pStringBottom, font9x13(), nLang);
}

// Two values without labels, only while something navigates.
void vRenderDualInfoBox2(BITMAP* pBitmap, POINT* ppt, U32 nLang, FOURCHARID fcidTop, FOURCHARID fcidBottom)
{
    // Leaving before the bar is drawn keeps whatever is already in the bitmap, so the whole box is
    // absent rather than empty.
    if (!bNavigating() && !bMotorNavigates())
        return;
    const S32 x = ppt->x, y = ppt->y;
    T_INFO_vDrawInfoBar(pBitmap, NAV_INFOBOX_WIDTH, NAV_INFOBOX_HEIGHT, x, y, style(FALSE).eBar);
    divider(pBitmap, x + 4, y + 50, 150, 2);
    T_INFO_nDrawInfoBox(pBitmap, NAV_INFOBOX_WIDTH, 49, x, y + 51, fcidTop, f15x21_font_def_ptr, font11x14(),
                        IBS_NONE, JUSTIFY_LEFT, nLang);
    T_INFO_nDrawInfoBox(pBitmap, NAV_INFOBOX_WIDTH, 49, x, y, fcidBottom, f15x21_font_def_ptr, font11x14(), IBS_NONE,
                        JUSTIFY_LEFT, nLang);
}

// What the three-row boxes name, and how.
struct Subject {
    char acName[NAV_INFOBOX_NAME_BYTES] = {};
    // Null means no icon, and the drawing code then reserves no room for one.
    const ICON* pIcon = nullptr;
    BOOLEAN bLeftAligned = FALSE; // the motor's track and contour modes
    BOOLEAN bValues = FALSE;      // something navigates: values, not "---"
};

// Shortens in place; a string already within the limit is untouched. The buffer must hold a
// terminated string.
void vCut(char* pc, U32 u32Chars)
{
    if (strlen(pc) > u32Chars)
        pc[u32Chars] = '\0';
}

// Gathers name, icon and alignment before anything is drawn, so the three-row renderer needs no
// knowledge of motor modes. The result is returned by value and holds its own copy of the name.
Subject subject(BOOLEAN bFinal)
{
    Subject s;
    const BOOLEAN bNav = bNavigating();
    const BOOLEAN bMotor = bMotorNavigates();
    // With neither source navigating, bValues stays FALSE, which makes the renderer print "---" in
    // the value rows as well as for the name.
    if (!bNav && !bMotor) {
        snprintf(s.acName, sizeof s.acName, "%s", NOTHING);
        return s;
    }
    s.bValues = TRUE;
    U8 u8Icon = NO_ICON;
    T_NAV_INFOBOX_vGetStevrinActiveStr(s.acName, &u8Icon, bFinal);
    const U32 u32Mode = u32MotorMode();
    // This test comes before the one on bNav. When the route and the motor both navigate, the name
    // is a waypoint's, yet it is still cut to eight characters and left aligned because of the
    // motor's mode.
    if (u32Mode == MODE_TRACK_FORWARD || u32Mode == MODE_TRACK_REVERSE || u32Mode == MODE_CONTOUR) {
        vCut(s.acName, MOTOR_TEXT_CHARS);
        s.bLeftAligned = TRUE;
        // Contour following shares the left-aligned layout but has no icon of its own.
        s.pIcon = u32Mode == MODE_TRACK_FORWARD   ? &rumbrelEnd_icon
                  : u32Mode == MODE_TRACK_REVERSE ? &rumbrelStart_icon
                                                  : nullptr;
        return s;
    }
    if (!bNav)
        vCut(s.acName, MOTOR_TEXT_CHARS);
    // Waypoint names, including the one held in position hold, end up at five characters:
    // "HARBOUR" is shown as "HARBO".
    vCut(s.acName, NAME_CHARS);
    // The range test must precede the table access, since u8Icon is still NO_ICON when the lookup
    // found no waypoint.
    if (u8Icon < NAV_ICON_COUNT)
        s.pIcon = g_NAV_Icons_Large[u8Icon];
    return s;
}

// Three rows: the waypoint, then two labelled values.
void IBRF_vRender3RowWaypointInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION eDirection, U32 nLang,
                                     const TEXT_TABLE* pTop, const TEXT_TABLE* pMiddle, const TEXT_TABLE* pBottom,
                                     const Subject& s, FOURCHARID fcidMiddle, FOURCHARID fcidBottom)
{
    const S32 x = ppt->x, y = ppt->y;
    const Style st = style(FALSE);
    T_INFO_vDrawInfoBar(pBitmap, NAV_INFOBOX_WIDTH, NAV_INFOBOX_HEIGHT, x, y, st.eBar);
    divider(pBitmap, x + 3, y + 67, 152, 2);
    divider(pBitmap, x + 3, y + 33, 152, 2);

    const S32 nNameWidth = width(font16x17(), s.acName);
    if (s.bLeftAligned) {
        // In this layout the top label is left out, and the icon and text share the row from the
        // left edge. The text moves right by the icon's width plus a gap of 3.
        S32 nx = x + 3;
        if (s.pIcon != nullptr) {
            const POINT at = {nx, y + 72};
            G_ICON_vPut(pBitmap, s.pIcon, &at);
            nx += s.pIcon->nWidth + 3;
        }
        put(pBitmap, st.text, nx, y + 75, font16x17(), s.acName);
    } else {
        const S32 nLabel = width(font9x13(), text(pTop, nLang));
        put(pBitmap, st.text, x + 3, y + 77, font9x13(), text(pTop, nLang));
        divider(pBitmap, x + 3 + nLabel + 3, y + 69, 2, 30);
        // The name is right aligned, so its start depends on its measured width, and the icon goes
        // directly to its left. A name 60 wide starts at x + 97, and an icon 20 wide then starts
        // at x + 77.
        const S32 nx = x + 157 - nNameWidth;
        if (s.pIcon != nullptr) {
            const POINT at = {nx - s.pIcon->nWidth, y + 72};
            G_ICON_vPut(pBitmap, s.pIcon, &at);
        }
        put(pBitmap, st.text, nx, y + 75, font16x17(), s.acName);
    }

    // Both value rows are drawn by the same loop, so a change to label, placeholder or value
    // placement applies to the two alike.
    const struct {
        const TEXT_TABLE* pLabel;
        FOURCHARID fcid;
        S32 y;
    } rows[2] = {{pMiddle, fcidMiddle, y + 41}, {pBottom, fcidBottom, y + 6}};
    for (const auto& r : rows) {
        const S32 nLabel = width(font9x13(), text(r.pLabel, nLang));
        put(pBitmap, st.text, x + 3, r.y, font9x13(), text(r.pLabel, nLang));
        // The placeholder is drawn here directly, without consulting the row's key.
        if (!s.bValues) {
            put(pBitmap, st.text, x + 157 - width(font16x17(), NOTHING), r.y, font16x17(), NOTHING);
            continue;
        }
        // The label's width is added to the start and taken off the width, which keeps the right
        // edge at x + 154 for labels of different lengths. A label 27 wide gives a start of x + 27
        // and a width of 127.
        T_INFO_nDrawInfoBox(pBitmap, 154 - nLabel, (S32)G_FONTS_u32GetHeight(font16x17()), x + nLabel, r.y, r.fcid,
                            font16x17(), font9x13(), IBS_NONE, CHARTPLOTTER_JUSTIFY_RIGHT, nLang);
    }
    vMoveOn(ppt, eDirection);
}

// The values of a waypoint box while the motor navigates: none in position
// hold and contour following, none while its navigation is paused (unless
// the box ignores the pause).
BOOLEAN bWaypointValuesHidden(BOOLEAN bTestPause)
{
    if (!bMotorNavigates())
        return FALSE;
    // Position hold and contour following hide the values before the pause is looked at, so
    // bTestPause has no influence in these modes.
    const U32 u32Mode = u32MotorMode();
    if (u32Mode == MODE_POSITION_HOLD || u32Mode == MODE_CONTOUR)
        return TRUE;
    return bTestPause && T_NAV_LINK_bIsNavigationPaused();
}

// Common body of the four waypoint boxes. Hiding swaps both keys for KEY_NONE rather than clearing
// bValues, so the name, the icon and the row labels are still drawn while the values show as
// missing.
void vRenderWaypointBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION eDirection, U32 nLang, BOOLEAN bFinal,
                        const TEXT_TABLE* pMiddle, FOURCHARID fcidMiddle, FOURCHARID fcidBottom, BOOLEAN bTestPause)
{
    const BOOLEAN bHidden = bWaypointValuesHidden(bTestPause);
    IBRF_vRender3RowWaypointInfoBox(pBitmap, ppt, eDirection, nLang, bFinal ? &txtEnd : &txtNext, pMiddle, &txtDtg,
                                    subject(bFinal), bHidden ? KEY_NONE : fcidMiddle,
                                    bHidden ? KEY_NONE : fcidBottom);
}

// A position value of the box; FALSE when it is not shown, which ends the
// drawing.
BOOLEAN bDrawPosition(BITMAP* pBitmap, COLOR c, S32 x, S32 y, FOURCHARID fcid, DATA_TYPE eType, U32 nLang)
{
    float fDegrees = 0.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(fcid, &fDegrees, &bValid, nullptr))
        return FALSE;
    // An invalid position is shown during one blink phase and left out in the other, which makes
    // it flash.
    if (!bValid && !T_INFO_bBlinkState())
        return FALSE;
    char ac[NAV_POSITION_TEXT_BYTES] = {};
    // The user's position format comes from "SIPF"; format 6 applies when that key cannot be
    // fetched.
    U_NAV_vFormatPosition(eType, fDegrees, ac, (NAV_FORMAT_ENUM)u32Or(FCID("SIPF"), 6), nLang, IPS_SPACE);
    // Half of the space left over goes before the text, which centres it in the box.
    put(pBitmap, c, x + (NAV_INFOBOX_WIDTH - width(font11x14(), ac)) / 2, y, font11x14(), ac);
    return TRUE;
}

// "IDTM" when it holds a valid time.
BOOLEAN bTimeNow(U32* pu32Time)
{
    // Both the fetch and the validity flag must succeed. Callers use the time only after TRUE,
    // because a stored but invalid time may still have been written to the output.
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(FCID("IDTM"), pu32Time, &bValid, nullptr) && bValid;
}

} // namespace

// Ties a key to its menu title and renderer. A null title publishes the key without title text.
// IBRF_vRenderWayPointOverTimeToGoInfoBox has no row, so publishing does not cover it.
const NAV_INFOBOX_ENTRY g_aNavInfoBoxes[NAV_INFOBOX_COUNT] = {
    {FCID("BPOS"), &txtPosition, IBRF_vRenderPositionInfoBox},
    {FCID("BTIM"), &txtTimeDate, IBRF_vRenderTimeDateInfoBox},
    {FCID("BTMO"), &txtTime, IBRF_vRenderTimeOnlyInfoBox},
    {FCID("BCTD"), nullptr, IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox},
    {FCID("BTSP"), nullptr, IBRF_vRenderTimeToGoOverSpeedInfoBox},
    {FCID("QDET"), &txtDistElapsed, IBRF_vRenderDistanceTraveledOverElapsedTimeInfoBox},
    {FCID("QDTG"), &txtNextTtgDtg, IBRF_vRenderDistanceToGoOverTimeToGoInfoBox},
    {FCID("QETA"), &txtNextEtaDtg, IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalInfoBox},
    {FCID("QDTF"), &txtEndTtgDtg, IBRF_vRenderDistanceToGoOverTimeToGoFinalInfoBox},
    {FCID("QETF"), &txtEndEtaDtg, IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox},
    {FCID("QCOS"), &txtCmgSmg, IBRF_vRenderCourseMadeGoodOverSpeedMadeGoodInfoBox},
    {FCID("QTOC"), &txtTrkCmg, IBRF_vRenderCurrentTrackOverCourseMadeGoodInfoBox},
};

// The renderer is stored as a plain pointer, so whoever fetches the key must cast it back to the
// type of pfnRender before calling. Changing that signature therefore affects every user of these
// keys without a compiler error. The titles are passed by address and live as long as the program.
void T_NAV_INFOBOX_vPublish(void)
{
    for (const NAV_INFOBOX_ENTRY& e : g_aNavInfoBoxes)
        H_DATABASE_bUpdateEverythingVoidPointer(e.fcid, reinterpret_cast<void*>(e.pfnRender), P_NORMAL, D_POINTER,
                                                const_cast<const char* (*)[DB_NUM_LANGUAGES]>(e.pTitle),
                                                DB_TIMEOUT_NEVER);
}

// pacStr must have room for NAV_INFOBOX_NAME_BYTES. The icon is written only when a waypoint is
// found, so callers preset it; a null icon pointer is allowed.
void T_NAV_INFOBOX_vGetStevrinActiveStr(char* pacStr, U8* pu8WayPtIcon, BOOLEAN bFinal)
{
    if (pacStr == nullptr)
        return;
    // Emptied first, so the early exits below leave a valid empty string.
    pacStr[0] = '\0';
    U32 u32Waypoint = NO_WAYPOINT;
    if (bNavigating()) {
        if (bFinal) {
            // The lock covers finding the route and reading its last point, so that both come from
            // the same state. It is released before the name is looked up, and the index alone is
            // carried on.
            L_MUTEX_LockWait(RES_NAV_DATA);
            const ROUTE* pRoute = T_NAV_pGetCurrentRoute();
            // The count is checked at both ends before it is used as an index: three points select
            // anWaypoint[2], while an empty route leaves NO_WAYPOINT and gives an empty name.
            if (pRoute->nCount > 0 && pRoute->nCount <= ROUTE_MAX_POINTS)
                u32Waypoint = pRoute->anWaypoint[pRoute->nCount - 1];
            L_MUTEX_Unlock(RES_NAV_DATA);
        } else {
            u32Waypoint = u32Or(FCID("IDWP"), NO_WAYPOINT);
        }
    } else {
        // Reached when no route is being navigated; the motor then supplies the name. The mode is
        // read directly here, without the "IPNO" test that u32MotorMode makes.
        switch (u32Or(FCID("IPMD"), 0)) {
        case MODE_TRACK_REVERSE:
        case MODE_TRACK_FORWARD:
        case MODE_CONTOUR: {
            char ac[NAV_INFOBOX_NAME_BYTES] = {};
            T_NAV_LINK_vGetActiveStr(ac);
            // The last byte is forced to zero before the copy, so the result is terminated. The
            // copy takes the full buffer size, not just the text, which is why the caller's buffer
            // must be that large.
            ac[NAV_INFOBOX_NAME_BYTES - 1] = '\0';
            memcpy(pacStr, ac, sizeof ac);
            return;
        }
        case MODE_POSITION_HOLD:
            // Position hold has a waypoint of its own, so it leaves the switch and takes the
            // common name and icon lookup below.
            u32Waypoint = T_NAV_LINK_u16GetStayvaneIndex();
            break;
        default:
            return;
        }
    }
    // Covers an empty route, a missing "IDWP" and an index of 0xFFFF from the motor link alike.
    // The name stays empty and the icon keeps the caller's preset.
    if (u32Waypoint >= NO_WAYPOINT)
        return;
    T_NAV_vCopyWaypointName(u32Waypoint, pacStr, NAV_INFOBOX_NAME_BYTES);
    if (pu8WayPtIcon != nullptr)
        *pu8WayPtIcon = T_NAV_u8GetWaypointIcon(u32Waypoint);
}

// The boxes ------------------------------------------------------------------------------

void IBRF_vRenderPositionInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION, U32 nLang)
{
    // Tests just that the latitude can be fetched, as no outputs are requested. Without it not
    // even the bar is drawn.
    if (!H_DATABASE_bFetch(FCID("ILTD"), nullptr, nullptr, nullptr))
        return;
    const S32 x = ppt->x, y = ppt->y;
    const Style st = style(FALSE);
    T_INFO_vDrawInfoBar(pBitmap, NAV_INFOBOX_WIDTH, NAV_INFOBOX_HEIGHT, x, y, st.eBar);
    // When the latitude is left out, for instance in the dark phase of its blinking, the longitude
    // is skipped too, so the two lines vanish together.
    if (!bDrawPosition(pBitmap, st.text, x, y + 54, FCID("ILTD"), D_POSITION_LAT, nLang))
        return;
    // Taking off the font height places the longitude beneath the latitude: a height of 14 gives y
    // + 32 against y + 54.
    bDrawPosition(pBitmap, st.text, x, y + 46 - (S32)G_FONTS_u32GetHeight(font11x14()), FCID("ILND"),
                  D_POSITION_LON, nLang);
}

void IBRF_vRenderTimeDateInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION, U32)
{
    U32 u32Time = 0;
    // Without a valid time the box is not drawn at all, so no stale or zero time appears.
    if (!bTimeNow(&u32Time))
        return;
    char acTime[32] = {};
    char acDate[32] = {};
    T_INFO_vFormatTime((time_t)u32Time, FALSE, TRUE, acTime, acDate, nullptr);
    const S32 x = ppt->x, y = ppt->y;
    const Style st = style(FALSE);
    T_INFO_vDrawInfoBar(pBitmap, NAV_INFOBOX_WIDTH, NAV_INFOBOX_HEIGHT, x, y, st.eBar);
    divider(pBitmap, x + 18, y + 50, 120, 2);
    put(pBitmap, st.text, x + (NAV_INFOBOX_WIDTH - width(font16x17(), acTime)) / 2, y + 63, font16x17(), acTime);
    put(pBitmap, st.text, x + (NAV_INFOBOX_WIDTH - width(font16x17(), acDate)) / 2, y + 15, font16x17(), acDate);
}

void IBRF_vRenderTimeOnlyInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION eDirection, U32 nLang)
{
    U32 u32Time = 0;
    if (!bTimeNow(&u32Time))
        return;
    char acTime[32] = {};
    T_INFO_vFormatTime((time_t)u32Time, FALSE, TRUE, acTime, nullptr, nullptr);
    // Stays in place when the formatted time holds neither AM nor PM, as with a 24-hour clock.
    const char* pcSuffix = "--";
    char* pcFound = strstr(acTime, "AM");
    if (pcFound == nullptr)
        pcFound = strstr(acTime, "PM");
    if (pcFound != nullptr) {
        // The suffix is pointed at a literal because the next step overwrites the buffer at that
        // spot. "10:25 PM" becomes "10:25 " with the suffix "PM", and the loop below then strips
        // the trailing space so that it does not shift the right-aligned digits.
        pcSuffix = pcFound[0] == 'A' ? "AM" : "PM";
        *pcFound = '\0';
    }
    for (size_t n = strlen(acTime); n > 0 && acTime[n - 1] == ' '; --n)
        acTime[n - 1] = '\0';

    const S32 x = ppt->x, y = ppt->y;
    const Style st = style(FALSE);
    T_INFO_vDrawInfoBar(pBitmap, NAV_INFOBOX_WIDTH, NAV_INFOBOX_HEIGHT, x, y, st.eBar);
    // The suffix is placed first from the right edge, and the divider is then derived from its
    // start: a gap of 5 plus its own width of 2 puts it 7 to the left.
    const S32 nSuffixX = x + 156 - width(font16x17(), pcSuffix);
    const S32 nSuffixY = y + NAV_INFOBOX_HEIGHT - 4 - (S32)G_FONTS_u32GetCoreHeight(font16x17());
    put(pBitmap, st.text, nSuffixX, nSuffixY, font16x17(), pcSuffix);
    divider(pBitmap, nSuffixX - 5 - 2, nSuffixY - 2, 2, 21);
    put(pBitmap, st.text, x + NAV_INFOBOX_WIDTH - width(f31x57_font_def_ptr, acTime), y + 3, f31x57_font_def_ptr,
        acTime);
    // The title is the published key's own text: "ITMO" names no box here.
    POINT title = {x + 4, y + 107 - (S32)G_FONTS_u32GetHeight(font9x13())};
    // The attributes are zeroed so that ppcText is null unless the fetch fills it in; the fallback
    // then draws the title by key.
    DB_ATTRIBUTES extra = {};
    if (H_DATABASE_bFetch(FCID("BTMO"), nullptr, nullptr, &extra) && extra.ppcText != nullptr)
        T_INFO_vDrawInfoTitleText(pBitmap, title.x, title.y, extra.ppcText, font9x13(), nLang);
    else
        T_INFO_vDrawInfoBoxTitle(pBitmap, &title, FCID("BTMO"), font9x13(), nLang);
    vMoveOn(ppt, eDirection);
}

void IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION, U32 nLang)
{
    // u32MotorMode gives 0 while the motor is not navigating, so this is true only during actual
    // contour following. The lower value then changes from "IDTG" to "IDST".
    const BOOLEAN bContour = u32MotorMode() == MODE_CONTOUR;
    vRenderDualInfoBox2(pBitmap, ppt, nLang, FCID("IXTE"), bContour ? FCID("IDST") : FCID("IDTG"));
}

void IBRF_vRenderTimeToGoOverSpeedInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION, U32 nLang)
{
    // Contour following replaces the time to go in the upper row with "IETM"; the speed below
    // stays the same.
    const BOOLEAN bContour = u32MotorMode() == MODE_CONTOUR;
    vRenderDualInfoBox2(pBitmap, ppt, nLang, bContour ? FCID("IETM") : FCID("ITTG"), FCID("ISPD"));
}

void IBRF_vRenderDistanceTraveledOverElapsedTimeInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION, U32 nLang)
{
    // Only the distance is hidden, in position hold or during a pause; the elapsed time stays on
    // show. Contour following does not hide it, unlike in the waypoint boxes.
    const BOOLEAN bHidden =
        bMotorNavigates() && (u32MotorMode() == MODE_POSITION_HOLD || T_NAV_LINK_bIsNavigationPaused());
    IBRF_vRenderDualInfoBox(pBitmap, ppt, nLang, bHidden ? KEY_NONE : FCID("IDST"), &txtDist, FCID("IETM"),
                            nullptr);
}

void IBRF_vRenderDistanceToGoOverTimeToGoInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION eDirection, U32 nLang)
{
    vRenderWaypointBox(pBitmap, ppt, eDirection, nLang, FALSE, &txtTtg, FCID("ITTG"), FCID("IDTG"), TRUE);
}

void IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION eDirection,
                                                             U32 nLang)
{
    vRenderWaypointBox(pBitmap, ppt, eDirection, nLang, FALSE, &txtEta, FCID("IETA"), FCID("IDTG"), TRUE);
}

void IBRF_vRenderDistanceToGoOverTimeToGoFinalInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION eDirection,
                                                      U32 nLang)
{
    // The final boxes use the "ITTF", "IETF" and "IDTF" keys, and TRUE makes the name that of the
    // route's last point, so values and name refer to the same destination.
    vRenderWaypointBox(pBitmap, ppt, eDirection, nLang, TRUE, &txtTtg, FCID("ITTF"), FCID("IDTF"), TRUE);
}

void IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox(BITMAP* pBitmap, POINT* ppt,
                                                                  VIB_DIRECTION eDirection, U32 nLang)
{
    // The last argument makes this the one waypoint box that keeps its values during a pause.
    // Position hold and contour following still hide them.
    vRenderWaypointBox(pBitmap, ppt, eDirection, nLang, TRUE, &txtEta, FCID("IETF"), FCID("IDTF"), FALSE);
}

void IBRF_vRenderCourseMadeGoodOverSpeedMadeGoodInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION, U32 nLang)
{
    FOURCHARID fcidTop = FCID("ICMG");
    FOURCHARID fcidBottom = FCID("ISMG");
    if (bMotorNavigates()) {
        const U32 u32Mode = u32MotorMode();
        // Track and contour modes are tested before the pause, so a pause in these modes still
        // hides just the upper value and leaves "ISMG" visible.
        if (u32Mode == MODE_TRACK_REVERSE || u32Mode == MODE_TRACK_FORWARD || u32Mode == MODE_CONTOUR) {
            fcidTop = KEY_NONE;
        } else if (u32Mode == MODE_POSITION_HOLD || T_NAV_LINK_bIsNavigationPaused()) {
            // In position hold, or when paused in a remaining mode, both values give way to
            // KEY_NONE.
            fcidTop = KEY_NONE;
            fcidBottom = KEY_NONE;
        }
    }
    IBRF_vRenderDualInfoBox(pBitmap, ppt, nLang, fcidTop, &txtCmg, fcidBottom, &txtSmg);
}

void IBRF_vRenderCurrentTrackOverCourseMadeGoodInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION, U32 nLang)
{
    // A nonzero motor mode hides both values. If the motor navigates but "IPMD" cannot be fetched,
    // the mode reads as 0 and they stay visible.
    const BOOLEAN bHidden = u32MotorMode() != 0;
    IBRF_vRenderDualInfoBox(pBitmap, ppt, nLang, bHidden ? KEY_NONE : FCID("ITRK"), &txtTrk,
                            bHidden ? KEY_NONE : FCID("ICMG"), &txtCmg);
}

// Two-row variant with the name and icon at the left. It does not test whether anything navigates:
// with no name found, the bar, the label and the value row are still drawn.
void IBRF_vRenderWayPointOverTimeToGoInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION eDirection, U32 nLang)
{
    const S32 x = ppt->x, y = ppt->y;
    const Style st = style(TRUE);
    T_INFO_vDrawInfoBar(pBitmap, NAV_INFOBOX_WIDTH, NAV_INFOBOX_HEIGHT, x, y, st.eBar);
    char acName[NAV_INFOBOX_NAME_BYTES] = {};
    U8 u8Icon = NO_ICON;
    T_NAV_INFOBOX_vGetStevrinActiveStr(acName, &u8Icon, FALSE);
    S32 nx = x + 3;
    // The table entry is tested as well as the index, because its width is read below to move the
    // name along.
    if (u8Icon < NAV_ICON_COUNT && g_NAV_Icons_Large[u8Icon] != nullptr) {
        const POINT at = {nx, y + 62};
        G_ICON_vPut(pBitmap, g_NAV_Icons_Large[u8Icon], &at);
        nx += g_NAV_Icons_Large[u8Icon]->nWidth + 3;
    }
    // A long name is cut at the box's edge rather than drawn into the next box.
    for (size_t n = strlen(acName); n > 0 && nx + width(font16x17(), acName) > x + NAV_INFOBOX_WIDTH - 2; --n)
        acName[n - 1] = '\0';
    put(pBitmap, st.text, nx, y + 65, font16x17(), acName);
    divider(pBitmap, x + 3, y + 50, 152, 2);
    const S32 nLabel = width(font9x13(), text(&txtTtg, nLang));
    put(pBitmap, st.text, x + 3, y + 16, font9x13(), text(&txtTtg, nLang));
    // As in the three-row box, the right edge stays at x + 154 however wide the label is.
    T_INFO_nDrawInfoBox(pBitmap, 154 - nLabel, (S32)G_FONTS_u32GetHeight(font16x17()), x + nLabel, y + 16,
                        FCID("ITTG"), font16x17(), font9x13(), IBS_NONE, CHARTPLOTTER_JUSTIFY_RIGHT, nLang);
    vMoveOn(ppt, eDirection);
}
