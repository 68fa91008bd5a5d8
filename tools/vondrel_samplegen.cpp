// vondrel-samplegen: the sample lake-chart screen built into the program,
// an 800 x 600 PNG picture drawn here and written as a C++ source file.
//
//   vondrel-samplegen OUTPUT.cpp
//
// The picture: water with depth contours and their depth labels, a shore,
// the boat symbol and a bottom data bar.
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_circle.h"
#include "graphics/g_line.h"
#include "graphics/g_png.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr U32 WIDTH = 800;
constexpr U32 HEIGHT = 600;
constexpr U32 BAR = 56; // the data bar's height

COLOR rgb(unsigned r, unsigned g, unsigned b) { return (COLOR)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

void line(BITMAP* p, COLOR c, int x0, int y0, int x1, int y1)
{
    POINT a{x0, y0}, b{x1, y1};
    G_LINE_vDraw(p, c, &a, &b);
}

void text(BITMAP* p, COLOR c, int x, int y, const FONT_DEF* f, const char* s)
{
    POINT at{x, y};
    G_STRING_vPut(p, c, &at, f, reinterpret_cast<const BYTE*>(s));
}

// A closed contour around (cx, cy): an ellipse with a slow wobble.
std::vector<POINT> contour(double cx, double cy, double rx, double ry, double phase)
{
    std::vector<POINT> pts;
    for (int i = 0; i <= 180; ++i) {
        const double a = 2 * M_PI * i / 180;
        const double w = 1 + 0.12 * sin(3 * a + phase) + 0.06 * sin(7 * a + 2 * phase);
        pts.push_back({(S32)lround(cx + rx * w * cos(a)), (S32)lround(cy + ry * w * sin(a))});
    }
    return pts;
}

void draw(BITMAP* p)
{
    const COLOR water = rgb(170, 210, 240), land = rgb(222, 205, 160), shore = rgb(90, 70, 40);
    const COLOR ink = rgb(20, 40, 110), black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    (void)water;
    // Rows count upwards from the bottom: the data bar takes the lowest
    // rows. The water is shaded darker with depth, with a fine grain.
    for (int y = (int)BAR; y < (int)HEIGHT; ++y)
        for (int x = 0; x < (int)WIDTH; ++x) {
            const double dx = (x - 450) / 340.0, dy = (y - 320) / 240.0;
            const double depth = std::max(0.0, 1.0 - sqrt(dx * dx + dy * dy));
            const unsigned grain = ((unsigned)(x * 7919 + y * 104729) * 2654435761u) >> 29; // 0..7
            const unsigned r = (unsigned)(170 - 110 * depth) + grain, g = (unsigned)(210 - 90 * depth) + grain,
                           b = (unsigned)(240 - 40 * depth) + grain / 2;
            POINT a{x, y};
            G_LINE_vDraw(p, rgb(r, g, b), &a, &a);
        }
    // The shore along the left and top edges.
    for (int y = (int)BAR; y < (int)HEIGHT; ++y) {
        const int x = (int)(70 + 30 * sin(y / 37.0) + 15 * sin(y / 11.0));
        line(p, land, 0, y, x, y);
        line(p, shore, x, y, x + 1, y);
    }
    for (int x = 0; x < (int)WIDTH; ++x) {
        const int y = (int)HEIGHT - (int)(40 + 18 * sin(x / 53.0) + 8 * sin(x / 17.0));
        line(p, land, x, y, x, (int)HEIGHT - 1);
        line(p, shore, x, y - 1, x, y);
    }
    // Depth contours, deeper towards the middle, each with its label.
    const char* labels[] = {"5", "10", "15", "20", "25", "30"};
    for (int i = 0; i < 6; ++i) {
        const double rx = 330 - 52 * i, ry = 230 - 36 * i;
        const std::vector<POINT> pts = contour(450, 320, rx, ry, 0.7 * i);
        const COLOR c = rgb(40 + 20 * i, 90 + 10 * i, 200 - 15 * i);
        for (size_t k = 1; k < pts.size(); ++k) {
            POINT a = pts[k - 1], b = pts[k];
            G_LINE_vDraw(p, c, &a, &b);
        }
        const POINT& l = pts[(size_t)(20 + 13 * i) % pts.size()];
        text(p, ink, l.x + 3, l.y - 7, &vondrel_11x14_font_def, labels[i]);
    }
    // The boat: a filled arrow pointing up-right with its wake.
    POINT boat{520, 300};
    for (int r = 0; r < 18; ++r)
        line(p, black, boat.x - r / 2, boat.y + 9 - r, boat.x + r / 2, boat.y + 9 - r);
    G_CIRCLE_vDraw(p, black, &boat, 48);
    for (int k = 0; k < 5; ++k)
        line(p, white, boat.x - 4 - 6 * k, boat.y - 30 - 8 * k, boat.x + 4 + 6 * k, boat.y - 30 - 8 * k);
    // The data bar.
    POINT bar{0, 0};
    G_BOX_vDrawFilled(p, rgb(30, 30, 30), &bar, WIDTH, BAR);
    const char* fields[] = {"Depth 23.4 ft", "Speed 4.2 kn", "Water 68.5 F", "Trip 1.25 mi"};
    for (int i = 0; i < 4; ++i) {
        text(p, white, 16 + 200 * i, 18, &vondrel_16x17_font_def, fields[i]);
        if (i > 0)
            line(p, rgb(120, 120, 120), 200 * i, 6, 200 * i, (int)BAR - 6);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: vondrel-samplegen OUTPUT.cpp\n");
        return 1;
    }
    BITMAP bitmap{};
    G_BUFFERS_pCreateBitmapHeader(WIDTH, HEIGHT, &bitmap);
    std::vector<U32> words(((size_t)bitmap.__u32PixelWidthOfBuffer * bitmap.__u32PixelHeightOfBuffer + 1) / 2);
    bitmap.pBuffer = words.data();
    draw(&bitmap);
    const std::string png = std::string(argv[1]) + ".png";
    if (!G_PNG_bWriteBitmap(&bitmap, png.c_str())) {
        fprintf(stderr, "vondrel-samplegen: cannot write %s\n", png.c_str());
        return 2;
    }
    std::ifstream in(png, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FILE* out = fopen(argv[1], "w");
    if (out == nullptr || bytes.empty()) {
        fprintf(stderr, "vondrel-samplegen: cannot write %s\n", argv[1]);
        return 2;
    }
    fprintf(out, "// Written by vondrel-samplegen: the sample lake-chart screen, a PNG file.\n");
    fprintf(out, "#include \"kernel/l_types.h\"\n\nextern const U8 s_u8DorrimImage_code[];\n");
    fprintf(out, "extern const int s_nDorrimImageBytes;\nconst int s_nDorrimImageBytes = %zu;\n", bytes.size());
    fprintf(out, "const U8 s_u8DorrimImage_code[] = {\n");
    for (size_t i = 0; i < bytes.size(); ++i)
        fprintf(out, "%u,%s", bytes[i], i % 24 == 23 ? "\n" : "");
    fprintf(out, "};\n");
    return fclose(out) == 0 ? 0 : 2;
}
