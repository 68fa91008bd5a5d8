// The capture list (see the header).
#include "media/t_mmc_thumblist.h"

#include "kernel/l_root.h"
#include "media/t_mmc.h"
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_snapshot.h"
#include "media/t_mmc_volume.h"
#include "sonar/review/t_view_review.h"
#include "store/h_database.h"
#include "ui/t_view_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Keeps an in-memory list of the capture files on the cards and answers searches, deletions and
// playback requests from it. A search locks s_mutex, lets vEnsure rebuild a stale list, turns the
// caller's name or position into an index, and ends in eFound or eNone, which fill the caller's
// buffers. A position is just the index plus one, so a rebuild or a deletion can make it mean
// another entry. Deletion removes the files on the host first and then drops their entries,
// without a rebuild of its own.
constexpr size_t FILE_NAME_BYTES = 14;
constexpr size_t FILE_PATH_BYTES = 28;
constexpr const char* NONE_TEXT = "None";
const char* const LIST_FOLDERS[] = {"IMAGES", "SNAPSHOT", "RECORD"};

// A plain value that vBuild copies and sorts. bDateTimeValid covers both u32DateTime and pt, which
// stay zero when the header gave no valid waypoint.
typedef struct tag_THUMBNAIL_FILE_NODE {
    BOOLEAN bDateTimeValid;
    U32 u32DateTime;
    THUMBNAIL_TYPE eType;
    POINT pt;
    char cFileName[FILE_NAME_BYTES];
    char cFilePath[FILE_PATH_BYTES]; // "mmc<n>/<folder>/"
    U32 u32Found;                    // order in which the build met it
} THUMBNAIL_FILE_NODE;

// Guards s_list and s_bBuilt. Of the list helpers below only eStep takes it; vBuild, vEnsure,
// nFrom, eFound and eScan expect the caller to hold it already.
std::recursive_mutex s_mutex;
std::vector<THUMBNAIL_FILE_NODE> s_list;
// Forces the first build whatever the card task's valid flag says. It is not cleared again, so
// later rebuilds depend on that flag alone.
bool s_bBuilt = false;

std::string sHost(const std::string& unitPath)
{
    char ac[512];
    L_ROOT_pcResolve(unitPath.c_str(), ac, sizeof ac);
    return ac;
}

std::string sListName(const THUMBNAIL_FILE_NODE& n) { return std::string(n.cFilePath) + n.cFileName; }
std::string sHostOf(const THUMBNAIL_FILE_NODE& n) { return sHost("/mnt/" + sListName(n)); }

bool bHasDatExtension(const char* pc)
{
    const size_t n = strlen(pc);
    // At least one character must stand before the dot: "a.dat" passes and ".DAT" does not. The
    // removal code relies on this ending when it cuts four characters off a name.
    return n > 4 && strcasecmp(pc + n - 4, ".DAT") == 0;
}

// The header of the node's file: date-time and position when its waypoint
// is valid. False when the file does not open.
bool bReadHeader(THUMBNAIL_FILE_NODE* pNode)
{
    FILE* f = fopen(sHostOf(*pNode).c_str(), "rb");
    if (f == nullptr)
        return false;
    if (pNode->eType == THUMBNAIL_RECORDING_TYPE) {
        U8 bytes[SONAR_RECORD_HEADER_BYTES];
        // A file too short for its header is still listed: the node keeps bDateTimeValid false and
        // sorts among the undated entries. The screenshot branch does the same.
        if (fread(bytes, 1, sizeof bytes, f) == sizeof bytes) {
            SONAR_RECORD_THUMB_HEADER h{};
            T_MMC_vDecodeRecordHeader(bytes, &h);
            if (h.bWaypointValid) {
                pNode->bDateTimeValid = TRUE;
                pNode->u32DateTime = h.RecordingStartWaypoint.u32DateTime;
                pNode->pt = h.RecordingStartWaypoint.pt;
            }
        }
    } else {
        U8 bytes[SNAPSHOT_THUMBNAIL_HEADER_BYTES];
        if (fread(bytes, 1, sizeof bytes, f) == sizeof bytes) {
            THUMBNAIL_FILE_HEADER h{};
            T_MMC_vDecodeThumbnailHeader(bytes, &h);
            if (h.WaypointValid) {
                pNode->bDateTimeValid = TRUE;
                pNode->u32DateTime = h.Image_Waypoint.u32DateTime;
                pNode->pt = h.Image_Waypoint.pt;
            }
        }
    }
    fclose(f);
    return true;
}

// Strict ordering for std::sort. The sort is not stable, but u32Found differs for each entry of a
// build, so no two entries compare equal and the result is repeatable.
bool bBefore(const THUMBNAIL_FILE_NODE& a, const THUMBNAIL_FILE_NODE& b)
{
    if (a.bDateTimeValid != b.bDateTimeValid)
        return a.bDateTimeValid;
    if (a.bDateTimeValid) {
        if (a.u32DateTime != b.u32DateTime)
            return a.u32DateTime > b.u32DateTime;
        return a.u32Found > b.u32Found;
    }
    const int n = strcmp(a.cFileName, b.cFileName);
    // The same file name can occur in both slots or in two folders, for example S00001.DAT on mmc0
    // and mmc1. Here the earlier found goes first, the reverse of the rule for dated entries.
    return n != 0 ? n < 0 : a.u32Found < b.u32Found;
}

void vBuild(void)
{
    // Marked valid before the slots are read: a card taken out or a file
    // saved while the build runs marks it stale again, and the next look
    // builds anew rather than keep what this build read.
    T_MMC_vSetThumbNailListValid(TRUE);
    s_list.clear();
    U32 u32Found = 0;
    for (int nSlot = 0; nSlot < MMC_NUM_SLOTS; ++nSlot) {
        if (!T_MMC_bIsCardPresent(nSlot))
            continue;
        for (const char* pcFolder : LIST_FOLDERS) {
            // Zeroed template holding the folder path; each file's node starts as a copy, so
            // nothing carries over from the file before.
            THUMBNAIL_FILE_NODE node{};
            snprintf(node.cFilePath, sizeof node.cFilePath, "mmc%d/%s/", nSlot, pcFolder);
            DIR* pDir = opendir(sHost(std::string("/mnt/") + node.cFilePath).c_str());
            if (pDir == nullptr)
                continue;
            while (const dirent* e = readdir(pDir)) {
                // A name needs room for its ending null: 13 characters fill the 14 bytes exactly,
                // and a name of 14 is passed over. The memcpy below depends on this check.
                if (!bHasDatExtension(e->d_name) || strlen(e->d_name) >= FILE_NAME_BYTES)
                    continue;
                THUMBNAIL_FILE_NODE n = node;
                memcpy(n.cFileName, e->d_name, strlen(e->d_name) + 1);
                n.eType = (e->d_name[0] == 'R' || e->d_name[0] == 'r') ? THUMBNAIL_RECORDING_TYPE : THUMBNAIL_IMAGE_TYPE;
                // The number is used up even if the file then fails to open. Gaps do no harm,
                // since only the order of the numbers matters.
                n.u32Found = u32Found++;
                if (bReadHeader(&n))
                    s_list.push_back(n);
            }
            closedir(pDir);
        }
    }
    std::sort(s_list.begin(), s_list.end(), bBefore);
    s_bBuilt = true;
}

// Call this with s_mutex held and before taking any index: a rebuild replaces the list, so an
// index or reference from before it no longer holds.
void vEnsure(void)
{
    if (!s_bBuilt || !T_MMC_bThumbNailListValid())
        vBuild();
}

// Index of the entry named in pcName, or at *pu32Position; -1 for "before
// the first"; -2 when the named entry is not in the list.
long nFrom(const char* pcName, const U32* pu32Position)
{
    // A name takes precedence and the position is then ignored. The "None" left by a failed find
    // also counts as a name and gives -2, so a caller must empty the buffer to go on by position.
    if (pcName != nullptr && pcName[0] != '\0') {
        for (size_t i = 0; i < s_list.size(); ++i)
            if (sListName(s_list[i]) == pcName)
                return (long)i;
        return -2;
    }
    const U32 u32Position = pu32Position != nullptr ? *pu32Position : 0;
    if (u32Position == 0)
        return -1;
    // Position 3 gives index 2. In a list of three entries, position 4 is past the end and gives
    // -2.
    return u32Position <= s_list.size() ? (long)u32Position - 1 : -2;
}

// The index is not checked here, so callers pass one they have just found in s_list under the
// lock.
THUMBNAIL_TYPE eFound(long nIndex, char* pcName, U32* pu32Position)
{
    const THUMBNAIL_FILE_NODE& n = s_list[(size_t)nIndex];
    if (pcName != nullptr)
        snprintf(pcName, THUMBNAIL_NAME_BYTES, "%s", sListName(n).c_str());
    if (pu32Position != nullptr)
        *pu32Position = (U32)nIndex + 1;
    return n.eType;
}

THUMBNAIL_TYPE eNone(char* pcName, U32* pu32Position, bool bClearPosition)
{
    if (pcName != nullptr)
        snprintf(pcName, THUMBNAIL_NAME_BYTES, "%s", NONE_TEXT);
    if (bClearPosition && pu32Position != nullptr)
        *pu32Position = 0;
    return THUMBNAIL_NONE;
}

// From index nStart stepping by nStep, the first entry (of images only when
// asked).
THUMBNAIL_TYPE eScan(long nStart, int nStep, bool bImages, char* pcName, U32* pu32Position, bool bClear)
{
    // The loop condition also covers an empty list: a forward scan starts at 0 and a backward one
    // at -1, both out of range, so eNone answers. The index is signed for that reason.
    for (long i = nStart; i >= 0 && i < (long)s_list.size(); i += nStep)
        if (!bImages || s_list[(size_t)i].eType == THUMBNAIL_IMAGE_TYPE)
            return eFound(i, pcName, pu32Position);
    return eNone(pcName, pu32Position, bClear);
}

THUMBNAIL_TYPE eStep(char* pcName, U32* pu32Position, int nStep, bool bImages, bool bClear)
{
    std::lock_guard<std::recursive_mutex> guard(s_mutex);
    vEnsure();
    const long nIndex = nFrom(pcName, pu32Position);
    // From "before the first" a forward step lands on index 0, but a backward step has nowhere to
    // go. An unknown name finds nothing in either direction.
    if (nIndex == -2 || (nIndex == -1 && nStep < 0))
        return eNone(pcName, pu32Position, bClear);
    return eScan(nIndex + nStep, nStep, bImages, pcName, pu32Position, bClear);
}

// The result is ignored, so a file that does not exist, such as a screenshot's absent .BMP, is no
// obstacle.
void vRemoveHost(const std::string& host) { remove(host.c_str()); }

// A recording's folder (its header file's name without ".DAT") and what it
// holds; the name of its first .SON file goes to *pSon.
void vRemoveRecordingFolder(const std::string& header, std::string* pSon)
{
    // "R00007.DAT" gives the folder "R00007" beside it.
    const std::string folder = header.substr(0, header.size() - 4);
    if (DIR* pDir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(pDir)) {
            if (e->d_name[0] == '.')
                continue;
            const size_t n = strlen(e->d_name);
            if (pSon != nullptr && pSon->empty() && n > 4 && strcasecmp(e->d_name + n - 4, ".SON") == 0)
                *pSon = e->d_name;
            remove((folder + "/" + e->d_name).c_str());
        }
        closedir(pDir);
    }
    // rmdir removes only an empty directory, so the contents must go first; a folder that still
    // holds something stays.
    rmdir(folder.c_str());
}

// A screenshot's .PNG and .BMP beside its thumbnail; the name shown.
std::string sRemoveScreenshot(const THUMBNAIL_FILE_NODE& n)
{
    const std::string host = sHostOf(n);
    const std::string stem = host.substr(0, host.size() - 4);
    const std::string fileStem = std::string(n.cFileName).substr(0, strlen(n.cFileName) - 4);
    vRemoveHost(host);
    vRemoveHost(stem + ".PNG");
    struct stat st{};
    // Looked up before the .BMP is removed, because its presence decides which extension is shown.
    const bool bBmp = stat((stem + ".BMP").c_str(), &st) == 0;
    vRemoveHost(stem + ".BMP");
    return fileStem + (bBmp ? ".BMP" : ".PNG");
}

std::string sRemoveRecording(const THUMBNAIL_FILE_NODE& n)
{
    const std::string host = sHostOf(n);
    vRemoveHost(host);
    std::string son;
    vRemoveRecordingFolder(host, &son);
    // Empty when the folder held no .SON file.
    return son;
}

} // namespace

void T_MMC_vBuildThumbNailList(void)
{
    std::lock_guard<std::recursive_mutex> guard(s_mutex);
    vBuild();
}

U32 T_MMC_u32ThumbNailsInList(void)
{
    std::lock_guard<std::recursive_mutex> guard(s_mutex);
    vEnsure();
    return (U32)s_list.size();
}

THUMBNAIL_TYPE T_MMC_eFindFirstThumbNail(char* pcName, U32* pu32Position)
{
    std::lock_guard<std::recursive_mutex> guard(s_mutex);
    vEnsure();
    // The first and last finds ignore the incoming name and position. If nothing matches they
    // leave *pu32Position as it was.
    return eScan(0, 1, false, pcName, pu32Position, false);
}

THUMBNAIL_TYPE T_MMC_eFindLastThumbNail(char* pcName, U32* pu32Position)
{
    std::lock_guard<std::recursive_mutex> guard(s_mutex);
    vEnsure();
    return eScan((long)s_list.size() - 1, -1, false, pcName, pu32Position, false);
}

THUMBNAIL_TYPE T_MMC_eFindFirstThumbNailImage(char* pcName, U32* pu32Position)
{
    std::lock_guard<std::recursive_mutex> guard(s_mutex);
    vEnsure();
    return eScan(0, 1, true, pcName, pu32Position, false);
}

THUMBNAIL_TYPE T_MMC_eFindLastThumbNailImage(char* pcName, U32* pu32Position)
{
    std::lock_guard<std::recursive_mutex> guard(s_mutex);
    vEnsure();
    return eScan((long)s_list.size() - 1, -1, true, pcName, pu32Position, false);
}

THUMBNAIL_TYPE T_MMC_eFindNextThumbNail(char* pcName, U32* pu32Position)
{
    return eStep(pcName, pu32Position, 1, false, true);
}

THUMBNAIL_TYPE T_MMC_eFindPreviousThumbNail(char* pcName, U32* pu32Position)
{
    return eStep(pcName, pu32Position, -1, false, false);
}

THUMBNAIL_TYPE T_MMC_eFindNextThumbNailImage(char* pcName, U32* pu32Position)
{
    return eStep(pcName, pu32Position, 1, true, true);
}

THUMBNAIL_TYPE T_MMC_eFindPreviousThumbNailImage(char* pcName, U32* pu32Position)
{
    return eStep(pcName, pu32Position, -1, true, true);
}

THUMBNAIL_TYPE T_MMC_eFindLatestThumbnail(THUMBNAIL_TYPE eType, char* pcName, U32* pu32Position)
{
    if (eType != THUMBNAIL_IMAGE_TYPE && eType != THUMBNAIL_RECORDING_TYPE)
        return eNone(pcName, pu32Position, false);
    U32 u32Number = 0;
    // Fetched before s_mutex is taken, so the list is not locked during the database call.
    H_DATABASE_bFetchU32(eType == THUMBNAIL_IMAGE_TYPE ? FCID("SFID") : FCID("SFSR"), &u32Number, nullptr, nullptr);
    char acFile[FILE_NAME_BYTES + 8];
    // The number 42 gives "S00042.DAT" or "R00042.DAT". Even a ten-digit number fits the buffer.
    // If several folders hold that name, the first in list order is returned.
    snprintf(acFile, sizeof acFile, "%c%05u.DAT", eType == THUMBNAIL_IMAGE_TYPE ? 'S' : 'R', (unsigned)u32Number);
    std::lock_guard<std::recursive_mutex> guard(s_mutex);
    vEnsure();
    for (size_t i = 0; i < s_list.size(); ++i)
        if (s_list[i].eType == eType && strcmp(s_list[i].cFileName, acFile) == 0)
            return eFound((long)i, pcName, pu32Position);
    return eNone(pcName, pu32Position, false);
}

THUMBNAIL_HEADER_TYPE* T_MMC_pFindThumbNailInListByLocation(const POINT* pPosition)
{
    // One record serves every call, so the next successful lookup overwrites what an earlier
    // returned pointer shows.
    static THUMBNAIL_DATA_FILE s_data;
    static THUMBNAIL_HEADER_TYPE s_preview;
    if (pPosition == nullptr)
        return nullptr;
    // The name is copied out so that s_mutex is released before the review's slot lock is taken.
    // This function therefore never holds both locks, nor the list lock while it loads the
    // thumbnail.
    std::string name;
    {
        std::lock_guard<std::recursive_mutex> guard(s_mutex);
        vEnsure();
        for (const THUMBNAIL_FILE_NODE& n : s_list)
            if (n.eType == THUMBNAIL_IMAGE_TYPE && n.bDateTimeValid && n.pt.x == pPosition->x &&
                n.pt.y == pPosition->y) {
                name = sListName(n);
                break;
            }
    }
    if (name.empty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> slotGuard(T_VIEW_REVIEW_rmSlotLock());
    s_preview = THUMBNAIL_HEADER_TYPE{};
    // The image storage is attached after the record is cleared and before the load, which
    // receives the record.
    s_preview.snapshot = &s_data;
    s_preview.eType = THUMBNAIL_IMAGE_TYPE;
    snprintf(s_preview.sName, sizeof s_preview.sName, "%s", name.c_str());
    T_MMC_vLoad_Snapshot_Thumbnail(name.c_str(), &s_preview);
    return &s_preview;
}

void T_MMC_vDeleteImages(const char* pcName)
{
    // A null name becomes empty and matches no entry; the messages and the completion call still
    // follow.
    const std::string name = pcName != nullptr ? pcName : "";
    const bool bAllImages = name == DELETE_ALL_IMAGES;
    const bool bAllRecordings = name == DELETE_ALL_RECORDINGS;
    const size_t nSlash = name.rfind('/');
    T_MMC_vShowMessage(DELETING, nSlash == std::string::npos ? name.c_str() : name.c_str() + nSlash + 1);
    std::string shown = name;
    {
        std::lock_guard<std::recursive_mutex> guard(s_mutex);
        vEnsure();
        if (bAllImages || bAllRecordings) {
            const THUMBNAIL_TYPE eKind = bAllImages ? THUMBNAIL_IMAGE_TYPE : THUMBNAIL_RECORDING_TYPE;
            // The entries stay in place during this loop, since erasing inside it would invalidate
            // the iteration; they are dropped together afterwards.
            for (const THUMBNAIL_FILE_NODE& n : s_list)
                if (n.eType == eKind)
                    bAllImages ? (void)sRemoveScreenshot(n) : (void)sRemoveRecording(n);
            s_list.erase(std::remove_if(s_list.begin(), s_list.end(),
                                        [&](const THUMBNAIL_FILE_NODE& n) { return n.eType == eKind; }),
                         s_list.end());
        } else {
            for (size_t i = 0; i < s_list.size(); ++i) {
                if (sListName(s_list[i]) != name)
                    continue;
                // The files are removed while the node still exists, because the erase below
                // destroys it. The break then leaves the loop before the shifted list is read
                // again.
                shown = s_list[i].eType == THUMBNAIL_IMAGE_TYPE ? sRemoveScreenshot(s_list[i])
                                                                  : sRemoveRecording(s_list[i]);
                s_list.erase(s_list.begin() + (long)i);
                break;
            }
        }
    }
    // The message and the completion call come after the lock is released, so they do not run with
    // the list held.
    T_MMC_vShowMessage(DELETED, shown.c_str());
    if (bAllImages || bAllRecordings)
        T_VIEW_vDeleteAllComplete();
    else
        T_VIEW_vDeleteComplete();
}

BOOLEAN T_MMC_bOpenListedPlaybackFile(BOOLEAN bOpenFile, char* pcName)
{
    if (!bOpenFile)
        return T_MMC_PLAYBACK_bOpen(FALSE, nullptr);
    std::string listName = pcName != nullptr ? pcName : "";
    // "mmc0/RECORD/R00007.SON" becomes "mmc0/RECORD/R00007.DAT"; a name with another ending is
    // looked up as given.
    if (listName.size() > 4 && strcasecmp(listName.c_str() + listName.size() - 4, ".SON") == 0)
        listName.replace(listName.size() - 3, 3, "DAT");
    bool bListed = false;
    {
        std::lock_guard<std::recursive_mutex> guard(s_mutex);
        vEnsure();
        for (const THUMBNAIL_FILE_NODE& n : s_list)
            bListed = bListed || (n.eType == THUMBNAIL_RECORDING_TYPE && sListName(n) == listName);
    }
    char acPath[256];
    // Only a recording now in the list has its name turned into a path. The lock is already
    // released, so playback opens outside it.
    if (!bListed || !T_MMC_bListNameToPath(listName.c_str(), acPath, sizeof acPath))
        return FALSE;
    return T_MMC_PLAYBACK_bOpen(TRUE, acPath);
}
