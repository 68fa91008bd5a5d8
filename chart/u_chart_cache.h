// The chart block cache: every chart library reads chart bytes through it.
//
// Up to 472 chart files are open at a time, each in a slot whose index is
// the chart id every reader names; the lowest free slot is taken first, and
// ids hold only until the chart sources are reloaded (all files closed
// together). Their bytes are kept in 4096 static blocks of 16 KB, found per
// file through 256 hash chains on bits 14-21 of the address; a block is
// loaded into a free block or, when none is free, into the least recently
// used one. Everything runs under kernel mutex 20, held for the whole of
// each read, open and close and never between calls.
//
// A read that cannot be served (the slot is not open, the block lies at or
// beyond the file's end, the file fails) does not return: the cache
// releases mutex 20 and jumps with the value 1 to the recovery point of the
// calling task. Seven tasks own one: chart 13, chart info 32, navigation
// 16, view 5, pilot book 40, 3D chart 39 and menu 15. A caller arms it at
// the start of every operation that reads chart bytes,
//     if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) { the operation failed }
// and treats a return through it as the failure of that whole operation.
// Nothing between the arm and the reads may need unwinding (no destructors,
// no other lock held), and the point is valid only while the function that
// armed it runs. Any other task that reads a chart and fails, or asks for a
// buffer, ends the process: "Unknown task requested jump buffer."
//
// Paths are unit paths ("/mnt/mmc1/ORVANE/CHARTS/X.NV2"), opened under the
// unit root; host paths already under the root are taken as they are.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "kernel/l_types.h"

#include <csetjmp>

// Where a file lives.
enum CHART_DEVICE {
    DEVICE_NONE = 0, // slot free
    DEVICE_NAND0 = 1,
    DEVICE_MMC = 2,      // SD card
    DEVICE_MOVINAND = 3, // internal flash
};

// What a file holds.
enum CHART_FILETYPE {
    CHART_FILETYPE_UNKNOWN = 0,
    CHART_FILETYPE_NV2 = 1, // vector chart (NV2 or NV3)
    CHART_FILETYPE_BP2 = 2, // port services
    CHART_FILETYPE_PSG = 3,
    CHART_FILETYPE_PP = 4,  // panoramic photos
    CHART_FILETYPE_AP = 5,  // aerial photos
};

constexpr U32 U_CHART_CACHE_FILES = 472;
constexpr U32 U_CHART_CACHE_BLOCKS = 4096;
constexpr U32 U_CHART_CACHE_BLOCK_SIZE = 16384;
constexpr U32 U_CHART_CACHE_NAME_SIZE = 255; // a file name and its terminator
constexpr U32 U_CHART_CACHE_NO_FILE = 0xFFFFFFFF;
constexpr MUTEX RES_CHART_CACHE = 20;

// Once at platform set-up, before any task reads: every block free, every
// slot free (files left open are closed), and the chart engine's readers
// pointed at this cache.
void U_CHART_CACHE_vInit(void);

// The chart id of the opened file, or U_CHART_CACHE_NO_FILE when every slot
// is taken, the device is neither DEVICE_MMC nor DEVICE_MOVINAND, the file
// does not open, or its name does not fit U_CHART_CACHE_NAME_SIZE. A card
// file's slot number comes from its path ("/mnt/mmc%d/"), else 0.
U32 U_CHART_CACHE_u32OpenChartFile(CHART_DEVICE eDevice, const char* pcFileName, CHART_FILETYPE eType);
// Frees the slot and its blocks.
void U_CHART_CACHE_vCloseChartFile(U32 u32ChartId);
void U_CHART_CACHE_vCloseAllChartFiles(void);

// The readers: little-endian, unsigned, each advancing the cursor's Address
// by what it read, across block ends. The chart engine reaches them as
// ch2_ReadByte, ch2_ReadWord, ch2_ReadLong and ch2_ReadBlock.
SINT U_CHART_CACHE_s32ReadByte(CHARTCONTEXT2* psContext);
SINT U_CHART_CACHE_s32ReadWord(CHARTCONTEXT2* psContext);
UINT32 U_CHART_CACHE_u32ReadLong(CHARTCONTEXT2* psContext);
// NumberOfBytes of 0 or less reads nothing.
void U_CHART_CACHE_vReadBlock(void* pDestination, SINT NumberOfBytes, CHARTCONTEXT2* psContext);
// The bytes from the cursor to the end of the calling thread's copy (at
// most to the block's end), the copy made afresh when the cursor lies
// outside it; the cursor does not move. The engine's ch2_Peek.
const UCHAR* U_CHART_CACHE_pu8Peek(CHARTCONTEXT2* psContext, SINT* piCount);

// The calling task's recovery point (see above).
jmp_buf* U_CHART_CACHE_pJumpBuffer(void);

// Slot accessors, without the lock: slots change only when the chart
// sources are reloaded. An id outside the table reads as a free slot (no
// name, kind unknown, no companions).
BOOLEAN U_CHART_CACHE_bGetChartFilename(S32 s32ChartId, char* pcName); // pcName: U_CHART_CACHE_NAME_SIZE bytes
CHART_FILETYPE U_CHART_CACHE_eGetChartFileType(S32 s32ChartId);
S32 U_CHART_CACHE_s32GetChartDevice(S32 s32ChartId); // the card slot number, not the device kind
// The chart ids of the files of the same chart set, -1 for none.
S32 U_CHART_CACHE_s32GetNV2ChartId(S32 s32ChartId);
S32 U_CHART_CACHE_s32GetBP2ChartId(S32 s32ChartId);
S32 U_CHART_CACHE_s32GetPSGChartId(S32 s32ChartId);
S32 U_CHART_CACHE_s32GetPPChartId(S32 s32ChartId);
S32 U_CHART_CACHE_s32GetAPChartId(S32 s32ChartId);

// Links the files of each chart set after a card scan: card files whose
// names share what comes before the first '.' name each other by kind; a
// file on internal flash, or without a '.', is its own vector chart. TRUE
// when any open file holds port services, PSG data or photos.
BOOLEAN U_CHART_CACHE_bSetupVuruzaveCharts(void);

// The path of an aerial photo of the file's card: the card's folder
// ORVANE/CHARTS/TOPDOWN/ and the photo's name, from H_MEMORY_pvMalloc (the
// caller frees it); null when the slot's card has no folder.
char* U_CHART_CACHE_pComposeAerialPhotoName(S32 s32ChartId, const char* pcPhotoName);
// TRUE when that photo file opens for reading; the chart engine's
// ap_CheckFile once the cache is set up.
BOOL U_CHART_CACHE_bCheckAerialPhoto(SINT iChartId, const char* pcPhotoName);
