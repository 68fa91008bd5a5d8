// The whole unit in simulation takes two snapshots with MARK onto its card;
// through the keypad FIFO the capture review is shown with both thumbnails, a recording
// is started and stopped from its hot menu, the recording is played back and
// the full-screen 2D view selected. The viewer's snapshots show the history
// scrolling through the played pings, and standing still once the recording
// has been played to its end (the simulator alone would never stop).
#include "sonar/tests/sonar_review_driving.h"
#include "testing/t_card.h"

#include <gtest/gtest.h>

namespace {

using namespace srd;

class PlaybackUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::makeDirs(card_);
        // The card is in slot 0 when the unit starts.
        vt::insertCard(root_.path(), 0, card_);
        ASSERT_NO_FATAL_FAILURE(sud::startUnit(root_, keypad_, &unit_));
    }
    void TearDown() override { sud::endUnit(unit_.get(), HasFailure()); }

    vt::TempRoot root_;
    std::string card_ = root_.at("/cards/rec");
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(PlaybackUnit, ARecordingMadeInSimulationPlaysBackThroughTheTwoDView)
{
    ASSERT_NO_FATAL_FAILURE(sud::chooseSimulator(root_, keypad_));
    ASSERT_NO_FATAL_FAILURE(markTakesSnapshots(root_, keypad_));
    ASSERT_NO_FATAL_FAILURE(takeSnapshots(root_, keypad_, card_, {"S00001.DAT", "S00002.DAT"}));

    gt::Rgb shot;
    ASSERT_TRUE(viewUntil(root_, keypad_, showsReview, &shot)) << "the capture review never showed";
    EXPECT_TRUE(waitFor([&] { return showsTwoThumbnails(shot = snapshot(root_, "thumbnails")); }, seconds(10)))
        << "the card's snapshots are not shown as thumbnails";

    // The playback takes as long as the recording did, paced by the pings'
    // times; finding the 2D view after its start takes a few looks, each
    // slow on a loaded machine: the recording is long enough that the
    // history still moves then.
    const std::string recording = recordAWhile(root_, keypad_, *unit_, card_, seconds(45));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(dataBytes(recording), 64 * 1024) << "hardly any pings were recorded";
    // The recording as the card keeps it: the header beside the folder of
    // the beams' data and index files.
    EXPECT_EQ(recording, card_ + "/RECORD/R00001");
    EXPECT_EQ(sizeOf(card_ + "/RECORD/R00001.DAT"), 64);
    EXPECT_GT(sizeOf(card_ + "/RECORD/R00001/B000.IDX"), 0);
    const vt::ProcResult listed = vt::runProcess(
        {"/usr/bin/python3", vt::sourcePath("tools/sonar_recording.py"), "list", card_ + "/RECORD/R00001.DAT"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("header version=193"), std::string::npos) << listed.out.substr(0, 400);
    EXPECT_NE(listed.out.find("ping file=0 offset=0 "), std::string::npos) << listed.out.substr(0, 400);
    EXPECT_EQ(listed.out.find("bad "), std::string::npos) << "the reader found damaged records";

    // The new recording heads the list; right plays it.
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(waitFor([&] { return showsReview(shot = snapshot(root_, "stopped")); }, seconds(10)))
        << "not back at the thumbnails";
    ASSERT_NO_FATAL_FAILURE(playBackIntoTheTwoDView(root_, keypad_));
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
