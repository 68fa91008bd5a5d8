// The speed task on the test clock: polls with a paddle wheel that reads
// what the test says (and once the stand-in device itself), the keys, menu
// items and readout it makes, the trip log, and the trip-log readout.
#include "accessories/t_speed.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "store/h_system_state.h"
#include "testing/t_root.h"
#include "util/u_convert.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// SetUp stores this number under "TMNU", so the mails that register menu items land here, where
// items() can read them.
constexpr MBOX MENUS = 15; // stands for the menu task's mailbox

// The reading the next poll gets from bFakeWheel. While valid is false there is no reading at all,
// which differs from a valid speed of 0.
struct Wheel {
    float speed = 0.0f;
    bool valid = false;
};
Wheel g_wheel;

// Leaves *pf untouched when it returns FALSE, so a caller must look at the result before using the
// speed.
BOOLEAN bFakeWheel(float* pf)
{
    if (g_wheel.valid)
        *pf = g_wheel.speed;
    return g_wheel.valid ? TRUE : FALSE;
}

BOOLEAN bDomestic() { return TRUE; }
BOOLEAN bInternational() { return FALSE; }
// The initialiser sets the first member alone; the language zeroes the others in both tables.
const H_SYSTEM_CALLS s_domestic = {bDomestic};
const H_SYSTEM_CALLS s_international = {bInternational};

// The parameter type accepts exactly four characters and the terminator, so a key of the wrong
// length does not compile.
bool has(const char (&k)[5])
{
    return H_DATABASE_bFetch(FCID(k), nullptr, nullptr, nullptr) != FALSE;
}

float f(const char (&k)[5])
{
    // NaN equals no number, so if the fetch writes nothing the comparison in the test fails
    // instead of matching by chance.
    float v = NAN;
    H_DATABASE_bFetchFloat(FCID(k), &v, nullptr, nullptr);
    return v;
}

U32 u(const char (&k)[5])
{
    U32 v = 0xDEADBEEF;
    H_DATABASE_bFetchU32(FCID(k), &v, nullptr, nullptr);
    return v;
}

// Runs until the mailbox is empty, so mail posted while another is being handled is taken in the
// same call. Nothing is freed here: the handler is given the mail itself.
void drain()
{
    while (MSGHEADER* p = L_MBOX_Receive(SPEED_MAILBOX))
        T_SPEED_vHandleMail(p);
}

// Calls the handler directly, so this command overtakes whatever is still queued in the mailbox.
// The mail comes from the heap like a queued one, and every field but the command is zero.
void mail(CMD_ID cmd)
{
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Cmd = cmd;
    T_SPEED_vHandleMail(&m->msghdr);
}

// The titles of the items registered since the last call.
std::vector<std::string> items()
{
    std::vector<std::string> out;
    while (MSGHEADER* p = L_MBOX_Receive(MENUS)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM) {
            const auto* m = reinterpret_cast<const MSG_ADD_MENU_ITEM*>(p);
            std::string title = (*m->descriptor.pMenuName)[0];
            // A selection box gets its number of choices after the title, as in "Units - Speed 2",
            // so a test can tell the domestic list from the international one.
            if (m->descriptor.control == M_SELECTION_BOX)
                title += " " + std::to_string(m->descriptor.parameters.selectionBox.numberSelections);
            out.push_back(title);
        }
        // Every mail is released, whether or not it registered an item. A call whose result is
        // ignored therefore serves to discard what came before.
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

// Fixture with a held clock, a fake wheel and the test's own menu mailbox. Tests with several
// cases call SetUp() again for each, so it has to work repeatedly without a TearDown() in between.
class SpeedTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        U_CONVERT_vInitialiseConversionUtility();
        L_CLOCK_vResetTestClock();
        // With the clock held, time moves by the steps given to tick() or to the clock directly,
        // which makes distances and times exact.
        L_CLOCK_vHoldTestClock(TRUE);
        H_DATABASE_vInit();
        // International is the default here; a test that needs the other model installs it after
        // SetUp() and before start().
        H_NEIGHBOURS_vInstallSystem(&s_international);
        for (MBOX b : {SPEED_MAILBOX, MENUS})
            while (MSGHEADER* p = L_MBOX_Receive(b))
                H_MEMORY_vDumpMail(p);
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENUS, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        // The speed readout was placed before: only one test places it.
        H_DATABASE_bUpdateValueBoolean(FCID("SFSP"), TRUE, P_NORMAL);
        // No reading until a test calls wheel().
        g_wheel = {};
        T_SPEED_vInstallSensor(bFakeWheel);
    }
    void TearDown() override
    {
        // Left-over mail goes through the task while the fake sensor and the system calls are
        // still installed; they are taken away afterwards.
        drain();
        items();
        T_SPEED_vInstallSensor(nullptr);
        H_NEIGHBOURS_vInstallSystem(nullptr);
        L_CLOCK_vResetTestClock();
    }

    // Starts the task in that system state and lets it run.
    static void start(U32 state = 7)
    {
        // The state is stored before the task initialises, and the run command follows, so the
        // task begins its polls already in that state.
        H_DATABASE_bUpdateValueU32(FCID("CCST"), state, P_NORMAL);
        T_SPEED_vInit();
        mail(CMD_ID_RUN_SYSTEM);
        drain();
    }
    // One poll-timer expiry, a second after the last.
    static void tick(U64 ms = 1000)
    {
        // The clock moves first, so that the poll sees the full interval as elapsed.
        L_CLOCK_vAdvanceTestClock(ms);
        T_SPEED_vTimerTick();
        drain();
    }
    static void wheel(float v)
    {
        g_wheel = {v, true};
    }
};

TEST_F(SpeedTask, CalibrationScalesTheWheel)
{
    // The percentage is added to the wheel's speed: 5.0 at +10 gives 5.0 x 1.10 = 5.5, and at -20
    // it gives 4.0. The last row shows that a standing wheel still yields a speed, namely 0.
    const struct {
        S32 percent;
        float wheel;
        float water;
    } cases[] = {{10, 5.0f, 5.5f}, {-20, 5.0f, 4.0f}, {0, 5.0f, 5.0f}, {20, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        SetUp();
        start();
        H_DATABASE_bUpdateValueS32(FCID("SCAS"), c.percent, P_NORMAL);
        drain();
        wheel(c.wheel);
        // Two polls are needed, since the first reading after a start is not used for the water
        // speed.
        tick();
        tick();
        EXPECT_FLOAT_EQ(f("ISTW"), c.water);
        EXPECT_FLOAT_EQ(f("ISPD"), c.water);
    }
}

TEST_F(SpeedTask, OneReadingIsSkippedAfterEveryGap)
{
    const struct {
        const char* name;
        U32 state;
        int firstPollWithWater; // 1-based
    } cases[] = {{"running", 7, 2}, {"inline test", 9, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        H_DATABASE_bUpdateValueU32(FCID("CCST"), c.state, P_NORMAL);
        T_SPEED_vInit();
        if (c.state != 9)
            mail(CMD_ID_RUN_SYSTEM);
        wheel(3.0f);
        // Discards what the start registered, so the counts below concern the polls alone.
        items();
        for (int poll = 1; poll <= 2; ++poll) {
            tick();
            const bool expected = poll >= c.firstPollWithWater;
            EXPECT_EQ(has("ISTW"), expected) << poll;
            EXPECT_EQ(has("BSTW"), expected) << poll;
            const std::vector<std::string> made = items();
            // The comparison yields 0 or 1: the item must appear exactly once on the poll that
            // first gives a water speed, and not again on the other.
            EXPECT_EQ(std::count(made.begin(), made.end(), "Speed Calibration"), poll == c.firstPollWithWater)
                << poll;
        }
        U32 v = 0;
        H_DATABASE_bFetchU32(FCID("BSTW"), &v, nullptr, nullptr);
        // "BSTW" holds the key of the item to show, not a speed.
        EXPECT_EQ(v, FCID("ISTW"));
    }

    // A gap: the reading after it is not used; the one after that is.
    SetUp();
    start();
    wheel(3.0f);
    tick();
    tick();
    g_wheel.valid = false;
    tick();
    wheel(4.0f);
    tick();
    // Still the value from before the gap: the 4.0 just read was skipped.
    EXPECT_FLOAT_EQ(f("ISTW"), 3.0f);
    tick();
    EXPECT_FLOAT_EQ(f("ISTW"), 4.0f);
}

TEST_F(SpeedTask, TheGpsSpeedIsPreferredWhileValid)
{
    start();
    wheel(5.0f);
    H_DATABASE_bUpdateEverythingFloat(FCID("ISOG"), 3.0f, P_NORMAL, D_SPEED, nullptr, 10);
    tick();
    tick();
    EXPECT_FLOAT_EQ(f("ISPD"), 3.0f);
    EXPECT_FLOAT_EQ(f("ISTW"), 5.0f);
    // With the two polls, 12 s have passed since "ISOG" was written, beyond its time-out of 10.
    L_CLOCK_vAdvanceTestClock(10000);
    H_DATABASE_vSendAllInvalidData(); // "ISOG" has timed out
    tick();
    EXPECT_FLOAT_EQ(f("ISPD"), 5.0f);

    // The GPS alone is a speed, with no water speed at all.
    SetUp();
    start();
    H_DATABASE_bUpdateEverythingFloat(FCID("ISOG"), 2.5f, P_NORMAL, D_SPEED, nullptr, DB_TIMEOUT_NEVER);
    tick();
    EXPECT_FLOAT_EQ(f("ISPD"), 2.5f);
    EXPECT_FALSE(has("ISTW"));
}

TEST_F(SpeedTask, TheTripLogIntegratesTheSpeed)
{
    start();
    wheel(2.0f);
    tick(); // the first speed, though its water speed is skipped: the log starts here
    EXPECT_FLOAT_EQ(f("STLD"), 0.0f);
    EXPECT_EQ(u("STLT"), 0u);
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_FLOAT_EQ(f("STLD"), 20.0f);
    EXPECT_EQ(u("STLT"), 10u);
    EXPECT_FLOAT_EQ(f("ITLS"), 2.0f);

    // Milliseconds below a second are carried to the next update.
    tick(1500);
    EXPECT_EQ(u("STLT"), 11u);
    EXPECT_FLOAT_EQ(f("STLD"), 23.0f);
    // 11.5 s have really passed although "STLT" shows 11, and the average uses the exact time: 23
    // / 11.5 = 2.0.
    EXPECT_FLOAT_EQ(f("ITLS"), 23.0f / 11.5f);
    tick(1500);
    // 11.5 s + 1.5 s = 13 s; without the carried half second this would read 12.
    EXPECT_EQ(u("STLT"), 13u);

    // Without a speed the log pauses; the next update counts the whole gap.
    g_wheel.valid = false;
    tick();
    tick();
    EXPECT_EQ(u("STLT"), 13u);
    wheel(2.0f);
    tick();
    // Two polls without a reading and one with it make 3 s: 13 + 3 = 16, and the distance grows
    // from 26 to 26 + 2.0 x 3 = 32.
    EXPECT_EQ(u("STLT"), 16u);
    EXPECT_FLOAT_EQ(f("STLD"), 32.0f);
}

TEST_F(SpeedTask, TheTripLogGoesOnFromTheStoredValuesAndResetsToZero)
{
    H_DATABASE_bUpdateValueFloat(FCID("STLD"), 100.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("STLT"), 50, P_NORMAL);
    start();
    wheel(2.0f);
    tick();
    // 100 / 50 from the stored values, as the first poll adds nothing yet.
    EXPECT_FLOAT_EQ(f("ITLS"), 2.0f);
    tick();
    EXPECT_FLOAT_EQ(f("STLD"), 102.0f);
    EXPECT_EQ(u("STLT"), 51u);

    // Uses up any click already pending, so the wait after the reset can succeed only through a
    // new one.
    while (L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0) {
    }
    T_SPEED_vResetTripLog();
    EXPECT_EQ(L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1), 0) << "a key click";
    EXPECT_FLOAT_EQ(f("STLD"), 0.0f);
    EXPECT_EQ(u("STLT"), 0u);
    tick(500); // less than a second since the last update
    EXPECT_FLOAT_EQ(f("ITLS"), 0.0f);
    tick(500);
    // The two half seconds make one update: 2.0 x 1 s = 2.
    EXPECT_FLOAT_EQ(f("STLD"), 2.0f);
    EXPECT_EQ(u("STLT"), 1u);
    EXPECT_FLOAT_EQ(f("ITLS"), 2.0f);
}

TEST_F(SpeedTask, ThePointOfSaleSpeedWanders)
{
    start(6);
    // A fixed seed repeats the same rand() sequence on every run with the same C library.
    srand(135);
    float last = 4.0f;
    int resets = 0;
    for (int i = 0; i < 300; ++i) {
        tick();
        if (!has("ISPD"))
            continue;
        const float now = f("ISPD");
        ASSERT_GE(now, 4.0f);
        ASSERT_LE(now, 9.9f);
        const float step = std::fabs(now - last);
        // Exactly 4.0 counts as a reset if the jump is too long for a step (9.7 to 4.0), or if a
        // full downward step would have passed below 4.0 (4.8 - 1.25 = 3.55). Any other change
        // must be a step of 0.25 to 1.25, with 0.01 allowed for rounding.
        if (now == 4.0f && (step > 1.25f || last - 1.25f < 4.0f))
            ++resets;
        else
            ASSERT_TRUE(step >= 0.24f && step <= 1.26f) << last << " -> " << now;
        last = now;
    }
    EXPECT_GT(resets, 0);
}

TEST_F(SpeedTask, NothingMovesInPlaybackOrBeforeTheSystemRuns)
{
    wheel(2.0f);
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_DIAGNOSTIC, P_NORMAL);
    T_SPEED_vInit();
    tick();
    tick();
    EXPECT_FALSE(has("ISTW")) << "not running yet";
    mail(CMD_ID_RUN_SYSTEM);
    tick();
    tick();
    tick();
    ASSERT_TRUE(has("ISPD"));
    const U32 time = u("STLT");
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_PLAYBACK, P_NORMAL);
    // Delivers any mail the change of state caused before the next poll.
    drain();
    wheel(6.0f);
    tick();
    tick();
    EXPECT_EQ(u("STLT"), time);
    EXPECT_FLOAT_EQ(f("ISTW"), 2.0f);
    EXPECT_FLOAT_EQ(f("ISPD"), 2.0f);
}

TEST_F(SpeedTask, UnitsFollowTheModel)
{
    const struct {
        const char* name;
        const H_SYSTEM_CALLS* model;
        U32 storedDistance, storedSpeed; // 0: none stored
        U32 distance, speed;
        std::vector<std::string> items;
    } cases[] = {
        {"domestic defaults", &s_domestic, 0, 0, U_STAT_MILES, U_MPH,
         {"Units - Speed 2", "Units - Distance 2", "Triplog Reset"}},
        {"domestic with km stored", &s_domestic, U_KM, U_KPH, U_STAT_MILES, U_MPH, {}},
        {"domestic keeps nautical", &s_domestic, U_NAUT_MILES_FT, U_KNOTS, U_NAUT_MILES_FT, U_KNOTS, {}},
        {"international defaults", &s_international, 0, 0, U_KM, U_KPH,
         {"Units - Speed 3", "Units - Distance 4", "Triplog Reset"}},
        {"international keeps km", &s_international, U_KM, U_KNOTS, U_KM, U_KNOTS, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        H_NEIGHBOURS_vInstallSystem(c.model);
        if (c.storedDistance != 0) {
            H_DATABASE_bUpdateValueU32(FCID("SUDS"), c.storedDistance, P_NORMAL);
            H_DATABASE_bUpdateValueU32(FCID("SUSP"), c.storedSpeed, P_NORMAL);
        }
        start();
        EXPECT_EQ(u("SUDS"), c.distance);
        EXPECT_EQ(u("SUSP"), c.speed);
        if (!c.items.empty()) {
            wheel(1.0f);
            tick();
            items();
            tick(); // the first speed
            EXPECT_EQ(items(), (std::vector<std::string>{"Speed Calibration"}));
            EXPECT_TRUE(has("ISPD"));
            tick();
            EXPECT_EQ(items(), std::vector<std::string>{});
        }
    }
    // A factory reset overwrites what is stored.
    mail(CMD_ID_RESET_POS);
    // The last case left knots stored, so kilometres per hour can only come from the reset.
    EXPECT_EQ(u("SUSP"), (U32)U_KPH);
    H_DATABASE_bUpdateValueS32(FCID("SCAS"), 5, P_NORMAL);
    mail(CMD_ID_RESET_POS);
    S32 s = 1;
    H_DATABASE_bFetchS32(FCID("SCAS"), &s, nullptr, nullptr);
    EXPECT_EQ(s, 0);
}

TEST_F(SpeedTask, TheFirstSpeedMakesItsMenusAndPlacesItsReadout)
{
    // SetUp marked the readout as placed; without that mark the task has to place it.
    H_DATABASE_vDeleteEntry(FCID("SFSP"));
    for (const char* k : {"SIS1", "SIS2", "SIS3", "SIS4", "SIS5", "SIS6"}) {
        char key[5];
        memcpy(key, k, 5);
        H_DATABASE_bUpdateValueU32(FCID(key), 0, P_NORMAL);
    }
    start();
    wheel(1.0f);
    tick();
    tick();
    const std::vector<std::string> made = items();
    EXPECT_NE(std::find(made.begin(), made.end(), "Triplog Reset"), made.end());
    EXPECT_NE(std::find(made.begin(), made.end(), "Units - Speed 3"), made.end());
    // Two steps lead to the speed: the slot holds "BSPD", and "BSPD" holds the key "ISPD".
    EXPECT_EQ(u("SIS4"), FCID("BSPD"));
    EXPECT_EQ(u("BSPD"), FCID("ISPD"));
    BOOLEAN b = FALSE;
    H_DATABASE_bFetchBoolean(FCID("SFSP"), &b, nullptr, nullptr);
    EXPECT_TRUE(b);
    void* p = nullptr;
    H_DATABASE_bFetchVoidPointer(FCID("BTLX"), &p, nullptr, nullptr);
    EXPECT_EQ(p, reinterpret_cast<void*>(&IBRF_vRenderTripLogInfoBox));
}

TEST_F(SpeedTask, ThePaddleWheelDeviceGivesTheWaterSpeed)
{
    const vt::TempRoot& root = vt::processRoot();
    auto count = [&](U32 n) {
        std::ofstream out(root.at("/dev/paddlewheel"), std::ios::binary | std::ios::trunc);
        // Four bytes, lowest first; the file is rewritten whole each time, so it holds just the
        // latest count.
        const char b[4] = {(char)(n & 0xFF), (char)((n >> 8) & 0xFF), (char)((n >> 16) & 0xFF), (char)(n >> 24)};
        out.write(b, 4);
    };
    count(1000);
    // Removes the fake, so the polls read the device file, which already has its first count.
    T_SPEED_vInstallSensor(nullptr);
    start();
    U32 pulses = 1000;
    for (int i = 0; i < 4; ++i) {
        pulses += 50; // 50 Hz: about 8.5 knots
        count(pulses);
        tick();
    }
    ASSERT_TRUE(has("ISTW"));
    // 8.5 knots x 1852 / 3600 is about 4.37 m/s.
    EXPECT_NEAR(f("ISTW"), 8.5f * 1852.0f / 3600.0f, 0.05f);
}

TEST_F(SpeedTask, TheTripLogReadout)
{
    gt::TestBitmap before(158, 101, 0x1234);
    POINT at = {0, 0};
    IBRF_vRenderTripLogInfoBox(before, &at, VIBD_DOWN, 0);
    EXPECT_TRUE(before.drawn().empty()) << "nothing before the first speed";

    H_DATABASE_bUpdateValueU32(FCID("SUDS"), U_KM, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SUSP"), U_KPH, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("STLD"), 12345.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("STLT"), 3725, P_NORMAL);
    start();
    wheel(3.0f);
    tick();
    tick();
    // The second poll has made the log 12348 and 3726 s, an average of about 3.31. It is
    // overwritten so that the picture is drawn with exactly 3.0.
    H_DATABASE_bUpdateValueFloat(FCID("ITLS"), 3.0f, P_NORMAL);
    gt::TestBitmap box(158, 101, 0x1234);
    at = {0, 0};
    IBRF_vRenderTripLogInfoBox(box, &at, VIBD_DOWN, 0);
    gt::expectGolden(box, "accessories/tests/golden", "trip_log_box");
}

} // namespace
