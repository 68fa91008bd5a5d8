// The map directory (see the header). A card may be taken out while its
// directory is read: the chart's presence is tested again at the end, so
// that headers read from a vanished chart are not reported as a success.
#include "chart_sdk/engine/ch2mpdir.h"

#include "chart_sdk/engine/ch2mphdr.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2utils.h"

#include <cstring>

namespace {

// The cursor at the directory record's data; CH2_OK or the failure.
ERRORCODE DIR_eFind(const CHARTCONFIG2* psChart, RECORDCONTEXT2* psCursor)
{
    SetRecordContext(psCursor, psChart->iChartId, 0);
    const ERRORCODE presence = ch2_ChartPresence(psChart->iChartId);
    if (presence != CH2_OK)
        return presence;
    if (FindRecord(psCursor, CH2_RECORD_MAP_DIRECTORY) != CH2_RECORD_MAP_DIRECTORY)
        return CH2_ERR_NO_DIRECTORY;
    return CH2_OK;
}

} // namespace

ERRORCODE ch2_GetMapDirectoryCount(const CHARTCONFIG2* psChart, int* piCount)
{
    RECORDCONTEXT2 cursor;
    const ERRORCODE e = DIR_eFind(psChart, &cursor);
    if (e != CH2_OK)
        return e;
    // The count is never more than the file holds: the directory's last
    // byte is read first, and a directory that runs past the file's end
    // returns through the reader's recovery point, as any read past it.
    const U64 end = (U64)cursor.sChartContext.Address + cursor.ulRecordLength;
    if (end > 0xFFFFFFFFull)
        return CH2_ERR_NO_DIRECTORY;
    if (cursor.ulRecordLength > 0) {
        CHARTCONTEXT2 last = cursor.sChartContext;
        last.Address = (UINT32)(end - 1);
        (void)ch2_ReadByte(&last);
    }
    *piCount = (int)(cursor.ulRecordLength / 4);
    return CH2_OK;
}

ERRORCODE ch2_ClearMapDirectory(MAPDIRECTORY2* psDirectory)
{
    psDirectory->iNumOfMaps = 0;
    if (psDirectory->sMapHeader != nullptr && psDirectory->iMaxMaps > 0)
        memset(psDirectory->sMapHeader, 0, sizeof(MAPHEADER2) * (size_t)psDirectory->iMaxMaps);
    return CH2_OK;
}

ERRORCODE ch2_LoadMapDirectory(const CHARTCONFIG2* psChart, MAPDIRECTORY2* psDirectory, int* piCount)
{
    RECORDCONTEXT2 cursor;
    const ERRORCODE found = DIR_eFind(psChart, &cursor);
    if (found != CH2_OK)
        return found;
    const UINT32 entries = cursor.ulRecordLength / 4;
    ERRORCODE result = CH2_OK;
    if (entries == 0) {
        result = CH2_OK;
    } else if (psDirectory->iNumOfMaps >= psDirectory->iMaxMaps) {
        result = CH2_DIRECTORY_FULL;
    } else {
        for (UINT32 i = 0; i < entries; ++i) {
            RECORDCONTEXT2 header;
            SetRecordContext(&header, psChart->iChartId, ch2_ReadLong(&cursor.sChartContext));
            const ERRORCODE e =
                ch2_ReadMapHeader(&header, (SINT)i, &psDirectory->sMapHeader[psDirectory->iNumOfMaps]);
            if (CH2_IsHardError(e)) {
                if (piCount != nullptr)
                    *piCount = psDirectory->iNumOfMaps;
                return e;
            }
            ++psDirectory->iNumOfMaps;
            if (psDirectory->iNumOfMaps >= psDirectory->iMaxMaps && i + 1 < entries) {
                result = CH2_DIRECTORY_FULL;
                break;
            }
        }
    }
    if (piCount != nullptr)
        *piCount = psDirectory->iNumOfMaps;
    if (ch2_ChartPresence(psChart->iChartId) == CH2_NO_CHART)
        return CH2_NO_CHART;
    return result;
}
