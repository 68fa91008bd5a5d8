// The vector reader (see the header).
//
// The scale decoder divides no delta: a table gives each delta's whole
// pixels and remainder at the scale, and the remainders carry. That equals
// dividing the running stored offset by 2^s rounding down, point for point.
// Scales from a card or a caller beyond the tables' 6 are split with the
// same rule by arithmetic; shifts are kept within 30 so that none is
// undefined, and sums wrap in 32 bits as the screen integers do.
#include "chart_sdk/engine/ch2vect.h"

#include "chart_sdk/engine/ch2read.h"

#include <array>
#include <cstdint>

namespace {

constexpr SINT VECT_MAX_SHIFT = 30;

constexpr SINT VECT_iNibble(SINT v)
{
    return v <= 8 ? v : v - 16;
}

// d / 2^k rounded toward zero, and what remains; by shifts, as k varies
// with the scale and a division would cost more than the rest of a delta.
constexpr void VECT_vSplit(SINT d, SINT k, SINT* q, SINT* r)
{
    const SINT magnitude = (d < 0 ? -d : d) >> k;
    *q = d < 0 ? -magnitude : magnitude;
    *r = d - (SINT)((UINT32)*q << k);
}

struct DeltaTables {
    SCHAR medium[CH2_DELTA_LEVELS][256][2];
    SCHAR shortTab[CH2_DELTA_LEVELS][256][4];
};

constexpr DeltaTables VECT_tBuild()
{
    DeltaTables t{};
    for (SINT k = 0; k < CH2_DELTA_LEVELS; ++k) {
        for (SINT b = 0; b < 256; ++b) {
            SINT q = 0, r = 0;
            VECT_vSplit(b < 128 ? b : b - 256, k, &q, &r);
            t.medium[k][b][0] = (SCHAR)q;
            t.medium[k][b][1] = (SCHAR)r;
            SINT qx = 0, rx = 0, qy = 0, ry = 0;
            VECT_vSplit(VECT_iNibble(b >> 4), k, &qx, &rx);
            VECT_vSplit(VECT_iNibble(b & 15), k, &qy, &ry);
            t.shortTab[k][b][0] = (SCHAR)qx;
            t.shortTab[k][b][1] = (SCHAR)qy;
            t.shortTab[k][b][2] = (SCHAR)rx;
            t.shortTab[k][b][3] = (SCHAR)ry;
        }
    }
    return t;
}

constexpr DeltaTables VECT_TABLES = VECT_tBuild();

// What follows each opcode.
enum : UCHAR { OP_END, OP_ABSOLUTE, OP_BYTES, OP_BYTE_X, OP_BYTE_Y, OP_NIBBLES };

constexpr std::array<UCHAR, 256> VECT_tOpcodes()
{
    std::array<UCHAR, 256> t{};
    for (int b = 0; b < 256; ++b) {
        if (b == 0)
            t[b] = OP_END;
        else if (b == 0x88)
            t[b] = OP_ABSOLUTE;
        else if (b == 0x89)
            t[b] = OP_BYTES;
        else if ((b & 0xF0) == 0x80)
            t[b] = OP_BYTE_X;
        else if ((b & 0x0F) == 0x08)
            t[b] = OP_BYTE_Y;
        else
            t[b] = OP_NIBBLES;
    }
    return t;
}

constexpr std::array<UCHAR, 256> VECT_OPCODES = VECT_tOpcodes();

// Each opcode as the lent-bytes decoder takes it without a branch: the
// nibbles' deltas, which of the two following bytes stand for a delta
// instead, and how many bytes follow. The end and the absolute opcode are
// marked to be taken apart.
enum : UCHAR { VOP_DX_BYTE0 = 1, VOP_DY_BYTE0 = 2, VOP_DY_BYTE1 = 4, VOP_SPECIAL = 8 };

struct VECT_OP {
    SCHAR dx;
    SCHAR dy;
    UCHAR from;
    UCHAR len;
};

constexpr std::array<VECT_OP, 256> VECT_tOps()
{
    std::array<VECT_OP, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const SCHAR nx = (SCHAR)VECT_iNibble(b >> 4);
        const SCHAR ny = (SCHAR)VECT_iNibble(b & 15);
        switch (VECT_OPCODES[(size_t)b]) {
        case OP_END:
        case OP_ABSOLUTE:
            t[(size_t)b] = {0, 0, VOP_SPECIAL, 0};
            break;
        case OP_BYTES:
            t[(size_t)b] = {0, 0, VOP_DX_BYTE0 | VOP_DY_BYTE1, 2};
            break;
        case OP_BYTE_X:
            t[(size_t)b] = {0, ny, VOP_DX_BYTE0, 1};
            break;
        case OP_BYTE_Y:
            t[(size_t)b] = {nx, 0, VOP_DY_BYTE0, 1};
            break;
        default:
            t[(size_t)b] = {nx, ny, 0, 0};
            break;
        }
    }
    return t;
}

constexpr std::array<VECT_OP, 256> VECT_OPS = VECT_tOps();

SINT VECT_iAdd(SINT a, SINT b)
{
    return (SINT)((UINT32)a + (UINT32)b);
}

SINT VECT_iShiftUp(SINT v, SINT k)
{
    return (SINT)((UINT32)v << k);
}

// Offset of a stored coordinate from the view origin.
SINT VECT_iOffset(SINT stored, UINT32 origin)
{
    return (SINT)((UINT32)stored - origin);
}

// true when the buffer is full.
bool VECT_bAppend(MAPDATA2* b, SINT x, SINT y)
{
    b->iBuf[b->iCount] = x;
    b->iBuf[b->iCount + 1] = y;
    b->iCount += 2;
    return b->iCount >= 2 * CH2_MAX_BUFFER_POINTS;
}

SINT VECT_iScale(const MAPCONTEXT2* m)
{
    const SINT s = m->sChartView.iScaling;
    return s > VECT_MAX_SHIFT ? VECT_MAX_SHIFT : s < -VECT_MAX_SHIFT ? -VECT_MAX_SHIFT : s;
}

// Whole pixels and remainder of a delta at scale s.
inline void VECT_vMedium(SINT s, SINT b, SINT* q, SINT* r)
{
    if (s < CH2_DELTA_LEVELS) {
        *q = VECT_TABLES.medium[s][b][0];
        *r = VECT_TABLES.medium[s][b][1];
    } else {
        VECT_vSplit((SCHAR)b, s, q, r);
    }
}

inline void VECT_vShort(SINT s, SINT op, SINT* qx, SINT* rx, SINT* qy, SINT* ry)
{
    if (s < CH2_DELTA_LEVELS) {
        const SCHAR* e = VECT_TABLES.shortTab[s][op];
        *qx = e[0];
        *qy = e[1];
        *rx = e[2];
        *ry = e[3];
    } else {
        VECT_vSplit(VECT_iNibble(op >> 4), s, qx, rx);
        VECT_vSplit(VECT_iNibble(op & 15), s, qy, ry);
    }
}

// What the decoding of one opcode ended with.
enum class VECT_STEP { MORE, END, FULL };

// The longest opcode: the absolute one and its two words.
constexpr SINT VECT_LONGEST_OP = 5;

// Bytes through the installed readers, a call each.
struct VECT_READ_BYTES {
    CHARTCONTEXT2* c;
    SINT byte() { return ch2_ReadByte(c); }
    SINT word() { return ch2_ReadWord(c); }
};

// One opcode at scale s (0 or more) and what it adds to the buffer.
template <typename READ>
inline VECT_STEP VECT_eScaleOne(READ& r, MAPCONTEXT2* m, VECTORCONTEXT2* v, MAPDATA2* b, SINT s)
{
    const SINT one = 1 << s;
    const SINT op = r.byte();
    SINT qx = 0, rx = 0, qy = 0, ry = 0;
    const UCHAR kind = VECT_OPCODES[(size_t)op];
    // Two nibbles in one byte are by far the commonest delta: tested first,
    // it is a branch the processor learns rather than a jump through the
    // table.
    if (kind == OP_NIBBLES)
        VECT_vShort(s, op, &qx, &rx, &qy, &ry);
    else
        switch (kind) {
        case OP_END:
            v->iRemdX = 0;
            v->iRemdY = 0;
            return VECT_STEP::END;
        case OP_ABSOLUTE: {
            const SINT dx = VECT_iOffset(r.word(), m->sChartView.ulViewOrigX);
            const SINT dy = VECT_iOffset(r.word(), m->sChartView.ulViewOrigY);
            v->iRemdX = dx & (one - 1);
            v->iRemdY = dy & (one - 1);
            v->iAbsoluteX = dx >> s;
            v->iAbsoluteY = dy >> s;
            return VECT_bAppend(b, v->iAbsoluteX, v->iAbsoluteY) ? VECT_STEP::FULL : VECT_STEP::MORE;
        }
        case OP_BYTES:
            VECT_vMedium(s, r.byte(), &qx, &rx);
            VECT_vMedium(s, r.byte(), &qy, &ry);
            break;
        case OP_BYTE_X: {
            SINT unusedQ, unusedR;
            VECT_vMedium(s, r.byte(), &qx, &rx);
            VECT_vShort(s, op, &unusedQ, &unusedR, &qy, &ry);
            break;
        }
        case OP_BYTE_Y: {
            SINT unusedQ, unusedR;
            VECT_vShort(s, op, &qx, &rx, &unusedQ, &unusedR);
            VECT_vMedium(s, r.byte(), &qy, &ry);
            break;
        }
        default:
            VECT_vShort(s, op, &qx, &rx, &qy, &ry);
            break;
        }
    v->iRemdX += rx;
    if (v->iRemdX < 0) {
        v->iRemdX += one;
        --qx;
    } else if (v->iRemdX >= one) {
        v->iRemdX -= one;
        ++qx;
    }
    v->iRemdY += ry;
    if (v->iRemdY < 0) {
        v->iRemdY += one;
        --qy;
    } else if (v->iRemdY >= one) {
        v->iRemdY -= one;
        ++qy;
    }
    if (qx == 0 && qy == 0)
        return VECT_STEP::MORE;
    v->iAbsoluteX = VECT_iAdd(v->iAbsoluteX, qx);
    v->iAbsoluteY = VECT_iAdd(v->iAbsoluteY, qy);
    return VECT_bAppend(b, v->iAbsoluteX, v->iAbsoluteY) ? VECT_STEP::FULL : VECT_STEP::MORE;
}

// Opcodes from lent bytes at scale s (0 or more) until the element ends,
// the buffer fills or fewer than a longest opcode's bytes are left before
// pEnd. The running offset is kept whole, in 64 bits, and each point's
// pixel is that offset shifted down: what the remainders carried delta by
// delta come to, without a branch on each carry.
VECT_STEP VECT_eScaleLent(const UCHAR*& rp, const UCHAR* pLastStart, MAPCONTEXT2* m, VECTORCONTEXT2* v,
                          MAPDATA2* b, SINT s)
{
    const std::int64_t one = std::int64_t{1} << s;
    std::int64_t x = (std::int64_t)v->iAbsoluteX * one + v->iRemdX;
    std::int64_t y = (std::int64_t)v->iAbsoluteY * one + v->iRemdY;
    SINT px = v->iAbsoluteX, py = v->iAbsoluteY;
    SINT n = b->iCount;
    SINT* const buf = b->iBuf;
    const UCHAR* p = rp;
    VECT_STEP e = VECT_STEP::MORE;
    while (p <= pLastStart) {
        const SINT op = *p++;
        const VECT_OP o = VECT_OPS[(size_t)op];
        if (o.from & VOP_SPECIAL) {
            if (op == 0) {
                e = VECT_STEP::END;
                break;
            }
            x = VECT_iOffset(p[0] | p[1] << 8, m->sChartView.ulViewOrigX);
            y = VECT_iOffset(p[2] | p[3] << 8, m->sChartView.ulViewOrigY);
            p += 4;
            px = (SINT)(x >> s);
            py = (SINT)(y >> s);
            buf[n] = px;
            buf[n + 1] = py;
            n += 2;
            if (n >= 2 * CH2_MAX_BUFFER_POINTS) {
                e = VECT_STEP::FULL;
                break;
            }
            continue;
        }
        // A longest opcode's bytes are left after p, so both reads are in
        // the lent bytes whatever the opcode.
        const SINT b0 = (SCHAR)p[0];
        const SINT b1 = (SCHAR)p[1];
        p += o.len;
        x += o.dx + (b0 & -(SINT)(o.from & VOP_DX_BYTE0));
        y += o.dy + (b0 & -(SINT)((o.from >> 1) & 1)) + (b1 & -(SINT)((o.from >> 2) & 1));
        const SINT nx = (SINT)(x >> s);
        const SINT ny = (SINT)(y >> s);
        // The point is written whether or not it moved to another pixel,
        // and counted only when it did.
        const SINT moved = (nx != px) | (ny != py);
        buf[n] = nx;
        buf[n + 1] = ny;
        n += 2 * moved;
        px = nx;
        py = ny;
        if (n >= 2 * CH2_MAX_BUFFER_POINTS) {
            e = VECT_STEP::FULL;
            break;
        }
    }
    rp = p;
    b->iCount = n;
    v->iAbsoluteX = px;
    v->iAbsoluteY = py;
    if (e == VECT_STEP::END) {
        v->iRemdX = 0;
        v->iRemdY = 0;
    } else {
        v->iRemdX = (SINT)(x & (one - 1));
        v->iRemdY = (SINT)(y & (one - 1));
    }
    return e;
}

// Puts the start point of the element at the cursor on the screen.
void VECT_vStart(MAPCONTEXT2* m, VECTORCONTEXT2* v, MAPDATA2* b)
{
    CHARTCONTEXT2* c = &m->sRecordContext.sChartContext;
    const SINT s = VECT_iScale(m);
    const SINT dx = VECT_iOffset(ch2_ReadWord(c), m->sChartView.ulViewOrigX);
    const SINT dy = VECT_iOffset(ch2_ReadWord(c), m->sChartView.ulViewOrigY);
    if (s >= 0) {
        v->iRemdX = dx & ((1 << s) - 1);
        v->iRemdY = dy & ((1 << s) - 1);
        v->iAbsoluteX = dx >> s;
        v->iAbsoluteY = dy >> s;
    } else {
        v->iRemdX = 0;
        v->iRemdY = 0;
        v->iAbsoluteX = VECT_iShiftUp(dx, -s);
        v->iAbsoluteY = VECT_iShiftUp(dy, -s);
    }
    (void)VECT_bAppend(b, v->iAbsoluteX, v->iAbsoluteY);
}

ERRORCODE VECT_eDecode(MAPCONTEXT2* m, VECTORCONTEXT2* v, MAPDATA2* b)
{
    return VECT_iScale(m) >= 0 ? ch2_ScaleVector(m, v, b) : ch2_OverzoomVector(m, v, b);
}

// Reads the element word at ulAddressOfNextCOORDS and decodes the element.
ERRORCODE VECT_eElement(MAPCONTEXT2* m, VECTORCONTEXT2* v, MAPDATA2* b)
{
    CHARTCONTEXT2* c = &m->sRecordContext.sChartContext;
    c->Address = v->ulAddressOfNextCOORDS;
    c->ReadingType = CH2_READ_FEATURES;
    const UINT32 word = ch2_ReadLong(c);
    v->bIsHiddenLine = (word >> 30) & 1;
    v->ulCurrentAddressOfSpatialData = word & 0x3FFFFFFFu;
    v->ulAddressOfNextCOORDS = c->Address;
    c->Address = v->ulCurrentAddressOfSpatialData;
    c->ReadingType = CH2_READ_POINTS;
    VECT_vStart(m, v, b);
    return VECT_eDecode(m, v, b);
}

// After the decoder: a full buffer, or the element's end.
ERRORCODE VECT_eAfter(MAPCONTEXT2* m, LAYERCONTEXT2* l, VECTORCONTEXT2* v, ERRORCODE decoded)
{
    CHARTCONTEXT2* c = &m->sRecordContext.sChartContext;
    if (decoded == CH2_POINT_BUFFER_FULL) {
        l->usCurrentState = LAYERSTATE_BUFFER_FULL2;
        v->uiCurrentMemoryLocation = c->Address;
        return CH2_POINT_BUFFER_FULL;
    }
    ++v->ulCOORDSPointerCounter;
    if (v->ulCOORDSPointerCounter >= v->ulNumberOfPointerInTheCOORDS) {
        l->usCurrentState = LAYERSTATE_ENDOF_RECORD2;
        return CH2_OK;
    }
    l->usCurrentState = LAYERSTATE_BUFFER_RETURNED2;
    c->Address = v->ulAddressOfNextCOORDS;
    c->ReadingType = CH2_READ_FEATURES;
    return (ch2_ReadLong(c) & 0x80000000u) != 0 ? CH2_OK : CH2_ELEMENT_FINISHED;
}

ERRORCODE VECT_eGet(MAPCONTEXT2* m, LAYERCONTEXT2* l, const FEATURECONTEXT2* f, VECTORCONTEXT2* v, MAPDATA2* b,
                    bool bridge)
{
    b->iCount = 0;
    CHARTCONTEXT2* c = &m->sRecordContext.sChartContext;
    c->ChartId = m->sMapHeader.iChartDeviceId;
    switch (l->usCurrentState) {
    case LAYERSTATE_RETRIVED_FEATURE2: {
        c->Address = f->ulVectorOrRelationDataAddress;
        m->sRecordContext.ucNoOfBytesForLengthsWithinRecord = f->ucNoOfBytesForLengths;
        UINT32 n = ch2_ReadNumberOfLineSegments(m);
        if (bridge) {
            c->Address += 4 * n;
            n = ch2_ReadNumberOfLineSegments(m);
        }
        v->ulCOORDSPointerCounter = 0;
        v->ulNumberOfPointerInTheCOORDS = n;
        if (n == 0) {
            l->usCurrentState = LAYERSTATE_ENDOF_RECORD2;
            return CH2_OK;
        }
        v->ulAddressOfNextCOORDS = c->Address;
        return VECT_eAfter(m, l, v, VECT_eElement(m, v, b));
    }
    case LAYERSTATE_BUFFER_RETURNED2:
        return VECT_eAfter(m, l, v, VECT_eElement(m, v, b));
    case LAYERSTATE_BUFFER_FULL2:
        c->Address = v->uiCurrentMemoryLocation;
        c->ReadingType = CH2_READ_POINTS;
        (void)VECT_bAppend(b, v->iAbsoluteX, v->iAbsoluteY);
        return VECT_eAfter(m, l, v, VECT_eDecode(m, v, b));
    default:
        return CH2_OK;
    }
}

} // namespace

const SCHAR (&glMediumTab)[CH2_DELTA_LEVELS][256][2] = VECT_TABLES.medium;
const SCHAR (&glShortTab)[CH2_DELTA_LEVELS][256][4] = VECT_TABLES.shortTab;

ERRORCODE ch2_ScaleVector(MAPCONTEXT2* psMap, VECTORCONTEXT2* psVector, MAPDATA2* psBuffer)
{
    CHARTCONTEXT2* c = &psMap->sRecordContext.sChartContext;
    const SINT s = VECT_iScale(psMap);
    for (;;) {
        // Where the readers lend enough bytes for whole opcodes, they are
        // decoded straight from them; else one opcode is read byte by byte.
        SINT iLent = 0;
        const UCHAR* pLent = ch2_Peek(c, &iLent);
        VECT_STEP e = VECT_STEP::MORE;
        if (iLent >= VECT_LONGEST_OP) {
            const UCHAR* p = pLent;
            e = VECT_eScaleLent(p, pLent + (iLent - VECT_LONGEST_OP), psMap, psVector, psBuffer, s);
            c->Address += (UINT32)(p - pLent);
        } else {
            VECT_READ_BYTES r{c};
            e = VECT_eScaleOne(r, psMap, psVector, psBuffer, s);
        }
        if (e == VECT_STEP::END)
            return CH2_OK;
        if (e == VECT_STEP::FULL)
            return CH2_POINT_BUFFER_FULL;
    }
}

ERRORCODE ch2_OverzoomVector(MAPCONTEXT2* psMap, VECTORCONTEXT2* psVector, MAPDATA2* psBuffer)
{
    CHARTCONTEXT2* c = &psMap->sRecordContext.sChartContext;
    VECTORCONTEXT2* v = psVector;
    const SINT s = VECT_iScale(psMap);
    const SINT k = s < 0 ? -s : 0;
    for (;;) {
        const SINT op = ch2_ReadByte(c);
        SINT dx = 0, dy = 0, r = 0;
        switch (VECT_OPCODES[(size_t)op]) {
        case OP_END:
            return CH2_OK;
        case OP_ABSOLUTE:
            v->iAbsoluteX = VECT_iShiftUp(VECT_iOffset(ch2_ReadWord(c), psMap->sChartView.ulViewOrigX), k);
            v->iAbsoluteY = VECT_iShiftUp(VECT_iOffset(ch2_ReadWord(c), psMap->sChartView.ulViewOrigY), k);
            if (VECT_bAppend(psBuffer, v->iAbsoluteX, v->iAbsoluteY))
                return CH2_POINT_BUFFER_FULL;
            continue;
        case OP_BYTES:
            VECT_vMedium(0, ch2_ReadByte(c), &dx, &r);
            VECT_vMedium(0, ch2_ReadByte(c), &dy, &r);
            break;
        case OP_BYTE_X:
            VECT_vMedium(0, ch2_ReadByte(c), &dx, &r);
            dy = VECT_TABLES.shortTab[0][op][1];
            break;
        case OP_BYTE_Y:
            dx = VECT_TABLES.shortTab[0][op][0];
            VECT_vMedium(0, ch2_ReadByte(c), &dy, &r);
            break;
        default:
            dx = VECT_TABLES.shortTab[0][op][0];
            dy = VECT_TABLES.shortTab[0][op][1];
            break;
        }
        v->iAbsoluteX = VECT_iAdd(v->iAbsoluteX, VECT_iShiftUp(dx, k));
        v->iAbsoluteY = VECT_iAdd(v->iAbsoluteY, VECT_iShiftUp(dy, k));
        if (VECT_bAppend(psBuffer, v->iAbsoluteX, v->iAbsoluteY))
            return CH2_POINT_BUFFER_FULL;
    }
}

UINT32 ch2_ReadNumberOfLineSegments(MAPCONTEXT2* psMap)
{
    RECORDCONTEXT2* cur = &psMap->sRecordContext;
    CHARTCONTEXT2* c = &cur->sChartContext;
    c->ReadingType = CH2_READ_FEATURES;
    switch (cur->ucNoOfBytesForLengthsWithinRecord) {
    case 1:
        return (UINT32)ch2_ReadByte(c);
    case 2:
        return (UINT32)ch2_ReadWord(c);
    default:
        return ch2_ReadLong(c);
    }
}

ERRORCODE ch2_GetVector(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, const FEATURECONTEXT2* psFeature,
                        VECTORCONTEXT2* psVector, MAPDATA2* psBuffer)
{
    return VECT_eGet(psMap, psLayer, psFeature, psVector, psBuffer, false);
}

ERRORCODE ch2_GetVectorForBridge(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, const FEATURECONTEXT2* psFeature,
                                 VECTORCONTEXT2* psVector, MAPDATA2* psBuffer)
{
    return VECT_eGet(psMap, psLayer, psFeature, psVector, psBuffer, true);
}
