// The accessories' sentences: the remote dongle's sentences become mails of
// the remote task (with acknowledgements), the remote task's mails become
// sentences, the heading sensor's commands and replies.
#include "nmea/tests/nmea_fake_port.h"

#include <cstring>

namespace {

using namespace nmeaw;

// Drives the PVLM traffic in both directions through a fake serial port. Sentences fed to
// external_ show up as mails in REMOTE_MBOX, as database entries or as replies among the bytes of
// port 3. In the other direction, commands are handed to the mail handler or the calibration
// calls, and the sentences they cause are read from that port. The table tests call SetUp() before
// each case, so that neither bytes nor mails of one case count in the next.
class NmeaPvlm : public NmeaFakePortWorld {
protected:
    // The next mail of the remote task, or null.
    template <typename MAIL>
    std::unique_ptr<MAIL, void (*)(MAIL*)> remoteMail()
    {
        // Receiving takes the mail out of the mailbox, so the caller owns it from here. The cast
        // is unchecked: MAIL must be the type that was really sent.
        MSGHEADER* h = L_MBOX_Receive(REMOTE_MBOX);
        // The mail belongs to the H_MEMORY heap, so the pointer carries its own deleter instead of
        // using delete.
        return {reinterpret_cast<MAIL*>(h), [](MAIL* m) {
                    if (m != nullptr)
                        H_MEMORY_vFree(m);
                }};
    }
    // Plays the remote task. The mail goes straight to the handler and not through a mailbox, so
    // the output can be checked as soon as this returns.
    void dongleTx(U32 u32Type, U8 u8Value)
    {
        auto* m = static_cast<MSG_BLUETOOTH_REMOTE_TX*>(H_MEMORY_pvCalloc(1, sizeof(MSG_BLUETOOTH_REMOTE_TX)));
        m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_TX;
        m->u32MsgType = u32Type;
        m->u8Value = u8Value;
        T_NMEA_vHandleMail(&m->Header.msghdr);
    }
};

TEST_F(NmeaPvlm, AButtonSentenceBecomesAButtonMail)
{
    // The key code is hexadecimal and counts from 0x39: 0x3B - 0x39 = 2, the button expected
    // below. The field 01 after it means pressed.
    feed(external_, sentence("PVLM100,3B,01,0"));
    auto m = remoteMail<MSG_BLUETOOTH_REMOTE_BUTTON>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Header.Cmd, CMD_ID_BLUETOOTH_REMOTE_RX);
    EXPECT_EQ(m->eMsgtype, BLUETOOTH_TYPE_BUTTON);
    EXPECT_EQ((U32)m->eRemoteKey, 2u) << "the remote's button number";
    EXPECT_EQ(m->eRemoteKeyState, REMOTE_KEY_PRESS);
    EXPECT_TRUE(port().sent.empty()) << "no reply";
}

TEST_F(NmeaPvlm, TheRemotesKeyCodesAreItsButtonsOneToSeven)
{
    struct Case {
        const char* body;
        int nButton; // -1: no mail
    };
    // Both ends of the range are tried: 0x3A gives 1 and 0x40 gives 7, while 0x39 would be 0 and
    // 0x41 would be 8, so neither is mailed. The 3D case has the state 00 and must still produce a
    // mail.
    const Case cases[] = {
        {"PVLM100,39,01,0", -1}, {"PVLM100,3A,01,0", 1}, {"PVLM100,3D,00,0", 4},
        {"PVLM100,40,01,0", 7},  {"PVLM100,41,01,0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        SetUp();
        feed(external_, sentence(c.body));
        auto m = remoteMail<MSG_BLUETOOTH_REMOTE_BUTTON>();
        if (c.nButton < 0) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ((int)m->eRemoteKey, c.nButton);
    }
}

TEST_F(NmeaPvlm, AStatusIsAcknowledgedWithItsChecksumAndMailedCutToEightCharacters)
{
    const std::string in = sentence("PVLM101,04,1234");
    feed(external_, in);
    // The acknowledgement quotes the two checksum digits of the received sentence as its field and
    // then carries a checksum of its own. Taking them from the input keeps the test independent of
    // the sum's value.
    const std::string sum = in.substr(in.find('*') + 1, 2);
    EXPECT_EQ(port().bytes(3), withSum("$PVLM125," + sum + "*XX\r\n"));
    auto m = remoteMail<MSG_BLUETOOTH_REMOTE_STATUS>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->eMsgtype, BLUETOOTH_TYPE_STATUS);
    EXPECT_EQ(m->eStatusType, REMOTE_STATUS_TYPE_DONGLE_VERSION);
    // Five bytes are compared, so the zero after the four characters is checked too.
    EXPECT_EQ(std::string((const char*)m->au8Status, 5), std::string("1234\0", 5));

    feed(external_, sentence("PVLM101,06,ABCDEFGHIJKL"));
    auto cut = remoteMail<MSG_BLUETOOTH_REMOTE_STATUS>();
    ASSERT_NE(cut, nullptr);
    // Twelve characters went in. Exactly eight are read back, because a full status field need not
    // have a terminating zero.
    EXPECT_EQ(std::string((const char*)cut->au8Status, 8), "ABCDEFGH");
}

TEST_F(NmeaPvlm, GenericDongleSentencesAndTheOnesMissingAField)
{
    struct Case {
        const char* body;
        REMOTE_MSG_TYPE eType; // BLUETOOTH_TYPE_NONE: no mail
        U8 u8Value;
        bool bAck;
    };
    // An empty last field is refused just like a missing one. The hello text is not passed on: its
    // mail has the value 0.
    const Case cases[] = {
        {"PVLM102,hello", BLUETOOTH_TYPE_HELLO, 0, true},
        {"PVLM103,5A", BLUETOOTH_TYPE_HB, 0x5A, false},
        {"PVLM125,C3", BLUETOOTH_TYPE_ACK, 0xC3, false},
        {"PVLM125,c3", BLUETOOTH_TYPE_NONE, 0, false}, // lower case is no hexadecimal value here
        {"PVLM103,", BLUETOOTH_TYPE_NONE, 0, false},
        {"PVLM100,3B,01", BLUETOOTH_TYPE_NONE, 0, false},
        {"PVLM100,3B,01,", BLUETOOTH_TYPE_NONE, 0, false},
        {"PVLM101,04", BLUETOOTH_TYPE_NONE, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        SetUp();
        feed(external_, sentence(c.body));
        // All these sentences are read as the generic mail, of which only the type and the
        // one-byte value are compared.
        auto m = remoteMail<MSG_BLUETOOTH_REMOTE_GENERIC>();
        if (c.eType == BLUETOOTH_TYPE_NONE) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->eMsgtype, c.eType);
            EXPECT_EQ(m->u8Value, c.u8Value);
        }
        // This also runs for the refused sentences: what is not mailed must not be acknowledged
        // either.
        EXPECT_EQ(!port().sent.empty(), c.bAck);
    }
    // Without its checksum a status cannot be acknowledged: it is dropped.
    SetUp();
    // Written out by hand because sentence() would append a checksum.
    feed(external_, "$PVLM101,04,1234\r\n");
    EXPECT_EQ(remoteMail<MSG_BLUETOOTH_REMOTE_STATUS>(), nullptr);
    EXPECT_TRUE(port().sent.empty());
}

TEST_F(NmeaPvlm, TheRemoteTasksMailsBecomeSentencesWithAChecksumMail)
{
    dongleTx(BLUETOOTH_TYPE_SET_MODE, 10);
    const std::string out = port().bytes(3);
    // The value goes out as two lower-case hexadecimal digits, 10 as 0a, although received values
    // must be in upper case.
    EXPECT_EQ(out, withSum("$PVLM126,0a*XX\r\n"));
    auto m = remoteMail<MSG_BLUETOOTH_REMOTE_GENERIC>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->eMsgtype, BLUETOOTH_TYPE_CHECKSUM);
    // The remote task gets back the checksum of the sentence just sent, as a number: the two
    // digits after the star, read in base 16.
    EXPECT_EQ(m->u8Value, (U8)strtoul(out.substr(out.find('*') + 1, 2).c_str(), nullptr, 16));

    const struct {
        U32 u32Type;
        const char* sentence; // null: nothing
    } cases[] = {{BLUETOOTH_TYPE_STATUS, "$PVLM127,ff*XX\r\n"},
                 {BLUETOOTH_TYPE_BAUDRATE, "$PVLM128,ff*XX\r\n"},
                 {BLUETOOTH_TYPE_POLLINGRATE, "$PVLM129,ff*XX\r\n"},
                 {BLUETOOTH_TYPE_HELLO, nullptr},
                 {99, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.u32Type);
        SetUp();
        dongleTx(c.u32Type, 0xFF);
        EXPECT_EQ(port().bytes(3), c.sentence != nullptr ? withSum(c.sentence) : "");
        // The checksum mail goes with the sentence: a type that sends nothing must not produce
        // one.
        EXPECT_EQ(remoteMail<MSG_BLUETOOTH_REMOTE_GENERIC>() != nullptr, c.sentence != nullptr);
    }
}

TEST_F(NmeaPvlm, HeadingSensorCommandsWithinTheirRanges)
{
    const struct {
        CMD_ID eCmd;
        S32 s32Value;
        // For the modes, tests and rates, values on both sides of a limit are tried: a heading
        // rate of 10 is sent, 11 is not. 0x105 is cut to its low byte, 0x05, before the check and
        // so passes as 5.
        const char* sentence; // null: nothing
    } cases[] = {
        {CMD_ID_COMPASS_MODE_CMD, COMPASS_TEST_MODE, "$PVLM150,1*XX\r\n"},
        {CMD_ID_COMPASS_MODE_CMD, 5, nullptr},
        {CMD_ID_COMPASS_TEST_CMD, TEST_SEND_CAL_DATA, "$PVLM151,5*XX\r\n"},
        {CMD_ID_COMPASS_TEST_CMD, 0x105, "$PVLM151,5*XX\r\n"}, // the low byte counts
        {CMD_ID_COMPASS_TEST_CMD, 0, nullptr},
        {CMD_ID_COMPASS_HDG_RATE, 10, "$PVLM153,10*XX\r\n"},
        {CMD_ID_COMPASS_HDG_RATE, 11, nullptr},
        {CMD_ID_COMPASS_PNR_RATE, 1, "$PVLM154,1*XX\r\n"},
        {CMD_ID_COMPASS_BAUD_RATE, 19200, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence != nullptr ? c.sentence : "nothing");
        SetUp();
        mail(c.eCmd, c.s32Value);
        EXPECT_EQ(port().bytes(3), c.sentence != nullptr ? withSum(c.sentence) : "");
    }
    // A new heading rate in "CHDR" is sent as the mail's.
    SetUp();
    auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
    m->Header.Cmd = CMD_ID_NEW_DATA;
    m->FourCharId = FCID("CHDR");
    m->dbValue.s32Val = 2;
    T_NMEA_vHandleMail(&m->Header.msghdr);
    // The database path must give the same sentence as CMD_ID_COMPASS_HDG_RATE would with the
    // value 2.
    EXPECT_EQ(port().bytes(3), withSum("$PVLM153,2*XX\r\n"));
}

TEST_F(NmeaPvlm, ABaudRateCommandReclocksUart3)
{
    mail(CMD_ID_COMPASS_BAUD_RATE, 9600);
    EXPECT_EQ(port().bytes(3), withSum("$PVLM152,9600*XX\r\n"));
    // Exactly one rate change is expected on the port. Both rate fields of the serial info must
    // then agree with it.
    EXPECT_EQ(port().ratesOf(3), std::vector<U32>{9600});
    EXPECT_EQ(external_->pSerialInfo->nBaudRate, 9600);
    EXPECT_EQ(external_->pSerialInfo->nNewBaudRate, 9600);
}

TEST_F(NmeaPvlm, TheFirstReplyIdentifiesTheSensorAndLaterOnesOnlyUpdate)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID("SMSU"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // Clears the identified state, so that the next reply counts as the first one.
    T_NMEA_vSetCompassIdentified(FALSE);
    feed(external_, sentence("PVLM160,5,-3"));
    EXPECT_EQ(external_->eGPSType, GPS_TYPE_COMPASS);
    EXPECT_TRUE(T_NMEA_bUartLocked(3));
    EXPECT_EQ(s(FCID("IPTH")), 5);
    EXPECT_EQ(s(FCID("IROL")), -3);
    EXPECT_EQ(s(FCID("CHDR")), 5);
    // These three entries hold the four-character code of another entry, the chosen source, and
    // not a measured value.
    EXPECT_EQ(u(FCID("BPTH")), FCID("IPTH"));
    EXPECT_EQ(u(FCID("BROL")), FCID("IROL"));
    EXPECT_EQ(u(FCID("BHDI")), FCID("IHDC"));
    EXPECT_EQ(port().bytes(3), withSum("$PVLM153,5*XX\r\n"));
    EXPECT_TRUE(T_NMEA_bCompassIdentified());
    // Forgets the sentence sent on identification. Otherwise the check that the second reply sends
    // nothing would fail.
    port().clear();
    feed(external_, sentence("PVLM160,7,2"));
    EXPECT_EQ(s(FCID("IPTH")), 7);
    EXPECT_EQ(s(FCID("IROL")), 2);
    EXPECT_TRUE(port().sent.empty());

    // The version and calibration replies.
    feed(external_, sentence("PVLM151,1,12,3,4096"));
    EXPECT_EQ(s(FCID("JCSV")), 12);
    EXPECT_EQ(s(FCID("JCHV")), 3);
    EXPECT_EQ(u(FCID("JCCB")), 4096u);
    feed(external_, sentence("PVLM151,5,1,-2,3,-4,5,0.5,1.25"));
    // Spot checks by position: after the leading 5, the second value is -2, the fifth is 5 and the
    // seventh is 1.25.
    EXPECT_EQ(s(FCID("JCZY")), -2);
    EXPECT_EQ(s(FCID("JCHY")), 5);
    EXPECT_FLOAT_EQ(f(FCID("JCSY")), 1.25f);
    // A reply short of a field writes nothing.
    feed(external_, sentence("PVLM151,1,99,98"));
    // The 99 was present and still is not stored, so the fields must be complete before the first
    // one is written.
    EXPECT_EQ(s(FCID("JCSV")), 12);
}

TEST_F(NmeaPvlm, CalibrationStartAndStop)
{
    T_NMEA_vCompassCalibrationStart();
    // The order matters: start sets the mode before it sends the test command, and stop sends its
    // test command before it changes the mode.
    EXPECT_EQ(port().bytes(3), withSum("$PVLM150,1*XX\r\n") + withSum("$PVLM151,3*XX\r\n"));
    // The port collects its bytes, so without this the stop would be compared with the start's
    // sentences in front of it.
    port().clear();
    T_NMEA_vCompassCalibrationStop();
    EXPECT_EQ(port().bytes(3), withSum("$PVLM151,4*XX\r\n") + withSum("$PVLM150,2*XX\r\n"));
}

} // namespace
