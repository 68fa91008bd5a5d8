// The older cursor's readers and the readers over memory.
#include "chart_sdk/engine/chread.h"

#include "chart_sdk/engine/ch2read.h"

#include <cmath>
#include <cstring>

namespace {

CHARTCONTEXT2 sCursor(const CHART_CONTEXT* psContext)
{
    // The temporary cursor starts at the caller's Address, and what it reads reaches the caller
    // when Address is copied back.
    return CHARTCONTEXT2{psContext->ChartId, psContext->Address, CH2_READ_DIRECTORY};
}

// One read of the table through the newer cursor, the address written back.
template <class T, T (*pfnRead)(CHARTCONTEXT2*)>
T tThrough(CHART_CONTEXT* psContext)
{
    CHARTCONTEXT2 c = sCursor(psContext);
    const T v = pfnRead(&c);
    // A read that fails jumps to the task's recovery point and skips this line, so Address still
    // names the value that could not be read.
    psContext->Address = c.Address;
    return v;
}

// Lowest byte first, so 34 12 gives 0x1234. nBytes must be 1 to 4. The cast to U32 comes before
// the shift, so a high byte in position 3 does not land in an int's sign bit.
U32 u32Take(UCHAR** ppData, int nBytes)
{
    U32 v = 0;
    for (int i = 0; i < nBytes; ++i)
        v |= (U32)(*ppData)[i] << (8 * i);
    *ppData += nBytes;
    return v;
}

} // namespace

SINT ch_ReadByte(CHART_CONTEXT* psContext) { return tThrough<SINT, ch2_ReadByte>(psContext); }
SINT ch_ReadWord(CHART_CONTEXT* psContext) { return tThrough<SINT, ch2_ReadWord>(psContext); }
UINT32 ch_GetChUDblWord(CHART_CONTEXT* psContext) { return tThrough<UINT32, ch2_ReadLong>(psContext); }

SLONG ch_GetChSDblWord(CHART_CONTEXT* psContext)
{
    return (SLONG)ch_GetChUDblWord(psContext);
}

void ch_ReadBlock(CHART_CONTEXT* psContext, U32 u32NumberOfBytes, void* pDestination)
{
    CHARTCONTEXT2 c = sCursor(psContext);
    // The table's count is signed: a count it cannot take is read in parts.
    U8* p = (U8*)pDestination;
    // A count of 0 reads nothing. 0x90000000 goes as 0x40000000 twice and then 0x10000000, all on
    // one cursor, so the parts join.
    while (u32NumberOfBytes > 0) {
        const U32 n = u32NumberOfBytes > 0x40000000u ? 0x40000000u : u32NumberOfBytes;
        ch2_ReadBlock(p, (SINT)n, &c);
        p += n;
        u32NumberOfBytes -= n;
    }
    psContext->Address = c.Address;
}

SINT ch_ReadByteCache(UCHAR** ppData)
{
    // Narrowing to S8 makes 0xFF -1, where ch_ReadByte gives 255.
    return (SINT)(S8)u32Take(ppData, 1);
}

SINT ch_ReadWordCache(UCHAR** ppData)
{
    return (SINT)(S16)u32Take(ppData, 2);
}

UINT32 ch_GetChUDblWordCache(UCHAR** ppData)
{
    return u32Take(ppData, 4);
}

SLONG ch_GetChSDblWordCache(UCHAR** ppData)
{
    return (SLONG)u32Take(ppData, 4);
}

FLOAT ch_ReadFloatCache(UCHAR** ppData)
{
    const U32 bits = u32Take(ppData, 4);
    const bool bNegative = (bits >> 31) != 0;
    const int nExponent = (int)((bits >> 23) & 0xFF);
    const U32 u32Mantissa = bits & 0x7FFFFF;
    if (nExponent == 0)
        return 0.0;
    const int n = std::abs(nExponent - 127);
    // Exponent fields 96 to 158 pass. 95 and 255 give the marker, whatever the sign.
    if (n >= 32) {
        const U64 all = ~(U64)0;
        FLOAT f;
        std::memcpy(&f, &all, sizeof f);
        return f;
    }
    // The factor is 2^-23. 0x41480000 has exponent 130 and mantissa 0x480000: 1.5625 * 8 = 12.5.
    FLOAT f = 1.0 + u32Mantissa * 1.1920928955078125e-07;
    const FLOAT scale = (FLOAT)((U64)1 << n);
    f = nExponent >= 127 ? f * scale : f / scale;
    return bNegative ? -f : f;
}

BOOLEAN ch_bIsFloatMarker(FLOAT f)
{
    U64 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    // The bits are compared because a NaN is unequal even to itself.
    return bits == ~(U64)0 ? TRUE : FALSE;
}
