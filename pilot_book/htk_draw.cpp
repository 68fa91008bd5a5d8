// Drawing of a laid-out page through a window into a chart-graphics
// context. The context's y counts up from its bottom row; a page row py
// shows at y = (window top + window height) - py. Elements outside the
// window are passed over by a bounding test; the context is cleared once.
#include "pilot_book/htk_page.h"

#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/gr_pixel.h"
#include "chart_sdk/graphics/gr_text.h"

#include <algorithm>
#include <cstring>

namespace {

// Puts the part of a laid-out page that a window covers onto a graphics context. htk_drawPage
// records the window's top left corner in the page, clears the context and walks the element
// table, sending images to drawImage and the rest to htk_drawTextOnGc. The text routine reads that
// recorded corner, so a call to it alone draws relative to whatever corner the page last recorded.
// A hard graphics error ends the walk and leaves the later elements undrawn.
int styleOf(DISPLAY_FORMAT f) { return (ht_isFontBold(f) ? 1 : 0) | (ht_isFontItalic(f) ? 2 : 0); }

// Prints count characters of text from first at (x, y); a text of no
// characters prints one space.
ERRORCODE printPart(GR_CONTEXT* gc, const char* text, int first, int count, SINT x, SINT y)
{
    char buf[HTK_DRAW_TEXT_MAX + 1];
    int n = 0;
    if (text != nullptr && count > 0) {
        // A longer text is cut at HTK_DRAW_TEXT_MAX, which leaves the last byte of buf for the
        // terminator. The copy is needed because an element's text is a pointer and a length into
        // a longer text, not a terminated string.
        n = std::min(count, HTK_DRAW_TEXT_MAX);
        std::memcpy(buf, text + first, static_cast<size_t>(n));
    }
    if (n == 0) {
        buf[n++] = ' ';
    }
    buf[n] = '\0';
    gr_SetAbsPenPos(gc, x, y);
    return gr_PrintString(gc, buf);
}

// The placeholder's rows copied with their bottom row on the element's,
// clipped to the context; palette entry 0 of the image is not drawn.
void drawImage(const HTML_PAGE_INFO* page, const DISPLAY_ELEMENT& de, GR_CONTEXT* gc, SINT x, SINT y)
{
    // For an image element the limits hold a pointer to its IMAGE_ELEMENT record, not characters,
    // as layoutImage stores it.
    const IMAGE_ELEMENT* im = static_cast<const IMAGE_ELEMENT*>(de.limits.text);
    if (im == nullptr || im->image == nullptr) {
        return;
    }
    (void)page;
    const SINT iw = im->image_dimension.pw;
    // The picture is not scaled: a larger element is left partly bare, a smaller one loses columns
    // at the right and rows at the bottom.
    const SINT w = std::min(de.dimension.pw, iw);
    const SINT h = std::min(de.dimension.ph, im->image_dimension.ph);
    for (SINT r = 0; r < h; ++r) {
        // Image rows run downwards while y runs up, so with h = 20 row 0 lands on y + 19 and row
        // 19 on y.
        const SINT ly = y + (h - 1 - r);
        for (SINT c = 0; c < w; ++c) {
            // Rows are iw bytes apart even when fewer columns are drawn.
            const UCHAR v = im->image[r * iw + c];
            if (v == 0) {
                continue;
            }
            gr_SetColor(gc, v);
            gr_SetPixel(gc, x + c, ly);
        }
    }
}

} // namespace

ERRORCODE htk_drawTextOnGc(HTML_PAGE_INFO* page, int index, GR_CONTEXT* gc, int linkMode)
{
    if (page == nullptr || gc == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    const HTML_DISPLAY_INFO& di = page->displayinfo;
    if (index < 0 || index >= di.num_display_elements) {
        return HTK_BAD_ARGUMENT;
    }
    const DISPLAY_ELEMENT& de = di.display_elements[index];
    const PAGE_DETAILS& pd = di.page_details;
    const SINT x = de.origin.px - pd.display_origin.px;
    // With the window top at 100, a window height of 200 and a bottom row of 250, y is 50.
    const SINT y = (pd.display_origin.py + pd.winDim.ph) - de.origin.py;
    const char* text = static_cast<const char*>(de.limits.text);
    const int len = text != nullptr ? de.limits.len : 0;

    HTML_FONT_INFO font{};
    // Levels count from 1 in the format but from 0 in the font table.
    htk_getFont(&font, ht_getFontLevel(de.dformat) - 1, styleOf(de.dformat));
    const GL_COLOUR normal = ht_isHyperLink(de.dformat) ? pd.hlink_dis_Color : pd.fgColor;
    gr_SetColor(gc, normal);
    gr_SetGMode(gc, GR_MODE_REPLACE);
    gr_SetFontZoom(gc, font.zoom_x, font.zoom_y);
    ERRORCODE r = gr_SetFontType(gc, font.slot);
    // Nothing has to be undone here, as the transparency attribute is set only below; after that,
    // each path runs on to its reset at the end.
    if (GR_IsHardError(r)) {
        return r;
    }
    gr_SetTranspAttr(gc, 1, pd.bgColor);

    const CURRENT_WORKING_INFO& cur = page->current_info;
    const HIGHLIGHT_DETAIL* run = nullptr;
    bool activeLink = false;
    if (linkMode == 1) {
        for (int i = 0; i < std::min(cur.num_fill, HTK_MAX_HIGHLIGHTS); ++i) {
            if (cur.hdetail[i].index == index) {
                run = &cur.hdetail[i];
                break;
            }
        }
        // A search run on the element wins over the active link. The link covers a range of
        // elements: index 4 with a count of 2 marks elements 4 and 5.
        if (run == nullptr && cur.active_hlink_index >= 0 && cur.active_hlink_index < di.num_hyper_links) {
            const HYPER_LINK& l = di.hyper_links[cur.active_hlink_index];
            activeLink = index >= l.display_element_index && index < l.display_element_index + l.no_diselem;
        }
    }

    if (run != nullptr) {
        SINT cw = 0, ch = 0;
        htk_getFontWidth(de.dformat, &cw, &ch);
        // The clamps keep all three parts inside the text. With len 10 and a run of 3 from 4,
        // characters 0 to 3, 4 to 6 and 7 to 9 are printed at x, x + 4 * cw and x + 7 * cw.
        const int first = std::clamp(run->start_pos, 0, len);
        const int count = std::clamp(run->num_chars, 0, len - first);
        if (first > 0) {
            r = printPart(gc, text, 0, first, x, y);
        }
        if (!GR_IsHardError(r)) {
            gr_SetColor(gc, pd.highlight_bgColor);
            gr_DrawRectangle(gc, x + first * cw, y, count * cw, ch);
            gr_SetColor(gc, pd.highlight_fgColor);
            r = printPart(gc, text, first, count, x + first * cw, y);
        }
        if (!GR_IsHardError(r) && first + count < len) {
            gr_SetColor(gc, normal);
            r = printPart(gc, text, first + count, len - first - count, x + (first + count) * cw, y);
        }
        gr_SetColor(gc, normal);
    } else {
        if (activeLink) {
            gr_SetColor(gc, pd.highlight_bgColor);
            // The box reaches one pixel past each side and down to y - 4, so the underline at y -
            // 2 falls inside it.
            gr_DrawRectangle(gc, x - 1, y - 4, de.dimension.pw + 2, de.dimension.ph + 5);
            gr_SetColor(gc, pd.highlight_fgColor);
        }
        r = printPart(gc, text, 0, len, x, y);
    }
    if (!GR_IsHardError(r)) {
        // Results that are not hard errors are dropped, so the caller sees HTK_OK for them.
        r = HTK_OK;
        if (ht_isUnderLine(de.dformat) || ht_isHyperLink(de.dformat)) {
            gr_SmartDrawLine(gc, 1, x, y - 2, x + de.dimension.pw, y - 2);
        }
        if (ht_isStrikeThrough(de.dformat)) {
            const SINT mid = y + de.dimension.ph / 2;
            gr_SmartDrawLine(gc, 1, x, mid, x + de.dimension.pw, mid);
        }
    }
    gr_SetTranspAttr(gc, 0, pd.bgColor);
    return r;
}

ERRORCODE htk_drawPage(HTML_PAGE_INFO* page, GR_CONTEXT* gc, const PIXELPOS* start, const PIXELPOS* end, int linkMode)
{
    if (page == nullptr || gc == nullptr || start == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    if (start->px < 0 || start->py < 0) {
        return HTK_BAD_ARGUMENT;
    }
    HTML_DISPLAY_INFO& di = page->displayinfo;
    PAGE_DETAILS& pd = di.page_details;
    // This must come before the element loop, because htk_drawTextOnGc takes its offsets from it.
    pd.display_origin = *start;
    gr_SetGMode(gc, GR_MODE_REPLACE);
    gr_SetColor(gc, pd.bgColor);
    gr_DrawRectangle(gc, 0, 0, gc->pixdim.pw, gc->pixdim.ph);

    const SINT x0 = start->px, y0 = start->py;
    // A given end only narrows or widens which elements are tried; their placing still follows the
    // window height.
    const SINT x1 = end != nullptr ? end->px : x0 + pd.winDim.pw;
    const SINT y1 = end != nullptr ? end->py : y0 + pd.winDim.ph;
    const int n = std::min<int>(di.num_display_elements, HTK_MAX_DISPLAY_ELEMENTS);
    for (int i = 0; i < n; ++i) {
        const DISPLAY_ELEMENT& de = di.display_elements[i];
        // An element spans the rows from origin.py less its height down to origin.py. One that
        // only touches the window's edge is still drawn.
        if (x1 < de.origin.px || y1 < de.origin.py - de.dimension.ph || de.origin.px + de.dimension.pw < x0 ||
            de.origin.py < y0) {
            continue;
        }
        if (ht_isImageElement(de.dformat)) {
            drawImage(page, de, gc, de.origin.px - x0, (y0 + pd.winDim.ph) - de.origin.py);
            continue;
        }
        const ERRORCODE r = htk_drawTextOnGc(page, i, gc, linkMode);
        if (GR_IsHardError(r)) {
            return r;
        }
    }
    return HTK_OK;
}
