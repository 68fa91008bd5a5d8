// The attribute reader (see the header).
//
// An attribute block comes from a card: every value is checked to lie
// within the block (and the feature's record) before a byte of it is read,
// so a block that lies about its values ends early instead of reading the
// next record as attributes.
#include "chart_sdk/engine/ch2attr.h"

#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2s57cd.h"

#include <cstring>

namespace {

// The attribute block being read.
struct AttrBlock {
    // Holds the read cursor; its Address moves forward as values are read or skipped.
    CHARTCONTEXT2 c;
    UINT32 end; // first address after the block

    // The first test guards the subtraction, which would wrap if the cursor were past the end. A
    // request for 0 bytes at the very end succeeds, so an empty string may close a block.
    bool bHas(U64 n) const { return c.Address <= end && (U64)end - c.Address >= n; }
};

AttrBlock ATTR_sBlock(const MAPCONTEXT2* m, const FEATURECONTEXT2* f, UINT32 from)
{
    // Summed in 64 bits, because a 32-bit address plus the length could wrap to a small number and
    // make the block look empty.
    U64 end = (U64)f->ulAddressOfStartOfAttributes + f->usLengthOfAttributeData;
    // A record end of 0 sets no limit. Otherwise the nearer of the two ends holds, so a length
    // that is too large cannot reach into the next record.
    if (f->ulAddressOfEndOfRecord != 0 && end > f->ulAddressOfEndOfRecord)
        end = f->ulAddressOfEndOfRecord;
    if (end > 0xFFFFFFFFu)
        end = 0xFFFFFFFFu;
    return {{m->sRecordContext.sChartContext.ChartId, from, CH2_READ_FEATURES}, (UINT32)end};
}

// The position bit of a feature's mask.
bool ATTR_bBitSet(const ATTRIBUTESPRESENT2& mask, int position)
{
    // Position 0 is the top bit of the first mask, and position 32 the top bit of the second: 63 -
    // 32 gives a shift of 31. Position 5 gives a shift of 26.
    if (position < 32)
        return ((mask.ulAttributeBitMask1 >> (31 - position)) & 1) != 0;
    return ((mask.ulAttributeBitMask2 >> (63 - position)) & 1) != 0;
}

// Compares the raw stored value, before any divisor is applied. The caller passes the two marker
// values, since they differ between storage types.
ERRORCODE ATTR_eSentinel(U64 v, U64 unknown, U64 notAvailable)
{
    if (v == unknown)
        return CH2_VALUE_UNKNOWN;
    if (v == notAvailable)
        return CH2_VALUE_NOT_AVAILABLE;
    return CH2_OK;
}

// Display controls per zoom level: an entry byte 255 repeats the level
// before; on the first level it gives an empty entry, and a feature whose
// lowest level lies above its highest has none.
bool ATTR_bDisplayControl(AttrBlock& b, const FEATURECONTEXT2* f, ATTRIBUTEINFO2* o)
{
    auto& dc = o->uAttributeValue.sDisplayControl;
    const SINT low = f->sFeatureRecordInfo.cMinZoomLevel;
    const SINT high = f->sFeatureRecordInfo.cMaxZoomLevel;
    // Zoom levels 3 to 6 give 4 entries. A lowest level of 5 with a highest of 3 gives -1, which
    // becomes 0.
    SINT n = high - low + 1;
    if (n < 0)
        n = 0;
    // Keeps the writes inside the fixed array of levels.
    if (n > CH2_DISPLAY_CONTROL_LEVELS)
        n = CH2_DISPLAY_CONTROL_LEVELS;
    dc.iNoInDisplayControl = 0;
    for (SINT i = 0; i < n; ++i) {
        ATTRIBUTEDSPCNT2* e = &dc.sForZoomLevel[i];
        if (!b.bHas(1))
            return false;
        const SINT first = ch2_ReadByte(&b.c);
        // A repeat takes one byte and a full entry five, so three levels stored as full, 255, 255
        // take 7 bytes.
        if (first == 255) {
            if (i == 0)
                *e = ATTRIBUTEDSPCNT2{};
            else
                *e = dc.sForZoomLevel[i - 1];
        } else {
            // The word and the two offset bytes that follow the entry's first byte.
            if (!b.bHas(4))
                return false;
            e->ucDirectionAlignmentAndJustification = (UCHAR)first;
            e->iSymbolSizeAndRotation = ch2_ReadWord(&b.c);
            // Offsets are signed bytes: 0xFE means -2.
            e->cOffsetX = (SCHAR)ch2_ReadByte(&b.c);
            e->cOffsetY = (SCHAR)ch2_ReadByte(&b.c);
        }
        // Raised only after a complete entry, so the count never includes a half-read level.
        dc.iNoInDisplayControl = i + 1;
    }
    return true;
}

// Decodes code `code` at the block's cursor. False when the value runs
// past the block (nothing is then known of it).
bool ATTR_bDecode(AttrBlock& b, const FEATURECONTEXT2* f, int code, ATTRIBUTEINFO2* o, ERRORCODE* pe)
{
    // Set before any test, so that an error answer still names the code. xp_load_attributes uses
    // it to store an entry that has no value.
    o->usAttributeCode = (UINT16)code;
    o->ucAttributeType = CH2_ATTR_TYPE_NONE;
    if (code == 0) {
        *pe = CH2_ERR_ATTRIBUTE_CODE;
        // True means only that the value did not run past the block; the error itself travels in
        // *pe. The cursor has not moved.
        return true;
    }
    const ATTRIBUTEENCODING2* row = ch2_GetAttributeRow(code);
    if (row == nullptr) {
        *pe = CH2_ERR_ATTRIBUTE_NOT_IN_TABLE;
        return true;
    }
    o->ucUnitOfMeasure = row->ucUnit;
    // A depth in chart units takes the feature's own unit when it has one; otherwise the unit from
    // the table stands.
    if (row->ucUnit == CH2_UNIT_CHART_DEPTH && f->ucUnitOfMeasure != 0)
        o->ucUnitOfMeasure = f->ucUnitOfMeasure;
    const S64 div = row->sDivisorOrTextBase;
    // A divisor of 10 turns raw 123 into 12.3 here and into 12 in the integer form below, which
    // drops the fraction. A divisor of 0 leaves the value unscaled in both.
    auto number = [div](double v) { return div != 0 ? v / (double)div : v; };
    auto integer = [div](S64 v) { return div > 0 ? v / div : v; };
    auto& v = o->uAttributeValue;
    ERRORCODE e = CH2_OK;
    switch (row->cStorageType) {
    case 'A':
    case 'S':
    case 'L': {
        if (!b.bHas(1))
            return false;
        const SINT n = ch2_ReadByte(&b.c);
        const bool list = row->cStorageType == 'L';
        o->ucAttributeType = list ? CH2_ATTR_TYPE_LIST : CH2_ATTR_TYPE_STRING;
        SINT* count = list ? &v.sList.iNoInList : &v.sString.iNoOfCharsInString;
        *count = 0;
        // A length byte of 255 or 254 is a marker and no characters follow it, so the count stays
        // 0 and the cursor is already at the next attribute.
        e = ATTR_eSentinel((U64)n, 255, 254);
        if (e != CH2_OK)
            break;
        // The whole length must lie in the block before the copy starts; a string is not cut short
        // to fit.
        if (!b.bHas((U64)n))
            return false;
        ch2_ReadBlock(list ? (void*)v.sList.ucAttributeListValue : (void*)v.sString.cString, n, &b.c);
        *count = n;
        break;
    }
    case 'B':
    case 'T': {
        if (!b.bHas(2))
            return false;
        const SINT w = ch2_ReadWord(&b.c);
        o->ucAttributeType = CH2_ATTR_TYPE_RESOURCE;
        v.ulResourceId = (ULONG)w;
        // Resource words use the small numbers 1 and 2 as markers, not the top of the range.
        e = ATTR_eSentinel((U64)w, 1, 2);
        break;
    }
    case 'D':
        o->ucAttributeType = CH2_ATTR_TYPE_DISPLAY_CONTROL;
        if (!ATTR_bDisplayControl(b, f, o))
            return false;
        break;
    case 'E': {
        if (!b.bHas(1))
            return false;
        const SINT x = ch2_ReadByte(&b.c);
        o->ucAttributeType = CH2_ATTR_TYPE_ENUM;
        v.ucEnum = (UCHAR)x;
        e = ATTR_eSentinel((U64)x, 255, 254);
        break;
    }
    case 'G': {
        if (!b.bHas(2))
            return false;
        const SINT w = ch2_ReadWord(&b.c);
        o->ucAttributeType = CH2_ATTR_TYPE_UNSIGNED16;
        v.ulUnsignedInteger = (ULONG)w;
        e = ATTR_eSentinel((U64)w, 1, 2);
        break;
    }
    case 'H':
    case 'J': {
        if (!b.bHas(2))
            return false;
        const SINT w = ch2_ReadWord(&b.c);
        o->ucAttributeType = CH2_ATTR_TYPE_FLOAT;
        // The scaled number is stored even when the raw word is a marker, so callers must look at
        // the result before they use fFloat.
        v.fFloat = number(w);
        // The two storage types differ only in their markers: 0x7FFF and 0x7FFE for H, 0xFFFF and
        // 0xFFFE for J.
        e = row->cStorageType == 'H' ? ATTR_eSentinel((U64)w, 0x7FFF, 0x7FFE) : ATTR_eSentinel((U64)w, 0xFFFF, 0xFFFE);
        break;
    }
    case 'O': {
        if (!b.bHas(2))
            return false;
        const SINT w = ch2_ReadWord(&b.c);
        o->ucAttributeType = CH2_ATTR_TYPE_UNSIGNED;
        v.ulUnsignedInteger = (ULONG)integer(w);
        e = ATTR_eSentinel((U64)w, 0xFFFF, 0xFFFE);
        break;
    }
    case 'N': {
        if (!b.bHas(2))
            return false;
        // The cast gives the word its sign, so 0xFFF6 becomes -10. This storage has no marker
        // values, and the result stays CH2_OK.
        const S16 w = (S16)ch2_ReadWord(&b.c);
        o->ucAttributeType = CH2_ATTR_TYPE_SIGNED;
        v.slSignedInteger = (SLONG)integer(w);
        break;
    }
    case 'I':
    case 'M': {
        if (!b.bHas(4))
            return false;
        // The unsigned copy serves the marker test and the signed one the value: raw 0xFFFFFFFF is
        // -1 and not a marker.
        const UINT32 raw = ch2_ReadLong(&b.c);
        const S32 x = (S32)raw;
        if (row->cStorageType == 'I') {
            o->ucAttributeType = CH2_ATTR_TYPE_SIGNED;
            v.slSignedInteger = (SLONG)integer(x);
        } else {
            o->ucAttributeType = CH2_ATTR_TYPE_FLOAT;
            v.fFloat = number(x);
        }
        e = ATTR_eSentinel(raw, 0x7FFFFFFF, 0x7FFFFFFE);
        break;
    }
    case 'K':
    case 'P': {
        if (!b.bHas(4))
            return false;
        const UINT32 x = ch2_ReadLong(&b.c);
        if (row->cStorageType == 'K') {
            o->ucAttributeType = CH2_ATTR_TYPE_FLOAT;
            v.fFloat = number(x);
        } else {
            o->ucAttributeType = CH2_ATTR_TYPE_UNSIGNED;
            v.ulUnsignedInteger = (ULONG)integer(x);
        }
        // These two types use the full unsigned range, so their markers sit at its top.
        e = ATTR_eSentinel(x, 0xFFFFFFFF, 0xFFFFFFFE);
        break;
    }
    default:
        e = CH2_ERR_ATTRIBUTE_CODE;
        break;
    }
    *pe = e;
    return true;
}

// Past one present attribute without decoding it: false when it runs past
// the block, *pe := CH2_ERR_ATTRIBUTE_CODE for a storage that cannot be
// skipped.
bool ATTR_bSkip(AttrBlock& b, const FEATURECONTEXT2* f, int code, ERRORCODE* pe)
{
    *pe = CH2_OK;
    // The sizes set below must match what ATTR_bDecode reads for the same storage letter. If they
    // differed, every later attribute would be read from the wrong address.
    U64 n = 0;
    switch (ch2_GetAttributeStorageType(code)) {
    case 'A':
    case 'L':
    case 'S': {
        if (!b.bHas(1))
            return false;
        const SINT count = ch2_ReadByte(&b.c);
        // The length byte has been passed by the read; a marker has nothing behind it.
        n = count >= 254 ? 0 : (U64)count;
        break;
    }
    case 'E':
        n = 1;
        break;
    case 'I':
    case 'K':
    case 'M':
    case 'P':
        n = 4;
        break;
    case 'B':
    case 'G':
    case 'H':
    case 'J':
    case 'N':
    case 'O':
    case 'T':
        n = 2;
        break;
    case 'D': {
        // Skipped entry by entry as it is decoded, so that both agree.
        ATTRIBUTEINFO2 scratch;
        // The decoded levels are thrown away; only the movement of the cursor matters.
        return ATTR_bDisplayControl(b, f, &scratch);
    }
    default:
        *pe = CH2_ERR_ATTRIBUTE_CODE;
        return true;
    }
    // Checked before the cursor moves, so it cannot pass the end of the block.
    if (!b.bHas(n))
        return false;
    b.c.Address += (UINT32)n;
    return true;
}

} // namespace

// Walks the feature's attributes one per call. The position and the address of the next value are
// kept in the feature context, so the same context must be passed from call to call, starting with
// bFirst 1.
ERRORCODE ch2_GetAttribute(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, ATTRIBUTEINFO2* psOut, SINT bFirst)
{
    FEATURECONTEXT2* f = psFeature;
    psOut->usAttributeCode = 0;
    psOut->ucAttributeType = CH2_ATTR_TYPE_NONE;
    if (bFirst == 1) {
        f->slCurrentAttributePosition = -1;
        f->ulAddressOfNextAttribute = f->ulAddressOfStartOfAttributes;
    }
    // Position -1 means before the first, and the loop's first step takes it to 0. Lower values
    // are raised to -1 so that no negative position reaches the mask test.
    SLONG p = f->slCurrentAttributePosition < -1 ? -1 : f->slCurrentAttributePosition;
    for (++p; p < CH2_ATTRIBUTE_LIST; ++p)
        if (ATTR_bBitSet(f->sAttributesPresentMask, p))
            break;
    if (p >= CH2_ATTRIBUTE_LIST) {
        // Parks the position past the list, so further calls without bFirst give the same answer
        // again.
        f->slCurrentAttributePosition = CH2_ATTRIBUTE_LIST;
        return CH2_NO_FURTHER_ATTRIBUTE;
    }
    f->slCurrentAttributePosition = p;
    // The mask holds positions, not codes. Which code a position stands for depends on the
    // feature's class.
    const int code = ch2_AttributeAtPositionForS57(f->sFeatureRecordInfo.ucS57Type, (unsigned)p);
    if (code == 0)
        return CH2_ERR_ATTRIBUTE_POSITION;
    // Reading starts at the next value, but the end of the block is still worked out from the
    // start of the attributes.
    AttrBlock b = ATTR_sBlock(psMap, f, f->ulAddressOfNextAttribute);
    ERRORCODE e = CH2_OK;
    if (!ATTR_bDecode(b, f, code, psOut, &e)) {
        // The block ends inside this value: nothing further can be read.
        f->slCurrentAttributePosition = CH2_ATTRIBUTE_LIST;
        // The decoder may have set the code and type before it ran out of bytes; they are cleared
        // so that no half-read attribute is reported.
        psOut->usAttributeCode = 0;
        psOut->ucAttributeType = CH2_ATTR_TYPE_NONE;
        return CH2_NO_FURTHER_ATTRIBUTE;
    }
    // Saved for the unknown and not-available answers as well, since their bytes have been read
    // and the next value lies behind them.
    f->ulAddressOfNextAttribute = b.c.Address;
    return e;
}

// Works with a cursor of its own and a const feature, so it can be called in the middle of a
// ch2_GetAttribute walk without disturbing it.
ERRORCODE ch2_GetSpecificAttribute(const MAPCONTEXT2* psMap, const FEATURECONTEXT2* psFeature,
                                   ATTRIBUTEINFO2* psOut, SINT iCode)
{
    const FEATURECONTEXT2* f = psFeature;
    psOut->usAttributeCode = 0;
    psOut->ucAttributeType = CH2_ATTR_TYPE_NONE;
    if (f->usLengthOfAttributeData == 0)
        return CH2_NO_ATTRIBUTES;
    const int cls = f->sFeatureRecordInfo.ucS57Type;
    const int wanted = ch2_PositionOfAttributeInList(cls, iCode);
    // Answered from the class list and the mask alone, before any attribute byte is read.
    if (wanted < 0 || !ATTR_bBitSet(f->sAttributesPresentMask, wanted))
        return CH2_NO_ATTRIBUTE;
    AttrBlock b = ATTR_sBlock(psMap, f, f->ulAddressOfStartOfAttributes);
    // Values lie one after another in position order with no index, so those in front must be
    // passed first. With bits 0, 2 and 5 set and 5 wanted, positions 0 and 2 are skipped and 5 is
    // decoded.
    for (int p = 0; p < CH2_ATTRIBUTE_LIST; ++p) {
        const int code = ch2_AttributeAtPositionForS57(cls, (unsigned)p);
        if (!ATTR_bBitSet(f->sAttributesPresentMask, p) || code == 0)
            continue;
        ERRORCODE e = CH2_OK;
        if (p == wanted) {
            if (!ATTR_bDecode(b, f, code, psOut, &e)) {
                psOut->usAttributeCode = 0;
                psOut->ucAttributeType = CH2_ATTR_TYPE_NONE;
                return CH2_ERR_ATTRIBUTE_NOT_IN_BLOCK;
            }
            return e;
        }
        if (!ATTR_bSkip(b, f, code, &e))
            return CH2_ERR_ATTRIBUTE_NOT_IN_BLOCK;
        // Without a known size for this value, the address of everything behind it is unknown, so
        // the search ends here.
        if (e != CH2_OK)
            return e;
    }
    return CH2_ERR_ATTRIBUTE_NOT_IN_BLOCK;
}

ERRORCODE ch2_DecodeAttributeDisplayControl(const ATTRIBUTEDSPCNT2* psDc, SINT* piA, SINT* piJustification,
                                            SINT* piHidden, SINT* piB, SINT* piSize, SINT* piRotation,
                                            SINT* piOffsetX, SINT* piOffsetY)
{
    // Example: 0xB3 gives justification 3 (bits 0 to 3), hidden 1 (bit 4), A 1 (bits 5 and 6) and
    // B 1 (bit 7). In the word, bits 0 to 8 are the rotation and bits 9 to 13 the size, so 0x0A5A
    // gives rotation 90 and size 5.
    const SINT first = psDc->ucDirectionAlignmentAndJustification;
    *piA = (first >> 5) & 3;
    *piJustification = first & 15;
    *piHidden = (first >> 4) & 1;
    *piB = (first >> 7) & 1;
    *piSize = (psDc->iSymbolSizeAndRotation >> 9) & 31;
    *piRotation = psDc->iSymbolSizeAndRotation & 0x1FF;
    *piOffsetX = psDc->cOffsetX;
    *piOffsetY = psDc->cOffsetY;
    return CH2_OK;
}
