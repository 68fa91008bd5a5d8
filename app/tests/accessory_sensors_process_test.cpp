// The battery, soft-key and speed tasks in the whole unit, as a person
// meets them: a paddle wheel that turns (its count in ROOT/dev/paddlewheel)
// shows as the "Speed" box of the instrument bar, SOFT1 held through the
// keypad FIFO shows "Shortcut Saved", and with the low-battery alarm set
// to 11.5 V a supply input lowered below it (ROOT/dev/ainput0) brings the
// "Low Voltage" box.
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_readout.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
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

// Writes a little-endian value over the first bytes of a device file in
// place, as the device itself would change under the open unit.
bool overwrite(const std::string& path, U32 value, size_t bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const U8 b[4] = {(U8)value, (U8)(value >> 8), (U8)(value >> 16), (U8)(value >> 24)};
    const bool ok = pwrite(fd, b, bytes, 0) == (ssize_t)bytes;
    ::close(fd);
    return ok;
}

class AccessorySensorsUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vt::writeFile(root_.at("/dev/sonar0.scene"), "connected 1\nbottom 8.0\nnoise 12\n"));
    }
    void TearDown() override
    {
        turning_ = false;
        if (wheel_.joinable())
            wheel_.join();
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    void start(const std::string& settings = "")
    {
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NVRAM_SET=SQCD=1" + settings); // the quick set-up done, as a user leaves it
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

    bool shows(const char* text, const FONT_DEF* font)
    {
        return vt::findText(vt::screenNow(root_.path()), text, font, {0, 0, 800, 600}).has_value();
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
    std::atomic<bool> turning_{false};
    std::thread wheel_;
};

TEST_F(AccessorySensorsUnit, ATurningPaddleWheelShowsItsSpeed)
{
    ASSERT_TRUE(overwrite(root_.at("/dev/paddlewheel"), 0, 4));
    ASSERT_NO_FATAL_FAILURE(start());
    // 50 pulses a second: about 8.5 knots.
    turning_ = true;
    wheel_ = std::thread([this] {
        U32 pulses = 0;
        while (turning_) {
            pulses += 5;
            overwrite(root_.at("/dev/paddlewheel"), pulses, 4);
            std::this_thread::sleep_for(milliseconds(100));
        }
    });
    std::string shown;
    EXPECT_TRUE(waitFor(
        [&] {
            const std::optional<std::string> v = vt::readInfoBox(snapshot(root_), "Speed");
            shown = v.value_or("(no box)");
            return v.has_value() && !v->empty() && atof(v->c_str()) > 5.0;
        },
        seconds(60), milliseconds(500)))
        << "the speed box shows " << shown;
}

TEST_F(AccessorySensorsUnit, HoldingASoftKeySavesTheViewAsItsShortcut)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(keypad_.press(DKEY_SOFT_KEY_1));
    // The box is as wide as the words on one line, so they wrap to two.
    auto savedShown = [&] {
        const gt::Rgb now = vt::screenNow(root_.path());
        return vt::findText(now, "Shortcut", &vondrel_16x17_font_def, {0, 0, 800, 600}).has_value() &&
               vt::findText(now, "Saved", &vondrel_16x17_font_def, {0, 0, 800, 600}).has_value();
    };
    const bool saved = waitFor(savedShown, seconds(20), milliseconds(50));
    ASSERT_TRUE(keypad_.release(DKEY_SOFT_KEY_1));
    EXPECT_TRUE(saved) << unit_->out();
    EXPECT_TRUE(waitFor([&] { return !savedShown(); }, seconds(20), milliseconds(100)))
        << "the box stayed";
}

TEST_F(AccessorySensorsUnit, ASupplyBelowTheSetPointRaisesTheLowBatteryAlarm)
{
    // "SLBV" = 11.5 V (the float's bits), as the slider leaves it.
    ASSERT_NO_FATAL_FAILURE(start(",SLBV=0x41380000"));
    EXPECT_FALSE(alarmShowing(unit_->out(), 5)) << "about 13 V at first";
    // 1880 on the converter: 11.38 V, below the set point and above 8 V.
    ASSERT_TRUE(overwrite(root_.at("/dev/ainput0"), 1880, 2));
    EXPECT_TRUE(waitFor([&] { return alarmShowing(unit_->out(), 5); }, seconds(60), milliseconds(200)))
        << unit_->out();
    EXPECT_TRUE(waitFor([&] { return shows("Low Voltage", &vondrel_11x14_font_def); }, seconds(20),
                        milliseconds(200)));
}

} // namespace
