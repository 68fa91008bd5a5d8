// The group manager's copies ("Save As"), its route and trolling-motor
// track operations, and the entry points the navigation uses: what each
// leaves in the store, in the manager's list and in the data store.
#include "nav/manager/t_nav_group_dialogs.h"
#include "nav/manager/t_nav_group_edit.h"
#include "nav/manager/t_nav_group_entry.h"
#include "nav/manager/t_nav_group_route.h"
#include "nav/manager/t_nav_group_rumbrel.h"
#include "nav/manager/t_nav_group_save.h"
#include "nav/manager/t_nav_group_saveas.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_mob.h"
#include "nav/data/t_nav_link.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/u_nav.h"
#include "nav/tests/nav_core_world.h"
#include "nav/tests/nav_group_manager_fixture.h"
#include "ui/u_stevrin_motor.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace navgm;
using navgm::NONE;

// Yields null both when no popup is recorded and when the recorded one is no longer active, so a
// stale window reads as closed. The cast goes by the base window alone and checks no type, so a
// caller must know that an edit window is open before it touches pEditFields.
POPUP_EDIT_WINDOW* win(void)
{
    POPUP_WINDOW* w = T_NAV_GROUP_pGetState()->s_pPopupWindow;
    return w != nullptr && w->bActive ? reinterpret_cast<POPUP_EDIT_WINDOW*>(w) : nullptr;
}

// With no active window the title is the empty string, so a check on the title also proves that
// the window opened, without a null dereference.
std::string title(void) { return win() != nullptr ? T_NAV_GROUP_pcText(*win()->strTitle) : ""; }

// Tests call this both to check messages and, with the result ignored, to discard earlier ones.
// They count on each read emptying the mailbox. Mails with another command are dropped from the
// result.
std::vector<std::string> raisedTexts(void)
{
    std::vector<std::string> out;
    for (const navw::AlarmMail& m : navw::alarmMails())
        if (m.cmd == CMD_ID_SET_ALARM)
            out.push_back(m.text);
    return out;
}

// A name that fills its 12 bytes may have no terminating zero, so the length is capped at 12
// instead of being searched for with strlen.
std::string name12(const char* p) { return std::string(p, strnlen(p, 12)); }

// Packs four characters with the first in the lowest byte: "SWID" (0x53, 0x57, 0x49, 0x44) gives
// 0x44495753. The U8 casts keep a char above 0x7F from sign-extending into the other bytes. The
// string must hold at least four characters.
FOURCHARID key4(const char* s)
{
    return (U32)(U8)s[0] | (U32)(U8)s[1] << 8 | (U32)(U8)s[2] << 16 | (U32)(U8)s[3] << 24;
}

U32 u32Key(const char* key, U32 missing = 0xDEAD)
{
    // The fetch result is ignored: if nothing is written to v, the marker 0xDEAD comes back and a
    // comparison with a real value fails visibly.
    U32 v = missing;
    H_DATABASE_bFetchU32(key4(key), &v, nullptr, nullptr);
    return v;
}

void setU32(const char* key, U32 v)
{
    H_DATABASE_bUpdateEverythingU32(key4(key), v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// A key is written and fetched with the same type throughout: SWID goes in as S32 here and
// DefaultNames reads it back with the S32 fetch.
void setS32(const char* key, S32 v)
{
    H_DATABASE_bUpdateEverythingS32(key4(key), v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

ROUTE route(const char* name, const std::vector<U16>& points)
{
    // Zero-initialised, so the waypoint slots beyond nCount hold 0. The loop has no bounds check,
    // so points must fit into anWaypoint; the largest route built here has 50.
    ROUTE r{};
    r.nCount = (U32)points.size();
    // A fixed time that the route copy test looks for in the copy.
    r.u32DateTime = 1000;
    // strncpy pads a short name with zeros and leaves a name that fills the array without a
    // terminator, which is why names are read back through name12.
    std::strncpy(r.sName, name, sizeof r.sName);
    for (size_t i = 0; i < points.size(); ++i)
        r.anWaypoint[i] = points[i];
    return r;
}

std::vector<U16> routePoints(U16 id)
{
    // The low 11 bits of an item id are the slot number and the bits above them are masked off.
    // The points are returned by value, so a later change in the store does not alter what a test
    // has already read.
    const ROUTE* r = T_NAV_pGetRoute(id & 0x07FF);
    return std::vector<U16>(r->anWaypoint, r->anWaypoint + r->nCount);
}

class GroupOps : public OpenGroupManager {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that the entries below are changed on top of it and
        // savedHooks records the hooks it leaves in place.
        OpenGroupManager::SetUp();
        // Values that one test stores, such as the SUHD unit or the IMGV variation, would
        // otherwise carry over into the next one.
        for (const char* k : {"SWID", "SGID", "SWDI", "STOS", "SIPF", "SUHD", "IMGV", "ICIT", "CVEW"})
            H_DATABASE_vDeleteEntry(key4(k));
        H_DATABASE_bUpdateEverythingU32(FCID("TALR"), navw::ALARM_BOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER);
        *T_NAV_GROUP_pEditWindowState() = NAV_GROUP_EDIT_STATE{};
        // The whole hook table is copied and one entry replaced, so the other hooks keep working.
        // TearDown puts the saved table back.
        savedHooks = *T_NAV_TWR_pGetHooks();
        T_NAV_TWR_HOOKS h = savedHooks;
        h.pfnGetDefaultWaypointName = T_NAV_GROUP_pGetDefaultWaypointName;
        T_NAV_TWR_vInstallHooks(&h);
        T_NAV_LINK_UNLINKED_vClearCalls();
        raisedTexts();
    }
    void TearDown() override
    {
        // HandOversCloseTheManager ends with MOB navigation still running; it has to stop here or
        // it would affect later tests.
        if (T_NAV_bIsMOBInProgress())
            T_NAV_vStopMOB();
        T_NAV_TWR_vInstallHooks(&savedHooks);
        T_NAV_LINK_UNLINKED_vClearCalls();
        raisedTexts();
        // The neighbours' mailboxes a test published, and their mails.
        for (const char* k : {"TMNU", "TVUE", "TKBD", "ILAT", "ILON"})
            H_DATABASE_vDeleteEntry(key4(k));
        for (MBOX m : {navw::MENU_BOX, navw::VIEW_BOX, navw::KEYBOARD_BOX})
            navw::drain(m);
        OpenGroupManager::TearDown();
    }
    // Confirms the open window as its keys do: the update, then the save
    // when the update lets it.
    bool confirmWith(const char* name)
    {
        POPUP_EDIT_WINDOW* w = win();
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return false;
        // Field 0 is the name in the windows confirmed this way. The copy is unchecked, so the
        // name must fit into value_string.
        std::strcpy(w->pEditFields[0].value_string, name);
        // A refusal by the update leaves the window open and skips the save, so a false result
        // means that nothing was handed to pSaveFunc.
        if (!w->pUpdateDataFunc(w))
            return false;
        // Cleared before the save runs, so win() gives null afterwards unless the save itself
        // opens another window.
        w->parent.bActive = FALSE;
        w->pSaveFunc(w->pData, w->u32Index);
        return true;
    }
    // The click a call outside the keys gave.
    template <typename F> std::string clicksOf(F fn)
    {
        // Clicks given before fn, for instance while the test was opening the manager, must not
        // count as its result.
        drainClicks();
        fn();
        const bool good = L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0;
        // Both semaphores are polled even when the first one was given, so neither click is left
        // for a later call. If both were given, "bad" wins; with neither the result is empty.
        const bool bad = L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0;
        return bad ? "bad" : good ? "good" : "";
    }
    void highlight(U16 id)
    {
        GROUP_MGR_STATE& s = *T_NAV_GROUP_pEditState();
        const U16 c = s.s_u16CurrentGroupID;
        if (T_NAV_GROUP_bIsRouteItem(c))
            T_NAV_GROUP_bEnterRoute(c, id);
        else
            T_NAV_GROUP_bEnterGroup(c, id);
        ASSERT_EQ(highlighted(), id);
    }
    T_NAV_TWR_HOOKS savedHooks{};
};

// ---- Save As ----

TEST_F(GroupOps, SaveAsRefusesTheSourcesOwnNameEvenWithTrailingSpaces)
{
    const U16 w = waypoint("Dock");
    const U16 r = routeItem(2, route("Harbour", {w}));
    const U16 t = trackItem(4, "Trk");
    linkRoot({w, r, t});
    struct Case {
        const char* what;
        U16 item;
        void (*open)(U32);
        const char* name;
    } cases[] = {
        {"track", t, T_NAV_GROUP_vSaveAsTrack, "Trk "},
        {"route", r, T_NAV_GROUP_vSaveAsRoute, "Harbour  "},
        {"waypoint", w, T_NAV_GROUP_vSaveAsWaypoint, "Dock"},
    };
    // "Trk " and "Harbour  " differ from the stored names in trailing spaces alone, so a plain
    // byte comparison would accept them. The waypoint case covers the exact name.
    for (const Case& c : cases) {
        open(ROOT, MODE_BROWSE, c.item);
        c.open(0);
        ASSERT_NE(win(), nullptr) << c.what;
        EXPECT_FALSE(confirmWith(c.name)) << c.what;
        // Exactly one message is expected in each pass, which holds because the previous pass has
        // already read its own.
        EXPECT_EQ(raisedTexts(), std::vector<std::string>{"You must specify a new name"}) << c.what;
        EXPECT_EQ(list().size(), 3u) << c.what << ": nothing new listed";
    }
}

TEST_F(GroupOps, WaypointCopyInAShownRouteIsAppendedAndHighlighted)
{
    const U16 a = waypoint("A"), b = waypoint("B");
    const U16 r = routeItem(1, route("R1", {a, b}));
    linkRoot({a, b, r});
    // The manager is opened inside the route, not in the root, so the container that receives the
    // copy is the route itself.
    open(r, MODE_BROWSE, a);
    T_NAV_GROUP_vSaveAsWaypoint(0);
    ASSERT_EQ(title(), "Save as Waypoint");
    ASSERT_TRUE(confirmWith("A copy"));
    // Starting from {a, b}, the expected result is {a, b, copy}. The copy's id is not known
    // beforehand, so it is taken from the third place and then matched with the highlight.
    const std::vector<U16> points = routePoints(r);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], a) << "the source stays where it was";
    EXPECT_EQ(points[1], b);
    EXPECT_EQ(highlighted(), points[2]);
    EXPECT_EQ(name12(slot(0, points[2]).sName), "A copy");
    EXPECT_EQ(slot(0, points[2]).pt.x, slot(0, a).pt.x);
}

TEST_F(GroupOps, RouteCopyListsTheSameWaypointsAndBecomesTheEditBackup)
{
    const U16 a = waypoint("A"), b = waypoint("B");
    const U16 r = routeItem(0, route("R1", {a, b}));
    linkRoot({a, b, r});
    open(ROOT, MODE_BROWSE, r);
    T_NAV_GROUP_vSaveAsRoute(0);
    ASSERT_TRUE(confirmWith("R2"));
    // The save returns no id; the highlight is what identifies the new route, and the check
    // against r proves that it has moved off the source.
    const U16 copy = highlighted();
    ASSERT_TRUE(T_NAV_GROUP_bIsRouteItem(copy));
    ASSERT_NE(copy, r);
    EXPECT_EQ(routePoints(copy), (std::vector<U16>{a, b})) << "the ids, not copies of the waypoints";
    EXPECT_EQ(name12(T_NAV_pGetRoute(copy & 0x7FF)->sName), "R2");
    // The source's time of 1000 comes along with the copy instead of being set anew.
    EXPECT_EQ(T_NAV_pGetRoute(copy & 0x7FF)->u32DateTime, 1000u);
    EXPECT_EQ(T_NAV_GROUP_pSaveBackups()->s_u16RouteIndexBackupForEdit, copy);
    EXPECT_EQ(routePoints(r), (std::vector<U16>{a, b}));
}

TEST_F(GroupOps, TrackCopyTakesThePointsAndTheDrawingAndLeavesTheSourceHighlighted)
{
    auto t = std::make_unique<TRACK>();
    U_NAV_vClearTrack(t.get());
    // Five points run from (1000, 2000) to (1040, 2020). No two share a coordinate, so a copy that
    // started or ended at the wrong point would show in ptFirst or ptLast.
    for (S32 i = 0; i < 5; ++i)
        U_NAV_vAddTrackPoint(t.get(), {1000 + 10 * i, 2000 + 5 * i}, (U16)(30 + i), FALSE);
    const S32 s = T_NAV_nAddTrack(t.get(), 4242, "Trk", FALSE);
    ASSERT_GE(s, 0);
    // Style 2, colour 9 and the hidden state are set on the source before the copy is made; the
    // checks at the end look for the same three values in the copy.
    ASSERT_TRUE(T_NAV_bSetTrackStyle((U32)s, 2));
    ASSERT_TRUE(T_NAV_bSetTrackColor((U32)s, 9));
    T_NAV_vSetTrackVisibility((U32)s, FALSE);
    // Builds the track's item id by hand: the track bit 0x8000, the unit's bits, and the slot.
    // With unit bits of zero, slot 3 would give 0x8003.
    const U16 src = (U16)(0x8000 | T_NAV_GROUP_DATA_u16Getu7UnitID() | (U16)s);
    linkRoot({src});
    open(ROOT, MODE_BROWSE, src);
    T_NAV_GROUP_vSaveAsTrack(0);
    ASSERT_EQ(title(), "Save as Track");
    ASSERT_TRUE(confirmWith("Trk copy"));

    EXPECT_EQ(highlighted(), src) << "the source stays highlighted";
    ASSERT_EQ(list().size(), 2u);
    // The highlight stays on the source, so it cannot lead to the copy. The copy is found instead
    // as the occupied slot that is not the source's, which works while the store holds just these
    // two tracks.
    S32 c = -1;
    for (U32 i = 0; i < NAV_TRACK_SLOTS; ++i)
        if ((S32)i != s && T_NAV_pGetTrackHeader(i)->u16Count != 0)
            c = (S32)i;
    ASSERT_GE(c, 0) << "no copy stored";
    const TRACK_HEADER& h = *T_NAV_pGetTrackHeader((U32)c);
    EXPECT_EQ(name12(h.sName), "Trk copy");
    EXPECT_EQ(name12(T_NAV_pGetTrackHeader((U32)s)->sName), "Trk");
    EXPECT_EQ(h.u16Count, 5u);
    EXPECT_EQ(h.ptFirst.x, T_NAV_pGetTrackHeader((U32)s)->ptFirst.x);
    EXPECT_EQ(h.ptLast.y, T_NAV_pGetTrackHeader((U32)s)->ptLast.y);
    EXPECT_EQ(T_NAV_nGetTrackStyle((U32)c), 2u);
    EXPECT_EQ(T_NAV_nGetTrackColor((U32)c), 9u);
    EXPECT_FALSE(T_NAV_bGetTrackVisibility((U32)c));
    // The copy's file holds the points.
    const TRACK* loaded = T_NAV_NVRAM_pLoadTrack(c);
    // The count is read before the release, since the loaded track must not be used after it. A
    // failed load counts as 0 points and fails the check below, while the release still runs.
    const U16 n = loaded != nullptr ? loaded->u16Count : 0;
    T_NAV_NVRAM_vReleaseTrack();
    EXPECT_EQ(n, 5u);
}

TEST_F(GroupOps, EmptyWaypointCopyNameTakesTheNextDefaultName)
{
    // The default name comes from the counter in SWID: 41 is raised to 42 and padded to three
    // digits, giving WP042. SetUp installs the hook that makes this name.
    setS32("SWID", 41);
    const U16 w = waypoint("Dock");
    linkRoot({w});
    open(ROOT, MODE_BROWSE, w);
    T_NAV_GROUP_vSaveAsWaypoint(0);
    ASSERT_TRUE(confirmWith(""));
    const U16 copy = highlighted();
    ASSERT_NE(copy, w);
    EXPECT_EQ(name12(slot(0, copy).sName), "WP042");
    EXPECT_EQ(name12(slot(0, w).sName), "Dock");
}

// ---- Route info and editing ----

TEST_F(GroupOps, RouteInfoComputesOneLegPerPairOfPoints)
{
    struct Case {
        const char* what;
        int points;
        U16 shown;
    } cases[] = {{"two points", 2, 1}, {"fifty points", 50, 8}};
    for (const Case& c : cases) {
        std::vector<U16> ws;
        // The points lie 1000 apart along the y axis with x fixed at 0, so each leg runs due north
        // and its bearing is near 0.
        for (int i = 0; i < c.points; ++i)
            ws.push_back(waypoint(("P" + std::to_string(i)).c_str(), 1000, POINT{0, 1000 * i}));
        const U16 r = routeItem(3, route("Long", ws));
        linkRoot({r, waypoint("x"), waypoint("y")});
        open(ROOT, MODE_BROWSE, r);
        T_NAV_GROUP_vRouteInfo(0);
        ASSERT_EQ(title(), "Show Route Information") << c.what;
        const NAV_GROUP_ROUTE_INFO* info = T_NAV_GROUP_pRouteInfo();
        EXPECT_EQ(info->u16Count, c.points) << c.what;
        // Two points make one leg and one shown row. Fifty points make 49 legs but 8 shown rows,
        // so the loop below checks that legs beyond the shown ones are computed too.
        EXPECT_EQ(info->u16Shown, c.shown) << c.what;
        for (int k = 0; k + 1 < c.points; ++k) {
            EXPECT_NEAR(info->afBearing[k], 0.0, 0.5) << c.what << " leg " << k;
            EXPECT_GT(info->afLength[k], 500.0f) << c.what << " leg " << k;
        }
        EXPECT_EQ(press(KEY_EXIT), "good");
        EXPECT_EQ(win(), nullptr) << c.what;
        // The next case stores its own waypoints and route, so the manager is reset and slot
        // numbering starts again from 1.
        vResetManager();
        nextSlot = 1;
    }
}

TEST_F(GroupOps, RouteInfoTurnsTrueBearingsMagneticWithTheVariation)
{
    const double d = 5000.0, rad = 5.0 * M_PI / 180.0;
    const U16 a = waypoint("A", 1000, POINT{0, 0});
    // Places B 5 degrees clockwise from north: 5000 sin 5° rounds to x = 436 and 5000 cos 5° to y
    // = 4981. Rounding to whole units moves the bearing far less than the tolerance of 0.5.
    const U16 b = waypoint("B", 1000, POINT{(S32)std::lround(d * std::sin(rad)), (S32)std::lround(d * std::cos(rad))});
    const U16 r = routeItem(0, route("R", {a, b}));
    linkRoot({r});
    struct Case {
        const char* what;
        U32 unit;
        double want;
    } cases[] = {{"true", 30, 5.0}, {"magnetic", 31, 355.0}};
    // The variation of 10 is stored in both passes. Unit 30 must ignore it and give 5; unit 31
    // subtracts it, and 5 - 10 = -5 has to wrap round to 355.
    for (const Case& c : cases) {
        setU32("SUHD", c.unit);
        H_DATABASE_bUpdateEverythingFloat(FCID("IMGV"), 10.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        open(ROOT, MODE_BROWSE, r);
        T_NAV_GROUP_vRouteInfo(0);
        EXPECT_NEAR(T_NAV_GROUP_pRouteInfo()->afBearing[0], c.want, 0.5) << c.what;
    }
}

TEST_F(GroupOps, ReorderMovesInsideTheRouteOnly)
{
    const U16 a = waypoint("A"), b = waypoint("B"), c3 = waypoint("C");
    const U16 r = routeItem(0, route("R", {a, b, c3}));
    linkRoot({r});
    struct Case {
        const char* what;
        U32 index, up;
        std::vector<U16> want;
    } cases[] = {
        {"first up", 0, 1, {a, b, c3}},
        {"last down", 2, 0, {a, b, c3}},
        {"middle up", 1, 1, {b, a, c3}},
        {"middle down", 1, 0, {a, c3, b}},
        {"past the end", 7, 1, {a, b, c3}},
    };
    // A move changes the stored route, so the order {a, b, c3} is restored before each pass. An up
    // of 1 swaps the point with the one before it, 0 with the one after. Index 1 up thus gives {b,
    // a, c3}, while a move off either end, or index 7 in a route of three, changes nothing.
    for (const Case& c : cases) {
        *T_NAV_pGetRoute(0) = route("R", {a, b, c3});
        open(r, MODE_REORDER_WAYPOINT_IN_ROUTE, a);
        T_NAV_GROUP_vRouteEditChangeWaypointOrder(c.index, c.up);
        EXPECT_EQ(routePoints(r), c.want) << c.what;
        EXPECT_EQ(list(), c.want) << c.what << ": the list follows";
    }
}

TEST_F(GroupOps, RouteEditingIsRefusedForTheNavigatedRouteAndAOnePointRouteOnlyClicks)
{
    const U16 a = waypoint("A"), b = waypoint("B");
    const U16 one = routeItem(0, route("One", {a}));
    const U16 two = routeItem(1, route("Two", {a, b}));
    linkRoot({one, two});

    open(one, MODE_BROWSE, a);
    // Having one point is not an error: the click is the good one and no message is raised, yet
    // reorder mode is not entered.
    EXPECT_EQ(clicksOf([] { T_NAV_GROUP_vRouteEditReorder(0); }), "good");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE) << "a single point has nowhere to go";

    // The navigated route has no name and holds just b, so what it has in common with Two is that
    // waypoint.
    s_tNavRoute.CurrentRoute = route("", {b});
    open(ROOT, MODE_BROWSE, two);
    EXPECT_EQ(clicksOf([] { T_NAV_GROUP_vAddRemoveRoute(0); }), "bad");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
    open(two, MODE_BROWSE, a);
    EXPECT_EQ(clicksOf([] { T_NAV_GROUP_vRouteEditReorder(0); }), "bad");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
    // One message for each of the two refusals, and none from the one-point route earlier in the
    // test.
    EXPECT_EQ(raisedTexts(), (std::vector<std::string>{"The selected data is in use and cannot be edited",
                                                       "The selected data is in use and cannot be edited"}));

    // An empty navigated route lifts the refusal, and the same call that was rejected above now
    // enters edit mode.
    s_tNavRoute.CurrentRoute = ROUTE{};
    open(ROOT, MODE_BROWSE, two);
    T_NAV_GROUP_vAddRemoveRoute(0);
    EXPECT_EQ(st().s_GroupMgrMode, MODE_EDIT_ROUTE);
    EXPECT_EQ(st().s_u16CurrentEditGroupID, two);
    EXPECT_STREQ(st().s_strLowSelectionBarText, "Save Two");
    // The route being edited is recorded in the save backups as well as in the manager's state.
    EXPECT_EQ(T_NAV_GROUP_pSaveBackups()->s_u16RouteIndexBackupForEdit, two);
}

// ---- Trolling-motor tracks ----

TEST_F(GroupOps, RumbrelSaveTrimsTheNameAndDropsAHiddenCursorTrack)
{
    struct Case {
        const char* what;
        const char* name;
        U8 visible;
        const char* wantName;
        U32 wantCursor;
    } cases[] = {
        {"hidden cursor track", "Lake", 0, "Lake", NONE},
        {"shown cursor track", "Lake", 1, "Lake", 3},
        {"blank name", "    ", 1, " ", 3},
    };
    // ICIT holds 3, the number of the track being edited. Saving that track as hidden must reset
    // ICIT to NONE, while a visible one keeps the 3. The name of four blanks is trimmed to a
    // single space and not to an empty string.
    for (const Case& c : cases) {
        const U16 id = rumbrelItem(3, "Old");
        setU32("ICIT", 3);
        T_NAV_GROUP_vEditSelectedRumbrel_Setup(3, TRUE);
        ASSERT_EQ(title(), "Edit Rumbrel") << c.what;
        // Field 1 carries the visibility as a raw byte 0 or 1 in its first character, not as the
        // text "0" or "1".
        win()->pEditFields[1].value_string[0] = (char)c.visible;
        ASSERT_TRUE(confirmWith(c.name)) << c.what;
        EXPECT_EQ(win(), nullptr);
        EXPECT_EQ(name12(T_NAV_pGetRumbrelHeader(3)->sName), c.wantName) << c.what;
        EXPECT_EQ(T_NAV_bGetRumbrelVisibility(3) ? 1 : 0, c.visible) << c.what;
        EXPECT_EQ(u32Key("ICIT"), c.wantCursor) << c.what;
        (void)id;
    }
}

TEST_F(GroupOps, NavigatingToATrackEndClosesTheManagerAndShowsTheChart)
{
    const U16 t = rumbrelItem(5, "Trk");
    linkRoot({t});
    struct Case {
        const char* what;
        void (*action)(U32);
        U32 toStart;
    } cases[] = {{"end", T_NAV_GROUP_vNavToRumbrelEnd, 0}, {"start", T_NAV_GROUP_vNavToRumbrelStart, 1}};
    for (const Case& c : cases) {
        // Requests recorded in the first pass would otherwise make the count of one below fail in
        // the second.
        T_NAV_LINK_UNLINKED_vClearCalls();
        // A starting view other than the expected one, so that the check on CVEW proves a change.
        setU32("CVEW", 33);
        open(ROOT, MODE_BROWSE, t);
        GROUP_MGR_STATE& s = *T_NAV_GROUP_pEditState(); // the track's row highlighted
        // The action takes its track from the highlighted row, so a one-row list is written
        // straight into the state with index 0 pointing at that row.
        s.s_u16ShowItemIDs[0] = t;
        s.s_u16ShowItemsCount = 1;
        s.s_u16HighlightIndex = 0;
        c.action(0);
        EXPECT_EQ(st().s_InputState, STATE_SLEEP) << c.what;
        EXPECT_EQ(u32Key("CVEW"), CHART_VIEW_PRIORITY) << c.what;
        const auto req = T_NAV_LINK_UNLINKED_vRequests();
        ASSERT_EQ(req.size(), 1u) << c.what;
        EXPECT_EQ(req[0].u32Command, (U32)ST_CMD_GOTO_RUMBREL) << c.what;
        // The request carries the track's slot number 5, not its item id with the type and unit
        // bits.
        EXPECT_EQ(req[0].u32ItemIndex, 5u) << c.what;
        EXPECT_EQ(req[0].u32Flag, c.toStart) << c.what;
    }
}

// ---- Entry points ----

TEST_F(GroupOps, OneWaypointFromTheNavigationOpensUnlessItIsNavigated)
{
    const U16 w = waypoint("Dock");
    WAYPOINT mob = wp(WP_STATUS_MOB, 10, 10, "MOB", false, 5);
    mob.u8Icon = 30;
    // The MOB waypoint is written straight into the store, so its slot number is taken from
    // nextSlot and the counter moved on, which keeps a later waypoint from landing on it.
    const U16 m = (U16)nextSlot++;
    slot(0, m) = mob;
    linkRoot({w, m});

    // With w in the navigated route the set-up must return false, give the bad click and open no
    // window. The return value is checked inside the lambda because clicksOf passes on just the
    // click.
    s_tNavRoute.CurrentRoute = route("", {w});
    EXPECT_EQ(clicksOf([w] { EXPECT_FALSE(T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(w)); }), "bad");
    EXPECT_EQ(win(), nullptr);
    EXPECT_EQ(raisedTexts(), std::vector<std::string>{"The selected data is in use and cannot be edited"});

    s_tNavRoute.CurrentRoute = ROUTE{};
    EXPECT_TRUE(T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(w));
    EXPECT_EQ(title(), "Edit Waypoint");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_WAYPOINTSETTINGS);
    EXPECT_EQ(st().s_InputState, STATE_ITEM_LIST);
    EXPECT_STREQ(win()->pEditFields[0].value_string, "Dock");
    // Closes the window through its own destroy function, since that is the step that puts the
    // manager to sleep.
    win()->parent.pfnDestroy(&win()->parent);
    EXPECT_EQ(st().s_InputState, STATE_SLEEP) << "closing the window closes the manager";

    ASSERT_TRUE(T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(m));
    std::vector<std::string> reachable;
    // The field array ends at the entry whose name is null. For a MOB waypoint the fields that are
    // neither disabled nor inactive come down to the name and Save.
    for (EDIT_FIELD* f = win()->pEditFields; f->name != nullptr; ++f)
        if (!f->bDisabled && !f->bInactive)
            reachable.push_back(T_NAV_GROUP_pcText(*f->name));
    EXPECT_EQ(reachable, (std::vector<std::string>{"Name", "Save"}));
}

// Windows opened over the view without the manager's screen: closing one
// gives back exactly the keys its opening took, and the manager sleeps.
TEST_F(GroupOps, WindowsOpenedAloneGiveBackExactlyTheKeysTheyTook)
{
    // The windows send their key requests to the neighbours' mailboxes, which must be published
    // before one opens. TearDown removes them again.
    navw::publishNeighbourMailboxes();
    const U16 w = waypoint("Dock");
    linkRoot({w});
    rumbrelItem(3, "Lake");
    setS32("ILAT", 5000);
    setS32("ILON", 6000);
    struct Case {
        const char* what;
        void (*open)(U16 w);
        bool bSave; // closed by "Save" instead of EXIT
    } cases[] = {
        {"trolling track info", [](U16) { T_NAV_GROUP_vSelectedRumbrelInfo(3, FALSE); }, false},
        {"trolling track edit", [](U16) { T_NAV_GROUP_vEditSelectedRumbrel_Setup(3, FALSE); }, false},
        {"trolling track edit saved", [](U16) { T_NAV_GROUP_vEditSelectedRumbrel_Setup(3, FALSE); }, true},
        {"mark icon chooser", [](U16) { T_NAV_GROUP_vSelectWaypointIconForMark(); }, false},
        {"one waypoint", [](U16 id) { T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(id); }, false},
    };
    for (const Case& c : cases) {
        // Leaves the box empty, so the first mails read after the opening belong to this window
        // alone.
        navw::drain(navw::KEYBOARD_BOX);
        c.open(w);
        ASSERT_NE(T_NAV_GROUP_pGetState()->s_pPopupWindow, nullptr) << c.what;
        ASSERT_NE(st().s_InputState, STATE_SLEEP) << c.what;
        // Keys may be claimed in more than one mail, so the masks are combined: 0xFFEF and 0x0010
        // together make 0xFFFF. Any command other than a registration at this stage fails the
        // test.
        U32 taken = 0;
        for (const navw::Mail& m : navw::drain(navw::KEYBOARD_BOX)) {
            ASSERT_EQ(m.cmd, CMD_ID_REGISTER_FOR_KEYS) << c.what;
            taken |= m.as<MSG_REGISTER_FOR_KEYS>().keys;
        }
        EXPECT_EQ(taken, 0xFFEFu | 0x0010u) << c.what;
        if (c.bSave) {
            EDIT_FIELD* f = win()->pEditFields;
            // Puts the cursor on Save: a highlight of 0 marks the field as selected and -1 as not.
            // The RIGHT key then activates it.
            for (; f->name != nullptr; ++f)
                f->highlight = f->type == EDIT_TYPE_SAVE ? 0 : -1;
            EXPECT_EQ(cursor(RIGHT), "good") << c.what;
        } else {
            EXPECT_EQ(press(KEY_EXIT), "good") << c.what;
        }
        EXPECT_EQ(st().s_InputState, STATE_SLEEP) << c.what;
        U32 given = 0;
        for (const navw::Mail& m : navw::drain(navw::KEYBOARD_BOX)) {
            ASSERT_EQ(m.cmd, CMD_ID_UNREGISTER_FOR_KEYS) << c.what;
            given |= m.as<MSG_UNREGISTER_FOR_KEYS>().keys;
        }
        // A key given back that was not taken, or one kept after closing, makes the two masks
        // differ.
        EXPECT_EQ(given, taken) << c.what;
    }
}

// MARK confirms the icon chooser alone: once the chooser has closed by any
// other way, MARK in the next edit window saves nothing.
TEST_F(GroupOps, MARKConfirmsOnlyTheIconChooser)
{
    const U16 w = waypoint("Dock");
    linkRoot({w});
    setS32("ILAT", 5000);
    setS32("ILON", 6000);
    struct Case {
        const char* what;
        bool bSave; // closed by "Save" instead of EXIT
    } cases[] = {{"closed by EXIT", false}, {"closed by Save", true}};
    // Each pass opens the chooser, closes it without MARK, and then tries MARK in a different
    // window, where a leftover confirmation would still act.
    for (const Case& c : cases) {
        T_NAV_GROUP_vSelectWaypointIconForMark();
        ASSERT_EQ(title(), "New Waypoint Icon") << c.what;
        if (c.bSave) {
            for (EDIT_FIELD* f = win()->pEditFields; f->name != nullptr; ++f)
                f->highlight = f->type == EDIT_TYPE_SAVE ? 0 : -1;
            EXPECT_EQ(cursor(RIGHT), "good") << c.what;
        } else {
            EXPECT_EQ(press(KEY_EXIT), "good") << c.what;
        }
        ASSERT_EQ(win(), nullptr) << c.what;

        ASSERT_TRUE(T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(w)) << c.what;
        // The field now differs from the stored "Dock", so a save triggered by MARK would show in
        // the store. The empty result of press means that the key gave neither click.
        std::strcpy(win()->pEditFields[0].value_string, "Changed");
        EXPECT_EQ(press(KEY_MARK), "") << c.what;
        EXPECT_EQ(title(), "Edit Waypoint") << c.what << ": MARK closed the window";
        EXPECT_EQ(name12(slot(0, w).sName), "Dock") << c.what << ": MARK saved the window";
        if (POPUP_EDIT_WINDOW* e = win()) {
            e->parent.pfnDestroy(&e->parent);
            // Cleared by hand as well, so that win() gives null and the next pass starts without
            // an open window.
            e->parent.bActive = FALSE;
        }
    }
}

TEST_F(GroupOps, HandOversCloseTheManager)
{
    const U16 w = waypoint("Dock");
    const U16 mobWp = waypoint("Mob");
    const U16 r = routeItem(0, route("R", {w}));
    linkRoot({w, r});

    setU32("CVEW", 33);
    open(ROOT, MODE_BROWSE, w);
    T_NAV_GROUP_vWaypointCursorTo(0);
    EXPECT_EQ(st().s_InputState, STATE_SLEEP);
    EXPECT_EQ(u32Key("CVEW"), CHART_VIEW_PRIORITY);

    // The waypoint gets its MOB status before the MOB navigation is started on it.
    slot(0, mobWp).u8Status = WP_STATUS_MOB;
    T_NAV_vInitiateMOB(mobWp);
    ASSERT_TRUE(T_NAV_bIsMOBInProgress());
    // Discards whatever starting the MOB navigation raised, so the refusal below is the one
    // message left to compare.
    raisedTexts();
    open(ROOT, MODE_BROWSE, r);
    EXPECT_EQ(clicksOf([] { T_NAV_GROUP_vTravelRouteForward(0); }), "bad");
    EXPECT_EQ(st().s_InputState, STATE_ITEM_LIST) << "the manager stays";
    EXPECT_EQ(raisedTexts(), std::vector<std::string>{"MOB navigation is in progress"});
}

TEST_F(GroupOps, DefaultNames)
{
    struct Case {
        S32 swid;
        const char* want;
        S32 stored;
    } cases[] = {{41, "WP042", 42}, {999, "WP1000", 1000}, {99998, "WP99999", 99999}, {99999, "WP99999", 99999}};
    // The counter is raised by one and written with at least three digits: 41 gives WP042 and 999
    // gives WP1000. It stops at 99999, so from there the same name comes again. The value before
    // the call is kept in s_s32OldWaypointCount2Name.
    for (const Case& c : cases) {
        setS32("SWID", c.swid);
        EXPECT_STREQ(T_NAV_GROUP_pGetDefaultWaypointName(), c.want) << c.swid;
        S32 v = 0;
        H_DATABASE_bFetchS32(FCID("SWID"), &v, nullptr, nullptr);
        EXPECT_EQ(v, c.stored) << c.swid;
        EXPECT_EQ(T_NAV_GROUP_pEditWindowState()->s_s32OldWaypointCount2Name, c.swid);
    }
    // Routes in slots 0 and 1 make RT003 the next default name.
    routeItem(0, route("A", {waypoint("a")}));
    routeItem(1, route("B", {waypoint("b")}));
    EXPECT_STREQ(T_NAV_GROUP_pGetDefaultRouteName(), "RT003");
}

} // namespace
