// STAND-IN of the port-services reader (the chart object descriptions and
// port services, not built yet) for what chart set-up and the port symbols
// ask of it: a table it resets, points at its data, reads and sets the
// language of, and the sites of a table with their kind and point. Every
// set-up call is recorded as a line of text for the tests, and the answers
// are scriptable: a table read for a chart file gets the sites scripted for
// that file's name, else those of the text file beside the chart
// ("<chart file>.sites", one site a line: qualifier, x and y in Mercator
// metres), which vondrel-chartgen writes. Delete it when the reader lands.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// A port-services table: where its data are and which language it shows.
typedef struct tag_BPTABLE {
    SINT iChartId;
    U32 u32DataFormat; // 2 inside a chart, 3 a separate file
    UINT32 ulAddress;
    U32 u32Language;
    struct {
        S32 nrecords; // sites
    } SiteDataTab;
} BPTABLE;

// Site qualifiers.
constexpr U32 BP_PORT = 1;
constexpr U32 BP_TIDE_STATION = 5;
constexpr U32 BP_CURRENT_STATION = 6;

constexpr U32 BP_GENERIC_SITE = 11; // a filter for every kind
constexpr U32 BP_ALL_SITES = 0;

constexpr ERRORCODE BP_OK = 0x80000000u;
constexpr ERRORCODE BP_NOT_FOUND = 0x10010003u;
constexpr ERRORCODE BP_NO_LANGUAGE = 0x10010005u;

ERRORCODE bp_ResetBPTable(BPTABLE* pTable);
ERRORCODE bp_SetBluePagesStatus(BPTABLE* pTable, U32 u32DataFormat, UINT32 ulAddress);
ERRORCODE bp_ReadBPTableAddr(BPTABLE* pTable, SINT iChartId);
// BP_NO_LANGUAGE for a language the script leaves out (all but 1 by
// default).
ERRORCODE bp_SetLanguage(BPTABLE* pTable, U32 u32Language);

// Restricts the following site searches to one kind (BP_GENERIC_SITE: any).
ERRORCODE bp_SetSiteFilters(BPTABLE* pTable, U32 u32Qualifier, U32 u32Type, void* pNone);
// The codes of the sites nearest to (x, y) that pass the filter, nearest
// first, sites at equal distance in code order; BP_NOT_FOUND for none.
constexpr S32 BP_MAX_CLOSEST = 16;
typedef struct tag_BP_CLOSEST_CODES {
    S32 nCount;
    S32 aiCodes[BP_MAX_CLOSEST];
} BP_CLOSEST_CODES;
ERRORCODE bp_GetClosestPortCodes(BPTABLE* pTable, S32 x, S32 y, BP_CLOSEST_CODES* pCodes, S32 nMax);
// Site iCode's kind and point (0 and the origin for a code the table lacks).
ERRORCODE bp_GetSiteQualifier(BPTABLE* pTable, S32 iCode, U32* pu32Qualifier);
ERRORCODE bp_GetPortCoord(BPTABLE* pTable, S32 iCode, POINT* pptMM);

// Prepares the object-description and port-services texts of a chart for
// a render: "xp-init <language code> <resource chart id> <psg chart id>
// <photo chart id> <depth unit>" (-1 for a context that is null).
ERRORCODE xp_Init(S32 iLanguageCode, const void* pResourceContext, const void* pPsgContext,
                  const void* pPhotoContext, S32 iDepthUnit);

typedef struct tag_BP_STANDIN_SITE {
    U32 u32Qualifier;
    POINT ptMM;
} BP_STANDIN_SITE;
// The sites of the tables read for chart files of that name (the name
// after the last '/'); replaces what the file beside the chart would give.
void BP_STANDIN_vSetSites(const std::string& chartFileName, const std::vector<BP_STANDIN_SITE>& sites);
// A sites file's text to sites; lines that do not read as three numbers
// are skipped.
std::vector<BP_STANDIN_SITE> BP_STANDIN_vParseSites(const std::string& text);

// "xp-init ...", "reset", "status <format> <address>", "read <chart id>", "language <n>".
std::vector<std::string> BP_STANDIN_vCalls(void);
void BP_STANDIN_vSetLanguages(const std::vector<U32>& languages);
void BP_STANDIN_vForget(void);
