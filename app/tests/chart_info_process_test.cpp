// The chart object info page of the whole unit, as a person reaches it: the
// card that "make run" lays, the simulator chosen in the start-up menu, VIEW
// until the chart fills the page.
//
// - Cursor keys move the chart cursor onto the harbour's red channel buoy:
//   the cursor's latitude and longitude are read off the cursor readout at
//   the top of the page, and each key steers it closer.
// - INFO opens "Chart Info": the cursor's position and the sentence of the
//   buoy with its light and topmark, each line whole inside the list box.
//   The description lines, from the buoy's sentence down, are drawn as
//   their golden picture shows them.
// - With French chosen under "Language" in the main menu's "Setup" tab,
//   the same page reads the buoy, its light and its topmark in French, as
//   its own golden picture shows them.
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
#include <png.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <regex>
#include <thread>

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
// column. A French unit writes west "O".
std::optional<POSITION> cursorReadout(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return std::nullopt;
    static const std::regex re("([NSEWO])([0-9]{2,3})([0-9]{2}\\.[0-9]{3})");
    auto degrees = [&](U32 top) -> std::optional<double> {
        const std::string s = vt::readText(shot, vt::Box{0, top, 295, 24}, {pageFont()}, "0123456789.NSEWO");
        std::smatch m;
        if (!std::regex_search(s, m, re))
            return std::nullopt;
        const double d = std::stod(m[2]) + std::stod(m[3]) / 60.0;
        return m[1] == "S" || m[1] == "W" || m[1] == "O" ? -d : d;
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

// The page's list box sets its lines 23 pixels apart.
constexpr U32 LINE_PITCH = 23;

// The first `lines` description lines of the page, those of the object
// group under the cursor, below the cursor's position (whose digits depend
// on where the cursor stopped), compared pixel for pixel with
// app/tests/golden/NAME.png. With VONDREL_UPDATE_GOLDEN=1 the picture
// drawn replaces the golden.
void expectDescriptionGolden(const gt::Rgb& shot, U32 lines, const char* name)
{
    ASSERT_EQ(shot.width, 800u);
    const auto longitude = vt::findText(shot, "Longitude", pageFont(), LIST_BOX);
    ASSERT_TRUE(longitude.has_value()) << "no longitude line";
    const U32 top = longitude->y + longitude->height + 3;
    const U32 bottom = top + lines * LINE_PITCH;
    ASSERT_LE(bottom, LIST_BOX.y + LIST_BOX.height);
    gt::Rgb drawn;
    drawn.width = LIST_BOX.width;
    drawn.height = bottom - top;
    for (U32 y = top; y < bottom; ++y) {
        const U8* row = px(shot, LIST_BOX.x, y);
        drawn.data.insert(drawn.data.end(), row, row + 3 * (size_t)LIST_BOX.width);
    }
    auto write = [&](const std::string& path) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = drawn.width;
        image.height = drawn.height;
        image.format = PNG_FORMAT_RGB;
        const bool ok = png_image_write_to_file(&image, path.c_str(), 0, drawn.data.data(), 0, nullptr) != 0;
        png_image_free(&image);
        return ok;
    };
    const std::string golden = vt::sourcePath(std::string("app/tests/golden/") + name + ".png");
    const char* update = std::getenv("VONDREL_UPDATE_GOLDEN");
    if (update != nullptr && update[0] == '1') {
        ASSERT_TRUE(write(golden)) << golden;
    }
    const gt::Rgb expected = gt::readPng(golden);
    const std::string actual = vt::buildPath(std::string(name) + ".actual.png");
    if (expected.width != drawn.width || expected.height != drawn.height || expected.data != drawn.data) {
        write(actual);
        ADD_FAILURE() << "the description lines differ from " << golden << " (" << expected.width << "x"
                      << expected.height << " there, " << drawn.width << "x" << drawn.height
                      << " here); the lines drawn are in " << actual;
    }
}

// Whether two snapshots show the same list box.
bool sameListBox(const gt::Rgb& a, const gt::Rgb& b)
{
    if (a.width != 800 || b.width != 800 || a.height != b.height)
        return false;
    for (U32 y = LIST_BOX.y; y < LIST_BOX.y + LIST_BOX.height; ++y)
        if (std::memcmp(px(a, LIST_BOX.x, y), px(b, LIST_BOX.x, y), 3 * (size_t)LIST_BOX.width) != 0)
            return false;
    return true;
}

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

    // INFO on the buoy under the cursor: the page once its title shows,
    // nothing is being retrieved and its list box has stood still for a
    // moment (the sentence lines come after the position).
    gt::Rgb infoPage()
    {
        tap(keypad_, DKEY_INFO);
        gt::Rgb shot, before;
        const bool shown = waitFor(
            [&] {
                before = shot;
                shot = snapshot(root_);
                return titleShows(shot) && pageShows(shot, "Longitude") &&
                       !pageShows(shot, "Retrieving Data", {0, 0, 800, 600}) && sameListBox(before, shot);
            },
            seconds(30), milliseconds(500));
        EXPECT_TRUE(shown) << "no page for the buoy " << keepShot(root_, "info_page") << "\n" << unit_->out();
        return shot;
    }

    // MENU twice: the main menu; east to its "Setup" tab, south to
    // "Language", east until it reads "French"; MENU closes the menu.
    void chooseFrench()
    {
        ASSERT_NO_FATAL_FAILURE(openMainMenu(root_, keypad_));
        bool setup = false;
        for (int i = 0; i < 6 && !setup; ++i) {
            tap(keypad_, DKEY_CURSOR_RIGHT);
            setup = waitFor(
                [&] {
                    const gt::Rgb shot = snapshot(root_);
                    return onWhite(shot, gt::inkOf("Setup", &vondrel_11x14_font_def)) ||
                           vt::findText(shot, "Language", &vondrel_16x17_font_def, {0, 30, 800, 540}).has_value();
                },
                milliseconds(3000), milliseconds(200));
        }
        ASSERT_TRUE(setup) << "no \"Setup\" tab " << keepShot(root_, "info_setup");
        std::this_thread::sleep_for(milliseconds(800));
        ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Language", 16))
            << "no \"Language\" under \"Setup\" " << keepShot(root_, "info_language");
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        bool french = false;
        for (int i = 0; i < 12 && !french; ++i) {
            tap(keypad_, DKEY_CURSOR_RIGHT);
            french = waitFor(
                [&] {
                    const gt::Rgb shot = snapshot(root_);
                    for (const FONT_DEF* font : {&vondrel_11x14_font_def, &vondrel_16x17_font_def})
                        if (vt::findText(shot, "French", font, {0, 30, 800, 540}).has_value())
                            return true;
                    return false;
                },
                milliseconds(2000), milliseconds(200));
        }
        ASSERT_TRUE(french) << "\"Language\" never read \"French\" " << keepShot(root_, "info_french");
        std::this_thread::sleep_for(milliseconds(500));
        tap(keypad_, DKEY_MENU);
        ASSERT_TRUE(waitFor([&] { return menuPixels(snapshot(root_)) < 2000; }, seconds(10)))
            << "the menu stayed " << keepShot(root_, "info_menu");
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

    gt::Rgb shot = infoPage();
    ASSERT_FALSE(HasFailure());
    keepShot(root_, "info_page");
    // Each line whole inside the list box: its position, then the buoy,
    // "having" its light, and its topmark's sentence.
    for (const char* line : {"Latitude: N 50", "Longitude: W 001", "Red lateral buoy (can,", "i.e.cylindrical shape)",
                             "having light. Red", "topmark; shape: cylinder", "(can)."})
        EXPECT_TRUE(pageShows(shot, line)) << line << " " << keepShot(root_, "info_page");
    expectDescriptionGolden(shot, 5, "info_buoy_en");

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

TEST_F(ChartInfoUnit, WithFrenchChosenTheBuoysPageReadsInFrench)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheChart());
    ASSERT_NO_FATAL_FAILURE(chooseFrench());
    ASSERT_NO_FATAL_FAILURE(cursorTo(buoy()));
    const gt::Rgb shot = infoPage();
    ASSERT_FALSE(HasFailure());
    keepShot(root_, "info_page_fr");
    EXPECT_FALSE(pageShows(shot, "Red lateral buoy (can,")) << keepShot(root_, "info_page_fr");
    expectDescriptionGolden(shot, 4, "info_buoy_fr");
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
