// A FAKE of the chart-info task's port calls (see the header).
#include "chart/tests/chart_info_port_fake.h"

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
#include "chart/t_chart_info.h"
#include "util/u_recent.h"

#include <cstdlib>
#include <mutex>

namespace {

// Stands in for the port calls of the chart-info task: the port search reads the loaded
// port-services tables, while the pilot-book and photo answers come from flags the test sets.
// Flags and the record of opened items share one state under one mutex, as the tests and the task
// may run on different threads. Setting, reading or clearing that state also installs the fake, so
// a test has to make one such call before it drives the task.
constexpr S32 PORT_AT_CURSOR_MM = 50;

struct STATE {
    std::mutex lock;
    BOOLEAN bPortPhoto = FALSE;
    BOOLEAN bPointPhoto = FALSE;
    BOOLEAN bPilotBook = FALSE;
    std::vector<std::string> calls;
};

STATE& st(void)
{
    // Never deleted, so the state still exists for a task that calls in while the process is
    // ending.
    static STATE* const p = new STATE;
    return *p;
}

// Takes the lock itself, and the mutex is not recursive, so a caller must not hold it.
void vNote(const std::string& s)
{
    std::lock_guard<std::mutex> g(st().lock);
    U_RECENT_vAdd(st().calls, s);
}

// Goes through the charts in order, each one's first table before its second, and returns the
// first port that matches, not the nearest. Both output pointers may be null.
BOOLEAN bGetPortAtCursor(const POINT* pptMM, POINT* pptPort, int* pPortCode)
{
    if (pptMM == nullptr)
        return FALSE;
    for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
        for (BPTABLE* pTable : {T_CHART_pBluePagesTable(i), T_CHART_pBluePagesTable2(i)}) {
            if (pTable == nullptr)
                continue;
            BPTABLE t = *pTable; // filters of a copy: other tasks search the same tables
            SINT nSites = 0;
            bool bFound = false;
            POINT pt = {0, 0};
            SINT code = 1;
            T_CHART_bPortReads([&] {
                if (bp_SetSiteFilters(&t, PORT, ALL_SITES, nullptr) != BP_OK ||
                    bp_GetPortsNumber(&t, &nSites) != BP_OK)
                    return;
                for (code = 1; code <= nSites && !bFound; ++code) {
                    SITE_QUALIFIER q = VOID_QUALIFIER;
                    // The limit applies to each axis alone, so the area is a square: a port 50
                    // east and 50 north still matches, though it lies about 71 away.
                    bFound = bp_GetSiteQualifier(&t, code, &q) == BP_OK && q == PORT &&
                             bp_GetPortCoord(&t, code, &pt) == BP_OK &&
                             std::abs(pt.x - pptMM->x) <= PORT_AT_CURSOR_MM &&
                             std::abs(pt.y - pptMM->y) <= PORT_AT_CURSOR_MM;
                }
            });
            if (bFound) {
                if (pptPort != nullptr)
                    *pptPort = pt;
                // The loop adds one to code after the match, before it tests bFound: a match at
                // site 3 leaves code at 4, and 3 is returned.
                if (pPortCode != nullptr)
                    *pPortCode = code - 1;
                return TRUE;
            }
        }
    }
    return FALSE;
}

// Only the yes or no is scripted; the text buffers and the int output are left as the caller had
// them.
BOOLEAN bPortHasPilotBookEntry(const POINT*, char*, int, char*, int, int*)
{
    std::lock_guard<std::mutex> g(st().lock);
    return st().bPilotBook;
}

BOOLEAN bHasPhoto(const POINT*, BOOLEAN bIsPortPos)
{
    std::lock_guard<std::mutex> g(st().lock);
    return bIsPortPos ? st().bPortPhoto : st().bPointPhoto;
}

void vOpenPilotBook(const POINT* pptMM, const POSITION*)
{
    vNote("pilot-book " + std::to_string(pptMM->x) + " " + std::to_string(pptMM->y));
}

void vOpenPanoramicPhoto(const POINT* pptMM, const POSITION*, BOOLEAN bIsPortPos)
{
    vNote("photo " + std::to_string(pptMM->x) + " " + std::to_string(pptMM->y) + " " + (bIsPortPos ? "1" : "0"));
}

// Filled by position, so the order must follow the fields of CHART_INFO_PORT_CALLS.
const CHART_INFO_PORT_CALLS s_fake = {bGetPortAtCursor, bPortHasPilotBookEntry, bHasPhoto, vOpenPilotBook,
                                      vOpenPanoramicPhoto};

void vInstall(void) { T_CHART_INFO_vInstallPortCalls(&s_fake); }

} // namespace

void CHART_INFO_FAKE_vSetPhotos(BOOLEAN bPortPhoto, BOOLEAN bPointPhoto, BOOLEAN bPilotBook)
{
    vInstall();
    std::lock_guard<std::mutex> g(st().lock);
    st().bPortPhoto = bPortPhoto;
    st().bPointPhoto = bPointPhoto;
    st().bPilotBook = bPilotBook;
}

std::vector<std::string> CHART_INFO_FAKE_vCalls(void)
{
    vInstall();
    std::lock_guard<std::mutex> g(st().lock);
    // Returns a copy made under the lock, so the test can look through it while a task adds more.
    return st().calls;
}

void CHART_INFO_FAKE_vForget(void)
{
    vInstall();
    std::lock_guard<std::mutex> g(st().lock);
    st().calls.clear();
    st().bPortPhoto = st().bPointPhoto = st().bPilotBook = FALSE;
}

// The flags and recorded calls stay as they are; CHART_INFO_FAKE_vForget clears them but installs
// the fake again, so call it before this.
void CHART_INFO_FAKE_vUninstall(void) { T_CHART_INFO_vInstallPortCalls(nullptr); }
