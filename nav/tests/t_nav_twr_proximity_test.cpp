// Recorded-track proximity: the closest point, the track near a point, the
// start or end ahead; and the back-track made from the current track.
#include "nav/core/t_nav_track_private.h"
#include "nav/tests/nav_core_world.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "testing/t_proc.h"
#include "nav/data/t_nav_link.h"
#include "testing/t_tool.h"

#include <memory>
#include <optional>
#include <sstream>

namespace {

using namespace navw;

// The result of a search that finds no track; followed() borrows it for its own empty result.
constexpr U16 NONE = 0xFFFF;
// Metres in a foot. record() multiplies its steps by this, so 300 feet becomes 91.44 metres.
constexpr double FEET = 0.3048;

// A displayed track of these points in the slot.
RUMBREL* putTrack(U32 slot, const std::vector<POINT>& points, bool displayed = true)
{
    RUMBREL* r = T_NAV_pGetRumbrel(slot);
    // The whole record is cleared first, so that the name, closest-point fields and points of a
    // track that used this slot before cannot leak into a check.
    memset(static_cast<void*>(r), 0, sizeof(RUMBREL));
    r->nCount = (U32)points.size();
    r->u32DateTime = T0;
    // The displayed argument decides this field alone. u32DisplayedOnChart below is 1 even for a
    // hidden track, so a search that skips the track must be going by u32Visible.
    r->u32Visible = displayed ? 1 : 0;
    r->u32DisplayedOnChart = 1;
    for (size_t i = 0; i < points.size(); ++i)
        r->aTrackPoints[i] = points[i];
    return r;
}

// Each test starts with an empty call log, the date T0 and the boat at at(0, 0), from which the
// expected distances are measured.
class Proximity : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        // followed() searches the log from its start, so an entry left by an earlier test would be
        // found first.
        T_NAV_LINK_UNLINKED_vClearCalls();
        // The back-track test expects this T0 as the date of the track it creates.
        setU("IDTM", T0);
        boatAt(at(0, 0));
    }
};

// ---- Closest points ----

TEST_F(Proximity, TheClosestPointIsTheFirstOfEqualDistances)
{
    // Points 1 and 2 lie the same distance east and west of the boat.
    RUMBREL* r = putTrack(0, {at(0, 900), at(400, 0), at(-400, 0), at(0, 700)});
    // From the boat the four points are 900, 400, 400 and 700 away. Points 1 and 2 tie, and the
    // lower index must win.
    T_NAV_vSetAllRumbrelClosest();
    EXPECT_EQ(r->u32ClosestTP, 1u);
    // The bearing is a whole number, so an angle a hair below 90 may come out as 89.
    EXPECT_TRUE(r->u32ClosestBRG == 89u || r->u32ClosestBRG == 90u) << "east: " << r->u32ClosestBRG;
    EXPECT_NEAR(r->u32ClosestDTG, 400.0, 4.0);

    U32 bearing = 0;
    U32 distance = 0;
    // The direct query must agree with what the update above stored in the record.
    EXPECT_EQ(T_NAV_u32FindClosestRumbrelPoint(r, &bearing, &distance), 1u);
    EXPECT_EQ(distance, r->u32ClosestDTG);

    // Seen from 780 north, point 3 at 700 is 80 away and point 0 at 900 is 120 away, so the answer
    // differs from the boat's.
    POINT north = at(0, 780);
    EXPECT_EQ(T_NAV_u32FindClosestRumbrelPoint2Pos(&north, r, &bearing, &distance), 3u);
    EXPECT_NEAR(distance, 80.0, 2.0);
    // Either direction along the north-south line is accepted, with one degree of slack for
    // rounding.
    EXPECT_TRUE(bearing == 179 || bearing == 180 || bearing == 0 || bearing == 359) << bearing;
}

TEST_F(Proximity, ATrackWithoutPointsAndTheBoatWithoutAFix)
{
    RUMBREL* empty = putTrack(1, {});
    // Starting both outputs at 7 shows that they are written even when the track has no point to
    // measure.
    U32 bearing = 7;
    U32 distance = 7;
    EXPECT_EQ(T_NAV_u32FindClosestRumbrelPoint(empty, &bearing, &distance), 0u);
    EXPECT_EQ(bearing, 0u);
    EXPECT_EQ(distance, NAV_CLOSEST_NONE_DTG);

    // Without a fix the boat stands at (0, 0).
    RUMBREL* r = putTrack(2, {at(0, 0), {1000, 0}});
    // Point 0 is where the boat last stood and point 1 lies near the origin, so getting 1 below
    // shows that the old fix is not used.
    expire("ILAT");
    T_NAV_vSetRumbrelClosest(2);
    EXPECT_EQ(r->u32ClosestTP, 1u);
    T_NAV_vSetRumbrelClosest(50); // past the table: nothing
}

TEST_F(Proximity, BoatToWaypointInFeet)
{
    // 304.8 metres is 1000 feet, the value expected below with one percent of tolerance.
    putWaypoint(4, at(0, 304.8));
    EXPECT_NEAR(T_NAV_u32BoatPosToWayptinFt(4), 1000.0, 10.0);
    EXPECT_EQ(T_NAV_u32BoatPosToWayptinFt(5), 0xFFFFFFFFu) << "no waypoint";
}

// The unit counts a minute of latitude as a nautical mile; the reference is
// the WGS 84 rhumb line in metres over 1852.
TEST_F(Proximity, DistancesAndBearingsFollowTheRhumbLine)
{
    if (system("command -v RhumbSolve >/dev/null 2>&1") != 0)
        VT_SKIP_WITHOUT_TOOL("RhumbSolve (geographiclib-tools) is not installed");
    // The pairs cover a short distance, long ones in both hemispheres and, in the last pair, two
    // places on either side of the 180 degree meridian, where the short way must be taken.
    const POINT refs[] = {at(0, 0), {-9000000, 5000000}, {2000000, -6000000}, {19990000, 1000000}};
    const POINT targets[] = {at(300, 5000), {-8000000, 6000000}, {2500000, -6100000}, {-19990000, 1010000}};
    for (size_t i = 0; i < std::size(refs); ++i) {
        SCOPED_TRACE(i);
        // A track of one point makes that point the closest, so the search returns the plain
        // distance and bearing to it.
        RUMBREL* r = putTrack(3, {targets[i]});
        POINT ref = refs[i];
        U32 bearing = 0;
        U32 distance = 0;
        T_NAV_u32FindClosestRumbrelPoint2Pos(&ref, r, &bearing, &distance);
        POSITION from{};
        POSITION to{};
        nv_MeterToDegr(&refs[i], &from);
        nv_MeterToDegr(&targets[i], &to);
        std::ostringstream cmd;
        // The stream's default of six significant digits would cut 80.123456 to 80.1235, several
        // metres away, before the tool sees it.
        cmd.precision(12);
        // With -i the tool takes two positions, latitude first, and prints azimuth and then
        // distance, the two values read back below.
        cmd << "echo " << from.lat << " " << from.lon << " " << to.lat << " " << to.lon << " | RhumbSolve -i";
        vt::ProcResult p = vt::runProcess({"/bin/sh", "-c", cmd.str()});
        ASSERT_EQ(p.status, 0) << p.err;
        double azimuth = 0, metres = 0;
        std::istringstream(p.out) >> azimuth >> metres;
        EXPECT_NEAR(distance, metres, metres * 0.006);
        // The tool gives westward azimuths as negative numbers, while the bearing runs from 0 to
        // 360: -90 becomes 270.
        const double want = azimuth < 0 ? azimuth + 360.0 : azimuth;
        double diff = std::fabs((double)bearing - want);
        // Folds the difference over north: 359 against 0 gives 359, which becomes 1.
        diff = std::min(diff, 360.0 - diff);
        EXPECT_LE(diff, 1.0) << "bearing " << bearing << ", reference " << want;
    }
}

// ---- The track near a point ----

TEST_F(Proximity, TheNearbyTrackSquareIncludesItsEdgeAlsoAcrossTheMeridian)
{
    // The distance from the centre to the edge of the square. A point exactly 500 away is inside
    // and one 501 away is outside.
    constexpr S32 H = 500;
    const POINT pt = {1000000, 3000000};
    // Subtracting 40076600 in the last two rows shifts x by one full turn: 19999800 + 500 -
    // 40076600 is -20076300, which must still count as 500 east.
    const POINT east = {19999800, 3000000};
    const struct {
        const char* what;
        POINT centre;
        POINT q;
        bool found;
    } rows[] = {
        {"H east", pt, {pt.x + H, pt.y}, true},
        {"H + 1 east", pt, {pt.x + H + 1, pt.y}, false},
        {"H south", pt, {pt.x, pt.y - H}, true},
        {"H + 1 north", pt, {pt.x, pt.y + H + 1}, false},
        {"across the meridian, H", east, {east.x + H - 40076600, east.y}, true},
        {"across the meridian, H + 1", east, {east.x + H + 1 - 40076600, east.y}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        T_NAV_TWR_vClearTables();
        // The first point lies 5000 off on both axes, outside the square, so a hit can only come
        // from the second point, index 1.
        RUMBREL* t = putTrack(7, {{r.q.x + 5000, r.q.y + 5000}, r.q});
        // The sizes passed are 250 and 500 and the edge lies at 500. The next test passes 500 and
        // 100 and reaches a point 400 away, so the order of the two does not shrink the square.
        EXPECT_EQ(T_NAV_nFindNearbyRumbrel(r.centre, H / 2, H), r.found ? 7 : NONE);
        if (r.found) {
            EXPECT_EQ(t->u32ClosestTP, 1u);
        }
    }
}

// Slot 2 is near but hidden, and slot 9 is 1 away, yet slot 4 at 400 wins because the search takes
// the lowest matching slot.
TEST_F(Proximity, TheFirstDisplayedTrackInTheSquareWinsNotTheNearest)
{
    const POINT pt = {1000000, 3000000};
    putTrack(2, {{pt.x + 10, pt.y}}, false); // hidden
    putTrack(4, {{pt.x + 400, pt.y}});
    putTrack(9, {{pt.x + 1, pt.y}});
    EXPECT_EQ(T_NAV_nFindNearbyRumbrel(pt, 500, 100), 4);
}

// ---- A start or end ahead ----

TEST_F(Proximity, AStartOrEndCountsOnlyInTheRectangleAhead)
{
    const POINT pt = {1000000, 3000000};
    constexpr S32 W = 100;
    constexpr S32 L = 1000;
    const struct {
        const char* what;
        POINT start;
        POINT end;
        U16 direction;
        bool found;
        POINT want;
    } rows[] = {
        {"start ahead north", {pt.x + 20, pt.y + 500}, {pt.x, pt.y + 900}, 0, true, {pt.x + 20, pt.y + 500}},
        {"start exactly L ahead", {pt.x, pt.y + L}, {pt.x + 5000, pt.y}, 0, true, {pt.x, pt.y + L}},
        {"start at the point: the end is tested", pt, {pt.x, pt.y + 300}, 0, true, {pt.x, pt.y + 300}},
        {"start behind, end too far", {pt.x, pt.y - 10}, {pt.x, pt.y + L + 1}, 0, false, {}},
        {"start off to the side", {pt.x + W + 2, pt.y + 500}, {pt.x + 3 * L, pt.y}, 0, false, {}},
        {"heading east", {pt.x + 700, pt.y + 10}, {pt.x, pt.y + 700}, 90, true, {pt.x + 700, pt.y + 10}},
        {"far scale, heading north",
         {pt.x, pt.y + 40000},
         {pt.x, pt.y - 40000},
         0,
         true,
         {pt.x, pt.y + 40000}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        T_NAV_TWR_vClearTables();
        // The middle point is neither start nor end and must not be reported. In the third row it
        // lies 3 ahead of the position, nearer than the end at 300 that is expected.
        putTrack(5, {r.start, {r.start.x + 3, r.start.y + 3}, r.end});
        POINT near = {-1, -1};
        // The far row has its start 40000 ahead, so it needs a longer rectangle than the 1000 the
        // other rows use.
        const S32 length = r.start.y - pt.y == 40000 ? 50000 : L;
        // The heading turns the rectangle. In the row heading east the start, 700 east and 10
        // north, is ahead, while the end 700 north is off to the side.
        EXPECT_EQ(T_NAV_nFindNearbyRumbrelStartEnd(pt, W, length, r.direction, &near), r.found ? 5 : NONE);
        if (r.found) {
            EXPECT_EQ(near.x, r.want.x);
            EXPECT_EQ(near.y, r.want.y);
        }
    }
}

TEST_F(Proximity, TheNearestStartOrEndOverAllTracksWinsTiesToTheLowerSlot)
{
    const POINT pt = {1000000, 3000000};
    putTrack(1, {{pt.x, pt.y + 600}, {pt.x, pt.y + 5000}});
    // This track's last point and the first point of slot 6 are the same place, about 200 ahead,
    // nearer than slot 1's start at 600. The tie goes to slot 3.
    putTrack(3, {{pt.x, pt.y + 9000}, {pt.x + 10, pt.y + 200}});
    putTrack(6, {{pt.x + 10, pt.y + 200}, {pt.x, pt.y + 9000}});
    POINT near = {};
    EXPECT_EQ(T_NAV_nFindNearbyRumbrelStartEnd(pt, 100, 1000, 0, &near), 3);
    EXPECT_EQ(near.y, pt.y + 200);
}

// ---- Back-track ----

class BackTrack : public Proximity {
protected:
    // The current track: points so many feet apart, northward, oldest
    // first.
    void record(const std::vector<double>& stepsFeet)
    {
        U_NAV_vClearTrack(&s_tNavTrack.CurrentTrack);
        double north = 0.0;
        points.clear();
        points.push_back(at(0, north));
        U_NAV_vAddTrackPoint(&s_tNavTrack.CurrentTrack, points.back(), 0, FALSE);
        // A list of n steps gives n + 1 points, because the starting point is already in; three
        // steps make four points.
        for (double step : stepsFeet) {
            north += step * FEET;
            points.push_back(at(0, north));
            U_NAV_vAddTrackPoint(&s_tNavTrack.CurrentTrack, points.back(), 0, FALSE);
        }
    }

    // The slot the motor was asked to follow, NONE when it was not asked.
    U32 followed()
    {
        // The requests run parallel to the call names, so the index of the matching name also
        // picks its request. The first match is returned, so clear the log before expecting a
        // second one.
        const auto requests = T_NAV_LINK_UNLINKED_vRequests();
        for (U32 i = 0; i < T_NAV_LINK_UNLINKED_u32CallCount(); ++i)
            if (std::string(T_NAV_LINK_UNLINKED_pcCall(i)) == "T_NAV_LINK_vFollowBackTrack")
                return requests[i].u32ItemIndex;
        return NONE;
    }

    // The back-track's points as indexes into points (-1 for another).
    std::vector<int> made(U32 slot)
    {
        std::vector<int> out;
        const RUMBREL* r = T_NAV_pGetRumbrel(slot);
        for (U32 i = 0; i < r->nCount; ++i) {
            int k = -1;
            for (size_t j = 0; j < points.size(); ++j)
                if (points[j].x == r->aTrackPoints[i].x && std::abs(points[j].y - r->aTrackPoints[i].y) <= 1)
                    k = (int)j;
            out.push_back(k);
        }
        return out;
    }

    // The recorded track, oldest first, so a back-track of all five points reads 4, 3, 2, 1, 0.
    std::vector<POINT> points;
};

TEST_F(BackTrack, FivePointsGiveAllFiveNewestFirstAndFourGiveNone)
{
    // Three steps record four points, one too few for a back-track.
    record({300, 300, 300});
    T_NAV_TWR_vCreateBackTrackRumbrel(50.0);
    EXPECT_EQ(T_NAV_TWR_u16GetRumbrelCount(), 0u);
    EXPECT_EQ(followed(), NONE);

    record({300, 300, 300, 300});
    // The number 7 goes into the name as IT0007, and the stored number then moves on to 8.
    setU("SIID", 7);
    T_NAV_TWR_vCreateBackTrackRumbrel(50.0);
    const U32 slot = followed();
    ASSERT_NE(slot, NONE);
    EXPECT_EQ(made(slot), (std::vector<int>{4, 3, 2, 1, 0}));
    const RUMBREL* r = T_NAV_pGetRumbrel(slot);
    // The name is read with a length limit because a full name field has no terminator.
    EXPECT_STREQ(std::string(r->sName, strnlen(r->sName, RUMBREL_NAME_CHARS)).c_str(), "IT0007");
    EXPECT_EQ(*u("SIID"), 8u);
    EXPECT_NEAR(r->u32TotalLengthFt, 1200.0, 12.0);
    EXPECT_EQ(r->u32DateTime, T0);
    EXPECT_EQ(r->u32Visible, 1u);
    EXPECT_EQ(r->u32Style, 1u);
    EXPECT_EQ(r->u32Color, 17u);
    // The track runs north, so its oldest point sets the lower edge and its newest the upper.
    EXPECT_EQ(r->ptLowerLeft.y, std::min(points[0].y, r->aTrackPoints[4].y));
    EXPECT_EQ(r->ptUpperRight.y, r->aTrackPoints[0].y);
    EXPECT_NE(r->u64UID, 0u);
}

TEST_F(BackTrack, SpacingLengthAndJumpsEndOrThinIt)
{
    const struct {
        const char* what;
        std::vector<double> steps;
        double spacing;
        std::optional<float> sibt;
        std::vector<int> want;
    } rows[] = {
        {"closer points are skipped, the oldest is tested", {100, 100, 100, 100}, 50.0, {}, {4, 2, 0}},
        {"10 m limits to 0.1 statute miles", {300, 300, 300, 300}, 50.0, 10.0f, {4, 3}},
        {"a jump over 660 feet ends it", {300, 700, 300, 300, 300}, 50.0, {}, {5, 4, 3, 2}},
        {"a step under 660 feet does not", {300, 650, 300, 300, 300}, 50.0, 100000.0f, {5, 4, 3, 2, 1, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        T_NAV_TWR_vClearTables();
        T_NAV_LINK_UNLINKED_vClearCalls();
        // A row without its own limit writes 528 again, or the 10 of the second row would also cut
        // the third. The last row raises the limit because its 1850 feet are 563.88 metres.
        if (r.sibt)
            setF("SIBT", *r.sibt);
        else
            H_DATABASE_bUpdateValueFloat(FCID("SIBT"), 528.0f, P_NORMAL);
        record(r.steps);
        T_NAV_TWR_vCreateBackTrackRumbrel(r.spacing);
        const U32 slot = followed();
        ASSERT_NE(slot, NONE);
        EXPECT_EQ(made(slot), r.want);
    }
}

TEST_F(BackTrack, WithoutANumberTheFirstIsOneAndAFullTableMakesNothing)
{
    record({300, 300, 300, 300});
    T_NAV_TWR_vCreateBackTrackRumbrel(50.0);
    const U32 slot = followed();
    ASSERT_NE(slot, NONE);
    EXPECT_EQ(std::string(T_NAV_pGetRumbrel(slot)->sName, 6), "IT0001");
    EXPECT_EQ(*u("SIID"), 2u);

    // The back-track made above already holds a slot. Filling the remaining free ones leaves no
    // place for another.
    for (U32 s = 0; s < NAV_RUMBREL_SLOTS; ++s)
        if (T_NAV_pGetRumbrel(s)->nCount == 0)
            putTrack(s, {at(5, 5)});
    // Without this, followed() would still find the first request and hide that no second one was
    // made.
    T_NAV_LINK_UNLINKED_vClearCalls();
    T_NAV_TWR_vCreateBackTrackRumbrel(50.0);
    EXPECT_EQ(followed(), NONE);
}

} // namespace
