// AIS sentence approval, the field helpers and the assembly of multi-part
// messages into the pool.
#include "nmea/ais/ais_manager.h"
#include "nmea/ais/tests/ais_test_payload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using ais_manager::AISManager;
using namespace aistest;

namespace {

// A full sentence with '!' and a correct checksum over the body.
std::string full(const std::string& body, bool bLowerDigits = false)
{
    // The checksum is the XOR of the characters between '!' and '*', neither included: for the
    // body "AB", 0x41 ^ 0x42 = 0x03, giving "!AB*03" and then CR LF.
    U8 x = 0;
    for (char c : body)
        x ^= (U8)c;
    // Holds '*', two digits, CR, LF and the terminator, six characters in all.
    char acSum[8];
    snprintf(acSum, sizeof acSum, bLowerDigits ? "*%02x\r\n" : "*%02X\r\n", x);
    return "!" + body + acSum;
}

TEST(AisApproval, FramingChecksumAndIdentifier)
{
    const std::string payload = classA(366123456).armour();
    // '*' at index 79 from the '!': 84 characters to the LF.
    const std::string longest = "AIVDM,1,1,,A," + payload + std::string(63 - payload.size(), '0') + ",0";
    ASSERT_EQ(full(longest).size(), 84u);
    // One more zero puts the '*' at index 80 and the LF at character 85. The checksum is still
    // correct, so the length alone causes the refusal.
    const std::string tooLong = "AIVDM,1,1,,A," + payload + std::string(64 - payload.size(), '0') + ",0";
    std::string badDigit = full("AIVDM,1,1,,A," + payload + ",0");
    // Counting back from the end come LF, CR and then the second checksum digit, at size() - 3.
    // 'G' is the first letter that is no hex digit; the next case swaps in a digit that is valid
    // but different.
    badDigit[badDigit.size() - 3] = 'G';
    std::string wrongSum = full("AIVDM,1,1,,A," + payload + ",0");
    wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';

    // The two results are kept apart because ais_MsgCheck goes further than ais_ApprovedSentence.
    // It accepts a sentence without a checksum, which approval reports as AIS_ERR_NO_CHECKSUM, and
    // it refuses a well-framed sentence whose identifier it does not know.
    struct Case {
        std::string text;
        ERRORCODE approved;
        ERRORCODE checked;
        enCode_ais code;
    };
    // Pairs of rows mark the limits: three leading spaces pass and four do not, and lower-case
    // checksum digits count the same as upper-case ones. "XYBBM" shows that the talker letters
    // need not be AI, and "AIVD" is framed correctly but too short for an identifier.
    const Case cases[] = {
        {full(longest), AIS_OK, AIS_OK, AIS_VDM},
        {full(tooLong), AIS_ERR_MALFORMED, AIS_ERR_MALFORMED, AIS_CODE_NONE},
        {full("AIVDM,1,1,,A," + payload + ",0", true), AIS_OK, AIS_OK, AIS_VDM},
        {"!AIVDM,1,1,,A," + payload + ",0\r\n", AIS_ERR_NO_CHECKSUM, AIS_OK, AIS_VDM},
        {"!AIVDM,1,1,,A," + payload + ",0\r", AIS_ERR_MALFORMED, AIS_ERR_MALFORMED, AIS_CODE_NONE},
        {"!AIVDM,1,1,,A," + payload + ",0*1\r\n", AIS_ERR_MALFORMED, AIS_ERR_MALFORMED, AIS_CODE_NONE},
        {badDigit, AIS_ERR_CHECKSUM, AIS_ERR_CHECKSUM, AIS_CODE_NONE},
        {wrongSum, AIS_ERR_CHECKSUM, AIS_ERR_CHECKSUM, AIS_CODE_NONE},
        {"   " + full("AIVDO,1,1,,A," + payload + ",0"), AIS_OK, AIS_OK, AIS_VDO},
        {"    " + full("AIVDM,1,1,,A," + payload + ",0"), AIS_ERR_MALFORMED, AIS_ERR_MALFORMED, AIS_CODE_NONE},
        {full("XYBBM,1,1,0,2,8,ABC,0"), AIS_OK, AIS_OK, AIS_BBM},
        {full("AIABM,1,1,0,366123456,2,6,ABC,0"), AIS_OK, AIS_OK, AIS_ABM},
        {full("AIXYZ,1,1,,A," + payload + ",0"), AIS_OK, AIS_ERR_MALFORMED, AIS_CODE_NONE},
        {full("AIVD"), AIS_OK, AIS_ERR_MALFORMED, AIS_CODE_NONE},
        {"!A", AIS_ERR_MALFORMED, AIS_ERR_MALFORMED, AIS_CODE_NONE},
        {"", AIS_ERR_MALFORMED, AIS_ERR_MALFORMED, AIS_CODE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AISManager::ais_ApprovedSentence(c.text.c_str()), c.approved);
        // Starts at a real code, so the rows expecting AIS_CODE_NONE prove that a refusal writes
        // the code rather than leaving it alone.
        enCode_ais eCode = AIS_VDO;
        // ais_MsgCheck may rewrite the text it is given, so it works on a copy and the table stays
        // as it is.
        std::string text = c.text;
        EXPECT_EQ(ais_MsgCheck(text.data(), &eCode), c.checked);
        EXPECT_EQ(eCode, c.code);
    }
    EXPECT_EQ(AISManager::ais_ApprovedSentence(nullptr), AIS_ERR_NULL);
    EXPECT_EQ(ais_MsgCheck(nullptr, nullptr), AIS_ERR_NULL);
}

TEST(AisApproval, QuestionMarksInThePayloadAreRepairedToLessThanWhenThatMatchesTheChecksum)
{
    // Three of them: an even number would leave the checksum as it is.
    const std::string sent = full("AIVDM,1,1,,A,13u<<P0P00PD002N<N;0000000,0");
    std::string text = sent;
    // '<' is 0x3C and '?' is 0x3F, so each swap changes the XOR by 0x03. Three swaps leave a
    // difference of 0x03, which the check notices; two would cancel out, and the text would pass
    // with its question marks in place.
    for (char& c : text)
        if (c == '<')
            c = '?';
    enCode_ais eCode = AIS_CODE_NONE;
    EXPECT_EQ(ais_MsgCheck(text.data(), &eCode), AIS_OK);
    EXPECT_EQ(eCode, AIS_VDM);
    EXPECT_EQ(text, sent) << "the caller's text holds the '<'";

    // No '?' to repair: the checksum error stands and nothing changes.
    std::string bad = full("AIVDM,1,1,,A,13u00P0P00PD0002N0N00000000,0");
    // Flipping the low bit of the last checksum digit always gives another character, so the sum
    // cannot match.
    bad[bad.size() - 3] ^= 1;
    const std::string before = bad;
    EXPECT_EQ(ais_MsgCheck(bad.data(), &eCode), AIS_ERR_CHECKSUM);
    EXPECT_EQ(bad, before);
    // A '?' outside the payload is not touched.
    std::string outside = full("AIVDM,1,1,?,A,13u00P0P00PD0002N0N00000000,0");
    // Here the '?' stands in the sequence field. The error code alone would not show whether the
    // text had been altered, so the '?' itself is looked for afterwards.
    outside[outside.size() - 3] ^= 1;
    EXPECT_EQ(ais_MsgCheck(outside.data(), &eCode), AIS_ERR_CHECKSUM);
    EXPECT_NE(outside.find('?'), std::string::npos);
}

TEST(AisFields, NumbersChannelsAndTheFieldSplit)
{
    struct Num {
        const char* text;
        bool valid;
        S32 value;
    };
    // Validity and value are tested apart, since ut_atoi does not rely on ut_NMEAValidNum: "+5" is
    // not valid yet converts to 5, while "3.25" is valid yet gives 0. "1a" gives 0 and not its
    // leading 1. 2147483647 is the largest S32; the twenty-digit number is valid as text but does
    // not fit, and gives 0.
    for (const Num& n : {Num{"7", true, 7}, Num{"-12", true, -12}, Num{"3.25", true, 0}, Num{"", false, 0},
                         Num{"-", false, 0}, Num{"1a", false, 0}, Num{"+5", false, 5}, Num{".5", false, 0},
                         Num{"2147483647", true, 2147483647}, Num{"99999999999999999999", true, 0}}) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(AISManager::ut_NMEAValidNum(n.text) != FALSE, n.valid);
        EXPECT_EQ(AISManager::ut_atoi(n.text), n.value);
    }
    EXPECT_TRUE(AISManager::ut_NMEAValidChannel("A"));
    EXPECT_TRUE(AISManager::ut_NMEAValidChannel("B"));
    // This helper takes a single letter. The digit "1" fails here, although a whole sentence with
    // channel "1" or "2" is accepted by DecodeVDM in the assembly tests.
    EXPECT_FALSE(AISManager::ut_NMEAValidChannel("AB"));
    EXPECT_FALSE(AISManager::ut_NMEAValidChannel("1"));

    AIS_FIELD_ROWS rows;
    // The address before the first comma is not stored, so rows[0] is the first field after it.
    // Ten fields are given and the rows have space for eight: "z" and "w" are dropped without
    // spilling into another row.
    AISManager::ais_MsgBreak("AIVDM,1,2,3,B,PAYLOAD,0,x,y,z,w*11\r\n", rows);
    const char* const expected[AIS_FIELDS] = {"1", "2", "3", "B", "PAYLOAD", "0", "x", "y"};
    for (U32 i = 0; i < AIS_FIELDS; ++i)
        EXPECT_STREQ(rows[i], expected[i]) << i;
    // A field of more than 63 characters is closed by the 64th, which is
    // dropped; the rest starts the next field.
    const std::string longField = "AIVDM," + std::string(63, 'a') + "bc,d";
    // The 63 a's fill the first row, 'b' is the character that closes it and is lost, and "c"
    // begins the second. The last field, "d", ends with the string, with no '*' after it.
    AISManager::ais_MsgBreak(longField.c_str(), rows);
    EXPECT_EQ(std::string(rows[0]), std::string(63, 'a'));
    EXPECT_STREQ(rows[1], "c");
    EXPECT_STREQ(rows[2], "d");
    // The rows still hold the text of the previous split, so this also shows that unused rows are
    // emptied.
    AISManager::ais_MsgBreak("AIVDM,*00\r\n", rows);
    for (U32 i = 0; i < AIS_FIELDS; ++i)
        EXPECT_STREQ(rows[i], "") << i;
}

// ---- Sentences into the pool ----

class AisAssembly : public ::testing::Test {
protected:
    void SetUp() override { ais_InitStruct(&pool); }

    // All sentences get the same receive time. The counters start at zero on each call, so
    // whatever links one fragment to the next is kept in the manager.
    ERRORCODE feed(const std::string& sentence)
    {
        U32 count = 0;
        U32 number = 0;
        const UT_TIMEOFS now = 1000;
        return ais_manager::DecodeVDM(manager, &pool, &count, &number, sentence.c_str(), &now);
    }

    // The two fragments of a type 5 report: 60 characters, then the rest.
    std::vector<std::string> fragments(U32 mmsi, const std::string& seq, const std::string& channel = "A")
    {
        // Sequence and channel are parameters because a fragment has to match the held one in
        // both. The fill bits go with the last fragment only.
        U32 fill = 0;
        const std::string text = type5(mmsi, "NAME").armour(&fill);
        return {vdm(2, 1, seq, channel, text.substr(0, 60), "0"),
                vdm(2, 2, seq, channel, text.substr(60), std::to_string(fill))};
    }

    AISPOOL pool;
    AISManager manager;
};

TEST_F(AisAssembly, ASingleSentenceYieldsOneTargetUnlessAFieldFails)
{
    EXPECT_EQ(feed(single(classA(366000001))), AIS_OK);
    ASSERT_EQ(pool.NumOfTargets, 1u);
    EXPECT_EQ(pool.TargetStruct[0].aisInfo.MMSI, 366000001u);
    EXPECT_EQ(pool.TargetStruct[0].ReceiveLastTime, 1000);

    const std::string payload = classA(366000002).armour();
    struct Case {
        std::string sentence;
        ERRORCODE result;
    };
    // AIS_ERR_VDM_FIELD marks a sentence refused for a bad field; AIS_OK also covers one that was
    // read but brought no target. Fill bits run from 0 to 5, since a character holds six bits, so
    // "6" is the first value out of range.
    const Case cases[] = {
        {vdm(1, 1, "", "A", payload, "6"), AIS_ERR_VDM_FIELD},
        {vdm(1, 1, "", "A", payload, ""), AIS_ERR_VDM_FIELD},
        {vdm(1, 1, "", "C", payload, "0"), AIS_ERR_VDM_FIELD},
        {vdm(1, 1, "", "3", payload, "0"), AIS_ERR_VDM_FIELD},
        {vdm(1, 1, "x", "A", payload, "0"), AIS_ERR_VDM_FIELD},
        {vdm(0, 1, "", "A", payload, "0"), AIS_ERR_VDM_FIELD},
        {vdm(1, 0, "", "A", payload, "0"), AIS_ERR_VDM_FIELD},
        {vdm(1, 2, "", "A", payload, "0"), AIS_OK}, // names itself fragment 2 of 1: no target
        {vdm(1, 1, "", "A", "", "0"), AIS_OK},      // no message
        {vdm(1, 1, "", "A", payload.substr(0, 6), "0"), AIS_OK}, // 36 bits: no message
        {vdm(1, 1, "", "A", "5" + payload.substr(1), "0"), AIS_OK}, // type 5 cut short: read as zeros
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(feed(c.sentence), c.result);
    }
    ASSERT_EQ(pool.NumOfTargets, 2u) << "only the short type 5 added a target";
    EXPECT_EQ(pool.TargetStruct[0].aisInfo.MMSI, 366000001u);
    // The first character carries the message type, so changing it to '5' makes the report type 5,
    // while the MMSI is in the same bits for both types and is still read as 366000002.
    EXPECT_EQ(pool.TargetStruct[1].aisInfo.MMSI, 366000002u);
    EXPECT_EQ(pool.TargetStruct[1].aisInfo.LastMsg, 5u);

    for (const char* channel : {"A", "B", "1", "2", ""}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(feed(vdm(1, 1, "", channel, classA(366000100).armour(), "0")), AIS_OK);
    }
    // The five channel forms all carry the same MMSI, so they merge into one entry and the count
    // rises only from 2 to 3.
    EXPECT_EQ(pool.NumOfTargets, 3u);
}

TEST_F(AisAssembly, FragmentsJoinOnlyInOrderOfOneTransmission)
{
    const auto a = fragments(211000001, "1");
    EXPECT_EQ(feed(a[0]), AIS_OK);
    EXPECT_EQ(pool.NumOfTargets, 0u) << "nothing before the last fragment";
    EXPECT_EQ(feed(a[1]), AIS_OK);
    ASSERT_EQ(pool.NumOfTargets, 1u);
    EXPECT_STREQ((const char*)pool.TargetStruct[0].aisInfo.Name, "NAME");

    // 2 then 1: nothing until another 2.
    const auto b = fragments(211000002, "2");
    // Nothing is held at this point, so a second fragment has nothing to join. It is not kept for
    // later either: after fragment 1 arrives, fragment 2 must be sent again.
    EXPECT_EQ(feed(b[1]), AIS_ERR_VDM_FIELD);
    EXPECT_EQ(feed(b[0]), AIS_OK);
    EXPECT_EQ(pool.NumOfTargets, 1u);
    EXPECT_EQ(feed(b[1]), AIS_OK);
    EXPECT_EQ(pool.NumOfTargets, 2u);

    // A fragment 2 whose fragment 1 was lost never completes an older
    // buffer: after a complete message, and after a fragment 1 of another
    // sequence or channel.
    const auto c = fragments(211000003, "3");
    // Sequence 2 has just been completed, so the buffer must be empty; if its characters were
    // still there, this fragment could be added to them.
    EXPECT_EQ(feed(c[1]), AIS_ERR_VDM_FIELD);
    const auto d = fragments(211000004, "4");
    const auto e = fragments(211000005, "5");
    const auto f = fragments(211000006, "4", "B");
    EXPECT_EQ(feed(d[0]), AIS_OK);
    // The sequence differs, 5 against the held 4. The mismatch refuses this fragment and also
    // drops the held one, so the proper second fragment of d then fails as well.
    EXPECT_EQ(feed(e[1]), AIS_ERR_VDM_FIELD);
    EXPECT_EQ(feed(d[1]), AIS_ERR_VDM_FIELD) << "the buffer was discarded";
    EXPECT_EQ(feed(d[0]), AIS_OK);
    // f has the same sequence as d but is on channel B, so here only the channel keeps the two
    // apart.
    EXPECT_EQ(feed(f[1]), AIS_ERR_VDM_FIELD);
    EXPECT_EQ(manager.u32Held(), 0u);
    EXPECT_EQ(pool.NumOfTargets, 2u);

    // A single-sentence message between two fragments leaves them be.
    EXPECT_EQ(feed(d[0]), AIS_OK);
    EXPECT_EQ(feed(single(classA(211000007))), AIS_OK);
    EXPECT_EQ(feed(d[1]), AIS_OK);
    // Two from before, plus 211000007 from the single sentence and 211000004 from the joined
    // fragments.
    EXPECT_EQ(pool.NumOfTargets, 4u);
}

TEST_F(AisAssembly, AThirdFragmentAfterTwoFullOnesIsRefused)
{
    // 63 characters is the longest field that ais_MsgBreak keeps, so two such parts make 126 held
    // characters, and a third part of just one character is already refused.
    const std::string part(63, '0');
    EXPECT_EQ(feed(vdm(3, 1, "1", "A", part, "0")), AIS_OK);
    EXPECT_EQ(feed(vdm(3, 2, "1", "A", part, "0")), AIS_OK);
    EXPECT_EQ(manager.u32Held(), 126u);
    EXPECT_EQ(feed(vdm(3, 3, "1", "A", "0", "0")), AIS_ERR_VDM_FIELD);
    EXPECT_EQ(pool.NumOfTargets, 0u);
}

TEST(AisRefused, RefusedSentencesAndFragmentsAreCountedByCode)
{
    AISPOOL pool;
    ais_InitStruct(&pool);
    // The counts belong to the process and not to this pool, so refusals from earlier tests would
    // otherwise be added in.
    ais_vResetRefusedCounts();
    const UT_TIMEOFS now = 5;
    U32 count = 0;
    U32 number = 0;
    const auto feed = [&](const std::string& s) { return ais_DecodeVDM(&pool, &count, &number, s.c_str(), &now); };
    const std::string payload = classA(1).armour();
    EXPECT_EQ(feed(vdm(1, 1, "", "A", payload, "6")), AIS_ERR_VDM_FIELD);
    // A first fragment is accepted and not counted, and it adds no target. The pool is therefore
    // still empty when the loop below fills it to exactly AIS_MAX_TARGETS.
    EXPECT_EQ(feed(vdm(2, 1, "1", "A", payload, "0")), AIS_OK);
    EXPECT_EQ(feed(vdm(2, 2, "2", "A", payload, "0")), AIS_ERR_VDM_FIELD);
    EXPECT_EQ(ais_DecodeVDM(&pool, &count, &number, nullptr, &now), AIS_ERR_NULL);
    for (U32 i = 0; i < AIS_MAX_TARGETS; ++i)
        ASSERT_EQ(feed(single(classA(1000 + i))), AIS_OK);
    EXPECT_EQ(feed(single(classA(5))), AIS_ERR_POOL_FULL);
    // The two are the fill value 6 and the fragment with sequence 2 that did not match the held
    // sequence 1.
    EXPECT_EQ(ais_u32RefusedCount(AIS_ERR_VDM_FIELD), 2u);
    EXPECT_EQ(ais_u32RefusedCount(AIS_ERR_NULL), 1u);
    EXPECT_EQ(ais_u32RefusedCount(AIS_ERR_POOL_FULL), 1u);
    EXPECT_EQ(ais_u32RefusedCount(AIS_ERR_CHECKSUM), 0u);
    // Many sentences were accepted above, but success is not a refusal and its count stays at
    // zero.
    EXPECT_EQ(ais_u32RefusedCount(AIS_OK), 0u);
}

} // namespace
