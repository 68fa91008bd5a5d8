// The French and Spanish phrase constructors: one recipe per slot in the
// Romance word order (the noun, then its shape, colours and name; every
// light phrase opens with the article row 15). The two tables differ only
// in the phrase table they read. The Italian set shares the recipes of its
// non-light slots.
#include "chart_sdk/descriptions/xp_phrase.h"
#include "chart_sdk/descriptions/xp_s57cd.h"

namespace {

// [blank, colours on block]
void vColoursAfter(XP_PHRASE* p, const XP_OBJECT_VALUE* pColour, S32 iBase)
{
    // A null pointer is how callers say "no colours". The blank comes before the colours, the
    // reverse of the English helper, because they follow the noun.
    if (pColour == nullptr)
        return;
    xp_phrase_vBlank(p);
    xp_phrase_vColours(p, pColour, iBase);
}

// row 15, blank, row 3, [blank, light character], [blank, colours on 28]
void vLightHead(XP_PHRASE* p, const XP_LIGHT& l, bool bColours)
{
    xp_phrase_vRow(p, 15);
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 3);
    // Each optional part brings its own leading blank, so a light with neither character nor
    // colours ends cleanly at row 3 with no trailing blank.
    if (l.bLitchr) {
        xp_phrase_vBlank(p);
        xp_phrase_vLightCharacter(p, l.ucLitchr);
    }
    // fre17 and fre18 pass false to leave out the colours even if the light has them. Otherwise
    // the bColour flag is turned into the null pointer that vColoursAfter expects.
    if (bColours)
        vColoursAfter(p, l.bColour ? &l.sColour : nullptr, XP_BLOCK_LIGHT);
}

void vWith(XP_PHRASE* p)
{
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 13);
}

void vMark(const XP_OBJ_DESCR* pObj, char* pcText, S32 iBase, S32 iClassRow, UINT16 usShape, S32 iShapeRow)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    const UINT16 c = xp_phrase_usClass(pObj);
    // The row offsets are the same as in the English vMark, since all languages number their rows
    // alike: beacon class 5 gives 129 + 5 = row 134. Only the order of the parts differs.
    xp_phrase_vRow(&p, c + iClassRow);
    if (const XP_OBJECT_VALUE* pShape = xp_phrase_pFind(pObj, c, usShape)) {
        xp_phrase_vBlank(&p);
        xp_phrase_vRow(&p, pShape->unAttributeValue.ucEnum + iShapeRow);
    }
    // The lookup result goes in unchecked because vColoursAfter accepts null. Colours come after
    // the shape and before the name.
    vColoursAfter(&p, xp_phrase_pFind(pObj, c, XP_ATTR_COLOUR), iBase);
    if (const XP_OBJECT_VALUE* pName = xp_phrase_pFind(pObj, c, XP_ATTR_OBJNAM))
        xp_phrase_vQuotedName(&p, c, pName);
    xp_phrase_vCopyOut(&p, pcText);
}

void vCardinal(const XP_OBJ_DESCR* pObj, char* pcText, UINT16 usClass, S32 iClassRow)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, iClassRow);
    // The direction follows the noun, and its blank is written only with it, so a mark without a
    // direction is just the noun and perhaps a name. Direction 1 gives row 139.
    if (const XP_OBJECT_VALUE* pDir = xp_phrase_pFind(pObj, usClass, XP_ATTR_CATCAM)) {
        xp_phrase_vBlank(&p);
        xp_phrase_vRow(&p, pDir->unAttributeValue.ucEnum + 138);
    }
    if (const XP_OBJECT_VALUE* pName = xp_phrase_pFind(pObj, usClass, XP_ATTR_OBJNAM))
        xp_phrase_vQuotedName(&p, usClass, pName);
    xp_phrase_vCopyOut(&p, pcText);
}

// Writes the bare row without the article, so it suits joining words; fre19 and fre20 need row 15
// in front and build their phrases themselves.
void vRowOnly(S32 iRow, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, iRow);
    xp_phrase_vCopyOut(&p, pcText);
}

// The full order is article, light, character, colours, "with", period, "and" (row 14), range.
// Optional parts drop out inside vLightHead, but both joining words are written unconditionally,
// so this slot is meant for lights with period and range.
void fre03(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, true);
    vWith(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vBlank(&p);
    xp_phrase_vRow(&p, 14);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// As fre03, stopping after the period, so row 14 is not needed to join a second part.
void fre04(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, true);
    vWith(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// "With" leads straight to the range; a period the light may have is not mentioned.
void fre05(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, true);
    vWith(&p);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// Writes the head with colours and no joining word, which separates it from fre18, where the
// colours are left out.
void fre06(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, true);
    xp_phrase_vCopyOut(&p, pcText);
}

// row 15, blank, row 8, [blank, colours on 15]
void vFixedHead(XP_PHRASE* p, const XP_LIGHT& l)
{
    // The fixed-light noun, row 8, replaces row 3, and l.bLitchr is not consulted, so a light
    // character never appears. The colours come from the fixed-light block rather than the one
    // vLightHead uses.
    xp_phrase_vRow(p, 15);
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 8);
    vColoursAfter(p, l.bColour ? &l.sColour : nullptr, XP_BLOCK_FIXED_LIGHT);
}

// Only the range can follow "with" here; fixed lights get no period in any recipe.
void fre07(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vFixedHead(&p, l);
    vWith(&p);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// The same head without the range, so "with" is left out as well.
void fre08(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vFixedHead(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void fre14(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(12, pcText); }

// Passing false suppresses the colours, while the character still appears if the light has one.
// The period then follows "with" as in fre04.
void fre17(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, false);
    vWith(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// Without a light character this gives the same text as fre20: article, blank, light.
void fre18(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vLightHead(&p, l, false);
    xp_phrase_vCopyOut(&p, pcText);
}

// The English eng19 cannot be shared here because it writes row 8 without the article. The result
// equals fre08 for a light without colours.
void fre19(const XP_OBJ_DESCR*, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, 15);
    xp_phrase_vBlank(&p);
    xp_phrase_vRow(&p, 8);
    xp_phrase_vCopyOut(&p, pcText);
}

// Likewise differs from eng20 by the article in front of row 3.
void fre20(const XP_OBJ_DESCR*, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, 15);
    xp_phrase_vBlank(&p);
    xp_phrase_vRow(&p, 3);
    xp_phrase_vCopyOut(&p, pcText);
}

} // namespace

// This and the other recipes outside the unnamed namespace can be used by other language tables,
// so a change to them reaches further than French and Spanish.
void fre01(const XP_OBJ_DESCR* pObj, char* pcText)
{
    vMark(pObj, pcText, XP_BLOCK_BUOY, 117, XP_ATTR_BOYSHP, 149);
}

void fre02(const XP_OBJ_DESCR* pObj, char* pcText)
{
    vMark(pObj, pcText, XP_BLOCK_BEACON, 129, XP_ATTR_BCNSHP, 157);
}

void fre09(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_OBJECT_VALUE* pKind = xp_phrase_pFind(pObj, XP_CLASS_FOGSIG, XP_ATTR_CATFOG);
    // Without a fog signal kind nothing is copied out, and pcText stays as the caller left it,
    // just as in eng09.
    if (pKind == nullptr)
        return;
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, 9);
    xp_phrase_vBlank(&p);
    // The noun, row 9, comes first and the kind after it, the reverse of eng09; kind 1 again gives
    // row 118.
    xp_phrase_vRow(&p, pKind->unAttributeValue.ucEnum + 117);
    xp_phrase_vCopyOut(&p, pcText);
}

void fre10(const XP_OBJ_DESCR* pObj, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, 11);
    // The colours sit between the noun and the shape. The shape and the closing row 1 then follow
    // without blanks, so these rows must carry their own separators.
    vColoursAfter(&p, xp_phrase_pFind(pObj, XP_CLASS_TOPMAR, XP_ATTR_COLOUR), XP_BLOCK_TOPMARK);
    if (const XP_OBJECT_VALUE* pShape = xp_phrase_pFind(pObj, XP_CLASS_TOPMAR, XP_ATTR_TOPSHP))
        xp_phrase_vRow(&p, pShape->unAttributeValue.ucEnum + 164);
    xp_phrase_vRow(&p, 1);
    xp_phrase_vCopyOut(&p, pcText);
}

void fre11(const XP_OBJ_DESCR* pObj, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, 10);
    // With neither colours nor a name the phrase is row 10 alone, since vColoursAfter writes no
    // blank for null.
    vColoursAfter(&p, xp_phrase_pFind(pObj, XP_CLASS_DAYMAR, XP_ATTR_COLOUR), XP_BLOCK_DAYMARK);
    if (const XP_OBJECT_VALUE* pName = xp_phrase_pFind(pObj, XP_CLASS_DAYMAR, XP_ATTR_OBJNAM))
        xp_phrase_vQuotedName(&p, XP_CLASS_DAYMAR, pName);
    xp_phrase_vCopyOut(&p, pcText);
}

// Row 128 is what vMark would compute for class 11 (117 + 11), so the cardinal and the general
// buoy phrase share one noun row.
void fre12(const XP_OBJ_DESCR* pObj, char* pcText) { vCardinal(pObj, pcText, XP_CLASS_BOYCAR, 128); }

void fre13(const XP_OBJ_DESCR* pObj, char* pcText) { vCardinal(pObj, pcText, XP_CLASS_BCNCAR, 134); }

void fre15(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(14, pcText); }

// Position is the slot number, so the order must be kept. Slots 0, 16 and 21 reuse the English
// constructors because they hold no word order to change. The Spanish table below repeats this
// list, so a new or replaced recipe has to be entered in both.
const XP_PHRASE_SET Fre_PhraseConstr = {eng00, fre01, fre02, fre03, fre04, fre05, fre06, fre07,
                                        fre08, fre09, fre10, fre11, fre12, fre13, fre14, fre15,
                                        eng16, fre17, fre18, fre19, fre20, eng21};

// The Spanish constructors are the French recipes over the Spanish rows.
const XP_PHRASE_SET Spa_PhraseConstr = {eng00, fre01, fre02, fre03, fre04, fre05, fre06, fre07,
                                        fre08, fre09, fre10, fre11, fre12, fre13, fre14, fre15,
                                        eng16, fre17, fre18, fre19, fre20, eng21};
