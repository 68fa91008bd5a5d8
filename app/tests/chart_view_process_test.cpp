// The 2D chart view of the whole unit, as a person reaches it: the card that
// "make run" lays (its harbour where the simulation starts), the simulator
// chosen in the start-up menu, VIEW until the chart fills the page.
//
// - Under the boat the card's harbour shows: land, the depth shading, the
//   soundings and the lights' sectors, with neither "No Chart" nor
//   "Loading Charts" in the pane's corner.
// - A zoom key moves "SNCS" (read over the PC-connect port) one step, and
//   the scale bar's label on the page changes with it.
#include "app/tests/chart_view_driving.h"

#include <gtest/gtest.h>

namespace {

using namespace cvd;

class ChartViewUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    nmeaw::ServiceTool pc_{root_.at("/dev/ttyO3")};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(ChartViewUnit, TheRunCardsHarbourIsDrawnUnderTheBoatAndZoomChangesTheScale)
{
    ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
    ASSERT_TRUE(pc_.ok());
    ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
    ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
    ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));

    // The harbour is drawn once its image is ready; until then the fast map
    // shows the pane without the card's areas.
    gt::Rgb shot;
    ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = snapshot(root_)); }, seconds(60), milliseconds(300)))
        << keepShot(root_, "harbour") << " " << harbourSummary(shot) << "\n"
        << unit_->out();
    EXPECT_FALSE(statusLine(shot, "No Chart")) << keepShot(root_, "nochart");
    EXPECT_FALSE(statusLine(shot, "Loading Charts")) << keepShot(root_, "loading");
    std::string before;
    ASSERT_TRUE(waitFor([&] { return !(before = scaleLabel(snapshot(root_))).empty(); }, seconds(20)))
        << keepShot(root_, "nolabel");

    // The scale over the PC-connect port. A connection shows its own page,
    // and the unit comes back from it on another view.
    auto readScale = [&](S32* pScale) {
        uint32_t v = 0;
        ASSERT_TRUE(pc_.connect()) << unit_->out();
        ASSERT_TRUE(pc_.key("SNCS", v)) << pc_.last();
        *pScale = (S32)v;
        ASSERT_TRUE(pc_.quit()) << pc_.last();
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
    };
    S32 scale = 0;
    ASSERT_NO_FATAL_FAILURE(readScale(&scale));
    EXPECT_TRUE(waitFor([&] { return scaleLabel(snapshot(root_)) == before; }, seconds(20)))
        << "the label after the connection: " << scaleLabel(snapshot(root_)) << ", before it " << before;

    // Zoom in: a scale one step finer, and another label.
    tap(keypad_, DKEY_ZOOM_IN);
    std::string after;
    EXPECT_TRUE(waitFor(
        [&] {
            after = scaleLabel(snapshot(root_));
            return !after.empty() && after != before;
        },
        seconds(20)))
        << "the label stayed " << before << " " << keepShot(root_, "zoomed");
    S32 zoomed = 0;
    ASSERT_NO_FATAL_FAILURE(readScale(&zoomed));
    EXPECT_EQ(zoomed, scale - 1) << "label " << before << " -> " << after;
    EXPECT_TRUE(waitFor([&] { return scaleLabel(snapshot(root_)) == after; }, seconds(20)))
        << "after the second connection: " << scaleLabel(snapshot(root_));
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
