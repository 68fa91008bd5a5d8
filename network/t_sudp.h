// The segment of the segmented-UDP transport: one datagram of exactly 1040
// bytes, a 16-byte header of four unsigned 32-bit little-endian numbers
// (message number, part index, part count, total size) and 1024 payload
// bytes, of which the last segment of a message uses only what is left.
//
// The checks a receiver makes before it allocates or copies anything: a
// part count of 1 to 937 (937 x 1024 bytes is the largest block of the
// program heap), an index below it, and a total size that needs exactly
// that many parts.
#pragma once

#include "kernel/l_types.h"

constexpr U32 SUDP_HEADER_BYTES = 16;
constexpr U32 SUDP_PAYLOAD_BYTES = 1024;
constexpr U32 SUDP_SEGMENT_BYTES = SUDP_HEADER_BYTES + SUDP_PAYLOAD_BYTES;
constexpr U32 SUDP_MAX_PARTS = 937;

typedef struct tag_SUDP_SEGMENT_HEADER {
    U32 messageSequenceNumber;
    U32 messagePartSequenceNumber;
    U32 messageTotalPartsCount;
    U32 messageTotalSize;
} SUDP_SEGMENT_HEADER;

// Writes the header into the first 16 bytes of a segment.
void T_SUDP_vPutHeader(U8* pu8Segment, const SUDP_SEGMENT_HEADER* pHeader);
// Reads the header of a segment of at least 16 bytes.
void T_SUDP_vGetHeader(const U8* pu8Segment, SUDP_SEGMENT_HEADER* pHeader);
// Parts of a message of u32Size bytes (0 for an empty one).
U32 T_SUDP_u32PartsOf(U32 u32Size);
// TRUE when the header describes a segment a receiver can place.
BOOLEAN T_SUDP_bHeaderFits(const SUDP_SEGMENT_HEADER* pHeader);
