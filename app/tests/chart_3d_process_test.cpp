// The bird's-eye view of the whole unit, as a person reaches it: the card
// that "make run" lays (its harbour where the simulation starts, no 3D
// dataset on it), the simulator chosen in the start-up menu, VIEW until the
// perspective view fills the page.
//
// - The page shows the sky band over the horizon, the compass strip's
//   labels along it, and the ground below it with the chart's lines (the
//   grid, and the harbour's land when it is in view).
#include "app/tests/chart_view_driving.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using namespace cvd;

// The colour of most pixels of a box, and its share.
std::pair<U32, double> commonColour(const gt::Rgb& shot, U32 x0, U32 y0, U32 w, U32 h)
{
    std::map<U32, size_t> n;
    for (U32 y = y0; y < y0 + h; ++y)
        for (U32 x = x0; x < x0 + w; ++x) {
            const U8* p = px(shot, x, y);
            ++n[(U32)p[0] << 16 | (U32)p[1] << 8 | p[2]];
        }
    std::pair<U32, size_t> best{0, 0};
    for (const auto& [c, k] : n)
        if (k > best.second)
            best = {c, k};
    return {best.first, (double)best.second / (double)(w * h)};
}

struct Perspective {
    bool sky = false;      // one colour over the full width above the horizon
    std::string compass;   // the labels read along the horizon
    bool ground = false;   // below it another colour than the sky's
    size_t drawn = 0;      // pixels on the ground in other colours (lines, land, the boat)
};

Perspective perspectiveOf(const gt::Rgb& shot)
{
    Perspective v;
    if (shot.width != 800 || shot.height != 600)
        return v;
    // The sky: rows 0 to 92 of the page (the pane's rows 507 to 599).
    const auto [sky, share] = commonColour(shot, 0, 5, 800, 50);
    v.sky = share > 0.9;
    // The compass strip's labels stand on the horizon, dark on the sky.
    v.compass = vt::readText(shot, vt::Box{0, 55, 800, 35}, {std_11x14_font_def_ptr.load()}, "0123456789NESW");
    const auto [ground, groundShare] = commonColour(shot, 0, 150, 800, 330);
    v.ground = ground != sky;
    v.drawn = (size_t)((1.0 - groundShare) * 800 * 330);
    return v;
}

bool compassRead(const std::string& s)
{
    size_t digits = 0;
    for (char c : s)
        digits += c >= '0' && c <= '9';
    return digits >= 3 || s.find_first_of("NESW") != std::string::npos;
}

bool showsPerspective(const gt::Rgb& shot)
{
    const Perspective v = perspectiveOf(shot);
    return v.sky && compassRead(v.compass) && v.ground && v.drawn >= 300;
}

class Chart3DUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(Chart3DUnit, ViewReachesTheBirdsEyeViewWithSkyCompassAndTheChartInPerspective)
{
    ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
    ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
    ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
    bool shown = false;
    gt::Rgb shot;
    for (int i = 0; i < 40 && !shown; ++i) {
        shown = waitFor([&] { return showsPerspective(shot = snapshot(root_)); }, milliseconds(1500),
                        milliseconds(200));
        if (!shown)
            tap(keypad_, DKEY_VIEW);
        if (HasFatalFailure())
            return; // the unit no longer reads its keypad
    }
    const Perspective v = perspectiveOf(shot);
    ASSERT_TRUE(shown) << keepShot(root_, "birdseye") << " sky " << v.sky << ", compass \"" << v.compass
                       << "\", ground " << v.ground << " with " << v.drawn << " pixels drawn\n"
                       << unit_->out();
    EXPECT_TRUE(unit_->running()) << unit_->err();
    keepShot(root_, "birdseye");
}

} // namespace
