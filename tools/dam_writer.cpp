// The 3D dataset writer (see the header).
#include "tools/dam_writer.h"

#include "image_codecs/tpg_writer.h"
#include "terrain3d/dam_txl.h"
#include "terrain3d/dam_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <zlib.h>

namespace {

struct Bytes {
    std::vector<U8> v;
    void u8(U32 x) { v.push_back((U8)x); }
    void u16(U32 x) { u8(x); u8(x >> 8); }
    void u32(U32 x) { u16(x); u16(x >> 16); }
    void s32(S32 x) { u32((U32)x); }
    void f32(float f) { U32 u; std::memcpy(&u, &f, 4); u32(u); }
    void f64(double d) { U64 u; std::memcpy(&u, &d, 8); u32((U32)u); u32((U32)(u >> 32)); }
    void text(const std::string& s, size_t n) { for (size_t i = 0; i < n; ++i) u8(i < s.size() ? (U8)s[i] : 0); }
    void put32(size_t at, U32 x) { for (int i = 0; i < 4; ++i) v[at + i] = (U8)(x >> (8 * i)); }
    void append(const std::vector<U8>& b) { v.insert(v.end(), b.begin(), b.end()); }
    size_t size() const { return v.size(); }
};

std::vector<U8> vZlib(const std::vector<U8>& in)
{
    uLongf n = compressBound(in.size());
    std::vector<U8> out(n);
    compress2(out.data(), &n, in.data(), in.size(), 9);
    out.resize(n);
    return out;
}

struct TreeWriter {
    const DamGenSpec& s;
    S32 column, row, levels;
    S32 firstBlock; // tile-wide number of this tree's root block
    std::vector<std::vector<U8>> blocks;

    damFixed z(S32 x, S32 y) const { return DamFix_FromFloat((float)DAMGEN_dHeight(s, column, row, x, y)); }

    // Appends the record of a node (and its subtree) to out.
    void node(std::vector<U8>& out, S32 level, const S32* apex, const S32* e1, const S32* e2)
    {
        const S32 nx = (e1[0] + e2[0]) >> 1, ny = (e1[1] + e2[1]) >> 1;
        const S32 corr = z(nx, ny) - ((z(e1[0], e1[1]) + z(e2[0], e2[1])) >> 1);
        const S32 nv[2] = {nx, ny};
        U8 flag = 0;
        const bool leaf = level >= levels;
        const bool split = !leaf && level == s.splitLevel;
        if (!leaf)
            flag = split ? 15 : 3;
        out.push_back(flag);
        const S32 stored = corr * 2;
        out.push_back((U8)stored);
        out.push_back((U8)(stored >> 8));
        const U32 err = (U32)std::abs(corr) * 2;
        out.push_back((U8)err);
        out.push_back((U8)(err >> 8));
        if (leaf)
            return;
        // Children: side 0 and side 1 (see the mesh's child geometry).
        const S32* c0e1 = (level % 2 == 1) ? e2 : apex;
        const S32* c0e2 = (level % 2 == 1) ? apex : e1;
        const S32* c1e1 = (level % 2 == 0) ? e2 : apex;
        const S32* c1e2 = (level % 2 == 0) ? apex : e1;
        if (split) {
            for (int side = 0; side < 2; ++side) {
                std::vector<U8> child;
                node(child, level + 1, nv, side == 0 ? c0e1 : c1e1, side == 0 ? c0e2 : c1e2);
                const U32 ref = (U32)(firstBlock + (S32)blocks.size()) << 14;
                blocks.push_back(child);
                out.push_back((U8)ref);
                out.push_back((U8)(ref >> 8));
                out.push_back((U8)(ref >> 16));
            }
            return;
        }
        std::vector<U8> left;
        node(left, level + 1, nv, c0e1, c0e2);
        out.push_back((U8)left.size());
        out.push_back((U8)(left.size() >> 8));
        out.insert(out.end(), left.begin(), left.end());
        node(out, level + 1, nv, c1e1, c1e2);
    }
};

std::vector<U8> vTile(const DamGenSpec& s, S32 n, S32 tileIndex)
{
    const S32 column = tileIndex % s.columns, row = tileIndex / s.columns;
    const S32 g = (1 << s.gridPower) + 1, last = g - 1;
    const S32 levels = 2 * s.gridPower;
    const S32 A[2] = {0, 0}, B[2] = {last, 0}, C[2] = {last, last}, D[2] = {0, last};
    TreeWriter trees[2] = {{s, column, row, levels, 0, {}}, {s, column, row, levels, 0, {}}};
    // Root blocks first within each tree; the tree's referenced blocks after.
    std::vector<U8> root0, root1;
    trees[0].blocks.push_back({});
    trees[0].node(root0, 1, A, B, D);
    trees[0].blocks[0] = root0;
    trees[1].firstBlock = (S32)trees[0].blocks.size();
    trees[1].blocks.push_back({});
    trees[1].node(root1, 1, C, D, B);
    trees[1].blocks[0] = root1;
    std::vector<std::vector<U8>> blocks = trees[0].blocks;
    blocks.insert(blocks.end(), trees[1].blocks.begin(), trees[1].blocks.end());
    // Filler after the nodes: bytes of a small alphabet, about as
    // compressible as node records.
    U32 seed = 12345;
    for (auto& b : blocks)
        while ((S32)b.size() < s.padBlocksTo) {
            seed = seed * 1103515245u + 12345u;
            b.push_back((U8)((seed >> 16) & 0x3F));
        }
    const S32 count0 = (S32)trees[0].blocks.size(), count1 = (S32)trees[1].blocks.size();
    size_t blockSize = 0;
    for (const auto& b : blocks)
        blockSize = std::max(blockSize, b.size());

    Bytes t;
    t.v.resize(192);
    const size_t stageAt = t.size();
    for (S32 st = 0; st < s.stageCount; ++st) {
        if (s.stageCount == 1) {
            t.s32(0); t.s32(0); t.s32(count0); t.s32(count0); t.s32(0); t.s32(count1); t.s32(0);
        } else if (st == 0) {
            t.s32(0); t.s32(0); t.s32(1); t.s32(count0); t.s32(0); t.s32(1); t.s32(0);
        } else {
            t.s32(1); t.s32(0); t.s32(count0 - 1); t.s32(count0 + 1); t.s32(0); t.s32(count1 - 1); t.s32(0);
        }
    }
    const size_t tableAt = t.size();
    t.v.resize(t.size() + 4 * (blocks.size() + 1));
    for (size_t b = 0; b < blocks.size(); ++b) {
        t.put32(tableAt + 4 * b, (U32)t.size());
        t.append(vZlib(blocks[b]));
    }
    t.put32(tableAt + 4 * blocks.size(), (U32)t.size());
    size_t auxAt = 0;
    if (s.waterLevels) {
        auxAt = t.size();
        t.u32(1);
        t.u32(1); t.u32((U32)(auxAt + 16)); t.u32(0);
        for (S32 k = 0; k < 4; ++k)
            t.s32(16 * (k + 1)); // sixteenths: 1, 2, 3, 4 metres... halved into eighths
    }
    size_t valAt = 0, valSize = 0;
    if (s.validityMap) {
        const S32 cells = g - 1;
        std::vector<U8> map((size_t)(cells * cells + 7) / 8, 0);
        for (S32 y = 0; y < cells; ++y)
            for (S32 x = 0; x < cells; ++x)
                if (x != y) {
                    const S32 bit = x + y * cells;
                    map[(size_t)bit >> 3] |= (U8)(0x80 >> (bit & 7));
                }
        const auto z = vZlib(map);
        valAt = t.size();
        valSize = z.size();
        t.append(z);
    }
    struct Image { size_t at = 0, size = 0; S32 side = 0, codec = 0; } rgb, hmap, shade;
    auto addImage = [&](Image& im, const std::vector<U8>& encoded, S32 side, S32 codec) {
        im = {t.size(), encoded.size(), side, codec};
        t.append(encoded);
    };
    if (s.rgbCodec == 2)
        addImage(rgb, TPG_WRITER_vJpeg(DAMGEN_vPicture(s.rgbSide, 3).data(), s.rgbSide, s.rgbSide, 3, 90), s.rgbSide, 2);
    if (s.rgbCodec == 1) {
        const auto tmp = std::filesystem::temp_directory_path() / ("damgen." + std::to_string(getpid()));
        const std::vector<U8> jp2 = DAMGEN_vJp2(DAMGEN_vPicture(s.rgbSide, 3), s.rgbSide, 3, tmp.string());
        if (jp2.empty())
            return {}; // opj_compress failed or is missing
        addImage(rgb, jp2, s.rgbSide, 1);
    }
    if (s.heightAndShading) {
        std::vector<U8> h((size_t)s.greySide * s.greySide), sh(h.size());
        for (S32 y = 0; y < s.greySide; ++y)
            for (S32 x = 0; x < s.greySide; ++x) {
                if (s.shape == DAMGEN_HILL) {
                    // The hill's own heights (the map's last row is the
                    // tile's south edge): 128 the waterline, a metre a
                    // step above it; shading brighter on the slopes facing
                    // south-west.
                    const double k = (double)(g - 1) / (s.greySide - 1);
                    const double gx = x * k, gy = (s.greySide - 1 - y) * k;
                    const double z = DAMGEN_dHeight(s, column, row, gx, gy);
                    const double slope = DAMGEN_dHeight(s, column, row, gx + 0.5, gy + 0.5) - z;
                    h[(size_t)y * s.greySide + x] =
                        (U8)(z <= 0 ? std::clamp(127.0 + z, 0.0, 127.0) : std::clamp(129.0 + z, 129.0, 255.0));
                    sh[(size_t)y * s.greySide + x] = (U8)std::clamp(200.0 + 8.0 * slope, 120.0, 239.0);
                    continue;
                }
                h[(size_t)y * s.greySide + x] = (U8)(x * 255 / (s.greySide - 1));
                sh[(size_t)y * s.greySide + x] = (U8)(y * 255 / (s.greySide - 1));
            }
        addImage(hmap, TPG_WRITER_vJpeg(h.data(), s.greySide, s.greySide, 1, 95), s.greySide, 2);
        addImage(shade, TPG_WRITER_vJpeg(sh.data(), s.greySide, s.greySide, 1, 95), s.greySide, 2);
    }

    // The header.
    Bytes h;
    h.v.resize(40);
    double zmin = 1e30, zmax = -1e30;
    for (S32 y = 0; y < g; ++y)
        for (S32 x = 0; x < g; ++x) {
            const double z = DAMGEN_dHeight(s, column, row, x, y);
            zmin = std::min(zmin, z);
            zmax = std::max(zmax, z);
        }
    h.f64(zmin);
    h.f64(zmax);
    const S32* corners[4] = {A, B, C, D};
    for (const S32* c : corners) {
        h.s32(c[0]);
        h.s32(c[1]);
        h.f32((float)DAMGEN_dHeight(s, column, row, c[0], c[1]));
    }
    h.u16((U32)g);
    h.u8((U32)levels);
    h.u8(0);
    for (int k = 0; k < 4; ++k)
        h.u16(0);
    h.u16((U32)count0);
    h.u16((U32)count1);
    h.s32((S32)tableAt);
    h.u16((U32)std::max<size_t>(blockSize, 64));
    h.u8(2); // zlib blocks of varying length
    h.u8((U32)s.stageCount);
    h.s32((S32)stageAt);
    h.s32((S32)auxAt);
    h.u32((U32)rgb.at); h.u32((U32)rgb.size); h.u16((U32)rgb.side); h.u16((U32)rgb.codec);
    h.u32((U32)valAt); h.u32((U32)valSize);
    h.u32((U32)hmap.at); h.u32((U32)hmap.size); h.u16((U32)hmap.side); h.u16((U32)hmap.codec);
    h.f32((float)zmin); h.f32((float)zmax);
    h.u32(0);
    h.u32((U32)shade.at); h.u32((U32)shade.size); h.u16((U32)shade.side); h.u16((U32)shade.codec);
    std::memcpy(t.v.data(), h.v.data(), 192);
    (void)n;
    return t.v;
}

bool bWriteFile(const std::filesystem::path& p, const std::vector<U8>& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return (bool)f;
}

} // namespace

double DAMGEN_dHeight(const DamGenSpec& s, S32 column, S32 row, double gx, double gy)
{
    const double cell = s.tileMetres / (1 << s.gridPower);
    const double x = column * s.tileMetres + gx * cell, y = row * s.tileMetres + gy * cell;
    if (s.shape == DAMGEN_PLANE)
        return 2.0 + x / 16.0 + y / 32.0;
    const double cx = s.columns * s.tileMetres / 2, cy = s.rows * s.tileMetres / 2;
    if (s.shape == DAMGEN_HILL) {
        const double sigma = std::min(s.columns, s.rows) * s.tileMetres / 6.0;
        const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return 130.0 * std::exp(-r2 / (2.0 * sigma * sigma)) - 10.0;
    }
    return 40.0 - ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 1024.0;
}

std::string DAMGEN_sTileName(S32 n)
{
    char ac[16];
    std::snprintf(ac, sizeof ac, "T%04d", n);
    return ac;
}

std::vector<U8> DAMGEN_vPicture(S32 side, S32 components)
{
    std::vector<U8> p((size_t)side * side * components);
    for (S32 y = 0; y < side; ++y)
        for (S32 x = 0; x < side; ++x)
            for (S32 c = 0; c < components; ++c)
                p[((size_t)y * side + x) * components + c] = (U8)((x * (c + 1) + y * (3 - c)) * 255 / (4 * side));
    return p;
}

std::vector<U8> DAMGEN_vJp2(const std::vector<U8>& pixels, S32 side, S32 components, const std::string& tmpDir)
{
    std::filesystem::create_directories(tmpDir);
    const std::string in = tmpDir + (components == 3 ? "/in.ppm" : "/in.pgm"), out = tmpDir + "/out.j2k";
    {
        std::ofstream f(in, std::ios::binary);
        f << (components == 3 ? "P6\n" : "P5\n") << side << " " << side << "\n255\n";
        f.write(reinterpret_cast<const char*>(pixels.data()), (std::streamsize)pixels.size());
    }
    const std::string cmd = "opj_compress -i " + in + " -o " + out + " -n 3 >/dev/null 2>&1";
    std::vector<U8> bytes;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::filesystem::remove_all(tmpDir);
    return bytes;
}

std::string DAMGEN_sWrite(const DamGenSpec& s, const std::string& hostDir, const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(hostDir) / "3D", ec);
    if (ec)
        return "cannot make " + hostDir;
    const S32 tiles = s.columns * s.rows;
    const double tile = s.tileMetres;
    const S32 g = (1 << s.gridPower) + 1;

    std::vector<std::vector<U8>> tileBytes;
    for (S32 n = 0; n < tiles; ++n) {
        tileBytes.push_back(vTile(s, n, n));
        if (tileBytes.back().empty())
            return "tile " + std::to_string(n) + " (a JPEG 2000 texture needs opj_compress)";
    }
    std::vector<U32> offsets;
    if (s.supertile) {
        std::vector<U8> all;
        for (const auto& b : tileBytes) {
            offsets.push_back((U32)all.size());
            all.insert(all.end(), b.begin(), b.end());
        }
        if (!bWriteFile(fs::path(hostDir) / "3D" / "SUPER000.tdm", all))
            return "cannot write the supertile file";
    } else {
        for (S32 n = 0; n < tiles; ++n) {
            offsets.push_back(0);
            if (!bWriteFile(fs::path(hostDir) / "3D" / (DAMGEN_sTileName(n) + ".dam"), tileBytes[(size_t)n]))
                return "cannot write tile " + std::to_string(n);
        }
    }

    Bytes d;
    d.v.resize(8);
    d.f64(s.originX);
    d.f64(s.originY);
    d.f64(s.originX + s.columns * tile);
    d.f64(s.originY + s.rows * tile);
    d.text(s.version, 8);
    d.f64(s.originX);
    d.f64(s.originY);
    d.f32(-10.0f);
    d.f32(60.0f);
    d.v.resize(80);
    d.f64(tile / (g - 1));
    d.s32(s.tileCountOverride >= 0 ? s.tileCountOverride : tiles);
    d.u16(0);
    d.u16(0);
    d.u16(s.supertile ? 1 : 0);
    d.u16(s.supertile ? 1 : 0);
    const S32 listed = s.tileCountOverride >= 0 ? s.tileCountOverride : tiles;
    const S32 tableAt = 112, locationAt = tableAt + 80 * listed, superAt = locationAt + 8 * listed;
    d.s32(tableAt);
    d.s32(locationAt);
    d.s32(superAt);
    for (S32 n = 0; n < listed; ++n) {
        const S32 real = n < tiles ? n : tiles - 1;
        const S32 column = real % s.columns, row = real / s.columns;
        d.text(DAMGEN_sTileName(n), 16);
        d.v.resize(d.size() + 8);
        d.f64(column * tile);
        d.f64(row * tile);
        d.f64((column + 1) * tile);
        d.f64((row + 1) * tile);
        d.f32(-10.0f);
        d.f32(60.0f);
        d.f64(tile / (g - 1));
        d.u16((U32)g);
        d.u16((U32)s.stageCount);
        d.u32((U32)tileBytes[(size_t)real].size());
    }
    for (S32 n = 0; n < listed; ++n) {
        d.u16(0);
        d.u16(0);
        d.u32(offsets[(size_t)(n < tiles ? n : tiles - 1)]);
    }
    if (s.supertile) {
        d.v.resize(d.size() + 8);
        d.f64(0);
        d.f64(0);
        d.f64(s.columns * tile);
        d.f64(s.rows * tile);
        d.text("SUPER000", 8);
        d.f32(-10.0f);
        d.f32(60.0f);
        d.u16(0);
        d.u16((U32)tiles);
        d.s32(0);
    }
    if (!bWriteFile(fs::path(hostDir) / (name + ".DDS"), d.v))
        return "cannot write the header";

    if (s.links) {
        const std::string d2t = (fs::path(hostDir) / (name + ".D2T")).string();
        if (DamTxl_CreateIndexFile(d2t.c_str(), 2, tiles) == 0)
            return "cannot write the texture links";
        DamTxlMgr m = {0, 0, {0, 0, 0, 0, 0}, nullptr};
        if (DamTxl_OpenTxlMgr(&m, d2t.c_str(), 1) == 0)
            return "cannot open the texture links";
        for (S32 n = 0; n < tiles; ++n) {
            DamTxlEntry e = {};
            std::memcpy(e.acName, "AERIALPHOTO00001", 16); // all 16 characters used
            e.left = (n % s.columns) * s.photoSide;
            e.top = (n / s.columns) * s.photoSide;
            e.width = e.height = s.photoSide;
            DamTxl_UpdateEntry(&m, 2, n, &e);
        }
        DamTxl_CloseTxlMgr(&m);
        fs::create_directories(fs::path(hostDir) / "3D" / "TopDown", ec);
        const S32 side = s.photoSide, w = side * s.columns, hgt = side * s.rows;
        std::vector<U8> rgb((size_t)w * hgt * 3);
        for (S32 y = 0; y < hgt; ++y)
            for (S32 x = 0; x < w; ++x) {
                const double z = DAMGEN_dHeight(s, 0, 0, x * (double)((1 << s.gridPower)) / side,
                                                y * (double)((1 << s.gridPower)) / side);
                U8* p = &rgb[((size_t)y * w + x) * 3];
                if (s.shape == DAMGEN_HILL) {
                    // Water blue, then grass green up to rock brown.
                    const double t = std::clamp(z / 120.0, 0.0, 1.0);
                    p[0] = z <= 0 ? 20 : (U8)(40 + 120 * t);
                    p[1] = z <= 0 ? 60 : (U8)(150 - 60 * t);
                    p[2] = z <= 0 ? 160 : (U8)(30 + 20 * t);
                    continue;
                }
                const U8 v = (U8)std::clamp(z * 4.0, 0.0, 255.0);
                p[0] = v;
                p[1] = (U8)(128 + v / 2);
                p[2] = (U8)(255 - v);
            }
        TpgWriteJob job{rgb.data(), w, hgt, 128, 85, TPG_PREFIX_NONE, {}, nullptr};
        if (!TPG_WRITER_bWrite((fs::path(hostDir) / "3D" / "TopDown" / "AERIALPHOTO00001.tpg").string(), job))
            return "cannot write the photo";
    }
    return "";
}
