// The network source lists, the choice per tab with its saved keys, and
// the lost and not-found dialogs, driven through their calls in this
// process: the unit is 0x123456 named "HELM".
#include "network/t_ethernet_sources.h"

#include "graphics/color.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "network/t_ethbcast.h"
#include "network/t_ethernet.h"
#include "network/t_ethernet_menus.h"
#include "store/h_database.h"
#include "testing/t_task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises the source lists from three sides: adds and grays as the network reports them, choices
// that are written to the store, and dialogs answered by keys. A source enters through add or a
// gateway record, is looked up as a live entry with T_ETHERNET_psFindItem and chosen with
// T_ETHERNET_bSelectNetSource; list, names, dialog and u32Of then read back copies. Lists, dialogs
// and keys are shared by the process, so the fixture resets them before a test. Time is either
// passed in as a number or stepped on a held clock, so no test sleeps.
constexpr U32 OWN = 0x123456;
constexpr U32 FRONT = 0xAB0001;
// Marks a key that does not exist, for setU32 as well as u32Of. The tests also use it to remove a
// key and then show that a call did not write it again.
constexpr U32 ABSENT = 0xDEAD0000;

// Deletes before it writes, so ABSENT simply means stopping halfway. The unnamed namespace lets
// this file and the menu tests define helpers of the same name.
void setU32(const char (&key)[5], U32 value)
{
    H_DATABASE_vDeleteEntry(FCID(key));
    if (value != ABSENT)
        H_DATABASE_bUpdateEverythingU32(FCID(key), value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Leaves v at the sentinel when the fetch finds nothing, so a missing key fails an ordinary
// comparison without a separate check.
U32 u32Of(const char (&key)[5])
{
    U32 v = ABSENT;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

// Copies the entries, so it can be used while other calls change the list. Indexing the result
// needs a known size first; the tests assert the size where it is in doubt.
std::vector<NETSOURCE_ITEM> list(U32 k)
{
    std::vector<NETSOURCE_ITEM> out(NET_SOURCE_MAX_ENTRIES);
    out.resize(T_ETHERNET_u32CopyList(k, out.data(), NET_SOURCE_MAX_ENTRIES));
    return out;
}

// Keeps the order of the list, so comparing the result checks the sorting together with the
// contents.
std::vector<std::string> names(U32 k)
{
    std::vector<std::string> out;
    for (const NETSOURCE_ITEM& e : list(k))
        out.push_back(e.sourceName);
    return out;
}

// The model comes last here, though it is the second argument of the call, so that the many tests
// that don't care about it get 5.
void add(const char* name, U32 id, U32 type, U32 col3 = 3, U32 col4 = 0, BOOLEAN saved = FALSE, U32 model = 5)
{
    T_ETHERNET_vAddNetSource(name, model, col3, col4, id, type, saved);
}

// A gateway record: model, device name and serial, a line feed between.
std::vector<char> record(const std::string& text)
{
    // The zero fill terminates any text shorter than the record. Text that fills it completely
    // stays without a terminator, a case the splitting test below depends on.
    std::vector<char> r(NMEA2K_RECORD_BYTES, 0);
    memcpy(r.data(), text.data(), std::min(text.size(), r.size()));
    return r;
}

// Resets the lists, the saved choices and the dialogs, and gives the unit its id and name.
class Sources : public ::testing::Test {
protected:
    // The dialog table calls this again for each of its rows, so it also has to clear what an
    // earlier row left behind, such as an open setup screen or a dialog.
    void SetUp() override
    {
        for (FOURCHARID key : {FCID("SSFB"), FCID("SGPD"), FCID("GPSE"), FCID("GPSI"), FCID("SSEN"), FCID("ITXD"),
                               FCID("SSTS"), FCID("SGPP"), FCID("ELPM"), FCID("ENPM")})
            H_DATABASE_vDeleteEntry(key);
        setU32("SMAC", OWN);
        T_ETHERNET_vSaveUnitName("HELM", P_NORMAL, THIS_UNIT_NAME);
        T_ETHERNET_vInitializeControls();
        T_ETHERNET_vRemoveAllNetSources();
        T_ETHERNET_vClearSavedSelections();
        // An answered dialog keeps its slot until it is dismissed and is not shown again before
        // that. Without this loop an answer given in one test would suppress the dialog in the
        // next.
        for (int k = 0; k < 9; ++k)
            T_ETHERNET_vDismissDialog(k);
    }
    // The unit's own receivers and transducer are not left to other tests.
    void TearDown() override
    {
        for (FOURCHARID key : {FCID("GPSE"), FCID("GPSI"), FCID("SSTS"), FCID("SSFB")})
            H_DATABASE_vDeleteEntry(key);
        T_ETHERNET_vInitializeControls();
        T_ETHERNET_vRemoveAllNetSources();
    }
};

// Goes through the rules for adding in one run, and later blocks build on the entries of earlier
// ones. AFT and FRONT for example are still listed when the temperature sensor is added.
TEST_F(Sources, TheListTable)
{
    // A double add leaves one entry; the second only ungrays it.
    add("FRONT", FRONT, SONAR_SOURCE_2D, 3, 0, TRUE);
    ASSERT_EQ(list(0).size(), 1u);
    EXPECT_TRUE(list(0)[0].bGrayed) << "a remembered source enters grayed";
    add("FRONT", FRONT, SONAR_SOURCE_2D);
    ASSERT_EQ(list(0).size(), 1u);
    EXPECT_FALSE(list(0)[0].bGrayed);
    add("FRONT", FRONT, SONAR_SOURCE_2D, 3, 0, TRUE);
    EXPECT_FALSE(list(0)[0].bGrayed) << "a saved add does not gray what is there";

    // KV and FV of one unit and transducer are one entry of list 1.
    add("FRONT", FRONT, SONAR_SOURCE_KV, 9);
    add("FRONT", FRONT, SONAR_SOURCE_FV, 9);
    // Both kinds belong to the one imaging list, so the second add finds the first entry, and list
    // 2 stays empty.
    ASSERT_EQ(list(1).size(), 1u);
    EXPECT_TRUE(list(2).empty());

    // A transducer change replaces in place and keeps the choice.
    add("AFT", 0xAB0002, SONAR_SOURCE_2D, 3);
    // This is the live entry and not a copy, as the selection works on it. It is not used after
    // the next add, which may replace or move entries.
    NETSOURCE_ITEM* p = T_ETHERNET_psFindItem(0, FRONT, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(T_ETHERNET_bSelectNetSource(0, p, FALSE));
    add("FRONT", FRONT, SONAR_SOURCE_2D, 7);
    auto l0 = list(0);
    ASSERT_EQ(l0.size(), 2u);
    // AFT sorts before FRONT, so the replaced entry is at index 1 although it was added first.
    EXPECT_EQ(std::string(l0[1].sourceName), "FRONT");
    EXPECT_EQ(l0[1].eCol3Val, 7u);
    EXPECT_TRUE(l0[1].bSelected);
    EXPECT_EQ(u32Of("SN2D"), FRONT);
    // Bits 16 to 23 of the saved word hold the transducer. The value 7 shows that replacing a
    // chosen source also renews its saved description, not just the list entry.
    EXPECT_EQ(u32Of("S0NS") >> 16 & 0xFF, 7u) << "the choice is saved again";

    // Byte order of names, then a greater third column first.
    add("beta", 0xAB0010, SONAR_SOURCE_360);
    add("alpha", 0xAB0011, SONAR_SOURCE_360);
    add("Alpha", 0xAB0012, SONAR_SOURCE_360);
    add("alpha", 0xAB0013, SONAR_SOURCE_360, 5);
    // Capital letters have smaller codes, so Alpha precedes alpha. The two equal names are ordered
    // by the third column, 5 ahead of 3.
    EXPECT_EQ(names(3), (std::vector<std::string>{"Alpha", "alpha", "alpha", "beta"}));
    EXPECT_EQ(list(3)[1].eCol3Val, 5u);

    // A temperature sensor enters lists 4-7, the slot in bits 30-31.
    add("AFT", 0xAB0002, TEMP_SOURCE, 0);
    // One add produces four entries that share the unit id in the low 24 bits. The top two bits
    // count 0 to 3, so the entry in list 6 carries 2.
    for (U32 k = 4; k < 8; ++k) {
        auto l = list(k);
        ASSERT_EQ(l.size(), 1u) << k;
        EXPECT_EQ(l[0].id & 0xFFFFFF, 0xAB0002u);
        EXPECT_EQ(l[0].id >> 30, k - 4);
        EXPECT_STREQ(l[0].col3Str, "Transducer");
    }
    EXPECT_EQ(u32Of("ITMC"), 1u);
    // The sensor is in four lists, but one sensor is counted, so one temperature tab is offered.
    EXPECT_EQ(T_ETHERNET_u32GetNumTempTabs(), 1u);

    // Model 80 is 71 without text; the own id takes the own name.
    add("ANY", OWN | 0x1000000, GPS_SOURCE, 1, 3, FALSE, 80);
    auto l8 = list(8);
    ASSERT_EQ(l8.size(), 1u);
    EXPECT_EQ(l8[0].eModel, 71u);
    EXPECT_STREQ(l8[0].modelStr, "");
    EXPECT_STREQ(l8[0].sourceName, "HELM");
    EXPECT_STREQ(l8[0].col3Str, "Int.");

    // Graying an unknown id changes nothing; graying KV finds the FV entry.
    const auto before = list(1);
    // Despite its name the call removes nothing; it grays the matching entry. The transducer 9
    // exists in list 1, but with another unit, so no entry matches.
    T_ETHERNET_vDeleteNetSource(0xAB0099, 9, SONAR_SOURCE_KV);
    EXPECT_FALSE(list(1)[0].bGrayed);
    add("SIDE", 0xAB0020, SONAR_SOURCE_FV, 4);
    // Added as FV and reported gone as KV. The two kinds share list 1, so the entry is found by
    // unit and transducer.
    T_ETHERNET_vDeleteNetSource(0xAB0020, 4, SONAR_SOURCE_KV);
    for (const NETSOURCE_ITEM& e : list(1))
        EXPECT_EQ(e.bGrayed, e.id == 0xAB0020 ? TRUE : FALSE) << std::hex << e.id;
}

// Checks that the gateway's up and down reports act on a change of state, not on each report.
TEST_F(Sources, TheGatewayReportedDownTwiceGraysOnce)
{
    const auto r = record("GPS 19x\nHelm GPS\n0123");
    // The id is passed as 0 and the list makes one up itself, with FF in bits 8 to 15. Unlike an
    // ordinary remembered source, this one is not grayed although saved is TRUE.
    T_ETHERNET_vAddNetSource(r.data(), NET_SOURCE_MODEL_NMEA2K, 2, 4, 0, GPS_SOURCE, TRUE);
    auto l = list(8);
    ASSERT_EQ(l.size(), 1u);
    // The third part of the record becomes the source name and the second the model text; the
    // first part appears in neither.
    EXPECT_STREQ(l[0].sourceName, "0123");
    EXPECT_STREQ(l[0].modelStr, "Helm GPS");
    EXPECT_STREQ(l[0].col3Str, "NMEA2K");
    EXPECT_EQ((l[0].id & 0xFF00), 0xFF00u);
    EXPECT_FALSE(l[0].bGrayed);

    T_ETHERNET_vHandleNMEA2kNetSourceStatus(FALSE, 4);
    EXPECT_TRUE(list(8)[0].bGrayed);
    // Shows the entry again without going through the gateway status, so the recorded state is
    // still "down" when the next report arrives.
    T_ETHERNET_vNetsourceConnected(FCID("SNGP"), l[0].id);
    EXPECT_FALSE(list(8)[0].bGrayed);
    T_ETHERNET_vHandleNMEA2kNetSourceStatus(FALSE, 4);
    EXPECT_FALSE(list(8)[0].bGrayed) << "the same state again changes nothing";
    // Reporting "up" first makes the following "down" a change again, and that is what grays the
    // entry.
    T_ETHERNET_vHandleNMEA2kNetSourceStatus(TRUE, 0xFF);
    T_ETHERNET_vHandleNMEA2kNetSourceStatus(FALSE, 0xFF);
    EXPECT_TRUE(list(8)[0].bGrayed);
}

// The gateway menus taken away grey every gateway receiver; one that goes
// on delivering positions is shown again by its next position, also when
// the receiver's table never saw it fall silent.
TEST_F(Sources, AGatewayReceiverGreyedWhileDeliveringIsShownAgainByItsNextPosition)
{
    // The receivers' table belongs to another module and outlives the fixture, so the test resets
    // it at its start and at its end.
    T_ETHBCAST_vRestoreDefault();
    const auto r = record("GPS 19x\nHelm GPS\n0124");
    T_ETHERNET_vAddNetSource(r.data(), NET_SOURCE_MODEL_NMEA2K, 2, 4, 0, GPS_SOURCE, TRUE);
    ASSERT_EQ(list(8).size(), 1u);
    // Taken once and passed on with offsets, so the test controls the time between two positions
    // without waiting.
    const U32 u32Now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    T_ETHBCAST_vFollowGPS(r.data(), u32Now);
    EXPECT_FALSE(list(8)[0].bGrayed);

    T_ETHERNET_vHandleNMEA2kNetSourceStatus(FALSE, 0xFF);
    EXPECT_TRUE(list(8)[0].bGrayed);
    // 500 ms is far below the silence limit, so the table sees no gap. Showing the entry again
    // must therefore depend on its being gray, not on a change from silent to delivering.
    T_ETHBCAST_vFollowGPS(r.data(), u32Now + 500);
    EXPECT_FALSE(list(8)[0].bGrayed) << "a receiver that kept delivering stayed grey";
    T_ETHBCAST_vRestoreDefault();
}

// Each gateway receiver's state is its own: of three receivers, the two
// that fall silent together are both greyed, and each comes back with its
// own next position.
TEST_F(Sources, EveryGatewayReceiverThatFallsSilentIsGreyed)
{
    T_ETHBCAST_vRestoreDefault();
    const std::vector<char> r[3] = {record("GPS 19x\nHelm GPS\n0201"), record("GPS 19x\nBow GPS\n0202"),
                                    record("GPS 19x\nMast GPS\n0203")};
    // The fourth column differs per receiver: 0, 2 and 4.
    for (U32 i = 0; i < 3; ++i)
        T_ETHERNET_vAddNetSource(r[i].data(), NET_SOURCE_MODEL_NMEA2K, 2, 2 * i, 0, GPS_SOURCE, TRUE);
    ASSERT_EQ(list(8).size(), 3u);
    // Finds a receiver by its whole record, because the list is sorted and its order need not
    // follow the array. A receiver that is not listed fails the test by itself, since the false
    // returned would otherwise satisfy EXPECT_FALSE.
    const auto grey = [&](U32 i) {
        for (const NETSOURCE_ITEM& e : list(8))
            if (memcmp(e.nmea2kSourceInfo, r[i].data(), NMEA2K_RECORD_BYTES) == 0)
                return e.bGrayed == TRUE;
        ADD_FAILURE() << "receiver " << i << " is not listed";
        return false;
    };
    const U32 u32Now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    for (U32 i = 0; i < 3; ++i)
        T_ETHBCAST_vFollowGPS(r[i].data(), u32Now);

    // Only the third goes on: the first two are silent for over 5 s.
    T_ETHBCAST_vFollowGPS(r[2].data(), u32Now + ETHBCAST_GPS_SILENT_MS + 1000);
    EXPECT_TRUE(grey(0));
    EXPECT_TRUE(grey(1)) << "the second receiver to fall silent stayed shown";
    EXPECT_FALSE(grey(2));

    // The third receiver was heard 500 ms before this, so it does not fall silent, and the first
    // has to stay gray until its own position comes.
    T_ETHBCAST_vFollowGPS(r[1].data(), u32Now + ETHBCAST_GPS_SILENT_MS + 1500);
    EXPECT_TRUE(grey(0));
    EXPECT_FALSE(grey(1)) << "a receiver back is shown again";
    T_ETHBCAST_vFollowGPS(r[0].data(), u32Now + ETHBCAST_GPS_SILENT_MS + 2000);
    EXPECT_FALSE(grey(0)) << "a receiver back is shown again";
    T_ETHBCAST_vRestoreDefault();
}

TEST_F(Sources, GatewayRecordsAreSplitInsideTheir64BytesOrRefused)
{
    // The two long rows differ by one byte. 30 letters, a line feed, 30 letters and a line feed
    // take bytes 0 to 61. With "12" the text fills bytes 62 and 63 and leaves no terminator; with
    // "1" byte 63 is still zero.
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {"M\nD\n1", true},
        {"M\nD", false},                       // one line feed
        {"MD1", false},                        // none
        {std::string(30, 'm') + "\n" + std::string(30, 'd') + "\n" + "12", false}, // no terminator inside
        {std::string(30, 'm') + "\n" + std::string(30, 'd') + "\n" + "1", true},    // terminator at byte 63
    };
    // Accepted records stay in the list from row to row, so the size grows by one for an accepted
    // row and must stand still for a refused one.
    size_t expected = 0;
    for (const Case& c : cases) {
        const auto r = record(c.text);
        T_ETHERNET_vAddNetSource(r.data(), NET_SOURCE_MODEL_NMEA2K, 2, 1, 0, GPS_SOURCE, TRUE);
        expected += c.accepted ? 1 : 0;
        EXPECT_EQ(list(8).size(), expected) << c.text;
    }
    // A zero third column or an invalid kind is refused as well.
    const auto r = record("M\nD\n1");
    T_ETHERNET_vAddNetSource(r.data(), NET_SOURCE_MODEL_NMEA2K, 0, 1, 0, GPS_SOURCE, TRUE);
    T_ETHERNET_vAddNetSource(r.data(), NET_SOURCE_MODEL_NMEA2K, 2, 1, 0, INVALID_SOURCE, TRUE);
    EXPECT_EQ(list(8).size(), expected);
}

TEST_F(Sources, AFullListRefusesAndCountsFurtherAdds)
{
    // The counter runs on for the whole process, so only the difference from here on says
    // something about this test.
    const U32 refused = T_ETHERNET_u32GetRefusedAdds();
    // Starting at 100 keeps the first names three digits long and distinct; the last five adds
    // meet a full list.
    for (U32 i = 0; i < NET_SOURCE_MAX_ENTRIES + 5; ++i)
        add(("U" + std::to_string(100 + i)).c_str(), 0xAC0000 + i, SONAR_SOURCE_2D);
    EXPECT_EQ(list(0).size(), NET_SOURCE_MAX_ENTRIES);
    EXPECT_EQ(T_ETHERNET_u32GetRefusedAdds() - refused, 5u);
    // The id is already listed, so the add needs no free place and is not counted as refused.
    add("U100", 0xAC0000, SONAR_SOURCE_2D, 3, 0, TRUE);
    EXPECT_EQ(T_ETHERNET_u32GetRefusedAdds() - refused, 5u) << "a known source is still refreshed";
}

// The last argument of the selection tells a key press from a call by the program: FALSE on the
// chosen entry does nothing, TRUE toggles it off. The return value says whether something changed.
TEST_F(Sources, TheSelectionTable)
{
    // Re-selecting without a press changes and saves nothing; a press on
    // the chosen entry clears the choice.
    add("FRONT", FRONT, SONAR_SOURCE_2D, 3, 1);
    NETSOURCE_ITEM* p = T_ETHERNET_psFindItem(0, FRONT, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(T_ETHERNET_bSelectNetSource(0, p, FALSE));
    EXPECT_EQ(u32Of("SN2D"), FRONT);
    // The word packs to 0x05030100: model 5, transducer 3, flag 1 and kind 0, from the top byte
    // down.
    EXPECT_EQ(u32Of("S0NS"), 5u << 24 | 3u << 16 | 1u << 8 | 0u) << "model, transducer, frequency flag, kind";
    EXPECT_EQ(u32Of("YST1"), 3u);
    char acName[13];
    // Index 0 reads the name of the source chosen on tab 0, while THIS_UNIT_NAME reads the unit's
    // own name.
    T_ETHERNET_vGetUnitName(acName, 0);
    EXPECT_STREQ(acName, "FRONT") << "the name under SEN0-SEN2";
    // Deleting the key makes a write visible. If the next call saved the same id again, the value
    // alone could not show it.
    setU32("SN2D", ABSENT);
    EXPECT_FALSE(T_ETHERNET_bSelectNetSource(0, p, FALSE));
    EXPECT_EQ(u32Of("SN2D"), ABSENT);
    EXPECT_TRUE(T_ETHERNET_bSelectNetSource(0, p, TRUE));
    EXPECT_EQ(u32Of("SN2D"), NET_NO_SELECTION);
    EXPECT_EQ(u32Of("S0NS"), NET_NO_SELECTION);
    EXPECT_FALSE(list(0)[0].bSelected);

    // FV on "Adv.": the FV keys, KV cleared, the transducer keys follow.
    add("SIDE", 0xAB0020, SONAR_SOURCE_FV, 9, 1);
    // Set beforehand so that there is a KV choice to clear. Otherwise the check for
    // NET_NO_SELECTION further down could not tell clearing from a key that held it already.
    setU32("SNDI", 0xAB0020);
    p = T_ETHERNET_psFindItem(1, 0xAB0020, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(T_ETHERNET_bSelectNetSource(1, p, FALSE));
    EXPECT_EQ(u32Of("SNSI"), 0xAB0020u);
    // For the imaging kinds the second byte repeats the transducer where 2D has its flag:
    // 0x05090902 with transducer 9 and kind 2.
    EXPECT_EQ(u32Of("S2NS"), 5u << 24 | 9u << 16 | 9u << 8 | 2u) << "the transducer twice for imaging";
    EXPECT_EQ(u32Of("SNDI"), NET_NO_SELECTION);
    // "YST3" takes the transducer of an FV choice and "YST2" falls to 0, in step with "SNSI" being
    // set and "SNDI" cleared.
    EXPECT_EQ(u32Of("YST3"), 9u);
    EXPECT_EQ(u32Of("YST2"), 0u);
    ETH_TAB_MENU_CTRL tab;
    T_ETHERNET_vGetTab(1, &tab);
    EXPECT_EQ(tab.typeData, (U32)SONAR_SOURCE_FV) << "the Adv. tab follows the imaging kind";

    // The internal GPS: its id to SNGP, 7 to SGPP.
    setU32("GPSI", 1);
    T_ETHERNET_vSetupLocalGPSSources();
    p = T_ETHERNET_psFindItem(8, OWN | 0x1000000, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(T_ETHERNET_bSelectNetSource(8, p, FALSE));
    EXPECT_EQ(u32Of("SNGP"), OWN | 0x1000000);
    EXPECT_EQ(u32Of("SGPP"), 7u);
}

// Two situations on one held clock: remote sources that have to wait out a delay, then an own
// source that is chosen at once.
TEST_F(Sources, AfterAFactoryResetTheFirstRemoteSourceIsChosenTwoSecondsLater)
{
    L_CLOCK_vHoldTestClock(TRUE);
    // 31 sets bits 0 to 4. The first 2D add takes bit 0 and leaves 30, so the other kinds still
    // wait for their first source.
    setU32("SSFB", 31);
    add("FRONT", FRONT, SONAR_SOURCE_2D);
    EXPECT_EQ(u32Of("SSFB"), 30u) << "the 2D bit is consumed";
    add("AFT", 0xAB0002, SONAR_SOURCE_2D);
    T_ETHERNET_vHandleFirstStartTimeouts();
    EXPECT_EQ(u32Of("SN2D"), NET_NO_SELECTION) << "not yet";
    // 1999 ms is still too early and one more makes the full 2000, so the limit is tested from
    // both sides.
    L_CLOCK_vAdvanceTestClock(1999);
    T_ETHERNET_vHandleFirstStartTimeouts();
    EXPECT_EQ(u32Of("SN2D"), NET_NO_SELECTION);
    L_CLOCK_vAdvanceTestClock(1);
    T_ETHERNET_vHandleFirstStartTimeouts();
    // FRONT came first, but AFT sorts ahead of it. The choice is made when the time is up and not
    // remembered from the first add.
    EXPECT_EQ(u32Of("SN2D"), 0xAB0002u) << "the head of the list by then";

    // An own source that comes first is chosen at once; a later remote
    // one is not.
    T_ETHERNET_vInitializeControls();
    T_ETHERNET_vRemoveAllNetSources();
    T_ETHERNET_vClearSavedSelections();
    setU32("SSFB", 31);
    T_ETHERNET_vSetupLocalSonarSources(); // no sonar: nothing added, the own id is known
    add("HELM", OWN, SONAR_SOURCE_360, 16, 1);
    EXPECT_EQ(u32Of("S360"), OWN);
    add("BOW", 0xAB0003, SONAR_SOURCE_360);
    // Well beyond the two seconds, so a pending choice for BOW would have come due by now.
    L_CLOCK_vAdvanceTestClock(5000);
    T_ETHERNET_vHandleFirstStartTimeouts();
    EXPECT_EQ(u32Of("S360"), OWN);
    // A clock left on hold would stop the time for tests that follow. The checks above are EXPECT
    // and not ASSERT, so a failing one does not skip this line.
    L_CLOCK_vResetTestClock();
}

// Emptying the lists while keeping the keys imitates a restart. The entry then has to come back
// from the saved id, description and name alone.
TEST_F(Sources, ARememberedSourceRestoresGrayedAndChosen)
{
    add("FRONT", FRONT, SONAR_SOURCE_2D, 3, 1);
    ASSERT_TRUE(T_ETHERNET_bSelectNetSource(0, T_ETHERNET_psFindItem(0, FRONT, 0), FALSE));
    setU32("S3NS", 0x05031000); // kind byte 0 on the 360 tab: refused
    setU32("S360", FRONT);
    // A restart: the keys stay, the lists start empty.
    T_ETHERNET_vInitializeControls();
    T_ETHERNET_vRemoveAllNetSources();
    // Rebuilds the list entries from the saved keys. The 360 key is refused because its kind does
    // not belong on that tab, so list 3 stays empty.
    T_ETHERNET_vSetupNetworkMenus();
    auto l = list(0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_STREQ(l[0].sourceName, "FRONT");
    EXPECT_TRUE(l[0].bGrayed);
    EXPECT_TRUE(l[0].bSelected);
    EXPECT_EQ(l[0].eCol3Val, 3u);
    EXPECT_TRUE(list(3).empty());
    // The network reports it: ungrayed, still chosen.
    add("FRONT", FRONT, SONAR_SOURCE_2D, 3, 1);
    // The report finds the restored entry by its id and clears just the gray mark; the choice is
    // kept without a new selection.
    EXPECT_FALSE(list(0)[0].bGrayed);
    EXPECT_TRUE(list(0)[0].bSelected);
}

TEST_F(Sources, TheSonarRestoreSetsTheBitOfTheRestoredKind)
{
    // Looks for the first transducer whose sources include bit 0, the 2D bit, so the test does not
    // depend on a fixed type number. The assertion below stops the test if the search ran to 19
    // without a match.
    U8 u8Transducer = 0;
    while (u8Transducer < 19 && (S_TRANSDUCER_u32GetSonarSources(u8Transducer) & 1) == 0)
        ++u8Transducer;
    ASSERT_LT(u8Transducer, 19);
    setU32("SSTS", u8Transducer);
    setU32("ELPM", 0);
    T_ETHERNET_vSetupLocalSonarSources(); // no sonar on: the own id only
    add("HELM", OWN, SONAR_SOURCE_2D, u8Transducer, 1);
    ASSERT_TRUE(T_ETHERNET_bSelectNetSource(0, T_ETHERNET_psFindItem(0, OWN, 0), FALSE));
    // Starts with bits set on purpose: a result of 1 shows that the call replaces the mask and
    // does not add to it.
    U32 u32Mask = 0xFF;
    T_ETHERNET_vRestoreSavedSonarSource(&u32Mask);
    EXPECT_EQ(u32Mask, 1u) << "an own 2D choice: bit 0";
    EXPECT_EQ(u32Of("ELPM"), 1u);
}

// Returns a copy of one slot, zeroed beforehand. The slot number equals the list number: 0 for 2D,
// 1 for imaging, 8 for GPS.
ETH_DIALOG_CTRL dialog(int k)
{
    ETH_DIALOG_CTRL d{};
    T_ETHERNET_vGetDialog(k, &d);
    return d;
}

// Hands over a key without looking at the click. It runs in the caller's task, which the last test
// uses to answer dialogs from a task of its own.
void key(U32 mask, CURSOR_POSITION cursor = CURSOR_UP)
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = mask;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = cursor;
    T_ETHERNET_vHandleKeys(&m);
}

// The number of other sources decides the question. One is offered by name, several lead to the
// first in the list and open the setup screen, none leaves just "Turn Off".
TEST_F(Sources, TheDialogTable)
{
    const U32 LOST = 0xAB0009;
    // A null chosen means that "Yes" picks nothing new, and the lost source is still marked. In
    // the row with three names BOW wins by sorting, although PORT was added first.
    struct Case {
        const char* what;
        std::vector<const char*> others; // other units' 2D sources besides the lost one
        const char* question;
        const char* chosen; // after "Yes"
        bool setup;         // the Network Source Setup screen asked for
    } cases[] = {
        {"one other", {"FRONT"}, "Switch to FRONT?", "FRONT", false},
        {"three others", {"PORT", "BOW", "STERN"}, "Switch to a different source?", "BOW", true},
        {"none", {}, "Turn Off", nullptr, false},
    };
    for (const Case& c : cases) {
        SetUp();
        add("LOST", LOST, SONAR_SOURCE_2D);
        ASSERT_TRUE(T_ETHERNET_bSelectNetSource(0, T_ETHERNET_psFindItem(0, LOST, 0), FALSE));
        U32 id = 0xAB0100;
        for (const char* name : c.others)
            add(name, id++, SONAR_SOURCE_2D);
        // The row before may have left the setup screen open, so this confirms that SetUp closed
        // it; the menu state after the answer would mean nothing otherwise.
        ASSERT_EQ(T_ETHERNET_eGetMenuState(), ETH_MENU_NONE);
        T_ETHERNET_vShowDialog(DIA_SONAR_2D_SOURCE_LOST_TYPE, LOST);
        ETH_DIALOG_CTRL d = dialog(0);
        EXPECT_STREQ(d.sText1, "2D Sonar Source lost.") << c.what;
        EXPECT_STREQ(d.sText2, c.question) << c.what;
        EXPECT_TRUE(d.bShown) << c.what;
        EXPECT_EQ(T_ETHERNET_eGetDialogState(), NET_DIALOG_SHOWN);
        EXPECT_TRUE(T_ETHERNET_psFindItem(0, LOST, 0)->bGrayed) << c.what << ": the faulted unit grays first";
        // The grayed source does not count as active, so with no other unit in the list the tab
        // has nothing to offer.
        EXPECT_EQ(T_ETHERNET_bNoSourceActive(0), c.others.empty() ? TRUE : FALSE) << c.what;

        // East answers "Yes"; west and exit answer "No", as the next test uses them.
        key(KEY_CURSOR, CURSOR_EAST);
        std::string chosen;
        for (const NETSOURCE_ITEM& e : list(0))
            if (e.bSelected)
                chosen = e.sourceName;
        EXPECT_EQ(chosen, c.chosen ? c.chosen : "LOST") << c.what;
        EXPECT_EQ(T_ETHERNET_eGetMenuState(), c.setup ? TAB_SELECT : ETH_MENU_NONE) << c.what;
        EXPECT_EQ(T_ETHERNET_nGetNextDialog(), -1);
        EXPECT_EQ(T_ETHERNET_eGetDialogState(), NET_DIALOG_HIDDEN);
    }
}

TEST_F(Sources, DialogsShowLowestListFirstAndAnAnsweredOneWaitsForItsDismissal)
{
    add("FRONT", FRONT, SONAR_SOURCE_2D);
    add("FRONT", FRONT, GPS_SOURCE, 0, 3);
    T_ETHERNET_vShowDialog(DIA_GPS_SOURCE_LOST, 0xFFFFFFFF);
    T_ETHERNET_vShowDialog(DIA_SONAR_2D_SOURCE_LOST_TYPE, 0xFFFFFFFF);
    // The types 0 and DIALOG_TYPES lie just outside the valid range at either end. They must leave
    // the slots alone, so the next dialog is still the 2D one.
    T_ETHERNET_vShowDialog(0, 0xFFFFFFFF);
    T_ETHERNET_vShowDialog(DIALOG_TYPES, 0xFFFFFFFF);
    EXPECT_EQ(T_ETHERNET_nGetNextDialog(), 0) << "2D before GPS";
    key(KEY_EXIT); // "No"
    EXPECT_EQ(T_ETHERNET_nGetNextDialog(), 8);
    EXPECT_EQ(T_ETHERNET_eGetDialogState(), NET_DIALOG_SHOWN);
    // The 2D slot was answered with "No" but not dismissed, so showing it again has no effect and
    // GPS stays in front.
    T_ETHERNET_vShowDialog(DIA_SONAR_2D_SOURCE_LOST_TYPE, 0xFFFFFFFF);
    EXPECT_EQ(T_ETHERNET_nGetNextDialog(), 8) << "an answered dialog is not shown again";
    key(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(T_ETHERNET_nGetNextDialog(), -1);
    EXPECT_EQ(list(8)[0].bSelected, FALSE) << "No chooses nothing";
    // Dismissal by message type frees the slot that the type belongs to; from then on the same
    // dialog can be raised again.
    T_ETHERNET_vDismissDialogByMessage(DIA_SONAR_2D_SOURCE_LOST_TYPE);
    T_ETHERNET_vShowDialog(DIA_SONAR_2D_SOURCE_LOST_TYPE, 0xFFFFFFFF);
    EXPECT_EQ(T_ETHERNET_nGetNextDialog(), 0) << "shown again once dismissed";
}

// A side-looking loss uses slot 1 and the list shared by the imaging kinds. "Yes" therefore saves
// the choice under "SNSI", the key for an FV source.
TEST_F(Sources, AnImagingDialogOffersTheImagingList)
{
    add("SIDE", 0xAB0020, SONAR_SOURCE_FV, 9);
    T_ETHERNET_vShowDialog(12, 0xFFFFFFFF); // side-looking lost
    EXPECT_STREQ(dialog(1).sText1, "Advanced Sonar Source lost.");
    EXPECT_STREQ(dialog(1).sText2, "Switch to SIDE?");
    key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(u32Of("SNSI"), 0xAB0020u);
}

TEST_F(Sources, ASourceAddedAfterTurnOffShowsTheNotFoundDialog)
{
    // List 8 is empty at this point, so the dialog can offer nothing but "Turn Off".
    T_ETHERNET_vShowDialog(DIA_GPS_SOURCE_LOST, 0xFFFFFFFF);
    EXPECT_STREQ(dialog(8).sText2, "Turn Off");
    key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(T_ETHERNET_nGetNextDialog(), -1);
    // No dialog is requested here. The add itself raises it, because the user had turned the
    // missing source off, and its text says "not found" where the first one said "lost".
    add("FRONT", FRONT, GPS_SOURCE, 0, 3);
    EXPECT_EQ(T_ETHERNET_nGetNextDialog(), 8);
    EXPECT_STREQ(dialog(8).sText1, "GPS Source not found.");
    EXPECT_STREQ(dialog(8).sText2, "Switch to FRONT?");
    EXPECT_FALSE(T_ETHERNET_bNoSourceActive(8));
}

TEST_F(Sources, TheDialogBox)
{
    // This fixture does not choose a font set, so a test that paints has to do it before the
    // painter runs.
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    add("FRONT", FRONT, SONAR_SOURCE_2D);
    T_ETHERNET_vShowDialog(DIA_SONAR_2D_SOURCE_LOST_TYPE, 0xFFFFFFFF);
    gt::TestBitmap screen(800, 600, gCOLOR_pcolColorTable[0]);
    T_ETHERNET_vDrawDialogMenu(screen, nullptr);
    gt::expectGolden(screen, "network/tests/golden", "lost_dialog");
    // Without a shown slot the painter draws nothing and the dialog goes.
    T_ETHERNET_vHandleNetworkDialog(FALSE);
    // Removes the pixels of the first painting, so whatever is found afterwards comes from the
    // second call.
    screen.clear();
    T_ETHERNET_vDrawDialogMenu(screen, nullptr);
    EXPECT_TRUE(screen.drawn().empty());
}

// The SLP client adds and grays, the Ethernet task shows and answers
// dialogs, the view task paints: each in its own task at once (kernel
// mutexes are held by tasks, not by plain threads).
TEST_F(Sources, AddsGraysAnswersAndThePainterInThreeThreads)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    // Set by the adding task once it is through; the other two loop until then. It is atomic
    // because three tasks share it without a lock.
    std::atomic<bool> stop{false};
    vt::startInTask(54, [&] {
        // Even rounds add GPS sources and odd ones 2D sources. As i % 6 keeps the parity of i, U0,
        // U2 and U4 go to list 8 and U1, U3 and U5 to list 0, and the same few entries are added
        // and grayed again and again.
        for (U32 i = 0; i < 300; ++i) {
            const U32 id = 0xAB0100 + i % 6;
            add(("U" + std::to_string(i % 6)).c_str(), id, i % 2 ? SONAR_SOURCE_2D : GPS_SOURCE, 0, i % 3);
            T_ETHERNET_vDeleteNetSource(id, 0, i % 2 ? SONAR_SOURCE_2D : GPS_SOURCE);
        }
        stop = true;
    });
    vt::startInTask(43, [&] {
        while (!stop) {
            // 0xAB0101 is U1, one of the 2D units the first task is adding at that moment, so
            // graying from the dialog and from the delete meet on one entry.
            T_ETHERNET_vShowDialog(DIA_SONAR_2D_SOURCE_LOST_TYPE, 0xAB0101);
            T_ETHERNET_vShowDialog(DIA_GPS_SOURCE_LOST, 0xFFFFFFFF);
            key(KEY_CURSOR, CURSOR_EAST);
            key(KEY_EXIT);
            // Frees both slots, since an answered dialog would not be shown again and later rounds
            // would have nothing to answer.
            T_ETHERNET_vDismissDialog(0);
            T_ETHERNET_vDismissDialog(8);
        }
    });
    vt::startInTask(5, [&] {
        // Belongs to this task alone; what the painter shares with the others is the dialog and
        // list state.
        gt::TestBitmap screen(800, 600);
        while (!stop)
            T_ETHERNET_vDrawDialogMenu(screen, nullptr);
    });
    // The tasks hold references to stop on this stack frame, so the test must not return before
    // they have ended.
    for (TASK t : {54, 43, 5})
        vt::waitTask(t);
    // Which dialogs were seen depends on timing and is not checked. What has to hold is that
    // repeated adds made no duplicates beyond the six ids.
    EXPECT_LE(list(0).size(), 6u);
    EXPECT_LE(list(8).size(), 6u);
}

} // namespace
