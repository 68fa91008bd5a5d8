// Buffered card files: the card sees whole blocks (16384 bytes unless the
// caller chooses another length), aligned to multiples of the block length
// within the file, also when appending.
//
// Two interfaces over one control block: the command interface
// (U_MMC_bBufferedIO), for which the caller keeps the control block and the
// open stream, and the file-like one (open, read, write, tell, seek, close).
// A control block belongs to the one task that uses it; nothing is locked.
#pragma once

#include "kernel/l_types.h"

#include <cstddef>
#include <cstdio>

constexpr S32 U_MMC_DEFAULT_BUFFER_BYTES = 16384;

typedef FILE* FS_FILE;

typedef struct tag_BUFFERED_IO_CONTROL {
    U8* pcBuffer;          // the block buffer; null once released
    U8* pcCurrentPointer;  // next byte to hand out (reading) or to fill (writing)
    FS_FILE pFile;         // the open stream (file-like interface only)
    // Reading: bytes not yet handed out; writing through the file-like
    // interface: bytes waiting; writing by command: free bytes left.
    S32 numCount;
    S32 numBufferSize;
    U8 u8ModeFlags;        // U_MMC_MODE_*
    BOOLEAN bAllocated;    // the buffer is ours and is returned on close
} BUFFERED_IO_CONTROL;

constexpr U8 U_MMC_MODE_READ = 0x01;
constexpr U8 U_MMC_MODE_WRITE = 0x02;
constexpr U8 U_MMC_MODE_APPEND = 0x04;

typedef enum tag_BUFFERED_IO_COMMAND {
    INITIALIZE_READ = 1,
    INITIALIZE_WRITE = 2,
    BUFFERED_READ = 3,
    BUFFERED_WRITE = 4,
    CLOSE_READ = 5,
    CLOSE_WRITE = 6
} BUFFERED_IO_COMMAND;

typedef struct tag_ACCESS_MODE {
    const char* cMode;
    U8 u8Flags;
} ACCESS_MODES;

// The command interface; see the commands' comments in the source. pData
// and numByteCount are the buffer (or null) and its length (0 = 16384) for
// the two INITIALIZE commands, the bytes to move for the two transfers.
BOOLEAN U_MMC_bBufferedIO(BUFFERED_IO_COMMAND eCommand, BUFFERED_IO_CONTROL* pIoControl, void* pData,
                          S32 numByteCount, FS_FILE pFile);

// Opens a file (a unit path, resolved under the unit root) with one of the
// modes "r", "rb", "w", "wb", "a", "ab"; pBuffer is the caller's buffer or
// null, nBufferLength its length (0 = 16384). Null for another mode or a file
// that cannot be opened.
BUFFERED_IO_CONTROL* U_MMC_psBufferedOpen(const char* pcName, const char* pcMode, void* pBuffer,
                                          int nBufferLength);
// Bytes delivered, fewer only at the end of the file; 0 when not reading.
int U_MMC_nBufferedRead(void* pDestination, int nSize, BUFFERED_IO_CONTROL* pControl);
// Bytes taken; fewer when a block write fell short (the block stays in the
// buffer and is written again by the next write or the close).
int U_MMC_nBufferedWrite(const void* pSource, int nSize, BUFFERED_IO_CONTROL* pControl);
// The logical position in the file, or -1.
long U_MMC_nBufferedTell(BUFFERED_IO_CONTROL* pControl);
// Reading only: origin 0 start, 1 current, 2 end; 0, or -1. A target inside
// the block held moves only the pointer. A target past the file's data is
// refused (-1).
int U_MMC_nBufferedSeek(BUFFERED_IO_CONTROL* pControl, long nOffset, int nOrigin);
// 0: written bytes reach the file when a block fills or on close.
int U_MMC_nBufferedFlush(void);
// Writes what waits and closes: the close's result, or -1 (no buffer, no
// stream, or a short write, which leaves everything open for another try).
int U_MMC_nBufferedClose(BUFFERED_IO_CONTROL* pControl);

// The stream calls the buffered files make, replaceable by tests (null
// restores the standard ones).
typedef struct tag_U_MMC_STREAM_CALLS {
    size_t (*read)(void* pDestination, size_t nBytes, FILE* pFile);
    size_t (*write)(const void* pSource, size_t nBytes, FILE* pFile);
} U_MMC_STREAM_CALLS;
void U_MMC_vSetStreamCalls(const U_MMC_STREAM_CALLS* psCalls);
