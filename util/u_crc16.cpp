// CRC-16, augmented form over 0x1021. The table entry i is i * x^16 modulo
// the polynomial, so one step shifts a whole byte through the register.
// Callers that want the standard CRC-16/XMODEM feed two zero bytes after
// the data (XMODEM does); the other users compare the raw register.
//
// Long buffers run sixteen bytes at a time. The augmented register is the
// direct-form register (byte XORed in at the top) two bytes behind: after
// the message M from register R it holds R x^(8n) + M modulo the
// polynomial, which is the direct form over all but the last two bytes
// from R x^16, with those two bytes added at the bottom. The direct form
// has no carry from one byte's data into the next byte's table index, so
// sixteen bytes go through sixteen tables at once.
//
// On processors with a carry-less multiply, buffers of some hundred bytes
// and more are folded instead. Sixteen bytes read as a polynomial A (first
// byte highest) followed by a block B are A x^128 + B, and modulo the
// polynomial that is A_hi (x^192 mod P) + A_lo (x^128 mod P) + B: two
// multiplies of 64 by 16 bits keep a 128-bit remainder that stays
// congruent to all bytes so far. Four remainders run side by side over
// 64-byte strides (x^576 and x^512), and are folded into one at the end.
// The direct form of that last remainder from register 0 is the direct
// form of everything it stands for.
#include "util/u_crc16.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#define U_CRC16_FOLD 1
#endif

namespace {

constexpr unsigned SLICES = 16;

using Table = std::array<U16, 256>;

constexpr Table makeTable()
{
    Table t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        t[i] = (U16)crc;
    }
    return t;
}

// Entry i of table k is i * x^(16 + 8k): byte k places from the end of a
// sixteen-byte block.
constexpr std::array<Table, SLICES> makeSlices()
{
    std::array<Table, SLICES> t{};
    t[0] = makeTable();
    for (unsigned k = 1; k < SLICES; ++k)
        for (unsigned i = 0; i < 256; ++i) {
            const U16 v = t[k - 1][i];
            t[k][i] = (U16)((v << 8) ^ t[0][v >> 8]);
        }
    return t;
}

constexpr std::array<Table, SLICES> s_CRCTab = makeSlices();
static_assert(s_CRCTab[0][1] == 0x1021);
static_assert(s_CRCTab[1][1] == 0x3331); // x^24 mod 0x11021

inline U16 u16Augmented(U8 u8Byte, U16 u16Crc)
{
    return (U16)(((u16Crc << 8) | u8Byte) ^ s_CRCTab[0][u16Crc >> 8]);
}

// x^n modulo the polynomial.
constexpr U16 u16XPow(unsigned n)
{
    unsigned r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x11021;
    }
    return (U16)r;
}
static_assert(u16XPow(16) == 0x1021);

#if U_CRC16_FOLD
constexpr size_t FOLD_MIN_BYTES = 128;

bool bCanFold(void)
{
    static const bool bHas = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return bHas;
}

// Sixteen bytes with the first at the top.
__attribute__((target("pclmul,ssse3"))) inline __m128i xBlock(const U8* p)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// a x^s + b, reduced to 128 bits, for k holding x^(s+64) mod P high and
// x^s mod P low.
__attribute__((target("pclmul,ssse3"))) inline __m128i xFold(__m128i a, __m128i k, __m128i b)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00)), b);
}

// The whole sixteen-byte blocks of the n bytes (n at least 64), from
// register d: the remainder's sixteen bytes, first byte highest, in pOut.
// p and n move past the blocks taken.
__attribute__((target("pclmul,ssse3"))) void vFold(U16 d, const U8*& p, size_t& n, U8* pOut)
{
    const __m128i k128 = _mm_set_epi64x((long long)u16XPow(192), (long long)u16XPow(128));
    const __m128i k512 = _mm_set_epi64x((long long)u16XPow(576), (long long)u16XPow(512));
    __m128i a0 = _mm_xor_si128(xBlock(p), _mm_set_epi64x((long long)((U64)d << 48), 0));
    __m128i a1 = xBlock(p + 16);
    __m128i a2 = xBlock(p + 32);
    __m128i a3 = xBlock(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        a0 = xFold(a0, k512, xBlock(p));
        a1 = xFold(a1, k512, xBlock(p + 16));
        a2 = xFold(a2, k512, xBlock(p + 32));
        a3 = xFold(a3, k512, xBlock(p + 48));
    }
    __m128i a = xFold(xFold(xFold(a0, k128, a1), k128, a2), k128, a3);
    for (; n >= 16; n -= 16, p += 16)
        a = xFold(a, k128, xBlock(p));
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm_shuffle_epi8(a, reverse));
}
#endif

// The direct form from register d over n bytes.
U16 u16Direct(U16 d, const U8* p, size_t n)
{
#if U_CRC16_FOLD
    if (n >= FOLD_MIN_BYTES && bCanFold()) {
        U8 au8Rest[16];
        vFold(d, p, n, au8Rest);
        d = u16Direct(0, au8Rest, sizeof au8Rest);
    }
#endif
    const Table* t = s_CRCTab.data();
    for (; n >= SLICES; n -= SLICES, p += SLICES)
        d = (U16)(t[15][p[0] ^ (d >> 8)] ^ t[14][p[1] ^ (d & 0xFF)] ^ t[13][p[2]] ^ t[12][p[3]] ^
                  t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
                  t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
    for (; n > 0; --n, ++p)
        d = (U16)((d << 8) ^ t[0][(d >> 8) ^ *p]);
    return d;
}

} // namespace

U16 U_CRC16_u16CrcByte(U8 u8Byte, U16 u16Crc)
{
    return u16Augmented(u8Byte, u16Crc);
}

void U_CRC16_vCrc16(U16* pCrc, const U8* pData, U16 u16Count, BOOLEAN bInitCrcFlag)
{
    U16 crc = bInitCrcFlag ? 0 : *pCrc;
    if (u16Count < SLICES + 2) {
        for (U16 i = 0; i < u16Count; ++i)
            crc = u16Augmented(pData[i], crc);
        *pCrc = crc;
        return;
    }
    const U16 start = u16Augmented(0, u16Augmented(0, crc)); // R x^16
    const U16 d = u16Direct(start, pData, (size_t)u16Count - 2);
    *pCrc = (U16)(d ^ (pData[u16Count - 2] << 8 | pData[u16Count - 1]));
}

void U_CRC16_vCrcU16HighLow(U16* pCrc, const U16* pValue, BOOLEAN bInitCrcFlag)
{
    U16 crc = bInitCrcFlag ? 0 : *pCrc;
    crc = u16Augmented((U8)(*pValue >> 8), crc);
    crc = u16Augmented((U8)(*pValue & 0xFF), crc);
    *pCrc = crc;
}
