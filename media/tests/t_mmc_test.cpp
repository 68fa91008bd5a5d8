// The card task: its slot scan over card folders inserted and removed the
// way the kernel shows them (testing/t_card.h), its command table and its
// message layer on a held test clock.
#include "media/t_mmc.h"
#include "media/t_mmc_profile.h"
#include "media/t_mmc_thumblist.h"
#include "media/t_mmc_upcalls.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "platform/dd_sd.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_card.h"
#include "testing/t_root.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string& root() { return vt::processRoot().path(); }
std::string at(const std::string& p) { return root() + p; }

// Records what the card code asks of the navigation side: a count for each kind of export, and the
// slot numbers of the import offers in the order they came.
struct NavLog {
    int exportAll = 0;
    int exportSelected = 0;
    std::vector<S32> imports;
};
NavLog s_nav;

// The lambdas capture nothing, so they convert to plain function pointers; that is why they write
// to the file-level s_nav. SetUp replaces its contents before each test, while this table stays
// the same.
const MMC_NAV_CALLS s_navCalls = {.pfnExportAll = [] { ++s_nav.exportAll; },
                                  .pfnExportSelected = [] { ++s_nav.exportSelected; },
                                  .pfnImportFromMMC = [](S32 slot) { s_nav.imports.push_back(slot); }};

// The mails the card code sent the view task: layers registered (with
// their draw function) and removed.
struct ViewMails {
    std::vector<DRAW_FUNCTION*> registered;
    int removed = 0;
};
// Reading empties the mailbox, so a second call reports just what came since the first. Tests use
// this to discard earlier mails, calling it without looking at the result.
ViewMails viewMails()
{
    ViewMails out;
    while (MSGHEADER* p = L_MBOX_Receive(VIEW_MAILBOX)) {
        auto* m = reinterpret_cast<GENERIC_MESSAGE*>(p);
        // Registrations count for the card's message layer alone, whereas a removal counts
        // whatever its layer is.
        if (m->Cmd == CMD_ID_REGISTER_LAYER && reinterpret_cast<MSG_REGISTER_LAYER*>(p)->layer == MMC_MESSAGE_LAYER)
            out.registered.push_back(reinterpret_cast<MSG_REGISTER_LAYER*>(p)->pDrawFunction);
        if (m->Cmd == CMD_ID_UNREGISTER_LAYER)
            ++out.removed;
        // The mail is disposed of after its fields have been read, since the draw function pointer
        // is copied out of it.
        H_MEMORY_vDumpMail(reinterpret_cast<RTOSMSG*>(p));
    }
    return out;
}

// Returns the mount and unmount attempts, one line each, oldest first. With no log file the result
// is empty, so back() may be used only where an attempt is known to have been logged.
std::vector<std::string> mountLog()
{
    std::vector<std::string> out;
    std::istringstream in(vt::fileExists(at("/tmp/mount.log")) ? vt::readFile(at("/tmp/mount.log")) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The parameter type takes a literal of exactly four characters and its terminating zero. The
// value starts as FALSE, which is what is returned if the fetch stores nothing.
BOOLEAN key(const char (&k)[5])
{
    BOOLEAN b = FALSE;
    H_DATABASE_bFetchBoolean(FCID(k), &b, nullptr, nullptr);
    return b;
}

std::vector<std::string> filesOn(const std::string& folder)
{
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(folder))
        out.push_back(fs::relative(e.path(), folder).string());
    // Directory iteration has no defined order. Sorting makes two listings of an unchanged card
    // equal, so they can be compared as a whole.
    std::sort(out.begin(), out.end());
    return out;
}

// Builds a heap mail for the card task's handler, which disposes of it. Zeroing leaves fields the
// caller does not set as null or 0. The command is written through GENERIC_MESSAGE, so MAIL must
// begin with that same layout.
template <typename MAIL> MAIL* newMail(CMD_ID cmd)
{
    auto* p = static_cast<MAIL*>(H_MEMORY_pvMalloc(sizeof(MAIL)));
    memset(static_cast<void*>(p), 0, sizeof(MAIL));
    reinterpret_cast<GENERIC_MESSAGE*>(p)->Cmd = cmd;
    return p;
}

// Does once per process what need not be repeated: making the root and choosing the font set. The
// database, unlike these, is initialised for each test in SetUp.
void world()
{
    static const bool ready = [] {
        vt::processRoot();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        return true;
    }();
    (void)ready;
}

// Puts both slots back to having no card, with plain empty folders as mount points and no mount
// log. It runs before and after each test, so a test that stopped halfway does not disturb the
// next.
void emptySlots()
{
    std::error_code ec;
    for (int s = 0; s < 2; ++s) {
        // The busy mark is cleared first, so that it does not outlast the card it was set for.
        vt::setCardBusy(root(), s, false);
        vt::removeCard(root(), s);
    }
    DD_SD_vInit();
    for (const char* m : {"/mnt/mmc0", "/mnt/mmc1"}) {
        // An inserted card may leave the mount point as a link into /cards. The link itself is
        // removed, not what it points to, and a real folder takes its place.
        if (fs::is_symlink(at(m), ec))
            fs::remove(at(m), ec);
        fs::remove_all(at(m), ec);
        fs::create_directories(at(m), ec);
    }
    // Entries cannot be deleted from a folder without write permission, and a protected card may
    // have been left behind. Owner rights are therefore given back before the tree is removed.
    for (auto& e : fs::recursive_directory_iterator(at("/cards"), ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(at("/cards"), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(at("/cards"), ec);
    fs::remove(at("/tmp/mount.log"), ec);
}

// Runs the card task's functions on the test's own thread: a test inserts or removes a card
// folder, calls the timer handler to scan the slots, then looks at the flags, the database keys,
// the mount log and the view's mails.
class CardTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        world();
        H_DATABASE_vInit();
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("INIP"), 0, P_NORMAL);
        // The slots are emptied before the card code is initialised, so that it starts with no
        // card present. A card inserted before the first timer call then counts as one present at
        // power-up.
        emptySlots();
        s_nav = NavLog{};
        T_MMC_UPCALLS_vInstallNav(&s_navCalls);
        T_MMC_vInit();
        // Discards mails sent during the set-up, so that a test sees its own.
        viewMails();
    }
    void TearDown() override
    {
        // The cards go first, then the navigation calls are uninstalled and the task's state is
        // reset. The mails are drained after that, and the timer semaphore is left unsignalled for
        // the next test.
        emptySlots();
        T_MMC_UPCALLS_vInstallNav(nullptr);
        T_MMC_vResetCards();
        viewMails();
        H_DATABASE_vInit();
        L_SEMA_SetPending(SEMA_TIMER_MMC);
    }

    // A card folder with the given folders and files (empty text).
    static std::string card(const std::string& name, const std::vector<std::string>& entries)
    {
        const std::string folder = vt::makeCard(root(), name);
        for (const std::string& e : entries) {
            // An entry ending in a slash becomes a folder, anything else an empty file. Folders
            // are listed ahead of the files in them, and an entry must not be an empty string, as
            // back() needs a character.
            if (e.back() == '/')
                fs::create_directories(folder + "/" + e);
            else
                vt::writeFile(folder + "/" + e, "");
        }
        return folder;
    }
};

TEST_F(CardTask, ACardAtPowerUpIsAnnouncedWithoutImportOfferLaterInsertionsOfferIt)
{
    const std::string c = card("nav", {"VONDREL/", "VONDREL/ROUTES.QT"});
    vt::insertCard(root(), 0, c);
    EXPECT_FALSE(key("CSD0"));
    T_MMC_vHandleTimer(); // the first scan
    EXPECT_EQ(mountLog().back(), "mount /dev/mmcblk0p1 /mnt/mmc0 msdos rw check=r = 0");
    EXPECT_TRUE(key("CSD0"));
    EXPECT_FALSE(key("CSD1"));
    EXPECT_TRUE(vt::fileExists(c + "/profile.txt")) << "its profile exchanged";
    EXPECT_TRUE(s_nav.imports.empty()) << "no offer for a card present at power-up";

    // Removed: announced gone at once, unmounted a second later.
    vt::removeCard(root(), 0);
    // The timer call itself waits out the second between the announcement and the unmount, so the
    // time is taken around that call.
    const auto t0 = Clock::now();
    T_MMC_vHandleTimer();
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_FALSE(key("CSD0"));
    EXPECT_EQ(mountLog().back(), "umount /mnt/mmc0 = 0");
    EXPECT_FALSE(T_MMC_psCardFlags(0)->bCardPresent);

    // Inserted again: the import is offered.
    vt::insertCard(root(), 0, c);
    T_MMC_vHandleTimer();
    // One entry, for slot 0, comes from this insertion, as the one at power-up made none. The same
    // list is expected after the next insertion, which shows that no second offer was made.
    EXPECT_EQ(s_nav.imports, std::vector<S32>{0});
    EXPECT_TRUE(key("CSD0"));

    // Once more while navigating: the message in place of the offer.
    vt::removeCard(root(), 0);
    T_MMC_vHandleTimer();
    // Clears the mails of the earlier insertions and removals, so that the registration found
    // below belongs to the insertion made while INIP is 1.
    viewMails();
    H_DATABASE_bUpdateValueU32(FCID("INIP"), 1, P_NORMAL);
    vt::insertCard(root(), 0, c);
    T_MMC_vHandleTimer();
    EXPECT_EQ(s_nav.imports, std::vector<S32>{0});
    EXPECT_EQ(viewMails().registered, std::vector<DRAW_FUNCTION*>{T_MMC_vDrawImportMessage});
    EXPECT_TRUE(key("CSD0"));
}

TEST_F(CardTask, EachKindOfCardGetsItsFlagsAndOnlyAPlainWritableOneIsWritten)
{
    // The cases run in order in the same slot, and the order matters: the last one follows a chart
    // card, to show that a plain card does not inherit its flag. The expected flags are read after
    // the scan, and the mode is the one in the mount log.
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        bool writeProtected;
        bool writable, hardwareWP, chartCard, profileWritten;
        const char* mode;
    } cases[] = {
        {"plain", {"DATA/"}, false, true, false, false, true, "rw"},
        {"chart card", {"ORVANE/", "ORVANE/CHARTS/"}, false, false, false, true, false, "rw"},
        {"write-protected", {"DATA/"}, true, false, true, false, false, "ro"},
        {"write-protected chart card", {"ORVANE/"}, true, false, true, true, false, "ro"},
        {"write-protected after a chart card", {"DATA/"}, true, false, true, false, false, "ro"},
    };
    for (const Case& c : cases) {
        const std::string folder = card("k", c.entries);
        // The listing is taken before the card goes in, so that anything the scan writes shows up
        // as a difference.
        const std::vector<std::string> before = filesOn(folder);
        vt::protectCard(folder, c.writeProtected);
        vt::insertCard(root(), 0, folder);
        T_MMC_vHandleTimer();
        // A copy, so that the checks below compare the flags as the scan left them.
        const CARD_FLAGS f = *T_MMC_psCardFlags(0);
        EXPECT_TRUE(key("CSD0")) << c.what;
        EXPECT_TRUE(f.bCardPresent) << c.what;
        EXPECT_EQ((bool)f.bWriteEnabled, c.writable) << c.what;
        EXPECT_EQ(T_MMC_bIsCardWriteable(0) != FALSE, c.writable) << c.what;
        EXPECT_EQ((bool)f.bHardwareWP, c.hardwareWP) << c.what;
        EXPECT_EQ((bool)f.bCardOrvane, c.chartCard) << c.what;
        // The spaces around the mode make the match exact: " msdos rw " has to stand in the line
        // as whole words. An unprotected chart card is also mounted "rw"; it is the flag that
        // keeps writers off it.
        EXPECT_NE(mountLog().back().find(std::string(" msdos ") + c.mode + " "), std::string::npos) << c.what;
        if (c.profileWritten) {
            EXPECT_TRUE(vt::fileExists(folder + "/profile.txt")) << c.what;
        } else {
            EXPECT_EQ(filesOn(folder), before) << c.what;
        }
        // A chart card is refused to writers too.
        static const char* const dirs[] = {"VONDREL", nullptr};
        // A heap string on success, which the test frees, and null on refusal. The file listing is
        // compared again afterwards, since a refused request must not leave a folder behind
        // either.
        char* pcFolder = T_MMC_pcDeviceMakeDirectory(dirs, nullptr);
        EXPECT_EQ(pcFolder != nullptr, c.writable) << c.what;
        H_MEMORY_vFree(pcFolder);
        if (!c.writable) {
            EXPECT_EQ(filesOn(folder), before) << c.what;
        }

        vt::removeCard(root(), 0);
        T_MMC_vHandleTimer();
        // Protection is lifted before the folder is deleted, because its contents could not be
        // removed otherwise. The next case then builds its card under the same name.
        vt::protectCard(folder, false);
        fs::remove_all(folder);
        // The next case's card keeps what this one left in the slot's flags.
        if (std::string(c.what) == "write-protected chart card") {
            // Removing the card leaves the chart flag set. The next case's insertion therefore
            // starts with it true and must clear it, as that card has no ORVANE folder.
            EXPECT_TRUE(T_MMC_psCardFlags(0)->bCardOrvane);
        }
    }
}

TEST_F(CardTask, ABusyUnmountIsRetriedUntilTheCardIsLetGo)
{
    vt::insertCard(root(), 1, card("busy", {}));
    T_MMC_vHandleTimer();
    ASSERT_TRUE(key("CSD1"));
    vt::setCardBusy(root(), 1, true);
    vt::removeCard(root(), 1);
    // The file on the card is closed once the first unmount was refused.
    std::thread release([] {
        // After 20 seconds the card is released even if no refusal was logged, so the test ends
        // with a failed check and does not hang.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            const std::vector<std::string> log = mountLog();
            if (!log.empty() && log.back() == "umount /mnt/mmc1 = 16")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        vt::setCardBusy(root(), 1, false);
    });
    T_MMC_vHandleTimer();
    release.join();
    EXPECT_FALSE(key("CSD1"));
    const std::vector<std::string> log = mountLog();
    // Guards the indexing below: log.size() - 2 would wrap round if there were fewer than two
    // lines.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "umount /mnt/mmc1 = 16");
    EXPECT_EQ(log.back(), "umount /mnt/mmc1 = 0");
    EXPECT_FALSE(fs::is_symlink(at("/mnt/mmc1")));
}

// A card taken out while the view task reads the capture list from it: the
// list that read ends with is stale, and the next look finds no card. The
// snapshot header is a FIFO so that the read stops inside the list's build
// until the removal is over.
TEST_F(CardTask, ACardTakenOutWhileTheCaptureListIsReadLeavesNoListOfIt)
{
    const std::string c = card("shots", {"SNAPSHOT/"});
    const std::string header = c + "/SNAPSHOT/S00001.DAT";
    // Opening a FIFO for reading blocks until a writer opens it, so the build stops at this file.
    // It must exist before the card goes in.
    ASSERT_EQ(mkfifo(header.c_str(), 0600), 0);
    vt::insertCard(root(), 0, c);
    T_MMC_vHandleTimer();
    ASSERT_TRUE(key("CSD0"));

    // The list is read on its own thread, since this one has to remove the card while that read is
    // blocked.
    std::thread reader([] { T_MMC_u32ThumbNailsInList(); });
    // A writer opens without waiting once the build is in the header's open;
    // held open, it keeps the build in the header's read.
    int fd = -1;
    for (const auto deadline = Clock::now() + std::chrono::seconds(20); fd < 0 && Clock::now() < deadline;) {
        // With O_NONBLOCK this open fails while nobody has the FIFO open for reading. Success
        // therefore shows that the build has reached the header, and the loop tries again every 5
        // ms until then.
        fd = open(header.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) {
        // FAIL returns from the test, and destroying a thread that is still joinable ends the
        // program, so the join comes first.
        reader.join();
        FAIL() << "the list's build never opened the header";
    }
    vt::removeCard(root(), 0);
    // This must return while the reader is still blocked: the descriptor that holds it is closed
    // only afterwards. A removal that waited for the list's build would hang here.
    T_MMC_vHandleTimer();
    EXPECT_FALSE(key("CSD0"));
    // Closing the last writer gives the reader end of file, so the build finishes after the
    // removal is complete. That is the order in which a stale list could be stored.
    close(fd);
    reader.join();

    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u) << "the list still holds the card taken out";
}

TEST_F(CardTask, CommandsOutsideTheTableAreDisposedOfAndExportsGoToTheNavigationData)
{
    vt::insertCard(root(), 0, card("cmd", {}));
    T_MMC_vHandleTimer();
    viewMails();
    // Copied before the commands are sent, to be compared byte for byte with the flags afterwards.
    const CARD_FLAGS before = *T_MMC_psCardFlags(0);
    for (CMD_ID cmd : {CMD_ID_MMC_CHANGE_STATE, CMD_ID_LOAD_XMWEATHER_IMAGE}) {
        T_MMC_vHandleMail(newMail<GENERIC_MESSAGE>(cmd));
        // A waiting sender gets its mail back.
        GENERIC_MESSAGE waited{};
        waited.Cmd = cmd;
        // The sending call waits for the mail to be dealt with, so it gets its own thread while
        // this one plays the card task: it takes the mail from the mailbox and handles it. The
        // join returns only if the sender was let go.
        std::thread sender([&] { L_MBOX_SendWait(MMC_MAILBOX, &waited.msghdr, 3, SEMA_MMC_MISC); });
        MSGHEADER* p = nullptr;
        while ((p = L_MBOX_Receive(MMC_MAILBOX)) == nullptr)
            std::this_thread::yield();
        T_MMC_vHandleMail(reinterpret_cast<GENERIC_MESSAGE*>(p));
        sender.join();
    }
    EXPECT_EQ(memcmp(&before, T_MMC_psCardFlags(0), sizeof before), 0);
    EXPECT_FALSE(T_MMC_bMessageShown());
    EXPECT_TRUE(viewMails().registered.empty());
    EXPECT_EQ(s_nav.exportAll + s_nav.exportSelected, 0);

    T_MMC_vHandleMail(newMail<GENERIC_MESSAGE>(CMD_ID_EXPORT_NAV_DATA));
    T_MMC_vHandleMail(newMail<GENERIC_MESSAGE>(CMD_ID_EXPORT_SELECTED_NAV_DATA));
    EXPECT_EQ(s_nav.exportAll, 1);
    EXPECT_EQ(s_nav.exportSelected, 1);
}

TEST_F(CardTask, AfterShutdownBothSlotsAreUnmountedAndCardsIgnored)
{
    vt::insertCard(root(), 0, card("a", {}));
    T_MMC_vHandleTimer();
    T_MMC_vHandleMail(newMail<GENERIC_MESSAGE>(CMD_ID_SHUTDOWN));
    const std::vector<std::string> log = mountLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "umount /mnt/mmc0 = 0");
    // Slot 1 never held a card, yet its unmount is attempted as well and logged as refused.
    EXPECT_EQ(log.back(), "umount /mnt/mmc1 = 22");
    vt::insertCard(root(), 1, card("b", {}));
    T_MMC_vHandleTimer();
    // The log has not grown, so the inserted card was not even tried for mounting.
    EXPECT_EQ(mountLog().size(), log.size());
    EXPECT_FALSE(key("CSD1"));
}

// The trolling motor's screenshot is stored byte for byte in STEVRIN under
// the next "SFID" number, and its data freed (LeakSanitizer watches) also
// when no card takes it.
TEST_F(CardTask, ARemoteScreenshotIsStoredByteForByteAndWithoutAWritableCardSaysSo)
{
    // The length is given because the text contains zero bytes, at the first of which a plain
    // conversion would stop. The literal has 29 characters, and its terminating zero makes the
    // thirtieth.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-and-the-rest", 30);
    auto send = [&] {
        auto* pMail = newMail<MSG_STEVRIN_SCREENSHOT>(CMD_ID_STEVRIN_SCREENSHOT);
        pMail->u32Length = (U32)bytes.size();
        // The picture travels in a block of its own, apart from the mail, and the handler has to
        // free both.
        pMail->pData = static_cast<U8*>(H_MEMORY_pvMalloc(pMail->u32Length));
        memcpy(pMail->pData, bytes.data(), bytes.size());
        T_MMC_vHandleMail(&pMail->header);
    };
    send();
    EXPECT_EQ(T_MMC_eMessageStatus(), NO_MMC);

    const std::string c = card("shot", {"STEVRIN/", "STEVRIN/s00007.png"});
    vt::insertCard(root(), 0, c);
    T_MMC_vHandleTimer();
    // The count stands at 6, so 7 would be next. The card already has s00007.png, so the picture
    // goes to 8, and the key must then hold 8 as well.
    H_DATABASE_bUpdateValueU32(FCID("SFID"), 6, P_NORMAL);
    send();
    EXPECT_EQ(T_MMC_eMessageStatus(), SUCCESS);
    EXPECT_EQ(vt::readFile(c + "/STEVRIN/S00008.PNG"), bytes) << "number 7 is taken, whatever its letters' case";
    U32 u32Sfid = 0;
    H_DATABASE_bFetchU32(FCID("SFID"), &u32Sfid, nullptr, nullptr);
    EXPECT_EQ(u32Sfid, 8u);
    EXPECT_FALSE(fs::exists(c + "/SNAPSHOT")) << "no thumbnail, no screenshot folder";
}

TEST_F(CardTask, TheSamplePictureIsDecodedIntoTheBitmapAndAFrameAsked)
{
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    G_BMP_vSet(pFrame, 0x1234);
    // Clears any earlier signal, so that the wait below succeeds only if handling this mail asked
    // for a frame.
    L_SEMA_SetPending(SEMA_VIEW_UPDATE);
    auto* pMail = newMail<MSG_LOAD_SAMPLE_IMAGE>(CMD_ID_LOAD_DORRIM_IMAGE);
    pMail->pBitmap = pFrame;
    T_MMC_vHandleMail(&pMail->header);
    size_t changed = 0;
    const COLOR* p = reinterpret_cast<const COLOR*>(pFrame->pBuffer);
    for (size_t i = 0; i < (size_t)pFrame->__u32PixelWidthOfBuffer * pFrame->pixels_high; ++i)
        changed += p[i] != 0x1234;
    // Half of the screen's 480000 pixels is the limit, not the whole, since a picture pixel that
    // happens to be 0x1234 is not counted as changed.
    EXPECT_GT(changed, 800u * 600u / 2) << "the picture fills the bitmap";
    EXPECT_EQ(L_SEMA_WaitTicks(SEMA_VIEW_UPDATE, 1), 0);
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

// ---- The message layer ----

class CardMessages : public CardTask {
protected:
    void SetUp() override
    {
        CardTask::SetUp();
        L_CLOCK_vHoldTestClock(TRUE);
        bitmap_ = G_BUFFERS_pCreateFullScreenBitmap();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the bitmap and the held clock go before the base
        // fixture empties the slots.
        G_BUFFERS_vFreeFullScreenBitmap(bitmap_);
        L_CLOCK_vResetTestClock();
        CardTask::TearDown();
    }
    // Draws after the clock moved on by ms; whether the message is up.
    bool drawAfter(U64 ms)
    {
        L_CLOCK_vAdvanceTestClock(ms);
        T_MMC_vDrawMessage(bitmap_, nullptr);
        return T_MMC_bMessageShown() != FALSE;
    }
    static std::string text()
    {
        char ac[80];
        T_MMC_vMessageText(ac, sizeof ac);
        return ac;
    }
    BITMAP* bitmap_ = nullptr;
};

TEST_F(CardMessages, WorkInProgressStaysResultsGoAtTheFirstDrawAfterThreeSeconds)
{
    struct Case {
        SAVE_STATUS status;
        // Each time is counted from the draw before, not from the start. For SUCCESS the draws
        // fall at 500, 3499 and 3500 ms; the last is 3000 ms after the first draw and finds the
        // message gone. The three seconds therefore run from the first draw, not from the call
        // that showed the message.
        std::vector<std::pair<U64, bool>> draws; // after ms, still shown
    } cases[] = {
        {BUSY, {{0, true}, {5000, true}, {60000, true}}},
        {DELETING, {{0, true}, {60000, true}}},
        {BUSY_ENDFILL, {{0, true}, {60000, true}}},
        {SUCCESS, {{500, true}, {2999, true}, {1, false}}},
        {DELETED, {{0, true}, {3000, false}}},
        {NO_MMC, {{0, true}, {2000, true}, {1000, false}}},
        {MMC_WRITE_ERROR, {{0, true}, {3000, false}}},
        {MMC_FILE_TOO_BIG, {{0, true}, {3000, true}, {600000, true}}},
    };
    for (const Case& c : cases) {
        T_MMC_vShowMessage(c.status, "SNAP0001.PNG");
        U64 t = 0;
        for (const auto& [ms, shown] : c.draws) {
            t += ms;
            EXPECT_EQ(drawAfter(ms), shown) << c.status << " at " << t << " ms";
        }
    }
    // A result after work in progress counts from its own first draw.
    T_MMC_vShowMessage(BUSY, "SNAP0002.PNG");
    EXPECT_TRUE(drawAfter(0));
    EXPECT_TRUE(drawAfter(10000));
    // Only the status changes here, without a new show call. The 10000 ms spent on BUSY must not
    // count: the result is drawn at 100 ms, still up 2999 ms later and gone 1 ms after that.
    T_MMC_vSetMessageStatus(SUCCESS);
    EXPECT_TRUE(drawAfter(100));
    EXPECT_TRUE(drawAfter(2999));
    EXPECT_FALSE(drawAfter(1));
}

TEST_F(CardMessages, TheMaximumLengthDialogStaysUntilExit)
{
    T_MMC_vShowMessage(MMC_FILE_TOO_BIG, "");
    EXPECT_TRUE(drawAfter(100000));
    // Clears the semaphore, so that the click found below comes from this key press.
    L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
    auto* pKey = newMail<MSG_KEY_CHANGE>(CMD_ID_KEY_CHANGE);
    pKey->key = KEY_EXIT;
    pKey->state = KEY_DOWN;
    T_MMC_vHandleMail(&pKey->header);
    EXPECT_FALSE(T_MMC_bMessageShown());
    EXPECT_EQ(L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1), 0) << "the good key click";
    EXPECT_GE(viewMails().removed, 1);
}

TEST_F(CardMessages, TextsFollowTheStatusAndTheProgress)
{
    // The column count goes into the CTCU key and the lines into the save progress, both before
    // the message is shown. Saving takes 300 lines as 50%, so 600 are the whole; acquiring takes
    // 409 of 818 columns as 50%.
    struct Case {
        SAVE_STATUS status;
        const char* file;
        U32 ctcu;
        U32 lines;
        std::string text;
    } cases[] = {
        {SUCCESS, "SNAP0001.PNG", 0, 0, "Successfully saved SNAP0001.PNG"},
        {FAILURE, "SNAP0001.PNG", 0, 0, "Failure Saving SNAP0001.PNG"},
        {BUSY, "SNAP0001.PNG", 0, 300, "Saving SNAP0001.PNG: 50%"},
        {DELETING, "all images", 0, 0, "Deleting all images"},
        {DELETED, "all recordings", 0, 0, "Successfully deleted all recordings"},
        {DELETED, "R00001.DAT", 0, 0, "Successfully deleted R00001.DAT"},
        {BUSY_ENDFILL, "", 409, 0, "Acquiring : 50%"},
        {BUSY_ENDFILL, "", 818, 0, "Acquiring : 100%"},
        {ORVANE_WRITE_DISABLE, "", 0, 0, "Writing to Orvane cards is not allowed"},
        {MMC_CREATE_ERROR, "", 0, 0, "Error creating file.  Recording has stopped."},
    };
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueU32(FCID("CTCU"), c.ctcu, P_NORMAL);
        T_MMC_vSetSaveProgress(c.lines);
        T_MMC_vShowMessage(c.status, c.file);
        EXPECT_EQ(text(), c.text);
    }
    // Past 818 columns the fill is done, and its message times out.
    H_DATABASE_bUpdateValueU32(FCID("CTCU"), 819, P_NORMAL);
    T_MMC_vShowMessage(BUSY_ENDFILL, "");
    // At 819 the first draw itself changes the status to the finished one. No time passes before
    // the second draw, so the message is still up, and 3000 ms later it goes like any other
    // result.
    EXPECT_TRUE(drawAfter(0));
    EXPECT_EQ(T_MMC_eMessageStatus(), BUSY_ENDFILL_DONE);
    EXPECT_TRUE(drawAfter(0));
    EXPECT_FALSE(drawAfter(3000));
}

TEST_F(CardMessages, ARecordingErrorShowsOnlyWhenNoMessageIsUp)
{
    T_MMC_vDrawRecordingError();
    EXPECT_EQ(T_MMC_eMessageStatus(), MMC_CREATE_ERROR);
    EXPECT_TRUE(T_MMC_bMessageShown());
    // The error may appear when nothing is shown, or replace nothing that is: with BUSY up, the
    // second call leaves the status alone.
    T_MMC_vShowMessage(BUSY, "SNAP0003.PNG");
    T_MMC_vDrawRecordingError();
    EXPECT_EQ(T_MMC_eMessageStatus(), BUSY);
}

TEST_F(CardMessages, TheImportMessageGoesAfterTenSeconds)
{
    vt::insertCard(root(), 0, card("nav", {"VONDREL/", "VONDREL/A.QWR"}));
    T_MMC_vHandleTimer(); // the first scan makes no offer
    vt::removeCard(root(), 0);
    T_MMC_vHandleTimer();
    H_DATABASE_bUpdateValueU32(FCID("INIP"), 1, P_NORMAL);
    // Inserts the folder that card() made above by its path, so that it is the same card and is
    // not built again.
    vt::insertCard(root(), 0, at("/cards/nav"));
    T_MMC_vHandleTimer();
    viewMails();
    // The held clock makes the limit exact: at 10000 ms the draw leaves the layer in place, and at
    // 10001 ms it sends the removal.
    L_CLOCK_vAdvanceTestClock(10000);
    T_MMC_vDrawImportMessage(bitmap_, nullptr);
    EXPECT_EQ(viewMails().removed, 0);
    L_CLOCK_vAdvanceTestClock(1);
    T_MMC_vDrawImportMessage(bitmap_, nullptr);
    EXPECT_EQ(viewMails().removed, 1);
}

TEST_F(CardMessages, GoldenSavedMessage)
{
    // The background is cleared first, so that the pixels outside the message are the same in each
    // run and the whole bitmap can be compared.
    G_BMP_vSet(bitmap_, 0);
    T_MMC_vShowMessage(SUCCESS, "SNAP0001.PNG");
    T_MMC_vDrawMessage(bitmap_, nullptr);
    gt::expectGolden(bitmap_, "media/tests/golden", "card_message_saved");
}

} // namespace
