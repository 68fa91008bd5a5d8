// The walkers of the transducer database (see sonar/dsp/s_transducer.h):
// they run in the sonar history task and switch the sonar views and menus
// of the transducers in use on and off through the database's event
// tables, so they sit with those views and menus.
#include "sonar/dsp/s_transducer.h"

#include "kernel/lm_log.h"
#include "sonar/dsp/s_transducer_menus.h"
#include "sonar/dsp/s_transducer_tables.h"
#include "sonar/screens/s_transducer_events.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "sonar/ping/u_ping.h"
#include "sonar/screens/s_transducer_common.h"
#include "store/h_database.h"
#include "ui/power_key_icons.h" // SonarTab_icon

namespace {

constexpr U8 TRANSDUCER_DEFAULT_IMAGING = 15;
constexpr U8 TRANSDUCER_360 = 16;

bool bFetchU32(FOURCHARID key, U32* pu32Value)
{
    U32 u32Value = 0;
    if (!H_DATABASE_bFetchU32(key, &u32Value, nullptr, nullptr))
        return false;
    *pu32Value = u32Value;
    return true;
}

bool bFetchValidU32(FOURCHARID key, U32* pu32Value)
{
    U32 u32Value = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(key, &u32Value, &bValid, nullptr) || !bValid)
        return false;
    *pu32Value = u32Value;
    return true;
}

// The row of an id; an id outside the table reads as the unknown row 0.
const TRANSDUCER_SPECIFICS& row(U8 u8Id) { return s_sTransducerSpecifics[u8Id <= TRANSDUCER_LAST_ID ? u8Id : 0]; }

bool bIsSideLookingImaging(U32 u32Id) { return u32Id == 5 || u32Id == 9 || u32Id == 10; }
bool bIsDownLookingImaging(U32 u32Id) { return u32Id == 15 || u32Id == 17 || u32Id == 18; }

// Every source bit (0-3) the row needs is in the element selection.
bool bSourcesPresent(U32 u32RowSources, U32 u32Mask)
{
    const U32 u32Needed = u32RowSources & (ELEMENT_2D | ELEMENT_KV | ELEMENT_FV | ELEMENT_360);
    return (u32Needed & ~u32Mask) == 0;
}

bool bCompositeRowMatches(const SONAR_SOURCE_EVENT& r, U8 u8Id, U32 u32Mask)
{
    return r.u8TransducerId == ALL_TRANSDUCERS ||
           (r.u8TransducerId == u8Id && bSourcesPresent(r.u32SonarSources, u32Mask));
}

// The choices of "Connected Transducer": transducer 15 first, then the
// optional transducers except the 360 one. Built once: the menu item keeps
// pointing at these arrays while the menu task reads them.
struct TransducerChoices {
    const TEXT_TABLE* apNames[TRANSDUCER_COUNT];
    U32 au32Values[TRANSDUCER_COUNT];
    U32 u32Count;
};

const TransducerChoices& transducerChoices()
{
    static const TransducerChoices s_sChoices = [] {
        TransducerChoices c = {};
        c.apNames[c.u32Count] = s_sTransducerSpecifics[TRANSDUCER_DEFAULT_IMAGING].pString;
        c.au32Values[c.u32Count++] = TRANSDUCER_DEFAULT_IMAGING;
        for (U32 i = 0; i < 4; ++i) {
            const U8 u8Id = s_au8OptionalTransducer[i];
            if (row(u8Id).u8TransducerID == TRANSDUCER_360)
                continue;
            c.apNames[c.u32Count] = row(u8Id).pString;
            c.au32Values[c.u32Count++] = u8Id;
        }
        return c;
    }();
    return s_sChoices;
}

void vRegisterExpressMenus(const VIEW_AND_SPLIT* pasViews, U32 u32Count)
{
    for (U32 i = 0; i < u32Count; ++i)
        U_MENU_bRegisterExpressMenu(pasViews[i].eView, pasViews[i].eSplit);
}

// The imaging transducer whose frequencies the first enable offers: the
// down-looking one when there is one, else the side-looking one (even 0),
// else 15.
U32 u32FrequencyTransducer(void)
{
    U32 u32Id = 0;
    if (bFetchValidU32(FCID("YST2"), &u32Id) && u32Id != 0)
        return u32Id;
    if (bFetchValidU32(FCID("YST3"), &u32Id))
        return u32Id;
    return TRANSDUCER_DEFAULT_IMAGING;
}

template <typename ROW, U32 N>
void vCallAll(const ROW (&aRows)[N], BOOLEAN bEnable)
{
    for (const ROW& r : aRows)
        r.pvfEnableDisable(bEnable);
}

void vRemoveEverything(void)
{
    vCallAll(SonarCompositeEventBase, FALSE);
    vCallAll(TransducerDataBaseGyreview, FALSE);
    vCallAll(SonarComposite360EventBase, FALSE);
    vCallAll(TransducerDataBaseDownLooking, FALSE);
    vCallAll(TransducerDataBaseImaging, FALSE);
}

} // namespace

// ---- Walkers ----

void S_TRANSDUCER_vEnable(BOOLEAN bTransducerConnected)
{
    if (!bTransducerConnected) {
        U_MENU_bUnregisterTab(&txtTabSonar);
        S_TRANSDUCER_vSetCurrentTransducer(0, 0);
        S_TRANSDUCER_vSetCurrentTransducer(1, 0);
    } else if (S_TRANSDUCER_u8CurrentTransducer(0) == 0 && S_TRANSDUCER_u8CurrentTransducer(1) == 0) {
        // First enable since start or since a removal: what stays for the
        // whole connection.
        U_MENU_bRegisterTab(&txtTabSonar, SONAR_TAB_PRIORITY, &SonarTab_icon, M_BASIC);
        const TransducerChoices& c = transducerChoices();
        U_MENU_bRegisterMainSelectorMenu(&txtConnectedTransducer, &txtTabSonar, MENU_TRANSDUCER_SELECT, FCID("SSTS"),
                                         c.u32Count, c.apNames, c.au32Values, M_BASIC);
        vRegisterExpressMenus(All2DViews, All2DViewsCount);
        vRegisterExpressMenus(AllSideViews, AllSideViewsCount);
        vRegisterExpressMenus(AllKeelviewViews, AllKeelviewViewsCount);
        vMenuSideScanFrequency(u32FrequencyTransducer());
    }
    // With a transducer the walkers follow and bring most views back: the
    // views' removals wait for them. Without one everything goes at once.
    S_TRANSDUCER_vHoldViewRemovals(bTransducerConnected);
    vRemoveEverything();
}

void S_TRANSDUCER_vEndViewChanges(void) { S_TRANSDUCER_vHoldViewRemovals(FALSE); }

void S_TRANSDUCER_v2DEnable(U8 u8RequestedTransducer)
{
    if (u8RequestedTransducer != 0) {
        for (const TRANSDUCER_EVENT& r : TransducerDataBaseDownLooking) {
            if (r.u8TransducerId == u8RequestedTransducer || r.u8TransducerId == ALL_TRANSDUCERS)
                r.pvfEnableDisable(TRUE);
        }
    }
    S_TRANSDUCER_vSetCurrentTransducer(0, u8RequestedTransducer);
}

void S_TRANSDUCER_vImagingEnable(U8 u8RequestedTransducer)
{
    const NETWORK_CLIENT_STATE eState360 = U_PING_eGetNetworkClientState(SONAR_SOURCE_360);
    if (u8RequestedTransducer != 0) {
        const bool b360Gone = u8RequestedTransducer == TRANSDUCER_360 && eState360 == NETWORK_CLIENT_STATE_DISCONNECTED;
        const bool bDownLooking = bIsDownLookingImaging(u8RequestedTransducer);
        for (const TRANSDUCER_EVENT& r : TransducerDataBaseImaging) {
            if (r.u8TransducerId == ALL_TRANSDUCERS || r.u8TransducerId == u8RequestedTransducer)
                r.pvfEnableDisable(TRUE);
            // The 360 unit's own rows go with its server.
            if (b360Gone && r.u8TransducerId == TRANSDUCER_360)
                r.pvfEnableDisable(FALSE);
            // A down-looking transducer takes the side-looking transducers'
            // rows away; a side-looking call that follows brings them back.
            if (bDownLooking && bIsSideLookingImaging(r.u8TransducerId))
                r.pvfEnableDisable(FALSE);
        }
    }
    S_TRANSDUCER_vSetCurrentTransducer(1, u8RequestedTransducer);
}

void S_TRANSDUCER_vGyreviewEnable(U8 u8RequestedTransducer)
{
    if (u8RequestedTransducer == 0)
        return;
    for (const TRANSDUCER_EVENT& r : TransducerDataBaseGyreview) {
        if (r.u8TransducerId == u8RequestedTransducer || r.u8TransducerId == ALL_TRANSDUCERS)
            r.pvfEnableDisable(TRUE);
    }
}

void S_TRANSDUCER_vCompositeEnable(U8 u8RequestedTransducer, U32 u32RequestedTransducerElement)
{
    // The history task writes "YST3" before the walkers run; unwritten, no
    // side-looking transducer is in use.
    U32 u32SideImaging = 0;
    bFetchU32(FCID("YST3"), &u32SideImaging);
    const NETWORK_CLIENT_STATE eState360 = U_PING_eGetNetworkClientState(SONAR_SOURCE_360);
    const bool bSideFrom360 = u32SideImaging == TRANSDUCER_360;

    for (const SONAR_SOURCE_EVENT& r : SonarCompositeEventBase) {
        if (bCompositeRowMatches(r, u8RequestedTransducer, u32RequestedTransducerElement))
            r.pvfEnableDisable(TRUE);
        if (u8RequestedTransducer != TRANSDUCER_360 || r.u32SonarSources == ALL_SONAR_SOURCES)
            continue;
        const bool bHasFV = (r.u32SonarSources & ELEMENT_FV) != 0;
        const bool bHas360 = (r.u32SonarSources & ELEMENT_360) != 0;
        switch (eState360) {
        case NETWORK_CLIENT_STATE_INIT:
        case NETWORK_CLIENT_STATE_LOCAL:
            if (bHasFV && bSideFrom360)
                r.pvfEnableDisable(FALSE);
            break;
        case NETWORK_CLIENT_STATE_DISCONNECTED:
            if (bHas360 && (bSideFrom360 || !bHasFV))
                r.pvfEnableDisable(FALSE);
            break;
        default:
            break;
        }
    }
}

void S_TRANSDUCER_vComposite360Enable(U8 u8RequestedTransducer, U32 u32RequestedTransducerElement)
{
    for (const SONAR_SOURCE_EVENT& r : SonarComposite360EventBase) {
        if (bCompositeRowMatches(r, u8RequestedTransducer, u32RequestedTransducerElement))
            r.pvfEnableDisable(TRUE);
    }
}

void vMenuSideScanFrequency(U32 u32TransducerAdv)
{
    static const TEXT_TABLE* const s_ap455And800[2] = {&txt455kHz, &txt800kHz};
    static const U32 s_au32455And800[2] = {FCID("SSF4"), FCID("SSF5")};
    static const TEXT_TABLE* const s_ap455And262[2] = {&txt455kHz, &txt262kHz};
    static const U32 s_au32455And262[2] = {FCID("SSF4"), FCID("SSF3")};

    log_me("[%d]%s: imaging transducer %u\n", __LINE__, __func__, u32TransducerAdv);
    BOOLEAN bSent = FALSE;
    const char* pcOutcome = "removed";
    if (u32TransducerAdv == 10 || bIsDownLookingImaging(u32TransducerAdv)) {
        bSent = U_MENU_bRegisterMainSelectorMenu(&txtImagingFrequency, &txtTabSonar, MENU_SIDE_VIEW_FREQUENCY_SELECT,
                                                 FCID("YSSF"), 2, s_ap455And800, s_au32455And800, M_BASIC);
        pcOutcome = "455/800 kHz";
    } else if (u32TransducerAdv == 5) {
        bSent = U_MENU_bRegisterMainSelectorMenu(&txtImagingFrequency, &txtTabSonar, MENU_SIDE_VIEW_FREQUENCY_SELECT,
                                                 FCID("YSSF"), 2, s_ap455And262, s_au32455And262, M_BASIC);
        pcOutcome = "455/262 kHz";
    } else {
        bSent = U_MENU_bUnregisterMainMenuItem(&txtImagingFrequency, &txtTabSonar);
    }
    log_me("[%d]%s: imaging frequency %s, menu call %s\n", __LINE__, __func__, pcOutcome,
           bSent ? "sent" : "not sent");
}
