// The textured terrain of the bird's-eye view, as a person reaches it: the
// card "make run" lays (its harbour where the simulation starts and the hill
// dataset with its photo a kilometre north-east of it), the simulator chosen
// in the start-up menu, VIEW until the perspective view fills the page.
//
// - Below the horizon the page shows the hill in its photo's colours (grass
//   green up to rock brown), not the flat ground of the view without 3D data.
#include "app/tests/chart_view_driving.h"

#include <gtest/gtest.h>

namespace {

using namespace cvd;

// The hill dataset of the run card beside its harbour chart. Its 64 tiles
// take the writer several seconds, many more on a loaded host.
void writeHill(const vt::TempRoot& root)
{
    const vt::ProcResult gen = vt::runProcess({vt::buildPath("tools/vondrel-chartgen"), "--hill", "-116220,6533084",
                                               root.path() + "/cards/charts/ORVANE/CHARTS/HILL.DDS"},
                                              {}, 180000);
    ASSERT_EQ(gen.status, 0) << gen.err;
}

// The photo's colours run from grass green at the waterline to rock brown
// at the top (red 40 to 160, green 150 to 90, blue 30 to 50), then shaded.
// Green well over red is grass, red well over green and green over blue
// is rock; the land colours of the heights alone (yellow) are neither.
bool grass(const U8* p) { return p[1] >= p[0] + 30 && p[1] >= p[2] + 40; }
bool rock(const U8* p) { return p[0] >= p[1] + 20 && p[1] >= p[2] + 30; }

struct Ground {
    double grass = 0.0, rock = 0.0; // shares of the ground below the horizon
    double skyPhoto = 1.0;          // share of the sky band in either colour
};

Ground groundOf(const gt::Rgb& shot)
{
    Ground g;
    if (shot.width != 800 || shot.height != 600)
        return g;
    size_t nGrass = 0, nRock = 0, nSky = 0;
    for (U32 y = 150; y < 480; ++y)
        for (U32 x = 0; x < 800; ++x) {
            nGrass += grass(px(shot, x, y));
            nRock += rock(px(shot, x, y));
        }
    for (U32 y = 5; y < 55; ++y)
        for (U32 x = 0; x < 800; ++x)
            nSky += grass(px(shot, x, y)) || rock(px(shot, x, y));
    g.grass = (double)nGrass / (800.0 * 330.0);
    g.rock = (double)nRock / (800.0 * 330.0);
    g.skyPhoto = (double)nSky / (800.0 * 50.0);
    return g;
}

// The hill in the photo's colours under a sky of its own.
bool showsHill(const Ground& g) { return g.grass >= 0.1 && g.rock >= 0.05 && g.skyPhoto < 0.01; }

class Chart3DTerrainUnit : public ::testing::Test {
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

TEST_F(Chart3DTerrainUnit, ViewReachesTheBirdsEyeViewShowingTheHillInItsPhotosColours)
{
    ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
    ASSERT_NO_FATAL_FAILURE(writeHill(root_));
    ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
    ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
    bool shown = false;
    gt::Rgb shot;
    for (int i = 0; i < 40 && !shown; ++i) {
        shown = waitFor([&] { return showsHill(groundOf(shot = snapshot(root_))); }, milliseconds(1500 + 250 * i),
                        milliseconds(200));
        if (!shown)
            tap(keypad_, DKEY_VIEW);
        if (HasFatalFailure())
            return; // the unit no longer reads its keypad
    }
    const Ground g = groundOf(shot);
    ASSERT_TRUE(shown) << keepShot(root_, "terrain") << " grass on " << g.grass * 100 << "%, rock on "
                       << g.rock * 100 << "% of the ground, " << g.skyPhoto * 100 << "% of the sky\n"
                       << unit_->out();
    EXPECT_TRUE(unit_->running()) << unit_->err();
    keepShot(root_, "terrain");
}

} // namespace
