// Writes TPG files (see the header).
#include "image_codecs/tpg_writer.h"

#include "image_codecs/tpg_container.h"

#include <cstdio>
#include <cstring>

namespace {

// Cuts a picture into tiles, compresses each to JPEG and lays out header, optional stored prefix,
// tile table and tile data in one byte vector, which can then be written to disk. All tiles are
// compressed before the layout starts, because the shared prefix is known only once every stream
// exists. Positions are kept as indices, since the vector grows while earlier fields are still
// being filled in.
void vPut(std::vector<U8>& out, size_t at, S32 v)
{
    const U32 u = (U32)v;
    out[at] = (U8)u;
    out[at + 1] = (U8)(u >> 8);
    out[at + 2] = (U8)(u >> 16);
    out[at + 3] = (U8)(u >> 24);
}

} // namespace

std::vector<U8> TPG_WRITER_vJpeg(const U8* pixels, S32 width, S32 height, S32 components, S32 quality)
{
    // Room for the raw pixels plus 4096 bytes; the vector is cut to the real output size
    // afterwards.
    std::vector<U8> out((size_t)width * height * components + 4096);
    JpegMemJob job = {width, height, components, quality, pixels, 0, out.data(), (U32)out.size(), 0};
    if (!TJpegCompress(&job))
        return {};
    out.resize(job.outputSize);
    return out;
}

std::vector<U8> TPG_WRITER_vBuild(const TpgWriteJob& job)
{
    const S32 T = job.tileSize;
    // Rounds up so that a partial tile counts: width 600 with T = 256 gives 3 across, the last one
    // 600 - 512 = 88 wide. The tile size must be above zero.
    const S32 across = (job.width + T - 1) / T, down = (job.height + T - 1) / T;
    std::vector<std::vector<U8>> streams((size_t)across * down);
    std::vector<U8> pixels;
    for (S32 row = 0; row < down; ++row) {
        for (S32 column = 0; column < across; ++column) {
            const size_t i = (size_t)(column + row * across);
            if (i < job.empty.size() && job.empty[i])
                continue;
            const S32 w = job.width - column * T < T ? job.width - column * T : T;
            const S32 h = job.height - row * T < T ? job.height - row * T : T;
            pixels.resize((size_t)w * h * 3);
            for (S32 y = 0; y < h; ++y)
                std::memcpy(&pixels[(size_t)y * w * 3],
                            job.rgb + ((size_t)(row * T + y) * job.width + (size_t)column * T) * 3, (size_t)w * 3);
            streams[i] = TPG_WRITER_vJpeg(pixels.data(), w, h, 3, job.quality);
            if (streams[i].empty())
                return {};
        }
    }
    // The prefix: nothing, the standard ten bytes, or what every stream shares.
    std::vector<U8> prefix;
    if (job.prefix == TPG_PREFIX_STANDARD) {
        prefix.assign(gCommonHeader, gCommonHeader + sizeof gCommonHeader);
    } else if (job.prefix == TPG_PREFIX_STORED) {
        const std::vector<U8>* first = nullptr;
        size_t n = 0;
        for (const auto& s : streams) {
            if (s.empty())
                continue;
            if (first == nullptr) {
                first = &s;
                // Keeps the first stream's last two bytes out of the prefix, even when it is the
                // only stream.
                n = s.size() - 2;
                continue;
            }
            // Comparing with the first stream is enough, as n can only shrink: 600 shared bytes,
            // then 580, leave 580.
            size_t k = 0;
            while (k < n && k < s.size() && s[k] == (*first)[k])
                ++k;
            n = k;
        }
        if (first != nullptr)
            prefix.assign(first->begin(), first->begin() + (long)n);
    }
    std::vector<U8> out(TPG_HEADER_BYTES, 0);
    std::memcpy(out.data(), TPG_MAGIC, 8);
    vPut(out, 8, T);
    vPut(out, 20, job.width);
    vPut(out, 24, job.height);
    vPut(out, 28, across);
    vPut(out, 32, down);
    vPut(out, 44, (S32)prefix.size());
    // The standard prefix is not stored; its length is recorded and the offset at 40 stays zero.
    if (job.prefix == TPG_PREFIX_STORED && !prefix.empty()) {
        vPut(out, 40, (S32)out.size());
        out.insert(out.end(), prefix.begin(), prefix.end());
    }
    const size_t table = out.size();
    vPut(out, 36, (S32)table);
    out.resize(table + streams.size() * TPG_ENTRY_BYTES, 0);
    for (S32 row = 0; row < down; ++row) {
        for (S32 column = 0; column < across; ++column) {
            const size_t i = (size_t)(column + row * across);
            const size_t e = table + i * TPG_ENTRY_BYTES;
            vPut(out, e, column * T);
            vPut(out, e + 4, row * T);
            vPut(out, e + 8, job.width - column * T < T ? job.width - column * T : T);
            vPut(out, e + 12, job.height - row * T < T ? job.height - row * T : T);
            // An empty tile keeps its position and size in the table, with data offset and length
            // left at zero.
            if (streams[i].empty())
                continue;
            vPut(out, e + 16, (S32)out.size());
            vPut(out, e + 20, (S32)(streams[i].size() - prefix.size()));
            // The prefix is cut off without comparing, so each stream must begin with it, the
            // standard one included.
            out.insert(out.end(), streams[i].begin() + (long)prefix.size(), streams[i].end());
        }
    }
    return out;
}

bool TPG_WRITER_bWrite(const std::string& hostPath, const TpgWriteJob& job)
{
    // Built before the file is opened, so a failed compression does not truncate an existing file.
    const std::vector<U8> bytes = TPG_WRITER_vBuild(job);
    if (bytes.empty())
        return false;
    // Opened for reading too, because TpgMetadata_Write reads the header back; its field at 48 is
    // still zero, so the section is appended.
    FILE* f = fopen(hostPath.c_str(), "w+b");
    if (f == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (ok && job.metadata != nullptr)
        ok = TpgMetadata_Write(f, job.metadata) == TPG_MD_OK;
    // fclose comes first in the test so that it runs after a failure too, and its result covers
    // bytes still buffered.
    return fclose(f) == 0 && ok;
}
