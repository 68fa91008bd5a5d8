// The whole unit from an empty root in normal run, as a person sees it:
// nothing seeded, no key pressed (only the chart notice is left out, which
// waits for a key). The sonar view shows and scrolls behind the quick-setup
// menu of a fresh unit, and its depth readout, read digit by digit from
// vondrel-view's snapshots, shows the depth of the simulated bottom written
// into ROOT/dev/sonar0.scene while the unit runs: found within 10 s of a
// change and held for the next 20 s over the depths a person reads, with
// fish above the bottom; blinking once the bottom or the transducer is
// gone, and found again when the bottom comes back.
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace sud;

constexpr int START_MS = 60000;

// The readout's value in metres; nothing while no value is drawn.
std::optional<float> depthOf(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const float f = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0')
        return std::nullopt;
    return f;
}

bool closeEnough(float reading, float bottom)
{
    return std::fabs(reading - bottom) <= 0.1f + 0.01f * bottom;
}

class FreshUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"},
                                            env(root_));
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 30000)) << unit_->out();
    }
    void TearDown() override { endUnit(unit_.get(), HasFailure()); }

    // The scene as a person writes it while the unit runs: whole, at once.
    void writeScene(const std::string& text)
    {
        const std::string tmp = root_.at("/dev/sonar0.scene.new");
        ASSERT_TRUE(vt::writeFile(tmp, text));
        ASSERT_EQ(rename(tmp.c_str(), root_.at("/dev/sonar0.scene").c_str()), 0);
    }

    // What the depth box shows now; nothing while it shows no title (no
    // box, or the off second of a blinking value).
    // The screen is read in this process, so that a look takes milliseconds
    // and a blinking value is seen both ways on a loaded machine.
    std::optional<std::string> depthBox() { return vt::readInfoBox(vt::screenNow(root_.path()), "Depth"); }

    // Waits up to timeout for the readout to show the bottom, one look a
    // second; what it showed last.
    std::optional<std::string> waitForDepth(float bottom, milliseconds timeout)
    {
        std::optional<std::string> shown;
        waitFor(
            [&] {
                shown = depthBox();
                const std::optional<float> d = shown ? depthOf(*shown) : std::nullopt;
                return d && closeEnough(*d, bottom);
            },
            timeout, milliseconds(1000));
        return shown;
    }

    // Within timeout the value is gone with its title (only the box's
    // background stays), and then it comes and goes again, once a second.
    // What the looks saw goes to *pSeen: '+' the value, '-' no title.
    bool blinks(milliseconds timeout, std::string* pSeen)
    {
        const auto start = Clock::now();
        const auto shows = [&] {
            const std::optional<std::string> shown = depthBox();
            const bool bShows = shown && depthOf(*shown);
            *pSeen += (bShows ? "+" : shown ? "?" : "-") +
                      std::to_string(duration_cast<milliseconds>(Clock::now() - start).count()) + " ";
            return bShows;
        };
        if (!waitFor([&] { return !shows(); }, timeout, milliseconds(0)))
            return false;
        return waitFor(shows, milliseconds(4000), milliseconds(0)) &&
               waitFor([&] { return !shows(); }, milliseconds(4000), milliseconds(0));
    }

    // One look a second for the given time, on the second (a second that a
    // slow look takes up is left out): whether the readout shows the bottom
    // in each of them; the first that does not, otherwise nothing.
    std::optional<std::string> holds(float bottom, int seconds_)
    {
        const auto start = Clock::now();
        for (int second = 1; second <= seconds_; ++second) {
            const auto due = start + seconds(second);
            if (Clock::now() > due)
                continue;
            std::this_thread::sleep_until(due);
            const std::optional<std::string> held = depthBox();
            const std::optional<float> h = held ? depthOf(*held) : std::nullopt;
            if (!h || !closeEnough(*h, bottom))
                return std::to_string(second) + " s after it was found the readout showed \"" +
                       held.value_or("no box") + "\"";
        }
        return std::nullopt;
    }

    vt::TempRoot root_;
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(FreshUnit, ShowsAScrollingSonarViewWithNoKeyPressed)
{
    // The default scene: 8 m of water.
    const std::optional<std::string> shown = waitForDepth(8.0f, milliseconds(START_MS));
    ASSERT_TRUE(shown && depthOf(*shown)) << "the depth box showed " << (shown ? "\"" + *shown + "\"" : "nothing");
    EXPECT_TRUE(closeEnough(*depthOf(*shown), 8.0f)) << *shown;

    // The 2D view, with its colour bar at the right; its picture moves to
    // the left, new pings coming in at the right:
    // two looks 3 s apart, around the quick-setup menu and the readout.
    const auto outside = [](U32 x, U32 y) {
        const bool menu = x >= 150 && x < 650 && y >= 110 && y < 350;
        const bool box = x < 330 && y >= 490;
        return !menu && !box && x < 660;
    };
    bool moved = false;
    for (int attempt = 0; attempt < 4 && !moved; ++attempt) {
        const gt::Rgb first = snapshot(root_, "first");
        std::this_thread::sleep_for(seconds(3));
        const gt::Rgb second = snapshot(root_, "second");
        ASSERT_TRUE(showsColourBar(first) && showsColourBar(second)) << "not the 2D view";
        const auto [shift, share] = horizontalShift(first, second, outside);
        const double still = horizontalShift(first, second, outside, 0).second;
        moved = shift > 0 && share > 0.9 && still < share;
    }
    EXPECT_TRUE(moved) << "the sonar picture did not scroll";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

TEST_F(FreshUnit, TheDepthReadoutShowsTheBottomWhereverItIs)
{
    ASSERT_TRUE(waitForDepth(8.0f, milliseconds(START_MS))) << "no depth box";

    // The depths a person reads, each with fish above the bottom as strong
    // as the default scene's.
    for (float bottom : {1.5f, 4.0f, 6.5f, 8.0f, 9.5f, 11.0f, 16.0f, 30.0f, 45.0f, 80.0f}) {
        SCOPED_TRACE(testing::Message() << bottom << " m");
        char scene[160];
        snprintf(scene, sizeof scene, "connected 1\nbottom %.2f\nnoise 12\nfish %.2f 140\nfish %.2f 110\n", bottom,
                 0.5f * bottom, 0.8f * bottom);
        ASSERT_NO_FATAL_FAILURE(writeScene(scene));
        const std::optional<std::string> found = waitForDepth(bottom, milliseconds(10000));
        const std::optional<float> d = found ? depthOf(*found) : std::nullopt;
        ASSERT_TRUE(d && closeEnough(*d, bottom)) << "within 10 s the readout showed \"" << found.value_or("no box")
                                                  << "\"";
        const std::optional<std::string> lost = holds(bottom, 20);
        ASSERT_FALSE(lost) << *lost;
    }

    // No bottom, then no transducer: the readout blinks; a bottom again:
    // found again.
    for (const char* gone : {"connected 1\nbottom 0\nnoise 12\n", "connected 0\nbottom 8\nnoise 12\n"}) {
        SCOPED_TRACE(gone);
        ASSERT_NO_FATAL_FAILURE(writeScene(gone));
        std::string seen;
        EXPECT_TRUE(blinks(milliseconds(10000), &seen)) << "the readout did not blink within 10 s: " << seen;
        ASSERT_NO_FATAL_FAILURE(writeScene("connected 1\nbottom 8\nnoise 12\n"));
        const std::optional<std::string> found = waitForDepth(8.0f, milliseconds(10000));
        const std::optional<float> d = found ? depthOf(*found) : std::nullopt;
        EXPECT_TRUE(d && closeEnough(*d, 8.0f)) << "the readout showed \"" << found.value_or("no box") << "\"";
    }
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
