// The navigation task's own handling, called as the task calls it: the
// mailbox key owned by somebody else, the reset mail in and out of
// simulation, shutdown, the group-visibility timer and the contour offset
// countdown, and the drawing resources the start lends the chart library.
#include "nav/core/t_nav_sim_private.h"
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/core/t_nav_track_private.h"
#include "nav/tests/nav_manager_recorder.h"
#include "nav/tests/nav_core_world.h"

#include "nav/core/t_nav_stevrin.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include <string>
#include <vector>
#include "chart_sdk/graphics/gr_context.h"
#include "kernel/l_mutex.h"
#include "lake_chart/tests/lake_contour_card.h"
#include "nav/core/t_nav_state.h"
#include "nav/data/t_nav_twr.h"
#include "kernel/l_utils.h"
#include "nav/data/t_nav_link.h"
#include "store/h_system_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace navw;

// Reads the whole file into one string. A log that does not exist or cannot be opened gives an
// empty string, so a search in it finds nothing and the test that expects a message fails.
std::string fatalLog()
{
    std::ifstream in(std::string(L_UTILS_cpGetPathnamePtr()) + "/FATAL.LOG");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts the recorded link calls whose text contains "Offset", at most once per call. The record
// belongs to the process, not to a test, so the count starts at zero only because SetUp clears it.
U32 offsetSends()
{
    U32 n = 0;
    for (U32 i = 0; i < T_NAV_LINK_UNLINKED_u32CallCount(); ++i)
        if (std::string(T_NAV_LINK_UNLINKED_pcCall(i)).find("Offset") != std::string::npos)
            ++n;
    return n;
}

class NavTask : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        T_NAV_LINK_UNLINKED_vClearCalls();
        // The reset reads the stored items again: no file an earlier test
        // of the same process left may stand in for them.
        std::error_code ec;
        // With the error code, a directory that cannot be opened gives an empty range, and an
        // entry that cannot be removed is passed over instead of throwing.
        for (const auto& e : std::filesystem::directory_iterator(navt::unitRoot().cwd(), ec))
            std::filesystem::remove_all(e.path(), ec);
    }
};

TEST_F(NavTask, ASecondOwnerOfTheMailboxKeyEndsTheProcess)
{
    H_DATABASE_bUpdateEverythingU32(FCID("TNAV"), 99, 1, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    // The exit happens in a child process that the macro makes. The reason is read back from the
    // log because a file on disk outlives that child.
    EXPECT_EXIT(T_NAV_vInit(), testing::ExitedWithCode(NAV_FATAL_EXIT_STATUS), "");
    EXPECT_NE(fatalLog().find("Somebody else registered the Nav Task Mailbox"), std::string::npos);
    EXPECT_FALSE(H_DATABASE_bFetch(FCID("IDST"), nullptr, nullptr, nullptr)) << "nothing else was made";
}

TEST_F(NavTask, TheResetMailEmptiesTheTrackOnlyInSimulationAndPointOfSale)
{
    for (U32 state : {(U32)STATE_NORMAL_RUN, (U32)STATE_SIMULATION, (U32)STATE_POINT_OF_SALE}) {
        SCOPED_TRACE(state);
        const bool simulated = state != STATE_NORMAL_RUN;
        setU("CCST", state);
        // Any value other than 17 would do: finding 17 afterwards shows that the setting was
        // written by the reset and not merely left alone.
        setS("SNCS", 12);
        s_tNavTrack.CurrentTrack.u16Count = 5;
        // A waypoint that is in the table but in no file: a reload drops it.
        WAYPOINT* pUnsaved = T_NAV_pGetWaypoint(100);
        pUnsaved->u8Status = WP_STATUS_PERMANENT;
        s_tNavSim.u32IndexInAimpointList = 3;
        // Must come after the state and the three marks are set. In a normal run the count 5,
        // waypoint 100 and index 3 survive it; in the other two states they become 0, not
        // permanent and 0.
        T_NAV_vHandleResetPos();
        EXPECT_EQ(*s("SNCS"), 17) << "the settings are back in every state";
        EXPECT_EQ(s_tNavTrack.CurrentTrack.u16Count, simulated ? 0 : 5);
        EXPECT_EQ(T_NAV_pGetWaypoint(100)->u8Status == WP_STATUS_PERMANENT, !simulated)
            << "the tables are read again";
        EXPECT_EQ(s_tNavSim.u32IndexInAimpointList, simulated ? 0u : 3u) << "the simulated course starts again";
        // A normal run leaves its track and its waypoint behind, so both are cleared before the
        // next state, and after the last one for later tests.
        U_NAV_vClearTrack(&s_tNavTrack.CurrentTrack);
        T_NAV_TWR_vClearTables();
    }
}

TEST_F(NavTask, TheStartLendsTheChartLibraryThePatternSetAndTheNavigationBitmaps)
{
    T_NAV_vInit();
    // 8 by 8 pixels in 8 bytes is one bit per pixel, so one byte holds a row.
    const PATTERN_TABLE& pattern = PatternInfo[49];
    ASSERT_NE(pattern.ptr, nullptr);
    EXPECT_EQ(pattern.width, 8);
    EXPECT_EQ(pattern.height, 8);
    EXPECT_EQ(pattern.size, 8);
    // Pattern 0 dashes a line: some of its first eight pixels are drawn,
    // some not.
    EXPECT_NE(pattern.ptr[0], 0x00);
    EXPECT_NE(pattern.ptr[0], 0xFF);

    struct Case {
        // The bytes are those of one frame: two pixels share a byte and an odd width is rounded
        // up, so 21 wide takes 11 bytes a row and 11 * 21 = 231.
        BMAPTYPE slot;
        SINT width, height, bytes, frames;
    } cases[] = {
        {4, 3, 3, 6, 1},    {5, 3, 3, 6, 1},     {8, 21, 21, 231, 9}, {9, 16, 16, 128, 1},
        {10, 25, 25, 325, 1}, {11, 20, 20, 200, 1}, {12, 20, 20, 200, 1},
    };
    // Filled in the order of the cases: slots 4 and 5 give pictures 0 and 1, and the nine frames
    // of slot 8 give 2 to 10. The comparison at the end relies on these positions, so a case added
    // before slot 8 shifts them.
    std::vector<std::vector<UCHAR>> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.slot);
        const BITMAP_TABLE& t = BitmapInfo[c.slot];
        ASSERT_NE(t.ptr, nullptr);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
        EXPECT_EQ(t.size, c.bytes);
        EXPECT_EQ(t.rowsize, (c.width + 1) / 2);
        for (SINT n = 0; n < c.frames; ++n) {
            // Frames lie one after another from the slot's pointer: frame 8 of slot 8 covers bytes
            // 1848 to 2078.
            std::vector<UCHAR> frame(t.ptr + n * t.size, t.ptr + (n + 1) * t.size);
            EXPECT_NE(std::count(frame.begin(), frame.end(), 0), (std::ptrdiff_t)frame.size()) << "frame " << n;
            pictures.push_back(frame);
        }
    }
    // Each boat heading has its own picture.
    for (size_t i = 2; i < 11; ++i)
        for (size_t j = 2; j < i; ++j)
            EXPECT_NE(pictures[i], pictures[j]) << "boat frames " << i - 2 << " and " << j - 2;
}

TEST_F(NavTask, ShutdownClosesTheGroupManagerAndLaterMailsAreHandled)
{
    navt::ManagerRecorder manager;
    GENERIC_MESSAGE shutdown{};
    shutdown.Cmd = CMD_ID_SHUTDOWN;
    T_NAV_vHandleMail(&shutdown.msghdr);
    EXPECT_EQ(navt::ManagerRecorder::calls(), std::vector<std::string>{"shutdown"});
    // Only a simulated state lets the reset empty the track; in a normal run the count would stay
    // 5 and could not show that the mail was handled.
    setU("CCST", STATE_SIMULATION);
    s_tNavTrack.CurrentTrack.u16Count = 5;
    GENERIC_MESSAGE reset{};
    reset.Cmd = CMD_ID_RESET_POS;
    T_NAV_vHandleMail(&reset.msghdr);
    EXPECT_EQ(s_tNavTrack.CurrentTrack.u16Count, 0);
}

TEST_F(NavTask, TheHideStatusTimerRecomputesOnlyWhenAsked)
{
    navt::ManagerRecorder manager;
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_vHandleSemaphore(SEMA_NAV_HIDE_STATUS);
    // The first signal uses up the request, so this one adds no second entry to the recorded
    // calls.
    T_NAV_vHandleSemaphore(SEMA_NAV_HIDE_STATUS);
    EXPECT_EQ(navt::ManagerRecorder::calls(), std::vector<std::string>{"hide-status"});
}

TEST_F(NavTask, AnOffsetChangedTwiceReachesTheMotorOnceThreeTicksAfterTheSecond)
{
    ASSERT_NE(lakecard::openContourLake(), nullptr);
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    StevrinState* const pState = DORRIMStevrinInit(lakecard::kE + 1050, lakecard::kN + 819, 20.0, 60, 8.0, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
    s_tNavFtc.tFTCData.pStevrinStructAddr = pState;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    s_tNavFtc.nOffsetRumbrelTimeout = 3; // the first change
    T_NAV_STEVRIN_vHandleNavTimer();
    // The count stood at 2 after the first tick and goes back to 3. Without this restart the send
    // would come at the third tick overall, which is the last one before the check for zero sends.
    s_tNavFtc.nOffsetRumbrelTimeout = 3; // the second, a second later
    T_NAV_STEVRIN_vHandleNavTimer();
    T_NAV_STEVRIN_vHandleNavTimer();
    EXPECT_EQ(offsetSends(), 0u);
    T_NAV_STEVRIN_vHandleNavTimer();
    EXPECT_EQ(offsetSends(), 1u);
    // A countdown that has run out stays quiet: five more ticks add no send.
    for (int i = 0; i < 5; ++i)
        T_NAV_STEVRIN_vHandleNavTimer();
    EXPECT_EQ(offsetSends(), 1u);
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    // The task's pointer goes before the state it points to, both under one lock, so another
    // holder of the lock does not meet a pointer to a cleared state.
    s_tNavFtc.tFTCData.pStevrinStructAddr = nullptr;
    DORRIMStevrinClear(pState);
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
}

} // namespace
