// STAND-IN of the card task (see the header).
#include "media/t_mmc_standin.h"

#include "graphics/g_png.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc.h"
#include "media/t_mmc_volume.h"
#include "sonar/history/t_n_history.h"
#include "sonar/review/t_view_review.h"
#include "store/h_database.h"
#include "ui/t_view.h"
#include "ui/u_view.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Unit path of the card; sCardFolder() turns it into the host folder through L_ROOT_pcResolve
// before a file is touched.
constexpr const char* CARD_UNIT_PATH = "/mnt/mmc0";
constexpr const char* LIST_PREFIX = "mmc0/";
constexpr U32 FRAME_WIDTH = 800;
constexpr U32 FRAME_HEIGHT = 600;
constexpr U32 THUMBNAIL_STEP = 4; // 800 x 600 -> 200 x 150
// The trailing slash matters: the name is glued straight onto file names and also compared as a
// prefix.
constexpr const char* RECORD_FOLDER = "RECORD/";

// ---- The card folder and its list ----

std::string sCardFolder(void)
{
    char acPath[512];
    L_ROOT_pcResolve(CARD_UNIT_PATH, acPath, sizeof acPath);
    return acPath;
}

// Files are written only to a mounted card the card task found writable:
// an empty mount point must stay empty for the next card.
bool bCardWritable(void) { return T_MMC_bIsCardWriteable(0) != FALSE; }

// The length test is strict, so a name that consists of the extension alone does not match: ".PNG"
// is not an image. Letters are compared with regard to case.
bool bEndsWith(const std::string& s, const char* pcEnd)
{
    const size_t n = strlen(pcEnd);
    return s.size() > n && s.compare(s.size() - n, n, pcEnd) == 0;
}

// The type follows from the extension alone, so list names and full host paths can both be passed;
// the file itself is not opened.
THUMBNAIL_TYPE eTypeOf(const std::string& file)
{
    if (bEndsWith(file, ".PNG"))
        return THUMBNAIL_IMAGE_TYPE;
    if (bEndsWith(file, ".DAT"))
        return THUMBNAIL_RECORDING_TYPE;
    return THUMBNAIL_NONE;
}

// The card's files in list order.
std::vector<std::string> list(void)
{
    std::vector<std::string> files;
    // A card being taken out is gone from the list at once, before the
    // card task lets go of its mount a second later.
    if (!T_MMC_bIsCardPresent(0))
        return files;
    DIR* pDir = opendir(sCardFolder().c_str());
    if (pDir == nullptr)
        return files;
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string name = pEntry->d_name;
        // A name that does not fit the review's records is left out.
        if (eTypeOf(name) == THUMBNAIL_IMAGE_TYPE && name.size() + strlen(LIST_PREFIX) < THUMBNAIL_NAME_BYTES)
            files.push_back(name);
    }
    closedir(pDir);
    // The recordings: their header files RECORD/R<nnnnn>.DAT.
    if (DIR* pRecords = opendir((sCardFolder() + "/" + RECORD_FOLDER).c_str())) {
        // Takes names of ten characters such as R00001.DAT: the R, five characters and the
        // extension. The five are not checked to be digits. The list entry keeps the folder in
        // front, RECORD/R00001.DAT.
        while (const dirent* pEntry = readdir(pRecords)) {
            const std::string name = pEntry->d_name;
            if (name.size() == 10 && name[0] == 'R' && bEndsWith(name, ".DAT"))
                files.push_back(RECORD_FOLDER + name);
        }
        closedir(pRecords);
    }
    // readdir gives no defined order, and the callers address files by position, so the sort is
    // what makes positions repeatable. In byte order RECORD/... comes before SNAP.... The list is
    // read afresh on each call, so a position shifts when files are added or removed before it.
    std::sort(files.begin(), files.end());
    return files;
}

// The host path of a list name ("mmc0/<file>"); empty for anything else.
std::string sPathOf(const char* pcName)
{
    if (pcName == nullptr || strncmp(pcName, LIST_PREFIX, strlen(LIST_PREFIX)) != 0)
        return {};
    // The folder is cut off a recording's name so that the slash test below sees a bare file name,
    // and is put back at the end: mmc0/RECORD/R00001.DAT becomes R00001.DAT, then
    // <card>/RECORD/R00001.DAT. A .DAT name without the folder is refused.
    std::string file = pcName + strlen(LIST_PREFIX);
    // A recording's header file lies in the recordings folder.
    if (file.compare(0, strlen(RECORD_FOLDER), RECORD_FOLDER) == 0 &&
        eTypeOf(file) == THUMBNAIL_RECORDING_TYPE)
        file = file.substr(strlen(RECORD_FOLDER));
    else if (eTypeOf(file) == THUMBNAIL_RECORDING_TYPE)
        return {};
    // Refusing slashes and a leading dot keeps the result directly inside the card folder or its
    // recordings folder; "..", hidden files and other subfolders give an empty path.
    if (file.empty() || file.find('/') != std::string::npos || file[0] == '.')
        return {};
    return sCardFolder() + "/" + (eTypeOf(file) == THUMBNAIL_RECORDING_TYPE ? RECORD_FOLDER : "") + file;
}

// Positions count from 1, so entry 1 is files[0]. Outside 1 to the list size both outputs stay as
// they were; either pointer may be null.
THUMBNAIL_TYPE eAt(const std::vector<std::string>& files, U32 u32Position, char* pcName, U32* pu32Position)
{
    if (u32Position < 1 || u32Position > files.size())
        return THUMBNAIL_NONE;
    const std::string& file = files[u32Position - 1];
    if (pcName != nullptr)
        snprintf(pcName, THUMBNAIL_NAME_BYTES, "%s%s", LIST_PREFIX, file.c_str());
    if (pu32Position != nullptr)
        *pu32Position = u32Position;
    return eTypeOf(file);
}

// Walks the list from the caller's position in steps of nStep until a fitting entry or an end of
// the list. Position 0, or a null pointer, means before the first entry, so a step of +1 then
// finds entry 1. At an end the name and position are left unchanged, so the caller keeps its
// current entry.
THUMBNAIL_TYPE eStep(char* pcName, U32* pu32Position, int nStep, bool bImagesOnly)
{
    const std::vector<std::string> files = list();
    // Signed and wider than the caller's U32, so a step back from 0 gives -1 and ends the search
    // instead of wrapping to a huge position.
    S64 s64Position = pu32Position != nullptr ? *pu32Position : 0;
    for (;;) {
        s64Position += nStep;
        if (s64Position < 1 || s64Position > (S64)files.size())
            return THUMBNAIL_NONE;
        if (!bImagesOnly || eTypeOf(files[(size_t)s64Position - 1]) == THUMBNAIL_IMAGE_TYPE)
            return eAt(files, (U32)s64Position, pcName, pu32Position);
    }
}

// The card's size and free space; zero when the volume cannot be read.
void vCardSizes(U32* pu32SizeKB, U32* pu32AvailableKB)
{
    VOL_INFO info{};
    T_MMC_bGetVolumeInfoFromDeviceIndex(0, &info);
    *pu32SizeKB = info.u32TotalKB;
    *pu32AvailableKB = info.u32FreeKB;
}

// Gives the lowest number whose name is not in the list, so gaps left by deleted files are filled
// again: with SNAP0001.PNG and SNAP0003.PNG present the result is SNAP0002.PNG. nDigits is a
// minimum width; number 10000 simply takes five digits. The result is empty when 1 to 99999 are
// all taken.
std::string sNextName(const char* pcStem, const char* pcExtension, int nDigits)
{
    const std::vector<std::string> files = list();
    for (U32 n = 1; n < 100000; ++n) {
        char acName[32];
        snprintf(acName, sizeof acName, "%s%0*u.%s", pcStem, nDigits, n, pcExtension);
        if (std::find(files.begin(), files.end(), acName) == files.end())
            return acName;
    }
    return {};
}

// ---- PNG ----

// The PNG as 8-bit RGB rows, top row first; false when it cannot be read.
bool bReadPng(const std::string& path, std::vector<U8>* pRgb, U32* pu32Width, U32* pu32Height)
{
    // libpng's simplified reader needs the structure zeroed and the version set before the first
    // call. Reading the header fills in width and height; choosing PNG_FORMAT_RGB afterwards makes
    // libpng convert other colour types to three bytes a pixel.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    // The size is checked before the buffer is allocated, which bounds it to 4096 x 4096 x 3 =
    // 50331648 bytes. The image must be freed on this way out because the header read has already
    // allocated libpng's state.
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        png_image_free(&image);
        return false;
    }
    pRgb->resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first; the callers rely on this when
    // they compute (row * width + column) * 3.
    if (!png_image_finish_read(&image, nullptr, pRgb->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *pu32Width = image.width;
    *pu32Height = image.height;
    return true;
}

// Packs 8-bit red, green and blue into RGB565 by dropping the low bits: (255, 128, 64) gives 31 <<
// 11 | 32 << 5 | 8 = 0xFC08.
COLOR colFromRgb(const U8* p) { return (COLOR)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3)); }

// ---- Mails ----

void vScreenDump(const MSG_SCREEN_DUMP* pMail)
{
    // An empty name means no number is free. In that case, or without a bitmap, nothing is written
    // and no message is shown, but the signals at the end still go out.
    const std::string file = sNextName("SNAP", "PNG", 4);
    if (!bCardWritable()) {
        T_MMC_vShowMessage(NO_MMC, "");
    } else if (pMail->pBitmap != nullptr && !file.empty()) {
        T_MMC_vSetSaveProgress(0);
        T_MMC_vShowMessage(BUSY, file.c_str());
        const bool bSaved = G_PNG_bWriteBitmap(pMail->pBitmap, (sCardFolder() + "/" + file).c_str());
        // Set after a failed write as well; the message that follows tells success from failure.
        T_MMC_vSetSaveProgress(600);
        T_MMC_vShowMessage(bSaved ? SUCCESS : FAILURE, file.c_str());
    }
    // Reached on each path, also without a card, since the bitmap is no longer used from here on
    // and a task waiting for its release would otherwise stay blocked.
    L_SEMA_Signal(SEMA_VIEW_RELEASE_BITMAP);
    T_VIEW_vSnapshotSaveComplete();
}

void vLoadBmp(MSG_LOAD_BMP* pMail)
{
    // A request without a counter to compare with counts as the latest. An outdated one leaves the
    // bitmap alone but still goes on to release the name below.
    const bool bLatest = pMail->pu32LatestRequestId == nullptr || pMail->u32RequestId == pMail->pu32LatestRequestId->load();
    const std::string path = sPathOf(pMail->pcName) ;
    // A bare file name is also accepted, by adding the list prefix: SNAP0001.PNG is looked up as
    // mmc0/SNAP0001.PNG. If both paths are empty the read fails and is logged.
    const std::string fallback = pMail->pcName != nullptr && strchr(pMail->pcName, '/') == nullptr
                                     ? sPathOf((std::string(LIST_PREFIX) + pMail->pcName).c_str())
                                     : std::string();
    if (bLatest && pMail->pBitmap != nullptr) {
        std::vector<U8> rgb;
        U32 w = 0, h = 0;
        if (bReadPng(path.empty() ? fallback : path, &rgb, &w, &h)) {
            BITMAP* pBmp = pMail->pBitmap;
            // The picture is cropped to the bitmap, not scaled; a smaller picture leaves the rest
            // of the bitmap as it was.
            const U32 u32W = std::min<U32>(w, pBmp->pixels_wide);
            const U32 u32H = std::min<U32>(h, pBmp->pixels_high);
            COLOR* pBase = reinterpret_cast<COLOR*>(pBmp->pBuffer);
            // The source advances by the picture's full width w and the target by the buffer's
            // pixel width, which are independent of the cropped width u32W; using u32W for either
            // would skew the rows.
            for (U32 r = 0; r < u32H; ++r)
                for (U32 c = 0; c < u32W; ++c)
                    pBase[(size_t)r * pBmp->__u32PixelWidthOfBuffer + c] = colFromRgb(&rgb[((size_t)r * w + c) * 3]);
        } else {
            log_me("[%d]%s: image not loaded\n", __LINE__, __func__);
        }
    }
    // The handler owns the name and frees it whether or not the picture was loaded; the pointer is
    // cleared so that the mail no longer refers to freed memory.
    if (pMail->pcName != nullptr)
        H_MEMORY_vFree(pMail->pcName);
    pMail->pcName = nullptr;
}

// An image, or a recording: its header file and its folder of beam files.
void vRemoveFile(const std::string& path)
{
    remove(path.c_str());
    if (eTypeOf(path) != THUMBNAIL_RECORDING_TYPE)
        return;
    // Cutting the four characters of ".DAT" gives the recording's data folder: RECORD/R00001.DAT
    // belongs to RECORD/R00001.
    const std::string folder = path.substr(0, path.size() - 4);
    if (DIR* pDir = opendir(folder.c_str())) {
        while (const dirent* pEntry = readdir(pDir))
            if (pEntry->d_name[0] != '.')
                remove((folder + "/" + pEntry->d_name).c_str());
        closedir(pDir);
    }
    // rmdir removes only an empty folder, hence the files go first. A subfolder or a name
    // beginning with a dot makes the folder stay.
    rmdir(folder.c_str());
}

void vDeleteImage(const MSG_DELETE_IMAGE* pMail)
{
    char acName[THUMBNAIL_NAME_BYTES];
    // The name is copied and its last byte forced to zero, so a field filled to the end still
    // gives a terminated string for the comparisons below.
    memcpy(acName, pMail->sName, sizeof acName);
    acName[sizeof acName - 1] = '\0';
    const bool bAllImages = strcmp(acName, DELETE_ALL_IMAGES) == 0;
    const bool bAllRecordings = strcmp(acName, DELETE_ALL_RECORDINGS) == 0;
    if (bAllImages || bAllRecordings) {
        // The loop runs over a list read once beforehand, so removing files does not disturb the
        // walk.
        for (const std::string& file : list())
            if (eTypeOf(file) == (bAllImages ? THUMBNAIL_IMAGE_TYPE : THUMBNAIL_RECORDING_TYPE))
                vRemoveFile(sCardFolder() + "/" + file);
        T_VIEW_vDeleteAllComplete();
        return;
    }
    const std::string path = sPathOf(acName);
    if (!path.empty() && eTypeOf(path) != THUMBNAIL_NONE)
        vRemoveFile(path);
    // Completion is reported even when the name was refused or no file was removed, so it does not
    // tell whether anything was deleted.
    T_VIEW_vDeleteComplete();
}

void vLoadThumbnail(MSG_LOAD_THUMBNAIL* pMail)
{
    // The slot lock is held from the first look at the slot through decoding and filling, so other
    // code that takes the same lock does not see a half-filled slot.
    std::lock_guard<std::recursive_mutex> slotGuard(T_VIEW_REVIEW_rmSlotLock());
    THUMBNAIL_HEADER_TYPE* pSlot = pMail->psSlot;
    const std::string path = sPathOf(pMail->pcName);
    if (pSlot != nullptr && pSlot->snapshot != nullptr) {
        vCardSizes(&pSlot->u32CardSizeKB, &pSlot->u32CardAvailableKB);
        THUMBNAIL_DATA_FILE* pData = pSlot->snapshot;
        pData->Header = THUMBNAIL_FILE_HEADER{};
        pData->Header.Version = 1;
        std::vector<U8> rgb;
        U32 w = 0, h = 0;
        // Any failure, from a bad name to an unreadable PNG or another size, ends in the same
        // flag. The header has been reset by then, but the pixels keep their previous contents.
        if (path.empty() || !bReadPng(path, &rgb, &w, &h) || w != FRAME_WIDTH || h != FRAME_HEIGHT) {
            pSlot->bWrongSizeThumbnail = TRUE;
        } else {
            // Every fourth pixel of every fourth row; bottom row first.
            for (U32 r = 0; r < THUMBNAIL_HEIGHT; ++r) {
                // Thumbnail row 0 takes picture row 599, and row 149 takes 599 - 149 * 4 = 3.
                const U32 u32SourceRow = FRAME_HEIGHT - 1 - r * THUMBNAIL_STEP;
                for (U32 c = 0; c < THUMBNAIL_WIDTH; ++c)
                    pData->ImageData[r * THUMBNAIL_WIDTH + c] =
                        colFromRgb(&rgb[((size_t)u32SourceRow * w + c * THUMBNAIL_STEP) * 3]);
            }
            pSlot->bWrongSizeThumbnail = FALSE;
        }
        // Signalled for a refused picture too, so the view learns of the flag and the card sizes.
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
    if (pMail->pcName != nullptr)
        H_MEMORY_vFree(pMail->pcName);
    pMail->pcName = nullptr;
}

void vLoadRecording(MSG_LOAD_THUMBNAIL* pMail)
{
    std::lock_guard<std::recursive_mutex> slotGuard(T_VIEW_REVIEW_rmSlotLock());
    THUMBNAIL_HEADER_TYPE* pSlot = pMail->psSlot;
    const std::string path = sPathOf(pMail->pcName);
    // With a refused name the slot is left untouched and the view is not signalled, unlike in
    // vLoadThumbnail.
    if (pSlot != nullptr && pSlot->recording != nullptr && !path.empty()) {
        T_MMC_RECORDING_vLoadHeader(path.c_str(), pSlot);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
    if (pMail->pcName != nullptr)
        H_MEMORY_vFree(pMail->pcName);
    pMail->pcName = nullptr;
}

} // namespace

// Picks the handler by Cmd, which also decides the structure the mail is cast to. The result is
// not a sign of whether the mail was handled: screen dumps, thumbnails and recordings return false
// just as unknown commands do, while picture loads and deletions return true.
bool T_MMC_STANDIN_bHandleMail(GENERIC_MESSAGE* pMail)
{
    switch (pMail->Cmd) {
    case CMD_ID_SCREEN_DUMP:
        vScreenDump(reinterpret_cast<MSG_SCREEN_DUMP*>(pMail));
        return false;
    case CMD_ID_LOAD_BMP:
        vLoadBmp(reinterpret_cast<MSG_LOAD_BMP*>(pMail));
        return true;
    case CMD_ID_DELETE_IMAGE:
        vDeleteImage(reinterpret_cast<MSG_DELETE_IMAGE*>(pMail));
        return true;
    case CMD_ID_LOAD_THUMBNAIL:
        vLoadThumbnail(reinterpret_cast<MSG_LOAD_THUMBNAIL*>(pMail));
        return false;
    case CMD_ID_LOAD_RECORDING:
        vLoadRecording(reinterpret_cast<MSG_LOAD_THUMBNAIL*>(pMail));
        return false;
    default:
        return false;
    }
}

THUMBNAIL_TYPE T_MMC_STANDIN_eFindNext(char* pcName, U32* pu32Position)
{
    return eStep(pcName, pu32Position, 1, false);
}

THUMBNAIL_TYPE T_MMC_STANDIN_eFindPrevious(char* pcName, U32* pu32Position)
{
    return eStep(pcName, pu32Position, -1, false);
}

THUMBNAIL_TYPE T_MMC_STANDIN_eFindLast(char* pcName, U32* pu32Position)
{
    const std::vector<std::string> files = list();
    // The list size is the 1-based position of the last entry; an empty list gives 0, which eAt
    // refuses.
    return eAt(files, (U32)files.size(), pcName, pu32Position);
}

// Recordings are skipped but still counted in the position: with RECORD/R00001.DAT and
// SNAP0001.PNG in the list, a search from 0 gives position 2.
THUMBNAIL_TYPE T_MMC_STANDIN_eFindNextImage(char* pcName, U32* pu32Position)
{
    return eStep(pcName, pu32Position, 1, true);
}

THUMBNAIL_TYPE T_MMC_STANDIN_eFindPreviousImage(char* pcName, U32* pu32Position)
{
    return eStep(pcName, pu32Position, -1, true);
}

U32 T_MMC_STANDIN_u32ThumbNailsInList(void) { return (U32)list().size(); }

// A false bOpenFile closes playback and ignores the name. A name that does not lead to a recording
// returns FALSE before playback is called, so its state does not change.
BOOLEAN T_MMC_STANDIN_bOpenPlaybackFile(BOOLEAN bOpenFile, char* pcName)
{
    if (!bOpenFile)
        return T_MMC_PLAYBACK_bOpen(FALSE, nullptr);
    // The review names the recording with the extension of its data files.
    std::string listName = pcName != nullptr ? pcName : "";
    if (bEndsWith(listName, ".SON"))
        listName.replace(listName.size() - 3, 3, "DAT");
    const std::string path = sPathOf(listName.c_str());
    if (path.empty() || eTypeOf(path) != THUMBNAIL_RECORDING_TYPE)
        return FALSE;
    // bOpen is given a modifiable, zero-terminated copy of the path, which exists only until this
    // function returns.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    return T_MMC_PLAYBACK_bOpen(TRUE, name.data());
}

const char* T_MMC_STANDIN_pcCardFolder(void)
{
    // Each thread has its own string, so the returned pointer holds until the same thread calls
    // again or ends.
    static thread_local std::string folder;
    folder = sCardFolder();
    return folder.c_str();
}

void T_MMC_STANDIN_vReset(void)
{
    T_MMC_PLAYBACK_bOpen(FALSE, nullptr);
    T_MMC_RECORDING_vReset();
}
