// The receive machine, bytes into the receive queues: which texts reach the
// parser (and how often), what is dropped and counted, the course taken
// from velocity messages, short binary messages and the dumps.
#include "nmea/tests/nmea_world.h"

#include <cstring>

namespace {

using namespace nmeaw;

const std::string GGA_BODY = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

struct ReceiveCase {
    const char* name;
    std::string bytes;
    int parses;                        // GGA parses ("IHDP" updates)
    U32 NMEA_DROP_COUNTS::*counter;    // the drop counter that must move, or null
};

class NmeaReceive : public NmeaWorld {};

TEST_F(NmeaReceive, TextsReachTheParserOnceOrAreDroppedAndCounted)
{
    const std::string good = sentence(GGA_BODY);
    // Only the checksum digits are lower case.
    std::string lowerDigits = good;
    const size_t star = lowerDigits.find('*');
    lowerDigits[star + 1] = (char)tolower((unsigned char)lowerDigits[star + 1]);
    lowerDigits[star + 2] = (char)tolower((unsigned char)lowerDigits[star + 2]);
    std::string wrong = good;
    wrong[star + 2] = wrong[star + 2] == '0' ? '1' : '0';
    std::string control = good;
    control[10] = '\x07';
    const std::string tooLong = "$GPGGA," + std::string(144, '1'); // 150 after the '$'


    const std::vector<ReceiveCase> cases = {
        {"GGA with CR LF from GP", good, 1, nullptr},
        {"GGA from GN", sentence("GNGGA" + GGA_BODY.substr(5)), 1, nullptr},
        {"GGA from II", sentence("IIGGA" + GGA_BODY.substr(5)), 1, nullptr},
        {"ended by CR without a checksum", "$" + GGA_BODY + "\r\n", 1, nullptr},
        {"lower-case checksum digits", lowerDigits, 1, nullptr},
        {"two in a row, split anywhere", good + good, 2, nullptr},
        {"wrong checksum", wrong, 0, &NMEA_DROP_COUNTS::u32BadChecksum},
        {"control character", control, 0, &NMEA_DROP_COUNTS::u32BadCharacter},
        {"149 characters and one more without an end", tooLong, 0, &NMEA_DROP_COUNTS::u32TooLong},
        {"a new start inside a sentence", "$GPGGA,1235" + good, 1, nullptr},
    };
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        watch(FCID("IHDP"));
        const NMEA_DROP_COUNTS before = external_->drops;
        feed(external_, c.bytes);
        EXPECT_EQ(updates()[FCID("IHDP")], c.parses);
        if (c.counter != nullptr)
            EXPECT_EQ(external_->drops.*c.counter, before.*c.counter + 1);
        else
            EXPECT_EQ(memcmp(&external_->drops, &before, sizeof before), 0);
        // The machine is ready for the next sentence.
        feed(external_, good);
        EXPECT_EQ(updates()[FCID("IHDP")], 1);
    }
}

TEST_F(NmeaReceive, AReceiveErrorDropsTheSentence)
{
    watch(FCID("IHDP"));
    const std::string good = sentence(GGA_BODY);
    feed(external_, good.substr(0, 20));
    feed(external_, "x", 0x0100); // framing error flag
    feed(external_, good.substr(20));
    EXPECT_EQ(updates()[FCID("IHDP")], 0);
    EXPECT_EQ(external_->drops.u32BadCharacter, 1u);
}

TEST_F(NmeaReceive, InSimulationTextsOnlyMarkTheSentence)
{
    T_NMEA_vSetSystemState(STATE_SIMULATION);
    feed(external_, sentence(GGA_BODY));
    EXPECT_TRUE(external_->bSentenceReceived);
    EXPECT_FALSE(has(FCID("ILAT")));
}

TEST_F(NmeaReceive, IgnoredInputIsDrainedUnread)
{
    const std::string good = sentence(GGA_BODY);
    for (char ch : good) {
        const U16 u16 = (U8)ch;
        L_QUEUE_Put(Q_RECEIVE_UART3, &u16);
    }
    T_NMEA_vHandleReceive(TRUE, external_);
    EXPECT_EQ(L_QUEUE_Inquire(Q_RECEIVE_UART3), 0);
    EXPECT_FALSE(has(FCID("ILAT")));
    EXPECT_FALSE(external_->bDataReceived);
}

TEST_F(NmeaReceive, EchoCopiesTheInternalReceiversBytesToUart3AndParsesThem)
{
    T_NMEA_vSetEchoMode(TRUE);
    const std::string good = sentence(GGA_BODY);
    feed(internal_, good);
    T_NMEA_vSetEchoMode(FALSE);
    std::string copied;
    U8 c = 0;
    while (L_QUEUE_Get(Q_TRANSMIT_UART3, &c) == 0)
        copied += (char)c;
    EXPECT_EQ(copied, good);
    EXPECT_TRUE(has(FCID("ILAT")));
}

// A velocity message: north and east in cm/s, course accuracy in 1e-5 degrees.
std::string velocity(S32 north, S32 east, S32 accuracy)
{
    std::vector<U8> payload(36, 0);
    putLE32(payload, 4, north);
    putLE32(payload, 8, east);
    putLE32(payload, 32, accuracy);
    return ubx(0x01, 0x12, payload);
}

TEST_F(NmeaReceive, VelocityMessagesSetTheCourseBySpeed)
{
    struct Case {
        const char* name;
        S32 north, east, accuracy;
        float lastCourse; // before
        float course;     // after
        float heading;    // "IHDG" after
    } cases[] = {
        // v^2 = 0.0001 m^2/s^2: standing; the course and the held heading stay.
        {"standing", 1, 0, 0, 100.0f, 100.0f, 42.0f},
        // v^2 = 2: taken at once with an accuracy of 360 degrees or less.
        {"fast and accurate", 100, 100, 36000000, 0.0f, 45.0f, 45.0f},
        // The same speed with a poorer accuracy: filtered with N = 8.
        {"fast and inaccurate", 0, 100, 36000001, 0.0f, 11.25f, 11.25f},
        // Across north: 350 towards 10 is filtered through 0, not through 180.
        {"across north", 100, 18, 36000001, 350.0f, 352.5f, 352.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        internal_->bCalculateCOG = TRUE;
        internal_->fLastCOG = c.lastCourse;
        H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), 42.0f, P_INTERNAL_GPS, D_HEADING, nullptr, 4);
        feed(internal_, velocity(c.north, c.east, c.accuracy));
        EXPECT_TRUE(internal_->bReceivedVELNED);
        EXPECT_NEAR(internal_->fLastCOG, c.course, 0.2f);
        EXPECT_NEAR(f(FCID("IHDG")), c.heading, 0.2f);
    }
}

TEST_F(NmeaReceive, ShortBinaryMessagesAreDroppedAndCounted)
{
    // A position message needs 24 payload bytes, a velocity message 36 and
    // a SiRF navigation message 54; one byte less is not read past its end.
    internal_->bCalculateCOG = TRUE;
    feed(internal_, ubx(0x01, 0x02, std::vector<U8>(23, 0)));
    feed(internal_, ubx(0x01, 0x12, std::vector<U8>(35, 0x7F)));
    std::vector<U8> nav(53, 0);
    nav[0] = 41;
    feed(internal_, sirf(nav));
    EXPECT_EQ(internal_->drops.u32ShortBinary, 3u);
    EXPECT_FALSE(has(FCID("IEPE")));
    EXPECT_FALSE(internal_->bReceivedVELNED);
    EXPECT_FALSE(internal_->bBinaryMsgReceived);

    // Whole ones are read: 1500 mm, and 250 cm.
    std::vector<U8> pos(24, 0);
    putLE32(pos, 20, 1500);
    feed(internal_, ubx(0x01, 0x02, pos));
    EXPECT_FLOAT_EQ(f(FCID("IEPE")), 1.5f);
    nav.push_back(0);
    nav[50] = 0, nav[51] = 0, nav[52] = 0, nav[53] = 250;
    feed(internal_, sirf(nav));
    EXPECT_TRUE(internal_->bBinaryMsgReceived);
    EXPECT_FLOAT_EQ(f(FCID("IEPE")), 2.5f);
    EXPECT_EQ(internal_->drops.u32ShortBinary, 3u);
}

TEST_F(NmeaReceive, BinaryMessagesWithAWrongSumOrKindAreDropped)
{
    std::vector<U8> pos(24, 0);
    putLE32(pos, 20, 1500);
    std::string bad = ubx(0x01, 0x02, pos);
    bad.back() = (char)(bad.back() + 1);
    feed(internal_, bad);
    feed(internal_, ubx(0x02, 0x02, pos)); // another class
    EXPECT_FALSE(has(FCID("IEPE")));
    EXPECT_EQ(internal_->drops.u32BadBinary, 2u);
}

TEST_F(NmeaReceive, DumpsAreCutAtWholeBytes)
{
    // 140 payload bytes: 148 stored bytes would need 444 characters.
    feed(internal_, ubx(0x06, 0x41, std::vector<U8>(140, 0xAB)));
    const std::string otp = T_NMEA_pcOtpText();
    EXPECT_EQ(otp.size(), 411u);
    EXPECT_EQ(otp.substr(0, 12), "b5 62 06 41 ");
    feed(internal_, ubx(0x0A, 0x0D, std::vector<U8>(40, 0x01)));
    const std::string llc = T_NMEA_pcLlcText();
    EXPECT_EQ(llc.size(), 99u);
    EXPECT_EQ(llc.substr(0, 12), "b5 62 0a 0d ");
}

} // namespace
