// The internal-flash service's script parser (see u_movinand_update.h):
// kept apart from the service so that its fuzz target needs only the
// partition allocator.
#include "kernel/h_memory.h"
#include "media/u_movinand_update.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Turns the text of a card script into a file name, a signature and a method. The file reader
// passes a block of bytes to the text parser, which cuts it into lines and tries each line against
// each key still without a value. Values come back as allocated copies, so the text parser frees
// whatever it does not hand to the caller.
const char* const s_apcKeys[] = {"FILE", "METHOD", "SIGNATURE"};

} // namespace

char* U_MOVINAND_psParseMovinandInfLine(const char* pLine, const char* pKey)
{
    if (pLine == nullptr || pKey == nullptr)
        return nullptr;
    const char* pcEq = strchr(pLine, '=');
    if (pcEq == nullptr)
        return nullptr;
    const char* k0 = pLine;
    const char* k1 = pcEq;
    while (k0 < k1 && isspace((unsigned char)*k0))
        ++k0;
    while (k1 > k0 && isspace((unsigned char)k1[-1]))
        --k1;
    // The key is a slice without its own NUL, so the lengths must agree before the characters are
    // compared. Otherwise "FIL=x" would pass for "FILE", as strncmp looks at only three
    // characters.
    if (k1 == k0 || (size_t)(k1 - k0) != strlen(pKey) || strncmp(k0, pKey, (size_t)(k1 - k0)) != 0)
        return nullptr;
    const char* v0 = pcEq + 1;
    const char* v1 = v0 + strlen(v0);
    while (v0 < v1 && isspace((unsigned char)*v0))
        ++v0;
    while (v1 > v0 && isspace((unsigned char)v1[-1]))
        --v1;
    if (v1 == v0)
        return nullptr;
    const size_t n = (size_t)(v1 - v0);
    char* p = static_cast<char*>(H_MEMORY_pvMalloc((U32)(n + 1)));
    memcpy(p, v0, n);
    p[n] = '\0';
    return p;
}

BOOLEAN U_MOVINAND_bParseMovinandInfText(const char* pcText, size_t szBytes, MOVINAND_INF_DATA* pInfData)
{
    if (pInfData == nullptr)
        return FALSE;
    pInfData->pFileName = nullptr;
    pInfData->pSignature = nullptr;
    pInfData->eMethod = MOVINAND_METHOD_UNDEFINED;
    if (pcText == nullptr || szBytes == 0)
        return FALSE;
    char ac[MOVINAND_INF_BYTES + 1] = {};
    memcpy(ac, pcText, std::min(szBytes, MOVINAND_INF_BYTES));
    const size_t szEnd = strlen(ac);

    char* apcLines[MOVINAND_INF_LINES];
    U32 nLines = 0;
    size_t at = 0;
    while (nLines < MOVINAND_INF_LINES) {
        apcLines[nLines++] = &ac[at];
        const size_t szLine = strcspn(&ac[at], "\r\n");
        if (at + szLine >= szEnd)
            break; // the last line
        at += szLine;
        // The whole CR/LF run is overwritten, so "\r\n" or blank lines between two entries use up
        // none of the ten line slots.
        while (ac[at] == '\r' || ac[at] == '\n')
            ac[at++] = '\0';
    }

    // Indexed like s_apcKeys: 0 is FILE, 1 METHOD, 2 SIGNATURE. The two orders must change
    // together.
    char* apcValues[3] = {nullptr, nullptr, nullptr};
    for (U32 i = 0; i < nLines; ++i)
        for (int k = 0; k < 3; ++k)
            if (apcValues[k] == nullptr)
                apcValues[k] = U_MOVINAND_psParseMovinandInfLine(apcLines[i], s_apcKeys[k]);

    MOVINAND_METHOD eMethod = MOVINAND_METHOD_UNDEFINED;
    if (apcValues[1] != nullptr) {
        if (strcasecmp(apcValues[1], "COPY") == 0)
            eMethod = MOVINAND_METHOD_COPY;
        else if (strcasecmp(apcValues[1], "COMPARE") == 0)
            eMethod = MOVINAND_METHOD_COMPARE;
        else if (strcasecmp(apcValues[1], "IMAGE") == 0)
            eMethod = MOVINAND_METHOD_IMAGE;
    }
    if (apcValues[0] == nullptr || apcValues[2] == nullptr || eMethod == MOVINAND_METHOD_UNDEFINED) {
        for (char* p : apcValues)
            if (p != nullptr)
                H_MEMORY_vFree(p);
        return FALSE;
    }
    // Only the enum value leaves this function, so the METHOD text is freed here even on success.
    H_MEMORY_vFree(apcValues[1]);
    pInfData->pFileName = apcValues[0];
    pInfData->pSignature = apcValues[2];
    pInfData->eMethod = eMethod;
    return TRUE;
}

BOOLEAN U_MOVINAND_bParseMovinandInf(const char* pMovinandInf, MOVINAND_INF_DATA* pInfData)
{
    if (pInfData != nullptr)
        *pInfData = MOVINAND_INF_DATA{nullptr, nullptr, MOVINAND_METHOD_UNDEFINED};
    FILE* f = pMovinandInf != nullptr ? fopen(pMovinandInf, "rb") : nullptr;
    if (f == nullptr)
        return FALSE;
    char ac[MOVINAND_INF_BYTES] = {};
    const size_t n = fread(ac, 1, sizeof ac, f);
    fclose(f);
    return U_MOVINAND_bParseMovinandInfText(ac, n, pInfData);
}
