// The vector chart's part of the info page: land and lake, repeated objects,
// the sites' radius, daily tide and current lines, and the point-of-interest
// records.
#include "chart/t_nav_info_chart.h"
#include "chart/tests/chart_cache_world.h"
#include "chart/tests/chart_port_world.h"
#include "chart_sdk/tides/tc_main.h"
#include "chart_sdk/utilities/ut_gmttd.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "kernel/l_sema.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the chart side of the info page with small object lists, port tables and records, and
// compares the page's text lines with what that data should give. The fixture empties the page and
// starts it with T_NAV_INFO_vSetup; a test then fills it and reads it back through texts(). Lines
// pile up from one fill to the next, so a test that wants a fresh page calls T_NAV_INFO_vSetup
// again. The page's calls that take a port table run in task 32, the chart-info task.
std::vector<std::string> texts()
{
    std::vector<std::string> v;
    for (U32 i = 0; i < T_NAV_INFO_u32Count(); ++i) {
        char ac[400];
        // A line the page refuses is skipped, so an index into the result counts accepted lines
        // and need not equal the page's own line number.
        if (T_NAV_INFO_bLine(i, ac, sizeof ac, nullptr))
            v.push_back(ac);
    }
    return v;
}

// Objects of these classes, without attributes: each is described by its
// class text.
XP_OBJSLIST_CONTEXT& listOf(const std::vector<UINT16>& classes)
{
    // One static list serves each call, so building a new list changes what an earlier reference
    // shows. Hand a list to the page before asking for the next; two cannot be held at once.
    static XP_OBJSLIST_CONTEXT list;
    xp_reset_objectinfo_list(&list);
    for (UINT16 c : classes) {
        // iMaxLines is both the count so far and the next free slot: {7, 74, 70} fills slots 0 to
        // 2 in that order and leaves 3. The order is part of the test data, since a lake is
        // treated by whether land came before it.
        XP_OBJ_DESCR& d = list.sObjsInfo.sObjDescr[list.sObjsInfo.iMaxLines++];
        const XP_OBJECT_VALUE none = {};
        xp_store_attributes(&d, XP_KIND_OBJECT, c, &none);
    }
    return list;
}

// The course is taken from the metre points and the distance from the degree positions along that
// course, so nv_RouteAngle has to run before nv_CalcDistance. The tests add or take 0.01 from the
// result to put a site just inside or just outside a radius.
double distanceNM(POINT a, POINT b)
{
    POSITION pa = {}, pb = {};
    nv_MeterToDegr(&a, &pa);
    nv_MeterToDegr(&b, &pb);
    double course = 0.0, d = 0.0;
    nv_RouteAngle(&a, &b, &course);
    nv_CalcDistance(&pa, &pb, course, &d);
    return d;
}

// Each test starts with an initialised cache, conversion tables and database and an empty page.
// The database comes up before the clock format is stored in it, and T_NAV_INFO_vSetup comes last,
// after the reset.
class NavInfoChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CHART_CACHE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID("SITF"), 3, P_NORMAL); // 12-hour clock
        T_NAV_INFO_vReset(0);
        T_NAV_INFO_vSetup(FALSE, TRUE);
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(0);
        U_CHART_CACHE_vCloseAllChartFiles();
    }
};

TEST_F(NavInfoChart, ALakeTakesTheLandsPlaceAndARepeatedObjectIsListedOnce)
{
    // The expected lines are English class texts, and the fixture does not choose a language, so
    // this test does it before converting any object.
    xp_Init(XP_ENGLISH, nullptr, nullptr, nullptr, 1);
    T_NAV_INFO_vConvertObjectList(&listOf({7, 74, 70}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Beacon, lateral.", "Lake."}));
    // The same beacon from a second chart, and a lake with no land before it.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // Two calls without a setup between them stand for two charts: the second adds to the page of
    // the first, and its object 7 must not give a second line.
    T_NAV_INFO_vConvertObjectList(&listOf({7}));
    T_NAV_INFO_vConvertObjectList(&listOf({7, 70}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Beacon, lateral.", "Lake."}));
}

TEST_F(NavInfoChart, ASitePastTheRadiusEndsTheTablesList)
{
    const POINT P = {1000000, 5000000};
    BPTABLE table{};
    const POINT harbour = {P.x + 900, P.y}, far = {P.x + 3000, P.y};
    ASSERT_GE(chartt::openPortTable("RADIUS.BP2",
                                    {chartt::site(PORT, harbour, "Harbour"), chartt::site(PORT, far, "Far"),
                                     chartt::site(TOWN, {P.x + 3100, P.y}, "Town")},
                                    &table),
              0);
    // Taking 0.01 off the distance to Far leaves that site just outside, while the assertion below
    // makes sure Harbour, 900 units away against 3000, is still inside.
    const double radius = distanceNM(P, far) - 0.01;
    ASSERT_GT(radius, distanceNM(P, harbour));
    vt::runInTask(32, [&] { T_NAV_INFO_vGetClosestSites(&table, nullptr, &P, radius, 5); });
    const std::vector<std::string> v = texts();
    // A listed site takes three lines: its kind and name, its latitude and its longitude. Three
    // lines therefore mean one site.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], "PORT: Harbour");
    // rfind with position 0 can match at the start of the string and nowhere else, so this is a
    // prefix test that leaves the coordinate's digits open.
    EXPECT_EQ(v[1].rfind("Latitude: ", 0), 0u);
    EXPECT_EQ(v[2].rfind("Longitude: ", 0), 0u);

    // The new radius is the distance to Far plus 0.01, so Far would now qualify by distance. The
    // count stays at 3 because the page already holds a site.
    vt::runInTask(32, [&] { T_NAV_INFO_vGetClosestSites(&table, nullptr, &P, radius + 0.02, 5); });
    EXPECT_EQ(texts().size(), 3u) << "a site already listed stops the walk of another table";
}

TEST_F(NavInfoChart, ASiteExactlyAtThePointIsListed)
{
    // The bearing from a point to itself is a soft result, not a failure:
    // the site under the cursor (where "Nearest Tide Station" puts it) is
    // the nearest of all.
    const POINT P = {1000000, 5000000};
    BPTABLE table{};
    const POINT beside = {P.x + 900, P.y};
    ASSERT_GE(chartt::openPortTable("HERE.BP2", {chartt::site(PORT, P, "Here"), chartt::site(PORT, beside, "Beside")},
                                    &table),
              0);
    vt::runInTask(32, [&] { T_NAV_INFO_vGetClosestSites(&table, nullptr, &P, distanceNM(P, beside) + 0.01, 5); });
    const std::vector<std::string> v = texts();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], "PORT: Here");
    EXPECT_EQ(v[3], "PORT: Beside");
}

// A port with a telephone number and two groups of services, and the same
// port whose telephone attribute names a text past the end of its file.
vt::portdata::Medium portWithServices(U16 telNameToken)
{
    vt::portdata::Medium m;
    m.sites = {chartt::site(PORT, {1000000, 5000000}, "Kings Harbour")};
    std::string error;
    // Tokens count from 1, so 4 names "Tel." and 60000 lies far beyond the five given here. The
    // serve lines name item 2 before item 1, which lets a test see that the page goes by group and
    // not by this order. A parse error is reported but does not stop the helper, which still
    // returns the medium.
    EXPECT_TRUE(vt::portdata::parseServices("token Fuel\ntoken Diesel\ntoken Repairs\ntoken Tel.\ntoken Hull\n"
                                            "group 0 1 0\ngroup 0 3 0\nitem 1 2 0\nitem 2 5 0\n"
                                            "other 256 9\nfield 1 0 " + std::to_string(telNameToken) +
                                                "\nrange\nstr 023 9258 4101\n"
                                                "serve 1 2 0\nserve 1 1 0\nserve 1 9 v1\n",
                                            &m, &error))
        << error;
    return m;
}

TEST_F(NavInfoChart, APortShowsItsTelephoneAndItsServicesUnderTheirGroups)
{
    BPTABLE table{};
    ASSERT_GE(chartt::openPortTable("SERVICES.BP2", portWithServices(4), &table), 0);
    ERRORCODE e = 0;
    vt::runInTask(32, [&] { e = T_NAV_INFO_eGetPortServices(&table, &table, 1); });
    EXPECT_EQ(e, BP_OK);
    // Diesel stands under Fuel and Hull under Repairs, each group's name once before its item,
    // with the telephone ahead of them all.
    EXPECT_EQ(texts(), (std::vector<std::string>{"TEL: 023 9258 4101", "Fuel", "Diesel", "Repairs", "Hull"}));
}

TEST_F(NavInfoChart, ADamagedPortServicesFileLeavesThePortsLinesOut)
{
    BPTABLE table{};
    ASSERT_GE(chartt::openPortTable("DAMAGED.BP2", portWithServices(60000), &table), 0);
    ERRORCODE e = 0;
    vt::runInTask(32, [&] { e = T_NAV_INFO_eGetPortServices(&table, &table, 1); });
    // The damage is not passed on as an error: the call still returns BP_OK, and the empty page is
    // the sole sign of it.
    EXPECT_EQ(e, BP_OK);
    EXPECT_EQ(texts(), std::vector<std::string>{}) << "no line of the port's, not even its services";
}

// A harmonic tide station (M2, S2, K1, O1 about a mean of 2 m) and a
// reversing current station (M2, flood 355, ebb 175), as their items.
const char* const kStations = R"(common 0 D0070000 01000000 25000000
data 13 1 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:2 f:1.2 f:97.3 f:0.402 f:131 f:0.33 f:205.4 f:0.241 f:190.1
data 14 2 0 w:0 w:0 z:16 f:355 z:12 f:175 f:0 f:1.5 f:30
serve 1 1 e1
serve 2 2 e1
)";

std::string minutesOf(UT_TIMEOFS t)
{
    char ac[8];
    // The time is read as decimal hours, minutes and seconds: 71530 / 100 = 715, and 715 % 100 =
    // 15, giving ":15". Leaving the hour out keeps the check independent of the 12-hour display.
    snprintf(ac, sizeof ac, ":%02d", (int)(t / 100 % 100));
    return ac;
}

TEST_F(NavInfoChart, TheDaysTidesFollowTheUsersZone)
{
    BPTABLE table{};
    const SINT id = chartt::openStationTable("TIDE.BP2",
                                             {chartt::site(TIDE_STATION, {0, 0}, "Gauge"),
                                              chartt::site(CURRENT_STATION, {10, 10}, "Race")},
                                             kStations, &table);
    ASSERT_GE(id, 0);
    H_DATABASE_bUpdateValueU32(FCID("IDTM"), 1300000000, P_NORMAL); // 2011-03-13 07:06 UTC
    // At 07:06 UTC each of the six offsets, from -5 h to +6.5 h, falls on 13 March. What changes
    // is which 24 hours of UTC make up that local day, and so which tides belong to it.
    for (S32 zone : {-300, 0, 330}) {
        for (BOOLEAN dst : {FALSE, TRUE}) {
            SCOPED_TRACE(testing::Message() << "zone " << zone << " dst " << (int)dst);
            H_DATABASE_bUpdateValueS32(FCID("SLTZ"), zone, P_NORMAL);
            H_DATABASE_bUpdateValueBoolean(FCID("SDST"), dst, P_NORMAL);
            T_NAV_INFO_vSetup(FALSE, TRUE);
            ERRORCODE e = 0;
            vt::runInTask(32, [&] { e = T_NAV_INFO_eGetTideInfo(&table, 1); });
            ASSERT_EQ(e, BP_OK);
            // The library's own answer for the user's local day.
            const S32 offset = zone * 60 + (dst ? 3600 : 0);
            // The page's call has left the offset in the table, here -300 * 60 = -18000 without
            // daylight time and -14400 with it. The library call below takes the same table.
            ASSERT_EQ(table.HarmonicInfoTable.LocalTimeOffset, offset);
            UT_DATE date = 0;
            UT_TIME time = 0;
            ASSERT_EQ(ut_time2date(offset, date, time, 1300000000), UT_OK);
            DAILY_TIDES day{};
            vt::runInTask(32, [&] { T_CHART_bPortReads([&] { e = tc_DailyTidesByPortCode(&table, 1, date, &day); }); });
            ASSERT_EQ(e, BP_OK);
            const std::vector<std::string> v = texts();
            size_t line = 0;
            for (const TIDE& t : day.Tide) {
                // Unused slots have no page line, so the page index advances separately from the
                // slot index.
                if (t.Type == NOTIDE)
                    continue;
                ASSERT_LT(line, v.size());
                const char* kind = t.Type == HIGH_TIDE ? "High Tide: " : "Low Tide: ";
                EXPECT_EQ(v[line].rfind(kind, 0), 0u) << v[line];
                EXPECT_NE(v[line].find(minutesOf(t.Time)), std::string::npos) << v[line];
                char height[16];
                // The leading space keeps 1.20 from being found inside 11.20.
                snprintf(height, sizeof height, " %3.2f", t.Intensity);
                EXPECT_NE(v[line].find(height), std::string::npos) << v[line];
                ++line;
            }
            // Highs and lows of a mainly twice-daily tide lie a little over six hours apart, so a
            // day holds three or four.
            EXPECT_GE(line, 3u);
            EXPECT_EQ(line, v.size()) << "the empty slots are left out";
        }
    }
}

TEST_F(NavInfoChart, TheDaysCurrentsListMaximaWithRateAndDirection)
{
    BPTABLE table{};
    const SINT id = chartt::openStationTable("CURRENT.BP2",
                                             {chartt::site(TIDE_STATION, {0, 0}, "Gauge"),
                                              chartt::site(CURRENT_STATION, {10, 10}, "Race")},
                                             kStations, &table);
    ASSERT_GE(id, 0);
    H_DATABASE_bUpdateValueU32(FCID("IDTM"), 1300000000, P_NORMAL);
    ERRORCODE e = 0;
    vt::runInTask(32, [&] { e = T_NAV_INFO_eGetCurrentInfo(&table, 2); });
    ASSERT_EQ(e, BP_OK);
    const std::vector<std::string> v = texts();
    int floods = 0, ebbs = 0;
    // The rate and direction stand on the line after the heading, so the loop stops one short of
    // the end to keep v[i + 1] in range.
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        if (v[i] == "Max Flood:") {
            ++floods;
            EXPECT_NE(v[i + 1].find(" 355"), std::string::npos) << v[i + 1];
        } else if (v[i] == "Max Ebb:") {
            ++ebbs;
            EXPECT_NE(v[i + 1].find(" 175"), std::string::npos) << v[i + 1];
            EXPECT_EQ(v[i + 1].find(" -"), std::string::npos) << "rates are magnitudes: " << v[i + 1];
        }
    }
    EXPECT_GE(floods, 1);
    EXPECT_GE(ebbs, 1);
    // A tide station has no current item: the page lists nothing for it.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    vt::runInTask(32, [&] { e = T_NAV_INFO_eGetCurrentInfo(&table, 1); });
    EXPECT_NE(e, BP_OK);
}

TEST_F(NavInfoChart, APointOfInterestRecordIsCutAndItsAmpersandsSpelled)
{
    // Longer than PSG_LINE_CHARS, so that the cut shows.
    const std::string city(300, 'c');
    auto reader = [&](U16 code, std::vector<std::string>* values) -> ERRORCODE {
        switch (code) {
        case 109:
            values->push_back("Bait & Tackle &Co");
            return 0x80000000u;
        case 221:
            values->push_back("555 0100");
            return 0x80000000u;
        case 224:
            values->push_back(city);
            return 0x80000000u;
        default:
            // This differs from the hard error 0x8101 used below by the bit 0x10000000 alone: with
            // it the record goes on without the field, without it the whole record is dropped. The
            // readers' success value 0x80000000 is not zero either, so a plain test against zero
            // would reject good fields.
            return 0x10008101u; // absent
        }
    };
    std::string lines[PSG_LINE_COUNT];
    bool valid[PSG_LINE_COUNT];
    ASSERT_TRUE(T_NAV_INFO_bBuildPsgLines(reader, lines, valid));
    // Each ampersand becomes "and" with no space added, hence "andCo".
    EXPECT_EQ(lines[PSG_LINE_OBJNAM], "Bait and Tackle andCo");
    EXPECT_EQ(lines[PSG_LINE_TELNUM], "tel: 555 0100");
    EXPECT_EQ(lines[PSG_LINE_CITY_STATE_ZIP].size(), PSG_LINE_CHARS) << "cut, never written past";

    // Clearing the flag is enough to keep a line off the page, even though its text is still in
    // lines. The page then starts the record with an empty line.
    valid[PSG_LINE_CITY_STATE_ZIP] = false;
    T_NAV_INFO_vAddPsgLines(lines, valid);
    EXPECT_EQ(texts(), (std::vector<std::string>{"", "Bait and Tackle andCo", "tel: 555 0100"}));

    auto broken = [](U16 code, std::vector<std::string>* values) -> ERRORCODE {
        values->push_back("x");
        return code == 221 ? 0x8101u : 0x80000000u;
    };
    EXPECT_FALSE(T_NAV_INFO_bBuildPsgLines(broken, lines, valid)) << "a hard error drops the record";
}

} // namespace
