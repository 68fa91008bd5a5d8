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
// trolling-motor link's mailers, the cursor and the text splitter of the
// navigation data are built. The link's client calls go through
// nav/data/t_nav_link.h; the contour states are the lake-chart library's
// (lake_chart/stevrin_contour.h).

// The link's mailers to the navigation task are nav/core/u_nav_stevrin.h's.

// The text splitter is the card exchange's (nav/core/t_nav_data_card.h).

// ---- The trolling-motor link's followed track ----
//
// STAND-IN for the link's end point of the followed track (scriptable).

void T_NAV_LINK_vGetRumbrelEndPt(POINT* pOut);
void NAV_STANDIN_vSetRumbrelEndPt(POINT pt);
