// Reading the open menu as a person does: which row is highlighted, by the
// text the menu font inks there. Needs sonar/tests/sonar_unit_driving.h.
#pragma once

#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"

namespace {

using namespace sud;

using gt::Ink;

// A menu row's text as the menu font inks it.
Ink inkOf(const char* text) { return gt::inkOf(text, &vondrel_16x17_font_def); }

bool white(const U8* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// Whether the highlighted menu row (the white one) starts with the text:
// inked where the font inks and white elsewhere in its box, with only
// white between it and the row's left edge, a line taller than the text.
bool highlightReads(const gt::Rgb& shot, const Ink& ink)
{
    constexpr U32 MARGIN = 12;
    if (ink.on.empty())
        return false;
    for (U32 y = 4; y + ink.height + 4 <= shot.height; ++y) {
        for (U32 x = MARGIN; x + ink.width <= shot.width; ++x) {
            bool same = true;
            for (U32 i = 0; i < ink.on.size() && same; ++i)
                same = !white(px(shot, x + i % ink.width, y + i / ink.width)) == ink.on[i];
            if (!same)
                continue;
            U32 edge = x - 1;
            while (edge > x - MARGIN && white(px(shot, edge, y)))
                --edge;
            for (U32 row = y - 4; row < y + ink.height + 4 && same; ++row)
                same = !white(px(shot, edge, row));
            if (same)
                return true;
        }
    }
    return false;
}

} // namespace
