// The wireless remote task (see the header). Timing of presses and holds is
// taken from the time stamps of the NMEA task's mails, so a late release
// mail still measures the real hold; the button timer acts on a hold whose
// release has not arrived after 1000 ms, and the release is then ignored.
#include "accessories/t_btremote.h"

#include "accessories/t_acc_upcalls.h"

#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <cstring>
#include <atomic>
#include <mutex>

// Constants -----------------------------------------------------------------

namespace {

// Fills the language slots with one text, so a lookup by language gives the same name in each.
#define BT_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

constexpr FOURCHARID KEY_TBTR = FCID("TBTR");
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_TVUE = FCID("TVUE");
constexpr FOURCHARID KEY_TMNU = FCID("TMNU");
constexpr FOURCHARID KEY_TKBD = FCID("TKBD");
constexpr FOURCHARID KEY_IBTR = FCID("IBTR");
constexpr FOURCHARID KEY_IBTD = FCID("IBTD");
constexpr FOURCHARID KEY_SCSL = FCID("SCSL");
constexpr FOURCHARID KEY_YMSS = FCID("YMSS");
constexpr FOURCHARID KEY_SIUF = FCID("SIUF");
constexpr FOURCHARID KEY_CRXM = FCID("CRXM");
constexpr FOURCHARID KEY_CRXT = FCID("CRXT");
constexpr FOURCHARID KEY_IPEN = FCID("IPEN");
constexpr FOURCHARID KEY_YST2 = FCID("YST2");
constexpr FOURCHARID KEY_YST3 = FCID("YST3");
constexpr FOURCHARID KEY_CSD0 = FCID("CSD0");
constexpr FOURCHARID KEY_CSD1 = FCID("CSD1");
constexpr FOURCHARID KEY_SK05 = FCID("SK05");
constexpr FOURCHARID KEY_SK01 = FCID("SK01");
constexpr FOURCHARID KEY_SSEN = FCID("SSEN");
constexpr FOURCHARID KEY_CRRG = FCID("CRRG");

// Used twice: as the run time of the button timer and as the limit for the time-stamp difference
// in vRelease. Exactly 1000 ms still counts as a short press there.
constexpr TICKS BUTTON_HOLD_MS = 1000;
constexpr TICKS ACK_MS = 1000;
constexpr TICKS HEARTBEAT_MS = 15000;
constexpr TICKS CONFIRMATION_MS = 2000;
// Compared at each heartbeat tick, 15 s apart, so the loss shows at the first tick more than 45 s
// after the last mail.
constexpr U32 HEARTBEAT_LOST_S = 45;
constexpr U32 KEY_MAIL_PRIORITY_BT = 3;
// The low 16 key bits without 0x1 and 0x10. The cursor bit 0x10 is left out because vGrabKeypad
// registers it separately; KEYS_ALL_BUT_POWER covers both registrations when they are undone.
constexpr U32 KEYS_EXCEPT_POWER_AND_CURSOR = 0xFFEE;
constexpr U32 KEYS_ALL_BUT_POWER = 0xFFFE;
constexpr U32 KEY_MASK_CURSOR = 0x10;
constexpr U32 KEY_MASK_EXIT = 0x8;
constexpr U32 KEY_MASK_VIEW = 0x2;
constexpr U32 KEY_MASK_ZOOM_IN = 0x20;
constexpr U32 KEY_MASK_ZOOM_OUT = 0x40;
// Column numbers in a row of s_u32ViewKeyDefs. T_BTREMOTE_vSetSelected writes these columns and
// the key handlers read them, so both sides must use the same numbers.
constexpr U32 COLUMN_PLUS_MINUS = 2;
constexpr U32 COLUMN_MENU = 3;
constexpr U32 COLUMN_MARK_HOLD = 7;
constexpr U32 COLUMN_MENU_HOLD = 10;

// Layers of the view task (LAYER_ID values).
constexpr S32 CHART_PLUS_PILOT_BOOK = 29;
// These values are compared with the number stored under CVEW, so they must match the view task's
// numbering.
constexpr S32 CHART_PLUS_KEELVIEW = 33;
constexpr S32 CHART_PLUS_2D = 35;
constexpr S32 CHART_PLUS_FV = 36;
constexpr S32 CHART_PLUS_FLASHER = 37;
constexpr S32 CHART_PLUS_FLANKVIEW = 38;
constexpr S32 KEELVIEW = 39;
constexpr S32 KEELVIEW_PLUS_FLANKVIEW = 40;
constexpr S32 KEELVIEW_PLUS_2D = 41;
constexpr S32 KEELVIEW_PLUS_FLANKVIEW_PLUS_2D = 42;
constexpr S32 KV_PLUS_FV = 43;
constexpr S32 KV_PLUS_FV_PLUS_SONAR = 45;
constexpr S32 SONAR_SIDEVIEW_AND_DOWN = 46;
constexpr S32 SONAR_SIDEVIEW = 47;
constexpr S32 SONAR_FLANKVIEW_PLUS_2D = 52;
constexpr S32 SONAR_PPI = 56;
constexpr S32 SONAR_PPI_PLUS_2D = 57;
constexpr S32 SONAR_PPI_PLUS_CHART = 58;
constexpr S32 SONAR_PPI_HALF = 59;
constexpr S32 RADAR_VIEW = 65;
constexpr S32 RADAR_PLUS_CHART = 66;
constexpr S32 CHART_PLUS_DOWNRIGGER = 104;
constexpr S32 CHART_PLUS_XMWEATHER = 106;

// Option names -------------------------------------------------------------

TEXT_TABLE txtSensitivity = BT_TEXT("Sensitivity");
TEXT_TABLE txtChartSpeed = BT_TEXT("Chart Speed");
TEXT_TABLE txtSurfaceClutter = BT_TEXT("Surface Clutter");
TEXT_TABLE txtLowerRange = BT_TEXT("Lower Range");
TEXT_TABLE txtNoiseFilter = BT_TEXT("Noise Filter");
TEXT_TABLE txtBeamSelect = BT_TEXT("Beam Select");
TEXT_TABLE txtSonarRecording = BT_TEXT("Sonar Recording");
TEXT_TABLE txtRtsWindow = BT_TEXT("RTS Window");
TEXT_TABLE txtFlarix = BT_TEXT("Flarix");
TEXT_TABLE txtSonar = BT_TEXT("Sonar");
TEXT_TABLE txtSonarColors = BT_TEXT("Sonar Colors");
TEXT_TABLE txtFishId = BT_TEXT("Fish ID +");
TEXT_TABLE txtDownSensitivity = BT_TEXT("Down Sensitivity");
TEXT_TABLE txtContrast = BT_TEXT("Contrast");
TEXT_TABLE txtSharpness = BT_TEXT("Sharpness");
TEXT_TABLE txtImagingFrequency = BT_TEXT("Imaging Frequency");
TEXT_TABLE txtImagingColors = BT_TEXT("Imaging Colors");
TEXT_TABLE txtFvSensitivity = BT_TEXT("FV Sensitivity");
TEXT_TABLE txtFvRange = BT_TEXT("FV Range");
TEXT_TABLE txtContourMode = BT_TEXT("Contour Mode");
TEXT_TABLE txtFvSide = BT_TEXT("FV Side");
TEXT_TABLE txtFvColors = BT_TEXT("FV Colors");
TEXT_TABLE txt360Sensitivity = BT_TEXT("360 Sensitivity");
TEXT_TABLE txt360Speed = BT_TEXT("360 Speed");
TEXT_TABLE txtRange = BT_TEXT("Range");
TEXT_TABLE txtZoom = BT_TEXT("Zoom");
TEXT_TABLE txtDeployRetract = BT_TEXT("Deploy/Retract");
TEXT_TABLE txtDisplay = BT_TEXT("Display");
TEXT_TABLE txt360Color = BT_TEXT("360 Color");
TEXT_TABLE txtCastingRings = BT_TEXT("Casting Rings");
TEXT_TABLE txtShadedDepth = BT_TEXT("Shaded Depth");
TEXT_TABLE txtChartDetailLevel = BT_TEXT("Chart Detail Level");
TEXT_TABLE txtChartDeclutter = BT_TEXT("Chart Declutter");
TEXT_TABLE txtChartOrientation = BT_TEXT("Chart Orientation");
TEXT_TABLE txtChartAerialOverlay = BT_TEXT("Chart Aerial Overlay");
TEXT_TABLE txtWaypointProximity = BT_TEXT("Waypoint Proximity Flags");
TEXT_TABLE txtDepthColors = BT_TEXT("Depth Colors");
TEXT_TABLE txtShallowWater = BT_TEXT("Shallow Water Highlight");
TEXT_TABLE txtDepthHighlight = BT_TEXT("Depth Highlight");
TEXT_TABLE txtVesselOffset = BT_TEXT("Vessel Offset");
TEXT_TABLE txtGain = BT_TEXT("Gain");
TEXT_TABLE txtStc = BT_TEXT("STC");
TEXT_TABLE txtFtc = BT_TEXT("FTC");
TEXT_TABLE txtTransmit = BT_TEXT("Transmit");
TEXT_TABLE txtTimedTransmit = BT_TEXT("Timed Transmit");
TEXT_TABLE txtInterference = BT_TEXT("Interference Rejection");
TEXT_TABLE txtRadarColors = BT_TEXT("Radar Colors");
TEXT_TABLE txtRangeRings = BT_TEXT("Range Rings");
TEXT_TABLE txtPowerOff = BT_TEXT("Power Off");
TEXT_TABLE txtMob = BT_TEXT("MOB");
TEXT_TABLE txt360DeployRetract = BT_TEXT("360 Deploy/Retract");
TEXT_TABLE txtStayvane = BT_TEXT("Stayvane");
// Where the settings' own items are.
TEXT_TABLE locSonar = BT_TEXT("Sonar");
TEXT_TABLE loc360 = BT_TEXT("360 Sonar Settings");
TEXT_TABLE locChart = BT_TEXT("Chart");
TEXT_TABLE locNav = BT_TEXT("Nav");
TEXT_TABLE locVuruzave = BT_TEXT("Vuruzave");
TEXT_TABLE locRadar = BT_TEXT("Radar");

// Declared ahead because the action tables below hold their addresses.
void vToggleRecording(void);
void vChartDeclutter(void);
void vStayvane(void);

// The kind of feedback an entry gives: MENU opens the setting's menu, BOX shows a message box
// while the menu stays undisplayed, NONE shows nothing.
constexpr VISUAL_CONFIRMATION_TYPE MENU = VISUAL_CONF_MENU;
constexpr VISUAL_CONFIRMATION_TYPE BOX = VISUAL_CONF_MESSAGEBOX;
constexpr VISUAL_CONFIRMATION_TYPE NONE = VISUAL_CONF_NONE;
// A setting has no function: its value is changed by cursor steps sent to the menu. A list other
// than 0 makes vPrepareMenu call T_BTREMOTE_vAddUnhandledMenu with the entry.
#define SETTING(key, conf, name, loc, list) {FALSE, nullptr, FCID(key), conf, &name, loc, list}
// An action runs fn instead of stepping a menu. Its key may be 0 when no stored value belongs to
// it.
#define ACTION(fn, key, conf, name, loc, list) {TRUE, fn, key, conf, &name, loc, list}

// The stored option is the index into this table, and the row count of SK12 in T_BTREMOTE_aGroups
// is its length, 5. Reordering entries changes what a saved option does; adding one needs a
// matching row in the group.
const REMOTE_KEY_ACTION s_KeyActionSonar2D_PlusMinus[] = {
    SETTING("SSS2", MENU, txtSensitivity, nullptr, 0),
    SETTING("SSSP", MENU, txtChartSpeed, nullptr, 13),
    SETTING("SSCL", MENU, txtSurfaceClutter, &locSonar, 0),
    SETTING("SSMD", MENU, txtLowerRange, nullptr, 0),
    SETTING("YSNF", MENU, txtNoiseFilter, &locSonar, 8),
};
// Serves both the short press (SK13) and the hold (SK14) of the menu key, so both groups have 7
// rows. The other views' menu tables are shared in the same way.
const REMOTE_KEY_ACTION s_KeyActionSonar2D_Menu[] = {
    SETTING("SSSV", BOX, txtBeamSelect, &locSonar, 0),
    ACTION(vToggleRecording, FCID("CSRE"), BOX, txtSonarRecording, nullptr, 1),
    SETTING("SSRW", BOX, txtRtsWindow, &locSonar, 0),
    SETTING("STVG", BOX, txtFlarix, &locSonar, 0),
    SETTING("SSEN", BOX, txtSonar, nullptr, 1),
    SETTING("SSPL", BOX, txtSonarColors, &locSonar, 0),
    SETTING("SSFI", BOX, txtFishId, &locSonar, 0),
};
const REMOTE_KEY_ACTION s_KeyActionSonarKV_PlusMinus[] = {
    SETTING("SDSS", MENU, txtDownSensitivity, nullptr, 0),
    SETTING("SSSP", MENU, txtChartSpeed, nullptr, 13),
    SETTING("SDSN", MENU, txtContrast, nullptr, 5),
    SETTING("SDSL", MENU, txtSharpness, nullptr, 6),
    SETTING("SSMD", MENU, txtLowerRange, nullptr, 0),
    SETTING("YSNF", MENU, txtNoiseFilter, &locSonar, 8),
};
const REMOTE_KEY_ACTION s_KeyActionSonarKV_Menu[] = {
    SETTING("YSSF", BOX, txtImagingFrequency, &locSonar, 12),
    SETTING("SDSC", BOX, txtImagingColors, nullptr, 11),
    ACTION(vToggleRecording, FCID("CSRE"), BOX, txtSonarRecording, nullptr, 1),
    SETTING("SSEN", BOX, txtSonar, nullptr, 1),
};
const REMOTE_KEY_ACTION s_KeyActionSonarFV_PlusMinus[] = {
    SETTING("SSSS", MENU, txtFvSensitivity, nullptr, 0),
    SETTING("SSSP", MENU, txtChartSpeed, nullptr, 13),
    SETTING("SSSN", MENU, txtContrast, nullptr, 5),
    SETTING("SSSL", MENU, txtSharpness, nullptr, 6),
    SETTING("SSSR", MENU, txtFvRange, nullptr, 0),
    SETTING("YSNF", MENU, txtNoiseFilter, &locSonar, 8),
};
const REMOTE_KEY_ACTION s_KeyActionSonarFV_Menu[] = {
    SETTING("SITM", BOX, txtContourMode, nullptr, 7),
    SETTING("SSWV", BOX, txtFvSide, nullptr, 10),
    SETTING("SSSC", BOX, txtFvColors, nullptr, 0),
    ACTION(vToggleRecording, FCID("CSRE"), BOX, txtSonarRecording, nullptr, 1),
    SETTING("SSEN", BOX, txtSonar, nullptr, 1),
};
// The last entry has key 0 and NONE: zooming sends keys to another task and opens no menu.
const REMOTE_KEY_ACTION s_KeyActionSonar360_PlusMinus[] = {
    SETTING("SMSS", MENU, txt360Sensitivity, nullptr, 0),
    SETTING("YSPS", MENU, txt360Speed, nullptr, 0),
    SETTING("SMSN", MENU, txtContrast, nullptr, 5),
    SETTING("YASR", MENU, txtRange, nullptr, 4),
    SETTING("YSNF", MENU, txtNoiseFilter, &locSonar, 8),
    ACTION(T_BTREMOTE_vSonarZoom, 0, NONE, txtZoom, nullptr, 0),
};
const REMOTE_KEY_ACTION s_KeyActionSonar360_Menu[] = {
    ACTION(T_BTREMOTE_v360DeployRetract, KEY_YMSS, BOX, txtDeployRetract, nullptr, 2),
    SETTING("SMTM", BOX, txtContourMode, nullptr, 7),
    SETTING("SSPO", BOX, txtDisplay, nullptr, 14),
    SETTING("SMSC", BOX, txt360Color, &loc360, 0),
};
const REMOTE_KEY_ACTION s_KeyActionChartNav_PlusMinus[] = {
    ACTION(T_BTREMOTE_vChartZoom, 0, NONE, txtZoom, &locChart, 0),
    SETTING("SNCR", MENU, txtCastingRings, &locNav, 0),
    SETTING("SCSD", MENU, txtShadedDepth, &locChart, 0),
};
const REMOTE_KEY_ACTION s_KeyActionChartNav_Menu[] = {
    SETTING("SCDL", BOX, txtChartDetailLevel, &locChart, 0),
    ACTION(vChartDeclutter, 0, BOX, txtChartDeclutter, nullptr, 0),
    SETTING("SCOR", BOX, txtChartOrientation, &locNav, 0),
    SETTING("SPCO", BOX, txtChartAerialOverlay, &locVuruzave, 3),
    SETTING("SNWP", BOX, txtWaypointProximity, &locNav, 9),
};
const REMOTE_KEY_ACTION s_KeyActionChartQuellmar_PlusMinus[] = {
    ACTION(T_BTREMOTE_vChartZoom, 0, NONE, txtZoom, &locChart, 0),
    SETTING("SNCR", MENU, txtCastingRings, &locNav, 0),
    SETTING("SCDC", MENU, txtDepthColors, &locChart, 0),
    SETTING("SCHZ", MENU, txtShallowWater, &locChart, 0),
    SETTING("SCHD", MENU, txtDepthHighlight, &locChart, 0),
};
const REMOTE_KEY_ACTION s_KeyActionChartQuellmar_Menu[] = {
    SETTING("SVOS", BOX, txtVesselOffset, &locChart, 1),
    SETTING("SCOR", BOX, txtChartOrientation, &locNav, 0),
    SETTING("SNWP", BOX, txtWaypointProximity, &locNav, 9),
};
// The first entry is the one whose direction T_BTREMOTE_vKeyPlusMinus reverses, recognised by its
// key CRRG.
const REMOTE_KEY_ACTION s_KeyActionRadar_PlusMinus[] = {
    SETTING("CRRG", BOX, txtRange, nullptr, 0),
    SETTING("CRGN", MENU, txtGain, nullptr, 0),
    SETTING("CRSC", MENU, txtStc, nullptr, 0),
    SETTING("SRFC", MENU, txtFtc, nullptr, 0),
};
const REMOTE_KEY_ACTION s_KeyActionRadar_Menu[] = {
    ACTION(T_BTREMOTE_vRadarTransmission, KEY_CRXM, BOX, txtTransmit, nullptr, 1),
    ACTION(T_BTREMOTE_vRadarTimedTransmission, KEY_CRXT, BOX, txtTimedTransmit, nullptr, 1),
    SETTING("SRIR", BOX, txtInterference, &locRadar, 0),
    SETTING("SRRC", BOX, txtRadarColors, &locRadar, 0),
    SETTING("SRRR", BOX, txtRangeRings, &locRadar, 0),
};
// One table for all views, chosen by SK01. Entries with NONE get no confirmation timer in
// T_BTREMOTE_vKeyMark.
const REMOTE_KEY_ACTION s_KeyAction_MarkHold[] = {
    ACTION(T_BTREMOTE_vPowerOff, 0, NONE, txtPowerOff, nullptr, 0),
    ACTION(T_BTREMOTE_vMOB, 0, NONE, txtMob, nullptr, 0),
    ACTION(T_BTREMOTE_v360DeployRetract, KEY_YMSS, BOX, txt360DeployRetract, nullptr, 2),
    ACTION(vStayvane, 0, NONE, txtStayvane, nullptr, 0),
    SETTING("SSEN", BOX, txtSonar, nullptr, 1),
};
#undef SETTING
#undef ACTION

// Takes the array by reference, so the length follows the table, and passing a plain pointer does
// not compile.
template <typename T, size_t N>
constexpr U32 count(const T (&)[N])
{
    return (U32)N;
}

// Pairs each table with its length, so that a stored option can be checked before it is used as an
// index.
struct ACTION_TABLES {
    const REMOTE_KEY_ACTION* pPlusMinus;
    U32 u32PlusMinus;
    const REMOTE_KEY_ACTION* pMenu;
    U32 u32Menu;
};
// Indexed by REMOTE_KEY_VIEW, so the rows must stand in the order of that enumeration.
const ACTION_TABLES s_aTables[REMOTE_VIEW_COUNT] = {
    {s_KeyActionSonar2D_PlusMinus, count(s_KeyActionSonar2D_PlusMinus), s_KeyActionSonar2D_Menu,
     count(s_KeyActionSonar2D_Menu)},
    {s_KeyActionSonarKV_PlusMinus, count(s_KeyActionSonarKV_PlusMinus), s_KeyActionSonarKV_Menu,
     count(s_KeyActionSonarKV_Menu)},
    {s_KeyActionSonarFV_PlusMinus, count(s_KeyActionSonarFV_PlusMinus), s_KeyActionSonarFV_Menu,
     count(s_KeyActionSonarFV_Menu)},
    {s_KeyActionSonar360_PlusMinus, count(s_KeyActionSonar360_PlusMinus), s_KeyActionSonar360_Menu,
     count(s_KeyActionSonar360_Menu)},
    {s_KeyActionChartNav_PlusMinus, count(s_KeyActionChartNav_PlusMinus), s_KeyActionChartNav_Menu,
     count(s_KeyActionChartNav_Menu)},
    {s_KeyActionChartQuellmar_PlusMinus, count(s_KeyActionChartQuellmar_PlusMinus), s_KeyActionChartQuellmar_Menu,
     count(s_KeyActionChartQuellmar_Menu)},
    {s_KeyActionRadar_PlusMinus, count(s_KeyActionRadar_PlusMinus), s_KeyActionRadar_Menu,
     count(s_KeyActionRadar_Menu)},
};

// Statics -------------------------------------------------------------------

void* pKernelAllocate(void) { return L_TIMER_Allocate(); }
void vKernelStart(void* p, TICKS tStart, TICKS tRecur, SEMA s)
{
    L_TIMER_Start(static_cast<TIMER_INFO*>(p), tStart, tRecur, s);
}
// Stopped before it is given back, so that a released timer cannot still signal its semaphore.
void vKernelRelease(void* p)
{
    L_TIMER_Stop(static_cast<TIMER_INFO*>(p));
    L_TIMER_Release(static_cast<TIMER_INFO*>(p));
}
constexpr BTREMOTE_TIMERS TIMERS_REAL = {pKernelAllocate, vKernelStart, vKernelRelease};
// The timer calls go through this table, so T_BTREMOTE_vInstallTimers can replace the kernel's
// timers without a change to the task's logic.
BTREMOTE_TIMERS s_timers = TIMERS_REAL;

// The key now held, or NONE. After the button timer has acted on a hold it is
// REMOTE_KEY_WAITING_FOR_RELEASE, which blocks new presses and makes the release do nothing but
// reset it.
S32 s_eKey = REMOTE_KEY_NONE;
// The key pressed last, kept after its release, so that the next press can tell whether an open
// confirmation belongs to the same key.
S32 s_eLastKey = REMOTE_KEY_NONE;
U32 s_u32KeyPressTimestamp = 0;
// Whether the last press of MARK, MENU or DATA BOX was a hold. Short press and hold can stand for
// different options, so a change between them clears the confirmation.
BOOLEAN s_bLastKeyPressAndHold = FALSE;
// Set when both view keys are down together; further presses are then ignored until a release
// arrives.
BOOLEAN s_bDoubleKeyPress = FALSE;
S32 s_eDongleOpMode = DONGLE_OP_MODE_NOT_PRESENT;
// In seconds, with 0 for none. Set by each mail from the dongle and reset to 0 once the loss has
// been noted.
U32 s_u32LastBluetoothRemoteHB = 0;
// Read by the view task as it draws the data bar.
std::atomic<U32> s_u32BatteryStatus{0};
// The checksum the dongle reported for the last message; an ACK must carry the same value to clear
// the record.
U8 s_u8LastMessageChecksum = 0;
// Type and value of the last message sent, kept so that the ACK timer can send it again.
U32 s_eLastMsgType = 0;
U8 s_u8LastValue = 0;
BOOLEAN s_bSyncMessage = FALSE;
BOOLEAN s_bDataBarDisplayOn = FALSE;
std::atomic<U32> s_u32DataBarPage{1}; // read by the view task too
S32 s_eCurrentView = 0;
// The name of the setting whose menu serves as confirmation; s_bMenuActive tells whether that menu
// is already open.
const TEXT_TABLE* s_pMenuString = nullptr;
BOOLEAN s_bMenuActive = FALSE;
CONF_MSG_BOX* s_pMessageBox = nullptr; // set and freed under s_boxLock
std::mutex s_boxLock;
const TEXT_TABLE* s_pMessageBoxString = nullptr;
U32 s_u32ChartSelect = 0;
// 0 takes the deploy items out of the options; 1 makes the key deploy and 2 makes it retract.
U32 s_u32Deployed = 0;
// Set by the first nonzero SIUF and kept when the key later goes back to 0, so the options do not
// vanish with the connection. T_BTREMOTE_vSetDefaults reads it afresh.
BOOLEAN s_bStevrinEverConnected = FALSE;
BOOLEAN s_bRadarTransmitting = FALSE;
BOOLEAN s_bRadarTimedTransmitting = FALSE;
BOOLEAN s_bVuruzaveCardEnabled = FALSE;
// The value of YST2, or that of YST3 when YST2 is 0.
U32 s_u32CurrentKVTransducer = 0;
// The chosen option for each view and column. The mark-hold column has the same value in each row,
// because that choice does not depend on the view.
U32 s_u32ViewKeyDefs[REMOTE_VIEW_COUNT][14] = {};
// A null handle means that the timer may be started. For the heartbeat timer it also means that
// the set-up after the dongle's first contact is still to be done.
void* s_pButtonTimer = nullptr;
void* s_pAckTimer = nullptr;
void* s_pHbTimer = nullptr;
void* s_pConfTimer = nullptr;

// The selection map; the menu task's check boxes read and write it.
std::mutex s_mapLock;
// One row per check box. The groups lie end to end: SK12 has rows 0 to 4, SK13 rows 5 to 11, and
// so on to SK74, which ends at row 100; SK01 follows with 101 to 105. A row number is the context
// that T_BTREMOTE_bSelect takes.
REMOTE_MENU_MAP s_RemoteMenuMap[BT_MENU_COUNT] = {};

// Static functions ----------------------------------------------------------

U32 u32Fetch(FOURCHARID k)
{
    // The fetch result is ignored; callers take 0 as off or absent.
    U32 u32 = 0;
    H_DATABASE_bFetchU32(k, &u32, nullptr, nullptr);
    return u32;
}

// A mailbox published under the key, when the key exists and is valid.
bool bMailboxOf(FOURCHARID k, MBOX* pmbox)
{
    U32 u32 = 0;
    BOOLEAN bValid = FALSE;
    // The caller's variable stays untouched unless the key exists and is valid, so the result must
    // be tested first.
    if (!H_DATABASE_bFetchU32(k, &u32, &bValid, nullptr) || !bValid)
        return false;
    *pmbox = (MBOX)u32;
    return true;
}

void vWriteU32(FOURCHARID k, U32 u32, U32 u32Priority)
{
    H_DATABASE_bUpdateEverythingU32(k, u32, u32Priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

U32 u32NowSeconds(void) { return (U32)(L_CLOCK_qwGetTimeInMillis() / 1000); }

// Without memory, or when the receiver cannot take the mail, the key is dropped and the caller is
// not told.
void vSendKey(MBOX mbox, U32 u32Key, KEY_STATE state, CURSOR_POSITION cursor)
{
    auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_KEY_CHANGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = u32Key;
    m->state = state;
    m->count = 1;
    m->cursor = cursor;
    if (L_MBOX_Send(mbox, &m->header.msghdr, KEY_MAIL_PRIORITY_BT, 0) != 0)
        H_MEMORY_vFree(m);
}

void vSendToDongle(U32 eMsgType, U8 u8Value)
{
    // Recorded before the allocation, so that a later resend has the message even if this attempt
    // does not get out.
    s_eLastMsgType = eMsgType;
    s_u8LastValue = u8Value;
    auto* m = static_cast<MSG_BLUETOOTH_REMOTE_TX*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_BLUETOOTH_REMOTE_TX)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_TX;
    m->u32MsgType = eMsgType;
    m->u8Value = u8Value;
    if (L_MBOX_Send(BTREMOTE_NMEA_MAILBOX, &m->Header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
}

void vRequestStatus(void) { vSendToDongle(BLUETOOTH_TYPE_STATUS, (U8)REMOTE_STATUS_TYPE_OP_MODE); }

// The data bar and the pairing message cover the view: they take the keys
// above the view's own (a view holds its cursor, zoom and EXIT keys), so a
// key closes them instead of acting unseen underneath. Menus, dialogs and
// alarms still come first.
void vGrabKeypad(void)
{
    // Two registrations, because the cursor key needs its own cursor value and different flags
    // from the rest.
    U_KEYBOARD_bRegisterKeys(BTREMOTE_MAILBOX, KEYS_EXCEPT_POWER_AND_CURSOR, KEY_DOWN, FALSE, FALSE,
                             NOT_CURSOR_KEY, REGISTER_POP_UP);
    U_KEYBOARD_bRegisterKeys(BTREMOTE_MAILBOX, KEY_MASK_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4,
                             REGISTER_POP_UP);
}

// 0xFFFE covers both masks registered by vGrabKeypad, so one call undoes them.
void vReleaseKeypad(void) { U_KEYBOARD_bUnregisterKeys(BTREMOTE_MAILBOX, KEYS_ALL_BUT_POWER); }

// The flag is reset as well, since vHandleDongleConnected and the EXIT key use it to decide
// whether there is a message to remove.
void vRemoveSyncMessage(void)
{
    U_VIEW_bUnRegisterLayer(INFO_BT_CONF_LAYER);
    vReleaseKeypad();
    s_bSyncMessage = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Null tells vNewData that the key is not an option group but one of the states it handles one by
// one.
const REMOTE_SETTING_GROUP* pGroupOf(FOURCHARID fcid)
{
    for (const REMOTE_SETTING_GROUP& g : T_BTREMOTE_aGroups)
        if (g.fcid == fcid)
            return &g;
    return nullptr;
}

// Selects the group's row for the value and writes the key back; a value
// outside the group falls back to the group's default. Returns the value
// in effect.
U32 u32SelectInGroup(const REMOTE_SETTING_GROUP& g, U32 u32Value)
{
    // SK23 has 4 rows from 25 and default 1: a stored 2 selects row 27, while a stored 9 becomes 1
    // and selects row 26.
    if (u32Value >= g.u32Rows)
        u32Value = g.u32Default;
    T_BTREMOTE_bSelect(g.u32FirstRow + u32Value);
    return u32Value;
}

// The steps run once, however often HELLO or a status arrives: the heartbeat timer stays allocated
// until shutdown. It is started first, so its handle already marks the work as done when the other
// steps run.
void vHeartbeatStep(void)
{
    if (s_pHbTimer != nullptr)
        return;
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_HB);
    T_BTREMOTE_vSetupAccessoryMenu();
    vRequestStatus();
}

// IBTD says that the dongle answers, IBTR that a remote is linked. The normal mode sets both;
// modes from FACTORY to IDLE set IBTR to 0; other modes leave IBTR as it was.
void vHandleDongleConnected(S32 eMode)
{
    if (eMode == DONGLE_OP_MODE_NORMAL) {
        vWriteU32(KEY_IBTR, 1, P_NORMAL);
        if (s_bSyncMessage)
            vRemoveSyncMessage();
        else {
            vReleaseKeypad();
            s_bSyncMessage = FALSE;
        }
    } else if (eMode >= DONGLE_OP_MODE_FACTORY && eMode <= DONGLE_OP_MODE_IDLE) {
        vWriteU32(KEY_IBTR, 0, P_NORMAL);
    }
    vWriteU32(KEY_IBTD, 1, P_NORMAL);
    vHeartbeatStep();
    s_bDoubleKeyPress = FALSE;
}

void vCloseDataBarIfOn(void)
{
    if (s_bDataBarDisplayOn)
        T_BTREMOTE_vClearDataBar();
}

// Takes '0' to '9' and capital 'A' to 'F': 'A' is 65, and 65 - 55 = 10. Other characters are not
// rejected.
U32 u32HexDigit(U8 c) { return c <= '9' ? (U32)(c - '0') : (U32)(c - 55); }

// Works from s_eKey, so both callers, vRelease and the button timer, must call it before they
// change that variable.
void vPressAndHold(void)
{
    const REMOTE_KEY_VIEW v = T_BTREMOTE_eActiveView();
    switch (s_eKey) {
    case REMOTE_KEY_MENU:
        if (v != REMOTE_VIEW_INVALID)
            T_BTREMOTE_vKeyMenu(v, s_u32ViewKeyDefs[v][COLUMN_MENU_HOLD]);
        break;
    case REMOTE_KEY_DATA_BOX:
        // A hold flips between pages 1 and 2, but just while the bar is shown; opening and closing
        // it belongs to the short press.
        if (s_bDataBarDisplayOn) {
            s_u32DataBarPage.store(s_u32DataBarPage.load() == 1 ? 2 : 1);
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
        }
        break;
    case REMOTE_KEY_MARK:
        // Row 0 stands for all views, because T_BTREMOTE_vSetSelected writes this column to each
        // row.
        T_BTREMOTE_vKeyMark(s_u32ViewKeyDefs[0][COLUMN_MARK_HOLD]);
        break;
    default:
        break;
    }
}

void vSendViewKey(U32 u32Mask)
{
    MBOX mbox = 0;
    // The published key serves as the sign that the view task is ready; the mail itself goes to
    // the fixed view-key mailbox.
    if (bMailboxOf(KEY_TVUE, &mbox))
        vSendKey(BTREMOTE_VIEWKEY_MAILBOX, u32Mask, KEY_DOWN, CURSOR_UP);
}

void vPress(S32 k, U32 u32Timestamp)
{
    // VIEW1 held and then VIEW2 pressed, or the reverse, counts as a double press: no key is held
    // afterwards, and the second key's own action is not run.
    if ((s_eKey == REMOTE_KEY_VIEW1 && k == REMOTE_KEY_VIEW2) || (s_eKey == REMOTE_KEY_VIEW2 && k == REMOTE_KEY_VIEW1)) {
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        s_eKey = REMOTE_KEY_NONE;
        s_bDoubleKeyPress = TRUE;
        return;
    }
    // One key at a time: a second press is ignored until the first is released, also while a hold
    // that has been acted on waits for its release.
    if (s_bDoubleKeyPress || s_eKey != REMOTE_KEY_NONE)
        return;
    s_eKey = k;
    if (s_eLastKey != REMOTE_KEY_NONE && !(k == s_eLastKey && k != REMOTE_KEY_MINUS))
        T_BTREMOTE_vClearVisualConfirmation();
    // Set after the clear above, which resets it to NONE.
    s_eLastKey = k;
    s_u32KeyPressTimestamp = u32Timestamp;
    switch (k) {
    case REMOTE_KEY_MARK:
    case REMOTE_KEY_MENU:
        // The bar closes before the key acts. The DATA BOX case below leaves it open, because its
        // release or hold still has to toggle the bar or change its page.
        vCloseDataBarIfOn();
        // MARK and MENU do nothing more at the press: until the release or the timer it is open
        // whether this is a short press or a hold.
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_BUTTON);
        break;
    case REMOTE_KEY_MINUS:
    case REMOTE_KEY_PLUS:
        vCloseDataBarIfOn();
        // Acts at the press and again at the release, so the menu gets a key down and a key up and
        // sees how long the key is held.
        T_BTREMOTE_vKeyPlusMinus(REMOTE_KEY_PRESS);
        break;
    case REMOTE_KEY_DATA_BOX:
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_BUTTON);
        break;
    case REMOTE_KEY_VIEW1:
    case REMOTE_KEY_VIEW2:
        vCloseDataBarIfOn();
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        vSendViewKey(k == REMOTE_KEY_VIEW1 ? KEY_MASK_EXIT : KEY_MASK_VIEW);
        break;
    default:
        break;
    }
}

// If the button timer has already acted, s_eKey is WAITING_FOR_RELEASE and none of the cases
// matches, so nothing but the reset at the end happens.
void vRelease(U32 u32Timestamp)
{
    s_bDoubleKeyPress = FALSE;
    switch (s_eKey) {
    case REMOTE_KEY_MARK:
    case REMOTE_KEY_MENU:
    case REMOTE_KEY_DATA_BOX: {
        // Cancelled first, so that the same press is not handled a second time as a hold.
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        // Press at 5000 and release at 5400 gives 400, a short press; release at 6200 gives 1200,
        // a hold. The unsigned difference also stays right when the time stamp wraps past 0
        // between the two.
        const U32 d = u32Timestamp - s_u32KeyPressTimestamp;
        const BOOLEAN bHold = d > BUTTON_HOLD_MS;
        // Must come before the action, which opens a new confirmation that this call would
        // otherwise remove.
        if (bHold != s_bLastKeyPressAndHold)
            T_BTREMOTE_vClearVisualConfirmation();
        s_bLastKeyPressAndHold = bHold;
        if (bHold) {
            vPressAndHold();
            break;
        }
        if (s_eKey == REMOTE_KEY_MENU) {
            // The view is looked up at the release, so the option of the window active at that
            // moment is used.
            const REMOTE_KEY_VIEW v = T_BTREMOTE_eActiveView();
            if (v != REMOTE_VIEW_INVALID)
                T_BTREMOTE_vKeyMenu(v, s_u32ViewKeyDefs[v][COLUMN_MENU]);
        } else if (s_eKey == REMOTE_KEY_DATA_BOX) {
            T_BTREMOTE_vToggleDataBar();
        } else {
            T_ACC_UPCALLS_vMark();
        }
        break;
    }
    case REMOTE_KEY_MINUS:
    case REMOTE_KEY_PLUS:
        T_BTREMOTE_vKeyPlusMinus(REMOTE_KEY_RELEASE);
        break;
    default:
        break;
    }
    // Reached for both short presses and holds, as the break above leaves just the switch. Without
    // it the next press would be ignored.
    s_eKey = REMOTE_KEY_NONE;
}

void vRemoteMail(const GENERIC_MESSAGE* g)
{
    const U32 u32Now = u32NowSeconds();
    // Any mail from the dongle counts as a sign of life, not just the heartbeat, so this comes
    // before the type is looked at.
    s_u32LastBluetoothRemoteHB = u32Now != 0 ? u32Now : 1; // 0 stands for none
    // The first mail of any type takes the dongle from not present to idle and runs the connection
    // steps, even if no status has arrived yet.
    if (s_eDongleOpMode == DONGLE_OP_MODE_NOT_PRESENT) {
        s_eDongleOpMode = DONGLE_OP_MODE_IDLE;
        vHandleDongleConnected(s_eDongleOpMode);
    }
    const auto eType = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_GENERIC*>(g)->eMsgtype;
    switch (eType) {
    case BLUETOOTH_TYPE_BUTTON: {
        const auto* b = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_BUTTON*>(g);
        // Buttons are numbered from 1 in the mail and from 0 in the key constants, hence the - 1
        // below. The unsigned cast lets the upper limit catch negative values too.
        const U32 u32Button = (U32)b->eRemoteKey;
        if (u32Button < 1 || u32Button > (U32)REMOTE_KEY_COUNT)
            return;
        if (b->eRemoteKeyState == REMOTE_KEY_PRESS)
            vPress((S32)u32Button - 1, b->u32Timestamp);
        else if (b->eRemoteKeyState == REMOTE_KEY_RELEASE)
            vRelease(b->u32Timestamp);
        return;
    }
    case BLUETOOTH_TYPE_STATUS: {
        const auto* s = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_STATUS*>(g);
        if (s->eStatusType != REMOTE_STATUS_TYPE_OP_MODE)
            return;
        // Two hex characters make one byte: '0' and '3' give 3, '1' and 'A' give 26.
        s_eDongleOpMode = (U8)(16 * u32HexDigit(s->au8Status[0]) + u32HexDigit(s->au8Status[1]));
        vHandleDongleConnected(s_eDongleOpMode);
        return;
    }
    case BLUETOOTH_TYPE_ACK: {
        const U8 u8 = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_GENERIC*>(g)->u8Value;
        // An ACK for another message leaves the record alone; the timer is cancelled either way,
        // which also allows it to be started again.
        if (u8 == s_u8LastMessageChecksum) {
            s_u8LastMessageChecksum = 0;
            s_eLastMsgType = 0;
            s_u8LastValue = 0;
        }
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_ACK);
        return;
    }
    case BLUETOOTH_TYPE_HB:
        s_u32BatteryStatus = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_GENERIC*>(g)->u8Value;
        return;
    case BLUETOOTH_TYPE_HELLO:
        vHeartbeatStep();
        return;
    case BLUETOOTH_TYPE_CHECKSUM:
        s_u8LastMessageChecksum = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_GENERIC*>(g)->u8Value;
        // The wait for the ACK starts when the dongle reports the checksum, not when the message
        // is sent.
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_ACK);
        return;
    default:
        return;
    }
}

// Differs from T_BTREMOTE_vClearDataBar in not asking for a redraw: vNewData clears the
// confirmation right after it, and that signals the view task.
void vCloseDataBarForView(void)
{
    if (!s_bDataBarDisplayOn)
        return;
    s_bDataBarDisplayOn = FALSE;
    U_VIEW_bUnRegisterLayer(INFO_BT_REMOTE_LAYER);
    vReleaseKeypad();
}

void vNewTransducer(FOURCHARID k, U32 u32Value)
{
    U32 t = u32Value;
    // A 0 on one key falls back to the other, so the menus are not rebuilt while the other key
    // still gives the same transducer.
    if (t == 0)
        t = u32Fetch(k == KEY_YST2 ? KEY_YST3 : KEY_YST2);
    if (t == s_u32CurrentKVTransducer)
        return;
    // The old menu is removed while the cached value is still the old one, since the menu
    // conditions read the cache. Changing the value first could leave items behind.
    T_BTREMOTE_vSetupSonarKVMenu(FALSE);
    s_u32CurrentKVTransducer = t;
    T_BTREMOTE_vSetupSonarKVMenu(TRUE);
}

void vNewData(const MESSAGE_NEW_DATA* d)
{
    const FOURCHARID k = d->FourCharId;
    const U32 v = d->dbValue.u32Val;
    // Option keys are dealt with first, since one rule covers them all; the chain below handles
    // the single keys.
    if (const REMOTE_SETTING_GROUP* g = pGroupOf(k)) {
        if (v >= g->u32Rows) {
            // Someone stored an option the table does not have.
            u32SelectInGroup(*g, v);
            return;
        }
        // A writer other than the check boxes (a factory reset, a restored
        // profile) moves the check mark too.
        {
            std::lock_guard<std::mutex> lock(s_mapLock);
            // Marks one row and unmarks the rest, so that a group has exactly one selected row.
            for (U32 i = 0; i < g->u32Rows; ++i)
                s_RemoteMenuMap[g->u32FirstRow + i].bIsSelected = i == v;
        }
        T_BTREMOTE_vSetSelected(k, v);
        return;
    }
    if (k == KEY_CVEW) {
        // What the old view showed goes before the new view number is stored. With the last key
        // forgotten, the first press in the new view starts afresh.
        vCloseDataBarForView();
        T_BTREMOTE_vClearVisualConfirmation();
        s_eLastKey = REMOTE_KEY_NONE;
        s_eCurrentView = (S32)v;
    } else if (k == KEY_SCSL) {
        s_u32ChartSelect = v;
    } else if (k == KEY_YMSS) {
        // The options depend on whether the value is 0, so a change from 1 to 2 just updates the
        // cache, and the menu is rebuilt when 0 is involved.
        if (s_u32Deployed == 0 || v == 0) {
            T_BTREMOTE_vSetupOptionsMenu(FALSE);
            s_u32Deployed = v;
            T_BTREMOTE_vSetupOptionsMenu(TRUE);
        } else {
            s_u32Deployed = v;
        }
    } else if (k == KEY_SIUF) {
        if (v != 0 && !s_bStevrinEverConnected) {
            T_BTREMOTE_vSetupOptionsMenu(FALSE);
            s_bStevrinEverConnected = TRUE;
            T_BTREMOTE_vSetupOptionsMenu(TRUE);
        }
    } else if (k == KEY_CRXM) {
        s_bRadarTransmitting = v != 0;
    } else if (k == KEY_CRXT) {
        s_bRadarTimedTransmitting = v != 0;
    } else if (k == KEY_IPEN) {
        // Before the menus exist there is nothing to remove, so the cache alone is updated and a
        // later set-up finds the new value.
        if (T_BTREMOTE_bMenusSetUp()) {
            T_BTREMOTE_vSetupChartOrvaneMenu(FALSE);
            s_bVuruzaveCardEnabled = v != 0;
            T_BTREMOTE_vSetupChartOrvaneMenu(TRUE);
        } else {
            s_bVuruzaveCardEnabled = v != 0;
        }
    } else if (k == KEY_CSD0 || k == KEY_CSD1) {
        // Nothing is cached for the card keys: bLakeChartInUse asks about the slots each time, so
        // the menu is simply rebuilt.
        if (T_BTREMOTE_bMenusSetUp()) {
            T_BTREMOTE_vSetupChartQuellmarMenu(FALSE);
            T_BTREMOTE_vSetupChartQuellmarMenu(TRUE);
        }
    } else if (k == KEY_YST2 || k == KEY_YST3) {
        vNewTransducer(k, v);
    }
}

void vKeypadKey(const MSG_KEY_CHANGE* m)
{
    // Each grabbed key closes the data bar, whereas the pairing message goes with EXIT alone.
    vCloseDataBarIfOn();
    if (m->key == KEY_MASK_EXIT && s_bSyncMessage)
        vRemoveSyncMessage();
}

// Returns the address of the handle, not the handle, so that starting and cancelling can fill and
// empty it. Null for a semaphore that has no timer here.
void** ppTimerOf(SEMA s)
{
    switch (s) {
    case SEMA_TIMER_BT_BUTTON: return &s_pButtonTimer;
    case SEMA_TIMER_BT_ACK: return &s_pAckTimer;
    case SEMA_TIMER_BT_HB: return &s_pHbTimer;
    case SEMA_TIMER_BT_CONF: return &s_pConfTimer;
    default: return nullptr;
    }
}

// Opens the setting's single centred menu, displayed or only prepared.
void vPrepareMenu(const REMOTE_KEY_ACTION* a, BOOLEAN bDisplay, BOOLEAN bLoop)
{
    // The location may be null; T_BTREMOTE_pMenuName hands null through.
    if (a->u32AddMenuIndex != 0)
        T_BTREMOTE_vAddUnhandledMenu(a, bDisplay, bLoop);
    else
        U_MENU_vActivateSingleCenteredMenu(T_BTREMOTE_pMenuName(a->pString), s_eCurrentView, bDisplay, bLoop,
                                           T_BTREMOTE_pMenuName(a->pLocationMenuString));
}

void vOpenConfirmation(const REMOTE_KEY_ACTION* a, BOOLEAN bLoop)
{
    // Opened once per confirmation: later presses of the same key find s_bMenuActive set and just
    // send steps to the open menu.
    if (s_pMenuString != nullptr && !s_bMenuActive) {
        vPrepareMenu(a, TRUE, bLoop);
        s_bMenuActive = TRUE;
        return;
    }
    // With a box already up the menu behind it is prepared as well, so there is nothing left to do
    // but step it.
    if (s_pMessageBoxString == nullptr || s_pMessageBox != nullptr)
        return;
    // Prepared without being displayed: the cursor steps still need a menu to act on, while the
    // user sees the box with its value.
    vPrepareMenu(a, FALSE, bLoop);
    auto* box = static_cast<CONF_MSG_BOX*>(H_MEMORY_pvMallocNoWait(sizeof(CONF_MSG_BOX)));
    if (box == nullptr)
        return;
    memset(static_cast<void*>(box), 0, sizeof *box);
    box->pTitle = T_BTREMOTE_pMenuName(s_pMessageBoxString); // the menu item whose value it shows
    box->pTitleIcon = nullptr; // the drawer supplies the confirm icon
    {
        // Published after it is filled in, so the view task never copies a half-built box; the
        // layer that draws it is registered after that.
        std::lock_guard<std::mutex> lock(s_boxLock);
        s_pMessageBox = box;
    }
    U_VIEW_bRegisterLayer(T_BTREMOTE_vRenderMessageBox, INFO_BT_CONF_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// An entry with NONE sets neither string, and vOpenConfirmation then has nothing to show.
void vNoteConfirmation(const REMOTE_KEY_ACTION* a)
{
    if (a->eConf == VISUAL_CONF_MENU)
        s_pMenuString = a->pString;
    else if (a->eConf == VISUAL_CONF_MESSAGEBOX)
        s_pMessageBoxString = a->pString;
}

// The setting is changed as if the user had pressed the cursor key in the open menu. Nothing is
// sent until the menu task has published TMNU.
void vStep(KEY_STATE state, CURSOR_POSITION cursor)
{
    MBOX mbox = 0;
    if (bMailboxOf(KEY_TMNU, &mbox))
        vSendKey(BTREMOTE_MENU_MAILBOX, KEY_MASK_CURSOR, state, cursor);
}

void vZoom(MBOX mbox)
{
    // Relies on s_eKey still being the pressed key; anything but PLUS zooms out.
    const U32 u32Key = s_eKey == REMOTE_KEY_PLUS ? KEY_MASK_ZOOM_IN : KEY_MASK_ZOOM_OUT;
    vSendKey(mbox, u32Key, KEY_DOWN, (CURSOR_POSITION)0);
    // Down and up go out together at the press, so holding the remote's key gives one zoom step.
    vSendKey(mbox, u32Key, KEY_UP, (CURSOR_POSITION)0);
}

bool bLakeCard(U32 u32Slot) { return T_ACC_UPCALLS_bIsLakeChartCard(u32Slot) != FALSE; }

// The chart selection limits which slots count: 0 accepts a lake card in either, 2 looks at slot 0
// and 4 at slot 1. With any other selection the answer is false, even with a lake card inserted.
bool bLakeChartInUse(void)
{
    switch (s_u32ChartSelect) {
    case 0: return bLakeCard(0) || bLakeCard(1);
    case 2: return bLakeCard(0);
    case 4: return bLakeCard(1);
    default: return false;
    }
}

void vToggleRecording(void)
{
    T_ACC_UPCALLS_vToggleRecording();
}
void vChartDeclutter(void)
{
    T_ACC_UPCALLS_vChartDeclutter();
}
void vStayvane(void)
{
    T_ACC_UPCALLS_vStayvane();
}

} // namespace

// Public functions ----------------------------------------------------------

const REMOTE_SETTING_GROUP T_BTREMOTE_aGroups[BT_SETTING_KEYS] = {
    {FCID("SK01"), 101, 5, 0}, {FCID("SK12"), 0, 5, 0},  {FCID("SK13"), 5, 7, 0},   {FCID("SK14"), 12, 7, 0},
    {FCID("SK22"), 19, 6, 0},  {FCID("SK23"), 25, 4, 1}, {FCID("SK24"), 29, 4, 1},  {FCID("SK32"), 33, 6, 0},
    {FCID("SK33"), 39, 5, 0},  {FCID("SK34"), 44, 5, 0}, {FCID("SK42"), 49, 6, 0},  {FCID("SK43"), 55, 4, 0},
    {FCID("SK44"), 59, 4, 0},  {FCID("SK52"), 63, 5, 0}, {FCID("SK53"), 68, 3, 0},  {FCID("SK54"), 71, 3, 0},
    {FCID("SK62"), 74, 3, 0},  {FCID("SK63"), 77, 5, 0}, {FCID("SK64"), 82, 5, 0},  {FCID("SK72"), 87, 4, 0},
    {FCID("SK73"), 91, 5, 0},  {FCID("SK74"), 96, 5, 0},
};

// The table is copied, so the caller's need not stay alive. Null brings the kernel's timers back.
void T_BTREMOTE_vInstallTimers(const BTREMOTE_TIMERS* pTimers) { s_timers = pTimers != nullptr ? *pTimers : TIMERS_REAL; }

const REMOTE_KEY_ACTION* T_BTREMOTE_pActions(REMOTE_KEY_VIEW eView, BOOLEAN bMenu, U32* pu32Count)
{
    // Guards the table index; the invalid view ends here with a count of 0 and null.
    if (eView < 0 || eView >= REMOTE_VIEW_COUNT) {
        *pu32Count = 0;
        return nullptr;
    }
    const ACTION_TABLES& t = s_aTables[eView];
    *pu32Count = bMenu ? t.u32Menu : t.u32PlusMinus;
    return bMenu ? t.pMenu : t.pPlusMinus;
}

const REMOTE_KEY_ACTION* T_BTREMOTE_pMarkActions(U32* pu32Count)
{
    *pu32Count = count(s_KeyAction_MarkHold);
    return s_KeyAction_MarkHold;
}

void T_BTREMOTE_vStartTimer(SEMA nSema)
{
    void** pp = ppTimerOf(nSema);
    if (pp == nullptr)
        return;
    // A running timer is left alone, except the confirmation timer: each new step restarts its 2
    // s, so the display stays while the user keeps pressing.
    if (*pp != nullptr && nSema != SEMA_TIMER_BT_CONF)
        return;
    if (*pp == nullptr)
        *pp = s_timers.pfnAllocate();
    if (*pp == nullptr) {
        static const char* const apcOut[] = {
            "T_BTREMOTE_vStartTimer ACK Timer - Out of timers", "T_BTREMOTE_vStartTimer Heartbeat Timer - Out of timers",
            "T_BTREMOTE_vStartTimer Confirmation Timer - Out of timers",
            "T_BTREMOTE_vStartTimer Button Timer - Out of timers"};
        // The index relies on the four semaphores being numbered in a row in the order of these
        // texts: ACK, heartbeat, confirmation, button.
        ERROR_error(__FILE_NAME__, __LINE__, apcOut[nSema - SEMA_TIMER_BT_ACK]);
        U_RESET_vReset(FALSE, FALSE);
    }
    switch (nSema) {
    case SEMA_TIMER_BT_BUTTON: s_timers.pfnStart(*pp, BUTTON_HOLD_MS, 0, nSema); break;
    case SEMA_TIMER_BT_ACK: s_timers.pfnStart(*pp, ACK_MS, 0, nSema); break;
    // The one timer that repeats; the others run once for each start.
    case SEMA_TIMER_BT_HB: s_timers.pfnStart(*pp, HEARTBEAT_MS, HEARTBEAT_MS, nSema); break;
    default: s_timers.pfnStart(*pp, CONFIRMATION_MS, 0, nSema); break;
    }
}

// Does nothing when the timer is not allocated, so callers need not check. The handle must be
// emptied afterwards, or T_BTREMOTE_vStartTimer would take the timer as running.
void T_BTREMOTE_vCancelTimer(SEMA nSema)
{
    void** pp = ppTimerOf(nSema);
    if (pp == nullptr || *pp == nullptr)
        return;
    s_timers.pfnRelease(*pp);
    *pp = nullptr;
}

// Called for many reasons (time-out, new view, other key), often with nothing open, so each part
// is tested before it is taken down.
void T_BTREMOTE_vClearVisualConfirmation(void)
{
    T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_CONF);
    U_VIEW_bUnRegisterLayer(INFO_BT_CONF_LAYER);
    // The menu is unregistered by its name, so this must happen before the string is reset.
    if (s_pMenuString != nullptr) {
        U_MENU_vClearMenus();
        U_MENU_bUnregisterSingleCenteredMenu(s_pMenuString);
    }
    s_pMenuString = nullptr;
    s_bMenuActive = FALSE;
    if (s_pMessageBox != nullptr) {
        // A box has an undisplayed menu behind it, which must be removed too.
        U_MENU_vClearMenus();
        if (s_pMessageBoxString != nullptr)
            U_MENU_bUnregisterSingleCenteredMenu(s_pMessageBoxString);
        CONF_MSG_BOX* pBox = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_boxLock);
            // Taken out under the lock and freed after it. The view task copies the box under the
            // same lock, so it finds either a whole box or none.
            std::swap(pBox, s_pMessageBox);
        }
        H_MEMORY_vFree(pBox);
    }
    s_pMessageBoxString = nullptr;
    s_eLastKey = REMOTE_KEY_NONE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

BOOLEAN T_BTREMOTE_bIsSelected(U32 u32Context)
{
    if (u32Context >= BT_MENU_COUNT)
        return FALSE;
    std::lock_guard<std::mutex> lock(s_mapLock);
    return s_RemoteMenuMap[u32Context].bIsSelected;
}

// Called from the menu task and from this one. Row 26 belongs to SK23 at position 1, so selecting
// it unmarks rows 25 to 28, marks 26 and writes 1 to SK23. The map must have been filled by
// T_BTREMOTE_vSetDefaults.
BOOLEAN T_BTREMOTE_bSelect(U32 u32Context)
{
    if (u32Context >= BT_MENU_COUNT)
        return FALSE;
    FOURCHARID fcid = 0;
    U32 u32Position = 0;
    {
        std::lock_guard<std::mutex> lock(s_mapLock);
        // Copied out under the lock, so that the database write below can run without holding it.
        fcid = s_RemoteMenuMap[u32Context].fcid;
        u32Position = s_RemoteMenuMap[u32Context].u32MenuPosition;
        for (REMOTE_MENU_MAP& r : s_RemoteMenuMap)
            if (r.fcid == fcid)
                r.bIsSelected = FALSE;
        s_RemoteMenuMap[u32Context].bIsSelected = TRUE;
    }
    vWriteU32(fcid, u32Position, P_NORMAL);
    return TRUE;
}

void T_BTREMOTE_vSetSelected(FOURCHARID fcid, U32 u32Value)
{
    if (fcid == KEY_SK01) {
        // The mark key's choice holds for all views, so it goes into each row.
        for (auto& row : s_u32ViewKeyDefs)
            row[COLUMN_MARK_HOLD] = u32Value;
        return;
    }
    // The first character of the key is in the lowest byte. The third one picks the view and the
    // fourth the column.
    const char c0 = (char)fcid, c1 = (char)(fcid >> 8), c2 = (char)(fcid >> 16), c3 = (char)(fcid >> 24);
    if (c0 != 'S' || c1 != 'K' || c2 < '1' || c2 > '7')
        return;
    // Indexed by the digit in the key, 1 to 7; entry 0 cannot be reached because of the test
    // above. SK23 leads to the KV row and its menu column.
    static const REMOTE_KEY_VIEW aeView[8] = {REMOTE_VIEW_INVALID,    REMOTE_VIEW_SONAR_2D,  REMOTE_VIEW_SONAR_KV,
                                              REMOTE_VIEW_SONAR_FV,   REMOTE_VIEW_SONAR_360, REMOTE_VIEW_CHART_QUELLMAR,
                                              REMOTE_VIEW_CHART_NAV,  REMOTE_VIEW_RADAR};
    U32* row = s_u32ViewKeyDefs[aeView[c2 - '0']];
    switch (c3) {
    // Fills columns 1 and 2 alike; T_BTREMOTE_vKeyPlusMinus reads column 2 for both keys.
    case '2': row[1] = row[2] = u32Value; break;
    case '3': row[COLUMN_MENU] = u32Value; break;
    case '4': row[COLUMN_MENU_HOLD] = u32Value; break;
    default: break;
    }
}

void T_BTREMOTE_vSetDefaults(BOOLEAN bSetFactoryDefaults)
{
    // A factory reset writes with normal priority, the start with the priority for defaults. What
    // the store then holds is read back below.
    const U32 p = bSetFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    for (const REMOTE_SETTING_GROUP& g : T_BTREMOTE_aGroups)
        vWriteU32(g.fcid, g.u32Default, p);
    vWriteU32(KEY_SK05, 0, p);
    {
        // Must come before the selection loop: T_BTREMOTE_bSelect takes the key and position from
        // these rows.
        std::lock_guard<std::mutex> lock(s_mapLock);
        for (const REMOTE_SETTING_GROUP& g : T_BTREMOTE_aGroups)
            for (U32 i = 0; i < g.u32Rows; ++i)
                s_RemoteMenuMap[g.u32FirstRow + i] = {i, g.fcid, FALSE};
    }
    for (const REMOTE_SETTING_GROUP& g : T_BTREMOTE_aGroups) {
        // Reads the value back instead of assuming the default, and replaces one that is out of
        // range. The value in effect then goes to the view table.
        const U32 v = u32SelectInGroup(g, u32Fetch(g.fcid));
        T_BTREMOTE_vSetSelected(g.fcid, v);
    }
    // Fills the caches the key actions and menu conditions use, so they are right before the first
    // change of any key arrives.
    s_u32ChartSelect = u32Fetch(KEY_SCSL);
    s_u32Deployed = u32Fetch(KEY_YMSS);
    s_bStevrinEverConnected = u32Fetch(KEY_SIUF) != 0;
    s_bRadarTransmitting = u32Fetch(KEY_CRXM) != 0;
    s_bRadarTimedTransmitting = u32Fetch(KEY_CRXT) != 0;
    s_bVuruzaveCardEnabled = u32Fetch(KEY_IPEN) != 0;
    s_u32CurrentKVTransducer = u32Fetch(KEY_YST2);
    if (s_u32CurrentKVTransducer == 0)
        s_u32CurrentKVTransducer = u32Fetch(KEY_YST3);
    // No remote and no dongle until mail from the dongle says otherwise.
    vWriteU32(KEY_IBTR, 0, p);
    vWriteU32(KEY_IBTD, 0, p);
}

// The order matters towards the end: publish the mailbox, register for changes, then read the
// values. A change made during the start then arrives as mail and is not missed.
void T_BTREMOTE_vInit(void)
{
    s_eKey = s_eLastKey = REMOTE_KEY_NONE;
    s_u32KeyPressTimestamp = 0;
    s_bLastKeyPressAndHold = s_bDoubleKeyPress = FALSE;
    s_eDongleOpMode = DONGLE_OP_MODE_NOT_PRESENT;
    s_u32LastBluetoothRemoteHB = 0;
    s_u32BatteryStatus = 0;
    s_u8LastMessageChecksum = s_u8LastValue = 0;
    s_eLastMsgType = 0;
    s_bSyncMessage = s_bDataBarDisplayOn = FALSE;
    s_u32DataBarPage = 1;
    s_eCurrentView = 0;
    s_pMenuString = s_pMessageBoxString = nullptr;
    s_bMenuActive = FALSE;
    {
        std::lock_guard<std::mutex> lock(s_boxLock);
        s_pMessageBox = nullptr;
    }
    s_pButtonTimer = s_pAckTimer = s_pHbTimer = s_pConfTimer = nullptr;
    memset(s_u32ViewKeyDefs, 0, sizeof s_u32ViewKeyDefs);
    T_BTREMOTE_vResetMenus();
    // TRUE means that the key already had another owner; two tasks under one mailbox key cannot
    // work, so this is fatal.
    if (H_DATABASE_bUpdateEverythingU32(KEY_TBTR, (U32)BTREMOTE_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Somebody else registered the Bluetooth Remote Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
    static const char* const apcChanged[] = {"CVEW", "SCSL", "SK01", "SK12", "SK22", "SK32", "SK42", "SK52",
                                             "SK62", "SK72", "SK13", "SK23", "SK33", "SK43", "SK53", "SK63",
                                             "SK73", "SK14", "SK24", "SK34", "SK44", "SK54", "SK64", "SK74",
                                             "SK05", "SK06", "SK07", "SBTB", "IBTR", "IBTD", "CBTM", "CRXM",
                                             "CRXT", "IPEN", "CSD0", "CSD1", "YST2", "YST3"};
    for (const char* pc : apcChanged) {
        // FCID takes an array of five characters, so the strings in the list must have exactly
        // four characters plus the ending zero.
        const FOURCHARID k = FCID(*reinterpret_cast<const char(*)[5]>(pc));
        H_DATABASE_bRegisterForDataWithConditions(k, BTREMOTE_MAILBOX, TRUE, FALSE, FALSE);
    }
    // These two are registered apart from the list because their last flag is TRUE.
    H_DATABASE_bRegisterForDataWithConditions(KEY_YMSS, BTREMOTE_MAILBOX, TRUE, FALSE, TRUE);
    H_DATABASE_bRegisterForDataWithConditions(KEY_SIUF, BTREMOTE_MAILBOX, TRUE, FALSE, TRUE);
    S32 s32View = 0;
    if (H_DATABASE_bFetchS32(KEY_CVEW, &s32View, nullptr, nullptr))
        s_eCurrentView = s32View;
    T_BTREMOTE_vSetDefaults(FALSE);
}

void T_BTREMOTE_vHandleMail(MSGHEADER* pHeader)
{
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_ACK);
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_HB);
        break;
    case CMD_ID_NEW_DATA:
        vNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader));
        break;
    case CMD_ID_RESET_POS:
        // TRUE makes the defaults overwrite the user's stored options.
        T_BTREMOTE_vSetDefaults(TRUE);
        break;
    case CMD_ID_KEY_CHANGE:
        vKeypadKey(reinterpret_cast<const MSG_KEY_CHANGE*>(pHeader));
        break;
    case CMD_ID_BLUETOOTH_REMOTE_RX:
        vRemoteMail(g);
        break;
    default:
        break;
    }
    // Each mail is freed here once, so the handlers must not free it or keep a pointer into it.
    H_MEMORY_vDumpMail(pHeader);
}

void T_BTREMOTE_vTimerFired(SEMA s)
{
    switch (s) {
    case SEMA_TIMER_BT_BUTTON:
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        // The key may have been released after the timer signalled but before this task woke up;
        // there is then no hold to act on.
        if (s_eKey == REMOTE_KEY_NONE)
            return;
        // The last press was a short one, so its confirmation may show another option than the
        // hold is about to use.
        if (!s_bLastKeyPressAndHold)
            T_BTREMOTE_vClearVisualConfirmation();
        s_bLastKeyPressAndHold = TRUE;
        vPressAndHold();
        // Set after the action, which still needs the real key. The later release then does not
        // run the hold a second time.
        s_eKey = REMOTE_KEY_WAITING_FOR_RELEASE;
        return;
    case SEMA_TIMER_BT_ACK:
        // The timer stays allocated: no further resend until an ACK.
        s_u8LastMessageChecksum = 0;
        // Sends the recorded message again with the same type and value.
        vSendToDongle(s_eLastMsgType, s_u8LastValue);
        return;
    case SEMA_TIMER_BT_HB:
        // Resetting the time to 0 notes the loss once; the check stays quiet until another mail
        // arrives.
        if (s_u32LastBluetoothRemoteHB != 0 && u32NowSeconds() - s_u32LastBluetoothRemoteHB > HEARTBEAT_LOST_S) {
            vWriteU32(KEY_IBTR, 0, P_NORMAL);
            vWriteU32(KEY_IBTD, 0, P_NORMAL);
            s_u32LastBluetoothRemoteHB = 0;
        }
        return;
    case SEMA_TIMER_BT_CONF:
        T_BTREMOTE_vClearVisualConfirmation();
        return;
    default:
        return;
    }
}

// One thread handles both mail and timers, so the key state needs no lock; just what the view and
// menu tasks share is atomic or locked.
void T_BTREMOTE_vMain(void)
{
    static const SEMA aWaitList[] = {SEMA_MBOX_BTREMOTE, SEMA_TIMER_BT_BUTTON, SEMA_TIMER_BT_ACK, SEMA_TIMER_BT_HB,
                                     SEMA_TIMER_BT_CONF, 0};
    T_BTREMOTE_vInit();
    log_me("T_BTREMOTE: waiting for the dongle");
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(aWaitList);
        if (s == SEMA_MBOX_BTREMOTE) {
            // Empties the mailbox for each signal, as several mails may be waiting.
            while (MSGHEADER* pMail = L_MBOX_Receive(BTREMOTE_MAILBOX))
                T_BTREMOTE_vHandleMail(pMail);
        } else {
            T_BTREMOTE_vTimerFired(s);
        }
    }
}

// The message stays until the dongle reports normal mode or the user presses EXIT. Open menus are
// closed first, because they take keys ahead of the grab.
void T_BTREMOTE_vSyncNewRemote(void)
{
    U_MENU_vClearMenus();
    vGrabKeypad();
    s_bSyncMessage = TRUE;
    // Uses the same layer as the confirmation box, with its own drawing function.
    U_VIEW_bRegisterLayer(T_BTREMOTE_vRenderSyncMessage, INFO_BT_CONF_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    vSendToDongle(BLUETOOTH_TYPE_SET_MODE, REMOTE_MODE_PAIRING);
}

// ---- The active key map and the key actions ----

REMOTE_KEY_VIEW T_BTREMOTE_eActiveView(void)
{
    // In a split view the active half decides which key map applies. In view 33 the right window
    // gives the chart's map and anything else the KV map, so a view without an active half falls
    // to the second choice.
    const SPLIT_WINDOW_TYPE split = U_VIEW_eCurrentSplit();
    const bool bLeft = split == SPLIT_LEFT_WINDOW;
    const bool bRight = split == SPLIT_RIGHT_WINDOW;
    // A lake chart in use swaps the chart's key map, so the same view can give different options
    // after a card or selection change.
    const REMOTE_KEY_VIEW chart = bLakeChartInUse() ? REMOTE_VIEW_CHART_QUELLMAR : REMOTE_VIEW_CHART_NAV;
    const S32 v = s_eCurrentView;
    // Plain chart views. 29 is left out because its other half has no key map; it is handled in
    // the switch.
    if ((v >= 21 && v <= 28) || (v >= 30 && v <= 32))
        return chart;
    switch (v) {
    case CHART_PLUS_PILOT_BOOK:
    case CHART_PLUS_FLASHER:
    // The half beside the chart has no options, so there the plus, minus and menu keys do nothing.
    case CHART_PLUS_XMWEATHER: return bLeft ? chart : REMOTE_VIEW_INVALID;
    case CHART_PLUS_KEELVIEW: return bRight ? chart : REMOTE_VIEW_SONAR_KV;
    case CHART_PLUS_2D: return bRight ? chart : REMOTE_VIEW_SONAR_2D;
    case CHART_PLUS_FV:
    case CHART_PLUS_FLANKVIEW: return bRight ? chart : REMOTE_VIEW_SONAR_FV;
    case KEELVIEW:
    case KV_PLUS_FV: return REMOTE_VIEW_SONAR_KV;
    case KEELVIEW_PLUS_FLANKVIEW: return bLeft ? REMOTE_VIEW_SONAR_KV : REMOTE_VIEW_SONAR_FV;
    case KEELVIEW_PLUS_2D: return bRight ? REMOTE_VIEW_SONAR_KV : REMOTE_VIEW_SONAR_2D;
    case KEELVIEW_PLUS_FLANKVIEW_PLUS_2D:
    case SONAR_FLANKVIEW_PLUS_2D: return bRight ? REMOTE_VIEW_SONAR_FV : REMOTE_VIEW_SONAR_2D;
    case 44:
    case 48:
    case 49:
    case 50:
    case 51:
    case 53: return REMOTE_VIEW_SONAR_2D;
    case KV_PLUS_FV_PLUS_SONAR:
    case SONAR_SIDEVIEW: return REMOTE_VIEW_SONAR_FV;
    case SONAR_SIDEVIEW_AND_DOWN: return bLeft ? REMOTE_VIEW_SONAR_FV : REMOTE_VIEW_SONAR_KV;
    case SONAR_PPI:
    case SONAR_PPI_HALF: return REMOTE_VIEW_SONAR_360;
    case SONAR_PPI_PLUS_2D: return bRight ? REMOTE_VIEW_SONAR_360 : REMOTE_VIEW_SONAR_2D;
    case SONAR_PPI_PLUS_CHART: return bRight ? REMOTE_VIEW_SONAR_360 : chart;
    case RADAR_VIEW: return REMOTE_VIEW_RADAR;
    case RADAR_PLUS_CHART: return bLeft ? chart : REMOTE_VIEW_RADAR;
    case CHART_PLUS_DOWNRIGGER: return bRight ? chart : REMOTE_VIEW_INVALID;
    // A view not listed has no key map, and the callers return without acting.
    default: return REMOTE_VIEW_INVALID;
    }
}

const TEXT_TABLE* T_BTREMOTE_pMenuName(const TEXT_TABLE* pName)
{
    if (pName == nullptr)
        return pName;
    // The menus may hold an item under a table of their own; that one is preferred, so that
    // opening by name finds the item.
    const TEXT_TABLE* pOwn = T_ACC_UPCALLS_pItemName(pName);
    return pOwn != nullptr ? pOwn : pName;
}

// Runs twice for each use of the key: the press opens the confirmation and sends the key down, the
// release sends the key up and starts the time-out.
void T_BTREMOTE_vKeyPlusMinus(REMOTE_KEY_STATE eKeyState)
{
    const REMOTE_KEY_VIEW v = T_BTREMOTE_eActiveView();
    if (v == REMOTE_VIEW_INVALID)
        return;
    const U32 u32Option = s_u32ViewKeyDefs[v][COLUMN_PLUS_MINUS];
    // Guards the index: an option beyond the table is ignored.
    if (u32Option >= s_aTables[v].u32PlusMinus)
        return;
    const REMOTE_KEY_ACTION* a = &s_aTables[v].pPlusMinus[u32Option];
    // While a menu is open its string is kept, since it is needed to unregister that menu.
    if (a->eConf != VISUAL_CONF_NONE && !s_bMenuActive)
        vNoteConfirmation(a);
    vOpenConfirmation(a, FALSE);
    bool bEast = s_eKey == REMOTE_KEY_PLUS;
    if (a->fcid == KEY_CRRG)
        bEast = !bEast; // a bigger range is a step down the list
    const CURSOR_POSITION cursor = bEast ? CURSOR_EAST : CURSOR_WEST;
    if (eKeyState == REMOTE_KEY_PRESS) {
        if (a->bAction) {
            if (a->pfn != nullptr)
                a->pfn();
            return;
        }
        vStep(KEY_DOWN, cursor);
        return;
    }
    vStep(KEY_UP, cursor);
    // Started at the release, so the confirmation stays as long as the key is held and for 2 s
    // after.
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_CONF);
}

// Serves the short press and the hold, which differ just in the option passed in.
void T_BTREMOTE_vKeyMenu(REMOTE_KEY_VIEW eView, U32 u32Option)
{
    if (eView < 0 || eView >= REMOTE_VIEW_COUNT || u32Option >= s_aTables[eView].u32Menu)
        return;
    const REMOTE_KEY_ACTION* a = &s_aTables[eView].pMenu[u32Option];
    vNoteConfirmation(a);
    // Looping is asked for because this key steps in one direction only, so earlier values can be
    // reached just by going round.
    vOpenConfirmation(a, TRUE);
    if (a->bAction) {
        if (a->pfn != nullptr)
            a->pfn();
    } else {
        // One press is one whole step, as the decision falls at the release and there is no held
        // key to mirror.
        vStep(KEY_DOWN, CURSOR_EAST);
        vStep(KEY_UP, CURSOR_EAST);
    }
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_CONF);
}

void T_BTREMOTE_vKeyMark(U32 u32Option)
{
    if (u32Option >= count(s_KeyAction_MarkHold))
        return;
    const REMOTE_KEY_ACTION* a = &s_KeyAction_MarkHold[u32Option];
    vNoteConfirmation(a);
    // SSEN is the one setting in this table; it is stepped like the menu key's settings, so it
    // loops as well.
    vOpenConfirmation(a, a->fcid == KEY_SSEN);
    if (a->bAction) {
        if (a->pfn != nullptr)
            a->pfn();
    } else {
        vStep(KEY_DOWN, CURSOR_EAST);
        vStep(KEY_UP, CURSOR_EAST);
    }
    // Power off, MOB and the like show nothing, so there is no confirmation to time out.
    if (a->eConf == VISUAL_CONF_MESSAGEBOX)
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_CONF);
}

void T_BTREMOTE_vPowerOff(void)
{
    MBOX mbox = 0;
    // Until the keyboard task has published its mailbox the request is dropped.
    if (!bMailboxOf(KEY_TKBD, &mbox))
        return;
    auto* m = static_cast<MSG_INITIATE_SHUTDOWN*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_INITIATE_SHUTDOWN)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_INITIATE_SHUTDOWN;
    m->bReset = FALSE;
    m->bPowerOff = TRUE;
    if (L_MBOX_Send(mbox, &m->header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
}

void T_BTREMOTE_vMOB(void) { L_SEMA_Signal(SEMA_KEYBOARD_LONG_GOTO); }

void T_BTREMOTE_vChartZoom(void) { vZoom(BTREMOTE_NAV_MAILBOX); }

void T_BTREMOTE_vSonarZoom(void) { vZoom(BTREMOTE_SONAR_HISTORY_MAILBOX); }

// Decides from the cached CRXM, so the key starts or stops according to the last state that was
// reported.
void T_BTREMOTE_vRadarTransmission(void)
{
    if (s_bRadarTransmitting)
        T_ACC_UPCALLS_vRadarStop();
    else
        T_ACC_UPCALLS_vRadarStart();
}

// Follows CRXT alone; a timed transmission is ended by the same stop call as a continuous one.
void T_BTREMOTE_vRadarTimedTransmission(void)
{
    if (s_bRadarTimedTransmitting)
        T_ACC_UPCALLS_vRadarStop();
    else
        T_ACC_UPCALLS_vRadarTimed();
}

void T_BTREMOTE_v360DeployRetract(void)
{
    // Read afresh, because this decides whether the device moves and the mail with the latest
    // value may still be queued. Values other than 1 and 2 do nothing.
    s_u32Deployed = u32Fetch(KEY_YMSS);
    if (s_u32Deployed == 1)
        T_ACC_UPCALLS_vDeploy();
    else if (s_u32Deployed == 2)
        T_ACC_UPCALLS_vRetract();
}

// ---- What the menus and drawings read ----

void T_BTREMOTE_vToggleDataBar(void)
{
    // The layer and the keypad grab go together: a bar without the grab would leave its keys to
    // the view below.
    s_bDataBarDisplayOn = !s_bDataBarDisplayOn;
    if (s_bDataBarDisplayOn) {
        U_VIEW_bRegisterLayer(T_BTREMOTE_vDrawRemoteInfoLayer, INFO_BT_REMOTE_LAYER, USED_BY_ALL, 0, 0, TRUE,
                              nullptr, nullptr, nullptr);
        vGrabKeypad();
    } else {
        U_VIEW_bUnRegisterLayer(INFO_BT_REMOTE_LAYER);
        vReleaseKeypad();
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Does nothing when the bar is off, so the key handlers can call it without further checks.
void T_BTREMOTE_vClearDataBar(void)
{
    if (!s_bDataBarDisplayOn)
        return;
    s_bDataBarDisplayOn = FALSE;
    U_VIEW_bUnRegisterLayer(INFO_BT_REMOTE_LAYER);
    vReleaseKeypad();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

U32 T_BTREMOTE_u32Battery(void) { return s_u32BatteryStatus; }
U32 T_BTREMOTE_u32DataBarPage(void) { return s_u32DataBarPage; }
// Gives the view task a copy, because this task may free the box at any moment. The title in the
// copy points to a text table and is not owned by it. On FALSE the copy is left untouched.
BOOLEAN T_BTREMOTE_bMessageBox(CONF_MSG_BOX* pCopy)
{
    std::lock_guard<std::mutex> lock(s_boxLock);
    if (s_pMessageBox == nullptr)
        return FALSE;
    *pCopy = *s_pMessageBox;
    return TRUE;
}

void T_BTREMOTE_vGetState(BTREMOTE_STATE* p)
{
    p->eKey = s_eKey;
    p->eLastKey = s_eLastKey;
    p->bLastKeyPressAndHold = s_bLastKeyPressAndHold;
    p->bDoubleKeyPress = s_bDoubleKeyPress;
    p->eDongleOpMode = s_eDongleOpMode;
    p->u32BatteryStatus = s_u32BatteryStatus;
    p->bSyncMessage = s_bSyncMessage;
    p->bDataBarDisplayOn = s_bDataBarDisplayOn;
    p->u32DataBarPage = s_u32DataBarPage;
    p->bMenuActive = s_bMenuActive;
    p->pMenuString = s_pMenuString;
    p->pMessageBoxString = s_pMessageBoxString;
    {
        std::lock_guard<std::mutex> lock(s_boxLock);
        p->bMessageBox = s_pMessageBox != nullptr;
    }
    // Copies as many bytes as the task's own table has, so the field in BTREMOTE_STATE must have
    // the same dimensions.
    memcpy(p->au32ViewKeyDefs, s_u32ViewKeyDefs, sizeof s_u32ViewKeyDefs);
}

// The menus' conditions read the task's caches.
BOOLEAN T_BTREMOTE_bLakeChartInUse(void) { return bLakeChartInUse(); }
BOOLEAN T_BTREMOTE_bVuruzaveEnabled(void) { return s_bVuruzaveCardEnabled; }
// Any nonzero YMSS counts as available, even a value for which T_BTREMOTE_v360DeployRetract has no
// action.
BOOLEAN T_BTREMOTE_bDeployAvailable(void) { return s_u32Deployed != 0; }
BOOLEAN T_BTREMOTE_bStevrinEverConnected(void) { return s_bStevrinEverConnected; }
U32 T_BTREMOTE_u32KVTransducer(void) { return s_u32CurrentKVTransducer; }
const TEXT_TABLE* T_BTREMOTE_pAccessoriesTab(void) { return T_ACC_UPCALLS_pAccessoriesTab(); }
