// Map headers (see the header).
//
// The largest scale index of a map follows from its grid: the scale at which
// 512 screen pixels show the whole map height. The fields (metres covered by
// 512 pixels at the largest scale and at scale 0) are measured up the map
// from its bottom edge over the map's width expressed as a north-south
// extent. A box beyond the projection's limits, or a grid that gives no
// scale, keeps the defaults: it is not an error, the map just cannot be
// zoomed by field.
#include "chart_sdk/engine/ch2mphdr.h"

#include "chart_sdk/engine/ch2calc.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2utils.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr double HDR_INV_LN2 = 1.4426950420544162;

SLONG HDR_slReadS32(CHARTCONTEXT2* c)
{
    return (SLONG)ch2_ReadLong(c);
}

bool HDR_bInside(S64 v, S64 limit)
{
    return v >= -limit && v <= limit;
}

// Scale index and fields from the box and the (shifted) grid.
void HDR_vDeriveScales(MAPHEADER2* h)
{
    const double resX = h->slResolutionX;
    const double resY = h->slResolutionY;
    if (resY <= 0.0)
        return;
    const double scale = std::floor(std::log(resY / 512.0) * HDR_INV_LN2 + NV_EPSILON);
    if (!(scale >= 0.0 && scale < 64.0))
        return;
    h->iMaxScale = (SINT)scale;
    const double extent = ((double)h->slTopInMercatorMeters - h->slBottomInMercatorMeters) / (resY / resX);
    const double top = (double)h->slBottomInMercatorMeters + std::trunc(extent);
    if (!(std::fabs(extent) < (double)INT_MAX) || !(top >= (double)INT_MIN && top <= (double)INT_MAX))
        return;
    const SINT bottom = h->slBottomInMercatorMeters;
    const SINT y2 = (SINT)top;
    if (!CH2_IsHardError(ch2_CalcField(bottom, y2, h->iMaxScale, h->iMaxScale, &h->fMaxField)))
        (void)ch2_CalcField(bottom, y2, h->iMaxScale, 0, &h->fMinField);
}

} // namespace

ERRORCODE ch2_ReadMapHeader(RECORDCONTEXT2* psCursor, SINT iMapIndex, MAPHEADER2* psHeader)
{
    SetRecordReadingType(psCursor, CH2_READ_DIRECTORY);
    if (GetRecordTypeAndLength(psCursor) != CH2_RECORD_MAP_HEADER)
        return CH2_ERR_NOT_MAP_HEADER;
    CHARTCONTEXT2* c = &psCursor->sChartContext;
    MAPHEADER2* h = psHeader;
    h->iChartDeviceId = c->ChartId;
    h->iMapId = iMapIndex;
    h->iMaxScale = 0;
    h->usMapCode = (UINT16)ch2_ReadWord(c);
    h->usMapType = (S16)(UINT16)ch2_ReadWord(c);
    h->slLeftInMercatorMeters = HDR_slReadS32(c);
    h->slBottomInMercatorMeters = HDR_slReadS32(c);
    h->slRightInMercatorMeters = HDR_slReadS32(c);
    h->slTopInMercatorMeters = HDR_slReadS32(c);
    h->usMapTitle = (UINT16)ch2_ReadWord(c);
    h->usMapNotes = (UINT16)ch2_ReadWord(c);
    h->slResolutionX = (SLONG)(ch2_ReadLong(c) << CH2_RESOLUTION_SHIFT);
    h->slResolutionY = (SLONG)(ch2_ReadLong(c) << CH2_RESOLUTION_SHIFT);
    h->usIntendedUsage = (UINT16)ch2_ReadWord(c);
    h->usUsageLimitations = (UINT16)ch2_ReadWord(c);
    h->slRangeUpper = HDR_slReadS32(c);
    h->slRangeLower = HDR_slReadS32(c);
    h->ulAddressOfSpatialDataRecordForMap = ch2_ReadLong(c);
    h->ulAddrOfTheFirstMapLayerRec = ch2_ReadLong(c);

    h->sEnvLim.iMaxScale = CH2_ENVELOPE_MAX_SCALE;
    h->sEnvLim.iMaxOvz = CH2_ENVELOPE_MAX_OVERZOOM;
    h->fMaxField = CH2_DEFAULT_MAX_FIELD;
    h->fMinField = CH2_DEFAULT_MIN_FIELD;
    if (HDR_bInside(h->slLeftInMercatorMeters, CH2_HEADER_MAX_X) &&
        HDR_bInside(h->slRightInMercatorMeters, CH2_HEADER_MAX_X) &&
        HDR_bInside(h->slBottomInMercatorMeters, CH2_HEADER_MAX_Y) &&
        HDR_bInside(h->slTopInMercatorMeters, CH2_HEADER_MAX_Y))
        HDR_vDeriveScales(h);
    return CH2_OK;
}

ERRORCODE ch2_GetMapHeader(const MAPCONTEXT2* psMap, MAPHEADER2* psHeader)
{
    *psHeader = psMap->sMapHeader;
    return CH2_OK;
}

ERRORCODE ch2_SetMapHeader(MAPCONTEXT2* psMap, const MAPHEADER2* psHeader)
{
    psMap->sMapHeader = *psHeader;
    return CH2_OK;
}

ERRORCODE ch2_ClearMapHeader(MAPCONTEXT2* psMap)
{
    memset(&psMap->sMapHeader, 0, sizeof psMap->sMapHeader);
    psMap->sMapHeader.iChartDeviceId = -1;
    psMap->sMapHeader.iMapId = -1;
    psMap->usNumberOfLayers = 0;
    psMap->usCurrentLayerNumber = 0;
    return CH2_OK;
}
