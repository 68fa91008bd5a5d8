// The accessory page of System Status in the whole unit, read as a person
// reads it: the unit from an empty root with a water-temperature sensor on
// its input (ROOT/dev/ainput2), System Status chosen in the start-up menu,
// VIEW to the accessory page, its rows read off vondrel-view's snapshots.
#include "graphics/color.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>

namespace {

using namespace sud;

// The page's text colour (palette entry 199) as the viewer shows it.
U8 s_au8Text[3];
bool textInk(const U8* rgb)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs((int)rgb[i] - (int)s_au8Text[i]) > 8)
            return false;
    return true;
}

class AccessoryPageUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        gt::TestBitmap one(1, 1, gCOLOR_pcolColorTable[199]);
        const gt::Rgb rgb = gt::toRgb(one.get());
        memcpy(s_au8Text, rgb.data.data(), 3);
    }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }
    std::optional<vt::Box> heading(const gt::Rgb& shot)
    {
        if (shot.width != 800)
            return std::nullopt;
        return vt::findText(shot, "ACCESSORY TEST", std_16x17_font_def_ptr.load(), {0, 0, 800, 600}, textInk);
    }
    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(AccessoryPageUnit, SystemStatusListsTheAccessoriesInNameOrderWithTheirConnections)
{
    // A sensor in water at about 20 degrees.
    vt::makeDirs(root_.at("/dev"));
    {
        std::ofstream f(root_.at("/dev/ainput2"), std::ios::binary);
        f.write("\x98\x08", 2);
    }
    ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
    ASSERT_NO_FATAL_FAILURE(openStartupMenu(root_, keypad_, 2));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 7, 30000)) << unit_->out();

    // VIEW until the accessory page shows (the status page comes first).
    gt::Rgb shot;
    std::optional<vt::Box> top;
    for (int i = 0; i < 4 && !top; ++i) {
        tap(keypad_, DKEY_VIEW);
        waitFor([&] { return (top = heading(shot = snapshot(root_))).has_value(); }, seconds(8), milliseconds(300));
    }
    ASSERT_TRUE(top) << "no accessory page";

    // Each row 24 pixels below the one before, the first below the heading.
    const char* names[] = {"GPS",    "Gyreview",      "NMEA2K Gateway", "Radar",      "Remote",
                           "Remote Dongle", "Speed", "Stevrin",        "Temperature"};
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    std::map<std::string, U32> rowTop;
    U32 from = top->y + top->height;
    for (const char* name : names) {
        const std::optional<vt::Box> at = vt::findText(shot, name, font, {0, from, 400, 36}, textInk);
        ASSERT_TRUE(at) << name << " below row " << from;
        EXPECT_LT(at->x, 40u) << name;
        rowTop[name] = at->y;
        from = at->y + 10;
    }
    auto status = [&](const char* name, const char* text) {
        return vt::findText(shot, text, font, {500, rowTop[name] - 4, 300, 22}, textInk).has_value();
    };
    EXPECT_TRUE(status("Temperature", "CONNECTED"));
    EXPECT_FALSE(status("Temperature", "UNCONNECTED"));
    EXPECT_TRUE(status("Remote Dongle", "UNCONNECTED"));
    EXPECT_TRUE(status("Stevrin", "UNCONNECTED"));

    // VIEW pages on past it; EXIT comes back to it.
    tap(keypad_, DKEY_VIEW);
    EXPECT_TRUE(waitFor([&] { return !heading(snapshot(root_)); }, seconds(10))) << "VIEW: another page";
    tap(keypad_, DKEY_EXIT);
    EXPECT_TRUE(waitFor([&] { return heading(snapshot(root_)).has_value(); }, seconds(10))) << "EXIT: back";
    EXPECT_TRUE(unit_->running());
}

} // namespace
