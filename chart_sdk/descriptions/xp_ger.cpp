// The German phrase constructors: the English word order, with the light
// characters as compound nouns that name the light themselves, so the
// light phrases write neither the light noun nor "with" and "and".
#include "chart_sdk/descriptions/xp_phrase.h"

namespace {

// [colours on 28, blank] [light character]
void vLightHead(XP_PHRASE* p, const XP_LIGHT& l)
{
    if (l.bColour) {
        xp_phrase_vColours(p, &l.sColour, XP_BLOCK_LIGHT);
        xp_phrase_vBlank(p);
    }
    if (l.bLitchr)
        xp_phrase_vLightCharacter(p, l.ucLitchr);
}

void ger03(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void ger04(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void ger05(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void ger06(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void ger07(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    if (l.bColour) {
        xp_phrase_vColours(&p, &l.sColour, XP_BLOCK_FIXED_LIGHT);
        xp_phrase_vBlank(&p);
    }
    xp_phrase_vRow(&p, 8);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// "mit" joins both the slaves and the light with the fog signal.
void ger14(const XP_OBJ_DESCR*, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, 13);
    xp_phrase_vCopyOut(&p, pcText);
}

// [light character, blank]: the blank stays at the end.
void vCharacterBlank(XP_PHRASE* p, const XP_LIGHT& l)
{
    if (!l.bLitchr)
        return;
    xp_phrase_vLightCharacter(p, l.ucLitchr);
    xp_phrase_vBlank(p);
}

void ger17(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vCharacterBlank(&p, l);
    xp_phrase_vRow(&p, 4);
    if (l.bSigper) {
        xp_phrase_vBlank(&p);
        xp_phrase_vNumber(&p, l.fSigper);
    }
    xp_phrase_vBlank(&p);
    xp_phrase_vRow(&p, 5);
    xp_phrase_vCopyOut(&p, pcText);
}

void ger18(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vCharacterBlank(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

} // namespace

const XP_PHRASE_SET Ger_PhraseConstr = {eng00, eng01, eng02, ger03, ger04, ger05, ger06, ger07,
                                        eng08, eng09, eng10, eng11, eng12, eng13, ger14, ger14,
                                        eng16, ger17, ger18, eng19, eng20, eng21};
