// The AIS vessel page of the info page, for targets decoded from VDM
// sentences: the title, the items not received, the dimension lines, the
// number formats, the status table's end, the time stamp's minute, long
// fields and a page that fills up.
#include "chart/t_nav_info.h"
#include "chart/t_nav_info_vessel.h"
#include "chart/tests/chart_cache_world.h"
#include "nav/data/t_nav_twr.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nmea/ais/tests/ais_test_payload.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using aistest::Payload;

// The page's lines, a wrapped line's segments joined again.
std::vector<std::string> lines()
{
    std::vector<std::string> v;
    for (U32 i = 0; i < T_NAV_INFO_u32Count(); ++i) {
        char ac[400];
        S32 indent = 0;
        if (!T_NAV_INFO_bLine(i, ac, sizeof ac, &indent))
            continue;
        // An indent above 0 marks the continuation of a wrapped line, so its text is appended to
        // the entry before it. A continuation with no entry before it has nothing to join and
        // starts an entry of its own.
        if (indent > 0 && !v.empty())
            v.back() += ac;
        else
            v.push_back(ac);
    }
    return v;
}

// The page's line that starts with the label and ": ", or "(none)".
std::string valueOf(const std::vector<std::string>& v, const std::string& label)
{
    // Searching with rfind at position 0 is a prefix test, so a label that turns up inside another
    // line's value does not match. The position lines start with a blank, which is part of their
    // label, as in " Latitude". A line with an empty value gives "", which stays distinct from
    // "(none)", the answer when no line matches.
    for (const std::string& l : v)
        if (l.rfind(label + ": ", 0) == 0)
            return l.substr(label.size() + 2);
    return "(none)";
}

// 10:20:05 on 15 June 2026.
constexpr UT_TIMEOFS RECEIVED = 1781518805;

class NavInfoVessel : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_NAV_TWR_vClearTables();
        H_DATABASE_bUpdateValueU32(FCID("SITF"), 4, P_NORMAL);
        T_NAV_INFO_vReset(0);
        // A page that has been reset takes no vessel lines, so the setup has to come after the
        // reset.
        T_NAV_INFO_vSetup(FALSE, TRUE);
        // Starting from an empty pool makes TargetStruct[0] a target that the test itself sent.
        ais_InitStruct(&pool);
    }
    void TearDown() override { T_NAV_INFO_vReset(0); }
    // Decodes the payloads into the pool; the target of the first.
    ais_DeviceInfo* decode(std::initializer_list<Payload> payloads)
    {
        // Every payload is sent as one whole sentence, with fresh counters. Payloads with the same
        // MMSI update one target, so a list of them builds up a single record. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        for (const Payload& p : payloads) {
            U32 count = 0, number = 0;
            const std::string s = aistest::single(p);
            EXPECT_EQ(ais_DecodeVDM(&pool, &count, &number, s.c_str(), &RECEIVED), AIS_OK) << s;
        }
        EXPECT_GE(pool.NumOfTargets, 1u);
        // The pointer leads into the fixture's pool, so calling ais_InitStruct again wipes the
        // record behind it.
        return &pool.TargetStruct[0];
    }
    std::vector<std::string> fill(const ais_DeviceInfo* p)
    {
        // The vessel's lines are added after those the page already holds. A test that fills the
        // page a second time calls T_NAV_INFO_vSetup first, or the old lines would be found before
        // the new ones.
        T_NAV_INFO_vFillVessel(p);
        return lines();
    }
    AISPOOL pool;
};

// A position report: status 0, speed 12.3, course 90.0, heading 30,
// stamped at second 59.
Payload report(U32 mmsi, U32 status = 0)
{
    Payload p = aistest::classA(mmsi);
    // Each set takes a first bit, a width in bits and a value. Speed and course travel in tenths,
    // so 123 is 12.3 and 900 is 90.0, while the heading is in whole degrees. A further set on the
    // same bits replaces the value, which is how the cases below change a single field.
    p.set(38, 4, status).set(50, 10, 123).set(116, 12, 900).set(128, 9, 30).set(137, 6, 59);
    return p;
}

TEST_F(NavInfoVessel, APositionReportAloneShowsItsValuesAndDashesForTheRest)
{
    const std::vector<std::string> v = fill(decode({report(244123456)}));
    EXPECT_EQ(T_NAV_INFO_psTitle(), &Target_Info);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], "Target Information: ");
    // A row expecting "---" also proves that the line is there, since a missing line would give
    // "(none)". Speed and course print with six decimals, the heading as a whole number. The
    // country comes from the MMSI's first three digits, 244. The time stamp takes hour and minute
    // from RECEIVED, 10:20, and the second, 59, from the report, which gives 10:20:59.
    struct Case {
        const char* label;
        std::string value;
    } const cases[] = {
        {"Name", "---"},
        {"Ship type", "---"},
        {"Ship Dimension / vessel length", "---"},
        {"Speed", "12.300000"},
        {"Course", "90.000000"},
        {"MMSI", "244123456"},
        {"Heading True", "30"},
        {"Navigation Status", "Underway using engine"},
        {"IMO", "---"},
        {"Registration", "Netherlands"},
        {"Call sign", "---"},
        {"Destination", "---"},
        {"Draught", "---"},
        {"Last Message", "1"},
        {"Time stamp", "10:20:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valueOf(v, c.label), c.value) << c.label;
    // Dimension lines start with a blank as well, as in " Bow 100", so four of them would raise
    // this count from 2 to 6.
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& l) { return l[0] == ' '; }), 2)
        << "the two position lines only: no dimension lines";
    EXPECT_EQ(v.back().rfind("Time stamp: ", 0), 0u) << "the last line";
}

TEST_F(NavInfoVessel, StaticDataAddsNameDimensionsAndVoyage)
{
    // Both messages carry the same MMSI and land in one target: the first brings the position, the
    // second the static data.
    ais_DeviceInfo* t = decode({report(244123456), aistest::type5(244123456, "NORDLICHT")});
    const std::vector<std::string> v = fill(t);
    EXPECT_EQ(valueOf(v, "Name"), "NORDLICHT");
    // With dimensions known, the heading line has an empty value and the figures follow on lines
    // of their own; without them the same line shows "---".
    EXPECT_EQ(valueOf(v, "Ship Dimension / vessel length"), "");
    const auto at = std::find(v.begin(), v.end(), "Ship Dimension / vessel length: ");
    ASSERT_NE(at, v.end());
    // The range at + 1 to at + 5 is read below, so the heading and four more lines must exist
    // before it is formed.
    ASSERT_GE(v.end() - at, 5);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 5),
              (std::vector<std::string>{" Bow 100", " Stern 20", " Port 10", " Starboard 5"}));
    EXPECT_EQ(valueOf(v, "Call sign"), "CALL");
    EXPECT_EQ(valueOf(v, "Destination"), "HAMBURG");
    EXPECT_EQ(valueOf(v, "IMO"), "9074729");
    EXPECT_EQ(valueOf(v, "Last Message"), "5");
    char acType[AIS_SHIP_TYPE_TEXT_CHARS];
    // The expected text is fetched from the lookup for ship type 70, the type in the static
    // report, so the test checks that the page shows the lookup's text and does not depend on its
    // wording.
    T_NMEA_vGetShipTypeStr(70, 0, acType);
    EXPECT_EQ(valueOf(v, "Ship type"), acType);
}

TEST_F(NavInfoVessel, RotationStatusAndAccuracyTexts)
{
    struct Case {
        U32 status;
        double rot;
        S32 right;
        // The number is padded to six characters with two decimals: 3.5 gives "  3.50" and 708
        // gives "708.00", which fills the width. The byte \xBA is followed by a blank on purpose:
        // a hex digit there would be read as part of the escape.
        std::string status_text, rot_text;
    } const cases[] = {
        {5, 3.5, TRUE, "Moored", "  3.50\xBA Right"},
        {7, 12.25, FALSE, "Engaged In Fishing", " 12.25\xBA Left"},
        {8, 0.0, TRUE, "---", "  0.00\xBA Right"}, // under way sailing: no text
        {15, 708.0, TRUE, "---", "708.00\xBA Right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The page and the pool are both started afresh in each pass, so no line or value of the
        // previous case can satisfy this one.
        T_NAV_INFO_vSetup(FALSE, TRUE);
        ais_InitStruct(&pool);
        ais_DeviceInfo* t = decode({report(211000001, c.status)});
        // The rate and its side are written straight into the decoded record, which tests the text
        // format apart from the conversion of the transmitted value.
        t->aisInfo.Rot.Value = c.rot;
        t->aisInfo.Rot.Right = c.right;
        const std::vector<std::string> v = fill(t);
        EXPECT_EQ(valueOf(v, "Navigation Status"), c.status_text);
        EXPECT_EQ(valueOf(v, "Rotation"), c.rot_text);
        EXPECT_EQ(valueOf(v, "Position Accuracy"), "Lower Ten Meters");
    }
}

TEST_F(NavInfoVessel, LongFieldsAreCutAndAFullPageEndsTheList)
{
    ais_DeviceInfo* t = decode({report(244123456), aistest::type5(244123456, "NORDLICHT")});
    // Fields as long as the record holds, without their NUL.
    memset(t->aisInfo.Name, 'N', sizeof t->aisInfo.Name);
    memset(t->aisInfo.Destination, 'D', sizeof t->aisInfo.Destination);
    std::vector<std::string> v = fill(t);
    std::string all;
    // The separator keeps the end of one line and the start of the next from forming a longer run
    // of the same letter, which the searches below would take for a field read too far.
    for (const std::string& l : v)
        all += l + "|";
    // Finding 21 letters but not 22 pins the printed length to exactly 21, although the record
    // holds no NUL that would end the text.
    EXPECT_NE(all.find("Name: " + std::string(21, 'N')), std::string::npos);
    EXPECT_EQ(all.find(std::string(22, 'N')), std::string::npos) << "read past the field";
    EXPECT_EQ(all.find(std::string(22, 'D')), std::string::npos);

    // Room for three lines only: the list stops there and the title stays.
    memcpy(t->aisInfo.Name, "NORDLICHT", 10);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // The filler leaves three free lines, which the page's heading, the name and the ship type use
    // up. ASSERT_TRUE also ends the loop if a line is refused; otherwise the count would stop
    // growing and the loop would not end.
    while (T_NAV_INFO_u32Count() < NAV_INFO_MAX_LINES - 3)
        ASSERT_TRUE(T_NAV_INFO_bAddLine("x", FALSE, 0));
    v = fill(t);
    EXPECT_EQ(T_NAV_INFO_u32Count(), NAV_INFO_MAX_LINES);
    // The last line is compared with the ship type found on the same page, so the check holds for
    // any wording. Without such a line valueOf gives "(none)" and the comparison fails.
    EXPECT_EQ(v.back(), "Ship type: " + valueOf(v, "Ship type"));
    EXPECT_EQ(T_NAV_INFO_psTitle(), &Target_Info);

    // Nothing for no target or a closed page.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    T_NAV_INFO_vFillVessel(nullptr);
    EXPECT_EQ(T_NAV_INFO_u32Count(), 0u);
    // With no target even the title is left alone, so a caller cannot tell from the title that a
    // fill was tried.
    EXPECT_NE(T_NAV_INFO_psTitle(), &Target_Info);
    T_NAV_INFO_vReset(0);
    T_NAV_INFO_vFillVessel(t);
    EXPECT_EQ(T_NAV_INFO_u32Count(), 0u);
}

// What a target does not report, or reports as not available, shows as
// "---"; nothing stands in for it. Each case is one value of hand-built
// messages (a later report's value replacing an earlier one's) and the page
// line that shows it.
TEST_F(NavInfoVessel, ValuesNotAvailableOrNotSentShowAsDashes)
{
    constexpr U32 MMSI = 244123456;
    // The name, call sign and destination of a type 5 report, padded as
    // transmitters pad them.
    auto voyage = [](const std::string& name, const std::string& call, const std::string& destination) {
        // The texts overwrite those that type5 put in: seven characters of six bits from bit 70
        // for the call sign and twenty from bit 302 for the destination.
        return aistest::type5(MMSI, name).text(70, 7, call).text(302, 20, destination);
    };
    // A message 24 part B: type 37, call sign, and in the dimension field
    // 5/3/2/2 m or, for an auxiliary craft, its mother ship's MMSI.
    auto partB = [](U32 mmsi, U32 dimension) {
        Payload p(168);
        p.set(0, 6, 24).set(8, 30, mmsi).set(38, 2, 1).set(40, 8, 37).text(90, 7, "DB1234").set(132, 30, dimension);
        return p;
    };
    // The four sizes share 30 bits: bow from bit 21, stern from 12, port from 6 and starboard from
    // 0. A mother ship's MMSI fills the same bits; read as sizes, 244123456 would come out as 116,
    // 208, 29 and 0 metres, which is why the auxiliary craft's case expects "---".
    constexpr U32 DIMENSION = (5u << 21) | (3u << 12) | (2u << 6) | 2u;
    // In this class B report the speed, position, course, heading and second each start four bits
    // earlier than in report(), for example the course at 112 and not 116. The cases change a
    // copy, so this base stays as it is for the next one.
    Payload classB(168);
    classB.set(0, 6, 18).set(8, 30, MMSI).set(46, 10, 55).set(57, 28, 600000).set(85, 27, 600000);
    classB.set(112, 12, 900).set(124, 9, 30).set(133, 6, 12);
    // The limits follow from the units. Speed and course are in tenths, so 1022 is 102.2 and 3599
    // is 359.9, the last course below a full circle. Positions are in 1/10000 minute, 600000 to
    // the degree: 108600000 is 181 degrees and 54600000 is 91, both outside the real range.
    struct Case {
        const char* what;
        std::vector<Payload> payloads;
        const char* label;
        std::string value;
    };
    // cut(n) keeps the first n bits, and a field counts once its last bit is there. The position
    // ends at bit 116 and the course at 128, so cut(132) keeps the course and loses the heading.
    // The second occupies bits 137 to 142, so cut(143) still has it whole. The destination case
    // keeps four characters and two bits of the fifth, which leaves "HAMB".
    const std::vector<Case> cases = {
        {"rate of turn -128 is not available", {report(MMSI).set(42, 8, -128)}, "Rotation", "---"},
        {"rate of turn -10 is 10 to the left", {report(MMSI).set(42, 8, -10)}, "Rotation", " 55.75\xBA Left"},
        {"rate of turn -127 is the left 127", {report(MMSI).set(42, 8, -127)}, "Rotation", "  5.00\xBA Left"},
        {"rate of turn 10 to the right", {report(MMSI).set(42, 8, 10)}, "Rotation", " 55.75\xBA Right"},
        {"course 3600 is not available", {report(MMSI).set(116, 12, 3600)}, "Course", "---"},
        {"course 3601 is no course", {report(MMSI).set(116, 12, 3601)}, "Course", "---"},
        {"course 4095 is no course", {report(MMSI).set(116, 12, 4095)}, "Course", "---"},
        {"course 3599", {report(MMSI).set(116, 12, 3599)}, "Course", "359.900000"},
        {"a later course 3601 replaces a course", {report(MMSI), report(MMSI).set(116, 12, 3601)}, "Course", "---"},
        {"class B course 3601", {Payload(classB).set(112, 12, 3601)}, "Course", "---"},
        {"speed 1023 is not available", {report(MMSI).set(50, 10, 1023)}, "Speed", "---"},
        {"speed 1022", {report(MMSI).set(50, 10, 1022)}, "Speed", "102.200000"},
        {"heading 511 is not available", {report(MMSI).set(128, 9, 511)}, "Heading True", "---"},
        {"heading 360 is no heading", {report(MMSI).set(128, 9, 360)}, "Heading True", "---"},
        {"class B heading 511", {Payload(classB).set(124, 9, 511)}, "Heading True", "---"},
        {"time stamp 60 is not available", {report(MMSI).set(137, 6, 60)}, "Time stamp", "---"},
        {"time stamp 63: positioning inoperative", {report(MMSI).set(137, 6, 63)}, "Time stamp", "---"},
        {"a later time stamp 61 replaces a second", {report(MMSI), report(MMSI).set(137, 6, 61)}, "Time stamp",
         "---"},
        {"position 181/91 is not available", {report(MMSI).set(61, 28, 108600000).set(89, 27, 54600000)},
         " Latitude", "---"},
        {"a later position not available replaces one",
         {report(MMSI), report(MMSI).set(61, 28, 108600000).set(89, 27, 54600000)}, " Longitude", "---"},
        {"navigational status 15 is not defined", {report(MMSI, 15)}, "Navigation Status", "---"},
        {"a report cut after its position: no course", {report(MMSI).cut(116)}, "Course", "---"},
        {"a report cut after its position: no heading", {report(MMSI).cut(116)}, "Heading True", "---"},
        {"a report cut after its position: no time stamp", {report(MMSI).cut(116)}, "Time stamp", "---"},
        {"a report cut after its position keeps its speed", {report(MMSI).cut(116)}, "Speed", "12.300000"},
        {"a report cut inside its heading keeps its course", {report(MMSI).cut(132)}, "Course", "90.000000"},
        {"a report cut inside its heading", {report(MMSI).cut(132)}, "Heading True", "---"},
        {"a report cut inside its position", {report(MMSI).cut(100)}, " Latitude", "---"},
        {"a report cut before its accuracy", {report(MMSI).cut(60)}, "Position Accuracy", "---"},
        {"a report cut inside its rate of turn", {report(MMSI).cut(46)}, "Rotation", "---"},
        {"a report cut inside its status", {report(MMSI, 5).cut(40)}, "Navigation Status", "---"},
        {"a whole report's last second", {report(MMSI).cut(143)}, "Time stamp", "10:20:59"},
        {"an auxiliary craft's part B carries no dimensions", {partB(981234567, 244123456)},
         "Ship Dimension / vessel length", "---"},
        {"an auxiliary craft's part B keeps its call sign", {partB(981234567, 244123456)}, "Call sign", "DB1234"},
        {"a vessel's part B carries its dimensions", {partB(MMSI, DIMENSION)}, "Ship Dimension / vessel length",
         ""},
        {"a name padded with blanks", {voyage("NORDLICHT   ", "DB12   ", "HAMBURG     ")}, "Name", "NORDLICHT"},
        {"a call sign padded with blanks", {voyage("NORDLICHT   ", "DB12   ", "HAMBURG     ")}, "Call sign",
         "DB12"},
        {"a destination padded with blanks", {voyage("NORDLICHT   ", "DB12   ", "HAMBURG     ")}, "Destination",
         "HAMBURG"},
        {"blanks inside a name stay", {voyage("DE LA MER  ", "A", "B")}, "Name", "DE LA MER"},
        {"a name of blanks alone is no name", {voyage("                    ", "A", "B")}, "Name", "---"},
        {"a destination of blanks alone is none", {voyage("N", "A", "       ")}, "Destination", "---"},
        {"a report cut inside its destination", {voyage("N", "A", "HAMBURG").cut(302 + 6 * 4 + 2)}, "Destination",
         "HAMB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_INFO_vSetup(FALSE, TRUE);
        ais_InitStruct(&pool);
        for (const Payload& p : c.payloads) {
            U32 count = 0, number = 0;
            const std::string text = aistest::single(p);
            ASSERT_EQ(ais_DecodeVDM(&pool, &count, &number, text.c_str(), &RECEIVED), AIS_OK) << text;
        }
        // Exactly one target must result: a second report updates the first one's record, and the
        // mother ship's MMSI in a part B does not create a target.
        ASSERT_EQ(pool.NumOfTargets, 1u);
        EXPECT_EQ(valueOf(fill(&pool.TargetStruct[0]), c.label), c.value);
    }
}

} // namespace
