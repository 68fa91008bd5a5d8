// STAND-IN of the lake-chart glue's queries (see the header).
#include "chart/t_chart_lake_standin.h"

#include <cstring>
#include <mutex>

namespace {

// What the queries answer, changed and read under the one lock. The initial values stand until a
// test sets others.
struct STATE {
    std::mutex lock;
    double dAdjustment = 1.0;
    char acPath[8] = {};
    LAKE_STANDIN_PANE aPane[2] = {};
};

STATE& st()
{
    static STATE* const p = new STATE;
    return *p;
}

} // namespace

double U_CHART_GENERIC_fScaleAdjustment(const NAV_VIEW_INFO*)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().dAdjustment;
}

void U_CHART_GENERIC_vGetCurrentPathName(char* ChartPathString)
{
    std::lock_guard<std::mutex> guard(st().lock);
    // Copies all 8 bytes, not up to the terminator, so the destination must hold at least 8.
    std::memcpy(ChartPathString, st().acPath, 8);
}

void T_CHART_vGetMapfoldPanePath(BOOLEAN bRight, char* pcBase, char* pcOverlay, U32* pu32Overlay, U8* pu8Alpha)
{
    std::lock_guard<std::mutex> guard(st().lock);
    const LAKE_STANDIN_PANE& p = st().aPane[bRight ? 1 : 0];
    std::memcpy(pcBase, p.acBase, 8);
    std::memcpy(pcOverlay, p.acOverlay, 8);
    *pu32Overlay = p.u32Overlay;
    *pu8Alpha = p.u8Alpha;
}

void LAKE_STANDIN_vSet(double dAdjustment, const char* pcCurrentPath, const LAKE_STANDIN_PANE& main,
                       const LAKE_STANDIN_PANE& right)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().dAdjustment = dAdjustment;
    std::memset(st().acPath, 0, 8);
    // Writes at most 7 characters over the zeroed 8 bytes, so the last byte stays 0: "ABCDEFGHI"
    // is kept as "ABCDEFG". Null counts as an empty path.
    std::strncpy(st().acPath, pcCurrentPath != nullptr ? pcCurrentPath : "", 7);
    st().aPane[0] = main;
    st().aPane[1] = right;
}

// Resets through the setter, which takes the lock; taking it here as well would deadlock.
void LAKE_STANDIN_vForget(void) { LAKE_STANDIN_vSet(1.0, "", LAKE_STANDIN_PANE{}, LAKE_STANDIN_PANE{}); }
