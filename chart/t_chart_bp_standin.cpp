// STAND-IN of the port-services reader (see the header).
#include "chart/t_chart_bp_standin.h"

#include "chart_sdk/descriptions/xp_s57cd.h"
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

void vForgetClassTexts();

} // namespace

std::vector<std::string> BP_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().calls;
}

void BP_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
    vForgetClassTexts();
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

namespace {

void vForgetClassTexts()
{
    std::lock_guard<std::mutex> g(s_xpLock);
    classTexts().clear();
}

} // namespace

void XP_STANDIN_vSetClassText(UCHAR ucClass, const std::string& text)
{
    std::lock_guard<std::mutex> g(s_xpLock);
    classTexts()[ucClass] = text;
}

ERRORCODE xp_GetNaturalLanguageString(const XP_OBJ_DESCR* pObj, char* pcText, S32 s32Max, BOOL* pbAbbreviated)
{
    if (pbAbbreviated != nullptr)
        *pbAbbreviated = FALSE;
    if (pObj == nullptr || pObj->iMaxLines <= 0 || pcText == nullptr || s32Max <= 0)
        return XP_NO_TEXT;
    const UCHAR ucClass = (UCHAR)(pObj->uiObjCode[0] & 0xFF);
    std::string text;
    {
        std::lock_guard<std::mutex> g(s_xpLock);
        auto it = classTexts().find(ucClass);
        if (it != classTexts().end())
            text = it->second;
    }
    auto acronym = [](UINT16 usClass) {
        for (const S57CODETRANSLATION2& row : sglS57CodeTranslationTable)
            if (row.ucClass == usClass && row.acAcronym[0] != 0)
                return std::string(row.acAcronym);
        return std::string();
    };
    if (text.empty()) {
        text = acronym(ucClass);
        S32 i = -1, bFound = 0;
        xp_search_attrib_code(ucClass, XP_ATTR_OBJNAM, pObj, &i, &bFound);
        if (bFound) {
            const XP_OBJECT_VALUE& v = pObj->unObjValue[i];
            char acName[XP_TEXT_SIZE] = {};
            if (v.ucAttributeType == CH2_ATTR_TYPE_RESOURCE)
                xp_GetResourceText(ucClass, v.unAttributeValue.ulUnsignedInteger, acName);
            else if (v.ucAttributeType == CH2_ATTR_TYPE_STRING)
                snprintf(acName, sizeof acName, "%.*s",
                         std::clamp(v.unAttributeValue.sString.iNoOfCharsInString, 0, XP_MAX_VALUES),
                         v.unAttributeValue.sString.cString);
            if (acName[0] != 0)
                text += std::string(": ") + acName;
        }
        // The slaves of a group follow their master: "BOYLAT: name, LIGHTS".
        for (S32 n = 1; n < std::min(pObj->iMaxLines, XP_MAX_ENTRIES); ++n)
            if ((pObj->ucObjType[n] & 0x0F) == XP_KIND_OBJECT)
                text += ", " + acronym(pObj->uiObjCode[n]);
    }
    if (text.empty())
        return XP_NO_TEXT;
    snprintf(pcText, (size_t)s32Max, "%s", text.c_str());
    return XP_OK;
}
