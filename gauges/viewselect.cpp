// The view-select hot menu: groups "Sonar", "Chart", "Radar", "Data" and
// "System" in the hot menu of the virtual view 334, each holding the views
// of its kind the user may pick. A view's row is offered while its
// visibility key reads valid and true and (for the unit's own views) the
// view task has registered its layer; the "Data" group holds the NMEA 2000
// pages and exists only while their data is available ("SNID" 1). Choosing
// an entry asks the view task to show the view, keeps the view visible and
// closes the menus; a layer that left meanwhile gives the bad click.
#include "gauges/pages.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/t_keyboard.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <cstring>

namespace {

constexpr MBOX VIEW_TASK_MAILBOX = 5;
constexpr PRIORITY VIEW_MAIL_PRIORITY = 3;
constexpr SPLIT_WINDOW_TYPE FULL_WINDOW = SPLIT_FULL_WINDOW;

#define TXT22(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
const TEXT_TABLE txtSonar = TXT22("Sonar");
const TEXT_TABLE txtChart = TXT22("Chart");
const TEXT_TABLE txtRadar = TXT22("Radar");
const TEXT_TABLE txtData = TXT22("Data");
const TEXT_TABLE txtSystem = TXT22("System");

const TEXT_TABLE txtDownSonar = TXT22("Down/Sonar Combo View");
const TEXT_TABLE txtDownSide = TXT22("Down/Side Combo View");
const TEXT_TABLE txtDownSideSonar = TXT22("Down/Side/Sonar Combo View");
const TEXT_TABLE txtSideBeam = TXT22("Side Beam View");
const TEXT_TABLE txtFlankview = TXT22("Flankview View");
const TEXT_TABLE txtSonarView = TXT22("Sonar View");
const TEXT_TABLE txtSonarZoom = TXT22("Sonar Zoom View");
const TEXT_TABLE txtSplitSonar = TXT22("Split Sonar View");
const TEXT_TABLE txtSideSonar = TXT22("Side/Sonar Combo View");
const TEXT_TABLE txtKeelview = TXT22("Keelview View");
const TEXT_TABLE txt360 = TXT22("360 View");
const TEXT_TABLE txt360Sonar = TXT22("360/Sonar Combo View");
const TEXT_TABLE txtChartView = TXT22("Chart View");
const TEXT_TABLE txtBirdsEye = TXT22("Bird's Eye View");
const TEXT_TABLE txtChartDown = TXT22("Chart/Down Combo View");
const TEXT_TABLE txtChartChart = TXT22("Chart/Chart Combo View");
const TEXT_TABLE txtChartBirdsEye = TXT22("Chart/Bird's Eye Combo View");
const TEXT_TABLE txtChartSonar = TXT22("Chart/Sonar Combo View");
const TEXT_TABLE txtChartSide = TXT22("Chart/Side Combo View");
const TEXT_TABLE txt360Chart = TXT22("360/Chart Combo View");
const TEXT_TABLE txtRadarView = TXT22("Radar View");
const TEXT_TABLE txtRadarChart = TXT22("Radar/Chart Combo View");
const TEXT_TABLE txtSelfTest = TXT22("Self Test");
const TEXT_TABLE txtAccessoryTest = TXT22("Accessory Test");
const TEXT_TABLE txtGpsDiagnostic = TXT22("GPS Diagnostic View");
const TEXT_TABLE txtSnapshot = TXT22("Snapshot and Recording View");
const TEXT_TABLE txtDownrigger = TXT22("Downrigger View");
const TEXT_TABLE txtWeather = TXT22("XM Weather View");

const TEXT_TABLE txtOneEngine = TXT22("NMEA2K One Engine View");
const TEXT_TABLE txtTwoEngine = TXT22("NMEA2K Two Engine View");
const TEXT_TABLE txtDataBox = TXT22("NMEA2K Data Box");
const TEXT_TABLE txtGauge = TXT22("NMEA2K Gauge View");
#undef TXT22

// The entry's action: show LAYER, keep its visibility key KEY true.
template <U32 LAYER, FOURCHARID KEY> void vSetView(void)
{
    if (!T_VIEW_bIsLayerActive((LAYER_ID)LAYER)) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    auto* m = static_cast<MSG_LAYER_FROM_HOT*>(H_MEMORY_pvMalloc(sizeof(MSG_LAYER_FROM_HOT)));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_VIEW;
    m->layer = (LAYER_ID)LAYER;
    H_DATABASE_bUpdateValueBoolean(KEY, TRUE, P_NORMAL);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    if (L_MBOX_Send(VIEW_TASK_MAILBOX, &m->header.msghdr, VIEW_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
    U_MENU_vClearMenus();
}

struct VIEW {
    const TEXT_TABLE* pSubMenuItem;
    const TEXT_TABLE* pParentMenuItem;
    MENU_PRIORITY pri; // the layer id as well
    MENU_ACTION_FUNC* fun;
    FOURCHARID fcid;
    std::atomic<BOOLEAN> bRegistered;
};

#define ROW(text, group, layer, key) {&text, &group, (MENU_PRIORITY)layer, vSetView<layer, FCID(key)>, FCID(key), {FALSE}}
VIEW viewInfo[] = {
    ROW(txtDownSonar, txtSonar, 41, "SV2D"),
    ROW(txtDownSide, txtSonar, 40, "SVDS"),
    ROW(txtDownSideSonar, txtSonar, 42, "SVDZ"),
    ROW(txtSideBeam, txtSonar, 46, "SVSB"),
    ROW(txtFlankview, txtSonar, 47, "SVSV"),
    ROW(txtSonarView, txtSonar, 49, "SVSO"),
    ROW(txtSonarZoom, txtSonar, 50, "SVSZ"),
    ROW(txtSplitSonar, txtSonar, 51, "SVSS"),
    ROW(txtSideSonar, txtSonar, 52, "SVS2"),
    ROW(txtKeelview, txtSonar, 39, "SVDO"),
    ROW(txt360, txtSonar, 56, "SVPD"),
    ROW(txt360Sonar, txtSonar, 57, "SVP2"),
    ROW(txtChartView, txtChart, 28, "SVNA"),
    ROW(txtBirdsEye, txtChart, 23, "SVHI"),
    ROW(txtChartDown, txtChart, 33, "SVCQ"),
    ROW(txtChartChart, txtChart, 26, "SVCC"),
    ROW(txtChartBirdsEye, txtChart, 25, "SVCB"),
    ROW(txtChartSonar, txtChart, 35, "SVCO"),
    ROW(txtChartSide, txtChart, 38, "SVCS"),
    ROW(txt360Chart, txtChart, 58, "SVP3"),
    ROW(txtRadarView, txtRadar, 65, "SVRD"),
    ROW(txtRadarChart, txtRadar, 66, "SVRC"),
    ROW(txtSelfTest, txtSystem, 151, "SVST"),
    ROW(txtAccessoryTest, txtSystem, 152, "SVAC"),
    ROW(txtGpsDiagnostic, txtSystem, 153, "SVGD"),
    ROW(txtSnapshot, txtSystem, 71, "SVCR"),
    ROW(txtDownrigger, txtSystem, 103, "SVDR"),
    ROW(txtWeather, txtSystem, 105, "SVWL"),
};
#undef ROW

struct N2kView {
    const TEXT_TABLE* pText;
    MENU_PRIORITY pri;
    MENU_ACTION_FUNC* fun;
    FOURCHARID fcid;
};
// In the order they are registered.
const N2kView s_n2kViews[] = {
    {&txtOneEngine, (MENU_PRIORITY)9, vSetView<70, FCID("IVN1")>, FCID("IVN1")},
    {&txtTwoEngine, (MENU_PRIORITY)8, vSetView<69, FCID("IVNE")>, FCID("IVNE")},
    {&txtDataBox, (MENU_PRIORITY)6, vSetView<67, FCID("IVND")>, FCID("IVND")},
    {&txtGauge, (MENU_PRIORITY)7, vSetView<68, FCID("IVNG")>, FCID("IVNG")},
};

const TEXT_TABLE* const s_tableGroups[] = {&txtSonar, &txtChart, &txtRadar, &txtSystem};

MENU_PRIORITY groupPriority(const TEXT_TABLE* pGroup)
{
    if (pGroup == &txtSonar)
        return MENU_PRIORITY_0;
    if (pGroup == &txtChart)
        return (MENU_PRIORITY)(MENU_PRIORITY_0 + 1);
    if (pGroup == &txtRadar)
        return (MENU_PRIORITY)(MENU_PRIORITY_0 + 2);
    if (pGroup == &txtData)
        return (MENU_PRIORITY)(MENU_PRIORITY_0 + 3);
    return (MENU_PRIORITY)(MENU_PRIORITY_0 + 4);
}

bool bKeyTrue(FOURCHARID key, bool* pbValid = nullptr)
{
    BOOLEAN b = FALSE, bValid = FALSE;
    const bool bFetched = H_DATABASE_bFetchBoolean(key, &b, &bValid, nullptr) && bValid;
    if (pbValid != nullptr)
        *pbValid = bFetched;
    return bFetched && b;
}

bool bOffered(const VIEW& v) { return v.bRegistered.load(std::memory_order_relaxed) && bKeyTrue(v.fcid); }

// The menu task keeps the name list it is given: each lives as long as
// the program.
const TEXT_TABLE* const s_sonarNames[1] = {&txtSonar};
const TEXT_TABLE* const s_chartNames[1] = {&txtChart};
const TEXT_TABLE* const s_radarNames[1] = {&txtRadar};
const TEXT_TABLE* const s_dataNames[1] = {&txtData};
const TEXT_TABLE* const s_systemNames[1] = {&txtSystem};

const TEXT_TABLE* const* ppNamesOf(const TEXT_TABLE* pGroup)
{
    if (pGroup == &txtSonar)
        return s_sonarNames;
    if (pGroup == &txtChart)
        return s_chartNames;
    if (pGroup == &txtRadar)
        return s_radarNames;
    if (pGroup == &txtData)
        return s_dataNames;
    return s_systemNames;
}

void vRegisterGroup(const TEXT_TABLE* pGroup)
{
    U_MENU_bRegisterHotSubMenuWithNoArrow(pGroup, nullptr, groupPriority(pGroup), nullptr, ppNamesOf(pGroup), nullptr,
                                          1, M_BASIC, SELECT_VIEW_HOT_MENU, FULL_WINDOW);
}

} // namespace

CViewSelectMenu* CViewSelectMenu::s_pInstance = nullptr;

CViewSelectMenu* CViewSelectMenu::pGetInstance()
{
    if (s_pInstance == nullptr)
        s_pInstance = new CViewSelectMenu();
    return s_pInstance;
}

void CViewSelectMenu::vReleaseInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
    for (VIEW& v : viewInfo)
        v.bRegistered.store(FALSE, std::memory_order_relaxed);
}

void CViewSelectMenu::vRegisterMenuItem()
{
    U_MENU_bRegisterExpressMenu(SELECT_VIEW_HOT_MENU, FULL_WINDOW);
    for (const TEXT_TABLE* pGroup : s_tableGroups)
        for (const VIEW& v : viewInfo)
            if (v.pParentMenuItem == pGroup && bOffered(v)) {
                vRegisterGroup(pGroup);
                break;
            }
    for (const VIEW& v : viewInfo)
        if (bOffered(v))
            U_MENU_bRegisterHotSubMenuActionMenu(v.pSubMenuItem, v.pParentMenuItem, nullptr, v.pri, v.fun, FALSE,
                                                 M_BASIC);
    U32 u32Snid = 0;
    if (!H_DATABASE_bFetchU32(FCID("SNID"), &u32Snid, nullptr, nullptr) || u32Snid != 1)
        return;
    bool bShown[4] = {};
    bool bAnyValid = false;
    for (U32 i = 0; i < 4; ++i) {
        bool bValid = false;
        bShown[i] = bKeyTrue(s_n2kViews[i].fcid, &bValid);
        bAnyValid = bAnyValid || bValid;
    }
    if (!bAnyValid)
        return;
    vRegisterGroup(&txtData);
    for (U32 i = 0; i < 4; ++i)
        if (bShown[i])
            U_MENU_bRegisterHotSubMenuActionMenu(s_n2kViews[i].pText, &txtData, nullptr, s_n2kViews[i].pri,
                                                 s_n2kViews[i].fun, FALSE, M_BASIC);
}

void CViewSelectMenu::vUnRegisterMenuItem()
{
    for (const VIEW& v : viewInfo)
        U_MENU_bUnregisterSubMenuItem(v.pParentMenuItem, v.pSubMenuItem);
    for (const TEXT_TABLE* p : {&txtTwoEngine, &txtOneEngine, &txtDataBox, &txtGauge})
        U_MENU_bUnregisterSubMenuItem(&txtData, p);
    for (const TEXT_TABLE* p : {&txtSonar, &txtChart, &txtRadar, &txtData, &txtSystem})
        U_MENU_bUnregisterHotMenuItem(p, SELECT_VIEW_HOT_MENU, FULL_WINDOW);
}

void CViewSelectMenu::vSetViewRegisteration(U32 LayerID, U32 bRegister)
{
    for (VIEW& v : viewInfo)
        if ((U32)v.pri == LayerID)
            v.bRegistered.store(bRegister != 0 ? TRUE : FALSE, std::memory_order_relaxed);
}
