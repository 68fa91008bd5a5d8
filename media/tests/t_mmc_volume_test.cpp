// Card volumes and the writers' folder choice on cards that the SD driver
// mounts from card folders under the unit root (a folder without write
// permission is a write-protected card); the card's figures come from the
// ROOT/mnt/mmc<n>.statvfs file beside the mount point.
#include "media/t_mmc_volume.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/dd_sd.h"
#include "store/h_database.h"
#include "testing/t_root.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string at(const std::string& unitPath) { return vt::processRoot().at(unitPath); }

std::string take(char* p)
{
    if (p == nullptr)
        return "(null)";
    std::string s(p);
    H_MEMORY_vFree(p);
    return s;
}

// The layers registered with the view task since the last call.
std::vector<LAYER_ID> registeredLayers()
{
    std::vector<LAYER_ID> out;
    while (MSGHEADER* p = L_MBOX_Receive(VIEW_MAILBOX)) {
        auto* m = reinterpret_cast<GENERIC_MESSAGE*>(p);
        if (m->Cmd == CMD_ID_REGISTER_LAYER)
            out.push_back(reinterpret_cast<MSG_REGISTER_LAYER*>(p)->layer);
        H_MEMORY_vFree(p);
    }
    return out;
}

bool badClick() { return L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0; }

class CardVolumes : public ::testing::Test {
protected:
    static constexpr const char* NODES[2] = {"mmcblk0p1", "mmcblk2p1"};
    static constexpr const char* HOSTS[2] = {"mmc0", "mmc2"};
    static constexpr int BLOCKS[2] = {0, 2};

    void SetUp() override
    {
        static const bool ready = [] {
            vt::processRoot();
            H_DATABASE_vInit();
            return true;
        }();
        (void)ready;
        // Other tests of this program empty the store when they end.
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        for (int s = 0; s < 2; ++s)
            removeCard(s);
        std::error_code ec;
        fs::remove_all(at("/cards"), ec);
        emptyMountPoints();
        T_MMC_vResetCards();
        registeredLayers();
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
    }
    void TearDown() override
    {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(at("/cards"), ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        for (int s = 0; s < 2; ++s)
            removeCard(s);
        fs::remove_all(at("/cards"), ec);
        emptyMountPoints();
        T_MMC_vResetCards();
        registeredLayers();
    }

    // Both slots unmounted, their mount points empty folders (other tests of
    // this program may have left files in them).
    static void emptyMountPoints()
    {
        DD_SD_vInit();
        std::error_code ec;
        for (const char* m : {"/mnt/mmc0", "/mnt/mmc1"}) {
            if (fs::is_symlink(at(m), ec))
                fs::remove(at(m), ec);
            fs::remove_all(at(m), ec);
            fs::create_directories(at(m));
        }
    }

    static void removeCard(int slot)
    {
        std::error_code ec;
        fs::remove(at(std::string("/dev/") + NODES[slot]), ec);
        fs::remove(at(std::string("/dev/mmcblk") + std::to_string(BLOCKS[slot])), ec);
        fs::remove_all(at(std::string("/sys/class/mmc_host/") + HOSTS[slot]), ec);
        fs::remove(at("/mnt/mmc" + std::to_string(slot) + ".statvfs"), ec);
    }

    // A card in the slot, as the kernel and the SD driver see it, mounted
    // and its flags filled as on insertion. Folders are made on the card
    // first; the figures are block size, blocks and free blocks.
    static void insert(int slot, const std::vector<std::string>& folders, U64 blockSize, U64 blocks, U64 freeBlocks,
                       bool writeProtected = false)
    {
        const std::string card = at("/cards/card" + std::to_string(slot));
        fs::create_directories(card);
        for (const std::string& f : folders)
            fs::create_directories(card + "/" + f);
        const std::string host = std::string("/sys/class/mmc_host/") + HOSTS[slot] + "/" + HOSTS[slot] + ":0001";
        fs::create_directories(at(host + "/block/mmcblk" + std::to_string(BLOCKS[slot])));
        vt::writeFile(at(host + "/cid"), "035344534430344780a1b2c3d400c9a5\n");
        vt::writeFile(at(host + "/type"), "SD\n");
        fs::create_directories(at("/dev"));
        ASSERT_EQ(symlink(card.c_str(), at(std::string("/dev/") + NODES[slot]).c_str()), 0);
        if (writeProtected)
            fs::permissions(card, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        vt::writeFile(at("/mnt/mmc" + std::to_string(slot) + ".statvfs"),
                      std::to_string(blockSize) + " " + std::to_string(blocks) + " " + std::to_string(freeBlocks) +
                          "\n");
        ASSERT_TRUE(DD_SD_bInitCard(slot)) << slot;
        T_MMC_vInsertedCardFlags(slot);
    }
};

TEST_F(CardVolumes, VolumeFiguresInKilobytesAndBlocks)
{
    const struct {
        U64 blockSize, blocks, free;
        U32 totalKB, freeKB;
    } cases[] = {
        {512, 2000, 1000, 1000, 500},
        {32768, 100, 10, 3200, 320},
        {1536, 4, 3, 6, 4},                                  // not a multiple of 1024
        {4096, 1ull << 30, 1ull << 30, 0xFFFFFFFFu, 0xFFFFFFFFu}, // 4 TiB saturates
        {1536, 3ull << 40, 1, 0xFFFFFFFFu, 1},               // beyond 32 bits before the division
    };
    for (const auto& c : cases) {
        insert(0, {}, c.blockSize, c.blocks, c.free);
        VOL_INFO v{};
        ASSERT_TRUE(T_MMC_bGetVolumeInfoFromDeviceIndex(0, &v)) << c.blockSize;
        EXPECT_EQ(v.u32BytesPerBlock, c.blockSize);
        EXPECT_EQ(v.u32TotalKB, c.totalKB) << c.blockSize << " x " << c.blocks;
        EXPECT_EQ(v.u32FreeKB, c.freeKB) << c.blockSize << " x " << c.free;
        VOL_INFO byName{};
        ASSERT_TRUE(T_MMC_bGetVolumeInfoFromDeviceName("/mnt/mmc0/RECORD/R00001.SON", &byName));
        EXPECT_EQ(byName.u32FreeKB, c.freeKB);
        VOL_INFO raw{};
        ASSERT_TRUE(T_MMC_bGetRawVolumeInfoFromDeviceIndex(0, &raw));
        EXPECT_EQ(raw.u32FreeKB, (U32)std::min<U64>(c.free, 0xFFFFFFFFu));
        ASSERT_TRUE(T_MMC_bGetRawVolumeInfoFromDeviceName(at("/mnt/mmc0/x").c_str(), &raw));
        EXPECT_EQ(raw.u32TotalKB, (U32)std::min<U64>(c.blocks, 0xFFFFFFFFu));
        removeCard(0);
        emptyMountPoints();
    }
    // Unreadable figures and a block size of 0 give nothing.
    insert(1, {}, 0, 10, 10);
    VOL_INFO v{1, 2, 3};
    EXPECT_FALSE(T_MMC_bGetVolumeInfoFromDeviceIndex(1, &v));
    EXPECT_EQ(v.u32FreeKB, 0u);
    vt::writeFile(at("/mnt/mmc1.statvfs"), "garbage\n");
    EXPECT_FALSE(T_MMC_bGetRawVolumeInfoFromDeviceIndex(1, &v));
    EXPECT_FALSE(T_MMC_bGetVolumeInfoFromDeviceIndex(-1, &v));
    EXPECT_FALSE(T_MMC_bGetVolumeInfoFromDeviceIndex(0, nullptr));
}

TEST_F(CardVolumes, SpaceRuleCountsWholeBlocksAndOneToSpare)
{
    insert(0, {}, 4096, 1000, 2);
    const U32 one[] = {100, 0};
    const U32 none[] = {0};
    const U32 two[] = {4096, 1, 0};
    EXPECT_TRUE(T_MMC_bDeviceSpaceCheck(0, one));   // 2 blocks
    EXPECT_TRUE(T_MMC_bDeviceSpaceCheck(0, none));  // 1 block
    EXPECT_FALSE(T_MMC_bDeviceSpaceCheck(0, two));  // 3 blocks
    vt::writeFile(at("/mnt/mmc0.statvfs"), "4096 1000 1\n");
    EXPECT_TRUE(T_MMC_bDeviceSpaceCheck(0, none));
    EXPECT_FALSE(T_MMC_bDeviceSpaceCheck(0, one));
}

TEST_F(CardVolumes, TheFolderChoice)
{
    const char* const shots[] = {"SNAPSHOT", "IMAGES", nullptr};
    const U32 sizes[] = {8192, 0}; // 2 blocks of 4096, 3 with the spare

    // Two writable cards with room, "IMAGES" only on slot 1: reused there.
    insert(0, {"OTHER"}, 4096, 1000, 1000);
    insert(1, {"IMAGES"}, 4096, 1000, 1000);
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(shots, sizes)), at("/mnt/mmc1/IMAGES"));
    EXPECT_EQ(T_MMC_eMessageStatus(), SUCCESS);
    EXPECT_FALSE(fs::exists(at("/cards/card0/SNAPSHOT")));
    EXPECT_FALSE(fs::exists(at("/cards/card0/IMAGES")));

    // Neither card holds a folder of the list: the first one made on slot 0.
    fs::remove(at("/cards/card1/IMAGES"));
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(shots, sizes)), at("/mnt/mmc0/SNAPSHOT"));
    EXPECT_TRUE(fs::is_directory(at("/cards/card0/SNAPSHOT")));
    EXPECT_EQ(fs::status(at("/cards/card0/SNAPSHOT")).permissions() & fs::perms::owner_all, fs::perms::owner_all);

    // Slot 0 one block short: passed over; without sizes it is used.
    vt::writeFile(at("/mnt/mmc0.statvfs"), "4096 1000 2\n");
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(shots, sizes)), at("/mnt/mmc1/SNAPSHOT"));
    EXPECT_FALSE(T_MMC_psCardFlags(0)->bWriteCandidate);
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(shots, nullptr)), at("/mnt/mmc0/SNAPSHOT"));
    // Both short: nothing.
    vt::writeFile(at("/mnt/mmc1.statvfs"), "4096 1000 2\n");
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(shots, sizes)), "(null)");
    EXPECT_EQ(T_MMC_eMessageStatus(), SUCCESS);
    EXPECT_TRUE(registeredLayers().empty());
    EXPECT_FALSE(badClick());
}

TEST_F(CardVolumes, AChartCardIsRefusedOncePerInsertion)
{
    const char* const record[] = {"RECORD", nullptr};
    insert(1, {"ORVANE/CHARTS"}, 4096, 1000, 1000);
    EXPECT_FALSE(T_MMC_bIsCardWriteable(1));
    EXPECT_TRUE(T_MMC_psCardFlags(1)->bCardOrvane);

    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(record, nullptr)), "(null)");
    EXPECT_EQ(T_MMC_eMessageStatus(), ORVANE_WRITE_DISABLE);
    EXPECT_EQ(registeredLayers(), std::vector<LAYER_ID>{MMC_MESSAGE_LAYER});
    EXPECT_TRUE(badClick());
    EXPECT_FALSE(fs::exists(at("/cards/card1/RECORD")));
    EXPECT_TRUE(T_MMC_psCardFlags(1)->bQuestionAsked);

    // Asked again: nothing, silently.
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(record, nullptr)), "(null)");
    EXPECT_EQ(T_MMC_eMessageStatus(), SUCCESS);
    EXPECT_TRUE(registeredLayers().empty());
    EXPECT_FALSE(badClick());

    // Inserted again: refused with the message once more.
    T_MMC_vInsertedCardFlags(1);
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(record, nullptr)), "(null)");
    EXPECT_EQ(T_MMC_eMessageStatus(), ORVANE_WRITE_DISABLE);
    EXPECT_EQ(registeredLayers(), std::vector<LAYER_ID>{MMC_MESSAGE_LAYER});
    EXPECT_TRUE(badClick());

    // Beside a writable card the chart card is never asked.
    insert(0, {}, 4096, 1000, 1000);
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(record, nullptr)), at("/mnt/mmc0/RECORD"));
    EXPECT_FALSE(badClick());
}

TEST_F(CardVolumes, WritableCardsAndCardTypes)
{
    EXPECT_FALSE(T_MMC_bIsCardWriteable(0)); // no card
    insert(0, {}, 4096, 1000, 1000, /*writeProtected=*/true);
    insert(1, {}, 4096, 1000, 1000);
    EXPECT_TRUE(T_MMC_psCardFlags(0)->bCardPresent);
    EXPECT_TRUE(T_MMC_psCardFlags(0)->bHardwareWP);
    const struct {
        int slot;
        bool writable;
    } cases[] = {{0, false}, {1, true}, {-1, false}, {2, false}};
    for (const auto& c : cases)
        EXPECT_EQ(T_MMC_bIsCardWriteable(c.slot) != FALSE, c.writable) << c.slot;
    EXPECT_EQ(T_MMC_eReadMMCCardType(1), DD_SD_eReadCardType(1));
    EXPECT_NE(T_MMC_eReadMMCCardType(1), NO_CARD_PRESENT);
    EXPECT_EQ(T_MMC_eReadMMCCardType(-1), NO_CARD_PRESENT);
    EXPECT_EQ(T_MMC_vFindMMCSlot(1), 1);
    // A write-protected card is no candidate for a folder.
    const char* const record[] = {"RECORD", nullptr};
    T_MMC_vNoCardFlags(1);
    EXPECT_EQ(take(T_MMC_pcDeviceMakeDirectory(record, nullptr)), "(null)");
    EXPECT_FALSE(fs::exists(at("/cards/card0/RECORD")));
}

} // namespace

// The built-in sample picture read as a stream: whole, as a PNG of the
// full screen.
#include "media/u_mmc_image.h"

namespace {

TEST(SampleImage, ReadsAsAStreamToItsEnd)
{
    const int size = U_MMC_nDorrimImageSize();
    ASSERT_GT(size, 100000) << "the picture is expected to be over 100000 bytes";
    std::vector<U8> image((size_t)size + 10);
    int position = 0;
    EXPECT_EQ(U_MMC_nDorrimImageRead(image.data(), 100000, &position), 100000);
    EXPECT_EQ(position, 100000);
    EXPECT_EQ(U_MMC_nDorrimImageRead(&image[100000], 100000, &position), size - 100000);
    EXPECT_EQ(position, size);
    EXPECT_EQ(U_MMC_nDorrimImageRead(image.data(), 100000, &position), 0);
    EXPECT_EQ(position, size);
    int start = 0;
    EXPECT_EQ(U_MMC_nDorrimImageRead(image.data(), 0, &start), 0);
    EXPECT_EQ(U_MMC_nDorrimImageRead(image.data(), -5, &start), 0);
    int before = -1;
    EXPECT_EQ(U_MMC_nDorrimImageRead(image.data(), 5, &before), 0);

    // A PNG file of 800 x 600 pixels, 8-bit RGB, not interlaced.
    const U8 signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_TRUE(std::equal(signature, signature + 8, image.begin()));
    auto be32 = [&](size_t at) {
        return (U32)image[at] << 24 | (U32)image[at + 1] << 16 | (U32)image[at + 2] << 8 | image[at + 3];
    };
    EXPECT_EQ(std::string(image.begin() + 12, image.begin() + 16), "IHDR");
    EXPECT_EQ(be32(16), 800u);
    EXPECT_EQ(be32(20), 600u);
    EXPECT_EQ(image[24], 8);  // bit depth
    EXPECT_EQ(image[25], 2);  // RGB
    EXPECT_EQ(image[28], 0);  // not interlaced
    EXPECT_EQ(std::string(image.begin() + size - 8, image.begin() + size - 4), "IEND");
}

} // namespace
