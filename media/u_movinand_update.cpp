// The internal-flash service run from a card (see the header).
#include "media/u_movinand_update.h"

#include "chart/t_chart.h"
#include "graphics/g_bmp.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/lm_log.h"
#include "platform/u_file.h"
#include "platform/u_movinand.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "system/u_shutdown.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

// Runs the flash job a card's script asks for, from the first checks through the copy, compare or
// image loop to the closing screen. The service checks the script, the signature and the FILE path
// while it can still return; after the preparation it stays in control until a reset or power-off.
// The methods report through two texts under one mutex: a progress text that also wakes the view,
// and a result text that the service adds to the last progress text. Comparisons borrow the
// chart's drawing buffer, so the chart task must have ended before they run.
constexpr TASK CHART_TASK = 13;
constexpr TICKS PREPARED_WAIT_TICKS = 1000;
constexpr TICKS FINAL_SCREEN_TICKS = 10000;
constexpr size_t PATH_CHARS = U_FILE_PATH_BYTES - 1; // 126
constexpr U16 SCREEN_PIXEL = 0x2080;
constexpr U32 SECTOR_BYTES = 512;

// The main message is written by the card task and read by the view task.
std::mutex s_mMessages;
char s_cMvnMessage[MOVINAND_MESSAGE_BYTES]; // under s_mMessages
char s_cMvnSubMsg[MOVINAND_MESSAGE_BYTES];  // under s_mMessages
std::atomic<U_MOVINAND_MESSAGE_OBSERVER*> s_pfnObserver{nullptr};

// The comparison's halves of the chart drawing buffer, set while a
// directory comparison runs.
U8* s_pu8MoviNANDCompareBuffer1 = nullptr;
U8* s_pu8MoviNANDCompareBuffer2 = nullptr;
// The raw transfer buffer, taken once and kept.
U8* s_pu8RawBuffer = nullptr;

void vMain(const char* pcFormat, ...) __attribute__((format(printf, 1, 2)));
// Formats into a local buffer so the lock covers just the copy. The observer runs after the lock
// is released and may therefore call U_MOVINAND_vMessages, which takes the same non-recursive
// mutex. Text beyond 99 characters is cut.
void vMain(const char* pcFormat, ...)
{
    char ac[MOVINAND_MESSAGE_BYTES];
    va_list args;
    va_start(args, pcFormat);
    vsnprintf(ac, sizeof ac, pcFormat, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> guard(s_mMessages);
        memcpy(s_cMvnMessage, ac, sizeof ac);
    }
    if (U_MOVINAND_MESSAGE_OBSERVER* pfn = s_pfnObserver.load())
        pfn(ac);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void vResult(const char* pcFormat, ...) __attribute__((format(printf, 1, 2)));
// Unlike vMain this wakes nobody: the result reaches the screen only when the service puts it into
// its closing message.
void vResult(const char* pcFormat, ...)
{
    char ac[MOVINAND_MESSAGE_BYTES];
    va_list args;
    va_start(args, pcFormat);
    vsnprintf(ac, sizeof ac, pcFormat, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(s_mMessages);
    memcpy(s_cMvnSubMsg, ac, sizeof ac);
}

U8* pu8RawBuffer(void)
{
    // A failed allocation leaves the pointer null, so the next call tries again. Callers must
    // check for null.
    if (s_pu8RawBuffer == nullptr)
        s_pu8RawBuffer = reinterpret_cast<U8*>(H_MMU_pu32AllocateNonCachedArea(MOVINAND_CHUNK_BYTES));
    return s_pu8RawBuffer;
}

// Multiplying before dividing keeps the fraction in integer arithmetic: 1 of 3 MiB gives 33. The
// zero test prevents a division by zero.
int nPercent(U64 u64Done, U64 u64Size) { return u64Size == 0 ? 0 : (int)(u64Done * 100 / u64Size); }

bool bExists(const char* pcPath, bool* pbDirectory)
{
    // *pbDirectory is written only when stat succeeds, so callers initialise it themselves.
    struct stat st{};
    if (stat(pcPath, &st) != 0)
        return false;
    *pbDirectory = S_ISDIR(st.st_mode);
    return true;
}

U64 u64SizeOf(FILE* f)
{
    // A failed fstat and an empty file both give 0; callers cannot tell them apart.
    struct stat st{};
    return fstat(fileno(f), &st) == 0 && st.st_size > 0 ? (U64)st.st_size : 0;
}

// The whole signature file (at most 512 bytes) equals the text.
bool bSignatureEquals(const char* pcSigPath, const char* pcSignature, bool* pbOpened)
{
    FILE* f = pcSigPath != nullptr ? fopen(pcSigPath, "rb") : nullptr;
    *pbOpened = f != nullptr;
    if (f == nullptr)
        return false;
    // The extra zero byte terminates even a full 512-byte read for strcmp. The match is exact: a
    // line break at the file's end makes it differ from the script's trimmed value.
    char ac[MOVINAND_INF_BYTES + 1] = {};
    (void)fread(ac, 1, MOVINAND_INF_BYTES, f);
    fclose(f);
    return pcSignature != nullptr && strcmp(ac, pcSignature) == 0;
}

std::string sDeviceRoot(const char* pcDevice, int nUnit)
{
    char* pc = U_FILE_psCreateDeviceName(pcDevice, nUnit);
    std::string s = pc != nullptr ? pc : "";
    H_MEMORY_vFree(pc);
    return s;
}

// Both paths are taken by value because a slash is appended to them. Only the first directory is
// listed; the second is opened just to prove that it exists, so an entry found only there goes
// unnoticed. The first failure stops the walk at every level and leaves its own message.
bool bCompareDirectoryPaths(std::string dir1, std::string dir2, bool bRecursive)
{
    dir1 += "/";
    dir2 += "/";
    if (dir1.size() > PATH_CHARS || dir2.size() > PATH_CHARS) {
        vResult("Path too long %s", dir1.size() > PATH_CHARS ? dir1.c_str() : dir2.c_str());
        return false;
    }
    DIR* d1 = opendir(dir1.c_str());
    DIR* d2 = opendir(dir2.c_str());
    if (d1 == nullptr || d2 == nullptr) {
        vResult("Couldn't find directories %s %s", dir1.c_str(), dir2.c_str());
        if (d1 != nullptr)
            closedir(d1);
        if (d2 != nullptr)
            closedir(d2);
        return false;
    }
    closedir(d2);
    bool bOk = true;
    while (bOk) {
        const dirent* e = readdir(d1);
        if (e == nullptr)
            break;
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        const std::string p1 = dir1 + e->d_name, p2 = dir2 + e->d_name;
        if (p1.size() > PATH_CHARS || p2.size() > PATH_CHARS) {
            vResult("Path too long %s", p1.size() > PATH_CHARS ? p1.c_str() : p2.c_str());
            bOk = false;
            break;
        }
        bool bDirectory = false;
        if (!bExists(p1.c_str(), &bDirectory))
            continue; // gone meanwhile
        if (bDirectory) {
            // Without bRecursive a subdirectory is skipped and does not count as a difference.
            if (bRecursive)
                bOk = bCompareDirectoryPaths(p1, p2, true);
        } else {
            bOk = U_MOVINAND_bCompareFile(p1.c_str(), p2.c_str(), e->d_name) != FALSE;
        }
    }
    closedir(d1);
    return bOk;
}

// A FILE value with a ".." component names something outside the card: an
// IMAGE there would write over the unit's own files.
bool bLeavesTheCard(const char* pcFile)
{
    const std::string f = pcFile;
    for (size_t at = 0; at <= f.size();) {
        // Without another '/', find gives npos and min turns it into the text's end, which
        // finishes the loop. "a/../b" is cut into "a" and "..", and the second matches; "a..b" is
        // one component and does not.
        const size_t end = std::min(f.find('/', at), f.size());
        if (f.compare(at, end - at, "..") == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// The preparation for the update: the other tasks shut down, the chart
// task ended.
void vPrepare(void)
{
    vMain("Starting");
    H_DATABASE_bUpdateEverythingBoolean(FCID("SVL9"), TRUE, P_HIGHEST, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    U_VIEW_bRegisterLayer(U_MOVINAND_vDrawProgressScreen, COLOR_TEST9_PRIORITY, USED_BY_NONE, 0, FCID("SVL9"), TRUE,
                          nullptr, nullptr, nullptr);
    H_DATABASE_bUpdateValueU32(FCID("CVEW"), COLOR_TEST9_PRIORITY, P_HIGHEST);
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_UPDATING_CODE, P_NORMAL);
    // The zero ends the list of tasks to keep. The card task must be on it, as it is the one
    // running this code.
    FOURCHARID afcidKeep[] = {FCID("TMMC"), FCID("TVUE"), FCID("TDSP"), 0};
    U_SHUTDOWN_vShutdown(afcidKeep);
    // Its drawing buffer is the comparisons' from now on.
    L_TASK_Terminate(CHART_TASK);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    L_CLOCK_Sleep(PREPARED_WAIT_TICKS);
}

} // namespace

BOOLEAN U_MOVINAND_bCompareFile(const char* pFileName1, const char* pFileName2, const char* pBaseFileName)
{
    FILE* f1 = fopen(pFileName1, "rb");
    FILE* f2 = fopen(pFileName2, "rb");
    if (f1 == nullptr || f2 == nullptr) {
        vResult("Open file failed on compare %s", pBaseFileName);
        if (f1 != nullptr)
            fclose(f1);
        if (f2 != nullptr)
            fclose(f2);
        return FALSE;
    }
    const U64 u64Size = u64SizeOf(f1);
    if (u64Size != u64SizeOf(f2)) {
        vResult("File size mismatch on compare %s", pBaseFileName);
        fclose(f1);
        fclose(f2);
        return FALSE;
    }
    // Within a directory comparison both halves are already set. Called alone, the function takes
    // the chart buffer itself, with the second half starting 1 MiB in, so that buffer must hold 2
    // MiB.
    U8* pu8A = s_pu8MoviNANDCompareBuffer1 != nullptr ? s_pu8MoviNANDCompareBuffer1
                                                     : static_cast<U8*>(T_CHART_vpAlloc());
    U8* pu8B = s_pu8MoviNANDCompareBuffer2 != nullptr ? s_pu8MoviNANDCompareBuffer2 : pu8A + MOVINAND_CHUNK_BYTES;
    U64 u64Done = 0;
    if (u64Size == 0)
        vMain("Comparing %s to MoviNAND (%d%%)", pBaseFileName, 0);
    while (u64Done < u64Size) {
        vMain("Comparing %s to MoviNAND (%d%%)", pBaseFileName, nPercent(u64Done, u64Size));
        const size_t n = fread(pu8A, 1, MOVINAND_CHUNK_BYTES, f1);
        if (n == 0) {
            vResult("MMC Read failed on compare %s", pBaseFileName);
            break;
        }
        // Asks for exactly as many bytes as the first file gave, so the two stay aligned after a
        // short read.
        if (fread(pu8B, 1, n, f2) < n) {
            vResult("MoviNAND Read failed on compare %s", pBaseFileName);
            break;
        }
        if (memcmp(pu8A, pu8B, n) != 0) {
            vResult("File data mismatch on compare %s", pBaseFileName);
            break;
        }
        u64Done += n;
    }
    if (u64Size != 0)
        vMain("Comparing %s to MoviNAND (%d%%)", pBaseFileName, nPercent(u64Done, u64Size));
    fclose(f1);
    fclose(f2);
    // Each break leaves u64Done below the size, so the count alone decides. Two empty files skip
    // the loop and compare equal, 0 against 0.
    return u64Done == u64Size ? TRUE : FALSE;
}

BOOLEAN U_MOVINAND_bCompareDirectory(const char* pDirName1, const char* pDirName2, BOOLEAN bRecursive)
{
    if (pDirName1 == nullptr || pDirName2 == nullptr)
        return FALSE;
    return bCompareDirectoryPaths(pDirName1, pDirName2, bRecursive != FALSE) ? TRUE : FALSE;
}

BOOLEAN U_MOVINAND_bCompareDirectoryToMovinand(const char* pMmcDirName, const char* pSignature,
                                               const char* pMovinandSig)
{
    // The success text is set first and any later failure overwrites it, so this call must stay
    // ahead of the comparison.
    vResult("Directory %s was compared successfully", pMmcDirName);
    U8* pu8Chart = static_cast<U8*>(T_CHART_vpAlloc());
    s_pu8MoviNANDCompareBuffer1 = pu8Chart;
    s_pu8MoviNANDCompareBuffer2 = pu8Chart + MOVINAND_CHUNK_BYTES;
    std::string flash = sDeviceRoot("mvn", 0);
    // The directory walk appends its own slash, so the root's is dropped here to avoid a doubled
    // one that would also count towards the path limit.
    if (!flash.empty() && flash.back() == '/')
        flash.pop_back();
    bool bOk = U_MOVINAND_bCompareDirectory(pMmcDirName, flash.c_str(), TRUE) != FALSE;
    if (bOk) {
        bool bOpened = false;
        const bool bEqual = bSignatureEquals(pMovinandSig, pSignature, &bOpened);
        // A file that cannot be opened also compares unequal, so this case is tested first to get
        // its own message.
        if (!bOpened) {
            vResult("Signature open failure");
            bOk = false;
        } else if (!bEqual) {
            vResult("Signature mismatch");
            bOk = false;
        }
    }
    // Cleared on the way out so that a later single-file comparison fetches the chart buffer
    // afresh.
    s_pu8MoviNANDCompareBuffer1 = nullptr;
    s_pu8MoviNANDCompareBuffer2 = nullptr;
    return bOk ? TRUE : FALSE;
}

BOOLEAN U_MOVINAND_bCompareImageToMovinand(const char* pImageName)
{
    vResult("Image %s was compared successfully", pImageName);
    FILE* f = fopen(pImageName, "rb");
    if (f == nullptr) {
        vResult("Couldn't open image %s", pImageName);
        return FALSE;
    }
    // Card data goes into the chart buffer and flash data into the raw buffer, so the two chunks
    // never overlap.
    U8* pu8Card = static_cast<U8*>(T_CHART_vpAlloc());
    U8* pu8Flash = pu8RawBuffer();
    const U64 u64Size = u64SizeOf(f);
    U64 u64Done = 0;
    bool bOk = pu8Flash != nullptr;
    while (bOk) {
        vMain("Comparing SD Image to MoviNAND (%d%%)", nPercent(u64Done, u64Size));
        const size_t n = fread(pu8Card, 1, MOVINAND_CHUNK_BYTES, f);
        // An empty image ends here too: its first read gives 0 bytes, which counts as a failure.
        if (n == 0) {
            vResult("MMC Read failed on compare image %s", pImageName);
            bOk = false;
            break;
        }
        if (U_MOVINAND_s64RawRead(u64Done, pu8Flash, n) != (S64)n || memcmp(pu8Card, pu8Flash, n) != 0) {
            vResult("File data mismatch on compare image %s", pImageName);
            bOk = false;
            break;
        }
        u64Done += n;
        // Only the image's length is compared; flash content beyond it is not looked at.
        if (u64Done >= u64Size)
            break;
    }
    vMain("Comparing SD Image to MoviNAND (%d%%)", nPercent(u64Done, u64Size));
    fclose(f);
    return bOk ? TRUE : FALSE;
}

BOOLEAN U_MOVINAND_bCopyImageToMovinand(const char* pImageName)
{
    vResult("Image %s was copied successfully", pImageName);
    FILE* f = fopen(pImageName, "rb");
    if (f == nullptr) {
        vResult("Couldn't open image %s", pImageName);
        return FALSE;
    }
    U8* pu8Buffer = pu8RawBuffer();
    const U64 u64Size = u64SizeOf(f);
    U64 u64Done = 0;
    bool bOk = pu8Buffer != nullptr;
    while (bOk) {
        vMain("Copying SD Image to MoviNAND (%d%%)", nPercent(u64Done, u64Size));
        const size_t n = fread(pu8Buffer, 1, MOVINAND_CHUNK_BYTES, f);
        if (n == 0) {
            vResult("Read failed on image copy from %s", pImageName);
            bOk = false;
            break;
        }
        // A flash smaller than the image, or one that fails, is an error,
        // not a copy.
        if (U_MOVINAND_s64RawWrite(u64Done, pu8Buffer, n) != (S64)n) {
            vResult("MoviNAND write failed on image copy from %s", pImageName);
            bOk = false;
            break;
        }
        u64Done += n;
        // Leaving here avoids one more fread, whose 0 at the end of the file would be taken for a
        // failure. A 2.5 MiB image takes three passes, writing 1, 1 and 0.5 MiB at offsets 0, 1
        // MiB and 2 MiB.
        if (u64Done >= u64Size)
            break;
    }
    vMain("Copying SD Image to MoviNAND (%d%%)", nPercent(u64Done, u64Size));
    fclose(f);
    return bOk ? TRUE : FALSE;
}

BOOLEAN U_MOVINAND_bCopyMovinandToImage(const char* pImageName)
{
    vResult("Image %s was created successfully", pImageName);
    // Checked before fopen, so a flash with nothing to image does not create or truncate a file on
    // the card.
    const MOVINAND_STATE eState = U_MOVINAND_eGetMovinandState(0);
    if (eState != MOVINAND_STATE_PELORIN && eState != MOVINAND_STATE_TESSAN) {
        vResult("Nothing to image");
        return FALSE;
    }
    FILE* f = fopen(pImageName, "wb");
    if (f == nullptr) {
        vResult("Couldn't create image %s", pImageName);
        return FALSE;
    }
    U8* pu8Buffer = pu8RawBuffer();
    const char* pcSearch = U_MOVINAND_pcSignatureOf(eState);
    U64 u64Sectors = 0;
    bool bOk = pu8Buffer != nullptr;
    while (bOk) {
        vMain("Copying MoviNAND to SD Image (%d MB)", (int)(u64Sectors / 2048));
        // 2048 sectors of 512 bytes make one 1 MiB chunk. The count is raised before the read, so
        // the offset takes it back off: the second pass has 4096 here and reads at 1048576. The
        // closing message thus includes the last chunk tried.
        u64Sectors += 2048;
        const S64 s64Read = U_MOVINAND_s64RawRead((u64Sectors - 2048) * SECTOR_BYTES, pu8Buffer, MOVINAND_CHUNK_BYTES);
        const size_t szRead = s64Read > 0 ? (size_t)s64Read : 0;
        size_t szLength = szRead;
        bool bFound = false;
        // The signature is looked for only at the start of each 16 KiB unit, and the image ends
        // with the unit that holds it. With a match at 32768, 49152 bytes of this chunk are
        // written. The loop runs on after a match, so the last one in the chunk counts.
        for (size_t u = 0; u + MOVINAND_UNIT_BYTES <= szRead; u += MOVINAND_UNIT_BYTES)
            if (memcmp(pu8Buffer + u, pcSearch, MOVINAND_SIGNATURE_CHARS) == 0) {
                bFound = true;
                szLength = u + MOVINAND_UNIT_BYTES;
            }
        if (szLength > 0 && fwrite(pu8Buffer, 1, szLength, f) < szLength) {
            vResult("Write failed on imaging to %s", pImageName);
            bOk = false;
            break;
        }
        // Tested before the short read below, because a final, shorter chunk may still hold the
        // signature.
        if (bFound)
            break;
        if (szRead < MOVINAND_CHUNK_BYTES) {
            // The flash's end without the signature: the image is not whole.
            vResult("No signature found on MoviNAND for %s", pImageName);
            bOk = false;
            break;
        }
    }
    vMain("Copying MoviNAND to SD Image (%d MB)", (int)(u64Sectors / 2048));
    // fclose flushes what is still buffered, so a full card may show only here. It runs in either
    // case; testing bOk second keeps an earlier failure's message.
    if (fclose(f) != 0 && bOk) {
        vResult("Write failed on imaging to %s", pImageName);
        bOk = false;
    }
    return bOk ? TRUE : FALSE;
}

BOOLEAN U_MOVINAND_bCopyDirectoryToMovinand(const char*, const char*, const char*)
{
    // Nothing is copied: saying "copied" for a tree that was not would be a
    // lie the unit then resets on.
    vResult("Directory copy not supported");
    return FALSE;
}

BOOLEAN U_MOVINAND_bUpdateMoviNAND(int numID)
{
    vResult("%s", "");
    const std::string root = sDeviceRoot("mmc", numID);
    if (root.empty())
        return FALSE;
    const std::string script = root + "movinand.inf";
    struct stat st{};
    if (stat(script.c_str(), &st) != 0)
        return FALSE;
    MOVINAND_INF_DATA inf{};
    if (!U_MOVINAND_bParseMovinandInf(script.c_str(), &inf))
        return FALSE;
    const std::string sig = sDeviceRoot("mvn", 0) + "movinand.sig";
    bool bOpened = false;
    // A signature file that cannot be opened counts as changed, which lets COPY run and keeps
    // COMPARE and IMAGE from starting.
    const bool bChanged = !bSignatureEquals(sig.c_str(), inf.pSignature, &bOpened) || !bOpened;
    // If the copied image brings the signature the script names, the next run after the reset
    // finds it unchanged and stops here, so the copy is not repeated.
    const bool bGo = inf.eMethod == MOVINAND_METHOD_COPY ? bChanged : !bChanged;
    if (!bGo) {
        H_MEMORY_vFree(inf.pFileName);
        H_MEMORY_vFree(inf.pSignature);
        return FALSE;
    }
    // This refusal must precede vPrepare: returning FALSE makes sense only while the other tasks
    // still run.
    if (bLeavesTheCard(inf.pFileName)) {
        log_me("U_MOVINAND: script refused: FILE %.60s leaves the card", inf.pFileName);
        H_MEMORY_vFree(inf.pFileName);
        H_MEMORY_vFree(inf.pSignature);
        return FALSE;
    }
    const std::string work = root + inf.pFileName;
    log_me("U_MOVINAND: method %d on %s", (int)inf.eMethod, work.c_str());
    vPrepare();

    bool bOk = false;
    bool bDirectory = false;
    const bool bPathFits = work.size() <= PATH_CHARS;
    if (!bPathFits) {
        vResult("Path too long %.80s", work.c_str());
    } else if (inf.eMethod == MOVINAND_METHOD_COMPARE) {
        if (!bExists(work.c_str(), &bDirectory))
            vResult("Couldn't find image/directory %s for compare", work.c_str());
        else if (bDirectory)
            bOk = U_MOVINAND_bCompareDirectoryToMovinand(work.c_str(), inf.pSignature, sig.c_str()) != FALSE;
        else
            bOk = U_MOVINAND_bCompareImageToMovinand(work.c_str()) != FALSE;
    } else if (inf.eMethod == MOVINAND_METHOD_COPY) {
        if (!bExists(work.c_str(), &bDirectory))
            vResult("Couldn't find image/directory %s for copy", work.c_str());
        else if (bDirectory)
            bOk = U_MOVINAND_bCopyDirectoryToMovinand(work.c_str(), inf.pSignature, sig.c_str()) != FALSE;
        else
            bOk = U_MOVINAND_bCopyImageToMovinand(work.c_str()) != FALSE;
    } else {
        // The parser accepts no undefined method, so IMAGE is what remains. The path is not tested
        // for existence because the file is created there.
        bOk = U_MOVINAND_bCopyMovinandToImage(work.c_str()) != FALSE;
    }

    char acResult[MOVINAND_MESSAGE_BYTES];
    {
        // The result is copied out and the lock released before vMain, which takes the same mutex
        // and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(s_mMessages);
        memcpy(acResult, s_cMvnSubMsg, sizeof acResult);
    }
    L_SEMA_Signal(bOk ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
    vMain("%s: %s", bOk ? "DONE" : "ERROR", acResult);
    log_me("U_MOVINAND: %s: %s", bOk ? "DONE" : "ERROR", acResult);
    L_CLOCK_Sleep(FINAL_SCREEN_TICKS);
    const MOVINAND_METHOD eMethod = inf.eMethod;
    // Freed now because neither the reset path nor the endless loop below leads back to a caller.
    H_MEMORY_vFree(inf.pFileName);
    H_MEMORY_vFree(inf.pSignature);
    if (eMethod == MOVINAND_METHOD_COPY)
        U_RESET_vReset(FALSE, FALSE);
    for (;;)
        L_CLOCK_Sleep(FINAL_SCREEN_TICKS); // until the power goes
}

void U_MOVINAND_vDrawProgressScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (pBitmap == nullptr)
        return;
    G_BMP_vSet(pBitmap, SCREEN_PIXEL);
    char ac[MOVINAND_MESSAGE_BYTES];
    {
        // Drawing works on a copy, so the card task is not held up by the lock while the dialog is
        // drawn.
        std::lock_guard<std::mutex> guard(s_mMessages);
        memcpy(ac, s_cMvnMessage, sizeof ac);
    }
    // Loaded once so that the null test and the use see the same pointer.
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    U_DIALOG_vDrawDialog(pBitmap, ac, pFont != nullptr ? pFont : &vondrel_16x17_font_def, 2,
                         (U16)(pBitmap->pixels_wide * 2 / 3), nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
}

void U_MOVINAND_vMessages(char* pcMain, char* pcResult, size_t szBytes)
{
    // One lock covers both copies, so neither text changes between them. szBytes applies to each
    // buffer, and snprintf cuts longer text and terminates it; a null buffer is skipped.
    std::lock_guard<std::mutex> guard(s_mMessages);
    if (pcMain != nullptr && szBytes > 0)
        snprintf(pcMain, szBytes, "%s", s_cMvnMessage);
    if (pcResult != nullptr && szBytes > 0)
        snprintf(pcResult, szBytes, "%s", s_cMvnSubMsg);
}

// Null removes the observer. vMain loads the pointer once before calling it, so an old observer
// may still be called just after this returns and must remain valid.
void U_MOVINAND_vInstallMessageObserver(U_MOVINAND_MESSAGE_OBSERVER* pfnObserver) { s_pfnObserver.store(pfnObserver); }
