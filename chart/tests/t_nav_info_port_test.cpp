// Port queries, the pilot book and the panoramic photo: the strict search
// radius, the port of a point on the harbour card, opening its pilot book
// (the folder, the turned backslashes, the view switch, a name too long),
// and finding a photo file on the cards by its number.
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include <string>
#include <vector>
#include "testing/t_portdata.h"
#include "chart/t_nav_info.h"
#include "chart/t_nav_info_port.h"
#include "chart/tests/chart_sources_world.h"
#include "chart/t_chart_3d_task.h"
#include "image_codecs/tpg_writer.h"
#include "graphics/tests/g_testing.h"
#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "kernel/h_memory.h"
#include "nav/core/t_nav_newdata.h"
#include "nav/data/t_nav_twr.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace chartw;

constexpr TASK CHART_INFO = 32;
// The buoy works out to (19224, 18784) and the port, 280 and 120 units further on, to (19504,
// 18904). The card tests below place their points relative to these two.
constexpr POINT BUOY = {16384 + 355 * 8, 16384 + 300 * 8};
constexpr POINT HARBOUR_PORT = {BUOY.x + 280, BUOY.y + 120};

// The browser calls as the pilot-book request makes them.
struct Loads {
    // Guards the three lists, since loads are recorded inside vt::runInTask while the test body
    // clears and reads them.
    std::mutex lock;
    // The lists run in parallel: entry i of each belongs to the same load call, so loadURL appends
    // to all three under one lock.
    std::vector<std::string> urls, comments;
    std::vector<int> devices;
    void clear()
    {
        std::lock_guard<std::mutex> g(lock);
        urls.clear();
        comments.clear();
        devices.clear();
    }
} s_loads;

char* makeURL(const char* pcAccess, const char*, HTML_DEVICE eDevice, const char* pcPath)
{
    const std::string s = std::string(pcAccess) + "://" + (eDevice == HTML_DEVICE_MMC1 ? "/mnt/mmc1/" : "/mnt/mmc0/") +
                          pcPath;
    // The block comes from the kernel heap and passes to the caller; neither makeURL nor loadURL
    // frees it. snprintf would cut a text over 511 characters and still end it with a zero.
    char* pc = static_cast<char*>(H_MEMORY_pvMalloc(512));
    snprintf(pc, 512, "%s", s.c_str());
    return pc;
}

// Nothing is opened, the call is just noted. The strings are copied into std::string, so the
// record stays valid once the URL buffer is gone.
void loadURL(U32, const char* pcURL, HTML_DEVICE eDevice, const char* pcComment, BOOLEAN)
{
    std::lock_guard<std::mutex> g(s_loads.lock);
    s_loads.urls.push_back(pcURL);
    s_loads.comments.push_back(pcComment);
    s_loads.devices.push_back(eDevice);
}

// Filled by position, the URL maker first. The table lives as long as the program, so the pointer
// installed in SetUp stays valid until TearDown installs null.
const CHART_PILOT_BOOK_CALLS kHtml = {makeURL, loadURL};

class NavInfoPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshSources();
        clearMedia();
        cardPresent(0, true);
        U_CHART_GENERIC_vReset();
        U_CONVERT_vInitialiseConversionUtility();
        T_NAV_TWR_vClearTables();
        T_CHART_UPCALLS_vInstallPilotBook(&kHtml);
        // s_loads and the opening flag are shared by the whole program, so without these two
        // resets a load or view switch of an earlier test could pass for this one's.
        s_loads.clear();
        T_NAV_vSetPilotBookOpening(FALSE);
        H_DATABASE_bUpdateValueS32(FCID("SNCS"), 18, P_NORMAL);
        T_NAV_INFO_vReset(0);
        T_CHART_3D_vInitImageToolkit();
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(0);
        T_CHART_UPCALLS_vInstallPilotBook(nullptr);
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        clearMedia();
        // Empties mailbox 13: each message received goes to H_MEMORY_vDumpMail, and the loop ends
        // at the first null. Messages left there would still be waiting in the next test.
        while (MSGHEADER* p = L_MBOX_Receive(13))
            H_MEMORY_vDumpMail(p);
    }
    // Puts a chart file and a separate port file with one port onto card 0. An empty pilotBook
    // leaves the port without data items; a name is stored as passed, backslashes included, so
    // turning them is left to the code under test.
    void harbour(const std::string& pilotBook)
    {
        vt::portdata::Medium sites;
        sites.sites = {{"Kings Harbour", HARBOUR_PORT.x, HARBOUR_PORT.y, PORT}};
        if (!pilotBook.empty()) {
            // The pilot-book page is the port's external file.
            sites.fileItem = 1;
            // The port's data item 1 was declared as the file item just above; fileOffset(1)
            // points it at the first, and here sole, name of this list.
            sites.externalFiles = {pilotBook};
            sites.sites[0].data = {{1, vt::portdata::fileOffset(1)}};
        }
        vt::chart::HarbourChart h;
        h.points = true;
        cardChart(0, "H.NV2", vc::buildHarbourChart(h));
        cardChart(0, "H.BP2", vt::portdata::write(sites, vt::portdata::Form::Separate));
        // Comes last because both files have to be on the card before the sources are read again.
        reload();
    }
};

TEST(NavInfoPortRadius, APortIsNearOnlyStrictlyWithinTheRadiusOfTheRange)
{
    const POINT cursor = {1000000, 6000000};
    const POINT away = {cursor.x + 700, cursor.y + 500};
    // The distance is taken between positions in degrees, not from the 700 and 500 of the plane
    // coordinates. The course is worked out first because nv_CalcDistance takes it as an input.
    POSITION a = {}, b = {};
    nv_MeterToDegr(&cursor, &a);
    nv_MeterToDegr(&away, &b);
    double dCourse = 0.0, dDistance = 0.0;
    ASSERT_EQ(nv_RouteAngle(&cursor, &away, &dCourse), NV_OK);
    ASSERT_EQ(nv_CalcDistance(&a, &b, dCourse, &dDistance), NV_OK);
    const double fExact = dDistance / NAV_PORT_RANGE_TO_RADIUS; // the radius is the distance
    // A port is near when its distance is below range times NAV_PORT_RANGE_TO_RADIUS; equality is
    // outside. The last row matches a factor of 0.5 / 12.8 = 0.0390625, and a larger one would
    // make that port near. A port at the cursor itself is near even at range 0, where 0 < 0 alone
    // would refuse it.
    struct Case {
        const char* what;
        POINT port;
        double range;
        bool near;
    } const cases[] = {
        {"at the cursor, range 0", cursor, 0.0, true},
        {"away, range 0", away, 0.0, false},
        {"at the radius", away, fExact, false},
        {"just inside", away, fExact * 1.001, true},
        {"0.5 NM with range 12.8 is on the radius", away, dDistance / 0.5 * 12.8, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T_NAV_INFO_bPortInRadius(&cursor, &c.port, c.range) != FALSE, c.near) << c.what;
}

TEST_F(NavInfoPort, ThePortOfAPointOnTheCard)
{
    harbour("");
    POINT port = {0, 0};
    // Starts at -1 so that the 1 expected below must have been written by the query.
    int code = -1;
    // Asked from the chart-info task, as the menus ask.
    auto at = [&](const POINT& p) {
        BOOLEAN b = FALSE;
        vt::runInTask(CHART_INFO, [&] { b = T_NAV_INFO_bGetPortAtCursor(&p, &port, &code); });
        return b != FALSE;
    };
    ASSERT_TRUE(at(HARBOUR_PORT));
    // Checked before the next query, because the lambda hands the same port and code variables to
    // each call.
    EXPECT_EQ(port.x, HARBOUR_PORT.x);
    EXPECT_EQ(port.y, HARBOUR_PORT.y);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(at({HARBOUR_PORT.x + 10, HARBOUR_PORT.y - 10})) << "10 m away";
    // Same card and same y, but 200000 units off in x: having a port on the card is not enough, it
    // must be near the point asked for.
    EXPECT_FALSE(at({HARBOUR_PORT.x + 200000, HARBOUR_PORT.y}));
    // Starts TRUE so that the FALSE expected has to come from the call. Null buffers of size 0 ask
    // for the yes or no without any text back.
    BOOLEAN bBook = TRUE;
    vt::runInTask(CHART_INFO, [&] {
        bBook = T_NAV_INFO_bPortHasPilotBookEntry(&HARBOUR_PORT, nullptr, 0, nullptr, 0, nullptr);
    });
    EXPECT_FALSE(bBook) << "none scripted";
}

TEST_F(NavInfoPort, ThePilotBookOpensUnderItsFolderWithSlashesAndSwitchesTheViewOnce)
{
    struct Case {
        const char* what;
        std::string name;
        bool present; // "IPPB"
        bool shown;   // the chart and pilot-book view already
        // Empty when nothing may be loaded. The fourth row's name has 126 characters by itself.
        // The fifth has 1 + 111 = 112, and the folder "orvane/charts/pb" adds 16, which makes 128
        // before the terminating zero.
        std::string url;
        // Set when the opening flag must go up and CVAS must become 2. That takes a page that
        // loads, IPPB true and a view that is not yet 29.
        bool switched;
    } const cases[] = {
        {"backslashes", "\\Kings\\Harbour.htm", true, false, "file:///mnt/mmc0/orvane/charts/pb/Kings/Harbour.htm",
         true},
        {"no pilot book present", "/Kings.htm", false, false, "file:///mnt/mmc0/orvane/charts/pb/Kings.htm", false},
        {"the view already shown", "/Kings.htm", true, true, "file:///mnt/mmc0/orvane/charts/pb/Kings.htm", false},
        {"126 characters", "/" + std::string(125, 'k'), true, false, "", false},
        {"too long with the folder", "/" + std::string(111, 'k'), true, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harbour(c.name);
        s_loads.clear();
        T_NAV_vSetPilotBookOpening(FALSE);
        // A switch in the row before leaves both entries in the store. With them removed the
        // fetches below fail unless this row writes them, and a failed fetch counts as not
        // switched.
        H_DATABASE_vDeleteEntry(FCID("CVEW"));
        H_DATABASE_vDeleteEntry(FCID("CVAS"));
        if (c.shown)
            H_DATABASE_bUpdateValueS32(FCID("CVEW"), 29, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("IPPB"), c.present ? TRUE : FALSE, P_NORMAL);
        T_NAV_INFO_vSetup(FALSE, TRUE);
        vt::runInTask(CHART_INFO, [&] { T_NAV_INFO_vOpenPilotBook(&HARBOUR_PORT, nullptr); });
        // Setup leaves the page retrieving, and opening has to end that state also in the rows
        // that load nothing.
        EXPECT_FALSE(T_NAV_INFO_bRetrievingData());
        // Held to the end of this pass and released before the next clear() locks it again; a
        // std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> g(s_loads.lock);
        if (c.url.empty()) {
            EXPECT_TRUE(s_loads.urls.empty()) << "nothing loaded";
        } else {
            // Stops the test on a wrong count, since the checks below index entry 0.
            ASSERT_EQ(s_loads.urls.size(), 1u);
            EXPECT_EQ(s_loads.urls[0], c.url);
            // The browser gets the port's name from the card as its comment, not the name of the
            // page file.
            EXPECT_EQ(s_loads.comments[0], "Kings Harbour");
            EXPECT_EQ(s_loads.devices[0], HTML_DEVICE_MMC0);
        }
        EXPECT_EQ(T_NAV_bPilotBookOpening() != FALSE, c.switched);
        U32 side = 0;
        EXPECT_EQ(H_DATABASE_bFetchU32(FCID("CVAS"), &side, nullptr, nullptr) && side == 2, c.switched);
        U32 view = 0;
        // 29 is expected after a switch or when the row stored it beforehand. In the row without a
        // pilot book present the page still loads, yet the view stays unset.
        EXPECT_EQ(H_DATABASE_bFetchU32(FCID("CVEW"), &view, nullptr, nullptr) && view == 29, c.switched || c.shown);
    }
}

// A JPEG photo of one colour.
void photo(U32 slot, const std::string& folder, const std::string& name, COLOR color)
{
    // The folder must be empty or end in a slash, because the file name is appended to it
    // directly: "photos/" and "42.jpg" give "photos/42.jpg" under the card's folder.
    const std::string dir = chartt::rootPath() + "/mnt/mmc" + std::to_string(slot) + "/" + folder;
    vt::makeDirs(dir);
    std::vector<U8> rgb(80 * 60 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // Spreads a 5-6-5 colour over three bytes, leaving the low bits zero: 0xF800 gives 31 << 3
        // = 248 red and no green or blue, 0x07E0 gives 63 << 2 = 252 green.
        rgb[i] = (U8)((color >> 11) << 3);
        rgb[i + 1] = (U8)(((color >> 5) & 0x3F) << 2);
        rgb[i + 2] = (U8)((color & 0x1F) << 3);
    }
    const std::vector<U8> jpeg = TPG_WRITER_vJpeg(rgb.data(), 80, 60, 3, 95);
    FILE* f = fopen((dir + name).c_str(), "wb");
    // A failed ASSERT leaves just this helper; the calling test runs on with the failure recorded.
    ASSERT_NE(f, nullptr);
    fwrite(jpeg.data(), 1, jpeg.size(), f);
    fclose(f);
}

// The number is compared as text at the start of the file name: "420.jpg" and "421.JPG" match
// "42", while "4.jpg" and "x42.jpg" do not. Card order goes before closeness, so 421.JPG on card 0
// wins over 42.jpg on card 1.
TEST_F(NavInfoPort, APhotoIsTheFirstFileBeginningWithItsNumberOnTheFirstCardThatHasOne)
{
    struct File {
        U32 slot;
        std::string name;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        // Whether card 1 is reported as inserted. Its files are written either way, so the row
        // without it shows that the presence state decides, not the folder's existence.
        bool card1;
        std::string loaded; // unit path, or empty
    } const cases[] = {
        {"420 begins with 42", {{0, "7.jpg"}, {0, "420.jpg"}}, true, "/mnt/mmc0/photos/420.jpg"},
        {"the second card only", {{1, "42.jpg"}}, true, "/mnt/mmc1/photos/42.jpg"},
        {"the second card not inserted", {{1, "42.jpg"}}, false, ""},
        {"no number 42", {{0, "4.jpg"}, {0, "x42.jpg"}}, true, ""},
        {"the first card first", {{1, "42.jpg"}, {0, "421.JPG"}}, true, "/mnt/mmc0/photos/421.JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearMedia();
        cardPresent(0, true);
        cardPresent(1, c.card1);
        for (const File& f : c.files)
            photo(f.slot, "photos/", f.name, 0xF800);
        // Starts photo mode afresh for each row. Without it the photo of the row before would stay
        // present, and a page with a photo takes no other.
        T_NAV_INFO_vSetup(TRUE, TRUE);
        BOOLEAN loaded = FALSE;
        vt::runInTask(CHART_INFO, [&] { loaded = T_NAV_INFO_bFindAndLoadPhoto("42", "photos/"); });
        EXPECT_EQ(loaded != FALSE, !c.loaded.empty());
        EXPECT_EQ(T_NAV_INFO_bPhotoPresent() != FALSE, !c.loaded.empty());
        char name[200] = {};
        if (c.loaded.empty()) {
            EXPECT_FALSE(T_NAV_INFO_bPhotoName(name, sizeof name));
            continue;
        }
        ASSERT_TRUE(T_NAV_INFO_bPhotoName(name, sizeof name));
        EXPECT_EQ(std::string(name), chartt::rootPath() + c.loaded);
        // Drawn full screen, scaled from 80 x 60.
        gt::TestBitmap screen(800, 600, 0);
        WINDOW_SPECIFICATION ws{28, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
        vt::runInTask(5, [&] { T_NAV_INFO_vRender(screen, &ws); });
        // 800 / 80 and 600 / 60 are both 10, so the picture fills the screen without bars. An
        // unscaled one, 80 pixels wide, could not cover both x 400 and x 790.
        EXPECT_EQ(screen.at(400, 300), 0xF800);
        EXPECT_EQ(screen.at(790, 10), 0xF800);
    }
}

// The harbour's photo chart ("H.PP") of these points, all numbered or not.
std::vector<U8> photoChart(const std::vector<vt::chart::PhotoPoint>& points, bool numbers, const std::string& folder)
{
    vt::chart::PhotoChart c;
    // Each point is given as x, y, unique id and number, in that order.
    c.points = points;
    c.numbers = numbers;
    c.folder = folder;
    return vt::chart::buildPhotoChart(c);
}

// A photo point away from any port, asked for by INFO at the point: its
// number and folder come from the photo chart's point, so the photo taken
// is the folder's file beginning with that number, not another. A point
// without a number has no photo (read as 0 it would take "0.jpg").
TEST_F(NavInfoPort, APhotoPointOfThePhotoChartLoadsTheFileOfItsNumberFromItsFolder)
{
    // Lies 520 units from HARBOUR_PORT on both axes, since the port is at +280, +120 from the
    // buoy.
    const POINT point = {BUOY.x + 800, BUOY.y - 400};
    struct Case {
        const char* what;
        bool number;
        // The first row mixes a backslash with a slash; the path expected has slashes throughout.
        std::string folder; // the point's folder text, "" none
        std::string loaded; // unit path, or empty
    } const cases[] = {
        {"in its folder", true, "photos\\pano/", "/mnt/mmc0/photos/pano/42.jpg"},
        {"no folder: the card root", true, "", "/mnt/mmc0/421.jpg"},
        {"no number", false, "photos/pano/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearMedia();
        cardPresent(0, true);
        harbour("");
        cardChart(0, "H.PP", photoChart({{point.x, point.y, 9, 42}}, c.number, c.folder));
        // harbour() has already reloaded once, but before the photo chart was on the card, so a
        // second reload is needed.
        reload();
        // Files of other numbers, and of this number in other places.
        photo(0, "photos/pano/", "0.jpg", 0x001F);
        photo(0, "photos/pano/", "7.jpg", 0x001F);
        photo(0, "photos/pano/", "42.jpg", 0xF800);
        // Catches a folder cut short after its first part, as "photos/" holds a 42.jpg of its own.
        photo(0, "photos/", "42.jpg", 0x001F);
        photo(0, "", "0.jpg", 0x001F);
        photo(0, "", "421.jpg", 0xF800);
        T_NAV_INFO_vSetup(TRUE, TRUE);
        POSITION pos = {};
        // The last argument is FALSE for a photo point and TRUE where the port's own photo is
        // wanted, as in the next test.
        vt::runInTask(CHART_INFO, [&] { T_NAV_INFO_vOpenPanoramicPhoto(&point, &pos, FALSE); });
        EXPECT_FALSE(T_NAV_INFO_bRetrievingData());
        EXPECT_TRUE(T_NAV_INFO_bIsActive()) << "the page stays in photo mode";
        char name[200] = {};
        if (c.loaded.empty()) {
            EXPECT_FALSE(T_NAV_INFO_bPhotoName(name, sizeof name)) << name;
            EXPECT_FALSE(T_NAV_INFO_bPhotoPresent());
            continue;
        }
        ASSERT_TRUE(T_NAV_INFO_bPhotoName(name, sizeof name)) << "no photo taken";
        EXPECT_EQ(std::string(name), chartt::rootPath() + c.loaded);
        EXPECT_TRUE(T_NAV_INFO_bPhotoPresent());
    }
}

// The port's photo: its services name the photo chart's point by unique
// id, wherever that point lies; the nearer point of another id and number
// is not taken. A port whose services name an id the photo chart lacks has
// no photo.
TEST_F(NavInfoPort, APortsPhotoIsThePointItsServicesNameByUniqueId)
{
    struct Case {
        const char* what;
        // The photo chart below holds ids 5001 and 5002, so 5003 finds nothing.
        U32 uid;            // the id the port's services name
        std::string loaded; // unit path, or empty
    } const cases[] = {
        {"named point", 5001, "/mnt/mmc0/photos/42.jpg"},
        {"an id not in the photo chart", 5003, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearMedia();
        cardPresent(0, true);
        vt::portdata::Medium sites;
        sites.sites = {{"Kings Harbour", HARBOUR_PORT.x, HARBOUR_PORT.y, PORT}};
        sites.fileItem = 1;
        sites.externalFiles = {"42.jpg"};
        sites.photoItem = 2;
        sites.photoBlocks = {{vt::portdata::PhotoGroup{215, {vt::portdata::Photo{1, c.uid}}}}};
        // Leads from the port to its photo: data item 2, declared as the photo item, points at the
        // first photo block, and that block carries the id.
        sites.sites[0].data = {{2, vt::portdata::photoBlockOffset(1)}};
        vt::chart::HarbourChart h;
        h.points = true;
        cardChart(0, "H.NV2", vc::buildHarbourChart(h));
        cardChart(0, "H.BP2", vt::portdata::write(sites, vt::portdata::Form::Separate));
        // Point 5002 with number 7 sits exactly on the port, while 5001 with number 42 is 2280 and
        // 780 units away. A search by position would therefore load 7.jpg.
        cardChart(0, "H.PP", photoChart({{HARBOUR_PORT.x, HARBOUR_PORT.y, 5002, 7}, {BUOY.x - 2000, BUOY.y + 900, 5001, 42}}, true,
                                        "photos/"));
        reload();
        photo(0, "photos/", "7.jpg", 0x001F);
        photo(0, "photos/", "42.jpg", 0xF800);
        T_NAV_INFO_vSetup(TRUE, TRUE);
        BOOLEAN bHas = FALSE;
        MAPCONTEXT2 map;
        FEATURECONTEXT2 feature;
        RESOURCECONTEXT2* pResources = nullptr;
        vt::runInTask(CHART_INFO, [&] {
            bHas = T_NAV_INFO_bSearchForPhoto(&HARBOUR_PORT, &map, &feature, &pResources, TRUE);
            T_NAV_INFO_vOpenPanoramicPhoto(&HARBOUR_PORT, nullptr, TRUE);
        });
        // The search must agree with what opening then does: yes when a photo gets loaded, no when
        // none does.
        EXPECT_EQ(bHas != FALSE, !c.loaded.empty());
        EXPECT_FALSE(T_NAV_INFO_bRetrievingData());
        char name[200] = {};
        if (c.loaded.empty()) {
            EXPECT_FALSE(T_NAV_INFO_bPhotoName(name, sizeof name)) << name;
            continue;
        }
        ASSERT_TRUE(T_NAV_INFO_bPhotoName(name, sizeof name)) << "no photo taken";
        EXPECT_EQ(std::string(name), chartt::rootPath() + c.loaded);
    }
}

TEST_F(NavInfoPort, OnlyOnePhotoIsTakenAndAPathTooLongIsRefused)
{
    // All three names match "42". The test expects no particular one, just that the second request
    // leaves the first choice in place.
    for (const char* n : {"42a.jpg", "42b.jpg", "42c.jpg"})
        photo(0, "", n, 0x07E0);
    T_NAV_INFO_vSetup(TRUE, TRUE);
    vt::runInTask(CHART_INFO, [&] { T_NAV_INFO_bFindAndLoadPhoto("42", ""); });
    char first[200] = {};
    ASSERT_TRUE(T_NAV_INFO_bPhotoName(first, sizeof first)) << "the card root without a folder";
    vt::runInTask(CHART_INFO, [&] { T_NAV_INFO_bFindAndLoadPhoto("42", ""); });
    char again[200] = {};
    ASSERT_TRUE(T_NAV_INFO_bPhotoName(again, sizeof again));
    EXPECT_STREQ(first, again) << "a photo present takes no other";

    // The file does exist under this folder of 120 letters, so the refusal can come from the
    // length of the path alone.
    const std::string deep(120, 'd');
    photo(0, deep + "/", "42.jpg", 0x07E0);
    // Drops the photo taken above, which would otherwise be reason enough to refuse the next one.
    T_NAV_INFO_vSetup(TRUE, TRUE);
    // Starts TRUE so that the refusal has to be written by the call.
    BOOLEAN loaded = TRUE;
    vt::runInTask(CHART_INFO, [&] { loaded = T_NAV_INFO_bFindAndLoadPhoto("42", (deep + "/").c_str()); });
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(T_NAV_INFO_bPhotoPresent());
    EXPECT_TRUE(T_NAV_INFO_bIsActive()) << "the page stays in photo mode";
}

} // namespace
