// The segment codec of the segmented-UDP transport (see the header).
#include "network/t_sudp.h"

namespace {

// Writes byte by byte, low byte first, so the order on the wire depends neither on the host's byte
// order nor on the alignment of p.
void vPutU32(U8* p, U32 v)
{
    p[0] = (U8)v;
    p[1] = (U8)(v >> 8);
    p[2] = (U8)(v >> 16);
    p[3] = (U8)(v >> 24);
}

U32 u32GetU32(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }

} // namespace

void T_SUDP_vPutHeader(U8* pu8Segment, const SUDP_SEGMENT_HEADER* pHeader)
{
    vPutU32(pu8Segment + 0, pHeader->messageSequenceNumber);
    vPutU32(pu8Segment + 4, pHeader->messagePartSequenceNumber);
    vPutU32(pu8Segment + 8, pHeader->messageTotalPartsCount);
    vPutU32(pu8Segment + 12, pHeader->messageTotalSize);
}

void T_SUDP_vGetHeader(const U8* pu8Segment, SUDP_SEGMENT_HEADER* pHeader)
{
    pHeader->messageSequenceNumber = u32GetU32(pu8Segment + 0);
    pHeader->messagePartSequenceNumber = u32GetU32(pu8Segment + 4);
    pHeader->messageTotalPartsCount = u32GetU32(pu8Segment + 8);
    pHeader->messageTotalSize = u32GetU32(pu8Segment + 12);
}

// Rounds up, in 64 bits because the sum can pass the U32 range: 1024 bytes give 1 part, 1025 give
// 2.
U32 T_SUDP_u32PartsOf(U32 u32Size) { return (U32)(((U64)u32Size + SUDP_PAYLOAD_BYTES - 1) / SUDP_PAYLOAD_BYTES); }

BOOLEAN T_SUDP_bHeaderFits(const SUDP_SEGMENT_HEADER* pHeader)
{
    const U32 parts = pHeader->messageTotalPartsCount;
    // Refuses a count of 0 before parts - 1 below could wrap around.
    if (parts < 1 || parts > SUDP_MAX_PARTS || pHeader->messagePartSequenceNumber >= parts)
        return FALSE;
    const U64 size = pHeader->messageTotalSize;
    // With 3 parts, 2049 to 3072 bytes pass; 2048 fails, since 2 parts would hold it.
    return (U64)(parts - 1) * SUDP_PAYLOAD_BYTES < size && size <= (U64)parts * SUDP_PAYLOAD_BYTES ? TRUE : FALSE;
}
