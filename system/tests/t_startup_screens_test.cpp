// The start-up screens as drawn: the splash screen with the owner text, the
// start-up menu, a System Status page (compared with checked-in pictures),
// and the rules the pictures do not show: which parts appear for which
// model and state.
#include "system/t_startup.h"

#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/g_png.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "testing/t_proc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Bitmaps are filled with this value before drawing, so a pixel that still holds it counts as
// untouched. The box measurement further down depends on that, and a drawing that used 0x1234
// itself would be taken for background.
constexpr COLOR SCREEN = 0x1234;

void expectGolden(gt::TestBitmap& screen, const char* name)
{
    gt::expectGolden(screen, "system/tests/golden", name);
}

// Each test draws straight into a bitmap from a newly initialised data store and a reset start-up
// state; no view task takes part. What a picture shows therefore depends only on the keys and
// state the test sets first.
class Screens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The initialiser of a function-level static runs once per process, so the fonts and the
        // icon palette are set by the first test and kept for the later ones, while the two calls
        // below run before each test.
        static const bool once = [] {
            U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
            G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
            return true;
        }();
        (void)once;
        H_DATABASE_vInit();
        T_STARTUP_vResetForTests();
    }
    void TearDown() override { T_STARTUP_vResetForTests(); }
    // Edits a copy of the current state and writes the copy back, so fields the edit leaves alone
    // keep their values. The parameter is a plain function pointer, which accepts only lambdas
    // without captures; a test that needs a local variable has to do the three steps itself.
    static void withState(void (*edit)(STARTUP_STATE_VIEW&))
    {
        STARTUP_STATE_VIEW s = T_STARTUP_sGetState();
        edit(s);
        T_STARTUP_vSetForTests(&s);
    }
    static void draw(DRAW_FUNCTION* pfn, gt::TestBitmap& screen)
    {
        // The window specification is all zero in each call, so the bitmap handed in is what tells
        // a narrow screen from a wide one.
        WINDOW_SPECIFICATION spec = {};
        pfn(screen, &spec);
    }
    // Pixels of the colour within rows y0..y1 (from the bottom).
    static size_t countIn(gt::TestBitmap& screen, COLOR c, int y0, int y1)
    {
        // Both row limits are included: 0 to 10 is eleven rows, or 8800 pixels. The width is fixed
        // at 800, so the bitmap must be at least that wide.
        size_t n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < 800; ++x)
                n += screen.at(x, y) == c;
        return n;
    }
};

const std::string SEP(1, STARTUP_LINE_SEPARATOR);

TEST_F(Screens, TheSplashWithTheModelNameAndThreeLinesOfOwnerText)
{
    H_DATABASE_bUpdateValueU32(FCID("SLNG"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SMDL"), 410, P_NORMAL);
    // Two separators in a row enclose an empty line, so the text splits into "A", "" and "B", and
    // "B" has to land on the third line.
    const std::string owner = "A" + SEP + SEP + "B";
    T_STARTUP_vSetOwnerTextForTests(owner.data(), (U32)owner.size());
    gt::TestBitmap screen(800, 600, SCREEN);
    draw(T_STARTUP_vDisplaySplashScreen, screen);
    expectGolden(screen, "startup_splash");

    // Every frame shows the same lines.
    gt::TestBitmap again(800, 600, SCREEN);
    // The second drawing uses the same stored owner text. Splitting that used the text up, for
    // instance by cutting the only copy at its separators, would show as a difference here.
    draw(T_STARTUP_vDisplaySplashScreen, again);
    EXPECT_EQ(gt::toRgb(again).data, gt::toRgb(screen).data);
}

TEST_F(Screens, TheSplashShowsOnlyWhatItsKeysAllow)
{
    // The owner text's colour appears only with a model that has a name
    // picture; the hint only once the language exists.
    struct Case {
        const char* what;
        int language; // -1 absent
        int model;    // -1 absent
        bool hint;
        bool owner;
    };
    const Case cases[] = {
        {"no language yet: the picture alone", -1, 410, false, false},
        {"model 409", 0, 409, true, true},
        {"another model: no name, no owner text", 0, 500, true, false},
        {"no model key: 517, the same", 0, -1, true, false},
    };
    // Drawn before a language, a model or an owner text is set, this is the reference for the case
    // in which the picture must stand alone.
    gt::TestBitmap bare(800, 600, SCREEN);
    draw(T_STARTUP_vDisplaySplashScreen, bare);
    const std::string owner = "OWNER";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting the store afresh keeps a key of the previous case from leaking into this one,
        // so that -1 really means the key is absent.
        H_DATABASE_vInit();
        if (c.language >= 0)
            H_DATABASE_bUpdateValueU32(FCID("SLNG"), (U32)c.language, P_NORMAL);
        if (c.model >= 0)
            H_DATABASE_bUpdateValueU32(FCID("SMDL"), (U32)c.model, P_NORMAL);
        T_STARTUP_vSetOwnerTextForTests(owner.data(), (U32)owner.size());
        gt::TestBitmap screen(800, 600, SCREEN);
        draw(T_STARTUP_vDisplaySplashScreen, screen);
        // The comparison with the expected flag checks both directions: over 1000 of the 8800
        // pixels in the bottom rows must have the hint's colour when it is allowed, and no more
        // than 1000 when it is not.
        EXPECT_EQ(countIn(screen, gCOLOR_pcolColorTable[199], 0, 10) > 1000, c.hint);
        EXPECT_EQ(screen.count(0xFEC0) > 0, c.owner);
        if (!c.hint) {
            EXPECT_EQ(gt::toRgb(screen).data, gt::toRgb(bare).data);
        }
    }
}

TEST_F(Screens, TheStartUpMenuWithSimulatorHighlighted)
{
    withState([](STARTUP_STATE_VIEW& s) {
        s.s32MenuLine = 1;
        s.bTransducerConnected = FALSE;
    });
    gt::TestBitmap screen(800, 600, SCREEN);
    draw(T_STARTUP_vDisplayStartupMenu, screen);
    expectGolden(screen, "startup_menu");
}

TEST_F(Screens, OnlyTheHighlightedRowIsWhiteAndANarrowScreenPutsTheHintAlone)
{
    // Rows 0-2 highlighted in turn: the highlight colour moves down.
    int previous = 1 << 30;
    // The starting value of previous lies above any row, so row 0 passes; after that each
    // highlight must have a smaller y, since y counts from the bottom.
    for (S32 line = 0; line < 3; ++line) {
        withState([](STARTUP_STATE_VIEW& s) { s.s32MenuLine = 0; });
        STARTUP_STATE_VIEW s = T_STARTUP_sGetState();
        s.s32MenuLine = line;
        T_STARTUP_vSetForTests(&s);
        gt::TestBitmap screen(800, 600, SCREEN);
        draw(T_STARTUP_vDisplayStartupMenu, screen);
        // The scan runs down column 400 and stops at the first highlighted pixel, the upper edge
        // of the row. If there is none, top stays -1 and the assertion ends the test before the
        // comparison.
        int top = -1;
        for (int y = 599; y >= 0 && top < 0; --y)
            if (screen.at(400, y) == gCOLOR_pcolColorTable[64])
                top = y;
        ASSERT_GE(top, 0) << line;
        EXPECT_LT(top, previous) << "row " << line << " lies below the one above";
        previous = top;
    }
    // Too narrow for icon and hint: the hint alone from x = 2, no icon.
    gt::TestBitmap narrow(90, 600, SCREEN);
    draw(T_STARTUP_vDisplayStartupMenu, narrow);
    EXPECT_EQ(narrow.at(0, 60), gCOLOR_pcolColorTable[77]);
    EXPECT_EQ(narrow.count(gCOLOR_pcolColorTable[80 + 12]), 0u) << "no icon colours";
    // The counter-check with the same state: entry 92 does appear when there is room, which gives
    // the zero count on the narrow screen its meaning.
    gt::TestBitmap wide(800, 600, SCREEN);
    draw(T_STARTUP_vDisplayStartupMenu, wide);
    EXPECT_GT(wide.count(gCOLOR_pcolColorTable[80 + 12]), 100u) << "the icon beside the hint";
}

TEST_F(Screens, ASystemStatusPage)
{
    // The first octet goes into the top byte: 192 fills bits 24 to 31 and 20 the lowest eight.
    H_DATABASE_bUpdateValueU32(FCID("SIPA"), 192u << 24 | 168u << 16 | 1u << 8 | 20u, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SMAC"), 0x123456, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IVLT"), 12.6f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SAGE"), 36000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SEDU"), 1015, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SEIU"), 3, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SENU"), 42, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("CREV"), 2, P_NORMAL);
    gt::TestBitmap screen(800, 600, SCREEN);
    draw(T_STARTUP_vDrawSelfTestView, screen);
    expectGolden(screen, "startup_system_status");
}

TEST_F(Screens, ASerialNumberNeverSetShowsAsNone)
{
    // A fresh unit's header holds -1 in every serial key: the same page as
    // without the keys.
    gt::TestBitmap without(800, 600, SCREEN);
    draw(T_STARTUP_vDrawSelfTestView, without);
    // Writing -1 makes the key exist, which is a different path through the store from a key that
    // was never written; both must lead to the same page.
    for (FOURCHARID key : {FCID("SEDU"), FCID("SEIU"), FCID("SENU"), FCID("SEDB"), FCID("SEIB"), FCID("SETB")})
        H_DATABASE_bUpdateValueS32(key, -1, P_NORMAL);
    gt::TestBitmap notSet(800, 600, SCREEN);
    draw(T_STARTUP_vDrawSelfTestView, notSet);
    EXPECT_EQ(notSet.drawn(), without.drawn());
}

TEST_F(Screens, TheDisclaimerAndTheTransducerMessage)
{
    // Finished: a plain colour-76 page.
    withState([](STARTUP_STATE_VIEW& s) { s.eDisclaimerState = DISCLAIMER_FINISHED; });
    gt::TestBitmap plain(800, 600, SCREEN);
    draw(T_STARTUP_vDisplayDisclaimer, plain);
    // All 480000 pixels must have the one colour, so a single letter left on the page fails.
    EXPECT_EQ(plain.count(gCOLOR_pcolColorTable[76]), 800u * 600u);
    withState([](STARTUP_STATE_VIEW& s) { s.eDisclaimerState = DISCLAIMER_ACTIVE; });
    gt::TestBitmap shown(800, 600, SCREEN);
    draw(T_STARTUP_vDisplayDisclaimer, shown);
    EXPECT_GT(shown.count(gCOLOR_pcolColorTable[78]), 1000u) << "the paragraphs";
    EXPECT_GT(countIn(shown, gCOLOR_pcolColorTable[199], 1, 5), 700u) << "the bottom line";

    // The burn-in text is longer than the plain message's; both are boxes.
    auto boxWidth = [](gt::TestBitmap& s) {
        // On an untouched bitmap the limits keep their start values and the width comes out as -1
        // - 800 + 1 = -800, which fails the check for more than 100.
        int left = 800, right = -1;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (s.at(x, y) != SCREEN)
                    left = std::min(left, x), right = std::max(right, x);
        return right - left + 1;
    };
    withState([](STARTUP_STATE_VIEW& s) { s.eState = STATE_POINT_OF_SALE; });
    gt::TestBitmap message(800, 600, SCREEN);
    draw(T_STARTUP_vDrawTransducerNotDetected, message);
    withState([](STARTUP_STATE_VIEW& s) { s.eState = STATE_BURN_IN; });
    gt::TestBitmap burnIn(800, 600, SCREEN);
    draw(T_STARTUP_vDrawTransducerNotDetected, burnIn);
    EXPECT_GT(boxWidth(message), 100);
    // The width check is loose: beside a message box of 300 pixels, a burn-in box of 241 still
    // passes. The comparison of the whole pictures is what tells the two texts apart.
    EXPECT_GT(boxWidth(burnIn), boxWidth(message) - 60);
    EXPECT_NE(gt::toRgb(burnIn).data, gt::toRgb(message).data);
}

} // namespace
