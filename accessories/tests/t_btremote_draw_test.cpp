// What the wireless remote draws, compared pixel for pixel with checked-in
// pictures (VONDREL_UPDATE_GOLDEN=1 replaces them; look at them before
// committing): the data bar over the whole screen with four readouts and
// the battery gauge, and the confirmation box of a MENU press.
#include "accessories/t_btremote.h"

#include "graphics/g_icon.h"
#include "graphics/g_truetype.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr MBOX VIEWS = 7;

// Timers that never fire: the drawings need none.
const BTREMOTE_TIMERS quietTimers = {
    []() -> void* {
        static int timer;
        return &timer;
    },
    [](void*, TICKS, TICKS, SEMA) {},
    [](void*) {},
};

void flushAll()
{
    for (MBOX b : {BTREMOTE_MAILBOX, BTREMOTE_NMEA_MAILBOX, BTREMOTE_VIEWKEY_MAILBOX, BTREMOTE_MENU_MAILBOX,
                   BTREMOTE_NAV_MAILBOX, BTREMOTE_SONAR_HISTORY_MAILBOX, VIEWS})
        while (MSGHEADER* p = L_MBOX_Receive(b))
            H_MEMORY_vDumpMail(p);
}

void readout(const char (&key)[5], const char (&shows)[5])
{
    H_DATABASE_bUpdateEverythingU32(FCID(key), FCID(shows), P_NORMAL, D_FCID, nullptr, DB_TIMEOUT_NEVER);
}

void value(const char (&key)[5], float f, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingFloat(FCID(key), f, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
}

class RemoteDrawn : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        ASSERT_TRUE(G_TRUETYPE_bInit());
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEWS, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), BTREMOTE_MENU_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER);
        flushAll();
        T_BTREMOTE_vInstallTimers(&quietTimers);
        T_BTREMOTE_vInit();
        flushAll();
    }
    void TearDown() override
    {
        T_BTREMOTE_vClearVisualConfirmation();
        T_BTREMOTE_vClearDataBar();
        T_BTREMOTE_vInstallTimers(nullptr);
        flushAll();
    }

    void battery(U8 u8Value)
    {
        auto* m = static_cast<MSG_BLUETOOTH_REMOTE_GENERIC*>(H_MEMORY_pvCalloc(1, sizeof(MSG_BLUETOOTH_REMOTE_GENERIC)));
        m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_RX;
        m->eMsgtype = BLUETOOTH_TYPE_HB;
        m->u8Value = u8Value;
        T_BTREMOTE_vHandleMail(&m->Header.msghdr);
        flushAll();
    }
};

TEST_F(RemoteDrawn, TheDataBarWithFourReadoutsAndTheBatteryGauge)
{
    // The first page's readouts in feet, miles an hour and volts, the
    // course box empty (its key does not exist), and the battery at 60: a
    // green gauge six tenths full.
    H_DATABASE_bUpdateValueU32(FCID("YUDP"), U_FEET, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SUSP"), U_MPH, P_NORMAL);
    readout("BDEP", "IDEP");
    readout("BSPD", "ISPD");
    readout("BVLT", "IVLT");
    value("IDEP", 123.4f, D_DEPTH);
    value("ISPD", 4.5f, D_SPEED);
    value("IVLT", 12.6f, D_VOLTAGE);
    battery(60);
    gt::TestBitmap screen(800, 600, 0x1234);
    T_BTREMOTE_vDrawRemoteInfoLayer(screen, nullptr);
    gt::expectGolden(screen, "accessories/tests/golden", "btremote_data_bar");
}

TEST_F(RemoteDrawn, TheConfirmationBoxOfChartDeclutter)
{
    T_BTREMOTE_vKeyMenu(REMOTE_VIEW_CHART_NAV, 1);
    BTREMOTE_STATE s;
    memset(static_cast<void*>(&s), 0, sizeof s);
    T_BTREMOTE_vGetState(&s);
    ASSERT_TRUE(s.bMessageBox);
    gt::TestBitmap screen(800, 600, 0x1234);
    T_BTREMOTE_vRenderMessageBox(screen, nullptr);
    gt::expectGolden(screen, "accessories/tests/golden", "btremote_confirmation_box");
}

// The view task draws the box while the remote's task closes it (its timer,
// a key of the unit) and opens it again: each frame draws a whole box or
// none, never one already given back.
TEST_F(RemoteDrawn, TheBoxDrawnWhileTheRemoteClosesAndOpensItAgain)
{
    constexpr TASK VIEW_TASK = 5;
    std::atomic<bool> stop{false};
    std::atomic<int> boxes{0};
    vt::startInTask(VIEW_TASK, [&] {
        gt::TestBitmap screen(800, 600, 0x1234);
        while (!stop.load()) {
            T_BTREMOTE_vRenderMessageBox(screen, nullptr);
            CONF_MSG_BOX box;
            boxes += T_BTREMOTE_bMessageBox(&box) ? 1 : 0;
        }
    });
    for (int i = 0; i < 300; ++i) {
        T_BTREMOTE_vKeyMenu(REMOTE_VIEW_CHART_NAV, 1);
        T_BTREMOTE_vClearVisualConfirmation();
        flushAll();
    }
    T_BTREMOTE_vKeyMenu(REMOTE_VIEW_CHART_NAV, 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (boxes.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    stop = true;
    vt::waitTask(VIEW_TASK);
    EXPECT_GT(boxes.load(), 0) << "the view task never saw the box";
}

} // namespace
