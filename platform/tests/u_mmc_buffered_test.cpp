// Buffered card files through a stream seam that records every block the
// layer reads and writes: whole aligned blocks, tell and seek against the
// block held, append that rewrites only the partial last block, the close
// that retries a short write, and the command interface.
#include "platform/u_mmc_buffered.h"
#include "platform/tests/platform_root.h"

#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform_test {
namespace {

namespace fs = std::filesystem;

struct Transfer {
    long at;     // stream position before the transfer
    size_t size; // bytes moved
    bool operator==(const Transfer&) const = default;
};

std::vector<Transfer> s_reads;
std::vector<Transfer> s_writes;
int s_failWrites = 0; // the next this many writes write nothing

size_t countingRead(void* p, size_t n, FILE* f)
{
    const long at = ftell(f);
    const size_t got = fread(p, 1, n, f);
    s_reads.push_back({at, got});
    return got;
}

size_t countingWrite(const void* p, size_t n, FILE* f)
{
    if (s_failWrites > 0) {
        --s_failWrites;
        return 0;
    }
    const long at = ftell(f);
    const size_t put = fwrite(p, 1, n, f);
    s_writes.push_back({at, put});
    return put;
}

const U_MMC_STREAM_CALLS s_counting = {countingRead, countingWrite};

std::vector<U8> pattern(size_t n, unsigned seed = 7)
{
    std::vector<U8> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (U8)((i * 31 + seed + i / 251) & 0xFF);
    return v;
}

class BufferedFiles : public ::testing::Test {
protected:
    std::string dir; // a unit path of this test's own
    void SetUp() override
    {
        unitRoot();
        dir = std::string("/tmp/buffered_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        fs::remove_all(at(dir), ec);
        fs::create_directories(at(dir));
        s_reads.clear();
        s_writes.clear();
        s_failWrites = 0;
        U_MMC_vSetStreamCalls(&s_counting);
    }
    void TearDown() override
    {
        U_MMC_vSetStreamCalls(nullptr);
        std::error_code ec;
        fs::remove_all(at(dir), ec);
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    void write(const char* name, const std::vector<U8>& bytes) const
    {
        vt::writeFile(at(file(name)), std::string(bytes.begin(), bytes.end()));
    }
    std::vector<U8> read(const char* name) const
    {
        const std::string s = vt::readFile(at(file(name)));
        return std::vector<U8>(s.begin(), s.end());
    }
};

TEST_F(BufferedFiles, OnlyTheSixModesOpen)
{
    write("f", pattern(10));
    for (const char* mode : {"r+", "rt", "w+", "", "R", "rb+"})
        EXPECT_EQ(U_MMC_psBufferedOpen(file("f").c_str(), mode, nullptr, 0), nullptr) << mode;
    for (const char* mode : {"r", "rb", "a", "ab", "w", "wb"}) {
        BUFFERED_IO_CONTROL* p = U_MMC_psBufferedOpen(file("f").c_str(), mode, nullptr, 0);
        ASSERT_NE(p, nullptr) << mode;
        EXPECT_EQ(p->numBufferSize, 16384) << mode;
        EXPECT_EQ(U_MMC_nBufferedClose(p), 0) << mode;
    }
    EXPECT_EQ(U_MMC_psBufferedOpen(file("missing").c_str(), "rb", nullptr, 0), nullptr);
}

TEST_F(BufferedFiles, ReadsTakeWholeBlocksFromTheStream)
{
    const std::vector<U8> data = pattern(40000);
    write("f", data);
    BUFFERED_IO_CONTROL* p = U_MMC_psBufferedOpen(file("f").c_str(), "rb", nullptr, 0);
    ASSERT_NE(p, nullptr);
    std::vector<U8> got;
    int reads = 0;
    for (U8 piece[1000];; ++reads) {
        const int n = U_MMC_nBufferedRead(piece, sizeof piece, p);
        if (reads < 40) {
            ASSERT_EQ(n, 1000) << "read " << reads + 1;
        }
        if (n == 0)
            break;
        got.insert(got.end(), piece, piece + n);
    }
    EXPECT_EQ(reads, 40);
    EXPECT_EQ(got, data);
    // The 41st read finds the end: one more stream read that gives nothing.
    EXPECT_EQ(s_reads, (std::vector<Transfer>{{0, 16384}, {16384, 16384}, {32768, 7232}, {40000, 0}}));
    // A write control reads nothing; a read control writes nothing.
    U8 b[4] = {};
    EXPECT_EQ(U_MMC_nBufferedWrite(b, 4, p), 0);
    EXPECT_EQ(U_MMC_nBufferedClose(p), 0);
}

TEST_F(BufferedFiles, TellAndSeekAgainstTheBlockHeld)
{
    const std::vector<U8> data = pattern(40000);
    write("f", data);
    BUFFERED_IO_CONTROL* p = U_MMC_psBufferedOpen(file("f").c_str(), "rb", nullptr, 0);
    ASSERT_NE(p, nullptr);
    U8 b[100];
    ASSERT_EQ(U_MMC_nBufferedRead(b, 100, p), 100);
    EXPECT_EQ(U_MMC_nBufferedTell(p), 100);

    struct Step {
        long offset;
        int origin;
        long position;  // tell after the seek; -1: the seek fails
        size_t streamReads; // new stream reads the seek made
    } steps[] = {
        {50, 0, 50, 0},          // inside the block held: only the pointer moves
        {20000, 0, 20000, 1},    // the second block is read
        {-10, 2, 39990, 1},      // from the end: the last block
        {100, 0, 100, 1},        // back to the first
        {16384, 0, 16384, 1},    // a block's first byte
        {100, 0, 100, 1},        // the block before the one held is read again
        {-50, 1, 50, 0},         // from the current position
        {-1, 0, 50, 0},          // before the file: refused, position kept
        {40001, 0, 50, 1},       // past the data of the last block
        {0, 3, 50, 0},           // no such origin
    };
    for (const Step& s : steps) {
        const size_t before = s_reads.size();
        const int r = U_MMC_nBufferedSeek(p, s.offset, s.origin);
        const bool fails = s.offset == -1 || s.offset == 40001 || s.origin == 3;
        EXPECT_EQ(r, fails ? -1 : 0) << s.offset << "/" << s.origin;
        EXPECT_EQ(s_reads.size() - before, s.streamReads) << s.offset << "/" << s.origin;
        ASSERT_EQ(U_MMC_nBufferedTell(p), s.position) << s.offset << "/" << s.origin;
        U8 next = 0;
        ASSERT_EQ(U_MMC_nBufferedRead(&next, 1, p), 1);
        EXPECT_EQ(next, data[(size_t)s.position]) << s.offset << "/" << s.origin;
        ASSERT_EQ(U_MMC_nBufferedSeek(p, -1, 1), 0);
    }
    EXPECT_EQ(U_MMC_nBufferedClose(p), 0);
}

TEST_F(BufferedFiles, AppendRewritesOnlyThePartialLastBlock)
{
    const std::vector<U8> old = pattern(16390, 3);
    write("f", old);
    BUFFERED_IO_CONTROL* p = U_MMC_psBufferedOpen(file("f").c_str(), "ab", nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->numCount, 6);
    EXPECT_TRUE(std::equal(old.end() - 6, old.end(), p->pcBuffer));
    EXPECT_EQ(U_MMC_nBufferedTell(p), 16390);
    const U8 more[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(U_MMC_nBufferedWrite(more, 5, p), 5);
    EXPECT_EQ(U_MMC_nBufferedTell(p), 16395);
    EXPECT_EQ(U_MMC_nBufferedClose(p), 0);

    std::vector<U8> want = old;
    want.insert(want.end(), more, more + 5);
    EXPECT_EQ(read("f"), want);
    // One transfer, starting at the block boundary.
    EXPECT_EQ(s_writes, (std::vector<Transfer>{{16384, 11}}));

    // A file that ends on a block boundary, and one that does not exist yet.
    write("whole", pattern(32768));
    for (const char* name : {"whole", "new"}) {
        s_writes.clear();
        const size_t size = name == std::string("new") ? 0 : 32768;
        p = U_MMC_psBufferedOpen(file(name).c_str(), "a", nullptr, 0);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(U_MMC_nBufferedTell(p), (long)size) << name;
        EXPECT_EQ(U_MMC_nBufferedWrite(more, 5, p), 5);
        EXPECT_EQ(U_MMC_nBufferedClose(p), 0);
        EXPECT_EQ(s_writes, (std::vector<Transfer>{{(long)size, 5}})) << name;
        EXPECT_EQ(read(name).size(), size + 5) << name;
    }
}

TEST_F(BufferedFiles, WritesGoOutInWholeBlocksAndTheCloseRetriesAShortOne)
{
    const std::vector<U8> data = pattern(40000);
    U8 own[16384];
    BUFFERED_IO_CONTROL* p = U_MMC_psBufferedOpen(file("f").c_str(), "wb", own, sizeof own);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->bAllocated);
    for (size_t at = 0; at < data.size(); at += 3000) {
        const int n = (int)std::min<size_t>(3000, data.size() - at);
        ASSERT_EQ(U_MMC_nBufferedWrite(&data[at], n, p), n);
    }
    EXPECT_EQ(U_MMC_nBufferedTell(p), 40000);
    EXPECT_EQ(U_MMC_nBufferedFlush(), 0);
    EXPECT_EQ(s_writes, (std::vector<Transfer>{{0, 16384}, {16384, 16384}}));
    // The card refuses the last piece once: the close says so and keeps
    // everything for another try.
    s_failWrites = 1;
    EXPECT_EQ(U_MMC_nBufferedClose(p), -1);
    EXPECT_EQ(read("f").size(), 32768u);
    EXPECT_EQ(U_MMC_nBufferedClose(p), 0);
    EXPECT_EQ(read("f"), data);

    // A block write that fails leaves the block in the buffer for the next
    // write, which puts it in its place.
    s_writes.clear();
    p = U_MMC_psBufferedOpen(file("g").c_str(), "w", nullptr, 0);
    ASSERT_NE(p, nullptr);
    s_failWrites = 1;
    EXPECT_EQ(U_MMC_nBufferedWrite(data.data(), 20000, p), 16384);
    EXPECT_EQ(U_MMC_nBufferedWrite(&data[16384], 40000 - 16384, p), 40000 - 16384);
    EXPECT_EQ(U_MMC_nBufferedClose(p), 0);
    EXPECT_EQ(read("g"), data);
    EXPECT_EQ(s_writes, (std::vector<Transfer>{{0, 16384}, {16384, 16384}, {32768, 7232}}));

    // Nothing waiting: the close writes nothing.
    s_writes.clear();
    p = U_MMC_psBufferedOpen(file("h").c_str(), "wb", nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(U_MMC_nBufferedClose(p), 0);
    EXPECT_TRUE(s_writes.empty());
    EXPECT_EQ(read("h").size(), 0u);
}

TEST_F(BufferedFiles, CommandInterface)
{
    const std::vector<U8> data = pattern(16385);
    FILE* f = fopen(at(file("c")).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    BUFFERED_IO_CONTROL c{};
    ASSERT_TRUE(U_MMC_bBufferedIO(INITIALIZE_WRITE, &c, nullptr, 0, f));
    EXPECT_EQ(c.numBufferSize, 16384);
    EXPECT_TRUE(c.bAllocated);
    EXPECT_EQ(c.numCount, 16384);
    EXPECT_TRUE(U_MMC_bBufferedIO(BUFFERED_WRITE, &c, (void*)data.data(), 16385, f));
    EXPECT_EQ(s_writes, (std::vector<Transfer>{{0, 16384}}));
    EXPECT_EQ(c.numCount, 16383);
    EXPECT_TRUE(U_MMC_bBufferedIO(BUFFERED_WRITE, &c, nullptr, 0, f));
    EXPECT_TRUE(U_MMC_bBufferedIO(CLOSE_WRITE, &c, nullptr, 0, f));
    EXPECT_EQ(c.pcBuffer, nullptr);
    EXPECT_EQ(s_writes, (std::vector<Transfer>{{0, 16384}, {16384, 1}}));
    EXPECT_EQ(read("c"), data);

    // Reading back in 1000-byte requests through a small buffer of the
    // caller's; the request that runs past the end is false.
    f = fopen(at(file("c")).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    s_reads.clear();
    U8 own[4096];
    BUFFERED_IO_CONTROL r{};
    ASSERT_TRUE(U_MMC_bBufferedIO(INITIALIZE_READ, &r, own, sizeof own, f));
    std::vector<U8> got(16385);
    size_t done = 0;
    while (done + 1000 <= got.size()) {
        ASSERT_TRUE(U_MMC_bBufferedIO(BUFFERED_READ, &r, &got[done], 1000, f)) << done;
        done += 1000;
    }
    EXPECT_FALSE(U_MMC_bBufferedIO(BUFFERED_READ, &r, &got[done], 1000, f));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + (long)done, got.begin()));
    for (const Transfer& t : s_reads) {
        EXPECT_TRUE(t.size == 0 || t.at % 4096 == 0) << t.at;
    }
    EXPECT_TRUE(U_MMC_bBufferedIO(CLOSE_READ, &r, nullptr, 0, f));
    EXPECT_EQ(r.pcBuffer, nullptr);
    // A control without a buffer.
    EXPECT_FALSE(U_MMC_bBufferedIO(BUFFERED_READ, &r, got.data(), 1, nullptr));
    EXPECT_FALSE(U_MMC_bBufferedIO(BUFFERED_WRITE, &r, got.data(), 1, nullptr));
    EXPECT_TRUE(U_MMC_bBufferedIO(CLOSE_WRITE, &r, nullptr, 0, nullptr));
}

} // namespace
} // namespace platform_test
