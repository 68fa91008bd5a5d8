// Every icon of the unit's icon tables on one sheet, checked against a
// golden copy, and no two icons alike: a person tells each waypoint icon,
// ship symbol, tab, cursor and menu picture from every other. The sheet is
// the place to look at the icons (at a large zoom) after changing one.
#include "nav/core/g_nav_boat_icons.h"
#include "nav/core/g_nav_chart_resources.h"
#include "nav/data/g_nav_icons.h"
#include "nav/core/g_nav_overlay_icons.h"

#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "sonar/screens/s_transducer_icons.h"
#include "sonar/screens/t_n_history_imaging_icons.h"
#include "ui/menu_icons.h"
#include "ui/power_key_icons.h"
#include "ui/t_info_icons.h"
#include "ui/t_view_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Draws the icons listed by groups() and checks them in two ways. LooksRight puts them on one tall
// sheet, adds a row of chart symbols printed by the chart library, and compares the result with a
// stored picture. NoTwoIconsAreAlike draws each icon alone and compares the pixels with those of
// the icons before it. Both tests take their icons from groups(), so an icon missing there is
// checked by neither, and both rely on the fixture to choose the icon palette first. The chart
// symbols are covered by the sheet only.
constexpr COLOR SHEET = 0xB6DF; // a pale sky blue: black, white and every icon colour show on it
// An icon that did use this colour would have those pixels counted as clear in NoTwoIconsAreAlike.
constexpr COLOR UNDRAWN = 0xF81F; // in no icon: the pixels an icon leaves clear

// The title is the heading on the sheet and also the first half of an icon's name in a failure
// message. The icons are pointers into the program's tables, not owned here.
struct Group {
    std::string title;
    std::vector<const ICON*> icons;
};

// Builds the list afresh on each call. The order decides where an icon lands on the sheet, so
// inserting or moving one shifts what follows and the golden copy has to be made again.
std::vector<Group> groups()
{
    std::vector<Group> g;
    // The 0-71 in both titles is plain text and does not follow NAV_ICON_COUNT.
    Group own{"Waypoints 0-71", {}};
    Group shared{"Shared waypoints 0-71", {}};
    for (U32 i = 0; i < NAV_ICON_COUNT; ++i) {
        own.icons.push_back(g_NAV_Icons_Large[i]);
        shared.icons.push_back(g_NAV_Icons_Remote[i]);
    }
    g.push_back(own);
    g.push_back(shared);
    // Failure messages count from 0 within a group: "Navigation #3" is Cursor_icon.
    g.push_back({"Navigation",
                 {&Waypoint_dctr_icon, &Waypoint_dctr_remote_icon, &WaypointStart_icon, &Cursor_icon, &PBox_R,
                  &PBox_Middle, &PBox_End_R, &PBox_L, &PBox_End_L, &followTheContour1_icon, &followTheContour2_icon,
                  &ContourOffset_icon, &Navtab_icon, &Charttab_icon, &Vuruzavetab_icon, &rumbrelStart_icon,
                  &rumbrelEnd_icon, &AIS_circle, &red_x_icon, &Wpt_pin_start_icon, &Wpt_pin_end_icon,
                  &Wpt_pin_start_wht_icon, &Wpt_pin_end_wht_icon, &Wpt_pin_icon, &Wpt_pin_blk_icon, &PostLrg_icon,
                  &PostSm_icon, &NupBox, &NupArrow, &boat_icon_stationary}});
    Group boats{"Boat, three sizes by heading", {}};
    for (const ICON* const* set : {g_NAV_BoatIconsSmall, g_NAV_BoatIconsMedium, g_NAV_BoatIcons})
        for (U32 k = 0; k < NAV_BOAT_HEADINGS; ++k)
            boats.icons.push_back(set[k]);
    g.push_back(boats);
    Group dots{"Perspective track dots", {}};
    // Current and saved dots alternate, so an even number in a failure message is a current dot
    // and an odd one a saved dot: #5 is the saved dot for k = 2.
    for (U32 k = 0; k < NAV_PERSPECTIVE_DOTS; ++k) {
        dots.icons.push_back(s_pCurrentTrackpointIcons[k]);
        dots.icons.push_back(s_pSavedTrackpointIcons[k]);
    }
    g.push_back(dots);
    Group arrows{"Move arrows, 5 to 360 degrees", {}};
    // Starts at 5 and includes 360, which gives 72 arrows; number i stands for 5 * (i + 1)
    // degrees, so #17 is the arrow for 90.
    for (U32 d = 5; d <= 360; d += 5)
        arrows.icons.push_back(G_NAV_pRumbrelOffsetArrow(d));
    g.push_back(arrows);
    for (int v = 0; v < NAV_AIS_VARIANT_COUNT; ++v) {
        // Any variant other than normal and grey is titled "red", so a further variant needs its
        // own case here.
        Group ais{std::string("AIS ships by class, ") + (v == NAV_AIS_NORMAL ? "normal" : v == NAV_AIS_GREY ? "grey" : "red") +
                      ", courses 0-80, bird's eye",
                  {}};
        // The casts need the class and variant values to run from 0 without holes. Each class adds
        // its course icons and then one bird's eye icon, so a class takes NAV_AIS_COURSE_STEPS + 1
        // places.
        for (int c = 0; c < NAV_AIS_CLASS_COUNT; ++c) {
            for (U32 k = 0; k < NAV_AIS_COURSE_STEPS; ++k)
                ais.icons.push_back(G_NAV_pAisShipIcon((NAV_AIS_CLASS)c, (NAV_AIS_VARIANT)v, k));
            ais.icons.push_back(G_NAV_pAisBirdsEyeIcon((NAV_AIS_CLASS)c, (NAV_AIS_VARIANT)v));
        }
        g.push_back(ais);
    }
    g.push_back({"Menus, views, info bar",
                 {&unselected_radio_button, &selected_radio_button, &confirm_icon, &Radar_hdg_left_icon,
                  &Radar_hdg_right_icon, &Radar_Check_icon_B, &prop_menu, &PropSpeed_icon, &Quenby_Stow_menu,
                  &Quenby_Deploy_menu, &Quenby_Pause_menu, &SonarTab_icon, &Light_icon, &BackgroundColor_icon,
                  &Home_360_icon, &active_side_lt_icon, &active_side_rt_icon, &select_active_side,
                  &adjust_screen_size, &RadarCursor_icon, &Waypointcursor_icon, &StevrinNav_icon,
                  &StevrinNavPaused_icon, &TrackStart_icon, &TrackEnd_icon, &TrackRecording_icon, &Autopilot_icon,
                  &AutopilotLegacy_icon}});
    g.push_back({"Sonar",
                 {&CSpd_icon, &Sens_icon, &Bottomlock_icon, &UpDepthRange_icon, &LDepRange_icon, &Off_icon,
                  &LRMSfish_icon, &LRMfish_icon, &LRfish_icon, &quad_layout_icon, &side_view, &sonarcolorpalette_icon,
                  &n360Speed_icon, &Display_icon, &Enhance_icon, &BoatLarge_icon, &FVKV_icon}});
    return g;
}

class IconSheet : public ::testing::Test {
protected:
    // Runs before each test. The fonts must be chosen before LooksRight loads its font pointer,
    // and the palette decides the colours that both tests compare.
    void SetUp() override
    {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    }
};

// The groups one after another, each under its title, its icons in rows
// from the left, 4 pixels apart.
TEST_F(IconSheet, LooksRight)
{
    constexpr S32 WIDTH = 800;
    constexpr S32 HEIGHT = 1040;
    constexpr S32 GAP = 4;
    // Taller than a screen, so over a buffer of the test's own rather than
    // one of the program's partitions.
    std::vector<U32> pixels((size_t)WIDTH * HEIGHT / 2);
    // Two 16-bit pixels share one U32: 800 * 1040 / 2 = 416000 words. The vector has to outlive
    // the sheet, which draws into its memory.
    BITMAP header = {};
    BITMAP* sheet = G_BUFFERS_pCreateBitmap(WIDTH, HEIGHT, &header, pixels.data());
    G_BMP_vSet(sheet, SHEET);
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    const S32 lineHeight = (S32)G_STRING_u32GetHeight(font);
    S32 top = HEIGHT - 1; // y counts up: the next free row from the top
    for (const Group& group : groups()) {
        // Raising the position by the descender height keeps the tails of letters inside the
        // title's own line.
        POINT at = {GAP, top - lineHeight + (S32)G_FONTS_u32GetDescenderHeight(font)};
        G_STRING_vPut(sheet, 0x0000, &at, font, reinterpret_cast<const BYTE*>(group.title.c_str()));
        top -= lineHeight + 2;
        S32 x = GAP;
        S32 rowHeight = 0;
        for (const ICON* icon : group.icons) {
            // Comes before the size is read, since that goes through the pointer. A null entry
            // ends the test here and names its group.
            ASSERT_NE(icon, nullptr) << group.title;
            const S32 w = (S32)G_ICON_u32GetWidth(icon);
            const S32 h = (S32)G_ICON_u32GetHeight(icon);
            // The right limit is 796: an icon 30 wide still fits at x = 766 but moves to a new row
            // at 767. rowHeight does not yet include this icon, so only the finished row is
            // stepped over.
            if (x + w > WIDTH - GAP) {
                top -= rowHeight + GAP;
                x = GAP;
                rowHeight = 0;
            }
            // The corner is the lower left one. With top = 1000 and h = 10 it lies at y = 991 and
            // the icon fills 991 to 1000, so the icons of a row line up at their upper edges.
            const POINT corner = {x, top - h + 1};
            G_ICON_vPut(sheet, icon, &corner);
            x += w + GAP;
            rowHeight = std::max(rowHeight, h);
        }
        // The last row of a group has not been stepped over by a wrap, so its height is taken off
        // here.
        top -= rowHeight + 2 * GAP;
    }
    // The navigation task's chart symbols, printed by the chart graphics
    // library in the unit's chart palette.
    {
        POINT at = {GAP, top - lineHeight + (S32)G_FONTS_u32GetDescenderHeight(font)};
        G_STRING_vPut(sheet, 0x0000, &at, font,
                      reinterpret_cast<const BYTE*>("Chart symbols: boat by heading, stationary boat, port, tide, "
                                                    "current, track dots"));
        top -= lineHeight + 2;
        gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
        GR_CONTEXT gc{};
        // The chart library draws into the sheet's own buffer, so its symbols end up in the same
        // golden picture as the icons.
        gr_InitGC(&gc, PIXELDIM{WIDTH, HEIGHT}, (VSCREENPTR)sheet->pBuffer);
        // Must come before the printing below, which names its bitmaps by slot.
        G_NAV_vRegisterChartResources();
        gr_SetTranspAttr(&gc, 1, 0);
        // The size is entered by hand and serves as both width and height; it has to be changed
        // along with the artwork.
        struct SYMBOL {
            BMAPTYPE slot;
            SINT frame;
            S32 size;
        };
        std::vector<SYMBOL> symbols;
        for (SINT k = 0; k < NAV_BITMAP_BOAT_FRAMES; ++k)
            symbols.push_back({NAV_BITMAP_BOAT, k, 21});
        for (const SYMBOL& one : {SYMBOL{NAV_BITMAP_BOAT_STATIONARY, 0, 16}, SYMBOL{NAV_BITMAP_PORT, 0, 25},
                                  SYMBOL{NAV_BITMAP_TIDE, 0, 20}, SYMBOL{NAV_BITMAP_CURRENT, 0, 20},
                                  SYMBOL{NAV_BREADCRUMB_CURRENT, 0, 3}, SYMBOL{NAV_BREADCRUMB_SAVED, 0, 3}})
            symbols.push_back(one);
        S32 x = GAP;
        // This row does not wrap. The six single symbols take 87 pixels plus 24 for gaps, and each
        // boat frame takes 25, so more frames can run past the right edge.
        for (const SYMBOL& one : symbols) {
            gr_SetAbsPenPos(&gc, x, top - one.size + 1);
            gr_PrintBitmapWithType(&gc, one.slot, one.frame);
            x += one.size + GAP;
        }
        // 25 is the tallest size in the list, that of the port symbol.
        top -= 25 + 2 * GAP;
    }
    // Checked before the golden comparison, so a sheet that has run out of room fails with this
    // message. Raising HEIGHT enlarges the buffer as well.
    ASSERT_GT(top, 0) << "the sheet holds every group";
    gt::expectGolden(sheet, "nav/tests/golden", "icon_sheet");
}

// Each icon as a person sees it: its size and every pixel's colour, clear
// pixels included.
std::vector<COLOR> picture(const ICON* icon)
{
    const U32 w = G_ICON_u32GetWidth(icon);
    const U32 h = G_ICON_u32GetHeight(icon);
    gt::TestBitmap bmp(w, h, UNDRAWN);
    const POINT corner = {0, 0};
    G_ICON_vPut(bmp, icon, &corner);
    // Without the size in front, a 2 x 8 and a 4 x 4 icon of one plain colour would give the same
    // list of 16 pixels.
    std::vector<COLOR> p = {(COLOR)w, (COLOR)h};
    for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x)
            p.push_back(bmp.at((int)x, (int)y));
    return p;
}

// Keeps two maps: named finds an icon listed again by its address, and seen finds an equal picture
// by its full pixel list, so a match is exact.
TEST_F(IconSheet, NoTwoIconsAreAlike)
{
    std::map<std::vector<COLOR>, std::string> seen;
    std::map<const ICON*, std::string> named;
    for (const Group& group : groups())
        for (size_t i = 0; i < group.icons.size(); ++i) {
            const ICON* icon = group.icons[i];
            const std::string name = group.title + " #" + std::to_string(i);
            if (!named.emplace(icon, name).second)
                continue; // one icon listed twice is one picture
            const std::vector<COLOR> p = picture(icon);
            bool drawsSomething = false;
            // Starts at 2 to skip the width and height. An icon of size 0 has no further entries
            // and so counts as drawing nothing.
            for (size_t k = 2; k < p.size(); ++k)
                drawsSomething = drawsSomething || p[k] != UNDRAWN;
            EXPECT_TRUE(drawsSomething) << name << " draws nothing";
            // emplace leaves an existing entry alone, so it->second is the first icon with this
            // picture. If three are alike, the second and third are both reported against the
            // first, and as EXPECT does not stop the test, one run lists every clash.
            const auto [it, fresh] = seen.emplace(p, name);
            EXPECT_TRUE(fresh) << name << " looks the same as " << it->second;
        }
}

} // namespace
