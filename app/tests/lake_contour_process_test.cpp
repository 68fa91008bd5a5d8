// Following a lake contour in the whole unit: the lake "make run" lays
// around the simulation's start, on a card in slot 0 marked for contour
// following, the run's chart card in slot 1. A PC tool on port 3 (the far
// end of a socat pseudo-terminal pair) turns the motor's navigation on
// ("IPNE" 1); no motor is on the wire.
//
// - Cursor keys take the cursor from the boat to the 10 feet ring around
//   it; GOTO there offers "Follow the Contour", which shows the pick's two
//   directions, and "Navigate to Start" hands the ring's track to the motor
//   link: the log says so, and the chart draws the ring's highlight and
//   the followed track.
// - Zoomed in, INFO on the lake's water lists its depth in the unit's
//   depth unit: metres on this metric unit, though the card keeps feet.
#include "app/tests/chart_view_driving.h"
#include "testing/t_pc_port.h"
#include "testing/t_tool.h"

#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/latlong_utm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

using namespace cvd;

bool waitForFile(const std::string& path, int ms)
{
    return waitFor([&] { return vt::fileExists(path); }, milliseconds(ms), milliseconds(20));
}

class LakeContourUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
        pc_.close();
    }

    // The pseudo-terminal pair: the unit's port 3 and the PC's end.
    void wirePort3()
    {
        vt::makeDirs(root_.at("/dev"));
        vt::makeDirs(root_.at("/tmp"));
        socat_ = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO3"), "pty,raw,echo=0,link=" + pcEnd()});
        ASSERT_TRUE(waitForFile(root_.at("/dev/ttyO3"), 10000) && waitForFile(pcEnd(), 10000)) << socat_->err();
    }
    std::string pcEnd() const { return root_.at("/tmp/pc"); }

    // The run lake, its card marked for contour following, in slot 0
    // beside the run's chart card in slot 1.
    void insertLake()
    {
        ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
        char features[64];
        snprintf(features, sizeof features, "\nfeatures 0x%08X 0\n", (unsigned)CL_FEATURE_FTC);
        const std::string description = root_.at("/tmp/lake.txt");
        ASSERT_TRUE(vt::writeFile(description, vt::readFile(vt::sourcePath("tools/run_lake.txt")) + features));
        const std::string card = vt::makeCard(root_.path(), "lake");
        const vt::ProcResult r = vt::runProcess({vt::buildPath("tools/vondrel-lakecard"), description, card});
        ASSERT_EQ(r.status, 0) << r.err;
        vt::insertCard(root_.path(), 0, card);
    }

    // The PC tool turns the motor's navigation on and closes the connection.
    void enableMotorNavigation()
    {
        ASSERT_TRUE(pc_.open(pcEnd()));
        ASSERT_TRUE(pc_.connect(60000)) << "no answer to #T\n" << unit_->out();
        const std::string ack = pc_.ask("#sIPNE0x00000001\r", "#ACK\n\r", 5000);
        ASSERT_NE(ack.find("#ACK\n\r"), std::string::npos) << "no #ACK to s: \"" << ack << "\"";
        pc_.ask("#Q\r", "#ACK\n\r", 5000);
        ASSERT_TRUE(unit_->waitForOutput("PC connect: connection ended", 30000)) << unit_->out();
    }

    // VIEW until the chart alone fills the page, then zoom in until the
    // lake shows around the boat.
    void toLake()
    {
        bool full = false;
        for (int i = 0; i < 40 && !full; ++i) {
            full = waitFor([&] { return fullPane(snapshot(root_)); }, milliseconds(1500 + 250 * i), milliseconds(200));
            if (!full)
                tap(keypad_, DKEY_VIEW);
        }
        ASSERT_TRUE(full) << "the chart view never showed; see " << keepShot(root_, "contour-no-chart-view");
        for (int i = 0; i < 8; ++i) {
            if (waitFor([&] { return lakeShows(snapshot(root_)); }, seconds(8), milliseconds(300)))
                return;
            tap(keypad_, DKEY_ZOOM_IN);
        }
        FAIL() << "the lake never showed at the boat; see " << keepShot(root_, "contour-no-lake");
    }

    // The chart alone on the page: the boat's orange about the middle and
    // nowhere else (the lake's dark surroundings would pass the harbour
    // chart's check of a split page).
    static bool fullPane(const gt::Rgb& shot)
    {
        if (shot.width != 800 || shot.height != 600)
            return false;
        size_t n = 0, outside = 0;
        for (U32 y = 50; y < 480; ++y)
            for (U32 x = 0; x < 800; ++x)
                if (same(px(shot, x, y), 255, 146, 0)) {
                    ++n;
                    outside += x < 300 || x > 500;
                }
        return n > 15 && outside == 0;
    }

    static bool lakeShows(const gt::Rgb& shot)
    {
        U32 bx = 0, by = 0;
        if (!boatAt(shot, &bx, &by))
            return false;
        U32 blue = 0;
        for (U32 y = by > 100 ? by - 100 : 0; y < shot.height && y <= by + 100; ++y)
            for (U32 x = bx > 100 ? bx - 100 : 0; x < shot.width && x <= bx + 100; ++x) {
                const U8* p = px(shot, x, y);
                blue += p[2] > p[0] + 20 && p[2] > p[1] + 20;
            }
        return blue > 10000;
    }

    // The latitude of the ring's northern edge on the boat's meridian, in
    // minutes past the degree: the 10 feet contour of the run lake, and the
    // simulation's start (both in zone 30).
    static double ringNorthMinutes()
    {
        DPOINT start = {-1.052964, 50.680929};
        ConvertLatLontoUTM(&start, 30, nullptr, 1);
        const double e0 = 637378, n0 = 5616328, e1 = 637778, n1 = 5616378; // the ring's northern side
        DPOINT edge = {start.x, n0 + (n1 - n0) * (start.x - e0) / (e1 - e0)};
        ConvertUTMtoLatLon(&edge, 30, 1);
        return (edge.y - std::floor(edge.y)) * 60.0;
    }

    // The cursor's latitude as its bar at the top reads ("5040.929": 40.929
    // minutes), or a negative number while it shows none.
    static double cursorMinutes(const gt::Rgb& shot)
    {
        const std::string t = vt::readText(shot, {60, 0, 240, 24}, {&vondrel_16x17_font_def}, "0123456789.");
        const size_t dot = t.rfind('.');
        if (dot == std::string::npos || dot < 2)
            return -1;
        return atof(t.substr(dot - 2).c_str());
    }

    // The cursor made active where the boat is (one step north of it). A
    // note of the unit's may take the first key: UP until the cursor shows.
    void cursorOn()
    {
        bool shown = false;
        for (int i = 0; i < 5 && !shown; ++i) {
            tap(keypad_, DKEY_CURSOR_UP);
            shown = waitFor([&] { return cursorMinutes(vt::screenNow(root_.path())) >= 0; }, seconds(3),
                            milliseconds(50));
        }
        ASSERT_TRUE(shown) << "the cursor's bar never showed; see " << keepShot(root_, "contour-no-cursor");
    }

    // The "Chart Info" box open, a line of it holding the text.
    static bool infoReads(const gt::Rgb& shot, const char* text)
    {
        const vt::Box box = {150, 130, 500, 300};
        for (const FONT_DEF* font : {&vondrel_16x17_font_def, &vondrel_11x14_font_def})
            if (vt::findText(shot, "Chart Info", font, box).has_value())
                for (const FONT_DEF* line : {&vondrel_16x17_font_def, &vondrel_11x14_font_def})
                    if (vt::findText(shot, text, line, box).has_value())
                        return true;
        return false;
    }

    // UP or DOWN until the cursor's latitude is within a step of the target.
    void cursorToLatitude(double target)
    {
        constexpr double STEP = 0.0015;
        ASSERT_NO_FATAL_FAILURE(cursorOn());
        double now = cursorMinutes(vt::screenNow(root_.path()));
        for (int i = 0; i < 200 && std::fabs(now - target) > STEP; ++i) {
            const double before = now;
            tap(keypad_, now < target ? DKEY_CURSOR_UP : DKEY_CURSOR_DOWN);
            waitFor([&] { return (now = cursorMinutes(vt::screenNow(root_.path()))) != before && now >= 0; },
                    seconds(3), milliseconds(50));
        }
        ASSERT_LE(std::fabs(now - target), STEP) << "the cursor stays at " << now << ", the ring at " << target;
    }

    // The row of the open menu highlighted (DOWN until it is) and chosen.
    bool choose(const char* row)
    {
        const gt::Ink ink = inkOf(row);
        if (!waitFor([&] { return highlightReads(snapshot(root_), ink); }, seconds(6), milliseconds(300)) &&
            !highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, row, 6))
            return false;
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        tap(keypad_, DKEY_CURSOR_RIGHT);
        return true;
    }

    // The "Follow the Contour" menu open at the page's top left, its first
    // row (white) highlighted.
    static bool followMenuShows(const gt::Rgb& shot)
    {
        const vt::Box menu = {0, 0, 330, 200};
        const auto titled = [&](const char* text) {
            return vt::findText(shot, text, &vondrel_16x17_font_def, menu).has_value() ||
                   vt::findText(shot, text, &vondrel_11x14_font_def, menu).has_value();
        };
        return shot.width == 800 && titled("Follow the Contour") &&
               same(px(shot, 160, 55), 255, 255, 255);
    }

    // Black pixels of the chart: its contour lines and texts, and what the
    // navigation draws over them in black.
    static size_t chartBlack(const gt::Rgb& shot)
    {
        size_t n = 0;
        for (U32 y = 50; y < 490 && y < shot.height; ++y)
            for (U32 x = 0; x < shot.width; ++x)
                n += same(px(shot, x, y), 0, 0, 0);
        return n;
    }

    void keep(const char* name)
    {
        if (const char* dir = getenv("NAVSHOTS")) {
            snapshot(root_, "kept");
            vt::writeFile(std::string(dir) + "/" + name + ".png", vt::readFile(root_.at("/tmp/kept.png")));
        }
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> socat_;
    std::unique_ptr<vt::Child> unit_;
    vt::PcPort pc_;
};

TEST_F(LakeContourUnit, TheRingPickedByKeysIsFollowedAndTheLakeReadsItsDepth)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        VT_SKIP_WITHOUT_TOOL("socat is not installed");
    ASSERT_NO_FATAL_FAILURE(wirePort3());
    ASSERT_NO_FATAL_FAILURE(insertLake());
    ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
    ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
    ASSERT_NO_FATAL_FAILURE(enableMotorNavigation());
    ASSERT_NO_FATAL_FAILURE(toLake());
    const size_t bareBlack = chartBlack(snapshot(root_));

    // The cursor from the boat onto the ring's northern edge, ahead of the
    // boat on its northerly course.
    ASSERT_NO_FATAL_FAILURE(cursorToLatitude(ringNorthMinutes()));
    keep("contour_cursor_on_ring");

    // GOTO there: the pick, and its menu.
    tap(keypad_, DKEY_GOTO);
    ASSERT_TRUE(choose("Follow the Contour"))
        << "GOTO on the ring offers no \"Follow the Contour\"; see " << keepShot(root_, "contour-no-pick") << "\n"
        << unit_->out();
    // Its menu: "Navigate to Start" and "Navigate to End" as their icons
    // alone, the first highlighted, and the offset; the chart shows the
    // pick's two directions.
    gt::Rgb shot;
    ASSERT_TRUE(waitFor([&] { return followMenuShows(shot = snapshot(root_)); }, seconds(15), milliseconds(300)))
        << "no \"Follow the Contour\" menu; see " << keepShot(root_, "contour-no-follow-menu") << "\n"
        << unit_->out();
    keep("contour_directions");
    // "Navigate to Start": the ring's 60-point track goes to the motor
    // link under the pick's text.
    std::this_thread::sleep_for(milliseconds(700));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(unit_->waitForOutput("U_STEVRIN_vFollowContour: 60 points, \"10 feet\"", 30000)) << unit_->out();
    // The next pages: the ring's followed part drawn over its thin line,
    // the highlight and the track, where before the follow it was the
    // contour alone.
    ASSERT_TRUE(waitFor([&] { return chartBlack(shot = snapshot(root_)) >= bareBlack + 150; }, seconds(20),
                        milliseconds(300)))
        << "nothing drawn along the ring: " << chartBlack(shot) << " black pixels on the chart, " << bareBlack
        << " before; see " << keepShot(root_, "contour-not-drawn");
    keep("contour_followed");
    printf("black pixels on the chart: %zu before, %zu following\n", bareBlack, chartBlack(shot));

    // Zoomed in, INFO on the lake's water where the boat is: the chart's
    // information lists the depth there in metres, the depth unit of this
    // unit, converted from the card's feet: one of the lake's contours or
    // bands.
    for (int i = 0; i < 2; ++i) {
        tap(keypad_, DKEY_ZOOM_IN);
        std::this_thread::sleep_for(milliseconds(1500));
    }
    ASSERT_NO_FATAL_FAILURE(cursorOn());
    tap(keypad_, DKEY_INFO);
    const auto depthInMetres = [](const gt::Rgb& s) {
        for (const char* depth : {"1.5 m", "2.1 m", "3.0 m", "4.6 m", "6.1 m", "0.0 to 1.5 m", "1.5 to 3.0 m",
                                  "3.0 to 4.6 m", "0.6 to 1.2 m", "0.9 to 2.4 m"})
            if (infoReads(s, depth))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return depthInMetres(shot = snapshot(root_)); }, seconds(20), milliseconds(300)))
        << "INFO on the lake lists no depth in metres; see " << keepShot(root_, "contour-no-metres") << "\n"
        << unit_->out();
    EXPECT_FALSE(infoReads(shot, "feet")) << "the card's unit shown; see " << keepShot(root_, "contour-feet");
    keep("contour_info_metres");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
