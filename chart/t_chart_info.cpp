// The chart-info task (see the header).
//
// Its only state is the list of items of the "Port Info" menu, which the
// menu task keeps by pointer. The page belongs to t_nav_info.
#include "chart/t_chart_info.h"

#include "chart/t_chart.h"
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include <string>
#include <vector>
#include "chart/t_nav_info.h"
#include "chart/t_nav_info_port.h"
#include "chart/u_chart_cache.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_cursor_items.h" // the "Chart Info" menu's texts
#include "nav/core/t_nav_keys.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/manager/t_nav_group.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"
#include "util/datum.h"

#include <atomic>
#include <csetjmp>

// A mail-driven task answers the menu choices about chart sites near the boat and about the port
// under the cursor. Menu callbacks do no work themselves: they mail their selection to
// CHART_INFO_MAILBOX, and the loop in T_CHART_INFO_vMain hands each mail to
// T_CHART_INFO_vHandleMail. A nearest-site choice searches the chart tables, moves the cursor to
// the site and then either opens the port menu or mails a further request, which opens the page in
// a later turn of the loop. Points exist in two frames: table searches use on-chart points, while
// the boat and cursor in the database are off-chart; T_CHART_INFO_ptOnChart and
// T_CHART_INFO_ptOffChart convert between them.
#define CHART_INFO_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

TEXT_TABLE Port_Info = CHART_INFO_ALL_LANGUAGES("Port Info");
TEXT_TABLE Port_Information = CHART_INFO_ALL_LANGUAGES("Port Information");
TEXT_TABLE Pilot_Book = CHART_INFO_ALL_LANGUAGES("Pilot Book");
TEXT_TABLE Panoramic_Photo = CHART_INFO_ALL_LANGUAGES("Panoramic Photo");
TEXT_TABLE Fix_Required = CHART_INFO_ALL_LANGUAGES("GPS Fix required for this operation");
TEXT_TABLE No_Ports = CHART_INFO_ALL_LANGUAGES("No Port information is available in this chart");
TEXT_TABLE No_Tide_Stations = CHART_INFO_ALL_LANGUAGES("No Tide Station information is available in this chart");
TEXT_TABLE No_Current_Stations =
    CHART_INFO_ALL_LANGUAGES("No Current Station information is available in this chart");
TEXT_TABLE No_Target_Vessels = CHART_INFO_ALL_LANGUAGES("No target vessel information is available in this chart");

// The first four belong to items of "Chart Info", the last three to items of "Port Info".
constexpr MENU_PRIORITY MENU_NEAREST_PORT = (MENU_PRIORITY)668;
constexpr MENU_PRIORITY MENU_NEAREST_TIDE = (MENU_PRIORITY)669;
constexpr MENU_PRIORITY MENU_NEAREST_CURRENT = (MENU_PRIORITY)670;
constexpr MENU_PRIORITY MENU_NEAREST_VESSEL = (MENU_PRIORITY)671;
constexpr MENU_PRIORITY MENU_PORT_INFO_INFO = (MENU_PRIORITY)672;
constexpr MENU_PRIORITY MENU_PORT_INFO_PILOT = (MENU_PRIORITY)673;
constexpr MENU_PRIORITY MENU_PORT_INFO_PHOTO = (MENU_PRIORITY)674;

constexpr PRIORITY CHART_INFO_MAIL_PRIORITY = 3;

// Adapts the photo search to the signature the call table needs. Only the yes or no is used; what
// the search leaves in the contexts and the resource pointer is dropped.
BOOLEAN bChartHasPhoto(const POINT* pptMM, BOOLEAN bIsPortPos)
{
    // Each thread has its own pair of contexts, so searches on different threads do not overwrite
    // each other. They keep their contents between calls.
    thread_local MAPCONTEXT2 s_Map;
    thread_local FEATURECONTEXT2 s_Feature;
    RESOURCECONTEXT2* pResources = nullptr;
    return T_NAV_INFO_bSearchForPhoto(pptMM, &s_Map, &s_Feature, &pResources, bIsPortPos);
}

// Initialised by position, so the order here must follow the members of CHART_INFO_PORT_CALLS.
const CHART_INFO_PORT_CALLS s_ChartPortCalls = {T_NAV_INFO_bGetPortAtCursor, T_NAV_INFO_bPortHasPilotBookEntry,
                                                bChartHasPhoto, T_NAV_INFO_vOpenPilotBook,
                                                T_NAV_INFO_vOpenPanoramicPhoto};
// Atomic because T_CHART_INFO_vInstallPortCalls may swap the table while another thread reads the
// pointer.
std::atomic<const CHART_INFO_PORT_CALLS*> s_pPortCalls{&s_ChartPortCalls};

// Loads the pointer on every use, so two calls in one handler can go to different tables if a swap
// falls between them.
const CHART_INFO_PORT_CALLS& port(void) { return *s_pPortCalls.load(); }
// The full width is twice MAX_X (2 x 20038300 = 40076600), so one added or subtracted width brings
// an x just past one edge in at the other.
constexpr S32 WORLD_X = 40076600;
constexpr S32 MAX_X = 20038300;
constexpr S32 MAX_Y = 15433198;
// Site qualifiers of the nearest-site choices 0, 1 and 2.
constexpr SITE_QUALIFIER s_aQualifier[3] = {PORT, TIDE_STATION, CURRENT_STATION};

// The items of "Port Info" shown; the menu task keeps the pointer.
const TEXT_TABLE* pAvailableInfo[3] = {nullptr, nullptr, nullptr};

// The wait call is given no count; the trailing 0 ends the list.
const SEMA s_aWaitList[] = {SEMA_CHART_INFO_MAILBOX, 0};

// True only when both halves of the offset can be fetched. On false the outputs must not be used,
// as the first may already have been written.
bool bOffset(S32* px, S32* py)
{
    return H_DATABASE_bFetchS32(FCID("SCON"), px, nullptr, nullptr) &&
           H_DATABASE_bFetchS32(FCID("SCOT"), py, nullptr, nullptr);
}

// Takes 64 bits so that the caller's sum cannot overflow before it is wrapped. For example
// 20038400 becomes 20038400 - 40076600 = -20038200. Only one width is corrected, which is enough
// up to 60114900 either way; the limits themselves stay unchanged.
S32 s32Wrap(S64 x)
{
    if (x > MAX_X)
        x -= WORLD_X;
    else if (x < -MAX_X)
        x += WORLD_X;
    return (S32)x;
}

// Fails both when the item cannot be fetched and when it is marked invalid. The array type admits
// only keys of four characters plus the terminator.
bool bFetchValidS32(const char (&key)[5], S32* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32(FCID(key), p, &bValid, nullptr) && bValid;
}

bool bFetchValidFloat(const char (&key)[5], float* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(FCID(key), p, &bValid, nullptr) && bValid;
}

// Takes the result of an allocation as it is: on null nothing is sent and the request is dropped.
// A sent block belongs to the receiver, and the main loop disposes of it, so the sender must not
// touch it afterwards. T must begin with its header, because the block is passed on as a
// MSGHEADER.
template <typename T>
void vSend(T* pMail, CMD_ID cmd)
{
    if (pMail == nullptr)
        return;
    pMail->header.Cmd = cmd;
    L_MBOX_Send(CHART_INFO_MAILBOX, reinterpret_cast<MSGHEADER*>(pMail), CHART_INFO_MAIL_PRIORITY, 0);
}

void vMailChartInfoMenu(INFO_MENU_SELECTION selection)
{
    auto* p = static_cast<MSG_CHART_INFO_MENU*>(H_MEMORY_pvCalloc(1, sizeof(MSG_CHART_INFO_MENU)));
    if (p != nullptr)
        p->selection = selection;
    vSend(p, CMD_ID_CHART_INFO_MENU);
}

void vMailPortInfoMenu(PORT_INFO_MENU_SELECTION selection)
{
    auto* p = static_cast<MSG_PORT_INFO_MENU*>(H_MEMORY_pvCalloc(1, sizeof(MSG_PORT_INFO_MENU)));
    if (p != nullptr)
        p->selection = selection;
    vSend(p, CMD_ID_PORT_INFO_MENU);
}

// Copies the point and the position into the mail, so callers may pass addresses of locals that
// are gone by the time the task reads it.
void vMailRequest(const POINT* pptMM, const POSITION* ppos, INFO_REQUEST_TYPE type, BOOLEAN bIsPortPos)
{
    auto* p = static_cast<MSG_CHART_INFO_REQUEST*>(H_MEMORY_pvCalloc(1, sizeof(MSG_CHART_INFO_REQUEST)));
    if (p != nullptr) {
        p->ptMM = *pptMM;
        p->pos = *ppos;
        p->request_type = type;
        // The flag has a meaning only for photo requests; the other kinds carry FALSE whatever was
        // passed.
        p->bIsPortPos = type == INFO_REQUEST_PANORAMIC_PHOTO ? bIsPortPos : FALSE;
    }
    vSend(p, CMD_ID_CHART_INFO_REQUEST);
}

POSITION posOf(const POINT& pt)
{
    POSITION pos = {};
    nv_MeterToDegr(&pt, &pos);
    return pos;
}

// Runs on CMD_ID_RUN_SYSTEM. The item for the nearest vessel is not among these;
// T_CHART_INFO_vAddNearestTargetVessel adds it.
void vRegisterMenus(void)
{
    U_MENU_bRegisterInfoMenu(&Chart_Info);
    U_MENU_bRegisterInfoActionMenu(&Nearest_Port, &Chart_Info, MENU_NEAREST_PORT, T_CHART_INFO_vChartInfoNearestPort,
                                   FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Nearest_Tide_Station, &Chart_Info, MENU_NEAREST_TIDE,
                                   T_CHART_INFO_vChartInfoNearestTide, FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Nearest_Current_Station, &Chart_Info, MENU_NEAREST_CURRENT,
                                   T_CHART_INFO_vChartInfoNearestCurrent, FALSE, M_BASIC);
    U_MENU_bRegisterInfoMenu(&Port_Info);
    U_MENU_bRegisterInfoActionMenu(&Port_Information, &Port_Info, MENU_PORT_INFO_INFO, T_CHART_INFO_vPortInfoInfo,
                                   FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Pilot_Book, &Port_Info, MENU_PORT_INFO_PILOT, T_CHART_INFO_vPortInfoPilotBook,
                                   FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Panoramic_Photo, &Port_Info, MENU_PORT_INFO_PHOTO,
                                   T_CHART_INFO_vPortInfoPanoramicPhoto, FALSE, M_BASIC);
}

// The default serves the port choice and unknown values alike, matching the selection handler,
// which also falls back to PORT.
const TEXT_TABLE* pNoteOf(INFO_MENU_SELECTION selection)
{
    switch (selection) {
    case INFO_MENU_NEAREST_TIDE:
        return &No_Tide_Stations;
    case INFO_MENU_NEAREST_CURRENT:
        return &No_Current_Stations;
    case INFO_MENU_NEAREST_VESSEL:
        return &No_Target_Vessels;
    default:
        return &No_Ports;
    }
}

// The nearest site of the kind to the boat point (on the chart); FALSE for
// none. Its point in *pptSite.
bool bNearestSite(SITE_QUALIFIER qualifier, const POINT& boat, POINT* pptSite)
{
    // A reload empties the tables and builds new ones in the same memory
    // (languages selected, sections read): the walk holds them, and while a
    // reload runs it goes without.
    if (!T_CHART_bHoldTables())
        return false;
    const POSITION boatPos = posOf(boat);
    bool bFound = false;
    double dBest = 0.0;
    for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
        // A chart can have two tables and either may be null. Sites from both compete in the same
        // minimum.
        for (BPTABLE* pTable : {T_CHART_pBluePagesTable(i), T_CHART_pBluePagesTable2(i)}) {
            if (pTable == nullptr)
                continue;
            // Element 0 receives the number of codes found and element 1 the code itself, hence
            // two elements for a search limited to one site.
            SINT aiCodes[2] = {0, 0};
            POINT pt = {0, 0};
            bool bSite = false;
            // Filters of a copy: other tasks search the same tables.
            BPTABLE t = *pTable;
            // bSite starts false and turns true only if the filter, the search and the coordinate
            // read all succeed, so a read that breaks off leaves the table without a candidate.
            T_CHART_bPortReads([&] {
                bSite = bp_SetSiteFilters(&t, qualifier, ALL_SITES, nullptr) == BP_OK &&
                        bp_SmartGetClosestPortCodes(&t, boat.x, boat.y, aiCodes, 1) == BP_OK && aiCodes[0] == 1 &&
                        bp_GetPortCoord(&t, aiCodes[1], &pt) == BP_OK;
            });
            if (!bSite)
                continue;
            POSITION sitePos = {};
            double dCourse = 0.0, dDistance = 0.0;
            // A site under the boat has no bearing (a soft result): distance 0.
            const ERRORCODE eAngle = nv_RouteAngle(&boat, &pt, &dCourse);
            // A candidate whose position or distance cannot be computed is passed over; the search
            // goes on with the other tables.
            if (nv_MeterToDegr(&pt, &sitePos) != NV_OK || (eAngle != NV_OK && eAngle != NV_SOFT_SAME_POINT) ||
                nv_CalcDistance(&boatPos, &sitePos, dCourse, &dDistance) != NV_OK)
                continue;
            // bFound lets the first candidate in whatever its distance. The strict comparison
            // keeps the earlier of two equal ones: with 5.2, 3.1 and 3.1 the second is kept.
            if (!bFound || dDistance < dBest) {
                bFound = true;
                dBest = dDistance;
                *pptSite = pt;
            }
        }
    }
    // Pairs with the successful hold above. Nothing inside the loops returns, so this is the
    // single way out once the tables are held.
    T_CHART_vReleaseTables();
    return bFound;
}

// Puts the chart cursor on a site (points off the chart).
void vCursorToSite(const POINT& boat, const POINT& site, POSITION* pSitePos)
{
    // The site is written to the cursor items twice, in metres and in degrees; both must be
    // updated together, since the "Port Info" choices read the metres for the look-up and the
    // degrees for the page.
    T_NAV_vMakeCursorActive();
    // Without a valid heading the cursor keeps the heading it had.
    float fHeading = 0.0f;
    if (bFetchValidFloat("IHDG", &fHeading))
        H_DATABASE_bUpdateEverythingFloat(FCID("ICHD"), fHeading, P_NORMAL, D_HEADING, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ICLT"), site.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ICLN"), site.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
    // The degrees are shown in the selected datum. If no datum can be fetched or the conversion
    // fails, the unconverted position is used.
    POSITION pos = posOf(site);
    U32 u32Datum = 0;
    if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr)) {
        double dLat = pos.lat, dLon = pos.lon;
        if (WGS84_2_Datum(pos.lat, pos.lon, &dLat, &dLon, (DATUM_PLANE)u32Datum))
            pos = {dLat, dLon};
    }
    // The database gets floats, while the caller receives the same position in full double
    // precision through pSitePos.
    H_DATABASE_bUpdateEverythingFloat(FCID("ICTD"), (float)pos.lat, P_NORMAL, D_POSITION_LAT, nullptr,
                                      DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("ICND"), (float)pos.lon, P_NORMAL, D_POSITION_LON, nullptr,
                                      DB_TIMEOUT_NEVER);
    // Both points must be in the same frame; the caller passes both off the chart.
    T_NAV_vUpdateCursorDistAndBearing(&boat, &site);
    *pSitePos = pos;
}

} // namespace

// Adds the stored chart offset, or returns the point unchanged when there is none. East to west
// the world closes, so x wraps; y has no other side and is held at the limit: 15433000 + 500 gives
// 15433198, not 15433500.
POINT T_CHART_INFO_ptOnChart(POINT pt)
{
    S32 x = 0, y = 0;
    if (!bOffset(&x, &y))
        return pt;
    const S64 yMoved = (S64)pt.y + y;
    return {s32Wrap((S64)pt.x + x), (S32)(yMoved > MAX_Y ? MAX_Y : yMoved < -MAX_Y ? -MAX_Y : yMoved)};
}

// Subtracts the offset again. This restores the original point except where T_CHART_INFO_ptOnChart
// had to limit y, since the part cut off there is lost.
POINT T_CHART_INFO_ptOffChart(POINT pt)
{
    S32 x = 0, y = 0;
    if (!bOffset(&x, &y))
        return pt;
    return {s32Wrap((S64)pt.x - x), (S32)((S64)pt.y - y)};
}

// Menu actions take no arguments, so each item needs a function of its own to say which selection
// it stands for.
void T_CHART_INFO_vChartInfoNearestPort(void) { vMailChartInfoMenu(INFO_MENU_NEAREST_PORT); }
void T_CHART_INFO_vChartInfoNearestTide(void) { vMailChartInfoMenu(INFO_MENU_NEAREST_TIDE); }
void T_CHART_INFO_vChartInfoNearestCurrent(void) { vMailChartInfoMenu(INFO_MENU_NEAREST_CURRENT); }
void T_CHART_INFO_vChartInfoNearestTargetVessel(void) { vMailChartInfoMenu(INFO_MENU_NEAREST_VESSEL); }
void T_CHART_INFO_vPortInfoInfo(void) { vMailPortInfoMenu(PORT_INFO_MENU_INFO); }
void T_CHART_INFO_vPortInfoPilotBook(void) { vMailPortInfoMenu(PORT_INFO_MENU_PILOT_BOOK); }
void T_CHART_INFO_vPortInfoPanoramicPhoto(void) { vMailPortInfoMenu(PORT_INFO_MENU_PANORAMIC_PHOTO); }

// Kept apart from vRegisterMenus: the vessel item is offered only once this has been called.
void T_CHART_INFO_vAddNearestTargetVessel(void)
{
    U_MENU_bRegisterInfoActionMenu(&Nearest_Target_Vessel, &Chart_Info, MENU_NEAREST_VESSEL,
                                   T_CHART_INFO_vChartInfoNearestTargetVessel, FALSE, M_BASIC);
}

void T_CHART_INFO_vRequest(const POINT* pptMM, const POSITION* ppos)
{
    vMailRequest(pptMM, ppos, INFO_REQUEST_INFO, FALSE);
}

void T_CHART_INFO_vRequestPilotBook(const POINT* pptMM, const POSITION* ppos)
{
    vMailRequest(pptMM, ppos, INFO_REQUEST_PILOT_BOOK, FALSE);
}

void T_CHART_INFO_vRequestPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos)
{
    vMailRequest(pptMM, ppos, INFO_REQUEST_PANORAMIC_PHOTO, bIsPortPos);
}

namespace {

// The port menu with the tables held.
void vPortInfoMenuHeld(const POINT* pptMM, const POSITION* ppos)
{
    // The port look-ups need the on-chart point. The caller's point is kept as well, because
    // information requests carry it unchanged.
    const POINT P = T_CHART_INFO_ptOnChart(*pptMM);
    const POSITION posP = posOf(P);
    // A jump out of a chart read lands here and ends the function normally, so the caller still
    // releases the tables. Each handler that reads charts sets the buffer anew, as jumping into a
    // function that has already returned is undefined.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return;
    POINT Q = {0, 0};
    int nPortCode = 0;
    if (port().bGetPortAtCursor(&P, &Q, &nPortCode)) {
        // The null buffers with size 0 ask only whether an entry exists, not for its text.
        const BOOLEAN bPilot = port().bPortHasPilotBookEntry(&Q, nullptr, 0, nullptr, 0, nullptr);
        const BOOLEAN bPhoto = port().bHasPhoto(&Q, TRUE);
        // The menu opens only when there is something to choose besides the port information;
        // otherwise that page is requested directly.
        if (bPilot || bPhoto) {
            log_me("bPhotoAvailable\n");
            // The items are packed from the front, so the count and the order hold without gaps.
            // With a photo but no pilot book the list is Port_Information, Panoramic_Photo and n
            // is 2.
            U8 n = 0;
            pAvailableInfo[n++] = &Port_Information;
            if (bPilot)
                pAvailableInfo[n++] = &Pilot_Book;
            if (bPhoto)
                pAvailableInfo[n++] = &Panoramic_Photo;
            U_MENU_ActivateInfoMenu(&Port_Info, pAvailableInfo, n);
            return;
        }
        T_NAV_INFO_vSetup(FALSE, TRUE);
        T_CHART_INFO_vRequest(pptMM, ppos);
        return;
    }
    // Without a port the point itself may still have a photo; FALSE tells the search and the
    // request that it is not a port's position. This request carries the on-chart point P.
    if (port().bHasPhoto(&P, FALSE)) {
        T_NAV_INFO_vSetup(TRUE, TRUE);
        T_CHART_INFO_vRequestPanoramicPhoto(&P, &posP, FALSE);
        return;
    }
    T_NAV_INFO_vSetup(FALSE, TRUE);
    T_CHART_INFO_vRequest(pptMM, ppos);
}

} // namespace

void T_CHART_INFO_vHandlePortInfoMenu(const POINT* pptMM, const POSITION* ppos)
{
    // The port look-ups read the charts' port-services tables, which a
    // reload empties and builds again in the same memory: they are held
    // meanwhile. While a reload runs there is no port: the point's chart
    // information is asked for, as for a point without a port.
    if (!T_CHART_bHoldTables()) {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        T_CHART_INFO_vRequest(pptMM, ppos);
        return;
    }
    vPortInfoMenuHeld(pptMM, ppos);
    T_CHART_vReleaseTables();
}

// TRUE means the cursor now stands on a target. AIS switched off, a setting that cannot be fetched
// and no target nearby all give FALSE, which the caller reports as no vessel.
BOOLEAN T_CHART_INFO_bHandleAisInfoMenu(const POINT* pptMM)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return FALSE;
    BOOLEAN bAis = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("SAIS"), &bAis, nullptr, nullptr) || !bAis)
        return FALSE;
    // Held until the cursor has been placed, because pTarget refers to data the mutex guards.
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_DeviceInfo* pTarget = nullptr;
    const BOOLEAN bFound = T_NAV_bFindNearbyAisTarget(pptMM, 0.0f, &pTarget) && pTarget != nullptr ? TRUE : FALSE;
    if (bFound)
        T_NAV_vCursorToAisPoint(pTarget);
    L_MUTEX_Unlock(RES_AIS_DATA);
    return bFound;
}

// Every success returns from inside; whatever falls through reaches the common ending with the
// note for the selection.
void T_CHART_INFO_vHandleChartInfoMenuSelection(const MSG_CHART_INFO_MENU* pMessage)
{
    S32 y = 0, x = 0;
    BOOLEAN bFixValid = FALSE;
    // Both coordinates come from one call with one validity flag. Without a valid fix there is no
    // boat point to search from, so the choice ends with an error text.
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), &y, FCID("ILON"), &x, &bFixValid) || !bFixValid) {
        T_NAV_vSetNavUIError(&Fix_Required);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // Set before setjmp and not changed afterwards, so it still has a defined value when a jump
    // leads to the note at the end.
    const INFO_MENU_SELECTION selection = pMessage->selection;
    const POINT boat = T_CHART_INFO_ptOnChart({x, y});
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) == 0) {
        // Acknowledges the key press, not the result, which is not known yet.
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        if (selection == INFO_MENU_NEAREST_VESSEL) {
            if (T_CHART_INFO_bHandleAisInfoMenu(&boat))
                return;
            T_NAV_INFO_vReset(0);
        } else {
            // The port choice is left out here: its handler picks the page setup itself, depending
            // on whether it shows a photo or information.
            if (selection == INFO_MENU_NEAREST_TIDE || selection == INFO_MENU_NEAREST_CURRENT)
                T_NAV_INFO_vSetup(FALSE, TRUE);
            POINT site = {0, 0};
            // The cast also catches negative values: -1 becomes 4294967295, fails the test and
            // selects PORT. Choices 0 to 2 index the table directly, so its order must follow the
            // enumeration.
            const SITE_QUALIFIER qualifier = (U32)selection <= 2 ? s_aQualifier[selection] : PORT;
            if (bNearestSite(qualifier, boat, &site)) {
                // The search worked on the chart; the cursor items and the handlers called next
                // expect points off it.
                const POINT siteOff = T_CHART_INFO_ptOffChart(site);
                const POINT boatOff = T_CHART_INFO_ptOffChart(boat);
                POSITION sitePos = {};
                vCursorToSite(boatOff, siteOff, &sitePos);
                if (selection == INFO_MENU_NEAREST_PORT) {
                    T_CHART_INFO_vHandlePortInfoMenu(&siteOff, &sitePos);
                } else {
                    T_CHART_INFO_vRequest(&siteOff, &sitePos);
                }
                return;
            }
        }
    }
    // Reached when no vessel or site was found, when the tables could not be held, or after a jump
    // out of a chart read.
    T_NAV_INFO_vReset(0);
    T_NAV_vSetNavUINote(pNoteOf(selection), nullptr, FALSE);
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

// The mail carries only the selection, so the place is read from the cursor at this moment and the
// port is looked up again. An invalid cursor ends it without a key click.
void T_CHART_INFO_vHandlePortInfoMenuSelection(const MSG_PORT_INFO_MENU* pMessage)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return;
    S32 y = 0, x = 0;
    if (!bFetchValidS32("ICLT", &y) || !bFetchValidS32("ICLN", &x))
        return;
    const POINT cursor = {x, y};
    const POINT P = T_CHART_INFO_ptOnChart(cursor);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    POINT Q = {0, 0};
    int nPortCode = 0;
    switch (pMessage->selection) {
    case PORT_INFO_MENU_INFO: {
        // Uses the stored degrees instead of converting the metres, because they are already in
        // the selected datum.
        float fLat = 0.0f, fLon = 0.0f;
        if (!bFetchValidFloat("ICTD", &fLat) || !bFetchValidFloat("ICND", &fLon))
            return;
        const POSITION pos = {fLat, fLon};
        T_NAV_INFO_vSetup(FALSE, TRUE);
        T_CHART_INFO_vRequest(&cursor, &pos);
        break;
    }
    case PORT_INFO_MENU_PILOT_BOOK:
        // If the cursor no longer stands on a port, nothing is requested.
        if (port().bGetPortAtCursor(&P, &Q, &nPortCode)) {
            const POSITION pos = posOf(Q);
            T_CHART_INFO_vRequestPilotBook(&Q, &pos);
        }
        break;
    case PORT_INFO_MENU_PANORAMIC_PHOTO:
        if (port().bGetPortAtCursor(&P, &Q, &nPortCode)) {
            const POSITION pos = posOf(Q);
            // The first argument is TRUE where a photo is to be shown and FALSE for chart
            // information.
            T_NAV_INFO_vSetup(TRUE, TRUE);
            T_CHART_INFO_vRequestPanoramicPhoto(&Q, &pos, TRUE);
        }
        break;
    default:
        break;
    }
}

// The handler only reads the mail; the main loop disposes of it afterwards. Pointers into it, such
// as those given to the open and fill calls, are valid only until this returns.
void T_CHART_INFO_vHandleMail(MSGHEADER* pMail)
{
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pMail);
    switch (g->Cmd) {
    case CMD_ID_NEW_DATA:
        if (reinterpret_cast<const MESSAGE_NEW_DATA*>(pMail)->FourCharId == FCID("SPAL"))
            T_NAV_INFO_vRedrawGraph();
        break;
    case CMD_ID_RUN_SYSTEM:
        vRegisterMenus();
        break;
    case CMD_ID_CHART_INFO_MENU:
        T_CHART_INFO_vHandleChartInfoMenuSelection(reinterpret_cast<const MSG_CHART_INFO_MENU*>(pMail));
        break;
    case CMD_ID_CHART_INFO_REQUEST: {
        const auto* p = reinterpret_cast<const MSG_CHART_INFO_REQUEST*>(pMail);
        if (p->request_type == INFO_REQUEST_PILOT_BOOK)
            port().vOpenPilotBook(&p->ptMM, &p->pos);
        else if (p->request_type == INFO_REQUEST_PANORAMIC_PHOTO)
            port().vOpenPanoramicPhoto(&p->ptMM, &p->pos, p->bIsPortPos);
        else
            T_NAV_INFO_vFill(&p->ptMM, &p->pos);
        break;
    }
    case CMD_ID_PORT_INFO_MENU:
        T_CHART_INFO_vHandlePortInfoMenuSelection(reinterpret_cast<const MSG_PORT_INFO_MENU*>(pMail));
        break;
    default:
        break;
    }
}

// Null restores the chart's own calls. The table is not copied, so it must stay alive as long as
// it is installed.
void T_CHART_INFO_vInstallPortCalls(const CHART_INFO_PORT_CALLS* pCalls)
{
    s_pPortCalls = pCalls != nullptr ? pCalls : &s_ChartPortCalls;
}

void T_CHART_INFO_vMain(void)
{
    // Writes this task's mailbox and reads it back: a different value means another owner holds
    // the entry, and the system is reset. A failed read is treated the same way.
    H_DATABASE_bUpdateEverythingU32(FCID("TCIN"), CHART_INFO_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                    DB_TIMEOUT_NEVER);
    U32 u32Owner = 0;
    if (!H_DATABASE_bFetchU32(FCID("TCIN"), &u32Owner, nullptr, nullptr) || u32Owner != CHART_INFO_MAILBOX) {
        ERROR_error("t_chart_info", __LINE__, "Somebody else registered the Chart Info Task Mailbox");
        U_RESET_vReset(FALSE, FALSE);
    }
    // From here on changes of SPAL arrive as CMD_ID_NEW_DATA mails, which redraw the graph.
    H_DATABASE_bRegisterForDataWithConditions(FCID("SPAL"), CHART_INFO_MAILBOX, TRUE, FALSE, FALSE);
    for (;;) {
        L_SEMA_WaitMultiple(s_aWaitList);
        // Empties the mailbox before waiting again, so mails that a handler sends to this same
        // task are also taken here.
        while (MSGHEADER* pMail = L_MBOX_Receive(CHART_INFO_MAILBOX)) {
            T_CHART_INFO_vHandleMail(pMail);
            H_MEMORY_vDumpMail(pMail);
        }
    }
}
