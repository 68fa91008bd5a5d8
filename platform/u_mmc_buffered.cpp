// Buffered card files (see the header).
#include "platform/u_mmc_buffered.h"

#include "kernel/h_memory.h"
#include "kernel/l_root.h"
#include "kernel/linux_fs.h"

#include <algorithm>
#include <cstring>

namespace {

size_t StdRead(void* pDestination, size_t nBytes, FILE* pFile) { return fread(pDestination, 1, nBytes, pFile); }
size_t StdWrite(const void* pSource, size_t nBytes, FILE* pFile) { return fwrite(pSource, 1, nBytes, pFile); }

const U_MMC_STREAM_CALLS s_stdCalls = {StdRead, StdWrite};
const U_MMC_STREAM_CALLS* s_psCalls = &s_stdCalls;

// A mode must match one entry exactly, so "r+" is refused. Append carries the write flag too,
// which is why the write, tell and close functions need no case of their own for it.
const ACCESS_MODES s_AccessModes[] = {
    {"r", U_MMC_MODE_READ},
    {"rb", U_MMC_MODE_READ},
    {"w", U_MMC_MODE_WRITE},
    {"wb", U_MMC_MODE_WRITE},
    {"a", U_MMC_MODE_WRITE | U_MMC_MODE_APPEND},
    {"ab", U_MMC_MODE_WRITE | U_MMC_MODE_APPEND},
};

// Sets up the block buffer: the caller's, or one of the allocator's.
void vSetBuffer(BUFFERED_IO_CONTROL* p, void* pBuffer, S32 nLength)
{
    // numCount is left to the caller, because its meaning and start value differ between reading,
    // writing and appending.
    p->numBufferSize = nLength > 0 ? nLength : U_MMC_DEFAULT_BUFFER_BYTES;
    p->bAllocated = pBuffer == nullptr ? TRUE : FALSE;
    p->pcBuffer = pBuffer != nullptr ? static_cast<U8*>(pBuffer)
                                     : static_cast<U8*>(H_MEMORY_pvMalloc((U32)p->numBufferSize));
    p->pcCurrentPointer = p->pcBuffer;
}

void vReleaseBuffer(BUFFERED_IO_CONTROL* p)
{
    if (p->bAllocated && p->pcBuffer != nullptr)
        H_MEMORY_vFree(p->pcBuffer);
    p->pcBuffer = nullptr;
    p->pcCurrentPointer = nullptr;
    p->bAllocated = FALSE;
}

// Writes n bytes from the buffer's start. A write that falls short moves
// the stream back to where it began, so that writing the block again puts
// it in the same place.
bool bWriteBlock(BUFFERED_IO_CONTROL* p, FILE* f, size_t n, size_t* pnWritten = nullptr)
{
    // The block starts at pcBuffer, not at pcCurrentPointer. numCount is not touched here, so
    // after a failure the caller's count still marks the block as waiting.
    const size_t w = s_psCalls->write(p->pcBuffer, n, f);
    if (pnWritten != nullptr)
        *pnWritten = w;
    if (w == n)
        return true;
    if (w > 0)
        fseek(f, -(long)w, SEEK_CUR);
    return false;
}

// Copies out what the buffer holds and refills it when empty. With 4000 bytes held and 10000
// wanted it copies 4000, reads a block of 16384, copies 6000 and keeps 10384. FALSE means the
// stream gave nothing more before n bytes were reached; the bytes copied until then count as read.
BOOLEAN bCommandRead(BUFFERED_IO_CONTROL* p, U8* pDest, S32 n, FILE* f)
{
    while (n > 0) {
        if (p->numCount <= 0) {
            const size_t got = f != nullptr ? s_psCalls->read(p->pcBuffer, (size_t)p->numBufferSize, f) : 0;
            if (got == 0)
                return FALSE;
            p->pcCurrentPointer = p->pcBuffer;
            p->numCount = (S32)got;
        }
        const S32 c = std::min(n, p->numCount);
        memcpy(pDest, p->pcCurrentPointer, (size_t)c);
        pDest += c;
        n -= c;
        p->pcCurrentPointer += c;
        p->numCount -= c;
    }
    return TRUE;
}

// numCount is the free space here and counts down. With a block of 8 bytes and 3 free, writing 10
// takes 3, sends the block out, takes 7 and leaves 1 free.
BOOLEAN bCommandWrite(BUFFERED_IO_CONTROL* p, const U8* pSrc, S32 n, FILE* f)
{
    while (n > 0) {
        if (p->numCount <= 0) {
            // A full buffer (left by a failed write) goes out first.
            if (f == nullptr || !bWriteBlock(p, f, (size_t)p->numBufferSize))
                return FALSE;
            p->numCount = p->numBufferSize;
            p->pcCurrentPointer = p->pcBuffer;
        }
        const S32 c = std::min(n, p->numCount);
        memcpy(p->pcCurrentPointer, pSrc, (size_t)c);
        pSrc += c;
        n -= c;
        p->pcCurrentPointer += c;
        p->numCount -= c;
        if (p->numCount == 0) {
            if (f == nullptr || !bWriteBlock(p, f, (size_t)p->numBufferSize))
                return FALSE;
            // Reset only after a successful write: a count of 0 tells the next call that a full
            // block still waits.
            p->numCount = p->numBufferSize;
            p->pcCurrentPointer = p->pcBuffer;
        }
    }
    return TRUE;
}

} // namespace

// Keeps the pointer and not a copy, so the structure must stay valid until the calls are replaced.
void U_MMC_vSetStreamCalls(const U_MMC_STREAM_CALLS* psCalls) { s_psCalls = psCalls != nullptr ? psCalls : &s_stdCalls; }

// The stream comes in with each call, and pFile in the control block is not used. The INITIALIZE
// commands overwrite the buffer fields without releasing anything, so a close command belongs
// between two of them.
BOOLEAN U_MMC_bBufferedIO(BUFFERED_IO_COMMAND eCommand, BUFFERED_IO_CONTROL* pIoControl, void* pData,
                          S32 numByteCount, FS_FILE pFile)
{
    BUFFERED_IO_CONTROL* p = pIoControl;
    if (p == nullptr)
        return FALSE;
    switch (eCommand) {
    case INITIALIZE_READ: {
        vSetBuffer(p, pData, numByteCount);
        p->u8ModeFlags = U_MMC_MODE_READ;
        // The first block is read at once, so an empty file or a null stream gives FALSE. The
        // buffer is set up even then, and CLOSE_READ is still needed to release it.
        const size_t got = pFile != nullptr ? s_psCalls->read(p->pcBuffer, (size_t)p->numBufferSize, pFile) : 0;
        p->numCount = (S32)got;
        return got > 0 ? TRUE : FALSE;
    }
    case INITIALIZE_WRITE:
        vSetBuffer(p, pData, numByteCount);
        p->u8ModeFlags = U_MMC_MODE_WRITE;
        p->numCount = p->numBufferSize;
        return TRUE;
    case BUFFERED_READ:
        if (numByteCount <= 0)
            return TRUE;
        if (p->pcBuffer == nullptr || pData == nullptr)
            return FALSE;
        return bCommandRead(p, static_cast<U8*>(pData), numByteCount, pFile);
    case BUFFERED_WRITE:
        if (numByteCount <= 0)
            return TRUE;
        if (p->pcBuffer == nullptr || pData == nullptr)
            return FALSE;
        return bCommandWrite(p, static_cast<const U8*>(pData), numByteCount, pFile);
    case CLOSE_READ:
        if (pFile != nullptr)
            LS_fclose(pFile);
        vReleaseBuffer(p);
        return TRUE;
    case CLOSE_WRITE: {
        BOOLEAN ok = TRUE;
        if (p->pcBuffer != nullptr) {
            // The bytes waiting are the size less the free space: 16384 - 16000 leaves 384 to
            // write. After a failed block write the free count is 0, so the whole block is tried
            // again.
            const S32 waiting = p->numBufferSize - p->numCount;
            if (waiting > 0)
                ok = pFile != nullptr && bWriteBlock(p, pFile, (size_t)waiting) ? TRUE : FALSE;
            // The buffer goes even if the last write failed, so there is no second try as there is
            // with U_MMC_nBufferedClose.
            vReleaseBuffer(p);
        }
        if (pFile != nullptr)
            LS_fclose(pFile);
        return ok;
    }
    }
    return TRUE;
}

BUFFERED_IO_CONTROL* U_MMC_psBufferedOpen(const char* pcName, const char* pcMode, void* pBuffer,
                                          int nBufferLength)
{
    if (pcName == nullptr || pcMode == nullptr || nBufferLength < 0)
        return nullptr;
    const ACCESS_MODES* mode = nullptr;
    for (const ACCESS_MODES& m : s_AccessModes)
        if (strcmp(m.cMode, pcMode) == 0) {
            mode = &m;
            break;
        }
    if (mode == nullptr)
        return nullptr;
    char acPath[4096];
    L_ROOT_pcResolve(pcName, acPath, sizeof acPath);

    auto* p = static_cast<BUFFERED_IO_CONTROL*>(H_MEMORY_pvMalloc((U32)sizeof(BUFFERED_IO_CONTROL)));
    *p = BUFFERED_IO_CONTROL{};
    vSetBuffer(p, pBuffer, nBufferLength);
    p->u8ModeFlags = mode->u8Flags;

    FILE* f = nullptr;
    if (mode->u8Flags & U_MMC_MODE_APPEND) {
        // The partial last block is read into the buffer and written back in
        // place, so that every block lands on a multiple of the block length.
        f = fopen(acPath, "r+b");
        if (f == nullptr)
            f = fopen(acPath, "w+b");
        if (f != nullptr) {
            const U32 size = FS_GetFileSize(f);
            // For a file of 40000 bytes and blocks of 16384, r is 7232 and the last block starts
            // at 32768.
            const U32 r = size == 0xFFFFFFFFu ? 0 : size % (U32)p->numBufferSize;
            bool ok = size != 0xFFFFFFFFu && fseek(f, (long)(size - r), SEEK_SET) == 0;
            // The second fseek puts the stream back at the start of the partial block; an update
            // stream also needs a positioning call between a read and a following write.
            if (ok && r != 0)
                ok = s_psCalls->read(p->pcBuffer, r, f) == r && fseek(f, (long)(size - r), SEEK_SET) == 0;
            if (!ok) {
                LS_fclose(f);
                f = nullptr;
            }
            // The bytes read back count as waiting, so new data follows them and the position
            // reported is 32768 + 7232 = 40000.
            p->numCount = (S32)r;
            p->pcCurrentPointer = p->pcBuffer + r;
        }
    } else {
        f = fopen(acPath, pcMode);
    }
    if (f == nullptr) {
        vReleaseBuffer(p);
        H_MEMORY_vFree(p);
        return nullptr;
    }
    p->pFile = f;
    return p;
}

// numCount is 0 after opening, so the first call does the first read. A request can span several
// blocks, and a stream that gives nothing ends it with the count so far.
int U_MMC_nBufferedRead(void* pDestination, int nSize, BUFFERED_IO_CONTROL* p)
{
    if (p == nullptr || !(p->u8ModeFlags & U_MMC_MODE_READ) || p->pcBuffer == nullptr || p->pFile == nullptr ||
        pDestination == nullptr)
        return 0;
    U8* dest = static_cast<U8*>(pDestination);
    int delivered = 0;
    while (delivered < nSize) {
        if (p->numCount <= 0) {
            const size_t got = s_psCalls->read(p->pcBuffer, (size_t)p->numBufferSize, p->pFile);
            if (got == 0)
                return delivered;
            p->pcCurrentPointer = p->pcBuffer;
            p->numCount = (S32)got;
        }
        const int c = std::min(nSize - delivered, (int)p->numCount);
        memcpy(dest + delivered, p->pcCurrentPointer, (size_t)c);
        delivered += c;
        p->pcCurrentPointer += c;
        p->numCount -= c;
    }
    return delivered;
}

// numCount counts the waiting bytes upwards, the reverse of the command interface. With 16000
// waiting in a block of 16384, writing 1000 takes 384, sends the block out and keeps 616.
int U_MMC_nBufferedWrite(const void* pSource, int nSize, BUFFERED_IO_CONTROL* p)
{
    if (p == nullptr || !(p->u8ModeFlags & U_MMC_MODE_WRITE) || p->pcBuffer == nullptr || p->pFile == nullptr ||
        pSource == nullptr || nSize < 1)
        return 0;
    // A block left full by a failed write goes out first.
    if (p->numCount >= p->numBufferSize) {
        if (!bWriteBlock(p, p->pFile, (size_t)p->numBufferSize))
            return 0;
        p->numCount = 0;
        p->pcCurrentPointer = p->pcBuffer;
    }
    const U8* src = static_cast<const U8*>(pSource);
    int taken = 0;
    while (taken < nSize) {
        const int c = std::min(nSize - taken, (int)(p->numBufferSize - p->numCount));
        memcpy(p->pcCurrentPointer, src + taken, (size_t)c);
        taken += c;
        p->pcCurrentPointer += c;
        p->numCount += c;
        if (p->numCount == p->numBufferSize) {
            // taken includes the bytes just put in the buffer, so the caller has to go on after
            // them; passing them again would store them twice.
            if (!bWriteBlock(p, p->pFile, (size_t)p->numBufferSize))
                return taken;
            p->numCount = 0;
            p->pcCurrentPointer = p->pcBuffer;
        }
    }
    return taken;
}

long U_MMC_nBufferedTell(BUFFERED_IO_CONTROL* p)
{
    if (p == nullptr || p->pFile == nullptr)
        return -1;
    const long pos = ftell(p->pFile);
    if (pos == -1)
        return -1;
    // The stream is ahead of a reader by the bytes not handed out: 16384 read and 100 delivered
    // gives 16384 - 16284 = 100. For a writer it is behind by the bytes waiting.
    if (p->u8ModeFlags & U_MMC_MODE_READ)
        return pos - p->numCount;
    if (p->u8ModeFlags & U_MMC_MODE_WRITE)
        return pos + p->numCount;
    return -1;
}

int U_MMC_nBufferedSeek(BUFFERED_IO_CONTROL* p, long nOffset, int nOrigin)
{
    if (p == nullptr || !(p->u8ModeFlags & U_MMC_MODE_READ) || p->pcBuffer == nullptr || p->pFile == nullptr)
        return -1;
    const long pos = ftell(p->pFile);
    if (pos == -1)
        return -1;
    const long logical = pos - p->numCount;
    long target;
    switch (nOrigin) {
    case 0:
        target = nOffset;
        break;
    case 1:
        target = nOffset + logical;
        break;
    case 2: {
        const U32 size = FS_GetFileSize(p->pFile);
        if (size == 0xFFFFFFFFu)
            return -1;
        target = nOffset + (long)size;
        break;
    }
    default:
        return -1;
    }
    if (target < 0)
        return -1;
    const long len = p->numBufferSize;
    // Splits the target into a block start and an offset: 20000 with blocks of 16384 gives m =
    // 3616 and start = 16384.
    const long m = target % len;
    const long start = target - m;
    // The data held: the block that begins at the stream's position less
    // all the bytes read into the buffer.
    const long held = (long)(p->pcCurrentPointer - p->pcBuffer) + p->numCount;
    if (held > 0 && start == pos - held) {
        // m may equal held, which leaves numCount at 0 and the position just after the data held.
        // Beyond that the call fails without moving anything.
        if (m > held)
            return -1;
        p->pcCurrentPointer = p->pcBuffer + m;
        p->numCount = (S32)(held - m);
        return 0;
    }
    if (fseek(p->pFile, start, SEEK_SET) != 0)
        return -1;
    const size_t got = s_psCalls->read(p->pcBuffer, (size_t)len, p->pFile);
    if (got == 0 || (long)got < m) {
        // Nothing held now: the position is the stream's.
        p->numCount = 0;
        p->pcCurrentPointer = p->pcBuffer;
        // The read may have overwritten the old block, so the stream itself is put back to the
        // caller's position and the next read refills from there.
        fseek(p->pFile, logical, SEEK_SET);
        return -1;
    }
    p->numCount = (S32)((long)got - m);
    p->pcCurrentPointer = p->pcBuffer + m;
    return 0;
}

int U_MMC_nBufferedFlush(void) { return 0; }

int U_MMC_nBufferedClose(BUFFERED_IO_CONTROL* p)
{
    if (p == nullptr || p->pcBuffer == nullptr)
        return -1;
    if ((p->u8ModeFlags & U_MMC_MODE_WRITE) && p->numCount > 0 && p->pFile != nullptr) {
        if (!bWriteBlock(p, p->pFile, (size_t)p->numCount))
            return -1;
        p->numCount = 0;
    }
    // From here on the control block is given up whatever the stream's close returns, so the
    // caller must not use p again.
    vReleaseBuffer(p);
    int result = -1;
    if (p->pFile != nullptr)
        result = LS_fclose(p->pFile);
    H_MEMORY_vFree(p);
    return result;
}
