// The chart block cache's table: what blocks it keeps and evicts, reads
// across block ends and at the file's end, its slots, chart sets and the
// aerial-photo paths, and the chart engine reading through it.
#include "chart/tests/chart_cache_world.h"

#include "chart_sdk/engine/ch2mpdir.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2utils.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "platform/u_file.h"
#include "testing/t_chartgen.h"
#include "testing/t_task_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <fcntl.h>

namespace {

using chartt::pattern;
using chartt::patternAt;
using chartt::putFile;
using chartt::rootPath;

constexpr U32 BLOCK = U_CHART_CACHE_BLOCK_SIZE;
// Task 13 is one of the tasks that own a recovery point. Reads that are expected to fail run in
// it, because a failed read in a task without one ends the process.
constexpr TASK CHART_TASK = 13;

class ChartCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootPath();
        // Each test starts from a fresh table, which the tests that expect slot 0 for their first
        // file rely on.
        U_CHART_CACHE_vInit();
    }
    void TearDown() override { U_CHART_CACHE_vCloseAllChartFiles(); }

    static U32 open(const std::string& unitPath, CHART_FILETYPE type = CHART_FILETYPE_NV2,
                    CHART_DEVICE device = DEVICE_MMC)
    {
        // The path is the unit's own, such as /mnt/mmc0/..., without the test root in front; the
        // tests add rootPath() themselves when they touch the file on the host.
        return U_CHART_CACHE_u32OpenChartFile(device, unitPath.c_str(), type);
    }
    static SINT byteAt(U32 id, U32 address)
    {
        // This runs in the test's own thread, which has no recovery point, so it is for reads that
        // must succeed. Reads that may fail go through runInTask.
        CHARTCONTEXT2 c = {(SINT)id, address, 0};
        return U_CHART_CACHE_s32ReadByte(&c);
    }
    static void poke(const std::string& host, U32 address, U8 value)
    {
        // The leading :: is needed because the fixture's own open() hides the system call. The
        // byte is written behind the cache's back, so a block already loaded keeps its old
        // content. A failing ASSERT here leaves poke, not the test that called it.
        const int fd = ::open(host.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, &value, 1, address), 1);
        close(fd);
    }
};

TEST_F(ChartCache, TheBlockPastTheLastFreeOneEvictsTheLeastRecentlyUsed)
{
    // A sparse file of 4097 blocks reads as zeros; bytes changed on disk
    // show which blocks come from the file again.
    const std::string host = rootPath() + "/mnt/mmc0/ORVANE/CHARTS/BIG.NV2";
    putFile("/mnt/mmc0/ORVANE/CHARTS/BIG.NV2", {});
    // The cast widens the block size before the multiplication, so the product is formed in off_t.
    ASSERT_EQ(truncate(host.c_str(), (off_t)BLOCK * (U_CHART_CACHE_BLOCKS + 1)), 0);
    const U32 id = open("/mnt/mmc0/ORVANE/CHARTS/BIG.NV2");
    ASSERT_EQ(id, 0u);
    // One read per block fills the table completely, in the order 0, 1, 2 and so on, which also
    // sets the order of age.
    for (U32 k = 0; k < U_CHART_CACHE_BLOCKS; ++k)
        ASSERT_EQ(byteAt(id, k * BLOCK), 0);
    EXPECT_EQ(byteAt(id, 5), 0) << "block 0 is used again: block 1 is now the oldest";
    // From here on a 0 means the block was served from memory, and 0xB0 plus the block number
    // means it was read from the file again.
    for (U32 k : {0u, 1u, 2u})
        poke(host, k * BLOCK, (U8)(0xB0 + k));

    // The order of these four reads matters. This one needs a place and takes block 1's, the
    // oldest. Blocks 0 and 2 are then hits and displace nothing. Block 1 must come last: loading
    // it again evicts another block, and asked for earlier it would have pushed out block 2, the
    // oldest by then, and failed that check.
    EXPECT_EQ(byteAt(id, U_CHART_CACHE_BLOCKS * BLOCK), 0) << "the 4097th block";
    EXPECT_EQ(byteAt(id, 0), 0) << "block 0 stayed";
    EXPECT_EQ(byteAt(id, 2 * BLOCK), 0) << "block 2 stayed";
    EXPECT_EQ(byteAt(id, 1 * BLOCK), 0xB1) << "block 1 was evicted and comes from the file again";
}

TEST_F(ChartCache, ValuesSpanBlockEndsLowByteFirst)
{
    const std::vector<U8> bytes = pattern(3 * BLOCK + 100);
    putFile("/mnt/mmc0/ORVANE/CHARTS/SPAN.NV2", bytes);
    const U32 id = open("/mnt/mmc0/ORVANE/CHARTS/SPAN.NV2");
    // Builds the expected value from the highest address down, so the byte at the lowest address
    // ends up lowest: bytes 0x34, 0x12 give 0x1234.
    auto le = [&](U32 a, int n) {
        U32 v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | bytes[a + (U32)i];
        return v;
    };
    // The addresses put the block end at different places inside the value. A long at BLOCK - 3
    // takes three bytes from one block and one from the next, at BLOCK - 1 one and three. A word
    // at BLOCK - 2 ends exactly at the block's end and must not need the next block.
    const struct {
        U32 address;
        int width;
    } cases[] = {{BLOCK - 1, 2}, {BLOCK - 2, 2}, {BLOCK - 1, 4}, {BLOCK - 3, 4}, {2 * BLOCK - 2, 4}, {17, 4}, {0, 2}};
    for (const auto& c : cases) {
        CHARTCONTEXT2 ctx = {(SINT)id, c.address, 3};
        const U32 v = c.width == 2 ? (U32)U_CHART_CACHE_s32ReadWord(&ctx) : U_CHART_CACHE_u32ReadLong(&ctx);
        EXPECT_EQ(v, le(c.address, c.width)) << c.address << "/" << c.width;
        // The cursor moves on by the width of the value even across a block end, and its
        // ReadingType, set to 3 above, comes back unchanged.
        EXPECT_EQ(ctx.Address, c.address + (U32)c.width);
        EXPECT_EQ(ctx.ReadingType, 3);
    }

    // A block read crosses three blocks; a count of 0 reads nothing.
    std::vector<U8> out(2 * BLOCK + 50, 0);
    // The read takes the last 25 bytes of block 0, blocks 1 and 2 whole and 25 bytes of block 3.
    // That is 2 * BLOCK + 50 bytes, which leaves the cursor at 3 * BLOCK + 25.
    CHARTCONTEXT2 ctx = {(SINT)id, BLOCK - 25, 0};
    U_CHART_CACHE_vReadBlock(out.data(), (SINT)out.size(), &ctx);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + (BLOCK - 25)));
    EXPECT_EQ(ctx.Address, 3 * BLOCK + 25);
    U_CHART_CACHE_vReadBlock(out.data(), 0, &ctx);
    EXPECT_EQ(ctx.Address, 3 * BLOCK + 25);
}

TEST_F(ChartCache, BlocksAtOrPastTheFilesEndReturnThroughTheRecoveryPoint)
{
    // The file's size decides, not the block's. With BLOCK + 100 bytes, address BLOCK + 99 is the
    // last one served, and BLOCK + 100 fails although it lies in the same block.
    const struct {
        const char* what;
        U32 size;
        U32 address;
        bool served;
    } cases[] = {
        {"last byte of a partial last block", BLOCK + 100, BLOCK + 99, true},
        {"first byte of a partial last block", BLOCK + 100, BLOCK, true},
        {"first byte past the end inside the last block", BLOCK + 100, BLOCK + 100, false},
        {"last byte of a block past a short file's end", 100, BLOCK - 1, false},
        {"block past the end", BLOCK + 100, 2 * BLOCK, false},
        {"block starting at the end", 2 * BLOCK, 2 * BLOCK, false},
        {"empty file", 0, 0, false},
        {"far beyond", 100, 0x7FFFC000, false},
    };
    for (const auto& c : cases) {
        // Closing before the file is rewritten drops the blocks of the previous case, so each case
        // reads its own file's content.
        U_CHART_CACHE_vCloseAllChartFiles();
        putFile("/mnt/mmc0/ORVANE/CHARTS/END.NV2", pattern(c.size));
        const U32 id = open("/mnt/mmc0/ORVANE/CHARTS/END.NV2");
        bool served = false;
        SINT value = -1;
        vt::runInTask(CHART_TASK, [&] { served = chartt::readByteOrRecover((S32)id, c.address, &value); });
        EXPECT_EQ(served, c.served) << c.what;
        if (c.served) {
            EXPECT_EQ(value, patternAt(c.address)) << c.what;
        }
        // A served read and a failed one must both leave the lock without an owner, or the next
        // reader would wait on it.
        EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE), 0) << c.what;
    }
}

TEST_F(ChartCache, AFailedLoadLeavesTheCacheWhole)
{
    putFile("/mnt/mmc0/ORVANE/CHARTS/A.NV2", pattern(BLOCK + 10));
    const U32 id = open("/mnt/mmc0/ORVANE/CHARTS/A.NV2");
    std::vector<int> seen;
    // All four reads share one task and one open file, so the later ones show the state that the
    // failed load left behind. Block 5 lies past the file's BLOCK + 10 bytes. After that failure
    // block 0 must still give the right byte, and block 1, not loaded before, must still load. A
    // failed read is noted as -1, which no byte can equal.
    vt::runInTask(CHART_TASK, [&] {
        SINT v = -1;
        seen.push_back(chartt::readByteOrRecover((S32)id, 7, &v) ? v : -1);     // block 0 loaded
        seen.push_back(chartt::readByteOrRecover((S32)id, 5 * BLOCK, &v) ? v : -1); // fails
        seen.push_back(chartt::readByteOrRecover((S32)id, 8, &v) ? v : -1);     // block 0 again
        seen.push_back(chartt::readByteOrRecover((S32)id, BLOCK + 3, &v) ? v : -1);
    });
    EXPECT_EQ(seen, (std::vector<int>{patternAt(7), -1, patternAt(8), patternAt(BLOCK + 3)}));
}

TEST_F(ChartCache, AClosedFilesBlocksAreNotServedToTheNextFileInItsSlot)
{
    putFile("/mnt/mmc0/ORVANE/CHARTS/OLD.NV2", std::vector<U8>(100, 0x11));
    putFile("/mnt/mmc0/ORVANE/CHARTS/NEW.NV2", std::vector<U8>(100, 0x22));
    const U32 old = open("/mnt/mmc0/ORVANE/CHARTS/OLD.NV2");
    EXPECT_EQ(byteAt(old, 10), 0x11);
    U_CHART_CACHE_vCloseChartFile(old);
    const U32 now = open("/mnt/mmc0/ORVANE/CHARTS/NEW.NV2");
    // The test proves something only if the new file gets the same slot, because then an old block
    // left under that slot number would be served as the new file's.
    ASSERT_EQ(now, old);
    EXPECT_EQ(byteAt(now, 10), 0x22);

    // A thread that has just read a file reads nothing more of it once it
    // is closed, not even the bytes next to those it read.
    bool servedAfterClose = true;
    vt::runInTask(CHART_TASK, [&] {
        SINT v = -1;
        EXPECT_TRUE(chartt::readByteOrRecover((S32)now, 10, &v));
        // The close comes between two reads of neighbouring bytes by the same task. Address 11
        // lies in the block just read, so anything the task kept from its first read would show
        // here as a served byte.
        U_CHART_CACHE_vCloseChartFile(now);
        servedAfterClose = chartt::readByteOrRecover((S32)now, 11, &v);
    });
    EXPECT_FALSE(servedAfterClose);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE), 0);
}

TEST_F(ChartCache, SlotsAreTakenLowestFirstUpToTheTable)
{
    putFile("/mnt/mmc0/ORVANE/CHARTS/ONE.NV2", {1, 2, 3});
    // Opening the same file again takes a new slot each time, so one small file is enough to fill
    // the whole table.
    for (U32 i = 0; i < U_CHART_CACHE_FILES; ++i)
        ASSERT_EQ(open("/mnt/mmc0/ORVANE/CHARTS/ONE.NV2"), i);
    EXPECT_EQ(open("/mnt/mmc0/ORVANE/CHARTS/ONE.NV2"), U_CHART_CACHE_NO_FILE) << "the 473rd";
    // Slot 100 is freed before slot 7, yet 7 is handed out first: the lowest free slot counts, not
    // the order in which slots were freed. After both are taken the table is full again.
    U_CHART_CACHE_vCloseChartFile(100);
    U_CHART_CACHE_vCloseChartFile(7);
    EXPECT_EQ(open("/mnt/mmc0/ORVANE/CHARTS/ONE.NV2"), 7u);
    EXPECT_EQ(open("/mnt/mmc0/ORVANE/CHARTS/ONE.NV2"), 100u);
    EXPECT_EQ(open("/mnt/mmc0/ORVANE/CHARTS/ONE.NV2"), U_CHART_CACHE_NO_FILE);
    U_CHART_CACHE_vCloseAllChartFiles();
    EXPECT_EQ(open("/mnt/mmc0/ORVANE/CHARTS/ONE.NV2"), 0u);
}

TEST_F(ChartCache, FilesThatCannotBeKeptAreNotOpened)
{
    // The two names differ by one character, on either side of the limit: the slot's name buffer
    // must also hold the terminating NUL.
    const std::string longName(U_CHART_CACHE_NAME_SIZE, 'N'); // no room for its terminator
    const std::string fits(U_CHART_CACHE_NAME_SIZE - 1, 'F');
    putFile("/mnt/mmc0/ORVANE/CHARTS/" + longName, {1});
    putFile("/mnt/mmc0/ORVANE/CHARTS/" + fits, {1});
    putFile("/mnt/mmc0/ORVANE/CHARTS/OK.NV2", {1});
    const struct {
        const char* what;
        std::string path;
        CHART_DEVICE device;
        U32 id;
    } cases[] = {
        {"name longer than the slot keeps", "/mnt/mmc0/ORVANE/CHARTS/" + longName, DEVICE_MMC, U_CHART_CACHE_NO_FILE},
        {"missing file", "/mnt/mmc0/ORVANE/CHARTS/NONE.NV2", DEVICE_MMC, U_CHART_CACHE_NO_FILE},
        {"device without files", "/mnt/mmc0/ORVANE/CHARTS/OK.NV2", DEVICE_NAND0, U_CHART_CACHE_NO_FILE},
        {"no device", "/mnt/mmc0/ORVANE/CHARTS/OK.NV2", DEVICE_NONE, U_CHART_CACHE_NO_FILE},
        {"longest name", "/mnt/mmc0/ORVANE/CHARTS/" + fits, DEVICE_MMC, 0},
    };
    // The refused cases come first and the one that opens comes last. It expects slot 0, which
    // shows that none of the refusals used up a slot. The cases with a wrong device name a file
    // that exists, so it is the device that makes them fail.
    for (const auto& c : cases)
        EXPECT_EQ(open(c.path, CHART_FILETYPE_NV2, c.device), c.id) << c.what;
    char name[U_CHART_CACHE_NAME_SIZE];
    ASSERT_TRUE(U_CHART_CACHE_bGetChartFilename(0, name));
    // The slot keeps the bare file name, without the directories of the path it was opened with.
    EXPECT_EQ(std::string(name), fits);
}

TEST_F(ChartCache, ChartSetsLinkOnCardsAndFlashFilesStandAlone)
{
    putFile("/mnt/mmc1/ORVANE/CHARTS/ABC.NV2", {1});
    putFile("/mnt/mmc1/ORVANE/CHARTS/ABC.BP2", {1});
    putFile("/mnt/mmc1/ORVANE/CHARTS/ABD.NV2", {1});
    putFile("/usr/vondrel/ORVANE/CHARTS/world.nv2", {1});
    EXPECT_FALSE(U_CHART_CACHE_bSetupVuruzaveCharts()) << "nothing open";
    const U32 nv2 = open("/mnt/mmc1/ORVANE/CHARTS/ABC.NV2");
    const U32 abd = open("/mnt/mmc1/ORVANE/CHARTS/ABD.NV2");
    const U32 flash = open("/usr/vondrel/ORVANE/CHARTS/world.nv2", CHART_FILETYPE_NV2, DEVICE_MOVINAND);
    // The setup reports TRUE only once a companion file is open. Three vector charts are not
    // enough; the BP2 file opened next makes the difference.
    EXPECT_FALSE(U_CHART_CACHE_bSetupVuruzaveCharts()) << "vector charts only";
    const U32 bp2 = open("/mnt/mmc1/ORVANE/CHARTS/ABC.BP2", CHART_FILETYPE_BP2);
    EXPECT_TRUE(U_CHART_CACHE_bSetupVuruzaveCharts());

    // A file counts as a member of its own set, so a chart gives its own id for its own kind and
    // -1 for kinds it lacks. ABD shares two letters with ABC but gets no BP2. The device is 1 for
    // the files under /mnt/mmc1, although they are opened with the same DEVICE_MMC as those on
    // mmc0, and 0 for the flash file.
    const struct {
        U32 id;
        S32 nv2, bp2, device;
        CHART_FILETYPE type;
        const char* name;
    } cases[] = {
        {nv2, (S32)nv2, (S32)bp2, 1, CHART_FILETYPE_NV2, "ABC.NV2"},
        {bp2, (S32)nv2, (S32)bp2, 1, CHART_FILETYPE_BP2, "ABC.BP2"},
        {abd, (S32)abd, -1, 1, CHART_FILETYPE_NV2, "ABD.NV2"},
        {flash, (S32)flash, -1, 0, CHART_FILETYPE_NV2, "world.nv2"},
    };
    for (const auto& c : cases) {
        const S32 id = (S32)c.id;
        EXPECT_EQ(U_CHART_CACHE_s32GetNV2ChartId(id), c.nv2) << c.name;
        EXPECT_EQ(U_CHART_CACHE_s32GetBP2ChartId(id), c.bp2) << c.name;
        EXPECT_EQ(U_CHART_CACHE_s32GetPSGChartId(id), -1) << c.name;
        EXPECT_EQ(U_CHART_CACHE_s32GetPPChartId(id), -1) << c.name;
        EXPECT_EQ(U_CHART_CACHE_s32GetAPChartId(id), -1) << c.name;
        EXPECT_EQ(U_CHART_CACHE_s32GetChartDevice(id), c.device) << c.name;
        EXPECT_EQ(U_CHART_CACHE_eGetChartFileType(id), c.type) << c.name;
        char name[U_CHART_CACHE_NAME_SIZE];
        ASSERT_TRUE(U_CHART_CACHE_bGetChartFilename(id, name));
        EXPECT_STREQ(name, c.name);
    }
    // Ids outside the table read as free slots.
    for (S32 id : {-1, (S32)U_CHART_CACHE_FILES}) {
        char name[U_CHART_CACHE_NAME_SIZE];
        // The two ids lie just outside the valid range, one below the first slot and one past the
        // last.
        EXPECT_FALSE(U_CHART_CACHE_bGetChartFilename(id, name));
        EXPECT_EQ(U_CHART_CACHE_eGetChartFileType(id), CHART_FILETYPE_UNKNOWN);
        EXPECT_EQ(U_CHART_CACHE_s32GetNV2ChartId(id), -1);
    }
}

TEST_F(ChartCache, ChartSetsLinkOnlyFilesOfTheSameBaseName)
{
    // Two harbours whose names share a prefix, opened in the scan's name
    // order ('.' sorts before '2'): HARBOUR2's files come after HARBOUR's
    // and must not become its companions.
    const char* const names[][2] = {
        {"HARBOUR.AP", "AP"},   {"HARBOUR.BP2", "BP2"},   {"HARBOUR.NV2", "NV2"},
        {"HARBOUR.PP", "PP"},   {"HARBOUR.PSG", "PSG"},   {"HARBOUR2.BP2", "BP2"},
        {"HARBOUR2.NV2", "NV2"}, {"HARBOUR2.PP", "PP"},   {"HARBOUR20.AP", "AP"},
    };
    const std::map<std::string, CHART_FILETYPE> kinds = {{"NV2", CHART_FILETYPE_NV2},
                                                         {"BP2", CHART_FILETYPE_BP2},
                                                         {"PSG", CHART_FILETYPE_PSG},
                                                         {"PP", CHART_FILETYPE_PP},
                                                         {"AP", CHART_FILETYPE_AP}};
    // Maps each file name to its slot. The subscript operator adds a missing key with value 0, a
    // valid slot number, so the names in the table below must match those opened here.
    std::map<std::string, S32> id;
    for (const auto& n : names) {
        putFile(std::string("/mnt/mmc1/ORVANE/CHARTS/") + n[0], {1});
        id[n[0]] = (S32)open(std::string("/mnt/mmc1/ORVANE/CHARTS/") + n[0], kinds.at(n[1]));
        ASSERT_GE(id[n[0]], 0) << n[0];
    }
    // Linking runs once, after all nine files are open, so each set can be completed whatever the
    // order of its files.
    ASSERT_TRUE(U_CHART_CACHE_bSetupVuruzaveCharts());

    const S32 none = -1;
    // HARBOUR2 has no PSG and no AP file. Matching by prefix would lend it HARBOUR.PSG or
    // HARBOUR20.AP, so those entries must be -1. HARBOUR is asked through three of its files,
    // since each member must lead to the whole set. HARBOUR20.AP, with no partner, knows only
    // itself.
    const struct {
        const char* file;
        S32 nv2, bp2, psg, pp, ap;
    } cases[] = {
        {"HARBOUR.NV2", id["HARBOUR.NV2"], id["HARBOUR.BP2"], id["HARBOUR.PSG"], id["HARBOUR.PP"], id["HARBOUR.AP"]},
        {"HARBOUR.AP", id["HARBOUR.NV2"], id["HARBOUR.BP2"], id["HARBOUR.PSG"], id["HARBOUR.PP"], id["HARBOUR.AP"]},
        {"HARBOUR.BP2", id["HARBOUR.NV2"], id["HARBOUR.BP2"], id["HARBOUR.PSG"], id["HARBOUR.PP"], id["HARBOUR.AP"]},
        {"HARBOUR2.NV2", id["HARBOUR2.NV2"], id["HARBOUR2.BP2"], none, id["HARBOUR2.PP"], none},
        {"HARBOUR2.BP2", id["HARBOUR2.NV2"], id["HARBOUR2.BP2"], none, id["HARBOUR2.PP"], none},
        {"HARBOUR20.AP", none, none, none, none, id["HARBOUR20.AP"]},
    };
    for (const auto& c : cases) {
        const S32 f = id[c.file];
        EXPECT_EQ(U_CHART_CACHE_s32GetNV2ChartId(f), c.nv2) << c.file;
        EXPECT_EQ(U_CHART_CACHE_s32GetBP2ChartId(f), c.bp2) << c.file;
        EXPECT_EQ(U_CHART_CACHE_s32GetPSGChartId(f), c.psg) << c.file;
        EXPECT_EQ(U_CHART_CACHE_s32GetPPChartId(f), c.pp) << c.file;
        EXPECT_EQ(U_CHART_CACHE_s32GetAPChartId(f), c.ap) << c.file;
    }
}

TEST_F(ChartCache, AerialPhotosAreLookedForOnTheFilesCard)
{
    putFile("/mnt/mmc1/ORVANE/CHARTS/SET.AP", {1});
    putFile("/mnt/mmc1/ORVANE/CHARTS/TOPDOWN/P1.JP2", {1});
    const S32 ap = (S32)open("/mnt/mmc1/ORVANE/CHARTS/SET.AP", CHART_FILETYPE_AP);
    // The photo is looked for in the TOPDOWN directory beside the chart file, on the card the
    // chart was opened from. The result is a full path including the test root; it belongs to the
    // caller, who frees it with H_MEMORY_vFree.
    char* path = U_CHART_CACHE_pComposeAerialPhotoName(ap, "P1.JP2");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), rootPath() + "/mnt/mmc1/ORVANE/CHARTS/TOPDOWN/P1.JP2");
    H_MEMORY_vFree(path);
    // A path too long for the card's names is refused, not cut.
    const std::string longPhoto(300, 'p');
    EXPECT_EQ(U_CHART_CACHE_pComposeAerialPhotoName(ap, longPhoto.c_str()), nullptr);
    // The engine's own check finds the photo through the same chart id: P1 was written above, P2
    // was not.
    EXPECT_TRUE(ap_CheckFile(ap, "P1.JP2"));
    EXPECT_FALSE(ap_CheckFile(ap, "P2.JP2"));
    // An id that names no slot gives null, not a path built from nothing.
    EXPECT_EQ(U_CHART_CACHE_pComposeAerialPhotoName(-1, "P1.JP2"), nullptr);
}

TEST_F(ChartCache, TheCardPathHelpers)
{
    const struct {
        const char* device;
        S32 unit;
        const char* path; // under the root; null: none
    } cases[] = {
        {"mmc", 0, "/mnt/mmc0/"},           {"mmc", 1, "/mnt/mmc1/"},
        {"mvn", 0, "/usr/vondrel/"},        {"mvn", 3, "/usr/vondrel/data3/"},
    };
    for (const auto& c : cases) {
        // The name is allocated for the caller, so each one is freed after the comparison. It ends
        // in a slash, and for the flash, unit 0 has no directory of its own while unit 3 adds
        // data3.
        char* p = U_FILE_psCreateDeviceName(c.device, c.unit);
        if (c.path == nullptr) {
            EXPECT_EQ(p, nullptr) << c.device << c.unit;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.device << c.unit;
        EXPECT_EQ(std::string(p), rootPath() + c.path);
        H_MEMORY_vFree(p);
    }
    char name[64];
    // The name is what follows the last slash. Without a slash it is the whole text, and a path
    // that ends in a slash gives an empty name.
    U_FILE_vIsolateFileName("/mnt/mmc0/ORVANE/CHARTS/X.NV2", name, sizeof name);
    EXPECT_STREQ(name, "X.NV2");
    U_FILE_vIsolateFileName("plain.nv2", name, sizeof name);
    EXPECT_STREQ(name, "plain.nv2");
    U_FILE_vIsolateFileName("/mnt/mmc0/", name, sizeof name);
    EXPECT_STREQ(name, "");
}

// A file cut short reads as short: bytes past its end inside its last
// block are no zeros to read but the end of the file, for values of every
// width and for blocks of bytes; a chart cut inside a map header has no
// readable map directory.
TEST_F(ChartCache, ReadsOverTheEndOfAFileCutShortReturnThroughTheRecoveryPoint)
{
    putFile("/mnt/mmc0/ORVANE/CHARTS/CUT.NV2", pattern(BLOCK + 10));
    const S32 id = (S32)open("/mnt/mmc0/ORVANE/CHARTS/CUT.NV2");
    // The file's last byte is at BLOCK + 9. A word at BLOCK + 8 ends on it; one at BLOCK + 9 would
    // need BLOCK + 10. The block read from BLOCK - 6 takes six bytes of block 0, so 16 bytes use
    // up the ten left in block 1 and 17 is one too many.
    const struct {
        const char* what;
        U32 address;
        int width; // 1, 2, 4 or a block of that many bytes when above 4
        bool served;
    } cases[] = {
        {"a word ending at the end", BLOCK + 8, 2, true},
        {"a word over the end", BLOCK + 9, 2, false},
        {"a long ending at the end", BLOCK + 6, 4, true},
        {"a long over the end", BLOCK + 7, 4, false},
        {"a block ending at the end", BLOCK - 6, 16, true},
        {"a block over the end", BLOCK - 6, 17, false},
    };
    for (const auto& c : cases) {
        bool served = false;
        UINT32 value = 0;
        vt::runInTask(CHART_TASK, [&] {
            // The recovery point is armed in the same function that reads, because a jump into a
            // function that has already returned is undefined. A failed read comes back here with
            // served still false. The locals below are plain data, so the jump skips no
            // destructor.
            if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
                return;
            CHARTCONTEXT2 cursor = {id, c.address, 0};
            U8 block[32];
            if (c.width == 2)
                value = (UINT32)U_CHART_CACHE_s32ReadWord(&cursor);
            else if (c.width == 4)
                value = U_CHART_CACHE_u32ReadLong(&cursor);
            else
                U_CHART_CACHE_vReadBlock(block, c.width, &cursor);
            served = true;
        });
        EXPECT_EQ(served, c.served) << c.what;
        // Values are stored low byte first, so the lowest byte must be the one at the start
        // address. Block reads leave value at 0 and are not compared.
        if (c.served && c.width <= 4) {
            EXPECT_EQ(value & 0xFF, (UINT32)patternAt(c.address)) << c.what;
        }
        EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE), 0) << c.what;
    }

    vt::chart::ChartLayout layout;
    layout.maps = {vt::chart::MapHeader{}};
    vt::chart::ChartAddresses at;
    std::vector<U8> bytes = vt::chart::buildChart(layout, &at);
    ASSERT_EQ(at.headers.size(), 1u);
    // The builder reports where the header starts, so the file can be cut twelve bytes into it,
    // with the directory in front left intact.
    bytes.resize(at.headers[0] + 12); // the record head and the first fields
    putFile("/mnt/mmc0/ORVANE/CHARTS/HDR.NV2", bytes);
    const CHARTCONFIG2 chart = {(SINT)open("/mnt/mmc0/ORVANE/CHARTS/HDR.NV2"), TRUE, 2};
    MAPHEADER2 header{};
    MAPDIRECTORY2 dir = {0, 1, &header};
    bool loaded = false;
    // The engine may give up in two ways, by a jump to the recovery point or by a result other
    // than CH2_OK. Both leave loaded false.
    vt::runInTask(CHART_TASK, [&] {
        if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
            return;
        int count = 0;
        ch2_ClearMapDirectory(&dir);
        loaded = ch2_LoadMapDirectory(&chart, &dir, &count) == CH2_OK;
    });
    EXPECT_FALSE(loaded) << "a header cut short is no map";
}

TEST_F(ChartCache, TheEngineReadsChartFilesThroughTheCache)
{
    vt::chart::ChartLayout layout;
    vt::chart::MapHeader m;
    m.left = -300000;
    m.bottom = 100000;
    m.right = 200000;
    m.top = 600000;
    // The two maps have the same bounds and differ in the second one's code, 42, which shows below
    // that the headers are loaded in file order.
    layout.maps = {m, m};
    layout.maps[1].code = 42;
    layout.directoryBehindLink = true;
    std::vector<U8> bytes = vt::chart::buildChart(layout);
    bytes.resize(3 * BLOCK, 0); // the records lie in the first block of three
    putFile("/mnt/mmc0/ORVANE/CHARTS/MAPS.NV2", bytes);
    const CHARTCONFIG2 chart = {(SINT)open("/mnt/mmc0/ORVANE/CHARTS/MAPS.NV2"), TRUE, 2};
    EXPECT_EQ(ch2_ChartPresence(chart.iChartId), CH2_OK);
    int count = 0;
    EXPECT_EQ(ch2_GetMapDirectoryCount(&chart, &count), CH2_OK);
    // The count is checked before the load because the directory below has room for exactly two
    // headers.
    ASSERT_EQ(count, 2);
    MAPHEADER2 headers[2];
    MAPDIRECTORY2 dir = {0, 2, headers};
    // The directory is cleared before it is loaded, since headers is uninitialised memory up to
    // this point.
    ch2_ClearMapDirectory(&dir);
    EXPECT_EQ(ch2_LoadMapDirectory(&chart, &dir, &count), CH2_OK);
    EXPECT_EQ(dir.iNumOfMaps, 2);
    EXPECT_EQ(headers[1].usMapCode, 42);
    EXPECT_EQ(headers[0].slLeftInMercatorMeters, -300000);
    // Each loaded header carries the chart's slot number, which ties the map to the file it came
    // from.
    EXPECT_EQ(headers[0].iChartDeviceId, chart.iChartId);

    // A block read through the engine's table.
    U8 block[6];
    CHARTCONTEXT2 c = {chart.iChartId, 2, 0};
    ch2_ReadBlock(block, 6, &c);
    // The read started at address 2, so index 2 is the file's byte 4 and index 5 its byte 7.
    EXPECT_EQ(block[2], 0xAB);
    EXPECT_EQ(block[5], 0x08);
}

} // namespace
