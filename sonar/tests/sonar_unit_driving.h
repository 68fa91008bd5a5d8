// Driving the whole unit from a test, as a user would: keys through the
// keypad FIFO, the screen as vondrel-view shows it, and the way from
// the splash to the simulator that every sonar whole-unit test takes.
#pragma once

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_keypad.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sud {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

inline std::vector<std::string> env(const vt::TempRoot& root)
{
    return {"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()};
}

// The screen now, or an empty picture when there is no frame buffer yet:
// the page vondrel-view would show, read in this process (a look takes
// milliseconds where a viewer process per look took seconds on a busy host).
inline gt::Rgb snapshot(const vt::TempRoot& root, const char* /*name*/ = "shot") { return vt::screenNow(root.path()); }

// The screen as the test failed, kept after the root goes, in a picture
// named after the test: what the failure message names, a person can see.
// The screen now as a picture at png (the viewer writes it); whether it did.
inline bool keepScreenAs(const vt::TempRoot& root, const std::string& png)
{
    return vt::runProcess({vt::buildPath("tools/vondrel-view"), "--snapshot", png}, {"VONDREL_ROOT=" + root.path()})
               .status == 0;
}

inline std::string keepScreen(const vt::TempRoot& root)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "unit";
    const std::string png = "/tmp/vondrel-failed-" + name + ".png";
    return keepScreenAs(root, png) ? "; the screen: " + png : "; no screen";
}

inline const U8* px(const gt::Rgb& shot, U32 x, U32 yFromTop) { return &shot.data[(yFromTop * shot.width + x) * 3]; }

// The share of the sampled pixels two pictures have in common.
inline double likeness(const gt::Rgb& a, const gt::Rgb& b)
{
    if (a.data.size() != b.data.size() || a.data.empty())
        return 0.0;
    size_t same = 0, all = 0;
    for (U32 y = 0; y < a.height; y += 3)
        for (U32 x = 0; x < a.width; x += 3, ++all)
            same += memcmp(px(a, x, y), px(b, x, y), 3) == 0;
    return (double)same / (double)all;
}

// The 2D view's colour bar at the right edge: a column of many blocks of
// one colour each (a picture there has shades, not blocks).
inline bool showsColourBar(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return false;
    std::vector<U32> blocks;
    U32 run = 0, last = 0xFFFFFFFF;
    for (U32 y = 0; y < 500; ++y) {
        const U8* p = px(shot, 785, y);
        const U32 c = (U32)p[0] << 16 | (U32)p[1] << 8 | p[2];
        run = c == last ? run + 1 : 1;
        last = c;
        if (run == 8 && std::find(blocks.begin(), blocks.end(), c) == blocks.end())
            blocks.push_back(c);
    }
    return blocks.size() >= 20;
}

// The quick-setup menu: its title row, lavender but for the dark title,
// under the white banner that asks for EXIT, in the middle of the screen.
inline bool showsQuickSetup(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return false;
    const auto share = [&](U32 x0, U32 x1, U32 y0, U32 y1, U8 r, U8 g, U8 b) {
        size_t hits = 0, all = 0;
        for (U32 y = y0; y < y1; y += 2)
            for (U32 x = x0; x < x1; x += 3, ++all) {
                const U8* p = px(shot, x, y);
                hits += p[0] == r && p[1] == g && p[2] == b;
            }
        return (double)hits / (double)all;
    };
    return share(280, 520, 150, 178, 214, 219, 255) > 0.6 && share(160, 640, 121, 142, 255, 255, 255) > 0.5;
}

// How many pixels of two pictures of one size differ.
inline size_t pixelsChanged(const gt::Rgb& a, const gt::Rgb& b)
{
    if (a.data.size() != b.data.size())
        return a.data.size() + b.data.size();
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.data.size(); i += 3)
        n += memcmp(&a.data[i], &b.data[i], 3) != 0;
    return n;
}

// The start-up menu: its black background down both side margins, where
// neither its centred rows nor its title and hint reach, and its title's
// amber at the top (a black page has no title; the splash no black margins
// with amber above).
inline bool showsStartupMenu(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return false;
    for (U32 y = 20; y < 580; y += 4)
        for (U32 x : {2u, 12u, 24u, 775u, 787u, 797u}) {
            const U8* p = px(shot, x, y);
            if (p[0] != 0 || p[1] != 0 || p[2] != 0)
                return false;
        }
    size_t amber = 0;
    for (U32 y = 0; y < 80; ++y)
        for (U32 x = 100; x < 700; ++x) {
            const U8* p = px(shot, x, y);
            amber += p[0] > 240 && p[1] > 200 && p[1] < 235 && p[2] < 20;
        }
    return amber >= 30;
}

// How far the picture of `later` lies left of that of `earlier` (0 to
// maxShift columns), over the pixels keep(x, y) accepts that are not white
// in `earlier` (the water of the sonar views), with the share of them that
// match at that shift.
template <typename KEEP>
std::pair<U32, double> horizontalShift(const gt::Rgb& earlier, const gt::Rgb& later, const KEEP& keep,
                                       U32 maxShift = 400)
{
    std::pair<U32, double> best{0, 0.0};
    if (earlier.data.size() != later.data.size() || earlier.data.empty())
        return best;
    const auto white = [](const U8* p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; };
    for (U32 s = 0; s <= maxShift; ++s) {
        size_t same = 0, all = 0;
        for (U32 y = 0; y < later.height; y += 2)
            for (U32 x = 0; x + s < later.width; ++x) {
                if (!keep(x, y) || !keep(x + s, y) || white(px(earlier, x + s, y)))
                    continue;
                ++all;
                same += memcmp(px(earlier, x + s, y), px(later, x, y), 3) == 0;
            }
        const double share = all ? (double)same / (double)all : 0.0;
        if (share > best.second)
            best = {s, share};
    }
    return best;
}

// The menus' pale blue, which the pictures beside the menus never hold.
inline bool menuBlue(const U8* p) { return p[0] == 214 && p[1] == 219 && p[2] == 255; }

// Pixels of the menus' pale blue on the page.
inline size_t menuPixels(const gt::Rgb& shot)
{
    size_t n = 0;
    for (U32 y = 0; y < shot.height; y += 2)
        for (U32 x = 0; x < shot.width; x += 2) {
            n += menuBlue(px(shot, x, y));
        }
    return n;
}

// Whether a menu has opened over the page since `before`: the pale blue of
// its rows covers some thousands of pixels more (a row is some 250 x 20).
inline bool menuOver(const gt::Rgb& before, const gt::Rgb& now)
{
    return now.width == 800 && menuPixels(now) >= menuPixels(before) + 750; // every fourth pixel counted
}

inline void tap(vt::Keypad& keypad, DKEY_ID key)
{
    ASSERT_TRUE(keypad.press(key));
    std::this_thread::sleep_for(milliseconds(120)); // the keys are scanned
    ASSERT_TRUE(keypad.release(key));
}

// Whether an alarm's box stands, as the unit's log tells: the last event of
// its slot is a raise. A clear or an acknowledgement after it means the box
// has gone (the alarm task also clears a slot that held nothing).
inline bool alarmShowing(const std::string& log, int alarm)
{
    const std::string slot = "alarm " + std::to_string(alarm) + " ";
    const size_t raised = log.rfind(slot + "raised");
    return raised != std::string::npos && log.find(slot + "cleared", raised) == std::string::npos &&
           log.find(slot + "acknowledged", raised) == std::string::npos;
}

// Whether the alarm's box, standing, has gone into a frame: from then on
// the keys answer it (before, a key goes to what is beneath).
inline bool alarmDrawn(const std::string& log, int alarm)
{
    const std::string slot = "alarm " + std::to_string(alarm) + " ";
    const size_t raised = log.rfind(slot + "raised");
    return alarmShowing(log, alarm) && log.find(slot + "drawn", raised) != std::string::npos;
}

template <typename PRED>
bool waitFor(const PRED& pred, milliseconds timeout, milliseconds step = milliseconds(250))
{
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        if (pred())
            return true;
        std::this_thread::sleep_for(step);
    }
    return pred();
}

// Whether the text stands on white somewhere on the page, as a highlighted
// menu row shows it: inked where the menu font inks, white elsewhere in its
// box (the main menu's rows start at the page's edge).
inline bool onWhite(const gt::Rgb& shot, const gt::Ink& ink)
{
    const auto white = [](const U8* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
    if (ink.on.empty() || shot.data.empty())
        return false;
    for (U32 y = 0; y + ink.height <= shot.height; ++y)
        for (U32 x = 0; x + ink.width <= shot.width; ++x) {
            bool same = true;
            for (U32 i = 0; i < ink.on.size() && same; ++i)
                same = !white(px(shot, x + i % ink.width, y + i / ink.width)) == ink.on[i];
            if (same)
                return true;
        }
    return false;
}

// Where the menus' pale blue lies: how many of its pixels each line of the
// page holds. A move of the highlight, a list that scrolls, a menu that opens
// or closes all change it.
inline std::vector<U16> menuLines(const gt::Rgb& shot)
{
    std::vector<U16> lines(shot.height, 0);
    for (U32 y = 0; y < shot.height; ++y)
        for (U32 x = 0; x < shot.width; x += 2) {
            lines[y] += menuBlue(px(shot, x, y));
        }
    return lines;
}

// Taps the key until the highlighted menu row reads the text. Each tap is
// waited for until the menus show it (as long as a slowed unit may take), so
// a late key never has a second one sent after it to overshoot the row; and
// once the row shows, the menus are given the time they take to settle
// after a move, so the caller's next sideways key is taken.
inline bool highlightAfter(const vt::TempRoot& root, vt::Keypad& keypad, DKEY_ID key, const char* text, int tries)
{
    constexpr milliseconds SETTLE(700);
    const gt::Ink ink = gt::inkOf(text, &vondrel_16x17_font_def);
    for (int i = 0; i < tries; ++i) {
        gt::Rgb shot = snapshot(root);
        const std::vector<U16> before = menuLines(shot);
        tap(keypad, key);
        // A key that changes nothing (the list's last row) is waited out.
        waitFor(
            [&] {
                shot = snapshot(root);
                return !shot.data.empty() && menuLines(shot) != before;
            },
            milliseconds(20000), milliseconds(150));
        // The highlight may be drawn a moment after the rows it leaves.
        if (waitFor([&] { return onWhite(snapshot(root), ink); }, milliseconds(1000), milliseconds(150))) {
            std::this_thread::sleep_for(SETTLE);
            return true;
        }
    }
    return false;
}

// RIGHT on a menu row that opens a list, and whether the list's first row,
// `text`, shows highlighted. One RIGHT only, waited for as long as a slowed
// unit may take: a second RIGHT sent while the first was still on its way
// would act on that first row (set it On, or open it). The caller has let
// half a second pass since the last move, so the RIGHT is taken.
inline bool openedByRight(const vt::TempRoot& root, vt::Keypad& keypad, const char* text)
{
    const gt::Ink ink = gt::inkOf(text, &vondrel_16x17_font_def);
    tap(keypad, DKEY_CURSOR_RIGHT);
    return waitFor([&] { return onWhite(snapshot(root), ink); }, milliseconds(20000), milliseconds(150));
}

// Pixels of the menus' pale blue along the page's top left, where the main
// menu's tab bar stands; none when the page's left edge under the bar holds
// no menu row. The hot menu hangs from the page's top too, centred, so a
// row of it that is not highlighted fills much of the bar's place, but it
// never reaches the left edge, where the main menu's rows begin.
inline size_t tabBarPixels(const gt::Rgb& shot)
{
    size_t rows = 0;
    for (U32 y = 30; y < 80 && y < shot.height; y += 2)
        for (U32 x = 2; x < 120 && x < shot.width; x += 2)
            rows += menuBlue(px(shot, x, y));
    if (rows < 300) // a row of the main menu fills most of this box
        return 0;
    size_t n = 0;
    for (U32 y = 4; y < 28 && y < shot.height; y += 2)
        for (U32 x = 0; x < 400 && x < shot.width; x += 2) {
            n += menuBlue(px(shot, x, y));
        }
    return n;
}

// The main menu's tab strip, the page's top rows: it changes only when the
// menu steps to another tab (the picture beside the menu goes on moving).
constexpr U32 TAB_STRIP_ROWS = 40;
inline std::vector<U8> tabStrip(const gt::Rgb& shot)
{
    const size_t bytes = std::min<size_t>(shot.data.size(), (size_t)shot.width * TAB_STRIP_ROWS * 3);
    return std::vector<U8>(shot.data.begin(), shot.data.begin() + (std::ptrdiff_t)bytes);
}

// RIGHT along the open main menu's tabs until `listed` holds, `steps`
// RIGHTs at most. Each tab is looked at for a while; each RIGHT waits until
// the tab strip shows another tab, however late a busy unit draws it, so
// that no RIGHT is sent while the last is on its way (two taken together
// would step past the tab). A RIGHT that steps nowhere ends the walk.
template <typename LISTED>
inline bool stepTabsUntil(const vt::TempRoot& root, vt::Keypad& keypad, const LISTED& listed, int steps)
{
    for (int i = 0;; ++i) {
        if (waitFor([&] { return listed(); }, milliseconds(1500), milliseconds(200)))
            return true;
        if (i == steps)
            return false;
        const std::vector<U8> before = tabStrip(vt::screenNow(root.path()));
        tap(keypad, DKEY_CURSOR_RIGHT);
        if (!waitFor([&] { return tabStrip(vt::screenNow(root.path())) != before; }, milliseconds(20000),
                     milliseconds(150)))
            return false;
    }
}

// MENU: the view's hot menu; MENU again: the main menu on its first tab.
// A slowed unit may draw either late, and a MENU too many closes the main
// menu again: each tap waits until the page shows another menu than before
// (none, the hot menu, the main menu), as long as a slowed unit may take,
// so that a MENU is sent again only when the unit dropped the last one. A
// main menu must still stand after a moment: a MENU the unit took late
// would close it.
inline void openMainMenu(const vt::TempRoot& root, vt::Keypad& keypad)
{
    gt::Rgb before;
    ASSERT_TRUE(waitFor([&] { return !(before = snapshot(root)).data.empty(); }, seconds(30)));
    const size_t tabsBefore = tabBarPixels(before);
    enum { NONE, HOT, MAIN };
    const auto menuOn = [&](const gt::Rgb& shot) {
        if (shot.width != 800)
            return NONE;
        if (tabBarPixels(shot) >= tabsBefore + 300) // a few tabs of 45 x 20, every fourth pixel counted
            return MAIN;
        return menuOver(before, shot) ? HOT : NONE;
    };
    int now = menuOn(before);
    std::string seen; // per MENU, what it brought: '-' none, 'h' the hot menu, 'M' the main menu
    for (int i = 0; i < 8 && now != MAIN; ++i) {
        const int was = now;
        tap(keypad, DKEY_MENU);
        waitFor([&] { return (now = menuOn(snapshot(root))) != was; }, milliseconds(20000));
        if (now == MAIN) {
            std::this_thread::sleep_for(milliseconds(800)); // a menu takes sideways keys a little after it opens
            now = menuOn(snapshot(root));
        }
        seen += "-hM"[now];
    }
    ASSERT_EQ(now, MAIN) << "the main menu did not open: " << seen << keepScreen(root);
}

// The main menu, from which LEFT wraps round from the first tab to the
// last tabs, until the tab shown is "Accessories" (a card's photo or port
// files bring a tab after it). Each LEFT waits until the tab strip shows
// another tab before the next, as long as a slowed unit may take: a second
// LEFT sent meanwhile would step past "Accessories". A LEFT the menu did not
// take is sent again, and a step past it goes on round the tabs.
inline void openMainMenuLastTab(const vt::TempRoot& root, vt::Keypad& keypad)
{
    ASSERT_NO_FATAL_FAILURE(openMainMenu(root, keypad));
    const auto strip = tabStrip;
    auto accessories = [](const gt::Rgb& shot) {
        return vt::findText(shot, "Accessories", &vondrel_11x14_font_def, {0, 0, 800, TAB_STRIP_ROWS}).has_value();
    };
    gt::Rgb shot = vt::screenNow(root.path());
    // The tab bar as the menu opened; under half of it, the menu has gone,
    // and the strip would change with the picture under it. A first start's
    // restore of the factory settings, which reaches the menu task a few
    // seconds after start, closes the menus: the main menu is opened again,
    // as a person would, and the walk goes on.
    const size_t tabs = tabBarPixels(shot);
    const auto menuGone = [&] { return tabBarPixels(shot) < tabs / 2; };
    int reopened = 0;
    const auto reopen = [&] {
        ++reopened;
        openMainMenu(root, keypad);
        shot = vt::screenNow(root.path());
    };
    bool shown = accessories(shot);
    // Per LEFT: '+' the strip changed, '.' it did not, '-' the menu was gone;
    // 'M' the menu opened again.
    std::string taps;
    for (int i = 0; i < 16 && !shown; ++i) {
        if (menuGone()) {
            ASSERT_LT(reopened, 3) << "the main menu closed again after LEFTs " << taps << keepScreen(root);
            ASSERT_NO_FATAL_FAILURE(reopen());
            taps += 'M';
            shown = accessories(shot);
            continue;
        }
        const std::vector<U8> before = strip(shot);
        tap(keypad, DKEY_CURSOR_LEFT);
        const bool changed = waitFor([&] { return strip(shot = vt::screenNow(root.path())) != before || menuGone(); },
                                     milliseconds(20000), milliseconds(150));
        taps += menuGone() ? '-' : changed ? '+' : '.';
        shown = !menuGone() && accessories(shot);
    }
    ASSERT_TRUE(shown) << "no \"Accessories\" tab after LEFTs " << taps << keepScreen(root);
    std::this_thread::sleep_for(milliseconds(800));
}

// The unit under the root, with the demo recording in its working folder,
// once its key thread runs; the keypad opened on it.
inline void startUnit(const vt::TempRoot& root, vt::Keypad& keypad, std::unique_ptr<vt::Child>* pUnit)
{
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    *pUnit = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"},
                                         env(root));
    ASSERT_TRUE((*pUnit)->waitForOutput("priority for \"key thread\"", 30000)) << (*pUnit)->out();
    ASSERT_TRUE(keypad.open()) << (*pUnit)->out();
}

// MENU on the splash until the start-up menu replaces it (keys pressed
// before the start-up task reads the keypad are lost), then its highlight
// `down` rows south, each move seen before the next key: a key that came
// before the menu, or a slow look that let the menu's time-out pass, would
// start the unit in another state than the one chosen. The menu goes by
// itself five seconds after its last key, so the screen is read in this
// process (a look takes milliseconds, where vondrel-view takes seconds on a
// busy host).
inline void openStartupMenu(const vt::TempRoot& root, vt::Keypad& keypad, int down)
{
    gt::Rgb splash;
    ASSERT_TRUE(waitFor([&] { return !(splash = vt::screenNow(root.path())).data.empty(); }, milliseconds(30000),
                        milliseconds(200)))
        << "no frame buffer";
    gt::Rgb shown;
    bool menu = false;
    for (int i = 0; i < 10 && !menu; ++i) {
        tap(keypad, DKEY_MENU);
        menu = waitFor([&] { return showsStartupMenu(shown = vt::screenNow(root.path())) && likeness(shown, splash) < 0.97; },
                       milliseconds(2000), milliseconds(150));
    }
    ASSERT_TRUE(menu) << "the start-up menu did not open" << keepScreen(root);
    for (int i = 0; i < down; ++i) {
        tap(keypad, DKEY_CURSOR_DOWN);
        gt::Rgb moved;
        ASSERT_TRUE(waitFor([&] { return showsStartupMenu(moved = vt::screenNow(root.path())) && pixelsChanged(moved, shown) >= 20; },
                            milliseconds(4000), milliseconds(100)))
            << "the start-up menu's highlight did not move" << keepScreen(root);
        shown = moved;
    }
}

// The start-up menu's "Simulator" (down, then right); the quick-setup menu
// of a fresh root opens a few seconds later and EXIT closes it.
inline void chooseSimulator(const vt::TempRoot& root, vt::Keypad& keypad)
{
    ASSERT_NO_FATAL_FAILURE(openStartupMenu(root, keypad, 1));
    tap(keypad, DKEY_CURSOR_RIGHT);
    // A first start opens the quick-setup menu a little after the
    // simulator starts. EXIT closes it, but without a menu open EXIT steps
    // to the previous view: it is pressed only while the menu shows. A
    // unit slowed down (ThreadSanitizer, a busy host) may show the menu a
    // moment before it takes keys, so an EXIT that changed nothing is
    // pressed again, as a person would.
    bool quick = false;
    for (int i = 0; i < 240 && !quick; ++i) {
        std::this_thread::sleep_for(milliseconds(250));
        quick = showsQuickSetup(snapshot(root));
    }
    ASSERT_TRUE(quick) << "the quick-setup menu of a first start never showed";
    for (int press = 0; press < 4 && quick; ++press) {
        tap(keypad, DKEY_EXIT);
        for (int i = 0; i < 40 && quick; ++i) {
            std::this_thread::sleep_for(milliseconds(250));
            quick = showsQuickSetup(snapshot(root));
        }
    }
    ASSERT_FALSE(quick) << "EXIT did not close the quick-setup menu";
}

// After a failed test (or with DUMPUNIT set): the end of what the unit said
// (all of its standard error with DUMPUNIT), and whether it still runs. The
// unit is killed either way.
inline void endUnit(vt::Child* pUnit, bool bFailed)
{
    if (pUnit == nullptr)
        return;
    if (bFailed || getenv("DUMPUNIT")) {
        const std::string err = pUnit->err(), out = pUnit->out();
        std::cerr << "unit " << (pUnit->running() ? "running" : "gone") << "; standard error:\n"
                  << err.substr(err.size() > 6000 && !getenv("DUMPUNIT") ? err.size() - 6000 : 0)
                  << "\nstandard output:\n"
                  << out.substr(out.size() > 3000 && !getenv("DUMPUNIT") ? out.size() - 3000 : 0) << "\n";
    }
    if (pUnit->running())
        pUnit->signal(SIGKILL);
}

} // namespace sud
