// The Italian phrase constructors: the French recipes, except that the
// light phrases open with the light noun itself and introduce the period
// and the range with row 15 ("di").
#include "chart_sdk/descriptions/xp_phrase.h"

namespace {

// row 3, [blank, light character], [blank, colours on 28]
void vLightHead(XP_PHRASE* p, const XP_LIGHT& l, bool bColours)
{
    // Each optional part brings its own leading blank, so a missing character or colour leaves no
    // double blank behind.
    xp_phrase_vRow(p, 3);
    if (l.bLitchr) {
        xp_phrase_vBlank(p);
        xp_phrase_vLightCharacter(p, l.ucLitchr);
    }
    // Slots 17 and 18 pass false for bColours, as the light rule picks them only when no colour
    // was found.
    if (bColours && l.bColour) {
        xp_phrase_vBlank(p);
        xp_phrase_vColours(p, &l.sColour, XP_BLOCK_LIGHT);
    }
}

// row 8, [blank, colours on 15]
void vFixedHead(XP_PHRASE* p, const XP_LIGHT& l)
{
    // Row 8 replaces row 3 and the character text for fixed lights, whose colours come from their
    // own block of rows.
    xp_phrase_vRow(p, 8);
    if (l.bColour) {
        xp_phrase_vBlank(p);
        xp_phrase_vColours(p, &l.sColour, XP_BLOCK_FIXED_LIGHT);
    }
}

// Adds no blank after the word, because vPeriod and vRange both begin with one.
void vOf(XP_PHRASE* p)
{
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 15);
}

// For slots whose text does not depend on the object: a single table row, copied out as the whole
// phrase.
void vRowOnly(S32 iRow, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, iRow);
    xp_phrase_vCopyOut(&p, pcText);
}

// Flashing or other non-fixed light with colour, period and range. Row 15 introduces the period
// once, and row 14 joins the range to it.
void ita03(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, true);
    vOf(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vBlank(&p);
    xp_phrase_vRow(&p, 14);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// As slot 3 but without a range, so the phrase ends after the period's unit row.
void ita04(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, true);
    vOf(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// Range but no period: row 15 now introduces the range directly.
void ita05(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, true);
    vOf(&p);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// Neither period nor range is known, so the head is the whole phrase.
void ita06(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, true);
    xp_phrase_vCopyOut(&p, pcText);
}

// Fixed light with a range; the rule for character 1 never asks for a period.
void ita07(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vFixedHead(&p, l);
    vOf(&p);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void ita08(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vFixedHead(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void ita14(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(13, pcText); }

// Period without colour. The light rule drops a range in this case, so none is written here.
void ita17(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, false);
    vOf(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void ita18(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, false);
    xp_phrase_vCopyOut(&p, pcText);
}

void ita19(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(8, pcText); }

void ita20(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(3, pcText); }

} // namespace

// The position in this list is the slot number, so entries must not be moved: ita03 has to stay
// fourth to answer slot 3. The extern declaration in the header gives this const object external
// linkage; without it the other modules could not link to it.
const XP_PHRASE_SET Ita_PhraseConstr = {eng00, fre01, fre02, ita03, ita04, ita05, ita06, ita07,
                                        ita08, fre09, fre10, fre11, fre12, fre13, ita14, fre15,
                                        eng16, ita17, ita18, ita19, ita20, eng21};
