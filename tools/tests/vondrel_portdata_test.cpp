// vondrel-portdata: the media it writes read back through the port-services
// readers in every form; bad arguments write nothing.
#include "chart_sdk/port_services/bp_serv.h"
#include "chart_sdk/port_services/bp_table.h"
#include "testing/t_chart_memory.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace vc = vt::chart;

// Arguments go to the tool as separate strings, so a site name with spaces, such as Park Beach,
// needs no quoting.
vt::ProcResult portdata(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {vt::buildPath("tools/vondrel-portdata")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt::runProcess(argv);
}

TEST(PortData, WritesMediaTheReadersRead)
{
    vt::TempRoot root;
    // The port-services readers take their bytes from images held in memory; the files the tool
    // writes are loaded into such images below.
    vc::installMemoryReaders();
    vc::clearImages();
    // The gauge names the harbour as its main port with main=1, where 1 is the harbour's code, its
    // place in the list. The 5 in front of the gauge is not its code.
    vt::writeFile(root.path() + "/sites.txt", "# harbour and its gauge\n"
                                              "1 1000 5000000 items=1,2 North Harbour\n"
                                              "5 1500 5000100 main=1 North Harbour Gauge\n");
    // The reader is not told the form by name; it gets a format and the address where the data
    // starts. Only the chart form starts further in, at 64, and the separate and header forms read
    // alike with format 3.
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
        // Images pile up over the loop, so the read must use the id returned here; a fixed one
        // would read the first form again.
        const SINT id = vc::addImage(std::vector<U8>(s.begin(), s.end()));
        BPTABLE t;
        bp_ResetBPTable(&t);
        bp_SetBluePagesStatus(&t, c.format, c.address);
        // Entry 0 receives the number of codes found and the codes follow from entry 1, so the
        // three asked for need four entries.
        SINT list[8] = {};
        char name[32] = {};
        SINT main = 0;
        // The variables live outside the lambda because the checks after it need them. A failed
        // ASSERT inside returns from the lambda only. The steps build on each other: the table is
        // read before the language and filters are set, and the name and main port are asked for
        // the code the search put first.
        auto read = [&] {
            ASSERT_EQ(bp_ReadBPTableAddr(&t, id), BP_OK);
            ASSERT_EQ(bp_SetLanguage(&t, 3), BP_OK);
            ASSERT_EQ(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr), BP_OK);
            // From 1400, 5000000 the gauge is about 141 away, the harbour 400 and the park 4400,
            // so list[1] is the gauge.
            ASSERT_EQ(bp_GetClosestPortCodes(&t, 1400, 5000000, list, 3), BP_OK);
            ASSERT_EQ(bp_GetPortName(&t, list[1], name, sizeof name), BP_OK);
            ASSERT_EQ(bp_GetMainPort(&t, list[1], &main), BP_OK);
        };
        ASSERT_TRUE(vc::completes(read));
        EXPECT_EQ(list[0], 3);
        EXPECT_STREQ(name, "North Harbour Gauge");
        EXPECT_EQ(main, 1);
        // Codes follow the order in which sites are given, the file's first and then those of
        // --site: Park Beach, given with a 10 in front, has code 3.
        EXPECT_EQ(list[3], 3) << "the park is farthest";
    }
    vc::clearImages();

    // In turn: a first number of 11, where the 10 above is accepted; a site with one coordinate
    // missing; an unknown form; and a sites file that does not exist.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--site", "11,0,0", root.path() + "/B.BP2"},
          std::vector<std::string>{"--site", "1,0", root.path() + "/B.BP2"},
          std::vector<std::string>{"--form", "disc", root.path() + "/B.BP2"},
          std::vector<std::string>{"--sites", root.path() + "/none.txt", root.path() + "/B.BP2"}}) {
        SCOPED_TRACE(bad[1]);
        EXPECT_NE(portdata(bad).status, 0);
        struct stat st;
        // The output path is the same for the four cases, so a file left by one would fail the
        // ones after it as well.
        EXPECT_NE(stat((root.path() + "/B.BP2").c_str(), &st), 0) << "nothing written";
    }
}

TEST(PortData, WritesWhatSitesOfferAndCarry)
{
    vt::TempRoot root;
    vc::installMemoryReaders();
    vc::clearImages();
    // Later lines refer to earlier ones by number, and the serve lines tie the pieces to site 1,
    // the only site this run writes. A str line gives its text to the field before it, so the
    // order of the lines matters.
    vt::writeFile(root.path() + "/services.txt", "language 2 Italiano\n"
                                                 "token Fuel | Carburante\n"
                                                 "token Diesel | Gasolio\n"
                                                 "token Tel. | Telefono\n"
                                                 "group 0 1 1\n"
                                                 "item 1 2 2\n"
                                                 "icon 1 10 0102\n"
                                                 "icon 1 11 03\n"
                                                 "icon 2 20 0405\n"
                                                 "icon 2 21 06\n"
                                                 "data 13 5 128 0a0b0c\n"
                                                 "common 0 ff\n"
                                                 "files 6\n"
                                                 "file PB/NORTH.HTM\n"
                                                 "photos 7\n"
                                                 "photo 1 215 1 4242\n"
                                                 "other 256 8\n"
                                                 "field 1 0 3\n"
                                                 "range\n"
                                                 "str +44 23 9200 0000\n"
                                                 "serve 1 1 0\n"
                                                 "serve 1 5 e1\n"
                                                 "serve 1 6 f1\n"
                                                 "serve 1 7 p1\n"
                                                 "serve 1 8 v1\n");
    const std::string out = root.path() + "/S.BP2";
    const vt::ProcResult r =
        portdata({"--site", "1,1000,5000000,North Harbour", "--services", root.path() + "/services.txt", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string s = vt::readFile(out);
    const SINT id = vc::addImage(std::vector<U8>(s.begin(), s.end()));
    BPTABLE t;
    bp_ResetBPTable(&t);
    bp_SetBluePagesStatus(&t, 3, 0);
    PORTSERV nodes[10];
    // One entry for the count, then two for each of at most four services, which makes nine.
    SINT list[1 + 2 * 4] = {};
    char fuel[16] = {}, diesel[16] = {};
    UCHAR iconData[4] = {};
    // The caller supplies the icon's buffer and its size; four bytes are enough for the icons
    // described above.
    BP_ICON icon = {0, 0, iconData, 4};
    UC_BUFFER station = {};
    EXTERNALFILENAME_INFO file = {};
    SERVICEDATA_INFO photos = {};
    OTHERDATA tel = {};
    auto read = [&] {
        ASSERT_EQ(bp_ReadBPTableAddr(&t, id), BP_OK);
        ASSERT_EQ(bp_SetLanguage(&t, 2), BP_OK);
        // With mode 2 the icon read for the item is 21, the second of the two lines for icon 2,
        // and not 20.
        ASSERT_EQ(bp_SetGrphMode(&t, 2), BP_OK);
        ASSERT_EQ(bp_GetPortBPServices(&t, 1, nodes, 10), BP_OK);
        // This looks through the nodes filled by the call before it and not the table, so the two
        // calls cannot change places.
        ASSERT_EQ(bp_GetPortSubServices(nodes, BP_GROUP, 1, list, 4), BP_OK);
        ASSERT_EQ(bp_GetToken(&t, BP_GROUP, 1, fuel, sizeof fuel), BP_OK);
        ASSERT_EQ(bp_GetToken(&t, BP_ITEM, 1, diesel, sizeof diesel), BP_OK);
        ASSERT_EQ(bp_GetIcon(&t, BP_ITEM, 1, &icon), BP_OK);
        SINT length = 0;
        ASSERT_EQ(bp_GetPortServiceData(&t, 5, 12u, &length, &station, 8), BP_OK);
        ASSERT_EQ(bp_GetExternFileName(&t, 1, TRUE, &file), BP_OK);
        ASSERT_EQ(bp_GetXF2ServiceData(&t, 1, 215, TRUE, &photos), BP_OK);
        // The lookup goes by the token as first written, Tel., even though the language is set to
        // Italian; the name that comes back is the translation, Telefono.
        ASSERT_EQ(bp_GetOtherDataByName(&t, 1, "Tel.", &tel), BP_OK);
    };
    ASSERT_TRUE(vc::completes(read));
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[2], 1) << "the item under its group";
    EXPECT_STREQ(fuel, "Carburante");
    EXPECT_STREQ(diesel, "Gasolio");
    EXPECT_EQ(icon.IconId, 21);
    // The data line's 0a0b0c comes back as three bytes, the last of them 0x0c.
    EXPECT_EQ(station.Count, 3);
    EXPECT_EQ(station.Buff[2], 0x0c);
    EXPECT_STREQ(reinterpret_cast<const char*>(file.ExtFileName), "PB/NORTH.HTM");
    EXPECT_EQ(photos.ServiceData.uNoOfEntites, 1u);
    EXPECT_EQ(photos.ServiceData.XF2Data[0].UniqueID, 4242u);
    EXPECT_STREQ(reinterpret_cast<const char*>(tel.AttribValue.String), "+44 23 9200 0000");
    EXPECT_STREQ(reinterpret_cast<const char*>(tel.AttributeName), "Telefono");
    vc::clearImages();

    // In turn: a group with a number missing, a serve line for site 2 when there is only one site,
    // an other line with numbers the tool refuses, a str with no field before it, and an unknown
    // key.
    for (const char* bad : {"group 0 1\n", "serve 2 1 0\n", "other 12 1\n", "str loose\n", "frobnicate\n"}) {
        SCOPED_TRACE(bad);
        vt::writeFile(root.path() + "/bad.txt", bad);
        EXPECT_NE(portdata({"--site", "1,0,0", "--services", root.path() + "/bad.txt", root.path() + "/B.BP2"}).status,
                  0);
        struct stat st;
        EXPECT_NE(stat((root.path() + "/B.BP2").c_str(), &st), 0) << "nothing written";
    }
}

} // namespace
