// Reading a readout from a picture: instrument-bar boxes drawn here with
// the unit's fonts over a busy background, read back as the process tests
// read the unit's snapshots.
#include "testing/t_readout.h"

#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"

#include <gtest/gtest.h>

namespace {

constexpr COLOR WHITE = 0xFFFF;
constexpr COLOR BLACK = 0x0000;
constexpr COLOR NAVY = 0x0010; // dark, but not the readout's ink
constexpr U32 WIDTH = 800;
constexpr U32 HEIGHT = 600;

// A box of the bar: its light background at cell k, a title in its top
// left corner, and the value's parts right-aligned at its bottom, each in
// its font. y counts up from the bottom row, as the unit draws.
struct Part {
    const char* text;
    const FONT_DEF* font;
};

void drawBox(gt::TestBitmap& bmp, int k, const char* title, std::initializer_list<Part> value)
{
    const S32 x = 160 * k, w = 158, h = 101;
    for (S32 yy = 0; yy < h; ++yy)
        for (S32 xx = 0; xx < w; ++xx)
            *G_PIXEL_pcolLogical(bmp, x + xx, yy) = WHITE;
    if (title) {
        POINT at = {x + 4, h - 15};
        G_STRING_vPut(bmp, BLACK, &at, &vondrel_9x13_font_def, (const BYTE*)title);
    }
    S32 width = 0;
    for (const Part& p : value)
        width += (S32)G_STRING_u32GetWidth(p.font, (const BYTE*)p.text);
    POINT at = {x + w - width, 4};
    for (const Part& p : value)
        G_STRING_vPut(bmp, BLACK, &at, p.font, (const BYTE*)p.text);
}

// A sonar-like picture: stripes of a dark colour that is not the ink.
void busy(gt::TestBitmap& bmp)
{
    for (S32 y = 0; y < (S32)HEIGHT; ++y)
        for (S32 x = 0; x < (S32)WIDTH; ++x)
            *G_PIXEL_pcolLogical(bmp, x, y) = (x / 7 + y / 5) % 3 ? NAVY : WHITE;
}

TEST(Readout, InfoBoxesReadAsTheyAreDrawn)
{
    const struct {
        const char* title;
        std::vector<Part> value;
        const char* expected;
    } cases[] = {
        {"Depth", {{"8.0", f34x62_font_def_ptr}}, "8.0"},
        {"Depth", {{"80.0", f34x62_font_def_ptr}}, "80.0"},
        {"Depth", {{"123.4", f31x57_font_def_ptr}}, "123.4"},       // the narrower fallback
        {"Depth", {{"11.", f34x62_font_def_ptr}, {"6", f18x32_font_def_ptr}}, "11.6"}, // small tenths
        {"Depth", {{"---", f34x62_font_def_ptr}}, "---"},
        {"Depth", {}, ""}, // the title without a value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        gt::TestBitmap bmp(WIDTH, HEIGHT);
        busy(bmp);
        // The box looked for among others: the second cell of the bar.
        drawBox(bmp, 0, "SOG", {{"4.5", f34x62_font_def_ptr}});
        if (c.value.size() == 1)
            drawBox(bmp, 1, c.title, {c.value[0]});
        else if (c.value.size() == 2)
            drawBox(bmp, 1, c.title, {c.value[0], c.value[1]});
        else
            drawBox(bmp, 1, c.title, {});
        const gt::Rgb shot = gt::toRgb(bmp);
        const std::optional<std::string> read = vt::readInfoBox(shot, "Depth");
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.expected);
        EXPECT_EQ(vt::readInfoBox(shot, "SOG").value_or("none"), "4.5") << "its neighbour";
    }
}

TEST(Readout, ABoxWithoutItsTitleIsNotRead)
{
    // The off second of a blinking value: the background alone.
    gt::TestBitmap bmp(WIDTH, HEIGHT);
    busy(bmp);
    drawBox(bmp, 0, nullptr, {});
    drawBox(bmp, 1, "SOG", {{"4.5", f34x62_font_def_ptr}});
    const gt::Rgb shot = gt::toRgb(bmp);
    EXPECT_FALSE(vt::readInfoBox(shot, "Depth"));
    EXPECT_FALSE(vt::readInfoBox(gt::Rgb{}, "Depth")) << "no picture";
}

TEST(Readout, TextIsFoundWhereItIsDrawn)
{
    gt::TestBitmap bmp(WIDTH, HEIGHT);
    busy(bmp);
    POINT at = {321, 200};
    G_STRING_vPut(bmp, BLACK, &at, f18x32_font_def_ptr, (const BYTE*)"2.5");
    const gt::Rgb shot = gt::toRgb(bmp);
    const std::optional<vt::Box> found = vt::findText(shot, "2.5", f18x32_font_def_ptr, {0, 0, WIDTH, HEIGHT});
    ASSERT_TRUE(found);
    EXPECT_GE(found->x, 321u);
    EXPECT_LT(found->x, 321u + 4);
    EXPECT_EQ(vt::readText(shot, *found, {f18x32_font_def_ptr}), "2.5");
    EXPECT_FALSE(vt::findText(shot, "2.6", f18x32_font_def_ptr, {0, 0, WIDTH, HEIGHT}));
}

} // namespace
