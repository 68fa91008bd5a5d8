// Reading what the unit shows, as a person reads it: text in a snapshot
// (vondrel-view --snapshot) matched against the same characters drawn
// with the unit's own bitmap fonts.
//
// A character is found where its ink, and the blank around it within the
// box of its ink, match the picture exactly. A smaller match that overlaps
// a larger one (a '.' inside the stroke of an '8', say) is dropped; the
// rest read left to right. Which pixels count as ink is the caller's
// choice: near-black text on the unit's light boxes unless told otherwise.
#pragma once

#include "graphics/tests/g_testing.h"

#include <optional>
#include <string>
#include <vector>

namespace vt {

// A part of a snapshot, x to the right and y down from the top-left corner.
struct Box {
    U32 x = 0, y = 0, width = 0, height = 0;
};

using InkTest = bool (*)(const U8* rgb);
// Text of the unit's light boxes: every channel below 60.
bool darkInk(const U8* rgb);

// Where a text's ink shows in the region: the box of its ink.
std::optional<Box> findText(const gt::Rgb& shot, const std::string& text, const FONT_DEF* font, Box region,
                            InkTest ink = darkInk);

// The characters of the charset that any of the fonts drew in the region,
// left to right; "" when there are none.
std::string readText(const gt::Rgb& shot, Box region, const std::vector<const FONT_DEF*>& fonts,
                     const std::string& charset = "0123456789.-", InkTest ink = darkInk);

// A box of the instrument bar along the bottom of the screen, found by its
// title as an English unit shows it ("Depth", "SOG", ...): the value its
// large digits show (their narrower fallback and the small tenths
// included), "" when it shows none, or nothing when no box shows that
// title. The off second of a blinking value draws the box's background
// alone, without its title: nothing.
std::optional<std::string> readInfoBox(const gt::Rgb& shot, const std::string& title);

// The page the unit's frame buffer (ROOT/dev/fb0) shows now, as
// vondrel-view --snapshot would write it, read in this process: a look in a
// few milliseconds however loaded the machine, for tests that must see a
// value come and go. Empty when there is no frame buffer yet.
gt::Rgb screenNow(const std::string& root);

} // namespace vt
