// Bitmap fonts: the font list, one size loaded at a time, damaged font
// files, glyph slots and the drawing of texts with halos and on two lines.
#include "lake_card_fixture.h"

#include "lake_chart/palette.h"
#include "lake_chart/text_images.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct Glyph {
    // `code` is the character's number in the font file; width times height gives the number of
    // bytes in `pixels`, one per pixel.
    S32 code, width, height;
    std::vector<U8> pixels; // bottom row first, 0 = ink
};

// A font file of the glyphs; `change` may damage the bytes.
std::string fontFile(const std::vector<Glyph>& glyphs)
{
    // The layout is the length, the glyph count, then 16 bytes per glyph (code, offset, width,
    // height), then the bitmaps. For glyphs of 3 x 5 and 4 x 5 the headers end at 40, the bitmaps
    // start at 40 and 55, and the file has 75 bytes.
    std::string d(8 + 16 * glyphs.size(), '\0');
    auto put = [](std::string& s, size_t at, S32 v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = (char)((U32)v >> (8 * i));
    };
    std::string bitmaps;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        put(d, 8 + 16 * i, g.code);
        // Offsets count from the start of the file, so the headers are included.
        put(d, 12 + 16 * i, (S32)(8 + 16 * glyphs.size() + bitmaps.size()));
        put(d, 16 + 16 * i, g.width);
        put(d, 20 + 16 * i, g.height);
        bitmaps.append(g.pixels.begin(), g.pixels.end());
    }
    d += bitmaps;
    // The length leaves out its own four bytes, 71 for a file of 75, and can be set only once the
    // bitmaps are appended.
    put(d, 0, (S32)(d.size() - 4));
    put(d, 4, (S32)glyphs.size());
    return d;
}

// A solid block glyph: every pixel ink.
Glyph solid(S32 code, S32 w, S32 h) { return Glyph{code, w, h, std::vector<U8>((size_t)w * h, 0)}; }

struct LakeText : LakeCardTest {
    TextImages t{};
    std::string folder;
    void SetUp() override
    {
        LakeCardTest::SetUp();
        folder = card + "Dorrim/";
        vt::lake::Card c = basicCard();
        write(c);
        memset(&t, 0, sizeof t);
    }
    void TearDown() override
    {
        TextImagesDestroy(&t);
        LakeCardTest::TearDown();
    }
    void put(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps the line ends of the font list as given, and opening for writing
        // replaces an earlier file of the same name.
        FILE* f = fopen(file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    void fonts()
    {
        // The second line has a blank before the comma and ends in CR LF, so every test using this
        // list also depends on both being accepted.
        put("fonts.txt", "12,font12.bin\n18 ,font18.bin\r\n");
        put("font12.bin", fontFile({solid('1', 2, 3), solid(200, 1, 1)}));
        put("font18.bin", fontFile({solid('1', 3, 5), solid('2', 4, 5), solid('!', 1, 4), solid(7, 2, 2)}));
    }
};

TEST_F(LakeText, FontListLines)
{
    // A line without a comma gives 10, even a blank line ahead of the wanted size, and an empty
    // list gives 9. The file a.bin is never written, so the results of 0 show that just the
    // requested size's file is needed.
    const struct {
        const char* list;
        int result;
    } cases[] = {
        {"18 ,font18.bin\n", 0}, {"18,font18.bin", 0},  {"12,a.bin\n18  ,font18.bin\r\n", 0},
        {"18 font18.bin\n", 10}, {"12,a.bin\n\n18,font18.bin", 10}, {"", 9},
    };
    put("font18.bin", fontFile({solid('1', 3, 5)}));
    for (const auto& c : cases) {
        put("fonts.txt", c.list);
        EXPECT_EQ(TextImagesInit(&t, folder.c_str(), 18), c.result) << c.list;
        EXPECT_EQ(TextImagesAreValid(&t), c.result == 0 ? 1 : 0) << c.list;
        TextImagesDestroy(&t);
    }
    EXPECT_EQ(TextImagesInit(&t, (card + "nowhere/").c_str(), 18), 7);
    const int free = ClFreeMemorySize();
    put("fonts.txt", "18 font18.bin\n");
    EXPECT_EQ(TextImagesInit(&t, folder.c_str(), 18), 10);
    EXPECT_EQ(ClFreeMemorySize(), free) << "a failed set-up keeps nothing";
}

TEST_F(LakeText, OneSizeLoadedAtATime)
{
    fonts();
    ASSERT_EQ(TextImagesInit(&t, folder.c_str(), 18), 0);
    // The loaded size reads no file: with the file gone it still answers 0.
    ASSERT_EQ(remove(file("font18.bin").c_str()), 0);
    EXPECT_EQ(TextChangeFontSize(&t, folder.c_str(), 18), 0);
    EXPECT_EQ(TextImagesAreValid(&t), 1);
    // Size 14 is not in the list, which gives 8, and the failed change also drops the size that
    // was loaded. That is why the next request for 18 has to go back to the missing file.
    EXPECT_EQ(TextChangeFontSize(&t, folder.c_str(), 14), 8);
    EXPECT_EQ(TextImagesAreValid(&t), 0);
    EXPECT_EQ(TextChangeFontSize(&t, folder.c_str(), 18), 7) << "reloads and finds the file gone";
    fonts();
    EXPECT_EQ(TextChangeFontSize(&t, folder.c_str(), 18), 0);
    // A character's slot is its code less 30: '2' is 50 and sits in slot 20, and the range 32..127
    // takes slots 2 to 97.
    EXPECT_EQ(t.slots['2' - 30].width, 4);
    EXPECT_EQ(t.slots[1].code, 7) << "codes outside 32..127 share slot 1";
    EXPECT_EQ(TextChangeFontSize(&t, folder.c_str(), 12), 0);
    // Font 12 has no '2', so its slot must be emptied rather than keep the glyph of size 18; slot
    // 1 likewise passes from code 7 to code 200.
    EXPECT_EQ(t.slots['2' - 30].code, 0);
    EXPECT_EQ(t.slots[1].code, 200);
}

TEST_F(LakeText, DamagedFontFilesFailWithoutReadingPastThem)
{
    std::string good = fontFile({solid('1', 3, 5), solid('2', 4, 5)});
    // Each case starts from a fresh copy of the good bytes, so one case holds only its own damage.
    auto with = [&](size_t at, S32 v) {
        std::string d = good;
        for (int i = 0; i < 4; ++i)
            d[at + i] = (char)((U32)v >> (8 * i));
        return d;
    };
    // The positions follow the header layout: 12 and 28 are the two glyphs' offsets, 16 the first
    // width, 36 the second height. A height of 40 asks for 4 x 40 = 160 bytes from offset 55 in a
    // file of 75.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"offset past the end", with(28, 1000)},
        {"size past the end", with(36, 40)},
        {"negative width", with(16, -3)},
        {"no width and a height past the end", [&] {
             // Zero times any height is zero bytes, which would fit in the file, so a check of the
             // product alone would let this huge height through.
             std::string d = with(16, 0);
             for (int i = 0; i < 4; ++i)
                 d[20 + i] = (char)((U32)1000000000 >> (8 * i));
             return d;
         }()},
        {"offset into the headers", with(12, 8)},
        {"more glyphs than bytes", with(4, 1000000)},
        {"length past the file", with(0, 5000)},
        {"cut short", good.substr(0, 30)},
        {"no length", good.substr(0, 3)},
    };
    put("fonts.txt", "18,font18.bin\n");
    for (const auto& c : cases) {
        put("font18.bin", c.bytes);
        // Taken for each case just before the load, so a failed load has to give back all it
        // allocated.
        const int free = ClFreeMemorySize();
        EXPECT_EQ(TextImagesInit(&t, folder.c_str(), 18), 7) << c.what;
        EXPECT_EQ(TextImagesAreValid(&t), 0) << c.what;
        EXPECT_EQ(ClFreeMemorySize(), free) << c.what;
    }
    // The undamaged bytes load through the same list and the same `t`, so the failures above came
    // from the damage alone.
    put("font18.bin", good);
    EXPECT_EQ(TextImagesInit(&t, folder.c_str(), 18), 0);
}

// image.pData points into this object's own `pixels`, so a copied Canvas would still draw into the
// original's.
struct Canvas {
    std::vector<U8> pixels;
    ClImage image{};
    Canvas(int w, int h) : pixels((size_t)w * h, 0)
    {
        image.iWidth = w;
        image.iHeight = h;
        image.pData = pixels.data();
        int i = 0;
        PaletteColorAdd(&image.palette, 0x808080, &i);
    }
    // Pixels of a colour, and their box in top-down rows.
    int count(U32 colour, int box[4] = nullptr) const
    {
        // With no pixel of the colour the box keeps these start values, a minimum of 1048576 and a
        // maximum of -1.
        int n = 0, b[4] = {1 << 20, 1 << 20, -1, -1};
        for (int r = 0; r < image.iHeight; ++r)
            for (int x = 0; x < image.iWidth; ++x) {
                const ClColor& c = image.palette.aColors[pixels[(size_t)r * image.iWidth + x]];
                // Colours are compared with red in the lowest byte, so 0x0000FF is red. Going
                // through the palette makes the count independent of the index a colour received.
                if ((U32)(c.ucRed | c.ucGreen << 8 | c.ucBlue << 16) != colour)
                    continue;
                ++n;
                const int top = image.iHeight - 1 - r;
                b[0] = std::min(b[0], x), b[1] = std::min(b[1], top), b[2] = std::max(b[2], x), b[3] = std::max(b[3], top);
            }
        if (box != nullptr)
            memcpy(box, b, sizeof b);
        return n;
    }
};

TEST_F(LakeText, TextsDrawCentredWithHaloAndOnTwoLines)
{
    fonts();
    ASSERT_EQ(TextImagesInit(&t, folder.c_str(), 18), 0);
    const U32 red = 0x0000FF, white = 0xFFFFFF;
    {
        Canvas c(40, 30);
        TextRender(&t, &c.image, "12", 2, 1, 20, 15, 0, 18, red, 0);
        int box[4];
        // The glyphs are solid, so the count is their whole area: 3 x 5 for '1' and 4 x 5 for '2'.
        EXPECT_EQ(c.count(red, box), 15 + 20);
        EXPECT_EQ(c.count(white), 0) << "a halo of 0 draws none";
        // 7 wide, 5 high, centred on (20, 15).
        EXPECT_EQ(box[0], 17);
        EXPECT_EQ(box[2], 23);
        EXPECT_EQ(box[1], 13);
        EXPECT_EQ(box[3], 17);
    }
    {
        Canvas c(40, 30);
        TextRender(&t, &c.image, "1", 1, 1, 20, 15, 0, 18, red, white);
        EXPECT_EQ(c.count(red), 15);
        EXPECT_EQ(c.count(white), 5 + 5 + 3 + 3) << "the halo shows one pixel beside each side, not at the corners";
    }
    {
        // Two lines: "1" over "!", H = 9, centred on row 15.
        Canvas c(40, 30);
        TextRender(&t, &c.image, "1\n!", 3, 1, 20, 15, 0, 18, red, 0);
        int box[4];
        EXPECT_EQ(c.count(red, box), 15 + 4);
        EXPECT_EQ(box[1], 11);
        EXPECT_EQ(box[3], 19);
        // Row 11 from the top is stored row 29 - 11 = 18. The '!' is a single pixel wide and could
        // not colour both columns 19 and 20.
        EXPECT_EQ(c.pixels[(size_t)(29 - 11) * 40 + 19], c.pixels[(size_t)(29 - 11) * 40 + 20])
            << "the first line is on top: three pixels wide";
    }
    {
        // A code outside 32..127 draws the slot-1 glyph; unknown codes draw nothing.
        Canvas c(40, 30);
        // 0xC8 is 200, which font 18 lacks, yet it draws the 2 x 2 glyph of code 7 because both
        // use slot 1. 0x7F is 127, inside the range, and its own slot is empty.
        TextRender(&t, &c.image, "\xC8\x7F", 2, 1, 20, 15, 0, 18, red, 0);
        EXPECT_EQ(c.count(red), 4);
    }
    {
        // Turned by 90 degrees about its centre: 5 wide, 7 high.
        Canvas c(40, 30);
        TextRender(&t, &c.image, "12", 2, 1, 20, 15, 90, 18, red, 0);
        int box[4];
        // The limits leave room for rounding in the rotation. Unturned, the text would span only 5
        // rows and fail the last check.
        EXPECT_GE(c.count(red, box), 35);
        EXPECT_LE(box[2] - box[0], 6);
        EXPECT_GE(box[3] - box[1], 6);
    }
    {
        // Clipped at the edges.
        Canvas c(4, 4);
        // Centred on the corner, the text reaches 3 columns and 2 rows outside the 4 x 4 canvas,
        // and the halo one more. Nothing is compared; a write out of bounds would show only as a
        // crash or under a memory checker.
        TextRender(&t, &c.image, "12", 2, 1, 0, 0, 0, 18, red, white);
        TextRender(&t, &c.image, "12", 2, 1, 0, 0, 45, 18, red, white);
    }
}

} // namespace
