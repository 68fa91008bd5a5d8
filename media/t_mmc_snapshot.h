// Screenshots on the cards: the screen dump to an 800 x 600 RGB PNG with its
// 60032-byte thumbnail file, the pictures and thumbnails read back for the
// capture review, the built-in lake-chart sample picture, and the PNG
// screenshots the trolling motor sends.
//
// Files (folder SNAPSHOT or IMAGES of a writable card, STEVRIN for the
// trolling motor's): S<nnnnn>.PNG and its thumbnail S<nnnnn>.DAT. The number
// comes from the persistent key "SFID" (1 to 99999): the next number that no
// entry of the folder begins with ("S%05d", letters compared without regard
// to case), wrapping from 99999 to 1.
//
// Thumbnail file, numbers big-endian: version 0, waypoint-valid flag, 0, 0;
// the screenshot's waypoint record (status 0, icon 0, depth in 1/100 of the
// internal unit, date-time, x, y, the 12-byte name S<nnnnn>.PNG); then 150
// rows of 200 RGB565 pixels, pixel (x, t) the frame's logical (4x, 4t), the
// bottom row first. The PNG holds the frame top row first.
//
// Deflate (level 1, window bits 12, memory level 5) takes its memory from a
// static pool of this module, sized from what deflate asks on this build;
// a request beyond it is a fatal error.
//
// Everything runs in the card task, except the thumbnail loader, which the
// navigation task's snapshot preview calls through the capture list.
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "media/t_mmc_volume.h"
#include "ui/t_view_capture.h"

#include <atomic>
#include <cstddef>

constexpr U32 SNAPSHOT_WIDTH = 800;
constexpr U32 SNAPSHOT_HEIGHT = 600;
constexpr U32 SNAPSHOT_ROW_BYTES = 1 + SNAPSHOT_WIDTH * 3;                // 2401
constexpr U32 SNAPSHOT_IMAGE_BYTES = SNAPSHOT_ROW_BYTES * SNAPSHOT_HEIGHT; // 1440600
constexpr U32 SNAPSHOT_THUMBNAIL_HEADER_BYTES = 32;
constexpr U32 SNAPSHOT_IDAT_BYTES = 16384;
constexpr U8 WAYPOINT_SNAPSHOT_ICON = 29;
constexpr U32 SNAPSHOT_NUMBER_LIMIT = 100000;
constexpr U32 SNAPSHOT_COLOUR_EMPTY = 34;

// Bytes of the thumbnail file of a w x h frame (60032 for 800 x 600).
constexpr U32 T_MMC_u32ThumbnailFileBytes(U32 u32Width, U32 u32Height)
{
    return ((u32Width + 3) / 4 * ((u32Height + 3) / 4) + 16) * 2;
}
constexpr U32 SNAPSHOT_THUMBNAIL_BYTES = T_MMC_u32ThumbnailFileBytes(SNAPSHOT_WIDTH, SNAPSHOT_HEIGHT);

typedef enum tag_CAPTURE_STATUS {
    CAPTURE_SUCCESS = 1,
    CAPTURE_NO_MMC_ERROR = 2,
    CAPTURE_WRITE_ERROR = 3
} CAPTURE_STATUS;


// Cmd 63: saves the frame (at least 800 x 600; logical rows 0 to 599) with
// its thumbnail, marks the waypoint, shows "Saving" with the lines done / 6
// and the result; a failure on the way removes both files. Ends with the
// thumbnail list invalid; the caller signals the view task.
SAVE_STATUS T_MMC_eHandleScreenCapture(const BITMAP* pFrame);

// Cmd 137: the PNG bytes as the next S<nnnnn>.PNG of the card's folder
// STEVRIN. The caller keeps (and frees) pData.
CAPTURE_STATUS T_MMC_eStevrinScreenshot(const U8* pData, U32 u32Length);

// Cmd 64: the named picture (a list name "mmc<n>/<folder>/<file>") into the
// bitmap (at least 800 x 600): an 800 x 600 8-bit RGB PNG, else the file
// with the extension BMP as a 24-bit BMP of the bitmap's full-screen size.
// The bitmap is filled with colour 34 first and again when the picture is
// refused. A request that is no longer the latest (u32RequestID differs from
// *pu32LatestRequestID) leaves the bitmap alone and gives SUCCESS. Every
// refused picture is counted.
SAVE_STATUS T_MMC_eReadBMP16(const char* pcName, BITMAP* pBitmap, U32 u32RequestID,
                             const std::atomic<U32>* pu32LatestRequestID);
// Cmd 69: the built-in sample picture into the bitmap, right and bottom
// aligned (left edge at x = 112 on bitmaps 912 or more pixels wide, bottom at
// y = 30 on those more than 629 high).
SAVE_STATUS T_MMC_eReadSampleImage(BITMAP* pBitmap);
// A PNG held in memory, decoded as Cmd 64 decodes a file (the fuzz target's
// and the sample picture's way in); the picture's rows go to logical rows
// s32Bottom + 599 down to s32Bottom, columns from s32Left.
SAVE_STATUS T_MMC_eDecodePngBytes(const U8* pData, size_t nBytes, BITMAP* pBitmap, S32 s32Left, S32 s32Bottom);

// Cmd 66: the named thumbnail file (a list name) into pFileInfo->snapshot,
// and the card's total and free kilobytes. bWrongSizeThumbnail is set when
// the file does not open or is not exactly 60032 bytes long; what was not
// read is zero.
void T_MMC_vLoad_Snapshot_Thumbnail(const char* pcName, THUMBNAIL_HEADER_TYPE* pFileInfo);
// The bytes of a thumbnail file into pFileInfo->snapshot (the loader's
// and the fuzz target's way in): wrong size unless opened and 60032 bytes.
void T_MMC_vDecodeThumbnailBytes(const U8* pu8Bytes, size_t nBytes, BOOLEAN bOpened, THUMBNAIL_HEADER_TYPE* pFileInfo);
// The 32-byte thumbnail header in and out of the file's byte order.
void T_MMC_vEncodeThumbnailHeader(const THUMBNAIL_FILE_HEADER* psHeader, U16 u16Depth, U8* pu8Out);
void T_MMC_vDecodeThumbnailHeader(const U8* pu8In, THUMBNAIL_FILE_HEADER* psHeader);

// Pictures and thumbnails refused since the start (bad signature, size,
// chunk CRC, filter, short or overrunning data).
U32 T_MMC_u32RefusedPictures(void);

// The unit path of a list name ("mmc<n>/..." -> "/mnt/mmc<n>/..."), written
// to pcOut; FALSE for anything else, and for names that climb out of the
// card ("..").
BOOLEAN T_MMC_bListNameToPath(const char* pcName, char* pcOut, size_t nBytes);

// The compression pool: its size, and the most of it the last dump used.
size_t T_MMC_nCompressPoolBytes(void);
size_t T_MMC_nCompressPoolHighWater(void);
// zlib's allocator hooks over the pool.
void* T_MMC_pvCompressMalloc(void* pvOpaque, unsigned int uItems, unsigned int uSize);
void T_MMC_vCompressFree(void* pvOpaque, void* pvAddress);
