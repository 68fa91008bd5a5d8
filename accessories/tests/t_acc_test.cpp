// The accessory task's list and inventory page, driven by mails handed in
// directly: the built-in accessories in name order, which keys make each
// one connected, accessories registered by other tasks, System Status
// showing the page until the shutdown, and the page as drawn (compared
// with a checked-in picture).
#include "accessories/t_acc.h"
#include "accessories/t_acc_upcalls.h"

#include "graphics/color.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the accessory task's code in the test's thread: a test sets database keys, hands in a mail
// where one is needed, and reads the list back through rows(). Whether a row is connected, its
// version and the GPS row's name follow the keys and hooks at the time of reading. Registered
// accessories join with the mail that starts the system, and a new language needs its own mail to
// re-sort the list. The last test adds a second task that draws and reads the list while this one
// changes it.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
// One name per language, stored with a key as its text. These are the same in every language;
// "Radar" deliberately equals a built-in name.
const char* s_apcPod[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Depth Pod");
const char* s_apcRadar[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Radar");
const char* s_apcFar[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Far Sensor");
#undef ALL_LANGUAGES
// English first, then other languages' names that sort elsewhere.
const char* s_apcPlotter[DB_NUM_LANGUAGES] = {"Aft Plotter", "zonde", "Zonde", "Heckplotter", "Hekplotter",
                                              "aft", "aft", "aft", "aft", "aft", "aft", "aft", "aft", "aft",
                                              "aft", "aft", "aft", "aft", "aft", "aft", "aft", "aft"};

// The versions the hooks report.
U16 s_u16Stevrin = 0;
// Compares the text, not the pointer. 1234 is shown as "v.1.234"; 0 means no version, so the row
// keeps its bare name.
U32 u32ClientVersion(const char* pcName)
{
    return std::string(pcName) == "NMEA2K Gateway" ? 1234 : 0;
}
// Reads the variable at the time of the call, so a test can change the version without installing
// the hooks again.
U16 u16StevrinVersion(void)
{
    return s_u16Stevrin;
}
const ACC_TROLLING_CALLS s_trolling = {u16StevrinVersion, nullptr};
const ACC_NETWORK_CALLS s_network = {u32ClientVersion};

// The version getters installed (TRUE) or removed (FALSE).
void vInstallVersions(BOOLEAN bInstall)
{
    T_ACC_UPCALLS_vInstallTrolling(bInstall ? &s_trolling : nullptr);
    T_ACC_UPCALLS_vInstallNetwork(bInstall ? &s_network : nullptr);
}

// Holds its own copy of the name, so a row stays valid when the list is renamed, re-sorted or
// rebuilt afterwards.
struct Row {
    std::string name;
    bool connected;
    bool operator==(const Row& o) const { return name == o.name && connected == o.connected; }
};

std::vector<Row> rows()
{
    ACC_ROW a[ACC_ROWS_MAX];
    // The array's capacity goes in and the number of rows filled comes out; entries past n are not
    // initialised and must not be read.
    const U32 n = T_ACC_u32CheckRows(a, ACC_ROWS_MAX);
    std::vector<Row> out;
    for (U32 i = 0; i < n; ++i)
        out.push_back({a[i].acName, a[i].bConnected != FALSE});
    return out;
}

// The row of an accessory, or an empty name when it is not listed.
Row rowOf(const std::string& name)
{
    for (const Row& r : rows())
        if (r.name == name)
            return r;
    // An empty name and false, which cannot equal an expected row that has a name.
    return {};
}

// Hands one mail to the task's handler as its loop would. The mail has the size of a new-data mail
// whatever the command, so the key field exists even where it stays 0. The handler takes the mail
// over; the test does not free it.
void mail(CMD_ID cmd, FOURCHARID key = 0)
{
    auto* p = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA)));
    memset(static_cast<void*>(p), 0, sizeof *p);
    p->Header.Cmd = cmd;
    p->FourCharId = key;
    T_ACC_vHandleMail(&p->Header.msghdr);
}

// The parameter type accepts exactly four characters and the terminator. The starting value is
// neither 0 nor 1, so a result that was not written cannot pass for a flag.
U32 u32(const char (&key)[5])
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

class Accessories : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static initialiser, so the fonts are selected once per run and not again for each
        // test.
        static const bool fonts = [] {
            U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
            return true;
        }();
        (void)fonts;
        // The database is emptied before the list is built, so keys of an earlier test cannot add
        // to it or connect a row.
        H_DATABASE_vInit();
        T_ACC_vResetForTests();
        T_ACC_vInitSupportedAccessories();
    }
    // Removes the hooks and puts the clock back, which one of the tests moves forward.
    void TearDown() override
    {
        vInstallVersions(FALSE);
        T_ACC_vResetForTests();
        L_CLOCK_vResetTestClock();
    }
};

TEST_F(Accessories, TheBuiltInAccessoriesInNameOrderAllUnconnectedOnAFreshUnit)
{
    const std::vector<Row> expected = {{"GPS", false},   {"Gyreview", false},      {"NMEA2K Gateway", false},
                                       {"Radar", false}, {"Remote", false},        {"Remote Dongle", false},
                                       {"Speed", false}, {"Stevrin", false},       {"Temperature", false}};
    // One comparison covers the number of rows, their order and their flags. "Remote" comes before
    // "Remote Dongle" because a name sorts ahead of a longer one that starts with it.
    EXPECT_EQ(rows(), expected);
}

TEST_F(Accessories, EachAccessoryIsConnectedByWhatItsKeysSay)
{
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas in the table capture nothing, so they convert to
        // it.
        void (*keys)();
        Row row;
    };
    // The rules differ by row. A temperature of 0.0 counts, since having a reading is enough,
    // while a speed of 0 counts only together with "ITMS". Radar needs a value other than 0. With
    // "IPFI" at 0 the GPS is unconnected, unless "GPSC" is 5, which connects and renames it;
    // "GPSC" without "IPFI" does neither.
    const Case cases[] = {
        {"a temperature that reads", [] { H_DATABASE_bUpdateValueFloat(FCID("ITMP"), 0.0f, P_NORMAL); },
         {"Temperature", true}},
        {"a speed of 0 alone", [] { H_DATABASE_bUpdateValueFloat(FCID("ISTW"), 0.0f, P_NORMAL); }, {"Speed", false}},
        {"a speed of 0 with a second temperature",
         [] {
             H_DATABASE_bUpdateValueFloat(FCID("ISTW"), 0.0f, P_NORMAL);
             H_DATABASE_bUpdateValueFloat(FCID("ITMS"), 14.0f, P_NORMAL);
         },
         {"Speed", true}},
        {"a moving boat", [] { H_DATABASE_bUpdateValueFloat(FCID("ISTW"), 2.5f, P_NORMAL); }, {"Speed", true}},
        {"a radar key of 0", [] { H_DATABASE_bUpdateValueU32(FCID("IRDR"), 0, P_NORMAL); }, {"Radar", false}},
        {"a radar", [] { H_DATABASE_bUpdateValueU32(FCID("IRDR"), 1, P_NORMAL); }, {"Radar", true}},
        {"a gateway", [] { H_DATABASE_bUpdateValueU32(FCID("SNID"), 7, P_NORMAL); }, {"NMEA2K Gateway", true}},
        {"a GPS fix", [] { H_DATABASE_bUpdateValueU32(FCID("IPFI"), 2, P_NORMAL); }, {"GPS", true}},
        {"a GPS without a fix", [] { H_DATABASE_bUpdateValueU32(FCID("IPFI"), 0, P_NORMAL); }, {"GPS", false}},
        {"a GPS with a heading sensor",
         [] {
             H_DATABASE_bUpdateValueU32(FCID("IPFI"), 0, P_NORMAL);
             H_DATABASE_bUpdateValueU32(FCID("GPSC"), 5, P_NORMAL);
         },
         {"GPS + Heading Sensor", true}},
        {"a heading sensor without a GPS", [] { H_DATABASE_bUpdateValueU32(FCID("GPSC"), 5, P_NORMAL); },
         {"GPS", false}},
        {"a remote whose key timed out",
         [] {
             // Stored with a timeout of 1 and then outlived by moving the clock 2000 ms; the value
             // 1 alone would connect the remote, as the last case shows.
             H_DATABASE_bUpdateEverythingU32(FCID("IBTR"), 1, P_NORMAL, D_UNKNOWN, nullptr, 1);
             L_CLOCK_vAdvanceTestClock(2000);
         },
         {"Remote", false}},
        {"a remote", [] { H_DATABASE_bUpdateValueU32(FCID("IBTR"), 1, P_NORMAL); }, {"Remote", true}},
    };
    for (const Case& c : cases) {
        // Starts each case from an empty database; otherwise the "IPFI" of one GPS case would
        // still be there in the next.
        H_DATABASE_vInit();
        T_ACC_vInitSupportedAccessories();
        c.keys();
        EXPECT_EQ(rowOf(c.row.name), c.row) << c.what;
    }
}

TEST_F(Accessories, TheGpsRowFollowsTheReceiverKind)
{
    H_DATABASE_bUpdateValueU32(FCID("IPFI"), 2, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("GPSC"), 5, P_NORMAL);
    EXPECT_EQ(rowOf("GPS + Heading Sensor"), (Row{"GPS + Heading Sensor", true}));
    // The old name must be gone: the receiver kind renames the row and does not add a second one.
    EXPECT_EQ(rowOf("GPS").name, "") << "one row, renamed";
    // The heading sensor goes; with a fix the row is the plain GPS again.
    H_DATABASE_bUpdateValueU32(FCID("GPSC"), 0, P_NORMAL);
    EXPECT_EQ(rowOf("GPS"), (Row{"GPS", true}));
    EXPECT_EQ(rows().size(), 9u);
}

TEST_F(Accessories, RegisteredAccessoriesJoinTheListByName)
{
    // A networked unit 5 with a name; one without; one named as a built-in.
    H_DATABASE_bUpdateEverythingU32(FCID("XA05"), 1, P_NORMAL, D_UNKNOWN, &s_apcPod, DB_TIMEOUT_NEVER);
    // Without a name it gets no row, and the one below shares the name of the built-in Radar and
    // adds none either. Nine built-in rows and "Depth Pod" make the 10 expected.
    H_DATABASE_bUpdateValueU32(FCID("XB07"), 1, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(FCID("XC00"), 1, P_NORMAL, D_UNKNOWN, &s_apcRadar, DB_TIMEOUT_NEVER);
    mail(CMD_ID_RUN_SYSTEM);
    const std::vector<Row> r = rows();
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0], (Row{"Depth Pod", false})) << "its unit is not online";
    EXPECT_EQ(r[1].name, "GPS");
    // In the store demonstration every networked unit counts as there.
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_POINT_OF_SALE, P_NORMAL);
    EXPECT_EQ(rowOf("Depth Pod"), (Row{"Depth Pod", true}));
    // A factory reset rebuilds the list, the registered ones included.
    mail(CMD_ID_RESET_POS);
    // Still nine built-in rows and one registered: the rebuild neither loses "Depth Pod" nor lists
    // it twice.
    EXPECT_EQ(rows().size(), 10u);
}

TEST_F(Accessories, SystemStatusShowsThePageUntilTheShutdown)
{
    H_DATABASE_bUpdateValueBoolean(FCID("SVAC"), FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    mail(CMD_ID_RUN_SYSTEM);
    EXPECT_EQ(u32("SVAC"), 0u) << "normal run leaves it";

    // In this state the same mail that left "SVAC" alone above sets it to 1, and the shutdown
    // brings back the 0 stored at the start.
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_DIAGNOSTIC, P_NORMAL);
    mail(CMD_ID_RUN_SYSTEM);
    EXPECT_EQ(u32("SVAC"), 1u);
    mail(CMD_ID_SHUTDOWN);
    EXPECT_EQ(u32("SVAC"), 0u) << "its value from before";
    H_DATABASE_bUpdateValueBoolean(FCID("SVAC"), TRUE, P_NORMAL);
    mail(CMD_ID_SHUTDOWN);
    mail(CMD_ID_RUN_SYSTEM);
    EXPECT_EQ(u32("SVAC"), 1u) << "after the shutdown only shutdown mails act";
}

TEST_F(Accessories, TheInventoryPage)
{
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_DIAGNOSTIC, P_NORMAL);
    // Connects GPS here and Temperature below, so the picture holds connected and unconnected
    // rows.
    H_DATABASE_bUpdateValueU32(FCID("IPFI"), 2, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("ITMP"), 18.5f, P_NORMAL);
    gt::TestBitmap screen(800, 600, 0x1234);
    WINDOW_SPECIFICATION spec = {};
    T_ACC_vDrawInventoryView(screen, &spec);
    gt::expectGolden(screen, "accessories/tests/golden", "acc_inventory");
}

TEST_F(Accessories, RowsOfTheTrollingMotorAndNetworkedAccessoriesShowTheirVersions)
{
    // A version is shown as thousands, a dot and three digits with leading zeros: 2050 gives
    // "2.050", and 65535, the largest a U16 holds, gives "65.535". For 0 the name stands alone.
    struct Case {
        U16 stevrin;
        const char* gateway;
        const char* stevrinRow;
    } cases[] = {
        {0, "NMEA2K Gateway v.1.234", "Stevrin"},
        {2050, "NMEA2K Gateway v.1.234", "Stevrin v.2.050"},
        {65535, "NMEA2K Gateway v.1.234", "Stevrin v.65.535"},
    };
    vInstallVersions(TRUE);
    for (const Case& c : cases) {
        s_u16Stevrin = c.stevrin;
        const std::vector<Row> r = rows();
        ASSERT_EQ(r.size(), 9u);
        // Fixed positions work because the version text does not move a row: the gateway stays
        // third and Stevrin eighth.
        EXPECT_EQ(r[2].name, c.gateway);
        EXPECT_EQ(r[7].name, c.stevrinRow);
        EXPECT_EQ(r[1].name, "Gyreview") << "a version of 0 is none";
        EXPECT_EQ(r[3].name, "Radar") << "rows without versions are not asked";
    }
    vInstallVersions(FALSE);
    // The version is gone as soon as the hook is: it is not kept in the list.
    EXPECT_EQ(rows()[2].name, "NMEA2K Gateway");
}

TEST_F(Accessories, ALanguageChangeSortsTheRowsByTheNewNames)
{
    H_DATABASE_bUpdateEverythingU32(FCID("XP00"), 1, P_NORMAL, D_UNKNOWN, &s_apcPlotter, DB_TIMEOUT_NEVER);
    mail(CMD_ID_RUN_SYSTEM);
    ASSERT_EQ(rows().size(), 10u);
    // The name's first character is upper-cased for the order only.
    struct Case {
        U32 language;
        std::string name;
        // Position among the 10 rows. "Heckplotter" follows GPS and Gyreview, so 2. "zonde" sorts
        // as "Zonde" behind Temperature, so 9. "aft" sorts as "Aft" ahead of GPS, so 0; by its
        // lower-case letter it would come last. The returned name keeps its own spelling.
        size_t position;
    } cases[] = {{1, "zonde", 9}, {3, "Heckplotter", 2}, {0, "Aft Plotter", 0}, {5, "aft", 0}, {2, "Zonde", 9}};
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueU32(FCID("SLNG"), c.language, P_NORMAL);
        // The stored language alone does not re-sort the list; this mail tells the task that the
        // key has changed.
        mail(CMD_ID_NEW_DATA, FCID("SLNG"));
        const std::vector<Row> r = rows();
        ASSERT_EQ(r.size(), 10u);
        EXPECT_EQ(r[c.position].name, c.name) << c.language;
        // The other nine must keep their order wherever the plotter's row goes.
        std::vector<std::string> builtIn;
        for (const Row& row : r)
            if (row.name != c.name)
                builtIn.push_back(row.name);
        EXPECT_EQ(builtIn, (std::vector<std::string>{"GPS", "Gyreview", "NMEA2K Gateway", "Radar", "Remote",
                                                     "Remote Dongle", "Speed", "Stevrin", "Temperature"}));
    }
}

TEST_F(Accessories, AUnitNumberOutsideTheUnitTableIsNone)
{
    // Units 45 and 99 are past the table: the rows go by their keys.
    H_DATABASE_bUpdateEverythingU32(FCID("XF45"), 1, P_NORMAL, D_UNKNOWN, &s_apcFar, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("XA99"), 1, P_NORMAL, D_UNKNOWN, &s_apcPod, DB_TIMEOUT_NEVER);
    mail(CMD_ID_RUN_SYSTEM);
    // Connected by the key's value of 1. "XA05" with the same value was not, because unit 5 is in
    // the table and was offline.
    EXPECT_EQ(rowOf("Far Sensor"), (Row{"Far Sensor", true}));
    EXPECT_EQ(rowOf("Depth Pod"), (Row{"Depth Pod", true}));
}

// The view task draws the page while the accessory task (the test's
// thread) writes the language, re-sorts the list for language after
// language, and now and then builds it anew. The drawing runs as the view
// task: a plain thread would be one owner with the test's thread to the
// store's mutex and read the language while it is being written.
TEST_F(Accessories, ThePageDrawnWhileTheLanguageChangesSeesWholeLists)
{
    H_DATABASE_bUpdateEverythingU32(FCID("XP00"), 1, P_NORMAL, D_UNKNOWN, &s_apcPlotter, DB_TIMEOUT_NEVER);
    mail(CMD_ID_RUN_SYSTEM);
    // Makes the drawing task call the version hooks too. Their variable is not written while that
    // task runs.
    vInstallVersions(TRUE);
    constexpr TASK VIEW_TASK = 5;
    std::atomic<bool> done{false};
    // Bad readings are counted in the drawing task and judged at the end by the test's thread.
    std::atomic<U32> badCounts{0};
    // The lambda uses done and badCounts by reference, so the task must have ended before this
    // test returns; the wait below sees to that.
    vt::startInTask(VIEW_TASK, [&] {
        gt::TestBitmap screen(800, 600, 0);
        WINDOW_SPECIFICATION spec = {};
        while (!done.load()) {
            T_ACC_vDrawInventoryView(screen, &spec);
            if (rows().size() != 10u)
                ++badCounts;
        }
    });
    // Languages 0 to 5 in turn, moving the plotter's row about. The rebuild comes at rounds 99,
    // 199 and so on to 1999, 20 times in all.
    for (U32 i = 0; i < 2000; ++i) {
        H_DATABASE_bUpdateValueU32(FCID("SLNG"), i % 6, P_NORMAL);
        mail(CMD_ID_NEW_DATA, FCID("SLNG"));
        // Now and then a factory reset rebuilds the whole list.
        if (i % 100 == 99)
            mail(CMD_ID_RESET_POS);
    }
    // Must come before the wait: the drawing loop ends on this flag alone.
    done = true;
    vt::waitTask(VIEW_TASK);
    EXPECT_EQ(badCounts.load(), 0u);
}

} // namespace
