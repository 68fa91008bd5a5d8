// The radar view task's reactions, its handlers called as its mails would:
// the range steps by scanner model with their clicks, keys outside the
// radar view, a view change ending the radar cursor, and the view set up
// when a radar is found and taken down when it goes.
#include "radar/t_radar_view.h"

#include "kernel/l_sema.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_ppi.h"
#include "radar/u_radar.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

namespace {

void newData(FOURCHARID k, U32 v)
{
    MESSAGE_NEW_DATA n{};
    n.Header.Cmd = CMD_ID_NEW_DATA;
    n.FourCharId = k;
    n.bValid = TRUE;
    n.dbValue.u32Val = v;
    T_RADAR_vHandleNewData(&n);
}

void forgetClicks()
{
    L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1);
    L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1);
}

// The click a key gave: +1 good, -1 bad, 0 none.
int key(U32 k)
{
    forgetClicks();
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = k;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = CURSOR_UP;
    T_RADAR_vHandleKeys(&m);
    if (L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0)
        return 1;
    if (L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0)
        return -1;
    return 0;
}

float range()
{
    float f = 0;
    BOOLEAN b = FALSE;
    H_DATABASE_bFetchFloat(RADAR_KEY_RANGE, &f, &b, nullptr);
    return f;
}

class RadarView : public ::testing::Test {
protected:
    void SetUp() override
    {
        T_RADAR_vResetViewState();
        T_RADAR_vResetAdjustState();
        T_RADAR_vResetPPI();
        H_DATABASE_bUpdateEverythingFloat(RADAR_KEY_RANGE, 0.125f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingBoolean(FCID("ICAC"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        newData(FCID("CVEW"), (U32)RADAR_VIEW_PRIORITY);
    }
    void TearDown() override
    {
        for (FOURCHARID k : {RADAR_KEY_RANGE, FCID("ICAC"), FCID("SVRD"), RADAR_KEY_RANGE_INDEX})
            H_DATABASE_vDeleteEntry(k);
        T_RADAR_vResetViewState();
        T_RADAR_vResetAdjustState();
        T_RADAR_vResetPPI();
        forgetClicks();
    }
};

TEST_F(RadarView, ZoomStepsThroughTheRangesOfTheScannersModel)
{
    struct Case {
        U32 model;
        float from;
        U32 key;
        float to;
        int click;
    };
    const Case cases[] = {
        {12, 0.125f, KEY_ZOOM_IN, 0.125f, -1}, // the shortest range
        {12, 3.0f, KEY_ZOOM_IN, 2.0f, 1},
        {12, 3.0f, KEY_ZOOM_OUT, 4.0f, 1},
        {10, 24.0f, KEY_ZOOM_OUT, 32.0f, 1},
        {14, 24.0f, KEY_ZOOM_OUT, 32.0f, 1},
        {12, 24.0f, KEY_ZOOM_OUT, 24.0f, -1}, // the longest range of the model
        {14, 36.0f, KEY_ZOOM_OUT, 36.0f, -1},
        {10, 36.0f, KEY_ZOOM_OUT, 48.0f, 1},
        {10, 48.0f, KEY_ZOOM_OUT, 48.0f, -1},
        {10, 2.5f, KEY_ZOOM_IN, 2.5f, 1}, // no such range: nothing written, still taken
    };
    for (const Case& k : cases) {
        newData(RADAR_KEY_MODEL, k.model);
        H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, k.from, P_NORMAL);
        EXPECT_EQ(key(k.key), k.click) << k.model << " " << k.from;
        EXPECT_EQ(range(), k.to) << k.model << " " << k.from;
    }
}

TEST_F(RadarView, KeysOutsideTheRadarViewAreLeftAlone)
{
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 3.0f, P_NORMAL);
    newData(FCID("CVEW"), 28);
    EXPECT_FALSE(T_RADAR_bRadarViewShowing());
    EXPECT_EQ(key(KEY_ZOOM_IN), 0);
    EXPECT_EQ(range(), 3.0f);
    newData(FCID("CVEW"), (U32)RADAR_VIEW_PRIORITY);
    EXPECT_EQ(key(KEY_ZOOM_IN), 1);
    EXPECT_EQ(range(), 2.0f);
}

TEST_F(RadarView, AViewChangeEndsTheRadarCursor)
{
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
    newData(FCID("CVEW"), 28);
    BOOLEAN b = TRUE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(FCID("ICAC"), &b, &bValid, nullptr);
    EXPECT_FALSE(b);
    // EXIT in the radar view ends it too.
    newData(FCID("CVEW"), (U32)RADAR_VIEW_PRIORITY);
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
    EXPECT_EQ(key(KEY_EXIT), 1);
    H_DATABASE_bFetchBoolean(FCID("ICAC"), &b, &bValid, nullptr);
    EXPECT_FALSE(b);
}

TEST_F(RadarView, TheViewComesWithAFoundRadarAndGoesWithIt)
{
    struct Step {
        U32 state;
        bool setUp;
    };
    const Step steps[] = {
        {RADAR_STATE_WARMING_UP, false}, {RADAR_STATE_STANDBY, true}, {RADAR_STATE_ACTIVE, true},
        {RADAR_STATE_NOT_PRESENT, false}, {RADAR_STATE_READY, true},
    };
    for (const Step& s : steps) {
        newData(RADAR_KEY_STATE, s.state);
        EXPECT_EQ(T_RADAR_bViewSetup() != FALSE, s.setUp) << s.state;
    }
    // The view shows by default once set up.
    BOOLEAN b = FALSE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(FCID("SVRD"), &b, &bValid, nullptr);
    EXPECT_TRUE(bValid && b);
}

TEST_F(RadarView, TheRangeNorthOfTheBoatSpans240Pixels)
{
    // Without a position the boat is taken at the equator, where a
    // nautical mile is some 1852 Mercator metres.
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 1.0f, P_NORMAL);
    const float fEquator = T_RADAR_fCalcPixelsPerMM();
    EXPECT_NEAR(fEquator, 240.0f / 1852.0f, 0.002f);
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 2.0f, P_NORMAL);
    EXPECT_NEAR(T_RADAR_fCalcPixelsPerMM(), fEquator / 2, 0.001f);
    // At 60 degrees north the chart's metres are twice as long.
    H_DATABASE_bUpdateEverythingFloat(FCID("ILTD"), 60.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("ILND"), 10.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 1.0f, P_NORMAL);
    EXPECT_NEAR(T_RADAR_fCalcPixelsPerMM(), fEquator / 2, fEquator * 0.01f);
    H_DATABASE_vDeleteEntry(FCID("ILTD"));
    H_DATABASE_vDeleteEntry(FCID("ILND"));
}

} // namespace
