// Wavelet synthesis: the row kernels and the chained per-level synthesis of
// one tile-component.
#include "image_codecs/jp2_wavelet.h"

#include "image_codecs/jp2_decomp.h"

#include <cstring>

namespace {

constexpr float kDelta = 0.44350687f, kGamma = 0.8829111f, kBeta = 0.052980117f, kAlpha = 1.5861343f;

// The lifting steps of each filter: an even (low) sample is updated from
// its two high neighbours, an odd (high) sample from its two low ones.
struct LONG_53 {
    typedef S32 T;
    static constexpr U32 kSteps = 2;
    static T step(U32 s, T v, T a, T b)
    {
        return s == 0 ? (T)((U32)v - (U32)(((S64)a + b + 2) >> 2)) : (T)((U32)v + (U32)(((S64)a + b) >> 1));
    }
    static T half(T v) { return v >> 1; }
};

struct SHORT_53 {
    typedef S16 T;
    static constexpr U32 kSteps = 2;
    static T step(U32 s, T v, T a, T b)
    {
        const S32 s32 = s == 0 ? v - ((a + b + 2) >> 2) : v + ((a + b) >> 1);
        return (T)(U16)(U32)s32;
    }
    static T half(T v) { return (T)(v >> 1); }
};

struct FLOAT_97 {
    typedef float T;
    static constexpr U32 kSteps = 4;
    static T step(U32 s, T v, T a, T b)
    {
        const float sum = a + b;
        switch (s) {
        case 0: return v - sum * kDelta;
        case 1: return v - sum * kGamma;
        case 2: return v + sum * kBeta;
        default: return v + sum * kAlpha;
        }
    }
    static T half(T v) { return v * 0.5f; }
};

struct FIXED_97 {
    typedef S16 T;
    static constexpr U32 kSteps = 4;
    static T step(U32 s, T v, T a, T b)
    {
        static const S32 C[4] = {JP2_FIX_DELTA, JP2_FIX_GAMMA, JP2_FIX_BETA, JP2_FIX_ALPHA};
        return _JP2_Wavelet_Fixed_Lift(v, a, b, C[s]);
    }
    static T half(T v) { return (T)(v >> 1); }
};

// One row: E = low - p (E[0] is column x0 - 1 when p = 1), H = high.
template <typename F>
void horizontal(const JP2_Wavelet_Row* pRow, typename F::T* pLow, typename F::T* pHigh, typename F::T* pOut)
{
    typedef typename F::T T;
    const U32 nl = pRow->u32Low, nh = pRow->u32High, p = pRow->u32Parity;
    if (nl + nh == 0)
        return;
    if (nl == 0) {
        if (pHigh != nullptr)
            pOut[0] = F::half(pHigh[0]);
        return;
    }
    if (nh == 0) {
        if (pLow != nullptr)
            pOut[0] = pLow[0];
        return;
    }
    if (pLow == nullptr || pHigh == nullptr)
        return;
    T* E = pLow - p;
    T* H = pHigh;
    const U32 c = nl + p;
    E[0] = E[p]; // column x0 - 1 mirrors x0 + 1 from the start
    for (U32 s = 0; s < F::kSteps; ++s) {
        if (s % 2 == 0) {
            H[-1] = H[0];
            H[nh] = H[nh - 1];
            for (U32 j = 0; j < c; ++j)
                E[j] = F::step(s, E[j], H[(S32)j - 1], H[j]);
        } else {
            E[0] = E[p];
            E[c] = E[c - 1];
            for (U32 i = 0; i < nh; ++i)
                H[i] = F::step(s, H[i], E[i], E[i + 1]);
        }
    }
    T* pBase = pOut - p;
    for (U32 j = 0; j < c; ++j)
        pBase[2 * j] = E[j];
    for (U32 i = 0; i < nh; ++i)
        pBase[2 * i + 1] = H[i];
}

// The same lifting down the columns of a whole level: rows k = 0..h-1, the
// first at row parity p; mirrors stand in for the rows beyond either end.
template <typename F>
void vertical(typename F::T* pRows, U32 u32Stride, U32 u32Width, U32 u32Height, U32 p)
{
    typedef typename F::T T;
    if (u32Height == 0 || u32Width == 0)
        return;
    if (u32Height == 1) {
        if (p == 1)
            for (U32 x = 0; x < u32Width; ++x)
                pRows[x] = F::half(pRows[x]);
        return;
    }
    const U32 nh = (u32Height + p) / 2;     // odd rows
    const U32 c = (u32Height - nh) + p;     // even rows, with the one above when p = 1
    auto rowE = [&](S64 j) -> T* {
        if (p == 1 && j == 0)
            j = 1;
        if (j >= (S64)c)
            j = c - 1;
        return pRows + (size_t)(2 * j - p) * u32Stride;
    };
    auto rowH = [&](S64 i) -> T* {
        if (i < 0)
            i = 0;
        if (i >= (S64)nh)
            i = nh - 1;
        return pRows + (size_t)(2 * i + 1 - p) * u32Stride;
    };
    for (U32 s = 0; s < F::kSteps; ++s) {
        if (s % 2 == 0) {
            for (U32 j = p; j < c; ++j) {
                T* e = rowE(j);
                const T* a = rowH((S64)j - 1);
                const T* b = rowH(j);
                for (U32 x = 0; x < u32Width; ++x)
                    e[x] = F::step(s, e[x], a[x], b[x]);
            }
        } else {
            for (U32 i = 0; i < nh; ++i) {
                T* h = rowH(i);
                const T* a = rowE(i);
                const T* b = rowE((S64)i + 1);
                for (U32 x = 0; x < u32Width; ++x)
                    h[x] = F::step(s, h[x], a[x], b[x]);
            }
        }
    }
}

U32 ceilShift(U32 v, U32 n)
{
    return n >= 32 ? (v != 0) : (U32)(((U64)v + (1ull << n) - 1) >> n);
}

size_t sampleBytes(const JP2_Wavelet_Decomp* pW)
{
    return pW->u8Path16 ? 2 : 4;
}

S32 bandLine(JP2_Wavelet_Decomp* pW, JP2_Band_Buffer* pBand, void** ppv)
{
    *ppv = nullptr;
    if (pBand == nullptr)
        return 0;
    return JP2_Band_Buffer_Get_Next_Line(pBand, pW->pHandle, ppv);
}

void rowKernel(const JP2_Wavelet_Decomp* pW, const JP2_Wavelet_Row* pRow, void* pvLow, void* pvHigh, void* pvOut)
{
    if (pW->u8Irreversible) {
        if (pW->u8Path16)
            _JP2_Wavelet_Synthesis_Horizontal_Fixed(pRow, (S16*)pvLow, (S16*)pvHigh, (S16*)pvOut);
        else
            _JP2_Wavelet_Synthesis_Horizontal_Float(pRow, (float*)pvLow, (float*)pvHigh, (float*)pvOut);
    } else {
        if (pW->u8Path16)
            _JP2_Wavelet_Synthesis_Horizontal_Short(pRow, (S16*)pvLow, (S16*)pvHigh, (S16*)pvOut);
        else
            _JP2_Wavelet_Synthesis_Horizontal_Long(pRow, (S32*)pvLow, (S32*)pvHigh, (S32*)pvOut);
    }
}

// A level keeps a ring of rows: each row is synthesised horizontally when
// first needed (band lines are pulled strictly in order) and then lifted
// step by step as far as the row asked for needs it; a finished row is
// copied out, since the level above lifts its input rows in place.
constexpr U32 kRing = 16; // more than the 2 x 4 + 1 rows a 9/7 row depends on

U8* ringRow(const JP2_Wavelet_Decomp* pW, const JP2_Wavelet_Level* pL, U32 u32Slot)
{
    return static_cast<U8*>(pL->pvRows) + (2 + (size_t)u32Slot * pL->u32Stride) * sampleBytes(pW);
}

S32 allocateRing(JP2_Wavelet_Decomp* pW, JP2_Wavelet_Level* pL)
{
    pL->u32Stride = pL->u32Width + 4;
    const U64 u64Bytes = ((U64)pL->u32Stride * (kRing + 1) + 4) * sampleBytes(pW);
    pL->pvRows = JP2_Memory_Alloc(pW->pMemory, u64Bytes);
    if (pL->pvRows == nullptr)
        return -1;
    memset(pL->pvRows, 0, (size_t)u64Bytes);
    for (U32 i = 0; i < kRing; ++i)
        pL->as32Held[i] = -1;
    return 0;
}

// The horizontal synthesis of the level's next row into its ring slot.
S32 produceRow(JP2_Wavelet_Decomp* pW, U32 n)
{
    JP2_Wavelet_Level* pL = &pW->pLevels[n];
    const U32 k = pL->u32Produced;
    const U32 u32Slot = k % kRing;
    void* pvLow = nullptr;
    void* pvHigh = nullptr;
    S32 s32Result = 0;
    if ((pL->u32Y0 + k) % 2 == 0) {
        s32Result = JP2_Wavelet_Synthesis_Next_Line(pW, n + 1, &pvLow);
        if (s32Result == 0)
            s32Result = bandLine(pW, pL->apBands[1], &pvHigh);
    } else {
        s32Result = bandLine(pW, pL->apBands[2], &pvLow);
        if (s32Result == 0)
            s32Result = bandLine(pW, pL->apBands[3], &pvHigh);
    }
    if (s32Result != 0)
        return s32Result;
    U8* pu8Row = ringRow(pW, pL, u32Slot);
    memset(pu8Row, 0, (size_t)pL->u32Width * sampleBytes(pW));
    rowKernel(pW, &pL->row, pvLow, pvHigh, pu8Row);
    pL->as32Held[u32Slot] = (S32)k;
    pL->au8Done[u32Slot] = 0;
    ++pL->u32Produced;
    return 0;
}

// Brings row i (counted from the level's first row less its parity, so
// that even i are low-pass rows) through lifting step t; rows beyond
// either end stand for their mirror images.
template <typename F>
S32 ensure(JP2_Wavelet_Decomp* pW, U32 n, S64 i, U32 t)
{
    typedef typename F::T T;
    JP2_Wavelet_Level* pL = &pW->pLevels[n];
    const S64 p = pL->u32Y0 % 2, last = (S64)pL->u32Height - 1 + p;
    if (i < p)
        i = 2 * p - i;
    if (i > last)
        i = 2 * last - i;
    const S64 k = i - p;
    while ((S64)pL->u32Produced <= k) {
        const S32 s32Result = produceRow(pW, n);
        if (s32Result != 0)
            return s32Result;
    }
    const U32 u32Slot = (U32)(k % kRing);
    if (pL->as32Held[u32Slot] != k)
        return -100;
    while (pL->au8Done[u32Slot] < t) {
        const U32 s = pL->au8Done[u32Slot] + 1u;
        // Odd steps lift the low-pass (even) rows, even steps the others.
        if ((s % 2 == 1) == (i % 2 == 0)) {
            S32 s32Result = ensure<F>(pW, n, i - 1, s - 1);
            if (s32Result == 0)
                s32Result = ensure<F>(pW, n, i + 1, s - 1);
            if (s32Result != 0)
                return s32Result;
            auto slotOf = [&](S64 j) {
                if (j < p)
                    j = 2 * p - j;
                if (j > last)
                    j = 2 * last - j;
                return (U32)((j - p) % kRing);
            };
            T* r = reinterpret_cast<T*>(ringRow(pW, pL, u32Slot));
            const T* a = reinterpret_cast<const T*>(ringRow(pW, pL, slotOf(i - 1)));
            const T* b = reinterpret_cast<const T*>(ringRow(pW, pL, slotOf(i + 1)));
            for (U32 x = 0; x < pL->u32Width; ++x)
                r[x] = F::step(s - 1, r[x], a[x], b[x]);
        }
        pL->au8Done[u32Slot] = (U8)s;
    }
    return 0;
}

template <typename F>
S32 finishRow(JP2_Wavelet_Decomp* pW, U32 n, U32 k)
{
    typedef typename F::T T;
    JP2_Wavelet_Level* pL = &pW->pLevels[n];
    if (pL->u32Height == 1) {
        // No vertical lifting: an odd single row is the high-pass row halved.
        const S32 s32Result = produceRow(pW, n);
        if (s32Result != 0)
            return s32Result;
        if (pL->u32Y0 % 2 == 1) {
            T* r = reinterpret_cast<T*>(ringRow(pW, pL, 0));
            for (U32 x = 0; x < pL->u32Width; ++x)
                r[x] = F::half(r[x]);
        }
        return 0;
    }
    return ensure<F>(pW, n, (S64)k + pL->u32Y0 % 2, F::kSteps);
}

} // namespace

void JP2_Wavelet_Synthesis_Vertical(U8 u8Irreversible, U8 u8Path16, void* pvRows, U32 u32Stride, U32 u32Width,
                                    U32 u32Height, U32 p)
{
    if (u8Irreversible) {
        if (u8Path16)
            vertical<FIXED_97>((S16*)pvRows, u32Stride, u32Width, u32Height, p);
        else
            vertical<FLOAT_97>((float*)pvRows, u32Stride, u32Width, u32Height, p);
    } else {
        if (u8Path16)
            vertical<SHORT_53>((S16*)pvRows, u32Stride, u32Width, u32Height, p);
        else
            vertical<LONG_53>((S32*)pvRows, u32Stride, u32Width, u32Height, p);
    }
}

S16 _JP2_Wavelet_Fixed_Lift(S16 s16Sample, S16 s16Left, S16 s16Right, S32 s32C)
{
    // 32-bit products as the unit computes them: wrapped, never undefined.
    const U32 u32Product = (U32)((S32)s16Left + (S32)s16Right) * (U32)s32C + 32768u;
    const S32 s32Correction = (S32)u32Product >> 16;
    return (S16)(U16)((U32)(S32)s16Sample - (U32)s32Correction);
}

void _JP2_Wavelet_Synthesis_Horizontal_Long(const JP2_Wavelet_Row* pRow, S32* ps32Low, S32* ps32High, S32* ps32Out)
{
    horizontal<LONG_53>(pRow, ps32Low, ps32High, ps32Out);
}

void _JP2_Wavelet_Synthesis_Horizontal_Short(const JP2_Wavelet_Row* pRow, S16* ps16Low, S16* ps16High, S16* ps16Out)
{
    horizontal<SHORT_53>(pRow, ps16Low, ps16High, ps16Out);
}

void _JP2_Wavelet_Synthesis_Horizontal_Float(const JP2_Wavelet_Row* pRow, float* pf32Low, float* pf32High,
                                             float* pf32Out)
{
    horizontal<FLOAT_97>(pRow, pf32Low, pf32High, pf32Out);
}

void _JP2_Wavelet_Synthesis_Horizontal_Fixed(const JP2_Wavelet_Row* pRow, S16* ps16Low, S16* ps16High, S16* ps16Out)
{
    horizontal<FIXED_97>(pRow, ps16Low, ps16High, ps16Out);
}

S32 JP2_Wavelet_Decomp_New(JP2_Wavelet_Decomp** ppWavelet, JP2_Memory* pMemory, JP2_Decomp* pHandle, S32 s32Tile,
                           U32 u32Component)
{
    *ppWavelet = nullptr;
    JP2_Component* pC = &pHandle->pImage->pTiles[s32Tile].pComponents[u32Component];
    JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pC);
    const U64 u64Bytes = sizeof(JP2_Wavelet_Decomp) + ((U64)pC->u8Levels + 1) * sizeof(JP2_Wavelet_Level);
    auto* pW = static_cast<JP2_Wavelet_Decomp*>(JP2_Memory_Alloc(pMemory, u64Bytes));
    if (pW == nullptr)
        return -1;
    memset(pW, 0, (size_t)u64Bytes);
    pW->pHandle = pHandle;
    pW->pMemory = pMemory;
    pW->s32Tile = s32Tile;
    pW->u32Component = u32Component;
    pW->u8Levels = pC->u8Levels;
    pW->u8Irreversible = pC->u8Transform == 0 ? 1 : 0;
    pW->u8Path16 = pC->s32OutputPath == 0 ? 1 : 0;
    pW->pLevels = reinterpret_cast<JP2_Wavelet_Level*>(pW + 1);
    for (U32 n = 0; n <= pC->u8Levels; ++n) {
        JP2_Wavelet_Level* pL = &pW->pLevels[n];
        pL->u32X0 = ceilShift(pC->u32X0, n);
        pL->u32Y0 = ceilShift(pC->u32Y0, n);
        pL->u32Width = ceilShift(pC->u32X1, n) - pL->u32X0;
        pL->u32Height = ceilShift(pC->u32Y1, n) - pL->u32Y0;
        pL->row.u32Parity = pL->u32X0 % 2;
        const U32 x1 = pL->u32X0 + pL->u32Width;
        pL->row.u32Low = (x1 + 1) / 2 - (pL->u32X0 + 1) / 2;
        pL->row.u32High = pL->u32Width - pL->row.u32Low;
        if (pRes == nullptr)
            continue;
        const U32 r = pC->u8Levels - n;
        for (U32 t = 0; t < (r == 0 ? 1u : 3u); ++t)
            pL->apBands[r == 0 ? 0 : t + 1] = static_cast<JP2_Band_Buffer*>(pRes[r].apvBandBuffers[t]);
    }
    *ppWavelet = pW;
    return 0;
}

S32 JP2_Wavelet_Decomp_Delete(JP2_Wavelet_Decomp** ppWavelet, JP2_Memory* pMemory)
{
    JP2_Wavelet_Decomp* pW = *ppWavelet;
    if (pW == nullptr)
        return 0;
    S32 s32Result = 0;
    for (U32 n = 0; n <= pW->u8Levels; ++n) {
        const S32 s32 = JP2_Memory_Free(pMemory, &pW->pLevels[n].pvRows);
        if (s32Result == 0)
            s32Result = s32;
    }
    const S32 s32 = JP2_Memory_Free(pMemory, ppWavelet);
    return s32Result != 0 ? s32Result : s32;
}

S32 JP2_Wavelet_Synthesis_Next_Line(JP2_Wavelet_Decomp* pW, U32 n, void** ppvLine)
{
    *ppvLine = nullptr;
    JP2_Wavelet_Level* pL = &pW->pLevels[n];
    if (pL->u32Width == 0 || pL->u32Next >= pL->u32Height)
        return 0;
    if (n == pW->u8Levels) {
        ++pL->u32Next;
        return bandLine(pW, pL->apBands[0], ppvLine);
    }
    if (pL->pvRows == nullptr) {
        const S32 s32Result = allocateRing(pW, pL);
        if (s32Result != 0)
            return s32Result;
    }
    const U32 k = pL->u32Next++;
    S32 s32Result;
    if (pW->u8Irreversible)
        s32Result = pW->u8Path16 ? finishRow<FIXED_97>(pW, n, k) : finishRow<FLOAT_97>(pW, n, k);
    else
        s32Result = pW->u8Path16 ? finishRow<SHORT_53>(pW, n, k) : finishRow<LONG_53>(pW, n, k);
    if (s32Result != 0)
        return s32Result;
    U8* pu8Out = ringRow(pW, pL, kRing);
    memcpy(pu8Out, ringRow(pW, pL, k % kRing), (size_t)pL->u32Width * sampleBytes(pW));
    *ppvLine = pu8Out;
    return 0;
}

S32 JP2_Wavelet_Decomp_Next_Line(JP2_Wavelet_Decomp* pW, void** ppvLine)
{
    const JP2_Component* pC = &pW->pHandle->pImage->pTiles[pW->s32Tile].pComponents[pW->u32Component];
    if (pW->u32Delivered >= pC->u32ReducedHeight) {
        *ppvLine = nullptr;
        return 0;
    }
    const U32 S = pC->u8ReconstructedLevels < pC->u8Levels ? pC->u8ReconstructedLevels : pC->u8Levels;
    const S32 s32Result = JP2_Wavelet_Synthesis_Next_Line(pW, pC->u8Levels - S, ppvLine);
    ++pW->u32Delivered;
    return s32Result;
}
