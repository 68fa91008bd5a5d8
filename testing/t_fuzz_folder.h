// A folder of a fuzz target's own under /tmp or another parent (a unit root,
// or the place of its input file), removed with all it holds when the target
// exits, so that runs leave nothing behind. One folder per process.
#pragma once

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

} // namespace vt
