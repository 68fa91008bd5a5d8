// The chart block cache (see the header).
//
// Lists, all under mutex 20:
// - the free pool, a stack chained through pNewer;
// - the recency list from s_psOldest (pOlder null) to s_psMostRecentlyUsed
//   (pNewer null), holding every block with data of an open file once;
// - per file, 256 hash chains through pNext, a block of address A in chain
//   (A >> 14) & 0xFF of its owner;
// - s_sLoadedBlock, the block of the last lookup: consecutive reads in one
//   block touch neither hash nor recency list. It is shared by every task,
//   so one task's read may cost another its fast path, never its bytes.
//
// Each thread also keeps a window: a copy of up to 256 bytes of one block
// from the last locked read on, with the cache's generation at the copy.
// The engine reads a byte, a word or a long at a time, mostly in order; a
// read that lies in the window takes its bytes from there without the
// mutex, so a run of bytes costs one lock, not one a byte. An open file's
// bytes never change, and every open, close and set-up of the cache counts
// a new generation (under the mutex), so a window of a slot closed or
// opened again since is never read: the read goes the locked way, and
// fails there as it always did.
//
// The readers lie between a caller's setjmp and the cache's longjmp, so
// they hold nothing that needs unwinding: plain calls take and release the
// mutex, and the only way out besides a return is CACHE_vFail, which
// releases it first.
#include "chart/u_chart_cache.h"

#include "chart_sdk/engine/ch2read.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_root.h"
#include "kernel/l_task.h"
#include "kernel/lm_log.h"
#include "platform/u_file.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

constexpr U32 HASH_CHAINS = 256;
constexpr U32 OFFSET_MASK = U_CHART_CACHE_BLOCK_SIZE - 1;
constexpr U32 NO_CHART = 0xFFFFFFFF;
constexpr int CACHE_PATH_SIZE = 4096;

struct CACHE_BLOCK {
    U32 nearestBlock; // file address of data[0], a multiple of 16384
    CACHE_BLOCK* pOlder;
    CACHE_BLOCK* pNewer; // also the free pool's link
    CACHE_BLOCK* pNext;  // hash chain
    U32 ownerIndex;      // chart id
    U32 validBytes;      // bytes of the file in data (fewer in a file's last block)
    U8 data[U_CHART_CACHE_BLOCK_SIZE];
};

struct FILE_CONTROL {
    CHART_DEVICE device; // DEVICE_NONE: free
    int unit;            // card slot from the path, else 0
    FILE* pFile;
    CACHE_BLOCK* pHashEntry[HASH_CHAINS];
    char cFileName[U_CHART_CACHE_NAME_SIZE];
    CHART_FILETYPE eChartFileType;
    S32 s32EchartIndex;
    S32 s32BluePages2Index;
    S32 s32PanphoIndex;
    S32 s32PsgIndex;
    S32 s32ApIndex;
};

struct LOADED_BLOCK {
    U32 chartIndex; // NO_CHART: none
    U32 nearestBlock;
    CACHE_BLOCK* pCacheBlock;
};

FILE_CONTROL s_sFileControl[U_CHART_CACHE_FILES];
// The 64 MB of blocks are mapped once and kept for the life of the process:
// pages no block has used yet cost nothing, and the leak checker of the
// sanitizer tree does not scan them at every exit as it scans static data.
CACHE_BLOCK* s_sBlocks = nullptr;
CACHE_BLOCK* s_psBlockPool = nullptr;
CACHE_BLOCK* s_psOldest = nullptr;
CACHE_BLOCK* s_psMostRecentlyUsed = nullptr;
LOADED_BLOCK s_sLoadedBlock = {NO_CHART, 0, nullptr};

constexpr U32 WINDOW_BYTES = 256;

struct READ_WINDOW {
    U32 generation;
    U32 chartIndex;
    U32 address; // file address of bytes[0]
    U32 length;  // 0: empty
    U8 bytes[WINDOW_BYTES];
};

std::atomic<U32> s_u32Generation{1}; // written under mutex 20
thread_local READ_WINDOW t_sWindow = {0, NO_CHART, 0, 0, {}};

jmp_buf s_ChartTaskJumpBuffer;
jmp_buf s_ChartInfoTaskJumpBuffer;
jmp_buf s_NavTaskJumpBuffer;
jmp_buf s_ViewTaskJumpBuffer;
jmp_buf s_HtmlTaskJumpBuffer;
jmp_buf s_Chart3DTaskJumpBuffer;
jmp_buf s_MenuTaskJumpBuffer;

constexpr TASK CACHE_TASK_VIEW = 5;
constexpr TASK CACHE_TASK_CHART = 13;
constexpr TASK CACHE_TASK_MENU = 15;
constexpr TASK CACHE_TASK_NAV = 16;
constexpr TASK CACHE_TASK_CHART_INFO = 32;
constexpr TASK CACHE_TASK_CHART_3D = 39;
constexpr TASK CACHE_TASK_HTML = 40;

bool CACHE_bReadsFile(CHART_DEVICE d)
{
    return d == DEVICE_MMC || d == DEVICE_MOVINAND;
}

void CACHE_vForgetLoadedBlock(void)
{
    s_sLoadedBlock = {NO_CHART, 0, nullptr};
}

// Under the mutex: every thread's window is out of date.
void CACHE_vNewGeneration(void)
{
    s_u32Generation.store(s_u32Generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// The cursor's n bytes in the calling thread's window, or null.
inline const U8* CACHE_pu8Window(const CHARTCONTEXT2* c, U32 n)
{
    const READ_WINDOW& w = t_sWindow;
    const U32 offset = c->Address - w.address;
    if ((U32)c->ChartId != w.chartIndex || offset >= w.length || w.length - offset < n ||
        w.generation != s_u32Generation.load(std::memory_order_acquire))
        return nullptr;
    return w.bytes + offset;
}

void CACHE_vPushFree(CACHE_BLOCK* b)
{
    b->pOlder = nullptr;
    b->pNext = nullptr;
    b->pNewer = s_psBlockPool;
    s_psBlockPool = b;
}

void CACHE_vUnlinkRecency(CACHE_BLOCK* b)
{
    if (b->pOlder != nullptr)
        b->pOlder->pNewer = b->pNewer;
    else
        s_psOldest = b->pNewer;
    if (b->pNewer != nullptr)
        b->pNewer->pOlder = b->pOlder;
    else
        s_psMostRecentlyUsed = b->pOlder;
    b->pOlder = nullptr;
    b->pNewer = nullptr;
}

void CACHE_vMakeNewest(CACHE_BLOCK* b)
{
    b->pNewer = nullptr;
    b->pOlder = s_psMostRecentlyUsed;
    if (s_psMostRecentlyUsed != nullptr)
        s_psMostRecentlyUsed->pNewer = b;
    else
        s_psOldest = b;
    s_psMostRecentlyUsed = b;
}

void CACHE_vUnlinkHash(CACHE_BLOCK* b)
{
    CACHE_BLOCK** pp = &s_sFileControl[b->ownerIndex].pHashEntry[(b->nearestBlock >> 14) & 0xFF];
    while (*pp != nullptr && *pp != b)
        pp = &(*pp)->pNext;
    if (*pp == b)
        *pp = b->pNext;
    b->pNext = nullptr;
}

// Releases mutex 20 and returns to the calling task's recovery point.
[[noreturn]] void CACHE_vFail(void)
{
    L_MUTEX_Unlock(RES_CHART_CACHE);
    longjmp(*U_CHART_CACHE_pJumpBuffer(), 1);
}

// Bytes in the file from B on that a block holds: 0 when B lies at or
// beyond the end (an unreadable size counts as the largest file).
U32 CACHE_u32BytesFrom(FILE* f, U32 B)
{
    struct stat st;
    U32 size = 0xFFFFFFFF;
    if (fstat(fileno(f), &st) == 0 && st.st_size >= 0 && st.st_size < (off_t)0xFFFFFFFF)
        size = (U32)st.st_size;
    if (size <= B)
        return 0;
    return size - B < U_CHART_CACHE_BLOCK_SIZE ? size - B : U_CHART_CACHE_BLOCK_SIZE;
}

// The block of chart C at block address B, made the most recently used and
// the loaded block; loads it when the file's chains do not hold it.
CACHE_BLOCK* CACHE_psLoadBlock(U32 C, U32 B)
{
    FILE_CONTROL* fc = &s_sFileControl[C];
    CACHE_BLOCK** chain = &fc->pHashEntry[(B >> 14) & 0xFF];
    CACHE_BLOCK* b = *chain;
    while (b != nullptr && b->nearestBlock != B)
        b = b->pNext;
    if (b != nullptr) {
        CACHE_vUnlinkRecency(b);
    } else {
        if (s_psBlockPool != nullptr) {
            b = s_psBlockPool;
            s_psBlockPool = b->pNewer;
            b->pNewer = nullptr;
        } else {
            b = s_psOldest;
            CACHE_vUnlinkRecency(b);
            CACHE_vUnlinkHash(b);
        }
        b->ownerIndex = C;
        if (CACHE_bReadsFile(fc->device)) {
            // A block must hold at least one byte of the file: one at the
            // very end would otherwise serve whatever it held before.
            const U32 count = CACHE_u32BytesFrom(fc->pFile, B);
            if (count == 0 || fseek(fc->pFile, (long)B, SEEK_SET) != 0 ||
                fread(b->data, 1, count, fc->pFile) != count) {
                CACHE_vPushFree(b);
                CACHE_vForgetLoadedBlock();
                CACHE_vFail();
            }
            if (count < U_CHART_CACHE_BLOCK_SIZE)
                memset(b->data + count, 0, U_CHART_CACHE_BLOCK_SIZE - count);
            b->validBytes = count;
        } else {
            b->validBytes = U_CHART_CACHE_BLOCK_SIZE;
        }
        b->nearestBlock = B;
        b->pNext = *chain;
        *chain = b;
    }
    CACHE_vMakeNewest(b);
    s_sLoadedBlock = {C, B, b};
    return b;
}

// The block holding the cursor's byte, under the lock, and in *pRoom the
// file's bytes from the cursor to the block's end; jumps when the slot is
// not open, the block cannot be loaded, or the byte lies past the file's
// end (a file cut short reads as short, never as zeros).
const U8* CACHE_pu8At(const CHARTCONTEXT2* c, U32* pRoom)
{
    const U32 C = (U32)c->ChartId;
    if (C >= U_CHART_CACHE_FILES || s_sFileControl[C].device == DEVICE_NONE)
        CACHE_vFail();
    const U32 B = c->Address & ~OFFSET_MASK;
    CACHE_BLOCK* b = s_sLoadedBlock.pCacheBlock;
    if (C != s_sLoadedBlock.chartIndex || B != s_sLoadedBlock.nearestBlock)
        b = CACHE_psLoadBlock(C, B);
    const U32 offset = c->Address & OFFSET_MASK;
    if (offset >= b->validBytes)
        CACHE_vFail();
    *pRoom = b->validBytes - offset;
    return b->data + offset;
}

// Under the mutex: copies the cursor's block from the cursor on into the
// calling thread's window and returns the window's bytes; jumps as
// CACHE_pu8At does.
const U8* CACHE_pu8FillWindow(const CHARTCONTEXT2* c)
{
    U32 room = 0;
    const U8* p = CACHE_pu8At(c, &room);
    READ_WINDOW& w = t_sWindow;
    w.length = room < WINDOW_BYTES ? room : WINDOW_BYTES;
    memcpy(w.bytes, p, w.length);
    w.chartIndex = (U32)c->ChartId;
    w.address = c->Address;
    w.generation = s_u32Generation.load(std::memory_order_relaxed);
    return w.bytes;
}

U32 CACHE_u32Little(const U8* p, U32 n)
{
    U32 value = 0;
    for (U32 i = 0; i < n; ++i)
        value |= (U32)p[i] << (8 * i);
    return value;
}

// n (2 or 4) bytes, lowest first, across a block end when they must.
U32 CACHE_u32ReadLittle(CHARTCONTEXT2* c, U32 n)
{
    if (const U8* p = CACHE_pu8Window(c, n)) {
        c->Address += n;
        return CACHE_u32Little(p, n);
    }
    L_MUTEX_LockWait(RES_CHART_CACHE);
    if (U_CHART_CACHE_BLOCK_SIZE - (c->Address & OFFSET_MASK) >= n) {
        const U8* p = CACHE_pu8FillWindow(c);
        // A value the file's end cuts is read byte by byte below, which
        // stops at the end.
        if (t_sWindow.length >= n) {
            const U32 value = CACHE_u32Little(p, n);
            c->Address += n;
            L_MUTEX_Unlock(RES_CHART_CACHE);
            return value;
        }
    }
    U32 value = 0;
    U32 shift = 0;
    while (n > 0) {
        U32 room = 0;
        const U8* p = CACHE_pu8At(c, &room);
        const U32 take = n < room ? n : room;
        for (U32 i = 0; i < take; ++i, shift += 8)
            value |= (U32)p[i] << shift;
        c->Address += take;
        n -= take;
    }
    L_MUTEX_Unlock(RES_CHART_CACHE);
    return value;
}

// The slot's card unit from its unit path; 0 when it names no card.
int CACHE_iUnitOf(const char* pcPath)
{
    const char* root = L_ROOT_pcGetRoot();
    const size_t n = strlen(root);
    if (n != 0 && strncmp(pcPath, root, n) == 0 && pcPath[n] == '/')
        pcPath += n;
    int unit = 0;
    if (sscanf(pcPath, "/mnt/mmc%d/", &unit) != 1)
        unit = 0;
    return unit;
}

void CACHE_vClose(U32 id)
{
    FILE_CONTROL* fc = &s_sFileControl[id];
    CACHE_vForgetLoadedBlock();
    CACHE_BLOCK* b = s_psOldest;
    while (b != nullptr) {
        CACHE_BLOCK* newer = b->pNewer;
        if (b->ownerIndex == id) {
            CACHE_vUnlinkRecency(b);
            CACHE_vPushFree(b);
        }
        b = newer;
    }
    if (CACHE_bReadsFile(fc->device) && fc->pFile != nullptr)
        fclose(fc->pFile);
    fc->pFile = nullptr;
    fc->device = DEVICE_NONE;
    CACHE_vNewGeneration();
}

S32* CACHE_ps32CompanionOf(FILE_CONTROL* fc, CHART_FILETYPE kind)
{
    switch (kind) {
    case CHART_FILETYPE_NV2:
        return &fc->s32EchartIndex;
    case CHART_FILETYPE_BP2:
        return &fc->s32BluePages2Index;
    case CHART_FILETYPE_PSG:
        return &fc->s32PsgIndex;
    case CHART_FILETYPE_PP:
        return &fc->s32PanphoIndex;
    case CHART_FILETYPE_AP:
        return &fc->s32ApIndex;
    default:
        return nullptr;
    }
}

const FILE_CONTROL* CACHE_psSlot(S32 id)
{
    return id >= 0 && (U32)id < U_CHART_CACHE_FILES ? &s_sFileControl[id] : nullptr;
}

constexpr CH2_READERS kCacheReaders = {U_CHART_CACHE_s32ReadByte, U_CHART_CACHE_s32ReadWord,
                                       U_CHART_CACHE_u32ReadLong, U_CHART_CACHE_vReadBlock,
                                       U_CHART_CACHE_pu8Peek, U_CHART_CACHE_bCheckAerialPhoto};

} // namespace

void U_CHART_CACHE_vInit(void)
{
    L_MUTEX_LockWait(RES_CHART_CACHE);
    if (s_sBlocks == nullptr) {
        void* p = mmap(nullptr, sizeof(CACHE_BLOCK) * U_CHART_CACHE_BLOCKS, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            ERROR_error(__FILE_NAME__, __LINE__, "No memory for the chart cache.");
            U_RESET_vReset(FALSE, FALSE);
        }
        s_sBlocks = static_cast<CACHE_BLOCK*>(p);
    }
    for (U32 i = 0; i < U_CHART_CACHE_FILES; ++i) {
        FILE_CONTROL* fc = &s_sFileControl[i];
        if (CACHE_bReadsFile(fc->device) && fc->pFile != nullptr)
            fclose(fc->pFile);
        fc->pFile = nullptr;
        fc->device = DEVICE_NONE;
    }
    s_psBlockPool = nullptr;
    s_psOldest = nullptr;
    s_psMostRecentlyUsed = nullptr;
    for (U32 i = 0; i < U_CHART_CACHE_BLOCKS; ++i) {
        s_sBlocks[i].ownerIndex = NO_CHART;
        CACHE_vPushFree(&s_sBlocks[i]);
    }
    CACHE_vForgetLoadedBlock();
    CACHE_vNewGeneration();
    L_MUTEX_Unlock(RES_CHART_CACHE);
    ch2_vInstallReaders(&kCacheReaders);
}

U32 U_CHART_CACHE_u32OpenChartFile(CHART_DEVICE eDevice, const char* pcFileName, CHART_FILETYPE eType)
{
    if (pcFileName == nullptr || !CACHE_bReadsFile(eDevice))
        return U_CHART_CACHE_NO_FILE;
    const char* slash = strrchr(pcFileName, '/');
    const size_t nameLength = strlen(slash != nullptr ? slash + 1 : pcFileName);
    if (nameLength >= U_CHART_CACHE_NAME_SIZE) {
        log_me("chart cache: file name of %u bytes not opened: %.60s...", (unsigned)nameLength, pcFileName);
        return U_CHART_CACHE_NO_FILE;
    }
    char host[CACHE_PATH_SIZE];
    if (strlen(L_ROOT_pcGetRoot()) + strlen(pcFileName) >= sizeof host) {
        log_me("chart cache: path of %u bytes not opened", (unsigned)strlen(pcFileName));
        return U_CHART_CACHE_NO_FILE;
    }
    L_ROOT_pcResolve(pcFileName, host, sizeof host);

    L_MUTEX_LockWait(RES_CHART_CACHE);
    U32 id = 0;
    while (id < U_CHART_CACHE_FILES && s_sFileControl[id].device != DEVICE_NONE)
        ++id;
    FILE* f = id < U_CHART_CACHE_FILES ? fopen(host, "rb") : nullptr;
    if (f == nullptr) {
        L_MUTEX_Unlock(RES_CHART_CACHE);
        return U_CHART_CACHE_NO_FILE;
    }
    // Unbuffered: a block is one seek and one read, and a block loaded again
    // comes from the file, not from a stale stream buffer.
    setvbuf(f, nullptr, _IONBF, 0);
    FILE_CONTROL* fc = &s_sFileControl[id];
    fc->device = eDevice;
    fc->unit = eDevice == DEVICE_MMC ? CACHE_iUnitOf(pcFileName) : 0;
    fc->pFile = f;
    memset(fc->pHashEntry, 0, sizeof fc->pHashEntry);
    fc->s32EchartIndex = -1;
    fc->s32BluePages2Index = -1;
    fc->s32PanphoIndex = -1;
    fc->s32PsgIndex = -1;
    fc->s32ApIndex = -1;
    fc->eChartFileType = eType;
    U_FILE_vIsolateFileName(pcFileName, fc->cFileName, sizeof fc->cFileName);
    CACHE_vNewGeneration();
    L_MUTEX_Unlock(RES_CHART_CACHE);
    return id;
}

void U_CHART_CACHE_vCloseChartFile(U32 u32ChartId)
{
    if (u32ChartId >= U_CHART_CACHE_FILES)
        return;
    L_MUTEX_LockWait(RES_CHART_CACHE);
    CACHE_vClose(u32ChartId);
    L_MUTEX_Unlock(RES_CHART_CACHE);
}

void U_CHART_CACHE_vCloseAllChartFiles(void)
{
    for (U32 id = 0; id < U_CHART_CACHE_FILES; ++id) {
        L_MUTEX_LockWait(RES_CHART_CACHE);
        if (s_sFileControl[id].device != DEVICE_NONE)
            CACHE_vClose(id);
        L_MUTEX_Unlock(RES_CHART_CACHE);
    }
}

const UCHAR* U_CHART_CACHE_pu8Peek(CHARTCONTEXT2* psContext, SINT* piCount)
{
    const U8* p = CACHE_pu8Window(psContext, 1);
    if (p == nullptr) {
        L_MUTEX_LockWait(RES_CHART_CACHE);
        p = CACHE_pu8FillWindow(psContext);
        L_MUTEX_Unlock(RES_CHART_CACHE);
    }
    const READ_WINDOW& w = t_sWindow;
    *piCount = (SINT)(w.length - (psContext->Address - w.address));
    return p;
}

SINT U_CHART_CACHE_s32ReadByte(CHARTCONTEXT2* psContext)
{
    if (const U8* p = CACHE_pu8Window(psContext, 1)) {
        ++psContext->Address;
        return *p;
    }
    L_MUTEX_LockWait(RES_CHART_CACHE);
    const SINT value = *CACHE_pu8FillWindow(psContext);
    ++psContext->Address;
    L_MUTEX_Unlock(RES_CHART_CACHE);
    return value;
}

SINT U_CHART_CACHE_s32ReadWord(CHARTCONTEXT2* psContext)
{
    return (SINT)CACHE_u32ReadLittle(psContext, 2);
}

UINT32 U_CHART_CACHE_u32ReadLong(CHARTCONTEXT2* psContext)
{
    return CACHE_u32ReadLittle(psContext, 4);
}

void U_CHART_CACHE_vReadBlock(void* pDestination, SINT NumberOfBytes, CHARTCONTEXT2* psContext)
{
    if (NumberOfBytes <= 0)
        return;
    U8* out = static_cast<U8*>(pDestination);
    U32 left = (U32)NumberOfBytes;
    if (const U8* p = CACHE_pu8Window(psContext, left)) {
        memcpy(out, p, left);
        psContext->Address += left;
        return;
    }
    L_MUTEX_LockWait(RES_CHART_CACHE);
    while (left > 0) {
        U32 room = 0;
        const U8* p = CACHE_pu8At(psContext, &room);
        const U32 take = left < room ? left : room;
        memcpy(out, p, take);
        out += take;
        psContext->Address += take;
        left -= take;
    }
    L_MUTEX_Unlock(RES_CHART_CACHE);
}

jmp_buf* U_CHART_CACHE_pJumpBuffer(void)
{
    switch (L_TASK_GetID(0)) {
    case CACHE_TASK_CHART:
        return &s_ChartTaskJumpBuffer;
    case CACHE_TASK_CHART_INFO:
        return &s_ChartInfoTaskJumpBuffer;
    case CACHE_TASK_NAV:
        return &s_NavTaskJumpBuffer;
    case CACHE_TASK_VIEW:
        return &s_ViewTaskJumpBuffer;
    case CACHE_TASK_HTML:
        return &s_HtmlTaskJumpBuffer;
    case CACHE_TASK_CHART_3D:
        return &s_Chart3DTaskJumpBuffer;
    case CACHE_TASK_MENU:
        return &s_MenuTaskJumpBuffer;
    default:
        ERROR_error(__FILE_NAME__, __LINE__, "Unknown task requested jump buffer.");
        U_RESET_vReset(FALSE, FALSE);
    }
}

BOOLEAN U_CHART_CACHE_bGetChartFilename(S32 s32ChartId, char* pcName)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    if (fc == nullptr)
        return FALSE;
    memcpy(pcName, fc->cFileName, strnlen(fc->cFileName, U_CHART_CACHE_NAME_SIZE - 1));
    pcName[strnlen(fc->cFileName, U_CHART_CACHE_NAME_SIZE - 1)] = '\0';
    return TRUE;
}

CHART_FILETYPE U_CHART_CACHE_eGetChartFileType(S32 s32ChartId)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    return fc != nullptr ? fc->eChartFileType : CHART_FILETYPE_UNKNOWN;
}

S32 U_CHART_CACHE_s32GetChartDevice(S32 s32ChartId)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    return fc != nullptr ? fc->unit : 0;
}

S32 U_CHART_CACHE_s32GetNV2ChartId(S32 s32ChartId)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    return fc != nullptr ? fc->s32EchartIndex : -1;
}

S32 U_CHART_CACHE_s32GetBP2ChartId(S32 s32ChartId)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    return fc != nullptr ? fc->s32BluePages2Index : -1;
}

S32 U_CHART_CACHE_s32GetPSGChartId(S32 s32ChartId)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    return fc != nullptr ? fc->s32PsgIndex : -1;
}

S32 U_CHART_CACHE_s32GetPPChartId(S32 s32ChartId)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    return fc != nullptr ? fc->s32PanphoIndex : -1;
}

S32 U_CHART_CACHE_s32GetAPChartId(S32 s32ChartId)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    return fc != nullptr ? fc->s32ApIndex : -1;
}

BOOLEAN U_CHART_CACHE_bSetupVuruzaveCharts(void)
{
    U32 n = 0;
    while (n < U_CHART_CACHE_FILES && s_sFileControl[n].device != DEVICE_NONE)
        ++n;
    if (n == 0)
        return FALSE;
    BOOLEAN result = FALSE;
    for (U32 i = 0; i < n; ++i) {
        FILE_CONTROL* fi = &s_sFileControl[i];
        if (fi->eChartFileType > CHART_FILETYPE_NV2)
            result = TRUE;
        const char* dot = strchr(fi->cFileName, '.');
        if (fi->device != DEVICE_MMC || dot == nullptr) {
            fi->s32EchartIndex = (S32)i;
            continue;
        }
        const size_t L = (size_t)(dot - fi->cFileName);
        for (U32 j = 0; j < n; ++j) {
            const FILE_CONTROL* fj = &s_sFileControl[j];
            // Files of one set share their whole base name: HARBOUR.NV2
            // and HARBOUR2.BP2 belong to two sets although one name begins
            // the other.
            if (fj->device != DEVICE_MMC || strncmp(fj->cFileName, fi->cFileName, L) != 0 ||
                fj->cFileName[L] != '.')
                continue;
            if (S32* companion = CACHE_ps32CompanionOf(fi, fj->eChartFileType))
                *companion = (S32)j;
        }
    }
    return result;
}

char* U_CHART_CACHE_pComposeAerialPhotoName(S32 s32ChartId, const char* pcPhotoName)
{
    const FILE_CONTROL* fc = CACHE_psSlot(s32ChartId);
    if (fc == nullptr || pcPhotoName == nullptr)
        return nullptr;
    char* device = U_FILE_psCreateDeviceName("mmc", fc->unit);
    if (device == nullptr)
        return nullptr;
    char* folder = U_FILE_psComposeFileName(device, "ORVANE/CHARTS/TOPDOWN/");
    H_MEMORY_vFree(device);
    char* path = U_FILE_psComposeFileName(folder, pcPhotoName);
    H_MEMORY_vFree(folder);
    return path;
}

BOOL U_CHART_CACHE_bCheckAerialPhoto(SINT iChartId, const char* pcPhotoName)
{
    char* path = U_CHART_CACHE_pComposeAerialPhotoName(iChartId, pcPhotoName);
    if (path == nullptr)
        return FALSE;
    FILE* f = fopen(path, "rb");
    H_MEMORY_vFree(path);
    if (f == nullptr)
        return FALSE;
    fclose(f);
    return TRUE;
}
