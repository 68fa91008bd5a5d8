// The page toolkit: a parsed page (the reader's element list) laid out into
// positioned pieces of text and images, drawn through a window into a
// chart-graphics context, with its links stepped or hit by position, its
// comments found by their start and its text searched and highlighted.
//
// Positions are page coordinates: x from the left edge of the page, y
// downwards from its top; an element's origin is its left edge and the
// bottom row of its line, so it covers rows origin.py - ph to origin.py.
//
// One font table, wrap kind and image buffer serve the whole process; only
// the pilot-book task uses them, and no lock is taken.
#pragma once

#include "chart_sdk/graphics/gr_types.h"
#include "pilot_book/ht_html.h"
#include "pilot_book/htk_path.h"

constexpr ERRORCODE HTK_NO_PREV_LINK = 0x10400001u;
constexpr ERRORCODE HTK_NO_NEXT_LINK = 0x10400002u;
constexpr ERRORCODE HTK_NO_PREV_COMMENT = 0x10400003u;
constexpr ERRORCODE HTK_NO_NEXT_COMMENT = 0x10400004u;
constexpr ERRORCODE HTK_NO_COMMENT = 0x10400005u;
constexpr ERRORCODE HTK_NOT_FOUND = 0x10400006u;
constexpr ERRORCODE HTK_NO_LINK_AT_POS = 0x10400007u;
constexpr ERRORCODE HTK_TOO_MANY_COMMENTS = 0x10400008u;
constexpr ERRORCODE HTK_TOO_MANY_LINKS = 0x10400009u;

constexpr int HTK_MAX_IMAGES = 100;
constexpr int HTK_MAX_DISPLAY_ELEMENTS = 12000;
constexpr int HTK_DISPLAY_ELEMENT_CAP = 11999; // elements kept by a layout
constexpr int HTK_MAX_LINKS = 600;
constexpr int HTK_MAX_BOOKMARKS = 50;
constexpr int HTK_MAX_COMMENTS = 100;
constexpr int HTK_MAX_HIGHLIGHTS = 20;
constexpr int HTK_LINK_TEXT = 512;
constexpr int HTK_DRAW_TEXT_MAX = 503; // characters of one drawn text
constexpr U32 HTK_PAGE_READY = 123456;
constexpr U32 HTK_IMAGE_BUFFER_BYTES = 0x200000;
constexpr int HTK_NO_IMAGE_SIZE = 32;

// Wrap kinds.
constexpr int STANDARD_WRAP = 0;
constexpr int STRICT_WRAP = 1;

// Link steps and search modes.
constexpr int HTML_START = 0;
constexpr int HTML_UP = 1;
constexpr int HTML_DOWN = 2;
constexpr int HTML_END = 3;

typedef struct display_element_limits {
    const void* text; // the characters, or for an image its IMAGE_ELEMENT
    int len;
} DISPLAY_ELEMENT_LIMITS;

typedef struct display_element {
    DISPLAY_FORMAT dformat;
    PIXELDIM dimension;
    PIXELPOS origin;
    DISPLAY_ELEMENT_LIMITS limits;
} DISPLAY_ELEMENT;

typedef struct text_element_limits {
    const char* text;
    int len;
} TEXT_ELEMENT_LIMITS;

typedef struct image_element {
    PIXELDIM image_dimension;
    TEXT_ELEMENT_LIMITS src;
    TEXT_ELEMENT_LIMITS alt;
    BOOL available;
    const UCHAR* image; // one byte (palette index) per pixel
} IMAGE_ELEMENT;

typedef struct hyper_link {
    int display_element_index;
    const char* link;
    int len;
    int no_diselem;
} HYPER_LINK;

typedef struct htk_comment {
    const char* comment;
    int len;
    int display_element_index;
} HTK_COMMENT;

typedef struct book_mark {
    PIXELPOS pos;
    const char* mark;
    int len;
} BOOK_MARK;

typedef struct page_details {
    SINT left_margin, top_margin, right_margin, bottom_margin;
    SINT linespace;
    PIXELPOS display_origin;
    PIXELDIM winDim;
    SINT max_width, max_height;
    GL_COLOUR fgColor, bgColor, hlink_dis_Color, highlight_fgColor, highlight_bgColor;
} PAGE_DETAILS;

typedef struct html_display_info {
    SINT num_image_elements;
    IMAGE_ELEMENT image_elements[HTK_MAX_IMAGES];
    SINT num_display_elements;
    DISPLAY_ELEMENT display_elements[HTK_MAX_DISPLAY_ELEMENTS];
    SINT num_hyper_links;
    HYPER_LINK hyper_links[HTK_MAX_LINKS];
    SINT num_book_marks;
    BOOK_MARK book_marks[HTK_MAX_BOOKMARKS];
    SINT num_comments;
    HTK_COMMENT comments[HTK_MAX_COMMENTS];
    PAGE_DETAILS page_details;
} HTML_DISPLAY_INFO;

typedef struct highlight_detail {
    int index;
    int start_pos;
    int num_chars;
} HIGHLIGHT_DETAIL;

typedef struct current_pos {
    int up_pos, up_index, down_pos, down_index;
} CURRENT_POS;

typedef struct current_working_info {
    int active_hlink_index;
    int active_comment_index;
    HIGHLIGHT_DETAIL hdetail[HTK_MAX_HIGHLIGHTS];
    int num_fill;
    CURRENT_POS cur_pos;
} CURRENT_WORKING_INFO;

typedef struct html_page_info {
    HT_CONTEXT htcontext;
    HTML_DISPLAY_INFO displayinfo;
    CURRENT_WORKING_INFO current_info;
    U32 initialized;
} HTML_PAGE_INFO;

typedef struct html_font_info {
    FONTINDEX slot;
    ZOOMFACTOR zoom_x;
    ZOOMFACTOR zoom_y;
    U32 word; // kept as given
} HTML_FONT_INFO;

typedef struct hyper_link_info {
    UCHAR hyper_link[HTK_LINK_TEXT];
    PIXELPOS pos;
} HYPER_LINK_INFO;

// Set-up.
ERRORCODE htk_initToolKit(int type);
ERRORCODE htk_shutdownToolKit(void);
ERRORCODE htk_garbageCollect(void);
ERRORCODE htk_AddFontInfo(const HTML_FONT_INFO* info, int level, int style);
ERRORCODE htk_getFont(HTML_FONT_INFO* info, int level, int style);
ERRORCODE htk_getFontWidth(DISPLAY_FORMAT format, SINT* width, SINT* height);
ERRORCODE htk_getNormalTextDim(const HT_CONTEXT* ctx, DISPLAY_FORMAT format, PIXELDIM* dim);
ERRORCODE htk_setFgColor(HTML_PAGE_INFO* page, GL_COLOUR c);
ERRORCODE htk_setBgColor(HTML_PAGE_INFO* page, GL_COLOUR c);
ERRORCODE htk_setHyperLinkColor(HTML_PAGE_INFO* page, GL_COLOUR c);
ERRORCODE htk_setHighlightFgColor(HTML_PAGE_INFO* page, GL_COLOUR c);
ERRORCODE htk_setHighlightBgColor(HTML_PAGE_INFO* page, GL_COLOUR c);
ERRORCODE htk_setLMargin(PAGE_DETAILS* d, SINT v);
ERRORCODE htk_setRMargin(PAGE_DETAILS* d, SINT v);
ERRORCODE htk_setTMargin(PAGE_DETAILS* d, SINT v);
ERRORCODE htk_setBMargin(PAGE_DETAILS* d, SINT v);
ERRORCODE htk_setLineSpace(PAGE_DETAILS* d, SINT v);
// Clears a page for a new load; the first call on a zeroed page sets up
// its element list, later calls release the previous page's.
ERRORCODE htk_initHtml_Page_Info(HTML_PAGE_INFO* page);
ERRORCODE htk_initHighlightSearchDetails(HTML_PAGE_INFO* page);
ERRORCODE htk_initCurrentSearchPosDetail(HTML_PAGE_INFO* page);
ERRORCODE htk_getCurrentPos(const HTML_PAGE_INFO* page, PIXELPOS* pos);
ERRORCODE htk_getDimension(const HTML_PAGE_INFO* page, PIXELDIM* dim);
// A terminated heap copy of the page's title (HTMemory_free it), or null.
char* htk_getTitle(const HT_CONTEXT* ctx);
ERRORCODE htk_loadImage(const HT_CONTEXT* ctx, IMAGE_ELEMENT* image);
const UCHAR* htk_getNoImage(void);
// w x h bytes of the image buffer, or null when the buffer would fill.
UCHAR* htk_getImageMemory(SINT w, SINT h);
void htk_resetImageBuffer(void);

// Layout of the page file name into page for a window of *dim.
ERRORCODE htk_loadPage(const PIXELDIM* dim, const char* fileName, HTML_PAGE_INFO* page);

// Drawing of the window from *start (to *end, or start + winDim) into gc.
ERRORCODE htk_drawPage(HTML_PAGE_INFO* page, GR_CONTEXT* gc, const PIXELPOS* start, const PIXELPOS* end, int linkMode);
ERRORCODE htk_drawTextOnGc(HTML_PAGE_INFO* page, int index, GR_CONTEXT* gc, int linkMode);

// Links, comments and search.
ERRORCODE htk_activateHyperLink(HTML_PAGE_INFO* page, int mode, HYPER_LINK_INFO* info);
ERRORCODE htk_deactivateHyperLink(HTML_PAGE_INFO* page);
// pos from the window's left and its bottom row.
ERRORCODE htk_getHyperLinkAtPos(const HTML_PAGE_INFO* page, const PIXELPOS* pos, HYPER_LINK_INFO* out);
ERRORCODE htk_getCommentPos(HTML_PAGE_INFO* page, int mode, const char* text, PIXELPOS* pos);
ERRORCODE htk_searchString(HTML_PAGE_INFO* page, int mode, const char* text, PIXELPOS* pos);
