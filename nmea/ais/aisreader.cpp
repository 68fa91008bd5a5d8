// The AIS payload reader (see the header). Bit offsets and widths are those
// of the ITU-R M.1371 report layouts.
#include "nmea/ais/aisreader.h"

#include <cstring>

namespace {

// Values a field takes when the payload ends before it: the field's own
// "not available" where it has one, else a value no conversion accepts.
constexpr S32 NA_STATUS = -1;
// An eight-bit field holding 1000 0000 also sign-extends to -128, so a missing rate of turn reads
// the same as one sent with that pattern.
constexpr S32 NA_ROT = -128;
constexpr S32 NA_SOG = 1023;
constexpr S32 NA_ACCURACY = -1;
// Positions count 1/10000 minute, 600000 to a degree: 181 x 600000 = 108600000, which still fits
// the signed 28-bit field.
constexpr S32 NA_LONGITUDE = 108600000; // 181 degrees
constexpr S32 NA_LATITUDE = 54600000;   // 91 degrees
constexpr S32 NA_COG = 3600;
constexpr S32 NA_HEADING = 511;
constexpr S32 NA_SECOND = 60;
constexpr S32 NA_ALTITUDE = 4095;
constexpr S32 NA_ETA = (24 << 6) | 60; // month 0, day 0, hour 24, minute 60
// IMO, ship type, dimension and draught: 0.

U32 u32Dearmour(char c)
{
    const U32 u32C = (U8)c;
    // '0' gives 0, 'W' (87) gives 39, '`' (96) gives 40 and 'w' (119) gives 63. A character below
    // '0' wraps in the unsigned subtraction, and the mask brings it back into 0..63.
    return (u32C <= 88 ? u32C - 48 : u32C - 56) & 63;
}

// A field that ends exactly at the payload's last bit still counts as carried: in a 168-bit type 1
// report the 19 bits from 149 are whole.
bool bCarried(const AIS_PAYLOAD& p, U32 u32Offset, U32 u32Width)
{
    return u32Offset + u32Width <= p.u32Bits;
}

// A field the payload carries whole, or s32Missing: a payload cut short
// must not turn its missing bits into values (zeros are a course, a
// heading, a second).
S32 s32Unsigned(const AIS_PAYLOAD& p, U32 u32Offset, U32 u32Width, S32 s32Missing)
{
    return bCarried(p, u32Offset, u32Width) ? (S32)AISReader::u32Field(p, u32Offset, u32Width) : s32Missing;
}

// The substitute is returned as it stands, without sign extension, so callers pass the final
// signed value and not a raw bit pattern.
S32 s32Signed(const AIS_PAYLOAD& p, U32 u32Offset, U32 u32Width, S32 s32Missing)
{
    return bCarried(p, u32Offset, u32Width) ? AISReader::s32Field(p, u32Offset, u32Width) : s32Missing;
}

// SOG, accuracy, position and COG: from bit 50 in types 1-3 and 9, from
// bit 46 in types 18 and 19.
template <class MSG> void ReadMovement(const AIS_PAYLOAD& p, U32 u32Sog, MSG* m)
{
    // The offsets are relative to the SOG field and the block is 78 bits long. From 50 it ends at
    // 128 and from 46 at 124, which is where the caller's next field starts.
    m->Sog = s32Unsigned(p, u32Sog, 10, NA_SOG);
    m->PosAccuracy = s32Unsigned(p, u32Sog + 10, 1, NA_ACCURACY);
    // Both halves of the position, or neither.
    const bool bPosition = bCarried(p, u32Sog + 11, 28 + 27);
    // With SOG at bit 50, the position needs 116 bits. A payload of 100 bits holds the longitude
    // whole, yet both coordinates become "not available", so no half position is passed on.
    m->Longitude = bPosition ? AISReader::s32Field(p, u32Sog + 11, 28) : NA_LONGITUDE;
    m->Latitude = bPosition ? AISReader::s32Field(p, u32Sog + 39, 27) : NA_LATITUDE;
    m->Cog = s32Unsigned(p, u32Sog + 66, 12, NA_COG);
}

// The class B position fields of types 18 and 19, to the time stamp.
template <class MSG> void ReadClassBPosition(const AIS_PAYLOAD& p, MSG* m)
{
    using namespace AISReader;
    // No substitute is needed for the MMSI: it ends at bit 38, and ReadAISBlob has already refused
    // payloads below 40 bits.
    m->MMSI = (S32)u32Field(p, 8, 30);
    m->Regional = (S32)u32Field(p, 38, 8);
    ReadMovement(p, 46, m);
    m->TrueHeading = s32Unsigned(p, 124, 9, NA_HEADING);
    m->TimeStamp = s32Unsigned(p, 133, 6, NA_SECOND);
}

void ReadClassAPositionReport(const AIS_PAYLOAD& p, AISClassAPositionReport* m)
{
    using namespace AISReader;
    m->MMSI = (S32)u32Field(p, 8, 30);
    m->NavStatus = s32Unsigned(p, 38, 4, NA_STATUS);
    m->Rot = s32Signed(p, 42, 8, NA_ROT);
    ReadMovement(p, 50, m);
    m->TrueHeading = s32Unsigned(p, 128, 9, NA_HEADING);
    m->TimeStamp = s32Unsigned(p, 137, 6, NA_SECOND);
    // From here on the fields have no "not available" value and read as 0 when the payload ends
    // early.
    m->RegionalApp = (S32)u32Field(p, 143, 4);
    m->Spare = (S32)u32Field(p, 147, 1);
    m->Raim = (S32)u32Field(p, 148, 1);
    m->CommState = (S32)u32Field(p, 149, 19);
}

void ReadClassAExtendedPositionReport(const AIS_PAYLOAD& p, AISClassAExtendedPositionReport* m)
{
    using namespace AISReader;
    m->MMSI = (S32)u32Field(p, 8, 30);
    m->AisVersion = (S32)u32Field(p, 38, 2);
    m->IMO = s32Unsigned(p, 40, 30, 0);
    // Seven characters take 42 bits, so the name starts at 112; its 20 characters end at 232,
    // where the ship type starts. The arrays hold one byte more than the count, for the
    // terminator.
    ReadText(p, 70, 7, m->CallSign);
    ReadText(p, 112, 20, m->Name);
    m->ShipType = s32Unsigned(p, 232, 8, 0);
    m->Dimension = s32Unsigned(p, 240, 30, 0);
    m->FixType = (S32)u32Field(p, 270, 4);
    m->Eta = s32Unsigned(p, 274, 20, NA_ETA);
    m->Draught = s32Unsigned(p, 294, 8, 0);
    ReadText(p, 302, 20, m->Destination);
    m->Dte = (S32)u32Field(p, 422, 1);
    m->Spare = (S32)u32Field(p, 423, 1);
}

void ReadAircraftPositionReport(const AIS_PAYLOAD& p, AISAircraftPositionReport* m)
{
    using namespace AISReader;
    m->MMSI = (S32)u32Field(p, 8, 30);
    m->Altitude = s32Unsigned(p, 38, 12, NA_ALTITUDE);
    ReadMovement(p, 50, m);
    m->TimeStamp = s32Unsigned(p, 128, 6, NA_SECOND);
    m->RegionalApp = (S32)u32Field(p, 134, 8);
    m->Dte = (S32)u32Field(p, 142, 1);
    // The spare field covers bits 143 to 145 and RAIM is bit 147; bit 146 is not read.
    m->Spare = (S32)u32Field(p, 143, 3);
    m->Raim = (S32)u32Field(p, 147, 1);
    m->CommState = (S32)u32Field(p, 148, 20);
}

void ReadClassBPositionReport(const AIS_PAYLOAD& p, AISClassBPositionReport* m)
{
    using namespace AISReader;
    ReadClassBPosition(p, m);
    m->ClassBFlags = (S32)u32Field(p, 139, 8);
    m->Raim = (S32)u32Field(p, 147, 1);
    m->CommState = (S32)u32Field(p, 148, 20);
}

void ReadClassBExtendedPositionReport(const AIS_PAYLOAD& p, AISClassBExtendedPositionReport* m)
{
    using namespace AISReader;
    // Fills everything up to bit 139; from there types 18 and 19 have different layouts.
    ReadClassBPosition(p, m);
    m->RegionalApp = (S32)u32Field(p, 139, 4);
    ReadText(p, 143, 20, m->Name);
    m->ShipType = s32Unsigned(p, 263, 8, 0);
    m->Dimension = s32Unsigned(p, 271, 30, 0);
    m->FixType = (S32)u32Field(p, 301, 4);
    m->Raim = (S32)u32Field(p, 305, 1);
    m->Dte = (S32)u32Field(p, 306, 1);
    m->Spare = (S32)u32Field(p, 307, 5);
}

// Message 24: part A carries the name, part B the ship type, the vendor
// id, the call sign and the dimension.
void ReadClassBStaticDataReport(const AIS_PAYLOAD& p, AISClassBExtendedPositionReport* m)
{
    using namespace AISReader;
    m->MMSI = (S32)u32Field(p, 8, 30);
    // Bits 38 and 39 are the last two that the 40-bit minimum guarantees, so the part number comes
    // from received bits.
    m->PartNumber = (S32)u32Field(p, 38, 2);
    if (m->PartNumber == 0) {
        ReadText(p, 40, 20, m->Name);
        // The ship type, call sign and dimension keep their initial zeros in part A, as the name
        // stays empty in part B. A consumer must look at PartNumber before using either set.
        return;
    }
    m->ShipType = s32Unsigned(p, 40, 8, 0);
    // The 42 bits from 48 to 89, between ship type and call sign, are skipped.
    ReadText(p, 90, 7, m->CallSign);
    m->Dimension = s32Unsigned(p, 132, 30, 0);
}

// A new message of the class, filled by its report reader.
template <class MSG>
AISMessage* pRead(const AIS_PAYLOAD& payload, S32 s32Type, void (*pfnRead)(const AIS_PAYLOAD&, MSG*))
{
    // MSG is deduced from the reader function, so the object allocated matches the layout that
    // fills it. Without a free block the null goes back to the caller, who otherwise owns the
    // message.
    MSG* m = AISMessage_pNew<MSG>();
    if (m != nullptr) {
        m->MessageType = s32Type;
        m->RepeatIndicator = (S32)AISReader::u32Field(payload, 6, 2);
        pfnRead(payload, m);
    }
    return m;
}

} // namespace

namespace AISReader {

// Only the pointer is kept, so the text must outlive the payload. A text of 71 characters with 2
// fill bits gives 424 bits, a whole type 5 report.
AIS_PAYLOAD Payload(const char* pcText, U32 u32Chars, U32 u32FillBits)
{
    const U32 u32All = u32Chars * AISMessage::SINGLE_CHAR_BIT;
    // Fill bits that reach or exceed the text's length give an empty payload instead of wrapping
    // to a huge bit count.
    return {pcText, u32FillBits < u32All ? u32All - u32FillBits : 0};
}

// Collects the field one character at a time, most significant bits first. The 30 bits at offset 8
// come as 4 bits of character 1, 6 each of characters 2 to 5, and 2 of character 6.
U32 u32Field(const AIS_PAYLOAD& payload, U32 u32Offset, U32 u32Width)
{
    U32 u32Value = 0;
    const U32 u32End = u32Offset + u32Width;
    for (U32 u32Pos = u32Offset; u32Pos < u32End;) {
        const U32 u32InChar = u32Pos % 6;
        U32 u32Take = 6 - u32InChar;
        if (u32Take > u32End - u32Pos)
            u32Take = u32End - u32Pos;
        U32 u32Chunk = 0;
        // A piece that starts past the end stays 0 but is still shifted in, so the bits already
        // read keep their place value.
        if (u32Pos < payload.u32Bits) {
            const U32 u32Six = u32Dearmour(payload.pcText[u32Pos / 6]);
            // Drops the bits right of the piece, then masks those left of it: for the last 2 bits
            // of that MMSI the shift is 4 and the mask 3.
            u32Chunk = (u32Six >> (6 - u32InChar - u32Take)) & ((1u << u32Take) - 1);
            // The payload may end inside this piece. With 40 bits and a 4-bit field at 38, two
            // bits are kept and the lower two cleared, whatever the character holds there.
            const U32 u32Kept = payload.u32Bits - u32Pos;
            if (u32Kept < u32Take)
                u32Chunk &= ~((1u << (u32Take - u32Kept)) - 1);
        }
        u32Value = (U32)(((U64)u32Value << u32Take) | u32Chunk);
        u32Pos += u32Take;
    }
    return u32Value;
}

S32 s32Field(const AIS_PAYLOAD& payload, U32 u32Offset, U32 u32Width)
{
    const U32 u32Raw = u32Field(payload, u32Offset, u32Width);
    // Width 32 needs no extension, and shifting 1u by 32 would be undefined. For 8 bits, 0x80
    // becomes 0xFFFFFF80, which is -128.
    if (u32Width < 32 && (u32Raw >> (u32Width - 1)) != 0)
        return (S32)(u32Raw | ~((1u << u32Width) - 1));
    return (S32)u32Raw;
}

void ReadText(const AIS_PAYLOAD& payload, U32 u32Offset, U32 u32Chars, char* pcOut)
{
    U32 i = 0;
    // Each character must be carried whole: 18 bits left give three characters, 17 give two.
    for (; i < u32Chars && bCarried(payload, u32Offset + i * 6, 6); ++i) {
        const U32 u32Six = u32Field(payload, u32Offset + i * 6, 6);
        if (u32Six == 0)
            break;
        // Codes 1 to 31 move up to 'A' through '_', while 32 to 63 are already the ASCII codes of
        // space through '?'.
        pcOut[i] = (char)(u32Six < 32 ? u32Six + 64 : u32Six);
    }
    pcOut[i] = '\0';
}

AISMessage* ReadAISBlob(const AIS_PAYLOAD& payload)
{
    // Forty bits cover the type, repeat indicator, MMSI and the part number of message 24, which
    // the report readers fetch without checking the length.
    if (payload.pcText == nullptr || payload.u32Bits < AIS_MIN_PAYLOAD_BITS)
        return nullptr;
    const S32 s32Type = (S32)u32Field(payload, 0, 6);
    switch (s32Type) {
    case 1:
    case 2:
    case 3:
        return pRead(payload, s32Type, ReadClassAPositionReport);
    case 5:
        return pRead(payload, s32Type, ReadClassAExtendedPositionReport);
    case 9:
        return pRead(payload, s32Type, ReadAircraftPositionReport);
    case 18:
        return pRead(payload, s32Type, ReadClassBPositionReport);
    case 19:
        return pRead(payload, s32Type, ReadClassBExtendedPositionReport);
    case 24:
        return pRead(payload, s32Type, ReadClassBStaticDataReport);
    // An unsupported type leaves before anything is allocated, so there is nothing to release.
    default:
        return nullptr;
    }
}

} // namespace AISReader
