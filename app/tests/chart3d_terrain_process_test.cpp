// The textured terrain of the bird's-eye view, as a person reaches it: the
// card "make run" lays (its harbour where the simulation starts and the hill
// dataset with its photo a kilometre north-east of it), the simulator chosen
// in the start-up menu, VIEW until the perspective view fills the page.
//
// - Below the horizon the page shows the hill in its photo's colours (grass
//   green up to rock brown), not the flat ground of the view without 3D data.
#include "app/tests/terrain_driving.h"

#include <gtest/gtest.h>

namespace {

using namespace cvd;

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
    gt::Rgb shot;
    const bool shown = toHill(root_, keypad_, &shot);
    if (HasFatalFailure())
        return; // the unit no longer reads its keypad
    ASSERT_TRUE(shown) << keepShot(root_, "terrain") << " " << groundSummary(groundOf(shot)) << "\n"
                       << unit_->out();
    EXPECT_TRUE(unit_->running()) << unit_->err();
    keepShot(root_, "terrain");
}

} // namespace
