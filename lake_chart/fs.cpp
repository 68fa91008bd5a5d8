// The card-file layer (see fs.h).
//
// The read cache: an index of up to 1024 records (slot, offset, length
// asked, count read, place in the data buffer) over a data buffer used as
// an append-only arena. A read is answered from memory only when a record
// of the same slot, offset and length exists; otherwise it is read from the
// card and recorded. A full index or data buffer is flushed whole: there is
// no eviction bookkeeping.
//
// The name table holds the keys of the cached files: the last path
// component with its separator, without extension, 9 characters, lower
// case. When it is full, or when the cache is flushed, it is reduced to the
// files that are open through db_fopen2, which keep their positions.
#include "lake_chart/fs.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/dorrim_to_quellmar_image.h"

#include "kernel/l_clock.h"
#include "kernel/l_root.h"
#include "kernel/linux_fs.h"
#include "kernel/lm_log.h"

#include <cctype>
#include <cstring>
#include <limits.h>

// Reads card files through a memory cache and keeps open, seek and read statistics. db_fopen2 ties
// a FILE to a slot holding its key, host path, length and position; db_fseek and db_ftell then
// work on that stored position alone, and db_fread goes through BufferedRead, which copies from
// memory or seeks and reads the card. Files without a slot fall back to plain stdio in the same
// calls. A flush renumbers the slots, so a slot number must be looked up again with slotOf after
// any call that can read or open.
S32 READ_BUFFER_SIZE = DB_DEFAULT_READ_BUFFER_SIZE;
int Dbug = 0;
char MapPrefix[4] = "mn";
DB_STATS g_dbStats;
int ByteSwapNeeded = 0;

namespace {

// Limits both the names and the files open at once, so the last entry of the slot tables stays
// unused.
constexpr int MAX_NAMES = DB_NAME_SLOTS - 1;
constexpr int RECORD_BYTES = 20;

struct INDEX_RECORD {
    S32 slot; // -1 = void
    S32 offset;
    // The length asked for is part of the match, while count is what the card gave and may be
    // shorter at the end of a file.
    S32 length;
    S32 count;
    S32 position;
};
static_assert(sizeof(INDEX_RECORD) == RECORD_BYTES, "index records are 20 bytes");

struct OPEN_FILE {
    FILE* file;
    int slot;
};

char OpenedFiles[DB_NAME_SLOTS][DB_KEY_LENGTH];
// The host path last opened under each slot: a file of the same name in
// another folder shares the key but not the bytes.
char SlotPaths[DB_NAME_SLOTS][PATH_MAX];
int NumOpenedFiles = 0;
// The position that counts for a file with a slot. The FILE's own position lags behind after hits
// in memory and is set again just before a card read.
S32 FilePos[DB_NAME_SLOTS];
S32 FileLength[DB_NAME_SLOTS];
int CurrentOpenFile = -1;

U8* pReadBuffer = nullptr;
S32 ReadBufferLength = 0;
INDEX_RECORD* pReadBufferIndex = nullptr;
int nInBuffer = 0;
bool firstUse = true;

// The files now open through db_fopen2 with their slots.
OPEN_FILE openFiles[MAX_NAMES];
int nCachedOpen = 0;

CARD_TRAILER_FN* pfnTrailer = nullptr;

// Gives -1 for a file opened plainly, which is how the other calls tell that it bypasses the
// cache.
int slotOf(FILE* f)
{
    if (f == nullptr)
        return -1;
    for (int i = 0; i < nCachedOpen; ++i)
        if (openFiles[i].file == f)
            return openFiles[i].slot;
    return -1;
}

bool slotIsOpen(int slot)
{
    for (int i = 0; i < nCachedOpen; ++i)
        if (openFiles[i].slot == slot)
            return true;
    return false;
}

// Marks the records so that no lookup matches them; their bytes keep their place in the data
// buffer until the next flush.
void voidRecords(int slot)
{
    for (int r = 0; r < nInBuffer; ++r)
        if (pReadBufferIndex[r].slot == slot)
            pReadBufferIndex[r].slot = -1;
}

// Fills the gap with the last entry, so the order of openFiles means nothing. The slot's name and
// records stay, and reopening the same path can still be answered from memory.
void forgetOpen(FILE* f)
{
    for (int i = 0; i < nCachedOpen; ++i)
        if (openFiles[i].file == f) {
            openFiles[i] = openFiles[--nCachedOpen];
            return;
        }
}

// Only the counts are reset; the buffers stay allocated and are written again from the start.
void emptyIndex(void)
{
    nInBuffer = 0;
    ReadBufferLength = 0;
}

void freeBuffers(void)
{
    if (pReadBufferIndex != nullptr)
        cl_free(pReadBufferIndex);
    if (pReadBuffer != nullptr)
        cl_free(pReadBuffer);
    pReadBufferIndex = nullptr;
    pReadBuffer = nullptr;
    emptyIndex();
}

// Reduces the name table to the files open through db_fopen2, the slot
// `first` (when one of them or not negative) moved to slot 0; every other
// name is dropped with its position.
void reduceNames(int first)
{
    static char keys[DB_NAME_SLOTS][DB_KEY_LENGTH];
    static char paths[DB_NAME_SLOTS][PATH_MAX];
    S32 pos[DB_NAME_SLOTS], len[DB_NAME_SLOTS];
    int newSlot[DB_NAME_SLOTS];
    for (int s = 0; s < DB_NAME_SLOTS; ++s)
        newSlot[s] = -1;
    int n = 0;
    auto keep = [&](int s) {
        // An entry already placed is skipped, so `first` is not copied twice when it is also an
        // open file.
        if (s < 0 || s >= NumOpenedFiles || newSlot[s] >= 0)
            return;
        memcpy(keys[n], OpenedFiles[s], DB_KEY_LENGTH);
        memcpy(paths[n], SlotPaths[s], PATH_MAX);
        pos[n] = FilePos[s];
        len[n] = FileLength[s];
        newSlot[s] = n++;
    };
    keep(first);
    for (int i = 0; i < nCachedOpen; ++i)
        keep(openFiles[i].slot);
    memset(OpenedFiles, 0, sizeof OpenedFiles);
    for (int s = 0; s < n; ++s) {
        memcpy(OpenedFiles[s], keys[s], DB_KEY_LENGTH);
        memcpy(SlotPaths[s], paths[s], PATH_MAX);
        FilePos[s] = pos[s];
        FileLength[s] = len[s];
    }
    NumOpenedFiles = n;
    // Every open file was kept above, so each finds a valid new slot; CurrentOpenFile becomes -1
    // if its name was dropped.
    for (int i = 0; i < nCachedOpen; ++i)
        openFiles[i].slot = newSlot[openFiles[i].slot];
    CurrentOpenFile = CurrentOpenFile >= 0 && CurrentOpenFile < DB_NAME_SLOTS ? newSlot[CurrentOpenFile] : -1;
}

size_t cardRead(void* buffer, size_t n, FILE* f)
{
    ++g_dbStats.cardReads;
    return fread(buffer, 1, n, f);
}

// Leaves both buffers or neither. A failure also sets READ_BUFFER_SIZE to 0, which turns the cache
// off for later opens and reads instead of trying again each time.
bool allocateBuffers(void)
{
    pReadBufferIndex = (INDEX_RECORD*)cl_malloc(DB_INDEX_RECORDS * RECORD_BYTES);
    if (pReadBufferIndex == nullptr) {
        log_me("lake chart: no room for the read cache's index, reading plainly");
        READ_BUFFER_SIZE = 0;
        return false;
    }
    pReadBuffer = READ_BUFFER_SIZE > 0 ? (U8*)cl_malloc((U32)READ_BUFFER_SIZE) : nullptr;
    if (pReadBuffer == nullptr) {
        log_me("lake chart: no room for the read cache's %d bytes, reading plainly", (int)READ_BUFFER_SIZE);
        cl_free(pReadBufferIndex);
        pReadBufferIndex = nullptr;
        READ_BUFFER_SIZE = 0;
        return false;
    }
    return true;
}

} // namespace

// Returns 0 unless Dbug is set, so the timing figures stay 0 in normal running.
U32 GetClockTicks(void) { return Dbug ? H_TICK_u32ReadFreeRunningTimerInMilliSeconds() : 0; }

void db_ResetStats(void)
{
    memset(&g_dbStats, 0, sizeof g_dbStats);
    // Starting both at 1 makes the repeat share read 100 percent before the first read.
    g_dbStats.nRepeats = 1;
    g_dbStats.nReads = 1;
}

// The separator stays in the key: "maps/Lake01.dat" gives "/lake01". A slash is looked for only
// when the path has no backslash. Zero padding lets keys be compared over their full length.
void db_MakeKey(const char* pcPath, char acKey[DB_KEY_LENGTH])
{
    const char* name = strrchr(pcPath, '\\');
    if (name == nullptr)
        name = strrchr(pcPath, '/');
    if (name == nullptr)
        name = pcPath;
    size_t n = strlen(name);
    const char* dot = strrchr(name, '.');
    if (dot != nullptr)
        n = (size_t)(dot - name);
    if (n > DB_KEY_LENGTH - 1)
        n = DB_KEY_LENGTH - 1;
    for (size_t i = 0; i < n; ++i)
        acKey[i] = (char)tolower((unsigned char)name[i]);
    memset(acKey + n, 0, DB_KEY_LENGTH - n);
}

FILE* db_fopen(const char* pcPath, const char* pcMode)
{
    U32 start = GetClockTicks();
    ++g_dbStats.numopen;
    char host[PATH_MAX];
    L_ROOT_pcResolve(pcPath, host, sizeof host);
    FILE* f = fopen(host, pcMode);
    if (f == nullptr)
        return nullptr;
    ++g_dbStats.nOpenFiles;
    size_t n = strnlen(pcPath, sizeof g_dbStats.openFile - 1);
    memcpy(g_dbStats.openFile, pcPath, n);
    g_dbStats.openFile[n] = '\0';
    S32 took = (S32)(GetClockTicks() - start);
    if (took > g_dbStats.maxopentime)
        g_dbStats.maxopentime = took;
    return f;
}

int db_fclose(FILE* pFile)
{
    if (pFile == nullptr)
        return EOF;
    g_dbStats.openFile[0] = '\0';
    int slot = slotOf(pFile);
    if (slot >= 0 && slot == CurrentOpenFile)
        CurrentOpenFile = -1;
    // Must come before the close: a later fopen may return the same pointer, which would then be
    // taken for this slot.
    forgetOpen(pFile);
    --g_dbStats.nOpenFiles;
    return LS_fclose(pFile);
}

FILE* db_fopen2(const char* pcPath) { return db_fopen2Mode(pcPath, "rb"); }

// Opens a file with a slot when it can and plainly when the cache is off, the tables are full or
// the length does not fit. A closed file's slot is taken over again with its records if key and
// host path both match.
FILE* db_fopen2Mode(const char* pcPath, const char* pcMode)
{
    if (firstUse) {
        firstUse = false;
        emptyIndex();
        if (READ_BUFFER_SIZE > 0)
            allocateBuffers();
    }
    if (READ_BUFFER_SIZE <= 0 || pReadBuffer == nullptr)
        return db_fopen(pcPath, pcMode);

    // A file beyond this limit could not be entered in openFiles, so it is opened without a slot.
    if (nCachedOpen >= MAX_NAMES)
        return db_fopen(pcPath, pcMode);
    char key[DB_KEY_LENGTH];
    db_MakeKey(pcPath, key);
    char host[PATH_MAX];
    L_ROOT_pcResolve(pcPath, host, sizeof host);
    int slot = -1;
    for (int s = 0; s < NumOpenedFiles; ++s)
        if (memcmp(OpenedFiles[s], key, DB_KEY_LENGTH) == 0) {
            slot = s;
            break;
        }
    if (slot >= 0 && slotIsOpen(slot)) {
        // Another open file reads under this name: this one gets its own
        // slot, so that each keeps its position.
        slot = -1;
    }
    if (slot >= 0 && strcmp(SlotPaths[slot], host) != 0) {
        // The same name in another folder: the bytes recorded are not its.
        voidRecords(slot);
        memcpy(SlotPaths[slot], host, sizeof host);
    }
    if (slot < 0) {
        if (NumOpenedFiles >= MAX_NAMES) {
            // Emptying the index comes first because reduceNames renumbers the slots. It frees the
            // names of closed files only, hence the second test of the limit.
            emptyIndex();
            reduceNames(-1);
        }
        if (NumOpenedFiles >= MAX_NAMES) {
            // Every slot belongs to an open file: this one is read plainly.
            return db_fopen(pcPath, pcMode);
        }
        slot = NumOpenedFiles;
        // A new slot must own no records, or a read could be answered with another file's bytes.
        voidRecords(slot);
        memcpy(OpenedFiles[slot], key, DB_KEY_LENGTH);
        memcpy(SlotPaths[slot], host, sizeof host);
        ++NumOpenedFiles;
    }
    CurrentOpenFile = slot;

    FILE* f = db_fopen(pcPath, pcMode);
    if (f == nullptr) {
        FilePos[slot] = -1;
        CurrentOpenFile = -1;
        return nullptr;
    }
    // The length is taken once here, so that db_fseek can later resolve SEEK_END without touching
    // the card.
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (length < 0 || length > INT32_MAX) {
        // A length the slot cannot hold: the file is read plainly.
        CurrentOpenFile = -1;
        return f;
    }
    // Only from here on does slotOf find the file; the earlier returns leave it to plain stdio.
    FilePos[slot] = 0;
    FileLength[slot] = (S32)length;
    openFiles[nCachedOpen++] = OPEN_FILE{f, slot};
    return f;
}

long db_ftell(FILE* pFile)
{
    int slot = slotOf(pFile);
    if (slot >= 0)
        return FilePos[slot];
    return pFile != nullptr ? ftell(pFile) : -1;
}

int db_fseek(FILE* pFile, long lOffset, int iWhence)
{
    int slot = slotOf(pFile);
    // Only arithmetic for a file with a slot: a position before the start or past the end is
    // accepted here and shows at the next read. With a length of 100, SEEK_END and -4 give 96.
    if (slot >= 0) {
        long pos = lOffset;
        if (iWhence == SEEK_END)
            pos = FileLength[slot] + lOffset;
        else if (iWhence == SEEK_CUR)
            pos = FilePos[slot] + lOffset;
        if (pos < INT32_MIN || pos > INT32_MAX)
            return -1;
        FilePos[slot] = (S32)pos;
        return 0;
    }
    if (pFile == nullptr)
        return -1;
    U32 start = GetClockTicks();
    ++g_dbStats.numseek;
    int r = fseek(pFile, lOffset, iWhence);
    S32 took = (S32)(GetClockTicks() - start);
    if (took > g_dbStats.maxseektime)
        g_dbStats.maxseektime = took;
    return r;
}

// Returns the bytes read, 0 when there are none, or -1 when the stored position is negative or
// cannot be sought. Fewer than nBytes is a normal result near the end of a file.
int db_fread(void* pBuffer, int iReadSite, int nBytes, FILE* pFile)
{
    U32 start = GetClockTicks();
    int slot = slotOf(pFile);
    int got = BufferedRead(pFile, slot, nBytes, pBuffer);
    bool site = iReadSite >= 0 && iReadSite < DB_READ_SITES;
    if (site)
        ++g_dbStats.readloc[iReadSite];
    ++g_dbStats.numreads;
    g_dbStats.totread += nBytes;
    slot = slotOf(pFile); // a flush may have moved it
    if (slot >= 0 && got > 0)
        g_dbStats.filecnt[slot] += got;
    U32 took = GetClockTicks() - start;
    g_dbStats.totreadtime += (S32)took;
    if (site)
        g_dbStats.readtim[iReadSite] += (S32)took;
    if (slot >= 0)
        g_dbStats.filetim[slot] += (S32)took;
    return got;
}

// Returns 1 when anything was read, so a short read counts as success. Without bCached the bytes
// come from the FILE's own position and FilePos does not move.
int db_fread2(void* pBuffer, int iReadSite, int nBytes, FILE* pFile, int bCached)
{
    if (bCached)
        return db_fread(pBuffer, iReadSite, nBytes, pFile) > 0 ? 1 : 0;
    if (pFile == nullptr || nBytes <= 0)
        return 0;
    return fread(pBuffer, 1, (size_t)nBytes, pFile) != 0 ? 1 : 0;
}

namespace {

// Reads n little-endian bytes through the cache; 0 when the read fails.
U64 readLittleEndian(FILE* f, int n)
{
    U8 b[8] = {0};
    if (db_fread(b, 1, n, f) != n)
        return 0;
    U64 v = 0;
    // Starts at the highest byte, so the result does not depend on the machine's byte order: 34 12
    // becomes 0x1234. A failed read gives 0, which looks the same as a stored zero.
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[i];
    return v;
}

} // namespace

S16 cl_freadS16(FILE* pFile) { return (S16)(U16)readLittleEndian(pFile, 2); }

S32 cl_freadS32(FILE* pFile)
{
    ++g_dbStats.numS32Reads;
    return (S32)(U32)readLittleEndian(pFile, 4);
}

double cl_freadF64(FILE* pFile)
{
    U64 bits = readLittleEndian(pFile, 8);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

int BufferedRead(FILE* pFile, int iSlot, int nBytes, void* pBuffer)
{
    // Slot -2 is a query, not a read: it returns the percentage of bytes served from memory since
    // the last query and restarts the count. 300 repeated bytes out of 400 give 75.
    if (iSlot == -2) {
        unsigned share = g_dbStats.nReads != 0 ? (unsigned)((S64)g_dbStats.nRepeats * 100 / g_dbStats.nReads) : 0;
        g_dbStats.nRepeats = 0;
        g_dbStats.nReads = 0;
        return (int)share;
    }
    if (pFile == nullptr || pBuffer == nullptr || nBytes <= 0)
        return 0;
    g_dbStats.nReads += nBytes;
    // Without a usable slot the read simply continues from the FILE's own position.
    if (READ_BUFFER_SIZE <= 0 || pReadBuffer == nullptr || iSlot < 0 || iSlot >= NumOpenedFiles)
        return (int)cardRead(pBuffer, (size_t)nBytes, pFile);

    S32 offset = FilePos[iSlot];
    for (int r = 0; r < nInBuffer; ++r) {
        const INDEX_RECORD& rec = pReadBufferIndex[r];
        // Only an exact repeat is a hit; 4 bytes at offset 0 are not served from a record of 8
        // bytes at offset 0.
        if (rec.slot == iSlot && rec.offset == offset && rec.length == nBytes) {
            g_dbStats.nRepeats += nBytes;
            if (rec.count <= 0)
                return rec.count;
            memcpy(pBuffer, pReadBuffer + rec.position, (size_t)rec.count);
            FilePos[iSlot] += rec.count;
            return rec.count;
        }
    }
    // Earlier hits moved only FilePos, so the FILE has to be brought to the same place before the
    // card is read.
    if (offset < 0 || fseek(pFile, offset, SEEK_SET) != 0)
        return -1;
    // A read larger than the whole data buffer goes straight to the caller and leaves no record.
    if (nBytes > READ_BUFFER_SIZE) {
        int got = (int)cardRead(pBuffer, (size_t)nBytes, pFile);
        if (got > 0)
            FilePos[iSlot] += got;
        return got;
    }
    // After the flush the arena is empty and nBytes is at most READ_BUFFER_SIZE, so the copy below
    // fits. The renumbering puts this file in slot 0, and iSlot must follow it.
    if (nInBuffer >= DB_INDEX_RECORDS || (S64)ReadBufferLength + nBytes >= READ_BUFFER_SIZE) {
        emptyIndex();
        reduceNames(iSlot);
        iSlot = slotOf(pFile);
        if (iSlot < 0)
            return (int)cardRead(pBuffer, (size_t)nBytes, pFile);
    }
    INDEX_RECORD& rec = pReadBufferIndex[nInBuffer];
    rec.slot = iSlot;
    rec.offset = offset;
    rec.length = nBytes;
    rec.position = ReadBufferLength;
    rec.count = (S32)cardRead(pBuffer, (size_t)nBytes, pFile);
    // The record is counted only after this test, so an empty or failed read is not remembered and
    // the card is asked again next time.
    if (rec.count <= 0)
        return rec.count;
    ++nInBuffer;
    memcpy(pReadBuffer + ReadBufferLength, pBuffer, (size_t)rec.count);
    // Grows by the bytes received, not those asked for, so short reads leave no gaps.
    ReadBufferLength += rec.count;
    g_dbStats.actualRead += rec.count;
    FilePos[iSlot] += rec.count;
    return rec.count;
}

// Drops all cached bytes, and with bFree the buffers too. Freeing here leaves firstUse alone, so
// later opens are plain until InitReadBuffer(1) or DORRIMToQuellmarClose sets it again.
int ClearReadBuffer(int bFree, int iSlot)
{
    emptyIndex();
    if (bFree) {
        freeBuffers();
        return 0;
    }
    if (iSlot < 0 || NumOpenedFiles == 0) {
        // The open cached files keep their slots (and positions).
        CurrentOpenFile = -1;
        reduceNames(-1);
        return 0;
    }
    // This moves the given slot to the front, which is why the current file is 0 afterwards.
    reduceNames(iSlot);
    CurrentOpenFile = 0;
    return 0;
}

// Frees the buffers when bFree is set, otherwise allocates them ahead of the first db_fopen2. A
// cache switched off by size 0 counts as success; a failed allocation returns 0.
int InitReadBuffer(int bFree)
{
    if (bFree) {
        freeBuffers();
        firstUse = true;
        return 1;
    }
    if (!firstUse)
        return pReadBuffer != nullptr || READ_BUFFER_SIZE <= 0;
    firstUse = false;
    emptyIndex();
    if (READ_BUFFER_SIZE <= 0)
        return 1;
    return allocateBuffers() ? 1 : 0;
}

void DORRIMToQuellmarClose(void)
{
    freeBuffers();
    ImageTileBufferFree();
    firstUse = true;
}

// Puts the eight slots with the most read time into ord, largest first, ties to the lower slot.
// Places left over hold NumOpenedFiles, which is no valid slot: times 5, 9, 9 give 1, 2, 0, then
// 3s.
void SortFileTimes(void)
{
    for (int k = 0; k < 8; ++k)
        g_dbStats.ord[k] = NumOpenedFiles;
    for (int k = 0; k < 8; ++k) {
        // Starting below zero lets files with no recorded time be ranked too.
        S32 best = -1;
        for (int s = 0; s < NumOpenedFiles; ++s) {
            if (!FileNotInOrd(s))
                continue;
            if (g_dbStats.filetim[s] > best) {
                best = g_dbStats.filetim[s];
                g_dbStats.ord[k] = s;
            }
        }
    }
}

int FileNotInOrd(int iSlot)
{
    for (int k = 0; k < 8; ++k)
        if (g_dbStats.ord[k] == iSlot)
            return 0;
    return 1;
}

void DORRIMTrace(void) {}
void DORRIMErrorTrace(void) {}

// Keeps at most three characters; a null or empty prefix leaves MapPrefix empty.
void DORRIMSelectMap(const char* pcPrefix)
{
    size_t n = pcPrefix != nullptr ? strnlen(pcPrefix, sizeof MapPrefix - 1) : 0;
    if (n > 0)
        memcpy(MapPrefix, pcPrefix, n);
    MapPrefix[n] = '\0';
}

int db_NumOpenedFiles(void) { return NumOpenedFiles; }
// The pointer leads into the name table, so its text can change when a flush renumbers the slots.
const char* db_OpenedFileKey(int iSlot) { return iSlot >= 0 && iSlot < NumOpenedFiles ? OpenedFiles[iSlot] : ""; }
int db_CurrentOpenFile(void) { return CurrentOpenFile; }
int db_InBuffer(void) { return nInBuffer; }
int db_SlotOf(FILE* pFile) { return slotOf(pFile); }

int IsByteSwapNeeded(void) { return ByteSwapNeeded; }
U16 swap16(U16 v) { return v; }
U32 swap32(U32 v) { return v; }

void ClSetCardTrailerHook(CARD_TRAILER_FN* pfnHook) { pfnTrailer = pfnHook; }

// Without a hook, or when the hook gives a negative length, the trailer counts as 0 bytes.
long CardTrailerLength(FILE* pFile)
{
    if (pfnTrailer == nullptr || pFile == nullptr)
        return 0;
    long n = pfnTrailer(pFile);
    return n > 0 ? n : 0;
}

void db_TestReset(void)
{
    memset(OpenedFiles, 0, sizeof OpenedFiles);
    memset(SlotPaths, 0, sizeof SlotPaths);
    NumOpenedFiles = 0;
    memset(FilePos, 0, sizeof FilePos);
    memset(FileLength, 0, sizeof FileLength);
    CurrentOpenFile = -1;
    pReadBuffer = nullptr;
    pReadBufferIndex = nullptr;
    emptyIndex();
    firstUse = true;
    nCachedOpen = 0;
    READ_BUFFER_SIZE = DB_DEFAULT_READ_BUFFER_SIZE;
    Dbug = 0;
    // Three bytes, so that the terminator is copied as well.
    memcpy(MapPrefix, "mn", 3);
    ByteSwapNeeded = 0;
    pfnTrailer = nullptr;
    db_ResetStats();
}
