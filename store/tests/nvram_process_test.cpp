// Settings kept by the running unit: vondrel under a temporary root changes
// settings through VONDREL_NVRAM_SET (written by the NVRAM task once the
// load is done, as another task would write them), is stopped or killed,
// and the files are read with the format's own reader.
//
// SIGTERM ends the unit at once without a save, so a test waits until the
// setting is in the files before it stops the unit: the unit-header keys
// are written the moment they change, every other setting only by the
// periodic save or the shutdown save.
#include "store/h_nvram.h"
#include "store/tests/nvr_format.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace {

using Values = std::map<std::string, U32>;

struct Unit {
    vt::TempRoot root;
    std::unique_ptr<vt::Child> start(const std::string& settings, std::vector<std::string> options = {})
    {
        // Only the start-up stand-in, which starts the NVRAM task.
        std::vector<std::string> argv = {vt::buildPath("app/vondrel"), "task_flush", "task_add", "14,17"};
        argv.insert(argv.end(), options.begin(), options.end());
        return std::make_unique<vt::Child>(argv, std::vector<std::string>{"VONDREL_ROOT=" + root.path(),
                                                                          "VONDREL_CWD=" + root.cwd(),
                                                                          "VONDREL_NVRAM_SET=" + settings});
    }
    Values values() const { return nvt::readValues(root.cwd()); }
    bool waitForValue(const std::string& key, U32 value, int timeoutMs = 10000) const
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            Values v = values();
            if (v.count(key) && v[key] == value)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

std::string hex(U32 v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// What the unit's log says each set key held before: "none" or 0x...
std::map<std::string, std::string> loadedValues(const std::string& log)
{
    std::map<std::string, std::string> out;
    std::istringstream in(log);
    std::string line;
    const std::string tag = "NVRAM test setting ";
    while (std::getline(in, line)) {
        size_t at = line.find(tag);
        if (at == std::string::npos)
            continue;
        std::string rest = line.substr(at + tag.size()); // "KEY: OLD -> NEW"
        out[rest.substr(0, 4)] = rest.substr(6, rest.find(' ', 6) - 6);
    }
    return out;
}

TEST(NvramProcess, ASettingIsBackAfterTheUnitIsStoppedAndStartedAgain)
{
    Unit u;
    auto run = u.start("SCOM=0x1234,SLNG=3");
    ASSERT_TRUE(u.waitForValue("SCOM", 0x1234)) << run->out();
    run->signal(SIGTERM);
    vt::ProcResult r;
    ASSERT_TRUE(run->wait(r));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(u.values()["NVER"], NVR_VERSION);
    EXPECT_FALSE(u.values().count("SLNG")) << "SIGTERM saves nothing; only header keys were out";

    run = u.start("SCOM=0x5678");
    EXPECT_TRUE(run->waitForOutput("NVRAM test setting SCOM: 0x00001234 -> 0x00005678")) << run->out();
    ASSERT_TRUE(u.waitForValue("SCOM", 0x5678)) << run->out();
    run->signal(SIGTERM);
    ASSERT_TRUE(run->wait(r));
    EXPECT_EQ(r.status, 2);
}

// The unit-header keys: each is written and synced the moment it changes.
const std::vector<std::string> HEADER_KEYS = {"CREV", "SCFO", "SMDL", "SENB", "SENU", "SEDB", "SEDU",
                                              "SEIB", "SEIU", "SETB", "SCOM", "SSTD", "SMAC"};

// New values for every header key in round i, and the option text that sets them.
std::string headerSettings(int i, Values* next)
{
    std::string settings;
    for (size_t k = 0; k < HEADER_KEYS.size(); ++k) {
        (*next)[HEADER_KEYS[k]] = (U32)(i * 100 + k);
        settings += (settings.empty() ? "" : ",") + HEADER_KEYS[k] + "=" + std::to_string((*next)[HEADER_KEYS[k]]);
    }
    return settings;
}

// Every header key holds its value from before or its new one; true when
// all are new.
bool expectOldOrNew(const Values& before, const Values& next, Values after, int round)
{
    EXPECT_EQ(after["NVER"], NVR_VERSION) << "run " << round;
    bool allNew = true;
    for (const std::string& k : HEADER_KEYS) {
        bool old = before.count(k) ? after.count(k) && after[k] == before.at(k) : !after.count(k);
        bool now = after.count(k) && after[k] == next.at(k);
        EXPECT_TRUE(old || now) << k << " in run " << round;
        allNew = allNew && now;
    }
    return allNew;
}

TEST(NvramProcess, ExitingWhileTheTaskWritesLeavesWholeSettingsFiles)
{
    // SIGTERM ends the unit through its orderly exit while the NVRAM task is
    // still writing the header keys out: what the task writes stays valid
    // until the process is gone, so the files hold old or new values, and
    // no sanitizer has anything to report (a report would change the exit
    // status).
    Unit u;
    std::mt19937 rng(77);
    for (int i = 1; i <= 6; ++i) {
        Values before = u.values();
        Values next;
        auto run = u.start(headerSettings(i, &next));
        ASSERT_TRUE(run->waitForOutput("NVRAM test setting " + HEADER_KEYS.back())) << run->out() << run->err();
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100000));
        run->signal(SIGTERM);
        vt::ProcResult r;
        ASSERT_TRUE(run->wait(r));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        expectOldOrNew(before, next, u.values(), i);
    }
}

TEST(NvramProcess, KilledWhileSavingEveryKeyKeepsItsOldOrNewValue)
{
    const std::vector<std::string>& keys = HEADER_KEYS;
    Unit u;
    std::mt19937 rng(2024);
    int torn = 0;
    for (int i = 1; i <= 25; ++i) {
        Values before = u.values();
        Values next;
        auto run = u.start(headerSettings(i, &next));
        // The saves follow the last setting; kill somewhere among them.
        ASSERT_TRUE(run->waitForOutput("NVRAM test setting " + keys.back())) << run->out() << run->err();
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300000));
        run->signal(SIGKILL);
        vt::ProcResult r;
        ASSERT_TRUE(run->wait(r));

        // The unit loaded the files the last run left.
        auto loaded = loadedValues(r.out);
        for (const std::string& k : keys)
            EXPECT_EQ(loaded[k], before.count(k) ? hex(before[k]) : "none") << k << " in run " << i;

        torn += !expectOldOrNew(before, next, u.values(), i);
    }
    // Not a requirement, but the test means little if no kill ever landed
    // inside the saves.
    RecordProperty("killsDuringSaves", torn);
}

// Settings files damaged while the unit was off: each start would stop at
// once (a reset loop on the unit). The unit keeps the damaged files aside,
// starts from the defaults and runs; the start after that is a normal one.
struct Damage {
    const char* name;
    std::function<void(nvt::Files&)> apply;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedSettings : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedSettings, TheUnitStartsFromTheDefaultsAndKeepsTheDamagedFilesAside)
{
    Unit u;
    auto run = u.start("SCOM=0x1234,SMDL=0x2233");
    ASSERT_TRUE(u.waitForValue("SCOM", 0x1234)) << run->out();
    ASSERT_TRUE(u.waitForValue("SMDL", 0x2233)) << run->out();
    run->signal(SIGTERM);
    vt::ProcResult r;
    ASSERT_TRUE(run->wait(r));
    const std::string sonar(508, 's');
    ASSERT_TRUE(vt::writeFile(u.root.cwd() + "/sonar.dat", sonar));
    const std::string personal(252, 'p');
    ASSERT_TRUE(vt::writeFile(u.root.cwd() + "/personal.dat", personal));

    nvt::Files damaged = nvt::readFiles(u.root.cwd());
    GetParam().apply(damaged);
    nvt::writeFiles(u.root.cwd(), damaged);

    run = u.start("SCOM=0x5678", {"quit_sec", "5"});
    ASSERT_TRUE(run->wait(r, 60000));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_FALSE(vt::fileExists(u.root.cwd() + "/FATAL.LOG")) << vt::readFile(u.root.cwd() + "/FATAL.LOG");
    EXPECT_NE(r.out.find("NVRAM test setting SCOM: none -> 0x00005678"), std::string::npos)
        << "the stored value is gone: the default is in force\n"
        << r.out;
    EXPECT_EQ(vt::readFile(u.root.cwd() + "/nvr_entries.dat.bad"), damaged.entries);
    EXPECT_EQ(vt::readFile(u.root.cwd() + "/nvr_statbit.dat.bad"), damaged.statbit);
    // The new files hold what this start wrote: the model from its default,
    // not the one the damaged files had.
    Values now = u.values();
    EXPECT_EQ(now["NVER"], NVR_VERSION);
    EXPECT_EQ(now["SCOM"], 0x5678u);
    EXPECT_NE(now["SMDL"], 0x2233u);
    EXPECT_EQ(vt::readFile(u.root.cwd() + "/sonar.dat"), sonar);
    EXPECT_EQ(vt::readFile(u.root.cwd() + "/personal.dat"), personal);

    // The next start loads the new files as they are.
    run = u.start("SCOM=0x9ABC");
    EXPECT_TRUE(run->waitForOutput("NVRAM test setting SCOM: 0x00005678 -> 0x00009ABC")) << run->out();
    ASSERT_TRUE(u.waitForValue("SCOM", 0x9ABC)) << run->out();
    run->signal(SIGTERM);
    ASSERT_TRUE(run->wait(r));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
    EXPECT_EQ(vt::readFile(u.root.cwd() + "/nvr_statbit.dat.bad"), damaged.statbit);
    EXPECT_FALSE(vt::fileExists(u.root.cwd() + "/FATAL.LOG"));
}

std::string noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string b(n, '\0');
    for (char& c : b)
        c = (char)(rng() & 0xFF);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Store, DamagedSettings,
    ::testing::Values(Damage{"ValuesCutTo1001Bytes", [](nvt::Files& f) { f.entries.resize(1001); }},
                      Damage{"ValuesEmptied", [](nvt::Files& f) { f.entries.clear(); }},
                      Damage{"BitmapCutTo3Bytes", [](nvt::Files& f) { f.statbit.resize(3); }},
                      Damage{"BitmapsLast4BytesZeroed",
                             [](nvt::Files& f) { f.statbit.replace(f.statbit.size() - 4, 4, 4, '\0'); }},
                      Damage{"RandomBytes",
                             [](nvt::Files& f) {
                                 f.entries = noise(f.entries.size(), 1);
                                 f.statbit = noise(f.statbit.size(), 2);
                             }},
                      Damage{"All0xFF",
                             [](nvt::Files& f) {
                                 f.entries.assign(f.entries.size(), '\xFF');
                                 f.statbit.assign(f.statbit.size(), '\xFF');
                             }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

} // namespace
