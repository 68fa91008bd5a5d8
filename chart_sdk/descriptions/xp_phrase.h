// The phrase constructors: per language 22 functions (slots 0-21) that
// write the phrases whose word order and word forms differ between
// languages. The rules call them by slot through the set xp_SetLanguage
// chose. Each takes the description (read only) and a text buffer of
// XP_TEXT_SIZE bytes, and replaces the buffer's text with its phrase (slot 9
// without a fog-signal kind leaves it alone). No phrase passes
// XP_TEXT_SIZE - 1 characters: what would is cut.
#pragma once

#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"

constexpr int XP_PHRASE_SLOTS = 22;
constexpr int XP_PHRASE_ROW_CHARS = 50; // each phrase row is cut to this

typedef void (*XP_PHRASE_CONSTR)(const XP_OBJ_DESCR* pObj, char* pcText);
typedef XP_PHRASE_CONSTR const XP_PHRASE_SET[XP_PHRASE_SLOTS];

extern const XP_PHRASE_SET Eng_PhraseConstr, Fre_PhraseConstr, Spa_PhraseConstr, Ger_PhraseConstr,
    Ita_PhraseConstr;

// The set of the current language (English before any xp_SetLanguage).
const XP_PHRASE_SET* xp_pfPhraseConstr(void);
// Runs slot iSlot (0-21) of the current set.
void xp_PhraseConstr(S32 iSlot, const XP_OBJ_DESCR* pObj, char* pcText);

// Object codes and attribute codes the constructors read.
constexpr UINT16 XP_CLASS_BCNCAR = 5;
constexpr UINT16 XP_CLASS_BOYCAR = 11;
constexpr UINT16 XP_CLASS_DAYMAR = 40;
constexpr UINT16 XP_ATTR_BCNSHP = 1;
constexpr UINT16 XP_ATTR_BOYSHP = 2;
constexpr UINT16 XP_ATTR_CATCAM = 11;
constexpr UINT16 XP_ATTR_CATFOG = 26;
constexpr UINT16 XP_ATTR_TOPSHP = 135;

// ---- Pieces shared by the sets ----

// A phrase being built: appends are bounded to XP_TEXT_SIZE - 1 characters.
struct XP_PHRASE {
    char ac[XP_TEXT_SIZE];
    int n;
};

void xp_phrase_vClear(XP_PHRASE* p);
void xp_phrase_vAppend(XP_PHRASE* p, const char* pc);
void xp_phrase_vBlank(XP_PHRASE* p);
// Phrase row iRow (taken modulo 256) of the current table, cut to 50.
void xp_phrase_vRow(XP_PHRASE* p, S32 iRow);
// The first item of a COLOUR list on colour block iBase, then "-" and each
// further item while its position is below the list's count.
void xp_phrase_vColours(XP_PHRASE* p, const XP_OBJECT_VALUE* pColour, S32 iBase);
// LITCHR v: row v + 92 up to 20, v + 88 above.
void xp_phrase_vLightCharacter(XP_PHRASE* p, UCHAR ucLitchr);
// Whole numbers in digits, others with one decimal.
void xp_phrase_vNumber(XP_PHRASE* p, double f);
// A blank, then the OBJNAM text of object usClass, between double quotes
// unless it begins with one.
void xp_phrase_vQuotedName(XP_PHRASE* p, UINT16 usClass, const XP_OBJECT_VALUE* pName);
void xp_phrase_vCopyOut(const XP_PHRASE* p, char* pcText);

// The attribute usAttr of object usObject: its value, or null.
const XP_OBJECT_VALUE* xp_phrase_pFind(const XP_OBJ_DESCR* pObj, UINT16 usObject, UINT16 usAttr);
// The low byte of the description's first object code.
UINT16 xp_phrase_usClass(const XP_OBJ_DESCR* pObj);

// The light attributes of the description's LIGHTS object.
struct XP_LIGHT {
    S32 bLitchr, bColour, bSigper, bValnmr;
    UCHAR ucLitchr;
    XP_OBJECT_VALUE sColour;
    double fSigper, fValnmr;
};
XP_LIGHT xp_phrase_sLight(const XP_OBJ_DESCR* pObj);
// blank, row 4, [blank, SIGPER number], blank, row 5
void xp_phrase_vPeriod(XP_PHRASE* p, const XP_LIGHT& l);
// blank, row 6, [blank, VALNMR number], blank, row 7
void xp_phrase_vRange(XP_PHRASE* p, const XP_LIGHT& l);

// Colour blocks (row = colour code + base).
constexpr S32 XP_BLOCK_FIXED_LIGHT = 15, XP_BLOCK_LIGHT = 28, XP_BLOCK_BUOY = 41, XP_BLOCK_BEACON = 54,
              XP_BLOCK_TOPMARK = 67, XP_BLOCK_DAYMARK = 80;

// The constructors the other sets share with the English and French ones.
void eng00(const XP_OBJ_DESCR* pObj, char* pcText);
void eng01(const XP_OBJ_DESCR* pObj, char* pcText);
void eng02(const XP_OBJ_DESCR* pObj, char* pcText);
void eng08(const XP_OBJ_DESCR* pObj, char* pcText);
void eng09(const XP_OBJ_DESCR* pObj, char* pcText);
void eng10(const XP_OBJ_DESCR* pObj, char* pcText);
void eng11(const XP_OBJ_DESCR* pObj, char* pcText);
void eng12(const XP_OBJ_DESCR* pObj, char* pcText);
void eng13(const XP_OBJ_DESCR* pObj, char* pcText);
void eng16(const XP_OBJ_DESCR* pObj, char* pcText);
void eng19(const XP_OBJ_DESCR* pObj, char* pcText);
void eng20(const XP_OBJ_DESCR* pObj, char* pcText);
void eng21(const XP_OBJ_DESCR* pObj, char* pcText);
void fre01(const XP_OBJ_DESCR* pObj, char* pcText);
void fre02(const XP_OBJ_DESCR* pObj, char* pcText);
void fre09(const XP_OBJ_DESCR* pObj, char* pcText);
void fre10(const XP_OBJ_DESCR* pObj, char* pcText);
void fre11(const XP_OBJ_DESCR* pObj, char* pcText);
void fre12(const XP_OBJ_DESCR* pObj, char* pcText);
void fre13(const XP_OBJ_DESCR* pObj, char* pcText);
void fre15(const XP_OBJ_DESCR* pObj, char* pcText);
