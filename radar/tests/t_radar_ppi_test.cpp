// The radar PPI drawn into an 800 x 600 frame: rings per range, the centre
// over the instrument bar, echoes in their palettes from a picture the data
// task built, the sector bounds, EBL/VRM lines and circles and the sector
// fill, read back pixel by pixel.
#include "radar/t_radar_ppi.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/u_fonts.h"
#include "graphics/g_pixel.h"
#include "graphics/tests/g_testing.h"
#include "kernel/h_memory.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_context.h"
#include "kernel/l_mutex.h"
#include "nmea/ais/t_nmea_ais.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_data.h"
#include "radar/t_radar_readout.h"
#include "radar/t_radar_view.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr COLOR EBL1 = 0x6E7E;

// A picture whose every sample is `level`, built by the data task.
void picture(U8 level)
{
    T_RADAR_DATA_vResetState();
    MESSAGE_NEW_DATA n{};
    n.Header.Cmd = CMD_ID_NEW_DATA;
    n.FourCharId = FCID("CVEW");
    n.dbValue.u32Val = 65;
    T_RADAR_DATA_vHandleNewData(&n);
    auto m = std::make_unique<MSG_RADAR_DATA>();
    for (U32 first = 0; first < 1024; first += 4) {
        memset(m.get(), 0, sizeof(*m));
        m->header.Cmd = CMD_ID_RADAR_DATA;
        m->u32SweepPosition = first;
        m->u32SweepsPerPacket = 4;
        m->u32DataLen = 1068;
        U8* p = (U8*)m->u32Data;
        p[0] = '{';
        p[37] = 4;
        p[39] = 2; // 512 samples
        memset(p + 44, level << 4 | level, 1024);
        T_RADAR_DATA_vProcessRadarData(m.get());
    }
    T_RADAR_DATA_vHandleTimer();
    T_RADAR_vCopyImage();
    T_RADAR_DATA_vResetState();
}

// A picture of rings and spokes of every level: sweep row r, sample k at
// level (r / 128 + k / 64) % 9, built by the data task.
void patternPicture()
{
    T_RADAR_DATA_vResetState();
    MESSAGE_NEW_DATA n{};
    n.Header.Cmd = CMD_ID_NEW_DATA;
    n.FourCharId = FCID("CVEW");
    n.dbValue.u32Val = 65;
    T_RADAR_DATA_vHandleNewData(&n);
    auto m = std::make_unique<MSG_RADAR_DATA>();
    for (U32 first = 0; first < 1024; first += 4) {
        memset(m.get(), 0, sizeof(*m));
        m->header.Cmd = CMD_ID_RADAR_DATA;
        m->u32SweepPosition = first;
        m->u32SweepsPerPacket = 4;
        m->u32DataLen = 1068;
        U8* p = (U8*)m->u32Data;
        p[0] = '{';
        p[37] = 4;
        p[39] = 2; // 512 samples
        for (U32 i = 0; i < 4; ++i)
            for (U32 k = 0; k < 512; k += 2) {
                const U32 r = first + i;
                const U8 a = (U8)((r / 128 + k / 64) % 9), b = (U8)((r / 128 + (k + 1) / 64) % 9);
                p[44 + i * 256 + k / 2] = (U8)(a << 4 | b);
            }
        T_RADAR_DATA_vProcessRadarData(m.get());
    }
    T_RADAR_DATA_vHandleTimer();
    T_RADAR_vCopyImage();
    T_RADAR_DATA_vResetState();
}

class RadarPpi : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        T_RADAR_vResetPPI();
        T_RADAR_vResetReadouts();
        T_RADAR_DATA_vResetState();
        frameBmp = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
        f = RADAR_PPI_FRAME{};
        f.s32BarHeight = 105;
        f.eState = RADAR_STATE_ACTIVE;
        f.ePalette = RADAR_COLOR_PALETTE3;
        f.afEbl[0] = f.afEbl[1] = f.afVrm[0] = f.afVrm[1] = 999.0f;
        T_RADAR_vSetOverlays(TRUE, TRUE);
        T_RADAR_vSetRangeIdx(0, 0.125f);
    }
    void TearDown() override
    {
        G_BUFFERS_vFreeBitmap(frameBmp);
        T_RADAR_vResetPPI();
        T_RADAR_DATA_vResetState();
    }
    COLOR px(S32 x, S32 y) const { return *G_PIXEL_pcolLogical(frameBmp, x, y); }
    void draw() { T_RADAR_vDrawPPI(frameBmp, &f); }
    // Offsets right of the centre, on its row, that hold `col`.
    std::vector<S32> along(COLOR col) const
    {
        std::vector<S32> v;
        for (S32 d = 1; c.x + d < 800; ++d)
            if (px(c.x + d, c.y) == col)
                v.push_back(d);
        return v;
    }
    BITMAP* frameBmp = nullptr;
    RADAR_PPI_FRAME f{};
    POINT c = {400, 352};
};

TEST_F(RadarPpi, CentreSitsInTheMiddleAboveTheInstrumentBar)
{
    const POINT p = T_RADAR_ptCentre(frameBmp, 105);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 352);
}

TEST_F(RadarPpi, RingsSplitTheRangeAndTheOutermostSpans240Pixels)
{
    struct Case {
        U32 idx;
        float range;
        U32 rings;
    };
    for (const Case& k : {Case{0, 0.125f, 2}, Case{3, 0.75f, 3}, Case{16, 48.0f, 8}}) {
        T_RADAR_vSetRangeIdx(k.idx, k.range);
        draw();
        const std::vector<S32> v = along(RADAR_RING_COLOR);
        // Each ring is two circles a pixel apart: runs of adjacent pixels.
        std::vector<S32> outer;
        for (size_t i = 0; i < v.size(); ++i)
            if (i + 1 == v.size() || v[i + 1] != v[i] + 1)
                outer.push_back(v[i]);
        ASSERT_EQ(outer.size(), k.rings) << k.idx;
        for (U32 r = 1; r <= k.rings; ++r)
            EXPECT_NEAR(outer[r - 1], (S32)((480 / k.rings) * r / 2), 1) << k.idx << " ring " << r;
        EXPECT_NEAR(T_RADAR_fRingInterval(), k.range / k.rings, 1e-6);
    }
    // The heading line runs up from the centre.
    EXPECT_EQ(px(c.x, c.y + 50), RADAR_HEADING_LINE_COLOR);
    EXPECT_EQ(px(c.x - 1, 598), RADAR_HEADING_LINE_COLOR);
    EXPECT_NE(px(c.x, c.y - 50), RADAR_HEADING_LINE_COLOR);
}

TEST_F(RadarPpi, EchoesTakeTheirPaletteColourAndLevelsAboveEightPaintAsEight)
{
    struct Case {
        RADAR_COLOR_PALETTE palette;
        U8 level;
        COLOR colour;
    };
    const Case cases[] = {
        {RADAR_COLOR_PALETTE3, 1, 0x43A2}, {RADAR_COLOR_PALETTE3, 7, 0xF800}, {RADAR_COLOR_PALETTE3, 12, 0xC618},
        {RADAR_COLOR_PALETTE1, 3, 0xFFE2}, {RADAR_COLOR_PALETTE2, 15, 0xC618}, {RADAR_COLOR_PALETTE2, 4, 0x6705},
    };
    for (const Case& k : cases) {
        picture(k.level);
        f.ePalette = k.palette;
        T_RADAR_vSetOverlays(FALSE, FALSE);
        draw();
        EXPECT_EQ(px(c.x + 100, c.y + 37), k.colour) << (int)k.level;
        EXPECT_EQ(px(c.x - 200, c.y - 100), k.colour) << (int)k.level;
        // Beyond 512 pixels of the centre there is no picture.
        EXPECT_EQ(px(0, 0), 0) << (int)k.level;
    }
}

TEST_F(RadarPpi, StandbyShowsNeitherEchoesNorSectorBounds)
{
    picture(5);
    f.u32SectorStart = 256; // to the right
    f.u32SectorEnd = 768;
    struct Case {
        RADAR_STATE state;
        BOOLEAN timed;
        bool echoes;
        bool bounds;
    };
    const Case cases[] = {
        {RADAR_STATE_ACTIVE, FALSE, true, true},
        {RADAR_STATE_STANDBY, FALSE, false, false},
        {RADAR_STATE_READY, TRUE, true, false},
    };
    const COLOR line = gCOLOR_pcolColorTable[RADAR_SECTOR_LINE_ENTRY];
    for (const Case& k : cases) {
        f.eState = k.state;
        f.bTimedTransmission = k.timed;
        draw();
        EXPECT_EQ(px(c.x + 30, c.y + 30) == T_RADAR_colEcho(f.ePalette, 5), k.echoes) << k.state;
        EXPECT_EQ(px(c.x + 300, c.y) == line, k.bounds) << k.state;
    }
}

TEST_F(RadarPpi, EblAtNinetyIsThickenedUpwardAndVrmAtTheRangeSpansTheOuterRing)
{
    T_RADAR_vSetOverlays(FALSE, FALSE);
    f.afEbl[0] = 90.0f;
    f.afVrm[0] = 0.125f;
    draw();
    EXPECT_EQ(px(c.x + 300, c.y), EBL1);
    EXPECT_EQ(px(c.x + 300, c.y + 1), EBL1);
    EXPECT_NE(px(c.x + 300, c.y - 1), EBL1);
    // Circles of diameters 480 and 482: on the left axis, 240 and 241 away.
    std::vector<S32> v;
    for (S32 d = 1; d < 400; ++d)
        if (px(c.x - d, c.y) == EBL1)
            v.push_back(d);
    EXPECT_EQ(v, (std::vector<S32>{240, 241}));
    // The pair being edited is left to the overlay; VRM 0 draws no circle.
    f.u8EblVrmInEdit = 1;
    draw();
    EXPECT_NE(px(c.x + 300, c.y), EBL1);
    f.u8EblVrmInEdit = 0;
    f.afVrm[0] = 0.0f;
    f.afEbl[0] = 999.0f;
    draw();
    EXPECT_NE(px(c.x - 240, c.y), EBL1);
}

TEST_F(RadarPpi, SectorFillCoversOnlyTheBearingsAcrossTheTop)
{
    G_BMP_vSet(frameBmp, 0x0000);
    T_RADAR_vFillArc(frameBmp, c, 1000, 24, 140);
    auto lit = [&](S32 dx, S32 dy) { return px(c.x + dx, c.y + dy) != 0; };
    EXPECT_TRUE(lit(0, 100));    // straight up
    EXPECT_TRUE(lit(-20, 200));  // just left of the top: about 1008
    EXPECT_TRUE(lit(20, 200));   // about 16
    EXPECT_FALSE(lit(60, 200));  // about 47
    EXPECT_FALSE(lit(-60, 200)); // about 977
    EXPECT_FALSE(lit(0, -100));
    EXPECT_FALSE(lit(0, 241));   // beyond the range
    // The 48 1024ths: on the circle of radius 200, about 48 / 1024 of its
    // points.
    int n = 0;
    for (S32 x = -200; x <= 200; ++x)
        n += lit(x, 199);
    EXPECT_NEAR(n, 2 * 200 * std::tan(24 * 2 * M_PI / 1024), 3);
}

TEST_F(RadarPpi, SectorBeingAdjustedShowsItsBoundsFillAndLegendOnTheOverlay)
{
    RADAR_ADJUST_CALLS calls{};
    calls.pfnEnterAdjustment = []() -> BOOLEAN { return TRUE; };
    calls.pfnClick = [](BOOLEAN) {};
    T_RADAR_vInstallAdjustCalls(&calls);
    T_RADAR_vResetAdjustState();
    H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_START, 1000, P_NORMAL);
    H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_END, 0, P_NORMAL);
    T_RADAR_vHandleSectorBlanking();
    T_RADAR_bHandleSectorBlankingKeys(KEY_INFO, CURSOR_UP, 1);
    G_BMP_vSet(frameBmp, 0);
    T_RADAR_vDrawRadarOverlay(frameBmp, &f);
    // Only the start bound until the end has moved.
    const double a = 1000 * 2 * M_PI / 1024;
    EXPECT_EQ(px(c.x + (S32)(150 * std::sin(a)), c.y + (S32)(150 * std::cos(a))), 0xFFFF);
    EXPECT_EQ(px(c.x, c.y + 100), 0);
    EXPECT_EQ(px(4, 560), gCOLOR_pcolColorTable[35]); // the legend
    T_RADAR_bHandleSectorBlankingKeys(KEY_CURSOR, CURSOR_EAST, 48);
    G_BMP_vSet(frameBmp, 0);
    f.s32BarHeight = 105;
    T_RADAR_vDrawRadarOverlay(frameBmp, &f);
    const COLOR fill = px(c.x, c.y + 100);
    EXPECT_NE(fill, 0);
    EXPECT_NE(fill, 0xFFFF);
    EXPECT_EQ(px(c.x + 100, c.y), 0);
    // On the end bound's row, a white pixel within one of where it runs.
    const double e = 24 * 2 * M_PI / 1024;
    const S32 ex = c.x + (S32)(150 * std::sin(e)), ey = c.y + (S32)(150 * std::cos(e));
    EXPECT_TRUE(px(ex - 1, ey) == 0xFFFF || px(ex, ey) == 0xFFFF || px(ex + 1, ey) == 0xFFFF)
        << T_RADAR_u32SectorEnd();
    EXPECT_NE(px(ex - 3, ey), 0xFFFF);
    // Nothing is drawn over the instrument bar.
    EXPECT_EQ(px(c.x, 50), 0);
    T_RADAR_bHandleSectorBlankingKeys(KEY_EXIT, CURSOR_UP, 1);
    T_RADAR_vInstallAdjustCalls(nullptr);
    T_RADAR_vResetAdjustState();
    H_DATABASE_vDeleteEntry(RADAR_KEY_SECTOR_START);
    H_DATABASE_vDeleteEntry(RADAR_KEY_SECTOR_END);
}

// AIS targets drawn by the navigation's radar overlay around an own ship at
// 30 N 80 W, range 0.125 nm: a target half the range away lies 120 pixels
// from the centre, at its bearing less the heading (head-up).
class RadarPpiAis : public RadarPpi {
protected:
    void SetUp() override
    {
        RadarPpi::SetUp();
        // The unit's icon colours; the other pictures here are drawn without.
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        T_RADAR_vSetOverlays(FALSE, FALSE);
        f.eState = RADAR_STATE_STANDBY;
        boat = {30.0, -80.0};
        nv_DegrToMeter(&boat, &boatMM);
        setS32(FCID("ILAT"), boatMM.y);
        setS32(FCID("ILON"), boatMM.x);
        setFloat(FCID("ILTD"), (float)boat.lat);
        setFloat(FCID("ILND"), (float)boat.lon);
        setFloat(RADAR_KEY_RANGE, 0.125f);
        H_DATABASE_bUpdateEverythingBoolean(FCID("SAIS"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    void TearDown() override
    {
        load({});
        for (FOURCHARID k : KEYS)
            H_DATABASE_vDeleteEntry(k);
        G_ICON_vSetIconPalette(nullptr);
        RadarPpi::TearDown();
    }
    static void setS32(FOURCHARID k, S32 v)
    {
        H_DATABASE_bUpdateEverythingS32(k, v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    static void setFloat(FOURCHARID k, float v)
    {
        H_DATABASE_bUpdateEverythingFloat(k, v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    static void load(const std::vector<ais_DeviceInfo>& targets)
    {
        L_MUTEX_LockWait(RES_AIS_DATA);
        T_NMEA_AIS_vLoadForTest(targets.data(), (U32)targets.size());
        L_MUTEX_Unlock(RES_AIS_DATA);
    }
    // One target at the position, heard just now, no course.
    static ais_DeviceInfo target(POSITION at)
    {
        ais_DeviceInfo t{};
        t.aisInfo.MMSI = 366000001;
        t.aisInfo.Latitude = at.lat;
        t.aisInfo.Longitude = at.lon;
        return t;
    }
    // Half the range from the boat along the true bearing, laid out on the
    // chart's metres.
    POSITION halfRangeAt(double bearing) const
    {
        const double m = 120.0 / T_RADAR_fCalcPixelsPerMM();
        const double a = bearing * M_PI / 180.0;
        const POINT p = {boatMM.x + (S32)std::lround(m * std::sin(a)), boatMM.y + (S32)std::lround(m * std::cos(a))};
        POSITION out{};
        nv_MeterToDegr(&p, &out);
        return out;
    }
    // The middle of the pixels drawn above the readouts; false when none.
    bool drawnAt(double* pX, double* pY) const
    {
        double sx = 0, sy = 0;
        int n = 0;
        for (S32 y = 210; y < 600; ++y)
            for (S32 x = 0; x < 800; ++x)
                if (px(x, y) != 0) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        if (n == 0)
            return false;
        *pX = sx / n;
        *pY = sy / n;
        return true;
    }
    void drawFromStore()
    {
        T_RADAR_vReadOwnShip(&f);
        f.fPixelsPerMM = T_RADAR_fCalcPixelsPerMM();
        draw();
    }
    static constexpr FOURCHARID KEYS[] = {FCID("ILAT"), FCID("ILON"), FCID("ILTD"), FCID("ILND"), FCID("IHDG"),
                                          FCID("IHDC"), FCID("SRAO"), FCID("SAIS"), RADAR_KEY_RANGE};
    POSITION boat{};
    POINT boatMM{};
};

TEST_F(RadarPpiAis, TargetsLieAtTheirBearingLessTheHeadingAtThePicturesScale)
{
    // Half the range due north, straight from the latitude: 120 pixels up.
    load({target({boat.lat + 0.0625 / 60.0, boat.lon})});
    setFloat(FCID("IHDG"), 0.0f);
    drawFromStore();
    double x = 0, y = 0;
    ASSERT_TRUE(drawnAt(&x, &y));
    EXPECT_NEAR(x, c.x, 3.0);
    EXPECT_NEAR(y, c.y + 120, 3.0);

    struct Case {
        double bearing;
        float heading;
        float compass; // -1: never written
        S32 dx, dy;
    };
    const Case cases[] = {
        {90, 0, -1, 120, 0},     // east, heading north: right
        {0, 90, -1, -120, 0},    // north, heading east: left
        {225, 45, -1, 0, -120},  // south-west, heading north-east: down
        {0, 0, 90, -120, 0},     // the compass's heading wins over the GPS's
        {135, 200, -1, -109, 51}, // 295 degrees on the screen
    };
    for (const Case& k : cases) {
        H_DATABASE_vDeleteEntry(FCID("IHDC"));
        setFloat(FCID("IHDG"), k.heading);
        if (k.compass >= 0)
            setFloat(FCID("IHDC"), k.compass);
        load({target(halfRangeAt(k.bearing))});
        drawFromStore();
        ASSERT_TRUE(drawnAt(&x, &y)) << k.bearing << " " << k.heading;
        EXPECT_NEAR(x, c.x + k.dx, 3.0) << k.bearing << " " << k.heading;
        EXPECT_NEAR(y, c.y + k.dy, 3.0) << k.bearing << " " << k.heading;
    }
}

// The radar cursor's line runs from the centre to the cursor in the chart
// palette's colour 21, and an AIS target on it is drawn over it.
TEST_F(RadarPpiAis, TheCursorLineRunsToTheCursorUnderTheAisTargets)
{
    gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
    const COLOR line = (COLOR)gr_PaletteColour(RADAR_CURSOR_LINE_CHART_COLOUR);
    ASSERT_NE(line, 0) << "a line the black picture would hide";
    setFloat(FCID("IHDG"), 0.0f);
    T_RADAR_vReadOwnShip(&f);
    f.fPixelsPerMM = T_RADAR_fCalcPixelsPerMM();
    f.bCursorLine = TRUE;
    f.ptCursor = {c.x + 200, c.y};
    draw();
    EXPECT_EQ(along(line).size(), 200u) << "every pixel from the centre to the cursor";
    EXPECT_EQ(px(c.x + 201, c.y), 0) << "nothing past the cursor";

    // A target half the range due east sits on the line: each of its
    // pixels shows as it does without the line.
    load({target(halfRangeAt(90))});
    f.bCursorLine = FALSE;
    draw();
    std::vector<std::pair<POINT, COLOR>> targetPixels;
    int onTheLine = 0;
    for (S32 y = c.y - 20; y <= c.y + 20; ++y)
        for (S32 x = c.x + 100; x <= c.x + 140; ++x)
            if (px(x, y) != 0) {
                targetPixels.push_back({{x, y}, px(x, y)});
                onTheLine += y == c.y;
            }
    ASSERT_GT(onTheLine, 0) << "the target does not cross the line's row";
    f.bCursorLine = TRUE;
    draw();
    int covered = 0;
    for (const auto& [at, col] : targetPixels)
        covered += px(at.x, at.y) != col;
    EXPECT_EQ(covered, 0) << "target pixels covered by the line";
    gr_SetColorPalette(nullptr);
}

TEST_F(RadarPpiAis, NoTargetsWithoutAValidOwnShipOrWithTheOverlayOff)
{
    struct Case {
        const char* what;
        FOURCHARID missing; // deleted, 0 none
        bool overlayOff;
    };
    const Case cases[] = {
        {"position and heading", 0, false},
        {"no latitude", FCID("ILAT"), false},
        {"no longitude", FCID("ILON"), false},
        {"no heading", FCID("IHDG"), false},
        {"overlay off", 0, true},
    };
    for (const Case& k : cases) {
        setS32(FCID("ILAT"), boatMM.y);
        setS32(FCID("ILON"), boatMM.x);
        setFloat(FCID("IHDG"), 0.0f);
        if (k.missing != 0)
            H_DATABASE_vDeleteEntry(k.missing);
        H_DATABASE_bUpdateEverythingBoolean(FCID("SRAO"), k.overlayOff ? FALSE : TRUE, P_NORMAL, D_UNKNOWN, nullptr,
                                            DB_TIMEOUT_NEVER);
        load({target(halfRangeAt(30)), target(halfRangeAt(200))});
        drawFromStore();
        double x = 0, y = 0;
        EXPECT_EQ(drawnAt(&x, &y), k.missing == 0 && !k.overlayOff) << k.what;
    }
}

// The keys the readouts show, set for a picture and removed after it.
class RadarPpiGolden : public RadarPpi {
protected:
    void SetUp() override
    {
        RadarPpi::SetUp();
        H_DATABASE_bUpdateEverythingFloat(RADAR_KEY_RANGE, 0.125f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(RADAR_KEY_GAIN, 128, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("SRRO"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    void TearDown() override
    {
        for (FOURCHARID k : {RADAR_KEY_RANGE, RADAR_KEY_GAIN, FCID("SRRO"), RADAR_KEY_SECTOR_START,
                             RADAR_KEY_SECTOR_END})
            H_DATABASE_vDeleteEntry(k);
        T_RADAR_vInstallAdjustCalls(nullptr);
        T_RADAR_vResetAdjustState();
        RadarPpi::TearDown();
    }
};

// Range 0.125 nm over a 105-pixel bar (centre y 352): rings at diameters
// 239/240 and 479/480 and the heading line, a picture of every level in
// the third palette, EBL 1 at 90 degrees and VRM 1 at the range (circles
// of 480 and 482), the readouts of range and gain.
TEST_F(RadarPpiGolden, PictureWithRingsEchoesAndEblVrm)
{
    patternPicture();
    f.afEbl[0] = 90.0f;
    f.afVrm[0] = 0.125f;
    draw();
    gt::expectGolden(frameBmp, "radar/tests/golden", "radar_ppi");
}

// The sector from 1000 to 24 being adjusted: its bounds over the
// translucent fill across the top, the key legend and the readouts, over
// the picture in standby.
TEST_F(RadarPpiGolden, SectorBeingAdjustedWithItsFillAndLegend)
{
    RADAR_ADJUST_CALLS calls{};
    calls.pfnEnterAdjustment = []() -> BOOLEAN { return TRUE; };
    calls.pfnClick = [](BOOLEAN) {};
    T_RADAR_vInstallAdjustCalls(&calls);
    T_RADAR_vResetAdjustState();
    H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_START, 1000, P_NORMAL);
    H_DATABASE_bUpdateValueU32(RADAR_KEY_SECTOR_END, 0, P_NORMAL);
    T_RADAR_vHandleSectorBlanking();
    T_RADAR_bHandleSectorBlankingKeys(KEY_INFO, CURSOR_UP, 1);
    T_RADAR_bHandleSectorBlankingKeys(KEY_CURSOR, CURSOR_EAST, 48);
    ASSERT_EQ(T_RADAR_u32SectorStart(), 1000u);
    ASSERT_EQ(T_RADAR_u32SectorEnd(), 24u);
    f.eState = RADAR_STATE_STANDBY;
    f.bSectorAdjusting = TRUE;
    draw();
    T_RADAR_vDrawRadarOverlay(frameBmp, &f);
    gt::expectGolden(frameBmp, "radar/tests/golden", "radar_sector_fill");
    T_RADAR_bHandleSectorBlankingKeys(KEY_EXIT, CURSOR_UP, 1);
}

} // namespace
