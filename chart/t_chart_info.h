// The chart-info task (task 32, mailbox 33, "TCIN"): answers the "Chart
// Info" menu (nearest port, tide station, current station, target vessel)
// and the "Port Info" menu (information, pilot book, panoramic photo), and
// turns every request for chart information into the object info page, a
// port's pilot book or a panoramic photo. Menu actions only mail the task,
// which does the chart work in its own thread under its recovery point.
//
// Chart offset: when "SCON" and "SCOT" can both be fetched a map point is
// moved onto the chart by (+SCON, +SCOT), x wrapped into the world, y
// clamped; moved back by subtracting, x wrapped, y not clamped.
#pragma once

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

constexpr TASK CHART_INFO_TASK = 32;
constexpr MBOX CHART_INFO_MAILBOX = 33;
constexpr SEMA SEMA_CHART_INFO_MAILBOX = 57;

typedef enum tag_INFO_MENU_SELECTION : int {
    INFO_MENU_NEAREST_PORT = 0,
    INFO_MENU_NEAREST_TIDE = 1,
    INFO_MENU_NEAREST_CURRENT = 2,
    INFO_MENU_NEAREST_VESSEL = 3
} INFO_MENU_SELECTION;

typedef enum tag_PORT_INFO_MENU_SELECTION : int {
    PORT_INFO_MENU_INFO = 0,
    PORT_INFO_MENU_PILOT_BOOK = 1,
    PORT_INFO_MENU_PANORAMIC_PHOTO = 2
} PORT_INFO_MENU_SELECTION;

typedef enum tag_INFO_REQUEST_TYPE : int {
    INFO_REQUEST_INFO = 0,
    INFO_REQUEST_PILOT_BOOK = 1,
    INFO_REQUEST_PANORAMIC_PHOTO = 2
} INFO_REQUEST_TYPE;

// CMD_ID_CHART_INFO_MENU.
typedef struct tag_MSG_CHART_INFO_MENU {
    GENERIC_MESSAGE header;
    INFO_MENU_SELECTION selection;
} MSG_CHART_INFO_MENU;

// CMD_ID_PORT_INFO_MENU.
typedef struct tag_MSG_PORT_INFO_MENU {
    GENERIC_MESSAGE header;
    PORT_INFO_MENU_SELECTION selection;
} MSG_PORT_INFO_MENU;

// CMD_ID_CHART_INFO_REQUEST; bIsPortPos only for photo requests.
typedef struct tag_MSG_CHART_INFO_REQUEST {
    GENERIC_MESSAGE header;
    POINT ptMM;
    POSITION pos;
    INFO_REQUEST_TYPE request_type;
    BOOLEAN bIsPortPos;
} MSG_CHART_INFO_REQUEST;

// Task entry; never returns.
void T_CHART_INFO_vMain(void);
// One mail of mailbox 33 (the caller disposes of it).
void T_CHART_INFO_vHandleMail(MSGHEADER* pMail);

// Menu actions: each mails the task.
void T_CHART_INFO_vChartInfoNearestPort(void);
void T_CHART_INFO_vChartInfoNearestTide(void);
void T_CHART_INFO_vChartInfoNearestCurrent(void);
void T_CHART_INFO_vChartInfoNearestTargetVessel(void);
void T_CHART_INFO_vPortInfoInfo(void);
void T_CHART_INFO_vPortInfoPilotBook(void);
void T_CHART_INFO_vPortInfoPanoramicPhoto(void);
// Registers "Nearest Target Vessel" in the "Chart Info" menu.
void T_CHART_INFO_vAddNearestTargetVessel(void);

// Requests mailed to the task for a point and its position.
void T_CHART_INFO_vRequest(const POINT* pptMM, const POSITION* ppos);
void T_CHART_INFO_vRequestPilotBook(const POINT* pptMM, const POSITION* ppos);
void T_CHART_INFO_vRequestPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos);

// What to show at a map point: the port menu, the page, or a photo. Runs in
// the calling task (the navigation's INFO key).
void T_CHART_INFO_vHandlePortInfoMenu(const POINT* pptMM, const POSITION* ppos);
void T_CHART_INFO_vHandleChartInfoMenuSelection(const MSG_CHART_INFO_MENU* pMessage);
void T_CHART_INFO_vHandlePortInfoMenuSelection(const MSG_PORT_INFO_MENU* pMessage);
// Moves the chart cursor to the AIS target nearest to the point; TRUE when
// it did.
BOOLEAN T_CHART_INFO_bHandleAisInfoMenu(const POINT* pptMM);

// The chart offset: onto the chart (wrapped and clamped) and back.
POINT T_CHART_INFO_ptOnChart(POINT pt);
POINT T_CHART_INFO_ptOffChart(POINT pt);

// What the task asks of the port queries and hands to the pilot-book and
// photo requests; the chart's own (t_nav_info_port) unless a test installs
// others (null: back to the chart's own). bHasPhoto: a photo belongs to the
// port at the point (bIsPortPos) or lies near it.
typedef struct tag_CHART_INFO_PORT_CALLS {
    BOOLEAN (*bGetPortAtCursor)(const POINT* pptCursor, POINT* pptPort, int* pPortCode);
    BOOLEAN (*bPortHasPilotBookEntry)(const POINT* pptMM, char* pFilename, int nFilenameLength, char* pMarina,
                                      int nMarinaLength, int* pChartId);
    BOOLEAN (*bHasPhoto)(const POINT* pptMM, BOOLEAN bIsPortPos);
    void (*vOpenPilotBook)(const POINT* pptMM, const POSITION* ppos);
    void (*vOpenPanoramicPhoto)(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos);
} CHART_INFO_PORT_CALLS;
void T_CHART_INFO_vInstallPortCalls(const CHART_INFO_PORT_CALLS* pCalls);
