// What the scanner sends, read back: the reply kinds, a status report and
// an image packet built field by field, short and unlisted datagrams; and
// the two messages between units against the serializer, byte for byte.
#include "radar/u_radar_server.h"

#include "gmsg/tests/gmsg_test_util.h"
#include "kernel/h_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using gt::Bytes;
using gt::hex;

// Each datagram is read from a block of exactly its own size, so that the
// address sanitizer sees a read past it.
RADAR_REPLY_KIND recognise(const Bytes& d, RADAR_REPLY* r)
{
    std::vector<U8> own(d.begin(), d.end());
    own.shrink_to_fit();
    // The copy dies when this function returns, so for an image packet the sweep pointer in the
    // result must not be followed afterwards; the plain fields stay usable. An empty datagram is
    // passed as a null pointer with length 0, which the recogniser has to accept.
    return U_RADAR_SERVER_eRecogniseReply(own.empty() ? nullptr : own.data(), (U32)own.size(), r);
}

// The sign of life is listed apart from the kind because the two are independent: a datagram may
// be dropped as unlisted and still show that the scanner is there.
struct ReplyCase {
    const char* what;
    const char* bytes;
    RADAR_REPLY_KIND kind;
    bool life;
    U8 value;
};

// A lead of '#' (0x23) or '{' (0x7B) counts as a sign of life even when the rest is cut short or
// unlisted, while '&' and '$' don't. In a warm-up message the byte is the seconds left, 0x3C
// giving 60, except that 0x11 means complete and is not 17 seconds. Some rows lack the 0x0D
// terminator, which recognition doesn't require.
const std::vector<ReplyCase> kReplies = {
    {"manual tune end", "23 41 22", RADAR_REPLY_MANUAL_TUNE_END, true, 0},
    {"'#' 'A' with another byte", "23 41 21", RADAR_REPLY_NONE, true, 0},
    {"model code", "23 72 0E 0D", RADAR_REPLY_MODEL_CODE, true, 14},
    {"transmitting", "23 74 11", RADAR_REPLY_TRANSMISSION, true, 0x11},
    {"standby", "23 74 00", RADAR_REPLY_TRANSMISSION, true, 0x00},
    {"transmission, other value", "23 74 05", RADAR_REPLY_NONE, true, 0},
    {"heartbeat answer", "23 AB", RADAR_REPLY_HEARTBEAT, true, 0},
    {"warm-up 5 s left", "26 61 05 0D", RADAR_REPLY_WARMUP, false, 5},
    {"warm-up with '$'", "24 61 3C", RADAR_REPLY_WARMUP, false, 60},
    {"warm-up complete", "26 61 11", RADAR_REPLY_WARMUP, false, 0x11},
    {"warm-up 0xA5 changes nothing", "26 61 A5", RADAR_REPLY_NONE, false, 0},
    {"ROM error", "26 65 72", RADAR_REPLY_ERROR, false, 'r'},
    {"PRF error", "24 65 54", RADAR_REPLY_ERROR, false, 'T'},
    {"unlisted error letter", "26 65 5A", RADAR_REPLY_NONE, false, 0},
    {"auto tune finished", "26 41 33", RADAR_REPLY_AUTO_TUNE_DONE, false, '3'},
    {"auto tune, other byte", "26 41 34", RADAR_REPLY_NONE, false, 0},
    {"unlisted '#' kind", "23 55 00 00", RADAR_REPLY_NONE, true, 0},
    {"unlisted '&' kind", "26 55 00", RADAR_REPLY_NONE, false, 0},
    {"unlisted lead", "41 42 43", RADAR_REPLY_NONE, false, 0},
    {"lone '#'", "23", RADAR_REPLY_NONE, true, 0},
    {"'&' 'a' without its byte", "26 61", RADAR_REPLY_NONE, false, 0},
    {"model code without its byte", "23 72", RADAR_REPLY_NONE, true, 0},
    {"status report cut short", "23 9A 01 00 00", RADAR_REPLY_NONE, true, 0},
    {"short image packet", "7B 00 00", RADAR_REPLY_NONE, true, 0},
    {"empty", "", RADAR_REPLY_NONE, false, 0},
};

TEST(RadarReplies, EachKindIsRecognisedAndEverythingElseDroppedWithoutALogLine)
{
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(c.what);
        // Nothing is filled in here before the call, so the checks on kind and sign of life below
        // depend on the recogniser writing both, for dropped datagrams too.
        RADAR_REPLY r;
        gt::LogCapture log;
        EXPECT_EQ(recognise(hex(c.bytes), &r), c.kind);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(r.eKind, c.kind);
        EXPECT_EQ(r.bSignOfLife != 0, c.life);
        // Rows of these three kinds carry no value, and the 0 in their last column is just a
        // filler, so it isn't compared.
        if (c.kind != RADAR_REPLY_NONE && c.kind != RADAR_REPLY_HEARTBEAT && c.kind != RADAR_REPLY_MANUAL_TUNE_END) {
            EXPECT_EQ(r.u8Value, c.value);
        }
    }

    RADAR_REPLY r;
    ASSERT_EQ(recognise(hex("26 61 05"), &r), RADAR_REPLY_WARMUP);
    EXPECT_FALSE(r.bWarmupComplete);
    // The seconds are read from the same byte as u8Value; they mean something just while the
    // warm-up isn't complete.
    EXPECT_EQ(r.u32WarmupSeconds, 5u);
    ASSERT_EQ(recognise(hex("24 61 11"), &r), RADAR_REPLY_WARMUP);
    EXPECT_TRUE(r.bWarmupComplete);
    ASSERT_EQ(recognise(hex("26 65 44"), &r), RADAR_REPLY_ERROR);
    // Error letters fall into two groups: 'D' (0x44) counts as a system error, 's' (0x73) below is
    // recognised but doesn't.
    EXPECT_TRUE(r.bSystemError);
    ASSERT_EQ(recognise(hex("26 65 73"), &r), RADAR_REPLY_ERROR);
    EXPECT_FALSE(r.bSystemError);

    ASSERT_EQ(recognise(hex("23 9C 03 20 01 00"), &r), RADAR_REPLY_SECTOR_BLANKING);
    // Sector bounds arrive high byte first: 03 20 is 800 and 01 00 is 256. They are still the
    // scanner's angles, not yet turned back by the heading line adjustment.
    EXPECT_EQ(r.u16SectorStart, 800);
    EXPECT_EQ(r.u16SectorEnd, 256);
    ASSERT_EQ(recognise(hex("23 A9 C0 00 02 15"), &r), RADAR_REPLY_IP_ADDRESS);
    // The four address bytes keep their order of arrival and are not combined into a number, so
    // the byte order of the machine plays no part.
    EXPECT_EQ(Bytes(r.au8Address, r.au8Address + 4), hex("C0 00 02 15"));
    ASSERT_EQ(recognise(hex("23 FD FF FF FF 00"), &r), RADAR_REPLY_SUBNET_MASK);
    EXPECT_EQ(Bytes(r.au8Address, r.au8Address + 4), hex("FF FF FF 00"));
    // With three of the four mask bytes the message is dropped as a whole, not completed with a
    // zero.
    EXPECT_EQ(recognise(hex("23 FD FF FF FF"), &r), RADAR_REPLY_NONE);
}

// Every field at its offset, with values that differ from each other and
// from their neighbours' bytes.
Bytes statusReport()
{
    // Offsets that aren't set below keep 0xEE, a value no field expects, so a read from one of
    // those places shows up as a mismatch.
    Bytes s(RADAR_STATUS_REPORT_BYTES, 0xEE);
    s[0] = '#';
    s[1] = 0x9A;
    s[2] = 0x03;
    s[3] = 0x12;
    s[4] = 0x05;
    s[5] = 0x01;
    s[6] = 0xA6;
    s[7] = 0x03; // heading line 0x3FF, high byte first
    s[8] = 0xFF;
    s[14] = 4;
    s[15] = 19;
    s[19] = 128;
    s[20] = 129;
    s[22] = 0x33;
    s[23] = 0x44;
    s[25] = 60;
    s[26] = 61;
    s[27] = 2;
    s[28] = 1;
    s[29] = 1;
    s[30] = 0x01;
    s[31] = 0x02;
    s[32] = 0x03;
    s[33] = 0x04;
    // High byte first like the other words of the report: 02 01 is 0x0201. Equal bytes here would
    // hide a swap.
    s[65] = 0x02;
    s[66] = 0x01;
    return s;
}

TEST(RadarReplies, StatusReportFieldsAreReadAtTheirOffsets)
{
    RADAR_REPLY r;
    ASSERT_EQ(recognise(statusReport(), &r), RADAR_REPLY_STATUS);
    const RADAR_STATUS_REPORT& s = r.Status;
    EXPECT_TRUE(r.bSignOfLife);
    EXPECT_EQ(s.u8Flags, 0x03);
    EXPECT_EQ(s.u8SystemErrors, 0x12);
    EXPECT_EQ(s.u8ImageErrors, 0x05);
    EXPECT_EQ(s.u8TuningMode, 0x01);
    EXPECT_EQ(s.u8TriggerDelay, 0xA6);
    EXPECT_EQ(s.u16HeadingLine, 0x3FF);
    EXPECT_EQ(s.u8RangeId1, 4);
    EXPECT_EQ(s.u8RangeId2, 19);
    EXPECT_EQ(s.u8Gain1, 128);
    EXPECT_EQ(s.u8Gain2, 129);
    EXPECT_EQ(s.u8Ftc1, 0x33);
    EXPECT_EQ(s.u8Ftc2, 0x44);
    EXPECT_EQ(s.u8Stc1, 60);
    EXPECT_EQ(s.u8Stc2, 61);
    EXPECT_EQ(s.u8InterferenceRejection, 2);
    EXPECT_EQ(s.u8Exp, 1);
    EXPECT_EQ(s.u8Orientation, 1);
    EXPECT_EQ(s.u16HeadLine, 0x0102);
    EXPECT_EQ(s.u16Tuning, 0x0304);
    EXPECT_EQ(s.u16ParkPosition, 0x0201);

    // One byte short of the park position: not read at all.
    Bytes cut = statusReport();
    // r still holds the park position 0x0201 from the full report. The 0 expected below shows that
    // the recogniser clears the old result before it refuses a datagram, so nothing stale is left
    // to be used.
    cut.pop_back();
    EXPECT_EQ(recognise(cut, &r), RADAR_REPLY_NONE);
    EXPECT_EQ(r.Status.u16ParkPosition, 0);
}

// Builds a packet whose length follows from its own header, so the refusals tested later come from
// the header values and not from a length that disagrees by accident.
Bytes imagePacket(U8 sweeps, U16 samples, U16 perTurn, U16 first)
{
    // Two samples share a byte, so a sweep takes samples / 2 bytes: 4 sweeps of 512 need 4 * 256 =
    // 1024 bytes after the header.
    Bytes p(RADAR_IMAGE_HEADER_BYTES + (size_t)sweeps * (samples / 2), 0);
    p[0] = '{';
    // Filler for the header bytes without a meaning here; a field read at a wrong offset would
    // give 0xCC.
    for (size_t i = 1; i < RADAR_IMAGE_HEADER_BYTES; ++i)
        p[i] = 0xCC;
    p[15] = 0x04;
    p[37] = sweeps;
    p[38] = (U8)samples;
    p[39] = (U8)(samples >> 8);
    // The image header puts the low byte first, the reverse of the status report: 512 = 0x0200 is
    // written as 00 02.
    p[40] = (U8)perTurn;
    p[41] = (U8)(perTurn >> 8);
    p[42] = (U8)first;
    p[43] = (U8)(first >> 8);
    // Sweep k, sample j holds (k + j) & 15.
    for (U32 k = 0; k < sweeps; ++k)
        for (U32 j = 0; j + 1 < samples; j += 2)
            p[RADAR_IMAGE_HEADER_BYTES + k * (samples / 2) + j / 2] = (U8)(((k + j) & 15) << 4 | ((k + j + 1) & 15));
    return p;
}

TEST(RadarReplies, ImagePacketHeaderIsLowByteFirstAndItsSweepsFit)
{
    // The first sweep 0x0302 is 770, below the 1024 of a turn, and its two bytes differ, so
    // reading them in the wrong order would give 0x0203.
    const Bytes p = imagePacket(4, 512, 1024, 0x0302);
    ASSERT_EQ(p.size(), RADAR_IMAGE_PACKET_BYTES);
    RADAR_REPLY r;
    ASSERT_EQ(recognise(p, &r), RADAR_REPLY_IMAGE);
    EXPECT_TRUE(r.bSignOfLife);
    EXPECT_EQ(r.Image.u8ImageErrors, 0x04);
    EXPECT_EQ(r.Image.u8SweepCount, 4);
    EXPECT_EQ(r.Image.u16SamplesPerSweep, 512);
    EXPECT_EQ(r.Image.u16SweepsPerRevolution, 1024);
    EXPECT_EQ(r.Image.u16FirstSweep, 0x0302);

    // The samples, high nibble first, read from the caller's bytes.
    const U8* sweeps = p.data() + RADAR_IMAGE_HEADER_BYTES;
    // Called directly and not through recognise(), whose copy would already be freed when the
    // samples are read below.
    ASSERT_EQ(U_RADAR_SERVER_eRecogniseReply(p.data(), (U32)p.size(), &r), RADAR_REPLY_IMAGE);
    // The result points into the datagram and holds no copy of the samples, so the receive buffer
    // must stay unchanged for as long as they are in use.
    ASSERT_EQ(r.Image.pu8Sweeps, sweeps);
    // Sweeps lie 256 bytes apart and an even sample sits in the high nibble. Sweep 1 starts with
    // the byte 0x12: sample 0 is 1, sample 1 is 2.
    for (U32 k = 0; k < 4; ++k)
        for (U32 j = 0; j < 512; ++j)
            ASSERT_EQ(U_RADAR_u8Sample(r.Image.pu8Sweeps + k * 256, j), (k + j) & 15) << k << " " << j;

    // Headers that promise more than the datagram holds, or nothing.
    struct {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"one byte short", Bytes(p.begin(), p.end() - 1)},
        {"no sweeps", imagePacket(0, 512, 1024, 0)},
        {"no samples", imagePacket(4, 0, 1024, 0)},
        {"odd samples", imagePacket(1, 511, 1024, 0)},
        {"no sweeps a turn", imagePacket(4, 512, 0, 0)},
        {"first sweep beyond the turn", imagePacket(4, 512, 1024, 1024)},
        {"header alone", Bytes(p.begin(), p.begin() + RADAR_IMAGE_HEADER_BYTES)},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(recognise(b.bytes, &r), RADAR_REPLY_NONE);
        EXPECT_TRUE(r.bSignOfLife);
    }
}

// ------------------------------------------------------------ messages

TEST(RadarMessages, SettingChangeTravelsInTheStructureFormat)
{
    RADAR_SETTING_CHANGE m{};
    m.Cmd = CMD_ID_RADAR_SETTING_CHANGE;
    m.FourCharId = RADAR_KEY_RANGE;
    float range = 0.75f;
    // The value field is a U32 that carries the bit pattern of the float. An assignment would
    // convert 0.75 to 0; copying the bytes keeps it as 0x3F400000.
    memcpy(&m.dbValue, &range, 4);
    m.bValid = TRUE;
    EXPECT_EQ(m.dbValue, 0x3F400000u);

    Bytes wire;
    ASSERT_EQ(gt::serialize(&m, &DT_RADAR_SETTING_CHANGE, wire), (int)RADAR_SETTING_CHANGE_WIRE_BYTES);
    // A 4-byte structure version comes first, then command, key and value, low byte first, and the
    // flag as a single byte: 4 + 4 + 4 + 4 + 1 = 17 bytes. The key reads as the text CRRG on the
    // wire.
    EXPECT_EQ(wire, hex("01 00 00 00 85 00 00 00 43 52 52 47 00 00 40 3F 01"));

    void* back = nullptr;
    ASSERT_EQ(gt::deserialize(wire, &DT_RADAR_SETTING_CHANGE, &back), (int)RADAR_SETTING_CHANGE_WIRE_BYTES);
    const RADAR_SETTING_CHANGE* b = (const RADAR_SETTING_CHANGE*)back;
    EXPECT_EQ(b->Cmd, (U32)CMD_ID_RADAR_SETTING_CHANGE);
    EXPECT_EQ(b->FourCharId, FCID("CRRG"));
    EXPECT_EQ(b->dbValue, 0x3F400000u);
    EXPECT_EQ(b->bValid, TRUE);
    // The structure was allocated while deserializing, and the type's own description is what
    // releases it.
    DT_RADAR_SETTING_CHANGE.pfDeallocate(back, TRUE, &DT_RADAR_SETTING_CHANGE);

    // Any shorter payload is refused, never half read.
    for (size_t n = 0; n < wire.size(); ++n) {
        // Starts as null for every length and has to be null afterwards, so a caller has nothing
        // to release after a refusal.
        void* cut = nullptr;
        EXPECT_LT(gt::deserialize(Bytes(wire.begin(), wire.begin() + n), &DT_RADAR_SETTING_CHANGE, &cut), 0) << n;
        EXPECT_EQ(cut, nullptr);
    }
}

TEST(RadarMessages, RegisterRequestTravelsInTheStructureFormat)
{
    radarRequestDataType q{1, 0xA1B2C3D4};
    Bytes wire;
    ASSERT_EQ(gt::serialize(&q, &DT_RADAR_REQUEST_DATA, wire), (int)RADAR_REQUEST_DATA_WIRE_BYTES);
    // Version, register flag and address, four bytes each and low byte first, so 0xA1B2C3D4
    // appears as D4 C3 B2 A1.
    EXPECT_EQ(wire, hex("01 00 00 00 01 00 00 00 D4 C3 B2 A1"));
    void* back = nullptr;
    ASSERT_EQ(gt::deserialize(wire, &DT_RADAR_REQUEST_DATA, &back), (int)RADAR_REQUEST_DATA_WIRE_BYTES);
    EXPECT_EQ(((radarRequestDataType*)back)->registerFlag, 1u);
    EXPECT_EQ(((radarRequestDataType*)back)->u32MacAddress, 0xA1B2C3D4u);
    DT_RADAR_REQUEST_DATA.pfDeallocate(back, TRUE, &DT_RADAR_REQUEST_DATA);

    // Another structure version is not this message.
    Bytes other = wire;
    // Just the version changes while the length stays right, so the refusal can't be put down to a
    // short payload.
    other[0] = 7;
    void* none = nullptr;
    EXPECT_LT(gt::deserialize(other, &DT_RADAR_REQUEST_DATA, &none), 0);
}

TEST(RadarMessages, RawCopyIsSixteenBytesAndComesBack)
{
    RADAR_SETTING_CHANGE m{CMD_ID_RADAR_SETTING_CHANGE, FCID("SRPP"), 0x43B40000u, TRUE};
    void* raw = nullptr;
    U32 len = 0;
    // Allocates the block and hands it to the caller. Unlike the structure format it has no
    // version in front and writes the flag as four bytes, which makes 4 * 4 = 16 bytes; the two
    // formats can't be read for one another.
    U_RADAR_vSerializeSettingMessage(&m, &raw, &len);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(len, RADAR_SETTING_RAW_BYTES);
    EXPECT_EQ(Bytes((U8*)raw, (U8*)raw + len), hex("85 00 00 00 53 52 50 50 00 00 B4 43 01 00 00 00"));
    RADAR_SETTING_CHANGE b{};
    U_RADAR_vDeSerializeSettingMessage(&b, &raw);
    EXPECT_EQ(b.Cmd, m.Cmd);
    EXPECT_EQ(b.FourCharId, m.FourCharId);
    EXPECT_EQ(b.dbValue, m.dbValue);
    EXPECT_EQ(b.bValid, m.bValid);
    // Reading the message back doesn't release the block, so that is left to the caller, once.
    H_MEMORY_vFree(raw);
}

TEST(RadarKeys, DefaultsAndPerRangeNames)
{
    // Defaults are stored as U32 for every kind, floats as their bit pattern: 0x3E000000 is 0.125,
    // the shortest range of the table.
    const struct {
        const char* key;
        RADAR_KEY_KIND kind;
        U32 value;
    } defaults[] = {{"CRRG", RADAR_KEY_FLOAT, 0x3E000000u}, {"CRGN", RADAR_KEY_UNSIGNED, 128},
                    {"CRSC", RADAR_KEY_UNSIGNED, 128},      {"SRTD", RADAR_KEY_UNSIGNED, 166},
                    {"SRMB", RADAR_KEY_UNSIGNED, 221},      {"SRTR", RADAR_KEY_UNSIGNED, 30},
                    {"SRTP", RADAR_KEY_UNSIGNED, 30},       {"SRPP", RADAR_KEY_FLOAT, 0},
                    {"CRXM", RADAR_KEY_BOOLEAN, 0},         {"SRRI", RADAR_KEY_UNSIGNED, 0}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.key);
        // FCID takes an array of five characters, four letters and the terminating 0, and the cast
        // gives the pointer that type back. A key shorter than four letters in this table would be
        // read past its end.
        const RADAR_KEY_INFO* k = U_RADAR_pKeyInfo(FCID(*(const char(*)[5])d.key));
        // ASSERT, because the lines below follow the pointer, and an unlisted key yields null.
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->eKind, d.kind);
        EXPECT_TRUE(k->bHasDefault);
        EXPECT_EQ(k->u32Default, d.value);
    }
    const RADAR_KEY_INFO* mailbox = U_RADAR_pKeyInfo(FCID("TRDS"));
    ASSERT_NE(mailbox, nullptr);
    // Being listed and having a default are separate: this key is known, but a reader can't fall
    // back on a stored value for it.
    EXPECT_FALSE(mailbox->bHasDefault);
    EXPECT_EQ(U_RADAR_pKeyInfo(FCID("CVEW")), nullptr);

    EXPECT_EQ(U_RADAR_fcidGainKey(0), FCID("SG00"));
    // The range index is written as two decimal digits after the prefix. 16 is the last index; 17
    // gives 0, which stands for no key and must not be looked up as one.
    EXPECT_EQ(U_RADAR_fcidGainKey(16), FCID("SG16"));
    EXPECT_EQ(U_RADAR_fcidStcKey(9), FCID("SS09"));
    EXPECT_EQ(U_RADAR_fcidStcKey(17), 0u);
}

} // namespace
