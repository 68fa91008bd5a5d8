// The 3D terrain of the whole unit, as a person reaches it: the card that
// "make run" lays, with its hill dataset (a hill of 8 x 8 tiles whose photo
// is linked to every tile) around the simulation's start, the simulator
// chosen in the start-up menu, VIEW until the bird's-eye view fills the page.
//
// - The ground of the page is the hill in its photo's colours (grass green
//   to rock brown, water blue), drawn by the GPU and laid into the page,
//   in many shades; not the plain key colour the page leaves for it, nor
//   the flat ground of the perspective chart.
#include "app/tests/chart_view_driving.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace cvd;

// The hill's photo: grass green up to rock brown, and water blue.
bool photoColour(const U8* p)
{
    const bool land = p[1] >= 80 && p[2] >= 20 && p[2] < 80 && p[1] > p[2] + 30;
    const bool water = p[0] < 60 && p[1] < 100 && p[2] > 120;
    return land || water;
}

struct Ground {
    size_t photo = 0;   // pixels in the photo's colours
    size_t shades = 0;  // distinct colours among them
    size_t pixels = 0;  // pixels looked at
};

// The page below the horizon and above the pane's bottom edge.
Ground groundOf(const gt::Rgb& shot)
{
    Ground g;
    if (shot.width != 800 || shot.height != 600)
        return g;
    std::set<U32> shades;
    for (U32 y = 150; y < 560; ++y)
        for (U32 x = 0; x < 800; ++x) {
            const U8* p = px(shot, x, y);
            ++g.pixels;
            if (!photoColour(p))
                continue;
            ++g.photo;
            shades.insert((U32)p[0] << 16 | (U32)p[1] << 8 | p[2]);
        }
    g.shades = shades.size();
    return g;
}

// Most of the ground is the photo, in many shades.
bool showsTerrain(const gt::Rgb& shot)
{
    const Ground g = groundOf(shot);
    return g.pixels > 0 && g.photo * 10 >= g.pixels * 8 && g.shades >= 50;
}

class TerrainUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(TerrainUnit, ViewReachesTheBirdsEyeViewOfTheHillInItsPhotosColours)
{
    ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
    // The hill as "make run" lays it: its middle 1 km north-east of the
    // simulation's start.
    const vt::ProcResult gen =
        vt::runProcess({vt::buildPath("tools/vondrel-chartgen"), "--hill", "-116220,6533084",
                        root_.path() + "/cards/charts/ORVANE/CHARTS/HILL.DDS"});
    ASSERT_EQ(gen.status, 0) << gen.err;
    ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
    ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
    bool shown = false;
    gt::Rgb shot;
    for (int i = 0; i < 40 && !shown; ++i) {
        shown = waitFor([&] { return showsTerrain(shot = snapshot(root_)); }, milliseconds(3000),
                        milliseconds(250));
        if (!shown)
            tap(keypad_, DKEY_VIEW);
        if (HasFatalFailure())
            return; // the unit no longer reads its keypad
    }
    const Ground g = groundOf(shot);
    ASSERT_TRUE(shown) << keepShot(root_, "terrain") << " " << g.photo << " of " << g.pixels
                       << " ground pixels in the photo's colours, " << g.shades << " shades\n"
                       << unit_->out();
    EXPECT_TRUE(unit_->running()) << unit_->err();
    keepShot(root_, "terrain");
}

} // namespace
