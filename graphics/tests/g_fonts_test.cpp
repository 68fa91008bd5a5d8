// Bitmap fonts and strings: baseline placement, advances, the missing-glyph
// and glyph-less boxes, the font set per language, the metrics the screens
// are laid out for, and the generated font data itself.
#include "graphics/g_fonts.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "util/u_unicode.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Draws single glyphs and strings onto in-memory bitmaps and compares the drawn pixels with sets
// worked out by hand or from the glyph bits, then checks the font tables as data. Two small
// hand-made fonts keep the pixel arithmetic easy to follow, while the other tests use the real
// fonts. The std_ font pointers are shared state that U_FONTS_vSelectFontSet changes, so a test
// that reads them selects a language first. The last tests compare the two font sets with each
// other and the font files with fresh generator output.
const BYTE* text(const char* s) { return reinterpret_cast<const BYTE*>(s); }

// A font of height 6 (ascender 1, descender 2) with one glyph 'T', 10 wide:
// the top row is set over all ten columns, the bottom row only at column 9.
const U8 kTBits[] = {0xFF, 0xC0, 0x0C, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x00, 0x40};
// Ten columns need (10 + 7) / 8 = 2 bytes per row, so the 12 bytes above are 6 rows, top row
// first, with the high bit leftmost.
const CHAR_DESC kT = {kTBits, 10};
// All entries but 'T' stay null, which is what makes 'x' a missing glyph in the tests below.
const std::array<const CHAR_DESC*, 256> kTable = [] {
    std::array<const CHAR_DESC*, 256> table{};
    table['T'] = &kT;
    return table;
}();
// After the glyph table come height 6, ascender 1, descender 2, maximum width 10 and spacing 1.
// The core height is what remains of the height: 6 - 1 - 2 = 3.
const FONT_DEF kSmall = {{kTable.data()}, 6, 1, 2, 10, 1};
// Same metrics as kSmall but no glyph table at all, a different case from a table with a null
// entry: its box is one pixel larger each way.
const FONT_DEF kNoGlyphs = {{nullptr}, 6, 1, 2, 10, 1};

TEST(BitmapFont, GlyphRowsHangFromTheCellTopAboveTheBaseline)
{
    gt::TestBitmap bmp(60, 40);
    const POINT anchor{20, 10};
    G_FONTS_vPut(bmp, 0xFFFF, &anchor, &kSmall, 'T');
    // Top row at y + height - descender - 1 = 13, bottom row at y - descender = 8.
    gt::PixelSet expected;
    // The top row 0xFF 0xC0 sets columns 0 to 9, so x runs from 20 to 29.
    for (int x = 20; x < 30; ++x)
        expected.insert({x, 13});
    // The four middle rows 0x0C 0x00 set columns 4 and 5, giving x = 24 and 25.
    for (int y = 9; y <= 12; ++y)
        expected.insert({24, y}), expected.insert({25, y});
    // In the last row, 0x40 in the second byte is column 8 + 1 = 9, so x = 29. A reader with the
    // wrong row stride or bit order would miss this pixel.
    expected.insert({29, 8});
    EXPECT_EQ(bmp.drawn(), expected) << gt::describe(bmp.drawn());
}

TEST(BitmapFont, MissingGlyphsAndGlyphlessFontsDrawBoxes)
{
    gt::TestBitmap bmp(60, 40);
    const POINT anchor{3, 4};
    G_FONTS_vPut(bmp, 0xFFFF, &anchor, &kSmall, 'x');
    EXPECT_EQ(bmp.drawn().size(), 25u) << "a (height - 1) square";
    // The square starts at the anchor itself and is not lowered by the descender: 5 x 5 from (3,
    // 4) covers up to (7, 8), and column 8 stays clear.
    EXPECT_TRUE(bmp.drawn().count({3, 4}) && bmp.drawn().count({7, 8}) && !bmp.drawn().count({8, 8}));
    EXPECT_EQ(G_FONTS_u32GetWidth(&kSmall, 'x'), 6u) << "a missing glyph advances by the height";

    bmp.clear();
    G_FONTS_vPut(bmp, 0xFFFF, &anchor, &kNoGlyphs, 'T');
    EXPECT_EQ(bmp.drawn().size(), 36u) << "a 6 x 6 box";
    EXPECT_EQ(G_FONTS_u32GetWidth(&kNoGlyphs, 'T'), 6u);

    // A null font is harmless to the metric getters, which answer 0, whereas drawing with one ends
    // the program, as NullAnchorOrFontResetsTheUnit expects.
    EXPECT_EQ(G_FONTS_u32GetWidth(nullptr, 'T'), 0u);
    EXPECT_EQ(G_FONTS_u32GetHeight(nullptr), 0u);
    EXPECT_EQ(G_FONTS_u32GetCoreHeight(nullptr), 0u);
    EXPECT_EQ(G_FONTS_u32GetCoreHeight(&kSmall), 3u);
    EXPECT_EQ(G_FONTS_u32GetMaxWidth(&kSmall), 10u);
    EXPECT_EQ(G_FONTS_u32GetInterCharSpacing(&kSmall), 1u);
    EXPECT_EQ(G_FONTS_u32GetAscenderHeight(&kSmall), 1u);
    EXPECT_EQ(G_FONTS_u32GetDescenderHeight(&kSmall), 2u);
}

TEST(BitmapFont, ClipBoxHoldsAndFarAnchorsDrawNothing)
{
    gt::TestBitmap bmp(40, 20);
    bmp.setClip(5, 5, 30, 15);
    // The anchors near INT32_MAX and INT32_MIN are there for coordinate arithmetic: "TxT" advances
    // by 10 + 6 + 10 = 26, more than INT32_MAX - 3 has room for.
    const POINT anchors[] = {{0, 0}, {25, 12}, {-8, 3}, {INT32_MAX - 3, 5}, {INT32_MIN, INT32_MIN}, {3, INT32_MAX}};
    for (const POINT& a : anchors) {
        // G_STRING_vPut moves the point it is given, so each pass hands it a copy.
        POINT pen = a;
        G_STRING_vPut(bmp, 0xFFFF, &pen, &kSmall, text("TxT"));
    }
    for (const gt::Pixel& p : bmp.drawn())
        EXPECT_TRUE(p.first >= 5 && p.first <= 30 && p.second >= 5 && p.second <= 15) << p.first << "," << p.second;
    // Without this, drawing nothing at all would satisfy the loop above. At (25, 12) the top row
    // of 'T' lies at y = 12 + 6 - 2 - 1 = 15 and x = 25 to 30, just inside the box.
    EXPECT_FALSE(bmp.drawn().empty());
}

// Every pixel of the surface a distinct colour, so that a pixel written with
// anything but the glyph's colour where it has ink shows.
COLOR patternAt(int x, int y) { return (COLOR)(0x8000 | (y * 97 + x)); }

// On the 64 x 48 surface the largest value is 47 * 97 + 63 = 4622, below 0x8000, and x stays under
// 97, so no two pixels share a colour. The set high bit keeps them all apart from the glyph colour
// 0x0001.
void paintPattern(gt::TestBitmap& bmp, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *G_PIXEL_pcolLogical(bmp, x, y) = patternAt(x, y);
}

TEST(BitmapFont, GlyphChangesOnlyItsInkedPixelsInsideAndAcrossTheClip)
{
    // Must come before the table below, which copies the current values of the std_ pointers.
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    // The synthetic 'T' has 16 columns of row data for 10 of width, so its
    // clear padding crosses the right clip edge before its ink does.
    const std::pair<const FONT_DEF*, BYTE> glyphs[] = {
        {&kSmall, 'T'}, {std_11x14_font_def_ptr, 'W'}, {std_16x17_font_def_ptr, 'g'}, {std_16x17_font_def_ptr, 'M'}};
    constexpr int W = 64, H = 48;
    // Clip edges are inclusive, and so is the axFrom to axTo sweep. Stepping ax by one pixel puts
    // the clip edge at every bit position within a glyph's bytes.
    struct Clip {
        S32 left, bottom, right, top;
        int axFrom, axTo;
        std::initializer_list<int> ays;
    };
    // A box inside the surface, and the whole surface with glyphs at its
    // right edge on its lowest rows (the end of the buffer, where a write
    // past the clip would leave the allocation).
    const Clip clips[] = {{12, 10, 45, 33, -8, 47, {-2, 9, 20, 25, 34}}, {0, 0, W - 1, H - 1, W - 24, W, {-4, 0, 3}}};
    for (const Clip& k : clips)
        for (const auto& [font, ch] : glyphs) {
            const CHAR_DESC* glyph = font->ppCharDesc[ch];
            ASSERT_NE(glyph, nullptr);
            // For the synthetic 'T' this is 2 bytes, so the scan below covers 16 columns rather
            // than 10.
            const int rowBytes = (int)(glyph->u32Width + 7) / 8;
            for (int ax = k.axFrom; ax <= k.axTo; ++ax)
                for (int ay : k.ays) {
                    // A fresh surface for each position, so that ink from an earlier one cannot
                    // hide a wrong write.
                    gt::TestBitmap bmp(W, H);
                    paintPattern(bmp, W, H);
                    bmp.setClip(k.left, k.bottom, k.right, k.top);
                    const POINT anchor{ax, ay};
                    G_FONTS_vPut(bmp, 0x0001, &anchor, font, ch);
                    gt::PixelSet inked;
                    // The glyph's first data row. With kSmall at ay = 9 it is 9 + 6 - 2 - 1 = 12,
                    // and row r is drawn r pixels lower.
                    const int top = ay + (int)font->u32Height - (int)font->u32Descender - 1;
                    // Rebuilds the expected ink from the raw bits, clipped one pixel at a time.
                    // Column 9, for example, is byte 1 with mask 0x80 >> 1 = 0x40. Padding columns
                    // are scanned too, because the drawer does not mask them.
                    for (int r = 0; r < (int)font->u32Height; ++r)
                        for (int c = 0; c < 8 * rowBytes; ++c)
                            if ((glyph->pBuffer[r * rowBytes + c / 8] & (0x80 >> (c % 8))) != 0 && ax + c >= k.left &&
                                ax + c <= k.right && top - r >= k.bottom && top - r <= k.top)
                                inked.insert({ax + c, top - r});
                    // Mismatches are counted and checked once per position, which keeps a failure
                    // to one line instead of up to 64 * 48 = 3072.
                    int wrong = 0;
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x)
                            wrong += bmp.at(x, y) != (inked.count({x, y}) ? 0x0001 : patternAt(x, y));
                    EXPECT_EQ(wrong, 0) << "'" << ch << "' at (" << ax << ", " << ay << ")";
                }
        }
}

TEST(BitmapFont, NullAnchorOrFontResetsTheUnit)
{
    const vt::TempRoot& root = vt::processRoot();
    gt::TestBitmap bmp(10, 10);
    const POINT anchor{0, 0};
    // EXPECT_EXIT runs the call in a child process, since the call does not return. Exit code 10
    // is the result looked for.
    EXPECT_EXIT(G_FONTS_vPut(bmp, 0, &anchor, nullptr, 'A'), testing::ExitedWithCode(10), "");
    EXPECT_EXIT(G_FONTS_vPut(bmp, 0, nullptr, &kSmall, 'A'), testing::ExitedWithCode(10), "");
    // What the child changed in memory is gone by now, but the log it wrote to the file remains.
    // The match includes the number at the end, so a change to that number in the message breaks
    // this test.
    EXPECT_NE(vt::readFile(root.cwd() + "/FATAL.LOG").find("G_FONTS_vPut received bad pointer in g_fonts at 78"),
              std::string::npos);
}

TEST(BitmapString, AnchorEndsWhereTheWidthSays)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    const FONT_DEF* font = std_16x17_font_def_ptr;
    gt::TestBitmap bmp(300, 60);
    struct Case {
        const char* s;
        U32 width;
    };
    // Taken from the font itself, so the expected advances follow the glyph data if the font is
    // regenerated.
    const U32 a = font->ppCharDesc['A']->u32Width;
    // The expected widths are plain sums of glyph widths, without the font's inter-character
    // spacing: "AA" is 2 * a. Code 1 has no glyph and so advances by the height.
    const Case cases[] = {{"A", a}, {"", 0}, {"AA", 2 * a}, {"A\x01", a + font->u32Height}};
    for (const Case& c : cases) {
        POINT pen{10, 20};
        G_STRING_vPut(bmp, 0xFFFF, &pen, font, text(c.s));
        EXPECT_EQ(pen.x, 10 + (S32)c.width) << c.s;
        EXPECT_EQ(pen.y, 20);
        EXPECT_EQ(G_STRING_u32GetWidth(font, text(c.s)), c.width) << c.s;
    }
    POINT pen{10, 20};
    bmp.clear();
    // Null text is accepted, unlike a null font or anchor in G_FONTS_vPut: nothing is drawn and
    // the pen stays put.
    G_STRING_vPut(bmp, 0xFFFF, &pen, font, nullptr);
    EXPECT_EQ(pen.x, 10);
    EXPECT_TRUE(bmp.drawn().empty());
    EXPECT_EQ(G_STRING_u32GetWidth(font, nullptr), 0u);
    EXPECT_EQ(G_STRING_u32GetHeight(font), 27u);
}

// Rows drawn by one character of a font at the anchor (100, 50).
std::pair<int, int> inkRows(const FONT_DEF* font, BYTE ch)
{
    gt::TestBitmap bmp(300, 200);
    const POINT anchor{100, 50};
    G_FONTS_vPut(bmp, 0xFFFF, &anchor, font, ch);
    // Start values beyond the 200-row surface, so the first pixel replaces both. A character that
    // draws nothing returns {1000, -1000}.
    int low = 1000, high = -1000;
    for (const gt::Pixel& p : bmp.drawn())
        low = std::min(low, p.second), high = std::max(high, p.second);
    return {low, high};
}

TEST(BitmapString, CapitalsSitOnTheBaselineAndDescendersHangBelow)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    const FONT_DEF* font = std_16x17_font_def_ptr;
    // The cell of height 27 with descender 5 at (100, 50) spans rows 45..71;
    // the core of 17 rows is 50..66.
    EXPECT_EQ(inkRows(font, 'H'), std::make_pair(50, 66));
    // The tail must go below the baseline at 50 but stay in the cell, whose lowest row is 50 - 5 =
    // 45.
    const auto g = inkRows(font, 'g');
    EXPECT_LT(g.first, 50);
    EXPECT_GE(g.first, 45);
    // The mark must rise above the capitals' top row 66 but not past the cell's top row, 50 + 27 -
    // 5 - 1 = 71.
    const auto umlaut = inkRows(font, 0x80); // A with diaeresis in font set 1
    EXPECT_GT(umlaut.second, 66);
    EXPECT_LE(umlaut.second, 71);
}

TEST(FontSet, FollowsTheLanguage)
{
    struct Case {
        LANGUAGE lang;
        bool bCroRus;
    };
    // The two casts, 22 and -1, check that values outside the Cro_Rus languages, even a negative
    // one, get the plain fonts.
    const Case cases[] = {{LANGUAGE_RUSSIAN, true},   {LANGUAGE_GREEK, false},   {LANGUAGE_CROATIAN, true},
                          {LANGUAGE_BULGARIAN, true}, {LANGUAGE_TURKISH, false}, {(LANGUAGE)22, false},
                          {(LANGUAGE)-1, false}};
    for (const Case& c : cases) {
        U_FONTS_vSelectFontSet(c.lang);
        EXPECT_EQ(std_9x13_font_def_ptr.load(), c.bCroRus ? &vondrel_9x13_Cro_Rus_font_def : &vondrel_9x13_font_def);
        EXPECT_EQ(std_11x14_font_def_ptr.load(),
                  c.bCroRus ? &vondrel_11x14_Cro_Rus_font_def : &vondrel_11x14_font_def);
        EXPECT_EQ(std_16x17_font_def_ptr.load(),
                  c.bCroRus ? &vondrel_16x17_Cro_Rus_font_def : &vondrel_16x17_font_def)
            << c.lang;
    }
    // Puts the shared pointers back to the English set after the loop, then checks two further
    // font pointers under that language.
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    EXPECT_EQ(f7x10_font_def_ptr, &f7x10_font_def);
    EXPECT_EQ(aonehuntwentfiveonehuneightone_font_def_ptr, &aonehuntwentfiveonehuneightone_font_def);
}

TEST(FontCatalogue, MetricsTheScreensAreLaidOutFor)
{
    struct Case {
        const FONT_DEF* font;
        U32 height, ascender, descender, maxWidth, spacing;
    };
    // Columns follow the struct: height, ascender, descender, maximum width, spacing. For
    // vondrel_16x17 the core is 27 - 5 - 5 = 17 rows. A changed number here means text on the
    // screens moves or is cut differently.
    const Case cases[] = {
        {&vondrel_9x13_font_def, 21, 4, 4, 17, 2},
        {&vondrel_9x13_Cro_Rus_font_def, 21, 4, 4, 17, 2},
        {&vondrel_11x14_font_def, 22, 4, 4, 18, 2},
        {&vondrel_11x14_Cro_Rus_font_def, 22, 4, 4, 18, 2},
        {&vondrel_16x17_font_def, 27, 5, 5, 22, 2},
        {&vondrel_16x17_Cro_Rus_font_def, 27, 5, 5, 22, 2},
        {&vondrel_6x11short_font_def, 17, 3, 3, 11, 2},
        {&a14x21_font_def, 34, 7, 6, 19, 2},
        {&f15x21_font_def, 33, 6, 6, 26, 2},
        {&a15x25_font_def, 40, 7, 8, 29, 2},
        {&atwentfourfourthreegreek_font_def, 68, 12, 14, 50, 2},
        {&atwentfourfourthreeRUS_font_def, 66, 12, 12, 50, 2},
        {&f7x10_font_def, 10, 0, 0, 9, 1},
        {&a87x133_font_def, 139, 3, 3, 97, 3},
        {&aonehuntwentfiveonehuneightone_font_def, 182, 1, 3, 125, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font->u32Height, c.height);
        EXPECT_EQ(c.font->u32Ascender, c.ascender);
        EXPECT_EQ(c.font->u32Descender, c.descender);
        EXPECT_EQ(c.font->u32MaxWidth, c.maxWidth);
        EXPECT_EQ(c.font->u32InterCharSpacing, c.spacing);
    }
}

// Every font: glyphs no wider than the maximum width, bits past a glyph's
// width clear (the drawer does not mask them), digits of equal advance.
TEST(FontCatalogue, GlyphDataKeepsTheFormatsPromises)
{
    // Kept by hand: a new font is checked only once it is added here.
    const FONT_DEF* all[] = {
        &vondrel_9x13_font_def, &vondrel_9x13_Cro_Rus_font_def, &vondrel_11x14_font_def,
        &vondrel_11x14_Cro_Rus_font_def, &vondrel_16x17_font_def, &vondrel_16x17_Cro_Rus_font_def,
        &f7x10_font_def, &f9x14_font_def, &f13x19_font_def, &f13x19a_font_def, &f15x21_font_def, &f16x26_font_def,
        &f17x21_font_def, &f18x27_font_def, &f18x32_font_def, &f19x30_font_def, &f21x33_font_def, &f21x38_font_def,
        &f22x32_font_def, &f25x44_font_def, &f29x44_font_def, &f31x57_font_def, &f32x48_font_def, &f34x62_font_def,
        &f40x60_font_def, &f40x71_font_def, &f44x76_font_def, &f58x88_font_def, &f65x133_font_def, &a14x21_font_def,
        &a15x25_font_def, &a24x37_font_def, &a29x44_font_def, &a34x53_font_def, &a38x60_font_def, &a42x66_font_def,
        &a58x88_font_def, &a87x133_font_def, &myriad_9x14_font_def, &myriad_15x21_font_def,
        &myriad_21x33_font_def, &myriad_22x32_font_def, &myriad_29x44_font_def, &myriad_42x66_font_def,
        &myr33x44_font_def, &vondrel_6x11short_font_def, &atwentfourfourthreegreek_font_def,
        &atwentfourfourthreeRUS_font_def, &aonehunsixteenonehunsixnine_font_def,
        &aonehuntwentfiveonehuneightone_font_def};
    for (const FONT_DEF* font : all) {
        int glyphs = 0;
        for (int code = 0; code < 256; ++code) {
            // Null entries are allowed, as the drawer puts a box in their place.
            const CHAR_DESC* c = font->ppCharDesc[code];
            if (c == nullptr)
                continue;
            ++glyphs;
            ASSERT_LE(c->u32Width, font->u32MaxWidth) << code;
            const U32 rowBytes = (c->u32Width + 7) / 8;
            // Mask of the unused low bits in a row's last byte: width 10 leaves 10 % 8 = 2 used
            // bits, so 0xFF >> 2 = 0x3F. A multiple of 8 shifts by 8 and gives 0, since no bits
            // are spare.
            const U8 spare = (U8)(0xFF >> (c->u32Width % 8 == 0 ? 8 : c->u32Width % 8));
            for (U32 r = 0; r < font->u32Height; ++r)
                ASSERT_EQ(c->pBuffer[r * rowBytes + rowBytes - 1] & spare, 0) << "code " << code << " row " << r;
        }
        // A font with an empty table would pass the loop above without a single check.
        EXPECT_GE(glyphs, 19);
        // A missing digit reports the font's height as its width, so it normally shows up here as
        // an unequal advance.
        for (char d = '1'; d <= '9'; ++d)
            EXPECT_EQ(G_FONTS_u32GetWidth(font, d), G_FONTS_u32GetWidth(font, '0')) << d;
    }
}

// A character present in both font sets looks the same in the plain and the
// Cro_Rus font, whatever its code in each.
TEST(FontCatalogue, BothSetsShowTheCodeTablesCharacters)
{
    const std::pair<const FONT_DEF*, const FONT_DEF*> pairs[] = {
        {&vondrel_9x13_font_def, &vondrel_9x13_Cro_Rus_font_def},
        {&vondrel_16x17_font_def, &vondrel_16x17_Cro_Rus_font_def}};
    int compared = 0;
    for (const auto& [plain, croRus] : pairs) {
        for (int r = 0; r < Unicode_Table_Rows; ++r) {
            const UNICODE_TABLE_ROW& row = Unicode_Table_Hex[r];
            // A code of 0 in a row means the character is not in that font set, so no glyph is
            // looked up.
            const CHAR_DESC* a = row.u8FontSet1 ? plain->ppCharDesc[row.u8FontSet1] : nullptr;
            const CHAR_DESC* b = row.u8FontSet2 ? croRus->ppCharDesc[row.u8FontSet2] : nullptr;
            // A code the table does list must have a glyph, otherwise the screens would show a box
            // for that character.
            if (row.u8FontSet1 != 0) {
                EXPECT_NE(a, nullptr) << std::hex << row.u16CodePoint;
            }
            if (row.u8FontSet2 != 0) {
                EXPECT_NE(b, nullptr) << std::hex << row.u16CodePoint;
            }
            // Characters found in only one set have nothing to be compared with.
            if (a == nullptr || b == nullptr)
                continue;
            // Has to be fatal and come first: the byte count below is taken from a's width and
            // used to read both buffers.
            ASSERT_EQ(a->u32Width, b->u32Width) << std::hex << row.u16CodePoint;
            // Whole glyph size, for example width 10 at height 27 is 2 * 27 = 54 bytes. The plain
            // font's height serves for both, as the catalogue gives each pair equal heights.
            const size_t bytes = (a->u32Width + 7) / 8 * plain->u32Height;
            EXPECT_TRUE(std::equal(a->pBuffer, a->pBuffer + bytes, b->pBuffer)) << std::hex << row.u16CodePoint;
            ++compared;
        }
    }
    // Guards against a table whose rows were nearly all skipped, which would leave the loop with
    // little or nothing to compare.
    EXPECT_GT(compared, 100);
}

// Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
// cannot be opened comes back as an empty string.
std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The checked-in fonts are what the generator makes of the sources named in
// them; with other source versions installed there is nothing to compare.
TEST(FontCatalogue, GeneratorReproducesTheCheckedInFonts)
{
    const std::filesystem::path checkedIn = vt::sourcePath("graphics/fonts");
    vt::TempRoot root;
    const std::string out = root.path() + "/fonts";
    // The generator writes into a temporary directory, so the checked-in fonts are only read.
    const vt::ProcResult r = vt::runProcess({vt::buildPath("tools/vondrel-fontgen"), out});
    if (r.status != 0)
        VT_SKIP_WITHOUT_TOOL("the generator's sources are not installed: " << r.err);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(checkedIn)) {
        const std::string theirs = slurp(entry.path());
        const std::string ours = slurp(out / entry.path().filename());
        // Cuts out the first two lines: the inner find gives the first newline, the outer one the
        // second. "a\nb\nc" gives "a\nb".
        const auto stamp = [](const std::string& s) { return s.substr(0, s.find('\n', s.find('\n') + 1)); };
        // Differing stamps end the whole test as skipped, not just this file, because a comparison
        // across source versions says nothing about the generator.
        if (stamp(ours) != stamp(theirs))
            GTEST_SKIP() << "other source versions installed: " << stamp(ours);
        // Comparing inside EXPECT_TRUE means a failure prints only the file name, not the contents
        // of both files.
        EXPECT_TRUE(ours == theirs) << entry.path().filename() << " differs from a fresh generation";
        ++files;
    }
    // Counts the checked-in files, so adding or removing a font file means changing this number.
    // It also catches an empty directory, where the loop would check nothing.
    EXPECT_EQ(files, 50u);
}

} // namespace
