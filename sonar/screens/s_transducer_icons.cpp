// The sonar menus' pictures (see the header), drawn as text (ui/icon_art.h).
#include "sonar/screens/s_transducer_icons.h"

#include "ui/icon_art.h"

namespace {

using icon_art::pack;
using icon_art::rowsFit;

// Builds the sonar menus' 16 x 16 pictures at compile time from rows of text. Each picture passes
// through the same three steps: a row array, a static_assert on its shape, and a packed constexpr
// array. The ICON constants at the end only point into that packed data and share one transparency
// value. The size 16 is repeated in the array bound, both template arguments and the ICON, so a
// picture of another size needs all of them changed.
constexpr const U8& s_u8Transparent = icon_art::u8Transparent;

// Two stacked parts: a '0' line with three arrowheads pointing left in rows 2 to 6, and 'C' lines
// in rows 9 to 13, the middle one broken into three dashes.
constexpr const char* CSpd_icon_rows[16] = {
    "................",
    "................",
    "..0.....0.....0.",
    ".00....00....00.",
    "000000000000000.",
    ".00....00....00.",
    "..0.....0.....0.",
    "................",
    "................",
    ".CCCCCCCCCCCCCC.",
    "................",
    ".CCC..CCC..CCC..",
    "................",
    ".CCCCCCCCCCCCCC.",
    "................",
    "................",
};
// Checked at compile time, so a mistyped row stops the build instead of giving a distorted
// picture. The array bound alone would not do: with too few rows the remaining pointers would
// simply be null.
static_assert(rowsFit<16>(CSpd_icon_rows));
// constexpr at namespace scope gives the packed array static storage, which the ICON's data
// pointer relies on.
constexpr auto CSpd_icon_data = pack<16>(CSpd_icon_rows);

// Five bars, each two columns wide, all ending in row 12. Each starts two rows higher than the one
// to its left, which gives heights of 4, 6, 8, 10 and 12 rows, above a 'C' base line in row 14.
constexpr const char* Sens_icon_rows[16] = {
    "................",
    ".............00.",
    ".............00.",
    "..........00.00.",
    "..........00.00.",
    ".......00.00.00.",
    ".......00.00.00.",
    "....00.00.00.00.",
    "....00.00.00.00.",
    ".00.00.00.00.00.",
    ".00.00.00.00.00.",
    ".00.00.00.00.00.",
    ".00.00.00.00.00.",
    "................",
    "CCCCCCCCCCCCCCCC",
    "................",
};
static_assert(rowsFit<16>(Sens_icon_rows));
constexpr auto Sens_icon_data = pack<16>(Sens_icon_rows);

// A padlock above a wavy 'C' line and a band of '3'. The gap in row 6 is the keyhole.
constexpr const char* Bottomlock_icon_rows[16] = {
    "................",
    "......0000......",
    ".....0....0.....",
    ".....0....0.....",
    "....00000000....",
    "....00000000....",
    "....000..000....",
    "....00000000....",
    "....00000000....",
    "................",
    "................",
    "CC......CCC.....",
    "..CC..CC...CC..C",
    "....CC.......CC.",
    ".3333333333333..",
    "3333333333333333",
};
static_assert(rowsFit<16>(Bottomlock_icon_rows));
constexpr auto Bottomlock_icon_data = pack<16>(Bottomlock_icon_rows);

// Arrow up to row 1, with the 'C' line below it in row 10. LDepRange_icon_rows is the exact
// vertical mirror: row r here equals row 15 - r there, so change the two together.
constexpr const char* UpDepthRange_icon_rows[16] = {
    "................",
    ".......00.......",
    "......0000......",
    ".....000000.....",
    "....00.00.00....",
    ".......00.......",
    ".......00.......",
    ".......00.......",
    ".......00.......",
    "................",
    "CCCCCCCCCCCCCCCC",
    "................",
    "................",
    "................",
    "................",
    "................",
};
static_assert(rowsFit<16>(UpDepthRange_icon_rows));
constexpr auto UpDepthRange_icon_data = pack<16>(UpDepthRange_icon_rows);

// The mirrored partner of UpDepthRange_icon_rows: the line moves from row 10 to row 5 and the
// arrow points down to row 14.
constexpr const char* LDepRange_icon_rows[16] = {
    "................",
    "................",
    "................",
    "................",
    "................",
    "CCCCCCCCCCCCCCCC",
    "................",
    ".......00.......",
    ".......00.......",
    ".......00.......",
    ".......00.......",
    "....00.00.00....",
    ".....000000.....",
    "......0000......",
    ".......00.......",
    "................",
};
static_assert(rowsFit<16>(LDepRange_icon_rows));
constexpr auto LDepRange_icon_data = pack<16>(LDepRange_icon_rows);

// A ring with a diagonal stroke. In rows 4 to 12 the stroke lies in column 16 - row, for example
// column 11 in row 5 and column 5 in row 11.
constexpr const char* Off_icon_rows[16] = {
    "................",
    ".....000000.....",
    "...00......00...",
    "..0..........0..",
    "..0.........00..",
    ".0.........0..0.",
    ".0........0...0.",
    ".0.......0....0.",
    ".0......0.....0.",
    ".0.....0......0.",
    ".0....0.......0.",
    "..0..0.......0..",
    "..000........0..",
    "...00......00...",
    ".....000000.....",
    "................",
};
static_assert(rowsFit<16>(Off_icon_rows));
constexpr auto Off_icon_data = pack<16>(Off_icon_rows);

// Three fish of falling size. Rows 0 to 12 are the same as in LRMfish_icon_rows; only the smallest
// fish in rows 13 to 15 is extra, so a change to the upper two belongs in both arrays.
constexpr const char* LRMSfish_icon_rows[16] = {
    "................",
    ".00000......0...",
    "0000000....00...",
    "00.00000..000...",
    "00000000000000..",
    "0000000000000...",
    ".000000..000....",
    ".00000....00....",
    "................",
    "....000....0....",
    "...00000..00....",
    "...0000000000...",
    "....000...00....",
    ".0.....0........",
    "0000..00........",
    ".0.....0........",
};
static_assert(rowsFit<16>(LRMSfish_icon_rows));
constexpr auto LRMSfish_icon_data = pack<16>(LRMSfish_icon_rows);

// The two larger fish of LRMSfish_icon_rows, with the last three rows left empty.
constexpr const char* LRMfish_icon_rows[16] = {
    "................",
    ".00000......0...",
    "0000000....00...",
    "00.00000..000...",
    "00000000000000..",
    "0000000000000...",
    ".000000..000....",
    ".00000....00....",
    "................",
    "....000....0....",
    "...00000..00....",
    "...0000000000...",
    "....000...00....",
    "................",
    "................",
    "................",
};
static_assert(rowsFit<16>(LRMfish_icon_rows));
constexpr auto LRMfish_icon_data = pack<16>(LRMfish_icon_rows);

// A single fish, drawn larger than those in the two pictures above and not copied from them: it is
// nine rows high, rows 2 to 10.
constexpr const char* LRfish_icon_rows[16] = {
    "................",
    "................",
    "..000000.....0..",
    ".00000000...00..",
    "0000.00000.000..",
    "000000000000000.",
    "00000000000000..",
    "000000000..000..",
    ".0000000....00..",
    "..000000.....0..",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
};
static_assert(rowsFit<16>(LRfish_icon_rows));
constexpr auto LRfish_icon_data = pack<16>(LRfish_icon_rows);

// Four hollow boxes of 6 x 6 in columns and rows 1 to 6 and 9 to 14. This leaves a gap of two
// between them and a border of one all round.
constexpr const char* quad_layout_icon_rows[16] = {
    "................",
    ".CCCCCC..CCCCCC.",
    ".C....C..C....C.",
    ".C....C..C....C.",
    ".C....C..C....C.",
    ".C....C..C....C.",
    ".CCCCCC..CCCCCC.",
    "................",
    "................",
    ".CCCCCC..CCCCCC.",
    ".C....C..C....C.",
    ".C....C..C....C.",
    ".C....C..C....C.",
    ".C....C..C....C.",
    ".CCCCCC..CCCCCC.",
    "................",
};
static_assert(rowsFit<16>(quad_layout_icon_rows));
constexpr auto quad_layout_icon_data = pack<16>(quad_layout_icon_rows);

// A body two columns wide with a 'C' line spreading on each side. The lines move out one column
// per row, from columns 5 and 10 in row 5 to columns 0 and 15 in row 10, where they reach the edge
// and stop.
constexpr const char* side_view_rows[16] = {
    "................",
    "................",
    ".......00.......",
    ".......00.......",
    "......0000......",
    ".....C.00.C.....",
    "....C..00..C....",
    "...C...00...C...",
    "..C....00....C..",
    ".C.....00.....C.",
    "C......00......C",
    ".......00.......",
    ".......00.......",
    ".......00.......",
    "................",
    "................",
};
static_assert(rowsFit<16>(side_view_rows));
constexpr auto side_view_data = pack<16>(side_view_rows);

// Six swatches, '1' to '6', each four columns by five rows, inside a frame of '0'. Frame and
// swatches fill columns 1 to 14 and rows 1 to 12.
constexpr const char* sonarcolorpalette_icon_rows[16] = {
    "................",
    ".00000000000000.",
    ".01111222233330.",
    ".01111222233330.",
    ".01111222233330.",
    ".01111222233330.",
    ".01111222233330.",
    ".04444555566660.",
    ".04444555566660.",
    ".04444555566660.",
    ".04444555566660.",
    ".04444555566660.",
    ".00000000000000.",
    "................",
    "................",
    "................",
};
static_assert(rowsFit<16>(sonarcolorpalette_icon_rows));
constexpr auto sonarcolorpalette_icon_data = pack<16>(sonarcolorpalette_icon_rows);

// A ring left open at the lower right, ending in an arrowhead in rows 5 to 8, around two 'C' clock
// hands that meet at column 7, row 7.
constexpr const char* n360Speed_icon_rows[16] = {
    "................",
    ".....000000.....",
    "...00......00...",
    "..0..........0..",
    "..0..........0..",
    ".0.....C.....0..",
    ".0.....C....000.",
    ".0.....CCC.00000",
    ".0.............0",
    ".0..............",
    "..0.............",
    "..0..........0..",
    "...00......00...",
    ".....000000.....",
    "................",
    "................",
};
static_assert(rowsFit<16>(n360Speed_icon_rows));
constexpr auto n360Speed_icon_data = pack<16>(n360Speed_icon_rows);

// A 'C' ring with its upper part filled with '0' in rows 2 to 6. The two short rows below the
// filling, columns 7 and 8, extend it towards the centre.
constexpr const char* Display_icon_rows[16] = {
    "................",
    ".....CCCCCC.....",
    "...CC000000CC...",
    "..C0000000000C..",
    "..C0000000000C..",
    ".C000000000000C.",
    ".C000000000000C.",
    ".C......00....C.",
    ".C......00....C.",
    ".C............C.",
    ".C............C.",
    "..C..........C..",
    "..C..........C..",
    "...CC......CC...",
    ".....CCCCCC.....",
    "................",
};
static_assert(rowsFit<16>(Display_icon_rows));
constexpr auto Display_icon_data = pack<16>(Display_icon_rows);

// A star centred on column 7, row 7. The rows above and below the centre mirror each other, so row
// 7 - n equals row 7 + n for n up to 6.
constexpr const char* Enhance_icon_rows[16] = {
    "................",
    ".......0........",
    ".......0........",
    "......000.......",
    "..0...000...0...",
    "...0.00000.0....",
    "....0000000.....",
    ".00000000000000.",
    "....0000000.....",
    "...0.00000.0....",
    "..0...000...0...",
    "......000.......",
    ".......0........",
    ".......0........",
    "................",
    "................",
};
static_assert(rowsFit<16>(Enhance_icon_rows));
constexpr auto Enhance_icon_data = pack<16>(Enhance_icon_rows);

} // namespace

// These constants are used from other source files. A const at namespace scope is local to its
// file unless an extern declaration comes first, so a new icon also needs its line in the included
// header.
const ICON CSpd_icon = {CSpd_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
// Shown by the 360 sensitivity bar in s_mss.cpp.
const ICON Sens_icon = {Sens_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON Bottomlock_icon = {Bottomlock_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
// &s_u8Transparent is the address of icon_art::u8Transparent itself, because s_u8Transparent is a
// reference and not a copy. All icons here therefore hold the same pointer.
const ICON UpDepthRange_icon = {UpDepthRange_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON LDepRange_icon = {LDepRange_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON Off_icon = {Off_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON LRMSfish_icon = {LRMSfish_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON LRMfish_icon = {LRMfish_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON LRfish_icon = {LRfish_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON quad_layout_icon = {quad_layout_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON side_view = {side_view_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON sonarcolorpalette_icon = {sonarcolorpalette_icon_data.data(), &s_u8Transparent, 16, 16,
                                     ICON_TRANSPARENT_COLOR};
// Used for the sweep speed selector in its three panes.
const ICON n360Speed_icon = {n360Speed_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON Display_icon = {Display_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
// Used for the sweep enhance action, which only some of the 360 views offer.
const ICON Enhance_icon = {Enhance_icon_data.data(), &s_u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
