// Set-up, language selection and the 1-based table lookups. The state is
// thread-local (see xp_mlang.h); before its first xp_Init a thread reads
// English.
#include "chart_sdk/descriptions/xp_mlang.h"

#include "chart_sdk/descriptions/xp_phrase.h"
#include "chart_sdk/descriptions/xp_priv.h"
#include "chart_sdk/engine/ch2attr.h"

namespace {

// Keeps the language and set-up of the description library for each thread and answers all table
// lookups from it. xp_Init stores contexts and depth unit and passes on to xp_SetLanguage, which
// swaps three text tables and the phrase constructors together. Lookups by row then go through
// pcRow, which reads whatever table is current. Since the state is thread-local, a thread that
// skips xp_Init gets these starting values: English texts, no contexts and unit 1.
thread_local XP_STATE t_State = {&xp_EnglishTable, &xp_EnglishAttributeTable, &xp_EnglishSystemTextResourcesTable,
                                 nullptr, nullptr, nullptr, 1, 0, nullptr, nullptr};

// The table size N is taken from the array type, so one function bounds all three kinds of table.
// Row 1 is element 0; row 0, row N + 1 or a null table gives the empty text, never a null pointer.
template <int N>
const char* pcRow(const char* const (*pTable)[N], S32 iRow)
{
    if (pTable == nullptr || iRow < 1 || iRow > N)
        return "";
    return (*pTable)[iRow - 1];
}

} // namespace

XP_STATE* xp_pState(void) { return &t_State; }

// Affects the calling thread only. The context pointers are stored, not what they point to, so
// they must stay valid while that thread uses the library.
ERRORCODE xp_Init(S32 iLanguage, const RESOURCECONTEXT2* pResourceContext, const RESOURCECONTEXT2* pPsgContext,
                  const RESOURCECONTEXT2* pPhotoContext, S32 iDepthUnit)
{
    t_State.pResourceContext = pResourceContext;
    t_State.pPsgResourceContext = pPsgContext;
    t_State.pPanphoResourceContext = pPhotoContext;
    t_State.u32DepthUnit = (U32)iDepthUnit;
    return xp_SetLanguage(iLanguage);
}

ERRORCODE xp_SetLanguage(S32 iLanguage)
{
    switch (iLanguage) {
    case XP_FRENCH:
        t_State.pPhrases = &xp_FrenchTable;
        t_State.pAttributes = &xp_FrenchAttributeTable;
        t_State.pSystemTexts = &xp_FrenchSystemTextResourcesTable;
        // Tables and constructors must change together, because the constructors fix a word order
        // that suits the rows of their own language.
        t_State.pfPhraseConstr = &Fre_PhraseConstr;
        break;
    case XP_SPANISH:
        t_State.pPhrases = &xp_SpanishTable;
        t_State.pAttributes = &xp_SpanishAttributeTable;
        t_State.pSystemTexts = &xp_SpanishSystemTextResourcesTable;
        t_State.pfPhraseConstr = &Spa_PhraseConstr;
        break;
    case XP_GERMAN:
        t_State.pPhrases = &xp_GermanTable;
        t_State.pAttributes = &xp_GermanAttributeTable;
        t_State.pSystemTexts = &xp_GermanSystemTextResourcesTable;
        t_State.pfPhraseConstr = &Ger_PhraseConstr;
        break;
    case XP_ITALIAN:
        t_State.pPhrases = &xp_ItalianTable;
        t_State.pAttributes = &xp_ItalianAttributeTable;
        t_State.pSystemTexts = &xp_ItalianSystemTextResourcesTable;
        t_State.pfPhraseConstr = &Ita_PhraseConstr;
        break;
    default:
        t_State.pPhrases = &xp_EnglishTable;
        t_State.pAttributes = &xp_EnglishAttributeTable;
        t_State.pSystemTexts = &xp_EnglishSystemTextResourcesTable;
        t_State.pfPhraseConstr = &Eng_PhraseConstr;
        break;
    }
    return XP_OK;
}

// Replaces the phrase rows alone and leaves the constructors as they are. The pointer is kept, and
// the next xp_SetLanguage overwrites it.
ERRORCODE xp_SetLngTable(const XP_PHRASE_TABLE* pTable)
{
    t_State.pPhrases = pTable;
    return XP_OK;
}

ERRORCODE xp_SetLngAttributeTable(const XP_ATTRIBUTE_TABLE* pTable)
{
    t_State.pAttributes = pTable;
    return XP_OK;
}

ERRORCODE xp_SetLngSystemTextResourcesTable(const XP_SYSTEM_TEXT_TABLE* pTable)
{
    t_State.pSystemTexts = pTable;
    return XP_OK;
}

const char* xp_GetLangString(S32 iRow) { return pcRow(t_State.pPhrases, iRow); }

const char* xp_GetLangAttributeString(S32 iRow) { return pcRow(t_State.pAttributes, iRow); }

const char* xp_GetLangSystemTextResourcesString(S32 iRow) { return pcRow(t_State.pSystemTexts, iRow); }

// Same result as the plain lookup, as the table texts are already NUL-terminated.
const char* xp_GetLangSystemTextResourcesTerminatedString(S32 iRow)
{
    return xp_GetLangSystemTextResourcesString(iRow);
}
