// The wireless remote task (task 69, mailbox 71, key "TBTR"). The NMEA task
// turns the dongle's sentences into Cmd 138 mails and this task's Cmd 139
// mails back into sentences. The task supervises the dongle (hello,
// operating mode, heartbeat and battery, one resend of an unacknowledged
// sentence), publishes "IBTD" (dongle present) and "IBTR" (remote in
// normal operation), turns button mails into presses, holds and the
// ignored double press of the two view buttons, and acts on the active
// view with the option the user assigned to the button ("SKnn" keys).
//
// All state belongs to the task's thread except the selection map, which
// the menu task's check boxes read and write; a mutex guards it.
#pragma once

#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "accessories/t_btremote_mail.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_view.h"

constexpr MBOX BTREMOTE_MAILBOX = 71;
constexpr MBOX BTREMOTE_NMEA_MAILBOX = 19;
constexpr MBOX BTREMOTE_VIEWKEY_MAILBOX = 6;
constexpr MBOX BTREMOTE_MENU_MAILBOX = 15;
constexpr MBOX BTREMOTE_NAV_MAILBOX = 16;
constexpr MBOX BTREMOTE_SONAR_HISTORY_MAILBOX = 31;
constexpr SEMA SEMA_MBOX_BTREMOTE = 276;
constexpr SEMA SEMA_TIMER_BT_ACK = 277;
constexpr SEMA SEMA_TIMER_BT_HB = 278;
constexpr SEMA SEMA_TIMER_BT_CONF = 279;
constexpr SEMA SEMA_TIMER_BT_BUTTON = 280;
constexpr LAYER_ID INFO_BT_REMOTE_LAYER = 262;
constexpr LAYER_ID INFO_BT_CONF_LAYER = 263;

// The held-button state beside the seven REMOTE_KEY values.
constexpr S32 REMOTE_KEY_NONE = -2;
constexpr S32 REMOTE_KEY_WAITING_FOR_RELEASE = -1;
constexpr S32 REMOTE_KEY_COUNT = 7;

// Operating modes sent with BLUETOOTH_TYPE_SET_MODE.
constexpr U8 REMOTE_MODE_PAIRING = 4;

// The modes the dongle reports.
typedef enum tag_REMOTE_DONGLE_OP_MODE : S32 {
    DONGLE_OP_MODE_NOT_PRESENT = -1,
    DONGLE_OP_MODE_FACTORY = 0,
    DONGLE_OP_MODE_DEBUG = 1,
    DONGLE_OP_MODE_PAIRING = 2,
    DONGLE_OP_MODE_NOT_PAIRED = 3,
    DONGLE_OP_MODE_SCANNING = 4,
    DONGLE_OP_MODE_NORMAL = 5,
    DONGLE_OP_MODE_IDLE = 6
} REMOTE_DONGLE_OP_MODE;

// Which key map applies to what is on the screen.
typedef enum tag_REMOTE_KEY_VIEW : S32 {
    REMOTE_VIEW_INVALID = -1,
    REMOTE_VIEW_SONAR_2D = 0,
    REMOTE_VIEW_SONAR_KV = 1,
    REMOTE_VIEW_SONAR_FV = 2,
    REMOTE_VIEW_SONAR_360 = 3,
    REMOTE_VIEW_CHART_NAV = 4,
    REMOTE_VIEW_CHART_QUELLMAR = 5,
    REMOTE_VIEW_RADAR = 6,
    REMOTE_VIEW_COUNT = 7
} REMOTE_KEY_VIEW;

typedef enum tag_VISUAL_CONFIRMATION_TYPE : int {
    VISUAL_CONF_NONE = 0,
    VISUAL_CONF_MENU = 1,
    VISUAL_CONF_MESSAGEBOX = 2
} VISUAL_CONFIRMATION_TYPE;

// One option of a button.
typedef struct tag_REMOTE_KEY_ACTION {
    BOOLEAN bAction;        // calls pfn
    void (*pfn)(void);
    FOURCHARID fcid;        // the setting it steps, 0 when none
    VISUAL_CONFIRMATION_TYPE eConf;
    const TEXT_TABLE* pString;             // its name
    const TEXT_TABLE* pLocationMenuString; // where the setting's own item is, or null
    U32 u32AddMenuIndex;                   // choice list, 0 when the item exists elsewhere
} REMOTE_KEY_ACTION;

// One row of the selection map behind the remote's check boxes.
typedef struct tag_REMOTE_MENU_MAP {
    U32 u32MenuPosition; // option number within its group
    FOURCHARID fcid;     // the group's setting key
    BOOLEAN bIsSelected;
} REMOTE_MENU_MAP;

constexpr U32 BT_MENU_COUNT = 106;
constexpr U32 BT_SETTING_KEYS = 22;

// One group of the selection map: a setting key and its rows.
typedef struct tag_REMOTE_SETTING_GROUP {
    FOURCHARID fcid;
    U32 u32FirstRow;
    U32 u32Rows;
    U32 u32Default;
} REMOTE_SETTING_GROUP;
extern const REMOTE_SETTING_GROUP T_BTREMOTE_aGroups[BT_SETTING_KEYS];

// The confirmation box.
constexpr int CONF_MSG_BOX_LINES = 10;
typedef struct tag_CONF_MSG_BOX {
    const TEXT_TABLE* pTitle;
    char cStatement[48];
    const ICON* pTitleIcon;
    int nLines;
    LINEOFTEXT lines[CONF_MSG_BOX_LINES];
} CONF_MSG_BOX;

// The remote's calls into the subsystems above it go through
// accessories/t_acc_upcalls.h.
// The name the menus know the remote's item or menu by: the owner's table
// when the composition root's table knows it, else the remote's own.
const TEXT_TABLE* T_BTREMOTE_pMenuName(const TEXT_TABLE* pName);

// The four timers. Tests put a recorder in; null restores the kernel's.
typedef struct tag_BTREMOTE_TIMERS {
    void* (*pfnAllocate)(void);
    void (*pfnStart)(void* pTimer, TICKS tStart, TICKS tRecur, SEMA s);
    void (*pfnRelease)(void* pTimer); // stops it too
} BTREMOTE_TIMERS;
void T_BTREMOTE_vInstallTimers(const BTREMOTE_TIMERS* pTimers);

// Task entry; never returns.
void T_BTREMOTE_vMain(void);

// The task's steps, for its loop and for tests: vInit publishes "TBTR",
// subscribes and loads the settings; vHandleMail handles one mail of
// mailbox 71 and frees it; vTimerFired handles one of the timer semaphores.
void T_BTREMOTE_vInit(void);
void T_BTREMOTE_vHandleMail(MSGHEADER* pHeader);
void T_BTREMOTE_vTimerFired(SEMA s);

void T_BTREMOTE_vSetDefaults(BOOLEAN bSetFactoryDefaults);
void T_BTREMOTE_vStartTimer(SEMA nSema);
void T_BTREMOTE_vCancelTimer(SEMA nSema);
void T_BTREMOTE_vClearVisualConfirmation(void);
void T_BTREMOTE_vSetSelected(FOURCHARID fcid, U32 u32Value);

// Check-box getter and setter; run in the menu task.
BOOLEAN T_BTREMOTE_bIsSelected(U32 u32Context);
BOOLEAN T_BTREMOTE_bSelect(U32 u32Context);
// "Sync New Remote"; runs in the menu task.
void T_BTREMOTE_vSyncNewRemote(void);

// Key actions and the active key map.
REMOTE_KEY_VIEW T_BTREMOTE_eActiveView(void);
void T_BTREMOTE_vKeyPlusMinus(REMOTE_KEY_STATE eKeyState);
void T_BTREMOTE_vKeyMenu(REMOTE_KEY_VIEW eView, U32 u32Option);
void T_BTREMOTE_vKeyMark(U32 u32Option);
void T_BTREMOTE_vPowerOff(void);
void T_BTREMOTE_vMOB(void);
void T_BTREMOTE_vChartZoom(void);
void T_BTREMOTE_vSonarZoom(void);
void T_BTREMOTE_vRadarTransmission(void);
void T_BTREMOTE_vRadarTimedTransmission(void);
void T_BTREMOTE_v360DeployRetract(void);

// The option tables: the PLUS/MINUS (bMenu false) or MENU table of a view,
// and the MARK press-and-hold table; *pu32Count gets the table's length.
const REMOTE_KEY_ACTION* T_BTREMOTE_pActions(REMOTE_KEY_VIEW eView, BOOLEAN bMenu, U32* pu32Count);
const REMOTE_KEY_ACTION* T_BTREMOTE_pMarkActions(U32* pu32Count);

// What the menus and drawings read of the task (task thread and view task).
typedef struct tag_BTREMOTE_STATE {
    S32 eKey;
    S32 eLastKey;
    BOOLEAN bLastKeyPressAndHold;
    BOOLEAN bDoubleKeyPress;
    S32 eDongleOpMode;
    U32 u32BatteryStatus;
    BOOLEAN bSyncMessage;
    BOOLEAN bDataBarDisplayOn;
    U32 u32DataBarPage;
    BOOLEAN bMenuActive;
    const TEXT_TABLE* pMenuString;
    const TEXT_TABLE* pMessageBoxString;
    BOOLEAN bMessageBox;
    U32 au32ViewKeyDefs[REMOTE_VIEW_COUNT][14];
} BTREMOTE_STATE;
void T_BTREMOTE_vGetState(BTREMOTE_STATE* pState);

// ---- Menus, data bar and messages (t_btremote_menu.cpp) ----

void T_BTREMOTE_vSetupAccessoryMenu(void);
void T_BTREMOTE_vSetupOptionsMenu(BOOLEAN bEnable);
void T_BTREMOTE_vSetupChartOrvaneMenu(BOOLEAN bEnable);
void T_BTREMOTE_vSetupSonarKVMenu(BOOLEAN bEnable);
void T_BTREMOTE_vSetupChartQuellmarMenu(BOOLEAN bEnable);
void T_BTREMOTE_vSetupSonar2DMenu(void);
void T_BTREMOTE_vSetupSonarFVMenu(void);
void T_BTREMOTE_vSetupSonar360Menu(void);
void T_BTREMOTE_vSetupRadarMenu(void);
BOOLEAN T_BTREMOTE_bMenusSetUp(void);
void T_BTREMOTE_vResetMenus(void); // tests: forget the registrations
void T_BTREMOTE_vAddUnhandledMenu(const REMOTE_KEY_ACTION* pAction, BOOLEAN bDisplayMenu, BOOLEAN bLoopValues);
void T_BTREMOTE_vDrawRemoteInfoLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_BTREMOTE_vRenderSyncMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_BTREMOTE_vRenderMessageBox(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// Data bar on, off (from the task), and the battery the bar shows.
void T_BTREMOTE_vToggleDataBar(void);
void T_BTREMOTE_vClearDataBar(void);
// The gauge's fill for a battery value: 0 when none is drawn.
U32 T_BTREMOTE_u32BatteryFillHeight(U32 u32Battery, COLOR* pColor);
// The value text height of the data bar for a value string.
U32 T_BTREMOTE_u32ValueHeight(const char* pcValue);

// Shared between the two files: the task's own state the drawings need.
U32 T_BTREMOTE_u32Battery(void);
U32 T_BTREMOTE_u32DataBarPage(void);
// A copy of the confirmation box, taken under the box's lock: the remote's
// task frees the box while the view task may be drawing it. FALSE when
// there is none.
BOOLEAN T_BTREMOTE_bMessageBox(CONF_MSG_BOX* pCopy);
const TEXT_TABLE* T_BTREMOTE_pAccessoriesTab(void);
BOOLEAN T_BTREMOTE_bLakeChartInUse(void);
BOOLEAN T_BTREMOTE_bVuruzaveEnabled(void);
BOOLEAN T_BTREMOTE_bDeployAvailable(void);
BOOLEAN T_BTREMOTE_bStevrinEverConnected(void);
U32 T_BTREMOTE_u32KVTransducer(void);
