// Pictures, temporary folders and files for the toolkit and container tests.
#pragma once

#include "kernel/l_types.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tpgtest {

// A picture with detail in every tile: gradients and a checker of 8 pixels.
inline std::vector<U8> vPicture(S32 width, S32 height)
{
    std::vector<U8> p((size_t)width * height * 3);
    for (S32 y = 0; y < height; ++y)
        for (S32 x = 0; x < width; ++x) {
            U8* q = &p[((size_t)y * width + x) * 3];
            const bool bCheck = ((x / 8) ^ (y / 8)) & 1;
            q[0] = (U8)(x * 255 / (width > 1 ? width - 1 : 1));
            q[1] = (U8)(y * 255 / (height > 1 ? height - 1 : 1));
            q[2] = bCheck ? 200 : 40;
        }
    return p;
}

// A folder of the test's own under /tmp; one that could not be made is
// named all the same, so that writes into it fail and say so.
inline std::string sTempDir()
{
    char tmpl[] = "/tmp/iit_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d != nullptr ? d : "/tmp/iit_test_not_made";
}

// Removes a folder sTempDir made, and nothing else.
inline void vRemoveTempDir(const std::string& dir)
{
    if (dir.rfind("/tmp/iit_test_", 0) == 0)
        std::filesystem::remove_all(dir);
}

inline void vWriteFile(const std::string& path, const std::vector<U8>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

inline std::vector<U8> vReadFile(const std::string& path)
{
    std::vector<U8> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    U8 buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

inline U16 u16To565(const U8* rgb)
{
    return (U16)(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
}

inline S32 s32Le(const std::vector<U8>& b, size_t at)
{
    return (S32)((U32)b[at] | (U32)b[at + 1] << 8 | (U32)b[at + 2] << 16 | (U32)b[at + 3] << 24);
}

inline void vPutLe(std::vector<U8>& b, size_t at, S32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = (U8)((U32)v >> (8 * i));
}

} // namespace tpgtest
