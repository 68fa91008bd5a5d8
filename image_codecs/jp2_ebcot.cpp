// Code-block decoding: the code buffer, the three coding passes over the
// stripe-ordered work area, the pass loop with its segment set-up by mode.
//
// Each pass works on a local copy of the MQ decoder's registers, so that
// stores into the work area cannot be taken for stores into them.
#include "image_codecs/jp2_ebcot.h"

#include "image_codecs/jp2_dequant.h"

#include <cstring>

namespace {

constexpr U32 kVisited = JP2_ST_VISITED, kSig = JP2_ST_SIGNIFICANT, kRefined = JP2_ST_REFINED,
              kOutside = JP2_ST_OUTSIDE;

struct GEOMETRY {
    U32* pu32First; // column 0 of stripe 0
    U32 u32Stride;  // words per stripe row
    U32 u32Stripes;
    U32 u32Width;
};

// A column of a stripe takes 8 words: a state word and a coefficient word for each of its four
// rows. For a 64 x 64 block the stride is 8 * 66 = 528 words, the first column starts at word 536
// and there are 16 stripes.
GEOMETRY geometryOf(U32* pu32Work, U32 u32Width, U32 u32Height)
{
    GEOMETRY g;
    // The two extra columns, like the extra stripe above and below, are a border. Samples on the
    // block's edge can mark their neighbours there without bounds checks.
    g.u32Stride = 8 * (u32Width + 2);
    g.pu32First = pu32Work + g.u32Stride + 8;
    g.u32Stripes = (u32Height + 3) / 4;
    g.u32Width = u32Width;
    return g;
}

// Sign context index: horizontal contributions in bits 0-1, vertical in 2-3.
inline U32 signIndex(U32 s)
{
    // Example: a state with 0x4000 and 0x1000 set gives 1 from the horizontal part and 4 from the
    // vertical part, index 5.
    return ((s >> 14) & 3) | ((s >> 10) & 0xC);
}

// Sample j of column c has become significant with the given sign: its
// neighbours learn of it. In the causal mode the stripe above is left as it
// is when j is the stripe's first row.
inline void markNeighbours(U32* c, U32 j, U32 u32Negative, U32 u32Stride, U8 u8Causal)
{
    // Positive and negative neighbours have separate bits per direction, so two opposite
    // neighbours of different sign leave both bits set.
    const U32 v = u32Negative ? 0x2000 : 0x1000, h = u32Negative ? 0x8000 : 0x4000;
    if (j != 0) {
        U32* up = c + 2 * (j - 1);
        // The low byte of a state word has one bit per neighbour. Seen from the sample up and to
        // the left, the new one is its lower right neighbour, bit 0x80. A low byte of 0 thus means
        // no significant neighbour has been recorded.
        up[-8] |= 0x80;
        up[0] |= 0x40 | v;
        up[8] |= 0x20;
    } else if (!u8Causal) {
        // Row 3 of the same column in the stripe above: one stride back, then three rows of two
        // words.
        U32* up = c - u32Stride + 6;
        up[-8] |= 0x80;
        up[0] |= 0x40 | v;
        up[8] |= 0x20;
    }
    U32* self = c + 2 * j;
    self[-8] |= 0x10 | h;
    self[8] |= 0x08 | h;
    // Below row 3 comes row 0 of the next stripe, a full stride further on.
    U32* dn = j != 3 ? c + 2 * (j + 1) : c + u32Stride;
    dn[-8] |= 0x04;
    dn[0] |= 0x02 | v;
    dn[8] |= 0x01;
}

// The visited flag keeps the refinement and cleanup passes of this plane off the sample. The
// coefficient word is overwritten, not merged, with the sign in bit 31; u32Negative must therefore
// be 0 or 1.
inline void becomeSignificant(U32* c, U32 j, U32 u32Negative, U32 u32Mid, U32 u32Stride, U8 u8Causal)
{
    c[2 * j] |= kSig | kVisited;
    c[2 * j + 1] = (u32Negative << 31) | u32Mid;
    markNeighbours(c, j, u32Negative, u32Stride, u8Causal);
}

inline U32 decodeSign(JP2_MQ_Decoder* mq, const U32* pu32Sign, U32 s)
{
    // A table entry packs two things: the context in its low byte and, in bit 31, the predicted
    // sign that the decoded bit is XORed with.
    const U32 t = pu32Sign[signIndex(s)];
    return JP2_MQ_Decode(mq, t & 0xFF) ^ (t >> 31);
}

// First value of a coefficient found in plane p: the plane's bit plus half of it. For p = 3 that
// is 8 + 4 = 12, the middle of 8 to 15. In plane 0 there is no lower bit, and JP2_Dequant_Block
// adds the half.
inline U32 midpoint(U32 p)
{
    return (1u << p) | (p > 0 ? 1u << (p - 1) : 0);
}

inline void refine(U32* c, U32 j, U32 u32Bit, U32 p)
{
    // Bit p is already set, as the half bit left by the plane above. A decoded 1 keeps it, a 0
    // clears it, and the half bit moves down to p - 1. From 12, plane 2 gives 14 for a 1 and 10
    // for a 0.
    U32 w = c[2 * j + 1];
    if (!u32Bit)
        w &= ~(1u << p);
    if (p > 0)
        w |= 1u << (p - 1);
    c[2 * j + 1] = w;
    c[2 * j] |= kRefined;
}

} // namespace

void JP2_EBCOT_Decoder_Significance_C(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width, U32 u32Height,
                                      const U8* pu8Zero, const U32* pu32Sign, U32 p, U8 u8Causal)
{
    JP2_MQ_Decoder mq = *pDecoder;
    const GEOMETRY g = geometryOf(pu32Work, u32Width, u32Height);
    const U32 u32Mid = midpoint(p);
    for (U32 s = 0; s < g.u32Stripes; ++s) {
        U32* c = g.pu32First + s * g.u32Stride;
        for (U32 x = 0; x < g.u32Width; ++x, c += 8) {
            for (U32 j = 0; j < 4; ++j) {
                const U32 st = c[2 * j];
                // This pass takes insignificant samples that have a significant neighbour.
                // Neighbour bits are updated at once, so a sample found here can bring later ones
                // of the same scan into the pass.
                if ((st & (kSig | kOutside)) != 0 || (st & 0xFF) == 0)
                    continue;
                if (JP2_MQ_Decode(&mq, pu8Zero[st & 0xFF]))
                    becomeSignificant(c, j, decodeSign(&mq, pu32Sign, c[2 * j]), u32Mid, g.u32Stride, u8Causal);
                else
                    c[2 * j] = st | kVisited;
            }
        }
    }
    *pDecoder = mq;
}

// Same scan and selection as the MQ version, but significance and sign are plain bits from the
// stream, so it needs neither contexts nor tables.
void JP2_EBCOT_Decoder_Significance_C_Raw(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width, U32 u32Height,
                                          U32 p, U8 u8Causal)
{
    JP2_MQ_Decoder mq = *pDecoder;
    const GEOMETRY g = geometryOf(pu32Work, u32Width, u32Height);
    const U32 u32Mid = midpoint(p);
    for (U32 s = 0; s < g.u32Stripes; ++s) {
        U32* c = g.pu32First + s * g.u32Stride;
        for (U32 x = 0; x < g.u32Width; ++x, c += 8) {
            for (U32 j = 0; j < 4; ++j) {
                const U32 st = c[2 * j];
                if ((st & (kSig | kOutside)) != 0 || (st & 0xFF) == 0)
                    continue;
                if (JP2_MQ_Raw_Bit(&mq))
                    becomeSignificant(c, j, JP2_MQ_Raw_Bit(&mq), u32Mid, g.u32Stride, u8Causal);
                else
                    c[2 * j] = st | kVisited;
            }
        }
    }
    *pDecoder = mq;
}

void JP2_EBCOT_Decoder_Refinement_C_Unrolled(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width,
                                             U32 u32Height, U32 p)
{
    JP2_MQ_Decoder mq = *pDecoder;
    const GEOMETRY g = geometryOf(pu32Work, u32Width, u32Height);
    for (U32 s = 0; s < g.u32Stripes; ++s) {
        U32* c = g.pu32First + s * g.u32Stride;
        for (U32 x = 0; x < g.u32Width; ++x, c += 8) {
            // Shortcut for columns where no sample is significant: they have nothing to refine.
            if (((c[0] | c[2] | c[4] | c[6]) & kSig) == 0)
                continue;
            for (U32 j = 0; j < 4; ++j) {
                const U32 st = c[2 * j];
                // Significant but not visited means found in an earlier plane; samples that became
                // significant in this plane's first pass carry the visited flag.
                if ((st & (kSig | kVisited)) != kSig)
                    continue;
                // Context 17 applies after a first refinement. The first one uses 16 or 15,
                // depending on whether any neighbour is significant.
                const U32 cx = (st & kRefined) ? 17 : (st & 0xFF) ? 16 : 15;
                refine(c, j, JP2_MQ_Decode(&mq, cx), p);
            }
        }
    }
    *pDecoder = mq;
}

// The sample selection must stay the same as in the MQ version, or the bits would be assigned to
// the wrong samples.
void JP2_EBCOT_Decoder_Refinement_C_Raw(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width, U32 u32Height,
                                        U32 p)
{
    JP2_MQ_Decoder mq = *pDecoder;
    const GEOMETRY g = geometryOf(pu32Work, u32Width, u32Height);
    for (U32 s = 0; s < g.u32Stripes; ++s) {
        U32* c = g.pu32First + s * g.u32Stride;
        for (U32 x = 0; x < g.u32Width; ++x, c += 8) {
            for (U32 j = 0; j < 4; ++j) {
                const U32 st = c[2 * j];
                if ((st & (kSig | kVisited)) != kSig)
                    continue;
                refine(c, j, JP2_MQ_Raw_Bit(&mq), p);
            }
        }
    }
    *pDecoder = mq;
}

// Last pass of a plane: codes what the other two left over and clears the visited flags for the
// next plane.
void JP2_EBCOT_Decoder_Cleanup_C(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width, U32 u32Height,
                                 const U8* pu8Zero, const U32* pu32Sign, U32 p, U8 u8Causal)
{
    JP2_MQ_Decoder mq = *pDecoder;
    const GEOMETRY g = geometryOf(pu32Work, u32Width, u32Height);
    const U32 u32Mid = midpoint(p);
    for (U32 s = 0; s < g.u32Stripes; ++s) {
        U32* c = g.pu32First + s * g.u32Stride;
        for (U32 x = 0; x < g.u32Width; ++x, c += 8) {
            U32 j = 0;
            // A column of a full stripe with nothing significant around
            // starts in run-length mode.
            if (((c[0] | c[2] | c[4] | c[6]) & (0xFF | kOutside | kSig | kVisited)) == 0) {
                // A 0 settles all four rows at once. Skipping the flag clearing below is fine,
                // since no visited flag is set in such a column.
                if (!JP2_MQ_Decode(&mq, JP2_MQ_CTX_RUN))
                    continue;
                // Two bits, high one first, name the first significant row: 1 then 0 means row 2.
                // Rows above it are known to be insignificant, its own significance needs no
                // further symbol, and the loop below goes on from the next row.
                j = JP2_MQ_Decode(&mq, JP2_MQ_CTX_UNIFORM) << 1;
                j |= JP2_MQ_Decode(&mq, JP2_MQ_CTX_UNIFORM);
                becomeSignificant(c, j, decodeSign(&mq, pu32Sign, c[2 * j]), u32Mid, g.u32Stride, u8Causal);
                ++j;
            }
            for (; j < 4; ++j) {
                const U32 st = c[2 * j];
                // Visited samples were already coded in this plane's significance pass.
                if ((st & (kSig | kOutside | kVisited)) != 0)
                    continue;
                if (JP2_MQ_Decode(&mq, pu8Zero[st & 0xFF]))
                    becomeSignificant(c, j, decodeSign(&mq, pu32Sign, c[2 * j]), u32Mid, g.u32Stride, u8Causal);
            }
            c[0] &= ~kVisited;
            c[2] &= ~kVisited;
            c[4] &= ~kVisited;
            c[6] &= ~kVisited;
        }
    }
    *pDecoder = mq;
}

// Eight 4-byte words per column, with the border counted in both directions: 64 x 64 needs 66 * 18
// * 32 = 38016 bytes. It must cover what geometryOf and markNeighbours address.
U64 JP2_EBCOT_Work_Area_Bytes(U32 u32Width, U32 u32Height)
{
    return (U64)(u32Width + 2) * ((u32Height + 3) / 4 + 2) * 32;
}

// Joins the block's contributions from the first u32Layers layers into one buffer, as the coded
// data may be scattered over the file. The caller frees the buffer. *pu32Bytes counts the code
// bytes alone, without the three added ones.
S32 _JP2_EBCOT_Decode_Alloc_Code_Buffer(const JP2_Block_Array* pBlocks, U32 u32Block, JP2_Memory* pMemory,
                                        JP2_Cache* pCache, U32 u32Layers, U8** ppu8Buffer, U32* pu32Bytes)
{
    *ppu8Buffer = nullptr;
    *pu32Bytes = 0;
    u32Layers = u32Layers < pBlocks->u32Layers ? u32Layers : pBlocks->u32Layers;
    // Rows of these tables span the stored layer count, so the index uses pBlocks->u32Layers and
    // not the clamped number.
    const U32* pu32Lengths = pBlocks->pu32LayerLengths + (U64)u32Block * pBlocks->u32Layers;
    const U64* pu64Positions = pBlocks->pu64LayerPositions + (U64)u32Block * pBlocks->u32Layers;
    U64 u64Total = 0;
    for (U32 l = 0; l < u32Layers; ++l)
        u64Total += pu32Lengths[l];
    // Keeps the total plus the 3 extra bytes within 32 bits, since the positions are counted in a
    // U32.
    if (u64Total > 0xFFFFFFFFull - 3)
        return -1;
    auto* pu8 = static_cast<U8*>(JP2_Memory_Alloc(pMemory, u64Total + 3));
    if (pu8 == nullptr)
        return -1;
    U32 u32Read = 0;
    // One byte precedes the code data; the reads below start at index 1.
    pu8[0] = 0;
    for (U32 l = 0; l < u32Layers; ++l) {
        if (pu32Lengths[l] == 0)
            continue;
        U32 u32Count = 0;
        const S32 s32Result = JP2_Cache_Read(pCache, pu64Positions[l], pu32Lengths[l], &u32Count, pu8 + 1 + u32Read);
        if (s32Result != 0) {
            JP2_Memory_Free(pMemory, &pu8);
            return s32Result;
        }
        u32Read += u32Count;
        // After a short read the later layers are left out, because their bytes would not join on
        // to what was read.
        if (u32Count < pu32Lengths[l])
            break;
    }
    // The end mark follows the bytes really read, not the planned total. To an MQ decoder 0xFF
    // followed by a byte above 0x8F is a marker, at which it takes in no further data.
    pu8[1 + u32Read] = 0xFF;
    pu8[2 + u32Read] = 0xFF;
    *ppu8Buffer = pu8;
    *pu32Bytes = u32Read;
    return 0;
}

// Decodes one code-block into pvWork: gathers its bytes, runs the coding passes from the top plane
// down and dequantises in place. The samples stay in the work area for the caller, so it must hold
// JP2_EBCOT_Work_Area_Bytes of the block.
S32 JP2_EBCOT_Decode_Block(JP2_Image* pImage, const JP2_Component* pComponent, JP2_Band* pBand, U32 u32Block,
                           const U8* pu8Zero, U32 u32Layers, JP2_Memory* pMemory, JP2_Cache* pCache, void* pvWork)
{
    const JP2_Block_Array* pBlocks = pBand->pBlocks;
    if (pBlocks == nullptr || u32Block >= pBlocks->u32Blocks)
        return 0;
    if (pvWork == nullptr)
        return -1; // the tile's work area could not be had
    U32 x0, y0, w, h;
    JP2_Block_Array_Get_Position(pBlocks, u32Block, &x0, &y0, &w, &h);
    const U32 N = pBlocks->pu8PassesRead[u32Block];
    // Index of the highest plane: 9 coded planes without a region shift start at plane 8. It is -1
    // when there are none, and the pass loop is then skipped.
    const S32 s32P = pBand->ps32CodedPlanes[u32Block] + (S32)pComponent->u8RoiShift - 1;
    // Planes above the 31 magnitude bits of a coefficient word (a region
    // shift or step exponents too large for it) cannot be decoded: the
    // block is refused rather than left empty.
    if (s32P > 30 && pBlocks->pu8PassesRead[u32Block] >= 1)
        return -35;

    U8* pu8Code = nullptr;
    U32 u32Bytes = 0;
    const S32 s32Buffer =
        _JP2_EBCOT_Decode_Alloc_Code_Buffer(pBlocks, u32Block, pMemory, pCache, u32Layers, &pu8Code, &u32Bytes);
    // A lack of memory is passed on. Other errors from gathering the data return 0 before the work
    // area is cleared or written.
    if (s32Buffer != 0)
        return s32Buffer == -1 ? -1 : 0;
    JP2_MQ_Decoder* pMq = nullptr;
    if (JP2_MQ_Decoder_New(&pMq, pMemory, &pImage->mq, pu8Code,
                           pBlocks->pu32Segments + (U64)u32Block * pBlocks->u32Slots, pBlocks->u32Slots) != 0) {
        JP2_Memory_Free(pMemory, &pu8Code);
        return -1;
    }
    const U8* au8Style = pComponent->au8Style;
    const U8 u8Bypass = au8Style[0], u8Reset = au8Style[1], u8Terminate = au8Style[2], u8Causal = au8Style[3],
             u8Segmentation = au8Style[5];
    S64 s64Left = u32Bytes;
    // Without bypass or termination all passes share one MQ segment, so it is set up once here. In
    // the other modes the pass loop does the set-up.
    if (!u8Bypass && !u8Terminate)
        JP2_MQ_Decoder_Init_J(pMq, &s64Left);

    auto* pu32Work = static_cast<U32*>(pvWork);
    const U32 u32Stripes = (h + 3) / 4;
    memset(pu32Work, 0, (size_t)JP2_EBCOT_Work_Area_Bytes(w, h));
    // Rows of the last stripe below the block are flagged outside: with h = 6, rows 2 and 3 of the
    // second stripe. The passes then skip them, and their columns cannot enter run-length mode,
    // which needs four real rows.
    if (h % 4 != 0) {
        U32* c = pu32Work + 8 * (w + 2) * u32Stripes + 8;
        for (U32 x = 0; x < w; ++x, c += 8)
            for (U32 j = h % 4; j < 4; ++j)
                c[2 * j] = kOutside;
    }

    U8 u8HalfBit = 0;
    // Planes beyond the coefficient word's 31 magnitude bits come only from
    // a damaged header: nothing is decoded.
    if (s32P >= 0 && s32P <= 30 && N >= 1 && w > 0 && h > 0) {
        // The top plane has a cleanup pass only, so decoding starts with type 2. Three planes thus
        // take 1 + 3 + 3 = 7 passes.
        U32 p = (U32)s32P, u32Type = 2; // 0 significance, 1 refinement, 2 cleanup
        const U32* pu32Sign = pImage->pu32Sign;
        for (U32 k = 0;;) {
            U32 u32Raw = 0;
            if (u8Terminate && u8Bypass)
                u32Raw = (U32)JP2_MQ_Decoder_Prepare_All_Term_Bypass(pMq, k, &s64Left);
            else if (u8Terminate)
                JP2_MQ_Decoder_Init_J(pMq, &s64Left);
            else if (u8Bypass)
                u32Raw = (U32)JP2_MQ_Decoder_Prepare_Bypass(pMq, k, &s64Left);
            if (u32Type == 0) {
                if (u32Raw)
                    JP2_EBCOT_Decoder_Significance_C_Raw(pMq, pu32Work, w, h, p, u8Causal);
                else
                    JP2_EBCOT_Decoder_Significance_C(pMq, pu32Work, w, h, pu8Zero, pu32Sign, p, u8Causal);
            } else if (u32Type == 1) {
                if (u32Raw)
                    JP2_EBCOT_Decoder_Refinement_C_Raw(pMq, pu32Work, w, h, p);
                else
                    JP2_EBCOT_Decoder_Refinement_C_Unrolled(pMq, pu32Work, w, h, p);
            } else {
                JP2_EBCOT_Decoder_Cleanup_C(pMq, pu32Work, w, h, pu8Zero, pu32Sign, p, u8Causal);
                // The four symbols of the segmentation mark are read to keep the decoder in step
                // with the data; their values are not used.
                if (u8Segmentation)
                    for (U32 i = 0; i < 4; ++i)
                        JP2_MQ_Decode(pMq, JP2_MQ_CTX_UNIFORM);
            }
            if (u8Reset)
                JP2_MQ_Decoder_Reset_States(pMq, &pImage->mq);
            // Plane 0 is done for every significant coefficient once its
            // refinement (or cleanup) pass is: they then take the half
            // step. After its significance pass alone, only the
            // coefficients that pass made significant (magnitude 1) do: the
            // others hold the half bit of plane 1 already.
            u8HalfBit = p != 0 ? 0 : u32Type == 0 ? 2 : 1;
            // k is the index of the coming pass, which the bypass set-up calls need. The loop also
            // ends once the set-up has driven the remaining byte count below 0.
            if (++k >= N || s64Left < 0)
                break;
            if (u32Type == 2) {
                // p is unsigned, so this test has to come before the decrement.
                if (p == 0)
                    break;
                --p;
                u32Type = 0;
            } else {
                ++u32Type;
            }
        }
    }
    // The decoder was created over the code buffer, so it goes first.
    JP2_MQ_Decoder_Delete(&pMq, pMemory);
    JP2_Memory_Free(pMemory, &pu8Code);
    // The + 1 moves from the state word to the coefficient word beside it. This also runs when no
    // pass was decoded; the cleared words then stay 0.
    JP2_Dequant_Block(pBand, w, h, pu32Work + 1, pComponent->u8Transform == 0 ? 1 : 0, pComponent->u8RoiShift,
                      pComponent->s32OutputPath == 0 ? 1 : 0, u8HalfBit);
    return 0;
}
