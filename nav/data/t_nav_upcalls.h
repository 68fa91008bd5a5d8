// What the navigation asks of the folders and the sub-layer above it: one
// table per neighbour, named after it, each filled once by the composition
// root before any task starts (and by the tests' worlds). A table not
// installed (or removed with null) answers as a unit without that neighbour
// would.
#pragma once

#include "chart_sdk/graphics/gr_rotate.h"
#include "nav/data/t_nav_record.h"
#include "store/h_dbtypes.h"
#include "chart_sdk/geodesy/nv_conv.h" // POSITION
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

struct tag_NAV_VIEW_INFO;
struct tag_THUMBNAIL_HEADER_TYPE;
struct tag_ST_POINT_TYPE_INDEX;

// One record of the open lake chart's lake list; the texts are the chart's
// and stay valid while its card stays open.
typedef struct tag_NAV_LAKE_RECORD {
    const char* pcName;
    BOOLEAN bHiDef;
    const char* pcHiDefCode;
    const char* pcInfo1;
    const char* pcInfo2;
    double dLatitude;  // degrees
    double dLongitude; // degrees
    S32 nChartScale;
} NAV_LAKE_RECORD;
struct _tsDisplay;

typedef struct tag_NAV_CORE_CALLS {
    // The track being recorded; read with RES_NAV_DATA held.
    TRACK* (*pfnCurrentTrack)(void);
} NAV_CORE_CALLS;

// The start-up and model subsystem (system/).
typedef struct tag_NAV_SYSTEM_CALLS {
    // The orderly shutdown: every task but those listed (ended by 0) is
    // stopped.
    void (*pfnShutdown)(FOURCHARID* pfcidNoKillList);
    // The version check found an upgrade from a release without groups.
    BOOLEAN (*pfnUpgradingToGroups)(void);
} NAV_SYSTEM_CALLS;

// The chart application (chart/), built on top of the navigation: every
// call the navigation makes of it. An entry left null answers as a unit
// without charts: empty panes, a north-up chart, no chart-source item, no
// custom layers.
typedef struct tag_NAV_CHART_CALLS {
    // The painters of the chart panes of the views the navigation registers.
    DRAW_FUNCTION* pfnChartView;
    DRAW_FUNCTION* pfnPerspectiveView;
    // The chart's rotation in whole degrees for the orientation setting.
    S32 (*pfnOrientationAngle)(BOOLEAN bCursorActive);
    // (Re)registers the chart-source item of the Chart tab.
    void (*pfnRegisterChartSelectMenuItem)(void);
    // The custom chart detail level applies to the chart source.
    BOOLEAN (*pfnIsCustomNeeded)(void);
    // Adds or removes the custom chart layers menu.
    void (*pfnSetupCustomChartLayerMenu)(BOOLEAN bAddMenu);
    // The lake-chart folders found on card slot 0 or 1 (0: none).
    U32 (*pfnMapfoldFolders)(U32 u32Card);
    // Row u32Row of the folder table is among the first u32Count folders
    // found on the card.
    BOOLEAN (*pfnIsFolderOnCard)(U32 u32Count, U32 u32Card, U32 u32Row);
    // Lakes in the open lake chart's lake list.
    U32 (*pfnLakeListRecords)(void);
    // Card slot 0 or 1 holds a lake chart at its root.
    BOOLEAN (*pfnMapfoldBaseChartOnCard)(U32 u32Card);
    // The store-demonstration chart is shown.
    BOOLEAN (*pfnIsPOSMode)(void);
    // A lake chart is open.
    BOOLEAN (*pfnIsChartCardOpen)(void);
    // The lake-chart paths (9 bytes each, at most nMax) to try for contour
    // following, in order; the count.
    S32 (*pfnGetFTCPaths)(char (*pacPaths)[9], S32 nMax);
    // A contour pick at the point (degrees) in the open lake chart; the
    // pick's state in *ppContour (null: no contour there).
    void (*pfnDORRIMStevrinInit)(void** ppContour, double dLatitude, double dLongitude, S32 nMaxPoints,
                                 float fSpacing, char* pcPickText, S32* pnPickDepth, S32* anAzimuth, S32* anDeeper,
                                 S32* anUserPicked);
    // Points the lake chart at a path (slot digit and folder code).
    void (*pfnSetStevrinPath)(const char* pcPath);
    // Switches the chart inset of the group manager's window on or off.
    void (*pfnEnableChartInPopupWindow)(BOOLEAN bEnable);
    // Drawn objects moved: every chart image is drawn afresh.
    void (*pfnReRenderAll)(void);
    // The hot menu's temporary declutter, and a zoom key that ends it.
    void (*pfnChartDeclutter)(void);
    void (*pfnChartDeclutterHandleZoom)(void);
    // The 3D chart view's projection for the perspective painters (the
    // pipeline's camera over the finished 3D frame): the point and segment
    // tests, the projection, the view stack, the finished frame's copy.
    BOOLEAN (*pfnIn3DView)(const POINT* ppt, U32 u32ClipMask, struct tag_NAV_VIEW_INFO* pNVI);
    BOOLEAN (*pfnClipLineTo3DView)(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRot,
                                   struct tag_NAV_VIEW_INFO* pNVI);
    void (*pfnProjectPoint3D)(POINT* ppt, S32 nAltitude, const POINT* pptCenterMM, const POINT* pptDataOrigin,
                              const struct _tsDisplay* pDisplay);
    struct tag_NAV_VIEW_INFO* (*pfnPush3DView)(void);
    void (*pfnUpdate3DView)(struct tag_NAV_VIEW_INFO* pNVI);
    struct tag_NAV_VIEW_INFO* (*pfnPop3DView)(void);
    BOOLEAN (*pfnGetCopyOfActiveNVIAndDisplay)(struct tag_NAV_VIEW_INFO* pNVI, struct _tsDisplay* pDisplay);
    // The perspective view's eye offset and scale of a chart scale, and
    // its custom colour (colour-table entry 179).
    S32 (*pfnHighwayEyeOffsetMM)(S32 nChartScale);
    S32 (*pfnHighwayPixelsPerMMM)(S32 nChartScale);
    void (*pfnSetVuruzaveHighwayViewCustomColor)(U32 u32Index);
    // The chart object info page: its keys first (TRUE: taken), its close
    // when the settings are reset; the chart-info task's "Nearest Target
    // Vessel" item, and what the INFO key shows at a chart point (Mercator
    // metres, degrees).
    BOOLEAN (*pfnInfoHandleKeys)(const MSG_KEY_CHANGE* pMsg);
    void (*pfnInfoReset)(U32 u32Priority);
    void (*pfnAddNearestTargetVessel)(void);
    void (*pfnHandlePortInfoMenu)(const POINT* pptMM, const POSITION* ppos);
    // The group manager's chart preview: the chart in the window's drawing
    // box around the centre, with the listed items (ended by 0xFFFF).
    void (*pfnDrawChartInPopupWindow)(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, POINT* pptCenter,
                                      const U16* pu16Items);
    // Record n of the open lake chart's lake list; FALSE for a record that
    // is not valid.
    BOOLEAN (*pfnLakeListRecord)(U32 n, NAV_LAKE_RECORD* pRecord);
    // The painter of the pilot-book pane of the chart-plus-pilot-book view.
    DRAW_FUNCTION* pfnPilotBookView;
    // Takes (TRUE) or lets go of (FALSE) the lake renderer for a contour
    // state's render, highlight or release: the chart's lake renders read
    // them. Nothing else of the chart is called while it is held.
    void (*pfnHoldLakeRenderer)(BOOLEAN bHold);
} NAV_CHART_CALLS;

// The radar's calls: whether a view and pane (UNKNOWN_VIEW/UNKNOWN_SPLIT:
// the current ones) show the radar, whether a view's info boxes are the
// radar's, the radar cursor's once-a-second refresh, and that an AIS
// receiver is connected (the radar then offers its AIS overlay).
typedef struct tag_NAV_RADAR_CALLS {
    BOOLEAN (*pfnIsMyRadarView)(LAYER_ID view, SPLIT_WINDOW_TYPE split);
    BOOLEAN (*pfnIsMyRadarInfoView)(LAYER_ID view);
    void (*pfnUpdateCursorPosition)(void);
    void (*pfnSetAisConnected)(U32 u32Connected);
} NAV_RADAR_CALLS;

// The group manager (nav/manager/), the sub-layer above the core: every
// call the data and the core make of it. An entry left null answers as a
// unit whose manager is never opened: notes go to the log, the visibility
// test asks the group tree itself, the rest does nothing.
typedef struct tag_NAV_MANAGER_CALLS {
    // The main menu's "Waypoints, Routes, Tracks".
    void (*pfnSetup)(void);
    // Closes the manager at shutdown / when the settings are reset (with
    // the defaults' writer priority).
    void (*pfnShutdown)(void);
    void (*pfnReset)(U32 u32Priority);
    // Browse mode again after a card export.
    void (*pfnReturnToBrowseState)(void);
    // The navigation data changed under the list.
    void (*pfnRefreshDirectory)(void);
    // The manager is open.
    BOOLEAN (*pfnIsOpen)(void);
    // A note in the manager's pop-up for u32Seconds.
    void (*pfnNote)(const char* pcText, U32 u32Seconds);
    // The notes' one-second tick.
    void (*pfnNoteTick)(void);
    // Recompute the waypoints' visibility from the group tree; ask it.
    void (*pfnCheckWaypointInVisibleGroup)(void);
    BOOLEAN (*pfnIsWaypointInVisibleGroup)(U32 u32Index);
    // A new waypoint: visible at once, highlighted at the next rebuild.
    void (*pfnSetWaypointVisible)(U32 u32Index);
    void (*pfnSetCurrentHighlight)(U16 u16Id);
    // A key while the manager is open: whether it used it.
    BOOLEAN (*pfnHandleKeys)(const MSG_KEY_CHANGE* pMsg);
    // The main menu's "Waypoint Settings": the dialog alone, without the
    // manager's screen.
    void (*pfnWaypointSettingsSetup)(void);
    // The edit screens: a key while one is open (whether it used it),
    // closing the open one without a lock, the settings' defaults.
    BOOLEAN (*pfnEditHandleKeys)(const MSG_KEY_CHANGE* pMsg);
    void (*pfnEditResetState)(void);
    void (*pfnEditReset)(U32 u32Priority);
    // The AIS target list (FALSE: not opened) and the CPA-limits editor.
    BOOLEAN (*pfnAisTargetListSetup)(void);
    void (*pfnAisLimitsSetup)(void);
    // The selection lists the cursor items and the Go To key open (FALSE:
    // the waypoint and lake lists are empty and did not open).
    BOOLEAN (*pfnSelectWaypointSetup)(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                      const TEXT_TABLE* pTitle, BOOLEAN bNetworked);
    BOOLEAN (*pfnSelectLakeListSetup)(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                      const TEXT_TABLE* pTitle);
    BOOLEAN (*pfnSelectTWRPointSetup)(void (*pSelect)(const struct tag_ST_POINT_TYPE_INDEX*),
                                      const TEXT_TABLE* pConfirmation, const TEXT_TABLE* pTitle, BOOLEAN bNetworked,
                                      BOOLEAN bIncludeRumbrelStartEnd);
    // The editors the navigation opens for one item without the manager's
    // screen: a waypoint (FALSE: refused, it is in use), a stored route by
    // slot, a trolling-motor track by slot (its editor and its info).
    BOOLEAN (*pfnEditWaypointSetup)(U16 u16Id);
    BOOLEAN (*pfnEditRouteSetup)(U16 u16Slot);
    void (*pfnEditRumbrelSetup)(U32 u32Slot, BOOLEAN bFromDataMenu);
    void (*pfnRumbrelInfoSetup)(U32 u32Slot, BOOLEAN bFromDataMenu);
    // MARK while the icon of a new mark is chosen each time ("STOS").
    void (*pfnSelectIconForMark)(void);
    // The name of a newly saved route; null when every route slot is used.
    char* (*pfnDefaultRouteName)(void);
    // The manager's share of a data-store change.
    void (*pfnHandleNewData)(const struct tag_MESSAGE_NEW_DATA* pMessage);
    // The appearance screens of the current track and of new saved tracks.
    void (*pfnCurrentTrackAppearanceSetup)(void);
    void (*pfnTrackDefaultsSetup)(void);
    // The id to link when item u16Item goes into group u16DestGroup of the
    // shared (FALSE) or locked (TRUE) part: the item itself, or a copy in
    // that part (a group copy is linked already); 0xFFFF when no copy
    // could be made.
    U16 (*pfnCopyContentForAddLink)(BOOLEAN bDestNotShared, U16 u16DestGroup, U16 u16Item);
    // The card export's read of the items the user confirmed: U16 count,
    // then up to SELECT_EXPORT_MAX_ITEMS ids.
    void (*pfnExportSelectedDataItems)(U16* pu16List);
    // The waypoint table's questions: TRUE while the manager keeps its
    // input state (its list must not be rebuilt under it); the next
    // default waypoint name (at most 12 characters); the own slot of a
    // waypoint equal to the record (0xFFFF for none).
    BOOLEAN (*pfnKeepInputStateMode)(void);
    const char* (*pfnDefaultWaypointName)(void);
    U16 (*pfnFindWaypoint)(const WAYPOINT* pWaypoint);
} NAV_MANAGER_CALLS;

constexpr U32 SELECT_EXPORT_MAX_ITEMS = 3000;

// The tables are kept by reference; null removes one.
void T_NAV_UPCALLS_vInstallCore(const NAV_CORE_CALLS* pCalls);
void T_NAV_UPCALLS_vInstallManager(const NAV_MANAGER_CALLS* pCalls);
void T_NAV_UPCALLS_vInstallSystem(const NAV_SYSTEM_CALLS* pCalls);
void T_NAV_UPCALLS_vInstallChart(const NAV_CHART_CALLS* pCalls);
void T_NAV_UPCALLS_vInstallRadar(const NAV_RADAR_CALLS* pCalls);

// The current track, or null while no core is installed.
TRACK* T_NAV_UPCALLS_pCurrentTrack(void);
// Runs the system's shutdown; FALSE (nothing done) while none is installed.
BOOLEAN T_NAV_UPCALLS_bShutdown(FOURCHARID* pfcidNoKillList);
// FALSE while no system is installed.
BOOLEAN T_NAV_UPCALLS_bUpgradingToGroups(void);
// The chart's pane painter, or null while no chart is installed (the panes
// then stay empty).
DRAW_FUNCTION* T_NAV_UPCALLS_pfnChartPane(BOOLEAN bPerspective);
// The pilot-book pane's painter, or null while none is installed.
DRAW_FUNCTION* T_NAV_UPCALLS_pfnPilotBookPane(void);
// The manager's calls, each answering as the table above says while it is
// not installed.
void T_NAV_UPCALLS_vGroupSetup(void);
// The main menu's "Waypoint Settings"; nothing while no manager is installed.
void T_NAV_UPCALLS_vWaypointSettingsSetup(void);
void T_NAV_UPCALLS_vGroupShutdown(void);
void T_NAV_UPCALLS_vGroupReset(U32 u32Priority);
void T_NAV_UPCALLS_vGroupReturnToBrowseState(void);
void T_NAV_UPCALLS_vGroupRefreshDirectory(void);
BOOLEAN T_NAV_UPCALLS_bGroupIsOpen(void);
void T_NAV_UPCALLS_vGroupNote(const char* pcText, U32 u32Seconds);
void T_NAV_UPCALLS_vGroupNoteTick(void);
void T_NAV_UPCALLS_vCheckWaypointInVisibleGroup(void);
BOOLEAN T_NAV_UPCALLS_bWaypointInVisibleGroup(U32 u32Index);
void T_NAV_UPCALLS_vSetWaypointVisible(U32 u32Index);
void T_NAV_UPCALLS_vSetCurrentHighlight(U16 u16Id);
BOOLEAN T_NAV_UPCALLS_bGroupHandleKeys(const MSG_KEY_CHANGE* pMsg);
// The one-item editors: not opened (FALSE) while no manager is installed.
BOOLEAN T_NAV_UPCALLS_bEditWaypointSetup(U16 u16Id);
BOOLEAN T_NAV_UPCALLS_bEditRouteSetup(U16 u16Slot);
void T_NAV_UPCALLS_vEditRumbrelSetup(U32 u32Slot, BOOLEAN bFromDataMenu);
void T_NAV_UPCALLS_vRumbrelInfoSetup(U32 u32Slot, BOOLEAN bFromDataMenu);
// Nothing while no manager is installed.
void T_NAV_UPCALLS_vSelectIconForMark(void);
void T_NAV_UPCALLS_vCurrentTrackAppearanceSetup(void);
void T_NAV_UPCALLS_vTrackDefaultsSetup(void);
// The item itself while no manager is installed.
U16 T_NAV_UPCALLS_u16CopyContentForAddLink(BOOLEAN bDestNotShared, U16 u16DestGroup, U16 u16Item);
void T_NAV_UPCALLS_vGroupHandleNewData(const struct tag_MESSAGE_NEW_DATA* pMessage);
// An empty selection (count 0) while no manager is installed.
void T_NAV_UPCALLS_vExportSelectedDataItems(U16* pu16List);
// FALSE while no manager is installed.
BOOLEAN T_NAV_UPCALLS_bKeepInputStateMode(void);
// The manager's answer into *ppcName / *pu16Slot; FALSE (untouched) while
// no manager, or no such entry, is installed: the waypoint table then
// answers itself.
BOOLEAN T_NAV_UPCALLS_bDefaultWaypointName(const char** ppcName);
BOOLEAN T_NAV_UPCALLS_bFindWaypoint(const WAYPOINT* pWaypoint, U16* pu16Slot);
// Without a manager: "RT" and the first free slot plus one ("RT001" for
// slot 0); null when every slot is used. Good until the next call.
char* T_NAV_UPCALLS_pcDefaultRouteName(void);
// The edit screens' calls: keys not taken, nothing done, the list not
// opened while no manager is installed.
BOOLEAN T_NAV_UPCALLS_bEditHandleKeys(const MSG_KEY_CHANGE* pMsg);
void T_NAV_UPCALLS_vEditResetState(void);
void T_NAV_UPCALLS_vEditReset(U32 u32Priority);
BOOLEAN T_NAV_UPCALLS_bAisTargetListSetup(void);
void T_NAV_UPCALLS_vAisLimitsSetup(void);
BOOLEAN T_NAV_UPCALLS_bSelectWaypointSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                           const TEXT_TABLE* pTitle, BOOLEAN bNetworked);
BOOLEAN T_NAV_UPCALLS_bSelectLakeListSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                           const TEXT_TABLE* pTitle);
BOOLEAN T_NAV_UPCALLS_bSelectTWRPointSetup(void (*pSelect)(const struct tag_ST_POINT_TYPE_INDEX*),
                                           const TEXT_TABLE* pConfirmation, const TEXT_TABLE* pTitle,
                                           BOOLEAN bNetworked, BOOLEAN bIncludeRumbrelStartEnd);
// FALSE (nothing written) while no chart is installed.
BOOLEAN T_NAV_UPCALLS_bLakeListRecord(U32 n, NAV_LAKE_RECORD* pRecord);
// The radar's calls: FALSE and nothing while no radar is installed.
BOOLEAN T_NAV_UPCALLS_bIsMyRadarView(LAYER_ID view, SPLIT_WINDOW_TYPE split);
BOOLEAN T_NAV_UPCALLS_bIsMyRadarInfoView(LAYER_ID view);
void T_NAV_UPCALLS_vUpdateRadarCursorPosition(void);
void T_NAV_UPCALLS_vSetRadarAisConnected(U32 u32Connected);
// The chart's calls, each answering as above while not installed.
S32 T_NAV_UPCALLS_s32ChartOrientationAngle(BOOLEAN bCursorActive);
void T_NAV_UPCALLS_vRegisterChartSelectMenuItem(void);
BOOLEAN T_NAV_UPCALLS_bCustomChartLayersNeeded(void);
void T_NAV_UPCALLS_vSetupCustomChartLayerMenu(BOOLEAN bAddMenu);
// The lake-chart calls: no folders, no lakes, no lake chart, no store demo,
// no contour paths and no pick while not installed.
U32 T_NAV_UPCALLS_u32MapfoldFolders(U32 u32Card);
BOOLEAN T_NAV_UPCALLS_bIsFolderOnCard(U32 u32Count, U32 u32Card, U32 u32Row);
U32 T_NAV_UPCALLS_u32LakeListRecords(void);
BOOLEAN T_NAV_UPCALLS_bMapfoldBaseChartOnCard(U32 u32Card);
BOOLEAN T_NAV_UPCALLS_bIsPOSMode(void);
BOOLEAN T_NAV_UPCALLS_bIsChartCardOpen(void);
S32 T_NAV_UPCALLS_s32GetFTCPaths(char (*pacPaths)[9], S32 nMax);
void T_NAV_UPCALLS_vDORRIMStevrinInit(void** ppContour, double dLatitude, double dLongitude, S32 nMaxPoints,
                                      float fSpacing, char* pcPickText, S32* pnPickDepth, S32* anAzimuth,
                                      S32* anDeeper, S32* anUserPicked);
void T_NAV_UPCALLS_vSetStevrinPath(const char* pcPath);
// Nothing while no chart is installed.
void T_NAV_UPCALLS_vHoldLakeRenderer(BOOLEAN bHold);
// Nothing while no chart is installed.
void T_NAV_UPCALLS_vEnableChartInPopupWindow(BOOLEAN bEnable);
// Nothing while no chart is installed.
void T_NAV_UPCALLS_vDrawChartInPopupWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, POINT* pptCenter,
                                           const U16* pu16Items);
// The chart's re-render and declutter calls: nothing while not installed.
void T_NAV_UPCALLS_vChartReRenderAll(void);
void T_NAV_UPCALLS_vChartDeclutter(void);
void T_NAV_UPCALLS_vChartDeclutterHandleZoom(void);
// The 3D chart view's calls, as a unit without a 3D chart view while not
// installed: nothing is in view, projections land on (0, 0), nothing is
// pushed (null), no finished frame, eye offset and scale 0.
BOOLEAN T_NAV_UPCALLS_b3DInView(const POINT* ppt, U32 u32ClipMask, struct tag_NAV_VIEW_INFO* pNVI);
BOOLEAN T_NAV_UPCALLS_b3DClipLine(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRot,
                                  struct tag_NAV_VIEW_INFO* pNVI);
void T_NAV_UPCALLS_v3DProjectPoint(POINT* ppt, S32 nAltitude, const POINT* pptCenterMM, const POINT* pptDataOrigin,
                                   const struct _tsDisplay* pDisplay);
struct tag_NAV_VIEW_INFO* T_NAV_UPCALLS_p3DPushView(void);
void T_NAV_UPCALLS_v3DUpdateView(struct tag_NAV_VIEW_INFO* pNVI);
struct tag_NAV_VIEW_INFO* T_NAV_UPCALLS_p3DPopView(void);
BOOLEAN T_NAV_UPCALLS_b3DActiveView(struct tag_NAV_VIEW_INFO* pNVI, struct _tsDisplay* pDisplay);
S32 T_NAV_UPCALLS_s32HighwayEyeOffsetMM(S32 nChartScale);
S32 T_NAV_UPCALLS_s32HighwayPixelsPerMMM(S32 nChartScale);
void T_NAV_UPCALLS_vSetHighwayCustomColor(U32 u32Index);
// The info page's and the chart-info task's calls: keys not taken, nothing
// done while not installed.
BOOLEAN T_NAV_UPCALLS_bInfoHandleKeys(const MSG_KEY_CHANGE* pMsg);
void T_NAV_UPCALLS_vInfoReset(U32 u32Priority);
void T_NAV_UPCALLS_vAddNearestTargetVessel(void);
void T_NAV_UPCALLS_vHandlePortInfoMenu(const POINT* pptMM, const POSITION* ppos);

// The card code (media/): the folder the exports write into, and the card
// task's snapshot list.
typedef struct tag_NAV_CARD_CALLS {
    // A folder of the list (null-terminated) on a writable card with room
    // for the sizes (0-terminated; null: not checked), as a new host path
    // the caller frees with H_MEMORY_vFree; null when no card can take it.
    char* (*pfnDeviceMakeDirectory)(const char* const* ppcDirs, const U32* pu32Sizes);
    // The thumbnail of the snapshot taken at a position (Mercator metres),
    // null when there is none. The entry stays valid while the unit runs.
    struct tag_THUMBNAIL_HEADER_TYPE* (*pfnFindThumbnail)(const POINT* pPosition);
} NAV_CARD_CALLS;
void T_NAV_UPCALLS_vInstallCard(const NAV_CARD_CALLS* pCalls);
// Null while no card code is installed.
char* T_NAV_UPCALLS_pcDeviceMakeDirectory(const char* const* ppcDirs, const U32* pu32Sizes);
// Null (no snapshot is ever found) while no card code is installed.
struct tag_THUMBNAIL_HEADER_TYPE* T_NAV_UPCALLS_pFindThumbnail(const POINT* pPosition);

// The sonar (sonar/): whether a view and pane show the sonar history's
// cursor, which a mark then takes.
typedef struct tag_NAV_SONAR_CALLS {
    BOOLEAN (*pfnIsMyCursorView)(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit);
} NAV_SONAR_CALLS;
void T_NAV_UPCALLS_vInstallSonar(const NAV_SONAR_CALLS* pCalls);
// FALSE while no sonar is installed.
BOOLEAN T_NAV_UPCALLS_bIsSonarCursorView(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit);

// The trolling motor's link (trolling/): its client calls (requests mailed
// to the link task), its state getters and its track recording. The
// answers are the link's functions in nav/data/t_nav_link.h.
typedef struct tag_NAV_TROLLING_CALLS {
    // Client calls
    void (*pfvDeleteAllTWR)(void);
    void (*pfvFollowContour)(const POINT* paFTCpoints, U32 u32NumberPts, const char* pacName);
    void (*pfvExtendFTContour)(const POINT* paFTCpoints, U32 u32NumberPts);
    void (*pfvOffsetFTContour)(const POINT* paFTCpoints, U32 u32NumberPts);
    void (*pfvStopGoto)(void);
    void (*pfvFollowRouteFromPt)(U32 u32Route, U32 u32Point, BOOLEAN bToStart);
    void (*pfvGotoWaypoint)(U32 u32Waypoint, BOOLEAN bStayvane);
    void (*pfvFollowRoute)(U32 u32Route, BOOLEAN bToStart);
    void (*pfvFollowRumbrel)(U32 u32Rumbrel, BOOLEAN bToStart);
    void (*pfvFollowBackTrack)(U32 u32Slot);
    void (*pfvSkipNextRoutePt)(void);
    void (*pfvReverseRoute)(void);
    void (*pfvSendCommandOneParam)(U32 u32Command, U32 u32Param);
    void (*pfvAdjustAutoPilot)(U32 u32NewHeading);
    void (*pfvDeleteWptsRumbrels)(U16 nWaypoints, U16* pu16Waypoints, U16 nRumbrels, U16* pu16Rumbrels);
    void (*pfvUpdateContourStr)(const char* pacNewName);
    // State getters
    BOOLEAN (*pfbIsNavigationPaused)(void);
    BOOLEAN (*pfbIsRumbrelRecordActive)(void);
    U16 (*pfu16GetStayvaneIndex)(void);
    void (*pfvGetActiveStr)(char* pacDestStr); // 13 zeroed bytes receive a terminated name
    void (*pfvGetRumbrelEndPt)(POINT* pPt);
    void (*pfvGetRumbrelOriginPt)(POINT* pPt);
    void (*pfvGetRumbrelCurrentPt)(POINT* pPt);
    void (*pfvGetRumbrelTargetPt)(POINT* pPt);
    U16 (*pfu16GetRumbrelTargetIndex)(void);
    U32 (*pfu32GetRemainDistFt)(void);
    U32 (*pfu32GetBearingDeg)(void);
    // Recording a track on the motor.
    void (*pfvRecord)(BOOLEAN bStart);
    void (*pfvExportToStevrin)(U16 nWaypoints, U16* pu16Waypoints, U16 nRumbrels, U16* pu16Rumbrels);
} NAV_TROLLING_CALLS;
void T_NAV_UPCALLS_vInstallTrolling(const NAV_TROLLING_CALLS* pCalls);
// The installed table, or an empty one while none is installed.
const NAV_TROLLING_CALLS& T_NAV_UPCALLS_rTrolling(void);
