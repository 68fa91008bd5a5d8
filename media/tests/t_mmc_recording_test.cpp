// The sonar recording writer on a card folder: numbering, the header and
// per-beam files it leaves, what ends a recording, and the header loaded
// for the review.
#include "media/tests/recording_world.h"
#include "testing/t_proc.h"

#include <cerrno>
#include <map>
#include <sstream>
#include <sys/uio.h>

namespace {

using namespace recording_world;

// Adds nothing to CardFixture; the name keeps the writer's tests apart from those that run the
// Python tool.
class Recording : public CardFixture {};

// The first number tried is the stored one plus one, with 99999 followed by 1, and a taken folder
// moves the try on by one. The start gives up after 21 tries: with R00001 to R00020 taken the last
// try finds R00021, with R00021 taken too it fails and leaves 1 in SFSR.
TEST_F(Recording, NumbersComeFromTheStoredNumberAndSkipTakenFolders)
{
    struct Case {
        const char* what;
        // Wider than the stored U32 and signed, so that -1 can mean "no entry" without taking a
        // value a real number could have.
        S64 stored; // -1: no number stored
        U32 firstTaken;
        U32 takenCount;
        bool started;
        const char* folder;
        U32 storedAfter;
    } cases[] = {
        {"no number yet", -1, 0, 0, true, "R00001", 1},
        {"the next number", 41, 0, 0, true, "R00042", 42},
        {"99999 wraps to 1", 99999, 0, 0, true, "R00001", 1},
        {"R00001 taken", 99999, 1, 1, true, "R00002", 2},
        {"twenty taken: the last try", 99999, 1, 20, true, "R00021", 21},
        {"all 21 taken", 99999, 1, 21, false, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(at("/mnt/mmc0/RECORD"), ec);
        fs::create_directories(at("/mnt/mmc0/RECORD"));
        // With firstTaken 1 and takenCount 20 this makes R00001 to R00020; a count of 0 makes no
        // folder.
        for (U32 n = c.firstTaken; n < c.firstTaken + c.takenCount; ++n) {
            char name[16];
            snprintf(name, sizeof name, "R%05u", n);
            fs::create_directory(at("/mnt/mmc0/RECORD/") + name);
        }
        // The case before left its own number in SFSR, so the entry has to go before a case can
        // start without one.
        H_DATABASE_vDeleteEntry(FCID("SFSR"));
        if (c.stored >= 0)
            H_DATABASE_bUpdateValueU32(FCID("SFSR"), (U32)c.stored, P_NORMAL);
        EXPECT_EQ(T_MMC_RECORDING_bOpen() != FALSE, c.started);
        EXPECT_EQ(keyU32("SFSR"), c.storedAfter);
        if (c.started) {
            EXPECT_TRUE(fs::exists(card(std::string("RECORD/") + c.folder + ".DAT")));
            EXPECT_EQ(std::string(T_MMC_RECORDING_pcFolder()), card(std::string("RECORD/") + c.folder));
        } else {
            // After a start that failed there is no folder to report, and the answer is an empty
            // string, not a null pointer.
            EXPECT_STREQ(T_MMC_RECORDING_pcFolder(), "");
        }
        // Runs after the failed start as well, so the close has to cope with no recording being
        // open. In the other cases it ends the recording before the next round deletes the RECORD
        // folder.
        T_MMC_RECORDING_vClose(TRUE);
    }
}

// The start creates the .DAT file and the folder, but the header bytes and the beam files come
// with the pings. A recording closed before its first ping therefore leaves a .DAT of zero length,
// not a header full of zeros.
TEST_F(Recording, ClosedBeforeItsFirstPingLeavesAnEmptyHeaderAndAnEmptyFolder)
{
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    T_MMC_RECORDING_vClose(FALSE);
    EXPECT_EQ(fs::file_size(card("RECORD/R00001.DAT")), 0u);
    ASSERT_TRUE(fs::is_directory(card("RECORD/R00001")));
    EXPECT_TRUE(fs::is_empty(card("RECORD/R00001")));
    // Saving after the close writes nothing.
    save(0, 10);
    EXPECT_TRUE(fs::is_empty(card("RECORD/R00001")));
}

// Pings of two beams are interleaved so that values shared by the recording (ping index, reference
// time, total count) can be told from those kept per beam (file size, record offset). Absolute
// times 5000, 5040, 5100 and 5140 become 0, 40, 100 and 140 in the files.
TEST_F(Recording, TwoBeamsGrowTheirOwnFilesAndTheHeaderCountsBoth)
{
    H_DATABASE_bUpdateEverythingU32(FCID("SMDL"), 1197, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // Latitude and longitude differ in size and in sign, so swapped header fields or a lost sign
    // would show. The header has the longitude at byte 24, ahead of the latitude at 28.
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), 5000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ILON"), -7000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("IDTM"), 123456, P_NORMAL, D_DATETIME, nullptr, DB_TIMEOUT_NEVER);
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    // The first ping's time is the reference; the second sets the first period.
    save(0, 5000, 100);
    save(1, 5040, 3000);
    save(0, 5100, 100);
    save(1, 5140, 50);
    T_MMC_RECORDING_vClose(FALSE);

    const std::vector<U8> h = bytesOf(card("RECORD/R00001.DAT"));
    // Asserted, not just expected, because the checks below index into the vector by fixed
    // offsets.
    ASSERT_EQ(h.size(), SONAR_RECORD_HEADER_BYTES);
    EXPECT_EQ(h[0], 193);
    EXPECT_EQ(h[1], 255) << "no water type";
    EXPECT_EQ(h[3], 1) << "position valid";
    EXPECT_EQ(be32(h, 4), 1197u);
    EXPECT_EQ(be32(h, 20), 123456u);
    EXPECT_EQ((S32)be32(h, 24), -7000);
    EXPECT_EQ((S32)be32(h, 28), 5000);
    // Read as a C string, so this also needs a terminating zero in the field. The name kept in the
    // header ends in .SON although the file holding it is R00001.DAT.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[32])), "R00001.SON");
    EXPECT_EQ(be32(h, 44), 4u) << "pings of both beams";
    // Last ping time less the first, over both beams: 5140 - 5000 = 140.
    EXPECT_EQ(be32(h, 48), 140u) << "total time";
    EXPECT_EQ(be32(h, 52), 72u + 50u) << "the last record's size";
    // The gap between the first two pings, whichever beam they belong to: 5040 - 5000 = 40, and
    // not the 100 between beam 0's own pings.
    EXPECT_EQ(be32(h, 56), 40u) << "first period";
    // Bit n stands for beam n: 1 << 0 for beam 0 and 1 << 1 for beam 1 give 3.
    EXPECT_EQ(be32(h, 60), 3u) << "beam mask";

    const std::vector<U8> son0 = bytesOf(card("RECORD/R00001/B000.SON"));
    const std::vector<U8> son1 = bytesOf(card("RECORD/R00001/B001.SON"));
    const std::vector<U8> idx1 = bytesOf(card("RECORD/R00001/B001.IDX"));
    // A record is a 72-byte head followed by one byte per sample, so two pings of 100 samples make
    // 344 bytes.
    ASSERT_EQ(son0.size(), 2 * (72u + 100u));
    ASSERT_EQ(son1.size(), 3072u + 72u + 50u) << "3000 samples make a 3072-byte record";
    // The first record: index 0, time 0; beam 1's second record sits right
    // after its 3072-byte first.
    EXPECT_EQ(son0[0], 0xC0);
    EXPECT_EQ(son0[3], '!');
    // In the head a tag byte comes right before its four-byte big-endian value: 0x80 at byte 4
    // with the ping index in 5 to 8, 0x81 at byte 9 with the time in 10 to 13.
    EXPECT_EQ(son0[4], 0x80);
    EXPECT_EQ(be32(son0, 5), 0u);
    EXPECT_EQ(son0[9], 0x81);
    EXPECT_EQ(be32(son0, 10), 0u);
    EXPECT_EQ(be32(son1, 5), 1u) << "ping index over all beams";
    EXPECT_EQ(be32(son1, 10), 40u);
    EXPECT_EQ(son1[44], 'P');
    EXPECT_EQ(son1[45], 1) << "beam";
    EXPECT_EQ(son1[66], 0xA0);
    // The sample count sits in bytes 67 to 70, and the '!' at 71 is the last byte of the head, so
    // the samples start at byte 72.
    EXPECT_EQ(be32(son1, 67), 3000u);
    EXPECT_EQ(son1[71], '!');
    // An index entry takes eight bytes, the ping's time and then the offset of its record in the
    // .SON file, so two pings give 16 bytes.
    ASSERT_EQ(idx1.size(), 16u);
    EXPECT_EQ(be32(idx1, 0), 40u);
    EXPECT_EQ(be32(idx1, 4), 0u);
    EXPECT_EQ(be32(idx1, 8), 140u);
    EXPECT_EQ(be32(idx1, 12), 3072u) << "the second record's first byte";
}

// Both values are stored in tenths with bit 16 as the valid flag: 123.4 degrees gives 1234 + 65536
// = 66770, and 5.5 knots gives 55 + 65536 = 65591. Without a reading the whole field is 0, which
// keeps "unknown" apart from a valid zero.
TEST_F(Recording, HeadingAndSpeedCarryTheirValidBit)
{
    struct Case {
        const char* what;
        bool heading;
        float headingDeg;
        bool speed;
        float speedKn;
        U32 storedHeading;
        U32 storedSpeed;
    } cases[] = {
        {"heading 123.4", true, 123.4f, false, 0, 1234 + 65536, 0},
        {"no heading", false, 0, true, 5.5f, 0, 55 + 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both entries are dropped so that the heading of the first case cannot turn up in the
        // second, which expects none.
        H_DATABASE_vDeleteEntry(FCID("IHDG"));
        H_DATABASE_vDeleteEntry(FCID("ISPD"));
        if (c.heading)
            H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), c.headingDeg, P_NORMAL, D_HEADING, nullptr, 10);
        if (c.speed)
            H_DATABASE_bUpdateEverythingFloat(FCID("ISPD"), c.speedKn, P_NORMAL, D_SPEED, nullptr, 10);
        ASSERT_TRUE(T_MMC_RECORDING_bOpen());
        save(0, 100);
        // Taken while the recording is open, because the path is needed after the close to read
        // the beam file.
        const std::string folder = T_MMC_RECORDING_pcFolder();
        T_MMC_RECORDING_vClose(FALSE);
        const std::vector<U8> son = bytesOf(folder + "/B000.SON");
        ASSERT_GE(son.size(), 72u);
        EXPECT_EQ(son[24], 0x84);
        EXPECT_EQ(be32(son, 25), c.storedHeading);
        EXPECT_EQ(son[29], 0x85);
        EXPECT_EQ(be32(son, 30), c.storedSpeed);
    }
}

// Only the record's head reaches the card.
S64 shortWrite(int fd, const struct iovec* iov, int) { return writev(fd, iov, 1); }
// Fails like the plain call does past its limit, by returning -1, though it sets EFBIG where that
// one sets EOVERFLOW.
S64 noPosition(int, S64)
{
    errno = EFBIG;
    return -1;
}

// The first ping goes through the plain calls and the second through a failing one, so there is
// whole data on the card when the stop comes. A short write must end as a write error, a position
// that cannot be had as a file grown too big, and just the latter sounds the bad key click.
TEST_F(Recording, AFailedWriteStopsTheRecordingAndKeepsWhatWasWritten)
{
    struct Case {
        const char* what;
        // A null member means that the plain call is used, so a case names just the call that
        // fails.
        MMC_RECORD_STREAM_CALLS streams;
        SAVE_STATUS status;
        const char* text;
        bool badClick;
    } cases[] = {
        {"short write", {nullptr, shortWrite}, MMC_WRITE_ERROR, "Error writing to MMC card.", false},
        {"no position", {noPosition, nullptr}, MMC_FILE_TOO_BIG, "maximum length", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Status, click semaphore and CSRE are set to the opposite of what the stop should leave.
        // Otherwise the result of the case before could pass for this one's.
        T_MMC_vSetMessageStatus(BUSY);
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
        H_DATABASE_bUpdateValueBoolean(FCID("CSRE"), TRUE, P_NORMAL);
        ASSERT_TRUE(T_MMC_RECORDING_bOpen());
        const std::string folder = T_MMC_RECORDING_pcFolder();
        save(0, 100);
        MMC_RECORD_STREAM_CALLS streams = c.streams;
        // The table is installed as a whole, so the member a case leaves null is filled with the
        // plain call before it goes in.
        if (streams.pfnTell == nullptr)
            streams.pfnTell = T_MMC_RECORDING_psPlainStreamCalls()->pfnTell;
        if (streams.pfnWrite == nullptr)
            streams.pfnWrite = T_MMC_RECORDING_psPlainStreamCalls()->pfnWrite;
        T_MMC_RECORDING_vInstallStreamCalls(&streams);
        save(0, 200);
        // The plain calls go back before the ping at 300. That ping could be written again, so an
        // unchanged count further down shows that the recording has really stopped.
        T_MMC_RECORDING_vInstallStreamCalls(nullptr);
        EXPECT_EQ(T_MMC_eMessageStatus(), c.status);
        EXPECT_NE(messageText().find(c.text), std::string::npos) << messageText();
        EXPECT_FALSE(keyTrue("CSRE"));
        EXPECT_STREQ(T_MMC_RECORDING_pcFolder(), "") << "no longer recording";
        // Kept: the header holds the pings, the first record is whole.
        const std::vector<U8> h = bytesOf(folder + ".DAT");
        ASSERT_EQ(h.size(), SONAR_RECORD_HEADER_BYTES);
        // At least one, since the test leaves open whether the ping that failed is counted as
        // well.
        EXPECT_GE(be32(h, 44), 1u);
        // 172 is the first record, 72 + 100 bytes. The file may be longer, because a short write
        // can leave the head of the second record behind it.
        EXPECT_GE(fs::file_size(folder + "/B000.SON"), 172u);
        // A wait that returns 0 got the semaphore, which means that the click was asked for.
        EXPECT_EQ(L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0, c.badClick);
        save(0, 300);
        EXPECT_EQ(be32(bytesOf(folder + ".DAT"), 44), be32(h, 44)) << "nothing written after the stop";
    }
}

TEST(RecordingLimits, NoRecordStartsWhereTheIndexCannotPointTo)
{
    // The index holds 32-bit offsets that readers take as signed: a data
    // file reports no position past them, which ends the recording at its
    // maximum length instead of writing offsets that wrap.
    const MMC_RECORD_STREAM_CALLS* p = T_MMC_RECORDING_psPlainStreamCalls();
    // No open file is needed: the results checked here depend on the offset passed in, not on the
    // descriptor.
    EXPECT_EQ(p->pfnTell(-1, 0), 0);
    // 0x7FFFFFFF is the last offset a signed 32-bit reader can hold; the next one, 0x80000000, is
    // refused.
    EXPECT_EQ(p->pfnTell(-1, 0x7FFFFFFF), 0x7FFFFFFF);
    // Cleared so that the EOVERFLOW checked below can come from the refused call alone.
    errno = 0;
    EXPECT_EQ(p->pfnTell(-1, 0x80000000LL), -1);
    EXPECT_EQ(errno, EOVERFLOW);
    // Cut to 32 bits this offset would be 72, which looks like a valid place near the start of the
    // file. It is refused because the check is made on the 64-bit value.
    EXPECT_EQ(p->pfnTell(-1, 0x100000000LL + 72), -1);
}

// Beam 5 is found when its ping is saved, not at the start, so the folder made by the start is on
// the card already and stays there.
TEST_F(Recording, BeamAboveFourStopsTheRecordingAsAWriteError)
{
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    save(5, 100);
    EXPECT_EQ(T_MMC_eMessageStatus(), MMC_WRITE_ERROR);
    EXPECT_STREQ(T_MMC_RECORDING_pcFolder(), "");
    EXPECT_TRUE(fs::is_directory(card("RECORD/R00001")));
}

// 150 KB free is below the 200 KB that must stay on the card, so the start is refused. A folder
// left behind would make the next start treat this number as taken.
TEST_F(Recording, NoRoomOnTheCardFailsTheStartAndLeavesNothing)
{
    cardFigures(1000000, 150);
    EXPECT_FALSE(T_MMC_RECORDING_bOpen());
    EXPECT_FALSE(fs::exists(card("RECORD/R00001.DAT")));
    EXPECT_FALSE(fs::exists(card("RECORD/R00001")));
}

TEST_F(Recording, ACardFillingUpStopsTheRecordingWithOneBeamToo)
{
    // 300 KB free: 200 KB must stay, so the second 55 KB ping fills it.
    cardFigures(1000000, 300);
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    save(0, 100, PING_MAX_SAMPLES);
    // 300 - 55 = 245 KB is still above the 200 KB to be kept; after the second ping 245 - 55 = 190
    // KB is not, and the recording stops.
    EXPECT_NE(T_MMC_eMessageStatus(), MMC_FULL);
    save(0, 200, PING_MAX_SAMPLES);
    EXPECT_EQ(T_MMC_eMessageStatus(), MMC_FULL);
    EXPECT_NE(messageText().find("Memory Card Full."), std::string::npos);
}

TEST_F(Recording, TheStartMarksTheSpotAndTellsTheViewTask)
{
    // Static because the callback below is a lambda without captures, which is what converts to a
    // plain function pointer. It is cleared since static data outlives one run of the test.
    static std::vector<std::pair<std::string, U8>> marks;
    marks.clear();
    static const MMC_NAV_CALLS nav = {
        .pfnRecordingMark = [](const char* name, U8 icon) { marks.emplace_back(name, icon); }};
    T_MMC_UPCALLS_vInstallNav(&nav);
    // TVUE holds the number of the mailbox the start message goes to, so it has to be set before
    // the start.
    H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    cardFigures(8000, 5000);
    // Emptied first, so that the message received below is the one from this start.
    drainViewMailbox();
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].first, "R00001");
    EXPECT_EQ(marks[0].second, WAYPOINT_RECORDING_ICON);
    MSGHEADER* p = L_MBOX_Receive(VIEW_MAILBOX);
    ASSERT_NE(p, nullptr);
    auto* m = reinterpret_cast<MSG_PING_START*>(p);
    EXPECT_EQ(m->header.Cmd, CMD_ID_PING_START);
    EXPECT_EQ(m->u32AvailableKB, 5000u);
    EXPECT_EQ(m->u32CardSizeKB, 8000u);
    EXPECT_STREQ(m->acRootName, "R00001");
    // The mail is heap memory that belongs to its receiver, so the test frees it once the fields
    // are checked.
    H_MEMORY_vFree(p);
    T_MMC_UPCALLS_vInstallNav(nullptr);
}

TEST_F(Recording, TheReviewLoadsAWholeHeaderOrNothing)
{
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    save(0, 100);
    save(0, 250);
    T_MMC_RECORDING_vClose(FALSE);
    // A card far above 4 TB: the sizes saturate.
    std::ofstream(at("/mnt/mmc0.statvfs")) << 4096 << " " << (1ull << 32) << " " << 1000 << "\n";
    const std::string path = card("RECORD/R00001.DAT");
    SONAR_RECORD_THUMB_HEADER header{};
    THUMBNAIL_HEADER_TYPE slot{};
    // The slot does not bring storage of its own here: the load writes through this pointer, which
    // has to be set before the call.
    slot.recording = &header;
    T_MMC_RECORDING_vLoadHeader(path.c_str(), &slot);
    EXPECT_EQ(header.u8Version, 193);
    EXPECT_EQ(header.u32NumberOfPings, 2u);
    EXPECT_EQ(header.u32FirstPingPeriodMs, 150u);
    EXPECT_STREQ(header.RecordingStartWaypoint.sName, "R00001.SON");
    // 2^32 blocks of 4096 bytes are 2^34 KB, more than 32 bits hold, so the size stops at the
    // largest value and does not wrap to 0. The 1000 free blocks give 4000 KB.
    EXPECT_EQ(slot.u32CardSizeKB, 0xFFFFFFFFu);
    EXPECT_EQ(slot.u32CardAvailableKB, 4000u);

    std::vector<U8> cut = bytesOf(path);
    // 40 bytes still contain the version but end before the ping count at 44. The header object
    // holds the values of the first load, so the zeros below show that it was cleared and not just
    // left.
    cut.resize(40);
    writeBytes(path, cut);
    T_MMC_RECORDING_vLoadHeader(path.c_str(), &slot);
    EXPECT_EQ(header.u8Version, 0) << "a short header gives an empty entry";
    EXPECT_EQ(header.u32NumberOfPings, 0u);
}

} // namespace

namespace {

using namespace recording_world;

// The Python tool's "key=value" lines, one map per line, keyed by the
// line's first word.
std::vector<std::pair<std::string, std::map<std::string, std::string>>> toolLines(const std::string& out)
{
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, word;
        words >> kind;
        std::map<std::string, std::string> fields;
        while (words >> word) {
            // Words without '=' are dropped. The split is at the first '=', so a value may contain
            // further ones.
            const size_t eq = word.find('=');
            if (eq != std::string::npos)
                fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        lines.emplace_back(kind, fields);
    }
    return lines;
}

// Runs the script with the interpreter and script path put ahead of the caller's arguments, and
// returns exit status, output and error text together.
vt::ProcResult runTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"/usr/bin/python3", vt::sourcePath("tools/sonar_recording.py")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt::runProcess(argv);
}

class RecordingTool : public CardFixture {};

TEST_F(RecordingTool, ListsAUnitWrittenRecordingFieldByField)
{
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    save(0, 1000, 20, 1);
    save(1, 1030, 30, 2);
    save(0, 1100, 20, 3);
    T_MMC_RECORDING_vClose(FALSE);
    const std::string dat = card("RECORD/R00001.DAT");

    // The bytes the unit wrote, against those kept from a reviewed run.
    for (const char* file : {"R00001.DAT", "R00001/B000.SON", "R00001/B000.IDX", "R00001/B001.SON",
                             "R00001/B001.IDX"}) {
        EXPECT_EQ(bytesOf(card(std::string("RECORD/") + file)),
                  bytesOf(vt::sourcePath(std::string("media/tests/golden/recording/") + file)))
            << file;
    }

    const vt::ProcResult r = runTool({"list", dat});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = toolLines(r.out);
    // One header line and three ping lines; asserted because the loop below indexes up to
    // lines[3].
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const auto& h = lines[0].second;
    EXPECT_EQ(lines[0].first, "header");
    EXPECT_EQ(h.at("version"), "193");
    EXPECT_EQ(h.at("pings"), "3");
    EXPECT_EQ(h.at("total_ms"), "100");
    EXPECT_EQ(h.at("first_period_ms"), "30");
    EXPECT_EQ(h.at("ping_bytes"), "92");
    EXPECT_EQ(h.at("beam_mask"), "3");
    EXPECT_EQ(h.at("name"), "R00001.SON");
    // Expected in the order of the tool's output, file by file and not by time: both pings of beam
    // 0 (index 0 and 2) come before index 1 of beam 1. Beam 0's second record starts at 72 + 20 =
    // 92.
    struct Ping {
        const char* file;
        const char* offset;
        const char* index;
        const char* time;
        const char* samples;
    } pings[] = {{"0", "0", "0", "0", "20"}, {"0", "92", "2", "100", "20"}, {"1", "0", "1", "30", "30"}};
    for (size_t i = 0; i < std::size(pings); ++i) {
        SCOPED_TRACE(i);
        const auto& [kind, p] = lines[i + 1];
        EXPECT_EQ(kind, "ping");
        EXPECT_EQ(p.at("file"), pings[i].file);
        EXPECT_EQ(p.at("beam"), pings[i].file);
        EXPECT_EQ(p.at("offset"), pings[i].offset);
        EXPECT_EQ(p.at("index"), pings[i].index);
        EXPECT_EQ(p.at("time"), pings[i].time);
        // The time is held twice, in the record and in the index file, and the two must agree.
        EXPECT_EQ(p.at("index_time"), pings[i].time);
        EXPECT_EQ(p.at("samples"), pings[i].samples);
        EXPECT_EQ(p.at("longitude"), "-1000");
        EXPECT_EQ(p.at("simulated"), "0");
    }
}

// Each item of the make list is beam:time:samples, with an optional damage word. Of beam 0's 0,
// 100, 200 and 300 the one at 100 is damaged and 300 is the last; of beam 1's 20, 70, 120 and 170
// these are 70 and 170. That leaves 0, 20, 120 and 200 to be played.
TEST_F(RecordingTool, RecordingsItMakesPlayBackWithTheDamagedRecordsSkipped)
{
    fs::create_directories(card("RECORD"));
    const std::string dat = card("RECORD/R00007.DAT");
    const vt::ProcResult made =
        runTool({"make", dat, "0:0:40,1:20:40,0:100:40:magic,1:70:40:beam7,0:200:40,1:120:40,0:300:40,1:170:40"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The counter runs on across playbacks, so the test compares the difference and not the value.
    const U32 badBefore = T_MMC_PLAYBACK_u32BadRecords();
    // The open takes a pointer to writable characters, hence this copy with its own terminator.
    std::vector<char> name(dat.begin(), dat.end());
    name.push_back('\0');
    ASSERT_TRUE(T_MMC_PLAYBACK_bOpen(TRUE, name.data()));
    std::vector<std::pair<BEAM, U32>> played;
    // Twelve reads are more than the eight records, so the loop runs past the end of the
    // recording; results other than PLAYBACK_PING are left out.
    for (int i = 0; i < 12; ++i) {
        PING_DESCRIPTOR ping{};
        ping.pu8RawSonarData = samples_.data();
        S32 delay = 0;
        BOOLEAN seek = FALSE;
        if (T_MMC_PLAYBACK_u32ReadPing(&ping, &delay, PLAYBACK_MODE_FORWARD, &seek) == PLAYBACK_PING)
            played.emplace_back(ping.Beam, ping.u32TimeStampMilliSeconds);
    }
    // Each beam's last record ends its playback; the damaged two are skipped.
    const std::vector<std::pair<BEAM, U32>> expected = {{0, 0}, {1, 20}, {1, 120}, {0, 200}};
    EXPECT_EQ(played, expected);
    EXPECT_EQ(T_MMC_PLAYBACK_u32BadRecords() - badBefore, 2u);

    SONAR_RECORD_THUMB_HEADER header{};
    THUMBNAIL_HEADER_TYPE slot{};
    slot.recording = &header;
    T_MMC_RECORDING_vLoadHeader(dat.c_str(), &slot);
    // The header counts the two damaged records too, so 8 here against four pings played.
    EXPECT_EQ(header.u32NumberOfPings, 8u);
    EXPECT_EQ(header.u32BeamMask, 3u);
}

} // namespace
