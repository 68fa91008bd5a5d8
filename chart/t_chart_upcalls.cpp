// The chart application's table of upward calls. Tests swap it while tasks
// run, so it is held in an atomic pointer and read once per call.
#include "chart/t_chart_upcalls.h"

#include <atomic>

namespace {

std::atomic<const CHART_PILOT_BOOK_CALLS*> s_pPilotBook{nullptr};

} // namespace

void T_CHART_UPCALLS_vInstallPilotBook(const CHART_PILOT_BOOK_CALLS* pCalls) { s_pPilotBook.store(pCalls); }

char* T_CHART_UPCALLS_psMakeURL(const char* pcAccess, const char* pcHost, HTML_DEVICE eDevice, const char* pcPath)
{
    const CHART_PILOT_BOOK_CALLS* const p = s_pPilotBook.load();
    if (p == nullptr || p->psMakeURL == nullptr || p->vLoadURL == nullptr)
        return nullptr;
    return p->psMakeURL(pcAccess, pcHost, eDevice, pcPath);
}

void T_CHART_UPCALLS_vLoadURL(U32 u32Browser, const char* pcURL, HTML_DEVICE eDevice, const char* pcSearchComment,
                              BOOLEAN bRelative)
{
    const CHART_PILOT_BOOK_CALLS* const p = s_pPilotBook.load();
    if (p != nullptr && p->vLoadURL != nullptr)
        p->vLoadURL(u32Browser, pcURL, eDevice, pcSearchComment, bRelative);
}
