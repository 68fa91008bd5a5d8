// The group manager's screen: the scroll thumb, the path line that keeps
// the innermost levels, menus kept on the screen, the chart preview's zoom
// and centre by the highlighted row, the preview's walk over damaged
// groups, the item info panel, and two pictures (a browse page with every
// item kind, the options menu with a submenu open).
#include "nav/manager/t_nav_group_info.h"
#include "nav/manager/t_nav_group_render.h"

#include "nav/data/g_nav_mngmnt_icons.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_group_manager_fixture.h"

#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_task.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace navgm;
using navgm::NONE;

// Draws the group manager's screen, or parts of it, into 800 by 600 test bitmaps and checks the
// pixels, the chart call and the state behind them. The tests build items through the base
// fixture, link them below the root and open a container before they draw, because the renderer
// works from the opened state. Expected positions are worked out from the line height and the
// font's text widths, with y counted upwards from the bottom. The real chart is replaced by a
// callback that notes its arguments in s_chart. One test draws from a second task while keys
// arrive.
constexpr COLOR BACK = 0x4B3C;
constexpr S32 H = 22; // the 11x14 font's line height
// Comes to 139, the height from which the list's track, the path line and the info panel are
// measured. H is part of it, so the expected positions move with the line height.
constexpr S32 L = H + 117;

// Checks compare with the palette's own entries, so a test names a colour by its index and not by
// its value.
COLOR entry(U32 n) { return gCOLOR_pcolColorTable[n]; }

// What the chart preview was asked to draw.
struct ChartCall {
    WINDOW_LOCATION box{};
    LAYER_ID layer = 0;
    POINT centre{};
    std::vector<U16> items;
    // Counts the calls since SetUp, not since the last frame, because a test may draw several
    // frames.
    int calls = 0;
};
// Global because the chart callback captures nothing and gets no context to write to. SetUp clears
// it, so one test does not see another's call.
ChartCall s_chart;

// Brings the outside inputs of a drawing into a known state: fonts, time zone, icon palette and
// chart. The base SetUp runs first and the base TearDown last, so the chart hook is in place just
// while the manager's fixture is up.
class GroupScreen : public OpenGroupManager {
protected:
    void SetUp() override
    {
        OpenGroupManager::SetUp();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        setenv("TZ", "UTC", 1); // the pictures' creation times
        // The C library need not look at TZ again by itself; tzset makes it take up the value set
        // above.
        tzset();
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        s_chart = ChartCall{};
        // The installed pointer is used after SetUp has returned, so the table must be static.
        static NAV_CHART_CALLS chart{};
        // Copies the values out during the call, because the window, the centre and the id list
        // belong to the caller. The id 0xFFFF ends the list and is not recorded.
        chart.pfnDrawChartInPopupWindow = [](BITMAP*, WINDOW_SPECIFICATION* ws, POINT* c, const U16* items) {
            s_chart.box = ws->drawWindow;
            s_chart.layer = ws->currentLayer;
            s_chart.centre = *c;
            s_chart.items.clear();
            for (U32 i = 0; items[i] != 0xFFFF && i < NAV_GROUP_LIST_MAX; ++i)
                s_chart.items.push_back(items[i]);
            ++s_chart.calls;
        };
        T_NAV_UPCALLS_vInstallChart(&chart);
    }
    void TearDown() override
    {
        // Takes the hook out first, so that nothing the base TearDown does can reach the recorder.
        T_NAV_UPCALLS_vInstallChart(nullptr);
        OpenGroupManager::TearDown();
    }
    void render(gt::TestBitmap& b)
    {
        WINDOW_SPECIFICATION ws{};
        // Layer 1 differs from the one the chart test expects, so NAV_GROUP_MAIN_LAYER in the
        // recorded call shows that the renderer set the layer itself.
        ws.currentLayer = 1;
        T_NAV_GROUP_vRender(b, &ws);
    }
    // Measures with the screen's own font, so expected columns follow the real width of a name and
    // need no fixed pixel numbers.
    static S32 width(const char* s) { return (S32)G_STRING_u32GetWidth(T_NAV_GROUP_pFont(), (const BYTE*)s); }
};

// With ten rows to a page, 25 waypoints make pages of 10, 10 and 5. The thumb's height is the
// shown rows' share of the track, and the space below it stands for the rows after the page.
TEST_F(GroupScreen, TheThumbShowsThePageOfTheList)
{
    const std::vector<U16> ws = waypoints(25);
    const U16 g = group("G", ROOT, ws);
    linkRoot({g});
    // With H at 22 the track starts at 139 + 22 + 26 = 187 and is 401 - 110 = 291 high, so y 478
    // is the first row above it.
    const S32 track = L + H + 26, T = 401 - 5 * H;
    // Opening on a child picks the page that holds it. For ws[20] the thumb stands at 187 and is 5
    // * 291 / 25 = 58 high. For ws[0] its foot is 187 + 15 * 291 / 25 = 361 and its height 116.
    // The divisions drop the fraction.
    struct Case {
        U16 child;
        S32 bottom, height;
    } cases[] = {
        {ws[20], track, 5 * T / 25},                       // third page: 5 of 25 at the bottom
        {ws[0], track + 15 * T / 25, 10 * T / 25},         // first page: 10 of 25 at the top
    };
    for (const Case& c : cases) {
        open(g, MODE_BROWSE, c.child);
        gt::TestBitmap b(800, 600, BACK);
        render(b);
        EXPECT_EQ(b.at(15, c.bottom), entry(35)) << "the thumb's lower frame";
        EXPECT_EQ(b.at(15, c.bottom + c.height - 1), entry(35)) << "its upper frame";
        EXPECT_EQ(b.at(15, c.bottom + 1), entry(155)) << "its fill";
        // Either case shows track on one side of the thumb. The first page's thumb reaches up to
        // 476, and 361 + 116 + 1 = 478 is no longer track; the third page's thumb stands on the
        // track's own foot.
        if (c.bottom + c.height + 1 < track + T) {
            EXPECT_EQ(b.at(15, c.bottom + c.height + 1), entry(130)) << "the track above it";
        }
        if (c.bottom > track) {
            EXPECT_EQ(b.at(15, c.bottom - 2), entry(130)) << "the track below it";
        }
    }
}

// Builds nine levels, Home and eight groups, that are too wide for the line. The test works out
// for itself which names must show and then looks for their arrows at the columns that follow.
TEST_F(GroupScreen, ADeepPathKeepsTheInnermostLevelsBehindAnArrow)
{
    std::vector<U16> levels;
    for (int i = 0; i < 8; ++i)
        levels.push_back(group(("Level" + std::to_string(i)).c_str(), i == 0 ? ROOT : levels.back(), {}));
    // A parent is made before its child has an id, so the groups start empty and their headers are
    // written again here with a chain to the next level. The mask turns a group id into its slot
    // number. The last level stays empty.
    for (int i = 0; i + 1 < 8; ++i)
        put(levels[i] & 0x3FFF, header(("Level" + std::to_string(i)).c_str(), i == 0 ? ROOT : levels[i - 1],
                                       chain({levels[i + 1]})));
    linkRoot({levels[0]});
    open(levels.back());
    ASSERT_EQ(st().s_u16CurrentGroupPathDepth, 9);
    // Home, Level0 .. Level7: the innermost that fit in 383 pixels.
    std::vector<std::string> names = path();
    S32 used = 0;
    size_t start = names.size();
    // Adds names from the innermost outwards while they fit. A name costs its width plus 20, that
    // is 17 for the arrow and 3 for the gap, the same sum that moves x in the pixel loop.
    while (start > 0 && used + width(names[start - 1].c_str()) + 20 <= 383)
        used += width(names[--start].c_str()) + 20;
    ASSERT_GT(start, 0u) << "the path must not fit whole";
    gt::TestBitmap b(800, 600, BACK);
    render(b);
    // Arrow columns: the first at x 9, each next 3 pixels after a name.
    const S32 yArrow = L - 1 + (H - 17) / 2;
    // The arrow is 17 high in a line of 22, which leaves (22 - 17) / 2 = 2 pixels below it. The
    // checks read its middle row, 8 up from its foot.
    S32 x = 9;
    const COLOR black = entry(80);
    for (size_t i = start; i < names.size(); ++i) {
        // The last name is the opened group, and its arrow is filled. The others are outlines, so
        // the pixel at x + 6 must not be black although the left edge at x + 2 is.
        const bool solid = i == names.size() - 1;
        // The arrow's left edge, and inside it filled only for the last.
        EXPECT_EQ(b.at(x + 2, yArrow + 8), black) << i;
        EXPECT_EQ(b.at(x + 6, yArrow + 8) == black, solid) << i;
        x += 17 + width(names[i].c_str()) + 3;
    }
}

TEST_F(GroupScreen, MenusStayOnTheScreen)
{
    const std::vector<U16> ws = waypoints(1);
    linkRoot({ws[0]});
    open(ROOT);
    GROUP_MGR_MENU_ITEM* menu = nullptr;
    // The options menu's entries as a five-entry level.
    cursor(UP);
    cursor(RIGHT);
    // Points into the popup that the two keys opened, so that popup has to stay open as long as
    // extent draws from it.
    menu = reinterpret_cast<POPUP_MENU_WINDOW*>(st().s_pPopupWindow)->pMenu;
    // Draws the menu alone and returns the box of its pixels as least x, greatest x, least y,
    // greatest y. The start values lie beyond the opposite edges, so the first pixel replaces
    // them.
    auto extent = [&](POINT anchor, BOOLEAN centred) {
        gt::TestBitmap b(800, 600, BACK);
        EXPECT_TRUE(T_NAV_GROUP_bMenuDraw(b, menu, &anchor, centred));
        gt::PixelSet px = b.drawn();
        S32 minX = 800, maxX = -1, minY = 600, maxY = -1;
        for (const auto& p : px) {
            minX = std::min(minX, (S32)p.first);
            maxX = std::max(maxX, (S32)p.first);
            minY = std::min(minY, (S32)p.second);
            maxY = std::max(maxY, (S32)p.second);
        }
        return std::vector<S32>{minX, maxX, minY, maxY};
    };
    // Near the right edge: moved left to end by x 799.
    const std::vector<S32> right = extent({780, 300}, TRUE);
    EXPECT_EQ(right[1], 798);
    // An anchor with room on both sides gives the menu's natural width; a menu cut off at the
    // right edge would come out narrower than this.
    const std::vector<S32> free = extent({100, 300}, TRUE);
    EXPECT_EQ(right[1] - right[0], free[1] - free[0]) << "moved, not cut";
    // Near the bottom: moved up so that the last entry shows; near the top
    // moved down.
    EXPECT_EQ(extent({100, 10}, FALSE)[2], 10);
    // A centred menu reaches to both sides of its anchor, so without a shift y 3 would put part of
    // it below row 0 and y 590 part of it above row 599.
    EXPECT_GE(extent({100, 3}, TRUE)[2], 0);
    EXPECT_LE(extent({100, 590}, TRUE)[3], 599);
    EXPECT_FALSE(T_NAV_GROUP_bMenuDraw(nullptr, nullptr, nullptr, FALSE));
}

TEST_F(GroupScreen, PreviewZoomAndCentreFollowTheHighlightedRow)
{
    const U16 w = waypoint("W", 1, {500, 65536 * 10});
    const U16 east = waypoint("E", 1, {1000, 65536 * 10 + 10});
    const U16 west = waypoint("F", 1, {0, 65536 * 10});
    // The two members lie 1000 apart in x and 10 apart in y, so the group's centre comes out at
    // 500 and 65536 * 10 + 5, a point that neither member has.
    const U16 g = group("Span", ROOT, {east, west});
    const U16 rt = routeItem(1, navr::route({w}, false, 5000, "One"));
    const U16 tr = trackItem(2, "Tr");
    T_NAV_pGetTrackHeader(2)->ptFirst = {77, 88};
    linkRoot({w, g, rt, tr});
    struct Case {
        U16 row;
        S32 zoom;
    } cases[] = {{w, 16}, {tr, 15}, {g, 14}, {rt, 8}};
    for (const Case& c : cases) {
        // Puts the setting back to the same value before each row, so that the zoom of one case
        // does not depend on the case before it.
        H_DATABASE_bUpdateValueS32(FCID("INCN"), 20, P_NORMAL);
        open(ROOT, MODE_BROWSE, c.row);
        ASSERT_EQ(highlighted(), c.row);
        EXPECT_EQ(zoom(), c.zoom) << c.row;
    }
    // The chart is asked for the pane's inside at layer 276 around the
    // row's centre, with the row's items.
    struct Centre {
        U16 row;
        POINT centre;
        std::vector<U16> items;
    } centres[] = {{w, {500, 65536 * 10}, {w}},
                   {tr, {77, 88}, {tr}},
                   {g, {500, 65536 * 10 + 5}, {east, west}},
                   {rt, {500, 65536 * 10}, {rt}}};
    for (const Centre& c : centres) {
        open(ROOT, MODE_BROWSE, c.row);
        gt::TestBitmap b(800, 600, BACK);
        render(b);
        ASSERT_GE(s_chart.calls, 1);
        EXPECT_EQ(s_chart.layer, NAV_GROUP_MAIN_LAYER);
        EXPECT_EQ(s_chart.box.s32ClipLeft, 404);
        EXPECT_EQ(s_chart.box.s32ClipRight, 793);
        // With H at 22 this is 22 + 122 + (468 - 44) / 2 + 1 = 357, just above the info panel,
        // which starts at 139 and is 212 high.
        EXPECT_EQ(s_chart.box.s32ClipBottom, H + 122 + (468 - 2 * H) / 2 + 1);
        EXPECT_EQ(s_chart.centre.x, c.centre.x) << c.row;
        EXPECT_EQ(s_chart.centre.y, c.centre.y) << c.row;
        std::vector<U16> items = s_chart.items;
        // The order of the ids does not matter here, so both lists are sorted. A group row stands
        // for its members, the other kinds for themselves.
        std::sort(items.begin(), items.end());
        std::vector<U16> want = c.items;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(items, want) << c.row;
    }
}

TEST_F(GroupScreen, PreviewCollectsEachGroupOnceAndCutsABodyLoop)
{
    // A linked below B linked below A: each waypoint once, and the walk ends.
    const U16 a1 = waypoint("A1"), b1 = waypoint("B1");
    const U16 a = group("A", ROOT, {a1});
    const U16 b = group("B", a, {b1, a});
    // A was made before B had an id, so A's first body is found through its header and written
    // again with B in it. B already holds A, so the walk meets A a second time and has to pass it
    // over.
    GROUP_SLOT ah = read(a & 0x3FFF);
    put(ah.header.u16FirstBodyIndex & 0x3FFF, body({a1, b}));
    linkRoot({a});
    open(ROOT, MODE_BROWSE, a);
    std::vector<U16> items = T_NAV_GROUP_vPreviewItems();
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<U16>{a1, b1}));

    // A body chain that comes back to its first body: cut and stored.
    const U16 c1 = waypoint("C1"), c2 = waypoint("C2");
    const U16 c = group("C", ROOT, {c1});
    const U16 firstBody = read(c & 0x3FFF).header.u16FirstBodyIndex;
    // Takes a slot number by hand and moves the fixture's counter on, so that a later group does
    // not land on this body. The two bodies then name each other as the next one.
    const U16 second = gid(nextSlot++);
    put(second & 0x3FFF, body({c2}, firstBody));
    put(firstBody & 0x3FFF, body({c1}, second));
    linkRoot({a, c});
    open(ROOT, MODE_BROWSE, c);
    items = T_NAV_GROUP_vPreviewItems();
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<U16>{c1, c2}));
    EXPECT_EQ(read(second & 0x3FFF).body.u16NextIndex, NONE) << "the link back is cut";
}

// ---- The item info panel ----

TEST_F(GroupScreen, InfoPanelByFocusKindAndHeight)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID("SIUF"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    const U16 w = waypoint("Wp", 1000, {0, 0}, false, 11);
    // Adds 0x40 to this unit's number and masks the sum back into the id's unit bits, so the id
    // belongs to a different unit.
    const U16 other = (U16)(0x8000 | ((T_NAV_GROUP_DATA_u16Getu7UnitID() + 0x40) & NAV_ID_TRACK_UNIT_MASK) | 3);
    linkRoot({w});
    const POINT at{401, L};
    // Half of the pane, (468 - 44) / 2 = 212 pixels. The low draw below gets 6 * 22 + 39 = 171,
    // which is too little for the texts.
    const U32 full = (468 - 2 * H) / 2;
    // Gives a fresh bitmap for each draw, so pixels of one state cannot count for the next.
    auto draw = [&](U32 height) {
        auto b = std::make_unique<gt::TestBitmap>(800, 600, BACK);
        T_NAV_GROUP_vDrawItemInfo(*b, &at, 395, height);
        return b;
    };

    // Too low: the frame alone.
    open(ROOT, MODE_BROWSE, w);
    auto low = draw(6 * H + 39);
    EXPECT_FALSE(low->drawn().empty());
    // Entry 130 is the frame's colour. When its pixels are as many as those drawn, nothing else
    // was drawn.
    EXPECT_EQ(low->count(entry(130)), low->drawn().size());
    auto tall = draw(full);
    EXPECT_GT(tall->count(entry(32)), 0u) << "texts at full height";

    // Off the list: the two-line prompt, centred, whatever is highlighted.
    cursor(UP);
    ASSERT_EQ(st().s_InputState, STATE_OPTIONS_MENU);
    auto prompt = draw(full);
    // Looks at the text pixels of the prompt's upper line alone, rows 139 + 9 + 106 = 254 to 270,
    // to find where the line begins and ends.
    S32 minX = 800, maxX = 0;
    for (const auto& p : prompt->drawn())
        if (prompt->at(p.first, p.second) == entry(32) && p.second >= L + 9 + (S32)full / 2 && p.second < L + 9 + (S32)full / 2 + 17) {
            minX = std::min(minX, (S32)p.first);
            maxX = std::max(maxX, (S32)p.first);
        }
    // The line is centred in a pane of 395 pixels from x 401. Two pixels of play are allowed,
    // because a glyph's ink need not start at its left edge.
    EXPECT_NEAR(minX, 401 + (395 - width("Select An Item To")) / 2, 2);
    EXPECT_LT(maxX, minX + width("Select An Item To"));

    // An empty list, and another unit's track: nothing at all.
    const U16 empty = group("Empty", ROOT, {});
    linkRoot({w, empty});
    open(empty);
    // Puts the focus on the list although it has no rows; with the focus elsewhere the prompt
    // would be drawn and the bitmap would not stay empty.
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    EXPECT_TRUE(draw(full)->drawn().empty());
    open(ROOT);
    // Writes the foreign id straight into the state as the one shown and highlighted row, without
    // linking it into a group.
    GROUP_MGR_STATE& rows = *T_NAV_GROUP_pEditState();
    rows.s_u16ShowItemIDs[0] = other;
    rows.s_u16ShowItemsCount = 1;
    rows.s_u16HighlightIndex = 0;
    EXPECT_TRUE(draw(full)->drawn().empty());

    // The icon's category: the first list that holds it, else "All".
    EXPECT_STREQ(T_NAV_GROUP_pcIconCategoryName(11), "Environment");
    for (U8 icon : {31, 37, 42, 46, 66})
        EXPECT_STREQ(T_NAV_GROUP_pcIconCategoryName(icon), "All") << (int)icon;
    EXPECT_STREQ(T_NAV_GROUP_pcIconCategoryName(3), "Fish");
}

// ---- Keys against frames ----

// The keys change the list, the focus and the menus while the view task
// draws: every change and every frame hold the navigation-data lock.
constexpr TASK PAINTER_TASK = 62;
// The painter's entry captures nothing, so it and the test talk through these two. The test sets
// s_stop; the painter counts its frames in s_frames and puts -1 there once it has left its loop.
std::atomic<bool> s_stop{false};
std::atomic<int> s_frames{0};

TEST_F(GroupScreen, KeysAgainstFramesShareTheNavigationLock)
{
    const std::vector<U16> ws = waypoints(25);
    const U16 g = group("G", ROOT, ws);
    linkRoot({g, ws[0]});
    open(g);
    // The painter runs as a task of its own, as the view task does: the
    // lock knows its holders by task.
    s_stop = false;
    s_frames = 0;
    const TASK_PARAM painter = {65000, 98, [] {
                                    // One bitmap is drawn over again for each frame and its pixels
                                    // are not checked, because this test is about the state that
                                    // keys and frames share.
                                    gt::TestBitmap b(800, 600, BACK);
                                    while (!s_stop.load()) {
                                        WINDOW_SPECIFICATION ws{};
                                        T_NAV_GROUP_vRender(b, &ws);
                                        ++s_frames;
                                    }
                                    s_frames = -1;
                                    L_TASK_Terminate(0);
                                }};
    ASSERT_EQ(L_TASK_SetParams(PAINTER_TASK, &painter), 0);
    ASSERT_EQ(L_TASK_Start(PAINTER_TASK), 0);
    // The 30 keys are sent 20 times, which makes 600. A round starts from whatever state the last
    // one left, so the rounds need not take the same path.
    const std::pair<U32, CURSOR_POSITION> script[] = {
        {KEY_CURSOR, DOWN},  {KEY_CURSOR, DOWN},  {KEY_CURSOR, DOWN}, {KEY_CURSOR, DOWN},  {KEY_CURSOR, RIGHT},
        {KEY_CURSOR, DOWN},  {KEY_CURSOR, RIGHT}, {KEY_CURSOR, LEFT}, {KEY_EXIT, CURSOR_UP}, {KEY_CURSOR, UP},
        {KEY_CURSOR, UP},    {KEY_CURSOR, UP},    {KEY_CURSOR, UP},   {KEY_CURSOR, UP},    {KEY_CURSOR, RIGHT},
        {KEY_CURSOR, DOWN},  {KEY_CURSOR, RIGHT}, {KEY_CURSOR, UP},   {KEY_EXIT, CURSOR_UP}, {KEY_CURSOR, UP},
        {KEY_CURSOR, RIGHT}, {KEY_CURSOR, LEFT},  {KEY_CURSOR, DOWN}, {KEY_CURSOR, DOWN},  {KEY_CURSOR, LEFT},
        {KEY_CURSOR, DOWN},  {KEY_CURSOR, RIGHT}, {KEY_CURSOR, RIGHT}, {KEY_ZOOM_IN, CURSOR_UP}, {KEY_CURSOR, DOWN},
    };
    for (int round = 0; round < 20; ++round)
        for (const auto& [key, dir] : script) {
            MSG_KEY_CHANGE m{};
            m.key = key;
            m.cursor = dir;
            T_NAV_GROUP_bHandleKeys(&m);
        }
    // Waits for three frames, so the test cannot end before the painter has drawn at all.
    while (s_frames.load() < 3)
        std::this_thread::yield();
    s_stop = true;
    // Waits until the painter has finished its last frame, because neither the checks below nor
    // TearDown, which takes out the chart hook, may overlap with a drawing.
    while (s_frames.load() != -1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const GROUP_MGR_STATE& s = st();
    // NONE means that no row is highlighted; a number must be that of a shown row, whatever the
    // keys did to the list.
    EXPECT_TRUE(s.s_u16HighlightIndex == NONE || s.s_u16HighlightIndex < s.s_u16ShowItemsCount);
    EXPECT_LE(s.s_u16ShowItemsCount, T_NAV_GROUP_u16RowsPerPage());
}

// ---- Pictures ----

TEST_F(GroupScreen, BrowsePageWithEveryKindGolden)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID("SIUF"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    ASSERT_GE(addPeerRecord(9, wp(WP_STATUS_PERMANENT, 100300, 6000200, "Buddy"), 1), 0);
    // Made empty first, because Fishing needs its id as the parent. The header is written again
    // below, once the ids of the content exist.
    const U16 inner = group("Marks", ROOT, {});
    // The fixed times, together with the UTC zone from SetUp, keep the dates in the picture the
    // same wherever the test runs.
    const U16 w = waypoint("Harbour", 1700000000, {100000, 6000000}, false, 6);
    const U16 w2 = waypoint("Reef", 1700000000, {100200, 6000100}, true, 57);
    const U16 g = group("Fishing", inner, {});
    const U16 rt = routeItem(1, navr::route({w, w2}, false, 5000, "Home run"));
    const U16 tr = trackItem(2, "Morning");
    const U16 rb = rumbrelItem(3, "Shoreline");
    T_NAV_pGetRumbrelHeader(3)->u32DateTime = 1700000000;
    // Both settings get a fixed value, so the picture does not hang on what they held before.
    for (FOURCHARID key : {FCID("SITF"), FCID("SIDF")})
        H_DATABASE_bUpdateEverythingU32(key, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    put(inner & 0x3FFF, header("Marks", ROOT, chain({g, w, w2, rt, tr, rb, 0x1009})));
    linkRoot({inner});
    open(inner, MODE_BROWSE, w);
    // Stops before the picture if another row is highlighted, since the info panel and the chart
    // preview follow that row.
    ASSERT_EQ(highlighted(), w);
    gt::TestBitmap b(800, 600, BACK);
    render(b);
    gt::expectGolden(b, "nav/tests/golden", "group_manager_browse");
}

TEST_F(GroupScreen, OptionsMenuWithSubmenuGolden)
{
    const std::vector<U16> ws = waypoints(3);
    linkRoot(ws);
    open(ROOT);
    // Up leaves the list for the options menu, right opens it, down steps to the next entry and
    // right opens its submenu. The sound and the entry are checked before the drawing, which tells
    // a failed key from a failed picture.
    cursor(UP);
    cursor(RIGHT);
    cursor(DOWN);
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(menuEntry(), "Delete");
    gt::TestBitmap b(800, 600, BACK);
    render(b);
    gt::expectGolden(b, "nav/tests/golden", "group_manager_options_menu");
}

} // namespace
