// The harmonic engine against an independent double-precision prediction
// (a test-only Node.js peer, pinned in tests/peer and installed into the
// build tree by npm ci). Skips when the host has no node.
#include "chart_sdk/tides/tc_main.h"
#include "chart_sdk/tides/tests/tc_bind_medium.h"
#include "chart_sdk/utilities/ut_tofs.h"
#include "testing/t_proc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// One constituent of the test station. The row is its index in constituent_table and also the
// place of its amplitude and phase pair in the station item that compare_through_api writes, so
// rows must stay distinct and between 0 and 20: a higher one would go to the peer but not into the
// item. mm is the amplitude in millimetres, which the engine takes as it is and the peer takes
// divided by 1000. The same table feeds both sides, so a difference in height comes from the
// prediction and not from the input.
struct Main {
    const char* name;
    int row;
    uint16_t mm;
    double kappa;  // degrees
} const kStation[] = {
    {"M2", 0, 1210, 97.3},  {"S2", 1, 402, 131.0}, {"N2", 12, 251, 76.5},  {"K2", 14, 109, 128.2},
    {"K1", 2, 330, 205.4},  {"O1", 3, 241, 190.1}, {"P1", 11, 104, 203.7}, {"Q1", 10, 47, 184.9},
    {"M4", 19, 38, 311.6},  {"MS4", 20, 21, 16.2},
};

// The whole buffer is inserted at once, which leaves the input stream's own state untouched, so
// good() on it still tells whether the source opened. Inserting nothing sets the fail bit on the
// output, so a missing or an empty source returns false.
bool copy_file(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

// A file that cannot be opened reads as an empty string. install() relies on this: before the
// first copy the peer's files are absent, differ from their sources and so get copied.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads every number of a flat JSON array of arrays into rows.
std::vector<std::vector<double>> rows_of(const std::string& json, const std::string& key)
{
    std::vector<std::vector<double>> rows;
    // The key is matched together with its colon and bracket, so the peer must print compact JSON.
    // With a space after the colon nothing is found and the result is empty.
    size_t at = json.find("\"" + key + "\":[");
    if (at == std::string::npos)
        return rows;
    at = json.find('[', at) + 1;
    // Inner arrays are consumed whole, so the first closing bracket met here is the outer one. For
    // [[0,1.5],[600,1.6]] the loop takes the row 0, 1.5, steps over the comma, takes 600, 1.6 and
    // stops.
    while (at < json.size() && json[at] != ']') {
        if (json[at] == '[') {
            size_t end = json.find(']', at);
            std::vector<double> row;
            // strtod gives 0 for a cell that is no number, so the peer has to send the high water
            // flag of an extreme as 1 or 0. The word true would read as 0, a low water.
            std::stringstream cells(json.substr(at + 1, end - at - 1));
            std::string cell;
            while (std::getline(cells, cell, ','))
                row.push_back(std::strtod(cell.c_str(), nullptr));
            rows.push_back(row);
            at = end + 1;
        } else {
            ++at;
        }
    }
    return rows;
}

class IndependentTideCheck : public ::testing::Test {
protected:
    // A skip or a fatal failure in here keeps the test body from running, so the tests may count
    // on a peer that is installed and on peer_ being set.
    void SetUp() override
    {
        vt::ProcResult node = vt::runProcess({"/bin/sh", "-c", "command -v node && command -v npm"});
        if (node.status != 0)
            GTEST_SKIP() << "node and npm are not installed: the independent check does not run";
        peer_ = vt::buildPath("chart_sdk/tides_peer");
        ASSERT_EQ(vt::runProcess({"/bin/mkdir", "-p", peer_}).status, 0);
        // Both tests of this suite may start at once: one installs, the
        // other waits for it.
        int lock = open((peer_ + "/.install.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        ASSERT_GE(lock, 0);
        // The call blocks until the other process lets go. The kernel drops the lock when its
        // holder ends, so a test process that dies while installing does not hold up the next one.
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        // A failed ASSERT inside install() returns from install() alone. The lock is therefore
        // still released below, and the recorded fatal failure then stops the test.
        install();
        flock(lock, LOCK_UN);
        close(lock);
    }

    // Brings the peer's directory in the build tree up to date. It outlives the run, so a later
    // run with unchanged sources costs three comparisons and one access check, with no call of
    // npm.
    void install()
    {
        const std::string src = vt::sourcePath("chart_sdk/tides/tests/peer/");
        bool changed = false;
        for (const char* f : {"package.json", "package-lock.json", "predict.mjs"}) {
            if (slurp(src + f) == slurp(peer_ + "/" + f))
                continue;
            changed = true;
            ASSERT_TRUE(copy_file(src + f, peer_ + "/" + f)) << "copying the peer's " << f;
        }
        // The check for the installed package matters when an earlier npm ci failed: its files had
        // been copied by then and compare equal now, so changed alone would not start the install
        // again.
        if (changed || access((peer_ + "/node_modules/@neaps/tide-predictor/package.json").c_str(), R_OK) != 0) {
            // The package cache first: the registry only for what it lacks.
            const std::string cmd = "cd '" + peer_ + "' && npm ci --prefer-offline --ignore-scripts --no-audit --no-fund";
            vt::ProcResult ci = vt::runProcess({"/bin/sh", "-c", cmd}, {}, 300000);
            ASSERT_EQ(ci.status, 0) << "npm ci of the test peer failed:\n" << ci.out << ci.err;
        }
    }

    // The peer's prediction of the station from start to end: its timeline
    // {time, height} and extremes {time, height, high}.
    void predict(uint32_t start, uint32_t end, int step, std::vector<std::vector<double>>* timeline,
                 std::vector<std::vector<double>>* extremes)
    {
        std::ostringstream req;
        // The default of six significant digits would cut M2's speed of 28.9841042 degrees an hour
        // to 28.9841.
        req.precision(10);
        req << "{\"constituents\":[";
        bool first = true;
        for (const Main& m : kStation) {
            // The engine holds a phase as a fraction of a turn in units of 1/65536. The rounded
            // value, turned back into degrees, is what the peer gets, so both start from the same
            // phase: 97.3 degrees becomes 17713 units, which is 97.3004 degrees.
            fixed phase = static_cast<fixed>(std::lround(m.kappa / 360.0 * 65536.0));
            const constituent& c = constituent_table[m.row];
            // Degrees per hour, derived from the engine's own constituent_table. Both sides then
            // turn at the same rate, and rounding in a published list of speeds cannot show up as
            // a height difference.
            double speed = 360.0 * 3600.0 * std::ldexp(1.0, static_cast<int>(c.e)) / c.N;
            req << (first ? "" : ",") << "{\"name\":\"" << m.name << "\",\"amplitude\":" << m.mm / 1000.0
                << ",\"phase\":" << phase * 360.0 / 65536.0 << ",\"speed\":" << speed << "}";
            first = false;
        }
        req << "],\"start\":" << start << ",\"end\":" << end << ",\"step\":" << step << "}";
        // The process id keeps two tests that run at once from overwriting each other's request in
        // the shared directory.
        std::string path = peer_ + "/request_" + std::to_string(getpid()) + ".json";
        {
            // The inner block closes the stream, and so flushes the request to disk, before node
            // opens the file.
            std::ofstream out(path);
            out << req.str();
        }
        vt::ProcResult run = vt::runProcess({"/bin/sh", "-c", "cd '" + peer_ + "' && node predict.mjs '" + path + "'"},
                                            {}, 120000);
        std::remove(path.c_str());
        ASSERT_EQ(run.status, 0) << "the peer's prediction failed:\n" << run.err;
        *timeline = rows_of(run.out, "timeline");
        *extremes = rows_of(run.out, "extremes");
    }

    // The same station as a tide station item of a port-services medium,
    // predicted through the tide API: each day's graph samples and high and
    // low waters against the peer.
    void compare_through_api(UT_DATE first_day, uint32_t start, int days)
    {
        std::ostringstream item;
        item << "data 13 21 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:0";
        // A pair has no label in the item: its position is its row. Rows that the station does not
        // use are therefore written with amplitude 0, which the loader skips, and the later ones
        // keep their place.
        for (int row = 0; row <= 20; ++row) {
            const Main* m = nullptr;
            for (const Main& k : kStation)
                if (k.row == row)
                    m = &k;
            item << " f:" << (m ? m->mm / 1000.0 : 0.0) << " f:" << (m ? m->kappa : 0.0);
        }
        tc_test::PortServicesMedium medium;
        std::string error;
        ASSERT_TRUE(medium.open("5 1000 5000000 Checked\n",
                                "common 0 D0070000 01000000 25000000\n" + item.str() + "\nserve 1 21 e1\n", &error))
            << error;
        tag_BPTABLE* ctx = const_cast<tag_BPTABLE*>(medium.table());
        std::vector<std::vector<double>> timeline, extremes;
        // The peer covers one more day on either side, so an event close to midnight finds its
        // true neighbour, and the graph, which runs 45 minutes past the day's end, stays inside.
        // The step of 300 s divides the graph's 900 s, so each sample has a peer value at exactly
        // its time.
        predict(start - 86400, start + (days + 1) * 86400, 300, &timeline, &extremes);
        std::map<long, double> peer;
        for (const auto& p : timeline)
            peer[std::lround(p[0])] = p[1];
        double worst = 0, worst_time = 0, worst_level = 0;
        int samples = 0, events = 0;
        for (int d = 0; d < days; ++d) {
            // Dates are packed as day, month, year, so adding 10000 moves one day on: 10125
            // becomes 20125. This holds only while the days stay within one month.
            const UT_DATE day = first_day + static_cast<UT_DATE>(d * 10000);
            const uint32_t day0 = start + static_cast<uint32_t>(d) * 86400;
            std::vector<TIDE> heights(100);
            DAILY_TIDES daily{};
            ERRORCODE e1 = 0, e2 = 0;
            ASSERT_TRUE(tc_test::PortServicesMedium::reads([&] {
                e1 = tc_GetTidesByPortCode(ctx, 1, {day, 0}, 25, 5, heights.data());
                e2 = tc_DailyTidesByPortCode(ctx, 1, day, &daily);
            }));
            ASSERT_EQ(e1, TC_API_OK);
            ASSERT_EQ(e2, TC_API_OK);
            for (int i = 0; i < 100; ++i) {
                auto it = peer.find(static_cast<long>(day0) + i * 900);
                ASSERT_NE(it, peer.end());
                worst = std::max(worst, std::fabs(heights[i].Intensity - it->second));
                ++samples;
            }
            for (const TIDE& t : daily.Tide) {
                if (t.Type == NOTIDE)
                    continue;
                const double at = day0 + ut_timeofstosecs(t.Time);
                const std::vector<double>* nearest = nullptr;
                for (const auto& x : extremes)
                    if (!nearest || std::fabs(x[0] - at) < std::fabs((*nearest)[0] - at))
                        nearest = &x;
                ASSERT_NE(nearest, nullptr);
                EXPECT_EQ(t.Type, (*nearest)[2] != 0 ? HIGH_TIDE : LOW_TIDE);
                // The API rounds event times to the minute, which alone accounts for up to 30 s of
                // the difference allowed below.
                worst_time = std::max(worst_time, std::fabs((*nearest)[0] - at));
                worst_level = std::max(worst_level, std::fabs(t.Intensity - (*nearest)[1]));
                ++events;
            }
        }
        // The counts guard the limits below, which would hold trivially if nothing had been
        // compared.
        EXPECT_EQ(samples, days * 100);
        EXPECT_GE(events, days * 3);
        EXPECT_LE(worst, 0.003) << "largest graph height difference, metres";
        EXPECT_LE(worst_time, 120.0) << "largest time difference of a day's high or low water, seconds";
        EXPECT_LE(worst_level, 0.003) << "largest height difference of a day's high or low water, metres";
    }

    // Engine and peer over 30 days from a Unix time (zone 0, local 0).
    void compare(uint32_t start)
    {
        std::vector<tide_component> list;
        std::ostringstream req;
        req.precision(10);
        req << "{\"constituents\":[";
        for (const Main& m : kStation) {
            fixed phase = static_cast<fixed>(std::lround(m.kappa / 360.0 * 65536.0));
            list.push_back({phase, m.mm, static_cast<uint16_t>(m.row)});
            const constituent& c = constituent_table[m.row];
            double speed = 360.0 * 3600.0 * std::ldexp(1.0, static_cast<int>(c.e)) / c.N;
            req << (list.size() > 1 ? "," : "") << "{\"name\":\"" << m.name << "\",\"amplitude\":" << m.mm / 1000.0
                << ",\"phase\":" << phase * 360.0 / 65536.0 << ",\"speed\":" << speed << "}";
        }
        // 30 days at 600 s give 4320 steps, and the sizes asserted after the run rule out an empty
        // or cut reply passing as a perfect match.
        const uint32_t days = 30, end = start + days * 86400;
        req << "],\"start\":" << start << ",\"end\":" << end << ",\"step\":600}";
        std::string path = peer_ + "/request_" + std::to_string(getpid()) + ".json";
        {
            std::ofstream out(path);
            out << req.str();
        }
        vt::ProcResult run = vt::runProcess({"/bin/sh", "-c", "cd '" + peer_ + "' && node predict.mjs '" + path + "'"},
                                            {}, 120000);
        std::remove(path.c_str());
        ASSERT_EQ(run.status, 0) << "the peer's prediction failed:\n" << run.err;
        auto timeline = rows_of(run.out, "timeline");
        auto extremes = rows_of(run.out, "extremes");
        ASSERT_GT(timeline.size(), 4000u);
        ASSERT_GT(extremes.size(), 50u);

        TIDE_DATA d{0, static_cast<int32_t>(list.size()), list.data(), 0, 0};
        const int count = static_cast<int>(days * 144);
        std::vector<TIDE> heights(count);
        std::vector<int32_t> work(TC_CHUNK);
        std::vector<fixed> ratios(512);
        ASSERT_EQ(TC_compute_primary_tide_array(&d, start, 600, count, heights.data(), work.data(), ratios.data()),
                  TC_SUCCESS);
        std::map<long, double> engine;
        // Record times are 32-bit: read them as unsigned past 2038.
        for (const TIDE& h : heights)
            engine[static_cast<uint32_t>(h.Time)] = h.Intensity;
        int compared = 0;
        double worst = 0;
        for (const auto& p : timeline) {
            auto it = engine.find(std::lround(p[0]));
            if (it == engine.end())
                continue;
            ++compared;
            worst = std::max(worst, std::fabs(it->second - p[1]));
        }
        EXPECT_GT(compared, count - 2);
        EXPECT_LE(worst, 0.003) << "largest height difference, metres";

        // High and low waters come about 6.2 hours apart, so 30 days hold some 116 of them. 130
        // slots reach past the end, and the surplus is filtered out below.
        std::vector<TIDE> events(130);
        ASSERT_EQ(TC_next_primary_tides(&d, start, events.data(), 130, ratios.data()), TC_SUCCESS);
        std::vector<const TIDE*> ours;
        for (const TIDE& e : events) {
            // In the 2049 run a time such as 2506118400 is above 2^31 and is stored as
            // -1788848896. The cast restores it, and without it the window test would drop the
            // event.
            uint32_t t = static_cast<uint32_t>(e.Time);
            // The first and last hour are left out on both sides, as an event at the very edge
            // could be listed by one side and not by the other. The lists are then paired by
            // index, which needs equal lengths.
            if (t >= start + 3600 && t <= end - 3600)
                ours.push_back(&e);
        }
        std::vector<const std::vector<double>*> theirs;
        for (const auto& e : extremes)
            if (e[0] >= start + 3600.0 && e[0] <= end - 3600.0)
                theirs.push_back(&e);
        ASSERT_EQ(ours.size(), theirs.size());
        double worst_time = 0, worst_level = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i]->Type, (*theirs[i])[2] != 0 ? HIGH_TIDE : LOW_TIDE) << i;
            worst_time = std::max(worst_time, std::fabs(static_cast<uint32_t>(ours[i]->Time) - (*theirs[i])[0]));
            worst_level = std::max(worst_level, std::fabs(ours[i]->Intensity - (*theirs[i])[1]));
        }
        EXPECT_LE(worst_time, 120.0) << "largest time difference of a high or low water, seconds";
        EXPECT_LE(worst_level, 0.003) << "largest height difference of a high or low water, metres";
    }

    std::string peer_;
};

TEST_F(IndependentTideCheck, ThirtyDaysIn2025)
{
    compare(1735689600u);  // 2025-01-01
}

TEST_F(IndependentTideCheck, AStationItemThroughTheTideApi)
{
    compare_through_api(10125, 1735689600u, 5);  // 2025-01-01 to 05
}

// The whole span lies above 2^31 seconds and below 2^32, so it exercises the unsigned reading of
// the 32-bit record times.
TEST_F(IndependentTideCheck, ThirtyDaysIn2049)
{
    compare(2506118400u);  // 2049-06-01
}

}  // namespace
