// What the lake fuzz targets share: a scratch folder, file bytes, the
// library on a fresh heap; and a small lake card for the targets of what
// the chart asks at a point (depth texts, depth numbers, contour
// following), written once by the card writer and damaged afresh by each
// input:
//
//   first byte % 12 = 0..9: the file of that row of kFiles is replaced by
//                           the rest of the input;
//                     10, 11: one tile of the fine (10) or middle (11) grid
//                           is patched and the tile file encoded again:
//                           byte 1 picks the tile, bytes 2-3 (little-endian)
//                           the offset in its palette and pixels, the rest
//                           is written there (cut at the image's end).
//
// So an input either breaks a file's layout anywhere or, with the layout
// sound, puts any palette and any pixels into a tile: contours that touch
// the tile edges, break off, carry other codes or none at all.
//
// The lake (zone 15, 128 m square from 400000 E, 5000000 N): grid 10 one
// cell at 4 m/px, grid 11 four cells at 2 m/px, grid 12 sixteen cells at
// 1 m/px in two sub-files (A west, B east, both holding every tile), tiles
// of 32 x 32 pixels; the water (depth bands 0-5 and 5-10) lies in the
// middle four cells of grid 12, the 5 feet ring crossing the grid lines of
// both finer grids and a small 10 feet ring across the middle; a lake name,
// a symbol, a text object and their objlst.txt entry.
#pragma once

#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_test_reset.h"
#include "lake_chart/depth_tiles.h"
#include "lake_chart/dorrim_to_quellmar_image.h"

#include "kernel/lm_log.h"
#include "testing/t_lakecard.h"

#include <lzo/lzo1x.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace lakefuzz {

constexpr S32 kE = 400000, kN = 5000000;
constexpr int kTileSide = 32;

// The 5 feet ring and the 10 feet ring, corners in grid metres.
inline const std::vector<std::array<double, 2>> kRing5 = {
    {kE + 48, kN + 46}, {kE + 80, kN + 44}, {kE + 82, kN + 80}, {kE + 46, kN + 82}};
inline const std::vector<std::array<double, 2>> kRing10 = {
    {kE + 58, kN + 58}, {kE + 71, kN + 58}, {kE + 71, kN + 71}, {kE + 58, kN + 71}};

inline vt::lake::Card pointLake()
{
    vt::lake::Card c;
    c.zone = 15;
    c.depthLayer = 1;
    c.lastSubFile = 'B';
    c.grids = {
        {10, kE, kN, kE + 128, kN + 128, 128, 128, 1, 1, 4.0, true},
        {11, kE, kN, kE + 128, kN + 128, 64, 64, 2, 2, 2.0, true},
        {12, kE, kN, kE + 128, kN + 128, 32, 32, 4, 4, 1.0, true},
    };
    c.features[0] = CL_FEATURE_FTC;
    c.depthCodes = vt::lake::DepthCodes{true, 100, 103, {{0, 5}, {5, 10}, {5, 0}, {10, 0}}};
    c.tiles.width = c.tiles.height = kTileSide;
    c.tiles.blockSize = 4;
    c.tiles.leafRecords = 3;
    vt::lake::DepthShape shallow, deep, ring5, ring10;
    shallow.first = 0, shallow.second = 5;
    // Inside the middle four cells of the fine grid: the others are land
    // and have no tiles.
    shallow.points = {{kE + 34, kN + 34}, {kE + 94, kN + 35}, {kE + 93, kN + 94}, {kE + 35, kN + 93}};
    deep.first = 5, deep.second = 10;
    deep.points = kRing5;
    ring5.kind = vt::lake::DepthShape::Contour;
    ring5.first = 5;
    ring5.points = kRing5;
    ring10.kind = vt::lake::DepthShape::Contour;
    ring10.first = 10;
    ring10.points = kRing10;
    c.shapes = {shallow, deep, ring5, ring10};
    c.indexes[12] = {{kE, kN, kE + 64, kN + 128}, {kE + 64, kN, kE + 128, kN + 128}};
    c.labelGrid = 10;
    vt::lake::PointObject buoy;
    buoy.x = kE + 66, buoy.y = kN + 40, buoy.value = 12;
    vt::lake::PointObject dock;
    dock.x = kE + 60, dock.y = kN + 44, dock.text = "Dock";
    c.points = {buoy, dock};
    c.objectNames = "|12,Buoy\r\n";
    vt::lake::PlaceName lake;
    lake.x = kE + 64, lake.y = kN + 64, lake.population = 40, lake.code = "03", lake.name = "Fuzz Lake";
    c.names = {lake};
    return c;
}

// The files an input may replace, in the order of the selector.
inline const char* const kFiles[] = {"mn12A.bin",  "mn12B.bin",    "mn11A.bin",    "mnsymls2.bin", "mngrddef.bin",
                                     "mn12X.bin",  "setup.bin",    "mnlnames.bin", "mnpnts.bin",   "mnobjlst.txt"};
constexpr int kFileModes = 10;
constexpr int kModes = 12;

// Where a target keeps its card: memory when the host offers a memory file
// system, where rewriting a damaged file costs microseconds rather than the
// milliseconds of a disk's truncation; else /tmp.
inline std::string scratchFolder(const std::string& name)
{
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    return base + name + "_" + std::to_string(getpid()) + "/";
}

// A tile record as the card writer makes one (byte-run code, then LZO1X),
// with the compressor's work memory kept: a fresh one at every input cost
// more than the rest of the damage.
inline std::string tileRecord(const std::string& image)
{
    static std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    if (lzo_init() != LZO_E_OK)
        abort();
    const std::string in = vt::lake::byteRunEncode(image);
    std::string out(in.size() + in.size() / 16 + 64 + 3, '\0');
    lzo_uint n = out.size();
    if (lzo1x_1_compress((const unsigned char*)in.data(), in.size(), (unsigned char*)out.data(), &n, work.data()) !=
        LZO_E_OK)
        abort();
    out.resize(n);
    return out;
}

inline std::string readBytes(const std::string& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0)
        bytes.append(b, n);
    fclose(f);
    return bytes;
}

// Plain system calls: a stream's buffer would cost a fresh allocation under
// the sanitizers at every input.
inline void writeBytes(const std::string& path, const void* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        abort();
    if (size > 0 && write(fd, data, size) != (ssize_t)size)
        abort();
    close(fd);
}

// The card on disk, its files as written and the decoded tiles of the two
// finer grids, kept to damage and restore.
struct PointCard {
    std::string path = scratchFolder("lake_point_fuzz");
    std::string dir;
    vt::lake::Card card = pointLake();
    std::vector<std::pair<std::string, std::string>> files; // kFiles' bytes as written
    struct Grid {
        const vt::lake::Grid* grid;
        std::string file;
        std::vector<vt::lake::TileRecord> records;
        std::vector<std::string> images; // the BMP image of each record
    } grids[2];
    int damaged = -1; // the file of kFiles changed by the last input

    PointCard()
    {
        std::string error;
        if (!vt::lake::writeCard(card, path, &error))
            abort();
        dir = vt::lake::folderOf(path);
        // The east sub-file of the fine grid holds the same tiles.
        const std::string fine = readBytes(dir + "mn12A.bin");
        writeBytes(dir + "mn12B.bin", fine.data(), fine.size());
        for (const char* n : kFiles) {
            files.push_back({n, readBytes(dir + n)});
            if (files.back().second.empty())
                abort();
        }
        const std::string palette = vt::lake::tilePalette(card);
        for (int g = 0; g < 2; ++g) {
            Grid& k = grids[g];
            k.grid = &card.grids[2 - (size_t)g];
            k.file = g == 0 ? "mn12A.bin" : "mn11A.bin";
            k.records = vt::lake::gridTileRecords(card, *k.grid);
            for (const vt::lake::TileRecord& r : k.records)
                k.images.push_back(vt::lake::bmpImage(kTileSide, kTileSide, palette,
                                                      vt::lake::tilePixels(card, *k.grid, r.cell)));
            if (k.records.empty())
                abort();
        }
    }
    ~PointCard()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    int fileIndex(const std::string& name) const
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].first == name)
                return (int)i;
        abort();
    }

    // Puts back the file the last input changed, then damages the card as
    // the input says; false for an input too short to say anything.
    bool damage(const uint8_t* data, size_t size)
    {
        const int mode = size == 0 ? -1 : data[0] % kModes;
        const int file = mode < 0                ? -1
                         : mode < kFileModes     ? mode
                         : size < 4              ? -1
                                                 : fileIndex(grids[mode - kFileModes].file);
        // The file about to be written again needs no restoring first.
        if (damaged >= 0 && damaged != file)
            writeBytes(dir + files[(size_t)damaged].first, files[(size_t)damaged].second.data(),
                       files[(size_t)damaged].second.size());
        damaged = file;
        if (file < 0)
            return false;
        if (mode < kFileModes) {
            writeBytes(dir + kFiles[mode], data + 1, size - 1);
            return true;
        }
        Grid& k = grids[mode - kFileModes];
        const size_t which = data[1] % k.records.size();
        std::string image = k.images[which];
        const size_t from = CL_BMP_HEAD_BYTES, span = image.size() - from;
        const size_t at = from + (size_t)(data[2] | data[3] << 8) % span;
        const size_t n = std::min(size - 4, image.size() - at);
        memcpy(&image[at], data + 4, n);
        std::vector<vt::lake::TileRecord> records = k.records;
        records[which].data = tileRecord(image);
        const std::string bytes = vt::lake::tileFileBytes(card.tiles, records);
        writeBytes(dir + k.file, bytes.data(), bytes.size());
        return true;
    }
};

// The library's heap: the sound card needs about 1 MB of it. The chart
// hands it some 3 MB; a smaller block is cheaper to poison afresh at every
// input, and a hostile card still runs it out.
constexpr size_t kHeapBytes = 2u << 20;

// The library on a fresh heap, its log quiet.
inline void freshLibrary(std::vector<U8>& heap)
{
    opt_nolog = TRUE;
    ClTestReset();
    ClSetHeap(heap.data(), (U32)heap.size());
}

// Every heap block given back once the instance is closed.
inline void heapWhole()
{
    if (ClHeapFigures().unNumAllocUnits != 0)
        abort();
    ClTestReset();
}

} // namespace lakefuzz
