// The whole unit in the simulator, VIEW stepped to the 360 picture:
// - with the 360 transducer as its connected transducer (kept in the
//   settings files of a fresh root), the sweep line turns and fills sectors
//   between two of vondrel-view's snapshots; then "Retract" from the view's
//   hot menu leaves an empty 360 window with the unit's statement over it;
// - from a root as `make run` lays it out (its default transducer, the
//   demo recording), the sweep paints echoes all round the boat.
#include "graphics/tests/g_testing.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_keypad.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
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

// Where the 360 picture's white outline of radius 238 stands, a thin
// circle with the picture inside it (a white page has white everywhere):
// the full view has it about (400, 248), the split views further right.
std::optional<std::pair<int, int>> the360Centre(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return std::nullopt;
    constexpr int samples = 72;
    double cosines[samples], sines[samples];
    for (int i = 0; i < samples; ++i) {
        cosines[i] = std::cos(2.0 * M_PI * i / samples);
        sines[i] = std::sin(2.0 * M_PI * i / samples);
    }
    const auto whiteAt = [&](int cx, int cy, int i, double r) {
        const long xx = std::lround(cx + r * sines[i]), yy = std::lround(cy - r * cosines[i]);
        return xx >= 0 && xx < 800 && yy >= 0 && yy < 600 && white(px(shot, (U32)xx, (U32)yy));
    };
    const auto hits = [&](int cx, int cy) {
        int found = 0;
        for (int i = 0; i < samples; ++i) {
            bool hit = false;
            for (double r = OUTLINE - 3; r <= OUTLINE + 3 && !hit; r += 1.0)
                hit = whiteAt(cx, cy, i, r);
            // Inside, past the bearing ticks, the picture.
            found += hit && !whiteAt(cx, cy, i, OUTLINE - 20);
        }
        return found;
    };
    int best = 0;
    std::pair<int, int> at{0, 0};
    for (int cy = 240; cy <= 256; ++cy)
        for (int cx = 240; cx <= 560; ++cx) {
            const int h = hits(cx, cy);
            if (h > best) {
                best = h;
                at = {cx, cy};
            }
        }
    if (best < samples * 3 / 4)
        return std::nullopt;
    return at;
}

// One picture found twice: the blinking captions over the outline may move
// the best fit by a pixel or two.
bool sameCentre(const std::optional<std::pair<int, int>>& a, const std::optional<std::pair<int, int>>& b)
{
    return a && b && std::abs(a->first - b->first) <= 3 && std::abs(a->second - b->second) <= 3;
}

// Echoes in the 360 picture: inside the outline, away from the boat, the
// points of another colour than the empty water's (the commonest one),
// leaving out the white rings, ticks and sweep line; counted per eighth of
// the circle.
struct Echoes {
    size_t all = 0, echo = 0;
    std::array<size_t, 8> perEighth{};
    int eighthsWith(double share) const
    {
        int n = 0;
        for (size_t e : perEighth)
            n += (double)e >= share * (double)all / 8.0;
        return n;
    }
};

Echoes echoesOf(const gt::Rgb& shot, std::pair<int, int> centre)
{
    std::vector<std::pair<U32, int>> points; // colour, eighth
    for (double r = 20.0; r < OUTLINE - 10.0; r += 4.0)
        for (int deg = 0; deg < 360; ++deg) {
            const double a = deg * M_PI / 180.0;
            const U8* p = px(shot, (U32)std::lround(centre.first + r * std::sin(a)),
                             (U32)std::lround(centre.second - r * std::cos(a)));
            if (white(p))
                continue;
            points.emplace_back((U32)p[0] << 16 | (U32)p[1] << 8 | p[2], deg / 45);
        }
    std::map<U32, size_t> count;
    for (const auto& [colour, eighth] : points)
        ++count[colour];
    U32 water = 0;
    size_t most = 0;
    for (const auto& [colour, n] : count)
        if (n > most) {
            most = n;
            water = colour;
        }
    Echoes e;
    e.all = points.size();
    for (const auto& [colour, eighth] : points)
        if (colour != water) {
            ++e.echo;
            ++e.perEighth[(size_t)eighth];
        }
    return e;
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
    // VIEW, each waited for until the page changed, until the 360 picture
    // shows; a simulator's rotation holds some fifteen views, the NMEA 2000
    // pages among them. Each other page is left as soon as it shows, not
    // after a set time, so that a slowed unit is not also given the time
    // of an idle one per page.
    void viewThe360Picture()
    {
        bool shown = the360PictureStays();
        for (int i = 0; i < 20 && !shown; ++i) {
            const gt::Rgb before = snapshot(root_);
            tap(keypad_, DKEY_VIEW);
            waitFor([&] { return likeness(before, snapshot(root_)) < 0.9; }, seconds(20), milliseconds(200));
            shown = waitFor([&] { return the360PictureStays(); }, seconds(6), milliseconds(250));
        }
        ASSERT_TRUE(shown) << "the 360 view never showed" << keepScreen(root_);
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
    // The statement is the unit's question whether to deploy again, asked
    // once the unit reports it has retracted; a busy host holds the unit's
    // tasks back for many seconds.
    const bool retracted = waitFor(look, seconds(60), milliseconds(250));
    ASSERT_EQ(shot.width, 800u);
    EXPECT_FALSE(showsThe360Outline(shot)) << "the 360 picture stayed";
    EXPECT_TRUE(retracted) << others << " points of the 360 window differ from its colour, " << boxWhite
                           << " points of a statement";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

// A person's first look at the 360 view: a root as `make run` lays it out
// (the demo recording, the cards; the unit's default transducer), the
// simulator from the start-up menu, VIEW until the 360 picture shows. Its
// sweep paints the recording's echoes all round the boat, and the log
// neither misses the recording nor fills with pings taken for lost.
class The360ViewOfARunRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(vt::writeRunRoot(root_.path(), &err)) << err;
        ASSERT_NO_FATAL_FAILURE(sud::startUnit(root_, keypad_, &unit_));
    }
    void TearDown() override { sud::endUnit(unit_.get(), HasFailure()); }

    // The 360 picture, shown and still there a moment later (a VIEW a busy
    // host takes late leaves the page before it on screen for a while).
    std::optional<std::pair<int, int>> the360PictureStays()
    {
        const auto centre = the360Centre(vt::screenNow(root_.path()));
        if (!centre)
            return std::nullopt;
        std::this_thread::sleep_for(milliseconds(2000));
        return sameCentre(the360Centre(vt::screenNow(root_.path())), centre) ? centre : std::nullopt;
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(The360ViewOfARunRoot, TheSimulatorsSweepPaintsEchoesAllRound)
{
    ASSERT_NO_FATAL_FAILURE(sud::chooseSimulator(root_, keypad_));
    ASSERT_TRUE(unit_->waitForOutput("MARK and GOTO taken", 120000)) << unit_->out();
    // A note over the picture would take the next key.
    ASSERT_TRUE(waitFor([&] { return !alarmShowing(unit_->out(), 31); }, seconds(60), milliseconds(250)))
        << "the navigation's note stayed\n"
        << unit_->out();

    // VIEW, each waited for until the page changed and settled, until the
    // 360 picture shows; a simulator's rotation holds some fifteen views.
    std::optional<std::pair<int, int>> centre = the360PictureStays();
    for (int i = 0; i < 20 && !centre; ++i) {
        const gt::Rgb before = vt::screenNow(root_.path());
        tap(keypad_, DKEY_VIEW);
        waitFor([&] { return likeness(before, vt::screenNow(root_.path())) < 0.9; }, seconds(20), milliseconds(200));
        waitFor([&] { return (centre = the360PictureStays()).has_value(); }, seconds(6), milliseconds(250));
    }
    ASSERT_TRUE(centre.has_value()) << "the 360 view never showed" << keepScreen(root_);
    const size_t logged = unit_->out().size();

    // The sweep goes round in some twenty seconds on an idle host; a loaded
    // one may take minutes.
    Echoes echoes;
    const bool painted = waitFor(
        [&] {
            const gt::Rgb shot = vt::screenNow(root_.path());
            if (!sameCentre(the360Centre(shot), centre))
                return false;
            echoes = echoesOf(shot, *centre);
            return echoes.all > 0 && (double)echoes.echo >= 0.03 * (double)echoes.all && echoes.eighthsWith(0.01) == 8;
        },
        seconds(240), milliseconds(500));
    EXPECT_TRUE(painted) << echoes.echo << " of " << echoes.all << " points of the picture show echoes, in "
                         << echoes.eighthsWith(0.01) << " eighths of it" << keepScreen(root_);

    const std::string out = unit_->out();
    EXPECT_EQ(out.find("demo recording"), std::string::npos) << out;
    EXPECT_EQ(out.find("Try to add the lost data", logged), std::string::npos) << out.substr(logged);
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
