// The info task: readout selections and their choice menus, the blink
// phase, the info palette and the small queries the draw callbacks ask.
#include "ui/t_info.h"
#include "ui/t_info_state.h"
#include "ui/t_info_task.h"

#include "graphics/color.h"
#include "graphics/g_truetype.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <cstring>

namespace {

const char SOURCE_FILE[] = "t_info";

// Puts the same text in each listed language entry. A table with more entries than the list would
// have null in the rest, which nameOf turns into an empty string.
#define INFO_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

const TEXT_TABLE txtOff = INFO_TEXT("Off");
const TEXT_TABLE txtTimer = INFO_TEXT("Timer");
const TEXT_TABLE txtDigitsFormat = INFO_TEXT("Digits Format");
const TEXT_TABLE txtSmallTenths = INFO_TEXT("Small tenths");
const TEXT_TABLE txtLargeTenths = INFO_TEXT("Large tenths");
const TEXT_TABLE txtNoTenths = INFO_TEXT("No tenths");
const TEXT_TABLE txtUnitsDepth = INFO_TEXT("Units - Depth");
const TEXT_TABLE txtMeters = INFO_TEXT("Meters");
const TEXT_TABLE txtFeet = INFO_TEXT("Feet");
const TEXT_TABLE txtFathoms = INFO_TEXT("Fathoms");
// The menus register the first five names for both sub menus; only the unregister loop for Select
// Readouts runs over all six.
const TEXT_TABLE txtReadout[6] = {INFO_TEXT("Readout 1"), INFO_TEXT("Readout 2"), INFO_TEXT("Readout 3"),
                                  INFO_TEXT("Readout 4"), INFO_TEXT("Readout 5"), INFO_TEXT("Readout 6")};

constexpr MENU_PRIORITY MENU_DIGITS_FORMAT = (MENU_PRIORITY)149;
constexpr MENU_PRIORITY MENU_UNITS_DEPTH = (MENU_PRIORITY)150;
constexpr MENU_PRIORITY MENU_DIGITAL_READOUTS = (MENU_PRIORITY)151;
constexpr MENU_PRIORITY MENU_DIGITAL_NAV_READOUTS = (MENU_PRIORITY)152;

constexpr LAYER_ID NMEA2K_DATA_VIEW = 67;
constexpr LAYER_ID NMEA2K_ONEENGINE_VIEW = 70;
constexpr LAYER_ID SONAR_PPI_DISPLAY_VIEW_PRIORITY = 56;
constexpr LAYER_ID SONAR_PPI_PLUS_2D_VIEW_PRIORITY = 57;

// Any palette number other than these two, including the initial 1, is handled as the white
// background, both in loadPalette and in T_INFO_u8ConvertAlphaVector.
constexpr U32 PALETTE_BLUE = 2;
constexpr U32 PALETTE_BLACK = 3;

// The entries of the three tables stand in the order of INFO_COLOR_BACKGROUND, LIGHT, DARK and
// TEXT, so a change of palette never changes the entry numbers that drawing code uses.
const COLOR acInfoPaletteWhiteBackground[4] = {0xFFFF, 0xB5B4, 0x424A, 0x0000};
const COLOR acInfoPaletteBlueBackground[4] = {0x2815, 0x7BFF, 0x8C94, 0xFFFF};
const COLOR acInfoPaletteBlackBackground[4] = {0x0000, 0x5AF5, 0x424A, 0xFFFF};

// Navigation set first (box 1 to 5), then the standard set.
const FOURCHARID fcidSelectionNavigation[6] = {FCID("SC50"), FCID("SC51"), FCID("SC52"), FCID("SC53"),
                                               FCID("SC54"), 0};
// The loops in this file use the first five entries; the sixth is 0 and names no key.
const FOURCHARID fcidSelectionSonar[6] = {FCID("SC55"), FCID("SC56"), FCID("SC57"), FCID("SC58"), FCID("SC59"), 0};
// Entry i is the default for entry i of the matching selection table. The value stored there is
// itself a data key, hence the type D_FCID when it is written.
const FOURCHARID fcidNavigationDefaults[5] = {FCID("BDEP"), FCID("QXTE"), FCID("BSPD"), FCID("BHDG"),
                                              FCID("QBRG")};
const FOURCHARID fcidStandardDefaults[5] = {FCID("BDEP"), FCID("BPOS"), FCID("BSPD"), FCID("BHDG"),
                                            FCID("BVLT")};
// A slot holds the key of the readout shown in that window; 0 means the window is free.
const FOURCHARID fcidWindow[6] = {FCID("SIS1"), FCID("SIS2"), FCID("SIS3"),
                                  FCID("SIS4"), FCID("SIS5"), FCID("SIS6")};

// Written by the info task, read by every task that draws.
std::atomic<BOOLEAN> s_bBlinkStateOn{FALSE};
std::atomic<U32> s_nPropIconId{0};
std::atomic<U32> s_ePalette{1};
std::atomic<U8> s_u8Alpha{0};
// First row above the readouts drawn at the bottom of the frame being
// composed (T_INFO_s32ReadoutsTop).
std::atomic<S32> s_s32ReadoutsTop{0};
std::atomic<S32> s_eCurrentView{0};

// The menu registrations receive pointers into these lists, so they live for the whole program. On
// a rebuild the selector items are unregistered before the lists are refilled.
T_INFO_CHOICES s_b = {};
T_INFO_CHOICES s_q = {};
T_INFO_CHOICES s_bq = {};

// TRUE until the main menu items have been registered once; until then there is nothing to
// unregister.
BOOLEAN s_bFirstTime = TRUE;
// TRUE while the nav readout item is taken out for an engine view, so that further updates in such
// a view return without doing the work again.
BOOLEAN u32IsN2KSelectReadoutMenuUnregister = FALSE;
// Holds back menu updates and data messages until CMD_ID_RUN_SYSTEM has built the menus.
BOOLEAN s_bSystemRunning = FALSE;
TIMER_INFO* s_pBlinkTimer = nullptr;

// The first s_nRequests entries of s_fcid and s_nWindow are in use, and equal indexes belong
// together. The count never goes above 6.
U32 s_nRequests = 0;
FOURCHARID s_fcid[6] = {};
U32 s_nWindow[6] = {};

// Replaces a missing table or a missing translation with an empty string, so the strncmp calls
// never get a null pointer. nLang must be a valid index, as it is not checked here.
const char* nameOf(const TEXT_TABLE* pText, U32 nLang)
{
    return pText != nullptr && (*pText)[nLang] != nullptr ? (*pText)[nLang] : "";
}

// The data key a readout names; 0 for a drawn readout or a missing key.
FOURCHARID namedKey(FOURCHARID readout)
{
    DB_DATA_TYPE value = {};
    DB_ATTRIBUTES extra = {};
    // Only a value of type D_FCID is a key. Without this test a plain number could pass for a key
    // and make two unrelated readouts look the same to T_INFO_vCombineChoices.
    if (!H_DATABASE_bFetch(readout, &value, nullptr, &extra) || extra.DataType != D_FCID)
        return 0;
    return value.u32Val;
}

// The caller must make sure that the list has a free place and that at is not above count. With
// count 3 and at 1, entries 2 and 1 move to 3 and 2, the new one goes to 1 and count becomes 4.
void insertAt(T_INFO_CHOICES* pList, U32 at, const TEXT_TABLE* pText, U32 value)
{
    // Runs from the end downwards; going upwards would overwrite entries before they had been
    // moved.
    for (U32 k = pList->count; k > at; --k) {
        pList->apChoices[k] = pList->apChoices[k - 1];
        pList->au32Values[k] = pList->au32Values[k - 1];
    }
    pList->apChoices[at] = pText;
    pList->au32Values[at] = value;
    ++pList->count;
}

void loadPalette(U32 u32Palette)
{
    const COLOR* pTable = u32Palette == PALETTE_BLUE    ? acInfoPaletteBlueBackground
                          : u32Palette == PALETTE_BLACK ? acInfoPaletteBlackBackground
                                                        : acInfoPaletteWhiteBackground;
    // Drawing tasks read these entries meanwhile: stored entry by entry as
    // the table's writers store them.
    COLOR_vSetColorTableSection(COLOR_SECTION_INFO, COLOR_SECTION_INFO_COUNT, pTable);
    // The number is kept as received, even if it is none of the known palettes, because its
    // readers fall back to white in the same way as the choice above.
    s_ePalette = u32Palette;
}

void selectLanguageFonts(void)
{
    // The fetch only tells whether the key exists; the language itself comes from
    // nCurrentLanguage(). Without the key the font set is left as it is.
    U32 u32Lang = 0;
    if (H_DATABASE_bFetchU32(FCID("SLNG"), &u32Lang, nullptr, nullptr))
        U_FONTS_vSelectFontSet((LANGUAGE)nCurrentLanguage());
}

bool isEngineView(S32 view) { return view >= (S32)NMEA2K_DATA_VIEW && view <= (S32)NMEA2K_ONEENGINE_VIEW; }

void createMenus(void)
{
    static const TEXT_TABLE* const aFormatChoices[3] = {&txtSmallTenths, &txtLargeTenths, &txtNoTenths};
    static const U32 aFormatValues[3] = {SMALL_TENTHS, LARGE_TENTHS, NO_TENTHS};
    U_MENU_bRegisterMainSelectorMenu(&txtDigitsFormat, T_MENU_pSetupTabName, MENU_DIGITS_FORMAT, FCID("SFMT"), 3,
                                     aFormatChoices, aFormatValues, M_ADVANCED);
    static const TEXT_TABLE* const aDepthChoices[3] = {&txtMeters, &txtFeet, &txtFathoms};
    static const U32 aDepthValues[3] = {U_METRES, U_FEET, U_FATHOMS};
    // Domestic models are not offered metres. Names and values must both be shifted by one and the
    // count cut to 2, or a name would set another unit's value.
    const bool bDomestic = H_NEIGHBOURS_bDomesticModel();
    U_MENU_bRegisterMainSelectorMenu(&txtUnitsDepth, T_MENU_pSetupTabName, MENU_UNITS_DEPTH, FCID("YUDP"),
                                     bDomestic ? 2 : 3, bDomestic ? aDepthChoices + 1 : aDepthChoices,
                                     bDomestic ? aDepthValues + 1 : aDepthValues, M_BASIC);
}

void registerMainItem(const TEXT_TABLE* pName, MENU_PRIORITY prio)
{
    // The item opens the sub menu of its own name.
    const TEXT_TABLE* const* ppNames = pName == T_INFO_pSelectReadouts ? &T_INFO_pSelectReadouts
                                                                         : &T_INFO_pSelectNavReadouts;
    // The address passed is that of a global pointer, not of the parameter pName, so it stays
    // valid after this function returns.
    U_MENU_bRegisterMainSubMenu(pName, T_MENU_pSetupTabName, prio, ppNames, ppNames, nullptr, 1, M_ADVANCED);
}

} // namespace

// The static local table outlives the lambda. Code that tests for this menu, such as
// registerMainItem, compares the address and not the text.
const TEXT_TABLE* const T_INFO_pSelectReadouts = []() {
    static const TEXT_TABLE t = INFO_TEXT("Select Readouts");
    return &t;
}();
const TEXT_TABLE* const T_INFO_pSelectNavReadouts = []() {
    static const TEXT_TABLE t = INFO_TEXT("Select Nav Readouts");
    return &t;
}();

namespace t_info {

U8 alpha(void) { return s_u8Alpha; }
const FOURCHARID* selectionNavigation(void) { return fcidSelectionNavigation; }
const FOURCHARID* selectionStandard(void) { return fcidSelectionSonar; }
S32 currentView(void) { return s_eCurrentView; }
void setCurrentView(S32 view) { s_eCurrentView = view; }
U32 propFrame(void) { return s_nPropIconId; }

// Only ever raises the value: after tops of 40, 86 and 60 it stays 86. Test and store are two
// separate steps, so tops must be noted from one thread at a time.
void noteReadoutsTop(S32 s32Top)
{
    if (s32Top > s_s32ReadoutsTop)
        s_s32ReadoutsTop = s32Top;
}

} // namespace t_info

// ---- Queries ----

BOOLEAN T_INFO_bBlinkState(void) { return s_bBlinkStateOn; }

// Takes one byte of the vector by palette: the lowest for white, the next for blue, the third for
// black. 0x00C08040 gives 0x40, 0x80 or 0xC0; the top byte is not used.
U8 T_INFO_u8ConvertAlphaVector(U32 u32AlphaVector)
{
    // Read once, so that both comparisons below work on the same palette even if the info task
    // changes it meanwhile.
    const U32 u32Palette = s_ePalette;
    const U32 shift = u32Palette == PALETTE_BLUE ? 8 : u32Palette == PALETTE_BLACK ? 16 : 0;
    return (U8)(u32AlphaVector >> shift);
}

// The byte is picked when this is called. A later change of palette does not alter the stored
// alpha until the next call.
void T_INFO_vSetAlpha(U32 u32AlphaVector) { s_u8Alpha = T_INFO_u8ConvertAlphaVector(u32AlphaVector); }

S32 T_INFO_s32ReadoutsTop(void) { return s_s32ReadoutsTop; }
// Has to run before the layers of a frame draw, since noteReadoutsTop can't lower a value left
// from the previous frame.
void T_INFO_vStartFrame(void) { s_s32ReadoutsTop = 0; }

BOOLEAN T_INFO_bFCIDNonZero(FOURCHARID fcid)
{
    U32 u32Value = 0;
    BOOLEAN bValid = FALSE;
    // The order matters: bValid and u32Value have their results only after the fetch. A missing
    // key, an invalid value and a zero all give FALSE.
    return H_DATABASE_bFetchU32(fcid, &u32Value, &bValid, nullptr) && bValid && u32Value != 0;
}

// Looks up two keys in turn: the selection must hold a nonzero key, and that key must exist in the
// database. Whether the data behind it is valid at the moment is not asked.
BOOLEAN T_INFO_bFCIDIsValidSelection(FOURCHARID fcid)
{
    DB_DATA_TYPE value = {};
    DB_ATTRIBUTES extra = {};
    if (!H_DATABASE_bFetch(fcid, &value, nullptr, &extra) || extra.DataType != D_FCID || value.u32Val == 0)
        return FALSE;
    return H_DATABASE_bFetch(value.u32Val, nullptr, nullptr, nullptr);
}

// Goes by the view number alone and includes the undivided view 56; T_INFO_bIsMssView also looks
// at the split being drawn.
BOOLEAN T_INFO_bIsMssSplit(void)
{
    S32 view = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID("CVEW"), &view, &bValid, nullptr) || !bValid)
        return FALSE;
    return view >= (S32)SONAR_PPI_DISPLAY_VIEW_PRIORITY && view <= (S32)SONAR_PPI_PLUS_CHART_VIEW_PRIORITY;
}

BOOLEAN T_INFO_bIsMssView(void)
{
    S32 view = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID("CVEW"), &view, &bValid, nullptr) || !bValid)
        return FALSE;
    if (view == (S32)SONAR_PPI_DISPLAY_VIEW_PRIORITY)
        return TRUE;
    // In the two combined views the answer depends on the window being drawn: it is FALSE for the
    // left one, so the same call can differ within one frame.
    return (view == (S32)SONAR_PPI_PLUS_2D_VIEW_PRIORITY || view == (S32)SONAR_PPI_PLUS_CHART_VIEW_PRIORITY) &&
           U_VIEW_eCurrentSplit() != SPLIT_LEFT_WINDOW;
}

// ---- Client calls ----

BOOLEAN U_INFO_bSelectBox(FOURCHARID fcidItemToBeDisplayed, U32 u32Desired_window)
{
    // Windows count from 1. A 0 would wrap around in the subtraction below.
    if (u32Desired_window == 0 || u32Desired_window > 6)
        return FALSE;
    // A readout already shown in one of the six windows counts as placed. It is not moved to the
    // desired window, which makes repeated calls harmless.
    for (FOURCHARID slot : fcidWindow) {
        U32 u32Value = 0;
        if (H_DATABASE_bFetchU32(slot, &u32Value, nullptr, nullptr) && u32Value == fcidItemToBeDisplayed)
            return TRUE;
    }
    // A desired window of 5 tries windows 5, 6, 1, 2, 3 and 4. A slot whose key can't be fetched
    // is passed over, and an occupied one is never overwritten.
    for (U32 n = 0; n < 6; ++n) {
        const U32 window = (u32Desired_window - 1 + n) % 6; // from the window up to 6, then from 1
        U32 u32Value = 0;
        if (H_DATABASE_bFetchU32(fcidWindow[window], &u32Value, nullptr, nullptr) && u32Value == 0) {
            H_DATABASE_bUpdateValueU32(fcidWindow[window], fcidItemToBeDisplayed, P_NORMAL);
            return TRUE;
        }
    }
    return FALSE;
}

BOOLEAN U_INFO_bDisplayInInfoBox(FOURCHARID fcidItemToBeDisplayed, U32 u32Desired_window)
{
    // A seventh request is neither recorded nor placed.
    if (s_nRequests >= 6)
        return FALSE;
    // Recorded before the placing is tried, so a request that finds no free window is kept and
    // gets another chance in U_INFO_vReinitializeInfoBoxes.
    s_fcid[s_nRequests] = fcidItemToBeDisplayed;
    s_nWindow[s_nRequests] = u32Desired_window;
    ++s_nRequests;
    return U_INFO_bSelectBox(fcidItemToBeDisplayed, u32Desired_window);
}

void U_INFO_vReinitializeInfoBoxes(void)
{
    for (U32 i = 0; i < s_nRequests; ++i)
        U_INFO_bSelectBox(s_fcid[i], s_nWindow[i]);
}

// ---- Lists and menus ----

const T_INFO_CHOICES& T_INFO_rBChoices(void) { return s_b; }
const T_INFO_CHOICES& T_INFO_rQChoices(void) { return s_q; }
const T_INFO_CHOICES& T_INFO_rMergedChoices(void) { return s_bq; }

// Builds a list sorted by name in language nLang, using insertion as the keys arrive. It always
// holds at least the Off entry, whose value 0 stands for no readout.
void T_INFO_vFetchAllBeginningWith(char cMatch, T_INFO_CHOICES* pList, U32 nLang)
{
    *pList = T_INFO_CHOICES{};
    pList->apChoices[0] = &txtOff;
    pList->au32Values[0] = 0;
    pList->count = 1;
    MULTI_FETCH_CONTROL_STRUCTURE control = {};
    control.cMatch = (U8)cMatch;
    control.__bNotFirst = FALSE;
    // The room is tested before the next key is fetched, so insertAt always has a free place.
    // Further keys are left out once the list is full.
    while (pList->count < T_INFO_MAX_CHOICES && H_DATABASE_bFetchNextBeginningWith(&control)) {
        // A key without a name can't be shown as a choice.
        if (control.extras.ppcText == nullptr)
            continue;
        const TEXT_TABLE* pText = reinterpret_cast<const TEXT_TABLE*>(control.extras.ppcText);
        const char* pName = nameOf(pText, nLang);
        U32 at = pList->count;
        // Finds the first entry that sorts after the new name, comparing 10 characters at most;
        // equal names keep their order of arrival. Off takes part as well: "Depth" sorts before
        // "Off", so it goes in at 0 and Off moves to 1.
        for (U32 j = 0; j < pList->count; ++j)
            if (strncmp(nameOf(pList->apChoices[j], nLang), pName, 10) > 0) {
                at = j;
                break;
            }
        insertAt(pList, at, pText, control.id);
    }
}

// Starts with a copy of q and adds what b has beyond it, so where both offer the same data the
// entry of q stays. Both lists must have been sorted in the language nLang.
void T_INFO_vCombineChoices(const T_INFO_CHOICES& b, const T_INFO_CHOICES& q, T_INFO_CHOICES* pMerged, U32 nLang)
{
    *pMerged = q;
    for (U32 i = 0; i < b.count && pMerged->count < T_INFO_MAX_CHOICES; ++i) {
        // A readout already offered, or one that shows the same data key as
        // one offered, is offered once.
        const FOURCHARID shows = namedKey(b.au32Values[i]);
        bool bKnown = false;
        // Off has the value 0 in both lists and is therefore kept once. Entries that name no key
        // give 0 from namedKey; the test of shows stops them from counting as equal to one
        // another.
        for (U32 j = 0; j < pMerged->count && !bKnown; ++j)
            bKnown = pMerged->au32Values[j] == b.au32Values[i] ||
                     (shows != 0 && pMerged->au32Values[j] != 0 && namedKey(pMerged->au32Values[j]) == shows);
        if (bKnown)
            continue;
        const char* pName = nameOf(b.apChoices[i], nLang);
        U32 at = pMerged->count;
        // The same comparison as in T_INFO_vFetchAllBeginningWith, which keeps the merged list in
        // order.
        for (U32 j = 0; j < pMerged->count; ++j)
            if (strncmp(nameOf(pMerged->apChoices[j], nLang), pName, 10) > 0) {
                at = j;
                break;
            }
        insertAt(pMerged, at, b.apChoices[i], b.au32Values[i]);
    }
}

// Takes the readout items out and builds them again, since their choices depend on the named keys
// in the database and on the language. In an engine view it stops early, with Select Readouts
// registered but without its selectors. The first call builds everything, whatever the view.
void T_INFO_vUpdateInfoboxChoices(void)
{
    if (s_bFirstTime) {
        registerMainItem(T_INFO_pSelectReadouts, MENU_DIGITAL_READOUTS);
        registerMainItem(T_INFO_pSelectNavReadouts, MENU_DIGITAL_NAV_READOUTS);
        s_bFirstTime = FALSE;
    } else {
        S32 view = 0;
        // If the fetch fails, view stays 0, which is not an engine view, and the full menus are
        // built.
        H_DATABASE_bFetchS32(FCID("CVEW"), &view, nullptr, nullptr);
        if (u32IsN2KSelectReadoutMenuUnregister && isEngineView(view))
            return;
        for (int i = 0; i < 6; ++i)
            U_MENU_bUnregisterSubMenuItem(T_INFO_pSelectReadouts, &txtReadout[i]);
        for (int i = 0; i < 5; ++i)
            U_MENU_bUnregisterSubMenuItem(T_INFO_pSelectNavReadouts, &txtReadout[i]);
        registerMainItem(T_INFO_pSelectReadouts, MENU_DIGITAL_READOUTS);
        if (isEngineView(view)) {
            U_MENU_bUnregisterMainMenuItem(T_INFO_pSelectNavReadouts, T_MENU_pSetupTabName);
            u32IsN2KSelectReadoutMenuUnregister = TRUE;
            return;
        }
    }
    // Puts back the nav item that an engine view took out; the flag is cleared with it, so the
    // next engine view removes it again.
    registerMainItem(T_INFO_pSelectNavReadouts, MENU_DIGITAL_NAV_READOUTS);
    u32IsN2KSelectReadoutMenuUnregister = FALSE;

    // One language for fetching and merging, because the merge relies on the order in which both
    // lists were sorted.
    const U32 nLang = nCurrentLanguage();
    T_INFO_vFetchAllBeginningWith('B', &s_b, nLang);
    T_INFO_vFetchAllBeginningWith('Q', &s_q, nLang);
    T_INFO_vCombineChoices(s_b, s_q, &s_bq, nLang);
    for (int i = 0; i < 5; ++i) {
        // Counting up from MENU_PRIORITY_0 gives each readout its own place. Box i gets the same
        // place in both sub menus, but the standard one offers only the B list and the nav one the
        // merged list.
        const MENU_PRIORITY prio = (MENU_PRIORITY)(MENU_PRIORITY_0 + i);
        U_MENU_bRegisterSubMenuSelectorMenu(&txtReadout[i], T_INFO_pSelectReadouts, nullptr, prio,
                                            fcidSelectionSonar[i], s_b.count, s_b.apChoices, s_b.au32Values,
                                            M_BASIC);
        U_MENU_bRegisterSubMenuSelectorMenu(&txtReadout[i], T_INFO_pSelectNavReadouts, nullptr, prio,
                                            fcidSelectionNavigation[i], s_bq.count, s_bq.apChoices,
                                            s_bq.au32Values, M_BASIC);
    }
}

// ---- The task ----

void T_INFO_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    // A reset by message writes with the priority of a normal update, the start of the task with
    // that of a default setting; keys and values are the same in both cases.
    const U32 prio = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    for (int i = 0; i < 5; ++i) {
        H_DATABASE_bUpdateEverythingU32(fcidSelectionNavigation[i], fcidNavigationDefaults[i], prio, D_FCID,
                                        nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(fcidSelectionSonar[i], fcidStandardDefaults[i], prio, D_FCID, nullptr,
                                        DB_TIMEOUT_NEVER);
    }
    H_DATABASE_bUpdateEverythingU32(FCID("SFMT"), LARGE_TENTHS, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void T_INFO_vInit(void)
{
    s_bFirstTime = TRUE;
    s_bSystemRunning = FALSE;
    u32IsN2KSelectReadoutMenuUnregister = FALSE;
    // A TRUE result is taken as a sign that the key was already there, so that another task owns
    // the mailbox; the system is then reset.
    if (H_DATABASE_bUpdateEverythingU32(FCID("TINF"), (U32)INFO_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(SOURCE_FILE, 861, "Somebody else registered the Info Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
    T_INFO_vSetDefaultSettings(FALSE);
    for (FOURCHARID key : {FCID("SLNG"), FCID("INIP"), FCID("CVEW")})
        H_DATABASE_bRegisterForDataWithConditions(key, INFO_MAILBOX, TRUE, FALSE, FALSE);
    selectLanguageFonts();
    H_DATABASE_bRegisterForDataWithConditions(FCID("SPAL"), INFO_MAILBOX, TRUE, FALSE, FALSE);
    // Stays 1, which selects the white background, if the key is missing.
    U32 u32Palette = 1;
    H_DATABASE_bFetchU32(FCID("SPAL"), &u32Palette, nullptr, nullptr);
    loadPalette(u32Palette);
    // Created before BTAW, which names it. BTAW carries the title Timer and begins with B, so it
    // turns up in the B list, and namedKey leads from it to ITAW.
    H_DATABASE_bUpdateEverythingU32(FCID("ITAW"), 0, P_NORMAL, D_TIME, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("BTAW"), FCID("ITAW"), P_NORMAL, D_FCID,
                                    const_cast<const char*(*)[DB_NUM_LANGUAGES]>(&txtTimer), DB_TIMEOUT_NEVER);
}

void T_INFO_vBlinkTick(void)
{
    // Steps through 0, 1, 2 and back to 0. Loading and storing separately is enough because only
    // the info task writes it.
    s_nPropIconId = (s_nPropIconId.load() + 1) % 3;
    T_UI_UPCALLS_vAlarmCheckTimer();
    s_bBlinkStateOn = s_bBlinkStateOn.load() == FALSE ? TRUE : FALSE;
    // Signalled last, so that the frame it asks for is drawn with the new blink phase and icon.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_INFO_vInfoboxUpdate(void)
{
    // An update asked for too early can be dropped, as CMD_ID_RUN_SYSTEM builds the menus itself.
    if (s_bSystemRunning)
        T_INFO_vUpdateInfoboxChoices();
}

// Takes over the message and releases it at the end. The cases leave by break, never by return, or
// the message would not be released.
void T_INFO_vHandleMail(MSGHEADER* pHeader)
{
    const GENERIC_MESSAGE* pMsg = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    switch (pMsg->Cmd) {
    case CMD_ID_RESET_POS:
        T_INFO_vSetDefaultSettings(TRUE);
        break;
    case CMD_ID_RUN_SYSTEM:
        // A repeated run command must not register the menus twice.
        if (!s_bSystemRunning) {
            createMenus();
            T_INFO_vUpdateInfoboxChoices();
            s_bSystemRunning = TRUE;
        }
        // Tested apart from the running flag: if no timer could be allocated, the next run command
        // tries again, while an existing timer is not started twice.
        if (s_pBlinkTimer == nullptr) {
            s_pBlinkTimer = L_TIMER_Allocate();
            if (s_pBlinkTimer != nullptr)
                L_TIMER_Start(s_pBlinkTimer, 1000, 1000, SEMA_TIMER_INFO);
        }
        break;
    case CMD_ID_NEW_DATA: {
        if (!s_bSystemRunning)
            break;
        const MESSAGE_NEW_DATA* pData = reinterpret_cast<const MESSAGE_NEW_DATA*>(pMsg);
        if (pData->FourCharId == FCID("SPAL")) {
            loadPalette(pData->dbValue.u32Val);
        } else if (pData->FourCharId == FCID("INIP")) {
            T_INFO_vUpdateInfoboxChoices();
        } else if (pData->FourCharId == FCID("CVEW")) {
            // Only the number is stored here; the menus are fitted to the new view when
            // T_INFO_vUpdateInfoboxChoices next runs.
            s_eCurrentView = pData->dbValue.s32Val;
        } else if (pData->FourCharId == FCID("SLNG")) {
            // Names and their sort order both depend on the language, so the lists are fetched and
            // sorted anew.
            T_INFO_vUpdateInfoboxChoices();
            selectLanguageFonts();
            G_TRUETYPE_vRemoveList();
        }
        break;
    }
    default:
        break;
    }
    H_MEMORY_vDumpMail(pHeader);
}

void T_INFO_vMain(void)
{
    // The 0 ends the list.
    static const SEMA waitList[] = {SEMA_MBOX_INFO, SEMA_INFOBOX_UPDATE, SEMA_TIMER_INFO, 0};
    T_INFO_vInit();
    for (;;) {
        const SEMA fired = L_SEMA_WaitMultiple(waitList);
        if (fired == SEMA_TIMER_INFO) {
            T_INFO_vBlinkTick();
        } else if (fired == SEMA_INFOBOX_UPDATE) {
            T_INFO_vInfoboxUpdate();
        } else if (fired == SEMA_MBOX_INFO) {
            // Empties the mailbox on each wake-up; if it is already empty, the loop ends at once.
            while (MSGHEADER* pHeader = L_MBOX_Receive(INFO_MAILBOX))
                T_INFO_vHandleMail(pHeader);
        }
    }
}

// Clears only the records. Readouts already placed stay in their SIS slots in the database.
void U_INFO_vForgetRequests(void)
{
    s_nRequests = 0;
    for (U32 i = 0; i < 6; ++i) {
        s_fcid[i] = 0;
        s_nWindow[i] = 0;
    }
}
