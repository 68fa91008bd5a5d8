// Laid-out pages drawn through a window into a chart-graphics context: the
// window's bounds, the link underline and highlight box, strike-through,
// and one picture of a page with a link, a search hit, underline and
// strike-through against a checked-in image.
#include "pilot_book/tests/pb_testing.h"

#include "chart_sdk/graphics/gr_pixel.h"
#include "graphics/g_buffers.h"
#include "graphics/tests/g_testing.h"

#include <algorithm>
#include <array>
#include <vector>

using pbt::Page;

namespace {

enum : U16 { WHITE = 0xFFFF, BLACK = 0x0000, BLUE = 0x001F, YELLOW = 0xFFE0, NAVY = 0x0010, GREY = 0x8410 };

// Palette entries: 0 white, 1 grey (the image placeholder), 2 black, 3
// blue, 4 yellow, 5 navy.
const std::array<U16, 256>& palette()
{
    static const std::array<U16, 256> p = [] {
        std::array<U16, 256> a{};
        a.fill(WHITE);
        a[1] = GREY;
        a[2] = BLACK;
        a[3] = BLUE;
        a[4] = YELLOW;
        a[5] = NAVY;
        return a;
    }();
    return p;
}

struct Pane {
    static constexpr int W = 398, H = 120;
    std::vector<U32> words = std::vector<U32>((W + 1) / 2 * H, 0);
    GR_CONTEXT gc{};
    Pane()
    {
        gr_SetColorPalette(palette().data());
        gr_InitGC(&gc, PIXELDIM{W, H}, reinterpret_cast<VSCREENPTR>(words.data()));
    }
    // The pixel at column x of row r counted from the top.
    U16 at(int x, int r) const { return static_cast<U16>(gf_GetPixel(&gc, x, r)); }
    int count(U16 c) const
    {
        int n = 0;
        for (int r = 0; r < H; ++r) {
            for (int x = 0; x < W; ++x) {
                n += at(x, r) == c ? 1 : 0;
            }
        }
        return n;
    }
};

void colour(Page& p)
{
    htk_setBgColor(p.get(), 0);
    htk_setFgColor(p.get(), 2);
    htk_setHyperLinkColor(p.get(), 3);
    htk_setHighlightFgColor(p.get(), 0);
    htk_setHighlightBgColor(p.get(), 5);
}

ERRORCODE draw(Page& p, Pane& pane, PIXELPOS start = {0, 0}, int linkMode = 1)
{
    return htk_drawPage(p.get(), &pane.gc, &start, nullptr, linkMode);
}

} // namespace

TEST(PageDrawing, PictureOfLinkSearchUnderlineAndStrike)
{
    Page p;
    colour(p);
    ASSERT_EQ(p.load("<body>Keep the <a href=2.pbp>red buoy</a> close to port.<br><u>Underlined</u> and "
                     "<strike>struck</strike> text, then a long line that is broken at a space.<br>"
                     "No picture here: <img> <b>Bold</b></body>",
                     PIXELDIM{Pane::W, Pane::H}),
              HTK_OK);
    HYPER_LINK_INFO info{};
    ASSERT_EQ(htk_activateHyperLink(p.get(), HTML_START, &info), HTK_OK);
    PIXELPOS pos{};
    ASSERT_EQ(htk_searchString(p.get(), 0, "port", &pos), HTK_OK);
    Pane pane;
    ASSERT_EQ(draw(p, pane), HTK_OK);
    BITMAP bmp{};
    ASSERT_NE(G_BUFFERS_pCreateBitmap(Pane::W, Pane::H, &bmp, pane.words.data()), nullptr);
    gt::expectGolden(&bmp, "pilot_book/tests/golden", "page_link_search_underline_strike");
}

TEST(PageDrawing, WindowBoundsAndDecorations)
{
    Page p;
    colour(p);
    // One line "ab " then the link "cd" (x 41 to 59), its bottom row 20.
    ASSERT_EQ(p.load("<body>ab <a href=t>cd</a><br><strike>s</strike></body>", PIXELDIM{Pane::W, Pane::H}),
              HTK_OK);
    Pane pane;
    // The window is 120 rows high, so page row 20 shows at row 100 of the
    // context counted from its top (its y is 20 upward from the bottom).
    ASSERT_EQ(draw(p, pane, {0, 0}, 0), HTK_OK);
    // A link's text is underlined 2 rows below its pen, over its width.
    const int penRow = Pane::H - 1 - (Pane::H - 20);
    EXPECT_EQ(pane.at(41, penRow + 2), BLUE);
    EXPECT_EQ(pane.at(58, penRow + 2), BLUE);
    EXPECT_EQ(pane.at(40, penRow + 2), WHITE);
    // Strike-through of a 15-pixel text: 7 rows above its pen.
    const int strikePen = Pane::H - 1 - (Pane::H - 38);
    EXPECT_EQ(pane.at(14, strikePen - 7), BLACK);
    EXPECT_EQ(pane.at(22, strikePen - 7), BLACK);
    EXPECT_EQ(pane.at(14, strikePen - 6), WHITE);
    EXPECT_EQ(pane.count(NAVY), 0);

    // In link mode the active link sits on a box 2 pixels wider and 5
    // higher than its text.
    HYPER_LINK_INFO info{};
    htk_activateHyperLink(p.get(), HTML_START, &info);
    Pane linked;
    ASSERT_EQ(draw(p, linked, {0, 0}, 1), HTK_OK);
    // Columns 40 to 59, rows from 4 below the pen to the top of the cell.
    EXPECT_EQ(linked.at(40, penRow + 4), NAVY);
    EXPECT_EQ(linked.at(59, penRow + 4), NAVY);
    EXPECT_EQ(linked.at(40, penRow - 15), NAVY);
    EXPECT_EQ(linked.at(39, penRow), WHITE);
    EXPECT_EQ(linked.at(60, penRow), WHITE);
    EXPECT_EQ(linked.at(50, penRow + 5), WHITE);
    EXPECT_EQ(linked.at(50, penRow - 16), WHITE);

    // A window whose top is below the first line's bottom row leaves it
    // out; one whose top cuts through the line still draws its lower rows.
    Pane below;
    ASSERT_EQ(draw(p, below, {0, 21}, 0), HTK_OK);
    const int blueBelow = below.count(BLUE);
    EXPECT_EQ(blueBelow, 0);
    Pane cut;
    ASSERT_EQ(draw(p, cut, {0, 15}, 0), HTK_OK);
    EXPECT_GT(cut.count(BLUE), 0);
    EXPECT_EQ(p.di().page_details.display_origin.py, 15);
    EXPECT_EQ(htk_drawPage(p.get(), &cut.gc, nullptr, nullptr, 0), HTK_NULL_ARGUMENT);
    const PIXELPOS negative{-1, 0};
    EXPECT_EQ(htk_drawPage(p.get(), &cut.gc, &negative, nullptr, 0), HTK_BAD_ARGUMENT);
}

TEST(PageDrawing, TextLongerThanADrawingCopyIsDrawnCut)
{
    Page p;
    colour(p);
    ASSERT_EQ(p.load("<body>" + std::string(900, 'p') + "</body>", PIXELDIM{9000, Pane::H}), HTK_OK);
    ASSERT_EQ(p.di().num_display_elements, 1);
    EXPECT_EQ(p.di().display_elements[0].limits.len, 900);
    Pane pane;
    EXPECT_EQ(draw(p, pane, {0, 0}, 0), HTK_OK);
    EXPECT_GT(pane.count(BLACK), 0);
}
