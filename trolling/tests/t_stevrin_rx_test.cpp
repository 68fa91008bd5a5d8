// The link's receive table and its first handlers: the keep-alive answers,
// the authentication answer and the answers of requests whose handler is
// not there or whose payload did not decode.
#include "trolling/t_stevrin_rx.h"
#include "trolling/tests/stevrin_test_util.h"
#include "trolling/u_stevrincrypt.h"

#include "kernel/h_memory.h"
#include "store/h_database.h"
#include "testing/t_stevrin_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using st::Bytes;

// One captured message. The payload is held as serialised bytes in its own copy, so a test can
// read it after the handler has released its data, and type tells which decoder fits.
struct Sent {
    MBOX mailbox;
    U32 u32Address;
    U32 u32Port;
    U32 u32MsgId;
    const G_DATA_TYPE* type;
    Bytes payload;
    U64 u64Token;
};

std::vector<Sent> s_sent;
bool s_linked = false;
int s_heard = 0;
int s_authenticated = 0;

BOOLEAN linked(void)
{
    return s_linked ? TRUE : FALSE;
}
void heard(void)
{
    ++s_heard;
}
void authenticated(void)
{
    ++s_authenticated;
}
U32 language(void)
{
    return 0;
}
// Stands in for the link's sender. It runs the type's own pfSerialize, so the tests compare the
// bytes of the wire form and not the struct. A negative result records nothing and reports FALSE.
BOOLEAN capture(MBOX Mailbox, const GMSG_ADDRESS* pDst, U32 eMsgId, const G_DATA_TYPE* pType, void* pData, U64 token)
{
    void* out = nullptr;
    int remaining = 0;
    int size = 0;
    if (pType->pfSerialize(pData, &out, &remaining, &size, pType) < 0)
        return FALSE;
    s_sent.push_back({Mailbox, pDst->uAddr.Socket.u32Address, pDst->uAddr.Socket.u32Port, eMsgId, pType,
                      Bytes((U8*)out, (U8*)out + size), token});
    // pfSerialize left the buffer to its caller, so it is freed here, after the bytes were copied
    // into s_sent.
    H_MEMORY_vFree(out);
    return TRUE;
}
// Filled by position, so the order must match the members of STEVRIN_LINK_CALLS.
const STEVRIN_LINK_CALLS s_calls = {linked, heard, authenticated, language, capture};

constexpr MBOX LINK_MAILBOX = 70;
// Has bits set above the low 32, so an answer that carried a token cut to a U32 would fail the
// comparison.
constexpr U64 TOKEN = 0x0000000100050009ull;

class StevrinRxTest : public ::testing::Test {
protected:
    // Two tests also call this at the start of each table row, so it has to reset everything a row
    // can change: the database, the crypt state, the captured messages and the counters.
    void SetUp() override
    {
        H_DATABASE_vInit();
        U_STEVRINCRYPT_vInit();
        s_sent.clear();
        s_linked = false;
        s_heard = 0;
        s_authenticated = 0;
        T_STEVRIN_vInstallLinkCalls(&s_calls);
    }
    void TearDown() override
    {
        // Takes the table out again so that later tests in the same program do not report into
        // this file's counters. The crypt state is initialised again because one test sets a data
        // key and a vector.
        T_STEVRIN_vInstallLinkCalls(nullptr);
        U_STEVRINCRYPT_vInit();
    }

    // Runs the table's handler for a message from 10.0.0.9:50945.
    void receive(U32 u32MsgId, void* pvPayload)
    {
        GMSG_HEADER h;
        memset(&h, 0, sizeof h);
        h.u32MsgSignature = GMSG_SIGNATURE;
        h.u32MsgId = u32MsgId;
        h.u64Token = TOKEN;
        // The first octet sits in the low byte: 0x0900000A is 0A.00.00.09, which reads 10.0.0.9.
        GMSG_vMakeSocketAddress(&h.SrcAddress, 0x0900000A, 50945);
        const STEVRIN_RECEIVE_ROW* row = T_STEVRIN_pReceiveRow(u32MsgId);
        // A failed ASSERT leaves this helper but not the test that called it, so the callers still
        // check s_sent themselves.
        ASSERT_NE(row, nullptr);
        GMSG_INFO info;
        memset(&info, 0, sizeof info);
        info.pMsgHeader = &h;
        info.pDataType = row->pDataType;
        // A null pointer here is how the tests present a payload that did not decode.
        info.pStructMsg = pvPayload;
        info.bReceived = TRUE;
        // The handler runs in the test's thread, and the tests read s_sent right after this call,
        // so an answer has to be sent before the handler returns.
        EXPECT_TRUE(row->pfHandler(LINK_MAILBOX, &info, nullptr, nullptr)) << "handled, never the fabric's";
    }

    static void setFloat(const char* key4, float f)
    {
        // Packs the key with its first character in the low byte: "IDEP" (49 44 45 50 in hex)
        // becomes 0x50454449.
        FOURCHARID id = (U32)key4[0] | ((U32)key4[1] << 8) | ((U32)key4[2] << 16) | ((U32)key4[3] << 24);
        H_DATABASE_bUpdateEverythingFloat(id, f, P_NORMAL, D_FLOAT, nullptr, 0xFFFFFFFFu);
    }

    static U32 onlyU32(const Sent& s)
    {
        EXPECT_EQ(s.payload.size(), 4u);
        // EXPECT_EQ does not stop the test, so the size is tested again before the bytes are read.
        // The bytes are joined low byte first, and a wrong size gives a marker value that no
        // expected answer uses.
        return s.payload.size() == 4 ? (U32)s.payload[0] | ((U32)s.payload[1] << 8) | ((U32)s.payload[2] << 16) |
                                           ((U32)s.payload[3] << 24)
                                     : 0xDEADBEEF;
    }
};

TEST_F(StevrinRxTest, TheReceiveTableHoldsTheFortyFourRequestsInOrder)
{
    const U32 order[] = {0x000001, 0x1C0001, 0x1C0054, 0x1C0055, 0x1C0005, 0x1C0009, 0x1C0056, 0x1C0057, 0x1C0058,
                         0x1C002E, 0x1C0059, 0x1C0048, 0x1C004B, 0x1C004C, 0x1C004F, 0x1C0015, 0x1C0017, 0x1C004D,
                         0x1C004E, 0x1C0050, 0x1C0031, 0x1C0052, 0x1C0061, 0x1C005E, 0x1C005F, 0x1C0051, 0x1C005A,
                         0x1C005B, 0x1C0022, 0x1C0066, 0x1C0026, 0x1C0027, 0x1C002A, 0x1C003C, 0x1C003D, 0x1C0046,
                         0x1C0065, 0x1C0060, 0x1C0029, 0x1C4001, 0x1C0037, 0x1C0035, 0x1C003E, 0x1C0025};
    // Stops the build when the table's row count changes without this list, and keeps the loop
    // below inside the array.
    static_assert(sizeof order / sizeof order[0] == STEVRIN_RECEIVE_ROWS);
    const GMSG_MAP_INFO* map = T_STEVRIN_pMsgMapInfo();
    for (int i = 0; i < STEVRIN_RECEIVE_ROWS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(map[i].MsgIdType, order[i]);
        EXPECT_NE(map[i].pfHandler, nullptr);
        EXPECT_NE(map[i].pDataType, nullptr);
        EXPECT_EQ(map[i].pvParam1, nullptr);
        EXPECT_EQ(map[i].pvParam2, nullptr);
    }
    // The map holds one entry more than STEVRIN_RECEIVE_ROWS. Its zero id and null handler mark
    // the end, so a new row must go in before it.
    EXPECT_EQ(map[STEVRIN_RECEIVE_ROWS].MsgIdType, 0u);
    EXPECT_EQ(map[STEVRIN_RECEIVE_ROWS].pfHandler, nullptr);

    // The encrypted rows, and a few plain ones.
    for (U32 id : {0x1C0054u, 0x1C0055u, 0x1C0056u, 0x1C0057u, 0x1C002Eu, 0x1C0059u, 0x1C005Au, 0x1C005Bu})
        EXPECT_EQ(T_STEVRIN_pReceiveRow(id)->pDataType, &DT_STEVRIN_U_RUMBREL) << std::hex << id;
    EXPECT_EQ(T_STEVRIN_pReceiveRow(0x1C0027)->pDataType, &DT_STEVRIN_COMMAND);
    EXPECT_EQ(T_STEVRIN_pReceiveRow(0x1C0022)->pDataType, &uDT_STEVRIN_STATUS);
    EXPECT_EQ(T_STEVRIN_pReceiveRow(0x1C0048)->pDataType, &DT_UNSIGNED64);
    EXPECT_EQ(T_STEVRIN_pReceiveRow(0x1C003E)->pDataType, &DT_STEVRIN_AUTH);
    EXPECT_EQ(T_STEVRIN_pReceiveRow(0x1C0002), nullptr) << "answers are not received";
}

TEST_F(StevrinRxTest, AStatusReportIsAnsweredWithDepthAndTemperature)
{
    struct Case {
        const char* what;
        bool linked;
        std::optional<float> metres, celsius;
        bool payload;
        U32 answer;
    };
    // 1524 m is 5000 ft and 54.4444 C is 130 F. The second and third answers differ by one in two
    // places, 0x7E against 0x7F and 0xFFE against 0xFFF: a valid reading too large for its field
    // stays one below the value sent when there is none.
    const Case cases[] = {
        {"before a registration", false, 1524.0f, 54.4444f, true, 0},
        {"5000 ft and 130 F", true, 1524.0f, 54.4444f, true, 0x807E0FFE},
        {"neither valid", true, std::nullopt, std::nullopt, true, 0x807F0FFF},
        {"a payload that did not decode", true, 1524.0f, 54.4444f, false, ST_STATUS_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row from an empty database. Without it the row with neither sensor valid
        // would still find the depth and temperature of the row before.
        SetUp();
        s_linked = c.linked;
        if (c.metres)
            setFloat("IDEP", *c.metres);
        if (c.celsius)
            setFloat("ITMP", *c.celsius);
        // The last three values are checked below: 1 sets "IPRP", 121 counts half units and so
        // gives 60.5 in "IPPT", and 270 is the motor heading.
        GMSG_STEVRIN_STATUS status = {0, 0, 0, 1, 121, 270};
        receive(GMSG_ID_STEVRIN_STATUS_REPORT, c.payload ? &status : nullptr);
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(s_sent[0].u32MsgId, (U32)GMSG_ID_STEVRIN_STATUS_ACK);
        EXPECT_EQ(s_sent[0].mailbox, LINK_MAILBOX);
        EXPECT_EQ(s_sent[0].u32Address, 0x0900000Au) << "to the request's source";
        EXPECT_EQ(s_sent[0].u32Port, 50945u);
        EXPECT_EQ(s_sent[0].u64Token, TOKEN) << "with the request's token";
        EXPECT_EQ(onlyU32(s_sent[0]), c.answer);
        // The reported values are checked just for rows where the link is up and the payload
        // decoded. The other rows check the answer alone.
        if (c.linked && c.payload) {
            BOOLEAN bProp = FALSE;
            float fThrust = 0.0f;
            EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID("IPRP"), &bProp, nullptr, nullptr));
            EXPECT_TRUE(bProp);
            EXPECT_TRUE(H_DATABASE_bFetchFloat(FCID("IPPT"), &fThrust, nullptr, nullptr));
            EXPECT_FLOAT_EQ(fThrust, 60.5f);
            EXPECT_EQ(T_STEVRIN_u32LastMotorHeading(), 270u);
            EXPECT_EQ(s_heard, 1);
        }
    }
}

TEST_F(StevrinRxTest, AnExtendedStatusIsAnsweredWithTheValidSensors)
{
    // The values sit in the low byte and the low 16 bits; the rest is noise.
    static GMSG_STEVRIN_DBCONFIG items[] = {{0x40000002, 0x1234005A}, {0x40000003, 0xABCD00B5}, {0x12345678, 5}};
    struct Case {
        const char* what;
        bool linked;
        bool sensors;
        int nListed; // nNumberConfig; the list holds 3
        bool payload;
        std::vector<std::pair<U32, U32>> answer;
    };
    // Item 0x20000001 leads each answer and carries the link state or the failure. A sensor
    // without a valid value adds no item. With all three valid, 1524 m gives 5000, 54.4444 C gives
    // 130 and a heading of 271.6 is rounded to 272.
    const Case cases[] = {
        {"before a registration", false, true, 3, true, {{0x20000001, 0}}},
        {"no valid sensor", true, false, 0, true, {{0x20000001, 1}}},
        {"every sensor", true, true, 3, true,
         {{0x20000001, 1}, {0x20000002, 5000}, {0x20000003, 130}, {0x20000004, 272}}},
        {"a count beyond the list", true, false, 40, true, {{0x20000001, 1}}},
        {"a payload that did not decode", true, false, 0, false, {{0x20000001, ST_STATUS_FAIL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        s_linked = c.linked;
        if (c.sensors) {
            setFloat("IDEP", 1524.0f);
            setFloat("ITMP", 54.4444f);
            setFloat("IHDM", 271.6f);
        }
        GMSG_STEVRIN_CFGLIST list;
        list.u32TimeStamp = 1;
        list.nNumberConfig = c.nListed;
        // The list's own length is set apart from nNumberConfig. In the row that claims 40 items
        // it still holds 3, so the handler must stop at the real length and still apply those
        // items.
        list.list = {c.nListed ? 3 : 0, items};
        receive(GMSG_ID_STEVRIN_EXT_STATUS, c.payload ? &list : nullptr);
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(s_sent[0].u32MsgId, (U32)GMSG_ID_STEVRIN_EXT_STATUS_ACK);
        st::Le expect;
        // The item count is written twice, as the declared number and as the length of the list
        // that follows. Each item then takes three words, so one item makes 16 + 12 = 28 bytes and
        // four make 64.
        expect.u32(1).u32(0).u32((U32)c.answer.size()).u32((U32)c.answer.size());
        for (const auto& a : c.answer)
            expect.u32(1).u32(a.first).u32(a.second);
        EXPECT_EQ(st::hex(s_sent[0].payload), st::hex(expect.b));
        EXPECT_EQ(s_heard, 1) << "every keep-alive counts as heard";
        if (c.linked && c.nListed) {
            float fThrust = 0.0f;
            EXPECT_TRUE(H_DATABASE_bFetchFloat(FCID("IPPT"), &fThrust, nullptr, nullptr));
            // From 0x1234005A the low byte 0x5A is 90 half units, so 45.0. From 0xABCD00B5 the low
            // 16 bits are 0x00B5, so 181. Reading more of either word would pick up the noise.
            EXPECT_FLOAT_EQ(fThrust, 45.0f);
            EXPECT_EQ(T_STEVRIN_u32LastMotorHeading(), 181u);
        }
    }
}

TEST_F(StevrinRxTest, ARequestWithoutItsHandlerOrPayloadIsAnsweredWithFailure)
{
    struct Case {
        U32 request;
        std::optional<U32> answer; // none: nothing is sent
    };
    const Case cases[] = {
        {GMSG_ID_STEVRIN_U_STORE_WAYPOINT, GMSG_ID_STEVRIN_U_STORE_WP_ACK},
        {GMSG_ID_STEVRIN_GET_WAYPOINT_DATA, GMSG_ID_STEVRIN_U_GOTO_WAYPOINT},
        {GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, GMSG_ID_STEVRIN_FOLLOW_ROUTE_ACK},
        {GMSG_ID_STEVRIN_U_ROUTE_ADD, GMSG_ID_STEVRIN_ROUTE_ADD_ACK},
        {GMSG_ID_STEVRIN_U_STORE_RUMBREL, GMSG_ID_STEVRIN_U_STORE_RUMBREL_ACK},
        {GMSG_ID_STEVRIN_U_DELETE_RUMBREL, GMSG_ID_STEVRIN_DELETE_RUMBREL_ACK},
        {GMSG_ID_STEVRIN_COMMAND, std::nullopt},
        {GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, std::nullopt},
        {GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL_ACK, std::nullopt},
        {GMSG_ID_STEVRIN_ACK, std::nullopt},
        {GMSG_ID_STATUS, std::nullopt},
    };
    const U8 key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const U8 vector[16] = {0x10};
    // Track answers travel encrypted: capture() serialises them and the loop below deserialises
    // them again, so both sides need the same key and vector in place before the first request.
    U_STEVRINCRYPT_vSetDataKey(key);
    U_STEVRINCRYPT_vSetIVector(vector);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.request));
        // Clears the messages alone. Calling SetUp() here, as the tests above do, would initialise
        // the crypt state again after the key was set.
        s_sent.clear();
        receive(c.request, nullptr);
        if (!c.answer) {
            EXPECT_TRUE(s_sent.empty());
            continue;
        }
        ASSERT_EQ(s_sent.size(), 1u);
        const Sent& s = s_sent[0];
        EXPECT_EQ(s.u32MsgId, *c.answer);
        EXPECT_EQ(s.u64Token, TOKEN);
        // The outcome word: the U32 itself, or the answer's u32commFlags
        // (behind the version word; tracks inside their envelope).
        Bytes plain = s.payload;
        if (s.type == &DT_STEVRIN_U_RUMBREL) {
            void* track = nullptr;
            int remaining = (int)plain.size();
            int size = 0;
            ASSERT_GE(DT_STEVRIN_U_RUMBREL.pfDeserialize(&track, plain.data(), &remaining, &size,
                                                         &DT_STEVRIN_U_RUMBREL),
                      0);
            EXPECT_EQ(((GMSG_STEVRIN_U_RUMBREL*)track)->u32commFlags, ST_STATUS_FAIL);
            EXPECT_EQ(((GMSG_STEVRIN_U_RUMBREL*)track)->points.nCount, 0);
            // The decoded track belongs to the test, so it is released through its type once the
            // last field has been read.
            DT_STEVRIN_U_RUMBREL.pfDeallocate(track, TRUE, &DT_STEVRIN_U_RUMBREL);
        } else if (s.type == &DT_UNSIGNED32) {
            EXPECT_EQ(onlyU32(s), ST_STATUS_FAIL);
        } else {
            ASSERT_EQ(s.type, &uDT_STEVRIN_U_WAYPOINT);
            ASSERT_EQ(plain.size(), 64u);
            // Byte 4 is the low byte of u32commFlags, just behind the four bytes of the version
            // word.
            EXPECT_EQ(plain[4], ST_STATUS_FAIL);
        }
    }
}

TEST_F(StevrinRxTest, AnAuthenticationIsAnsweredToItsSenderAndEndsTheStartUp)
{
    U_STEVRINCRYPT_vInit();
    // The same peer object builds the request and checks the answer, because the answer has to
    // match the values that its own request carried.
    vt::StevrinPeer remote;
    const U8 random[16] = {0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const U8 key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    const U8 chal[16] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                         0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    Bytes request = remote.authRequest(random, key, chal);
    void* block = remote.decode(&DT_STEVRIN_AUTH, request);
    ASSERT_NE(block, nullptr);
    receive(GMSG_ID_STEVRIN_AUTH, block);
    // The block is released as soon as the handler returns, so the handler must not keep a pointer
    // into it.
    vt::StevrinPeer::freeValue(&DT_STEVRIN_AUTH, block);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].u32MsgId, (U32)GMSG_ID_STEVRIN_AUTH);
    EXPECT_EQ(s_sent[0].u64Token, TOKEN);
    EXPECT_TRUE(remote.takeAuthAnswer(s_sent[0].payload));
    EXPECT_EQ(s_authenticated, 1);

    // A block that did not decode has nothing to answer.
    s_sent.clear();
    // A null block must be handled without being read, and without an answer its sender could take
    // for a completed authentication.
    receive(GMSG_ID_STEVRIN_AUTH, nullptr);
    EXPECT_TRUE(s_sent.empty());
}

} // namespace
