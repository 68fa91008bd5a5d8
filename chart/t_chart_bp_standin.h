// STAND-IN of what the port-services readers do not serve yet: a port's
// service tree and extra texts, the daily events of a station, a port's
// external files and its links to photos, and the object descriptions of
// found features. Sites themselves (kind, point, name, searches) come from
// the port-services readers; the extras here are scripted per site, by the
// name of the file whose table holds the site (or by chart id) and the
// site's code (from 1). Delete it when those readers land.
#pragma once

#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// Prepares the object-description and port-services texts of a chart for
// a render: "xp-init <language code> <resource chart id> <psg chart id>
// <photo chart id> <depth unit>" (-1 for a context that is null).
ERRORCODE xp_Init(S32 iLanguageCode, const void* pResourceContext, const void* pPsgContext,
                  const void* pPhotoContext, S32 iDepthUnit);

// ---- Site texts, services and daily events ----

// A port's named extra attribute ("Tel.").
typedef struct tag_BP_OTHER_DATA {
    char acString[64];
} BP_OTHER_DATA;
// A node of a port's service tree: the root's children are its principal
// services.
constexpr S32 BP_NO_PARENT = -1;
typedef struct tag_PORTSERV {
    S32 iParent;
    char acToken[44];
} PORTSERV;
constexpr ERRORCODE BP_NO_TEXT = 0x10010004u; // a service without text

ERRORCODE bp_GetOtherDataByName(BPTABLE* pTable, S32 iCode, const char* pcName, BP_OTHER_DATA* pOut);
// The tree (at most s32Max nodes, the count in *pnNodes); the principal
// services (children of none) and the children of one, as node indexes.
ERRORCODE bp_GetPortBPServices(BPTABLE* pTable, S32 iCode, PORTSERV* pTree, S32 s32Max, S32* pnNodes);
ERRORCODE bp_GetPortPrincipalServices(const PORTSERV* pTree, S32 nNodes, S32* aiList, S32 s32Max, S32* pnCount);
ERRORCODE bp_GetPortSubServices(const PORTSERV* pTree, S32 nNodes, S32 iService, S32* aiList, S32 s32Max,
                                S32* pnCount);
// The service's text (44 bytes); BP_NO_TEXT for a service without one.
ERRORCODE bp_GetToken(const PORTSERV* pService, char* pcText);

// Daily events of a station, local time.
typedef struct tag_TIDE {
    S32 Type;
    UT_TIMEOFS Time; // HHMMSS
    double Intensity; // metres
} TIDE;
typedef struct tag_CURRENT {
    S32 Type;
    UT_TIMEOFS Time; // HHMMSS
    double Direction; // degrees true, negative: none
    double Intensity; // knots
} CURRENT;
constexpr S32 TC_DAILY_TIDES = 5;
constexpr S32 TC_DAILY_CURRENTS = 11;
constexpr S32 TC_NOTIDE = 6;
constexpr S32 TC_NOCURR = 8;
typedef struct tag_DAILY_TIDES {
    TIDE aEvents[TC_DAILY_TIDES];
} DAILY_TIDES;
typedef struct tag_DAILY_CURRENTS {
    CURRENT aEvents[TC_DAILY_CURRENTS];
} DAILY_CURRENTS;
// The day (packed dd x 10000 + mm x 100 + yy) of the station's events;
// the scripted events whatever the day, the rest NOTIDE / NOCURR.
ERRORCODE tc_DailyTidesByPortCode(BPTABLE* pTable, S32 iCode, UT_DATE date, DAILY_TIDES* pOut);
ERRORCODE tc_DailyCurrentsByPortCode(BPTABLE* pTable, S32 iCode, UT_DATE date, DAILY_CURRENTS* pOut);

// ---- External files and links to other chart files ----

typedef struct tag_EXTERNALFILENAME_INFO {
    UCHAR ExtFileName[128];
} EXTERNALFILENAME_INFO;
constexpr S32 BP_MAX_XF2 = 10;
typedef struct tag_XF2DATA {
    UINT32 UniqueID;
} XF2DATA;
typedef struct tag_SERVICEDATA_INFO {
    UINT32 uNoOfEntites;
    XF2DATA XF2Data[BP_MAX_XF2];
} SERVICEDATA_INFO;
// The port's first external file name (iFirst 1); BP_NOT_FOUND for none.
ERRORCODE bp_GetExternFileName(BPTABLE* pTable, S32 iCode, S32 iFirst, EXTERNALFILENAME_INFO* pOut);
// The port's links to features of class ucClass (215: its photos) of
// another chart file; BP_NOT_FOUND for another class or a site without.
ERRORCODE bp_GetXF2ServiceData(BPTABLE* pTable, S32 iCode, UCHAR ucClass, S32 iFirst, SERVICEDATA_INFO* pOut);

// ---- Object descriptions ----
//
// The description of a found feature is the text scripted for its object
// class, else "<acronym>" and its OBJNAM after ": " when it has one.
constexpr S32 XP_MAX_OBJECTS = 100;
constexpr S32 XP_TEXT_BYTES = 128;
typedef struct tag_XP_OBJ_DESCR {
    UINT16 uiObjCode[4]; // the first: the object class in its low byte
    char acText[XP_TEXT_BYTES];
} XP_OBJ_DESCR;
typedef struct tag_XP_OBJSLIST_CONTEXT {
    FEATURECONTEXT2 sFeatureCtx;
    SEARCHCONTEXT2 sSearchCtx;
    struct {
        S32 iMaxLines; // objects loaded
        XP_OBJ_DESCR aObjs[XP_MAX_OBJECTS];
    } sObjsInfo;
} XP_OBJSLIST_CONTEXT;
constexpr ERRORCODE XP_OK = 0x80000000u;
constexpr ERRORCODE XP_NO_TEXT = 0x10020001u;
void xp_reset_objectinfo_list(XP_OBJSLIST_CONTEXT* pList);
// Kind 1 point, 2 line, 3 area.
ERRORCODE xp_load_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, S32 iKind);
ERRORCODE xp_GetNaturalLanguageString(const XP_OBJ_DESCR* pObj, char* pcText, S32 s32Max, BOOL* pbAbbreviated);
void XP_STANDIN_vSetClassText(UCHAR ucClass, const std::string& text);

// What a site has beyond its kind, point and name.
typedef struct tag_BP_STANDIN_EXTRAS {
    std::string tel = {};                 // "Tel." of the port
    std::vector<PORTSERV> services = {};  // the service tree
    std::vector<TIDE> tides = {};         // the day's tides or
    std::vector<CURRENT> currents = {};   // currents
    std::string pilotBook = {};           // the external (pilot-book) file name
    std::vector<UINT32> photoIds = {};    // unique ids of its panoramic photo points
} BP_STANDIN_EXTRAS;
// The extras of site iCode of the tables read from files of that name (the
// name after the last '/'), or from the chart id.
void BP_STANDIN_vSetExtras(const std::string& fileName, SINT iCode, const BP_STANDIN_EXTRAS& extras);
void BP_STANDIN_vSetExtrasOfChart(SINT iChartId, SINT iCode, const BP_STANDIN_EXTRAS& extras);

// "xp-init ..." lines.
std::vector<std::string> BP_STANDIN_vCalls(void);
void BP_STANDIN_vForget(void);
