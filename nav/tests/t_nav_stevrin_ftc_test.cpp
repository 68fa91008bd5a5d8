// Contour following through the lake-chart library over the contour lake:
// refused requests, starting from the pick, reversing, extending, the
// depth check and its alarm, the Go To key's pick, the pick's menus and
// ending.
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/tests/nav_stevrin_world.h"

#include "accessories/s_depthalarm.h"
#include "nav/core/t_nav_keys.h"
#include "lake_chart/latlong_utm.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace stw;

// Takes the list by value, so the caller's points keep their order.
std::vector<FTC_POINT> reversed(std::vector<FTC_POINT> v)
{
    std::reverse(v.begin(), v.end());
    return v;
}

// The sizes are compared first because this form of std::equal trusts the second range to be as
// long as the first.
bool samePoints(const std::vector<POINT>& a, const std::vector<POINT>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](POINT p, POINT q) {
               return p.x == q.x && p.y == q.y;
           });
}

// Every folder was set with the contour mutex held.
bool allUnder104()
{
    // Each entry pairs a folder with whether the mutex was held. An empty list also gives true, so
    // a test has to check separately that a folder was set.
    for (const auto& p : navchart::stevrinPaths())
        if (!p.second)
            return false;
    return true;
}

std::string lastPath()
{
    const auto paths = navchart::stevrinPaths();
    return paths.empty() ? std::string() : paths.back().first;
}

std::string name12(const char* p)
{
    // A name that fills its field has no terminator, as with the twelve characters of "CONTOUR
    // RUMB", so the read is bounded by the field's length.
    return std::string(p, strnlen(p, RUMBREL_NAME_CHARS));
}

// ---- Refused requests ----

TEST_F(Stevrin, RefusedRequestsLeaveTheFollowedContourItsDirectionAndThePick)
{
    // One request that must fail: the option, which state is handed in (none, the pick or the
    // followed one) and how the pick is made.
    struct Case {
        const char* name;
        S32 option;
        bool bNullHandle;
        bool bFromPick;
        int pickPoints; // of the pick asked with
        double pickSpacing;
    };
    const Case cases[] = {
        {"option 0", 0, false, false, PICK_POINTS, PICK_SPACING},
        {"option 7", 7, false, false, PICK_POINTS, PICK_SPACING},
        {"no handle", 1, true, false, PICK_POINTS, PICK_SPACING},
        {"the library refuses: an offset of a pick", 5, false, true, PICK_POINTS, PICK_SPACING},
        {"a track of more than 352 points", 1, false, true, 400, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStevrin();
        // A contour is followed with an offset and reversed first, so that the handle, the
        // direction, the sign and the point list all differ from their idle values and any change
        // by a refused request would show.
        setF("IPFO", 5.0f);
        follow();
        U_NAV_STEVRIN_vReverseFTC();
        pump();
        StevrinState* followed = s_tNavFtc.tFTCData.pStevrinStructAddr;
        ASSERT_NE(followed, nullptr);
        ASSERT_TRUE(s_tNavFtc.tFTCData.bReverseFTCData);
        // The pick is made after the following has started, so both states exist at once and each
        // can be checked for having been left alone.
        StevrinState* pick = makePick(PICK_PATH, RING10, c.pickPoints, c.pickSpacing);
        ASSERT_NE(pick, nullptr);
        drainAll();

        // The whole track structure is copied here and later compared byte by byte, which also
        // covers its name, its box and its style.
        const RUMBREL track = s_tNavFtc.tContourRumbrel;
        const auto points = pointList();
        const auto followedTrack = trackOf(followed);
        const S32 sign = s_tNavFtc.tFTCData.nOffsetSign;
        const U32 units = lakeUnits();
        const U32 renders = navchart::reRenders();
        // A running time-out is the one thing that a refused request does change: it is stopped,
        // which is shown as -1.
        s_tNavFtc.nOffsetRumbrelTimeout = 3;
        StevrinState* handle = c.bNullHandle ? nullptr : c.bFromPick ? pick : followed;

        EXPECT_FALSE(followContour(handle, c.option, 2.0f));
        EXPECT_EQ(s_tNavFtc.nOffsetRumbrelTimeout, -1);
        EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, followed);
        EXPECT_EQ(s_tNavFtc.pContourAddr, pick);
        EXPECT_EQ(trackOf(followed), followedTrack);
        EXPECT_EQ(lakeUnits(), units) << "a refused new state is handed back";
        EXPECT_TRUE(s_tNavFtc.tFTCData.bReverseFTCData);
        EXPECT_EQ(s_tNavFtc.tFTCData.nOffsetSign, sign);
        EXPECT_EQ(pointList(), points);
        EXPECT_EQ(memcmp(&track, &s_tNavFtc.tContourRumbrel, sizeof track), 0);
        EXPECT_EQ(navchart::reRenders(), renders);
        EXPECT_TRUE(ftcAlarms().empty());
    }
}

TEST_F(Stevrin, AContourOf352PointsIsTheMostThatIsStoredInEitherOrder)
{
    // 352 points are accepted here, while the refused request above made its pick with 400 at the
    // same spacing.
    StevrinState* followed = follow(RUMBREL_MAX_POINTS, 3.0);
    const auto full = trackOf(followed);
    ASSERT_EQ(full.size(), (size_t)RUMBREL_MAX_POINTS);
    EXPECT_EQ(s_tNavFtc.tFTCData.nCtrPoints, (S32)RUMBREL_MAX_POINTS);
    EXPECT_EQ(pointList(), full);
    U_NAV_STEVRIN_vReverseFTC();
    pump();
    const auto back = trackOf(s_tNavFtc.tFTCData.pStevrinStructAddr);
    ASSERT_EQ(back.size(), (size_t)RUMBREL_MAX_POINTS);
    // After a reversal the point list holds the new track backwards, whereas the contour track
    // keeps the order in which the library returned it. Both must hold all 352 points.
    EXPECT_EQ(pointList(), reversed(back));
    EXPECT_TRUE(samePoints(contourTrack(), mercatorAll(back)));
}

// ---- Starting ----

TEST_F(Stevrin, StartFollowsThePickInTheChosenDirectionAndTellsTheMotor)
{
    struct Case {
        void (*send)(void);
        S32 direction;
    };
    for (const Case& c : {Case{U_NAV_STEVRIN_vFollowContour_1, 1}, Case{U_NAV_STEVRIN_vFollowContour_2, 2}}) {
        SCOPED_TRACE(c.direction);
        resetStevrin();
        drainAll();
        setF("IPFO", 10.0f);
        setB("ICAC", true);
        // The selected folder is set to another one beforehand, so the check below proves that the
        // start wrote the pick's folder into it.
        memcpy(sMapfoldStevrinPathSelected, OTHER_PATH, FTC_PATH_CHARS);
        // Counted before the pick is made, so the comparison after the end covers the pick's state
        // as well as the followed one.
        const U32 units = lakeUnits();
        ASSERT_NE(makePick(), nullptr);
        // Direction 1 uses flag 0 and direction 2 flag 1. The sign is read now because the start
        // consumes the pick.
        const S32 sign = s_tNavFtc.anDeeperFlag[c.direction - 1];
        ASSERT_TRUE(sign == 1 || sign == -1);
        navchart::forgetStevrinPaths();
        const U32 renders = navchart::reRenders();

        c.send();
        pump();

        StevrinState* followed = s_tNavFtc.tFTCData.pStevrinStructAddr;
        ASSERT_NE(followed, nullptr);
        EXPECT_EQ(followed->direction, c.direction);
        // The offset in the database has no direction of its own; the deeper flag gives it its
        // sign, so 10 becomes 10 or -10 in the request.
        EXPECT_DOUBLE_EQ(followed->offset, 10.0 * sign);
        EXPECT_EQ(followed->knotWindow, 25) << "the offset limit: |offset| + 15";
        EXPECT_EQ(followed->smoothing, 0);
        EXPECT_EQ(depthsOf(followed).size(), trackOf(followed).size()) << "depths asked for";
        EXPECT_EQ(lastPath(), PICK_PATH);
        // The path is compared by its fixed length, not as a terminated string.
        EXPECT_EQ(std::string(sMapfoldStevrinPathSelected, FTC_PATH_CHARS), PICK_PATH);
        EXPECT_TRUE(allUnder104());

        EXPECT_EQ(s_tNavFtc.pContourAddr, nullptr) << "the pick's state was consumed";
        EXPECT_EQ(StevrinCreateSelectionImage, followed) << "highlighted";
        // Mode 4 is the highlight of a followed contour; the directions of a pick are drawn in
        // mode 2, as the menu test below shows.
        EXPECT_EQ(followed->mode, 4);
        EXPECT_EQ(followed->highlightOn, 1);
        EXPECT_EQ(followed->lineWidth, 1);
        EXPECT_EQ(followed->colour[0].rgbRed, 0);
        EXPECT_EQ(navchart::reRenders(), renders + 1);

        EXPECT_EQ(s_tNavFtc.tFTCData.nOffsetSign, sign);
        EXPECT_FLOAT_EQ(s_tNavFtc.tFTCData.fCtrOffsetInMeters, 10.0f);
        EXPECT_TRUE(s_tNavFtc.tFTCData.bInitiatedByMe);
        EXPECT_STREQ(s_tNavFtc.tFTCData.achPickText, "10 feet");
        EXPECT_EQ(s_tNavFtc.tFTCData.nPickDepthActual, 10);
        EXPECT_FALSE(s_tNavFtc.bChartRefreshReqd);
        const auto points = trackOf(followed);
        ASSERT_EQ(points.size(), (size_t)PICK_POINTS);
        // The point list holds the library's own coordinates, while the contour track holds the
        // same points converted to Mercator metres for the chart.
        EXPECT_EQ(pointList(), points);
        const auto mercatorPoints = mercatorAll(points);
        EXPECT_TRUE(samePoints(contourTrack(), mercatorPoints));
        EXPECT_EQ(name12(s_tNavFtc.tContourRumbrel.sName), "CONTOUR RUMB");
        EXPECT_EQ(s_tNavFtc.tContourRumbrel.u32DateTime, T0);
        EXPECT_TRUE(s_tNavFtc.tContourRumbrel.u32Visible);
        EXPECT_EQ(s_tNavFtc.tContourRumbrel.u32Style, 1u);
        EXPECT_EQ(s_tNavFtc.tContourRumbrel.u32Color, 19u);
        // The track's box is worked out again from its points: the smallest x must be its lower
        // left x and the largest y its upper right y.
        S32 west = mercatorPoints[0].x, north = mercatorPoints[0].y;
        for (POINT p : mercatorPoints) {
            west = std::min(west, (S32)p.x);
            north = std::max(north, (S32)p.y);
        }
        EXPECT_EQ(s_tNavFtc.tContourRumbrel.ptLowerLeft.x, west);
        EXPECT_EQ(s_tNavFtc.tContourRumbrel.ptUpperRight.y, north);

        EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
        EXPECT_FALSE(signalled(SEMA_KEYCLICK_BAD));
        // The menu closes; the cursor's items go with the cursor.
        const std::vector<CMD_ID> menu = commands(uiMails(MENU_BOX));
        ASSERT_FALSE(menu.empty());
        // The first mail closes the menu. Those after it may only take away menu items, so no new
        // menu opens on a successful start.
        EXPECT_EQ(menu.front(), CMD_ID_CLEAR_MENU);
        for (size_t i = 1; i < menu.size(); ++i)
            EXPECT_EQ(menu[i], CMD_ID_UNREGISTER_MENU_ITEM);
        EXPECT_EQ(b("ICAC"), false) << "the cursor goes";
        const auto keys = uiMails(KEYBOARD_BOX);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].as<MSG_UNREGISTER_FOR_KEYS>().keys, 8u);

        // The motor gets one mail with the start command and a full copy of the track, in the
        // library's coordinates and not in Mercator metres. The track is named after the pick's
        // text.
        const auto link = linkMails();
        ASSERT_EQ(link.size(), 1u);
        EXPECT_EQ(link[0].u32Command, ST_CMD_START_FTC);
        ASSERT_TRUE(link[0].bTrack);
        ASSERT_EQ(link[0].track.nCount, (U32)PICK_POINTS);
        EXPECT_EQ(std::vector<POINT>(link[0].track.aTrackPoints, link[0].track.aTrackPoints + PICK_POINTS), points);
        EXPECT_EQ(name12(link[0].track.sName), "10 feet");

        // The offset keys now reach the navigation task, and after the end
        // no longer do.
        setF("IPFO", 11.0f);
        setF("IPOT", 11.0f);
        // pump() returns the ids of the changes that reached the navigation task. Both offset
        // entries arrive while a contour is followed.
        EXPECT_EQ(pump(), (std::vector<FOURCHARID>{FCID("IPFO"), FCID("IPOT")}));
        U_NAV_STEVRIN_vEndFTC();
        pump();
        setF("IPFO", 12.0f);
        setF("IPOT", 12.0f);
        // After the end the same two writes bring nothing, so the end has also taken back the
        // registration made by the start.
        EXPECT_TRUE(pump().empty());
        EXPECT_EQ(lakeUnits(), units) << "pick and followed state handed back";
    }
}

TEST_F(Stevrin, AFailedStartKeepsTheContourFollowedInItsOwnFolder)
{
    StevrinState* followed = follow();
    const auto followedTrack = trackOf(followed);
    // A pick whose track would be longer than the motor takes.
    StevrinState* pick = makePick(OTHER_PATH, RING10, 400, 3.0);
    ASSERT_NE(pick, nullptr);
    // Counted with the followed contour and the pick both in place, so the track made for the
    // refused start is the only thing that could raise it.
    const U32 units = lakeUnits();

    U_NAV_STEVRIN_vFollowContour_2();
    pump();

    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(uiMails(MENU_BOX).empty()) << "the menus stay";
    EXPECT_TRUE(uiMails(KEYBOARD_BOX).empty()) << "the cursor stays";
    EXPECT_TRUE(linkMails().empty());
    // The pick survives the failure, so the user can still choose something else in the menu that
    // stays open.
    EXPECT_EQ(s_tNavFtc.pContourAddr, pick);
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, followed);
    EXPECT_EQ(pointList(), followedTrack);
    EXPECT_EQ(lakeUnits(), units) << "the refused track is handed back";
    // The pick came from the other folder, but after the failure the selected folder is still that
    // of the contour being followed.
    EXPECT_EQ(std::string(sMapfoldStevrinPathSelected, FTC_PATH_CHARS), PICK_PATH);

    // Ending must work in the folder of the followed contour and not in that of the later pick;
    // the folder list is emptied so that the last entry comes from the end itself.
    navchart::forgetStevrinPaths();
    U_NAV_STEVRIN_vEndFTC();
    pump();
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, nullptr);
    EXPECT_EQ(lastPath(), PICK_PATH) << "the followed contour's folder";
}

// ---- Reversing ----

TEST_F(Stevrin, ReversingTurnsThePointListAroundButNotTheContourTrack)
{
    setF("IPFO", 5.0f);
    follow();
    const S32 sign = s_tNavFtc.tFTCData.nOffsetSign;
    const U32 renders = navchart::reRenders();

    U_NAV_STEVRIN_vReverseFTC();
    pump();

    StevrinState* back = s_tNavFtc.tFTCData.pStevrinStructAddr;
    ASSERT_NE(back, nullptr);
    // The sign is flipped before the library is asked. With an offset of 5 and a sign of 1 the new
    // request carries -5, which keeps the boat on the same side of the line when travelling the
    // other way.
    EXPECT_EQ(s_tNavFtc.tFTCData.nOffsetSign, -sign);
    EXPECT_DOUBLE_EQ(back->offset, -5.0 * sign) << "the sign turned before the request";
    EXPECT_TRUE(s_tNavFtc.tFTCData.bReverseFTCData);
    const auto backTrack = trackOf(back);
    ASSERT_FALSE(backTrack.empty());
    EXPECT_EQ(pointList(), reversed(backTrack));
    EXPECT_TRUE(samePoints(contourTrack(), mercatorAll(backTrack))) << "the track keeps the library's order";
    EXPECT_EQ(navchart::reRenders(), renders);
    EXPECT_TRUE(linkMails().empty()) << "a reversal is not sent to the motor";

    // Alarms raised up to here are thrown away, so the empty list below speaks for the offset
    // request alone.
    ftcAlarms();

    // A new offset keeps the order and makes no depth check, even over
    // water the check would find shallow.
    DepthOffset = -9;
    ASSERT_TRUE(followContour(s_tNavFtc.tFTCData.pStevrinStructAddr, 5, 7.0f));
    StevrinState* offset = s_tNavFtc.tFTCData.pStevrinStructAddr;
    // The offset is handed to the request as it is: 7.0 goes in and 7.0 is found in the state,
    // without the sign being applied again.
    EXPECT_DOUBLE_EQ(offset->offset, 7.0);
    EXPECT_TRUE(s_tNavFtc.tFTCData.bReverseFTCData);
    EXPECT_EQ(pointList(), reversed(trackOf(offset)));
    EXPECT_TRUE(ftcAlarms().empty());
    EXPECT_EQ(navchart::reRenders(), renders);
}

TEST_F(Stevrin, TheNextStartOrExtendUndoesAReversal)
{
    struct Case {
        const char* name;
        void (*send)(void);
    };
    for (const Case& c : {Case{"extend", U_NAV_STEVRIN_vExtendFTC}, Case{"start", U_NAV_STEVRIN_vFollowContour_2}}) {
        SCOPED_TRACE(c.name);
        resetStevrin();
        follow();
        U_NAV_STEVRIN_vReverseFTC();
        pump();
        ASSERT_TRUE(s_tNavFtc.tFTCData.bReverseFTCData);
        // Both cases have a pick waiting: the start consumes it, while extending goes on from the
        // followed contour.
        makePick();

        c.send();
        pump();

        StevrinState* next = s_tNavFtc.tFTCData.pStevrinStructAddr;
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(s_tNavFtc.tFTCData.bReverseFTCData);
        // With the reversal undone, the point list and the contour track are in the library's
        // order again.
        EXPECT_EQ(pointList(), trackOf(next));
        EXPECT_TRUE(samePoints(contourTrack(), mercatorAll(trackOf(next))));
    }
}

// ---- Extending ----

// The point of the track nearest a point in UTM metres.
size_t nearestPoint(const std::vector<FTC_POINT>& track, DPOINT utm)
{
    // The track is in millionths of a degree, so each point is divided by 1e6 and converted to UTM
    // in the lake's zone before distances are taken. With equal distances the first point wins,
    // and an empty track gives 0.
    size_t best = 0;
    double bestDistance = 1e18;
    for (size_t i = 0; i < track.size(); ++i) {
        DPOINT p{track[i].x / 1e6, track[i].y / 1e6};
        ConvertLatLontoUTM(&p, UTMZone, nullptr, DorrimQuellmar_lGetUtmZoneHemisphere());
        const double d = std::hypot(p.x - utm.x, p.y - utm.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

TEST_F(Stevrin, ExtendAsksFromThePointAfterTheMotorsTarget)
{
    struct Case {
        bool bReversed;
        U16 target; // the motor's target index
        size_t from; // the contour-track point asked from
    };
    // Forwards the request starts at target + 1, held at the last point: 3 gives 4, while 59 and
    // 70 give 59. Reversed, it starts at 60 - target: target 3 of the turned list is track point
    // 56, and the request starts at 57. Targets 0 and 70 fall outside the track and again give 59.
    const Case cases[] = {
        {false, 0, 1},  {false, 3, 4},  {false, 58, 59}, {false, 59, 59}, {false, 70, 59},
        {true, 0, 59},  {true, 1, 59},  {true, 3, 57},   {true, 59, 1},   {true, 70, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reversed " << c.bReversed << " target " << c.target);
        resetStevrin();
        setF("IPFO", 3.0f);
        follow();
        if (c.bReversed) {
            U_NAV_STEVRIN_vReverseFTC();
            pump();
        }
        // The points are copied now, because the extension replaces the state and the start point
        // has to be looked up in the old track.
        const auto before = trackOf(s_tNavFtc.tFTCData.pStevrinStructAddr);
        ASSERT_EQ(before.size(), (size_t)PICK_POINTS);
        T_NAV_LINK_UNLINKED_vSetRumbrelTargetIndex(c.target);
        const U32 renders = navchart::reRenders();

        U_NAV_STEVRIN_vExtendFTC();
        pump();

        StevrinState* more = s_tNavFtc.tFTCData.pStevrinStructAddr;
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(nearestPoint(before, more->startPoint), c.from);
        EXPECT_DOUBLE_EQ(more->offset, 3.0 * s_tNavFtc.tFTCData.nOffsetSign);
        EXPECT_GE(navchart::reRenders(), renders + 1);
        const auto points = trackOf(more);
        const auto link = linkMails();
        ASSERT_EQ(link.size(), 1u);
        // An extension has its own command and sends the track without a name, whereas a start
        // sends the pick's text with it.
        EXPECT_EQ(link[0].u32Command, ST_CMD_EXTEND_FTC);
        ASSERT_EQ(link[0].track.nCount, (U32)points.size());
        EXPECT_EQ(std::vector<POINT>(link[0].track.aTrackPoints, link[0].track.aTrackPoints + points.size()), points);
        EXPECT_EQ(link[0].track.sName[0], '\0');
    }
}

TEST_F(Stevrin, ExtendAndReverseDoNothingWhileNoContourIsFollowed)
{
    // A pick alone is not enough for these three commands, which work on the followed contour;
    // they must leave the pick untouched and create nothing.
    StevrinState* pick = makePick();
    const U32 units = lakeUnits();
    navchart::forgetStevrinPaths();
    U_NAV_STEVRIN_vExtendFTC();
    U_NAV_STEVRIN_vReverseFTC();
    U_NAV_STEVRIN_vEndFTC();
    pump();
    EXPECT_EQ(lakeUnits(), units) << "no state made";
    EXPECT_EQ(s_tNavFtc.pContourAddr, pick);
    EXPECT_TRUE(navchart::stevrinPaths().empty());
    EXPECT_TRUE(linkMails().empty());
    // The reversal is refused before it flips anything, so the sign stays at 1.
    EXPECT_EQ(s_tNavFtc.tFTCData.nOffsetSign, 1);
    EXPECT_FALSE(s_tNavFtc.tFTCData.bReverseFTCData);
    EXPECT_TRUE(ftcAlarms().empty());
}

// ---- The depth check ----

TEST_F(Stevrin, APathShallowerThanFiveFeetRaisesTheAlarmAndADeepEnoughOneClearsIt)
{
    // The 10 feet ring runs between water of 5 to 10 and 10 to 15 feet;
    // the chart's depth offset moves it all. On a metric card the same
    // depths are quarter metres: 5.5 of them are 4.5 feet.
    struct Case {
        S32 depthOffset; // the card's unit
        bool bMetric;
        bool bRaised;
    };
    // Depths are in tenths of the card's unit. Offset 0 gives 75, -2 gives 55, and -9 would give
    // -15 and is held at 0, which raises the alarm. On the metric card 75 means 7.5 quarter
    // metres, about 6.2 feet, which passes; 55 means about 4.5 feet and raises it.
    for (const Case& c : {Case{0, false, false}, Case{-2, false, false}, Case{-9, false, true}, Case{0, true, false},
                          Case{-2, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.depthOffset << " metric " << c.bMetric);
        resetStevrin();
        drainAll();
        DepthOffset = c.depthOffset;
        isMetricEncoded = c.bMetric ? 1 : 0;
        makePick();
        U_NAV_STEVRIN_vFollowContour_1();
        pump();
        const auto depths = depthsOf(s_tNavFtc.tFTCData.pStevrinStructAddr);
        ASSERT_FALSE(depths.empty());
        EXPECT_EQ(*std::min_element(depths.begin(), depths.end()), std::max(0, 75 + 10 * c.depthOffset))
            << "the shallowest points lie in water of 5 to 10";
        const auto alarms = ftcAlarms();
        // One alarm mail is sent in either case: a deep enough path sends the clearing mail even
        // when no alarm was up.
        ASSERT_EQ(alarms.size(), 1u);
        EXPECT_EQ(alarms[0].cmd, c.bRaised ? CMD_ID_SET_EXT_ALARM : CMD_ID_CLEAR_ALARM);
        EXPECT_EQ(alarms[0].priority, FTC_MINDEPTH_ALARM);
    }
}

TEST_F(Stevrin, TheAlarmAsksNoOrYesWithTheDepthAlarmTones)
{
    T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(TRUE);
    T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(FALSE);
    const auto alarms = ftcAlarms();
    ASSERT_EQ(alarms.size(), 2u);
    const ALARM_SET_MESSAGE& set = alarms[0].set;
    EXPECT_EQ(alarms[0].cmd, CMD_ID_SET_EXT_ALARM);
    EXPECT_EQ(set.Priority, FTC_MINDEPTH_ALARM);
    EXPECT_EQ(set.pLeftIcon, nullptr);
    EXPECT_EQ(set.pRightIcon, nullptr);
    EXPECT_EQ(alarms[0].left, "No");
    EXPECT_EQ(alarms[0].right, "Yes");
    // The callbacks have to match the texts: the left key, "No", cancels the request and the right
    // key, "Yes", goes on with it.
    EXPECT_EQ(set.pFunctionCbLeftKeyAction, T_NAV_STEVRIN_vCancelFTCNavReqFromUser);
    EXPECT_EQ(set.pFunctionCbRightKeyAction, T_NAV_STEVRIN_vContinueFTCNavReqFromUser);
    EXPECT_EQ(set.InitialToneID, TONE_USE_CUSTOM);
    EXPECT_EQ(set.pInitialCustomTone, &g_tDepthAlarmTone);
    EXPECT_EQ(set.ReminderToneID, TONE_USE_CUSTOM);
    EXPECT_EQ(set.pReminderCustomTone, &g_tDepthAlarmReminderTone);
    EXPECT_EQ(set.pFunctionAlarmCancel, nullptr);
    EXPECT_EQ(alarms[1].cmd, CMD_ID_CLEAR_ALARM);
    EXPECT_EQ(alarms[1].priority, FTC_MINDEPTH_ALARM);

    // Without the alarm task's mailbox nothing is sent.
    H_DATABASE_vDeleteEntry(FCID("TALR"));
    T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(TRUE);
    T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(FALSE);
    EXPECT_TRUE(ftcAlarms().empty());
    EXPECT_EQ(heapMark(), heap);
}

TEST_F(Stevrin, TheWarningTextIsBuiltOnceAndKeptAcrossALanguageChange)
{
    // The text is made at the first alarm of the run; in a run where an
    // earlier test raised it, that one's language holds. Both changes of
    // language below would show a rebuilt text.
    const std::string english = "The selected path is below 5ft. Do you want to continue?";
    const std::string dutch = "Het geselecteerde pad ligt onder 5ft. Wilt u doorgaan?";
    std::vector<std::string> texts;
    // The language is changed and changed back with an alarm raised each time; the three texts
    // must be the same, whichever of the two the first one was.
    for (U32 language : {2u, 0u, 2u}) {
        setU("SLNG", language);
        T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(TRUE);
        const auto alarms = ftcAlarms();
        ASSERT_EQ(alarms.size(), 1u);
        texts.push_back(alarms[0].text);
    }
    EXPECT_TRUE(texts[0] == dutch || texts[0] == english) << texts[0];
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_EQ(texts[2], texts[0]);
}

// ---- The pick's menus ----

TEST_F(Stevrin, FollowTheContourShowsThePicksDirectionsAndOpensItsMenu)
{
    StevrinState* pick = makePick();
    ASSERT_NE(pick, nullptr);
    // The directions are rounded to quarter turns: 44 lies just below 45 and becomes 0, while 226
    // lies just above 225 and becomes 270.
    s_tNavFtc.anAzimuthFromStart[0] = 44;
    s_tNavFtc.anAzimuthFromStart[1] = 226;
    // An offset left from earlier is set on purpose, so that the check for 0 below proves the
    // reset.
    setF("IPFO", 7.0f);
    navchart::forgetStevrinPaths();
    const U32 renders = navchart::reRenders();

    T_NAV_vHandleGoTo_ShowFollowContour();

    EXPECT_EQ(s_tNavFtc.anAzimuthFromStart[0], 0);
    EXPECT_EQ(s_tNavFtc.anAzimuthFromStart[1], 270);
    EXPECT_FALSE(s_tNavFtc.bInGoToContourMenu);
    // Marks that the pick's directions are on the chart, so that leaving the menu knows it has to
    // render again.
    EXPECT_TRUE(s_tNavFtc.bChartRefreshReqd);
    EXPECT_EQ(s_tNavFtc.pContourAddr, pick);
    EXPECT_EQ(StevrinCreateSelectionImage, pick) << "the renders draw the pick's directions";
    EXPECT_EQ(pick->mode, 2);
    EXPECT_EQ(lastPath(), PICK_PATH);
    EXPECT_TRUE(allUnder104());
    EXPECT_EQ(pick->colour[0].rgbRed, 255);
    EXPECT_EQ(pick->colour[0].rgbGreen, 124);
    EXPECT_EQ(pick->colour[0].rgbBlue, 82);
    EXPECT_EQ(pick->colour[1].rgbRed, 0);
    EXPECT_EQ(pick->colour[1].rgbGreen, 255);
    EXPECT_EQ(pick->colour[1].rgbBlue, 255);
    EXPECT_EQ(pick->lineWidth, 1);
    EXPECT_EQ(pick->dashSecond, 0);
    EXPECT_EQ(navchart::reRenders(), renders + 1);
    EXPECT_EQ(f("IPFO"), 0.0f) << "a new following starts without offset";
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));

    const auto menu = uiMails(MENU_BOX);
    // The order is part of the contract: the old menu is cleared, the floating menu registered,
    // its items added and only then is it activated. The fixed indexes used below rely on this
    // sequence.
    ASSERT_EQ(commands(menu), (std::vector<CMD_ID>{CMD_ID_CLEAR_MENU, CMD_ID_REGISTER_FLOATING_MENU,
                                                   CMD_ID_REGISTER_FLOATING_MENU_ITEM,
                                                   CMD_ID_REGISTER_FLOATING_MENU_ITEM,
                                                   CMD_ID_REGISTER_FLOATING_MENU_ITEM,
                                                   CMD_ID_ACTIVATE_FLOATING_MENU}));
    const auto& title = menu[1].as<MSG_ADD_FLOATING_MENU>();
    EXPECT_EQ(title.pFloatingMenuName, &Follow_the_Contour);
    EXPECT_STREQ((*title.pFloatingMenuName)[0], "Follow the Contour");
    EXPECT_EQ(title.GoToKeyHandler, nullptr);
    // Leaving with the exit key runs the function that drops the pick, so the pick's state is not
    // kept once the menu is gone.
    EXPECT_EQ(title.ExitKeyHandler, T_NAV_vClearContour);
    EXPECT_FALSE(title.bDisplayAltName);

    struct Item {
        const char* text;
        MENU_CONTROL control;
        S32 priority;
        MENU_ACTION_FUNC* action;
    };
    const Item items[] = {
        {"Navigate to Start", M_ACTION_EXT, 688, U_NAV_STEVRIN_vFollowContour_1},
        {"Navigate to End", M_ACTION_EXT, 688, U_NAV_STEVRIN_vFollowContour_2},
        {"Contour Offset", M_SLIDER, 689, nullptr},
    };
    for (int i = 0; i < 3; ++i) {
        const auto& m = menu[2 + i].as<MSG_ADD_MENU_ITEM>();
        SCOPED_TRACE(items[i].text);
        EXPECT_EQ(m.pTabName, &Follow_the_Contour);
        EXPECT_STREQ((*m.descriptor.pMenuName)[0], items[i].text);
        EXPECT_EQ(m.descriptor.control, items[i].control);
        EXPECT_EQ((S32)m.descriptor.menuPriority, items[i].priority);
        EXPECT_EQ(m.descriptor.menuUserLevel, M_BASIC);
        EXPECT_NE(m.pMenuIcon, nullptr);
        // Which member of the parameters is filled depends on the control, so the action fields
        // are read only for actions and the slider fields only for the slider.
        if (items[i].control == M_ACTION_EXT) {
            EXPECT_EQ(m.descriptor.parameters.actionExt.pt2Function, items[i].action);
            EXPECT_FALSE(m.descriptor.parameters.actionExt.confirm);
            EXPECT_TRUE(m.descriptor.parameters.actionExt.bDispIconAlways);
            EXPECT_TRUE(m.descriptor.parameters.actionExt.bDispIconOnly);
        } else {
            const auto& slider = m.descriptor.parameters.slider;
            EXPECT_EQ(slider.FourCharId, FCID("IPFO"));
            ASSERT_NE(slider.pLimits, nullptr);
            // The rows describe about the same range in each unit: 300 feet are 50 fathoms and
            // roughly 91 metres.
            const MENU_LIMITS rows[] = {{U_FEET, -300, 300, 1}, {U_METRES, -91, 91, 1}, {U_FATHOMS, -50, 50, 1},
                                        {U_NONE, -10, 10, 1}};
            for (int r = 0; r < 4; ++r) {
                EXPECT_EQ(slider.pLimits[r].Units, rows[r].Units);
                EXPECT_EQ(slider.pLimits[r].fMinimum, rows[r].fMinimum);
                EXPECT_EQ(slider.pLimits[r].fMaximum, rows[r].fMaximum);
                EXPECT_EQ(slider.pLimits[r].fIncrement, rows[r].fIncrement);
            }
            EXPECT_EQ(slider.pCtrlTextLeft, nullptr);
            EXPECT_EQ(slider.valueStrSuffix, nullptr);
        }
    }
    EXPECT_EQ(menu[5].as<MSG_ACTIVATE_FLOATING_MENU>().pFloatingMenuName, &Follow_the_Contour);
}

// The chart's contour calls as its glue makes them: one lake-chart path,
// and picks by the library on the open lake chart at the view's default
// metres per pixel.
const NAV_CHART_CALLS* pickingChart()
{
    // Copies the harness's table and replaces only the two contour calls. It is static, so the
    // installed pointer stays valid after this function returns.
    static const NAV_CHART_CALLS table = [] {
        NAV_CHART_CALLS t = *navchart::calls();
        t.pfnGetFTCPaths = [](char (*pacPaths)[9], S32 nMax) -> S32 {
            // The caller gives the room in its array: with none, nothing is written and the count
            // is 0; otherwise one path is filled in.
            if (nMax < 1)
                return 0;
            memcpy(pacPaths[0], PICK_PATH, sizeof PICK_PATH);
            return 1;
        };
        t.pfnDORRIMStevrinInit = [](void** ppContour, double dLatitude, double dLongitude, S32 nMaxPoints,
                                    float fSpacing, char* pcPickText, S32* pnPickDepth, S32* anAzimuth,
                                    S32* anDeeper, S32* anUserPicked) {
            *ppContour = ClDORRIMStevrinInit(lakecard::openContourLake(), dLatitude, dLongitude, PICK_VIEW_MPP,
                                             nMaxPoints, fSpacing, pcPickText, pnPickDepth, anAzimuth, anDeeper,
                                             anUserPicked);
        };
        return t;
    }();
    return &table;
}

// The navigation's position of a lake point.
POINT navPoint(LakePoint p)
{
    // The way is UTM metres to longitude and latitude, then to the navigation's Mercator metres. x
    // is the longitude and y the latitude, so they change places when the position is filled in.
    DPOINT ll = {p.x, p.y};
    ConvertUTMtoLatLon(&ll, UTMZone, DorrimQuellmar_lGetUtmZoneHemisphere());
    const POSITION pos = {ll.y, ll.x};
    POINT pt = {0, 0};
    nv_DegrToMeter(&pos, &pt);
    return pt;
}

double distanceToRing(const DPOINT& p, const std::vector<std::array<double, 2>>& ring)
{
    // Takes the shortest distance to the ring's edges; the modulo closes the ring from its last
    // point back to the first. t is the foot of the perpendicular along the edge, held between 0
    // and 1 so that beyond an end the end point counts. Neighbouring points must differ, as the
    // squared edge length is the divisor.
    double best = 1e9;
    for (size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % ring.size()];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double t = std::clamp(((p.x - a[0]) * dx + (p.y - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (a[0] + t * dx), p.y - (a[1] + t * dy)));
    }
    return best;
}

// The Go To key with the motor connected and the cursor on the chart:
// the pick is the contour under the cursor, made through the chart's pick
// on the lake-chart path, and the Go To menu offers to follow it; in open
// water the motor is sent to the cursor position.
TEST_F(Stevrin, GoToKeyPicksTheContourUnderTheCursor)
{
    T_NAV_UPCALLS_vInstallChart(pickingChart());
    // The database is brought into the state in which the key offers a contour: the motor
    // connected, the chart in a full window and the cursor active without a waypoint under it.
    setB("IPNE", true);
    setB("IPUF", false);
    setB("SCCL", true);
    setS("CVEW", CHART_VIEW_PRIORITY);
    setS("CVAS", SPLIT_FULL_WINDOW);
    setB("ICAC", true);
    setU("ICWP", NAV_ID_NONE);
    setF("ICBD", 100.0f); // the cursor near the boat
    const struct {
        const char* what;
        LakePoint cursor;
        const std::vector<std::array<double, 2>>* ring; // null: none near
        int depth;
        const char* text;
    } cases[] = {
        {"south of the 10 feet ring", RING10, &lakecard::kRing10, 10, "10 feet"},
        {"east of the 3 feet ring", RING3, &lakecard::kRing3, 3, "3 feet"},
        {"open water", OPEN_WATER, nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const POINT cursor = navPoint(c.cursor);
        boatAt(cursor);
        // The cursor entries take Mercator metres: y goes to ICLT and x to ICLN.
        setS("ICLT", cursor.y);
        setS("ICLN", cursor.x);
        navchart::forgetStevrinPaths();
        drainAll();
        // A single press is handed straight to the key handler, without going through the keyboard
        // task.
        MSG_KEY_CHANGE key{};
        key.header.Cmd = CMD_ID_KEY_CHANGE;
        key.key = KEY_GOTO;
        key.state = KEY_DOWN;
        key.count = 1;
        key.cursor = CURSOR_UP;
        T_NAV_vHandleKeys(&key);

        EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
        EXPECT_EQ(lastPath(), PICK_PATH);
        StevrinState* pick = s_tNavFtc.pContourAddr;
        // The title is that of the last menu activated; it stays empty when the key opens none.
        std::string title;
        for (const UiMail& m : uiMails(MENU_BOX))
            if (m.cmd == CMD_ID_ACTIVATE_FLOATING_MENU)
                title = (*m.as<MSG_ACTIVATE_FLOATING_MENU>().pFloatingMenuName)[0];
        // No contour lies near the cursor, so there is neither a pick nor a menu, and the key
        // falls back to sending the motor one mail.
        if (c.ring == nullptr) {
            EXPECT_EQ(pick, nullptr);
            EXPECT_EQ(title, "");
            EXPECT_EQ(linkMails().size(), 1u) << "the motor goes to the cursor position";
            continue;
        }
        ASSERT_NE(pick, nullptr);
        EXPECT_TRUE(linkMails().empty());
        EXPECT_EQ(s_tNavFtc.nPickDepthActual, c.depth);
        EXPECT_STREQ(s_tNavFtc.achPickText, c.text);
        EXPECT_EQ(std::string(sMapfoldStevrinPath, strnlen(sMapfoldStevrinPath, sizeof sMapfoldStevrinPath)),
                  PICK_PATH);
        EXPECT_TRUE(s_tNavFtc.bInGoToContourMenu);
        EXPECT_EQ(title, "Go To");
        // The picked pixel lies on that ring, a few metres from the cursor.
        EXPECT_LE(distanceToRing(pick->startPoint, *c.ring), 2.5);
        EXPECT_LE(std::hypot(pick->startPoint.x - c.cursor.x, pick->startPoint.y - c.cursor.y), 10.0);
    }
}

TEST_F(Stevrin, FollowTheContourWithoutAPickIsRefused)
{
    // Without a pick the function stops before it sets a folder, closes a menu or changes the
    // highlight; the bad click is the only effect checked for.
    T_NAV_vHandleGoTo_ShowFollowContour();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(uiMails(MENU_BOX).empty());
    EXPECT_TRUE(navchart::stevrinPaths().empty());
    EXPECT_EQ(StevrinCreateSelectionImage, nullptr);
}

TEST_F(Stevrin, LeavingTheMenusDropsThePickAndShowsTheFollowedContourAgain)
{
    struct Case {
        const char* name;
        bool bRefresh;  // the pick's directions were drawn
        bool bInGoTo;   // the Go-To menu is the one open
        bool bFollowed;
        bool bMotorNavigates;
        bool bHighlight;
        bool bRender;
        bool bOffsetBack;
    };
    // A render is due exactly when the directions were drawn. The highlight returns only if,
    // besides that, a contour is followed and the Go To menu is not the open one. The offset
    // returns when the motor navigates a followed contour; navigating without one, as in the
    // second row, does not bring it back.
    const Case cases[] = {
        {"pick only", false, true, false, false, false, false, false},
        {"directions drawn, nothing followed", true, false, false, true, false, true, false},
        {"directions drawn over a followed contour", true, false, true, false, true, true, false},
        {"Go-To menu over a followed contour", true, true, true, false, false, true, false},
        {"motor navigates the followed contour", false, true, true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStevrin();
        setF("IPFO", 0.0f);
        const U32 units = lakeUnits();
        if (c.bFollowed) {
            // The contour is followed with an offset of 6 and the entry is then set to 0, as
            // opening the pick's menu does, so that a restored 6 can be told from one never
            // changed.
            setF("IPFO", 6.0f);
            follow();
            setF("IPFO", 0.0f);
        }
        // Counted between the following and the pick, so it is the level to which dropping the
        // pick alone must return.
        const U32 followedUnits = lakeUnits();
        StevrinState* pick = makePick(OTHER_PATH);
        ASSERT_NE(pick, nullptr);
        // What the renders draw: the pick's directions once they were
        // shown, else nothing yet.
        if (c.bRefresh)
            DORRIMStevrinEnableSelectionImage(pick, pick->colour, 1, 0);
        else
            StevrinCreateSelectionImage = nullptr;
        s_tNavFtc.bChartRefreshReqd = c.bRefresh ? TRUE : FALSE;
        s_tNavFtc.bInGoToContourMenu = c.bInGoTo ? TRUE : FALSE;
        setB("IPNO", c.bMotorNavigates);
        navchart::forgetStevrinPaths();
        const U32 renders = navchart::reRenders();

        T_NAV_vClearContour();

        EXPECT_EQ(s_tNavFtc.pContourAddr, nullptr);
        EXPECT_EQ(lakeUnits(), followedUnits) << "the pick is handed back";
        EXPECT_FALSE(s_tNavFtc.bChartRefreshReqd);
        EXPECT_FALSE(s_tNavFtc.bInGoToContourMenu);
        const auto paths = navchart::stevrinPaths();
        ASSERT_FALSE(paths.empty());
        // The pick belongs to the other folder, so that folder has to be set first to release it,
        // before any work on the followed contour.
        EXPECT_EQ(paths[0].first, OTHER_PATH);
        // All three conditions are needed: something is followed, the renders point at exactly
        // that state, and it is in the highlight mode instead of the direction mode.
        const bool highlighted = s_tNavFtc.tFTCData.pStevrinStructAddr != nullptr &&
                                 StevrinCreateSelectionImage == s_tNavFtc.tFTCData.pStevrinStructAddr &&
                                 s_tNavFtc.tFTCData.pStevrinStructAddr->mode == 4;
        EXPECT_EQ(highlighted, c.bHighlight);
        EXPECT_EQ(navchart::reRenders(), renders + (c.bRender ? 1 : 0));
        EXPECT_EQ(*f("IPFO"), c.bOffsetBack ? 6.0f : 0.0f);
        EXPECT_TRUE(allUnder104());
        drainAll();
        // Ends the following as well, so the count must be back at the level from before the case.
        resetStevrin();
        EXPECT_EQ(lakeUnits(), units);
    }
}

// ---- Ending ----

TEST_F(Stevrin, EndDropsTheFollowedContourAndItsAlarm)
{
    // Taken before anything is followed, so the end has to release everything that the following
    // made.
    const U32 units = lakeUnits();
    follow();
    s_tNavFtc.nOffsetRumbrelTimeout = 2;
    navchart::forgetStevrinPaths();
    const U32 renders = navchart::reRenders();

    U_NAV_STEVRIN_vEndFTC();
    pump();

    EXPECT_EQ(s_tNavFtc.nOffsetRumbrelTimeout, -1);
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, nullptr);
    EXPECT_EQ(lakeUnits(), units) << "the followed state is handed back";
    EXPECT_EQ(StevrinCreateSelectionImage, nullptr) << "no highlight is drawn";
    // The contour track is emptied and hidden too, and the single render that follows takes it off
    // the chart.
    EXPECT_EQ(s_tNavFtc.tContourRumbrel.nCount, 0u);
    EXPECT_FALSE(s_tNavFtc.tContourRumbrel.u32Visible);
    EXPECT_EQ(navchart::reRenders(), renders + 1);
    const auto alarms = ftcAlarms();
    ASSERT_EQ(alarms.size(), 1u);
    // The alarm is cleared with the contour, so no question about a path stays up after that path
    // has gone.
    EXPECT_EQ(alarms[0].cmd, CMD_ID_CLEAR_ALARM);
    EXPECT_EQ(lastPath(), PICK_PATH);
    EXPECT_TRUE(allUnder104());

    // Again: only the time-out.
    s_tNavFtc.nOffsetRumbrelTimeout = 2;
    // With nothing followed a second end still stops the time-out, but it sends no alarm mail and
    // releases nothing twice.
    U_NAV_STEVRIN_vEndFTC();
    pump();
    EXPECT_EQ(s_tNavFtc.nOffsetRumbrelTimeout, -1);
    EXPECT_TRUE(ftcAlarms().empty());
    EXPECT_EQ(lakeUnits(), units);
}

} // namespace
