// vondrel-flash: the flasher that runs after the unit ended with exit
// status 20 or 21. It reads the update file's path from /tmp/up_fname.txt,
// checks the file's trailer as the unit does (long enough, a model, a
// version other than 0), and installs the file's body (all of it but the
// trailer) as /usr/vondrel/FIRMWARE.BIN: written to a temporary file,
// flushed to the disk and renamed over the old one, so that a flasher cut
// off at any moment leaves the old firmware or the new one, never a part.
// /tmp/up_fname.txt goes once the firmware is in place.
//
//   vondrel-flash          (unit paths under VONDREL_ROOT when it is set)
//
// Exit status 0 when installed, 1 when there was nothing to install or the
// file was refused, 2 when writing failed.
#include "media/u_mmc_trailer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string resolve(const std::string& unitPath)
{
    const char* root = getenv("VONDREL_ROOT");
    return root != nullptr && *root != '\0' && unitPath[0] == '/' ? std::string(root) + unitPath : unitPath;
}

bool readAll(const std::string& path, std::vector<unsigned char>& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    const bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

bool writeAll(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

bool syncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace

int main()
{
    const std::string nameFile = resolve("/tmp/up_fname.txt");
    std::vector<unsigned char> name;
    if (!readAll(nameFile, name) || name.empty()) {
        fprintf(stderr, "vondrel-flash: no update named in %s\n", nameFile.c_str());
        return 1;
    }
    const std::string unitPath(name.begin(), name.end());
    const std::string path = resolve(unitPath);
    std::vector<unsigned char> file;
    if (!readAll(path, file)) {
        fprintf(stderr, "vondrel-flash: cannot read %s\n", path.c_str());
        return 1;
    }
    MMC_UPDATE_TRAILER trailer{};
    if (file.size() >= MMC_UPDATE_TRAILER_BYTES)
        U_MMC_TRAILER_vRead(&file[file.size() - MMC_UPDATE_TRAILER_BYTES], MMC_UPDATE_TRAILER_BYTES, &trailer);
    if (const char* why = U_MMC_TRAILER_pcRefusal(file.size(), &trailer)) {
        fprintf(stderr, "vondrel-flash: %s refused: %s\n", unitPath.c_str(), why);
        return 1;
    }

    const std::string folder = resolve("/usr/vondrel");
    const std::string target = folder + "/FIRMWARE.BIN";
    const std::string temp = target + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror("vondrel-flash: open");
        return 2;
    }
    const bool written = writeAll(fd, file.data(), file.size() - MMC_UPDATE_TRAILER_BYTES) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temp.c_str(), target.c_str()) != 0 || !syncFolder(folder)) {
        perror("vondrel-flash: install");
        unlink(temp.c_str());
        return 2;
    }
    unlink(nameFile.c_str());
    printf("vondrel-flash: installed version %u.%03u from %s\n", trailer.u32Version / 1000, trailer.u32Version % 1000,
           unitPath.c_str());
    return 0;
}
