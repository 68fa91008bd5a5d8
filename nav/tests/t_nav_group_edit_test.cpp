// The group manager's pop-up edit windows, the new and edit dialogs and
// their saves: the value steps, the window's keys, each dialog's starting
// values and refusals, and what the saves keep and change in the store.
#include "nav/manager/t_nav_group_dialogs.h"
#include "nav/manager/t_nav_group_edit.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_save.h"

#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/data/u_nav_position.h"
#include "nav/tests/nav_core_world.h"
#include "nav/tests/nav_group_manager_fixture.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace navgm;
using navgm::NONE;

// Returns the open pop-up as an edit window, or null when there is none or it is inactive, so
// tests use it both to reach the fields and to check that a window closed. The cast needs the
// POPUP_WINDOW part to sit at the start of POPUP_EDIT_WINDOW, and it checks activity, not the kind
// of pop-up.
POPUP_EDIT_WINDOW* win(void)
{
    POPUP_WINDOW* w = T_NAV_GROUP_pGetState()->s_pPopupWindow;
    return w != nullptr && w->bActive ? reinterpret_cast<POPUP_EDIT_WINDOW*>(w) : nullptr;
}

// An empty string stands for no window, so comparing the title with a real one also proves that a
// window is open.
std::string title(void) { return win() != nullptr ? T_NAV_GROUP_pcText(*win()->strTitle) : ""; }

// The field the cursor is on, -1 for none.
int cursorField(void)
{
    // A negative highlight means the cursor is elsewhere, and an entry with a null name ends the
    // field array.
    for (int i = 0; win() != nullptr && win()->pEditFields[i].name != nullptr; ++i)
        if (win()->pEditFields[i].highlight >= 0)
            return i;
    return -1;
}

// Picks the texts of the set-alarm mails out of everything in the alarm box. Callers compare the
// whole list, pass after pass, so they count on each reading to use up the mails; calls that drop
// the result are there to clear leftovers.
std::vector<std::string> raisedTexts(void)
{
    std::vector<std::string> out;
    for (const navw::AlarmMail& m : navw::alarmMails())
        if (m.cmd == CMD_ID_SET_ALARM)
            out.push_back(m.text);
    return out;
}

// Builds a four-character key at run time, first character in the low byte: "SWID" gives
// 0x44495753. The U8 casts keep a character above 0x7F from being sign-extended over the other
// bytes.
FOURCHARID key4(const char* s)
{
    return (U32)(U8)s[0] | (U32)(U8)s[1] << 8 | (U32)(U8)s[2] << 16 | (U32)(U8)s[3] << 24;
}

// Stored names are read as at most 12 characters and may fill all of them without a NUL. Trailing
// spaces stay in the result, so a name that was not trimmed shows up in a comparison.
std::string name12(const char* p) { return std::string(p, strnlen(p, 12)); }

// The value starts at -1, so a key the fetch does not fill is told apart from a counter that
// really is 0.
S32 s32(const char* key)
{
    S32 v = -1;
    H_DATABASE_bFetchS32(key4(key), &v, nullptr, nullptr);
    return v;
}

class GroupEdit : public OpenGroupManager {
protected:
    void SetUp() override
    {
        OpenGroupManager::SetUp();
        // The tests start with these keys absent: the first group is GP001 only with no SGID, and
        // the unchanged-track test expects the track keys still to be missing after its save.
        for (const char* k : {"SWID", "SGID", "SWDI", "STOS", "SIPF", "SNS1", "SNC1", "SNTV"})
            H_DATABASE_vDeleteEntry(key4(k));
        // The openers for new waypoints and routes refuse to work without a position, so every
        // test begins with one.
        fix({100000, 6000000});
        H_DATABASE_bUpdateEverythingU32(FCID("TALR"), navw::ALARM_BOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER);
        *T_NAV_GROUP_pEditWindowState() = NAV_GROUP_EDIT_STATE{};
        raisedTexts();
    }
    void TearDown() override
    {
        raisedTexts();
        OpenGroupManager::TearDown();
    }
    // Latitude comes from y and longitude from x; both keys are written because removing just one
    // already counts as having no fix.
    static void fix(POINT pt)
    {
        H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), pt.y, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingS32(FCID("ILON"), pt.x, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    // Needs an open window, as nothing here checks for null; tests assert on win() or title()
    // first.
    EDIT_FIELD& f(int i) { return win()->pEditFields[i]; }
    // The click a call outside the keys gave.
    template <typename F> std::string clicksOf(F fn)
    {
        drainClicks();
        fn();
        const bool good = L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0;
        const bool bad = L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0;
        return bad ? "bad" : good ? "good" : "";
    }
    std::string text(int i) { return f(i).value_string; }
    // Cursor down to the confirm field and press right on it.
    std::string confirm()
    {
        // The cursor must first leave any position inside a value, where DOWN would step the value
        // instead of moving on. LEFT walks from, say, position 3 back to highlight 0, the whole
        // field. The limits on both loops end them if the cursor stops moving.
        for (int n = 0; n < 40 && win() != nullptr && f(cursorField()).highlight >= 1; ++n)
            cursor(LEFT);
        for (int n = 0; n < 12 && win() != nullptr && f(cursorField()).type != EDIT_TYPE_SAVE; ++n)
            cursor(DOWN);
        // The result is the click of this last press alone: "good" for an accepted confirm, "bad"
        // for a refused one.
        return cursor(RIGHT);
    }
    // The name field's text replaced (through the keys: right to the end,
    // then each position stepped to its character).
    void typeName(const std::string& s)
    {
        // The text is copied straight into the buffer of field 0 with no key pressed, so the dirty
        // flag has to be set by hand for the window to count as changed. The string must fit that
        // buffer with its NUL, and the cursor does not move.
        std::strcpy(f(0).value_string, s.c_str()); // what the steps would leave
        win()->bDirty = TRUE;
    }
};

// ---- Value steps ----

TEST_F(GroupEdit, StepTable)
{
    // The type is the edit type's letter, and list matters only to the list types. Steps wrap at
    // both ends: in an 8-entry list 7 goes to 0 and 0 to 7. An unset track style, 4, steps as if
    // it were 0, to 1 forward and 3 backward, so 4 itself is never offered again.
    struct Case {
        const char* what;
        char type;
        U8 old;
        bool forward;
        U16 list;
        U8 want;
    } cases[] = {
        {"NUL in a name forward", 'C', 0, true, 0, '-'},
        {"NUL in a name backward", 'C', 0, false, 0, '9'},
        {"the last letter on to the digits", 'C', 'z', true, 0, '0'},
        {"the alphabet wraps", 'C', '+', true, 0, 'A'},
        {"the digit set holds the space", '0', '9', true, 0, ' '},
        {"and goes on from it", '0', ' ', true, 0, '0'},
        {"a character outside the set", '9', 'A', true, 0, 'A'},
        {"minutes tens wrap", '5', '0', false, 0, '5'},
        {"hemisphere", 'S', 'N', true, 0, 'S'},
        {"east and west", 'W', 'W', false, 0, 'E'},
        {"8-entry list forward wraps", 'L', 7, true, 8, 0},
        {"8-entry list backward wraps", 'L', 0, false, 8, 7},
        {"icon list", 'A', 71, true, 72, 0},
        {"yes to no", 'B', 1, true, 0, 0},
        {"no to yes backward", 'B', 0, false, 0, 1},
        {"a bad yes/no value", 'B', 5, true, 0, 0},
        {"icons mod 72", 'I', 0, false, 0, 71},
        {"track colour 15 forward", 'O', 15, true, 0, 0},
        {"trolling-motor colour 16 forward", 'R', 16, true, 0, 0},
        {"trolling-motor colour 0 backward", 'R', 0, false, 0, 16},
        {"unset track style forward", 'T', 4, true, 0, 1},
        {"unset track style backward", 'T', 4, false, 0, 3},
        {"trolling-motor style", 'P', 1, true, 0, 0},
        {"no value set", 'M', 3, true, 0, 0xFF},
    };
    for (const Case& c : cases) {
        EDIT_FIELD field{};
        // Each case gets a fresh field in which only the list length is set; the old value is
        // passed as an argument and not read from the field.
        field.nDisplayList = c.list;
        // The cast to U8 matters for results above 0x7F: where char is signed, 0xFF would come
        // back as -1 and not match the wanted 255.
        EXPECT_EQ((U8)T_NAV_GROUP_cEditWindowStepValue(&field, (char)c.old, (GROUP_MGR_EDIT_TYPE)c.type,
                                                       c.forward ? TRUE : FALSE),
                  c.want)
            << c.what;
    }
}

// ---- The window's keys ----

int s_nUpdates = 0, s_nSaves = 0;
// What the update check answers; FALSE makes the window refuse. It and the counters live at file
// scope because the window takes plain function pointers, which cannot reach the fixture, so SetUp
// resets them before each test.
BOOLEAN s_bAccept = TRUE;
// Counts each call, refused or not, so a test can tell a check that refused from one that never
// ran.
BOOLEAN bCountUpdate(POPUP_EDIT_WINDOW*)
{
    ++s_nUpdates;
    return s_bAccept;
}
void vCountSave(void*, U16) { ++s_nSaves; }

// Runs the key handling on a hand-made window whose saves and checks are only counted. Of its rows
// only 0, 4 and 5 can be reached: 1 is disabled, 2 static and 3 inactive. Each test starts with
// the window open and the cursor on row 0 as a whole.
class EditKeys : public GroupEdit {
protected:
    void SetUp() override
    {
        GroupEdit::SetUp();
        s_nUpdates = s_nSaves = 0;
        s_bAccept = TRUE;
        std::strcpy(name, "AB");
        // The field may grow to four characters, and the 8-byte buffer leaves room for them and
        // the NUL beyond the starting "AB".
        fields[0] = row(&navgrp::Name, EDIT_TYPE_CHAR, 4, name, "CCCC");
        fields[1] = row(&navgrp::Visible, EDIT_TYPE_YESNO, 1, &a, "B");
        fields[1].bDisabled = TRUE;
        fields[2] = row(&navgrp::Visible, EDIT_TYPE_STATIC, 1, &b, " ");
        fields[3] = row(&navgrp::Visible, EDIT_TYPE_YESNO, 1, &c, "B");
        fields[3].bInactive = TRUE;
        fields[4] = row(&navgrp::Visible, EDIT_TYPE_YESNO, 1, &d, "B");
        fields[5] = row(&navgrp::Save, EDIT_TYPE_SAVE, 0, nullptr, nullptr);
        // The empty entry has a null name and ends the array; without it a walk over the fields
        // would run past its end.
        fields[6] = EDIT_FIELD{};
        window = POPUP_EDIT_WINDOW{};
        window.parent.pfnKeys = T_NAV_GROUP_bEditWindowHandleKeys;
        window.parent.pfnDraw = T_NAV_GROUP_vEditWindowDraw;
        window.strTitle = &navgrp::Edit;
        window.pEditFields = fields;
        window.pUpdateDataFunc = bCountUpdate;
        window.pSaveFunc = vCountSave;
        window.u32Index = NONE;
        // The edit window lies over the manager, so a list is linked and opened before it.
        linkRoot({waypoint("W1")});
        open(ROOT);
        T_NAV_GROUP_vEditWindowOpen(&window);
    }
    // Builds a row the cursor is not on, with all flags clear; SetUp then marks the rows that must
    // be skipped. The value pointer is kept as it is, so the row edits the fixture's own variable.
    static EDIT_FIELD row(const TEXT_TABLE* t, GROUP_MGR_EDIT_TYPE type, U16 len, void* v, const char* mask)
    {
        EDIT_FIELD e{};
        e.name = t;
        e.highlight = -1;
        e.type = type;
        e.string_len = len;
        e.value_string = static_cast<char*>(v);
        e.candidate_mask = mask;
        return e;
    }
    char name[8] = "";
    U8 a = 0, b = 0, c = 0, d = 0;
    EDIT_FIELD fields[7];
    POPUP_EDIT_WINDOW window;
};

TEST_F(EditKeys, CursorWalksReachableFieldsAndNamePositions)
{
    // The steps form one walk, each starting where the last one ended, so a changed or added step
    // shifts all that follow. Highlight 0 is the field as a whole and 1 to 4 are character
    // positions in the name; UP and DOWN move between fields at 0 but change the character from 1
    // on.
    struct Step {
        CURSOR_POSITION key;
        BOOLEAN accept;
        const char* click;
        int field;
        S16 highlight;
        const char* name;
    } steps[] = {
        {UP, TRUE, "bad", 0, 0, "AB"},       // nothing above the first field
        {DOWN, TRUE, "good", 4, 0, "AB"},    // disabled, static and inactive skipped
        {DOWN, TRUE, "good", 5, 0, "AB"},
        {DOWN, TRUE, "bad", 5, 0, "AB"},     // nothing below the last
        {UP, TRUE, "good", 4, 0, "AB"},
        {LEFT, TRUE, "good", 0, 0, "AB"},    // left on a whole field goes up
        {RIGHT, TRUE, "good", 0, 1, "AB"},
        {RIGHT, TRUE, "good", 0, 2, "AB"},
        {RIGHT, TRUE, "good", 0, 3, "AB "},  // past the text: a space
        {UP, TRUE, "good", 0, 3, "AB-"},
        {RIGHT, TRUE, "good", 0, 4, "AB- "},
        {RIGHT, FALSE, "bad", 0, 4, "AB- "}, // the check refuses: the cursor stays
        {LEFT, TRUE, "good", 0, 3, "AB- "},
        {RIGHT, TRUE, "good", 0, 4, "AB- "},
        {RIGHT, TRUE, "good", 4, 0, "AB- "}, // checked, on to the next field
    };
    int n = 0;
    for (const Step& s : steps) {
        // The answer has to be in place before the key, as the check runs while the key is
        // handled.
        s_bAccept = s.accept;
        EXPECT_EQ(cursor(s.key), s.click) << "step " << n;
        EXPECT_EQ(cursorField(), s.field) << "step " << n;
        EXPECT_EQ(fields[s.field].highlight, s.highlight) << "step " << n;
        EXPECT_STREQ(name, s.name) << "step " << n;
        ++n;
    }
    // The check ran just for the two presses of RIGHT at position 4, the refused one and the
    // accepted one. Leaving the name with DOWN at highlight 0 did not call it.
    EXPECT_EQ(s_nUpdates, 2);
    EXPECT_EQ(s_nSaves, 0);
    EXPECT_TRUE(window.bDirty);
}

TEST_F(EditKeys, ExitClosesACleanWindowAndAsksOnAChangedOne)
{
    // Nothing has been changed yet, so EXIT closes the window at once.
    EXPECT_EQ(press(KEY_EXIT), "good");
    EXPECT_EQ(win(), nullptr);
    MSG_KEY_CHANGE exitKey{};
    exitKey.key = KEY_EXIT;
    exitKey.state = KEY_DOWN;
    // The key goes straight to the question's own handler, which returns FALSE when no question is
    // waiting.
    EXPECT_FALSE(T_NAV_CONF_bHandleKeys(&exitKey)) << "no question";

    T_NAV_GROUP_vEditWindowOpen(&window);
    // RIGHT enters the name and UP steps its first character, which makes the window dirty.
    cursor(RIGHT);
    cursor(UP);
    EXPECT_EQ(press(KEY_EXIT), "good");
    EXPECT_NE(win(), nullptr) << "open until the answer";
    // EXIT as an answer means No: the window closes and the save function is not called.
    EXPECT_TRUE(T_NAV_CONF_bHandleKeys(&exitKey)) << "\"Save Changes?\" answered No";
    EXPECT_EQ(win(), nullptr);
    EXPECT_EQ(s_nSaves, 0);

    T_NAV_GROUP_vEditWindowOpen(&window);
    cursor(RIGHT);
    cursor(UP);
    press(KEY_EXIT);
    // A cursor press to the east is the Yes answer, which saves once and closes the window.
    MSG_KEY_CHANGE yes{};
    yes.key = KEY_CURSOR;
    yes.state = KEY_DOWN;
    yes.cursor = CURSOR_EAST;
    EXPECT_TRUE(T_NAV_CONF_bHandleKeys(&yes));
    EXPECT_EQ(win(), nullptr);
    EXPECT_EQ(s_nSaves, 1);
}

TEST_F(EditKeys, ConfirmWithoutSaveSkipsTheCheckAndMarkConfirmsOnlyWithItsFlag)
{
    // With no save function there is nothing to check for, so confirming closes the window even
    // though the check would refuse; the count of 0 shows it was not asked.
    window.pSaveFunc = nullptr;
    T_NAV_GROUP_vEditWindowOpen(&window);
    s_bAccept = FALSE;
    EXPECT_EQ(confirm(), "good");
    EXPECT_EQ(win(), nullptr);
    EXPECT_EQ(s_nUpdates, 0);

    window.pSaveFunc = vCountSave;
    s_bAccept = TRUE;
    T_NAV_GROUP_vEditWindowOpen(&window);
    // MARK without the flag is ignored silently: no click, and the window stays open.
    EXPECT_EQ(press(KEY_MARK), "");
    EXPECT_NE(win(), nullptr);
    // The flag lets MARK confirm one time. It is cleared by doing so, so a later window does not
    // inherit it.
    T_NAV_GROUP_pEditWindowState()->s_bMarkFlag = TRUE;
    EXPECT_EQ(press(KEY_MARK), "good");
    EXPECT_EQ(win(), nullptr);
    EXPECT_EQ(s_nSaves, 1);
    EXPECT_FALSE(T_NAV_GROUP_pEditWindowState()->s_bMarkFlag);
}

// Leaving a new-item window unsaved gives its name counter back; saving
// keeps it advanced.
TEST_F(GroupEdit, UnsavedNewItemsGiveTheirNameCounterBack)
{
    linkRoot({});
    // The counter moves on opening, not on saving. With SGID at 1, opening a group makes it 2;
    // leaving clean or answering No puts it back to 1, and Yes leaves 2. SWID starts absent and
    // counts from 0, so it goes to 1 and back to 0.
    struct Case {
        const char* what;
        void (*opener)(U32);
        const char* key;
        bool change; // then EXIT asks, answered No (false) or Yes (true)
        bool yes;
        S32 opened;
        S32 after;
    } cases[] = {
        {"new group left clean", T_NAV_GROUP_vNewGroup, "SGID", false, false, 2, 1},
        {"new group, No", T_NAV_GROUP_vNewGroup, "SGID", true, false, 2, 1},
        {"new group, Yes", T_NAV_GROUP_vNewGroup, "SGID", true, true, 2, 2},
        {"new waypoint left clean", T_NAV_GROUP_vNewWaypoint, "SWID", false, false, 1, 0},
        {"new waypoint, No", T_NAV_GROUP_vNewWaypoint, "SWID", true, false, 1, 0},
        {"new waypoint, Yes", T_NAV_GROUP_vNewWaypoint, "SWID", true, true, 1, 1},
    };
    for (const Case& c : cases) {
        // Each case sets its counter afresh, because a saved case leaves it advanced.
        H_DATABASE_vDeleteEntry(key4(c.key));
        if (std::strcmp(c.key, "SGID") == 0)
            H_DATABASE_bUpdateEverythingS32(FCID("SGID"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        open(ROOT);
        c.opener(0);
        ASSERT_NE(win(), nullptr) << c.what;
        EXPECT_EQ(s32(c.key), c.opened) << c.what << ": advanced on opening";
        if (c.change) {
            // The first character of the name is stepped so that EXIT has a change to ask about.
            cursor(RIGHT);
            cursor(UP);
        }
        press(KEY_EXIT);
        if (c.change) {
            MSG_KEY_CHANGE m{};
            m.state = KEY_DOWN;
            m.key = c.yes ? KEY_CURSOR : KEY_EXIT;
            m.cursor = CURSOR_EAST;
            EXPECT_TRUE(T_NAV_CONF_bHandleKeys(&m)) << c.what;
        }
        EXPECT_EQ(win(), nullptr) << c.what;
        EXPECT_EQ(s32(c.key), c.after) << c.what;
        // Saving a new group leaves the manager picking its members, so the mode is reset for the
        // next case.
        T_NAV_GROUP_pEditState()->s_GroupMgrMode = MODE_BROWSE;
    }
}

// ---- The dialogs ----

TEST_F(GroupEdit, NewItemNames)
{
    linkRoot({});
    open(ROOT);
    // The name is built from the advanced counter, padded to three digits: 41 becomes 42 and gives
    // WP042.
    H_DATABASE_bUpdateEverythingS32(FCID("SWID"), 41, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_NAV_GROUP_vNewWaypoint(0);
    EXPECT_EQ(title(), "Create New Waypoint");
    EXPECT_EQ(text(0), "WP042");
    EXPECT_EQ(s32("SWID"), 42);
    press(KEY_EXIT);

    T_NAV_GROUP_vNewGroup(0);
    EXPECT_EQ(text(0), "GP001") << "a fresh unit's first group";
    press(KEY_EXIT);

    *T_NAV_pGetRoute(0) = navr::route({}, false, 5000, "A");
    *T_NAV_pGetRoute(2) = navr::route({}, false, 5000, "C");
    // Routes are named without a counter. Slots 0 and 2 are taken, so slot 1 is the first free
    // one, and its name is RT002, the slot number plus one.
    T_NAV_GROUP_vNewRoute(0);
    EXPECT_EQ(title(), "New Route");
    EXPECT_EQ(text(0), "RT002");
    press(KEY_EXIT);

    // A new group refused (a route is shown) still advances the counter.
    const U16 rt = routeItem(0, navr::route({}, false, 5000, "A"));
    // Here no window opens that could give the number back on exit, so 5 stays at 6.
    H_DATABASE_bUpdateEverythingS32(FCID("SGID"), 5, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    open(rt);
    T_NAV_GROUP_vNewGroup(0);
    EXPECT_EQ(win(), nullptr);
    EXPECT_EQ(s32("SGID"), 6);
}

TEST_F(GroupEdit, NewItemsNeedAFixAndRoom)
{
    linkRoot({});
    open(ROOT);
    // Dropping the latitude alone is enough to lose the fix. Each opener must then click bad, open
    // nothing and raise exactly one alarm.
    H_DATABASE_vDeleteEntry(FCID("ILAT"));
    for (void (*opener)(U32) : {T_NAV_GROUP_vNewWaypoint, T_NAV_GROUP_vNewRoute}) {
        EXPECT_EQ(clicksOf([&] { opener(0); }), "bad");
        EXPECT_EQ(win(), nullptr);
        EXPECT_EQ(raisedTexts(), std::vector<std::string>{"GPS Fix required for this operation"});
    }
}

TEST_F(GroupEdit, EditWaypointStartsFromTheStoredOne)
{
    // The icon and the status are varied apart: icon 30 by itself shrinks the icon list to one
    // entry but leaves the fields editable, while the man-overboard status locks all but the name.
    struct Case {
        const char* what;
        U8 status;
        U8 icon;
        U16 iconCount;
        bool onlyName;
    } cases[] = {
        {"a plain waypoint", WP_STATUS_PERMANENT, 57, 72, false},
        {"a man-overboard icon", WP_STATUS_PERMANENT, 30, 1, false},
        {"a man-overboard waypoint", WP_STATUS_MOB, 30, 1, true},
    };
    for (const Case& c : cases) {
        const U16 w = waypoint("Reef", 1700000000, {100000, 6000000}, true, c.icon);
        slot(0, w).u8Status = c.status;
        linkRoot({w});
        open(ROOT, MODE_BROWSE, w);
        T_NAV_GROUP_vEditWaypoint(0);
        ASSERT_EQ(title(), "Edit Waypoint") << c.what;
        EXPECT_EQ(text(0), "Reef") << c.what;
        EXPECT_EQ(f(2).nDisplayList, c.iconCount) << c.what;
        // The field holds an index into the list of the current category, not the icon number, so
        // it is looked up in that list before comparing.
        EXPECT_EQ(static_cast<const U16*>(f(2).pDisplayList)[(U8)f(2).value_string[0]], c.icon) << c.what;
        EXPECT_EQ((U8)f(4).value_string[0], 0) << c.what << ": hidden";
        EXPECT_TRUE(f(3).bDisabled) << c.what << ": \"Shared\" never reachable";
        // Field 3 is left out because it is disabled in every case, whatever the status.
        for (int i : {1, 2, 4, 5, 6})
            EXPECT_EQ(f(i).bDisabled != FALSE, c.onlyName) << c.what << ", field " << i;
        if (c.icon == 30 && !c.onlyName) {
            cursor(DOWN);
            cursor(RIGHT);
            cursor(UP); // Environment
            EXPECT_EQ(f(2).nDisplayList, 16) << "another category offers its icons";
        }
        // The case that changed the category gets the save question here and must be answered No
        // before the next window can open; an unchanged window is already closed.
        press(KEY_EXIT);
        if (win() != nullptr) {
            MSG_KEY_CHANGE no{};
            no.key = KEY_EXIT;
            no.state = KEY_DOWN;
            T_NAV_CONF_bHandleKeys(&no);
        }
    }
}

TEST_F(GroupEdit, EditWaypointChecksAndKeepsTheUntouchedPosition)
{
    // These are not round numbers, so a save that read the position back from the displayed text,
    // with its three decimals of a minute, could shift them.
    const POINT odd{123457, 6012345};
    const U16 w = waypoint("Reef", 1700000000, odd, false, 57);
    slot(0, w).u16Depth = 1234;
    linkRoot({w});
    // A blank name is refused with just a click, a bad longitude also with an alarm, and neither
    // may store anything, not even the valid name "Rock". The longitude literal is split after
    // \xBA because a hex escape would otherwise swallow the zeros that follow.
    struct Case {
        const char* what;
        const char* name;
        const char* lon; // null: untouched
        bool saved;
        std::vector<std::string> raised;
        std::string stored;
    } cases[] = {
        {"blank name", "   ", nullptr, false, {}, "Reef"},
        {"longitude 190", "Rock", "E 190\xBA" "00.000'", false, {"Invalid Longitude"}, "Reef"},
        {"trailing spaces", "Rock  ", nullptr, true, {}, "Rock"},
    };
    for (const Case& c : cases) {
        open(ROOT, MODE_BROWSE, w);
        T_NAV_GROUP_vEditWaypoint(0);
        ASSERT_NE(win(), nullptr);
        typeName(c.name);
        if (c.lon != nullptr)
            std::strcpy(f(6).value_string, c.lon);
        EXPECT_EQ(confirm(), c.saved ? "good" : "bad") << c.what;
        EXPECT_EQ(win() == nullptr, c.saved) << c.what;
        EXPECT_EQ(raisedTexts(), c.raised) << c.what;
        EXPECT_EQ(name12(slot(0, w).sName), c.stored) << c.what;
        EXPECT_EQ(slot(0, w).pt.x, odd.x) << c.what << ": bit for bit";
        EXPECT_EQ(slot(0, w).pt.y, odd.y) << c.what;
        EXPECT_EQ(slot(0, w).u16Depth, 1234) << c.what;
        EXPECT_EQ(slot(0, w).u32DateTime, 1700000000u) << c.what;
        // A refused window is still open and dirty; cancelling directly closes it without the save
        // question.
        if (win() != nullptr)
            T_NAV_GROUP_vEditWindowCancelAndExit();
    }
}

TEST_F(GroupEdit, BlankGroupAndRouteNamesStoreNothing)
{
    const U16 g = group("Bay", ROOT, {});
    const U16 rt = routeItem(3, navr::route({}, false, 5000, "Inlet"));
    linkRoot({g, rt});
    open(ROOT);
    const std::vector<U16> before = list();
    // Unlike a waypoint, a group or route with a blank name is not refused: confirming clicks good
    // and closes the window, and the old name simply stays.
    for (U16 id : {g, rt}) {
        open(ROOT, MODE_BROWSE, id);
        if (id == g)
            T_NAV_GROUP_vEditGroup(0);
        else
            T_NAV_GROUP_vEditRoute(0);
        ASSERT_NE(win(), nullptr);
        typeName("  ");
        EXPECT_EQ(confirm(), "good");
        EXPECT_EQ(win(), nullptr);
    }
    EXPECT_EQ(name12(T_NAV_pGetGroupSlot(g)->header.sName), "Bay");
    EXPECT_EQ(std::string(T_NAV_pGetRoute(3)->sName), "Inlet");
    EXPECT_EQ(list(), before);

    // An edited group name is stored, trimmed, and the manager browses.
    open(ROOT, MODE_BROWSE, g);
    T_NAV_GROUP_vEditGroup(0);
    typeName("Cove ");
    EXPECT_EQ(confirm(), "good");
    EXPECT_EQ(name12(T_NAV_pGetGroupSlot(g)->header.sName), "Cove");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
}

TEST_F(GroupEdit, TrackDialogHidesTheColourOfAnUnsetStyle)
{
    // Style 4 means none was set. The keys then go down to field 2 and into it: UP turns 4 into 1,
    // which brings the colour field to life, and DOWN turns 1 into 0, which makes it inactive
    // again.
    const U16 tr = trackItem(3, "Morning");
    linkRoot({tr});
    open(ROOT, MODE_BROWSE, tr);
    T_NAV_GROUP_vEditTrack(0);
    ASSERT_EQ(title(), "Edit Track");
    EXPECT_EQ((U8)f(2).value_string[0], 4) << "unset";
    EXPECT_TRUE(f(3).bInactive);
    cursor(DOWN);
    cursor(DOWN);
    cursor(RIGHT);
    cursor(UP); // style 1
    EXPECT_FALSE(f(3).bInactive);
    cursor(DOWN); // style 0: no colour
    EXPECT_TRUE(f(3).bInactive);
    T_NAV_GROUP_vEditWindowCancelAndExit();
}

// ---- Saving ----

TEST_F(GroupEdit, SavedWaypoints)
{
    const U16 w = waypoint("Reef", 1700000000, {100000, 6000000}, false, 57);
    slot(0, w).u16Depth = 777;
    linkRoot({w});
    // The save is called directly, without a dialog. An index of NONE asks for a new waypoint, any
    // other overwrites that one; a new record with status 0 is stored as permanent, but man
    // overboard is kept.
    struct Case {
        const char* what;
        U16 index;
        U8 status;
        U8 wantStatus;
        const char* name;
    } cases[] = {
        {"edited", w, WP_STATUS_PERMANENT, WP_STATUS_PERMANENT, "Saved"},
        {"new", NONE, 0, WP_STATUS_PERMANENT, "New"},
        {"new man overboard", NONE, WP_STATUS_MOB, WP_STATUS_MOB, "Overboard"},
    };
    for (const Case& c : cases) {
        open(ROOT, MODE_BROWSE, w);
        WAYPOINT r = wp(c.status, 200000, 6100000, c.name, false, 5);
        r.u8Status = c.status;
        // Differs from the stored 777, so an edit that took the depth from the record passed in
        // would be seen.
        r.u16Depth = 99;
        T_NAV_GROUP_vSaveWaypoint(&r, c.index);
        // The save leaves the cursor on what it stored, which is how the slot of a new waypoint is
        // found.
        const U16 id = highlighted();
        ASSERT_TRUE(T_NAV_GROUP_bIsWaypointItem(id)) << c.what;
        const WAYPOINT& s = slot(0, id);
        EXPECT_EQ(name12(s.sName), c.name) << c.what;
        EXPECT_EQ(s.u8Status, c.wantStatus) << c.what;
        EXPECT_EQ(s.pt.x, 200000) << c.what;
        if (c.index != NONE) {
            EXPECT_EQ(id, w) << c.what;
            EXPECT_EQ(s.u16Depth, 777) << c.what << ": the stored depth";
            EXPECT_EQ(s.u32DateTime, 1700000000u) << c.what << ": the stored date-time";
        } else {
            EXPECT_NE(id, w) << c.what;
            const std::vector<U16> shown = list();
            EXPECT_EQ(std::count(shown.begin(), shown.end(), id), 1) << c.what << ": linked";
        }
    }
}

TEST_F(GroupEdit, NewGroupStartsPickingItsMembers)
{
    linkRoot({});
    open(ROOT);
    T_NAV_GROUP_vNewGroup(0);
    ASSERT_EQ(title(), "Create New Group");
    // The proposed name is accepted as it is. Saving does not go back to browsing but leaves the
    // new group open for picking members.
    EXPECT_EQ(confirm(), "good");
    const U16 g = highlighted();
    ASSERT_TRUE(T_NAV_GROUP_bIsGroupItem(g));
    EXPECT_EQ(name12(T_NAV_pGetGroupSlot(g)->header.sName), "GP001");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_EDIT_GROUP);
    EXPECT_EQ(st().s_u16CurrentEditGroupID, g);
    EXPECT_STREQ(st().s_strInstructionText, "Select items and save");
    EXPECT_STREQ(st().s_strLowSelectionBarText, "Save GP001");
    EXPECT_FALSE(T_NAV_GROUP_pEditWindowState()->s_bNewGroupCreated);
}

TEST_F(GroupEdit, UnchangedTrackWritesNothing)
{
    const U16 tr = trackItem(3, "Morning");
    linkRoot({tr});
    open(ROOT, MODE_BROWSE, tr);
    T_NAV_GROUP_vEditTrack(0);
    EXPECT_EQ(confirm(), "good");
    // The keys were deleted in SetUp, so a fetch that finds one means the save wrote a style or
    // colour that nobody had changed.
    for (const char* k : {"SNS1", "SNC1", "SNTV"}) {
        U32 v = 0;
        EXPECT_FALSE(H_DATABASE_bFetchU32(key4(k), &v, nullptr, nullptr)) << k;
    }
    EXPECT_STREQ(T_NAV_pGetTrackHeader(3)->sName, "Morning");

    open(ROOT, MODE_BROWSE, tr);
    T_NAV_GROUP_vEditTrack(0);
    typeName("Evening");
    cursor(DOWN);
    cursor(DOWN);
    // RIGHT enters the style field and DOWN steps back from the unset 4 to 3.
    cursor(RIGHT);
    cursor(DOWN); // style 3
    EXPECT_EQ(confirm(), "good");
    EXPECT_STREQ(T_NAV_pGetTrackHeader(3)->sName, "Evening");
    EXPECT_EQ(T_NAV_nGetTrackStyle(3), 3u);
}

TEST_F(GroupEdit, AFullStoreIsToldAndLinksNothing)
{
    linkRoot({});
    open(ROOT);
    // The window opens while there is still room and the slots are filled up afterwards, so it is
    // the save that runs out and not the opener.
    T_NAV_GROUP_vNewWaypoint(0);
    ASSERT_NE(win(), nullptr);
    for (U32 s = nextSlot; s < 3000; ++s)
        slot(0, s) = wp(WP_STATUS_PERMANENT, 1, 1, "Full");
    const std::vector<U16> before = list();
    // Clears earlier mails, so that the list below holds only what the failed save raised.
    raisedTexts();
    EXPECT_EQ(confirm(), "bad");
    EXPECT_EQ(raisedTexts(), std::vector<std::string>{"No more waypoints can be saved. Out of waypoint memory."});
    EXPECT_EQ(list(), before);
}

// ---- Waypoint settings ----

TEST_F(GroupEdit, WaypointSettingsReadFixAndSaveTheirKeys)
{
    // 99 lies past the 72 icons, and just opening the settings must write 0 back to the key,
    // before any confirm.
    H_DATABASE_bUpdateEverythingU32(FCID("SWDI"), 99, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_NAV_GROUP_vWaypointSettings_Setup();
    ASSERT_EQ(title(), "Waypoint Settings");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_WAYPOINTSETTINGS);
    // Starts at 1 so that a fetch that fills in nothing cannot pass for the expected 0.
    U32 icon = 1;
    H_DATABASE_bFetchU32(FCID("SWDI"), &icon, nullptr, nullptr);
    EXPECT_EQ(icon, 0u) << "an icon past the table is mended";
    cursor(UP); // category: nothing above
    cursor(RIGHT);
    cursor(UP); // Environment
    // The category has a single position, so RIGHT from it moves on to the icon field.
    cursor(RIGHT);
    EXPECT_EQ(cursorField(), 1);
    EXPECT_EQ(confirm(), "good");
    H_DATABASE_bFetchU32(FCID("SWDI"), &icon, nullptr, nullptr);
    EXPECT_EQ(icon, 4u) << "Environment's first icon";
    EXPECT_EQ(win(), nullptr);
    EXPECT_EQ(st().s_InputState, STATE_SLEEP);
}

// ---- The picture ----

class EditScreen : public GroupEdit {
protected:
    void SetUp() override
    {
        GroupEdit::SetUp();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        // The waypoint's time is drawn in the picture, so the zone is fixed to keep it the same on
        // every machine; tzset makes the C library take the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        // Static, so the table outlives SetUp while it is installed. Its chart call draws nothing,
        // which keeps chart pixels out of the picture.
        static NAV_CHART_CALLS chart{};
        chart.pfnDrawChartInPopupWindow = [](BITMAP*, WINDOW_SPECIFICATION*, POINT*, const U16*) {};
        T_NAV_UPCALLS_vInstallChart(&chart);
    }
    void TearDown() override
    {
        // Uninstalled before the base class cleans up, so later tests do not draw through this
        // table.
        T_NAV_UPCALLS_vInstallChart(nullptr);
        GroupEdit::TearDown();
    }
};

TEST_F(EditScreen, EditWaypointOverTheManagerGolden)
{
    // Both keys are pinned, so that the picture does not depend on values an earlier test left
    // behind.
    for (FOURCHARID key : {FCID("SITF"), FCID("SIDF")})
        H_DATABASE_bUpdateEverythingU32(key, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    const U16 w = waypoint("Harbour", 1700000000, {100000, 6000000}, false, 6);
    const U16 w2 = waypoint("Reef", 1700000000, {100200, 6000100}, true, 57);
    linkRoot({w, w2});
    open(ROOT, MODE_BROWSE, w);
    T_NAV_GROUP_vEditWaypoint(0);
    ASSERT_EQ(title(), "Edit Waypoint");
    cursor(RIGHT);
    cursor(RIGHT); // the cursor on the name's second character
    gt::TestBitmap b(800, 600, 0x4B3C);
    WINDOW_SPECIFICATION ws{};
    ws.currentLayer = 1;
    T_NAV_GROUP_vRender(b, &ws);
    // The whole picture is compared, so a deliberate change to the window's look or to this test's
    // data needs a new golden image.
    gt::expectGolden(b, "nav/tests/golden", "group_manager_edit_waypoint");
}

} // namespace
