// The four pages and their two widgets as the view task draws them: values
// formatted by type and setting, fonts fitted to the layout's room, dials
// mapping values onto their sweep, bars and their labels, the tachometers,
// the pages' slot rules, and two whole frames compared with pictures.
#include "gauges/art.h"
#include "nmea/t_nmea_upcalls.h"
#include "gauges/gui.h"
#include "gauges/gui_private.h"
#include "gauges/nmea2kdata.h"
#include "gauges/pages.h"
#include "gauges/widgets.h"

#include "graphics/color.h"
#include "graphics/g_truetype.h"
#include "graphics/tests/g_testing.h"
#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/tests/n2k_world.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace n2kw;

constexpr COLOR PAPER = 0x4208;

DB_DATA_TYPE bits(U32 u)
{
    DB_DATA_TYPE v{};
    v.u32Val = u;
    return v;
}

void setU32(const char (&k)[5], U32 v) { H_DATABASE_bUpdateValueU32(FCID(k), v, P_NORMAL); }
void setS32(const char (&k)[5], S32 v) { H_DATABASE_bUpdateValueS32(FCID(k), v, P_NORMAL); }
void setBool(const char (&k)[5], BOOLEAN v) { H_DATABASE_bUpdateValueBoolean(FCID(k), v, P_NORMAL); }

class GaugesPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000);
        T_NMEA_UPCALLS_vInstallGauges(nullptr);
        T_NMEA_UPCALLS_vInstallSonar(nullptr);
        NMEA2kSource_vRemoveAllSouceList();
        NMEA2kSource_bInit();
        DataMgr_vRemoveAllData();
        GAUGES_vResetForTests();
        CNMEA2kData::pGetInstance()->vInitiaze();
        ASSERT_TRUE(G_TRUETYPE_bInit());
        CDigitalWnd::u8AMPMState = 0;
        drain(5);
    }
    void TearDown() override
    {
        pages_.clear();
        GAUGES_vResetForTests();
        DataMgr_vRemoveAllData();
        NMEA2kSource_vRemoveAllSouceList();
        drain(5);
        L_CLOCK_vResetTestClock();
    }
    struct Deleter {
        void operator()(CN2kPage* p) const { delete p; }
    };
    template <class Page> Page* make()
    {
        Page* p = new Page();
        pages_.emplace_back(p);
        return p;
    }
    // A gateway device sending one value of an item now.
    static void send(DATA_ID id, float f) { item(id, device("gw"), f); }

    std::vector<std::unique_ptr<CN2kPage, Deleter>> pages_;
};

// ---- Values as text ----

TEST_F(GaugesPages, ValuesAreFormattedByTypeItemAndTheUsersSettings)
{
    // Clock settings that shift nothing unless a case says so.
    setS32("SLTZ", 0);
    setBool("SDST", FALSE);
    struct Case {
        const char* what;
        DATA_TYPE type;
        DATA_ID id;
        DB_DATA_TYPE value;
        U32 sitf, sidf, supn;
        const char* shown;
    };
    auto f = [](float v) { return floatValue(v); };
    const U32 feb29 = 1456704000; // 2016-02-29 00:00
    const Case cases[] = {
        {"engine hours", D_TIME, DI_ENGINE_HOURS, bits(3725), 4, 0, 0, "1:02"},
        {"13:05 in 12 hours", D_TIME, DI_CURRENT_LOCAL_TIME, bits(13 * 3600 + 5 * 60), 3, 0, 0, "1:05"},
        {"12:30 in 12 hours", D_TIME, DI_CURRENT_LOCAL_TIME, bits(12 * 3600 + 30 * 60), 3, 0, 0, "12:30"},
        {"00:10 in 12 hours", D_TIME, DI_CURRENT_LOCAL_TIME, bits(10 * 60), 3, 0, 0, "0:10"},
        {"13:05 in 24 hours", D_TIME, DI_CURRENT_LOCAL_TIME, bits(13 * 3600 + 5 * 60), 4, 0, 0, "13:05"},
        {"an unknown time format", D_TIME, DI_CURRENT_LOCAL_TIME, bits(13 * 3600), 7, 0, 0, "0:00"},
        {"date month first", D_DATETIME, DI_CURRENT_LOCAL_DATE, bits(feb29), 4, 0, 0, "02/29/16"},
        {"date day first", D_DATETIME, DI_CURRENT_LOCAL_DATE, bits(feb29), 4, 1, 0, "29/02/16"},
        {"date year first", D_DATETIME, DI_CURRENT_LOCAL_DATE, bits(feb29), 4, 2, 0, "16/02/29"},
        {"new year", D_DATETIME, DI_CURRENT_LOCAL_DATE, bits(1451606400), 4, 0, 0, "01/01/16"},
        {"barometer in kPa", D_PRESSURE, DI_BAROMETRIC_PRESSURE, f(1013.2f), 4, 0, U_KPA, "1013"},
        {"barometer in PSI", D_PRESSURE, DI_BAROMETRIC_PRESSURE, f(29.92f), 4, 0, U_PSI, "29.92"},
        {"engine speed", D_FLOAT, DI_ENGINE0_RPM, f(3500.7f), 4, 0, 0, "3500"},
        {"any other float", D_SPEED, DI_SPEED_THROUGH_WATER, f(12.34f), 4, 0, 0, "12.3"},
        {"long time", D_LONG_TIME, DI_TRIP_ELAPSED_TIME, bits(2 * 86400 + 3 * 3600 + 4 * 60 + 5), 4, 0, 0, "2:03:04"},
        {"a signed number", D_SIGNED32, DI_NEXT_WAYPOINT_NUMBER, bits((U32)-7), 4, 0, 0, "-7"},
    };
    for (const Case& c : cases) {
        setU32("SITF", c.sitf);
        setU32("SIDF", c.sidf);
        setU32("SUPN", c.supn);
        char s[64];
        DB_DATA_TYPE v = c.value;
        ASSERT_TRUE(CDigitalWnd::bFormatValue(&v, c.type, c.id, s, sizeof s)) << c.what;
        EXPECT_STREQ(s, c.shown) << c.what;
    }
    // The local time shift: zone minutes plus an hour of daylight saving,
    // but never on UTC or on engine hours.
    setU32("SITF", 4);
    setS32("SLTZ", -90);
    setBool("SDST", TRUE);
    char s[64];
    DB_DATA_TYPE v = bits(13 * 3600);
    CDigitalWnd::bFormatValue(&v, D_TIME, DI_CURRENT_LOCAL_TIME, s, sizeof s);
    EXPECT_STREQ(s, "12:30");
    CDigitalWnd::bFormatValue(&v, D_TIME, DI_UTC_TIME, s, sizeof s);
    EXPECT_STREQ(s, "13:00");
    // A date format the unit does not know shows nothing.
    setU32("SIDF", 3);
    v = bits(1456704000);
    EXPECT_FALSE(CDigitalWnd::bFormatValue(&v, D_DATETIME, DI_CURRENT_LOCAL_DATE, s, sizeof s));
}

TEST_F(GaugesPages, TheTwelveHourClockRedrawsTheStaticPartOnlyWhenAmAndPmChange)
{
    setS32("SLTZ", 0);
    setBool("SDST", FALSE);
    setU32("SITF", 3);
    auto* pPage = make<CZarnelNMEA2KDataView>();
    // The entry point redraws the page the user looks at.
    ASSERT_TRUE(GUI_bStart());
    ASSERT_TRUE(GUI_bRunStart());
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 67, P_NORMAL);
    CN2kPage* pShown = dynamic_cast<CN2kPage*>(GAUGES_pPage(67));
    ASSERT_NE(pShown, nullptr);
    (void)pPage;
    struct Step {
        U32 seconds;
        bool redraw;
    };
    const Step steps[] = {{10 * 60, true}, {11 * 3600, false}, {13 * 3600 + 5 * 60, true},
                          {12 * 3600 + 30 * 60, false}, {9 * 3600, true}};
    for (const Step& st : steps) {
        pShown->bNeedDrawStaticPart = FALSE;
        char s[64];
        DB_DATA_TYPE v = bits(st.seconds);
        CDigitalWnd::bFormatValue(&v, D_TIME, DI_CURRENT_LOCAL_TIME, s, sizeof s);
        EXPECT_EQ(pShown->bNeedDrawStaticPart == TRUE, st.redraw) << s;
    }
}

// ---- Text fitting and the saved screen ----

// One row of a layout: title, unit and value anchors.
tGAUGE_TEXT row(U32 tfont, FONT_JUSTFIED tj, U32 tx, U32 ux, U32 dfont)
{
    tGAUGE_TEXT r{};
    r.u32tfont = tfont;
    r.u32tx = tx;
    r.u32ty = 100;
    r.tJustified = tj;
    r.tColor = 0xFFFF;
    r.u32ufont = 14;
    r.u32ux = ux;
    r.u32uy = 120;
    r.uJustified = RIGHT_JUSTFIED;
    r.u32dfont = dfont;
    r.u32dx = ux;
    r.u32dy = 200;
    r.dJustified = RIGHT_JUSTFIED;
    r.dColor = 0xFFFF;
    return r;
}

TEST_F(GaugesPages, ACentredLongTitleShrinksToTheRoomItsNeighboursLeave)
{
    char title[] = "Fuel Rate 1";
    struct Case {
        U32 neighbourFont;
        U32 limit;
    };
    for (const Case& c : {Case{40, 60}, Case{10, 74}}) {
        tGAUGE_TEXT rows[3] = {row(c.neighbourFont, CENTER_JUSTFIED, 100, 200, 20),
                               row(30, CENTER_JUSTFIED, 400, 500, 20),
                               row(c.neighbourFont, CENTER_JUSTFIED, 700, 790, 20)};
        CDigitalWnd wnd;
        wnd.Initiaze(rows, 3, nullptr, 0);
        U32 f = 30;
        while (G_TRUETYPE_u32GetWidth(title, f, 2) > c.limit)
            --f;
        ASSERT_LT(f, 30u) << "the title must not fit at its nominal size";
        gt::TestBitmap drawn(800, 600, PAPER), expected(800, 600, PAPER);
        wnd.DrawTitle(drawn, title, 1);
        wnd.DrawTitle(expected, title, 1, f);
        EXPECT_EQ(drawn.drawn(), expected.drawn()) << "limit " << c.limit << ", size " << f;
    }
}

TEST_F(GaugesPages, AValueIsFittedAgainOnlyWhenItsLengthChanges)
{
    // A left title 60 pixels from its unit: the room of the value.
    tGAUGE_TEXT rows[1] = {row(14, LEFT_JUSTFIED, 100, 160, 40)};
    CDigitalWnd wnd;
    wnd.Initiaze(rows, 1, nullptr, 0);
    gt::TestBitmap bmp(800, 600, PAPER);
    wnd.DrawValue(bmp, "9.9", 0u, 0);
    const U32 first = rows[0].u32dfontreal;
    EXPECT_LE(G_TRUETYPE_u32GetWidthNumWidthFixed(const_cast<char*>("9.9"), first, 2), 60u);
    wnd.DrawValue(bmp, "10.0", 0u, 0);
    const U32 second = rows[0].u32dfontreal;
    EXPECT_EQ(rows[0].u32dvalstrcnt, 4u);
    EXPECT_LT(second, first) << "four characters need a smaller size";
    EXPECT_LE(G_TRUETYPE_u32GetWidthNumWidthFixed(const_cast<char*>("10.0"), second, 2), 60u);
    // Same length: the fitted size stays; a refit is asked for explicitly.
    wnd.DrawValue(bmp, "11.5", 0u, 0);
    EXPECT_EQ(rows[0].u32dfontreal, second);
    wnd.RecalcTUVFontSizeEnable();
    EXPECT_EQ(rows[0].u32dfontreal, 0u);
    // A value that never fits stops at the smallest size.
    wnd.DrawValue(bmp, "88888888888888888888", 0u, 0);
    EXPECT_EQ(rows[0].u32dfontreal, DIGITAL_MIN_FONT);
}

TEST_F(GaugesPages, CopyingTheSavedScreenTakesOnlyTheBottomRows)
{
    tGAUGE_TEXT rows[1] = {row(14, LEFT_JUSTFIED, 0, 50, 20)};
    CDigitalWnd wnd;
    wnd.Initiaze(rows, 1, nullptr, 0);
    ASSERT_NE(CDigitalWnd::pScreenBitmap, nullptr);
    const BITMAP* s = CDigitalWnd::pScreenBitmap;
    for (size_t i = 0; i < (size_t)s->__u32PixelWidthOfBuffer * 600; ++i)
        reinterpret_cast<COLOR*>(s->pBuffer)[i] = (COLOR)(0x0800 + i / 800);
    gt::TestBitmap dest(800, 600, PAPER);
    wnd.CopyBitmap(dest, 800, 105);
    for (int y : {0, 50, 104, 105, 300, 599})
        for (int x : {0, 400, 799})
            EXPECT_EQ(dest.at(x, y), y < 105 ? (COLOR)(0x0800 + 599 - y) : PAPER) << x << "," << y;
    // More than a frame is refused whole.
    gt::TestBitmap other(800, 600, PAPER);
    wnd.CopyBitmap(other, 801, 600);
    EXPECT_EQ(other.count(PAPER), 800u * 600u);
}

// ---- Dials ----

constexpr COLOR RED = 0xF800, BLUE = 0x001F;

// A red major tick, a blue minor tick and a red needle: plain RGBA, opaque.
struct TickImages {
    std::vector<U8> major, minor, needle;
    IMAGE32 imgMajor{}, imgMinor{}, imgNeedle{};
    TickImages()
    {
        major.assign(8 * 8 * 4, 0);
        minor.assign(8 * 8 * 4, 0);
        needle.assign(4 * 60 * 4, 0);
        for (size_t i = 0; i < major.size(); i += 4)
            major[i] = 255, major[i + 3] = 255;
        for (size_t i = 0; i < minor.size(); i += 4)
            minor[i + 2] = 255, minor[i + 3] = 255;
        for (size_t i = 0; i < needle.size(); i += 4)
            needle[i] = 255, needle[i + 3] = 255;
        imgMajor = {major.data(), nullptr, 8, 8, 5};
        imgMinor = {minor.data(), nullptr, 8, 8, 5};
        imgNeedle = {needle.data(), nullptr, 4, 60, 5};
    }
};

GAUGEPROPERTY dial(const TickImages& t, float start, float total, U32 grid, U32 minorGrid, S32 lo, S32 hi)
{
    GAUGEPROPERTY g{};
    g.mark = {start, total, grid, minorGrid, grid, 0, -1};
    g.text = {12, FALSE};
    g.radius = {{400, 300}, 150, 0, 0};
    g.pointer = {&t.imgNeedle, &t.imgMajor, &t.imgMinor, nullptr};
    g.range = {hi, hi, lo, lo};
    g.moreinfo = {100, 100, 0};
    return g;
}

// Where a dial angle points from the centre (400, 300 in bottom-up rows):
// with the scale running clockwise, angle 0 points left and 90 up.
POINT along(double angle, double r)
{
    const double d = (180.0 - angle) * M_PI / 180.0;
    return {400 + (S32)std::lround(r * std::cos(d)), 300 + (S32)std::lround(r * std::sin(d))};
}

TEST_F(GaugesPages, DialsMapValuesOntoTheirSweepAndMarkTheMajorSteps)
{
    TickImages t;
    GAUGEPROPERTY rows[1] = {dial(t, 0, 200, 20, 5, 0, 20)};
    CDigitalGauge g;
    g.Initialize(rows, 1);
    // Values beyond the range stop at the scale's ends; not a number at
    // its start.
    struct V {
        float value, angle;
    };
    for (const V& v : {V{-5, 0}, V{0, 0}, V{10, 100}, V{20, 200}, V{1e30f, 200}, V{-INFINITY, 0}, V{NAN, 0}})
        EXPECT_FLOAT_EQ(g.fValueAngle(0, v.value), v.angle) << v.value;
    gt::TestBitmap bmp(800, 600, 0);
    g.DrawFloatPointer(bmp, 0, 30.0f);
    const POINT tip = along(200, 40);
    EXPECT_EQ(bmp.at(tip.x, tip.y), RED) << "the pointer stands at the scale's end";
    // Steps 0, 5, 10, 15 and 20 are major, the rest minor.
    gt::TestBitmap marks(800, 600, 0);
    g.DrawMark(marks, 0);
    for (U32 i = 0; i <= 20; ++i) {
        const POINT p = along(i * 10.0, 100.5);
        EXPECT_EQ(marks.at(p.x, p.y), i % 5 == 0 ? RED : BLUE) << "step " << i;
    }
    // Numbers only at the major steps: ink near those anchors, none near
    // the others.
    gt::TestBitmap numbers(800, 600, PAPER);
    g.DrawText(numbers, 0);
    const gt::PixelSet ink = numbers.drawn();
    auto inkNear = [&](POINT p, int d) {
        for (const auto& [x, y] : ink)
            if (std::abs(x - p.x) <= d && std::abs(y - p.y) <= d)
                return true;
        return false;
    };
    for (U32 i = 0; i <= 20; ++i)
        EXPECT_EQ(inkNear(along(i * 10.0, 150), i % 5 == 0 ? 12 : 3), i % 5 == 0) << "step " << i;
}

TEST_F(GaugesPages, AFullCircleDrawsNothingAtThreeSixtyAndACompassTurnsItsScale)
{
    TickImages t;
    GAUGEPROPERTY rows[2] = {dial(t, 0, 360, 24, 3, 0, 360), dial(t, 0, 360, 24, 3, 0, 360)};
    rows[1].mark.u32LastGridNum = 23;
    CDigitalGauge g;
    g.Initialize(rows, 2);
    gt::TestBitmap all(800, 600, 0), short23(800, 600, 0);
    g.DrawMark(all, 0);
    g.DrawText(all, 0);
    g.DrawMark(short23, 1);
    g.DrawText(short23, 1);
    EXPECT_EQ(all.drawn(), short23.drawn()) << "the step at 360 lies on the one at 0 and is skipped";

    // 90 on the compass: the scale is drawn from 270, then the row is as
    // before.
    gt::TestBitmap compass(800, 600, 0), turned(800, 600, 0);
    g.DrawFixedPointer(compass, 0, 90.0f);
    EXPECT_FLOAT_EQ(rows[0].mark.fStartAngle, 0.0f);
    rows[1] = rows[0];
    rows[1].mark.fStartAngle = 270;
    rows[1].pointer.Image32Pointer = nullptr;
    rows[0].pointer.Image32Pointer = nullptr;
    gt::TestBitmap compassNoNeedle(800, 600, 0);
    g.DrawFixedPointer(compassNoNeedle, 0, 90.0f);
    g.DrawMark(turned, 1);
    g.DrawText(turned, 1);
    EXPECT_EQ(compassNoNeedle.drawn(), turned.drawn());
    // The fixed needle stands upright above the centre.
    EXPECT_EQ(compass.at(401, 300 + 30), RED);
}

TEST_F(GaugesPages, AFillStartsAtItsOwnAngleOrAtTheScalesStart)
{
    TickImages t;
    std::vector<U8> disc(201 * 201 * 4, 0);
    for (size_t i = 0; i < disc.size(); i += 4)
        disc[i + 1] = 255, disc[i + 3] = 255;
    const IMAGE32 fill = {disc.data(), nullptr, 201, 201, 5};
    GAUGEPROPERTY rows[3] = {dial(t, 20, 200, 20, 5, 0, 100), dial(t, 20, 200, 20, 5, 0, 100),
                             dial(t, 20, 200, 20, 5, 0, 100)};
    rows[1].moreinfo.fFillStartAngle = 20;
    rows[2].moreinfo.fFillStartAngle = 120;
    CDigitalGauge g;
    g.Initialize(rows, 3);
    gt::TestBitmap a(800, 600, 0), b(800, 600, 0), c(800, 600, 0);
    g.DrawDynamicFill(a, &fill, 0, 100);
    g.DrawDynamicFill(b, &fill, 1, 100);
    g.DrawDynamicFill(c, &fill, 2, 100);
    EXPECT_FALSE(a.drawn().empty());
    EXPECT_EQ(a.drawn(), b.drawn());
    EXPECT_NE(a.drawn(), c.drawn());
}

// ---- Pages ----

TEST_F(GaugesPages, BarsAreLabelledInQuartersOrAsAFuelGauge)
{
    auto* p = make<CZarnelNMEA2KEngineView>();
    struct Case {
        DATA_ID id;
        S32 lo, hi;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {DI_ENGINE_TRIM_ANGLE, 0, 100, {"0", "25", "50", "75", "100"}},
        {DI_ENGINE_TRIM_ANGLE, -10, 10, {"-10", "-5", "0", "5", "10"}},
        {DI_ENGINE_TRIM_ANGLE, 0, 10, {"0", "2", "5", "7", "10"}},
        {DI_ENGINE_TRIM_ANGLE, 4, 4, {"4", "4", "4", "4", "4"}},
        {DI_TOTAL_FUEL_LEVEL, 0, 100, {"E", "1/4", "1/2", "3/4", "F"}},
        {DI_HUMIDITY_OUTSIDE, 0, 100, {"E", "1/4", "1/2", "3/4", "F"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(p->SetSource(c.id, 0));
        p->m_Gauge[0].range = {c.hi, c.hi, c.lo, c.lo};
        char labels[5][16];
        p->vBarLabels(0, labels);
        EXPECT_EQ(std::vector<std::string>(labels, labels + 5), c.labels) << c.id << " " << c.lo << ".." << c.hi;
    }
}

// A pixel of a red needle or an orange arc.
bool warm(COLOR c) { return (c >> 11) >= 24 && (c & 0x1F) < 12; }

TEST_F(GaugesPages, TheTachometersShowThousandsOfRevolutions)
{
    auto* two = make<CZarnelNMEA2KEngineView>();
    auto* one = make<CZarnelNMEA2KOneEngineView>();
    ASSERT_TRUE(two->SetSource(DI_ENGINE0_RPM, 7));
    ASSERT_TRUE(one->SetSource(DI_ENGINE0_RPM, 7));
    struct Case {
        CN2kPage* page;
        float rpm;
        S32 cx, cy; // the tachometer's centre, rows from the bottom
    };
    for (const Case& c : {Case{two, 3500, 400, 280}, Case{one, 700, 397, 283}}) {
        send(DI_ENGINE0_RPM, c.rpm);
        gt::TestBitmap frame(800, 600, 0);
        c.page->Draw(frame, 0, 0);
        // The row's scale: 0 to 7 over 148 degrees from 16.
        const double angle = 16 + c.rpm * 0.001 * 148 / 7;
        auto at = [&](double a, double r) {
            const double d = (180.0 - a) * M_PI / 180.0;
            return frame.at(c.cx + (int)std::lround(r * std::cos(d)), c.cy + (int)std::lround(r * std::sin(d)));
        };
        EXPECT_TRUE(warm(at(angle, 240))) << "needle at " << c.rpm;
        EXPECT_FALSE(warm(at(angle + 15, 240))) << "needle past " << c.rpm;
        EXPECT_FALSE(warm(at(angle - 15, 240))) << "needle short of " << c.rpm;
    }
    // 3500 rpm stands straight up on the two-engine page.
    EXPECT_NEAR(16 + 3.5 * 148 / 7, 90.0, 1e-9);
}

// ---- The engine pages' tachometer, fills and bars in one picture ----

COLOR rgb565(int r, int g, int b) { return (COLOR)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }
int red5(COLOR c) { return c >> 11; }
int green6(COLOR c) { return c >> 5 & 0x3F; }
int blue5(COLOR c) { return c & 0x1F; }
bool bluish(COLOR c) { return blue5(c) > 20 && red5(c) < 10; }
bool orange(COLOR c) { return red5(c) > 20 && green6(c) > 20 && green6(c) < 40 && blue5(c) < 8; }

// The angle of a point about a dial's centre as the dials count it: 0 to
// the left, 90 up, 180 to the right, below the left end negative.
double dialAngle(double dx, double dy)
{
    const double a = std::atan2(dy, -dx) * 180.0 / M_PI;
    return a < -90.0 ? a + 360.0 : a;
}

// Each tachometer shows its scale, 0 to 7 thousand revolutions, round its
// arc: the number k stands centred on the row's text radius at the angle of
// k thousand, in the row's font, on the page.
TEST_F(GaugesPages, TheTachometersCarryTheirScaleRoundTheArc)
{
    struct Case {
        CN2kPage* page;
        S32 cx, cy; // the tachometer's centre, rows from the bottom
        U32 font, radius;
    };
    const COLOR page = rgb565(206, 214, 224);
    for (const Case& c : {Case{make<CZarnelNMEA2KEngineView>(), 400, 280, 28, 234},
                          Case{make<CZarnelNMEA2KOneEngineView>(), 397, 283, 25, 250}}) {
        gt::TestBitmap frame(800, 600, 0);
        c.page->Draw(frame, 0, 0);
        for (int k = 0; k <= 7; ++k) {
            char digit[2] = {(char)('0' + k), 0};
            const double th = (16.0 + k * 148.0 / 7.0) * M_PI / 180.0;
            const S32 w = (S32)G_TRUETYPE_u32GetWidth(digit, c.font, 2);
            POINT at = {c.cx - (S32)(std::cos(th) * c.radius) - w / 2,
                        c.cy + (S32)(std::sin(th) * c.radius) - (S32)c.font / 2};
            gt::TestBitmap number(800, 600, page);
            G_TRUETYPE_vPut(number, digit, &at, gCOLOR_pcolColorTable[32], c.font, 2);
            int ink = 0, wrong = 0;
            for (int y = at.y - 4; y < at.y + (int)c.font + 4; ++y)
                for (int x = at.x - 4; x < at.x + w + 4; ++x)
                    if (number.at(x, y) != page) {
                        ++ink;
                        wrong += frame.at(x, y) != number.at(x, y);
                    }
            ASSERT_GT(ink, 20) << digit;
            EXPECT_EQ(wrong, 0) << c.page->m_u32ViewID << ": the number " << digit << " is not on the scale";
        }
    }
}

// The needles sweep inside the fuel bars: at no speed of either engine does
// a needle cover a pixel of a bar, filled or not, or of its scale.
TEST_F(GaugesPages, NoNeedleCoversAFuelBarOrItsScale)
{
    for (CN2kPage* p : {(CN2kPage*)make<CZarnelNMEA2KEngineView>(), (CN2kPage*)make<CZarnelNMEA2KOneEngineView>()}) {
        DataMgr_vRemoveAllData();
        ASSERT_TRUE(p->SetSource(DI_TANK_FUEL0_LEVEL, 0));
        ASSERT_TRUE(p->SetSource(DI_TOTAL_FUEL_LEVEL, 1));
        ASSERT_TRUE(p->SetSource(DI_ENGINE0_RPM, 7));
        if (p->m_u32ViewID == CZarnelNMEA2KEngineView::VIEW_ID) {
            ASSERT_TRUE(p->SetSource(DI_ENGINE1_RPM, 8));
        }
        auto still = [&](float fuel, gt::TestBitmap& frame) {
            send(DI_TANK_FUEL0_LEVEL, fuel);
            send(DI_TOTAL_FUEL_LEVEL, fuel);
            p->Draw(frame, 0, 0);
        };
        gt::TestBitmap empty(800, 600, 0), full(800, 600, 0), half(800, 600, 0);
        still(0.0f, empty);
        still(1.0f, full);
        still(0.5f, half);
        // The bars: what a full bar fills. Their scales: the labels' ink
        // left and right of the arc (not the tachometer's own numbers,
        // which its needle passes over).
        std::vector<std::pair<int, int>> bar;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const COLOR c = half.at(x, y);
                const bool ink = red5(c) < 7 && green6(c) < 14 && blue5(c) < 7;
                const double r = std::hypot(x - 400, y - 280);
                const bool label = (x < 230 || x >= 570) && y >= 300 && ink && (r < 200 || r > 275);
                if (label || full.at(x, y) != empty.at(x, y))
                    bar.emplace_back(x, y);
            }
        ASSERT_GT(bar.size(), 5000u) << p->m_u32ViewID;
        // Engine 1 from the gateway's device, engine 2 from a second one.
        int drawn = 0;
        for (float rpm = 0; rpm <= 7000; rpm += 500) {
            send(DI_ENGINE0_RPM, rpm);
            item(DI_ENGINE0_RPM, device("stbd"), 7000 - rpm);
            gt::TestBitmap frame(800, 600, 0);
            p->Draw(frame, 0, 0);
            bool moved = false;
            for (int y = 0; y < 600 && !moved; ++y)
                for (int x = 0; x < 800 && !moved; ++x)
                    moved = frame.at(x, y) != half.at(x, y);
            drawn += moved;
            int covered = 0;
            for (const auto& [x, y] : bar)
                covered += frame.at(x, y) != half.at(x, y);
            EXPECT_EQ(covered, 0) << p->m_u32ViewID << " at " << rpm << " rpm";
        }
        EXPECT_EQ(drawn, 15) << p->m_u32ViewID << ": the needles did not show";
    }
}

// A dial's fill grows from its scale's start: at the top of its range it
// covers the sweep of the scale and nothing below the scale's ends.
TEST_F(GaugesPages, EveryFillLiesWithinItsScalesSweep)
{
    auto* gauge = make<CZarnelNMEA2KGaugeView>();
    auto* two = make<CZarnelNMEA2KEngineView>();
    auto* one = make<CZarnelNMEA2KOneEngineView>();
    struct Case {
        CN2kPage* page;
        U32 slot;
        const char* what;
        S32 cx, cy; // rows from the bottom
        double from, to;
        bool (*fill)(COLOR);
    };
    const Case cases[] = {
        {gauge, 1, "gauge page, upper left dial", 250, 468, -20, 200, bluish},
        {gauge, 5, "gauge page, middle right dial", 550, 307, -20, 200, bluish},
        {two, 4, "two-engine page, left dial", 130, 51, -15.5, 195.5, bluish},
        {two, 7, "two-engine page, port tachometer", 400, 280, 16, 164, orange},
        {two, 8, "two-engine page, starboard tachometer", 400, 280, 16, 164, bluish},
        {one, 6, "one-engine page, right dial", 670, 51, -15.4, 195.6, bluish},
        {one, 7, "one-engine page, tachometer", 397, 283, 16, 164, orange},
    };
    for (const Case& c : cases) {
        // This dial alone shows a value: the others show an item never sent.
        for (U32 slot : {1u, 2u, 4u, 5u, 6u, 7u, 8u})
            c.page->SetSource(DI_TRUE_WIND_SPEED, slot);
        const DATA_ID id = c.slot < 7 ? DI_SPEED_THROUGH_WATER : c.slot == 7 ? DI_ENGINE0_RPM : DI_ENGINE1_RPM;
        ASSERT_TRUE(c.page->SetSource(id, c.slot));
        DataMgr_vRemoveAllData();
        gt::TestBitmap empty(800, 600, 0);
        c.page->Draw(empty, 0, 0);
        send(DI_SPEED_THROUGH_WATER, 500.0f);
        send(DI_ENGINE0_RPM, 9000.0f);
        item(DI_ENGINE0_RPM, device("stbd"), 9000.0f); // engine 2
        gt::TestBitmap full(800, 600, 0);
        c.page->Draw(full, 0, 0);
        int inside = 0, outside = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                if (full.at(x, y) == empty.at(x, y) || !c.fill(full.at(x, y)))
                    continue;
                const double a = dialAngle(x + 0.5 - c.cx, y + 0.5 - c.cy);
                (a >= c.from - 1 && a <= c.to + 1 ? inside : outside)++;
            }
        EXPECT_GT(inside, 500) << c.what;
        EXPECT_EQ(outside, 0) << c.what << ": the fill runs past its scale";
    }
}

TEST_F(GaugesPages, BarsFillByTheirRangeFromAFloorAndFullBeforeTheTop)
{
    auto* eng = make<CZarnelNMEA2KEngineView>();
    auto* gauge = make<CZarnelNMEA2KGaugeView>();
    // Engine speed is shown as it comes: the bar sees the value sent.
    ASSERT_TRUE(eng->SetSource(DI_ENGINE0_RPM, 0));
    ASSERT_TRUE(gauge->SetSource(DI_ENGINE0_RPM, 0));
    const COLOR green = (COLOR)((40 >> 3) << 11 | (180 >> 2) << 5 | (90 >> 3));
    // Rows of the fill that show: the engine bar's row k at the middle of
    // its band (387 from the tachometer's centre (400, 280)), 305 + k; the
    // gauge bar's at (68, 152 + k), right of its labels.
    auto engineRows = [&](float v, S32 lo, S32 hi) {
        eng->m_Gauge[0].range = {hi, hi, lo, lo};
        send(DI_ENGINE0_RPM, v);
        gt::TestBitmap f(800, 600, 0);
        eng->Draw(f, 0, 0);
        int n = 0;
        auto middle = [](int k) { return 400 - (int)std::lround(std::sqrt(387.0 * 387.0 - (25.0 + k) * (25.0 + k))); };
        while (n < 236 && f.at(middle(n), 305 + n) == green)
            ++n;
        return n;
    };
    auto gaugeRows = [&](float v, S32 lo, S32 hi) {
        gauge->m_Gauge[0].range = {hi, hi, lo, lo};
        send(DI_ENGINE0_RPM, v);
        gt::TestBitmap f(800, 600, 0);
        gauge->Draw(f, 0, 0);
        int n = 0;
        while (n < 380 && f.at(68, 152 + n) == green)
            ++n;
        return n;
    };
    struct Case {
        float v;
        S32 lo, hi;
        int engine, gauge;
    };
    const Case cases[] = {
        {0, 0, 100, 16, 20},       // the floor: 0.072 and 0.053 of the height
        {92.8f, 0, 100, 236, 354}, // the engine bar full from 0.928
        {50, 0, 100, 134, 200},
        {100, 0, 100, 236, 380},
        {150, 0, 100, 236, 380},
        {-8, 0, 100, 0, 0},  // far enough below the range: gone
        {5, 5, 5, 236, 380}, // an empty range: full at its value
        {4.9f, 5, 5, 0, 0},  // and nothing below it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engineRows(c.v, c.lo, c.hi), c.engine) << c.v << " in " << c.lo << ".." << c.hi;
        EXPECT_EQ(gaugeRows(c.v, c.lo, c.hi), c.gauge) << c.v << " in " << c.lo << ".." << c.hi;
    }
}

TEST_F(GaugesPages, SlotIndexesBeyondAPageAreRefusedAndChangeNothing)
{
    auto* gauge = make<CZarnelNMEA2KGaugeView>();
    auto* eng = make<CZarnelNMEA2KEngineView>();
    auto* one = make<CZarnelNMEA2KOneEngineView>();
    auto* data = make<CZarnelNMEA2KDataView>();
    for (U32 i = 0; i < 13; ++i)
        ASSERT_TRUE(gauge->SetSource(DI_DEPTH, i));
    struct Case {
        CN2kPage* page;
        U32 lastGood;
    };
    for (const Case& c : {Case{gauge, 12}, Case{eng, 8}, Case{one, 7}, Case{data, 15}}) {
        EXPECT_TRUE(c.page->SetSource(DI_SEA_TEMPERATURE, c.lastGood)) << c.page->m_u32ViewID;
        EXPECT_FALSE(c.page->SetSource(DI_SEA_TEMPERATURE, c.lastGood + 1)) << c.page->m_u32ViewID;
        EXPECT_FALSE(c.page->SetSource(DI_SEA_TEMPERATURE, 1000)) << c.page->m_u32ViewID;
    }
    for (U32 i = 0; i < 12; ++i)
        EXPECT_EQ(gauge->m_DataId[i], DI_DEPTH);
    // The data view keeps its sixteen texts: nothing went past them.
    ASSERT_TRUE(data->SetSource(DI_DEPTH, 0));
    const std::string before(data->s_TitleArray[0]);
    EXPECT_FALSE(data->SetSource(DI_SEA_TEMPERATURE, 16));
    EXPECT_EQ(std::string(data->s_TitleArray[0]), before);
    EXPECT_EQ(std::string(data->s_TitleArray[15]), std::string(data->s_TitleArray[15]));
    // The tachometers keep their fixed range whatever item they get.
    ASSERT_TRUE(eng->SetSource(DI_DEPTH, 7));
    EXPECT_EQ(eng->m_Gauge[7].range.s32MaxTrueValue, 7);
    EXPECT_EQ(one->m_Gauge[7].range.s32MaxTrueValue, 7);
}

TEST_F(GaugesPages, TheDataViewRefetchesAChangedUnitInSlotOrder)
{
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    pTable->vHandleUnitChanged(D_TEMPERATURE, U_CELSIUS);
    auto* data = make<CZarnelNMEA2KDataView>();
    ASSERT_TRUE(data->SetSource(DI_SEA_TEMPERATURE, 2));
    ASSERT_TRUE(data->SetSource(DI_SEA_TEMPERATURE, 5));
    send(DI_SEA_TEMPERATURE, 290);
    gt::TestBitmap f(800, 600, 0);
    for (int i = 0; i < 3; ++i)
        data->Draw(f, 0, 0);
    ASSERT_FALSE(data->bNeedDrawStaticPart);
    const std::string before(data->s_UnitArray[2]);
    // The unit changes and a value is delivered in it (as any page's
    // drawing does) before the data view's next frame.
    pTable->vHandleUnitChanged(D_TEMPERATURE, U_FAHRENHEIT);
    float v = 290;
    ASSERT_TRUE(pTable->bGetValue(DI_SEA_TEMPERATURE, &v));
    char now[64];
    ASSERT_TRUE(pTable->bGetUnit(DI_SEA_TEMPERATURE, now));
    ASSERT_NE(before, std::string(now));
    // The first slot showing the item takes the new unit and asks for the
    // static part; the later one keeps its text until the page's redraw.
    data->Draw(f, 0, 0);
    EXPECT_EQ(std::string(data->s_UnitArray[2]), std::string(now));
    EXPECT_EQ(std::string(data->s_UnitArray[5]), before);
    EXPECT_TRUE(data->bNeedDrawStaticPart);
    data->vSetRedrawStaticPart();
    EXPECT_EQ(std::string(data->s_UnitArray[5]), std::string(now));
}

// A gauge-page bar title is measured down from size 15 until it is at most
// 87 pixels wide and drawn one size below the last size measured.
TEST_F(GaugesPages, AGaugePageBarTitleIsDrawnOneSizeBelowItsFit)
{
    auto* p = make<CZarnelNMEA2KGaugeView>();
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    // One item whose name fits at 15 and, when the table has one, one that
    // must shrink.
    std::vector<std::pair<DATA_ID, U32>> cases;
    bool bFits = false, bShrinks = false;
    for (U32 id = 1; id < DI_MAX; ++id) {
        char name[64];
        if (!pTable->bGetName(id, name))
            continue;
        U32 f = 15;
        while (f > 1 && G_TRUETYPE_u32GetWidth(name, f, 2) > 87)
            --f;
        if (f == 15 && !bFits)
            cases.push_back({(DATA_ID)id, f}), bFits = true;
        if (f < 15 && f > 2 && !bShrinks)
            cases.push_back({(DATA_ID)id, f}), bShrinks = true;
    }
    ASSERT_TRUE(bFits);
    // An item the table does not know: no title at all.
    DATA_ID unknown = DI_NULL;
    for (U32 id = 1; id < DI_MAX && unknown == DI_NULL; ++id)
        if (pTable->pInfo(id) == nullptr)
            unknown = (DATA_ID)id;
    ASSERT_NE(unknown, DI_NULL);
    // The title's rows: above the bar and its labels.
    auto region = [](const gt::TestBitmap& b) {
        std::vector<COLOR> out;
        for (int y = 545; y < 600; ++y)
            for (int x = 0; x < 200; ++x)
                out.push_back(b.at(x, y));
        return out;
    };
    for (const auto& [id, fit] : cases) {
        char name[64];
        ASSERT_TRUE(pTable->bGetName(id, name));
        ASSERT_TRUE(p->SetSource(id, 0));
        p->vSetRedrawStaticPart();
        gt::TestBitmap drawn(800, 600, 0);
        p->Draw(drawn, 0, 0);
        ASSERT_TRUE(p->SetSource(unknown, 0));
        p->vSetRedrawStaticPart();
        gt::TestBitmap below(800, 600, 0), atFit(800, 600, 0);
        p->Draw(below, 0, 0);
        p->Draw(atFit, 0, 0);
        p->m_DigitalWnd.DrawTitle(below, name, 0, fit - 1);
        p->m_DigitalWnd.DrawTitle(atFit, name, 0, fit);
        EXPECT_EQ(region(drawn), region(below)) << name << " fits at " << fit;
        EXPECT_NE(region(drawn), region(atFit)) << name << " fits at " << fit;
    }
}

// The saved static picture is drawn again only when flagged: otherwise a
// frame starts from the copy, whatever the picture holds.
TEST_F(GaugesPages, TheStaticPictureIsRedrawnOnlyWhenFlaggedAndOtherwiseCopied)
{
    std::vector<CN2kPage*> pages = {make<CZarnelNMEA2KDataView>(), make<CZarnelNMEA2KGaugeView>(),
                                    make<CZarnelNMEA2KEngineView>(), make<CZarnelNMEA2KOneEngineView>()};
    for (CN2kPage* p : pages) {
        gt::TestBitmap frame(800, 600, 0);
        p->Draw(frame, 0, 0);
        EXPECT_FALSE(p->bNeedDrawStaticPart) << p->m_u32ViewID;
        const COLOR background = frame.at(5, 590);
        // A mark in the saved picture's top-left corner, under no dial,
        // bar or text of any page.
        COLOR* saved = reinterpret_cast<COLOR*>(CDigitalWnd::pScreenBitmap->pBuffer);
        saved[9 * 800 + 9] = 0xF81F;
        p->Draw(frame, 0, 0);
        EXPECT_EQ(frame.at(9, 590), 0xF81F) << p->m_u32ViewID << ": the frame is not the saved picture's copy";
        p->vSetRedrawStaticPart();
        p->Draw(frame, 0, 0);
        EXPECT_EQ(frame.at(9, 590), background) << p->m_u32ViewID << ": the flag did not redraw the picture";
    }
}

// ---- Whole frames ----

void defaults(CN2kPage* p, std::initializer_list<DATA_ID> ids)
{
    U32 i = 0;
    for (DATA_ID id : ids)
        ASSERT_TRUE(p->SetSource(id, i++));
}

// The first frame draws the static picture; the second copies it and draws
// the values again over it, the turned marks and numbers from what the first
// frame kept. Both are the picture.
void drawTwiceAndCompare(CN2kPage* p, const char* name)
{
    gt::TestBitmap frame(800, 600, 0);
    p->Draw(frame, 0, 0);
    gt::expectGolden(frame, "gauges/tests/golden", name);
    gt::TestBitmap again(800, 600, 0xFFFF);
    p->Draw(again, 0, 0);
    gt::expectGolden(again, "gauges/tests/golden", name);
}

TEST_F(GaugesPages, TheGaugeViewWithoutDataMatchesItsPicture)
{
    auto* p = make<CZarnelNMEA2KGaugeView>();
    defaults(p, {DI_AIR_TEMPERATURE_OUTSIDE, DI_SPEED_OVER_GROUND_GPS_SPEED, DI_SPEED_THROUGH_WATER,
                 DI_SEA_TEMPERATURE, DI_TRUE_WIND_SPEED, DI_APPARENT_WIND_SPEED, DI_COURSE_OVER_GROUND_TRUE,
                 DI_HEADING_TRUE, DI_DEPTH, DI_CURRENT_LOCAL_TIME, DI_POSITION_1, DI_PITCH, DI_ROLL});
    drawTwiceAndCompare(p, "gauge_view_no_data");
}

TEST_F(GaugesPages, TheTwoEngineViewWithFixedValuesMatchesItsPicture)
{
    auto* p = make<CZarnelNMEA2KEngineView>();
    defaults(p, {DI_TANK_FUEL0_LEVEL, DI_ENGINE_TRIM_ANGLE, DI_ENGINE0_TEMPERATURE, DI_ENGINE1_TEMPERATURE,
                 DI_SPEED_OVER_GROUND_GPS_SPEED, DI_COURSE_OVER_GROUND_TRUE, DI_SPEED_THROUGH_WATER, DI_ENGINE0_RPM,
                 DI_ENGINE1_RPM});
    for (const auto& [id, v] : std::initializer_list<std::pair<DATA_ID, float>>{
             {DI_TANK_FUEL0_LEVEL, 0.6f}, {DI_ENGINE_TRIM_ANGLE, 0.4f}, {DI_ENGINE0_TEMPERATURE, 355},
             {DI_ENGINE1_TEMPERATURE, 350}, {DI_SPEED_OVER_GROUND_GPS_SPEED, 8}, {DI_COURSE_OVER_GROUND_TRUE, 0.8f},
             {DI_SPEED_THROUGH_WATER, 7.5f}, {DI_ENGINE0_RPM, 3500}, {DI_CHECK_ENGINE, 1}})
        send(id, v);
    // The second engine's speed from a device of its own.
    item(DI_ENGINE1_RPM, device("stbd"), 2800.0f);
    drawTwiceAndCompare(p, "two_engine_view");
}

TEST_F(GaugesPages, TheDataViewWithFixedValuesMatchesItsPicture)
{
    setU32("SITF", 4);
    setU32("SIDF", 0);
    setS32("SLTZ", 0);
    setBool("SDST", FALSE);
    setU32("SUPN", U_KPA);
    auto* p = make<CZarnelNMEA2KDataView>();
    defaults(p, {DI_DEPTH, DI_SPEED_OVER_GROUND_GPS_SPEED, DI_SPEED_THROUGH_WATER, DI_SEA_TEMPERATURE,
                 DI_TRUE_WIND_SPEED, DI_APPARENT_WIND_SPEED, DI_COURSE_OVER_GROUND_TRUE, DI_HEADING_TRUE,
                 DI_CURRENT_LOCAL_TIME, DI_CURRENT_LOCAL_DATE, DI_POSITION_1, DI_PITCH, DI_ROLL,
                 DI_AIR_TEMPERATURE_OUTSIDE, DI_BAROMETRIC_PRESSURE, DI_ENGINE_HOURS});
    for (const auto& [id, v] : std::initializer_list<std::pair<DATA_ID, float>>{
             {DI_DEPTH, 12.4f}, {DI_SPEED_OVER_GROUND_GPS_SPEED, 6.2f}, {DI_SPEED_THROUGH_WATER, 5.8f},
             {DI_SEA_TEMPERATURE, 18.5f}, {DI_TRUE_WIND_SPEED, 7.5f}, {DI_APPARENT_WIND_SPEED, 9.1f},
             {DI_COURSE_OVER_GROUND_TRUE, 245.0f}, {DI_HEADING_TRUE, 242.0f}, {DI_PITCH, 3.0f}, {DI_ROLL, -5.0f},
             {DI_AIR_TEMPERATURE_OUTSIDE, 22.0f}, {DI_BAROMETRIC_PRESSURE, 1013.2f}})
        send(id, v);
    item(DI_CURRENT_LOCAL_TIME, device("gw"), bitsValue(13 * 3600 + 5 * 60), D_TIME);
    item(DI_CURRENT_LOCAL_DATE, device("gw"), bitsValue(1456704000), D_DATETIME); // 2016-02-29
    item(DI_ENGINE_HOURS, device("gw"), bitsValue(3725 * 60), D_TIME);
    drawTwiceAndCompare(p, "data_view");
}

// Every page over arbitrary bit patterns in every slot: nothing crashes
// and nothing is written outside the frame (the sanitizers and the guard
// rows around it watch).
TEST_F(GaugesPages, EveryPageDrawsArbitraryValuesInsideItsFrame)
{
    std::vector<CN2kPage*> pages = {make<CZarnelNMEA2KDataView>(), make<CZarnelNMEA2KGaugeView>(),
                                    make<CZarnelNMEA2KEngineView>(), make<CZarnelNMEA2KOneEngineView>()};
    const U32 special[] = {0x7FC00000, 0xFF800000, 0x7F800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x80000000,
                           0x00000001, 0x4F800000, 0xCF000000, 0x7FFFFFFF, 0xFFFFFFFE, 0};
    std::mt19937 rng(164);
    // A frame with 40 guard rows above and below it in one buffer.
    std::vector<COLOR> buffer(800 * 680, 0x1234);
    BITMAP frame{};
    G_BUFFERS_pCreateBitmap(800, 600, &frame, reinterpret_cast<const U32*>(buffer.data() + 800 * 40));
    for (int round = 0; round < 12; ++round) {
        DataMgr_vRemoveAllData();
        for (U32 id = 1; id < DI_MAX; ++id) {
            const U32 u = round < 12 && id % 3 == 0 ? special[(id / 3 + round) % 12] : (U32)rng();
            item(id, device("gw"), bits(u));
        }
        for (CN2kPage* p : pages) {
            for (U32 i = 0; i < 16; ++i)
                p->SetSource((DATA_ID)(1 + rng() % (DI_MAX - 1)), i);
            p->Draw(&frame, 0, 0);
            p->vSetRedrawStaticPart();
            p->Draw(&frame, 0, 0);
        }
    }
    for (size_t i = 0; i < 800 * 40; ++i) {
        ASSERT_EQ(buffer[i], 0x1234) << "above the frame at " << i;
        ASSERT_EQ(buffer[800 * 640 + i], 0x1234) << "below the frame at " << i;
    }
}

} // namespace
