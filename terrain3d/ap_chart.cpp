// The aerial-photo chart reader (see the header).
#include "terrain3d/ap_chart.h"

#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/utilities/ut_string.h"
#include "kernel/lm_log.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Reads a chart made of chained records, each with a type and length in front of its data, and
// collects the photos that pass a search's tests. A search finds the chart header, takes the tree
// address from the directory behind it and walks forward through area nodes and photos. Results
// come in batches: when the caller's table is full the walk stores its address in the section
// context and returns AP_MORE_PHOTOS, and the next call, with bFirstTime false and the same
// context, goes on from there. Reads advance the record context's address, so their order follows
// the file's layout.
constexpr SINT TYPE_END = 0;
constexpr SINT TYPE_DIRECTORY = 4;
constexpr SINT TYPE_CHART_HEADER = 16;
constexpr SINT TYPE_PHOTO = 17;
constexpr SINT TYPE_AREA_NODE = 19;
constexpr UINT32 END_OF_RECORDS = 0xFFFFFFFF;
constexpr UINT32 CHART_HEADER_MIN_BYTES = 130;

// Which tests a search makes of each photo.
typedef struct tag_AP_SEARCH {
    // psView is used with bView and fScale with bZoom; a search that leaves a test off may pass
    // null or 0.0 for its value.
    bool bView;
    bool bZoom;
    bool bFile;
    double fScale;
    const AP_VIEW_CORNERS* psView;
} AP_SEARCH;

S32 s32Read(RECORDCONTEXT2* c)
{
    return (S32)ch2_ReadLong(&c->sChartContext);
}

AP_VIEW_CORNERS sReadBox(RECORDCONTEXT2* c)
{
    AP_VIEW_CORNERS b;
    // Four separate statements fix the order of the reads, longitude before latitude for each
    // corner.
    b.sLowerLeft.ilongitude = s32Read(c);
    b.sLowerLeft.ilatitude = s32Read(c);
    b.sUpperRight.ilongitude = s32Read(c);
    b.sUpperRight.ilatitude = s32Read(c);
    return b;
}

// The photo directory's tree address: the record after the chart header
// must be the directory.
ERRORCODE eLocateTree(SINT iChartId, UINT32* pulTree)
{
    RECORDCONTEXT2 c;
    ap_SetRecordContext(&c, iChartId, 0);
    if (ap_FindRecord(&c, TYPE_CHART_HEADER) != TYPE_CHART_HEADER)
        return AP_BAD_RECORD;
    // The search left the context inside the header with its end already known, so this skips the
    // header's data whatever its length.
    ap_NextRecord(&c);
    if (ap_GetRecordTypeAndLength(&c) != TYPE_DIRECTORY)
        return AP_BAD_RECORD;
    *pulTree = ch2_ReadLong(&c.sChartContext);
    return AP_OK;
}

SINT nOutcode(S32 x, S32 y, const AP_VIEW_CORNERS* b, S32 left, S32 right)
{
    // One bit per side: 1 above, 2 below, 4 right, 8 left, and 0 inside, edges included. A point
    // to the right and below gives 6. The longitude limits come separately because the caller may
    // have converted them.
    SINT code = x > right ? 4 : (x < left ? 8 : 0);
    code |= y > b->sUpperRight.ilatitude ? 1 : (y < b->sLowerLeft.ilatitude ? 2 : 0);
    return code;
}

// Reads the photo map header at the context's data start into entry
// iNoOfPhotos when it passes the search's tests. The context is left
// anywhere inside the record.
void vProcessPhoto(RECORDCONTEXT2* c, SINT iChartId, const AP_SEARCH& s, AP_SECTIONCONTEXT* psSection,
                   AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    ch2_ReadLong(&c->sChartContext);
    const AP_VIEW_CORNERS area = sReadBox(c);
    // The photo is dropped when the test finds no contact in either direction, view against area
    // and area against view.
    if (s.bView && ap_CheckBoundingBoxesInMeters(s.psView, &area) == 0) {
        const SINT reverse = ap_CheckBoundingBoxesInMeters(&area, s.psView);
        if (reverse != 1 && reverse != 2)
            return;
    }
    // The entry is filled while the tests still run, but counts only once iNoOfPhotos is raised at
    // the end; a refused photo's values are overwritten by the next candidate. The walks guarantee
    // a free entry by stopping as soon as the table is full.
    AP_TOPDOWN_INFO* e = &psPhotos->sAp_TopDown_Info[psPhotos->iNoOfPhotos];
    ch2_ReadLong(&c->sChartContext);
    e->usXResolution = ch2_ReadLong(&c->sChartContext);
    e->usYResolution = ch2_ReadLong(&c->sChartContext);
    ch2_ReadLong(&c->sChartContext);
    const S32 highest = s32Read(c);
    const S32 lowest = s32Read(c);
    // Both limits are inclusive: at scale 8 the level is 6, which passes a range of 4 to 6.
    if (s.bZoom) {
        const S32 level = ap_ZoomLevel(s.fScale);
        if (level < lowest || level > highest)
            return;
    }
    ap_MoveRecordPointer(c, 8);
    // The name lies behind a list of 16-byte items, so the count is needed to find it: 3 items put
    // it 48 bytes further on.
    const SINT items = ch2_ReadByte(&c->sChartContext);
    ap_MoveRecordPointer(c, (UINT32)items * 16);
    const SINT length = ch2_ReadByte(&c->sChartContext);
    // The length comes from one byte, so 255 characters and the terminator just fit.
    char name[256];
    ch2_ReadBlock(name, length, &c->sChartContext);
    name[length] = '\0';
    // A name is a file of the photo folder, never a path out of it.
    if (length == 0 || std::memchr(name, '/', (size_t)length) != nullptr || std::strcmp(name, "..") == 0 ||
        std::strlen(name) != (size_t)length) {
        // The strlen comparison also refuses a name with a zero byte inside it. Only this photo is
        // passed over; the walk goes on.
        log_me("aerial photos: photo name refused\n");
        return;
    }
    if (s.bFile && !ap_CheckFile(iChartId, name))
        return;
    ut_strcpy(e->ucFilePath, name);
    e->sAreaCovered = area;
    e->usLowerRange = (UINT32)lowest;
    e->usUpperRange = (UINT32)highest;
    // iNoOfPhotos counts this batch and restarts with each call, while usNextEntryIndex counts the
    // whole search.
    ++psPhotos->iNoOfPhotos;
    ++psSection->usNextEntryIndex;
}

// Where the walk starts: the tree on the first call, else where the last
// call stopped.
ERRORCODE eStart(SINT iChartId, BOOL bFirstTime, AP_SECTIONCONTEXT* psSection, AP_TOPDOWN_INFO_PHOTOS* psPhotos,
                 UINT32* pulAddress)
{
    psPhotos->iNoOfPhotos = 0;
    if (!bFirstTime) {
        *pulAddress = psSection->usNextEntryAddress;
        return AP_OK;
    }
    psSection->usNextEntryIndex = 0;
    return eLocateTree(iChartId, pulAddress);
}

ERRORCODE eWalkView(SINT iChartId, BOOL bFirstTime, const AP_SEARCH& s, AP_SECTIONCONTEXT* psSection,
                    AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    if (psSection == nullptr || psPhotos == nullptr || s.psView == nullptr)
        return AP_BAD_RECORD;
    UINT32 address = 0;
    ERRORCODE e = eStart(iChartId, bFirstTime, psSection, psPhotos, &address);
    if (e != AP_OK)
        return e;
    RECORDCONTEXT2 c;
    for (;;) {
        ap_SetRecordContext(&c, iChartId, address);
        const SINT type = ap_GetRecordTypeAndLength(&c);
        // By default the walk goes on with the record stored directly behind this one. An area
        // node outside the view replaces that with the address held in its data.
        UINT32 next = c.ulNextRecordAddress;
        if (type == TYPE_END) {
            psSection->usNextEntryAddress = address;
            // The total over all batches decides, so a last batch may be empty and still return
            // AP_OK. This happens when the photos exactly fill the table: the first call returns
            // AP_MORE_PHOTOS, the second AP_OK with none.
            return psSection->usNextEntryIndex != 0 ? AP_OK : AP_NO_PHOTOS;
        }
        if (type == TYPE_AREA_NODE) {
            const AP_VIEW_CORNERS box = sReadBox(&c);
            const SINT meet = ap_CheckBoundingBoxesInMeters(s.psView, &box);
            // Meeting the view: on to the node's first child; else past its subtree.
            if (meet != 1 && meet != 2)
                next = ch2_ReadLong(&c.sChartContext);
        } else if (type == TYPE_PHOTO) {
            vProcessPhoto(&c, iChartId, s, psSection, psPhotos);
        } else {
            return AP_BAD_RECORD;
        }
        // Addresses must rise at each step, which rules out an endless loop in a damaged tree.
        if (next <= address) {
            log_me("aerial photos: record at %u leads back to %u\n", (unsigned)address, (unsigned)next);
            return AP_BAD_RECORD;
        }
        // Advanced before the full-table test, so the next call starts behind the last photo
        // stored and does not return it twice.
        address = next;
        if (psPhotos->iNoOfPhotos >= AP_TOPDOWN_MAX_PHOTOS) {
            psSection->usNextEntryAddress = address;
            return AP_MORE_PHOTOS;
        }
    }
}

ERRORCODE eWalkHandles(SINT iChartId, UINT32 ulMaximum, BOOL bFirstTime, bool bFile, AP_SECTIONCONTEXT* psSection,
                       AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    if (psSection == nullptr || psPhotos == nullptr)
        return AP_BAD_RECORD;
    UINT32 address = 0;
    ERRORCODE e = eStart(iChartId, bFirstTime, psSection, psPhotos, &address);
    if (e != AP_OK)
        return e;
    const AP_SEARCH s = {false, false, bFile, 0.0, nullptr};
    RECORDCONTEXT2 c;
    for (;;) {
        // The limit applies to the whole search, not to one batch, and is tested before a record
        // is read; a maximum of 0 gives AP_OK and an empty table.
        if (psSection->usNextEntryIndex >= ulMaximum)
            return AP_OK;
        ap_SetRecordContext(&c, iChartId, address);
        const SINT type = ap_GetRecordTypeAndLength(&c);
        if (type == TYPE_END) {
            psSection->usNextEntryAddress = address;
            return psSection->usNextEntryIndex != 0 ? AP_OK : AP_NO_PHOTOS;
        }
        if (type == TYPE_PHOTO)
            vProcessPhoto(&c, iChartId, s, psSection, psPhotos);
        // Area nodes are not tested here, so the walk passes through their children too.
        // vProcessPhoto moves the read address but leaves this field alone.
        const UINT32 next = c.ulNextRecordAddress;
        if (next <= address)
            return AP_BAD_RECORD;
        address = next;
        if (psPhotos->iNoOfPhotos >= AP_TOPDOWN_MAX_PHOTOS) {
            psSection->usNextEntryAddress = address;
            return AP_MORE_PHOTOS;
        }
    }
}

} // namespace

// ---- Record reader ----

void ap_SetRecordContext(RECORDCONTEXT2* c, SINT iChartId, UINT32 ulAddress)
{
    std::memset(c, 0, sizeof *c);
    c->sChartContext.ChartId = iChartId;
    c->sChartContext.Address = ulAddress;
    c->sChartContext.ReadingType = 0;
}

void ap_SetRecordPointer(RECORDCONTEXT2* c, UINT32 ulAddress)
{
    // Moves the read address alone; the type, length and next address stay those of the last
    // record head read.
    c->sChartContext.Address = ulAddress;
}

void ap_SetRecordReadingType(RECORDCONTEXT2* c, SINT iType)
{
    c->sChartContext.ReadingType = iType;
}

void ap_MoveRecordPointer(RECORDCONTEXT2* c, UINT32 ulBytes)
{
    c->sChartContext.Address += ulBytes;
}

void ap_NextRecord(RECORDCONTEXT2* c)
{
    // Valid after a record head has been read; on a fresh context the next address is 0.
    c->sChartContext.Address = c->ulNextRecordAddress;
}

SINT ap_GetRecordTypeAndLength(RECORDCONTEXT2* c)
{
    const UINT32 head = c->sChartContext.Address;
    c->usRecordType = (UINT16)ch2_ReadWord(&c->sChartContext);
    // The type word holds the type in bits 0 to 5, the width of the length field in bits 6 and 7,
    // and a live flag in bit 15. 0x8050 is a live record of type 16 with a two-byte length.
    const SINT code = (c->usRecordType >> 6) & 3;
    if (code == 0) {
        c->ucNoOfBytesForLengthsWithinRecord = 1;
        c->ulRecordLength = (UINT32)ch2_ReadByte(&c->sChartContext);
    } else if (code == 1) {
        c->ucNoOfBytesForLengthsWithinRecord = 2;
        c->ulRecordLength = (UINT32)ch2_ReadWord(&c->sChartContext);
    } else {
        c->ucNoOfBytesForLengthsWithinRecord = 4;
        c->ulRecordLength = ch2_ReadLong(&c->sChartContext);
    }
    c->ulRecordAddress = c->sChartContext.Address;
    // The length counts the data alone: a head at 100 with a two-byte length puts the data at 104,
    // and a length of 130 puts the next record at 234. If the sum wraps, the head's own address is
    // stored instead, which the walks' forward checks refuse.
    c->ulNextRecordAddress = c->ulRecordAddress + c->ulRecordLength;
    // A length that runs past the address space leads nowhere forward.
    if (c->ulNextRecordAddress < c->ulRecordAddress)
        c->ulNextRecordAddress = head;
    return c->usRecordType & 0x3F;
}

SINT ap_GetNextRecordTypeAndLength(RECORDCONTEXT2* c)
{
    ap_NextRecord(c);
    return ap_GetRecordTypeAndLength(c);
}

SINT ap_IsEndOfRecord(const RECORDCONTEXT2* c)
{
    return c->sChartContext.Address >= c->ulNextRecordAddress ? 1 : 0;
}

SINT ap_IsRecordDeleted(const RECORDCONTEXT2* c)
{
    return (c->usRecordType & 0x8000) == 0 ? 1 : 0;
}

SINT ap_FindRecord(RECORDCONTEXT2* c, SINT iType)
{
    for (;;) {
        const UINT32 head = c->sChartContext.Address;
        const SINT type = ap_GetRecordTypeAndLength(c);
        // A deleted record of the wanted type is passed over. On success the context stands at the
        // start of the record's data.
        if (type == iType && !ap_IsRecordDeleted(c))
            return iType;
        UINT32 next = c->ulNextRecordAddress;
        if (type == TYPE_END) {
            // An end record closes one run of records; its data gives the address of the next run,
            // or END_OF_RECORDS when there is none.
            next = ch2_ReadLong(&c->sChartContext);
            if (next == END_OF_RECORDS)
                return 0;
        }
        if (next <= head)
            return 0;
        c->sChartContext.Address = next;
    }
}

ERRORCODE ap_ChartPresence(SINT iChartId)
{
    CHARTCONTEXT2 c = {iChartId, 4, 0};
    return ch2_ReadLong(&c) == AP_FILE_MARK ? AP_OK : AP_NOT_AP_FILE;
}

ERRORCODE ap_ChartInfo(SINT iChartId, AP_CHARTINFO* psInfo)
{
    // Checked first, so a chart of another kind is reported as such and not as one lacking a
    // header. psInfo stays untouched on each error return.
    const ERRORCODE e = ap_ChartPresence(iChartId);
    if (e != AP_OK)
        return e;
    RECORDCONTEXT2 c;
    ap_SetRecordContext(&c, iChartId, 0);
    if (ap_FindRecord(&c, TYPE_CHART_HEADER) != TYPE_CHART_HEADER)
        return AP_NO_CHART_HEADER;
    if (c.ulRecordLength < CHART_HEADER_MIN_BYTES)
        return AP_SHORT_HEADER;
    std::memset(psInfo, 0, sizeof *psInfo);
    CHARTCONTEXT2* p = &c.sChartContext;
    ap_MoveRecordPointer(&c, 4);
    UINT32* h = psInfo->aulHead;
    *h++ = (UINT32)ch2_ReadByte(p);
    *h++ = (UINT32)ch2_ReadWord(p);
    *h++ = ch2_ReadLong(p);
    for (int i = 0; i < 7; ++i)
        *h++ = (UINT32)ch2_ReadWord(p);
    ch2_ReadBlock(psInfo->acName1, 8, p);
    ch2_ReadBlock(psInfo->acName2, 8, p);
    // The rest: 4 longs, 11 words, byte, word, word, byte, byte, word,
    // 7 longs, word, long, word.
    static const U8 WIDTHS[31] = {4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1,
                                  2, 2, 1, 1, 2, 4, 4, 4, 4, 4, 4, 4, 2, 4, 2};
    // With the 4 bytes skipped, 21 of head values and 16 of names, these 83 bytes bring the total
    // to 124, within the minimum length tested above.
    for (int i = 0; i < 31; ++i)
        psInfo->aulTail[i] = WIDTHS[i] == 1   ? (UINT32)ch2_ReadByte(p)
                             : WIDTHS[i] == 2 ? (UINT32)ch2_ReadWord(p)
                                              : ch2_ReadLong(p);
    return AP_OK;
}

S32 ap_ZoomLevel(double fScale)
{
    // Written as a negation so that NaN is caught together with zero and negative scales.
    if (!(fScale > 0.0))
        return INT_MIN;
    // The factor is close to 1 / ln 2, so each doubling of the scale raises the level by one:
    // scale 1 gives 3, scale 2 gives 4. The limits below matter because converting a double
    // outside the integer's range is undefined.
    const double level = std::floor(3.5 + std::log(fScale) * 1.4426950420544162);
    if (level >= (double)INT_MAX)
        return INT_MAX;
    if (level <= (double)INT_MIN)
        return INT_MIN;
    return (S32)level;
}

SINT ap_CheckBoundingBoxesInMeters(const AP_VIEW_CORNERS* a, const AP_VIEW_CORNERS* b)
{
    S32 left = b->sLowerLeft.ilongitude, right = b->sUpperRight.ilongitude;
    S32 x0 = a->sLowerLeft.ilongitude, x1 = a->sUpperRight.ilongitude;
    if (right < left) {
        // B wraps round the date line.
        left = nv_AllAround(left);
        right = nv_AllAround(right);
        x0 = nv_AllAround(x0);
        x1 = nv_AllAround(x1);
    }
    const SINT c0 = nOutcode(x0, a->sLowerLeft.ilatitude, b, left, right);
    const SINT c1 = nOutcode(x1, a->sUpperRight.ilatitude, b, left, right);
    // Returns 2 when a lies inside b, 1 when they may meet, 0 when they are apart. For b from 0 to
    // 10 on both axes, a from (2,2) to (8,8) gives 2, from (5,5) to (15,15) gives 1, and from
    // (11,2) to (20,8) gives 0.
    if (c0 == 0 && c1 == 0)
        return 2;
    // A shared side normally means the boxes are apart, but not when a itself wraps: in degrees,
    // 170 to -170 has both ends left of a box from 175 to 180 and still covers it. Such a box gets
    // 1, even if it lies wholly above or below b.
    if ((c0 & c1) != 0)
        return a->sUpperRight.ilongitude < a->sLowerLeft.ilongitude ? 1 : 0;
    return 1;
}

// ---- Searches ----

ERRORCODE ap_GetBestTopdownPhotosInfoInViewInDevice(SINT iChartId, const AP_CHARTCONFIG*, BOOL bFirstTime,
                                                     double fScale, const AP_VIEW_CORNERS* psView,
                                                     AP_SECTIONCONTEXT* psSection, AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    // The flags are view, zoom and file in that order; the four view searches differ in the last
    // two.
    return eWalkView(iChartId, bFirstTime, AP_SEARCH{true, true, true, fScale, psView}, psSection, psPhotos);
}

ERRORCODE ap_GetBestTopdownPhotosInfoInView(SINT iChartId, const AP_CHARTCONFIG*, BOOL bFirstTime, double fScale,
                                            const AP_VIEW_CORNERS* psView, AP_SECTIONCONTEXT* psSection,
                                            AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    return eWalkView(iChartId, bFirstTime, AP_SEARCH{true, true, false, fScale, psView}, psSection, psPhotos);
}

ERRORCODE ap_GetTopdownPhotosInfoInViewInDevice(SINT iChartId, const AP_CHARTCONFIG*, BOOL bFirstTime,
                                                const AP_VIEW_CORNERS* psView, AP_SECTIONCONTEXT* psSection,
                                                AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    return eWalkView(iChartId, bFirstTime, AP_SEARCH{true, false, true, 0.0, psView}, psSection, psPhotos);
}

ERRORCODE ap_GetTopdownPhotosInfoInView(SINT iChartId, const AP_CHARTCONFIG*, BOOL bFirstTime,
                                        const AP_VIEW_CORNERS* psView, AP_SECTIONCONTEXT* psSection,
                                        AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    return eWalkView(iChartId, bFirstTime, AP_SEARCH{true, false, false, 0.0, psView}, psSection, psPhotos);
}

ERRORCODE ap_GetTopDownHandlesInDevice(SINT iChartId, const AP_CHARTCONFIG*, UINT32 ulMaximum, BOOL bFirstTime,
                                       AP_SECTIONCONTEXT* psSection, AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    return eWalkHandles(iChartId, ulMaximum, bFirstTime, true, psSection, psPhotos);
}

ERRORCODE ap_GetAllTopDownHandles(SINT iChartId, const AP_CHARTCONFIG*, UINT32 ulMaximum, BOOL bFirstTime,
                                  AP_SECTIONCONTEXT* psSection, AP_TOPDOWN_INFO_PHOTOS* psPhotos)
{
    // Without the file test, entries may name photos for which ap_CheckFile would fail.
    return eWalkHandles(iChartId, ulMaximum, bFirstTime, false, psSection, psPhotos);
}
