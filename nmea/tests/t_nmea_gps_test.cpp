// What the receiver set-up sends, byte for byte, with every UBX sum and
// text checksum recomputed from the bytes sent: identification, the
// initialisation by kind and reset, the sentence sets, the baud-rate
// rounds and the acquisition mode.
#include "nmea/tests/nmea_fake_port.h"

namespace {

using namespace nmeaw;

// The tests compare whole lists of sent pieces, so an extra, missing or misplaced message fails as
// surely as a wrong byte. Reading the port does not empty it; a test with several steps calls
// port().clear() between them.
class NmeaGpsSetup : public NmeaFakePortWorld {
protected:
    // Every piece sent on the UART, each with its sums right.
    std::vector<std::string> sentOn(U8 u8Port)
    {
        std::vector<std::string> v;
        for (const Piece& p : pieces(port().bytes(u8Port))) {
            // A wrong sum is reported without ending the test, so the comparison with the expected
            // list still runs.
            EXPECT_TRUE(p.bSumsRight) << "wrong sums in " << testing::PrintToString(p.bytes);
            v.push_back(p.bytes);
        }
        return v;
    }
    // Lets the expected texts be written with XX in place of the checksum, which withSum fills in.
    static std::vector<std::string> texts(std::initializer_list<const char*> l)
    {
        std::vector<std::string> v;
        for (const char* pc : l)
            v.push_back(withSum(pc));
        return v;
    }
    // Sets both fix keys together so that the store does not hold half a fix: 3 and 1 with a fix,
    // 1 and 0 without.
    static void fix(bool bFix)
    {
        H_DATABASE_bUpdateEverythingU32(FCID("IGSM"), bFix ? 3 : 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("IPFI"), bFix ? 1 : 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
};

// Each message is B5 62, class, id, a length with its low byte first, the payload and two running
// sums from the class on. Here the first sum ends at 06 + 41 = 47, and the second adds up 06, 47,
// 47 and 47 to DB.
const char* const OTP_POLL = "B5 62 06 41 00 00 47 DB";
const char* const LLC_POLL = "B5 62 0A 0D 00 00 17 4F";
const char* const POSLLH_OFF = "B5 62 06 01 06 00 01 02 00 00 00 00 10 85";
const char* const VELNED_OFF = "B5 62 06 01 06 00 01 12 00 00 00 00 20 D5";
const char* const CFG_RST_COLD = "B5 62 06 04 04 00 FF FF 02 00 0E 61";
// The period is the first payload field, low byte first: C8 00 is 200 and 64 00 is 100.
const char* const RATE_200MS = "B5 62 06 08 06 00 C8 00 01 00 00 00 DD 68";
const char* const RATE_100MS = "B5 62 06 08 06 00 64 00 01 00 00 00 79 10";
const char* const CFG_SBAS = "B5 62 06 16 08 00 03 03 01 00 00 00 00 00 2B BD";
const char* const CFG_INF = "B5 62 06 02 08 00 01 00 00 00 04 00 00 00 15 C6";
// The last payload byte selects the mode: 00 here, 02 for high sensitivity, and 01 for the fast
// mode in the acquisition test below.
const char* const RXM_NORM = "B5 62 06 11 02 00 00 00 19 81";
const char* const RXM_HIGH = "B5 62 06 11 02 00 00 02 1B 83";

TEST_F(NmeaGpsSetup, IdentificationSendsThePollsTheRateSetAndBothQueries)
{
    // With the course calculation on, the velocity message would be requested instead of switched
    // off at the end of the rate set.
    internal_->bCalculateCOG = FALSE;
    T_NMEA_vIdentifyGPS(internal_);
    // The receiver's kind is not known yet, so it is sent the queries of both kinds, $PUBX,04 and
    // $PSRF101.
    const std::vector<std::string> want = {hex(OTP_POLL),
                                           hex(LLC_POLL),
                                           withSum("$PUBX,40,RMC,0,1,0,0*XX\r\n"),
                                           withSum("$PUBX,40,GGA,0,5,0,0*XX\r\n"),
                                           withSum("$PUBX,40,GSV,0,0,0,0*XX\r\n"),
                                           withSum("$PUBX,40,GSA,0,0,0,0*XX\r\n"),
                                           withSum("$PUBX,40,VTG,0,0,0,0*XX\r\n"),
                                           withSum("$PUBX,40,GLL,0,0,0,0*XX\r\n"),
                                           hex(POSLLH_OFF),
                                           hex(VELNED_OFF),
                                           withSum("$PUBX,04*XX\r\n"),
                                           withSum("$PSRF101,0,0,0,0,0,0,12,1*XX\r\n")};
    EXPECT_EQ(sentOn(1), want);
    EXPECT_TRUE(port().bytes(3).empty());
    // A record that is not a serial port is left alone.
    T_NMEA_vIdentifyGPS(T_NMEA_pInitPortInfo(ID_NETWORK_GPS));
    // The count covers the pieces of all ports, so an unchanged total shows that the network
    // record caused no sending at all.
    EXPECT_EQ(port().sent.size(), want.size());
}

TEST_F(NmeaGpsSetup, UbloxInitialisationByResetKindAndRate)
{
    struct Case {
        const char* name;
        NMEA_RESET eReset;
        U32 u32Freq; // "SGPO"
        bool bReset;
        const char* rate;
    };
    const Case cases[] = {{"hot", NMEA_RESET_HOT, 0, false, RATE_200MS},
                          {"cold", NMEA_RESET_COLD, 0, true, RATE_200MS},
                          {"hot at 10 Hz", NMEA_RESET_HOT, 1, false, RATE_100MS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run again for each case, since the fixture's own set-up happens once per test; it gives
        // the case a new store and an empty port.
        SetUp();
        internal_->eGPSType = GPS_TYPE_UBLOX;
        // With another set here, the sentence messages would be sent as well and the expected list
        // would no longer match.
        internal_->eSentenceRate = NMEA_SENTENCE_RATE_CHART; // the sentence set is there already
        internal_->bCalculateCOG = FALSE;
        H_DATABASE_bUpdateEverythingU32(FCID("SNAM"), NORMAL_MODE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        if (c.u32Freq != 0) {
            newData(FCID("SGPO"), c.u32Freq); // which re-initialises the receiver itself
            // Drops what the change of SGPO sent, so that only the explicit initialisation below
            // is compared.
            port().clear();
        }
        T_NMEA_vInitializeGPS(c.eReset, internal_);
        std::vector<std::string> want;
        // The reset has to come first: the settings are sent after it.
        if (c.bReset)
            want.push_back(hex(CFG_RST_COLD));
        for (const char* pc : {c.rate, CFG_SBAS, CFG_INF, RXM_NORM})
            want.push_back(hex(pc));
        EXPECT_EQ(sentOn(1), want);
        // Puts the default rate back so that the 10 Hz choice does not carry over into later
        // tests.
        if (c.u32Freq != 0)
            newData(FCID("SGPO"), 0);
    }
}

TEST_F(NmeaGpsSetup, TheRateSetFollowsTheViewAndIsSentOnce)
{
    internal_->eGPSType = GPS_TYPE_UBLOX;
    internal_->bCalculateCOG = FALSE;
    T_NMEA_vSetupSentences(internal_, NMEA_DIAGNOSTIC_VIEW);
    EXPECT_EQ(internal_->eSentenceRate, NMEA_SENTENCE_RATE_DIAG);
    const std::vector<std::string> sent = sentOn(1);
    // The set has the layout seen in identification: two pieces, six $PUBX,40 texts from index 2
    // on, then two UBX messages. RMC is therefore at 2, GSV at 4 and the velocity message at 9.
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[2], withSum("$PUBX,40,RMC,0,5,0,0*XX\r\n"));
    EXPECT_EQ(sent[4], withSum("$PUBX,40,GSV,0,10,0,0*XX\r\n"));
    port().clear();
    T_NMEA_vSetupSentences(internal_, NMEA_DIAGNOSTIC_VIEW);
    EXPECT_TRUE(port().sent.empty()) << "the same set again sends nothing";
    // The internal receiver that computes its course and has sent no velocity
    // yet is asked again, with its velocity message on.
    internal_->bCalculateCOG = TRUE;
    T_NMEA_vSetupSentences(internal_, NMEA_DIAGNOSTIC_VIEW);
    const std::vector<std::string> again = sentOn(1);
    ASSERT_EQ(again.size(), 10u);
    // VELNED_OFF with 05 as the rate. The first sum grows by 5, from 20 to 25, and the second by 3
    // * 5, from D5 to E4, as the changed byte and the two after it each add it once.
    EXPECT_EQ(again[9], hex("B5 62 06 01 06 00 01 12 00 05 00 00 25 E4"));
    port().clear();
    T_NMEA_vSetupSentences(internal_, 1); // a chart view
    EXPECT_EQ(sentOn(1).back(), hex("B5 62 06 01 06 00 01 12 00 01 00 00 21 D8"));
    // An unidentified receiver gets no set.
    port().clear();
    external_->eGPSType = GPS_TYPE_LEGACY;
    // The external record still has its fresh rate set, so it is the unknown kind that stops the
    // sending.
    T_NMEA_vSetupSentences(external_, NMEA_DIAGNOSTIC_VIEW);
    EXPECT_TRUE(port().sent.empty());
}

TEST_F(NmeaGpsSetup, SirfRateSetsWithAndWithoutAFixAndInTheInlineTest)
{
    struct Case {
        const char* name;
        NMEA_SENTENCE_RATE eRate;
        bool bFix;
        U32 u32State;
        int rates[7];
    };
    // rates[i] belongs to message numbers[i]: the first case begins with $PSRF103,04,00,05,01.
    // Without a fix the diagnosis rates are a fifth of those with one. The inline test overrides
    // the chart set with the test rates, here even without a fix.
    const Case cases[] = {
        {"diagnosis with a fix", NMEA_SENTENCE_RATE_DIAG, true, STATE_NORMAL_RUN, {5, 5, 10, 10, 0, 0, 5}},
        {"diagnosis without a fix", NMEA_SENTENCE_RATE_DIAG, false, STATE_NORMAL_RUN, {1, 1, 2, 2, 0, 0, 1}},
        {"test", NMEA_SENTENCE_RATE_TEST, true, STATE_NORMAL_RUN, {5, 5, 5, 10, 0, 0, 5}},
        {"chart", NMEA_SENTENCE_RATE_CHART, true, STATE_NORMAL_RUN, {1, 5, 0, 0, 0, 0, 0}},
        {"chart in the inline test", NMEA_SENTENCE_RATE_CHART, false, STATE_INLINE_TEST, {5, 5, 5, 10, 0, 0, 5}},
    };
    const int numbers[7] = {4, 0, 3, 2, 5, 1, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The fix and the system state must follow SetUp, which starts a new store and returns the
        // state to normal.
        fix(c.bFix);
        T_NMEA_vSetSystemState(c.u32State);
        internal_->eGPSType = GPS_TYPE_NAVMAN;
        internal_->eSentenceRate = c.eRate;
        T_NMEA_vSetupNavmanSentences(internal_);
        std::vector<std::string> want;
        for (int i = 0; i < 7; ++i) {
            char ac[48];
            snprintf(ac, sizeof ac, "$PSRF103,%02d,00,%02d,01*XX\r\n", numbers[i], c.rates[i]);
            want.push_back(withSum(ac));
        }
        EXPECT_EQ(sentOn(1), want);
    }
}

TEST_F(NmeaGpsSetup, NavmanInitialisationByResetKind)
{
    external_->eGPSType = GPS_TYPE_NAVMAN;
    // The chart set is marked as present, so the lists below hold no rate messages of their own.
    external_->eSentenceRate = NMEA_SENTENCE_RATE_CHART;
    T_NMEA_vInitializeGPS(NMEA_RESET_FACTORY, external_);
    // The factory reset puts $PSRF101 ahead of the $PSRF103 text that a hot start sends alone.
    EXPECT_EQ(sentOn(3), texts({"$PSRF101,0,0,0,0,0,0,12,8*1C\r\n", "$PSRF103,00,6,00,0*XX\r\n"}));
    port().clear();
    T_NMEA_vInitializeGPS(NMEA_RESET_HOT, external_);
    EXPECT_EQ(sentOn(3), texts({"$PSRF103,00,6,00,0*XX\r\n"}));
    port().clear();
    T_NMEA_vNavmanSwitchToBinary(external_);
    // Compared as raw bytes, so the checksum 3C written here is itself part of the check.
    EXPECT_EQ(port().bytes(3), "$PSRF100,0,38400,8,1,0*3C\r\n");
}

TEST_F(NmeaGpsSetup, BaudRateRoundsEndAtTheNewRate)
{
    external_->eGPSType = GPS_TYPE_UBLOX;
    T_NMEA_vChangeBaudRate(9600, external_);
    // The receiver's present rate is unknown, so the command goes out at 4800, 9600 and 38400
    // before the port settles on the new rate. That makes four rate changes but three messages.
    EXPECT_EQ(port().ratesOf(3), (std::vector<U32>{4800, 9600, 38400, 9600}));
    const std::string ubx = withSum("$PUBX,41,1,0007,0003,9600,0*XX\r\n");
    EXPECT_EQ(sentOn(3), (std::vector<std::string>{ubx, ubx, ubx}));

    // A receiver of unknown kind gets both rounds; in the point-of-sale
    // state the new rate is 4800 whatever was asked.
    port().clear();
    external_->eGPSType = GPS_TYPE_LEGACY;
    T_NMEA_vSetSystemState(STATE_POINT_OF_SALE);
    T_NMEA_vChangeBaudRate(38400, external_);
    // Each round ends by setting the port to the new rate, so 4800 follows 38400 and then opens
    // the second round. Messages 0 to 2 are the $PUBX,41 round and 3 to 5 the $PSRF100 round.
    EXPECT_EQ(port().ratesOf(3), (std::vector<U32>{4800, 9600, 38400, 4800, 4800, 9600, 38400, 4800}));
    const std::vector<std::string> sent = sentOn(3);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], withSum("$PUBX,41,1,0007,0003,4800,0*XX\r\n"));
    EXPECT_EQ(sent[5], withSum("$PSRF100,1,4800,8,1,0*XX\r\n"));
}

TEST_F(NmeaGpsSetup, NothingReachesUart3WhileAServiceHoldsIt)
{
    for (U32 u32State : {(U32)STATE_PC_CONNECT, (U32)STATE_INLINE_TEST}) {
        SCOPED_TRACE(u32State);
        SetUp();
        // The service is announced through the store key CCST here; the state given to the task by
        // SetUp stays at normal run.
        H_DATABASE_bUpdateEverythingU32(FCID("CCST"), u32State, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        external_->eGPSType = GPS_TYPE_UBLOX;
        T_NMEA_vChangeBaudRate(38400, external_);
        T_NMEA_vIdentifyGPS(external_);
        EXPECT_TRUE(port().sent.empty());
        // The baud rate must stay untouched as well, since changing it would disturb the service
        // using the UART.
        EXPECT_TRUE(port().rates.empty());
        // The internal receiver is still served (the test station resets it).
        T_NMEA_vIdentifyGPS(internal_);
        EXPECT_FALSE(port().bytes(1).empty());
        // Returns the key to normal so that the held state does not outlast the case.
        H_DATABASE_bUpdateEverythingU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_TIMEOUT_NEVER);
    }
}

TEST_F(NmeaGpsSetup, AutoModeSendsHighSensitivityOnceWithAFix)
{
    fix(false);
    T_NMEA_vTransmitAcquisitionMode(AUTO_MODE, FALSE, 1);
    EXPECT_EQ(sentOn(1), (std::vector<std::string>{hex(RXM_NORM)}));
    port().clear();
    fix(true);
    T_NMEA_vTransmitAcquisitionMode(AUTO_MODE, FALSE, 1);
    // The second call sends nothing because a flag remembers that high sensitivity was already
    // sent.
    T_NMEA_vTransmitAcquisitionMode(AUTO_MODE, FALSE, 1);
    EXPECT_EQ(sentOn(1), (std::vector<std::string>{hex(RXM_HIGH)}));
    // A fixed mode at start-up clears the flag; outside start-up it sends nothing.
    port().clear();
    T_NMEA_vTransmitAcquisitionMode(FAST_MODE, FALSE, 1);
    EXPECT_TRUE(port().sent.empty());
    // The start-up call sends the fast mode and clears the flag. The fix is still in the store, so
    // the automatic mode then sends high sensitivity a second time.
    T_NMEA_vTransmitAcquisitionMode(FAST_MODE, TRUE, 1);
    T_NMEA_vTransmitAcquisitionMode(AUTO_MODE, FALSE, 1);
    EXPECT_EQ(sentOn(1), (std::vector<std::string>{hex("B5 62 06 11 02 00 00 01 1A 82"), hex(RXM_HIGH)}));
}

TEST_F(NmeaGpsSetup, TheEfuseTextsAreTheReceiversAnswers)
{
    // The class and id are those of OTP_POLL, so the bytes arrive as its answer. With 6 bytes
    // ahead and 2 sums the message is 48 bytes and fits one piece of feed().
    std::vector<U8> otp(40, 'A');
    feed(internal_, ubx(0x06, 0x41, otp));
    char ac[NMEA_EFUSE_TEXT_BYTES];
    T_NMEA_vGetEfuseData(ac, 1);
    EXPECT_STREQ(ac, T_NMEA_pcOtpText());
    // Without this check the comparison above would also pass if both texts were empty.
    EXPECT_GT(strlen(ac), 0u);
    // Selector 0 reads a different text, which is still empty because only the one answer was fed.
    T_NMEA_vGetEfuseData(ac, 0);
    EXPECT_STREQ(ac, "");
}

} // namespace
