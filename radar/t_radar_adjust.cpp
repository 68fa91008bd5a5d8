// The radar view's adjustments, cursor and readout formats (see the header).
#include "radar/t_radar_adjust.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "radar/u_radar.h"
#include "store/h_database.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Runs the adjustments a user makes on the radar picture and the cursor that moves over it, and
// prints the readout numbers. One State object holds the running edits. A start call fills it and
// asks the installed call table for the keys; key events then change it, and in the end INFO
// stores or EXIT restores the values in the database. The key handlers return FALSE while their
// own edit is not running. The cursor path starts from a pixel: its offset from the centre is
// scaled, turned by the heading, added to the boat's fix and stored in metres and degrees.
constexpr FOURCHARID KEY_EBL[2] = {FCID("CRE1"), FCID("CRE2")};
constexpr FOURCHARID KEY_VRM[2] = {FCID("CRV1"), FCID("CRV2")};
constexpr U32 RADAR_NORTHUP = 2;
constexpr S32 MERCATOR_X_HALF = 20038300;
constexpr S32 MERCATOR_X_TURN = 40076600;
constexpr S32 MERCATOR_Y_LIMIT = 15433198;

// What the adjustments change, kept in one struct so that T_RADAR_vResetAdjustState can restore
// the defaults with one assignment. The heading line and the sector count 1024 to the turn; the
// EBL is in degrees and the VRM in the unit of the range.
struct State {
    float afEbl[2] = {RADAR_EBLVRM_NONE, RADAR_EBLVRM_NONE};
    float afVrm[2] = {RADAR_EBLVRM_NONE, RADAR_EBLVRM_NONE};
    float fSavedEbl = RADAR_EBLVRM_NONE, fSavedVrm = RADAR_EBLVRM_NONE;
    bool bEblVrmInProgress = false;
    U8 u8EblVrm = 0;
    U32 u32Heading = 0, u32SavedHeading = 0;
    bool bHeadingInProgress = false;
    U32 u32SectorStart = 0, u32SectorEnd = 0, u32SavedStart = 0, u32SavedEnd = 0;
    SECTOR_BLANKING_STATE eSector = SECTOR_BLANKING_STATE_NONE;
    bool bSectorInProgress = false;
    S8 s8Fill = 0;
    // Signed sum of the end's steps since it left the start. The two positions alone cannot tell a
    // sector of 100 from its complement of 924; this sign does.
    S32 s32Delta = 0;
    POINT ptCursor = {0, 0};
    S32 s32Left = 0, s32Bottom = 0, s32Right = 799, s32Top = 599, s32Bar = 0;
    float fPixelsPerMM = 0.0f;
};
State g;

// ---- The calls ----

RADAR_ADJUST_CALLS s_Calls = {};

void vGood()
{
    if (s_Calls.pfnClick)
        s_Calls.pfnClick(TRUE);
    else
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}
void vBad()
{
    if (s_Calls.pfnClick)
        s_Calls.pfnClick(FALSE);
    else
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}
bool bEnter()
{
    return s_Calls.pfnEnterAdjustment != nullptr && s_Calls.pfnEnterAdjustment();
}
void vLeave()
{
    if (s_Calls.pfnLeaveAdjustment)
        s_Calls.pfnLeaveAdjustment();
}
void vSetupMenus()
{
    if (s_Calls.pfnSetupEblVrmMenus)
        s_Calls.pfnSetupEblVrmMenus();
}
void vRedraw()
{
    if (s_Calls.pfnRedraw)
        s_Calls.pfnRedraw();
}
bool bInRadarView()
{
    return s_Calls.pfnInRadarView != nullptr && s_Calls.pfnInRadarView();
}

// ---- Keys ----

bool bFetchFloat(FOURCHARID k, float* p)
{
    BOOLEAN bValid = FALSE;
    float f = 0;
    // Both the call and the validity flag must agree, and *p is written last. Callers rely on
    // this: they preset a fallback and may ignore the result, as fRange does with 0.125.
    if (!H_DATABASE_bFetchFloat(k, &f, &bValid, nullptr) || !bValid)
        return false;
    *p = f;
    return true;
}

bool bFetchU32(FOURCHARID k, U32* p)
{
    BOOLEAN bValid = FALSE;
    U32 v = 0;
    if (!H_DATABASE_bFetchU32(k, &v, &bValid, nullptr) || !bValid)
        return false;
    *p = v;
    return true;
}

// The boat's valid fix, latitude and longitude read as one.
bool bFetchFix(S32* ps32Lat, S32* ps32Lon)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32Pair(FCID("ILAT"), ps32Lat, FCID("ILON"), ps32Lon, &bValid) && bValid;
}

bool bFetchS32(FOURCHARID k, S32* p)
{
    BOOLEAN bValid = FALSE;
    S32 v = 0;
    if (!H_DATABASE_bFetchS32(k, &v, &bValid, nullptr) || !bValid)
        return false;
    *p = v;
    return true;
}

bool bFetchBool(FOURCHARID k, bool* p)
{
    BOOLEAN bValid = FALSE, b = FALSE;
    if (!H_DATABASE_bFetchBoolean(k, &b, &bValid, nullptr) || !bValid)
        return false;
    *p = b != FALSE;
    return true;
}

void vWriteFloat(FOURCHARID k, float f)
{
    H_DATABASE_bUpdateValueFloat(k, f, P_NORMAL);
}

float fRange()
{
    float f = 0.125f;
    bFetchFloat(RADAR_KEY_RANGE, &f);
    return f;
}

// The heading the radar turns by: "IHDC" when it can be read, else "IHDG".
bool bHeading(float* pf)
{
    if (!bFetchFloat(FCID("IHDG"), pf))
        return false;
    bFetchFloat(FCID("IHDC"), pf);
    return true;
}

// +c east-ish, -c west-ish, 0 otherwise.
S32 s32EastStep(CURSOR_POSITION e, S32 c)
{
    switch (e) {
    case CURSOR_NORTH_EAST:
    case CURSOR_EAST:
    case CURSOR_SOUTH_EAST:
        return c;
    case CURSOR_SOUTH_WEST:
    case CURSOR_WEST:
    case CURSOR_NORTH_WEST:
        return -c;
    default:
        return 0;
    }
}

// Wraps a bearing in 1024ths: below 0 add 1024, above 1024 subtract 1024;
// exactly 1024 stays.
S32 s32Wrap1024(S32 v)
{
    // One correction covers steps of up to a turn: 1020 + 10 gives 6, and 3 - 5 gives 1022.
    if (v < 0)
        v += 1024;
    else if (v > 1024)
        v -= 1024;
    return v;
}

void vWritePair(U32 i)
{
    vWriteFloat(KEY_EBL[i], g.afEbl[i]);
    vWriteFloat(KEY_VRM[i], g.afVrm[i]);
}

// Closes the edit for both INFO and EXIT; EXIT has put the saved values back before, so the same
// write serves both. Needs u8EblVrm at 1 or 2, since 0 would turn the index into a huge number.
void vEndEblVrm()
{
    const U32 i = g.u8EblVrm - 1u;
    g.bEblVrmInProgress = false;
    vWritePair(i);
    g.u8EblVrm = 0;
    vLeave();
    vSetupMenus();
    if (s_Calls.pfnClearMenus)
        s_Calls.pfnClearMenus();
    vGood();
    vRedraw();
}

// Ignored during an edit, because a second start would overwrite the saved values that EXIT needs.
// u8EblVrm is set first, as T_RADAR_vEditEblVrm takes the pair from it.
void vStartPair(U8 n)
{
    if (g.bEblVrmInProgress)
        return;
    g.u8EblVrm = n;
    T_RADAR_vEditEblVrm();
}

} // namespace

// The table is copied, so the caller's need not outlive the call. After null, adjustments are
// refused and the cursor behaves as outside a radar view.
void T_RADAR_vInstallAdjustCalls(const RADAR_ADJUST_CALLS* pCalls)
{
    s_Calls = pCalls != nullptr ? *pCalls : RADAR_ADJUST_CALLS{};
}

// ---- EBL/VRM ----

void T_RADAR_vEditEblVrm(void)
{
    if (g.u8EblVrm != 1 && g.u8EblVrm != 2)
        return;
    const U32 i = g.u8EblVrm - 1u;
    g.bEblVrmInProgress = true;
    // Saved before the defaults go in, so that EXIT or a refusal brings back RADAR_EBLVRM_NONE for
    // a pair that is new.
    g.fSavedEbl = g.afEbl[i];
    g.fSavedVrm = g.afVrm[i];
    // A new pair starts at 10 degrees and about a third of the range: 12 NM gives 3.96. An
    // existing pair keeps its values, so adding and editing can share this code.
    if (g.afVrm[i] == RADAR_EBLVRM_NONE) {
        g.afEbl[i] = 10.0f;
        g.afVrm[i] = fRange() * 0.33f;
    }
    if (bEnter()) {
        vGood();
    } else {
        // Outside the radar views nothing is edited.
        g.afEbl[i] = g.fSavedEbl;
        g.afVrm[i] = g.fSavedVrm;
        g.bEblVrmInProgress = false;
        g.u8EblVrm = 0;
        vBad();
    }
}

void T_RADAR_vHandleEblVrm1(void)
{
    vStartPair(1);
}
void T_RADAR_vHandleEblVrm2(void)
{
    vStartPair(2);
}
void T_RADAR_vHandleEditEblVrm1(void)
{
    vStartPair(1);
}
void T_RADAR_vHandleEditEblVrm2(void)
{
    vStartPair(2);
}

void T_RADAR_vHandleEditEblVrm(void)
{
    if (g.bEblVrmInProgress)
        return;
    if (g.afVrm[0] != RADAR_EBLVRM_NONE)
        vStartPair(1);
    else if (g.afVrm[1] != RADAR_EBLVRM_NONE)
        vStartPair(2);
}

void T_RADAR_vDeleteEblVrm(U8 u8Pair)
{
    if (u8Pair != 1 && u8Pair != 2)
        return;
    const U32 i = u8Pair - 1u;
    g.afEbl[i] = g.afVrm[i] = RADAR_EBLVRM_NONE;
    vWritePair(i);
    g.u8EblVrm = 0;
    g.bEblVrmInProgress = false;
    vSetupMenus();
    vGood();
}

void T_RADAR_vHandleDeleteEblVrm1(void)
{
    T_RADAR_vDeleteEblVrm(1);
}
void T_RADAR_vHandleDeleteEblVrm2(void)
{
    T_RADAR_vDeleteEblVrm(2);
}

void T_RADAR_vHandleDeleteEblVrm(void)
{
    if (g.bEblVrmInProgress)
        return;
    if (g.afVrm[0] != RADAR_EBLVRM_NONE)
        T_RADAR_vDeleteEblVrm(1);
    else if (g.afVrm[1] != RADAR_EBLVRM_NONE)
        T_RADAR_vDeleteEblVrm(2);
}

// Changes the pair under edit. FALSE means that no edit is running and nothing was touched. The
// tests go cursor, INFO, EXIT, so a mask with several of these bits takes the first.
BOOLEAN T_RADAR_bHandleEblVrmKeys(U32 u32KeyMask, CURSOR_POSITION eCursor, S32 nCount)
{
    if (!g.bEblVrmInProgress || (g.u8EblVrm != 1 && g.u8EblVrm != 2))
        return FALSE;
    const U32 i = g.u8EblVrm - 1u;
    if (u32KeyMask & KEY_CURSOR) {
        S32 s32Ebl = 0, s32Vrm = 0;
        switch (eCursor) {
        case CURSOR_EAST:
            s32Ebl = nCount;
            break;
        case CURSOR_WEST:
            s32Ebl = -nCount;
            break;
        case CURSOR_SOUTH:
            s32Vrm = -nCount;
            break;
        case CURSOR_NORTH_EAST:
        case CURSOR_SOUTH_EAST:
        case CURSOR_SOUTH_WEST:
        case CURSOR_NORTH_WEST:
            break;
        default:
            s32Vrm = nCount;
            break;
        }
        float& e = g.afEbl[i];
        e += (float)s32Ebl * RADAR_EBL_STEP_DEGREES;
        // One correction suffices for up to 1024 steps. From 359.9 one step east gives 360.25 and
        // ends at 0.25; exactly 360 stays.
        if (e > 360.0f)
            e -= 360.0f;
        if (e < 0.0f)
            e += 360.0f;
        const float fRangeNM = fRange();
        float& v = g.afVrm[i];
        v += (float)s32Vrm * fRangeNM * RADAR_VRM_STEP_OF_RANGE;
        bool bClamped = false;
        // A ring left over from a larger range is pulled in here by the first cursor key, even one
        // that turns the EBL: 3 NM at a range of 1.5 becomes 1.5, with the bad click.
        if (v < 0.0f) {
            v = 0.0f;
            bClamped = true;
        } else if (v > fRangeNM) {
            v = fRangeNM;
            bClamped = true;
        }
        if (bClamped)
            vBad();
        else
            vGood();
        vRedraw();
    } else if (u32KeyMask & KEY_INFO) {
        vEndEblVrm();
    } else if (u32KeyMask & KEY_EXIT) {
        g.afEbl[i] = g.fSavedEbl;
        g.afVrm[i] = g.fSavedVrm;
        vEndEblVrm();
    } else {
        log_me("T_RADAR_bHandleEblVrmKeys bad");
        vBad();
        vGood();
        vRedraw();
    }
    return TRUE;
}

// Places a pair at the cursor without starting an edit; the result is stored at once. It takes the
// first free pair and gives the bad click when both are in use or no cursor is active.
void T_RADAR_vHandleCheck(void)
{
    bool bActive = false;
    if (!bFetchBool(FCID("ICAC"), &bActive) || !bActive) {
        vBad();
        return;
    }
    float fDistanceM = 0, fBearing = 0, fHeading = 0;
    bFetchFloat(FCID("ICBD"), &fDistanceM);
    bFetchFloat(FCID("ICBH"), &fBearing);
    bHeading(&fHeading);
    const float fDistance = fDistanceM / 1852.0f;
    // The EBL counts from the bow, the bearing from north: bearing 10 at heading 350 gives -340,
    // which becomes 20.
    float fRelative = fBearing - fHeading;
    if (fRelative < 0.0f)
        fRelative += 360.0f;
    else if (fRelative > 360.0f)
        fRelative -= 360.0f;
    U32 i = 0;
    if (g.afVrm[0] == RADAR_EBLVRM_NONE)
        i = 0;
    else if (g.afVrm[1] == RADAR_EBLVRM_NONE)
        i = 1;
    else {
        vBad();
        return;
    }
    g.afEbl[i] = fRelative;
    g.afVrm[i] = fDistance;
    vWritePair(i);
    vSetupMenus();
    vGood();
}

// ---- Heading line ----

void T_RADAR_vHandleAdjustHeadingLine(void)
{
    // A second start must not reach the lines below, which would replace the saved value with the
    // half-adjusted one.
    if (g.bHeadingInProgress) {
        vGood();
        return;
    }
    U32 v = 0;
    bFetchU32(RADAR_KEY_HEADING_ADJUST, &v);
    if (!bEnter()) {
        vBad();
        return;
    }
    g.u32Heading = g.u32SavedHeading = v;
    g.bHeadingInProgress = true;
    vGood();
}

BOOLEAN T_RADAR_bHandleHeadingLineAdjustmentKeys(U32 u32KeyMask, CURSOR_POSITION eCursor, S32 nCount)
{
    if (!g.bHeadingInProgress)
        return FALSE;
    // Reads g.u32Heading when called, so the branches set the value first. Cursor steps are stored
    // at once; that is why EXIT has to write the saved value back.
    auto write = [] { H_DATABASE_bUpdateValueU32(RADAR_KEY_HEADING_ADJUST, g.u32Heading, P_NORMAL); };
    if (u32KeyMask & KEY_CURSOR) {
        // Computed signed, because a step west from 0 must become -1 for the wrap to turn it into
        // 1023.
        g.u32Heading = (U32)s32Wrap1024((S32)g.u32Heading + s32EastStep(eCursor, nCount));
        write();
    } else if (u32KeyMask & (KEY_INFO | KEY_EXIT)) {
        if (u32KeyMask & KEY_EXIT)
            g.u32Heading = g.u32SavedHeading;
        g.bHeadingInProgress = false;
        vLeave();
        write();
    } else {
        log_me("T_RADAR_bHandleHeadingLineAdjustmentKeys bad");
        vBad();
        write();
    }
    vGood();
    vRedraw();
    return TRUE;
}

// ---- Blanked sector ----

void T_RADAR_vHandleSectorBlanking(void)
{
    if (g.bSectorInProgress) {
        vGood();
        return;
    }
    U32 s = 0, e = 0;
    bFetchU32(RADAR_KEY_SECTOR_START, &s);
    bFetchU32(RADAR_KEY_SECTOR_END, &e);
    if (!bEnter()) {
        vBad();
        return;
    }
    g.u32SectorStart = g.u32SavedStart = s;
    g.u32SectorEnd = g.u32SavedEnd = e;
    g.bSectorInProgress = true;
    g.eSector = SECTOR_BLANKING_STATE_BEGIN;
    g.s8Fill = 0;
    g.s32Delta = 0;
    vGood();
}

// Runs in two stages. In BEGIN the cursor moves the start, and INFO fixes it; in END it moves the
// end, and the next INFO stores both. Unlike the heading line, cursor steps stay in g and reach
// the keys when the edit closes.
BOOLEAN T_RADAR_bHandleSectorBlankingKeys(U32 u32KeyMask, CURSOR_POSITION eCursor, S32 nCount)
{
    if (!g.bSectorInProgress)
        return FALSE;
    if (u32KeyMask & KEY_CURSOR) {
        const S32 step = s32EastStep(eCursor, nCount);
        if (g.eSector == SECTOR_BLANKING_STATE_END) {
            g.u32SectorEnd = (U32)s32Wrap1024((S32)g.u32SectorEnd + step);
            g.s32Delta += step;
            // Back on the start the sector is empty, whichever way the end came. s32Delta is left
            // as it is, so after a full turn of 1024 the next step east gives 1025, reduced to 1.
            if (g.u32SectorEnd == g.u32SectorStart) {
                g.s8Fill = 0;
            } else if (g.s32Delta > 0) {
                g.s8Fill = 1;
                g.s32Delta %= 1024;
            } else if (g.s32Delta < 0) {
                g.s8Fill = -1;
                g.s32Delta = -((-g.s32Delta) % 1024);
            }
        } else {
            g.u32SectorStart = (U32)s32Wrap1024((S32)g.u32SectorStart + step);
            g.s32Delta = 0;
        }
    } else if (u32KeyMask & KEY_INFO) {
        if (g.eSector != SECTOR_BLANKING_STATE_END) {
            g.eSector = SECTOR_BLANKING_STATE_END;
            g.u32SectorEnd = g.u32SectorStart;
        } else {
            // Cleared before the keys are written: T_RADAR_vSectorKeysChanged leaves the state
            // alone while an edit runs, and the new EXIST or NONE has to come from it.
            g.bSectorInProgress = false;
            vLeave();
            // Stored so that it runs clockwise from "SRSB" to "SRSE".
            const bool bBack = g.s8Fill == -1;
            // Swept back from 100 to 40, the sector is stored as 40 to 100.
            H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_START, bBack ? g.u32SectorEnd : g.u32SectorStart,
                                       P_NORMAL);
            H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_END, bBack ? g.u32SectorStart : g.u32SectorEnd, P_NORMAL);
        }
    } else if (u32KeyMask & KEY_EXIT) {
        g.bSectorInProgress = false;
        vLeave();
        H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_START, g.u32SavedStart, P_NORMAL);
        H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_END, g.u32SavedEnd, P_NORMAL);
    } else {
        log_me("T_RADAR_bHandleSectorBlankingKeys bad");
        vBad();
    }
    vGood();
    vRedraw();
    return TRUE;
}

void T_RADAR_vHandleClearSectorBlanking(void)
{
    g.bSectorInProgress = false;
    g.u32SectorStart = g.u32SectorEnd = 0;
    g.s8Fill = 0;
    H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_START, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_END, 0, P_NORMAL);
    vGood();
}

void T_RADAR_vSectorKeysChanged(void)
{
    U32 s = 0, e = 0;
    bFetchU32(RADAR_KEY_SECTOR_START, &s);
    bFetchU32(RADAR_KEY_SECTOR_END, &e);
    if (!g.bSectorInProgress)
        g.eSector = (s != 0 || e != 0) ? SECTOR_BLANKING_STATE_EXIST : SECTOR_BLANKING_STATE_NONE;
}

// ---- Cursor ----

void T_RADAR_vSetCursorWindow(S32 s32Left, S32 s32Bottom, S32 s32Right, S32 s32Top, S32 s32BarHeight)
{
    g.s32Left = s32Left;
    g.s32Bottom = s32Bottom;
    g.s32Right = s32Right;
    g.s32Top = s32Top;
    g.s32Bar = s32BarHeight;
}

void T_RADAR_vSetPixelsPerMM(float fPixelsPerMM)
{
    g.fPixelsPerMM = fPixelsPerMM;
}

float T_RADAR_fPixelsPerMM(void)
{
    return g.fPixelsPerMM;
}

// Moves the cursor by a key (bCursorMove) or recomputes the position under an unchanged pixel, so
// that the geographic point follows the boat. Without a fix, a heading or a radar view it ends
// early, and the bad click is then given for a key alone.
void T_RADAR_vHandleCursor(CURSOR_POSITION eCursor, S32 nCount, BOOLEAN bCursorMove)
{
    const S32 Y = g.s32Bar;
    // The pixel that stands for the boat, in the middle of the area above the bar: 400, 300 with
    // the default window, 400, 350 with a bar of 100.
    const POINT c = {g.s32Left + (g.s32Right - g.s32Left + 1) / 2, Y + (g.s32Top - g.s32Bottom - Y + 1) / 2};
    POINT boat = {0, 0};
    float fHeading = 0;
    if (!bInRadarView() || !bFetchFix(&boat.y, &boat.x) ||
        !bHeading(&fHeading)) {
        if (bCursorMove)
            vBad();
        return;
    }
    bool bActive = false;
    if (!bFetchBool(FCID("ICAC"), &bActive)) {
        if (!bCursorMove)
            return;
        bActive = false;
    }
    if (eCursor == CURSOR_ILLEGAL)
        return;
    S32 s32CurX = 0, s32CurY = 0;
    float fCursorHeading = 0;
    if (!bActive || !bFetchS32(FCID("ICLN"), &s32CurX) || !bFetchS32(FCID("ICLT"), &s32CurY) ||
        !bFetchFloat(FCID("ICHD"), &fCursorHeading)) {
        // The cursor starts on the boat.
        H_DATABASE_bUpdateEverythingFloat(FCID("ICHD"), fHeading, P_NORMAL, D_HEADING, nullptr, DB_TIMEOUT_NEVER);
        fCursorHeading = fHeading;
        g.ptCursor = c;
        if (s_Calls.pfnCursorKeys)
            s_Calls.pfnCursorKeys(TRUE);
        H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
    }
    bool bClick = false;
    POINT offset;
    // A recomputation turns by the present heading, a key step by the one stored in "ICHD" when
    // the cursor was started.
    float fTurn = fHeading;
    if (bCursorMove) {
        const S32 s = nCount <= 1 ? 1 : 6;
        bClick = nCount <= 1;
        // Indexed by CURSOR_POSITION, clockwise from straight up at 1, with y counted upwards.
        // Entries 0, 9 and 10 do not move, and values outside the table use entry 0.
        static const S32 kDx[] = {0, 0, 1, 1, 1, 0, -1, -1, -1, 0, 0};
        static const S32 kDy[] = {0, 1, 1, 0, -1, -1, -1, 0, 1, 0, 0};
        const int d = (int)eCursor >= 0 && (int)eCursor <= 10 ? (int)eCursor : 0;
        S32 x = g.ptCursor.x + kDx[d] * s, y = g.ptCursor.y + kDy[d] * s;
        x = std::max(g.s32Left + RADAR_CURSOR_HALF, std::min(x, g.s32Right - RADAR_CURSOR_HALF));
        y = std::max(Y + RADAR_CURSOR_HALF, std::min(y, g.s32Top - RADAR_CURSOR_HALF));
        g.ptCursor = {x, y};
        fTurn = fCursorHeading;
    }
    offset = {g.ptCursor.x - c.x, g.ptCursor.y - c.y};
    POINT mm = {0, 0};
    // With no scale set the offset stays 0, which avoids the division and puts the cursor on the
    // boat. At 0.5 pixels per unit, 100 pixels become 200.
    if (g.fPixelsPerMM != 0.0f)
        mm = {(S32)((float)offset.x / g.fPixelsPerMM), (S32)((float)offset.y / g.fPixelsPerMM)};
    U32 u32Orientation = 0;
    bFetchU32(FCID("SRRO"), &u32Orientation);
    if (u32Orientation != RADAR_NORTHUP) {
        // Screen up is the boat's heading.
        const double a = (double)fTurn * M_PI / 180.0;
        // Turns the offset clockwise by the heading. At heading 90 a point straight up, (0, 100),
        // becomes (100, 0), so it lies east of the boat.
        const double ex = mm.x * std::cos(a) + mm.y * std::sin(a);
        const double ny = -mm.x * std::sin(a) + mm.y * std::cos(a);
        mm = {(S32)ex, (S32)ny};
    }
    POINT cursor = {boat.x + mm.x, boat.y + mm.y};
    // Brings x back across the 180 degree meridian: 20038800 becomes -20037800. The loops are
    // bounded to two turns.
    for (int k = 0; k < 2 && cursor.x > MERCATOR_X_HALF; ++k)
        cursor.x -= MERCATOR_X_TURN;
    for (int k = 0; k < 2 && cursor.x < -MERCATOR_X_HALF; ++k)
        cursor.x += MERCATOR_X_TURN;
    cursor.y = std::max(-MERCATOR_Y_LIMIT, std::min(cursor.y, MERCATOR_Y_LIMIT));
    H_DATABASE_bUpdateValueS32(FCID("ICLN"), cursor.x, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ICLT"), cursor.y, P_NORMAL);
    POSITION pos{};
    if (nv_MeterToDegr(&cursor, &pos) == NV_OK) {
        H_DATABASE_bUpdateEverythingFloat(FCID("ICTD"), (float)pos.lat, P_NORMAL, D_POSITION_LAT, nullptr,
                                          DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingFloat(FCID("ICND"), (float)pos.lon, P_NORMAL, D_POSITION_LON, nullptr,
                                          DB_TIMEOUT_NEVER);
    }
    H_DATABASE_bUpdateValueBoolean(FCID("ICLV"), TRUE, P_NORMAL);
    if (s_Calls.pfnUpdateCursorDistAndBearing)
        s_Calls.pfnUpdateCursorDistAndBearing(&boat, &cursor);
    if (s_Calls.pfnUpdateCursorWaypoint)
        s_Calls.pfnUpdateCursorWaypoint(0xFFFF);
    H_DATABASE_bUpdateValueS32(FCID("ICPX"), g.ptCursor.x, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ICPY"), g.ptCursor.y, P_NORMAL);
    vRedraw();
    if (bClick)
        vGood();
}

// Leaves the stored position alone; since "ICAC" is then FALSE, the next key press starts from the
// centre.
void T_RADAR_vMakeCursorInactive(void)
{
    if (s_Calls.pfnCursorKeys)
        s_Calls.pfnCursorKeys(FALSE);
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), FALSE, P_NORMAL);
}

POINT T_RADAR_ptCursorPosition(void)
{
    return g.ptCursor;
}

// ---- State ----

float T_RADAR_fEbl(U32 u32Index)
{
    return u32Index < 2 ? g.afEbl[u32Index] : RADAR_EBLVRM_NONE;
}
float T_RADAR_fVrm(U32 u32Index)
{
    return u32Index < 2 ? g.afVrm[u32Index] : RADAR_EBLVRM_NONE;
}
U8 T_RADAR_u8EblVrmInEdit(void)
{
    return g.u8EblVrm;
}
BOOLEAN T_RADAR_bEblVrmInProgress(void)
{
    return g.bEblVrmInProgress ? TRUE : FALSE;
}
BOOLEAN T_RADAR_bHeadingLineInProgress(void)
{
    return g.bHeadingInProgress ? TRUE : FALSE;
}
U32 T_RADAR_u32HeadingLineAdjustment(void)
{
    return g.u32Heading;
}
U32 T_RADAR_u32SavedHeadingLineAdjustment(void)
{
    return g.u32SavedHeading;
}
BOOLEAN T_RADAR_bSectorBlankingInProgress(void)
{
    return g.bSectorInProgress ? TRUE : FALSE;
}
SECTOR_BLANKING_STATE T_RADAR_eSectorBlankingState(void)
{
    return g.eSector;
}
S8 T_RADAR_s8SectorFillDirection(void)
{
    return g.s8Fill;
}
U32 T_RADAR_u32SectorStart(void)
{
    return g.u32SectorStart;
}
U32 T_RADAR_u32SectorEnd(void)
{
    return g.u32SectorEnd;
}

void T_RADAR_vResetAdjustState(void)
{
    g = State{};
}

// ---- Readout formats ----

void T_RADAR_vFormatRangeValue(float f, char* pcOut, U32 u32Size)
{
    // The exact comparisons hold because these steps are binary fractions that a float stores
    // without error. Other values are rounded to a whole number; without its entry 0.25 would
    // print as 0.
    const char* pcFormat = "%.0f";
    if (f == 0.125f)
        pcFormat = "%.3f";
    else if (f == 0.25f || f == 0.75f)
        pcFormat = "%.2f";
    else if (f == 0.5f || f == 1.5f)
        pcFormat = "%.1f";
    snprintf(pcOut, u32Size, pcFormat, (double)f);
}

void T_RADAR_vFormatRingInterval(float f, char* pcOut, U32 u32Size)
{
    const char* pcFormat = "%.3f";
    if (f <= 0.125f)
        pcFormat = "%.3f";
    else if (f == 0.25f || f == 0.75f)
        pcFormat = "%.2f";
    else if (f == 0.5f || f == 1.5f)
        pcFormat = "%.1f";
    else if (f == std::floor(f))
        pcFormat = "%.0f";
    snprintf(pcOut, u32Size, pcFormat, (double)f);
}

void T_RADAR_vFormatVrm(float f, char* pcOut, U32 u32Size)
{
    snprintf(pcOut, u32Size, f <= 10.0f ? "%.3f" : "%.0f", (double)f);
}

void T_RADAR_vFormatEbl(float f, char* pcOut, U32 u32Size)
{
    // The added turn makes bearings above -360 positive: -10 gives 350. RADAR_EBLVRM_NONE gets no
    // special treatment, 999 would print as 279, so the caller has to test for it.
    double d = std::fmod((double)f + 360.0, 360.0);
    // 359.7 would round up to 360; it is shown as 0.
    if (d > 359.5)
        d = 0.0;
    snprintf(pcOut, u32Size, "%.0f\xBA", d);
}
