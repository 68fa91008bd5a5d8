// Bitmap fonts and text drawing.
#include "lake_chart/text_images.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/fixed_point.h"
#include "lake_chart/palette.h"

#include "kernel/l_root.h"
#include "kernel/linux_fs.h"
#include "kernel/lm_log.h"

#include <cstdio>
#include <cstring>
#include <limits.h>

namespace {

// The folder and name are joined with nothing between them, so a folder must bring its own
// trailing slash; a null folder leaves the name alone. The caller owns the returned handle, which
// is null when the open fails.
FILE* openIn(const char* folder, const char* name)
{
    char unit[300];
    snprintf(unit, sizeof unit, "%s%s", folder != nullptr ? folder : "", name);
    char host[PATH_MAX];
    L_ROOT_pcResolve(unit, host, sizeof host);
    return fopen(host, "rb");
}

// Reads little-endian at any alignment. The bytes are widened to unsigned first, so that shifting
// a top byte of 128 or more cannot overflow a signed int.
S32 s32At(const U8* p) { return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24); }

// Leaves the slots as they are: readers must test glyphs through TextImagesAreValid before they
// use a slot.
void freeGlyphs(TextImages* s)
{
    if (s->glyphs != nullptr)
        cl_free(s->glyphs);
    s->glyphs = nullptr;
    s->glyphLen = 0;
    s->loadedSize = 0;
}

void freeList(TextImages* s)
{
    if (s->list != nullptr)
        cl_free(s->list);
    s->list = nullptr;
    s->nList = 0;
}

// Space (32) gives slot 2, 'A' (65) slot 35 and 127 slot 97. The unsigned parameter sends bytes
// from 128 up to slot 1 instead of making them negative.
int slotOf(unsigned char c) { return c >= 32 && c <= 127 ? c - 30 : 1; }

// Releases what the caller holds, null standing for what it doesn't, and hands the code back so
// that a load step can log, clean up and return in one statement.
int fail(FILE* f, U8* buffer, int code, const char* file, const char* why)
{
    if (f != nullptr)
        LS_fclose(f);
    if (buffer != nullptr)
        cl_free(buffer);
    log_me("lake chart: font file %s: %s", file, why);
    return code;
}

// Clips to the image, so callers may pass places that a rotation or a halo pushed outside it. Rows
// are stored without padding.
void setPixel(ClImage* b, int x, int row, int index)
{
    if (x >= 0 && row >= 0 && x < b->iWidth && row < b->iHeight)
        b->pData[(size_t)row * b->iWidth + x] = (U8)index;
}

} // namespace

int TextImagesAreValid(const TextImages* state) { return state != nullptr && state->glyphs != nullptr ? 1 : 0; }

void TextImagesDestroy(TextImages* state)
{
    freeGlyphs(state);
    freeList(state);
}

// The state is wiped without being freed, so one that already holds fonts must be destroyed first.
// After any failure it is empty again and owns nothing.
int TextImagesInit(TextImages* state, const char* folder, int size)
{
    memset(state, 0, sizeof *state);
    FILE* f = openIn(folder, "fonts.txt");
    if (f == nullptr)
        return 7;
    if (fseek(f, 0, SEEK_END) != 0) {
        LS_fclose(f);
        return 7;
    }
    const long len = ftell(f);
    if (len <= 0) {
        LS_fclose(f);
        return len == 0 ? 9 : 7;
    }
    char* text = (char*)cl_malloc((U32)len + 1);
    if (text == nullptr) {
        LS_fclose(f);
        return 6;
    }
    if (fseek(f, 0, SEEK_SET) != 0 || fread(text, 1, (size_t)len, f) != (size_t)len) {
        LS_fclose(f);
        cl_free(text);
        return 7;
    }
    LS_fclose(f);
    text[len] = '\0';
    // A newline that ends the file starts no further line: "a\nb" and "a\nb\n" both count 2. A
    // blank line in between does count, and then fails to parse.
    int lines = 1;
    for (long i = 0; i < len; ++i)
        if (text[i] == '\n' && i + 1 < len)
            ++lines;
    state->list = (FontListEntry*)cl_malloc((U32)(sizeof(FontListEntry) * (size_t)lines));
    if (state->list == nullptr) {
        cl_free(text);
        return 12;
    }
    int result = 0;
    char* line = text;
    for (int i = 0; i < lines; ++i) {
        char* end = strchr(line, '\n');
        if (end != nullptr)
            *end = '\0';
        long sz = 0;
        char name[128] = {};
        // "12, a.fnt" gives 12 and "a.fnt". The name stops at white space, which also drops a
        // carriage return, and 127 characters leave room for the terminator.
        if (sscanf(line, "%ld ,%127s", &sz, name) != 2) {
            log_me("lake chart: font list line %d does not parse", i + 1);
            result = 10;
            break;
        }
        state->list[i].size = (S32)sz;
        memcpy(state->list[i].file, name, sizeof name);
        state->nList = i + 1;
        line = end != nullptr ? end + 1 : line + strlen(line);
    }
    cl_free(text);
    if (result == 0)
        result = TextChangeFontSize(state, folder, size);
    if (result != 0)
        TextImagesDestroy(state);
    return result;
}

// The old glyphs go before the new ones are read, so a failure leaves no font loaded, but the list
// stays and another size can still be tried.
int TextChangeFontSize(TextImages* state, const char* folder, int size)
{
    if (state->glyphs != nullptr && size == state->loadedSize)
        return 0;
    freeGlyphs(state);
    const FontListEntry* e = nullptr;
    // The first entry wins when a size is listed twice.
    for (int i = 0; i < state->nList && e == nullptr; ++i)
        if (state->list[i].size == size)
            e = &state->list[i];
    if (e == nullptr)
        return 8;
    FILE* f = openIn(folder, e->file);
    if (f == nullptr)
        return fail(nullptr, nullptr, 7, e->file, "missing");
    U8 word[4];
    if (fread(word, 1, 4, f) != 4)
        return fail(f, nullptr, 7, e->file, "no length");
    // The length word counts the bytes after it: a glyph count, 16 header bytes per glyph, then
    // the bitmaps. Refusing less than 4 also stops negative lengths before the unsigned casts.
    const S32 L = s32At(word);
    if (L < 4)
        return fail(f, nullptr, 7, e->file, "length below its glyph count");
    U8* buffer = (U8*)cl_malloc((U32)L);
    if (buffer == nullptr) {
        LS_fclose(f);
        return 6;
    }
    if (fread(buffer, 1, (size_t)L, f) != (size_t)L)
        return fail(f, buffer, 7, e->file, "cut short");
    LS_fclose(f);
    const S32 n = s32At(buffer);
    // Multiplied in 64 bits, so a huge count cannot wrap past the test. A length of 100 allows at
    // most 6 glyphs, as 96 / 16 = 6.
    if (n < 0 || (S64)n * 16 > (S64)L - 4)
        return fail(nullptr, buffer, 7, e->file, "glyph headers pass its length");
    const S64 bitmapsAt = 4 + (S64)n * 16; // within the buffer
    const S64 bitmapsLen = (S64)L - bitmapsAt;
    memset(state->slots, 0, sizeof state->slots);
    for (S32 i = 0; i < n; ++i) {
        const U8* h = buffer + 4 + (size_t)i * 16;
        const S32 code = s32At(h), offset = s32At(h + 4), w = s32At(h + 8), ht = s32At(h + 12);
        // Offsets in the file count from its start, past two 4-byte words and the headers. With 2
        // glyphs the first bitmap byte has offset 40, which becomes 0 here.
        const S64 rel = (S64)offset - 16 * (S64)n - 8;
        // Each size on its own too: a glyph of no width has no pixels, but
        // its height still sets the lines a text is drawn in, row by row.
        if (w < 0 || ht < 0 || w > bitmapsLen || ht > bitmapsLen || rel < 0 || rel + (S64)w * ht > bitmapsLen) {
            memset(state->slots, 0, sizeof state->slots);
            return fail(nullptr, buffer, 7, e->file, "a glyph passes its length");
        }
        // Same mapping as slotOf, which must stay in step. Codes outside 32..127 share slot 1,
        // where the last one read stays.
        GlyphSlot& s = state->slots[code >= 32 && code <= 127 ? code - 30 : 1];
        s = GlyphSlot{code, (S32)rel, w, ht};
    }
    // At least one byte, because a non-null pointer is what marks a font as loaded, even one
    // without pixels.
    U8* glyphs = (U8*)cl_malloc(bitmapsLen > 0 ? (U32)bitmapsLen : 1);
    if (glyphs == nullptr) {
        cl_free(buffer);
        memset(state->slots, 0, sizeof state->slots);
        return 6;
    }
    if (bitmapsLen > 0)
        memcpy(glyphs, buffer + bitmapsAt, (size_t)bitmapsLen);
    cl_free(buffer);
    state->glyphs = glyphs;
    state->glyphLen = (U32)bitmapsLen;
    state->loadedSize = (U8)size;
    return 0;
}

void DrawText(const TextImages* state, int pivotX, int pivotY, ClImage* bitmap, int x, int y, int angle,
              const char* text, int length, int colourIndex)
{
    if (!TextImagesAreValid(state) || bitmap->pData == nullptr)
        return;
    // Degrees to radians in 1/256 steps, 804 / 256 standing for pi: 90 gives 128, then 402, about
    // 1.57.
    const int a = angle * 256 / 180 * 804 / 256;
    const S64 c = FxCos(a), s = FxSin(a);
    int base = y;
    int i = 0;
    while (i < length) {
        int lineEnd = i, lineHeight = 0;
        while (lineEnd < length && text[lineEnd] != '\n') {
            const GlyphSlot& g = state->slots[slotOf((unsigned char)text[lineEnd])];
            if (g.code != 0 && g.height > lineHeight)
                lineHeight = g.height;
            ++lineEnd;
        }
        base -= lineHeight;
        int px = x;
        for (; i < lineEnd; ++i) {
            const GlyphSlot& g = state->slots[slotOf((unsigned char)text[i])];
            if (g.code == 0)
                continue;
            const U8* glyph = state->glyphs + g.offset;
            for (int r = 0; r < g.height; ++r)
                for (int col = 0; col < g.width; ++col) {
                    // A zero byte is ink; others leave the image untouched.
                    if (glyph[(size_t)r * g.width + col] != 0)
                        continue;
                    const int gx = px + col, gy = base + r;
                    if (angle == 0) {
                        setPixel(bitmap, gx, gy, colourIndex);
                        continue;
                    }
                    const S64 dx = gx - pivotX, dy = gy - pivotY;
                    const S64 fx = (S64)pivotX * 256 + dx * c - dy * s + 128;
                    const S64 fy = (S64)pivotY * 256 + dx * s + dy * c + 128;
                    const int ix = (int)(fx >> 8), iy = (int)(fy >> 8);
                    // A rotated pixel may also mark its right and upper neighbours, which covers
                    // gaps between turned pixels. At x = 10.25, fx is 2624 + 128 = 2752: column 10
                    // with remainder 192, so column 11 is set too.
                    const bool right = (fx & 255) >= 128, up = (fy & 255) >= 128;
                    setPixel(bitmap, ix, iy, colourIndex);
                    if (right)
                        setPixel(bitmap, ix + 1, iy, colourIndex);
                    if (up)
                        setPixel(bitmap, ix, iy + 1, colourIndex);
                    if (right && up)
                        setPixel(bitmap, ix + 1, iy + 1, colourIndex);
                }
            px += g.width;
        }
        // Steps over the newline; without this the outer loop would never advance.
        if (i < length && text[i] == '\n')
            ++i;
    }
}

int TextRender(TextImages* state, ClImage* bitmap, const char* text, int length, int centre, int x, int y,
               int angle, int size, U32 textColour, U32 haloColour)
{
    (void)size;
    if (!TextImagesAreValid(state) || text == nullptr)
        return 0;
    int index = 0;
    PaletteColorAdd(&bitmap->palette, textColour, &index);
    int H = 0, W = 0, lineW = 0, lineH = 0;
    // Runs one step past the text to close the last line; testing i == length first keeps
    // text[length] unread, so no terminator is needed.
    for (int i = 0; i <= length; ++i) {
        if (i == length || text[i] == '\n') {
            H += lineH;
            if (lineW > W)
                W = lineW;
            lineW = lineH = 0;
            continue;
        }
        const GlyphSlot& g = state->slots[slotOf((unsigned char)text[i])];
        if (g.code == 0)
            continue;
        lineW += g.width;
        if (g.height > lineH)
            lineH = g.height;
    }
    // Centring goes by the widest line, and all lines start at the same x0.
    const int x0 = centre ? x - W / 2 : x;
    // Turns y from the top into a row from the bottom, then raises it by half the height. With
    // height 200, y = 50 and H = 20 this is 160, so the text fills rows 140 to 159 around 150.
    const int y0 = (bitmap->iHeight - y) + H / 2;
    const int pivotY = bitmap->iHeight - y;
    if (haloColour != 0) {
        int halo = 0;
        PaletteColorAdd(&bitmap->palette, haloColour, &halo);
        const int off[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        // The halo is four shifted copies turned about the same pivot as the text, and drawn first
        // so that the text covers their middle.
        for (const auto& o : off)
            DrawText(state, x, pivotY, bitmap, x0 + o[0], y0 + o[1], angle, text, length, halo);
    }
    DrawText(state, x, pivotY, bitmap, x0, y0, angle, text, length, index);
    return 1;
}
