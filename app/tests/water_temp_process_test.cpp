// The water temperature in the whole unit, as a person meets it: the unit
// from an empty root in normal run, its transducer's temperature input
// (ROOT/dev/ainput2, the converter's 12-bit reading, little-endian) written
// as a sensor in water would give it, the screen read through snapshots and
// keys given through the keypad FIFO.
//
// The person has put the temperature into the second box of the sonar
// view's bar ("Temp", the only user setting given). The box shows the
// water's temperature and follows it when the water changes. The unit
// offers its own sensor to the network and lists it as its first network
// temperature, so the "Alarms" tab holds "Temp1 Alarm" for it; set to 20
// degrees while the water is warmer it stays quiet until the water cools to
// 20, then puts the "Temp. Alarm" box up.
#include "accessories/t_alarm.h"
#include "accessories/t_temp.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_readout.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sud;

constexpr int START_MS = 120000;

size_t count(const std::string& s, const std::string& what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// The converter reading whose temperature is nearest to c, and what the
// box shows for it (one decimal).
U16 readingFor(float c)
{
    int best = 0;
    for (int i = 0; i < WATER_TEMP_TABLE_SIZE; ++i)
        if (std::fabs(s_fWaterTempLookup[i] - c) < std::fabs(s_fWaterTempLookup[best] - c))
            best = i;
    return (U16)(best * 4); // the input is shifted left by 4, the table indexed by the value >> 6
}
std::string shownFor(U16 reading)
{
    char ac[16];
    snprintf(ac, sizeof ac, "%.1f", s_fWaterTempLookup[reading / 4]);
    return ac;
}

class WaterTempUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    // The sensor's reading, written in place as the device gives it: the
    // unit keeps the input open and reads it from its start each time.
    void water(U16 reading)
    {
        const std::string path = root_.at("/dev/ainput2");
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!f.is_open())
            f.open(path, std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.is_open()) << path;
        const char bytes[2] = {(char)(reading & 0xFF), (char)(reading >> 8)};
        f.write(bytes, 2);
        f.close();
        ASSERT_FALSE(f.fail()) << path;
    }

    void start()
    {
        std::vector<std::string> e = env(root_);
        // The quick set-up done, and "Temp" chosen for the bar's second box.
        const FOURCHARID btmp = FCID("BTMP");
        char acSet[64];
        snprintf(acSet, sizeof acSet, "VONDREL_NVRAM_SET=SQCD=1,SC56=0x%08X", (unsigned)btmp);
        e.push_back(acSet);
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", START_MS)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, START_MS)) << "no normal run";
    }

    // The navigation's notes (no position here) take the next key.
    void waitForNotesGone()
    {
        ASSERT_TRUE(waitFor(
            [&] {
                const std::string out = unit_->out();
                return count(out, "alarm 31 raised") <=
                       count(out, "alarm 31 cleared") + count(out, "alarm 31 acknowledged");
            },
            seconds(90)))
            << "the navigation's note stayed";
    }

    std::optional<std::string> tempBox() { return vt::readInfoBox(vt::screenNow(root_.path()), "Temp"); }

    // Waits for the box to show text; what it showed last.
    std::string waitForBox(const std::string& text, milliseconds timeout)
    {
        std::optional<std::string> shown;
        waitFor(
            [&] {
                shown = tempBox();
                return shown && *shown == text;
            },
            timeout, milliseconds(500));
        return shown ? "\"" + *shown + "\"" : "no \"Temp\" box";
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

    bool boxShows(const char* text)
    {
        return vt::findText(snapshot(root_), text, &vondrel_11x14_font_def, {0, 0, 800, 600}).has_value();
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(WaterTempUnit, BoxFollowsTheWaterAndTheAlarmSoundsWhenItCoolsToTheSetPoint)
{
    const U16 warm = readingFor(21.6f);
    const U16 cool = readingFor(20.05f);
    ASSERT_NO_FATAL_FAILURE(water(warm));
    ASSERT_NO_FATAL_FAILURE(start());

    const std::string shownWarm = waitForBox(shownFor(warm), milliseconds(START_MS));
    ASSERT_EQ(shownWarm, "\"" + shownFor(warm) + "\"") << "the water at " << shownFor(warm);
    // The sensors set up, the Ethernet task has gone past its wait for them.
    EXPECT_TRUE(unit_->waitForOutput("T_ETHERNET_vMain: ping masks", 10000)) << "the Ethernet task never started";
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());

    // The temperature's slider in the "Alarms" tab, moved by a degree a key
    // from "Off" to 20; the warmer water does not reach it.
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    const gt::Ink alarms = gt::inkOf("Alarms", &vondrel_11x14_font_def); // the tab bar's font
    bool onAlarms = onWhite(snapshot(root_), alarms);
    for (int i = 0; i < 12 && !onAlarms; ++i) {
        ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_LEFT));
        onAlarms = waitFor([&] { return onWhite(snapshot(root_), alarms); }, milliseconds(2500));
    }
    ASSERT_TRUE(onAlarms) << "no \"Alarms\" tab in the main menu";
    // The unit lists its own sensor among the network's temperatures: the
    // tab holds that source's slider, on the same set point, and no second
    // one for the local sensor beside it.
    const auto rowShows = [&](const char* text) {
        return vt::findText(snapshot(root_), text, &vondrel_16x17_font_def, {0, 0, 400, 600},
                            [](const U8* rgb) { return rgb[0] < 100 && rgb[1] < 100; })
            .has_value();
    };
    ASSERT_TRUE(waitFor([&] { return rowShows("Temp1 Alarm"); }, seconds(10), milliseconds(300)))
        << "no \"Temp1 Alarm\" row in the \"Alarms\" tab" << keep("temp_no_row");
    EXPECT_FALSE(rowShows("Temp. Alarm")) << "two sliders on one set point" << keep("temp_two_rows");
    // Down to "Start Timer" (a highlighted row stands on white), then one
    // more: the slider's row opens its bar.
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Start Timer", 12))
        << "the \"Start Timer\" row was not reached" << keep("temp_no_timer_row");
    const gt::Rgb beforeSlider = snapshot(root_);
    ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_DOWN));
    ASSERT_TRUE(waitFor([&] { return pixelsChanged(beforeSlider, snapshot(root_)) >= 20; }, seconds(5),
                        milliseconds(150)))
        << "the \"Temp1 Alarm\" row was not reached" << keep("temp_not_reached");
    std::this_thread::sleep_for(milliseconds(700)); // a menu takes sideways keys a little after a move
    const std::string raised = "alarm " + std::to_string(WATER_TEMPERATURE_ALARM) + " raised: \"Temp. Alarm\"";
    for (int i = 0; i < 20; ++i) {
        ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_RIGHT));
        std::this_thread::sleep_for(milliseconds(250));
    }
    // The set point shows in the row as the person reads it.
    ASSERT_TRUE(waitFor(
        [&] {
            return vt::findText(snapshot(root_), "20", &vondrel_16x17_font_def, {0, 0, 340, 420},
                                [](const U8* rgb) { return rgb[0] < 100 && rgb[1] < 100; })
                .has_value();
        },
        seconds(10), milliseconds(300)))
        << "the slider does not show 20" << keep("temp_slider");
    const size_t beforeCooling = unit_->out().size();
    EXPECT_EQ(unit_->out().find(raised), std::string::npos) << "an alarm while the water was warmer";

    // The water cools to the set point: the box follows, and the alarm
    // comes up over the picture.
    ASSERT_NO_FATAL_FAILURE(water(cool));
    const std::string shownCool = waitForBox(shownFor(cool), seconds(60));
    EXPECT_EQ(shownCool, "\"" + shownFor(cool) + "\"") << "the water at " << shownFor(cool) << keep("temp_cool");
    ASSERT_TRUE(waitFor([&] { return unit_->out().find(raised, beforeCooling) != std::string::npos; }, seconds(60),
                        milliseconds(200)))
        << "no temperature alarm";
    EXPECT_TRUE(waitFor([&] { return boxShows("Temp. Alarm"); }, seconds(20), milliseconds(300)))
        << "no \"Temp. Alarm\" box" << keep("temp_no_alarm_box");
}

} // namespace
