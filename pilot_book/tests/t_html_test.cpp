// The pilot-book task on a card tree in the process's unit root: client
// requests, page loads and the index fallback, buttons and link cycling,
// scrolling and clicks, card changes, palette changes; and its pane: the
// geometry, the info-box offset, the scroll thumb, the copy into the frame,
// one picture of the pane, and the view task's copy beside reloads.
//
// Everything the task does runs in task 40's thread (the chart cache's
// recovery point belongs to it).
#include "pilot_book/t_html.h"

#include "pilot_book/tests/pb_testing.h"

#include "chart_sdk/graphics/gr_context.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "testing/t_proc.h"
#include "testing/t_task_runner.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Begins and ends with a slash because cardPath joins it without adding any: slot 0 and "7.pbp"
// give "/mnt/mmc0/orvane/charts/pb/7.pbp".
const std::string PB = "/orvane/charts/pb/";

std::string cardPath(int slot, const std::string& rel) { return "/mnt/mmc" + std::to_string(slot) + PB + rel; }
std::string cardURL(int slot, const std::string& rel) { return "file://" + cardPath(slot, rel); }

// rel may name a folder, as in "sub/a.pbp", so the parent directories are made first. A failed
// ASSERT_TRUE leaves just this helper; the calling test goes on.
void writeCardPage(int slot, const std::string& rel, const std::string& content)
{
    const std::string host = vt::processRoot().at(cardPath(slot, rel));
    vt::makeDirs(std::filesystem::path(host).parent_path().string());
    ASSERT_TRUE(vt::writeFile(host, content));
}

// The targets l0.pbp, l1.pbp and so on need not exist, as the links serve for cycling. With n = 0
// the page still has its opening paragraph, so it counts as a page with content and not as an
// empty one.
std::string linksPage(int n)
{
    std::string s = "<html><body><p>Harbour notes</p>";
    for (int i = 0; i < n; ++i)
        s += "<p><a href=\"l" + std::to_string(i) + ".pbp\">link " + std::to_string(i) + "</a></p>";
    return s + "</body></html>";
}

// A page of many short paragraphs, with a comment before paragraph `at`.
std::string tallPage(int lines, int at = -1, const char* comment = "berths")
{
    // The default at = -1 matches no index of the loop, so the page then carries no comment.
    // Otherwise the comment stands directly before paragraph `at` and marks a place to scroll to.
    std::string s = "<html><body>";
    for (int i = 0; i < lines; ++i) {
        if (i == at)
            s += std::string("<!--") + comment + "-->";
        s += "<p>Line " + std::to_string(i) + " of the approach</p>";
    }
    return s + "</body></html>";
}

// A successful wait also consumes the signal, so calling this and ignoring the result clears a
// click left over from earlier steps. It waits one tick at most, which makes it usable for "no
// click" checks too.
bool clicked(SEMA s) { return L_SEMA_WaitTicks(s, 1) == 0; }

HTML_BROWSER_INFO& browser() { return *T_HTML_pBrowser(); }
std::string shown() { return browser().cURL; }

// Runs fn in the page task's thread and comes back when it is done; pump depends on that, since
// its lambda writes to a local variable by reference.
void inTask(std::function<void()> fn) { vt::runInTask(HTML_TASK, std::move(fn)); }

// Handles every queued mail; the number of load requests among them.
int pump()
{
    int loads = 0;
    inTask([&loads] {
        // Handling a mail may queue another, such as the request for an index page, and a later
        // round picks that up. The limit of 20 keeps a task that goes on posting to itself from
        // hanging the test.
        for (int round = 0; round < 20; ++round) {
            MSGHEADER* p = L_MBOX_Receive(HTML_MAILBOX);
            if (p == nullptr)
                break;
            // The command has to be read before the handler runs, because the handler takes over
            // the mail and p must not be touched afterwards.
            loads += reinterpret_cast<const GENERIC_MESSAGE*>(p)->Cmd == CMD_ID_HTML_LOAD_URL ? 1 : 0;
            T_HTML_vHandleMail(p);
        }
    });
    return loads;
}

void command(CMD_ID cmd)
{
    // The mail goes straight to the handler and bypasses the mailbox, so mails already queued stay
    // there until pump. It comes from the kernel's heap, and nothing here frees it: it is the
    // handler's from then on.
    inTask([cmd] {
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
        memset(static_cast<void*>(m), 0, sizeof *m);
        m->Cmd = cmd;
        T_HTML_vHandleMail(&m->msghdr);
    });
}

void key(U32 k, KEY_STATE state, CURSOR_POSITION cursor = CURSOR_UP, U32 count = 1)
{
    // The count tells the first event of a press (1) from a repeat (2 and up): a first event
    // clicks, a repeat does not. The default cursor serves keys such as KEY_GOTO, where no
    // direction is wanted.
    inTask([=] {
        auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
        memset(static_cast<void*>(m), 0, sizeof *m);
        m->header.Cmd = CMD_ID_KEY_CHANGE;
        m->key = k;
        m->state = state;
        m->count = count;
        m->cursor = cursor;
        T_HTML_vHandleMail(&m->header.msghdr);
    });
}

// Sent as a repeat, so cycling through links leaves no key click behind.
void east() { key(KEY_CURSOR, KEY_DOWN, CURSOR_EAST, 2); }

// The next queued load request as "relative url", consumed.
std::string takeRequest()
{
    MSGHEADER* p = L_MBOX_Receive(HTML_MAILBOX);
    if (p == nullptr)
        return "none";
    auto* m = reinterpret_cast<MSG_HTML_LOAD_URL*>(p);
    // A null URL stands for a reload of the current page, so it is tested before the URL is
    // appended to the text.
    std::string out = m->header.Cmd != CMD_ID_HTML_LOAD_URL ? "other"
                      : m->pURL == nullptr                  ? "reload"
                                                            : std::string(m->bRelative ? "relative " : "absolute ") + m->pURL;
    // URL and search comment are heap blocks of their own and are released before the mail that
    // points at them; out already holds a copy of the text.
    H_MEMORY_vFree(m->pURL);
    H_MEMORY_vFree(m->pSearchComment);
    H_MEMORY_vDumpMail(p);
    return out;
}

class PilotBookTask : public ::testing::Test {
protected:
    // Brings the store, the mailbox, the click semaphores and both card trees back to a known
    // state, since the process and its unit root are shared by the tests. T_HTML_vInit comes last,
    // when the split of 50 and the two empty slots are already in the store.
    void SetUp() override
    {
        pbt::installPageFont();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
        for (int slot : {0, 1})
            std::filesystem::remove_all(vt::processRoot().at("/mnt/mmc" + std::to_string(slot) + "/orvane"));
        H_DATABASE_vInit();
        // Mail left behind by an earlier test or by setting up the store would otherwise be
        // counted by pump or returned by takeRequest.
        while (MSGHEADER* p = L_MBOX_Receive(HTML_MAILBOX))
            H_MEMORY_vDumpMail(p);
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD})
            clicked(s);
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), HTML_VIEW, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("CVAS"), SPLIT_RIGHT_WINDOW, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("SZCH"), 50, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("CSD0"), FALSE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("CSD1"), FALSE, P_NORMAL);
        inTask([] { T_HTML_vInit(); });
    }
    void TearDown() override
    {
        // Queued mail is handled while the task is still running; after the shutdown command it
        // would remain for the next test.
        pump();
        command(CMD_ID_SHUTDOWN);
    }
    static void start()
    {
        // The run command may queue the load of a home page, so the mailbox is emptied before the
        // test looks at the result.
        command(CMD_ID_RUN_SYSTEM);
        pump();
    }
    // Loads a page of card slot 0 as the chart-info code asks for it.
    static void open(const std::string& rel, const char* comment = nullptr)
    {
        // T_HTML_vLoadURL just queues the request; the page is loaded when pump handles it. The
        // URL is absolute, hence the FALSE for relative.
        T_HTML_vLoadURL(0, cardURL(0, rel).c_str(), HTML_DEVICE_MMC0, comment, FALSE);
        pump();
    }
};

// How many of the heap's largest blocks are free now.
int freeLargestBlocks()
{
    std::vector<void*> taken;
    // Needs the variant that returns null when no block is free, since that ends the loop. The
    // blocks are given back below, so counting leaves the heap as it was and two counts can be
    // compared.
    while (void* p = H_MEMORY_pvMallocNoWait(900000))
        taken.push_back(p);
    for (void* p : taken)
        H_MEMORY_vFree(p);
    return (int)taken.size();
}

// A split change that comes before the task runs (a new unit writes its
// defaults then) takes no heap block for page bitmaps: the running task
// draws into its own two.
TEST_F(PilotBookTask, ASplitChangeBeforeTheRunLeavesTheHeapAsItWas)
{
    // Earlier tests of the same process have left buffers here, so the pointers are cleared to
    // make the split change meet a task that has not run yet.
    browser().HtmlInactiveBitmap.pBuffer = nullptr; // as at the process's start
    browser().HtmlActiveBitmap.pBuffer = nullptr;
    const int before = freeLargestBlocks();
    H_DATABASE_bUpdateValueS32(FCID("SZCH"), 40, P_NORMAL);
    pump();
    start();
    EXPECT_EQ(freeLargestBlocks(), before);
    for (const BITMAP* b : {&browser().HtmlInactiveBitmap, &browser().HtmlActiveBitmap}) {
        ASSERT_NE(b->pBuffer, nullptr);
        // Map 0 means that the address belongs to no heap block. Together with the unchanged count
        // this shows that the bitmaps use the task's own buffers.
        EXPECT_EQ(H_MEMORY_mapOfBlock(b->pBuffer), 0) << "a page bitmap on the heap";
    }
    EXPECT_EQ(browser().s32ScreenBitmapWidth, T_VIEW_s32SplitViewRightWidth(800, 40));
}

TEST_F(PilotBookTask, ClientRequestsAreLowerCasedAndCutAfterTheExtension)
{
    // A null expected value stands for "accepted unchanged". The last two rows mark the limit: 511
    // characters are queued, while 512 are refused and leave no request at all. Whatever follows
    // the extension, such as "#top", is lost.
    const struct {
        std::string url;
        const char* expected;
    } cases[] = {{"Ports/Harbour.HTM", "relative ports/harbour.pbp"},
                 {"a.html#top", "relative a.pbp"},
                 {"7.pbp", "relative 7.pbp"},
                 {std::string(511, 'a'), nullptr},
                 {std::string(512, 'a'), "none"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 20));
        T_HTML_vLoadURL(0, c.url.c_str(), HTML_DEVICE_MMC0, "Berths", TRUE);
        const std::string got = takeRequest();
        EXPECT_EQ(got, c.expected != nullptr ? c.expected : "relative " + c.url);
    }
    // Without a host the scheme is followed by three slashes, and the device supplies "mnt/mmc1/".
    // The caller owns the result and frees it.
    char* url = T_HTML_psMakeURL("file", nullptr, HTML_DEVICE_MMC1, "orvane/charts/pb/harbour.pbp");
    EXPECT_STREQ(url, "file:///mnt/mmc1/orvane/charts/pb/harbour.pbp");
    H_MEMORY_vFree(url);
}

TEST(PilotBookPageNumber, ReadFromTheBaseNameUpToFifteenCharacters)
{
    // The limit applies to the name without its extension, and leading zeros do not make the
    // number octal: "000000000000012" is 12. A result of 0 means that the page has no number.
    const struct {
        const char* url;
        int number;
    } cases[] = {{"file:////mnt/mmc0/orvane/charts/pb/7.pbp", 7},
                 {"pb/000000000000012.pbp", 12},   // 15 characters
                 {"pb/0000000000000012.pbp", 0},   // 16: not read
                 {"pb/index.pbp", 0},
                 {"pb.d/7", 0},                    // the dot before the slash
                 {"7.pbp", 0}};                    // no slash
    for (const auto& c : cases) {
        EXPECT_EQ(T_HTML_nGetPageNumber(c.url), c.number) << c.url;
    }
}

TEST_F(PilotBookTask, NumberedPageEnablesTheNeighboursThatExistAndEastSkipsDisabledButtons)
{
    // There is a page 8 but no page 6, so 7.pbp gets next and not previous; index.pbp is what home
    // leads to. The single link makes the first press east land on a hyperlink and the second on
    // the buttons.
    writeCardPage(0, "index.pbp", linksPage(1));
    writeCardPage(0, "7.pbp", linksPage(1));
    writeCardPage(0, "8.pbp", linksPage(0));
    start();
    open("7.pbp");
    ASSERT_EQ(shown(), "file:///" + cardPath(0, "7.pbp"));
    EXPECT_FALSE(browser().bPrevEnable);
    EXPECT_TRUE(browser().bHomeEnable);
    EXPECT_TRUE(browser().bNextEnable);
    east();
    EXPECT_EQ(browser().eLinkState, LINK_STATE_HYPERLINK);
    east();
    EXPECT_EQ(browser().eLinkState, LINK_STATE_HOME) << "previous is disabled";
    east();
    EXPECT_EQ(browser().eLinkState, LINK_STATE_NEXT);
    // GOTO on next asks for page 8 beside this one.
    inTask([] { T_HTML_vFollowLink(); });
    EXPECT_EQ(takeRequest(), "relative ./8.pbp");
}

TEST_F(PilotBookTask, OnTheHomePageEveryButtonIsOffAndEastEndsInactiveAfterFourAttempts)
{
    writeCardPage(0, "index.pbp", linksPage(0));
    // With the card flag set before the run, start() itself loads the index, and no open() is
    // needed.
    H_DATABASE_bUpdateValueBoolean(FCID("CSD0"), TRUE, P_NORMAL);
    start();
    ASSERT_EQ(shown(), "file:///" + cardPath(0, "index.pbp"));
    EXPECT_FALSE(browser().bPrevEnable || browser().bHomeEnable || browser().bNextEnable);
    const U32 draws = T_HTML_u32DrawCount();
    east();
    EXPECT_EQ(browser().eLinkState, LINK_STATE_INACTIVE);
    // The press passes over the missing links and the three disabled buttons, but redraws once for
    // the state it ends in, not for each state it tries.
    EXPECT_EQ(T_HTML_u32DrawCount(), draws + 1);
}

TEST_F(PilotBookTask, HomeLeadsToTheFoldersIndexOrFromAnIndexToItsParents)
{
    writeCardPage(0, "sub/index.pbp", linksPage(1));
    writeCardPage(0, "sub/berths.pbp", linksPage(1));
    start();
    const struct {
        const char* page;
        const char* request;
    } cases[] = {{"sub/index.pbp", "relative ../index.pbp"}, {"sub/berths.pbp", "relative ./index.pbp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        open(c.page);
        ASSERT_EQ(shown(), "file:///" + cardPath(0, c.page));
        // The state is set directly, so the result does not depend on how many presses east the
        // links of the page would take. The request is then taken from the mailbox unhandled, so
        // "../index.pbp" need not exist.
        browser().eLinkState = LINK_STATE_HOME;
        inTask([] { T_HTML_vFollowLink(); });
        EXPECT_EQ(takeRequest(), c.request);
    }
}

TEST_F(PilotBookTask, ScrollingUpAtTheTopIsRefusedWithoutRedraw)
{
    writeCardPage(0, "berths.pbp", tallPage(60));
    start();
    open("berths.pbp");
    // Clears any click still pending, so that the good click checked below can only come from the
    // key press.
    clicked(SEMA_KEYCLICK_GOOD);
    const U32 draws = T_HTML_u32DrawCount();
    key(KEY_CURSOR, KEY_DOWN, CURSOR_NORTH, 1);
    EXPECT_EQ(browser().StartPos.py, 0);
    // One press raises both signals: the good click because it is the first event of a press, the
    // bad one because the page cannot move above 0.
    EXPECT_TRUE(clicked(SEMA_KEYCLICK_BAD));
    EXPECT_TRUE(clicked(SEMA_KEYCLICK_GOOD)) << "the first event of a press clicks";
    EXPECT_EQ(T_HTML_u32DrawCount(), draws);
    // Down moves by a line and draws; a repeat does not click.
    key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH, 2);
    EXPECT_EQ(browser().StartPos.py, HTML_LINE_STEP);
    EXPECT_EQ(T_HTML_u32DrawCount(), draws + 1);
    EXPECT_FALSE(clicked(SEMA_KEYCLICK_GOOD));
}

TEST_F(PilotBookTask, ACardInSlotOneOnlyGivesTheHomePageFromThatSlot)
{
    writeCardPage(1, "index.pbp", linksPage(2));
    start();
    // Starts as the opposite of the expected value, so the check cannot pass on a fetch that
    // writes nothing.
    BOOLEAN present = TRUE;
    ASSERT_TRUE(H_DATABASE_bFetchBoolean(FCID("IPPB"), &present, nullptr, nullptr));
    EXPECT_FALSE(present) << "no card";
    // The store change alone queues the work: pump then finds the card's index and sets the device
    // to the slot it came from.
    H_DATABASE_bUpdateValueBoolean(FCID("CSD1"), TRUE, P_NORMAL);
    pump();
    EXPECT_EQ(shown(), "file:///" + cardPath(1, "index.pbp"));
    EXPECT_EQ(browser().eDevice, HTML_DEVICE_MMC1);
    H_DATABASE_bFetchBoolean(FCID("IPPB"), &present, nullptr, nullptr);
    EXPECT_TRUE(present);
    H_DATABASE_bUpdateValueBoolean(FCID("CSD1"), FALSE, P_NORMAL);
    pump();
    H_DATABASE_bFetchBoolean(FCID("IPPB"), &present, nullptr, nullptr);
    EXPECT_FALSE(present);
}

TEST_F(PilotBookTask, PaletteFourKeepsTheLinkColoursAndReloadsAllTheSame)
{
    writeCardPage(0, "berths.pbp", linksPage(2));
    start();
    open("berths.pbp");
    // The table is global, so the two entries are saved here and put back at the end; later tests
    // draw with the same colours. The checks in between are EXPECT and not ASSERT, so a failure
    // still reaches the restoring lines.
    const COLOR link = gCOLOR_pcolColorTable[177], highlight = gCOLOR_pcolColorTable[178];
    H_DATABASE_bUpdateValueU32(FCID("SPAL"), 1, P_NORMAL);
    EXPECT_EQ(pump(), 1) << "reloaded";
    EXPECT_EQ(gCOLOR_pcolColorTable[177], 0x001F);
    EXPECT_EQ(gCOLOR_pcolColorTable[178], 0xFA40);
    const U32 draws = T_HTML_u32DrawCount();
    H_DATABASE_bUpdateValueU32(FCID("SPAL"), 4, P_NORMAL);
    // The colours stay as palette 1 left them, yet the page is still loaded once and drawn once.
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(T_HTML_u32DrawCount(), draws + 1);
    EXPECT_EQ(gCOLOR_pcolColorTable[177], 0x001F);
    EXPECT_EQ(gCOLOR_pcolColorTable[178], 0xFA40);
    gCOLOR_pcolColorTable[177] = link;
    gCOLOR_pcolColorTable[178] = highlight;
}

TEST_F(PilotBookTask, ASearchCommentScrollsToItsPlaceAndAnUnknownOneShowsTheTop)
{
    // The comment sits before paragraph 60 of 80, far enough down that finding it has to move the
    // start position off 0.
    writeCardPage(0, "berths.pbp", tallPage(80, 60, "berths"));
    start();
    open("berths.pbp", "berths");
    EXPECT_GT(browser().StartPos.py, 0);
    // The same page is loaded again while scrolled down, which shows that an unknown comment
    // resets the position instead of keeping the old one.
    open("berths.pbp", "moorings");
    EXPECT_EQ(browser().StartPos.py, 0);
}

TEST_F(PilotBookTask, AnEmptyPageAsksOnceForTheIndexAboveAndStops)
{
    const struct {
        const char* name;
        bool emptyIndex; // the index above exists but is empty too
    } cases[] = {{"no index", false}, {"empty index", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has run SetUp once already; it is repeated so that the second case starts
        // with empty card trees and a freshly initialised task.
        SetUp();
        writeCardPage(0, "sub/a.pbp", linksPage(1));
        writeCardPage(0, "sub/empty.pbp", "");
        if (c.emptyIndex)
            writeCardPage(0, "index.pbp", "<html></html>");
        start();
        // Loaded first so that there is an old page to keep. It also gives the relative
        // "empty.pbp" its folder: the request leads to sub/empty.pbp.
        open("sub/a.pbp");
        T_HTML_vLoadURL(0, "empty.pbp", HTML_DEVICE_MMC0, nullptr, TRUE);
        // The second load fails in both cases, once because the index is missing and once because
        // it is empty. Neither may ask for the index again, or the requests would go on without
        // end.
        EXPECT_EQ(pump(), 2) << "the empty page and one request for the index";
        EXPECT_EQ(takeRequest(), "none");
        EXPECT_EQ(shown(), "file:///" + cardPath(0, "sub/a.pbp"));
    }
}

TEST_F(PilotBookTask, AfterAFailedLoadTheNextScrollShowsTheOldPage)
{
    writeCardPage(0, "berths.pbp", tallPage(60));
    // Too many links: the layout fails. Their targets are short, so that
    // every one fits the attribute pool and is counted.
    std::string tooManyLinks = "<html><body>";
    // The loop includes the limit itself, so the page has HTK_MAX_LINKS + 1 links, one more than
    // the layout accepts.
    for (int i = 0; i <= HTK_MAX_LINKS; ++i)
        tooManyLinks += "<a href=a>x</a>";
    writeCardPage(0, "links.pbp", tooManyLinks + "</body></html>");
    start();
    open("berths.pbp");
    // Remembered because the failed layout works on page data too: after the scroll the record has
    // to hold as many elements as the old page had.
    const SINT elements = browser().pPageInfo->displayinfo.num_display_elements;
    const U32 draws = T_HTML_u32DrawCount();
    open("links.pbp");
    EXPECT_EQ(T_HTML_u32DrawCount(), draws) << "a failed load draws nothing";
    key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH, 1);
    EXPECT_EQ(T_HTML_u32DrawCount(), draws + 1);
    EXPECT_EQ(shown(), "file:///" + cardPath(0, "berths.pbp"));
    EXPECT_EQ(browser().pPageInfo->displayinfo.num_display_elements, elements);
    // One line step from 0, so the scroll starts from the old page's own position and the failed
    // load has not shifted it.
    EXPECT_EQ(browser().StartPos.py, HTML_LINE_STEP);
}

TEST_F(PilotBookTask, TheRunCardsBookIsWalkedByEastAndGoto)
{
    // The pages come from the source tree, so the walk runs over the real book, with its own
    // links, and not over generated pages.
    for (const char* name : {"index.pbp", "1.pbp", "2.pbp", "3.pbp"}) {
        std::ifstream in(vt::sourcePath(std::string("pilot_book/run/") + name));
        std::stringstream text;
        text << in.rdbuf();
        writeCardPage(1, name, text.str());
    }
    H_DATABASE_bUpdateValueBoolean(FCID("CSD1"), TRUE, P_NORMAL);
    start();
    ASSERT_EQ(shown(), "file:///" + cardPath(1, "index.pbp"));
    east();
    ASSERT_EQ(browser().eLinkState, LINK_STATE_HYPERLINK);
    // GOTO on the selected link only queues a request; the page changes when pump handles it.
    key(KEY_GOTO, KEY_DOWN);
    pump();
    ASSERT_EQ(shown(), "file:///" + cardPath(1, "1.pbp"));
    EXPECT_FALSE(browser().bPrevEnable);
    EXPECT_TRUE(browser().bNextEnable);
    // The page's own link, then home (previous is off), then next.
    for (LINK_STATE s : {LINK_STATE_HYPERLINK, LINK_STATE_HOME, LINK_STATE_NEXT}) {
        east();
        EXPECT_EQ(browser().eLinkState, s);
    }
    key(KEY_GOTO, KEY_DOWN);
    pump();
    EXPECT_EQ(shown(), "file:///" + cardPath(1, "2.pbp"));
    EXPECT_EQ(browser().eDevice, HTML_DEVICE_MMC1);
    EXPECT_TRUE(browser().bPrevEnable && browser().bNextEnable);
}

// The pane ------------------------------------------------------------------------

struct Frame {
    // An 800 x 600 frame filled with 0x1234, a marker that shows which pixels the pane's copy has
    // left alone. The destructor returns the bitmap, also when an ASSERT ends the test early.
    BITMAP bmp{};
    Frame()
    {
        G_BUFFERS_pCreateBitmap(800, 600, &bmp, nullptr);
        G_BMP_vSet(&bmp, 0x1234);
    }
    ~Frame() { G_BUFFERS_vFreeBitmap(&bmp); }
    // Rows are counted in memory order and stepped by the width of the buffer, which need not
    // equal the visible width.
    U16 at(int x, int row) const { return reinterpret_cast<const U16*>(bmp.pBuffer)[row * bmp.__u32PixelWidthOfBuffer + x]; }
};

WINDOW_SPECIFICATION rightPane(S32 percent)
{
    // The clip edges come from the view's own split functions. The percentage has to match the one
    // in the store, or the window and the page bitmap would differ in width.
    WINDOW_SPECIFICATION w{};
    w.drawWindowType = SPLIT_RIGHT_WINDOW;
    w.drawWindow = WINDOW_LOCATION{T_VIEW_s32SplitViewClipLeft(800, percent, SPLIT_RIGHT_WINDOW), 599,
                                   T_VIEW_s32SplitViewClipRight(800, percent, SPLIT_RIGHT_WINDOW), 0};
    return w;
}

TEST_F(PilotBookTask, BeforeTheFirstPageThePaneIsThePageColour)
{
    start();
    Frame f;
    WINDOW_SPECIFICATION w = rightPane(50);
    T_HTML_vDrawHtmlView(&f.bmp, &w);
    EXPECT_EQ(f.at(w.drawWindow.s32ClipLeft, 0), gCOLOR_pcolColorTable[163]);
    EXPECT_EQ(f.at(799, 599), gCOLOR_pcolColorTable[163]);
    EXPECT_EQ(f.at(w.drawWindow.s32ClipLeft - 1, 300), 0x1234) << "left of the pane";
}

TEST_F(PilotBookTask, AnOddPaneIsPaddedOnTheLeftAndTheCopySkipsThePadding)
{
    S32 percent = 30;
    // Looks for the first percentage from 30 up whose pane is an odd number of pixels wide, so the
    // test does not depend on how the view rounds.
    while (T_VIEW_s32SplitViewRightWidth(800, percent) % 2 == 0)
        ++percent;
    const S32 w = T_VIEW_s32SplitViewRightWidth(800, percent);
    H_DATABASE_bUpdateValueS32(FCID("SZCH"), percent, P_NORMAL);
    writeCardPage(0, "berths.pbp", linksPage(3));
    start();
    open("berths.pbp");
    EXPECT_EQ(browser().s32DrawBitmapWidth, w + 1);
    EXPECT_EQ(browser().s32LeftBitmapMargin, 1);
    EXPECT_EQ(browser().HtmlActiveBitmap.pixels_wide, static_cast<U32>(w + 1));
    Frame f;
    WINDOW_SPECIFICATION spec = rightPane(percent);
    T_HTML_vDrawHtmlView(&f.bmp, &spec);
    const U16* src = reinterpret_cast<const U16*>(browser().HtmlActiveBitmap.pBuffer);
    for (int row : {20, 300, 590}) {
        for (int x = 0; x < w; ++x) {
            // The bitmap has w + 1 pixels per row and its first column is padding. For a pane 399
            // wide, the first visible pixel of row 20 is at 20 * 400 + 1 = 8001.
            ASSERT_EQ(f.at(spec.drawWindow.s32ClipLeft + x, row), src[row * (w + 1) + 1 + x]) << row << " " << x;
        }
    }
}

TEST_F(PilotBookTask, AnInfoBoxUnderThePaneShortensThePageAndTheTrack)
{
    H_DATABASE_bUpdateValueU32(FCID("INIP"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("ISPD"), 5, P_NORMAL);
    // The index grows by one for each 160 pixels of pane width, so a pane 399 wide gives 2. It is
    // added to the top byte of the id below, and the assertion keeps it within 0 to 4.
    const S32 i0 = T_VIEW_s32SplitViewRightWidth(800, 50) / 160;
    ASSERT_LE(i0, 4);
    H_DATABASE_bUpdateEverythingU32(FCID("SC55") + ((FOURCHARID)i0 << 24), FCID("ISPD"), P_NORMAL, D_FCID, nullptr,
                                    DB_TIMEOUT_NEVER);
    writeCardPage(0, "berths.pbp", linksPage(1)); // no thumb over the track
    start();
    open("berths.pbp");
    EXPECT_EQ(T_HTML_u32YOffset(), HTML_INFO_BOX_OFFSET);
    // The box takes 105 rows: the page window is 489 high without it and 384 with it. The track
    // shrinks by the same amount, from 475 rows to 370.
    EXPECT_EQ(browser().GrContext.pixdim.ph, 384);
    EXPECT_EQ(browser().pPageInfo->displayinfo.page_details.winDim.ph, 384);
    // The track: the run of colour 129 in the scroll column around row 300
    // (y up from the bottom) lies from row 59 + 105 for 370 rows.
    const BITMAP& b = browser().HtmlActiveBitmap;
    const U16* px = reinterpret_cast<const U16*>(b.pBuffer);
    // The scroll column begins 21 pixels from the right edge of the bitmap; one pixel further in
    // meets the track's colour.
    const int x = browser().s32DrawBitmapWidth - 21 + 1;
    const COLOR line = gCOLOR_pcolColorTable[129];
    // Turns y counted from the bottom into a memory row counted from the top: y = 300 is row 299.
    auto isTrack = [&](int y) { return px[(599 - y) * browser().s32DrawBitmapWidth + x] == line; };
    ASSERT_TRUE(isTrack(300));
    // Grows the run in both directions from row 300, which lies inside the expected range of 164
    // to 533, so both ends are measured and not assumed.
    int first = 300, last = 300;
    while (first > 0 && isTrack(first - 1))
        --first;
    while (last < 599 && isTrack(last + 1))
        ++last;
    EXPECT_EQ(first, 59 + 105);
    EXPECT_EQ(last, 59 + 105 + 370 - 1);
}

TEST_F(PilotBookTask, APageTenWindowsTallHasAFortySevenRowThumb)
{
    writeCardPage(0, "berths.pbp", tallPage(80));
    start();
    open("berths.pbp");
    PAGE_DETAILS& d = browser().pPageInfo->displayinfo.page_details;
    ASSERT_EQ(d.winDim.ph, 489);
    // The height is set by hand and the page is redrawn without a reload, as loading would work
    // out the real height again. The thumb is the track's share of one window in ten: 475 / 10
    // gives 47 whole rows.
    d.max_height = 10 * d.winDim.ph;
    inTask([] { T_HTML_vDrawPage(0); });
    const BITMAP& b = browser().HtmlActiveBitmap;
    const U16* px = reinterpret_cast<const U16*>(b.pBuffer);
    const int x = browser().s32DrawBitmapWidth - 21 + 11;
    const COLOR thumb = gCOLOR_pcolColorTable[COLOR_SECTION_ICON + 1];
    // Were thumb and track the same colour, the count below would take in the track as well.
    ASSERT_NE(thumb, gCOLOR_pcolColorTable[129]);
    int rows = 0, top = -1;
    for (int y = 59; y < 59 + 475; ++y) {
        if (px[(599 - y) * browser().s32DrawBitmapWidth + x] == thumb) {
            ++rows;
            top = y;
        }
    }
    EXPECT_EQ(rows, 47);
    // The loop runs upwards, so top ends as the highest thumb row. At start position 0 that is the
    // last row of the track, 533.
    EXPECT_EQ(top, 59 + 475 - 1) << "at the top of the track";
}

TEST_F(PilotBookTask, PictureOfThePaneAtHalfSplit)
{
    writeCardPage(0, "7.pbp", "<html><body><h2>Harbour of Selvik</h2><p>Approach from the south; the "
                              "<a href=\"berths.pbp\">berths</a> lie along the east quay.</p><p>"
                              "<a href=\"fuel.pbp\">Fuel</a> and water at the inner pier.</p></body></html>");
    // Page 8 is there to turn the next button on in the picture; nothing opens it.
    writeCardPage(0, "8.pbp", linksPage(0));
    start();
    open("7.pbp");
    // Selects the first link, so the picture also covers the highlighted state.
    east();
    gt::expectGolden(&browser().HtmlActiveBitmap, "pilot_book/tests/golden", "pane_half_split");
}

TEST_F(PilotBookTask, TheViewTaskCopiesWhileTheTaskReloadsAndTheSplitMoves)
{
    writeCardPage(0, "berths.pbp", tallPage(40));
    start();
    open("berths.pbp");
    // The copier runs as the view task: the test's own thread and any plain
    // thread are one owner to the kernel's mutexes, so a plain thread here
    // would share the store's lock with the test instead of waiting for it.
    std::atomic<bool> stop{false};
    // This returns while the copier is still running, and the lambda refers to stop on the test's
    // stack. Nothing may leave the test before waitTask below, so no ASSERT belongs in between.
    vt::startInTask(VIEW_TASK, [&stop] {
        Frame f;
        while (!stop.load()) {
            S32 percent = 50;
            // The split is read afresh in each round and may differ from the one the page bitmap
            // was last drawn for; the copy has to cope with that.
            H_DATABASE_bFetchS32(FCID("SZCH"), &percent, nullptr, nullptr);
            WINDOW_SPECIFICATION w = rightPane(percent);
            T_HTML_vDrawHtmlView(&f.bmp, &w);
        }
    });
    for (int i = 0; i < 12; ++i) {
        // The split runs through 40, 50 and 60 four times. Each round handles the split change
        // first and then a refresh, so the bitmaps are redrawn under the copier both with and
        // without a new width.
        H_DATABASE_bUpdateValueS32(FCID("SZCH"), 40 + i % 3 * 10, P_NORMAL);
        pump();
        T_HTML_vRefreshAllBrowsers();
        pump();
    }
    // Has to come before the wait, since the copier's loop ends on this flag alone.
    stop = true;
    vt::waitTask(VIEW_TASK);
    EXPECT_EQ(shown(), "file:///" + cardPath(0, "berths.pbp"));
}

} // namespace
