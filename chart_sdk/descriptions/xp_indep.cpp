// The language-independent phrases. Only the texts they insert come from
// the language tables.
#include "chart_sdk/descriptions/xp_indep.h"

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_s57cd.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Longest class text and name that phrase 09 keeps.
constexpr size_t NAMED_TEXT_LIMIT = 1020;

// Gives the class text that most phrases open with, in the language set for the calling thread.
std::string sClass(UINT16 usClass) { return xp_ch2_GetS57CodeTextShortDescription(usClass); }

// Builds the name part that follows the class or category text. A missing name gives an empty
// string, so callers add it without testing. A plain name gets a blank and double quotes, so Alpha
// becomes  "Alpha"; a name that already opens with a double quote is returned unchanged, which
// keeps it from being quoted twice.
std::string sNamePart(S32 bName, const char* pcName)
{
    // The null test must come before the look at the first character below.
    if (!bName || pcName == nullptr)
        return "";
    if (pcName[0] == '"')
        return pcName;
    return std::string(" \"") + pcName + "\"";
}

// The attribute's value as text. The zeroed buffer yields an empty string if the call writes
// nothing.
std::string sValue(UINT16 usClass, UINT16 usCode, const XP_OBJECT_VALUE* pValue)
{
    char ac[XP_TEXT_SIZE] = {};
    xp_getstring_from_attrib_value(usClass, usCode, pValue, ac);
    return ac;
}

// A converted measurement with number and unit kept apart, because phrases 03 and 07 put other
// text between the two.
struct MEASURE {
    std::string number;
    std::string unit;
};

// Works on an entry index, not an attribute code, so call it only when the attribute's found flag
// is set; after a failed search there is no valid entry.
MEASURE sMeasure(const XP_OBJ_DESCR* pObj, S32 iIndex)
{
    char acNumber[XP_NUMBER_SIZE] = {};
    char acUnit[8] = {};
    xp_ConvertUnits(pObj, iIndex, acNumber, acUnit);
    return {acNumber, acUnit};
}

// Label that stands before the colon of a measured value. The code is narrowed to one byte, so it
// must be below 256.
std::string sLabel(UINT16 usCode) { return xp_GetExtendS57AttributeEncodingText((UCHAR)usCode); }

// Common exit of the phrases. They build in a std::string of any length, and the limit of the
// caller's buffer is applied here alone.
ERRORCODE eOut(const std::string& s, char* pcText)
{
    // One byte stays free for the terminator; longer text loses its tail, closing bracket
    // included.
    const size_t n = std::min(s.size(), (size_t)XP_TEXT_SIZE - 1);
    memcpy(pcText, s.data(), n);
    pcText[n] = 0;
    return XP_OK;
}

} // namespace

// Result: class "name" (value A, label B:number unit, value C). The commas belong to B and C, so
// the layout expects A to be present; rule 28 passes it as found.
ERRORCODE xp_lang_idependent_phrase01(UINT16 usClass, const XP_OBJ_DESCR* pObj, S32 bName, const char* pcName, S32 bA,
                                      UINT16 usA, const XP_OBJECT_VALUE* pA, S32 bB, UINT16 usB, S32 iB, S32 bC,
                                      UINT16 usC, const XP_OBJECT_VALUE* pC, char* pcText)
{
    std::string s = sClass(usClass) + sNamePart(bName, pcName) + " (";
    if (bA)
        s += sValue(usClass, usA, pA);
    if (bB) {
        const MEASURE m = sMeasure(pObj, iB);
        s += ", " + sLabel(usB) + ":" + m.number + " " + m.unit;
    }
    if (bC)
        s += ", " + sValue(usClass, usC, pC);
    return eOut(s + ")", pcText);
}

// Both parts are labelled measurements, each with its own unit, as in class "name" (label A:12 m,
// label B:30 m). Rule 23_24_29 calls it only once A is found.
ERRORCODE xp_lang_idependent_phrase02(UINT16 usClass, const XP_OBJ_DESCR* pObj, S32 bName, const char* pcName, S32 bA,
                                      S32 iA, UINT16 usA, S32 bB, S32 iB, UINT16 usB, char* pcText)
{
    std::string s = sClass(usClass) + sNamePart(bName, pcName) + " (";
    if (bA) {
        const MEASURE m = sMeasure(pObj, iA);
        s += sLabel(usA) + ":" + m.number + " " + m.unit;
    }
    if (bB) {
        const MEASURE m = sMeasure(pObj, iB);
        s += ", " + sLabel(usB) + ":" + m.number + " " + m.unit;
    }
    return eOut(s + ")", pcText);
}

// A range with one shared unit at the end. With the numbers 5 and 10 and unit m it gives (5-10 m),
// and a C value goes between numbers and unit: (5-10 value m).
ERRORCODE xp_lang_idependent_phrase03(UINT16 usClass, const XP_OBJ_DESCR* pObj, S32 bName, const char* pcName, S32 bA,
                                      S32 iA, S32 bB, S32 iB, S32 bC, UINT16 usC, const XP_OBJECT_VALUE* pC,
                                      char* pcText)
{
    std::string s = sClass(usClass) + sNamePart(bName, pcName) + " (";
    // Lives outside the block because its unit is needed at the very end; it stays empty without
    // A.
    MEASURE a = {};
    if (bA) {
        a = sMeasure(pObj, iA);
        s += a.number;
    }
    if (bB)
        s.append("-").append(sMeasure(pObj, iB).number);
    s += " ";
    if (bC)
        s += sValue(usClass, usC, pC) + " ";
    return eOut(s + a.unit + ")", pcText);
}

// The category text takes the place of the class text here, so the class serves only to look up
// the value.
ERRORCODE xp_lang_idependent_phrase04(UINT16 usClass, S32 bName, const char* pcName, S32 bA, UINT16 usA,
                                      const XP_OBJECT_VALUE* pA, char* pcText)
{
    return eOut((bA ? sValue(usClass, usA, pA) : std::string()) + sNamePart(bName, pcName), pcText);
}

ERRORCODE xp_lang_idependent_phrase05(UINT16 usClass, S32 bName, const char* pcName, S32 bA, UINT16 usA,
                                      const XP_OBJECT_VALUE* pA, char* pcText)
{
    std::string s = sClass(usClass) + sNamePart(bName, pcName);
    if (bA)
        s += " (" + sValue(usClass, usA, pA) + ")";
    return eOut(s, pcText);
}

ERRORCODE xp_lang_idependent_phrase06(UINT16 usClass, S32 bName, const char* pcName, S32 bA, UINT16 usA,
                                      const XP_OBJECT_VALUE* pA, S32 bB, UINT16 usB, const XP_OBJECT_VALUE* pB,
                                      char* pcText)
{
    std::string s = sClass(usClass) + sNamePart(bName, pcName) + " (";
    if (bA)
        s += sValue(usClass, usA, pA);
    // The comma depends on A, so B alone gives (B) and both give (A, B).
    if (bB)
        s += (bA ? ", " : "") + sValue(usClass, usB, pB);
    return eOut(s + ")", pcText);
}

// One measurement with the unit last: 7, value B and m give (7 value m), or (7 m) without B.
ERRORCODE xp_lang_idependent_phrase07(UINT16 usClass, const XP_OBJ_DESCR* pObj, S32 bName, const char* pcName, S32 bA,
                                      S32 iA, S32 bB, UINT16 usB, const XP_OBJECT_VALUE* pB, char* pcText)
{
    std::string s = sClass(usClass) + sNamePart(bName, pcName) + " (";
    MEASURE a = {};
    if (bA) {
        a = sMeasure(pObj, iA);
        s += a.number;
    }
    if (bB)
        s.append(" ").append(sValue(usClass, usB, pB));
    return eOut(s + " " + a.unit + ")", pcText);
}

ERRORCODE xp_lang_idependent_phrase08(UINT16, char* pcText) { return eOut("", pcText); }

ERRORCODE xp_lang_idependent_phrase09(UINT16 usClass, S32 bName, const char* pcName, char* pcText)
{
    std::string s = sClass(usClass);
    if (bName && pcName != nullptr) {
        const bool bQuoted = pcName[0] == '"';
        if (s.size() + strlen(pcName) > NAMED_TEXT_LIMIT) {
            if (!bQuoted)
                s += " \"";
            // The quote added above may already have taken the text past the limit, and an
            // unsigned subtraction would then wrap to a huge count. Example: a class text of 20
            // and a plain name of 1010 characters exceed 1020; with blank and quote the text has
            // 22, 998 characters of the name fit, and the closing quote makes 1021.
            const size_t room = NAMED_TEXT_LIMIT > s.size() ? NAMED_TEXT_LIMIT - s.size() : 0;
            s.append(pcName, std::min(room, strlen(pcName)));
            if (!bQuoted)
                s += "\"";
        } else {
            s += sNamePart(bName, pcName);
        }
    }
    return eOut(s, pcText);
}

ERRORCODE xp_lang_idependent_phrase10(UINT16 usClass, S32 bA, UINT16 usA, const XP_OBJECT_VALUE* pA, S32 bName,
                                      const char* pcName, S32 bB, UINT16 usB, const XP_OBJECT_VALUE* pB, char* pcText)
{
    std::string s = (bA ? sValue(usClass, usA, pA) : std::string()) + sNamePart(bName, pcName);
    if (bB)
        s += " (" + sValue(usClass, usB, pB) + ")";
    return eOut(s, pcText);
}

ERRORCODE xp_lang_idependent_phrase11(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    std::string s = xp_GetLangSystemTextResourcesString(XP_ROW_ROCKS);
    S32 i = -1, bFound = 0;
    xp_search_attrib_code(usClass, XP_ATTR_WATLEV, pObj, &i, &bFound);
    if (bFound) {
        // Only levels 3 to 5 are spelled out in brackets; others leave the bare rocks text. The
        // entry may be read only after the search has found it.
        const UCHAR v = pObj->unObjValue[i].unAttributeValue.ucEnum;
        if (v >= 3 && v <= 5)
            s += " (" + sValue(usClass, XP_ATTR_WATLEV, &pObj->unObjValue[i]) + ")";
    }
    return eOut(s, pcText);
}

ERRORCODE xp_lang_idependent_phrase12(UINT16 usClass, S32 bA, UINT16 usA, const XP_OBJECT_VALUE* pA, char* pcText)
{
    return eOut(bA ? sValue(usClass, usA, pA) : std::string(), pcText);
}
