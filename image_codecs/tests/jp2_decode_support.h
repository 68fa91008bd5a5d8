// Whole decodes for the tests of the JPEG 2000 decoder: a line-write
// callback that gathers every component into a plane (and notes every call
// and any line outside the plane), images written as raw planar files for
// the installed tools (opj_compress, opj_decompress), and the tools' own
// decode of the same stream read back.
#pragma once

#include "image_codecs/jp2_format.h"
#include "image_codecs/tests/jp2_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace jt {

struct PLANE {
    U32 u32Width = 0, u32Height = 0;
    std::vector<S32> samples;
};

struct CAPTURE {
    std::vector<PLANE> planes;
    std::vector<U32> depths;
    std::vector<U8> signs;
    U32 u32ByteOrder = 0; // 1: most significant byte first
    std::vector<std::tuple<S16, U32, U32, U32>> calls; // component, line, column, samples
    U32 u32Outside = 0;   // writes that reached past a plane
    S32 s32Answer = 0;    // what the callback answers
    S32 s32AnswerAfter = -1; // answer s32Answer from this call on (-1: always 0)
};

inline S32 captureLine(const void* pv, S16 s16Component, U32 u32Line, U32 u32Column, U32 n, void* pvParam)
{
    auto* p = static_cast<CAPTURE*>(pvParam);
    p->calls.emplace_back(s16Component, u32Line, u32Column, n);
    if (p->s32AnswerAfter >= 0 && p->calls.size() > (size_t)p->s32AnswerAfter)
        return p->s32Answer;
    if (s16Component < 0 || (size_t)s16Component >= p->planes.size()) {
        ++p->u32Outside;
        return 0;
    }
    PLANE& plane = p->planes[s16Component];
    if (u32Line >= plane.u32Height || (U64)u32Column + n > plane.u32Width) {
        ++p->u32Outside;
        return 0;
    }
    const U32 d = p->depths[s16Component];
    const U32 b = JP2_Format_Sample_Bytes(d);
    const U8* pu8 = static_cast<const U8*>(pv);
    for (U32 x = 0; x < n; ++x) {
        U32 v = 0;
        for (U32 k = 0; k < b; ++k)
            v |= (U32)pu8[x * b + k] << (8 * (p->u32ByteOrder ? b - 1 - k : k));
        S32 s = (S32)v;
        if (p->signs[s16Component] && b < 4 && (v >> (8 * b - 1)) & 1)
            s = (S32)(v | ~((1u << (8 * b)) - 1));
        plane.samples[(size_t)u32Line * plane.u32Width + u32Column + x] = s;
    }
    return 0;
}

// Sizes the planes from the handle's properties and installs the callback.
inline void prepareCapture(JP2_Decomp* pHandle, CAPTURE* pCapture)
{
    JP2_Prop_Value n = 0, w = 0, h = 0, d = 0, s = 0;
    JP2_Decompress_GetProp(pHandle, JP2_PROP_COMPONENTS, &n, 0, 0);
    pCapture->planes.assign(n, {});
    pCapture->depths.assign(n, 0);
    pCapture->signs.assign(n, 0);
    for (U32 c = 0; c < n; ++c) {
        JP2_Decompress_GetProp(pHandle, JP2_PROP_WIDTH, &w, 0, (S16)c);
        JP2_Decompress_GetProp(pHandle, JP2_PROP_HEIGHT, &h, 0, (S16)c);
        JP2_Decompress_GetProp(pHandle, JP2_PROP_BIT_DEPTH, &d, 0, (S16)c);
        JP2_Decompress_GetProp(pHandle, JP2_PROP_SIGNED, &s, 0, (S16)c);
        pCapture->planes[c].u32Width = (U32)w;
        pCapture->planes[c].u32Height = (U32)h;
        pCapture->planes[c].samples.assign((size_t)w * h, -99999);
        pCapture->depths[c] = (U32)d;
        pCapture->signs[c] = (U8)s;
    }
    JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&captureLine);
    JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_PARAM, (JP2_Prop_Value)pCapture);
}

// Start, the path property, a whole-image decode, End. The result of the
// decode (Start's failure as it is).
inline S32 decodeWhole(const BYTES& data, bool bPath32, CAPTURE* pCapture, ALLOCATOR* pAlloc)
{
    SOURCE source;
    source.data = data;
    JP2_Decomp* pHandle = nullptr;
    S32 s32Result = start(&pHandle, pAlloc, &source);
    if (s32Result != 0)
        return s32Result;
    prepareCapture(pHandle, pCapture);
    JP2_Decompress_SetProp(pHandle, JP2_PROP_PATH32, bPath32 ? 1 : 0);
    s32Result = JP2_Decompress_Image(pHandle);
    const S32 s32End = JP2_Decompress_End(pHandle);
    return s32Result != 0 ? s32Result : s32End;
}

inline BYTES readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return BYTES(std::istreambuf_iterator<char>(f), {});
}

inline void writeFile(const std::filesystem::path& p, const BYTES& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

// An image of planes (subsampled ones smaller), depth and sign shared.
struct IMAGE {
    U32 u32Width = 0, u32Height = 0, u32Depth = 8;
    bool bSigned = false;
    std::vector<std::pair<U32, U32>> subsampling; // per component
    std::vector<PLANE> planes;
};

// Planar raw bytes, most significant byte first for deeper samples, and
// the tools' -F description of them.
inline BYTES rawOf(const IMAGE& im)
{
    BYTES b;
    for (const PLANE& p : im.planes)
        for (S32 v : p.samples) {
            if (im.u32Depth > 8)
                b.push_back((U8)((U32)v >> 8));
            b.push_back((U8)v);
        }
    return b;
}

inline std::string rawFormat(const IMAGE& im)
{
    std::string s = std::to_string(im.u32Width) + "," + std::to_string(im.u32Height) + "," +
                    std::to_string(im.planes.size()) + "," + std::to_string(im.u32Depth) + "," +
                    (im.bSigned ? "s" : "u") + "@";
    for (size_t c = 0; c < im.subsampling.size(); ++c)
        s += (c ? ":" : "") + std::to_string(im.subsampling[c].first) + "x" +
             std::to_string(im.subsampling[c].second);
    return s;
}

// Planes read back from a raw file of the tools' decoder, shaped as im
// (deeper samples least significant byte first, as the decoder writes
// them).
inline bool planesOfRaw(const BYTES& raw, const IMAGE& im, std::vector<PLANE>* pPlanes)
{
    pPlanes->clear();
    size_t at = 0;
    const U32 b = im.u32Depth > 8 ? 2 : 1;
    for (const PLANE& shape : im.planes) {
        PLANE p = shape;
        for (S32& v : p.samples) {
            if (at + b > raw.size())
                return false;
            U32 u = b == 2 ? (U32)raw[at + 1] << 8 | raw[at] : raw[at];
            at += b;
            // Signed samples come as their low depth bits.
            u &= (1u << im.u32Depth) - 1;
            if (im.bSigned && (u >> (im.u32Depth - 1)) & 1)
                u |= ~((1u << im.u32Depth) - 1);
            v = (S32)u;
        }
        pPlanes->push_back(p);
    }
    return at == raw.size();
}

inline std::string runTool(const std::string& command)
{
    std::string out;
    FILE* pf = popen((command + " 2>&1").c_str(), "r");
    if (pf == nullptr)
        return "popen failed";
    char ac[4096];
    size_t n;
    while ((n = fread(ac, 1, sizeof(ac), pf)) > 0)
        out.append(ac, n);
    const int status = pclose(pf);
    return status == 0 ? std::string() : out.empty() ? "failed" : out;
}

} // namespace jt
