// Helpers of the link's tests: hex, little-endian writers, and AES from
// python3-cryptography as the independent side of every cipher check.
#pragma once

#include "kernel/l_types.h"

#include <cstdio>
#include <string>
#include <vector>

namespace st {

typedef std::vector<U8> Bytes;

inline std::string hex(const U8* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
inline std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

inline Bytes unhex(const std::string& s)
{
    Bytes b;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back((U8)std::stoul(s.substr(i, 2), nullptr, 16));
    return b;
}

// Field-by-field little-endian bytes, for golden payloads.
struct Le {
    Bytes b;
    Le& u8(U32 v) { b.push_back((U8)v); return *this; }
    Le& u16(U32 v) { return u8(v).u8(v >> 8); }
    Le& u32(U32 v) { return u16(v).u16(v >> 16); }
    Le& u64(U64 v) { return u32((U32)v).u32((U32)(v >> 32)); }
    Le& name(const char* s, int units)
    {
        int i = 0;
        for (; s[i] && i < units; ++i)
            u16((U8)s[i]);
        for (; i < units; ++i)
            u16(0);
        return *this;
    }
};

// Runs each request through python3-cryptography and returns one answer
// per request, in hex. Requests: "mix:SEED" (the 32-round key mixing of the
// link, written again from its description), "cbcenc:KEY:DATA",
// "cbcdec:KEY:DATA" (CBC from a zero vector), "ecb:KEY:BLOCK".
inline std::vector<std::string> python(const std::vector<std::string>& requests)
{
    static const char* script = R"PY(
import sys
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
def cbc(key, data, enc):
    c = Cipher(algorithms.AES(key), modes.CBC(bytes(16)))
    x = c.encryptor() if enc else c.decryptor()
    return x.update(data) + x.finalize()
for req in sys.argv[1:]:
    op, *args = req.split(':')
    a = [bytes.fromhex(v) for v in args]
    if op == 'mix':
        k = bytearray(a[0])
        for r in range(32):
            p, q = 9 + 7 * r, 44 + 21 * r
            for j in range(7):
                k[(p + j) % 32] ^= k[(q + 3 * j) % 32]
        out = bytes(k)
    elif op == 'cbcenc':
        out = cbc(a[0], a[1], True)
    elif op == 'cbcdec':
        out = cbc(a[0], a[1], False)
    elif op == 'ecb':
        e = Cipher(algorithms.AES(a[0]), modes.ECB()).encryptor()
        out = e.update(a[1]) + e.finalize()
    print(out.hex())
)PY";
    std::string cmd = "/usr/bin/python3 -c \"$(cat <<'EOF_PY'\n";
    cmd += script;
    cmd += "\nEOF_PY\n)\"";
    for (const std::string& r : requests)
        cmd += " " + r;
    std::vector<std::string> out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char line[8192];
    while (fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        out.push_back(s);
    }
    pclose(f);
    return out;
}

} // namespace st
