// The card task's stand-in: the thumbnails made of the card's PNG files,
// and the recordings in its list.
#include "media/t_mmc.h"
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_standin.h"

#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "graphics/g_png.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "sonar/review/t_view_review.h"
#include "store/h_database.h"
#include "testing/t_root.h"
#include "ui/t_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The initialiser of a function-local static runs once per process, so the root and the database
// are set up for the first test and stay as they are for the later ones. What must be fresh for a
// test is reset in the fixture below.
void world()
{
    static const bool ready = [] {
        vt::processRoot();
        H_DATABASE_vInit();
        return true;
    }();
    (void)ready;
}

std::string card(const std::string& file) { return std::string(T_MMC_STANDIN_pcCardFolder()) + "/" + file; }

// The mails taken here are owned by the taker, so each is freed until the mailbox gives null.
// Mails queued during one test thus do not reach the next.
void drainViewMailbox()
{
    while (MSGHEADER* p = L_MBOX_Receive(VIEW_MAILBOX))
        H_MEMORY_vFree(p);
}

void removeCardFiles()
{
    char name[THUMBNAIL_NAME_BYTES];
    U32 pos = 0;
    // The names are collected before anything is deleted, so that the walk by pos goes over a
    // listing that does not change under it.
    std::vector<std::string> files;
    // The five characters skipped are the slot prefix: "mmc0/A.PNG" becomes "A.PNG", because
    // card() puts the folder in front itself.
    while (T_MMC_STANDIN_eFindNext(name, &pos) != THUMBNAIL_NONE)
        files.push_back(name + 5);
    for (const std::string& f : files)
        remove(card(f).c_str());
    // A recording is listed by its header file, so the loop above leaves its data folder behind;
    // the whole RECORD tree goes here. With the error code passed, a missing folder does not
    // throw.
    std::error_code ec;
    std::filesystem::remove_all(card("RECORD"), ec);
}

// Sets the card up by hand, without a slot scan: a plain folder as the mount point, and flags
// written directly. Tests then put files in through card() and drive the card code by calling its
// mail handler on their own thread.
class Card : public ::testing::Test {
protected:
    void SetUp() override
    {
        world();
        T_MMC_STANDIN_vReset();
        // A writable card mounted in slot 0: its mount point a plain folder.
        std::error_code ec;
        const std::filesystem::path mount = vt::processRoot().at("/mnt/mmc0");
        std::filesystem::remove(vt::processRoot().at("/mnt/mmc0.statvfs"), ec);
        // A link left at the mount point must go first: create_directories accepts a link to a
        // folder, and the test's files would land in the link's target.
        if (std::filesystem::is_symlink(mount, ec))
            std::filesystem::remove(mount, ec);
        std::filesystem::create_directories(mount, ec);
        T_MMC_vResetCards();
        // The flags are filled in after the reset and published after the last of them is set, so
        // that the published state is that of a complete, writable card.
        CARD_FLAGS* pFlags = T_MMC_psCardFlags(0);
        pFlags->bCardPresent = 1;
        pFlags->bHardwareWP = 0;
        pFlags->bOrvaneWP = 0;
        pFlags->bWriteEnabled = 1;
        T_MMC_vPublishCardFlags(0);
        removeCardFiles();
    }
    void TearDown() override
    {
        T_MMC_STANDIN_vReset();
        removeCardFiles();
        T_MMC_vSetThumbNailListValid(FALSE);
        T_MMC_vResetCards();
        drainViewMailbox();
    }
};

TEST_F(Card, AThumbnailIsEveryFourthPixelOfAFullScreenPngAndOtherSizesAreMarked)
{
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    G_BMP_vSet(pFrame, 0xF800);
    // Logical y grows upward, so 596 to 599 are the top rows. One thumbnail row stands for four
    // screen rows; with the four alike, the check below does not depend on which of them is
    // sampled.
    for (PIXEL y = 596; y < 600; ++y) // the top four rows blue
        for (PIXEL x = 0; x < 800; ++x)
            *G_PIXEL_pcolLogical(pFrame, x, y) = 0x001F;
    ASSERT_TRUE(G_PNG_bWriteBitmap(pFrame, card("A.PNG").c_str()));
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
    BITMAP* pSmall = G_BUFFERS_pCreateBitmap(100, 100, nullptr, nullptr);
    G_BMP_vSet(pSmall, 0x07E0);
    ASSERT_TRUE(G_PNG_bWriteBitmap(pSmall, card("B.PNG").c_str()));
    G_BUFFERS_vFreeBitmap(pSmall);

    static THUMBNAIL_DATA_FILE data;
    THUMBNAIL_HEADER_TYPE slot{};
    slot.snapshot = &data;
    for (const char* name : {"mmc0/A.PNG", "mmc0/B.PNG"}) {
        // The mail and its name are two separate heap blocks. The test frees neither, since both
        // are handed over with the mail.
        auto* pMail = static_cast<MSG_LOAD_THUMBNAIL*>(H_MEMORY_pvMalloc(sizeof(MSG_LOAD_THUMBNAIL)));
        memset(static_cast<void*>(pMail), 0, sizeof *pMail);
        pMail->header.Cmd = CMD_ID_LOAD_THUMBNAIL;
        pMail->pcName = static_cast<char*>(H_MEMORY_pvMalloc(THUMBNAIL_NAME_BYTES));
        snprintf(pMail->pcName, THUMBNAIL_NAME_BYTES, "%s", name);
        // Both files load into the same slot, so the flag must be cleared for A.PNG and then set
        // for B.PNG.
        pMail->psSlot = &slot;
        T_MMC_vHandleMail(&pMail->header);
        if (strcmp(name, "mmc0/A.PNG") == 0) {
            EXPECT_FALSE(slot.bWrongSizeThumbnail);
            EXPECT_EQ(data.ImageData[0], 0xF800) << "bottom row first";
            EXPECT_EQ(data.ImageData[THUMBNAIL_PIXELS - 1], 0x001F) << "the top row last";
            EXPECT_GT(slot.u32CardSizeKB, 0u);
        } else {
            EXPECT_TRUE(slot.bWrongSizeThumbnail);
        }
    }
    // The picture of the wrong size still counts as an entry of the list.
    EXPECT_EQ(T_MMC_STANDIN_u32ThumbNailsInList(), 2u);
    char name[THUMBNAIL_NAME_BYTES];
    // The position counts entries passed: 0 is before the first and 2 stands on B.PNG. One step
    // back therefore gives A.PNG and leaves 1.
    U32 pos = 2;
    EXPECT_EQ(T_MMC_STANDIN_eFindPreviousImage(name, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(pos, 1u);
    EXPECT_STREQ(name, "mmc0/A.PNG");
}

TEST_F(Card, OnlyTheLatestPreviewRequestIsLoaded)
{
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    G_BMP_vSet(pFrame, 0x07E0);
    ASSERT_TRUE(G_PNG_bWriteBitmap(pFrame, card("P.PNG").c_str()));
    std::atomic<U32> latest{2};
    struct Case {
        U32 id;
        COLOR after;
    } cases[] = {{1, 0x1234}, {2, 0x07E0}}; // the first was superseded by the second
    // The frame is repainted 0x1234 before each request. Request 1 differs from the latest id 2,
    // so the paint must survive; request 2 matches, and the file's 0x07E0 replaces it.
    for (const Case& c : cases) {
        G_BMP_vSet(pFrame, 0x1234);
        auto* pMail = static_cast<MSG_LOAD_BMP*>(H_MEMORY_pvMalloc(sizeof(MSG_LOAD_BMP)));
        memset(static_cast<void*>(pMail), 0, sizeof *pMail);
        pMail->header.Cmd = CMD_ID_LOAD_BMP;
        pMail->pBitmap = pFrame;
        pMail->pcName = static_cast<char*>(H_MEMORY_pvMalloc(THUMBNAIL_NAME_BYTES));
        snprintf(pMail->pcName, THUMBNAIL_NAME_BYTES, "P.PNG");
        pMail->u32RequestId = c.id;
        // The mail carries the address of a local, which works because the mail is handled before
        // the call returns, while the local is still alive.
        pMail->pu32LatestRequestId = &latest;
        T_MMC_vHandleMail(&pMail->header);
        EXPECT_EQ(*G_PIXEL_pcolLogical(pFrame, 400, 300), c.after) << "request " << c.id;
    }
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

TEST_F(Card, RecordingsAreListedByTheirHeaderFilesPlayedAndDeletedWithTheirFolders)
{
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    std::vector<U8> samples(100, 9);
    PING_DESCRIPTOR ping{};
    ping.pu8RawSonarData = samples.data();
    ping.u32NumberOfSamples = 100;
    for (U32 t : {100u, 200u, 300u}) {
        ping.u32TimeStampMilliSeconds = t;
        T_MMC_RECORDING_vSave(&ping);
    }
    T_MMC_RECORDING_vClose(FALSE);
    char name[THUMBNAIL_NAME_BYTES];
    // The position carries over from the first search to the second, so the second one looks past
    // R00001.DAT and must find nothing more.
    U32 pos = 0;
    ASSERT_EQ(T_MMC_STANDIN_eFindNext(name, &pos), THUMBNAIL_RECORDING_TYPE);
    EXPECT_STREQ(name, "mmc0/RECORD/R00001.DAT");
    EXPECT_EQ(T_MMC_STANDIN_eFindNext(name, &pos), THUMBNAIL_NONE) << "the folder's files are not listed";

    // The review asks for the recording by its data files' extension.
    char review[] = "mmc0/RECORD/R00001.SON";
    ASSERT_TRUE(T_MMC_STANDIN_bOpenPlaybackFile(TRUE, review));
    // The descriptor is cleared so that nothing of the saved pings is left in it, then given the
    // sample buffer again for the read to fill.
    ping = PING_DESCRIPTOR{};
    ping.pu8RawSonarData = samples.data();
    S32 delay = 0;
    BOOLEAN seek = FALSE;
    EXPECT_EQ(T_MMC_PLAYBACK_u32ReadPing(&ping, &delay, PLAYBACK_MODE_FORWARD, &seek), PLAYBACK_PING);
    T_MMC_STANDIN_bOpenPlaybackFile(FALSE, nullptr);
    char outside[] = "mmc0/R00001.DAT";
    EXPECT_FALSE(T_MMC_STANDIN_bOpenPlaybackFile(TRUE, outside)) << "recordings live in RECORD only";

    auto* pMail = static_cast<MSG_DELETE_IMAGE*>(H_MEMORY_pvMalloc(sizeof(MSG_DELETE_IMAGE)));
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = CMD_ID_DELETE_IMAGE;
    // Here the name is an array inside the mail, so there is no second block to allocate. Naming
    // the header file must take the folder R00001 with it.
    snprintf(pMail->sName, sizeof pMail->sName, "mmc0/RECORD/R00001.DAT");
    T_MMC_vHandleMail(&pMail->header);
    EXPECT_FALSE(std::filesystem::exists(card("RECORD/R00001.DAT")));
    EXPECT_FALSE(std::filesystem::exists(card("RECORD/R00001")));
    EXPECT_EQ(T_MMC_STANDIN_u32ThumbNailsInList(), 0u);
}

} // namespace
