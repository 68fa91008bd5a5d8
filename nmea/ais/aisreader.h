// Reads the bit fields of an armoured AIS payload into a message object.
//
// Characters are de-armoured to six bits each ((c - 48) & 63 up to 'X',
// (c - 56) & 63 above; no character is refused) and bits count from 0, the
// most significant bit of the first character. Fields are read straight
// from the text with shifts and masks. Nothing is read past the payload's
// end, and the fill bits of the last character count as missing. A payload
// shorter than its layout gives each field it does not carry whole that
// field's "not available" value (a text ends at its last whole character),
// so a report cut short shows its missing course, heading or time as not
// received rather than as zeros; u32Field itself reads missing bits as 0.
#pragma once

#include "nmea/ais/aismessage.h"

#include "kernel/l_types.h"

constexpr U32 AIS_MIN_PAYLOAD_BITS = 40;

typedef struct tag_AIS_PAYLOAD {
    const char* pcText;
    U32 u32Bits; // bits that belong to the message
} AIS_PAYLOAD;

namespace AISReader {

// The payload of a text of u32Chars characters whose last u32FillBits bits
// are fill.
AIS_PAYLOAD Payload(const char* pcText, U32 u32Chars, U32 u32FillBits);
// The unsigned field of u32Width (1 to 32) bits at the offset.
U32 u32Field(const AIS_PAYLOAD& payload, U32 u32Offset, U32 u32Width);
// The two's-complement field.
S32 s32Field(const AIS_PAYLOAD& payload, U32 u32Offset, U32 u32Width);
// Up to u32Chars characters of six-bit text at the offset, stopping at the
// first '@'; pcOut holds u32Chars + 1 bytes and is always terminated.
void ReadText(const AIS_PAYLOAD& payload, U32 u32Offset, U32 u32Chars, char* pcOut);

// The message of a payload of type 1, 2, 3, 5, 9, 18, 19 or 24 in the
// program heap; null for any other type, a payload below 40 bits, or no
// free block.
AISMessage* ReadAISBlob(const AIS_PAYLOAD& payload);

} // namespace AISReader
