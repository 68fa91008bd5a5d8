// The Network Source Setup screen and the unit-name editor driven by key
// mails in this process, their painters against checked-in pictures, the
// name keys and the spread of a new name: the unit is 0x123456 named
// "HELM".
#include "network/t_ethernet_menus.h"

#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_sema.h"
#include "network/t_ethernet.h"
#include "network/t_net_upcalls.h"
#include "store/h_database.h"
#include "store/lang.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the setup screen and the name editor by handing key messages straight to the handler and
// then reading back what changed. The store, the source lists, the dialogs and the menu state are
// shared by the process, so the fixture resets them first, and a test adds its sources before it
// opens a screen. From there press sends a key and reports the click, view and highlighted read
// the menu, list copies a source list and u32Of reads the saved keys. The picture tests reach a
// state by keys and then paint it into a bitmap.
constexpr U32 OWN = 0x123456;
constexpr U32 ALPHA = 0xAB0001;
constexpr U32 BRAVO = 0xAB0002;
// Stands for a missing key in both directions: setU32 takes it as the order to leave the key
// deleted, and u32Of returns it when the fetch stored nothing. A test must not use it as a real
// value.
constexpr U32 ABSENT = 0xDEAD0000;

// The parameter is a reference to an array of five, so the compiler rejects a key that is not four
// characters plus the terminator.
void setU32(const char (&key)[5], U32 value)
{
    H_DATABASE_vDeleteEntry(FCID(key));
    if (value != ABSENT)
        H_DATABASE_bUpdateEverythingU32(FCID(key), value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// The result of the fetch is ignored on purpose of the sentinel: v keeps ABSENT unless a value was
// found, so one comparison covers both "missing" and "wrong value".
U32 u32Of(const char (&key)[5])
{
    U32 v = ABSENT;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

// Takes a snapshot: the vector starts at the full capacity and shrinks to the count the copy
// returns. Later adds, keys or renames do not show in it, so the tests call this again after a
// change.
std::vector<NETSOURCE_ITEM> list(U32 k)
{
    std::vector<NETSOURCE_ITEM> out(NET_SOURCE_MAX_ENTRIES);
    out.resize(T_ETHERNET_u32CopyList(k, out.data(), NET_SOURCE_MAX_ENTRIES));
    return out;
}

// The argument order differs from the call underneath, and the model is fixed at 5. Passing TRUE
// for saved enters the source as a remembered one, which the 2D picture test uses to get a grayed
// row.
void add(const char* name, U32 id, U32 type, U32 col3 = 3, U32 col4 = 0, BOOLEAN saved = FALSE)
{
    T_ETHERNET_vAddNetSource(name, 5, col3, col4, id, type, saved);
}

// A small alphabet in place of the navigation side's.
char nextChar(U32, char c)
{
    static const char s_ac[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
    // strchr also finds the terminator, so an empty position has to be kept out of the search;
    // otherwise p[1] would read past the array.
    const char* p = c != '\0' ? strchr(s_ac, c) : nullptr;
    // An empty position, a character outside the alphabet and the final space all lead to 'A'.
    // From 'H' the result is 'I', which is how one press north turns HELM into IELM in the tests
    // below.
    return p == nullptr || p[1] == '\0' ? s_ac[0] : p[1];
}
// Mirrors nextChar, so north followed by south restores a letter: 'H' to 'I' and back to 'H'.
char prevChar(U32, char c)
{
    static const char s_ac[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
    const char* p = c != '\0' ? strchr(s_ac, c) : nullptr;
    // The array holds 27 characters and a terminator, so sizeof is 28 and index 26 is the space.
    // 'A', an empty position and an unknown character wrap to it.
    return p == nullptr || p == s_ac ? s_ac[sizeof s_ac - 2] : p[-1];
}
// Must outlive the tests because its address is handed to the installer in SetUp; TearDown
// installs nullptr again.
const NET_NAV_CALLS s_alphabet = {nullptr, nextChar, prevChar};

// A wait of 0 ticks does not block and returns 0 as long as a count could be taken, so the loop
// ends once the semaphore is empty.
void drainSema(SEMA s)
{
    while (L_SEMA_WaitTicks(s, 0) == 0) {
    }
}

// Presses a key and says which click it gave: "good", "bad" or "none".
std::string press(U32 mask, CURSOR_POSITION cursor = CURSOR_UP)
{
    // Clicks left over from earlier keys would be credited to this one, so both semaphores are
    // emptied before the message is handled.
    drainSema(SEMA_KEYCLICK_GOOD);
    drainSema(SEMA_KEYCLICK_BAD);
    // Zeroed first, so fields that are not assigned below hold 0 and not stack contents.
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = mask;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = cursor;
    // The handler runs in the calling thread. Its click has therefore been given by the time it
    // returns, and the two waits below need no timeout.
    T_ETHERNET_vHandleKeys(&m);
    const bool bGood = L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 0) == 0;
    const bool bBad = L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 0) == 0;
    // "both" is a fourth answer that no test expects, so a key that clicks twice in different ways
    // fails the comparison instead of passing as "good".
    return bGood && bBad ? "both" : bGood ? "good" : bBad ? "bad" : "none";
}

// Returns a copy of the state at this moment. It has to be fetched again after a key, as an older
// copy does not follow the menu.
ETH_MENU_VIEW view()
{
    ETH_MENU_VIEW v{};
    T_ETHERNET_vGetMenuView(&v);
    return v;
}

// The empty string means that no list entry is highlighted, which is also what the script table
// expects while the tab strip is active. The state is tested before the item pointer is used.
std::string highlighted()
{
    const ETH_MENU_VIEW v = view();
    return v.eState == NET_SOURCE_SELECT && v.pActiveItem != nullptr ? v.pActiveItem->sourceName : "";
}

// The buffer takes 12 characters and the terminator, the longest name that the three name keys can
// hold at four characters each.
std::string storedName()
{
    char ac[13];
    T_ETHERNET_vGetUnitName(ac, THIS_UNIT_NAME);
    return ac;
}

// Puts the shared process state into a known shape around a test: own id 0x123456, name HELM,
// empty lists, no dialogs, closed menus.
class Menus : public ::testing::Test {
protected:
    // Also called directly by the test that loops over ways to leave the editor, so it has to work
    // on a state in which an earlier case has already run, not just on a fresh one.
    void SetUp() override
    {
        // "SSET" belongs in this row because its absence is later read as proof that the editor
        // wrote nothing. A leftover from an earlier case would make that check fail.
        for (FOURCHARID key : {FCID("SSFB"), FCID("SGPD"), FCID("GPSE"), FCID("GPSI"), FCID("SSEN"), FCID("ITXD"),
                               FCID("SSTS"), FCID("SGPP"), FCID("ELPM"), FCID("ENPM"), FCID("SSET")})
            H_DATABASE_vDeleteEntry(key);
        setU32("SMAC", OWN);
        T_ETHERNET_vSaveUnitName("HELM", P_NORMAL, THIS_UNIT_NAME);
        T_NET_UPCALLS_vInstallNav(&s_alphabet);
        T_ETHERNET_vInitializeControls();
        T_ETHERNET_vRemoveAllNetSources();
        T_ETHERNET_vClearSavedSelections();
        // Dialog slots run from 0 to 8. One left open would take the next key before the screen
        // does, as the dialog test below shows.
        for (int k = 0; k < 9; ++k)
            T_ETHERNET_vDismissDialog(k);
        // The painters need a font set and an icon palette; the checked-in pictures were matched
        // with exactly these two, so a change here changes the comparison.
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    }
    // Closes the menus before the alphabet is withdrawn, so no open editor is left when the letter
    // calls are gone.
    void TearDown() override
    {
        T_ETHERNET_vRemoveEthMenus();
        T_NET_UPCALLS_vInstallNav(nullptr);
        T_ETHERNET_vInitializeControls();
        T_ETHERNET_vRemoveAllNetSources();
        H_DATABASE_vDeleteEntry(FCID("SSET"));
    }
};

// Walks one open screen through a chain of keys. With sources in lists 0 and 8 the reachable tabs
// are 0, 8 and 9, which is why west of status lands on 8 and east of status wraps to 0.
TEST_F(Menus, TheSetupScreenKeyScript)
{
    add("ALPHA", ALPHA, SONAR_SOURCE_2D);
    add("BRAVO", BRAVO, SONAR_SOURCE_2D);
    // Gives tab 8 an entry. Without it the step west of status would not stop at the GPS tab.
    add("ALPHA", ALPHA, GPS_SOURCE, 0, 3);
    T_ETHERNET_vNetworkSourceSetup();
    ASSERT_EQ(view().eState, TAB_SELECT);
    ASSERT_EQ(T_ETHERNET_u32GetActiveTab(), STATUS_TAB) << "the screen opens on the status tab";

    // A row holds a key and the state expected after it. Rows build on each other: inserting,
    // dropping or reordering one shifts the starting point of the rows that follow. The top line
    // can be just 0 or 1 here, since eight status lines less seven visible ones leave one step of
    // scrolling.
    struct Step {
        const char* what;
        U32 key;
        CURSOR_POSITION cursor;
        const char* click;
        ETH_MENU_STATE state;
        U32 tab;
        U8 top;
        const char* highlight;
    } steps[] = {
        {"status scrolls a line", KEY_CURSOR, CURSOR_SOUTH, "good", TAB_SELECT, 9, 1, ""},
        {"seven of eight shown: no further", KEY_CURSOR, CURSOR_SOUTH, "bad", TAB_SELECT, 9, 1, ""},
        {"back up", KEY_CURSOR, CURSOR_NORTH, "good", TAB_SELECT, 9, 0, ""},
        {"at the top", KEY_CURSOR, CURSOR_NORTH, "bad", TAB_SELECT, 9, 0, ""},
        {"a diagonal does nothing", KEY_CURSOR, CURSOR_NORTH_EAST, "none", TAB_SELECT, 9, 0, ""},
        {"west of status: the last active tab", KEY_CURSOR, CURSOR_WEST, "good", TAB_SELECT, 8, 0, ""},
        {"east of GPS: status", KEY_CURSOR, CURSOR_EAST, "good", TAB_SELECT, 9, 0, ""},
        {"east of status: the first active from 0", KEY_CURSOR, CURSOR_EAST, "good", TAB_SELECT, 0, 0, ""},
        {"into the list", KEY_CURSOR, CURSOR_SOUTH, "good", NET_SOURCE_SELECT, 0, 0, "ALPHA"},
        {"next entry", KEY_CURSOR, CURSOR_SOUTH, "good", NET_SOURCE_SELECT, 0, 0, "BRAVO"},
        {"past the last", KEY_CURSOR, CURSOR_SOUTH, "bad", NET_SOURCE_SELECT, 0, 0, "BRAVO"},
        {"previous entry", KEY_CURSOR, CURSOR_NORTH, "good", NET_SOURCE_SELECT, 0, 0, "ALPHA"},
        {"north of the first: tab strip", KEY_CURSOR, CURSOR_NORTH, "good", TAB_SELECT, 0, 0, ""},
        {"into the list again", KEY_CURSOR, CURSOR_SOUTH, "good", NET_SOURCE_SELECT, 0, 0, "ALPHA"},
        {"west in a list", KEY_CURSOR, CURSOR_WEST, "bad", NET_SOURCE_SELECT, 0, 0, "ALPHA"},
        {"another key", KEY_MENU, CURSOR_UP, "bad", NET_SOURCE_SELECT, 0, 0, "ALPHA"},
        {"exit: tab strip", KEY_EXIT, CURSOR_UP, "good", TAB_SELECT, 0, 0, ""},
        {"info off a list", KEY_INFO, CURSOR_UP, "bad", TAB_SELECT, 0, 0, ""},
        {"exit closes", KEY_EXIT, CURSOR_UP, "good", ETH_MENU_NONE, 0, 0, ""},
    };
    // Click, state, tab, scroll position and highlight are compared after each key, so a refused
    // key is also shown to have moved nothing.
    for (const Step& s : steps) {
        EXPECT_EQ(press(s.key, s.cursor), s.click) << s.what;
        const ETH_MENU_VIEW v = view();
        EXPECT_EQ(v.eState, s.state) << s.what;
        EXPECT_EQ(T_ETHERNET_u32GetActiveTab(), s.tab) << s.what;
        EXPECT_EQ(v.u8StatusTopItem, s.top) << s.what;
        EXPECT_EQ(highlighted(), s.highlight) << s.what;
    }
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_SOUTH), "bad") << "a closed screen refuses";
}

// The chosen id is read from "SN2D", so the test checks what is saved and not just the mark in the
// list.
TEST_F(Menus, EastAndInfoChooseAndEastOnTheChoiceClearsIt)
{
    add("ALPHA", ALPHA, SONAR_SOURCE_2D);
    add("BRAVO", BRAVO, SONAR_SOURCE_2D);
    // Gives tab 4 an entry. Tabs 1 to 3 stay empty, so one step east from tab 0 reaches tab 4
    // further down.
    add("ALPHA", ALPHA, TEMP_SOURCE, 0);
    T_ETHERNET_vNetworkSourceSetup();
    // From the status tab: east to tab 0, south onto ALPHA, south again onto BRAVO.
    ASSERT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    ASSERT_EQ(press(KEY_CURSOR, CURSOR_SOUTH), "good");
    ASSERT_EQ(press(KEY_CURSOR, CURSOR_SOUTH), "good");
    ASSERT_EQ(highlighted(), "BRAVO");

    EXPECT_EQ(press(KEY_INFO), "good");
    EXPECT_EQ(u32Of("SN2D"), BRAVO);
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_NORTH), "good");
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    EXPECT_EQ(u32Of("SN2D"), ALPHA) << "the choice moves";
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    // Clearing stores a marker value; the key itself does not disappear, so the comparison is with
    // NET_NO_SELECTION and not with ABSENT.
    EXPECT_EQ(u32Of("SN2D"), NET_NO_SELECTION) << "east on the chosen entry clears the choice";
    for (const NETSOURCE_ITEM& e : list(0))
        EXPECT_FALSE(e.bSelected) << e.sourceName;

    // A temperature entry is toggled the same way.
    ASSERT_EQ(press(KEY_EXIT), "good");
    ASSERT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    ASSERT_EQ(T_ETHERNET_u32GetActiveTab(), 4u);
    ASSERT_EQ(press(KEY_CURSOR, CURSOR_SOUTH), "good");
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    EXPECT_TRUE(list(4)[0].bSelected);
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    EXPECT_FALSE(list(4)[0].bSelected);
}

TEST_F(Menus, TheSetupOpensOnlyOnceAndADialogAnswersFirst)
{
    add("ALPHA", ALPHA, SONAR_SOURCE_2D);
    T_ETHERNET_vNetworkSourceSetup();
    // Moves off the status tab first. A fresh opening starts on status, so staying on tab 0 proves
    // that the second call did not reopen the screen.
    ASSERT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    ASSERT_EQ(T_ETHERNET_u32GetActiveTab(), 0u);
    T_ETHERNET_vNetworkSourceSetup();
    EXPECT_EQ(T_ETHERNET_u32GetActiveTab(), 0u) << "an open screen is left as it is";

    T_ETHERNET_vShowDialog(DIA_SONAR_2D_SOURCE_LOST_TYPE, 0xFFFFFFFF);
    ASSERT_EQ(T_ETHERNET_eGetDialogState(), NET_DIALOG_SHOWN);
    // On the tab strip this same key closes the screen, so a state that is still TAB_SELECT shows
    // that the dialog took the key and did not pass it on.
    EXPECT_EQ(press(KEY_EXIT), "good");
    EXPECT_EQ(T_ETHERNET_eGetDialogState(), NET_DIALOG_HIDDEN) << "exit answered the dialog";
    EXPECT_EQ(view().eState, TAB_SELECT) << "and left the screen open";
}

// The rows fit a middle of length divided by two. "NORTH STAR 12" has 13 characters, so the middle
// is 6; the spaces lie at 5 and 10, and the one at 5 wins. In "AB CD" the space is at 2, the
// middle itself. The chosen space is dropped from both parts.
TEST_F(Menus, TheSplitTable)
{
    struct Case {
        const char* in;
        const char* line1;
        const char* line2;
    } cases[] = {
        {"NORTH STAR 12", "NORTH", "STAR 12"},      // 13 characters: the space nearest the middle
        {"Dual Frequency", "Dual", "Frequency"},    // two words
        {"ABCD EF GHI", "ABCD", "EF GHI"},          // left of the middle before right
        {"AB CD", "AB", "CD"},                      // at the middle itself
        {"WIDETEXTWITHOUTSPACE", "WIDETEXTWITHOUTSPACE", ""},
        {" AB", " AB", ""},                         // under four: only the middle counts
        {"", "", ""},
        {"ABCDEFGHIJKLMNOPQRST UVW", "ABCDEFGHIJKLMNOPQRST", ""}, // cut to 20 characters
    };
    for (const Case& c : cases) {
        // Room for 20 characters and the terminator in either part, the length at which the last
        // row is cut.
        char a[21], b[21];
        // The fill makes a missing terminator or an untouched buffer visible: an empty second line
        // must be written as such, or the row would compare against leftover x characters.
        memset(a, 'x', sizeof a);
        memset(b, 'x', sizeof b);
        T_ETHERNET_vBreakASCIIStringInTwo(c.in, a, b);
        EXPECT_STREQ(a, c.line1) << '"' << c.in << '"';
        EXPECT_STREQ(b, c.line2) << '"' << c.in << '"';
    }
}

// Four characters share a key, the first in the top byte: SUNN is 53 55 4E 4E in "SUN0", and the Y
// is 59 in the top byte of "SUN1" with zeros behind it.
TEST_F(Menus, TheNameKeyTable)
{
    struct Case {
        const char* name;
        // Given separately because one name has a zero in its middle, where strlen would stop and
        // hide the letters DEF from the test.
        size_t length;
        U32 k0, k1, k2;
        const char* back;
    } cases[] = {
        {"SUNNY", 5, 0x53554E4E, 0x59000000, 0, "SUNNY"},
        {"ABCDEFGHIJKL", 12, 0x41424344, 0x45464748, 0x494A4B4C, "ABCDEFGHIJKL"},
        {"AB\0DEF", 6, 0x41420000, 0, 0, "AB"}, // nothing after an empty position
        {"", 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Zero-filled, so a copy of up to 12 bytes is still terminated.
        char acName[13] = {0};
        memcpy(acName, c.name, c.length);
        T_ETHERNET_vSaveUnitName(acName, P_NORMAL, THIS_UNIT_NAME);
        EXPECT_EQ(u32Of("SUN0"), c.k0) << c.back;
        EXPECT_EQ(u32Of("SUN1"), c.k1) << c.back;
        // Unused keys are expected to be 0 and not absent: a short or empty name still writes
        // them, which wipes the tail of a longer name saved before.
        EXPECT_EQ(u32Of("SUN2"), c.k2) << c.back;
        EXPECT_EQ(storedName(), c.back);
    }
}

// The script covers the moves between Name, the letters and Save, and the walk over the full width
// of the name follows it.
TEST_F(Menus, TheNameEditorKeyScript)
{
    T_ETHERNET_vUnitNameSetup();
    ASSERT_EQ(view().eState, UNIT_EDIT_NONE);
    EXPECT_STREQ(view().sName, "HELM");
    // Rows are chained, as in the setup script. The name column is the text being edited, which
    // differs from the stored one until it is saved; confirm stays FALSE since no row leaves the
    // editor.
    struct Step {
        const char* what;
        U32 key;
        CURSOR_POSITION cursor;
        const char* click;
        ETH_MENU_STATE state;
        S32 position;
        const char* name;
        BOOLEAN confirm;
    } steps[] = {
        {"north of Name", KEY_CURSOR, CURSOR_NORTH, "bad", UNIT_EDIT_NONE, 0, "HELM", FALSE},
        {"west of Name", KEY_CURSOR, CURSOR_WEST, "bad", UNIT_EDIT_NONE, 0, "HELM", FALSE},
        {"into the name", KEY_CURSOR, CURSOR_EAST, "good", UNIT_EDIT_NAME, 0, "HELM", FALSE},
        {"next letter", KEY_CURSOR, CURSOR_NORTH, "good", UNIT_EDIT_NAME, 0, "IELM", FALSE},
        {"back a letter", KEY_CURSOR, CURSOR_SOUTH, "good", UNIT_EDIT_NAME, 0, "HELM", FALSE},
        {"west of the first: Name", KEY_CURSOR, CURSOR_WEST, "good", UNIT_EDIT_NONE, 0, "HELM", FALSE},
        {"to Save", KEY_CURSOR, CURSOR_SOUTH, "good", UNIT_EDIT_SAVE, 0, "HELM", FALSE},
        {"south of Save", KEY_CURSOR, CURSOR_SOUTH, "bad", UNIT_EDIT_SAVE, 0, "HELM", FALSE},
        {"west of Save without a question", KEY_CURSOR, CURSOR_WEST, "bad", UNIT_EDIT_SAVE, 0, "HELM", FALSE},
        {"back to Name", KEY_CURSOR, CURSOR_NORTH, "good", UNIT_EDIT_NONE, 0, "HELM", FALSE},
        {"info", KEY_INFO, CURSOR_UP, "bad", UNIT_EDIT_NONE, 0, "HELM", FALSE},
        {"into the name", KEY_CURSOR, CURSOR_EAST, "good", UNIT_EDIT_NAME, 0, "HELM", FALSE},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(press(s.key, s.cursor), s.click) << s.what;
        const ETH_MENU_VIEW v = view();
        EXPECT_EQ(v.eState, s.state) << s.what;
        EXPECT_EQ(v.nPosition, s.position) << s.what;
        EXPECT_STREQ(v.sName, s.name) << s.what;
        EXPECT_EQ(v.bConfirm, s.confirm) << s.what;
    }
    // Twelve steps east run off the name onto "Save".
    for (int k = 0; k < 11; ++k)
        ASSERT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    // The script ended on position 0, so eleven steps east reach position 11, the last of twelve.
    // The name has just four letters, so the cursor also walks over empty places.
    EXPECT_EQ(view().eState, UNIT_EDIT_NAME);
    EXPECT_EQ(view().nPosition, 11);
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");
    EXPECT_EQ(view().eState, UNIT_EDIT_SAVE);
    // Moving on to Save resets the position to 0, so entering the name again starts at its first
    // letter.
    EXPECT_EQ(view().nPosition, 0);
}

TEST_F(Menus, LeavingTheEditorWritesOnlyAChangedName)
{
    // The last key of a row is the one that closes the editor. In the last row the first east
    // enters the name and five more reach position 5, leaving 4 empty; north puts an A there. The
    // edit counts as a change and is written, but the stored name ends at the gap and reads HELM.
    struct Case {
        const char* what;
        std::vector<std::pair<U32, CURSOR_POSITION>> keys; // after opening
        bool bAsked;                                      // "Save Changes?" shown before the last key
        const char* stored;
        bool bWritten; // "SSET" and the name keys written
    } cases[] = {
        {"exit without a change", {{KEY_EXIT, CURSOR_UP}}, false, "HELM", false},
        {"save without a change", {{KEY_CURSOR, CURSOR_SOUTH}, {KEY_CURSOR, CURSOR_EAST}}, false, "HELM", false},
        {"exit after a change, then no",
         {{KEY_CURSOR, CURSOR_EAST}, {KEY_CURSOR, CURSOR_NORTH}, {KEY_EXIT, CURSOR_UP}, {KEY_CURSOR, CURSOR_WEST}},
         true,
         "HELM",
         false},
        {"exit after a change, then yes",
         {{KEY_CURSOR, CURSOR_EAST}, {KEY_CURSOR, CURSOR_NORTH}, {KEY_EXIT, CURSOR_UP}, {KEY_CURSOR, CURSOR_EAST}},
         true,
         "IELM",
         true},
        {"save after a change",
         {{KEY_CURSOR, CURSOR_EAST}, {KEY_CURSOR, CURSOR_NORTH}, {KEY_CURSOR, CURSOR_WEST},
          {KEY_CURSOR, CURSOR_SOUTH}, {KEY_CURSOR, CURSOR_EAST}},
         false,
         "IELM",
         true},
        {"a letter after an empty place is not kept",
         {{KEY_CURSOR, CURSOR_EAST}, {KEY_CURSOR, CURSOR_EAST}, {KEY_CURSOR, CURSOR_EAST},
          {KEY_CURSOR, CURSOR_EAST}, {KEY_CURSOR, CURSOR_EAST}, {KEY_CURSOR, CURSOR_EAST},
          {KEY_CURSOR, CURSOR_NORTH}, {KEY_EXIT, CURSOR_UP}, {KEY_CURSOR, CURSOR_EAST}},
         true,
         "HELM",
         true},
    };
    for (const Case& c : cases) {
        // The framework runs the fixture once per test, so the rows after the first need this call
        // to get HELM back and "SSET" removed.
        SetUp();
        T_ETHERNET_vUnitNameSetup();
        // The editor has read the name: a write shows as keys present again.
        for (FOURCHARID key : {FCID("SUN0"), FCID("SUN1"), FCID("SUN2")})
            H_DATABASE_vDeleteEntry(key);
        for (size_t k = 0; k < c.keys.size(); ++k) {
            // The question has to be looked at before the final key, because that key answers it
            // and closes the editor.
            if (k + 1 == c.keys.size()) {
                EXPECT_EQ(view().bConfirm, c.bAsked ? TRUE : FALSE) << c.what;
            }
            EXPECT_EQ(press(c.keys[k].first, c.keys[k].second), "good") << c.what << " key " << k;
        }
        EXPECT_EQ(view().eState, ETH_MENU_NONE) << c.what;
        // The stored name is compared just for rows that write. Otherwise the keys were deleted
        // above and there is nothing to read back, so their absence is the proof.
        if (c.bWritten) {
            EXPECT_EQ(u32Of("SSET"), 1u) << c.what;
            EXPECT_EQ(storedName(), c.stored) << c.what;
        } else {
            EXPECT_EQ(u32Of("SSET"), ABSENT) << c.what;
            EXPECT_EQ(u32Of("SUN0"), ABSENT) << c.what;
        }
    }
}

// The question accepts west for no and east for yes. The letter is changed first because exit with
// an unchanged name closes the editor without asking.
TEST_F(Menus, TheConfirmationBoxRefusesExit)
{
    T_ETHERNET_vUnitNameSetup();
    press(KEY_CURSOR, CURSOR_EAST);
    press(KEY_CURSOR, CURSOR_NORTH);
    ASSERT_EQ(press(KEY_EXIT), "good");
    ASSERT_TRUE(view().bConfirm);
    EXPECT_EQ(press(KEY_EXIT), "bad");
    // While the question is up the state is UNIT_EDIT_SAVE, so bConfirm is what tells it from the
    // plain Save field.
    EXPECT_EQ(view().eState, UNIT_EDIT_SAVE);
    EXPECT_TRUE(view().bConfirm);
}

// Places the own id in lists 0 and 8 and chooses the entry in list 0, so that one rename has to
// reach both lists and the saved name of the chosen source.
TEST_F(Menus, ANewNameRenamesTheOwnEntriesAndTheChosenOnesNameKeys)
{
    add("HELM", OWN, SONAR_SOURCE_2D);
    add("ALPHA", ALPHA, SONAR_SOURCE_2D);
    add("HELM", OWN, GPS_SOURCE, 0, 3);
    ASSERT_TRUE(T_ETHERNET_bSelectNetSource(0, T_ETHERNET_psFindItem(0, OWN, 0), FALSE));
    // 48 45 4C 4D are the letters H, E, L and M. After the rename just the top byte changes, to 49
    // for I.
    ASSERT_EQ(u32Of("SEN0"), 0x48454C4Du) << "the chosen source's name keys: HELM";

    T_ETHERNET_vUnitNameSetup();
    press(KEY_CURSOR, CURSOR_EAST);
    press(KEY_CURSOR, CURSOR_NORTH); // HELM -> IELM
    press(KEY_CURSOR, CURSOR_WEST);
    press(KEY_CURSOR, CURSOR_SOUTH);
    ASSERT_EQ(press(KEY_CURSOR, CURSOR_EAST), "good");

    std::vector<std::string> names0;
    for (const NETSOURCE_ITEM& e : list(0))
        names0.push_back(e.sourceName);
    // Names are sorted, so ALPHA stays ahead of the renamed entry, and the foreign source keeps
    // its name.
    EXPECT_EQ(names0, (std::vector<std::string>{"ALPHA", "IELM"}));
    EXPECT_STREQ(list(8)[0].sourceName, "IELM");
    EXPECT_EQ(u32Of("SEN0"), 0x49454C4Du) << "the remembered name follows";

    // Without a unit id the name is stored but the entries keep theirs.
    H_DATABASE_vDeleteEntry(FCID("SMAC"));
    T_ETHERNET_vSaveUnitName("ZULU", P_NORMAL, THIS_UNIT_NAME);
    // Storing the name and spreading it are two calls. With "SMAC" gone there is no own id to
    // match entries against, so list 8 still shows the previous name.
    T_ETHERNET_vPropagateUnitName();
    EXPECT_STREQ(list(8)[0].sourceName, "IELM");
}

// The picture combines a chosen row and a grayed, highlighted one, which is why ALPHA is selected
// and the cursor is moved down to BRAVO before painting.
TEST_F(Menus, TheTwoDTabWithTwoUnitsSources)
{
    add("ALPHA", ALPHA, SONAR_SOURCE_2D, 3, 1);
    add("BRAVO", BRAVO, SONAR_SOURCE_2D, 3, 1, TRUE); // remembered, not seen: grayed
    ASSERT_TRUE(T_ETHERNET_bSelectNetSource(0, T_ETHERNET_psFindItem(0, ALPHA, 0), FALSE));
    T_ETHERNET_vNetworkSourceSetup();
    press(KEY_CURSOR, CURSOR_EAST);
    press(KEY_CURSOR, CURSOR_SOUTH);
    press(KEY_CURSOR, CURSOR_SOUTH);
    ASSERT_EQ(highlighted(), "BRAVO");
    gt::TestBitmap screen(800, 600, gCOLOR_pcolColorTable[0]);
    T_ETHERNET_vDrawNetSourceMenu(screen, nullptr);
    gt::expectGolden(screen, "network/tests/golden", "net_source_2d");
}

// Painted as opened, with the first status line at the top; a chosen 2D source gives the tab
// something to report.
TEST_F(Menus, TheStatusTabScrolls)
{
    add("ALPHA", ALPHA, SONAR_SOURCE_2D);
    ASSERT_TRUE(T_ETHERNET_bSelectNetSource(0, T_ETHERNET_psFindItem(0, ALPHA, 0), FALSE));
    T_ETHERNET_vNetworkSourceSetup();
    gt::TestBitmap screen(800, 600, gCOLOR_pcolColorTable[0]);
    T_ETHERNET_vDrawNetSourceMenu(screen, nullptr);
    EXPECT_TRUE(view().bScroll) << "eight lines counted, seven fit";
    gt::expectGolden(screen, "network/tests/golden", "net_source_status");
}

TEST_F(Menus, TheNameEditorUnderItsQuestion)
{
    T_ETHERNET_vUnitNameSetup();
    press(KEY_CURSOR, CURSOR_EAST);
    press(KEY_CURSOR, CURSOR_NORTH);
    press(KEY_EXIT);
    ASSERT_TRUE(view().bConfirm);
    gt::TestBitmap screen(800, 600, gCOLOR_pcolColorTable[0]);
    T_ETHERNET_vDrawEditUnitName(screen, nullptr);
    gt::expectGolden(screen, "network/tests/golden", "unit_name_confirm");
}

} // namespace
