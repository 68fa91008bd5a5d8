// Lake-chart card folders written from the file layouts.
#include "testing/t_lakecard.h"

#include <lzo/lzo1x.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace vt::lake {

namespace {

// Appends the low byte first by shifting, so the bytes don't depend on the host's order. A
// negative value goes out in two's complement: -1, which closes the record runs further down,
// becomes FF FF FF FF.
void put32(std::string& s, S32 v)
{
    U32 u = (U32)v;
    for (int i = 0; i < 4; ++i)
        s.push_back((char)(u >> (8 * i) & 0xFF));
}

// The S16 form; a second put16 below takes an S32. The argument's type chooses between them, and
// for a value that fits 16 bits both append the same two bytes, low byte first.
void put16(std::string& s, S16 v)
{
    U16 u = (U16)v;
    s.push_back((char)(u & 0xFF));
    s.push_back((char)(u >> 8));
}

// memcpy takes the double's bit pattern without an aliasing violation; the shifts then put its
// eight bytes out low byte first, as put32 does for four.
void putF64(std::string& s, double d)
{
    U64 u;
    memcpy(&u, &d, sizeof u);
    for (int i = 0; i < 8; ++i)
        s.push_back((char)(u >> (8 * i) & 0xFF));
}

// Makes each missing folder on the way down: "/a/b" makes "/a", then "/a/b". Starting at 1 keeps a
// leading slash from giving an empty first name.
bool makeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            // A failed mkdir is accepted when a folder is already there, so a card can be written
            // again into the same place. A plain file of that name still fails.
            if (mkdir(part.c_str(), 0755) != 0) {
                struct stat st;
                if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    return false;
            }
        }
    }
    return true;
}

// Replaces the file at path with bytes. On failure *error is set and the file may be left partly
// written.
bool writeFile(const std::string& path, const std::string& bytes, std::string* error)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        if (f != nullptr)
            fclose(f);
        *error = "cannot write " + path;
        return false;
    }
    // The close is checked too, because buffered bytes may reach the disk only then, and a full
    // disk would otherwise pass unnoticed. The comma expression sets the error and yields false.
    return fclose(f) == 0 || (*error = "cannot close " + path, false);
}

} // namespace

// "/card" and "/card/" both give "/card/Dorrim/". The result ends in a slash, so callers append
// file names directly; an empty path gives a folder relative to the working directory.
std::string folderOf(const std::string& cardPath)
{
    std::string p = cardPath;
    if (!p.empty() && p.back() != '/')
        p += '/';
    return p + "Dorrim/";
}

// The numbers beside the lines are byte offsets. The fixed part is 24 bytes; the optional pad byte
// and hemisphere follow it, so the hemisphere word starts at 24 without the pad byte and at 25
// with it.
std::string setupBytes(const Card& card)
{
    std::string s;
    put32(s, card.zone);       // 0
    put32(s, card.depthLayer); // 4
    // Prefix and name are cut or filled with zero bytes to their exact width, which keeps the
    // later offsets fixed. A name of 12 characters therefore has no terminating zero.
    std::string prefix = card.prefix;
    prefix.resize(2, '\0');
    s += prefix;                        // 8
    s.push_back(card.lastSubFile);      // 10
    s.push_back('\0');                  // 11
    std::string name = card.name;
    name.resize(12, '\0');
    s += name; // 12
    if (card.padByte)
        s.push_back((char)0xEE); // 24
    if (card.hemisphere)
        put32(s, *card.hemisphere);
    return s;
}

// A count, one 44-byte record for each grid (nine words and a double), then two feature words: a
// card with one grid gives 4 + 44 + 8 = 56 bytes.
std::string gridFileBytes(const Card& card)
{
    std::string s;
    // The declared count replaces the real one when set, so a card can claim more or fewer grids
    // than the records that follow.
    put32(s, card.declaredGrids.value_or((S32)card.grids.size()));
    for (const Grid& g : card.grids) {
        put32(s, g.id);
        put32(s, g.west);
        put32(s, g.south);
        put32(s, g.east);
        put32(s, g.north);
        put32(s, g.cellWidth);
        put32(s, g.cellHeight);
        put32(s, g.columns);
        put32(s, g.rows);
        putF64(s, g.metersPerPixel);
    }
    put32(s, card.features[0]);
    put32(s, card.features[1]);
    return s;
}

// Four words for each record, 16 bytes, with no count and no end mark; the number of records
// follows from the file's length alone. No records give an empty file.
std::string indexBytes(const std::vector<std::array<S32, 4>>& records)
{
    std::string s;
    for (const auto& r : records)
        for (S32 v : r)
            put32(s, v);
    return s;
}

// Each lake's line end is written before it, not after it, so the last line stays open until
// finalLineEnd closes it. Fields are joined by tabs, and a lake may have more or fewer fields than
// the header.
std::string lakeListText(const Card& card)
{
    std::string s = card.lakeHeader.value_or("Name\tCounty\tLatitude\tLongitude\tWidth\tHeight\tAcres\tEdition");
    for (const auto& lake : card.lakes) {
        s += '\n';
        for (size_t i = 0; i < lake.size(); ++i)
            s += (i > 0 ? "\t" : "") + lake[i];
    }
    if (card.finalLineEnd)
        s += '\n';
    return s;
}

// The two limits are 16 bits in either form. Entries take four bytes when wide and two when not;
// the narrow form keeps just the low byte of each value, so 300 is written as 44 and -1 as FF. The
// entry count isn't stored.
std::string depthCodeBytes(const DepthCodes& codes)
{
    std::string s;
    put16(s, codes.minsym);
    put16(s, codes.maxsym);
    for (const auto& e : codes.entries) {
        if (codes.wide) {
            put16(s, e[0]);
            put16(s, e[1]);
        } else {
            s.push_back((char)(U8)e[0]);
            s.push_back((char)(U8)e[1]);
        }
    }
    return s;
}

// Text with fixed-length records: a header of 100 characters, then one slot of L characters for
// each cell, so that a cell's place follows from its column and row. Slots that no cell fills, and
// that lie before the last filled one, hold spaces.
std::string gridShiftText(const GridShift& shift)
{
    std::vector<std::string> texts;
    size_t longest = 0;
    for (const GridShiftCell& c : shift.cells) {
        std::string t = "\r\n";
        char b[64];
        for (double v : c.values) {
            snprintf(b, sizeof b, "%.10g ", v);
            t += b;
        }
        longest = std::max(longest, t.size());
        texts.push_back(t);
    }
    // A record length of 0 or less means the longest cell text decides. A given length is kept
    // even if it is shorter than a cell's text, which is then cut to it.
    size_t L = shift.recordLength > 0 ? (size_t)shift.recordLength : longest;
    char head[128];
    snprintf(head, sizeof head, "%d %d %.10g %.10g %.10g %.10g", shift.n, (int)L, shift.dx, shift.dy, shift.x0,
             shift.y0);
    std::string s = head;
    // Slot offsets count from 100, so the header is filled with spaces, or cut, to exactly that
    // length.
    s.resize(100, ' ');
    for (size_t i = 0; i < shift.cells.size(); ++i) {
        const GridShiftCell& c = shift.cells[i];
        // With n = 3 and L = 200, column 1 of row 2 starts at 100 + (1 + 2 * 3) * 200 = 1500.
        size_t at = 100 + ((size_t)c.column + (size_t)c.row * (size_t)shift.n) * L;
        // Cells may come in any order: the string grows when a slot lies past its end, and a lower
        // slot overwrites spaces put there earlier. The same cell given twice keeps the later
        // text.
        if (s.size() < at + L)
            s.resize(at + L, ' ');
        std::string t = texts[i];
        t.resize(L, ' ');
        s.replace(at, L, t);
    }
    return s;
}

// 256 entries of blue, green, red and a zero byte, as an 8-bit BMP stores them. Indexes that
// nothing sets stay black.
std::string tilePalette(const Card& card)
{
    std::string p(1024, '\0');
    auto set = [&](int i, U8 b, U8 g, U8 r) {
        p[4 * i] = (char)b;
        p[4 * i + 1] = (char)g;
        p[4 * i + 2] = (char)r;
    };
    set(kLandIndex, 0x40, 0x80, 0x40);
    set(kStandardNoDepthIndex, 0xF0, 0xF0, 0x00);
    set(kHighDefNoDepthIndex, 0xFB, 0x80, 0x00);
    if (card.depthCodes) {
        // Codes past index 255 get no colour. codeIndex stops at the same bound, so a shape can't
        // be drawn with an index that has no palette entry here.
        int n = (int)std::min<size_t>(card.depthCodes->entries.size(), 256 - kFirstCodeIndex);
        for (int i = 0; i < n; ++i) {
            // The depth code travels in the colour: minsym plus the entry's position, shifted by
            // 0x8000 to be non-negative, high byte in green and low byte in red. With minsym -5,
            // entry 0 gives 0x7FFB: green 7F, red FB. The blue value marks these entries; the
            // three fixed colours use other blues than the 254 or 255 that parseCard accepts.
            U32 v = (U32)(card.depthCodes->minsym + i + 0x8000);
            set(kFirstCodeIndex + i, card.tiles.blue, (U8)(v >> 8), (U8)v);
        }
    }
    return p;
}

// Palette index of the entry that holds exactly this pair, or -1 when there is no table or no such
// entry within the palette. Of equal entries the first wins.
int codeIndex(const Card& card, S16 first, S16 second)
{
    if (!card.depthCodes)
        return -1;
    const auto& e = card.depthCodes->entries;
    for (size_t i = 0; i < e.size() && i < 256 - kFirstCodeIndex; ++i)
        if (e[i][0] == first && e[i][1] == second)
            return kFirstCodeIndex + (int)i;
    return -1;
}

namespace {

// Even-odd test: counts the edges crossed by a ray from the point towards greater x; an odd count
// means inside. The polygon closes itself, since j starts at the last point. In a square from 0 to
// 10, the point (5, 5) crosses the edge at x = 10 but not the one at x = 0, so it is inside.
bool inside(const std::vector<std::array<double, 2>>& poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto& a = poly[i];
        const auto& b = poly[j];
        // Comparing with > at both ends counts a corner shared by two edges once. A horizontal
        // edge fails this first test, so the division never has a zero divisor.
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            in = !in;
    }
    return in;
}

// A shape that names no grids belongs on each of them.
bool onGrid(const DepthShape& s, const Grid& g)
{
    return s.grids.empty() || std::find(s.grids.begin(), s.grids.end(), g.id) != s.grids.end();
}

// Overwrites four bytes in place, unlike put32, which appends. The string must already reach at +
// 4.
void putLE(std::string& s, size_t at, S32 v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = (char)((U32)v >> (8 * i) & 0xFF);
}

} // namespace

// Draws one cell's tile, one palette index for each pixel, row 0 at the south edge to suit the
// bottom-first rows of a BMP. Later shapes paint over earlier ones. The result is empty when no
// shape touches the cell, which gridTileRecords takes as no tile.
std::vector<U8> tilePixels(const Card& card, const Grid& grid, int cell)
{
    const int W = card.tiles.width, H = card.tiles.height;
    if (grid.columns <= 0 || W <= 0 || H <= 0)
        return {};
    // Cells are numbered from the south-west corner, eastwards and then north: with 3 columns,
    // cell 7 is column 1 of row 2. spotIn counts the same way, so labels and tiles agree on cell
    // ids.
    const double w = grid.west + (double)(cell % grid.columns) * grid.cellWidth;
    const double s = grid.south + (double)(cell / grid.columns) * grid.cellHeight;
    const double px = (double)grid.cellWidth / W, py = (double)grid.cellHeight / H;
    std::vector<U8> pixels((size_t)W * H, kLandIndex);
    bool any = false;
    for (const DepthShape& shape : card.shapes) {
        if (!onGrid(shape, grid) || shape.points.size() < 2)
            continue;
        // A contour is looked up as the pair (depth, 0), a band as (first, second). A shape whose
        // pair isn't in the code table is left out without an error.
        int index = shape.kind == DepthShape::NoDepth
                        ? (shape.highDefinition ? kHighDefNoDepthIndex : kStandardNoDepthIndex)
                        : codeIndex(card, shape.first, shape.kind == DepthShape::Contour ? 0 : shape.second);
        if (index < 0)
            continue;
        if (shape.kind == DepthShape::Contour) {
            for (size_t i = 0; i < shape.points.size(); ++i) {
                const auto& a = shape.points[i];
                // The modulo joins the last point to the first, so a contour is a closed line.
                const auto& b = shape.points[(i + 1) % shape.points.size()];
                double ax = (a[0] - w) / px, ay = (a[1] - s) / py, bx = (b[0] - w) / px, by = (b[1] - s) / py;
                // At least two samples for each pixel along the longer axis, so the line has no
                // gaps: 10 pixels across and 4 up give 21 steps of under half a pixel. The added 1
                // keeps the division by steps valid when both points coincide.
                int steps = (int)(2 * std::max(std::fabs(bx - ax), std::fabs(by - ay))) + 1;
                for (int k = 0; k <= steps; ++k) {
                    double t = (double)k / steps;
                    // floor, not a plain cast: -0.3 must become -1 and be rejected below, where a
                    // cast would give 0 and draw a point outside the tile on its edge.
                    int x = (int)std::floor(ax + (bx - ax) * t), y = (int)std::floor(ay + (by - ay) * t);
                    if (x >= 0 && y >= 0 && x < W && y < H) {
                        pixels[(size_t)y * W + x] = (U8)index;
                        any = true;
                    }
                }
            }
            continue;
        }
        // Bands and no-depth areas are filled by testing each pixel's centre, hence the added 0.5.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (inside(shape.points, w + (x + 0.5) * px, s + (y + 0.5) * py)) {
                    pixels[(size_t)y * W + x] = (U8)index;
                    any = true;
                }
    }
    return any ? pixels : std::vector<U8>{};
}

// File header (14 bytes), info header (40) and a full palette (1024) come before the pixels, which
// therefore start at 1078. The positive height tells readers that the rows run bottom first. A 64
// by 64 tile gives 1078 + 4096 = 5174 bytes.
std::string bmpImage(int width, int height, const std::string& palette, const std::vector<U8>& pixels)
{
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    S32 pixelBytes = (S32)pixels.size();
    putLE(b, 2, 54 + 1024 + pixelBytes);
    putLE(b, 10, 54 + 1024);
    putLE(b, 14, 40);
    putLE(b, 18, width);
    putLE(b, 22, height);
    // The format's one colour plane and 8 bits a pixel; both fields are 16 bits wide, and their
    // high bytes stay zero from the initial fill.
    b[26] = 1;
    b[28] = 8;
    putLE(b, 34, pixelBytes);
    putLE(b, 38, 2835);
    putLE(b, 42, 2835);
    putLE(b, 46, 256);
    std::string p = palette;
    p.resize(1024, '\0');
    return b + p + std::string(pixels.begin(), pixels.end());
}

// Signed count bytes: a negative count -n repeats the next byte n times, a positive count n is
// followed by n bytes as they are. "AAAAB" becomes FC 'A' 01 'B'. A count of 0 doesn't occur.
std::string byteRunEncode(const std::string& in)
{
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        // A run stops at 128, the largest that a signed byte can hold as a negative count; of 130
        // equal bytes the last two go out as literals.
        while (i + run < in.size() && run < 128 && in[i + run] == in[i])
            ++run;
        // A run of two would save nothing over literals, so runs start at three.
        if (run >= 3) {
            out.push_back((char)(S8)-(int)run);
            out.push_back(in[i]);
            i += run;
            continue;
        }
        // Literal bytes up to the next run of three.
        size_t j = i;
        // This takes at least one byte: a run of three starting at i was handled above, so the
        // break can't fire on the first pass and i moves on. 127 is the largest positive count.
        while (j < in.size() && j - i < 127) {
            if (j + 2 < in.size() && in[j] == in[j + 1] && in[j] == in[j + 2])
                break;
            ++j;
        }
        out.push_back((char)(j - i));
        out.append(in, i, j - i);
        i = j;
    }
    return out;
}

// Returns an empty string on failure. The library is initialised once, on the first call, and that
// outcome holds for later calls.
std::string lzoCompress(const std::string& in)
{
    static bool ready = lzo_init() == LZO_E_OK;
    if (!ready)
        return {};
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    // LZO1X-1 doesn't check the output's size, so the buffer must hold its worst case for data
    // that can't be compressed: the input plus a sixteenth, plus 64 and 3 bytes. n comes back as
    // the length used.
    std::string out(in.size() + in.size() / 16 + 64 + 3, '\0');
    lzo_uint n = out.size();
    if (lzo1x_1_compress((const unsigned char*)in.data(), in.size(), (unsigned char*)out.data(), &n, work.data()) !=
        LZO_E_OK)
        return {};
    out.resize(n);
    return out;
}

// Record runs first, then a search tree over them from the bottom level to the root, then six
// words that locate the root. The locating words stand at the end because the root's offset isn't
// known until the tree is written. Records must come in ascending cell order, since the tree keeps
// just the first id of each run.
std::string tileFileBytes(const TileOptions& o, const std::vector<TileRecord>& records)
{
    const int size = std::max(1, o.blockSize), perLeaf = std::max(1, o.leafRecords);
    std::string f;
    std::vector<std::pair<S32, S32>> entries; // first cell id, offset
    for (size_t i = 0; i < records.size(); i += (size_t)perLeaf) {
        entries.push_back({records[i].cell, (S32)f.size()});
        for (size_t k = i; k < records.size() && k < i + (size_t)perLeaf; ++k) {
            put32(f, records[k].cell);
            put32(f, (S32)records[k].data.size());
            f += records[k].data;
        }
        // A pair of 0 and -1 ends each run; -1 sits where a record has its size, which is never
        // negative.
        put32(f, 0);
        put32(f, -1);
    }
    int levels = 0;
    S32 root = 0;
    // Each pass writes one level and gathers its blocks' first ids and offsets as entries for the
    // level above, until one block remains. Block size 2 over three runs gives two blocks, then
    // one: two levels.
    do {
        std::vector<std::pair<S32, S32>> upper;
        // The second condition writes one block even without records, so the root offset points at
        // a real block, filled with unused pairs, and the level count is 1.
        for (size_t i = 0; i < entries.size() || (i == 0 && entries.empty()); i += (size_t)size) {
            upper.push_back({i < entries.size() ? entries[i].first : INT_MAX, (S32)f.size()});
            // A block has size + 1 pairs and the last is never used, so even a full block ends
            // with INT_MAX, which bounds a search. With size 2 a block takes 3 * 8 = 24 bytes.
            for (size_t k = i; k < i + (size_t)size + 1; ++k) {
                bool used = k < entries.size() && k < i + (size_t)size;
                put32(f, used ? entries[k].first : INT_MAX);
                put32(f, used ? entries[k].second : -1);
            }
            if (entries.empty())
                break;
        }
        ++levels;
        entries = upper;
    } while (entries.size() > 1);
    // The loop leaves exactly one entry: the block it wrote last.
    root = entries[0].second;
    put32(f, o.width);
    put32(f, o.height);
    put32(f, size);
    put32(f, levels);
    put32(f, root);
    put32(f, 0);
    f += std::string((size_t)std::max(0, o.trailer), '\x5A');
    return f;
}

// One record for each cell that shows something, in ascending cell order as tileFileBytes needs.
// Each tile becomes a BMP, is run-length coded and then LZO compressed; a reader has to undo these
// in reverse.
std::vector<TileRecord> gridTileRecords(const Card& card, const Grid& grid)
{
    std::vector<TileRecord> records;
    const std::string palette = tilePalette(card);
    for (int cell = 0; cell < grid.columns * grid.rows; ++cell) {
        std::vector<U8> pixels = tilePixels(card, grid, cell);
        if (pixels.empty())
            continue;
        records.push_back(
            {cell, lzoCompress(byteRunEncode(bmpImage(card.tiles.width, card.tiles.height, palette, pixels)))});
    }
    return records;
}

// The same tree as in tileFileBytes, over blocks of bytes by key, four to a run and closed by five
// words. The map supplies the ascending keys the tree needs. Nine cells give runs of 4, 4 and 1;
// with block size 2 that makes two levels.
std::string cellFileBytes(S32 headWord, const std::map<S32, std::string>& cells, int blockSize)
{
    const int size = std::clamp(blockSize, 1, 64), perRun = 4;
    std::string f;
    std::vector<std::pair<S32, S32>> entries; // first key, offset
    // Points into cells, which outlives this list, so the byte strings aren't copied.
    std::vector<std::pair<S32, const std::string*>> list;
    for (const auto& [key, bytes] : cells)
        list.push_back({key, &bytes});
    for (size_t i = 0; i < list.size(); i += perRun) {
        entries.push_back({list[i].first, (S32)f.size()});
        for (size_t k = i; k < list.size() && k < i + perRun; ++k) {
            put32(f, list[k].first);
            put32(f, (S32)list[k].second->size());
            f += *list[k].second;
        }
        put32(f, 0);
        put32(f, -1);
    }
    int levels = 0;
    do {
        std::vector<std::pair<S32, S32>> upper;
        for (size_t i = 0; i < entries.size() || (i == 0 && entries.empty()); i += (size_t)size) {
            upper.push_back({i < entries.size() ? entries[i].first : INT_MAX, (S32)f.size()});
            for (size_t k = i; k < i + (size_t)size + 1; ++k) {
                const bool used = k < entries.size() && k < i + (size_t)size;
                put32(f, used ? entries[k].first : INT_MAX);
                put32(f, used ? entries[k].second : -1);
            }
            if (entries.empty())
                break;
        }
        ++levels;
        entries = upper;
    } while (entries.size() > 1);
    // These five words are the last 20 bytes, so they can be found from the file's end.
    // writeLabelFiles passes the grid's id as the head word, or 0 where the keys aren't cells.
    put32(f, headWord);
    put32(f, size);
    put32(f, levels);
    put32(f, entries[0].second);
    put32(f, 0);
    return f;
}

// Renders characters 32 to 127 as one-colour glyphs, one byte a pixel. The result is empty for a
// size outside 4 to 200 or when the font can't be opened; writeLabelFiles reports that as an
// error.
std::string fontFileBytes(int size)
{
    FT_Library library = nullptr;
    if (size < 4 || size > 200 || FT_Init_FreeType(&library) != 0)
        return {};
    FT_Face face = nullptr;
    std::string out;
    if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, (FT_UInt)size) == 0) {
        // FreeType gives these metrics in 1/64 pixel, hence the shift by 6. The descender is
        // negative, so subtracting it adds the part below the baseline: 15 and -4 make a height of
        // 19.
        const int ascender = (int)(face->size->metrics.ascender >> 6);
        const int height = std::max(1, ascender - (int)(face->size->metrics.descender >> 6));
        struct Glyph {
            S32 code, width;
            std::string pixels;
        };
        std::vector<Glyph> glyphs;
        for (int code = 32; code <= 127; ++code) {
            if (FT_Load_Char(face, (FT_ULong)code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            const int width = std::max(1, (int)(g->advance.x >> 6));
            std::string px((size_t)width * (size_t)height, '\x01'); // 0 is ink
            const FT_Bitmap& b = g->bitmap;
            for (int r = 0; r < (int)b.rows; ++r)
                for (int c = 0; c < (int)b.width; ++c) {
                    // A mono bitmap packs eight pixels to a byte, highest bit first: column 10 is
                    // in byte 1 under mask 0x20. Rows are pitch bytes apart, which may be more
                    // than the width needs.
                    if ((b.buffer[r * b.pitch + (c >> 3)] & (0x80 >> (c & 7))) == 0)
                        continue;
                    // Moves the pixel from the bitmap into the cell: bitmap_top is the height of
                    // the bitmap's first row above the baseline, so with ascender 15 and
                    // bitmap_top 11 it lands on row 4 from the top. Ink outside the cell is
                    // dropped; storing it would write into another row or past the buffer.
                    const int x = g->bitmap_left + c, top = ascender - g->bitmap_top + r;
                    if (x < 0 || x >= width || top < 0 || top >= height)
                        continue;
                    px[(size_t)(height - 1 - top) * (size_t)width + (size_t)x] = '\0'; // rows bottom first
                }
            glyphs.push_back({code, width, px});
        }
        const S32 n = (S32)glyphs.size();
        std::string body;
        put32(body, n);
        // Offsets count from the start of the file: the size word and the count (8 bytes), then 16
        // bytes for each table entry. With 96 glyphs the first pixels are at 1544. Pixels must
        // follow in table order, since at grows by each glyph's size.
        S32 at = 16 * n + 8;
        for (const Glyph& g : glyphs) {
            put32(body, g.code);
            put32(body, at);
            put32(body, g.width);
            put32(body, height);
            at += (S32)g.pixels.size();
        }
        for (const Glyph& g : glyphs)
            body += g.pixels;
        // The leading word counts the bytes after it, not itself.
        put32(out, (S32)body.size());
        out += body;
    }
    // The face is still null when the font file didn't open. It has to go before the library that
    // owns it.
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

// An 8-bit BMP with a short palette: quads holds four bytes a colour, so 12 bytes mean 3 colours
// and pixels from byte 66. pixels must hold width * height indexes, bottom row first.
std::string smallBmp(int width, int height, const std::string& quads, const std::vector<U8>& pixels)
{
    // BMP rows fill whole groups of four bytes: a width of 18 takes 20, while 24 stays 24.
    const int stride = (width + 3) / 4 * 4;
    std::string data;
    for (int r = 0; r < height; ++r) {
        data.append((const char*)pixels.data() + (size_t)r * (size_t)width, (size_t)width);
        data.append((size_t)(stride - width), '\0');
    }
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    putLE(b, 2, 54 + (S32)quads.size() + (S32)data.size());
    putLE(b, 10, 54 + (S32)quads.size());
    putLE(b, 14, 40);
    putLE(b, 18, width);
    putLE(b, 22, height);
    b[26] = 1;
    b[28] = 8;
    putLE(b, 34, (S32)data.size());
    putLE(b, 46, (S32)quads.size() / 4);
    return b + quads + data;
}

namespace {

struct CellSpot {
    // -1 means the position is in no cell; callers test for a negative cell before using the rest.
    S32 cell = -1;
    S32 fx = 0, fy = 0; // 1/10000 across from the west edge, up from the south edge
};

// Finds the cell of a position and the place within it. The west and south edges belong to the
// grid, the far ends of its columns and rows don't. With west 1000 and cells 500 wide, x = 1625 is
// in column 1 with fx = 125 * 10000 / 500 = 2500.
CellSpot spotIn(const Grid& g, S32 x, S32 y)
{
    CellSpot s;
    if (g.cellWidth <= 0 || g.cellHeight <= 0 || x < g.west || y < g.south)
        return s;
    // 64 bits, since the distance between two S32 positions, and the product with 10000 below, can
    // exceed 32.
    const S64 c = ((S64)x - g.west) / g.cellWidth, r = ((S64)y - g.south) / g.cellHeight;
    if (c >= g.columns || r >= g.rows)
        return s;
    s.cell = (S32)(r * g.columns + c);
    s.fx = (S32)(((S64)x - g.west - c * g.cellWidth) * 10000 / g.cellWidth);
    s.fy = (S32)(((S64)y - g.south - r * g.cellHeight) * 10000 / g.cellHeight);
    return s;
}

void put16(std::string& s, S32 v)
{
    s += (char)(v & 0xFF);
    s += (char)((v >> 8) & 0xFF);
}

// Exactly n bytes, cut or filled with zeros, so records keep their length. Text of n bytes or more
// leaves no terminating zero.
std::string fixed(const std::string& text, size_t n)
{
    std::string t = text.substr(0, n);
    t.resize(n, '\0');
    return t;
}

// Writes the label, point, name, text, font and image files the card has content for, and stops at
// the first failure; files written before it stay.
bool writeLabelFiles(const Card& card, const std::string& dir, std::string* error)
{
    const std::string pre = dir + card.prefix;
    // Null when the card has no matching grid. Each use of spotIn on it is guarded, and an object
    // then counts as outside; so wherever grid->id is read below, an object was placed and grid
    // isn't null.
    const Grid* grid = nullptr;
    for (const Grid& g : card.grids)
        if (grid == nullptr && (!card.labelGrid || g.id == *card.labelGrid))
            grid = &g;
    auto gridOf = [&](S32 id) -> const Grid* {
        for (const Grid& g : card.grids)
            if (g.id == id)
                return &g;
        return nullptr;
    };
    auto outside = [&](const char* what) {
        *error = std::string(what) + " lies outside its grid";
        return false;
    };
    // Grouped by letter, then by cell: each letter gets a file of its own.
    std::map<char, std::map<S32, std::string>> ctext;
    for (const DepthLabel& l : card.depthLabels) {
        const CellSpot s = grid != nullptr ? spotIn(*grid, l.x, l.y) : CellSpot{};
        if (s.cell < 0)
            return outside("a depth label");
        std::string& b = ctext[l.letter][s.cell];
        // One 12-byte record for each character, with the position repeated; the first word is 0
        // at the start of a label and 1 where it continues. "12.5" gives four records, marked 0,
        // 1, 1, 1.
        for (size_t i = 0; i < l.text.size(); ++i) {
            put16(b, i == 0 ? 0 : 1);
            b += l.text[i];
            b += '\0';
            put16(b, s.fx);
            // Depth labels count down from the cell's north edge, whereas the points and names
            // below count up from the south: fy 2500 is written as 7500.
            put16(b, 10000 - s.fy);
            put16(b, l.size);
            put16(b, l.angle);
        }
    }
    for (const auto& [letter, cells] : ctext)
        if (!writeFile(pre + "ctext" + std::string(1, letter) + ".bin", cellFileBytes(grid->id, cells), error))
            return false;
    // A 76-byte record shared by points and labelled symbols: id, four 16-bit words and 64 bytes
    // of text.
    auto pointBytes = [](std::string& b, const CellSpot& s, S32 id, S16 value, S16 extended, const std::string& t) {
        put32(b, id);
        put16(b, value);
        put16(b, extended);
        put16(b, s.fx);
        put16(b, s.fy);
        b += fixed(t, 64);
    };
    if (!card.points.empty()) {
        std::map<S32, std::string> cells;
        for (const PointObject& p : card.points) {
            const CellSpot s = grid != nullptr ? spotIn(*grid, p.x, p.y) : CellSpot{};
            if (s.cell < 0)
                return outside("a point");
            pointBytes(cells[s.cell], s, p.id, p.value, p.extended, p.text);
        }
        if (!writeFile(pre + "pnts.bin", cellFileBytes(grid->id, cells), error))
            return false;
    }
    // Each labelled symbol names its own grid, not the label grid, so they are grouped by grid id
    // and then by cell, one file for each grid.
    std::map<S32, std::map<S32, std::string>> symbolFiles;
    for (const LabelledSymbol& l : card.labelledSymbols) {
        const Grid* g = gridOf(l.gridId);
        const CellSpot s = g != nullptr ? spotIn(*g, l.x, l.y) : CellSpot{};
        if (s.cell < 0)
            return outside("a labelled symbol");
        // The shield number goes into the value word negated, which tells it from a point's
        // positive value.
        pointBytes(symbolFiles[l.gridId][s.cell], s, 0, (S16)-l.shield, 0, l.text);
    }
    for (const auto& [id, cells] : symbolFiles)
        if (!writeFile(pre + std::to_string(id) + "S.bin", cellFileBytes(id, cells), error))
            return false;
    for (S16 type : {S16(1), S16(2)}) {
        std::map<S32, std::vector<const PlaceName*>> byCell;
        for (const PlaceName& n : card.names)
            if (n.type == type) {
                const CellSpot s = grid != nullptr ? spotIn(*grid, n.x, n.y) : CellSpot{};
                if (s.cell < 0)
                    return outside("a name");
                byCell[s.cell].push_back(&n);
            }
        if (byCell.empty())
            continue;
        std::map<S32, std::string> cells;
        for (auto& [cell, list] : byCell) {
            // Within a cell the most populous place comes first; the stable sort keeps the card's
            // order between equal ones.
            std::stable_sort(list.begin(), list.end(),
                             [](const PlaceName* a, const PlaceName* b) { return a->population > b->population; });
            for (const PlaceName* n : list) {
                // Can't fail here: the name reached byCell because the same call found its cell.
                const CellSpot s = spotIn(*grid, n->x, n->y);
                std::string& b = cells[cell];
                put32(b, n->population);
                put16(b, n->type);
                // An explicit length is written as given, even if it doesn't match the text.
                // Otherwise it is at most 67, one less than the 68-byte name field, so a name of
                // 70 characters counts as 67.
                put16(b, n->length.value_or((S16)std::min<size_t>(n->name.size(), 67)));
                put16(b, s.fx);
                put16(b, s.fy);
                b += fixed(n->code, 2);
                b += std::string(2, '\0');
                b += fixed(n->name, 68);
            }
        }
        if (!writeFile(pre + (type == 1 ? "cities.bin" : "lnames.bin"), cellFileBytes(grid->id, cells), error))
            return false;
    }
    if (!card.texts.empty()) {
        // Keyed by text id, not by cell, so the head word carries no grid. A point refers to such
        // an id through its own id field.
        std::map<S32, std::string> blocks(card.texts.begin(), card.texts.end());
        if (!writeFile(pre + "text.bin", cellFileBytes(0, blocks), error))
            return false;
    }
    if (card.objectNames && !writeFile(pre + "objlst.txt", *card.objectNames, error))
        return false;
    if (!card.fontSizes.empty()) {
        std::string list;
        for (int size : card.fontSizes) {
            const std::string bytes = fontFileBytes(size);
            if (bytes.empty()) {
                *error = "no font of size " + std::to_string(size) + " (FreeType, DejaVu Sans)";
                return false;
            }
            const std::string name = "font" + std::to_string(size) + ".bin";
            // One line for each font, such as "16,font16.bin"; the list is written after the
            // fonts, so it names files that exist.
            list += std::to_string(size) + "," + name + "\n";
            if (!writeFile(dir + name, bytes, error))
                return false;
        }
        if (!writeFile(dir + "fonts.txt", list, error))
            return false;
    }
    // Symbols: a dark red diamond on white (white draws transparent).
    // Shields: dark blue plates, 24 or 40 pixels wide, with a white rim.
    const std::string quads = std::string("\xFF\xFF\xFF\0", 4) + std::string("\x10\x10\xA0\0", 4) +
                              std::string("\x90\x30\x10\0", 4);
    for (int n : card.symbols) {
        // A distance of up to 7 from (8, 8) gives 15 pixels across in row 8 and one in row 1; row
        // and column 0 stay white. The shape is the same upside down, so row order doesn't matter.
        std::vector<U8> px(16 * 16, 0);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if (std::abs(r - 8) + std::abs(c - 8) <= 7)
                    px[(size_t)r * 16 + c] = 1;
        if (!writeFile(pre + std::to_string(n) + ".bmp", smallBmp(16, 16, quads, px), error))
            return false;
    }
    // Two images for each number: 'a' is 24 pixels wide, 'b' 40, both 18 high. Both widths are
    // multiples of four, so their rows need no padding.
    for (int n : card.shields)
        for (char size : {'a', 'b'}) {
            const int w = size == 'a' ? 24 : 40, h = 18;
            std::vector<U8> px((size_t)w * h, 2);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    if (r == 0 || c == 0 || r == h - 1 || c == w - 1)
                        px[(size_t)r * w + c] = 0;
            if (!writeFile(dir + "sh" + std::to_string(n) + size + ".bmp", smallBmp(w, h, quads, px), error))
                return false;
        }
    return true;
}

} // namespace

// Makes the folder and writes the parts the card has, stopping at the first failure with *error
// set. Files already in the folder that this card doesn't write are left there, so a folder used
// before can keep parts of an earlier card.
bool writeCard(const Card& card, const std::string& cardPath, std::string* error)
{
    std::string dir = folderOf(cardPath);
    if (!makeDirs(dir.substr(0, dir.size() - 1))) {
        *error = "cannot make " + dir;
        return false;
    }
    std::string pre = dir + card.prefix;
    if (card.setup && !writeFile(dir + "setup.bin", setupBytes(card), error))
        return false;
    if (card.gridFile && !writeFile(pre + "grddef.bin", gridFileBytes(card), error))
        return false;
    for (const Grid& g : card.grids) {
        if (!g.tileA)
            continue;
        // Without shapes the grid only needs its tile file present.
        std::string bytes =
            card.shapes.empty() ? std::string(16, '\0') : tileFileBytes(card.tiles, gridTileRecords(card, g));
        if (!writeFile(pre + std::to_string(g.id) + "A.bin", bytes, error))
            return false;
    }
    // A copy, so that the defaults added below don't alter the caller's card. A grid with drawn
    // tiles and no index of its own gets one record with its full bounds; an index given without
    // records counts as given and yields an empty file.
    auto indexes = card.indexes;
    if (!card.shapes.empty())
        for (const Grid& g : card.grids)
            if (g.tileA && indexes.count(g.id) == 0)
                indexes[g.id] = {{g.west, g.south, g.east, g.north}};
    for (const auto& [id, records] : indexes) {
        // -2 is the key parseCard stores for "index ctext"; other keys are grid ids and become
        // part of the file name.
        std::string name = id == -2 ? pre + "ctextX.bin" : pre + std::to_string(id) + "X.bin";
        if (!writeFile(name, indexBytes(records), error))
            return false;
    }
    if ((card.lakeHeader || !card.lakes.empty()) && !writeFile(dir + "lakelist.txt", lakeListText(card), error))
        return false;
    if (card.parameters && !writeFile(dir + "QuellmarParm.txt", *card.parameters, error))
        return false;
    if (card.depthCodes &&
        !writeFile(pre + (card.depthCodes->wide ? "symls2.bin" : "symlst.bin"), depthCodeBytes(*card.depthCodes),
                   error))
        return false;
    if (card.gridShift && !writeFile(dir + "LLTRAN.txt", gridShiftText(*card.gridShift), error))
        return false;
    return writeLabelFiles(card, dir, error);
}

namespace {

// The trailing %c catches anything after the pair: "3,4" converts two items and is accepted,
// "3,4x" converts three and "3" one, and both are refused.
bool parsePair(const std::string& t, std::array<S16, 2>* out)
{
    int a, b;
    char tail;
    if (sscanf(t.c_str(), "%d,%d%c", &a, &b, &tail) != 2)
        return false;
    *out = {(S16)a, (S16)b};
    return true;
}

bool parseBounds(const std::string& t, std::array<S32, 4>* out)
{
    long v[4];
    char tail;
    if (sscanf(t.c_str(), "%ld,%ld,%ld,%ld%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        return false;
    *out = {(S32)v[0], (S32)v[1], (S32)v[2], (S32)v[3]};
    return true;
}

} // namespace

// Reads one key a line into *card, on top of what it already holds. On failure *error names the
// line, and the lines before it have already taken effect.
bool parseCard(const std::string& text, Card* card, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the text as an editor shows it.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream words(line.substr(start));
        std::string key;
        words >> key;
        std::string rest;
        std::getline(words, rest);
        // Takes off just the one space after the key; further spaces belong to the value, which
        // matters for names and for a prefix or letter that is itself a space.
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        std::istringstream args(rest);
        if (key == "zone") {
            if (!(args >> card->zone))
                return fail("zone needs a number");
        } else if (key == "hemisphere") {
            S32 h;
            if (!(args >> h))
                return fail("hemisphere needs a number");
            card->hemisphere = h;
        } else if (key == "pad-byte") {
            card->padByte = true;
        } else if (key == "depth-layer") {
            if (!(args >> card->depthLayer))
                return fail("depth-layer needs a number");
        } else if (key == "prefix") {
            // Exactly two, because setupBytes stores two bytes and the prefix also starts the
            // names of the card's files.
            if (rest.size() != 2)
                return fail("the prefix has two characters");
            card->prefix = rest;
        } else if (key == "last-subfile") {
            if (rest.size() != 1)
                return fail("last-subfile is one letter");
            card->lastSubFile = rest[0];
        } else if (key == "name") {
            if (rest.size() > 12)
                return fail("the card name has at most 12 characters");
            card->name = rest;
        } else if (key == "no-setup") {
            card->setup = false;
        } else if (key == "grid") {
            Grid g;
            std::string tile;
            if (!(args >> g.id >> g.west >> g.south >> g.east >> g.north >> g.cellWidth >> g.cellHeight >>
                  g.columns >> g.rows >> g.metersPerPixel))
                return fail("grid needs ID W S E N CELLW CELLH COLS ROWS MPP [no-tile]");
            if (args >> tile) {
                if (tile != "no-tile")
                    return fail("unknown grid word " + tile);
                g.tileA = false;
            }
            card->grids.push_back(g);
        } else if (key == "grid-count") {
            S32 n;
            if (!(args >> n))
                return fail("grid-count needs a number");
            card->declaredGrids = n;
        } else if (key == "no-grid-file") {
            card->gridFile = false;
        } else if (key == "features") {
            std::string a, b;
            if (!(args >> a >> b))
                return fail("features needs two words");
            // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal: 0x10 is 16, 010 is 8.
            // Reading as unsigned lets a word with its top bit set through.
            card->features = {(S32)strtoul(a.c_str(), nullptr, 0), (S32)strtoul(b.c_str(), nullptr, 0)};
        } else if (key == "index") {
            std::string which, t;
            if (!(args >> which))
                return fail("index needs a grid id or ctext");
            int id = which == "ctext" ? -2 : atoi(which.c_str());
            // Creates the entry even if no bounds follow, which is how a card asks for an empty
            // index file. A second line for the same id adds to it.
            auto& records = card->indexes[id];
            while (args >> t) {
                std::array<S32, 4> b;
                if (!parseBounds(t, &b))
                    return fail("index bounds are W,S,E,N");
                records.push_back(b);
            }
        } else if (key == "lake-header") {
            card->lakeHeader = rest;
        } else if (key == "lake") {
            std::vector<std::string> fields;
            std::string f;
            std::istringstream parts(rest);
            while (std::getline(parts, f, '|'))
                fields.push_back(f);
            card->lakes.push_back(fields);
        } else if (key == "no-final-line-end") {
            card->finalLineEnd = false;
        } else if (key == "param") {
            card->parameters = card->parameters.value_or("") + rest + "\n";
        } else if (key == "symls2" || key == "symlst") {
            DepthCodes c;
            c.wide = key == "symls2";
            int lo, hi;
            std::string t;
            if (!(args >> lo >> hi))
                return fail(key + " needs MIN MAX");
            c.minsym = (S16)lo;
            c.maxsym = (S16)hi;
            while (args >> t) {
                std::array<S16, 2> e;
                if (!parsePair(t, &e))
                    return fail("depth codes are FIRST,SECOND");
                c.entries.push_back(e);
            }
            card->depthCodes = c;
        } else if (key == "lltran") {
            GridShift s;
            if (!(args >> s.n >> s.recordLength >> s.dx >> s.dy >> s.x0 >> s.y0))
                return fail("lltran needs N L DX DY X0 Y0");
            // A second lltran line changes the layout values but keeps the cells read so far.
            if (card->gridShift)
                s.cells = card->gridShift->cells;
            card->gridShift = s;
        } else if (key == "lltran-cell") {
            if (!card->gridShift)
                return fail("lltran-cell before lltran");
            GridShiftCell c;
            if (!(args >> c.column >> c.row))
                return fail("lltran-cell needs COLUMN ROW and 13 values");
            for (double& v : c.values)
                if (!(args >> v))
                    return fail("lltran-cell needs COLUMN ROW and 13 values");
            card->gridShift->cells.push_back(c);
        } else if (key == "tile-size") {
            if (!(args >> card->tiles.width >> card->tiles.height) || card->tiles.width < 1 || card->tiles.height < 1)
                return fail("tile-size needs W H");
        } else if (key == "tile-block" || key == "tile-leaf" || key == "tile-trailer" || key == "tile-blue") {
            // The four keys share one check against negative numbers; each then has its own
            // limits. A tile-block of 100 is brought down to 64, but a tile-blue other than 254 or
            // 255 is an error.
            int v;
            if (!(args >> v) || v < 0)
                return fail(key + " needs a number");
            if (key == "tile-block")
                card->tiles.blockSize = std::max(1, std::min(v, 64));
            else if (key == "tile-leaf")
                card->tiles.leafRecords = std::max(1, v);
            else if (key == "tile-trailer")
                card->tiles.trailer = v;
            else if (v != 254 && v != 255)
                return fail("tile-blue is 254 or 255");
            else
                card->tiles.blue = (U8)v;
        } else if (key == "band" || key == "contour" || key == "no-depth") {
            DepthShape shape;
            if (key == "band") {
                int a, b;
                if (!(args >> a >> b))
                    return fail("band needs FIRST SECOND [grids=ID,...] X,Y ...");
                shape.first = (S16)a;
                shape.second = (S16)b;
            } else if (key == "contour") {
                int a;
                if (!(args >> a))
                    return fail("contour needs DEPTH [grids=ID,...] X,Y ...");
                shape.kind = DepthShape::Contour;
                shape.first = (S16)a;
            } else {
                std::string which;
                if (!(args >> which) || (which != "sr" && which != "hd"))
                    return fail("no-depth needs sr or hd");
                shape.kind = DepthShape::NoDepth;
                shape.highDefinition = which == "hd";
            }
            std::string t;
            while (args >> t) {
                // A grids= word may stand anywhere among the points, and several add up;
                // "grids=3,5" limits the shape to those two grids.
                if (t.rfind("grids=", 0) == 0) {
                    std::istringstream ids(t.substr(6));
                    std::string id;
                    while (std::getline(ids, id, ','))
                        shape.grids.push_back((S32)atoi(id.c_str()));
                    continue;
                }
                double x, y;
                char tail;
                if (sscanf(t.c_str(), "%lf,%lf%c", &x, &y, &tail) != 2)
                    return fail("shape points are X,Y");
                shape.points.push_back({x, y});
            }
            if (shape.points.size() < 2)
                return fail(key + " needs at least two points");
            card->shapes.push_back(shape);
        } else if (key == "label-grid") {
            S32 id;
            if (!(args >> id))
                return fail("label-grid needs a grid id");
            card->labelGrid = id;
        } else if (key == "depth-label") {
            DepthLabel l;
            int size, angle;
            if (!(args >> l.letter >> l.x >> l.y >> size >> angle >> l.text))
                return fail("depth-label needs LETTER X Y SIZE ANGLE TEXT");
            l.size = (S16)size;
            l.angle = (S16)angle;
            card->depthLabels.push_back(l);
        } else if (key == "point") {
            PointObject p;
            int value;
            if (!(args >> p.x >> p.y >> value))
                return fail("point needs X Y VALUE [ext=ID] [TEXT]");
            p.value = (S16)value;
            std::string t;
            // The rest of the line with leading spaces removed, so a text may contain spaces; a
            // line that ends after the value leaves it empty.
            std::getline(args, t);
            t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
            if (t.rfind("ext=", 0) == 0) {
                // "ext=12 Boat ramp" has its first space at 6, so the id is the two characters
                // from 4, "12", and the text "Boat ramp". Without a space the id runs to the end
                // and the text is empty.
                const size_t end = t.find(' ');
                p.id = atoi(t.substr(4, end == std::string::npos ? std::string::npos : end - 4).c_str());
                p.extended = 1;
                t = end == std::string::npos ? "" : t.substr(end + 1);
            }
            p.text = t;
            card->points.push_back(p);
        } else if (key == "point-text") {
            S32 id;
            if (!(args >> id))
                return fail("point-text needs ID TEXT");
            std::string t;
            std::getline(args, t);
            if (!t.empty() && t[0] == ' ')
                t.erase(0, 1);
            card->texts[id] = t;
        } else if (key == "labelled-symbol") {
            LabelledSymbol l;
            int shield;
            if (!(args >> l.gridId >> l.x >> l.y >> shield >> l.text))
                return fail("labelled-symbol needs GRID X Y SHIELD TEXT");
            l.shield = (S16)shield;
            card->labelledSymbols.push_back(l);
        } else if (key == "city" || key == "lake-name") {
            PlaceName n;
            // The type picks the file in writeLabelFiles: 1 for cities.bin, 2 for lnames.bin. A
            // lake name also has a code before its name.
            n.type = key == "city" ? 1 : 2;
            if (!(args >> n.x >> n.y >> n.population))
                return fail(key + " needs X Y POPULATION" + (n.type == 2 ? " CODE" : "") + " NAME");
            if (n.type == 2 && !(args >> n.code))
                return fail("lake-name needs a code");
            std::getline(args, n.name);
            if (!n.name.empty() && n.name[0] == ' ')
                n.name.erase(0, 1);
            card->names.push_back(n);
        } else if (key == "object-name") {
            int value;
            std::string name;
            if (!(args >> value))
                return fail("object-name needs VALUE NAME");
            std::getline(args, name);
            if (!name.empty() && name[0] == ' ')
                name.erase(0, 1);
            // Lines add up in the form "|5,Ramp" with a carriage return and line feed, and
            // writeLabelFiles writes the result unchanged.
            card->objectNames = card->objectNames.value_or("") + "|" + std::to_string(value) + "," + name + "\r\n";
        } else if (key == "fonts" || key == "symbol-bmp" || key == "shield-bmp") {
            int n;
            std::vector<int>& to = key == "fonts" ? card->fontSizes : key == "symbol-bmp" ? card->symbols : card->shields;
            while (args >> n)
                to.push_back(n);
            if (to.empty())
                return fail(key + " needs numbers");
        } else {
            // An unknown key ends the parse, so a misspelt one shows up as an error and not as a
            // card that lacks a part.
            return fail("unknown key " + key);
        }
    }
    return true;
}

} // namespace vt::lake
