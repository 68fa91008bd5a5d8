// The whole unit in normal run with an AIS receiver: the log of
// vondrel-nmealog replayed by the feeder over socat ptys, '$' lines on the
// internal GPS port ROOT/dev/ttyO1 and '!' lines on the AIS port
// ROOT/dev/ttyO2. With "Tracking Target" set On from the keypad, the AIS
// menu's "Target List" opens the list of the received targets over the
// picture, and RIGHT puts the chart cursor on the highlighted one (the
// first by MMSI) and closes the list.
#include "app/tests/chart_view_driving.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace sud;

constexpr int STEP = 20;
constexpr int QUIET = 400;
constexpr int RECORDS = 90;

bool waitForPath(const std::string& path, int ms)
{
    return waitFor([&] { return access(path.c_str(), F_OK) == 0; }, milliseconds(ms), milliseconds(50));
}

// Text of the 11x14 font, dark on the list's light cells, anywhere on the page.
bool shows(const gt::Rgb& shot, const std::string& text)
{
    return !shot.data.empty() && vt::findText(shot, text, &vondrel_11x14_font_def, {0, 0, 800, 600}).has_value();
}

class NavEditUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
        for (vt::Child* c : {feeder_.get(), gps_.get(), ais_.get()})
            if (c != nullptr && c->running())
                c->signal(SIGTERM);
    }

    U32 key(const char* name)
    {
        uint32_t v = 0xFFFFFFFF;
        EXPECT_TRUE(pc_.key(name, v)) << name << ": " << pc_.last();
        return v;
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    nmeaw::ServiceTool pc_{root_.at("/dev/ttyO3")};
    std::unique_ptr<vt::Child> unit_, feeder_, gps_, ais_;
};

TEST_F(NavEditUnit, TheTargetListOpensByKeysAndPutsTheCursorOnATarget)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    const std::string log = root_.at("/tmp/ais.nmea");
    const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), "-a", "-x", std::to_string(STEP),
                                                "-q", std::to_string(QUIET), log, std::to_string(RECORDS)},
                                               {}, 30000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string gpsEnd = root_.at("/tmp/gps"), aisEnd = root_.at("/tmp/ais");
    gps_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + gpsEnd});
    ais_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO2"), "pty,raw,echo=0,link=" + aisEnd});
    ASSERT_TRUE(waitForPath(gpsEnd, 10000) && waitForPath(aisEnd, 10000)) << gps_->err() << ais_->err();
    ASSERT_TRUE(pc_.ok());
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    std::vector<std::string> e = env(root_);
    // Quick setup done; no CPA limits, so that no collision alarm takes a key.
    e.push_back("VONDREL_NVRAM_SET=SQCD=1");
    unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
    ASSERT_TRUE(keypad_.open()) << unit_->out();
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, 90000)) << unit_->out();
    feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{"/usr/bin/python3",
                                                                    vt::sourcePath("nmea/tests/nmea_feeder.py"), gpsEnd,
                                                                    log, root_.at("/tmp/first.jsonl"), aisEnd});
    ASSERT_TRUE(unit_->waitForOutput("receiver of source 7 announced", 60000)) << unit_->out() << feeder_->err();

    // "Accessories", "AIS", "Tracking Target" On: the targets are kept from
    // now on; the log is replayed again so that they are heard.
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "AIS", 8)) << unit_->out();
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    ASSERT_TRUE(openedByRight(root_, keypad_, "Tracking Target")) << "\"AIS\" did not open";
    feeder_->signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !feeder_->running(); }, seconds(10)));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{"/usr/bin/python3",
                                                                    vt::sourcePath("nmea/tests/nmea_feeder.py"), gpsEnd,
                                                                    log, root_.at("/tmp/decoded.jsonl"), aisEnd});

    // Down the AIS menu to "Target List"; RIGHT opens the list once a
    // target is known (before that the item refuses with the bad click).
    std::this_thread::sleep_for(milliseconds(700));
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Target List", 6)) << unit_->out();
    std::this_thread::sleep_for(milliseconds(700));
    gt::Rgb shot;
    const bool listed = waitFor(
        [&] {
            if (!shows(shot = snapshot(root_, "list"), "Last Message")) {
                tap(keypad_, DKEY_CURSOR_RIGHT);
                shot = snapshot(root_, "list");
            }
            return shows(shot, "Last Message") && shows(shot, "366999001");
        },
        seconds(60), milliseconds(1000));
    ASSERT_TRUE(listed) << "no target list with the collision-course target (kept as list.png)\n" << unit_->out();

    // RIGHT: the list goes and the chart cursor is on the first target.
    // The service tool connects only now: its screen takes the keys.
    tap(keypad_, DKEY_CURSOR_RIGHT);
    EXPECT_TRUE(waitFor([&] { return !shows(snapshot(root_, "after"), "Last Message"); }, seconds(10),
                        milliseconds(300)))
        << "the list stayed open";
    ASSERT_TRUE(pc_.connect()) << unit_->out();
    EXPECT_EQ(key("SAIS"), 1u);
    // The cursor's heading is the boat's (the compass's over the GPS's),
    // written only by the move to the target (the compass turns on meanwhile).
    const auto degrees = [&](const char* name) {
        const U32 bits = key(name);
        float f = -1.0f;
        memcpy(&f, &bits, sizeof f);
        return f;
    };
    EXPECT_NEAR(degrees("ICHD"), degrees("IHDC"), 10.0f) << "the cursor did not go to the target";
    EXPECT_NE(key("ICLT"), 0xFFFFFFFFu);
    EXPECT_NE(key("ICLN"), 0xFFFFFFFFu);
}

} // namespace
