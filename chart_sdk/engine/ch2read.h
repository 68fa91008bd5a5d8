// The four readers of chart bytes. The engine lies below the chart block
// cache that owns the files, so it reads through a table that the cache
// fills once at platform set-up (tests fill it with readers of their own).
//
// Every reader is little-endian and unsigned and advances the cursor's
// Address by what it read. A read that cannot be served does not return: it
// jumps back to the calling task's recovery point (see the cache). Until a
// table is installed a read is a fatal error.
#pragma once

#include "chart_sdk/engine/ch2types.h"

typedef SINT CH2_READ_BYTE(CHARTCONTEXT2* psContext);
typedef SINT CH2_READ_WORD(CHARTCONTEXT2* psContext);
typedef UINT32 CH2_READ_LONG(CHARTCONTEXT2* psContext);
typedef void CH2_READ_BLOCK(void* pDestination, SINT NumberOfBytes, CHARTCONTEXT2* psContext);
// The bytes from the cursor on that lie together in memory, at least one,
// and how many (*piCount); the cursor does not move. Readers that cannot
// lend their bytes leave it null, and the engine reads byte by byte.
typedef const UCHAR* CH2_PEEK(CHARTCONTEXT2* psContext, SINT* piCount);
// Whether a photo of the aerial-photo chart file's card exists (the card's
// ORVANE/CHARTS/TOPDOWN/ folder); the photo readers ask it through
// ap_CheckFile.
typedef BOOL CH2_CHECK_FILE(SINT iChartId, const char* pcPhotoName);

typedef struct tag_CH2_READERS {
    CH2_READ_BYTE* pfReadByte;
    CH2_READ_WORD* pfReadWord;
    CH2_READ_LONG* pfReadLong;
    CH2_READ_BLOCK* pfReadBlock;
    CH2_PEEK* pfPeek;
    CH2_CHECK_FILE* pfCheckFile;
} CH2_READERS;

// Copies the table in; null takes it out again. Install before the first
// read of any thread.
void ch2_vInstallReaders(const CH2_READERS* psReaders);

SINT ch2_ReadByte(CHARTCONTEXT2* psContext);    // 0..255
SINT ch2_ReadWord(CHARTCONTEXT2* psContext);    // 0..65535, low byte first
UINT32 ch2_ReadLong(CHARTCONTEXT2* psContext);  // lowest byte first
// Copies NumberOfBytes bytes; 0 or less reads nothing.
void ch2_ReadBlock(void* pDestination, SINT NumberOfBytes, CHARTCONTEXT2* psContext);
// The installed readers' peek, or null when they have none.
const UCHAR* ch2_Peek(CHARTCONTEXT2* psContext, SINT* piCount);
// The installed file check; FALSE when there is none.
BOOL ap_CheckFile(SINT iChartId, const char* pcPhotoName);
