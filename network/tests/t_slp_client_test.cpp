// The SLP client task driven through its calls in this process: the unit
// is 0x123456 named "HELM" at 10.0.0.1. A scripted SLP (registrations kept
// in a map, searches answered from per-type lists) stands in for the
// network, except where the library's own agent on loopback is the point.
#include "network/t_slp_client.h"

#include "gmsg/gsocket.h"
#include "gmsg/u_gmsg.h"
#include "gmsg/u_netsource.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "network/t_ethernet.h"
#include "network/t_ethernet_sources.h"
#include "network/t_slp_client_connect.h"
#include "nmea/t_nmea.h"
#include "slp/slp_config.h"
#include "slp/slp_sa.h"
#include "sonar/dsp/s_transducer.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A unit id is the low 24 bits of the unit's MAC address: 0x123456 appears as the last three
// octets, 12:34:56, of OWN_MAC. The constants have to agree, because the tests compare formatted
// strings with OWN_MAC after storing only OWN in the database.
constexpr U32 OWN = 0x123456;
constexpr U32 OWN_ADDRESS = 10 | 1u << 24; // 10.0.0.1
constexpr const char* OWN_MAC = "02:56:44:12:34:56";

// ---- The scripted SLP ----

struct Script {
    // Answer of ready(). Setting it to FALSE in the middle of a test plays the network going down,
    // after which the task starts over.
    bool addressReady = true;
    bool hasAddress = true;
    // Makes serv() report this unit as the radar master, which is the condition for offering
    // radarMaster.
    bool isServ = false;
    // A map, so registering the same name and instance again replaces the attributes. How often
    // something was registered can be read only from the log.
    std::map<std::string, std::string> registered; // "name/instance" -> attributes
    std::set<std::string> refuse;                  // names whose registration is refused
    std::map<std::string, std::vector<std::string>> lists; // full type -> attribute lists
    std::vector<std::string> log;                  // "+name/instance", "-name/instance"
    // Counts calls of search(). A test can compare two readings to show that no discovery ran in
    // between.
    int searches = 0;
    // Handed to the task unchanged by externalTimeout(). With GPSE set, 12 still counts as fresh
    // external GPS data and 13 does not.
    int externalTimeout = 0;
};
// The one script that the functions below share. They are plain functions in a call table and
// carry no context of their own, so each test gets a new Script in SetUp, and some tests assign
// another one halfway.
Script g;

// The handle only has to be non-null. The other scripted calls ignore it and use g directly.
SERVICE_HANDLE openSlp() { return (SERVICE_HANDLE)&g; }
void closeSlp(SERVICE_HANDLE) {}
// A null instance turns into an empty one, giving "name/" with nothing after the slash, so
// registering and withdrawing with null still meet at the same key.
std::string key(const char* name, const char* instance) { return std::string(name) + "/" + (instance ? instance : ""); }
BOOLEAN reg(SERVICE_HANDLE, const char* name, const char* instance, const GMSG_ADDRESS*, const char* attrs)
{
    // A refusal returns before the log is written, so a "+" line stands for an accepted
    // registration and not for a mere attempt.
    if (g.refuse.count(name))
        return FALSE;
    g.registered[key(name, instance)] = attrs;
    g.log.push_back("+" + key(name, instance));
    return TRUE;
}
BOOLEAN dereg(SERVICE_HANDLE, const char* name, const char* instance, const GMSG_ADDRESS*)
{
    // Logged before the erase and whether or not the service was there. A count of exactly one "-"
    // line therefore shows that the task did not withdraw the same service again later, which the
    // map alone could not tell.
    g.log.push_back("-" + key(name, instance));
    return g.registered.erase(key(name, instance)) ? TRUE : FALSE;
}
BOOLEAN search(SERVICE_HANDLE, const char* type, void (*each)(const char*, void*), void* pv)
{
    ++g.searches;
    for (const std::string& s : g.lists[type])
        each(s.c_str(), pv);
    return TRUE;
}
BOOLEAN ready() { return g.addressReady; }
BOOLEAN local(U32* p)
{
    *p = OWN_ADDRESS;
    // The address is written even when the answer is FALSE, so a caller has to go by the return
    // value and not by the content of *p.
    return g.hasAddress;
}
BOOLEAN serv(U32* p)
{
    *p = OWN_ADDRESS;
    return g.isServ;
}
int externalTimeout() { return g.externalTimeout; }
// The initializer is positional: the order here has to follow the members of SLP_CLIENT_CALLS.
// Where two neighbours share a signature, as local and serv do, swapping them would still compile.
const SLP_CLIENT_CALLS kScripted = {openSlp, closeSlp, reg, dereg, search, ready, local, serv, externalTimeout};

// The parameter is a reference to an array of five characters, four plus the terminating null, so
// a key literal of another length does not compile. Keys that arrive as pointers go through setKey
// further down.
void setU32(const char (&k)[5], U32 v)
{
    H_DATABASE_bUpdateEverythingU32(FCID(k), v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// A peer's entry as SLP hands it over.
std::string peer(const char* service, const char* instance, const char* address, U32 port, const std::string& rest)
{
    // The four leading attributes come in the order that the library itself uses, as the loopback
    // test at the end of this group shows. A comma follows the port in any case, so rest is
    // expected to hold at least one attribute.
    return std::string("(service=") + service + "),(instance=" + instance + "),(address=" + address + "),(port=" +
           std::to_string(port) + ")," + rest;
}
std::string sonarRest(const char* name, U32 model, const char* mac, U32 transducer, U32 beams)
{
    return std::string("(unitname=") + name + "),(unitmodel=" + std::to_string(model) + "),(transducer=" +
           std::to_string(transducer) + "),(transducer-beams=" + std::to_string(beams) + "),(macaddress=" + mac +
           "),(supported-beams=1),(multicastaddress=239.0.0.2)";
}

// Every entry offered (not grayed) of every list as "type:name:col3", for
// one kind or all.
std::vector<std::string> listed(int type = -1)
{
    // The same source can stand in several of the nine lists. The set drops repeats while the
    // vector keeps the order of first appearance, so the tests can compare the result with a
    // literal vector.
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (U32 k = 0; k < 9; ++k) {
        std::vector<NETSOURCE_ITEM> items(NET_SOURCE_MAX_ENTRIES);
        // The vector is first given room for a full list, then cut down to the number of entries
        // that the copy returned.
        items.resize(T_ETHERNET_u32CopyList(k, items.data(), NET_SOURCE_MAX_ENTRIES));
        for (const NETSOURCE_ITEM& e : items) {
            // The low 24 bits of an id name the unit, the byte above them distinguishes its
            // sources. Masking leaves out all of this unit's own sources, and with them anything
            // wrongly listed under its id, so a test for that has to read the list itself.
            if ((e.id & 0xFFFFFF) == OWN || e.bGrayed || (type >= 0 && e.eType != (U32)type))
                continue;
            const std::string s = std::to_string(e.eType) + ":" + e.sourceName + ":" + std::to_string(e.eCol3Val);
            if (seen.insert(s).second)
                out.push_back(s);
        }
    }
    return out;
}

// The navigation mails (mailbox 16) since the last call: "+a:port", "-a:port".
std::vector<std::string> navMails()
{
    std::vector<std::string> out;
    // Receiving takes the mail out of the box, which makes each call report only what came since
    // the last one. The command is not looked at: the cast relies on mailbox 16 receiving only
    // register mails in these tests.
    while (MSGHEADER* p = L_MBOX_Receive(16)) {
        const auto* m = (const NETWORK_REGISTER_4DATA_MESSAGE*)p;
        char a[16];
        T_SLP_CLIENT_vFormatDotted(m->u32ServerAddress, a);
        out.push_back(std::string(m->bRegister ? "+" : "-") + a + ":" + std::to_string(m->u32Port));
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

U16 freeUdpPort()
{
    // Binding to port 0 lets the kernel pick an unused port, and getsockname tells which one. The
    // socket is closed before returning because the agent has to bind the same port itself.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr*)&a, sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, (sockaddr*)&a, &n);
    close(fd);
    return ntohs(a.sin_port);
}

void drain(MBOX m)
{
    // A received mail belongs to the receiver, so it has to be given back to the mail memory even
    // when nobody reads it.
    while (MSGHEADER* p = L_MBOX_Receive(m))
        H_MEMORY_vDumpMail(p);
}

// Shared ground for the tests: a fresh script, no leftover keys, lists or mails, and a clock that
// moves only when a test moves it. The task keeps its state in globals, so SetUp and TearDown both
// reset it; otherwise one test's registrations would show up in the next.
class SlpClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        g = Script{};
        T_SLP_CLIENT_vInstallCalls(&kScripted);
        // Deleted and not set to 0, because a key that cannot be read is a case of its own for the
        // task, as with the radar state "Unknown".
        for (FOURCHARID k : {FCID("SSEN"), FCID("ITXD"), FCID("SSTS"), FCID("GPSE"), FCID("GPSI"), FCID("SNGP"),
                             FCID("CCST"), FCID("SEND"), FCID("IMSS")})
            H_DATABASE_vDeleteEntry(k);
        // The unit's id, from which its MAC address and the check for own services follow. It has
        // to be there before the task's first tick.
        setU32("SMAC", OWN);
        T_ETHERNET_vSaveUnitName("HELM", P_NORMAL, THIS_UNIT_NAME);
        T_ETHERNET_vInitializeControls();
        T_ETHERNET_vRemoveAllNetSources();
        // The clock first: the reset starts the start-up warning's clock.
        L_CLOCK_vResetTestClock();
        L_CLOCK_vHoldTestClock(TRUE);
        T_SLP_CLIENT_vResetState();
        for (MBOX m : {(MBOX)16, (MBOX)45, (MBOX)57})
            drain(m);
    }
    void TearDown() override
    {
        // The state is reset while the script is still installed. After that, nullptr puts the
        // library's own SLP back in place of the script.
        T_SLP_CLIENT_vResetState();
        T_SLP_CLIENT_vInstallCalls(nullptr);
        T_ETHERNET_vRemoveAllNetSources();
        L_CLOCK_vResetTestClock();
        for (MBOX m : {(MBOX)16, (MBOX)45, (MBOX)57})
            drain(m);
    }
    // Ticks with a second of test clock each.
    void ticks(int n)
    {
        // The clock moves before the tick, so each tick sees a full second gone by. Counts of
        // ticks in the tests can therefore be read as seconds as well as steps.
        for (int i = 0; i < n; ++i) {
            L_CLOCK_vAdvanceTestClock(1000);
            T_SLP_CLIENT_vTick();
        }
    }
    // Up and registered: the first tick sees the address, the second registers.
    void start()
    {
        ticks(2);
        // A failed ASSERT in a helper leaves only the helper. The test is marked as failed but
        // goes on after start(), so later failures may be mere consequences of this one.
        ASSERT_TRUE(T_SLP_CLIENT_bServicesRegistered());
    }
    // Makes the unit one with a working sonar. The tests later take the sonar away by setting ITXD
    // alone to 0.
    void sonarOn(U32 transducer)
    {
        setU32("SSEN", 1);
        setU32("ITXD", transducer);
        setU32("SSTS", transducer);
    }
    // A transducer id whose sources have all the given bits.
    static U32 transducerWith(U32 bits)
    {
        // Ids 1 to 63 are tried and the first match wins, so the tests depend on what a transducer
        // can do and not on a particular id. Bit value 1 is used for 2D and 8 for the sweeping
        // sonar. 0 means none was found, which the callers assert against.
        for (U32 id = 1; id < 64; ++id)
            if ((S_TRANSDUCER_u32GetSonarSources((U8)id) & bits) == bits)
                return id;
        return 0;
    }
};

TEST_F(SlpClient, EveryServicesAttributeStringIsFormattedExactly)
{
    // This value comes back as transducer=7 in the sonar strings below, and the expected number of
    // beams is computed for the same 7.
    setU32("SSTS", 7);
    char out[512];
    char mac[18];
    T_SLP_CLIENT_vFormatMac(OWN, mac);
    EXPECT_STREQ(mac, OWN_MAC);

    T_SLP_CLIENT_vFormatUnitAttributes(out, sizeof out, mac, "HELM");
    // The separators differ by service: the unit and temperature strings have a space after each
    // comma, while the GPS, sonar and radar strings have none. Since the strings go out to other
    // units, the comparison is exact down to that space.
    EXPECT_STREQ(out, "(unitname=HELM), (unitmodel=3), (macaddress=02:56:44:12:34:56)");
    T_SLP_CLIENT_vFormatTemperatureAttributes(out, sizeof out, mac, "HELM", 1);
    EXPECT_STREQ(out, "(unitname=HELM), (unitmodel=3), (macaddress=02:56:44:12:34:56), (source=1)");
    // The internal fix value is translated before it is sent: 2 goes out as fix=4. The end of this
    // test pins the other pairs, 0 to 1, 1 to 5 and 5 to 4, so two different inputs may share one
    // output.
    T_SLP_CLIENT_vFormatGPSAttributes(out, sizeof out, mac, "HELM", 0, T_SLP_CLIENT_u32FixType(2));
    EXPECT_STREQ(out, "(unitname=HELM),(unitmodel=3),(macaddress=02:56:44:12:34:56),(type=0),(fix=4)");
    for (U32 kind = 0; kind < 4; ++kind) {
        T_SLP_CLIENT_vFormatSonarAttributes(out, sizeof out, kind, mac, "HELM", "239.0.10.1");
        // The beams are computed with the same functions that the task has at hand, so this checks
        // their place in the string and not the numbers. transducer-beams depends on the kind,
        // supported-beams on the model alone.
        const std::string expected = "(unitname=HELM),(unitmodel=3),(transducer=7),(transducer-beams=" +
                                     std::to_string(S_TRANSDUCER_u32GetBeamsForTransducerAndSource(7, (U16)kind)) +
                                     "),(macaddress=02:56:44:12:34:56),(supported-beams=" +
                                     std::to_string(S_TRANSDUCER_u32GetBeamsSupportedByModel()) +
                                     "),(multicastaddress=239.0.10.1)";
        EXPECT_EQ(out, expected) << kind;
    }

    struct RadarCase {
        int state; // -1: unreadable
        const char* text; // null: not registered
    };
    for (const RadarCase& c : {RadarCase{3, "Normal"}, RadarCase{4, "Simulation"}, RadarCase{6, "Simulation"},
                               RadarCase{-1, "Unknown"}, RadarCase{7, nullptr}, RadarCase{1, nullptr}}) {
        // Deleted on every pass, so that the case -1 finds no state at all and not the one left by
        // the case before it.
        H_DATABASE_vDeleteEntry(FCID("CCST"));
        if (c.state >= 0)
            setU32("CCST", (U32)c.state);
        const BOOLEAN b = T_SLP_CLIENT_bFormatRadarAttributes(out, sizeof out, mac, "HELM", "239.0.10.7");
        // The return value decides whether the radar is offered. An unreadable state still gives
        // TRUE with the text "Unknown", whereas states 1 and 7 give FALSE, and then the content of
        // out is not looked at.
        ASSERT_EQ(b != FALSE, c.text != nullptr) << c.state;
        if (c.text) {
            EXPECT_EQ(std::string(out), std::string("(unitname=HELM),(unitmodel=3),(macaddress=02:56:44:12:34:56),"
                                                    "(multicastaddress=239.0.10.7),(unitState=") +
                                            c.text + ")")
                << c.state;
        }
    }
    EXPECT_EQ(T_SLP_CLIENT_u32FixType(0), 1u);
    EXPECT_EQ(T_SLP_CLIENT_u32FixType(1), 5u);
    EXPECT_EQ(T_SLP_CLIENT_u32FixType(5), 4u);
}

TEST_F(SlpClient, RegistrationFollowsTheUnitsState)
{
    // Asked from the transducer table; ASSERT_NE keeps the test from running with 0, which would
    // mean no transducer and hence no 2D service to watch.
    const U32 twoD = transducerWith(1);
    ASSERT_NE(twoD, 0u);
    sonarOn(twoD);
    setU32("SEND", 1);
    T_SLP_CLIENT_vInitialize();
    start();
    EXPECT_TRUE(g.registered.count("sonar2DStream/base"));
    EXPECT_TRUE(g.registered.count("navigation/base"));
    EXPECT_EQ(g.registered["client/base"], "(unitname=HELM), (unitmodel=3), (macaddress=02:56:44:12:34:56)");
    EXPECT_FALSE(g.registered.count("radarMaster/base"));

    // No transducer: every sonar service goes at the next cycle (about 16 s).
    setU32("ITXD", 0);
    // Registrations are looked over once per cycle and not at each tick. Fifteen ticks after
    // start() the service is still there, two more bring the cycle's end, so the change takes
    // effect on the 16th or 17th.
    ticks(15);
    EXPECT_TRUE(g.registered.count("sonar2DStream/base")) << "not before the cycle";
    ticks(2);
    EXPECT_FALSE(g.registered.count("sonar2DStream/base"));
    EXPECT_EQ(std::count(g.log.begin(), g.log.end(), "-sonar2DStream/base"), 1) << "withdrawn once";

    // Sharing off: navigation is withdrawn at once and stays away.
    auto* pMail = (MESSAGE_NEW_DATA*)H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA));
    // Zeroed first, so the fields that are not set here have a known value. Once the mail has been
    // handed to bHandleMail, the test neither reads nor frees it.
    memset(pMail, 0, sizeof *pMail);
    pMail->Header.Cmd = CMD_ID_NEW_DATA;
    pMail->FourCharId = FCID("SEND");
    pMail->bValid = TRUE;
    // The new value travels in the mail only; the test leaves the database entry for SEND at 1.
    // The withdrawal below thus shows that the task acts on the value it was sent.
    pMail->dbValue.u32Val = 0;
    EXPECT_TRUE(T_SLP_CLIENT_bHandleMail(&pMail->Header.msghdr));
    EXPECT_FALSE(g.registered.count("navigation/base"));
    EXPECT_EQ(navMails(), std::vector<std::string>{"-0.0.0.0:0"}) << "every shared server dropped";
    // Seventeen ticks take in a whole registration cycle. Navigation staying away shows that the
    // cycle also respects the switch, and not just the mail's immediate action.
    ticks(17);
    EXPECT_FALSE(g.registered.count("navigation/base"));
    // On again: registered at once.
    pMail = (MESSAGE_NEW_DATA*)H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA));
    memset(pMail, 0, sizeof *pMail);
    pMail->Header.Cmd = CMD_ID_NEW_DATA;
    pMail->FourCharId = FCID("SEND");
    pMail->bValid = TRUE;
    pMail->dbValue.u32Val = 1;
    T_SLP_CLIENT_bHandleMail(&pMail->Header.msghdr);
    EXPECT_TRUE(g.registered.count("navigation/base"));
}

TEST_F(SlpClient, RefusalsOfCountedServicesAreRetriedEveryTick)
{
    const U32 twoD = transducerWith(1), sweeping = transducerWith(8);
    ASSERT_NE(twoD, 0u);
    ASSERT_NE(sweeping, 0u);
    sonarOn(twoD);
    // A refused 2D does not keep the services from counting as registered.
    g.refuse = {"sonar2DStream"};
    start();
    g.log.clear();
    ticks(1);
    EXPECT_TRUE(g.log.empty()) << "nothing until the next cycle";

    // A refused 360 does, and every tick tries again.
    T_SLP_CLIENT_vResetState();
    // The new script comes after the state reset, so withdrawals caused by the reset do not end up
    // in the log that the next part examines.
    g = Script{};
    g.refuse = {"sonar360Stream"};
    sonarOn(sweeping);
    ticks(2);
    EXPECT_FALSE(T_SLP_CLIENT_bServicesRegistered());
    const int searches = g.searches;
    g.log.clear();
    ticks(3);
    // The client service is registered anew in every attempt, which makes its "+" lines a counter:
    // three ticks, three attempts. The refused service itself leaves no line in the log.
    EXPECT_EQ(std::count(g.log.begin(), g.log.end(), "+client/base"), 3);
    EXPECT_EQ(g.searches, searches) << "no discovery before a whole registration";
    g.refuse.clear();
    ticks(1);
    EXPECT_TRUE(T_SLP_CLIENT_bServicesRegistered());

    // A radar master in diagnostic state: never registered, tried each tick.
    T_SLP_CLIENT_vResetState();
    g = Script{};
    // Without a transducer no sonar service is in play, so the radar alone decides whether the
    // registration is complete.
    setU32("ITXD", 0);
    g.isServ = true;
    setU32("CCST", STATE_DIAGNOSTIC);
    ticks(2);
    EXPECT_FALSE(T_SLP_CLIENT_bServicesRegistered());
    g.log.clear();
    ticks(3);
    // Here nothing is refused by the script. The attempt fails earlier, since the diagnostic state
    // yields no attribute string, and it is still repeated on each tick until the state changes.
    EXPECT_EQ(std::count(g.log.begin(), g.log.end(), "+client/base"), 3);
    EXPECT_FALSE(g.registered.count("radarMaster/base"));
    setU32("CCST", STATE_NORMAL_RUN);
    ticks(1);
    EXPECT_TRUE(g.registered.count("radarMaster/base"));
    EXPECT_TRUE(T_SLP_CLIENT_bServicesRegistered());
    // Master no more: withdrawn at the end of the tick.
    g.isServ = false;
    ticks(1);
    EXPECT_FALSE(g.registered.count("radarMaster/base"));
}

TEST_F(SlpClient, TheExternalGpsGoesOnceItsTimeoutCounterPassesTwelve)
{
    setU32("GPSE", 1);
    // The highest value that still counts as fresh. Even so, the first registration leaves the GPS
    // out, and it comes with the next cycle.
    g.externalTimeout = 12;
    start();
    EXPECT_FALSE(g.registered.count("gpsStream/base")) << "offered only once its data are known fresh";
    ticks(17);
    EXPECT_TRUE(g.registered.count("gpsStream/base")) << "at the next cycle";
    g.externalTimeout = 13;
    // One tick is enough for the task to see the source as unavailable, but the registered service
    // stays until the cycle comes round. This tick and the 16 below make the 17 that cover a
    // cycle.
    ticks(1);
    EXPECT_FALSE(T_SLP_CLIENT_bLocalSourceAvailable(SLP_CLIENT_ROW_GPS));
    EXPECT_TRUE(g.registered.count("gpsStream/base")) << "not before the next cycle";
    ticks(16);
    EXPECT_FALSE(g.registered.count("gpsStream/base"));
    EXPECT_EQ(std::count(g.log.begin(), g.log.end(), "-gpsStream/base"), 1);
}

TEST_F(SlpClient, ACycleTakesTenTicksAndAppliesRemovalsBeforeAdditions)
{
    const std::string a = peer("gpsStream", "base", "10.0.0.2", 50560,
                               "(unitname=BOW),(unitmodel=5),(macaddress=02:56:44:00:00:02),(type=0),(fix=0)");
    // The temperature entry has a space after each comma and the GPS entry above has none. Both
    // have to be understood, because units send both forms.
    const std::string t = peer("temperatureStream", "aux", "10.0.0.2", 50624,
                               "(unitname=BOW), (unitmodel=5), (macaddress=02:56:44:00:00:02), (source=1)");
    g.lists["service:gpsStream"] = {a};
    g.lists["service:temperatureStream"] = {t};
    start(); // the registering tick is the first of the cycle
    // The tick that registers also does the first search, so eight more make nine searches. The
    // lists change only in the tenth step, which compares what was found with what was known.
    ticks(8);
    EXPECT_TRUE(listed().empty()) << "nine searches, no finish yet";
    ticks(1);
    EXPECT_EQ(listed(GPS_SOURCE_KIND), std::vector<std::string>{"5:BOW:0"}) << "a GPS with fix 0 is listed";
    EXPECT_EQ(listed(TEMP_SOURCE_KIND).size(), 1u) << "a temperature service is listed";

    // A new name: the old entry goes and the new one comes in one cycle.
    std::string renamed = a;
    // Only the name changes; the MAC address and so the unit id stay the same. If the addition
    // were applied before the removal, removing the old entry could take the new one with it.
    renamed.replace(renamed.find("BOW"), 3, "STERN");
    g.lists["service:gpsStream"] = {renamed};
    ticks(10);
    EXPECT_EQ(listed(GPS_SOURCE_KIND), std::vector<std::string>{"5:STERN:0"});

    // A cycle that finds nothing keeps the lists.
    g.lists.clear();
    ticks(10);
    EXPECT_EQ(listed(GPS_SOURCE_KIND), std::vector<std::string>{"5:STERN:0"});

    // Down and up: the directory is forgotten and every service is new.
    g.lists["service:gpsStream"] = {renamed};
    ticks(10);
    // The lists are emptied by hand while the service is still offered. It can come back only if
    // the task has also forgotten its directory; otherwise the entry would be already known and
    // nothing would be added.
    T_ETHERNET_vRemoveAllNetSources();
    g.addressReady = false;
    ticks(1);
    EXPECT_EQ(T_SLP_CLIENT_eDiscoveryState(), STATE_SEARCH) << "reset, then the tick's step began again";
    g.addressReady = true;
    // Two ticks to see the address and register, nine more to finish the cycle, which makes
    // eleven, and one to spare.
    ticks(12);
    EXPECT_EQ(listed(GPS_SOURCE_KIND), std::vector<std::string>{"5:STERN:0"});
}

TEST_F(SlpClient, SonarEntriesAreListedByTheirKindAndBeams)
{
    // Using the beams of this unit's own model guarantees that peers share beams with it. The
    // entry with 0 beams shares none and is to be left out.
    const U32 both = S_TRANSDUCER_u32GetBeamsSupportedByModel();
    g.lists["service:sonarFVStream"] = {
        peer("sonarFVStream", "base", "10.0.0.3", 50688, sonarRest("PORT", 5, "02:56:44:00:00:03", 2, both)),
        peer("sonarFVStream", "base", "10.0.0.4", 50688, sonarRest("KEEL", 5, "02:56:44:00:00:04", 9, both)),
    };
    g.lists["service:sonar2DStream"] = {
        peer("sonar2DStream", "base", "10.0.0.5", 50688, sonarRest("NONE", 5, "02:56:44:00:00:05", 9, 0)),
        peer("sonar2DStream", "base", "10.0.0.6", 50688, sonarRest("SWEEP", 24, "02:56:44:00:00:06", 9, both)),
        // This unit's own service, and another unit's with this unit's id,
        // would pass for its own local source.
        peer("sonar2DStream", "base", "10.0.0.1", 50688, sonarRest("SELF", 3, OWN_MAC, 9, both)),
        peer("sonar2DStream", "base", "10.0.0.8", 50688, sonarRest("TWIN", 5, OWN_MAC, 9, both)),
    };
    start();
    ticks(9);
    EXPECT_EQ(listed(SONAR_SOURCE_KV_KIND), std::vector<std::string>{"1:PORT:2"}) << "FV with transducer 2 is KV";
    EXPECT_EQ(listed(SONAR_SOURCE_FV_KIND), std::vector<std::string>{"2:KEEL:9"});
    EXPECT_EQ(listed(SONAR_SOURCE_2D_KIND), std::vector<std::string>{"0:SWEEP:9"})
        << "no beams in common, or the own id: never";
    // listed() filters out this unit's id, so SELF and TWIN could not show up there even if they
    // had been taken in. The raw list is read here and checked by name.
    std::vector<NETSOURCE_ITEM> own(NET_SOURCE_MAX_ENTRIES);
    own.resize(T_ETHERNET_u32CopyList(0, own.data(), NET_SOURCE_MAX_ENTRIES));
    for (const NETSOURCE_ITEM& e : own) {
        EXPECT_STRNE(e.sourceName, "TWIN");
        EXPECT_STRNE(e.sourceName, "SELF");
    }
    EXPECT_EQ(T_SLP_CLIENT_u32GetSweepingMac(), 6u);
    // SetUp deleted the key and the variable starts at 0, so a 1 can only have been written by the
    // task when it found the sweeping module.
    U32 imss = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("IMSS"), &imss, nullptr, nullptr));
    EXPECT_EQ(imss, 1u);

    // Gone: the KV one goes as KV.
    g.lists["service:sonarFVStream"].erase(g.lists["service:sonarFVStream"].begin());
    ticks(10);
    EXPECT_TRUE(listed(SONAR_SOURCE_KV_KIND).empty());
    EXPECT_EQ(listed(SONAR_SOURCE_FV_KIND), std::vector<std::string>{"2:KEEL:9"});
}

TEST_F(SlpClient, NavigationSharingJoinsOtherUnitsOnly)
{
    setU32("SEND", 1);
    T_SLP_CLIENT_vInitialize();
    // Both entries look alike but for their origin. The own one comes back from the search like
    // any other, since this unit offers navigation itself, and joining it would have the unit
    // share with itself.
    g.lists["service:navigation"] = {
        peer("navigation", "base", "10.0.0.1", 50816,
             "(unitname=HELM), (unitmodel=3), (macaddress=02:56:44:12:34:56)"),
        peer("navigation", "base", "10.0.0.9", 50816,
             "(unitname=BOW), (unitmodel=3), (macaddress=02:56:44:00:00:09)"),
    };
    start();
    ticks(9);
    EXPECT_EQ(navMails(), std::vector<std::string>{"+10.0.0.9:50816"}) << "the own service is never joined";
    g.lists.clear();
    // A cycle that finds nothing leaves the lists as they are, so merely taking navigation away
    // would not produce a drop. The client entry makes the search succeed with something, and only
    // then is the missing navigation service noticed.
    g.lists["service:client"] = {peer("client", "base", "10.0.0.9", 49152, "(unitname=BOW)")};
    ticks(10);
    EXPECT_EQ(navMails(), std::vector<std::string>{"-10.0.0.9:50816"});
}

TEST_F(SlpClient, LookupsReadTheGlobalDirectory)
{
    // 0xFFFFFFFF stands for "not found". It cannot be mistaken for a unit, whose id has 24 bits.
    EXPECT_EQ(T_SLP_CLIENT_u32GetMACFromAddress(OWN_ADDRESS), 0xFFFFFFFFu) << "no directory";
    g.lists["service:gpsStream"] = {peer("gpsStream", "aux", "10.0.0.2", 50560,
                                         "(unitname=BOW),(unitmodel=5),(macaddress=02:56:44:00:00:02),(type=1)")};
    g.lists["service:radarMaster"] = {
        peer("radarMaster", "base", "10.0.0.7", 50112,
             "(unitname=MAST),(unitmodel=5),(macaddress=02:56:44:00:00:07),(multicastaddress=239.0.7.7)")};
    start();
    ticks(9);
    U32 ip = 0, port = 0;
    // The top byte of the key selects the source and the low 24 bits the unit: 0x01000002 is type
    // 1 of unit 2, the entry above. The next lookup, 0x03, names a unit that offers no GPS and
    // fails.
    EXPECT_TRUE(T_SLP_CLIENT_bGetServerFromMAC("(service=gpsStream)", 0x01000002, &ip, &port));
    EXPECT_EQ(ip, 10u | 2u << 24);
    EXPECT_EQ(port, 50560u);
    EXPECT_FALSE(T_SLP_CLIENT_bGetServerFromMAC("(service=gpsStream)", 0x03, &ip, &port));
    EXPECT_EQ(T_SLP_CLIENT_u32GetMACFromAddress(10u | 2u << 24), 2u);
    EXPECT_EQ(T_SLP_CLIENT_u32GetMACFromAddress(10u | 3u << 24), 0xFFFFFFFFu);

    char server[16], group[16];
    U32 state = 0;
    // FALSE does not mean that nothing was written. The server, the group and a state of 4 are
    // filled in even though the entry has no unitState, so callers must look at the return value
    // before trusting the rest.
    EXPECT_FALSE(T_SLP_CLIENT_bFindRadarMasterService(server, group, &state)) << "no unitState";
    EXPECT_EQ(state, 4u);
    EXPECT_STREQ(server, "10.0.0.7");
    EXPECT_STREQ(group, "239.0.7.7");
}

TEST_F(SlpClient, PeersAttributesAreBoundedAndRangeChecked)
{
    struct Case {
        const char* list;
        U32 number; // "n"
        bool numberOk;
        const char* name; // "unitname" read into 13 bytes
        U32 unit;
        const char* address;
    };
    const Case cases[] = {
        {"(n=42),(unitname=BOW),(macaddress=02:56:44:ab:cd:ef),(address=1.2.3.4)", 42, true, "BOW", 0xABCDEF,
         "1.2.3.4"},
        {"(n=4294967295),(unitname=ABCDEFGHIJKLMNOPQRST)", 0xFFFFFFFF, true, "ABCDEFGHIJKL", 0, "0.0.0.0"},
        {"(n=4294967296),(address=1.2.3.4.5)", 0, false, "Unknown", 0, "0.0.0.0"},
        {"(n=-1),(address=256.1.1.1),(macaddress=zz)", 0, false, "Unknown", 0, "0.0.0.0"},
        {"(n=12x),(address=1111.2.3.4)", 0, false, "Unknown", 0, "0.0.0.0"},
        {"(macaddress=02:56:44:00:00:-3)", 0, false, "Unknown", 0, "0.0.0.0"},
        {"(macaddress=02:56:44:0:0:1)", 0, false, "Unknown", 0, "0.0.0.0"},
        {"(macaddress=02:56:44:00:00:01:77)", 0, false, "Unknown", 0, "0.0.0.0"},
        {"(n=),(address=)", 0, false, "Unknown", 0, "0.0.0.0"},
        {"", 0, false, "Unknown", 0, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // 99 is none of the expected results, so the comparison also shows that the reader stored
        // something when it failed.
        U32 n = 99;
        EXPECT_EQ(T_SLP_CLIENT_bReadNumber(c.list, "n", &n) != FALSE, c.numberOk);
        EXPECT_EQ(n, c.number);
        char name[13];
        T_SLP_CLIENT_bReadText(c.list, "unitname", name, sizeof name, "Unknown");
        EXPECT_STREQ(name, c.name);
        U32 unit = 99;
        T_SLP_CLIENT_bReadUnitId(c.list, &unit);
        EXPECT_EQ(unit, c.unit);
        char a[16];
        U32 ip = 0, port = 0;
        T_SLP_CLIENT_bGetServerFromMACFromItem(c.list, &ip, &port);
        T_SLP_CLIENT_vFormatDotted(ip, a);
        EXPECT_STREQ(a, c.address);
    }
}

// The readers parse an entry once for all its attributes: an entry that
// changes in place, the same buffer with other text, reads as its new text.
TEST_F(SlpClient, AnEntryRewrittenInPlaceReadsAsItsNewText)
{
    // The first three texts differ in value, the third is cut off in the middle of an attribute,
    // and the last returns to the first. A result kept for the buffer's address alone would give
    // the old answer from the second round on.
    const char* texts[] = {"(n=1),(unitname=BOW)", "(n=2),(unitname=AFT)", "(n=3", "(n=1),(unitname=BOW)"};
    const U32 numbers[] = {1, 2, 0, 1};
    const char* names[] = {"BOW", "AFT", "Unknown", "BOW"};
    char entry[64];
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(texts[i]);
        snprintf(entry, sizeof entry, "%s", texts[i]);
        U32 n = 99;
        // The number 0 marks the broken entry in this table, so the same array tells both the
        // expected value and whether the read succeeds.
        EXPECT_EQ(T_SLP_CLIENT_bReadNumber(entry, "n", &n) != FALSE, numbers[i] != 0);
        EXPECT_EQ(n, numbers[i]);
        char name[13];
        T_SLP_CLIENT_bReadText(entry, "unitname", name, sizeof name, "Unknown");
        EXPECT_STREQ(name, names[i]);
    }
}

TEST_F(SlpClient, AFloodOfServicesIsCappedPerCycle)
{
    std::vector<std::string>& many = g.lists["service:gpsStream"];
    for (int i = 0; i < 10000; ++i) {
        char mac[18];
        // The counter is spread over the last three octets, so each entry belongs to a different
        // unit: 9999 is 0x270F and gives 00:27:0f. The range stays well below this unit's own id,
        // so no entry is skipped for being its own.
        snprintf(mac, sizeof mac, "02:56:44:%02x:%02x:%02x", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
        many.push_back(peer("gpsStream", "base", "10.0.0.2", 50560,
                            std::string("(unitname=G") + std::to_string(i) + "),(unitmodel=5),(macaddress=" + mac +
                                "),(type=0),(fix=1)"));
    }
    // One byte longer than an entry may be, which checks the size limit along with the limit on
    // the count.
    many.push_back(std::string(SLP_CLIENT_ENTRY_BYTES + 1, 'x'));
    // The counter is not known to start at zero in this test, so only the difference from this
    // reading is used.
    const U32 dropped = T_SLP_CLIENT_u32DroppedEntries();
    start();
    ticks(9);
    // The search offers 10000 well-formed entries and the oversized one, 10001 in all. At most
    // SLP_CLIENT_CYCLE_ENTRIES may be kept, and the rest has to be counted as dropped.
    EXPECT_GE(T_SLP_CLIENT_u32DroppedEntries() - dropped, 10001u - SLP_CLIENT_CYCLE_ENTRIES);
    // The directory is borrowed from the task and has to be released again, here right after its
    // size has been read.
    ServiceDirectoryType* p = U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory();
    ASSERT_NE(p, nullptr);
    EXPECT_LE(U_SERVICE_DIRECTORY_u32GetNumberOfItems(p), SLP_CLIENT_CYCLE_ENTRIES);
    U_SERVICE_DIRECTORY_vReleaseGobalServiceDirectory(p);
    EXPECT_LE(listed(GPS_SOURCE_KIND).size(), (size_t)NET_SOURCE_MAX_ENTRIES);
}

// The library's own agent on loopback holds what the task registered.
TEST_F(SlpClient, RegistrationsReachTheAgentAsSearchableServices)
{
    // The library times its waits by the kernel clock: real time here.
    L_CLOCK_vResetTestClock();
    T_SLP_CLIENT_vInstallCalls(nullptr);
    // The agent is stopped before the configuration changes, and again at the end before the
    // defaults return, so that it does not run on with settings that no longer apply.
    SLP_SA_vStop();
    SLP_CONFIG cfg;
    SLP_CONFIG_vDefaults(&cfg);
    strcpy(cfg.acInterface, "lo");
    cfg.u32Address = 0x0100007F;
    // A free port keeps the test apart from an SLP agent already running on the machine, and
    // spares it the standard port 427, which usually needs special rights to bind.
    cfg.u16Port = freeUdpPort();
    cfg.au32McastWaits[0] = cfg.au32McastWaits[1] = 80;
    cfg.u32McastWaitCount = 2;
    cfg.u32McastMaxWait = 1000;
    cfg.au32UnicastWaits[0] = cfg.au32UnicastWaits[1] = 1000;
    cfg.u32UnicastWaitCount = 2;
    cfg.u8Ttl = 1;
    SLP_CONFIG_vSet(&cfg);
    GSOCKET_vSetInterface("lo");
    // The internal GPS. It is offered as instance aux with type=1, in contrast to base and type=0
    // for the external one.
    setU32("GPSI", 1);
    // The same two steps as start(), the address first and then the registration, but without
    // moving the test clock, which is not held here.
    T_SLP_CLIENT_vTick();
    T_SLP_CLIENT_vTick();
    ASSERT_TRUE(T_SLP_CLIENT_bServicesRegistered());

    SERVICE_HANDLE h = SERVICE_hOpenServiceHandle();
    ASSERT_NE(h, nullptr);
    SERVICE_SEARCH_INFO info;
    ASSERT_TRUE(SERVICE_bSearch(h, &info, "service:gpsStream", nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL));
    ASSERT_EQ(info.nCount, 1u);
    char* list = nullptr;
    // The library puts service, instance, address and port in front of the attributes that the
    // task supplied. The list is allocated for the caller and freed below, as is the search
    // result.
    ASSERT_TRUE(SERVICE_bGetAttributes(h, &info.ServiceInfoArray[0], "", &list));
    ASSERT_NE(list, nullptr);
    // The fix depends on the receiver's state at the moment, so the expected value is computed
    // with the same translation and not written out.
    EXPECT_EQ(std::string(list), "(service=gpsStream),(instance=aux),(address=127.0.0.1),(port=50560),"
                                 "(unitname=HELM),(unitmodel=3),(macaddress=02:56:44:12:34:56),(type=1),(fix=" +
                                     std::to_string(T_SLP_CLIENT_u32FixType(T_NMEA_u32GetInternalIPFI())) + ")");
    SERVICE_bFreeAttribute(list);
    SERVICE_bFreeSearchInfo(&info);

    // Shut down: every service is withdrawn.
    auto* pMail = (GENERIC_MESSAGE*)H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
    memset(pMail, 0, sizeof *pMail);
    pMail->Cmd = CMD_ID_SHUTDOWN;
    // FALSE for a shutdown, where the handled SEND mail earlier gave TRUE. The services have to be
    // gone by the time the call returns, since the search follows without another tick.
    EXPECT_FALSE(T_SLP_CLIENT_bHandleMail(&pMail->msghdr));
    ASSERT_TRUE(SERVICE_bSearch(h, &info, "service:client", nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL));
    EXPECT_EQ(info.nCount, 0u);
    SERVICE_bFreeSearchInfo(&info);
    SERVICE_vCloseServiceHandle(h);
    // From here on the surroundings are put back: TearDown knows nothing of the agent, its
    // configuration or the socket interface, and later tests in the process would otherwise
    // inherit loopback.
    H_DATABASE_vDeleteEntry(FCID("GPSI"));
    SLP_SA_vStop();
    SLP_CONFIG_vDefaults(&cfg);
    SLP_CONFIG_vSet(&cfg);
    GSOCKET_vSetInterface(nullptr);
}

} // namespace

// ---- Network source connections ----

// What the rows' data tasks and the segmented-UDP receive task were mailed.
struct Mailed {
    std::vector<std::string> data;   // "+a:port:user", "-a:port:user" per mailbox
    std::vector<std::string> groups; // "+group:port", "-group:port" (mailbox 57)
    std::vector<std::string> gone;   // "mailbox:a:port" of client disconnects
};

FOURCHARID key4(const char* k)
{
    // The first character goes into the lowest byte: "SN2D" becomes 0x44324E53. The result has to
    // equal FCID for the same key, because the tests use both for one entry. The U8 casts keep a
    // negative char from filling the higher bytes.
    return (U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24;
}

void setKey(const char* k, U32 v)
{
    H_DATABASE_bUpdateEverythingU32(key4(k), v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

std::string dotted(U32 a)
{
    char s[16];
    T_SLP_CLIENT_vFormatDotted(a, s);
    return s;
}

void collect(Mailed* m)
{
    // The boxes are emptied one after another, so the result is ordered by mailbox and not by time
    // across them. Results are appended; a caller that wants only new mails starts with an empty
    // Mailed.
    for (MBOX box : {(MBOX)8, (MBOX)19, (MBOX)24}) {
        while (MSGHEADER* p = L_MBOX_Receive(box)) {
            // Different mails share these boxes, so the command is read through the common header
            // before the pointer is cast to a particular type. Other commands are thrown away
            // unseen.
            const U32 cmd = ((const GENERIC_MESSAGE*)p)->Cmd;
            if (cmd == CMD_ID_NETWORK_REGISTER_4DATA) {
                const auto* r = (const NETWORK_REGISTER_4DATA_MESSAGE*)p;
                m->data.push_back(std::to_string(box) + (r->bRegister ? "+" : "-") + dotted(r->u32ServerAddress) +
                                  ":" + std::to_string(r->u32Port) + ":" + std::to_string(r->u32UserData));
            } else if (cmd == CMD_ID_CLIENT_MONITOR_TIMEOUT) {
                const auto* d = (const MSG_GMSG_DISCONNECT*)p;
                m->gone.push_back(std::to_string(box) + ":" + dotted(d->Address.uAddr.Socket.u32Address) + ":" +
                                  std::to_string(d->Address.uAddr.Socket.u32Port));
            }
            H_MEMORY_vDumpMail(p);
        }
    }
    while (MSGHEADER* p = L_MBOX_Receive(57)) {
        const auto* r = (const MSG_SUDP_IN_REGISTER*)p;
        if (r->Header.Cmd == CMD_ID_SUDP_IN_REGISTER) {
            // These three are the same for joining and leaving a group, so they are checked here
            // for each such mail and left out of the text.
            EXPECT_EQ(r->mailBox, 69u);
            EXPECT_EQ(r->isRaw, 1u);
            EXPECT_EQ(r->isMultiPacket, 1u);
            m->groups.push_back(std::string(r->doRegister ? "+" : "-") + r->mcastAddress + ":" +
                                std::to_string(r->port));
        }
        H_MEMORY_vDumpMail(p);
    }
}

// Adds to the base fixture what the connections touch: the keys that hold the chosen sources, the
// mailboxes of the data tasks and the dialogs. The helpers play the data tasks' side by sending
// the task the reports that it would get from them.
class SlpConnections : public SlpClient {
protected:
    void SetUp() override
    {
        SlpClient::SetUp();
        for (const char* k : {"SN2D", "SNDI", "SNSI", "S360", "SNGP", "SNT1", "SNT2", "SNT3", "SNT4"})
            H_DATABASE_vDeleteEntry(key4(k));
        for (MBOX b : {(MBOX)8, (MBOX)19, (MBOX)24})
            drain(b);
        // Dialog messages run from 1 to 18. They live outside the task's state, so a dialog left
        // open would otherwise be taken for one shown by the next test.
        for (U32 d = 1; d < 19; ++d)
            T_ETHERNET_vDismissDialogByMessage(d);
    }
    void TearDown() override
    {
        for (MBOX b : {(MBOX)8, (MBOX)19, (MBOX)24})
            drain(b);
        for (U32 d = 1; d < 19; ++d)
            T_ETHERNET_vDismissDialogByMessage(d);
        SlpClient::TearDown();
    }
    // Keys as the source selection writes them, then the map read as at start.
    void select(const char* k, U32 v)
    {
        // With setKey alone the change is left for a tick to notice. Reading the map again at once
        // makes the row start out as it would after a power-up with this key stored.
        setKey(k, v);
        T_SLP_CLIENT_vReinitializeSelectorServiceMap();
    }
    static CLIENT_STATE_TYPE state(U32 row)
    {
        // Zeroed first because the result of the call is not checked; a row that does not exist
        // gives the zero state and not a random one.
        selectorServiceMapType r{};
        T_SLP_CLIENT_bGetRow(row, &r);
        return r.eClientState;
    }
    // The row's dialog, in the dialog slot of the row's list.
    static bool shown(U32 row)
    {
        // Rows and dialog slots do not run in parallel. Rows 1 and 2 share slot 1, GPS row 4 uses
        // slot 8, and the temperature rows 5 to 8 follow in slots 4 to 7. With a shared slot, a
        // dialog of one row also counts as shown for the other.
        static const int slot[9] = {0, 1, 1, 3, 8, 4, 5, 6, 7};
        ETH_DIALOG_CTRL d{};
        T_ETHERNET_vGetDialog(slot[row], &d);
        return d.bShown != FALSE;
    }
    // A mail as the data task sends it, through the task's mail handling.
    template <typename M> static void deliver(const M& m)
    {
        // The mail is copied into mail memory because the handler expects one from there, not an
        // object on the test's stack. Any type with a Header that contains msghdr will do.
        auto* p = (M*)H_MEMORY_pvMalloc(sizeof(M));
        *p = m;
        T_SLP_CLIENT_bHandleMail(&p->Header.msghdr);
    }
    static void connected(U32 row, U32 address)
    {
        NETWORK_SERVER_CONNECT_MESSAGE m{};
        m.Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE;
        // The port is 50688 whatever the row, even for GPS, whose service is at 50560. The tests
        // expect the row to move all the same, so it is found by eService and the port plays no
        // part.
        GMSG_vMakeSocketAddress(&m.sServerAddress, address, 50688);
        m.eService = row;
        deliver(m);
    }
    static void lost(U32 dialog, U32 reason, U32 address)
    {
        NETWORK_SERVER_CONNECTION_LOST_MESSAGE m{};
        m.Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE;
        // A lost report names a dialog and not a row; the task works out the row from it.
        m.u32SourceEnum = dialog;
        GMSG_vMakeSocketAddress(&m.sServerAddress, address, 50688);
        m.eConnectionLostReason = (CONNECTION_LOST_REASON)reason;
        deliver(m);
    }
    // Ticks until the discovery cycle has listed the scripted services.
    void discovered()
    {
        // Eleven ticks in all: two to come up, the second of which is also the first search, and
        // nine to complete the ten steps of discovery.
        start();
        ticks(9);
    }
};

constexpr U32 BOW = 2;                       // the other unit, 02:56:44:00:00:02
constexpr U32 BOW_ADDRESS = 10 | 2u << 24;   // 10.0.0.2
const std::string BOW_MAC = "02:56:44:00:00:02";

TEST_F(SlpConnections, ChoosingTheOwnUnitAfterARemoteOneDropsTheServer)
{
    const U32 both = S_TRANSDUCER_u32GetBeamsSupportedByModel();
    g.lists["service:sonar2DStream"] = {
        peer("sonar2DStream", "base", "10.0.0.2", 50688, sonarRest("BOW", 5, BOW_MAC.c_str(), 9, both))};
    g.lists["service:gpsStream"] = {peer("gpsStream", "aux", "10.0.0.2", 50560,
                                         "(unitname=BOW),(unitmodel=5),(macaddress=" + BOW_MAC + "),(type=1)")};
    g.lists["service:temperatureStream"] = {peer("temperatureStream", "aux", "10.0.0.2", 50624,
                                                 "(unitname=BOW),(unitmodel=5),(macaddress=" + BOW_MAC +
                                                     "),(source=1)")};
    struct Case {
        const char* key;
        U32 row;
        U32 remote;    // the key's value for the other unit
        U32 own;       // and for this unit
        std::string registered, unregistered;
        std::vector<std::string> groupsOnRegister, groupsOnLocal;
    } cases[] = {
        {"SN2D", 0, BOW, OWN, "8+10.0.0.2:50688:" + std::to_string(FCID("SN2D")),
         "8-10.0.0.2:50688:" + std::to_string(FCID("SN2D")),
         {"-239.0.0.2:50880", "+239.0.0.2:50880"}, {"-239.0.0.2:50880"}},
        {"SNGP", 4, 1u << 24 | BOW, 1u << 24 | OWN, "19+10.0.0.2:50560:1", "19-10.0.0.2:50560:1", {}, {}},
        {"SNT2", 6, 0x41u << 24 | BOW, 0x40u << 24 | OWN, "24+10.0.0.2:50624:65", "24-10.0.0.2:50624:65", {}, {}},
    };
    discovered();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Mailed m;
        // Collected and thrown away, so that mails from discovery or from the case before do not
        // mix with those caused by the new key.
        collect(&m);
        m = Mailed{};
        setKey(c.key, c.remote);
        ticks(1);
        collect(&m);
        EXPECT_EQ(m.data, std::vector<std::string>{c.registered});
        EXPECT_EQ(m.groups, c.groupsOnRegister);
        EXPECT_EQ(state(c.row), CLIENT_STATE_REMOTE_REGISTER);
        connected(c.row, BOW_ADDRESS);
        EXPECT_EQ(state(c.row), CLIENT_STATE_REMOTE_CONNECTED);
        EXPECT_TRUE(T_SLP_CLIENT_bIsConnected(key4(c.key)));
        collect(&m);
        m = Mailed{};

        setKey(c.key, c.own);
        // Called directly and then followed by two ticks. Exactly one unregister mail in total
        // shows that the ticks find the row settled and do not send it again.
        T_SLP_CLIENT_bManageNetworkConnection((int)c.row);
        ticks(2);
        collect(&m);
        EXPECT_EQ(m.data, std::vector<std::string>{c.unregistered}) << "and no register mail";
        EXPECT_EQ(m.groups, c.groupsOnLocal);
        EXPECT_EQ(state(c.row), CLIENT_STATE_LOCAL);
        // A row that uses this unit's own source counts as connected too, although no server is
        // involved.
        EXPECT_TRUE(T_SLP_CLIENT_bIsConnected(key4(c.key)));
    }
    EXPECT_FALSE(T_SLP_CLIENT_bIsConnected(FCID("XXXX")));
}

TEST_F(SlpConnections, AnUnsetSourceIsLoggedOnceUntilItsKeyCanBeReadAgain)
{
    // Matched by its text, so rewording this log line in the task breaks the test. Index 2 is the
    // row of SNSI.
    const std::string line = "H_DATABASE_bFetchU32 failed. mapIndex = 2";
    auto count = [&](const std::string& out) {
        size_t n = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++n;
        return n;
    };
    T_SLP_CLIENT_vReinitializeSelectorServiceMap();
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(T_SLP_CLIENT_bManageNetworkConnection(2));
    // "No selection" is a value that can be read, so the call succeeds and the next failure is
    // news again. The five failures before and the three after give two lines, not eight.
    setKey("SNSI", NET_NO_SELECTION);
    EXPECT_TRUE(T_SLP_CLIENT_bManageNetworkConnection(2));
    H_DATABASE_vDeleteEntry(key4("SNSI"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(T_SLP_CLIENT_bManageNetworkConnection(2));
    EXPECT_EQ(count(::testing::internal::GetCapturedStdout()), 2u) << "once, and once more after the key came and went";
}

TEST_F(SlpConnections, ARemoteUnitOffTheNetworkIsWarnedAboutOnceAfterStartUp)
{
    const U32 both = S_TRANSDUCER_u32GetBeamsSupportedByModel();
    // Unit 6 is a networked sweeping module that offers no down-looking sonar.
    g.lists["service:sonar2DStream"] = {
        peer("sonar2DStream", "base", "10.0.0.6", 50688, sonarRest("SWEEP", 24, "02:56:44:00:00:06", 9, both))};
    struct Case {
        const char* key;
        U32 row;
        U32 unit;
        bool dialog;
    } cases[] = {
        {"SN2D", 0, 9, true},
        {"SNDI", 1, 6, false}, // the sweeping module: no dialog
        {"SNGP", 4, 9, true},
    };
    for (const Case& c : cases)
        select(c.key, c.unit);
    Mailed m;
    start();
    // t is the number of ticks since the reset; start() used the first two. No dialog may appear
    // up to tick 74, and the two ticks after the loop have to bring it.
    for (int t = 2; t < 74; ++t) {
        ticks(1);
        for (const Case& c : cases) {
            ASSERT_FALSE(shown(c.row)) << c.key << " at " << t;
            const CLIENT_STATE_TYPE e = state(c.row);
            EXPECT_EQ(e, CLIENT_STATE_REMOTE_DISCONNECTED) << c.key;
        }
    }
    ticks(2);
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.row), c.dialog) << c.key;
        // Closed here, or the check after the next 30 ticks could not tell a dialog that came
        // again from one that was still open.
        T_ETHERNET_vDismissDialogByMessage(c.row + 1);
    }
    ticks(30);
    for (const Case& c : cases)
        EXPECT_FALSE(shown(c.row)) << c.key << ": only once";
    // The rows never found a server, so nothing may have been asked of the data tasks in the whole
    // run.
    collect(&m);
    EXPECT_TRUE(m.data.empty());
    EXPECT_TRUE(m.groups.empty());
}

TEST_F(SlpConnections, ASilentDataTaskIsAskedAgainEverySixSeconds)
{
    g.lists["service:gpsStream"] = {peer("gpsStream", "base", "10.0.0.2", 50560,
                                         "(unitname=BOW),(unitmodel=5),(macaddress=" + BOW_MAC + "),(type=0)")};
    // Discovery comes before the selection, so the service is known and the first request can go
    // out with the tick that follows.
    discovered();
    select("SNGP", BOW);
    std::vector<int> at;
    for (int t = 0; t < 30; ++t) {
        ticks(1);
        // New for each tick, so t is the time of the mails just read. No connect report is sent
        // back, which is the silence being tested.
        Mailed m;
        collect(&m);
        for (const std::string& s : m.data) {
            EXPECT_EQ(s, "19+10.0.0.2:50560:0");
            at.push_back(t);
        }
    }
    // Thirty ticks at one request in six give about five; at least four are needed for the
    // intervals to mean something.
    ASSERT_GE(at.size(), 4u);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_EQ(at[i] - at[i - 1], 6) << "5 s without an answer, then the next tick asks again";
}

TEST_F(SlpConnections, LostReportsMoveTheRowAndShowTheDialogByReason)
{
    g.lists["service:gpsStream"] = {peer("gpsStream", "base", "10.0.0.2", 50560,
                                         "(unitname=BOW),(unitmodel=5),(macaddress=" + BOW_MAC + "),(type=0)")};
    struct Case {
        const char* what;
        bool connect;     // Cmd 120 before the report
        U32 reason;
        int externalTimeout;
        CLIENT_STATE_TYPE after;
        bool dialog;
    } cases[] = {
        {"disconnect, own external GPS", true, CONNECTION_LOST_DISCONNECT, 0, CLIENT_STATE_REMOTE_CONNECTED, false},
        {"disconnect, no own GPS", true, CONNECTION_LOST_DISCONNECT, 99, CLIENT_STATE_REMOTE_TIMEOUT, true},
        {"time-out while connected", true, CONNECTION_LOST_TIMEOUT, 99, CLIENT_STATE_REMOTE_DISCONNECTED, true},
        {"time-out while registering", false, CONNECTION_LOST_TIMEOUT, 99, CLIENT_STATE_REMOTE_REGISTER, false},
        {"registration failed", false, CONNECTION_LOST_REG_FAILED, 99, CLIENT_STATE_REMOTE_TIMEOUT, false},
        {"not found", false, CONNECTION_LOST_NOT_FOUND, 99, CLIENT_STATE_REMOTE_DISCONNECTED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from scratch, in the order that SetUp uses: the clock first, then the
        // state that takes its times from it.
        L_CLOCK_vResetTestClock();
        L_CLOCK_vHoldTestClock(TRUE);
        T_SLP_CLIENT_vResetState();
        g.externalTimeout = c.externalTimeout;
        discovered();
        select("SNGP", BOW);
        ticks(1);
        ASSERT_EQ(state(SLP_CLIENT_ROW_GPS), CLIENT_STATE_REMOTE_REGISTER);
        if (c.connect)
            connected(SLP_CLIENT_ROW_GPS, BOW_ADDRESS);
        // The list's own dialogs (a source that came back) out of the way.
        for (int k = 0; k < 9; ++k)
            T_ETHERNET_vDismissDialog(k);
        // "Not found" has a dialog number of its own; the other reasons use the "lost" one. Both
        // lead to the GPS row.
        lost(c.reason == CONNECTION_LOST_NOT_FOUND ? DIA_GPS_SOURCE_NOT_FOUND : DIA_GPS_SOURCE_LOST, c.reason,
             BOW_ADDRESS);
        EXPECT_EQ(state(SLP_CLIENT_ROW_GPS), c.after);
        EXPECT_EQ(shown(SLP_CLIENT_ROW_GPS), c.dialog);
        // The data task's success report takes the lost dialog away again.
        NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE ok{};
        ok.Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE;
        ok.eServiceSel = SLP_CLIENT_ROW_GPS;
        ok.eConnectionReason = CONNECTION_SUCCESS_REG_SUCCESS;
        deliver(ok);
        // Checked after every case, also those that showed no dialog, where the success report
        // must not bring one up.
        EXPECT_FALSE(shown(SLP_CLIENT_ROW_GPS));
        drain(19);
    }
    // Dialog values outside 1 to 18 name no row.
    lost(0, CONNECTION_LOST_NOT_FOUND, BOW_ADDRESS);
    lost(19, CONNECTION_LOST_NOT_FOUND, BOW_ADDRESS);
}

TEST_F(SlpConnections, VanishedClientsReachTheDataTasksAndATenthIsNotMonitored)
{
    std::vector<std::string> clients;
    for (int i = 2; i <= 11; ++i)
        clients.push_back(peer("client", "base", ("10.0.0." + std::to_string(i)).c_str(), 49152,
                               "(unitname=U" + std::to_string(i) + "),(unitmodel=5),(macaddress=02:56:44:00:00:0" +
                                   std::string(1, "0123456789ab"[i]) + ")"));
    g.lists["service:client"] = clients;
    discovered();
    ticks(1);
    // Ten clients were found but only nine are taken. The loop below looks through the slots to
    // confirm that it is the last one in the list that was left out.
    EXPECT_EQ(T_SLP_CLIENT_u32ClientsUsed(), 9u);
    for (U32 k = 0; k < SLP_CLIENT_MONITOR_SLOTS; ++k) {
        CLIENT_MONITOR_TYPE slot{};
        T_SLP_CLIENT_bGetClientSlot(k, &slot);
        EXPECT_NE(dotted(slot.gaClientAddress.uAddr.Socket.u32Address), "10.0.0.11") << "the tenth";
    }
    // Unit 10.0.0.3 goes: its entries leave with the next cycle that misses it.
    g.lists["service:client"].erase(g.lists["service:client"].begin() + 1);
    int gone = -1;
    Mailed m;
    // Stops at the first report. One pass of collect() reads the three mailboxes together, so the
    // notices to all data tasks have to be sent in the same tick for the comparison below to hold.
    for (int t = 1; t <= 60 && gone < 0; ++t) {
        ticks(1);
        collect(&m);
        if (!m.gone.empty())
            gone = t;
    }
    // The client is not reported as soon as a search misses it. The window from 40 to 51 ticks
    // leaves room for the ten-tick discovery cycle on top of the waiting time.
    EXPECT_GE(gone, 40);
    EXPECT_LE(gone, 51);
    EXPECT_EQ(m.gone, (std::vector<std::string>{"8:10.0.0.3:49152", "19:10.0.0.3:49152", "24:10.0.0.3:49152"}));
    ticks(30);
    m = Mailed{};
    collect(&m);
    EXPECT_TRUE(m.gone.empty()) << "reported once";

    // Seen again: the same slot is active again.
    g.lists["service:client"] = clients;
    // One tick more than a discovery cycle, enough for the client to be found again.
    ticks(11);
    EXPECT_EQ(T_SLP_CLIENT_u32ClientsUsed(), 9u);
    CLIENT_MONITOR_TYPE slot{};
    T_SLP_CLIENT_bGetClientSlot(1, &slot);
    // The slot was kept for its address while the client was away, and the tenth client, which was
    // still being found, did not take it over. The count therefore stays at nine.
    EXPECT_EQ(dotted(slot.gaClientAddress.uAddr.Socket.u32Address), "10.0.0.3");
    EXPECT_TRUE(slot.bActive);
}
