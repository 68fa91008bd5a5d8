// The owner profile: the file's text and its four-stage reading, the NVRAM
// block of the owner lines, and the exchange on insertion with a card
// folder mounted in slot 0 and a small NVRAM task that keeps the owner
// block it is sent.
#include "media/t_mmc_profile.h"
#include "media/t_mmc_volume.h"

#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "store/h_nvram.h"
#include "store/t_nvram.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string at(const std::string& p) { return vt::processRoot().at(p); }

// The unit's serials in these tests.
constexpr U32 UNIT_SEDU = 0x1111, UNIT_SEIU = 0x2222, UNIT_SENU = 0x3333;

// Built from the running version, so a profile made with it counts as written by this software and
// the expected texts need no change when the version does.
std::string versionLine()
{
    const VERSION_INFO* v = VERSION_pversion_infoGetCurrentVersion();
    return std::string("Ver.") + v->version + ";Dat." + v->date + ";Rev." + v->rev + ";Spd." + v->speed + "\r\n";
}

// A profile file: header version, serials SEDU, SEIU, SENU, owner lines.
std::string profileText(const char* version, U32 sedu, U32 seiu, U32 senu, const std::vector<std::string>& owner,
                        const std::string& verLine = versionLine())
{
    std::string t = std::string("Profile:Ver.") + version + "\r\n" + verLine;
    // The values follow the order of MMC_PROFILE_KEYS, so the two lists must stay in step. Entries
    // 1, 3 and 5 are the unit's serials; the one before each of them is 0.
    const U32 values[12] = {0, sedu, 0, seiu, 0, senu, 0, 0x64, 0, 3, 3, 3};
    for (int k = 0; k < 12; ++k) {
        char line[32];
        // A four-letter key gives a line of 17 characters, for example "SEDU;0x00001111" and CR
        // LF, well within the buffer.
        snprintf(line, sizeof line, "%s;0x%08x\r\n", MMC_PROFILE_KEYS[k], (unsigned)values[k]);
        t += line;
    }
    // Writes as many lines as it is given, numbered from P1. Passing three makes a profile without
    // P4, which the tests use as an invalid one.
    for (size_t i = 0; i < owner.size(); ++i)
        t += "P" + std::to_string(i + 1) + ";" + owner[i] + "\r\n";
    return t;
}

// The NVRAM task's owner block, served from a thread of the test.
class FakeNvram {
public:
    // The mailbox is published before the thread starts. The thread starts in the constructor's
    // body, when the lock and the block below it in the class already exist; in the initialiser
    // list it could run before them.
    FakeNvram()
    {
        H_DATABASE_bUpdateEverythingU32(FCID("TNVR"), NVRAM_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        thread_ = std::thread([this] {
            while (MSGHEADER* p = L_MBOX_ReceiveWait(NVRAM_MBOX)) {
                // The messages share a header at the front, so the command can be read through
                // this type before it is known which message came. A shutdown message has no more
                // than that and must not be read further.
                auto* m = reinterpret_cast<MSG_PERSONALIZED*>(p);
                if (m->Header.Cmd == CMD_ID_SHUTDOWN) {
                    // The sender waits for this, so it is acknowledged before the thread ends.
                    L_MBOX_AckMessage(p);
                    return;
                }
                {
                    // The lock guards the block and the counter against the test's thread. Its
                    // scope ends before the acknowledgement, so the woken sender does not find it
                    // held.
                    std::lock_guard<std::mutex> lock(lock_);
                    if (m->Header.Cmd == CMD_ID_WRITE_PERSONALIZED) {
                        // Copies from the sender's buffer, which must stay valid until the message
                        // is acknowledged.
                        memcpy(block_, m->pPersonData, sizeof block_);
                        ++writes_;
                    } else {
                        // Every command other than shutdown and write is answered as a read, into
                        // the buffer the sender supplies.
                        memcpy(m->pPersonData, block_, sizeof block_);
                    }
                }
                // Set before the acknowledgement: after that the sender may go on and the message
                // must not be touched here.
                m->bSuccess = TRUE;
                L_MBOX_AckMessage(p);
            }
        });
    }
    ~FakeNvram()
    {
        GENERIC_MESSAGE stop{};
        stop.Cmd = CMD_ID_SHUTDOWN;
        // The message lies on the stack, which works because the call waits until the thread has
        // acknowledged it. The join then makes sure the thread is done with the members before
        // they are destroyed.
        L_MBOX_SendWait(NVRAM_MBOX, &stop.msghdr, 3, SEMA_MMC_MISC);
        thread_.join();
    }
    // Sets the block directly and does not count as a write, so writes() tells only what came
    // through the mailbox.
    void setLines(const char lines[4][21])
    {
        std::lock_guard<std::mutex> lock(lock_);
        T_MMC_vJoinPersonalization(lines, block_, sizeof block_);
    }
    std::vector<std::string> lines()
    {
        // Filled while the lock is held; the strings returned are copies and stay valid whatever
        // the thread does next.
        char out[4][21];
        std::lock_guard<std::mutex> lock(lock_);
        T_MMC_vSplitPersonalization(block_, sizeof block_, out);
        return {out[0], out[1], out[2], out[3]};
    }
    int writes()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return writes_;
    }

private:
    std::thread thread_;
    std::mutex lock_;
    // The four owner lines in the joined form that the unit stores, not as separate strings.
    U8 block_[PERSONALIZATION_DATA_BYTES] = {};
    int writes_ = 0;
};

// Gives each test a unit with known serials, an empty writable card in slot 0 and an owner block
// served by FakeNvram. Tests put a profile on the card, run the exchange once and compare both
// sides: the lines in the block and the text on the card.
class OwnerProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        // The database starts anew for each test, so a key that a test does not set is really
        // absent.
        H_DATABASE_vInit();
        for (const char* k : {"SEDB", "SEIB", "SENB", "SETB", "SIMT"})
            H_DATABASE_bUpdateValueU32(FCID4(k), 0, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SEDU"), UNIT_SEDU, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SEIU"), UNIT_SEIU, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SENU"), UNIT_SENU, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SMDL"), 0x64, P_NORMAL);
        L_SEMA_SetPending(SEMA_MMC_MISC);
        // A card folder standing mounted in slot 0, writable.
        std::error_code ec;
        if (fs::is_symlink(at("/mnt/mmc0"), ec))
            fs::remove(at("/mnt/mmc0"), ec);
        fs::remove_all(at("/mnt/mmc0"), ec);
        fs::create_directories(at("/mnt/mmc0"));
        // The reset comes before the flags are set, and the flags are in place before a test runs
        // the exchange.
        T_MMC_vResetCards();
        setWritable(true);
        // Created after the database is started, because its constructor publishes the mailbox key
        // there and a later start would drop it.
        nvram_ = std::make_unique<FakeNvram>();
        static const char unit[4][21] = {"Unit Owner", "Unit Street", "", ""};
        nvram_->setLines(unit);
    }
    void TearDown() override
    {
        // The thread is ended first, while the mailbox and the card folder are still there, and
        // only then is the rest cleared.
        nvram_.reset();
        std::error_code ec;
        fs::remove_all(at("/mnt/mmc0"), ec);
        fs::create_directories(at("/mnt/mmc0"), ec);
        T_MMC_vResetCards();
        H_DATABASE_vInit();
    }
    // Packs a key held in a variable, first letter in the lowest byte: "SEDB" gives 0x42444553.
    static FOURCHARID FCID4(const char* k)
    {
        return (U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24;
    }
    // Sets both write protections and the enabled flag together, so they never contradict each
    // other. The card counts as present either way.
    static void setWritable(bool b)
    {
        CARD_FLAGS* f = T_MMC_psCardFlags(0);
        f->bCardPresent = 1;
        f->bHardwareWP = b ? 0 : 1;
        f->bOrvaneWP = b ? 0 : 1;
        f->bWriteEnabled = b ? 1 : 0;
        T_MMC_vPublishCardFlags(0);
    }
    // ASSERT here leaves only this helper; the test that called it goes on, though it is marked as
    // failed.
    static void putProfile(const std::string& text) { ASSERT_TRUE(vt::writeFile(at("/mnt/mmc0/profile.txt"), text)); }
    static std::string cardProfile()
    {
        // A missing profile reads as an empty text, the same as an empty file.
        return vt::fileExists(at("/mnt/mmc0/profile.txt")) ? vt::readFile(at("/mnt/mmc0/profile.txt")) : "";
    }
    static std::string unitProfile(const std::vector<std::string>& owner)
    {
        return profileText("1.000", UNIT_SEDU, UNIT_SEIU, UNIT_SENU, owner);
    }

    std::unique_ptr<FakeNvram> nvram_;
};

TEST(ProfileText, TheUnitsProfileReadsBackAsWritten)
{
    MMC_PROFILE_DATA p{};
    p.numVerNumX1000 = 1000;
    p.sVersionInfo = *VERSION_pversion_infoGetCurrentVersion();
    // Gives each value its own number with four different bytes, so swapped entries or swapped
    // bytes would show.
    for (int k = 0; k < MMC_PROFILE_VALUES; ++k)
        p.u32IdVals[k] = 0x01020304u * (U32)(k + 1);
    // Twenty characters and the NUL fill the line's 21 bytes. The second line stays empty between
    // two filled ones, so a shift of lines would show too.
    strcpy(p.PersonalizationData[0], "12345678901234567890");
    strcpy(p.PersonalizationData[2], "third");
    char text[MMC_PROFILE_MAX_BYTES];
    const size_t n = T_MMC_nFormatProfile(&p, text, sizeof text);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(text, 19), "Profile:Ver.1.000\r\n");
    MMC_PROFILE_DATA back{};
    ASSERT_TRUE(T_MMC_bParseProfile(text, n, &back));
    // Compares the whole structure and not just the texts: both were zeroed first, so bytes left
    // behind the end of a string would count as a difference.
    EXPECT_EQ(memcmp(&back, &p, sizeof p), 0);
}

TEST(ProfileText, EachStageRefusesWhatDoesNotBelong)
{
    const std::vector<std::string> four = {"a", "b", "c", "d"};
    // The other cases are cut and joined from this text, so each differs from a valid profile in
    // one place.
    const std::string good = profileText("1.000", 1, 2, 3, four);
    // The limits are tried from both sides: 19 characters of version text pass and 20 do not, 20
    // of an owner line pass and 21 do not. The bad id value replaces the first two hex digits
    // after "SEDU;0x" with "zz", which leaves the length alone. Unknown keys among the ids and
    // text after the fourth owner line are let through.
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    } cases[] = {
        {"the unit's own", good, true},
        {"version 2.5", profileText("2.5", 1, 2, 3, four), true},
        {"header without a dot", "Profile:Ver1000" + good.substr(good.find("\r\n")), false},
        {"header without a number", "Profile:Ver.x\r\n" + good.substr(good.find("\r\n") + 2), false},
        {"version text of 20 characters", profileText("1.000", 1, 2, 3, four, "Ver.12345678901234567890;Dat.d;Rev.r;Spd.s\r\n"), false},
        {"version text of 19 characters", profileText("1.000", 1, 2, 3, four, "Ver.1234567890123456789;Dat.d;Rev.r;Spd.s\r\n"), true},
        {"speed of 10 characters", profileText("1.000", 1, 2, 3, four, "Ver.v;Dat.d;Rev.r;Spd.1234567890\r\n"), false},
        {"version line out of order", profileText("1.000", 1, 2, 3, four, "Dat.d;Ver.v;Rev.r;Spd.s\r\n"), false},
        {"three owner lines", profileText("1.000", 1, 2, 3, {"a", "b", "c"}), false},
        {"an owner line of 21 characters", profileText("1.000", 1, 2, 3, {"a", "123456789012345678901", "c", "d"}), false},
        {"an owner line of 20 characters", profileText("1.000", 1, 2, 3, {"a", "12345678901234567890", "c", "d"}), true},
        {"an owner line P5", profileText("1.000", 1, 2, 3, {"a", "b", "c"}) + "P5;e\r\n", false},
        {"an empty line", good.substr(0, good.find("SEDB")) + "\r\n" + good.substr(good.find("SEDB")), false},
        {"an id value that is no number", good.substr(0, good.find("SEDU;0x") + 7) + "zz" + good.substr(good.find("SEDU;0x") + 9), false},
        {"an unknown key line among the ids", good.substr(0, good.find("SEDB")) + "XXXX;0x1\r\n" + good.substr(good.find("SEDB")), true},
        {"text after the fourth owner line", good + "anything at all\r\n", true},
        {"the last line without CR LF", good.substr(0, good.size() - 2), true},
        {"cut in the id lines", good.substr(0, good.find("SMDL")), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        // Each case parses into a fresh, zeroed structure, so nothing found by one case helps the
        // next.
        MMC_PROFILE_DATA p{};
        EXPECT_EQ(T_MMC_bParseProfile(c.text.data(), c.text.size(), &p) != FALSE, c.valid) << c.what;
    }
}

TEST(ProfileText, OnlyTheFirst512BytesAreRead)
{
    const std::string good = profileText("1.000", 1, 2, 3, {"a", "b", "c", "d"});
    // The profile is complete before the filler starts, so what lies beyond it has no effect.
    std::string padded = good + std::string(600, 'x');
    MMC_PROFILE_DATA p{};
    EXPECT_TRUE(T_MMC_bParseProfile(padded.data(), padded.size(), &p));
    // Owner lines pushed past byte 512 are not there.
    std::string late = profileText("1.000", 1, 2, 3, {});
    // The inserted line has 484 bytes. With the 19 of the header and at least 21 of the version
    // line that makes 524, so the id lines and the owner lines all begin past byte 512.
    late.insert(late.find("SEDB"), std::string(480, 'Q') + "X;\r\n");
    // Gives the long line a key that is not known, the kind the reader passes over among the ids,
    // so it is the length and not this line that makes the text invalid.
    late.replace(late.find("QQQQ"), 4, "YYYY");
    late += "P1;a\r\nP2;b\r\nP3;c\r\nP4;d\r\n";
    ASSERT_GT(late.size(), 512u);
    EXPECT_FALSE(T_MMC_bParseProfile(late.data(), late.size(), &p));
}

// An owner line number may repeat (the last text counts): the shorter later
// text leaves nothing of the earlier one behind its end, so the profile
// read is the one its own text reads back to, byte for byte.
TEST(ProfileText, AnOwnerLineReadTwiceKeepsNothingOfItsFirstText)
{
    std::string text = profileText("1.000", 1, 2, 3, {"J. Owner", "b", "c", "d"});
    text.replace(text.find("P2;b"), 4, "P1;");
    MMC_PROFILE_DATA p;
    // Filled with a value other than zero, so bytes the parser does not write itself would show up
    // in the comparison.
    memset(&p, 0x5A, sizeof p);
    ASSERT_TRUE(T_MMC_bParseProfile(text.data(), text.size(), &p));
    EXPECT_STREQ(p.PersonalizationData[0], "");
    EXPECT_STREQ(p.PersonalizationData[1], "");
    const char none[MMC_OWNER_LINE_BYTES] = {};
    EXPECT_EQ(memcmp(p.PersonalizationData[0], none, sizeof none), 0) << "the first text's tail is still there";
    char again[MMC_PROFILE_MAX_BYTES];
    const size_t n = T_MMC_nFormatProfile(&p, again, sizeof again);
    MMC_PROFILE_DATA back{};
    ASSERT_TRUE(T_MMC_bParseProfile(again, n, &back));
    EXPECT_EQ(memcmp(&back, &p, sizeof p), 0);
}

TEST(ProfileText, OwnerBlockJoinsWithSeparatorsAndSplitsBack)
{
    struct Case {
        const char* what;
        const char lines[4][21];
        // The block up to its NUL: lines parted by the byte 3, with three separators even when the
        // lines are empty. The literals are split after each \x03 because a following b or c would
        // be read as another hex digit.
        std::string block;
    } cases[] = {
        {"four lines", {"a", "b", "c", "d"}, std::string("a\x03" "b\x03" "c\x03" "d")},
        {"no fourth line", {"a", "b", "c", ""}, std::string("a\x03" "b\x03" "c\x03")},
        {"empty first line", {"", "b", "c", ""}, std::string("\x03" "b\x03" "c\x03")},
        {"all empty", {"", "", "", ""}, std::string("\x03\x03\x03")},
    };
    for (const Case& c : cases) {
        U8 block[PERSONALIZATION_DATA_BYTES];
        // Filled beforehand so that the NUL ending the block must come from the join and not from
        // memory that happened to be zero.
        memset(block, 0x55, sizeof block);
        T_MMC_vJoinPersonalization(c.lines, block, sizeof block);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block)), c.block) << c.what;
        char back[4][21];
        T_MMC_vSplitPersonalization(block, sizeof block, back);
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(back[i], c.lines[i]) << c.what << " line " << i;
    }
    // A block with a line over 20 characters and no NUL keeps 20 of it.
    U8 block[PERSONALIZATION_DATA_BYTES];
    // Neither a separator nor a NUL anywhere, so only the sizes can stop the split: 20 characters
    // go to the first line, the rest is dropped and the second line is empty.
    memset(block, 'z', sizeof block);
    char back[4][21];
    T_MMC_vSplitPersonalization(block, sizeof block, back);
    EXPECT_EQ(std::string(back[0]), std::string(20, 'z'));
    EXPECT_STREQ(back[1], "");
}

TEST_F(OwnerProfile, AFreshWritableCardGetsTheUnitsProfile)
{
    // The card has no profile yet, so the exchange reads the owner lines from the NVRAM task and
    // writes a new file.
    T_MMC_vProfileExchange(0);
    const std::string text = cardProfile();
    EXPECT_EQ(text, unitProfile({"Unit Owner", "Unit Street", "", ""}));
    size_t lines = 0;
    // Counts line ends, stepping over both bytes each time. The 18 are the header, the version
    // line, 12 id lines and 4 owner lines.
    for (size_t i = text.find("\r\n"); i != std::string::npos; i = text.find("\r\n", i + 2))
        ++lines;
    EXPECT_EQ(lines, 18u);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the header.
    EXPECT_EQ(text.rfind("Profile:Ver.1.000\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nWVER;0x00000003\r\n"), std::string::npos);
    // Giving the profile to the card must only read the owner block.
    EXPECT_EQ(nvram_->writes(), 0);
}

// The serials decide whose lines win. Blank serials or the unit's own let the card's lines in,
// except with SENU 2, and those of another unit leave both sides alone. The file is written only
// when the card allows it.
TEST_F(OwnerProfile, ExchangeByWhoseSerialsTheCardCarries)
{
    const std::vector<std::string> cardOwner = {"Card Owner", "Card Street", "", "Phone"};
    const std::vector<std::string> unitOwner = {"Unit Owner", "Unit Street", "", ""};
    struct Case {
        const char* what;
        std::string file;
        bool writable;
        std::vector<std::string> ownerAfter; // in the NVRAM task
        // An empty text here means that the file must still be what was put on the card, so the
        // cases need not repeat it.
        std::string fileAfter;               // empty: unchanged
    } cases[] = {
        {"blank serials, SENU 0: owner lines taken, file left", profileText("1.000", 0, 0, 0, cardOwner), true,
         cardOwner, ""},
        {"blank serials, SENU 1: owner lines taken, rewritten with the unit's serials",
         profileText("1.000", 0, 0, 1, cardOwner), true, cardOwner, unitProfile(cardOwner)},
        {"blank serials, SENU 1 on a protected card: taken, not written", profileText("1.000", 0, 0, 1, cardOwner),
         false, cardOwner, ""},
        {"blank serials, SENU 2: nothing", profileText("1.000", 0, 0, 2, cardOwner), true, unitOwner, ""},
        {"the unit's serials, another software version: rewritten",
         profileText("1.000", UNIT_SEDU, UNIT_SEIU, UNIT_SENU, cardOwner, "Ver.0.001;Dat.d;Rev.r;Spd.s\r\n"), true,
         cardOwner, unitProfile(cardOwner)},
        {"the unit's own profile: left", unitProfile(unitOwner), true, unitOwner, ""},
        {"another unit's serials: untouched", profileText("1.000", 9, 9, 9, cardOwner), true, unitOwner, ""},
        {"three owner lines: invalid, replaced", profileText("1.000", 0, 0, 0, {"x", "y", "z"}), true, unitOwner,
         unitProfile(unitOwner)},
        {"three owner lines on a protected card: left", profileText("1.000", 0, 0, 0, {"x", "y", "z"}), false,
         unitOwner, ""},
        {"P3 with nothing after the semicolon: an empty line 3",
         profileText("1.000", 0, 0, 0, {"one", "two", "", "four"}), true, {"one", "two", "", "four"}, ""},
    };
    for (const Case& c : cases) {
        static const char unit[4][21] = {"Unit Owner", "Unit Street", "", ""};
        // Owner block, card protection and file are all set again for each case, since the case
        // before may have changed them.
        nvram_->setLines(unit);
        setWritable(c.writable);
        putProfile(c.file);
        T_MMC_vProfileExchange(0);
        EXPECT_EQ(nvram_->lines(), c.ownerAfter) << c.what;
        EXPECT_EQ(cardProfile(), c.fileAfter.empty() ? c.file : c.fileAfter) << c.what;
    }
}

TEST_F(OwnerProfile, ABadFileIsRefusedAndTheStoredOwnerLinesStay)
{
    // On a writable card an invalid file would be replaced, so the card is protected to see that
    // the file is refused and left.
    setWritable(false);
    // A good header followed by 2000 zero bytes. The length is given to the string, so the zeros
    // are kept and reach the file.
    const std::string bad = std::string("Profile:Ver.1.000\r\n") + std::string(2000, '\0');
    putProfile(bad);
    T_MMC_vProfileExchange(0);
    // The count also catches a write that stores the same lines again, which comparing the lines
    // alone would miss.
    EXPECT_EQ(nvram_->writes(), 0);
    EXPECT_EQ(nvram_->lines(), (std::vector<std::string>{"Unit Owner", "Unit Street", "", ""}));
    EXPECT_EQ(cardProfile(), bad);
}

TEST_F(OwnerProfile, WithoutTheNvramTaskTheProfileCarriesEmptyOwnerLines)
{
    // Ends the task, and the new start of the database then removes its mailbox key, so the
    // exchange finds no one to ask.
    nvram_.reset();
    H_DATABASE_vInit();
    // Only this serial is put back; the others stay absent to show what a missing key looks like
    // in the file.
    H_DATABASE_bUpdateValueU32(FCID("SEDU"), UNIT_SEDU, P_NORMAL);
    T_MMC_vProfileExchange(0);
    const std::string text = cardProfile();
    EXPECT_NE(text.find("SEDU;0x00001111\r\n"), std::string::npos);
    EXPECT_NE(text.find("SEIU;0xffffffff\r\n"), std::string::npos) << "a key not there reads all bits set";
    // The four owner lines are still written, each with nothing after the semicolon, so the file
    // keeps the number of lines the reader demands.
    EXPECT_NE(text.find("\r\nP1;\r\nP2;\r\nP3;\r\nP4;\r\n"), std::string::npos);
}

} // namespace
