// STAND-IN of the port-services reader (see the header).
#include "chart/t_chart_bp_standin.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/engine/ch2s57cd.h"

#include "chart/u_chart_cache.h"
#include "util/u_recent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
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

std::vector<std::string> BP_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().calls;
}

void BP_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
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
