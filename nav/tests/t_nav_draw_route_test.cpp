// Routes on panes: the legs of the route being navigated in their colours,
// the stored legs navigation skips, joining in the middle, the line to the
// final point after arrival and the line to the cursor; stored routes, their
// box test and their names; the selection preview; and a picture.
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_mob.h"
#include "nav/tests/nav_chart_script.h"
#include "nav/tests/nav_pane.h"
#include "store/h_system_state.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace pane;

namespace {

// Four waypoints on a zigzag, 1 pixel per metre round the pane centre.
constexpr U16 A = 1, B = 2, C = 3, D = 4;
constexpr U16 START = 9; // where the travel began

class Routes : public Painters {
protected:
    // The base set-up runs first and the waypoints are placed on top of it. Routes hold only ids,
    // so a position must be in the waypoint store before at() or a painter looks it up.
    void SetUp() override
    {
        Painters::SetUp();
        place(A, p.mm(-300, -200), "A");
        place(B, p.mm(-100, 150), "B");
        place(C, p.mm(100, -150), "C");
        place(D, p.mm(300, 200), "D");
        place(START, p.mm(-300, 100), "S");
        stored = ROUTE{};
    }

    // Reads the position back from the waypoint store, so the id must have been placed before the
    // call.
    POINT at(U16 id) const { return T_NAV_pGetWaypoint(id)->pt; }
    // The colour halfway between two waypoints.
    COLOR midColour(const Pane& pane, U16 a, U16 b) const
    {
        // The halving is exact for the fixture's waypoints: their pixels are multiples of 50, so
        // the sums are even. A at (100, 100) and B at (300, 450) give (200, 275), a pixel on the
        // line itself, which is why a thin line can be sampled without a tolerance.
        const POINT pa = pane.pixelOf(at(a));
        const POINT pb = pane.pixelOf(at(b));
        return pane.at((pa.x + pb.x) / 2, (pa.y + pb.y) / 2);
    }
    COLOR midColour(U16 a, U16 b) const { return midColour(p, a, b); }

    // Writes the count and that many ids and leaves later entries as they were. A shorter route
    // over a longer one keeps stale ids behind nCount, so readers must stop at the count.
    static void setRoute(ROUTE& r, std::vector<U16> ids)
    {
        r.nCount = (U32)ids.size();
        for (size_t i = 0; i < ids.size(); ++i)
            r.anWaypoint[i] = ids[i];
    }
    // Navigation along the listed waypoints: the current route and the leg
    // points, heading for the point at target.
    void navigate(std::vector<U16> ids, U32 target)
    {
        // Two things have to agree: the route's ids and the list of leg points. The list is
        // emptied first, or points of an earlier call would stay in front of the new ones. The
        // stored route behind pCurrentRoute is left to the caller.
        setRoute(s_tNavRoute.CurrentRoute, ids);
        T_NAV_vClearRoutePoint();
        for (U16 id : ids)
            T_NAV_vAddRoutePoint(at(id));
        // The target is an index into the listed ids, counted from 0. With {START, A, C, D} and
        // target 1 the active leg is START to A. The "INIP" setting gets the same number, so the
        // two cannot disagree.
        s_tNavRoute.nRoutePointTarget = target;
        setU32("INIP", target);
    }

    Pane p;
    ROUTE stored;
};

// --- The route being navigated ------------------------------------------------------

TEST_F(Routes, AGoToHasNoSkippedLegs)
{
    // Two points make a single leg, which is active, so no travelled colour may appear anywhere on
    // the pane. The last checks hold the painter to giving back the standard pen at width 1.
    navigate({START, B}, 1);
    T_NAV_vRenderRoute(&s_tNavRoute.CurrentRoute, &p.nvi, FALSE);
    EXPECT_EQ(midColour(START, B), ACTIVE);
    EXPECT_EQ(p.count(TRAVELLED), 0u);
    EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN);
    EXPECT_EQ(p.nvi.GrContext.PixelSize, 1);
}

TEST_F(Routes, LegsAreColouredByWhetherTheyAreTravelledActiveAheadOrSkipped)
{
    // One navigation state and the colour expected halfway along the listed legs. A leg may join
    // waypoints that are not neighbours in the navigated route: A-B in the first case exists only
    // in the stored route.
    struct Case {
        const char* what;
        std::vector<U16> stored; // empty: no stored route
        std::vector<U16> navigated;
        U32 target;
        bool middle;
        bool stevrin;
        std::vector<std::pair<std::pair<U16, U16>, COLOR>> legs;
    };
    const COLOR stevrinActive = COLOR_vGetStevrinColorDef(19);
    // A stored leg that navigation does not use takes the travelled colour: with B skipped, A-B
    // and B-C show it while A-C is ahead. The leg from the start to the first waypoint is
    // different: once done it is not drawn, so START-A is background at target 2. Joining in the
    // middle at target 2 replaces it with START-B, and A-B counts as travelled.
    const Case cases[] = {
        {"skipping the second of four stored points",
         {A, B, C, D},
         {START, A, C, D},
         1,
         false,
         false,
         {{{START, A}, ACTIVE}, {{A, B}, TRAVELLED}, {{B, C}, TRAVELLED}, {{A, C}, AHEAD}, {{C, D}, AHEAD}}},
        {"the first leg done, the second active",
         {},
         {START, A, B, C, D},
         2,
         false,
         false,
         {{{START, A}, BACKGROUND}, {{A, B}, ACTIVE}, {{B, C}, AHEAD}, {{C, D}, AHEAD}}},
        {"the last leg active",
         {},
         {START, A, B, C, D},
         4,
         false,
         false,
         {{{A, B}, TRAVELLED}, {{B, C}, TRAVELLED}, {{C, D}, ACTIVE}}},
        {"joined in the middle: from the start straight to the target",
         {},
         {START, A, B, C, D},
         2,
         true,
         false,
         {{{START, B}, ACTIVE}, {{A, B}, TRAVELLED}, {{B, C}, AHEAD}}},
        {"the trolling motor navigates",
         {},
         {START, A, B},
         1,
         false,
         true,
         {{{START, A}, stevrinActive}, {{A, B}, AHEAD}}},
        {"a stored route whose first point is skipped",
         {A, B, C},
         {START, B, C},
         1,
         false,
         false,
         {{{START, A}, TRAVELLED}, {{A, B}, TRAVELLED}, {{START, B}, ACTIVE}, {{B, C}, AHEAD}}},
    };
    for (const Case& c : cases) {
        // Settings of the previous case, such as "IPNE", are dropped here, so this must come
        // before the case writes its own. The fresh pane keeps lines of earlier cases out of the
        // samples.
        H_DATABASE_vInit();
        Pane q;
        stored = ROUTE{};
        // Cleared for cases without a stored route; otherwise the pointer of the previous case
        // would still lead to the fixture's route and bring in skipped legs.
        s_tNavRoute.pCurrentRoute = nullptr;
        if (!c.stored.empty()) {
            setRoute(stored, c.stored);
            s_tNavRoute.pCurrentRoute = &stored;
        }
        s_tNavRoute.bStartedRouteInMiddle = c.middle;
        setBool("IPNE", c.stevrin);
        navigate(c.navigated, c.target);
        T_NAV_vRenderRoute(&s_tNavRoute.CurrentRoute, &q.nvi, FALSE);
        for (const auto& [leg, colour] : c.legs)
            EXPECT_EQ(midColour(q, leg.first, leg.second), colour)
                << c.what << ": leg " << leg.first << "-" << leg.second;
    }
}

TEST_F(Routes, AfterArrivalInContinuousNavigationOnlyTheLineToTheFinalPointRemains)
{
    // Run without and with the cursor line, since the cursor line must be added to the line to the
    // final point and not replace it.
    for (bool cursor : {false, true}) {
        Pane q;
        setRoute(stored, {A, B, C, D});
        s_tNavRoute.pCurrentRoute = &stored;
        // The target is C, index 3, yet the line expected below goes to D: after arrival the last
        // point of the route counts, not the target.
        navigate({START, A, B, C, D}, 3);
        setBool("CCNC", true);
        q.nvi.ptBoatMM = q.mm(50, 250);
        q.nvi.bCursorActive = cursor;
        T_NAV_vRenderRoute(&s_tNavRoute.CurrentRoute, &q.nvi, FALSE);
        // Halfway from the boat at (50, 250) to D at (300, 200), in metres from the centre: (350 /
        // 2, 450 / 2) = (175, 225).
        EXPECT_EQ(q.at(q.pixelOf(q.mm(175, 225))), FINAL) << cursor;
        EXPECT_EQ(q.count(TRAVELLED), 0u) << cursor;
        EXPECT_EQ(q.count(ACTIVE), 0u) << cursor;
        // With the legs gone, the colour ahead can come only from the cursor line, so it is
        // present exactly when the cursor is active.
        EXPECT_EQ(q.count(AHEAD) > 0, cursor) << cursor;
        if (cursor) {
            // Dashed from the final point to the pane centre, where the
            // cursor is: every green pixel lies on that segment.
            for (const gt::Pixel& px : q.drawn()) {
                if (q.at(px.first, px.second) != AHEAD)
                    continue;
                // D is at (700, 500): the segment is y - 300 = (x - 400) * 2 / 3.
                EXPECT_NEAR(px.second - 300, (px.first - 400) * 2.0 / 3.0, 1.5) << px.first << "," << px.second;
                // Together with the slope check this bounds the line to the segment between the
                // centre's column, 400, and D's, 700. A line running on past either end would fail
                // here.
                EXPECT_GE(px.first, 400);
                EXPECT_LE(px.first, 700);
            }
            EXPECT_EQ(q.nvi.GrContext.ptrnattrib.status, FALSE);
        }
    }
}

// The same "CCNC" setting as in the test above, but the target is now the man-overboard waypoint.
// That must win over the final-point line: the leg stays active and the final colour does not
// appear.
TEST_F(Routes, AfterArrivalToAManOverboardTheLegsAreStillDrawn)
{
    navigate({START, A}, 1);
    setBool("CCNC", true);
    T_NAV_vSetMOBWaypoint(A);
    T_NAV_vRenderRoute(&s_tNavRoute.CurrentRoute, &p.nvi, FALSE);
    EXPECT_EQ(midColour(START, A), ACTIVE);
    EXPECT_EQ(p.count(FINAL), 0u);
}

TEST_F(Routes, TheCursorLineRunsFromTheLastWaypointToThePaneCentreDashed)
{
    // A dash pattern of four on, four off.
    static const UCHAR dash[] = {0xF0};
    // The pattern bytes are static, so they outlive the call that hands over their address. The
    // pattern is taken out again at the end of the test, so that later tests do not draw with it.
    gr_InitPattern(dash, NAV_DASH_PATTERN_TYPE, PIXELDIM{8, 1}, 1);
    navigate({START, C}, 1);
    p.nvi.bCursorActive = TRUE;
    T_NAV_vRenderRoute(&s_tNavRoute.CurrentRoute, &p.nvi, FALSE);
    // C is at (500, 150), the centre at (400, 300): along the segment some
    // pixels carry the line and some are gaps.
    int on = 0, off = 0;
    // The rows stop 15 short of both ends, clear of the leg that ends at C. At y = 165 the column
    // is 400 + 135 / 1.5 = 490. A neighbouring column also counts as lit, which absorbs the
    // rounding of the slanted line.
    for (int y = 165; y <= 285; ++y) {
        const int x = 400 + (int)std::lround((300 - y) / 1.5);
        const bool lit = p.at(x, y) == AHEAD || p.at(x - 1, y) == AHEAD || p.at(x + 1, y) == AHEAD;
        (lit ? on : off) += 1;
    }
    // There are 121 rows from 165 to 285. Four on and four off gives about 60 of each, so 40
    // leaves room for rounding, while a solid or a missing line fails one of the two checks.
    EXPECT_GT(on, 40);
    EXPECT_GT(off, 40);
    EXPECT_EQ(p.nvi.GrContext.ptrnattrib.status, FALSE);
    gr_InitPattern(nullptr, NAV_DASH_PATTERN_TYPE, PIXELDIM{0, 0}, 0);
}

TEST_F(Routes, NothingIsDrawnWithoutANavigatedRoute)
{
    // navigate() has not been called, so there is no last waypoint. The second call checks that
    // the cursor line, which would start there, is left out too.
    T_NAV_vRenderRoute(&s_tNavRoute.CurrentRoute, &p.nvi, FALSE);
    p.nvi.bCursorActive = TRUE;
    T_NAV_vRenderRoute(&s_tNavRoute.CurrentRoute, &p.nvi, FALSE);
    EXPECT_TRUE(p.drawn().empty());
}

// --- Stored routes ---------------------------------------------------------------------

TEST_F(Routes, AStoredRouteIsDrawnWithTheNameOfTheNewestRouteStartingThere)
{
    // Three routes start at B, with times 10, 20 and 30. The newest is hidden, so the name must
    // come from the one with time 20, even though the route being drawn is the one with time 10.
    setRoute(*T_NAV_pGetRoute(4), {B, C});
    T_NAV_pGetRoute(4)->u32DateTime = 10;
    strcpy(T_NAV_pGetRoute(4)->sName, "OLDER");
    setRoute(*T_NAV_pGetRoute(7), {B, D});
    T_NAV_pGetRoute(7)->u32DateTime = 20;
    memcpy(T_NAV_pGetRoute(7)->sName, "TWENTY CHARACTERS AB", ROUTE_NAME_CHARS); // no terminator
    setRoute(*T_NAV_pGetRoute(9), {B, A});
    T_NAV_pGetRoute(9)->u32DateTime = 30;
    T_NAV_pGetRoute(9)->bHide = 1;

    T_NAV_vRenderSavedRoute(T_NAV_pGetRoute(4), &p.nvi, FALSE, FALSE);
    EXPECT_EQ(midColour(B, C), 0x0008);
    const POINT b = p.pixelOf(at(B));
    EXPECT_TRUE(showsAlone(p, Name{"TWENTY CHARACTERS AB", {b.x + 16, b.y - 37}, labelFont(), entry(101)}));

    // Highlighted, and its first waypoint under the cursor: boxed in the
    // large font.
    p.bitmap().clear();
    // Makes B the waypoint under the cursor. The bitmap was cleared before, because the small name
    // of the first drawing would otherwise mix with the large one at the same place.
    setU32("ICWP", B);
    T_NAV_vRenderSavedRoute(T_NAV_pGetRoute(4), &p.nvi, FALSE, TRUE);
    EXPECT_EQ(midColour(B, C), entry(40));
    EXPECT_TRUE(showsAlone(p, Name{"TWENTY CHARACTERS AB", {b.x + 16, b.y - 37}, cursorFont(), entry(101)}));
    const S32 w = (S32)width("TWENTY CHARACTERS AB", cursorFont());
    // The text covers w columns starting at b.x + 16, so this is the first column to its right.
    // Finding the box colour there shows that the box is wider than the name.
    EXPECT_EQ(p.at(b.x + 16 + w, b.y - 37), entry(100));
    EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN);
}

TEST_F(Routes, AStoredRouteIsSkippedOrNamedByWhereItLies)
{
    struct Case {
        const char* what;
        std::vector<POINT> points; // metres from the centre
        bool drawn;
        bool named;
        S32 centreX = 400; // the centre's pixel on the pane
    };
    // The track box of an 800 x 600 bitmap: 800 metres each way; the name
    // box: 800 pixels each way. A pane whose centre lies off its middle
    // shows where a name outside the name box would go.
    const Case cases[] = {
        {"on the pane", {{-100, 0}, {100, 50}}, true, true},
        {"wholly north of the box", {{-100, 850}, {100, 2000}}, false, false},
        {"wholly west of the box", {{-5000, 0}, {-801, 50}}, false, false},
        {"first waypoint off the pane, the rest on it", {{-1500, 0}, {100, 50}, {200, -50}}, true, false},
        {"first waypoint outside the name box, on the pane", {{-850, 0}, {-700, 50}, {-600, -50}}, true, false,
         1200},
        {"first waypoint on the pane, the rest off it", {{100, 50}, {2000, 0}}, true, true},
    };
    // The centre offset gives the fifth case its point: with the centre at column 1200, a waypoint
    // 850 m west lands on column 350, in plain view, yet lies outside the 800-pixel name box. The
    // line must appear and the name must not.
    for (const Case& c : cases) {
        Pane q;
        q.nvi.CenterOffset.x = c.centreX;
        // Has to run before the points and the route are stored, so that a case does not meet the
        // tables of the one before.
        T_NAV_TWR_vClearTables();
        std::vector<U16> ids;
        for (size_t i = 0; i < c.points.size(); ++i) {
            place((U16)(20 + i), q.mm(c.points[i].x, c.points[i].y), "R");
            ids.push_back((U16)(20 + i));
        }
        ROUTE& r = *T_NAV_pGetRoute(0);
        setRoute(r, ids);
        strcpy(r.sName, "ROUTE");
        // Marker values for pen and colour. A route that is passed over must leave them alone,
        // which tells an early return apart from drawing that merely fell outside the bitmap.
        gr_SetAbsPenPos(&q.nvi.GrContext, 1, 2);
        q.nvi.GrContext.colour = 0x1234;
        T_NAV_vRenderSavedRoute(&r, &q.nvi, FALSE, FALSE);
        EXPECT_EQ(!q.drawn().empty(), c.drawn) << c.what;
        if (c.named) {
            const POINT first = q.pixelOf(q.mm(c.points[0].x, c.points[0].y));
            EXPECT_TRUE(showsAlone(q, Name{"ROUTE", {first.x + 16, first.y - 37}, labelFont(), entry(101)})) << c.what;
        } else {
            EXPECT_TRUE(inkIn(q, entry(101)).empty()) << c.what;
        }
        if (!c.drawn) {
            // Passed over before anything was set up or converted.
            EXPECT_EQ(q.nvi.GrContext.colour, 0x1234u) << c.what;
            EXPECT_EQ(q.pen().x, 1) << c.what;
            EXPECT_EQ(q.pen().y, 2) << c.what;
        }
    }
}

TEST_F(Routes, StoredRoutesAreNotDrawnInTheStoreDemonstration)
{
    // The state alone does not hide stored routes: it stays set for the second drawing, where only
    // "IPCG" has changed, and the route appears.
    setRoute(stored, {A, B});
    navchart::install();
    setU32("CCST", STATE_POINT_OF_SALE);
    setBool("IPCG", true);
    T_NAV_vRenderSavedRoute(&stored, &p.nvi, FALSE, FALSE);
    EXPECT_TRUE(p.drawn().empty());
    setBool("IPCG", false);
    T_NAV_vRenderSavedRoute(&stored, &p.nvi, FALSE, FALSE);
    EXPECT_FALSE(p.drawn().empty());
}

TEST_F(Routes, APointWhoseWaypointIsGoneIsLeftOut)
{
    // No waypoint was placed under 0xFFFF. The point is dropped and its neighbours are joined, so
    // a line runs straight from A to C; the drawing neither stops nor breaks there.
    setRoute(stored, {A, 0xFFFF, C, D});
    T_NAV_vRenderSavedRoute(&stored, &p.nvi, FALSE, FALSE);
    EXPECT_EQ(midColour(A, C), 0x0008);
    EXPECT_EQ(midColour(C, D), 0x0008);
}

TEST_F(Routes, ThePreviewDrawsEveryLegInTheColourAhead)
{
    // The preview gets the route directly and no navigation is set up, so no leg can be travelled
    // or active.
    setRoute(stored, {A, B, C, D});
    T_NAV_vRenderRouteForPopupWindow(&stored, &p.nvi, FALSE);
    EXPECT_EQ(midColour(A, B), AHEAD);
    EXPECT_EQ(midColour(B, C), AHEAD);
    EXPECT_EQ(midColour(C, D), AHEAD);
    EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN);
}

// --- Picture --------------------------------------------------------------------------------

TEST_F(Routes, ANavigatedRouteWithSkippedLegsBesideAStoredRouteLooksRight)
{
    place(10, p.mm(150, -200), "E");
    place(11, p.mm(280, -100), "F");
    place(12, p.mm(380, -230), "G");
    setRoute(*T_NAV_pGetRoute(3), {10, 11, 12});
    strcpy(T_NAV_pGetRoute(3)->sName, "Bay Loop");
    setRoute(stored, {A, B, C, D});
    s_tNavRoute.pCurrentRoute = &stored;
    // B is skipped and index 2 is C, so the picture holds an active leg A-C, a leg ahead C-D and
    // the stored legs A-B and B-C in the travelled colour.
    navigate({START, A, C, D}, 2);
    p.nvi.ptBoatMM = p.mm(-150, -150);
    T_NAV_vRenderSavedRoute(T_NAV_pGetRoute(3), &p.nvi, FALSE, FALSE);
    T_NAV_vRenderRoute(&s_tNavRoute.CurrentRoute, &p.nvi, FALSE);
    expectGolden(p.bitmap(), "nav_routes");
}

} // namespace
