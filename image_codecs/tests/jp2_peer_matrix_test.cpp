// The decoder's headers against an independent reader: codestreams made
// here by the installed JPEG 2000 tools (opj_compress) from synthetic
// images over a matrix of coding options; every property and precinct
// size must equal what opj_dump prints of the same file. Streams with SOP
// and EPH markers are also rewritten with their packet headers moved into
// PPM or PPT segments, checked by the tools' own decoder, and the decoder
// must find every tile-part's headers where the rewrite put them. The
// packets of every tile-part must end at its end, match the tools' PLT
// lengths, and the packed rewrites give the same code-block bytes.
#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_packet.h"
#include "image_codecs/tests/jp2_test_support.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <ostream>
#include <cctype>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using jt::BYTES;

// Answers through the shell's exit status: the three lookups are chained with &&, so one missing
// tool makes the group fail and the result non-zero. Both output streams go to /dev/null, which
// keeps the found paths out of the test log.
bool haveTools()
{
    return std::system("{ command -v opj_compress && command -v opj_dump && command -v opj_decompress; } >/dev/null 2>&1") == 0;
}

// Reads to the end of the file in binary mode. A file that cannot be opened gives an empty vector
// rather than an error, so a comparison with a non-empty file then fails by content.
BYTES readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return BYTES(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const fs::path& p, const BYTES& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

// Runs a shell command and returns its output with stderr folded in, so a failing tool's own
// message can be shown in the test report. *pStatus becomes -1 when the pipe cannot be opened,
// otherwise what pclose returns; callers test it against 0.
std::string run(const std::string& command, int* pStatus)
{
    std::string out;
    FILE* pf = popen((command + " 2>&1").c_str(), "r");
    if (pf == nullptr) {
        *pStatus = -1;
        return out;
    }
    char ac[4096];
    size_t n;
    // Reading goes on to end of file before pclose, so the command can write as much as it likes
    // without blocking on a full pipe.
    while ((n = fread(ac, 1, sizeof(ac), pf)) > 0)
        out.append(ac, n);
    *pStatus = pclose(pf);
    return out;
}

// What opj_dump prints of the image and of the main header's default tile.
struct DUMP {
    U32 x0 = 0, y0 = 0, x1 = 0, y1 = 0, numcomps = 0;
    // The vectors here and below are filled in the order the dump prints its lines, so their index
    // is the component number.
    std::vector<U32> dx, dy, prec, sgnd;
    U32 tx0 = 0, ty0 = 0, tdx = 0, tdy = 0, tw = 0, th = 0;
    U32 csty = 0, prg = 0, numlayers = 0, mct = 0;
    std::vector<U32> numresolutions, cblkw, cblkh, cblksty, qmfbid, numgbits;
    // Indexed by component, then by resolution; the pairs are kept as printed, without expanding
    // them.
    std::vector<std::vector<std::pair<U32, U32>>> precincts;
};

// Scans the text line by line and tries every key on every line. A key that is absent leaves its
// field alone, and a scalar found again later overwrites the earlier value. Returns false when the
// text does not hold a complete description.
bool parseDump(const std::string& text, DUMP* pDump)
{
    std::istringstream in(text);
    std::string line;
    bool bTile = false, bTileStyle = false;
    // key=value where the key stands alone (not the tail of a longer
    // name); values are decimal, 0x hex or 2^n.
    auto num = [](const std::string& s, const char* key, U32* pv) {
        const std::string k = std::string(key) + "=";
        // Tries further occurrences after a rejected one. In "tdx=32" the search for "dx=" hits at
        // index 1, sees the 't' before it and moves on, so a tile size is not taken for a
        // component's subsampling.
        for (size_t at = s.find(k); at != std::string::npos; at = s.find(k, at + 1)) {
            if (at > 0 && (std::isalnum((unsigned char)s[at - 1]) || s[at - 1] == '_'))
                continue;
            // v runs to the end of the line, which is fine because the conversions stop at the
            // first character that is not a digit. The prefixes must be tested before the plain
            // decimal case: "2^6" would otherwise read as 2 instead of 64, and "0x1" as 0.
            const std::string v = s.substr(at + k.size());
            if (v.rfind("0x", 0) == 0)
                *pv = (U32)std::stoul(v.substr(2), nullptr, 16);
            else if (v.rfind("2^", 0) == 0)
                *pv = 1u << std::stoul(v.substr(2));
            else
                *pv = (U32)std::stol(v);
            return true;
        }
        return false;
    };
    U32 v = 0;
    while (std::getline(in, line)) {
        if (line.find("default tile") != std::string::npos)
            bTile = true;
        num(line, "x0", &pDump->x0), num(line, "y0", &pDump->y0);
        num(line, "x1", &pDump->x1), num(line, "y1", &pDump->y1);
        num(line, "numcomps", &pDump->numcomps);
        if (num(line, "dx", &v))
            pDump->dx.push_back(v);
        if (num(line, "dy", &v))
            pDump->dy.push_back(v);
        // The '=' is part of the searched text, so "prec=" does not match a "preccintsize" line.
        if (num(line, "prec", &v))
            pDump->prec.push_back(v);
        if (num(line, "sgnd", &v))
            pDump->sgnd.push_back(v);
        num(line, "tx0", &pDump->tx0), num(line, "ty0", &pDump->ty0);
        num(line, "tdx", &pDump->tdx), num(line, "tdy", &pDump->tdy);
        num(line, "tw", &pDump->tw), num(line, "th", &pDump->th);
        // The tile's coding style comes first, before those of its components.
        if (bTile && !bTileStyle)
            bTileStyle = num(line, "csty", &pDump->csty);
        num(line, "prg", &pDump->prg);
        num(line, "numlayers", &pDump->numlayers);
        num(line, "mct", &pDump->mct);
        if (num(line, "numresolutions", &v))
            pDump->numresolutions.push_back(v);
        if (num(line, "cblkw", &v))
            pDump->cblkw.push_back(v);
        if (num(line, "cblkh", &v))
            pDump->cblkh.push_back(v);
        if (num(line, "cblksty", &v))
            pDump->cblksty.push_back(v);
        if (num(line, "qmfbid", &v))
            pDump->qmfbid.push_back(v);
        if (num(line, "numgbits", &v))
            pDump->numgbits.push_back(v);
        if (line.find("preccintsize") != std::string::npos) {
            std::vector<std::pair<U32, U32>> sizes;
            // The search starts at the '=', which passes over parentheses in the label before it.
            // "=(7,7)(6,6)" gives two pairs, one per resolution; a group that is not two numbers
            // is skipped.
            for (size_t at = line.find('(', line.find('=')); at != std::string::npos; at = line.find('(', at + 1)) {
                unsigned w = 0, h = 0;
                if (std::sscanf(line.c_str() + at, "(%u,%u)", &w, &h) == 2)
                    sizes.emplace_back(w, h);
            }
            // Pushed even when no pair was found, so the outer index stays in step with the
            // component number.
            pDump->precincts.push_back(sizes);
        }
    }
    // One entry per component is required in these three lists because expectMatches indexes them
    // by component. Text without numcomps, such as an error message, fails at the first condition.
    return pDump->numcomps > 0 && pDump->dx.size() == pDump->numcomps &&
           pDump->numresolutions.size() == pDump->numcomps && pDump->precincts.size() == pDump->numcomps;
}

// Division rounded up, as the JPEG 2000 reference grid needs: ceilDiv(97, 2) is 98 / 2 = 49. b
// must not be zero, and a + b - 1 must fit in 32 bits.
U32 ceilDiv(U32 a, U32 b)
{
    return (a + b - 1) / b;
}

// Compares every property and precinct size of an opened handle with the
// dump.
void expectMatches(JP2_Decomp* pHandle, const DUMP& d)
{
    auto prop = [&](S32 s32Prop, S32 s32Tile, S16 s16Component) {
        // The odd start value makes a property that was reported as read but not written show up
        // as a mismatch. EXPECT lets the remaining properties be compared after a failure.
        JP2_Prop_Value v = 0xDEAD;
        EXPECT_EQ(0, JP2_Decompress_GetProp(pHandle, s32Prop, &v, s32Tile, s16Component))
            << "property " << s32Prop << " tile " << s32Tile << " component " << s16Component;
        return (U32)v;
    };
    EXPECT_EQ(d.numcomps, prop(3, 0, 0));
    EXPECT_EQ(d.tdx, prop(6, 0, 0));
    EXPECT_EQ(d.tdy, prop(7, 0, 0));
    EXPECT_EQ(d.tw * d.th, prop(8, 0, 0));
    EXPECT_EQ(0u, prop(9, 0, 0));
    EXPECT_EQ(d.x1, prop(10, 0, 0));
    EXPECT_EQ(d.y1, prop(11, 0, 0));
    EXPECT_EQ(d.x0, prop(12, 0, 0));
    EXPECT_EQ(d.y0, prop(13, 0, 0));
    EXPECT_EQ(d.tx0, prop(14, 0, 0));
    EXPECT_EQ(d.ty0, prop(15, 0, 0));
    EXPECT_EQ(d.mct ? 20u : 10u, prop(20, 0, 0));
    for (U32 c = 0; c < d.numcomps; ++c) {
        SCOPED_TRACE("component " + std::to_string(c));
        // A component's width is the difference of its two rounded edges, not the rounded image
        // width. With x0 = 3, x1 = 134 and dx = 2 it is 67 - 2 = 65, while half of 131 rounded up
        // would be 66.
        EXPECT_EQ(ceilDiv(d.x1, d.dx[c]) - ceilDiv(d.x0, d.dx[c]), prop(1, 0, (S16)c));
        EXPECT_EQ(ceilDiv(d.y1, d.dy[c]) - ceilDiv(d.y0, d.dy[c]), prop(2, 0, (S16)c));
        EXPECT_EQ(d.prec[c], prop(4, 0, (S16)c));
        EXPECT_EQ(d.sgnd[c], prop(5, 0, (S16)c));
    }
    // The dump holds just the default tile's values, so each tile is held against the same
    // numbers. This suits streams whose tile headers do not override the main header.
    for (S32 t = 0; t < (S32)(d.tw * d.th); ++t) {
        SCOPED_TRACE("tile " + std::to_string(t));
        // Moves bits 1 and 2 of the coding style (SOP and EPH) down to bits 0 and 1 and drops bit
        // 0, the flag for explicit precinct sizes: csty 7 gives 1 + 2 = 3, csty 1 gives 0.
        EXPECT_EQ((d.csty >> 1 & 1) + 2 * (d.csty >> 2 & 1), prop(60, t, 0));
        EXPECT_EQ(d.prg, prop(61, t, 0));
        EXPECT_EQ(d.numlayers, prop(62, t, 0));
        for (U32 c = 0; c < d.numcomps; ++c) {
            SCOPED_TRACE("component " + std::to_string(c));
            EXPECT_EQ(d.numgbits[c], prop(70, t, (S16)c));
            EXPECT_EQ(d.qmfbid[c], prop(71, t, (S16)c));
            // The dump counts resolutions, the property counts decomposition levels, which is one
            // fewer: "-n 1" gives 0 levels.
            EXPECT_EQ(d.numresolutions[c] - 1, prop(72, t, (S16)c));
            // parseDump has already expanded the 2^n form, so both sides are sizes in samples.
            EXPECT_EQ(d.cblkw[c], prop(73, t, (S16)c));
            EXPECT_EQ(d.cblkh[c], prop(74, t, (S16)c));
            EXPECT_EQ(d.cblksty[c], prop(75, t, (S16)c));
            // Guards the indexing in the loop below. ASSERT leaves this function alone, so the
            // calling test carries on after a mismatch.
            ASSERT_EQ(d.numresolutions[c], d.precincts[c].size());
            for (U32 r = 0; r < d.numresolutions[c]; ++r) {
                U32 w = 99, h = 99;
                EXPECT_EQ(0, JP2_Decompress_GetPrecinct(pHandle, &w, &h, t, (S16)c, (S32)r));
                EXPECT_EQ(d.precincts[c][r], std::make_pair(w, h)) << "resolution " << r;
            }
        }
    }
}

// The tile-parts of a codestream: SOT position, Psot, SOD position.
struct PART {
    // All three are absolute offsets into the stream: sot is the SOT marker, end is sot plus Psot
    // and thus the first byte behind the tile-part, and data is the first byte behind the SOD
    // marker.
    size_t sot, end, data;
    U16 tile;
};

// Big-endian, the byte order of every codestream field. The caller has to make sure that b[i + 1]
// exists.
U16 be16(const BYTES& b, size_t i)
{
    return (U16)(b[i] << 8 | b[i + 1]);
}

U32 be32(const BYTES& b, size_t i)
{
    return (U32)be16(b, i) << 16 | be16(b, i + 2);
}

// Main header end and tile-parts, walked from the markers.
size_t splitStream(const BYTES& b, std::vector<PART>* pParts)
{
    // Starts behind the two-byte SOC marker. A segment's length field counts itself but not its
    // marker, hence the step of 2 plus the length.
    size_t i = 2;
    while (be16(b, i) != JP2_SOT)
        i += 2 + be16(b, i + 2);
    const size_t mainEnd = i;
    // An SOT segment takes 12 bytes: marker, length, tile index at 4, Psot at 6, tile-part number
    // at 10 and tile-part count at 11. The walk stops at the first marker that is not SOT,
    // normally EOC.
    while (i + 12 <= b.size() && be16(b, i) == JP2_SOT) {
        PART p{i, i + be32(b, i + 6), 0, be16(b, i + 4)};
        size_t j = i + 12;
        // Steps over the tile-part's own marker segments, such as PLT, in the same way as in the
        // main header. SOD has no length field, so it ends the walk.
        while (be16(b, j) != JP2_SOD)
            j += 2 + be16(b, j + 2);
        p.data = j + 2;
        pParts->push_back(p);
        i = p.end;
    }
    return mainEnd;
}

// Packet headers (SOP taken off, EPH kept) and the packets without them
// (SOP and body) of one tile-part's data.
void splitPackets(const BYTES& b, size_t from, size_t to, BYTES* pHeaders, BYTES* pBodies)
{
    // Works by searching for markers, without decoding packet headers, so the stream must have
    // both SOP and EPH. For a packet at 100 with EPH at 110, the headers get bytes 106 to 111 and
    // the bodies get 100 to 105 and then everything from 112 to the next SOP.
    size_t i = from;
    while (i < to) {
        EXPECT_EQ(JP2_SOP, be16(b, i)) << "packet without SOP at " << i;
        // The SOP segment is 6 bytes: marker, length and a two-byte packet number.
        size_t eph = i + 6;
        // A plain search works because packet headers are bit-stuffed: after an 0xFF byte the next
        // one has its top bit clear, so 0xFF92 cannot occur inside a header.
        while (be16(b, eph) != 0xFF92)
            ++eph;
        // Code-block data does not contain a marker code above 0xFF8F, so 0xFF91 can only be the
        // next packet's SOP. A packet with an empty body stops here at once with next equal to eph
        // + 2.
        size_t next = eph + 2;
        while (next < to && !(b[next] == 0xFF && b[next + 1] == 0x91))
            ++next;
        pHeaders->insert(pHeaders->end(), b.begin() + i + 6, b.begin() + eph + 2);
        // SOP stays in the data although the header leaves it; the tests rely on this to recognise
        // where packet data starts.
        pBodies->insert(pBodies->end(), b.begin() + i, b.begin() + i + 6);
        pBodies->insert(pBodies->end(), b.begin() + eph + 2, b.begin() + next);
        i = next;
    }
}

// Rewrites an SOP/EPH codestream with packed headers: in PPM segments of
// at most maxChunk bytes of Ippm (bPpm) or in PPT segments of each
// tile-part. TLM segments are dropped (the lengths change). Returns the
// file position of each tile-part's first header byte.
std::vector<U64> packHeaders(const BYTES& in, bool bPpm, size_t maxChunk, BYTES* pOut)
{
    std::vector<PART> parts;
    const size_t mainEnd = splitStream(in, &parts);
    BYTES& out = *pOut;
    // Begins with the SOC marker; the loop then copies the main header segment by segment, which
    // makes it possible to leave single ones out.
    out.assign(in.begin(), in.begin() + 2);
    for (size_t i = 2; i < mainEnd; i += 2 + be16(in, i + 2))
        if (be16(in, i) != JP2_TLM)
            out.insert(out.end(), in.begin() + i, in.begin() + i + 2 + be16(in, i + 2));
    // All tile-parts are split before anything more is written, because PPM segments belong in the
    // main header and must hold the packet headers of tile-parts that come later.
    std::vector<BYTES> headers(parts.size()), bodies(parts.size());
    for (size_t k = 0; k < parts.size(); ++k)
        splitPackets(in, parts[k].data, parts[k].end, &headers[k], &bodies[k]);
    std::vector<U64> positions(parts.size());
    if (bPpm) {
        // Each tile-part's Nppm and headers; an Nppm never straddles two
        // segments, headers may.
        U8 z = 0;
        size_t segStart = 0; // of the current segment's Ippm in out
        auto openSegment = [&]() {
            jt::put16(out, JP2_PPM);
            // segStart marks the two length bytes right behind the marker. The length is written
            // as a placeholder of 3 and corrected when the segment is closed.
            segStart = out.size();
            jt::put16(out, 3);
            // The segment's sequence number. It is a single byte, so the numbers stay distinct for
            // up to 256 segments.
            out.push_back(z++);
        };
        // Payload bytes so far: the 3 taken off are the length field and the sequence number.
        auto used = [&]() { return out.size() - segStart - 3; };
        auto closeSegment = [&]() {
            // The length counts itself and the sequence number but not the marker. A full segment
            // of 60000 payload bytes gets 60003, which still fits the 16-bit field.
            const size_t len = out.size() - segStart;
            out[segStart] = (U8)(len >> 8), out[segStart + 1] = (U8)len;
        };
        openSegment();
        for (size_t k = 0; k < parts.size(); ++k) {
            // With maxChunk 41 and 38 bytes used, the 4-byte Nppm would reach 42, so a new segment
            // is opened first and the count stays in one piece.
            if (used() + 4 > maxChunk)
                closeSegment(), openSegment();
            jt::put32(out, (U32)headers[k].size());
            bool bFirst = true;
            for (U8 byte : headers[k]) {
                if (used() >= maxChunk)
                    closeSegment(), openSegment();
                // Recorded after a possible change of segment, so the position is that of the
                // header byte itself and not of the marker and length written in between. A
                // tile-part without header bytes keeps position 0.
                if (bFirst)
                    positions[k] = out.size(), bFirst = false;
                out.push_back(byte);
            }
        }
        // The last segment still has its placeholder length at this point.
        closeSegment();
    }
    // PPT sequence numbers run through a whole tile, not a tile-part, so the counter is kept per
    // tile index. A tile seen for the first time starts at 0.
    std::map<U16, U8> pptZ;
    for (size_t k = 0; k < parts.size(); ++k) {
        const PART& p = parts[k];
        // The tile-part's original segments, from behind the 12-byte SOT segment up to the SOD
        // marker. PPT segments are appended after them.
        BYTES header(in.begin() + p.sot + 12, in.begin() + p.data - 2);
        if (!bPpm) {
            for (size_t i = 0; i < headers[k].size(); i += maxChunk) {
                const size_t n = std::min(maxChunk, headers[k].size() - i);
                BYTES body{pptZ[p.tile]++};
                body.insert(body.end(), headers[k].begin() + i, headers[k].begin() + i + n);
                // Has to be worked out before the segment is appended, while header.size() is
                // still the length of what precedes it. Added up are the SOT segment (12), the
                // existing header, and the PPT marker, length and sequence number (2 + 2 + 1).
                // With out at 200 and no other segments the first byte is at 217.
                if (i == 0)
                    positions[k] = out.size() + 12 + header.size() + 5;
                jt::segment(header, JP2_PPT, body);
            }
        }
        // Remembered before tilePart appends, so that the tile-part count can be patched at its
        // fixed offset afterwards.
        const size_t sot = out.size();
        jt::tilePart(out, p.tile, in[p.sot + 10], header, bodies[k]);
        out[sot + 11] = in[p.sot + 11]; // TNsot
    }
    // splitStream's parts end before the EOC marker, so it has to be written anew.
    jt::put16(out, JP2_EOC);
    return positions;
}

// One run of opj_compress. The name becomes the output file name and the trace label, so it must
// be unique in a table and usable in a path. The options reach the shell unchanged, which is why a
// value with blanks carries its own quotes.
struct CONFIG {
    const char* name;
    const char* image; // grey, rgb, rgb-sub (raw with subsampled chroma), grey12s
    const char* options;
};

// Both whole-matrix tests walk this table, so a new row is covered by both. The -M value is a sum
// of code-block mode bits: 7 is 1 + 2 + 4, 56 is 8 + 16 + 32, and 63 sets all six. -r lists one
// compression ratio per quality layer, so "-r 40,20,10" makes three layers.
const CONFIG kConfigs[] = {
    {"grey-defaults", "grey", ""},
    {"rgb-defaults", "rgb", ""},
    {"grey-tiles", "grey", "-t 32,24 -n 3"},
    {"rgb-tiles-offsets", "rgb", "-t 40,40 -d 5,3 -T 2,1 -n 4"},
    {"grey-precincts", "grey", "-c [64,64],[32,32],[16,16] -n 5"},
    {"rgb-precincts-tiles", "rgb", "-t 64,64 -c [32,32],[16,16] -n 4"},
    {"grey-codeblocks", "grey", "-b 16,32 -n 4"},
    {"grey-codeblocks-small", "grey", "-b 4,8 -n 2"},
    {"lrcp", "rgb", "-p LRCP -r 40,20,10"},
    {"rlcp", "rgb", "-p RLCP -r 40,20,10"},
    {"rpcl", "rgb", "-p RPCL -t 48,48 -n 3"},
    {"pcrl", "grey", "-p PCRL -c [32,32] -n 3"},
    {"cprl", "rgb", "-p CPRL -n 2"},
    {"one-resolution", "grey", "-n 1"},
    {"seven-resolutions", "grey", "-n 7"},
    {"irreversible", "rgb", "-I -n 4"},
    {"irreversible-layers", "grey", "-I -r 50,20,5 -n 3"},
    {"layers", "rgb", "-r 80,40,20,10,5"},
    {"sop-eph", "grey", "-SOP -EPH -t 48,48 -n 3"},
    {"sop-eph-rgb-layers", "rgb", "-SOP -EPH -r 30,10 -c [32,32],[16,16] -n 3"},
    {"tlm", "rgb", "-TLM -t 32,32 -n 3"},
    {"plt", "grey", "-PLT -t 48,48 -n 3"},
    {"tile-parts", "rgb", "-TP R -t 48,48 -n 3"},
    {"tile-parts-sop", "rgb", "-TP R -SOP -EPH -TLM -t 48,48 -n 3"},
    {"poc", "rgb", "-POC T0=0,0,1,3,2,CPRL/T0=0,0,1,6,3,LRCP -n 3 -r 20,10"},
    {"offsets", "grey", "-d 17,9 -T 3,4 -t 30,30 -n 2"},
    {"subsampled", "rgb-sub", "-n 3"},
    {"subsampled-tiles", "rgb-sub", "-t 40,40 -d 3,1 -n 2"},
    {"mct-off", "rgb", "-mct 0 -n 3"},
    {"comment", "grey", "-C \"a comment\" -n 2"},
    {"bypass-reset-terminate", "grey", "-M 7 -n 3"},
    {"causal-predictable-segmentation", "grey", "-M 56 -n 3"},
    {"signed-12-bit", "grey12s", "-n 3"},
    {"mode-bypass-layers", "grey", "-M 1 -n 3 -r 30,10,4"},
    {"mode-terminate-layers", "rgb", "-M 4 -n 3 -r 20,5"},
    {"mode-all", "rgb", "-M 63 -n 3 -r 40,10 -c [32,32],[16,16]"},
    {"mode-all-plt-tile-parts", "grey", "-M 63 -PLT -TP R -t 64,48 -n 4 -r 20,10,5"},
    {"plt-layers-precincts", "rgb", "-PLT -r 30,10,3 -c [32,32],[16,16] -p RPCL -n 3"},
    {"plt-subsampled-pcrl", "rgb-sub", "-PLT -p PCRL -c [16,16] -n 3"},
    {"plt-poc", "rgb", "-PLT -POC T0=0,0,1,3,2,CPRL/T0=0,0,1,6,3,LRCP -n 3 -r 20,10"},
};

// One code-block's part of one layer as the packet headers gave it.
struct CONTRIBUTION {
    S32 tile;
    U32 c, r, p, band, block, layer, passes, length;
    // Compares all members, so two equal vectors of contributions agree in order as well as in
    // content.
    bool operator==(const CONTRIBUTION&) const = default;
};

// Lets a failed vector comparison print readable entries instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const CONTRIBUTION& k)
{
    return os << "tile " << k.tile << " c" << k.c << " r" << k.r << " p" << k.p << " band " << k.band << " block "
              << k.block << " layer " << k.layer << ": " << k.passes << " passes, " << k.length << " bytes";
}

// Every contribution of every built tile; *pu32Unread counts packets of
// non-empty precincts that were never read.
std::vector<CONTRIBUTION> contributions(const JP2_Decomp* pHandle, U32* pu32Unread)
{
    // The order of the result comes from the nesting of the loops and not from the stream's
    // progression order. That makes the lists of two differently packaged streams comparable
    // element by element.
    std::vector<CONTRIBUTION> out;
    *pu32Unread = 0;
    const JP2_Image* pImage = pHandle->pImage;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        const JP2_Tile& tile = pImage->pTiles[t];
        if (!tile.u32Built)
            continue;
        for (U32 c = 0; c < pImage->u16Csiz; ++c) {
            const JP2_Resolution* pRes = JP2_Component_Get_Resolutions(&tile.pComponents[c]);
            // Inclusive bound: a component with n levels has n + 1 resolutions.
            for (U32 r = 0; r <= tile.pComponents[c].u8Levels; ++r) {
                for (U32 p = 0; p < pRes[r].u32Across * pRes[r].u32Down; ++p) {
                    const JP2_Precinct& pr = pRes[r].pPrecincts[p];
                    for (U32 l = 0; l < tile.u16Layers; ++l)
                        *pu32Unread += pr.u32Empty == 0 && pr.pu32Processed[l] == 0;
                    for (U32 b = 0; b < pRes[r].u32Bands; ++b) {
                        // A band without code-blocks in this precinct may have no block array; the
                        // loop condition below tests for null before it reads the count. The
                        // per-layer arrays are laid out block by block: with 3 layers, block 2 at
                        // layer 1 is entry 2 * 3 + 1 = 7.
                        const JP2_Block_Array* pBlocks = pr.pBands[b].pBlocks;
                        for (U32 k = 0; pBlocks != nullptr && k < pBlocks->u32Blocks; ++k)
                            for (U32 l = 0; l < tile.u16Layers; ++l)
                                out.push_back({t, c, r, p, b, k, l, pBlocks->pu8LayerPasses[k * tile.u16Layers + l],
                                               pBlocks->pu32LayerLengths[k * tile.u16Layers + l]});
                    }
                }
            }
        }
    }
    return out;
}

// The start of every packet read in [from, to) (packets of empty precincts
// have no bytes), in stream order.
std::vector<U64> packetStarts(const JP2_Decomp* pHandle, U64 from, U64 to)
{
    // Collects the recorded header positions from the tile structures. The range is half open,
    // which picks out one tile-part when a tile is spread over several.
    std::vector<U64> starts;
    const JP2_Image* pImage = pHandle->pImage;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        const JP2_Tile& tile = pImage->pTiles[t];
        // The built flag is part of the loop condition, so the components of a tile that was not
        // built are left untouched.
        for (U32 c = 0; tile.u32Built && c < pImage->u16Csiz; ++c) {
            const JP2_Resolution* pRes = JP2_Component_Get_Resolutions(&tile.pComponents[c]);
            for (U32 r = 0; r <= tile.pComponents[c].u8Levels; ++r)
                for (U32 p = 0; p < pRes[r].u32Across * pRes[r].u32Down; ++p)
                    for (U32 l = 0; l < tile.u16Layers; ++l) {
                        const JP2_Precinct& pr = pRes[r].pPrecincts[p];
                        if (!pr.u32Empty && pr.pu32Processed[l] && pr.pu64HeaderPositions[l] >= from &&
                            pr.pu64HeaderPositions[l] < to)
                            starts.push_back(pr.pu64HeaderPositions[l]);
                    }
        }
    }
    // The loops deliver positions by tile, component, resolution, precinct and layer; sorting
    // turns this into stream order, which the length calculation needs.
    std::sort(starts.begin(), starts.end());
    return starts;
}

// Packet lengths of the PLT segments of a tile-part header.
std::vector<U64> pltLengths(const BYTES& b, size_t from, size_t to)
{
    // from must be the first segment behind SOT and to the position of SOD, so that stepping by
    // segment lengths lands exactly on the end.
    std::vector<U64> lengths;
    for (size_t i = from; i < to; i += 2 + be16(b, i + 2)) {
        if (be16(b, i) != JP2_PLT)
            continue;
        // Declared per segment, so a length is not carried over from one PLT segment to the next.
        U64 v = 0;
        // The lengths start 5 bytes in, behind the marker, the length field and the sequence
        // number.
        for (size_t j = i + 5; j < i + 2 + be16(b, i + 2); ++j) {
            // Seven bits per byte, most significant first, with the top bit set while more bytes
            // follow: 0x81 0x05 gives 1 * 128 + 5 = 133.
            v = v << 7 | (b[j] & 0x7F);
            if (!(b[j] & 0x80))
                lengths.push_back(v), v = 0;
        }
    }
    return lengths;
}

// Gives each test its own directory with the synthetic images and an allocator whose list of live
// blocks shows whether closing a handle released everything.
class Jp2PeerMatrix : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTools())
            VT_SKIP_WITHOUT_TOOL("opj_compress, opj_dump and opj_decompress (libopenjp2-tools) are not installed");
        // Process number and test name together keep tests that run at the same time in separate
        // processes out of each other's files.
        dir = fs::temp_directory_path() / ("jp2_peer_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an earlier run with the same process number may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeImages();
    }
    void TearDown() override
    {
        // dir is still empty if SetUp ended before choosing a directory.
        if (!dir.empty())
            fs::remove_all(dir);
    }
    void writeImages()
    {
        // These sizes leave remainders: with 32 x 24 tiles the last column is 3 samples wide and
        // the last row 1 high, and halved planes round up to 66 x 49. compress() repeats 131,97
        // for the raw files, so both places must change together.
        const U32 w = 131, h = 97;
        BYTES grey = {'P', '5', '\n'};
        const std::string head = std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        grey.assign(head.begin(), head.end());
        grey.insert(grey.begin(), {'P', '5', '\n'});
        // Copied while grey holds just the header. Changing the second character turns the PGM
        // magic P5 into P6 for PPM; the size and maximum lines are the same in both formats.
        BYTES rgb(grey);
        rgb[1] = '6';
        for (U32 y = 0; y < h; ++y)
            for (U32 x = 0; x < w; ++x) {
                // The casts keep the low 8 bits, so the gradients wrap around at 256. The samples
                // depend on x and y alone and are the same in each run.
                grey.push_back((U8)(x * 3 + y * 5 + (x * y) % 7));
                rgb.push_back((U8)(x * 2));
                rgb.push_back((U8)(y * 2 + x));
                rgb.push_back((U8)((x ^ y) * 3));
            }
        writeFile(dir / "grey.pgm", grey);
        writeFile(dir / "rgb.ppm", rgb);
        // Raw planes: luma at full size, two chroma planes at half size.
        BYTES raw;
        for (U32 y = 0; y < h; ++y)
            for (U32 x = 0; x < w; ++x)
                raw.push_back((U8)(x + y));
        // The planes follow one another without any header, so order and size must agree with the
        // -F description in compress(): 131 * 97 bytes, then twice 66 * 49, 19175 in total.
        for (int c = 0; c < 2; ++c)
            for (U32 y = 0; y < ceilDiv(h, 2); ++y)
                for (U32 x = 0; x < ceilDiv(w, 2); ++x)
                    raw.push_back((U8)(x * (c + 2) + y));
        writeFile(dir / "sub.raw", raw);
        // 12-bit signed samples, big-endian 16-bit words.
        BYTES raw12;
        for (U32 y = 0; y < h; ++y)
            for (U32 x = 0; x < w; ++x) {
                // The remainder is 0 to 4095, so v covers the full signed 12-bit range of -2048 to
                // 2047.
                const S32 v = (S32)((x * 29 + y * 13) % 4096) - 2048;
                // Going through S16 and U16 keeps the two's complement pattern in 16 bits: -2048
                // is written as 0xF800.
                jt::put16(raw12, (U32)(U16)(S16)v);
            }
        writeFile(dir / "s12.raw", raw12);
    }
    // Compresses one configuration; empty on failure (reported).
    fs::path compress(const CONFIG& c)
    {
        const fs::path out = dir / (std::string(c.name) + ".j2k");
        std::string input;
        // An image name that is none of the three tested below falls through to the signed 12-bit
        // file. The raw inputs have no header, so -F supplies width, height, component count,
        // depth, sign and subsampling.
        const std::string image = c.image;
        if (image == "grey")
            input = "-i " + (dir / "grey.pgm").string();
        else if (image == "rgb")
            input = "-i " + (dir / "rgb.ppm").string();
        else if (image == "rgb-sub")
            input = "-i " + (dir / "sub.raw").string() + " -F 131,97,3,8,u@1x1:2x2:2x2";
        else
            input = "-i " + (dir / "s12.raw").string() + " -F 131,97,1,12,s@1x1";
        int status = 0;
        const std::string text = run("opj_compress " + input + " -o " + out.string() + " " + c.options, &status);
        // The file is checked as well as the status, since callers read it straight away. The
        // failure is non-fatal and the returned path is empty, so the caller can move on to the
        // next configuration.
        if (status != 0 || !fs::exists(out)) {
            ADD_FAILURE() << c.name << ": opj_compress failed:\n" << text;
            return {};
        }
        return out;
    }
    // Runs opj_dump and parses its text. A failure is reported here with the full output, so
    // callers need not add a message of their own.
    bool dump(const fs::path& file, DUMP* pDump)
    {
        int status = 0;
        const std::string text = run("opj_dump -i " + file.string(), &status);
        if (status != 0 || !parseDump(text, pDump)) {
            ADD_FAILURE() << file << ": opj_dump gave nothing usable:\n" << text;
            return false;
        }
        return true;
    }

    fs::path dir;
    jt::ALLOCATOR alloc;
};

TEST_F(Jp2PeerMatrix, HeadersMatchTheIndependentReader)
{
    for (const CONFIG& c : kConfigs) {
        SCOPED_TRACE(c.name);
        const fs::path file = compress(c);
        DUMP d;
        // Both helpers have already reported their failure; skipping lets the other configurations
        // run.
        if (file.empty() || !dump(file, &d))
            continue;
        jt::SOURCE source;
        source.data = readFile(file);
        JP2_Decomp* pHandle = nullptr;
        // Fatal, because nothing below can work without a handle.
        ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
        expectMatches(pHandle, d);
        // Every tile-part header of the file reads too.
        U64 u64Pos = pHandle->u64FirstTilePart;
        U32 u32Parts = 0;
        // Ends at EOC or at position 0. The size test comes before be16 so that two bytes are
        // there to read.
        while (u64Pos != 0 && u64Pos + 2 < source.data.size() && be16(source.data, (size_t)u64Pos) == JP2_SOT) {
            S32 s32Tile = -1;
            // The position to read goes in by value and the next one comes back through the
            // pointer, which is what moves the loop forward.
            ASSERT_EQ(0, JP2_Codestream_Read_Tile_Header(pHandle->pImage, pHandle->pCache, pHandle->pMemory,
                                                         &u64Pos, u64Pos, &s32Tile));
            ++u32Parts;
        }
        // At least one tile-part per tile; configurations with -TP R split a tile into several, so
        // the count may be higher.
        EXPECT_GE(u32Parts, d.tw * d.th);
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        EXPECT_TRUE(alloc.live.empty());
        // Kept for the fuzz target's seeds when asked for.
        if (const char* pcSeeds = std::getenv("JP2_SEED_DIR"))
            fs::copy_file(file, fs::path(pcSeeds) / file.filename(), fs::copy_options::overwrite_existing);
    }
}

TEST_F(Jp2PeerMatrix, PacketsEndAtTheirTilePartEndsWithTheLengthsOfPlt)
{
    for (const CONFIG& c : kConfigs) {
        SCOPED_TRACE(c.name);
        const fs::path file = compress(c);
        if (file.empty())
            continue;
        jt::SOURCE source;
        source.data = readFile(file);
        std::vector<PART> parts;
        // The expected boundaries come from the SOT fields alone, independently of the decoder.
        splitStream(source.data, &parts);
        JP2_Decomp* pHandle = nullptr;
        ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
        jt::wantAllTiles(pHandle->pImage);
        U64 u64Pos = pHandle->u64FirstTilePart;
        for (const PART& part : parts) {
            SCOPED_TRACE("tile-part at " + std::to_string(part.sot));
            // Ties both walks together: the position the decoder returned for the previous part
            // must be where the marker walk found this one.
            ASSERT_EQ(part.sot, u64Pos);
            U64 u64Next = 0;
            ASSERT_EQ(0, JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, u64Pos, &u64Next));
            EXPECT_EQ(part.end, u64Next);
            // Checks the packets themselves: the tile's read position must have come to rest
            // exactly at the end, with no byte left over and none read beyond.
            EXPECT_EQ(part.end, pHandle->pImage->pTiles[part.tile].u64DataPosition);
            const std::vector<U64> plt = pltLengths(source.data, part.sot + 12, part.data - 2);
            // Streams written without -PLT have no lengths to compare.
            if (!plt.empty()) {
                std::vector<U64> starts = packetStarts(pHandle, part.data, part.end);
                std::vector<U64> lengths;
                // A packet reaches to the start of the next one and the last to the end of the
                // tile-part: starts 400 and 430 with end 500 give lengths 30 and 70.
                for (size_t k = 0; k < starts.size(); ++k)
                    lengths.push_back((k + 1 < starts.size() ? starts[k + 1] : part.end) - starts[k]);
                EXPECT_EQ(plt, lengths);
            }
            u64Pos = u64Next;
        }
        U32 u32Unread = 0;
        // Copied out of the handle, so the list is still there for comparison after the handle is
        // closed.
        const std::vector<CONTRIBUTION> all = contributions(pHandle, &u32Unread);
        EXPECT_EQ(0u, u32Unread);
        EXPECT_FALSE(all.empty());
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        // The whole walk (through TLM where the file has it) reads the same.
        ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
        jt::wantAllTiles(pHandle->pImage);
        EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
        EXPECT_EQ(all, contributions(pHandle, &u32Unread));
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        EXPECT_TRUE(alloc.live.empty());
    }
}

TEST_F(Jp2PeerMatrix, PackedPacketHeadersGiveTheSameCodeBlockBytes)
{
    const CONFIG sources[] = {
        {"packed-tiles", "rgb", "-SOP -EPH -t 48,48 -n 3 -r 20,5"},
        {"packed-tile-parts-modes", "grey", "-SOP -EPH -TP R -M 5 -t 64,64 -n 3 -r 30,10"},
        {"packed-poc", "rgb", "-SOP -EPH -POC T0=0,0,1,3,2,CPRL/T0=0,0,1,6,3,LRCP -n 3 -r 20,10"},
    };
    // Opens, reads and closes one stream held in memory. It returns a value, and gtest's ASSERT
    // macros need a void function, so the checks are EXPECT and a null handle gets its own early
    // return.
    auto readAll = [&](const BYTES& data, U32* pu32Unread) {
        jt::SOURCE source;
        source.data = data;
        JP2_Decomp* pHandle = nullptr;
        EXPECT_EQ(0, jt::start(&pHandle, &alloc, &source));
        if (pHandle == nullptr)
            return std::vector<CONTRIBUTION>{};
        jt::wantAllTiles(pHandle->pImage);
        EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
        std::vector<CONTRIBUTION> all = contributions(pHandle, pu32Unread);
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        return all;
    };
    for (const CONFIG& c : sources) {
        const fs::path file = compress(c);
        if (file.empty())
            continue;
        const BYTES original = readFile(file);
        U32 u32Unread = 0;
        const std::vector<CONTRIBUTION> expected = readAll(original, &u32Unread);
        EXPECT_EQ(0u, u32Unread);
        ASSERT_FALSE(expected.empty());
        // 60000 leaves room for large segments, while 41 and 23 force headers to be cut across
        // many segments, at places that have nothing to do with packet boundaries.
        for (const auto& [bPpm, maxChunk] : {std::pair{true, 60000}, {true, 41}, {false, 60000}, {false, 23}}) {
            SCOPED_TRACE(std::string(c.name) + (bPpm ? " PPM " : " PPT ") + std::to_string(maxChunk));
            BYTES packed;
            packHeaders(original, bPpm, (size_t)maxChunk, &packed);
            // What is compared is the pass count and byte count of each code-block in each layer.
            // File positions are left out of CONTRIBUTION because the rewrite moves them.
            EXPECT_EQ(expected, readAll(packed, &u32Unread));
            EXPECT_EQ(0u, u32Unread);
        }
        EXPECT_TRUE(alloc.live.empty());
    }
}

TEST_F(Jp2PeerMatrix, PackedPacketHeadersAreFoundWhereTheyWereMoved)
{
    const CONFIG sources[] = {
        {"packed-tiles", "rgb", "-SOP -EPH -t 48,48 -n 3 -r 20,5"},
        {"packed-tile-parts", "grey", "-SOP -EPH -TP R -t 64,64 -n 3 -r 30,10"},
    };
    for (const CONFIG& c : sources) {
        const fs::path file = compress(c);
        if (file.empty())
            continue;
        const BYTES original = readFile(file);
        struct WAY {
            const char* name;
            bool bPpm;
            size_t maxChunk;
        };
        for (const WAY& way : {WAY{"PPM", true, 60000}, WAY{"PPM small segments", true, 37},
                               WAY{"PPT", false, 60000}, WAY{"PPT small segments", false, 23}}) {
            SCOPED_TRACE(std::string(c.name) + " " + way.name);
            BYTES packed;
            const std::vector<U64> positions = packHeaders(original, way.bPpm, way.maxChunk, &packed);
            // The kind of segment and the chunk size are part of the name, so the four variants of
            // one source do not overwrite each other.
            const fs::path packedFile = dir / (std::string(c.name) + "-" + (way.bPpm ? "ppm" : "ppt") +
                                               std::to_string(way.maxChunk) + ".j2k");
            writeFile(packedFile, packed);
            // The rewrite is sound by the tools' own decoder: the same samples.
            int status = 0;
            const std::string a = (dir / "a.pgx").string(), b = (dir / "b.pgx").string();
            // Decodes the untouched stream as the reference for the packed one; both output names
            // are reused in each round.
            run("opj_decompress -i " + file.string() + " -o " + a, &status);
            ASSERT_EQ(0, status);
            const std::string text = run("opj_decompress -i " + packedFile.string() + " -o " + b, &status);
            ASSERT_EQ(0, status) << text;
            for (const char* suffix : {"_0.pgx", "_1.pgx", "_2.pgx", ""}) {
                const fs::path pa = dir / (std::string("a") + suffix), pb = dir / (std::string("b") + suffix);
                // The number of output files depends on the component count, so suffixes without a
                // reference file are passed over. If the reference exists but its counterpart does
                // not, the latter reads as empty and the comparison fails.
                if (fs::exists(pa)) {
                    EXPECT_EQ(readFile(pa), readFile(pb)) << suffix;
                }
            }
            DUMP d;
            ASSERT_TRUE(dump(packedFile, &d));
            jt::SOURCE source;
            source.data = packed;
            JP2_Decomp* pHandle = nullptr;
            ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
            expectMatches(pHandle, d);
            U64 u64Pos = pHandle->u64FirstTilePart;
            // positions has one entry per tile-part in stream order, the same order in which the
            // tile headers are read here.
            for (size_t k = 0; k < positions.size(); ++k) {
                S32 s32Tile = -1;
                const U64 u64Sot = u64Pos;
                ASSERT_EQ(0, JP2_Codestream_Read_Tile_Header(pHandle->pImage, pHandle->pCache, pHandle->pMemory,
                                                             &u64Pos, u64Sot, &s32Tile));
                const JP2_Tile& tile = pHandle->pImage->pTiles[s32Tile];
                EXPECT_EQ(positions[k], tile.u64HeaderPosition) << "tile-part " << k;
                // The range of packed headers must not be empty.
                EXPECT_LT(tile.u64HeaderPosition, tile.u64HeaderEnd);
                // The rewrite left each packet's SOP in the tile-part data, so the data must begin
                // with one; a wrong tile-part header length would show up here.
                EXPECT_EQ(JP2_SOP, be16(packed, (size_t)tile.u64DataPosition)) << "tile-part " << k;
                // The PPT walk resumes where packets left off: as if this
                // tile-part's packets had read all its headers.
                if (!way.bPpm)
                    pHandle->pImage->pTiles[s32Tile].u64HeaderPosition = tile.u64HeaderEnd;
            }
            EXPECT_EQ(0, JP2_Decompress_End(pHandle));
            EXPECT_TRUE(alloc.live.empty());
            if (const char* pcSeeds = std::getenv("JP2_SEED_DIR"))
                fs::copy_file(packedFile, fs::path(pcSeeds) / packedFile.filename(),
                              fs::copy_options::overwrite_existing);
        }
    }
}

} // namespace
