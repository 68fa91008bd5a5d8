// Rule selection, the single-object rules and the master/slave rules.
#include "chart_sdk/descriptions/xp_rules.h"

#include "chart_sdk/descriptions/xp_indep.h"
#include "chart_sdk/descriptions/xp_phrase.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_utils.h"

#include <cstring>

namespace {

// Picks and runs the rule that turns a chart object, alone or with its slaves, into one sentence.
// xp_GetNaturalLanguageString branches on the master flag; both branches come to
// xp_IdentifyTextStringRule, which maps a class code to a rule through RULES. A rule looks up the
// attributes it needs and hands them to a fixed-punctuation phrase or a language-specific
// constructor slot, falling back to class and name when the key attribute is missing. Master/slave
// sentences run these same rules once per part and join the results by a pattern.
constexpr ERRORCODE HARD_ERROR_LIMIT = 0x10000000u;

// Low codes are the failures: XP_OK is 0x80000000 and passes, while 0 counts as a hard error.
// Codes from the limit upwards let the sentence go on.
bool bHard(ERRORCODE e) { return e < HARD_ERROR_LIMIT; }

// Attribute codes the rules hand to the phrases.
constexpr UINT16 CATLMK = 36, FUNCTN = 89, VERCLR = 146, HORCLR = 92, DUNITS = 84, RESTRN = 120, HUNITS = 96,
                 VALDCO = 138, ELEVAT = 85, CATSER = 204;
constexpr UINT16 TELNUM = 221, STRNAM = 223, CITYNM = 224, STANAM = 226, COUNTY = 225, NATION = 106, ZIPCDE = 202;

// Pairs a class with the one attribute that serves as its category. Both codes are stored in a
// byte, so they must stay below 256.
struct CLASS_ATTR {
    UCHAR ucClass;
    UCHAR ucAttr;
};

// These tables are searched by the process functions below. RULES must send a class to the
// matching rule as well, or its entry here is not reached through the dispatcher.
constexpr CLASS_ATTR RULE21_22[] = {{19, 89}, {101, 47}, {131, 62}};
constexpr CLASS_ATTR RULE25_26[] = {{94, 39}, {97, 43}, {214, CATSER}};
constexpr CLASS_ATTR RULE28[] = {{96, 42}, {159, 70}};
// This table and the two after it are also read when RULES is built, so a class added here is
// dispatched without a further edit. A class should stand in only one of them, because the later
// table would win.
constexpr CLASS_ATTR RULE31[] = {{4, 8},     {18, 10},   {39, 20},   {43, 21},   {44, 23},   {59, 24},  {62, 29},
                                 {65, 30},   {66, 31},   {67, 32},   {107, 48},  {108, 49},  {112, 51}, {123, 54},
                                 {124, 55},  {125, 56},  {128, 59},  {129, 60},  {130, 61},  {134, 57}};
constexpr CLASS_ATTR RULE32[] = {{2, 7},     {3, 99},    {22, 12},   {24, 120},  {28, 14},   {29, 15},  {30, 16},
                                 {33, 18},   {35, 19},   {45, 22},   {52, 120},  {68, 120},  {69, 120}, {77, 37},
                                 {95, 41},   {98, 44},   {100, 45},  {102, 120}, {106, 120}, {118, 5},  {126, 108},
                                 {127, 58},  {132, 63},  {133, 63},  {137, 120}, {144, 6},   {148, 120},
                                 {149, 120}, {150, 120}, {155, 67},  {157, 68},  {158, 69}};
constexpr CLASS_ATTR RULE33[] = {{1, 7}, {92, 38}, {93, 40}, {99, 48}, {120, 52}};

// Linear search for the class; null means it has no entry. The array size is deduced, so a longer
// table needs no other change.
template <size_t N>
const CLASS_ATTR* pOf(const CLASS_ATTR (&table)[N], UINT16 usClass)
{
    for (const CLASS_ATTR& r : table)
        if (r.ucClass == usClass)
            return &r;
    return nullptr;
}

// An attribute of the object: whether found, its entry and value.
struct ATTR {
    S32 b;
    S32 i;
    const XP_OBJECT_VALUE* p;
};

// Stands in for the value of an attribute that was not found, so that ATTR::p is never null.
const XP_OBJECT_VALUE NO_VALUE = {};

// The rules' way to read an attribute. Test b before using i or p: without a match, p points at
// the empty value and describes nothing. The class matters as well as the attribute, because one
// description can hold a master and its slaves.
ATTR aFind(UINT16 usClass, UINT16 usAttr, const XP_OBJ_DESCR* pObj)
{
    ATTR a = {0, -1, &NO_VALUE};
    xp_search_attrib_code(usClass, usAttr, pObj, &a.i, &a.b);
    if (a.b)
        a.p = &pObj->unObjValue[a.i];
    return a;
}

// The object's name: found flag and text.
struct NAME {
    S32 b;
    char ac[XP_TEXT_SIZE];
};

// The text is empty when the object has no name. Callers pass on both flag and text, and the flag
// decides whether a name is written.
void vName(UINT16 usClass, const XP_OBJ_DESCR* pObj, NAME* pName)
{
    const ATTR a = aFind(usClass, XP_ATTR_OBJNAM, pObj);
    pName->b = a.b;
    pName->ac[0] = 0;
    if (a.b)
        xp_GetResourceText(usClass, a.p->unAttributeValue.ulUnsignedInteger, pName->ac);
}

// A colour attribute with an empty list counts as no colour. The check protects
// xp_phrase_vColours, which reads the first list item without testing the count.
bool bColoursListed(UINT16 usClass, const XP_OBJ_DESCR* pObj)
{
    const ATTR a = aFind(usClass, XP_ATTR_COLOUR, pObj);
    return a.b && a.p->unAttributeValue.sList.iNoInList > 0;
}

// Gives the void constructors the return type of the rules, so a rule can end with either kind of
// phrase.
ERRORCODE eSlot(S32 iSlot, const XP_OBJ_DESCR* pObj, char* pcText)
{
    xp_PhraseConstr(iSlot, pObj, pcText);
    return XP_OK;
}

// Rules 27 and 36: the class and the name.
ERRORCODE xp_single_object_rule36(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    return xp_lang_idependent_phrase09(usClass, n.b, n.ac, pcText);
}

// Buoys (slot 1), beacons (slot 2), daymarks (slot 11): with colours only.
ERRORCODE xp_single_object_rule01_02_03(UINT16 usClass, S32 iSlot, const XP_OBJ_DESCR* pObj, char* pcText)
{
    // Without a listed colour the constructor has nothing to build on, so class and name are used
    // instead.
    if (!bColoursListed(usClass, pObj))
        return xp_single_object_rule36(usClass, pObj, pcText);
    return eSlot(iSlot, pObj, pcText);
}

// Cardinal buoys (slot 12) and beacons (slot 13): with a direction only.
ERRORCODE xp_single_object_rule04_05(UINT16 usClass, S32 iSlot, const XP_OBJ_DESCR* pObj, char* pcText)
{
    if (!aFind(usClass, XP_ATTR_CATCAM, pObj).b)
        return xp_single_object_rule36(usClass, pObj, pcText);
    return eSlot(iSlot, pObj, pcText);
}

// Chooses the light slot from what is known. No character gives slot 20. Character 1 (fixed) gives
// 19 without colour, else 7 with and 8 without a range, and ignores the period. Other characters
// give 17 or 18 without colour, and with colour 3 to 6 by period and range. Example: character 2
// with colour and period but no range ends at slot 4.
ERRORCODE xp_single_object_rule06_15(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_LIGHT l = xp_phrase_sLight(pObj);
    if (!l.bLitchr)
        return eSlot(20, pObj, pcText);
    // A colour that is present but has an empty list must not reach the coloured slots, which read
    // its first item.
    if (l.bColour && l.sColour.unAttributeValue.sList.iNoInList <= 0)
        return xp_single_object_rule36(usClass, pObj, pcText);
    if (l.ucLitchr == 1) {
        if (!l.bColour)
            return eSlot(19, pObj, pcText);
        return eSlot(l.bValnmr ? 7 : 8, pObj, pcText);
    }
    // Without a colour only the period still matters; a known range is left out of the text.
    if (!l.bColour)
        return eSlot(l.bSigper ? 17 : 18, pObj, pcText);
    if (l.bSigper)
        return eSlot(l.bValnmr ? 3 : 4, pObj, pcText);
    return eSlot(l.bValnmr ? 5 : 6, pObj, pcText);
}

ERRORCODE xp_single_object_rule16_17(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    // Slot 9 leaves the buffer alone when there is no fog-signal kind, so it is chosen only when
    // the kind was found; slot 21 covers the rest.
    return eSlot(aFind(usClass, XP_ATTR_CATFOG, pObj).b ? 9 : 21, pObj, pcText);
}

ERRORCODE xp_single_object_rule18(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    // Slot 10 needs both shape and colours; if either is missing, class and name are given.
    if (!aFind(usClass, XP_ATTR_TOPSHP, pObj).b || !bColoursListed(usClass, pObj))
        return xp_single_object_rule36(usClass, pObj, pcText);
    return eSlot(10, pObj, pcText);
}

ERRORCODE xp_single_object_rule19_20(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    const ATTR cat = aFind(usClass, CATLMK, pObj), fn = aFind(usClass, FUNCTN, pObj);
    // A known category replaces the class text and opens the phrase; otherwise the class opens it.
    // The function follows in brackets in both cases, if found.
    if (cat.b)
        return xp_lang_idependent_phrase10(usClass, 1, CATLMK, cat.p, n.b, n.ac, fn.b, FUNCTN, fn.p, pcText);
    return xp_lang_idependent_phrase05(usClass, n.b, n.ac, fn.b, FUNCTN, fn.p, pcText);
}

// Pattern 5 with the category in brackets, else the class and name (21_22, 32).
ERRORCODE eCategoryInBrackets(UINT16 usClass, UINT16 usCat, const XP_OBJ_DESCR* pObj, char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    // The attribute to use comes from the class's table entry, so one function serves several
    // rules.
    const ATTR cat = aFind(usClass, usCat, pObj);
    if (!cat.b)
        return xp_lang_idependent_phrase09(usClass, n.b, n.ac, pcText);
    return xp_lang_idependent_phrase05(usClass, n.b, n.ac, 1, usCat, cat.p, pcText);
}

// Pattern 4, the category and the name, else the class and name (25_26, 31).
ERRORCODE eCategoryAndName(UINT16 usClass, UINT16 usCat, const XP_OBJ_DESCR* pObj, char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    const ATTR cat = aFind(usClass, usCat, pObj);
    // Phrase 04 writes no class text, so without a category the object would be left with at most
    // its name; phrase 09 supplies the class.
    if (!cat.b)
        return xp_lang_idependent_phrase09(usClass, n.b, n.ac, pcText);
    return xp_lang_idependent_phrase04(usClass, n.b, n.ac, 1, usCat, cat.p, pcText);
}

// Bridges and overhead cables and pipes: their clearances.
ERRORCODE xp_single_object_rule23_24_29(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    const ATTR v = aFind(usClass, VERCLR, pObj), h = aFind(usClass, HORCLR, pObj);
    // The vertical clearance is required because phrase 02 puts its comma before the horizontal
    // one. A horizontal clearance alone is therefore not shown.
    if (!v.b)
        return xp_lang_idependent_phrase09(usClass, n.b, n.ac, pcText);
    return xp_lang_idependent_phrase02(usClass, pObj, n.b, n.ac, 1, v.i, VERCLR, h.b, h.i, HORCLR, pcText);
}

ERRORCODE xp_single_object_rule28(UINT16 usClass, UINT16 usCat, const XP_OBJ_DESCR* pObj, char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    const ATTR cat = aFind(usClass, usCat, pObj);
    // The category comes first inside the brackets of phrase 01, so without it depth and water
    // level are not written either.
    if (!cat.b)
        return xp_lang_idependent_phrase09(usClass, n.b, n.ac, pcText);
    const ATTR sou = aFind(usClass, XP_ATTR_VALSOU, pObj), lev = aFind(usClass, XP_ATTR_WATLEV, pObj);
    // The depth goes in as an entry index because it is converted to the display unit; the other
    // two go in as values because they become text.
    return xp_lang_idependent_phrase01(usClass, pObj, n.b, n.ac, 1, usCat, cat.p, sou.b, XP_ATTR_VALSOU, sou.i,
                                       lev.b, XP_ATTR_WATLEV, lev.p, pcText);
}

ERRORCODE xp_single_object_rule30(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    const ATTR d1 = aFind(usClass, XP_ATTR_DRVAL1, pObj);
    // The lower depth opens the range and supplies the unit for both numbers, so an upper depth
    // alone is not used.
    if (!d1.b)
        return xp_lang_idependent_phrase09(usClass, n.b, n.ac, pcText);
    const ATTR d2 = aFind(usClass, XP_ATTR_DRVAL2, pObj), u = aFind(usClass, DUNITS, pObj);
    return xp_lang_idependent_phrase03(usClass, pObj, n.b, n.ac, 1, d1.i, d2.b, d2.i, u.b, DUNITS, u.p, pcText);
}

ERRORCODE xp_single_object_rule33(UINT16 usClass, UINT16 usCat, const XP_OBJ_DESCR* pObj, char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    const ATTR r = aFind(usClass, RESTRN, pObj), cat = aFind(usClass, usCat, pObj);
    // Either attribute is enough here, since phrase 06 sets its comma only when both are there.
    // The restriction is written before the category.
    if (!r.b && !cat.b)
        return xp_lang_idependent_phrase09(usClass, n.b, n.ac, pcText);
    return xp_lang_idependent_phrase06(usClass, n.b, n.ac, r.b, RESTRN, r.p, cat.b, usCat, cat.p, pcText);
}

ERRORCODE xp_single_object_rule34(UINT16 usClass, UINT16 usValue, UINT16 usUnit, const XP_OBJ_DESCR* pObj,
                                  char* pcText)
{
    NAME n;
    vName(usClass, pObj, &n);
    const ATTR v = aFind(usClass, usValue, pObj);
    // A unit without its value would say nothing, so the value decides which phrase is used.
    if (!v.b)
        return xp_lang_idependent_phrase09(usClass, n.b, n.ac, pcText);
    const ATTR u = aFind(usClass, usUnit, pObj);
    return xp_lang_idependent_phrase07(usClass, pObj, n.b, n.ac, 1, v.i, u.b, usUnit, u.p, pcText);
}

// The port-services line: name, telephone, address.
ERRORCODE xp_single_object_rule38(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    NAME n;
    vName(usClass, pObj, &n);
    ERRORCODE e = XP_OK;
    // The name goes in without added quotes, unlike in the other rules.
    if (n.b) {
        xp_phrase_vAppend(&p, n.ac);
        xp_phrase_vBlank(&p);
    }
    // The order of this list is the order in the text, and each separator is written only after a
    // part that was found. Name N, telephone 123 and city C give "N 123 - C ".
    struct {
        UINT16 usCode;
        const char* pcAfter;
    } const parts[] = {{TELNUM, " - "}, {STRNAM, " "}, {CITYNM, " "}, {STANAM, " "},
                       {COUNTY, " "},   {NATION, " "}, {ZIPCDE, ""}};
    for (const auto& part : parts) {
        const ATTR a = aFind(usClass, part.usCode, pObj);
        if (!a.b)
            continue;
        // Cleared for each part, so no text of the previous one can remain.
        char ac[XP_TEXT_SIZE] = {};
        e = xp_getstring_from_attrib_value(usClass, part.usCode, a.p, ac);
        xp_phrase_vAppend(&p, ac);
        xp_phrase_vAppend(&p, part.pcAfter);
    }
    xp_phrase_vCopyOut(&p, pcText);
    return e;
}

// The rule of each class code 0-255 (36 for codes without their own).
struct RULE_TABLE {
    UCHAR auc[256];
};

// Built by the compiler, so there is no start-up cost or order of initialisation to mind. Classes
// that no list names keep rule 36. Each listed class stands in one list only; if one were listed
// twice, the last assignment would win. Rule 27 has no case in the dispatcher and ends in its
// default, which is the same class-and-name rule.
constexpr RULE_TABLE RULES = [] {
    RULE_TABLE t = {};
    for (UCHAR& r : t.auc)
        r = 36;
    auto set = [&](std::initializer_list<int> classes, UCHAR rule) {
        for (int c : classes)
            t.auc[c] = rule;
    };
    set({12, 13, 14, 15, 16}, 1);
    set({6, 7, 8, 9}, 2);
    set({40}, 3);
    set({11}, 4);
    set({5}, 5);
    set({71}, 6);
    set({56}, 16);
    set({143}, 18);
    set({76}, 19);
    set({19, 101, 131}, 21);
    set({17}, 23);
    set({94, 97}, 25);
    set({72, 73}, 27);
    set({96, 159}, 28);
    set({25, 103}, 29);
    set({26, 41, 46, 104}, 30);
    for (const CLASS_ATTR& r : RULE31)
        t.auc[r.ucClass] = 31;
    for (const CLASS_ATTR& r : RULE32)
        t.auc[r.ucClass] = 32;
    for (const CLASS_ATTR& r : RULE33)
        t.auc[r.ucClass] = 33;
    set({42, 75, 141}, 34);
    set({81, 82, 83, 84, 85, 86, 87, 88, 89, 90}, 35);
    set({154}, 37);
    set({214}, 38);
    return t;
}();

// ---- Master/slave ----

// A master/slave sentence pattern: 'M' the master's text, 'L' 'F' the
// light's and fog signal's, 'T' 'P' the topmark's and point of interest's
// (capitalised), 'h' 'a' '.' slots 14, 15 and 16, ' ' a blank.
ERRORCODE eMasterSlave(const char* pcPattern, const XP_OBJ_DESCR* pObj, char* pcText)
{
    XP_PHRASE sentence;
    xp_phrase_vClear(&sentence);
    char acPart[XP_TEXT_SIZE];
    for (const char* pc = pcPattern; *pc != 0; ++pc) {
        // Some rules and slots can return without writing, so the part is emptied each time;
        // otherwise the previous part would be repeated.
        memset(acPart, 0, sizeof acPart);
        ERRORCODE e = XP_OK;
        switch (*pc) {
        case ' ':
            acPart[0] = ' ';
            break;
        case 'h':
            xp_PhraseConstr(14, pObj, acPart);
            break;
        case 'a':
            xp_PhraseConstr(15, pObj, acPart);
            break;
        case '.':
            xp_PhraseConstr(16, pObj, acPart);
            break;
        case 'M':
            // The master is the description's first object, and the low byte of its code is its
            // class.
            e = xp_IdentifyTextStringRule((UCHAR)(pObj->uiObjCode[0] & 0xFF), pObj, acPart);
            break;
        case 'L':
            // Slaves are described by the same rules as single objects. Passing the slave's class
            // makes the attribute searches look at the slave, not at the master.
            e = xp_IdentifyTextStringRule((UCHAR)XP_CLASS_LIGHTS, pObj, acPart);
            break;
        case 'F':
            e = xp_IdentifyTextStringRule((UCHAR)XP_CLASS_FOGSIG, pObj, acPart);
            break;
        case 'T':
            e = xp_IdentifyTextStringRule((UCHAR)XP_CLASS_TOPMAR, pObj, acPart);
            // The topmark follows the full stop and opens a new sentence, so it is formatted on
            // its own.
            xp_FormatTextString(acPart);
            break;
        case 'P':
            e = xp_IdentifyTextStringRule((UCHAR)XP_CLASS_POIWRK, pObj, acPart);
            xp_FormatTextString(acPart);
            break;
        default:
            break;
        }
        // A failed part ends the whole sentence. The caller's buffer has not been written at that
        // point, because the text is copied out only after the last part.
        if (bHard(e))
            return e;
        xp_phrase_vAppend(&sentence, acPart);
    }
    xp_phrase_vCopyOut(&sentence, pcText);
    return XP_OK;
}

} // namespace

ERRORCODE xp_masterslave_object_rule01(const XP_OBJ_DESCR* pObj, char* pcText)
{
    // Reads as master, slot 14, light, slot 15, fog signal, stop, topmark. The blanks in the
    // pattern are written as they stand, while the stop comes from slot 16 of the current
    // language.
    return eMasterSlave("M h L a F. T", pObj, pcText);
}

ERRORCODE xp_masterslave_object_rule02(const XP_OBJ_DESCR* pObj, char* pcText)
{
    return eMasterSlave("M h L. T", pObj, pcText);
}

ERRORCODE xp_masterslave_object_rule03(const XP_OBJ_DESCR* pObj, char* pcText)
{
    return eMasterSlave("M h F. T", pObj, pcText);
}

ERRORCODE xp_masterslave_object_rule04(const XP_OBJ_DESCR* pObj, char* pcText)
{
    return eMasterSlave("M h L a F.", pObj, pcText);
}

ERRORCODE xp_masterslave_object_rule05(const XP_OBJ_DESCR* pObj, char* pcText)
{
    return eMasterSlave("M h L.", pObj, pcText);
}

ERRORCODE xp_masterslave_object_rule06(const XP_OBJ_DESCR* pObj, char* pcText)
{
    return eMasterSlave("M h F.", pObj, pcText);
}

ERRORCODE xp_masterslave_object_rule07(const XP_OBJ_DESCR* pObj, char* pcText)
{
    return eMasterSlave("M. T", pObj, pcText);
}

ERRORCODE xp_masterslave_object_rule08(const XP_OBJ_DESCR* pObj, char* pcText)
{
    return eMasterSlave("M.", pObj, pcText);
}

ERRORCODE xp_masterslave_object_rule09(const XP_OBJ_DESCR* pObj, char* pcText)
{
    return eMasterSlave("M. P", pObj, pcText);
}

ERRORCODE xp_GetNaturalLanguageString_MasterSlaveObject(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const XP_MASTER_RELATION_INFO& m = pObj->sMasterRelationInfo;
    // Any non-zero value counts as present.
    const bool L = m.isLightPresent != 0, F = m.isFogSignalPresent != 0, T = m.isTopMarkPresent != 0;
    // Count and flags must agree for a pattern to be used. Two slaves with only the light flag set
    // match no case and fall through to the master alone.
    switch (m.ucNoofSlaves) {
    case 1:
        if (L && !F && !T)
            return xp_masterslave_object_rule05(pObj, pcText);
        if (!L && F && !T)
            return xp_masterslave_object_rule06(pObj, pcText);
        if (!L && !F && T)
            return xp_masterslave_object_rule07(pObj, pcText);
        // A single slave that is neither light, fog signal nor topmark is described as a point of
        // interest.
        if (!L && !F && !T)
            return xp_masterslave_object_rule09(pObj, pcText);
        break;
    case 2:
        if (L && !F && T)
            return xp_masterslave_object_rule02(pObj, pcText);
        if (!L && F && T)
            return xp_masterslave_object_rule03(pObj, pcText);
        if (L && F && !T)
            return xp_masterslave_object_rule04(pObj, pcText);
        break;
    case 3:
        // With three slaves there is a pattern only for light, fog signal and topmark together.
        if (L && F && T)
            return xp_masterslave_object_rule01(pObj, pcText);
        break;
    default:
        break;
    }
    // No rule for these slaves (say a point of interest beside a light):
    // the master alone, rather than no sentence at all.
    return xp_masterslave_object_rule08(pObj, pcText);
}

// Describes one object of the given class within the description, which need not be the first one;
// that is how slaves are reached. The text has no full stop yet, as the callers add it.
ERRORCODE xp_IdentifyTextStringRule(UCHAR ucClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    const UINT16 c = ucClass;
    // Classes above XP_CLASS_PSGIIO skip the table and get class and name.
    switch (ucClass > XP_CLASS_PSGIIO ? 36 : RULES.auc[ucClass]) {
    case 1:
        return xp_single_object_rule01_02_03(c, 1, pObj, pcText);
    case 2:
        return xp_single_object_rule01_02_03(c, 2, pObj, pcText);
    case 3:
        return xp_single_object_rule01_02_03(c, 11, pObj, pcText);
    case 4:
        return xp_single_object_rule04_05(c, 12, pObj, pcText);
    case 5:
        return xp_single_object_rule04_05(c, 13, pObj, pcText);
    case 6:
        return xp_single_object_rule06_15(c, pObj, pcText);
    case 16:
        return xp_single_object_rule16_17(c, pObj, pcText);
    case 18:
        return xp_single_object_rule18(c, pObj, pcText);
    case 19:
        return xp_single_object_rule19_20(c, pObj, pcText);
    case 21:
        // The functions named xp_process add the table lookup that finds the category attribute,
        // then run the shared rule.
        return xp_process_rule21_22_Objects(c, pObj, pcText);
    case 23:
    case 29:
        return xp_single_object_rule23_24_29(c, pObj, pcText);
    case 25:
        return xp_process_rule25_26_Objects(c, pObj, pcText);
    case 28:
        return xp_process_rule28_Objects(c, pObj, pcText);
    case 30:
        return xp_single_object_rule30(c, pObj, pcText);
    case 31:
        return xp_process_rule31_Objects(c, pObj, pcText);
    case 32:
        return xp_process_rule32_Objects(c, pObj, pcText);
    case 33:
        return xp_process_rule33_Objects(c, pObj, pcText);
    case 34:
        return xp_process_rule34_Objects(c, pObj, pcText);
    case 35:
        // These classes yield an empty text and still count as a success.
        return xp_lang_idependent_phrase08(c, pcText);
    case 37:
        return xp_lang_idependent_phrase11(c, pObj, pcText);
    case 38:
        return xp_single_object_rule38(c, pObj, pcText);
    default:
        return xp_single_object_rule36(c, pObj, pcText);
    }
}

ERRORCODE xp_process_rule21_22_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    const CLASS_ATTR* r = pOf(RULE21_22, usClass);
    // A class without an entry returns XP_OK and leaves pcText as it was. The dispatcher does not
    // run into this, because the classes it sends here are all in RULE21_22; keep the two lists in
    // step.
    return r == nullptr ? XP_OK : eCategoryInBrackets(usClass, r->ucAttr, pObj, pcText);
}

ERRORCODE xp_process_rule25_26_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    const CLASS_ATTR* r = pOf(RULE25_26, usClass);
    // Same contract as above: for a class outside the table, success does not mean that a text was
    // written.
    return r == nullptr ? XP_OK : eCategoryAndName(usClass, r->ucAttr, pObj, pcText);
}

ERRORCODE xp_process_rule28_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    const CLASS_ATTR* r = pOf(RULE28, usClass);
    return r == nullptr ? XP_OK : xp_single_object_rule28(usClass, r->ucAttr, pObj, pcText);
}

ERRORCODE xp_process_rule31_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    const CLASS_ATTR* r = pOf(RULE31, usClass);
    return r == nullptr ? XP_OK : eCategoryAndName(usClass, r->ucAttr, pObj, pcText);
}

ERRORCODE xp_process_rule32_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    const CLASS_ATTR* r = pOf(RULE32, usClass);
    return r == nullptr ? XP_OK : eCategoryInBrackets(usClass, r->ucAttr, pObj, pcText);
}

ERRORCODE xp_process_rule33_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    const CLASS_ATTR* r = pOf(RULE33, usClass);
    return r == nullptr ? XP_OK : xp_single_object_rule33(usClass, r->ucAttr, pObj, pcText);
}

ERRORCODE xp_process_rule34_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText)
{
    // Each class has its own pair of value and unit attributes, so a switch takes the place of a
    // one-attribute table. A new class needs a case here and an entry under rule 34 in RULES.
    switch (usClass) {
    case 42:
        return xp_single_object_rule34(usClass, VALDCO, DUNITS, pObj, pcText);
    case 75:
        return xp_single_object_rule34(usClass, ELEVAT, HUNITS, pObj, pcText);
    case 141:
        return xp_single_object_rule34(usClass, XP_ATTR_DRVAL1, DUNITS, pObj, pcText);
    default:
        return XP_OK;
    }
}

ERRORCODE xp_GetNaturalLanguageString_SingleObject(const XP_OBJ_DESCR* pObj, char* pcText)
{
    const ERRORCODE e = xp_IdentifyTextStringRule((UCHAR)(pObj->uiObjCode[0] & 0xFF), pObj, pcText);
    // On a hard error no stop is added, and the buffer holds whatever the rule left there.
    if (bHard(e))
        return e;
    char acStop[XP_TEXT_SIZE] = {};
    xp_PhraseConstr(16, pObj, acStop);
    // The text goes through a phrase buffer so that adding the stop cannot pass the end of pcText;
    // if the text already fills it, the stop is dropped.
    XP_PHRASE p;
    xp_phrase_vClear(&p);
    xp_phrase_vAppend(&p, pcText);
    xp_phrase_vAppend(&p, acStop);
    xp_phrase_vCopyOut(&p, pcText);
    // A code that is not a hard error is handed on to the caller rather than replaced by XP_OK.
    return e;
}

// Entry point for a whole description. pcText needs XP_TEXT_SIZE bytes, while pbAbbreviated may be
// null.
ERRORCODE xp_GetNaturalLanguageString(const XP_OBJ_DESCR* pObj, char* pcText, BOOL* pbAbbreviated)
{
    const ERRORCODE e = pObj->sMasterRelationInfo.isMaster ? xp_GetNaturalLanguageString_MasterSlaveObject(pObj, pcText)
                                                           : xp_GetNaturalLanguageString_SingleObject(pObj, pcText);
    // Leaves before formatting, so after a hard error neither the text nor *pbAbbreviated should
    // be relied on.
    if (bHard(e))
        return e;
    // Runs last, when the sentence is complete, so it covers both branches.
    xp_FormatTextString(pcText);
    if (pbAbbreviated != nullptr)
        *pbAbbreviated = FALSE;
    // Softer codes from the rules end here: the caller sees either a hard error or XP_OK.
    return XP_OK;
}
