// What the user interface's tasks (display, keyboard, view key, view with
// its snapshot review, menu and info) ask of the folders above them: one
// table per neighbour (the navigation, the system services, the radar, the
// engine and gauge pages, the NMEA 2000 sources, the alarms, the
// trolling-motor link, the sonar, the card task and the chart). Each table
// is filled once by the composition root before any task starts (and by the
// tests' worlds) and is kept by reference.
//
// A table not installed (or removed with null), or an entry left null,
// answers as a unit without that neighbour would, as each call below says:
// a question answers FALSE, a count 0, a formatter leaves its text as it
// was, a name matches no menu and an action is left out. Without the
// sonar's capture review the message layer draws no caption and the review
// view its plain background (as a view task without a background view
// does), its list still kept up to date for the keys.
#pragma once

#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "store/database_msg.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "ui/t_view_capture.h"
#include "ui/u_view.h"

// What a menu row shows of a stored waypoint, route or trolling-motor track.
constexpr U32 MENU_OBJECT_NAME_SIZE = 24;
typedef struct tag_MENU_NAV_OBJECT {
    char acName[MENU_OBJECT_NAME_SIZE]; // NUL-terminated, may be empty
    S32 s32IconNumber;                  // a waypoint's icon number, -1 for none
    const ICON* pIcon;                  // the picture the row shows, or null
} MENU_NAV_OBJECT;

// ---- The navigation (nav/) ----

typedef struct tag_UI_NAV_CALLS {
    // Menu task. The group manager closes its screens (keys and layer); a
    // note that clears after the time-out; the go-to-waypoint action of the
    // info menus; TRUE once a GPS receiver was detected.
    void (*pfnNavGroupShutdown)(void);
    void (*pfnNavNote)(const TEXT_TABLE* pText, U32 u32TimeOut);
    void (*pfnGoToWaypoint)(void);
    BOOLEAN (*pfnGPSDetected)(void);
    // Menu rows: the name and icon of the stored waypoint, route or track
    // at that index (a free slot leaves the object as it is).
    void (*pfnCopyWaypoint)(U32 u32Index, MENU_NAV_OBJECT* pObject);
    void (*pfnCopyRoute)(U32 u32Index, MENU_NAV_OBJECT* pObject);
    void (*pfnCopyTrack)(U32 u32Index, MENU_NAV_OBJECT* pObject);
    // Info readouts: a latitude or longitude text in a position format (5,
    // 6 or 7), spaced; a waypoint's name, at most u32Limit bytes with the
    // terminator; the trolling motor's navigation text (16 at most); the
    // trolling motor's navigation is enabled.
    void (*pfnFormatPosition)(DATA_TYPE eType, double dValue, char* sValue, U32 u32Format, U32 nLang);
    void (*pfnCopyWaypointName)(U32 id, char* pcName, U32 u32Limit);
    void (*pfnStevrinActiveStr)(char* sText, U32 u32Size);
    BOOLEAN (*pfnStevrinNavigationEnabled)(void);
    // Info strip and cursor readout: a man-overboard is in progress; the
    // pane shows a chart with a cursor; the chart cursor icon; a waypoint's
    // large icon (null: none).
    BOOLEAN (*pfnMOBInProgress)(void);
    BOOLEAN (*pfnIsMyChartCursorView)(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit);
    const ICON* (*pfnCursorIcon)(void);
    const ICON* (*pfnLargeWaypointIcon)(U32 u32Waypoint);
    // View-key task: the removal of the snapshot preview when VIEW leaves
    // the view.
    void (*pfnRemoveSnapshotPreview)(void);
    // View task: MARK outside the snapshot review.
    void (*pfnHandleMark)(void);
} UI_NAV_CALLS;

void T_UI_UPCALLS_vInstallNav(const UI_NAV_CALLS* pCalls);

void T_UI_UPCALLS_vNavGroupShutdown(void);
void T_UI_UPCALLS_vNavNote(const TEXT_TABLE* pText, U32 u32TimeOut);
void T_UI_UPCALLS_vGoToWaypoint(void);
BOOLEAN T_UI_UPCALLS_bGPSDetected(void);
// Without the navigation the object is left as the caller cleared it.
void T_UI_UPCALLS_vCopyWaypoint(U32 u32Index, MENU_NAV_OBJECT* pObject);
void T_UI_UPCALLS_vCopyRoute(U32 u32Index, MENU_NAV_OBJECT* pObject);
void T_UI_UPCALLS_vCopyTrack(U32 u32Index, MENU_NAV_OBJECT* pObject);
// FALSE, the text untouched, without the navigation (a readout then shows
// the blank).
BOOLEAN T_UI_UPCALLS_bFormatPosition(DATA_TYPE eType, double dValue, char* sValue, U32 u32Format, U32 nLang);
// The texts are left untouched without the navigation.
void T_UI_UPCALLS_vCopyWaypointName(U32 id, char* pcName, U32 u32Limit);
void T_UI_UPCALLS_vStevrinActiveStr(char* sText, U32 u32Size);
BOOLEAN T_UI_UPCALLS_bStevrinNavigationEnabled(void);
BOOLEAN T_UI_UPCALLS_bMOBInProgress(void);
BOOLEAN T_UI_UPCALLS_bIsMyChartCursorView(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit);
const ICON* T_UI_UPCALLS_pCursorIcon(void);
const ICON* T_UI_UPCALLS_pLargeWaypointIcon(U32 u32Waypoint);
void T_UI_UPCALLS_vRemoveSnapshotPreview(void);
void T_UI_UPCALLS_vHandleMark(void);

// ---- The system services (system/) ----

typedef struct tag_UI_SYSTEM_CALLS {
    // Menu task: the start-up task takes its quick-setup menu away (its
    // keys, its layer and its items).
    void (*pfnRemoveQuickConfigMenu)(void);
    // Keyboard task: the orderly shutdown of the tasks, run first on power
    // off. The list names the mailbox keys that are not told, ended by 0.
    void (*pfnShutdownTasks)(FOURCHARID* pfcidNoKillList);
} UI_SYSTEM_CALLS;

void T_UI_UPCALLS_vInstallSystem(const UI_SYSTEM_CALLS* pCalls);

// TRUE when the start-up task was there to take its menu away.
BOOLEAN T_UI_UPCALLS_bRemoveQuickConfigMenu(void);
// TRUE when the shutdown was there to run; without it the keyboard task
// tells only its own tasks.
BOOLEAN T_UI_UPCALLS_bShutdownTasks(FOURCHARID* pfcidNoKillList);

// ---- The radar (radar/) ----

typedef struct tag_UI_RADAR_CALLS {
    // Menu task: the names of the radar's sub menus that need its say
    // before they open, whether a view and pane (-3: the current ones) show
    // the radar, and the tuning calls (the tune answers whether its menu may
    // open).
    const TEXT_TABLE* pRadarInstallation;
    const TEXT_TABLE* pRadarTriggerDelay;
    const TEXT_TABLE* pRadarManualTune;
    const TEXT_TABLE* pRadarTune;
    BOOLEAN (*pfnIsMyRadarView)(LAYER_ID view, SPLIT_WINDOW_TYPE pane);
    void (*pfnHandleManualTune)(void);
    BOOLEAN (*pfnHandleTune)(void);
    // Info task: whether the view shows the radar's info boxes; its readout
    // boxes are drawn by the info layer in this frame; draw them at x, y (a
    // negative y from the top), giving their height; x of the radar split
    // divider for a width and a percentage.
    BOOLEAN (*pfnIsMyRadarInfoView)(LAYER_ID view);
    void (*pfnSetRadarReadoutBoxDrawing)(void);
    U32 (*pfnDrawRadarReadoutInfoBox)(BITMAP* pBitmap, S32 x, S32 y);
    S32 (*pfnRadarSplitPosition)(S32 s32Width, S32 s32Percent);
} UI_RADAR_CALLS;

void T_UI_UPCALLS_vInstallRadar(const UI_RADAR_CALLS* pCalls);

// The sub-menu names; null (no menu) without the radar.
const TEXT_TABLE* T_UI_UPCALLS_pRadarInstallation(void);
const TEXT_TABLE* T_UI_UPCALLS_pRadarTriggerDelay(void);
const TEXT_TABLE* T_UI_UPCALLS_pRadarManualTune(void);
const TEXT_TABLE* T_UI_UPCALLS_pRadarTune(void);
BOOLEAN T_UI_UPCALLS_bIsMyRadarView(LAYER_ID view, SPLIT_WINDOW_TYPE pane);
void T_UI_UPCALLS_vHandleManualTune(void);
BOOLEAN T_UI_UPCALLS_bHandleTune(void);
BOOLEAN T_UI_UPCALLS_bIsMyRadarInfoView(LAYER_ID view);
void T_UI_UPCALLS_vSetRadarReadoutBoxDrawing(void);
U32 T_UI_UPCALLS_u32DrawRadarReadoutInfoBox(BITMAP* pBitmap, S32 x, S32 y);
// Without the radar the divider is the split view's own.
S32 T_UI_UPCALLS_s32RadarSplitPosition(S32 s32Width, S32 s32Percent);

// ---- The engine and gauge pages (gauges/) ----

typedef struct tag_UI_GAUGES_CALLS {
    // Menu task: the title of the pages' "Select Readouts" item and their
    // readout-selection sub menus.
    const TEXT_TABLE* pSelectReadouts;
    BOOLEAN (*pfnGetReadoutSubMenuStatus)(void);
    void (*pfnUpdateReadoutMenuItems)(void);
    void (*pfnResetReadoutSubMenuStatus)(void);
    void (*pfnRegisterReadoutSubMenuItems)(U32 u32Index);
    void (*pfnGetCurrentItemName)(U32 u32Index, const char* const (**ppName)[DB_NUM_LANGUAGES]);
    // Menu rows: whether the network source of a source row is there.
    BOOLEAN (*pfnIsSourceAvailable)(U32 u32SourceContext);
    // View task: the pages' start (after the sources), their run start
    // (first run command), their tick (start of every frame), every
    // new-data mail (before the view task's own handling), a redraw of
    // their static part (expedited frames), a "Views" entry registered or
    // removed, and the factory reset.
    BOOLEAN (*pfnPagesStart)(void);
    BOOLEAN (*pfnPagesRunStart)(void);
    void (*pfnPagesTick)(void);
    void (*pfnPagesNewData)(const MESSAGE_NEW_DATA* pData);
    void (*pfnPagesSetRedrawStaticPart)(void);
    void (*pfnPagesSetViewRegistration)(LAYER_ID layer, BOOLEAN bRegistered);
    void (*pfnPagesRestoreSlotsDefault)(void);
    // Keyboard and view-key tasks: the pages' view-select menu, renewed on
    // a long VIEW press, and their visibility, saved after the view.
    void (*pfnUnRegisterSelectViewMenu)(void);
    void (*pfnRegisterSelectViewMenu)(void);
    void (*pfnSaveN2KViewsVisibility)(void);
} UI_GAUGES_CALLS;

void T_UI_UPCALLS_vInstallGauges(const UI_GAUGES_CALLS* pCalls);

// Null (no menu) without the pages.
const TEXT_TABLE* T_UI_UPCALLS_pSelectReadouts(void);
BOOLEAN T_UI_UPCALLS_bGetReadoutSubMenuStatus(void);
void T_UI_UPCALLS_vUpdateReadoutMenuItems(void);
void T_UI_UPCALLS_vResetReadoutSubMenuStatus(void);
void T_UI_UPCALLS_vRegisterReadoutSubMenuItems(U32 u32Index);
// Leaves *ppName as it was without the pages.
void T_UI_UPCALLS_vGetCurrentItemName(U32 u32Index, const char* const (**ppName)[DB_NUM_LANGUAGES]);
// Without the pages every source is there.
BOOLEAN T_UI_UPCALLS_bIsSourceAvailable(U32 u32SourceContext);
void T_UI_UPCALLS_vPagesStart(void);
void T_UI_UPCALLS_vPagesRunStart(void);
void T_UI_UPCALLS_vPagesTick(void);
void T_UI_UPCALLS_vPagesNewData(const MESSAGE_NEW_DATA* pData);
void T_UI_UPCALLS_vPagesSetRedrawStaticPart(void);
void T_UI_UPCALLS_vPagesSetViewRegistration(LAYER_ID layer, BOOLEAN bRegistered);
void T_UI_UPCALLS_vPagesRestoreSlotsDefault(void);
void T_UI_UPCALLS_vUnRegisterSelectViewMenu(void);
void T_UI_UPCALLS_vRegisterSelectViewMenu(void);
void T_UI_UPCALLS_vSaveN2KViewsVisibility(void);

// ---- The NMEA 2000 sources (nmea/) ----

typedef struct tag_UI_NMEA_CALLS {
    // View task: the source lists, built when it starts, and the gateway
    // and unit menus when "SNID" turns non-zero (registered) or zero
    // (removed).
    BOOLEAN (*pfnInitSources)(void);
    void (*pfnRegisterGatewayMenus)(void);
    void (*pfnUnRegisterGatewayMenus)(void);
    void (*pfnRegisterUnits)(void);
    void (*pfnUnRegisterUnits)(void);
} UI_NMEA_CALLS;

void T_UI_UPCALLS_vInstallNmea(const UI_NMEA_CALLS* pCalls);

void T_UI_UPCALLS_vInitSources(void);
void T_UI_UPCALLS_vRegisterGatewayMenus(void);
void T_UI_UPCALLS_vUnRegisterGatewayMenus(void);
void T_UI_UPCALLS_vRegisterUnits(void);
void T_UI_UPCALLS_vUnRegisterUnits(void);

// ---- The alarms (accessories/) ----

typedef struct tag_UI_ACCESSORIES_CALLS {
    // Info task: the one-second tick of the alarm timer.
    void (*pfnAlarmCheckTimer)(void);
} UI_ACCESSORIES_CALLS;

void T_UI_UPCALLS_vInstallAccessories(const UI_ACCESSORIES_CALLS* pCalls);

void T_UI_UPCALLS_vAlarmCheckTimer(void);

// ---- The trolling-motor link (trolling/) ----

typedef struct tag_UI_TROLLING_CALLS {
    // Info task: the motor's navigation is paused; position hold is active;
    // its waypoint; the name of the active target (12 characters at most).
    BOOLEAN (*pfnStevrinNavigationPaused)(void);
    BOOLEAN (*pfnStayvaneActive)(void);
    U16 (*pfnStayvaneIndex)(void);
    void (*pfnStevrinTargetName)(char* pacName, U32 u32Size);
} UI_TROLLING_CALLS;

void T_UI_UPCALLS_vInstallTrolling(const UI_TROLLING_CALLS* pCalls);

BOOLEAN T_UI_UPCALLS_bStevrinNavigationPaused(void);
BOOLEAN T_UI_UPCALLS_bStayvaneActive(void);
// 0xFFFF (no waypoint) without the link.
U32 T_UI_UPCALLS_u32StayvaneIndex(void);
void T_UI_UPCALLS_vStevrinTargetName(char* pacName, U32 u32Size);

// ---- The sonar (sonar/) ----

typedef struct tag_UI_SONAR_CALLS {
    // Display task: the transducer database's bit of the element selection
    // for source type 0..3 (2D, down-looking, side-looking, 360-degree): 1,
    // 2, 4 or 8 when set, else 0.
    U32 (*pfnElementBit)(U32 u32SonarElementSelection, U32 eNetSourceType);
    // Info task. The history is told the bar's y origin just computed for a
    // view's pane; the pane shows a sonar picture with a cursor; the side-
    // and down-looking zoom windows of the pane, drawn when shown (their
    // factor and top offset, 0 when not shown); the 360-degree picture's
    // offset of a cursor point; the 360-degree cursor rests on a waypoint.
    void (*pfnReportSonarYOrigin)(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit, U32 u32YOrigin);
    BOOLEAN (*pfnIsMyCursorView)(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit);
    BOOLEAN (*pfnDrawSiZoomWindow)(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, S32* pFactor, S32* pTop);
    BOOLEAN (*pfnDrawDiZoomWindow)(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, S32* pFactor, S32* pTop);
    BOOLEAN (*pfnMSSCursorOffset)(POINT* pPoint);
    BOOLEAN (*pfnCursoredWaypointInMSS)(void);
    // View task: the simulator's and recording's caption layers, and the
    // capture review's drawing and menus.
    DRAW_FUNCTION* pfnDrawSimMessage;
    DRAW_FUNCTION* pfnDrawRecordingMessage;
    DRAW_FUNCTION* pfnDrawCaptureReviewView;
    void (*pfnUpdateSnapshotMenu)(void);
    void (*pfnUpdatePlaybackSpeedState)(BOOLEAN bModeChanged, BOOLEAN bSpeedChanged);
    void (*pfnUpdateProgressIcons)(U32 u32PlaybackMode);
    BOOLEAN (*pfnUpdatePlaybackMode)(U32 u32Cursor);
    void (*pfnRequestThumbnailLoad)(THUMBNAIL_HEADER_TYPE* psThumbnail);
    void (*pfnLoadImageThumbnails)(void);
    void (*pfnLoadFullViewImage)(void);
    // What a change of the review's state writes, before the new state is
    // stored (the state changes only when the two differ).
    void (*pfnSRViewStateChanging)(SR_VIEW_STATE eOld, SR_VIEW_STATE eNew);
    // The main-menu tab "Accessories", where the snapshot's entry goes.
    const TEXT_TABLE* pAccessoriesTab;
} UI_SONAR_CALLS;

void T_UI_UPCALLS_vInstallSonar(const UI_SONAR_CALLS* pCalls);

// 0 (no bit set) without the sonar.
U32 T_UI_UPCALLS_u32ElementBit(U32 u32SonarElementSelection, U32 eNetSourceType);
void T_UI_UPCALLS_vReportSonarYOrigin(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit, U32 u32YOrigin);
BOOLEAN T_UI_UPCALLS_bIsMyCursorView(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit);
BOOLEAN T_UI_UPCALLS_bDrawSiZoomWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, S32* pFactor, S32* pTop);
BOOLEAN T_UI_UPCALLS_bDrawDiZoomWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, S32* pFactor, S32* pTop);
// Leaves the point as it was without the sonar.
void T_UI_UPCALLS_vMSSCursorOffset(POINT* pPoint);
BOOLEAN T_UI_UPCALLS_bCursoredWaypointInMSS(void);
// Without the sonar: captions that draw nothing, and the review view's
// plain colour-34 background after the list's search from its first entry
// when one is due (T_VIEW_vSearchThumbnails).
DRAW_FUNCTION* T_UI_UPCALLS_pfnDrawSimMessage(void);
DRAW_FUNCTION* T_UI_UPCALLS_pfnDrawRecordingMessage(void);
DRAW_FUNCTION* T_UI_UPCALLS_pfnDrawCaptureReviewView(void);
void T_UI_UPCALLS_vUpdateSnapshotMenu(void);
void T_UI_UPCALLS_vUpdatePlaybackSpeedState(BOOLEAN bModeChanged, BOOLEAN bSpeedChanged);
void T_UI_UPCALLS_vUpdateProgressIcons(U32 u32PlaybackMode);
// FALSE (no effect) without the sonar.
BOOLEAN T_UI_UPCALLS_bUpdatePlaybackMode(U32 u32Cursor);
void T_UI_UPCALLS_vRequestThumbnailLoad(THUMBNAIL_HEADER_TYPE* psThumbnail);
void T_UI_UPCALLS_vLoadImageThumbnails(void);
void T_UI_UPCALLS_vLoadFullViewImage(void);
void T_UI_UPCALLS_vSRViewStateChanging(SR_VIEW_STATE eOld, SR_VIEW_STATE eNew);
// Null (no snapshot entry) without the sonar.
const TEXT_TABLE* T_UI_UPCALLS_pAccessoriesTab(void);

// ---- The card task (media/) ----

typedef struct tag_UI_MEDIA_CALLS {
    // The finds step from the entry at *pu32Position (places 1..n): on
    // success the entry's name goes to pcName (THUMBNAIL_NAME_BYTES), its
    // place to *pu32Position and its type is returned; THUMBNAIL_NONE
    // changes nothing. The latest find gives the newest entry of a type.
    THUMBNAIL_TYPE (*pfnFindPreviousThumbNail)(char* pcName, U32* pu32Position);
    THUMBNAIL_TYPE (*pfnFindNextThumbNail)(char* pcName, U32* pu32Position);
    THUMBNAIL_TYPE (*pfnFindLastThumbNail)(char* pcName, U32* pu32Position);
    THUMBNAIL_TYPE (*pfnFindPreviousThumbNailImage)(char* pcName, U32* pu32Position);
    THUMBNAIL_TYPE (*pfnFindNextThumbNailImage)(char* pcName, U32* pu32Position);
    THUMBNAIL_TYPE (*pfnFindLatestThumbnail)(THUMBNAIL_TYPE eType, char* pcName, U32* pu32Position);
    // The entries in the list; a listed recording opened for playback.
    U32 (*pfnThumbNailsInList)(void);
    BOOLEAN (*pfnOpenPlaybackFile)(BOOLEAN bOpenFile, char* pcFilename);
} UI_MEDIA_CALLS;

void T_UI_UPCALLS_vInstallMedia(const UI_MEDIA_CALLS* pCalls);

// Without the card the list is empty (THUMBNAIL_NONE, 0 entries) and no
// recording opens; the latest find walks the next finds for the last entry
// of the type.
THUMBNAIL_TYPE T_UI_UPCALLS_eFindPreviousThumbNail(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_UI_UPCALLS_eFindNextThumbNail(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_UI_UPCALLS_eFindLastThumbNail(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_UI_UPCALLS_eFindPreviousThumbNailImage(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_UI_UPCALLS_eFindNextThumbNailImage(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_UI_UPCALLS_eFindLatestThumbnail(THUMBNAIL_TYPE eType, char* pcName, U32* pu32Position);
U32 T_UI_UPCALLS_u32ThumbNailsInList(void);
BOOLEAN T_UI_UPCALLS_bOpenPlaybackFile(BOOLEAN bOpenFile, char* pcFilename);

// ---- The chart (chart/) ----

typedef struct tag_UI_CHART_CALLS {
    // View task: the 3D display's update freeze while a snapshot is taken;
    // the point-of-sale script's lake-demo mode.
    void (*pfnToggleDisplayUpdateFreeze)(BOOLEAN bFreeze);
    void (*pfnSetPOSMode)(BOOLEAN bOn);
} UI_CHART_CALLS;

void T_UI_UPCALLS_vInstallChart(const UI_CHART_CALLS* pCalls);

void T_UI_UPCALLS_vToggleDisplayUpdateFreeze(BOOLEAN bFreeze);
void T_UI_UPCALLS_vSetPOSMode(BOOLEAN bOn);
