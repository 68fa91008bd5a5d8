// vondrel-chartsymgen: draws the chart symbol pictures and the larger fill
// patterns of the chart presentation and writes them as C++ arrays.
//
//   vondrel-chartsymgen OUT.inc
//
// "cmake --build build --target chart_symbols" writes
// chart_sdk/presentation/pl_symbols_data.inc in the source tree.
//
// Symbols: 4 bits a pixel (high nibble the left pixel), rows padded to four
// bytes, bottom row first; value 7 is transparent. Every symbol of a table
// is one of a few plain figures (ring, disc, triangle, square, diamond,
// flag, cross, bar) in one of the table's colours with a dark rim, so that
// neighbouring indexes look different; its hot spot, counted from the
// symbol's lower-left corner, is the figure's centre, or for the upright
// tables (navaids, lights) the middle column on the figure's lowest row.
// Patterns: 1 bit a pixel, least significant bit first, rows padded to whole
// bytes, bottom row first; each index is a motif on a grid (hatches, dots,
// crosses, dashes, small trees) so that layered fills combine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int TRANSPARENT = 7;

struct Table {
    const char* name;
    const char* pivots;
    int w, h, bytes, count;
    bool footPivot;
};

const Table kTables[] = {
    {"Icon_Table_Lights", "Pivot_Table_Lights", 18, 18, 216, 14, true},
    {"Icon_Table_Small_Lights", "Pivot_Table_Small_Lights", 21, 33, 396, 25, true},
    {"Icon_Table_Navaids", "Pivot_Table_Navaids", 32, 28, 448, 179, true},
    {"Icon_Table_Point", "Pivot_Table_Point_PLTK", 29, 33, 528, 54, false},
    {"Icon_Table_SmallWRO", "Pivot_Table_SmallWRO", 14, 12, 96, 12, false},
    {"Icon_Table_SMNavaids", "Pivot_Table_SMNavaids", 24, 15, 180, 156, true},
    {"Icon_Table_TrackRoute", "Pivot_Table_TrackRoute", 30, 29, 464, 26, false},
    {"Icon_Table_WRO", "Pivot_Table_WRO", 28, 21, 336, 13, false},
    {"Icon_Table_Panoromic", "Pivot_Table_Panoromic", 23, 23, 276, 16, false},
    {"Icon_Table_PSGII", "Pivot_Table_PSGII", 20, 20, 240, 29, false},
};

// Symbol colour values (never the transparent one).
const int kInks[] = {1, 2, 4, 3, 5, 6, 9, 10, 11, 12, 13, 14};

// A picture of w x h 4-bit values, row 0 the top.
struct Picture {
    int w, h;
    std::vector<int> px;
    Picture(int w_, int h_) : w(w_), h(h_), px((size_t)(w_ * h_), TRANSPARENT) {}
    void set(int x, int y, int v)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[(size_t)(y * w + x)] = v;
    }
    int at(int x, int y) const { return px[(size_t)(y * w + x)]; }
};

// Figure f filling the box (x0, y0)-(x1, y1), both inclusive.
bool inFigure(int f, double u, double v)
{
    // u, v in [-1, 1], v downward.
    switch (f) {
    case 0: {
        const double r = std::sqrt(u * u + v * v);
        return r <= 1.0 && r >= 0.55;
    }
    case 1:
        return u * u + v * v <= 1.0;
    case 2:
        return v >= -1.0 && std::fabs(u) <= (v + 1.0) / 2.0;
    case 3:
        return std::fabs(u) <= 0.8 && std::fabs(v) <= 0.8;
    case 4:
        return std::fabs(u) + std::fabs(v) <= 1.0;
    case 5:
        return (u >= -0.7 && u <= -0.5) || (u > -0.5 && u <= 0.8 && v >= -1.0 && v <= -0.1);
    case 6:
        return std::fabs(u) <= 0.25 || std::fabs(v) <= 0.25;
    default:
        return std::fabs(v) <= 0.35 && std::fabs(u) <= 1.0;
    }
}

Picture drawSymbol(const Table& t, int index, int* px, int* py)
{
    Picture p(t.w, t.h);
    const int figure = index % 8;
    const int ink = kInks[(index / 8 + index) % (int)(sizeof kInks / sizeof kInks[0])];
    const int margin = 1;
    const double cx = (t.w - 1) / 2.0;
    const double cy = (t.h - 1) / 2.0;
    const double rx = cx - margin;
    const double ry = cy - margin;
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x)
            if (inFigure(figure, (x - cx) / rx, (y - cy) / ry))
                p.set(x, y, ink);
    // A dark rim where the figure meets the background.
    Picture rim = p;
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
            if (p.at(x, y) == TRANSPARENT)
                continue;
            const bool edge = x == 0 || y == 0 || x == t.w - 1 || y == t.h - 1 || p.at(x - 1, y) == TRANSPARENT ||
                              p.at(x + 1, y) == TRANSPARENT || p.at(x, y - 1) == TRANSPARENT ||
                              p.at(x, y + 1) == TRANSPARENT;
            if (edge)
                rim.set(x, y, 0);
        }
    // The hot spot counts rows up from the bottom row: the chart draws a
    // symbol upward from its lower-left corner. An upright figure stands on
    // the position with its lowest painted row.
    *px = t.w / 2;
    *py = t.h / 2;
    if (t.footPivot) {
        int foot = t.h - 1;
        while (foot > 0 && std::all_of(rim.px.begin() + foot * t.w, rim.px.begin() + (foot + 1) * t.w,
                                       [](int v) { return v == TRANSPARENT; }))
            --foot;
        *py = t.h - 1 - foot;
    }
    return rim;
}

void writeBytes(FILE* f, const std::vector<unsigned char>& b)
{
    for (size_t i = 0; i < b.size(); ++i)
        fprintf(f, "%s0x%02X,%s", i % 16 == 0 ? "    " : "", b[i], i % 16 == 15 || i + 1 == b.size() ? "\n" : "");
}

void writeTable(FILE* f, const Table& t, bool objInfoToo)
{
    const int row = ((t.w + 1) / 2 + 3) / 4 * 4;
    if (row * t.h != t.bytes) {
        fprintf(stderr, "vondrel-chartsymgen: %s rows do not make %d bytes\n", t.name, t.bytes);
        exit(1);
    }
    std::vector<unsigned char> bytes;
    std::vector<std::pair<int, int>> pivots;
    for (int i = 0; i < t.count; ++i) {
        int hx = 0, hy = 0;
        const Picture p = drawSymbol(t, i, &hx, &hy);
        pivots.push_back({hx, hy});
        for (int y = t.h - 1; y >= 0; --y) {
            std::vector<unsigned char> r((size_t)row, (unsigned char)(TRANSPARENT << 4 | TRANSPARENT));
            for (int x = 0; x < t.w; ++x) {
                unsigned char& b = r[(size_t)(x / 2)];
                b = (x % 2 == 0) ? (unsigned char)((b & 0x0F) | p.at(x, y) << 4) : (unsigned char)((b & 0xF0) | p.at(x, y));
            }
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
    }
    fprintf(f, "const UCHAR %s[%d * %d] = {\n", t.name, t.count, t.bytes);
    writeBytes(f, bytes);
    fprintf(f, "};\n\n");
    for (int k = 0; k < (objInfoToo ? 2 : 1); ++k) {
        fprintf(f, "const PL_PIVOT %s[%d] = {\n", k == 0 ? t.pivots : "Pivot_Table_Point_ObjInfo", t.count);
        for (const auto& pv : pivots)
            fprintf(f, "    {%d, %d},\n", pv.first, pv.second);
        fprintf(f, "};\n\n");
    }
}

// Pattern motifs on a grid of `cell` pixels; (x, y) with y downward.
bool patternBit(int size, int index, int x, int y)
{
    const int motif = index % 7;
    const int cell = size <= 16 ? 8 : size <= 64 ? 16 : (size % 35 == 0 ? 35 : size % 26 == 0 ? 26 : 21);
    // Layered fills of one feature use neighbouring indexes: shift each.
    const int shift = (index * 5) % cell;
    const int u = ((x + shift) % cell + cell) % cell;
    const int v = ((y + shift / 2) % cell + cell) % cell;
    const int c = cell / 2;
    switch (motif) {
    case 0: // diagonal hatch
        return (x + y) % cell == 0;
    case 1: // dots
        return std::abs(u - c) <= (cell >= 16 ? 1 : 0) && std::abs(v - c) <= (cell >= 16 ? 1 : 0);
    case 2: // small crosses
        return (u == c && std::abs(v - c) <= cell / 5) || (v == c && std::abs(u - c) <= cell / 5);
    case 3: // short dashes
        return v == c && std::abs(u - c) <= cell / 4;
    case 4: // small tree: a stem and a crown
        return (u == c && v >= c && v <= c + cell / 4) ||
               (std::abs(u - c) + std::abs(v - (c - cell / 8)) <= cell / 6 && v <= c);
    case 5: // cross hatch
        return (x + y) % cell == 0 || (x - y + 1000 * cell) % cell == 0;
    default: // rings
    {
        const int d2 = (u - c) * (u - c) + (v - c) * (v - c);
        const int r = cell / 5 > 1 ? cell / 5 : 2;
        return d2 <= r * r && d2 >= (r - 1) * (r - 1);
    }
    }
}

void writePattern(FILE* f, const char* name, int size, int count)
{
    const int row = (size + 7) / 8;
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i)
        for (int y = size - 1; y >= 0; --y)
            for (int b = 0; b < row; ++b) {
                unsigned char v = 0;
                for (int k = 0; k < 8; ++k) {
                    const int x = b * 8 + k;
                    if (x < size && patternBit(size, i, x, y))
                        v = (unsigned char)(v | 1u << k);
                }
                bytes.push_back(v);
            }
    fprintf(f, "const UCHAR %s[%d * %d] = {\n", name, count, row * size);
    writeBytes(f, bytes);
    fprintf(f, "};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: vondrel-chartsymgen OUT.inc\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "w");
    if (f == nullptr) {
        fprintf(stderr, "vondrel-chartsymgen: cannot write %s\n", argv[1]);
        return 1;
    }
    fprintf(f, "// Written by tools/vondrel_chartsymgen.cpp; do not edit.\n\n");
    for (const Table& t : kTables)
        writeTable(f, t, std::string(t.name) == "Icon_Table_Point");
    writePattern(f, "PL_Pattern_Table16x16", 16, 12);
    writePattern(f, "PL_Pattern_Table64x64", 64, 3);
    writePattern(f, "PL_Pattern_Table104x104", 104, 3);
    writePattern(f, "PL_Pattern_Table105x105", 105, 34);
    if (fclose(f) != 0) {
        fprintf(stderr, "vondrel-chartsymgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
