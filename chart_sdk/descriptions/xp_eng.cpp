// The English phrase constructors. The German set shares most of them: the
// rows they fetch come from the current language's table.
#include "chart_sdk/descriptions/xp_phrase.h"
#include "chart_sdk/descriptions/xp_s57cd.h"

namespace {

// Each kind of object has its own block of colour rows, so one colour code can be worded
// differently for a light, a buoy or a topmark.
constexpr S32 FIXED_LIGHT = XP_BLOCK_FIXED_LIGHT, LIGHT = XP_BLOCK_LIGHT, BUOY = XP_BLOCK_BUOY,
              BEACON = XP_BLOCK_BEACON, TOPMARK = XP_BLOCK_TOPMARK, DAYMARK = XP_BLOCK_DAYMARK;

// [colours on block, blank]
void vColoursFirst(XP_PHRASE* p, S32 bColour, const XP_OBJECT_VALUE* pColour, S32 iBase)
{
    // The flag also guards the pointer: vMark, eng10 and eng11 pass a null pColour together with a
    // false flag. The blank belongs to the colours and is dropped with them.
    if (!bColour)
        return;
    xp_phrase_vColours(p, pColour, iBase);
    xp_phrase_vBlank(p);
}

// [colours on block 28, blank] [light character] blank row 3
void vEngLightHead(XP_PHRASE* p, const XP_LIGHT& l)
{
    // The character comes after the colours and before the noun, for example colours, character,
    // then row 3 for the light itself.
    vColoursFirst(p, l.bColour, &l.sColour, LIGHT);
    if (l.bLitchr)
        xp_phrase_vLightCharacter(p, l.ucLitchr);
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 3);
}

// blank row 13 ("with")
void vWith(XP_PHRASE* p)
{
    xp_phrase_vBlank(p);
    xp_phrase_vRow(p, 13);
}

// The buoy and beacon phrases: [colours, blank] class [blank, shape] [name].
void vMark(const XP_OBJ_DESCR* pObj, char* pcText, S32 iBase, S32 iClassRow, UINT16 usShape, S32 iShapeRow)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    // The class is read from the object and doubles as a row offset. With the buoy base 117, class
    // 11 gives row 128, the same row eng12 names directly; with the beacon base 129, class 5 gives
    // row 134, as in eng13.
    const UINT16 c = xp_phrase_usClass(pObj);
    const XP_OBJECT_VALUE* pColour = xp_phrase_pFind(pObj, c, XP_ATTR_COLOUR);
    vColoursFirst(&p, pColour != nullptr, pColour, iBase);
    xp_phrase_vRow(&p, c + iClassRow);
    if (const XP_OBJECT_VALUE* pShape = xp_phrase_pFind(pObj, c, usShape)) {
        xp_phrase_vBlank(&p);
        // Shape codes count from 1, so buoy shapes start at row 150 and beacon shapes at 158. The
        // blocks adjoin, so a buoy shape code above 8 would read a beacon row.
        xp_phrase_vRow(&p, pShape->unAttributeValue.ucEnum + iShapeRow);
    }
    if (const XP_OBJECT_VALUE* pName = xp_phrase_pFind(pObj, c, XP_ATTR_OBJNAM))
        xp_phrase_vQuotedName(&p, c, pName);
    xp_phrase_vCopyOut(&p, pcText);
}

// For phrases that depend on no attribute of the object. The constructors using it ignore their
// object argument, which they take only to fit the table.
void vRowOnly(S32 iRow, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vRow(&p, iRow);
    xp_phrase_vCopyOut(&p, pcText);
}

// [direction] blank row [name]: the cardinal buoy (11, row 128) and beacon
// (5, row 134).
void vCardinal(const XP_OBJ_DESCR* pObj, char* pcText, UINT16 usClass, S32 iClassRow)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    // The attribute is looked up under the class given by the caller, not the one read from the
    // object as in vMark. Direction codes 1 to 4 select rows 139 to 142.
    if (const XP_OBJECT_VALUE* pDir = xp_phrase_pFind(pObj, usClass, XP_ATTR_CATCAM))
        xp_phrase_vRow(&p, pDir->unAttributeValue.ucEnum + 138);
    xp_phrase_vBlank(&p);
    xp_phrase_vRow(&p, iClassRow);
    if (const XP_OBJECT_VALUE* pName = xp_phrase_pFind(pObj, usClass, XP_ATTR_OBJNAM))
        xp_phrase_vQuotedName(&p, usClass, pName);
    xp_phrase_vCopyOut(&p, pcText);
}

// The fullest light phrase: head, "with", period, "and" (row 14), range. The period and the range
// follow their joining words directly, with no blank written here.
void eng03(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vEngLightHead(&p, l);
    vWith(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vBlank(&p);
    xp_phrase_vRow(&p, 14);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// As eng03 without the range. "With" is written before the period is looked at, so choosing this
// slot must already mean that the light has a period.
void eng04(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vEngLightHead(&p, l);
    vWith(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// The counterpart of eng04 for a light with a range and no period; the same condition applies to
// the range.
void eng05(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vEngLightHead(&p, l);
    vWith(&p);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// The head alone, so no joining word is left hanging when neither period nor range is to be told.
void eng06(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vEngLightHead(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// Row 8 stands in for both the light character and row 3, and the colours come from the
// fixed-light block. No period is written, as a fixed light has no rhythm.
void eng07(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vColoursFirst(&p, l.bColour, &l.sColour, FIXED_LIGHT);
    xp_phrase_vRow(&p, 8);
    vWith(&p);
    xp_phrase_vRange(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

void eng14(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(12, pcText); }

void eng15(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(14, pcText); }

// Leaves the colours out even when the light has them. The blank is tied to the character here, so
// a light without one starts directly with row 3.
void eng17(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    if (l.bLitchr) {
        xp_phrase_vLightCharacter(&p, l.ucLitchr);
        xp_phrase_vBlank(&p);
    }
    xp_phrase_vRow(&p, 3);
    vWith(&p);
    xp_phrase_vPeriod(&p, l);
    xp_phrase_vCopyOut(&p, pcText);
}

// The phrase of eng17 cut off after the noun, with the colours again left out.
void eng18(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    if (l.bLitchr) {
        xp_phrase_vLightCharacter(&p, l.ucLitchr);
        xp_phrase_vBlank(&p);
    }
    xp_phrase_vRow(&p, 3);
    xp_phrase_vCopyOut(&p, pcText);
}

} // namespace

// The general phrase: it uses the class's short description instead of a phrase row, so it needs
// no attributes. The French, Spanish and German tables use it too.
void eng00(const XP_OBJ_DESCR* pObj, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vAppend(&p, xp_ch2_GetS57CodeTextShortDescription(xp_phrase_usClass(pObj)));
    xp_phrase_vCopyOut(&p, pcText);
}

void eng01(const XP_OBJ_DESCR* pObj, char* pcText) { vMark(pObj, pcText, BUOY, 117, XP_ATTR_BOYSHP, 149); }

void eng02(const XP_OBJ_DESCR* pObj, char* pcText) { vMark(pObj, pcText, BEACON, 129, XP_ATTR_BCNSHP, 157); }

// eng07 without the range. It is outside the unnamed namespace because the German table also uses
// it.
void eng08(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    vColoursFirst(&p, l.bColour, &l.sColour, FIXED_LIGHT);
    xp_phrase_vRow(&p, 8);
    xp_phrase_vCopyOut(&p, pcText);
}

void eng09(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_OBJECT_VALUE* pKind = xp_phrase_pFind(pObj, XP_CLASS_FOGSIG, XP_ATTR_CATFOG);
    // Returning here skips the copy-out, so pcText keeps whatever the caller had in it. A caller
    // must not assume that it was written.
    if (pKind == nullptr)
        return;
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    // Fog signal kinds start at row 118; kind 10 gives 127, the last row before the cardinal
    // buoy's 128.
    xp_phrase_vRow(&p, pKind->unAttributeValue.ucEnum + 117);
    xp_phrase_vBlank(&p);
    xp_phrase_vRow(&p, 9);
    xp_phrase_vCopyOut(&p, pcText);
}

void eng10(const XP_OBJ_DESCR* pObj, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    const XP_OBJECT_VALUE* pColour = xp_phrase_pFind(pObj, XP_CLASS_TOPMAR, XP_ATTR_COLOUR);
    vColoursFirst(&p, pColour != nullptr, pColour, TOPMARK);
    xp_phrase_vRow(&p, 11);
    // Shape 1 gives row 165. No blanks are written between row 11, the shape and the closing row
    // 1, so any separators have to be in the rows themselves.
    if (const XP_OBJECT_VALUE* pShape = xp_phrase_pFind(pObj, XP_CLASS_TOPMAR, XP_ATTR_TOPSHP))
        xp_phrase_vRow(&p, pShape->unAttributeValue.ucEnum + 164);
    xp_phrase_vRow(&p, 1);
    xp_phrase_vCopyOut(&p, pcText);
}

void eng11(const XP_OBJ_DESCR* pObj, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    const XP_OBJECT_VALUE* pColour = xp_phrase_pFind(pObj, XP_CLASS_DAYMAR, XP_ATTR_COLOUR);
    // The lookups name the daymark class outright, so they do not depend on which class
    // xp_phrase_usClass would return.
    vColoursFirst(&p, pColour != nullptr, pColour, DAYMARK);
    xp_phrase_vRow(&p, 10);
    if (const XP_OBJECT_VALUE* pName = xp_phrase_pFind(pObj, XP_CLASS_DAYMAR, XP_ATTR_OBJNAM))
        xp_phrase_vQuotedName(&p, XP_CLASS_DAYMAR, pName);
    xp_phrase_vCopyOut(&p, pcText);
}

void eng12(const XP_OBJ_DESCR* pObj, char* pcText) { vCardinal(pObj, pcText, XP_CLASS_BOYCAR, 128); }

void eng13(const XP_OBJ_DESCR* pObj, char* pcText) { vCardinal(pObj, pcText, XP_CLASS_BCNCAR, 134); }

void eng16(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(1, pcText); }

void eng19(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(8, pcText); }

void eng20(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(3, pcText); }

void eng21(const XP_OBJ_DESCR*, char* pcText) { vRowOnly(9, pcText); }

// Entries are positional: each constructor's number is its slot. All share one signature, so a
// swapped pair would compile and only show up as wrong phrases.
const XP_PHRASE_SET Eng_PhraseConstr = {eng00, eng01, eng02, eng03, eng04, eng05, eng06, eng07,
                                        eng08, eng09, eng10, eng11, eng12, eng13, eng14, eng15,
                                        eng16, eng17, eng18, eng19, eng20, eng21};
