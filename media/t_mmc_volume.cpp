// Card flags, volumes and the writers' folder choice (see the header).
#include "media/t_mmc_volume.h"
#include "media/t_mmc.h"

#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/linux_fs.h"
#include "kernel/lm_log.h"
#include "platform/u_file.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// The working copy of the flags. Bit-fields share a byte, so setting one flag rewrites its
// neighbours; queries from other threads therefore go to the atomic s_au8Shown.
CARD_FLAGS s_aCardFlags[MMC_NUM_SLOTS];
// What other threads may ask of a slot (present, writable), published by
// the card task after each change of the flags.
constexpr U8 SHOWN_PRESENT = 1;
constexpr U8 SHOWN_WRITABLE = 2;
std::atomic<U8> s_au8Shown[MMC_NUM_SLOTS];
BUFFERED_IO_CONTROL s_aBufferedControls[MMC_NUM_BUFFERED_FILES];
std::atomic<SAVE_STATUS> s_eSuccess{BUSY};

struct VOLUME {
    U64 qwBlockSize;
    U64 qwBlocks;
    U64 qwFreeBlocks;
};

// The file system's figures for a path on a card. Under a unit root the
// file beside the slot's mount point, "mmc<n>.statvfs", stands in for the
// card's figures when it is there.
bool bReadVolume(const char* pcPath, VOLUME* pVolume)
{
    *pVolume = VOLUME{};
    if (pcPath == nullptr)
        return false;
    char acHost[1024];
    L_ROOT_pcResolve(pcPath, acHost, sizeof acHost);
    if (*L_ROOT_pcGetRoot() != '\0') {
        char acMount[1024];
        // U_FILE_vMarkDeviceName edits its buffer, so it gets a copy: statvfs below still needs
        // the full path in acHost. Both arrays have the same size.
        memcpy(acMount, acHost, sizeof acMount);
        U_FILE_vMarkDeviceName(acMount);
        char acFigures[1100];
        snprintf(acFigures, sizeof acFigures, "%s.statvfs", acMount);
        if (FILE* f = fopen(acFigures, "r")) {
            unsigned long long b = 0, n = 0, free = 0;
            const int got = fscanf(f, "%llu %llu %llu", &b, &n, &free);
            fclose(f);
            // A figures file that exists but lacks three numbers is a failure; only a missing one
            // falls through to statvfs.
            if (got != 3) {
                log_me("T_MMC: %s holds no volume figures", acFigures);
                return false;
            }
            *pVolume = VOLUME{b, n, free};
            return true;
        }
    }
    struct statvfs st{};
    if (statvfs(acHost, &st) != 0)
        return false;
    *pVolume = VOLUME{st.f_bsize, st.f_blocks, st.f_bfree};
    return true;
}

// Clamps where a plain cast would wrap: 0x100000000 becomes 0xFFFFFFFF, not 0.
U32 u32Saturate(U64 v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (U32)v; }

// Clears pInfo before reading, so an unreadable volume leaves zeros. With bRaw the two KB fields
// carry block counts.
BOOLEAN bVolumeInfo(const char* pcPath, VOL_INFO* pInfo, bool bRaw)
{
    if (pInfo == nullptr)
        return FALSE;
    *pInfo = VOL_INFO{};
    VOLUME v;
    if (!bReadVolume(pcPath, &v))
        return FALSE;
    pInfo->u32BytesPerBlock = u32Saturate(v.qwBlockSize);
    if (bRaw) {
        pInfo->u32TotalKB = u32Saturate(v.qwBlocks);
        pInfo->u32FreeKB = u32Saturate(v.qwFreeBlocks);
    } else if (v.qwBlockSize % 1024 == 0) {
        // Block counts of a card's file system stay far below 2^54.
        pInfo->u32TotalKB = u32Saturate(v.qwBlocks * (v.qwBlockSize / 1024));
        pInfo->u32FreeKB = u32Saturate(v.qwFreeBlocks * (v.qwBlockSize / 1024));
    } else {
        // Multiplies before dividing, since a block size below 1024 would divide to 0. For 1001
        // blocks of 512 bytes, 512512 / 1024 gives 500 KB, the remainder dropped.
        pInfo->u32TotalKB = u32Saturate(v.qwBlocks * v.qwBlockSize / 1024);
        pInfo->u32FreeKB = u32Saturate(v.qwFreeBlocks * v.qwBlockSize / 1024);
    }
    // A block size of 0 also passes the % 1024 test above, giving 0 KB, and is reported as failure
    // here.
    return pInfo->u32BytesPerBlock != 0 ? TRUE : FALSE;
}

// "/mnt/mmc<n>/" as a host path, or null.
char* pcSlotRoot(int nSlot) { return U_FILE_psCreateDeviceName("mmc", nSlot); }

bool bValidSlot(int nSlot) { return nSlot >= 0 && nSlot < MMC_NUM_SLOTS; }

// True only for a directory that can be opened; a plain file of the same name does not count.
bool bIsDirectory(const char* pcPath)
{
    DIR* d = opendir(pcPath);
    if (d == nullptr)
        return false;
    closedir(d);
    return true;
}

} // namespace

CARD_FLAGS* T_MMC_psCardFlags(int nSlot) { return bValidSlot(nSlot) ? &s_aCardFlags[nSlot] : nullptr; }

void T_MMC_vPublishCardFlags(int nSlot)
{
    const CARD_FLAGS* p = T_MMC_psCardFlags(nSlot);
    if (p == nullptr)
        return;
    // Both bits go out in one store, so a reader never sees one flag updated and the other stale.
    s_au8Shown[nSlot].store((U8)((p->bCardPresent ? SHOWN_PRESENT : 0) | (p->bWriteEnabled ? SHOWN_WRITABLE : 0)));
}

// Leaves bCardOrvane as it was: the folder choice looks at it only for a present card, and an
// insertion sets it anew.
void T_MMC_vNoCardFlags(int nSlot)
{
    CARD_FLAGS* p = T_MMC_psCardFlags(nSlot);
    if (p == nullptr)
        return;
    p->bWriteEnabled = 0;
    p->bQuestionAsked = 0;
    p->bCardPresent = 0;
    p->bHardwareWP = 1;
    p->bOrvaneWP = 1;
    T_MMC_vPublishCardFlags(nSlot);
}

void T_MMC_vInsertedCardFlags(int nSlot)
{
    CARD_FLAGS* p = T_MMC_psCardFlags(nSlot);
    if (p == nullptr)
        return;
    // Publishes the slot as empty first and clears bQuestionAsked, so a new card can be refused
    // with a message again. Other threads see the card only at the publish at the end, when all
    // its flags are settled.
    T_MMC_vNoCardFlags(nSlot);
    p->bCardPresent = 1;
    // The chart folder is looked for on write-protected cards too: a card
    // never inherits the flag of the card before it in the slot.
    p->bHardwareWP = DD_SD_bIsHardwareWriteEnabled(nSlot) ? 0 : 1;
    char* root = pcSlotRoot(nSlot);
    char* chart = root != nullptr ? U_FILE_psComposeFileName(root, "ORVANE") : nullptr;
    const bool orvane = chart != nullptr && bIsDirectory(chart);
    H_MEMORY_vFree(chart);
    H_MEMORY_vFree(root);
    // Also set by the write-protect switch, so this flag does not identify a chart card;
    // bCardOrvane does. A plain card with its switch set ends with bOrvaneWP 1, bCardOrvane 0 and
    // bWriteEnabled 0.
    p->bOrvaneWP = orvane || p->bHardwareWP ? 1 : 0;
    p->bCardOrvane = orvane ? 1 : 0;
    p->bWriteEnabled = !p->bHardwareWP && !p->bOrvaneWP ? 1 : 0;
    T_MMC_vPublishCardFlags(nSlot);
}

void T_MMC_vResetCards(void)
{
    for (int s = 0; s < MMC_NUM_SLOTS; ++s) {
        // Clears the flags that T_MMC_vNoCardFlags leaves alone, before that call sets the protect
        // bits and publishes.
        s_aCardFlags[s] = CARD_FLAGS{};
        T_MMC_vNoCardFlags(s);
    }
    for (BUFFERED_IO_CONTROL& c : s_aBufferedControls)
        c = BUFFERED_IO_CONTROL{};
    s_eSuccess.store(BUSY);
}

BUFFERED_IO_CONTROL* T_MMC_psBufferedControl(int nIndex)
{
    return nIndex >= 0 && nIndex < MMC_NUM_BUFFERED_FILES ? &s_aBufferedControls[nIndex] : nullptr;
}

SAVE_STATUS T_MMC_eMessageStatus(void) { return s_eSuccess.load(); }
void T_MMC_vSetMessageStatus(SAVE_STATUS eStatus) { s_eSuccess.store(eStatus); }

BOOLEAN T_MMC_bDeviceSpaceCheck(int nSlot, const U32* pu32Sizes)
{
    char* root = pcSlotRoot(nSlot);
    VOLUME v;
    const bool read = root != nullptr && bReadVolume(root, &v);
    H_MEMORY_vFree(root);
    // A block size of 0 must stop here, as the rounding below divides by it.
    if (!read || v.qwBlockSize == 0)
        return FALSE;
    // Starts at the spare block and rounds each size up to whole blocks. With 4096-byte blocks,
    // sizes 1, 4096 and 4097 need 1 + 1 + 2, so 5 blocks must be free. The first 0 ends the list.
    U64 needed = 1;
    for (const U32* p = pu32Sizes; p != nullptr && *p != 0; ++p)
        needed += (*p + v.qwBlockSize - 1) / v.qwBlockSize;
    return needed <= v.qwFreeBlocks ? TRUE : FALSE;
}

char* T_MMC_pcDeviceMakeDirectory(const char* const* ppcDirs, const U32* pu32Sizes)
{
    // Set before any check, so the status reads SUCCESS even when null is returned early.
    s_eSuccess.store(SUCCESS);
    if (ppcDirs == nullptr || ppcDirs[0] == nullptr)
        return nullptr;
    bool any = false;
    for (int s = 0; s < MMC_NUM_SLOTS; ++s) {
        CARD_FLAGS& f = s_aCardFlags[s];
        // A chart card is let in only so that the last loop can refuse it. Once asked, it is no
        // candidate until the next insertion.
        const bool candidate =
            f.bCardPresent && (f.bWriteEnabled || (f.bCardOrvane && !f.bHardwareWP && !f.bQuestionAsked));
        f.bWriteCandidate = candidate ? 1 : 0;
        // This applies to chart cards too: one without room drops out and no refusal is shown.
        if (candidate && pu32Sizes != nullptr && !T_MMC_bDeviceSpaceCheck(s, pu32Sizes))
            f.bWriteCandidate = 0;
        any = any || f.bWriteCandidate;
    }
    if (!any)
        return nullptr;

    // An existing folder of the list, slot 0 first; then the list's first
    // folder made.
    for (int pass = 0; pass < 2; ++pass)
        for (int s = 0; s < MMC_NUM_SLOTS; ++s) {
            const CARD_FLAGS& f = s_aCardFlags[s];
            if (!f.bWriteCandidate || f.bCardOrvane)
                continue;
            char* root = pcSlotRoot(s);
            if (root == nullptr)
                continue;
            // Pass 0 tries every name on a slot before the next slot, so a later name on slot 0
            // beats the first name on slot 1. Pass 1 tries only the first name, moving to the next
            // slot if mkdir fails.
            for (const char* const* d = ppcDirs; *d != nullptr; ++d) {
                char* folder = U_FILE_psComposeFileName(root, *d);
                if (folder != nullptr && (pass == 0 ? bIsDirectory(folder) : mkdir(folder, 0777) == 0)) {
                    H_MEMORY_vFree(root);
                    // The caller now owns folder; root has already been freed.
                    return folder;
                }
                H_MEMORY_vFree(folder);
                if (pass == 1)
                    break;
            }
            H_MEMORY_vFree(root);
        }

    // Reached only when no ordinary card yielded a folder, so a usable card in the other slot
    // keeps the refusal from appearing.
    for (int s = 0; s < MMC_NUM_SLOTS; ++s) {
        CARD_FLAGS& f = s_aCardFlags[s];
        if (!f.bWriteCandidate || !f.bCardOrvane)
            continue;
        f.bQuestionAsked = 1;
        f.bOrvaneWP = 1;
        f.bWriteEnabled = 0;
        f.bWriteCandidate = 0;
        T_MMC_vPublishCardFlags(s);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        T_MMC_vShowMessage(ORVANE_WRITE_DISABLE, "");
    }
    return nullptr;
}

BOOLEAN T_MMC_bGetVolumeInfoFromDeviceName(const char* pcPath, VOL_INFO* pInfo)
{
    return bVolumeInfo(pcPath, pInfo, false);
}

BOOLEAN T_MMC_bGetRawVolumeInfoFromDeviceName(const char* pcPath, VOL_INFO* pInfo)
{
    return bVolumeInfo(pcPath, pInfo, true);
}

BOOLEAN T_MMC_bGetVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo)
{
    // A bad slot becomes a null path, which bReadVolume rejects, so pInfo is still cleared and the
    // result is FALSE.
    char* root = bValidSlot(nSlot) ? pcSlotRoot(nSlot) : nullptr;
    const BOOLEAN b = bVolumeInfo(root, pInfo, false);
    H_MEMORY_vFree(root);
    return b;
}

BOOLEAN T_MMC_bGetRawVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo)
{
    char* root = bValidSlot(nSlot) ? pcSlotRoot(nSlot) : nullptr;
    const BOOLEAN b = bVolumeInfo(root, pInfo, true);
    H_MEMORY_vFree(root);
    return b;
}

BOOLEAN T_MMC_bIsCardWriteable(int nSlot)
{
    // The slot test comes first because it guards the array index.
    return bValidSlot(nSlot) && (s_au8Shown[nSlot].load() & SHOWN_WRITABLE) != 0 ? TRUE : FALSE;
}

BOOLEAN T_MMC_bIsCardPresent(int nSlot)
{
    return bValidSlot(nSlot) && (s_au8Shown[nSlot].load() & SHOWN_PRESENT) != 0 ? TRUE : FALSE;
}

CARD_PRESENT T_MMC_eReadMMCCardType(int nSlot)
{
    // Asks the driver directly, not the published flags, so it can differ from
    // T_MMC_bIsCardPresent while an insertion is being handled.
    return bValidSlot(nSlot) ? DD_SD_eReadCardType(nSlot) : NO_CARD_PRESENT;
}

// Returns its argument unchanged, without a range check.
int T_MMC_vFindMMCSlot(int nSlot) { return nSlot; }
