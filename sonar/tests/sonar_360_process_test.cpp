// The whole unit with the 360 transducer as its connected transducer (kept
// in the settings files of a fresh root): in the simulator VIEW reaches the
// 360 view, whose sweep line turns and fills sectors between two of
// vondrel-view's snapshots; then "Retract" from the view's hot menu leaves
// an empty 360 window with the unit's statement over it.
#include "graphics/tests/g_testing.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_keypad.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace sud;

bool white(const U8* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool black(const U8* p) { return p[0] < 16 && p[1] < 16 && p[2] < 16; }

// The full-screen 360 picture: a circle of radius 238 about (400, 248)
// with a white outline, black outside it.
constexpr double CX = 400.0, CY = 248.0, OUTLINE = 238.0;

U32 x(double r, double a) { return (U32)std::lround(CX + r * std::sin(a)); }
U32 y(double r, double a) { return (U32)std::lround(CY - r * std::cos(a)); }

bool showsThe360Outline(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return false;
    int found = 0;
    const int samples = 72;
    for (int i = 0; i < samples; ++i) {
        const double a = 2.0 * M_PI * i / samples;
        bool hit = false;
        for (double r = OUTLINE - 5; r <= OUTLINE + 5 && !hit; r += 1.0)
            hit = white(px(shot, x(r, a), y(r, a)));
        found += hit;
    }
    return found >= samples * 3 / 4 && black(px(shot, 30, 60)) && black(px(shot, 770, 60));
}

// The directions (in 1/360 of a turn) where a white line crosses the circle
// of radius 150, which lies between the range rings: the sweep line.
std::set<int> sweepLine(const gt::Rgb& shot)
{
    std::set<int> out;
    for (int i = 0; i < 720; ++i) {
        const double a = 2.0 * M_PI * i / 720;
        if (white(px(shot, x(150, a), y(150, a))))
            out.insert(i / 2);
    }
    return out;
}

// The share of the picture inside the outline that differs.
double changedInside(const gt::Rgb& a, const gt::Rgb& b)
{
    size_t changed = 0, all = 0;
    for (U32 yy = 20; yy < 480; yy += 2)
        for (U32 xx = 170; xx < 630; xx += 2) {
            const double dx = xx - CX, dy = yy - CY;
            if (dx * dx + dy * dy > 225.0 * 225.0)
                continue;
            ++all;
            changed += memcmp(px(a, xx, yy), px(b, xx, yy), 3) != 0;
        }
    return all ? (double)changed / (double)all : 0.0;
}

void put(std::string& entries, std::string& bits, U32 slot, U32 value)
{
    for (int i = 0; i < 4; ++i)
        entries[slot * 4 + i] = (char)(value >> (8 * i));
    const U32 word = slot / 32, bit = slot % 32;
    bits[word * 4 + bit / 8] = (char)(bits[word * 4 + bit / 8] | (1 << (bit % 8)));
}

// The settings files of a unit whose chosen and default transducer is the
// 360 one: "SSTS" and "SSTD" = 16, with the files' version.
void keepThe360TransducerChosen(const vt::TempRoot& root)
{
    auto v = [](char c) { return (U32)(c <= '9' ? c - '0' : c - 'A' + 10); };
    auto slot = [&](const char* k) { return 1296 * v(k[1]) + 36 * v(k[2]) + v(k[3]); };
    std::string entries(46659 * 4, '\0'), bits(1459 * 4, '\0');
    put(entries, bits, 46656, 0xFFFFFFF8); // "NVER"
    put(entries, bits, slot("SSTS"), 16);
    put(entries, bits, slot("SSTD"), 16);
    ASSERT_TRUE(vt::writeFile(root.cwd() + "/nvr_entries.dat", entries));
    ASSERT_TRUE(vt::writeFile(root.cwd() + "/nvr_statbit.dat", bits));
}

class The360Unit : public ::testing::Test {
protected:
    void SetUp() override
    {
        keepThe360TransducerChosen(root_);
        ASSERT_NO_FATAL_FAILURE(sud::startUnit(root_, keypad_, &unit_));
    }
    void TearDown() override { sud::endUnit(unit_.get(), HasFailure()); }
    // The simulator from the start-up menu, the quick setup closed, and
    // the navigation's note of a missing position gone: a note shows over
    // the picture and takes the next key.
    void startTheSimulator()
    {
        ASSERT_NO_FATAL_FAILURE(sud::chooseSimulator(root_, keypad_));
        ASSERT_TRUE(unit_->waitForOutput("MARK and GOTO taken", 120000)) << unit_->out();
        ASSERT_TRUE(waitFor([&] { return !alarmShowing(unit_->out(), 31); }, seconds(60), milliseconds(250)))
            << "the navigation's note stayed\n"
            << unit_->out();
    }
    // The 360 page, shown and staying: the unit may start on it, and a
    // VIEW that a busy host takes a while to handle leaves a page seen
    // just before it. A second VIEW pressed before the 360 page showed
    // would step past it.
    bool the360PictureStays()
    {
        if (!showsThe360Outline(snapshot(root_)))
            return false;
        std::this_thread::sleep_for(milliseconds(2000));
        return showsThe360Outline(snapshot(root_));
    }
    void viewThe360Picture()
    {
        bool shown = the360PictureStays();
        // A simulator's rotation holds some fifteen views, the NMEA 2000
        // pages among them.
        for (int i = 0; i < 20 && !shown; ++i) {
            tap(keypad_, DKEY_VIEW);
            const auto until = Clock::now() + milliseconds(10000);
            while (!shown && Clock::now() < until) {
                std::this_thread::sleep_for(milliseconds(250));
                shown = the360PictureStays();
            }
        }
        ASSERT_TRUE(shown) << "the 360 view never showed";
    }
    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(The360Unit, TheSweepTurnsAndRetractLeavesAnEmptyWindowWithAStatement)
{
    ASSERT_NO_FATAL_FAILURE(startTheSimulator());
    ASSERT_NO_FATAL_FAILURE(viewThe360Picture());

    // The sweep turns and fills sectors: looked at until it has, however
    // slowly a busy machine draws.
    std::this_thread::sleep_for(seconds(1));
    const gt::Rgb first = snapshot(root_, "first");
    ASSERT_TRUE(showsThe360Outline(first));
    const std::set<int> before = sweepLine(first);
    EXPECT_FALSE(before.empty()) << "no sweep line";
    gt::Rgb second;
    std::set<int> after;
    const bool turned = waitFor(
        [&] {
            second = snapshot(root_, "second");
            after = sweepLine(second);
            return showsThe360Outline(second) && !after.empty() && after != before &&
                   changedInside(first, second) > 0.02;
        },
        seconds(60), milliseconds(1000));
    EXPECT_TRUE(turned) << "the sweep line stood still or filled no sectors: " << after.size() << " directions, "
                        << changedInside(first, second) << " of the picture changed";

    // The hot menu's first item is "Retract"; the right arrow chooses it
    // once the menu shows (a MENU sent again too soon would open the main
    // menu).
    const gt::Rgb shown = snapshot(root_);
    bool menu = false;
    for (int i = 0; i < 4 && !menu; ++i) {
        tap(keypad_, DKEY_MENU);
        menu = waitFor([&] { return menuOver(shown, snapshot(root_)); }, seconds(20), milliseconds(200));
    }
    ASSERT_TRUE(menu) << "the hot menu did not open";
    std::this_thread::sleep_for(milliseconds(700));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    // One colour where the picture was, a statement box in the middle:
    // looked at until the whole of it shows, the window being cleared and
    // the statement drawn in frames of their own.
    gt::Rgb shot;
    size_t others = 0, boxWhite = 0;
    auto look = [&] {
        shot = snapshot(root_, "retracted");
        if (shot.width != 800 || showsThe360Outline(shot))
            return false;
        const U8* window = px(shot, 400, 120);
        others = boxWhite = 0;
        for (U32 yy = 60; yy < 470; yy += 4)
            for (U32 xx = 170; xx < 630; xx += 4) {
                if (yy >= 240 && yy < 360)
                    continue;
                others += memcmp(px(shot, xx, yy), window, 3) != 0;
            }
        for (U32 xx = 200; xx < 600; xx += 2)
            boxWhite += white(px(shot, xx, 310));
        return others < 20 && boxWhite > 100;
    };
    // A busy host holds the unit's tasks back for many seconds: in a loaded
    // run the window had been cleared, but its statement not yet drawn,
    // when a wait of 10 s ran out.
    const bool retracted = waitFor(look, seconds(60), milliseconds(250));
    ASSERT_EQ(shot.width, 800u);
    EXPECT_FALSE(showsThe360Outline(shot)) << "the 360 picture stayed";
    EXPECT_TRUE(retracted) << others << " points of the 360 window differ from its colour, " << boxWhite
                           << " points of a statement";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
