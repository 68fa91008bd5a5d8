// STAND-IN of the port-services reader (see the header).
#include "chart/t_chart_bp_standin.h"

#include <algorithm>
#include <mutex>

namespace {

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<U32> languages{1};
};

STATE& st()
{
    static STATE* const p = new STATE;
    return *p;
}

void vNote(const std::string& s)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.push_back(s);
}

} // namespace

ERRORCODE bp_ResetBPTable(BPTABLE* pTable)
{
    *pTable = BPTABLE{-1, 0, 0, 0};
    vNote("reset");
    return BP_OK;
}

ERRORCODE bp_SetBluePagesStatus(BPTABLE* pTable, U32 u32DataFormat, UINT32 ulAddress)
{
    pTable->u32DataFormat = u32DataFormat;
    pTable->ulAddress = ulAddress;
    vNote("status " + std::to_string(u32DataFormat) + " " + std::to_string(ulAddress));
    return BP_OK;
}

ERRORCODE bp_ReadBPTableAddr(BPTABLE* pTable, SINT iChartId)
{
    pTable->iChartId = iChartId;
    vNote("read " + std::to_string(iChartId));
    return BP_OK;
}

ERRORCODE bp_SetLanguage(BPTABLE* pTable, U32 u32Language)
{
    vNote("language " + std::to_string(u32Language));
    std::lock_guard<std::mutex> guard(st().lock);
    const std::vector<U32>& l = st().languages;
    if (std::find(l.begin(), l.end(), u32Language) == l.end())
        return BP_NO_LANGUAGE;
    pTable->u32Language = u32Language;
    return BP_OK;
}

std::vector<std::string> BP_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().calls;
}

void BP_STANDIN_vSetLanguages(const std::vector<U32>& languages)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().languages = languages;
}

void BP_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
    st().languages = {1};
}
