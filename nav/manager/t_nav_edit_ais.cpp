// The AIS screens: the CPA-limits editor (distance "SCPA" in nautical
// miles and time "STCP" in seconds, edited digit by digit) and the target
// list, whose highlight follows its vessel's MMSI while the NMEA task adds
// and drops targets around it.
#include "nav/manager/t_nav_edit.h"
#include "nav/manager/t_nav_edit_private.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_keys.h"
#include "nav/manager/t_nav_group_edit.h" // Save_Changes

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nmea/ais/ais_regtbl.h"
#include "nmea/ais/t_nmea_ais.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/t_menu.h"
#include "util/datum.h"
#include "util/u_convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Puts one text in the table's language entries, so a label reads the same whatever language
// number the painters pass.
#define NAV_EDIT_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE CPA_Limits = NAV_EDIT_ALL("CPA Limits");
TEXT_TABLE Txt_CPA = NAV_EDIT_ALL("CPA");
TEXT_TABLE Txt_TCPA = NAV_EDIT_ALL("TCPA");
TEXT_TABLE Txt_Save = NAV_EDIT_ALL("Save");
TEXT_TABLE Txt_Name = NAV_EDIT_ALL("Name");
TEXT_TABLE Txt_MMSI = NAV_EDIT_ALL("MMSI");
TEXT_TABLE Txt_IMO = NAV_EDIT_ALL("IMO");
TEXT_TABLE Txt_Last_Message = NAV_EDIT_ALL("Last Message");
TEXT_TABLE Txt_Speed = NAV_EDIT_ALL("Speed");
TEXT_TABLE Txt_Registration = NAV_EDIT_ALL("Registration");

// The largest values the editor's texts hold.
constexpr float AIS_CPA_MAX = 99.99f;
// 99 minutes and 59 seconds, 5999 in total, which prints as "99:59".
constexpr U32 AIS_TCPA_MAX = 99 * 60 + 59;

// Guarded by RES_NAV_EDIT. The digits are edited in the two texts; fCPA and nTCPA keep the fetched
// numbers until a save replaces them, and the dirty flags tell the save which text was touched.
NAV_AIS_EDIT s_AisEdit = {};
NAV_AIS_LIST_RECORD s_AisList = {};
// The highlighted MMSI for the removal hook, which reads it unlocked, and
// the index of that target when the pool dropped it (-1: none).
std::atomic<U32> s_u32ListMmsi{0};
// Written by the removal hook and consumed by vApplyRemoval. It is atomic because the hook holds
// the pool's mutex but not RES_NAV_EDIT.
std::atomic<S32> s_s32RemovedIndex{-1};

// Sets the highlighted MMSI in both places, the record for code under RES_NAV_EDIT and the atomic
// for the hook. Change it through here, since a copy left behind would make the hook miss a drop
// or report one for the wrong vessel.
void vRemember(U32 u32Mmsi)
{
    s_AisList.nMMSI = u32Mmsi;
    s_u32ListMmsi.store(u32Mmsi);
}

// With RES_NAV_EDIT and the pool's mutex held: a dropped highlighted
// target passes the highlight to the one now at its index (the last one
// when it was the last).
void vApplyRemoval(void)
{
    // The exchange takes the pending index and clears it in one step, so a removal is applied
    // once, however often keys and repaints call this.
    S32 nIndex = s_s32RemovedIndex.exchange(-1);
    if (nIndex < 0)
        return;
    const S32 nCount = (S32)T_NMEA_u32GetAisNumOfTargets();
    // The pool has already closed the gap, so the old index now names the next target. With five
    // targets, dropping index 2 keeps the highlight at 2, while dropping index 4 leaves a count of
    // 4 and moves it to 3. With an empty pool the index becomes -1, and the branch below puts the
    // list back to its start with no MMSI remembered.
    if (nIndex >= nCount || nIndex == 0) {
        vRemember(0);
        nIndex = nIndex >= nCount ? nCount - 1 : 0;
    }
    ais_DeviceInfo* p = nullptr;
    if (nIndex >= 0 && T_NMEA_bScanAisPoints(nIndex, &p)) {
        vRemember(p->aisInfo.MMSI);
        s_AisList.nSelIndex = nIndex;
        // Keeps the highlight from ending above the first row shown: with the first row at 4 and
        // the highlight moved back to 3, the list starts at 3.
        s_AisList.nStartIndex = std::min(s_AisList.nStartIndex, nIndex);
    } else {
        s_AisList.nSelIndex = 0;
        s_AisList.nStartIndex = 0;
    }
}

bool bDigit(char c) { return c >= '0' && c <= '9'; }

// The value text of the field being edited, and its length.
char* pcValue(U32* pu32Len)
{
    // Any state but AIS_EDIT_CPA_VALUE yields the time text, so call this just while one of the
    // two value states is set. The lengths leave out the terminator: 7 for "dd.ddNM" and 5 for
    // "mm:ss".
    if (s_AisEdit.eState == AIS_EDIT_CPA_VALUE) {
        *pu32Len = 7;
        return s_AisEdit.sCPA;
    }
    *pu32Len = 5;
    return s_AisEdit.sTCPA;
}

// The next (or previous) digit of the value from the edit position; -1
// past either end.
S32 s32NextDigit(S32 nFrom, S32 nStep)
{
    U32 u32Len = 0;
    const char* pc = pcValue(&u32Len);
    // Stepping over non-digits makes the point, the colon and the unit unreachable. In "05.25NM",
    // going right from position 1 lands on 3, and going right from 4 passes N and M and gives -1,
    // which the caller takes as leaving the value.
    for (S32 i = nFrom + nStep; i >= 0 && i < (S32)u32Len; i += nStep)
        if (bDigit(pc[i]))
            return i;
    return -1;
}

// Changes the field and puts the edit position on the first character. That character is a digit
// in both texts, because the set-up replaces leading spaces with zeros, so entering a value needs
// no search.
void vGoField(AIS_EDIT_STATE e)
{
    s_AisEdit.eState = e;
    s_AisEdit.nPosition = 0;
}

// Leaves the screen open with its edits in the texts; the confirmation's callbacks write or drop
// them and then close it.
void vAskSave(void)
{
    T_NAV_CONF_vSetup(T_NAV_EDIT_pcText(&navgrp::Save_Changes, s_AisEdit.nLang), T_NAV_vAisLimitsSave,
                      T_NAV_vAisLimitsCancel);
}

// Turns the digit under the edit position up or down, wrapping without a carry into its neighbour.
void vStepDigit(S32 nStep, U32 u32Count)
{
    U32 u32Len = 0;
    char* pc = pcValue(&u32Len);
    char& c = pc[s_AisEdit.nPosition];
    if (!bDigit(c))
        c = '0';
    // Adding 10 first keeps the remainder positive when stepping down: 0 with step -1 gives 9 % 10
    // = 9, and 9 with step 1 gives 20 % 10 = 0.
    c = (char)('0' + ((c - '0') + 10 + nStep) % 10);
    if (s_AisEdit.eState == AIS_EDIT_CPA_VALUE)
        s_AisEdit.bCPADirty = TRUE;
    else
        s_AisEdit.bTCPADirty = TRUE;
    // A held cursor goes on changing the digit but clicks for the first count alone.
    if (u32Count <= 1)
        T_NAV_EDIT_vClick(true);
}

// Right and left within a value: the next digit, or out of the value.
void vMoveInValue(S32 nStep, AIS_EDIT_STATE eOutRight, AIS_EDIT_STATE eOutLeft, U32 u32Count)
{
    // The search runs before anything changes. If it finds a digit, just the position moves;
    // otherwise the direction picks the exit field. Callers pass AIS_EDIT_NONE for the exit their
    // direction cannot take.
    const S32 n = s32NextDigit(s_AisEdit.nPosition, nStep);
    if (n >= 0) {
        s_AisEdit.nPosition = n;
        if (u32Count <= 1)
            T_NAV_EDIT_vClick(true);
        return;
    }
    vGoField(nStep > 0 ? eOutRight : eOutLeft);
    T_NAV_EDIT_vClick(true);
}

// Moves between the labels, their values and Save. East on a label enters its value, and east on
// Save asks for confirmation. Within a value, north and south turn a digit while east and west
// walk the digits; past the last digit the distance leads on to the TCPA label and the time to
// Save, and past the first digit each returns to its own label.
void vLimitsCursor(CURSOR_POSITION e, U32 u32Count)
{
    switch (s_AisEdit.eState) {
    case AIS_EDIT_CPA:
        if (e == CURSOR_EAST)
            vGoField(AIS_EDIT_CPA_VALUE);
        else if (e == CURSOR_SOUTH)
            vGoField(AIS_EDIT_TCPA);
        T_NAV_EDIT_vClick(true);
        return;
    case AIS_EDIT_TCPA:
        if (e == CURSOR_NORTH || e == CURSOR_WEST)
            vGoField(AIS_EDIT_CPA);
        else if (e == CURSOR_EAST)
            vGoField(AIS_EDIT_TCPA_VALUE);
        else
            vGoField(AIS_EDIT_SAVE);
        T_NAV_EDIT_vClick(true);
        return;
    case AIS_EDIT_SAVE:
        if (e == CURSOR_SOUTH) {
            T_NAV_EDIT_vClick(false);
        } else if (e == CURSOR_EAST) {
            // Asks even when nothing was edited; the save then finds both dirty flags clear,
            // writes nothing and closes the screen.
            vAskSave();
            T_NAV_EDIT_vClick(true);
        } else {
            vGoField(AIS_EDIT_TCPA);
            T_NAV_EDIT_vClick(true);
        }
        return;
    case AIS_EDIT_CPA_VALUE:
    case AIS_EDIT_TCPA_VALUE: {
        const bool bCpa = s_AisEdit.eState == AIS_EDIT_CPA_VALUE;
        if (e == CURSOR_NORTH)
            vStepDigit(1, u32Count);
        else if (e == CURSOR_SOUTH)
            vStepDigit(-1, u32Count);
        else if (e == CURSOR_EAST)
            vMoveInValue(1, bCpa ? AIS_EDIT_TCPA : AIS_EDIT_SAVE, AIS_EDIT_NONE, u32Count);
        else
            vMoveInValue(-1, AIS_EDIT_NONE, bCpa ? AIS_EDIT_CPA : AIS_EDIT_TCPA, u32Count);
        return;
    }
    default:
        T_NAV_EDIT_vClick(false);
        return;
    }
}

// Succeeds when the item was read and is also marked valid. Callers that accept a value whatever
// its validity call the database directly with a null flag pointer.
bool bFetchFloat(FOURCHARID fcid, float* pf)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(fcid, pf, &bValid, nullptr) && bValid;
}

// The boat's valid fix, latitude and longitude read as one.
bool bFetchFix(S32* ps32Lat, S32* ps32Lon)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32Pair(FCID("ILAT"), ps32Lat, FCID("ILON"), ps32Lon, &bValid) && bValid;
}

// Tries to change just the value first. If that is refused, the full update writes the value
// together with its type, D_UNKNOWN, and no time-out. vWriteU32 works the same way.
void vWriteFloat(FOURCHARID fcid, float f)
{
    if (!H_DATABASE_bUpdateValueFloat(fcid, f, P_NORMAL))
        H_DATABASE_bUpdateEverythingFloat(fcid, f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void vWriteU32(FOURCHARID fcid, U32 u)
{
    if (!H_DATABASE_bUpdateValueU32(fcid, u, P_NORMAL))
        H_DATABASE_bUpdateEverythingU32(fcid, u, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// With RES_NAV_EDIT and the pool's mutex held: the highlight stays on its
// vessel when targets were added or dropped before it.
void vFollow(void)
{
    // The removal comes first because it may change the remembered MMSI; the lookup below must
    // search for the vessel now highlighted, not for the one that has gone.
    vApplyRemoval();
    if (s_AisList.nMMSI == 0)
        return;
    const S32 n = T_NMEA_s32GetAisIndex(s_AisList.nMMSI);
    if (n >= 0 && n != s_AisList.nSelIndex) {
        // Shifts the first row by as much as the highlight, so the vessel stays on the same screen
        // row. With the highlight at 4 and the first row at 2, a move to index 3 starts the list
        // at 1, and the vessel is still on the third row. Near the top the limit of 0 lets the row
        // change instead.
        s_AisList.nStartIndex = std::max<S32>(0, s_AisList.nStartIndex + (n - s_AisList.nSelIndex));
        s_AisList.nSelIndex = n;
    }
}

} // namespace

// Hands out the live record without taking RES_NAV_EDIT, so its fields may change while a caller
// reads them.
const NAV_AIS_EDIT* T_NAV_EDIT_pAisEdit(void) { return &s_AisEdit; }
const NAV_AIS_LIST_RECORD* T_NAV_EDIT_pAisList(void) { return &s_AisList; }

// The CPA-limits editor -------------------------------------------------------------

void T_NAV_EDIT_vAisLimitsSetUp(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    // Clears the texts, the edit position and both dirty flags left by an earlier use, so a save
    // cannot write a value that was not edited this time.
    s_AisEdit = {};
    s_AisEdit.eState = AIS_EDIT_CPA;
    s_AisEdit.nLang = nCurrentLanguage();
    float fCPA = 0.0f;
    U32 u32TCPA = 0;
    H_DATABASE_bFetchFloat(FCID("SCPA"), &fCPA, nullptr, nullptr);
    H_DATABASE_bFetchU32(FCID("STCP"), &u32TCPA, nullptr, nullptr);
    // Keeps the number as stored, before the limits below apply. A stored value too large for the
    // text is therefore shown reduced but stays as it is in the database unless one of its digits
    // is edited and saved.
    s_AisEdit.fCPA = fCPA;
    s_AisEdit.nTCPA = u32TCPA;
    // The texts hold two integer digits: a larger (or unset) value shows
    // as the largest that fits.
    if (!(fCPA >= 0.0f))
        fCPA = 0.0f;
    // A negative value or a NaN has become 0 by now. With these upper limits the formats below
    // give exactly 7 and 5 characters, which the fixed-length copies rely on.
    fCPA = std::min(fCPA, AIS_CPA_MAX);
    u32TCPA = std::min(u32TCPA, AIS_TCPA_MAX);
    char ac[32];
    snprintf(ac, sizeof ac, "%5.2fNM", (double)fCPA);
    memcpy(s_AisEdit.sCPA, ac, 7);
    s_AisEdit.sCPA[7] = '\0';
    snprintf(ac, sizeof ac, "%2u:%2u", (unsigned)(u32TCPA / 60), (unsigned)(u32TCPA % 60));
    memcpy(s_AisEdit.sTCPA, ac, 5);
    s_AisEdit.sTCPA[5] = '\0';
    // The formats pad with spaces, and the editor steps between digits, so the padding becomes
    // zeros: 0.5 prints as " 0.50NM" and turns into "00.50NM", and 65 seconds prints as " 1: 5"
    // and turns into "01:05". Five characters cover both "dd.dd" and "mm:ss".
    for (U32 i = 0; i < 5; ++i) {
        if (s_AisEdit.sCPA[i] == ' ')
            s_AisEdit.sCPA[i] = '0';
        if (s_AisEdit.sTCPA[i] == ' ')
            s_AisEdit.sTCPA[i] = '0';
    }
    T_NAV_EDIT_vOpen(NAV_EDIT_AIS_CPA_LIMIT, &CPA_Limits, T_NAV_EDIT_vRender);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

// Expects RES_NAV_EDIT to be held already, as it changes the record and may close the screen
// without locking.
void T_NAV_EDIT_vAisLimitsKey(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg->key == KEY_EXIT) {
        // EXIT backs out one level at a time. From a value it returns to the label and keeps the
        // edited digits; from a label or Save it asks when something was edited and otherwise
        // closes at once.
        if (s_AisEdit.eState == AIS_EDIT_CPA_VALUE)
            vGoField(AIS_EDIT_CPA);
        else if (s_AisEdit.eState == AIS_EDIT_TCPA_VALUE)
            vGoField(AIS_EDIT_TCPA);
        else if (s_AisEdit.bCPADirty || s_AisEdit.bTCPADirty)
            vAskSave();
        else
            T_NAV_EDIT_vResetState();
        T_NAV_EDIT_vClick(true);
        return;
    }
    vLimitsCursor(pMsg->cursor, pMsg->count);
}

void T_NAV_vAisLimitsSave(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    if (s_AisEdit.bCPADirty) {
        float f = 0.0f;
        // The conversion stops at the N of the unit, so "02.50NM" reads as 2.5.
        if (sscanf(s_AisEdit.sCPA, "%f", &f) == 1) {
            s_AisEdit.fCPA = f;
            vWriteFloat(FCID("SCPA"), f);
        }
    }
    if (s_AisEdit.bTCPADirty) {
        // Minutes and seconds are copied into terminated pairs, passing over the colon at index 2.
        // "05:30" gives 5 * 60 + 30 = 330 seconds.
        char acMin[3] = {s_AisEdit.sTCPA[0], s_AisEdit.sTCPA[1], '\0'};
        char acSec[3] = {s_AisEdit.sTCPA[3], s_AisEdit.sTCPA[4], '\0'};
        int nMin = 0, nSec = 0;
        if (sscanf(acMin, "%d", &nMin) == 1 && sscanf(acSec, "%d", &nSec) == 1) {
            s_AisEdit.nTCPA = (U32)(nMin * 60 + nSec);
            vWriteU32(FCID("STCP"), s_AisEdit.nTCPA);
        }
    }
    // Closed while RES_NAV_EDIT is still held, because T_NAV_EDIT_vResetState takes no lock
    // itself. The click and the request for a new frame follow after the unlock.
    T_NAV_EDIT_vResetState();
    L_MUTEX_Unlock(RES_NAV_EDIT);
    T_NAV_EDIT_vClick(true);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Drops the edits simply by closing; the texts are filled again from the database at the next
// set-up.
void T_NAV_vAisLimitsCancel(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    T_NAV_EDIT_vResetState();
    L_MUTEX_Unlock(RES_NAV_EDIT);
    T_NAV_EDIT_vClick(true);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

namespace {

// A value drawn character by character, the edit position framed.
void vDrawValue(BITMAP* pBitmap, S32 x, S32 y, const char* pc, U32 u32Len, S32 nEdit)
{
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    for (U32 i = 0; i < u32Len && pc[i] != '\0'; ++i) {
        const char ac[2] = {pc[i], '\0'};
        const S32 w = (S32)T_NAV_EDIT_u32Width(pFont, ac);
        // An nEdit of -1 matches no character and draws the value without a frame. The framed
        // character is set 3 pixels in and takes 6 pixels more than its width, so the text after
        // it shifts as the edit position moves.
        if ((S32)i == nEdit) {
            T_NAV_EDIT_vBox(pBitmap, 130, x, y - 3, (U32)(w + 5), 23, 0, false);
            T_NAV_EDIT_vText(pBitmap, 131, x + 3, y, pFont, ac);
            x += w + 6;
        } else {
            T_NAV_EDIT_vText(pBitmap, 131, x, y, pFont, ac);
            x += w;
        }
    }
}

void vDrawRow(BITMAP* pBitmap, S32 base, const char* pcLabel, bool bHighlight)
{
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    const S32 w = (S32)T_NAV_EDIT_u32Width(pFont, pcLabel);
    // The filled box lies one pixel inside the outline and is drawn before the label, which would
    // otherwise be covered.
    if (bHighlight) {
        T_NAV_EDIT_vBox(pBitmap, 130, 215, base, (U32)(w + 9), 27, 3, false);
        T_NAV_EDIT_vBox(pBitmap, 128, 216, base + 1, (U32)(w + 7), 25, 3, true);
    }
    T_NAV_EDIT_vText(pBitmap, 131, 220, base + 5, pFont, pcLabel);
}

// The target list's cells: where each text may end, a few pixels inside its
// cell's right edge, so that no text runs into the next column.
constexpr S32 LIST_RIGHT = 1 + 112 + 127 + 127 + 127 + 92 + 72 + 142;
// The cell edges below are running sums of the painter's column widths starting from x = 1: 113,
// 240, 367, 494, 586, 658 and 800. A change to one width has to be carried through these
// constants, the text positions and the widths in the painter.
constexpr S32 CELL_GAP = 3;
constexpr S32 NAME_X = 6, NAME_END = 113 - CELL_GAP;
constexpr S32 SPEED_X = 497;
constexpr S32 CELL_MMSI = 240 - CELL_GAP, CELL_IMO = 367 - CELL_GAP, CELL_LAST = 494 - CELL_GAP,
              CELL_SPEED = 586 - CELL_GAP, CELL_TCPA = 658 - CELL_GAP;
// The highlighted row's arrow takes the last cell's right end.
constexpr S32 CELL_REGISTRATION = LIST_RIGHT - 16;

// The longest start of the text that the font draws within the width.
std::string sCut(const FONT_DEF* pFont, std::string s, S32 nWidth)
{
    // Drops characters from the end until the rest fits; with no room at all the result is empty.
    while (!s.empty() && (S32)T_NAV_EDIT_u32Width(pFont, s.c_str()) > nWidth)
        s.pop_back();
    return s;
}

// A text from x that ends before the cell's end (cut when it is wider).
void vCellText(BITMAP* pBitmap, const FONT_DEF* pFont, S32 x, S32 y, S32 nEnd, const char* pc)
{
    T_NAV_EDIT_vText(pBitmap, 131, x, y, pFont, sCut(pFont, pc, nEnd - x).c_str());
}

// A name as the Name column shows it: on one line when it fits; else on
// two, split after the last word of the first line that fits (or, with no
// such word, after as many characters as fit with a "-"), the second line
// cut to the column.
void vNameLines(const FONT_DEF* pFont, const std::string& name, std::string* pUpper, std::string* pLower)
{
    const S32 nWidth = NAME_END - NAME_X;
    pUpper->clear();
    pLower->clear();
    if ((S32)T_NAV_EDIT_u32Width(pFont, name.c_str()) <= nWidth) {
        *pUpper = name;
        return;
    }
    size_t nSplit = std::string::npos;
    // Runs through the spaces and keeps the last one whose preceding text still fits. If "OCEAN
    // STAR" fits but "OCEAN STAR EXPLORER" does not, the split falls on the second space and the
    // lower line is "EXPLORER". A leading space is passed over, as it would leave the upper line
    // empty.
    for (size_t i = name.find(' '); i != std::string::npos; i = name.find(' ', i + 1))
        if (i > 0 && (S32)T_NAV_EDIT_u32Width(pFont, name.substr(0, i).c_str()) <= nWidth)
            nSplit = i;
    if (nSplit != std::string::npos) {
        *pUpper = name.substr(0, nSplit);
        const size_t nNext = name.find_first_not_of(' ', nSplit);
        *pLower = sCut(pFont, nNext == std::string::npos ? "" : name.substr(nNext), nWidth);
        return;
    }
    // Starts one short of the full length, so at least one character goes to the lower line, and
    // shrinks until the text fits together with its hyphen.
    size_t n = name.size() - 1;
    while (n > 1 && (S32)T_NAV_EDIT_u32Width(pFont, (name.substr(0, n) + "-").c_str()) > nWidth)
        --n;
    *pUpper = name.substr(0, n) + "-";
    *pLower = sCut(pFont, name.substr(n), nWidth);
}

// A speed over ground (knots) in the unit's speed unit, with the unit: one
// decimal (two do not fit the column beside the unit from 10 on), none when
// even that would not fit the width.
std::string sSpeed(const FONT_DEF* pFont, double dKnots, S32 nWidth, U32 nLang)
{
    UNIT_TYPE eUnit = H_DATABASE_CurrentUnits(D_SPEED);
    // A speed unit other than these three falls back to knots, so the number and the unit text
    // still agree.
    if (eUnit != U_KNOTS && eUnit != U_MPH && eUnit != U_KPH)
        eUnit = U_KNOTS;
    const double dValue = dGenericConvert(dKnots, U_KNOTS, eUnit);
    const char* pcUnit = H_DATABASE_pcUnitsString(eUnit, nLang);
    char ac[48] = {};
    // Tries "12.3" with the unit first and then "12". The second text is returned even if it is
    // still too wide; the cell drawing then cuts it.
    for (int nDecimals = 1; nDecimals >= 0; --nDecimals) {
        snprintf(ac, sizeof ac, "%.*f %s", nDecimals, dValue, pcUnit);
        if ((S32)T_NAV_EDIT_u32Width(pFont, ac) <= nWidth)
            break;
    }
    return ac;
}

} // namespace

// Reads the edit record without locking, so the caller has to hold RES_NAV_EDIT. Fills come before
// outlines and text throughout, and y grows upwards, which puts the CPA row at 357 above the TCPA
// row at 301.
void T_NAV_EDIT_vAisLimitsRender(BITMAP* pBitmap)
{
    const U32 nLang = s_AisEdit.nLang;
    T_NAV_EDIT_vBox(pBitmap, 128, 209, 216, 382, 198, 6, true);
    T_NAV_EDIT_vBox(pBitmap, 131, 210, 217, 380, 196, 5, false);
    T_NAV_EDIT_vBox(pBitmap, 131, 211, 218, 378, 194, 3, false);
    T_NAV_EDIT_vBox(pBitmap, 129, 212, 219, 376, 192, 3, true);
    T_NAV_vDrawTitleBox(pBitmap, &CPA_Limits, nLang);
    const AIS_EDIT_STATE e = s_AisEdit.eState;
    vDrawRow(pBitmap, 357, T_NAV_EDIT_pcText(&Txt_CPA, nLang), e == AIS_EDIT_CPA);
    vDrawRow(pBitmap, 301, T_NAV_EDIT_pcText(&Txt_TCPA, nLang), e == AIS_EDIT_TCPA);
    T_NAV_EDIT_vBox(pBitmap, 130, 348, 357, 230, 27, 3, false);
    T_NAV_EDIT_vBox(pBitmap, 130, 348, 301, 230, 27, 3, false);
    if (e == AIS_EDIT_CPA_VALUE)
        T_NAV_EDIT_vBox(pBitmap, 128, 349, 358, 228, 25, 3, true);
    if (e == AIS_EDIT_TCPA_VALUE)
        T_NAV_EDIT_vBox(pBitmap, 128, 349, 302, 228, 25, 3, true);
    // Passes the edit position just for the value being edited; the other gets -1 and no frame.
    vDrawValue(pBitmap, 353, 362, s_AisEdit.sCPA, 7, e == AIS_EDIT_CPA_VALUE ? s_AisEdit.nPosition : -1);
    vDrawValue(pBitmap, 353, 305, s_AisEdit.sTCPA, 5, e == AIS_EDIT_TCPA_VALUE ? s_AisEdit.nPosition : -1);
    // The Save row.
    const char* pcSave = T_NAV_EDIT_pcText(&Txt_Save, nLang);
    const S32 w = (S32)T_NAV_EDIT_u32Width(T_NAV_EDIT_pFont16(), pcSave);
    if (e == AIS_EDIT_SAVE) {
        T_NAV_EDIT_vBox(pBitmap, 128, 215, 246, (U32)(w + 18), 25, 3, true);
        // Nine upright lines, each two pixels shorter than the one before, form a triangle
        // pointing right, the direction that triggers Save.
        for (S32 i = 0; i < 9; ++i)
            T_NAV_EDIT_vLine(pBitmap, 131, w + 221 + i, 250 + i, w + 221 + i, 266 - i);
    }
    T_NAV_EDIT_vBox(pBitmap, 130, 215, 245, (U32)(w + 20), 27, 3, false);
    T_NAV_EDIT_vText(pBitmap, 131, 220, 250, T_NAV_EDIT_pFont16(), pcSave);
}

// The target list ---------------------------------------------------------------------

BOOLEAN T_NAV_vAisTargetListSetup(void)
{
    BOOLEAN bOn = FALSE;
    // Refused before any lock is taken or record touched, so a failed call here leaves the list's
    // state as it was.
    if (!H_DATABASE_bFetchBoolean(FCID("SAIS"), &bOn, nullptr, nullptr) || !bOn)
        return FALSE;
    BOOLEAN bOpened = FALSE;
    L_MUTEX_LockWait(RES_NAV_EDIT);
    s_AisList.nSelIndex = 0;
    s_AisList.nStartIndex = 0;
    // With 0 remembered the removal hook ignores dropped targets until the first one is
    // highlighted below.
    vRemember(0);
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_DeviceInfo* pFirst = nullptr;
    if (T_NMEA_bScanAisPoints(0, &pFirst)) {
        vRemember(pFirst->aisInfo.MMSI);
        // Clears a removal left from an earlier opening, which would otherwise move the new
        // highlight. Holding the pool's mutex keeps the hook from storing another in between.
        s_s32RemovedIndex.store(-1);
        s_AisList.nLang = nCurrentLanguage();
        T_NAV_EDIT_vOpen(NAV_AIS_LIST, nullptr, T_NAV_vAisRenderTargetList);
        bOpened = TRUE;
    }
    L_MUTEX_Unlock(RES_AIS_DATA);
    L_MUTEX_Unlock(RES_NAV_EDIT);
    return bOpened;
}

void T_NAV_EDIT_vAisListKey(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg->key == KEY_EXIT) {
        T_NAV_EDIT_vResetState();
        T_NAV_EDIT_vClick(true);
        return;
    }
    L_MUTEX_LockWait(RES_AIS_DATA);
    // A key moves from the vessel shown, wherever the pool put it since.
    vFollow();
    // Counted after following the vessel and under the same lock, so the index and the count
    // describe the same pool.
    const S32 nCount = (S32)T_NMEA_u32GetAisNumOfTargets();
    const bool bFirst = pMsg->count <= 1;
    switch (pMsg->cursor) {
    case CURSOR_NORTH:
    case CURSOR_SOUTH: {
        const S32 n = s_AisList.nSelIndex + (pMsg->cursor == CURSOR_NORTH ? -1 : 1);
        if (n < 0 || n >= nCount) {
            T_NAV_EDIT_vClick(false);
            break;
        }
        s_AisList.nSelIndex = n;
        // Scrolls just far enough to show the highlight. With nine rows starting at 0, moving down
        // to index 9 starts the list at 1.
        if (n < s_AisList.nStartIndex)
            s_AisList.nStartIndex = n;
        if (n > s_AisList.nStartIndex + (S32)NAV_EDIT_LIST_ROWS - 1)
            s_AisList.nStartIndex = n - ((S32)NAV_EDIT_LIST_ROWS - 1);
        ais_DeviceInfo* p = nullptr;
        if (T_NMEA_bScanAisPoints(n, &p))
            vRemember(p->aisInfo.MMSI);
        if (bFirst)
            T_NAV_EDIT_vClick(true);
        break;
    }
    case CURSOR_EAST: {
        // The list closes before the cursor is placed, but the highlighted index survives, since
        // T_NAV_EDIT_vResetState cannot reach this file's record. The pool's mutex stays held
        // through the call, as T_NAV_vCursorToAisPoint requires.
        T_NAV_EDIT_vResetState();
        T_MENU_vRemoveMenus();
        ais_DeviceInfo* p = nullptr;
        if (T_NMEA_bScanAisPoints(s_AisList.nSelIndex, &p))
            T_NAV_vCursorToAisPoint(p);
        else
            T_NAV_EDIT_vClick(false);
        break;
    }
    default:
        T_NAV_EDIT_vClick(false);
        break;
    }
    L_MUTEX_Unlock(RES_AIS_DATA);
}

// The NMEA side calls this from the pool's time-out walk with the pool's
// mutex held, so it must not wait for RES_NAV_EDIT (the painter takes 10
// and then 68): it leaves the removal for the list, which applies it with
// both mutexes held in the right order before it next reads the pool.
void T_NAV_vDeleteTargetListIndex(U32 nMMSI, S32 nIndex)
{
    log_me("AIS target %lu (index %d) leaves the target list", (unsigned long)nMMSI, (int)nIndex);
    // Reads just the atomics, as RES_NAV_EDIT is not held here. Dropping any other vessel needs no
    // note, because vFollow finds the highlighted one again by its MMSI.
    if (g_navEdit.eState.load() != NAV_AIS_LIST || nMMSI == 0 || s_u32ListMmsi.load() != nMMSI)
        return;
    s_s32RemovedIndex.store(nIndex);
}

void T_NAV_vCursorToAisPoint(const struct tag_ais_DeviceInfo* pAisInfo)
{
    S32 y = 0, x = 0;
    float fHeading = 0.0f, fSensor = 0.0f;
    // These checks come before the first write, so a refusal leaves the chart cursor untouched.
    // "IHDG" must be readable even when "IHDC" replaces it below.
    if (pAisInfo == nullptr || !bFetchFix(&y, &x) ||
        !H_DATABASE_bFetchFloat(FCID("IHDG"), &fHeading, nullptr, nullptr) ||
        pAisInfo->aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] == 0) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    if (bFetchFloat(FCID("IHDC"), &fSensor))
        fHeading = fSensor;
    POSITION pos = {pAisInfo->aisInfo.Latitude, pAisInfo->aisInfo.Longitude};
    POINT pt = {0, 0};
    if (nv_DegrToMeter(&pos, &pt) != NV_OK) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    BOOLEAN bActive = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("ICAC"), &bActive, nullptr, nullptr) || !bActive)
        T_NAV_vMakeCursorActive();
    // In the converted point y is the latitude and x the longitude, both in metres; swapping them
    // would put the cursor elsewhere.
    H_DATABASE_bUpdateEverythingS32(FCID("ICLT"), pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ICLN"), pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("ICHD"), fHeading, P_NORMAL, D_HEADING, nullptr, DB_TIMEOUT_NEVER);
    // The degrees are stored in the datum chosen by "SDTM". If that setting cannot be read or the
    // conversion fails, the target's own latitude and longitude are stored unchanged.
    double dLat = pos.lat, dLon = pos.lon;
    U32 u32Datum = 0;
    if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr)) {
        double dLatDatum = dLat, dLonDatum = dLon;
        if (WGS84_2_Datum(pos.lat, pos.lon, &dLatDatum, &dLonDatum, (DATUM_PLANE)u32Datum)) {
            dLat = dLatDatum;
            dLon = dLonDatum;
        }
    }
    H_DATABASE_bUpdateEverythingFloat(FCID("ICTD"), (float)dLat, P_NORMAL, D_POSITION_LAT, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("ICND"), (float)dLon, P_NORMAL, D_POSITION_LON, nullptr, DB_TIMEOUT_NEVER);
    const POINT boat = {x, y};
    T_NAV_vUpdateCursorDistAndBearing(&boat, &pt);
    T_NAV_EDIT_vClick(true);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_vAisRenderTargetList(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (pBitmap == nullptr)
        return;
    L_MUTEX_LockWait(RES_NAV_EDIT);
    // A paint can arrive after the list has closed, so the state is checked again under the mutex
    // before the record is used.
    if (g_navEdit.eState.load() != NAV_AIS_LIST) {
        L_MUTEX_Unlock(RES_NAV_EDIT);
        return;
    }
    L_MUTEX_LockWait(RES_AIS_DATA);
    vFollow();
    const U32 nLang = s_AisList.nLang;
    const S32 H = (S32)pBitmap->pixels_high;
    const FONT_DEF* pSmall = T_NAV_EDIT_pFont11();
    T_NAV_EDIT_vBox(pBitmap, 129, 0, 104, 799, (U32)std::max<S32>(1, H - 105), 6, true);
    T_NAV_EDIT_vBox(pBitmap, 130, 0, 104, 800, (U32)std::max<S32>(1, H - 105), 3, false);
    const S32 yTitle = H - 24;
    T_INFO_vDrawText(pBitmap, 8, yTitle, &Txt_Name, pSmall, nLang);
    T_INFO_vDrawText(pBitmap, 115, yTitle, &Txt_MMSI, pSmall, nLang);
    T_INFO_vDrawText(pBitmap, 242, yTitle, &Txt_IMO, pSmall, nLang);
    // A title too wide for its 127-pixel column is aligned to the right edge, so it extends to the
    // left rather than into the Speed title.
    if (T_NAV_EDIT_u32Width(pSmall, T_NAV_EDIT_pcText(&Txt_Last_Message, nLang)) >= 128)
        T_INFO_vDrawTextRight(pBitmap, 496, yTitle, &Txt_Last_Message, pSmall, nLang);
    else
        T_INFO_vDrawText(pBitmap, 369, yTitle, &Txt_Last_Message, pSmall, nLang);
    T_INFO_vDrawText(pBitmap, 506, yTitle, &Txt_Speed, pSmall, nLang);
    T_INFO_vDrawText(pBitmap, 588, yTitle, &Txt_TCPA, pSmall, nLang);
    T_INFO_vDrawText(pBitmap, 660, yTitle, &Txt_Registration, pSmall, nLang);
    static const S32 aWidths[7] = {112, 127, 127, 127, 92, 72, 142};
    const S32 xEnd = LIST_RIGHT;
    const S32 nCount = (S32)T_NMEA_u32GetAisNumOfTargets();
    for (S32 row = 0; row < (S32)NAV_EDIT_LIST_ROWS; ++row) {
        const S32 yRow = H - 87 - row * 51;
        const S32 nIndex = s_AisList.nStartIndex + row;
        const bool bSel = nIndex == s_AisList.nSelIndex;
        S32 x = 1;
        for (S32 w : aWidths) {
            if (bSel)
                T_NAV_EDIT_vBox(pBitmap, 128, x, yRow, (U32)w, 51, 0, true);
            T_NAV_EDIT_vBox(pBitmap, 130, x, yRow, (U32)w, 51, 0, false);
            x += w;
        }
        if (bSel)
            for (S32 i = 0; i < 9; ++i)
                T_NAV_EDIT_vLine(pBitmap, 131, xEnd - 14 + i, yRow + 17 + i, xEnd - 14 + i, yRow + 34 - i);
        ais_DeviceInfo* p = nullptr;
        // Rows past the last target keep their empty cells, so the grid has the same nine rows
        // whatever the count.
        if (nIndex >= nCount || !T_NMEA_bScanAisPoints(nIndex, &p))
            continue;
        const aisTargetINFO& t = p->aisInfo;
        const S32 yText = yRow + 19;
        char ac[64];
        char acName[AIS_NAME_TEXT_CHARS] = {};
        T_NMEA_vAisName(&t, acName, sizeof acName);
        if (acName[0] != '\0') {
            std::string upper, lower;
            vNameLines(pSmall, acName, &upper, &lower);
            if (lower.empty()) {
                T_NAV_EDIT_vText(pBitmap, 131, NAME_X, yText, pSmall, upper.c_str());
            } else {
                // y grows upwards, so the first line of a split name goes 14 pixels above the
                // centre and the rest 14 below.
                T_NAV_EDIT_vText(pBitmap, 131, NAME_X, yText + 14, pSmall, upper.c_str());
                T_NAV_EDIT_vText(pBitmap, 131, NAME_X, yText - 14, pSmall, lower.c_str());
            }
        }
        snprintf(ac, sizeof ac, "%lu", (unsigned long)t.MMSI);
        vCellText(pBitmap, pSmall, 118, yText, CELL_MMSI, ac);
        if (t.validityFlag[IMO_FLAG_INDEX] != 0) {
            snprintf(ac, sizeof ac, "%lu", (unsigned long)t.IMO);
            vCellText(pBitmap, pSmall, 245, yText, CELL_IMO, ac);
        }
        char acTime[32] = {}, acDate[32] = {};
        // The date is formatted as well, but the cell shows the time alone.
        T_INFO_vFormatTime((time_t)p->ReceiveLastTime, TRUE, TRUE, acTime, acDate, nullptr);
        vCellText(pBitmap, pSmall, 372, yText, CELL_LAST, acTime);
        if (t.validityFlag[SOG_FLAG_INDEX] != 0)
            vCellText(pBitmap, pSmall, SPEED_X, yText, CELL_SPEED,
                      sSpeed(pSmall, t.Sog, CELL_SPEED - SPEED_X, nLang).c_str());
        T_NMEA_vAisFormatTCPA(t.TCPA, ac, sizeof ac);
        vCellText(pBitmap, pSmall, 591, yText, CELL_TCPA, ac);
        const char* pcReg = GetRegInfoFromMMSI(t.MMSI);
        vCellText(pBitmap, pSmall, 663, yText, CELL_REGISTRATION, pcReg != nullptr ? pcReg : "");
    }
    L_MUTEX_Unlock(RES_AIS_DATA);
    // The pool's mutex is no longer needed, since this uses the count taken earlier and a
    // highlight still guarded by RES_NAV_EDIT. With one target or none both tests fail and no tab
    // is drawn.
    if (s_AisList.nSelIndex > 0 || s_AisList.nSelIndex < nCount - 1) {
        const POINT pt = {xEnd - 61, H - 513};
        T_NAV_vDrawMoreDownTab(pBitmap, &pt, s_AisList.nSelIndex > 0 ? TRUE : FALSE,
                               s_AisList.nSelIndex < nCount - 1 ? TRUE : FALSE);
    }
    L_MUTEX_Unlock(RES_NAV_EDIT);
}
