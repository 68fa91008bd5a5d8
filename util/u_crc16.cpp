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
#include "util/u_crc16.h"

#include <array>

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

// The direct form from register d over n bytes.
U16 u16Direct(U16 d, const U8* p, size_t n)
{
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
