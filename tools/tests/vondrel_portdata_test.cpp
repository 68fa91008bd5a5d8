// vondrel-portdata: the media it writes read back through the port-services
// readers in every form; bad arguments write nothing.
#include "chart_sdk/port_services/bp_table.h"
#include "testing/t_chart_memory.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

namespace {

namespace vc = vt::chart;

vt::ProcResult portdata(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {vt::buildPath("tools/vondrel-portdata")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt::runProcess(argv);
}

TEST(PortData, WritesMediaTheReadersRead)
{
    vt::TempRoot root;
    vc::installMemoryReaders();
    vc::clearImages();
    vt::writeFile(root.path() + "/sites.txt", "# harbour and its gauge\n"
                                              "1 1000 5000000 items=1,2 North Harbour\n"
                                              "5 1500 5000100 main=1 North Harbour Gauge\n");
    const struct {
        const char* form;
        UCHAR format;
        UINT32 address;
    } cases[] = {{"separate", 3, 0}, {"header", 3, 0}, {"chart", 2, 64}, {"own", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const std::string out = root.path() + "/T.BP2";
        const vt::ProcResult r = portdata({"--form", c.form, "--sites", root.path() + "/sites.txt", "--site",
                                           "10,-3000,5000000,Park Beach", "--language", "3", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string s = vt::readFile(out);
        const SINT id = vc::addImage(std::vector<U8>(s.begin(), s.end()));
        BPTABLE t;
        bp_ResetBPTable(&t);
        bp_SetBluePagesStatus(&t, c.format, c.address);
        SINT list[8] = {};
        char name[32] = {};
        SINT main = 0;
        auto read = [&] {
            ASSERT_EQ(bp_ReadBPTableAddr(&t, id), BP_OK);
            ASSERT_EQ(bp_SetLanguage(&t, 3), BP_OK);
            ASSERT_EQ(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr), BP_OK);
            ASSERT_EQ(bp_GetClosestPortCodes(&t, 1400, 5000000, list, 3), BP_OK);
            ASSERT_EQ(bp_GetPortName(&t, list[1], name, sizeof name), BP_OK);
            ASSERT_EQ(bp_GetMainPort(&t, list[1], &main), BP_OK);
        };
        ASSERT_TRUE(vc::completes(read));
        EXPECT_EQ(list[0], 3);
        EXPECT_STREQ(name, "North Harbour Gauge");
        EXPECT_EQ(main, 1);
        EXPECT_EQ(list[3], 3) << "the park is farthest";
    }
    vc::clearImages();

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--site", "11,0,0", root.path() + "/B.BP2"},
          std::vector<std::string>{"--site", "1,0", root.path() + "/B.BP2"},
          std::vector<std::string>{"--form", "disc", root.path() + "/B.BP2"},
          std::vector<std::string>{"--sites", root.path() + "/none.txt", root.path() + "/B.BP2"}}) {
        SCOPED_TRACE(bad[1]);
        EXPECT_NE(portdata(bad).status, 0);
        struct stat st;
        EXPECT_NE(stat((root.path() + "/B.BP2").c_str(), &st), 0) << "nothing written";
    }
}

} // namespace
