// A lake chart in the whole unit's chart view: the lake "make run" lays
// around the simulation's start, on a card put in slot 0 of an empty root
// beside the run's chart card in slot 1, the simulator chosen and VIEW
// pressed until the chart fills the page, zoomed in until the lake shows.
//
// - Around the boat the lake's depth shades, its black contour lines and
//   labels show.
// - With a tile file damaged, the rest of the lake still draws, the log
//   names the file, the unit runs on and the card's other files are as
//   they were.
#include "app/tests/chart_view_driving.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using namespace cvd;

// What lies within `reach` pixels of the boat: pixels per colour.
std::map<U32, U32> coloursAround(const gt::Rgb& shot, U32 cx, U32 cy, U32 reach)
{
    std::map<U32, U32> n;
    for (U32 y = cy > reach ? cy - reach : 0; y < shot.height && y <= cy + reach; ++y)
        for (U32 x = cx > reach ? cx - reach : 0; x < shot.width && x <= cx + reach; ++x) {
            const U8* p = &shot.data[((size_t)y * shot.width + x) * 3];
            ++n[(U32)p[0] << 16 | (U32)p[1] << 8 | p[2]];
        }
    return n;
}

struct Lake {
    int shades = 0; // blue water colours of 400 pixels or more
    U32 black = 0;  // contour lines and label text
};

Lake lakeAround(const gt::Rgb& shot)
{
    Lake l;
    U32 bx = 0, by = 0;
    if (!boatAt(shot, &bx, &by))
        return l;
    for (const auto& [c, n] : coloursAround(shot, bx, by, 150)) {
        const int r = (int)(c >> 16), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
        if (b > r + 20 && b > g + 20 && n >= 400)
            ++l.shades;
        if (r < 40 && g < 40 && b < 40)
            l.black += n;
    }
    return l;
}

bool lakeShows(const gt::Rgb& shot)
{
    const Lake l = lakeAround(shot);
    return l.shades >= 2 && l.black >= 100;
}

std::string summary(const gt::Rgb& shot)
{
    const Lake l = lakeAround(shot);
    return "shades " + std::to_string(l.shades) + ", black pixels " + std::to_string(l.black);
}

// The unit's log lines about cards and lake charts.
std::string cardLines(const std::string& log)
{
    std::string out, line;
    std::istringstream in(log);
    while (std::getline(in, line))
        if (line.find("lake") != std::string::npos || line.find("mmc") != std::string::npos ||
            line.find("card") != std::string::npos || line.find("CHARTTASK") != std::string::npos)
            out += line + "\n";
    return out;
}

class LakeChartUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }
    // The run lake on a card in slot 0 (its folder), beside the chart card
    // of "make run" in slot 1: the chart view places its images by the
    // vector charts it holds.
    std::string insertLake()
    {
        writeRunCard(root_);
        const std::string card = vt::makeCard(root_.path(), "lake");
        const vt::ProcResult r = vt::runProcess(
            {vt::buildPath("tools/vondrel-lakecard"), vt::sourcePath("tools/run_lake.txt"), card});
        EXPECT_EQ(r.status, 0) << r.err;
        vt::insertCard(root_.path(), 0, card);
        return card;
    }
    // VIEW until the chart alone fills the page (the boat about the middle
    // and no boat elsewhere: the lake's surroundings are dark, which the
    // harbour chart's full-view check would take for a split page), then
    // zoom in until the lake shows around the boat.
    void toLake()
    {
        ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
        bool full = false;
        for (int i = 0; i < 40 && !full; ++i) {
            full = waitFor([&] { return fullPane(snapshot(root_)); }, milliseconds(1500), milliseconds(200));
            if (!full)
                tap(keypad_, DKEY_VIEW);
        }
        ASSERT_TRUE(full) << keepShot(root_, "no-chart-view");
        for (int i = 0; i < 8; ++i) {
            if (waitFor([&] { return lakeShows(snapshot(root_)); }, seconds(8), milliseconds(300)))
                return;
            tap(keypad_, DKEY_ZOOM_IN);
        }
    }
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

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(LakeChartUnit, TheLakeShowsItsShadesContoursAndLabelsAtTheBoat)
{
    insertLake();
    ASSERT_NO_FATAL_FAILURE(toLake());
    gt::Rgb shot;
    EXPECT_TRUE(waitFor([&] { return lakeShows(shot = snapshot(root_)); }, seconds(90), milliseconds(300)))
        << summary(shot) << "\n"
        << cardLines(unit_->out() + unit_->err());
    keepShot(root_, "lake");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

TEST_F(LakeChartUnit, ADamagedTileFileLeavesTheRestDrawn)
{
    const std::string card = insertLake();
    // Grid 12's tiles (2 m per pixel): their index root points past the file.
    const std::string damaged = card + "/Dorrim/mn12A.bin";
    std::string bytes = vt::readFile(damaged);
    ASSERT_GT(bytes.size(), 24u);
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 8 + i] = (char)0x7F;
    ASSERT_TRUE(vt::writeFile(damaged, bytes));
    const std::string points = vt::readFile(card + "/Dorrim/mnpnts.bin");
    const std::string grids = vt::readFile(card + "/Dorrim/mngrddef.bin");
    ASSERT_NO_FATAL_FAILURE(toLake());

    // Zoom in until the damaged grid is the one drawn: the log names it.
    bool logged = false;
    gt::Rgb shot;
    for (int i = 0; i < 8 && !logged; ++i) {
        logged = waitFor([&] { return (unit_->out() + unit_->err()).find("mn12A.bin") != std::string::npos; },
                         seconds(6));
        if (!logged)
            tap(keypad_, DKEY_ZOOM_IN);
    }
    EXPECT_TRUE(logged) << "no log line names the damaged file\n" << unit_->out();
    // The other grids still draw: zoomed out again, the lake shows.
    bool shown = false;
    for (int i = 0; i < 6 && !shown; ++i) {
        tap(keypad_, DKEY_ZOOM_OUT);
        shown = waitFor([&] { return lakeShows(shot = snapshot(root_)); }, seconds(10), milliseconds(300));
    }
    EXPECT_TRUE(shown) << keepShot(root_, "damaged") << " " << summary(shot);
    EXPECT_TRUE(unit_->running()) << unit_->err();
    EXPECT_EQ(vt::readFile(damaged), bytes);
    EXPECT_EQ(vt::readFile(card + "/Dorrim/mnpnts.bin"), points);
    EXPECT_EQ(vt::readFile(card + "/Dorrim/mngrddef.bin"), grids);
}

} // namespace
