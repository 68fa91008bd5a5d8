// The record of the lake-chart library calls (see the header).
#include "chart/tests/lake_chart_calls.h"

#include "lake_chart/chart.h"
#include "lake_chart/cl_render.h"
#include "util/u_recent.h"

#include <mutex>

namespace {

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
};

STATE& st(void)
{
    static STATE* const p = new STATE;
    return *p;
}

void vNote(const std::string& s)
{
    std::lock_guard<std::mutex> guard(st().lock);
    U_RECENT_vAdd(st().calls, s);
}

// The abort callback of the render in progress on this thread, which the
// recording callback below asks in its place.
thread_local ClAbortCallback* t_pfnAbort = nullptr;

int nNoteAbort(ClInstanceHandle h, void* pUser)
{
    if (t_pfnAbort == nullptr || t_pfnAbort(h, pUser) == 0)
        return 0;
    vNote("abort");
    return 1;
}

} // namespace

// The linker sends the calls of the library's C++ entries here (their
// mangled names, as the link options give them) and the real entries to
// __real_.
extern "C" {
int __real__Z12ClCreatePathP11CL_INSTANCEPKc(ClInstanceHandle hInstance, const char* pcPath);
ClError __real__Z13ClRenderChartP11CL_INSTANCEP22ClRenderChartParamsTagP11ClBitmapTagPFiS0_PvES5_(
    ClInstanceHandle hInstance, ClRenderChartParams* pParams, ClBitmap* pView, ClAbortCallback* pfnAbort, void* pUser);

int __wrap__Z12ClCreatePathP11CL_INSTANCEPKc(ClInstanceHandle hInstance, const char* pcPath)
{
    vNote(std::string("create-path ") + (pcPath != nullptr ? pcPath : ""));
    return __real__Z12ClCreatePathP11CL_INSTANCEPKc(hInstance, pcPath);
}

ClError __wrap__Z13ClRenderChartP11CL_INSTANCEP22ClRenderChartParamsTagP11ClBitmapTagPFiS0_PvES5_(
    ClInstanceHandle hInstance, ClRenderChartParams* pParams, ClBitmap* pView, ClAbortCallback* pfnAbort, void* pUser)
{
    if (pView != nullptr)
        vNote("render " + std::to_string(pView->iWidth) + "x" + std::to_string(pView->iHeight));
    ClAbortCallback* const pfnOuter = t_pfnAbort;
    t_pfnAbort = pfnAbort;
    const ClError e = __real__Z13ClRenderChartP11CL_INSTANCEP22ClRenderChartParamsTagP11ClBitmapTagPFiS0_PvES5_(
        hInstance, pParams, pView, pfnAbort != nullptr ? nNoteAbort : nullptr, pUser);
    t_pfnAbort = pfnOuter;
    return e;
}
}

std::vector<std::string> LAKE_CALLS_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().calls;
}

void LAKE_CALLS_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
}
