// The entry points of the engine and gauge pages (see gui.h).
//
// Visibility. A page is shown by the view task while its display flag
// ("IVND", "IVNG", "IVNE", "IVN1") is true; the user's choice in the
// "Views" menu is its saved visibility key ("SVND", "SVNG", "SVNE",
// "SVN1"). The choice reaches the display flag only while NMEA 2000 data is
// available ("SNID" non-zero); simulation and point of sale count as data
// available, and there the one-engine page is shown by default. "SNID" 0
// hides all four pages once, remembering the saved choices; the next
// non-zero "SNID" restores them. The tick writes "SNID" from the source
// layer's liveness and the engine pages' saved keys from the engine count.
#include "gauges/gui.h"
#include "gauges/gui_private.h"

#include "gauges/nmea2kdata.h"
#include "gauges/pages.h"
#include "gauges/viewframe.h"

#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/nmea2kdataoffset.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "system/model.h"
#include "ui/t_view.h"
#include "ui/u_menu_client.h"

#include <tuple>
#include <cstring>

// Repeats one string in 22 language columns, so a table lookup by current language gives the same
// text in each column.
#define TXT22(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

constexpr MBOX VIEW_TASK_MAILBOX = 5;
constexpr PRIORITY UI_ERROR_MAIL_PRIORITY = 3;
constexpr U32 TICK_MS = 1000;

const TEXT_TABLE txtDataBox = TXT22("NMEA2K Data Box");
const TEXT_TABLE txtGaugeView = TXT22("NMEA2K Gauge View");
const TEXT_TABLE txtEngineView = TXT22("NMEA2K Two Engine View");
const TEXT_TABLE txtOneEngineView = TXT22("NMEA2K One Engine View");
const TEXT_TABLE txtSimulation = TXT22("Simulation");
const TEXT_TABLE txtAccessoryRequired = TXT22("Optional Accessory Required to Support This View");
const TEXT_TABLE txtHidden = TXT22("Hidden");
const TEXT_TABLE txtVisible = TXT22("Visible");
// Runs parallel to s_u32ViewSelectionValues: index 0 is "Hidden" with value 0, index 1 is
// "Visible" with value 1. The chosen value lands in the saved key, where vSavedToFlag takes
// non-zero as shown, so both arrays must keep the same order.
const TEXT_TABLE* const s_aViewSelectionStrings[2] = {&txtHidden, &txtVisible};
const U32 s_u32ViewSelectionValues[2] = {0, 1};

typedef DisplayView<CZarnelNMEA2KDataView> DataBoxPage;
typedef DisplayView<CZarnelNMEA2KGaugeView> GaugePage;
typedef DisplayView<CZarnelNMEA2KEngineView> EnginePage;
typedef DisplayView<CZarnelNMEA2KOneEngineView> OneEnginePage;

// ---- Process-wide state ----

CView* s_pMEA2KDataView = nullptr;
CView* s_pMEA2KGaugeView = nullptr;
CView* s_pMEA2KEngineView = nullptr;
CView* s_pMEA2KOneEngineView = nullptr;
CViewMgr* s_ViewMgr = nullptr;
// TRUE while the "Views" selectors and data offset menus count as registered. vConnectionRule
// tests it so that repeated "SNID" messages of the same value neither register nor unregister them
// twice.
BOOLEAN s_bViewSelectionRegistered = FALSE;
// The four visibility variables hold the last known choice for each page, also while the pages are
// hidden, and are what a reconnect writes back to the display flags. Engine1 belongs to the
// one-engine page and Engine2 to the two-engine page.
BOOLEAN s_bDataBoxVisibility = TRUE;
BOOLEAN s_bGaugeVisibility = TRUE;
BOOLEAN s_bEngine1Visibility = TRUE;
BOOLEAN s_bEngine2Visibility = FALSE;
// Timer value at the last tick that did its work; see GUI_OnTick.
U32 u32TimeLast = 0;
// Engine count last acted on. 0xFF cannot equal a count limited to 2, so the first tick outside
// simulation writes the engine pages' saved keys whatever the count is.
U8 u8EngineDetected = 0xFF;
// Makes the tick write the simulation defaults once, so that later ticks do not overwrite what the
// user picks in the "Views" menu.
BOOLEAN bSimulationInited = FALSE;
// The "SNID" value last handled by vConnectionRule, not the one in the store. vSavedToFlag uses it
// to decide whether a choice may reach the display flag.
U32 u32NMEA2KConnectStat = 0;
// TRUE from the hiding on a zero "SNID" until the next non-zero one. It keeps a second zero from
// hiding again and tells the next non-zero value to restore.
BOOLEAN bIsAllN2KViewSetInvisible = FALSE;
// TRUE after a restore, until the next hiding. While it is set, further non-zero "SNID" messages
// leave saved keys and flags alone.
BOOLEAN bN2KViewRestored = FALSE;
// The unit changes handled, for the tests. It lives as long as the process:
// the view task may handle one while the process's exit runs the static
// destructors.
std::vector<U32>& s_unitChanges = *new std::vector<U32>;

// ---- Keys ----

constexpr FOURCHARID KEY_SNID = FCID("SNID");
constexpr FOURCHARID KEY_IERD = FCID("IERD");
constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_TALR = FCID("TALR");
constexpr FOURCHARID KEY_SVND = FCID("SVND");
constexpr FOURCHARID KEY_SVNG = FCID("SVNG");
constexpr FOURCHARID KEY_SVNE = FCID("SVNE");
constexpr FOURCHARID KEY_SVN1 = FCID("SVN1");
constexpr FOURCHARID KEY_IVND = FCID("IVND");
constexpr FOURCHARID KEY_IVNG = FCID("IVNG");
constexpr FOURCHARID KEY_IVNE = FCID("IVNE");
constexpr FOURCHARID KEY_IVN1 = FCID("IVN1");
constexpr FOURCHARID KEY_SUPN = FCID("SUPN");
constexpr FOURCHARID KEY_SUFR = FCID("SUFR");

// Slot defaults by key number ("SR" + number), in the order the run start
// reads them: data box, two engines, one engine, gauge.
struct SlotDefault {
    // Even number after "SR". pPageOfSlotKey finds the page by this number, so an entry must stay
    // within its page's range.
    U32 u32KeyNum;
    // Item shown when the store holds no usable one for the slot.
    DATA_ID id;
};

// An entry's position is its slot number on the page: key 62 is slot 0, key 64 slot 1, up to key
// 92 as slot 15. Reordering the entries would move saved items to other slots.
const SlotDefault s_dataBoxDefaults[] = {
    {62, DI_DEPTH},
    {64, DI_SPEED_OVER_GROUND_GPS_SPEED},
    {66, DI_COURSE_OVER_GROUND_TRUE},
    {68, DI_PITCH},
    {70, DI_SPEED_THROUGH_WATER},
    {72, DI_BAROMETRIC_PRESSURE},
    {74, DI_SEA_TEMPERATURE},
    {76, DI_AIR_TEMPERATURE_OUTSIDE},
    {78, DI_HUMIDITY_OUTSIDE},
    {80, DI_APPARENT_WIND_SPEED},
    {82, DI_APPARENT_WIND_ANGLE},
    {84, DI_TRUE_WIND_SPEED},
    {86, DI_TRUE_WIND_ANGLE},
    {88, DI_CURRENT_LOCAL_TIME},
    {90, DI_CURRENT_LOCAL_DATE},
    {92, DI_UTC_TIME},
};
// Slots 0 to 6. Slots 7 and 8 of this page are the engine speeds, set in GUI_bRunStart without a
// key.
const SlotDefault s_engineDefaults[] = {
    {28, DI_TANK_FUEL0_LEVEL},    {30, DI_AIR_TEMPERATURE_OUTSIDE},     {32, DI_ENGINE0_TEMPERATURE},
    {34, DI_ENGINE1_TEMPERATURE}, {36, DI_SPEED_OVER_GROUND_GPS_SPEED}, {38, DI_COURSE_OVER_GROUND_TRUE},
    {40, DI_SPEED_THROUGH_WATER},
};
// Slots 0 to 6 of the one-engine page; slot 7 is the engine speed, set in GUI_bRunStart.
const SlotDefault s_oneEngineDefaults[] = {
    {46, DI_TANK_FUEL0_LEVEL},    {48, DI_AIR_TEMPERATURE_OUTSIDE},     {50, DI_ENGINE0_TEMPERATURE},
    {52, DI_ENGINE1_TEMPERATURE}, {54, DI_SPEED_OVER_GROUND_GPS_SPEED}, {56, DI_COURSE_OVER_GROUND_TRUE},
    {58, DI_SPEED_THROUGH_WATER},
};
const SlotDefault s_gaugeDefaults[] = {
    {2, DI_AIR_TEMPERATURE_OUTSIDE},
    {4, DI_SPEED_OVER_GROUND_GPS_SPEED},
    {6, DI_SPEED_THROUGH_WATER},
    {8, DI_SEA_TEMPERATURE},
    {10, DI_TRUE_WIND_SPEED},
    {12, DI_APPARENT_WIND_SPEED},
    {14, DI_COURSE_OVER_GROUND_TRUE},
    {16, DI_HEADING_TRUE},
    {18, DI_DEPTH},
    {20, DI_CURRENT_LOCAL_TIME},
    {22, DI_POSITION_1},
    {24, DI_PITCH},
    {26, DI_ROLL},
};

// Writes only to the store. A page on display takes the new items when the slot keys' messages
// reach GUI_vHandleNewData.
template <size_t N> void vWriteDefaults(const SlotDefault (&defaults)[N])
{
    for (const SlotDefault& d : defaults)
        H_DATABASE_bUpdateValueU32(GAUGES_fcidSlotKey(d.u32KeyNum), (U32)d.id, P_NORMAL);
}

// Fills slots 0 to N - 1 from the store, with the table's defaults as fallback. N comes from the
// array itself, so adding a table entry adds a slot.
template <size_t N> void vLoadSlots(CView* pPage, const SlotDefault (&defaults)[N])
{
    for (U32 i = 0; i < N; ++i) {
        const FOURCHARID key = GAUGES_fcidSlotKey(defaults[i].u32KeyNum);
        U32 u32Id = 0;
        BOOLEAN bValid = FALSE;
        // A saved item counts only if the key exists, is marked valid and lies in 1 to DI_MAX - 1.
        // With 0 saved under key 64, for example, data box slot 1 gets
        // DI_SPEED_OVER_GROUND_GPS_SPEED.
        if (H_DATABASE_bFetchU32(key, &u32Id, &bValid, nullptr) && bValid && u32Id >= 1 && u32Id < DI_MAX) {
            pPage->SetSource((DATA_ID)u32Id, i);
        } else {
            pPage->SetSource(defaults[i].id, i);
            // The default is also saved, so that the store and the page agree and the next start
            // finds a usable item.
            H_DATABASE_bUpdateValueU32(key, (U32)defaults[i].id, P_NORMAL);
        }
    }
}

// The default stands in only for a failed fetch; the valid mark is not asked for, so a caller that
// needs it must fetch for itself.
U32 u32Fetch(FOURCHARID key, U32 u32Default)
{
    U32 u = 0;
    return H_DATABASE_bFetchU32(key, &u, nullptr, nullptr) ? u : u32Default;
}

bool bSimOrPos(U32 u32State) { return u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE; }

// The key's name is the page's menu text: the view task names its "Views"
// entry with it. The store only reads the table.
void vWriteFlag(FOURCHARID key, BOOLEAN b, const TEXT_TABLE* pText)
{
    H_DATABASE_bUpdateEverythingBoolean(key, b, P_NORMAL, D_UNKNOWN, const_cast<const char* (*)[DB_NUM_LANGUAGES]>(pText),
                                        DB_TIMEOUT_NEVER);
}

// Creates a page, registers its layer under the display flag and hands the page to the view
// manager. The static DrawCallback has no page argument here, and s_pInstance is kept so that
// GUI_bStop can delete the page.
template <class Page> CView* pMakePage(FOURCHARID fcidFlag)
{
    Page* p = new Page();
    if (p == nullptr)
        return nullptr;
    U_VIEW_bRegisterLayer(Page::DrawCallback, (LAYER_ID)Page::VIEW_ID, USED_BY_NONE, 0, fcidFlag, TRUE, nullptr,
                          &txtSimulation, &txtAccessoryRequired);
    CViewMgr::GetInstance()->AddDisplayView(p);
    Page::s_pInstance = p;
    return p;
}

// The page that owns a slot key, or null.
CView* pPageOfSlotKey(FOURCHARID key)
{
    // The key's first character sits in the lowest byte. "SR46" thus gives 'S', 'R', '4' and '6'
    // in turn, the number 46 and so the one-engine page.
    const char c0 = (char)(key & 0xFF), c1 = (char)(key >> 8 & 0xFF);
    const char d0 = (char)(key >> 16 & 0xFF), d1 = (char)(key >> 24 & 0xFF);
    if (c0 != 'S' || c1 != 'R' || d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9')
        return nullptr;
    const U32 n = (U32)(d0 - '0') * 10 + (U32)(d1 - '0');
    // Slot keys are the even numbers 2 to 92. "SR94", though subscribed to, ends here and is not
    // treated as a slot.
    if (n % 2 != 0 || n < 2 || n > 92)
        return nullptr;
    // Each page owns one run of numbers: 2 to 26 gauge, 28 to 44 two engines, 46 to 60 one engine,
    // 62 to 92 data box. The runs reach past some default tables: 42, 44 and 60 have no entry
    // there. The result is also null while the owning page has not been made.
    if (n <= 26)
        return s_pMEA2KGaugeView;
    if (n <= 44)
        return s_pMEA2KEngineView;
    if (n <= 60)
        return s_pMEA2KOneEngineView;
    return s_pMEA2KDataView;
}

// Passes a changed unit on in three steps: the data object is told first, then the static part of
// the page on display is marked for redrawing, then every existing page adjusts its ranges, shown
// or not.
void vUnitChange(U32 u32DataType, U32 u32Unit)
{
    s_unitChanges.push_back(u32DataType);
    CNMEA2kData::pGetInstance()->vHandleUnitChanged(u32DataType, u32Unit);
    GUI_vSetRedrawStaticPart();
    // The page pointers are null until GUI_bRunStart has made the pages, while the subscriptions
    // are already placed in GUI_bStart.
    for (CView* p : {s_pMEA2KGaugeView, s_pMEA2KDataView, s_pMEA2KEngineView, s_pMEA2KOneEngineView})
        if (p != nullptr)
            p->vAdjustDIRange();
}

struct ViewSelector {
    const TEXT_TABLE* pText;
    // Equal to the page's layer number in GAUGES_pPage, 67 to 70.
    MENU_PRIORITY prio;
    // The saved key, not the display flag: a choice in the menu passes through GUI_vHandleNewData
    // and vSavedToFlag before it shows.
    FOURCHARID key;
};
// Registration order: two engines, one engine, data box, gauge.
const ViewSelector s_selectors[] = {
    {&txtEngineView, (MENU_PRIORITY)69, KEY_SVNE},
    {&txtOneEngineView, (MENU_PRIORITY)70, KEY_SVN1},
    {&txtDataBox, (MENU_PRIORITY)67, KEY_SVND},
    {&txtGaugeView, (MENU_PRIORITY)68, KEY_SVNG},
};

// Leaves *pb as it was when the key cannot be fetched, so the choice already in memory survives.
void vReadSaved(FOURCHARID key, BOOLEAN* pb)
{
    BOOLEAN b = FALSE;
    if (H_DATABASE_bFetchBoolean(key, &b, nullptr, nullptr))
        *pb = b;
}

// Acts on a "SNID" message. Example in normal run with "SVN1" TRUE: 0 stores TRUE in
// s_bEngine1Visibility and writes "IVN1" FALSE; a following 1 writes "IVN1" TRUE from that
// variable and registers the menus again if they were taken away.
void vConnectionRule(U32 u32Value, U32 u32State)
{
    // Kept before any return below, since later saved-key messages are judged by it.
    u32NMEA2KConnectStat = u32Value;
    if (u32Value == 0) {
        if (s_bViewSelectionRegistered) {
            for (const TEXT_TABLE* p : {&txtEngineView, &txtOneEngineView, &txtGaugeView, &txtDataBox})
                U_MENU_bUnregisterMainMenuItem(p, T_VIEW_pViewsTabName);
            GUI_vUnRegisterDataOffsetMenus(TRUE);
            s_bViewSelectionRegistered = FALSE;
        }
        // Simulation and point of sale lose the menus but keep their pages. The second condition
        // matters as well: without it, each further zero would write the four flags again.
        if (bSimOrPos(u32State) || bIsAllN2KViewSetInvisible)
            return;
        // The choices are fetched into the variables here because the restore below writes the
        // flags from the variables, not from the saved keys.
        vReadSaved(KEY_SVNE, &s_bEngine2Visibility);
        vReadSaved(KEY_SVN1, &s_bEngine1Visibility);
        vReadSaved(KEY_SVNG, &s_bGaugeVisibility);
        vReadSaved(KEY_SVND, &s_bDataBoxVisibility);
        vWriteFlag(KEY_IVND, FALSE, &txtDataBox);
        vWriteFlag(KEY_IVNG, FALSE, &txtGaugeView);
        vWriteFlag(KEY_IVNE, FALSE, &txtEngineView);
        vWriteFlag(KEY_IVN1, FALSE, &txtOneEngineView);
        bIsAllN2KViewSetInvisible = TRUE;
        bN2KViewRestored = FALSE;
        return;
    }
    // A hiding came before, so the flags are written back from memory. A choice changed while
    // hidden is included, because vSavedToFlag updates the variable even when it holds back the
    // flag.
    if (bIsAllN2KViewSetInvisible) {
        bIsAllN2KViewSetInvisible = FALSE;
        vWriteFlag(KEY_IVND, s_bDataBoxVisibility, &txtDataBox);
        vWriteFlag(KEY_IVNG, s_bGaugeVisibility, &txtGaugeView);
        vWriteFlag(KEY_IVNE, s_bEngine2Visibility, &txtEngineView);
        vWriteFlag(KEY_IVN1, s_bEngine1Visibility, &txtOneEngineView);
        // A fresh unit comes here without saved choices: they are made from
        // the pages shown, or the "Views" rows would offer no choice.
        for (const auto& [key, b, pText] : {std::tuple{KEY_SVND, s_bDataBoxVisibility, &txtDataBox},
                                            std::tuple{KEY_SVNG, s_bGaugeVisibility, &txtGaugeView},
                                            std::tuple{KEY_SVNE, s_bEngine2Visibility, &txtEngineView},
                                            std::tuple{KEY_SVN1, s_bEngine1Visibility, &txtOneEngineView}})
            if (!H_DATABASE_bFetch(key, nullptr, nullptr, nullptr))
                vWriteFlag(key, b, pText);
        bN2KViewRestored = TRUE;
    } else if (!bN2KViewRestored) {
        // Reached when a non-zero value arrives with no hiding before it, for instance after a
        // zero that was ignored in simulation. This branch writes no display flags itself and
        // leaves bN2KViewRestored FALSE, so it runs again on the next non-zero message.
        struct Saved {
            FOURCHARID key;
            BOOLEAN* pb;
            const TEXT_TABLE* pText;
            // Written to the saved key, not to *pb, when no valid choice exists; the variable and
            // the display flag follow when that key's message is handled.
            BOOLEAN bDefault;
        };
        const Saved saved[] = {
            {KEY_SVNE, &s_bEngine2Visibility, &txtEngineView, (BOOLEAN)(bSimOrPos(u32State) ? TRUE : FALSE)},
            {KEY_SVN1, &s_bEngine1Visibility, &txtOneEngineView, TRUE},
            {KEY_SVND, &s_bDataBoxVisibility, &txtDataBox, TRUE},
            {KEY_SVNG, &s_bGaugeVisibility, &txtGaugeView, TRUE},
        };
        for (const Saved& s : saved) {
            BOOLEAN b = FALSE, bValid = FALSE;
            if (H_DATABASE_bFetchBoolean(s.key, &b, &bValid, nullptr) && bValid)
                *s.pb = b;
            else
                vWriteFlag(s.key, s.bDefault, s.pText);
        }
    }
    // Stands after both branches, so the menus return whether the pages were restored or not.
    if (!s_bViewSelectionRegistered) {
        for (const ViewSelector& s : s_selectors)
            U_MENU_bRegisterMainSelectorMenu(s.pText, T_VIEW_pViewsTabName, s.prio, s.key, 2, s_aViewSelectionStrings,
                                             s_u32ViewSelectionValues, M_BASIC);
        GUI_vRegisterDataOffsetMenus(TRUE);
        s_bViewSelectionRegistered = TRUE;
    }
}

// Takes over a change of a saved key. The variable is updated in any case, the display flag only
// while data counts as available; otherwise choosing "Visible" with the gateway gone would bring
// up a page that the zero "SNID" has hidden.
void vSavedToFlag(U32 u32Value, U32 u32State, BOOLEAN* pb, FOURCHARID flag)
{
    *pb = u32Value != 0 ? TRUE : FALSE;
    if (u32NMEA2KConnectStat != 0 || bSimOrPos(u32State))
        H_DATABASE_bUpdateValueBoolean(flag, *pb, P_NORMAL);
}

} // namespace

// ---- The view task ----

BOOLEAN GUI_bStart(void)
{
    // The singletons and the data objects are set up before the first subscription, because the
    // messages it brings are handled with them.
    s_ViewMgr = CViewMgr::GetInstance();
    CDataSource::Init();
    CNMEA2kData::pGetInstance()->vInitiaze();
    auto sub = [](FOURCHARID key, BOOLEAN bEveryWrite) {
        H_DATABASE_bRegisterForDataWithConditions(key, VIEW_TASK_MAILBOX, TRUE, FALSE, bEveryWrite);
    };
    for (FOURCHARID k : {FCID("SUTE"), FCID("YUDP"), FCID("SUDP"), FCID("SUSP"), FCID("SUDS")})
        sub(k, FALSE);
    sub(KEY_SUFR, TRUE);
    sub(KEY_SUPN, FALSE);
    // Covers the slot keys of all four pages, including 42, 44 and 60, which have no default
    // entry.
    for (U32 n = 2; n <= 92; n += 2)
        sub(GAUGES_fcidSlotKey(n), FALSE);
    sub(FCID("SR94"), FALSE);
    sub(FCID("SSAC"), FALSE);
    for (FOURCHARID k : {FCID("SOD1"), FCID("SOD2"), FCID("SOHD"), FCID("SOTP"), FCID("SOAX"), FCID("SOT0"),
                         FCID("SOT1"), FCID("SOT2"), FCID("SOT3"), FCID("SOSW")})
        sub(k, FALSE);
    // Asks for every write, unlike most keys here, since GUI_bRunStart writes 0 and relies on
    // vConnectionRule seeing it even if the store held 0 before. The tick in turn writes this key
    // only on a change.
    sub(KEY_SNID, TRUE);
    for (FOURCHARID k : {KEY_IERD, KEY_SVND, KEY_SVNG, KEY_SVN1, KEY_SVNE, KEY_IVND, KEY_IVNG, KEY_IVN1, KEY_IVNE})
        sub(k, FALSE);
    return TRUE;
}

// Makes the pages, fills their slots and then writes "SNID" 0, which starts the visibility rules
// from the hidden state. GUI_bStart must have subscribed by then, or that first 0 would go
// unhandled.
BOOLEAN GUI_bRunStart(void)
{
    s_pMEA2KDataView = pMakePage<DataBoxPage>(KEY_IVND);
    s_pMEA2KEngineView = pMakePage<EnginePage>(KEY_IVNE);
    s_pMEA2KGaugeView = pMakePage<GaugePage>(KEY_IVNG);
    s_pMEA2KOneEngineView = pMakePage<OneEnginePage>(KEY_IVN1);
    // Set although no selector is registered here: the 0 written to "SNID" below makes
    // vConnectionRule clear it, and the first non-zero value then registers the menus. A non-zero
    // value handled before that 0 would find it TRUE and register nothing.
    s_bViewSelectionRegistered = TRUE;
    if (s_pMEA2KDataView != nullptr)
        vLoadSlots(s_pMEA2KDataView, s_dataBoxDefaults);
    if (s_pMEA2KEngineView != nullptr) {
        vLoadSlots(s_pMEA2KEngineView, s_engineDefaults);
        // Engine speeds have no slot key, so these slots are set at each start and cannot be
        // changed through the store.
        s_pMEA2KEngineView->SetSource(DI_ENGINE0_RPM, 7);
        s_pMEA2KEngineView->SetSource(DI_ENGINE1_RPM, 8);
    }
    if (s_pMEA2KOneEngineView != nullptr) {
        vLoadSlots(s_pMEA2KOneEngineView, s_oneEngineDefaults);
        s_pMEA2KOneEngineView->SetSource(DI_ENGINE0_RPM, 7);
    }
    if (s_pMEA2KGaugeView != nullptr)
        vLoadSlots(s_pMEA2KGaugeView, s_gaugeDefaults);
    CViewSelectMenu::pGetInstance()->vRegisterMenuItem();
    H_DATABASE_bUpdateValueU32(KEY_SNID, 0, P_NORMAL);
    return TRUE;
}

BOOLEAN GUI_bStop(void)
{
    delete DataBoxPage::s_pInstance;
    delete GaugePage::s_pInstance;
    delete EnginePage::s_pInstance;
    delete OneEnginePage::s_pInstance;
    G_TRUETYPE_vRemoveList();
    return TRUE;
}

// Does its work at most once a second, however often it is called: it settles "SNID", then the
// engine pages' saved keys, then passes the tick to the view manager. The results come back as
// messages to GUI_vHandleNewData.
void GUI_OnTick(void)
{
    const U32 t = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    // The unsigned difference stays right when the timer wraps: from 0xFFFFFF00 to 0x00000300 it
    // is 0x400, or 1024 ms, and the tick runs.
    if (t - u32TimeLast < TICK_MS)
        return;
    u32TimeLast = t;
    // A missing "IERD" reads as 0, which rules out availability outside simulation and point of
    // sale.
    const U32 u32Ierd = u32Fetch(KEY_IERD, 0);
    const U32 u32State = u32Fetch(KEY_CCST, STATE_STARTUP);
    const U32 u32Snid = u32Fetch(KEY_SNID, 0);
    NMEA2kSource_bDataRefresh(0);
    // Simulation and point of sale show the pages without a gateway.
    const bool bAvailable =
        bSimOrPos(u32State) ||
        ((NMEA2kSource_bIsNMEA2kGatewayConnected() || NMEA2kSource_bIsSourceValid()) && u32Ierd == 1);
    // Writes on a difference only, as each write of "SNID" asks for a message and so another run
    // of vConnectionRule. A stored value other than 0 or 1 is also brought back to one of them.
    if ((bAvailable ? 1u : 0u) != u32Snid) {
        log_me("engine and gauge pages: NMEA 2000 data %s (\"SNID\" %u)", bAvailable ? "available" : "gone",
               bAvailable ? 1u : 0u);
        H_DATABASE_bUpdateValueU32(KEY_SNID, bAvailable ? 1 : 0, P_NORMAL);
    }
    if (bSimOrPos(u32State)) {
        if (!bSimulationInited) {
            bSimulationInited = TRUE;
            H_DATABASE_bUpdateValueBoolean(KEY_SVNE, FALSE, P_NORMAL);
            H_DATABASE_bUpdateValueBoolean(KEY_SVN1, TRUE, P_NORMAL);
            // The saved keys reach the display flags only when they change,
            // and the flags may hold the layers' defaults (all shown) or the
            // hiding of a start outside simulation: set them here as well.
            s_bEngine2Visibility = FALSE;
            // The variables are set together with the flags, so that a restore in vConnectionRule
            // writes these choices and not older ones.
            s_bEngine1Visibility = TRUE;
            H_DATABASE_bUpdateValueBoolean(KEY_IVNE, FALSE, P_NORMAL);
            H_DATABASE_bUpdateValueBoolean(KEY_IVN1, TRUE, P_NORMAL);
        }
    } else {
        U32 n = NMEA2kSource_u32GetEngineCount();
        // Two is the most the pages can show; three engines are handled as two.
        if (n > 2)
            n = 2;
        // Acts only when the count changes, so a user's choice holds while it stays the same. Two
        // engines turn both engine pages on, one engine turns on only the one-engine page, and
        // none turns both off.
        if (n != u8EngineDetected) {
            H_DATABASE_bUpdateValueBoolean(KEY_SVNE, n == 2 ? TRUE : FALSE, P_NORMAL);
            H_DATABASE_bUpdateValueBoolean(KEY_SVN1, n >= 1 ? TRUE : FALSE, P_NORMAL);
            u8EngineDetected = (U8)n;
        }
    }
    CViewMgr::GetInstance()->OnTick();
}

// Handles one changed key from the store. Slot keys are sorted out first because they are a
// numbered range; the others go through the switch, and unknown keys are ignored.
void GUI_vHandleNewData(const MESSAGE_NEW_DATA* pData)
{
    if (pData == nullptr)
        return;
    const U32 u32State = u32Fetch(KEY_CCST, STATE_STARTUP);
    const FOURCHARID key = pData->FourCharId;
    // The value is read in both forms before its type is known: offsets use the float, while
    // units, visibility and "SNID" use the integer.
    const U32 v = pData->dbValue.u32Val;
    const float f = pData->dbValue.fVal;
    if (CView* pPage = pPageOfSlotKey(key)) {
        // No item is passed along; the page is only told that its slots' sources have changed. If
        // the page does not exist, the key falls through to the switch and is ignored there.
        pPage->UpdateDataSource();
        return;
    }
    switch (key) {
    case FCID("SOD1"): CDataSource::SetOffset(CDataSource::s_Offset_Depth1DataIdList, f); break;
    case FCID("SOAX"):
    case FCID("SOT0"):
    case FCID("SOT1"):
    case FCID("SOT2"):
    case FCID("SOT3"):
    case FCID("SOTP"): CDataSource::SetOffset(CDataSource::s_Offset_TempWaterDataIdList, f); break;
    case FCID("SOHD"): CDataSource::SetOffset(CDataSource::s_Offset_HeadingDataIdList, f); break;
    case FCID("SOSW"): CDataSource::SetOffset(CDataSource::s_Offset_STWDataIdList, f); break;
    case FCID("SUTE"): vUnitChange(D_TEMPERATURE, v); break;
    case FCID("SUSP"): vUnitChange(D_SPEED, v); break;
    case FCID("SUDS"): vUnitChange(D_DISTANCE, v); break;
    case FCID("SUCP"): vUnitChange(D_HEADING, v); break;
    case FCID("SUDP"):
    case FCID("YUDP"): vUnitChange(D_DEPTH, v); break;
    case FCID("SIDF"): vUnitChange(D_DATETIME, v); break;
    // One time format key governs two data types, so both must be told.
    case FCID("SITF"):
        vUnitChange(D_TIME, v);
        vUnitChange(D_LONG_TIME, v);
        break;
    case FCID("SUPN"): vUnitChange(D_PRESSURE, v); break;
    case FCID("SUFR"): vUnitChange(D_VOLUME, v); break;
    case KEY_SVND: vSavedToFlag(v, u32State, &s_bDataBoxVisibility, KEY_IVND); break;
    case KEY_SVNG: vSavedToFlag(v, u32State, &s_bGaugeVisibility, KEY_IVNG); break;
    case KEY_SVNE: vSavedToFlag(v, u32State, &s_bEngine2Visibility, KEY_IVNE); break;
    case KEY_SVN1: vSavedToFlag(v, u32State, &s_bEngine1Visibility, KEY_IVN1); break;
    case KEY_CVEW:
        // The old sub-menu items are removed before the menu is built anew for the view now shown.
        CReadout::pGetInstance()->unRegisterALLReadoutSubMenuItems(0);
        CReadout::pGetInstance()->UpdateMenuItems();
        break;
    case KEY_SNID: vConnectionRule(v, u32State); break;
    default: break;
    }
}

// Marks only the page on display. "CVEW" may name a view of another kind, for which GAUGES_pPage
// returns null and nothing happens; a stored -1 becomes 0xFFFFFFFF and ends the same way.
void GUI_vSetRedrawStaticPart(void)
{
    S32 s32View = -1;
    if (!H_DATABASE_bFetchS32(KEY_CVEW, &s32View, nullptr, nullptr))
        return;
    if (CView* p = GAUGES_pPage((U32)s32View))
        p->vSetRedrawStaticPart();
}

// Puts slots, units and offsets back to their defaults and empties the source list and the data
// store. Pages are not touched directly: they follow through the messages of the keys written
// here.
void GUI_vRestoreSlotsDefault(void)
{
    vWriteDefaults(s_dataBoxDefaults);
    vWriteDefaults(s_engineDefaults);
    // Factory slots of the one-engine page: the second temperature slot
    // shows engine 1 as well, and the last slot keeps its key.
    static const SlotDefault oneEngineFactory[] = {
        {46, DI_TANK_FUEL0_LEVEL},    {48, DI_AIR_TEMPERATURE_OUTSIDE},     {50, DI_ENGINE0_TEMPERATURE},
        {52, DI_ENGINE0_TEMPERATURE}, {54, DI_SPEED_OVER_GROUND_GPS_SPEED}, {56, DI_COURSE_OVER_GROUND_TRUE},
        {58, DI_SPEED_THROUGH_WATER},
    };
    vWriteDefaults(oneEngineFactory);
    vWriteDefaults(s_gaugeDefaults);
    NMEA2kSource_vRemoveAllSouceList();
    DataMgr_vRemoveAllData();
    U32 u32Snid = 0, u32State = 1;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(KEY_SNID, &u32Snid, &bValid, nullptr))
        u32Snid = 0;
    if (!H_DATABASE_bFetchU32(KEY_CCST, &u32State, &bValid, nullptr))
        u32State = 1;
    if (u32Snid == 1 && bValid) {
        // With data available, the engine pages are shown only in simulation or point of sale; the
        // data box and gauge pages are shown in any case.
        const BOOLEAN s = bSimOrPos(u32State) ? TRUE : FALSE;
        vWriteFlag(KEY_IVN1, s, &txtOneEngineView);
        vWriteFlag(KEY_SVN1, s, &txtOneEngineView);
        vWriteFlag(KEY_IVNE, s, &txtEngineView);
        vWriteFlag(KEY_SVNE, s, &txtEngineView);
        vWriteFlag(KEY_IVND, TRUE, &txtDataBox);
        vWriteFlag(KEY_IVNG, TRUE, &txtGaugeView);
    } else if (u32State == STATE_NORMAL_RUN || bSimOrPos(u32State)) {
        // Without data only the display flags are cleared. The saved keys stay, so a later
        // connection can still bring the choices back.
        vWriteFlag(KEY_IVND, FALSE, &txtDataBox);
        vWriteFlag(KEY_IVNG, FALSE, &txtGaugeView);
        vWriteFlag(KEY_IVNE, FALSE, &txtEngineView);
        vWriteFlag(KEY_IVN1, FALSE, &txtOneEngineView);
    }
    s_bViewSelectionRegistered = TRUE;
    // The model decides two units: psi and US gallons for a domestic one, kPa and litres for
    // others.
    const bool bDomestic = MODEL_bDomesticModel();
    H_DATABASE_bUpdateValueU32(KEY_SUPN, bDomestic ? U_PSI : U_KPA, P_NORMAL);
    H_DATABASE_bUpdateValueU32(KEY_SUFR, bDomestic ? U_USGALLONS : U_LITRES, P_NORMAL);
    NMEA2kSource_bInit();
    GUI_vSetDataOffsetDefaultVal();
}

void GUI_vSetViewRegisteration(LAYER_ID layer, BOOLEAN bRegister)
{
    CViewSelectMenu::pGetInstance()->vSetViewRegisteration((U32)layer, (U32)bRegister);
}

// ---- Keyboard and view-key tasks ----

void GUI_vRegisterSelectViewMenu(void) { CViewSelectMenu::pGetInstance()->vRegisterMenuItem(); }
void GUI_vUnRegisterSelectViewMenu(void) { CViewSelectMenu::pGetInstance()->vUnRegisterMenuItem(); }
void GUI_vSaveN2KViewsVisibility(void) {}

// ---- Menu task ----

BOOLEAN GUI_vGetReadoutSubMenuStatus(void) { return CReadout::pGetInstance()->bGetSubMenuStatus(); }
void GUI_vUpdateReadoutMenuItems(void) { CReadout::pGetInstance()->UpdateMenuItems(); }
void GUI_vResetReadoutSubMenuStatus(void) { CReadout::pGetInstance()->vResetActivateSubMenStatus(); }
void GUI_vRegisterReadoutSubMenuItems(U32 u32Index) { CReadout::pGetInstance()->vRegisterReadoutItems(u32Index); }
void GUI_pGetCurrentItemName(U32 u32Index, const char* const (**ppTable)[22])
{
    CReadout::pGetInstance()->pGetCurrentItemName(u32Index, ppTable);
}
void GUI_SetReadOutDataSlotIndex(U32 u32Index) { CReadout::pGetInstance()->SetDataSlot(u32Index); }
void GUI_unRegisterALLReadoutSubMenuItems(U32 u32View)
{
    CReadout::pGetInstance()->unRegisterALLReadoutSubMenuItems(u32View);
}
BOOLEAN GUI_bIsReadoutDataSourceSelected(U32 u32Context) { return CReadout::pGetInstance()->IsSelected(u32Context); }
BOOLEAN GUI_bSelectReadoutDataSource(U32 u32Context)
{
    CReadout::pGetInstance()->SetSelected(u32Context);
    return TRUE;
}
BOOLEAN GUI_bIsSourceAvailable(U32 /*u32Context*/) { return TRUE; }

// ---- NMEA 2000 source layer ----

float* GUI_pGetDataOffsetArray(void) { return CDataSource::s_Offset; }
void GUI_UpdateData(FOURCHARID /*key*/, const DB_DATA_TYPE* /*pValue*/) {}
void GUI_DataSourceUp(FOURCHARID /*key*/) {}
void GUI_vCheckAlarm(DATA_ID /*id*/) {}

// Sends an alarm message to the mailbox whose number is stored under "TALR". Without that key, or
// without memory, the error is dropped silently.
void GUI_vSetUIError(const char* const (*pText)[22], ALARM_PRIORITY priority)
{
    U32 u32Mbox = 0;
    if (!H_DATABASE_bFetchU32(KEY_TALR, &u32Mbox, nullptr, nullptr))
        return;
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    if (m == nullptr)
        return;
    // Fields not set below are thus zero and not leftovers of the heap.
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = priority;
    m->InitialToneID = TONE_USE_CUSTOM;
    m->ReminderToneID = TONE_USE_CUSTOM;
    // Only the pointer travels, so the text must outlive the message; static tables such as those
    // above do. A null pText sends a message without text.
    m->pMessageString = pText != nullptr ? (*pText)[nCurrentLanguage()] : nullptr;
    // A result of 0 passes ownership of the block to the receiver. On any other result nobody else
    // will free it, so it is freed here.
    if (L_MBOX_Send((MBOX)u32Mbox, &m->header.msghdr, UI_ERROR_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

// ---- For the folder's tests ----

void GAUGES_vResetForTests(void)
{
    // The pages are deleted first, while the view manager and data singletons they were set up
    // with still exist.
    GUI_bStop();
    // GUI_bStop does not clear these pointers; until they are null, GAUGES_pPage would return
    // deleted pages.
    s_pMEA2KDataView = s_pMEA2KGaugeView = s_pMEA2KEngineView = s_pMEA2KOneEngineView = nullptr;
    CViewMgr::vReleaseInstance();
    s_ViewMgr = nullptr;
    CNMEA2kData::vReleaseInstance();
    CDataSource::vReleaseInstance();
    CReadout::vReleaseInstance();
    CViewSelectMenu::vReleaseInstance();
    // From here on the values repeat the initialisers at the top of the file. A new state variable
    // needs its reset here too, or one test would carry it into the next.
    s_bViewSelectionRegistered = FALSE;
    s_bDataBoxVisibility = s_bGaugeVisibility = s_bEngine1Visibility = TRUE;
    s_bEngine2Visibility = FALSE;
    u32TimeLast = 0;
    u8EngineDetected = 0xFF;
    bSimulationInited = FALSE;
    u32NMEA2KConnectStat = 0;
    bIsAllN2KViewSetInvisible = bN2KViewRestored = FALSE;
    s_unitChanges.clear();
}

// Refers to the live list, which grows with each later unit change and is emptied by
// GAUGES_vResetForTests; a test that compares before and after has to copy it.
const std::vector<U32>& GAUGES_unitChangesForTests(void) { return s_unitChanges; }

// Maps a layer number to its page. The result is null for other layers and also for these four
// before GUI_bRunStart, so callers must check it.
CView* GAUGES_pPage(U32 u32Layer)
{
    switch (u32Layer) {
    case 67: return s_pMEA2KDataView;
    case 68: return s_pMEA2KGaugeView;
    case 69: return s_pMEA2KEngineView;
    case 70: return s_pMEA2KOneEngineView;
    default: return nullptr;
    }
}
