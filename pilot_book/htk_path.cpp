// Path helpers of the page toolkit.
#include "pilot_book/htk_path.h"

#include <cstring>

// Turns file URLs into local paths and back by plain text edits: a conversion first strips or adds
// the prefix into the caller's buffer and then swaps the slashes there, and the moves allow src
// and dst to be the same buffer.
ERRORCODE htk_removeProtocol(const char* src, char* dst)
{
    if (src == nullptr || dst == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    const size_t n = std::strlen(src);
    const char* p = n > 5 ? src + 5 : src + n;
    while (*p == '/') {
        ++p;
    }
    std::memmove(dst, p, std::strlen(p) + 1);
    return HTK_OK;
}

static void htk_replaceAll(char* s, char from, char to)
{
    for (; *s != '\0'; ++s) {
        if (*s == from) {
            *s = to;
        }
    }
}

ERRORCODE htk_convertToWindows(const char* src, char* dst)
{
    const ERRORCODE r = htk_removeProtocol(src, dst);
    if (r == HTK_OK) {
        htk_replaceAll(dst, '/', '\\');
    }
    return r;
}

ERRORCODE htk_addProtocol(const char* src, char* dst)
{
    if (src == nullptr || dst == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    const bool has = (src[0] == 'F' || src[0] == 'f') &&
                     (src[1] == 'I' || src[1] == 'i') && (src[2] == 'L' || src[2] == 'l') &&
                     (src[3] == 'E' || src[3] == 'e') && src[4] == ':';
    const size_t n = std::strlen(src);
    if (has) {
        std::memmove(dst, src, n + 1);
    } else {
        // The text moves up before the prefix is written, since src may be dst; dst needs
        // strlen(src) + 9 bytes.
        std::memmove(dst + 8, src, n + 1);
        std::memcpy(dst, "FILE:///", 8);
    }
    return HTK_OK;
}

ERRORCODE htk_convertToLibWWW(const char* src, char* dst)
{
    const ERRORCODE r = htk_addProtocol(src, dst);
    if (r == HTK_OK) {
        htk_replaceAll(dst, '\\', '/');
    }
    return r;
}

ERRORCODE htk_getFileName(const char* path, char* dst)
{
    if (path == nullptr || dst == nullptr) {
        return HTK_NULL_ARGUMENT;
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            // A path that ends in a slash gives an empty name.
            name = p + 1;
        }
    }
    std::memmove(dst, name, std::strlen(name) + 1);
    return HTK_OK;
}
