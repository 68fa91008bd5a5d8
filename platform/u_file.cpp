// Device roots and file names (see the header).
#include "platform/u_file.h"

#include "kernel/h_memory.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// A new 127-byte buffer holding the host path of pcUnitPath, or null (logged)
// when that path needs more than 126 characters.
char* pcNewPath(const char* pcUnitPath)
{
    char acHost[1024];
    L_ROOT_pcResolve(pcUnitPath, acHost, sizeof acHost);
    const size_t n = strlen(acHost);
    // At most 126 characters pass, because the terminator takes the last of the 127 bytes. The
    // unit path has a limit of its own, so one too long for acHost is refused whatever length
    // arrived there.
    if (n >= U_FILE_PATH_BYTES || strlen(pcUnitPath) >= sizeof acHost - 1) {
        log_me("U_FILE: path of %zu characters refused: %.60s...", n, acHost);
        return nullptr;
    }
    char* p = static_cast<char*>(H_MEMORY_pvMalloc((U32)U_FILE_PATH_BYTES));
    memcpy(p, acHost, n + 1);
    return p;
}

} // namespace

// Builds the unit path first, then lets pcNewPath resolve and copy it. nUnit has to be 0 to 9 to
// give a digit: '0' + 10 is already ':'.
char* U_FILE_psCreateDeviceName(const char* pcDevice, S32 nUnit)
{
    if (pcDevice == nullptr)
        return nullptr;
    // The unit is one character, '0' + unit, as the device names have it.
    const char cUnit = (char)('0' + nUnit);
    char acPath[U_FILE_PATH_BYTES + 64];
    int n;
    if (strcmp(pcDevice, "mmc") == 0)
        n = snprintf(acPath, sizeof acPath, "/mnt/mmc%1c/", cUnit);
    else if (strcmp(pcDevice, "mvn") == 0 && nUnit == 0)
        n = snprintf(acPath, sizeof acPath, "/usr/vondrel/");
    else if (strcmp(pcDevice, "mvn") == 0)
        n = snprintf(acPath, sizeof acPath, "/usr/vondrel/data%1c/", cUnit);
    else
        n = snprintf(acPath, sizeof acPath, "/usr/vondrel/%s%1c/", pcDevice, cUnit);
    // snprintf returns the length the whole text would have had, so a name cut off in acPath is
    // caught as well.
    if (n < 0 || (size_t)n >= U_FILE_PATH_BYTES) {
        log_me("U_FILE: device name %.40s refused: too long", pcDevice);
        return nullptr;
    }
    return pcNewPath(acPath);
}

char* U_FILE_psComposeFileName(const char* pcPath, const char* pcName)
{
    if (pcPath == nullptr || pcName == nullptr)
        return nullptr;
    const size_t a = strlen(pcPath), b = strlen(pcName);
    // 126 characters and the terminator just fill acPath. pcNewPath applies the same limit to the
    // resolved path, so a join that passes here can still give null.
    if (a + b >= U_FILE_PATH_BYTES) {
        log_me("U_FILE: file name of %zu characters refused: %.60s...", a + b, pcPath);
        return nullptr;
    }
    char acPath[U_FILE_PATH_BYTES];
    memcpy(acPath, pcPath, a);
    memcpy(acPath + a, pcName, b + 1);
    return pcNewPath(acPath);
}

BOOLEAN U_FILE_bCheckExtension(const char* pcName, const char* pcExtension)
{
    if (pcName == nullptr || pcExtension == nullptr)
        return FALSE;
    const size_t n = strlen(pcExtension), l = strlen(pcName);
    // Room for the dot keeps the index l - n - 1 from going below zero. "a.txt" with "txt" has l =
    // 5 and n = 3, so the dot is looked for at index 1.
    if (n == 0 || l < n + 1)
        return FALSE;
    for (size_t i = 1; i <= n; ++i)
        if (toupper((unsigned char)pcName[l - i]) != toupper((unsigned char)pcExtension[n - i]))
            return FALSE;
    return pcName[l - n - 1] == '.' ? TRUE : FALSE;
}

void U_FILE_vAddExtension(char* pcName, const char* pcExtension, size_t nSize)
{
    if (pcName == nullptr || pcExtension == nullptr || nSize == 0)
        return;
    const size_t l = strnlen(pcName, nSize), n = strlen(pcExtension);
    // Counts name, dot, extension and terminator: "LOG" and "TXT" need 3 + 1 + 3 + 1 = 8 bytes.
    if (l + 1 + n + 1 > nSize) {
        log_me("U_FILE: no room for the extension %.16s in a buffer of %zu bytes", pcExtension, nSize);
        return;
    }
    pcName[l] = '.';
    memcpy(pcName + l + 1, pcExtension, n + 1);
}

void U_FILE_vIsolateFileName(const char* pcPath, char* pcName, size_t nSize)
{
    if (pcPath == nullptr || pcName == nullptr || nSize == 0)
        return;
    const char* slash = strrchr(pcPath, '/');
    const char* name = slash != nullptr ? slash + 1 : pcPath;
    size_t n = strlen(name);
    if (n >= nSize)
        n = nSize - 1;
    // memmove allows pcName to point into pcPath. A path ending in "/" leaves an empty name.
    memmove(pcName, name, n);
    pcName[n] = '\0';
}

void U_FILE_vMarkDeviceName(char* pcPath)
{
    if (pcPath == nullptr)
        return;
    // A host path under the unit root is cut in its unit part.
    const char* root = L_ROOT_pcGetRoot();
    const size_t r = strlen(root);
    char* p = pcPath;
    // The slash test keeps a root "/a" from matching "/ab/x". Only p moves on, so the root stays
    // in the result: "/a/mnt/mmc1/x" becomes "/a/mnt/mmc1".
    if (r != 0 && strncmp(pcPath, root, r) == 0 && pcPath[r] == '/')
        p = pcPath + r;
    if (p[0] != '/')
        return;
    if (strncmp(p + 1, "mnt", 3) != 0) {
        p[1] = '\0';
        return;
    }
    for (char* q = p + 1; *q != '\0'; ++q)
        if (isdigit((unsigned char)*q)) {
            q[1] = '\0';
            return;
        }
}
