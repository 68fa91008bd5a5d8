// The depth alarm and the alarm timer in the whole unit, as a person meets
// them: the unit in normal run over its simulated bottom at 8 m, the
// beeper's record read from its FIFO, keys through the keypad FIFO and the
// screen through vondrel-view's snapshots.
//
// "Depth Alarm" in the "Alarms" tab set to 10 m puts the "Depth Alarm" box
// up with two 400 ms beeps at the normal pitch (2500 Hz) and then one every
// 1.9 s; EXIT takes it away. The timer set to 0:00:05 on its screen and
// started there shows its "Timer Alarm" box five seconds later. VIEW,
// pressed over the menu and held while the next step raises the alarm,
// leaves the alarm's box up for a key pressed over it.
//
// A day on the water with a card in the unit: the depth alarm set deeper
// than the bottom fires; MARK, set to take snapshots, saves one on the card;
// the capture review lists it with its thumbnail, records a while, lists the
// recording and plays it back through the 2D view.
#include "accessories/t_alarm.h"
#include "sonar/tests/sonar_review_driving.h"
#include "testing/t_card.h"
#include "testing/t_gps_receiver.h"
#include "testing/t_readout.h"
#include "testing/t_tone_recorder.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace sud;

constexpr int START_MS = 120000;

// The beeps keep their lengths on the kernel's timers, but the recorder
// sees each start and stop when the tone task writes it, which on a busy
// host (and several times slower under ThreadSanitizer) may be late by a
// few hundred milliseconds.
constexpr int SLACK_MS = 400;

size_t count(const std::string& s, const std::string& what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

class AlarmsUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vt::writeFile(root_.at("/dev/sonar0.scene"), "connected 1\nbottom 8.0\nnoise 12\n"));
    }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    void start()
    {
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NVRAM_SET=SQCD=1"); // the quick set-up done, as a user leaves it
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", START_MS)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, START_MS)) << "no normal run";
        // The navigation's notes (no position here) take the next key.
        ASSERT_TRUE(waitFor(
            [&] {
                const std::string out = unit_->out();
                return count(out, "alarm 31 raised") <=
                       count(out, "alarm 31 cleared") + count(out, "alarm 31 acknowledged");
            },
            seconds(90)))
            << "the navigation's note stayed";
    }

    // The main menu on its "Alarms" tab, `down` rows into it ("Alarm Tone",
    // "Depth Alarm", "Fish ID Alarm", "Low Battery Alarm", "Timer Setup",
    // "Start Timer"), each
    // move seen on the page before the next key.
    void openAlarmsRow(int down)
    {
        ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
        const gt::Ink alarms = gt::inkOf("Alarms", &vondrel_11x14_font_def); // the tab bar's font
        bool onAlarms = onWhite(snapshot(root_), alarms);
        for (int i = 0; i < 12 && !onAlarms; ++i) {
            ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_LEFT));
            onAlarms = waitFor([&] { return onWhite(snapshot(root_), alarms); }, milliseconds(2500));
        }
        ASSERT_TRUE(onAlarms) << "no \"Alarms\" tab in the main menu" << keep("no_tab");
        for (int i = 0; i < down; ++i) {
            const gt::Rgb before = snapshot(root_);
            ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_DOWN));
            ASSERT_TRUE(waitFor([&] { return pixelsChanged(before, snapshot(root_)) >= 20; }, seconds(5),
                                milliseconds(150)))
                << "row " << i + 1 << " of the \"Alarms\" tab was not chosen" << keep("alarms_tab");
        }
        std::this_thread::sleep_for(milliseconds(700)); // a menu takes sideways keys a little after a move
    }

    // With ALARMSHOTS set to a folder, the page now goes there as NAME.png.
    std::string keep(const char* name)
    {
        const char* dir = getenv("ALARMSHOTS");
        if (dir == nullptr)
            return "";
        snapshot(root_, "kept");
        const std::string to = std::string(dir) + "/" + name + ".png";
        vt::writeFile(to, vt::readFile(root_.at("/tmp/kept.png")));
        return "; the page is in " + to;
    }

    bool boxShows(const char* text, const FONT_DEF* font = &vondrel_11x14_font_def)
    {
        return vt::findText(snapshot(root_), text, font, {0, 0, 800, 600}).has_value();
    }

    bool logSays(const std::string& text, size_t from = 0)
    {
        return waitFor([&] { return unit_->out().find(text, from) != std::string::npos; }, seconds(30),
                       milliseconds(100));
    }

    // "Depth Alarm" in the "Alarms" tab moved towards 10 m until it fires
    // over the 8 m bottom: the log says so and the box shows.
    //
    // The slider moves by 0.5 m, towards 10 m (twenty steps right from
    // "Off"); the alarm comes as soon as the set point reaches the bottom's
    // depth, and from then on it takes the keys: any key answers it. So
    // each step is seen on the page before the next, and from 7.5 m on the
    // alarm is given time to come before another key could answer it.
    void raiseTheDepthAlarm()
    {
        ASSERT_NO_FATAL_FAILURE(openAlarmsRow(2));
        for (int i = 1; i <= 20; ++i) {
            const gt::Rgb before = snapshot(root_);
            ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_RIGHT));
            ASSERT_TRUE(waitFor([&] { return pixelsChanged(before, snapshot(root_)) >= 20; }, seconds(5),
                                milliseconds(150)))
                << "step " << i << " of the slider was not seen" << keep("slider");
            const auto isRaised = [&] { return unit_->out().find(depthRaised_) != std::string::npos; };
            if (i >= 15 ? waitFor(isRaised, seconds(5), milliseconds(100)) : isRaised())
                break;
        }
        ASSERT_TRUE(logSays(depthRaised_)) << "no depth alarm";
        EXPECT_TRUE(waitFor([&] { return boxShows("Depth Alarm"); }, seconds(10), milliseconds(200)))
            << "no \"Depth Alarm\" box";
    }

    // The beeps of the alarm (2500 Hz) the recorder has heard, once there
    // are `n` of them.
    static bool alarmTones(vt::ToneRecorder& beeper, size_t n, std::vector<vt::RecordedTone>* pAlarm)
    {
        return beeper.waitFor(
            [&](const std::vector<vt::RecordedTone>& t) {
                pAlarm->clear();
                for (const vt::RecordedTone& r : t)
                    if (r.hz == 2500 && r.lengthMs >= 0)
                        pAlarm->push_back(r);
                return pAlarm->size() >= n;
            },
            30000);
    }

    // EXIT until the main menu has gone. Its rows ink in navy, not black.
    void closeTheMenu()
    {
        const auto menuShows = [&] {
            return vt::findText(snapshot(root_), "Alarm Tone", &vondrel_16x17_font_def, {0, 0, 400, 300},
                                [](const U8* rgb) { return rgb[0] < 100 && rgb[1] < 100; })
                .has_value();
        };
        for (int i = 0; i < 4 && menuShows(); ++i) {
            ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_EXIT));
            waitFor([&] { return !menuShows(); }, seconds(3), milliseconds(200));
        }
        ASSERT_FALSE(menuShows()) << "the menu stayed" << keep("menu_stayed");
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
    const std::string depthRaised_ = "alarm " + std::to_string(DEPTH_ALARM) + " raised: \"Depth Alarm\"";
};

TEST_F(AlarmsUnit, DepthAlarmAtTenMetresOverAnEightMetreBottomAndTheTimer)
{
    vt::ToneRecorder beeper(root_.path());
    ASSERT_TRUE(beeper.ok());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(raiseTheDepthAlarm());

    // Two 400 ms beeps at 2500 Hz, then one every 1900 ms.
    std::vector<vt::RecordedTone> alarm;
    ASSERT_TRUE(alarmTones(beeper, 5, &alarm)) << alarm.size() << " alarm beeps";
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(alarm[i].lengthMs, 400, SLACK_MS) << "beep " << i;
    EXPECT_NEAR(alarm[1].startMs - alarm[0].startMs, 450, SLACK_MS);
    EXPECT_NEAR(alarm[2].startMs - alarm[0].startMs, 1900, SLACK_MS);
    for (size_t i = 3; i < 5; ++i)
        EXPECT_NEAR(alarm[i].startMs - alarm[i - 1].startMs, 1900, SLACK_MS) << "reminder " << i;

    // EXIT dismisses it; the bottom stays shallower than the set point and
    // the dismissed alarm does not come back.
    const size_t before = unit_->out().size();
    ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_EXIT));
    ASSERT_TRUE(logSays("alarm " + std::to_string(DEPTH_ALARM) + " acknowledged", before)) << "EXIT did not take it";
    EXPECT_TRUE(waitFor([&] { return !boxShows("Depth Alarm"); }, seconds(10), milliseconds(200)));
    std::this_thread::sleep_for(seconds(3));
    EXPECT_EQ(unit_->out().find(depthRaised_, before), std::string::npos) << "the dismissed alarm came back";

    // Close the menu the slider was in, then the timer: "Timer Setup",
    // right to hours, minutes, seconds, five up, EXIT back to "Time", down
    // to "Save and Start" and right.
    ASSERT_NO_FATAL_FAILURE(closeTheMenu());
    ASSERT_NO_FATAL_FAILURE(openAlarmsRow(5));
    ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_RIGHT));
    ASSERT_TRUE(waitFor([&] { return boxShows("Save and Start", &vondrel_16x17_font_def); }, seconds(10), milliseconds(200)))
        << "no timer screen";
    const auto keys = [&](DKEY_ID k, int n) {
        for (int i = 0; i < n; ++i) {
            tap(keypad_, k);
            std::this_thread::sleep_for(milliseconds(300));
        }
    };
    keys(DKEY_CURSOR_RIGHT, 3);
    keys(DKEY_CURSOR_UP, 5);
    keys(DKEY_EXIT, 1);
    keys(DKEY_CURSOR_DOWN, 1);
    const size_t beforeStart = unit_->out().size();
    tap(keypad_, DKEY_CURSOR_RIGHT);
    const auto started = Clock::now();
    ASSERT_TRUE(waitFor([&] { return !boxShows("Save and Start", &vondrel_16x17_font_def); }, seconds(10), milliseconds(200)))
        << "the timer screen stayed";
    const std::string timerRaised = "alarm " + std::to_string(TIMER_ALARM) + " raised";
    ASSERT_TRUE(waitFor([&] { return unit_->out().find(timerRaised, beforeStart) != std::string::npos; }, seconds(30),
                        milliseconds(100)))
        << "the timer did not run out";
    const auto ranFor = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
    EXPECT_GE(ranFor, 4500);
    EXPECT_LE(ranFor, 8000 + 4 * SLACK_MS);
    EXPECT_TRUE(waitFor([&] { return boxShows("Timer Alarm"); }, seconds(10), milliseconds(200)))
        << "no \"Timer Alarm\" box";
}

// VIEW held over the "Depth Alarm" slider while a step right raises the
// alarm: the press was made over the menu, so it does not answer the alarm
// that came while the key was down. The box stays until a key pressed over
// it, EXIT, takes it away.
TEST_F(AlarmsUnit, AViewPressMadeBeforeTheAlarmCameIsNotItsAnswer)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openAlarmsRow(2));
    // 8 m, the bottom's own depth: no alarm yet; the next step raises it.
    for (int i = 1; i <= 16; ++i) {
        const gt::Rgb before = snapshot(root_);
        ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_RIGHT));
        ASSERT_TRUE(waitFor([&] { return pixelsChanged(before, snapshot(root_)) >= 20; }, seconds(5),
                            milliseconds(150)))
            << "step " << i << " of the slider was not seen" << keep("slider");
    }
    std::this_thread::sleep_for(milliseconds(1500)); // a depth or two are read against the set point
    ASSERT_EQ(unit_->out().find(depthRaised_), std::string::npos) << "the alarm came at 8 m";

    // A press held past a second opens the view-selection menu instead; the
    // release comes once the alarm is stored, and before that second.
    const size_t from = unit_->out().size();
    ASSERT_TRUE(keypad_.press(DKEY_VIEW));
    const auto pressed = Clock::now();
    ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_RIGHT));
    const bool raised = waitFor([&] { return unit_->out().find(depthRaised_, from) != std::string::npos; },
                                milliseconds(700), milliseconds(20));
    if (raised)
        std::this_thread::sleep_for(milliseconds(100)); // the alarm's keys reach the keyboard task
    ASSERT_TRUE(keypad_.release(DKEY_VIEW));
    const auto heldMs = std::chrono::duration_cast<milliseconds>(Clock::now() - pressed).count();
    if (!raised || heldMs >= 950) {
        ASSERT_TRUE(logSays(depthRaised_, from)) << "no depth alarm" << keep("no_alarm");
        GTEST_SKIP() << "the alarm came " << heldMs << " ms into the press, too late to hold VIEW over it";
    }

    const std::string acknowledged = "alarm " + std::to_string(DEPTH_ALARM) + " acknowledged";
    EXPECT_TRUE(waitFor([&] { return boxShows("Depth Alarm"); }, seconds(10), milliseconds(200)))
        << "no \"Depth Alarm\" box after VIEW" << keep("view_took_alarm");
    const size_t beforeExit = unit_->out().size();
    EXPECT_EQ(unit_->out().find(acknowledged, from), std::string::npos) << "VIEW answered the alarm";
    ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_EXIT));
    EXPECT_TRUE(logSays(acknowledged, beforeExit)) << "EXIT over the box did not take it";
    EXPECT_TRUE(waitFor([&] { return !boxShows("Depth Alarm"); }, seconds(10), milliseconds(200)));
}

TEST_F(AlarmsUnit, ADepthAlarmASnapshotAndARecordingPlayedBackOnACard)
{
    const std::string card = root_.at("/cards/day");
    vt::makeDirs(card);
    vt::insertCard(root_.path(), 0, card);
    vt::GpsReceiver gps(root_);
    ASSERT_TRUE(gps.ready()) << gps.error();
    vt::ToneRecorder beeper(root_.path());
    ASSERT_TRUE(beeper.ok());
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_NO_FATAL_FAILURE(raiseTheDepthAlarm());
    std::vector<vt::RecordedTone> alarm;
    EXPECT_TRUE(alarmTones(beeper, 2, &alarm)) << alarm.size() << " alarm beeps";
    const size_t before = unit_->out().size();
    ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_EXIT));
    ASSERT_TRUE(logSays("alarm " + std::to_string(DEPTH_ALARM) + " acknowledged", before)) << "EXIT did not take it";
    ASSERT_NO_FATAL_FAILURE(closeTheMenu());

    // MARK needs a position: the snapshot's waypoint marks where it was taken.
    ASSERT_TRUE(logSays("a position source is there")) << "no position";
    ASSERT_NO_FATAL_FAILURE(srd::markTakesSnapshots(root_, keypad_));
    tap(keypad_, DKEY_MARK);
    EXPECT_TRUE(waitFor(
        [&] {
            return vt::findText(snapshot(root_, "saved"), "Successfully saved S00001.PNG", &vondrel_16x17_font_def,
                                {0, 0, 800, 600})
                .has_value();
        },
        seconds(20), milliseconds(100)))
        << "the snapshot was not reported saved" << keep("not_saved");
    const std::string png = card + "/SNAPSHOT/S00001.PNG";
    ASSERT_TRUE(waitFor([&] { return srd::sizeOf(card + "/SNAPSHOT/S00001.DAT") == 60032; }, seconds(20)));
    EXPECT_EQ(std::system(("pngcheck -q '" + png + "' >/dev/null").c_str()), 0);
    std::this_thread::sleep_for(milliseconds(3500)); // the message goes

    gt::Rgb shot;
    ASSERT_TRUE(srd::viewUntil(root_, keypad_, srd::showsReview, &shot)) << "the capture review never showed";
    const auto reads = [&](const char* text) {
        return vt::findText(shot, text, &vondrel_16x17_font_def, {0, 0, 800, 600}).has_value() ||
               vt::findText(shot, text, &vondrel_11x14_font_def, {0, 0, 800, 600}).has_value();
    };
    EXPECT_TRUE(waitFor([&] { return srd::showsOneThumbnail(shot = snapshot(root_, "thumbnail")); }, seconds(15)))
        << "the snapshot is not shown" << keep("no_thumbnail");
    EXPECT_TRUE(reads("S00001")) << keep("no_name");

    const std::string recording = srd::recordAWhile(root_, keypad_, *unit_, card, seconds(40));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(recording, card + "/RECORD/R00001");
    EXPECT_GT(srd::dataBytes(recording), 16 * 1024) << "hardly any pings were recorded";

    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(waitFor([&] { return srd::showsReview(shot = snapshot(root_, "stopped")); }, seconds(10)))
        << "not back at the review" << keep("not_review");
    EXPECT_TRUE(waitFor([&] { return reads("R00001") || (shot = snapshot(root_, "listed"), reads("R00001")); },
                        seconds(10)))
        << "the recording is not listed" << keep("not_listed");
    ASSERT_NO_FATAL_FAILURE(srd::playBackIntoTheTwoDView(root_, keypad_));
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
