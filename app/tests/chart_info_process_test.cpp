// The chart object info page of the whole unit, as a person reaches it: the
// card that "make run" lays, the simulator chosen in the start-up menu, VIEW
// until the chart fills the page.
//
// - Cursor keys move the chart cursor onto the harbour's red channel buoy:
//   the cursor's latitude and longitude are read off the cursor readout at
//   the top of the page, and each key steers it closer.
// - INFO opens "Chart Info": the cursor's position and the sentence of the
//   buoy with its light and topmark, each line whole inside the list box.
// - EXIT closes the page and the chart shows again where it stood.
// - On the harbour's port, INFO lists the port with its telephone number
//   and its services under their groups, read from the card's
//   port-services file.
// - On the harbour's harmonic tide station, and on its standard port, INFO
//   lists the day's high and low waters the tide library predicts from the
//   station's item.
#include "app/tests/chart_view_driving.h"

#include "chart_sdk/geodesy/nv_conv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>

namespace {

using namespace cvd;

// The run card's harbour drawing is centred on its "--at" position; the red
// can of the channel entrance stands 45 cells of 8 m west of the middle.
POSITION buoy()
{
    const POSITION at = {50.680929, -1.052964};
    POINT mm = {0, 0};
    nv_DegrToMeter(&at, &mm);
    const POINT can = {mm.x - 45 * 8, mm.y};
    POSITION pos = {};
    nv_MeterToDegr(&can, &pos);
    return pos;
}

// The run card's port ("--site 1,X,Y", Mercator metres).
POSITION port()
{
    const POINT mm = {-118420, 6533984};
    POSITION pos = {};
    nv_MeterToDegr(&mm, &pos);
    return pos;
}

// The run card's tide stations ("--site 5,X,Y"): the harmonic one, then the
// standard port.
POSITION tideStation(bool standardPort = false)
{
    const POINT mm = standardPort ? POINT{-117100, 6531200} : POINT{-115720, 6532384};
    POSITION pos = {};
    nv_MeterToDegr(&mm, &pos);
    return pos;
}

const FONT_DEF* pageFont() { return std_16x17_font_def_ptr.load(); }

// The cursor's position as the readout shows it: latitude over longitude,
// hemisphere, degrees and minutes ("N 50°40.856'") in the readout's left
// column.
std::optional<POSITION> cursorReadout(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return std::nullopt;
    static const std::regex re("([NSEW])([0-9]{2,3})([0-9]{2}\\.[0-9]{3})");
    auto degrees = [&](U32 top) -> std::optional<double> {
        const std::string s = vt::readText(shot, vt::Box{0, top, 295, 24}, {pageFont()}, "0123456789.NSEW");
        std::smatch m;
        if (!std::regex_search(s, m, re))
            return std::nullopt;
        const double d = std::stod(m[2]) + std::stod(m[3]) / 60.0;
        return m[1] == "S" || m[1] == "W" ? -d : d;
    };
    const auto lat = degrees(0), lon = degrees(22);
    if (!lat || !lon)
        return std::nullopt;
    return POSITION{*lat, *lon};
}

// Metres east and north from a to b.
std::pair<double, double> metres(const POSITION& a, const POSITION& b)
{
    const double perMinute = 1852.0;
    return {(b.lon - a.lon) * 60.0 * perMinute * std::cos(a.lat * M_PI / 180.0), (b.lat - a.lat) * 60.0 * perMinute};
}

// The page's list box (x from the left, y from the top): 364 x 217 of
// background inside the frames.
constexpr vt::Box LIST_BOX = {218, 191, 364, 217};

bool pageShows(const gt::Rgb& shot, const char* text, vt::Box region = LIST_BOX)
{
    return shot.width == 800 && vt::findText(shot, text, pageFont(), region).has_value();
}

bool titleShows(const gt::Rgb& shot) { return pageShows(shot, "Chart Info", vt::Box{215, 144, 370, 36}); }

class ChartInfoUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    // The simulator with the chart alone on the page, the harbour drawn
    // under the boat, and the navigation's notes gone (a note takes the
    // next key).
    void startOnTheChart()
    {
        ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
        ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
        ASSERT_TRUE(waitFor([&] { return !alarmShowing(unit_->out(), 31); }, seconds(60), milliseconds(250)))
            << "the navigation's note stayed\n"
            << unit_->out();
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        gt::Rgb shot;
        ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = snapshot(root_)); }, seconds(60)))
            << keepShot(root_, "info_harbour") << " " << harbourSummary(shot);
    }

    // Cursor keys until the readout puts the cursor within a few metres of
    // the target: each key moves it a pixel of the chart, and waits until
    // the readout shows the move.
    void cursorTo(const POSITION& target)
    {
        std::optional<POSITION> now;
        gt::Rgb shot;
        // The first key makes the cursor active on the boat.
        tap(keypad_, DKEY_CURSOR_LEFT);
        ASSERT_TRUE(waitFor([&] { return (now = cursorReadout(shot = snapshot(root_))).has_value(); }, seconds(20)))
            << "no cursor readout " << keepShot(root_, "info_readout");
        double step = 0.0; // metres a key moved the cursor, the largest seen
        for (int keys = 0; keys < 600; ++keys) {
            const auto [east, north] = metres(*now, target);
            const double near = std::max(4.0, step * 0.6);
            if (std::fabs(east) <= near && std::fabs(north) <= near)
                return;
            DKEY_ID key = DKEY_CURSOR_LEFT;
            if (std::fabs(east) >= std::fabs(north))
                key = east > 0 ? DKEY_CURSOR_RIGHT : DKEY_CURSOR_LEFT;
            else
                key = north > 0 ? DKEY_CURSOR_UP : DKEY_CURSOR_DOWN;
            const POSITION before = *now;
            tap(keypad_, key);
            ASSERT_TRUE(waitFor(
                [&] {
                    now = cursorReadout(snapshot(root_));
                    return now && (now->lat != before.lat || now->lon != before.lon);
                },
                seconds(10), milliseconds(100)))
                << "the cursor did not move " << keepShot(root_, "info_stuck");
            const auto [e, n] = metres(before, *now);
            step = std::max(step, std::hypot(e, n));
        }
        FAIL() << "the cursor never reached the buoy " << keepShot(root_, "info_far");
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(ChartInfoUnit, InfoOnTheHarbourBuoyShowsItsPageAndExitClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheChart());
    ASSERT_NO_FATAL_FAILURE(cursorTo(buoy()));
    keepShot(root_, "info_on_buoy");

    tap(keypad_, DKEY_INFO);
    gt::Rgb shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            return titleShows(shot) && pageShows(shot, "Red lateral buoy (can,") &&
                   !pageShows(shot, "Retrieving Data", {0, 0, 800, 600});
        },
        seconds(30)))
        << "no page for the buoy " << keepShot(root_, "info_page") << "\n"
        << unit_->out();
    keepShot(root_, "info_page");
    // Each line whole inside the list box: its position, then the buoy,
    // "having" its light, and its topmark's sentence.
    for (const char* line : {"Latitude: N 50", "Longitude: W 001", "Red lateral buoy (can,", "i.e.cylindrical shape)",
                             "having light. Red", "topmark; shape: cylinder", "(can)."})
        EXPECT_TRUE(pageShows(shot, line)) << line << " " << keepShot(root_, "info_page");

    tap(keypad_, DKEY_EXIT);
    EXPECT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            const Harbour h = harbourAround(shot, 400, 300);
            return !titleShows(shot) && !pageShows(shot, "Longitude: W 001") && h.land + h.shallow >= 300;
        },
        seconds(10)))
        << "EXIT left the page " << keepShot(root_, "info_exit");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

TEST_F(ChartInfoUnit, InfoOnThePortListsItsTelephoneAndServices)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheChart());
    ASSERT_NO_FATAL_FAILURE(cursorTo(port()));
    tap(keypad_, DKEY_INFO);
    gt::Rgb shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            return titleShows(shot) && !pageShows(shot, "Retrieving Data", {0, 0, 800, 600});
        },
        seconds(30)))
        << "no page for the port " << keepShot(root_, "info_port") << "\n"
        << unit_->out();
    // The lines of tools/run_services.txt, in page order: the list scrolls
    // down a line a key.
    const std::vector<const char*> lines = {"PORT: Port 1", "TEL: 023 9258 4101", "Fuel", "Diesel", "Petrol",
                                            "Repairs", "Hull works"};
    size_t seen = 0;
    for (int keys = 0; keys < 40 && seen < lines.size(); ++keys) {
        shot = snapshot(root_);
        while (seen < lines.size() && pageShows(shot, lines[seen]))
            ++seen;
        if (seen < lines.size())
            tap(keypad_, DKEY_CURSOR_DOWN);
    }
    EXPECT_EQ(seen, lines.size()) << "missing: " << (seen < lines.size() ? lines[seen] : "") << " "
                                  << keepShot(root_, "info_port");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

// INFO on a tide station: its page lists the day's high and low waters.
class ChartInfoTides : public ChartInfoUnit, public ::testing::WithParamInterface<bool> {};

TEST_P(ChartInfoTides, InfoOnTheStationListsTheDaysHighAndLowWaters)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheChart());
    ASSERT_NO_FATAL_FAILURE(cursorTo(tideStation(GetParam())));
    tap(keypad_, DKEY_INFO);
    gt::Rgb shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            return titleShows(shot) && !pageShows(shot, "Retrieving Data", {0, 0, 800, 600});
        },
        seconds(30)))
        << "no page for the tide station " << keepShot(root_, "info_tide") << "\n"
        << unit_->out();
    // The card names its sites by their kind and number.
    const char* name = GetParam() ? "TIDE STATION: Tide 3" : "TIDE STATION: Tide 2";
    bool named = false, high = false, low = false;
    for (int keys = 0; keys < 30 && !(named && high && low); ++keys) {
        shot = snapshot(root_);
        named = named || pageShows(shot, name);
        high = high || pageShows(shot, "High Tide", {0, 0, 800, 600});
        low = low || pageShows(shot, "Low Tide", {0, 0, 800, 600});
        if (!(named && high && low))
            tap(keypad_, DKEY_CURSOR_DOWN);
    }
    EXPECT_TRUE(named) << name << " " << keepShot(root_, "info_tide");
    EXPECT_TRUE(high && low) << keepShot(root_, "info_tide");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

INSTANTIATE_TEST_SUITE_P(HarmonicAndStandardPort, ChartInfoTides, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "StandardPort" : "Harmonic";
                         });

} // namespace
