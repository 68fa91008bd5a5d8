/*
 * Builds the unit's folder tree under a root directory and holds the small file helpers that tests
 * use on it. A root made here lies in the system's temporary folder and goes with its object,
 * while an adopted one carries owner_ -1 and stays. processRoot() chooses between the two once per
 * process and exports a root it made, so call it before the unit's code first reads its
 * environment.
 */
#include "testing/t_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vt {

TempRoot::TempRoot() : owner_((int)getpid())
{
    std::string tmpl = (fs::temp_directory_path() / "vondrel-root-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    root_ = made ? made : tmpl;
    for (const char* d : {"/usr/vondrel", "/tmp", "/dev", "/mnt", "/sys", "/etc", "/bin"})
        fs::create_directories(root_ + d);
}

TempRoot::TempRoot(const std::string& existing) : root_(existing), owner_(-1)
{
    std::error_code ec;
    for (const char* d : {"/usr/vondrel", "/tmp", "/dev", "/mnt", "/sys", "/etc", "/bin"})
        fs::create_directories(root_ + d, ec);
}

TempRoot::~TempRoot()
{
    // A forked child inherits owner_ but has another process id, and -1 matches no process, so
    // neither removes the folder.
    if (!keep && (int)getpid() == owner_) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

void TempRoot::exportEnv() const
{
    setenv("VONDREL_ROOT", root_.c_str(), 1);
    setenv("VONDREL_CWD", cwd().c_str(), 1);
}

const TempRoot& processRoot()
{
    static const std::unique_ptr<TempRoot> root = [] {
        const char* set = getenv("VONDREL_ROOT");
        // A variable that is set but empty counts as unset.
        if (set && *set)
            return std::make_unique<TempRoot>(std::string(set));
        auto made = std::make_unique<TempRoot>();
        made->exportEnv();
        return made;
    }();
    return *root;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that can't be opened reads as "", just like an empty one.
    ss << in.rdbuf();
    return ss.str();
}

bool writeFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return bool(out);
}

bool fileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

void makeDirs(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
}

} // namespace vt
