// The JP2 box reader: codestreams of the installed tools (opj_compress)
// wrapped in boxes written here, read through Start and the getters; the
// component map; ICC profiles made by lcms2 and edited.
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_file.h"
#include "image_codecs/tests/jp2_decode_support.h"
#include "image_codecs/tests/jp2_test_support.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using jt::BYTES;

// Copies exactly four bytes and drops the terminator, so the string needs at least four
// characters. Short types carry their padding, as in "jp2 ", and longer texts are built from
// several calls.
BYTES fourcc(const char* psz)
{
    return BYTES(psz, psz + 4);
}

// b must not be a itself, because a vector cannot insert a range of its own elements.
BYTES& operator+=(BYTES& a, const BYTES& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// a is taken by value, so the left operand stays as it was and sums of boxes can be chained
// freely.
BYTES operator+(BYTES a, const BYTES& b)
{
    return a += b;
}

// The length field counts its own four bytes and the type as well: 7 bytes of contents give a box
// of 15. Tests that need a false length write the header by hand instead.
BYTES box(const char* pszType, const BYTES& contents)
{
    BYTES b;
    jt::put32(b, 8 + (U32)contents.size());
    b += fourcc(pszType);
    b += contents;
    return b;
}

// The fixed 12-byte signature box, then ftyp with brand, a zero version word and the compatibility
// list. With one list entry ftyp is 20 bytes and the whole prefix 32.
BYTES signatureAndFtyp(const char* pszBrand = "jp2 ", std::vector<const char*> compat = {"jp2 "})
{
    BYTES b{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    BYTES f = fourcc(pszBrand);
    jt::put32(f, 0);
    for (const char* c : compat)
        f += fourcc(c);
    return b += box("ftyp", f);
}

// Height goes before width. The first 7 is the bit depth less one (8 bits), the second the
// compression type; they only happen to be equal.
BYTES ihdr(U32 w, U32 h, U16 nc)
{
    BYTES b;
    jt::put32(b, h);
    jt::put32(b, w);
    jt::put16(b, nc);
    b.push_back(7);
    b.push_back(7);
    b.push_back(0);
    b.push_back(0);
    return box("ihdr", b);
}

// Method 1, precedence, approximation 0, then the four-byte colour space number. The reader may
// report other values than those written: precedence 5 with number 19 comes back as precedence 128
// and approximation 4.
BYTES colrEnum(U8 u8Prec, U32 u32Enum)
{
    BYTES b{1, u8Prec, 0};
    jt::put32(b, u32Enum);
    return box("colr", b);
}

// Method 2: the profile follows the three leading bytes directly, with no length of its own, so
// the box length alone bounds it.
BYTES colrIcc(U8 u8Prec, const BYTES& profile)
{
    BYTES b{2, u8Prec, 0};
    return box("colr", b += profile);
}

// NE entries of the columns' depth/sign bytes; value of entry i in column j
// is (i * 37 + j) cut to the column's depth.
BYTES pclr(U16 u16Entries, const BYTES& bytesB)
{
    BYTES b;
    jt::put16(b, u16Entries);
    b.push_back((U8)bytesB.size());
    b += bytesB;
    for (U32 i = 0; i < u16Entries; ++i)
        for (U32 j = 0; j < bytesB.size(); ++j) {
            // The low seven bits hold the depth less one and the top bit the sign: 0x9F is 32 bits
            // signed, 0x20 is 33 bits unsigned.
            const U32 d = (bytesB[j] & 0x7F) + 1u;
            // Shifting a 32-bit one by 32 or more is undefined, hence the separate mask. v is 64
            // bits wide so that the fifth byte of a 33-bit column can still be shifted out, as
            // zero.
            const U64 v = (i * 37 + j) & (d >= 32 ? 0xFFFFFFFFu : (1u << d) - 1);
            // Whole bytes, highest first. A 12-bit column takes two: entry 4 of column 2 is 4 * 37
            // + 2 = 150, written as 0x00 0x96.
            for (U32 k = (d + 7) / 8; k-- > 0;)
                b.push_back((U8)(v >> (8 * k)));
        }
    return box("pclr", b);
}

// Entries (component, type, column).
BYTES cmap(std::vector<std::array<U8, 3>> entries)
{
    BYTES b;
    for (const auto& e : entries) {
        // The component takes two bytes in the box, type and column one each. No count is written;
        // the number of entries follows from the box length.
        jt::put16(b, e[0]);
        b.push_back(e[1]);
        b.push_back(e[2]);
    }
    return box("cmap", b);
}

// Entries (channel, type, association).
BYTES cdef(std::vector<std::array<U16, 3>> entries)
{
    BYTES b;
    // Unlike cmap, this box starts with its number of entries, and each of the three fields takes
    // two bytes.
    jt::put16(b, (U32)entries.size());
    for (const auto& e : entries)
        for (U16 v : e)
            jt::put16(b, v);
    return box("cdef", b);
}

BYTES jp2h(const BYTES& subBoxes)
{
    return box("jp2h", subBoxes);
}

// The two codestreams are encoded once for the suite and shared by its tests; allocator, source
// and handle are new for each test. A test opens a file, reads it through h and must close it
// before TearDown, which checks that no block is left.
class Jp2File : public ::testing::Test {
protected:
    // Failures here are not reported: a missing tool or a failed encode leaves a stream empty, and
    // SetUp then skips each test.
    static void SetUpTestSuite()
    {
        if (std::system("command -v opj_compress >/dev/null 2>&1") != 0)
            return;
        const fs::path dir = fs::temp_directory_path() / ("jp2_file_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // A small RGB picture and a grey one of palette indices.
        const std::string head = std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
        BYTES rgb{'P', '6', '\n'}, grey{'P', '5', '\n'};
        rgb.insert(rgb.end(), head.begin(), head.end());
        grey.insert(grey.end(), head.begin(), head.end());
        for (U32 y = 0; y < kH; ++y)
            for (U32 x = 0; x < kW; ++x) {
                // The cast wraps values past 255: at x 22, y 16, c 2 the sum is 198 + 160 + 80 =
                // 438, stored as 182.
                for (U32 c = 0; c < 3; ++c)
                    rgb.push_back((U8)(x * 9 + y * 5 * c + c * 40));
                // Indices run from 0 to 3, which a palette of four entries covers. Direct
                // neighbours always differ, so a sample taken from the wrong place shows up in the
                // reduction test.
                grey.push_back((U8)((x + y) % 4));
            }
        jt::writeFile(dir / "rgb.ppm", rgb);
        jt::writeFile(dir / "grey.pgm", grey);
        for (const char* name : {"rgb", "grey"}) {
            const std::string in = (dir / name).string() + (name[0] == 'r' ? ".ppm" : ".pgm");
            const std::string out = (dir / name).string() + ".j2k";
            // An empty answer from runTool means the command succeeded, so a stream is read only
            // then.
            if (jt::runTool("opj_compress -i " + in + " -o " + out + " -n 3").empty())
                (name[0] == 'r' ? s_rgb : s_grey) = jt::readFile(out);
        }
        fs::remove_all(dir);
    }
    // The streams are tested rather than the tool, so an installed tool that failed to encode also
    // leads here. The Jp2Icc tests do not use this fixture and run without the tool.
    void SetUp() override
    {
        if (s_rgb.empty() || s_grey.empty())
            VT_SKIP_WITHOUT_TOOL("opj_compress (libopenjp2-tools) is not installed");
    }
    // Also catches a handle that a failed ASSERT left open by returning before close.
    void TearDown() override
    {
        EXPECT_TRUE(alloc.live.empty());
    }

    // Start over the bytes; the handle stays open in h.
    S32 open(const BYTES& data)
    {
        // The bytes are kept in the fixture because the source must outlive this call: the getters
        // and the decode run later on the same handle. Close the old handle before opening again,
        // since both data and h are replaced.
        source.data = data;
        return jt::start(&h, &alloc, &source);
    }
    // Does nothing on a null handle, so it may follow a failed open. The result is checked with
    // EXPECT, not ASSERT, so that h is reset even when End fails.
    void close()
    {
        if (h != nullptr) {
            EXPECT_EQ(0, JP2_Decompress_End(h));
        }
        h = nullptr;
    }
    JP2_Prop_Value prop(S32 id)
    {
        // A failed call is recorded but does not stop the test; the caller then gets 0 unless the
        // call wrote something else.
        JP2_Prop_Value v = 0;
        EXPECT_EQ(0, JP2_Decompress_GetProp(h, id, &v, 0, 0));
        return v;
    }
    // A JP2 file: header sub-boxes, the RGB (or grey) codestream.
    static BYTES file(const BYTES& header, bool bRgb = true, const BYTES& before = {}, const BYTES& after = {})
    {
        BYTES b = signatureAndFtyp();
        // ihdr is put first here, so callers pass only what follows it. Its component count is
        // that of the codestream: 1 for the grey one even when a palette turns it into three
        // channels.
        b += jp2h(ihdr(kW, kH, bRgb ? 3 : 1) + header);
        b += before;
        b += box("jp2c", bRgb ? s_rgb : s_grey);
        return b += after;
    }

    // Both sizes are odd, so halving must round up: 23 x 17 becomes 12 x 9, and the last column
    // has no right neighbour.
    static constexpr U32 kW = 23, kH = 17;
    static BYTES s_rgb, s_grey;
    jt::ALLOCATOR alloc;
    jt::SOURCE source;
    JP2_Decomp* h = nullptr;
};

BYTES Jp2File::s_rgb, Jp2File::s_grey;

TEST_F(Jp2File, BrandOrCompatibilityMakesAFileAndTheCodestreamDecodesAsTheRawOne)
{
    // The brand "jpx " is enough by itself; with an unknown brand, "jp2 " has to be in the
    // compatibility list, where it stands second here to show that the whole list is searched.
    struct CASE {
        const char* pszBrand;
        std::vector<const char*> compat;
        bool bJp2;
    } cases[] = {{"jpx ", {"abcd"}, true}, {"abcd", {"efgh", "jp2 "}, true}, {"abcd", {"efgh"}, false}};
    // The reference: wrapping the same codestream in boxes must not change a single sample.
    jt::CAPTURE raw;
    ASSERT_EQ(0, jt::decodeWhole(s_rgb, false, &raw, &alloc));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszBrand);
        BYTES data = signatureAndFtyp(c.pszBrand, c.compat);
        data += jp2h(ihdr(kW, kH, 3) + colrEnum(0, 16));
        data += box("jp2c", s_rgb);
        if (!c.bJp2) {
            // Taken as a raw codestream, which it is not.
            EXPECT_NE(0, open(data));
            // A failed Start leaves the handle null, so there is nothing to close.
            EXPECT_EQ(nullptr, h);
            continue;
        }
        ASSERT_EQ(0, open(data));
        EXPECT_EQ(1u, prop(JP2_PROP_IS_JP2));
        // Enumerated colour space 16 is reported as code 20.
        EXPECT_EQ(20u, prop(JP2_PROP_COLOUR_SPACE));
        close();
        jt::CAPTURE capture;
        ASSERT_EQ(0, jt::decodeWhole(data, false, &capture, &alloc));
        ASSERT_EQ(3u, capture.planes.size());
        for (U32 k = 0; k < 3; ++k)
            EXPECT_EQ(raw.planes[k].samples, capture.planes[k].samples) << "component " << k;
    }
    // The raw codestream itself.
    ASSERT_EQ(0, open(s_rgb));
    EXPECT_EQ(0u, prop(JP2_PROP_IS_JP2));
    close();
}

TEST_F(Jp2File, ColourSpecificationsByPrecedenceAndMethod)
{
    // A higher precedence wins and an equal one does not displace the earlier box. The records
    // list the boxes in file order, whichever is current. The codes seen here are 10 for 17 and
    // 19, 20 for 16, 30 for 18 and 50 for 12.
    struct CASE {
        const char* pszName;
        BYTES header;
        U32 u32Code;
        std::vector<U32> records; // code, precedence, approximation of each box
    } cases[] = {
        {"0 then 2: the second", colrEnum(0, 17) + colrEnum(2, 16), 20, {10, 0, 0, 20, 2, 0}},
        {"2 then 2: the first stays", colrEnum(2, 17) + colrEnum(2, 16), 10, {10, 2, 0, 20, 2, 0}},
        {"enumerated 19 is greyscale", colrEnum(5, 19), 10, {10, 128, 4}},
        {"sYCC", colrEnum(0, 18), 30, {30, 0, 0}},
        {"CMYK", colrEnum(0, 12), 50, {50, 0, 0}},
        {"method 0", box("colr", BYTES{0, 7, 1}), 10, {10, 7, 1}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(0, open(file(c.header)));
        EXPECT_EQ(c.u32Code, prop(JP2_PROP_COLOUR_SPACE));
        U32 u32Count = 0;
        U32* pu32 = nullptr;
        ASSERT_EQ(0, JP2_Decompress_GetColorSpec(h, &u32Count, &pu32));
        // Each box takes three values, so the count is one third of the array's length.
        EXPECT_EQ(c.records, std::vector<U32>(pu32, pu32 + 3 * u32Count));
        U8* pu8 = nullptr;
        U32 u32Length = 0;
        // None of these boxes holds a profile, which the getter answers with an error instead of
        // an empty one.
        EXPECT_EQ(-14, JP2_Decompress_GetICC(h, &pu8, &u32Length));
        close();
    }
    // Another box made current by index; past the count -55.
    ASSERT_EQ(0, open(file(colrEnum(0, 17) + colrEnum(2, 16))));
    // Precedence had chosen the second box (20); choosing index 0 overrides that and gives 10.
    // With two boxes, index 2 is the first one out of range.
    EXPECT_EQ(0, JP2_Decompress_SetColorSpec(h, 0));
    EXPECT_EQ(10u, prop(JP2_PROP_COLOUR_SPACE));
    EXPECT_EQ(-55, JP2_Decompress_SetColorSpec(h, 2));
    close();
}

TEST_F(Jp2File, MalformedBoxesFailStartWithTheirCode)
{
    BYTES xl;
    // A length of 1 says that a 64-bit length follows the type. The low word, 24, is exactly the
    // size of this box (16 header bytes and 8 of contents), so only a reader that heeds the high
    // word refuses it.
    jt::put32(xl, 1);
    xl += fourcc("xml ");
    jt::put32(xl, 1); // high word
    jt::put32(xl, 24);
    xl += BYTES(8, 'x');
    // Twelve bytes of contents make a 20-byte resc; a proper one has ten, as in the
    // ResolutionBoxes test.
    BYTES res = box("res ", box("resc", BYTES(12, 1)));
    // A profile said to be almost 4 GiB: its block of twice that is refused
    // as memory that cannot be had, before anything is read.
    BYTES huge;
    // Written by hand because box() would put the true length. Only 200 profile bytes really
    // follow.
    jt::put32(huge, 0xFFFFFF00u);
    huge += fourcc("colr");
    huge += BYTES{2, 0, 0};
    huge += BYTES(200, 0);
    // The ICC box of 10 bytes ends before its approximation byte; the short profile has 100 bytes
    // where the header alone takes 128; the cdef case associates its channels with colours 2, 2
    // and 3, so colour 1 has no source.
    struct CASE {
        const char* pszName;
        BYTES data;
        S32 s32Result;
    } cases[] = {
        {"ICC method with a 10-byte box", file(box("colr", BYTES{2, 0})), -14},
        {"palette column of 33 bits", file(pclr(4, {0x20, 7, 7}) + cmap({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}), false),
         -35},
        {"palette without cmap", file(pclr(4, {7, 7, 7}), false), -61},
        {"cmap without palette", file(cmap({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})), -59},
        {"cdef without colour channel 1",
         file(colrEnum(0, 16) + pclr(4, {7, 7, 7}) + cmap({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}) +
              cdef({{0, 0, 2}, {1, 0, 2}, {2, 0, 3}}),
              false),
         -63},
        {"a 20-byte resc", file(res), -999},
        {"XL length above 32 bits", file({}, true, xl), -35},
        {"ICC profile too short", file(colrIcc(0, BYTES(100, 0))), -56},
        {"no codestream box", signatureAndFtyp() + jp2h(ihdr(kW, kH, 3)), -2},
        {"ICC profile beyond any block", signatureAndFtyp() + jp2h(ihdr(kW, kH, 3) + huge), -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.s32Result, open(c.data));
        EXPECT_EQ(nullptr, h);
        // Checked inside the loop so that a leak is tied to the case that made it; TearDown could
        // only tell that one happened.
        EXPECT_TRUE(alloc.live.empty());
    }
}

TEST_F(Jp2File, PaletteColumnsAndTheChannelMap)
{
    // Columns of 8, 32 (signed) and 12 bits; cdef puts column 2 first as
    // colour 1, then 0 as colour 2, 1 as colour 3.
    ASSERT_EQ(0, open(file(colrEnum(0, 16) + pclr(5, {7, 0x9F, 11}) + cmap({{0, 1, 2}, {0, 1, 0}, {0, 1, 1}}),
                           false)));
    // The same colour number 16 that gives 20 without a palette gives 21 with one.
    EXPECT_EQ(21u, prop(JP2_PROP_COLOUR_SPACE));
    JP2_Palette* pPal = nullptr;
    ASSERT_EQ(0, JP2_Decompress_GetPalette(h, &pPal));
    ASSERT_NE(nullptr, pPal);
    EXPECT_EQ(5u, pPal->u32Entries);
    ASSERT_EQ(3u, pPal->u32Columns);
    // Without cdef, cmap entry g gives colour g + 1: columns 2, 0, 1.
    const U32 au32Source[3] = {2, 0, 1};
    // Listed by colour, not by column: the depth bytes {7, 0x9F, 11} taken in the order 2, 0, 1
    // are 12, 8 and 32 bits, and only the last is signed.
    const U8 au8Depth[3] = {12, 8, 32}, au8Sign[3] = {0, 0, 1};
    for (U32 k = 0; k < 3; ++k) {
        EXPECT_EQ(au8Depth[k], pPal->pu8Depths[k]) << k;
        EXPECT_EQ(au8Sign[k], pPal->pu8Signs[k]) << k;
        // For 32 bits the mask is 0 - 1, which wraps to all ones and avoids a shift by 32. Colour
        // 1, entry 4: (148 + 2) & 0xFFF = 150.
        for (U32 i = 0; i < 5; ++i)
            EXPECT_EQ((i * 37 + au32Source[k]) & ((au8Depth[k] == 32 ? 0 : 1u << au8Depth[k]) - 1),
                      pPal->ppu32Columns[k][i])
                << k << " " << i;
    }
    U32* pu32Map = nullptr;
    U32 u32Channels = 0;
    ASSERT_EQ(0, JP2_Decompress_GetChannelDefs(h, &pu32Map, &u32Channels));
    ASSERT_EQ(3u, u32Channels);
    // Pairs of type and association: the single index component has become three colour channels.
    EXPECT_EQ((std::vector<U32>{0, 1, 0, 2, 0, 3}), std::vector<U32>(pu32Map, pu32Map + 6));
    U32 u32Count = 0;
    U32* pu32 = nullptr;
    ASSERT_EQ(0, JP2_Decompress_GetColorSpec(h, &u32Count, &pu32));
    // The record shows the palette code too, not just the property.
    EXPECT_EQ(21u, pu32[0]);
    close();

    // With cdef: colour 1 from channel 1 (column 0), colour 2 from channel 2
    // (column 1), colour 3 from channel 0 (column 2).
    ASSERT_EQ(0, open(file(colrEnum(0, 16) + pclr(2, {7, 7, 7}) + cmap({{0, 1, 2}, {0, 1, 0}, {0, 1, 1}}) +
                               cdef({{0, 0, 3}, {1, 0, 1}, {2, 0, 2}}),
                           false)));
    // Fetched anew, since the earlier pointer belonged to the handle closed above.
    ASSERT_EQ(0, JP2_Decompress_GetPalette(h, &pPal));
    // The cdef undoes the shuffle of the cmap, so the columns come back in stored order and entry
    // 1 reads 37, 38, 39.
    for (U32 k = 0; k < 3; ++k)
        EXPECT_EQ((37u + k) & 0xFF, pPal->ppu32Columns[k][1]) << k;
    close();
}

TEST_F(Jp2File, ThreeComponentsWithoutChannelDefinitionsAreColours1To3)
{
    ASSERT_EQ(0, open(file(colrEnum(0, 16))));
    U32* pu32Map = nullptr;
    U32 u32Channels = 0;
    ASSERT_EQ(0, JP2_Decompress_GetChannelDefs(h, &pu32Map, &u32Channels));
    ASSERT_EQ(3u, u32Channels);
    EXPECT_EQ((std::vector<U32>{0, 1, 0, 2, 0, 3}), std::vector<U32>(pu32Map, pu32Map + 6));
    // Starts as a non-null dummy so that the test sees the call write null: having no palette is a
    // success, not an error.
    JP2_Palette* pPal = reinterpret_cast<JP2_Palette*>(1);
    EXPECT_EQ(0, JP2_Decompress_GetPalette(h, &pPal));
    EXPECT_EQ(nullptr, pPal);
    close();
    // Greyscale with a cdef that gives component 2 as colour 1, 0 as the
    // opacity of the whole image and 1 as premultiplied opacity of colour 1.
    ASSERT_EQ(0, open(file(colrEnum(0, 17) + cdef({{2, 0, 1}, {0, 1, 0}, {1, 2, 1}}))));
    ASSERT_EQ(0, JP2_Decompress_GetChannelDefs(h, &pu32Map, &u32Channels));
    // The pairs carry no channel number. In channel order the list would be 1, 0, 2, 1, 0, 1; here
    // the colour channel comes first, as in the box.
    EXPECT_EQ((std::vector<U32>{0, 1, 1, 0, 2, 1}), std::vector<U32>(pu32Map, pu32Map + 6));
    close();
}

TEST_F(Jp2File, MetadataBoxesBeforeAndAfterTheCodestream)
{
    // A uuid box with this identifier is counted among the IPTC boxes as well as among the UUID
    // boxes, which is why two uuid boxes give counts of 2 and 1.
    static const U8 au8Iptc[16] = {0x33, 0xC7, 0xA4, 0xD2, 0xB8, 0x1D, 0x47, 0x23,
                                   0xA0, 0xBA, 0xF1, 0xA3, 0xE0, 0x97, 0xAD, 0x38};
    BYTES uuidIptc(au8Iptc, au8Iptc + 16), uuidOther(16, 0x11);
    uuidIptc += fourcc("iptc");
    uuidOther += fourcc("othr");
    // The last XML box runs to the end of the data (LBox 0).
    BYTES last{0, 0, 0, 0};
    last += fourcc("xml ");
    last += fourcc("<end");
    BYTES after = box("xml ", fourcc("<b/>")) + box("uuid", uuidOther) + box("uuid", uuidIptc) +
                  box("jp2i", fourcc("ipr!"));
    after += last;
    ASSERT_EQ(0, open(file(colrEnum(0, 16), true, box("xml ", fourcc("<a/>")), after)));
    // Asked twice because a second call must not add to the counts of the first.
    for (U32 round = 0; round < 2; ++round) {
        U32 n = 0;
        ASSERT_EQ(0, JP2_Decompress_GetXML_Num(h, &n));
        EXPECT_EQ(3u, n) << "round " << round;
        ASSERT_EQ(0, JP2_Decompress_GetUUID_Num(h, &n));
        EXPECT_EQ(2u, n);
        ASSERT_EQ(0, JP2_Decompress_GetIPTC_Num(h, &n));
        EXPECT_EQ(1u, n);
        ASSERT_EQ(0, JP2_Decompress_GetIP_Num(h, &n));
        EXPECT_EQ(1u, n);
    }
    // Builds the text from pointer and length, as box contents have no terminator.
    auto text = [](U8* p, U32 n) { return std::string(reinterpret_cast<char*>(p), n); };
    U8* pu8 = nullptr;
    U32 u32Length = 0;
    const char* apszXml[3] = {"<a/>", "<b/>", "<end"};
    for (U32 i = 0; i < 3; ++i) {
        // The index follows file order across the codestream: one box before it, two after. The
        // last has no stated length and must still give exactly its four bytes.
        ASSERT_EQ(0, JP2_Decompress_GetXML_Data(h, i, &pu8, &u32Length));
        EXPECT_EQ(apszXml[i], text(pu8, u32Length));
    }
    EXPECT_EQ(-54, JP2_Decompress_GetXML_Data(h, 3, &pu8, &u32Length));
    ASSERT_EQ(0, JP2_Decompress_GetIPTC_Data(h, 0, &pu8, &u32Length));
    // The 16 identifier bytes are not part of the data returned; GetUUID_Id gives them separately,
    // into a buffer of the caller.
    EXPECT_EQ("iptc", text(pu8, u32Length));
    U8 au8Id[16];
    ASSERT_EQ(0, JP2_Decompress_GetUUID_Id(h, 0, au8Id));
    EXPECT_EQ(BYTES(16, 0x11), BYTES(au8Id, au8Id + 16));
    ASSERT_EQ(0, JP2_Decompress_GetIP_Data(h, 0, &pu8, &u32Length));
    EXPECT_EQ("ipr!", text(pu8, u32Length));
    close();

    // Without XML boxes; a box that declares more than the data holds
    // gives what there is with the warning.
    ASSERT_EQ(0, open(file(colrEnum(0, 16))));
    EXPECT_EQ(-54, JP2_Decompress_GetXML_Data(h, 0, &pu8, &u32Length));
    close();
    BYTES cut;
    jt::put32(cut, 100);
    cut += fourcc("xml ");
    cut += fourcc("<cut");
    ASSERT_EQ(0, open(file(colrEnum(0, 16), true, {}, cut)));
    // 10 is a warning, not an error: 92 bytes of contents were declared, four are there, and
    // pointer and length describe those four.
    EXPECT_EQ(10, JP2_Decompress_GetXML_Data(h, 0, &pu8, &u32Length));
    EXPECT_EQ("<cut", text(pu8, u32Length));
    close();
}

// A UUID-info box gives its list's UUIDs and its data entry's URL; a list
// that claims more UUIDs than it holds, or a missing URL box, is refused.
TEST_F(Jp2File, UuidInfoBoxesGiveTheirUuidsAndUrl)
{
    // The count and the number of UUIDs are set apart so that they can disagree. UUID i is sixteen
    // bytes of 0xA0 + i, which makes a wrong order or offset visible.
    const auto ulst = [](U16 claimed, U32 held) {
        BYTES b{(U8)(claimed >> 8), (U8)claimed};
        for (U32 i = 0; i < held; ++i)
            b += BYTES(16, (U8)(0xA0 + i));
        return box("ulst", b);
    };
    // Four bytes of version and flags come before the text and must not show up in the URL
    // returned.
    BYTES url{0, 0, 0, 0};
    url += fourcc("http");
    url += fourcc("://x");
    struct Case {
        const char* name;
        BYTES contents;
        S32 result;
    } cases[] = {
        {"whole", ulst(2, 2) + box("url ", url), 0},
        {"an empty list", ulst(0, 0) + box("url ", url), 0},
        {"a list short of its count", ulst(3, 2) + box("url ", url), -35},
        {"no URL box", ulst(1, 1), -35},
        {"the URL box first", box("url ", url) + ulst(1, 1), -35},
        {"a URL box without version and flags", ulst(1, 1) + box("url ", BYTES{0, 0}), -35},
    };
    for (const Case& c : cases) {
        // Start accepts even the broken boxes and counts them; their contents are judged only when
        // the data is asked for.
        ASSERT_EQ(0, open(file(colrEnum(0, 16), true, {}, box("uinf", c.contents)))) << c.name;
        U32 n = 0;
        ASSERT_EQ(0, JP2_Decompress_GetUUID_Info_Num(h, &n)) << c.name;
        EXPECT_EQ(1u, n) << c.name;
        U8* pu8Ids = nullptr;
        U8* pu8Url = nullptr;
        U16 u16Count = 0;
        U32 u32Url = 0;
        EXPECT_EQ(c.result, JP2_Decompress_GetUUID_Info_Data(h, 0, &pu8Ids, &u16Count, &pu8Url, &u32Url)) << c.name;
        if (c.result == 0) {
            // The list box starts the contents in the cases that succeed: 8 header bytes, then the
            // count, whose low byte is at 9.
            const U16 u16Want = c.contents[9];
            ASSERT_EQ(u16Want, u16Count) << c.name;
            for (U16 i = 0; i < u16Count; ++i)
                EXPECT_EQ(BYTES(16, (U8)(0xA0 + i)), BYTES(pu8Ids + 16 * i, pu8Ids + 16 * (i + 1))) << c.name;
            EXPECT_EQ("http://x", std::string(reinterpret_cast<char*>(pu8Url), u32Url)) << c.name;
        }
        EXPECT_EQ(-54, JP2_Decompress_GetUUID_Info_Data(h, 1, &pu8Ids, &u16Count, &pu8Url, &u32Url)) << c.name;
        close();
    }
}

TEST_F(Jp2File, ResolutionBoxes)
{
    // Capture 300 per inch both ways given as 11811 per metre; display 72
    // per inch vertically as 2835 per metre, 1 x 10^3 / 1 horizontally.
    BYTES resc, resd;
    // Numerator and denominator, vertical before horizontal; the two exponents follow in the same
    // order. 11811 per metre times 0.0254 is 299.9994, which has to round to 300.
    for (U32 v : {11811u, 1u, 11811u, 1u})
        jt::put16(resc, v);
    resc.push_back(0);
    resc.push_back(0);
    for (U32 v : {2835u, 1u, 1u, 1u})
        jt::put16(resd, v);
    resd.push_back(0);
    // The horizontal exponent: 1 / 1 * 10^3 = 1000 per metre, while the vertical value keeps
    // exponent 0.
    resd.push_back(3);
    ASSERT_EQ(0, open(file(colrEnum(0, 16) + box("res ", box("resc", resc) + box("resd", resd)))));
    U32 v = 0, hz = 0;
    ASSERT_EQ(0, JP2_Decompress_GetResolution(h, &v, &hz, nullptr, 0, 0));
    EXPECT_EQ(300u, v);
    EXPECT_EQ(300u, hz);
    // The arguments 0, 0 above ask for the capture resolution per inch, 2, 1 for the display
    // resolution per metre. A 3 in the first place or a 2 in the second is refused, each with its
    // own code.
    ASSERT_EQ(0, JP2_Decompress_GetResolution(h, &v, &hz, nullptr, 2, 1));
    EXPECT_EQ(2835u, v);
    EXPECT_EQ(1000u, hz);
    EXPECT_EQ(-42, JP2_Decompress_GetResolution(h, &v, &hz, nullptr, 3, 0));
    EXPECT_EQ(-43, JP2_Decompress_GetResolution(h, &v, &hz, nullptr, 0, 2));
    close();
}

TEST_F(Jp2File, AReducedPaletteImageTakesIndicesNeverMeans)
{
    // No level is skipped for palette indices: a reduction of 2 takes the
    // last index of each horizontal pair in the first line of each pair.
    const BYTES data = file(colrEnum(0, 16) + pclr(4, {7, 7, 7}) + cmap({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}), false);
    jt::CAPTURE full;
    ASSERT_EQ(0, jt::decodeWhole(data, false, &full, &alloc));
    ASSERT_EQ(0, open(data));
    // Must come before prepareCapture, which has to see the reduced size of 12 x 9.
    ASSERT_EQ(0, JP2_Decompress_SetProp(h, JP2_PROP_REDUCE, 2));
    jt::CAPTURE got;
    jt::prepareCapture(h, &got);
    ASSERT_EQ(12u, got.planes[0].u32Width);
    ASSERT_EQ(9u, got.planes[0].u32Height);
    ASSERT_EQ(0, JP2_Decompress_Image(h));
    // Three resolutions mean two wavelet levels, and both were rebuilt: the reduction happens on
    // finished samples, because low-pass values of indices would be means that name unrelated
    // colours.
    EXPECT_EQ(2, h->pImage->pTiles[0].pComponents[0].u8ReconstructedLevels);
    U32 u32Wrong = 0;
    for (U32 y = 0; y < 9; ++y)
        for (U32 x = 0; x < 12; ++x)
            u32Wrong += got.planes[0].samples[y * 12 + x] != full.planes[0].samples[2 * y * kW + std::min(2 * x + 1, kW - 1)];
    EXPECT_EQ(0u, u32Wrong);
    close();
}

// --- ICC profiles ---

BYTES profileBytes(cmsHPROFILE hProfile)
{
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(hProfile, nullptr, &n);
    BYTES b(n);
    cmsSaveProfileToMem(hProfile, b.data(), &n);
    cmsCloseProfile(hProfile);
    return b;
}

BYTES srgbProfile()
{
    return profileBytes(cmsCreate_sRGBProfile());
}

BYTES greyProfile()
{
    cmsToneCurve* pCurve = cmsBuildGamma(nullptr, 2.2);
    BYTES b = profileBytes(cmsCreateGrayProfile(cmsD50_xyY(), pCurve));
    // The profile has been saved and closed by now, so nothing needs the curve any more.
    cmsFreeToneCurve(pCurve);
    return b;
}

// Overwrites in place without a bounds check: at + 4 must lie within b. The tests use the ICC
// header offsets 12 (class), 16 (colour space), 20 (connection space) and 40 (platform).
void setSig(BYTES& b, size_t at, const char* psz)
{
    memcpy(b.data() + at, psz, 4);
}

// Renames the first tag with that signature.
void renameTag(BYTES& b, const char* pszFrom, const char* pszTo)
{
    // The tag count follows the 128-byte header, highest byte first; the 12-byte entries start at
    // 132, each with its signature first. Only the signature changes, so offsets and data stay
    // valid.
    const U32 n = (U32)b[128] << 24 | (U32)b[129] << 16 | (U32)b[130] << 8 | b[131];
    for (U32 i = 0; i < n; ++i)
        if (memcmp(b.data() + 132 + 12 * i, pszFrom, 4) == 0) {
            setSig(b, 132 + 12 * i, pszTo);
            return;
        }
    ADD_FAILURE() << "no tag " << pszFrom;
}

TEST(Jp2Icc, ProfilesCheckedForTheirChannelsAndRestrictedForm)
{
    BYTES scnr = srgbProfile(), noBlue = srgbProfile(), mntr = srgbProfile(), grey = greyProfile(),
          eclr = srgbProfile(), abcd = srgbProfile(), luv = srgbProfile(), shortSize(128, 0);
    setSig(scnr, 12, "scnr");
    setSig(noBlue, 12, "scnr");
    renameTag(noBlue, "bXYZ", "zXYZ");
    setSig(grey, 12, "scnr");
    setSig(eclr, 12, "scnr");
    setSig(eclr, 16, "ECLR");
    setSig(abcd, 16, "abcd");
    setSig(luv, 20, "Luv ");
    // The low byte of the size field: the profile claims 200 bytes while 128 are passed.
    shortSize[3] = 200;
    // Restricted needs the input class as well as the tags: the unedited display profile has the
    // same tags and gets 0. The 14-colour profile is well formed and its channels are counted, yet
    // it is not usable.
    struct CASE {
        const char* pszName;
        BYTES profile;
        U64 u64Length;
        S32 s32Result;
        U8 u8Usable, u8Restricted;
        U32 u32Channels;
    } cases[] = {
        {"127 bytes", BYTES(scnr.begin(), scnr.begin() + 127), 127, -56, 0, 0, 0},
        {"size field beyond the length", shortSize, 128, -56, 0, 0, 0},
        {"input RGB with the six tags", scnr, scnr.size(), 0, 1, 1, 3},
        {"input RGB without bXYZ", noBlue, noBlue.size(), 0, 1, 0, 3},
        {"display RGB", mntr, mntr.size(), 0, 1, 0, 3},
        {"input grey with kTRC", grey, grey.size(), 0, 1, 1, 1},
        {"14 colours", eclr, eclr.size(), 0, 0, 0, 14},
        {"unknown colour space", abcd, abcd.size(), -56, 0, 0, 0},
        {"Luv connection space", luv, luv.size(), -56, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Start values that no case expects, so an output left unwritten is noticed, also when the
        // call fails.
        U8 u8Usable = 9, u8Restricted = 9;
        U32 u32Channels = 99;
        EXPECT_EQ(c.s32Result, JP2_General_CheckICC(c.profile.data(), c.u64Length, &u8Usable, &u8Restricted,
                                                    &u32Channels));
        EXPECT_EQ(c.u8Usable, u8Usable);
        EXPECT_EQ(c.u8Restricted, u8Restricted);
        EXPECT_EQ(c.u32Channels, u32Channels);
    }
}

TEST(Jp2Icc, TheDumpNamesTheHeaderFieldsAndTags)
{
    BYTES p = srgbProfile();
    setSig(p, 40, "MSFT");
    const fs::path dir = fs::temp_directory_path() / ("jp2_icc_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    // The dump goes to log.txt in the current directory, so the test moves into one of its own and
    // back before it checks anything.
    fs::current_path(dir);
    const S32 s32Result = JP2_ICC_Parse(p.data(), p.size());
    // One byte short of the header. It has to run after the good call, so that an empty log proves
    // that the earlier dump was wiped.
    const S32 s32Bad = JP2_ICC_Parse(p.data(), 127);
    fs::current_path(old);
    std::ifstream f(dir / "log.txt");
    const std::string log((std::istreambuf_iterator<char>(f)), {});
    fs::remove_all(dir);
    EXPECT_EQ(0, s32Result);
    EXPECT_EQ(-56, s32Bad);
    // The failing call truncated the file again.
    EXPECT_TRUE(log.empty()) << log;

    fs::create_directories(dir);
    fs::current_path(dir);
    ASSERT_EQ(0, JP2_ICC_Parse(p.data(), p.size()));
    fs::current_path(old);
    std::ifstream g(dir / "log.txt");
    const std::string dump((std::istreambuf_iterator<char>(g)), {});
    fs::remove_all(dir);
    // Looks for pieces of the dump, not its whole layout. The platform line depends on the
    // signature set at offset 40 above.
    for (const char* psz :
         {"\nParsing ICC Profile Header\n--------------------------\n", "Device/Profile    : 0x6d6e7472 (Display Device)\n",
          "Colour Space      : 'RGB'\n", "PCS               : 'XYZ'\n", "Profile File Sig  : 0x61637370\n",
          "Primary Platform  : Microsoft Corporation\n", "\nParsing ICC Profile Tag Table\n",
          "Red matrix column\n", "Blue TRC\n"})
        EXPECT_NE(std::string::npos, dump.find(psz)) << psz << "\n" << dump;
}

TEST_F(Jp2File, AnIccColourSpecificationGivesItsProfile)
{
    BYTES profile = srgbProfile();
    ASSERT_EQ(0, open(file(colrIcc(0, profile))));
    EXPECT_EQ(40u, prop(JP2_PROP_COLOUR_SPACE));
    U8* pu8 = nullptr;
    U32 u32Length = 0;
    ASSERT_EQ(0, JP2_Decompress_GetICC(h, &pu8, &u32Length));
    // Comparing whole vectors checks the length too: the profile must come back byte for byte,
    // without the three bytes that precede it in the box.
    EXPECT_EQ(profile, BYTES(pu8, pu8 + u32Length));
    U32* pu32Map = nullptr;
    U32 u32Channels = 0;
    ASSERT_EQ(0, JP2_Decompress_GetChannelDefs(h, &pu32Map, &u32Channels));
    EXPECT_EQ((std::vector<U32>{0, 1, 0, 2, 0, 3}), std::vector<U32>(pu32Map, pu32Map + 6));
    close();
}

} // namespace
