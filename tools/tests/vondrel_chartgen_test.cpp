// vondrel-chartgen: the charts it writes read back through the chart
// engine with the maps asked for, whatever the width code, behind a link or
// after a deleted directory; bad arguments write nothing.
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2mpdir.h"
#include "chart_sdk/engine/ch2utils.h"
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/port_services/bp_serv.h"
#include "chart_sdk/port_services/bp_table.h"
#include "testing/t_chart_memory.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace vc = vt::chart;

// Runs the generator as a process of its own and hands the files it writes to the chart engine or
// the port-services reader as images in memory. The reading tests follow one order: install the
// memory readers, clear the images, generate, add the file's bytes as an image, then make the
// engine calls inside vc::completes and check what they left in local variables. The images are
// shared between tests, which is why they are cleared at the start and again at the end. Refused
// arguments must give status 2 and leave no output file.
vt::ProcResult chartgen(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {vt::buildPath("tools/vondrel-chartgen")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt::runProcess(argv);
}

std::vector<U8> bytesOf(const std::string& path)
{
    const std::string s = vt::readFile(path);
    return std::vector<U8>(s.begin(), s.end());
}

// The same two maps are written under four sets of storage options, and the headers read back must
// be the same each time.
TEST(ChartGen, WritesChartsTheEngineReads)
{
    vt::TempRoot root;
    vc::installMemoryReaders();
    vc::clearImages();
    const struct {
        std::vector<std::string> options;
        size_t size; // 0: only the records
    } cases[] = {
        {{"--width-code", "0"}, 0},
        {{"--width-code", "3", "--linked"}, 0},
        {{"--deleted-directory", "--size", "100000"}, 100000},
        {{"--width-code", "2", "--linked", "--deleted-directory"}, 0},
    };
    for (const auto& c : cases) {
        // Each case writes to the same path, so a run also has to replace the chart of the case
        // before it.
        const std::string out = root.path() + "/T.NV2";
        std::vector<std::string> args = c.options;
        // A map is four bounds, or four bounds and two more numbers. The bounds run left, bottom,
        // right, top: the first map's -2000 and 4000 come back below as its bottom and top.
        for (const char* m : {"--map", "-1000,-2000,3000,4000", "--map", "0,0,50000,50000,1024,512"})
            args.push_back(m);
        args.push_back(out);
        const vt::ProcResult r = chartgen(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<U8> bytes = bytesOf(out);
        if (c.size != 0) {
            EXPECT_EQ(bytes.size(), c.size);
        }

        const CHARTCONFIG2 chart = {vc::addImage(bytes), TRUE, 2};
        // Room for four headers where two are expected, so a surplus map shows up in count.
        MAPHEADER2 headers[4];
        MAPDIRECTORY2 dir = {0, 4, headers};
        ERRORCODE loaded = 0;
        int count = 0;
        auto load = [&] {
            ch2_ClearMapDirectory(&dir);
            loaded = ch2_LoadMapDirectory(&chart, &dir, &count);
        };
        ASSERT_TRUE(vc::completes(load)) << c.options[0];
        EXPECT_EQ(loaded, CH2_OK) << c.options[0];
        // Asserted, not just expected, since the checks below read headers[0] and headers[1].
        ASSERT_EQ(count, 2) << c.options[0];
        EXPECT_EQ(headers[0].usMapCode, 1);
        EXPECT_EQ(headers[0].slBottomInMercatorMeters, -2000);
        EXPECT_EQ(headers[0].slTopInMercatorMeters, 4000);
        EXPECT_EQ(headers[1].usMapCode, 2);
        // The 1024 asked for comes back shifted left by 14 bits, 1024 * 16384 = 16777216, and
        // iMaxScale is the same 14.
        EXPECT_EQ(headers[1].slResolutionX, 1024 << 14);
        EXPECT_EQ(headers[1].iMaxScale, 14);
    }
    vc::clearImages();
}

TEST(ChartGen, AnotherIdentificationIsNoChart)
{
    vt::TempRoot root;
    vc::installMemoryReaders();
    vc::clearImages();
    const std::string out = root.path() + "/X.NV2";
    // The tool takes any such identification and exits with 0; it is the engine that must turn the
    // chart away.
    ASSERT_EQ(chartgen({"--identification", "12345678", "--map", "0,0,1,1", out}).status, 0);
    const SINT id = vc::addImage(bytesOf(out));
    ERRORCODE presence = 0;
    auto run = [&] { presence = ch2_ChartPresence(id); };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(presence, CH2_NO_CHART);
    vc::clearImages();
}

TEST(ChartGen, BadArgumentsWriteNothing)
{
    vt::TempRoot root;
    const std::string out = root.path() + "/B.NV2";
    // Too few or too many numbers, a width code above the 3 used earlier, an option nobody knows,
    // and one case with no output path at all.
    const std::vector<std::string> cases[] = {
        {"--map", "1,2,3", out},
        {"--map", "1,2,3,4,5", out},
        {"--width-code", "4", out},
        {"--map", "1,2,3,4"},
        {"--bogus", out},
        {"--dense", "1,2", out},
        {"--dense", "x", out},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(chartgen(args).status, 2) << args[0];
        // The cases share one path, so a file left by one of them would fail the later ones too.
        EXPECT_FALSE(vt::fileExists(out)) << args[0];
    }
}

TEST(ChartGen, ADenseChartHoldsItsLayersFeaturesAndVectors)
{
    vt::TempRoot root;
    vc::installMemoryReaders();
    vc::clearImages();
    const std::string out = root.path() + "/D.NV2";
    ASSERT_EQ(chartgen({"--dense", "7,20,10,10,50", out}).status, 0);
    const CHARTCONFIG2 chart = {vc::addImage(bytesOf(out)), TRUE, 2};
    MAPHEADER2 header{};
    MAPDIRECTORY2 dir = {0, 1, &header};
    static MAPCONTEXT2 m;
    std::vector<int> codes, features;
    int buffers = 0;
    auto run = [&] {
        // A failed ASSERT in here leaves only the lambda; the test goes on to the checks after
        // vc::completes.
        ASSERT_EQ(ch2_LoadMapDirectory(&chart, &dir, nullptr), CH2_OK);
        // m is static and keeps its contents, so it is emptied before the header and the view are
        // set.
        m = MAPCONTEXT2{};
        m.sMapHeader = header;
        m.sMapView.sLeftBottomInMM = {0, 0};
        m.sMapView.sRightTopInMM = {65536, 65536};
        m.sChartView.iScaling = 2;
        LAYERCONTEXT2 l{};
        // The first call passes 1 to start at the first layer, the later ones 0 to go on to the
        // next; any status but CH2_OK ends the walk.
        for (SINT first = 1; ch2_GetLayer(&m, &l, first) == CH2_OK; first = 0) {
            codes.push_back(l.sLayerInformation.ucLayerCode);
            // A fresh feature context for each layer, so that no position is carried over from the
            // layer before.
            FEATURECONTEXT2 f{};
            int n = 0;
            while (ch2_GetFeature(&m, &l, &f, 0) == CH2_OK) {
                ++n;
                const int type = f.usRecordTypeOfFeature;
                // Features of other types are counted, but no vectors are read for them.
                if (type != 24 && type != 32 && type != 33)
                    continue;
                VECTORCONTEXT2 v{};
                MAPDATA2 buf{};
                do {
                    (void)ch2_GetVector(&m, &l, &f, &v, &buf);
                    // The end of a record shows only in the layer's state after a call, hence the
                    // do loop: each feature read here adds at least one buffer.
                    ++buffers;
                } while (l.usCurrentState != LAYERSTATE_ENDOF_RECORD2);
            }
            features.push_back(n);
        }
    };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(codes, (std::vector<int>{173, 62, 140}));
    // 20 lines of which 4 have two parts; 10 areas; 10 points, 50
    // soundings and a relation.
    EXPECT_EQ(features, (std::vector<int>{24, 10, 61}));
    // 34 is 24 + 10, one buffer for each feature of the first two layers; a feature that takes
    // several buffers raises the sum, so this is a lower bound.
    EXPECT_GE(buffers, 34);
    vc::clearImages();
}

TEST(ChartGen, SitesGoToThePortServicesFileBesideTheChart)
{
    vt::TempRoot root;
    vc::installMemoryReaders();
    vc::clearImages();
    const std::string out = root.path() + "/P.NV2";
    // A site is its kind, then x and y: kind 1 reads back as PORT and kind 5 as TIDE_STATION.
    vt::ProcResult r = chartgen({"--map", "0,0,65536,65536", "--site", "1,100,-200", "--site", "5,3000,4000", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The sites file takes the chart's name with the extension BP2 in place of NV2.
    const std::string s = vt::readFile(root.path() + "/P.BP2");
    const SINT id = vc::addImage(std::vector<U8>(s.begin(), s.end()));
    BPTABLE t;
    bp_ResetBPTable(&t);
    bp_SetBluePagesStatus(&t, 3, 0);
    SINT count = 0;
    SITE_QUALIFIER kinds[2] = {};
    POINT at[2] = {};
    char names[2][16] = {};
    auto read = [&] {
        ASSERT_EQ(bp_ReadBPTableAddr(&t, id), BP_OK);
        // Lets every kind of site through, so the count and the codes below cover the port and the
        // tide station alike.
        ASSERT_EQ(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr), BP_OK);
        ASSERT_EQ(bp_GetPortsNumber(&t, &count), BP_OK);
        // Site codes start at 1 and follow the order of the options; the arrays start at 0, hence
        // code - 1.
        for (SINT code = 1; code <= 2; ++code) {
            ASSERT_EQ(bp_GetSiteQualifier(&t, code, &kinds[code - 1]), BP_OK);
            ASSERT_EQ(bp_GetPortCoord(&t, code, &at[code - 1]), BP_OK);
            ASSERT_EQ(bp_GetPortName(&t, code, names[code - 1], sizeof names[0]), BP_OK);
        }
    };
    ASSERT_TRUE(vc::completes(read));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kinds[0], PORT);
    EXPECT_EQ(kinds[1], TIDE_STATION);
    EXPECT_EQ(at[0].x, 100);
    EXPECT_EQ(at[0].y, -200);
    EXPECT_EQ(at[1].x, 3000);
    EXPECT_EQ(at[1].y, 4000);
    EXPECT_EQ(std::string(names[0]), "Port 1");
    // The number in the name is the site's place among all sites, not within its kind: the only
    // tide station is "Tide 2".
    EXPECT_EQ(std::string(names[1]), "Tide 2");
    EXPECT_EQ(vt::readFile(out + ".sites"), "") << "no sites text beside the chart";
    vc::clearImages();

    // A site off the Mercator world, of no kind, or not three numbers:
    // nothing written.
    for (const char* bad : {"1,20038301,0", "1,2", "1,2,3,4", "x,1,2", "11,1,2", "0,1,2"}) {
        // The map is a good one, so the status of 2 comes from the site alone.
        const std::string other = root.path() + "/Q.NV2";
        r = chartgen({"--map", "0,0,1,1", "--site", bad, other});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(vt::readFile(other), "") << bad;
        // A bad site must not leave a chart without its sites either, so both files are checked.
        EXPECT_EQ(vt::readFile(root.path() + "/Q.BP2"), "") << bad;
    }
}

// The first port names the pilot-book page; a tide station names none, and
// without a port there is nothing to name it: nothing is written.
TEST(ChartGen, APilotBookPageIsNamedByTheFirstPort)
{
    vt::TempRoot root;
    vc::installMemoryReaders();
    vc::clearImages();
    const std::string out = root.path() + "/P.NV2";
    // The tide station comes first on purpose: a tool that simply gave the page to site 1 would
    // fail.
    vt::ProcResult r = chartgen({"--map", "0,0,65536,65536", "--site", "5,3000,4000", "--site", "1,100,-200",
                                 "--pilot-book", "/1.pbp", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string s = vt::readFile(root.path() + "/P.BP2");
    const SINT id = vc::addImage(std::vector<U8>(s.begin(), s.end()));
    BPTABLE t;
    bp_ResetBPTable(&t);
    bp_SetBluePagesStatus(&t, 3, 0);
    EXTERNALFILENAME_INFO port = {}, tide = {};
    ERRORCODE ePort = 0, eTide = 0;
    auto read = [&] {
        ASSERT_EQ(bp_ReadBPTableAddr(&t, id), BP_OK);
        ASSERT_EQ(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr), BP_OK);
        // Code 1 is the tide station and code 2 the port, as ordered on the command line.
        eTide = bp_GetExternFileName(&t, 1, TRUE, &tide);
        ePort = bp_GetExternFileName(&t, 2, TRUE, &port);
    };
    ASSERT_TRUE(vc::completes(read));
    EXPECT_EQ(ePort, BP_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(port.ExtFileName)), "/1.pbp");
    EXPECT_NE(eTide, BP_OK);
    vc::clearImages();

    const std::string other = root.path() + "/Q.NV2";
    r = chartgen({"--map", "0,0,1,1", "--site", "5,3000,4000", "--pilot-book", "/1.pbp", other});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(vt::readFile(other), "");
    EXPECT_EQ(vt::readFile(root.path() + "/Q.BP2"), "");
}

} // namespace
