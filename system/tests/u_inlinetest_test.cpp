// The test parameter record as it leaves the process, the save through the
// NVRAM task into "sonar.dat", the passed-tests word, and the test screen
// as drawn for the current test.
#include "system/u_inlinetest.h"

#include "system/t_inlinetest.h"
#include "system/t_inlinetest_private.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mbox.h"
#include "kernel/l_task.h"
#include "store/h_database.h"
#include "store/t_nvram.h"
#include "testing/t_root.h"
#include "ui/u_dialog.h"
#include "testing/t_own_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

U16 u16At(const std::string& bytes, size_t offset)
{
    // The casts to U8 keep a char of 0x80 or more from spreading its sign into the high byte: the
    // bytes E2 FF give 0xFFE2. The caller makes sure that offset + 1 lies inside the string.
    return (U16)((U8)bytes[offset] | (U8)bytes[offset + 1] << 8);
}

// A record with GPS limits and one beam row, every other field distinct.
V3_TEST_PARAMETERS gpsAndBeam(U32 beam)
{
    // Starts from zero so that whatever is not set below can be checked as zero in the file. The
    // beam index is not checked and must be below V3_BEAM_COUNT.
    V3_TEST_PARAMETERS p = {};
    p.s16SatelliteNo = 7;
    p.s16MinCNOvalue = -30; // a negative limit shows the sign's bytes
    p.s16MaxCNOvalue = 0x1234;
    V3_BEAM_DATA& b = p.aBeamData[beam];
    b.s16TransmitFrequency = 200;
    b.s16RecieverNumber = 2;
    b.s16Bandwidth = 0x0A0B;
    b.s16MinSignalLevel = 10;
    b.s16MaxSignalLevel = 900;
    b.s16MinDepth = 3;
    b.s16MaxDepth = 40;
    b.s16NoiseFloor = 77;
    return p;
}

TEST(TestRecord, EncodesEveryFieldAtItsOffsetLittleEndian)
{
    // Each value is built from its own place in the record: a field at offset n has n + 1 as its
    // low byte and n + 2 as its high byte. s16MaxSpeed at offset 4 is therefore 0x0605 and must
    // come out as 05 06. A field that is moved, swapped or written high byte first breaks the run
    // of numbers.
    V3_TEST_PARAMETERS p = {};
    p.u32Version_X10 = 0x04030201;
    p.s16MaxSpeed = 0x0605;
    p.s16MinSpeed = 0x0807;
    p.s16MaxTransducerTemp = 0x0A09;
    p.s16MinTransducerTemp = 0x0C0B;
    p.s16MaxPaddleWheelTemp = 0x0E0D;
    p.s16MinPaddleWheelTemp = 0x100F;
    p.s16MaxVoltage = 0x1211;
    p.s16MinVoltage = 0x1413;
    p.s16SatelliteNo = 0x1615;
    p.s16MinCNOvalue = 0x1817;
    p.s16MaxCNOvalue = 0x1A19;
    p.u8NumberMMC_Slots = 0x1B;
    p.u8NumberSonarBeams = 0x1C;
    // The reserve begins at offset 28, after the two single bytes at 26 and 27. Entry 0 is 30 << 8
    // \| 29, and entry 5 ends at offset 39, just before the beam rows.
    for (U32 i = 0; i < 6; ++i)
        p.s16Reserve[i] = (S16)((30 + 2 * i) << 8 | (29 + 2 * i));
    for (U32 k = 0; k < V3_BEAM_COUNT; ++k) {
        // The row is filled through its first field, so its 14 S16 fields must follow one another
        // from s16TransmitFrequency. Together they make the 28 bytes of a row.
        S16* f = &p.aBeamData[k].s16TransmitFrequency;
        for (U32 i = 0; i < 14; ++i) {
            const U32 at = 40 + 28 * k + 2 * i;
            // Field 0 of row 0 sits at offset 40 and gets 0x2A29. The masks matter from offset 254
            // on, where at + 2 is 256 and wraps to 0, just as (U8)(i + 1) does in the check below.
            f[i] = (S16)(((at + 2) & 0xFF) << 8 | ((at + 1) & 0xFF));
        }
    }
    U8 out[V3_TEST_PARAMETERS_BYTES];
    U_INLINETEST_vEncodeTestParameters(&p, out);
    // Each byte holds its offset + 1: every field went to its place, low byte first.
    for (U32 i = 0; i < V3_TEST_PARAMETERS_BYTES; ++i)
        ASSERT_EQ(out[i], (U8)(i + 1)) << "byte " << i;
}

// The NVRAM task writes the saved block at the start of "sonar.dat".
class SavedRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        VT_NEEDS_OWN_PROCESS();
        // The directory is exported before the task starts, because the tests look for the file
        // under root_.cwd().
        root_.exportEnv();
        H_DATABASE_vInit();
        L_MBOX_DefineSema(NVRAM_MBOX, 45);
        const TASK_PARAM p = {1024, 100, T_NVRAM_vMain};
        ASSERT_EQ(L_TASK_SetParams(NVRAM_TASK, &p), 0);
        ASSERT_EQ(L_TASK_Start(NVRAM_TASK), 0);
        // Polls for the TNVR key as the sign that the task is up, at most 500 times 10 ms, or 5 s.
        // The null arguments ask only whether the key exists. The assertion after the loop tells a
        // found key from used-up tries; if it fails, GoogleTest does not run the test body.
        for (int i = 0; i < 500 && !H_DATABASE_bFetch(FCID("TNVR"), nullptr, nullptr, nullptr); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(H_DATABASE_bFetch(FCID("TNVR"), nullptr, nullptr, nullptr));
    }
    vt::TempRoot root_;
};

TEST_F(SavedRecord, SonarDatHoldsTheRecordThenZeros)
{
    // The save takes no argument; the record reaches it through the shared s_testParams, which
    // must be filled first.
    s_testParams = gpsAndBeam(2);
    U_INLINETEST_vSaveTestResults();
    // The file is read as soon as the save returns, without a wait, so the write has to be
    // complete by then.
    const std::string bytes = vt::readFile(root_.cwd() + "/sonar.dat");
    // The checks below index up to byte 507, so a shorter file must end the test here.
    ASSERT_GE(bytes.size(), 508u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(bytes[i], 0) << "version byte " << i;
    EXPECT_EQ(u16At(bytes, 20), 7);
    // The two bytes read back as 0xFFE2, or 65506; only the cast to S16 makes that -30 again.
    EXPECT_EQ((S16)u16At(bytes, 22), -30);
    EXPECT_EQ(u16At(bytes, 24), 0x1234);
    // Row 2 starts at 40 + 56 = 96. Its eight fields set by gpsAndBeam fill bytes 96 to 111, which
    // the loop below skips; the row's remaining 12 bytes must be zero like the other rows.
    const size_t row = 40 + 28 * 2;
    EXPECT_EQ(u16At(bytes, row + 0), 200);
    EXPECT_EQ(u16At(bytes, row + 2), 2);
    EXPECT_EQ(u16At(bytes, row + 4), 0x0A0B);
    EXPECT_EQ(u16At(bytes, row + 14), 77);
    for (size_t i = 40; i < 264; ++i) {
        if (i >= row && i < row + 16)
            continue;
        ASSERT_EQ(bytes[i], 0) << "byte " << i << " of another beam row";
    }
    for (size_t i = 264; i < 508; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i << " past the record";
}

TEST_F(SavedRecord, WithoutTheNvramTaskNothingIsWritten)
{
    // The key goes, as before the NVRAM task runs.
    H_DATABASE_vDeleteEntry(FCID("TNVR"));
    // SetUp has already started the task, so it is the missing key that has to make the write
    // fail, not a missing task.
    SONAR_DATA_BLOCK block;
    U_INLINETEST_vFillSonarBlock(&s_testParams, &block);
    EXPECT_FALSE(U_INLINETEST_bWriteSonarData(&block));
}

TEST(PassedTests, BitsAccumulateInTheSetting)
{
    H_DATABASE_vInit();
    // The bits gather in the stored word, so it is set to 0 first; a bit left from before would
    // spoil the exact comparisons.
    H_DATABASE_bUpdateEverythingU32(FCID("STTP"), 0, P_NVR, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    U_INLINETEST_u32SetPassedTestBit(0);
    U_INLINETEST_u32SetPassedTestBit(14);
    // The call returns the whole word with the earlier bits, here 0x40004001, not just the bit it
    // was given. The fetch below shows that the same word is in the store.
    EXPECT_EQ(U_INLINETEST_u32SetPassedTestBit(30), (1u << 0 | 1u << 14 | 1u << 30));
    U32 value = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("STTP"), &value, nullptr, nullptr));
    EXPECT_EQ(value, (1u << 0 | 1u << 14 | 1u << 30));
}

// ---- The screen ----

constexpr COLOR BACKGROUND = 0x1082;

// Draws the test layer for a given s_inlineTest and compares it, pixel by pixel, with a picture
// put together from the drawing helpers and the expected text.
class TestScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        // The five entries get different colours, so a count of one colour tells which entry was
        // used: the status tests count 0xFFE0 and the big box test counts 0xF800.
        gCOLOR_pcolColorTable[35] = BACKGROUND;
        gCOLOR_pcolColorTable[32] = 0xFFFF;
        gCOLOR_pcolColorTable[130] = 0xF800;
        gCOLOR_pcolColorTable[128] = 0x4208;
        gCOLOR_pcolColorTable[131] = 0xFFE0;
        // s_inlineTest is shared by the tests of this class; without the reset a test would draw
        // with the state of the one before.
        s_inlineTest = {};
        snprintf(s_inlineTest.strStartingTest, sizeof s_inlineTest.strStartingTest, "Waiting for Test Command");
    }
    // The layer as drawn now.
    void drawLayer(gt::TestBitmap& bmp) { T_INLINETEST_vDrawTestLayer(bmp, nullptr); }
    // A background with one status dialog.
    void drawStatus(gt::TestBitmap& bmp, const char* text)
    {
        G_BMP_vSet(bmp, BACKGROUND);
        U_INLINETEST_vDrawStatusMessage(bmp, text);
    }
    void expectSame(gt::TestBitmap& got, gt::TestBitmap& want, const std::string& what)
    {
        // Differences are counted and reported once, not pixel by pixel. Both bitmaps must have
        // the same size, since the loop runs over the elements of the first only.
        size_t differ = 0;
        for (size_t i = 0; i < got.elements(); ++i)
            differ += got.element(i) != want.element(i);
        EXPECT_EQ(differ, 0u) << what;
    }
};

TEST_F(TestScreen, ShowsTheStatusLineOrTheTestsValueText)
{
    // The result alone does not choose the text: a pending speed of 0 reads "Missing", while a
    // pending battery voltage of 5 shows neither number nor result. For TESTING_FINISHED_FAIL the
    // text is "Testing Failed" even with PASS set.
    struct Case {
        TEST_TYPE test;
        TEST_RESULT result;
        U32 value;
        const char* status;
        const char* shown;
    } cases[] = {
        {TESTING_SPEED, PENDING, 0, "", "Speed = Missing"},
        {TESTING_SPEED, FAIL, 12, "", "Speed = 12--FAIL"},
        {WAITING_FOR_TEST, PASS, 12, "Ready", "Ready"},
        {TESTING_VCOM, PENDING, 0, "NVR Erased", "NVR Erased"},
        {TESTING_BATTERY_VOLTAGE, PENDING, 5, "", "Battery Voltage = "},
        {TESTING_INTERNAL_GPS, PASS, 41, "", "GPS CNO Average = 41--PASS"},
        {TESTING_NAND_MAP, FAIL, 0, "", "NAND Map Test FAIL"},
        {TESTING_FINISHED_FAIL, PASS, 0, "", "Testing Failed"},
    };
    for (const Case& c : cases) {
        s_inlineTest.eCurrentTest = c.test;
        s_inlineTest.eTestResult = c.result;
        s_inlineTest.u32DisplayValue = c.value;
        // An empty status leaves the earlier text in place on purpose of the check: the battery
        // case still holds "NVR Erased" and must draw its own text instead.
        if (c.status[0] != '\0')
            snprintf(s_inlineTest.strStartingTest, sizeof s_inlineTest.strStartingTest, "%s", c.status);
        gt::TestBitmap got(800, 600), want(800, 600);
        drawLayer(got);
        drawStatus(want, c.shown);
        expectSame(got, want, c.shown);
        // Not an empty picture that two empty dialogs would also match.
        EXPECT_GT(got.count(0xFFE0), 50u) << c.shown;
    }
}

TEST_F(TestScreen, WaterTemperatureAndCardScreensUseTheBigBox)
{
    struct Case {
        TEST_TYPE test;
        TEST_RESULT result;
        const char* slot;
        const char* shown;
    } cases[] = {
        {TESTING_TRANSDUCER_WATER_TEMPERATURE, PENDING, nullptr, "Water Temp. from Transducer = Missing"},
        {TESTING_MMC, PENDING, "Right ", "Right MMC Test -- Card Not Found!"},
        {TESTING_IF_MMC_CARD_PRESENT, FAIL, nullptr, "MMC Test -- PASS!"},
    };
    for (const Case& c : cases) {
        s_inlineTest.eCurrentTest = c.test;
        s_inlineTest.eTestResult = c.result;
        // Set in each round, null included, so that "Right " does not carry over into the next
        // case. The slot text brings its own trailing space.
        s_inlineTest.pcWhichSlot = c.slot;
        gt::TestBitmap got(800, 600), want(800, 600);
        drawLayer(got);
        G_BMP_vSet(want, BACKGROUND);
        const POINT anchor = {5, 300};
        // The last three colours are the values SetUp puts in entries 35, 32 and 130; a change
        // there has to be made here too.
        U_DIALOG_vDrawMessageBlockOutlined(want, c.shown, &vondrel_16x17_font_def, 0, JUSTIFICATION_CENTER,
                                           JUSTIFICATION_CENTER, &anchor, 790, BACKGROUND, 0xFFFF, 0xF800);
        expectSame(got, want, c.shown);
        EXPECT_GT(got.count(0xF800), 100u) << c.shown;
    }
}

TEST_F(TestScreen, DisplayTestFillsTheScreenWithTheCountersColour)
{
    s_inlineTest.eCurrentTest = TESTING_DISPLAY;
    // The colours repeat after four steps: counters 4 to 7 give blue, green, red and black, and 8
    // gives blue again. All 480000 pixels must match, so nothing may be drawn on top.
    const COLOR colours[] = {0x001F, 0x07E0, 0xF800, 0x0000, 0x001F};
    for (S32 counter = 0; counter < 5; ++counter) {
        s_inlineTest.s32DisplayNextColor = counter + 4;
        gt::TestBitmap got(800, 600);
        drawLayer(got);
        EXPECT_EQ(got.count(colours[counter]), 800u * 600u) << "counter " << counter + 4;
    }
}

TEST_F(TestScreen, KeypadScreenShowsTheStepsPromptAndNothingOnceDone)
{
    s_inlineTest.eCurrentTest = TESTING_KEYPAD;
    snprintf(s_inlineTest.strLastKeyAction, sizeof s_inlineTest.strLastKeyAction, "Menu Key--Pressed");
    snprintf(s_inlineTest.strPrevKeyAction, sizeof s_inlineTest.strPrevKeyAction, "View Key--Released");
    s_inlineTest.s32CurrentKey = 3;
    gt::TestBitmap got(800, 600), want(800, 600);
    drawLayer(got);
    G_BMP_vSet(want, BACKGROUND);
    U_INLINETEST_vDrawKeyMessage(want, "Release MENU Key.", "Menu Key--Pressed", "View Key--Released");
    expectSame(got, want, "step 3");
    // The two key logs sit at the bottom left, the latest lowest.
    gt::TestBitmap logs(800, 600);
    G_BMP_vSet(logs, BACKGROUND);
    U_INLINETEST_vDrawKeyMessage(logs, "", "Menu Key--Pressed", "");
    // Row 0 is the bottom of the bitmap, so the scan covers the lowest 40 rows and the leftmost
    // 200 columns. Prompt and previous log are empty, which leaves the latest log as the only text
    // that can supply the white pixel.
    bool low = false;
    for (int y = 0; y < 40 && !low; ++y)
        for (int x = 0; x < 200 && !low; ++x)
            low = logs.at(x, y) == 0xFFFF;
    EXPECT_TRUE(low) << "the latest key log near the bottom left";

    // Both key logs are still set from step 3, yet they must vanish together with the prompt.
    s_inlineTest.s32CurrentKey = 32;
    gt::TestBitmap done(800, 600);
    drawLayer(done);
    EXPECT_EQ(done.count(BACKGROUND), 800u * 600u) << "nothing after the last step";
}

TEST_F(TestScreen, SonarLinesStandAnEighthOfTheScreenApart)
{
    // The highest row a line's box reaches.
    auto top = [](const char* text, U32 line) {
        gt::TestBitmap bmp(800, 600, BACKGROUND);
        U_INLINETEST_vDrawSonarData(bmp, text, line);
        int highest = -1;
        for (const gt::Pixel& p : bmp.drawn())
            highest = std::max(highest, p.second);
        return highest;
    };
    EXPECT_EQ(top("Depth   12   PASS", 1) - top("Depth   12   PASS", 5), 300);
    EXPECT_EQ(top("Noise   3   FAIL", 1) - top("Noise   3   FAIL", 7), 450);
    // The box follows its text, up to the screen's width less two.
    auto width = [](const std::string& text) {
        gt::TestBitmap bmp(800, 600, BACKGROUND);
        U_INLINETEST_vDrawSonarData(bmp, text.c_str(), 1);
        int left = 800, right = -1;
        for (const gt::Pixel& p : bmp.drawn())
            left = std::min(left, p.first), right = std::max(right, p.first);
        // Both edge columns belong to the box, hence the + 1: columns 10 to 19 are 10 wide.
        return right - left + 1;
    };
    EXPECT_LT(width("Signal   1   PASS"), width("Signal   100000   PASS   PASS"));
    EXPECT_LE(width(std::string(120, 'W')), 800);
}

} // namespace
