// AIS targets and alarm limits on panes: the class and variant of a
// target's symbol, its course sector and quarter turn, the course line, the
// closest-approach crosses, the label; the drift circle, arrival circle and
// off-course corridor in each kind of navigation; and a picture.
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_mob.h"
#include "nav/tests/nav_pane.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "nav/core/g_nav_overlay_icons.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "nav/data/t_nav_upcalls.h"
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

#include <cmath>
#include <functional>
#include <vector>

using namespace pane;

namespace {

// Reception times are this value less an age in seconds, so it has to stay above the largest age
// used, 5000, to keep them positive.
constexpr U32 NOW = 100000; // "IDTM"
constexpr COLOR COURSE = 0x2104; // palette 0 of the tests

// Fixture for single targets. It holds everything around the symbol at rest: a course-line time of
// 0, labels off and own speed 0, so a test sees an extra element only after switching it on
// itself. A target with a course still gets a line of no length and its end circle, which
// symbolWithStub() reproduces.
class Ais : public Painters {
protected:
    void SetUp() override
    {
        Painters::SetUp();
        setU32("IDTM", NOW);
        // Course-line length is speed times this time, so 0 shrinks the line to a point whatever
        // speed a target has.
        H_DATABASE_bUpdateValueS32(FCID("STCL"), 0, P_NORMAL);
        setBool("SLBL", false);
        setFloat("ISOG", 0.0f);
    }

    // A target at so many metres from the pane centre, heard just now.
    ais_DeviceInfo target(S32 east, S32 north, U8 type = 53) const
    {
        // Value-initialised, so the course validity flag starts at 0. A target built by this
        // helper alone therefore counts as one without a course until withCourse() sets the flag.
        ais_DeviceInfo t{};
        POSITION pos{};
        // Offsets become chart coordinates and then degrees, because a target carries its position
        // as latitude and longitude. The conversion can round, so expectations are taken from
        // pixelOf() and not from the offsets passed in.
        const POINT mm = p.mm(east, north);
        nv_MeterToDegr(&mm, &pos);
        t.aisInfo.validTarget = 1;
        t.aisInfo.MMSI = 366123456;
        t.aisInfo.Latitude = pos.lat;
        t.aisInfo.Longitude = pos.lon;
        t.aisInfo.ShipType = type;
        t.ReceiveLastTime = (S32)NOW;
        return t;
    }
    // Works on a copy, so the target passed in keeps its state. The flag is set whatever the value
    // of cog, which lets a test hand over a course that is marked valid but is not a number.
    static ais_DeviceInfo withCourse(ais_DeviceInfo t, double cog, double sog = 0.0)
    {
        t.aisInfo.Cog = cog;
        t.aisInfo.Sog = sog;
        t.aisInfo.validityFlag[COG_FLAG_INDEX] = 1;
        return t;
    }
    // The target's pixel, as the painter finds it.
    POINT pixelOf(const ais_DeviceInfo& t) const
    {
        // Goes back from the stored degrees instead of remembering the requested offset, so that
        // rounding on the way to degrees and back shifts the expected pixel and the drawn one
        // alike.
        const POSITION pos = {t.aisInfo.Latitude, t.aisInfo.Longitude};
        POINT mm{};
        nv_DegrToMeter(&pos, &mm);
        return p.pixelOf(mm);
    }
    // A symbol turned by quarter turns at the corner the painter takes, with
    // a course line of no length and its circle, on a fresh pane.
    static gt::PixelSet symbolWithStub(const ICON* icon, S32 turn, POINT at)
    {
        // A pane of its own, so the returned set holds the expected symbol, stub and circle and
        // nothing that the pane under test has drawn.
        Pane q;
        const S32 w = (S32)G_ICON_u32GetWidth(icon);
        const S32 h = (S32)G_ICON_u32GetHeight(icon);
        // The anchor is the icon's own lower left corner, which travels clockwise with the turn; y
        // grows upwards. With w / 2 = 10, h / 2 = 12 and the target at (400, 300), the corners are
        // (391, 288), (388, 309), (409, 312) and (411, 290). The one-pixel corrections differ from
        // turn to turn, so they can't be folded into one formula by symmetry.
        const POINT corners[4] = {{at.x + 1 - w / 2, at.y - h / 2},
                                  {at.x - h / 2, at.y + w / 2 - 1},
                                  {at.x + w / 2 - 1, at.y + h / 2},
                                  {at.x + h / 2 - 1, at.y - w / 2}};
        // The turn serves both as index into the corners and as the rotation value, so it must lie
        // in 0 to 3.
        G_ICON_vPutRotated(q.bitmap(), icon, &corners[turn], (G_ICON_ROTATION)turn);
        gr_SetColor(&q.nvi.GrContext, 0);
        gr_SetAbsPenPos(&q.nvi.GrContext, at.x, at.y);
        // Start and end coincide: this is what a course line looks like when speed times "STCL" is
        // 0. The circle then goes on top, in the order symbol, line, circle.
        gr_DrawAbsLine(&q.nvi.GrContext, at.x, at.y);
        const POINT c = {at.x - 4, at.y - 4};
        G_ICON_vPut(q.bitmap(), &AIS_circle, &c);
        return q.drawn();
    }
    // For the icons that sit centred on a point, the end circle and the crosses. Halves are cut to
    // whole pixels, so an icon 9 wide starts 4 pixels left of the point.
    static gt::PixelSet iconCentred(const ICON* icon, POINT at)
    {
        Pane q;
        const POINT c = {at.x - (S32)G_ICON_u32GetWidth(icon) / 2, at.y - (S32)G_ICON_u32GetHeight(icon) / 2};
        G_ICON_vPut(q.bitmap(), icon, &c);
        return q.drawn();
    }
    static bool contains(const gt::PixelSet& big, const gt::PixelSet& small)
    {
        // std::includes needs both ranges sorted by the same order, which the sets provide.
        // Containment is used where labels, lines or symbols share the pane and equality would be
        // too strict. An empty small set counts as contained.
        return std::includes(big.begin(), big.end(), small.begin(), small.end());
    }

    // At its default scale one metre covers one pixel and the centre lies at (400, 300), so metre
    // offsets in the tests can be read as pixel distances.
    Pane p;
};

// --- Targets -------------------------------------------------------------------------------

TEST_F(Ais, ShipTypesChooseTheClassOfTheSymbol)
{
    struct Case {
        U8 type;
        NAV_AIS_CLASS cls;
    };
    // Neighbouring types often fall into different classes: 51, 52 and 53 give unknown, tug and
    // cargo, and 35, 36, 37 give law, sail and passenger. A range check can't stand in for the
    // lookup. The value 255, the largest a U8 holds, has to yield unknown too.
    std::vector<Case> cases = {{51, NAV_AIS_UNKNOWN},  {53, NAV_AIS_CARGO},   {30, NAV_AIS_PASSENGER},
                               {20, NAV_AIS_DREDGE},   {39, NAV_AIS_DREDGE}, {59, NAV_AIS_DREDGE},
                               {89, NAV_AIS_CARGO},    {37, NAV_AIS_PASSENGER}, {52, NAV_AIS_TUG},
                               {35, NAV_AIS_LAW},      {32, NAV_AIS_TOW},    {36, NAV_AIS_SAIL},
                               {0, NAV_AIS_UNKNOWN},   {19, NAV_AIS_UNKNOWN}, {255, NAV_AIS_UNKNOWN}};
    // Type 89 is still cargo, so this run checks that the class ends exactly there and that all
    // ten values from 90 on are unknown.
    for (U8 t = 90; t <= 99; ++t)
        cases.push_back({t, NAV_AIS_UNKNOWN});
    for (const Case& c : cases)
        EXPECT_EQ(T_NAV_eAisClass(c.type), c.cls) << (int)c.type;

    // Without a course: symbol 0 of the set, unturned, one pixel further left.
    for (U8 type : {51, 53, 30}) {
        // The pane keeps what earlier types drew, and the comparison below is for equality, so it
        // has to be emptied on each pass.
        Ais::p.bitmap().clear();
        ais_DeviceInfo t = target(-50, 30, type);
        T_NAV_vRenderAIS(&t, &p.nvi, FALSE);
        const ICON* icon = G_NAV_pAisShipIcon(T_NAV_eAisClass(type), NAV_AIS_NORMAL, 0);
        const POINT at = pixelOf(t);
        Pane q;
        // With half-width 10 the symbol starts 11 pixels left of the target, while
        // symbolWithStub() starts its unturned one 9 pixels left. That helper can't be used for a
        // target without a course, which has no line or circle either.
        const POINT corner = {at.x - 10 - 1, at.y - 12};
        G_ICON_vPut(q.bitmap(), icon, &corner);
        EXPECT_EQ(p.drawn(), q.drawn()) << (int)type;
    }
}

TEST_F(Ais, ATargetTurnsGreyAfter659SilentSecondsAndRedInAlarmWhateverItsAge)
{
    struct Case {
        const char* what;
        S32 age;
        bool alarm;
        bool idtm;
        NAV_AIS_VARIANT variant;
    };
    // The limit is pinned from both sides: 659 seconds is still normal and 660 is grey. Alarm
    // outranks age, as red at both 0 and 5000 seconds shows. Without a clock no age can be worked
    // out, so a reception time 5000 seconds back stays normal.
    const Case cases[] = {
        {"heard 659 s ago", 659, false, true, NAV_AIS_NORMAL},
        {"heard 660 s ago", 660, false, true, NAV_AIS_GREY},
        {"in alarm, long silent", 5000, true, true, NAV_AIS_RED},
        {"in alarm, just heard", 0, true, true, NAV_AIS_RED},
        {"no clock", 5000, false, false, NAV_AIS_NORMAL},
    };
    for (const Case& c : cases) {
        // Empties the database for each case, since the last one needs "IDTM" to be absent and not
        // merely old.
        H_DATABASE_vInit();
        if (c.idtm)
            setU32("IDTM", NOW);
        ais_DeviceInfo t = target(0, 0);
        t.ReceiveLastTime = (S32)NOW - c.age;
        t.bAisAlarmActive = c.alarm;
        EXPECT_EQ(T_NAV_eAisVariant(&t), c.variant) << c.what;
    }
}

TEST_F(Ais, TheCourseChoosesOneOfThirtySixSectorsAsASymbolAndAQuarterTurn)
{
    struct Case {
        double cog;
        S32 rotation;
        U32 step;
        S32 turn;
    };
    // Each pair follows from the course less the chart's rotation, plus 5, wrapped into 0 to 360:
    // whole nineties give the turn, whole tens of the rest the step. Course 10 on a chart turned
    // 90 gives -80, then 285 after wrapping, so turn 3 and step 1. Course 185 gives 190, so turn 2
    // and step 1, while 184.9 gives 189.9 and step 0.
    const Case cases[] = {
        {355.0, 0, 0, 0},  {94.0, 0, 0, 1},  {4.9, 0, 0, 0},    {5.0, 0, 1, 0},   {185.0, 0, 1, 2}, {184.9, 0, 0, 2},
        {268.0, 0, 0, 3},  {80.0, 0, 8, 0},  {100.0, 90, 1, 0}, {10.0, 90, 1, 3}, {359.99, 0, 0, 0},
        {-20.0, 0, 7, 3},
    };
    for (const Case& c : cases) {
        p.bitmap().clear();
        ais_DeviceInfo t = withCourse(target(40, -20), c.cog);
        // Set in every case, 0 included, because the pane keeps the last turn. It must come before
        // both the drawing and pixelOf(): the target is off centre, so turning the chart moves its
        // pixel as well as its course.
        p.turn(c.rotation);
        T_NAV_vRenderAIS(&t, &p.nvi, FALSE);
        const ICON* icon = G_NAV_pAisShipIcon(NAV_AIS_CARGO, NAV_AIS_NORMAL, c.step);
        EXPECT_EQ(p.drawn(), symbolWithStub(icon, c.turn, pixelOf(t))) << c.cog << " on a chart turned " << c.rotation;
    }
}

TEST_F(Ais, TheCourseLineRunsSogTimesSTCLAndEndsInACircle)
{
    // Target speed is in knots and this time in seconds: 10 knots are 5.144 m/s, which over 60
    // seconds makes 308 whole metres. The line starts at x = 200, so its circle is expected at
    // 508.
    H_DATABASE_bUpdateValueS32(FCID("STCL"), 60, P_NORMAL);
    ais_DeviceInfo t = withCourse(target(-200, 0), 90.0, 10.0); // 308 m ahead
    T_NAV_vRenderAIS(&t, &p.nvi, FALSE);
    const POINT at = pixelOf(t);
    EXPECT_EQ(p.at(at.x + 200, at.y), COURSE);
    EXPECT_TRUE(contains(p.drawn(), iconCentred(&AIS_circle, {at.x + 308, at.y})));

    // Far beyond the box: the line stops at twice the half-width.
    p.bitmap().clear();
    // A million knots for a minute would be some 31 million metres. Limited to 800 pixels, the
    // line from x = 200 would still reach 1000, so it is the box's edge that puts the circle at
    // 800. The expected circle loses its outer half in the same way, being put on a pane of equal
    // size.
    t = withCourse(target(-200, 0), 90.0, 1.0e6);
    T_NAV_vRenderAIS(&t, &p.nvi, FALSE);
    EXPECT_EQ(p.at(700, at.y), COURSE);
    EXPECT_TRUE(contains(p.drawn(), iconCentred(&AIS_circle, {800, at.y}))) << "clipped to the 800-pixel box";
}

TEST_F(Ais, InAlarmTheCrossesMarkBothClosestApproachPositions)
{
    struct Case {
        const char* what;
        double tcpa;  // minutes
        float ownMps; // "ISOG"
        S32 targetDx; // pixels from the target to its cross
        S32 ownDy;    // from the boat to its cross (heading north)
    };
    // Distances are speed times TCPA, cut to whole metres: the target's 4 knots over one minute
    // give 123, the boat's 2 knots give 61. Own speed is stored in metres per second, hence the
    // factor. At 0.2 knots the boat would move 6 metres, yet its cross is expected on the boat
    // itself: so slow a speed counts as lying still.
    const Case cases[] = {
        {"TCPA 0: both crosses on the vessels", 0.0, 5.0f, 0, 0},
        {"own speed 0.2 kn: the own cross on the boat", 1.0, 0.2f * 0.5144444f, 123, 0},
        {"both moving", 1.0, 2.0f * 0.5144444f, 123, 61},
    };
    for (const Case& c : cases) {
        p.bitmap().clear();
        setFloat("ISOG", c.ownMps);
        // Boat and target stand well apart and move at right angles, the boat north and the target
        // east, so the two crosses can't be mistaken for each other.
        p.nvi.ptBoatMM = p.mm(0, -200);
        p.nvi.fBoatHeading = 0.0f;
        ais_DeviceInfo t = withCourse(target(-200, 100), 90.0, 4.0);
        t.aisInfo.TCPA = c.tcpa;
        t.bAisAlarmActive = TRUE;
        T_NAV_vRenderAIS(&t, &p.nvi, FALSE);
        const POINT at = pixelOf(t);
        const POINT boat = p.pixelOf(p.nvi.ptBoatMM);
        EXPECT_TRUE(contains(p.drawn(), iconCentred(&red_x_icon, {at.x + c.targetDx, at.y}))) << c.what;
        EXPECT_TRUE(contains(p.drawn(), iconCentred(&red_x_icon, {boat.x, boat.y + c.ownDy}))) << c.what;
    }
}

TEST_F(Ais, TheMMSILabelShowsAtScale17AndCloserWhenAsked)
{
    ais_DeviceInfo t = withCourse(target(0, 0), 0.0);
    T_NAV_vRenderAIS(&t, &p.nvi, FALSE);
    // The unlabelled picture is the reference for both scales. Changing nChartScale alone leaves
    // the pixels per metre as they are, so the symbol stays in place and a difference can be put
    // down to the label.
    const gt::PixelSet plain = p.drawn();
    setBool("SLBL", true);
    for (S32 scale : {17, 18}) {
        p.bitmap().clear();
        p.nvi.nChartScale = scale;
        T_NAV_vRenderAIS(&t, &p.nvi, FALSE);
        const gt::PixelSet drawn = p.drawn();
        // A larger number is a chart further out, so 18 must look exactly as it does with the
        // label switched off.
        if (scale == 18) {
            EXPECT_EQ(drawn, plain);
            continue;
        }
        // Has to stop the test when no label appears: the loop below checks extra pixels only and
        // would pass if there were none.
        ASSERT_GT(drawn.size(), plain.size());
        const POINT at = pixelOf(t);
        for (const gt::Pixel& px : drawn) {
            if (!plain.count(px)) {
                EXPECT_GE(px.first, at.x + 10 + 1) << "the label stands right of the symbol";
            }
        }
    }
}

TEST_F(Ais, ATargetOutsideTheBoxOrWithoutAPositionDrawsNothing)
{
    // At one pixel per metre this lies at x = 1300, 500 pixels past the right edge. The pane is
    // not cleared between the three targets, so the final equality also proves that the first two
    // left no trace.
    ais_DeviceInfo far = withCourse(target(900, 0), 0.0);
    T_NAV_vRenderAIS(&far, &p.nvi, FALSE);
    ais_DeviceInfo nowhere = target(0, 0);
    nowhere.aisInfo.Latitude = 91.0 * 10; // not a position
    T_NAV_vRenderAIS(&nowhere, &p.nvi, FALSE);
    // The validity flag is set here, so the value itself has to be tested as well. The position is
    // unaffected, which is why pixelOf() still works for it.
    ais_DeviceInfo nan = withCourse(target(0, 0), std::nan(""));
    T_NAV_vRenderAIS(&nan, &p.nvi, FALSE); // no course: the unturned symbol
    Pane q;
    const POINT at = pixelOf(nan);
    const POINT corner = {at.x - 11, at.y - 12};
    G_ICON_vPut(q.bitmap(), G_NAV_pAisShipIcon(NAV_AIS_CARGO, NAV_AIS_NORMAL, 0), &corner);
    EXPECT_EQ(p.drawn(), q.drawn());
}

// --- Alarm limits ---------------------------------------------------------------------------

// The end of the track the motor follows, as the link answers it.
POINT s_ptRumbrelEnd{};

// The table of upcalls holds plain function pointers, which can't carry a fixture along, so the
// point travels through a file-level variable that SetUp() fills before anything is drawn.
void vRumbrelEnd(POINT* pPt) { *pPt = s_ptRumbrelEnd; }

// Fixture with a two-point route from A to B, a drift centre west of it and a motor track that
// ends to the south-east. The places are far enough apart for each limit to be probed at a pixel
// that the others don't touch.
class Limits : public Ais {
protected:
    void SetUp() override
    {
        Ais::SetUp();
        place(A, p.mm(-200, -100), "A");
        place(B, p.mm(150, 100), "B");
        s_tNavRoute.CurrentRoute.nCount = 2;
        s_tNavRoute.CurrentRoute.anWaypoint[0] = A;
        s_tNavRoute.CurrentRoute.anWaypoint[1] = B;
        s_tNavRoute.bRecalculate = FALSE;
        setU32("INIP", 1);
        setFloat("CNDA", 60.0f);
        // The drift centre is kept as two separate chart coordinates, y under "IDLT" and x under
        // "IDLN", not as degrees.
        H_DATABASE_bUpdateValueS32(FCID("IDLT"), p.mm(0, 0).y, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("IDLN"), p.mm(-300, 0).x, P_NORMAL);
        // The limits all differ, so a painter that picks the wrong one misses the pixel being
        // read: 60 for drift, 50 for arrival on a route, 40 for arrival under the motor, 30 for
        // the corridor.
        setFloat("SNAO", 30.0f);
        setFloat("SNAA", 50.0f);
        setFloat("SIOC", 20.0f);
        setFloat("SIAA", 40.0f);
        setBool("IPNO", false);
        setBool("CCNC", false);
        // The leg's course: atan2(350, 200) from north.
        setFloat("ITRK", 60.3f);
        s_ptRumbrelEnd = p.mm(250, -150);
        // Static, because the table is installed by address and has to outlive this call. The
        // remaining entries are null.
        static const NAV_TROLLING_CALLS trolling = [] {
            NAV_TROLLING_CALLS t{};
            t.pfvGetRumbrelEndPt = vRumbrelEnd;
            return t;
        }();
        T_NAV_UPCALLS_vInstallTrolling(&trolling);
    }
    // Takes back what SetUp() doesn't reset: without this the waypoint of the man-overboard case
    // would still be set in the cases after it. The base class goes last, mirroring SetUp().
    void TearDown() override
    {
        T_NAV_UPCALLS_vInstallTrolling(nullptr);
        T_NAV_vSetMOBWaypoint(NAV_NO_MOB_WAYPOINT);
        Ais::TearDown();
    }

    // The colour at the ring's vertex due east of a centre.
    COLOR east(POINT centre, S32 r) const { return p.at(p.pixelOf({centre.x + r, centre.y})); }
    // The colour halfway along the corridor's left side (k - 90 degrees).
    COLOR corridor() const
    {
        // Left of course 60 means 30 metres towards 330 degrees, which is 15 west and 26 north.
        // The leg's middle lies at (-25, 0) from the pane centre, so the probe is at (-40, 26),
        // clear of the circles.
        const double k = 60.0 * 3.14159265358979 / 180.0;
        const POINT a = p.mm(-200, -100);
        const POINT b = p.mm(150, 100);
        const POINT mid = {(a.x + b.x) / 2 - (S32)std::lround(30 * std::cos(k)),
                           (a.y + b.y) / 2 + (S32)std::lround(30 * std::sin(k))};
        const POINT px = p.pixelOf(mid);
        // Looks at the nine pixels around the spot, since rounding and the 0.3 degrees between
        // this angle and "ITRK" can shift the side by a pixel.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (p.at(px.x + dx, px.y + dy) != BACKGROUND)
                    return p.at(px.x + dx, px.y + dy);
        return BACKGROUND;
    }

    static constexpr U16 A = 1, B = 2;
};

TEST_F(Limits, EachKindOfNavigationShowsItsOwnLimits)
{
    const COLOR stevrin16 = COLOR_vGetStevrinColorDef(16);
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool drift;
        COLOR arrivalAtB;
        COLOR arrivalAtTrackEnd;
        COLOR corridor;
    };
    // The drift circle depends on "CNDA" alone and survives every kind of navigation. With "IPMD"
    // at 5, the circle at B needs "INIP" to be the last index, 1 for two waypoints; at 0 neither
    // arrival circle appears. No motor case shows the route's corridor.
    const std::vector<Case> cases = {
        {"a route", [] {}, true, FINAL, BACKGROUND, FINAL},
        {"continuous navigation has arrived", [] { setBool("CCNC", true); }, true, BACKGROUND, BACKGROUND,
         BACKGROUND},
        {"man overboard", [] { T_NAV_vSetMOBWaypoint(1); }, true, BACKGROUND, BACKGROUND, BACKGROUND},
        {"not navigating", [] { setU32("INIP", 0); }, true, BACKGROUND, BACKGROUND, BACKGROUND},
        {"no drift limit", [] { setFloat("CNDA", 0.0f); }, false, FINAL, BACKGROUND, FINAL},
        {"no off-course limit", [] { setFloat("SNAO", 0.0f); }, true, FINAL, BACKGROUND, BACKGROUND},
        {"the motor follows a track",
         [] {
             setBool("IPNO", true);
             setU32("IPMD", 1);
             setU32("INIP", 0);
         },
         true, BACKGROUND, stevrin16, BACKGROUND},
        {"the motor heads for the route's last point",
         [] {
             setBool("IPNO", true);
             setU32("IPMD", 5);
         },
         true, stevrin16, BACKGROUND, BACKGROUND},
        {"the motor heads for a middle point",
         [] {
             setBool("IPNO", true);
             setU32("IPMD", 5);
             setU32("INIP", 0);
         },
         true, BACKGROUND, BACKGROUND, BACKGROUND},
    };
    for (const Case& c : cases) {
        // Run by hand for each case, together with TearDown() at the end, so the settings changed
        // by one case don't reach the next. The case's own setup has to follow it, or it would be
        // overwritten.
        SetUp();
        p.bitmap().clear();
        c.setup();
        T_NAV_vRenderAlarmLimits(&p.nvi, FALSE);
        // The radius to probe follows from the expected colours: 40 for the motor's circle, 50 for
        // the route's. Probing a 40-metre ring at 50 would hit background and say nothing about
        // the ring.
        const bool bStevrin = c.arrivalAtTrackEnd != BACKGROUND || c.arrivalAtB == stevrin16;
        EXPECT_EQ(east(p.mm(-300, 0), 60), c.drift ? FINAL : BACKGROUND) << c.what;
        EXPECT_EQ(east(p.mm(150, 100), bStevrin ? 40 : 50), c.arrivalAtB) << c.what;
        EXPECT_EQ(east(p.mm(250, -150), 40), c.arrivalAtTrackEnd) << c.what;
        EXPECT_EQ(corridor(), c.corridor) << c.what;
        // The painter has to hand back the standard pen whichever limits it drew, since later
        // drawing shares the context.
        EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN) << c.what;
        TearDown();
    }
}

TEST_F(Limits, OnARadarPaneTheCirclesFollowItsPixelsPerMetre)
{
    p.nvi.fPixelsPerMM = 0.5f;
    // With the integer scale at 0, a painter that still used it would collapse all distances to
    // nothing; the expected pixels can come only from the floating-point one.
    p.nvi.nPixelsPerMMM = 0;
    T_NAV_vRenderAlarmLimits(&p.nvi, TRUE);
    // The drift centre 300 m west lies 150 pixels left of the pane centre;
    // its ring's east point 30 pixels right of that.
    EXPECT_EQ(p.at(400 - 150 + 30, 300), FINAL);
    // The circle is an outline, so its centre stays background.
    EXPECT_EQ(p.at(400 - 150, 300), BACKGROUND);
}

// --- A picture -------------------------------------------------------------------------------

TEST_F(Limits, AisSymbolsWithClosestApproachLinesAndTheThreeLimitsLookRight)
{
    H_DATABASE_bUpdateValueS32(FCID("STCL"), 30, P_NORMAL);
    setBool("SLBL", true);
    setFloat("ISOG", 3.0f);
    p.nvi.ptBoatMM = p.mm(-50, -200);
    p.nvi.fBoatHeading = 30.0f;
    // Limits first and targets afterwards: whatever is drawn later covers what is below it, so
    // swapping the two could change the reference picture.
    T_NAV_vRenderAlarmLimits(&p.nvi, FALSE);

    // The mix brings several variants into one picture: the third target has been silent for 700
    // seconds, past the limit of 659, and the fifth is in alarm. The last has neither speed nor a
    // known class.
    const struct {
        S32 east, north;
        U8 type;
        double cog, sog;
        S32 age;
        bool alarm;
    } targets[] = {
        {-320, 200, 70, 135.0, 12.0, 0, false}, {-150, 220, 60, 250.0, 8.0, 0, false},
        {20, 230, 36, 10.0, 4.0, 700, false},    {200, 200, 31, 300.0, 6.0, 0, false},
        {300, -50, 52, 200.0, 9.0, 0, true},     {-330, -220, 99, 0.0, 0.0, 0, false},
    };
    for (const auto& d : targets) {
        ais_DeviceInfo t = withCourse(target(d.east, d.north, d.type), d.cog, d.sog);
        t.ReceiveLastTime = (S32)NOW - d.age;
        t.bAisAlarmActive = d.alarm;
        // Given to every target, though one alone is in alarm, so the picture would also show
        // crosses appearing on targets that are not.
        t.aisInfo.TCPA = 2.5;
        T_NAV_vRenderAIS(&t, &p.nvi, FALSE);
    }
    expectGolden(p.bitmap(), "nav_ais_limits");
}

} // namespace
