// The power-key pop-up as the view task draws it: its size and rows, the
// repairs it makes, and two checked-in pictures. On a difference the
// picture drawn is written beside the build for a look; with
// VONDREL_UPDATE_GOLDEN=1 it replaces the checked-in one (look at it before
// committing).
#include "ui/tests/display_task_world.h"

#include "ui/t_info.h"
#include "ui/t_info_bar.h"
#include "ui/t_info_state.h"
#include "ui/t_info_task.h"

#include "graphics/g_png.h"
#include "testing/t_proc.h"

#include <cstdlib>

using namespace dt;

namespace {

class PopUp : public DisplayTask {
protected:
    gt::TestBitmap screen{800, 600, SCREEN};

    void draw()
    {
        screen.clear();
        T_INFO_vStartFrame(); // as the view task starts a frame
        T_DISPLAY_vDrawLayer(screen, nullptr);
    }

    void expectGolden(const char* name) { gt::expectGolden(screen, "ui/tests/golden", name); }
};

TEST_F(PopUp, ThreeRowsMake186PixelsNearTheTopWithTheHintAlongTheBottom)
{
    setU32("CBAK", 7);
    setU32("SPAL", 2);
    openAndDraw(screen);
    const Frame f = frameOf(screen);
    EXPECT_EQ(f.rows(), 3);
    EXPECT_EQ(f.top - f.bottom + 1, 186 + 12);
    EXPECT_EQ(f.bottom, 600 - 186 - 18);
    EXPECT_GE(f.right - f.left + 1, 224 + 10);
    // Sonar (highlighted), light, background.
    const std::vector<COLOR> fills = rowFills(screen);
    EXPECT_EQ(fills, (std::vector<COLOR>{gCOLOR_pcolColorTable[64], gCOLOR_pcolColorTable[65],
                                         gCOLOR_pcolColorTable[65]}));
    // The hint's block fills the bottom rows of the screen across its width.
    for (int x : {0, 399, 799})
        EXPECT_EQ(screen.at(x, 0), gCOLOR_pcolColorTable[64]) << x;
    expectGolden("power_popup_three_rows");
}

TEST_F(PopUp, PausedMotorShowsStowAboveDeploy)
{
    setU32("CBAK", 0);
    setU32("SPAL", 3);
    setU32("IIMT", ST_MT_QUENBY);
    setU32("IPMS", NG_PAUSED);
    settle();
    openAndDraw(screen);
    EXPECT_EQ(frameOf(screen).rows(), 5);
    EXPECT_EQ(highlightedSlot(screen), 0); // stow
    expectGolden("power_popup_motor_paused");
}

TEST_F(PopUp, RowCountFollowsPropellerMotorAnd360Conditions)
{
    struct Case {
        const char* what;
        U32 ipne, ipca, iimt, ipms, ybmt, enpm;
        int rows;
    };
    const Case cases[] = {
        {"nothing connected", 0, 0, ST_MT_V2, NG_UNKNOWN, 0, 0, 3},
        {"propeller", 1, 0, ST_MT_V2, NG_UNKNOWN, 0, 0, 5},
        {"propeller, speed hidden", 1, 1, ST_MT_V2, NG_UNKNOWN, 0, 0, 4},
        {"self-deploying motor stowed", 0, 0, ST_MT_QUENBY, NG_STOWED, 0, 0, 4},
        {"self-deploying motor in error", 0, 0, ST_MT_QUENBY, NG_ERROR, 0, 0, 4},
        {"self-deploying motor unknown", 0, 0, ST_MT_QUENBY, NG_UNKNOWN, 0, 0, 3},
        {"other motor deployed", 0, 0, ST_MT_V3, NG_DEPLOYED, 0, 0, 3},
        {"360 transducer", 0, 0, ST_MT_V2, NG_UNKNOWN, 1, 8 | 1, 4},
        {"bow mount without the 360 element", 0, 0, ST_MT_V2, NG_UNKNOWN, 1, 7, 3},
        {"everything", 1, 0, ST_MT_QUENBY, NG_PAUSED, 1, 8, 8},
    };
    setU32("YMSS", 1);
    setU32("IPRP", 0);
    for (const Case& c : cases) {
        setU32("IPNE", c.ipne);
        setU32("IPCA", c.ipca);
        setU32("IIMT", c.iimt);
        setU32("IPMS", c.ipms);
        setU32("YBMT", c.ybmt);
        setU32("ENPM", c.enpm);
        settle();
        draw();
        EXPECT_EQ(frameOf(screen).rows(), c.rows) << c.what;
        EXPECT_EQ(frameOf(screen).bottom, 600 - 62 * c.rows - 18) << c.what;
    }
}

TEST_F(PopUp, ARowWhoseKeyIsMissingLeavesItsPlaceEmpty)
{
    H_DATABASE_vDeleteEntry(FCID("SSEN"));
    openAndDraw(screen);
    const COLOR inner = gCOLOR_pcolColorTable[67];
    EXPECT_EQ(rowFills(screen), (std::vector<COLOR>{inner, gCOLOR_pcolColorTable[65], gCOLOR_pcolColorTable[65]}));
}

TEST_F(PopUp, SwitchesHoldingMoreThanOnAreWrittenBack)
{
    setU32("IPNE", TRUE);
    setU32("IPPL", FALSE);
    settle();
    setU32("SSEN", 5);
    setU32("IPRP", 2);
    draw();
    EXPECT_EQ(fetchU32("SSEN"), 1u);
    EXPECT_EQ(fetchU32("IPRP"), 0u);
    // Values in range are left alone.
    setU32("SSEN", 0);
    setU32("IPRP", 1);
    draw();
    EXPECT_EQ(fetchU32("SSEN"), 0u);
    EXPECT_EQ(fetchU32("IPRP"), 1u);
}

TEST_F(PopUp, ANarrowScreenTakesThePopUpToItsLeftEdge)
{
    gt::TestBitmap narrow(200, 600, SCREEN);
    openAndDraw(narrow);
    // Outer box P - 6 wide from x = 0.
    EXPECT_EQ(narrow.at(0, 600 - 186 - 18 + 100), gCOLOR_pcolColorTable[64]);
    EXPECT_EQ(narrow.at(193, 600 - 186 - 18 + 100), gCOLOR_pcolColorTable[64]);
    EXPECT_EQ(narrow.at(194, 600 - 186 - 18 + 100), SCREEN);
}

// The hint keeps above the instrument bar drawn earlier in the same frame,
// and above the strip over the bar: the bar's digits stay as they were
// (the hint's block once covered their lower part). Without a bar the
// hint keeps the bottom edge.
TEST_F(PopUp, HintStandsAboveTheInstrumentBarAndItsStrip)
{
    T_INFO_vInit(); // the info palette
    H_DATABASE_bUpdateEverythingU32(FCID("YUDP"), U_METRES, P_NORMAL, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("IDEP"), 188.0f, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("BDEP"), FCID("IDEP"), P_NORMAL, D_FCID, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("INIP"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    const FOURCHARID* set = t_info::selectionStandard();
    for (int k = 0; k < 5; ++k)
        H_DATABASE_bUpdateEverythingU32(set[k], FCID("BDEP"), P_NORMAL, D_FCID, nullptr, DB_TIMEOUT_NEVER);
    WINDOW_SPECIFICATION spec = {};
    spec.currentLayer = 10;
    const COLOR hintBlock = gCOLOR_pcolColorTable[64], hintText = gCOLOR_pcolColorTable[68];

    ASSERT_EQ(press(KEY_POWER), GOOD);
    struct Case {
        const char* name;
        bool bBar;
        int waypointBar; // 0: none, else the strip's anchor row
        int expectedBottom;
    };
    const Case cases[] = {
        {"no bar", false, 0, 0},
        {"bar", true, 0, 105},
        {"bar and the strip over it", true, 104, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gt::TestBitmap alone(800, 600, SCREEN);
        gt::TestBitmap both(800, 600, SCREEN);
        for (gt::TestBitmap* pScreen : {&alone, &both}) {
            T_INFO_vStartFrame(); // as the view task starts a frame
            if (c.bBar)
                T_INFO_vDrawInfoLayer_Instrumentation_Common(*pScreen, &spec, set);
            if (c.waypointBar != 0)
                T_INFO_vDrawInfoLayer_WaypointIndicatorBar(*pScreen, 3, c.waypointBar, 0);
        }
        const int top = T_INFO_s32ReadoutsTop();
        T_DISPLAY_vDrawLayer(both, nullptr);
        if (c.expectedBottom >= 0)
            EXPECT_EQ(top, c.expectedBottom);
        else
            EXPECT_GT(top, 105);
        // Everything the info layers drew stays untouched.
        int changed = 0;
        for (int y = 0; y < top; ++y)
            for (int x = 0; x < 800; ++x)
                changed += both.at(x, y) != alone.at(x, y);
        EXPECT_EQ(changed, 0) << "pixels of the readouts drawn over";
        // The hint's block and text lie right above them.
        for (int x : {0, 799})
            EXPECT_EQ(both.at(x, top), hintBlock) << x;
        int textRows = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < 800; ++x)
                if (both.at(x, y) == hintText) {
                    ++textRows;
                    break;
                }
        EXPECT_GE(textRows, 8) << "the hint's text";
    }
}

} // namespace
