// Tracks and trolling-motor tracks on panes: the line to the boat, the
// track settings and palette swaps, breadcrumbs, the box test and clipped
// start of a trolling-motor track, the approach, contour and recording
// lines, the track under the cursor, the move/copy arrow, and a picture.
#include "nav/core/t_nav_track_private.h"
#include "nav/core/t_nav_stevrin_private.h"
#include "nav/tests/nav_pane.h"
#include "nav/tests/nav_stevrin_world.h"

#include "chart_sdk/graphics/gr_bitmap.h"
#include "nav/core/g_nav_chart_resources.h"
#include "nav/core/g_nav_overlay_icons.h"
#include "nav/data/u_nav.h"
#include "nav/data/t_nav_twr_rumbrel.h"

#include <memory>
#include <vector>

using namespace pane;

namespace {

// The tracks' chart palette: every colour a track may be swapped between is
// told apart, and the breadcrumb bitmaps' entries (12, 13) as well.
constexpr COLOR C0 = 0x0841;
constexpr COLOR C12 = 0xFD20;  // also the current track's dots
constexpr COLOR C13 = 0x7BEF;  // the saved tracks' dots
constexpr COLOR C15 = 0x001F;
constexpr COLOR C21 = AHEAD;

// Starts from the common test palette and then replaces four entries, so entry 21 keeps its usual
// colour. The array is static because the chart library is handed a pointer to it that must stay
// valid after this function returns.
const U16* trackPalette()
{
    static const std::array<U16, 48> palette = [] {
        std::array<U16, 48> p{};
        const U16* base = testPalette();
        std::copy(base, base + 48, p.begin());
        p[0] = C0;
        p[12] = C12;
        p[13] = C13;
        p[15] = C15;
        return p;
    }();
    return palette.data();
}

// A point in metres from the pane centre. A gap point marks a break in the track: no line is
// expected into it or out of it.
struct Pt {
    S32 east;
    S32 north;
    bool gap = false;
};

class Tracks : public Painters {
protected:
    // The palette is set after the base set-up so that it is the one in force when the tests draw.
    // The navigation records and the working copy are shared between tests, so they are emptied
    // here.
    void SetUp() override
    {
        Painters::SetUp();
        gr_SetColorPalette(trackPalette());
        // The dash pattern and the breadcrumbs, as the navigation task lends
        // them to the chart library at its start: without them a dashed
        // track came out solid, or dashed after a test that had lent them.
        G_NAV_vRegisterChartResources();
        // Registered through this pane's context, yet other panes print the bitmaps as well, so
        // one registration serves them all.
        G_NAV_vRegisterBreadcrumbBitmaps(&p.nvi.GrContext);
        s_tNavTrack.bFTCNavOn = FALSE;
        s_tNavRumbrelData = {nullptr, FALSE, NAV_ID_NONE, 0, RUMBREL_TYPE_REGULAR, FALSE, {0, 0}};
        *T_NAV_pMoveCopyRumbrel() = RUMBREL{};
    }
    // The navigation data may point at a track that was local to the test body and is gone by now.
    // It is emptied before the base class clears up.
    void TearDown() override
    {
        s_tNavRumbrelData = {nullptr, FALSE, NAV_ID_NONE, 0, RUMBREL_TYPE_REGULAR, FALSE, {0, 0}};
        Painters::TearDown();
    }

    // The positions are taken relative to the fixture's pane. The other panes used here have the
    // same default centre, so one track can be drawn on several of them.
    std::unique_ptr<TRACK> track(std::vector<Pt> pts) const
    {
        auto t = std::make_unique<TRACK>();
        U_NAV_vClearTrack(t.get());
        for (const Pt& q : pts)
            U_NAV_vAddTrackPoint(t.get(), p.mm(q.east, q.north), 0, q.gap ? TRUE : FALSE);
        return t;
    }

    // A trolling-motor track through the points, its box computed.
    RUMBREL rumbrel(std::vector<Pt> pts, const char* name = "LAKE RUN", U32 color = 8) const
    {
        // The name is copied without a terminator and cut to the size of the field. A shorter name
        // ends at the zeros left by the initialiser; a name that fills the field has none, so
        // readers must stop at the field's length.
        RUMBREL r{};
        r.nCount = (U32)pts.size();
        r.u32DateTime = 1;
        r.u32Color = color;
        r.u32Style = RUMBREL_STYLE_THIN_LINE;
        memcpy(r.sName, name, std::min(strlen(name), sizeof r.sName));
        for (size_t i = 0; i < pts.size(); ++i)
            r.aTrackPoints[i] = p.mm(pts[i].east, pts[i].north);
        // The box is worked out from the points, so they have to be filled in first. The painter
        // decides by this box whether the track is on the pane.
        T_NAV_STEVRIN_vCalculateLLURPoints(&r);
        return r;
    }

    COLOR mid(POINT a, POINT b) const
    {
        const POINT pa = p.pixelOf(a);
        const POINT pb = p.pixelOf(b);
        return p.at((pa.x + pb.x) / 2, (pa.y + pb.y) / 2);
    }

    // Where an icon centred on a point has its lower-left corner.
    POINT corner(POINT mm, const ICON* icon) const
    {
        // An icon 20 pixels wide and high on the pane centre (400, 300) has its corner at (400 + 1
        // - 10, 300 - 10) = (391, 290). The halves are whole-number divisions.
        const POINT px = p.pixelOf(mm);
        return {px.x + 1 - (S32)G_ICON_u32GetWidth(icon) / 2, px.y - (S32)G_ICON_u32GetHeight(icon) / 2};
    }

    // The pixels an icon leaves at a corner on a fresh pane.
    static gt::PixelSet iconAt(const ICON* icon, POINT at)
    {
        Pane q;
        G_ICON_vPut(q.bitmap(), icon, &at);
        return q.drawn();
    }
    // Tells whether an icon's pixels are among those drawn. It passes even if other things were
    // drawn too, so it suits a mark lying on a track. Both sets must be sorted alike for
    // std::includes.
    static bool contains(const gt::PixelSet& big, const gt::PixelSet& small)
    {
        return std::includes(big.begin(), big.end(), small.begin(), small.end());
    }

    Pane p;
};

// --- Tracks -------------------------------------------------------------------------

TEST_F(Tracks, TheCurrentTrackRunsOnToTheBoatUnlessItsLastPointStartsASegment)
{
    struct Case {
        const char* what;
        bool lastIsGap;
        bool ftc;
        COLOR between; // halfway from the last point to the boat
    };
    // The run-on goes from (100, 0) to the boat at (200, 150). A gap as the last point suppresses
    // that line but still moves the pen to the boat, while following a contour leaves the run-on
    // out.
    const Case cases[] = {
        {"a normal last point", false, false, C21},
        {"a gap point last", true, false, BACKGROUND},
        {"while a contour is followed", false, true, BACKGROUND},
    };
    for (const Case& c : cases) {
        Pane q;
        // The pane is shared by the cases, because track() and mid() work on it, so the line of
        // the case before has to be wiped.
        p.bitmap().clear();
        s_tNavTrack.bFTCNavOn = c.ftc ? TRUE : FALSE;
        p.nvi.ptBoatMM = p.mm(200, 150);
        auto t = track({{-200, 0}, {0, 0}, {100, 0, c.lastIsGap}});
        T_NAV_vRenderTrack(t.get(), &p.nvi, TRUE, TRACK_STYLE_THIN_LINE, 21, FALSE);
        EXPECT_EQ(mid(p.mm(100, 0), p.mm(200, 150)), c.between) << c.what;
        EXPECT_EQ(mid(p.mm(-200, 0), p.mm(0, 0)), C21) << c.what;
        if (!c.ftc) {
            const POINT boat = p.pixelOf(p.nvi.ptBoatMM);
            EXPECT_EQ(p.pen().x, boat.x) << c.what << ": the pen ends on the boat";
            EXPECT_EQ(p.pen().y, boat.y) << c.what;
        }
        EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN) << c.what;
        EXPECT_EQ(p.nvi.GrContext.PixelSize, 1) << c.what;
    }
}

TEST_F(Tracks, AGapPointBreaksTheLineAndAPointOutsideTheBoxIsSkippedWithoutClipping)
{
    // The gap point at (100, 0) is joined on neither side. Drawing resumes with the segment
    // between the two normal points after it.
    auto t = track({{-300, 0}, {-100, 0}, {100, 0, true}, {300, 0}, {300, 200}});
    T_NAV_vRenderTrack(t.get(), &p.nvi, FALSE, TRACK_STYLE_THIN_LINE, 21, FALSE);
    EXPECT_EQ(mid(p.mm(-300, 0), p.mm(-100, 0)), C21);
    EXPECT_EQ(mid(p.mm(-100, 0), p.mm(100, 0)), BACKGROUND) << "into the gap point";
    EXPECT_EQ(mid(p.mm(100, 0), p.mm(300, 0)), BACKGROUND) << "out of the gap point";
    EXPECT_EQ(mid(p.mm(300, 0), p.mm(300, 200)), C21);

    // 900 m out lies beyond the 800-pixel box: both its segments vanish.
    p.bitmap().clear();
    // Here a point beyond the box is dropped with both its segments, unlike the polyline painter,
    // which cuts a segment at the edge. A cut line would cross the pixel at 390 m checked below.
    auto far = track({{-300, 0}, {-100, 0}, {900, 0}, {100, 100}, {300, 100}});
    T_NAV_vRenderTrack(far.get(), &p.nvi, FALSE, TRACK_STYLE_THIN_LINE, 21, FALSE);
    EXPECT_EQ(mid(p.mm(-300, 0), p.mm(-100, 0)), C21);
    EXPECT_EQ(p.at(p.pixelOf(p.mm(390, 0))), BACKGROUND);
    EXPECT_EQ(mid(p.mm(100, 100), p.mm(300, 100)), C21);
}

TEST_F(Tracks, SCTVHidesOnlyTheCurrentTrackAndAnUnreadableSettingShowsIt)
{
    auto t = track({{-200, 0}, {200, 0}});
    // The setting applies only when the fourth argument marks the track as the current one; the
    // same track drawn as a saved one still appears.
    setBool("SCTV", false);
    T_NAV_vRenderTrack(t.get(), &p.nvi, TRUE, TRACK_STYLE_THIN_LINE, 21, FALSE);
    EXPECT_TRUE(p.drawn().empty());
    T_NAV_vRenderTrack(t.get(), &p.nvi, FALSE, TRACK_STYLE_THIN_LINE, 21, FALSE);
    EXPECT_EQ(mid(p.mm(-200, 0), p.mm(200, 0)), C21);

    // Emptying the database removes the setting written above. A failed read must count as shown,
    // so that a missing value does not hide the boat's own track.
    H_DATABASE_vInit(); // no "SCTV" at all
    p.bitmap().clear();
    T_NAV_vRenderTrack(t.get(), &p.nvi, TRUE, TRACK_STYLE_THIN_LINE, 21, FALSE);
    EXPECT_EQ(mid(p.mm(-200, 0), p.mm(200, 0)), C21);
}

TEST_F(Tracks, PalettesSwapTheColoursTheyWouldHide)
{
    struct Case {
        U32 palette;
        U32 colour;
        COLOR drawn;
    };
    // The first three pairs are swapped: 12 and 0 become 15, and 15 becomes 0. The last three use
    // a swapped colour with another palette and must keep it, so both numbers have to match.
    const Case cases[] = {
        {2, 12, C15}, {1, 15, C0}, {3, 0, C15}, {1, 12, C12}, {2, 15, C15}, {4, 0, C0},
    };
    auto t = track({{-200, 0}, {200, 0}});
    for (const Case& c : cases) {
        p.bitmap().clear();
        setU32("SPAL", c.palette);
        T_NAV_vRenderTrack(t.get(), &p.nvi, FALSE, TRACK_STYLE_WIDE_LINE, c.colour, FALSE);
        EXPECT_EQ(mid(p.mm(-200, 0), p.mm(200, 0)), c.drawn) << "palette " << c.palette << ", colour " << c.colour;
    }
}

TEST_F(Tracks, BreadcrumbsDotEveryNormalPointAtMostOncePerFourPixels)
{
    // 1 pixel per metre: the second point is 3 pixels from the first dot,
    // the third 4; the gap point sets the dot position without a dot.
    auto t = track({{0, 0}, {3, 3}, {4, 0}, {40, 0, true}, {42, 2}, {60, 0}});
    // The distance is the larger of the two axes, not the straight line: (3, 3) is 4.2 pixels away
    // and still gets no dot. (4, 0) does. The gap at (40, 0) resets the position, so (42, 2), 2
    // pixels on, is passed over, and (60, 0) gets the third dot.
    T_NAV_vRenderTrack(t.get(), &p.nvi, TRUE, TRACK_STYLE_BREADCRUMBS, 21, FALSE);
    const auto dotsAt = [&](std::vector<POINT> mms, COLOR colour) {
        Pane q;
        for (POINT mm : mms) {
            const POINT px = q.pixelOf(mm);
            // One pixel left and down, since a dot is three pixels square and is placed by its
            // corner. This centres it on the point.
            gr_SetAbsPenPos(&q.nvi.GrContext, px.x - 1, px.y - 1);
            gr_PrintBitmapWithType(&q.nvi.GrContext, colour == C12 ? NAV_BREADCRUMB_CURRENT : NAV_BREADCRUMB_SAVED, 0);
        }
        return q.drawn();
    };
    EXPECT_EQ(p.drawn(), dotsAt({p.mm(0, 0), p.mm(4, 0), p.mm(60, 0)}, C12));
    // Three dots of nine pixels each. The colour comes from the bitmap: the 21 passed to the
    // painter plays no part in this style.
    EXPECT_EQ(p.count(C12), 27u);

    p.bitmap().clear();
    T_NAV_vRenderTrack(t.get(), &p.nvi, FALSE, TRACK_STYLE_BREADCRUMBS, 21, FALSE);
    EXPECT_EQ(p.count(C13), 27u) << "saved tracks print bitmap 5";
    EXPECT_EQ(p.count(C12), 0u);
}

TEST_F(Tracks, AnEmptyTrackOrAPaneWithoutScaleDrawsNothing)
{
    // Drawn as the current track, so the line to the boat is at stake too: without a last point it
    // has nowhere to start.
    auto empty = track({});
    for (U32 style : {TRACK_STYLE_BREADCRUMBS, TRACK_STYLE_THIN_LINE}) {
        T_NAV_vRenderTrack(empty.get(), &p.nvi, TRUE, style, 21, FALSE);
        EXPECT_TRUE(p.drawn().empty());
    }
    auto t = track({{-200, 0}, {200, 0}});
    p.nvi.nPixelsPerMMM = 0;
    T_NAV_vRenderTrack(t.get(), &p.nvi, TRUE, TRACK_STYLE_THIN_LINE, 21, FALSE);
    EXPECT_TRUE(p.drawn().empty());
}

// --- Trolling-motor tracks ------------------------------------------------------------

TEST_F(Tracks, ATrackWhoseBoxMissesThePaneIsMarkedUndisplayedAndNotDrawn)
{
    RUMBREL west = rumbrel({{-1500, 0}, {-900, 100}});
    // Set beforehand, so that the 0 checked below must have been written by the painter.
    west.u32DisplayedOnChart = 1;
    T_NAV_vRenderRumbrel(&west, &p.nvi, FALSE, TRUE, TRUE, FALSE);
    EXPECT_EQ(west.u32DisplayedOnChart, 0u);
    EXPECT_TRUE(p.drawn().empty());
    // Nothing either, name included, where the pane's centre lies off its
    // middle and the track would fall on it.
    Pane off;
    // With the centre at column 1600 the track would cover columns 100 to 700. Staying blank here
    // shows that the box round the centre decides, not whether the pixels would be visible.
    off.nvi.CenterOffset.x = 1600;
    west.u32DisplayedOnChart = 1;
    T_NAV_vRenderRumbrel(&west, &off.nvi, FALSE, TRUE, TRUE, FALSE);
    EXPECT_EQ(west.u32DisplayedOnChart, 0u);
    EXPECT_TRUE(off.drawn().empty());

    RUMBREL near = rumbrel({{-100, 0}, {100, 100}});
    T_NAV_vRenderRumbrel(&near, &p.nvi, FALSE, TRUE, TRUE, FALSE);
    EXPECT_EQ(near.u32DisplayedOnChart, 1u);
    EXPECT_EQ(mid(p.mm(-100, 0), p.mm(100, 100)), COLOR_vGetStevrinColorDef(8));

    // Without points there is no box to judge by, so the painter returns without touching the flag
    // in either direction.
    RUMBREL empty{};
    empty.u32DisplayedOnChart = 1;
    T_NAV_vRenderRumbrel(&empty, &p.nvi, FALSE, TRUE, TRUE, FALSE);
    EXPECT_EQ(empty.u32DisplayedOnChart, 1u) << "an empty track is left alone";
}

TEST_F(Tracks, AStartOutsideTheBoxGivesTheClippedLineWithoutStartMarkOrName)
{
    RUMBREL r = rumbrel({{-1000, 0}, {100, 0}});
    T_NAV_vRenderRumbrel(&r, &p.nvi, FALSE, TRUE, TRUE, FALSE);
    const COLOR line = COLOR_vGetStevrinColorDef(8);
    // The track starts at column -600, off the pane, so ink at column 10 shows that the line was
    // cut and not dropped along with its first point.
    EXPECT_EQ(p.at(p.pixelOf(p.mm(-390, 0))), line) << "clipped to the pane";
    EXPECT_TRUE(contains(p.drawn(), iconAt(&rumbrelEnd_icon, corner(p.mm(100, 0), &rumbrelEnd_icon))));
    EXPECT_EQ(p.count(COLOR_colorRead(&gCOLOR_pcolColorTable[80 + 10])), 0u) << "no start mark";

    // A pane whose centre lies off its middle shows the start: still no
    // mark and no name there.
    Pane off;
    // Moves the box edge, 800 m west, to column 400 of the pane. The line may begin only there,
    // although the start itself, on column 200, is visible.
    off.nvi.CenterOffset.x = 1200;
    const POINT start = off.pixelOf(p.mm(-1000, 0));
    // Guards the checks that follow: they mean something only while the start is on the pane.
    ASSERT_EQ(start.x, 200);
    T_NAV_vRenderRumbrel(&r, &off.nvi, FALSE, TRUE, TRUE, FALSE);
    EXPECT_EQ(off.at(off.pixelOf(p.mm(-790, 0))), line) << "the line starts at the box";
    EXPECT_EQ(off.at(off.pixelOf(p.mm(-810, 0))), BACKGROUND) << "the line starts at the box";
    EXPECT_TRUE(inkIn(off, entry(101)).empty()) << "no name";
    EXPECT_EQ(off.count(COLOR_colorRead(&gCOLOR_pcolColorTable[80 + 10])), 0u) << "no start mark";
}

TEST_F(Tracks, TheNameStandsBesideTheStartMarkInTheSmallFont)
{
    RUMBREL r = rumbrel({{-100, -50}, {100, 0}, {150, 120}}, "TWELVE CHARSXX");
    r.u32Style = RUMBREL_STYLE_WIDE_LINE;
    T_NAV_vRenderRumbrel(&r, &p.nvi, FALSE, TRUE, FALSE, FALSE);
    const POINT c = corner(p.mm(-100, -50), &rumbrelStart_icon);
    // The 14 characters given are cut to the 12 the field holds. The name stands 17 columns right
    // of the mark's corner and one row above it. The end mark was not asked for by the fifth
    // argument, so it is missing.
    EXPECT_TRUE(showsAlone(p, Name{"TWELVE CHARS", {c.x + 16 + 1, c.y + 8 - 7}, labelFont(), entry(101)}));
    EXPECT_FALSE(contains(p.drawn(), iconAt(&rumbrelEnd_icon, corner(p.mm(150, 120), &rumbrelEnd_icon))));
    EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN);
    EXPECT_EQ(p.nvi.GrContext.PixelSize, 1);
}

TEST_F(Tracks, TheWorkingCopyOfAMoveIsDashedOnlyWhileItHoldsPoints)
{
    RUMBREL r = rumbrel({{-100, 0}, {100, 0}});
    r.u32Style = RUMBREL_STYLE_WIDE_LINE;
    // Set to another type first, so that a dash type found later must come from the painter.
    p.nvi.GrContext.ptrnattrib.type = 0;
    T_NAV_vRenderRumbrel(&r, &p.nvi, FALSE, FALSE, FALSE, TRUE);
    EXPECT_NE(p.nvi.GrContext.ptrnattrib.type, NAV_DASH_PATTERN_TYPE) << "no working copy yet";
    const POINT below = p.pixelOf(p.mm(0, 0));
    // One row below the centre line, which a thin line would not reach.
    EXPECT_EQ(p.at(below.x, below.y - 1), COLOR_vGetStevrinColorDef(8)) << "the wide line";

    *T_NAV_pMoveCopyRumbrel() = r;
    T_NAV_vRenderRumbrel(&r, &p.nvi, FALSE, FALSE, FALSE, TRUE);
    EXPECT_EQ(p.nvi.GrContext.ptrnattrib.type, NAV_DASH_PATTERN_TYPE);
    EXPECT_FALSE(p.nvi.GrContext.ptrnattrib.status) << "switched off afterwards";
}

TEST_F(Tracks, TheMoveCopyArrowFollowsTheDirectionInFiveDegreeSteps)
{
    struct Case {
        float direction;
        U32 arrow;
    };
    // The direction is cut towards zero to a step of five: 2.9 becomes 0, 7 becomes 5 and -7
    // becomes -5, shown as 355. Zero is shown as 360. Anything past half a turn is held at 180, so
    // 185 and -180.5 give the same arrow.
    const Case cases[] = {
        {2.9f, 360}, {0.0f, 360}, {7.0f, 5}, {-7.0f, 355}, {-180.0f, 180}, {-180.5f, 180},
        {185.0f, 180}, {180.0f, 180}, {-4.9f, 360}, {95.0f, 95},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T_NAV_pMoveCopyArrowIcon(c.direction), G_NAV_pRumbrelOffsetArrow(c.arrow)) << c.direction;
    // Not a number compares false with any limit and cannot be turned into an index, so it has to
    // be caught separately. It gets the first icon, which, like the last, points to 180.
    EXPECT_EQ(T_NAV_pMoveCopyArrowIcon(std::nanf("")), g_NAV_RumbrelOffsetArrows[0]);
    EXPECT_EQ(g_NAV_RumbrelOffsetArrows[0], G_NAV_pRumbrelOffsetArrow(180));
    EXPECT_EQ(g_NAV_RumbrelOffsetArrows[NAV_ARROW_ICONS - 1], G_NAV_pRumbrelOffsetArrow(180));

    // The painter reads the direction from this setting and puts the arrow on the pane centre.
    setFloat("IPID", 2.9f);
    T_NAV_vRenderMoveCopyRumbrelOffsetArrow(&p.nvi, FALSE);
    const ICON* arrow = G_NAV_pRumbrelOffsetArrow(360);
    EXPECT_EQ(p.drawn(), iconAt(arrow, POINT{400 + 1 - 10, 300 - 10}));
}

// --- Lines of trolling-motor navigation -----------------------------------------------------

TEST_F(Tracks, FollowingTowardTheStartFromPointZeroLeavesOnlyTheApproachLine)
{
    RUMBREL r = rumbrel({{-200, 0}, {0, 0}, {200, 0}});
    place(7, p.mm(-200, -200), "S");
    const COLOR approach = COLOR_vGetStevrinColorDef(19);
    const COLOR own = COLOR_vGetStevrinColorDef(8);
    struct Case {
        bool toStart;
        U32 closest;
        COLOR secondLeg;
    };
    // The legs still to be followed take the approach colour and the rest keep the track's own.
    // The second leg lies ahead when going to the end from point 0 or to the start from point 2.
    // In the other two cases no leg is left ahead.
    const Case cases[] = {{true, 0, own}, {false, 0, approach}, {true, 2, approach}, {false, 2, own}};
    for (const Case& c : cases) {
        p.bitmap().clear();
        s_tNavRumbrelData = {&r, (BOOLEAN)(c.toStart ? TRUE : FALSE), 7, c.closest, RUMBREL_TYPE_REGULAR, FALSE, {0, 0}};
        T_NAV_vRenderRouteToRumbrel(&p.nvi, FALSE);
        EXPECT_EQ(mid(p.mm(0, 0), p.mm(200, 0)), c.secondLeg) << c.toStart << " from " << c.closest;
        // The line from waypoint 7 to the closest point is drawn in all four cases, even where no
        // leg remains to be followed.
        EXPECT_EQ(mid(p.mm(-200, -200), r.aTrackPoints[c.closest]), approach);
    }
}

TEST_F(Tracks, AClosestPointPastTheTrackIsTakenAsItsLastPoint)
{
    RUMBREL r = rumbrel({{-200, 0}, {0, 0}, {200, 0}});
    place(7, p.mm(-200, -200), "S");
    // The track has three points, so index 5000 has to be brought down to 2 before it is used. The
    // approach then ends at (200, 0).
    s_tNavRumbrelData = {&r, FALSE, 7, 5000, RUMBREL_TYPE_REGULAR, FALSE, {0, 0}};
    T_NAV_vRenderRouteToRumbrel(&p.nvi, FALSE);
    EXPECT_EQ(mid(p.mm(-200, -200), p.mm(200, 0)), COLOR_vGetStevrinColorDef(19));

    p.bitmap().clear();
    // The contour variant has the same index rule, but its line starts at the position in the last
    // field and not at waypoint 7.
    s_tNavRumbrelData = {&r, FALSE, 7, 5000, RUMBREL_TYPE_FTC, TRUE, p.mm(0, 200)};
    T_NAV_STEVRIN_vRenderFTCRumbrel(&p.nvi, FALSE);
    EXPECT_EQ(mid(p.mm(0, 200), p.mm(200, 0)), COLOR_vGetStevrinColorDef(19));
}

// Adds what the recording painter needs to raise its note: alarms set up and the mailboxes they
// are sent to.
class Recording : public Tracks {
protected:
    void SetUp() override
    {
        Tracks::SetUp();
        T_NAV_ALARM_vInit();
        navw::publishNeighbourMailboxes();
        // Reads and drops whatever is already waiting, so the test sees only notes raised by its
        // own redraws.
        stw::ftcAlarms();
    }
};

TEST_F(Recording, WithoutAFixEveryRedrawRaisesTheNoteAndStillDrawsTheTrack)
{
    RUMBREL r = rumbrel({{-200, 0}, {0, 0}}, "REC", 17);
    s_tNavRumbrelData = {&r, FALSE, NAV_ID_NONE, NAV_STEVRIN_NOT_INDEXED, RUMBREL_TYPE_RECORDING, FALSE, {0, 0}};
    p.nvi.ptBoatMM = p.mm(100, 150);
    const POINT c = corner(p.mm(-200, 0), &rumbrelStart_icon);
    // Two redraws, with the alarms read after each. Exactly one note each time shows that it is
    // raised again and not held back after the first.
    for (int redraw = 0; redraw < 2; ++redraw) {
        p.bitmap().clear();
        T_NAV_STEVRIN_vRenderRecordingRumbrel(&p.nvi, FALSE);
        EXPECT_TRUE(showsAlone(p, Name{"REC", {c.x + 16 + 1, c.y + 8 - 7}, labelFont(), entry(101)})) << redraw;
        std::vector<std::string> texts;
        for (const auto& a : stw::ftcAlarms())
            if (a.cmd == CMD_ID_SET_ALARM)
                texts.push_back(a.text);
        EXPECT_EQ(texts, std::vector<std::string>{"GPS Fix required for this operation"}) << redraw;
    }
    EXPECT_EQ(mid(p.mm(-200, 0), p.mm(0, 0)), COLOR_vGetStevrinColorDef(17));
    // Without a fix the boat's position is not to be relied on, so the track stops at its last
    // recorded point.
    EXPECT_EQ(mid(p.mm(0, 0), p.mm(100, 150)), BACKGROUND);

    // Both coordinates are written before the next redraw. The pane is not cleared, but the
    // sampled pixel was background a moment ago, so its colour must come from this redraw.
    H_DATABASE_bUpdateValueS32(FCID("ILAT"), 1000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ILON"), 1000, P_NORMAL);
    T_NAV_STEVRIN_vRenderRecordingRumbrel(&p.nvi, FALSE);
    EXPECT_EQ(mid(p.mm(0, 0), p.mm(100, 150)), COLOR_vGetStevrinColorDef(17));
}

TEST_F(Tracks, TheTrackUnderTheCursorShowsItsStartAndBoxedName)
{
    RUMBREL* slot = T_NAV_pGetRumbrel(3);
    ASSERT_NE(slot, nullptr);
    *slot = rumbrel({{-50, 20}, {100, 0}}, "CURSOR");
    // This value names no track, so nothing is drawn even though slot 3 is filled.
    setU32("ICIT", 0xFFFF);
    T_NAV_vRenderCurosrRumbrel(&p.nvi, FALSE);
    EXPECT_TRUE(p.drawn().empty());

    setU32("ICIT", 3);
    T_NAV_vRenderCurosrRumbrel(&p.nvi, FALSE);
    const POINT c = corner(p.mm(-50, 20), &rumbrelStart_icon);
    EXPECT_TRUE(showsAlone(p, Name{"CURSOR", {c.x + 17, c.y + 8 - 8}, cursorFont(), entry(101)}));
    // Rows grow upwards, so the row 18 above the mark's corner is the top of the box.
    EXPECT_EQ(p.at(c.x + 17, c.y + 18), entry(100)) << "the box's top row";
    EXPECT_EQ(p.at(c.x + 17 + (S32)width("CURSOR", cursorFont()), c.y), entry(100)) << "one pixel wider than the name";

    *slot = RUMBREL{};
    // The setting still names slot 3, but the slot has just been emptied. A cursor entry pointing
    // at a deleted track must draw nothing.
    p.bitmap().clear();
    T_NAV_vRenderCurosrRumbrel(&p.nvi, FALSE);
    EXPECT_TRUE(p.drawn().empty());
}

TEST_F(Tracks, APaneWithoutABitmapGetsNoNameUnderTheCursor)
{
    RUMBREL* slot = T_NAV_pGetRumbrel(3);
    ASSERT_NE(slot, nullptr);
    *slot = rumbrel({{-50, 20}, {100, 0}}, "CURSOR");
    setU32("ICIT", 3);
    // Only the pointer in the drawing data is taken away. The pane keeps its own bitmap, which is
    // how the test can still see that nothing was drawn.
    p.nvi.pBitmap = nullptr; // a pane asked for its items only
    T_NAV_vRenderCurosrRumbrel(&p.nvi, FALSE);
    EXPECT_TRUE(p.drawn().empty());
    *slot = RUMBREL{};
}

// --- A picture --------------------------------------------------------------------------------

TEST_F(Tracks, TracksBreadcrumbsAndATrollingMotorTrackLookRight)
{
    std::vector<Pt> crumbs;
    // The points are 6 pixels apart eastwards, more than the spacing of 4, so none of the 61 is
    // thinned out.
    for (int i = 0; i <= 60; ++i)
        crumbs.push_back({-350 + 6 * i, (S32)(120 + 60 * std::sin(i / 8.0))});
    auto saved = track(crumbs);
    T_NAV_vRenderTrack(saved.get(), &p.nvi, FALSE, TRACK_STYLE_BREADCRUMBS, 21, FALSE);

    // The gap at (-100, -40) leaves a break in the middle, and the last point is a normal one, so
    // the line runs on to the boat at (40, 20).
    auto current = track({{-350, -50}, {-250, -20}, {-150, -60}, {-100, -40, true}, {-50, -30}, {0, 0}});
    p.nvi.ptBoatMM = p.mm(40, 20);
    T_NAV_vRenderTrack(current.get(), &p.nvi, TRUE, TRACK_STYLE_WIDE_LINE, 21, FALSE);

    auto dashed = track({{-350, -200}, {-200, -150}, {-50, -220}});
    T_NAV_vRenderTrack(dashed.get(), &p.nvi, FALSE, TRACK_STYLE_SHORT_DASHED_LINE, 15, FALSE);

    RUMBREL r = rumbrel({{60, -200}, {150, -120}, {250, -160}, {330, -40}, {280, 60}}, "SHORELINE", 16);
    r.u32Style = RUMBREL_STYLE_WIDE_LINE;
    T_NAV_vRenderRumbrel(&r, &p.nvi, FALSE, TRUE, TRUE, FALSE);
    expectGolden(p.bitmap(), "nav_tracks");
}

} // namespace
