// The navigation's readout boxes: one info row of them while a route is
// navigated, while nothing navigates and while the trolling motor holds
// position, against checked-in pictures; the name they report on; the
// anchor a box laid out to the right moves on.
#include "nav/core/t_nav_infobox.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_route_private.h"
#include "nav/tests/nav_core_world.h"

#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "nav/data/t_nav_twr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace navw;

constexpr COLOR BACKGROUND = 0x4208; // a dark grey under the see-through bars
constexpr U32 ROW_HEIGHT = NAV_INFOBOX_HEIGHT;

// Renames a waypoint in place, so the slot must be filled first. The field is cleared before the
// copy, or "DOCKS" after "DOCKSIDE9" would keep the old tail. A longer name is cut to the field
// and then has no terminator.
void name(U16 slot, const char* pc, U8 icon)
{
    WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    memset(w->sName, 0, sizeof w->sName);
    memcpy(w->sName, pc, strnlen(pc, sizeof w->sName));
    w->u8Icon = icon;
}

void writeReadouts()
{
    // The readouts must not time out, or the pictures would depend on how long the test takes to
    // draw them.
    const U32 never = DB_TIMEOUT_NEVER;
    H_DATABASE_bUpdateEverythingFloat(k("IXTE"), 12.0f, P_NORMAL, D_DISTANCE, nullptr, never);
    // The distances are round in the nautical miles the fixture selects: 1852 m is 1, 5556 m is 3
    // and 926 m is 0.5.
    H_DATABASE_bUpdateEverythingFloat(k("IDTG"), 1852.0f, P_NORMAL, D_DISTANCE, nullptr, never);
    H_DATABASE_bUpdateEverythingS32(k("ITTG"), 754, P_NORMAL, D_TIME, nullptr, never);
    // Arrival times are built from T0 and the same seconds as the time to go, so the two agree:
    // 754 s is 12 min 34 s, and 2262 s is 37 min 42 s.
    H_DATABASE_bUpdateEverythingU32(k("IETA"), T0 + 754, P_NORMAL, D_DATETIME, nullptr, never);
    H_DATABASE_bUpdateEverythingFloat(k("IDTF"), 5556.0f, P_NORMAL, D_DISTANCE, nullptr, never);
    H_DATABASE_bUpdateEverythingS32(k("ITTF"), 2262, P_NORMAL, D_TIME, nullptr, never);
    H_DATABASE_bUpdateEverythingU32(k("IETF"), T0 + 2262, P_NORMAL, D_DATETIME, nullptr, never);
    H_DATABASE_bUpdateEverythingFloat(k("ICMG"), 45.0f, P_NORMAL, D_HEADING, nullptr, never);
    H_DATABASE_bUpdateEverythingFloat(k("ISMG"), 2.5f, P_NORMAL, D_SPEED, nullptr, never);
    H_DATABASE_bUpdateEverythingFloat(k("ITRK"), 47.0f, P_NORMAL, D_HEADING, nullptr, never);
    H_DATABASE_bUpdateEverythingFloat(k("IDST"), 926.0f, P_NORMAL, D_DISTANCE, nullptr, never);
    H_DATABASE_bUpdateEverythingS32(k("IETM"), 380, P_NORMAL, D_TIME, nullptr, never);
    H_DATABASE_bUpdateEverythingFloat(k("ISPD"), 2.5f, P_NORMAL, D_SPEED, nullptr, never);
    H_DATABASE_bUpdateEverythingFloat(k("ILTD"), 34.0123f, P_NORMAL, D_POSITION_LAT, nullptr, never);
    H_DATABASE_bUpdateEverythingFloat(k("ILND"), -84.0456f, P_NORMAL, D_POSITION_LON, nullptr, never);
    H_DATABASE_bUpdateEverythingU32(k("IDTM"), T0, P_NORMAL, D_DATETIME, nullptr, never);
}

class NavInfoBoxes : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        // Text and icons are compared pixel by pixel, so the font set and the icon palette are
        // fixed here rather than left as an earlier test had them.
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        setS("CVEW", CHART_VIEW_PRIORITY);
        // Units and formats change the text that is drawn. They are pinned so that the pictures do
        // not depend on defaults; changing one means new pictures.
        setU("SUDS", U_NAUT_MILES_FT);
        setU("SUSP", U_KNOTS);
        setU("SUHD", U_DEG_TRUE);
        setU("SIPF", 6);
        setU("SITF", 3);
        setU("SIDF", 0);
        setS("SLTZ", 0);
        setU("SDST", 0);
        setU("SFMT", 3);
        // The slots must be filled before name() writes into them.
        putWaypoint(0, at(0, 0));
        putWaypoint(1, at(0, 1000));
        putWaypoint(2, at(800, 2000));
        name(0, "HOME", 1);
        name(1, "DOCKSIDE9", 5);
        name(2, "NORTH END", 12);
        writeReadouts();
        // Puts the boxes into the database, where the test of keys and titles looks them up.
        T_NAV_INFOBOX_vPublish();
    }

    // Writes the route state directly instead of starting navigation. Waypoint 1, DOCKSIDE9,
    // becomes the one reported on, and waypoint 2, last of the three, supplies the final name.
    void navigateRoute()
    {
        s_tNavRoute.CurrentRoute.nCount = 3;
        for (U16 i = 0; i < 3; ++i)
            s_tNavRoute.CurrentRoute.anWaypoint[i] = i;
        setU("INIP", 1);
        setU("IDWP", 1);
        setU("IOWP", 0);
    }

    // The boxes side by side from x = 0, each laid out downwards.
    void row(gt::TestBitmap& page, const std::vector<INFO_BOX_RENDERING_FUNCTION*>& boxes)
    {
        page.clear();
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A fresh anchor per box, so a column's place depends on its index and not on what the
            // box before did to the point.
            POINT at = {(S32)i * NAV_INFOBOX_WIDTH, 0};
            boxes[i](page, &at, VIBD_DOWN, 0);
        }
    }

    // Takes the boxes in the order of the published table, so reordering that table moves the
    // columns in the pictures.
    static std::vector<INFO_BOX_RENDERING_FUNCTION*> published()
    {
        std::vector<INFO_BOX_RENDERING_FUNCTION*> out;
        for (const NAV_INFOBOX_ENTRY& e : g_aNavInfoBoxes)
            out.push_back(e.pfnRender);
        return out;
    }

    // One box alone on a page of its size.
    gt::Rgb one(INFO_BOX_RENDERING_FUNCTION* pfn)
    {
        // A new page each time, so two results differ only by what the box drew.
        gt::TestBitmap page(NAV_INFOBOX_WIDTH, ROW_HEIGHT, BACKGROUND);
        POINT at = {0, 0};
        pfn(page, &at, VIBD_DOWN, 0);
        return gt::toRgb(page);
    }
};

TEST_F(NavInfoBoxes, TheRowWhileARouteIsNavigated)
{
    navigateRoute();
    auto boxes = published();
    // This box is added after the published ones as one more column, which is why the page width
    // comes from the list and not from NAV_INFOBOX_COUNT.
    boxes.push_back(IBRF_vRenderWayPointOverTimeToGoInfoBox);
    gt::TestBitmap page(NAV_INFOBOX_WIDTH * (U32)boxes.size(), ROW_HEIGHT, BACKGROUND);
    row(page, boxes);
    gt::expectGolden(page, "nav/tests/golden", "nav_infobox_route");
}

TEST_F(NavInfoBoxes, TheRowWithNothingNavigatingOnA24HourClock)
{
    // Replaces the fixture's value of 3 before drawing. No route is started, so the boxes have no
    // destination to report.
    setU("SITF", 4);
    gt::TestBitmap page(NAV_INFOBOX_WIDTH * NAV_INFOBOX_COUNT, ROW_HEIGHT, BACKGROUND);
    row(page, published());
    gt::expectGolden(page, "nav/tests/golden", "nav_infobox_idle");
    // "BCTD" and "BTSP" (the fourth and fifth) leave their places empty.
    for (int x = 3 * NAV_INFOBOX_WIDTH; x < 5 * NAV_INFOBOX_WIDTH; ++x)
        for (int y = 0; y < (int)ROW_HEIGHT; ++y)
            ASSERT_EQ(page.at(x, y), BACKGROUND) << x << ", " << y;
}

TEST_F(NavInfoBoxes, TheRowWhileTheMotorHoldsPosition)
{
    // No route is started here either, so the motor's state has to come from these values and the
    // scripted link answers.
    setB("IPNO", true);
    setU("IPUF", 1);
    setU("IPMD", 3);
    navw::scriptLinkQueries(FALSE, "", 1);
    gt::TestBitmap page(NAV_INFOBOX_WIDTH * NAV_INFOBOX_COUNT, ROW_HEIGHT, BACKGROUND);
    row(page, published());
    gt::expectGolden(page, "nav/tests/golden", "nav_infobox_hold");
}

TEST_F(NavInfoBoxes, AWaypointBoxShowsFiveCharactersOfTheDestination)
{
    navigateRoute();
    const gt::Rgb nine = one(IBRF_vRenderDistanceToGoOverTimeToGoInfoBox);
    // The icon stays 5, so the name is the one thing that changes. Dropping the last four letters
    // must give the same pixels.
    name(1, "DOCKS", 5);
    EXPECT_EQ(one(IBRF_vRenderDistanceToGoOverTimeToGoInfoBox).data, nine.data);
    // Changes the fifth letter. Without this check, a box that drew no name at all would pass the
    // comparison above.
    name(1, "DOCKX", 5);
    EXPECT_NE(one(IBRF_vRenderDistanceToGoOverTimeToGoInfoBox).data, nine.data) << "the five are drawn";
}

TEST_F(NavInfoBoxes, BoxesLaidOutToTheRightMoveTheAnchorOn)
{
    navigateRoute();
    // Two boxes wide, because drawing starts at x = 5 and a single width would cut the box off.
    gt::TestBitmap page(NAV_INFOBOX_WIDTH * 2, ROW_HEIGHT, BACKGROUND);
    const struct {
        INFO_BOX_RENDERING_FUNCTION* pfn;
        bool moves;
    } cases[] = {
        {IBRF_vRenderPositionInfoBox, false},
        {IBRF_vRenderTimeDateInfoBox, false},
        {IBRF_vRenderTimeOnlyInfoBox, true},
        {IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox, false},
        {IBRF_vRenderCourseMadeGoodOverSpeedMadeGoodInfoBox, false},
        {IBRF_vRenderDistanceToGoOverTimeToGoInfoBox, true},
        {IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox, true},
        {IBRF_vRenderWayPointOverTimeToGoInfoBox, true},
    };
    for (const auto& c : cases) {
        for (VIB_DIRECTION d : {VIBD_DOWN, VIBD_RIGHT}) {
            // Set again for every call, since the call before may have moved it. Starting at 5
            // rather than 0 tells adding the width apart from setting x to it.
            POINT at = {5, 0};
            c.pfn(page, &at, d, 0);
            // The anchor moves when both hold: the box is one that moves it and the direction is
            // to the right. Callers placing the other boxes must advance the point themselves.
            EXPECT_EQ(at.x, c.moves && d == VIBD_RIGHT ? 5 + NAV_INFOBOX_WIDTH : 5);
            EXPECT_EQ(at.y, 0);
        }
    }
}

TEST_F(NavInfoBoxes, EachBoxIsPublishedUnderItsKeyWithItsTitle)
{
    const struct {
        const char* key;
        INFO_BOX_RENDERING_FUNCTION* pfn;
        const char* title;
    } cases[] = {
        {"BPOS", IBRF_vRenderPositionInfoBox, "Position"},
        {"BTMO", IBRF_vRenderTimeOnlyInfoBox, "Time"},
        {"BCTD", IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox, nullptr},
        {"QETF", IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox, "WPTend/ETA/DTG"},
        {"QTOC", IBRF_vRenderCurrentTrackOverCourseMadeGoodInfoBox, "TRK/CMG"},
    };
    for (const auto& c : cases) {
        // Zeroed, so a fetch that leaves a field unset cannot pass on leftover values.
        DB_DATA_TYPE v{};
        DB_ATTRIBUTES a{};
        ASSERT_TRUE(H_DATABASE_bFetch(k(c.key), &v, nullptr, &a)) << c.key;
        EXPECT_EQ(a.DataType, D_POINTER) << c.key;
        EXPECT_EQ(v.vpPointer, reinterpret_cast<void*>(c.pfn)) << c.key;
        // A box without a title must have no text table at all, rather than an empty string;
        // readers of the attribute have to test for null.
        if (c.title == nullptr)
            EXPECT_EQ(a.ppcText, nullptr) << c.key;
        else
            EXPECT_STREQ((*a.ppcText)[0], c.title) << c.key;
    }
}

std::string activeName(BOOLEAN bFinal, U8* pIcon)
{
    char ac[NAV_INFOBOX_NAME_BYTES];
    // Filled with a letter, so the result is right only if the callee writes its own terminator,
    // even for an empty name. The string returned ends at the first zero byte.
    memset(ac, 'x', sizeof ac);
    T_NAV_INFOBOX_vGetStevrinActiveStr(ac, pIcon, bFinal);
    return ac;
}

TEST_F(NavInfoBoxes, TheNameReportedOnFollowsNavigationOrTheMotorsMode)
{
    navigateRoute();
    // Thirteen letters, one more than the waypoint's name field holds, so the cut has already
    // happened when the name is read back.
    name(2, "ABCDEFGHIJKLM", 12);
    U8 icon = 0xEE;
    EXPECT_EQ(activeName(FALSE, &icon), "DOCKSIDE9");
    EXPECT_EQ(icon, 5);
    EXPECT_EQ(activeName(TRUE, &icon), "ABCDEFGHIJKL") << "twelve characters at most";
    EXPECT_EQ(icon, 12);

    // With navigation off, the motor's mode decides. The route itself stays in place, and mode 3
    // takes its last waypoint's name and icon from there although the final name is not asked for.
    setU("INIP", 0);
    navw::scriptLinkQueries(FALSE, "Track 7", 2);
    const struct {
        U32 mode;
        const char* text;
        U8 icon; // 0xEE: left alone
    } cases[] = {
        {1, "Track 7", 0xEE}, {2, "Track 7", 0xEE}, {9, "Track 7", 0xEE}, {3, "ABCDEFGHIJKL", 12}, {0, "", 0xEE},
    };
    for (const auto& c : cases) {
        setU("IPMD", c.mode);
        // Reset for each mode, or the 12 that mode 3 writes would still be there when mode 0 is
        // checked.
        icon = 0xEE;
        EXPECT_EQ(activeName(FALSE, &icon), c.text) << c.mode;
        EXPECT_EQ(icon, c.icon) << c.mode;
    }
    // The mode is still 0 from the last case, so this covers a null icon pointer together with an
    // empty name.
    EXPECT_EQ(activeName(FALSE, nullptr), "") << "no icon wanted";
}

} // namespace
