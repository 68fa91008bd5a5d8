// The photo, bird's-eye, engine and pilot-book views of a whole unit, as a
// person reaches them with the keys: an empty root, the chart card "make
// run" lays in slot 1 (the harbour where the simulation starts with its
// aerial photos and panorama, the hill dataset with its photo, and the
// three-page pilot book whose first page the harbour's port names), the
// unit running normally with its network on the loopback of a namespace of
// its own (VONDREL_NET_IF=lo), a GPS receiver holding the boat in the
// harbour and the tests' gateway sending one engine at 3500 rpm. Keys go
// through the keypad FIFO, the pages are read off the viewer's snapshots.
//
// - VIEW reaches the chart, whose photos show once "Land+Water" is chosen,
//   then the bird's-eye view's textured hill, then the one-engine page,
//   its tachometer at 3.5.
// - INFO, "Nearest Port" and "Pilot Book" open the harbour's page in the
//   chart-plus-pilot-book view; with the hot menu's "Active Side" on the
//   pilot book, cursor east selects its link and GOTO opens the next page.
// - A next page the unit cannot lay out is logged by name; the pane keeps
//   its page and the unit runs on.
#include "app/tests/aerial_driving.h"
#include "app/tests/terrain_driving.h"
#include "gauges/tests/engine_page_driving.h"
#include "testing/t_gps_receiver.h"
#include "testing/t_netns.h"
#include "testing/t_tool.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace cvd;

constexpr int START_MS = 120000;

// The pilot book's pane right of the chart: its title over the page.
bool bookPane(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return false;
    for (const FONT_DEF* font : {&vondrel_16x17_font_def, &f17x21_font_def, &f15x21_font_def, &f13x19_font_def,
                                 &f16x26_font_def, &f18x27_font_def, &vondrel_11x14_font_def})
        if (vt::findText(shot, "Pilot Book", font, vt::Box{400, 0, 400, 60}).has_value())
            return true;
    return false;
}

// The page's own picture: its text and links above the buttons.
size_t pageChanged(const gt::Rgb& a, const gt::Rgb& b)
{
    if (a.width != 800 || b.width != 800 || a.height != 600 || b.height != 600)
        return 0;
    size_t n = 0;
    for (U32 y = 45; y < 450; ++y)
        for (U32 x = 405; x < 775; ++x)
            n += memcmp(px(a, x, y), px(b, x, y), 3) != 0;
    return n;
}

// The "previous page" button under the page: its arrow dark when there is
// a previous page, grey when not.
bool previousPageOn(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return false;
    size_t dark = 0;
    for (U32 y = 462; y < 492; ++y)
        for (U32 x = 440; x < 500; ++x)
            dark += px(shot, x, y)[0] < 90 && px(shot, x, y)[1] < 90 && px(shot, x, y)[2] < 90;
    return dark > 40;
}

class MilestoneUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        if (gateway_ != nullptr && gateway_->running())
            gateway_->signal(SIGKILL);
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
        gps_.reset();
    }

    std::string charts() const { return root_.path() + "/cards/charts/ORVANE/CHARTS/"; }
    std::string book() const { return root_.path() + "/cards/charts/orvane/charts/pb/"; }

    // The chart card as "make run" lays it, in slot 1.
    void writeCard()
    {
        vt::insertCard(root_.path(), 1, root_.path() + "/cards/charts");
        vt::makeDirs(charts());
        const vt::ProcResult gen = vt::runProcess(
            {vt::buildPath("tools/vondrel-chartgen"), "--harbour", "--points", "--aerial", "--aerial-jp2",
             "--panoramic", "--pilot-book", "/1.pbp", "--at", "50.680929,-1.052964", "--site", "1,-118420,6533984",
             "--site", "5,-115720,6532384", "--site", "5,-117100,6531200", "--services",
             vt::sourcePath("tools/run_services.txt"), charts() + "HARBOUR.NV2"});
        ASSERT_EQ(gen.status, 0) << gen.err;
        ASSERT_NO_FATAL_FAILURE(writeHill(root_));
        vt::makeDirs(book());
        for (const char* page : {"index.pbp", "1.pbp", "2.pbp", "3.pbp"})
            ASSERT_TRUE(vt::writeFile(book() + page, vt::readFile(vt::sourcePath(std::string("pilot_book/run/") + page))));
    }

    // The unit in a normal run on the loopback of its own namespace, a GPS
    // receiver on its GPS port holding the boat in the harbour, heading
    // north-east (towards the hill).
    void startUnit()
    {
        if (access("/usr/bin/socat", X_OK) != 0)
            VT_SKIP_WITHOUT_TOOL("socat is not installed");
        const vt::ProcResult rec =
            vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
        ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
        gps_ = std::make_unique<vt::GpsReceiver>(root_, 3600,
                                                 std::vector<std::string>{"50.680929", "-1.052964", "0.1", "45"});
        ASSERT_TRUE(gps_->ready()) << gps_->error();
        ns_ = std::make_unique<vt::OwnNamespace>("milestone");
        prefix_ = ns_->ready() ? ns_->in() : std::vector<std::string>{};
        std::vector<std::string> argv = prefix_;
        argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NET_IF=lo");
        e.push_back("VONDREL_NVRAM_SET=SQCD=1");
        unit_ = std::make_unique<vt::Child>(argv, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", START_MS)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        // Without a choice in the start-up menu the unit runs normally.
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, START_MS)) << unit_->out();
        ASSERT_TRUE(unit_->waitForOutput("gateway receiver: listening on UDP port 60000", START_MS)) << unit_->out();
    }

    // The tests' gateway beside the unit with one engine at 3500 rpm.
    void startGateway()
    {
        std::vector<std::string> argv = prefix_;
        argv.insert(argv.end(), {"/usr/bin/python3", vt::sourcePath("testing/n2k_gateway.py"), "--interval", "0.5",
                                 "--engine-rpm", "3500"});
        gateway_ = std::make_unique<vt::Child>(argv);
        ASSERT_TRUE(unit_->waitForOutput("new NMEA 2000 device for data id 42", 60000))
            << unit_->out() << gateway_->err();
    }

    // The chart alone on the page, the harbour under the boat.
    void toChart()
    {
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(snapshot(root_)); }, seconds(60), milliseconds(300)))
            << keepShot(root_, "milestone-no-harbour");
    }

    // INFO, "Nearest Port" and "Pilot Book": the harbour's page beside the
    // chart (*pFirst); the hot menu's "Active Side" on the pilot book, and
    // east: the page's link selected (*pSelected).
    void openBookAndSelectLink(gt::Rgb* pFirst, gt::Rgb* pSelected)
    {
        gt::Rgb shot;
        ASSERT_NO_FATAL_FAILURE(openNearestPortItem(root_, keypad_, "Pilot Book", unit_->out()));
        ASSERT_TRUE(waitFor([&] { return bookPane(shot = snapshot(root_)); }, seconds(30)))
            << "no pilot book beside the chart " << keepShot(root_, "book-first") << "\n" << unit_->out();
        keepShot(root_, "book-first");
        *pFirst = shot;
        const gt::Rgb& first = *pFirst;
        EXPECT_FALSE(previousPageOn(first)) << "the first page has no previous page";

        // The chart's side is the active one: the hot menu's "Active Side"
        // turned to "Right" gives the keys to the pilot book.
        tap(keypad_, DKEY_MENU);
        ASSERT_TRUE(menuShows(root_, "Active Side", &shot))
            << "no \"Active Side\" in the hot menu " << keepShot(root_, "book-menu");
        ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Active Side", 8)) << keepShot(root_, "book-menu");
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        bool right = false;
        for (int i = 0; i < 3 && !right; ++i) {
            tap(keypad_, DKEY_CURSOR_RIGHT);
            right = waitFor(
                [&] {
                    shot = snapshot(root_);
                    for (const FONT_DEF* f : {&vondrel_11x14_font_def, &vondrel_16x17_font_def})
                        if (vt::findText(shot, "Right", f, vt::Box{0, 30, 800, 540}, menuInk).has_value())
                            return true;
                    return false;
                },
                milliseconds(3000), milliseconds(200));
        }
        ASSERT_TRUE(right) << "\"Active Side\" never read \"Right\" " << keepShot(root_, "book-side");
        // The hot menu closes by itself after a while, or with EXIT; EXIT
        // without a menu would step back to the previous view, and MENU would
        // open the main menu.
        const auto bookAlone = [&] { return bookPane(shot = snapshot(root_)) && menuPixels(shot) < 500; };
        bool closed = waitFor(bookAlone, seconds(4));
        for (int i = 0; i < 3 && !closed; ++i) {
            if (menuPixels(shot) >= 500)
                tap(keypad_, DKEY_EXIT);
            closed = waitFor(bookAlone, seconds(10));
        }
        ASSERT_TRUE(closed) << "the menu stayed over the page " << keepShot(root_, "book-side");

        // East selects the page's one link ("berths and moorings"), GOTO opens
        // it: the next page, whose previous page is the first.
        tap(keypad_, DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(waitFor([&] { return pageChanged(first, shot = snapshot(root_)) > 50; }, seconds(20)))
            << "east selected no link " << keepShot(root_, "book-link");
        keepShot(root_, "book-link");
        *pSelected = shot;
    }

    bool logSays(const std::string& text) const
    {
        return (unit_->out() + unit_->err()).find(text) != std::string::npos;
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::GpsReceiver> gps_;
    std::unique_ptr<vt::OwnNamespace> ns_;
    std::vector<std::string> prefix_;
    std::unique_ptr<vt::Child> unit_, gateway_;
};

TEST_F(MilestoneUnit, ViewReachesTheChartsPhotosTheTexturedHillAndTheTachometerAtThreeAndAHalf)
{
    ASSERT_NO_FATAL_FAILURE(writeCard());
    ASSERT_NO_FATAL_FAILURE(startUnit());
    ASSERT_NO_FATAL_FAILURE(startGateway());

    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(chooseLandAndWater(root_, keypad_));
    gt::Rgb shot;
    ASSERT_TRUE(waitFor([&] { return allThree(shot = snapshot(root_)); }, seconds(60), milliseconds(300)))
        << aerialSummary(shot) << keepShot(root_, "milestone-photos");
    keepShot(root_, "milestone-photos");

    const bool hill = toHill(root_, keypad_, &shot);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(hill) << keepShot(root_, "milestone-hill") << " " << groundSummary(groundOf(shot));
    keepShot(root_, "milestone-hill");

    bool engine = false;
    for (int i = 0; i < 20 && !engine; ++i) {
        tap(keypad_, DKEY_VIEW);
        engine = waitFor([&] { return epd::classify(shot = snapshot(root_)) == epd::Page::ONE_ENGINE; },
                         milliseconds(2500 + 250 * i), milliseconds(200));
    }
    ASSERT_TRUE(engine) << "VIEW never reached the one-engine page " << keepShot(root_, "milestone-engine");
    EXPECT_TRUE(waitFor([&] { return epd::tachometerAtThreeAndAHalf(shot = snapshot(root_)); }, seconds(20)))
        << "the one-engine tachometer does not stand at 3.5 " << keepShot(root_, "milestone-engine");
    keepShot(root_, "milestone-engine");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

// INFO on the chart: "Nearest Port" moves the cursor to the harbour and
// opens its port's menu, whose "Pilot Book" opens the page the port names
// beside the chart; the hot menu's "Active Side" gives the pilot book the
// keys.
TEST_F(MilestoneUnit, InfoOnTheHarbourOpensItsPilotBookPageWhereEastAndGotoOpenTheNext)
{
    ASSERT_NO_FATAL_FAILURE(writeCard());
    ASSERT_NO_FATAL_FAILURE(startUnit());
    ASSERT_NO_FATAL_FAILURE(toChart());
    gt::Rgb first, shot;
    ASSERT_NO_FATAL_FAILURE(openBookAndSelectLink(&first, &shot));
    const gt::Rgb selected = shot;
    tap(keypad_, DKEY_GOTO);
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            return bookPane(shot) && pageChanged(selected, shot) > 2000 && previousPageOn(shot);
        },
        seconds(30)))
        << "GOTO did not open the next page " << keepShot(root_, "book-next") << "\n" << unit_->out();
    keepShot(root_, "book-next");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

// The next page is one the unit cannot lay out (more links than a page
// holds, their targets short enough that every one is kept and side by
// side, so that the page's tags hold them all): GOTO logs it by name, the
// pane keeps the page it shows, and the unit runs on; the card's page stays
// as it was.
TEST_F(MilestoneUnit, ANextPageThatCannotBeLaidOutIsLoggedAndThePaneKeepsItsPage)
{
    ASSERT_NO_FATAL_FAILURE(writeCard());
    std::string page = "<html><body><p>Berths</p>";
    for (int i = 0; i < 601; ++i)
        page += "<a href=\"b\">berth " + std::to_string(i) + "</a> ";
    page += "</body></html>";
    ASSERT_TRUE(vt::writeFile(book() + "2.pbp", page));
    ASSERT_NO_FATAL_FAILURE(startUnit());
    ASSERT_NO_FATAL_FAILURE(toChart());
    gt::Rgb first, selected;
    ASSERT_NO_FATAL_FAILURE(openBookAndSelectLink(&first, &selected));
    tap(keypad_, DKEY_GOTO);
    ASSERT_TRUE(waitFor([&] { return logSays("2.pbp not laid out"); }, seconds(30)))
        << "no log line names the page\n" << unit_->out();
    gt::Rgb shot = snapshot(root_);
    EXPECT_TRUE(bookPane(shot));
    EXPECT_LT(pageChanged(selected, shot), 50u) << "the pane changed " << keepShot(root_, "book-kept");
    EXPECT_FALSE(previousPageOn(shot));
    EXPECT_TRUE(unit_->running()) << unit_->err();
    EXPECT_EQ(vt::readFile(book() + "2.pbp"), page);
}

} // namespace
