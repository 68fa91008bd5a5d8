// The navigation edit screens: which keys an open screen takes, opening
// and closing, the title box, the alphabet steppers, the CPA-limits editor
// and the AIS target list.

#include "nav/manager/t_nav_edit.h"

#include "nav/core/t_nav_conf.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_goto_world.h"

#include "graphics/color.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "kernel/l_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace navg;

// Builds the message of a pressed key. The direction is kept for KEY_CURSOR alone; another key
// goes out with CURSOR_UP, so press(KEY_POWER, CURSOR_NORTH) sends no north. A count of 1 is a
// fresh press, and 2 or more stands for the repeats of a held key.
MSG_KEY_CHANGE key(U32 u32Key, CURSOR_POSITION eCursor = CURSOR_UP, U32 u32Count = 1)
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = u32Key;
    m.state = KEY_DOWN;
    m.count = u32Count;
    m.cursor = u32Key == KEY_CURSOR ? eCursor : CURSOR_UP;
    return m;
}

// Hands the message straight to the edit handler on the calling thread, without the navigation
// mailbox, so its effects can be checked as soon as it returns. The result tells whether the open
// screen took the key.
BOOLEAN press(U32 u32Key, CURSOR_POSITION eCursor = CURSOR_UP, U32 u32Count = 1)
{
    const MSG_KEY_CHANGE m = key(u32Key, eCursor, u32Count);
    return T_NAV_EDIT_bHandleKeys(&m);
}

BOOLEAN cursor(CURSOR_POSITION e, U32 u32Count = 1) { return press(KEY_CURSOR, e, u32Count); }

// A target with a name, a valid position and a speed.
ais_DeviceInfo vessel(U32 mmsi, const char* name = "ALBA", bool bPosition = true)
{
    ais_DeviceInfo t = {};
    t.aisInfo.MMSI = mmsi;
    // Copies at most 20 characters and no terminator; the zeroed record supplies the zeros after a
    // shorter name.
    memcpy(t.aisInfo.Name, name, std::min<size_t>(strlen(name), 20));
    t.aisInfo.validityFlag[NAME_FLAG_INDEX] = 1;
    t.aisInfo.Latitude = 34.01;
    t.aisInfo.Longitude = -84.02;
    // Without a position the coordinates stay filled in and just the flag is cleared, so a test
    // can show that the flag decides and not the numbers.
    t.aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = bPosition ? 1 : 0;
    t.aisInfo.Sog = 7.5;
    t.aisInfo.validityFlag[SOG_FLAG_INDEX] = 1;
    return t;
}

// Starts each test with no screen open, AIS on and known CPA limits. The helpers clicks(),
// signalled() and drain() use up what they report, so a call whose result is ignored throws away
// earlier effects, and the next check sees just what came after it.
class NavEdit : public NavGoTo {
protected:
    void SetUp() override
    {
        NavGoTo::SetUp();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        T_NAV_EDIT_vResetState();
        setB("SAIS", true);
        // These two limits open in the editor as "00.50NM" and "05:00" (300 seconds).
        setF("SCPA", 0.5f);
        setU("STCP", 300);
        // The resets and settings above may have left messages, clicks and a frame request behind.
        // They are discarded last, so that a test counts only its own.
        drain(KEYBOARD_BOX);
        drain(VIEW_BOX);
        clicks();
        signalled(SEMA_VIEW_UPDATE);
    }
    void TearDown() override
    {
        // The screen is closed before the pool is emptied, so no target list is left open over
        // targets that are gone.
        T_NAV_EDIT_vResetState();
        navw::setAisTargets({});
        NavGoTo::TearDown();
    }

    // Fills the pool first, because the list refuses to open without a target. A failed ASSERT
    // here leaves this helper but not the test that called it, so the checks after it still run.
    void openList(const std::vector<ais_DeviceInfo>& pool)
    {
        navw::setAisTargets(pool);
        ASSERT_TRUE(T_NAV_vAisTargetListSetup());
        clicks();
    }

    // The list drawn once, as the view task does.
    void frame()
    {
        // The pixels are thrown away. Drawing matters here because it looks the highlighted vessel
        // up again in the present pool and corrects the list's index.
        gt::TestBitmap page(800, 600);
        T_NAV_vAisRenderTargetList(page, nullptr);
    }

    std::string cpa() { return T_NAV_EDIT_pAisEdit()->sCPA; }
    std::string tcpa() { return T_NAV_EDIT_pAisEdit()->sTCPA; }
};

// ---- The framework ----

TEST_F(NavEdit, WithoutAScreenNoKeyIsTakenAndNoFrameIsAsked)
{
    // FALSE leaves the key to other handlers. With no screen open there must also be no click and
    // no redraw, or a key meant for another page would have side effects here.
    for (U32 k : {KEY_POWER, KEY_VIEW, KEY_MENU, KEY_EXIT, KEY_CURSOR, KEY_ZOOM_IN, KEY_ZOOM_OUT, KEY_MARK, KEY_GOTO,
                  KEY_INFO, KEY_SOFT_KEY_1}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(press(k, CURSOR_NORTH));
        EXPECT_EQ(clicks(), SILENT);
        EXPECT_FALSE(signalled(SEMA_VIEW_UPDATE));
    }
}

TEST_F(NavEdit, AnOpenScreenPassesMenuAndViewAndRefusesInfoGoToMarkAndZoom)
{
    // For each key: whether the limits editor takes it, then the click heard in the editor and in
    // the target list. The editor lets menu, view and the soft key through silently, while the
    // list takes them too and answers with the bad click.
    const struct {
        U32 key;
        BOOLEAN editorTakes;
        Clicks editorClick;
        Clicks listClick; // the AIS target list takes every key
    } cases[] = {
        {KEY_MENU, FALSE, SILENT, BAD},     {KEY_VIEW, FALSE, SILENT, BAD},    {KEY_SOFT_KEY_2, FALSE, SILENT, BAD},
        {KEY_INFO, TRUE, BAD, BAD},         {KEY_GOTO, TRUE, BAD, BAD},        {KEY_MARK, TRUE, BAD, BAD},
        {KEY_ZOOM_IN, TRUE, BAD, BAD},      {KEY_ZOOM_OUT, TRUE, BAD, BAD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        T_NAV_EDIT_vAisLimitsSetUp();
        // Opening has effects of its own. They are used up here so that the next checks measure
        // the key alone.
        clicks();
        signalled(SEMA_VIEW_UPDATE);
        EXPECT_EQ(press(c.key), c.editorTakes);
        EXPECT_EQ(clicks(), c.editorClick);
        // A refused key still asks for a frame as long as the editor took it; a key passed on asks
        // for none.
        EXPECT_EQ(signalled(SEMA_VIEW_UPDATE), c.editorTakes == TRUE);
        EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_AIS_CPA_LIMIT);
        T_NAV_EDIT_vResetState();

        openList({vessel(211000001)});
        EXPECT_TRUE(press(c.key));
        EXPECT_EQ(clicks(), c.listClick);
        EXPECT_EQ(T_NAV_EDIT_eState(), NAV_AIS_LIST);
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(NavEdit, ADiagonalChangesNothingAndIsSilentOutsideTheTargetList)
{
    T_NAV_EDIT_vAisLimitsSetUp();
    clicks();
    // The editor takes the diagonal, so it goes no further, but it neither moves the row nor
    // clicks.
    EXPECT_TRUE(cursor(CURSOR_SOUTH_EAST));
    EXPECT_EQ(clicks(), SILENT);
    EXPECT_EQ(T_NAV_EDIT_pAisEdit()->eState, AIS_EDIT_CPA);
    T_NAV_EDIT_vResetState();

    openList({vessel(211000001), vessel(211000002)});
    EXPECT_TRUE(cursor(CURSOR_SOUTH_WEST));
    // The list gives the good click for a diagonal although the highlight stays on index 0, so
    // here the click is no proof of a move.
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nSelIndex, 0);
}

TEST_F(NavEdit, OpeningTakesTheKeysAndTheLayerAndClosingGivesBackExactlyThose)
{
    T_NAV_EDIT_vAisLimitsSetUp();
    std::vector<std::pair<U32, CURSOR_MODE>> taken;
    for (const Mail& m : drain(KEYBOARD_BOX))
        if (m.cmd == CMD_ID_REGISTER_FOR_KEYS) {
            const auto& r = m.as<MSG_REGISTER_FOR_KEYS>();
            EXPECT_EQ(r.mailbox, NAV_MAILBOX);
            EXPECT_EQ(r.usage, REGISTER_DIALOG_BOX);
            EXPECT_EQ(r.repeat, r.keys == KEY_CURSOR);
            taken.emplace_back(r.keys, r.cursor_mode);
        }
    // Two registrations with separate masks: the cursor key has its own because it alone repeats
    // and works in four directions. Together 0xFFEF and 0x0010 cover all sixteen bits.
    EXPECT_EQ(taken, (std::vector<std::pair<U32, CURSOR_MODE>>{{0xFFEF, NOT_CURSOR_KEY}, {0x0010, CURSOR_4}}));
    bool bLayer = false;
    for (const Mail& m : drain(VIEW_BOX))
        if (m.cmd == CMD_ID_REGISTER_LAYER)
            bLayer = m.as<MSG_REGISTER_LAYER>().layer == NAV_EDIT_LAYER &&
                     m.as<MSG_REGISTER_LAYER>().where_used == USED_BY_ALL;
    EXPECT_TRUE(bLayer);

    // Nothing was edited, so exit on a row closes the editor at once, without the question that a
    // changed value brings up.
    EXPECT_TRUE(press(KEY_EXIT));
    std::vector<U32> given;
    for (const Mail& m : drain(KEYBOARD_BOX))
        if (m.cmd == CMD_ID_UNREGISTER_FOR_KEYS)
            given.push_back(m.as<MSG_UNREGISTER_FOR_KEYS>().keys);
    // The power bit of the first mask is not registered, so it is not given back.
    EXPECT_EQ(given, std::vector<U32>{0xFFEE | 0x0010});
    bool bGone = false;
    for (const Mail& m : drain(VIEW_BOX))
        bGone |= m.cmd == CMD_ID_UNREGISTER_LAYER;
    EXPECT_TRUE(bGone);
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);

    // Closing a closed screen sends nothing.
    T_NAV_EDIT_vResetState();
    EXPECT_TRUE(drain(KEYBOARD_BOX).empty());
}

TEST_F(NavEdit, TheSettingsResetClosesTheScreenAndSortsWaypointsByName)
{
    // Starts from an order other than by name, so that the 0 read back below must come from the
    // reset.
    setU("SNWS", 2);
    T_NAV_EDIT_vAisLimitsSetUp();
    T_NAV_EDIT_vReset(P_NORMAL);
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_EQ(*u("SNWS"), 0u);
}

TEST_F(NavEdit, TheAlphabetWrapsAndStrangersStepToItsEnds)
{
    // The cases fix the ring's order at its seams: after '9' comes a space, after '/' comes '+',
    // and after '+' it starts again at 'A'. A character outside the ring steps forward to the
    // first, 'A', and back to the last, '+'.
    const struct {
        char c;
        char next;
        char prev;
    } cases[] = {
        {'A', 'B', '+'}, {'+', 'A', '/'}, {'Z', 'a', 'Y'}, {'9', ' ', '8'},
        {'#', 'A', '+'}, {'\0', 'A', '+'},
    };
    for (const auto& c : cases) {
        // Built with a length, so the '\0' case also gives a string of one character instead of an
        // empty one.
        SCOPED_TRACE(std::string(1, c.c));
        EXPECT_EQ(T_NAV_cNextCharInAlphabet(0, c.c), c.next);
        EXPECT_EQ(T_NAV_cPrevCharInAlphabet(0, c.c), c.prev);
    }
}

TEST_F(NavEdit, NamesCompareWithoutCaseAndOtherBytesUnsigned)
{
    // The results are exactly -1, 0 or 1. The byte 0xC9 is 201 unsigned and sorts after 'z' (122);
    // compared as a signed char it would be negative and come first. A string that is the
    // beginning of the other sorts before it.
    const struct {
        const char* a;
        const char* b;
        S32 r;
    } cases[] = {
        {"Lake", "lake", 0},  {"abc", "ABD", -1}, {"b", "A", 1},     {"ab", "abc", -1},
        {"abc", "ab", 1},     {"\xC9t", "z", 1},  {"", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(T_NAV_EDIT_nStrcmpIgnoreCase(c.a, c.b), c.r) << c.a << " / " << c.b;
}

TEST_F(NavEdit, ATitleTooWideForTheLargeFontIsDrawnSmallerAndHigher)
{
    const COLOR text = COLOR_colorRead(&gCOLOR_pcolColorTable[131]);
    const std::string wide(30, 'W');
    const struct {
        const char* title;
        const FONT_DEF* font;
        int y;
    } cases[] = {
        {"Go", std_16x17_font_def_ptr.load(), 426},
        {wide.c_str(), std_11x14_font_def_ptr.load(), 428},
    };
    // Guards the second case: were thirty letters to fit into 400 - 38 = 362 pixels in the large
    // font, the title would have no reason to change to the smaller one.
    ASSERT_GE(G_STRING_u32GetWidth(std_16x17_font_def_ptr.load(), (const BYTE*)wide.c_str()), 400u - 38u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        gt::TestBitmap page(400, 480, 0x1234);
        T_NAV_vDrawTitleBoxString(page, c.title);
        // The expected picture is the same text put directly with the expected font, centred on
        // the 400 pixels at the expected height. Y counts upwards, so 428 is higher than 426.
        gt::TestBitmap alone(400, 480, 0x1234);
        const S32 w = (S32)G_STRING_u32GetWidth(c.font, (const BYTE*)c.title);
        POINT pt = {(400 - w) / 2, c.y};
        G_STRING_vPut(alone, text, &pt, c.font, (const BYTE*)c.title);
        // The text inside the box's frame lines.
        gt::PixelSet drawn, expected;
        // Both pages are read through the same window, so the box's own lines stay out of the
        // comparison and a title reaching past the window is cut alike on both.
        for (int y = 414; y < 456; ++y)
            for (int x = 16; x < 384; ++x) {
                if (page.at(x, y) == text)
                    drawn.insert({x, y});
                if (alone.at(x, y) == text)
                    expected.insert({x, y});
            }
        // Two empty sets would be equal, so the reference must have ink before the comparison
        // means anything.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(drawn, expected);
    }
}

// ---- The CPA-limits editor ----

TEST_F(NavEdit, TheCpaOpensAsTwoDigitsAndSavingAStepStoresIt)
{
    T_NAV_EDIT_vAisLimitsSetUp();
    EXPECT_EQ(cpa(), "00.50NM");
    EXPECT_EQ(tcpa(), "05:00");
    cursor(CURSOR_EAST); // into the value
    // North steps the digit under the cursor upwards. Entering the value puts the cursor on the
    // tens, so 00.50 becomes 10.50.
    cursor(CURSOR_NORTH);
    EXPECT_EQ(cpa(), "10.50NM");
    press(KEY_EXIT); // back to the row
    EXPECT_EQ(T_NAV_EDIT_pAisEdit()->eState, AIS_EDIT_CPA);
    press(KEY_EXIT); // changed: asks
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_AIS_CPA_LIMIT);
    MSG_KEY_CHANGE yes = key(KEY_CURSOR, CURSOR_EAST);
    // The question has a key handler of its own, so the answer goes there and not to the edit
    // screen: east is yes and west is no. The assertion also proves that a question was open.
    ASSERT_TRUE(T_NAV_CONF_bHandleKeys(&yes));
    EXPECT_FLOAT_EQ(*f("SCPA"), 10.5f);
    EXPECT_EQ(*u("STCP"), 300u) << "the time was not changed";
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
}

TEST_F(NavEdit, ZeroMinutesAndNinetyNineSecondsSaveAsNinetyNineSeconds)
{
    setU("STCP", 0);
    T_NAV_EDIT_vAisLimitsSetUp();
    EXPECT_EQ(tcpa(), "00:00");
    cursor(CURSOR_SOUTH); // TCPA row
    cursor(CURSOR_EAST);  // first digit
    cursor(CURSOR_EAST);  // second
    cursor(CURSOR_EAST);  // skips the colon
    // The text is "00:00" with the colon at position 2, so the third step right goes from 1 to 3.
    EXPECT_EQ(T_NAV_EDIT_pAisEdit()->nPosition, 3);
    // South steps downwards and wraps, so one press turns 0 into 9. Doing it on both seconds
    // digits gives 99, which the editor accepts although it is more than a minute.
    cursor(CURSOR_SOUTH); // 0 -> 9
    cursor(CURSOR_EAST);
    cursor(CURSOR_SOUTH);
    EXPECT_EQ(tcpa(), "00:99");
    cursor(CURSOR_EAST); // past the last digit: Save
    EXPECT_EQ(T_NAV_EDIT_pAisEdit()->eState, AIS_EDIT_SAVE);
    cursor(CURSOR_EAST);
    MSG_KEY_CHANGE yes = key(KEY_CURSOR, CURSOR_EAST);
    ASSERT_TRUE(T_NAV_CONF_bHandleKeys(&yes));
    // The stored time is minutes * 60 + seconds, here 0 * 60 + 99 = 99. Opened again, that would
    // read 01:39.
    EXPECT_EQ(*u("STCP"), 99u);
    EXPECT_FLOAT_EQ(*f("SCPA"), 0.5f);
}

TEST_F(NavEdit, SaveAsksEvenWithNothingChangedAndNoWritesNothing)
{
    T_NAV_EDIT_vAisLimitsSetUp();
    // The rows run from CPA through TCPA to Save, so two steps down reach Save with both values
    // untouched.
    cursor(CURSOR_SOUTH);
    cursor(CURSOR_SOUTH);
    EXPECT_EQ(T_NAV_EDIT_pAisEdit()->eState, AIS_EDIT_SAVE);
    clicks();
    cursor(CURSOR_SOUTH);
    EXPECT_EQ(clicks(), BAD) << "nothing below Save";
    cursor(CURSOR_EAST);
    EXPECT_EQ(clicks(), GOOD);
    // Changes the setting behind the open editor, which still holds 0.5. If No wrote the editor's
    // values back, 3.0 would be lost, and that is what the last check would show.
    setF("SCPA", 3.0f); // a value another writer left meanwhile
    MSG_KEY_CHANGE no = key(KEY_CURSOR, CURSOR_WEST);
    ASSERT_TRUE(T_NAV_CONF_bHandleKeys(&no)) << "a question was asked";
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_FLOAT_EQ(*f("SCPA"), 3.0f);
}

TEST_F(NavEdit, ValuesTooLargeForTheTextsShowTheLargestThatFits)
{
    // The CPA is held between 0 and 99.99 and rounded to two places. The time is held at 99 * 60 +
    // 59 = 5999 seconds, so 100000 and 5999 give the same text, while 61 splits into one minute
    // and one second.
    const struct {
        float cpa;
        U32 tcpa;
        const char* cpaText;
        const char* tcpaText;
    } cases[] = {
        {150.0f, 100000, "99.99NM", "99:59"},
        {-3.0f, 5999, "00.00NM", "99:59"},
        {12.345f, 61, "12.35NM", "01:01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cpaText);
        setF("SCPA", c.cpa);
        setU("STCP", c.tcpa);
        T_NAV_EDIT_vAisLimitsSetUp();
        EXPECT_EQ(cpa(), c.cpaText);
        EXPECT_EQ(tcpa(), c.tcpaText);
        T_NAV_EDIT_vResetState();
    }
}

// ---- The AIS target list ----

TEST_F(NavEdit, TheTargetListOpensOnlyWithAisOnAndATarget)
{
    navw::setAisTargets({vessel(211000001)});
    // The two conditions are broken one at a time, first AIS off with a target present, then AIS
    // on with none, so each refusal has a single cause. A refused opening must not have registered
    // for keys.
    setB("SAIS", false);
    EXPECT_FALSE(T_NAV_vAisTargetListSetup());
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_TRUE(drain(KEYBOARD_BOX).empty());
    setB("SAIS", true);
    navw::setAisTargets({});
    EXPECT_FALSE(T_NAV_vAisTargetListSetup());
    EXPECT_TRUE(drain(KEYBOARD_BOX).empty());
}

TEST_F(NavEdit, AHeldCursorMovesOnEveryRepeatAndClicksOnce)
{
    std::vector<ais_DeviceInfo> pool;
    for (U32 i = 0; i < 12; ++i)
        pool.push_back(vessel(211000001 + i));
    openList(pool);
    // Count 1 is the press itself and moves from index 0 to 1. The repeats 2 to 9 add eight more
    // moves without a click, ending on index 9.
    cursor(CURSOR_SOUTH, 1);
    EXPECT_EQ(clicks(), GOOD);
    for (U32 n = 2; n <= 9; ++n)
        cursor(CURSOR_SOUTH, n);
    EXPECT_EQ(clicks(), SILENT);
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nSelIndex, 9);
    // With index 9 highlighted on the last of nine rows, the first row shows 9 - 8 = 1.
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nStartIndex, 1) << "nine rows show";
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nMMSI, 211000010u);
    // Two of these presses reach the last index, 11, and the third is refused. The next one then
    // tests the end of the list on its own.
    for (U32 n = 0; n < 3; ++n)
        cursor(CURSOR_SOUTH, 1);
    clicks();
    cursor(CURSOR_SOUTH, 1);
    EXPECT_EQ(clicks(), BAD) << "past the last target";
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nSelIndex, 11);
}

TEST_F(NavEdit, TheHighlightFollowsItsVesselWhenOneWithASmallerMmsiArrives)
{
    openList({vessel(211000010), vessel(211000020), vessel(211000030)});
    cursor(CURSOR_SOUTH);
    ASSERT_EQ(T_NAV_EDIT_pAisList()->nMMSI, 211000020u);
    // The new vessel takes index 0 and moves the others up by one, so the old index 1 now belongs
    // to 211000010. The list has to follow the MMSI it remembers, which it finds at index 2 when
    // it draws.
    navw::setAisTargets({vessel(211000005), vessel(211000010), vessel(211000020), vessel(211000030)});
    frame();
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nSelIndex, 2);
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nMMSI, 211000020u);
}

TEST_F(NavEdit, ADroppedHighlightedTargetPassesTheHighlightOn)
{
    openList({vessel(211000010), vessel(211000020), vessel(211000030)});
    cursor(CURSOR_SOUTH);
    // The pool drops the highlighted target (index 1) and tells the list.
    navw::setAisTargets({vessel(211000010), vessel(211000030)});
    // The call comes after the pool has closed the gap, so index 1 already belongs to 211000030,
    // which takes over the highlight. Without the call the list would still look for an MMSI that
    // is gone.
    T_NAV_vDeleteTargetListIndex(211000020, 1);
    T_NAV_vDeleteTargetListIndex(211000999, 0); // not the highlighted one
    frame();
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nSelIndex, 1);
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nMMSI, 211000030u);
    // The last one dropped: the highlight goes to the new last.
    navw::setAisTargets({vessel(211000010)});
    // Index 1 no longer exists in a pool of one, so the highlight has to fall back to index 0.
    T_NAV_vDeleteTargetListIndex(211000030, 1);
    frame();
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nSelIndex, 0);
    EXPECT_EQ(T_NAV_EDIT_pAisList()->nMMSI, 211000010u);
}

TEST_F(NavEdit, RightPutsTheChartCursorOnTheHighlightedTarget)
{
    setF("IHDG", 42.0f);
    openList({vessel(211000010), vessel(211000020)});
    cursor(CURSOR_SOUTH);
    clicks();
    EXPECT_TRUE(cursor(CURSOR_EAST));
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    POINT pt = {0, 0};
    const POSITION pos = {34.01, -84.02};
    nv_DegrToMeter(&pos, &pt);
    // The chart cursor is stored twice, in metres and in degrees. The conversion puts latitude
    // into y and longitude into x, so ICLT is compared with y and ICLN with x.
    EXPECT_EQ(*s("ICLT"), pt.y);
    EXPECT_EQ(*s("ICLN"), pt.x);
    EXPECT_FLOAT_EQ(*f("ICHD"), 42.0f);
    // The degrees are read back as floats, which cannot hold 34.01 or -84.02 exactly, hence a
    // tolerance instead of equality.
    EXPECT_NEAR(*f("ICTD"), 34.01, 1e-4);
    EXPECT_NEAR(*f("ICND"), -84.02, 1e-4);
    EXPECT_EQ(*b("ICAC"), true);
}

TEST_F(NavEdit, ATargetWithoutAPositionCannotTakeTheCursor)
{
    setF("IHDG", 42.0f);
    // A marker value: if the refused key moved the cursor all the same, 17 would be overwritten.
    // The heading must also stay unset, although IHDG has a value to copy.
    setS("ICLT", 17);
    openList({vessel(211000010, "NOWHERE", false)});
    EXPECT_TRUE(cursor(CURSOR_EAST));
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(*s("ICLT"), 17);
    EXPECT_FALSE(f("ICHD").has_value());
}

// ---- Threads ----

// The NMEA side adds and drops small-MMSI targets before the listed
// vessels (holding the pool's mutex while it tells the list, as the
// time-out walk does) and the view task draws, while keys move the
// highlight: after every key the highlight is on the vessel it names.
std::atomic<bool> s_stop{false};
// How many of the two tasks are still working. Each takes itself off just before it terminates,
// and the test waits for zero.
std::atomic<int> s_running{0};

// The transient vessels have smaller MMSIs than the twelve fixed ones, 211000100 to 211001200, so
// they go in front and the pool stays in ascending order. With three of them, 211000100 moves from
// index 0 to 3.
std::vector<ais_DeviceInfo> poolWith(U32 u32Transients)
{
    std::vector<ais_DeviceInfo> pool;
    for (U32 i = 0; i < u32Transients; ++i)
        pool.push_back(vessel(211000001 + i));
    for (U32 i = 1; i <= 12; ++i)
        pool.push_back(vessel(211000000 + 100 * i));
    return pool;
}

void nmeaSide()
{
    // A fixed seed gives the same series of transient counts, 0 to 5, on each run; how the threads
    // interleave still varies.
    std::mt19937 rng(7);
    U32 u32Transients = 0;
    while (!s_stop.load()) {
        const U32 u32Next = rng() % 6;
        // The new pool and the reports of what was dropped belong under one lock. Released in
        // between, it would let another thread see the shorter pool before the list had heard of
        // the loss.
        L_MUTEX_LockWait(RES_AIS_DATA);
        const std::vector<ais_DeviceInfo> pool = poolWith(u32Next);
        T_NMEA_AIS_vLoadForTest(pool.data(), (U32)pool.size());
        // Going from 5 transients to 2 drops 211000003 to 211000005. Each is reported at index 2,
        // because once one is gone the next has moved into its place. When the number grows or
        // stays the same, nothing is reported.
        for (U32 i = u32Next; i < u32Transients; ++i)
            T_NAV_vDeleteTargetListIndex(211000001 + i, (S32)u32Next);
        L_MUTEX_Unlock(RES_AIS_DATA);
        u32Transients = u32Next;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    --s_running;
    L_TASK_Terminate(0);
}

void viewSide()
{
    // This task draws into a page of its own, so it shares the list's state with the test but no
    // pixels.
    gt::TestBitmap page(800, 600);
    while (!s_stop.load()) {
        T_NAV_vAisRenderTargetList(page, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    --s_running;
    L_TASK_Terminate(0);
}

TEST_F(NavEdit, TheHighlightStaysOnItsVesselWhileTheNmeaSideChangesThePool)
{
    navw::setAisTargets(poolWith(0));
    ASSERT_TRUE(T_NAV_vAisTargetListSetup());
    // Both are set before the tasks start: a stop flag left set would end their loops at once, and
    // a count written later could overwrite a task's own decrement.
    s_stop = false;
    s_running = 2;
    const TASK_PARAM nmea = {16384, 98, nmeaSide};
    const TASK_PARAM view = {16384, 98, viewSide};
    ASSERT_EQ(L_TASK_SetParams(62, &nmea), 0);
    ASSERT_EQ(L_TASK_SetParams(63, &view), 0);
    ASSERT_EQ(L_TASK_Start(62), 0);
    ASSERT_EQ(L_TASK_Start(63), 0);
    gt::TestBitmap page(800, 600);
    for (int i = 0; i < 400; ++i) {
        // Five keys down and then five up, over and over, so the highlight keeps moving among the
        // first rows, where the changing transients shift the indices most.
        cursor((i / 5) % 2 == 0 ? CURSOR_SOUTH : CURSOR_NORTH, 1);
        // With the pool held still, a frame settles the highlight.
        L_MUTEX_LockWait(RES_NAV_EDIT);
        // With both held, neither the highlight nor the pool can change between the drawing, the
        // copy of the record and the lookup. Without that, the index and the MMSI could come from
        // different moments and differ for no fault of the list.
        L_MUTEX_LockWait(RES_AIS_DATA);
        T_NAV_vAisRenderTargetList(page, nullptr);
        ais_DeviceInfo* p = nullptr;
        const NAV_AIS_LIST_RECORD r = *T_NAV_EDIT_pAisList();
        const bool bFound = T_NMEA_bScanAisPoints(r.nSelIndex, &p);
        // The MMSI is copied while the pool is locked, since p refers to a target that the other
        // task may replace after the unlock.
        const U32 u32At = bFound ? p->aisInfo.MMSI : 0;
        L_MUTEX_Unlock(RES_AIS_DATA);
        L_MUTEX_Unlock(RES_NAV_EDIT);
        EXPECT_TRUE(bFound) << "key " << i;
        EXPECT_EQ(u32At, r.nMMSI) << "key " << i;
        // Ends at the first mismatch instead of repeating it for up to 400 keys. It is a break and
        // not an ASSERT, because returning from here would leave both tasks running.
        if (!bFound || u32At != r.nMMSI)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    s_stop = true;
    while (s_running.load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Task ids are released once their threads are gone.
    while (L_TASK_bIsRunning(62) || L_TASK_bIsRunning(63))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---- The selection lists ----

struct Lake {
    const char* name;
    bool hiDef;
};
// Global because the chart callbacks are plain function pointers and cannot capture anything. Each
// lake keeps just a pointer to its name, so the names must outlive the list; the tests use string
// literals.
std::vector<Lake> s_lakes;

const NAV_CHART_CALLS& lakeChart()
{
    // Static, so the table is still there after the return: the navigation side is given its
    // address and calls through it for as long as it is installed.
    static NAV_CHART_CALLS c = {};
    c.pfnLakeListRecords = [] { return (U32)s_lakes.size(); };
    c.pfnLakeListRecord = [](U32 n, NAV_LAKE_RECORD* p) -> BOOLEAN {
        if (n >= s_lakes.size())
            return FALSE;
        p->pcName = s_lakes[n].name;
        p->bHiDef = s_lakes[n].hiDef ? TRUE : FALSE;
        p->pcHiDefCode = "HD7";
        p->pcInfo1 = "";
        p->pcInfo2 = "County";
        return TRUE;
    };
    return c;
}

// Both callbacks note the screen's state at the moment they are called, which shows whether the
// list closed before or after telling its opener. 0xFFFF in s_selected means that nothing has been
// chosen yet.
NAV_EDIT_STATE s_stateAtSelect = NAV_EDIT_NONE;
U32 s_selected = 0xFFFF;
void selected(U32 n)
{
    s_stateAtSelect = T_NAV_EDIT_eState();
    s_selected = n;
}
void pointSelected(const ST_POINT_TYPE_INDEX* p)
{
    s_stateAtSelect = T_NAV_EDIT_eState();
    s_selected = p->nIndex;
}

TEXT_TABLE Title = {"List", "List", "List", "List", "List", "List", "List", "List", "List", "List", "List",
                    "List", "List", "List", "List", "List", "List", "List", "List", "List", "List", "List"};

// Adds a chart whose lakes come from s_lakes. It starts empty, so a test has to fill it before
// opening the lake list.
class NavEditLists : public NavEdit {
protected:
    void SetUp() override
    {
        NavEdit::SetUp();
        s_lakes.clear();
        T_NAV_UPCALLS_vInstallChart(&lakeChart());
        s_stateAtSelect = NAV_EDIT_NONE;
        s_selected = 0xFFFF;
    }
    void TearDown() override
    {
        // The list is closed while the chart is still installed, because an open lake list gets
        // its names through those calls. The base class closes again, which does nothing on a
        // closed screen.
        T_NAV_EDIT_vResetState();
        T_NAV_UPCALLS_vInstallChart(nullptr);
        NavEdit::TearDown();
    }
    // The names of the waypoint list's entries, in order.
    std::vector<std::string> names()
    {
        std::vector<std::string> v;
        for (U32 id : T_NAV_EDIT_vListEntries()) {
            // The entries are bare ids, and s_lakes decides how to read them: with lakes present
            // they are taken as lake indices, otherwise as waypoint ids. A test that fills s_lakes
            // can therefore not use names() on a waypoint list.
            if (s_lakes.size() > 0) {
                v.push_back(s_lakes[id].name);
                continue;
            }
            const WAYPOINT* p = T_NAV_pGetWaypoint(id);
            // The length is bounded by the field, so a name that fills it without a terminator is
            // still read correctly.
            v.emplace_back(p->sName, strnlen(p->sName, sizeof p->sName));
        }
        return v;
    }
};

TEST_F(NavEditLists, AnEmptyListRegistersNothingAndReportsFalse)
{
    T_NAV_TWR_vClearTables();
    drain(KEYBOARD_BOX);
    drain(VIEW_BOX);
    EXPECT_FALSE(T_NAV_EDIT_bSelectWaypointSetup(selected, nullptr, &Title, TRUE));
    EXPECT_FALSE(T_NAV_EDIT_bSelectLakeListSetup(selected, nullptr, &Title));
    EXPECT_FALSE(T_NAV_EDIT_bSelectTrackSetup(selected, nullptr, &Title));
    EXPECT_FALSE(T_NAV_EDIT_bSelectRouteSetup(TRUE, nullptr, nullptr, &Title));
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_TRUE(drain(KEYBOARD_BOX).empty());
    EXPECT_TRUE(drain(VIEW_BOX).empty());
    // The point list opens all the same, showing its header.
    EXPECT_FALSE(T_NAV_EDIT_bSelectTWRPointSetup(pointSelected, nullptr, &Title, TRUE, FALSE));
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_SELECT_TWR_POINT);
    // Position -1 is the header, and the entries count from 0. FALSE here means no entries, not
    // that the screen stayed closed, so the keys are registered and south has nowhere to go.
    EXPECT_EQ(T_NAV_EDIT_s32ListPosition(), -1);
    EXPECT_FALSE(drain(KEYBOARD_BOX).empty());
    cursor(CURSOR_SOUTH);
    EXPECT_EQ(clicks(), BAD);
}

TEST_F(NavEditLists, AStoredPointOrderShowsWaypointsByNameAndRightGivesTime)
{
    setU("SNWS", 5);
    ASSERT_TRUE(T_NAV_EDIT_bSelectWaypointSetup(selected, nullptr, &Title, TRUE));
    // The stored 5 is not an order of this list, so it opens with 3, which sorts by name. From
    // there right goes on to 1 and then 2, writing each to the setting, and stops at 2.
    EXPECT_EQ(T_NAV_EDIT_u32ListSortOrder(), 3u);
    EXPECT_EQ(names(), (std::vector<std::string>{"WP0", "WP1", "WP2", "WP3", "WP4", "WP5", "WP6", "WP7"}));
    clicks();
    cursor(CURSOR_EAST);
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(T_NAV_EDIT_u32ListSortOrder(), 1u);
    EXPECT_EQ(*u("SNWS"), 1u) << "the setting the other lists read";
    cursor(CURSOR_EAST);
    EXPECT_EQ(T_NAV_EDIT_u32ListSortOrder(), 2u);
    clicks();
    cursor(CURSOR_EAST);
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(*u("SNWS"), 2u);
    // By distance from the boat south-west of them all: WP0 first.
    EXPECT_EQ(names().front(), "WP0");
}

TEST_F(NavEditLists, TheLakeListWrapsBothWays)
{
    s_lakes = {{"Cedar", false}, {"alder", false}, {"Beech", false}};
    ASSERT_TRUE(T_NAV_EDIT_bSelectLakeListSetup(selected, nullptr, &Title));
    EXPECT_EQ(names(), (std::vector<std::string>{"alder", "Beech", "Cedar"}));
    // North from the header goes round to the last entry, 2, and south from there comes back to
    // the header. The header is thus part of the ring, and since all rows fit, the list does not
    // scroll.
    cursor(CURSOR_NORTH);
    EXPECT_EQ(T_NAV_EDIT_s32ListPosition(), 2);
    EXPECT_EQ(T_NAV_EDIT_s32ListTop(), -1) << "the header is still the first row";
    cursor(CURSOR_SOUTH);
    EXPECT_EQ(T_NAV_EDIT_s32ListPosition(), -1);
    EXPECT_EQ(T_NAV_EDIT_s32ListTop(), -1);
}

TEST_F(NavEditLists, TheHiDefFilterListsHighDefinitionLakesOfAnyInitial)
{
    s_lakes = {{"Zeta", true}, {"Apple", true}, {"Bravo", false}, {"mere", true}};
    ASSERT_TRUE(T_NAV_EDIT_bSelectLakeListSetup(selected, nullptr, &Title));
    // The first filter goes by initial, so Zeta and mere are missing whatever their definition.
    // Four steps right reach the high-definition filter, which ignores initials and drops Bravo
    // instead.
    EXPECT_EQ(names(), (std::vector<std::string>{"Apple", "Bravo"}));
    for (int i = 0; i < 4; ++i)
        cursor(CURSOR_EAST);
    EXPECT_EQ(T_NAV_EDIT_u32ListSortOrder(), (U32)NAV_LAKELIST_SORT_BY_HIDEF);
    EXPECT_EQ(names(), (std::vector<std::string>{"Apple", "mere", "Zeta"}));
    clicks();
    cursor(CURSOR_EAST);
    EXPECT_EQ(clicks(), BAD);
}

TEST_F(NavEditLists, ThePointListCallsItsOpenerBeforeClosingAndTheOthersAfter)
{
    ASSERT_TRUE(T_NAV_EDIT_bSelectTWRPointSetup(pointSelected, nullptr, &Title, TRUE, FALSE));
    cursor(CURSOR_SOUTH);
    // On an entry right chooses it, whereas on the header the same key changes the sort order.
    // That is why a step south comes first.
    cursor(CURSOR_EAST);
    EXPECT_EQ(s_stateAtSelect, NAV_EDIT_SELECT_TWR_POINT);
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);

    ASSERT_TRUE(T_NAV_EDIT_bSelectWaypointSetup(selected, nullptr, &Title, TRUE));
    cursor(CURSOR_SOUTH);
    cursor(CURSOR_SOUTH);
    cursor(CURSOR_EAST);
    EXPECT_EQ(s_stateAtSelect, NAV_EDIT_NONE);
    // Two steps south lead from the header, -1, through 0 to 1, so the second waypoint is chosen.
    EXPECT_EQ(s_selected, w[1]);
}

TEST_F(NavEditLists, ListsLongerThanTheirBuffersShowTheirFirstTwelveThousand)
{
    // Every waypoint of every bank and both ends of three routes: 12,006
    // points for a list of 12,000.
    for (int bank = 0; bank < (int)NAV_WAYPOINT_BANKS; ++bank)
        for (U32 slot = 0; slot < NAV_WAYPOINT_SLOTS; ++slot) {
            WAYPOINT* p = T_NAV_TWR_pGetNetworkWaypoint(slot, bank);
            *p = WAYPOINT{};
            p->u8Status = WP_STATUS_PERMANENT;
            p->u32DateTime = 1 + slot;
            snprintf(p->sName, sizeof p->sName, "W%u", (unsigned)slot);
        }
    for (U32 r = 0; r < 3; ++r)
        T_NAV_pGetRoute(r)->u32DateTime = 1;
    ASSERT_TRUE(T_NAV_EDIT_bSelectTWRPointSetup(pointSelected, nullptr, &Title, TRUE, TRUE));
    EXPECT_EQ(T_NAV_EDIT_vListEntries().size(), (size_t)NAV_EDIT_LIST_MAX);
    T_NAV_EDIT_vResetState();

    // A lake card of 12,001 lakes.
    s_lakes.assign(NAV_EDIT_LIST_MAX + 1, Lake{"alder", false});
    ASSERT_TRUE(T_NAV_EDIT_bSelectLakeListSetup(selected, nullptr, &Title));
    EXPECT_EQ(T_NAV_EDIT_vListEntries().size(), (size_t)NAV_EDIT_LIST_MAX);
}

TEST_F(NavEditLists, AQuestionComesFirstAndYesTakesTheEntryHighlightedThen)
{
    // The second argument is the question's text; the other tests pass nullptr there and get their
    // choice without being asked.
    ASSERT_TRUE(T_NAV_EDIT_bSelectWaypointSetup(selected, &Title, &Title, TRUE));
    cursor(CURSOR_SOUTH);
    cursor(CURSOR_EAST);
    EXPECT_EQ(s_selected, 0xFFFFu) << "asked first";
    // The list stays open under the question, so the entry can still be read when the answer
    // comes. It closes after the yes.
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_SELECT_WAYPOINT);
    MSG_KEY_CHANGE yes = key(KEY_CURSOR, CURSOR_EAST);
    ASSERT_TRUE(T_NAV_CONF_bHandleKeys(&yes));
    EXPECT_EQ(s_selected, w[0]);
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
}

TEST_F(NavEditLists, TheWaypointListIsDrawnAsItsPicture)
{
    setU("SNWS", 0);
    ASSERT_TRUE(T_NAV_EDIT_bSelectWaypointSetup(selected, nullptr, &Title, TRUE));
    cursor(CURSOR_SOUTH);
    cursor(CURSOR_SOUTH);
    // The page is filled with a colour beforehand, so places the list leaves undrawn are part of
    // the compared picture too.
    gt::TestBitmap page(800, 600, 0x1234);
    T_NAV_EDIT_vRender(page, nullptr);
    gt::expectGolden(page, "nav/tests/golden", "nav_edit_waypoint_list");
}

// Rows of pixels over the columns x0..x1 from y0 upwards: first the frame's
// lines (rows without a pixel of the fill colour), then how many rows hold
// the fill colour alone before the text begins. Zero when the text's
// lowest pixels stand on a frame line.
int fillRowsAboveFrame(const gt::TestBitmap& page, int x0, int x1, int y0, COLOR fill)
{
    // Counts the fill pixels of one row. With bAll the row must hold nothing else; without it one
    // pixel is enough, which tells a row of the list from a solid frame line.
    auto fillIn = [&](int y, bool bAll) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            n += page.at(x, y) == fill;
        return bAll ? n == x1 - x0 + 1 : n > 0;
    };
    int y = y0;
    while (y < y0 + 8 && !fillIn(y, false))
        ++y;
    int rows = 0;
    // If the row just above the frame already has ink in it, the first loop stops there but this
    // one counts nothing, so touching text gives 0. The limits of 8 and 40 rows end the search on
    // a page without frame or text.
    while (y < y0 + 40 && fillIn(y, true)) {
        ++rows;
        ++y;
    }
    return rows;
}

TEST_F(NavEditLists, TheDescendersOfTheLastRowStayClearOfTheFrames)
{
    // Nine entries whose names reach below the baseline: with the header
    // on top, the eighth entry stands on the lowest row.
    const char* const apcNames[] = {"Agjpqy0", "Agjpqy1", "Agjpqy2", "Agjpqy3", "Agjpqy4",
                                    "Agjpqy5", "Agjpqy6", "Agjpqy7", "Agjpqy8"};
    for (const char* pc : apcNames)
        s_lakes.push_back({pc, false});
    const POINT at = T_NAV_pGetWaypoint(w[0])->pt;
    for (const char* pc : apcNames)
        addWaypoint(at, pc);
    // By name, these entries sort before the world's WP0 to WP7, so the eighth entry of the point
    // list is "Agjpqy7", as in the lake list.
    setU("SNWS", 0);
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    const int wName = (int)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(apcNames[7]));
    const int wSortBy = (int)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>("Sort By"));
    const COLOR listFill = COLOR_colorRead(&gCOLOR_pcolColorTable[129]);
    const COLOR rowFill = COLOR_colorRead(&gCOLOR_pcolColorTable[128]);
    const COLOR rowFrame = COLOR_colorRead(&gCOLOR_pcolColorTable[130]);
    struct Case {
        const char* list;
        bool highlighted;
        int xText;
    };
    const Case cases[] = {
        {"lake", false, (612 - wSortBy) / 2 - 1 + 12},
        {"lake", true, (612 - wSortBy) / 2 - 1 + 12},
        {"point", false, 222},
        {"point", true, 222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.highlighted ? ", highlighted" : ", idle"));
        T_NAV_EDIT_vResetState();
        if (std::string(c.list) == "lake")
            ASSERT_TRUE(T_NAV_EDIT_bSelectLakeListSetup(selected, nullptr, &Title));
        else
            ASSERT_TRUE(T_NAV_EDIT_bSelectTWRPointSetup(pointSelected, nullptr, &Title, FALSE, FALSE));
        // Eight steps lead from the header at -1 to index 7. The header and entries 0 to 7 make
        // nine rows, so the list has not scrolled and the highlight is on the lowest row.
        for (int i = 0; c.highlighted && i < 8; ++i)
            cursor(CURSOR_SOUTH);
        ASSERT_EQ(T_NAV_EDIT_s32ListPosition(), c.highlighted ? 7 : -1);
        gt::TestBitmap page(800, 600, 0x1234);
        T_NAV_EDIT_vRender(page, nullptr);
        const int x0 = c.xText, x1 = c.xText + wName - 1;
        if (!c.highlighted) {
            // From the list box's lower edge (y 109).
            EXPECT_GT(fillRowsAboveFrame(page, x0, x1, 109, listFill), 0)
                << "the last row's descenders sit on the list's frame";
            continue;
        }
        // From the highlight's lower frame line, found left of the text.
        int y = 109;
        // Searches four pixels left of the text, where no letter can be mistaken for the line. The
        // limit at 140 turns a missing highlight into the failed assertion below.
        while (y < 140 && page.at(x0 - 4, y) != rowFrame)
            ++y;
        ASSERT_LT(y, 140) << "no highlight frame below the last row";
        EXPECT_GT(fillRowsAboveFrame(page, x0, x1, y, rowFill), 0)
            << "the last row's descenders sit on its highlight's frame";
    }
}

// Whatever the targets send (the widest names, the fastest speed in the
// widest speed unit, a far TCPA, the longest country), no text of a row
// runs into the next column: the texts' ink keeps off every column's edge,
// and off the highlighted row's arrow.
TEST_F(NavEdit, EveryTextOfTheTargetListStaysInItsColumn)
{
    H_DATABASE_bUpdateEverythingU32(FCID("SUSP"), U_KPH, P_NORMAL, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
    std::vector<ais_DeviceInfo> pool;
    U32 mmsi = 375000001; // St Vincent Grenadines, the longest country text
    for (const char* name : {"WWWWWWWWWWWWWWWWWWWW", "ALONGSIDE", "AT ANCHOR", "MMMMMMMMM MMMMMMMMMM",
                             "W WWWWWWWWWWWWWWWWWW"}) {
        ais_DeviceInfo t = vessel(mmsi++, name);
        t.aisInfo.Sog = 102.2;
        t.aisInfo.IMO = 999999999;
        t.aisInfo.validityFlag[IMO_FLAG_INDEX] = 1;
        t.aisInfo.TCPA = 5000.0;
        t.ReceiveLastTime = 1772409599; // 23:59:59
        pool.push_back(t);
    }
    openList(pool);
    gt::TestBitmap page(800, 600, 0x1234);
    T_NAV_vAisRenderTargetList(page, nullptr);
    const COLOR text = COLOR_colorRead(&gCOLOR_pcolColorTable[131]);
    // The rows' lines, counted up from the bottom: from above the ninth
    // row's lower edge (where the more tab hangs) to the first row's upper
    // one; the first is highlighted.
    constexpr int BOTTOM = 600 - 87 - 8 * 51, TOP = 600 - 87 + 51, HIGHLIGHT = 600 - 87;
    std::vector<std::pair<int, int>> crossing;
    for (int y = BOTTOM + 1; y < TOP; ++y) {
        for (int edge : {113, 240, 367, 494, 586, 658})
            for (int x = edge - 2; x <= edge + 1; ++x)
                if (page.at(x, y) == text)
                    crossing.push_back({x, y});
        // The right margin is checked below y 513 only, which leaves out the highlighted first
        // row.
        for (int x = 784; x < 800 && y < HIGHLIGHT; ++x)
            if (page.at(x, y) == text)
                crossing.push_back({x, y});
    }
    // Collects the places into one message, so a failure names the pixels and with them the column
    // and row.
    std::string at;
    for (const auto& [x, y] : crossing)
        at += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    EXPECT_TRUE(crossing.empty()) << "text on a column's edge at" << at;
}

TEST_F(NavEdit, TheTargetListIsDrawnAsItsPicture)
{
    // One target has an IMO number and a TCPA and the others have neither, so the picture covers
    // filled and missing fields. The highlight is moved to the second row to show an idle row on
    // either side of it.
    ais_DeviceInfo a = vessel(211000010, "NORTHERN LIGHTS");
    a.aisInfo.IMO = 9123456;
    a.aisInfo.validityFlag[IMO_FLAG_INDEX] = 1;
    a.aisInfo.TCPA = 2.5;
    openList({a, vessel(211000020, "TERN"), vessel(366000030, "BAY")});
    cursor(CURSOR_SOUTH);
    gt::TestBitmap page(800, 600, 0x1234);
    T_NAV_vAisRenderTargetList(page, nullptr);
    gt::expectGolden(page, "nav/tests/golden", "nav_edit_ais_list");
}

} // namespace
