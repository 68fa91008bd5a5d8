// The Ethernet task's tables and helpers in this process: the unit id, the
// unit name on a factory reset, the interface events and their alarms, the
// interface file and the restart commands under a unit root, and the
// readiness check and multicast groups in a namespace of their own.
#include "accessories/t_alarm.h"
#include "gmsg/gsocket.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_root.h"
#include "network/t_ethernet.h"
#include "network/tests/static_interfaces.h"
#include "store/h_database.h"
#include "system/t_startup_edit.h"
#include "testing/t_netns.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// setU32() takes this as "delete the entry and write nothing", and u32Of() starts from it, so a
// fetch that writes no value shows up as ABSENT.
constexpr U32 ABSENT = 0xDEAD0000;

// The entry is deleted first, so no value or priority left by an earlier case meets the new write.
// The reference to a five-character array makes a shorter key literal fail to compile.
void setU32(const char (&key)[5], U32 value, U32 priority = P_NVR)
{
    H_DATABASE_vDeleteEntry(FCID(key));
    if (value != ABSENT)
        H_DATABASE_bUpdateEverythingU32(FCID(key), value, priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

U32 u32Of(const char (&key)[5])
{
    U32 v = ABSENT;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

// Starts at 2, which is neither TRUE nor FALSE. If the fetch writes nothing, a check against
// either of them fails instead of passing by luck.
BOOLEAN boolOf(const char (&key)[5])
{
    BOOLEAN b = 2;
    H_DATABASE_bFetchBoolean(FCID(key), &b, nullptr, nullptr);
    return b;
}

// Calls the task's handler directly on the test's thread, so its effects can be checked on the
// next line. The mails come from H_MEMORY and the callers do not touch them again afterwards.
void mail(MSGHEADER* m) { T_ETHERNET_vHandleMail(m); }

void event(U32 e)
{
    auto* m = (MSG_ETHERNET_EVENT*)H_MEMORY_pvMalloc(sizeof(MSG_ETHERNET_EVENT));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_ETHERNET_EVENT;
    m->eEvent = e;
    mail(&m->header.msghdr);
}

// Empties the alarm mailbox without waiting. Each mail is copied before it is freed, and a second
// call straight after returns an empty list, so a call also serves to clear old alarms.
std::vector<ALARM_SET_MESSAGE> alarms()
{
    std::vector<ALARM_SET_MESSAGE> out;
    while (MSGHEADER* m = L_MBOX_Receive(ALARM_MAILBOX)) {
        out.push_back(*(ALARM_SET_MESSAGE*)m);
        H_MEMORY_vFree(m);
    }
    return out;
}

// The derived id is the low byte of "SEDU" above the low 16 bits of "SENU". 0xAB12 and 0x12345678
// give 0x12 << 16 | 0x5678 = 0x125678. When either part is not usable, "SMAC" stays at 1.
TEST(EthernetTask, TheUnitIdIsDerivedOnlyFromOneAndAUsableSerialAndDate)
{
    struct Case {
        U32 smac, senu, sedu, expect;
    } cases[] = {
        {0x123456, 20417, 0x1234, 0x123456},        // a real id is kept
        {1, 20417, 0x1234, 0x34 << 16 | 20417},     // 1 is derived
        {1, 0x12345678, 0xAB12, 0x12 << 16 | 0x5678},
        {1, 1, 0x1234, 1},                          // serial 1: not usable
        {1, 0, 0x1234, 1},
        {1, 0xFFFFFFFF, 0x1234, 1},
        {1, 20417, 0, 1},                           // no date
        {1, 20417, 0xFFFFFFFF, 1},
        {1, ABSENT, 0x1234, 1},
        {ABSENT, 20417, 0x1234, 0},                 // nothing: the default 0
    };
    // All three keys are set anew for each case, so a derived id from one case cannot be taken for
    // a real one in the next.
    for (const Case& c : cases) {
        setU32("SMAC", c.smac);
        setU32("SENU", c.senu);
        setU32("SEDU", c.sedu);
        T_ETHERNET_vHackInitialMACAddress();
        EXPECT_EQ(u32Of("SMAC"), c.expect) << std::hex << c.smac << " " << c.senu << " " << c.sedu;
    }
}

TEST(EthernetTask, AFactoryResetRenamesAUnitOnlyWhenTheUserNeverNamedIt)
{
    // No GPS receiver: one (left by another test) would be chosen as the
    // GPS source at once and take its bit out of "SSFB".
    setU32("GPSE", ABSENT);
    setU32("GPSI", ABSENT);
    setU32("SEDU", 201012);
    setU32("SEIU", 3);
    // Five digits on purpose. The default name has room for twelve characters, so 201012, 03 and
    // 20417 come out as "201012032041" with the final 7 cut off.
    setU32("SENU", 20417);
    char name[13];
    for (bool userNamed : {false, true}) {
        // "SSET" decides whether the reset may replace the name. "BOAT" is saved on both passes;
        // with "SSET" at 0 it still gives way to the default, so saving a name this way does not
        // count as the user's naming.
        setU32("SSET", userNamed ? 1 : 0, P_NORMAL);
        T_ETHERNET_vSaveUnitName("BOAT", P_NORMAL, THIS_UNIT_NAME);
        auto* m = (GENERIC_MESSAGE*)H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
        memset(m, 0, sizeof *m);
        m->Cmd = CMD_ID_RESET_POS;
        mail(&m->msghdr);
        T_ETHERNET_vGetUnitName(name, THIS_UNIT_NAME);
        EXPECT_STREQ(name, userNamed ? "BOAT" : "201012032041");
        // Checked on both passes, since these values come back on a reset whether or not the name
        // is kept.
        EXPECT_EQ(u32Of("SSFB"), 31u);
        EXPECT_EQ(u32Of("SN2D"), 0xFFFFFFFFu);
    }
}

// The default name: date, line and number, six, two and four wide. A unit
// the factory never numbered holds -1 in each key (the store's default) and
// reads as such; a key that cannot be read counts as 0.
TEST(EthernetTask, TheDefaultNameIsTheSerialWithUnsetPartsReadAsMinusOne)
{
    // Signs and zeros share the field width: -1 gives "-00001" in six, "-1" in two and "-001" in
    // four. The last case joins "201012", "-1" and "0007" to "201012-10007".
    struct Case {
        U32 sedu, seiu, senu;
        const char* name;
    } cases[] = {
        {201012, 3, 2041, "201012032041"},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "-00001-1-001"},
        {ABSENT, ABSENT, ABSENT, "000000000000"},
        {201012, 0xFFFFFFFF, 7, "201012-10007"},
    };
    char name[13];
    // With 0 here the defaults may overwrite the name in each round. Had the user named the unit,
    // the first name would stay and the later cases would compare against it.
    setU32("SSET", 0, P_NORMAL);
    for (const Case& c : cases) {
        setU32("SEDU", c.sedu);
        setU32("SEIU", c.seiu);
        setU32("SENU", c.senu);
        T_ETHERNET_vSetDefaults(TRUE);
        T_ETHERNET_vGetUnitName(name, THIS_UNIT_NAME);
        EXPECT_STREQ(name, c.name) << c.sedu << " " << c.seiu << " " << c.senu;
    }
}

TEST(EthernetTask, InterfaceEventsMoveIEIFAndRaiseTheirAlarms)
{
    // Alarms left by earlier tests would upset the count of one per event below.
    alarms();
    // DHCP down brings a static set-up straight back up.
    setU32("SIPD", 0, P_NORMAL);
    event(ETHERNET_EVENT_DHCP_UP);
    EXPECT_EQ(boolOf("IEIF"), TRUE);
    event(ETHERNET_EVENT_DHCP_DOWN);
    EXPECT_EQ(boolOf("IEIF"), TRUE);
    // With "SIPD" at 1 the set-up is dynamic and nothing brings the interface straight back, so
    // the same event now leaves "IEIF" FALSE. The cases below run with this setting too.
    setU32("SIPD", 1, P_NORMAL);
    event(ETHERNET_EVENT_DHCP_DOWN);
    EXPECT_EQ(boolOf("IEIF"), FALSE);

    // The alarm number is expected in the message's Priority field. The connection fault is the
    // odd one: it raises its alarm but leaves "IEIF" TRUE.
    struct Case {
        U32 event, alarm;
        const char* text;
        bool down;
    } cases[] = {
        {ETHERNET_EVENT_DHCP_ERROR, 19, "DHCP Error", true},
        {ETHERNET_EVENT_IP_CONFLICT, 20, "IP Address Conflict", true},
        {ETHERNET_EVENT_MAC_CONFLICT, 21, "MAC Address Conflict", true},
        {ETHERNET_EVENT_SETUP_ERROR, 22, "IP Setup Error", true},
        {ETHERNET_EVENT_CONNECTION_FAULT, 23, "Ethernet Connection Fault", false},
        {ETHERNET_EVENT_FATAL_ERROR, 24, "Fatal Ethernet Error", true},
    };
    for (const Case& c : cases) {
        // Brings "IEIF" back to TRUE first. Without it, a FALSE left by the case before would
        // satisfy the check, and the connection fault, which follows a set-up error, would find
        // the interface down already.
        event(ETHERNET_EVENT_DHCP_UP);
        event(c.event);
        EXPECT_EQ(boolOf("IEIF"), c.down ? FALSE : TRUE) << c.text;
        const std::vector<ALARM_SET_MESSAGE> got = alarms();
        // Stops the test here when the list is empty, because got[0] is read next. The count also
        // covers the DHCP_UP event above, which must raise no alarm.
        ASSERT_EQ(got.size(), 1u) << c.text;
        EXPECT_EQ(got[0].header.Cmd, (U32)CMD_ID_SET_ALARM);
        EXPECT_EQ((U32)got[0].Priority, c.alarm);
        EXPECT_STREQ(got[0].pMessageString, c.text);
        EXPECT_EQ(got[0].InitialToneID, TONE_GENERAL_ALERT);
        EXPECT_EQ(got[0].ReminderToneID, TONE_USE_CUSTOM);
        EXPECT_EQ(got[0].pFunctionAlarmCancel, nullptr);
    }
    event(ETHERNET_EVENT_NETLINK_UP);
    EXPECT_TRUE(alarms().empty());
}

TEST(EthernetTask, SavingAStaticSetUpWritesTheInterfaceFileAndRestartsEth0UnderTheRoot)
{
    const vt::TempRoot& root = vt::processRoot();
    L_ROOT_vMakeTree(); // as the unit does at start
    const std::string hostBefore = vt::readFile("/etc/network/interfaces");
    // The log is searched by text below, so commands from earlier tests must not be in it.
    std::remove(root.at("/tmp/commands.log").c_str());
    setU32("SIPD", 0, P_NORMAL);
    // Fills the last three octets of the hardware address. In "xx:xx:xx:0a:0b:0c" each octet takes
    // three characters with its colon, so substr(9) below starts at the fourth octet.
    setU32("SMAC", 0x0A0B0C, P_NORMAL);
    auto* m = (MSG_SAVE_IP_SETUP*)H_MEMORY_pvMalloc(sizeof(MSG_SAVE_IP_SETUP));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_SAVE_IP_SETUP;
    m->bChanged = TRUE;
    strcpy(m->sIPAddress, "10.0.0.5");
    strcpy(m->sSubnetMask, "255.255.255.0");
    strcpy(m->sDefaultGateway, "10.0.0.1");
    mail(&m->header.msghdr);
    char mac[18];
    T_STARTUP_EDIT_vFormatMACAddress(mac);
    EXPECT_EQ(std::string(mac).substr(9), "0a:0b:0c");
    EXPECT_EQ(vt::readFile(root.at("/etc/network/interfaces")),
              staticInterfacesText(std::string(mac)));
    const std::string log = vt::readFile(root.at("/tmp/commands.log"));
    const size_t down = log.find("/sbin/ifdown eth0"), up = log.find("/sbin/ifup eth0");
    ASSERT_NE(down, std::string::npos) << log;
    ASSERT_NE(up, std::string::npos) << log;
    // The interface has to go down before it comes up again; both commands being in the log is not
    // enough.
    EXPECT_LT(down, up);
    // The host's own file must read as it did at the start, which shows that the write went under
    // the test root.
    EXPECT_EQ(vt::readFile("/etc/network/interfaces"), hostBefore);

    // A dynamic set-up writes the dhcp line and no addresses.
    setU32("SIPD", 1, P_NORMAL);
    // Calls the writer directly instead of mailing a set-up. Real-looking addresses are passed so
    // the check below can show that a dynamic set-up leaves them out.
    T_ETHERNET_vHandleSaveNetworkInterfaceConfig(TRUE, "1.2.3.4", "5.6.7.8", "9.9.9.9", mac);
    const std::string text = vt::readFile(root.at("/etc/network/interfaces"));
    EXPECT_NE(text.find("auto eth0\niface eth0 inet dhcp\n\thwaddress ether "), std::string::npos) << text;
    EXPECT_EQ(text.find("1.2.3.4"), std::string::npos);
}

TEST(EthernetTask, GroupsFollowTheOwnAddressAndReadinessNeedsAnAddress)
{
    // Addresses are added and removed in a network namespace of the test's own, so the host's
    // interfaces stay as they are. Where that cannot be set up the test is skipped, not failed.
    vt::OwnNamespace ns("eth");
    if (!ns.ready())
        GTEST_SKIP() << "needs root and the ip tool";
    // Neither an interface chosen earlier in this process nor one named in the environment should
    // steer the lookups that follow.
    GSOCKET_vSetInterface(nullptr);
    unsetenv("VONDREL_NET_IF");
    ASSERT_TRUE(ns.addAddress("10.0.3.25/24"));
    ASSERT_TRUE(ns.run([] {
        EXPECT_EQ(T_ETHERNET_bIsAddressReady(), TRUE);
        EXPECT_EQ(boolOf("IERD"), TRUE);
        EXPECT_EQ(T_ETHERNET_bIsSystemInNetworkMode(), TRUE);
        char text[16];
        EXPECT_EQ(T_ETHERNET_vGetIPAddress(text), TRUE);
        EXPECT_STREQ(text, "10.0.3.25");
        const char* expect[] = {"239.0.3.25", "239.2.3.25", "239.2.3.25", "239.4.3.25", "239.9.3.25",
                                "239.9.3.25", "239.9.3.25", "239.1.3.25", "239.9.3.25"};
        for (U32 kind = 0; kind < 9; ++kind) {
            U32 group = 1;
            T_ETHERNET_vGetMulticastIpAddress(kind, &group);
            // The address is in network byte order, so on this little-endian layout its first
            // octet, 239, is the lowest byte.
            EXPECT_EQ(group & 0xFF, 239u);
            struct in_addr a{group};
            EXPECT_STREQ(inet_ntoa(a), expect[kind]) << kind;
        }
    }));
    // Up without an address: not ready, and the data mode stays.
    ASSERT_TRUE(ns.removeAddresses());
    ASSERT_TRUE(ns.run([] {
        EXPECT_EQ(T_ETHERNET_bIsAddressReady(), FALSE);
        EXPECT_EQ(boolOf("IERD"), FALSE);
        EXPECT_EQ(T_ETHERNET_bIsSystemInStandaloneMode(), FALSE);
        // Starts at 1 so that the 0 expected without an address must have been written by the
        // call.
        U32 group = 1;
        T_ETHERNET_vGetMulticastIpAddress(0, &group);
        EXPECT_EQ(group, 0u);
    }));
    // An address on "eth0:avahi" alone serves as well.
    ASSERT_TRUE(ns.addAddress("169.254.7.9/16", "eth0:avahi"));
    ASSERT_TRUE(ns.run([] {
        EXPECT_EQ(T_ETHERNET_bIsAddressReady(), TRUE);
        char text[16];
        EXPECT_EQ(T_ETHERNET_vGetIPAddress(text), TRUE);
        EXPECT_STREQ(text, "169.254.7.9");
    }));
}

} // namespace
