// The aerial-photo chart reader. An aerial-photo chart file is a directory
// of top-down photos: a tree of area nodes over photo map headers, each
// naming a photo in the card's ORVANE/CHARTS/TOPDOWN/ folder with the area
// it covers (Mercator metres), its size in pixels and the zoom levels at
// which it is shown. The searches return, ten at a time, the photos that
// meet a view.
//
// Records: a 16-bit head (bits 0-5 type, 6-7 width code of the length,
// bit 15 valid), the length in 1, 2 or 4 bytes, the data. Types: 0 end of a
// list (for a record search a 4-byte continuation, 0xFFFFFFFF the end),
// 4 photo directory, 16 chart header, 17 photo map header, 19 area node
// (box, then the address after its subtree). The value 0x1103EF70 at
// address 4 marks the file.
//
// Every byte comes through the chart engine's readers (ch2_Read*): a read
// the chart cache cannot serve does not return but jumps to the calling
// task's recovery point, which the caller arms. A skip or continuation
// address that does not lead forward ends a walk with 0x40001, so no file
// can hold a task in a loop. Results are ERRORCODE values.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "kernel/l_types.h"

constexpr UINT32 AP_FILE_MARK = 0x1103EF70;
constexpr S32 AP_TOPDOWN_MAX_PHOTOS = 10;

constexpr ERRORCODE AP_OK = 0x80000000u;
constexpr ERRORCODE AP_NOT_AP_FILE = 0x10040001u;
constexpr ERRORCODE AP_NO_CHART_HEADER = 0x10040005u;
constexpr ERRORCODE AP_MORE_PHOTOS = 0x1004000Du; // ten returned; call again without firstTime
constexpr ERRORCODE AP_NO_PHOTOS = 0x1004000Eu;   // walk over, no photo at all
constexpr ERRORCODE AP_BAD_RECORD = 0x40001u;     // unexpected record, or an address that goes back
constexpr ERRORCODE AP_SHORT_HEADER = 0x40008u;

typedef struct ap_addressblock_tag {
    UINT32 ulFirst;
    UINT32 ulSecond;
} AP_ADDRESSBLOCK;

typedef struct ap_chartconfig_tag {
    SINT iChartId;
    AP_ADDRESSBLOCK sAddressBlock;
} AP_CHARTCONFIG;

typedef struct ap_LatLong_tag {
    S32 ilongitude; // Mercator metres east
    S32 ilatitude;  // Mercator metres north
} AP_LATLONG;

typedef struct ap_ViewCorners_tag {
    AP_LATLONG sLowerLeft;
    AP_LATLONG sUpperRight;
} AP_VIEW_CORNERS;

typedef struct ap_SectionContext_tag {
    UINT32 usNextEntryAddress; // where the next call resumes
    UINT32 usNextEntryIndex;   // photos returned since the first call
} AP_SECTIONCONTEXT;

typedef struct ap_Topdown_Info_tag {
    char ucFilePath[256];
    AP_VIEW_CORNERS sAreaCovered;
    UINT32 usXResolution;
    UINT32 usYResolution;
    UINT32 usLowerRange;
    UINT32 usUpperRange;
} AP_TOPDOWN_INFO;

typedef struct ap_Topdown_Info_Photos_tag {
    AP_TOPDOWN_INFO sAp_TopDown_Info[AP_TOPDOWN_MAX_PHOTOS];
    SINT iNoOfPhotos; // filled in this call
} AP_TOPDOWN_INFO_PHOTOS;

// The chart header's fields in file order: ten numbers, two names of eight
// characters, thirty-one numbers.
typedef struct ap_ChartInfo_tag {
    UINT32 aulHead[10];
    char acName1[9];
    char acName2[9];
    UINT32 aulTail[31];
} AP_CHARTINFO;

// ---- Record reader ----

void ap_SetRecordContext(RECORDCONTEXT2* psContext, SINT iChartId, UINT32 ulAddress);
void ap_SetRecordPointer(RECORDCONTEXT2* psContext, UINT32 ulAddress);
void ap_SetRecordReadingType(RECORDCONTEXT2* psContext, SINT iType);
void ap_MoveRecordPointer(RECORDCONTEXT2* psContext, UINT32 ulBytes);
void ap_NextRecord(RECORDCONTEXT2* psContext);
SINT ap_GetRecordTypeAndLength(RECORDCONTEXT2* psContext);
SINT ap_GetNextRecordTypeAndLength(RECORDCONTEXT2* psContext);
SINT ap_IsEndOfRecord(const RECORDCONTEXT2* psContext);
SINT ap_IsRecordDeleted(const RECORDCONTEXT2* psContext);
// The type at the first valid record of that type from the address on;
// 0 at the end of the records, or at a continuation that goes back.
SINT ap_FindRecord(RECORDCONTEXT2* psContext, SINT iType);

ERRORCODE ap_ChartPresence(SINT iChartId);
ERRORCODE ap_ChartInfo(SINT iChartId, AP_CHARTINFO* psInfo);

// The zoom level of a view scale: floor(3.5 + log2 scale).
S32 ap_ZoomLevel(double fScale);
// 2: A's corners inside B; 0: A wholly on one side of B; 1: they may meet.
SINT ap_CheckBoundingBoxesInMeters(const AP_VIEW_CORNERS* psA, const AP_VIEW_CORNERS* psB);

// ---- Searches ----

ERRORCODE ap_GetBestTopdownPhotosInfoInViewInDevice(SINT iChartId, const AP_CHARTCONFIG* psConfig, BOOL bFirstTime,
                                                     double fScale, const AP_VIEW_CORNERS* psView,
                                                     AP_SECTIONCONTEXT* psSection, AP_TOPDOWN_INFO_PHOTOS* psPhotos);
ERRORCODE ap_GetBestTopdownPhotosInfoInView(SINT iChartId, const AP_CHARTCONFIG* psConfig, BOOL bFirstTime,
                                            double fScale, const AP_VIEW_CORNERS* psView,
                                            AP_SECTIONCONTEXT* psSection, AP_TOPDOWN_INFO_PHOTOS* psPhotos);
ERRORCODE ap_GetTopdownPhotosInfoInViewInDevice(SINT iChartId, const AP_CHARTCONFIG* psConfig, BOOL bFirstTime,
                                                const AP_VIEW_CORNERS* psView, AP_SECTIONCONTEXT* psSection,
                                                AP_TOPDOWN_INFO_PHOTOS* psPhotos);
ERRORCODE ap_GetTopdownPhotosInfoInView(SINT iChartId, const AP_CHARTCONFIG* psConfig, BOOL bFirstTime,
                                        const AP_VIEW_CORNERS* psView, AP_SECTIONCONTEXT* psSection,
                                        AP_TOPDOWN_INFO_PHOTOS* psPhotos);
ERRORCODE ap_GetTopDownHandlesInDevice(SINT iChartId, const AP_CHARTCONFIG* psConfig, UINT32 ulMaximum,
                                       BOOL bFirstTime, AP_SECTIONCONTEXT* psSection,
                                       AP_TOPDOWN_INFO_PHOTOS* psPhotos);
ERRORCODE ap_GetAllTopDownHandles(SINT iChartId, const AP_CHARTCONFIG* psConfig, UINT32 ulMaximum, BOOL bFirstTime,
                                  AP_SECTIONCONTEXT* psSection, AP_TOPDOWN_INFO_PHOTOS* psPhotos);
