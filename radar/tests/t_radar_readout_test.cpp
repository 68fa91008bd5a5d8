// The radar readout boxes: which show, their column heights and widths, and
// their insides in the pair colours, drawn into an 800 x 600 frame.
#include "radar/t_radar_readout.h"

#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/u_fonts.h"
#include "graphics/g_pixel.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_ppi.h"
#include "radar/u_radar.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Fixture for the readout tests. The data store and the radar modules keep their state from one
// test to the next, so it is cleared before and after each one. Tests then write store keys, draw
// into a black 800 x 600 frame and read single pixels back.
class RadarReadout : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        vClean();
        frameBmp = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
        G_BMP_vSet(frameBmp, 0);
    }
    void TearDown() override
    {
        G_BUFFERS_vFreeBitmap(frameBmp);
        vClean();
    }
    // Also called between the cases of a table. Without it the pairs made by an earlier case would
    // still be in use and a later pair() would take a different one.
    static void vClean()
    {
        for (FOURCHARID k : {RADAR_KEY_GAIN, RADAR_KEY_RANGE, FCID("ICAC"), FCID("ICBD"), FCID("ICBH"), FCID("IHDG"),
                             FCID("CRE1"), FCID("CRV1"), FCID("CRE2"), FCID("CRV2"), FCID("SRRO")})
            H_DATABASE_vDeleteEntry(k);
        T_RADAR_vResetAdjustState();
        T_RADAR_vResetPPI();
        T_RADAR_vResetReadouts();
    }
    // A pair made at the cursor, 1 nm ahead.
    static void pair()
    {
        // 1852 m is 1 nm. With cursor bearing and heading both 0 the pair points straight ahead.
        // The check at the end turns the cursor into a pair, so the four keys must be written
        // before it.
        H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("ICBD"), 1852.0f, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("ICBH"), 0.0f, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 0.0f, P_NORMAL);
        T_RADAR_vHandleCheck();
    }
    COLOR px(S32 x, S32 y) const { return *G_PIXEL_pcolLogical(frameBmp, x, y); }
    BITMAP* frameBmp = nullptr;
};

TEST_F(RadarReadout, ColumnsHoldTheBoxesThatHaveSomethingToShow)
{
    struct Case {
        bool gain, pair1, pair2;
        U32 height;
    };
    // The height returned is that of the left column: it is 0 in the first case although the ring
    // box on the right is drawn. One box takes 49 rows and a second adds 45, giving 94. Pair 2
    // goes to the right column, so the last height stays 94.
    const Case cases[] = {
        {false, false, false, 0}, {true, false, false, 49}, {false, true, false, 49},
        {true, true, false, 94},  {true, true, true, 94},
    };
    for (const Case& c : cases) {
        vClean();
        G_BMP_vSet(frameBmp, 0);
        if (c.gain)
            H_DATABASE_bUpdateValueU32(RADAR_KEY_GAIN, 128, P_NORMAL);
        if (c.pair1)
            pair();
        if (c.pair2)
            pair(); // the second free pair
        EXPECT_EQ(T_RADAR_vDrawReadoutInfoBox(frameBmp, 0, 105), c.height);
        // The left column's inside is the colour of pair 1.
        EXPECT_EQ(px(10, 105 + 20) == 0x6E7E, c.height > 0);
        // Row 105 + 49 + 20 = 174 lies 20 rows below the first box, inside the second.
        if (c.height == 94) {
            EXPECT_EQ(px(10, 105 + 49 + 20), 0x6E7E);
        }
        // The ring box on the right shows at every range.
        EXPECT_EQ(px(790, 105 + 20), 0x6418);
        EXPECT_EQ(px(790, 105 + 49 + 20) == 0x6418, c.pair2);
    }
}

TEST_F(RadarReadout, TheRightColumnIsAsWideAsItsWidestTextAndEndsAtTheEdge)
{
    // The shortest and the longest range, table indexes 0 and 16, give texts of different length.
    for (float range : {0.125f, 48.0f}) {
        G_BMP_vSet(frameBmp, 0);
        H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, range, P_NORMAL);
        T_RADAR_vSetRangeIdx(range > 1 ? 16 : 0, range);
        EXPECT_GE(T_RADAR_vComputeRadarRangeWidth(), 133u);
        EXPECT_GE(T_RADAR_vComputeRingIntervalWidth(), 133u);
        // Both boxes share the wider width. With w = 133 the column covers x 667 to 799, so 667
        // and 799 are painted and 666 is still black.
        const S32 w = (S32)std::max(T_RADAR_vComputeRadarRangeWidth(), T_RADAR_vComputeRingIntervalWidth());
        T_RADAR_vDrawReadoutInfoBox(frameBmp, 0, 0);
        EXPECT_NE(px(800 - w, 20), 0) << range;
        EXPECT_EQ(px(800 - w - 1, 20), 0) << range;
        EXPECT_NE(px(799, 20), 0) << range;
    }
}

TEST_F(RadarReadout, TheInfoTaskClaimsOneFrame)
{
    // Taking is allowed by default. Setting the flag makes the next take fail, and that failed
    // take uses the flag up, so the one after succeeds again.
    EXPECT_TRUE(T_RADAR_bTakeReadoutBoxDrawing());
    T_RADAR_vSetReadoutBoxDrawing();
    EXPECT_FALSE(T_RADAR_bTakeReadoutBoxDrawing());
    EXPECT_TRUE(T_RADAR_bTakeReadoutBoxDrawing());
}

} // namespace
