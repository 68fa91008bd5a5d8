// Test helpers: AIS payloads built field by field at their bit offsets,
// armoured, and wrapped in VDM sentence bodies with their checksum.
#pragma once

#include "kernel/l_types.h"

#include <cstdio>
#include <string>
#include <vector>

namespace aistest {

class Payload {
public:
    explicit Payload(U32 u32Bits) : m_bits(u32Bits, 0) {}

    // Two's complement for negative values.
    Payload& set(U32 u32Offset, U32 u32Width, S64 s64Value)
    {
        for (U32 i = 0; i < u32Width; ++i)
            m_bits[u32Offset + i] = (U8)(((U64)s64Value >> (u32Width - 1 - i)) & 1);
        return *this;
    }
    // Six-bit text, '@'-padded to u32Chars.
    Payload& text(U32 u32Offset, U32 u32Chars, const std::string& s)
    {
        for (U32 i = 0; i < u32Chars; ++i) {
            const char c = i < s.size() ? s[i] : '@';
            set(u32Offset + 6 * i, 6, c >= 64 ? c - 64 : c);
        }
        return *this;
    }
    // The first u32Bits bits alone: a payload cut short.
    Payload cut(U32 u32Bits) const
    {
        Payload p(*this);
        p.m_bits.resize(u32Bits);
        return p;
    }
    // The armoured text; the fill bits of its last character.
    std::string armour(U32* pu32Fill = nullptr) const
    {
        std::vector<U8> bits = m_bits;
        const U32 u32Fill = (U32)((6 - bits.size() % 6) % 6);
        bits.resize(bits.size() + u32Fill, 0);
        std::string out;
        for (size_t k = 0; k < bits.size(); k += 6) {
            U32 v = 0;
            for (size_t i = 0; i < 6; ++i)
                v = (v << 1) | bits[k + i];
            out += (char)(v < 40 ? v + 48 : v + 56);
        }
        if (pu32Fill != nullptr)
            *pu32Fill = u32Fill;
        return out;
    }

private:
    std::vector<U8> m_bits;
};

// A class A position report (type 1-3) with every field available.
inline Payload classA(U32 u32Mmsi, U32 u32Type = 1)
{
    Payload p(168);
    p.set(0, 6, u32Type).set(8, 30, u32Mmsi).set(38, 4, 0).set(42, 8, 0).set(50, 10, 123).set(60, 1, 1);
    p.set(61, 28, 600000 * 20).set(89, 27, 600000 * 50).set(116, 12, 900).set(128, 9, 90).set(137, 6, 30);
    return p;
}

// A type 5 static and voyage report.
inline Payload type5(U32 u32Mmsi, const std::string& name)
{
    Payload p(424);
    p.set(0, 6, 5).set(8, 30, u32Mmsi).set(40, 30, 9074729).text(70, 7, "CALL").text(112, 20, name);
    p.set(232, 8, 70).set(240, 30, (100u << 21) | (20u << 12) | (10u << 6) | 5u);
    p.set(274, 4, 3).set(278, 5, 14).set(283, 5, 12).set(288, 6, 30).set(294, 8, 55).text(302, 20, "HAMBURG");
    return p;
}

// "AIVDM,count,number,seq,channel,payload,fill*hh" and CR LF.
inline std::string vdm(U32 u32Count, U32 u32Number, const std::string& seq, const std::string& channel,
                       const std::string& payload, const std::string& fill, const char* pcTalker = "AI")
{
    std::string body = std::string(pcTalker) + "VDM," + std::to_string(u32Count) + "," + std::to_string(u32Number) +
                       "," + seq + "," + channel + "," + payload + "," + fill;
    U8 x = 0;
    for (char c : body)
        x ^= (U8)c;
    char acSum[8];
    snprintf(acSum, sizeof acSum, "*%02X\r\n", x);
    return body + acSum;
}

// A single-sentence VDM of the payload.
inline std::string single(const Payload& p, const std::string& channel = "A")
{
    U32 u32Fill = 0;
    const std::string text = p.armour(&u32Fill);
    return vdm(1, 1, "", channel, text, std::to_string(u32Fill));
}

} // namespace aistest
