// The navigation defaults: what a start writes for each market, what
// survives a start, what a factory reset replaces, and the module state a
// reset leaves.
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_settings.h"
#include "nav/core/t_nav_track_private.h"
#include "kernel/h_memory.h"
#include "platform/u_file.h"
#include "platform/u_movinand.h"
#include "store/h_system_state.h"
#include "testing/t_root.h"
#include "nav/tests/nav_manager_recorder.h"
#include "nav/tests/nav_chart_script.h"
#include "nav/tests/nav_core_world.h"

#include "kernel/l_mbox.h"
#include "store/h_neighbours.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using namespace navw;

// The market the tests pretend to be in. SetUp puts it back to FALSE, so a test has to choose its
// market after calling SetUp.
BOOLEAN bImperialModel = FALSE;
// Answers the model question through the system call table that SetUp installs, so the defaults
// see whatever market the test has chosen.
BOOLEAN domestic(void) { return bImperialModel; }

constexpr U32 P = 0xFF; // the call's priority: 14 at start, 2 on a factory reset
// Rows with this type are checked for value, validity and priority, but not for type, text or
// timeout.
constexpr int ANY_TYPE = -1;

// One key as the defaults leave it; a D_DISTANCE float differs by market.
struct Row {
    const char* key;
    char format; // 'u' unsigned, 's' signed, 'f' float, 'b' boolean
    // A double holds each of the table's kinds of value exactly enough: 0xFFFFFFFF survives the
    // cast back to U32, and floats are compared with a tolerance.
    double metric;
    double imperial;
    int type;
    // Either P, which takes the priority of the call under test, or a fixed one for keys that are
    // written at the same priority whichever call is made.
    U32 priority;
    const char* text = nullptr; // the key's name in English; null: none
};

// The expected result of both a start and a factory reset. The two market columns differ just
// where the default does, as for "SNAO" with 100 and 91.44. A new default needs a row here to be
// covered.
const std::vector<Row>& everyKey()
{
    static const std::vector<Row> rows = {
        {"SUHD", 'u', 30, 30, D_UNITS, P},
        {"SCOR", 'u', 0, 0, D_UNKNOWN, P},
        {"SNTI", 's', 1, 1, D_TIME, P},
        {"SNTD", 'f', 5, 4.8768, D_DISTANCE, P},
        {"SNCR", 'f', 0, 0, D_DISTANCE, P},
        {"SNWP", 'b', 0, 0, D_UNKNOWN, P},
        {"SNWD", 'b', 1, 1, D_UNKNOWN, P},
        {"SSCW", 'u', 266, 266, D_UNKNOWN, P},
        {"SSDW", 'u', 266, 266, D_UNKNOWN, P},
        {"SNAO", 'f', 100, 91.44, D_DISTANCE, P},
        {"SNAA", 'f', 50, 45.72, D_DISTANCE, P},
        {"CNDA", 'f', 0, 0, D_DISTANCE, P},
        {"SDTM", 'u', 0, 0, D_UNKNOWN, P},
        {"SCCP", 'u', 1, 1, D_UNKNOWN, P},
        {"SPVO", 'b', 1, 1, D_UNKNOWN, P},
        {"SNGA", 'f', 0, 0, D_FLOAT, P},
        // The table writes them at P; clearing the target and the grid then
        // writes them again at 2.
        {"ITWP", 'u', 0xFFFF, 0xFFFF, D_WAYPOINT, P_NORMAL},
        {"IGWP", 'u', 0xFFFF, 0xFFFF, D_WAYPOINT, P_NORMAL},
        {"SNCM", 'b', 0, 0, D_UNKNOWN, P},
        {"SNUP", 'b', 0, 0, D_UNKNOWN, P},
        {"SNOS", 'f', 2.2352, 2.2352, D_SPEED, P},
        {"SVOS", 'u', 0, 0, D_UNKNOWN, P_NORMAL},
        {"SAZM", 'b', 0, 0, D_UNKNOWN, P_NORMAL},
        {"SARS", 'b', 0, 0, D_UNKNOWN, P_NORMAL},
        {"SDST", 'b', 0, 0, D_UNKNOWN, P},
        {"SLTZ", 's', -300, -300, D_UNKNOWN, P},
        {"SIDF", 'u', 0, 0, D_UNKNOWN, P},
        {"SITF", 'u', 3, 3, D_UNKNOWN, P},
        {"SIPF", 'u', 6, 6, D_UNKNOWN, P},
        {"SNBS", 's', 18, 18, D_UNKNOWN, P},
        {"SNCS", 's', 17, 17, D_UNKNOWN, P},
        {"SNCL", 's', 17, 17, D_UNKNOWN, P},
        {"INCN", 's', 16, 16, D_UNKNOWN, P_DEFAULT_SETTING},
        {"SNLT", 's', 6532084, 2944465, D_POSITION_LAT_MM, P_DEFAULT_SETTING},
        {"SNLN", 's', -117220, -8930670, D_POSITION_LON_MM, P_DEFAULT_SETTING},
        {"SNTV", 'u', 0xFFFFFFFF, 0xFFFFFFFF, D_UNKNOWN, P},
        {"SNV2", 'u', 0xFFFFFFFF, 0xFFFFFFFF, D_UNKNOWN, P},
        {"SNS1", 'u', 0, 0, D_UNKNOWN, P},
        {"SNS8", 'u', 0, 0, D_UNKNOWN, P},
        {"SNC1", 'u', 0, 0, D_UNKNOWN, P},
        {"SNC8", 'u', 0, 0, D_UNKNOWN, P},
        {"SNRC", 'u', 0, 0, D_UNKNOWN, P},
        {"SNDC", 'u', 0, 0, D_UNKNOWN, P},
        {"SNDS", 'u', 0, 0, D_UNKNOWN, P},
        {"SNDV", 'u', 0xFFFFFFFF, 0xFFFFFFFF, D_UNKNOWN, P},
        {"SNCC", 'u', 7, 7, D_UNKNOWN, P},
        {"SNCP", 'u', 3, 3, D_UNKNOWN, P},
        {"IPEN", 'b', 0, 0, D_UNKNOWN, P_DEFAULT_SETTING},
        {"IPPB", 'b', 0, 0, D_UNKNOWN, P_DEFAULT_SETTING},
        {"SPOT", 'u', 60, 60, D_UNKNOWN, P},
        {"SPVT", 'u', 1, 1, D_UNKNOWN, P},
        {"SPCO", 'u', 0, 0, D_UNKNOWN, P},
        {"SP3E", 'b', 1, 1, D_UNKNOWN, P},
        {"SP23", 'b', 0, 0, D_UNKNOWN, P},
        {"SP3O", 'b', 1, 1, D_UNKNOWN, P},
        {"SPNI", 'b', 0, 0, D_UNKNOWN, P},
        {"SPRG", 'b', 0, 0, D_UNKNOWN, P},
        {"SPRB", 'b', 0, 0, D_UNKNOWN, P},
        {"SVNA", 'b', 1, 1, D_UNKNOWN, P, "Chart View"},
        {"SVHI", 'b', 1, 1, D_UNKNOWN, P, "Bird's Eye View"},
        {"SVCH", 'b', 0, 0, D_UNKNOWN, P, "Chart/Pilot Book View"},
        {"SZCH", 's', 50, 50, D_UNKNOWN, P, "Chart/Pilot Book View"},
        {"SVCB", 'b', 1, 1, D_UNKNOWN, P, "Chart/Bird's Eye Combo View"},
        {"SZCB", 's', 50, 50, D_UNKNOWN, P, "Chart/Bird's Eye Combo View"},
        {"SVCC", 'b', 1, 1, D_UNKNOWN, P, "Chart/Chart Combo View"},
        {"SZCC", 's', 50, 50, D_UNKNOWN, P, "Chart/Chart Combo View"},
        {"SVCO", 'b', 1, 1, D_UNKNOWN, P, "Chart/Sonar Combo View"},
        {"SZCO", 's', 50, 50, D_UNKNOWN, P, "Chart/2D Combo View"},
        {"SVCQ", 'b', 1, 1, D_UNKNOWN, P, "Chart/Down Combo View"},
        {"SZCD", 's', 50, 50, D_UNKNOWN, P, "Chart/Down Combo View"},
        {"SVCS", 'b', 1, 1, D_UNKNOWN, P, "Chart/Side Combo View"},
        {"SZCS", 's', 50, 50, D_UNKNOWN, P, "Chart/Side Combo View"},
        {"OSXS", 'f', 0, 0, ANY_TYPE, P_NORMAL},
        {"OSYS", 'f', 0, 0, ANY_TYPE, P_NORMAL},
        {"OSXL", 'f', 0, 0, ANY_TYPE, P_NORMAL},
        {"OSYL", 'f', 0, 0, ANY_TYPE, P_NORMAL},
        {"KSMC", 'f', 0, 0, ANY_TYPE, P_NORMAL},
        {"KSLC", 'f', 0, 0, ANY_TYPE, P_NORMAL},
        {"KZMC", 's', 0, 0, ANY_TYPE, P_NORMAL},
        {"KZLC", 's', 0, 0, ANY_TYPE, P_NORMAL},
        {"KTMC", 's', 0, 0, ANY_TYPE, P_NORMAL},
        {"KTLC", 's', 0, 0, ANY_TYPE, P_NORMAL},
        {"CTRE", 'b', 1, 1, ANY_TYPE, P_NORMAL},
    };
    return rows;
}

// The writer priority holding the key, told apart by whether a write at
// P_NVR gets through: 2 keeps its value, 14 gives way. The probe leaves
// its own value behind.
U32 holder(const char* key)
{
    DB_DATA_TYPE v{};
    EXPECT_TRUE(H_DATABASE_bFetch(k(key), &v, nullptr, nullptr)) << key;
    DB_DATA_TYPE probe = v;
    // XOR with a mask that isn't zero makes the probe differ from the stored value, whatever that
    // value is.
    probe.RawData ^= 0x5A5A5A5A;
    return H_DATABASE_bUpdateValue(k(key), probe, P_NVR) ? (U32)P_NORMAL : (U32)P_DEFAULT_SETTING;
}

// Every key of the table with its value, format, type and text; the
// priorities last, as their probe changes the values.
void expectEveryKey(bool imperial, U32 callPriority)
{
    for (const Row& r : everyKey()) {
        SCOPED_TRACE(std::string(r.key) + (imperial ? " imperial" : " metric"));
        const double want = imperial ? r.imperial : r.metric;
        DB_DATA_TYPE v{};
        DB_ATTRIBUTES a{};
        BOOLEAN valid = FALSE;
        // An assertion, because the checks below would otherwise judge the zeroed locals of a key
        // that doesn't exist.
        ASSERT_TRUE(H_DATABASE_bFetch(k(r.key), &v, &valid, &a));
        EXPECT_TRUE(valid);
        switch (r.format) {
        case 'u':
            EXPECT_EQ(v.u32Val, (U32)want);
            break;
        case 's':
            EXPECT_EQ(v.s32Val, (S32)want);
            break;
        case 'f':
            // The expected 4.8768 or 91.44 has no exact float form, so an exact comparison with
            // the double would fail.
            EXPECT_NEAR(v.fVal, want, 1e-4);
            break;
        case 'b':
            // Compares the full 32 bits, so a true boolean has to be stored as 1 and not as some
            // other non-zero value.
            EXPECT_EQ(v.u32Val, (U32)want);
            break;
        }
        if (r.type != ANY_TYPE) {
            EXPECT_EQ((int)a.DataType, r.type);
        }
        if (r.text != nullptr) {
            ASSERT_NE(a.ppcText, nullptr);
            // The attribute leads to a table of texts by language, and index 0 is the English one.
            EXPECT_STREQ((*a.ppcText)[0], r.text);
        } else if (r.type != ANY_TYPE) {
            // A typed row without a text also checks that the key has none, so a stray name is
            // caught.
            EXPECT_EQ(a.ppcText, nullptr);
        }
        if (r.type != ANY_TYPE) {
            EXPECT_EQ(a.u32TimeOut, DB_TIMEOUT_NEVER);
        }
    }
    // Rows marked P are held to the priority of this call, 14 for a start and 2 for a reset; the
    // others to their own.
    for (const Row& r : everyKey())
        EXPECT_EQ(holder(r.key), r.priority == P ? callPriority : r.priority) << r.key;
}

// The flash's signature file says which content it carries; null takes it
// away (a blank flash). The state is read afresh at the next query.
void vFlashCarries(const char* pcSignature)
{
    char* pcRoot = U_FILE_psCreateDeviceName("mvn", 0);
    // Both names are allocated for the caller. The root can be freed once the path is composed,
    // and the path once it has been copied into the string.
    char* pcSig = U_FILE_psComposeFileName(pcRoot, "movinand.sig");
    H_MEMORY_vFree(pcRoot);
    ASSERT_NE(pcSig, nullptr);
    const std::string path = pcSig;
    H_MEMORY_vFree(pcSig);
    if (pcSignature == nullptr)
        unlink(path.c_str());
    else
        ASSERT_TRUE(vt::writeFile(path, pcSignature));
    U_MOVINAND_vForgetState();
}

// Runs the defaults against an empty database, a blank flash and a model the test controls. Tests
// call SetUp again to begin another case, so one case's values don't outrank the defaults of the
// next.
class NavSettings : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        T_NAV_CONF_vReset(0);
        vFlashCarries(nullptr);
        bImperialModel = FALSE;
        // Static, because the installed pointer is still used after SetUp has returned.
        static const H_SYSTEM_CALLS model = {domestic};
        H_NEIGHBOURS_vInstallSystem(&model);
    }
    void TearDown() override
    {
        // Takes the model away and blanks the flash again, since both lie outside the database and
        // would carry over into later tests.
        H_NEIGHBOURS_vInstallSystem(nullptr);
        vFlashCarries(nullptr);
        T_NAV_CONF_vReset(0);
    }
};

TEST_F(NavSettings, AStartWritesEveryKeyAtItsPriorityForEitherMarket)
{
    for (bool imperial : {false, true}) {
        SetUp();
        // Has to follow SetUp, which sets the metric market again.
        bImperialModel = imperial;
        T_NAV_vSetDefaultSettings(FALSE);
        expectEveryKey(imperial, P_DEFAULT_SETTING);
    }
}

TEST_F(NavSettings, AFactoryResetWritesTheSameValuesAtUserPriority)
{
    for (bool imperial : {false, true}) {
        SetUp();
        bImperialModel = imperial;
        // Without a system state the simulation start keeps priority 14
        // (see below for the states).
        T_NAV_vSetDefaultSettings(TRUE);
        expectEveryKey(imperial, P_NORMAL);
        // These two keys are missing from the table, so they are checked here, for the factory
        // reset.
        EXPECT_EQ(*u("SWDI"), 0u);
        EXPECT_EQ(*b("STOS"), false);
    }
}

TEST_F(NavSettings, StrongerValuesSurviveAStartAndAFactoryResetReplacesThem)
{
    struct Kept {
        const char* key;
        U32 priority;
        float value;
        float metricDefault;
    };
    // The values are held at P_NORMAL or P_NVR, both stronger than the priority of a start, and
    // differ from their defaults so that an overwrite is noticed.
    const Kept kept[] = {
        {"SNAO", P_NORMAL, 333.0f, 100.0f},
        {"SNTD", P_NVR, 12.0f, 5.0f},
        {"SNGA", P_NVR, 45.0f, 0.0f},
        {"SNOS", P_NORMAL, 5.5f, 2.2352f},
    };
    // Written with no particular type, so the D_DISTANCE found on "SNAO" later must come from the
    // refused default.
    for (const Kept& c : kept)
        H_DATABASE_bUpdateEverythingFloat(k(c.key), c.value, c.priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateValueU32(k("SIPF"), 5, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(k("SVNA"), FALSE, P_NVR);
    H_DATABASE_bUpdateValueU32(k("SVOS"), 1, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(k("SARS"), TRUE, P_NORMAL);

    // The start's writes are too weak to replace these values, whether float, unsigned or boolean.
    T_NAV_vSetDefaultSettings(FALSE);
    for (const Kept& c : kept)
        EXPECT_FLOAT_EQ(*f(c.key), c.value) << c.key;
    EXPECT_EQ(*u("SIPF"), 5u);
    EXPECT_EQ(*b("SVNA"), false);
    EXPECT_EQ(*u("SVOS"), 1u);
    EXPECT_EQ(*b("SARS"), true);
    DB_ATTRIBUTES a{};
    ASSERT_TRUE(H_DATABASE_bFetch(k("SNAO"), nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_DISTANCE) << "the refused default still gives the bare key its type";

    H_DATABASE_bUpdateValueU32(k("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    // The reset writes at P_NORMAL and so replaces values held at that priority as well as those
    // at P_NVR.
    T_NAV_vSetDefaultSettings(TRUE);
    for (const Kept& c : kept)
        EXPECT_NEAR(*f(c.key), c.metricDefault, 1e-4) << c.key;
    EXPECT_EQ(*u("SIPF"), 6u);
    EXPECT_EQ(*b("SVNA"), true);
    EXPECT_EQ(*u("SVOS"), 0u);
    EXPECT_EQ(*b("SARS"), false);
}

TEST_F(NavSettings, AValidOffsetSpeedOfAnEarlierStartIsKept)
{
    // Held at the same priority as the start writes with, so it isn't strength that saves it: the
    // start leaves a value that is still valid. The expired case below shows the difference.
    H_DATABASE_bUpdateEverythingFloat(k("SNOS"), 8.0f, P_DEFAULT_SETTING, D_SPEED, nullptr, DB_TIMEOUT_NEVER);
    T_NAV_vSetDefaultSettings(FALSE);
    EXPECT_FLOAT_EQ(*f("SNOS"), 8.0f);
    // Expired, it takes the default again.
    expire("SNOS");
    T_NAV_vSetDefaultSettings(FALSE);
    EXPECT_NEAR(*f("SNOS"), 2.2352f, 1e-6);
}

TEST_F(NavSettings, TheSimulationStartSurvivesAFactoryResetOnlyAtThePointOfSaleOrWithoutAState)
{
    struct Case {
        bool factory;
        int state; // -1: "CCST" never written
        bool survives;
    };
    // The start position 111/222 survives a plain start, and a reset in state 6 or with no state
    // written. In states 3 and 4 the reset puts back the metric position, 6532084/-117220.
    const Case cases[] = {
        {false, 3, true}, {true, 6, true}, {true, 3, false}, {true, 4, false}, {true, -1, true},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(std::to_string(c.factory) + " state " + std::to_string(c.state));
        // For -1 the key is left unwritten, which is a different case from a state of 0.
        if (c.state >= 0)
            H_DATABASE_bUpdateValueU32(k("CCST"), (U32)c.state, P_NORMAL);
        // At P_NORMAL a plain start can't replace the position, so the first case survives by
        // priority alone.
        H_DATABASE_bUpdateValueS32(k("SNLT"), 111, P_NORMAL);
        H_DATABASE_bUpdateValueS32(k("SNLN"), 222, P_NORMAL);
        T_NAV_vSetDefaultSettings(c.factory ? TRUE : FALSE);
        EXPECT_EQ(*s("SNLT"), c.survives ? 111 : 6532084);
        EXPECT_EQ(*s("SNLN"), c.survives ? 222 : -117220);
    }
}

TEST_F(NavSettings, AnImperialUnitStartsOnTheLakesWhenItsFlashHoldsTheLakeCharts)
{
    bImperialModel = TRUE;
    // The first signature has a start position of its own; the second and a flash without any
    // signature share the ordinary imperial one.
    const struct {
        const char* pcSignature;
        S32 lat, lon;
    } cases[] = {
        {MOVINAND_SIGNATURE_VARNEL, 4030779, -9350309},
        {MOVINAND_SIGNATURE_TESSAN, 2944465, -8930670},
        {nullptr, 2944465, -8930670},
    };
    for (const auto& c : cases) {
        // Empties the database without calling SetUp, which would also set the market back to
        // metric. Without it, the position of the case before would still be there.
        H_DATABASE_vInit();
        vFlashCarries(c.pcSignature);
        T_NAV_vSetDefaultSettings(FALSE);
        const char* pcName = c.pcSignature != nullptr ? c.pcSignature : "no signature";
        EXPECT_EQ(*s("SNLT"), c.lat) << pcName;
        EXPECT_EQ(*s("SNLN"), c.lon) << pcName;
    }
    bImperialModel = FALSE;
    H_DATABASE_vInit();
    // The signature that moved the imperial start above, so the unchanged metric position shows
    // that the market is looked at first.
    vFlashCarries(MOVINAND_SIGNATURE_VARNEL);
    T_NAV_vSetDefaultSettings(FALSE);
    EXPECT_EQ(*s("SNLT"), 6532084) << "a metric unit ignores the flash";
}

// Sends one press of the cursor's east key to the confirmation dialog and returns whether the
// dialog took it. With no question open the result is FALSE.
BOOLEAN east()
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = KEY_CURSOR;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = CURSOR_EAST;
    return T_NAV_CONF_bHandleKeys(&m);
}

// Counts the answers of both questions, so a reset that closed one by answering it would be
// noticed.
int s_yes = 0;
void yes() { ++s_yes; }

TEST_F(NavSettings, AResetEndsNavigationManOverboardQuestionsAndRestartsTracking)
{
    // Starts from a busy state: navigation, a man overboard waypoint, target and grid waypoints,
    // and offsets, each unlike what the reset must leave.
    navigate({at(0, 0), at(0, 500), at(300, 900)});
    T_NAV_vSetMOBWaypoint(1);
    setU("ITWP", 1);
    setU("IGWP", 2);
    setF("OSXS", 12.0f);
    setS("KZMC", 3);
    s_yes = 0;
    // Two questions are raised, since the reset has to remove one that waits behind the other as
    // well.
    T_NAV_CONF_vSetup("Delete it?", yes, nullptr);
    T_NAV_CONF_vSetup("And this?", yes, nullptr);
    s_tNavTrack.bTrackEnable = FALSE;
    navchart::install();
    // Clears the calls recorded so far, so that the exact comparison below sees just those of the
    // reset.
    navchart::forget();
    navt::ManagerRecorder manager;

    // With a normal state the reset takes its ordinary path instead of the one for a missing
    // state.
    H_DATABASE_bUpdateValueU32(k("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    T_NAV_vSetDefaultSettings(TRUE);

    EXPECT_EQ(*u("INIP"), 0u);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.nCount, 0u);
    EXPECT_EQ(T_NAV_u16GetMOBWaypoint(), NAV_NO_MOB_WAYPOINT);
    EXPECT_EQ(*u("ITWP"), 0xFFFFu);
    EXPECT_EQ(*u("IGWP"), 0xFFFFu);
    EXPECT_FALSE(east()) << "no question is left";
    EXPECT_EQ(s_yes, 0) << "none was answered";
    EXPECT_FLOAT_EQ(*f("OSXS"), 0.0f);
    EXPECT_EQ(*s("KZMC"), 0);
    EXPECT_TRUE(s_tNavTrack.bTrackEnable);
    EXPECT_EQ(*b("CTRE"), true);
    // The list is compared whole, so the order counts: the edit reset comes first, then the reset,
    // both with the priority of the factory reset.
    EXPECT_EQ(manager.calls(), (std::vector<std::string>{"edit-reset " + std::to_string(P_NORMAL),
                                                         "reset " + std::to_string(P_NORMAL)}));
    // Unlike the manager, the info page gets the default priority even though this is a factory
    // reset.
    EXPECT_EQ(navchart::infoCalls(), std::vector<std::string>{"info-reset " + std::to_string(P_DEFAULT_SETTING)})
        << "the info page is closed";
    // Takes the chart script away again, as it is installed outside what TearDown clears.
    T_NAV_UPCALLS_vInstallChart(nullptr);

    // A start passes its own priority on.
    T_NAV_vSetDefaultSettings(FALSE);
    EXPECT_EQ(manager.calls().back(), "reset " + std::to_string(P_DEFAULT_SETTING));
}

} // namespace
