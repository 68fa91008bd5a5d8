// Texture-link files and the decoders: file layout, resolutions checked
// against the header, growing a file, JPEG and JPEG 2000 textures at
// reduced sizes against the reference tools, and the string helper.
#include "terrain3d/dam_codec.h"
#include "terrain3d/dam_lstring.h"
#include "terrain3d/dam_txl.h"
#include "testing/t_root.h"
#include "testing/t_tool.h"
#include "tools/dam_writer.h"

#include "image_codecs/tpg_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

// Gives a unit path, as the DamTxl functions take, after making its directory under the process
// root. The process id keeps test runs at the same time apart.
std::string unitPath(const std::string& name)
{
    const std::string dir = "/tmp/damtxl" + std::to_string(getpid());
    vt::makeDirs(vt::processRoot().at(dir));
    return dir + "/" + name;
}

// Reads the file anew on each call, through a stream of its own, so it shows what has reached the
// disk. A file that cannot be opened gives an empty vector.
std::vector<U8> hostBytes(const std::string& unit)
{
    std::ifstream f(vt::processRoot().at(unit), std::ios::binary);
    return std::vector<U8>(std::istreambuf_iterator<char>(f), {});
}

// Bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not overflow.
// The caller makes sure that four bytes exist at the offset.
S32 at32(const std::vector<U8>& b, size_t at)
{
    return (S32)((U32)b[at] | (U32)b[at + 1] << 8 | (U32)b[at + 2] << 16 | (U32)b[at + 3] << 24);
}

TEST(DamTxl, CreatedFileHoldsItsResolutionsAndChecksThemOnEveryAccess)
{
    const std::string p = unitPath("create.D2T");
    ASSERT_EQ(DamTxl_CreateIndexFile(p.c_str(), 2, 100), 1);
    const std::vector<U8> b = hostBytes(p);
    // 28 + 2 x 100 x 32 = 6428. Resolution 2 starts after the first hundred entries, at 28 + 3200
    // = 3228, and the offset slots not in use hold 0.
    EXPECT_EQ(b.size(), 6428u);
    EXPECT_EQ(at32(b, 0), 2);
    EXPECT_EQ(at32(b, 8), 28);
    EXPECT_EQ(at32(b, 12), 3228);
    EXPECT_EQ(at32(b, 16), 0);

    DamTxlMgr m = {};
    ASSERT_EQ(DamTxl_OpenTxlMgr(&m, p.c_str(), 1), 1);
    DamTxlEntry e;
    // Resolution 3 has a slot in the header but lies above this file's count of 2, so the count
    // decides and not the five slots.
    for (const S32 r : {0, 3, -1})
        EXPECT_EQ(DamTxl_GetEntry(&m, r, 0, &e), 0) << r;
    // 99 is the last entry. Entry 100 would start at 3228 + 3200 = 6428, exactly the end of the
    // file, so its read comes back short.
    EXPECT_EQ(DamTxl_GetEntry(&m, 2, 99, &e), 1);
    EXPECT_EQ(DamTxl_GetEntry(&m, 2, 100, &e), 0); // past the end
    EXPECT_EQ(DamTxl_UpdateEntry(&m, 3, 0, &e), 0);

    DamTxlEntry w = {};
    // Fills all 16 name bytes and leaves no terminator in the entry.
    std::memcpy(w.acName, "ABCDEFGHIJKLMNOP", 16);
    w.left = 128;
    w.top = 256;
    w.width = w.height = 64;
    ASSERT_EQ(DamTxl_UpdateEntry(&m, 2, 7, &w), 1);
    char name[17];
    // With the buffer full of X, the comparison below holds only if DamTxl_GetLink writes the
    // seventeenth byte itself.
    std::memset(name, 'X', sizeof name);
    S32 left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(DamTxl_GetLink(&m, 7, 2, name, &left, &top, &width, &height), 1);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(left, 128);
    EXPECT_EQ(top, 256);
    EXPECT_EQ(width, 64);
    // The left field of entry 7: 3228 + 224 + 16 = 3468. The manager is still open here, so the
    // update must already have left its stdio buffer.
    EXPECT_EQ(at32(hostBytes(p), 3228 + 7 * 32 + 16), 128);
    // An all-zero entry is read successfully; the caller tells that there is no link from the zero
    // width, not from the result.
    EXPECT_EQ(DamTxl_GetLink(&m, 7, 1, name, &left, &top, &width, &height), 1);
    EXPECT_EQ(width, 0); // no link there
    DamTxl_CloseTxlMgr(&m);
    // A closed manager must refuse the access rather than use its old file.
    EXPECT_EQ(DamTxl_GetLink(&m, 7, 2, name, &left, &top, &width, &height), 0);
    EXPECT_EQ(DamTxl_OpenTxlMgr(&m, p.c_str(), 2), 0);
}

TEST(DamTxl, HeadersWithResolutionCountsOutsideOneToFiveAreRefused)
{
    const std::string p = unitPath("count.D2T");
    for (const S32 count : {0, 6, -3, 1000}) {
        ASSERT_EQ(DamTxl_CreateIndexFile(p.c_str(), 1, 4), 1);
        // Starts from a valid file and replaces only the count, so nothing else can be the cause
        // of the refusal. -3 is stored as FD FF FF FF.
        std::vector<U8> b = hostBytes(p);
        for (int i = 0; i < 4; ++i)
            b[i] = (U8)((U32)count >> (8 * i));
        vt::writeFile(vt::processRoot().at(p), std::string(b.begin(), b.end()));
        DamTxlMgr m = {};
        EXPECT_EQ(DamTxl_OpenTxlMgr(&m, p.c_str(), 0), 0) << count;
        DamTxlEntry e;
        // A failed open must leave the manager in a state that later accesses refuse.
        EXPECT_EQ(DamTxl_GetEntry(&m, 1, 0, &e), 0) << count;
        EXPECT_EQ(DamTxl_ResizeResolutionCount(p.c_str(), 2), 0) << count;
    }
    EXPECT_EQ(DamTxl_CreateIndexFile(p.c_str(), 6, 4), 0);
    DamTxlMgr m = {};
    EXPECT_EQ(DamTxl_OpenTxlMgr(&m, unitPath("missing.D2T").c_str(), 0), 0);
}

TEST(DamTxl, GrowingOneToTwoResolutionsWritesTheOffsetAndLeavesEntriesUnwritten)
{
    const std::string p = unitPath("grow.D2T");
    ASSERT_EQ(DamTxl_CreateIndexFile(p.c_str(), 1, 10), 1);
    ASSERT_EQ(DamTxl_ResizeResolutionCount(p.c_str(), 2), 1);
    const std::vector<U8> b = hostBytes(p);
    // The size is that of one resolution, 348 bytes. Growing changes the header only, and the new
    // block's offset is the present end of the file.
    EXPECT_EQ(b.size(), 28u + 10 * 32);
    EXPECT_EQ(at32(b, 0), 2);
    EXPECT_EQ(at32(b, 12), 28 + 10 * 32);
    // A smaller count reports success and leaves the file as it was.
    EXPECT_EQ(DamTxl_ResizeResolutionCount(p.c_str(), 1), 1); // no shrinking
    EXPECT_EQ(at32(hostBytes(p), 0), 2);
    EXPECT_EQ(DamTxl_ResizeResolutionCount(p.c_str(), 6), 0);

    DamTxlMgr m = {};
    ASSERT_EQ(DamTxl_OpenTxlMgr(&m, p.c_str(), 1), 1);
    DamTxlEntry e;
    // Entry 3 would start at 348 + 96 = 444, past the end, so there is nothing to read until it is
    // written.
    EXPECT_EQ(DamTxl_GetEntry(&m, 2, 3, &e), 0);
    DamTxlEntry w = {};
    std::memcpy(w.acName, "P", 1);
    w.width = 32;
    // This write extends the file to 476 bytes. The entries before it, skipped over, then read as
    // zeros, which means no link.
    ASSERT_EQ(DamTxl_UpdateEntry(&m, 2, 3, &w), 1);
    ASSERT_EQ(DamTxl_GetEntry(&m, 2, 3, &e), 1);
    EXPECT_EQ(e.width, 32);
    DamTxl_CloseTxlMgr(&m);
}

// ---- decoders ----

std::vector<U8> readPnm(const std::string& path, S32* w, S32* h)
{
    std::ifstream f(path, std::ios::binary);
    // Header tokens, with comment lines between them.
    auto token = [&f]() {
        // Reading by >> stops at white space. A token starting with # opens a comment, whose
        // remaining words are dropped with the line.
        std::string t;
        while (f >> t && t[0] == '#')
            std::getline(f, t);
        return t;
    };
    const std::string magic = token();
    *w = std::atoi(token().c_str());
    *h = std::atoi(token().c_str());
    // The largest sample value is read only to get past it; samples are taken as one byte each.
    token();
    // Exactly one white-space byte separates the header from the pixels. Skipping white space with
    // >> could swallow pixels whose values look like it.
    f.get();
    std::vector<U8> px((size_t)*w * *h * (magic == "P6" ? 3 : 1));
    f.read(reinterpret_cast<char*>(px.data()), (std::streamsize)px.size());
    return px;
}

bool haveOpenJpegTools()
{
    // The shell's status is 0 only when both tools are found.
    return std::system("command -v opj_compress >/dev/null 2>&1 && command -v opj_decompress >/dev/null 2>&1") == 0;
}

TEST(DamCodec, LosslessJpeg2000TextureAtHalfSizeEqualsTheReferenceDecoder)
{
    if (!haveOpenJpegTools())
        VT_SKIP_WITHOUT_TOOL("opj_compress and opj_decompress (libopenjp2-tools) are not installed");
    // A host path and not a unit path, since the outside tools open these files themselves.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("damjp2." + std::to_string(getpid()))).string();
    const std::vector<U8> pixels = DAMGEN_vPicture(512, 3);
    const std::vector<U8> stream = DAMGEN_vJp2(pixels, 512, 3, dir);
    ASSERT_FALSE(stream.empty());
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir + "/t.j2k", std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), (std::streamsize)stream.size());
    }
    // -r 1 drops one resolution level, which halves 512 to 256. The stream is lossless, so the two
    // decoders can be compared byte for byte.
    ASSERT_EQ(std::system(("opj_decompress -i " + dir + "/t.j2k -o " + dir + "/ref.ppm -r 1 >/dev/null 2>&1").c_str()),
              0);
    S32 rw = 0, rh = 0;
    const std::vector<U8> ref = readPnm(dir + "/ref.ppm", &rw, &rh);
    // The reference is in memory by now; removing the files before the size checks leaves none
    // behind if those fail.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(rw, 256);
    ASSERT_EQ(rh, 256);

    S32 w = 0, h = 0;
    // The first of two steps: it gives the full size, from which the caller works out the divisor
    // for Jp2_GetImage, here 512 / 256 = 2.
    ASSERT_EQ(Jp2_DecodeImage(stream.data(), (U32)stream.size(), &w, &h), 1);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    // Sixteen bytes of 0xEE follow the texture to show a write past its end.
    std::vector<U8> out(256 * 256 * 3 + 16, 0xEE);
    ASSERT_EQ(Jp2_GetImage(out.data(), 256 * 256 * 3, w / 256), 1);
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), out.begin()));
    EXPECT_EQ(out[256 * 256 * 3], 0xEE); // nothing past the texture
    // Jp2_GetImage ends the decoder, so each image needs its own Jp2_DecodeImage first.
    EXPECT_EQ(Jp2_GetImage(out.data(), 16, 2), 0); // the decoder was ended
    EXPECT_EQ(Jp2_DecodeImage(stream.data(), 40, &w, &h), 0); // cut short
}

TEST(DamCodec, JpegTexturesDecodeAtLibjpegScalesOnly)
{
    const std::vector<U8> rgb = DAMGEN_vPicture(512, 3);
    const std::vector<U8> jpeg = TPG_WRITER_vJpeg(rgb.data(), 512, 512, 3, 90);
    const std::vector<U8> grey = TPG_WRITER_vJpeg(DAMGEN_vPicture(64, 1).data(), 64, 64, 1, 90);
    ASSERT_FALSE(jpeg.empty());
    // A 512 picture can shrink to multiples of an eighth, that is of 64. The sides 300 and 32 get
    // room for the whole picture, so only the scale can make them fail; "one byte short" tests the
    // capacity alone.
    const struct {
        const char* what;
        const std::vector<U8>* stream;
        S32 side, components;
        U32 capacity;
        S32 result;
    } cases[] = {
        {"half", &jpeg, 256, 3, 256 * 256 * 3, 1},
        {"whole", &jpeg, 512, 3, 512 * 512 * 3, 1},
        {"an eighth", &jpeg, 64, 3, 64 * 64 * 3, 1},
        {"not a libjpeg scale", &jpeg, 300, 3, 512 * 512 * 3, 0},
        {"a sixteenth", &jpeg, 32, 3, 512 * 512 * 3, 0},
        {"one byte short", &jpeg, 256, 3, 256 * 256 * 3 - 1, 0},
        {"grey asked as RGB", &grey, 64, 3, 64 * 64 * 3, 0},
        {"grey", &grey, 64, 1, 64 * 64, 1},
    };
    for (const auto& c : cases) {
        std::vector<U8> out(512 * 512 * 3 + 1, 0xEE);
        JpegMemJob job = {c.side, c.side, c.components, 0, c.stream->data(), (U32)c.stream->size(),
                          out.data(), c.capacity, 0};
        EXPECT_EQ(JpegDecompress(&job), c.result) << c.what;
        // Checks the first byte that may not be written: the one after the texture, or after the
        // capacity where that is smaller.
        EXPECT_EQ(out[std::min<size_t>(c.capacity, (size_t)c.side * c.side * c.components)], 0xEE) << c.what;
        // Pixel i of the half picture is compared with the top left pixel of its 2 x 2 block, in
        // the green channel. For i = 1000, column 232 of row 3, that is column 464 of row 6.
        if (c.result == 1 && c.side == 256) {
            // A 2 x 2 average of the picture, within the codec's loss.
            for (S32 i : {0, 1000, 40000, 65535})
                EXPECT_NEAR(out[3 * i + 1], rgb[3 * (2 * (i % 256) + 2 * 512 * (i / 256)) + 1], 8) << i;
        }
    }
    // A damaged stream returns 0 through libjpeg's error path.
    std::vector<U8> broken(jpeg.begin(), jpeg.begin() + 20);
    std::vector<U8> out(256 * 256 * 3);
    JpegMemJob job = {256, 256, 3, 0, broken.data(), (U32)broken.size(), out.data(), (U32)out.size(), 0};
    // libjpeg's own error handler ends the process, so getting a result back at all shows that the
    // decoder replaces it.
    EXPECT_EQ(JpegDecompress(&job), 0);
    // Encoding: only 1 or 3 components, and a stream longer than the
    // output fails instead of running past it.
    std::vector<U8> small(64 * 64 * 3);
    std::vector<U8> picture = DAMGEN_vPicture(64, 3);
    // 200 bytes cannot hold even the tables of a colour JPEG, so the second case must run out of
    // room.
    for (const auto& [components, capacity, result] :
         std::vector<std::tuple<S32, U32, S32>>{{3, 64 * 64 * 3, 1}, {3, 200, 0}, {2, 64 * 64 * 3, 0}}) {
        JpegMemJob enc = {64, 64, components, 90, picture.data(), 0, small.data(), capacity, 0};
        EXPECT_EQ(JpegCompress(&enc), result) << components << " " << capacity;
        // Holds after failures too: the size reported never exceeds the capacity.
        EXPECT_LE(enc.outputSize, capacity);
    }
    // Asking for the size needs no output buffer, only the stream.
    JpegMemJob info = {0, 0, 0, 0, jpeg.data(), (U32)jpeg.size(), nullptr, 0, 0};
    EXPECT_EQ(JpegGetInfo(&info), 1);
    EXPECT_EQ(info.width, 512);
    EXPECT_EQ(info.components, 3);
}

TEST(DamCodec, AllocationsNoPartitionHoldsAreRefused)
{
    EXPECT_EQ(TexJp2_Malloc(0x7FFFFFFF, nullptr), nullptr);
    void* p = TexJp2_Malloc(1000, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TexJp2_Free(p, nullptr), 0);
}

TEST(DamCodec, ZlibRoundTripReportsTheRoomLeft)
{
    std::vector<U8> data(4096);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (U8)(i * 7 / 13);
    std::vector<U8> z(8192);
    // Goes in as the room in z; the value that comes back is passed to the decoder as its input
    // size.
    U32 zn = (U32)z.size();
    ASSERT_EQ(Zipper_EncodeData(data.data(), (U32)data.size(), z.data(), &zn, 9), 0);
    std::vector<U8> back(4096);
    U32 n = (U32)back.size();
    ASSERT_EQ(Zipper_DecodeData(z.data(), zn, back.data(), &n), 0);
    EXPECT_EQ(n, 4096u);
    EXPECT_EQ(back, data);
    // 4096 bytes cannot fit in 100, which must give a negative result and not a shortened success.
    n = 100;
    EXPECT_LT(Zipper_DecodeData(z.data(), zn, back.data(), &n), 0);
}

TEST(DamLString, PathsExtensionsAndCopies)
{
    // Each string is set up and released by explicit calls: a constructor function before its
    // first use, LString_Destructor at the end.
    LString s, dir, name, ext, part;
    LString_LString2(&s, "a/b/c.dam");
    LString_LString(&dir);
    LString_LString(&name);
    LString_LString(&ext);
    LString_LString(&part);
    LString_SplitFilePath(&s, &dir, &name);
    EXPECT_STREQ(LString_StrPtr(&dir), "a/b/");
    EXPECT_STREQ(LString_StrPtr(&name), "c.dam");
    LString_GetExtension(&name, &ext);
    EXPECT_STREQ(LString_StrPtr(&ext), "dam");
    // The comparison ignores case, and a string never given text equals no extension.
    EXPECT_EQ(LString_IsEqualString(&ext, "DAM"), 1);
    EXPECT_EQ(LString_IsEqualString(&part, "dam"), 0);

    // Slash positions count from 1, and 0 means there is none. The extension is what follows the
    // dot even when a slash comes later, as in "d/x", so a caller with a full path splits off the
    // name first.
    const struct {
        const char* text;
        const char* extension;
        const char* directory;
        S32 lastSlash;
    } cases[] = {
        {"c.", "", "", 0},
        {"noext", "", "", 0},
        {"/root.d/x", "d/x", "/root.d/", 8},
        {"", "", "", 0},
    };
    for (const auto& c : cases) {
        LString_Set(&s, c.text);
        // ext and dir still hold the previous case's results, so an empty result must clear them.
        LString_GetExtension(&s, &ext);
        LString_SplitFilePath(&s, &dir, nullptr);
        EXPECT_STREQ(LString_StrPtr(&ext), c.extension) << c.text;
        EXPECT_STREQ(LString_StrPtr(&dir), c.directory) << c.text;
        EXPECT_EQ(LString_OffsetCharEnd(&s, '/'), c.lastSlash) << c.text;
    }

    LString_Set(&s, "abcdef");
    // Positions count from 1 and include both ends. Those past the end are drawn back to the last
    // character: 3 to 10 gives 3 to 6, and 9 to 12 below gives 6 to 6, "f".
    EXPECT_STREQ(LString_CopyChars(&s, &part, 3, 10), "cdef");
    EXPECT_STREQ(LString_CopyChars(&s, &part, 1, 4), "abcd"); // same length: buffer reused
    EXPECT_STREQ(LString_CopyChars(&s, &part, 9, 12), "f");
    EXPECT_EQ(LString_Length(&part), 1);
    LString_SetNullStr(&part);
    EXPECT_EQ(LString_Length(&part), 0);
    // The source lies inside the buffer being replaced, so it must be copied before that buffer is
    // released or overwritten.
    LString_Set(&s, LString_StrPtr(&s) + 2); // from its own text
    EXPECT_STREQ(LString_StrPtr(&s), "cdef");
    LString empty;
    LString_LString(&empty);
    // With no text to copy from, the result is a null pointer and not an empty string.
    EXPECT_EQ(LString_CopyChars(&empty, &part, 1, 2), nullptr);
    for (LString* p : {&s, &dir, &name, &ext, &part, &empty})
        LString_Destructor(p);
}

} // namespace
