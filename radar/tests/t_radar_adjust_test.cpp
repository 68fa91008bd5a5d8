// The radar adjustments, cursor and readout formats through their handlers,
// with the menus, view and keyboard scripted and the clicks counted.
#include "radar/t_radar_adjust.h"

#include "radar/u_radar.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the installed callbacks consult and record. A test flips bRadarView to make the enter and
// view queries fail, then checks how many good and bad clicks and leaves the handlers produced.
struct Script {
    bool bRadarView = true;
    int nGood = 0, nBad = 0, nEnter = 0, nLeave = 0;
    std::vector<POINT> cursors;
};
// Global because the callbacks in kCalls are captureless lambdas, which convert to plain function
// pointers and can reach the script no other way. It is valid only between SetUp and TearDown.
Script* sc = nullptr;

// Slots are filled by position, so an entry must move with its member in RADAR_ADJUST_CALLS. The
// first callback counts an entry only when it grants one; the later view query answers from the
// same flag without counting. The cursor callback keeps only its second point.
const RADAR_ADJUST_CALLS kCalls = {
    []() -> BOOLEAN { return sc->bRadarView ? (++sc->nEnter, TRUE) : FALSE; },
    [] { ++sc->nLeave; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    []() -> BOOLEAN { return sc->bRadarView ? TRUE : FALSE; },
    [](const POINT*, const POINT* c) { sc->cursors.push_back(*c); },
    nullptr,
    [](BOOLEAN bGood) { ++(bGood ? sc->nGood : sc->nBad); },
};

// Entries deleted before and after each test, since database values would otherwise carry over
// into the next one. A test that touches a further key needs it added here.
const FOURCHARID kKeys[] = {FCID("CRE1"), FCID("CRE2"), FCID("CRV1"), FCID("CRV2"), FCID("SRHA"), FCID("SRSB"),
                            FCID("SRSE"), FCID("CRRG"), FCID("ILAT"), FCID("ILON"), FCID("IHDG"), FCID("IHDC"),
                            FCID("ICAC"), FCID("ICLN"), FCID("ICLT"), FCID("ICHD"), FCID("ICBD"), FCID("ICBH"),
                            FCID("ICPX"), FCID("ICPY"), FCID("SRRO"), FCID("ICTD"), FCID("ICND"), FCID("ICLV")};

// Ignores the fetch result; the odd starting value makes an entry that was not delivered fail the
// comparison. Tests also read signed entries through it and cast the result back to S32.
U32 u32(FOURCHARID k)
{
    U32 v = 0xDEADBEEF;
    BOOLEAN b = FALSE;
    H_DATABASE_bFetchU32(k, &v, &b, nullptr);
    return v;
}

float f32(FOURCHARID k)
{
    float v = -1;
    BOOLEAN b = FALSE;
    H_DATABASE_bFetchFloat(k, &v, &b, nullptr);
    return v;
}

class RadarAdjust : public ::testing::Test {
protected:
    // The script has to exist before kCalls is installed, because every callback dereferences sc.
    void SetUp() override
    {
        sc = new Script;
        for (FOURCHARID k : kKeys)
            H_DATABASE_vDeleteEntry(k);
        T_RADAR_vResetAdjustState();
        T_RADAR_vInstallAdjustCalls(&kCalls);
    }
    void TearDown() override
    {
        // The calls come out before the script is deleted, so that no handler can reach a callback
        // whose sc is gone.
        T_RADAR_vInstallAdjustCalls(nullptr);
        T_RADAR_vResetAdjustState();
        for (FOURCHARID k : kKeys)
            H_DATABASE_vDeleteEntry(k);
        delete sc;
        sc = nullptr;
    }
    // Here n is a number of steps applied at once, unlike the second argument of
    // T_RADAR_vHandleCursor, which tells a first press from a held key.
    static void cursor(CURSOR_POSITION e, S32 n = 1)
    {
        T_RADAR_bHandleEblVrmKeys(KEY_CURSOR, e, n);
    }
};

TEST_F(RadarAdjust, NewPairStartsAtTenDegreesAndAThirdOfTheRangeAndStepsByOneSweep)
{
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 3.0f, P_NORMAL);
    T_RADAR_vHandleEblVrm1();
    ASSERT_TRUE(T_RADAR_bEblVrmInProgress());
    EXPECT_FLOAT_EQ(T_RADAR_fEbl(0), 10.0f);
    EXPECT_FLOAT_EQ(T_RADAR_fVrm(0), 0.99f);
    cursor(CURSOR_EAST);
    EXPECT_FLOAT_EQ(T_RADAR_fEbl(0), 10.3515625f);
    cursor(CURSOR_NORTH);
    EXPECT_NEAR(T_RADAR_fVrm(0), 0.99f + 3.0f / 240, 1e-5);
    EXPECT_EQ(sc->nBad, 0);
    // VRM pressed below 0 or past the range stops there with the bad click.
    cursor(CURSOR_SOUTH, 300);
    // 300 steps would take off 3.75 from about 1.0025. The limit itself is stored, so the
    // comparison can be exact.
    EXPECT_EQ(T_RADAR_fVrm(0), 0.0f);
    EXPECT_EQ(sc->nBad, 1);
    cursor(CURSOR_SOUTH);
    EXPECT_EQ(T_RADAR_fVrm(0), 0.0f);
    EXPECT_EQ(sc->nBad, 2);
    // 1000 steps add 12.5, far past the range of 3, yet the whole press costs a single bad click.
    cursor(CURSOR_NORTH, 1000);
    EXPECT_EQ(T_RADAR_fVrm(0), 3.0f);
    EXPECT_EQ(sc->nBad, 3);
    // Diagonals move nothing.
    cursor(CURSOR_NORTH_EAST, 5);
    EXPECT_FLOAT_EQ(T_RADAR_fEbl(0), 10.3515625f);
    EXPECT_EQ(T_RADAR_fVrm(0), 3.0f);
    T_RADAR_bHandleEblVrmKeys(KEY_INFO, CURSOR_UP, 1);
    EXPECT_FALSE(T_RADAR_bEblVrmInProgress());
    EXPECT_FLOAT_EQ(f32(FCID("CRE1")), 10.3515625f);
    EXPECT_EQ(f32(FCID("CRV1")), 3.0f);
    EXPECT_EQ(sc->nLeave, 1);
}

TEST_F(RadarAdjust, EblWrapsOnlyPastAFullTurn)
{
    struct Case {
        float start;
        CURSOR_POSITION dir;
        float after;
    };
    // 359.9 east gives 360.2515625 and wraps to 0.2515625; 0.1 west gives -0.2515625 and wraps to
    // 359.7484375. Exactly 360 must survive as 360 and not turn into 0; north moves only the VRM,
    // so the bearing is left alone.
    const Case cases[] = {
        {359.9f, CURSOR_EAST, 359.9f + 0.3515625f - 360.0f},
        {360.0f, CURSOR_NORTH, 360.0f},
        {0.1f, CURSOR_WEST, 0.1f - 0.3515625f + 360.0f},
    };
    for (const Case& c : cases) {
        T_RADAR_vResetAdjustState();
        H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 3.0f, P_NORMAL);
        T_RADAR_vHandleEblVrm1();
        // The start is set through a pair made at the cursor.
        T_RADAR_bHandleEblVrmKeys(KEY_EXIT, CURSOR_UP, 1);
        H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("ICBD"), 1852.0f, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("ICBH"), c.start, P_NORMAL);
        // With a heading of zero the relative bearing equals the cursor bearing, so the EBL comes
        // out as c.start.
        H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 0.0f, P_NORMAL);
        T_RADAR_vHandleCheck();
        ASSERT_FLOAT_EQ(T_RADAR_fEbl(0), c.start);
        // Editing an existing pair continues from its stored bearing, where a new pair would start
        // at 10 degrees.
        T_RADAR_vHandleEditEblVrm1();
        cursor(c.dir);
        // Near 360 neighbouring floats are about 3e-5 apart, so a wrapped result carries that
        // rounding and needs the tolerance.
        EXPECT_NEAR(T_RADAR_fEbl(0), c.after, 1e-4) << c.start;
    }
}

// The pair did not exist before the edit, so going back means unset, both in the handler's state
// and in the database.
TEST_F(RadarAdjust, ExitPutsThePairBackAsItWas)
{
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 3.0f, P_NORMAL);
    T_RADAR_vHandleEblVrm1();
    cursor(CURSOR_EAST, 4);
    T_RADAR_bHandleEblVrmKeys(KEY_EXIT, CURSOR_UP, 1);
    EXPECT_EQ(T_RADAR_fEbl(0), RADAR_EBLVRM_NONE);
    EXPECT_EQ(T_RADAR_fVrm(0), RADAR_EBLVRM_NONE);
    EXPECT_EQ(f32(FCID("CRV1")), RADAR_EBLVRM_NONE);
    // An edit outside the radar views is refused.
    sc->bRadarView = false;
    T_RADAR_vHandleEblVrm2();
    EXPECT_FALSE(T_RADAR_bEblVrmInProgress());
    EXPECT_EQ(T_RADAR_fVrm(1), RADAR_EBLVRM_NONE);
    EXPECT_EQ(sc->nBad, 1);
}

// Each check fills the first free pair from the cursor's distance and bearing. Distances are
// stored in metres and shown in nautical miles, so 2 * 1852 becomes 2.
TEST_F(RadarAdjust, PairsAtTheCursorAreRelativeToTheHeadingUntilBothExist)
{
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("ICBD"), 1852.0f * 2, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("ICBH"), 30.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 50.0f, P_NORMAL);
    T_RADAR_vHandleCheck();
    // 30 - 50 = -20, brought into the circle as 340.
    EXPECT_FLOAT_EQ(T_RADAR_fEbl(0), 340.0f);
    EXPECT_FLOAT_EQ(T_RADAR_fVrm(0), 2.0f);
    // Once IHDC is present it is used in place of IHDG, which still holds 50: 30 - 10 = 20.
    H_DATABASE_bUpdateValueFloat(FCID("IHDC"), 10.0f, P_NORMAL);
    T_RADAR_vHandleCheck();
    EXPECT_FLOAT_EQ(T_RADAR_fEbl(1), 20.0f);
    EXPECT_FLOAT_EQ(f32(FCID("CRE2")), 20.0f);
    EXPECT_EQ(sc->nBad, 0);
    // With both pairs taken, a third check gives the bad click and overwrites neither.
    T_RADAR_vHandleCheck();
    EXPECT_EQ(sc->nBad, 1);
    EXPECT_FLOAT_EQ(T_RADAR_fEbl(0), 340.0f);
    EXPECT_FLOAT_EQ(T_RADAR_fEbl(1), 20.0f);
}

// The adjustment counts sweeps, 1024 to a turn. A diagonal follows its east or west part, whereas
// for the EBL and VRM diagonals do nothing.
TEST_F(RadarAdjust, HeadingLineStepsWrapAtAFullTurn)
{
    struct Case {
        U32 start;
        CURSOR_POSITION dir;
        S32 n;
        U32 after;
    };
    // 1020 + 10 = 1030 wraps to 6, and 3 - 5 = -2 wraps to 1022. Only values beyond 1024 wrap, so
    // 1020 + 4 stays at 1024.
    const Case cases[] = {
        {1020, CURSOR_EAST, 10, 6},
        {1020, CURSOR_SOUTH_EAST, 4, 1024}, // exactly a turn stays
        {3, CURSOR_WEST, 5, 1022},
        {100, CURSOR_NORTH, 5, 100},
    };
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueU32(RADAR_KEY_HEADING_ADJUST, c.start, P_NORMAL);
        T_RADAR_vHandleAdjustHeadingLine();
        ASSERT_TRUE(T_RADAR_bHeadingLineInProgress());
        T_RADAR_bHandleHeadingLineAdjustmentKeys(KEY_CURSOR, c.dir, c.n);
        // Each step is written to the database at once, before INFO accepts it. EXIT therefore has
        // to write the old value back, as the last part of this test checks with 40.
        EXPECT_EQ(u32(RADAR_KEY_HEADING_ADJUST), c.after) << c.start;
        T_RADAR_bHandleHeadingLineAdjustmentKeys(KEY_INFO, CURSOR_UP, 1);
        EXPECT_FALSE(T_RADAR_bHeadingLineInProgress());
        EXPECT_EQ(u32(RADAR_KEY_HEADING_ADJUST), c.after);
    }
    H_DATABASE_bUpdateValueU32(RADAR_KEY_HEADING_ADJUST, 40, P_NORMAL);
    T_RADAR_vHandleAdjustHeadingLine();
    T_RADAR_bHandleHeadingLineAdjustmentKeys(KEY_CURSOR, CURSOR_EAST, 3);
    T_RADAR_bHandleHeadingLineAdjustmentKeys(KEY_EXIT, CURSOR_UP, 1);
    EXPECT_EQ(u32(RADAR_KEY_HEADING_ADJUST), 40u);
}

// The edit runs in two stages: the cursor keys move the start until INFO, then the end until a
// second INFO. Bounds are sweeps from 0 to 1023, and the fill direction records which way the end
// was moved from the start.
TEST_F(RadarAdjust, SectorIsStoredClockwiseAndExitWritesBackTheSavedBounds)
{
    H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_START, 500, P_NORMAL);
    H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_END, 600, P_NORMAL);
    T_RADAR_vHandleSectorBlanking();
    EXPECT_EQ(T_RADAR_eSectorBlankingState(), SECTOR_BLANKING_STATE_BEGIN);
    T_RADAR_bHandleSectorBlankingKeys(KEY_CURSOR, CURSOR_WEST, 400); // 500 - 400
    EXPECT_EQ(T_RADAR_u32SectorStart(), 100u);
    T_RADAR_bHandleSectorBlankingKeys(KEY_INFO, CURSOR_UP, 1);
    EXPECT_EQ(T_RADAR_eSectorBlankingState(), SECTOR_BLANKING_STATE_END);
    EXPECT_EQ(T_RADAR_s8SectorFillDirection(), 0);
    // The end sets out from the newly chosen start, not from the stored 600, so 30 steps west take
    // it from 100 to 70.
    for (int i = 0; i < 30; ++i)
        T_RADAR_bHandleSectorBlankingKeys(KEY_CURSOR, CURSOR_WEST, 1);
    EXPECT_EQ(T_RADAR_s8SectorFillDirection(), -1);
    T_RADAR_bHandleSectorBlankingKeys(KEY_INFO, CURSOR_UP, 1);
    EXPECT_FALSE(T_RADAR_bSectorBlankingInProgress());
    // The end was moved anticlockwise, so the bounds are swapped on storing: the sector runs
    // clockwise from 70 to 100.
    EXPECT_EQ(u32(RADAR_KEY_SECTOR_START), 70u);
    EXPECT_EQ(u32(RADAR_KEY_SECTOR_END), 100u);

    // Moved clockwise across the top: kept as it is.
    T_RADAR_vHandleSectorBlanking();
    T_RADAR_bHandleSectorBlankingKeys(KEY_CURSOR, CURSOR_EAST, 930); // 70 + 930 = 1000
    T_RADAR_bHandleSectorBlankingKeys(KEY_INFO, CURSOR_UP, 1);
    T_RADAR_bHandleSectorBlankingKeys(KEY_CURSOR, CURSOR_EAST, 48);  // 1048 -> 24
    EXPECT_EQ(T_RADAR_s8SectorFillDirection(), 1);
    EXPECT_EQ(T_RADAR_u32SectorEnd(), 24u);
    T_RADAR_bHandleSectorBlankingKeys(KEY_INFO, CURSOR_UP, 1);
    // A start greater than the end is valid and means that the sector crosses sweep 0. Sorting the
    // two by size would blank the opposite part of the circle.
    EXPECT_EQ(u32(RADAR_KEY_SECTOR_START), 1000u);
    EXPECT_EQ(u32(RADAR_KEY_SECTOR_END), 24u);

    // EXIT puts back what was read at the start.
    T_RADAR_vHandleSectorBlanking();
    T_RADAR_bHandleSectorBlankingKeys(KEY_CURSOR, CURSOR_EAST, 3);
    T_RADAR_bHandleSectorBlankingKeys(KEY_INFO, CURSOR_UP, 1);
    T_RADAR_bHandleSectorBlankingKeys(KEY_CURSOR, CURSOR_EAST, 9);
    // EXIT comes in the second stage, after the start has been accepted at 1003 and the end moved
    // to 1012; both bounds must still return to 1000 and 24.
    T_RADAR_bHandleSectorBlankingKeys(KEY_EXIT, CURSOR_UP, 1);
    EXPECT_EQ(u32(RADAR_KEY_SECTOR_START), 1000u);
    EXPECT_EQ(u32(RADAR_KEY_SECTOR_END), 24u);
    EXPECT_EQ(sc->nBad, 0);

    T_RADAR_vHandleClearSectorBlanking();
    EXPECT_EQ(u32(RADAR_KEY_SECTOR_START), 0u);
    EXPECT_EQ(u32(RADAR_KEY_SECTOR_END), 0u);
    T_RADAR_vSectorKeysChanged();
    EXPECT_EQ(T_RADAR_eSectorBlankingState(), SECTOR_BLANKING_STATE_NONE);
}

// The hold count selects the step: 1 moves one pixel and gives the good click, while higher counts
// move six pixels silently.
TEST_F(RadarAdjust, CursorHeldEastStepsOneThenSixAndStopsBeforeTheEdge)
{
    T_RADAR_vSetCursorWindow(0, 0, 799, 599, 105);
    T_RADAR_vSetPixelsPerMM(0.5f);
    H_DATABASE_bUpdateValueS32(FCID("ILAT"), 1000000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ILON"), 2000000, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), FALSE, P_NORMAL);
    T_RADAR_vHandleCursor(CURSOR_EAST, 1, TRUE);
    // With ICAC false the first press places the cursor at the window's centre, on the boat,
    // before moving it. The bottom margin of 105 shifts the centre: 105 + 495 / 2 = 352 in integer
    // division.
    const POINT c = {400, 105 + (599 - 0 - 105 + 1) / 2};
    EXPECT_EQ(T_RADAR_ptCursorPosition().x, c.x + 1);
    EXPECT_EQ(T_RADAR_ptCursorPosition().y, c.y);
    EXPECT_EQ(sc->nGood, 1);
    EXPECT_EQ(u32(FCID("ICAC")), 1u);
    T_RADAR_vHandleCursor(CURSOR_EAST, 2, TRUE);
    EXPECT_EQ(T_RADAR_ptCursorPosition().x, c.x + 7);
    EXPECT_EQ(sc->nGood, 1);
    // Two metres per pixel east of the boat.
    EXPECT_EQ((S32)u32(FCID("ICLN")), 2000000 + 14);
    EXPECT_EQ((S32)u32(FCID("ICLT")), 1000000);
    for (int i = 0; i < 100; ++i)
        T_RADAR_vHandleCursor(CURSOR_EAST, 3 + i, TRUE);
    // Six-pixel steps from 407 reach 779 and then 785, so 780 shows that the last step is cut
    // short at the limit and not refused.
    EXPECT_EQ(T_RADAR_ptCursorPosition().x, 799 - 19);
    EXPECT_EQ((S32)u32(FCID("ICPX")), 780);
    for (int i = 0; i < 100; ++i)
        T_RADAR_vHandleCursor(CURSOR_SOUTH, 3 + i, TRUE);
    // y grows northwards, so south runs down to the margin plus the same 19 pixels. Reaching
    // either edge gives no bad click.
    EXPECT_EQ(T_RADAR_ptCursorPosition().y, 105 + 19);
    EXPECT_EQ(sc->nBad, 0);
    // Heading 90: screen up is east, so a pixel to the right is south.
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 90.0f, P_NORMAL);
    T_RADAR_vHandleCursor(CURSOR_EAST, 1, TRUE);
    EXPECT_EQ((S32)u32(FCID("ICLN")), 2000000);
    EXPECT_EQ((S32)u32(FCID("ICLT")), 1000000 - 2);
    // No heading: the bad click, nothing moves.
    H_DATABASE_vDeleteEntry(FCID("IHDG"));
    T_RADAR_vHandleCursor(CURSOR_EAST, 1, TRUE);
    EXPECT_EQ(sc->nBad, 1);
}

TEST_F(RadarAdjust, CursorWrapsAcrossTheDateLineAndStopsAtTheMercatorLimit)
{
    T_RADAR_vSetCursorWindow(0, 0, 799, 599, 0);
    T_RADAR_vSetPixelsPerMM(0.5f); // two metres a pixel
    H_DATABASE_bUpdateValueS32(FCID("ILAT"), 15433197, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ILON"), 20038299, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), FALSE, P_NORMAL);
    T_RADAR_vHandleCursor(CURSOR_NORTH_EAST, 1, TRUE);
    // One pixel adds 2, giving 20038301, which is past half of the full circle of 40076600.
    // Subtracting the circle continues on the other side at -20038299.
    EXPECT_EQ((S32)u32(FCID("ICLN")), 20038299 + 2 - 40076600);
    // Two metres north would give 15433199; the latitude is held at 15433198, while the longitude
    // still takes its full step.
    EXPECT_EQ((S32)u32(FCID("ICLT")), 15433198);
}

TEST_F(RadarAdjust, ReadoutNumbersUseTheirFormats)
{
    struct Case {
        void (*fn)(float, char*, U32);
        float v;
        const char* text;
    };
    // Range and ring values drop trailing zeros, but the VRM keeps three decimals below the whole
    // number 12, so 0.99 reads "0.990". 0.0625 is exact in binary and lies midway between two
    // results; the lower one is expected. The EBL is rounded to whole degrees before the wrap, so
    // 359.6 becomes 360 and reads 0.
    const Case cases[] = {
        {T_RADAR_vFormatRangeValue, 0.125f, "0.125"}, {T_RADAR_vFormatRangeValue, 12.0f, "12"},
        {T_RADAR_vFormatRangeValue, 0.75f, "0.75"},   {T_RADAR_vFormatRangeValue, 1.5f, "1.5"},
        {T_RADAR_vFormatRingInterval, 0.375f, "0.375"}, {T_RADAR_vFormatRingInterval, 2.0f, "2"},
        {T_RADAR_vFormatRingInterval, 0.0625f, "0.062"}, {T_RADAR_vFormatRingInterval, 0.5f, "0.5"},
        {T_RADAR_vFormatVrm, 0.99f, "0.990"},         {T_RADAR_vFormatVrm, 12.0f, "12"},
        {T_RADAR_vFormatEbl, 359.6f, "0\xBA"},        {T_RADAR_vFormatEbl, 360.0f, "0\xBA"},
        {T_RADAR_vFormatEbl, 10.3515625f, "10\xBA"},
    };
    for (const Case& c : cases) {
        char ac[32];
        c.fn(c.v, ac, sizeof(ac));
        EXPECT_EQ(std::string(ac), c.text) << c.v;
    }
}

} // namespace
