// The MQ arithmetic decoder of the JPEG 2000 decoder's code-block passes.
//
// The state table (47 states, each with a half per MPS value) lives in the
// image record and is built once. A decoder is made per code-block over its
// code buffer: a zero byte, the block's bytes of every layer, two 0xFF
// bytes. Each codeword segment is started in turn; the two bytes at the
// segment's end are put aside and replaced by 0xFF 0xFF, so that reading
// past the segment meets a marker and is fed 1-bits, and they are put back
// when the next segment starts there. Raw (bypass) segments are read from
// the same byte pointer, most significant bit first.
//
// Registers follow the decoder of the standard's annex C: A and Qe are kept
// shifted left by 16, C holds the complement of the bytes read.
#pragma once

#include "image_codecs/jp2_memory.h"
#include "kernel/l_types.h"

constexpr U32 JP2_MQ_STATES = 47;
constexpr U32 JP2_MQ_CONTEXTS = 19;
constexpr U32 JP2_MQ_CTX_RUN = 0, JP2_MQ_CTX_UNIFORM = 18;

typedef struct tag_JP2_MQ_State {
    U32 u32Mps;
    U32 u32Qe; // Qe << 16
    const struct tag_JP2_MQ_State* pNmps;
    const struct tag_JP2_MQ_State* pNlps;
} JP2_MQ_State;

// Halves 2 * state + MPS.
typedef struct tag_JP2_MQ_Table {
    JP2_MQ_State aStates[2 * JP2_MQ_STATES];
} JP2_MQ_Table;

extern const U32 pulJP2_MQ_Qe[JP2_MQ_STATES];
extern const S32 plJP2_MQ_Nmps[JP2_MQ_STATES];
extern const S32 plJP2_MQ_Nlps[JP2_MQ_STATES];
extern const S32 plJP2_MQ_Switch[JP2_MQ_STATES];
extern const U8 AC_Init_I[JP2_MQ_CONTEXTS];

typedef struct tag_JP2_MQ_Decoder {
    U32 u32A;
    U32 u32C;
    U32 u32CT;
    U8* pu8Byte;       // arithmetic: last byte taken in; raw: the byte being read
    U8* pu8SegmentEnd; // just after the current segment
    U8 au8Saved[2];
    const U32* pu32Cursor;    // length of the next segment
    const U32* pu32CursorEnd; // no lengths from here on: segments of 0 bytes
    const JP2_MQ_Table* pTable;
    const JP2_MQ_State* apContexts[JP2_MQ_CONTEXTS];
} JP2_MQ_Decoder;

S32 JP2_MQ_Build_States_Look_Up_Table(JP2_MQ_Table* pTable);

// The decoder over pu8Code (see above), whose segment lengths are the
// u32Segments words at pu32Lengths. 0 or -1.
S32 JP2_MQ_Decoder_New(JP2_MQ_Decoder** ppDecoder, JP2_Memory* pMemory, const JP2_MQ_Table* pTable, U8* pu8Code,
                       const U32* pu32Lengths, U32 u32Segments);
S32 JP2_MQ_Decoder_Delete(JP2_MQ_Decoder** ppDecoder, JP2_Memory* pMemory);
void JP2_MQ_Decoder_Reset_States(JP2_MQ_Decoder* pDecoder, const JP2_MQ_Table* pTable);
// Starts the next segment as an arithmetic one. *ps64BytesLeft loses the
// segment's length and may go negative (the segment ran past the data).
void JP2_MQ_Decoder_Init_J(JP2_MQ_Decoder* pDecoder, S64* ps64BytesLeft);
// Segment set-up of pass k in the bypass mode without and with
// termination on each pass: 1 when the pass is raw, 0 when arithmetic.
S32 JP2_MQ_Decoder_Prepare_Bypass(JP2_MQ_Decoder* pDecoder, U32 k, S64* ps64BytesLeft);
S32 JP2_MQ_Decoder_Prepare_All_Term_Bypass(JP2_MQ_Decoder* pDecoder, U32 k, S64* ps64BytesLeft);

// BYTEIN of the standard.
inline void JP2_MQ_Byte_In(JP2_MQ_Decoder* p)
{
    if (p->pu8Byte[0] == 0xFF) {
        if (p->pu8Byte[1] > 0x8F) {
            p->u32CT = 8;
        } else {
            ++p->pu8Byte;
            p->u32C += 0xFE00u - ((U32)p->pu8Byte[0] << 9);
            p->u32CT = 7;
        }
    } else {
        ++p->pu8Byte;
        p->u32C += 0xFF00u - ((U32)p->pu8Byte[0] << 8);
        p->u32CT = 8;
    }
}

// One decision with context cx (DECODE with RENORMD).
inline U32 JP2_MQ_Decode(JP2_MQ_Decoder* p, U32 cx)
{
    const JP2_MQ_State* s = p->apContexts[cx];
    const U32 qe = s->u32Qe;
    p->u32A -= qe;
    U32 d;
    if (p->u32C < p->u32A) {
        if (p->u32A & 0x80000000u)
            return s->u32Mps;
        if (p->u32A < qe) {
            d = 1 - s->u32Mps;
            p->apContexts[cx] = s->pNlps;
        } else {
            d = s->u32Mps;
            p->apContexts[cx] = s->pNmps;
        }
    } else {
        p->u32C -= p->u32A;
        if (p->u32A < qe) {
            d = s->u32Mps;
            p->apContexts[cx] = s->pNmps;
        } else {
            d = 1 - s->u32Mps;
            p->apContexts[cx] = s->pNlps;
        }
        p->u32A = qe;
    }
    do {
        if (p->u32CT == 0)
            JP2_MQ_Byte_In(p);
        p->u32A <<= 1;
        p->u32C <<= 1;
        --p->u32CT;
    } while ((p->u32A & 0x80000000u) == 0);
    return d;
}

// One bit of a raw segment; at the segment's end marker, 1-bits.
inline U32 JP2_MQ_Raw_Bit(JP2_MQ_Decoder* p)
{
    if (p->u32CT == 0) {
        if (p->pu8Byte[0] == 0xFF) {
            if (p->pu8Byte[1] > 0x8F) {
                p->u32CT = 8;
            } else {
                ++p->pu8Byte;
                p->u32CT = 7;
            }
        } else {
            ++p->pu8Byte;
            p->u32CT = 8;
        }
    }
    --p->u32CT;
    return (U32)(p->pu8Byte[0] >> p->u32CT) & 1;
}
