// STAND-INS for what the navigation update, the boat simulation, track
// recording and man overboard need of modules not built yet: the
// groups, the scripted AIS target pool, the
// trolling-motor link's queries, the view tests of the cursor items, the
// radar calls and the info task's time formatter.
//
// Each keeps the name and arguments of the real call so that the callers do
// not change when the real module replaces it; delete the stand-in then.
// The recorders keep what they were given for the tests to read; every
// recorder is safe to call from any thread.
#pragma once

#include "lake_chart/stevrin_contour.h" // FTC_POINT, FTC_RGBQUAD
#include "nmea/ais/t_nmea_ais.h"

#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"

#include <ctime>
#include <string>
#include <vector>

// Forgets every recorded call of every recorder in this file.
void NAV_STANDIN_vForget(void);

// ---- Groups (in memory) ----
// The default group is the group tree's (nav/data/t_nav_group_data.h).

// The unit id is the group start-up's (nav/data/t_nav_group_init.h).
// Linking into groups is the group tree's (nav/data/t_nav_group_link.h).

// ---- The AIS target pool (scriptable) ----

// The pool is the NMEA task's (nmea/ais/t_nmea_ais.h); these load it
// through its test-only loader, under its mutex, with the targets in the
// order given (ascending MMSI), at most AIS_MAX_TARGETS.
void NAV_STANDIN_vSetAisTargets(const std::vector<ais_DeviceInfo>& targets);
U32 NAV_STANDIN_u32AisTargetCount(void);


// ---- Trolling-motor link queries: the link's own once app/ installed its
// table (nav/data/t_nav_link.h), else all zero unless a test sets them ----

BOOLEAN T_NAV_LINK_bIsNavigationPaused(void);
// The name of the motor's active target, 12 characters at most
// (scriptable, empty); the waypoint last saved as a position-hold point
// (scriptable, 0xFFFF).
void T_NAV_LINK_vGetActiveStr(char* pacStr);
U16 T_NAV_LINK_u16GetStayvaneIndex(void);
void NAV_STANDIN_vSetStevrinQueries(BOOLEAN bPaused, const char* pcActive, U16 u16Stayvane);

// ---- The chart-info pages; the radar's info view ----

U32 T_NAV_LINK_u32GetStevrinBearingDeg(void);
U32 T_NAV_LINK_u32GetStevrinRemainDistFt(void);
void T_NAV_LINK_vGetRumbrelCurrentPt(POINT* pOut);
void T_NAV_LINK_vGetRumbrelTargetPt(POINT* pOut);
void T_NAV_LINK_vGetRumbrelOriginPt(POINT* pOut);

// ---- AIS neighbours (counted; otherwise nothing) ----
//
// The chart-info task's nearest-target entry.

typedef struct tag_NAV_STANDIN_AIS_CALLS {
    U32 u32NearestTargetVessel;
} NAV_STANDIN_AIS_CALLS;
NAV_STANDIN_AIS_CALLS NAV_STANDIN_tAisCalls(void);
void NAV_STANDIN_vForgetAisCalls(void);

// ---- The trolling-motor bridge's neighbours ----
//
// STAND-INS for what the trolling-motor command bridge needs until the
// lake-chart renderer, the trolling-motor link's mailers,
// the chart task's lake-chart path, the cursor and the text splitter
// of the navigation data are built. The link's client calls go
// through nav/data/t_nav_link.h.

// The lake-chart library's contour following (scripted). A state is an
// opaque handle. Each DORRIMStevrinRequestTrack answers from a queue the
// test fills (an empty queue answers null); GetFTCTrack and
// GetFTCTrackDepths give what the state was made with. Every call records
// the path id in force and whether the caller held mutex 104.


void* DORRIMStevrinRequestTrack(void* pState, S32 nOption, double dLongitude, double dLatitude, double dZero1,
                                double dZero2, double dOffsetMetres, S32 nOffsetLimit, S32 nZero, S32 nOne);
FTC_POINT* GetFTCTrack(void* pState, U32* pnCount);
S32* GetFTCTrackDepths(void* pState, U32* pnCount);
void DORRIMStevrinClear(void* pState);
void DORRIMStevrinEnableSelectedContourHighlight(void* pState, U32 u32Colour, S32 nEnable);
void DORRIMStevrinEnableSelectionImage(void* pState, const FTC_RGBQUAD* pColours, S32 nEnable, S32 nZero);

typedef struct tag_NAV_STANDIN_LAKE_TRACK {
    std::vector<FTC_POINT> points;
    std::vector<S32> depths; // tenths of a foot
    bool bPoints = true;     // false: GetFTCTrack answers null
    bool bDepths = true;     // false: GetFTCTrackDepths answers null
} NAV_STANDIN_LAKE_TRACK;

typedef enum tag_NAV_STANDIN_LAKE_ANSWER {
    LAKE_ANSWER_NEW,  // a new state with the track
    LAKE_ANSWER_NULL, // no state
    LAKE_ANSWER_SAME  // the state asked with
} NAV_STANDIN_LAKE_ANSWER;

// A live state as a pick would leave it.
void* NAV_STANDIN_pNewLakeState(const NAV_STANDIN_LAKE_TRACK& track);
void NAV_STANDIN_vQueueLakeAnswer(NAV_STANDIN_LAKE_ANSWER eAnswer, const NAV_STANDIN_LAKE_TRACK& track = {});

typedef struct tag_NAV_STANDIN_LAKE_CALL {
    std::string sCall; // "request", "track", "depths", "clear", "highlight", "selection"
    void* pState;
    S32 nOption;       // request
    double dLongitude; // request
    double dLatitude;
    double dOffset;
    S32 anArgs[5];     // request: nOffsetLimit, nZero, nOne; highlight: colour, enable;
                       // selection: enable, zero
    double adZero[2];  // request
    FTC_RGBQUAD aColours[2]; // selection
    void* pAnswer;     // request
    std::string sPath; // the path id in force
    bool bUnder104;    // the caller held mutex 104
} NAV_STANDIN_LAKE_CALL;

std::vector<NAV_STANDIN_LAKE_CALL> NAV_STANDIN_vLakeCalls(void);
bool NAV_STANDIN_bLakeStateLive(void* pState);
U32 NAV_STANDIN_u32LiveLakeStates(void);
// Calls that named a state that was never made or was already cleared.
U32 NAV_STANDIN_u32BadLakeUses(void);

// Forgets the lake-chart calls, answers and states (all cleared) and the
// path.
void NAV_STANDIN_vForgetStevrin(void);

// Records the lake-chart folder path id the navigation points the chart at
// (the first 8 characters); the tests install it as their chart table's
// pfnSetStevrinPath.
void NAV_STANDIN_vSetStevrinPath(const char* pcPathId);
std::string NAV_STANDIN_sStevrinPath(void);

// The link's mailers to the navigation task are nav/core/u_nav_stevrin.h's.



// The text splitter is the card exchange's (nav/core/t_nav_data_card.h).

// ---- The trolling-motor link's followed track ----
//
// STAND-IN for the link's end point of the followed track (scriptable).

void T_NAV_LINK_vGetRumbrelEndPt(POINT* pOut);
void NAV_STANDIN_vSetRumbrelEndPt(POINT pt);
