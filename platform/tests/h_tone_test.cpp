// Beeper: the tone reaches the device as a 4-byte little-endian frequency,
// a stop writes 0 Hz, the device is open only while a tone sounds, the
// fallback device, a FIFO without reader, and silence when no device opens
// or the notone option is set.
#include "platform/h_tone.h"
#include "platform/tests/platform_root.h"
#include "testing/t_tone_recorder.h"

#include "kernel/lm_log.h"
#include "platform/h_options.h"

#include <gtest/gtest.h>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace platform_test {
namespace {

// How many of this process's descriptors are open on the file.
int openCount(const std::string& hostPath)
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (struct dirent* e = readdir(d)) {
        char target[PATH_MAX];
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
        if (len > 0 && std::string(target, (size_t)len) == hostPath)
            ++n;
    }
    closedir(d);
    return n;
}

std::string bytes(std::initializer_list<unsigned char> b)
{
    return std::string(b.begin(), b.end());
}

class Beeper : public ::testing::Test {
protected:
    void SetUp() override
    {
        unitRoot();
        H_TONE_vStopTone();
        opt_notone = FALSE;
        drop("/dev/buzzer0");
        drop("/dev/buzzer");
    }
    void TearDown() override
    {
        H_TONE_vStopTone();
        opt_notone = FALSE;
    }
};

TEST_F(Beeper, ToneIsWholeHertzLittleEndianUntilStopCloses)
{
    put("/dev/buzzer0", "");
    const std::string dev = at("/dev/buzzer0");
    H_TONE_vInit();
    EXPECT_EQ(openCount(dev), 0); // opened by the first tone only
    H_TONE_vStartTone(3520.9f);
    EXPECT_EQ(contents("/dev/buzzer0"), bytes({0xC0, 0x0D, 0x00, 0x00})); // 3520
    EXPECT_EQ(openCount(dev), 1);
    H_TONE_vStartTone(70000.0f); // the open device takes the next one
    EXPECT_EQ(contents("/dev/buzzer0"), bytes({0xC0, 0x0D, 0, 0, 0x70, 0x11, 0x01, 0x00}));
    EXPECT_EQ(openCount(dev), 1);
    H_TONE_vStopTone(); // 0 Hz, then closed
    EXPECT_EQ(contents("/dev/buzzer0"), bytes({0xC0, 0x0D, 0, 0, 0x70, 0x11, 0x01, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(openCount(dev), 0);
    H_TONE_vStopTone(); // a second stop is harmless and writes nothing
    EXPECT_EQ(contents("/dev/buzzer0").size(), 12u);
    H_TONE_vStartTone(440.0f); // reopened at the next tone
    EXPECT_EQ(contents("/dev/buzzer0").substr(0, 4), bytes({0xB8, 0x01, 0x00, 0x00}));
    EXPECT_EQ(openCount(dev), 1);
}

TEST_F(Beeper, FallsBackToTheSecondDevice)
{
    put("/dev/buzzer", "");
    H_TONE_vStartTone(1000.0f);
    EXPECT_EQ(contents("/dev/buzzer"), bytes({0xE8, 0x03, 0x00, 0x00}));
    EXPECT_FALSE(vt::fileExists(at("/dev/buzzer0")));
    H_TONE_vStopTone();
    EXPECT_EQ(openCount(at("/dev/buzzer")), 0);
}

TEST_F(Beeper, SilentWithoutDeviceOrWithNotone)
{
    H_TONE_vStartTone(1000.0f); // nothing to open: silence, nothing created
    H_TONE_vStopTone();
    EXPECT_FALSE(vt::fileExists(at("/dev/buzzer0")));
    EXPECT_FALSE(vt::fileExists(at("/dev/buzzer")));

    put("/dev/buzzer0", "");
    opt_notone = TRUE;
    H_TONE_vStartTone(1000.0f);
    EXPECT_EQ(contents("/dev/buzzer0"), "");
    EXPECT_EQ(openCount(at("/dev/buzzer0")), 0);
}

// A FIFO nobody reads does not hold the caller: the tone is silence. With a
// reader, the tone and the stop's 0 Hz arrive.
TEST_F(Beeper, FifoWithoutReaderIsSilenceWithReaderGetsToneAndStop)
{
    const std::string fifo = at("/dev/buzzer0");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    H_TONE_vStartTone(1000.0f); // would block for ever if opened blocking
    EXPECT_EQ(openCount(fifo), 0);
    H_TONE_vStopTone();

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    H_TONE_vStartTone(1010.0f);
    H_TONE_vStopTone();
    unsigned char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 8);
    EXPECT_EQ(std::string(got, got + 8), bytes({0xF2, 0x03, 0, 0, 0, 0, 0, 0}));
    ::close(reader);
}

// The tests' recorder turns what the beeper writes into timed tones.
TEST_F(Beeper, RecorderTurnsTheFifoIntoTones)
{
    vt::ToneRecorder rec(unitRoot());
    ASSERT_TRUE(rec.ok());
    H_TONE_vStartTone(1000.0f);
    ASSERT_TRUE(rec.waitFor([](const auto& t) { return !t.empty(); }, 5000));
    H_TONE_vStartTone(1010.0f); // the next tone ends the first
    H_TONE_vStopTone();
    ASSERT_TRUE(rec.waitForTone(1010, 5000));
    const auto tones = rec.tones();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].hz, 1000u);
    EXPECT_GE(tones[0].lengthMs, 0);
    EXPECT_GE(tones[1].startMs, tones[0].startMs + tones[0].lengthMs);
}

TEST_F(Beeper, FrequencyNoNumberHoldsIsCutNotUndefined)
{
    put("/dev/buzzer0", "");
    H_TONE_vStartTone(-0.9f);  // toward zero
    H_TONE_vStartTone(1e20f);  // the largest S32
    H_TONE_vStartTone(__builtin_nanf(""));
    EXPECT_EQ(contents("/dev/buzzer0"), bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}));
}

} // namespace
} // namespace platform_test
