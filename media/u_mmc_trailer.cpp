// The update file's trailer (see the header).
#include "media/u_mmc_trailer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Parses the NUL-separated entries of an update trailer into a record, then judges that record.
// The reader clears the record first, so absent or unusable input leaves both flags false, and the
// judge turns such a record into a reason text. Callers therefore read first and judge second,
// passing the whole file's length only to the judge.
void U_MMC_TRAILER_vRead(const U8* pu8Trailer, size_t szBytes, MMC_UPDATE_TRAILER* psTrailer)
{
    if (psTrailer == nullptr)
        return;
    *psTrailer = MMC_UPDATE_TRAILER{};
    if (pu8Trailer == nullptr)
        return;
    char ac[MMC_UPDATE_TRAILER_BYTES + 1];
    const size_t n = std::min(szBytes, MMC_UPDATE_TRAILER_BYTES);
    memcpy(ac, pu8Trailer, n);
    ac[n] = '\0';
    size_t at = 0;
    while (at < n && ac[at] != '\0') {
        const char* pcEntry = &ac[at];
        char acValue[64];
        if (!psTrailer->bModel && sscanf(pcEntry, "model=%63s", acValue) == 1) {
            psTrailer->bModel = TRUE;
            memcpy(psTrailer->acModel, acValue, sizeof acValue);
        } else if (!psTrailer->bVersion && sscanf(pcEntry, "version=%63s", acValue) == 1) {
            psTrailer->bVersion = TRUE;
            errno = 0;
            char* pcEnd = nullptr;
            const unsigned long ul = strtoul(acValue, &pcEnd, 10);
            // strtoul would wrap a negative number into a large positive one, so a leading '-' is
            // ruled out by hand. Trailing letters are tolerated: "7800b" still gives 7800.
            const bool bNumber = pcEnd != acValue && acValue[0] != '-' && errno == 0 && ul <= 0xFFFFFFFFul;
            psTrailer->u32Version = bNumber ? (U32)ul : 0;
        }
        at += strlen(pcEntry) + 1;
    }
}

const char* U_MMC_TRAILER_pcRefusal(U64 u64FileBytes, const MMC_UPDATE_TRAILER* psTrailer)
{
    if (u64FileBytes < MMC_UPDATE_TRAILER_BYTES || psTrailer == nullptr)
        return "too short for its trailer";
    if (!psTrailer->bModel)
        return "no model in its trailer";
    if (!psTrailer->bVersion || psTrailer->u32Version == 0)
        return "no version in its trailer";
    return nullptr;
}
