// The accessory updater: the update files' markers, version and CRC, the
// choice of file on a card, the accessories' versions, the question for an
// older file, and serving files to accessory stubs written in Python
// (testing/acc_update_stub.py on the file port, testing/
// stevrin_update_stub.py on the trolling-motor port), each on a free port.
#include "network/t_eth_updater.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "slp/slp_sa.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_task_runner.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "util/u_crc16.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Serving a gateway file keeps the calling thread until it ends, so the tests run those calls
// under this task number and use their own thread for the stub. T_ETH_UPDATER_vClientVersion and
// an accepted question both need this.
constexpr TASK UPDATER_TASK = 63;
// The gateway value marks the files looked up for NMEA2K, the remote value those served for ST2R.
// A file carrying one is passed over when the other kind is wanted.
constexpr U32 GATEWAY_MAGIC = 0x6E, REMOTE_MAGIC = 0x15B;

// Lowest byte first, so 0x15B becomes 5B 01 00 00. The braces build the string from four
// characters, which keeps zero bytes that a C string would end at.
std::string le32(U32 v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }

// An update file: filler bytes with the kind's marker at an offset and,
// when asked, the version marker.
std::string updateFile(U32 u32Magic, U32 u32Size, int nVersion = -1, size_t markerAt = 16, size_t versionAt = 64)
{
    // Both markers overwrite filler of their own length, so the result stays u32Size bytes as long
    // as they lie within it. Neighbouring filler bytes differ by 7 modulo 256, which no neighbours
    // in either marker's text do, so filler cannot pass for a marker.
    std::string s(u32Size, '\0');
    for (U32 i = 0; i < u32Size; ++i)
        s[i] = (char)(i * 7 + 3);
    // Five letters and a four-byte value make the 9 bytes replaced. A magic of 0 leaves the file
    // without a kind.
    if (u32Magic != 0)
        s.replace(markerAt, 9, "XYZZY" + le32(u32Magic));
    // The explicit length 8 keeps the zero byte that ends the marker text; with the four-byte
    // version that makes 12 bytes. Version 0 is still written, since a negative number alone means
    // no version.
    if (nVersion >= 0)
        s.replace(versionAt, 12, std::string("@V@e@r@\0", 8) + le32((U32)nVersion));
    return s;
}

// Runs the updater's CRC routine over the whole string from a start value of 0, giving the tests a
// value to hold against what the lookup reports and what the stub prints.
U16 crcOf(const std::string& s)
{
    U16 u16Crc = 0;
    for (unsigned char c : s)
        u16Crc = U_CRC16_u16CrcByte(c, u16Crc);
    return u16Crc;
}

std::string card(int n) { return vt::processRoot().at("/mnt/mmc" + std::to_string(n)); }

// Removes the directory and makes it again, so a card is present but empty. A failed ASSERT here
// returns from this helper alone; the calling test goes on.
void clearCard(int n)
{
    std::string cmd = "rm -rf '" + card(n) + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    vt::makeDirs(card(n));
}

// Posts to the updater's mailbox instead of calling its handler, because the updater is then busy
// serving in its own task and has to pick the mail up there. State 0 means the card has gone.
void mailCard(int n, U32 u32State)
{
    auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
    m->Header.Cmd = CMD_ID_NEW_DATA;
    m->FourCharId = n == 0 ? FCID("CSD0") : FCID("CSD1");
    m->dbValue.u32Val = u32State;
    m->bValid = TRUE;
    L_MBOX_Send(ETH_UPDATER_MAILBOX, &m->Header.msghdr, DATABASE_PRIORITY, 0);
}

// Calls the handler directly on the caller's thread. A "Yes" for a gateway file therefore serves
// it inside this call, and such tests wrap the call in UPDATER_TASK; "No" and the remote's "Yes"
// return at once.
void mailKey(U32 u32Key, CURSOR_POSITION eCursor)
{
    auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_KEY_CHANGE)));
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = u32Key;
    m->state = KEY_DOWN;
    m->count = 1;
    m->cursor = eCursor;
    T_ETH_UPDATER_vHandleMail(&m->header.msghdr);
}

// Calls f about every 20 ms until it returns true or the time is up. f runs many times, so it may
// also do work: exchange() ticks the server from it. The steady clock is used, so holding the test
// clock does not stop the timeout.
template <class F>
bool waitFor(F f, int nSeconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A stub's lines until it ends; each is also handed to onLine as it comes.
std::vector<std::string> runStub(const std::string& script, const std::string& args,
                                 const std::function<void(const std::string&)>& onLine = nullptr)
{
    // The arguments go through the shell unquoted, so callers pass plain options and numbers. If
    // the process cannot be started the result is empty, and the callers' checks for expected
    // lines then fail.
    const std::string cmd = "/usr/bin/python3 " + vt::sourcePath("testing/" + script) + " " + args;
    std::vector<std::string> out;
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return out;
    char line[256];
    // A line of more than 255 characters would arrive as several entries. The newline is cut off
    // so that has() and the exact list comparisons can match the bare text.
    while (fgets(line, sizeof line, f) != nullptr) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        // Called on the thread that runs runStub, while the stub is still alive, so whatever the
        // callback shares with the test thread has to be atomic.
        if (onLine)
            onLine(s);
        out.push_back(s);
    }
    // Waits for the process to end, so a return from runStub means the stub has gone. Its exit
    // status is not looked at; tests judge by the lines.
    pclose(f);
    return out;
}

// Compares whole lines, so a line that merely begins with the wanted text does not count.
bool has(const std::vector<std::string>& lines, const std::string& what)
{
    for (const std::string& s : lines)
        if (s == what)
            return true;
    return false;
}

// Puts the stub's lines into one string for failure messages, where the full exchange shows how
// far it got.
std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + " | ";
    return s;
}

class AccessoryUpdater : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        H_DATABASE_vInit();
        // Mail left over from an earlier test, such as a card removal posted as serving ended,
        // would otherwise be taken by the next one. Whoever receives a message has to free it.
        while (MSGHEADER* m = L_MBOX_Receive(ETH_UPDATER_MAILBOX))
            H_MEMORY_vFree(m);
        // Port 0 lets the system pick a free port, so the tests must ask for the port in use
        // before they can start a stub.
        T_ETH_UPDATER_vUsePorts(0, 0);
        T_ETH_UPDATER_vSetDefaults();
        clearCard(0);
        clearCard(1);
    }
    void TearDown() override
    {
        // A test may end with the question still open, so it is left with the exit key before the
        // state is reset. The regular port numbers are put back last.
        if (T_ETH_UPDATER_eState() == QUERYING)
            mailKey(KEY_EXIT, CURSOR_UP);
        T_ETH_UPDATER_vSetDefaults();
        T_ETH_UPDATER_vUsePorts(ETH_UPDATER_FILE_PORT, ETH_UPDATER_STEVRIN_PORT);
    }
    // The card's files looked up, as after "CSD0" changed to inserted.
    static void insertCard(int n) { T_ETH_UPDATER_vCheckForUpdateFiles((U8)n, TRUE); }

    // Serves a newer gateway file to the stub with its arguments and
    // returns the stub's lines; the card is removed afterwards so that a
    // failed transfer ends serving too.
    std::vector<std::string> serveGateway(U32 u32ClientVersion, const std::string& stubArgs)
    {
        // T_ETH_UPDATER_vClientVersion does not return while the file is being served, hence the
        // separate task; this thread is left free to play the accessory.
        vt::startInTask(UPDATER_TASK, [u32ClientVersion] { T_ETH_UPDATER_vClientVersion(NMEA2K, u32ClientVersion); });
        // The port turns non-zero once the server has opened it, and the stub's command line needs
        // the number. EXPECT is used because ASSERT cannot return from a function that has a
        // result.
        EXPECT_TRUE(waitFor([] { return T_ETH_UPDATER_u16FilePortInUse() != 0; }));
        const std::vector<std::string> lines =
            runStub("acc_update_stub.py", "--port " + std::to_string(T_ETH_UPDATER_u16FilePortInUse()) + " " + stubArgs);
        // After a failed transfer the updater stays in UPDATING and waits for another connection,
        // so waitTask would hang without the removal. After a completed one the state has moved on
        // and the card stays in.
        if (T_ETH_UPDATER_eState() == UPDATING)
            mailCard(0, 0);
        vt::waitTask(UPDATER_TASK);
        return lines;
    }
};

TEST_F(AccessoryUpdater, MarkersCountOnlyWhollyInsideTheFirst512Bytes)
{
    struct Case {
        size_t markerAt;
        U32 u32Magic;
        bool bModel;
    };
    // The marker takes 9 bytes: at 503 it ends at 512 and still counts, at 504 its last byte falls
    // outside. The last case has a well-placed gateway marker but asks for the remote's kind.
    for (const Case& c : {Case{0, GATEWAY_MAGIC, true}, Case{503, GATEWAY_MAGIC, true}, Case{504, GATEWAY_MAGIC, false},
                          Case{16, REMOTE_MAGIC, false}}) {
        SCOPED_TRACE(c.markerAt);
        const std::string s = updateFile(GATEWAY_MAGIC, 1024, -1, c.markerAt);
        EXPECT_EQ(T_ETH_UPDATER_bVerifyUpdateModel(reinterpret_cast<const U8*>(s.data()), 512, c.u32Magic) == TRUE,
                  c.bModel);
    }
    struct Version {
        size_t at;
        U32 u32Expected;
    };
    // The version marker and its value take 12 bytes: 500 + 12 = 512 is still read, while 501
    // leaves the last byte of the value outside and gives ETH_UPDATER_NO_VERSION.
    for (const Version& v : {Version{64, 1234}, Version{500, 1234}, Version{501, ETH_UPDATER_NO_VERSION}}) {
        SCOPED_TRACE(v.at);
        const std::string s = updateFile(GATEWAY_MAGIC, 1024, 1234, 16, v.at);
        EXPECT_EQ(T_ETH_UPDATER_u32FindUpdateVersion(reinterpret_cast<const U8*>(s.data()), 512), v.u32Expected);
    }
    const std::string none = updateFile(GATEWAY_MAGIC, 1024);
    EXPECT_EQ(T_ETH_UPDATER_u32FindUpdateVersion(reinterpret_cast<const U8*>(none.data()), 512), ETH_UPDATER_NO_VERSION);
}

TEST_F(AccessoryUpdater, TheFirstBinFileWithTheMarkerIsTakenWithItsSizeVersionAndCrc)
{
    // The files around this one each rule out a wrong choice: another kind, a higher version in
    // C.BIN, a wrong extension and a file that is too short. B.bin also shows that a lower-case
    // extension is accepted.
    const std::string chosen = updateFile(GATEWAY_MAGIC, 5000, 1234);
    vt::writeFile(card(0) + "/A.BIN", updateFile(REMOTE_MAGIC, 2000, 1)); // another kind's
    vt::writeFile(card(0) + "/B.bin", chosen);
    vt::writeFile(card(0) + "/C.BIN", updateFile(GATEWAY_MAGIC, 3000, 2000));
    vt::writeFile(card(0) + "/D.TXT", updateFile(GATEWAY_MAGIC, 3000, 3000));
    vt::writeFile(card(0) + "/0.BIN", updateFile(GATEWAY_MAGIC, 300, 4000)); // shorter than 512 bytes
    U32 u32Size = 0, u32Version = 0;
    U16 u16Crc = 0;
    FILE* f = T_ETH_UPDATER_pfFindUpdateFile(NMEA2K, 0, &u32Size, &u32Version, &u16Crc);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(u32Size, 5000u);
    EXPECT_EQ(u32Version, 1234u);
    EXPECT_EQ(u16Crc, crcOf(chosen));
    // The lookup has read the whole file for its CRC, so it must go back to the start for serving
    // to send from byte 0. The caller owns the open file and closes it.
    EXPECT_EQ(ftell(f), 0) << "rewound";
    fclose(f);
    // No file carries the marker for MSS, and card 1 is empty; both give a null pointer.
    EXPECT_EQ(T_ETH_UPDATER_pfFindUpdateFile(MSS, 0, &u32Size, &u32Version, &u16Crc), nullptr);
    EXPECT_EQ(T_ETH_UPDATER_pfFindUpdateFile(NMEA2K, 1, &u32Size, &u32Version, &u16Crc), nullptr);
}

// The card keys come on every write and all at once when the task starts:
// only a slot's change counts. An empty slot said empty again, or a card
// said present again, keeps the file found on the card; its removal
// forgets it.
TEST_F(AccessoryUpdater, OnlyACardSlotsChangeForgetsTheFileFound)
{
    vt::writeFile(card(0) + "/GW.BIN", updateFile(GATEWAY_MAGIC, 3000, 1100));
    insertCard(0);
    ASSERT_TRUE(T_ETH_UPDATER_sView(NMEA2K).bHasFile);
    // Unlike mailCard, this hands the message to the handler on the test's own thread, so the
    // effect can be checked as soon as the call returns.
    const auto mail = [](int n, U32 u32State) {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = n == 0 ? FCID("CSD0") : FCID("CSD1");
        m->dbValue.u32Val = u32State;
        m->bValid = TRUE;
        T_ETH_UPDATER_vHandleMail(&m->Header.msghdr);
    };
    struct Case {
        int nSlot;
        U32 u32State;
        bool bKept;
    };
    // The cases build on one another and their order matters. Slot 1 is reported empty, slot 0
    // present, slot 1 empty again, and the file stays known; the last mail changes slot 0 from
    // present to empty and forgets it.
    for (const Case& c : {Case{1, 0, true}, Case{0, 1, true}, Case{1, 0, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "CSD" << c.nSlot << " = " << c.u32State);
        mail(c.nSlot, c.u32State);
        EXPECT_EQ(T_ETH_UPDATER_sView(NMEA2K).bHasFile, c.bKept);
    }
}

TEST_F(AccessoryUpdater, TheClientUrlCarriesTheVersion)
{
    struct Case {
        const char* pcUrl;
        ETH_UPDATE_TYPE eType;
        S32 s32Version;
    };
    // "0042" is read as decimal 42, not as octal. The result is -1 when the service name belongs
    // to another kind, the version is missing, something other than "://" follows its digits, or
    // the URL breaks off after them.
    for (const Case& c : {Case{"service:ethacc.velmora:1234://10.0.0.7", NMEA2K, 1234},
                          Case{"service:mssacc.velmora:0042://10.0.0.7", MSS, 42},
                          Case{"service:mssacc.velmora:0042://10.0.0.7", NMEA2K, -1},
                          Case{"service:ethacc.velmora://10.0.0.7", NMEA2K, -1},
                          Case{"service:ethacc.velmora:12:4://10.0.0.7", NMEA2K, -1},
                          Case{"service:ethacc.velmora:12", NMEA2K, -1}}) {
        SCOPED_TRACE(c.pcUrl);
        EXPECT_EQ(T_ETH_UPDATER_s32UrlVersion(c.pcUrl, c.eType), c.s32Version);
    }
}

TEST_F(AccessoryUpdater, EqualVersionsOfferNothingAndADeclinedQuestionIsNotAskedAgainUntilTheCardChanges)
{
    vt::writeFile(card(0) + "/GW.BIN", updateFile(GATEWAY_MAGIC, 2048, 1234));
    insertCard(0);
    ASSERT_TRUE(T_ETH_UPDATER_sView(NMEA2K).bHasFile);
    T_ETH_UPDATER_vClientVersion(NMEA2K, 1234);
    EXPECT_EQ(T_ETH_UPDATER_eState(), SEARCHING);
    EXPECT_EQ(T_ETH_UPDATER_s8Registered(), 0);

    // The file has 1234 and the accessory 2000, so serving it would be a step back, and the
    // updater asks first.
    T_ETH_UPDATER_vClientVersion(NMEA2K, 2000); // the accessory is newer
    ASSERT_EQ(T_ETH_UPDATER_eState(), QUERYING);
    char ac[301];
    T_ETH_UPDATER_vGetMessage(ac, sizeof ac);
    // Versions are shown in thousandths: 2000 reads as 2.000 and 1234 as 1.234.
    EXPECT_STREQ(ac, "Are you sure you want to replace NMEA2K Gateway accessory software version 2.000 with version "
                     "1.234 from MMC/SD card?");
    mailKey(KEY_ZOOM_IN, CURSOR_UP); // neither answer
    EXPECT_EQ(T_ETH_UPDATER_eState(), QUERYING);
    mailKey(KEY_CURSOR, CURSOR_WEST); // "No"
    EXPECT_EQ(T_ETH_UPDATER_eState(), SEARCHING);
    // This flag is what keeps the same accessory's next report from opening the question again;
    // looking the card up again clears it.
    EXPECT_TRUE(T_ETH_UPDATER_sView(NMEA2K).bQueried);
    T_ETH_UPDATER_vClientVersion(NMEA2K, 2000);
    EXPECT_EQ(T_ETH_UPDATER_eState(), SEARCHING) << "declined: not asked again";

    insertCard(0); // the card looked up again
    EXPECT_FALSE(T_ETH_UPDATER_sView(NMEA2K).bQueried);
    T_ETH_UPDATER_vClientVersion(NMEA2K, 2000);
    EXPECT_EQ(T_ETH_UPDATER_eState(), QUERYING);
}

// The status box is a layer of the updater's own: registered and removed
// under its own id, never under the menus' confirmation (293), whose
// registration would refuse the box without a sign, and whose removal
// would take the menus' box away.
TEST_F(AccessoryUpdater, TheStatusBoxIsALayerOfItsOwn)
{
    // Setting TVUE to this mailbox makes the test the receiver of the layer messages that the
    // updater sends.
    constexpr MBOX VIEW = 40;
    L_MBOX_DefineSema(VIEW, 240);
    H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    // Empties the mailbox and returns the layer messages in order, "+" and the id for a
    // registration, "-" and the id for a removal. Other messages are freed and left out.
    auto layerMails = [] {
        std::vector<std::string> out;
        while (MSGHEADER* p = L_MBOX_Receive(VIEW)) {
            const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
            if (g->Cmd == CMD_ID_REGISTER_LAYER)
                out.push_back("+" + std::to_string(reinterpret_cast<const MSG_REGISTER_LAYER*>(p)->layer));
            else if (g->Cmd == CMD_ID_UNREGISTER_LAYER)
                out.push_back("-" + std::to_string(reinterpret_cast<const MSG_UNREGISTER_LAYER*>(p)->layer));
            H_MEMORY_vFree(p);
        }
        return out;
    };
    // Throws away what came in before the question, so that the lists below hold the question's
    // own messages.
    layerMails();
    vt::writeFile(card(0) + "/GW.BIN", updateFile(GATEWAY_MAGIC, 2048, 1234));
    insertCard(0);
    T_ETH_UPDATER_vClientVersion(NMEA2K, 2000); // an older file: the question
    ASSERT_EQ(T_ETH_UPDATER_eState(), QUERYING);
    const std::string own = std::to_string(ETH_UPDATER_STATUS_LAYER);
    EXPECT_NE(ETH_UPDATER_STATUS_LAYER, CONFIRM_MENU_LAYER);
    // Comparing the whole list also shows that the box is registered once and that no other layer
    // is touched.
    EXPECT_EQ(layerMails(), std::vector<std::string>{"+" + own});
    mailKey(KEY_CURSOR, CURSOR_WEST); // "No"
    EXPECT_EQ(layerMails(), std::vector<std::string>{"-" + own});
    H_DATABASE_vDeleteEntry(FCID("TVUE"));
}

TEST_F(AccessoryUpdater, PacketSizesInRangeReachDoneWithTheFilesCrc)
{
    // 70000 is a multiple of neither packet size, so both runs end on a partial packet: 368 bytes
    // are left after 68 packets of 1024, and 4464 after one of 65536.
    const std::string file = updateFile(GATEWAY_MAGIC, 70000, 1234);
    vt::writeFile(card(0) + "/GW.BIN", file);
    char acCrc[16];
    // Four lower-case digits with leading zeros, the form in which the stub prints its CRC.
    snprintf(acCrc, sizeof acCrc, "%04x", crcOf(file));
    for (U32 u32Packet : {1024u, 65536u}) {
        SCOPED_TRACE(u32Packet);
        insertCard(0);
        const auto lines = serveGateway(1000, "--packet " + std::to_string(u32Packet));
        EXPECT_TRUE(has(lines, "WSWU 1234")) << joined(lines);
        EXPECT_TRUE(has(lines, "WSWS 70000")) << joined(lines);
        EXPECT_TRUE(has(lines, "WTIM 4d113f80")) << joined(lines);
        EXPECT_TRUE(has(lines, std::string("data 70000 crc ") + acCrc)) << joined(lines);
        EXPECT_TRUE(has(lines, "DONE")) << joined(lines);
        EXPECT_EQ(T_ETH_UPDATER_eState(), FINISHED_UPDATING);
        EXPECT_EQ(T_ETH_UPDATER_s8Registered(), 0);
        EXPECT_FALSE(T_ETH_UPDATER_sView(NMEA2K).bClientReady);
    }
}

TEST_F(AccessoryUpdater, PacketSizesOutOfRangeEndBeforeTheFileSizeAndACardRemovalEndsServing)
{
    vt::writeFile(card(0) + "/GW.BIN", updateFile(GATEWAY_MAGIC, 4096));
    // 1023 is one below the smallest size accepted in the test above, and 1048576 lies beyond the
    // 65536 accepted there.
    for (U32 u32Packet : {1023u, 1048576u}) {
        SCOPED_TRACE(u32Packet);
        // Needed in each pass, because the removal that ends the previous one makes the updater
        // forget the file.
        insertCard(0);
        ASSERT_EQ(T_ETH_UPDATER_sView(NMEA2K).updateVersion, ETH_UPDATER_NO_VERSION);
        // No version in the file: served unasked to any accessory below 9999.
        const auto lines = serveGateway(9998, "--packet " + std::to_string(u32Packet));
        EXPECT_TRUE(has(lines, "WSWU 9999")) << joined(lines);
        EXPECT_TRUE(has(lines, "RPKS")) << joined(lines);
        // The size message would follow an accepted packet size, so its absence shows that the
        // exchange stopped at the stub's answer to RPKS.
        EXPECT_FALSE(has(lines, "WSWS 4096")) << joined(lines);
        EXPECT_EQ(T_ETH_UPDATER_eState(), SEARCHING);
        EXPECT_FALSE(T_ETH_UPDATER_sView(NMEA2K).bHasFile) << "the card was removed";
    }
}

TEST_F(AccessoryUpdater, ASilentAccessoryIsDroppedAtTheBoundAndDoesNotHoldTheTaskFromACardRemoval)
{
    vt::writeFile(card(0) + "/GW.BIN", updateFile(GATEWAY_MAGIC, 4096, 1500));
    insertCard(0);
    vt::startInTask(UPDATER_TASK, [] { T_ETH_UPDATER_vClientVersion(NMEA2K, 1000); });
    ASSERT_TRUE(waitFor([] { return T_ETH_UPDATER_u16FilePortInUse() != 0; }));
    const std::string args =
        "--port " + std::to_string(T_ETH_UPDATER_u16FilePortInUse()) + " --silent-after RPKS --wait 60";
    // The first silent accessory is dropped when its reply is overdue, and
    // the next connection is waited for.
    auto t0 = std::chrono::steady_clock::now();
    auto lines = runStub("acc_update_stub.py", args);
    EXPECT_TRUE(has(lines, "closed silent")) << joined(lines);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ETH_UPDATER_REPLY_MS));
    // 50 seconds is less than the 60 given to the stub as --wait, so the connection was closed by
    // the updater and not by the stub running out of patience.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(50));
    // Dropping one connection does not end serving: the port stays open, and the second stub
    // connects with the same arguments.
    EXPECT_EQ(T_ETH_UPDATER_eState(), UPDATING);
    // A second one, silent while the card is removed: the removal is taken
    // between the slices of the wait.
    std::atomic<bool> bSilent{false};
    // The flag stays set once RPKS has been seen, whatever lines follow. The vector is written by
    // this thread and must not be read before the join.
    std::thread stub([&] {
        lines = runStub("acc_update_stub.py", args, [&](const std::string& l) { bSilent = bSilent || l == "RPKS"; });
    });
    EXPECT_TRUE(waitFor([&] { return bSilent.load(); }));
    // The time is taken afresh once the accessory has gone silent. Ending in less than
    // ETH_UPDATER_REPLY_MS then proves that the removal was noticed, and not that the reply became
    // overdue.
    t0 = std::chrono::steady_clock::now();
    mailCard(0, 0);
    vt::waitTask(UPDATER_TASK);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ETH_UPDATER_REPLY_MS));
    stub.join();
    EXPECT_TRUE(has(lines, "RPKS")) << joined(lines);
    EXPECT_EQ(T_ETH_UPDATER_eState(), SEARCHING);
    EXPECT_FALSE(T_ETH_UPDATER_sView(NMEA2K).bHasFile);
}

TEST_F(AccessoryUpdater, AnAcceptedDowngradeIsAnnouncedAs9999WhileWswuCarriesTheFilesVersion)
{
    vt::writeFile(card(0) + "/GW.BIN", updateFile(GATEWAY_MAGIC, 3000, 1100));
    insertCard(0);
    T_ETH_UPDATER_vClientVersion(NMEA2K, 1200);
    ASSERT_EQ(T_ETH_UPDATER_eState(), QUERYING);
    // East is "Yes". The handler goes straight on to serve the file, so the key has to be mailed
    // from the updater's task.
    vt::startInTask(UPDATER_TASK, [] { mailKey(KEY_CURSOR, CURSOR_EAST); });
    ASSERT_TRUE(waitFor([] { return T_ETH_UPDATER_u16FilePortInUse() != 0; }));
    char acUrl[256];
    T_ETH_UPDATER_vGetRegisteredUrl(acUrl, sizeof acUrl);
    // The 38 characters compared run through the colon after the size, which is written as eight
    // decimal digits. Announced as 1100 the file would look older than the accessory's 1200; 9999
    // is above it.
    EXPECT_EQ(strncmp(acUrl, "service:ethhost.velmora:9999:00003000:", 38), 0) << acUrl;
    const auto lines =
        runStub("acc_update_stub.py", "--port " + std::to_string(T_ETH_UPDATER_u16FilePortInUse()) + " --packet 1024");
    vt::waitTask(UPDATER_TASK);
    EXPECT_TRUE(has(lines, "WSWU 1100")) << joined(lines);
    EXPECT_TRUE(has(lines, "DONE")) << joined(lines);
    EXPECT_EQ(T_ETH_UPDATER_eState(), FINISHED_UPDATING);
}

// The SLP service that announces a file is registered while the file is
// served and withdrawn when serving ends, whichever way it ends: the
// withdrawal names the version registered (9999 for a downgrade).
TEST_F(AccessoryUpdater, TheFilesServiceIsWithdrawnWhenServingEnds)
{
    struct Case {
        const char* pcWhat;
        U32 u32FileVersion;
        bool bAsk;  // an older file: EAST on the question first
        bool bDone; // the stub takes the file; else the card is removed
        const char* pcUrlVersion;
    };
    // The URL texts include both colons, so that the number is matched as a whole field and not as
    // part of another.
    const Case cases[] = {
        {"newer file, served", 1300, false, true, ":1300:"},
        {"accepted downgrade, served", 1100, true, true, ":9999:"},
        {"newer file, card removed", 1300, false, false, ":1300:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        clearCard(0);
        vt::writeFile(card(0) + "/GW.BIN", updateFile(GATEWAY_MAGIC, 3000, (int)c.u32FileVersion));
        insertCard(0);
        // The checks are relative to this count, as other services may be registered already.
        const U32 u32Before = SLP_SA_u32Count();
        vt::startInTask(UPDATER_TASK, [] { T_ETH_UPDATER_vClientVersion(NMEA2K, 1200); });
        if (c.bAsk) {
            // With an older file the first call returns as soon as the question is open. Waiting
            // for it makes the state steady to read and frees the task number for the second
            // start.
            vt::waitTask(UPDATER_TASK);
            ASSERT_EQ(T_ETH_UPDATER_eState(), QUERYING);
            vt::startInTask(UPDATER_TASK, [] { mailKey(KEY_CURSOR, CURSOR_EAST); });
        }
        ASSERT_TRUE(waitFor([] { return T_ETH_UPDATER_u16FilePortInUse() != 0; }));
        EXPECT_EQ(SLP_SA_u32Count(), u32Before + 1) << "the file is not announced";
        char acUrl[256];
        T_ETH_UPDATER_vGetRegisteredUrl(acUrl, sizeof acUrl);
        EXPECT_NE(strstr(acUrl, c.pcUrlVersion), nullptr) << acUrl;
        if (c.bDone) {
            const auto lines = runStub("acc_update_stub.py",
                                       "--port " + std::to_string(T_ETH_UPDATER_u16FilePortInUse()) + " --packet 1024");
            EXPECT_TRUE(has(lines, "DONE")) << joined(lines);
        } else {
            mailCard(0, 0);
        }
        vt::waitTask(UPDATER_TASK);
        EXPECT_EQ(T_ETH_UPDATER_eState(), c.bDone ? FINISHED_UPDATING : SEARCHING);
        EXPECT_EQ(SLP_SA_u32Count(), u32Before) << "the service still announces the file";
        // Clears the finished state and the file found, so that the next case starts like the
        // first.
        T_ETH_UPDATER_vSetDefaults();
    }
}

// ---- The trolling-motor exchange on its port ----

class StevrinUpdate : public AccessoryUpdater {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it selects port 0 and resets the updater, and the
        // server opened next then listens on a free port.
        AccessoryUpdater::SetUp();
        T_ETH_UPDATER_vInitStevrinUpdate();
        ASSERT_NE(T_ETH_UPDATER_u16StevrinPortInUse(), 0);
        T_ETH_UPDATER_vSetStevrinBudget(0);
    }
    // Runs the stub and ticks the server until the stub has ended.
    std::vector<std::string> exchange(const std::string& stubArgs)
    {
        // This port is served from timer ticks and not in a blocking call, so the roles are turned
        // round: the stub gets the thread and the test's own thread drives the server.
        std::atomic<bool> bEnded{false};
        std::vector<std::string> lines;
        std::thread stub([&] {
            lines = runStub("stevrin_update_stub.py",
                            "--port " + std::to_string(T_ETH_UPDATER_u16StevrinPortInUse()) + " " + stubArgs);
            bEnded = true;
        });
        // Each poll gives the server one tick, about every 20 ms. bEnded is set after the lines
        // are stored, and the join makes them safe to read here.
        EXPECT_TRUE(waitFor([&] {
            T_ETH_UPDATER_vStevrinTimer();
            return bEnded.load();
        }));
        stub.join();
        // The stub may close after the last tick in the loop; one more lets the server see that
        // and settle its state before the test looks at it.
        T_ETH_UPDATER_vStevrinTimer(); // the end of the connection
        return lines;
    }
};

// An accessory may answer "wait" while it is busy: the reader forgets the
// message and waits afresh, but waits that go on for a minute in all give
// the exchange up, so that a peer repeating them cannot hold the updater.
TEST(StevrinMessages, WaitsAreSkippedUntilTheyHaveLastedAMinute)
{
    // Builds one message in its wire form with the updater's own encoder, so the peer can write it
    // to the socket as it stands.
    auto bytes = [](STEVRIN_UPDMSG_ID e, U16 u16Version) {
        STEVRIN_UPDMSG m{};
        m.u32Flag = 0x77737453; // "Stsw"
        m.u8MsgId = (U8)e;
        m.u8File = 'C';
        m.u16Version = u16Version;
        std::string s(STEVRIN_UPDMSG_BYTES, '\0');
        T_ETH_UPDATER_vStevrinEncode(&m, reinterpret_cast<U8*>(s.data()));
        return s;
    };
    // One millisecond short of the limit the acknowledgement is still read; at exactly the limit
    // the reader gives up with UPDMSG_TIMEOUT.
    const struct {
        U32 u32WaitedMs;
        STEVRIN_UPDMSG_ID eExpected;
    } cases[] = {{0, UPDMSG_ACK}, {ETH_UPDATER_STEVRIN_WAIT_MS - 1, UPDMSG_ACK},
                 {ETH_UPDATER_STEVRIN_WAIT_MS, UPDMSG_TIMEOUT}};
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        L_CLOCK_vResetTestClock();
        // With the clock held, time moves by just the amount the peer adds, which makes the
        // one-millisecond difference between the cases exact.
        L_CLOCK_vHoldTestClock(TRUE);
        // The peer: a first wait, and once the reader has taken it the clock
        // moves on; then a second wait and the acknowledgement.
        std::thread peer([&] {
            const std::string w = bytes(UPDMSG_WAIT, 0), a = bytes(UPDMSG_ACK, 1234);
            ASSERT_EQ(write(fds[1], w.data(), w.size()), (ssize_t)w.size());
            int nPending = 1;
            // FIONREAD gives the bytes not yet read at the reader's end. Moving the clock before
            // the first wait has been taken would put the step ahead of the waiting it is meant to
            // lengthen.
            while (ioctl(fds[0], FIONREAD, &nPending) == 0 && nPending > 0)
                std::this_thread::yield();
            L_CLOCK_vAdvanceTestClock(c.u32WaitedMs);
            ASSERT_EQ(write(fds[1], w.data(), w.size()), (ssize_t)w.size());
            ASSERT_EQ(write(fds[1], a.data(), a.size()), (ssize_t)a.size());
        });
        STEVRIN_UPDMSG m{};
        const STEVRIN_UPDMSG_ID e = T_ETH_UPDATER_eStevrinGetMsg(fds[0], &m);
        // The peer may still be writing when the reader has given up, so both ends stay open until
        // it has finished.
        peer.join();
        EXPECT_EQ(e, c.eExpected) << c.u32WaitedMs;
        if (e == UPDMSG_ACK) {
            // The waits carry version 0, so 1234 shows that the message returned is the
            // acknowledgement and nothing is left over from a skipped one.
            EXPECT_EQ(m.u16Version, 1234);
        }
        L_CLOCK_vResetTestClock();
        close(fds[0]);
        close(fds[1]);
    }
}

TEST_F(StevrinUpdate, AFirstMessageOtherThanConnectClosesTheExchange)
{
    const auto lines = exchange("--first G");
    // The list is compared whole: a G in place of the opening C gets no reply at all, just the
    // close.
    EXPECT_EQ(lines, (std::vector<std::string>{"sent G", "closed"}));
    EXPECT_EQ(T_ETH_UPDATER_eState(), SEARCHING);
}

TEST_F(StevrinUpdate, AnUnknownFileLetterIsRefusedAndTheNextMessageRead)
{
    const auto lines = exchange("--bad-file X --file R --version 1000");
    // The refusal B repeats the letter X and the version 1000, and the connection stays open for
    // the next G. That one names R, which is known, but the card holds no file, so the exchange
    // closes.
    EXPECT_EQ(lines, (std::vector<std::string>{"sent C", "got A R 0 0", "sent G", "got B X 1000 0", "sent G", "closed"}));
    EXPECT_EQ(T_ETH_UPDATER_sView(ST2R).clientVersion, 1000u) << "the remote's letter was taken";
    EXPECT_FALSE(T_ETH_UPDATER_sView(ST2R).bClientReady) << "the exchange ended without a file";
}

TEST_F(StevrinUpdate, ANewerFileGoesInChunksOf512WithAtMostFourUnacknowledged)
{
    struct Case {
        U32 u32Size;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> head = {"sent C", "got A R 0 0", "sent G"};
    // 2048 bytes make exactly four chunks with no empty one after them, and the four are out
    // before the first acknowledgement. 1025 is 512 + 512 + 1, so the last chunk is a single byte.
    const Case cases[] = {
        {2048,
         {"chunk 512", "chunk 512", "chunk 512", "chunk 512", "acked 1", "acked 2", "acked 3", "acked 4",
          "got K R 0 0", "sent A", "closed"}},
        {1025, {"chunk 512", "chunk 512", "chunk 1", "acked 1", "acked 2", "acked 3", "got K R 0 0", "sent A", "closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u32Size);
        // The previous pass ended in FINISHED_UPDATING with its file known, so the updater and the
        // card are both reset before the next size.
        T_ETH_UPDATER_vSetDefaults();
        clearCard(0);
        vt::writeFile(card(0) + "/REMOTE.BIN", updateFile(REMOTE_MAGIC, c.u32Size, 2000));
        insertCard(0);
        const auto lines = exchange("--file R --version 1000");
        std::vector<std::string> expected = head;
        // The offer J carries the file's version and its size, and chunks follow once the stub has
        // answered it with A.
        expected.push_back("got J R 2000 " + std::to_string(c.u32Size));
        expected.push_back("sent A");
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(lines, expected) << joined(lines);
        EXPECT_EQ(T_ETH_UPDATER_eState(), FINISHED_UPDATING);
        EXPECT_EQ(T_ETH_UPDATER_s8Registered(), 0);
    }
}

TEST_F(StevrinUpdate, NoConnectionWithinThreeTicksAfterYesForTheRemoteCancels)
{
    vt::writeFile(card(0) + "/REMOTE.BIN", updateFile(REMOTE_MAGIC, 1024, 1000));
    insertCard(0);
    T_ETH_UPDATER_vClientVersion(ST2R, 3000);
    ASSERT_EQ(T_ETH_UPDATER_eState(), QUERYING);
    mailKey(KEY_CURSOR, CURSOR_EAST);
    // For the remote, "Yes" just starts the wait for its connection and returns, so no task is
    // needed; the ticks below do the rest.
    ASSERT_EQ(T_ETH_UPDATER_eState(), UPDATING);
    for (int i = 0; i < 2; ++i)
        T_ETH_UPDATER_vStevrinTimer();
    EXPECT_EQ(T_ETH_UPDATER_eState(), UPDATING) << "two ticks without the remote";
    // The third tick without a connection cancels: the state returns to SEARCHING and the client
    // is no longer marked ready.
    T_ETH_UPDATER_vStevrinTimer();
    EXPECT_EQ(T_ETH_UPDATER_eState(), SEARCHING);
    EXPECT_EQ(T_ETH_UPDATER_s8Registered(), 0);
    EXPECT_FALSE(T_ETH_UPDATER_sView(ST2R).bClientReady);
}

} // namespace
