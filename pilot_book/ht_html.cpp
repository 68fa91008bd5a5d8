// The page reader on the HTML parser's SAX interface.
//
// Element and attribute names are mapped to the numbers the format rules
// use (A 0 ... U 89; for IMG the attributes ALIGN 0 ... WIDTH 16), so an
// image's attribute mask reads bit i for attribute i. The parser inserts
// elements a page leaves out (a paragraph around bare text, say); only the
// elements written in the page count, so such an implied paragraph adds no
// breaks. Empty elements (BR, IMG) act at their start only: the parser ends
// them at once.
#include "pilot_book/ht_html.h"

#include "pilot_book/pb_file.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Element numbers of the rules.
constexpr int EL_A = 0, EL_B = 6, EL_BIG = 10, EL_BR = 13, EL_CENTER = 16, EL_FONT = 30, EL_H1 = 34, EL_H6 = 39,
              EL_I = 43, EL_IMG = 45, EL_P = 64, EL_PRE = 66, EL_SMALL = 72, EL_STRIKE = 74, EL_TITLE = 86, EL_U = 89;

// One row of the name table: a lower-case element name and the number that the switches in
// beginElement and endElement use.
struct NamedNumber {
    const char* name;
    int number;
};

// Elements missing here, such as html or body, get -1 and have no effect of their own, though
// their tags still end the gathered text run.
constexpr NamedNumber kElements[] = {
    {"a", EL_A},       {"b", EL_B},       {"big", EL_BIG},       {"br", EL_BR},         {"center", EL_CENTER},
    {"font", EL_FONT}, {"h1", 34},        {"h2", 35},            {"h3", 36},            {"h4", 37},
    {"h5", 38},        {"h6", EL_H6},     {"i", EL_I},           {"img", EL_IMG},       {"p", EL_P},
    {"pre", EL_PRE},   {"small", EL_SMALL}, {"strike", EL_STRIKE}, {"title", EL_TITLE}, {"u", EL_U},
};

// The position in this table is the attribute's bit in an image's mask, so the order must agree
// with the HT_IMG_ constants that read it: "src" stands at 11 and gives 0x800, "width" at 16 and
// gives 0x10000.
constexpr const char* kImgAttributes[HT_IMG_ATTRIBUTES] = {
    "align", "alt",    "border", "class", "dir",   "height", "hspace", "id",    "ismap",
    "lang",  "longdesc", "src",  "style", "title", "usemap", "vspace", "width",
};

// Text gathered from the parser is stored in pieces of at most this many
// bytes: a paragraph longer than the text pool still keeps its start.
constexpr size_t kRunPiece = 4096;

// Stored as the target of an anchor whose href or name stands without a value.
constexpr const char* kMissingTarget = "FILE-NOT-FOUND.htm";

// Only reported by ht_isHTMLStarted; parsing does not consult it.
bool g_started = false;

// Finds the number by a linear, case-blind search; null and unlisted names give -1, which the
// callbacks take as nothing to do.
int elementNumber(const xmlChar* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (const NamedNumber& e : kElements) {
        if (xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(e.name)) == 0) {
            return e.number;
        }
    }
    return -1;
}

// Relies on the headings being numbered without a gap, H1 34 to H6 39.
bool isHeading(int element) { return element >= EL_H1 && element <= EL_H6; }

// The value of attribute name, or null; *present tells whether it is there
// at all (an attribute may stand without a value).
const xmlChar* attribute(const xmlChar** atts, const char* name, bool* present)
{
    *present = false;
    // The parser passes name and value alternately, ended by a null name, and passes null for the
    // whole array when a tag has no attributes.
    for (int i = 0; atts != nullptr && atts[i] != nullptr; i += 2) {
        if (xmlStrcasecmp(atts[i], reinterpret_cast<const xmlChar*>(name)) == 0) {
            *present = true;
            return atts[i + 1];
        }
    }
    return nullptr;
}

// Appends text to a pool: cut to cut bytes (0 for no cut), every run of
// control characters made one space; null when it does not fit.
char* poolAdd(char* buff, int* used, int size, const char* text, int len, int cut, int* stored)
{
    *stored = 0;
    if (text == nullptr || len < 0) {
        return nullptr;
    }
    if (cut > 0 && len > cut) {
        len = cut;
    }
    // The first pass only counts what will be stored, so a text that does not fit leaves the pool
    // untouched. "a\r\n\tb" counts 3: the three control characters in a row become one space.
    int n = 0;
    bool inControl = false;
    for (int i = 0; i < len; ++i) {
        // The cast matters: Latin-1 letters from 0x80 up are negative in a signed char and would
        // pass for control characters.
        if (static_cast<unsigned char>(text[i]) < 0x20) {
            if (!inControl) {
                ++n;
            }
            inControl = true;
        } else {
            ++n;
            inControl = false;
        }
    }
    // Using >= keeps the fill position below the pool size at all times. No terminator is stored,
    // so the texts lie end to end and can be read only together with their length.
    if (*used + n >= size) {
        return nullptr;
    }
    // The second pass must decide exactly as the first one did, or the number of bytes written
    // would differ from the n that was checked.
    char* out = buff + *used;
    int k = 0;
    inControl = false;
    for (int i = 0; i < len; ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x20) {
            if (!inControl) {
                out[k++] = ' ';
            }
            inControl = true;
        } else {
            out[k++] = c;
            inControl = false;
        }
    }
    *used += n;
    *stored = n;
    // An empty text that fits returns a valid pointer with length 0, so callers can tell it from a
    // refusal, which is null.
    return out;
}

// Page text is stored uncut; flushText has already limited the piece.
char* textAdd(HT_CONTEXT* ctx, const char* text, int len, int* stored)
{
    return poolAdd(ctx->text_data.buff, &ctx->text_data.current_pos, HT_TEXT_POOL, text, len, 0, stored);
}

// Titles, comments and attribute values share this pool, each cut to HT_ATTRIB_VALUE_MAX bytes so
// that one long value does not use it up.
char* attribAdd(HT_CONTEXT* ctx, const char* text, int len, int* stored)
{
    return poolAdd(ctx->attrib_data.buff, &ctx->attrib_data.current_pos, HT_ATTRIB_POOL, text, len,
                   HT_ATTRIB_VALUE_MAX, stored);
}

// Latin-1 of a UTF-8 text; characters beyond it become '?'.
void appendLatin1(std::string& out, const xmlChar* s, int len)
{
    // The step is the length announced by the lead byte, so i moves from character to character
    // and not from byte to byte.
    for (int i = 0; i < len;) {
        const unsigned c = s[i];
        unsigned cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        // Each following byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9. A sequence cut
        // off by the end of the text becomes 0x3F, a question mark, without reading past len.
        for (int k = 1; k < n; ++k) {
            cp = (i + k < len) ? (cp << 6) | (s[i + k] & 0x3F) : 0x3F;
        }
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
        i += n;
    }
}

// Null gives an empty string, so an attribute without a value can be handled like an empty one.
std::string latin1(const xmlChar* s)
{
    std::string out;
    if (s != nullptr) {
        appendLatin1(out, s, xmlStrlen(s));
    }
    return out;
}

// The state of one parse, handed to the callbacks as their user pointer. Text may arrive in
// several calls, so it collects in run until an element or comment ends it. The two U64 fields are
// stacks of one bit per open element, with the newest in bit 0: a FONT with a size holding one
// without gives binary 10, and the inner end reads the 0 first.
struct Parse {
    HT_CONTEXT* ctx = nullptr;
    htmlParserCtxtPtr parser = nullptr;
    std::string run;     // text gathered since the last element
    U64 impliedP = 0;    // per open P, deepest last: 1 when the parser made it
    int openP = 0;
    U64 fontPushed = 0;  // per open FONT, deepest last: 1 when it set a size
    int openFont = 0;
    int entityStep = 0;  // 1 after a lone "&", 2 after the name that follows
};

// ---------------------------------------------------------------------------
// The element list

HT_TAGDATA* addEntry(HT_CONTEXT* ctx, DISPLAY_FORMAT format)
{
    // While parsing, current_tag is the place to write next; afterwards it is the reader's cursor.
    // A full list gives null, and callers then drop the item and go on.
    HT_TAGLIST& list = ctx->tag_list;
    if (list.current_tag < 0 || list.current_tag >= HT_MAX_TAGS) {
        return nullptr;
    }
    HT_TAGDATA* e = &list.tag_data[list.current_tag++];
    *e = HT_TAGDATA{};
    e->tag_num = format;
    return e;
}

// A break that finds the list full is silently left out.
void addBreak(HT_CONTEXT* ctx) { addEntry(ctx, HT_ENTRY_BREAK); }

bool isBreakAt(const HT_CONTEXT* ctx, int index)
{
    // Before the first entry of a page counts as a break: a page does not
    // open with empty lines.
    return index < 0 || ctx->tag_list.tag_data[index].tag_num == HT_ENTRY_BREAK;
}

// The entry before index that takes part in the layout: comments take no
// room on the page, so they are looked past. -1 before the first.
int laidOutBefore(const HT_CONTEXT* ctx, int index)
{
    // Works on indices alone, so a negative index passes straight through and isBreakAt counts it
    // as a break.
    int i = index - 1;
    while (i >= 0 && ctx->tag_list.tag_data[i].tag_num == HT_ENTRY_COMMENT) {
        --i;
    }
    return i;
}

// The two entries before the next one become line breaks. A comment
// between them is looked past: otherwise it would count as text and add a
// blank line where the page has none.
void twoBreaks(HT_CONTEXT* ctx)
{
    // After text two breaks are added, after text and one BR only the missing one, and after two
    // breaks none. At the top of a page both places lie before the first entry, so nothing is
    // added.
    const int last = laidOutBefore(ctx, ctx->tag_list.current_tag);
    if (isBreakAt(ctx, last) && isBreakAt(ctx, laidOutBefore(ctx, last))) {
        return;
    }
    if (!isBreakAt(ctx, last)) {
        addBreak(ctx);
    }
    addBreak(ctx);
}

int level(const HT_CONTEXT* ctx) { return static_cast<int>(ctx->current_info.current_format & HT_LEVEL_MASK); }

void setLevel(HT_CONTEXT* ctx, int l)
{
    // Clamping here lets the callers step up or down without checking the ends: an end of SMALL at
    // level 6 asks for 7 and stays at 6.
    if (l < 1) {
        l = 1;
    } else if (l > 6) {
        l = 6;
    }
    DISPLAY_FORMAT& f = ctx->current_info.current_format;
    f = (f & ~HT_LEVEL_MASK) | static_cast<U32>(l);
}

void setAlignment(HT_CONTEXT* ctx, U32 a)
{
    // The old alignment must be cleared first, since it is a field of its own and or-ing two
    // values would mix them.
    DISPLAY_FORMAT& f = ctx->current_info.current_format;
    f = (f & ~HT_ALIGN_MASK) | a;
}

// The bit argument may hold several flags at once; the end of an anchor clears two in one call.
void setBit(HT_CONTEXT* ctx, U32 bit, bool on)
{
    DISPLAY_FORMAT& f = ctx->current_info.current_format;
    f = on ? (f | bit) : (f & ~bit);
}

// An anchor whose target cannot be kept (the attribute pool is full, or no
// memory for its value) is left out: its text stays on the page as plain
// text, and the page still loads.
void addAnchor(HT_CONTEXT* ctx, U32 bit, U32 mask, const xmlChar* value)
{
    HT_VALUE* v = static_cast<HT_VALUE*>(HTMemory_calloc(1, sizeof(HT_VALUE)));
    if (v == nullptr) {
        return;
    }
    // Null means that the attribute was written without a value; an empty value stays empty.
    const std::string text = value != nullptr ? latin1(value) : std::string(kMissingTarget);
    v->value = attribAdd(ctx, text.data(), static_cast<int>(text.size()), &v->len);
    if (v->value == nullptr) {
        HTMemory_free(v);
        return;
    }
    // Set only once the target is stored, so a failed anchor leaves the following text plain. The
    // flag then stays in the current format and marks the text entries up to the anchor's end.
    setBit(ctx, bit, true);
    // The entry itself carries the target and takes no room on the page; the visible words follow
    // as entries of their own.
    HT_TAGDATA* e = addEntry(ctx, ctx->current_info.current_format | HT_NOT_DISPLAYED);
    if (e == nullptr) {
        // With no entry to own it, the array would leak; the bytes taken from the pool stay used
        // until the next reset.
        HTMemory_free(v);
        return;
    }
    e->tag_value.attrib_data.attrib_values = v;
    e->tag_value.attrib_data.attributes = mask;
}

void addImage(HT_CONTEXT* ctx, const xmlChar** atts)
{
    HT_TAGDATA* e = addEntry(ctx, ctx->current_info.current_format | HT_IMAGE);
    if (e == nullptr) {
        return;
    }
    U32 mask = 0;
    // Two passes: the first finds which attributes are present, the second stores their values in
    // an array of just that size.
    const xmlChar* values[HT_IMG_ATTRIBUTES] = {};
    int count = 0;
    for (int i = 0; i < HT_IMG_ATTRIBUTES; ++i) {
        bool present = false;
        values[i] = attribute(atts, kImgAttributes[i], &present);
        // Presence counts, not the value, so a bare ISMAP sets its bit and takes an array place
        // with an empty text.
        if (present) {
            mask |= 1u << i;
            ++count;
        }
    }
    e->tag_value.attrib_data.attributes = mask;
    if (count == 0) {
        return;
    }
    HT_VALUE* array = static_cast<HT_VALUE*>(HTMemory_calloc(static_cast<size_t>(count), sizeof(HT_VALUE)));
    e->tag_value.attrib_data.attrib_values = array;
    if (array == nullptr) {
        // The mask must not promise values when there is no array to hold them.
        e->tag_value.attrib_data.attributes = 0;
        return;
    }
    // The values are packed in bit order. With only src and width present the mask is 0x10800, src
    // lies at 0 and width at 1. When the pool refuses a value its place stays null, yet k still
    // advances, so the later ones keep the position that attributeValue computes.
    int k = 0;
    for (int i = 0; i < HT_IMG_ATTRIBUTES; ++i) {
        if ((mask & (1u << i)) != 0) {
            const std::string text = latin1(values[i]);
            array[k].value = attribAdd(ctx, text.data(), static_cast<int>(text.size()), &array[k].len);
            ++k;
        }
    }
}

// The text rule for one gathered run.
void addText(HT_CONTEXT* ctx, const char* text, int len)
{
    // tag_bits selects the rule: 1 while inside TITLE, 2 once a title has been taken, 4 while
    // inside PRE. The title test comes first, so title text never reaches the page body.
    CURRENT_INFO& info = ctx->current_info;
    if ((info.tag_bits & 1u) != 0) {
        if ((info.tag_bits & 2u) != 0) {
            return;
        }
        // Marked before the value is stored, so only the first run of title text is tried, even if
        // storing it fails.
        info.tag_bits |= 2u;
        HT_VALUE* v = static_cast<HT_VALUE*>(HTMemory_calloc(1, sizeof(HT_VALUE)));
        if (v == nullptr) {
            return;
        }
        // The title is kept as an attribute value, in an array that ht_resetHTContext frees.
        v->value = attribAdd(ctx, text, len, &v->len);
        HT_TAGDATA* e = v->value != nullptr ? addEntry(ctx, HT_ENTRY_TITLE) : nullptr;
        if (e == nullptr) {
            HTMemory_free(v);
            return;
        }
        e->tag_value.attrib_data.attrib_values = v;
        return;
    }
    if ((info.tag_bits & 4u) != 0) {
        int start = 0;
        // Running to i == len handles the text after the last newline as a line too, but without a
        // break. "ab\n\ncd" gives the line "ab", two breaks and the line "cd".
        for (int i = 0; i <= len; ++i) {
            const bool lineEnd = i < len && text[i] == '\n';
            if (!lineEnd && i < len) {
                continue;
            }
            // The line without its control characters.
            std::string line;
            for (int k = start; k < i; ++k) {
                // Here control characters vanish and do not become a space, so a CR before the
                // newline leaves no trace, and neither does a tab.
                if (static_cast<unsigned char>(text[k]) >= 0x20) {
                    line += text[k];
                }
            }
            if (!line.empty()) {
                int stored = 0;
                char* v = textAdd(ctx, line.data(), static_cast<int>(line.size()), &stored);
                if (v != nullptr) {
                    HT_TAGDATA* e = addEntry(ctx, HT_ENTRY_PRE_LINE);
                    if (e != nullptr) {
                        e->tag_value.text_data = HT_VALUE{v, stored};
                    }
                }
            }
            if (lineEnd) {
                // Added for empty lines as well, which is how blank lines inside PRE keep their
                // height.
                addBreak(ctx);
            }
            start = i + 1;
        }
        return;
    }
    // A lone newline between two tags would otherwise become an entry holding one space.
    if (len <= 0 || (len == 1 && static_cast<unsigned char>(text[0]) < 0x20)) {
        return;
    }
    int stored = 0;
    char* v = textAdd(ctx, text, len, &stored);
    if (v == nullptr) {
        return; // the pool is full: no entry without its text
    }
    // The entry takes the format in force now, which is why the run has to be flushed before a tag
    // changes it.
    HT_TAGDATA* e = addEntry(ctx, info.current_format);
    if (e != nullptr) {
        e->tag_value.text_data = HT_VALUE{v, stored};
    }
}

void flushText(Parse* p)
{
    // A run of 10000 bytes goes in as 4096, 4096 and 1808. When the pool can no longer take a
    // piece, the ones before it are already stored.
    for (size_t at = 0; at < p->run.size(); at += kRunPiece) {
        const size_t n = std::min(kRunPiece, p->run.size() - at);
        addText(p->ctx, p->run.data() + at, static_cast<int>(n));
    }
    p->run.clear();
}

// True when the parser made the element it reports rather than read it: a
// start tag it read leaves it at the tag's closing '>' (or "/>").
bool parserMadeIt(const Parse* p)
{
    const xmlParserInputPtr in = p->parser != nullptr ? p->parser->input : nullptr;
    // Without a readable position there is no sign of a written tag, so the element counts as made
    // by the parser.
    if (in == nullptr || in->cur == nullptr || in->cur >= in->end) {
        return true;
    }
    return *in->cur != '>' && *in->cur != '/';
}

// Applies a start tag to the current format and adds the entries it calls for. onStart has flushed
// the text before it, so the change touches only what follows.
void beginElement(HT_CONTEXT* ctx, int el, const xmlChar** atts)
{
    bool present = false;
    switch (el) {
    case EL_A: {
        const xmlChar* href = attribute(atts, "href", &present);
        // href is looked at first: an anchor with both href and name becomes a link and its name
        // is not stored.
        if (present) {
            addAnchor(ctx, HT_HYPERLINK, 1u << HT_A_HREF, href);
            break;
        }
        const xmlChar* name = attribute(atts, "name", &present);
        if (present) {
            addAnchor(ctx, HT_BOOKMARK, 1u << HT_A_NAME, name);
        }
        break;
    }
    case EL_B:
        setBit(ctx, HT_BOLD, true);
        break;
    case EL_BIG:
        if (level(ctx) < 6) {
            setLevel(ctx, level(ctx) + 1);
        }
        break;
    case EL_BR:
        addBreak(ctx);
        break;
    case EL_CENTER:
        setAlignment(ctx, HT_ALIGN_CENTRE);
        addBreak(ctx);
        break;
    case EL_FONT: {
        const xmlChar* size = attribute(atts, "size", &present);
        if (!present) {
            break;
        }
        // The current level is the fallback for a size that is no number; "7" is clamped to 6 and
        // "0" to 1.
        int l = level(ctx);
        int n = 0;
        if (size != nullptr && std::sscanf(reinterpret_cast<const char*>(size), "%d", &n) == 1) {
            l = n < 1 ? 1 : (n > 6 ? 6 : n);
        }
        // Pushed even when the size could not be read, because onStart has noted this FONT as
        // having one and its end will pop a level.
        ht_formatStackPUSH(&ctx->format_stack, l, EL_FONT);
        setLevel(ctx, l);
        break;
    }
    case EL_I:
        setBit(ctx, HT_ITALIC, true);
        break;
    case EL_IMG:
        addImage(ctx, atts);
        break;
    case EL_P: {
        const xmlChar* align = attribute(atts, "align", &present);
        // Without an align value, or with an unknown one, the paragraph keeps the alignment
        // already in force, such as that of an enclosing CENTER.
        if (align != nullptr) {
            if (xmlStrcasecmp(align, BAD_CAST "center") == 0) {
                setAlignment(ctx, HT_ALIGN_CENTRE);
            } else if (xmlStrcasecmp(align, BAD_CAST "left") == 0 || xmlStrcasecmp(align, BAD_CAST "justify") == 0) {
                setAlignment(ctx, HT_ALIGN_LEFT);
            } else if (xmlStrcasecmp(align, BAD_CAST "right") == 0) {
                setAlignment(ctx, HT_ALIGN_RIGHT);
            }
        }
        twoBreaks(ctx);
        break;
    }
    case EL_PRE:
        setBit(ctx, HT_PREFORMATTED, true);
        // Switches addText to its line-by-line rule until the end of PRE.
        ctx->current_info.tag_bits |= 4u;
        break;
    case EL_SMALL:
        if (level(ctx) > 1) {
            setLevel(ctx, level(ctx) - 1);
        }
        break;
    case EL_STRIKE:
        setBit(ctx, HT_STRIKE, true);
        break;
    case EL_TITLE:
        ctx->current_info.tag_bits |= 1u;
        break;
    case EL_U:
        setBit(ctx, HT_UNDERLINE, true);
        break;
    default:
        if (isHeading(el)) {
            addBreak(ctx);
            // Turns the heading number into a font level: H1 gives 40 - 34 = 6, the largest, and
            // H6 gives 1.
            setLevel(ctx, 40 - el);
            ht_formatStackPUSH(&ctx->format_stack, 40 - el, el);
        }
        break;
    }
}

// Undoes what beginElement set. Levels set by FONT and headings come back from the format stack,
// while BIG and SMALL simply step the level by one.
void endElement(HT_CONTEXT* ctx, int el)
{
    int l = 0;
    switch (el) {
    case EL_A:
        // The end tag does not say whether the anchor was a link or a bookmark, so both flags go.
        setBit(ctx, HT_HYPERLINK | HT_BOOKMARK, false);
        break;
    case EL_B:
        setBit(ctx, HT_BOLD, false);
        break;
    case EL_BIG:
        setLevel(ctx, level(ctx) - 1);
        break;
    case EL_CENTER:
        addBreak(ctx);
        setAlignment(ctx, HT_ALIGN_LEFT);
        break;
    case EL_FONT:
        // The level that POP hands back is the one being left; PEEK then replaces it with the one
        // now on top. With 3 and 5 stacked, the end of the FONT removes 5 and returns to 3.
        ht_formatStackPOP(&ctx->format_stack, &l, EL_FONT);
        ht_formatStackPEEK(&ctx->format_stack, &l);
        setLevel(ctx, l);
        break;
    case EL_I:
        setBit(ctx, HT_ITALIC, false);
        break;
    case EL_P:
        setAlignment(ctx, HT_ALIGN_LEFT);
        twoBreaks(ctx);
        break;
    case EL_PRE:
        setBit(ctx, HT_PREFORMATTED, false);
        ctx->current_info.tag_bits &= ~4u;
        break;
    case EL_SMALL:
        setLevel(ctx, level(ctx) + 1);
        break;
    case EL_STRIKE:
        setBit(ctx, HT_STRIKE, false);
        break;
    case EL_TITLE:
        ctx->current_info.tag_bits &= ~1u;
        break;
    case EL_U:
        setBit(ctx, HT_UNDERLINE, false);
        break;
    default:
        if (isHeading(el)) {
            // The heading gets a line of its own: this break matches the one added at its start.
            addBreak(ctx);
            ht_formatStackPOP(&ctx->format_stack, &l, el);
            ht_formatStackPEEK(&ctx->format_stack, &l);
            setLevel(ctx, l);
        }
        break;
    }
}

// ---------------------------------------------------------------------------
// SAX callbacks

void onStart(void* user, const xmlChar* name, const xmlChar** atts)
{
    Parse* p = static_cast<Parse*>(user);
    // Has to come before anything else: the gathered text belongs to the format that was in force
    // before this tag.
    flushText(p);
    p->entityStep = 0;
    const int el = elementNumber(name);
    if (el == EL_P) {
        const bool made = parserMadeIt(p);
        // The bit is kept for onEnd, which cannot tell by itself whether a paragraph was written.
        // Past 64 open paragraphs only the count grows, so the bits of the outer ones are not
        // pushed out.
        if (p->openP < 64) {
            p->impliedP = (p->impliedP << 1) | (made ? 1u : 0u);
        }
        ++p->openP;
        // An implied paragraph is counted, so that its end finds its bit, but adds no breaks and
        // leaves the alignment alone.
        if (made) {
            return;
        }
    }
    if (el == EL_FONT) {
        bool present = false;
        // The same test as in beginElement, so that bits and pushed levels stay in step.
        attribute(atts, "size", &present);
        if (p->openFont < 64) {
            p->fontPushed = (p->fontPushed << 1) | (present ? 1u : 0u);
        }
        ++p->openFont;
    }
    if (el >= 0) {
        beginElement(p->ctx, el, atts);
    }
}

void onEnd(void* user, const xmlChar* name)
{
    Parse* p = static_cast<Parse*>(user);
    flushText(p);
    p->entityStep = 0;
    const int el = elementNumber(name);
    if (el == EL_BR || el == EL_IMG) {
        return;
    }
    if (el == EL_P && p->openP > 0) {
        --p->openP;
        bool made = false;
        // After the decrement, a count below 64 means that this paragraph did store a bit; a
        // deeper one stored none and is treated as written.
        if (p->openP < 64) {
            made = (p->impliedP & 1u) != 0;
            p->impliedP >>= 1;
        }
        if (made) {
            return;
        }
    }
    if (el == EL_FONT && p->openFont > 0) {
        // A FONT without a size pushed no level, so its end pops none.
        --p->openFont;
        // A FONT nested too deep to have a bit is taken to have pushed a level.
        bool pushed = true;
        if (p->openFont < 64) {
            pushed = (p->fontPushed & 1u) != 0;
            p->fontPushed >>= 1;
        }
        if (!pushed) {
            return;
        }
    }
    if (el >= 0) {
        endElement(p->ctx, el);
    }
}

// ASCII letters and digits only; anything else ends the search for an entity name.
bool isNameChar(xmlChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void onCharacters(void* user, const xmlChar* ch, int len)
{
    Parse* p = static_cast<Parse*>(user);
    // An entity the parser does not know comes as "&", its name, then the
    // text from its ';' on: the entity is kept as "&" and its name.
    const int step = p->entityStep;
    // Cleared on each call, so the sequence counts only when its parts arrive in directly
    // successive calls.
    p->entityStep = 0;
    // An unknown &foo; followed by " bar" comes as "&", "foo" and "; bar". The steps go 1, 2, and
    // then the semicolon is dropped, leaving "&foo bar".
    if (len == 1 && ch[0] == '&') {
        p->entityStep = 1;
    } else if (step == 1 && len > 0) {
        bool name = true;
        for (int i = 0; i < len && name; ++i) {
            name = isNameChar(ch[i]);
        }
        p->entityStep = name ? 2 : 0;
    } else if (step == 2 && len > 0 && ch[0] == ';') {
        ++ch;
        --len;
    }
    // More than the pool holds is never stored; stop gathering there.
    if (p->run.size() < static_cast<size_t>(HT_TEXT_POOL) * 2) {
        // The limit is tested before appending, so the run may pass it by the length of one call's
        // text.
        appendLatin1(p->run, ch, len);
    }
}

void onComment(void* user, const xmlChar* value)
{
    Parse* p = static_cast<Parse*>(user);
    // Flushing first keeps the comment at its place among the text entries.
    flushText(p);
    const std::string text = latin1(value);
    int stored = 0;
    // The characters lie in the attribute pool, but the entry refers to them as text_data. It
    // therefore owns no array, and hasAttribArray must not report it.
    char* v = attribAdd(p->ctx, text.data(), static_cast<int>(text.size()), &stored);
    if (v == nullptr) {
        return;
    }
    HT_TAGDATA* e = addEntry(p->ctx, HT_ENTRY_COMMENT);
    if (e != nullptr) {
        e->tag_value.text_data = HT_VALUE{v, stored};
    }
}

// Receives the bodies of scripts and styles and drops them, so they do not show as page text.
void onIgnored(void*, const xmlChar*, int) {}

// Swallows the parser's warnings and errors; a malformed page is read as far as the parser can
// follow it.
void onMessage(void*, const char*, ...) {}

// Tells which entries own an allocated value array, as made by addAnchor, addImage and the title
// rule. The reset frees by this answer and the text getters refuse by it, so a new kind of entry
// with an array has to be added here. Linked text has the link flag too but is displayed, and so
// does not count.
bool hasAttribArray(DISPLAY_FORMAT f)
{
    const bool anchor = (f & HT_NOT_DISPLAYED) != 0 && (f & (HT_HYPERLINK | HT_BOOKMARK)) != 0;
    const bool image = (f & HT_IMAGE) != 0 && (f & HT_NOT_DISPLAYED) == 0;
    return anchor || image || f == HT_ENTRY_TITLE;
}

// The flag for not displayed separates the entry holding the target from the link's visible text.
bool isAnchor(DISPLAY_FORMAT f)
{
    return (f & HT_NOT_DISPLAYED) != 0 && (f & (HT_HYPERLINK | HT_BOOKMARK)) != 0;
}

// The entry under the cursor, or null for an empty page or a cursor outside the list; the getters
// below go through this check.
const HT_TAGDATA* current(const HT_CONTEXT* ctx)
{
    if (ctx == nullptr) {
        return nullptr;
    }
    const int i = ctx->tag_list.current_tag;
    if (i < 0 || i >= ctx->tag_list.last_tag || i >= HT_MAX_TAGS) {
        return nullptr;
    }
    return &ctx->tag_list.tag_data[i];
}

// The value of attribute bit of an entry's attribute mask, or null.
const HT_VALUE* attributeValue(const HT_TAGDATA* e, int bit)
{
    const HT_ATTRIB_DATA& a = e->tag_value.attrib_data;
    if ((a.attributes & (1u << bit)) == 0 || a.attrib_values == nullptr) {
        return nullptr;
    }
    // The number of set bits below the wanted one is its place in the packed array. For the mask
    // 0x10800, bit 16 has one set bit below it and reads place 1, bit 11 has none and reads place
    // 0.
    return &a.attrib_values[__builtin_popcount(a.attributes & ((1u << bit) - 1u))];
}

const HT_VALUE* imageAttribute(const HT_CONTEXT* ctx, int bit)
{
    const HT_TAGDATA* e = current(ctx);
    if (e == nullptr || (e->tag_num & HT_IMAGE) == 0 || (e->tag_num & HT_NOT_DISPLAYED) != 0) {
        return nullptr;
    }
    return attributeValue(e, bit);
}

// A dimension attribute read through a bounded copy; -1 when absent,
// empty or negative.
int dimension(const HT_VALUE* v)
{
    if (v == nullptr || v->value == nullptr || v->len <= 0) {
        return -1;
    }
    // Pool text has no terminator, and strtol on the pool itself could run on into the next value.
    // At most 55 bytes are copied, leaving room for the NUL.
    char buf[56];
    const int n = v->len < static_cast<int>(sizeof buf) - 1 ? v->len : static_cast<int>(sizeof buf) - 1;
    std::memcpy(buf, v->value, static_cast<size_t>(n));
    buf[n] = '\0';
    // Reads the leading digits only: "50%" gives 50, and a text without digits gives 0.
    const long d = std::strtol(buf, nullptr, 10);
    if (d < 0) {
        return -1;
    }
    return d > 0x7FFF ? 0x7FFF : static_cast<int>(d);
}

} // namespace

// ---------------------------------------------------------------------------
// Public calls

void ht_initHTML(void)
{
    xmlInitParser();
    g_started = true;
}

// Only the flag is dropped; the XML library stays initialised.
void ht_shutdownHTML(void) { g_started = false; }

// Nothing to do here: the value arrays are released by ht_resetHTContext.
void ht_garbageCollect(void) {}

int ht_isHTMLStarted(void) { return g_started ? 1 : 0; }

// Prepares a context without looking at its old content and frees nothing. A context that already
// holds a parsed page needs ht_resetHTContext, or its value arrays are lost.
void ht_initHTContext(HT_CONTEXT* ctx)
{
    if (ctx == nullptr) {
        return;
    }
    ctx->text_data.current_pos = 0;
    ctx->attrib_data.current_pos = 0;
    for (HT_TAGDATA& e : ctx->tag_list.tag_data) {
        e = HT_TAGDATA{};
    }
    ctx->tag_list.last_tag = 0;
    ctx->tag_list.current_tag = 0;
}

// Empties a context after a parse and releases its value arrays. It visits the first last_tag
// entries, a count that is set when parsing ends.
void ht_resetHTContext(HT_CONTEXT* ctx)
{
    if (ctx == nullptr) {
        return;
    }
    const int n = ctx->tag_list.last_tag < HT_MAX_TAGS ? ctx->tag_list.last_tag : HT_MAX_TAGS;
    for (int i = 0; i < n; ++i) {
        HT_TAGDATA& e = ctx->tag_list.tag_data[i];
        // The decision rests on tag_num, so the array must be freed before the entry is cleared.
        if (hasAttribArray(e.tag_num)) {
            HTMemory_free(e.tag_value.attrib_data.attrib_values);
        }
        e = HT_TAGDATA{};
    }
    ctx->text_data.current_pos = 0;
    ctx->attrib_data.current_pos = 0;
    ctx->tag_list.last_tag = 0;
    ctx->tag_list.current_tag = 0;
}

int ht_parseFile(const char* url, HT_CONTEXT* ctx) { return ht_parseFileInBlocks(url, ctx, HT_BLOCK_BYTES); }

// Parses the file behind url into ctx and leaves the cursor on the first entry. Entries are added
// from current_tag on, so the context must have been initialised or reset before. The result is 0
// for null arguments, a url that is too long or one without a local name; a file that cannot be
// opened still gives 1, with no entries added.
int ht_parseFileInBlocks(const char* url, HT_CONTEXT* ctx, unsigned blockBytes)
{
    if (url == nullptr || ctx == nullptr || std::strlen(url) >= static_cast<size_t>(HT_URL_BYTES)) {
        return 0;
    }
    // The block buffer below has HT_BLOCK_BYTES bytes, so larger requests are cut to that; 0 also
    // selects the full size.
    if (blockBytes < 1 || blockBytes > HT_BLOCK_BYTES) {
        blockBytes = HT_BLOCK_BYTES;
    }
    // Level 3 must match the bottom entry of ht_initFormatStack, to which text returns after the
    // last FONT or heading ends.
    ctx->current_info.current_format = HT_ALIGN_LEFT | 3u;
    ctx->current_info.tag_bits = 0;
    ht_initFormatStack(&ctx->format_stack);
    char* local = HTWWWToLocal(url, nullptr, nullptr);
    if (local == nullptr) {
        return 0;
    }
    // Clearing the whole field first removes an older, longer url and leaves the copied one
    // terminated.
    std::memset(ctx->url, 0, sizeof ctx->url);
    std::memcpy(ctx->url, url, std::strlen(url));

    HT_FILE file{};
    if (pb_fileopen(local, &file) == 0) {
        Parse p;
        p.ctx = ctx;
        htmlSAXHandler sax{};
        sax.startElement = onStart;
        sax.endElement = onEnd;
        sax.characters = onCharacters;
        // White space that the parser thinks ignorable is gathered like other text, so the gaps
        // between elements are not lost.
        sax.ignorableWhitespace = onCharacters;
        sax.cdataBlock = onIgnored; // script and style bodies
        sax.comment = onComment;
        sax.warning = onMessage;
        sax.error = onMessage;
        sax.fatalError = onMessage;
        // The encoding is given, so the parser need not guess it. It still reports text as UTF-8,
        // which is why the callbacks convert back to Latin-1.
        p.parser = htmlCreatePushParserCtxt(&sax, &p, nullptr, 0, local, XML_CHAR_ENCODING_8859_1);
        if (p.parser != nullptr) {
            htmlCtxtUseOptions(p.parser, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
            char block[HT_BLOCK_BYTES];
            for (;;) {
                // n goes in as the room in the block and comes back as the bytes read, so it must
                // be set again each round; 0 ends the loop.
                unsigned n = blockBytes;
                pb_readblock(block, &n, &file);
                if (n == 0) {
                    break;
                }
                htmlParseChunk(p.parser, block, static_cast<int>(n), 0);
            }
            // The terminating call lets the parser finish what it still holds and end the open
            // elements; the flush after it stores text that no tag followed.
            htmlParseChunk(p.parser, nullptr, 0, 1);
            flushText(&p);
            // Freeing the parser context does not free its document, so that has to be done
            // separately.
            if (p.parser->myDoc != nullptr) {
                xmlFreeDoc(p.parser->myDoc);
            }
            htmlFreeParserCtxt(p.parser);
        }
        pb_fileclose(&file);
    }
    HTMemory_free(local);
    // The write position becomes the number of entries, and the cursor returns to the start for
    // the reader.
    ctx->tag_list.last_tag = ctx->tag_list.current_tag;
    ctx->tag_list.current_tag = 0;
    return 1;
}

int ht_gotoFirstElement(HT_CONTEXT* ctx)
{
    if (ctx == nullptr) {
        return 0;
    }
    ctx->tag_list.current_tag = 0;
    return 1;
}

int ht_gotoNextElement(HT_CONTEXT* ctx)
{
    // On the last entry the cursor stays where it is, so a loop can stop on 0 and still read that
    // entry.
    if (ctx == nullptr || ctx->tag_list.current_tag + 1 >= ctx->tag_list.last_tag) {
        return 0;
    }
    ++ctx->tag_list.current_tag;
    return 1;
}

int ht_gotoPrevElement(HT_CONTEXT* ctx)
{
    if (ctx == nullptr || ctx->tag_list.current_tag <= 0) {
        return 0;
    }
    --ctx->tag_list.current_tag;
    return 1;
}

int ht_gotoLastElement(HT_CONTEXT* ctx)
{
    if (ctx == nullptr) {
        return 0;
    }
    // On an empty page this gives -1, which current() answers with null.
    ctx->tag_list.current_tag = ctx->tag_list.last_tag - 1;
    return 1;
}

int ht_getCurrentElementIndex(const HT_CONTEXT* ctx)
{
    return current(ctx) != nullptr ? ctx->tag_list.current_tag : -1;
}

DISPLAY_FORMAT ht_getCurrentElement(const HT_CONTEXT* ctx)
{
    const HT_TAGDATA* e = current(ctx);
    // 0 means no entry; ht_isDisplayableElement rejects it for that reason.
    return e != nullptr ? e->tag_num : 0;
}

// Null for entries with a value array, whose content is reached through the link and image
// getters. The text is not terminated and must be read with the length from
// ht_getCurrentElementTextLen.
char* ht_getCurrentElementText(const HT_CONTEXT* ctx)
{
    const HT_TAGDATA* e = current(ctx);
    if (e == nullptr || hasAttribArray(e->tag_num)) {
        return nullptr;
    }
    return e->tag_value.text_data.value;
}

int ht_getCurrentElementTextLen(const HT_CONTEXT* ctx)
{
    const HT_TAGDATA* e = current(ctx);
    if (e == nullptr || hasAttribArray(e->tag_num)) {
        return 0;
    }
    return e->tag_value.text_data.len;
}

// An anchor stores a single value, so no index is needed; the mask says whether it is a link
// target or a bookmark name, and asking for the other kind gives null.
static const HT_VALUE* anchorValue(const HT_CONTEXT* ctx, int bit)
{
    const HT_TAGDATA* e = current(ctx);
    if (e == nullptr || !isAnchor(e->tag_num)) {
        return nullptr;
    }
    const HT_ATTRIB_DATA& a = e->tag_value.attrib_data;
    return (a.attributes & (1u << bit)) != 0 ? a.attrib_values : nullptr;
}

char* ht_getCurrentElementHLink(const HT_CONTEXT* ctx)
{
    const HT_VALUE* v = anchorValue(ctx, HT_A_HREF);
    return v != nullptr ? v->value : nullptr;
}

int ht_getCurrentElementHLinkLen(const HT_CONTEXT* ctx)
{
    const HT_VALUE* v = anchorValue(ctx, HT_A_HREF);
    return v != nullptr ? v->len : 0;
}

char* ht_getCurrentElementBMark(const HT_CONTEXT* ctx)
{
    const HT_VALUE* v = anchorValue(ctx, HT_A_NAME);
    return v != nullptr ? v->value : nullptr;
}

int ht_getCurrentElementBmarkLen(const HT_CONTEXT* ctx)
{
    const HT_VALUE* v = anchorValue(ctx, HT_A_NAME);
    return v != nullptr ? v->len : 0;
}

const unsigned char* ht_getCurrentURL(const HT_CONTEXT* ctx) { return ctx != nullptr ? ctx->url : nullptr; }

char* ht_getCurrentImageSrcTxt(const HT_CONTEXT* ctx)
{
    const HT_VALUE* v = imageAttribute(ctx, HT_IMG_SRC);
    return v != nullptr ? v->value : nullptr;
}

// -1 means that there is no such attribute, while 0 means one that is empty or found no room in
// the pool. The link and bookmark lengths give 0 in both cases.
int ht_getCurrentImageSrcTxtLen(const HT_CONTEXT* ctx)
{
    const HT_VALUE* v = imageAttribute(ctx, HT_IMG_SRC);
    return v != nullptr ? v->len : -1;
}

char* ht_getCurrentImageAltTxt(const HT_CONTEXT* ctx)
{
    const HT_VALUE* v = imageAttribute(ctx, HT_IMG_ALT);
    return v != nullptr ? v->value : nullptr;
}

int ht_getCurrentImageAltTxtLen(const HT_CONTEXT* ctx)
{
    const HT_VALUE* v = imageAttribute(ctx, HT_IMG_ALT);
    return v != nullptr ? v->len : -1;
}

// A single given dimension serves for both sides: width 40 without a height gives 40 x 40. With
// neither, both are -1.
void ht_getCurrentImageDim(const HT_CONTEXT* ctx, int* width, int* height)
{
    int w = dimension(imageAttribute(ctx, HT_IMG_WIDTH));
    int h = dimension(imageAttribute(ctx, HT_IMG_HEIGHT));
    if (w < 0) {
        w = h;
    } else if (h < 0) {
        h = w;
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
}

int ht_getFontLevel(DISPLAY_FORMAT f)
{
    const int l = static_cast<int>(f & HT_LEVEL_MASK);
    // A format without a level, such as the 0 of a missing entry, reads as level 1.
    return l < 1 ? 1 : (l > 6 ? 6 : l);
}

int ht_isComment(DISPLAY_FORMAT f) { return (f & HT_COMMENT) != 0; }
int ht_isStrikeThrough(DISPLAY_FORMAT f) { return (f & HT_STRIKE) != 0; }
int ht_isPreFormattedText(DISPLAY_FORMAT f) { return (f & HT_PREFORMATTED) != 0; }
int ht_isDisplayableElement(DISPLAY_FORMAT f) { return f != 0 && (f & HT_NOT_DISPLAYED) == 0; }
int ht_isLineBreak(DISPLAY_FORMAT f) { return (f & HT_LINE_BREAK) != 0; }
int ht_isImageElement(DISPLAY_FORMAT f) { return (f & HT_IMAGE) != 0; }
int ht_isHyperLink(DISPLAY_FORMAT f) { return (f & HT_HYPERLINK) != 0; }
int ht_isUnderLine(DISPLAY_FORMAT f) { return (f & HT_UNDERLINE) != 0; }
int ht_isFontItalic(DISPLAY_FORMAT f) { return (f & HT_ITALIC) != 0; }
int ht_isFontBold(DISPLAY_FORMAT f) { return (f & HT_BOLD) != 0; }
// The bits are returned in place, to be compared with the HT_ALIGN_ constants.
U32 ht_getFontAlignment(DISPLAY_FORMAT f) { return f & HT_ALIGN_MASK; }

void ht_initFormatStack(FORMAT_STACK* stack)
{
    if (stack == nullptr) {
        return;
    }
    // The bottom entry is the normal text level, so top, which counts the entries, begins at 1.
    stack->stack[0] = 3;
    stack->top = 1;
    stack->size = HT_FORMAT_STACK;
}

int ht_formatStackPUSH(FORMAT_STACK* stack, int level, int element)
{
    if (stack == nullptr || stack->top < 0 || stack->top >= HT_FORMAT_STACK) {
        return 0;
    }
    // The low byte holds the level and 0x200 marks a heading, so an H1 is stored as 0x206. The
    // mark lets POP tell headings from FONT levels.
    stack->stack[stack->top++] = (static_cast<U32>(level) & 0xFFu) | (isHeading(element) ? 0x200u : 0u);
    return 1;
}

int ht_formatStackPEEK(const FORMAT_STACK* stack, int* level)
{
    // The normal level also answers for an empty or missing stack.
    int l = 3;
    if (stack != nullptr && stack->top > 0 && stack->top <= HT_FORMAT_STACK) {
        l = static_cast<int>(stack->stack[stack->top - 1] & 0xFFu);
    }
    if (level != nullptr) {
        *level = l;
    }
    return 1;
}

// Removes the newest entry of the same kind as element, heading or not, which need not be the top
// one. *level still receives the top entry's level, so callers ask PEEK for the level to go on
// with.
int ht_formatStackPOP(FORMAT_STACK* stack, int* level, int element)
{
    if (stack == nullptr || stack->top <= 0 || stack->top > HT_FORMAT_STACK) {
        return 0;
    }
    if (level != nullptr) {
        *level = static_cast<int>(stack->stack[stack->top - 1] & 0xFFu);
    }
    const bool heading = isHeading(element);
    for (int i = stack->top - 1; i >= 0; --i) {
        if (((stack->stack[i] & 0x200u) != 0) == heading) {
            // Closes the gap when tags end out of order: with 3, 0x206 and 2 stacked, the end of
            // the heading leaves 3 and 2, and the FONT level stays in force.
            for (int k = i; k + 1 < stack->top; ++k) {
                stack->stack[k] = stack->stack[k + 1];
            }
            --stack->top;
            break;
        }
    }
    return 1;
}
