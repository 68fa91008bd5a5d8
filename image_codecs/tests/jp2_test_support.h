// Test helpers of the JPEG 2000 decoder: data held in memory behind the
// read callback, an allocator that counts what is still out (and can be
// told to fail), and a writer of codestreams segment by segment.
#pragma once

#include "image_codecs/jp2_decomp.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

namespace jt {

typedef std::vector<U8> BYTES;

// The data behind the read callback; counts the calls and the bytes asked.
struct SOURCE {
    BYTES data;
    U32 u32Calls = 0;
    std::vector<std::pair<U32, U32>> reads; // offset, length of each call
};

inline U32 readSource(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam)
{
    auto* p = static_cast<SOURCE*>(pvParam);
    ++p->u32Calls;
    p->reads.emplace_back(u32Offset, u32Length);
    if (u32Offset >= p->data.size())
        return 0;
    const U32 n = (U32)std::min<size_t>(u32Length, p->data.size() - u32Offset);
    memcpy(pu8Buffer, p->data.data() + u32Offset, n);
    return n;
}

// Blocks still out, the sizes asked for, and an optional budget of calls
// (or of bytes) after which allocation fails.
struct ALLOCATOR {
    std::set<void*> live;
    std::vector<U32> sizes;
    S64 s64CallsLeft = -1; // -1: no limit
    U64 u64BytesLeft = ~0ull;
    S32 s32FreeResult = 0;
};

inline void* allocCounted(U32 u32Size, void* pvParam)
{
    auto* a = static_cast<ALLOCATOR*>(pvParam);
    a->sizes.push_back(u32Size);
    if (a->s64CallsLeft == 0 || u32Size > a->u64BytesLeft)
        return nullptr;
    if (a->s64CallsLeft > 0)
        --a->s64CallsLeft;
    a->u64BytesLeft -= u32Size;
    void* pv = std::malloc(u32Size);
    a->live.insert(pv);
    return pv;
}

inline S32 freeCounted(void* pv, void* pvParam)
{
    auto* a = static_cast<ALLOCATOR*>(pvParam);
    if (a->live.erase(pv) != 1)
        return -1000; // not a block of ours: the test sees it
    std::free(pv);
    return a->s32FreeResult;
}

inline S32 start(JP2_Decomp** ppHandle, ALLOCATOR* pAlloc, SOURCE* pSource)
{
    return JP2_Decompress_Start(ppHandle, allocCounted, pAlloc, freeCounted, pAlloc, readSource, pSource);
}

inline void put16(BYTES& b, U32 v)
{
    b.push_back((U8)(v >> 8));
    b.push_back((U8)v);
}

inline void put32(BYTES& b, U32 v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// A marker segment: marker, length (body + 2), body.
inline void segment(BYTES& b, U16 u16Marker, const BYTES& body)
{
    put16(b, u16Marker);
    put16(b, (U32)body.size() + 2);
    b.insert(b.end(), body.begin(), body.end());
}

struct COMPONENT_SIZE {
    U8 u8Ssiz = 7; // 8-bit unsigned
    U8 u8XR = 1;
    U8 u8YR = 1;
};

struct GRID {
    U32 Xsiz = 64, Ysiz = 64, XOsiz = 0, YOsiz = 0, XTsiz = 32, YTsiz = 32, XTOsiz = 0, YTOsiz = 0;
};

inline BYTES sizBody(const GRID& g, const std::vector<COMPONENT_SIZE>& comps)
{
    BYTES b;
    put16(b, 0);
    for (U32 v : {g.Xsiz, g.Ysiz, g.XOsiz, g.YOsiz, g.XTsiz, g.YTsiz, g.XTOsiz, g.YTOsiz})
        put32(b, v);
    put16(b, (U32)comps.size());
    for (const COMPONENT_SIZE& c : comps) {
        b.push_back(c.u8Ssiz);
        b.push_back(c.u8XR);
        b.push_back(c.u8YR);
    }
    return b;
}

// COD body: Scod, progression, layers, MCT, NL, xcb-2, ycb-2, style,
// transform, then precinct bytes when Scod bit 0.
inline BYTES codBody(U8 u8Scod, U8 u8Order, U16 u16Layers, U8 u8Mct, U8 u8Levels, U8 u8Xcb, U8 u8Ycb, U8 u8Style,
                     U8 u8Transform, const BYTES& precincts = {})
{
    BYTES b{u8Scod, u8Order};
    put16(b, u16Layers);
    b.push_back(u8Mct);
    for (U8 v : {u8Levels, u8Xcb, u8Ycb, u8Style, u8Transform})
        b.push_back(v);
    b.insert(b.end(), precincts.begin(), precincts.end());
    return b;
}

// A QCD body without quantisation for NL levels (guard bits g).
inline BYTES qcdBody(U8 u8Guard, U8 u8Levels)
{
    BYTES b{(U8)(u8Guard << 5)};
    for (U32 i = 0; i < 3u * u8Levels + 1; ++i)
        b.push_back((U8)(8 + i) << 3);
    return b;
}

// A tile-part: SOT, the header segments given, SOD, body bytes. Psot counts
// it all unless bZeroPsot.
inline void tilePart(BYTES& b, U16 u16Tile, U8 u8Part, const BYTES& header, const BYTES& body, bool bZeroPsot = false)
{
    const U32 u32Psot = 12 + (U32)header.size() + 2 + (U32)body.size();
    put16(b, JP2_SOT);
    put16(b, 10);
    put16(b, u16Tile);
    put32(b, bZeroPsot ? 0 : u32Psot);
    b.push_back(u8Part);
    b.push_back(0);
    b.insert(b.end(), header.begin(), header.end());
    put16(b, JP2_SOD);
    b.insert(b.end(), body.begin(), body.end());
}

// What the region set-up marks before the tile-parts are read: every
// tile wanted, every level reconstructed.
inline void wantAllTiles(JP2_Image* pImage)
{
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        pImage->pTiles[t].u32Wanted = 1;
        for (U32 c = 0; c < pImage->u16Csiz; ++c)
            pImage->pTiles[t].pComponents[c].u8ReconstructedLevels = pImage->pTiles[t].pComponents[c].u8Levels;
    }
}

} // namespace jt
