// The pieces the phrase constructors of every language are built from.
#include "chart_sdk/descriptions/xp_phrase.h"

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_priv.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/utilities/ut_itoa.h"
#include "chart_sdk/utilities/ut_sprin.h"
#include "chart_sdk/utilities/ut_string.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Supplies the bounded text builder and the ready-made pieces that the language sets combine into
// phrases. A constructor clears an XP_PHRASE, appends rows, colours, numbers or names, and copies
// the result out at the end. Every append goes through xp_phrase_vAppend, which keeps the length
// and the terminator right. Words come from the thread's current phrase table, and a null
// constructor set stands for English.
const XP_PHRASE_SET* xp_pfPhraseConstr(void)
{
    const XP_PHRASE_SET* p = xp_pState()->pfPhraseConstr;
    return p != nullptr ? p : &Eng_PhraseConstr;
}

void xp_PhraseConstr(S32 iSlot, const XP_OBJ_DESCR* pObj, char* pcText)
{
    // A slot outside the set leaves the caller's text untouched.
    if (iSlot < 0 || iSlot >= XP_PHRASE_SLOTS)
        return;
    (*xp_pfPhraseConstr())[iSlot](pObj, pcText);
}

void xp_phrase_vClear(XP_PHRASE* p)
{
    memset(p->ac, 0, sizeof p->ac);
    p->n = 0;
}

void xp_phrase_vAppend(XP_PHRASE* p, const char* pc)
{
    // One byte is held back for the terminator; a full phrase ignores further text.
    const int room = XP_TEXT_SIZE - 1 - p->n;
    if (pc == nullptr || room <= 0)
        return;
    const int k = (int)strnlen(pc, (size_t)room);
    memcpy(p->ac + p->n, pc, (size_t)k);
    p->n += k;
    p->ac[p->n] = 0;
}

void xp_phrase_vBlank(XP_PHRASE* p) { xp_phrase_vAppend(p, " "); }

void xp_phrase_vRow(XP_PHRASE* p, S32 iRow)
{
    // One byte longer than the copy and zeroed, so a row cut at 50 characters is still terminated.
    char ac[XP_PHRASE_ROW_CHARS + 1] = {};
    ut_strncpy(ac, xp_GetLangString(iRow & 0xFF), XP_PHRASE_ROW_CHARS);
    xp_phrase_vAppend(p, ac);
}

void xp_phrase_vColours(XP_PHRASE* p, const XP_OBJECT_VALUE* pColour, S32 iBase)
{
    const auto& list = pColour->unAttributeValue.sList;
    const int n = std::min(list.iNoInList, XP_MAX_VALUES);
    // The first item is read without a look at the count, so callers must make sure the list is
    // not empty.
    xp_phrase_vRow(p, list.ucAttributeListValue[0] + iBase);
    for (int i = 1; i < n; ++i) {
        xp_phrase_vAppend(p, "-");
        xp_phrase_vRow(p, list.ucAttributeListValue[i] + iBase);
    }
}

void xp_phrase_vLightCharacter(XP_PHRASE* p, UCHAR ucLitchr)
{
    // Closes the gap in the codes: 20 gives row 112 and 25 gives row 113.
    xp_phrase_vRow(p, ucLitchr <= 20 ? ucLitchr + 92 : ucLitchr + 88);
}

void xp_phrase_vNumber(XP_PHRASE* p, double f)
{
    // Large enough for the biggest double, which has 309 digits before the point.
    char ac[400] = {};
    // Whole numbers beyond an int are written by the formatter too.
    if (f - std::trunc(f) == 0.0 && std::fabs(f) < 2147483647.0)
        ut_itoa((int)f, ac, 10);
    else
        ut_sprintf(ac, "% 3.1f", f);
    xp_phrase_vAppend(p, ac);
}

void xp_phrase_vQuotedName(XP_PHRASE* p, UINT16 usClass, const XP_OBJECT_VALUE* pName)
{
    char acName[XP_TEXT_SIZE] = {};
    xp_GetResourceText(usClass, pName->unAttributeValue.ulUnsignedInteger, acName);
    xp_phrase_vBlank(p);
    if (acName[0] == '"') {
        xp_phrase_vAppend(p, acName);
        return;
    }
    xp_phrase_vAppend(p, "\"");
    xp_phrase_vAppend(p, acName);
    // The closing quote stays when a long name is cut.
    if (p->n >= XP_TEXT_SIZE - 1)
        p->ac[--p->n] = 0;
    xp_phrase_vAppend(p, "\"");
}

// Copies the text with its terminator, not the whole buffer.
void xp_phrase_vCopyOut(const XP_PHRASE* p, char* pcText) { memcpy(pcText, p->ac, (size_t)p->n + 1); }

const XP_OBJECT_VALUE* xp_phrase_pFind(const XP_OBJ_DESCR* pObj, UINT16 usObject, UINT16 usAttr)
{
    S32 i = -1, bFound = 0;
    xp_search_attrib_code(usObject, usAttr, pObj, &i, &bFound);
    return bFound ? &pObj->unObjValue[i] : nullptr;
}

UINT16 xp_phrase_usClass(const XP_OBJ_DESCR* pObj) { return (UINT16)(pObj->uiObjCode[0] & 0xFF); }

// Zeroed first, so attributes that are not found have their flags at 0.
XP_LIGHT xp_phrase_sLight(const XP_OBJ_DESCR* pObj)
{
    XP_LIGHT l = {};
    xp_get_light_attrib_values(&l.bLitchr, &l.ucLitchr, &l.bColour, &l.sColour, &l.bSigper, &l.fSigper, &l.bValnmr,
                               &l.fValnmr, pObj);
    return l;
}

// The words of rows 4 and 5 are written even without a period; only the number is optional.
void xp_phrase_vPeriod(XP_PHRASE* p, const XP_LIGHT& l)
{
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 4);
    if (l.bSigper) {
        xp_phrase_vBlank(p);
        xp_phrase_vNumber(p, l.fSigper);
    }
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 5);
}

void xp_phrase_vRange(XP_PHRASE* p, const XP_LIGHT& l)
{
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 6);
    if (l.bValnmr) {
        xp_phrase_vBlank(p);
        xp_phrase_vNumber(p, l.fValnmr);
    }
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 7);
}
