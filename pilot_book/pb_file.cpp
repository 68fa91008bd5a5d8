// The page-file layer and the conversion between URLs and local paths.
#include "pilot_book/pb_file.h"

#include "kernel/h_memory.h"
#include "kernel/l_root.h"
#include "kernel/linux_fs.h"

#include <cstring>
#include <string>
#include <vector>

// Gives the page reader its heap, its file reads and its translation between URLs and local paths.
// Reads of all widths go through pb_read, which seeks to the kept offset, reads and stores the new
// position. HTWWWToLocal splits a URL, fills what it lacks from the base, removes the dot steps,
// refuses schemes that are not local and only then cuts the parameters. HTLocalToWWW goes the
// other way, and both return strings made by heapCopy, which the caller frees.
void* HTMemory_malloc(size_t size)
{
    return H_MEMORY_pvMalloc(static_cast<U32>(size));
}

void* HTMemory_calloc(size_t count, size_t size)
{
    return H_MEMORY_pvCalloc(static_cast<U32>(count), static_cast<U32>(size));
}

void HTMemory_free(void* p)
{
    if (p != nullptr) {
        H_MEMORY_vFree(p);
    }
}

// The record is cleared before anything can fail, so after a failed open fileid is null and later
// reads return nothing.
int pb_fileopen(const char* name, HT_FILE* file)
{
    if (file == nullptr) {
        return -1;
    }
    *file = HT_FILE{};
    if (name == nullptr) {
        return -1;
    }
    char path[512];
    FILE* f = std::fopen(L_ROOT_pcResolve(name, path, sizeof path), "rb");
    if (f == nullptr) {
        return -1;
    }
    const long pos = std::ftell(f);
    file->fileid = f;
    file->offset = pos < 0 ? 0 : static_cast<unsigned long>(pos);
    file->start = 1;
    file->end = static_cast<unsigned>(LS_feof(f));
    return 0;
}

int pb_fileclose(HT_FILE* file)
{
    if (file == nullptr || file->fileid == nullptr) {
        return -1;
    }
    const int r = LS_fclose(file->fileid);
    // Cleared even when the close failed, so a second close returns -1 and does not touch the
    // stream again.
    file->fileid = nullptr;
    return r == 0 ? 0 : -1;
}

// Reads at the kept offset and moves it on.
static size_t pb_read(HT_FILE* file, void* buffer, size_t size)
{
    if (file == nullptr || file->fileid == nullptr) {
        return 0;
    }
    FILE* f = file->fileid;
    size_t got = 0;
    // When the seek fails nothing is read and got stays 0; the typed readers then return the zeros
    // they started with.
    if (std::fseek(f, static_cast<long>(file->offset), SEEK_SET) == 0) {
        got = std::fread(buffer, 1, size, f);
    }
    const long pos = std::ftell(f);
    // A failed ftell keeps the old offset, so the next read starts at the same place again.
    file->offset = pos < 0 ? file->offset : static_cast<unsigned long>(pos);
    file->start = file->offset == 0 ? 1u : 0u;
    file->end = static_cast<unsigned>(LS_feof(f));
    return got;
}

U8 pb_readbyte(HT_FILE* file)
{
    U8 b[1] = {0};
    pb_read(file, b, 1);
    return b[0];
}

U16 pb_readword(HT_FILE* file)
{
    U8 b[2] = {0, 0};
    pb_read(file, b, 2);
    // The bytes 0x34, 0x12 give 0x1234; if only 0x34 is left in the file, the result is 0x0034.
    return static_cast<U16>(b[0] | (b[1] << 8));
}

U32 pb_readlong(HT_FILE* file)
{
    U8 b[4] = {0, 0, 0, 0};
    pb_read(file, b, 4);
    // Each byte is widened to U32 before its shift, as a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return static_cast<U32>(b[0]) | (static_cast<U32>(b[1]) << 8) | (static_cast<U32>(b[2]) << 16) |
           (static_cast<U32>(b[3]) << 24);
}

void pb_readblock(void* buffer, unsigned* size, HT_FILE* file)
{
    if (size == nullptr) {
        return;
    }
    if (buffer == nullptr) {
        *size = 0;
        return;
    }
    *size = static_cast<unsigned>(pb_read(file, buffer, *size));
}

// ---------------------------------------------------------------------------
// URLs

namespace {

// A URL in pieces. The path keeps any parameters, query or fragment, and hasHost tells "//" with
// an empty host from no host part at all.
struct Url {
    std::string scheme;
    bool hasHost = false;
    std::string host;
    std::string path;
};

bool isSchemeChar(char c, bool first)
{
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? alpha : (alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

Url splitUrl(const std::string& s)
{
    Url u;
    size_t i = 0;
    size_t colon = s.find(':');
    // A colon ends a scheme only if the text before it is a valid scheme name, so the colon in
    // "/a/b:c" stays in the path.
    if (colon != std::string::npos && colon > 0) {
        bool ok = true;
        for (size_t k = 0; k < colon && ok; ++k) {
            ok = isSchemeChar(s[k], k == 0);
        }
        if (ok) {
            u.scheme = s.substr(0, colon);
            i = colon + 1;
        }
    }
    if (s.compare(i, 2, "//") == 0) {
        u.hasHost = true;
        const size_t slash = s.find('/', i + 2);
        const size_t stop = slash == std::string::npos ? s.size() : slash;
        u.host = s.substr(i + 2, stop - i - 2);
        i = stop;
    }
    u.path = s.substr(i);
    return u;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Removes "./" steps and "dir/../" pairs; empty steps (as in "//mnt") stay.
std::string simplify(const std::string& path)
{
    // Split off the query or parameters: they are not steps.
    const size_t cut = path.find_first_of(";?#");
    const std::string head = path.substr(0, cut);
    const std::string tail = cut == std::string::npos ? std::string() : path.substr(cut);
    std::vector<std::string> steps;
    size_t p = 0;
    for (;;) {
        const size_t q = head.find('/', p);
        steps.push_back(head.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) {
            break;
        }
        p = q + 1;
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        const std::string& s = steps[i];
        if (s == ".") {
            // A dot step at the end still names a folder, so an empty step is added to keep the
            // closing slash: "a/b/.." becomes "a/".
            if (last) {
                out.emplace_back();
            }
            continue;
        }
        // A ".." stays when there is no named step before it to remove: "../x" is unchanged, while
        // "//mnt/a/../b" becomes "//mnt/b".
        if (s == ".." && !out.empty() && !out.back().empty() && out.back() != "..") {
            out.pop_back();
            if (last) {
                out.emplace_back();
            }
            continue;
        }
        out.push_back(s);
    }
    std::string r;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0) {
            r += '/';
        }
        r += out[i];
    }
    return r + tail;
}

// url resolved against base.
Url resolve(const std::string& url, const std::string& base)
{
    Url u = splitUrl(url);
    // A URL with its own scheme is complete and takes nothing from the base.
    if (!u.scheme.empty() || base.empty()) {
        return u;
    }
    const Url b = splitUrl(base);
    u.scheme = b.scheme;
    if (u.hasHost) {
        return u;
    }
    u.hasHost = b.hasHost;
    u.host = b.host;
    if (u.path.empty()) {
        u.path = b.path;
    } else if (u.path[0] != '/') {
        // The base loses what follows its last slash: "./6.pbp" against "//mnt/mmc1/x/5.pbp" gives
        // "//mnt/mmc1/x/./6.pbp", which simplify then shortens.
        const size_t slash = b.path.rfind('/');
        u.path = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + u.path;
    }
    return u;
}

char* heapCopy(const std::string& s)
{
    char* p = static_cast<char*>(HTMemory_malloc(s.size() + 1));
    if (p != nullptr) {
        std::memcpy(p, s.c_str(), s.size() + 1);
    }
    return p;
}

} // namespace

char* HTWWWToLocal(const char* url, const char* base, const HT_USER_PROFILE* profile)
{
    if (url == nullptr) {
        return nullptr;
    }
    Url u = resolve(url, base == nullptr ? "" : base);
    u.path = simplify(u.path);
    if (!u.scheme.empty() && !equalNoCase(u.scheme, "file") && !equalNoCase(u.scheme, "cache")) {
        return nullptr;
    }
    const bool foreign = !u.host.empty() && !equalNoCase(u.host, "localhost");
    // A foreign host is refused only when the profile gives a name to compare with; otherwise it
    // passes and becomes the "//host" start of the path below.
    if (foreign && profile != nullptr && profile->fqdn != nullptr && !equalNoCase(u.host, profile->fqdn)) {
        return nullptr;
    }
    size_t cut = u.path.find(';');
    if (cut == std::string::npos) {
        cut = u.path.find('?');
    }
    std::string path = u.path.substr(0, cut);
    // Drops one of the two leading slashes that a card path has as a URL: "//mnt/mmc1/x" becomes
    // "/mnt/mmc1/x".
    if (path.compare(0, 9, "//mnt/mmc") == 0) {
        path.erase(0, 1);
    } else if (foreign) {
        path = "//" + u.host + path;
    }
    return heapCopy(path);
}

char* HTLocalToWWW(const char* local, const char* access)
{
    if (local == nullptr || local[0] == '\0') {
        return nullptr;
    }
    std::string s = (access == nullptr || access[0] == '\0') ? "file" : access;
    s += ":///";
    for (const char* p = local; *p != '\0'; ++p) {
        s += *p == '\\' ? '/' : *p;
    }
    return heapCopy(s);
}
