// The radar data task's steps in the test's thread: sweep mails into the
// raw store, the picture build, the blanked sector, the reactions to the
// radar keys and the recording.
#include "radar/t_radar_data.h"

#include "kernel/h_memory.h"
#include "radar/u_radar.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The sample the test's sweeps hold at column c of sweep row r.
U8 sample(U32 r, U32 c)
{
    // Neighbouring rows differ by 7 and neighbouring columns by 3, modulo 16, so a reading that is
    // off by one row or column gives another value. The result fits the four bits a sample has.
    return (U8)((r * 7 + c * 3) % 16);
}

// A sweep mail of P sweeps of `samples` samples starting at `first`, the
// sweeps packed back to back after the 44-byte header.
std::unique_ptr<MSG_RADAR_DATA> mail(U32 first, U32 P, U32 samples)
{
    // Rows are not wrapped here: a mail starting at 1022 with 4 sweeps carries the samples of rows
    // 1024 and 1025 as well.
    auto m = std::make_unique<MSG_RADAR_DATA>();
    memset(m.get(), 0, sizeof(*m));
    m->header.Cmd = CMD_ID_RADAR_DATA;
    m->u32Step = 4;
    m->u32SweepPosition = first;
    m->u32SweepsPerRevolution = 1024;
    m->u32SweepsPerPacket = P;
    m->u32RangeIdx = 3;
    m->u32Gain = 128;
    // 4 sweeps of 512 samples give 44 + 4 * 256 = 1068 bytes. With fewer than 2 samples a sweep
    // has no bytes at all and the length stays 44.
    m->u32DataLen = 44 + P * (samples / 2);
    U8* p = (U8*)m->u32Data;
    p[0] = '{';
    p[37] = (U8)P;
    p[38] = (U8)samples;
    p[39] = (U8)(samples >> 8);
    // The even sample goes into the upper half of the byte: byte 1 of row 0 holds samples 2 and 3,
    // which are 6 and 9, so 0x69. The bound on RADAR_DATA_BYTES keeps the filling inside the mail.
    for (U32 i = 0; i < P; ++i)
        for (U32 b = 0; b < samples / 2 && 44 + i * (samples / 2) + b < RADAR_DATA_BYTES; ++b)
            p[44 + i * (samples / 2) + b] =
                (U8)(sample(first + i, 2 * b) << 4 | sample(first + i, 2 * b + 1));
    return m;
}

void newData(FOURCHARID k, U32 v)
{
    // Handed straight to the handler from the stack. The database is bypassed, so the key itself
    // keeps its stored value.
    MESSAGE_NEW_DATA n{};
    n.Header.Cmd = CMD_ID_NEW_DATA;
    n.FourCharId = k;
    n.dbValue.u32Val = v;
    n.bValid = TRUE;
    T_RADAR_DATA_vHandleNewData(&n);
}

bool dataReady()
{
    // The key flips with each new picture, so its value alone says little; tests compare it before
    // and after. An absent key reads as false.
    BOOLEAN b = FALSE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(RADAR_KEY_IMAGE_READY, &b, &bValid, nullptr);
    return b != FALSE;
}

class RadarData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Old keys and subscriptions have to go before the initialisation, since forget()
        // afterwards would take away the new ones too. The drain removes notices that the setup
        // itself caused.
        T_RADAR_DATA_vResetState();
        forget();
        T_RADAR_DATA_vInit();
        drain();
        // Sweep mails count only in a radar view, such as 65 or 66.
        newData(FCID("CVEW"), 65);
        // On the heap, since the picture takes at least 1024 * 1024 bytes.
        image = std::make_unique<RADAR_IMAGE_DATA_STRUCT>();
    }
    void TearDown() override
    {
        T_RADAR_DATA_vResetState();
        forget();
        drain();
    }
    static std::vector<FOURCHARID> keys()
    {
        return {FCID("CVEW"), RADAR_KEY_STATE, RADAR_KEY_RECORD, RADAR_KEY_TIMED_TRANSMIT, RADAR_KEY_DATA_MBOX,
                RADAR_KEY_IMAGE_READY};
    }
    // The subscriptions go only with a written key.
    static void forget()
    {
        for (FOURCHARID k : keys()) {
            // The write has to come first, as the next line works only on a key that exists. It
            // can leave notices in the mailbox, which the drain at the end removes.
            H_DATABASE_bUpdateValueU32(k, 0, P_NORMAL);
            H_DATABASE_vUnregisterMailbox(k, RADAR_DATA_MBOX);
            H_DATABASE_vDeleteEntry(k);
        }
        drain();
    }
    static void drain()
    {
        while (MSGHEADER* p = L_MBOX_Receive(RADAR_DATA_MBOX))
            H_MEMORY_vDumpMail(p);
    }
    // Every sweep row filled with the test's samples, in 256 mails.
    static void fullTurn()
    {
        // Each mail is freed at the end of its statement, so the task has to keep the sweeps
        // themselves and not pointers into the mail.
        for (U32 first = 0; first < 1024; first += 4)
            T_RADAR_DATA_vProcessRadarData(mail(first, 4, 512).get());
    }
    U8 at(U32 row, U32 col)
    {
        // Copies the whole picture for one element, so tests that look at many copy it once and
        // index it themselves.
        T_RADAR_DATA_bCopyRadarData(image.get());
        return image->u8ImageLayout[row][col];
    }
    std::unique_ptr<RADAR_IMAGE_DATA_STRUCT> image;
};

TEST_F(RadarData, ScanConversionTakesEachElementFromItsSweepRowAndColumn)
{
    fullTurn();
    T_RADAR_DATA_vHandleTimer();
    struct Case {
        U32 row, col, sweep, column;
    };
    // The antenna sits at 511,511 and sweep 0 points to higher columns. Element 611,611 is 100
    // away both ways: the distance of 141.4 gives column 141, and 45 degrees would be sweep 128,
    // but the sector ends at 127. For 512,611 the angle of 0.01 is about 1.6 sweep widths of 2 *
    // pi / 1024, so sweep 1.
    const Case cases[] = {
        {511, 1022, 0, 511},  // right: sweep 0
        {1022, 511, 256, 511}, // sweep 256 runs along increasing rows
        {511, 0, 512, 511},
        {0, 511, 768, 511},
        {611, 611, 127, 141}, // 45 degrees: the sector stops at 127
        {411, 411, 638, 141}, // its mirror
        {611, 411, 511 - 127, 141},
        {411, 611, 1023 - 127, 141},
        {511, 513, 0, 2},     // nearest written element
        {512, 611, 1, 100},   // N = 1, O = 100: atan(1/100) spans one whole sweep width
    };
    T_RADAR_DATA_bCopyRadarData(image.get());
    for (const Case& c : cases)
        EXPECT_EQ(image->u8ImageLayout[c.row][c.col], sample(c.sweep, c.column))
            << "element " << c.row << "," << c.col;
    // The antenna's own element, the last row and column and the corners
    // are never written.
    for (auto [r, c] : {std::pair<U32, U32>{511, 511}, {1023, 40}, {40, 1023}, {0, 0}, {1022, 1022}})
        EXPECT_EQ(image->u8ImageLayout[r][c], 0) << r << "," << c;
    // The build also takes the queue, so no separate call is needed before it.
    EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 0u);
}

TEST_F(RadarData, TakingTheQueuedLinesFillsTheRowsAndLeavesThePictureToTheBuild)
{
    fullTurn();
    // Moves the queued lines into the sweep rows only; drawing the picture is left to the timer's
    // build.
    T_RADAR_DATA_vTakeQueuedLines();
    EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 0u);
    for (U32 r : {0u, 100u, 1023u})
        EXPECT_EQ(T_RADAR_DATA_pu8SweepRow(r)[5], sample(r, 5)) << r;
    // A build would have put sample(0, 511) = 13 here, so 0 shows that none took place.
    EXPECT_EQ(at(511, 1022), 0);
    // The build takes nothing more from the queue and converts the rows.
    T_RADAR_DATA_vHandleTimer();
    EXPECT_EQ(at(511, 1022), sample(0, 511));
    EXPECT_EQ(T_RADAR_DATA_pu8SweepRow(100)[5], sample(100, 5));
}

TEST_F(RadarData, SweepBytesAndStrideFollowTheMail)
{
    struct Case {
        U32 P, samples, first;
    };
    // 4 x 256 bytes in 1068; 3 sweeps of 171 bytes read at a stride of 168.
    for (const Case& c : {Case{4, 512, 100}, Case{3, 342, 300}, Case{1, 512, 1023}}) {
        SCOPED_TRACE(c.P);
        auto m = mail(c.first, c.P, c.samples);
        T_RADAR_DATA_vProcessRadarData(m.get());
        // Each sweep is queued as a line of its own, not each mail.
        ASSERT_EQ(T_RADAR_DATA_u32QueuedLines(), c.P);
        T_RADAR_DATA_vHandleTimer();
        // The reader steps in whole groups of four bytes. For 3 sweeps of 342 samples, N = (557 -
        // 44) / 3 = 171 and the stride is 168, so the second sweep is read 3 bytes before the
        // place where mail() packed it.
        const U32 N = (m->u32DataLen - 44) / c.P, stride = N & ~3u;
        const U8* p = (const U8*)m->u32Data;
        for (U32 i = 0; i < c.P; ++i) {
            const U8* row = T_RADAR_DATA_pu8SweepRow(c.first + i);
            for (U32 j = 0; j < 2 * N && j < 512; ++j) {
                // The expectation comes from the mail's raw bytes and not from sample(), because
                // with the shorter stride the two no longer agree.
                const U8 b = p[44 + i * stride + j / 2];
                ASSERT_EQ(row[j], (j & 1) ? (b & 15) : (b >> 4)) << "row " << c.first + i << " sample " << j;
            }
        }
    }
}

TEST_F(RadarData, LongSweepsAndRowsPastTheTurnStayOutOfOtherRows)
{
    // One sweep of 2048 samples: only the first 512 reach its row.
    T_RADAR_DATA_vProcessRadarData(mail(10, 1, 2048).get());
    // Rows 1022 and 1023 are kept, 1024 and 1025 are dropped.
    T_RADAR_DATA_vProcessRadarData(mail(1022, 4, 512).get());
    T_RADAR_DATA_vHandleTimer();
    EXPECT_EQ(T_RADAR_DATA_pu8SweepRow(10)[511], sample(10, 511));
    // Row 11 would show an overflow of the long sweep in row 10; rows 0 and 1 would show 1024 and
    // 1025 wrapping round.
    for (U32 r : {11u, 0u, 1u})
        for (U32 j = 0; j < 512; ++j)
            ASSERT_EQ(T_RADAR_DATA_pu8SweepRow(r)[j], 0) << r << " " << j;
    EXPECT_EQ(T_RADAR_DATA_pu8SweepRow(1023)[5], sample(1023, 5));
    EXPECT_EQ(T_RADAR_DATA_u32DroppedSweeps(), 2u);
}

TEST_F(RadarData, UnsoundMailsAreDroppedAndCounted)
{
    struct Case {
        const char* what;
        U32 len, P;
    };
    // Each case misses by as little as possible: 43 is one short of the 44-byte header. For the
    // last, the body still says 512 samples, so 4 sweeps need 1068 bytes and 1067 is refused.
    const Case cases[] = {
        {"shorter than a header", 43, 4},
        {"longer than the mail", 4273, 4},
        {"no sweeps", 1068, 0},
        {"sweeps past the length", 1067, 4},
    };
    U32 n = 0;
    for (const Case& c : cases) {
        auto m = mail(0, 4, 512);
        m->u32DataLen = c.len;
        m->u32SweepsPerPacket = c.P;
        T_RADAR_DATA_vProcessRadarData(m.get());
        // The count grows by exactly one per case, so a mail is not counted twice when it is
        // refused.
        EXPECT_EQ(T_RADAR_DATA_u32DroppedMails(), ++n) << c.what;
        EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 0u) << c.what;
    }
}

TEST_F(RadarData, MoreThanATurnBetweenBuildsIsDropped)
{
    fullTurn();
    EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 1024u);
    // The queue holds one full turn. These sweeps find it full and are counted singly as dropped
    // sweeps, while the mail itself is sound.
    T_RADAR_DATA_vProcessRadarData(mail(0, 4, 512).get());
    EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 1024u);
    EXPECT_EQ(T_RADAR_DATA_u32DroppedSweeps(), 4u);
    // The build empties the queue, after which the same mail is taken.
    T_RADAR_DATA_vHandleTimer();
    T_RADAR_DATA_vProcessRadarData(mail(0, 4, 512).get());
    EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 4u);
}

// A mail that names billions of sweeps of no bytes each (a sound header:
// its sweeps fit its length) queues the rows left in the turn and counts
// the rest as dropped. (Counted one by one, such a mail took 41 s in the
// fuzz tree: the fuzz target's seed `billions_of_empty_sweeps` replays it
// there within the target's 10-second bound.)
TEST_F(RadarData, BillionsOfEmptySweepsAreCountedAtOnce)
{
    // One sample halves to no bytes, so the length is just the 44-byte header and any number of
    // sweeps fits it.
    auto m = mail(1000, 1, 1);
    m->u32SweepsPerPacket = 0xFFFFFFFFu;
    T_RADAR_DATA_vProcessRadarData(m.get());
    EXPECT_EQ(T_RADAR_DATA_u32DroppedMails(), 0u);
    // Rows 1000 to 1023 are left in the turn, which makes 24.
    EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 24u);
    EXPECT_EQ(T_RADAR_DATA_u32DroppedSweeps(), 0xFFFFFFFFu - 24u);
}

TEST_F(RadarData, BlankedSectorRowsHoldLevelEight)
{
    struct Case {
        U32 start, end;
        std::vector<U32> rows;
    };
    // The start row is blanked and filling stops two rows before the end: 100 to 104 covers 100,
    // 101 and 102. A sector may run over the end of the turn, and equal bounds blank nothing, not
    // the whole turn.
    const Case cases[] = {
        {1020, 4, {1020, 1021, 1022, 1023, 0, 1, 2}},
        {100, 104, {100, 101, 102}},
        {300, 300, {}},
        {1024, 3, {0, 1}}, // row 1024 is row 0
    };
    for (const Case& c : cases) {
        // Every case starts from empty rows, as blanked rows of the case before would otherwise be
        // counted.
        T_RADAR_DATA_vResetState();
        T_RADAR_DATA_vProcessSectorBlankData(c.start, c.end);
        U32 filled = 0;
        for (U32 r = 0; r < 1024; ++r) {
            const bool bWanted = std::find(c.rows.begin(), c.rows.end(), r) != c.rows.end();
            const U8* row = T_RADAR_DATA_pu8SweepRow(r);
            const bool bAll = std::all_of(row, row + 512, [](U8 v) { return v == 8; });
            const bool bNone = std::all_of(row, row + 512, [](U8 v) { return v == 0; });
            // A row has to be blanked over its full width or untouched; a partly filled one fails
            // either way.
            EXPECT_TRUE(bWanted ? bAll : bNone) << c.start << "-" << c.end << " row " << r;
            filled += bAll;
        }
        EXPECT_EQ(filled, c.rows.size());
    }
}

TEST_F(RadarData, ActiveStateKeepsTheSectorBlankedOverNewSweeps)
{
    newData(RADAR_KEY_STATE, RADAR_STATE_ACTIVE);
    T_RADAR_DATA_vProcessSectorBlankData(10, 13);
    // Brings new samples for rows 8 to 11, of which 10 and 11 lie in the sector. Without the
    // blanking, column 20 would read 2 and 9 there, not 8.
    T_RADAR_DATA_vProcessRadarData(mail(8, 4, 512).get());
    T_RADAR_DATA_vHandleTimer();
    EXPECT_EQ(T_RADAR_DATA_pu8SweepRow(10)[20], 8);
    EXPECT_EQ(T_RADAR_DATA_pu8SweepRow(11)[20], 8);
    // Row 9 lies just before the sector and has to show its new sample, 11.
    EXPECT_EQ(T_RADAR_DATA_pu8SweepRow(9)[20], sample(9, 20));
}

TEST_F(RadarData, StatesThatEndTheImageClearItAndStopTheTimer)
{
    struct Case {
        U32 state;
        bool bTimed, bClears;
    };
    // READY appears twice because the timed transmit key decides: the picture is cleared without
    // it and kept with it.
    const Case cases[] = {
        {RADAR_STATE_STANDBY, false, true},   {RADAR_STATE_NOT_PRESENT, false, true},
        {RADAR_STATE_MANUAL_TUNE, false, true}, {RADAR_STATE_READY, false, true},
        {RADAR_STATE_READY, true, false},       {RADAR_STATE_AUTO_TUNE, false, false},
        {RADAR_STATE_ACTIVE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        newData(RADAR_KEY_TIMED_TRANSMIT, c.bTimed ? 1 : 0);
        // Filled and built anew for every case, since the one before may have cleared the rows and
        // stopped the timer.
        fullTurn();
        T_RADAR_DATA_vHandleTimer();
        ASSERT_EQ(at(511, 1022), sample(0, 511));
        ASSERT_TRUE(T_RADAR_DATA_bDisplayTimerRunning());
        const bool bReady = dataReady();
        newData(RADAR_KEY_STATE, c.state);
        // The sample is 13 and so not zero; the element therefore reads 0 exactly when the picture
        // was cleared.
        EXPECT_EQ(at(511, 1022) == 0, c.bClears && sample(0, 511) != 0);
        EXPECT_EQ(T_RADAR_DATA_bDisplayTimerRunning() == FALSE, c.bClears);
        // Clearing flips the ready key as a build does, so that a reader of the key learns of the
        // emptied picture.
        EXPECT_EQ(dataReady() != bReady, c.bClears);
        if (c.bClears) {
            EXPECT_EQ(T_RADAR_DATA_pu8SweepRow(0)[511], 0);
            // Lines still queued would bring the old image back with the next build.
            EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 0u);
        }
    }
}

TEST_F(RadarData, EachBuildTogglesTheReadyKey)
{
    const bool b0 = dataReady();
    T_RADAR_DATA_vHandleTimer();
    EXPECT_NE(dataReady(), b0);
    T_RADAR_DATA_vHandleTimer();
    EXPECT_EQ(dataReady(), b0);
}

class RadarDataRecording : public RadarData {
protected:
    void SetUp() override
    {
        RadarData::SetUp();
        // A writable array and not a literal, because mkdtemp replaces the X characters in place.
        char acTemplate[] = "/tmp/radar_data_XXXXXX";
        dir = mkdtemp(acTemplate);
        ASSERT_NE(getcwd(acOld, sizeof(acOld)), nullptr);
        // The recordings are opened by bare file name, so the working directory decides where they
        // land.
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        RadarData::TearDown();
        // The old directory is restored before the temporary one is removed, so the process is not
        // left in a deleted directory.
        EXPECT_EQ(chdir(acOld), 0);
        std::filesystem::remove_all(dir);
    }
    static std::vector<U8> file(const char* name)
    {
        std::vector<U8> v;
        // A missing file gives an empty result, the same as an empty one, so tests can use it to
        // show that nothing was recorded.
        if (FILE* f = fopen(name, "rb")) {
            U8 b[4096];
            size_t n;
            while ((n = fread(b, 1, sizeof(b), f)) > 0)
                v.insert(v.end(), b, b + n);
            fclose(f);
        }
        return v;
    }
    std::string dir;
    char acOld[4096] = {};
};

TEST_F(RadarDataRecording, RecordsDecodeFieldByFieldAndEachRecordingGetsTheNextNumber)
{
    newData(RADAR_KEY_RECORD, 1);
    auto a = mail(0, 4, 512), b = mail(1020, 4, 512);
    // Four different bytes make the stored order visible.
    b->u32Gain = 0x01020304;
    T_RADAR_DATA_vProcessRadarData(a.get());
    T_RADAR_DATA_vProcessRadarData(b.get());
    newData(RADAR_KEY_RECORD, 0);
    // Switching recording off and on again starts a second file and does not add to the first.
    newData(RADAR_KEY_RECORD, 1);
    T_RADAR_DATA_vProcessRadarData(a.get());
    newData(RADAR_KEY_RECORD, 0);

    const std::vector<U8> one = file("RadarRecording1");
    ASSERT_EQ(one.size(), 2 * RADAR_RECORD_BYTES);
    EXPECT_EQ(file("RadarRecording2").size(), RADAR_RECORD_BYTES);
    // The second record, which belongs to b. Records have a fixed size, so the position follows by
    // multiplication.
    const U8* r = one.data() + RADAR_RECORD_BYTES;
    EXPECT_EQ(memcmp(r, "CRDR", 4), 0);
    // Reads the fields byte by byte, low byte first, so the check does not depend on the byte
    // order of the machine running it.
    auto le = [](const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; };
    EXPECT_EQ(le(r + 20), 131u);
    EXPECT_EQ(le(r + 24), 4u);
    EXPECT_EQ(le(r + 28), 1020u);
    EXPECT_EQ(le(r + 32), 1068u);
    EXPECT_EQ(le(r + 36), 1024u);
    EXPECT_EQ(le(r + 40), 4u);
    EXPECT_EQ(le(r + 44), 3u);
    EXPECT_EQ(le(r + 48), 0x01020304u);
    EXPECT_EQ(memcmp(r + 52, b->u32Data, 1068), 0);

    MSG_RADAR_DATA back{};
    ASSERT_TRUE(T_RADAR_DATA_bDecodeRecord(r, RADAR_RECORD_BYTES, &back));
    EXPECT_EQ(back.u32SweepPosition, 1020u);
    EXPECT_EQ(back.u32Gain, 0x01020304u);
    EXPECT_EQ(memcmp(back.u32Data, b->u32Data, 1068), 0);
    // A record not starting with its tag, cut short, or saying more data
    // than a mail holds is refused.
    std::vector<U8> bad(r, r + RADAR_RECORD_BYTES);
    bad[0] = 'X';
    EXPECT_FALSE(T_RADAR_DATA_bDecodeRecord(bad.data(), RADAR_RECORD_BYTES, &back));
    EXPECT_FALSE(T_RADAR_DATA_bDecodeRecord(r, RADAR_RECORD_BYTES - 1, &back));
    // Restores the sound record, so that the length is its only fault in the next check.
    bad.assign(r, r + RADAR_RECORD_BYTES);
    // Second byte of the length at offset 32: 1068 is 0x042C and becomes 0x202C = 8236, more than
    // the 4272 bytes a mail can hold.
    bad[33] = 0x20;
    EXPECT_FALSE(T_RADAR_DATA_bDecodeRecord(bad.data(), RADAR_RECORD_BYTES, &back));
}

TEST_F(RadarDataRecording, MailsOutsideARadarViewAreNeitherShownNorRecorded)
{
    newData(FCID("CVEW"), 3);
    // Recording is switched on outside a radar view and stays on. The file holds nothing until the
    // view changes to 66.
    newData(RADAR_KEY_RECORD, 1);
    T_RADAR_DATA_vProcessRadarData(mail(0, 4, 512).get());
    EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 0u);
    EXPECT_FALSE(T_RADAR_DATA_bDisplayTimerRunning());
    EXPECT_TRUE(file("RadarRecording1").empty());
    newData(FCID("CVEW"), 66);
    T_RADAR_DATA_vProcessRadarData(mail(0, 4, 512).get());
    EXPECT_EQ(T_RADAR_DATA_u32QueuedLines(), 4u);
    EXPECT_TRUE(T_RADAR_DATA_bDisplayTimerRunning());
    // Exactly one record: the mail ignored earlier was not kept and written later.
    EXPECT_EQ(file("RadarRecording1").size(), RADAR_RECORD_BYTES);
    // Leaving the radar view is enough to stop the display timer; no state change is needed.
    newData(FCID("CVEW"), 1);
    EXPECT_FALSE(T_RADAR_DATA_bDisplayTimerRunning());
}

} // namespace
