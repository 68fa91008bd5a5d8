// MQ decoder: state table, decoder objects and codeword-segment set-up.
#include "image_codecs/jp2_mq.h"

#include <algorithm>
#include <cstring>

// Table C.2 of the standard.
const U32 pulJP2_MQ_Qe[JP2_MQ_STATES] = {
    0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801, 0x3001, 0x2401,
    0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401, 0x3001, 0x2801, 0x2401, 0x2201,
    0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101, 0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1,
    0x0221, 0x0141, 0x0111, 0x0085, 0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};
// Next state after a more probable symbol; states 45 and 46 lead to themselves.
const S32 plJP2_MQ_Nmps[JP2_MQ_STATES] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16,
                                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                          33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
// Next state after a less probable symbol, generally one with a larger Qe; state 46 again stays
// put.
const S32 plJP2_MQ_Nlps[JP2_MQ_STATES] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14,
                                          15, 16, 17, 18, 19, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                          30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
// Marks states 0, 6 and 14, where a less probable symbol also flips which bit value counts as the
// more probable one.
const S32 plJP2_MQ_Switch[JP2_MQ_STATES] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Initial states of the 19 contexts (Table D.7), MPS 0.
const U8 AC_Init_I[JP2_MQ_CONTEXTS] = {3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 46};

namespace {

// Puts the saved bytes back at the old end and starts a segment there of
// the next length, cut at the data's end.
U8* startSegment(JP2_MQ_Decoder* p, S64* ps64BytesLeft)
{
    // Once the lengths run out the segment is empty, and the decoder then meets the 0xFF pair at
    // once.
    U32 u32Length = 0;
    if (p->pu32Cursor < p->pu32CursorEnd)
        u32Length = *p->pu32Cursor++;
    const S64 s64Before = *ps64BytesLeft;
    *ps64BytesLeft -= u32Length;
    U8* pu8Start = p->pu8SegmentEnd;
    pu8Start[0] = p->au8Saved[0];
    pu8Start[1] = p->au8Saved[1];
    // With 10 bytes left and a length of 16, 10 are taken and the counter drops to -6; later
    // segments then take 0. The end pointer thus never passes the data, and the bytes saved below
    // must be read only after the old ones are restored, since an empty segment ends where it
    // starts.
    const S64 s64Take = std::max<S64>(0, std::min<S64>(u32Length, s64Before));
    p->pu8SegmentEnd = pu8Start + s64Take;
    p->au8Saved[0] = p->pu8SegmentEnd[0];
    p->au8Saved[1] = p->pu8SegmentEnd[1];
    p->pu8SegmentEnd[0] = 0xFF;
    p->pu8SegmentEnd[1] = 0xFF;
    // A 0xFF closing the previous segment must not unstuff this one's
    // first byte.
    pu8Start[-1] = 0;
    return pu8Start;
}

// Loads the first two bytes complemented: 0x84 0x21 make C 0x7BDE00, and the shift by 7 gives
// 0x3DEF0000 with one bit left in CT. Contexts are left alone, so their adaptation carries over
// from segment to segment.
void startArithmetic(JP2_MQ_Decoder* p, S64* ps64BytesLeft)
{
    p->pu8Byte = startSegment(p, ps64BytesLeft);
    p->u32C = (U32)(p->pu8Byte[0] ^ 0xFF) << 16;
    JP2_MQ_Byte_In(p);
    p->u32C <<= 7;
    p->u32CT -= 7;
    p->u32A = 0x80000000u;
}

void startRaw(JP2_MQ_Decoder* p, S64* ps64BytesLeft)
{
    p->pu8Byte = startSegment(p, ps64BytesLeft);
    // Eight unread bits make the first raw read return the top bit of the first byte without
    // advancing.
    p->u32CT = 8;
}

} // namespace

// The links point into this same table, so it must stay at its address once built.
S32 JP2_MQ_Build_States_Look_Up_Table(JP2_MQ_Table* pTable)
{
    for (U32 i = 0; i < JP2_MQ_STATES; ++i) {
        for (U32 m = 0; m < 2; ++m) {
            JP2_MQ_State* s = &pTable->aStates[2 * i + m];
            s->u32Mps = m;
            s->u32Qe = pulJP2_MQ_Qe[i] << 16;
            s->pNmps = &pTable->aStates[2 * plJP2_MQ_Nmps[i] + m];
            // For state 6 with MPS 0 the switch is set, so the link goes to state 14 with MPS 1,
            // entry 29.
            s->pNlps = &pTable->aStates[2 * plJP2_MQ_Nlps[i] + (plJP2_MQ_Switch[i] ? 1 - m : m)];
        }
    }
    return 0;
}

// Keeps pointers to the code buffer and the lengths, so both must outlive the decoder, and the
// buffer is written to during decoding. No segment is started yet; that takes Init_J or a Prepare
// call.
S32 JP2_MQ_Decoder_New(JP2_MQ_Decoder** ppDecoder, JP2_Memory* pMemory, const JP2_MQ_Table* pTable, U8* pu8Code,
                       const U32* pu32Lengths, U32 u32Segments)
{
    auto* p = static_cast<JP2_MQ_Decoder*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_MQ_Decoder)));
    *ppDecoder = p;
    if (p == nullptr)
        return -1;
    memset(p, 0, sizeof(*p));
    p->pTable = pTable;
    JP2_MQ_Decoder_Reset_States(p, pTable);
    // Poses as an empty segment ending after the leading zero byte, with the bytes there saved, so
    // the first start restores them unchanged.
    p->pu8Byte = p->pu8SegmentEnd = pu8Code + 1;
    p->au8Saved[0] = pu8Code[1];
    p->au8Saved[1] = pu8Code[2];
    p->pu32Cursor = pu32Lengths;
    p->pu32CursorEnd = pu32Lengths + u32Segments;
    return 0;
}

S32 JP2_MQ_Decoder_Delete(JP2_MQ_Decoder** ppDecoder, JP2_Memory* pMemory)
{
    return JP2_Memory_Free(pMemory, ppDecoder);
}

void JP2_MQ_Decoder_Reset_States(JP2_MQ_Decoder* p, const JP2_MQ_Table* pTable)
{
    // Doubling the state number selects the half with MPS 0; the registers and byte position are
    // untouched.
    for (U32 i = 0; i < JP2_MQ_CONTEXTS; ++i)
        p->apContexts[i] = &pTable->aStates[2 * AC_Init_I[i]];
}

void JP2_MQ_Decoder_Init_J(JP2_MQ_Decoder* p, S64* ps64BytesLeft)
{
    startArithmetic(p, ps64BytesLeft);
}

// Call once per pass in order, as each start consumes a length. Pass 0 opens one segment for
// passes 0 to 9; then pass 10 opens a raw one shared with 11, 12 an arithmetic one, and 13 begins
// the cycle again.
S32 JP2_MQ_Decoder_Prepare_Bypass(JP2_MQ_Decoder* p, U32 k, S64* ps64BytesLeft)
{
    if (k == 0) {
        startArithmetic(p, ps64BytesLeft);
        return 0;
    }
    if (k < 10)
        return 0;
    switch ((k - 10) % 3) {
    case 0:
        startRaw(p, ps64BytesLeft);
        return 1;
    case 1:
        return 1;
    default:
        startArithmetic(p, ps64BytesLeft);
        return 0;
    }
}

S32 JP2_MQ_Decoder_Prepare_All_Term_Bypass(JP2_MQ_Decoder* p, U32 k, S64* ps64BytesLeft)
{
    // Every pass has its own segment here: 10 and 11 are raw, 12 is arithmetic, 13 and 14 raw, 15
    // arithmetic.
    if (k <= 9 || (k - 9) % 3 == 0) {
        startArithmetic(p, ps64BytesLeft);
        return 0;
    }
    startRaw(p, ps64BytesLeft);
    return 1;
}
