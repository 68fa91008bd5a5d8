// The accessory bus: the check byte, registers in frames, the byte order of
// image data, and the download's frames as a communications task that
// answers from here sees them, with bad replies retried and a download that
// gets none ending in failure.
#include "accessories/u_accessory.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// SetUp registers the first box under "TACC", where the download looks for it. The second only
// travels as the reply address: replies are handed straight to U_ACCESSORY_eProcessProgramming, so
// nothing in these tests posts to it.
constexpr MBOX COMM_MAILBOX = 27;
constexpr MBOX HOST_MAILBOX = 28;
constexpr U8 ADDRESS = 0x21;

using Bytes = std::vector<U8>;

// The pauses asked for, in order, instead of time spent waiting. It stands at file level because
// ACC_SLEEP_FN is a plain function pointer and can carry no fixture with it.
std::vector<TICKS> s_sleeps;
void vRecordSleep(TICKS t)
{
    s_sleeps.push_back(t);
}

// An empty box gives null, which the tests use as proof that nothing was sent. The cast needs the
// message header to lie at the very start of the mail.
MSG_SEND_2_ACCESSORY* takeMail(MBOX box)
{
    return reinterpret_cast<MSG_SEND_2_ACCESSORY*>(L_MBOX_Receive(box));
}

// Copies the bytes out, because the frame buffer is freed together with its mail and the frames
// are compared only after the run.
Bytes frameOf(const MSG_SEND_2_ACCESSORY* m)
{
    return Bytes(m->pu8Transmit, m->pu8Transmit + m->u32TxCount);
}

// The accessory's answer to a preset: address, 16, first register, count.
void answerGood(MSG_SEND_2_ACCESSORY* m)
{
    // The reply shares the buffer with the sent frame, whose first six bytes already are address,
    // 16, first register and count. Setting the reply length is therefore enough to make a good
    // answer.
    m->u32RxCount = ACC_PRESET_REPLY_BYTES;
}

class AccessoryBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        // This must be in place before a download starts: the start polls for the key until it
        // exists, and its pause does not go through the replaced sleep.
        H_DATABASE_bUpdateEverythingU32(FCID("TACC"), COMM_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        // A mail left over from an earlier test would be taken for the first frame of this one.
        for (MBOX b : {COMM_MAILBOX, HOST_MAILBOX})
            while (MSGHEADER* p = L_MBOX_Receive(b))
                H_MEMORY_vFree(p);
        s_sleeps.clear();
        U_ACCESSORY_vSetSleep(vRecordSleep);
    }
    void TearDown() override { U_ACCESSORY_vSetSleep(nullptr); }

    // Runs a download to its end with the given answers: answer(frame
    // number, mail) edits the mail before it goes back. Returns the frames
    // sent and the result.
    E_STATUS run(const Bytes& image, std::vector<Bytes>& frames,
                 const std::function<void(size_t, MSG_SEND_2_ACCESSORY*)>& answer,
                 DESTINATION_ENDIAN_MODE endian = DESTINATION_BIG_ENDIAN, U32 firstWord = 0x11223344)
    {
        // The control block keeps the pointer to the image rather than a copy, so the image must
        // outlive the loop. The 77 comes back as private1 in every mail.
        void* pv = U_ACCESSORY_pvStartCodeDownload(ADDRESS, image.data(), (U32)image.size(), HOST_MAILBOX,
                                                   firstWord, 77, endian);
        for (;;) {
            MSG_SEND_2_ACCESSORY* m = takeMail(COMM_MAILBOX);
            if (m == nullptr)
                return DOWNLOAD_RUNNING; // nothing sent: a fault the caller sees
            EXPECT_EQ(m->header.Cmd, CMD_ID_SEND_2_ACCESSORY);
            EXPECT_EQ(m->replyMailbox, HOST_MAILBOX);
            EXPECT_EQ(m->private1, 77u);
            // Transmit and receive share one buffer, and the receive count tells the
            // communications task how much room the reply has: the size of the frame itself.
            EXPECT_EQ(m->pu8Receive, m->pu8Transmit);
            EXPECT_EQ(m->u32RxCount, m->u32TxCount);
            // The copy is taken before the answer is written, since the answer lands in the same
            // buffer.
            frames.push_back(frameOf(m));
            answer(frames.size() - 1, m);
            // This call frees m and, while the download goes on, has already posted the next frame
            // when it returns. Neither m nor its buffer may be touched afterwards.
            const E_STATUS e = U_ACCESSORY_eProcessProgramming(pv, m);
            // With any other status the control block is gone, so pv must not be used again.
            if (e != DOWNLOAD_RUNNING)
                return e;
            // A bound for a download that never ends: the caller then sees an unexpected
            // DOWNLOAD_RUNNING instead of a hanging test.
            if (frames.size() > 1000)
                return DOWNLOAD_RUNNING;
        }
    }
};

TEST_F(AccessoryBus, TheCheckByteIsTheTwosComplementOfTheByteSum)
{
    // First row: 01 + 03 + 10 + 02 is 0x16, and 0x100 - 0x16 = 0xEA. In the third row the sum is
    // 0x200, whose low byte is 0, so the check byte is 0 too.
    struct Case {
        Bytes data;
        U8 lrc;
    } cases[] = {
        {{0x01, 0x03, 0x00, 0x10, 0x00, 0x02}, 0xEA},
        {{}, 0x00},
        {{0xFF, 0xFF, 0x02}, 0x00},
        {{0x80}, 0x80},
        {{0x01, 0x10, 0x00, 0x05, 0x00, 0x01, 0x02, 0x00, 0x02}, 0xE5},
    };
    // The function returns the whole 32-bit negated sum, for the single byte 0x80 that is
    // 0xFFFFFF80, so the mask picks out the check byte.
    for (const Case& c : cases)
        EXPECT_EQ(U_ACCESSORY_u32CalculateLRC(c.data.data(), (U32)c.data.size()) & 0xFF, c.lrc);
    // With length 0 the pointer is never read, so null is allowed.
    EXPECT_EQ(U_ACCESSORY_u32CalculateLRC(nullptr, 0), 0u);
}

TEST_F(AccessoryBus, RegistersGoHighByteFirstAtTheirFrameOffsets)
{
    // Only the low byte of 0x1234 becomes the address. Four registers give a byte count of 8 and a
    // frame of 15 bytes.
    U8* f = U_ACCESSORY_pu8GetTxMessageBuffer(4, 0x1234);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Bytes(f, f + 7), (Bytes{0x34, 16, 0x00, 0x00, 0x00, 0x04, 0x08}));
    U_ACCESSORY_vInsertRegister(f, 0, 0x1234);
    U_ACCESSORY_vInsertRegister32(f, 1, 0xA1B2C3D4);
    volatile float fOne = 1.0f;
    // 1.0f is 0x3F800000 and fills registers 2 and 3, so of 0xA1B2C3D4 only the high half in
    // register 1 remains.
    U_ACCESSORY_vInsertRegisterFloat(f, 2, &fOne); // overwrites the low half of the 32-bit value
    EXPECT_EQ(Bytes(f + 7, f + 15), (Bytes{0x12, 0x34, 0xA1, 0xB2, 0x3F, 0x80, 0x00, 0x00}));
    H_MEMORY_vFree(f);
    // 128 registers would need a byte count of 256, one more than a byte can hold.
    EXPECT_EQ(U_ACCESSORY_pu8GetTxMessageBuffer(128, 1), nullptr);
    EXPECT_EQ(U_ACCESSORY_pu8GetTxMessageBuffer(-1, 1), nullptr);

    // Registers of a read reply start at byte 3, not at byte 7 as in a preset. Registers 2 and 3
    // hold 0x40490FDB, the float nearest to pi.
    const U8 reply[] = {0x21, 3, 8, 0xDE, 0xAD, 0xBE, 0xEF, 0x40, 0x49, 0x0F, 0xDB};
    EXPECT_EQ(U_ACCESSORY_vExtractRegister(reply, 0), 0xDEAD);
    EXPECT_EQ(U_ACCESSORY_vExtractRegister(reply, 1), 0xBEEF);
    EXPECT_EQ(U_ACCESSORY_vExtractRegister32(reply, 0), 0xDEADBEEFu);
    EXPECT_FLOAT_EQ(U_ACCESSORY_vExtractRegisterFloat(reply, 2), 3.14159274f);
}

TEST_F(AccessoryBus, ImageBytesAreExchangedInPairsForLittleEndianAccessories)
{
    struct Case {
        DESTINATION_ENDIAN_MODE endian;
        Bytes source;
        Bytes registers; // from data register 1 on
    } cases[] = {
        {DESTINATION_LITTLE_ENDIAN, {0xAA, 0xBB}, {0xBB, 0xAA}},
        {DESTINATION_BIG_ENDIAN, {0xAA, 0xBB}, {0xAA, 0xBB}},
        {DESTINATION_LITTLE_ENDIAN, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {DESTINATION_LITTLE_ENDIAN, {1, 2, 3}, {2, 1, 0, 3}}, // odd: padded to a whole register
        {DESTINATION_BIG_ENDIAN, {1, 2, 3}, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        // Three registers leave room for register 0, which must stay zero, and for the longest
        // source of four bytes behind it.
        U8* f = U_ACCESSORY_pu8GetTxMessageBuffer(3, 1);
        U_ACCESSORY_vStuffBytes(f, c.source.data(), 1, (U32)c.source.size(), c.endian);
        // Byte 9 is the 7-byte header plus the two bytes of register 0.
        EXPECT_EQ(Bytes(f + 9, f + 9 + c.registers.size()), c.registers) << c.endian << " " << c.source.size();
        EXPECT_EQ(f[7], 0) << "register 0 untouched";
        H_MEMORY_vFree(f);
    }
    U8* f = U_ACCESSORY_pu8GetTxMessageBuffer(2, 1);
    const U8 src[] = {0xAA, 0xBB, 0xCC, 0xDD};
    // This form counts registers, not bytes: 2 takes all four source bytes.
    U_ACCESSORY_vStuffBuffer(f, src, 0, 2, DESTINATION_LITTLE_ENDIAN);
    EXPECT_EQ(Bytes(f + 7, f + 11), (Bytes{0xBB, 0xAA, 0xDD, 0xCC}));
    H_MEMORY_vFree(f);
}

TEST_F(AccessoryBus, MailsCarryTheFrameToTheCommunicationsTask)
{
    U_ACCESSORY_vSendReceiveMessage(5, 6, COMM_MAILBOX, HOST_MAILBOX, 0x0010, 2, ADDRESS);
    MSG_SEND_2_ACCESSORY* m = takeMail(COMM_MAILBOX);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->header.Cmd, CMD_ID_SEND_2_ACCESSORY);
    EXPECT_EQ(m->header.msghdr.MsgPriority, ACC_MAIL_PRIORITY);
    // Only the six request bytes are transmitted, although the buffer behind them is larger.
    EXPECT_EQ(frameOf(m), (Bytes{ADDRESS, 3, 0x00, 0x10, 0x00, 0x02}));
    // 11 is the buffer size, 2 * 2 + 7. A good reply to this read fills just 7 of it: three bytes
    // of head and four of data.
    EXPECT_EQ(m->u32RxCount, 11u);
    EXPECT_EQ(m->error, ERROR_NO_ERROR);
    EXPECT_EQ(m->replyMailbox, HOST_MAILBOX);
    EXPECT_EQ(m->private1, 5u);
    EXPECT_EQ(m->private2, 6u);

    // Replies to the read: only a whole one of the asked size is good.
    struct Case {
        Bytes reply;
        U32 received;
        ACC_COMM_ERROR error;
        bool transmitGood;
        bool readGood;
    } cases[] = {
        {{ADDRESS, 3, 4, 0, 1, 0, 2}, 7, ERROR_NO_ERROR, true, true},
        {{ADDRESS, 3, 4, 0, 1, 0}, 6, ERROR_NO_ERROR, true, false},         // shorter than its byte count
        {{ADDRESS, 3, 200, 0, 1, 0, 2}, 7, ERROR_NO_ERROR, true, false},    // byte count past the buffer
        {{ADDRESS, 0x83, 2}, 3, ERROR_NO_ERROR, false, false},              // refused
        {{ADDRESS, 16, 4, 0, 1, 0, 2}, 7, ERROR_NO_ERROR, true, false},     // another function
        {{ADDRESS, 3, 4, 0, 1, 0, 2}, 7, ERROR_TIMEOUT, false, false},
        {{ADDRESS}, 1, ERROR_NO_ERROR, false, false},
    };
    for (const Case& c : cases) {
        // The rows reuse one mail, so bytes of the row before stay behind a shorter reply. In the
        // last row byte 1 still holds a 3, and only the received count of 1 makes the reply bad.
        memcpy(m->pu8Receive, c.reply.data(), c.reply.size());
        m->u32RxCount = c.received;
        m->error = c.error;
        EXPECT_EQ(U_ACCESSORY_bTransmitGood(m) != FALSE, c.transmitGood) << c.received;
        EXPECT_EQ(U_ACCESSORY_bReadReplyGood(m, 2) != FALSE, c.readGood) << c.received;
    }
    // Frees the shared buffer once and then the mail.
    U_ACCESSORY_vReleaseMail(m);

    U8* f = U_ACCESSORY_pu8GetTxMessageBuffer(3, ADDRESS);
    // The frame now belongs to the mail, so releasing the mail below frees it as well.
    U_ACCESSORY_vSendTransmitMessage(f, 1, 2, COMM_MAILBOX, HOST_MAILBOX);
    m = takeMail(COMM_MAILBOX);
    ASSERT_NE(m, nullptr);
    // Seven header bytes and three registers of two bytes each.
    EXPECT_EQ(m->u32TxCount, 13u);
    EXPECT_EQ(m->u32RxCount, 13u);
    U_ACCESSORY_vReleaseMail(m);
}

// A record as sent: its sequence register and its image bytes as they
// stand in the frame.
struct Record {
    U16 sequence;
    U32 imageBytes;
    bool operator==(const Record& o) const { return sequence == o.sequence && imageBytes == o.imageBytes; }
};

TEST_F(AccessoryBus, ADownloadSendsProgramModeRecordZeroDataRecordsAndALastRecord)
{
    // Record 0 takes up to 60 bytes, and a data record goes out only while more than 64 are left.
    // So 124 leaves 64 for the last record, while 125 leaves 65: one full data record and a last
    // one with a single byte. An image that record 0 uses up still gets an empty last record.
    struct Case {
        U32 size;
        std::vector<Record> records; // after the program-mode frame
    } cases[] = {
        {60, {{0, 60}, {0x8001, 0}}},
        {124, {{0, 60}, {0x8001, 64}}},
        {125, {{0, 60}, {1, 64}, {0x8002, 1}}},
        {59, {{0, 59}, {0x8001, 0}}},
        {61, {{0, 60}, {0x8001, 1}}},
        {0, {{0, 0}, {0x8001, 0}}},
        {250, {{0, 60}, {1, 64}, {2, 64}, {0x8003, 62}}},
    };
    for (const Case& c : cases) {
        Bytes image(c.size);
        // Multiplying by 7 gives no repeated value within 256 bytes, so a swapped, lost or doubled
        // image byte shows in the comparison.
        for (U32 i = 0; i < c.size; ++i)
            image[i] = (U8)(i * 7 + 1);
        std::vector<Bytes> frames;
        EXPECT_EQ(run(image, frames, [](size_t, MSG_SEND_2_ACCESSORY* m) { answerGood(m); }), DOWNLOAD_SUCCESS)
            << c.size;
        ASSERT_GE(frames.size(), 1u);
        EXPECT_EQ(frames[0], (Bytes{ADDRESS, 16, 0x00, 0x05, 0x00, 0x01, 0x02, 0x00, 0x02}));
        std::vector<Record> records;
        Bytes sent;
        for (size_t i = 1; i < frames.size(); ++i) {
            const Bytes& f = frames[i];
            ASSERT_GE(f.size(), 9u);
            EXPECT_EQ(f[0], ADDRESS);
            EXPECT_EQ(f[1], 16);
            EXPECT_EQ((f[2] << 8) | f[3], 16) << "start register";
            const U32 registers = (U32)((f[4] << 8) | f[5]);
            EXPECT_EQ(f[6], 2 * registers);
            EXPECT_EQ(f.size(), 7 + 2 * registers);
            const U16 seq = (U16)((f[7] << 8) | f[8]);
            // Image bytes start after the 7-byte header and the sequence register, at byte 9.
            // Record 0 carries the first word as well, which moves them to byte 13.
            const size_t head = seq == 0 ? 13 : 9;
            if (seq == 0) {
                EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 13), (Bytes{0x11, 0x22, 0x33, 0x44}));
            }
            sent.insert(sent.end(), f.begin() + (long)head, f.end());
            records.push_back({seq, (U32)(f.size() - head)});
        }
        // Whole registers on the wire; the image is what they carry.
        std::vector<Record> expected = c.records;
        // Rounds up to even: 59 becomes 60 and 1 becomes 2, while 64 stays 64.
        for (Record& r : expected)
            r.imageBytes = (r.imageBytes + 1) / 2 * 2;
        EXPECT_EQ(records, expected) << c.size;
        // The padding of an odd image makes the bytes sent one longer than the image, so only the
        // leading part is compared.
        ASSERT_GE(sent.size(), image.size());
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + (long)image.size()), image) << c.size;
        // A single entry also proves that no frame was retried, as each bad reply would add a
        // pause of 250.
        EXPECT_EQ(s_sleeps, std::vector<TICKS>{2000}) << "the accessory's time to switch";
        s_sleeps.clear();
    }
}

TEST_F(AccessoryBus, ALittleEndianAccessoryGetsTheFirstWordLowHalfFirstAndExchangedPairs)
{
    const Bytes image = {0xAA, 0xBB, 0xCC, 0xDD};
    std::vector<Bytes> frames;
    EXPECT_EQ(run(image, frames, [](size_t, MSG_SEND_2_ACCESSORY* m) { answerGood(m); }, DESTINATION_LITTLE_ENDIAN,
                  0x11223344),
              DOWNLOAD_SUCCESS);
    // Program mode, record 0 with all four image bytes, and an empty last record.
    ASSERT_EQ(frames.size(), 3u);
    // After the zero sequence the first word goes as 0x33441122: its halves change places, but the
    // bytes within each half do not. In the image the bytes within each pair do.
    EXPECT_EQ(Bytes(frames[1].begin() + 7, frames[1].end()),
              (Bytes{0x00, 0x00, 0x33, 0x44, 0x11, 0x22, 0xBB, 0xAA, 0xDD, 0xCC}));
}

TEST_F(AccessoryBus, BadRepliesAreRetriedTwiceThenTheDownloadFails)
{
    // Ways a reply goes wrong; each is a bad reply.
    const std::function<void(MSG_SEND_2_ACCESSORY*)> bad[] = {
        [](MSG_SEND_2_ACCESSORY* m) { m->error = ERROR_TIMEOUT; },
        [](MSG_SEND_2_ACCESSORY* m) { m->error = ERROR_LRC; },
        [](MSG_SEND_2_ACCESSORY* m) {
            // 0x90 is function 16 with the refusal bit 0x80 set.
            m->pu8Receive[1] = 0x90; // refused
            m->u32RxCount = 3;
        },
        [](MSG_SEND_2_ACCESSORY* m) {
            m->pu8Receive[1] = 3; // another function
            // Six bytes are long enough for a good reply, so it is the function byte alone that
            // fails this one.
            m->u32RxCount = 6;
        },
        [](MSG_SEND_2_ACCESSORY* m) { m->u32RxCount = 4; }, // cut short
        [](MSG_SEND_2_ACCESSORY* m) { m->u32RxCount = 0xFFFF; }, // more than the buffer holds
    };
    // 200 bytes make five frames: program mode, 60, 64, 64 and a last record of 12. Their indexes
    // run from 0 to 4, which is what the targets below refer to.
    const Bytes image(200, 0x5A);
    // Which frame goes bad: program mode, record 0, a data record, the last record.
    for (size_t target : {0u, 1u, 2u, 4u}) {
        for (size_t k = 0; k < std::size(bad); ++k) {
            // Two bad replies to the frame, then a good one: the same frame again, and on.
            std::vector<Bytes> frames;
            EXPECT_EQ(run(image, frames,
                          [&](size_t n, MSG_SEND_2_ACCESSORY* m) {
                              // The number n counts retries as frames too, so target is the first
                              // try and target + 1 the first retry.
                              if (n >= target && n < target + 2)
                                  bad[k](m);
                              else
                                  answerGood(m);
                          }),
                      DOWNLOAD_SUCCESS)
                << target << " " << k;
            // Five frames and the two repeats.
            ASSERT_EQ(frames.size(), 7u) << target << " " << k;
            // Some of the bad answers wrote into the sent buffer, so equal frames show that a
            // retry does not resend that buffer.
            EXPECT_EQ(frames[target], frames[target + 1]);
            EXPECT_EQ(frames[target + 1], frames[target + 2]);
            const std::vector<TICKS> twoRetries = {250, 250};
            std::vector<TICKS> retries;
            // The 2000 is the pause after the switch to program mode and comes once in each
            // successful run. What is left must be one pause per bad reply.
            for (TICKS t : s_sleeps)
                if (t != 2000)
                    retries.push_back(t);
            EXPECT_EQ(retries, twoRetries);
            s_sleeps.clear();

            // Three in a row: the end.
            frames.clear();
            EXPECT_EQ(run(image, frames,
                          [&](size_t n, MSG_SEND_2_ACCESSORY* m) {
                              if (n >= target)
                                  bad[k](m);
                              else
                                  answerGood(m);
                          }),
                      DOWNLOAD_FAIL)
                << target << " " << k;
            // The good frames before the target, then its three tries.
            EXPECT_EQ(frames.size(), target + 3);
            EXPECT_EQ(takeMail(COMM_MAILBOX), nullptr) << "nothing more sent after the failure";
            s_sleeps.clear();
        }
    }
}

// Exchange-record slots from card order: every multi-byte field of its
// layout reversed in place, the bytes between left as they are.
TEST(AccessorySlots, BigEndianFieldsOfEachLayoutTurnToTheUnitsOrder)
{
    const U8 au8Be[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(U_ACCESSORY_vExtractBigendianU16(au8Be), 0x1234);
    EXPECT_EQ(U_ACCESSORY_vExtractBigendianU32(au8Be), 0x12345678u);

    struct Field {
        int offset, width;
    };
    // The multi-byte fields of each layout, as offset and width. Bytes outside this list must come
    // out unchanged.
    const struct {
        const char* name;
        void (*pfn)(U8*);
        std::vector<Field> fields;
    } layouts[] = {
        {"waypoint", U_ACCESSORY_vReverseGroupWaypoint, {{2, 2}, {4, 4}, {8, 4}, {12, 4}}},
        {"header", U_ACCESSORY_vReverseGroupHeader, {{2, 2}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}}},
        {"body", U_ACCESSORY_vReverseGroupBody, {{2, 2},  {4, 2},  {6, 2},  {8, 2},  {10, 2}, {12, 2}, {14, 2},
                                                 {16, 2}, {18, 2}, {20, 2}, {22, 2}, {24, 2}, {26, 2}}},
    };
    for (const auto& l : layouts) {
        // Two bytes more than the 28-byte slot, so a write past its end is noticed. The last body
        // field ends exactly at byte 28.
        U8 au8Slot[30];
        for (int i = 0; i < 30; ++i)
            au8Slot[i] = (U8)(i + 1);
        U8 au8Expected[30];
        memcpy(au8Expected, au8Slot, sizeof au8Expected);
        for (const Field& f : l.fields)
            std::reverse(au8Expected + f.offset, au8Expected + f.offset + f.width);
        l.pfn(au8Slot);
        EXPECT_EQ(std::vector<U8>(au8Slot, au8Slot + 30), std::vector<U8>(au8Expected, au8Expected + 30)) << l.name;
    }
}

} // namespace
