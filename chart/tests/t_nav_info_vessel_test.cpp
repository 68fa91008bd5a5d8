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
        T_NAV_INFO_vSetup(FALSE, TRUE);
        ais_InitStruct(&pool);
    }
    void TearDown() override { T_NAV_INFO_vReset(0); }
    // Decodes the payloads into the pool; the target of the first.
    ais_DeviceInfo* decode(std::initializer_list<Payload> payloads)
    {
        for (const Payload& p : payloads) {
            U32 count = 0, number = 0;
            const std::string s = aistest::single(p);
            EXPECT_EQ(ais_DecodeVDM(&pool, &count, &number, s.c_str(), &RECEIVED), AIS_OK) << s;
        }
        EXPECT_GE(pool.NumOfTargets, 1u);
        return &pool.TargetStruct[0];
    }
    std::vector<std::string> fill(const ais_DeviceInfo* p)
    {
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
    p.set(38, 4, status).set(50, 10, 123).set(116, 12, 900).set(128, 9, 30).set(137, 6, 59);
    return p;
}

TEST_F(NavInfoVessel, APositionReportAloneShowsItsValuesAndDashesForTheRest)
{
    const std::vector<std::string> v = fill(decode({report(244123456)}));
    EXPECT_EQ(T_NAV_INFO_psTitle(), &Target_Info);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], "Target Information: ");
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
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& l) { return l[0] == ' '; }), 2)
        << "the two position lines only: no dimension lines";
    EXPECT_EQ(v.back().rfind("Time stamp: ", 0), 0u) << "the last line";
}

TEST_F(NavInfoVessel, StaticDataAddsNameDimensionsAndVoyage)
{
    ais_DeviceInfo* t = decode({report(244123456), aistest::type5(244123456, "NORDLICHT")});
    const std::vector<std::string> v = fill(t);
    EXPECT_EQ(valueOf(v, "Name"), "NORDLICHT");
    EXPECT_EQ(valueOf(v, "Ship Dimension / vessel length"), "");
    const auto at = std::find(v.begin(), v.end(), "Ship Dimension / vessel length: ");
    ASSERT_NE(at, v.end());
    ASSERT_GE(v.end() - at, 5);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 5),
              (std::vector<std::string>{" Bow 100", " Stern 20", " Port 10", " Starboard 5"}));
    EXPECT_EQ(valueOf(v, "Call sign"), "CALL");
    EXPECT_EQ(valueOf(v, "Destination"), "HAMBURG");
    EXPECT_EQ(valueOf(v, "IMO"), "9074729");
    EXPECT_EQ(valueOf(v, "Last Message"), "5");
    char acType[AIS_SHIP_TYPE_TEXT_CHARS];
    T_NMEA_vGetShipTypeStr(70, 0, acType);
    EXPECT_EQ(valueOf(v, "Ship type"), acType);
}

TEST_F(NavInfoVessel, RotationStatusAndAccuracyTexts)
{
    struct Case {
        U32 status;
        double rot;
        S32 right;
        std::string status_text, rot_text;
    } const cases[] = {
        {5, 3.5, TRUE, "Moored", "  3.50\xBA Right"},
        {7, 12.25, FALSE, "Engaged In Fishing", " 12.25\xBA Left"},
        {8, 0.0, TRUE, "---", "  0.00\xBA Right"}, // under way sailing: no text
        {15, 708.0, TRUE, "---", "708.00\xBA Right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        T_NAV_INFO_vSetup(FALSE, TRUE);
        ais_InitStruct(&pool);
        ais_DeviceInfo* t = decode({report(211000001, c.status)});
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
    for (const std::string& l : v)
        all += l + "|";
    EXPECT_NE(all.find("Name: " + std::string(21, 'N')), std::string::npos);
    EXPECT_EQ(all.find(std::string(22, 'N')), std::string::npos) << "read past the field";
    EXPECT_EQ(all.find(std::string(22, 'D')), std::string::npos);

    // Room for three lines only: the list stops there and the title stays.
    memcpy(t->aisInfo.Name, "NORDLICHT", 10);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    while (T_NAV_INFO_u32Count() < NAV_INFO_MAX_LINES - 3)
        ASSERT_TRUE(T_NAV_INFO_bAddLine("x", FALSE, 0));
    v = fill(t);
    EXPECT_EQ(T_NAV_INFO_u32Count(), NAV_INFO_MAX_LINES);
    EXPECT_EQ(v.back(), "Ship type: " + valueOf(v, "Ship type"));
    EXPECT_EQ(T_NAV_INFO_psTitle(), &Target_Info);

    // Nothing for no target or a closed page.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    T_NAV_INFO_vFillVessel(nullptr);
    EXPECT_EQ(T_NAV_INFO_u32Count(), 0u);
    EXPECT_NE(T_NAV_INFO_psTitle(), &Target_Info);
    T_NAV_INFO_vReset(0);
    T_NAV_INFO_vFillVessel(t);
    EXPECT_EQ(T_NAV_INFO_u32Count(), 0u);
}

} // namespace
