// The menu layers drawn from a menu state set up by hand: where the hot,
// main, sub-menu and confirmation menus put their frames, rows and tabs,
// how wide the rows are, and two pictures checked against golden copies.
#include "ui/tests/draw_fixture.h"

#include "graphics/g_string.h"
#include "testing/t_root.h"
#include "ui/menu_icons.h"
#include "ui/t_menu.h"
#include "ui/t_menu_draw.h"

#include <memory>
#include <string>
#include <vector>

using namespace t_menu;
using dtest::BACKGROUND;
using dtest::color;

namespace {

// Expected positions below are computed from the same fonts the menu draws with: f16 for row
// titles and for the quick menu's message, f11 for tab titles, captions and digits in numeric
// boxes. A font change therefore moves the expectations along with the drawing; the fixed offsets
// added to them do not move.
const FONT_DEF* f16() { return std_16x17_font_def_ptr; }
const FONT_DEF* f11() { return std_11x14_font_def_ptr; }
// The width is cast to int so that expressions such as (800 - width) / 2 - 1 are done in signed
// arithmetic and can be compared with screen coordinates.
int w16(const char* pc) { return (int)G_STRING_u32GetWidth(f16(), reinterpret_cast<const BYTE*>(pc)); }
int w11(const char* pc) { return (int)G_STRING_u32GetWidth(f11(), reinterpret_cast<const BYTE*>(pc)); }
int h11() { return (int)G_STRING_u32GetHeight(f11()); }

// Sliders keep a pointer to this array, so it has static lifetime. Its maximum, 100, is the
// caption the slider case in the width test counts on.
const MENU_LIMITS PERCENT[] = {{U_NONE, 0.0f, 100.0f, 1.0f}};

// The layers read the global s_tMenu, which outlives a test, while the titles, tables and items it
// points to belong to the fixture. A test appends items, picks the menu and window, draws into a
// bitmap, then checks pixels and the values the drawing wrote back into s_tMenu, such as
// u32MinMenuWidth and tActiveItemAnchor.
class MenuLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        dtest::prepareWorld();
        reset();
    }
    void TearDown() override
    {
        // The item count and the tabs are cleared here, before the fixture's vectors free what
        // they point to. The two call tables are uninstalled as well, so later tests start without
        // the stubs.
        reset();
        T_UI_UPCALLS_vInstallNav(nullptr);
        T_UI_UPCALLS_vInstallGauges(nullptr);
    }

    // This frees nothing, so tests may call it between passes of a loop. It leaves
    // tActiveItemAnchor, u32MinMenuWidth, aMenuItemRange and the sub-menu fields alone; a test
    // that depends on their starting values must set them itself.
    static void reset()
    {
        s_tMenu.eActiveMenu = NO_MENU;
        s_tMenu.s16NumActiveMenuItems = 0;
        s_tMenu.s32ActiveMenuItemIndex = 0;
        s_tMenu.s32TopMenuItem = s_tMenu.s32BottomMenuItem = s_tMenu.s32TopSubMenuItem = 0;
        s_tMenu.bMenuHidden = FALSE;
        s_tMenu.bShowMenuList = TRUE;
        s_tMenu.bConfirmActive = FALSE;
        s_tMenu.bActivatingMainMenu = FALSE;
        s_tMenu.bMenuItemActive = TRUE;
        s_tMenu.s32ActiveHotMenu = 0;
        s_tMenu.aHotMenus[0] = {};
        s_tMenu.s32MenuLevel = 0;
        for (MENU_TAB& tab : s_tMenu.aMainMenuTabs)
            tab = {};
        // The index is that of the last tab, inclusive, so -1 stands for no tabs and three tabs
        // need 2.
        s_tMenu.s32LastTabIndex = -1;
        s_tMenu.s32ActiveTab = 0;
    }

    // A title table that lives as long as the test.
    const TEXT_TABLE* text(const std::string& s)
    {
        // The string sits behind its own pointer because the table keeps c_str(). When strings_
        // grows, the pointers move but the characters stay where they are, which would not hold
        // for short strings stored directly in the vector.
        strings_.push_back(std::make_unique<std::string>(s));
        auto table = std::make_unique<const char*[]>(DB_NUM_LANGUAGES);
        // The same text goes into every language slot, so the result does not depend on the
        // language in force.
        for (U32 i = 0; i < DB_NUM_LANGUAGES; ++i)
            table[i] = strings_.back()->c_str();
        tables_.push_back(std::move(table));
        return reinterpret_cast<const TEXT_TABLE*>(tables_.back().get());
    }

    // An item appended to the visible list.
    MENU_ITEM* add(const std::string& title, MENU_CONTROL control)
    {
        items_.push_back(std::make_unique<MENU_ITEM>());
        MENU_ITEM* p = items_.back().get();
        // Parameters, flags, value and icon start as zero or null, so a caller fills in just the
        // fields its control needs.
        memset(static_cast<void*>(p), 0, sizeof *p);
        p->pMenuTitle = text(title);
        p->control = control;
        // This ordinary priority keeps a row from being treated as a data source; the test for
        // missing sources overrides it with 400.
        p->priority = (MENU_PRIORITY)10;
        p->dataFormat = DF_FLOAT;
        // The count doubles as the next free slot, so items appear in the order they were added
        // and the first one after reset() has index 0.
        s_tMenu.apActiveMenuList[s_tMenu.s16NumActiveMenuItems++] = p;
        return p;
    }

    // The value is a float on the 0 to 100 scale of PERCENT, matching the DF_FLOAT that add()
    // sets.
    MENU_ITEM* slider(const std::string& title, float value)
    {
        MENU_ITEM* p = add(title, M_SLIDER);
        p->parameters.slider.pLimits = PERCENT;
        p->value.fVal = value;
        return p;
    }

    // Choice is an index into both arrays, 0 for "Off" and 1 for "On". The arrays are static
    // because the item stores their addresses, and selectors share them.
    MENU_ITEM* selector(const std::string& title, U8 choice)
    {
        static const TEXT_TABLE off = ALL_LANGUAGES("Off");
        static const TEXT_TABLE on = ALL_LANGUAGES("On");
        static const TEXT_TABLE* const choices[2] = {&off, &on};
        static const U32 values[2] = {0, 1};
        MENU_ITEM* p = add(title, M_SELECTION_BOX);
        p->parameters.selectionBox.pSelectionList = choices;
        p->parameters.selectionBox.pSelectionValueArray = values;
        p->parameters.selectionBox.numberSelections = 2;
        p->parameters.selectionBox.CurSelection = choice;
        return p;
    }

    // Call this after the items are added, because the registered count is taken from the list at
    // that moment. It is at least 3: twelve items give 12, while an empty list still gives 3, the
    // case of a menu with entries but none visible.
    void openHotMenu(S32 highlighted)
    {
        s_tMenu.eActiveMenu = EXPRESS_MENU;
        s_tMenu.aHotMenus[0].numMenuItems = std::max<S16>(s_tMenu.s16NumActiveMenuItems, 3);
        s_tMenu.s32ActiveMenuItemIndex = highlighted;
    }

    std::vector<std::unique_ptr<std::string>> strings_;
    std::vector<std::unique_ptr<const char*[]>> tables_;
    std::vector<std::unique_ptr<MENU_ITEM>> items_;
};

// ---- Geometry ----

TEST_F(MenuLayers, HotMenuOfTwelveShowsNineRowsAndOnlyTheDownwardArrow)
{
    for (int i = 1; i <= 12; ++i)
        add("Item " + std::to_string(i), M_ACTION);
    // The three highlights are the first, middle and last of the nine rows that fit. None lies
    // outside the window, so it has to stay at items 0 to 8.
    for (S32 highlighted : {0, 4, 8}) {
        SCOPED_TRACE(highlighted);
        openHotMenu(highlighted);
        gt::TestBitmap screen(800, 600, BACKGROUND);
        T_MENU_vDrawHotMenuLayer(screen, nullptr);
        EXPECT_EQ(s_tMenu.s32TopMenuItem, 0);
        EXPECT_EQ(s_tMenu.s32BottomMenuItem, 8);

        // The width is read after drawing because the layer works it out and stores it.
        const int width = (int)s_tMenu.u32MinMenuWidth;
        const int x = (800 - width) / 2 - 1;
        // Rows count upward from the bottom of the screen. Nine rows of 54 put the foot at 596 -
        // 486 - 2 = 108 and the head at 108 + 486 + 4 = 598, so row 599 is still background.
        const int y = 596 - 9 * 54 - 2;
        EXPECT_EQ(screen.at(x + 20, y), color(64)) << "the frame's foot";
        EXPECT_EQ(screen.at(x + 20, y + 9 * 54 + 4), color(64)) << "the frame's head";
        EXPECT_EQ(screen.at(x + 20, y + 9 * 54 + 5), BACKGROUND);
        // Nine rows, their upper lines 54 apart; the highlighted one is
        // recorded where its row goes.
        const int topRow = y + 3 + 9 * 54 - 55;
        for (int row = 0; row < 9; ++row) {
            // Either line colour passes, so the check holds whichever row is highlighted.
            const COLOR line = screen.at(x + 10, topRow - row * 54 + 1);
            EXPECT_TRUE(line == color(66) || line == color(65)) << "row " << row;
        }
        EXPECT_EQ(s_tMenu.tActiveItemAnchor.x, x + 2);
        // With topRow = 108 + 3 + 486 - 55 = 542, a highlight of 4 gives 542 - 216 = 326.
        EXPECT_EQ(s_tMenu.tActiveItemAnchor.y, topRow - highlighted * 54);

        // The scroll tab below the frame: a downward arrow on its right
        // half, nothing on its left.
        const int tabX = x + width + 4 - 75;
        // The tab's upper edge meets the frame's foot: it runs from 90 to 108 when the foot is at
        // 108. Its columns split at 38, and the loop below scans the left part over its full
        // height to show that no up arrow is there.
        const int tabY = y - 18;
        EXPECT_EQ(screen.at(tabX + 2, tabY + 1), color(67));
        EXPECT_FALSE(dtest::columnsOf(screen, tabY + 13, color(66), tabX + 38, tabX + 72).empty()) << "down";
        for (int row = tabY; row <= tabY + 18; ++row)
            EXPECT_TRUE(dtest::columnsOf(screen, row, color(66), tabX, tabX + 37).empty()) << "no up arrow";
    }
}

TEST_F(MenuLayers, HotMenuWithNothingVisibleSaysSoInOneRow)
{
    openHotMenu(0); // three items registered, none visible at this level
    gt::TestBitmap screen(800, 600, BACKGROUND);
    T_MENU_vDrawHotMenuLayer(screen, nullptr);
    // The 12 pixels are the 6-pixel margins on both sides of the text.
    const int width = w16("No Menus Available") + 12;
    EXPECT_EQ(s_tMenu.u32MinMenuWidth, (U32)width);
    const auto frame = dtest::extentOf(screen, color(64));
    ASSERT_TRUE(frame);
    // The values run left, bottom, right, top. One row gives 540 to 598, which is 59 lines: the
    // row's 54 plus the same 5 of border as in the nine-row frame.
    EXPECT_EQ(*frame, (dtest::Extent{(800 - width) / 2 - 1, 596 - 54 - 2, (800 - width) / 2 + width + 2, 598}));
    const auto words = dtest::extentOf(screen, color(68));
    ASSERT_TRUE(words) << "the row's text";
    EXPECT_NEAR(words->left, (800 - width) / 2 - 1 + 2 + 6, 3) << "the row's title place";
}

// The confirmation layer takes its place from tActiveItemAnchor and u32MinMenuWidth, which a menu
// layer normally records first. Here both are set by hand, so the row can be put anywhere.
TEST_F(MenuLayers, ConfirmationStaysInsideTheFrame)
{
    add("Delete all", M_ACTION)->parameters.action.confirm = TRUE;
    openHotMenu(0);
    s_tMenu.bConfirmActive = TRUE;
    s_tMenu.u32MinMenuWidth = 300;
    struct Case {
        S32 rowY;
        int bottom, top;
    };
    // Away from the edges the panel runs from 27 below the row to 80 above it: 300 gives 273 to
    // 380. At 494 adding 106 reaches 600, past the last line, so the panel moves to 493 to 599; at
    // 493 it still fits the normal rule. At the bottom, 27 gives 0 without any clamping and 26 is
    // the first value that needs it.
    const Case cases[] = {
        {300, 273, 380},
        {494, 493, 599}, // within 106 of the top: ends at the top edge
        {560, 493, 599},
        {493, 466, 573},
        {26, 0, 107}, // within 27 of the bottom: starts at the bottom edge
        {0, 0, 107},
        {27, 0, 107},
    };
    for (const Case& c : cases) {
        s_tMenu.tActiveItemAnchor = {100, c.rowY};
        gt::TestBitmap screen(800, 600, BACKGROUND);
        T_MENU_vDrawConfirmMenuLayer(screen, nullptr);
        // With nullopt the extent covers whatever was drawn, in any colour, and is empty when
        // nothing was.
        const auto panel = dtest::extentOf(screen, std::nullopt);
        ASSERT_TRUE(panel) << c.rowY;
        EXPECT_EQ(panel->bottom, c.bottom) << c.rowY;
        EXPECT_EQ(panel->top, c.top) << c.rowY;
        EXPECT_EQ((panel->left + panel->right + 1) / 2, 100 + 150) << "centred on the row";
        EXPECT_TRUE(dtest::extentOf(screen, color(71))) << "the panel's background";
    }
}

TEST_F(MenuLayers, ManyTabsSqueezeIntoA790PixelBar)
{
    for (int i = 0; i < NUM_TAB_PRIORITIES; ++i)
        s_tMenu.aMainMenuTabs[i] = {text("Tab " + std::to_string(i)), M_BASIC, nullptr, 0, TRUE, nullptr, nullptr};
    // One long title on the selected tab takes up so much of the bar that the others have to
    // overlap.
    s_tMenu.aMainMenuTabs[5].pTabTitle = text(std::string(25, 'W') + " settings");
    s_tMenu.s32LastTabIndex = NUM_TAB_PRIORITIES - 1;
    s_tMenu.s32ActiveTab = 5;
    s_tMenu.eActiveMenu = MAIN_MENU;
    gt::TestBitmap screen(800, 600, BACKGROUND);
    T_MENU_vDrawMainMenuLayer(screen, nullptr);
    // Only the background reaches the row above the tabs.
    const std::vector<int> background = dtest::columnsOf(screen, 598, color(64), 0, 799);
    // Stop here if the row is empty, since front() and back() need at least one element.
    ASSERT_FALSE(background.empty());
    EXPECT_EQ(background.front(), 0);
    EXPECT_EQ(background.back(), 795);
    // The unselected tabs overlap: fewer than 44 pixels apart.
    const int sel = w11((std::string(25, 'W') + " settings").c_str()) + 16;
    // The selected tab keeps its full width; the rest of the 786 pixels is divided evenly,
    // rounding down, among the other tabs. The two assertions below check the test's own premise,
    // that the tabs really are squeezed yet still advance.
    const int advance = (786 - sel) / (NUM_TAB_PRIORITIES - 1);
    ASSERT_GT(advance, 0);
    ASSERT_LT(advance, 44);
    const int tabY = 590 - h11();
    // The first tab starts at column 3 and is not selected, so the second begins one advance
    // further on. The probe is halfway up its edge.
    EXPECT_EQ(screen.at(3 + advance, tabY + (h11() + 6) / 2), color(66)) << "the second tab's outline";
}

// The items' frame covers the lower rows of the tab bar; the selected tab's
// title, descenders included, stays in sight above it.
TEST_F(MenuLayers, SelectedTabTitleIsWhollyInSightAboveTheItems)
{
    const char* names[] = {"Sonar", "Setup", "Alarms"};
    for (int i = 0; i < 3; ++i)
        s_tMenu.aMainMenuTabs[i] = {text(names[i]), M_BASIC, nullptr, 0, TRUE, nullptr, nullptr};
    s_tMenu.s32LastTabIndex = 2;
    add("Units", M_ACTION);
    s_tMenu.eActiveMenu = MAIN_MENU;
    // "Setup" has a descender, the part the items' frame would cover first; "Alarms" has none.
    for (int tab : {1, 2}) {
        SCOPED_TRACE(names[tab]);
        s_tMenu.s32ActiveTab = tab;
        gt::TestBitmap screen(800, 600, BACKGROUND);
        T_MENU_vDrawMainMenuLayer(screen, nullptr);
        // The title drawn alone is the reference. Equal pixel counts mean that no part is hidden,
        // provided nothing else on the menu screen uses colour 68; its position does not matter
        // because only the count is compared.
        gt::TestBitmap alone(800, 600, BACKGROUND);
        POINT at = {10, 300};
        G_STRING_vPut(alone, color(68), &at, f11(), reinterpret_cast<const BYTE*>(names[tab]));
        EXPECT_EQ(screen.count(color(68)), alone.count(color(68)));
    }
}

// A highlighted selection box shows its choice in the selector; the value
// is not repeated beside the title, where the two would touch ("Language"
// and "Bulgarian" make the row's width between them).
TEST_F(MenuLayers, HighlightedChoiceIsNotRepeatedBesideItsTitle)
{
    static const TEXT_TABLE english = ALL_LANGUAGES("English");
    static const TEXT_TABLE bulgarian = ALL_LANGUAGES("Bulgarian");
    static const TEXT_TABLE* const choices[2] = {&english, &bulgarian};
    static const U32 values[2] = {0, 17};
    for (int highlighted : {0, 1}) {
        SCOPED_TRACE(highlighted);
        // Without this the second pass would append two more items to the first pass's list.
        reset();
        for (const char* title : {"Language", "Units"}) {
            MENU_ITEM* p = add(title, M_SELECTION_BOX);
            p->parameters.selectionBox.pSelectionList = choices;
            p->parameters.selectionBox.pSelectionValueArray = values;
            p->parameters.selectionBox.numberSelections = 2;
            p->parameters.selectionBox.CurSelection = 1;
            // This is the text that would appear beside the title if the value were repeated, so
            // the test would notice it.
            snprintf(p->value_string, sizeof p->value_string, "Bulgarian");
        }
        s_tMenu.eActiveMenu = QUICK_SETUP_MENU;
        s_tMenu.s32TopMenuItem = 0;
        s_tMenu.s32BottomMenuItem = 1;
        s_tMenu.s32ActiveMenuItemIndex = highlighted;
        gt::TestBitmap screen(800, 600, BACKGROUND);
        T_MENU_vDrawQuickMenuLayer(screen, nullptr);
        const POINT row = s_tMenu.tActiveItemAnchor;
        const int titleEnd = row.x + 6 + w16(highlighted == 0 ? "Language" : "Units");
        // One pixel line at title height is scanned across the row inside its borders. Title ink
        // must end before titleEnd, so any value text on that line would push the last column past
        // it.
        const std::vector<int> titleLine = dtest::columnsOf(screen, row.y + 36, color(131), row.x + 2,
                                                            row.x + (int)s_tMenu.u32MinMenuWidth - 3);
        ASSERT_FALSE(titleLine.empty()) << "the title";
        EXPECT_LT(titleLine.back(), titleEnd) << "nothing but the title on its line";
    }
}

TEST_F(MenuLayers, OverWideMenuIsClampedTo797)
{
    s_tMenu.eActiveMenu = EXPRESS_MENU;
    add(std::string(80, 'W'), M_ACTION);
    EXPECT_EQ(T_MENU_u32FindMinMenuWidths(1), 797u);
}

// ---- Widths ----

TEST_F(MenuLayers, RowWidthIsTheWiderOfTitleAndControl)
{
    // Numeric boxes are sized in digit widths. The range 0..99 needs two, -10..0 needs three
    // because the sign counts as one, and the float 0..0 needs three: one digit and two decimals.
    const int zero = w11("0");
    const int arrows = 18 + 2 * ((h11() - 1) / 2);
    struct Case {
        const char* name;
        MENU_CONTROL control;
        DATA_FORMAT format;
        S32 minimum, maximum; // numeric entries
        int expected;
    };
    // Captions stand on both sides at equal width, so the wider one counts twice: "99", "-10",
    // "100" or "High". The title is a narrow "V" where the control should decide the width, and
    // "Tracks" where title and symbol add up.
    const Case cases[] = {
        {"slider", M_SLIDER, DF_FLOAT, 0, 0, 160 + 2 * (w11("100") + 4)},
        {"progress bar", M_PROGRESS_BAR, DF_FLOAT, 0, 0, 160 + 2 * (w11("High") + 4)},
        // Numeric entries: the box, the captions and the arrows.
        {"numeric 0..99", M_NUMERIC_ENTRY, DF_UNSIGNED32, 0, 99, 2 * zero + 6 + 2 * (w11("99") + 8) + 40},
        {"numeric 0..0", M_NUMERIC_ENTRY, DF_UNSIGNED32, 0, 0, zero + 6 + 2 * (w11("0") + 8) + 40},
        {"numeric -10..0", M_NUMERIC_ENTRY, DF_SIGNED32, -10, 0, 3 * zero + 6 + 2 * (w11("-10") + 8) + 40},
        {"numeric float 0..0", M_NUMERIC_ENTRY, DF_FLOAT, 0, 0, 3 * zero + 6 + 2 * (w11("0") + 8) + 40},
        {"selection box", M_SELECTION_BOX, DF_UNSIGNED32, 0, 0, 148 + arrows},
        {"check list", M_CHECK_LIST, DF_UNSIGNED32, 0, 0, w16("Tracks") + 10 + 44},
        {"icon", M_ACTION, DF_UNSIGNED32, 0, 0, w16("Tracks") + 10 + 22 + 6},
    };
    static const TEXT_TABLE low = ALL_LANGUAGES("Low");
    static const TEXT_TABLE high = ALL_LANGUAGES("High");
    for (const Case& c : cases) {
        // Each case must measure a single item, and the active menu has to be set again afterwards
        // because reset() clears it.
        reset();
        s_tMenu.eActiveMenu = EXPRESS_MENU;
        MENU_ITEM* p = nullptr;
        switch (c.control) {
        case M_SLIDER:
            p = slider("V", 50.0f);
            break;
        case M_PROGRESS_BAR:
            p = add("V", M_PROGRESS_BAR);
            p->parameters.progressBar.pCtrlTextLeft = &low;
            p->parameters.progressBar.pCtrlTextRight = &high;
            break;
        case M_SELECTION_BOX:
            p = selector("V", 0);
            break;
        case M_NUMERIC_ENTRY:
            p = add("V", c.control);
            break;
        default:
            p = add("Tracks", c.control);
            break;
        }
        // This replaces the DF_FLOAT from add(), so it must follow the switch that creates the
        // item.
        p->dataFormat = c.format;
        if (c.control == M_NUMERIC_ENTRY) {
            M_NUMERIC_ENTRY_PARAMETERS& n = p->parameters.numericEntry;
            // The limits are written through the member that matches the format, since the width
            // code reads them that way to find the number of digits.
            if (c.format == DF_FLOAT) {
                n.minValue.fVal = (float)c.minimum;
                n.maxValue.fVal = (float)c.maximum;
                n.u8precision = 2;
            } else {
                n.minValue.s32Val = c.minimum;
                n.maxValue.s32Val = c.maximum;
            }
            // The captions are separate strings and are not derived from the limits here; both
            // must be filled, as the box and the captions are measured apart.
            snprintf(n.minString, sizeof n.minString, "%d", (int)c.minimum);
            snprintf(n.maxString, sizeof n.maxString, "%d", (int)c.maximum);
        }
        // The icon case is an M_ACTION with a picture, recognised by its name, so renaming the
        // case needs a change here too.
        if (std::string(c.name) == "icon")
            p->pMenuIcon = &unselected_radio_button;
        EXPECT_EQ(T_MENU_u32FindMinMenuWidths(1), (U32)c.expected) << c.name;
    }
}

// ---- Object names and sources ----

void copyNamedWaypoint(U32 u32Index, MENU_NAV_OBJECT* pObject)
{
    // The index becomes part of the name, so a test can tell which waypoint was asked for. Index 7
    // alone gets icon 71, which changes the row's title.
    snprintf(pObject->acName, sizeof pObject->acName, "Harbour%u", u32Index);
    pObject->s32IconNumber = u32Index == 7 ? 71 : 3;
}
BOOLEAN sourceMissing(U32) { return FALSE; }

TEST_F(MenuLayers, ActionListsNameTheirObjectAndMissingSourcesAreGreyed)
{
    static UI_NAV_CALLS nav;
    // The table is static and survives repeated runs in one process, so it is cleared before the
    // one call needed here is set.
    nav = {};
    nav.pfnCopyWaypoint = copyNamedWaypoint;
    T_UI_UPCALLS_vInstallNav(&nav);
    static UI_GAUGES_CALLS gauges;
    gauges = {};
    gauges.pfnIsSourceAvailable = sourceMissing;
    T_UI_UPCALLS_vInstallGauges(&gauges);
    s_tMenu.eActiveMenu = EXPRESS_MENU;
    // The list's object is found through this database value: 2 makes the row read "Go Harbour2",
    // and changing it to 7 is enough to rename the row.
    H_DATABASE_bUpdateEverythingU32(FCID("CLWC"), 2, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    MENU_ITEM* p = add("Go", M_ACTION_LIST);
    p->parameters.actionList.FourCharId = FCID("CLWC");
    EXPECT_EQ(T_MENU_u32FindMinMenuWidths(1), (U32)(w16("Go") + 10 + w16(" Harbour2")));
    // The position-hold icon names the row after the hold.
    H_DATABASE_bUpdateValueU32(FCID("CLWC"), 7, P_NORMAL);
    EXPECT_EQ(T_MENU_u32FindMinMenuWidths(1), (U32)(w16("Stayvane") + 10 + w16(" Harbour7")));

    // A row at a data-source place whose source is missing.
    add("Engine source", M_ACTION)->priority = (MENU_PRIORITY)400;
    add("Other", M_ACTION);
    openHotMenu(0);
    gt::TestBitmap screen(800, 600, BACKGROUND);
    T_MENU_vDrawHotMenuLayer(screen, nullptr);
    // The highlighted first row is at the anchor, so the second lies between 54 below it and the
    // anchor itself. Grey outside that band would mean that "Go" or "Other" was greyed as well.
    const auto grey = dtest::extentOf(screen, color(34));
    ASSERT_TRUE(grey);
    EXPECT_GE(grey->bottom, (int)s_tMenu.tActiveItemAnchor.y - 54) << "only the second row's title";
    EXPECT_LT(grey->top, (int)s_tMenu.tActiveItemAnchor.y);
}

TEST_F(MenuLayers, HiddenMenusDrawNothing)
{
    // An item, a highlight and a pending confirmation are in place, so it is bMenuHidden that
    // keeps the hot menu and the panel away. The three layers share one bitmap, and a single check
    // at the end covers them.
    slider("Gain", 50.0f);
    openHotMenu(0);
    s_tMenu.bConfirmActive = TRUE;
    s_tMenu.bMenuHidden = TRUE;
    gt::TestBitmap screen(800, 600, BACKGROUND);
    T_MENU_vDrawHotMenuLayer(screen, nullptr);
    T_MENU_vDrawConfirmMenuLayer(screen, nullptr);
    s_tMenu.eActiveMenu = MAIN_MENU;
    T_MENU_vDrawMainMenuLayer(screen, nullptr);
    EXPECT_FALSE(dtest::extentOf(screen, std::nullopt));
}

TEST_F(MenuLayers, ActionListOnAnUnknownKeyEndsTheProcess)
{
    // A fresh process: a forked copy of this one may inherit a kernel lock
    // that another thread held (the timer thread), and wait on it for ever.
    // It finds the same root through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const vt::TempRoot& root = vt::processRoot();
    s_tMenu.eActiveMenu = EXPRESS_MENU;
    add("Go", M_ACTION_LIST)->parameters.actionList.FourCharId = FCID("ABCD");
    // The child process runs this test again from its start up to this statement, so the setup
    // above applies there too. Its changes to memory are lost to the parent; the log file in the
    // shared root is what remains to be read.
    EXPECT_EXIT(T_MENU_u32FindMinMenuWidths(1), testing::ExitedWithCode(10), "");
    EXPECT_NE(vt::readFile(root.cwd() + "/FATAL.LOG").find("FCID Not in menu list"), std::string::npos);
}

TEST_F(MenuLayers, SubMenusSitByKindAndRecordTheirWindow)
{
    static const TEXT_TABLE name = ALL_LANGUAGES("Depth");
    s_tMenu.aSubMenus[0].pSubMenuName = &name;
    s_tMenu.aSingleCenteredMenus[0].pSingleCenteredMenuName = &name;
    s_tMenu.as32ActiveSubMenu[1] = 0;
    s_tMenu.s32ActiveSingleCenteredMenu = 0;
    add("Offset", M_ACTION);
    add("Alarm", M_ACTION);
    struct Case {
        ACTIVE_MENU menu;
        bool bHeader;
    };
    // The main sub-menu sits at the left edge, the other two are centred, and the express one uses
    // 402 as its middle. A header lowers the first row by the height of its title line.
    for (const Case& c : {Case{MAIN_SUB_MENU, true}, Case{EXPRESS_SUB_MENU, true}, Case{SINGLE_CENTERED_MENU, false}}) {
        s_tMenu.eActiveMenu = c.menu;
        s_tMenu.s32MenuLevel = 1;
        s_tMenu.s32TopSubMenuItem = s_tMenu.s32TopSingleCenteredMenuItem = 0;
        s_tMenu.s32BottomMenuItem = 1;
        s_tMenu.s32ActiveMenuItemIndex = 1;
        // The record is cleared before each draw, so the values checked below come from this pass.
        s_tMenu.aMenuItemRange[1] = {};
        gt::TestBitmap screen(800, 600, BACKGROUND);
        T_MENU_vDrawSubMenuLayer(screen, nullptr);
        const int width = (int)s_tMenu.u32MinMenuWidth;
        const int x = c.menu == EXPRESS_SUB_MENU ? 402 - width / 2 : c.menu == SINGLE_CENTERED_MENU ? (800 - width) / 2 : 0;
        EXPECT_EQ(s_tMenu.tActiveItemAnchor.x, x) << c.menu;
        const int top = c.bHeader ? 590 - h11() : 596;
        // The first row starts 55 below the top and the next one 54 lower; the highlight is on the
        // second. Without a header that is 596 - 109 = 487.
        EXPECT_EQ(s_tMenu.tActiveItemAnchor.y, top - 55 - 54) << c.menu;
        const auto drawn = dtest::extentOf(screen, std::nullopt);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->top, c.bHeader ? 598 : 596) << c.menu;
        if (c.menu == MAIN_SUB_MENU) {
            EXPECT_EQ(s_tMenu.aMenuItemRange[1].s32_TopMenuItem, 0);
            EXPECT_EQ(s_tMenu.aMenuItemRange[1].s32_BottomMenuItem, 1);
            EXPECT_EQ(s_tMenu.aMenuItemRange[1].s32_LastActiveMenuIndex, 1);
        }
    }
}

TEST_F(MenuLayers, QuickSetupShowsThreeRowsUnderItsMessage)
{
    for (int i = 1; i <= 4; ++i)
        add("Choice " + std::to_string(i), M_ACTION);
    s_tMenu.eActiveMenu = QUICK_SETUP_MENU;
    s_tMenu.s32TopMenuItem = 0;
    s_tMenu.s32BottomMenuItem = 2;
    // The window 0 to 2 does not contain item 3, so drawing has to slide it by one, to 1 to 3.
    s_tMenu.s32ActiveMenuItemIndex = 3; // moved below the window
    gt::TestBitmap screen(800, 600, BACKGROUND);
    T_MENU_vDrawQuickMenuLayer(screen, nullptr);
    EXPECT_EQ(s_tMenu.s32TopMenuItem, 1);
    EXPECT_EQ(s_tMenu.s32BottomMenuItem, 3);
    const int height = 3 * 55 + 34;
    // Three rows give a height of 199 and y = 253. The message box then starts at 454 and covers
    // 31 lines, so 457 is inside it and 485 is the first line above.
    const int y = (705 - height) / 2;
    // One line, its box standing on the frame.
    const int boxX = (800 - (w16("Choose settings and EXIT to continue") - 1)) / 2 - 2;
    EXPECT_EQ(screen.at(boxX + 2, y + height + 2 + 3), color(128)) << "the message box";
    EXPECT_EQ(screen.at(boxX + 2, y + height + 2 + 31), BACKGROUND) << "31 high";
    // The highlighted entry is the window's last row.
    EXPECT_EQ(s_tMenu.tActiveItemAnchor.y, y + height - 33 - 55 - 2 * 54);
    EXPECT_TRUE(dtest::extentOf(screen, color(131))) << "frame and text";
}

// ---- Pictures ----

TEST_F(MenuLayers, HotMenuWithSliderPicture)
{
    // Twelve items are made and nine fit, so the picture ends at "Setting 6" and includes both
    // kinds of ordinary row. The slider is third, hence the highlight of 2 below.
    selector("Range Auto", 1);
    add("Zoom", M_ACTION);
    slider("Gain", 62.0f);
    for (int i = 0; i < 9; ++i)
        add("Setting " + std::to_string(i + 1), i % 2 == 0 ? M_ACTION : M_SUB_MENU);
    openHotMenu(2);
    s_tMenu.s32BottomMenuItem = 8; // as opening the menu leaves it
    gt::TestBitmap screen(800, 600, BACKGROUND);
    T_MENU_vDrawHotMenuLayer(screen, nullptr);
    dtest::expectGolden(screen, "menu_hot_slider");
}

TEST_F(MenuLayers, MainMenuWithOpenListAndConfirmationPicture)
{
    const char* names[] = {"Sonar", "Navigation", "Setup"};
    for (int i = 0; i < 3; ++i)
        s_tMenu.aMainMenuTabs[i] = {text(names[i]), M_BASIC, nullptr, 0, TRUE, nullptr, nullptr};
    s_tMenu.aMainMenuTabs[0].pTabIcon = &unselected_radio_button;
    s_tMenu.aMainMenuTabs[2].pTabIcon = &selected_radio_button;
    s_tMenu.s32LastTabIndex = 2;
    s_tMenu.s32ActiveTab = 1;

    static const TEXT_TABLE del = ALL_LANGUAGES("Delete");
    static const TEXT_TABLE edit = ALL_LANGUAGES("Edit");
    static const TEXT_TABLE share = ALL_LANGUAGES("Share");
    static const TEXT_TABLE* const choices[3] = {&del, &edit, &share};
    // This array runs parallel to the choices: value 0 selects "Delete", the one entry that asks
    // for confirmation.
    static const BOOLEAN confirm[3] = {TRUE, FALSE, FALSE};
    selector("Units", 0);
    MENU_ITEM* list = add("Waypoints", M_ACTION_LIST);
    list->parameters.actionList.pActionListChoices = choices;
    list->parameters.actionList.numberChoices = 3;
    list->parameters.actionList.bConfirm = confirm;
    list->parameters.actionList.bIsActive = TRUE;
    list->value.u32Val = 0;
    slider("Brightness", 30.0f);
    s_tMenu.eActiveMenu = MAIN_MENU;
    s_tMenu.s32ActiveMenuItemIndex = 1;
    s_tMenu.s32TopMenuItem = 0;
    s_tMenu.s32BottomMenuItem = 2;
    s_tMenu.bConfirmActive = TRUE;
    gt::TestBitmap screen(800, 600, BACKGROUND);
    T_MENU_vDrawMainMenuLayer(screen, nullptr);
    EXPECT_EQ(s_tMenu.aMenuItemRange[0].s32_TopMenuItem, 0);
    EXPECT_EQ(s_tMenu.aMenuItemRange[0].s32_BottomMenuItem, 2);
    EXPECT_EQ(s_tMenu.aMenuItemRange[0].s32_LastActiveMenuIndex, 1);
    // The confirmation is drawn second, on the same bitmap, because it uses the anchor and width
    // the main menu has just recorded and must lie over it.
    T_MENU_vDrawConfirmMenuLayer(screen, nullptr);
    dtest::expectGolden(screen, "menu_main_confirm");
}

} // namespace
