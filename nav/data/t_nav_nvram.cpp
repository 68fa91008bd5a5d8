// Navigation items on internal flash, and the current-track log.
//
// Item files go through the file layer's whole-file replace, so a crash or
// a power cut leaves each file old or new. The scan trusts nothing it
// reads: a file reaches a table only when its mark, type, index, length and
// counts are all right, and the counts that later bound loops are checked
// before the record is taken.
//
// The log offset counts the bytes of "track.2" this process knows to be
// whole records. Before an append the file is cut back to it, so a record
// torn by a crash, or a file this process never restored, cannot put the
// records that follow out of step.
#include "nav/data/t_nav_nvram.h"

#include "kernel/l_mutex.h"
#include "kernel/l_root.h"
#include "kernel/linux_fs.h"
#include "kernel/lm_log.h"
#include "nav/data/u_nav.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Constants ---------------------------------------------------------------

namespace {

// These are paths as the unit sees them. They go through sResolve before they reach the file
// system, so a new use of one has to do the same.
constexpr const char* WPTS_FOLDER = "/usr/vondrel/wpts";
constexpr const char* ROUTES_FOLDER = "/usr/vondrel/routes";
constexpr const char* TRACKS_FOLDER = "/usr/vondrel/tracks";
constexpr const char* CR_TRACK_FOLDER = "/usr/vondrel/cr_track";
constexpr const char* RUMBRELS_FOLDER = "/usr/vondrel/rumbrels";
constexpr const char* TRACK_LOG_1 = "/usr/vondrel/cr_track/track.1";
constexpr const char* TRACK_LOG_2 = "/usr/vondrel/cr_track/track.2";
// Creation and wiping order.
constexpr const char* ALL_FOLDERS[] = {WPTS_FOLDER, ROUTES_FOLDER, TRACKS_FOLDER, CR_TRACK_FOLDER,
                                       RUMBRELS_FOLDER};

// Written into byte 5 of the file header. The scan does not refuse a file over its version; it
// hands the number to the taker, and the waypoint taker passes it on to the scan hook.
constexpr U8 TRACK_FILE_VERSION = 3;
constexpr U8 WAYPOINT_FILE_VERSION = 3;
constexpr U8 ROUTE_FILE_VERSION = 3;
constexpr U8 RUMBREL_FILE_VERSION = 1;

constexpr FOURCHARID KEY_SYSTEM_STATE = FCID("CCST");

// A log file starts with one base record, longitude and latitude at 4 bytes each plus a 2-byte
// depth, followed by steps of three 2-byte values. A base and three steps therefore take 10 + 3 *
// 6 = 28 bytes.
constexpr U32 LOG_BASE_BYTES = 10;
constexpr U32 LOG_STEP_BYTES = 6;
constexpr size_t PATH_BYTES = 4096;
constexpr const char* TMP_SUFFIX = ".tmp";

} // namespace

// Types and statics ------------------------------------------------------------

namespace {

// One step record of the log.
struct LOG_STEP {
    S16 x;
    S16 y;
    U16 u16Depth;
};

// Where the scan of one folder puts what it reads.
struct SCAN_TARGET {
    const char* pcFolder;
    U8 u8Type;
    U32 u32Slots;   // files with an index past the table are deleted
    U32 u32Bytes;   // record bytes the file must hold after its header
    U32 u32Read;    // bytes of it the scan reads into the table
    // Called once the header and the length have passed, with u16Index already below u32Slots. The
    // taker uses just the table pointer of its own type, so the others may stay null.
    void (*pfnTake)(const SCAN_TARGET& t, const U8* pu8Record, U16 u16Index, U8 u8Version, const char* pcFile);
    TRACK_HEADER* headers;
    WAYPOINT* slots;
    ROUTE* routes;
    RUMBREL* rumbrels;
    S32* pnMaxUsed;
};

// Shared by all callers of T_NAV_NVRAM_pLoadTrack, as is the buffer below. RES_LOADED_TRACK guards
// both from the load until T_NAV_NVRAM_vReleaseTrack.
TRACK s_LoadedTrack;
U8 s_au8LoadBuffer[TRACK_BYTES];
// Zero also means that the next append begins "track.2" with a base record instead of adding a
// step.
S32 s_s32LogOffset = 0;
NAV_WAYPOINT_SCAN_HOOK s_pfnWaypointScanHook = nullptr;

std::string sResolve(const char* pcUnitPath)
{
    char buf[PATH_BYTES];
    return L_ROOT_pcResolve(pcUnitPath, buf, sizeof buf);
}

// An item file is named by its bare index, so waypoint 12 is the file "12" in the waypoint folder.
// The scan does not use this name; it takes the index from the file header.
std::string sItemPath(const char* pcFolder, S32 index)
{
    return sResolve(pcFolder) + "/" + std::to_string(index);
}

bool bSystemState(U32* pu32State)
{
    return H_DATABASE_bFetchU32(KEY_SYSTEM_STATE, pu32State, nullptr, nullptr) != FALSE;
}

// The point-of-sale rule of every writer and deleter.
bool bMayChangeFlash(BOOLEAN bOverridePointOfSale)
{
    // The override is tested first, so an overriding caller does not depend on the state being
    // readable. Without it, a state that cannot be fetched counts as a refusal.
    if (bOverridePointOfSale)
        return true;
    U32 state = 0;
    return bSystemState(&state) && state != STATE_POINT_OF_SALE;
}

// Stricter than bMayChangeFlash: the current-track log is touched in the normal-run state alone,
// and there is no override. An unreadable state counts as not normal.
bool bNormalRun(void)
{
    U32 state = 0;
    return bSystemState(&state) && state == STATE_NORMAL_RUN;
}

// The caller hands over a buffer whose first NAV_FILE_HEADER_BYTES are still free and whose record
// is already encoded behind them. The header is filled in here, after the state check.
void vSaveItem(const char* pcFolder, U8 u8Type, U8 u8Version, U16 u16Index, std::vector<U8>& file,
               BOOLEAN bOverridePointOfSale)
{
    if (!bMayChangeFlash(bOverridePointOfSale))
        return;
    FILE_HEADER h = {NAV_FS_VERSION, u8Type, u8Version, u16Index};
    T_NAV_NVRAM_vEncodeFileHeader(&h, file.data());
    // A writer that cannot write reports nothing; the table in memory
    // keeps the change.
    FS_ReplaceFile(sItemPath(pcFolder, u16Index).c_str(), file.data(), file.size());
}

void vDeleteItem(const char* pcFolder, U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (!bMayChangeFlash(bOverridePointOfSale))
        return;
    FS_Remove(sItemPath(pcFolder, u16Index).c_str());
}

void vMakeFolders(const std::string& path)
{
    // Makes each leading part of the path in turn, parents first: "/usr", then "/usr/vondrel",
    // then "/usr/vondrel/wpts". Starting at 1 skips the empty part before the first slash. The
    // mkdir results are ignored because the upper folders normally exist.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0777);
    }
}

bool bEndsWith(const char* pcName, const char* pcSuffix)
{
    size_t n = strlen(pcName), s = strlen(pcSuffix);
    // The length test must come first, or a name shorter than the suffix would make the pointer
    // start before the name.
    return n >= s && strcmp(pcName + n - s, pcSuffix) == 0;
}

size_t uRead(FILE* f, U8* p, size_t n)
{
    return fread(p, 1, n, f);
}

// Scan takers: the record is whole and of the folder's type; its counts
// are checked here before it reaches the table.

void vTakeTrack(const SCAN_TARGET& t, const U8* pu8Record, U16 u16Index, U8, const char* pcFile)
{
    // Decoded into a local, so a refused file leaves the table entry as it was.
    TRACK_HEADER h;
    T_NAV_RECORD_vDecodeTrackHeader(pu8Record, &h);
    // The count may equal its maximum, but the first step is an index into the ring and has to
    // stay below the ring size.
    if (h.u16Count > TRACK_MAX_POINTS || h.u16FirstDelta >= TRACK_DELTA_COUNT) {
        log_me("Navigation file %s refused: track count %u, first step %u out of range (kept)", pcFile,
               h.u16Count, h.u16FirstDelta);
        return;
    }
    t.headers[u16Index] = h;
}

// A waypoint is decoded straight into its slot, with no count to check first. The mark is kept as
// highest index + 1, so slot 7 raises it to 8; files come in directory order, hence the
// comparison.
void vTakeWaypoint(const SCAN_TARGET& t, const U8* pu8Record, U16 u16Index, U8 u8Version, const char*)
{
    WAYPOINT* slot = &t.slots[u16Index];
    T_NAV_RECORD_vDecodeWaypoint(pu8Record, slot);
    if (*t.pnMaxUsed < u16Index + 1)
        *t.pnMaxUsed = u16Index + 1;
    // Runs after the slot and the mark are set, and receives the table slot itself rather than a
    // copy.
    if (s_pfnWaypointScanHook)
        s_pfnWaypointScanHook(u16Index, u8Version, slot);
}

void vTakeRoute(const SCAN_TARGET& t, const U8* pu8Record, U16 u16Index, U8, const char* pcFile)
{
    ROUTE r;
    T_NAV_RECORD_vDecodeRoute(pu8Record, &r);
    if (r.nCount > ROUTE_MAX_POINTS) {
        log_me("Navigation file %s refused: route of %u points (kept)", pcFile, (unsigned)r.nCount);
        return;
    }
    t.routes[u16Index] = r;
}

void vTakeRumbrel(const SCAN_TARGET& t, const U8* pu8Record, U16 u16Index, U8, const char* pcFile)
{
    // Decoded in place of a table slot only once it is known to be good.
    static RUMBREL r;
    // The static buffer is shared by all calls, so two scans of this folder must not run at the
    // same time.
    T_NAV_RECORD_vDecodeRumbrel(pu8Record, &r);
    if (r.nCount > RUMBREL_MAX_POINTS) {
        log_me("Navigation file %s refused: recorded track of %u points (kept)", pcFile, r.nCount);
        return;
    }
    t.rumbrels[u16Index] = r;
    if (*t.pnMaxUsed < u16Index + 1)
        *t.pnMaxUsed = u16Index + 1;
}

// Used for a wrong mark and for an index past the table. Files refused for other reasons are
// logged and kept on flash.
void vDeleteBadFile(const char* pcFile, const char* pcReason)
{
    FS_Remove(pcFile);
    log_me("Navigation file %s deleted: %s", pcFile, pcReason);
}

// One file of a folder.
void vScanFile(const SCAN_TARGET& t, const char* pcFile)
{
    FILE* f = fopen(pcFile, "rb");
    if (!f)
        return;
    U32 size = FS_GetFileSize(f);
    U8 raw[NAV_FILE_HEADER_BYTES];
    // Nothing in the header may be looked at until all of it has been read.
    if (uRead(f, raw, sizeof raw) != sizeof raw) {
        fclose(f);
        log_me("Navigation file %s refused: %u bytes, no whole header (kept)", pcFile, size);
        return;
    }
    FILE_HEADER h;
    T_NAV_NVRAM_vDecodeFileHeader(raw, &h);
    if (h.U32FSVersion != NAV_FS_VERSION) {
        fclose(f);
        vDeleteBadFile(pcFile, "wrong mark");
        return;
    }
    // The type is judged before the index, because the index limit is that of the folder's own
    // table. A waypoint file lying in the routes folder is thus kept, even when its index would be
    // past the route table.
    if (h.u8Type != t.u8Type) {
        fclose(f);
        log_me("Navigation file %s refused: type %u does not belong in %s (kept)", pcFile, h.u8Type, t.pcFolder);
        return;
    }
    // This is the bound the takers rely on: they index their tables with this value without
    // checking it again.
    if (h.u16Index >= t.u32Slots) {
        fclose(f);
        char reason[64];
        snprintf(reason, sizeof reason, "index %u past the table", h.u16Index);
        vDeleteBadFile(pcFile, reason);
        return;
    }
    // Only the part the table takes is read, but the whole record must be
    // there: a saved track is loaded from the same file later.
    std::vector<U8> record(t.u32Read);
    // The size 0xFFFFFFFF has to be excluded by name, since it would pass the minimum-length test.
    // A file longer than its record is accepted. For tracks the length asked for is the full
    // record, though just its header is read.
    bool whole = size != 0xFFFFFFFF && size >= NAV_FILE_HEADER_BYTES + t.u32Bytes &&
                 uRead(f, record.data(), record.size()) == record.size();
    fclose(f);
    if (!whole) {
        log_me("Navigation file %s refused: %u bytes, short of its %u-byte record (kept)", pcFile, size,
               t.u32Bytes);
        return;
    }
    // The slot comes from the header, not from the file name. If two files carry the same index,
    // the one read later takes the slot.
    t.pfnTake(t, record.data(), h.u16Index, h.u8Version, pcFile);
}

void vScanFolder(const SCAN_TARGET& t)
{
    VONDREL_DIR* d = FS_OpenDir(sResolve(t.pcFolder).c_str());
    if (!d)
        return;
    // Removals of bad and leftover files share one sync.
    FS_vBeginBulk();
    while (VONDREL_DIRENT* e = FS_ReadDir(d)) {
        if (e->attr & FS_ATTR_DIRECTORY)
            continue;
        std::string file = e->full_name;
        // Tested before vScanFile, so that a leftover is removed whatever its contents are, and
        // never reaches a table even if it happens to be complete.
        if (bEndsWith(file.c_str(), TMP_SUFFIX)) {
            FS_Remove(file.c_str());
            log_me("Navigation file %s removed: left over from an interrupted write", file.c_str());
            continue;
        }
        vScanFile(t, file.c_str());
    }
    FS_CloseDir(d);
    FS_vEndBulk();
}

// Current-track log ------------------------------------------------------------

bool bIsMark1(const LOG_STEP& s)
{
    // In the log a gap is written as this marker, then the second marker, then the real step. One
    // such record alone proves nothing, because a real step may have the same values.
    return s.x == TRACK_GAP_MARK1 && s.y == TRACK_GAP_MARK1;
}

bool bIsMark2(const LOG_STEP& s)
{
    return s.x == TRACK_GAP_MARK2 && s.y == TRACK_GAP_MARK2;
}

U16 u16Ring(S32 pos)
{
    // C++ gives a negative remainder for a negative position, so the ring size is added before the
    // second remainder. Position -1 becomes the last entry, and a position one past the end
    // becomes 0.
    return (U16)(((pos % TRACK_DELTA_COUNT) + TRACK_DELTA_COUNT) % TRACK_DELTA_COUNT);
}

// Low byte first: 0x1234 goes out as 34 12. The log readers below put the bytes together in the
// same order.
void vPut16(std::vector<U8>& out, U16 v)
{
    out.push_back((U8)v);
    out.push_back((U8)(v >> 8));
}

void vPut32(std::vector<U8>& out, U32 v)
{
    vPut16(out, (U16)v);
    vPut16(out, (U16)(v >> 16));
}

void vPutStep(std::vector<U8>& out, S16 x, S16 y, U16 u16Depth)
{
    // The casts keep the bit pattern of negative steps: -2 goes out as FE FF, and LOG_READER turns
    // it back into -2 with its cast to S16.
    vPut16(out, (U16)x);
    vPut16(out, (U16)y);
    vPut16(out, u16Depth);
}

void vPutRingStep(std::vector<U8>& out, const TRACK* t, S32 pos)
{
    const TRACK_DELTA_DEPTH_TRIPLE& d = t->aDelta[u16Ring(pos)];
    vPutStep(out, d.x, d.y, d.u16Depth);
}

// The point the step at ring position w leads to: ptLast with the newer
// steps up to nLast taken back off, newest first, markers skipped.
POINT ptPointOfStep(const TRACK* t, U16 w, U16 nLast)
{
    POINT p = t->ptLast;
    // Counts the steps after w, across the ring's end if need be. With w = 3 and nLast = 5 it is
    // 2, so steps 5 and 4 are taken off; with w at the last entry and nLast = 1 it is also 2.
    S32 newer = u16Ring((S32)nLast - w);
    for (S32 i = 0; i < newer; ++i) {
        const TRACK_DELTA_DEPTH_TRIPLE& d = t->aDelta[u16Ring((S32)nLast - i)];
        const TRACK_DELTA_DEPTH_TRIPLE& before = t->aDelta[u16Ring((S32)nLast - i - 1)];
        // Walking backwards meets the second marker before the first. The pair is skipped only
        // when both lie among the newer steps; the bound keeps entry w itself out of the test's
        // reach.
        if (d.x == TRACK_GAP_MARK2 && d.y == TRACK_GAP_MARK2 && before.x == TRACK_GAP_MARK1 &&
            before.y == TRACK_GAP_MARK1 && i + 1 < newer) {
            ++i;
            continue;
        }
        // Widened to 64 bits so the subtraction cannot overflow before the result is brought back
        // into range.
        p.x = U_NAV_s32NormaliseX((S64)p.x - d.x);
        p.y = U_NAV_s32ClampY((S64)p.y - d.y);
    }
    return p;
}

bool bWriteAllAt(int fd, const std::vector<U8>& bytes, off_t at)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated, while a result of 0 counts as failure, which keeps the
        // loop from spinning.
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// A reader of log records with one record of look-ahead put back.
struct LOG_READER {
    // Borrowed: the caller opens the file, reads the base record from it first, and closes it
    // afterwards.
    FILE* f;
    bool bHeld = false;
    LOG_STEP held;

    bool bNext(LOG_STEP* s)
    {
        if (bHeld) {
            bHeld = false;
            *s = held;
            return true;
        }
        U8 b[LOG_STEP_BYTES];
        // Fewer than six bytes left ends the reading, so a record torn at the end of the file is
        // not returned.
        if (fread(b, 1, sizeof b, f) != sizeof b)
            return false;
        s->x = (S16)(b[0] | b[1] << 8);
        s->y = (S16)(b[2] | b[3] << 8);
        s->u16Depth = (U16)(b[4] | b[5] << 8);
        return true;
    }
    void vPutBack(const LOG_STEP& s)
    {
        // There is room for one record. A second put-back before the next bNext would overwrite
        // the first.
        held = s;
        bHeld = true;
    }
};

POINT ptStepped(POINT p, const LOG_STEP& s)
{
    POINT q;
    q.x = U_NAV_s32NormaliseX((S64)p.x + s.x);
    q.y = U_NAV_s32ClampY((S64)p.y + s.y);
    return q;
}

} // namespace

// Item files ------------------------------------------------------------------

void T_NAV_NVRAM_vEncodeFileHeader(const FILE_HEADER* pHeader, U8* pu8Out)
{
    // Written byte by byte, low byte first, so the file does not depend on structure padding or on
    // the processor's byte order. Index 300 (0x012C) gives 2C in byte 6 and 01 in byte 7.
    U32 v = pHeader->U32FSVersion;
    pu8Out[0] = (U8)v;
    pu8Out[1] = (U8)(v >> 8);
    pu8Out[2] = (U8)(v >> 16);
    pu8Out[3] = (U8)(v >> 24);
    pu8Out[4] = pHeader->u8Type;
    pu8Out[5] = pHeader->u8Version;
    pu8Out[6] = (U8)pHeader->u16Index;
    pu8Out[7] = (U8)(pHeader->u16Index >> 8);
}

void T_NAV_NVRAM_vDecodeFileHeader(const U8* pu8In, FILE_HEADER* pHeader)
{
    // Each byte is widened to unsigned before its shift, so a high top byte does not land in the
    // sign bit of an int.
    pHeader->U32FSVersion = (U32)pu8In[0] | (U32)pu8In[1] << 8 | (U32)pu8In[2] << 16 | (U32)pu8In[3] << 24;
    pHeader->u8Type = pu8In[4];
    pHeader->u8Version = pu8In[5];
    pHeader->u16Index = (U16)(pu8In[6] | pu8In[7] << 8);
}

void T_NAV_NVRAM_vSaveTrack(const TRACK* pTrack, U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    // A missing record or an index past the table is ignored without a log line, here and in the
    // savers that follow.
    if (!pTrack || u16Index >= NAV_TRACK_SLOTS)
        return;
    std::vector<U8> file(NAV_FILE_HEADER_BYTES + TRACK_BYTES);
    T_NAV_RECORD_vEncodeTrack(pTrack, file.data() + NAV_FILE_HEADER_BYTES);
    vSaveItem(TRACKS_FOLDER, NAV_FILE_TRACK, TRACK_FILE_VERSION, u16Index, file, bOverridePointOfSale);
}

void T_NAV_NVRAM_vSaveWaypoint(const WAYPOINT* pWaypoint, U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (!pWaypoint || u16Index >= NAV_WAYPOINT_SLOTS)
        return;
    std::vector<U8> file(NAV_FILE_HEADER_BYTES + WAYPOINT_BYTES);
    T_NAV_RECORD_vEncodeWaypoint(pWaypoint, file.data() + NAV_FILE_HEADER_BYTES);
    vSaveItem(WPTS_FOLDER, NAV_FILE_WAYPOINT, WAYPOINT_FILE_VERSION, u16Index, file, bOverridePointOfSale);
}

void T_NAV_NVRAM_vSaveRoute(const ROUTE* pRoute, U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (!pRoute || u16Index >= NAV_ROUTE_SLOTS)
        return;
    std::vector<U8> file(NAV_FILE_HEADER_BYTES + ROUTE_BYTES);
    T_NAV_RECORD_vEncodeRoute(pRoute, file.data() + NAV_FILE_HEADER_BYTES);
    vSaveItem(ROUTES_FOLDER, NAV_FILE_ROUTE, ROUTE_FILE_VERSION, u16Index, file, bOverridePointOfSale);
}

void T_NAV_NVRAM_vSaveRumbrel(const RUMBREL* pRumbrel, U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (!pRumbrel || u16Index >= NAV_RUMBREL_SLOTS)
        return;
    std::vector<U8> file(NAV_FILE_HEADER_BYTES + RUMBREL_BYTES);
    T_NAV_RECORD_vEncodeRumbrel(pRumbrel, file.data() + NAV_FILE_HEADER_BYTES);
    vSaveItem(RUMBRELS_FOLDER, NAV_FILE_RUMBREL, RUMBREL_FILE_VERSION, u16Index, file, bOverridePointOfSale);
}

// This and the deleters below act on the file alone; the caller has to clear the table entry
// itself.
void T_NAV_NVRAM_vDeleteTrack(U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    vDeleteItem(TRACKS_FOLDER, u16Index, bOverridePointOfSale);
}

void T_NAV_NVRAM_vDeleteWaypoint(U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    vDeleteItem(WPTS_FOLDER, u16Index, bOverridePointOfSale);
}

void T_NAV_NVRAM_vDeleteRoute(U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    vDeleteItem(ROUTES_FOLDER, u16Index, bOverridePointOfSale);
}

void T_NAV_NVRAM_vDeleteRumbrel(U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    vDeleteItem(RUMBRELS_FOLDER, u16Index, bOverridePointOfSale);
}

void T_NAV_NVRAM_vDeleteAllWaypointFiles(BOOLEAN bOverridePointOfSale)
{
    if (!bMayChangeFlash(bOverridePointOfSale))
        return;
    VONDREL_DIR* d = FS_OpenDir(sResolve(WPTS_FOLDER).c_str());
    if (!d)
        return;
    FS_vBeginBulk();
    // Goes by what the folder holds rather than by index, so leftover temporary files go too.
    // Subfolders and the folder itself stay.
    while (VONDREL_DIRENT* e = FS_ReadDir(d)) {
        if (!(e->attr & FS_ATTR_DIRECTORY))
            FS_Remove(e->full_name);
    }
    FS_CloseDir(d);
    FS_vEndBulk();
}

TRACK* T_NAV_NVRAM_pLoadTrack(S32 index)
{
    // The lock is taken before anything can fail and is still held on every return. The result is
    // never null, so the caller must call T_NAV_NVRAM_vReleaseTrack even after getting an empty
    // track.
    L_MUTEX_LockWait(RES_LOADED_TRACK);
    std::string path = sItemPath(TRACKS_FOLDER, index);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        // An empty answer resets the count but leaves the points of an earlier load in place, so
        // callers must go by the count.
        s_LoadedTrack.u16Count = 0;
        return &s_LoadedTrack;
    }
    U8 header[NAV_FILE_HEADER_BYTES];
    // The header is read just to get past it; its mark, type and index are not compared here, as
    // T_NAV_NVRAM_vScan does that.
    bool whole = uRead(f, header, sizeof header) == sizeof header &&
                 uRead(f, s_au8LoadBuffer, sizeof s_au8LoadBuffer) == sizeof s_au8LoadBuffer;
    fclose(f);
    if (!whole) {
        log_me("Navigation file %s short: loaded as an empty track", path.c_str());
        s_LoadedTrack.u16Count = 0;
        return &s_LoadedTrack;
    }
    T_NAV_RECORD_vDecodeTrack(s_au8LoadBuffer, &s_LoadedTrack);
    if (s_LoadedTrack.u16Count > TRACK_MAX_POINTS || s_LoadedTrack.u16FirstDelta >= TRACK_DELTA_COUNT) {
        log_me("Navigation file %s has counts out of range: loaded as an empty track", path.c_str());
        s_LoadedTrack.u16Count = 0;
        // The first-step index is reset as well, so that nobody starts walking the ring from an
        // index outside it.
        s_LoadedTrack.u16FirstDelta = 0;
    }
    return &s_LoadedTrack;
}

// Gives the encoded record instead of a decoded track, into the caller's buffer of at least
// TRACK_BYTES. It uses neither the shared track nor its lock, so there is nothing to release.
// After FALSE the buffer may already be partly or wholly overwritten.
BOOLEAN T_NAV_NVRAM_bReadTrackRecord(S32 index, U8* pu8Out)
{
    if (pu8Out == nullptr)
        return FALSE;
    std::string path = sItemPath(TRACKS_FOLDER, index);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return FALSE;
    U8 header[NAV_FILE_HEADER_BYTES];
    bool whole = uRead(f, header, sizeof header) == sizeof header && uRead(f, pu8Out, TRACK_BYTES) == TRACK_BYTES;
    fclose(f);
    if (!whole) {
        log_me("Navigation file %s short: read as an empty track", path.c_str());
        return FALSE;
    }
    TRACK_HEADER h;
    T_NAV_RECORD_vDecodeTrackHeader(pu8Out, &h);
    if (h.u16Count > TRACK_MAX_POINTS || h.u16FirstDelta >= TRACK_DELTA_COUNT) {
        log_me("Navigation file %s has counts out of range: read as an empty track", path.c_str());
        return FALSE;
    }
    return TRUE;
}

void T_NAV_NVRAM_vReleaseTrack(void)
{
    // The pointer from T_NAV_NVRAM_pLoadTrack must not be used after this, because the next load
    // writes into the same track.
    L_MUTEX_Unlock(RES_LOADED_TRACK);
}

void T_NAV_NVRAM_vInit(void)
{
    for (const char* folder : ALL_FOLDERS) {
        std::string path = sResolve(folder);
        // Opening the folder serves as the test for its existence; one that cannot be opened is
        // created along with its parents.
        VONDREL_DIR* d = FS_OpenDir(path.c_str());
        if (d)
            FS_CloseDir(d);
        else
            vMakeFolders(path);
    }
}

void T_NAV_NVRAM_vErase(void)
{
    FS_vBeginBulk();
    for (const char* folder : ALL_FOLDERS) {
        std::string path = sResolve(folder);
        VONDREL_DIR* d = FS_OpenDir(path.c_str());
        if (!d)
            continue;
        while (VONDREL_DIRENT* e = FS_ReadDir(d)) {
            if (!(e->attr & FS_ATTR_DIRECTORY))
                FS_Remove(e->full_name);
        }
        FS_CloseDir(d);
        // rmdir removes an empty folder only, so the files have to go first. Once the log folder
        // is gone, appends to the track log fail at open until T_NAV_NVRAM_vInit makes it again.
        rmdir(path.c_str());
    }
    FS_vEndBulk();
    s_s32LogOffset = 0;
}

// A null table skips its folder, and waypoints need both the slots and the mark. The mark is only
// ever raised here, so the caller sets its starting value. One target is reused, hence each block
// sets all the fields that differ.
void T_NAV_NVRAM_vScan(TRACK_HEADER* headers, WAYPOINT* slots, S32* pnMaxUsed, ROUTE* routes)
{
    SCAN_TARGET t = {};
    t.headers = headers;
    t.slots = slots;
    t.routes = routes;
    t.pnMaxUsed = pnMaxUsed;
    if (slots && pnMaxUsed) {
        t.pcFolder = WPTS_FOLDER;
        t.u8Type = NAV_FILE_WAYPOINT;
        t.u32Slots = NAV_WAYPOINT_SLOTS;
        t.u32Bytes = t.u32Read = WAYPOINT_BYTES;
        t.pfnTake = vTakeWaypoint;
        vScanFolder(t);
    }
    if (routes) {
        t.pcFolder = ROUTES_FOLDER;
        t.u8Type = NAV_FILE_ROUTE;
        t.u32Slots = NAV_ROUTE_SLOTS;
        t.u32Bytes = t.u32Read = ROUTE_BYTES;
        t.pfnTake = vTakeRoute;
        vScanFolder(t);
    }
    if (headers) {
        t.pcFolder = TRACKS_FOLDER;
        t.u8Type = NAV_FILE_TRACK;
        t.u32Slots = NAV_TRACK_SLOTS;
        t.u32Bytes = TRACK_BYTES;
        t.u32Read = TRACK_HEADER_BYTES; // the ring stays in the file
        t.pfnTake = vTakeTrack;
        vScanFolder(t);
    }
}

void T_NAV_NVRAM_vScanRumbrel(RUMBREL* rumbrels, S32* pnMaxUsed)
{
    if (!rumbrels || !pnMaxUsed)
        return;
    SCAN_TARGET t = {};
    t.pcFolder = RUMBRELS_FOLDER;
    t.u8Type = NAV_FILE_RUMBREL;
    t.u32Slots = NAV_RUMBREL_SLOTS;
    t.u32Bytes = t.u32Read = RUMBREL_BYTES;
    t.pfnTake = vTakeRumbrel;
    t.rumbrels = rumbrels;
    t.pnMaxUsed = pnMaxUsed;
    vScanFolder(t);
}

void T_NAV_NVRAM_vSetWaypointScanHook(NAV_WAYPOINT_SCAN_HOOK pfnHook)
{
    // Has to be set before T_NAV_NVRAM_vScan runs, as the hook is called while the waypoint files
    // are read. Null turns it off.
    s_pfnWaypointScanHook = pfnHook;
}

// Current-track log --------------------------------------------------------------

void T_NAV_NVRAM_vAddCurrentTrackPoint(const TRACK* pTrack, U16 nDeltaIndex, U16 nLastDeltaIndex,
                                       BOOLEAN bGapPoint)
{
    // This value of nLastDeltaIndex is a flag, not a ring index, which is why the range checks are
    // skipped for a first point. nDeltaIndex is not used on that path.
    bool first = nLastDeltaIndex == NAV_TRACK_LOG_FIRST_POINT;
    if (!pTrack || !bNormalRun() || (!first && (nDeltaIndex >= TRACK_DELTA_COUNT ||
                                                nLastDeltaIndex >= TRACK_DELTA_COUNT)))
        return;
    std::string log1 = sResolve(TRACK_LOG_1), log2 = sResolve(TRACK_LOG_2);
    // Rotation leaves at most two files: the full "track.2" becomes "track.1", and the previous
    // "track.1" is dropped. The zero offset makes the new "track.2" open with an absolute base
    // point, so it can be read without the older file.
    if (s_s32LogOffset > NAV_TRACK_LOG_ROTATE_BYTES) {
        // rename() replaces "track.1" in one step, so no moment is without it.
        rename(log2.c_str(), log1.c_str());
        LS_sync();
        s_s32LogOffset = 0;
    }
    if (first) {
        // A new track: whatever the log still holds (a track cleared in a
        // state that leaves the log alone) must not come back in front of it.
        if (access(log1.c_str(), F_OK) == 0)
            FS_Remove(log1.c_str());
        // With the offset at 0, the truncation below also empties a "track.2" that is still there.
        s_s32LogOffset = 0;
    }
    int fd = open(log2.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    if (st.st_size < s_s32LogOffset)
        s_s32LogOffset = 0; // not the file this process wrote: start it anew
    // With an offset of 28 and a file of 31 bytes, the three bytes past the last whole record are
    // cut off. After the reset above, the same call empties the file.
    if (st.st_size != s_s32LogOffset && ftruncate(fd, s_s32LogOffset) != 0) {
        close(fd);
        return;
    }

    std::vector<U8> out;
    if (s_s32LogOffset != 0) {
        S32 pos = nDeltaIndex;
        // For a gap nDeltaIndex points at the first marker, with the second marker and the real
        // step behind it, so three records or 18 bytes go out. A plain step is 6 bytes.
        if (bGapPoint) {
            vPutRingStep(out, pTrack, pos);
            vPutRingStep(out, pTrack, pos + 1);
            pos += 2;
        }
        vPutRingStep(out, pTrack, pos);
    } else {
        // The file starts anew, so the point itself is written instead of a step. A first point is
        // ptLast with depth 0; otherwise the point the new step leads to is worked back from
        // ptLast, which may already be further on.
        POINT base = pTrack->ptLast;
        U16 depth = 0;
        if (!first) {
            U16 w = u16Ring((S32)nDeltaIndex + (bGapPoint ? 2 : 0));
            base = ptPointOfStep(pTrack, w, nLastDeltaIndex);
            depth = pTrack->aDelta[w].u16Depth;
        }
        vPut32(out, (U32)base.x);
        vPut32(out, (U32)base.y);
        vPut16(out, depth);
        // The base already holds the new point, so a gap in front of it is noted by the markers
        // and a placeholder step of (1, 1). The scan takes that as a flag and adds no point for
        // it. Such a start takes 10 + 18 = 28 bytes.
        if (bGapPoint) {
            vPutStep(out, TRACK_GAP_MARK1, TRACK_GAP_MARK1, depth);
            vPutStep(out, TRACK_GAP_MARK2, TRACK_GAP_MARK2, depth);
            vPutStep(out, 1, 1, depth);
        }
    }
    // The offset moves only after all bytes are written. What a failed write leaves behind lies
    // past the offset, and the next append cuts it off or overwrites it.
    if (bWriteAllAt(fd, out, s_s32LogOffset))
        s_s32LogOffset += (S32)out.size();
    close(fd);
    LS_sync();
}

void T_NAV_NVRAM_vScanCurrentTrack(TRACK* track)
{
    if (!track || !bNormalRun())
        return;
    U_NAV_vClearTrack(track);
    // The older file goes first, since each scan adds to the end of the track. The offset comes
    // from "track.2" alone, as that is the file appends go to.
    T_NAV_NVRAM_vScanCurrentTrackFile(track, TRACK_LOG_1);
    s_s32LogOffset = T_NAV_NVRAM_vScanCurrentTrackFile(track, TRACK_LOG_2);
}

void T_NAV_NVRAM_vEraseCurrentTrack(void)
{
    if (!bNormalRun())
        return;
    // Both files must go, or the next scan would bring part of the erased track back.
    FS_Remove(sResolve(TRACK_LOG_1).c_str());
    FS_Remove(sResolve(TRACK_LOG_2).c_str());
    s_s32LogOffset = 0;
}

// Adds the points of one log file to the track without clearing it, and returns the number of
// bytes that formed whole records. It returns 0 when the file cannot be opened or is shorter than
// its base record.
S32 T_NAV_NVRAM_vScanCurrentTrackFile(TRACK* track, const char* path)
{
    if (!track || !path)
        return 0;
    FILE* f = fopen(sResolve(path).c_str(), "rb");
    if (!f)
        return 0;
    U8 b[LOG_BASE_BYTES];
    if (fread(b, 1, sizeof b, f) != sizeof b) {
        fclose(f);
        return 0;
    }
    POINT base;
    base.x = (S32)((U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24);
    base.y = (S32)((U32)b[4] | (U32)b[5] << 8 | (U32)b[6] << 16 | (U32)b[7] << 24);
    U16 baseDepth = (U16)(b[8] | b[9] << 8);
    // The base is held back until the first step is known, because that step tells whether a gap
    // lies in front of the base.
    bool basePending = true;
    S32 consumed = LOG_BASE_BYTES;

    LOG_READER r{f};
    LOG_STEP s;
    while (r.bNext(&s)) {
        bool gap = false;
        S32 used = LOG_STEP_BYTES;
        if (bIsMark1(s)) {
            LOG_STEP second;
            if (r.bNext(&second)) {
                if (!bIsMark2(second)) {
                    // A real step of (32767, 32767); the record after it is
                    // read afresh.
                    r.vPutBack(second);
                } else {
                    LOG_STEP real;
                    if (!r.bNext(&real))
                        break; // a marker torn from its step: a partial record
                    s = real;
                    gap = true;
                    // The two markers count with their step, 18 bytes together. They are added
                    // only once the step has been read, so an incomplete group stays out of the
                    // returned length and the next append cuts it off.
                    used += 2 * LOG_STEP_BYTES;
                }
            }
        }
        // A base, one plain step and one step after a gap give 10 + 6 + 18 = 34.
        consumed += used;
        if (basePending) {
            basePending = false;
            // This is the placeholder written by T_NAV_NVRAM_vAddCurrentTrackPoint: the base
            // itself is added as the point after the gap, and the step is dropped. It is
            // recognised only directly after the base; further on, (1, 1) after a gap is a real
            // step.
            if (gap && s.x == 1 && s.y == 1) {
                U_NAV_vAddTrackPoint(track, base, baseDepth, TRUE);
                continue;
            }
            U_NAV_vAddTrackPoint(track, base, baseDepth, FALSE);
        }
        // Steps are relative, so each one builds on the point added just before it; the base has
        // to be in the track by now.
        U_NAV_vAddTrackPoint(track, ptStepped(track->ptLast, s), s.u16Depth, gap ? TRUE : FALSE);
    }
    // A file of its base alone still holds a point: the newest one after a
    // rotation, or the first one of a track.
    if (basePending)
        U_NAV_vAddTrackPoint(track, base, baseDepth, FALSE);
    fclose(f);
    return consumed;
}
