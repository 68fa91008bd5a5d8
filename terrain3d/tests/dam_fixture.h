// Datasets written by the dataset writer under the test process's unit
// root, and the library's cache and load buffer set up and torn down around
// each test.
#pragma once

#include "terrain3d/dam_cache.h"
#include "terrain3d/dam_dataset.h"
#include "testing/t_root.h"
#include "tools/dam_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace damtest {

// One dataset in a folder of its own: unit paths for the library, host
// paths for the test's own reads and damage.
struct Dataset {
    std::string unitDir, hostDir;
    std::string header() const { return unitDir + "/SET.DDS"; }
    std::string hostHeader() const { return hostDir + "/SET.DDS"; }
    std::string hostTile(S32 n) const { return hostDir + "/3D/" + DAMGEN_sTileName(n) + ".dam"; }
    std::string hostLinks() const { return hostDir + "/SET.D2T"; }
};

inline Dataset write(const DamGenSpec& s)
{
    static std::atomic<int> counter{0};
    Dataset d;
    d.unitDir = "/mnt/dam" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    d.hostDir = vt::processRoot().at(d.unitDir);
    const std::string err = DAMGEN_sWrite(s, d.hostDir, "SET");
    EXPECT_EQ(err, "");
    return d;
}

// Opens the dataset with its tile folder as the data path.
inline bool open(const Dataset& d)
{
    const bool ok = DatasetMgr_OpenDataset(d.header().c_str()) == 1;
    DatasetMgr_SetDataPath((d.unitDir + "/3D/").c_str());
    return ok;
}

inline std::vector<U8> readHost(const std::string& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<U8>(std::istreambuf_iterator<char>(f), {});
}

inline void writeHost(const std::string& p, const std::vector<U8>& b)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

inline void put16(std::vector<U8>& b, size_t at, U32 v)
{
    b[at] = (U8)v;
    b[at + 1] = (U8)(v >> 8);
}

inline void put32(std::vector<U8>& b, size_t at, U32 v)
{
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

class Library : public ::testing::Test {
protected:
    void SetUp() override { setUp(64, 4096, 1 << 20); }
    void TearDown() override
    {
        DatasetMgr_CloseDataset();
        DatasetMgr_DatasetMgr();
        ReleaseBlockCache();
        ReleaseLoadBuffer();
        DamTile_SetLoadBlockCallback(DoLoadBlock);
    }
    void setUp(S32 blocks, S32 blockSize, S32 loadBuffer)
    {
        DatasetMgr_CloseDataset();
        DatasetMgr_DatasetMgr();
        ASSERT_EQ(InitBlockCache(blocks, blockSize, nullptr), blocks * blockSize);
        ASSERT_EQ(InitLoadBuffer(loadBuffer, nullptr), 1);
        DamTile_SetLoadBlockCallback(DoLoadBlock);
    }
};

} // namespace damtest
