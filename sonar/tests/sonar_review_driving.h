// The capture review of a whole unit driven as a user drives it: snapshots
// taken with MARK, the review reached with VIEW, a recording started and
// stopped from its hot menu and played back into the 2D view. The card is a
// folder put in slot 0 (testing/t_card.h).
#pragma once

#include "sonar/tests/sonar_unit_driving.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <tuple>
#include <utility>

namespace srd {

using namespace sud;

inline bool is(const gt::Rgb& shot, U32 x, U32 y, U8 r, U8 g, U8 b)
{
    const U8* p = px(shot, x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}

inline bool fullScreen(const gt::Rgb& shot) { return shot.width == 800 && shot.height == 600; }

inline size_t colours(const gt::Rgb& shot, U32 x0, U32 y0, U32 w, U32 h)
{
    std::set<U32> seen;
    for (U32 y = y0; y < y0 + h; ++y)
        for (U32 x = x0; x < x0 + w; ++x) {
            const U8* p = px(shot, x, y);
            seen.insert((U32)p[0] << 16 | (U32)p[1] << 8 | p[2]);
        }
    return seen.size();
}

// The capture review: the red screen frame around the grey background.
inline bool showsReview(const gt::Rgb& shot)
{
    return fullScreen(shot) && is(shot, 2, 2, 255, 0, 0) && is(shot, 797, 597, 255, 0, 0) &&
           is(shot, 400, 300, 165, 162, 165);
}

// The review's first thumbnail place holds a picture, not the plain
// background or the recording symbol.
inline bool showsOneThumbnail(const gt::Rgb& shot) { return showsReview(shot) && colours(shot, 35, 50, 200, 150) >= 4; }

// Both upper thumbnail places hold pictures.
inline bool showsTwoThumbnails(const gt::Rgb& shot)
{
    return showsOneThumbnail(shot) && colours(shot, 35, 250, 200, 150) >= 4;
}

// The full-screen 2D view's colour bar at the right edge: many block
// colours, each the same across the bar (an echo picture there would not
// be).
inline bool showsLevelColourBar(const gt::Rgb& shot)
{
    if (!fullScreen(shot))
        return false;
    std::set<U32> seen;
    U32 level = 0;
    for (U32 y = 0; y < 500; ++y) {
        const U8* p = px(shot, 785, y);
        seen.insert((U32)p[0] << 16 | (U32)p[1] << 8 | p[2]);
        level += memcmp(p, px(shot, 795, y), 3) == 0;
    }
    return seen.size() >= 20 && level >= 480;
}

// How far the history of `later` lies left of that of `earlier`.
inline std::pair<U32, double> scroll(const gt::Rgb& earlier, const gt::Rgb& later)
{
    std::pair<U32, double> best{0, 0.0};
    for (U32 s = 0; s < 600; ++s) {
        size_t same = 0, all = 0;
        for (U32 y = 50; y < 450; y += 2)
            for (U32 x = 0; x + s < 600; x += 3, ++all)
                same += memcmp(px(earlier, x + s, y), px(later, x, y), 3) == 0;
        const double share = all ? (double)same / (double)all : 0.0;
        if (share > best.second)
            best = {s, share};
    }
    return best;
}

inline bool historyUnchanged(const gt::Rgb& a, const gt::Rgb& b)
{
    if (!fullScreen(a) || !fullScreen(b))
        return false;
    for (U32 y = 50; y < 450; ++y)
        if (memcmp(px(a, 0, y), px(b, 0, y), 600 * 3) != 0)
            return false;
    return true;
}

inline off_t sizeOf(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The card's recordings: the folders beside their header files in RECORD.
inline std::vector<std::string> recordings(const std::string& card)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(card + "/RECORD", ec))
        if (entry.is_directory(ec))
            out.push_back(entry.path().string());
    return out;
}

// The bytes of a recording's beam data files.
inline off_t dataBytes(const std::string& recording)
{
    off_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(recording, ec))
        if (entry.path().extension() == ".SON")
            total += sizeOf(entry.path().string());
    return total;
}

// MENU until the hot menu opens over the page. Each MENU is waited for as
// long as a slowed unit may take: a second one taken after the first would
// open the main menu.
inline void openHotMenu(const vt::TempRoot& root, vt::Keypad& keypad)
{
    const gt::Rgb before = snapshot(root);
    bool menu = false;
    for (int i = 0; i < 4 && !menu; ++i) {
        tap(keypad, DKEY_MENU);
        menu = waitFor([&] { return menuOver(before, snapshot(root)); }, seconds(20), milliseconds(200));
    }
    ASSERT_TRUE(menu) << "the hot menu did not open";
    // Drawn whole, and a sideways key counts only half a second after the
    // menu opened: a RIGHT sent sooner is dropped.
    std::this_thread::sleep_for(milliseconds(700));
}

// "Screen Snapshot" On in the Accessories tab, the menu closed: MARK then
// takes snapshots.
inline void markTakesSnapshots(const vt::TempRoot& root, vt::Keypad& keypad)
{
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root, keypad));
    ASSERT_TRUE(highlightAfter(root, keypad, DKEY_CURSOR_DOWN, "Screen Snapshot", 12))
        << "no \"Screen Snapshot\" under \"Accessories\"";
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    tap(keypad, DKEY_CURSOR_RIGHT);
    std::this_thread::sleep_for(milliseconds(500));
    tap(keypad, DKEY_MENU);
    std::this_thread::sleep_for(milliseconds(800));
}

// MARK once for each name: its thumbnail (60032 bytes) lands in the card's
// SNAPSHOT folder.
inline void takeSnapshots(const vt::TempRoot& root, vt::Keypad& keypad, const std::string& card,
                          std::initializer_list<const char*> names)
{
    (void)root;
    for (const char* name : names) {
        tap(keypad, DKEY_MARK);
        ASSERT_TRUE(waitFor([&] { return sizeOf(card + "/SNAPSHOT/" + name) == 60032; }, seconds(30)))
            << name << " was not saved";
        std::this_thread::sleep_for(milliseconds(3500)); // the message goes, the next MARK is taken
    }
}

// VIEW until the picture passes the check: after each press, as soon as
// another view shows. A simulator's rotation holds some fifteen views, the
// NMEA 2000 pages among them.
inline bool viewUntil(const vt::TempRoot& root, vt::Keypad& keypad, bool (*check)(const gt::Rgb&), gt::Rgb* pShot)
{
    for (int i = 0; i < 20; ++i) {
        const gt::Rgb before = *pShot = snapshot(root);
        if (check(before))
            return true;
        tap(keypad, DKEY_VIEW);
        if (waitFor([&] { return check(*pShot = snapshot(root)) || likeness(before, *pShot) < 0.8; },
                    milliseconds(4000)) &&
            check(*pShot))
            return true;
    }
    return false;
}

// From the review: "Start Recording" in its hot menu, pings recorded for
// `length`, then "Stop Recording" (it heads the hot menu of every view
// while recording). With a position, the start is marked with a waypoint
// of the recording's name (`bWaypoint`). Returns the recording's folder,
// empty on failure.
inline std::string recordAWhile(const vt::TempRoot& root, vt::Keypad& keypad, vt::Child& unit,
                                const std::string& card, seconds length, bool bWaypoint = true)
{
    std::string recording;
    [&] {
        ASSERT_NO_FATAL_FAILURE(openHotMenu(root, keypad));
        tap(keypad, DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(waitFor([&] { return recordings(card).size() == 1 && dataBytes(recordings(card)[0]) > 72; },
                            seconds(15)))
            << "no recording grows on the card";
        recording = recordings(card)[0];
        // The note saying the waypoint was made takes the next key while
        // it shows.
        if (bWaypoint)
            ASSERT_TRUE(unit.waitForOutput("raised: \"Waypoint R00001 Created\"", 20000))
                << "no waypoint marks the start";
        else
            std::this_thread::sleep_for(seconds(2));
        ASSERT_TRUE(waitFor([&] { return !alarmShowing(unit.out(), 31); }, seconds(30), milliseconds(200)))
            << "the waypoint's note stayed";
        tap(keypad, DKEY_EXIT);
        std::this_thread::sleep_for(length);

        // The menu opens on the item last used ("Pings Per Second" below
        // "Stop Recording" after the start), so a slow unit may need
        // another look.
        bool stopped = false;
        for (int attempt = 0; attempt < 4 && !stopped; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(openHotMenu(root, keypad));
            if (attempt % 2 == 0) {
                const gt::Rgb opened = snapshot(root);
                tap(keypad, DKEY_CURSOR_UP);
                // A sideways key counts only half a second after the move.
                waitFor([&] { return likeness(snapshot(root), opened) < 0.999; }, seconds(5), milliseconds(150));
                std::this_thread::sleep_for(milliseconds(700));
            }
            tap(keypad, DKEY_CURSOR_RIGHT);
            off_t last = -1;
            stopped = waitFor(
                [&] {
                    const off_t now = dataBytes(recording);
                    const bool still = now == last;
                    last = now;
                    return still;
                },
                seconds(10), milliseconds(1500));
            if (!stopped) {
                const gt::Rgb open = snapshot(root);
                tap(keypad, DKEY_EXIT);
                waitFor([&] { return menuPixels(snapshot(root)) + 750 <= menuPixels(open); }, seconds(5));
            }
        }
        EXPECT_TRUE(stopped) << "the recording did not stop";
    }();
    return recording;
}

// From the review with the new recording first: RIGHT plays it, VIEW finds
// the full-screen 2D view, whose history scrolls through the played pings
// and stands still once the recording has been played to its end.
inline void playBackIntoTheTwoDView(const vt::TempRoot& root, vt::Keypad& keypad)
{
    gt::Rgb shot;
    tap(keypad, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitFor([&] { return !showsReview(shot = snapshot(root, "playing")); }, seconds(10)))
        << "the playback did not start";

    ASSERT_TRUE(viewUntil(root, keypad, showsLevelColourBar, &shot)) << "the 2D view never showed";
    // A depth range change between two looks redraws the whole history;
    // the scroll shows in a pair of looks without one. The pair is read in
    // this process, a few milliseconds a look: the viewer can take seconds
    // a look on a busy host, and a history that moved on by most of its
    // width meanwhile leaves too few columns to match.
    gt::Rgb second;
    U32 shift = 0;
    double share = 0.0;
    for (int attempt = 0; attempt < 8 && (shift == 0 || share <= 0.9); ++attempt) {
        const gt::Rgb first = vt::screenNow(root.path());
        std::this_thread::sleep_for(milliseconds(700));
        second = vt::screenNow(root.path());
        ASSERT_TRUE(fullScreen(first) && fullScreen(second));
        std::tie(shift, share) = scroll(first, second);
    }
    EXPECT_GT(shift, 0u) << "the history did not move";
    EXPECT_GT(share, 0.9) << "older columns moved left, at " << shift;
    // An empty history shows its background, the depth lines and their
    // labels: a handful of colours. Echoes add shades of the palette.
    EXPECT_GT(colours(second, 0, 50, 600, 400), 10u) << "no echoes in the history";

    gt::Rgb previous = second;
    EXPECT_TRUE(waitFor(
        [&] {
            const gt::Rgb now = snapshot(root, "end");
            const bool still = historyUnchanged(previous, now);
            previous = now;
            return still;
        },
        seconds(90), milliseconds(1000)))
        << "the history kept moving after the recording's end";
    EXPECT_TRUE(showsLevelColourBar(previous));
}

} // namespace srd
