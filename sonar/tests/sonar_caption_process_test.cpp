// The captions that blink over every view of the whole unit, read from the
// page it shows: in the simulator the 2D view carries "Simulation" in a box
// at the top of the page, centred; with the sonar cursor up, the caption
// stands below the cursor readout, whose columns all stay readable; and
// while a sonar recording runs the notice "Recording" blinks with the
// recording-reminder icon on its left. The card is a folder put in slot 0
// (testing/t_card.h).
#include "sonar/review/t_view_review_icons.h"
#include "sonar/tests/sonar_review_driving.h"
#include "testing/t_card.h"

#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/color.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using namespace srd;

constexpr U32 COLOR_DIALOG_OUTLINE = 130;
// The cursor readout's rows from the top of the page, its rule included.
constexpr U32 READOUT_ROWS = 49;

// A colour-table entry as a snapshot shows it.
std::array<U8, 3> shown(U32 u32Entry)
{
    BITMAP* p = G_BUFFERS_pCreateFullScreenBitmap();
    G_BMP_vSet(p, gCOLOR_pcolColorTable[u32Entry]);
    const gt::Rgb rgb = gt::toRgb(p);
    G_BUFFERS_vFreeFullScreenBitmap(p);
    return {rgb.data[0], rgb.data[1], rgb.data[2]};
}

bool isColour(const gt::Rgb& shot, U32 x, U32 y, const std::array<U8, 3>& c)
{
    const U8* p = px(shot, x, y);
    return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
}

U32 textWidth(const char* pcText)
{
    return G_STRING_u32GetWidth(&vondrel_16x17_font_def, reinterpret_cast<const BYTE*>(pcText));
}

// A caption's dialog box found round its text: the text's ink, and the box
// from the outer of its two outlines on the left of the text to that on its
// right, on the text's middle row.
struct Caption {
    vt::Box text;
    U32 left = 0, right = 0;
    U32 width() const { return right - left + 1; }
};

std::optional<Caption> caption(const gt::Rgb& shot, const char* pcText, vt::Box region)
{
    if (!fullScreen(shot))
        return std::nullopt;
    const auto text = vt::findText(shot, pcText, &vondrel_16x17_font_def, region);
    if (!text)
        return std::nullopt;
    const std::array<U8, 3> outline = shown(COLOR_DIALOG_OUTLINE);
    Caption c{*text};
    const U32 y = text->y + text->height / 2;
    U32 x = text->x;
    while (x > 0 && text->x - x < 80 && !isColour(shot, x, y, outline))
        --x;
    while (x > 0 && isColour(shot, x - 1, y, outline))
        --x;
    c.left = x;
    x = text->x + text->width;
    while (x + 1 < shot.width && x - text->x - text->width < 80 && !isColour(shot, x, y, outline))
        ++x;
    while (x + 1 < shot.width && isColour(shot, x + 1, y, outline))
        ++x;
    c.right = x;
    if (!isColour(shot, c.left, y, outline) || !isColour(shot, c.right, y, outline))
        return std::nullopt;
    return c;
}

// The page until the caption shows (it blinks: a few seconds shown, some
// more hidden), found in the region, with the check passed.
template <typename CHECK>
std::optional<Caption> waitForCaption(const vt::TempRoot& root, const char* pcText, vt::Box region,
                                      const CHECK& check, gt::Rgb* pShot)
{
    std::optional<Caption> found;
    waitFor(
        [&] {
            *pShot = vt::screenNow(root.path());
            found = caption(*pShot, pcText, region);
            return found.has_value() && check(*pShot);
        },
        seconds(60), milliseconds(100));
    return found.has_value() && check(*pShot) ? found : std::nullopt;
}

// The capture review of an empty card: the red screen frame round the grey
// background (its middle holds the "No Images Found" box).
bool showsEmptyReview(const gt::Rgb& shot)
{
    return fullScreen(shot) && is(shot, 2, 2, 255, 0, 0) && is(shot, 797, 597, 255, 0, 0) &&
           is(shot, 400, 150, 165, 162, 165);
}

// The sonar cursor's readout along the top, by the labels of its columns.
bool showsCursorReadout(const gt::Rgb& shot)
{
    for (const char* label : {"Cursor", "Depth", "Distance", "Bearing"})
        if (!vt::findText(shot, label, &vondrel_11x14_font_def, vt::Box{0, 0, 800, READOUT_ROWS}))
            return false;
    return true;
}

class CaptionUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::makeDirs(card_);
        vt::insertCard(root_.path(), 0, card_);
        ASSERT_NO_FATAL_FAILURE(sud::startUnit(root_, keypad_, &unit_));
    }
    void TearDown() override { sud::endUnit(unit_.get(), HasFailure()); }

    vt::TempRoot root_;
    std::string card_ = root_.at("/cards/rec");
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(CaptionUnit, TheSimulatorsCaptionLeavesTheCursorReadoutAndARecordingBlinksItsNotice)
{
    ASSERT_NO_FATAL_FAILURE(sud::chooseSimulator(root_, keypad_));
    gt::Rgb shot;
    ASSERT_TRUE(viewUntil(root_, keypad_, showsLevelColourBar, &shot)) << "the 2D view never showed";

    // "Simulation" against the top of the page, centred, as wide as the
    // dialog box makes a box round one word given its width plus 9.
    const auto none = [](const gt::Rgb&) { return true; };
    std::optional<Caption> sim = waitForCaption(root_, "Simulation", vt::Box{0, 0, 800, 40}, none, &shot);
    ASSERT_TRUE(sim) << "no \"Simulation\" caption at the top" << keepScreen(root_);
    EXPECT_EQ(sim->width(), textWidth("Simulation") + 11);
    EXPECT_NEAR((double)(sim->left + sim->right) / 2.0, 399.5, 1.0) << "not centred";
    EXPECT_TRUE(isColour(shot, (sim->left + sim->right) / 2, 0, shown(COLOR_DIALOG_OUTLINE)))
        << "not against the top";

    // The cursor's readout fills the top rows: the caption stands below it
    // and every column's label stays in sight. A first start restores the
    // factory settings as the simulator starts: the sonar task lets go of
    // its keys and takes them again once the simulated transducer has
    // settled (2 s), so a LEFT that met no readout is pressed again, as a
    // person would.
    bool readout = false;
    for (int press = 0; press < 4 && !readout; ++press) {
        tap(keypad_, DKEY_CURSOR_LEFT);
        readout = waitFor([&] { return showsCursorReadout(vt::screenNow(root_.path())); }, seconds(5),
                          milliseconds(100));
    }
    ASSERT_TRUE(readout) << "LEFT brought no cursor readout" << keepScreen(root_);
    sim = waitForCaption(root_, "Simulation", vt::Box{0, 0, 800, 120}, showsCursorReadout, &shot);
    ASSERT_TRUE(sim) << "no caption beside the cursor readout" << keepScreen(root_);
    EXPECT_GE(sim->text.y, READOUT_ROWS) << "the caption covers the cursor readout" << keepScreen(root_);
    EXPECT_TRUE(isColour(shot, (sim->left + sim->right) / 2, READOUT_ROWS, shown(COLOR_DIALOG_OUTLINE)))
        << "not against the readout's rule" << keepScreen(root_);
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(waitFor([&] { return !showsCursorReadout(vt::screenNow(root_.path())); }, seconds(30),
                        milliseconds(100)))
        << "EXIT left the cursor readout";

    // A sonar recording started from the capture review: its notice takes
    // the caption's place, with the recording-reminder icon on the left of
    // the text, the box as wide as both and 15 pixels.
    ASSERT_TRUE(viewUntil(root_, keypad_, showsEmptyReview, &shot)) << "the capture review never showed";
    ASSERT_NO_FATAL_FAILURE(openHotMenu(root_, keypad_));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitFor([&] { return recordings(card_).size() == 1; }, seconds(30))) << "no recording started";
    // The hot menu hangs over the top of the page: EXIT closes it once the
    // note that the start was marked with a waypoint, which takes the next
    // key, has gone.
    ASSERT_TRUE(unit_->waitForOutput("raised: \"Waypoint R00001 Created\"", 20000)) << "no waypoint marks the start";
    ASSERT_TRUE(waitFor([&] { return !alarmShowing(unit_->out(), 31); }, seconds(30), milliseconds(200)))
        << "the waypoint's note stayed";
    const size_t menu = menuPixels(vt::screenNow(root_.path()));
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(waitFor([&] { return menuPixels(vt::screenNow(root_.path())) + 750 <= menu; }, seconds(20),
                        milliseconds(100)))
        << "EXIT left the hot menu" << keepScreen(root_);
    const ICON* pIcon = t_view_review::pRecordReminderIcon();
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    const std::array<U8, 3> ink = [&] {
        BITMAP* p = G_BUFFERS_pCreateFullScreenBitmap();
        G_BMP_vSet(p, 0);
        const POINT at = {0, 0};
        G_ICON_vPut(p, pIcon, &at);
        const gt::Rgb rgb = gt::toRgb(p);
        G_BUFFERS_vFreeFullScreenBitmap(p);
        for (size_t i = 0; i + 2 < rgb.data.size(); i += 3)
            if (rgb.data[i] != 0 || rgb.data[i + 1] != 0 || rgb.data[i + 2] != 0)
                return std::array<U8, 3>{rgb.data[i], rgb.data[i + 1], rgb.data[i + 2]};
        return std::array<U8, 3>{};
    }();
    const auto iconLeft = [&](const gt::Rgb& page) {
        const auto text = vt::findText(page, "Recording", &vondrel_16x17_font_def, vt::Box{0, 0, 800, 40});
        if (!text)
            return false;
        size_t n = 0;
        for (U32 y = 0; y < 40; ++y)
            for (U32 x = text->x > 40 ? text->x - 40 : 0; x < text->x; ++x)
                n += isColour(page, x, y, ink);
        return n >= 20;
    };
    const std::optional<Caption> rec = waitForCaption(root_, "Recording", vt::Box{0, 0, 800, 40}, iconLeft, &shot);
    ASSERT_TRUE(rec) << "no \"Recording\" notice with its icon at the top" << keepScreen(root_);
    EXPECT_EQ(rec->width(), textWidth("Recording") + G_ICON_u32GetWidth(pIcon) + 15);
    EXPECT_NEAR((double)(rec->left + rec->right) / 2.0, 399.5, 1.0) << "not centred";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
