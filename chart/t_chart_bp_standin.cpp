// STAND-IN of the port-services reader (see the header).
#include "chart/t_chart_bp_standin.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/engine/ch2s57cd.h"

#include "chart/t_chart_readb.h"
#include "chart/u_chart_cache.h"
#include "kernel/l_root.h"
#include "util/u_recent.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

namespace {

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<U32> languages{1};
    std::map<std::string, std::vector<BP_STANDIN_SITE>> scripted; // by chart file name
    std::map<const BPTABLE*, std::vector<BP_STANDIN_SITE>> tables;
    std::map<const BPTABLE*, U32> filters; // the qualifier searched for; GENERIC_SITE: any
};

STATE& st()
{
    static STATE* const p = new STATE;
    return *p;
}

void vNote(const std::string& s)
{
    std::lock_guard<std::mutex> guard(st().lock);
    U_RECENT_vAdd(st().calls, s);
}

std::string sBaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text of the sites file beside the chart file (on its card, else on
// internal flash); "" when there is none.
std::string sSitesFileText(S32 s32ChartId, const std::string& name)
{
    FILE* f = nullptr;
    const std::string card = "/mnt/mmc" + std::to_string(U_CHART_CACHE_s32GetChartDevice(s32ChartId)) + "/ORVANE/CHARTS/";
    for (const std::string& folder : {card, std::string(CHART_SCAN_FLASH_FOLDER)}) {
        char host[512];
        if (f == nullptr && L_ROOT_pcResolve((folder + name + ".sites").c_str(), host, sizeof host) != nullptr)
            f = std::fopen(host, "r");
    }
    if (f == nullptr)
        return "";
    std::string text;
    char buf[1024];
    size_t n;
    // A sites file is small; a large one is cut rather than read whole.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 1u << 20)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

} // namespace

ERRORCODE xp_Init(S32 iLanguageCode, const void* pResourceContext, const void* pPsgContext,
                  const void* pPhotoContext, S32 iDepthUnit)
{
    auto id = [](const void* p) {
        return p != nullptr ? std::to_string(((const RESOURCECONTEXT2*)p)->iChartDeviceId) : std::string("-1");
    };
    vNote("xp-init " + std::to_string(iLanguageCode) + " " + id(pResourceContext) + " " + id(pPsgContext) + " " +
          id(pPhotoContext) + " " + std::to_string(iDepthUnit));
    return BP_OK;
}

ERRORCODE bp_ResetBPTable(BPTABLE* pTable)
{
    *pTable = BPTABLE{-1, 0, 0, 0, {0}};
    {
        std::lock_guard<std::mutex> guard(st().lock);
        st().tables.erase(pTable);
    }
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
    char name[U_CHART_CACHE_NAME_SIZE] = {};
    std::vector<BP_STANDIN_SITE> sites;
    if (U_CHART_CACHE_bGetChartFilename(iChartId, name)) {
        bool bScripted = false;
        {
            std::lock_guard<std::mutex> guard(st().lock);
            auto it = st().scripted.find(sBaseName(name));
            if (it != st().scripted.end()) {
                sites = it->second;
                bScripted = true;
            }
        }
        if (!bScripted)
            sites = BP_STANDIN_vParseSites(sSitesFileText(iChartId, sBaseName(name)));
    }
    std::lock_guard<std::mutex> guard(st().lock);
    pTable->SiteDataTab.nrecords = (S32)sites.size();
    st().tables[pTable] = sites;
    return BP_OK;
}

ERRORCODE bp_SetSiteFilters(BPTABLE* pTable, U32 u32Qualifier, U32, void*)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().filters[pTable] = u32Qualifier;
    return BP_OK;
}

ERRORCODE bp_GetClosestPortCodes(BPTABLE* pTable, S32 x, S32 y, BP_CLOSEST_CODES* pCodes, S32 nMax)
{
    pCodes->nCount = 0;
    std::lock_guard<std::mutex> guard(st().lock);
    auto it = st().tables.find(pTable);
    if (it == st().tables.end())
        return BP_NOT_FOUND;
    auto f = st().filters.find(pTable);
    const U32 u32Filter = f != st().filters.end() ? f->second : BP_GENERIC_SITE;
    std::vector<std::pair<double, S32>> found;
    for (size_t i = 0; i < it->second.size(); ++i) {
        const BP_STANDIN_SITE& s = it->second[i];
        if (u32Filter != BP_GENERIC_SITE && s.u32Qualifier != u32Filter)
            continue;
        const double dx = (double)s.ptMM.x - x, dy = (double)s.ptMM.y - y;
        found.push_back({dx * dx + dy * dy, (S32)i});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const S32 nTake = std::min<S32>({(S32)found.size(), nMax, (S32)BP_MAX_CLOSEST});
    for (S32 i = 0; i < nTake; ++i)
        pCodes->aiCodes[i] = found[(size_t)i].second;
    pCodes->nCount = nTake;
    return nTake > 0 ? BP_OK : BP_NOT_FOUND;
}

ERRORCODE bp_GetSiteQualifier(BPTABLE* pTable, S32 iCode, U32* pu32Qualifier)
{
    std::lock_guard<std::mutex> guard(st().lock);
    auto it = st().tables.find(pTable);
    const bool ok = it != st().tables.end() && iCode >= 0 && (size_t)iCode < it->second.size();
    *pu32Qualifier = ok ? it->second[(size_t)iCode].u32Qualifier : 0;
    return ok ? BP_OK : BP_NO_LANGUAGE;
}

ERRORCODE bp_GetPortCoord(BPTABLE* pTable, S32 iCode, POINT* pptMM)
{
    std::lock_guard<std::mutex> guard(st().lock);
    auto it = st().tables.find(pTable);
    const bool ok = it != st().tables.end() && iCode >= 0 && (size_t)iCode < it->second.size();
    *pptMM = ok ? it->second[(size_t)iCode].ptMM : POINT{0, 0};
    return ok ? BP_OK : BP_NO_LANGUAGE;
}

void BP_STANDIN_vSetSites(const std::string& chartFileName, const std::vector<BP_STANDIN_SITE>& sites)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().scripted[chartFileName] = sites;
}

std::vector<BP_STANDIN_SITE> BP_STANDIN_vParseSites(const std::string& text)
{
    std::vector<BP_STANDIN_SITE> sites;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        long q = 0, x = 0, y = 0;
        int nUsed = 0;
        if (std::sscanf(line.c_str(), "%ld %ld %ld%n", &q, &x, &y, &nUsed) != 3 || q < 0 || q > 255 ||
            x < -20038300 || x > 20038300 || y < -15433198 || y > 15433198)
            continue;
        // An optional name follows after blanks; it begins with a letter
        // (a fourth number makes the line no site).
        std::string name = line.substr((size_t)nUsed);
        const size_t start = name.find_first_not_of(' ');
        name = start == std::string::npos ? std::string() : name.substr(start);
        if ((!name.empty() && !std::isalpha((unsigned char)name[0])) || (start == 0 && !name.empty()))
            continue;
        BP_STANDIN_SITE site{(U32)q, {(S32)x, (S32)y}};
        site.name = name;
        sites.push_back(site);
    }
    return sites;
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
    st().scripted.clear();
}

// ---- Site texts, services and daily events ----

namespace {

// The site iCode of the table (a copy), false when there is none.
bool bSite(BPTABLE* pTable, S32 iCode, BP_STANDIN_SITE* pOut)
{
    std::lock_guard<std::mutex> guard(st().lock);
    auto it = st().tables.find(pTable);
    if (it == st().tables.end() || iCode < 0 || (size_t)iCode >= it->second.size())
        return false;
    *pOut = it->second[(size_t)iCode];
    return true;
}

const char* pcKind(U32 u32Qualifier)
{
    return u32Qualifier == BP_PORT ? "Port" : u32Qualifier == BP_TIDE_STATION ? "Tide" :
           u32Qualifier == BP_CURRENT_STATION ? "Current" : "Site";
}

} // namespace

void BP_STANDIN_vSetTableSites(BPTABLE* pTable, const std::vector<BP_STANDIN_SITE>& sites)
{
    std::lock_guard<std::mutex> guard(st().lock);
    pTable->SiteDataTab.nrecords = (S32)sites.size();
    st().tables[pTable] = sites;
}

ERRORCODE bp_GetPortName(BPTABLE* pTable, S32 iCode, char* pcName, S32 s32Max)
{
    BP_STANDIN_SITE s{};
    if (pcName == nullptr || s32Max <= 0 || !bSite(pTable, iCode, &s))
        return BP_NOT_FOUND;
    const std::string name = s.name.empty() ? std::string(pcKind(s.u32Qualifier)) + " " + std::to_string(iCode)
                                            : s.name;
    snprintf(pcName, (size_t)s32Max, "%s", name.c_str());
    return BP_OK;
}

ERRORCODE bp_GetExternFileName(BPTABLE* pTable, S32 iCode, S32, EXTERNALFILENAME_INFO* pOut)
{
    BP_STANDIN_SITE s{};
    if (pOut == nullptr || !bSite(pTable, iCode, &s) || s.pilotBook.empty())
        return BP_NOT_FOUND;
    const size_t n = std::min(s.pilotBook.size(), sizeof pOut->ExtFileName - 1);
    memcpy(pOut->ExtFileName, s.pilotBook.data(), n);
    pOut->ExtFileName[n] = 0;
    return BP_OK;
}

ERRORCODE bp_GetXF2ServiceData(BPTABLE* pTable, S32 iCode, UCHAR ucClass, S32, SERVICEDATA_INFO* pOut)
{
    BP_STANDIN_SITE s{};
    if (pOut == nullptr || ucClass != 215 || !bSite(pTable, iCode, &s) || s.photoIds.empty())
        return BP_NOT_FOUND;
    *pOut = {};
    for (UINT32 id : s.photoIds)
        if (pOut->uNoOfEntites < (UINT32)BP_MAX_XF2)
            pOut->XF2Data[pOut->uNoOfEntites++].UniqueID = id;
    return BP_OK;
}

ERRORCODE bp_GetOtherDataByName(BPTABLE* pTable, S32 iCode, const char* pcName, BP_OTHER_DATA* pOut)
{
    BP_STANDIN_SITE s{};
    if (pOut == nullptr || pcName == nullptr || strcmp(pcName, "Tel.") != 0 || !bSite(pTable, iCode, &s) ||
        s.tel.empty())
        return BP_NOT_FOUND;
    snprintf(pOut->acString, sizeof pOut->acString, "%s", s.tel.c_str());
    return BP_OK;
}

ERRORCODE bp_GetPortBPServices(BPTABLE* pTable, S32 iCode, PORTSERV* pTree, S32 s32Max, S32* pnNodes)
{
    BP_STANDIN_SITE s{};
    *pnNodes = 0;
    if (pTree == nullptr || !bSite(pTable, iCode, &s) || s.services.empty())
        return BP_NOT_FOUND;
    for (const PORTSERV& n : s.services)
        if (*pnNodes < s32Max)
            pTree[(*pnNodes)++] = n;
    return BP_OK;
}

ERRORCODE bp_GetPortSubServices(const PORTSERV* pTree, S32 nNodes, S32 iService, S32* aiList, S32 s32Max,
                                S32* pnCount)
{
    *pnCount = 0;
    for (S32 i = 0; i < nNodes; ++i)
        if (pTree[i].iParent == iService && *pnCount < s32Max)
            aiList[(*pnCount)++] = i;
    return BP_OK;
}

ERRORCODE bp_GetPortPrincipalServices(const PORTSERV* pTree, S32 nNodes, S32* aiList, S32 s32Max, S32* pnCount)
{
    return bp_GetPortSubServices(pTree, nNodes, BP_NO_PARENT, aiList, s32Max, pnCount);
}

ERRORCODE bp_GetToken(const PORTSERV* pService, char* pcText)
{
    if (pService == nullptr || pService->acToken[0] == 0)
        return BP_NO_TEXT;
    snprintf(pcText, 44, "%s", pService->acToken);
    return BP_OK;
}

ERRORCODE tc_DailyTidesByPortCode(BPTABLE* pTable, S32 iCode, UT_DATE, DAILY_TIDES* pOut)
{
    BP_STANDIN_SITE s{};
    if (pOut == nullptr || !bSite(pTable, iCode, &s) || s.tides.empty())
        return BP_NOT_FOUND;
    for (S32 i = 0; i < TC_DAILY_TIDES; ++i)
        pOut->aEvents[i] = (size_t)i < s.tides.size() ? s.tides[(size_t)i] : TIDE{TC_NOTIDE, 0, 0.0};
    return BP_OK;
}

ERRORCODE tc_DailyCurrentsByPortCode(BPTABLE* pTable, S32 iCode, UT_DATE, DAILY_CURRENTS* pOut)
{
    BP_STANDIN_SITE s{};
    if (pOut == nullptr || !bSite(pTable, iCode, &s) || s.currents.empty())
        return BP_NOT_FOUND;
    for (S32 i = 0; i < TC_DAILY_CURRENTS; ++i)
        pOut->aEvents[i] =
            (size_t)i < s.currents.size() ? s.currents[(size_t)i] : CURRENT{TC_NOCURR, 0, -1.0, 0.0};
    return BP_OK;
}

// ---- Object descriptions ----

namespace {

std::mutex s_xpLock;
std::map<UCHAR, std::string>& classTexts()
{
    static auto* const p = new std::map<UCHAR, std::string>;
    return *p;
}

} // namespace

void XP_STANDIN_vSetClassText(UCHAR ucClass, const std::string& text)
{
    std::lock_guard<std::mutex> g(s_xpLock);
    classTexts()[ucClass] = text;
}

void xp_reset_objectinfo_list(XP_OBJSLIST_CONTEXT* pList) { pList->sObjsInfo.iMaxLines = 0; }

ERRORCODE xp_load_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, S32)
{
    if (pList->sObjsInfo.iMaxLines >= XP_MAX_OBJECTS)
        return XP_NO_TEXT;
    XP_OBJ_DESCR& o = pList->sObjsInfo.aObjs[pList->sObjsInfo.iMaxLines];
    o = XP_OBJ_DESCR{};
    const UCHAR ucClass = pList->sFeatureCtx.sFeatureRecordInfo.ucS57Type;
    o.uiObjCode[0] = ucClass;
    std::string text;
    {
        std::lock_guard<std::mutex> g(s_xpLock);
        auto it = classTexts().find(ucClass);
        if (it != classTexts().end())
            text = it->second;
    }
    if (text.empty()) {
        for (const S57CODETRANSLATION2& row : sglS57CodeTranslationTable)
            if (row.ucClass == ucClass && row.acAcronym[0] != 0) {
                text = row.acAcronym;
                break;
            }
        ATTRIBUTEINFO2 a{};
        if (ch2_GetSpecificAttribute(pMap, &pList->sFeatureCtx, &a, 109) == 0x80000000u &&
            a.ucAttributeType == CH2_ATTR_TYPE_STRING) {
            const int n = std::clamp(a.uAttributeValue.sString.iNoOfCharsInString, 0, 255);
            text += ": " + std::string(a.uAttributeValue.sString.cString, (size_t)n);
        }
    }
    snprintf(o.acText, sizeof o.acText, "%s", text.c_str());
    ++pList->sObjsInfo.iMaxLines;
    return XP_OK;
}

ERRORCODE xp_GetNaturalLanguageString(const XP_OBJ_DESCR* pObj, char* pcText, S32 s32Max, BOOL* pbAbbreviated)
{
    if (pbAbbreviated != nullptr)
        *pbAbbreviated = FALSE;
    if (pObj == nullptr || pObj->acText[0] == 0 || pcText == nullptr || s32Max <= 0)
        return XP_NO_TEXT;
    snprintf(pcText, (size_t)s32Max, "%s", pObj->acText);
    return XP_OK;
}
