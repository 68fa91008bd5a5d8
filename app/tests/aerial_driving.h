// The aerial photos of the card "make run" lays, as the chart view shows
// them, and the menu choice that shows them, for the process tests of the
// chart view's photos.
#pragma once

#include "app/tests/chart_view_driving.h"

#include <cstdlib>
#include <string>
#include <thread>

namespace cvd {

// The field colour of each photo (vondrel-chartgen's picture: red 90 plus
// the photo's tint, green 140, blue 60), blended at "SPOT" 60 (60 %
// transparent) over the chart's white where the harbour drawing has no
// area: 40 % photo, 60 % white, give or take the 565 rounding. The three
// reds lie 24 apart.
struct Field {
    const char* name;
    int r, g, b;
};
constexpr int blend(int photo) { return (photo * 102 + 255 * 153) / 255; }
constexpr Field WEST_JPEG = {"west JPEG", blend(90), blend(140), blend(60)};
constexpr Field EAST_TPG = {"east TPG", blend(150), blend(140), blend(60)};
constexpr Field NORTH_JP2 = {"north JPEG 2000", blend(210), blend(140), blend(60)};

inline bool near(const U8* p, const Field& f)
{
    return std::abs(p[0] - f.r) <= 10 && std::abs(p[1] - f.g) <= 10 && std::abs(p[2] - f.b) <= 10;
}

// Where a field colour lies on the chart pane: its count and middle.
struct Seen {
    size_t n = 0;
    double x = 0, y = 0;
};

inline Seen seen(const gt::Rgb& shot, const Field& f)
{
    Seen s;
    if (shot.width != 800 || shot.height != 600)
        return s;
    for (U32 y = 0; y < shot.height - 105; ++y)
        for (U32 x = 0; x < shot.width; ++x)
            if (near(px(shot, x, y), f)) {
                ++s.n;
                s.x += x;
                s.y += y;
            }
    if (s.n != 0) {
        s.x /= (double)s.n;
        s.y /= (double)s.n;
    }
    return s;
}

inline std::string aerialSummary(const gt::Rgb& shot)
{
    std::string out;
    for (const Field& f : {WEST_JPEG, EAST_TPG, NORTH_JP2}) {
        const Seen s = seen(shot, f);
        out += std::string(f.name) + ": " + std::to_string(s.n) + " pixels about " + std::to_string((int)s.x) + "," +
               std::to_string((int)s.y) + "; ";
    }
    return out;
}

constexpr size_t FIELD_PIXELS = 200;

inline bool shows(const gt::Rgb& shot, const Field& f) { return seen(shot, f).n >= FIELD_PIXELS; }

inline bool allThree(const gt::Rgb& shot) { return shows(shot, WEST_JPEG) && shows(shot, EAST_TPG) && shows(shot, NORTH_JP2); }

// MENU twice: the main menu (on the chart's tab); east to the last tab,
// "Vuruzave", south to "Chart Aerial Overlay", east until it reads
// "Land+Water"; MENU closes the menu.
inline void chooseLandAndWater(const vt::TempRoot& root, vt::Keypad& keypad)
{
    ASSERT_NO_FATAL_FAILURE(openMainMenu(root, keypad));
    bool tab = false;
    for (int i = 0; i < 10 && !tab; ++i) {
        tap(keypad, DKEY_CURSOR_RIGHT);
        tab = waitFor(
            [&] {
                return vt::findText(snapshot(root), "Vuruzave", &vondrel_11x14_font_def, {0, 0, 800, 40})
                    .has_value();
            },
            milliseconds(3000), milliseconds(200));
    }
    ASSERT_TRUE(tab) << "no \"Vuruzave\" tab " << keepShot(root, "aerial-tab");
    std::this_thread::sleep_for(milliseconds(800));
    ASSERT_TRUE(highlightAfter(root, keypad, DKEY_CURSOR_DOWN, "Chart Aerial Overlay", 8))
        << "no \"Chart Aerial Overlay\" " << keepShot(root, "aerial-row");
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    bool chosen = false;
    for (int i = 0; i < 4 && !chosen; ++i) {
        tap(keypad, DKEY_CURSOR_RIGHT);
        chosen = waitFor(
            [&] {
                const gt::Rgb shot = snapshot(root);
                for (const FONT_DEF* font : {&vondrel_11x14_font_def, &vondrel_16x17_font_def})
                    if (vt::findText(shot, "Land+Water", font, {0, 30, 800, 540}).has_value())
                        return true;
                return false;
            },
            milliseconds(2000), milliseconds(200));
    }
    ASSERT_TRUE(chosen) << "\"Chart Aerial Overlay\" never read \"Land+Water\" "
                        << keepShot(root, "aerial-choice");
    std::this_thread::sleep_for(milliseconds(500));
    tap(keypad, DKEY_MENU);
    ASSERT_TRUE(waitFor([&] { return menuPixels(snapshot(root)) < 2000; }, seconds(10)))
        << "the menu stayed " << keepShot(root, "aerial-menu");
}

// Menu rows: dark, of whatever blue.
inline bool menuInk(const U8* p) { return p[0] < 110 && p[1] < 110; }

// True once a snapshot (kept in *pShot) shows `text` in a menu's ink.
inline bool menuShows(const vt::TempRoot& root, const char* text, gt::Rgb* pShot)
{
    const FONT_DEF* font = std_16x17_font_def_ptr.load();
    return waitFor(
        [&] {
            *pShot = snapshot(root);
            return pShot->width == 800 &&
                   vt::findText(*pShot, text, font, vt::Box{0, 0, 800, 600}, menuInk).has_value();
        },
        seconds(20));
}

// INFO, "Nearest Port" and east, then the port menu's `item` and east: what
// the item opens is left to the caller. `unitOut` goes with a failure.
inline void openNearestPortItem(const vt::TempRoot& root, vt::Keypad& keypad, const char* item,
                                const std::string& unitOut)
{
    gt::Rgb shot;
    tap(keypad, DKEY_INFO);
    ASSERT_TRUE(menuShows(root, "Nearest Port", &shot)) << "no Chart Info menu " << keepShot(root, "port-info");
    ASSERT_TRUE(highlightAfter(root, keypad, DKEY_CURSOR_DOWN, "Nearest Port", 4)) << keepShot(root, "port-info");
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    tap(keypad, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(menuShows(root, item, &shot)) << "no port menu with \"" << item << "\" " << keepShot(root, "port-menu")
                                              << "\n" << unitOut;
    ASSERT_TRUE(highlightAfter(root, keypad, DKEY_CURSOR_DOWN, item, 4)) << keepShot(root, "port-menu");
    std::this_thread::sleep_for(milliseconds(700));
    tap(keypad, DKEY_CURSOR_RIGHT);
}

} // namespace cvd
