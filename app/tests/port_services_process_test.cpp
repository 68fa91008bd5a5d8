// The port services of the card "make run" lays, in the whole unit: the
// harbour chart's port-services file (HARBOUR.BP2 beside HARBOUR.NV2) holds
// a port and a tide station. With the file damaged, the chart set-up logs
// that it left the port services out, the harbour is still drawn at chart
// scale 18 and the unit goes on; the card's files stay as they were.
#include "app/tests/chart_view_driving.h"

#include <gtest/gtest.h>


namespace {

using namespace cvd;

class PortServicesUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    std::string bp2() const { return root_.path() + "/cards/charts/ORVANE/CHARTS/HARBOUR.BP2"; }

    // The unit on the run card, in the simulator, the chart alone on the
    // page with the harbour drawn, at chart scale 18.
    void startAtScale18()
    {
        ASSERT_TRUE(pc_.ok());
        ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        gt::Rgb shot;
        ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = snapshot(root_)); }, seconds(60), milliseconds(300)))
            << keepShot(root_, "harbour") << " " << harbourSummary(shot);
        uint32_t scale = 0;
        ASSERT_TRUE(pc_.connect()) << unit_->out();
        ASSERT_TRUE(pc_.key("SNCS", scale)) << pc_.last();
        ASSERT_TRUE(pc_.quit()) << pc_.last();
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        for (int s = (int)scale; s != 18; s += s > 18 ? -1 : 1) {
            const std::string before = scaleLabel(snapshot(root_));
            tap(keypad_, s > 18 ? DKEY_ZOOM_IN : DKEY_ZOOM_OUT);
            ASSERT_TRUE(waitFor(
                [&] {
                    const std::string now = scaleLabel(snapshot(root_));
                    return !now.empty() && now != before;
                },
                seconds(20)))
                << "the scale stayed at " << before;
        }
        ASSERT_TRUE(pc_.connect()) << unit_->out();
        ASSERT_TRUE(pc_.key("SNCS", scale)) << pc_.last();
        ASSERT_TRUE(pc_.quit()) << pc_.last();
        ASSERT_EQ(scale, 18u);
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = snapshot(root_)); }, seconds(60), milliseconds(300)))
            << keepShot(root_, "harbour18") << " " << harbourSummary(shot);
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    nmeaw::ServiceTool pc_{root_.at("/dev/ttyO3")};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(PortServicesUnit, ADamagedFileIsLeftOutAndTheUnitGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
    // The file cut in the middle of its sections.
    const std::string whole = vt::readFile(bp2());
    ASSERT_GT(whole.size(), 100u);
    const std::string cut = whole.substr(0, whole.size() / 2);
    vt::writeFile(bp2(), cut);
    const std::string chart = vt::readFile(root_.path() + "/cards/charts/ORVANE/CHARTS/HARBOUR.NV2");

    ASSERT_NO_FATAL_FAILURE(startAtScale18());
    EXPECT_TRUE(waitFor([&] { return unit_->out().find("HARBOUR.BP2: port services left out") != std::string::npos; },
                        seconds(10)))
        << unit_->out();
    // The harbour is drawn, page after page.
    for (int i = 0; i < 5; ++i) {
        const gt::Rgb shot = snapshot(root_);
        EXPECT_TRUE(harbourUnderBoat(shot)) << harbourSummary(shot) << " " << keepShot(root_, "damaged");
        std::this_thread::sleep_for(milliseconds(400));
    }
    EXPECT_TRUE(unit_->running());
    EXPECT_EQ(vt::readFile(bp2()), cut) << "the card's file as it was";
    EXPECT_EQ(vt::readFile(root_.path() + "/cards/charts/ORVANE/CHARTS/HARBOUR.NV2"), chart);
}

} // namespace
