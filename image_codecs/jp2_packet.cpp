/*
 * Walks the tile-parts of a JPEG 2000 codestream and turns their packet headers into byte
 * positions and lengths per code-block and layer, without touching the coded data. For a wanted
 * tile, the tile-part reader builds the structures once, sets a progression window and runs one of
 * five walks; each walk goes through packetAt to the single-packet reader, which decodes the
 * header and then lays out the data. The tile itself carries the cursor, the header position and
 * the data position from packet to packet and from one tile-part to the next. Since a packet's
 * data length is known only from its header, packets have to be taken in stream order. Walk
 * functions return 1 when the tile-part is used up, which ends the walk without being an error.
 */
#include "image_codecs/jp2_packet.h"

#include "image_codecs/jp2_dequant.h"

#include "kernel/lm_log.h"

#include <algorithm>
#include <cstring>

// Returns whatever non-zero value the expression gives from the enclosing function or lambda. In
// the walks this also carries packetAt's 1 (stop) outwards, so a non-zero result here is not
// necessarily an error.
#define JP2_TRY(expr)                                                                                          \
    do {                                                                                                       \
        S32 s32Try_ = (expr);                                                                                  \
        if (s32Try_ != 0)                                                                                      \
            return s32Try_;                                                                                    \
    } while (0)

namespace {

// Counts the shifts needed to bring v down to 1: 5 goes 5, 2, 1 and gives 2. Both 0 and 1 give 0.
U32 log2Floor(U32 v)
{
    U32 n = 0;
    while (v > 1)
        v >>= 1, ++n;
    return n;
}

// Number of new coding passes; 255 bits count as 1.
U32 readPassCount(JP2_Read_Bits* pBits)
{
    // Collects n bits, the first one read being the most significant.
    auto bits = [pBits](U32 n) {
        U32 v = 0;
        for (U32 i = 0; i < n; ++i)
            v = (v << 1) + JP2_Read_Bits_Get_Next_Bit(pBits);
        return v;
    };
    // A prefix code whose escapes widen the range: 0 is 1 pass, 10 is 2, 11 and two bits are 3 to
    // 5, then five bits reach 6 to 36 and seven more 37 to 164. The bits 1101 give 3 + 1 = 4. An
    // all-ones field is the escape to the next step, hence the tests against 3 and 31.
    if (JP2_Read_Bits_Get_Next_Bit(pBits) == 0)
        return 1;
    if (JP2_Read_Bits_Get_Next_Bit(pBits) == 0)
        return 2;
    const U32 u32Two = bits(2);
    if (u32Two != 3)
        return 3 + u32Two;
    const U32 u32Five = bits(5);
    if (u32Five != 31)
        return 6 + u32Five;
    return 37 + bits(7);
}

// Segment and passes of the next chunk of a block that has read u32Done
// passes and announces u32Left more.
void nextChunk(U8 u8Terminate, U8 u8Bypass, U32 u32Done, U32 u32Left, U32* pu32Segment, U32* pu32Passes)
{
    // With termination on each pass, a pass is a segment of its own, so the number of passes done
    // is also the segment index.
    if (u8Terminate) {
        *pu32Segment = u32Done;
        *pu32Passes = 1;
    } else if (u8Bypass) {
        // In bypass mode the first ten passes share segment 0, and a chunk must not run past the
        // tenth even when more passes are announced.
        if (u32Done < 10) {
            *pu32Segment = 0;
            *pu32Passes = std::min(u32Left, 10 - u32Done);
        } else {
            // After pass ten, segments alternate between two passes and one. With 10 done, q = 0
            // and s = 0 give segment 1 with up to two passes; with 12 done, s = 2 gives segment 2
            // with one; with 13 done, q = 1 gives segment 3. If a layer ended in the middle of a
            // pair (s = 1), the next chunk is the one pass that completes it.
            const U32 q = (u32Done - 10) / 3, s = (u32Done - 10) % 3;
            *pu32Segment = 1 + 2 * q + (s == 2 ? 1 : 0);
            *pu32Passes = s == 0 && u32Left >= 2 ? 2 : 1;
        }
    } else {
        *pu32Segment = 0;
        *pu32Passes = u32Left;
    }
}

// Reads what one code-block contributes to this layer's packet. The fields have to be consumed in
// the order of the bitstream: inclusion, zero bit-planes at first inclusion, pass count, growth of
// the length field, then one length per chunk.
S32 readBlock(JP2_Band* pBand, U32 b, U32 u32Layer, U8 u8Terminate, U8 u8Bypass, JP2_Read_Bits* pBits)
{
    JP2_Block_Array* pBlocks = pBand->pBlocks;
    const U32 u32Col = b % pBand->u32Across, u32Row = b / pBand->u32Across;
    // A node of -1 means the block was included in an earlier layer. This has to be sampled before
    // the tree read below, which may itself set the node to -1.
    const bool bBefore = pBand->inclusion.ps32Nodes[b] == -1;
    JP2_TRY(JP2_Tag_Rec_Read_Part_Tree(&pBand->inclusion, 0, u32Col, u32Row, 0, (S32)u32Layer, pBits));
    // Still a lower bound rather than -1: the block is not in this layer and has no further bits
    // in the header.
    if (pBand->inclusion.ps32Nodes[b] != -1)
        return 0;
    if (!bBefore) {
        pBand->ps32FirstLayers[b] = (S32)u32Layer;
        // Read just once per block, at its first inclusion; later layers take the other branch.
        JP2_TRY(JP2_Tag_Rec_Read_Tree(&pBand->zeroPlanes, 0, u32Col, u32Row, 0, pBits));
        // The tree read left the number of missing planes in this leaf, and it is turned into the
        // number of coded planes: 9 planes with 2 missing become 7. The tree keeps its own node
        // values, so overwriting the leaf does not disturb neighbouring blocks that are read
        // later.
        pBand->ps32CodedPlanes[b] = (S32)pBand->u32Mb - pBand->ps32CodedPlanes[b];
    } else if (JP2_Read_Bits_Get_Next_Bit(pBits) == 0) {
        // A block included before spends a single bit per packet; 0 means that it adds nothing in
        // this layer.
        return 0;
    }
    const U32 u32New = readPassCount(pBits);
    pBlocks->pu8LayerPasses[(U64)b * pBlocks->u32Layers + u32Layer] = (U8)u32New;
    // Each 1 bit widens the length field by one. The width is kept in the block, so it carries
    // over to later layers and does not shrink.
    while (JP2_Read_Bits_Get_Next_Bit(pBits) == 1)
        if (++pBlocks->pu8Lblock[b] > 32)
            return -19;
    U32 u32Done = pBlocks->pu8PassesRead[b];
    // The running pass count is kept in a U8. A larger sum would wrap and make nextChunk choose
    // segments from a wrong count.
    if (u32Done + u32New > 255)
        return -19;
    // One length is read per chunk. A chunk ends where its codeword segment ends or where this
    // layer's passes run out.
    for (U32 u32Left = u32New; u32Left > 0;) {
        U32 u32Segment = 0, u32Passes = 0;
        nextChunk(u8Terminate, u8Bypass, u32Done, u32Left, &u32Segment, &u32Passes);
        // The slots were sized from the component's coding style when the array was made; an index
        // beyond them would write into the next block's entries.
        if (u32Segment >= pBlocks->u32Slots)
            return -19;
        // Width of the length field: the block's current width plus floor(log2(passes)). A width
        // of 3 and a chunk of 6 passes give 3 + 2 = 5 bits.
        const U32 u32Bits = pBlocks->pu8Lblock[b] + log2Floor(u32Passes);
        if (u32Bits > 32)
            return -19;
        U64 u64Length = 0;
        for (U32 i = 0; i < u32Bits; ++i)
            u64Length = (u64Length << 1) + JP2_Read_Bits_Get_Next_Bit(pBits);
        const U32 u32Length = (U32)u64Length;
        // Both sums accumulate for different reasons: a segment may grow over several layers, and
        // a layer may hold several segments. The segment sum tells where a codeword ends, the
        // layer sum how many bytes this packet holds for the block.
        pBlocks->pu32Segments[(U64)b * pBlocks->u32Slots + u32Segment] += u32Length;
        pBlocks->pu32LayerLengths[(U64)b * pBlocks->u32Layers + u32Layer] += u32Length;
        pBlocks->pu8PassesRead[b] = (U8)(pBlocks->pu8PassesRead[b] + u32Passes);
        u32Done += u32Passes;
        u32Left -= u32Passes;
    }
    return 0;
}

// Whether the header has used bits of the byte at u64End or beyond.
bool pastEnd(const JP2_Read_Bits* pBits, U64 u64End)
{
    // An end of 0 means that no bound is known, so nothing counts as past it.
    if (u64End == 0)
        return false;
    const U64 u64Pos = JP2_Read_Bits_Get_Position(pBits);
    // Standing exactly on the end is allowed as long as no bit of that byte has been taken, which
    // is what bit index 7 stands for here.
    return u64Pos > u64End || (u64Pos == u64End && pBits->s32Bit != 7);
}

// Tells whether the current tile-part has no further packet. The test depends on where the headers
// lie: the next Nppm field for main-header packing, a known header end where there is one, and
// otherwise an EOC marker at the data position.
bool stopHere(JP2_Decomp* pHandle, const JP2_Tile* pTile)
{
    // Packed headers of the main header end where the next tile-part's
    // Nppm field starts.
    const JP2_Image* pImage = pHandle->pImage;
    if (pImage->ppm.u32Count > 0 &&
        (pImage->u32CurrentPpm > pImage->u32NppmSegment ||
         (pImage->u32CurrentPpm == pImage->u32NppmSegment && pTile->u64HeaderPosition >= pImage->u64NextNppm)))
        return true;
    if (pTile->u64HeaderEnd != 0)
        return pTile->u64HeaderPosition >= pTile->u64HeaderEnd;
    U16 u16 = 0;
    // A failed read does not count as a stop here; it leaves the walk to go on to the packet
    // itself.
    return JP2_Cache_Read_UShort(pHandle->pCache, pTile->u64DataPosition, &u16) == 0 && u16 == JP2_EOC;
}

// Gives null when the component has fewer levels than r asks for. Windows span components with
// different level counts, so the walks check this before they use the result; packetAt relies on
// that check.
JP2_Resolution* resolutionAt(const JP2_Tile* pTile, U32 c, U32 r)
{
    const JP2_Component* pComponent = &pTile->pComponents[c];
    if (r > pComponent->u8Levels)
        return nullptr;
    return JP2_Component_Get_Resolutions(pComponent) + r;
}

// Reads packet (l, c, r, p) unless the walk has to stop: 1 to stop, 0 to
// go on, or an error.
S32 packetAt(JP2_Decomp* pHandle, S32 s32Tile, U32 l, U32 c, U32 r, U32 p)
{
    JP2_Tile* pTile = &pHandle->pImage->pTiles[s32Tile];
    if (stopHere(pHandle, pTile))
        return 1;
    // The packet reader takes no coordinates as arguments, it reads them from this cursor in the
    // tile. They must be set before the call.
    pTile->u16Layer = (U16)l;
    pTile->u16Component = (U16)c;
    pTile->u8Resolution = (U8)r;
    pTile->u32Precinct = p;
    U32 u32Total = pTile->u32CodeBlockTotal;
    JP2_TRY(_JP2_Prog_Decomp_Packet(pHandle, resolutionAt(pTile, c, r)->u32Bands, &u32Total, s32Tile));
    pTile->u32CodeBlockTotal = u32Total;
    return 0;
}

// Euclid's algorithm. gcd64(0, b) is b, so a running divisor can start at 0.
U64 gcd64(U64 a, U64 b)
{
    while (b != 0) {
        const U64 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Precinct width on the reference grid: the size at resolution r is scaled up by the remaining
// levels and by the component's subsampling. With XRsiz 2, an exponent of 7, 3 levels and r = 1
// this is 2 << 9 = 1024. The shift is done in 64 bits because the exponents can add up beyond 31.
U64 precinctWidth(const JP2_Image* pImage, const JP2_Tile* pTile, U32 c, U32 r)
{
    const JP2_Resolution* pRes = resolutionAt(pTile, c, r);
    return (U64)pImage->pu8XRsiz[c] << (pRes->u32PPx + pTile->pComponents[c].u8Levels - r);
}

U64 precinctHeight(const JP2_Image* pImage, const JP2_Tile* pTile, U32 c, U32 r)
{
    const JP2_Resolution* pRes = resolutionAt(pTile, c, r);
    return (U64)pImage->pu8YRsiz[c] << (pRes->u32PPy + pTile->pComponents[c].u8Levels - r);
}

U32 precinctsOf(const JP2_Resolution* pRes)
{
    return pRes->u32Across * pRes->u32Down;
}

enum WALK { WALK_RPCL, WALK_PCRL, WALK_CPRL };

// The position-driven orders. For CPRL, u32OnlyComponent names the one
// component walked; u32OnlyResolution does so for RPCL.
S32 walkPositions(JP2_Decomp* pHandle, S32 s32Tile, WALK walk, U32 u32Only, U64* pu64ToVisit)
{
    const JP2_Image* pImage = pHandle->pImage;
    const JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    const S32* w = pTile->as32Window;
    // The fixed dimension shrinks to a range of one; the other one comes from the window.
    const U32 c0 = walk == WALK_CPRL ? u32Only : (U32)w[JP2_WIN_FIRST_COMP];
    const U32 c1 = walk == WALK_CPRL ? u32Only + 1 : (U32)w[JP2_WIN_END_COMP];
    const U32 r0 = walk == WALK_RPCL ? u32Only : (U32)w[JP2_WIN_FIRST_RES];
    const U32 r1 = walk == WALK_RPCL ? u32Only + 1 : (U32)w[JP2_WIN_END_RES];
    // The steps are the greatest common divisors over the whole window, so that no precinct corner
    // falls between two positions: widths of 1024 and 1536 give a step of 512.
    U64 u64StepX = 0, u64StepY = 0;
    for (U32 c = (U32)w[JP2_WIN_FIRST_COMP]; c < (U32)w[JP2_WIN_END_COMP]; ++c)
        for (U32 r = (U32)w[JP2_WIN_FIRST_RES]; r < (U32)w[JP2_WIN_END_RES]; ++r)
            if (resolutionAt(pTile, c, r) != nullptr) {
                u64StepX = gcd64(u64StepX, precinctWidth(pImage, pTile, c, r));
                u64StepY = gcd64(u64StepY, precinctHeight(pImage, pTile, c, r));
            }
    // No resolution in the window exists. Leaving here also keeps the modulo in the loops below
    // from dividing by zero.
    if (u64StepX == 0 || u64StepY == 0)
        return 0;
    // Handles one component and resolution at one grid position, reading its packets for the
    // window's layers if a precinct starts there.
    auto visit = [&](U32 c, U32 r, U64 x, U64 y) -> S32 {
        JP2_Resolution* pRes = resolutionAt(pTile, c, r);
        if (pRes == nullptr)
            return 0;
        const U64 u64W = precinctWidth(pImage, pTile, c, r), u64H = precinctHeight(pImage, pTile, c, r);
        // A precinct row starts at a multiple of its height, or at the tile's top edge when the
        // resolution begins inside a precinct. With a tile and resolution starting at 100 and a
        // height of 256, the first row starts at 100 because 100 & 255 is not 0. The column test
        // works the same way.
        const bool bY = y % u64H == 0 || (y == pTile->u32Y0 && (pRes->u32Y0 & ((1u << pRes->u32PPy) - 1)) != 0);
        const bool bX = x % u64W == 0 || (x == pTile->u32X0 && (pRes->u32X0 & ((1u << pRes->u32PPx) - 1)) != 0);
        if (!bX || !bY)
            return 0;
        // The precinct number is not computed from x and y. Positions are scanned row by row, so
        // the precincts of a resolution come up in index order and a counter is enough; u32Visited
        // must therefore be 0 when a window starts.
        const U32 p = pRes->u32Visited;
        // More positions can match than there are precincts; beyond the last one the counter moves
        // on and no packet is read.
        if (p < precinctsOf(pRes))
            for (U32 l = 0; l < (U32)w[JP2_WIN_END_LAYER]; ++l)
                JP2_TRY(packetAt(pHandle, s32Tile, l, c, r, p));
        ++pRes->u32Visited;
        if (*pu64ToVisit > 0)
            --*pu64ToVisit;
        return 0;
    };
    // Advances to the next multiple of the step, so only the first move can be shorter: from 100
    // with a step of 256 the positions are 100, 256, 512. The count of precincts left ends both
    // loops early.
    for (U64 y = pTile->u32Y0; y < pTile->u32Y1 && *pu64ToVisit > 0; y += u64StepY - y % u64StepY) {
        for (U64 x = pTile->u32X0; x < pTile->u32X1 && *pu64ToVisit > 0; x += u64StepX - x % u64StepX) {
            if (walk == WALK_PCRL) {
                for (U32 c = c0; c < c1; ++c)
                    for (U32 r = r0; r < r1; ++r)
                        JP2_TRY(visit(c, r, x, y));
            } else if (walk == WALK_RPCL) {
                for (U32 c = c0; c < c1; ++c)
                    JP2_TRY(visit(c, r0, x, y));
            } else {
                for (U32 r = r0; r < r1; ++r)
                    JP2_TRY(visit(c0, r, x, y));
            }
        }
    }
    return 0;
}

// The outcome of a walk function: 1 (stopped) means incomplete, 0 is fine.
S32 finish(S32 s32Result, U32* pu32Complete)
{
    if (s32Result == 1)
        return 0;
    if (s32Result == 0)
        *pu32Complete = 1;
    return s32Result;
}

} // namespace

// Layer 0 has to be the first one read for a precinct, because it prepares the state that later
// layers build on, and the last layer releases the trees.
S32 JP2_Packet_Decode_Header(JP2_Precinct* pPrecinct, JP2_Memory* pMemory, U32 u32Bands, U32 u32Layer,
                             U8 u8Terminate, U8 u8Bypass, U8 u8Sop, U8 u8Eph, U32 u32Layers, JP2_Read_Bits* pBits,
                             U64 u64End)
{
    if (pPrecinct->u32Empty)
        return 0;
    if (u8Sop)
        JP2_TRY(JP2_Read_Bits_Skip_Optional_SOP_Marker(pBits));
    if (u32Layer == 0) {
        for (U32 i = 0; i < u32Bands; ++i) {
            JP2_Band* pB = &pPrecinct->pBands[i];
            if (pB->pBlocks == nullptr)
                continue;
            // The two trees start differently: inclusion nodes at 0, a lower bound raised layer by
            // layer, and zero-plane nodes at -1, meaning not read yet.
            JP2_TRY(JP2_Tag_Init_Tree(&pB->inclusion, pMemory, pB->ps32FirstLayers, pB->u32Across, pB->u32Down, 0, 3));
            JP2_TRY(JP2_Tag_Init_Tree(&pB->zeroPlanes, pMemory, pB->ps32CodedPlanes, pB->u32Across, pB->u32Down, 0, 1));
            JP2_Block_Array_Reset(pB->pBlocks);
        }
    }
    // A first bit of 0 marks a packet without any block data. The end handling below still applies
    // to it.
    if (JP2_Read_Bits_Get_Next_Bit(pBits) != 0) {
        for (U32 i = 0; i < u32Bands; ++i) {
            JP2_Band* pB = &pPrecinct->pBands[i];
            // A band whose trees are gone (its last layer was read) or were
            // never made cannot take part.
            if (pB->pBlocks == nullptr || pB->inclusion.ps32Nodes == nullptr)
                continue;
            for (U32 b = 0; b < pB->pBlocks->u32Blocks; ++b) {
                const S32 s32Result = readBlock(pB, b, u32Layer, u8Terminate, u8Bypass, pBits);
                if (s32Result != 0) {
                    // A refused block leaves the band's records half updated, so they are dropped
                    // for the whole band, earlier layers included.
                    JP2_Block_Array_Reset(pB->pBlocks);
                    return s32Result;
                }
                if (pastEnd(pBits, u64End))
                    return -19;
            }
        }
    }
    // No later packet needs the trees once the last layer is read; the results stay in the leaf
    // arrays of the band.
    if (u32Layer + 1 >= u32Layers) {
        for (U32 i = 0; i < u32Bands; ++i) {
            JP2_TRY(JP2_Tag_Free_Tree(&pPrecinct->pBands[i].inclusion, pMemory));
            JP2_TRY(JP2_Tag_Free_Tree(&pPrecinct->pBands[i].zeroPlanes, pMemory));
        }
    }
    if (pastEnd(pBits, u64End))
        return -19;
    // The header is padded to a whole byte, and the EPH marker can only be looked for after that.
    JP2_TRY(JP2_Read_Bits_Byte_Align(pBits));
    if (u8Eph)
        return JP2_Read_Bits_Skip_EPH_Marker(pBits);
    return 0;
}

S32 _JP2_Prog_Decomp_Packet(JP2_Decomp* pHandle, U32 u32Bands, U32* pu32Total, S32 s32Tile)
{
    JP2_Image* pImage = pHandle->pImage;
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    const U32 l = pTile->u16Layer;
    const JP2_Component* pComponent = &pTile->pComponents[pTile->u16Component];
    JP2_Resolution* pRes = resolutionAt(pTile, pTile->u16Component, pTile->u8Resolution);
    JP2_Precinct* pP = &pRes->pPrecincts[pTile->u32Precinct];
    // Every tile-part and every progression change walks its window from the start. This flag is
    // what skips packets already read, so that neither position moves for them.
    if (pP->pu32Processed[l])
        return 0;
    pP->pu64HeaderPositions[l] = pTile->u64HeaderPosition;
    // An empty precinct takes no bytes here, so it is marked as done with both positions left as
    // they are.
    if (pP->u32Empty) {
        pP->pu32Processed[l] = 1;
        return 0;
    }
    JP2_Read_Bits* pBits = pHandle->pBits;
    // Packed headers of the main header take precedence over those of the tile-part. With neither,
    // headers and data alternate in the stream.
    const bool bPpm = pImage->ppm.u32Count > 0, bPpt = !bPpm && pTile->ppt.u32Count > 0;
    JP2_Packed_Headers* pList = bPpm ? &pImage->ppm : bPpt ? &pTile->ppt : nullptr;
    U32* pu32Seg = bPpm ? &pImage->u32CurrentPpm : &pTile->u32CurrentPpt;
    JP2_TRY(JP2_Read_Bits_Set_Position(pBits, pTile->u64HeaderPosition));
    // Packed headers read on across segment ends; the last segment bounds them.
    if (pList != nullptr)
        JP2_Read_Bits_Set_Segments(pBits, pList->pu64Positions, pList->pu32Lengths, pList->u32Count, *pu32Seg);
    else
        JP2_Read_Bits_Set_Segments(pBits, nullptr, nullptr, 0, 0);
    const U32 u32Last = pList != nullptr ? pList->u32Count - 1 : 0;
    const U64 u64End =
        pList != nullptr ? pList->pu64Positions[u32Last] + pList->pu32Lengths[u32Last] : pTile->u64HeaderEnd;
    JP2_TRY(JP2_Packet_Decode_Header(pP, pHandle->pMemory, u32Bands, l, pComponent->au8Style[2],
                                     pComponent->au8Style[0], pTile->u8Sop, pTile->u8Eph, pTile->u16Layers, pBits,
                                     u64End));
    // Set only after the header was decoded; a refused packet stays unprocessed.
    pP->pu32Processed[l] = 1;
    pTile->u64HeaderPosition = JP2_Read_Bits_Get_Position(pBits);
    if (pList != nullptr) {
        *pu32Seg = pBits->u32Segment;
        pTile->u64HeaderEnd = pList->pu64Positions[*pu32Seg] + pList->pu32Lengths[*pu32Seg];
    }
    U64 u64Data = pTile->u64DataPosition;
    if (pList == nullptr) {
        // Without packed headers the packet's data begins right behind its header.
        u64Data = pTile->u64HeaderPosition;
    } else if (pTile->u8Sop) {
        // With packed headers an SOP marker segment stays with the data. It is 6 bytes long and is
        // stepped over only if it is really there.
        U16 u16 = 0;
        if (JP2_Cache_Read_UShort(pHandle->pCache, u64Data, &u16) == 0 && u16 == JP2_SOP)
            u64Data += 6;
    }
    for (U32 i = 0; i < u32Bands; ++i) {
        JP2_Block_Array* pBlocks = pP->pBands[i].pBlocks;
        if (pBlocks == nullptr)
            continue;
        for (U32 b = 0; b < pBlocks->u32Blocks; ++b) {
            const U64 k = (U64)b * pBlocks->u32Layers + l;
            // Blocks lie back to back in band and block order. From 1000 with lengths 40, 0 and 25
            // the positions are 1000, 1040 and 1040, and the next packet's data starts at 1065. A
            // block without bytes still gets a position.
            pBlocks->pu64LayerPositions[k] = u64Data;
            u64Data += pBlocks->pu32LayerLengths[k];
            *pu32Total += pBlocks->pu32LayerLengths[k];
        }
    }
    pTile->u64DataPosition = u64Data;
    if (pList != nullptr) {
        JP2_Packed_Headers& list = *pList;
        U32& u32Seg = *pu32Seg;
        // Moves to the next segment once this one is used up, passing over empty ones. The last
        // segment is not left, so the header position then rests at its end and stopHere can see
        // it.
        while (pTile->u64HeaderPosition >= list.pu64Positions[u32Seg] + list.pu32Lengths[u32Seg] &&
               u32Seg + 1 < list.u32Count) {
            ++u32Seg;
            pTile->u64HeaderPosition = list.pu64Positions[u32Seg];
            pTile->u64HeaderEnd = list.pu64Positions[u32Seg] + list.pu32Lengths[u32Seg];
        }
    } else {
        // With headers in the stream, the next header follows this packet's data.
        pTile->u64HeaderPosition = u64Data;
    }
    return 0;
}

S32 JP2_Prog_Decomp_LRCP(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile)
{
    *pu32Complete = 0;
    const JP2_Tile* pTile = &pHandle->pImage->pTiles[s32Tile];
    const S32* w = pTile->as32Window;
    // A lambda, so that JP2_TRY leaves the nested loops only and finish can still turn a stop into
    // an incomplete result.
    auto walk = [&]() -> S32 {
        for (U32 l = 0; l < (U32)w[JP2_WIN_END_LAYER]; ++l)
            for (U32 r = (U32)w[JP2_WIN_FIRST_RES]; r < (U32)w[JP2_WIN_END_RES]; ++r)
                for (U32 c = (U32)w[JP2_WIN_FIRST_COMP]; c < (U32)w[JP2_WIN_END_COMP]; ++c) {
                    const JP2_Resolution* pRes = resolutionAt(pTile, c, r);
                    for (U32 p = 0; pRes != nullptr && p < precinctsOf(pRes); ++p)
                        JP2_TRY(packetAt(pHandle, s32Tile, l, c, r, p));
                }
        return 0;
    };
    return finish(walk(), pu32Complete);
}

S32 JP2_Prog_Decomp_RLCP(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile)
{
    *pu32Complete = 0;
    const JP2_Tile* pTile = &pHandle->pImage->pTiles[s32Tile];
    const S32* w = pTile->as32Window;
    auto walk = [&]() -> S32 {
        for (U32 r = (U32)w[JP2_WIN_FIRST_RES]; r < (U32)w[JP2_WIN_END_RES]; ++r)
            for (U32 l = 0; l < (U32)w[JP2_WIN_END_LAYER]; ++l)
                for (U32 c = (U32)w[JP2_WIN_FIRST_COMP]; c < (U32)w[JP2_WIN_END_COMP]; ++c) {
                    const JP2_Resolution* pRes = resolutionAt(pTile, c, r);
                    for (U32 p = 0; pRes != nullptr && p < precinctsOf(pRes); ++p)
                        JP2_TRY(packetAt(pHandle, s32Tile, l, c, r, p));
                }
        return 0;
    };
    return finish(walk(), pu32Complete);
}

S32 JP2_Prog_Decomp_RPCL(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile)
{
    *pu32Complete = 0;
    const JP2_Tile* pTile = &pHandle->pImage->pTiles[s32Tile];
    const S32* w = pTile->as32Window;
    auto walk = [&]() -> S32 {
        for (U32 r = (U32)w[JP2_WIN_FIRST_RES]; r < (U32)w[JP2_WIN_END_RES]; ++r) {
            // Position walks run once per resolution here, each with its own count of precincts
            // still to visit. The minimum keeps the subtraction from wrapping when more positions
            // matched than there are precincts.
            U64 u64ToVisit = 0;
            for (U32 c = (U32)w[JP2_WIN_FIRST_COMP]; c < (U32)w[JP2_WIN_END_COMP]; ++c)
                if (const JP2_Resolution* pRes = resolutionAt(pTile, c, r))
                    u64ToVisit += precinctsOf(pRes) - std::min(pRes->u32Visited, precinctsOf(pRes));
            if (u64ToVisit == 0 || pTile->u32Y0 >= pTile->u32Y1)
                continue;
            JP2_TRY(walkPositions(pHandle, s32Tile, WALK_RPCL, r, &u64ToVisit));
        }
        return 0;
    };
    return finish(walk(), pu32Complete);
}

S32 JP2_Prog_Decomp_PCRL(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile)
{
    *pu32Complete = 0;
    const JP2_Tile* pTile = &pHandle->pImage->pTiles[s32Tile];
    const S32* w = pTile->as32Window;
    // One position walk covers the whole window, so the precincts are counted over its components
    // and resolutions together. The counters were cleared by setWindow.
    U64 u64ToVisit = 0;
    for (U32 c = (U32)w[JP2_WIN_FIRST_COMP]; c < (U32)w[JP2_WIN_END_COMP]; ++c)
        for (U32 r = (U32)w[JP2_WIN_FIRST_RES]; r < (U32)w[JP2_WIN_END_RES]; ++r)
            if (const JP2_Resolution* pRes = resolutionAt(pTile, c, r))
                u64ToVisit += precinctsOf(pRes);
    return finish(walkPositions(pHandle, s32Tile, WALK_PCRL, 0, &u64ToVisit), pu32Complete);
}

S32 JP2_Prog_Decomp_CPRL(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile)
{
    *pu32Complete = 0;
    const JP2_Tile* pTile = &pHandle->pImage->pTiles[s32Tile];
    const S32* w = pTile->as32Window;
    auto walk = [&]() -> S32 {
        for (U32 c = (U32)w[JP2_WIN_FIRST_COMP]; c < (U32)w[JP2_WIN_END_COMP]; ++c) {
            U64 u64ToVisit = 0;
            // The visit counters are cleared for every resolution of the component, but only those
            // inside the window are counted.
            for (U32 r = 0; r <= pTile->pComponents[c].u8Levels; ++r) {
                JP2_Resolution* pRes = resolutionAt(pTile, c, r);
                pRes->u32Visited = 0;
                if (r >= (U32)w[JP2_WIN_FIRST_RES] && r < (U32)w[JP2_WIN_END_RES])
                    u64ToVisit += precinctsOf(pRes);
            }
            if (u64ToVisit > 0)
                JP2_TRY(walkPositions(pHandle, s32Tile, WALK_CPRL, c, &u64ToVisit));
        }
        return 0;
    };
    return finish(walk(), pu32Complete);
}

namespace {

// Prepares the tile for one walk: clears the visit counters and sets the ranges from the current
// progression change, or from the whole tile when there is none left. End values are exclusive.
void setWindow(const JP2_Image* pImage, JP2_Tile* pTile)
{
    U32 u32Reconstructed = 0;
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        const JP2_Component* pComponent = &pTile->pComponents[c];
        u32Reconstructed = std::max<U32>(u32Reconstructed,
                                         std::min(pComponent->u8ReconstructedLevels, pComponent->u8Levels));
        JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pComponent);
        for (U32 r = 0; pRes != nullptr && r <= pComponent->u8Levels; ++r)
            pRes[r].u32Visited = 0;
    }
    const bool bChange = pTile->s32CurrentChange < pTile->s32Changes;
    const U8 u8Order = bChange ? pTile->pChanges[pTile->s32CurrentChange].u8Order : pTile->u8Order;
    // In these orders resolution is the outer loop, or the layer loop around it runs once, so
    // packets of unneeded resolutions come last and the walk can end before them. With 5 levels
    // and 2 to reconstruct, the end is 3 instead of 6. In the other orders such packets lie
    // between needed ones and must be read to find what follows.
    const bool bShort = u8Order == 1 || u8Order == 2 || (u8Order == 0 && pTile->u16Layers == 1);
    const U32 u32EndRes = bShort ? u32Reconstructed + 1 : pImage->u8MaxLevels + 1u;
    S32* w = pTile->as32Window;
    if (bChange) {
        const JP2_Progression_Change& e = pTile->pChanges[pTile->s32CurrentChange];
        w[JP2_WIN_FIRST_RES] = (S32)e.u32FirstResolution;
        w[JP2_WIN_END_RES] = (S32)std::min(e.u32EndResolution, u32EndRes);
        w[JP2_WIN_FIRST_COMP] = (S32)e.u32FirstComponent;
        w[JP2_WIN_END_COMP] = (S32)std::min<U32>(e.u32EndComponent, pImage->u16Csiz);
        // A change has no first layer in the window. The walk starts at layer 0 and relies on the
        // processed flags to pass over layers read earlier.
        w[JP2_WIN_END_LAYER] = (S32)std::min<U32>(e.u32EndLayer, pTile->u16Layers);
    } else {
        w[JP2_WIN_FIRST_RES] = 0;
        w[JP2_WIN_END_RES] = (S32)u32EndRes;
        w[JP2_WIN_FIRST_COMP] = 0;
        w[JP2_WIN_END_COMP] = pImage->u16Csiz;
        w[JP2_WIN_END_LAYER] = pTile->u16Layers;
    }
}

S32 walkWindow(JP2_Decomp* pHandle, S32 s32Tile, U8 u8Order, U32* pu32Complete)
{
    switch (u8Order) {
    case 0: return JP2_Prog_Decomp_LRCP(pHandle, pu32Complete, s32Tile);
    case 1: return JP2_Prog_Decomp_RLCP(pHandle, pu32Complete, s32Tile);
    case 2: return JP2_Prog_Decomp_RPCL(pHandle, pu32Complete, s32Tile);
    case 3: return JP2_Prog_Decomp_PCRL(pHandle, pu32Complete, s32Tile);
    case 4: return JP2_Prog_Decomp_CPRL(pHandle, pu32Complete, s32Tile);
    // An unknown order reads nothing and counts as incomplete, not as an error.
    default: *pu32Complete = 0; return 0;
    }
}

} // namespace

S32 JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(JP2_Decomp* pHandle, U64 u64Position, U64* pu64Next)
{
    *pu64Next = 0;
    JP2_Image* pImage = pHandle->pImage;
    S32 s32Tile = -1;
    U64 u64End = 0;
    if (JP2_Codestream_Read_Tile_Header(pImage, pHandle->pCache, pHandle->pMemory, &u64End, u64Position, &s32Tile) !=
        0)
        return 0;
    *pu64Next = u64End;
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    // The next position is already set, so an unwanted tile costs only its header.
    if (!pTile->u32Wanted)
        return 0;
    // Done at the tile's first tile-part; later ones carry on with the same structures and the
    // packets recorded in them.
    if (!pTile->u32Built) {
        JP2_TRY(JP2_Tile_Allocate_Resolution_to_Block_Arrays(pImage->pTiles, pHandle->pMemory, pImage, s32Tile));
        JP2_Dequant_Calculate_Step_Sizes(pImage, s32Tile);
    }
    for (;;) {
        setWindow(pImage, pTile);
        const bool bChange = pTile->s32CurrentChange < pTile->s32Changes;
        const U8 u8Order = bChange ? pTile->pChanges[pTile->s32CurrentChange].u8Order : pTile->u8Order;
        U32 u32Complete = 0;
        const S32 s32Result = walkWindow(pHandle, s32Tile, u8Order, &u32Complete);
        // Reported as success so that the remaining tile-parts are still read.
        if (s32Result != 0) {
            log_me("jp2: tile %d: packet refused (%d), rest of the tile-part skipped", (int)s32Tile, (int)s32Result);
            return 0;
        }
        if (u32Complete && (!bChange || pTile->s32CurrentChange + 1 >= pTile->s32Changes)) {
            // Every packet was walked; the tile is whole when the data of
            // the last one is there too.
            U8 u8 = 0;
            pTile->u32Complete = pTile->u64DataPosition == 0 ||
                                 JP2_Cache_Read_UChar(pHandle->pCache, pTile->u64DataPosition - 1, &u8) == 0;
        }
        // An incomplete walk leaves the current change in place, and the tile's next tile-part
        // resumes with it.
        if (!u32Complete || !bChange || pTile->s32CurrentChange + 1 >= pTile->s32Changes)
            return 0;
        ++pTile->s32CurrentChange;
    }
}

S32 JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(JP2_TLM_Marker_Array* pArray, U64 u64Position,
                                                            JP2_Decomp* pHandle)
{
    const JP2_Image* pImage = pHandle->pImage;
    for (U32 z = 0; z < pArray->u32Used; ++z) {
        const JP2_TLM_Record* pRecord = pArray->apRecords[z];
        for (U32 i = 0; pRecord != nullptr && i < pRecord->u32Entries; ++i) {
            if (pRecord->pu16Tiles[i] >= pImage->s32Tiles)
                return -19;
            if (pImage->pTiles[pRecord->pu16Tiles[i]].u32Wanted) {
                U64 u64Next = 0;
                JP2_TRY(JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, u64Position, &u64Next));
            }
            // The position advances by the TLM length and not by u64Next, which is what allows
            // unwanted tiles to be passed without reading their headers.
            u64Position += pRecord->pu32Lengths[i];
        }
    }
    return 0;
}

S32 JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(JP2_Decomp* pHandle, U64 u64Position)
{
    JP2_Image* pImage = pHandle->pImage;
    if (pImage->pTlm != nullptr && JP2_TLM_Marker_Array_Get_Num_Markers(pImage->pTlm) > 0) {
        if (JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(pImage->pTlm, u64Position, pHandle) == 0)
            return 0;
        // Read again in stream order from a clean state: what the lengths
        // led to is dropped.
        for (S32 t = 0; t < pImage->s32Tiles; ++t) {
            JP2_Tile* pTile = &pImage->pTiles[t];
            // A tile whose structures could not be freed is given up instead of being built again
            // over them.
            if (JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->pTiles, pHandle->pMemory, pImage, t) != 0)
                pTile->u32Wanted = 0;
            pTile->u8PptStarted = 0;
            pTile->u32CurrentPpt = 0;
            pTile->s32CurrentChange = 0;
            pTile->u32Complete = 0;
        }
        // The packed-header cursor of the image is shared by the tiles, so it has to go back to
        // the start with them.
        pImage->u32CurrentPpm = 0;
        pImage->u32NppmSegment = 0;
        pImage->u64NextNppm = 0;
    }
    for (U64 u64At = u64Position;;) {
        U64 u64Next = 0;
        // The result is left aside on purpose of the loop: u64Next alone decides whether to go on,
        // and it is already set when building a tile fails.
        JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, u64At, &u64Next);
        U16 u16 = 0;
        if (u64Next == 0 || JP2_Cache_Read_UShort(pHandle->pCache, u64Next, &u16) != 0 || u16 == JP2_EOC)
            return 0;
        u64At = u64Next;
    }
}
