// A folder of a fuzz target's own under /tmp or another parent (a unit root,
// or the place of its input file), removed with all it holds when the target
// exits, so that runs leave nothing behind. One folder per process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vt {

inline std::string& fuzzFolderPath()
{
    static std::string s_path;
    return s_path;
}

// <parent>/<prefix>-XXXXXX, made once; the process ends if it cannot be
// made.
inline const char* fuzzFolderIn(const char* parent, const char* prefix)
{
    std::string& path = fuzzFolderPath();
    if (!path.empty())
        return path.c_str();
    const std::string name = std::string(parent) + "/" + prefix + "-XXXXXX";
    std::vector<char> tmpl(name.begin(), name.end());
    tmpl.push_back('\0');
    if (mkdtemp(tmpl.data()) == nullptr)
        abort();
    path = tmpl.data();
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(fuzzFolderPath(), ec);
    });
    return path.c_str();
}

// /tmp/<prefix>-XXXXXX, made once.
inline const char* fuzzFolder(const char* prefix)
{
    return fuzzFolderIn("/tmp", prefix);
}

// The n bytes at p as the file at path; the process ends if they cannot be
// written (a target that cannot lay out its input tests nothing).
inline void fuzzWrite(const std::string& path, const void* p, size_t n)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || (n != 0 && fwrite(p, 1, n, f) != n))
        abort();
    fclose(f);
}

} // namespace vt
