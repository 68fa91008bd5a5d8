// Reading what the unit shows (see the header).
#include "testing/t_readout.h"

#include "graphics/g_buffers.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "platform/fb_file.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {
namespace {

// Room for the largest glyphs of the unit's fonts.
constexpr U32 CANVAS_WIDTH = 400;
constexpr U32 CANVAS_HEIGHT = 160;

// The instrument bar: boxes 158 wide along the bottom edge, the title 4
// pixels in from the box's left edge.
constexpr U32 BAR_TOP = 480;
constexpr U32 INFO_BOX_WIDTH = 158;
constexpr U32 TITLE_INDENT = 4;

struct Match {
    U32 x, y, width, height;
    char c;
    U32 area() const { return width * height; }
    bool overlaps(const Match& o) const
    {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

// A text as the font inks it, cut to the box of its ink.
gt::Ink drawInk(const std::string& text, const FONT_DEF* font)
{
    gt::TestBitmap canvas(CANVAS_WIDTH, CANVAS_HEIGHT, 0);
    POINT at = {4, CANVAS_HEIGHT / 3};
    G_STRING_vPut(canvas, 0xFFFF, &at, font, (const BYTE*)text.c_str());
    const gt::Rgb drawn = gt::toRgb(canvas);
    auto inked = [&](U32 x, U32 y) { return drawn.data[((size_t)y * drawn.width + x) * 3] != 0; };
    U32 x0 = drawn.width, y0 = drawn.height, x1 = 0, y1 = 0;
    for (U32 y = 0; y < drawn.height; ++y)
        for (U32 x = 0; x < drawn.width; ++x)
            if (inked(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    gt::Ink ink;
    if (x0 > x1)
        return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    for (U32 y = y0; y <= y1; ++y)
        for (U32 x = x0; x <= x1; ++x)
            ink.on.push_back(inked(x, y));
    return ink;
}

// The same, kept: the characters of a reading are drawn once a process.
const gt::Ink& inkOf(const std::string& text, const FONT_DEF* font)
{
    static std::mutex lock;
    static std::map<std::pair<const FONT_DEF*, std::string>, gt::Ink> inks;
    std::lock_guard<std::mutex> guard(lock);
    const auto key = std::make_pair(font, text);
    auto it = inks.find(key);
    if (it == inks.end())
        it = inks.emplace(key, drawInk(text, font)).first;
    return it->second;
}

// The region's ink, row by row, and the region cut to the picture.
struct InkMap {
    Box box;
    std::vector<bool> on;
    bool at(U32 x, U32 y) const { return on[(size_t)y * box.width + x]; }
};

InkMap inkMap(const gt::Rgb& shot, Box region, InkTest ink)
{
    InkMap map;
    if (region.x >= shot.width || region.y >= shot.height)
        return map;
    region.width = std::min(region.width, shot.width - region.x);
    region.height = std::min(region.height, shot.height - region.y);
    map.box = region;
    map.on.resize((size_t)region.width * region.height);
    for (U32 y = 0; y < region.height; ++y)
        for (U32 x = 0; x < region.width; ++x)
            map.on[(size_t)y * region.width + x] =
                ink(&shot.data[(((size_t)(region.y + y)) * shot.width + region.x + x) * 3]);
    return map;
}

bool matchesAt(const InkMap& map, const gt::Ink& ink, U32 x, U32 y)
{
    for (U32 j = 0; j < ink.height; ++j)
        for (U32 i = 0; i < ink.width; ++i)
            if (map.at(x + i, y + j) != ink.on[(size_t)j * ink.width + i])
                return false;
    return true;
}

// Every place in the map where the ink matches, as boxes of the map.
void findAll(const InkMap& map, const gt::Ink& ink, char c, std::vector<Match>* pMatches)
{
    if (ink.on.empty() || ink.width > map.box.width || ink.height > map.box.height)
        return;
    for (U32 y = 0; y + ink.height <= map.box.height; ++y)
        for (U32 x = 0; x + ink.width <= map.box.width; ++x)
            if (matchesAt(map, ink, x, y))
                pMatches->push_back(Match{x, y, ink.width, ink.height, c});
}

} // namespace

bool darkInk(const U8* rgb)
{
    return rgb[0] < 60 && rgb[1] < 60 && rgb[2] < 60;
}

std::optional<Box> findText(const gt::Rgb& shot, const std::string& text, const FONT_DEF* font, Box region,
                            InkTest ink)
{
    const InkMap map = inkMap(shot, region, ink);
    std::vector<Match> matches;
    findAll(map, inkOf(text, font), 0, &matches);
    if (matches.empty())
        return std::nullopt;
    const Match& m = matches.front();
    return Box{map.box.x + m.x, map.box.y + m.y, m.width, m.height};
}

std::string readText(const gt::Rgb& shot, Box region, const std::vector<const FONT_DEF*>& fonts,
                     const std::string& charset, InkTest ink)
{
    const InkMap map = inkMap(shot, region, ink);
    std::vector<Match> matches;
    for (const FONT_DEF* font : fonts)
        for (char c : charset)
            findAll(map, inkOf(std::string(1, c), font), c, &matches);
    // Larger glyphs first; a smaller one that overlaps a kept one is part
    // of it, as is a second font's copy of the same glyph.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.area() > b.area(); });
    std::vector<Match> kept;
    for (const Match& m : matches)
        if (std::none_of(kept.begin(), kept.end(), [&](const Match& k) { return k.overlaps(m); }))
            kept.push_back(m);
    std::stable_sort(kept.begin(), kept.end(), [](const Match& a, const Match& b) { return a.x < b.x; });
    std::string text;
    for (const Match& m : kept)
        text += m.c;
    return text;
}

std::optional<std::string> readInfoBox(const gt::Rgb& shot, const std::string& title)
{
    if (shot.height <= BAR_TOP)
        return std::nullopt;
    const Box bar{0, BAR_TOP, shot.width, shot.height - BAR_TOP};
    const std::optional<Box> at = findText(shot, title, &vondrel_9x13_font_def, bar);
    if (!at)
        return std::nullopt;
    // Below the title, the width of the box.
    const U32 left = at->x > TITLE_INDENT ? at->x - TITLE_INDENT : 0;
    const U32 top = at->y + at->height;
    const Box box{left, top, INFO_BOX_WIDTH, shot.height - top};
    return readText(shot, box, {f34x62_font_def_ptr, f31x57_font_def_ptr, f18x32_font_def_ptr});
}

gt::Rgb screenNow(const std::string& root)
{
    const std::string path = root + "/dev/fb0";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    void* p = fstat(fd, &st) == 0 && st.st_size == (off_t)FBFILE_FILE_BYTES
                  ? mmap(nullptr, FBFILE_FILE_BYTES, PROT_READ, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    close(fd);
    if (p == MAP_FAILED)
        return {};
    const U8* base = static_cast<const U8*>(p);
    const auto header = [base](FBFILE_HEADER* h) {
        U8 bytes[FBFILE_HEADER_BYTES];
        memcpy(bytes, base + FBFILE_HEADER_OFFSET, sizeof bytes);
        return FBFILE_bDecodeHeader(bytes, sizeof bytes, h);
    };
    gt::Rgb shot;
    FBFILE_HEADER h{};
    if (header(&h) && h.u32YOffset + FBFILE_HEIGHT <= FBFILE_HEIGHT * FBFILE_PAGES) {
        BITMAP bitmap{};
        G_BUFFERS_pCreateBitmapHeader(FBFILE_WIDTH, FBFILE_HEIGHT, &bitmap);
        std::vector<U32> words((size_t)bitmap.__u32PixelWidthOfBuffer * bitmap.__u32PixelHeightOfBuffer / 2);
        U16* pixels = reinterpret_cast<U16*>(words.data());
        // A pan during the copy lets the copied page be redrawn under it:
        // such a copy is made again, as vondrel-view does.
        for (int tries = 0; tries < 50; ++tries) {
            const U8* page = base + (size_t)h.u32YOffset * FBFILE_LINE_LENGTH;
            for (size_t i = 0; i < (size_t)FBFILE_WIDTH * FBFILE_HEIGHT; ++i)
                pixels[i] = (U16)(page[2 * i] | page[2 * i + 1] << 8);
            FBFILE_HEADER after{};
            if (!header(&after) || (after.u32PanCount == h.u32PanCount && after.u32YOffset == h.u32YOffset) ||
                after.u32YOffset + FBFILE_HEIGHT > FBFILE_HEIGHT * FBFILE_PAGES)
                break;
            h = after;
        }
        bitmap.pBuffer = words.data();
        shot = gt::toRgb(&bitmap);
    }
    munmap(p, FBFILE_FILE_BYTES);
    return shot;
}

} // namespace vt
