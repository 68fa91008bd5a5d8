// Readout boxes: what a missing or invalid value draws, the narrow-font
// fallback of wide values, small tenths, the white text over the
// 360-degree pane, and pictures of the background styles and of digits
// boxes in the instrument bar's fonts and justifications.
#include "ui/t_info.h"
#include "ui/t_info_task.h"
#include "ui/tests/draw_fixture.h"
#include "ui/tests/info_upcalls.h"

#include "graphics/g_string.h"
#include "kernel/l_clock.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

using namespace dtest;

namespace {

// Draws readout boxes into in-memory bitmaps and checks the returned widths, the extents of single
// colours or a whole stored picture. Each test calls world() first to bring the shared database,
// view and hooks to a known state, then writes the values it needs and draws, through digits() or
// the drawing functions directly. Values, units, view and blink phase reach the drawing code
// through that shared state and not as arguments, so they must be set before the draw call. Rows
// count upward from the bottom edge, and an Extent reads left, bottom, right, top.
constexpr FOURCHARID KEY = FCID("ISPD"); // has the title "Speed"

void world()
{
    prepareWorld();
    // The initialiser of a function-local static runs on the first call only, so the conversion
    // utility and the palette are set up once per program, while the lines around it run for each
    // test.
    static const bool once = [] {
        U_CONVERT_vInitialiseConversionUtility();
        T_INFO_vInit(); // the white info palette in entries 128-131
        return true;
    }();
    (void)once;
    // No neighbours' hooks: in a radar pane the value turns white.
    info_test::remove();
    H_DATABASE_bUpdateValueU32(FCID("SFMT"), LARGE_TENTHS, P_NORMAL);
    // Written with type and time-out, not just by value, which puts this entry and the next back
    // after RightPaneOfTheMixedViewTurnsWhite has deleted them.
    H_DATABASE_bUpdateEverythingS32(FCID("CVEW"), 10, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("CVAS"), SPLIT_FULL_WINDOW, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_TIMEOUT_NEVER);
}

void defineU32(FOURCHARID key, U32 v) { H_DATABASE_bUpdateEverythingU32(key, v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER); }
void defineVoltage(FOURCHARID key, float v)
{
    H_DATABASE_bUpdateEverythingFloat(key, v, P_NORMAL, D_VOLTAGE, nullptr, DB_TIMEOUT_NEVER);
}

// Relies on one tick flipping the state, and ticks only when the phase differs, so the result does
// not depend on the phase an earlier test left behind.
void blinkTo(bool bOn)
{
    if ((T_INFO_bBlinkState() != FALSE) != bOn)
        T_INFO_vBlinkTick();
}

// Passes 0 as the box width, which lets the value decide it: the returned width is 20 for "42" in
// the block font. The defaults put the lower-left corner at (10, 10) with 70 rows.
S32 digits(gt::TestBitmap& screen, FOURCHARID key, const FONT_DEF* pValue, const FONT_DEF* pTenths,
           DIGITS_FORMAT eFormat, INFO_BOX_STYLE eStyle, INFO_JUSTIFICATION eJust, S32 x = 10, S32 y = 10,
           S32 h = 70)
{
    return T_INFO_nDrawDigitsInfoBox(screen, 0, h, x, y, key, pValue, std_11x14_font_def_ptr.load(), pTenths,
                                     eFormat, eStyle, eJust, 0);
}

TEST(InfoBox, MissingKeyDrawsNothing)
{
    world();
    gt::TestBitmap screen(400, 200, BACKGROUND);
    EXPECT_EQ(digits(screen, FCID("INON"), blockFont(), blockFont(), DONT_FORCE, IBS_WHITE_BAR,
                     INSTRUMENTATION_JUSTIFY_RIGHT),
              0);
    EXPECT_EQ(T_INFO_nDrawBlackDigitsInfoBox(screen, 0, 10, 10, FCID("INON"), blockFont(), blockFont(), blockFont(),
                                             0),
              0);
    // With no colour given, any pixel that differs from the background counts, so this also
    // catches a stray title, unit or frame.
    EXPECT_FALSE(extentOf(screen, std::nullopt).has_value());
}

TEST(InfoBox, InvalidValueBlinksWhileTheBoxStays)
{
    world();
    // The last argument is the time-out, so the write has to come before the clock moves. Unlike
    // the missing key above, the entry still exists afterwards and only its value is invalid.
    H_DATABASE_bUpdateEverythingU32(KEY, 42, P_NORMAL, D_UNKNOWN, nullptr, 1);
    L_CLOCK_vAdvanceTestClock(2000); // its one-second time-out runs out
    const COLOR text = color(INFO_COLOR_TEXT), background = color(INFO_COLOR_BACKGROUND);
    for (bool bOn : {false, true}) {
        SCOPED_TRACE(bOn);
        blinkTo(bOn);
        gt::TestBitmap screen(400, 200, BACKGROUND);
        const S32 w = digits(screen, KEY, blockFont(), blockFont(), DONT_FORCE, IBS_WHITE_BAR,
                             INSTRUMENTATION_JUSTIFY_RIGHT);
        EXPECT_EQ(w, 20) << "the width of \"42\"";
        // For w = 20 the background covers columns 10 to 29 and rows 10 to 79, the same in both
        // blink phases, so neighbouring boxes would not shift while the value blinks.
        EXPECT_EQ(extentOf(screen, background), (Extent{10, 10, 10 + w - 1, 79}));
        EXPECT_EQ(extentOf(screen, text).has_value(), bOn);
    }
}

TEST(InfoBox, WideValueFallsBackToTheNarrowFont)
{
    world();
    const FONT_DEF* big = f34x62_font_def_ptr;
    // Enough digits to need at least 170 pixels in the largest font.
    char digitsText[16] = "1";
    U32 value = 1;
    // Appends a 1 each round (1, 11, 111) until the text is wide enough. Ten ones still fit a U32
    // and the 16-byte buffer; an eleventh would wrap the value, so the font must reach 170 pixels
    // before that.
    while ((S32)G_STRING_u32GetWidth(big, (const BYTE*)digitsText) < 170) {
        value = value * 10 + 1;
        snprintf(digitsText, sizeof digitsText, "%u", value);
    }
    defineU32(KEY, value);
    const S32 natural = (S32)G_STRING_u32GetWidth(big, (const BYTE*)digitsText);
    const S32 narrow = (S32)G_STRING_u32GetWidth(f31x57_font_def_ptr, (const BYTE*)digitsText);
    // Stops the test here, because the ink limits below mean nothing if the value is wider than
    // the box even in the narrow font.
    ASSERT_LE(narrow, 158) << "the fixture needs a value that fits the narrow font";

    gt::TestBitmap screen(600, 200, BACKGROUND);
    // The box is capped at 158 although the text needs at least 170 in the font asked for.
    EXPECT_EQ(digits(screen, KEY, big, big, DONT_FORCE, IBS_WHITE_BAR, INSTRUMENTATION_JUSTIFY_RIGHT, 10, 10, 90),
              158);
    const auto ink = extentOf(screen, color(INFO_COLOR_TEXT));
    ASSERT_TRUE(ink.has_value());
    // The value is right-justified, so its width shows in the left edge: with a narrow width of
    // 150 the ink may start no further left than column 18, and it ends by column 167.
    EXPECT_GE(ink->left, 10 + 158 - narrow) << "drawn in the narrow font";
    EXPECT_LE(ink->right, 10 + 157);

    gt::TestBitmap other(600, 200, BACKGROUND);
    EXPECT_EQ(digits(other, KEY, f31x57_font_def_ptr, f31x57_font_def_ptr, DONT_FORCE, IBS_WHITE_BAR,
                     INSTRUMENTATION_JUSTIFY_RIGHT, 10, 10, 90),
              narrow)
        << "no other font falls back";
    (void)natural;
}

TEST(InfoBox, SmallTenthsDrawAfterTheLargeInteger)
{
    world();
    defineVoltage(FCID("IVLT"), 12.3f); // "12.3" with unit "V"
    const FONT_DEF* small = std_9x13_font_def_ptr.load();
    gt::TestBitmap screen(400, 200, BACKGROUND);
    const S32 w = digits(screen, FCID("IVLT"), blockFont(), small, SMALL_TENTHS, IBS_NONE, JUSTIFY_LEFT, 10, 10, 70);
    ASSERT_GT(w, 0);
    // "12" in the block font: two 10-wide columns of 17 rows from (14, 14);
    // the '.' has no glyph (17 wide); "3" follows at x = 14 + 37 in the small font.
    const COLOR text = color(INFO_COLOR_TEXT);
    const auto big = extentOf(screen, text);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->left, 14);
    int tallestSmall = 0;
    // Finds the highest text pixel in the nine columns of the small "3", 51 to 59. Zero means that
    // nothing was found, which the first check below rules out.
    for (int x = 14 + 37; x < 14 + 37 + 9; ++x)
        for (int y = 0; y < 200; ++y)
            if (screen.at(x, y) == text)
                tallestSmall = std::max(tallestSmall, y);
    EXPECT_GT(tallestSmall, 0) << "the tenths are drawn";
    // Row 30 is the top row of the block font's 17 rows from row 14, so a "3" in that font would
    // reach it and the 13-row font must stay below.
    EXPECT_LT(tallestSmall, 14 + 16) << "in the small font";

    gt::TestBitmap large(400, 200, BACKGROUND);
    digits(large, FCID("IVLT"), blockFont(), small, LARGE_TENTHS, IBS_NONE, JUSTIFY_LEFT, 10, 10, 70);
    // Row 30 across columns 51 to 60 is filled by the ten-wide block glyph, which proves that the
    // tenths now use the value font although the small font is still passed.
    EXPECT_EQ(columnsOf(large, 14 + 16, text, 14 + 37, 14 + 46).size(), 10u) << "large tenths: the value font";
}

TEST(InfoBox, RightPaneOfTheMixedViewTurnsWhite)
{
    world();
    defineU32(KEY, 5);
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 57, P_NORMAL);
    for (SPLIT_WINDOW_TYPE pane : {SPLIT_LEFT_WINDOW, SPLIT_RIGHT_WINDOW}) {
        SCOPED_TRACE(pane);
        H_DATABASE_bUpdateValueS32(FCID("CVAS"), pane, P_NORMAL);
        gt::TestBitmap screen(400, 200, BACKGROUND);
        digits(screen, KEY, blockFont(), blockFont(), DONT_FORCE, IBS_NONE, INSTRUMENTATION_JUSTIFY_RIGHT);
        const bool bWhite = pane != SPLIT_LEFT_WINDOW;
        // The two colour checks are opposites, so a value drawn partly in each colour fails too.
        // Both are EXPECTs, so a failure still reaches the deletions after the loop.
        EXPECT_EQ(extentOf(screen, color(35)).has_value(), bWhite);
        EXPECT_EQ(extentOf(screen, color(INFO_COLOR_TEXT)).has_value(), !bWhite);
    }
    // The mixed 360 view darkens every bar drawn after it in this program.
    H_DATABASE_vDeleteEntry(FCID("CVEW"));
    H_DATABASE_vDeleteEntry(FCID("CVAS"));
}

TEST(InfoBox, StylesWithoutBackground)
{
    world();
    for (INFO_BOX_STYLE s : {IBS_NONE, IBS_GRAY_ROUNDED_BORDER_SANS_BACKGROUND, IBS_RED_BAR}) {
        gt::TestBitmap screen(200, 100, BACKGROUND);
        T_INFO_vDrawInfoBar(screen, 80, 40, 10, 10, s);
        EXPECT_FALSE(extentOf(screen, std::nullopt).has_value()) << s;
    }
    gt::TestBitmap screen(200, 100, BACKGROUND);
    // On a 200 x 100 bitmap, x = -90 becomes 110 and y = -50 becomes 50; the 80 x 40 bar then ends
    // at column 189 and row 89.
    T_INFO_vDrawInfoBar(screen, 80, 40, -90, -50, IBS_BLACK_BAR);
    EXPECT_EQ(extentOf(screen, std::nullopt), (Extent{110, 50, 189, 89})) << "negative positions count from the far edges";
}

TEST(InfoBox, GoldenStyles)
{
    world();
    T_INFO_vSetAlpha(0x00000080);
    gt::TestBitmap screen(480, 260, BACKGROUND);
    // Five styles to a row, the first row on top: style 7 gets column 1, row 1 and lands at (102,
    // 134). A 21st style would get y = -52, which counts from the top edge and would draw over the
    // first row, so the bitmap and the 196 must grow with the list.
    for (int s = 1; s <= 20; ++s) {
        const int col = (s - 1) % 5, row = (s - 1) / 5;
        T_INFO_vDrawInfoBar(screen, 84, 52, 8 + col * 94, 196 - row * 62, (INFO_BOX_STYLE)s);
    }
    expectGolden(screen, "info_box_styles");
}

TEST(InfoBox, GoldenDigitsBoxes)
{
    world();
    // Fixes the blink phase so that the picture does not depend on the tests run before it.
    blinkTo(true);
    H_DATABASE_bUpdateEverythingFloat(FCID("IDEP"), 12.3f, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("YUDP"), U_METRES, P_NORMAL, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
    defineVoltage(FCID("IVLT"), 13.8f);
    gt::TestBitmap screen(720, 448, BACKGROUND);
    const FONT_DEF* fonts[3] = {f34x62_font_def_ptr, f31x57_font_def_ptr, std_11x14_font_def_ptr.load()};
    const INFO_JUSTIFICATION justs[5] = {INSTRUMENTATION_JUSTIFY_LEFT, INSTRUMENTATION_JUSTIFY_RIGHT,
                                         INSTRUMENTATION_JUSTIFY_RIGHT_NO_TICK, CHARTPLOTTER_JUSTIFY_RIGHT,
                                         JUSTIFY_LEFT};
    // Fonts run left to right and justifications top to bottom, so j = 0 sits at y = 356. Odd j
    // shows the depth and even j the voltage, and only the middle font uses small tenths.
    for (int f = 0; f < 3; ++f)
        for (int j = 0; j < 5; ++j)
            T_INFO_nDrawDigitsInfoBox(screen, 158, 84, 4 + f * 238, 4 + (4 - j) * 88, j % 2 ? FCID("IDEP") : FCID("IVLT"),
                                      fonts[f], std_11x14_font_def_ptr.load(), std_9x13_font_def_ptr.load(),
                                      f == 1 ? SMALL_TENTHS : LARGE_TENTHS, IBS_GRAY_ROUNDED_BORDER, justs[j], 0);
    expectGolden(screen, "info_digits_boxes");
}

// The instrument bar's readouts at their widest: every value stays inside
// its 158-pixel cell, in whatever smaller digits it needs, and is never
// drawn over the neighbouring box (a cross-track error of 551.32 m once ran
// into the depth box beside it).
TEST(InfoBox, WidestBarValuesStayInsideTheirCell)
{
    world();
    blinkTo(true);
    struct Case {
        const char* name;
        FOURCHARID key;
        DATA_TYPE type;
        float value; // internal units
        FOURCHARID unitKey;
        UNIT_TYPE unit;
    };
    // Values are stored in base units and converted for display: 77.2 m/s reads about 150 knots,
    // 1000 m reads 3281 ft and 40 degrees Celsius reads 104 F.
    const Case cases[] = {
        {"XTE 551.32 m", FCID("IXTE"), D_DISTANCE, 551.32f, FCID("SUDS"), U_KM},
        {"XTE 999.99 m", FCID("IXTE"), D_DISTANCE, 999.99f, FCID("SUDS"), U_KM},
        {"XTE 20000 km", FCID("IXTE"), D_DISTANCE, 2.0e7f, FCID("SUDS"), U_KM},
        {"DTG 10800 nm", FCID("IDTG"), D_DISTANCE, 2.0e7f, FCID("SUDS"), U_NAUT_MILES_FT},
        {"DTG 592 ft", FCID("IDTG"), D_DISTANCE, 180.0f, FCID("SUDS"), U_NAUT_MILES_FT},
        {"depth 3281 ft", FCID("IDEP"), D_DEPTH, 1000.0f, FCID("YUDP"), U_FEET},
        {"depth 99.9 m", FCID("IDEP"), D_DEPTH, 99.94f, FCID("YUDP"), U_METRES},
        {"speed 150 kn", FCID("ISPD"), D_SPEED, 77.2f, FCID("SUSP"), U_KNOTS},
        {"temperature -10.5", FCID("ITMP"), D_TEMPERATURE, -10.5f, FCID("SUTE"), U_CELSIUS},
        {"temperature 104.0 F", FCID("ITMP"), D_TEMPERATURE, 40.0f, FCID("SUTE"), U_FAHRENHEIT},
    };
    const COLOR text = color(INFO_COLOR_TEXT);
    // Runs parallel to cases and is read with the same index, so a new case needs an entry at the
    // same position. The distance cases are false and pass the large font for the tenths too; the
    // others pass the 18x32 font.
    const bool bTenthsKey[] = {false, false, false, false, false, true, true, true, true, true};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        H_DATABASE_bUpdateEverythingU32(c.unitKey, c.unit, P_NORMAL, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingFloat(c.key, c.value, P_NORMAL, c.type, nullptr, DB_TIMEOUT_NEVER);
        for (DIGITS_FORMAT format : {LARGE_TENTHS, SMALL_TENTHS}) {
            SCOPED_TRACE(std::string(c.name) + (format == SMALL_TENTHS ? ", small tenths" : ", large tenths"));
            // The middle cell of the bar, as the instrument bar draws it.
            gt::TestBitmap screen(480, 110, BACKGROUND);
            // The cell covers columns 160 to 317 of a 480-wide bitmap, leaving blank space on both
            // sides where overflowing ink shows up.
            const S32 w = T_INFO_nDrawDigitsInfoBox(screen, 158, 101, 160, 0, c.key, f34x62_font_def_ptr,
                                                    std_16x17_font_def_ptr.load(),
                                                    bTenthsKey[i] ? f18x32_font_def_ptr : f34x62_font_def_ptr,
                                                    format, IBS_NONE, INSTRUMENTATION_JUSTIFY_RIGHT, 0);
            EXPECT_EQ(w, 158);
            const auto ink = extentOf(screen, text);
            ASSERT_TRUE(ink.has_value()) << "nothing drawn";
            EXPECT_GE(ink->left, 160) << "drawn into the box on the left";
            EXPECT_LE(ink->right, 317) << "drawn into the box on the right";
            EXPECT_LE(ink->top, 100) << "drawn over the bar's rule";
            // The value is still drawn in large digits: at least half the
            // height of the largest font.
            int tallest = 0;
            // Looks for the highest text pixel below row 84 only, as title ink above it would make
            // shrunken digits seem tall enough.
            for (int x = 160; x < 318; ++x)
                for (int y = 0; y < 84; ++y) // below the title and the unit
                    if (screen.at(x, y) == text)
                        tallest = std::max(tallest, y);
            // Row 35 is a margin of 4 plus 31, half of the largest font's 62 rows.
            EXPECT_GE(tallest, 4 + 31) << "the value shrank too far";
        }
        // Several cases share a unit key, so it is removed once both formats are drawn and no unit
        // carries over into the next case or a later test.
        H_DATABASE_vDeleteEntry(c.unitKey);
    }
}

} // namespace
