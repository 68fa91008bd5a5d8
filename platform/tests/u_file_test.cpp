// Device roots and file names: the roots of card slots and the internal
// flash under the unit root, composed paths and their length limit, the
// extension test and append, the file name of a path, and mount points.
#include "platform/u_file.h"
#include "platform/tests/platform_root.h"

#include "kernel/h_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace platform_test {
namespace {

// The text of a path buffer, freed; "(null)" for none.
std::string take(char* p)
{
    if (p == nullptr)
        return "(null)";
    std::string s(p);
    H_MEMORY_vFree(p);
    return s;
}

class FileNames : public ::testing::Test {
protected:
    void SetUp() override { unitRoot(); }
};

TEST_F(FileNames, DeviceRootsLieUnderTheUnitRoot)
{
    const struct {
        const char* device;
        S32 unit;
        const char* path;
    } cases[] = {
        {"mmc", 0, "/mnt/mmc0/"},         {"mmc", 1, "/mnt/mmc1/"},
        {"mvn", 0, "/usr/vondrel/"},      {"mvn", 3, "/usr/vondrel/data3/"},
        {"MMC", 0, "/usr/vondrel/MMC0/"}, {"mmc0", 0, "/usr/vondrel/mmc00/"},
        {"abc", 0, "/usr/vondrel/abc0/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(take(U_FILE_psCreateDeviceName(c.device, c.unit)), at(c.path)) << c.device << " " << c.unit;
    EXPECT_EQ(take(U_FILE_psCreateDeviceName(nullptr, 0)), "(null)");
}

TEST_F(FileNames, ComposedPathsFitIn126Characters)
{
    const std::string card = take(U_FILE_psCreateDeviceName("mmc", 0));
    EXPECT_EQ(take(U_FILE_psComposeFileName(card.c_str(), "profile.txt")), at("/mnt/mmc0/profile.txt"));
    // A unit path is resolved like the device roots.
    EXPECT_EQ(take(U_FILE_psComposeFileName("/mnt/mmc0/", "profile.txt")), at("/mnt/mmc0/profile.txt"));

    ASSERT_LT(card.size(), 100u) << "the test root is too long for this test";
    const std::string fits(126 - card.size(), 'x');
    const std::string over(127 - card.size(), 'x');
    const std::string got = take(U_FILE_psComposeFileName(card.c_str(), fits.c_str()));
    EXPECT_EQ(got, card + fits);
    EXPECT_EQ(got.size(), 126u);
    EXPECT_EQ(take(U_FILE_psComposeFileName(card.c_str(), over.c_str())), "(null)");
    // A device name that makes a root over the limit.
    const std::string longDevice(120, 'd');
    EXPECT_EQ(take(U_FILE_psCreateDeviceName(longDevice.c_str(), 1)), "(null)");
}

TEST_F(FileNames, ExtensionTest)
{
    const struct {
        const char* name;
        const char* ext;
        bool match;
    } cases[] = {
        {"IMAGE.png", "PNG", true}, {"IMAGE.PnG", "png", true}, {"PNG", "PNG", false},
        {".png", "png", true},      {"IMAGEpng", "png", false}, {"IMAGE.png", "", false},
        {"", "", false},            {"a.jpeg", "peg", false},   {"R00001.SON", "son", true},
        {"x.png.bak", "png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U_FILE_bCheckExtension(c.name, c.ext) != FALSE, c.match) << c.name << " " << c.ext;
}

TEST_F(FileNames, ExtensionAppendKeepsToTheBuffer)
{
    const struct {
        const char* name;
        size_t size;
        const char* want;
    } cases[] = {
        {"SHOT", 16, "SHOT.png"}, {"", 16, ".png"},
        {"SHOT", 9, "SHOT.png"},  // exactly room for ".png" and the NUL
        {"SHOT", 8, "SHOT"},      // one byte short: left as it is
    };
    for (const auto& c : cases) {
        char buffer[32];
        memset(buffer, '#', sizeof buffer);
        strcpy(buffer, c.name);
        U_FILE_vAddExtension(buffer, "png", c.size);
        EXPECT_STREQ(buffer, c.want) << c.name << " in " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "written past the buffer";
    }
}

TEST_F(FileNames, IsolatedNamesKeepToTheBuffer)
{
    const struct {
        const char* path;
        size_t size;
        const char* want;
    } cases[] = {
        {"/mnt/mmc0/IMAGES/SHOT.png", 32, "SHOT.png"},
        {"SHOT.png", 32, "SHOT.png"},
        {"/mnt/mmc0/", 32, ""},
        {"/mnt/mmc0/IMAGES/SHOT.png", 5, "SHOT"},
    };
    for (const auto& c : cases) {
        char buffer[40];
        memset(buffer, '#', sizeof buffer);
        U_FILE_vIsolateFileName(c.path, buffer, c.size);
        EXPECT_STREQ(buffer, c.want) << c.path;
        EXPECT_EQ(buffer[c.size], '#') << "written past the buffer";
    }
    // In place, as callers cutting their own path do.
    char path[] = "/mnt/mmc1/RECORD/R00002.SON";
    U_FILE_vIsolateFileName(path, path, sizeof path);
    EXPECT_STREQ(path, "R00002.SON");
}

TEST_F(FileNames, MountPoints)
{
    const struct {
        std::string path;
        std::string want;
    } cases[] = {
        {"/mnt/mmc0/R00001/B000.SON", "/mnt/mmc0"},
        {"/mnt/mmc1/R00003/B001.SON", "/mnt/mmc1"},
        {"/usr/vondrel/nvr_entries.dat", "/"},
        {"RECORD/B000.SON", "RECORD/B000.SON"},
        {"/mnt/card/x", "/mnt/card/x"},
        // Host paths under the unit root are cut in their unit part.
        {at("/mnt/mmc1/IMAGES/SHOT.png"), at("/mnt/mmc1")},
        {at("/usr/vondrel/x"), at("/")},
    };
    for (const auto& c : cases) {
        std::string buffer = c.path;
        U_FILE_vMarkDeviceName(buffer.data());
        EXPECT_EQ(std::string(buffer.c_str()), c.want) << c.path;
    }
}

} // namespace
} // namespace platform_test
