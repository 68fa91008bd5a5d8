// Navigation objects in perspective panes: the edges of the view and its
// horizon, the segment rule, breadcrumb sizes by height, pins, AIS targets
// behind the eye, the boat at other scales and the 3D view stack, and one
// highway frame.
#include "nav/core/t_nav_route_private.h"
#include "nav/tests/nav_chart_3d_fake.h"
#include "nav/tests/nav_pane.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "nav/core/g_nav_overlay_icons.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include <string>
#include "nav/data/u_nav.h"
#include "nav/data/t_nav_twr_rumbrel.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace pane;

namespace {

// A highway pane at a chart scale: the eye offset and scale of the chart
// application's highway view, the horizon 150 pixels below the top.
class Perspective : public Painters {
protected:
    // The fake projection has to be installed before highway(), which hands it the view. The
    // current route is emptied because it is global and a route left by another test would
    // otherwise still be there.
    void SetUp() override
    {
        Painters::SetUp();
        navfake3d::install();
        highway(12);
        s_tNavRoute.CurrentRoute = ROUTE{};
    }
    // Sets the pane and the fake projection to the same view. The fake gets the values as they are
    // now, so a test that changes the eye offset or centre on the pane afterwards has to call
    // navfake3d::set() again if it uses the 3D view.
    void highway(S32 scale)
    {
        p.nvi.bVuruzaveRender = FALSE;
        p.nvi.nChartScale = scale;
        p.nvi.nEyeOffsetMM = navfake3d::eyeOffsetMM(scale);
        p.nvi.nPixelsPerMMM = navfake3d::pixelsPerMMM(scale);
        // The pane is 600 pixels high and y grows upwards, so 450 is the height that lies 150
        // below the top.
        p.nvi.CenterOffset = {400, 450};
        navfake3d::set(p.nvi.nEyeOffsetMM, p.nvi.nPixelsPerMMM, p.nvi.CenterOffset, &p.nvi.RotContext);
    }
    // Unit for distances in the view: the near edge lies half of it behind the centre and the
    // horizon four times it ahead. At scale 12 these are 12.5 and 100 metres.
    S32 E() const { return p.nvi.nEyeOffsetMM; }

    // Builds a track from offsets in metres to the pane centre, in the order given. The caller
    // owns it and must keep it alive while drawing, as the painters take a bare pointer.
    std::unique_ptr<TRACK> track(std::vector<POINT> offsets) const
    {
        auto t = std::make_unique<TRACK>();
        // Has to come before the first point is added, as adding relies on a properly emptied
        // track.
        U_NAV_vClearTrack(t.get());
        for (POINT o : offsets)
            U_NAV_vAddTrackPoint(t.get(), p.mm(o.x, o.y), 0, FALSE);
        return t;
    }
    // Expected pixel in the highway view. The conversion overwrites its argument, which is the
    // local copy, so the caller's offset is kept. It reads the pane at the time of the call and
    // ignores bVuruzaveRender; tests of the 3D view use navfake3d::project() instead.
    POINT project(POINT offset, S32 altitude = 0) const
    {
        U_NAV_vConvertMMToHighwayViewPixel(&offset, altitude, &p.nvi.RotContext, &p.nvi.CenterOffset,
                                           p.nvi.nPixelsPerMMM, p.nvi.nEyeOffsetMM);
        return offset;
    }
    // The point is the icon's corner, not its centre, so callers take off half the width
    // themselves where a symbol stands centred.
    static gt::PixelSet iconAt(const ICON* icon, POINT at)
    {
        Pane q;
        G_ICON_vPut(q.bitmap(), icon, &at);
        return q.drawn();
    }

    Pane p;
};

// --- The view -------------------------------------------------------------------------------

TEST_F(Perspective, APointIsInViewUpToEachEdgeAndTheHorizonAndNotOneMetreBeyond)
{
    // A round number in place of the scale's own value, so the limits fall on whole metres and one
    // metre decides between in and out.
    p.nvi.nEyeOffsetMM = 1000;
    struct Case {
        const char* what;
        POINT offset;
        bool in;
    };
    // The sides widen with distance: at y' = 0 the right edge is at 500, since 2 * 500 - 0 = 1000,
    // and 501 gives 1002. The near edge is where -2y' reaches 1000. In the last case 2 * 2001 -
    // 3479 = 523 lies well inside the side edge and y' is below 4000, but the point is about 4013
    // from the centre, so the horizon can't be a limit on y' alone.
    const Case cases[] = {
        {"on the right edge, 2x' - y' = E", {500, 0}, true},
        {"one metre right of it", {501, 0}, false},
        {"on the left edge", {-500, 0}, true},
        {"one metre left of it", {-501, 0}, false},
        {"on the near edge", {0, -500}, true},
        {"one metre nearer", {0, -501}, false},
        {"behind the eye", {0, -1500}, false},
        {"on the horizon, 4E ahead", {0, 4000}, true},
        {"4E + 1 ahead", {0, 4001}, false},
        {"4E + 1 beside, inside the edges", {2001, 3479}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T_NAV_bPerspectiveInView(&p.nvi, &c.offset) != FALSE, c.in) << c.what;
    }
    // Turned a quarter: the right edge runs through what lies south.
    p.turn(90);
    // On a chart turned 90 degrees, south lies to the right: this point becomes x' = 500, y' = 0
    // and sits exactly on the edge, while 501 gives 1002 and falls outside.
    const POINT south = {0, -500};
    const POINT further = {0, -501};
    EXPECT_EQ(T_NAV_bPerspectiveInView(&p.nvi, &south) != FALSE, true);
    EXPECT_EQ(T_NAV_bPerspectiveInView(&p.nvi, &further) != FALSE, false);
}

TEST_F(Perspective, APolylineOfOnePointDrawsNothingNotEvenAPenMove)
{
    // A marker position that drawing would disturb, so even a move without a visible line is
    // noticed.
    gr_SetAbsPenPos(&p.nvi.GrContext, 7, 7);
    POINT one[1] = {{0, 0}};
    T_NAV_vRenderPerspectivePolyLineMM(one, 1, &p.nvi);
    EXPECT_EQ(p.pen().x, 7);
    EXPECT_EQ(p.pen().y, 7);
    EXPECT_TRUE(p.drawn().empty());

    POINT two[2] = {{-5, 0}, {5, 10}};
    T_NAV_vRenderPerspectivePolyLineMM(two, 2, &p.nvi);
    EXPECT_EQ(p.pen().x, project(two[1]).x);
    EXPECT_EQ(p.pen().y, project(two[1]).y);
    // The polyline leaves its two-pixel brush selected. Painters that use it and promise the
    // standard pen afterwards have to restore it themselves.
    EXPECT_EQ(p.nvi.GrContext.DrTool, BRUSH);
    EXPECT_EQ(p.nvi.GrContext.PixelSize, 2);
}

TEST_F(Perspective, InThe3DChartViewEveryPointGoesThroughItsProjection)
{
    p.nvi.bVuruzaveRender = TRUE;
    // The fake gets centre height 300 while the pane keeps 450, so the two projections give
    // different pixels and the last check can tell which one was used.
    navfake3d::set(E(), p.nvi.nPixelsPerMMM, {400, 300}, &p.nvi.RotContext);
    gr_SetColor(&p.nvi.GrContext, 21);
    POINT pts[3] = {{-5, 0}, {0, 10}, {5, 20}};
    T_NAV_vRenderPerspectivePolyLineMM(pts, 3, &p.nvi);
    // Read before the test calls the fake projection itself, so the count is the painter's alone:
    // one projection for each of the three points.
    EXPECT_EQ(navfake3d::calls().u32Projections, 3u);
    POINT last = pts[2];
    navfake3d::project(&last, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.pen().x, last.x);
    EXPECT_EQ(p.pen().y, last.y);
    EXPECT_NE(project(pts[2]).y, last.y) << "not the highway projection";
}

TEST_F(Perspective, TheSegmentRuleClipsCrossingsAndSkipsWhatLiesBeyondOneEdge)
{
    // E is 25 m at scale 12: both ends right of the view, then behind the
    // eye on both ends: nothing.
    POINT right[2] = {{40, 0}, {60, 30}};
    T_NAV_vRenderPerspectivePolyLineMM(right, 2, &p.nvi);
    // Both ends lie past the near edge, as twice 30 and twice 40 metres behind the centre exceed
    // 25. A segment may be dropped unseen only when both ends are beyond the same edge; ends
    // beyond different edges can still cross the view.
    POINT behind[2] = {{-5, -30}, {5, -40}};
    T_NAV_vRenderPerspectivePolyLineMM(behind, 2, &p.nvi);
    EXPECT_TRUE(p.drawn().empty());

    // From the centre to beyond the horizon: drawn up to the roof only,
    // and the far end breaks the line: the next point starts afresh.
    gr_SetColor(&p.nvi.GrContext, 21);
    // With E at 25 the middle point is 101 metres ahead, one past the horizon. The other two are
    // in view, so this covers leaving the view and coming back.
    POINT far[3] = {{0, 0}, {0, 4 * E() + 1}, {5, 0}};
    T_NAV_vRenderPerspectivePolyLineMM(far, 3, &p.nvi);
    const POINT centre = project({0, 0});
    // Reads the clipped part of the first segment, straight above the centre. Colour 21, set
    // before drawing, is the one that shows as AHEAD.
    EXPECT_EQ(p.at(centre.x, centre.y + 30), AHEAD);
    EXPECT_NE(p.pen().y, project({0, 4 * E() + 1}).y) << "the pen never stood on the far point";
}

TEST_F(Perspective, BreadcrumbsGrowFromTheBottomOfThePaneToItsCentreHeight)
{
    // A point a quarter of E ahead of the near edge, low on the pane.
    auto near = track({{0, -E() / 4}});
    T_NAV_vRenderPerspectiveTrack(near.get(), &p.nvi, TRUE, TRACK_STYLE_BREADCRUMBS, 21);
    const POINT px = project({0, -E() / 4});
    // Eleven sizes share the height from the bottom to the pane centre. With the centre at 450, a
    // point at 200 gives 2200 / 450 = 4, and from 410 upwards the largest, 10, applies. The clamp
    // matters at 450 and above, where the division gives 11 or more, and below the pane, where it
    // turns negative.
    const S32 k = std::clamp(px.y * 11 / p.nvi.CenterOffset.y, 0, 10);
    EXPECT_LT(k, 5);
    EXPECT_EQ(p.drawn(), iconAt(s_pCurrentTrackpointIcons[k], {px.x - 1, px.y}));

    // The 3D view puts the same point above the pane centre's height: the
    // largest dot, of the saved tracks' kind.
    p.bitmap().clear();
    p.nvi.bVuruzaveRender = TRUE;
    // Only the fake's centre is raised, to 750; the pane's stays at 450 and remains the height
    // that dot sizes are measured against.
    navfake3d::set(E(), p.nvi.nPixelsPerMMM, {400, 750}, &p.nvi.RotContext);
    T_NAV_vRenderPerspectiveTrack(near.get(), &p.nvi, FALSE, TRACK_STYLE_BREADCRUMBS, 21);
    POINT at = {0, -E() / 4};
    navfake3d::project(&at, 0, nullptr, nullptr, nullptr);
    // The largest dot is the right expectation only if the point really lands this high, so the
    // test stops here otherwise.
    ASSERT_GE(at.y, p.nvi.CenterOffset.y);
    EXPECT_EQ(p.drawn(), iconAt(s_pSavedTrackpointIcons[10], {at.x - 1, at.y}));

    // The current track is hidden with "SCTV" in perspective too.
    p.bitmap().clear();
    // The call is the same as the first one apart from the view, with the flag for the current
    // track set; the switch doesn't concern saved tracks here.
    setBool("SCTV", false);
    T_NAV_vRenderPerspectiveTrack(near.get(), &p.nvi, TRUE, TRACK_STYLE_BREADCRUMBS, 21);
    EXPECT_TRUE(p.drawn().empty());
}

TEST_F(Perspective, ATrollingMotorTrackStandsItsPinsOnItsEnds)
{
    RUMBREL r{};
    r.nCount = 3;
    // Any value but 0 will do: a track whose date is 0 is not drawn at all, as the end of this
    // test checks.
    r.u32DateTime = 1;
    r.aTrackPoints[0] = p.mm(-10, 0);
    r.aTrackPoints[1] = p.mm(0, 20);
    r.aTrackPoints[2] = p.mm(10, 40);
    // A pin stands with its lower edge on the point and is centred sideways by (width - 1) / 2, so
    // one 11 pixels wide would start 5 to the left.
    const auto pinAt = [&](POINT offset, const ICON* icon) {
        const POINT px = project(offset);
        return iconAt(icon, {px.x - (S32)(G_ICON_u32GetWidth(icon) - 1) / 2, px.y});
    };
    struct Case {
        const char* what;
        std::optional<U32> palette;
        const ICON* start;
        const ICON* end;
    };
    // The dark-on-light pins belong to palette 1. An absent setting must give the same white pins
    // as palette 2, not those of palette 1.
    const Case cases[] = {
        {"palette 1", 1u, &Wpt_pin_start_icon, &Wpt_pin_end_icon},
        {"palette 2", 2u, &Wpt_pin_start_wht_icon, &Wpt_pin_end_wht_icon},
        {"no palette", std::nullopt, &Wpt_pin_start_wht_icon, &Wpt_pin_end_wht_icon},
    };
    for (const Case& c : cases) {
        // Clears the setting of the case before, without which "no palette" would still find
        // palette 2.
        H_DATABASE_vInit();
        if (c.palette)
            setU32("SPAL", *c.palette);
        p.bitmap().clear();
        // 0 and 2 are the first and last point to draw, both included, so for a whole track the
        // second is the count less one.
        T_NAV_vRenderPerspectiveRumbrel(&p.nvi, &r, 0, 2, 8, RUMBREL_STYLE_WIDE_LINE, TRUE, TRUE);
        gt::PixelSet expected = pinAt({-10, 0}, c.start);
        const gt::PixelSet end = pinAt({10, 40}, c.end);
        const gt::PixelSet drawn = p.drawn();
        // The track's line is on the pane as well, so the pins can only be looked for within the
        // picture, not compared with all of it.
        EXPECT_TRUE(std::includes(drawn.begin(), drawn.end(), expected.begin(), expected.end())) << c.what;
        EXPECT_TRUE(std::includes(drawn.begin(), drawn.end(), end.begin(), end.end())) << c.what;
        EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN) << c.what;
    }
    r.u32DateTime = 0;
    p.bitmap().clear();
    T_NAV_vRenderPerspectiveRumbrel(&p.nvi, &r, 0, 2, 8, RUMBREL_STYLE_WIDE_LINE, TRUE, TRUE);
    EXPECT_TRUE(p.drawn().empty()) << "a track without a date";
}

TEST_F(Perspective, AnAisTargetBehindTheNearEdgeIsNotDrawn)
{
    const auto targetAt = [&](POINT offset) {
        ais_DeviceInfo t{};
        POSITION pos{};
        const POINT mm = p.mm(offset.x, offset.y);
        nv_MeterToDegr(&mm, &pos);
        t.aisInfo.Latitude = pos.lat;
        t.aisInfo.Longitude = pos.lon;
        t.aisInfo.MMSI = 42;
        t.aisInfo.ShipType = 36;
        return t;
    };
    // Puts the near edge at 10 metres behind the centre, so 11 is just outside it. project() reads
    // the same field, so the expectation for the target ahead uses this value too.
    p.nvi.nEyeOffsetMM = 20;
    ais_DeviceInfo behind = targetAt({0, -11}); // 2y' = -22 < -E
    T_NAV_vRenderPerspectiveAis(&behind, &p.nvi);
    EXPECT_TRUE(p.drawn().empty());

    ais_DeviceInfo ahead = targetAt({0, 10});
    T_NAV_vRenderPerspectiveAis(&ahead, &p.nvi);
    // Starts again from the degrees stored in the target, so that both sides carry the same
    // rounding before the projection.
    const POSITION pos = {ahead.aisInfo.Latitude, ahead.aisInfo.Longitude};
    POINT mm{};
    nv_DegrToMeter(&pos, &mm);
    const POINT px = project(T_NAV_ptRelativeToCenter(&p.nvi, mm));
    // Ship type 36 belongs to the sail class, and with no alarm set the normal variant is
    // expected.
    const ICON* bird = G_NAV_pAisBirdsEyeIcon(NAV_AIS_SAIL, NAV_AIS_NORMAL);
    const gt::PixelSet symbol = iconAt(bird, {px.x - (S32)(G_ICON_u32GetWidth(bird) - 1) / 2, px.y});
    const gt::PixelSet drawn = p.drawn();
    EXPECT_TRUE(std::includes(drawn.begin(), drawn.end(), symbol.begin(), symbol.end()));
    EXPECT_GT(drawn.size(), symbol.size()) << "the MMSI above it";
}

TEST_F(Perspective, TheLegsNavigationSkipsAreDrawnInTheTravelledColour)
{
    // Stored A B C; navigated from S straight to C: the legs S-A, A-B and
    // B-C of the stored route are skipped ones.
    place(1, p.mm(-10, 10), "A");
    place(2, p.mm(0, 30), "B");
    place(3, p.mm(10, 50), "C");
    place(9, p.mm(0, 0), "S");
    ROUTE stored{};
    stored.nCount = 3;
    stored.anWaypoint[0] = 1;
    stored.anWaypoint[1] = 2;
    stored.anWaypoint[2] = 3;
    // Both routes share waypoint 3 alone. Everything the stored route visits before it is
    // therefore passed over, and the leg from S to the first stored point counts as skipped too.
    s_tNavRoute.CurrentRoute.nCount = 2;
    s_tNavRoute.CurrentRoute.anWaypoint[0] = 9;
    s_tNavRoute.CurrentRoute.anWaypoint[1] = 3;
    T_NAV_vRenderPerspectiveSkipedLeg(&stored, &p.nvi);
    // Takes the middle between the projected ends, not the projection of the middle. Perspective
    // keeps lines straight but not their halves, and a pixel midway between the drawn ends is sure
    // to lie on the line.
    const auto midOf = [&](POINT a, POINT b) {
        const POINT pa = project(a);
        const POINT pb = project(b);
        return p.at((pa.x + pb.x) / 2, (pa.y + pb.y) / 2);
    };
    EXPECT_EQ(midOf({0, 0}, {-10, 10}), TRAVELLED);
    EXPECT_EQ(midOf({-10, 10}, {0, 30}), TRAVELLED);
    EXPECT_EQ(midOf({0, 30}, {10, 50}), TRAVELLED);
    EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN);

    // Nothing is skipped when navigation follows the stored route.
    p.bitmap().clear();
    // With equal routes navigation visits every stored point, so there is no leg left to mark.
    s_tNavRoute.CurrentRoute = stored;
    T_NAV_vRenderPerspectiveSkipedLeg(&stored, &p.nvi);
    EXPECT_TRUE(p.drawn().empty());
}

// --- The boat --------------------------------------------------------------------------------

TEST_F(Perspective, AtScale20TheBoatsDistanceIsQuarteredSoTheModelKeepsItsSize)
{
    highway(18);
    p.nvi.ptBoatMM = p.mm(100, 200);
    p.nvi.fBoatHeading = 30.0f;
    T_NAV_vRenderPerspectiveBoat(&p.nvi);
    const gt::PixelSet at18 = p.drawn();
    // Two empty panes would compare equal below, so the test has to stop if the reference boat was
    // not drawn.
    ASSERT_FALSE(at18.empty());

    Pane q;
    // The copy brings along the first pane's bitmap pointer and drawing context. Both must be
    // pointed at the second pane before drawing, or the second boat would land on the first
    // picture.
    q.nvi = p.nvi;
    q.nvi.pBitmap = q.bitmap();
    gr_InitGC(&q.nvi.GrContext, PIXELDIM{800, 600}, (VSCREENPTR)q.bitmap()->pBuffer);
    q.nvi.nChartScale = 20;
    q.nvi.nEyeOffsetMM = navfake3d::eyeOffsetMM(20);
    // Four times the offset of the first boat: a quarter of (400, 800) is (100, 200), so after the
    // division both boats stand on the same spot and the pictures must match pixel for pixel.
    q.nvi.ptBoatMM = q.mm(400, 800);
    T_NAV_vRenderPerspectiveBoat(&q.nvi);
    EXPECT_EQ(q.drawn(), at18);
    EXPECT_EQ(q.nvi.GrContext.DrTool, STD_PEN);
}

TEST_F(Perspective, TheBoatBeyondTheHorizonIsNotDrawnAndEveryPushIsPopped)
{
    // One metre past the horizon. The view is still the highway one here, so this boat adds
    // nothing to the counts read further down.
    p.nvi.ptBoatMM = p.mm(0, 4 * E() + 1);
    T_NAV_vRenderPerspectiveBoat(&p.nvi);
    EXPECT_TRUE(p.drawn().empty());

    highway(18);
    p.nvi.bVuruzaveRender = TRUE;
    p.nvi.ptBoatMM = p.mm(0, 0);
    navfake3d::set(E(), p.nvi.nPixelsPerMMM, p.nvi.CenterOffset, &p.nvi.RotContext);
    T_NAV_vRenderPerspectiveBoat(&p.nvi);
    // A snapshot, taken once after drawing. Each push of the view has its pop and the depth is
    // back at 0; a push left over would shift whatever is drawn in 3D after the boat.
    const navfake3d::Calls calls = navfake3d::calls();
    EXPECT_EQ(calls.u32Pushes, 1u);
    EXPECT_EQ(calls.u32Pops, 1u);
    EXPECT_EQ(calls.u32Updates, 1u);
    EXPECT_EQ(calls.nDepth, 0);
    EXPECT_EQ(calls.u32CustomColor, 3u);
    EXPECT_GT(calls.u32Projections, 0u);
    // At scale 18 distances are not quartered, and the model has to be projected with that scale's
    // own eye offset.
    EXPECT_EQ(calls.nEyeOffsetAtLastProjection, navfake3d::eyeOffsetMM(18));
    EXPECT_FALSE(p.drawn().empty());
    EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN);

    // Beyond the 3D horizon nothing is pushed.
    p.nvi.ptBoatMM = p.mm(0, 4 * E() + 10);
    T_NAV_vRenderPerspectiveBoat(&p.nvi);
    // The total is still the one push of the visible boat, so the horizon is tested before the
    // view is touched.
    EXPECT_EQ(navfake3d::calls().u32Pushes, 1u);
}

// --- A picture --------------------------------------------------------------------------------

TEST_F(Perspective, AHighwayFrameWithTracksAndTheBoatLooksRight)
{
    // Replaces the scale 12 of SetUp(), whose horizon at 100 metres would cut off nearly all of
    // the tracks below.
    highway(16);
    std::vector<POINT> crumbs;
    std::vector<POINT> line;
    for (int i = 0; i < 60; ++i) {
        // A winding track left of the centre: x swings between -240 and -120 while y runs from
        // -150 to 1325. The other one swings between 140 and 300 on the right, so the two don't
        // cross.
        crumbs.push_back({(S32)(-180 + 60 * std::sin(i / 6.0)), -150 + 25 * i});
        line.push_back({(S32)(220 + 80 * std::sin(i / 7.0)), -180 + 28 * i});
    }
    auto saved = track(crumbs);
    T_NAV_vRenderPerspectiveTrack(saved.get(), &p.nvi, FALSE, TRACK_STYLE_BREADCRUMBS, 21);
    // The current track is drawn as a wide line and the saved one as dots, so one picture covers
    // both kinds and both styles.
    auto current = track(line);
    T_NAV_vRenderPerspectiveTrack(current.get(), &p.nvi, TRUE, TRACK_STYLE_WIDE_LINE, 21);

    RUMBREL r{};
    r.nCount = 5;
    r.u32DateTime = 1;
    const POINT pts[5] = {{-200, 300}, {0, 700}, {300, 1100}, {100, 1500}, {-300, 1800}};
    for (int i = 0; i < 5; ++i)
        r.aTrackPoints[i] = p.mm(pts[i].x, pts[i].y);
    T_NAV_vRenderPerspectiveRumbrel(&p.nvi, &r, 0, 4, 16, RUMBREL_STYLE_WIDE_LINE, TRUE, TRUE);

    // Drawn last, so that the boat covers the tracks where they overlap. The reference picture
    // depends on this order.
    p.nvi.ptBoatMM = p.mm(0, -100);
    p.nvi.fBoatHeading = 20.0f;
    T_NAV_vRenderPerspectiveBoat(&p.nvi);
    expectGolden(p.bitmap(), "nav_highway");
}

} // namespace
