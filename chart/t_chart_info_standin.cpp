// STAND-INS of the port queries, pilot book and photo (see the header).
#include "chart/t_chart_info_standin.h"

#include "chart/t_chart.h"
#include "chart/t_chart_bp_standin.h"

#include <cstdlib>
#include <mutex>

namespace {

// Half the side of a square, not a radius: x and y are tested separately and the limit itself
// counts. A port 50 east and 50 north of the point still matches.
constexpr S32 PORT_AT_CURSOR_MM = 50;

struct STATE {
    std::mutex lock;
    BOOLEAN bPortPhoto = FALSE;
    BOOLEAN bPointPhoto = FALSE;
    BOOLEAN bPilotBook = FALSE;
    std::vector<std::string> calls;
};

// Made on first use and never deleted, so a task still running at program exit finds a live lock.
STATE& st(void)
{
    static STATE* const p = new STATE;
    return *p;
}

// Takes the lock itself, so a caller must not already hold it: std::mutex is not recursive.
void vNote(const std::string& s)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().calls.push_back(s);
}

} // namespace

// Walks the tables in chart order and returns the first port in range, which need not be the
// nearest. On FALSE the caller's pptPort is left as it was.
BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT* pptMM, POINT* pptPort)
{
    if (pptMM == nullptr)
        return FALSE;
    for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
        BPTABLE* pTable = T_CHART_pBluePagesTable(i);
        if (pTable == nullptr)
            continue;
        for (S32 code = 0; code < pTable->SiteDataTab.nrecords; ++code) {
            U32 u32Qualifier = 0;
            POINT pt = {0, 0};
            // The tests run left to right, so coordinates are read just for sites that qualify as
            // ports.
            if (bp_GetSiteQualifier(pTable, code, &u32Qualifier) != BP_OK || u32Qualifier != BP_PORT ||
                bp_GetPortCoord(pTable, code, &pt) != BP_OK)
                continue;
            if (std::abs(pt.x - pptMM->x) <= PORT_AT_CURSOR_MM && std::abs(pt.y - pptMM->y) <= PORT_AT_CURSOR_MM) {
                if (pptPort != nullptr)
                    *pptPort = pt;
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT*)
{
    std::lock_guard<std::mutex> g(st().lock);
    return st().bPilotBook;
}

BOOLEAN T_NAV_INFO_bSearchForPhoto(const POINT*, char* pcPath, U32 u32Bytes, BOOLEAN bIsPortPos)
{
    std::lock_guard<std::mutex> g(st().lock);
    const BOOLEAN b = bIsPortPos ? st().bPortPhoto : st().bPointPhoto;
    // Ends the caller's buffer as a string on a hit. Without a hit the buffer is not written.
    if (b && pcPath != nullptr && u32Bytes > 0)
        pcPath[0] = 0;
    return b;
}

void T_NAV_INFO_vOpenPilotBook(const POINT* pptMM, const POSITION*)
{
    vNote("pilot-book " + std::to_string(pptMM->x) + " " + std::to_string(pptMM->y));
}

void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* pptMM, const POSITION*, BOOLEAN bIsPortPos)
{
    vNote("photo " + std::to_string(pptMM->x) + " " + std::to_string(pptMM->y) + " " + (bIsPortPos ? "1" : "0"));
}

void CHART_INFO_STANDIN_vSetPhotos(BOOLEAN bPortPhoto, BOOLEAN bPointPhoto, BOOLEAN bPilotBook)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().bPortPhoto = bPortPhoto;
    st().bPointPhoto = bPointPhoto;
    st().bPilotBook = bPilotBook;
}

std::vector<std::string> CHART_INFO_STANDIN_vCalls(void)
{
    // The return value is copied while the lock is held, so later notes do not change the list a
    // test is looking at.
    std::lock_guard<std::mutex> g(st().lock);
    return st().calls;
}

void CHART_INFO_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().calls.clear();
    st().bPortPhoto = st().bPointPhoto = st().bPilotBook = FALSE;
}
