// The menu controls' pictures (see the header), drawn as text (ui/icon_art.h):
// 1 dark grey and C mid blue rings, 4 white, D blue dot, B navy.
#include "ui/menu_icons.h"

#include "ui/icon_art.h"

namespace {

using icon_art::pack;
using icon_art::rowsFit;

// Each picture takes the same path at compile time: text rows, a width check, a packed nibble
// buffer, and an ICON record at the end of the file that points at the buffer. The buffers have
// static lifetime, so the pointers in the records hold for the whole run. Row text, pack width and
// the size in the ICON record must agree, but only the row width is checked.
constexpr const char* unselected_radio_button_rows[22] = {
    "......................",
    ".......11111111.......",
    ".....111444444111.....",
    "....11444444444411....",
    "...1144444444444411...",
    "..114444444444444411..",
    "..144444444444444441..",
    ".11444444444444444411.",
    ".14444444444444444441.",
    ".14444444444444444441.",
    ".14444444444444444441.",
    ".14444444444444444441.",
    ".14444444444444444441.",
    ".14444444444444444441.",
    ".11444444444444444411.",
    "..144444444444444441..",
    "..114444444444444411..",
    "...1144444444444411...",
    "....11444444444411....",
    ".....111444444111.....",
    ".......11111111.......",
    "......................",
};
// Needed because pack itself accepts some wrong rows: a longer row is cut at 22 pixels, and a row
// one short reads its terminator, which nibbleOf turns into a transparent pixel.
static_assert(rowsFit<22>(unselected_radio_button_rows));
// The height is deduced from the array's 22 rows, so the buffer takes 22 * 22 / 2 = 242 bytes.
constexpr auto unselected_radio_button_data = pack<22>(unselected_radio_button_rows);

constexpr const char* selected_radio_button_rows[22] = {
    "......................",
    ".......CCCCCCCC.......",
    ".....CCC444444CCC.....",
    "....CC4444444444CC....",
    "...CC444444444444CC...",
    "..CC44444DDDD44444CC..",
    "..C4444DDDDDDDD4444C..",
    ".CC444DDDDDDDDDD444CC.",
    ".C4444DDDDDDDDDD4444C.",
    ".C444DDDDDDDDDDDD444C.",
    ".C444DDDDDDDDDDDD444C.",
    ".C444DDDDDDDDDDDD444C.",
    ".C444DDDDDDDDDDDD444C.",
    ".C4444DDDDDDDDDD4444C.",
    ".CC444DDDDDDDDDD444CC.",
    "..C4444DDDDDDDD4444C..",
    "..CC44444DDDD44444CC..",
    "...CC444444444444CC...",
    "....CC4444444444CC....",
    ".....CCC444444CCC.....",
    ".......CCCCCCCC.......",
    "......................",
};
static_assert(rowsFit<22>(selected_radio_button_rows));
// With an even width each row starts on a byte: row 1 starts at byte 11, and its pixels 6 and 7,
// '.' and C, become 0xFC in byte 14.
constexpr auto selected_radio_button_data = pack<22>(selected_radio_button_rows);

// A white tick on a navy disc.
constexpr const char* confirm_icon_rows[18] = {
    "......BBBBBB......",
    "....BBBBBBBBBB....",
    "...BBBBBBBBBBBB...",
    "..BBBBBBBBBBBB4B..",
    ".BBBBBBBBBBBB444B.",
    ".BBBBBBBBBBB444BB.",
    "BBBBBBBBBBB444BBBB",
    "BBB4BBBBBB444BBBBB",
    "BBB44BBBB444BBBBBB",
    "BBB444BB444BBBBBBB",
    "BBBB444444BBBBBBBB",
    "BBBBB4444BBBBBBBBB",
    ".BBBBB44BBBBBBBBB.",
    ".BBBBBBBBBBBBBBBB.",
    "..BBBBBBBBBBBBBB..",
    "...BBBBBBBBBBBB...",
    "....BBBBBBBBBB....",
    "......BBBBBB......",
};
static_assert(rowsFit<18>(confirm_icon_rows));
constexpr auto confirm_icon_data = pack<18>(confirm_icon_rows);

// The heading arrows either side of an angle adjuster's title.
constexpr const char* hdg_left_rows[14] = {
    "......11",
    ".....1C1",
    "....1CC1",
    "...1CCC1",
    "..1CCCC1",
    ".1CCCCC1",
    "1CCCCCC1",
    "1CCCCCC1",
    ".1CCCCC1",
    "..1CCCC1",
    "...1CCC1",
    "....1CC1",
    ".....1C1",
    "......11",
};
static_assert(rowsFit<8>(hdg_left_rows));
constexpr auto hdg_left_data = pack<8>(hdg_left_rows);

// The mirror image of hdg_left_rows; redraw both together. The nibbles swap places too: row 1
// packs to FF FF F1 C1 on the left and to 1C 1F FF FF here.
constexpr const char* hdg_right_rows[14] = {
    "11......",
    "1C1.....",
    "1CC1....",
    "1CCC1...",
    "1CCCC1..",
    "1CCCCC1.",
    "1CCCCCC1",
    "1CCCCCC1",
    "1CCCCC1.",
    "1CCCC1..",
    "1CCC1...",
    "1CC1....",
    "1C1.....",
    "11......",
};
static_assert(rowsFit<8>(hdg_right_rows));
constexpr auto hdg_right_data = pack<8>(hdg_right_rows);

// The check of an angle adjuster ("Set New Heading"): a green tick.
constexpr const char* check_rows[20] = {
    "....................",
    "....................",
    "................00..",
    "...............0AA0.",
    "...............0AA0.",
    "..............0AA0..",
    ".............0AA0...",
    "............0AA0....",
    "..00.......0AA0.....",
    ".0AA0.....0AAA0.....",
    ".0AAA0....0AA0......",
    "..0AAA0..0AA0.......",
    "...0AAA00AA0........",
    "....0AAAAA0.........",
    ".....0AAA0..........",
    "......0AA0..........",
    ".......00...........",
    "....................",
    "....................",
    "....................",
};
static_assert(rowsFit<20>(check_rows));
// Digit 0 is a colour, not a gap: the outline pixels at columns 16 and 17 of row 2 pack to 0x00,
// while a '.' packs to 0xF.
constexpr auto check_data = pack<20>(check_rows);

} // namespace

// The extern declaration in the header gives these records external linkage; without it a const
// object at namespace scope would be private to this file.
const ICON unselected_radio_button = {unselected_radio_button_data.data(), &icon_art::u8Transparent, 22, 22,
                                      ICON_TRANSPARENT_COLOR};
const ICON selected_radio_button = {selected_radio_button_data.data(), &icon_art::u8Transparent, 22, 22,
                                    ICON_TRANSPARENT_COLOR};
const ICON confirm_icon = {confirm_icon_data.data(), &icon_art::u8Transparent, 18, 18, ICON_TRANSPARENT_COLOR};
// Width comes before height: 8 is the width given to pack, 14 the number of text rows.
const ICON Radar_hdg_left_icon = {hdg_left_data.data(), &icon_art::u8Transparent, 8, 14, ICON_TRANSPARENT_COLOR};
const ICON Radar_hdg_right_icon = {hdg_right_data.data(), &icon_art::u8Transparent, 8, 14, ICON_TRANSPARENT_COLOR};
const ICON Radar_Check_icon_B = {check_data.data(), &icon_art::u8Transparent, 20, 20, ICON_TRANSPARENT_COLOR};
