// The page reader: one pilot-book page file parsed into a flat list of
// elements (runs of text with their display format, line breaks, images,
// link and bookmark anchors, the title and comments) held in fixed pools
// of one HT_CONTEXT. Nothing is drawn here; the page toolkit walks the
// list with the context's cursor.
//
// The HTML parser is fed from the page-file layer in blocks of at most 512
// bytes. Text arriving in several pieces is gathered into one run before it
// is stored, so the list does not depend on how the file is cut into
// blocks. Texts are kept in the page's 8-bit code (Latin-1).
//
// Bounds: 2000 entries, 12000 bytes of text, 3000 bytes of attribute text
// (a value at most 256 bytes), 75 font levels on the stack, URLs shorter
// than 256 characters. Past a bound an entry is not added.
#pragma once

#include "kernel/l_types.h"

typedef U32 DISPLAY_FORMAT;

constexpr int HT_MAX_TAGS = 2000;
constexpr int HT_TEXT_POOL = 12000;
constexpr int HT_ATTRIB_POOL = 3000;
constexpr int HT_ATTRIB_VALUE_MAX = 256;
constexpr int HT_FORMAT_STACK = 75;
constexpr int HT_URL_BYTES = 256;
constexpr unsigned HT_BLOCK_BYTES = 512;

// DISPLAY_FORMAT bits.
constexpr U32 HT_LEVEL_MASK = 0xFFu;
constexpr U32 HT_COMMENT = 0x40000u;
constexpr U32 HT_STRIKE = 0x80000u;
constexpr U32 HT_PREFORMATTED = 0x100000u;
constexpr U32 HT_NOT_DISPLAYED = 0x200000u;
constexpr U32 HT_LINE_BREAK = 0x400000u;
constexpr U32 HT_IMAGE = 0x800000u;
constexpr U32 HT_BOOKMARK = 0x1000000u;
constexpr U32 HT_HYPERLINK = 0x2000000u;
constexpr U32 HT_TITLE = 0x4000000u;
constexpr U32 HT_UNDERLINE = 0x8000000u;
constexpr U32 HT_ITALIC = 0x10000000u;
constexpr U32 HT_BOLD = 0x20000000u;
constexpr U32 HT_ALIGN_MASK = 0xC0000000u;
constexpr U32 HT_ALIGN_LEFT = 0x80000000u;
constexpr U32 HT_ALIGN_RIGHT = 0x40000000u;
constexpr U32 HT_ALIGN_CENTRE = 0xC0000000u;

// Entry kinds as stored.
constexpr U32 HT_ENTRY_BREAK = 0x600000u;
constexpr U32 HT_ENTRY_TITLE = 0x4200000u;
constexpr U32 HT_ENTRY_COMMENT = 0x240000u;
constexpr U32 HT_ENTRY_PRE_LINE = 0x5Du;

// Attribute numbers: A HREF 5, NAME 8; IMG ALT 1, HEIGHT 5, SRC 11,
// WIDTH 16; FONT SIZE 6; P ALIGN 0.
constexpr int HT_A_HREF = 5;
constexpr int HT_A_NAME = 8;
constexpr int HT_IMG_ALT = 1;
constexpr int HT_IMG_HEIGHT = 5;
constexpr int HT_IMG_SRC = 11;
constexpr int HT_IMG_WIDTH = 16;
constexpr int HT_IMG_ATTRIBUTES = 17;

typedef struct ht_value {
    char* value; // into a pool; not terminated
    int len;
} HT_VALUE;

typedef struct ht_attrib_data {
    HT_VALUE* attrib_values; // one per bit of the mask, in attribute order
    U32 attributes;          // bit i: attribute i present
} HT_ATTRIB_DATA;

typedef struct ht_tagdata {
    DISPLAY_FORMAT tag_num;
    union {
        HT_VALUE text_data;
        HT_ATTRIB_DATA attrib_data;
    } tag_value;
} HT_TAGDATA;

typedef struct ht_taglist {
    HT_TAGDATA tag_data[HT_MAX_TAGS];
    int last_tag;
    int current_tag;
} HT_TAGLIST;

typedef struct ht_tdata {
    char buff[HT_TEXT_POOL];
    int current_pos;
} HT_TDATA;

typedef struct ht_adata {
    char buff[HT_ATTRIB_POOL];
    int current_pos;
} HT_ADATA;

typedef struct format_stack {
    U32 stack[HT_FORMAT_STACK];
    int top;
    int size;
} FORMAT_STACK;

typedef struct current_info {
    DISPLAY_FORMAT current_format;
    U32 tag_bits; // bit 0 inside TITLE, bit 1 title taken, bit 2 inside PRE
} CURRENT_INFO;

typedef struct ht_context {
    unsigned char url[HT_URL_BYTES];
    HT_TDATA text_data;
    HT_TAGLIST tag_list;
    HT_ADATA attrib_data;
    FORMAT_STACK format_stack;
    CURRENT_INFO current_info;
} HT_CONTEXT;

// Start and stop of the parser library; garbage collection has nothing to
// free between pages.
void ht_initHTML(void);
void ht_shutdownHTML(void);
void ht_garbageCollect(void);
// 1 between ht_initHTML and ht_shutdownHTML.
int ht_isHTMLStarted(void);

void ht_initHTContext(HT_CONTEXT* ctx);
// Frees the attribute arrays of the last list and empties the context.
void ht_resetHTContext(HT_CONTEXT* ctx);
// Parses the page of url (a "file" URL or a local path) into ctx, whose
// list must be empty: 1, or 0 when the URL cannot be used (null, 256
// characters or more, not local). A page that cannot be opened leaves the
// list empty and still gives 1.
int ht_parseFile(const char* url, HT_CONTEXT* ctx);
// The same with the file fed to the parser in blocks of blockBytes (1 to
// 512).
int ht_parseFileInBlocks(const char* url, HT_CONTEXT* ctx, unsigned blockBytes);

int ht_gotoFirstElement(HT_CONTEXT* ctx);
int ht_gotoNextElement(HT_CONTEXT* ctx);
int ht_gotoPrevElement(HT_CONTEXT* ctx);
int ht_gotoLastElement(HT_CONTEXT* ctx);
int ht_getCurrentElementIndex(const HT_CONTEXT* ctx);
DISPLAY_FORMAT ht_getCurrentElement(const HT_CONTEXT* ctx);
char* ht_getCurrentElementText(const HT_CONTEXT* ctx);
int ht_getCurrentElementTextLen(const HT_CONTEXT* ctx);
char* ht_getCurrentElementHLink(const HT_CONTEXT* ctx);
int ht_getCurrentElementHLinkLen(const HT_CONTEXT* ctx);
char* ht_getCurrentElementBMark(const HT_CONTEXT* ctx);
int ht_getCurrentElementBmarkLen(const HT_CONTEXT* ctx);
const unsigned char* ht_getCurrentURL(const HT_CONTEXT* ctx);
char* ht_getCurrentImageSrcTxt(const HT_CONTEXT* ctx);
int ht_getCurrentImageSrcTxtLen(const HT_CONTEXT* ctx);
char* ht_getCurrentImageAltTxt(const HT_CONTEXT* ctx);
int ht_getCurrentImageAltTxtLen(const HT_CONTEXT* ctx);
// WIDTH and HEIGHT as decimal numbers, -1 when absent, empty or negative;
// one given alone stands for both.
void ht_getCurrentImageDim(const HT_CONTEXT* ctx, int* width, int* height);

// Format queries.
int ht_getFontLevel(DISPLAY_FORMAT f); // 1..6
int ht_isComment(DISPLAY_FORMAT f);
int ht_isStrikeThrough(DISPLAY_FORMAT f);
int ht_isPreFormattedText(DISPLAY_FORMAT f);
int ht_isDisplayableElement(DISPLAY_FORMAT f);
int ht_isLineBreak(DISPLAY_FORMAT f);
int ht_isImageElement(DISPLAY_FORMAT f);
int ht_isHyperLink(DISPLAY_FORMAT f);
int ht_isUnderLine(DISPLAY_FORMAT f);
int ht_isFontItalic(DISPLAY_FORMAT f);
int ht_isFontBold(DISPLAY_FORMAT f);
U32 ht_getFontAlignment(DISPLAY_FORMAT f);

// The font-level stack; element is the element number that pushes or pops
// (headings 34 to 39 are marked).
void ht_initFormatStack(FORMAT_STACK* stack);
int ht_formatStackPUSH(FORMAT_STACK* stack, int level, int element);
int ht_formatStackPOP(FORMAT_STACK* stack, int* level, int element);
int ht_formatStackPEEK(const FORMAT_STACK* stack, int* level);
