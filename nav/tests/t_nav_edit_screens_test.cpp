// The item editors: the waypoint form, the three track screens, the route
// editor and the route leg table, driven by their keys as the navigation
// task hands them over, and read back through the stores they write.

#include "nav/manager/t_nav_edit.h"

#include "nav/core/g_nav_chart_resources.h"
#include "nav/core/t_nav_conf.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_chart_script.h"
#include "nav/tests/nav_goto_world.h"
#include "nav/tests/nav_tables_util.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_context.h"
#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace navg;

// Every entry reads the same, so the caption does not depend on which one a screen picks. It has
// static storage, so its address stays valid however long a screen stays open.
TEXT_TABLE Title = {"Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit",
                    "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit", "Edit"};

// Builds a key-down message. The direction counts only for KEY_CURSOR; with any other key the
// field is CURSOR_UP whatever the caller passed. CURSOR_UP is this neutral default, not the upward
// arrow, which is CURSOR_NORTH.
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

// Goes straight to the editor's handler and skips the confirmation box, so a key meant for an open
// question must go through answer() instead. The call is direct, with no queue between, so state
// can be read as soon as it returns.
BOOLEAN press(U32 u32Key, CURSOR_POSITION eCursor = CURSOR_UP)
{
    const MSG_KEY_CHANGE m = key(u32Key, eCursor);
    return T_NAV_EDIT_bHandleKeys(&m);
}

// UP here is CURSOR_NORTH and must not be mixed up with CURSOR_UP, the default in key().
constexpr CURSOR_POSITION UP = CURSOR_NORTH, RIGHT = CURSOR_EAST, DOWN = CURSOR_SOUTH, LEFT = CURSOR_WEST;

// Drops the handler's result: the tests judge a key by the editor's state and by clicks(), where
// GOOD marks an accepted key and BAD a refused one.
void cursor(CURSOR_POSITION e, int n = 1)
{
    for (int i = 0; i < n; ++i)
        press(KEY_CURSOR, e);
}
void exitKey() { press(KEY_EXIT); }

// Answers an open question; FALSE when none was asked.
bool answer(bool bYes)
{
    // Right means yes and left means no. The confirmation handler's result tells whether a
    // question was open, so answer(false) also serves as a probe for one; if there is one, the
    // probe declines it.
    MSG_KEY_CHANGE m = key(KEY_CURSOR, bYes ? CURSOR_EAST : CURSOR_WEST);
    return T_NAV_CONF_bHandleKeys(&m) != FALSE;
}

// What the openers' callbacks were given.
std::vector<std::string> s_calls;
// Each call is kept as text, such as "save 3", so one vector comparison checks which callback ran,
// with which id, how often and in what order.
void onSave(U32 n) { s_calls.push_back("save " + std::to_string(n)); }
void onCancel(U32 n) { s_calls.push_back("cancel " + std::to_string(n)); }

// Stands in for the editor's random source. SetUp() does not put s_nRand back, so a test that
// depends on the colour drawn has to set it first.
int s_nRand = 0;
int fixedRand(void) { return s_nRand; }

class NavEditScreens : public NavGoTo {
protected:
    // The base world comes first because the rest builds on it. The reads at the end are made for
    // their side effect: clicks() and notes() hand over what has gathered and empty it, so a test
    // sees only what its own keys caused.
    void SetUp() override
    {
        NavGoTo::SetUp();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_NAV_vRegisterChartResources();
        gr_SetColorPalette(nullptr); // the style samples' colour 0 reads black
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        navchart::install();
        T_NAV_EDIT_vResetState();
        T_NAV_EDIT_vSetRandom(fixedRand);
        s_calls.clear();
        drain(KEYBOARD_BOX);
        drain(VIEW_BOX);
        clicks();
        notes();
    }
    // A failed assertion can leave a question open, so it is declined before the editor is reset.
    // The random source and the chart are then taken out, and the base world goes last because it
    // was set up first.
    void TearDown() override
    {
        answer(false);
        T_NAV_EDIT_vResetState();
        T_NAV_EDIT_vSetRandom(nullptr);
        T_NAV_UPCALLS_vInstallChart(nullptr);
        NavGoTo::TearDown();
    }

    // The three accessors give references to the editor's live state, not snapshots, so a value
    // needed for a later comparison has to be copied before the next key.
    const NAV_WPT_EDIT& wpt() { return *T_NAV_EDIT_pWaypointEdit(); }
    const NAV_TRK_EDIT& trk() { return *T_NAV_EDIT_pTrackEdit(); }
    const NAV_RTE_EDIT& rte() { return *T_NAV_EDIT_pRouteEdit(); }

    // Waypoints are stored as projected points, so the degrees are converted first. POSITION is
    // filled latitude first, then longitude.
    U16 waypointAtDegrees(double dLat, double dLon, const char* pcName, U8 u8Status = WP_STATUS_PERMANENT)
    {
        const POSITION pos = {dLat, dLon};
        POINT pt{};
        nv_DegrToMeter(&pos, &pt);
        return addWaypoint(pt, pcName, u8Status);
    }

    // Opens on the Name row, where the key sequences in the tests start. The clicks made by
    // opening are thrown away.
    void openWaypoint(U16 id)
    {
        T_NAV_EDIT_vEditWaypointSetup(id, onSave, onCancel, &Title);
        clicks();
    }

    // In a position value at its letter: steps the letter and then every
    // digit up until the text reads as target, ending on the last digit.
    void typePosition(const std::string& target)
    {
        // Any state other than the latitude value is taken to be the longitude, so the caller must
        // already be inside one of the two. The pointer is held across key presses and sees each
        // change as it is made. The lengths must match because target is compared index by index;
        // the degree sign is a single byte.
        const char* pc = wpt().eState == WPT_EDIT_LAT_VALUE ? wpt().sLat : wpt().sLon;
        ASSERT_EQ(strlen(pc), target.size()) << pc;
        if (pc[0] != target[0])
            cursor(UP);
        // Index 0 is the letter and index 1 a blank, so digits start at 2. Separators get no key
        // of their own: one Right must land on the next digit, and the position check proves that
        // the editor jumped over the sign between.
        for (size_t i = 2; i < target.size(); ++i) {
            if (target[i] < '0' || target[i] > '9')
                continue;
            cursor(RIGHT);
            ASSERT_EQ(wpt().nPosition, (S32)i);
            // Ten presses take a digit through every value it can have, so the limit ends the loop
            // even when the wanted value cannot be reached. The comparison after the loops then
            // reports it. From 120 to 190 the tens digit takes seven presses, 2 to 9.
            for (int n = 0; n < 10 && pc[i] != target[i]; ++n)
                cursor(UP);
        }
        ASSERT_EQ(std::string(pc), target);
        clicks();
        notes();
    }
};

// ---- The waypoint editor ----

TEST_F(NavEditScreens, AManOverboardWaypointGoesFromNameStraightToSaveAndBack)
{
    const U16 mob = addWaypoint(at(0, 0), "MOB", WP_STATUS_MOB);
    struct Case {
        const char* what;
        U16 id;
        std::vector<CURSOR_POSITION> keys; // from the Name row
        WPT_EDIT_STATE expected;
    };
    // Twelve Rights finish a name: one enters it at position 0, ten reach position 10 and the last
    // one leaves. On a plain waypoint, four Downs pass Latitude, Longitude and Icon to reach Save,
    // so Up from there must give Icon.
    const Case cases[] = {
        {"down from Name", mob, {DOWN}, WPT_EDIT_SAVE},
        {"up from Save", mob, {DOWN, UP}, WPT_EDIT_NAME},
        {"left from Save", mob, {DOWN, LEFT}, WPT_EDIT_NAME},
        {"finishing the name", mob, {RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT},
         WPT_EDIT_SAVE},
        // The same keys on a plain waypoint after the man-overboard one.
        {"plain: down from Name", w[0], {DOWN}, WPT_EDIT_LAT},
        {"plain: up from Save", w[0], {DOWN, DOWN, DOWN, DOWN, UP}, WPT_EDIT_ICON},
        {"plain: finishing the name", w[0],
         {RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT}, WPT_EDIT_LAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openWaypoint(c.id);
        for (CURSOR_POSITION e : c.keys)
            cursor(e);
        EXPECT_EQ(wpt().eState, c.expected);
        // Closes the form without saving, so the next case finds the waypoint as it was and starts
        // on Name again.
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(NavEditScreens, RightAtTheLastNameCharacterTrimsTheBlanksAndMovesOn)
{
    openWaypoint(w[0]); // "WP0"
    cursor(RIGHT);      // into the name
    cursor(RIGHT, 10);  // to position 10, blanks appended on the way
    EXPECT_EQ(wpt().nPosition, 10);
    // Positions 0 to 10 are eleven characters: the three of "WP0" and eight blanks added as the
    // cursor passed the end.
    EXPECT_EQ(std::string(wpt().Waypoint.sName, 11), "WP0        ");
    cursor(RIGHT);
    EXPECT_EQ(wpt().eState, WPT_EDIT_LAT);
    EXPECT_EQ(wpt().nPosition, 0);
    // Twelve bytes are copied but compared as a C string, which ends at the first zero. The match
    // therefore shows that the terminator is back right after "WP0".
    EXPECT_STREQ(std::string(wpt().Waypoint.sName, 12).c_str(), "WP0");
}

TEST_F(NavEditScreens, PositionDigitsWrapAtTheirOwnLimits)
{
    // The position is an index into the text, so it depends on the format and the axis. Longitude
    // has three degree digits, which moves what follows by one: tens of minutes are at 5 in a
    // latitude and at 6 in a longitude, tens of seconds at 8 and 9.
    struct Case {
        const char* what;
        U32 format;
        bool lon;
        S32 position; // the digit in the text
        CURSOR_POSITION dir;
        std::set<char> seen; // every value one full turn goes through
        size_t turn;
    };
    const std::set<char> upTo7 = {'0', '1', '2', '3', '4', '5', '6', '7'};
    const std::set<char> upTo5 = {'0', '1', '2', '3', '4', '5'};
    const std::set<char> upTo9 = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const Case cases[] = {
        {"latitude tens of degrees, up", F_DD_MM_MMM, false, 2, UP, upTo7, 8},
        {"latitude tens of degrees, down", F_DD_MM_MMM, false, 2, DOWN, upTo7, 8},
        {"latitude tens of minutes", F_DD_MM_MMM, false, 5, UP, upTo5, 6},
        {"latitude units of degrees", F_DD_MM_MMM, false, 3, DOWN, upTo9, 10},
        {"longitude hundreds of degrees, up", F_DD_MM_MMM, true, 2, UP, {'0', '1'}, 2},
        {"longitude hundreds of degrees, down", F_DD_MM_MMM, true, 2, DOWN, {'0', '1'}, 2},
        {"longitude tens of minutes", F_DD_MM_MMM, true, 6, DOWN, upTo5, 6},
        {"latitude tens of seconds", F_DD_MM_SS, false, 8, UP, upTo5, 6},
        {"longitude tens of seconds", F_DD_MM_SS, true, 9, DOWN, upTo5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setU("SIPF", c.format);
        openWaypoint(w[0]);
        cursor(DOWN, c.lon ? 2 : 1);
        cursor(RIGHT); // the letter
        // Separators are jumped, so the number of presses differs from the index. The loop could
        // also step over a wrong index, which the assertion after it catches.
        while (wpt().nPosition < c.position)
            cursor(RIGHT);
        ASSERT_EQ(wpt().nPosition, c.position);
        const char* pc = c.lon ? wpt().sLon : wpt().sLat;
        const char first = pc[c.position];
        std::set<char> seen;
        // The digit is recorded after each press, so the starting value comes in last. Tens of
        // minutes starting at 0 give 1, 2, 3, 4, 5, 0: six presses, six values and the start
        // again. A skipped value would leave the set short, and a wrong wrap would end on another
        // digit.
        for (size_t i = 0; i < c.turn; ++i) {
            cursor(c.dir);
            seen.insert(pc[c.position]);
        }
        EXPECT_EQ(seen, c.seen) << pc;
        EXPECT_EQ(pc[c.position], first) << "a full turn comes back";
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(NavEditScreens, ALongitudePastOneHundredAndEightyCannotBeLeft)
{
    // Starting at 120 leaves the hundreds digit at 1, so only the tens have to change. Each digit
    // wraps by itself, so 190 can be typed; the whole value is checked only on leaving it.
    const U16 id = waypointAtDegrees(10.0, 120.0, "EAST");
    openWaypoint(id);
    cursor(DOWN, 2);
    cursor(RIGHT);
    typePosition("E 190\xBA" "00.000'");
    // Both ways out must be refused alike. The refusal leaves the state and position as they were,
    // so the second pass starts from the same last digit.
    for (int exitFirst = 0; exitFirst < 2; ++exitFirst) {
        SCOPED_TRACE(exitFirst ? "EXIT" : "right past the last digit");
        const S32 before = wpt().nPosition;
        if (exitFirst)
            exitKey();
        else
            cursor(RIGHT);
        EXPECT_EQ(clicks(), BAD);
        EXPECT_EQ(notes(), (std::vector<std::string>{"Invalid Longitude"}));
        EXPECT_EQ(wpt().eState, WPT_EDIT_LON_VALUE);
        EXPECT_EQ(wpt().nPosition, before);
    }
    // Exactly 180 degrees east is a longitude.
    cursor(LEFT, 6); // back to the tens of degrees
    ASSERT_EQ(wpt().nPosition, 3);
    cursor(DOWN);
    EXPECT_EQ(std::string(wpt().sLon), "E 180\xBA" "00.000'");
    clicks();
    exitKey();
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(wpt().eState, WPT_EDIT_LON);
    EXPECT_TRUE(notes().empty());
}

TEST_F(NavEditScreens, ChangingOnlyTheLongitudeKeepsTheStoredNorthingExactly)
{
    // The text holds only a limited number of digits, so a northing rebuilt from it could differ
    // slightly from the stored one. That is why y is compared for exact equality below, with no
    // tolerance.
    const WAYPOINT before = waypoint(w[3]);
    openWaypoint(w[3]);
    cursor(DOWN, 2);
    cursor(RIGHT);
    // From the letter the stops are 2, 3, 4 and then 6, past the degree sign.
    cursor(RIGHT, 4); // tens of minutes
    ASSERT_EQ(wpt().nPosition, 6);
    cursor(UP);
    // The stops are 7, 9, 10 and 11; the fifth press leaves the value and moves on to the Icon
    // row.
    cursor(RIGHT, 5); // past the last digit: Icon
    ASSERT_EQ(wpt().eState, WPT_EDIT_ICON);
    cursor(DOWN);
    cursor(RIGHT); // Save
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"save " + std::to_string(w[3])}));
    const WAYPOINT after = waypoint(w[3]);
    EXPECT_EQ(after.pt.y, before.pt.y);
    // Up raises the tens of minutes. In a west longitude the larger number lies further west, so
    // the easting falls.
    EXPECT_LT(after.pt.x, before.pt.x) << "ten minutes further west";
    EXPECT_EQ(std::string(after.sName, 3), "WP3");
}

TEST_F(NavEditScreens, IconsStepRoundTheSetAndSkipTheManOverboardIcon)
{
    struct Case {
        U8 from;
        CURSOR_POSITION dir;
        U8 to;
    };
    // The set runs from 0 to 71 and 30 is left out: 29 steps down to 31 and 31 steps up to 29. The
    // ends join, 0 to 71 and back, and 5 to 6 is an ordinary step.
    for (const Case& c : {Case{29, DOWN, 31}, Case{31, UP, 29}, Case{0, UP, 71}, Case{71, DOWN, 0}, Case{5, DOWN, 6}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const U16 id = addWaypoint(at(100.0 * c.from, 0), ("I" + std::to_string(c.from)).c_str(),
                                   WP_STATUS_PERMANENT, c.from);
        openWaypoint(id);
        cursor(DOWN, 3);
        cursor(RIGHT);
        ASSERT_EQ(wpt().eState, WPT_EDIT_ICON_VALUE);
        cursor(c.dir);
        EXPECT_EQ(wpt().Waypoint.u8Icon, c.to);
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(NavEditScreens, ExitWithNothingChangedCancelsAndAChangeAsksFirst)
{
    openWaypoint(w[1]);
    cursor(DOWN);
    exitKey();
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"cancel " + std::to_string(w[1])}));
    EXPECT_FALSE(answer(false)) << "no question";

    s_calls.clear();
    const WAYPOINT before = waypoint(w[1]);
    openWaypoint(w[1]);
    cursor(RIGHT);
    cursor(UP); // the name's first letter
    exitKey();  // out of the value
    // The first EXIT only left the name's value and went back to its row; the form closes or asks
    // only from a row.
    exitKey();  // from the row: asks
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_WAYPOINT);
    EXPECT_TRUE(s_calls.empty());
    // No throws the edit away and closes the form through the cancel callback. In the route
    // editor's discard question, no has the opposite effect and keeps the editor open.
    ASSERT_TRUE(answer(false));
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"cancel " + std::to_string(w[1])}));
    // The edit was made in the form's own copy, so the stored name still has its first letter.
    EXPECT_EQ(std::string(waypoint(w[1]).sName, 3), std::string(before.sName, 3));
}

// ---- The track screens ----

TEST_F(NavEditScreens, AHiddenCurrentTrackShowsOnlyVisibilityAndSave)
{
    setB("SCTV", false);
    setU("SNCP", 2);
    T_NAV_EDIT_vCurrentTrackAppearanceSetup();
    ASSERT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_CURRENT_TRACK_APPEARANCE);
    // With the track hidden, the rows for its look are left out, so one Down goes from Visibility
    // straight to Save. The two refused keys that follow show that the ends of the list do not
    // wrap.
    cursor(DOWN);
    EXPECT_EQ(trk().eState, TRK_EDIT_SAVE);
    clicks();
    cursor(DOWN);
    EXPECT_EQ(clicks(), BAD) << "nothing below Save";
    cursor(UP);
    EXPECT_EQ(trk().eState, TRK_EDIT_VISIBILITY);
    clicks();
    cursor(UP);
    EXPECT_EQ(clicks(), BAD) << "nothing above Visibility";
}

TEST_F(NavEditScreens, BreadcrumbsHaveNoColorRow)
{
    struct Case {
        const char* what;
        U32 style;
        std::vector<CURSOR_POSITION> keys; // from Visibility
        TRK_EDIT_STATE expected;
    };
    // The last case starts on style 1. Up inside the value makes it 0, breadcrumbs, and Right then
    // leaves for the next row. It must reach Save, so the rows follow the style being edited and
    // not the stored one.
    const Case cases[] = {
        {"breadcrumbs: down from Style", 0, {DOWN, DOWN}, TRK_EDIT_SAVE},
        {"breadcrumbs: right from the style value", 0, {DOWN, RIGHT, RIGHT}, TRK_EDIT_SAVE},
        {"breadcrumbs: up from Save", 0, {DOWN, DOWN, UP}, TRK_EDIT_STYLE},
        {"thin line: down from Style", 2, {DOWN, DOWN}, TRK_EDIT_COLOR},
        {"stepping to breadcrumbs drops the row", 1, {DOWN, RIGHT, UP, RIGHT}, TRK_EDIT_SAVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setU("SNDS", c.style);
        T_NAV_EDIT_vTrackDefaultsSetup();
        for (CURSOR_POSITION e : c.keys)
            cursor(e);
        EXPECT_EQ(trk().eState, c.expected);
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(NavEditScreens, TheDefaultColourPastTheLastIsARandomOne)
{
    // 0, 7 and 14 come through unchanged, while 15 wraps to 0 and 29 to 14, so both ends of the
    // remainder by 15 are covered.
    for (int n : {0, 7, 14, 15, 29}) {
        SCOPED_TRACE(n);
        s_nRand = n;
        // The style has to be one with a colour row. Setting 15 is the last fixed colour, so a
        // single Down reaches 16, the random one.
        setU("SNDS", 2);
        setU("SNRC", 15);
        setU("SNDC", 15);
        T_NAV_EDIT_vTrackDefaultsSetup();
        cursor(DOWN, 2);
        cursor(RIGHT);
        ASSERT_EQ(trk().eState, TRK_EDIT_COLOR_VALUE);
        clicks();
        cursor(DOWN);
        EXPECT_EQ(clicks(), GOOD);
        EXPECT_TRUE(trk().bUseRandomColor);
        EXPECT_EQ(trk().u32ColorSetting, 16u);
        EXPECT_EQ(trk().u32ActualColor, (U32)(n % 15));
        cursor(DOWN);
        EXPECT_EQ(clicks(), BAD) << "nothing past the random colour";
        EXPECT_EQ(trk().u32ColorSetting, 16u);
        T_NAV_EDIT_vResetState();
    }
    // Up from the random colour gives the last colour back; saved, both
    // keys follow.
    s_nRand = 3;
    // SNRC and SNDC still hold 15 here, because the loop closed each screen by a reset and saved
    // nothing. The screen therefore opens on the last fixed colour again.
    T_NAV_EDIT_vTrackDefaultsSetup();
    cursor(DOWN, 2);
    cursor(RIGHT);
    cursor(DOWN);
    cursor(UP);
    EXPECT_FALSE(trk().bUseRandomColor);
    EXPECT_EQ(trk().u32ColorSetting, 15u);
    EXPECT_EQ(trk().u32ActualColor, 15u);
    cursor(DOWN);
    // The first Right leaves the colour value for the Save row, the second saves. SNRC gets the
    // setting, 16 for random, and SNDC the colour actually drawn, 3.
    cursor(RIGHT); // Save
    cursor(RIGHT);
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_EQ(*u("SNRC"), 16u);
    EXPECT_EQ(*u("SNDC"), 3u);
}

TEST_F(NavEditScreens, DefaultVisibilitySavesAsAllOnesAndLeavesTheRestAlone)
{
    setU("SNDV", 0);
    setU("SNDS", 1);
    T_NAV_EDIT_vTrackDefaultsSetup();
    cursor(RIGHT);
    cursor(DOWN); // visible
    EXPECT_TRUE(trk().bVisible);
    exitKey();
    // Changes the style behind the open screen, which loaded 1. If saving wrote back every row,
    // SNDS would return to 1; that it stays 3 shows that only changed rows are written.
    setU("SNDS", 3); // another writer meanwhile
    exitKey();       // asks
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(*u("SNDV"), 0xFFFFFFFFu);
    EXPECT_EQ(*u("SNDS"), 3u) << "the style was not changed here";
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
}

TEST_F(NavEditScreens, AVisibilityChangeRedrawsTheChartForASavedTrackOnly)
{
    const S32 slot = T_NAV_nAddTrack(navr::track(5, "TRK").get(), 4242, "TRK", FALSE);
    ASSERT_GE(slot, 0);
    T_NAV_vSetTrackVisibility((U32)slot, TRUE);
    setB("SCTV", true);
    struct Case {
        const char* what;
        bool saved;
        std::vector<CURSOR_POSITION> toVisibility;
        U32 reRenders;
    };
    // The saved track's screen opens one row above Visibility and so needs a Down; the current
    // track's screen opens on it.
    const Case cases[] = {
        {"saved track", true, {DOWN}, 1},
        {"current track", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.saved)
            T_NAV_EDIT_vEditTrackSetup((U32)slot, onSave, onCancel, &Title);
        else
            T_NAV_EDIT_vCurrentTrackAppearanceSetup();
        for (CURSOR_POSITION e : c.toVisibility)
            cursor(e);
        ASSERT_EQ(trk().eState, TRK_EDIT_VISIBILITY);
        cursor(RIGHT);
        cursor(UP); // hidden
        exitKey();
        // Read after the value has been left and just before the exit that asks, so the difference
        // counts only the redraws caused by saving.
        const U32 before = navchart::reRenders();
        exitKey();
        ASSERT_TRUE(answer(true));
        EXPECT_EQ(navchart::reRenders() - before, c.reRenders);
        // A saved track keeps its visibility in the track store and reports through the callback.
        // The current track writes the SCTV setting and was opened without callbacks.
        if (c.saved) {
            EXPECT_FALSE(T_NAV_bGetTrackVisibility((U32)slot));
            EXPECT_EQ(s_calls, (std::vector<std::string>{"save " + std::to_string(slot)}));
        } else {
            EXPECT_EQ(b("SCTV"), std::optional<bool>(false));
        }
    }
}

TEST_F(NavEditScreens, ExitWithNothingChangedClosesEveryTrackScreenWithoutAQuestion)
{
    const S32 slot = T_NAV_nAddTrack(navr::track(5, "TRK").get(), 4242, "TRK", FALSE);
    ASSERT_GE(slot, 0);
    for (int screen = 0; screen < 3; ++screen) {
        SCOPED_TRACE(screen);
        s_calls.clear();
        if (screen == 0)
            T_NAV_EDIT_vCurrentTrackAppearanceSetup();
        else if (screen == 1)
            T_NAV_EDIT_vTrackDefaultsSetup();
        else
            T_NAV_EDIT_vEditTrackSetup((U32)slot, onSave, onCancel, &Title);
        // Entering a value and leaving it again untouched must not count as a change. The two
        // settings screens take no callbacks, so only the third is expected to report a cancel.
        cursor(RIGHT);
        exitKey(); // out of the value
        exitKey();
        EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
        EXPECT_FALSE(answer(false)) << "no question";
        EXPECT_EQ(s_calls, screen == 2 ? std::vector<std::string>{"cancel " + std::to_string(slot)}
                                       : std::vector<std::string>{});
    }
}

// ---- The route editor ----

class NavRouteEdit : public NavEditScreens {
protected:
    // Sorting by name makes entry n of the waypoint list the same as w[n], which add() and the
    // expected point lists rely on. The route starts zeroed, so it has no points and open() lands
    // in the list of all waypoints.
    void SetUp() override
    {
        NavEditScreens::SetUp();
        setU("SNWS", 0); // by name: WP0 .. WP7 in order
        ROUTE r = {};
        strncpy(r.sName, "R", sizeof r.sName);
        r.u32DateTime = T0;
        slot = T_NAV_u16RouteAdd(&r);
        ASSERT_NE(slot, navg::NONE);
    }
    // Fits only a route without points: once it has some, Right on Waypoints enters the route's
    // own list and the assertion on the state fails.
    void open()
    {
        T_NAV_EDIT_vEditRouteSetup(slot, onSave, onCancel, &Title);
        ASSERT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_ROUTE);
        cursor(DOWN);  // Waypoints
        cursor(RIGHT); // All (the route is empty)
        ASSERT_EQ(rte().eState, RTE_EDIT_WPTS_ALL);
        clicks();
    }
    // Adds entry n of the list of all waypoints (back in it afterwards).
    Clicks add(S32 n)
    {
        // Walks the list from wherever the last call left it. n must be an entry the list has,
        // since the loops end only when the position reaches it.
        while (rte().nPosition < n)
            cursor(DOWN);
        while (rte().nPosition > n)
            cursor(UP);
        // Drops the clicks of the walk, so the result tells about the adding alone. If the key
        // moved the focus to the route's list, Left brings it back for the next call.
        clicks();
        cursor(RIGHT);
        const Clicks c = clicks();
        if (rte().eState == RTE_EDIT_WPTS_RTE)
            cursor(LEFT);
        return c;
    }
    std::vector<U16> points()
    {
        // Only the first nCount entries belong to the route, so the rest of the array is left out.
        return std::vector<U16>(rte().Route.anWaypoint, rte().Route.anWaypoint + rte().Route.nCount);
    }
    U16 slot = navg::NONE;
};

TEST_F(NavRouteEdit, FiftyPointsAtMostAndNoWaypointTwiceInARow)
{
    open();
    EXPECT_EQ(add(0), GOOD);
    EXPECT_EQ(add(0), BAD) << "the same waypoint twice in a row";
    EXPECT_EQ(add(1), GOOD);
    EXPECT_EQ(add(0), GOOD) << "again later is fine";
    EXPECT_EQ(points(), (std::vector<U16>{w[0], w[1], w[0]}));
    // Odd i adds entry 3 and even i entry 2, so no neighbours are equal, and the first one, 3,
    // differs from the 0 before it. Three points and 47 more make 50.
    for (S32 i = 3; i < 50; ++i)
        ASSERT_EQ(add(i % 2 == 0 ? 2 : 3), GOOD) << i;
    EXPECT_EQ(rte().Route.nCount, 50u);
    // The last point added was entry 3, so entry 4 is no repeat and the refusal can only come from
    // the limit.
    EXPECT_EQ(add(4), BAD) << "the 51st";
    EXPECT_EQ(rte().Route.nCount, 50u);
}

TEST_F(NavRouteEdit, ThePointMenuMovesAndDeletes)
{
    open();
    add(0);
    add(1);
    cursor(LEFT);  // Waypoints
    cursor(RIGHT); // into the route's list, on the first point
    cursor(DOWN);  // the second
    cursor(RIGHT); // its menu opens on Up
    ASSERT_EQ(rte().eState, RTE_EDIT_MENU_UP);
    // Up swaps the point with the one before it, and the selection follows the moved point to
    // index 0. Up no longer applies there, so the menu moves on to Down.
    cursor(RIGHT);
    EXPECT_EQ(points(), (std::vector<U16>{w[1], w[0]}));
    EXPECT_EQ(rte().nRtePosition, 0);
    EXPECT_EQ(rte().eState, RTE_EDIT_MENU_DOWN) << "the first point has no Up";
    EXPECT_TRUE(rte().bDirty);

    // Deleting down to nothing goes back to the list of all waypoints.
    cursor(DOWN); // Delete
    // Removes w[1], which the move had put first. The menu stays on Delete for the remaining
    // point, so the same key can be pressed again.
    cursor(RIGHT);
    EXPECT_EQ(points(), (std::vector<U16>{w[0]}));
    EXPECT_EQ(rte().eState, RTE_EDIT_MENU_DEL);
    cursor(RIGHT);
    EXPECT_TRUE(points().empty());
    EXPECT_EQ(rte().eState, RTE_EDIT_WPTS_ALL);
}

TEST_F(NavRouteEdit, RightPastTheLastNameCharacterGoesToSave)
{
    T_NAV_EDIT_vEditRouteSetup(slot, onSave, onCancel, &Title);
    cursor(RIGHT);
    cursor(RIGHT, 18);
    EXPECT_EQ(rte().eState, RTE_EDIT_NAME_VALUE);
    EXPECT_EQ(rte().nPosition, 18);
    cursor(RIGHT);
    EXPECT_EQ(rte().eState, RTE_EDIT_SAVE);
    // Positions 0 to 18 are nineteen characters. Unlike the waypoint's name, this one keeps its
    // full length when the cursor leaves it.
    EXPECT_EQ(strlen(rte().Route.sName), 19u);
}

TEST_F(NavRouteEdit, FewerThanTwoPointsCannotBeSavedAndLeavingOffersToDiscard)
{
    open();
    add(2);
    cursor(LEFT); // Waypoints
    cursor(DOWN); // Save
    ASSERT_EQ(rte().eState, RTE_EDIT_SAVE);
    clicks();
    cursor(RIGHT);
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(notes(), (std::vector<std::string>{"Can't Save Incomplete Route"}));
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_ROUTE);
    exitKey();
    // This question is about discarding, so its answers are reversed from the save questions of
    // the other screens: no goes on editing, yes closes with a cancel.
    ASSERT_TRUE(answer(false)) << "asked to discard";
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_ROUTE) << "no keeps editing";
    exitKey();
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"cancel " + std::to_string(slot)}));

    // With two points the route is stored.
    s_calls.clear();
    // The discarded point was not stored, so the route is still empty, as open() needs.
    open();
    add(2);
    add(3);
    cursor(LEFT);
    cursor(DOWN);
    cursor(RIGHT);
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"save " + std::to_string(slot)}));
    ROUTE stored = {};
    T_NAV_vCopyRoute(slot, &stored);
    EXPECT_EQ(std::vector<U16>(stored.anWaypoint, stored.anWaypoint + stored.nCount),
              (std::vector<U16>{w[2], w[3]}));
}

// ---- The leg table ----

TEST_F(NavRouteEdit, LegBearingsAreMagneticOnlyWithAVariation)
{
    ROUTE r = {};
    T_NAV_vCopyRoute(slot, &r);
    r.nCount = 3;
    r.anWaypoint[0] = w[0];
    r.anWaypoint[1] = w[1]; // 1 km north
    r.anWaypoint[2] = w[0]; // and back
    ASSERT_TRUE(T_NAV_bSaveRoute(slot, &r, TRUE));
    struct Case {
        const char* what;
        U32 headingUnits;
        bool variation;
        double first, second; // degrees
    };
    // The variation is subtracted from the true bearing: 0 - 10 reads as 350 and 180 - 10 as 170.
    // With the variation expired, the magnetic setting shows the true bearings.
    const Case cases[] = {
        {"true", U_DEG_TRUE, true, 0.0, 180.0},
        {"magnetic with a variation", U_DEG_MAGNETIC, true, 350.0, 170.0},
        {"magnetic without one", U_DEG_MAGNETIC, false, 0.0, 180.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setU("SUHD", c.headingUnits);
        if (c.variation)
            setF("IMGV", 10.0f);
        else
            expire("IMGV");
        T_NAV_EDIT_vRouteInfoSetup(slot, &Title);
        const NAV_RTE_INFO& info = *T_NAV_EDIT_pRouteInfo();
        // Adding 360 and taking the remainder puts a bearing such as -10 at 350, and a full 360 at
        // 0.
        EXPECT_NEAR(std::fmod(info.fBRG[0] + 360.0, 360.0), c.first, 0.05);
        EXPECT_NEAR(info.fBRG[1], c.second, 0.05);
        // The second leg is the first one travelled back, so the two lengths must agree.
        EXPECT_NEAR(info.fDTG[0], info.fDTG[1], 1e-6);
        EXPECT_GT(info.fDTG[0], 0.0);
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(NavRouteEdit, TheLegTableDrawsNothingBelowItsList)
{
    // A route longer than the nine rows: its ninth row is a point with a
    // leg after it, which would stand below the list.
    ROUTE r = {};
    T_NAV_vCopyRoute(slot, &r);
    r.nCount = 12;
    // Reuses the eight waypoints in turn. 7 is followed by 0, so no point repeats its neighbour.
    for (int i = 0; i < 12; ++i)
        r.anWaypoint[i] = w[i % 8];
    ASSERT_TRUE(T_NAV_bSaveRoute(slot, &r, TRUE));
    T_NAV_EDIT_vRouteInfoSetup(slot, &Title);
    // Only pixels of exactly this text colour are counted, so the background fill does not add to
    // the total.
    const COLOR text = COLOR_colorRead(&gCOLOR_pcolColorTable[131]);
    // Scrolling puts a different point in the ninth row, so the strip is checked at three list
    // positions, each on a fresh page.
    for (int down = 0; down < 3; ++down) {
        SCOPED_TRACE("list moved down " + std::to_string(down));
        gt::TestBitmap page(800, 600, 0x1234);
        T_NAV_EDIT_vRender(page, nullptr);
        // Between the footer (up to y 84) and the list box (from y 109),
        // left of the scroll tab: nothing but the background.
        int inked = 0;
        for (int y = 86; y < 109; ++y)
            for (int x = 210; x < 515; ++x)
                inked += page.at(x, y) == text;
        EXPECT_EQ(inked, 0) << "text drawn between the list and the footer";
        cursor(DOWN);
    }
}

TEST_F(NavRouteEdit, TheBoatRowHasALegOnlyWhileTheBoatIsKnown)
{
    ROUTE r = {};
    T_NAV_vCopyRoute(slot, &r);
    r.nCount = 2;
    r.anWaypoint[0] = w[0];
    r.anWaypoint[1] = w[1];
    ASSERT_TRUE(T_NAV_bSaveRoute(slot, &r, TRUE));
    setU("SUHD", U_DEG_TRUE);
    // The boat's position is given twice, as a projected point and as degrees in ILTD and ILND;
    // the leg needs both forms.
    boatAt(at(0, 0)); // 1 km south of WP0
    setF("ILTD", 34.0f);
    setF("ILND", -84.0f);
    T_NAV_EDIT_vRouteInfoSetup(slot, &Title);
    double bearing = -1.0, distance = -1.0;
    ASSERT_TRUE(T_NAV_EDIT_bBoatLeg(&bearing, &distance));
    EXPECT_NEAR(std::fmod(bearing + 360.0, 360.0), 0.0, 0.05);
    // The boat is as far from WP0 as WP0 is from WP1, so the first leg serves as the measure. One
    // percent is allowed between the two distances.
    EXPECT_NEAR(distance, T_NAV_EDIT_pRouteInfo()->fDTG[0], T_NAV_EDIT_pRouteInfo()->fDTG[0] * 0.01);
    // All four values are set afresh before one is expired, so each pass has exactly one missing
    // and shows that this one alone is enough to drop the leg.
    for (const char* k : {"ILAT", "ILON", "ILTD", "ILND"}) {
        SCOPED_TRACE(k);
        boatAt(at(0, 0));
        setF("ILTD", 34.0f);
        setF("ILND", -84.0f);
        expire(k);
        EXPECT_FALSE(T_NAV_EDIT_bBoatLeg(&bearing, &distance));
    }
    // The table scrolls up to the boat's row and no further.
    clicks();
    cursor(UP);
    EXPECT_EQ(clicks(), BAD);
    cursor(DOWN);
    EXPECT_EQ(clicks(), BAD) << "both points fit on one page";
    exitKey();
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_NONE);
}

// ---- Pictures ----

TEST_F(NavEditScreens, TheWaypointEditorIsDrawnAsItsPicture)
{
    // Depth, icon and time are fixed here because they appear in the picture, which must not
    // depend on how the shared world fills in a waypoint.
    WAYPOINT wp = waypoint(w[2]);
    wp.u16Depth = 1250;
    wp.u8Icon = 12;
    wp.u32DateTime = T0;
    T_NAV_vSaveWaypoint(w[2], &wp, TRUE, FALSE);
    setU("SIPF", F_DD_MM_MMM);
    openWaypoint(w[2]);
    cursor(DOWN);
    cursor(RIGHT);
    // Two Rights go from the letter to index 3, so the picture shows the cursor on the units of
    // degrees.
    cursor(RIGHT, 2);
    gt::TestBitmap page(800, 600, 0x1234);
    T_NAV_EDIT_vRender(page, nullptr);
    gt::expectGolden(page, "nav/tests/golden", "nav_edit_waypoint");
}

TEST_F(NavEditScreens, TheDefaultTrackScreenShowsTheRandomColourAsAStrip)
{
    // The same number as the stored colour in SNDC, so the strip looks the same whether the screen
    // uses the stored colour or draws a new one. SNRC at 16 selects the random colour.
    s_nRand = 4;
    setU("SNDV", 0xFFFFFFFF);
    setU("SNDS", 3);
    setU("SNRC", 16);
    setU("SNDC", 4);
    T_NAV_EDIT_vTrackDefaultsSetup();
    cursor(DOWN, 2);
    cursor(RIGHT);
    gt::TestBitmap page(800, 600, 0x1234);
    T_NAV_EDIT_vRender(page, nullptr);
    gt::expectGolden(page, "nav/tests/golden", "nav_edit_track_defaults");
}

} // namespace
