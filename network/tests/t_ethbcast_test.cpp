// The gateway receiver: datagrams written by the test gateway
// (testing/n2k_gateway.py, whose CRC is Python's own), the checks in
// their order, the heartbeat, the gateway GPS receivers and their choice,
// and the simulated devices.
#include "network/t_ethbcast.h"

#include "nmea/nmea2k/tests/n2k_world.h"
#include "testing/t_proc.h"
#include "testing/t_task_runner.h"
#include "util/u_crc16.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace n2kw;

constexpr U32 DEPTH = 8;
const char DEPTH_SOURCE[] = "VLM,DPT0001,Instance 0\\nDepth A\\n1011020060";

// One round of the test gateway's datagrams for its arguments, heartbeat
// first.
std::vector<std::vector<U8>> gateway(const std::string& args)
{
    const std::string cmd = "/usr/bin/python3 " + vt::sourcePath("testing/n2k_gateway.py") + " --dump " + args;
    std::vector<std::vector<U8>> out;
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return out;
    char line[1024];
    while (fgets(line, sizeof line, f) != nullptr) {
        std::vector<U8> d;
        for (size_t i = 0; line[i] && line[i + 1] && line[i] != '\n'; i += 2)
            d.push_back((U8)std::stoi(std::string(line + i, 2), nullptr, 16));
        out.push_back(d);
    }
    pclose(f);
    return out;
}

std::vector<U8> depthDatagram(U32 u32Bits = 0x40400000u /* 3.0f */)
{
    auto round = gateway("--item '8:" + std::to_string(u32Bits) + ":28:" + DEPTH_SOURCE + "'");
    return round.size() == 2 ? round[1] : std::vector<U8>{};
}

// A GPS receiver's text as the test gateway writes it, padded to 64 bytes.
Source gpsText(const std::string& serial) { return Source("VLM,GPSRCV1,Instance 0\nGPS\n" + serial); }

bool handle(const std::vector<U8>& d) { return T_ETHBCAST_bHandleDatagram(d.data(), (U32)d.size()) == TRUE; }

ETHBCAST_GPS_VIEW view()
{
    ETHBCAST_GPS_VIEW v{};
    T_ETHBCAST_vGetGPSView(&v);
    return v;
}

class GatewayReceiver : public N2kWorld {
protected:
    void SetUp() override
    {
        N2kWorld::SetUp();
        T_ETHBCAST_vRestoreDefault();
        T_SIMULATION_vClearIDMAP();
        U_NMEA_Adaptor_vRegisterToNMEA2kView(0, 0); // no NMEA 2000 GPS active
        H_DATABASE_bUpdateValueBoolean(FCID("CSIM"), FALSE, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SGPP"), 10, P_NORMAL);
    }
    void TearDown() override
    {
        T_ETHBCAST_vRestoreDefault();
        U_NMEA_Adaptor_vRegisterToNMEA2kView(0, 0);
        N2kWorld::TearDown();
    }
    // Two receivers from the gateway: their items reach the source lists
    // and the receiver table as the network source lists add them.
    void twoReceivers(const std::string& serialA, const std::string& serialB)
    {
        for (const std::string& s : {serialA, serialB}) {
            auto round = gateway("--gps 10,20 --gps-serial " + s);
            ASSERT_EQ(round.size(), 3u);
            ASSERT_TRUE(handle(round[1]));
            T_ETHBCAST_vAddGPSinfo(gpsText(s).text, (U32)std::stoul(s), (U8)(&s == &serialA ? 1 : 2));
        }
    }
    static U32 sgpp()
    {
        U32 v = 0;
        H_DATABASE_bFetchU32(FCID("SGPP"), &v, nullptr, nullptr);
        return v;
    }
};

TEST_F(GatewayReceiver, TheTestGatewaysCrcIsTheUnits)
{
    U16 u16Crc = 0;
    U_CRC16_vCrc16(&u16Crc, reinterpret_cast<const U8*>("abc"), 3, TRUE);
    EXPECT_EQ(u16Crc, 0x1EE4);
    const std::vector<U8> d = depthDatagram();
    ASSERT_EQ(d.size(), ETHBCAST_DATAGRAM_BYTES);
    U_CRC16_vCrc16(&u16Crc, &d[6], 86, TRUE);
    EXPECT_EQ(u16Crc, (U16)(d[4] | d[5] << 8));
}

TEST_F(GatewayReceiver, AGoodDatagramIsTakenAndEachCheckDropsItsFault)
{
    const std::vector<U8> good = depthDatagram();
    ASSERT_EQ(good.size(), ETHBCAST_DATAGRAM_BYTES);
    struct Case {
        const char* pcWhat;
        std::function<void(std::vector<U8>&)> spoil;
    };
    const Case cases[] = {
        {"28 bytes", [](std::vector<U8>& d) { d.resize(28); }},
        {"98 bytes", [](std::vector<U8>& d) { d.resize(98); }},
        {"start tag", [](std::vector<U8>& d) { d[0] ^= 1; }},
        {"end tag", [](std::vector<U8>& d) { d[95] ^= 1; }},
        {"one sourceInfo byte (CRC)", [](std::vector<U8>& d) { d[40] ^= 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        std::vector<U8> d = good;
        c.spoil(d);
        EXPECT_FALSE(handle(d));
        EXPECT_EQ(NMEA2kSource_u32GetSourceCount(e_NMEA2kSourceDepth), 1u) << "only the placeholder";
    }
    // Resealed faults: written by the gateway, so the CRC holds.
    struct Field {
        const char* pcWhat;
        U32 u32Offset;
        U8 u8Value;
    };
    for (const Field& f : {Field{"version", 8, 2}, Field{"covered length", 6, 85}}) {
        SCOPED_TRACE(f.pcWhat);
        std::vector<U8> d = good;
        d[f.u32Offset] = f.u8Value;
        U16 u16Crc = 0;
        U_CRC16_vCrc16(&u16Crc, &d[6], 86, TRUE);
        d[4] = (U8)u16Crc;
        d[5] = (U8)(u16Crc >> 8);
        EXPECT_FALSE(handle(d));
    }
    EXPECT_FALSE(T_ETHBCAST_bHandleDatagram(nullptr, 96));

    ASSERT_TRUE(handle(good));
    EXPECT_EQ(NMEA2kSource_u32GetSourceCount(e_NMEA2kSourceDepth), 2u);
    DB_DATA_TYPE v{};
    ASSERT_TRUE(DataMgr_bGetData(DEPTH, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 3.0f);
}

TEST_F(GatewayReceiver, TheHeartbeatReachesNoListAndTheLastIdIsDataOnlyWithOtherBits)
{
    auto round = gateway("--item '333:7:30:VLM,X,Instance 0\\nX\\n1' --item '334:7:30:VLM,X,Instance 0\\nX\\n1'");
    ASSERT_EQ(round.size(), 3u);
    std::vector<U32> before;
    for (U32 e = 0; e < e_NMEA2kSourceMAX; ++e)
        before.push_back(NMEA2kSource_u32GetSourceCount((E_SOURCE_TYPE)e));
    EXPECT_TRUE(handle(round[0]));
    EXPECT_TRUE(NMEA2kSource_bIsNMEA2kGatewayConnected());
    for (U32 e = 0; e < e_NMEA2kSourceMAX; ++e)
        EXPECT_EQ(NMEA2kSource_u32GetSourceCount((E_SOURCE_TYPE)e), before[e]) << "the heartbeat is no device";
    EXPECT_TRUE(handle(round[1])) << "333 with other bits is data";
    EXPECT_FALSE(handle(round[2])) << "334 is past the last id";
}

TEST_F(GatewayReceiver, TheHighestSerialIsUsedAndTheFirstAddedOnEqualSerials)
{
    twoReceivers("1011020060", "1011020067");
    T_ETHBCAST_vSwtichGPS();
    EXPECT_EQ(view().u8Selected, 1);
    EXPECT_EQ(memcmp(view().acSelected, gpsText("1011020067").text, 64), 0);

    T_ETHBCAST_vRestoreDefault();
    EXPECT_EQ(view().u8Selected, ETHBCAST_NO_GPS);
    T_ETHBCAST_vAddGPSinfo(gpsText("1011020067").text, 1011020067u, 1);
    T_ETHBCAST_vAddGPSinfo(gpsText("1011020060").text, 1011020067u, 2);
    T_ETHBCAST_vSwtichGPS();
    EXPECT_EQ(view().u8Selected, 0) << "equal serials: the first added";
}

TEST_F(GatewayReceiver, OnlyTheChosenReceiversPositionIsKept)
{
    float fLat = 1, fLon = 2;
    twoReceivers("1011020060", "1011020067");
    T_ETHBCAST_vSwtichGPS();
    for (const char* pcSerial : {"1011020060", "1011020067"}) {
        SCOPED_TRACE(pcSerial);
        auto round = gateway(std::string("--gps 47.5,-122.25 --gps-serial ") + pcSerial);
        if (pcSerial[9] == '0') // not the chosen one: keeps the previous position
            round = gateway(std::string("--gps 1.5,2.5 --gps-serial ") + pcSerial);
        ASSERT_TRUE(handle(round[1]));
        ASSERT_TRUE(handle(round[2]));
    }
    ASSERT_TRUE(T_ETHBCAST_bFetctNMEA2kPosition(&fLat, &fLon));
    EXPECT_FLOAT_EQ(fLat, 47.5f);
    EXPECT_FLOAT_EQ(fLon, -122.25f);
}

TEST_F(GatewayReceiver, BeforeAnyChoiceASenderWithoutTextIsNotTheChosenReceiver)
{
    // No receiver chosen leaves the chosen text all zero, as is the text of
    // a sender that gave none: its position must not be taken.
    twoReceivers("1011020060", "1011020067");
    ASSERT_EQ(view().u8Selected, ETHBCAST_NO_GPS);
    float fLat = 0, fLon = 0;
    ASSERT_TRUE(T_ETHBCAST_bFetctNMEA2kPosition(&fLat, &fLon));
    const float fLatBefore = fLat;
    auto round = gateway("--item '129:0x41300000:19:'"); // 11.0, no text
    ASSERT_EQ(round.size(), 2u);
    ASSERT_TRUE(handle(round[1]));
    ASSERT_TRUE(T_ETHBCAST_bFetctNMEA2kPosition(&fLat, &fLon));
    EXPECT_FLOAT_EQ(fLat, fLatBefore);
}

TEST_F(GatewayReceiver, TheUsersReceiverWinsWhileDeliveringAndSilenceGivesAutomatic)
{
    twoReceivers("1011020067", "1011020060");
    // The user chose the lower serial, and an NMEA 2000 GPS is the unit's
    // active GPS.
    NMEA2kSource_vSelectNMEA2kGPS(gpsText("1011020060").text, TRUE);
    U_NMEA_Adaptor_vUnregisterToNMEA2kView(0);
    T_ETHBCAST_vSwtichGPS();
    EXPECT_EQ(view().u8Selected, 1);

    // Only the other receiver goes on delivering.
    const auto other = gateway("--gps 10,20 --gps-serial 1011020067");
    advance(ETHBCAST_GPS_SILENT_MS);
    ASSERT_TRUE(handle(other[1]));
    EXPECT_TRUE(view().abAvail[1]) << "5000 ms is not yet silent";
    EXPECT_EQ(sgpp(), 10u);
    advance(1);
    ASSERT_TRUE(handle(other[1]));
    EXPECT_FALSE(view().abAvail[1]);
    EXPECT_EQ(sgpp(), 13u);
    EXPECT_EQ(view().u8Selected, 0);

    // The user's receiver back: it wins again, "SGPP" back to 10.
    const auto users = gateway("--gps 10,20 --gps-serial 1011020060");
    ASSERT_TRUE(handle(users[1]));
    EXPECT_TRUE(view().abAvail[1]);
    EXPECT_EQ(sgpp(), 10u);
    EXPECT_EQ(view().u8Selected, 1);
}

// Items are stamped by the coarse clock, which may read a few ms behind
// the precise stamp of a receiver added a moment before: such an item is
// no silence of that receiver.
TEST_F(GatewayReceiver, AnItemStampedJustBeforeAReceiverWasAddedLeavesItAvailable)
{
    T_ETHBCAST_vAddGPSinfo(gpsText("1011020060").text, 1011020060u, 1);
    const U32 u32Added = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    T_ETHBCAST_vFollowGPS(gpsText("1011020067").text, u32Added - 3);
    EXPECT_TRUE(view().abAvail[0]);
    EXPECT_EQ(sgpp(), 10u);
    T_ETHBCAST_vFollowGPS(gpsText("1011020067").text, u32Added + ETHBCAST_GPS_SILENT_MS + 1);
    EXPECT_FALSE(view().abAvail[0]) << "silence is still seen";
}

TEST_F(GatewayReceiver, AnEleventhReceiverIsRefusedAndCounted)
{
    for (U32 i = 0; i < ETHBCAST_GPS_MAX + 2; ++i)
        T_ETHBCAST_vAddGPSinfo(gpsText(std::to_string(1011020000u + i)).text, 1011020000u + i, (U8)i);
    EXPECT_EQ(view().u32Count, ETHBCAST_GPS_MAX);
    EXPECT_EQ(view().u32Refused, 2u);
    T_ETHBCAST_vSwtichGPS();
    EXPECT_EQ(view().u8Selected, ETHBCAST_GPS_MAX - 1) << "the highest serial kept";
}

TEST_F(GatewayReceiver, ADatagramStartsFromNoDevice)
{
    // An item of no source kind right after a depth item: it must not be
    // stored as if the depth device had sent it.
    constexpr U32 NO_KIND = DI_NAV_DATA;
    ASSERT_EQ(u32GetSourceType(NO_KIND), e_NMEA2kSourceMAX);
    ASSERT_TRUE(handle(depthDatagram()));
    auto round = gateway("--item '41:0x40a00000:28:" + std::string(DEPTH_SOURCE) + "'");
    ASSERT_EQ(round.size(), 2u);
    EXPECT_TRUE(handle(round[1]));
    DB_DATA_TYPE v{};
    EXPECT_FALSE(DataMgr_bGetData(NO_KIND, &v, nullptr));
}

// ---- The receive socket, on a port of the test's own ----

// A UDP port free on every local address now, or 0.
U16 u16FreePort(void)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t n = sizeof a;
    const bool bOk = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    if (fd >= 0)
        close(fd);
    return bOk ? ntohs(a.sin_port) : 0;
}

void vSendTo(U16 u16Port, const std::vector<U8>& d)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(u16Port);
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
}

template <typename PRED> bool bWithin(int nMs, const PRED& pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

constexpr TASK ETHBCAST_TASK = 62;

// An empty datagram (a port scan sends such) is one datagram too short:
// the socket stays open and the gateway's next datagram is taken.
TEST_F(GatewayReceiver, AnEmptyDatagramIsDroppedAndReceivingGoesOn)
{
    const U16 u16Port = u16FreePort();
    ASSERT_NE(u16Port, 0);
    std::atomic<int> nEnded{-1};
    vt::startInTask(ETHBCAST_TASK, [&] { nEnded = T_ETHBCAST_bRecvBcastOnPort(u16Port); });
    const auto devices = [] { return NMEA2kSource_u32GetSourceCount(e_NMEA2kSourceDepth) - 1; };
    // The first device's datagram until the socket takes it.
    const std::vector<U8> first = depthDatagram();
    ASSERT_TRUE(bWithin(10000, [&] {
        vSendTo(u16Port, first);
        return devices() == 1;
    })) << "the receiver never took a datagram";

    auto round = gateway("--item '8:1077936128:28:VLM,DPT0002,Instance 0\\nDepth B\\n1011020061'");
    ASSERT_EQ(round.size(), 2u);
    vSendTo(u16Port, {});
    vSendTo(u16Port, round[1]);
    EXPECT_TRUE(bWithin(5000, [&] { return devices() == 2; })) << "the datagram after the empty one was lost";
    EXPECT_EQ(nEnded.load(), -1) << "an empty datagram ended the socket's life";

    T_ETHBCAST_vEndReceive();
    vt::waitTask(ETHBCAST_TASK);
    EXPECT_EQ(nEnded.load(), TRUE);
}

// A port held by a program that does not share it: the refusal is logged
// once with its reason however often the bind is tried, and the bind that
// succeeds at last says so.
TEST_F(GatewayReceiver, ARefusedBindIsLoggedOnceWithItsReason)
{
    const int nHolder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(nHolder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(nHolder, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const U16 u16Port = ntohs(a.sin_port);

    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(T_ETHBCAST_bRecvBcastOnPort(u16Port));
    close(nHolder);
    std::atomic<int> nEnded{-1};
    vt::startInTask(ETHBCAST_TASK, [&] { nEnded = T_ETHBCAST_bRecvBcastOnPort(u16Port); });
    const std::vector<U8> depth = depthDatagram();
    const bool bListening = bWithin(10000, [&] {
        vSendTo(u16Port, depth);
        return NMEA2kSource_u32GetSourceCount(e_NMEA2kSourceDepth) == 2;
    });
    T_ETHBCAST_vEndReceive();
    vt::waitTask(ETHBCAST_TASK);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(bListening);
    EXPECT_EQ(nEnded.load(), TRUE);
    const std::string refused = "cannot bind UDP port " + std::to_string(u16Port) + " (" + strerror(EADDRINUSE) + ")";
    size_t nLines = 0;
    for (size_t at = out.find("cannot bind UDP port"); at != std::string::npos;
         at = out.find("cannot bind UDP port", at + 1))
        ++nLines;
    EXPECT_EQ(nLines, 1u) << out;
    EXPECT_NE(out.find(refused), std::string::npos) << out;
    EXPECT_NE(out.find("UDP port " + std::to_string(u16Port) + " bound after all"), std::string::npos) << out;
}

class GatewaySimulation : public GatewayReceiver {
protected:
    void SetUp() override
    {
        GatewayReceiver::SetUp();
        H_DATABASE_bUpdateValueBoolean(FCID("CSIM"), TRUE, P_NORMAL);
    }
};

TEST_F(GatewaySimulation, RowsStartAtTheirStartAndTurnAtTheirEnds)
{
    T_SIMULATION_vTick();
    EXPECT_TRUE(T_SIMULATION_bGetSimulationMode());
    // Rows whose start lies above their end start at their maximum and
    // turn down at their next step.
    struct Row {
        U32 u32Row;
        float fStart, fNext;
    };
    for (const Row& r : {Row{42, 1.0f, 0.95f}, Row{52, 269.0f, 268.0f}, Row{56, 5.0f, 4.0f}, Row{1, 10.0f, 11.0f}}) {
        SCOPED_TRACE(r.u32Row);
        EXPECT_FLOAT_EQ(T_SIMULATION_fValue(r.u32Row), r.fStart);
    }
    const float fDate = T_SIMULATION_fValue(60);
    auto ticks = [](int n) {
        for (int i = 0; i < n; ++i)
            T_SIMULATION_vTick();
    };
    ticks(8);
    EXPECT_FLOAT_EQ(T_SIMULATION_fValue(1), 10.0f) << "interval 10: moves once a second";
    ticks(1); // the tenth: a step
    ticks(10); // the twentieth: another
    for (const Row& r : {Row{42, 1.0f, 0.95f}, Row{52, 269.0f, 268.0f}, Row{56, 5.0f, 4.0f}, Row{1, 10.0f, 12.0f}}) {
        SCOPED_TRACE(r.u32Row);
        EXPECT_FLOAT_EQ(T_SIMULATION_fValue(r.u32Row), r.fNext) << "held at the maximum, then down";
    }
    ticks(100);
    EXPECT_EQ(T_SIMULATION_fValue(60), fDate) << "a step of 1 is lost in a float of that size";
    EXPECT_EQ(listed(e_NMEA2kSourceGPS).size(), 1u) << "the simulated GPS";
    float fLat = 0, fLon = 0;
    ASSERT_TRUE(T_ETHBCAST_bFetctNMEA2kPosition(&fLat, &fLon));
    EXPECT_FLOAT_EQ(fLat, 26.30124f);
    EXPECT_FLOAT_EQ(fLon, -78.47445f);
}

} // namespace
