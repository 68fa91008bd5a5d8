// The flasher beside the unit: it installs the body of the file that
// /tmp/up_fname.txt names as FIRMWARE.BIN, refuses a file whose trailer is
// not an update's, and, killed at any moment, leaves the old firmware or
// the new one whole.
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <unistd.h>
#include <string>
#include <thread>

namespace {

// The array length N counts the terminating NUL, so N - 1 keeps the zero bytes inside the literal
// that a plain const char* constructor would stop at: "model=all\0version=0\0" gives 20 bytes, not
// 9.
template <size_t N> std::string raw(const char (&s)[N]) { return std::string(s, N - 1); }

// Repeatable contents. The i * 13 part repeats after 256 bytes, and i / 65536 shifts it by one in
// each 64 KiB block, so a block written at a neighbouring block's place shows up. Bodies with
// seeds 3 and 4 differ at each shared position, so a mixture of the two equals neither.
std::string body(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = (char)(i * 13 + seed + i / 65536);
    return s;
}

// Builds an update file: the body, then the entries padded with zeros to 512 bytes. Entries longer
// than 512 bytes would be cut by the resize.
std::string withTrailer(const std::string& b, const std::string& entries)
{
    std::string t = entries;
    t.resize(512, '\0');
    return b + t;
}

// A fresh root for each test, handed to the flasher through VONDREL_ROOT, so the test and the
// child process see the same files.
class Flasher : public ::testing::Test {
protected:
    vt::ProcResult run() { return vt::runProcess({vt::buildPath("tools/vondrel-flash")}, env(), 60000); }
    std::vector<std::string> env() const { return {"VONDREL_ROOT=" + root_.path()}; }
    // Takes the path as the unit sees it, not the path under the temporary root. A failed ASSERT
    // here leaves only this helper; the calling test goes on.
    void name(const std::string& unitPath) { ASSERT_TRUE(vt::writeFile(root_.at("/tmp/up_fname.txt"), unitPath)); }
    std::string firmware() const { return root_.cwd() + "/FIRMWARE.BIN"; }
    std::string card() const { return root_.at("/mnt/mmc0"); }

    vt::TempRoot root_;
};

TEST_F(Flasher, InstallsTheBodyOfAnUpdateAndRefusesAnythingElse)
{
    vt::makeDirs(card());
    ASSERT_TRUE(vt::writeFile(firmware(), "old firmware"));
    // The first file is shorter than the 512-byte trailer itself, the second has no model entry,
    // and the third has a model but version 0.
    const struct {
        const char* name;
        std::string file;
        int status;
    } refused[] = {
        {"SHORT.BIN", std::string(300, 'x'), 1},
        {"NOMODEL.BIN", withTrailer(body(1000, 1), raw("version=7800\0")), 1},
        {"NOVERSION.BIN", withTrailer(body(1000, 1), raw("model=all\0version=0\0")), 1},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(vt::writeFile(card() + "/" + c.name, c.file));
        name(std::string("/mnt/mmc0/") + c.name);
        const vt::ProcResult r = run();
        EXPECT_EQ(r.status, c.status) << c.name << r.err;
        // The old firmware is written once, before the loop, so damage done by one refusal would
        // also fail the cases after it.
        EXPECT_EQ(vt::readFile(firmware()), "old firmware") << c.name;
    }
    name("/mnt/mmc0/MISSING.BIN");
    EXPECT_EQ(run().status, 1);
    unlink(root_.at("/tmp/up_fname.txt").c_str());
    EXPECT_EQ(run().status, 1) << "nothing named";

    // The file on the card is 70512 bytes and the firmware must be 70000, without the trailer. The
    // length also passes 65536, so the body holds more than one 64 KiB block.
    const std::string b = body(70000, 2);
    ASSERT_TRUE(vt::writeFile(card() + "/UPDATE.BIN", withTrailer(b, raw("model=all\0version=7800\0"))));
    name("/mnt/mmc0/UPDATE.BIN");
    const vt::ProcResult r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 70000-byte strings on a
    // mismatch.
    EXPECT_TRUE(vt::readFile(firmware()) == b);
    EXPECT_FALSE(vt::fileExists(root_.at("/tmp/up_fname.txt")));
}

TEST_F(Flasher, KilledAnywhereItLeavesTheOldFirmwareOrTheNewOneWhole)
{
    vt::makeDirs(card());
    // The two differ in length as well as content, 3 MiB against 24 MiB, so a new firmware cut
    // short or an old one partly overwritten matches neither.
    const std::string oldFirmware = body(3 << 20, 3);
    const std::string newFirmware = body(24 << 20, 4);
    ASSERT_TRUE(vt::writeFile(card() + "/UPDATE.BIN", withTrailer(newFirmware, raw("model=all\0version=7800\0"))));
    // A whole run first, to kill the next ones at points across its length.
    ASSERT_TRUE(vt::writeFile(firmware(), oldFirmware));
    name("/mnt/mmc0/UPDATE.BIN");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run().status, 0);
    const long wholeMs = (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    int sawOld = 0, sawNew = 0;
    // With a whole run of 200 ms the kills fall at 0, 5, 50, 100, 150, 180 and 300 ms; the last
    // normally finds the flasher finished.
    for (long delayMs : {0L, 5L, wholeMs / 4, wholeMs / 2, wholeMs * 3 / 4, wholeMs * 9 / 10, wholeMs * 3 / 2}) {
        ASSERT_TRUE(vt::writeFile(firmware(), oldFirmware));
        name("/mnt/mmc0/UPDATE.BIN");
        {
            vt::Child flasher({vt::buildPath("tools/vondrel-flash")}, env());
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            flasher.signal(SIGKILL);
            vt::ProcResult r;
            // The child must be gone before the firmware is read, or the file could still change
            // under the comparison.
            flasher.wait(r, 60000);
        }
        const std::string now = vt::readFile(firmware());
        const bool isOld = now == oldFirmware, isNew = now == newFirmware;
        EXPECT_TRUE(isOld || isNew) << "killed after " << delayMs << " ms: " << now.size() << " bytes";
        // These are only printed at the end: which side of the switch a kill lands on depends on
        // timing, so neither count is required to be above zero.
        sawOld += isOld;
        sawNew += isNew;
        // The name may go only once the new firmware is in place. While it is still there it must
        // be whole, since the next run finds the update through it.
        if (vt::fileExists(root_.at("/tmp/up_fname.txt")))
            EXPECT_EQ(vt::readFile(root_.at("/tmp/up_fname.txt")), "/mnt/mmc0/UPDATE.BIN");
        else
            EXPECT_TRUE(isNew) << "the name went before the firmware was in place";
        // Whatever a killed flasher left, the next run installs the update.
        if (isOld) {
            // The name is not written again here: this run has to work from what the killed
            // flasher left behind.
            EXPECT_EQ(run().status, 0);
            EXPECT_TRUE(vt::readFile(firmware()) == newFirmware);
        }
    }
    std::cout << "killed flashers left the old firmware " << sawOld << " times, the new one " << sawNew << " times\n";
}

} // namespace
