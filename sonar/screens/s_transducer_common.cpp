// What the sonar views and menus share (see the header).
#include "sonar/screens/s_transducer_common.h"

#include "sonar/dsp/s_transducer_texts.h"
#include "store/h_database.h"

#include <mutex>
#include <vector>

namespace {

// Switches sonar views on and off and keeps one record per view description, so that a removal can
// be held back and cancelled by a later enable. Both the switch and the hold work on these records
// under s_viewsLock; ending the hold sends the removals still marked. Around this stand the
// choice, limit and step tables shared by the menus, and thin helpers that remove or register menu
// items and read database keys, falling back to FALSE or 0 when a read fails.
const TEXT_TABLE* const s_apOffOn[2] = {&txtOff, &txtOn};
const U32 s_au32OffOn[2] = {0, 1};

const TEXT_TABLE* const s_apPalettes[8] = {&txtBlue,  &txtAmber1,  &txtAmber2, &txtBrown,
                                           &txtGreen, &txtInverse, &txtGray,   &txtGreenRed};
// Paired by position with s_apPalettes. The list order is not the value order: txtBlue comes first
// but stores 5, txtInverse stores 1. Reorder both arrays together, or stored settings will select
// another palette.
const U32 s_au32Palettes[8] = {5, 6, 7, 4, 3, 1, 2, 8};

} // namespace

// choices() takes both arrays by reference with one N, so lists of different length don't compile.
const MENU_CHOICES OFF_ON_CHOICES = choices(s_apOffOn, s_au32OffOn);
const MENU_CHOICES PALETTE_CHOICES = choices(s_apPalettes, s_au32Palettes);

const MENU_LIMITS LIMITS_1_TO_10[1] = {{U_NONE, 1.0f, 10.0f, 1.0f}};
const MENU_LIMITS LIMITS_1_TO_20[1] = {{U_NONE, 1.0f, 20.0f, 1.0f}};
const MENU_LIMITS LIMITS_MINUS_10_TO_10[1] = {{U_NONE, -10.0f, 10.0f, 1.0f}};
// Unit order as in the range limits they accompany; the U_NONE row repeats the metre figures.
const MENU_STEP_LEVELS DEPTH_STEP_LEVELS[4] = {
    {U_FEET, 50.0f, 150.0f}, {U_METRES, 15.0f, 45.0f}, {U_FATHOMS, 10.0f, 25.0f}, {U_NONE, 15.0f, 45.0f}};

namespace {

// The sonar views registered with the view task from here, and those whose
// removal is held. The walkers run in the history task; the lock keeps the
// record sound for any other caller.
struct VIEW_RECORD {
    // The address identifies the view and is used again when a held removal is sent, so the
    // description must outlive the record.
    const SONAR_VIEW* pView;
    // True only if every layer registration was posted.
    bool bRegistered;
    // Set only while bRegistered is true.
    bool bRemovalHeld;
};
// Allocated and never deleted, so no destructor runs at exit while a task may still use them.
std::mutex& s_viewsLock = *new std::mutex;
std::vector<VIEW_RECORD>& s_views = *new std::vector<VIEW_RECORD>;
bool s_bHoldRemovals = false;

// Finds or creates the record; the caller holds s_viewsLock. A further call may grow the vector
// and invalidate the returned reference.
VIEW_RECORD& record(const SONAR_VIEW* psView)
{
    for (VIEW_RECORD& r : s_views)
        if (r.pView == psView)
            return r;
    s_views.push_back(VIEW_RECORD{psView, false, false});
    return s_views.back();
}

// TRUE when every registration was posted.
bool bRegisterView(const SONAR_VIEW& v)
{
    const bool bSplit = v.u32Panes > 1;
    // &= does not short-circuit, so a failed post does not stop the remaining ones. The
    // comparisons with FALSE reduce each result to 0 or 1 before the bitwise AND.
    bool bPosted = true;
    for (U32 i = 0; i < v.u32Panes; ++i) {
        const SONAR_VIEW_PANE& p = v.asPanes[i];
        if (bSplit)
            bPosted &= U_VIEW_bRegisterLayerSplit(p.pfnDraw, v.eLayer, USED_BY_NONE, 0, v.fcidViewKey,
                                                  v.bShownByDefault, &txtPlayback, &txtSimulation, p.pPOSString,
                                                  p.eLocation, v.fcidSplitKey) != FALSE;
        else
            bPosted &= U_VIEW_bRegisterLayer(p.pfnDraw, v.eLayer, USED_BY_NONE, 0, v.fcidViewKey, v.bShownByDefault,
                                             &txtPlayback, &txtSimulation, p.pPOSString) != FALSE;
    }
    bPosted &= U_VIEW_bRegisterLayer(T_INFO_vDrawInfoLayer_Instrumentation_SonarView, v.eInfoLayer, v.eLayer,
                                     v.u32InfoUser, 0, TRUE, nullptr, nullptr, nullptr) != FALSE;
    return bPosted;
}

void vRemoveView(const SONAR_VIEW& v)
{
    U_VIEW_bUnRegisterLayer(v.eInfoLayer);
    if (v.u32Panes <= 1) {
        U_VIEW_bUnRegisterLayer(v.eLayer);
        return;
    }
    // Counts down safely with an unsigned index: two panes give i = 1, then 0.
    for (U32 i = v.u32Panes; i-- > 0;)
        U_VIEW_bUnRegisterLayerSplit(v.eLayer, v.asPanes[i].eLocation);
}

} // namespace

void S_TRANSDUCER_vSwitchSonarView(const SONAR_VIEW* psView, BOOLEAN bEnable)
{
    std::lock_guard<std::mutex> lock(s_viewsLock);
    VIEW_RECORD& r = record(psView);
    if (bEnable) {
        if (r.bRemovalHeld) {
            r.bRemovalHeld = false;
            return;
        }
        // After a partial failure this is false, so a later disable is sent at once, even during a
        // hold, and clears whatever was posted.
        r.bRegistered = bRegisterView(*psView);
        return;
    }
    if (s_bHoldRemovals && r.bRegistered) {
        r.bRemovalHeld = true;
        return;
    }
    vRemoveView(*psView);
    r.bRegistered = false;
    r.bRemovalHeld = false;
}

void S_TRANSDUCER_vHoldViewRemovals(BOOLEAN bHold)
{
    std::lock_guard<std::mutex> lock(s_viewsLock);
    s_bHoldRemovals = bHold != FALSE;
    if (s_bHoldRemovals)
        return;
    // Records stay in the list after removal, with both flags cleared, so a second FALSE sends
    // nothing.
    for (VIEW_RECORD& r : s_views) {
        if (!r.bRemovalHeld)
            continue;
        vRemoveView(*r.pView);
        r.bRegistered = false;
        r.bRemovalHeld = false;
    }
}

void S_TRANSDUCER_vRemoveHotItem(const TEXT_TABLE* pName, const VIEW_AND_SPLIT* pasPanes, U32 u32Count)
{
    S_TRANSDUCER_vForPanes(pasPanes, u32Count, [&](LAYER_ID view, SPLIT_WINDOW_TYPE split) {
        U_MENU_bUnregisterHotMenuItem(pName, view, split);
    });
}

void S_TRANSDUCER_vMainSelector(BOOLEAN bEnable, const TEXT_TABLE* pName, const TEXT_TABLE* pTab, MENU_PRIORITY prio,
                                FOURCHARID key, const MENU_CHOICES& c, MENU_USER_LEVEL level)
{
    if (bEnable)
        U_MENU_bRegisterMainSelectorMenu(pName, pTab, prio, key, c.u32Count, c.ppTexts, c.pu32Values, level);
    else
        U_MENU_bUnregisterMainMenuItem(pName, pTab);
}

BOOLEAN S_TRANSDUCER_bSuperUserMenus(void)
{
    BOOLEAN bOn = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("SMSU"), &bOn, nullptr, nullptr))
        return FALSE;
    return bOn ? TRUE : FALSE;
}

// A result of 0 may also be a stored 0; callers can't tell the two apart.
U32 S_TRANSDUCER_u32ReadKey(FOURCHARID key)
{
    U32 u32Value = 0;
    if (!H_DATABASE_bFetchU32(key, &u32Value, nullptr, nullptr))
        return 0;
    return u32Value;
}
