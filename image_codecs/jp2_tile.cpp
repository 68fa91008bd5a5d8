/*
 * Builds and frees the structures that packet reading fills for a tile: components hold
 * resolutions, these hold precincts, these hold bands, and bands hold code-block arrays and tag
 * trees. Geometry is computed top down from the component's bounds, its level count and its
 * precinct exponents, and each step relies on the one before. New arrays of resolutions, precincts
 * and bands are zeroed, so null pointers mark what was not reached and a partly built tile can
 * still be taken down. The tag-tree readers keep their progress in the tree nodes between packets
 * and hand results out through leaf arrays that belong to the band.
 */
#include "image_codecs/jp2_tile.h"

#include <algorithm>
#include <cstring>

// Leaves the enclosing function at the first non-zero result without undoing anything; what was
// allocated so far stays attached to its parent for the free functions.
#define JP2_TRY(expr)                                                                                          \
    do {                                                                                                       \
        S32 s32Try_ = (expr);                                                                                  \
        if (s32Try_ != 0)                                                                                      \
            return s32Try_;                                                                                    \
    } while (0)

namespace {

// Divides by 2^n and rounds up: 13 with a shift of 2 is (13 + 3) >> 2 = 4. The sum is formed in 64
// bits so that values near 2^32 do not lose the carry.
U32 ceilShift(U64 u64Value, U32 u32Shift)
{
    return (U32)((u64Value + (1ull << u32Shift) - 1) >> u32Shift);
}

// ceil(a / 2^n) for a that may be below 0 (never below -2^n).
U32 ceilShiftSigned(S64 s64Value, U32 u32Shift)
{
    // Shifting the negated value rounds down, so negating again rounds up: 5 with a shift of 2
    // gives -5 >> 2 = -2, hence 2. A value of -3 gives 0.
    return (U32)(-((-s64Value) >> u32Shift));
}

// Saturates instead of wrapping, so a precinct edge at 2^32 does not turn into 0.
U32 clamp32(U64 u64Value)
{
    return (U32)std::min<U64>(u64Value, 0xFFFFFFFFull);
}

// Codeword segments to reserve per block. The choice must match the numbering in the packet
// reader's nextChunk, where termination is likewise tested before bypass.
U32 slotsOf(const JP2_Component* pComponent)
{
    if (pComponent->au8Style[2])
        return JP2_SLOTS_TERMINATE;
    if (pComponent->au8Style[0])
        return JP2_SLOTS_BYPASS;
    return JP2_SLOTS_SINGLE;
}

// Magnitude bit-planes of band type (0 LL, 1 HL, 2 LH, 3 HH) at resolution
// r: guard bits + exponent - 1; the dequantisation stage may set it anew.
U32 magnitudePlanes(const JP2_Component* pComponent, U32 r, U32 u32Type)
{
    S32 s32Exponent = 0;
    // With style 1 a single exponent is stored and drops by one for each resolution after the
    // first: at r = 3 it is the stored one less 2. Otherwise each band has its own entry, LL first
    // and then three per resolution, so r = 2 with HL reads entry 3 * 1 + 1 = 4.
    if (pComponent->u8QuantStyle == 1)
        s32Exponent = pComponent->as32Exponents[0] - (r == 0 ? 0 : (S32)r - 1);
    else
        s32Exponent = pComponent->as32Exponents[r == 0 ? 0 : 3 * (r - 1) + u32Type];
    const S32 s32Mb = pComponent->u8GuardBits + s32Exponent - 1;
    // Small exponents can make the sum negative; it is held at 0 because the unsigned result would
    // become huge.
    return s32Mb < 0 ? 0 : (U32)s32Mb;
}

// Computes the geometry of one resolution: bounds, precinct grid, code-block size and band bounds.
// It allocates nothing.
void fillResolution(JP2_Resolution* pRes, const JP2_Image* pImage, const JP2_Component* pComponent, U32 u32Component,
                    U32 r)
{
    const U32 NL = pComponent->u8Levels;
    const U8 u8Pp = pComponent->au8Precincts[r];
    // One byte holds both precinct exponents, the horizontal one in the low four bits and the
    // vertical one in the high four.
    pRes->u32PPx = u8Pp & 0x0F;
    pRes->u32PPy = u8Pp >> 4;
    // Each level below the full size halves the component's bounds, rounding up: with 3 levels and
    // r = 1, an edge at 1001 becomes ceil(1001 / 4) = 251.
    const U32 u32Down = NL - r;
    pRes->u32X0 = ceilShift(pComponent->u32X0, u32Down);
    pRes->u32Y0 = ceilShift(pComponent->u32Y0, u32Down);
    pRes->u32X1 = ceilShift(pComponent->u32X1, u32Down);
    pRes->u32Y1 = ceilShift(pComponent->u32Y1, u32Down);
    // Precincts lie on a grid that starts at 0, so partial ones at both ends count: 100 to 600
    // with an exponent of 8 gives 3 - 0 = 3. An area of no width inside a precinct still counts as
    // one, which newPrecincts marks as empty.
    pRes->u32Across = ceilShift(pRes->u32X1, pRes->u32PPx) - (pRes->u32X0 >> pRes->u32PPx);
    pRes->u32Down = ceilShift(pRes->u32Y1, pRes->u32PPy) - (pRes->u32Y0 >> pRes->u32PPy);
    if (r == 0) {
        // A code-block cannot be larger than its precinct, so the smaller exponent applies.
        pRes->u32Xcb = std::min<U32>(pComponent->u8Xcb, pRes->u32PPx);
        pRes->u32Ycb = std::min<U32>(pComponent->u8Ycb, pRes->u32PPy);
    } else {
        // Above resolution 0 a precinct covers half its size in each band, so the limit is one
        // less. An exponent of 0 is handled apart because subtracting 1 would wrap.
        pRes->u32Xcb = pRes->u32PPx == 0 ? pComponent->u8Xcb : std::min<U32>(pComponent->u8Xcb, pRes->u32PPx - 1);
        pRes->u32Ycb = pRes->u32PPy == 0 ? pComponent->u8Ycb : std::min<U32>(pComponent->u8Ycb, pRes->u32PPy - 1);
    }
    const U32 u32ExpX = pRes->u32PPx + NL - r, u32ExpY = pRes->u32PPy + NL - r;
    // Precinct size on the reference grid; 0 stands for an exponent of 32 or more, and smaller
    // results saturate.
    pRes->u32PrecinctWidth = u32ExpX >= 32 ? 0 : clamp32((U64)pImage->pu8XRsiz[u32Component] << u32ExpX);
    pRes->u32PrecinctHeight = u32ExpY >= 32 ? 0 : clamp32((U64)pImage->pu8YRsiz[u32Component] << u32ExpY);
    // Decomposition level of the bands. The lowest resolution shares the deepest level with
    // resolution 1.
    const U32 nb = r == 0 ? NL : NL - r + 1;
    for (U32 b = 0; b < 4; ++b) {
        // Bit 0 of the band type means high-pass across, bit 1 high-pass down. Such a band is
        // offset by half its sampling step. For an edge at 10 and level 2, the low band ends at
        // ceil(10 / 4) = 3 and the high band at ceil((10 - 2) / 4) = 2, together the 5 samples of
        // the resolution above.
        const S64 s64Ox = (b & 1) && nb > 0 ? (S64)1 << (nb - 1) : 0;
        const S64 s64Oy = (b & 2) && nb > 0 ? (S64)1 << (nb - 1) : 0;
        pRes->au32BandX0[b] = ceilShiftSigned((S64)pComponent->u32X0 - s64Ox, nb);
        pRes->au32BandY0[b] = ceilShiftSigned((S64)pComponent->u32Y0 - s64Oy, nb);
        pRes->au32BandX1[b] = ceilShiftSigned((S64)pComponent->u32X1 - s64Ox, nb);
        pRes->au32BandY1[b] = ceilShiftSigned((S64)pComponent->u32Y1 - s64Oy, nb);
    }
    pRes->u32Bands = r == 0 ? 1 : 3;
}

// Allocates the precincts of a resolution and the per-layer words they share. A resolution without
// precincts keeps a null pointer.
S32 newPrecincts(JP2_Resolution* pRes, JP2_Memory* pMemory, U32 u32Layers)
{
    const U64 n = (U64)pRes->u32Across * pRes->u32Down;
    if (n == 0)
        return 0;
    pRes->pPrecincts = static_cast<JP2_Precinct*>(JP2_Memory_Alloc(pMemory, n * sizeof(JP2_Precinct)));
    if (pRes->pPrecincts == nullptr)
        return -1;
    // Null band pointers are what the free function goes by if building stops before newBands has
    // run for each precinct.
    memset(pRes->pPrecincts, 0, (size_t)(n * sizeof(JP2_Precinct)));
    // Every layer of a precinct needs a header position and a processed flag. They share one
    // allocation for the whole resolution.
    const U64 u64PerPrecinct = (U64)u32Layers * (sizeof(U64) + sizeof(U32));
    pRes->pvLayerWords = JP2_Memory_Alloc(pMemory, std::max<U64>(1, n * u64PerPrecinct));
    if (pRes->pvLayerWords == nullptr)
        return -1;
    memset(pRes->pvLayerWords, 0, (size_t)std::max<U64>(1, n * u64PerPrecinct));
    auto* pu64Positions = static_cast<U64*>(pRes->pvLayerWords);
    // The 64-bit positions come first, so both parts are aligned. 4 precincts and 3 layers make 12
    // positions followed by 12 flags, 144 bytes in all.
    auto* pu32Processed = reinterpret_cast<U32*>(pu64Positions + n * u32Layers);
    const U64 u64Px = 1ull << pRes->u32PPx, u64Py = 1ull << pRes->u32PPy;
    // The first precinct starts on the grid, which can be before the resolution itself.
    const U64 u64FirstX = ((U64)pRes->u32X0 >> pRes->u32PPx) << pRes->u32PPx;
    const U64 u64FirstY = ((U64)pRes->u32Y0 >> pRes->u32PPy) << pRes->u32PPy;
    for (U64 p = 0; p < n; ++p) {
        JP2_Precinct* pP = &pRes->pPrecincts[p];
        const U64 x0 = u64FirstX + (p % pRes->u32Across) * u64Px, y0 = u64FirstY + (p / pRes->u32Across) * u64Py;
        pP->u32X0 = clamp32(x0);
        pP->u32Y0 = clamp32(y0);
        pP->u32X1 = clamp32(x0 + u64Px);
        pP->u32Y1 = clamp32(y0 + u64Py);
        // Empty when the precinct's cell and the resolution's area do not overlap. The packet
        // reader takes no header for such a precinct.
        pP->u32Empty = std::max<U64>(x0, pRes->u32X0) >= std::min<U64>(x0 + u64Px, pRes->u32X1) ||
                       std::max<U64>(y0, pRes->u32Y0) >= std::min<U64>(y0 + u64Py, pRes->u32Y1);
        pP->pu64HeaderPositions = pu64Positions + p * u32Layers;
        pP->pu32Processed = pu32Processed + p * u32Layers;
    }
    return 0;
}

// Makes the bands of one precinct: bounds, code-block grid, leaf arrays and block arrays. The tag
// trees themselves are left to the packet reader, which makes them at layer 0.
S32 newBands(JP2_Precinct* pP, JP2_Memory* pMemory, const JP2_Resolution* pRes, const JP2_Component* pComponent,
             U32 r, U32 u32Layers)
{
    pP->pBands = static_cast<JP2_Band*>(JP2_Memory_Alloc(pMemory, pRes->u32Bands * sizeof(JP2_Band)));
    if (pP->pBands == nullptr)
        return -1;
    memset(pP->pBands, 0, pRes->u32Bands * sizeof(JP2_Band));
    // Above resolution 0 the band coordinates are half those of the resolution, so precinct bounds
    // are shifted down by one.
    const U32 k = r == 0 ? 0 : 1;
    U64 u64Leaves = 0;
    for (U32 i = 0; i < pRes->u32Bands; ++i) {
        JP2_Band* pB = &pP->pBands[i];
        // Index into the four band types computed by fillResolution: LL alone at resolution 0,
        // otherwise HL, LH and HH.
        const U32 t = r == 0 ? 0 : i + 1;
        const U32 bx0 = pRes->au32BandX0[t], bx1 = pRes->au32BandX1[t];
        const U32 by0 = pRes->au32BandY0[t], by1 = pRes->au32BandY1[t];
        // Clamping both edges to the band makes a cut without overlap come out with equal edges
        // instead of crossed ones.
        pB->u32X0 = std::min(std::max(pP->u32X0 >> k, bx0), bx1);
        pB->u32Y0 = std::min(std::max(pP->u32Y0 >> k, by0), by1);
        pB->u32X1 = std::min(std::max(pP->u32X1 >> k, bx0), bx1);
        pB->u32Y1 = std::min(std::max(pP->u32Y1 >> k, by0), by1);
        pB->u32Mb = magnitudePlanes(pComponent, r, t);
        // An empty band keeps the zero counts from the memset and so gets no blocks.
        if (pB->u32X0 < pB->u32X1 && pB->u32Y0 < pB->u32Y1) {
            // The code-block grid also starts at 0. With edges 70 and 200 and an exponent of 6,
            // the first column starts at 64 and the end rounds up to 256, which makes (256 - 64)
            // >> 6 = 3 columns.
            pB->u32CbX0 = pB->u32X0 >> pRes->u32Xcb << pRes->u32Xcb;
            pB->u32CbY0 = pB->u32Y0 >> pRes->u32Ycb << pRes->u32Ycb;
            pB->u32Across = (U32)((((U64)ceilShift(pB->u32X1, pRes->u32Xcb) << pRes->u32Xcb) - pB->u32CbX0) >>
                                  pRes->u32Xcb);
            pB->u32Down = (U32)((((U64)ceilShift(pB->u32Y1, pRes->u32Ycb) << pRes->u32Ycb) - pB->u32CbY0) >>
                                pRes->u32Ycb);
        }
        u64Leaves += (U64)pB->u32Across * pB->u32Down;
    }
    // No band has blocks, so the block pointers stay null, and the packet reader passes over such
    // bands.
    if (u64Leaves == 0)
        return 0;
    // The leaf arrays of both trees of every band: one block, owned by the
    // first band's inclusion leaves.
    auto* ps32Leaves = static_cast<S32*>(JP2_Memory_Alloc(pMemory, 2 * u64Leaves * sizeof(S32)));
    if (ps32Leaves == nullptr)
        return -1;
    memset(ps32Leaves, 0, (size_t)(2 * u64Leaves * sizeof(S32)));
    for (U32 i = 0; i < pRes->u32Bands; ++i) {
        JP2_Band* pB = &pP->pBands[i];
        // Each band takes 2n leaves in a row, first those for inclusion and then those for zero
        // planes. A band without blocks takes none and shares its start with the next one.
        const U64 n = (U64)pB->u32Across * pB->u32Down;
        pB->ps32FirstLayers = ps32Leaves;
        pB->ps32CodedPlanes = ps32Leaves + n;
        ps32Leaves += 2 * n;
        if (n > 0)
            JP2_TRY(JP2_Block_Array_New(&pB->pBlocks, pMemory, pComponent, pB, u32Layers, 1u << pRes->u32Xcb,
                                        1u << pRes->u32Ycb));
    }
    return 0;
}

// Gives a reference to the component's untyped pointer, so that allocating or freeing through it
// changes the component itself.
JP2_Resolution*& resolutionsOf(JP2_Component* pComponent)
{
    return reinterpret_cast<JP2_Resolution*&>(pComponent->pvResolutions);
}

} // namespace

// Levels until the larger side has been halved, rounding up, to 1, the leaf level included. For 5,
// v runs 4, 2, 1, which gives 2 + 2 = 4 levels: 5, 3, 2, 1.
U32 JP2_Tag_Num_Levels(U32 u32Width, U32 u32Height)
{
    const U32 u32Max = std::max(u32Width, u32Height);
    if (u32Max <= 1)
        return 1;
    U32 u32Log = 0;
    for (U32 v = u32Max - 1; v > 1; v >>= 1)
        ++u32Log;
    return u32Log + 2;
}

// Number of nodes over all levels. A 5 by 3 tree has 15 + 6 + 2 + 1 = 24.
U32 JP2_Tag_Calc_Sum_Elements(U32 u32Width, U32 u32Height)
{
    U32 u32Sum = 0;
    const U32 u32Levels = JP2_Tag_Num_Levels(u32Width, u32Height);
    for (U32 l = 0; l < u32Levels; ++l) {
        u32Sum += u32Width * u32Height;
        u32Width = (u32Width + 1) / 2;
        u32Height = (u32Height + 1) / 2;
    }
    return u32Sum;
}

// Prepares a tree over caller-owned leaves, which it does not touch. Existing arrays are used
// again without a size check, so a tree has to keep its dimensions until it is freed.
S32 JP2_Tag_Init_Tree(JP2_Tag_Tree* pTree, JP2_Memory* pMemory, S32* ps32Leaves, U32 u32Width, U32 u32Height,
                      S32 s32Value, S32 s32Mode)
{
    (void)s32Value;
    pTree->u32Width = u32Width;
    pTree->u32Height = u32Height;
    pTree->ps32Leaves = ps32Leaves;
    pTree->u32Levels = JP2_Tag_Num_Levels(u32Width, u32Height);
    const U32 u32Nodes = JP2_Tag_Calc_Sum_Elements(u32Width, u32Height);
    if (pTree->pLevels == nullptr) {
        // One level more than the tree has, because the threshold reader takes a reference to the
        // level above even at the root.
        pTree->pLevels =
            static_cast<JP2_Tag_Level*>(JP2_Memory_Alloc(pMemory, (pTree->u32Levels + 1) * sizeof(JP2_Tag_Level)));
        if (pTree->pLevels == nullptr)
            return -1;
    }
    if (pTree->ps32Nodes == nullptr) {
        pTree->ps32Nodes = static_cast<S32*>(JP2_Memory_Alloc(pMemory, (U64)(u32Nodes + 1) * sizeof(S32)));
        if (pTree->ps32Nodes == nullptr)
            return -1;
    }
    U32 w = u32Width, h = u32Height;
    for (U32 l = 0; l <= pTree->u32Levels; ++l) {
        pTree->pLevels[l] = JP2_Tag_Level{w, h, w * h};
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    // Mode 1 marks nodes as unread (-1) for JP2_Tag_Rec_Read_Tree. Other modes start at 0, the
    // lowest bound for JP2_Tag_Rec_Read_Part_Tree, where -1 has the opposite meaning of settled.
    const S32 s32Fill = s32Mode == 1 ? -1 : 0;
    for (U32 i = 0; i <= u32Nodes; ++i)
        pTree->ps32Nodes[i] = s32Fill;
    return 0;
}

// The leaves are not freed here: they belong to the band's leaf block and outlive the tree.
S32 JP2_Tag_Free_Tree(JP2_Tag_Tree* pTree, JP2_Memory* pMemory)
{
    JP2_TRY(JP2_Memory_Free(pMemory, &pTree->pLevels));
    return JP2_Memory_Free(pMemory, &pTree->ps32Nodes);
}

// Advances a node only as far as the threshold needs. A node holds a lower bound for its value
// until a 1 bit settles it as -1, and the state carries over to the next layer. Leaves must be
// visited row by row with rising thresholds.
S32 JP2_Tag_Rec_Read_Part_Tree(JP2_Tag_Tree* pTree, U32 u32Level, U32 u32Column, U32 u32Row, U32 u32Offset,
                               S32 s32Threshold, JP2_Read_Bits* pBits)
{
    const JP2_Tag_Level& level = pTree->pLevels[u32Level];
    S32* ps32Node = &pTree->ps32Nodes[u32Offset + u32Row * level.u32Width + u32Column];
    S32 d = *ps32Node;
    const bool bRoot = u32Level + 1 >= pTree->u32Levels;
    const U32 u32ParentOffset = u32Offset + level.u32Nodes;
    const JP2_Tag_Level& up = pTree->pLevels[u32Level + 1];
    S32* ps32Parent = bRoot ? nullptr : &pTree->ps32Nodes[u32ParentOffset + (u32Row / 2) * up.u32Width + u32Column / 2];
    // Only the top-left child reads the parent. In row order it comes first of the up to four
    // children, so the others find the parent already up to date for this threshold.
    if (!bRoot && u32Column % 2 == 0 && u32Row % 2 == 0 && *ps32Parent != -1) {
        JP2_Tag_Rec_Read_Part_Tree(pTree, u32Level + 1, u32Column / 2, u32Row / 2, u32ParentOffset, s32Threshold,
                                   pBits);
        // The parent was settled just now, at this threshold, so none of its children can have a
        // lower value and they all start there. The minimum cuts the group at the right and bottom
        // edges.
        if (*ps32Parent == -1) {
            for (U32 y = u32Row; y < std::min(u32Row + 2, level.u32Height); ++y)
                for (U32 x = u32Column; x < std::min(u32Column + 2, level.u32Width); ++x)
                    pTree->ps32Nodes[u32Offset + y * level.u32Width + x] = s32Threshold;
            d = s32Threshold;
        }
    }
    // Bits for a node exist only once its parent is settled; before that it keeps its bound and
    // nothing is read.
    if (d != -1 && (bRoot || *ps32Parent == -1)) {
        // A 0 bit raises the bound by one, a 1 bit settles the node. At threshold 2 with a bound
        // of 2, a 0 makes it 3 and ends the loop; the next layer goes on from 3.
        while ((U32)d <= (U32)s32Threshold) {
            if (JP2_Read_Bits_Get_Next_Bit(pBits) != 0) {
                d = -1;
                break;
            }
            ++d;
        }
    }
    *ps32Node = d;
    if (u32Level == 0)
        pTree->ps32Leaves[u32Row * level.u32Width + u32Column] = d;
    return 0;
}

// Reads a node's full value at once, first settling its ancestors as far as they are unread.
S32 JP2_Tag_Rec_Read_Tree(JP2_Tag_Tree* pTree, U32 u32Level, U32 u32Column, U32 u32Row, U32 u32Offset,
                          JP2_Read_Bits* pBits)
{
    const JP2_Tag_Level& level = pTree->pLevels[u32Level];
    S32* ps32Node = &pTree->ps32Nodes[u32Offset + u32Row * level.u32Width + u32Column];
    S32 s32Value = 0;
    if (u32Level + 1 < pTree->u32Levels) {
        const U32 u32ParentOffset = u32Offset + level.u32Nodes;
        const JP2_Tag_Level& up = pTree->pLevels[u32Level + 1];
        S32* ps32Parent = &pTree->ps32Nodes[u32ParentOffset + (u32Row / 2) * up.u32Width + u32Column / 2];
        if (*ps32Parent == -1)
            JP2_Tag_Rec_Read_Tree(pTree, u32Level + 1, u32Column / 2, u32Row / 2, u32ParentOffset, pBits);
        // A parent holds the minimum of its children, so counting starts from its value: a parent
        // of 2 and the bits 0, 0, 1 give 4.
        s32Value = *ps32Parent;
    }
    // A node read before keeps its value.
    if (*ps32Node == -1) {
        while (JP2_Read_Bits_Get_Next_Bit(pBits) == 0)
            ++s32Value;
        *ps32Node = s32Value;
    }
    if (u32Level == 0)
        pTree->ps32Leaves[u32Row * level.u32Width + u32Column] = *ps32Node;
    return 0;
}

// Places the header and the per-block tables in a single allocation, so one free releases them
// all.
S32 JP2_Block_Array_New(JP2_Block_Array** ppBlocks, JP2_Memory* pMemory, const JP2_Component* pComponent,
                        JP2_Band* pBand, U32 u32Layers, U32 u32Width, U32 u32Height)
{
    const U64 n = (U64)pBand->u32Across * pBand->u32Down;
    const U32 u32Slots = slotsOf(pComponent);
    const U64 u64Header = JP2_Memory_Align(sizeof(JP2_Block_Array));
    // The 12 bytes per layer are an 8-byte position and a 4-byte length. The byte tables need 2
    // per block and 1 more per layer. For 2 blocks, 1 slot and 3 layers that is 80 bytes, then 10
    // before alignment.
    const U64 u64Wide = n * (u32Slots * 4ull + u32Layers * 12ull);
    const U64 u64Bytes = JP2_Memory_Align(n * (2ull + u32Layers));
    *ppBlocks = static_cast<JP2_Block_Array*>(JP2_Memory_Alloc(pMemory, u64Header + u64Wide + u64Bytes));
    if (*ppBlocks == nullptr)
        return -1;
    JP2_Block_Array* p = *ppBlocks;
    U8* pu8 = reinterpret_cast<U8*>(p) + u64Header;
    p->pBand = pBand;
    p->u32Width = u32Width;
    p->u32Height = u32Height;
    p->u32Slots = u32Slots;
    p->u32Layers = u32Layers;
    p->u32Blocks = (U32)n;
    // The tables go from the widest element type to the narrowest, which keeps each aligned
    // without padding. The order here must match the sizes added up above.
    p->pu64LayerPositions = reinterpret_cast<U64*>(pu8);
    pu8 += n * u32Layers * 8;
    p->pu32Segments = reinterpret_cast<U32*>(pu8);
    pu8 += n * u32Slots * 4;
    p->pu32LayerLengths = reinterpret_cast<U32*>(pu8);
    pu8 += n * u32Layers * 4;
    p->pu8Lblock = pu8;
    p->pu8PassesRead = pu8 + n;
    p->pu8LayerPasses = pu8 + 2 * n;
    JP2_Block_Array_Reset(p);
    return 0;
}

S32 JP2_Block_Array_Delete(JP2_Block_Array** ppBlocks, JP2_Memory* pMemory)
{
    return JP2_Memory_Free(pMemory, ppBlocks);
}

// Brings the blocks back to the state before layer 0; shape and pointers stay. The length field
// starts 3 bits wide, as JPEG 2000 defines.
void JP2_Block_Array_Reset(JP2_Block_Array* p)
{
    const U64 n = p->u32Blocks;
    memset(p->pu8Lblock, 3, (size_t)n);
    memset(p->pu8PassesRead, 0, (size_t)n);
    memset(p->pu8LayerPasses, 0, (size_t)(n * p->u32Layers));
    memset(p->pu32Segments, 0, (size_t)(n * p->u32Slots * 4));
    memset(p->pu32LayerLengths, 0, (size_t)(n * p->u32Layers * 4));
    memset(p->pu64LayerPositions, 0, (size_t)(n * p->u32Layers * 8));
}

void JP2_Block_Array_Get_Position(const JP2_Block_Array* p, U32 b, U32* pu32X0, U32* pu32Y0, U32* pu32Width,
                                  U32* pu32Height)
{
    const JP2_Band* pB = p->pBand;
    const U32 c = b % pB->u32Across, d = b / pB->u32Across;
    auto clip = [](U64 v, U32 lo, U32 hi) { return (U32)std::min<U64>(hi, std::max<U64>(lo, v)); };
    // Blocks at the band's edge are cut to it. For a band from 70 to 200 with a grid start of 64
    // and a width of 64, column 0 is 70 to 128 (58 wide) and column 2 is 192 to 200 (8 wide). The
    // products are formed in 64 bits so that the last edge cannot wrap.
    const U32 x0 = clip(pB->u32CbX0 + (U64)c * p->u32Width, pB->u32X0, pB->u32X1);
    const U32 y0 = clip(pB->u32CbY0 + (U64)d * p->u32Height, pB->u32Y0, pB->u32Y1);
    *pu32X0 = x0;
    *pu32Y0 = y0;
    *pu32Width = clip(pB->u32CbX0 + (U64)(c + 1) * p->u32Width, x0, pB->u32X1) - x0;
    *pu32Height = clip(pB->u32CbY0 + (U64)(d + 1) * p->u32Height, y0, pB->u32Y1) - y0;
}

JP2_Resolution* JP2_Component_Get_Resolutions(const JP2_Component* pComponent)
{
    return static_cast<JP2_Resolution*>(pComponent->pvResolutions);
}

S32 JP2_Component_Allocate_Resolution_to_Block_Arrays(JP2_Component* pComponents, JP2_Memory* pMemory,
                                                      const JP2_Image* pImage, S32 s32Tile, U32 u32Component)
{
    JP2_Component* pComponent = &pComponents[u32Component];
    const U32 u32Count = pComponent->u8Levels + 1u;
    JP2_Resolution*& pRes = resolutionsOf(pComponent);
    pRes = static_cast<JP2_Resolution*>(JP2_Memory_Alloc(pMemory, u32Count * sizeof(JP2_Resolution)));
    if (pRes == nullptr)
        return -1;
    memset(pRes, 0, u32Count * sizeof(JP2_Resolution));
    // Geometry is filled in for every resolution before anything below it is allocated, so the
    // counts that freeing uses are in place even if a later allocation fails.
    for (U32 r = 0; r < u32Count; ++r)
        fillResolution(&pRes[r], pImage, pComponent, u32Component, r);
    const U32 u32Layers = pImage->pTiles[s32Tile].u16Layers;
    for (U32 r = 0; r < u32Count; ++r) {
        JP2_TRY(newPrecincts(&pRes[r], pMemory, u32Layers));
        const U64 n = (U64)pRes[r].u32Across * pRes[r].u32Down;
        for (U64 p = 0; p < n; ++p)
            JP2_TRY(newBands(&pRes[r].pPrecincts[p], pMemory, &pRes[r], pComponent, r, u32Layers));
    }
    return 0;
}

// Works from the inside out, since each array holds the only pointers to what lies below it. It
// accepts a partly built component.
S32 JP2_Component_Free_Resolution_to_Block_Arrays(JP2_Component* pComponents, JP2_Memory* pMemory,
                                                  const JP2_Image*, S32, U32 u32Component)
{
    JP2_Component* pComponent = &pComponents[u32Component];
    JP2_Resolution*& pRes = resolutionsOf(pComponent);
    if (pRes == nullptr)
        return 0;
    for (U32 r = 0; r <= pComponent->u8Levels; ++r) {
        JP2_Resolution* pR = &pRes[r];
        if (pR->pPrecincts == nullptr)
            continue;
        const U64 n = (U64)pR->u32Across * pR->u32Down;
        for (U64 p = 0; p < n; ++p) {
            JP2_Precinct* pP = &pR->pPrecincts[p];
            if (pP->pBands == nullptr)
                continue;
            for (U32 b = 0; b < pR->u32Bands; ++b) {
                JP2_Band* pB = &pP->pBands[b];
                JP2_TRY(JP2_Block_Array_Delete(&pB->pBlocks, pMemory));
                JP2_TRY(JP2_Tag_Free_Tree(&pB->inclusion, pMemory));
                JP2_TRY(JP2_Tag_Free_Tree(&pB->zeroPlanes, pMemory));
            }
            // The first band's inclusion leaves start the leaf block.
            S32* ps32Leaves = nullptr;
            // The leaf block starts at the first band that has blocks, as bands before it took no
            // leaves. If no band has any, no block was allocated and the pointer stays null.
            for (U32 b = 0; b < pR->u32Bands && ps32Leaves == nullptr; ++b)
                if (pP->pBands[b].u32Across * pP->pBands[b].u32Down > 0)
                    ps32Leaves = pP->pBands[b].ps32FirstLayers;
            JP2_TRY(JP2_Memory_Free(pMemory, &ps32Leaves));
            JP2_TRY(JP2_Memory_Free(pMemory, &pP->pBands));
        }
        JP2_TRY(JP2_Memory_Free(pMemory, &pR->pPrecincts));
        JP2_TRY(JP2_Memory_Free(pMemory, &pR->pvLayerWords));
    }
    return JP2_Memory_Free(pMemory, &pRes);
}

S32 JP2_Tile_Allocate_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, const JP2_Image* pImage,
                                                 S32 s32Tile)
{
    JP2_Tile* pTile = &pTiles[s32Tile];
    // Takes down whatever an earlier attempt left, so that building again does not lose those
    // arrays.
    for (U32 c = 0; c < pImage->u16Csiz; ++c)
        JP2_TRY(JP2_Component_Free_Resolution_to_Block_Arrays(pTile->pComponents, pMemory, pImage, s32Tile, c));
    pTile->u32Built = 0;
    for (U32 c = 0; c < pImage->u16Csiz; ++c)
        JP2_TRY(JP2_Component_Allocate_Resolution_to_Block_Arrays(pTile->pComponents, pMemory, pImage, s32Tile, c));
    // Set only when all components are done; after a failure the tile still counts as not built.
    pTile->u32Built = 1;
    return 0;
}

S32 JP2_Tile_Free_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, const JP2_Image* pImage,
                                             S32 s32Tile)
{
    JP2_Tile* pTile = &pTiles[s32Tile];
    if (pTile->pComponents == nullptr)
        return 0;
    for (U32 c = 0; c < pImage->u16Csiz; ++c)
        JP2_TRY(JP2_Component_Free_Resolution_to_Block_Arrays(pTile->pComponents, pMemory, pImage, s32Tile, c));
    pTile->u32Built = 0;
    return 0;
}

// Allocates one zeroed scratch buffer for the tile, large enough for the largest nominal
// code-block of the resolutions to be reconstructed.
S32 JP2_Tile_Allocate_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, const JP2_Image* pImage, S32 s32Tile)
{
    JP2_Tile* pTile = &pTiles[s32Tile];
    U32 u32W = 0, u32H = 0;
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        const JP2_Component* pComponent = &pTile->pComponents[c];
        const JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pComponent);
        if (pRes == nullptr)
            continue;
        const U32 u32Top = std::min<U32>(pComponent->u8ReconstructedLevels, pComponent->u8Levels);
        for (U32 r = 0; r <= u32Top; ++r) {
            u32W = std::max(u32W, 1u << pRes[r].u32Xcb);
            u32H = std::max(u32H, 1u << pRes[r].u32Ycb);
        }
    }
    JP2_TRY(JP2_Memory_Free(pMemory, &pTile->pvScratch));
    // 32 bytes for each column and each group of four rows, with a margin of two both ways. A 64
    // by 64 block needs 66 * 18 * 32 = 38016 bytes. The margin also keeps the size above 0 when
    // there are no resolutions.
    const U64 u64Bytes = (U64)(u32W + 2) * ((u32H + 3) / 4 + 2) * 32;
    pTile->pvScratch = JP2_Memory_Alloc(pMemory, u64Bytes);
    if (pTile->pvScratch == nullptr)
        return -1;
    memset(pTile->pvScratch, 0, (size_t)u64Bytes);
    return 0;
}

S32 JP2_Tile_Free_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, const JP2_Image*, S32 s32Tile)
{
    return JP2_Memory_Free(pMemory, &pTiles[s32Tile].pvScratch);
}
