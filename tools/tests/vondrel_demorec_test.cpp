// vondrel-demorec beside the unit: the recording it writes replays through
// the sonar simulation ping by ping, beams 0 to 3 in turn, and loops with
// its end joined to its start; files already there are kept unless forced.
#include "sonar/dsp/s_synthsim.h"
#include "sonar/tests/sonar_root.h"

#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "testing/t_proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using sonar_test::at;

vt::ProcResult demorec(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {vt::buildPath("tools/vondrel-demorec")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt::runProcess(argv);
}

TEST(DemoRecording, ReplaysBeamByBeamAndLoops)
{
    sonar_test::unitRoot();
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    const std::string folder = at("/usr/vondrel/SONARSIM");
    const vt::ProcResult r = demorec({"--force", "--positions", "3", folder});
    ASSERT_EQ(r.status, 0) << r.err;
    S_SYNTHSIM_vResetForTests();

    std::vector<U8> samples(PING_MAX_SAMPLES);
    const U32 hertz[4] = {83000, 200000, 455000, 455000};
    for (int ping = 0; ping < 3 * 4 + 2; ++ping) {
        SCOPED_TRACE(ping);
        PING_DESCRIPTOR p = {};
        p.Beam = 9;
        p.pu8RawSonarData = samples.data();
        S_SYNTHSIM_fSynthesizeReturn(&p);
        const int beam = ping % 4;
        ASSERT_EQ(p.Beam, beam);
        EXPECT_EQ(p.u32TransmitFrequencyHertz, hertz[beam]);
        EXPECT_EQ(p.u32NumberOfSamples, S_SYNTHSIM_SAMPLES);
        EXPECT_EQ(p.u32SamplePeriodMicroSeconds, 26u);
        EXPECT_FALSE(p.bSimulated);
        U32 loud = 0;
        for (U32 i = 0; i < p.u32NumberOfSamples; ++i)
            loud += samples[i] > 200;
        EXPECT_GT(loud, 0u) << "the bottom echo is in the raw samples";
    }
    S_SYNTHSIM_vResetForTests();
}

// The bottom of one beam, ping by ping: the first sample of the bottom
// echo in each of its records.
std::vector<int> bottomOf(const std::string& son, const std::string& idx, BEAM beam)
{
    std::vector<int> bottom;
    for (size_t i = 0; i + S_SYNTHSIM_INDEX_ENTRY_BYTES <= idx.size(); i += S_SYNTHSIM_INDEX_ENTRY_BYTES) {
        const U8* e = reinterpret_cast<const U8*>(idx.data() + i);
        const size_t at = (size_t)e[0] << 24 | (size_t)e[1] << 16 | (size_t)e[2] << 8 | e[3];
        if (at + S_SYNTHSIM_RECORD_HEADER_BYTES > son.size())
            return {};
        SYNTHSIM_RECORD r;
        S_SYNTHSIM_vDecodeRecordHeader(reinterpret_cast<const U8*>(son.data() + at), &r);
        if (r.Beam != beam)
            continue;
        const U8* s = reinterpret_cast<const U8*>(son.data() + at + S_SYNTHSIM_RECORD_HEADER_BYTES);
        int first = -1;
        for (U32 k = 0; k < r.u32NumberOfSamples && first < 0; ++k)
            if (s[k] > 200)
                first = (int)k;
        bottom.push_back(first);
    }
    return bottom;
}

// Played in a loop, the recording scrolls one bottom: from its last ping
// back to its first the bottom moves no more than between any two
// neighbouring pings, and the loop is long (the scene's whole round, over a
// thousand pings a beam).
TEST(DemoRecording, ItsEndJoinsItsStart)
{
    sonar_test::unitRoot();
    const std::string folder = at("/tmp/demorec-loop");
    const vt::ProcResult r = demorec({folder});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string son = vt::readFile(folder + "/KVREV2.SON");
    const std::string idx = vt::readFile(folder + "/KVREV2.IDX");
    for (BEAM beam : {0, 1, 2, 3}) {
        SCOPED_TRACE(beam);
        const std::vector<int> bottom = bottomOf(son, idx, beam);
        ASSERT_GE(bottom.size(), 1000u);
        int steepest = 0;
        for (size_t i = 0; i < bottom.size(); ++i) {
            ASSERT_GE(bottom[i], 0) << "ping " << i << " has its bottom echo";
            if (i > 0)
                steepest = std::max(steepest, std::abs(bottom[i] - bottom[i - 1]));
        }
        EXPECT_LE(steepest, 8) << "a bottom that moves gently";
        EXPECT_LE(std::abs(bottom.front() - bottom.back()), steepest) << "the seam";
    }
}

TEST(DemoRecording, KeepsFilesThatAreThereUnlessForced)
{
    sonar_test::unitRoot();
    const std::string folder = at("/tmp/demorec-keep");
    vt::makeDirs(folder);
    ASSERT_TRUE(vt::writeFile(folder + "/KVREV2.SON", "mine"));
    ASSERT_TRUE(vt::writeFile(folder + "/KVREV2.IDX", "mine"));
    ASSERT_EQ(demorec({folder}).status, 0);
    EXPECT_EQ(vt::readFile(folder + "/KVREV2.SON"), "mine");
    ASSERT_EQ(demorec({"--force", "--positions", "1", folder}).status, 0);
    EXPECT_EQ(vt::readFile(folder + "/KVREV2.IDX").size(), 4u * 4);
    EXPECT_EQ(vt::readFile(folder + "/KVREV2.SON").size(), 4u * (23 + 2048));

    EXPECT_NE(demorec({}).status, 0);
    EXPECT_NE(demorec({"--positions", "0", folder}).status, 0);
}

} // namespace
