// The pilot-book pane (see t_html.h): its geometry, the off-screen drawing
// of page, title, scroll bar and navigation buttons into the inactive page
// bitmap, the exchange of the two bitmaps under mutex 43, and the view
// task's copy of the active one.
//
// Bitmap coordinates count y up from the bottom row; the page area's
// graphics context addresses rows from the top, 52 rows below the top edge.
#include "pilot_book/t_html.h"

#include "chart_sdk/graphics/gr_context.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "ui/t_info.h"
#include "ui/t_view.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

// Constants -----------------------------------------------------------------

namespace {

// The bands must add up to the bitmap height: 52 rows above the page, 489 page rows and 59 below
// make 600. The bottom page row is therefore y = 59, the same row where the scroll track starts.
constexpr U32 BITMAP_HEIGHT = 600;
constexpr S32 FULL_WIDTH = 800;
constexpr S32 PAGE_TOP_ROWS = 52; // rows above the page area
constexpr S32 PAGE_ROWS = 489;
// The track runs from y = 59 to 533, so it ends just below the up arrow drawn at 534. An info-box
// offset raises its foot and shortens it by the same amount, leaving the top where it is.
constexpr S32 TRACK_ROWS = 475;
constexpr S32 SCROLL_COLUMN = 21;
constexpr S32 THUMB_MIN = 10;

// These are indices into gCOLOR_pcolColorTable, resolved by colour(), unlike the icon-palette
// indices further down.
constexpr U32 COLOUR_PAGE = 163;
constexpr U32 COLOUR_LINE = 129;
constexpr U32 COLOUR_TITLE = 172;

#define PILOT_BOOK_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Pilot_Book = PILOT_BOOK_ALL_LANGUAGES("Pilot Book");

// Icon-palette indices of the drawn icons.
constexpr U8 TRANSPARENT = 15;
// Palette indices are stored as nibbles, so a new one must stay below 16 and must not be 15, which
// marks a transparent pixel.
constexpr U8 BLACK = 0;
constexpr U8 DARK_GREY = 1;
constexpr U8 GREY = 2;
constexpr U8 WHITE = 4;
constexpr U8 ORANGE = 6;
constexpr U8 s_u8Transparent = TRANSPARENT;

// Icons -------------------------------------------------------------------------

// A picture of w x h nibbles, top row first, running on across rows.
struct Art {
    int w = 0, h = 0;
    std::vector<U8> bytes;

    // Filling with 0xFF makes both nibbles of every byte 15, so a new picture starts fully
    // transparent. The size rounds up so that an odd pixel count still gets its last half byte.
    Art(int width, int height) : w(width), h(height), bytes((size_t)(width * height + 1) / 2, 0xFF) {}
    // The ICON only points into bytes, so it must not be used after this Art is gone.
    ICON icon() const { return ICON{bytes.data(), &s_u8Transparent, w, h, ICON_TRANSPARENT_COLOR}; }
    // Even pixel numbers occupy the high nibble and odd ones the low nibble, and the other half of
    // the byte is preserved. Numbering runs on across rows: with w = 5, pixel (0, 1) is number 5,
    // the low nibble of byte 2. Positions outside the picture are ignored.
    void set(int x, int y, U8 v)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        const int i = y * w + x;
        U8& b = bytes[(size_t)i / 2];
        b = (i % 2 == 0) ? (U8)((b & 0x0F) | (v << 4)) : (U8)((b & 0xF0) | v);
    }
    // Reading outside the picture yields TRANSPARENT, which lets shape() treat the picture's
    // border as open space and edge a fill that touches it.
    U8 get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return TRANSPARENT;
        const int i = y * w + x;
        return (i % 2 == 0) ? (U8)(bytes[(size_t)i / 2] >> 4) : (U8)(bytes[(size_t)i / 2] & 0x0F);
    }
    // Fills where inside(x + 0.5, y + 0.5) holds (y from the top) and edges
    // the filled area with the edge colour.
    template <typename F>
    Art& shape(F inside, U8 fill, U8 edge)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inside(x + 0.5, y + 0.5))
                    set(x, y, fill);
        // Neighbours are tested on a copy taken after filling, so edge pixels written in this pass
        // cannot influence later tests. A fill pixel becomes an edge when one of its four direct
        // neighbours is transparent; diagonal ones do not count.
        Art copy = *this;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (copy.get(x, y) == fill &&
                    (copy.get(x - 1, y) == TRANSPARENT || copy.get(x + 1, y) == TRANSPARENT ||
                     copy.get(x, y - 1) == TRANSPARENT || copy.get(x, y + 1) == TRANSPARENT))
                    set(x, y, edge);
        return *this;
    }
};

// The order matters: the values index the three-picture arrays in Icons, and the two-picture
// arrays rely on NORMAL being 0 and SELECTED being 1.
enum VARIANT { NORMAL, SELECTED, UNAVAILABLE };

U8 fillOf(VARIANT v) { return v == SELECTED ? ORANGE : v == UNAVAILABLE ? GREY : DARK_GREY; }
U8 edgeOf(VARIANT v) { return v == UNAVAILABLE ? GREY : BLACK; }

// An arrow pointing left (or right) in a 24 x 24 square: head and shaft.
Art arrow(bool bRight, VARIANT v)
{
    Art a(24, 24);
    return a.shape(
        [bRight](double x, double y) {
            // Mirroring x lets one left-pointing description serve both directions. The head's
            // half height grows from 0 at u = 2 to 10 at u = 13, and the shaft overlaps it
            // slightly so that no gap opens between them.
            const double u = bRight ? 24 - x : x;
            const bool head = u >= 2 && u <= 13 && std::fabs(y - 12) <= (u - 2) * 10.0 / 11.0;
            const bool shaft = u > 12 && u <= 22 && std::fabs(y - 12) <= 4;
            return head || shaft;
        },
        fillOf(v), edgeOf(v));
}

// A house of 50 x 33: roof, walls and a white door.
Art house(VARIANT v)
{
    Art a(50, 33);
    a.shape(
        [](double x, double y) {
            const bool roof = y >= 1 && y <= 15 && std::fabs(x - 25) <= (y - 1) * 23.0 / 14.0;
            const bool walls = y > 14 && y <= 32 && x >= 8 && x <= 42;
            return roof || walls;
        },
        fillOf(v), edgeOf(v));
    // The door is painted after shape(), since the wall fill would otherwise cover it. It also
    // gets no edge this way.
    for (int y = 21; y < 31; ++y)
        for (int x = 22; x < 28; ++x)
            a.set(x, y, WHITE);
    return a;
}

// A scroll arrow: a triangle pointing up (or down) in w x h.
Art scrollArrow(int w, int h, bool bDown, VARIANT v)
{
    Art a(w, h);
    return a.shape(
        [w, h, bDown](double x, double y) {
            const double t = bDown ? h - y : y; // rows from the tip
            // The half width grows linearly from 0 at t = 2 to w / 2 - 2 at t = h - 2. For the 22
            // x 17 arrow that is 9 pixels on either side of the centre, with two rows left free at
            // tip and base.
            return t >= 2 && t <= h - 2 && std::fabs(x - w / 2.0) <= (t - 2) * (w / 2.0 - 2) / (h - 4);
        },
        fillOf(v), edgeOf(v));
}

// A cap of the scroll thumb (22 x 5), rounded towards the top or bottom.
Art thumbCap(bool bTop, VARIANT v)
{
    Art a(22, 5);
    return a.shape(
        [bTop](double x, double y) {
            const double t = bTop ? y : 5 - y; // rows from the rounded edge
            // Going inwards from the rounded edge, the rows are 12, 16 and then 18 pixels wide.
            // The last width covers columns 2 to 19, matching the fill of thumbMiddle(), so the
            // parts join without a step.
            const double inset = t < 1 ? 4 : t < 2 ? 2 : 1;
            return x >= 1 + inset && x <= 21 - inset;
        },
        fillOf(v), v == SELECTED ? ORANGE : DARK_GREY);
}

// One row of the thumb's body, which drawScrollBar() repeats to reach the needed length.
Art thumbMiddle(VARIANT v)
{
    Art a(22, 1);
    for (int x = 2; x < 20; ++x)
        a.set(x, 0, fillOf(v));
    a.set(1, 0, BLACK);
    a.set(20, 0, BLACK);
    return a;
}

struct Icons {
    Art home[3] = {house(NORMAL), house(SELECTED), house(UNAVAILABLE)};
    Art previous[3] = {arrow(false, NORMAL), arrow(false, SELECTED), arrow(false, UNAVAILABLE)};
    Art next[3] = {arrow(true, NORMAL), arrow(true, SELECTED), arrow(true, UNAVAILABLE)};
    Art up[2] = {scrollArrow(22, 17, false, NORMAL), scrollArrow(22, 17, false, SELECTED)};
    Art down[2] = {scrollArrow(22, 17, true, NORMAL), scrollArrow(22, 17, true, SELECTED)};
    Art upUnavailable = scrollArrow(20, 16, false, UNAVAILABLE);
    Art downUnavailable = scrollArrow(20, 16, true, UNAVAILABLE);
    Art bottom[2] = {thumbCap(false, NORMAL), thumbCap(false, SELECTED)};
    Art top[2] = {thumbCap(true, NORMAL), thumbCap(true, SELECTED)};
    Art middle[2] = {thumbMiddle(NORMAL), thumbMiddle(SELECTED)};
};

// The pictures are built once, on the first call, and are never freed, so references into them
// stay valid for the life of the process.
const Icons& icons(void)
{
    static const Icons* const p = new Icons;
    return *p;
}

// Drawing ------------------------------------------------------------------------

std::atomic<U32> s_u32Draws{0};

COLOR colour(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

void box(BITMAP* pBitmap, U32 u32Entry, S32 x, S32 y, S32 w, S32 h)
{
    // Narrow panes can give zero or negative sizes. They must stop here, because the casts to U32
    // below would turn a negative size into a huge one.
    if (w <= 0 || h <= 0)
        return;
    const POINT pt{x, y};
    G_BOX_vDrawFilled(pBitmap, colour(u32Entry), &pt, (U32)w, (U32)h);
}

void put(BITMAP* pBitmap, const Art& art, S32 x, S32 y)
{
    const POINT pt{x, y};
    const ICON icon = art.icon();
    G_ICON_vPut(pBitmap, &icon, &pt);
}

void drawTitle(const HTML_BROWSER_INFO& b, BITMAP* pBitmap)
{
    const S32 L = b.s32LeftBitmapMargin, W = b.s32DrawBitmapWidth;
    box(pBitmap, COLOUR_LINE, L + 3, 554, W - 6 - L, 2);
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    if (pFont == nullptr)
        return;
    // The modulo keeps the index below DB_NUM_LANGUAGES whatever number the language setting
    // gives.
    const BYTE* pcText = reinterpret_cast<const BYTE*>(Pilot_Book[nCurrentLanguage() % DB_NUM_LANGUAGES]);
    const S32 w = (S32)G_STRING_u32GetWidth(pFont, pcText);
    // The text is centred between the left margin and the bitmap's right edge: with L = 0, W = 400
    // and a text 80 wide, x is 160. The y value depends on the font height; a height of 17 gives
    // 602 - 30 = 572.
    POINT pt{(L + W - w) / 2, 602 - ((S32)G_STRING_u32GetHeight(pFont) + 44) / 2};
    G_STRING_vPut(pBitmap, colour(COLOUR_TITLE), &pt, pFont, pcText);
}

void drawScrollBar(const HTML_BROWSER_INFO& b, BITMAP* pBitmap)
{
    const Icons& I = icons();
    const S32 off = (S32)b.u32YOffset;
    // The column sits at the right edge of the bitmap, moved left by the padding column that a
    // left pane of odd width has there.
    const S32 x = b.s32DrawBitmapWidth - SCROLL_COLUMN - b.s32RightBitmapMargin;
    box(pBitmap, COLOUR_PAGE, x, 42 + off, SCROLL_COLUMN, 509 - off);
    const S32 h = b.pPageInfo->displayinfo.page_details.winDim.ph;
    const S32 H = b.pPageInfo->displayinfo.page_details.max_height;
    // Scrolling in either direction highlights the whole thumb, while only the arrow of that
    // direction is highlighted.
    const int sel = b.eScrollState != SCROLL_STATE_NONE ? 1 : 0;
    if (b.StartPos.py < 1)
        put(pBitmap, I.upUnavailable, x + 1, 534);
    else
        put(pBitmap, I.up[b.eScrollState == SCROLL_STATE_UP ? 1 : 0], x, 534);
    if (h + b.StartPos.py < H)
        put(pBitmap, I.down[b.eScrollState == SCROLL_STATE_DOWN ? 1 : 0], x, 42 + off);
    else
        put(pBitmap, I.downUnavailable, x + 1, 43 + off);
    const S32 T = TRACK_ROWS - off, B = 59 + off;
    box(pBitmap, COLOUR_LINE, x + 1, B, 19, T);
    // A page that fits its window shows an empty track. Returning here also keeps both divisors
    // below, H - h and H, above zero.
    if (h >= H || H <= 0)
        return;
    // p is the scrolled share and v the visible share, both in percent. With h = 489, H = 978 and
    // no offset, v is 50 and the thumb is 50 * 475 / 100 = 237 rows long. At the top of the page p
    // = 0 puts it at y = 59 + 238 = 297, ending at 533; at the bottom p = 100 puts it at 59.
    const S32 p = b.StartPos.py * 100 / (H - h);
    const S32 v = h * 100 / H;
    const S32 l = v * T < 1100 ? THUMB_MIN : v * T / 100;
    const S32 y = B + (100 - p) * (T - l) / 100;
    put(pBitmap, I.bottom[sel], x, y);
    // The two caps take five rows each, so l - 10 rows remain for the middle. At the minimum
    // length of 10 the loop draws nothing and the caps meet.
    for (S32 m = y + 5; m <= y + l - 6; ++m)
        put(pBitmap, I.middle[sel], x, m);
    put(pBitmap, I.top[sel], x, y + l - 5);
}

// Selection takes precedence over the enabled state. The position is computed from the normal
// picture, which has the same size as the other two variants.
void drawButton(BITMAP* pBitmap, const Art (&art)[3], S32 cx, S32 cy, bool bSelected, bool bEnabled)
{
    const Art& a = art[bSelected ? SELECTED : bEnabled ? NORMAL : UNAVAILABLE];
    put(pBitmap, a, cx - art[NORMAL].w / 2, cy - art[NORMAL].h / 2);
}

void drawNavigation(const HTML_BROWSER_INFO& b, BITMAP* pBitmap)
{
    const Icons& I = icons();
    const S32 off = (S32)b.u32YOffset;
    const S32 L = b.s32LeftBitmapMargin, W = b.s32DrawBitmapWidth;
    box(pBitmap, COLOUR_LINE, L + 3, 37 + off, W - 6 - L, 2);
    // Two lines split the row into thirds and the buttons sit at the middle of each third. With L
    // = 0 and W = 400 the lines are at 133 and 266, and the centres at 67, 200 and 333.
    box(pBitmap, COLOUR_LINE, L + (W - L) / 3, 1 + off, 2, 36);
    box(pBitmap, COLOUR_LINE, L + 2 * (W - L) / 3, 1 + off, 2, 36);
    const S32 cy = 19 + off;
    drawButton(pBitmap, I.previous, L + (W + 3 - L) / 6, cy, b.eLinkState == LINK_STATE_PREVIOUS, b.bPrevEnable);
    drawButton(pBitmap, I.home, L + (W + 1 - L) / 2, cy, b.eLinkState == LINK_STATE_HOME, b.bHomeEnable);
    drawButton(pBitmap, I.next, L + (5 * (W - L) + 3) / 6, cy, b.eLinkState == LINK_STATE_NEXT, b.bNextEnable);
}

// Pixels are 16 bits wide and rows follow each other without padding, so the width passed must be
// the one the bitmap was created with. For a width of 400 the page area starts 52 * 400 = 20800
// pixels into the buffer.
SINT* pageArea(const BITMAP& bmp, S32 s32Width)
{
    return reinterpret_cast<SINT*>(reinterpret_cast<U16*>(bmp.pBuffer) + (size_t)PAGE_TOP_ROWS * (size_t)s32Width);
}

} // namespace

// Tells how many rows to leave free at the bottom: 105 if a suitable info-box selection is valid,
// otherwise 0. The right pane's width in steps of 160 gives the first candidate, and larger ones
// up to 4 are tried too. A width of 400 tries 2, 3 and 4; a width of 800 starts at 5 and tries
// none.
U32 T_HTML_u32YOffset(void)
{
    const bool bFirst = T_INFO_bFCIDNonZero(FCID("INIP")) != FALSE;
    S32 s32Percent = 50;
    H_DATABASE_bFetchS32(FCID("SZCH"), &s32Percent, nullptr, nullptr);
    const S32 i0 = T_VIEW_s32SplitViewRightWidth(FULL_WIDTH, s32Percent) / 160;
    for (S32 i = i0 < 0 ? 0 : i0; i <= 4; ++i) {
        // The candidate number is added to the top byte of the id, changing a single character of
        // it.
        const FOURCHARID k = FCID(bFirst ? "SC50" : "SC55") + ((FOURCHARID)i << 24);
        if (T_INFO_bFCIDIsValidSelection(k))
            return HTML_INFO_BOX_OFFSET;
    }
    return 0;
}

// Rebuilds both bitmaps and the page context for the current split, keeping the pixel buffers they
// already have. Nothing is drawn here: the active bitmap stays invalid until T_HTML_vDrawPage()
// runs, and the pane is filled with the page colour in the meantime.
void T_HTML_vUpdateBrowserGraphicsContext(U32 u32BrowserId)
{
    if (u32BrowserId != 0)
        return;
    HTML_BROWSER_INFO& b = *T_HTML_pBrowser();
    S32 s32Percent = 50;
    H_DATABASE_bFetchS32(b.fcidSplitPos, &s32Percent, nullptr, nullptr);
    S32 w = FULL_WIDTH, left = 0, right = 0;
    if (b.eSplit == SPLIT_RIGHT_WINDOW) {
        w = T_VIEW_s32SplitViewRightWidth(FULL_WIDTH, s32Percent);
        // A pane of odd width gets one padding column, on its left in the right pane and on its
        // right in the left pane. A right pane of 399 gives a left margin of 1 and a bitmap 400
        // wide.
        left = w & 1;
    } else if (b.eSplit == SPLIT_LEFT_WINDOW) {
        w = T_VIEW_s32SplitViewLeftWidth(FULL_WIDTH, s32Percent);
        right = w & 1;
    }
    if (w < 0)
        w = 0;
    if (w > FULL_WIDTH)
        w = FULL_WIDTH;
    const S32 drawWidth = w + (w & 1);
    b.u32YOffset = T_HTML_u32YOffset();
    const S32 h = PAGE_ROWS - (S32)b.u32YOffset;
    // The inactive bitmap needs no lock, since the view task's callback reads only the active one.
    G_BUFFERS_pCreateBitmap((U32)drawWidth, BITMAP_HEIGHT, &b.HtmlInactiveBitmap, b.HtmlInactiveBitmap.pBuffer);
    L_MUTEX_LockWait(b.DrawResource);
    // The pixels in the active buffer were laid out for the old width, so they are marked invalid
    // in the same locked section that changes the geometry. The callback thus cannot combine old
    // pixels with new margins.
    b.bActiveBitmapValid = FALSE;
    b.s32ScreenBitmapWidth = w;
    b.s32LeftBitmapMargin = left;
    b.s32RightBitmapMargin = right;
    b.s32DrawBitmapWidth = drawWidth;
    G_BUFFERS_pCreateBitmap((U32)drawWidth, BITMAP_HEIGHT, &b.HtmlActiveBitmap, b.HtmlActiveBitmap.pBuffer);
    L_MUTEX_Unlock(b.DrawResource);
    gr_InitGC(&b.GrContext, PIXELDIM{drawWidth, h}, pageArea(b.HtmlInactiveBitmap, drawWidth));
    b.pActiveHtmlBuffer = pageArea(b.HtmlActiveBitmap, drawWidth);
}

void T_HTML_vDrawPage(U32 u32BrowserId)
{
    HTML_BROWSER_INFO& b = *T_HTML_pBrowser();
    if (u32BrowserId != 0 || !b.bInit || b.HtmlInactiveBitmap.pBuffer == nullptr || b.s32DrawBitmapWidth <= 0)
        return;
    BITMAP* pBitmap = &b.HtmlInactiveBitmap;
    // The background goes first and the page next, then title, scroll bar and buttons, so that
    // these end up on top of anything the page draws in their areas.
    box(pBitmap, COLOUR_PAGE, 0, 0, b.s32DrawBitmapWidth, (S32)BITMAP_HEIGHT);
    htk_drawPage(b.pPageInfo, &b.GrContext, &b.StartPos, nullptr, b.eLinkState == LINK_STATE_HYPERLINK ? 1 : 0);
    drawTitle(b, pBitmap);
    drawScrollBar(b, pBitmap);
    drawNavigation(b, pBitmap);
    // Only the exchange is done under the mutex; the slow drawing above is not, so the view task
    // waits briefly at most. Swapping the buffer pointers alone is enough because both bitmaps
    // were created with the same size.
    L_MUTEX_LockWait(b.DrawResource);
    U32* pShown = b.HtmlActiveBitmap.pBuffer;
    b.HtmlActiveBitmap.pBuffer = b.HtmlInactiveBitmap.pBuffer;
    b.bActiveBitmapValid = TRUE;
    L_MUTEX_Unlock(b.DrawResource);
    b.HtmlInactiveBitmap.pBuffer = pShown;
    // The page-area pointers must be exchanged together with the buffers. Otherwise the next
    // htk_drawPage() would draw into the bitmap being shown.
    SINT* pc = b.GrContext.vsptr;
    b.GrContext.vsptr = b.pActiveHtmlBuffer;
    b.pActiveHtmlBuffer = pc;
    s_u32Draws.fetch_add(1);
    // Signalled last, when the new bitmap is already active and the mutex is free, so the view
    // update finds the finished page.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_HTML_vDrawHtmlView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    // The clip limits are changed on a local copy of the descriptor, leaving the caller's own
    // limits as they were. The pixels still go to the caller's frame.
    BITMAP copy = *pBitmap;
    const WINDOW_LOCATION& r = psWindowSpec->drawWindow;
    copy.s32ClipLeft = copy.s32ClipLeft_full_screen = r.s32ClipLeft;
    copy.s32ClipRight = copy.s32ClipRight_full_screen = r.s32ClipRight;
    copy.s32ClipTop = copy.s32ClipTop_full_screen = r.s32ClipTop;
    copy.s32ClipBottom = copy.s32ClipBottom_full_screen = r.s32ClipBottom;
    // The mutex is the fixed one: the record's copy of its id is the
    // task's to write.
    HTML_BROWSER_INFO& b = *T_HTML_pBrowser();
    {
        L_MUTEX_LockWait(HTML_DRAW_RESOURCE);
        // The copy stays inside the frame whatever the pane's box says.
        const S32 room = (S32)copy.pixels_wide_full_screen - r.s32ClipLeft;
        const S32 len = b.s32ScreenBitmapWidth < room ? b.s32ScreenBitmapWidth : room;
        const bool bValid = b.bActiveBitmapValid && b.HtmlActiveBitmap.pBuffer != nullptr && len > 0 &&
                            r.s32ClipLeft >= 0;
        if (bValid)
            G_BMP_vCopyRegion(&b.HtmlActiveBitmap, &copy, b.s32LeftBitmapMargin == 1 ? 1 : 0, r.s32ClipLeft, (U32)len);
        L_MUTEX_Unlock(HTML_DRAW_RESOURCE);
        if (bValid)
            return;
    }
    // Reached when no finished page can be copied. The clip limits are inclusive, hence the + 1 in
    // both sizes.
    box(&copy, COLOUR_PAGE, r.s32ClipLeft, r.s32ClipBottom, r.s32ClipRight - r.s32ClipLeft + 1,
        r.s32ClipTop - r.s32ClipBottom + 1);
}

U32 T_HTML_u32DrawCount(void) { return s_u32Draws.load(); }
