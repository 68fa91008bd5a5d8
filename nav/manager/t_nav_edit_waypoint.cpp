// The waypoint editor: a form of Name, Latitude, Longitude, Icon and Save
// over a working copy of one stored waypoint. The name is stepped through
// the language's alphabet, the position digit by digit in the unit's
// position format and map datum, the icon through the icon set (never the
// man-overboard icon). Of a man-overboard waypoint only the name can be
// changed: the cursor goes from Name straight to Save and back.
//
// Two tables drive the cursor key: the action of a state and direction,
// and, where there is none, the state to move to. The man-overboard
// entries of the second are rewritten before every key from the working
// copy's status.
#include "nav/manager/t_nav_edit.h"
#include "nav/manager/t_nav_edit_private.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_draw.h" // NAV_MOB_ICON
#include "nav/data/g_nav_icons.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group_edit.h" // Save_Changes

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/g_icon.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "util/datum.h"

#include <cstdio>
#include <cstring>

namespace {

// Edits a waypoint as text and turns the text back into a stored position only when it is saved.
// The setup takes the stored metres to degrees, shifts them to the chosen datum and formats both
// axes; cursor keys then change characters in s_WptEdit, and T_NAV_vEWSaveCommon goes the same way
// in reverse. Moves within a value go through action functions, whose result picks the accepting
// or refusing click. Setup, save and cancel hold RES_NAV_EDIT, and both ways of closing reset the
// editor before they call back.
#define NAV_EDIT_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Txt_Name = NAV_EDIT_ALL("Name");
TEXT_TABLE Txt_Latitude = NAV_EDIT_ALL("Latitude");
TEXT_TABLE Txt_Longitude = NAV_EDIT_ALL("Longitude");
TEXT_TABLE Txt_Icon = NAV_EDIT_ALL("Icon");
TEXT_TABLE Txt_Save = NAV_EDIT_ALL("Save");
TEXT_TABLE Txt_Depth = NAV_EDIT_ALL("Depth");
TEXT_TABLE Invalid_Longitude = NAV_EDIT_ALL("Invalid Longitude");

constexpr S32 NAME_LAST = 10; // names hold 11 characters and the terminator
// The highest icon index; stepping wraps between 0 and this.
constexpr U8 ICON_LAST = (U8)(NAV_ICON_COUNT - 1);

NAV_WPT_EDIT s_WptEdit = {};

// Directions: 0 up, 1 right, 2 down, 3 left.
typedef BOOLEAN (*WPT_ACTION)(void);
// One row for each state in enum order: none, then each row state followed by its value state, and
// Save last. An action that returns FALSE gives the refusing click. A null entry hands the key to
// s_aeNextState, as with left and right on the icon value.
const WPT_ACTION s_apAction[WPT_EDIT_STATE_COUNT][4] = {
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    {T_NAV_bEWNameUp, T_NAV_bEWNameRight, T_NAV_bEWNameDown, T_NAV_bEWNameLeft},
    {nullptr, nullptr, nullptr, nullptr},
    {T_NAV_bEWLatUp, T_NAV_bEWLatRight, T_NAV_bEWLatDown, T_NAV_bEWLatLeft},
    {nullptr, nullptr, nullptr, nullptr},
    {T_NAV_bEWLonUp, T_NAV_bEWLonRight, T_NAV_bEWLonDown, T_NAV_bEWLonLeft},
    {nullptr, nullptr, nullptr, nullptr},
    {T_NAV_bEWIconUp, nullptr, T_NAV_bEWIconDown, nullptr},
    {nullptr, T_NAV_bEWSave, nullptr, nullptr},
};

// WPT_EDIT_NONE means that the key does nothing, not even click. It also stands where an action
// exists, since the action is looked up first. The rows must follow the same order as in
// s_apAction.
WPT_EDIT_STATE s_aeNextState[WPT_EDIT_STATE_COUNT][4] = {
    {WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE},
    {WPT_EDIT_NAME, WPT_EDIT_NAME_VALUE, WPT_EDIT_LAT, WPT_EDIT_NAME},
    {WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE},
    {WPT_EDIT_NAME, WPT_EDIT_LAT_VALUE, WPT_EDIT_LON, WPT_EDIT_NAME},
    {WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE},
    {WPT_EDIT_LAT, WPT_EDIT_LON_VALUE, WPT_EDIT_ICON, WPT_EDIT_LAT},
    {WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE},
    {WPT_EDIT_LON, WPT_EDIT_ICON_VALUE, WPT_EDIT_SAVE, WPT_EDIT_LON},
    {WPT_EDIT_NONE, WPT_EDIT_SAVE, WPT_EDIT_NONE, WPT_EDIT_ICON},
    {WPT_EDIT_ICON, WPT_EDIT_NONE, WPT_EDIT_SAVE, WPT_EDIT_ICON},
};

bool bMob(void) { return s_WptEdit.Waypoint.u8Status == WP_STATUS_MOB; }

void vRewriteMobEntries(void)
{
    // Both cases are written out, because the table outlives the waypoint: after a man-overboard
    // waypoint, the next ordinary one would otherwise still jump from Name to Save. The columns
    // are 2 for down, 0 for up and 3 for left.
    const bool b = bMob();
    s_aeNextState[WPT_EDIT_NAME][2] = b ? WPT_EDIT_SAVE : WPT_EDIT_LAT;
    s_aeNextState[WPT_EDIT_SAVE][0] = b ? WPT_EDIT_NAME : WPT_EDIT_ICON;
    s_aeNextState[WPT_EDIT_SAVE][3] = b ? WPT_EDIT_NAME : WPT_EDIT_ICON;
}

// Changes the field without a click; the callers click, as some of them pass on a result first.
// Position 0 is the first character of a name and the hemisphere letter of a position.
void vGo(WPT_EDIT_STATE e)
{
    s_WptEdit.eState = e;
    s_WptEdit.nPosition = 0;
}

// False means that no usable datum is set, and the callers then go on with the coordinates
// unshifted.
bool bFetchDatum(U32* pu32Datum)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(FCID("SDTM"), pu32Datum, &bValid, nullptr) && bValid;
}

// Name ----------------------------------------------------------------------------------

char* pcName(void) { return s_WptEdit.Waypoint.sName; }
// The length is limited because a stored name may fill all its characters without a terminator.
S32 nNameLen(void) { return (S32)strnlen(pcName(), WAYPOINT_NAME_CHARS); }

// Trailing blanks go, down to the first character; a blank first
// character left alone goes too.
void vTrimName(void)
{
    // "AB  " becomes "AB". Three blanks are first cut down to one by the loop, which stops at
    // length 1, and the last check then makes the name empty.
    char* pc = pcName();
    S32 n = nNameLen();
    while (n > 1 && pc[n - 1] == ' ')
        pc[--n] = '\0';
    if (n == 1 && pc[0] == ' ')
        pc[0] = '\0';
}

BOOLEAN bNameStep(bool bNext)
{
    char* pc = pcName();
    const S32 p = s_WptEdit.nPosition;
    // Taken before the write, which may overwrite the terminator. At the end of the name the step
    // starts from the null character, whatever byte lies there, and the name gets a new end if
    // there is room for one.
    const bool bEnd = p >= nNameLen();
    pc[p] = bNext ? T_NAV_cNextCharInAlphabet(s_WptEdit.nLang, bEnd ? '\0' : pc[p])
                  : T_NAV_cPrevCharInAlphabet(s_WptEdit.nLang, bEnd ? '\0' : pc[p]);
    if (bEnd && p + 1 < (S32)WAYPOINT_NAME_CHARS)
        pc[p + 1] = '\0';
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

// Position ------------------------------------------------------------------------------

bool bDigit(char c) { return c >= '0' && c <= '9'; }

// Skips marks, points and blanks, so that the cursor rests only on characters that can be stepped.
// In a text starting "N 45" the search from 0 finds the 4 at index 2. A result of -1 means that no
// digit is left and the cursor should leave the value.
S32 nNextDigit(const char* pc, S32 nFrom)
{
    for (S32 i = nFrom + 1; pc[i] != '\0'; ++i)
        if (bDigit(pc[i]))
            return i;
    return -1;
}

S32 nPrevDigit(const char* pc, S32 nFrom)
{
    // Stops before index 0, which holds the hemisphere letter and not a digit; the callers turn -1
    // into 0 to reach it.
    for (S32 i = nFrom - 1; i > 0; --i)
        if (bDigit(pc[i]))
            return i;
    return -1;
}

// Steps the hemisphere letter or a digit of a position text: the letter
// swaps, the first digit of the degrees wraps at cTopFirst, the tens of
// minutes and of seconds at 5, the others at 9.
void vStepPosition(char* pc, S32 p, bool bUp, const TEXT_TABLE* pA, const TEXT_TABLE* pB, char cTopFirst)
{
    // With two letters, up and down do the same. They come from the language's own direction
    // texts, so they match what the formatter and parser are given as language.
    if (p == 0) {
        const char a = T_NAV_EDIT_pcText(pA, s_WptEdit.nLang)[0];
        const char b = T_NAV_EDIT_pcText(pB, s_WptEdit.nLang)[0];
        pc[0] = pc[0] == a ? b : a;
        return;
    }
    if (!bDigit(pc[p]))
        return;
    // The character before a digit tells its place, so this works for each layout that has a blank
    // before the degrees. In "N 45" the 4 follows the blank and gets cTopFirst, while the 5
    // follows a digit and may go up to 9.
    const char cPrev = pc[p - 1];
    char cTop = '9';
    if (cPrev == ' ')
        cTop = cTopFirst;
    else if (cPrev == NAV_DEGREE_MARK || cPrev == '\'')
        cTop = '5';
    // A digit may already stand above its top: a stored latitude of 85 starts with 8 where
    // stepping stops at 7. Up then gives 0 and down gives 7.
    if (bUp)
        pc[p] = pc[p] >= cTop ? '0' : (char)(pc[p] + 1);
    else
        pc[p] = pc[p] == '0' ? cTop : (char)(pc[p] - 1);
}

// Each digit steps on its own, so 199 degrees can be entered with a first digit of 1. Right, left
// and Exit all ask here before they leave the value, so Save is reached only with a longitude that
// passed. An unedited text is not parsed at all.
bool bLongitudeOk(void)
{
    if (!s_WptEdit.bLonDirty)
        return true;
    double d = 0.0;
    if (U_NAV_bParsePosition(D_POSITION_LON, s_WptEdit.sLon, &d, s_WptEdit.ePosFormat, s_WptEdit.nLang) &&
        d >= -180.0 && d <= 180.0)
        return true;
    T_NAV_vSetNavUIError(&Invalid_Longitude);
    return false;
}

// Exit on a row. With changes it hands the save and the cancel to the confirmation box and leaves
// the working copy in place for them; without changes it closes directly and calls pCancel.
void vAskOrLeave(void)
{
    if (s_WptEdit.bDirty) {
        T_NAV_CONF_vSetup(T_NAV_EDIT_pcText(&navgrp::Save_Changes, s_WptEdit.nLang), T_NAV_vEWSave,
                          T_NAV_vEWCancel);
        T_NAV_EDIT_vClick(true);
        return;
    }
    const U32 nIndex = s_WptEdit.nIndex;
    T_NAV_EDIT_vResetState();
    if (s_WptEdit.pCancel != nullptr)
        s_WptEdit.pCancel(nIndex);
    T_NAV_EDIT_vClick(true);
}

// A stored unit beyond the table shows no unit text.
const char* pcUnits(UNIT_TYPE eUnits, U32 nLang)
{
    // The cast turns a negative unit into a large number, so one comparison covers both ends of
    // the table.
    return (U32)eUnits < NUMBER_OF_UNIT_TYPES ? H_DATABASE_pcUnitsString(eUnits, nLang) : "";
}

} // namespace

// Opening ---------------------------------------------------------------------------------

void T_NAV_EDIT_vEditWaypointSetup(U32 nIndex, void (*pSave)(U32), void (*pCancel)(U32), const TEXT_TABLE* pTitle)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    // Clears the dirty flags, the cursor position and the last waypoint's texts in one go.
    s_WptEdit = {};
    s_WptEdit.eState = WPT_EDIT_NAME;
    U32 u32Format = F_DD_MM_MMM;
    BOOLEAN bValid = FALSE;
    // Falls back to degrees and decimal minutes if no format is stored. The format is kept in the
    // record, so that saving parses with the one used here even if the setting changes meanwhile.
    if (!H_DATABASE_bFetchU32(FCID("SIPF"), &u32Format, &bValid, nullptr) || !bValid)
        u32Format = F_DD_MM_MMM;
    s_WptEdit.ePosFormat = (NAV_FORMAT_ENUM)u32Format;
    s_WptEdit.nLang = nCurrentLanguage();
    s_WptEdit.nIndex = nIndex;
    T_NAV_vCopyWaypoint(nIndex, &s_WptEdit.Waypoint);
    POSITION pos = {};
    nv_MeterToDegr(&s_WptEdit.Waypoint.pt, &pos);
    double dLat = pos.lat, dLon = pos.lon;
    U32 u32Datum = 0;
    if (bFetchDatum(&u32Datum)) {
        // Converted into spare variables, so a failed conversion leaves the unshifted pair intact
        // and never mixes the two.
        double a = dLat, b = dLon;
        if (WGS84_2_Datum(pos.lat, pos.lon, &a, &b, (DATUM_PLANE)u32Datum)) {
            dLat = a;
            dLon = b;
        }
    }
    // Formatted once; from here on the texts are what is edited, and Waypoint.pt keeps the stored
    // metres until the save.
    U_NAV_vFormatPosition(D_POSITION_LAT, dLat, s_WptEdit.sLat, s_WptEdit.ePosFormat, s_WptEdit.nLang, IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, dLon, s_WptEdit.sLon, s_WptEdit.ePosFormat, s_WptEdit.nLang, IPS_SPACE);
    s_WptEdit.pSave = pSave;
    s_WptEdit.pCancel = pCancel;
    T_NAV_EDIT_vOpen(NAV_EDIT_WAYPOINT, pTitle, T_NAV_EDIT_vRender);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

// Gives the live working copy, which goes on changing with the keys.
const NAV_WPT_EDIT* T_NAV_EDIT_pWaypointEdit(void) { return &s_WptEdit; }

// Keys ------------------------------------------------------------------------------------

void T_NAV_EDIT_vWaypointKey(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg->key == KEY_EXIT) {
        switch (s_WptEdit.eState) {
        case WPT_EDIT_NAME_VALUE:
            // Leaving the name takes off the blanks that moving right may have added.
            vTrimName();
            vGo(WPT_EDIT_NAME);
            break;
        case WPT_EDIT_LAT_VALUE:
            vGo(WPT_EDIT_LAT);
            break;
        case WPT_EDIT_LON_VALUE:
            // A refused longitude keeps the cursor in the value, where it can be corrected.
            if (!bLongitudeOk()) {
                T_NAV_EDIT_vClick(false);
                return;
            }
            vGo(WPT_EDIT_LON);
            break;
        case WPT_EDIT_ICON_VALUE:
            vGo(WPT_EDIT_ICON);
            break;
        default:
            // Returns directly, as vAskOrLeave gives its own click.
            vAskOrLeave();
            return;
        }
        T_NAV_EDIT_vClick(true);
        return;
    }
    vRewriteMobEntries();
    S32 nDir = -1;
    switch (pMsg->cursor) {
    case CURSOR_NORTH: nDir = 0; break;
    case CURSOR_EAST: nDir = 1; break;
    case CURSOR_SOUTH: nDir = 2; break;
    case CURSOR_WEST: nDir = 3; break;
    default: return;
    }
    const S32 s = (S32)s_WptEdit.eState;
    // The state is used as an index into both tables, so it is checked against their size first.
    if (s < 0 || s >= WPT_EDIT_STATE_COUNT)
        return;
    // The count goes along to the click, so that a held key can be told from a single press.
    if (const WPT_ACTION pfn = s_apAction[s][nDir]) {
        T_NAV_EDIT_vStepClick(pfn() != FALSE, pMsg->count);
        return;
    }
    const WPT_EDIT_STATE eNext = s_aeNextState[s][nDir];
    if (eNext == WPT_EDIT_NONE)
        return;
    vGo(eNext);
    T_NAV_EDIT_vClick(true);
}

// Field actions -----------------------------------------------------------------------------

BOOLEAN T_NAV_bEWNameUp(void) { return bNameStep(true); }
BOOLEAN T_NAV_bEWNameDown(void) { return bNameStep(false); }

BOOLEAN T_NAV_bEWNameRight(void)
{
    // Right on the last character leaves the name. The s_aeNextState entries do not cover this
    // move, so the man-overboard case is decided here as well.
    if (s_WptEdit.nPosition >= NAME_LAST) {
        vTrimName();
        vGo(bMob() ? WPT_EDIT_SAVE : WPT_EDIT_LAT);
        return TRUE;
    }
    ++s_WptEdit.nPosition;
    // Past the end a blank is added to step from: "AB" at position 1 becomes "AB " at position 2.
    // At most index 10 gets the blank and index 11 the terminator.
    if (s_WptEdit.nPosition >= nNameLen()) {
        pcName()[s_WptEdit.nPosition] = ' ';
        pcName()[s_WptEdit.nPosition + 1] = '\0';
    }
    return TRUE;
}

BOOLEAN T_NAV_bEWNameLeft(void)
{
    char* pc = pcName();
    const S32 p = s_WptEdit.nPosition;
    // A blank at the very end is dropped when the cursor moves off it to the left, which undoes
    // the step right that added it.
    if (p < nNameLen() && pc[p] == ' ' && p + 1 == nNameLen())
        pc[p] = '\0';
    if (p == 0)
        vGo(WPT_EDIT_NAME);
    else
        --s_WptEdit.nPosition;
    return TRUE;
}

BOOLEAN T_NAV_bEWLatUp(void)
{
    // The 7 is the highest tens digit of the degrees that stepping gives, so entered latitudes
    // stay below 80.
    vStepPosition(s_WptEdit.sLat, s_WptEdit.nPosition, true, &Direction_N, &Direction_S, '7');
    // Two flags with different uses: bLatDirty decides whether the save replaces the stored y,
    // bDirty whether Exit asks first.
    s_WptEdit.bLatDirty = TRUE;
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

BOOLEAN T_NAV_bEWLatDown(void)
{
    vStepPosition(s_WptEdit.sLat, s_WptEdit.nPosition, false, &Direction_N, &Direction_S, '7');
    s_WptEdit.bLatDirty = TRUE;
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

BOOLEAN T_NAV_bEWLatRight(void)
{
    const S32 n = nNextDigit(s_WptEdit.sLat, s_WptEdit.nPosition);
    if (n < 0)
        vGo(WPT_EDIT_LON);
    else
        s_WptEdit.nPosition = n;
    return TRUE;
}

BOOLEAN T_NAV_bEWLatLeft(void)
{
    if (s_WptEdit.nPosition == 0) {
        vGo(WPT_EDIT_LAT);
        return TRUE;
    }
    const S32 n = nPrevDigit(s_WptEdit.sLat, s_WptEdit.nPosition);
    // No digit further left means that the letter at 0 is next.
    s_WptEdit.nPosition = n < 0 ? 0 : n;
    return TRUE;
}

BOOLEAN T_NAV_bEWLonUp(void)
{
    // The first digit of the degrees is the hundreds here, so it only goes between 0 and 1. The
    // range as a whole is checked when the value is left.
    vStepPosition(s_WptEdit.sLon, s_WptEdit.nPosition, true, &Direction_E, &Direction_W, '1');
    s_WptEdit.bLonDirty = TRUE;
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

BOOLEAN T_NAV_bEWLonDown(void)
{
    vStepPosition(s_WptEdit.sLon, s_WptEdit.nPosition, false, &Direction_E, &Direction_W, '1');
    s_WptEdit.bLonDirty = TRUE;
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

BOOLEAN T_NAV_bEWLonRight(void)
{
    const S32 n = nNextDigit(s_WptEdit.sLon, s_WptEdit.nPosition);
    if (n >= 0) {
        s_WptEdit.nPosition = n;
        return TRUE;
    }
    // Leaving the value: the position stays where it was when the text
    // is refused.
    if (!bLongitudeOk())
        return FALSE;
    vGo(WPT_EDIT_ICON);
    return TRUE;
}

BOOLEAN T_NAV_bEWLonLeft(void)
{
    if (s_WptEdit.nPosition == 0) {
        // Leaving to the left needs the same check as leaving to the right.
        if (!bLongitudeOk())
            return FALSE;
        vGo(WPT_EDIT_LON);
        return TRUE;
    }
    const S32 n = nPrevDigit(s_WptEdit.sLon, s_WptEdit.nPosition);
    s_WptEdit.nPosition = n < 0 ? 0 : n;
    return TRUE;
}

BOOLEAN T_NAV_bEWIconUp(void)
{
    U8& u8Icon = s_WptEdit.Waypoint.u8Icon;
    // Wraps from the first icon to the last. A stored icon beyond the set also goes to the last
    // one, which brings it back into range.
    if (u8Icon == 0 || u8Icon > ICON_LAST)
        u8Icon = ICON_LAST;
    else
        u8Icon = (U8)(u8Icon - 1);
    // Steps over the man-overboard icon in the direction of travel. This and its counterpart in
    // T_NAV_bEWIconDown need that icon to be neither the first nor the last of the set, or the
    // step would leave the range.
    if (u8Icon == NAV_MOB_ICON)
        u8Icon = (U8)(NAV_MOB_ICON - 1);
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

BOOLEAN T_NAV_bEWIconDown(void)
{
    U8& u8Icon = s_WptEdit.Waypoint.u8Icon;
    u8Icon = u8Icon >= ICON_LAST ? 0 : (U8)(u8Icon + 1);
    if (u8Icon == NAV_MOB_ICON)
        u8Icon = (U8)(NAV_MOB_ICON + 1);
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

// Saving --------------------------------------------------------------------------------------

void T_NAV_vEWSaveCommon(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    // With neither axis edited the texts are not parsed, and the position is saved as it was read.
    if (s_WptEdit.bLatDirty || s_WptEdit.bLonDirty) {
        double dLat = 0.0, dLon = 0.0;
        // Both texts are needed even if one was edited, because the datum shift of each axis
        // depends on the pair. If either cannot be parsed, the stored position stays and the rest
        // of the waypoint is still saved.
        if (U_NAV_bParsePosition(D_POSITION_LAT, s_WptEdit.sLat, &dLat, s_WptEdit.ePosFormat, s_WptEdit.nLang) &&
            U_NAV_bParsePosition(D_POSITION_LON, s_WptEdit.sLon, &dLon, s_WptEdit.ePosFormat, s_WptEdit.nLang)) {
            U32 u32Datum = 0;
            if (bFetchDatum(&u32Datum)) {
                double a = dLat, b = dLon;
                // The reverse of the shift made in the setup. If the setup could not convert, its
                // text was unshifted.
                if (Datum_2_WGS84((DATUM_PLANE)u32Datum, dLat, dLon, &a, &b)) {
                    dLat = a;
                    dLon = b;
                }
            }
            const POSITION pos = {dLat, dLon};
            POINT pt = s_WptEdit.Waypoint.pt;
            if (nv_DegrToMeter(&pos, &pt) == NV_OK) {
                // Only the axis that was edited: the other keeps its
                // stored metres exactly.
                if (s_WptEdit.bLatDirty)
                    s_WptEdit.Waypoint.pt.y = pt.y;
                if (s_WptEdit.bLonDirty)
                    s_WptEdit.Waypoint.pt.x = pt.x;
            }
        }
    }
    T_NAV_vSaveWaypoint(s_WptEdit.nIndex, &s_WptEdit.Waypoint, FALSE, FALSE);
    const U32 nIndex = s_WptEdit.nIndex;
    // Reset before the callback, so a screen opened by the callback stays open. The callback runs
    // with the lock still held.
    T_NAV_EDIT_vResetState();
    if (s_WptEdit.pSave != nullptr)
        s_WptEdit.pSave(nIndex);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

// The form for the action table. It does not click, because T_NAV_EDIT_vWaypointKey clicks on its
// result.
BOOLEAN T_NAV_bEWSave(void)
{
    T_NAV_vEWSaveCommon();
    return TRUE;
}

// The form for the confirmation box, which gets no result back, so it clicks and asks for a new
// frame itself.
void T_NAV_vEWSave(void)
{
    T_NAV_vEWSaveCommon();
    T_NAV_EDIT_vClick(true);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Closes without writing; the changes were only in the working copy.
void T_NAV_vEWCancel(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    const U32 nIndex = s_WptEdit.nIndex;
    T_NAV_EDIT_vResetState();
    if (s_WptEdit.pCancel != nullptr)
        s_WptEdit.pCancel(nIndex);
    L_MUTEX_Unlock(RES_NAV_EDIT);
    T_NAV_EDIT_vClick(true);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Drawing ------------------------------------------------------------------------------------

void T_NAV_EDIT_vWaypointRender(BITMAP* pBitmap)
{
    const U32 nLang = s_WptEdit.nLang;
    const WPT_EDIT_STATE e = s_WptEdit.eState;
    const bool bMobWpt = bMob();
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    T_NAV_EDIT_vBox(pBitmap, 128, 209, 23, 382, 394, 6, true);
    T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, nLang);
    T_NAV_EDIT_vBox(pBitmap, 131, 210, 96, 380, 320, 5, false);
    T_NAV_EDIT_vBox(pBitmap, 131, 211, 97, 378, 318, 3, false);
    T_NAV_EDIT_vBox(pBitmap, 129, 212, 98, 376, 316, 3, true);

    // Name.
    T_NAV_EDIT_vFormRow(pBitmap, 335, T_NAV_EDIT_pcText(&Txt_Name, nLang), e == WPT_EDIT_NAME);
    T_NAV_EDIT_vBox(pBitmap, 130, 352, 335, 232, 27, 3, false);
    // One byte longer than the name and filled with zeros, so a name that uses all its characters
    // still ends properly when drawn.
    char acName[WAYPOINT_NAME_CHARS + 1] = {};
    memcpy(acName, pcName(), WAYPOINT_NAME_CHARS);
    if (e == WPT_EDIT_NAME_VALUE) {
        T_NAV_EDIT_vBox(pBitmap, 128, 352, 336, 232, 25, 3, true);
        T_NAV_EDIT_vEditedValue(pBitmap, 360, 340, acName, WAYPOINT_NAME_CHARS, s_WptEdit.nPosition);
    } else {
        T_NAV_EDIT_vText(pBitmap, 131, 360, 340, pFont, acName);
    }

    // Latitude and longitude.
    const struct {
        S32 base;
        const TEXT_TABLE* pLabel;
        WPT_EDIT_STATE eRow;
        const char* pcValue;
    } aRows[2] = {{282, &Txt_Latitude, WPT_EDIT_LAT, s_WptEdit.sLat}, {229, &Txt_Longitude, WPT_EDIT_LON, s_WptEdit.sLon}};
    for (const auto& r : aRows) {
        T_NAV_EDIT_vFormRow(pBitmap, r.base, T_NAV_EDIT_pcText(r.pLabel, nLang), e == r.eRow);
        // A man-overboard waypoint gets no boxes around position and icon, which shows that these
        // cannot be edited.
        if (!bMobWpt)
            T_NAV_EDIT_vBox(pBitmap, 130, 352, r.base, 232, 27, 3, false);
        // Needs each value state to come directly after its row state in the enum.
        if (e == r.eRow + 1) {
            T_NAV_EDIT_vBox(pBitmap, 128, 352, r.base + 1, 232, 25, 3, true);
            T_NAV_EDIT_vEditedValue(pBitmap, 360, r.base + 5, r.pcValue, NAV_POSITION_TEXT_BYTES, s_WptEdit.nPosition);
        } else {
            T_NAV_EDIT_vText(pBitmap, 131, 360, r.base + 5, pFont, r.pcValue);
        }
    }

    // Icon.
    T_NAV_EDIT_vFormRow(pBitmap, 176, T_NAV_EDIT_pcText(&Txt_Icon, nLang), e == WPT_EDIT_ICON);
    if (e == WPT_EDIT_ICON_VALUE)
        T_NAV_EDIT_vBox(pBitmap, 100, 353, 177, 34, 34, 3, true);
    if (!bMobWpt)
        T_NAV_EDIT_vBox(pBitmap, 130, 352, 176, 36, 36, 3, false);
    const U8 u8Icon = s_WptEdit.Waypoint.u8Icon;
    // A stored icon may lie outside the set or have no large picture; the place is then left
    // empty.
    if (u8Icon < NAV_ICON_COUNT && g_NAV_Icons_Large[u8Icon] != nullptr) {
        const ICON* pIcon = g_NAV_Icons_Large[u8Icon];
        const S32 w = (S32)G_ICON_u32GetWidth(pIcon), h = (S32)G_ICON_u32GetHeight(pIcon);
        // Centres the icon in a field of 35 pixels: the formula is (35 - w) / 2 in whole numbers.
        // A width of 25 gives (175 - 125) / 10 = 5, so the icon starts at 358.
        POINT pt = {353 + (175 - 5 * w) / 10, 177 + (175 - 5 * h) / 10};
        G_ICON_vPut(pBitmap, pIcon, &pt);
    }

    T_NAV_EDIT_vSaveRow(pBitmap, 123, T_NAV_EDIT_pcText(&Txt_Save, nLang), e == WPT_EDIT_SAVE);

    // Footer: when it was made and, when known, its depth.
    T_NAV_EDIT_vBox(pBitmap, 131, 210, 24, 380, 76, 5, false);
    T_NAV_EDIT_vBox(pBitmap, 131, 211, 25, 378, 74, 3, false);
    T_NAV_EDIT_vCreatedLine(pBitmap, 226, 38, s_WptEdit.Waypoint.u32DateTime, nLang);
    // A depth of 0 stands for unknown, and the line is left out.
    if (s_WptEdit.Waypoint.u16Depth != 0) {
        const UNIT_TYPE eUnits = H_DATABASE_CurrentUnits(D_DEPTH);
        char acValue[32] = {};
        // The depth is stored in hundredths: 1234 is passed on as 12.34.
        T_INFO_vFormatDepth(s_WptEdit.Waypoint.u16Depth * 0.01, eUnits, acValue, FALSE);
        char ac[96];
        snprintf(ac, sizeof ac, "%s: %s%s", T_NAV_EDIT_pcText(&Txt_Depth, nLang), acValue,
                 pcUnits(eUnits, nLang));
        T_NAV_EDIT_vText(pBitmap, 131, 226, 68, pFont, ac);
    }
}
