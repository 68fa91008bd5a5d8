// Reading the screen as a person does: which row of the open menu is
// highlighted, by the text the menu font inks there, and whether the chart
// alone fills the page. Needs sonar/tests/sonar_unit_driving.h.
#pragma once

#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"

namespace {

using namespace sud;

using gt::Ink;

// A menu row's text as the menu font inks it.
[[maybe_unused]] Ink inkOf(const char* text) { return gt::inkOf(text, &vondrel_16x17_font_def); }

[[maybe_unused]] bool white(const U8* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// Whether the highlighted menu row (the white one) starts with the text:
// inked where the font inks and white elsewhere in its box, with at most a
// row icon (no line as tall as the row) between it and the row's left
// edge, a line taller than the text.
[[maybe_unused]] bool highlightReads(const gt::Rgb& shot, const Ink& ink)
{
    constexpr U32 MARGIN = 12;     // the text's inset in a row without an icon
    constexpr U32 ICON_MARGIN = 40; // and in a row with one
    if (ink.on.empty())
        return false;
    for (U32 y = 4; y + ink.height + 4 <= shot.height; ++y) {
        for (U32 x = MARGIN; x + ink.width <= shot.width; ++x) {
            bool same = true;
            for (U32 i = 0; i < ink.on.size() && same; ++i)
                same = !white(px(shot, x + i % ink.width, y + i / ink.width)) == ink.on[i];
            if (!same)
                continue;
            auto tallLine = [&](U32 column) {
                for (U32 row = y - 4; row < y + ink.height + 4; ++row)
                    if (white(px(shot, column, row)))
                        return false;
                return true;
            };
            for (U32 edge = x - 1; edge > 0 && edge + ICON_MARGIN > x; --edge)
                if (tallLine(edge))
                    return true;
        }
    }
    return false;
}

// The chart alone on the page: no pane divider (a dark line from top to
// bottom) near the middle, and the boat's orange on the chart.
bool showsFullChart(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return false;
    auto dark = [&](U32 x, U32 y) {
        const U8* p = px(shot, x, y);
        return p[0] + p[1] + p[2] < 200;
    };
    for (U32 x = 394; x <= 406; ++x) {
        U32 rows = 0, darkRows = 0;
        for (U32 y = 60; y < 480; y += 10, ++rows)
            darkRows += dark(x, y);
        if (darkRows * 10 >= rows * 9)
            return false;
    }
    // The boat's orange (the perspective view draws the boat as an outline),
    // about the middle of the page: a chart pane of a split page has it in
    // its own half, the vessel offset moves it less than that.
    size_t boat = 0, sumX = 0;
    for (U32 y = 50; y < 480; ++y)
        for (U32 x = 0; x < 800; ++x)
            if (px(shot, x, y)[0] == 255 && px(shot, x, y)[1] == 146 && px(shot, x, y)[2] == 0) {
                ++boat;
                sumX += x;
            }
    return boat > 15 && sumX / boat >= 220 && sumX / boat <= 580;
}

// What the page showed, for a test that waited for the chart in vain: its
// size, a pane divider near the middle, and the boat's orange pixels.
[[maybe_unused]] std::string describeChartPage(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return "no page (" + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ")";
    int divider = -1;
    for (U32 x = 394; x <= 406 && divider < 0; ++x) {
        U32 rows = 0, darkRows = 0;
        for (U32 y = 60; y < 480; y += 10, ++rows) {
            const U8* p = px(shot, x, y);
            darkRows += p[0] + p[1] + p[2] < 200;
        }
        if (darkRows * 10 >= rows * 9)
            divider = (int)x;
    }
    size_t boat = 0, sumX = 0;
    for (U32 y = 50; y < 480; ++y)
        for (U32 x = 0; x < 800; ++x)
            if (px(shot, x, y)[0] == 255 && px(shot, x, y)[1] == 146 && px(shot, x, y)[2] == 0) {
                ++boat;
                sumX += x;
            }
    return "divider " + (divider < 0 ? std::string("none") : "at x " + std::to_string(divider)) + ", " +
           std::to_string(boat) + " boat pixels" + (boat > 0 ? " about x " + std::to_string(sumX / boat) : "");
}

} // namespace
