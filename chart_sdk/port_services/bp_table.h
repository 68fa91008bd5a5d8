// Port-services data of a chart medium: a directory of sites (ports,
// marinas, points of interest, towns, lakes, tide and current stations, ...)
// with their positions, names and service lists.
//
// Nothing of it is loaded: every query reads the medium field by field
// through the chart readers (chread.h), so a read that cannot be served
// jumps to the calling task's recovery point. The caller owns the BPTABLE,
// which records where each section lies, the active filters, the selected
// language and graphic mode, and the state of a walk over the name index.
// One task at a time per table.
//
// Lists that queries return are caller memory in the counted layout of
// BUFFER: element 0 the count, then the entries; the caller passes the
// largest number of entries it has room for.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/utilities/ut_types.h"

// ---- Result codes ----
constexpr ERRORCODE BP_OK = 0x80000000u;
constexpr ERRORCODE BP_NO_POSITION = 0x10001u;        // a position argument is missing
constexpr ERRORCODE BP_NO_SECTION = 0x10008u;         // a needed section is absent
constexpr ERRORCODE BP_OUT_OF_TABLE = 0x10009u;       // offset, record or code outside its table
constexpr ERRORCODE BP_BAD_KIND = 0x1000Au;           // invalid site kind code
constexpr ERRORCODE BP_PAST_SECTION = 0x1000Cu;       // a list or text runs past its section
constexpr ERRORCODE BP_BAD_DIRECTORY = 0x1000Du;      // directory too short or lacking a section
constexpr ERRORCODE BP_NO_PORT_DATA = 0x10010001u;    // site data or a needed index absent
constexpr ERRORCODE BP_PRIMARY_SITE = 0x10010002u;    // the site has no main port
constexpr ERRORCODE BP_NOT_FOUND = 0x10010003u;       // no site found
constexpr ERRORCODE BP_NO_LANGUAGE = 0x10010008u;     // language code not in the table
constexpr ERRORCODE BP_NO_GRAPHIC_MODE = 0x10010009u; // graphic mode not in the table
constexpr ERRORCODE BP_NAME_NOT_FOUND = 0x1001000Du;  // name not found, too long, or empty page
constexpr ERRORCODE BP_NO_X_RANGE = 0x1001000Eu;      // no index record in the x range
constexpr ERRORCODE BP_NO_SITE_IN_AREA = 0x1001000Fu; // no site in the area
constexpr ERRORCODE BP_LIST_FULL = 0x10010010u;       // list filled, more may follow
constexpr ERRORCODE BP_BAD_HEADER = 0x10010011u;      // bad own-medium header
constexpr ERRORCODE BP_OTHER_KIND = 0x10010012u;      // kind filtered out; a name search listed nothing
constexpr ERRORCODE BP_NOT_PRESENT = 0x10010013u;     // presence check failed

inline bool BP_bOk(ERRORCODE e) { return (e >> 28) == 8; }
inline bool BP_bHard(ERRORCODE e) { return e < 0x10000000u; }

// Magic of a vector chart, also behind the header of a separate file.
constexpr UINT32 BP_CHART_MAGIC = 0x081273ABu;
constexpr SINT BP_MAX_NAME = 50; // longest name a search takes

// ---- Site kinds and filters ----
typedef enum {
    VOID_QUALIFIER = 0,
    PORT = 1,
    POINT_OF_INTEREST = 2,
    LAKE_POND = 3,
    TOWN = 4,
    TIDE_STATION = 5,
    CURRENT_STATION = 6,
    HUT = 7,
    STARTING_POINT = 8,
    RESORT = 9,
    PARK = 10,
    GENERIC_SITE = 11, // as a filter: every kind
} SITE_QUALIFIER;

typedef enum {
    VOID_SITES = 0,
    PRIMARY_SITES = 1,   // sites without a main port
    SECONDARY_SITES = 2, // sites belonging to a main port
    ALL_SITES = 3,
} SITE_TYPE;

// ---- The table ----

// One section as found in the directory.
typedef struct tag_INFOTABLE {
    UINT32 BeginOfTabAddr; // 0: absent
    UINT32 EndOfTabAddr;
    SINT nrecords;
    SINT recordsize;
} INFOTABLE;

// A filtered walk over the name index (0-based positions).
typedef struct tag_WALKINFOTABLE {
    SINT FirstIdx; // first and last positions passing both filters
    SINT LastIdx;
    SINT PrevIdx;  // where the next backward page begins
    SINT NextIdx;  // where the next forward page begins
} WALKINFOTABLE;

// The tide library's settings kept in the context; a reset clears both.
// The library computes in a work area of its own (HARMONICINFOTABLE,
// chart_sdk/tides/tc_load.h) that it makes for each call from these, so a
// copy of the context stays small.
typedef struct tag_BP_TIDE_SETTINGS {
    SLONG LocalTimeOffset;
    FLOAT MagneticVariation;
} BP_TIDE_SETTINGS;

typedef struct tag_BPTABLE {
    SINT ChartId; // -1 when reset
    SITE_QUALIFIER SiteQual;
    SITE_TYPE SiteType;
    WALKINFOTABLE WalkNameInd;
    INFOTABLE BPDirTab; // BeginOfTabAddr: the table address
    INFOTABLE LangTab;
    INFOTABLE IconTab;
    INFOTABLE ItemTab;
    INFOTABLE GroupTab;
    INFOTABLE GeoIndTab;
    INFOTABLE NameIndTab;
    INFOTABLE SiteDataTab;
    INFOTABLE TokenTab;    // of the selected language
    INFOTABLE IconDataTab; // of the selected graphic mode
    INFOTABLE ItemToTableTab;
    INFOTABLE CommonDataTab;
    INFOTABLE TideStationDataTab;
    INFOTABLE CurrentStationDataTab;
    BP_TIDE_SETTINGS HarmonicInfoTable;
    UCHAR ucChartFormat; // 1 own medium, 2 inside a vector chart, 3 separate file
    UINT32 ulBPTableAddress;
    INFOTABLE Bp2Xf2DataTab;
    INFOTABLE ExternalFileNameDataTab;
    INFOTABLE FieldDescriptiveTab;
} BPTABLE;

// A run of name index records {first, end (excluded)}, as addresses.
typedef struct tag_BP_NAME_RANGE {
    UINT32 first;
    UINT32 end;
} BP_NAME_RANGE;

// Geographic index records of an area search, addresses inclusive. A box
// across 180 degrees gives a second run (first2 0: none), read after the
// first.
typedef struct tag_BP_GEO_RANGE {
    UINT32 first;
    UINT32 last;
    UINT32 first2;
    UINT32 last2;
} BP_GEO_RANGE;

typedef struct tag_BP_BOX {
    SLONG x0;
    SLONG y0;
    SLONG x1;
    SLONG y1;
} BP_BOX;

// ---- Table, directory, language and graphic mode ----
ERRORCODE bp_ResetBPTable(BPTABLE* t);
ERRORCODE bp_SetBluePagesStatus(BPTABLE* t, UCHAR ucFormat, UINT32 ulTableAddress);
UCHAR bp_GetChartFormat(const BPTABLE* t);
ERRORCODE bp_ReadBPTableAddr(BPTABLE* t, SINT iChartId);
ERRORCODE bp_ChartPresence(const BPTABLE* t, SINT iChartId);
ERRORCODE bp_GetTableAddr(const BPTABLE* t, UINT16 usType, UINT32* pulAddress, SINT iChartId);
ERRORCODE bp_SetLanguage(BPTABLE* t, SINT iLanguage);
ERRORCODE bp_SetGrphMode(BPTABLE* t, SINT iMode);
// Per language: its code, then its name one character per entry with the
// terminating 0, the name cut to BP_LANGUAGE_NAME_ENTRIES entries; the count
// is of languages. The list needs room for 1 + iMax x (1 +
// BP_LANGUAGE_NAME_ENTRIES) entries.
constexpr SINT BP_LANGUAGE_NAME_ENTRIES = 32;
ERRORCODE bp_GetSupportedLanguage(const BPTABLE* t, SINT* plist, SINT iMax);
ERRORCODE bp_GetSupportedGrphMode(const BPTABLE* t, SINT* plist, SINT iMax);

// ---- Sites ----
ERRORCODE bp_ConvertSiteQualifier(UINT16 usFlags, SITE_QUALIFIER* pQual);
ERRORCODE bp_GetPortFlag(const BPTABLE* t, SINT iCode, UINT16* pusFlags);
ERRORCODE bp_GetSiteQualifier(const BPTABLE* t, SINT iCode, SITE_QUALIFIER* pQual);
ERRORCODE bp_CalcPortCode(const BPTABLE* t, UINT32 ulHeaderPos, SINT* piCode, SITE_QUALIFIER* pQual);
ERRORCODE bp_GetPortHeaderPos(const BPTABLE* t, SINT iCode, UINT32* pulPos);
ERRORCODE bp_GetMainPort(const BPTABLE* t, SINT iCode, SINT* piMainCode);
ERRORCODE bp_SelectSiteByType(const BPTABLE* t, SINT iCode, BOOL* pbAccepted);
ERRORCODE bp_GetPortName(const BPTABLE* t, SINT iCode, char* pcName, SINT iSize);
ERRORCODE bp_GetPortCoord(const BPTABLE* t, SINT iCode, POINT* pPt);
ERRORCODE bp_GetPortIconCoord(const BPTABLE* t, SINT iCode, POINT* pPt);
ERRORCODE bp_GetPortNumItems(const BPTABLE* t, SINT iCode, SINT* piCount);
ERRORCODE bp_GetPortsNumber(const BPTABLE* t, SINT* piCount);
ERRORCODE bp_GetMaxIconsRange(const BPTABLE* t, FLOAT* pRange);
ERRORCODE bp_GetMaxSiteRange(const BPTABLE* t, FLOAT* pRange, BOOL bAll);

// ---- Filters and the name walk (pWalk null: the table's own) ----
ERRORCODE bp_SetSiteFilters(BPTABLE* t, SITE_QUALIFIER qual, SITE_TYPE type, WALKINFOTABLE* pWalk);
ERRORCODE bp_SetFilterQualifier(BPTABLE* t, SITE_QUALIFIER qual);
ERRORCODE bp_SetNameNextIdx(const BPTABLE* t, SINT iPos, WALKINFOTABLE* pWalk);
ERRORCODE bp_SetNamePrevIdx(const BPTABLE* t, SINT iPos, WALKINFOTABLE* pWalk);
// Modes: 0 restart forward, 1 restart backward, 2 forward after a backward
// page, 3 backward after a forward page; others continue.
ERRORCODE bp_ScanNamesForward(BPTABLE* t, SINT iMode, SINT* plist, SINT iMax);
ERRORCODE bp_ScanNamesBackward(BPTABLE* t, SINT iMode, SINT* plist, SINT iMax);
ERRORCODE bp_GetSiteCodesByNameIdx(BPTABLE* t, SINT iMode, SINT* plist, SINT iMax);

// ---- Name search ----
ERRORCODE bp_ReadPortsForName(const BPTABLE* t, const char* pcName, BOOL bSingle, BP_NAME_RANGE* pRange,
                              UINT32* pulFirst, BOOL bBackward, SINT* plist, SINT iMax);
ERRORCODE bp_GetPortCodesByName(const BPTABLE* t, const char* pcName, BOOL bSingle, BP_NAME_RANGE* pRange,
                                BOOL bRestart, SINT* plist, SINT iMax);
// Directions: 0 restart forward, 1 restart backward, 2 forward from the
// walk, 3 backward from the walk, 4 and above forward over the whole index.
ERRORCODE bp_GetSiteCodesByName(const BPTABLE* t, const char* pcName, BOOL bSingle, WALKINFOTABLE* pWalk,
                                SINT iDirection, SINT* plist, SINT iMax);
ERRORCODE bp_ReadPortsForMainPortCode(const BPTABLE* t, SINT iMainCode, BP_NAME_RANGE* pRange, SINT* plist,
                                      SINT iMax);
ERRORCODE bp_GetSecondaryPortCodesByMainPortCode(const BPTABLE* t, SINT iMainCode, BP_NAME_RANGE* pRange,
                                                 BOOL bRestart, SINT* plist, SINT iMax);

// ---- Geographic searches and services ----
ERRORCODE bp_LinearDistance(const POINT* a, const POINT* b, FLOAT* pDistance);
ERRORCODE bp_GetClosestPortCodes(const BPTABLE* t, SLONG x, SLONG y, SINT* plist, SINT n);
ERRORCODE bp_SmartGetClosestPortCodes(const BPTABLE* t, SLONG x, SLONG y, SINT* plist, SINT n);
ERRORCODE bp_GetPortCodesByService(const BPTABLE* t, SLONG x, SLONG y, BOOL bItem, SINT iCode, SINT* plist,
                                   SINT n);
ERRORCODE bp_SmartGetPortCodesByService(const BPTABLE* t, SLONG x, SLONG y, BOOL bItem, SINT iCode,
                                        SINT* plist, SINT n);
ERRORCODE bp_CheckSitesForService(const BPTABLE* t, BOOL bItem, SINT iCode);
ERRORCODE bp_PortSupportItem(const BPTABLE* t, UINT32 ulHeaderAddr, SINT iItem, BOOL* pbFound);
ERRORCODE bp_PortSupportGroup(const BPTABLE* t, UINT32 ulHeaderAddr, SINT iGroup, BOOL* pbFound);
ERRORCODE bp_FindRangeAddrForLon(const BPTABLE* t, const BP_BOX* box, BP_GEO_RANGE* pRange);
ERRORCODE bp_ReadPortsForLat(const BPTABLE* t, const BP_BOX* box, BP_GEO_RANGE* pRange, SINT* plist, SINT iMax);
ERRORCODE bp_GetPortCodesByArea(const BPTABLE* t, const BP_BOX* box, BOOL bRestart, BP_GEO_RANGE* pRange,
                                SINT* plist, SINT iMax);
ERRORCODE bp_ScanNamesForwardByService(BPTABLE* t, SINT iMode, BOOL bItem, SINT iCode, SINT* plist, SINT iMax);
ERRORCODE bp_ScanNamesBackwardByService(BPTABLE* t, SINT iMode, BOOL bItem, SINT iCode, SINT* plist, SINT iMax);
ERRORCODE bp_GetAllPortCodesByService(BPTABLE* t, SINT iMode, BOOL bItem, SINT iCode, SINT* plist, SINT iMax);
