// The page toolkit's set-up (fonts, colours, margins, page records, the
// image buffer) and the layout of a parsed page into lines.
//
// Layout keeps one line open at a time: pieces of text and images are put
// at x until the right limit R (window width less the right margin), the
// line is then finished (every piece gets the line's bottom row, and the
// line is aligned by the alignment of its first piece) and the next one
// starts at the left margin. All characters of one font are equally wide,
// so a text is broken by counting characters: at its last space that
// fits, or, for a word longer than a whole line, after one character less
// than a line holds.
#include "pilot_book/htk_page.h"

#include "chart_sdk/graphics/gr_context.h"
#include "pilot_book/pb_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds the set-up shared by all pages and turns a parsed page into a table of placed elements.
// Fonts, wrap mode and image buffer are globals; all else lives in the page record. The calls go
// in order: htk_initToolKit, then fonts; htk_initHtml_Page_Info, then margins; then htk_loadPage,
// which reads both. Loading parses the file into a tag list and walks it once, each entry adding
// to an open line, a link or a comment. The elements point into the tag list's text instead of
// copying it, so they last only until that list is reset.
struct FontEntry {
    HTML_FONT_INFO info;
    SINT cellWidth;
    SINT cellHeight;
};

constexpr int kLevels = 6;
constexpr int kStyles = 4;
constexpr FONTINDEX kPageFontSlot = 2;

// Indexed by level less 1, then by style, where bold adds 1 and italic 2.
FontEntry g_fonts[kLevels][kStyles];
int g_wrap = STANDARD_WRAP;

alignas(8) UCHAR g_imageBuffer[HTK_IMAGE_BUFFER_BYTES];
// Bytes handed out so far, which is also the offset of the next block.
U32 g_imageUsed = 0;

// The placeholder for an image: a framed box crossed corner to corner, in
// palette entry 1 on a transparent (0) ground.
struct NoImage {
    UCHAR pixels[HTK_NO_IMAGE_SIZE * HTK_NO_IMAGE_SIZE];
    constexpr NoImage() : pixels()
    {
        const int n = HTK_NO_IMAGE_SIZE;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                // The cross runs where r equals c and where r + c equals n - 1. In a box of 5, row
                // 1 is therefore set at columns 0, 1, 3 and 4.
                const bool frame = r == 0 || c == 0 || r == n - 1 || c == n - 1;
                const bool cross = r == c || r == n - 1 - c;
                pixels[r * n + c] = (frame || cross) ? 1 : 0;
            }
        }
    }
};
// Being static, its pixels can be pointed at by every image record without being copied or freed.
constexpr NoImage kNoImage;

int styleOf(DISPLAY_FORMAT f) { return (ht_isFontBold(f) ? 1 : 0) | (ht_isFontItalic(f) ? 2 : 0); }

} // namespace

// ---------------------------------------------------------------------------
// Set-up

ERRORCODE htk_initToolKit(int type)
{
    if (type < 0 || type > STRICT_WRAP) {
        return HTK_BAD_ARGUMENT;
    }
    ht_initHTML();
    // All levels and styles start with the same font. A repeated call overwrites fonts added
    // since, so an application's own fonts have to be added after this.
    const HTML_FONT_INFO info{kPageFontSlot, 1, 1, 0};
    for (int level = 0; level < kLevels; ++level) {
        for (int style = 0; style < kStyles; ++style) {
            const ERRORCODE r = htk_AddFontInfo(&info, level, style);
            if (r != HTK_OK) {
                return r;
            }
        }
    }
    g_wrap = type;
    return HTK_OK;
}

ERRORCODE htk_shutdownToolKit(void)
{
    ht_shutdownHTML();
    return HTK_OK;
}

ERRORCODE htk_garbageCollect(void)
{
    ht_garbageCollect();
    return HTK_OK;
}

ERRORCODE htk_AddFontInfo(const HTML_FONT_INFO* info, int level, int style)
{
    if (info == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    if (level < 0 || level >= kLevels || style < 0 || style >= kStyles) {
        return HTK_BAD_ARGUMENT;
    }
    FontEntry& e = g_fonts[level][style];
    e.info = *info;
    // The cell is measured once, at this call. If another font is later loaded into the slot, the
    // entry must be added again or layout will go on with the old size.
    e.cellWidth = gr_GetFontWidth(info->slot) * info->zoom_x;
    e.cellHeight = gr_GetFontHeight(info->slot) * info->zoom_y;
    return HTK_OK;
}

ERRORCODE htk_getFont(HTML_FONT_INFO* info, int level, int style)
{
    if (info == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    if (level < 0 || level >= kLevels || style < 0 || style >= kStyles) {
        return HTK_BAD_ARGUMENT;
    }
    *info = g_fonts[level][style].info;
    return HTK_OK;
}

ERRORCODE htk_getFontWidth(DISPLAY_FORMAT format, SINT* width, SINT* height)
{
    if (width == nullptr || height == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    // The level must lie between 1 and 6, as it is used as an index without a test. The least size
    // of 1 set below also matters to layoutText, which divides by the cell width.
    const FontEntry& e = g_fonts[ht_getFontLevel(format) - 1][styleOf(format)];
    // A font slot left empty still lays out and searches: one pixel a cell.
    *width = std::max<SINT>(e.cellWidth, 1);
    *height = std::max<SINT>(e.cellHeight, 1);
    return HTK_OK;
}

ERRORCODE htk_getNormalTextDim(const HT_CONTEXT* ctx, DISPLAY_FORMAT format, PIXELDIM* dim)
{
    if (ctx == nullptr || dim == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    SINT w = 0, h = 0;
    htk_getFontWidth(format, &w, &h);
    // The length is that of the context's current entry, so current_tag must be set first. Twelve
    // characters in a cell 8 wide give a width of 96.
    dim->pw = ht_getCurrentElementTextLen(ctx) * w;
    dim->ph = h;
    return HTK_OK;
}

// Makes a function that stores one colour in the page. Layout reads no colours, so a change needs
// only a new drawing, not a new load.
#define HTK_PAGE_SETTER(name, field)                                                                                   \
    ERRORCODE name(HTML_PAGE_INFO* page, GL_COLOUR c)                                                                  \
    {                                                                                                                  \
        if (page == nullptr) {                                                                                         \
            return HTK_NULL_ARGUMENT;                                                                                  \
        }                                                                                                              \
        page->displayinfo.page_details.field = c;                                                                      \
        return HTK_OK;                                                                                                 \
    }
HTK_PAGE_SETTER(htk_setFgColor, fgColor)
HTK_PAGE_SETTER(htk_setBgColor, bgColor)
HTK_PAGE_SETTER(htk_setHyperLinkColor, hlink_dis_Color)
HTK_PAGE_SETTER(htk_setHighlightFgColor, highlight_fgColor)
HTK_PAGE_SETTER(htk_setHighlightBgColor, highlight_bgColor)
#undef HTK_PAGE_SETTER

#define HTK_DETAIL_SETTER(name, field)                                                                                 \
    ERRORCODE name(PAGE_DETAILS* d, SINT v)                                                                            \
    {                                                                                                                  \
        if (d == nullptr) {                                                                                            \
            return HTK_NULL_ARGUMENT;                                                                                  \
        }                                                                                                              \
        d->field = v;                                                                                                  \
        return HTK_OK;                                                                                                 \
    }
HTK_DETAIL_SETTER(htk_setLMargin, left_margin)
HTK_DETAIL_SETTER(htk_setRMargin, right_margin)
HTK_DETAIL_SETTER(htk_setTMargin, top_margin)
HTK_DETAIL_SETTER(htk_setBMargin, bottom_margin)
HTK_DETAIL_SETTER(htk_setLineSpace, linespace)
#undef HTK_DETAIL_SETTER

ERRORCODE htk_initHtml_Page_Info(HTML_PAGE_INFO* page)
{
    if (page == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    // The marker tells a context already set up, which is reset, from a new one, which has to be
    // initialised first.
    if (page->initialized != HTK_PAGE_READY) {
        ht_initHTContext(&page->htcontext);
        page->initialized = HTK_PAGE_READY;
    } else {
        ht_resetHTContext(&page->htcontext);
    }
    PAGE_DETAILS& d = page->displayinfo.page_details;
    // These are defaults, and a repeated call puts them back. Margins of the caller's own have to
    // be set after this and before htk_loadPage, since layout reads them once and stores finished
    // positions.
    d.left_margin = 20;
    d.top_margin = 5;
    d.right_margin = 5;
    d.bottom_margin = 5;
    d.linespace = 3;
    d.display_origin = PIXELPOS{0, 0};
    htk_initHighlightSearchDetails(page);
    htk_initCurrentSearchPosDetail(page);
    return HTK_OK;
}

ERRORCODE htk_initHighlightSearchDetails(HTML_PAGE_INFO* page)
{
    if (page == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    for (HIGHLIGHT_DETAIL& h : page->current_info.hdetail) {
        h = HIGHLIGHT_DETAIL{0, 0, 0};
    }
    page->current_info.num_fill = 0;
    return HTK_OK;
}

ERRORCODE htk_initCurrentSearchPosDetail(HTML_PAGE_INFO* page)
{
    if (page == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    page->current_info.cur_pos = CURRENT_POS{0, -1, 0, 0};
    return HTK_OK;
}

ERRORCODE htk_getCurrentPos(const HTML_PAGE_INFO* page, PIXELPOS* pos)
{
    if (page == nullptr || pos == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    *pos = page->displayinfo.page_details.display_origin;
    return HTK_OK;
}

ERRORCODE htk_getDimension(const HTML_PAGE_INFO* page, PIXELDIM* dim)
{
    if (page == nullptr || dim == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    *dim = page->displayinfo.page_details.winDim;
    return HTK_OK;
}

char* htk_getTitle(const HT_CONTEXT* ctx)
{
    if (ctx == nullptr) {
        return nullptr;
    }
    const int n = std::min(ctx->tag_list.last_tag, HT_MAX_TAGS);
    for (int i = 0; i < n; ++i) {
        const HT_TAGDATA& e = ctx->tag_list.tag_data[i];
        // The first title entry that carries values decides; later ones are not looked at.
        if (e.tag_num != HT_ENTRY_TITLE || e.tag_value.attrib_data.attrib_values == nullptr) {
            continue;
        }
        const HT_VALUE& v = e.tag_value.attrib_data.attrib_values[0];
        // A title without a value gives an empty string, whereas a null result means no title or
        // no memory. The copy belongs to the caller, who has to free it, and it outlives the
        // page's tag list.
        const int len = v.value != nullptr ? v.len : 0;
        char* s = static_cast<char*>(HTMemory_malloc(static_cast<size_t>(len) + 1));
        if (s != nullptr) {
            if (len > 0) {
                std::memcpy(s, v.value, static_cast<size_t>(len));
            }
            s[len] = '\0';
        }
        return s;
    }
    return nullptr;
}

ERRORCODE htk_loadImage(const HT_CONTEXT* ctx, IMAGE_ELEMENT* image)
{
    if (ctx == nullptr || image == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    image->src = TEXT_ELEMENT_LIMITS{ht_getCurrentImageSrcTxt(ctx), ht_getCurrentImageSrcTxtLen(ctx)};
    image->alt = TEXT_ELEMENT_LIMITS{ht_getCurrentImageAltTxt(ctx), ht_getCurrentImageAltTxtLen(ctx)};
    image->image_dimension = PIXELDIM{HTK_NO_IMAGE_SIZE, HTK_NO_IMAGE_SIZE};
    image->available = FALSE;
    // Every image gets the placeholder's pixels and size here. The size laid out can differ, as
    // layoutImage takes it from the tag where given.
    image->image = kNoImage.pixels;
    return HTK_OK;
}

const UCHAR* htk_getNoImage(void) { return kNoImage.pixels; }

UCHAR* htk_getImageMemory(SINT w, SINT h)
{
    if (w < 0 || h < 0) {
        return nullptr;
    }
    // The product is formed in 64 bits so that large sides cannot wrap round and pass the test
    // below.
    const U64 bytes = static_cast<U64>(w) * static_cast<U64>(h);
    // A request that would fill the buffer to its very last byte is refused as well.
    if (g_imageUsed + bytes >= HTK_IMAGE_BUFFER_BYTES) {
        return nullptr;
    }
    UCHAR* p = g_imageBuffer + g_imageUsed;
    // Blocks follow each other without padding, so only the start of the buffer has its alignment
    // of 8. A single block cannot be given back.
    g_imageUsed += static_cast<U32>(bytes);
    return p;
}

// All blocks handed out before become free for reuse, so no pointer to them may be kept past this
// call.
void htk_resetImageBuffer(void) { g_imageUsed = 0; }

// ---------------------------------------------------------------------------
// Layout

namespace {

// The state of the walk. R is the right limit and W the width between the margins; x is where the
// next piece goes, y the top of the open line and h its height so far. t is the height of the
// latest text, used for lines that a break or an image opens. The open line consists of the
// elements from s up to, but not including, n.
struct Layout {
    HTML_PAGE_INFO* page;
    HTML_DISPLAY_INFO* di;
    PAGE_DETAILS* pd;
    SINT R, W;
    SINT x, y, h, t;
    int s, n;
    bool linkOpen;
};

void finishLine(Layout& L)
{
    DISPLAY_ELEMENT* de = L.di->display_elements;
    for (int j = L.s; j < L.n; ++j) {
        // The row can be set only now, because a taller piece may still have joined the line.
        // Pieces of different heights thus share one bottom row.
        de[j].origin.py = L.y + L.h;
    }
    if (L.n > L.s) {
        const U32 align = ht_getFontAlignment(de[L.s].dformat);
        if (align != HT_ALIGN_LEFT) {
            // The width runs from the first piece's left edge to the last one's right edge. With W
            // = 295 and a width of 95, a right-aligned line moves by 200 and a centred one by 100.
            const SINT width = de[L.n - 1].origin.px + de[L.n - 1].dimension.pw - de[L.s].origin.px;
            if (width < L.W) {
                SINT shift = L.W - width;
                if (align == HT_ALIGN_CENTRE) {
                    shift /= 2;
                }
                for (int j = L.s; j < L.n; ++j) {
                    de[j].origin.px += shift;
                }
            }
        }
    }
    // Only x goes back here. The caller follows with newLine, which moves y and s; finishing the
    // same line twice would shift it twice.
    L.x = L.pd->left_margin;
}

void newLine(Layout& L, SINT h)
{
    // The old height is used before h replaces it: a line at 5 of height 16 with a line space of 3
    // puts the next one at 24. The given h keeps an empty line from collapsing.
    L.y += L.h + L.pd->linespace;
    L.s = L.n;
    L.h = h;
}

// Keeps an element while the table has room; true when it was kept.
bool count(Layout& L, const DISPLAY_ELEMENT& e)
{
    if (L.n >= HTK_DISPLAY_ELEMENT_CAP) {
        return false;
    }
    L.di->display_elements[L.n++] = e;
    // Only stored pieces are counted, so a link broken over three lines has three elements and its
    // range does not run past the table.
    if (ht_isHyperLink(e.dformat) && L.linkOpen && L.di->num_hyper_links > 0) {
        ++L.di->hyper_links[L.di->num_hyper_links - 1].no_diselem;
    }
    return true;
}

void layoutText(Layout& L, DISPLAY_FORMAT f, const char* text, int len)
{
    const HT_CONTEXT* ctx = &L.page->htcontext;
    PIXELDIM d{};
    htk_getNormalTextDim(ctx, f, &d);
    const SINT c = d.ph;
    // The line grows to its tallest piece, and a smaller font does not shrink it.
    L.h = std::max(L.h, c);
    L.t = c;
    if (L.x > L.R) {
        finishLine(L);
        newLine(L, c);
    }
    if (L.x + d.pw <= L.R) {
        count(L, DISPLAY_ELEMENT{f, d, PIXELPOS{L.x, 0}, DISPLAY_ELEMENT_LIMITS{text, len}});
        L.x += d.pw;
        return;
    }
    // len must be above zero and belong to the current entry, because d.pw was worked out from
    // that entry's length.
    const SINT cw = d.pw / len;
    // F is what a whole line holds and k below what is left of the open one. With W = 295 and a
    // cell of 8, F is 36; at x = 115 and R = 315, k is 25.
    const SINT F = L.W / cw;
    int at = 0;
    while (at < len) {
        const int remaining = len - at;
        const SINT k = (L.R - L.x) / cw;
        // Past this test at least k characters remain, so the scan for a space below stays inside
        // the text.
        if (remaining < k) {
            count(L, DISPLAY_ELEMENT{f, PIXELDIM{cw * remaining, c}, PIXELPOS{L.x, 0},
                                     DISPLAY_ELEMENT_LIMITS{text + at, remaining}});
            L.x += cw * remaining;
            return;
        }
        int taken = 0;
        if (k >= 1) {
            // The space itself is left out of the piece. With k = 10, "the quick brown" has a
            // space at 9, so "the quick" is placed and "brown" goes to the next line.
            for (int p = static_cast<int>(k) - 1; p >= 1; --p) {
                if (text[at + p] == ' ') {
                    taken = p;
                    break;
                }
            }
            // Only a line with its full room cuts a word, here after 35 characters when F is 36.
            // On a partly filled line nothing is taken, and the word is tried again on the next
            // one.
            if (taken == 0 && k == F) {
                taken = static_cast<int>(k) - 1;
            }
        }
        // An empty line always takes something, however narrow the window.
        if (taken == 0 && L.n == L.s && L.x == L.pd->left_margin) {
            // This makes the loop end: with room for one character or less the steps above take
            // nothing, and without it each new line would be empty too.
            taken = std::min(remaining, std::max(1, static_cast<int>(k) - 1));
        }
        bool kept = true;
        if (taken > 0) {
            kept = count(L, DISPLAY_ELEMENT{f, PIXELDIM{cw * taken, c}, PIXELPOS{L.x, 0},
                                            DISPLAY_ELEMENT_LIMITS{text + at, taken}});
        }
        finishLine(L);
        newLine(L, c);
        // With the table full, the rest of the text is dropped.
        if (!kept || L.n >= HTK_DISPLAY_ELEMENT_CAP) {
            return;
        }
        at += taken;
        // Spaces at the break are skipped, so a new line does not begin with one. This also
        // happens when nothing was taken.
        while (at < len && text[at] == ' ') {
            ++at;
        }
    }
}

void layoutPreformatted(Layout& L, DISPLAY_FORMAT f, const char* text, int len)
{
    PIXELDIM d{};
    htk_getNormalTextDim(&L.page->htcontext, f, &d);
    L.h = std::max(L.h, d.ph);
    L.t = d.ph;
    count(L, DISPLAY_ELEMENT{f, d, PIXELPOS{L.x, 0}, DISPLAY_ELEMENT_LIMITS{text, len}});
    L.x += d.pw;
    // The line is not broken here, so x may pass R and the page becomes wider than the window.
    // From x = 20, 120 characters of 8 end at 980, and a right margin of 5 makes the width 985.
    L.pd->max_width = std::max(L.pd->max_width, L.x + L.pd->right_margin);
}

void layoutImage(Layout& L, DISPLAY_FORMAT f, bool checkRoom)
{
    HTML_DISPLAY_INFO* di = L.di;
    // Both tables are tested before a record is taken, so that no image record is used up without
    // an element to show it.
    if (di->num_image_elements >= HTK_MAX_IMAGES || L.n >= HTK_DISPLAY_ELEMENT_CAP) {
        return;
    }
    const HT_CONTEXT* ctx = &L.page->htcontext;
    int w = -1, h = -1;
    ht_getCurrentImageDim(ctx, &w, &h);
    // If either side is missing, both are replaced by the placeholder's size.
    if (w < 0 || h < 0) {
        w = HTK_NO_IMAGE_SIZE;
        h = HTK_NO_IMAGE_SIZE;
    }
    IMAGE_ELEMENT* im = &di->image_elements[di->num_image_elements++];
    htk_loadImage(ctx, im);
    if (checkRoom && L.x + w > L.R) {
        finishLine(L);
        newLine(L, L.t);
    }
    // This has to follow the possible line change, or the image's height would count for the line
    // just closed.
    L.h = std::max<SINT>(L.h, h);
    // The element points at the record itself, which must therefore stay in place for as long as
    // the page is drawn.
    count(L, DISPLAY_ELEMENT{f, PIXELDIM{w, h}, PIXELPOS{L.x, 0}, DISPLAY_ELEMENT_LIMITS{im, 0}});
    L.x += w;
    L.pd->max_width = std::max(L.pd->max_width, L.x + L.pd->right_margin);
}

} // namespace

ERRORCODE htk_loadPage(const PIXELDIM* dim, const char* fileName, HTML_PAGE_INFO* page)
{
    if (dim == nullptr || page == nullptr || fileName == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    if (dim->pw < 0 || dim->ph < 0) {
        return HTK_BAD_ARGUMENT;
    }
    HTML_DISPLAY_INFO* di = &page->displayinfo;
    PAGE_DETAILS* pd = &di->page_details;
    pd->winDim = *dim;
    pd->max_width = dim->pw;
    pd->max_height = dim->ph;

    // A page loaded over an earlier one releases the earlier list first.
    if (page->initialized != HTK_PAGE_READY) {
        ht_initHTContext(&page->htcontext);
        page->initialized = HTK_PAGE_READY;
    } else if (page->htcontext.tag_list.last_tag != 0 || page->htcontext.tag_list.current_tag != 0) {
        ht_resetHTContext(&page->htcontext);
    }
    HT_CONTEXT* ctx = &page->htcontext;
    char url[512];
    // The name must leave 8 bytes and a terminator's room in url, so at most 503 characters are
    // converted.
    if (std::strlen(fileName) + 8 < sizeof url) {
        const ERRORCODE r = htk_convertToLibWWW(fileName, url);
        if (r != HTK_OK) {
            return r;
        }
        ht_parseFile(url, ctx);
    }

    // The old active indexes would point into tables that are now being refilled, so both go back
    // to none.
    page->current_info.active_hlink_index = -1;
    page->current_info.active_comment_index = -1;
    di->num_image_elements = 0;
    di->num_hyper_links = 0;
    di->num_book_marks = 0;
    di->num_comments = 0;
    di->num_display_elements = 0;
    pd->display_origin = PIXELPOS{0, 0};

    // A window 320 wide with margins of 20 and 5 gives R = 315 and W = 295. The first line is open
    // from the start, at the top margin and with no height.
    Layout L{page, di, pd, dim->pw - pd->right_margin, dim->pw - pd->left_margin - pd->right_margin,
             pd->left_margin, pd->top_margin, 0, 0, 0, 0, false};
    ERRORCODE result = HTK_OK;
    const int entries = std::min(ctx->tag_list.last_tag, HT_MAX_TAGS);
    for (int i = 0; i < entries; ++i) {
        // The ht_getCurrent calls below read the entry chosen here, as do the layout functions, so
        // it must be set before any of them.
        ctx->tag_list.current_tag = i;
        const DISPLAY_FORMAT f = ht_getCurrentElement(ctx);
        if (f == 0) {
            continue;
        }
        if (f == HT_ENTRY_BREAK) {
            finishLine(L);
            // A break on an empty line still moves down by the height of the latest text, so
            // repeated breaks give blank lines.
            newLine(L, L.t);
            continue;
        }
        if (!ht_isDisplayableElement(f)) {
            if (ht_isHyperLink(f)) {
                const char* target = ht_getCurrentElementHLink(ctx);
                if (target == nullptr) {
                    result = HTK_NULL_ARGUMENT;
                    // This ends the walk but not the function: the lines placed so far are still
                    // finished and counted below, and the error is returned with them.
                    break;
                }
                if (di->num_hyper_links < HTK_MAX_LINKS) {
                    // The link starts at the next element to be stored, with a count of 0 that
                    // grows as its pieces come. With 7 elements stored, two pieces make it cover 7
                    // and 8.
                    di->hyper_links[di->num_hyper_links++] =
                        HYPER_LINK{L.n, target, ht_getCurrentElementHLinkLen(ctx), 0};
                } else {
                    // A full table does not stop the layout; the page is completed and the code is
                    // returned at the end.
                    result = HTK_TOO_MANY_LINKS;
                }
                L.linkOpen = true;
            } else if (f == HT_ENTRY_COMMENT) {
                const char* text = ht_getCurrentElementText(ctx);
                if (di->num_comments < HTK_MAX_COMMENTS) {
                    if (text != nullptr) {
                        // A comment takes no room. It is tied to the first element of the open
                        // line, so finding it leads to the start of that line.
                        di->comments[di->num_comments++] = HTK_COMMENT{text, ht_getCurrentElementTextLen(ctx), L.s};
                    }
                } else {
                    result = HTK_TOO_MANY_COMMENTS;
                }
            }
            continue;
        }
        // Preformatted text is kept unbroken only under STANDARD_WRAP; in the other modes it is
        // wrapped like ordinary text.
        const bool standardPre = ht_isPreFormattedText(f) && g_wrap == STANDARD_WRAP;
        if (ht_isImageElement(f)) {
            layoutImage(L, f, !standardPre);
            continue;
        }
        const char* text = ht_getCurrentElementText(ctx);
        const int len = ht_getCurrentElementTextLen(ctx);
        if (text == nullptr || len <= 0) {
            continue; // an entry without its text takes no room
        }
        if (standardPre) {
            layoutPreformatted(L, f, text, len);
        } else {
            layoutText(L, f, text, len);
        }
    }
    ctx->tag_list.current_tag = 0;
    // The last line may have no break after it, and without this call its pieces would keep row 0
    // and stay unaligned.
    finishLine(L);
    di->num_display_elements = L.n;
    // One line of height 16 at a top margin of 5, with a line space of 3 and a bottom margin of 5,
    // gives a height of 29. This replaces the window height set at the start, so a short page can
    // be lower than its window.
    pd->max_height = L.y + L.h + pd->linespace + pd->bottom_margin;
    return result;
}
