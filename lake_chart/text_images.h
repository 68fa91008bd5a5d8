// Bitmap-font text of lake-chart views: the card's font list
// ("fonts.txt", one font file per size), one size loaded at a time, and
// texts drawn straight or rotated, with a halo, into 8-bit images.
#pragma once

#include "lake_chart/bitmap.h"

typedef struct {
    S32 code; // 0 = no glyph
    S32 offset;
    S32 width;
    S32 height;
} GlyphSlot;

typedef struct {
    S32 size;
    char file[128];
} FontListEntry;

typedef struct {
    FontListEntry* list;
    S32 nList;
    U8 loadedSize;
    U8* glyphs;   // null when no font is loaded
    U32 glyphLen; // bytes of glyphs
    GlyphSlot slots[98]; // 1: codes outside 32..127; 2..97: codes 32..127
} TextImages;

// Results: 0, 6 out of heap, 7 file missing, short or damaged, 8 size not
// listed, 9 empty list, 10 a list line that does not parse, 12 no heap for
// the list.
int TextImagesInit(TextImages* state, const char* folder, int size);
int TextChangeFontSize(TextImages* state, const char* folder, int size);
int TextImagesAreValid(const TextImages* state);
void TextImagesDestroy(TextImages* state);
// x, y: pixels with y counted from the top; angle in degrees; colours
// red | green << 8 | blue << 16, a halo of 0 draws none.
int TextRender(TextImages* state, ClImage* bitmap, const char* text, int length, int centre, int x, int y,
               int angle, int size, U32 textColour, U32 haloColour);
// Draws with the palette index; x, y with y counted up from the bottom row.
void DrawText(const TextImages* state, int pivotX, int pivotY, ClImage* bitmap, int x, int y, int angle,
              const char* text, int length, int colourIndex);
