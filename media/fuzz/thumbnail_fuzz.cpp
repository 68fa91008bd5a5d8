// Fuzz target of the thumbnail loader: any file contents fill the whole
// record (what the file lacks is zero) and only a 60032-byte file counts as
// of the right size.
#include "media/t_mmc_snapshot.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static THUMBNAIL_DATA_FILE file;
    memset(static_cast<void*>(&file), 0xA5, sizeof file);
    THUMBNAIL_HEADER_TYPE slot{};
    slot.snapshot = &file;
    T_MMC_vDecodeThumbnailBytes(data, size, TRUE, &slot);
    if ((slot.bWrongSizeThumbnail != FALSE) != (size != SNAPSHOT_THUMBNAIL_BYTES))
        abort();
    if (!memchr(file.Header.Image_Waypoint.sName, 0, sizeof file.Header.Image_Waypoint.sName))
        abort();
    const size_t nPixels = size > SNAPSHOT_THUMBNAIL_HEADER_BYTES ? (size - SNAPSHOT_THUMBNAIL_HEADER_BYTES) / 2 : 0;
    for (size_t i = nPixels; i < THUMBNAIL_PIXELS; ++i)
        if (file.ImageData[i] != 0)
            abort();
    return 0;
}
