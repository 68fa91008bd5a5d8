// The recipes of README.md, as a new user types them: every program they
// run is one `make run` builds or a script of the tree, the GPS log they
// write starts where the chart card `make run` lays out has its harbour, and
// the gateway takes the options they give it.
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The README's command lines: its indented lines, a line ending in a
// backslash joined with the next.
std::vector<std::string> recipeLines()
{
    std::istringstream in(vt::readFile(vt::sourcePath("README.md")));
    std::vector<std::string> out;
    std::string joined;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    ", 0) != 0) {
            joined.clear();
            continue;
        }
        const bool more = !line.empty() && line.back() == '\\';
        joined += line.substr(0, line.size() - (more ? 1 : 0));
        if (!more) {
            out.push_back(joined);
            joined.clear();
        }
    }
    return out;
}

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The targets the Makefile's `run` builds.
std::set<std::string> runTargets()
{
    const std::string make = vt::readFile(vt::sourcePath("Makefile"));
    const size_t run = make.find("\nrun:");
    const size_t build = make.find("--target", run);
    if (run == std::string::npos || build == std::string::npos)
        return {};
    std::set<std::string> out;
    size_t at = build + 8;
    for (;;) {
        const size_t end = make.find('\n', at);
        std::string line = make.substr(at, end - at);
        const bool more = !line.empty() && line.back() == '\\';
        for (const std::string& w : words(more ? line.substr(0, line.size() - 1) : line))
            out.insert(w);
        if (!more || end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

TEST(ReadmeRecipes, RunOnlyWhatMakeRunBuildsAndScriptsOfTheTree)
{
    const std::vector<std::string> lines = recipeLines();
    ASSERT_FALSE(lines.empty());
    const std::set<std::string> targets = runTargets();
    ASSERT_TRUE(targets.count("vondrel")) << "no build list found in the Makefile's run target";
    static const std::regex tool("build/tools/(vondrel-[a-z0-9-]+)");
    static const std::regex script("^[a-z_]+(/[a-z_0-9]+)*\\.(py|sh)$");
    int tools = 0, scripts = 0;
    for (const std::string& line : lines) {
        for (const std::string& w : words(line)) {
            std::smatch m;
            if (std::regex_search(w, m, tool)) {
                ++tools;
                EXPECT_TRUE(targets.count(m[1])) << m[1] << " is not built by make run: " << line;
            } else if (std::regex_match(w, script)) {
                ++scripts;
                EXPECT_TRUE(vt::fileExists(vt::sourcePath(w))) << w << " does not exist: " << line;
            }
        }
    }
    EXPECT_GT(tools, 0);
    EXPECT_GT(scripts, 0);
}

// Degrees of an NMEA "ddmm.mmmm" field and its hemisphere.
double degrees(const std::string& field, const std::string& hemisphere, int degreeDigits)
{
    const double d = std::stod(field.substr(0, (size_t)degreeDigits));
    const double m = std::stod(field.substr((size_t)degreeDigits));
    const double v = d + m / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -v : v;
}

TEST(ReadmeRecipes, TheGpsLogStartsInTheRunCardsFirstHarbour)
{
    std::string recipe;
    for (const std::string& line : recipeLines())
        if (line.find("vondrel-nmealog") != std::string::npos)
            recipe = line;
    ASSERT_FALSE(recipe.empty()) << "no vondrel-nmealog recipe";

    // Where tools/run_root.sh puts the chart card's first harbour.
    const std::string runRoot = vt::readFile(vt::sourcePath("tools/run_root.sh"));
    std::smatch at;
    ASSERT_TRUE(std::regex_search(runRoot, at, std::regex("RUN_HARBOUR=\"--at (-?[0-9.]+),(-?[0-9.]+)")));
    const double lat = std::stod(at[1]), lon = std::stod(at[2]);

    vt::TempRoot root;
    std::vector<std::string> argv;
    std::string out;
    for (std::string w : words(recipe)) {
        if (w.rfind("build/", 0) == 0)
            w = vt::buildPath(w.substr(6));
        else if (w.rfind("run/root/", 0) == 0)
            out = w = root.path() + w.substr(8);
        argv.push_back(w);
    }
    ASSERT_FALSE(out.empty()) << recipe;
    const vt::ProcResult r = vt::runProcess(argv, {}, 60000);
    ASSERT_EQ(r.status, 0) << r.err;

    std::smatch gga;
    const std::string log = vt::readFile(out);
    ASSERT_TRUE(std::regex_search(log, gga, std::regex("\\$..GGA,[0-9.]*,([0-9.]+),([NS]),([0-9.]+),([EW]),")))
        << log.substr(0, 400);
    // Within about 500 m of the harbour's middle.
    EXPECT_NEAR(degrees(gga[1], gga[2], 2), lat, 0.005) << recipe;
    EXPECT_NEAR(degrees(gga[3], gga[4], 3), lon, 0.005) << recipe;
}

TEST(ReadmeRecipes, TheGatewayTakesTheOptionsTheEngineRecipeGives)
{
    std::vector<std::string> argv;
    for (const std::string& line : recipeLines())
        if (line.find("n2k_gateway.py") != std::string::npos) {
            const std::vector<std::string> w = words(line);
            bool from = false;
            for (const std::string& x : w) {
                from = from || x == "/usr/bin/python3";
                if (from)
                    argv.push_back(x.find(".py") != std::string::npos ? vt::sourcePath(x) : x);
            }
        }
    ASSERT_GT(argv.size(), 2u) << "no n2k_gateway.py recipe";
    argv.push_back("--dump");
    const vt::ProcResult r = vt::runProcess(argv, {}, 60000);
    EXPECT_EQ(r.status, 0) << r.err;
    // The heartbeat and the items asked for, a line each.
    int lines = 0;
    for (char c : r.out)
        lines += c == '\n';
    EXPECT_GT(lines, 3) << r.out;
}

} // namespace
