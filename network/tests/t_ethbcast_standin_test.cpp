// The gateway receiver's datagram checks: a good single-item datagram
// records its device and value; one that fails any check changes nothing.
#include "network/t_ethbcast_standin.h"

#include "nmea/nmea2k/tests/n2k_world.h"
#include "util/u_crc16.h"

#include <functional>

namespace {

using namespace n2kw;

// Builds 96-byte datagrams by hand, seals them with a CRC and passes them straight to the handler,
// then reads the result back from the depth source list and the data store. The order of sealing
// and spoiling decides which check a bad datagram meets, so each case spoils a fresh copy either
// before or after the CRC is written.
constexpr U32 DEPTH = 8;
const char SOURCE[] = "VLM,DPT0001,Instance 0\nDepth A\n1011020060";

std::vector<U8> datagram(U32 u32DataId, U32 u32Bits)
{
    std::vector<U8> d(96, 0);
    // Writes the low byte first whatever the host's byte order: 0x45448083 becomes 83 80 44 45.
    auto put32 = [&](size_t at, U32 v) {
        for (size_t i = 0; i < 4; ++i)
            d[at + i] = (U8)(v >> (8 * i));
    };
    put32(0, 0x45448083u);
    d[6] = 86;
    d[8] = 1;
    d[11] = D_FLOAT;
    put32(20, u32Bits);
    put32(24, u32DataId);
    // The terminator is left out; the zeros already in the buffer end the 41-character text.
    memcpy(&d[28], SOURCE, sizeof SOURCE - 1);
    put32(92, 0x45448045u);
    return d;
}

void sealCrc(std::vector<U8>& d)
{
    U16 u16Crc = 0;
    // Leaves out the start tag, the CRC's own two bytes and the end tag: 96 - 10 = 86 bytes,
    // offsets 6 to 91, matching the length stored at offset 6.
    U_CRC16_vCrc16(&u16Crc, &d[6], (U16)(d.size() - 10), TRUE);
    d[4] = (U8)(u16Crc & 0xFF);
    d[5] = (U8)(u16Crc >> 8);
}

class GatewayDatagrams : public N2kWorld {};

TEST_F(GatewayDatagrams, AGoodItemRecordsItsDeviceAndValue)
{
    std::vector<U8> d = datagram(DEPTH, 0x40400000u); // 3.0f
    sealCrc(d);
    ASSERT_TRUE(T_ETHBCAST_STANDIN_bHandleDatagram(d.data(), (U32)d.size()));
    // Listed as depth devices are: without the text's third field.
    EXPECT_EQ(listed(e_NMEA2kSourceDepth),
              (std::vector<std::string>{"VLM,DPT0001\nDepth A\n1011020060", "Ostravel\nNone"}));
    DB_DATA_TYPE v{};
    ASSERT_TRUE(DataMgr_bGetData(DEPTH, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 3.0f);
    EXPECT_TRUE(NMEA2kSource_bIsSourceValid());

    std::vector<U8> beat = datagram(DI_MAX, NMEA2K_HEARTBEAT_BITS);
    sealCrc(beat);
    EXPECT_TRUE(T_ETHBCAST_STANDIN_bHandleDatagram(beat.data(), (U32)beat.size()));
    EXPECT_TRUE(NMEA2kSource_bIsNMEA2kGatewayConnected());
    EXPECT_EQ(NMEA2kSource_u32GetSourceCount(e_NMEA2kSourceDepth), 2u) << "the heartbeat is no device";
}

TEST_F(GatewayDatagrams, ADatagramFailingACheckChangesNothing)
{
    struct Case {
        const char* pcWhat;
        std::function<void(std::vector<U8>&)> spoil; // after the CRC when bResealed is false
        bool bResealed;
    };
    const Case cases[] = {
        {"shorter than 32 bytes", [](std::vector<U8>& d) { d.resize(28); }, false},
        {"not a multiple of 4", [](std::vector<U8>& d) { d.resize(95); }, false},
        {"start tag", [](std::vector<U8>& d) { d[0] ^= 1; }, false},
        {"end tag", [](std::vector<U8>& d) { d[95] ^= 1; }, false},
        {"CRC", [](std::vector<U8>& d) { d[40] ^= 1; }, false},
        {"version", [](std::vector<U8>& d) { d[8] = 2; }, true},
        {"covered length", [](std::vector<U8>& d) { d[6] = 85; }, true},
        {"data id past the last", [](std::vector<U8>& d) { d[24] = (U8)(DI_MAX + 1); d[25] = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        std::vector<U8> d = datagram(DEPTH, 0x40400000u);
        // Version, length and id lie inside the covered bytes, so without resealing a CRC mismatch
        // alone could explain the refusal.
        if (c.bResealed) {
            c.spoil(d);
            sealCrc(d);
        } else {
            sealCrc(d);
            c.spoil(d);
        }
        EXPECT_FALSE(T_ETHBCAST_STANDIN_bHandleDatagram(d.data(), (U32)d.size()));
        EXPECT_EQ(NMEA2kSource_u32GetSourceCount(e_NMEA2kSourceDepth), 1u) << "only the placeholder";
    }
    EXPECT_FALSE(T_ETHBCAST_STANDIN_bHandleDatagram(nullptr, 96));
}

} // namespace
