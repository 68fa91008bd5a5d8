// The trolling-motor link task (see the header).
//
// Everything but the getters and T_STEVRIN_vSetActiveStr runs in the task's
// thread: mails, the one-second timer and the network handlers, which the
// message fabric calls from here when the task passes it a received
// message. The getters read the fields without a lock; the fields that
// other threads read are atomics so that those reads are well defined.
#include "trolling/t_stevrin.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "gmsg/gsocket.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_route_link.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "trolling/t_stevrin_exchange.h"
#include "trolling/t_stevrin_requests.h"
#include "nav/core/t_nav_alarm.h"
#include "slp/slp.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "trolling/t_stevrin_menus.h"
#include "trolling/t_stevrin_rx.h"
#include "trolling/u_stevrin.h"
#include "trolling/u_stevrin_msg.h"
#include "trolling/u_stevrincrypt.h"
#include "util/u_convert.h"
#include "util/u_crcst.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_proximity.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

// Constants -----------------------------------------------------------------

namespace {

constexpr U32 NO_TIMEOUT = DB_TIMEOUT_NEVER;
// Waypoint ids are U16, and 0xFFFF stands for none; it is also the failed result tested after
// T_NAV_u16RumbrelAdd. The constant is a U32, so it is cast to U16 where an id is stored, and
// 65535 is small enough to pass through the float column of s_aDefaults unchanged.
constexpr U32 NO_WAYPOINT = 0xFFFF;
// The name field takes 12 characters, but the two writers differ: vSetActiveName stops at 11,
// while T_STEVRIN_vSetActiveStr and the own recording's name may use all 12.
constexpr size_t ACTIVE_NAME_CHARS = 12;
constexpr U32 RECORD_POINTS = RUMBREL_MAX_POINTS;
constexpr U32 NEWER_REMOTE_VERSION = 513; // upper half of the registration version above it: motor init first
constexpr U32 SWUPD_FILE_REMOTE = 'R';
constexpr U32 SWUPD_FILE_CONTROLLER = 'C';
constexpr U16 SWUPD_ANY_VERSION = 0xFFFF;
// A bit of the flags that come with ST_CMD_CLR_ROUTE_CONFIRM. When it is set, the handler also
// forgets s_u16LastSavedWaypt after passing the command on.
constexpr U32 ROUTE_CONFIRM_CLEAR_HOLD = 0x80000;
constexpr TICKS ONE_SECOND_TICKS = 1000;
constexpr size_t SERVICE_URL_BYTES = 256;
constexpr const char* SERVICE_URL_FORMAT = "service:Stevrin.%s://%s:%d";
constexpr const char* SERVICE_AUTHORITY = "velmora";
constexpr const char* SERVICE_ATTRIBUTES = "(SupportsQuenby=true)";
constexpr float FEET_TO_METRES = 0.3048f;
constexpr double METRES_PER_NM = 1852.0;

// Keys (in the order of the task's tables).
constexpr FOURCHARID KEY_TST2 = FCID("TST2");
constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_IERD = FCID("IERD");
constexpr FOURCHARID KEY_IDTM = FCID("IDTM");
constexpr FOURCHARID KEY_IETM = FCID("IETM");
constexpr FOURCHARID KEY_ILAT = FCID("ILAT");
constexpr FOURCHARID KEY_ILON = FCID("ILON");
constexpr FOURCHARID KEY_IPUF = FCID("IPUF");
constexpr FOURCHARID KEY_IPMS = FCID("IPMS");
constexpr FOURCHARID KEY_IPPL = FCID("IPPL");
constexpr FOURCHARID KEY_IPRP = FCID("IPRP");
constexpr FOURCHARID KEY_IPPT = FCID("IPPT");
constexpr FOURCHARID KEY_SICT = FCID("SICT");
constexpr FOURCHARID KEY_SIUF = FCID("SIUF");
constexpr FOURCHARID KEY_SINE = FCID("SINE");
constexpr FOURCHARID KEY_SIAU = FCID("SIAU");
constexpr FOURCHARID KEY_SATO = FCID("SATO");
constexpr FOURCHARID KEY_SIBT = FCID("SIBT");
constexpr FOURCHARID KEY_SIID = FCID("SIID");
constexpr FOURCHARID KEY_SWID = FCID("SWID");
constexpr FOURCHARID KEY_CTRE = FCID("CTRE");
constexpr FOURCHARID KEY_ICWP = FCID("ICWP");
constexpr FOURCHARID KEY_ICAC = FCID("ICAC");
constexpr FOURCHARID KEY_IPFI = FCID("IPFI");
constexpr FOURCHARID KEY_SIAA = FCID("SIAA");
constexpr FOURCHARID KEY_SIOC = FCID("SIOC");
constexpr FOURCHARID KEY_SIAP = FCID("SIAP");

// The settings list sent to a found motor: everything the motor keeps on the
// first synchronisation after the first motor ever, its navigation settings
// afterwards.
const FOURCHARID s_aFirstSyncKeys[] = {KEY_SWID,     KEY_SIID,     KEY_SIAA,     KEY_SIOC,     FCID("SINC"),
                                       KEY_SATO,     FCID("SLNG"), FCID("SDST"), FCID("SLTZ"), FCID("SUDP"),
                                       FCID("SUDS"), FCID("SUTE"), FCID("SUSP"), FCID("SIDF"), FCID("SITF"),
                                       KEY_SIAP,     KEY_SIBT};
// The 8 keys sent at each later synchronisation. Their values are read from the database when the
// list is built, so adding a key here needs nothing else as long as its stored word can travel
// unchanged; KEY_SIBT is the one that is converted.
const FOURCHARID s_aSyncKeys[] = {KEY_SWID, KEY_SIID, KEY_SATO, KEY_SIAA, FCID("SINC"), KEY_SIOC, KEY_SIAP, KEY_SIBT};
// Sizes the item array in T_STEVRIN_vStevrinConfigSync for both lists. It counts the first list,
// 17 keys, so the other list must not grow longer than that one or the array would be overrun.
constexpr size_t MAX_SYNC_ITEMS = sizeof s_aFirstSyncKeys / sizeof s_aFirstSyncKeys[0];

// One row of the start-up defaults. A plain value is held as a float and cast back to U32 when
// written, which is exact only up to 2^24; larger values or bit masks would lose their low bits
// here.
typedef struct tag_KEY_DEFAULT {
    FOURCHARID tKey;
    DATA_TYPE eType;
    bool bFloat;
    float fValue; // the value (a plain value when not bFloat)
} KEY_DEFAULT;

// "SICT" takes the current "IDTM" and is written apart.
const KEY_DEFAULT s_aDefaults[] = {
    {FCID("IDWP"), D_UNKNOWN, false, (float)NO_WAYPOINT},
    {FCID("IPSL"), D_UNKNOWN, false, (float)NO_WAYPOINT},
    {FCID("ITRK"), D_HEADING, false, 0},
    {FCID("IPAH"), D_UNKNOWN, false, 0},
    {FCID("IPAO"), D_UNKNOWN, false, 0},
    {FCID("IPCA"), D_UNKNOWN, false, 0},
    {FCID("IPNE"), D_UNKNOWN, false, 0},
    {FCID("IPMD"), D_UNKNOWN, false, 0},
    {FCID("IPNO"), D_UNKNOWN, false, 0},
    {FCID("IPRA"), D_UNKNOWN, false, 0},
    {KEY_IPUF, D_UNKNOWN, false, 0},
    {FCID("IPFO"), D_DISTANCE, false, 0},
    {KEY_IPMS, D_UNKNOWN, false, 0},
    {KEY_IPPL, D_UNKNOWN, false, 0},
    {KEY_IPPT, D_UNKNOWN, true, 0},
    {KEY_IPRP, D_UNKNOWN, false, 0},
    {KEY_SATO, D_UNKNOWN, false, 1},
    {KEY_SIAU, D_UNKNOWN, false, 0},
    {FCID("SIHL"), D_UNKNOWN, false, 1},
    {KEY_SIID, D_UNKNOWN, false, 1},
    {FCID("SINC"), D_UNKNOWN, false, 1},
    {KEY_SINE, D_UNKNOWN, false, 1},
    {KEY_SIUF, D_UNKNOWN, false, 0},
    {FCID("SIAA"), D_DISTANCE, true, 50 * FEET_TO_METRES},
    {FCID("SIOC"), D_DISTANCE, true, 50 * FEET_TO_METRES},
    {FCID("SIAP"), D_UNKNOWN, false, 0},
    {KEY_SIBT, D_DISTANCE, true, 528 * FEET_TO_METRES},
};

// Subscribed before "SIUF" and "SINE" are read, then the rest.
const FOURCHARID s_aFirstKeys[] = {KEY_CCST, FCID("ISLP"), KEY_IERD, KEY_IPRP, KEY_IPPT};
// KEY_SINE is registered only after vSubscribe has read its stored value into s_bNavEnabled.
const FOURCHARID s_aLaterKeys[] = {KEY_SATO,       FCID("SIAA"), FCID("SIAP"), FCID("SINC"),
                                   FCID("SIOC"),   KEY_SINE,     KEY_SIAU,     KEY_SIID,
                                   KEY_SWID,       KEY_ICAC,     KEY_ICWP,     KEY_CTRE,
                                   KEY_IPFI};

// The list is passed without a length, so the closing 0 marks its end and must stay last.
const SEMA s_aWaitList[] = {SEMA_TIMER_STEVRIN, SEMA_MBOX_STEVRIN, 0};

// Task state -----------------------------------------------------------------

GMSG_ADDRESS s_sStevrinAddress = {};
// The state of the link. T_STEVRIN_vHandleUnitFound is the place that changes it in operation,
// because the menus, the permission to navigate and the database must follow each change.
std::atomic<bool> s_bUnitFound{false};
// True from a remote's registration until its settings exchange is over. While it is set,
// T_STEVRIN_bCheckNavAllowed holds back the message that navigation is allowed, and
// bConnectedOrStarting already counts the remote as present.
bool s_bStartUp = false;
// Seconds without a sign of the remote: vSilenceCheck counts it up once a second while a unit is
// found, and vHeard sets it back to 0.
U32 s_u32TimeoutCounter = 0;
// A remote has been connected at some time. It is stored as KEY_SIUF so that it survives a
// restart, and a factory reset clears it, after which the next remote gets the long settings list
// again.
bool s_bPreviouslyFound = false;
bool s_bFirstTimeFound = false;
bool s_bNavEnabled = true;
// Derived from the found state, the SINE setting and the two lockouts. It is recomputed in
// T_STEVRIN_bCheckNavAllowed, so whoever changes one of those four inputs has to call that
// function afterwards.
bool s_bNavAllowed = false;
// Set once the remote has acknowledged its settings and been sent the navigation state. It lets
// vSyncIfRequested repeat that command when the remote registers again without having been lost; a
// loss clears it.
bool s_bNavSyncRequested = false;
std::atomic<bool> s_bFTCinitiator{false};
std::atomic<U16> s_u16StevrinSwVersion{0};
std::atomic<U16> s_u16RemoteSwVersion{0};
U32 s_eMotorType = 0;
U32 s_eMotorState = 0;
bool s_bInCmdLockout = false;
bool s_bInPropLockout = false;
U8 s_u8TrimLockoutPercent = 0;
bool s_bServiceRegistered = false;
bool s_bPortBusySaid = false; // the wait for the service's port was logged
U32 s_u32RegisteredIP = 0;
TIMER_INFO* s_pStevrinTimer = nullptr;
U32 s_u32SystemState = 0;

// Shared with the navigation handlers and read by the getters.
std::atomic<bool> s_bNavigationActive{false};
std::atomic<bool> s_bRecordActive{false};
std::atomic<bool> s_bStayvaneActive{false};
std::atomic<bool> s_bFTContourActive{false};
std::atomic<bool> s_bNavigationPaused{false};
// Tells the two kinds of recording apart: true when the unit collects the points itself, false
// when the motor does. Saving, discarding and stopping take a different path for each, so it must
// be read before it is cleared.
bool s_bFFrecord = false;
bool s_bPlayBackActive = false;
std::atomic<U32> s_eRecordConfirmation{POSTREC_JUST_CONFIRM};
bool s_bRouteActive = false;
bool s_bAutoPilotActive = false;
bool s_bCruiseControlActive = false;
bool s_bExtendInProgress = false;
// The parameter applied by the last status change. A STEVRIN_STATUS_none report with the same
// parameter is dropped by comparing with it.
U16 s_u16StatusParam = 0;
// The status that the hold's waypoint had before the hold, put back when the hold ends; 0 means
// there is nothing to put back.
U8 s_StayvaneStatusRestore = 0;
// The icon that the hold's waypoint had, stored one higher so that 0 can mean nothing to restore:
// 72 here puts back icon 71.
U8 s_StayvaneIconRestore = 0;
U32 s_u32ResumeHeading = 0;
// The ends of the followed track in the order it was stored. Following or reversing it picks one
// of them as s_tRumbrelEndPt, so they must be set before the motor reports the start of the
// playback.
POINT s_tFollowFirstPt = {};
POINT s_tFollowLastPt = {};
U32 s_u32ActiveStartTime = 0;
std::atomic<U32> s_u32RumbrelRecordCount{0};
POINT s_tRumbrelLastPt = {};
std::atomic<U16> s_u16LastSavedWaypt{(U16)NO_WAYPOINT};
std::atomic<U16> s_u16RumbrelTargetIndex{0};
std::atomic<U32> s_u32TotalDist{0};
// The unit of this value depends on its writer: whole feet when it comes from the motor's reports,
// whole metres while the unit records its own track. vStoreOwnRecording converts to feet for that
// reason.
std::atomic<U32> s_u32DistTraveled{0};
std::atomic<U32> s_u32DistRemaining{0};
std::atomic<U32> s_u32Bearing{0};
std::atomic<U32> s_u32PercentStored{0};

// A point is two words; a reader may see the x of one update and the y of
// the next.
struct SHARED_POINT {
    // Each coordinate is an atomic of its own, which makes a read well defined but does not tie
    // the pair together. A use that needs x and y from the same update would need a lock instead.
    std::atomic<S32> x{0};
    std::atomic<S32> y{0};
    void vSet(POINT p)
    {
        x = p.x;
        y = p.y;
    }
    POINT tGet() const { return POINT{x.load(), y.load()}; }
};
SHARED_POINT s_tRumbrelEndPt, s_tRumbrelStartPt, s_tNavOriginPt, s_tRumbrelCurrentPt, s_tRumbrelTargetPt;

// The upload or deletion run under way (owned by the task) and the
// request deferred until the recording is saved or discarded.
ST_MULTIPOINT_DATA* s_ptMultiPtData = nullptr;
// Which kind of run s_ptMultiPtData belongs to. Preload sends items and leaves them in the unit,
// multi-delete removes them from it, so starting one run clears the flag of the other.
bool s_bPreloadActive = false;
bool s_bMultiDeleteActive = false;
bool s_bUploadActive = false;
U32 s_u32ConfirmIndex = 0;
U32 s_u32ConfirmSubIndex = 0;
U32 s_u32ConfirmFlags = 0;
// Owned here from the moment vDefer takes it out of the mail until vPostRecording has sent it, or
// until a newer deferred contour replaces it.
RUMBREL* s_pConfirmContour = nullptr;

// The active name: 12 characters and a terminator that is never written, so
// a 12-character name reads back terminated.
char s_acActiveNameStr[ACTIVE_NAME_CHARS + 1] = {};

// The single way out for messages of this task, replaceable through T_STEVRIN_vInstallSender; a
// null sender there brings back this default, so the pointer can be called without a test.
std::atomic<STEVRIN_SEND_FP> s_pfSend{U_GMSG_bSendMsgNoReply};
BOOLEAN bSend(MBOX Mailbox, const GMSG_ADDRESS* pDstAddress, U32 eMsgId, const G_DATA_TYPE* pDataType, void* pData,
              U64 u64UserToken)
{
    return s_pfSend.load()(Mailbox, pDstAddress, eMsgId, pDataType, pData, u64UserToken);
}

// Counts a remote that has registered but is not yet declared found, so that its messages during
// the settings exchange are not turned away.
BOOLEAN bConnectedOrStarting(void) { return (s_bUnitFound || s_bStartUp) ? TRUE : FALSE; }
void vHeard(void) { s_u32TimeoutCounter = 0; }
void vAuthenticated(void) { s_bStartUp = false; }
U32 u32Language(void)
{
    // Stays 0, the first language, when the setting is not in the database. The value is not
    // limited here, so a user of it as a table index has to clamp it.
    U32 u32 = 0;
    H_DATABASE_bFetchU32(FCID("SLNG"), &u32, nullptr, nullptr);
    return u32;
}
BOOLEAN bNavEnabled(void) { return s_bNavEnabled ? TRUE : FALSE; }
BOOLEAN bNavAllowed(void) { return s_bNavAllowed ? TRUE : FALSE; }
// Cut to 11 characters, as every name the remote sends.
void vSetActiveName(const char* pcName)
{
    // Null gives an empty name. The whole field is cleared before the copy, so no tail of a longer
    // earlier name remains behind a shorter one.
    const char* pc = pcName != nullptr ? pcName : "";
    memset(s_acActiveNameStr, 0, sizeof s_acActiveNameStr);
    memcpy(s_acActiveNameStr, pc, strnlen(pc, ACTIVE_NAME_CHARS - 1));
}
void vSetLastSavedWaypt(U16 u16Id) { s_u16LastSavedWaypt = u16Id; }
// The initialisers are matched by position, and several of the calls have the same signature, so a
// swapped pair would compile without complaint. Keep the order of STEVRIN_LINK_CALLS.
const STEVRIN_LINK_CALLS s_linkCalls = {bConnectedOrStarting, vHeard,       vAuthenticated, u32Language,       bSend,
                                        bNavEnabled,          bNavAllowed, vSetActiveName, vSetLastSavedWaypt};

// Static prototypes ------------------------------------------------------------

void vHandleMail(MSGHEADER* pHeader, bool* pbGoOn);
void vSetKeyDefaults(void);
void vSubscribe(void);
void vSilenceCheck(void);
void vElapsedTime(void);
void vRecordOwnPosition(void);
void vRegisterService(void);
void vSendConfigItem(FOURCHARID tKey, U32 u32Value);
void vSendCommand(U32 u32Command, U32 u32Param1, U32 u32Param2);
void vSendSwUpdate(U8 u8SubCmd, U32 u32FileId, U16 u16Version);
// Only turns BOOLEAN into bool. As with the function it calls, true means that the permission
// changed, not that navigation is allowed.
bool bCheckNavAllowed(void) { return T_STEVRIN_bCheckNavAllowed() != FALSE; }
bool bHandleTransferRequest(STEVRIN_DATA_MSG* pMsg);
void vFreeMultiPtData(void);
void vSaveStayvaneWaypoint(void);
void vSyncIfRequested(void);
U32 u32Now(void);

} // namespace

// Task --------------------------------------------------------------------------

void T_STEVRIN_vMain(void)
{
    // The semaphore is tied to the mailbox before the mailbox is made known under KEY_TST2 and in
    // the subscriptions, so that the first mail already wakes the loop below.
    L_MBOX_DefineSema(STEVRIN_MAILBOX, SEMA_MBOX_STEVRIN);
    // A true result is taken as a sign that another task had already claimed the key. Two owners
    // of one mailbox would take each other's mails, so the unit is reset.
    if (H_DATABASE_bUpdateEverythingU32(KEY_TST2, STEVRIN_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, NO_TIMEOUT)) {
        ERROR_error(__FILE__, __LINE__, "Somebody else registered the STEVRIN Task Mailbox");
        U_RESET_vReset(FALSE, FALSE);
    }
    T_STEVRIN_vInstallLinkCalls(&s_linkCalls);
    // Missing keys are created first, then T_STEVRIN_vSetDefaults offers its values at the weaker
    // priority. vSubscribe comes after both because it reads KEY_SIUF and KEY_SINE, which must
    // exist by then.
    vSetKeyDefaults();
    T_STEVRIN_vSetDefaults(FALSE);
    vSubscribe();
    U_STEVRINCRYPT_vInit();
    bool bGoOn = true;
    while (bGoOn) {
        // A timer signal does one round of periodic work. For any other signal the mailbox is read
        // until it is empty, so mails that arrived together do not depend on a signal each; a
        // shutdown mail ends both loops at once.
        const SEMA s = L_SEMA_WaitMultiple(s_aWaitList);
        if (s == SEMA_TIMER_STEVRIN) {
            T_STEVRIN_vEverySecond();
            continue;
        }
        while (bGoOn) {
            MSGHEADER* pHeader = L_MBOX_Receive(STEVRIN_MAILBOX);
            if (pHeader == nullptr)
                break;
            vHandleMail(pHeader, &bGoOn);
        }
    }
    // The timer exists only if CMD_ID_RUN_SYSTEM arrived, so a task that is shut down earlier has
    // nothing to stop.
    if (s_pStevrinTimer != nullptr) {
        L_TIMER_Stop(s_pStevrinTimer);
        L_TIMER_Release(s_pStevrinTimer);
        s_pStevrinTimer = nullptr;
    }
}

// The silence check runs first: if it declares the remote lost, the activities that depend on the
// motor have ended before the elapsed time is written and a position recorded in the same second.
void T_STEVRIN_vEverySecond(void)
{
    vSilenceCheck();
    vElapsedTime();
    vRecordOwnPosition();
    vRegisterService();
}

// The mail carries the value as a raw 32-bit word. Storing it in the union lets KEY_SIBT and
// KEY_IPPT read the same bits as a float, while the other keys use it as a number or, masked with
// 0xFF, as a Boolean.
void T_STEVRIN_vHandleNewData(FOURCHARID tKey, U32 u32Value)
{
    DB_DATA_TYPE v;
    v.u32Val = u32Value;
    switch (tKey) {
    case KEY_CCST:
        s_u32SystemState = u32Value;
        break;
    case KEY_IERD:
        // Only the fall to 0 matters here and counts as losing the remote. Finding it again takes
        // a new registration, not this key.
        if (u32Value == 0)
            T_STEVRIN_vHandleUnitFound(FALSE);
        break;
    case KEY_SINE:
        s_bNavEnabled = (u32Value & 0xFF) != 0;
        // The order matters: s_bStartUp is set before the permission is recomputed below, which
        // then does not send its own IPNE message in the middle of the new settings exchange.
        if (s_bUnitFound && s_bNavEnabled) {
            s_bStartUp = true;
            T_STEVRIN_vStevrinConfigSync();
        }
        // True here means that the permission has just changed. If it became allowed, the motor is
        // told to synchronise its navigation; if it was withdrawn, T_STEVRIN_bCheckNavAllowed has
        // already sent the news and only the log line remains.
        if (bCheckNavAllowed()) {
            if (s_bNavAllowed)
                vSendCommand(ST_CMD_SYNC_NAVIGATION, 1, 0);
            else
                log_me("T_STEVRIN: navigation cancelled");
        }
        break;
    case FCID("SIAA"):
    case FCID("SINC"):
    case FCID("SIAP"):
    case FCID("SIOC"):
        vSendConfigItem(tKey, u32Value);
        break;
    case KEY_SATO:
        vSendConfigItem(tKey, u32Value & 0xFF);
        break;
    case KEY_SIID:
    case KEY_SWID:
        // Unlike the settings above, these two counters are passed on only while navigation
        // through the motor is allowed; a change made at other times reaches it with the next
        // settings list.
        if (s_bNavAllowed)
            vSendConfigItem(tKey, u32Value);
        break;
    case KEY_SIAU:
        vSendConfigItem(tKey, u32Value & 0xFF);
        if ((u32Value & 0xFF) != 0 && s_bUnitFound)
            T_STEVRIN_vStartAutoUpload();
        break;
    case KEY_SIBT:
        // The database holds metres as a float and the link carries whole millimetres, with the
        // fraction cut off: the default of 528 feet is 160.9344 m and goes out as 160934.
        // T_STEVRIN_vStevrinConfigSync must use the same conversion.
        vSendConfigItem(tKey, (U32)(v.fVal * 1000.0f));
        break;
    case KEY_IPRP:
        // The keep-alives write what the motor reports: only a value the
        // motor does not have yet goes back to it.
        if ((u32Value & 0xFF) != T_STEVRIN_u32LastPropStatus())
            vSendCommand(ST_CMD_SET_PROP, u32Value & 0xFF, 0);
        break;
    case KEY_IPPT: {
        // The motor counts thrust in half steps, so 12.5 becomes 25. Rounding before the
        // comparison matters: it is done in the motor's own steps, and a value that came from the
        // motor is not sent back because of a float's last bits.
        const U32 u32Thrust = (U32)std::lround(v.fVal * 2.0f);
        if (u32Thrust != T_STEVRIN_u32LastThrust())
            vSendCommand(ST_CMD_SET_THRUST, u32Thrust, 0);
        break;
    }
    case KEY_CTRE:
        T_STEVRIN_vOfferBackTrack(u32Value != 0 && s_bNavAllowed ? TRUE : FALSE);
        break;
    case KEY_ICWP:
        // This key offers the hold when it names no waypoint, the reverse of the keys around it,
        // where a non-zero value makes the offer.
        T_STEVRIN_vOfferStayvaneHere((u32Value & 0xFFFF) == NO_WAYPOINT && s_bNavAllowed ? TRUE : FALSE, TRUE);
        break;
    case KEY_ICAC:
        T_STEVRIN_vOfferStayvaneHere(u32Value != 0 && s_bNavAllowed ? TRUE : FALSE, FALSE);
        break;
    case KEY_IPFI:
        T_STEVRIN_vOfferRecord(u32Value != 0 && s_bNavAllowed ? TRUE : FALSE);
        break;
    default:
        break;
    }
}

void T_STEVRIN_vHandleUnitFound(BOOLEAN bFound)
{
    const bool bNow = bFound != FALSE;
    // A repeated report of the same state changes nothing but ends the start-up phase. This is the
    // normal path when a connected remote registers again, so its notes, menus and settings list
    // are not repeated.
    if (bNow == s_bUnitFound) {
        s_bStartUp = false;
        return;
    }
    // The new state must be stored before the permission is recomputed, because that reads it. On
    // a loss it also keeps the messages sent through vSendCommand and vSendConfigItem from going
    // to a remote that is gone.
    s_bUnitFound = bNow;
    bCheckNavAllowed();
    if (bNow) {
        s_u32TimeoutCounter = 0;
        T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("Stevrin Connected", 5);
        // The first remote ever makes the next settings list the long one. KEY_SIUF is written at
        // the same time, so that a restart does not count the same remote as new.
        if (!s_bPreviouslyFound) {
            s_bFirstTimeFound = true;
            s_bPreviouslyFound = true;
            H_DATABASE_bUpdateValueBoolean(KEY_SIUF, TRUE, P_NORMAL);
        }
    } else {
        T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("Stevrin Disconnected", 5);
        // Runs the common shutdown of all motor activities in vAllStopped while the remote already
        // counts as lost. The versions are cleared as well, so the getters return 0 until a remote
        // reports them again.
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_DISCONNECTED, 0);
        H_DATABASE_bUpdateValueU32(KEY_IPMS, 0, P_NORMAL);
        s_u16StevrinSwVersion = 0;
        s_u16RemoteSwVersion = 0;
        s_bNavSyncRequested = false;
        T_STEVRIN_vForgetMotorReport();
    }
    // Always true once a remote was connected.
    T_STEVRIN_vRegisterLinkMenus(s_bPreviouslyFound ? TRUE : FALSE, bNow ? TRUE : FALSE);
    T_STEVRIN_vSetupDynamicMenuItems();
    H_DATABASE_bUpdateValueBoolean(KEY_IPUF, bNow ? TRUE : FALSE, P_NORMAL);
    log_me("T_STEVRIN: remote %s (IPUF %d)", bNow ? "found" : "lost", bNow ? 1 : 0);
    // The settings list starts the exchange, and s_bStartUp then stays set until the remote has
    // answered. With navigation switched off no list is sent and no answer is due, so the phase
    // ends here.
    if (bNow && s_bNavEnabled)
        T_STEVRIN_vStevrinConfigSync();
    else
        s_bStartUp = false;
}

// Requests from the rest of the unit, filtered in steps: recording works without a remote,
// software and stowing need a remote, and everything after that also needs permission to navigate.
// A new command has to go into the step whose conditions it needs; those that fail a step are
// dropped silently, though their payload is still freed below.
void T_STEVRIN_vHandleSTEVRINcmd(STEVRIN_DATA_MSG* pMsg)
{
    if (pMsg == nullptr)
        return;
    const U32 eCmd = pMsg->eStevrinCmd;
    if (eCmd == ST_CMD_START_RECORD)
        T_STEVRIN_vRecord(pMsg->u32flags);
    else if (!s_bUnitFound)
        ; // dropped without a remote
    else if (eCmd == ST_CMD_UPDATE_SW)
        vSendSwUpdate(STEVRIN_SWUPD_LOAD_FILE,
                      pMsg->u32ItemIndex == STEVRIN_MODEL_REMOTE ? SWUPD_FILE_REMOTE : SWUPD_FILE_CONTROLLER,
                      (U16)pMsg->u32flags);
    else if (eCmd == ST_CMD_QUERY_SW) {
        // The flag bits choose which versions are asked for: 2 the remote's, 1 the controller's,
        // and 3 both with two messages.
        if (pMsg->u32flags & 2)
            vSendSwUpdate(STEVRIN_SWUPD_HAVE_VERSION, SWUPD_FILE_REMOTE, SWUPD_ANY_VERSION);
        if (pMsg->u32flags & 1)
            vSendSwUpdate(STEVRIN_SWUPD_HAVE_VERSION, SWUPD_FILE_CONTROLLER, SWUPD_ANY_VERSION);
    } else if (eCmd == ST_CMD_STOW_MOTOR || eCmd == ST_CMD_DEPLOY_MOTOR || eCmd == ST_CMD_PAUSE_STOWDEPLOY)
        vSendCommand(eCmd, 0, 0);
    else if (!s_bNavAllowed)
        ; // dropped while navigation through the link is not allowed
    else if (bHandleTransferRequest(pMsg))
        ;
    else {
        switch (eCmd) {
        case ST_CMD_SKIP_NEXT_ROUTEPT:
            vSendCommand(ST_CMD_SKIP_NEXT_ROUTEPT, 0, 0);
            break;
        case ST_CMD_REVERSE_NAV:
        case ST_CMD_STOP_GOTO:
            vSendCommand(eCmd, 0, 0);
            break;
        // For the two generic requests u32ItemIndex is the command for the motor itself; the
        // variant with one parameter takes that parameter from u32flags.
        case ST_CMD_SEND_CMD_NOPARAM:
            // The hold's waypoint is kept here before the motor is told.
            if (pMsg->u32ItemIndex == ST_CMD_SAVE_STAYVANE)
                vSaveStayvaneWaypoint();
            T_STEVRIN_vSendGmsgCmdNoParam(pMsg->u32ItemIndex);
            break;
        case ST_CMD_ADJUST_AUTOPILOT:
            vSendCommand(ST_CMD_ADJUST_AUTOPILOT, pMsg->u32ItemIndex, 0);
            break;
        case ST_CMD_SEND_CMD_ONEPARAM:
            vSendCommand(pMsg->u32ItemIndex, pMsg->u32flags, 0);
            if (pMsg->u32ItemIndex == ST_CMD_CLR_ROUTE_CONFIRM && (pMsg->u32flags & ROUTE_CONFIRM_CLEAR_HOLD))
                s_u16LastSavedWaypt = (U16)NO_WAYPOINT;
            break;
        case ST_CMD_EXTEND_FTC:
        case ST_CMD_OFFSET_FTC:
            T_STEVRIN_vUpdateFollowContour(static_cast<RUMBREL*>(pMsg->pMsgData),
                                           eCmd == ST_CMD_EXTEND_FTC ? STEVRIN_FTC_EXTEND : STEVRIN_FTC_OFFSET);
            break;
        default:
            // The exchange and motor handlers take these rows over as they
            // are built; until then the request is only logged.
            log_me("T_STEVRIN: request %u flags 0x%x item %u sub %u data %s not handled", eCmd, pMsg->u32flags,
                   pMsg->u32ItemIndex, pMsg->u32SubIndex, pMsg->pMsgData != nullptr ? "yes" : "none");
            break;
        }
    }
    // The payload belongs to this function unless a handler takes it over. A handler that keeps it
    // must set pMsgData to null, as vDefer and the two list transfers do, or it would be freed
    // here while still in use.
    if (pMsg->pMsgData != nullptr) {
        H_MEMORY_vFree(pMsg->pMsgData);
        pMsg->pMsgData = nullptr;
    }
}

// Network handlers -------------------------------------------------------------

BOOLEAN T_STEVRIN_bGmsgStevrinRegister(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pMsgHeader == nullptr || pMsgInfo->pStructMsg == nullptr)
        return TRUE;
    const auto* pReg = static_cast<const GMSG_STEVRIN_REGISTER*>(pMsgInfo->pStructMsg);
    // Later requests go to the sender's address but to the port named in the registration, since
    // the source port is that of the remote's own connection. The acknowledgement below still goes
    // to the unchanged source address, with the request's token.
    s_sStevrinAddress = pMsgInfo->pMsgHeader->SrcAddress;
    s_sStevrinAddress.uAddr.Socket.u32Port = pReg->u32tcpPort;
    U32 u32Ack = STEVRIN_REGISTER_ACK_VALUE;
    bSend(Mailbox, &pMsgInfo->pMsgHeader->SrcAddress, GMSG_ID_STEVRIN_REGISTER_ACK, &DT_UNSIGNED32,
                           &u32Ack, pMsgInfo->pMsgHeader->u64Token);
    // vSendSwUpdate does not test s_bUnitFound, so these two questions go out although the remote
    // is not yet declared found.
    vSendSwUpdate(STEVRIN_SWUPD_HAVE_VERSION, SWUPD_FILE_REMOTE, SWUPD_ANY_VERSION);
    vSendSwUpdate(STEVRIN_SWUPD_HAVE_VERSION, SWUPD_FILE_CONTROLLER, SWUPD_ANY_VERSION);
    s_bStartUp = true;
    log_me("T_STEVRIN: remote registered, version 0x%08x", pReg->u32version);
    // The upper 16 bits decide: 0x0202xxxx gives 514 and takes this path, 0x0201xxxx gives 513 and
    // does not. A newer remote is asked for its motor's state and is declared found only when
    // T_STEVRIN_bGmsgStartupMotorInit receives the answer.
    if ((pReg->u32version >> 16) > NEWER_REMOTE_VERSION) {
        U32 u32Zero = 0;
        T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_MOTOR_INIT, &DT_UNSIGNED32, &u32Zero);
        return TRUE;
    }
    // An older remote is not asked for its motor's state, so lockouts left from an earlier
    // connection would never be lifted by a report; they are cleared before the permission is
    // worked out.
    s_eMotorType = 0;
    s_bInCmdLockout = false;
    s_bInPropLockout = false;
    // Must stay before the next call. On a first connection s_bUnitFound is still false and
    // nothing is sent, the settings exchange doing that later; a remote that registers again while
    // connected gets the navigation state repeated here.
    vSyncIfRequested();
    T_STEVRIN_vHandleUnitFound(TRUE);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgStartupMotorInit(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pStructMsg == nullptr)
        return TRUE;
    const auto* pList = static_cast<const GMSG_STEVRIN_CFGLIST*>(pMsgInfo->pStructMsg);
    const auto* paItems = static_cast<const GMSG_STEVRIN_DBCONFIG*>(pList->list.pvElements);
    // The message has its own item number beside the length of the decoded list, and the smaller
    // one is used: a number of 9 with 5 decoded items reads 5. A negative number or a list without
    // elements reads none.
    const S32 nItems = pList->nNumberConfig < 0 ? 0 : pList->nNumberConfig;
    const U32 u32Items =
        std::min((U32)nItems, paItems != nullptr && pList->list.nCount > 0 ? (U32)pList->list.nCount : 0u);
    for (U32 i = 0; i < u32Items; ++i) {
        const GMSG_STEVRIN_DBCONFIG& item = paItems[i];
        const U32 v = item.u32ConfigValu;
        if (item.tConfigId == FCID("IITL")) {
            s_u8TrimLockoutPercent = (U8)v;
        } else if (item.tConfigId == FCID("IICL")) {
            // Lockouts act only on a change, so a repeated report does not rebuild the menus.
            // KEY_IPPL covers both kinds: lifting the command lockout leaves it set while the
            // propeller lockout lasts.
            if (((U8)v != 0) != s_bInCmdLockout) {
                s_bInCmdLockout = (U8)v != 0;
                H_DATABASE_bUpdateValueBoolean(KEY_IPPL, (s_bInCmdLockout || s_bInPropLockout) ? TRUE : FALSE,
                                               P_NORMAL);
                bCheckNavAllowed();
            }
        } else if (item.tConfigId == FCID("IIPL")) {
            if (((U8)v != 0) != s_bInPropLockout) {
                s_bInPropLockout = (U8)v != 0;
                H_DATABASE_bUpdateValueBoolean(KEY_IPPL, s_bInPropLockout ? TRUE : FALSE, P_NORMAL);
                bCheckNavAllowed();
            }
        } else if (item.tConfigId == FCID("IIMS")) {
            s_eMotorState = v;
            H_DATABASE_bUpdateValueU32(KEY_IPMS, v, P_NORMAL);
        } else if (item.tConfigId == FCID("IIMT")) {
            s_eMotorType = v;
        }
    }
    // Same order as in the registration handler: the repeated navigation command is meant for a
    // remote that was already connected, so it comes before the found state is set.
    vSyncIfRequested();
    T_STEVRIN_vHandleUnitFound(TRUE);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgStartupConfigAck(MBOX, GMSG_INFO*, void*, void*)
{
    if (!s_bUnitFound || !s_bNavEnabled)
        return TRUE;
    U32 u32Auto = 0;
    H_DATABASE_bFetchU32(KEY_SIAU, &u32Auto, nullptr, nullptr);
    // With automatic upload on, the upload takes the place of the navigation command below, and
    // this handler leaves s_bStartUp and s_bNavSyncRequested as they are.
    if ((u32Auto & 0xFF) != 0) {
        T_STEVRIN_vStartAutoUpload();
        return TRUE;
    }
    vSendCommand(ST_CMD_SYNC_NAVIGATION, s_bNavAllowed ? 1 : 0, 0);
    s_bStartUp = false;
    s_bNavSyncRequested = true;
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgStatusChange(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pMsgHeader == nullptr || pMsgInfo->pStructMsg == nullptr)
        return TRUE;
    // One word carries both halves, the status above and its parameter below: 0x00050003 is status
    // 5 with parameter 3.
    const U32 u32Word = *static_cast<const U32*>(pMsgInfo->pStructMsg);
    const U32 u32Status = u32Word >> 16;
    log_me("T_STEVRIN: status change %u parameter %u", u32Status, u32Word & 0xFFFF);
    U32 u32One = 1;
    // The answer goes out before the change is applied, so the remote does not wait for the
    // database, menu and navigation work that follows. The start of an upload has an
    // acknowledgement id of its own.
    bSend(Mailbox, &pMsgInfo->pMsgHeader->SrcAddress,
                           u32Status == STEVRIN_STATUS_START_UPLOAD ? GMSG_ID_STEVRIN_START_UPLOAD_ACK
                                                                    : GMSG_ID_STEVRIN_ACK,
                           &DT_UNSIGNED32, &u32One, pMsgInfo->pMsgHeader->u64Token);
    T_STEVRIN_vStatusChange(u32Status, (U16)(u32Word & 0xFFFF));
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgSwUpdate(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pStructMsg == nullptr)
        return TRUE;
    const auto* pUpd = static_cast<const GMSG_STEVRIN_SWUPD*>(pMsgInfo->pStructMsg);
    if (pUpd->u8SubCmd != STEVRIN_SWUPD_HAVE_VERSION)
        return TRUE;
    // A remote version of 0 is kept as 1, so that 0 in s_u16RemoteSwVersion still means that no
    // version has been reported.
    if (pUpd->u8FileId == SWUPD_FILE_CONTROLLER)
        s_u16StevrinSwVersion = pUpd->u16Version;
    else if (pUpd->u8FileId == SWUPD_FILE_REMOTE)
        s_u16RemoteSwVersion = pUpd->u16Version == 0 ? 1 : pUpd->u16Version;
    return TRUE;
}

// Sends to the address of the last registration without testing whether the remote is found;
// callers that need that test go through vSendCommand or vSendConfigItem or make it themselves.
// The data may be on the caller's stack or freed after the call, so a sender must be done with it
// on return.
BOOLEAN T_STEVRIN_vSendGmsgRequest(U32 u32MsgId, const G_DATA_TYPE* pDataType, void* pData)
{
    return bSend(STEVRIN_MAILBOX, &s_sStevrinAddress, u32MsgId, pDataType, pData, 0);
}

// Settings -----------------------------------------------------------------------

void T_STEVRIN_vSetDefaults(BOOLEAN bForceFactoryDefaults)
{
    const U32 u32Stamp = u32Now();
    // With a motor present its settings stay as it knows them; only the
    // time stamp says that the unit's side was reset.
    if (bForceFactoryDefaults && s_bUnitFound) {
        H_DATABASE_bUpdateEverythingU32(KEY_SICT, u32Stamp, P_NORMAL, D_UNKNOWN, nullptr, NO_TIMEOUT);
        return;
    }
    // At start a stored value keeps precedence over the defaults' weaker
    // writer; a factory reset writes them as the user would.
    const U32 ePriority = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    H_DATABASE_bUpdateEverythingBoolean(KEY_SINE, TRUE, ePriority, D_UNKNOWN, nullptr, NO_TIMEOUT);
    H_DATABASE_bUpdateEverythingFloat(KEY_SIAA, 50 * FEET_TO_METRES, ePriority, D_DISTANCE, nullptr, NO_TIMEOUT);
    H_DATABASE_bUpdateEverythingFloat(KEY_SIOC, 50 * FEET_TO_METRES, ePriority, D_DISTANCE, nullptr, NO_TIMEOUT);
    H_DATABASE_bUpdateEverythingBoolean(KEY_SIAP, FALSE, ePriority, D_UNKNOWN, nullptr, NO_TIMEOUT);
    H_DATABASE_bUpdateEverythingFloat(KEY_SIBT, 528 * FEET_TO_METRES, ePriority, D_DISTANCE, nullptr, NO_TIMEOUT);
    H_DATABASE_bUpdateEverythingU32(KEY_SICT, u32Stamp, ePriority, D_UNKNOWN, nullptr, NO_TIMEOUT);
    // What follows makes the unit forget that it ever had a remote, so the link's menus go and the
    // next one counts as the first. It is done only for a forced reset outside the point-of-sale
    // state.
    if (!bForceFactoryDefaults || s_u32SystemState == STATE_POINT_OF_SALE)
        return;
    H_DATABASE_bUpdateEverythingBoolean(KEY_SIUF, FALSE, P_NORMAL, D_UNKNOWN, nullptr, NO_TIMEOUT);
    if (s_bPreviouslyFound) {
        T_STEVRIN_vWithdrawLinkMenus();
        s_bPreviouslyFound = false;
    }
}

void T_STEVRIN_vStevrinConfigSync(void)
{
    if (!s_bUnitFound)
        return;
    // The choice is used up by the next lines: after one long list, s_bFirstTimeFound is false and
    // later calls send the short one.
    const FOURCHARID* paKeys = s_bFirstTimeFound ? s_aFirstSyncKeys : s_aSyncKeys;
    const size_t nKeys = s_bFirstTimeFound ? MAX_SYNC_ITEMS : sizeof s_aSyncKeys / sizeof s_aSyncKeys[0];
    s_bFirstTimeFound = false;
    U32 u32Stamp = 0;
    H_DATABASE_bFetchU32(KEY_SICT, &u32Stamp, nullptr, nullptr);
    // A zero time stamp means that the settings were never stamped. The current time is stored as
    // well as sent, so both sides keep the same one.
    if (u32Stamp == 0) {
        u32Stamp = u32Now();
        H_DATABASE_bUpdateValueU32(KEY_SICT, u32Stamp, P_NORMAL);
    }
    GMSG_STEVRIN_DBCONFIG aItems[MAX_SYNC_ITEMS] = {};
    for (size_t i = 0; i < nKeys; ++i) {
        // The stored word as it is (a distance's float bits, in metres), but
        // the back-track spacing travels as whole millimetres.
        DB_DATA_TYPE v;
        // Clears the whole slot first, so a key that is not in the database travels as 0 and not
        // as the value of the key before it.
        v.RawSlot = 0;
        H_DATABASE_bFetch(paKeys[i], &v, nullptr, nullptr);
        aItems[i].tConfigId = paKeys[i];
        aItems[i].u32ConfigValu = paKeys[i] == KEY_SIBT ? (U32)(v.fVal * 1000.0f) : v.u32Val;
    }
    GMSG_STEVRIN_CFGLIST list = {};
    list.u32TimeStamp = u32Stamp;
    list.nNumberConfig = (S32)nKeys;
    list.list.nCount = (int)nKeys;
    // The list only points at the array on this stack frame; the message has to be serialized
    // before the function returns.
    list.list.pvElements = aItems;
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_STARTUP_CONFIG, &uDT_STEVRIN_CFGLIST, &list);
}

void T_STEVRIN_vSetupDynamicMenuItems(void)
{
    T_STEVRIN_vRebuildMenus(s_bNavAllowed ? TRUE : FALSE, s_bPreviouslyFound ? TRUE : FALSE);
}

BOOLEAN T_STEVRIN_bFTCinitiator(void) { return s_bFTCinitiator ? TRUE : FALSE; }

// Motor status ------------------------------------------------------------------

namespace {

// Status reports may use this value in place of an id; it is replaced by s_u16LastSavedWaypt
// before use, so the stored status parameter is the real id.
constexpr U16 LAST_HOLD_WAYPOINT = 0xFFFD; // a parameter naming the last position hold's waypoint
constexpr U32 CONTOUR_SCALE = 6;           // millionths of a degree to the link's 1/6,000,000
constexpr U32 FOLLOW_CONTOUR_FLAGS = 0x10;
constexpr U8 WP_STATUS_KEEP_BITS = 0xC0; // hidden and not-shared: kept through a status change

// These numbers are stored under IPMD and read back when a track or route is reversed, so they are
// part of the database's meaning: add new modes at the end and do not renumber.
typedef enum tag_STEVRIN_AUTO_MODES {
    AUTO_MODE_MANUAL = 0,
    AUTO_MODE_RUMBREL_TO_START = 1,
    AUTO_MODE_RUMBREL_TO_END = 2,
    AUTO_MODE_STAYVANE = 3,
    AUTO_MODE_RECORDING = 4,
    AUTO_MODE_GOTO_WAYPOINT = 5,
    AUTO_MODE_GOTO_STAYVANE = 6,
    AUTO_MODE_ROUTE_FORWARD = 7,
    AUTO_MODE_ROUTE_BACKWARD = 8,
    AUTO_MODE_CONTOUR = 9
} STEVRIN_AUTO_MODES;

// Indexed by language, with the same word in each of its 22 entries. The reader limits the index
// to DB_NUM_LANGUAGES - 1.
TEXT_TABLE Contour_Word = {"Contour", "Contour", "Contour", "Contour", "Contour", "Contour", "Contour", "Contour",
                           "Contour", "Contour", "Contour", "Contour", "Contour", "Contour", "Contour", "Contour",
                           "Contour", "Contour", "Contour", "Contour", "Contour", "Contour"};

void vWriteU32(FOURCHARID tKey, U32 u32Value) { H_DATABASE_bUpdateValueU32(tKey, u32Value, P_NORMAL); }
void vWriteBool(FOURCHARID tKey, bool b) { H_DATABASE_bUpdateValueBoolean(tKey, b ? TRUE : FALSE, P_NORMAL); }
U32 u32ReadU32(FOURCHARID tKey)
{
    U32 u32 = 0;
    H_DATABASE_bFetchU32(tKey, &u32, nullptr, nullptr);
    return u32;
}

void vClearAlarms(void) { T_NAV_vUpdateStevrinAlarms(FALSE, FALSE); }
void vStopUnitNavigation(void) { T_NAV_vStopNavigating(FALSE, nullptr); }
// The motor took over: the unit's own navigation and the motor's alarms end.
void vStopUnitSide(void)
{
    vClearAlarms();
    vStopUnitNavigation();
}

bool bCopyWaypoint(U16 u16Id, WAYPOINT* pWaypoint)
{
    if (u16Id == NO_WAYPOINT)
        return false;
    // The copy starts from zeroes, so an id for which nothing is filled in keeps status 0 and is
    // reported as unused. The two kept bits do not count: a status of 0x81 is a used waypoint,
    // 0x80 is not.
    memset(static_cast<void*>(pWaypoint), 0, sizeof *pWaypoint);
    T_NAV_vCopyWaypoint(u16Id, pWaypoint);
    return (pWaypoint->u8Status & ~WP_STATUS_KEEP_BITS) != 0;
}

// The contour's points as they are (already in the link's unit).
bool bContourToGmsg(GMSG_STEVRIN_U_RUMBREL* pMsg, const RUMBREL* pContour)
{
    // Builds a follow message from a contour whose points the caller has already scaled. On
    // success the message owns a newly allocated point array that has to go to
    // T_STEVRIN_vFreeGmsgPoints; on failure there is nothing to free.
    memset(pMsg, 0, sizeof *pMsg);
    char acName[RUMBREL_NAME_CHARS + 1] = {};
    memcpy(acName, pContour->sName, RUMBREL_NAME_CHARS);
    U_STEVRIN_MSG_vTextToName(pMsg->uName, STEVRIN_NAME_UNITS, acName, u32Language());
    pMsg->u32DateTime = pContour->u32DateTime;
    pMsg->u32LastUsed = pContour->u32DateTimeLastUsed;
    pMsg->u32TotalLength = pContour->u32TotalLengthFt;
    pMsg->u32Style = pContour->u32Style;
    pMsg->u32Color = pContour->u32Color;
    pMsg->u32UID_L = (U32)pContour->u64UID;
    pMsg->u32UID_H = (U32)(pContour->u64UID >> 32);
    const U32 nPoints = std::min<U32>(pContour->nCount, RUMBREL_MAX_POINTS);
    auto* ps32 = static_cast<S32*>(H_MEMORY_pvMallocNoWait(nPoints * 2 * sizeof(S32)));
    if (ps32 == nullptr)
        return false;
    for (U32 i = 0; i < nPoints; ++i) {
        ps32[2 * i] = pContour->aTrackPoints[i].x;
        ps32[2 * i + 1] = pContour->aTrackPoints[i].y;
    }
    // The list counts words, not points: 100 points make 200 elements, x and y in turn.
    pMsg->points.nCount = (int)(2 * nPoints);
    pMsg->points.pvElements = ps32;
    return true;
}

void vClearActiveName(void) { memset(s_acActiveNameStr, 0, sizeof s_acActiveNameStr); }

// The route the motor travelled is over: the unit saves what changed and
// ends its navigation.
void vEndRoute(void)
{
    // Both flags fall before the navigation code is called. vAllStopped relies on this: after a
    // route has ended here, its next test finds no navigation active and does not stop the unit's
    // side a second time.
    s_bNavigationActive = false;
    s_bRouteActive = false;
    vWriteU32(FCID("INIP"), 0);
    BOOLEAN bTemporary = FALSE;
    BOOLEAN bFromUnified = FALSE;
    U16 u16Ndx = NO_WAYPOINT;
    // The followed route's index is passed on only for a temporary route or one from the unified
    // list; for others NO_WAYPOINT goes along. It has to be fetched before
    // T_STEVRIN_vSetFollowedRoute clears it at the end.
    T_STEVRIN_vGetFollowedRoute(&bTemporary, &bFromUnified, &u16Ndx);
    if (!bFromUnified && !bTemporary)
        u16Ndx = (U16)NO_WAYPOINT;
    T_NAV_vSaveChangedRouteAndEndNav(TRUE, nullptr, u16Ndx, bTemporary);
    T_STEVRIN_vSetFollowedRoute(FALSE, FALSE, (U16)NO_WAYPOINT);
}

void vEndFollowedRumbrel(void)
{
    s_bPlayBackActive = false;
    U_NAV_STEVRIN_vRumbrelNavEnded();
}

// What every status change ends with: the record entries and the mode as
// the motor's navigation now is, the activity's clock when it started or
// stopped navigating, and the parameter applied.
void vStatusTail(bool bNavOnEntry, U16 u16Param, bool bRecordItems)
{
    if (!s_bNavigationActive) {
        if (bRecordItems)
            T_STEVRIN_vRegister_Record_Menu(FALSE, s_bRecordActive ? FALSE : TRUE);
        vWriteU32(FCID("IPMD"), AUTO_MODE_MANUAL);
    } else {
        T_STEVRIN_vRegister_Record_Menu(s_bRecordActive ? FALSE : TRUE, FALSE);
        // In this branch navigation is active, so the test holds only when it was idle on entry.
        // Going straight from one activity to another, such as from a waypoint to a hold, keeps
        // the running clock and distance.
        if (bNavOnEntry != s_bNavigationActive) {
            s_u32ActiveStartTime = u32Now();
            H_DATABASE_bUpdateValueS32(KEY_IETM, 0, P_NORMAL);
            H_DATABASE_bUpdateValueFloat(FCID("IDST"), 0.0f, P_NORMAL);
        }
    }
    s_u16StatusParam = u16Param;
}

// The hold's waypoint, made permanent: it stays where the motor held.
void vKeepTempWaypoint(void)
{
    // Forgetting the temporary id at the end is what makes the waypoint stay:
    // T_STEVRIN_vCancelNavigationPause finds no temporary waypoint afterwards and neither deletes
    // it nor changes its status back.
    const U16 u16Temp = T_STEVRIN_u16TempWaypt();
    if (u16Temp == NO_WAYPOINT)
        return;
    WAYPOINT w;
    if (bCopyWaypoint(u16Temp, &w)) {
        T_NAV_vMakeWaypointPermanent(u16Temp);
        // Shown, in the default group and highlighted, as every waypoint
        // the motor gives the unit; ids past the own table link nothing.
        if (u16Temp < NAV_WAYPOINT_SLOTS)
            T_NAV_TWR_pGetHooks()->pfnLinkNewWaypoint(u16Temp);
    }
    T_STEVRIN_vSetTempWaypt((U16)NO_WAYPOINT);
}

void vSaveStayvaneWaypoint(void)
{
    vKeepTempWaypoint();
    T_STEVRIN_vOfferSaveStayvane(FALSE);
}

// Codes 27 and 32: the motor is idle again, the link gone (27) or the
// navigation cancelled at the motor (32).
void vAllStopped(bool bDisconnected, bool* pbRecordItems)
{
    // Each activity is ended only if its own flag is set, so calling this for an idle motor sends
    // no end calls to the navigation code. The pause goes first because ending a hold may restore
    // or delete its waypoint, which needs the ids still in place.
    vClearActiveName();
    vWriteU32(FCID("IPMD"), AUTO_MODE_MANUAL);
    T_STEVRIN_vCancelNavigationPause();
    if (s_bRouteActive) {
        vClearAlarms();
        vEndRoute();
        T_STEVRIN_vOfferCancelNavigation(FALSE);
    }
    if (s_bNavigationActive) {
        s_bNavigationActive = false;
        vStopUnitSide();
    }
    if (s_bPlayBackActive)
        vEndFollowedRumbrel();
    if (s_bFTContourActive) {
        U_NAV_STEVRIN_vOnFTCEnded();
        s_bFTContourActive = false;
        s_bFTCinitiator = false;
        s_bExtendInProgress = false;
    }
    // The unit's own recording does not depend on the motor and goes on:
    // ending it here would drop its points without the save question.
    if (s_bRecordActive && !s_bFFrecord) {
        s_bRecordActive = false;
        vWriteBool(FCID("IPRA"), false);
        U_NAV_STEVRIN_vRumbrelRecordingEnded();
        // No recording left to stop from a view's quick menu.
        T_STEVRIN_vOfferStopRecordQuick(FALSE);
        // After a loss the record entries are set here for a missing remote, and the caller is
        // told through pbRecordItems not to let the common tail set them again.
        if (bDisconnected) {
            T_STEVRIN_vRegister_Record_Menu(TRUE, FALSE);
            *pbRecordItems = false;
        } else {
            T_STEVRIN_vRegister_Record_Menu(FALSE, TRUE);
        }
    }
    if (s_bAutoPilotActive) {
        s_bAutoPilotActive = false;
        vWriteU32(FCID("IPAH"), 0);
    }
    // Cruise control outlives a cancelled navigation and ends only with the link.
    if (bDisconnected && s_bCruiseControlActive) {
        s_bCruiseControlActive = false;
        vWriteBool(FCID("IPCA"), false);
    }
}

} // namespace

void T_STEVRIN_vUpdateFollowContour(RUMBREL* pContour, U32 u32RumbrelFlag)
{
    // Cleared before the contour is checked: even an empty answer ends the pending request,
    // otherwise s_bExtendInProgress would block each later extension.
    if (u32RumbrelFlag == STEVRIN_FTC_EXTEND)
        s_bExtendInProgress = false;
    if (pContour == nullptr || pContour->nCount == 0)
        return;
    const U32 nPoints = std::min<U32>(pContour->nCount, RUMBREL_MAX_POINTS);
    // Scales the caller's points in place, so the same contour must not be passed twice. The
    // product fits an S32: 180 degrees are 180,000,000 millionths, and six times that is
    // 1,080,000,000, about half the range.
    for (U32 i = 0; i < nPoints; ++i) {
        pContour->aTrackPoints[i].x *= (S32)CONTOUR_SCALE;
        pContour->aTrackPoints[i].y *= (S32)CONTOUR_SCALE;
    }
    GMSG_STEVRIN_U_RUMBREL msg;
    if (!bContourToGmsg(&msg, pContour))
        return;
    msg.u32commFlags = u32RumbrelFlag;
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &DT_STEVRIN_U_RUMBREL, &msg);
    T_STEVRIN_vFreeGmsgPoints(&msg);
}

void T_STEVRIN_vSetFollowedRumbrelEnds(POINT tFirst, POINT tLast)
{
    s_tFollowFirstPt = tFirst;
    s_tFollowLastPt = tLast;
}

U16 T_STEVRIN_u16StatusParam(void) { return s_u16StatusParam; }

// The one place where a change of the motor's activity is turned into flags, database values,
// menus and calls to the navigation code. It is used for the motor's reports and also for the
// unit's own events, such as a lost link or its own recording. Each case updates the flags, then
// the common end writes IPNO, the menu entries and the parameter from them.
void T_STEVRIN_vStatusChange(U32 eStatusEnum, U16 u16StatusParam)
{
    U16 p = u16StatusParam;
    // The state on entry is kept because the cases overwrite the flag: they use it to end what ran
    // before, and vStatusTail to see whether an activity has just begun.
    const bool bN0 = s_bNavigationActive;
    bool bRecordItems = true;
    // No change of activity: the motor only repeats itself or sends a new parameter. An unchanged
    // parameter does nothing at all, which spares the menus and the database.
    if (eStatusEnum == STEVRIN_STATUS_none) {
        if (p == s_u16StatusParam)
            return;
        vWriteBool(FCID("IPNO"), s_bNavigationActive);
        vStatusTail(bN0, p, true);
        return;
    }
    switch (eStatusEnum) {
    case STEVRIN_STATUS_GOWAYPT:
    case STEVRIN_STATUS_GOSTAYVANE: {
        if (bN0)
            vStopUnitSide();
        // The leg starts where the boat is now. Latitude is fetched into y and longitude into x,
        // the order used for points in this file.
        POINT tOrigin = {};
        H_DATABASE_bFetchS32Pair(KEY_ILAT, &tOrigin.y, KEY_ILON, &tOrigin.x, nullptr);
        T_NAV_bStartRouteWithWayptOrigin(p, &tOrigin);
        s_tNavOriginPt.vSet(tOrigin);
        s_bNavigationActive = true;
        s_bPlayBackActive = false;
        T_STEVRIN_vOfferCancelNavigation(TRUE);
        vWriteU32(FCID("IPMD"),
                  eStatusEnum == STEVRIN_STATUS_GOWAYPT ? AUTO_MODE_GOTO_WAYPOINT : AUTO_MODE_GOTO_STAYVANE);
        break;
    }
    case STEVRIN_STATUS_GOWAYPT_CANCEL:
        s_bNavigationActive = false;
        s_tNavOriginPt.vSet(POINT{0, 0});
        vStopUnitSide();
        T_STEVRIN_vOfferCancelNavigation(FALSE);
        break;
    case STEVRIN_STATUS_STAYVANE:
        if (bN0) {
            // A route stays the unit's, to be resumed after the hold.
            if (s_bRouteActive) {
                // Only the motor's flags are cleared for a route; the navigation code is not told
                // to stop, unlike for a waypoint below, so it still has the route when the hold
                // ends.
                s_bNavigationActive = false;
                s_bRouteActive = false;
            } else {
                vStopUnitNavigation();
                s_bNavigationActive = false;
            }
        }
        if (s_bPlayBackActive)
            vEndFollowedRumbrel();
        vClearAlarms();
        if (p == LAST_HOLD_WAYPOINT)
            p = s_u16LastSavedWaypt;
        s_bNavigationActive = true;
        s_bStayvaneActive = true;
        T_STEVRIN_vOfferStayvaneAtVessel(FALSE);
        T_STEVRIN_vOfferCancelNavigation(TRUE);
        vWriteU32(FCID("IPMD"), AUTO_MODE_STAYVANE);
        break;
    case STEVRIN_STATUS_STAYVANE_SAVE:
        vSaveStayvaneWaypoint();
        break;
    case STEVRIN_STATUS_STAYVANE_CANCEL:
        // Must come before the navigation flag falls and the unit stops: it ends the hold itself
        // and puts the waypoint's status and icon back.
        T_STEVRIN_vCancelNavigationPause();
        s_bNavigationActive = false;
        vStopUnitNavigation();
        T_STEVRIN_vOfferCancelNavigation(FALSE);
        break;
    case STEVRIN_STATUS_RUMBREL_TO_START:
    case STEVRIN_STATUS_RUMBREL_TO_END: {
        if (bN0)
            vStopUnitSide();
        s_bNavigationActive = true;
        s_bPlayBackActive = true;
        T_STEVRIN_vOfferReverse(TRUE);
        T_STEVRIN_vOfferCancelNavigation(TRUE);
        const bool bToStart = eStatusEnum == STEVRIN_STATUS_RUMBREL_TO_START;
        s_tRumbrelEndPt.vSet(bToStart ? s_tFollowFirstPt : s_tFollowLastPt);
        vWriteU32(FCID("IPMD"), bToStart ? AUTO_MODE_RUMBREL_TO_START : AUTO_MODE_RUMBREL_TO_END);
        break;
    }
    case STEVRIN_STATUS_RUMBREL_CANCEL:
        s_bNavigationActive = false;
        s_bPlayBackActive = false;
        T_STEVRIN_vCancelNavigationPause();
        vStopUnitSide();
        T_STEVRIN_vOfferCancelNavigation(FALSE);
        T_STEVRIN_vOfferReverse(FALSE);
        U_NAV_STEVRIN_vRumbrelNavEnded();
        break;
    case STEVRIN_STATUS_RUMBREL_REVERSE: {
        // The direction is taken from the stored mode, not from the message: a mode of track to
        // end turns into track to start, and any other value turns into track to end. The end
        // point has to change with it.
        const bool bWasToEnd = u32ReadU32(FCID("IPMD")) == AUTO_MODE_RUMBREL_TO_END;
        vWriteU32(FCID("IPMD"), bWasToEnd ? AUTO_MODE_RUMBREL_TO_START : AUTO_MODE_RUMBREL_TO_END);
        s_tRumbrelEndPt.vSet(bWasToEnd ? s_tFollowFirstPt : s_tFollowLastPt);
        U_NAV_STEVRIN_vRumbrelNavReversed(bWasToEnd ? TRUE : FALSE, p);
        break;
    }
    case STEVRIN_STATUS_ROUTE_TO_START:
    case STEVRIN_STATUS_ROUTE_TO_END:
        // A non-zero parameter continues the route the unit travels.
        if (p == 0 && bN0)
            vStopUnitSide();
        s_bNavigationActive = true;
        s_bRouteActive = true;
        T_STEVRIN_vOfferCancelNavigation(TRUE);
        T_STEVRIN_vOfferReverse(FALSE);
        vWriteU32(FCID("IPMD"), eStatusEnum == STEVRIN_STATUS_ROUTE_TO_START ? AUTO_MODE_ROUTE_BACKWARD
                                                                             : AUTO_MODE_ROUTE_FORWARD);
        break;
    case STEVRIN_STATUS_ROUTE_REVERSE:
        // Like the track above, the new direction is the opposite of the stored mode, with forward
        // as the result for anything that was not forward.
        vWriteU32(FCID("IPMD"), u32ReadU32(FCID("IPMD")) == AUTO_MODE_ROUTE_FORWARD ? AUTO_MODE_ROUTE_BACKWARD
                                                                                     : AUTO_MODE_ROUTE_FORWARD);
        T_NAV_bReverseCurrentRoute();
        break;
    case STEVRIN_STATUS_ROUTEPT_ARRIVAL:
        T_NAV_vOnArrival(nullptr);
        break;
    case STEVRIN_STATUS_SKIP_ROUTEPT:
        T_NAV_vSkipCurrentRouteWaypoint();
        break;
    case STEVRIN_STATUS_ROUTE_CANCEL:
        vWriteU32(FCID("INIP"), 0);
        s_bNavigationActive = false;
        s_bRouteActive = false;
        T_STEVRIN_vCancelNavigationPause();
        vClearAlarms();
        vEndRoute();
        T_STEVRIN_vOfferCancelNavigation(FALSE);
        break;
    case STEVRIN_STATUS_FTCONTOUR:
        if (bN0)
            vStopUnitSide();
        s_bNavigationActive = true;
        s_bFTContourActive = true;
        T_STEVRIN_vRegister_FTContour_Skelvin(FALSE, TRUE);
        vWriteU32(FCID("IPMD"), AUTO_MODE_CONTOUR);
        break;
    case STEVRIN_STATUS_FTCONTOUR_EXTEND:
        // One request at a time: the motor repeats the code until the
        // extension arrives.
        if (s_bFTCinitiator && !s_bExtendInProgress) {
            U_NAV_STEVRIN_vExtendFTC();
            s_bExtendInProgress = true;
        }
        break;
    case STEVRIN_STATUS_FTCONTOUR_REVERSE:
        vWriteU32(FCID("IPMD"), AUTO_MODE_CONTOUR);
        break;
    case STEVRIN_STATUS_FTCONTOUR_CANCEL: {
        vClearAlarms();
        T_STEVRIN_vCancelNavigationPause();
        vStopUnitNavigation();
        U_NAV_STEVRIN_vOnFTCEnded();
        T_STEVRIN_vRegister_FTContour_Skelvin(TRUE, FALSE);
        // The back-track entry was withdrawn when the contour was started; it returns only if
        // KEY_CTRE says that there is a trail.
        BOOLEAN bTrail = FALSE;
        H_DATABASE_bFetchBoolean(KEY_CTRE, &bTrail, nullptr, nullptr);
        if (bTrail)
            T_STEVRIN_vOfferBackTrack(TRUE);
        s_bNavigationActive = false;
        s_bFTContourActive = false;
        s_bFTCinitiator = false;
        s_bExtendInProgress = false; // an extension still asked for is not waited for
        break;
    }
    case STEVRIN_STATUS_RECORDING:
        s_bRecordActive = p != 0;
        if (p == 0) {
            T_STEVRIN_vCancelNavigationPause();
            U_NAV_STEVRIN_vRumbrelRecordingEnded();
            T_STEVRIN_vRegister_Record_Menu(FALSE, TRUE);
            T_STEVRIN_vOfferStopRecordQuick(FALSE);
        } else {
            // Recording and navigating exclude each other here, so a running navigation is stopped
            // before the record state is shown.
            if (s_bNavigationActive) {
                vStopUnitNavigation();
                vClearAlarms();
                s_bNavigationActive = false;
            }
            s_bRecordActive = true;
            T_STEVRIN_vRegister_Record_Menu(FALSE, FALSE);
            T_STEVRIN_vOfferStopRecordQuick(TRUE);
        }
        vWriteBool(FCID("IPRA"), s_bRecordActive);
        break;
    case STEVRIN_STATUS_AUTOPILOT:
        // Without permission the report counts as off: setting p to 0 also makes the lines below
        // write 0 to IPAH and lets the tail store 0.
        if (!s_bNavAllowed) {
            s_bAutoPilotActive = false;
            p = 0;
        } else {
            s_bAutoPilotActive = p != 0;
            // Engaging the autopilot while something was being navigated ends that first. The
            // route goes before the general test because vEndRoute clears the navigation flag
            // itself.
            if (p != 0 && bN0) {
                vClearActiveName();
                vWriteU32(FCID("IPMD"), AUTO_MODE_MANUAL);
                T_STEVRIN_vCancelNavigationPause();
                if (s_bRouteActive)
                    vEndRoute();
                if (s_bNavigationActive) {
                    vStopUnitNavigation();
                    s_bNavigationActive = false;
                }
                if (s_bPlayBackActive)
                    vEndFollowedRumbrel();
                vClearAlarms();
                T_STEVRIN_vOfferCancelNavigation(FALSE);
            }
        }
        // The parameter is one higher than the value kept in IPAO, so that 0 can mean off: 91
        // writes 91 to IPAH and 90 to IPAO, while 0 leaves the last IPAO value in place.
        vWriteU32(FCID("IPAH"), p);
        if (s_bAutoPilotActive)
            vWriteU32(FCID("IPAO"), (U32)p - 1);
        // Without navigation through the motor the rebuild took the
        // autopilot items away; they are not offered back here.
        if (s_bNavAllowed)
            T_STEVRIN_vRegister_AutoPilot_Skelvin(FALSE, s_bAutoPilotActive ? TRUE : FALSE);
        break;
    case STEVRIN_STATUS_AUTOPILOT_RECORD:
        s_bAutoPilotActive = true;
        s_bRecordActive = true;
        vStopUnitSide();
        T_STEVRIN_vOfferStopRecordQuick(TRUE);
        T_STEVRIN_vRegister_AutoPilot_Skelvin(FALSE, TRUE);
        vWriteU32(FCID("IPMD"), AUTO_MODE_RECORDING);
        break;
    case STEVRIN_STATUS_CRUISECONTROL:
        s_bCruiseControlActive = p != 0;
        vWriteBool(FCID("IPCA"), s_bCruiseControlActive);
        break;
    case STEVRIN_STATUS_DISCONNECTED:
    case STEVRIN_STATUS_NAVIGATION_CANCELLED:
        vAllStopped(eStatusEnum == STEVRIN_STATUS_DISCONNECTED, &bRecordItems);
        break;
    case STEVRIN_STATUS_STAYVANE_RESUME:
        // This status works both ways: 0 ends the pause, any other parameter names the waypoint of
        // a hold that interrupts the navigation.
        if (p == 0) {
            T_STEVRIN_vCancelNavigationPause();
            if (s_bAutoPilotActive)
                vWriteU32(FCID("IPAH"), s_u32ResumeHeading);
        } else {
            if (p == LAST_HOLD_WAYPOINT)
                p = s_u16LastSavedWaypt;
            // IPAH reads 0 during the hold, so its value is put aside here and written back by the
            // branch above when the pause ends.
            if (s_bAutoPilotActive) {
                s_u32ResumeHeading = u32ReadU32(FCID("IPAH"));
                vWriteU32(FCID("IPAH"), 0);
            }
            T_STEVRIN_vOfferStayvaneAtVessel(FALSE);
            T_STEVRIN_vOfferResume(TRUE);
            s_bNavigationPaused = true;
            s_bStayvaneActive = true;
        }
        break;
    case STEVRIN_STATUS_PROP_LOCKOUT:
        // The motor repeats its state, so only a change is written and leads to a new decision
        // about the permission.
        if ((p != 0) != s_bInPropLockout) {
            s_bInPropLockout = p != 0;
            vWriteBool(KEY_IPPL, s_bInPropLockout);
            T_STEVRIN_bCheckNavAllowed();
        }
        break;
    case STEVRIN_STATUS_COMMAND_LOCKOUT:
        if ((p != 0) != s_bInCmdLockout) {
            vWriteBool(KEY_IPPL, p != 0 || s_bInPropLockout);
            s_bInCmdLockout = p != 0;
            T_STEVRIN_bCheckNavAllowed();
        }
        break;
    case STEVRIN_STATUS_TWR_ERASED:
        // The second half of an export: ST_CMD_PRESET_DATA had the remote's data erased and now
        // the first item can go out. An erasure that was asked for alone finds the flag false and
        // sends nothing.
        if (s_bPreloadActive)
            T_STEVRIN_vPresetData();
        break;
    case STEVRIN_STATUS_MOTOR_STATE:
        s_eMotorState = p;
        vWriteU32(KEY_IPMS, p);
        break;
    default:
        break; // only the common tail
    }
    vWriteBool(FCID("IPNO"), s_bNavigationActive);
    vStatusTail(bN0, p, bRecordItems);
}

void T_STEVRIN_vCancelNavigationPause(void)
{
    bool bIconRestored = false;
    U8 u8IconRestored = 0;
    // Ends a hold if there is one. Without a hold the rest still runs when a temporary waypoint
    // has a status to be restored; with neither, the function returns and a repeated call is
    // harmless to the waypoints.
    if (s_bStayvaneActive) {
        s_bStayvaneActive = false;
        s_bNavigationPaused = false;
        s_tNavOriginPt.vSet(POINT{0, 0});
        vWriteU32(FCID("IPSL"), NO_WAYPOINT);
        if (s_bNavAllowed)
            T_STEVRIN_vOfferStayvaneAtVessel(TRUE);
        T_STEVRIN_vOfferSaveStayvane(FALSE);
        T_STEVRIN_vOfferResume(FALSE);
        WAYPOINT w;
        // The icon is only noted here and written at the end, after the status, because the status
        // step may delete the waypoint.
        if (s_StayvaneIconRestore != 0 && bCopyWaypoint(s_u16LastSavedWaypt, &w)) {
            u8IconRestored = s_StayvaneIconRestore;
            bIconRestored = true;
        }
        // Cleared even if the waypoint no longer exists, so an old icon is not applied to the
        // waypoint of a later hold.
        s_StayvaneIconRestore = 0;
    } else if (T_STEVRIN_u16TempWaypt() == NO_WAYPOINT || s_StayvaneStatusRestore == 0) {
        return;
    }
    const U16 u16Temp = T_STEVRIN_u16TempWaypt();
    if (u16Temp != NO_WAYPOINT && s_StayvaneStatusRestore != 0) {
        const U8 u8Status = s_StayvaneStatusRestore;
        // Both notes are cleared before the waypoint is touched, so the status is restored once
        // per hold.
        s_StayvaneStatusRestore = 0;
        T_STEVRIN_vSetTempWaypt((U16)NO_WAYPOINT);
        // A waypoint that was temporary before the hold goes with it.
        if (u8Status == WP_STATUS_TEMPORARY) {
            T_NAV_bDeleteWaypoint(s_u16LastSavedWaypt, TRUE);
            return;
        }
        WAYPOINT w;
        if (bCopyWaypoint(u16Temp, &w)) {
            // The two top bits are taken from the waypoint as it is now and the rest from the
            // saved status: a present status of 0x42 with a saved 1 gives 0x41.
            w.u8Status = (U8)((w.u8Status & WP_STATUS_KEEP_BITS) | u8Status);
            T_NAV_vSaveWaypoint(u16Temp, &w, FALSE, FALSE);
        }
    }
    // The icon restored above, written and shared like any edited waypoint.
    WAYPOINT w;
    // Read again from the table, not from the earlier copy, so that this save does not undo the
    // status written just above when both concern the same waypoint.
    if (bIconRestored && bCopyWaypoint(s_u16LastSavedWaypt, &w)) {
        w.u8Icon = (U8)(u8IconRestored - 1);
        T_NAV_vSaveWaypoint(s_u16LastSavedWaypt, &w, FALSE, FALSE);
    }
}

BOOLEAN T_STEVRIN_bCheckNavAllowed(void)
{
    // All four conditions are needed. The result is compared with the last one and the function
    // returns TRUE only for a change, so it can be called after each event that might matter
    // without repeating messages or menu work.
    const bool bAllowed = s_bUnitFound && s_bNavEnabled && !s_bInCmdLockout && !s_bInPropLockout;
    if (bAllowed == s_bNavAllowed)
        return FALSE;
    // Stored before the menus are rebuilt, since T_STEVRIN_vSetupDynamicMenuItems reads it.
    s_bNavAllowed = bAllowed;
    vWriteBool(FCID("IPNE"), bAllowed);
    T_STEVRIN_vSetupDynamicMenuItems();
    if (!bAllowed) {
        vSendConfigItem(FCID("IPNE"), 0);
    } else {
        // During start-up the remote gets its answer later, with the ST_CMD_SYNC_NAVIGATION that
        // follows its acknowledgement of the settings.
        if (!s_bStartUp)
            vSendConfigItem(FCID("IPNE"), 1);
        // The motor navigates from now on: the unit's own navigation ends,
        // and its own recording is offered for saving.
        if (u32ReadU32(FCID("INIP")) != 0)
            T_NAV_vEndNavigationNow();
        else if (s_bFFrecord)
            T_STEVRIN_vRecordConfirmation(POSTREC_JUST_CONFIRM, FALSE);
    }
    // SNNE is written as the opposite of IPNE, so the two must be changed together.
    vWriteBool(FCID("SNNE"), !bAllowed);
    return TRUE;
}

void T_STEVRIN_vStartFollowContourData(void* pFTCdata)
{
    auto* pContour = static_cast<RUMBREL*>(pFTCdata);
    if (pContour == nullptr || pContour->nCount == 0)
        return;
    const U32 nPoints = std::min<U32>(pContour->nCount, RUMBREL_MAX_POINTS);
    // Scales the points in place as T_STEVRIN_vUpdateFollowContour does, so the contour is spent
    // after one call; the caller still owns it and frees it.
    for (U32 i = 0; i < nPoints; ++i) {
        pContour->aTrackPoints[i].x *= (S32)CONTOUR_SCALE;
        pContour->aTrackPoints[i].y *= (S32)CONTOUR_SCALE;
    }
    GMSG_STEVRIN_U_RUMBREL msg;
    if (!bContourToGmsg(&msg, pContour))
        return;
    char acName[RUMBREL_NAME_CHARS + 1] = {};
    memcpy(acName, pContour->sName, RUMBREL_NAME_CHARS);
    int nDepth = 0;
    // The depth is the number at the start of the contour's name: "25 ft" gives 25, a name without
    // a leading number gives 0. The active name then reads "Contour 25"; up to three digits fit
    // the 11 characters that vSetActiveName keeps.
    if (sscanf(acName, "%d", &nDepth) != 1)
        nDepth = 0;
    const U32 u32Lang = std::min<U32>(u32Language(), DB_NUM_LANGUAGES - 1);
    char acActive[64];
    snprintf(acActive, sizeof acActive, "%s %d", Contour_Word[u32Lang], nDepth);
    vSetActiveName(acActive);
    msg.u32commFlags = FOLLOW_CONTOUR_FLAGS;
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &DT_STEVRIN_U_RUMBREL, &msg);
    T_STEVRIN_vOfferBackTrack(FALSE);
    // Marks the contour as started by this unit. Only then are the motor's requests for an
    // extension answered in T_STEVRIN_vStatusChange.
    s_bFTCinitiator = true;
    T_STEVRIN_vFreeGmsgPoints(&msg);
}


// Transfers and followed targets --------------------------------------------------

namespace {

constexpr U32 GOTO_NOW = 0x8000;
constexpr U32 FOLLOW_BACKTRACK_FLAGS = 8;
constexpr double BACKTRACK_SPACING_M = 10.0;
constexpr const char* EXPORT_STARTED_NOTE = "Exporting nav data to Stevrin. Please wait.";
constexpr const char* EXPORT_DONE_NOTE = "Nav data successfully exported to Stevrin.";

void vFreeMultiPtData(void)
{
    // The shared pointer is cleared before anything is freed. The run owns both lists as well as
    // the structure, so whoever fills one must allocate all three separately.
    ST_MULTIPOINT_DATA* p = s_ptMultiPtData;
    s_ptMultiPtData = nullptr;
    if (p == nullptr)
        return;
    if (p->paWayptList != nullptr)
        H_MEMORY_vFree(p->paWayptList);
    if (p->paRumbrelList != nullptr)
        H_MEMORY_vFree(p->paRumbrelList);
    H_MEMORY_vFree(p);
}

// A copy of own or peer waypoint id taken under the data mutex; FALSE when
// the slot is unused.
bool bTakeWaypoint(U32 u32Id, WAYPOINT* pWaypoint)
{
    // The table may be changed by other threads, so the pointer is good only while the mutex is
    // held; the caller works on its own copy.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const WAYPOINT* p = T_NAV_pGetWaypoint(u32Id);
    const bool bUsed = p != nullptr && p->u8Status >= WP_STATUS_PERMANENT && p->u8Status <= WP_STATUS_MOB;
    if (bUsed)
        *pWaypoint = *p;
    L_MUTEX_Unlock(RES_NAV_DATA);
    return bUsed;
}

// A copy of the recorded track in slot; null for a free slot or no memory.
RUMBREL* pTakeRumbrel(U32 u32Slot)
{
    // The memory is taken before the lock, so the mutex is held only for the copy. The caller owns
    // the result and must free it; a result that is not null has at least one point.
    auto* pCopy = static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)));
    if (pCopy == nullptr)
        return nullptr;
    L_MUTEX_LockWait(RES_NAV_DATA);
    const RUMBREL* p = T_NAV_pGetRumbrel(u32Slot);
    const bool bUsed = p != nullptr && p->nCount != 0;
    if (bUsed)
        memcpy(static_cast<void*>(pCopy), p, sizeof *pCopy);
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (!bUsed) {
        H_MEMORY_vFree(pCopy);
        return nullptr;
    }
    return pCopy;
}

// Sends a track message of the track in slot with the flags; FALSE when the
// slot is free or the message could not be built or sent.
bool bSendRumbrel(U32 u32MsgId, U32 u32Slot, U32 u32Flags)
{
    RUMBREL* pRumbrel = pTakeRumbrel(u32Slot);
    if (pRumbrel == nullptr)
        return false;
    GMSG_STEVRIN_U_RUMBREL msg;
    const bool bBuilt = T_STEVRIN_bRumbrelToGmsg(&msg, pRumbrel) != FALSE;
    // The message has its own point array by now, so the copy is no longer needed whether or not
    // the build succeeded.
    H_MEMORY_vFree(pRumbrel);
    if (!bBuilt)
        return false;
    msg.u32commFlags = u32Flags;
    const bool bSent = T_STEVRIN_vSendGmsgRequest(u32MsgId, &DT_STEVRIN_U_RUMBREL, &msg) != FALSE;
    T_STEVRIN_vFreeGmsgPoints(&msg);
    return bSent;
}

bool bSendWaypoint(U32 u32MsgId, const WAYPOINT* pWaypoint, U32 u32Flags)
{
    GMSG_STEVRIN_U_WAYPOINT msg;
    if (!T_STEVRIN_bWaypointToGmsg(pWaypoint, &msg))
        return false;
    msg.u32commFlags = u32Flags;
    return T_STEVRIN_vSendGmsgRequest(u32MsgId, &uDT_STEVRIN_U_WAYPOINT, &msg) != FALSE;
}

void vGotoWaypoint(U32 u32Id, U32 u32Flags)
{
    WAYPOINT w;
    // GOTO_NOW is added to whatever flags the request had. A waypoint that is gone or cannot be
    // converted is passed over without a message.
    if (bTakeWaypoint(u32Id, &w))
        bSendWaypoint(GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &w, u32Flags | GOTO_NOW);
}

void vRunRouteIndex(U32 u32Index, U32 u32PointIndex, U32 u32Flags)
{
    ROUTE route;
    L_MUTEX_LockWait(RES_NAV_DATA);
    const ROUTE* p = T_NAV_pGetRoute(u32Index);
    if (p != nullptr)
        route = *p;
    L_MUTEX_Unlock(RES_NAV_DATA);
    // After the unlock p is used only as a sign that the route was found; the data comes from the
    // local copy.
    if (p != nullptr)
        T_STEVRIN_vRunRoute(&route, (S32)u32PointIndex, u32Flags);
}

// A request that arrived during a recording waits for the save question's
// answer (the payload of a contour is kept until then).
void vDefer(RECORD_CONFIRM_OPTIONS eOption, STEVRIN_DATA_MSG* pMsg)
{
    // There is room for one waiting request, so a newer one replaces it. The index, sub-index and
    // flags are kept in full because the mail is freed when its handler returns.
    s_u32ConfirmIndex = pMsg->u32ItemIndex;
    s_u32ConfirmSubIndex = pMsg->u32SubIndex;
    s_u32ConfirmFlags = pMsg->u32flags;
    if (eOption == POSTREC_START_FTC) {
        if (s_pConfirmContour != nullptr)
            H_MEMORY_vFree(s_pConfirmContour);
        s_pConfirmContour = static_cast<RUMBREL*>(pMsg->pMsgData);
        // Taking the pointer out of the mail hands the contour over to this module; otherwise
        // T_STEVRIN_vHandleSTEVRINcmd would free it before the question is answered.
        pMsg->pMsgData = nullptr;
    }
    T_STEVRIN_vRecordConfirmation(eOption, TRUE);
}

void vFollowBackTrackSlot(U32 u32Slot) { bSendRumbrel(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, u32Slot, FOLLOW_BACKTRACK_FLAGS); }

void vDeleteWaypointAtRemote(const WAYPOINT* pWaypoint)
{
    if (pWaypoint != nullptr)
        bSendWaypoint(GMSG_ID_STEVRIN_U_DELETE_WAYPOINT, pWaypoint, 0);
}

void vDeleteRumbrelAtRemote(const RUMBREL* pRumbrel)
{
    if (pRumbrel == nullptr)
        return;
    GMSG_STEVRIN_U_RUMBREL msg;
    if (!T_STEVRIN_bRumbrelToGmsg(&msg, pRumbrel))
        return;
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_U_DELETE_RUMBREL, &DT_STEVRIN_U_RUMBREL, &msg);
    T_STEVRIN_vFreeGmsgPoints(&msg);
}

// The transfer and navigation rows of the request table; FALSE for a
// request that is not one of them.
bool bHandleTransferRequest(STEVRIN_DATA_MSG* pMsg)
{
    // Starting a new navigation during a recording would lose the question whether to save it, so
    // the four requests that begin one are deferred while this is true.
    const bool bRecording = s_bRecordActive;
    switch (pMsg->eStevrinCmd) {
    case ST_CMD_GOTO_WAYPOINT:
        if (bRecording)
            vDefer(POSTREC_GOTO_WAYPOINT, pMsg);
        else
            vGotoWaypoint(pMsg->u32ItemIndex, pMsg->u32flags);
        return true;
    case ST_CMD_GOTO_RUMBREL:
        if (bRecording)
            vDefer(POSTREC_GOTO_RUMBREL, pMsg);
        else
            T_STEVRIN_vGotoRumbrelIndex(pMsg->u32ItemIndex, pMsg->u32flags);
        return true;
    case ST_CMD_GOTO_ROUTE:
        if (bRecording)
            vDefer(POSTREC_TRAVEL_ROUTE, pMsg);
        else
            vRunRouteIndex(pMsg->u32ItemIndex, pMsg->u32SubIndex, pMsg->u32flags);
        return true;
    case ST_CMD_START_FTC:
        if (bRecording)
            vDefer(POSTREC_START_FTC, pMsg);
        else
            T_STEVRIN_vStartFollowContourData(pMsg->pMsgData);
        return true;
    case ST_CMD_GOTO_BACKTRACK:
        vFollowBackTrackSlot(pMsg->u32ItemIndex);
        return true;
    case ST_CMD_PRESET_DATA:
        T_NAV_ALARM_vSetNavUIRawNote(EXPORT_STARTED_NOTE);
        // A new export replaces whatever run was under way. Nothing is sent at once: the erase
        // command goes out, and the first item follows when the motor reports that its data is
        // gone.
        vFreeMultiPtData();
        s_bMultiDeleteActive = false;
        s_ptMultiPtData = static_cast<ST_MULTIPOINT_DATA*>(pMsg->pMsgData);
        pMsg->pMsgData = nullptr;
        s_bPreloadActive = s_ptMultiPtData != nullptr;
        T_STEVRIN_vEraseStevrinData();
        return true;
    case ST_CMD_ERASE_TWR:
        T_STEVRIN_vEraseStevrinData();
        return true;
    case ST_CMD_DELETE_WAYPOINT:
        vDeleteWaypointAtRemote(static_cast<const WAYPOINT*>(pMsg->pMsgData));
        return true;
    case ST_CMD_DELETE_RUMBREL:
        vDeleteRumbrelAtRemote(static_cast<const RUMBREL*>(pMsg->pMsgData));
        return true;
    case ST_CMD_DELETE_DATA:
        vFreeMultiPtData();
        s_bPreloadActive = false;
        s_ptMultiPtData = static_cast<ST_MULTIPOINT_DATA*>(pMsg->pMsgData);
        pMsg->pMsgData = nullptr;
        s_bMultiDeleteActive = s_ptMultiPtData != nullptr;
        // A deletion needs no preparation at the remote, so the first item is handled at once;
        // each acknowledgement then brings the next.
        T_STEVRIN_vMarkMultiple();
        return true;
    default:
        // Tells the caller that the command belongs to its own switch.
        return false;
    }
}

} // namespace

void T_STEVRIN_vSendGmsgCmdNoParam(U32 eCmd) { vSendCommand(eCmd, 0, 0); }

void T_STEVRIN_vEraseStevrinData(void) { vSendCommand(ST_CMD_ERASE_TWR, 0, 0); }

void T_STEVRIN_vGotoRumbrelIndex(U32 u32RumbrelIndex, U32 u32RumbrelFlags)
{
    RUMBREL* pRumbrel = pTakeRumbrel(u32RumbrelIndex);
    if (pRumbrel == nullptr)
        return;
    GMSG_STEVRIN_U_RUMBREL msg;
    if (!T_STEVRIN_bRumbrelToGmsg(&msg, pRumbrel)) {
        H_MEMORY_vFree(pRumbrel);
        return;
    }
    // A track without its hash gets it now, in memory and in flash, so that
    // the motor and the unit name the same track alike.
    if (pRumbrel->u32PointsHash == 0) {
        // The hash is taken over the coordinates as the message carries them, not as the unit
        // stores them. Feeding one word at a time gives the same result as the pairs in
        // u32PointsHash, because each step continues from the last value.
        const auto* ps32 = static_cast<const S32*>(msg.points.pvElements);
        U32 u32Crc = 0xFFFFFFFF;
        for (int i = 0; i < msg.points.nCount; ++i) {
            const U32 u32Word = (U32)ps32[i];
            u32Crc = U_CRCST_u32Calc(u32Crc, &u32Word, 1);
        }
        pRumbrel->u32PointsHash = u32Crc;
        T_NAV_bSaveRumbrel(u32RumbrelIndex, pRumbrel, FALSE);
    }
    // The ends are kept in the unit's own coordinates for T_STEVRIN_vStatusChange. The copy has at
    // least one point, so the last index cannot fall below 0; with a single point both ends are
    // the same.
    T_STEVRIN_vSetFollowedRumbrelEnds(pRumbrel->aTrackPoints[0],
                                      pRumbrel->aTrackPoints[std::min<U32>(pRumbrel->nCount, RUMBREL_MAX_POINTS) - 1]);
    H_MEMORY_vFree(pRumbrel);
    msg.u32commFlags = u32RumbrelFlags != 0 ? 1 : 0;
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &DT_STEVRIN_U_RUMBREL, &msg);
    T_STEVRIN_vFreeGmsgPoints(&msg);
}

void T_STEVRIN_vRunRoute(const ROUTE* pRoute, S32 nPointIndex, U32 u32RteFlags)
{
    if (pRoute == nullptr || pRoute->nCount == 0)
        return;
    const U32 nPoints = std::min<U32>(pRoute->nCount, ROUTE_MAX_POINTS);
    auto* paPoints = static_cast<GMSG_STEVRIN_U_WAYPOINT*>(
        H_MEMORY_pvMallocNoWait(nPoints * (U32)sizeof(GMSG_STEVRIN_U_WAYPOINT)));
    if (paPoints == nullptr)
        return;
    for (U32 i = 0; i < nPoints; ++i) {
        WAYPOINT w;
        // One waypoint that is missing or does not convert drops the whole route, so the motor is
        // not sent a shortened one whose point numbers no longer match the unit's.
        if (!bTakeWaypoint(pRoute->anWaypoint[i], &w) || !T_STEVRIN_bWaypointToGmsg(&w, &paPoints[i])) {
            H_MEMORY_vFree(paPoints);
            return;
        }
    }
    GMSG_STEVRIN_U_ROUTE msg;
    memset(&msg, 0, sizeof msg);
    char acName[ROUTE_NAME_CHARS + 1] = {};
    memcpy(acName, pRoute->sName, ROUTE_NAME_CHARS);
    U_STEVRIN_MSG_vTextToName(msg.uName, STEVRIN_ROUTE_NAME_UNITS, acName, u32Language());
    msg.u32Count = nPoints;
    msg.u32DateTime = pRoute->u32DateTime;
    msg.u32LastUsed = pRoute->u32DateTime;
    msg.u32commFlags = u32RteFlags != 0 ? 1 : 0;
    // The target counts from 1, with 0 for no particular point: index 3 is sent as 4, while index
    // 0 stays 0 and starts the route as a whole.
    msg.u32TargetPt = nPointIndex != 0 ? (U32)nPointIndex + 1 : 0;
    msg.points.nCount = (int)nPoints;
    msg.points.pvElements = paPoints;
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, &uDT_STEVRIN_U_ROUTE, &msg);
    H_MEMORY_vFree(paPoints);
}

void T_STEVRIN_vStartAutoUpload(void)
{
    // An upload ends any export or deletion run first, so that acknowledgements arriving from now
    // on do not continue the old list.
    vFreeMultiPtData();
    s_bPreloadActive = false;
    s_bMultiDeleteActive = false;
    T_STEVRIN_vStartUploadBookkeeping();
    s_bUploadActive = true;
    vSendCommand(ST_CMD_START_AUTOUPLOAD, 0, 0);
}

// One item per call; an item that cannot be sent is passed over at once, so
// that the run never waits for an acknowledgement that cannot come.
void T_STEVRIN_vPresetData(void)
{
    ST_MULTIPOINT_DATA* p = s_ptMultiPtData;
    if (p == nullptr || !s_bPreloadActive)
        return;
    // The position moves on before the item is tried, so a waypoint that fails is not tried again.
    // After one successful send the function returns, and T_STEVRIN_bGmsgPresetData calls it for
    // the next; tracks follow once the waypoints are through.
    while (p->nWayptSent < p->nWayptCount) {
        const U16 u16Id = p->paWayptList[p->nWayptSent++];
        WAYPOINT w;
        if (bTakeWaypoint(u16Id, &w) && bSendWaypoint(GMSG_ID_STEVRIN_U_STORE_WAYPOINT, &w, 0))
            return;
        log_me("T_STEVRIN: waypoint %u not exported", u16Id);
    }
    while (p->nRumbrelSent < p->nRumbrelCount) {
        const U16 u16Slot = p->paRumbrelList[p->nRumbrelSent++];
        if (bSendRumbrel(GMSG_ID_STEVRIN_U_STORE_RUMBREL, u16Slot, 0))
            return;
        log_me("T_STEVRIN: track %u not exported", u16Slot);
    }
    // Reached when both lists are used up, which is one call after the last item was sent, so the
    // note appears only once that item has been answered.
    vFreeMultiPtData();
    s_bPreloadActive = false;
    T_NAV_ALARM_vSetNavUIRawNote(EXPORT_DONE_NOTE);
}

void T_STEVRIN_vMarkMultiple(void)
{
    // Only a deletion run deletes: a stray acknowledgement during an upload
    // must not take the upload's items from the unit.
    ST_MULTIPOINT_DATA* p = s_ptMultiPtData;
    if (p == nullptr || !s_bMultiDeleteActive)
        return;
    while (p->nWayptSent < p->nWayptCount) {
        const U16 u16Id = p->paWayptList[p->nWayptSent];
        WAYPOINT w;
        // A waypoint that was deleted in the meantime needs no message, so the loop goes on to the
        // next instead of waiting for an answer.
        if (!bTakeWaypoint(u16Id, &w)) {
            ++p->nWayptSent;
            continue;
        }
        GMSG_STEVRIN_U_WAYPOINT msg;
        // What cannot be expressed on the link is deleted in the unit alone, and the loop
        // continues because no acknowledgement will come.
        if (!T_STEVRIN_bWaypointToGmsg(&w, &msg)) {
            T_NAV_bDeleteWaypoint(u16Id, FALSE);
            ++p->nWayptSent;
            continue;
        }
        // The message is built and sent from the copy before the unit deletes its own waypoint,
        // and the function then returns: one item per acknowledgement, as in the export.
        T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_U_MARKFOR_WAYPOINT, &uDT_STEVRIN_U_WAYPOINT, &msg);
        T_NAV_bDeleteWaypoint(u16Id, FALSE);
        ++p->nWayptSent;
        return;
    }
    while (p->nRumbrelSent < p->nRumbrelCount) {
        const U16 u16Slot = p->paRumbrelList[p->nRumbrelSent++];
        // Tracks are named by their 64-bit id alone, so only that is read under the mutex and the
        // large track need not be copied.
        U64 u64Uid = 0;
        bool bUsed = false;
        L_MUTEX_LockWait(RES_NAV_DATA);
        const RUMBREL* pRumbrel = T_NAV_pGetRumbrel(u16Slot);
        if (pRumbrel != nullptr && pRumbrel->nCount != 0) {
            bUsed = true;
            u64Uid = pRumbrel->u64UID;
        }
        L_MUTEX_Unlock(RES_NAV_DATA);
        if (!bUsed)
            continue;
        T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_MARKFOR_RUMBREL_UID, &DT_UNSIGNED64, &u64Uid);
        T_NAV_bDeleteRumbrel(u16Slot, FALSE);
        return;
    }
    // All items are marked by now. The remote deletes them together on this last command, so it
    // must not be sent while items are left.
    vFreeMultiPtData();
    if (s_bMultiDeleteActive) {
        s_bMultiDeleteActive = false;
        vSendCommand(ST_CMD_DELETE_DATA, 0, 0);
    }
}

BOOLEAN T_STEVRIN_bGmsgMarkMultiple(MBOX, GMSG_INFO*, void*, void*)
{
    T_STEVRIN_vMarkMultiple();
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgPresetData(MBOX, GMSG_INFO*, void*, void*)
{
    T_STEVRIN_vPresetData();
    return TRUE;
}

BOOLEAN T_STEVRIN_bTransferActive(void) { return (s_ptMultiPtData != nullptr || s_bUploadActive) ? TRUE : FALSE; }


// Recording ----------------------------------------------------------------------

namespace {

constexpr const char* SAVE_RECORDING_QUESTION = "Save Current Rumbrel?";
constexpr float METRES_TO_FEET = 1.0f / 0.3048f;
constexpr U32 RECORDING_STYLE_WIDE = 1;

void vPostRecording(void)
{
    // Reading and resetting in one step makes the waiting action run once, even if the question's
    // answer is handled again. With nothing deferred the value is POSTREC_JUST_CONFIRM and nothing
    // follows.
    const U32 eAction = s_eRecordConfirmation.exchange(POSTREC_JUST_CONFIRM);
    switch (eAction) {
    case POSTREC_START_BACKTRACK:
        T_NAV_TWR_vCreateBackTrackRumbrel(BACKTRACK_SPACING_M);
        break;
    case POSTREC_GOTO_WAYPOINT:
        vGotoWaypoint(s_u32ConfirmIndex, s_u32ConfirmFlags);
        break;
    case POSTREC_GOTO_RUMBREL:
        T_STEVRIN_vGotoRumbrelIndex(s_u32ConfirmIndex, s_u32ConfirmFlags);
        break;
    case POSTREC_TRAVEL_ROUTE:
        vRunRouteIndex(s_u32ConfirmIndex, s_u32ConfirmSubIndex, s_u32ConfirmFlags);
        break;
    case POSTREC_START_FTC:
        if (s_pConfirmContour != nullptr) {
            T_STEVRIN_vStartFollowContourData(s_pConfirmContour);
            H_MEMORY_vFree(s_pConfirmContour);
            s_pConfirmContour = nullptr;
        }
        break;
    default:
        break;
    }
}

// The points hash of a track: its points as the link sends them, CRC-32
// over the words. 0 when a point does not convert.
U32 u32PointsHash(const RUMBREL* pRumbrel)
{
    // The start value and word order must match the calculation in T_STEVRIN_vGotoRumbrelIndex, or
    // one track would get two hashes. The result 0 is what that function treats as a track without
    // a hash.
    U32 u32Crc = 0xFFFFFFFF;
    const U32 nPoints = std::min<U32>(pRumbrel->nCount, RUMBREL_MAX_POINTS);
    for (U32 i = 0; i < nPoints; ++i) {
        S32 aWire[2] = {};
        if (!U_STEVRIN_MSG_bPointToWire(&pRumbrel->aTrackPoints[i], &aWire[0], &aWire[1]))
            return 0;
        const U32 au32[2] = {(U32)aWire[0], (U32)aWire[1]};
        u32Crc = U_CRCST_u32Calc(u32Crc, au32, 2);
    }
    return u32Crc;
}

// The unit's own recording as a stored track.
void vStoreOwnRecording(void)
{
    auto* pRumbrel = static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)));
    if (pRumbrel == nullptr) {
        log_me("T_STEVRIN: no memory for the recorded track");
        return;
    }
    memset(static_cast<void*>(pRumbrel), 0, sizeof *pRumbrel);
    (void)T_NAV_bCopyNavRumbrel(pRumbrel);
    if (pRumbrel->nCount != 0) {
        const U32 u32Stamp = u32Now();
        pRumbrel->u32DateTime = u32Stamp;
        pRumbrel->u32DateTimeLastUsed = u32Stamp;
        // The recording counts whole metres; tracks keep feet.
        pRumbrel->u32TotalLengthFt = (U32)std::lround((double)s_u32DistTraveled.load() * METRES_TO_FEET);
        pRumbrel->u32Visible = 1;
        pRumbrel->u32Style = RECORDING_STYLE_WIDE;
        pRumbrel->u32Color = RECORDING_TRACK_COLOR;
        memset(pRumbrel->sName, 0, sizeof pRumbrel->sName);
        memcpy(pRumbrel->sName, s_acActiveNameStr, std::min(sizeof pRumbrel->sName, ACTIVE_NAME_CHARS));
        U32 u32Siid = 0;
        // The id joins the time and a counter: time stamp 1000 with a counter of 7 gives 1000 in
        // the upper half and 8 in the lower. The raised counter is stored, so two tracks saved in
        // the same second still differ.
        H_DATABASE_bFetchU32(KEY_SIID, &u32Siid, nullptr, nullptr);
        H_DATABASE_bUpdateValueU32(KEY_SIID, u32Siid + 1, P_NORMAL);
        pRumbrel->u64UID = ((U64)u32Stamp << 32) | (u32Siid + 1);
        pRumbrel->u32PointsHash = u32PointsHash(pRumbrel);
        if (T_NAV_u16RumbrelAdd(pRumbrel) == NO_WAYPOINT)
            log_me("T_STEVRIN: the recorded track was not stored");
    }
    H_MEMORY_vFree(pRumbrel);
}

void vSendRecordCommand(U32 u32Command, U32 u32Param) { vSendCommand(u32Command, u32Param, 0); }

} // namespace

void T_STEVRIN_vRecord(U32 u32Flag)
{
    // A request to stop does not end the recording by itself; it asks whether to save, and the
    // answer does the rest. A request to start during a recording is ignored.
    if (u32Flag == 0) {
        if (s_bRecordActive)
            T_STEVRIN_vRecordConfirmation(POSTREC_JUST_CONFIRM, TRUE);
        return;
    }
    if (s_bRecordActive)
        return;
    // A connected motor that takes commands does the recording, and s_bRecordActive then follows
    // from its status report, not from this call. Otherwise the unit records its own positions.
    if (s_bUnitFound && s_bNavEnabled && !s_bInCmdLockout) {
        vSendRecordCommand(ST_CMD_START_RECORD, 0);
        return;
    }
    U32 u32Siid = 0;
    H_DATABASE_bFetchU32(KEY_SIID, &u32Siid, nullptr, nullptr);
    char acName[16];
    // The name previews the counter that saving will use: 7 gives IT0008. It has four digits and
    // wraps, so 9999 gives IT0000.
    snprintf(acName, sizeof acName, "IT%04u", (unsigned)((u32Siid + 1) % 10000));
    memset(s_acActiveNameStr, 0, sizeof s_acActiveNameStr);
    memcpy(s_acActiveNameStr, acName, strnlen(acName, ACTIVE_NAME_CHARS));
    // Comes before the next two lines because it sets the start point that becomes the origin and
    // marks the recording as the unit's own before the status change is applied.
    T_STEVRIN_vSetOwnRecording(TRUE);
    s_tNavOriginPt.vSet(s_tRumbrelLastPt);
    T_STEVRIN_vStatusChange(STEVRIN_STATUS_RECORDING, 1);
}

void T_STEVRIN_vRecordConfirmation(RECORD_CONFIRM_OPTIONS ePostConfirm, BOOLEAN bStopRecord)
{
    // The follow-up is stored before the question is put up, since the answer reads it. A motor
    // recording is stopped at once if asked; the unit's own goes on until the answer.
    s_eRecordConfirmation = ePostConfirm;
    T_NAV_CONF_vSetup(SAVE_RECORDING_QUESTION, T_STEVRIN_vSaveRecording, T_STEVRIN_vDiscardRecording);
    if (bStopRecord && !s_bFFrecord)
        vSendRecordCommand(ST_CMD_STOP_RECORD, 0);
}

// The questions are matched by the text's address, which is this one.
void T_STEVRIN_vWithdrawRecordConfirmation(void) { T_NAV_CONF_vRemoveAllMatching(SAVE_RECORDING_QUESTION); }

void T_STEVRIN_vSaveRecording(void)
{
    // The motor keeps its own track, so it is only told 1 for save or 0 for discard. The unit's
    // own is stored before its flag falls, and the status change then ends the recording as a
    // motor's report would. The deferred request runs last, when no recording is active.
    if (!s_bFFrecord) {
        vSendRecordCommand(ST_CMD_SAVE_RECORD, 1);
    } else {
        vStoreOwnRecording();
        s_bFFrecord = false;
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_RECORDING, 0);
    }
    vPostRecording();
}

void T_STEVRIN_vDiscardRecording(void)
{
    if (!s_bFFrecord) {
        vSendRecordCommand(ST_CMD_SAVE_RECORD, 0);
    } else {
        s_bFFrecord = false;
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_RECORDING, 0);
    }
    vPostRecording();
}

// Active name --------------------------------------------------------------------

void T_STEVRIN_vSetActiveStr(const char* pacNewStr)
{
    const char* pc = pacNewStr != nullptr ? pacNewStr : "";
    char acName[ACTIVE_NAME_CHARS + 1] = {};
    // Built in a local buffer first, so the shared name is replaced with one copy of 12 bytes,
    // padded with zeroes, and its terminator stays untouched. This may run in another thread than
    // the task.
    memcpy(acName, pc, strnlen(pc, ACTIVE_NAME_CHARS));
    memcpy(s_acActiveNameStr, acName, ACTIVE_NAME_CHARS);
    GMSG_STEVRIN_U_NAME_CHANGE change = {};
    change.u32Command = ST_CMD_UPDATE_RUMBREL_NAME;
    U_STEVRIN_MSG_vTextToName(change.uName, STEVRIN_NAME_UNITS, acName, u32Language());
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_U_NAME_CHANGE, &uDT_STEVRIN_U_NAME_CHANGE, &change);
}

// Getters ---------------------------------------------------------------------------

BOOLEAN T_STEVRIN_bIsStevrinNavigating(void) { return s_bNavigationActive ? TRUE : FALSE; }
BOOLEAN T_STEVRIN_bIsRumbrelRecordActive(void) { return s_bRecordActive ? TRUE : FALSE; }
BOOLEAN T_STEVRIN_bIsNavigationPaused(void) { return s_bNavigationPaused ? TRUE : FALSE; }
BOOLEAN T_STEVRIN_bIsStayvaneActive(void) { return s_bStayvaneActive ? TRUE : FALSE; }
U16 T_STEVRIN_u16GetStayvaneIndex(void) { return s_u16LastSavedWaypt; }

// Copies at most 12 characters and adds no terminator, so the caller must pass a buffer of at
// least 13 bytes that is already zeroed.
void T_STEVRIN_vGetActiveStr(char* pacDestStr)
{
    if (pacDestStr != nullptr)
        memcpy(pacDestStr, s_acActiveNameStr, strnlen(s_acActiveNameStr, ACTIVE_NAME_CHARS));
}

void T_STEVRIN_vGetRumbrelEndPt(POINT* ptDestPt)
{
    if (ptDestPt != nullptr)
        *ptDestPt = s_tRumbrelEndPt.tGet();
}
void T_STEVRIN_vGetRumbrelStartPt(POINT* ptDestPt)
{
    if (ptDestPt != nullptr)
        *ptDestPt = s_tRumbrelStartPt.tGet();
}
void T_STEVRIN_vGetRumbrelOriginPt(POINT* ptDestPt)
{
    if (ptDestPt != nullptr)
        *ptDestPt = s_tNavOriginPt.tGet();
}
void T_STEVRIN_vGetRumbrelCurrentPt(POINT* ptDestPt)
{
    if (ptDestPt != nullptr)
        *ptDestPt = s_tRumbrelCurrentPt.tGet();
}
void T_STEVRIN_vGetRumbrelTargetPt(POINT* ptDestPt)
{
    if (ptDestPt != nullptr)
        *ptDestPt = s_tRumbrelTargetPt.tGet();
}

U16 T_STEVRIN_vGetRumbrelTargetIndex(void) { return s_u16RumbrelTargetIndex; }
U32 T_STEVRIN_u32GetRumbrelTotalDistFt(void) { return s_u32TotalDist; }
U32 T_STEVRIN_u32GetRumbrelTravelDistFt(void) { return s_u32DistTraveled; }
U32 T_STEVRIN_u32GetStevrinRemainDistFt(void) { return s_u32DistRemaining; }
U32 T_STEVRIN_u32GetStevrinBearingDeg(void) { return s_u32Bearing; }
U16 T_STEVRIN_u16GetVersion(void) { return s_u16StevrinSwVersion; }
U16 T_STEVRIN_u16GetRemoteSwVersion(void) { return s_u16RemoteSwVersion; }

BOOLEAN T_STEVRIN_bUnitFound(void) { return s_bUnitFound ? TRUE : FALSE; }

// The remote's navigation requests --------------------------------------------------

BOOLEAN T_STEVRIN_bIsRouteActive(void) { return s_bRouteActive ? TRUE : FALSE; }
void T_STEVRIN_vSetLegOrigin(POINT tOrigin) { s_tNavOriginPt.vSet(tOrigin); }
void T_STEVRIN_vSetTotalDistFt(U32 u32Feet) { s_u32TotalDist = u32Feet; }
// Both values are used by T_STEVRIN_vCancelNavigationPause: the status as it was, the icon one
// higher than its number, and 0 in either for nothing to restore.
void T_STEVRIN_vSetStayvaneRestore(U8 u8Status, U8 u8Icon)
{
    s_StayvaneStatusRestore = u8Status;
    s_StayvaneIconRestore = u8Icon;
}
U8 T_STEVRIN_u8StayvaneIconRestore(void) { return s_StayvaneIconRestore; }
U8 T_STEVRIN_u8StayvaneStatusRestore(void) { return s_StayvaneStatusRestore; }

void T_STEVRIN_vEndMotorNavigation(void)
{
    // Ends the motor's navigation without telling the unit's navigation code to stop; for that the
    // status cases call vStopUnitSide or vStopUnitNavigation.
    if (!s_bNavigationActive)
        return;
    vClearAlarms();
    s_bNavigationActive = false;
}

BOOLEAN T_STEVRIN_bIsFTContourActive(void) { return s_bFTContourActive ? TRUE : FALSE; }

BOOLEAN T_STEVRIN_bStartRemoteLeg(const RUMBREL* pRumbrel, POINT tOrigin, BOOLEAN bRepeat)
{
    // Nothing is changed until the track and its target index have passed, so a FALSE leaves the
    // former leg as it was.
    if (pRumbrel == nullptr || pRumbrel->nCount == 0 || pRumbrel->nCount > RUMBREL_MAX_POINTS)
        return FALSE;
    const U16 u16Target = (U16)(pRumbrel->u32ClosestTP & 0xFFFF);
    if (u16Target >= pRumbrel->nCount)
        return FALSE;
    s_tNavOriginPt.vSet(tOrigin);
    s_u16RumbrelTargetIndex = u16Target;
    s_tRumbrelTargetPt.vSet(pRumbrel->aTrackPoints[u16Target]);
    // A repeated leg is drawn from the track point before the target, a new one from the given
    // origin. With target 0 there is no earlier point and the origin is used in both cases.
    const POINT tStart = bRepeat && u16Target != 0 ? pRumbrel->aTrackPoints[u16Target - 1] : tOrigin;
    s_tRumbrelStartPt.vSet(tStart);
    s_tRumbrelCurrentPt.vSet(tStart);
    const float fBearing = (float)pRumbrel->u32ClosestBRG;
    H_DATABASE_bUpdateValueFloat(FCID("IBRG"), fBearing, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("ITRK"), fBearing, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IXTE"), 0.0f, P_NORMAL);
    return TRUE;
}

void T_STEVRIN_vSetDistRemainingFt(U32 u32Feet)
{
    // Kept in whole feet for the getter and written to the database in metres: 100 feet become
    // 30.48.
    s_u32DistRemaining = u32Feet;
    H_DATABASE_bUpdateValueFloat(FCID("IDTG"), (float)u32Feet * FEET_TO_METRES, P_NORMAL);
}

namespace {

// The contour's cross-track error: the line from the current point to the
// target, seen from the leg course "ITRK", in metres.
void vContourCrossTrack(double dBearing)
{
    float fCourse = 0.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(FCID("ITRK"), &fCourse, &bValid, nullptr) || !bValid)
        return;
    const POINT tCurrent = s_tRumbrelCurrentPt.tGet();
    const POINT tTarget = s_tRumbrelTargetPt.tGet();
    POSITION from = {0, 0};
    POSITION to = {0, 0};
    double dNm = 0.0;
    if (nv_MeterToDegr(&tCurrent, &from) != NV_OK || nv_MeterToDegr(&tTarget, &to) != NV_OK ||
        nv_CalcDistance(&from, &to, dBearing, &dNm) != NV_OK)
        return;
    // The sine of the angle between course and bearing times the distance gives the offset, signed
    // by the side: course 100 and bearing 70 over one nautical mile give 926 m, course 10 and
    // bearing 40 give -926 m.
    double dAngle = std::fmod((double)fCourse - dBearing, 360.0);
    if (dAngle < 0.0)
        dAngle += 360.0;
    const double dXte = std::sin(dAngle * std::numbers::pi / 180.0) * dNm * METRES_PER_NM;
    H_DATABASE_bUpdateValueFloat(FCID("IXTE"), (float)dXte, P_NORMAL);
}

} // namespace

BOOLEAN T_STEVRIN_bGmsgOpStatus(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pMsgHeader == nullptr)
        return TRUE;
    const auto* pOp = static_cast<const GMSG_STEVRIN_OPSTATUS*>(pMsgInfo->pStructMsg);
    POINT tUpdate = {};
    // Reports while nothing runs are acknowledged and ignored, as are those
    // whose position does not convert.
    if (pOp != nullptr && (s_bNavigationActive || s_bRecordActive || s_bAutoPilotActive) &&
        U_STEVRIN_MSG_bWireToPoint(pOp->s32Lon, pOp->s32Lat, &tUpdate)) {
        // Distances and bearing arrive in tenths and are cut to whole units: 1234 becomes 123. The
        // recording report is different: it uses u32Distance2 as the stored share, undivided.
        s_u32DistTraveled = pOp->u32Distance1 / 10;
        s_u32Bearing = pOp->u32Bearing / 10;
        H_DATABASE_bUpdateValueFloat(FCID("IDST"), (float)s_u32DistTraveled.load() * FEET_TO_METRES, P_NORMAL);
        const float fBearing = (float)s_u32Bearing.load();
        switch (pOp->u32Command) {
        case ST_CMD_UPDATE_PLAYBACK:
            s_u32DistRemaining = pOp->u32Distance2 / 10;
            H_DATABASE_bUpdateValueFloat(FCID("IBRG"), fBearing, P_NORMAL);
            // A non-zero field says that the position in this report is the next target and its
            // low 16 bits are the index. The old target then becomes the origin of the new leg;
            // with 0 the position is the current point.
            if (pOp->bNewTarget != 0) {
                s_u16RumbrelTargetIndex = (U16)(pOp->bNewTarget & 0xFFFF);
                const POINT tOld = s_tRumbrelTargetPt.tGet();
                s_tNavOriginPt.vSet(tOld);
                s_tRumbrelTargetPt.vSet(tUpdate);
                // On a route the course and waypoint are left to the navigation code, so they are
                // written here only for tracks and contours.
                if (!s_bRouteActive) {
                    double dCourse = 0.0;
                    if (nv_RouteAngle(&tOld, &tUpdate, &dCourse) == NV_OK)
                        H_DATABASE_bUpdateValueFloat(FCID("ITRK"), (float)dCourse, P_NORMAL);
                    T_NAV_vUpdateStevrinOWT(&tUpdate, FALSE);
                }
            } else {
                s_tRumbrelCurrentPt.vSet(tUpdate);
            }
            if (s_bFTContourActive)
                vContourCrossTrack((double)s_u32Bearing.load());
            break;
        case ST_CMD_REVERSE_NAV: {
            // Read before the points change: after turning round, the leg begins at the current
            // position, which becomes both its origin and its start.
            const POINT tCurrent = s_tRumbrelCurrentPt.tGet();
            s_tRumbrelTargetPt.vSet(tUpdate);
            s_u16RumbrelTargetIndex = (U16)(pOp->bNewTarget & 0xFFFF);
            s_tNavOriginPt.vSet(tCurrent);
            s_tRumbrelStartPt.vSet(tCurrent);
            H_DATABASE_bUpdateValueFloat(FCID("IBRG"), fBearing, P_NORMAL);
            s_u32DistRemaining = pOp->u32Distance2 / 10;
            H_DATABASE_bUpdateValueFloat(FCID("IDTG"), (float)s_u32DistRemaining.load() * FEET_TO_METRES, P_NORMAL);
            if (!s_bRouteActive) {
                double dCourse = 0.0;
                if (nv_RouteAngle(&tCurrent, &tUpdate, &dCourse) == NV_OK)
                    H_DATABASE_bUpdateValueFloat(FCID("ITRK"), (float)dCourse, P_NORMAL);
                T_NAV_vUpdateStevrinOWT(&tCurrent, FALSE);
            }
            // The reversal is passed on as the status that fits the activity. The contour is
            // tested before the route, and the track is what remains.
            T_STEVRIN_vStatusChange(s_bFTContourActive ? STEVRIN_STATUS_FTCONTOUR_REVERSE
                                    : s_bRouteActive   ? STEVRIN_STATUS_ROUTE_REVERSE
                                                       : STEVRIN_STATUS_RUMBREL_REVERSE,
                                    s_u16RumbrelTargetIndex);
            break;
        }
        case ST_CMD_UPDATE_RECORD:
            s_u32PercentStored = pOp->u32Distance2;
            U_NAV_STEVRIN_vRumbrelRecordPoint(&tUpdate);
            break;
        case ST_CMD_UPDATE_WAYPOINT:
        case ST_CMD_UPDATE_AUTOPILOT:
        case ST_CMD_UPDATE_STAYVANE:
            H_DATABASE_bUpdateValueFloat(FCID("IBRG"), fBearing, P_NORMAL);
            break;
        default:
            break;
        }
    }
    // Sent for ignored reports too, so the remote does not see a missing answer merely because
    // nothing is active here.
    U32 u32One = ST_STATUS_SUCCESS;
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_ACK, &DT_UNSIGNED32, &u32One);
    return TRUE;
}

U32 T_STEVRIN_u32PercentStored(void) { return s_u32PercentStored; }

// Null restores the default sender, which keeps the pointer callable.
void T_STEVRIN_vInstallSender(STEVRIN_SEND_FP pfSend)
{
    s_pfSend = pfSend != nullptr ? pfSend : U_GMSG_bSendMsgNoReply;
}

void T_STEVRIN_vInstallHandlersForTest(void) { T_STEVRIN_vInstallLinkCalls(&s_linkCalls); }

// Sets the flags directly, without the notes, menu changes and messages of the normal transitions,
// and frees what a run or a deferred contour still holds. The installed sender and the timer stay,
// and a new state variable has to be added here by hand.
void T_STEVRIN_vResetForTest(void)
{
    T_STEVRIN_vSetFollowedRoute(FALSE, FALSE, (U16)NO_WAYPOINT);
    s_sStevrinAddress = {};
    s_bUnitFound = false;
    s_bStartUp = false;
    s_u32TimeoutCounter = 0;
    s_bPreviouslyFound = false;
    s_bFirstTimeFound = false;
    s_bNavEnabled = true;
    s_bNavAllowed = false;
    s_bNavSyncRequested = false;
    s_bFTCinitiator = false;
    s_u32SystemState = 0;
    s_u16StevrinSwVersion = 0;
    s_u16RemoteSwVersion = 0;
    s_eMotorType = s_eMotorState = 0;
    s_bInCmdLockout = s_bInPropLockout = false;
    s_bServiceRegistered = false;
    s_bPortBusySaid = false;
    s_u32RegisteredIP = 0;
    s_bNavigationActive = s_bRecordActive = s_bStayvaneActive = s_bFTContourActive = s_bNavigationPaused = false;
    s_bFFrecord = false;
    s_bPlayBackActive = s_bRouteActive = s_bAutoPilotActive = s_bCruiseControlActive = s_bExtendInProgress = false;
    s_eRecordConfirmation = POSTREC_JUST_CONFIRM;
    s_u16StatusParam = 0;
    s_StayvaneStatusRestore = s_StayvaneIconRestore = 0;
    s_u32ResumeHeading = 0;
    s_tFollowFirstPt = s_tFollowLastPt = POINT{0, 0};
    s_tRumbrelEndPt.vSet(POINT{0, 0});
    s_tNavOriginPt.vSet(POINT{0, 0});
    s_u32RumbrelRecordCount = 0;
    s_tRumbrelLastPt = {};
    s_u16LastSavedWaypt = (U16)NO_WAYPOINT;
    s_u32DistTraveled = 0;
    s_u32DistRemaining = 0;
    s_u32Bearing = 0;
    s_u32TotalDist = 0;
    s_u32PercentStored = 0;
    s_u16RumbrelTargetIndex = 0;
    s_tRumbrelStartPt.vSet(POINT{0, 0});
    s_tRumbrelCurrentPt.vSet(POINT{0, 0});
    s_tRumbrelTargetPt.vSet(POINT{0, 0});
    memset(s_acActiveNameStr, 0, sizeof s_acActiveNameStr);
    vFreeMultiPtData();
    s_bPreloadActive = s_bMultiDeleteActive = s_bUploadActive = false;
    s_u32ConfirmIndex = s_u32ConfirmSubIndex = s_u32ConfirmFlags = 0;
    if (s_pConfirmContour != nullptr)
        H_MEMORY_vFree(s_pConfirmContour);
    s_pConfirmContour = nullptr;
    T_STEVRIN_vForgetMotorReport();
}

void T_STEVRIN_vSetOwnRecording(BOOLEAN bActive)
{
    // Ending clears only the two flags; the count, distance and points stay as they are for
    // whoever still reads them.
    if (!bActive) {
        s_bRecordActive = false;
        s_bFFrecord = false;
        return;
    }
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    H_DATABASE_bFetchS32Pair(KEY_ILAT, &s32Lat, KEY_ILON, &s32Lon, nullptr);
    s_tRumbrelLastPt = POINT{s32Lon, s32Lat};
    s_tRumbrelStartPt.vSet(s_tRumbrelLastPt);
    s_tRumbrelCurrentPt.vSet(s_tRumbrelLastPt);
    // The starting position counts as the first point, so the count begins at 1 and the distance
    // at 0.
    s_u32RumbrelRecordCount = 1;
    s_u32DistTraveled = 0;
    s_u32ActiveStartTime = u32Now();
    s_bFFrecord = true;
    s_bRecordActive = true;
    U_NAV_STEVRIN_vRumbrelRecordingStarted(&s_tRumbrelLastPt);
}

U32 T_STEVRIN_u32RecordCount(void) { return s_u32RumbrelRecordCount; }

// Static functions --------------------------------------------------------------------

namespace {

// The mail is freed at the end for all commands except the fabric's, which returns early. A
// handler must therefore not keep the mail; of a STEVRIN request it may keep the payload after
// setting pMsgData to null.
void vHandleMail(MSGHEADER* pHeader, bool* pbGoOn)
{
    auto* pMail = reinterpret_cast<GENERIC_MESSAGE*>(pHeader);
    switch (pMail->Cmd) {
    case CMD_ID_SHUTDOWN:
        *pbGoOn = false;
        break;
    case CMD_ID_NEW_DATA: {
        const auto* pNew = reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader);
        T_STEVRIN_vHandleNewData(pNew->FourCharId, pNew->dbValue.u32Val);
        break;
    }
    case CMD_ID_RESET_POS:
        T_STEVRIN_vSetDefaults(TRUE);
        break;
    case CMD_ID_RUN_SYSTEM:
        // The timer is made only once, so a repeated run command does not start a second one. If
        // none could be allocated, the next such command tries again.
        if (s_pStevrinTimer == nullptr) {
            s_pStevrinTimer = L_TIMER_Allocate();
            if (s_pStevrinTimer != nullptr)
                L_TIMER_Start(s_pStevrinTimer, ONE_SECOND_TICKS, ONE_SECOND_TICKS, SEMA_TIMER_STEVRIN);
        }
        break;
    case CMD_ID_GMSG_RECEIVE:
        U_GMSG_bHandleReceive(reinterpret_cast<MSG_GMSG_RECEIVE*>(pHeader));
        return; // the fabric's mail, freed by the call
    case CMD_ID_STEVRIN:
        T_STEVRIN_vHandleSTEVRINcmd(reinterpret_cast<STEVRIN_DATA_MSG*>(pHeader));
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pHeader);
}

void vSetKeyDefaults(void)
{
    for (const KEY_DEFAULT& d : s_aDefaults) {
        // Fetching without any output only asks whether the key exists, so a stored setting is not
        // overwritten.
        if (H_DATABASE_bFetch(d.tKey, nullptr, nullptr, nullptr))
            continue;
        if (d.bFloat)
            H_DATABASE_bUpdateEverythingFloat(d.tKey, d.fValue, P_NORMAL, d.eType, nullptr, NO_TIMEOUT);
        else
            H_DATABASE_bUpdateEverythingU32(d.tKey, (U32)d.fValue, P_NORMAL, d.eType, nullptr, NO_TIMEOUT);
    }
    if (!H_DATABASE_bFetch(KEY_SICT, nullptr, nullptr, nullptr))
        H_DATABASE_bUpdateEverythingU32(KEY_SICT, u32Now(), P_NORMAL, D_UNKNOWN, nullptr, NO_TIMEOUT);
}

void vSubscribe(void)
{
    for (FOURCHARID k : s_aFirstKeys)
        H_DATABASE_bRegisterForDataWithConditions(k, STEVRIN_MAILBOX, TRUE, FALSE, FALSE);
    // Both stored values replace the initial ones before the later keys are registered. If a key
    // cannot be read, the values from the declarations stand.
    BOOLEAN b = FALSE;
    if (H_DATABASE_bFetchBoolean(KEY_SIUF, &b, nullptr, nullptr))
        s_bPreviouslyFound = b != FALSE;
    U32 u32 = 1;
    if (H_DATABASE_bFetchU32(KEY_SINE, &u32, nullptr, nullptr))
        s_bNavEnabled = (u32 & 0xFF) != 0;
    for (FOURCHARID k : s_aLaterKeys)
        H_DATABASE_bRegisterForDataWithConditions(k, STEVRIN_MAILBOX, TRUE, FALSE, FALSE);
}

void vSilenceCheck(void)
{
    if (!s_bUnitFound)
        return;
    // The counter is raised first, so the loss is declared in the second in which it reaches
    // STEVRIN_SILENCE_SECONDS. The state changes before the connection is closed, which keeps the
    // shutdown steps from sending commands into it.
    if (++s_u32TimeoutCounter < STEVRIN_SILENCE_SECONDS)
        return;
    T_STEVRIN_vHandleUnitFound(FALSE);
    U_GMSG_bDisconnect(STEVRIN_MAILBOX, &s_sStevrinAddress);
}

void vElapsedTime(void)
{
    // Waypoints, tracks and routes are not in the list, so IETM stays at the 0 written when they
    // began. The difference is in the seconds of KEY_IDTM.
    if (s_bRecordActive || s_bStayvaneActive || s_bFTContourActive)
        H_DATABASE_bUpdateValueS32(KEY_IETM, (S32)(u32Now() - s_u32ActiveStartTime), P_NORMAL);
}

void vRecordOwnPosition(void)
{
    if (!s_bRecordActive || !s_bFFrecord)
        return;
    if (s_u32RumbrelRecordCount >= RECORD_POINTS) {
        s_bRecordActive = false;
        // The save/discard actions belong to the local recording commands;
        // the question is the navigation code's note.
        T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("Save Current Rumbrel?", 0);
        return;
    }
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    if (!H_DATABASE_bFetchS32Pair(KEY_ILAT, &s32Lat, KEY_ILON, &s32Lon, &bFixValid) || !bFixValid)
        return;
    const POINT tNow = {s32Lon, s32Lat};
    // The current point follows each valid fix, while a point is stored only once it is far enough
    // from the last stored one. Small movements at rest therefore do not fill the track.
    s_tRumbrelCurrentPt.vSet(tNow);
    const float fMetres =
        (float)std::hypot((double)tNow.x - s_tRumbrelLastPt.x, (double)tNow.y - s_tRumbrelLastPt.y);
    if (!(fMetres >= (float)STEVRIN_RECORD_SPACING_M))
        return;
    s_tRumbrelLastPt = tNow;
    // Adds whole metres, so the fraction of each step is dropped: 7.9 m counts as 7. The distance
    // is measured from the last stored point, which is moved up just before.
    s_u32DistTraveled = s_u32DistTraveled + (U32)fMetres;
    U_NAV_STEVRIN_vRumbrelRecordPoint(&tNow);
    ++s_u32RumbrelRecordCount;
}

// The interface's own address is preferred and the alias is the fallback. An address of 0 counts
// as none, and the output is written only on success.
bool bLocalAddress(U32* pu32Address)
{
    U32 a = 0;
    if (GSOCKET_bGetLocalAddress(&a, "eth0") && a != 0) {
        *pu32Address = a;
        return true;
    }
    if (GSOCKET_bGetLocalAddress(&a, "eth0:avahi") && a != 0) {
        *pu32Address = a;
        return true;
    }
    return false;
}

// Whether a listening socket could take the port on the address now (with
// the address reuse the mailbox's own socket has).
bool bPortFree(U32 u32Address, U16 u16Port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(u16Port);
    // The address is already in network byte order and is used as it is; only the port needs
    // converting.
    sa.sin_addr.s_addr = u32Address;
    const bool bFree = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return bFree;
}

void vSLPRegisterCallback(SLPHandle, SLPError errCode, void* pvCookie)
{
    // SLPReg delivers its result through this call; the cookie is the caller's eResult.
    if (pvCookie != nullptr)
        *static_cast<SLPError*>(pvCookie) = errCode;
}

void vRegisterService(void)
{
    U32 u32Address = 0;
    if (!bLocalAddress(&u32Address))
        return;
    // This runs every second, so the usual case ends here. It goes on when nothing is registered
    // yet or when the unit's address has changed.
    if (s_bServiceRegistered && u32Address == s_u32RegisteredIP)
        return;
    char* pcUrl = static_cast<char*>(H_MEMORY_pvMallocNoWait(SERVICE_URL_BYTES));
    if (pcUrl == nullptr) {
        log_me("%s: Out of Memory\r\n", "T_STEVRIN_vRegisterStevrinService");
        return;
    }
    // The address has changed: the mailbox on the old one is closed first, also so that its own
    // socket does not make the port test below fail.
    if (s_bServiceRegistered) {
        U_GMSG_bUnregisterMailbox(STEVRIN_MAILBOX);
        s_bServiceRegistered = false;
    }
    // A port another program holds would fail the mailbox after the service
    // was announced, and every second's attempt would say so twice: the
    // service is announced only once its port can be had, and the wait is
    // said once.
    if (!bPortFree(u32Address, SERVICE_PORT_STEVRIN_BASE)) {
        if (!s_bPortBusySaid)
            log_me("T_STEVRIN: TCP port %d is in use; the service waits for it", SERVICE_PORT_STEVRIN_BASE);
        s_bPortBusySaid = true;
        H_MEMORY_vFree(pcUrl);
        return;
    }
    s_bPortBusySaid = false;
    char acDotted[INET_ADDRSTRLEN] = {};
    in_addr in;
    in.s_addr = u32Address;
    inet_ntop(AF_INET, &in, acDotted, sizeof acDotted);
    snprintf(pcUrl, SERVICE_URL_BYTES, SERVICE_URL_FORMAT, SERVICE_AUTHORITY, acDotted, SERVICE_PORT_STEVRIN_BASE);
    SLPHandle h = nullptr;
    // Starts as an error, so a registration whose callback never ran is not taken for a success.
    // Both the return value of SLPReg and the code from the callback have to be good.
    SLPError eResult = SLP_INTERNAL_SYSTEM_ERROR;
    if (SLPOpen("en", SLP_FALSE, &h) == SLP_OK) {
        char acType[64];
        snprintf(acType, sizeof acType, "service:Stevrin.%s", SERVICE_AUTHORITY);
        const SLPError e = SLPReg(h, pcUrl, SLP_LIFETIME_MAXIMUM, acType, SERVICE_ATTRIBUTES, SLP_TRUE,
                                  vSLPRegisterCallback, &eResult);
        if (e != SLP_OK)
            eResult = e;
        SLPClose(h);
    } else {
        eResult = SLP_INTERNAL_SYSTEM_ERROR;
    }
    // Only when the announcement and the mailbox have both succeeded is the service marked as
    // registered; after any failure the next second starts again from the address.
    if (eResult == SLP_OK &&
        U_GMSG_bRegisterMailbox(STEVRIN_MAILBOX, RES_GMSG_STEVRIN, SEMA_GMSG_STEVRIN, T_STEVRIN_pMsgMapInfo(),
                                SERVICE_PORT_STEVRIN_BASE)) {
        s_bServiceRegistered = true;
        s_u32RegisteredIP = u32Address;
        log_me("T_STEVRIN: service %s registered", pcUrl);
    }
    H_MEMORY_vFree(pcUrl);
}

void vSendConfigItem(FOURCHARID tKey, U32 u32Value)
{
    // The time stamp is stored even without a remote, so the next settings list carries the time
    // of the latest change made on the unit.
    GMSG_STEVRIN_CFGITEM item = {u32Now(), tKey, u32Value};
    H_DATABASE_bUpdateValueU32(KEY_SICT, item.u32TimeStamp, P_NORMAL);
    if (s_bUnitFound)
        T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_CONFIG_ITEM, &uDT_STEVRIN_CFGITEM, &item);
}

void vSendCommand(U32 u32Command, U32 u32Param1, U32 u32Param2)
{
    // Commands for a missing remote are dropped and not queued; callers need no test of their own.
    if (!s_bUnitFound)
        return;
    GMSG_STEVRIN_CMD cmd = {u32Command, u32Param1, u32Param2};
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_COMMAND, &DT_STEVRIN_COMMAND, &cmd);
}

void vSendSwUpdate(U8 u8SubCmd, U32 u32FileId, U16 u16Version)
{
    GMSG_STEVRIN_SWUPD upd = {u8SubCmd, (U8)u32FileId, u16Version};
    T_STEVRIN_vSendGmsgRequest(GMSG_ID_STEVRIN_SWUPDATE, &uDT_STEVRIN_SWUPD, &upd);
}

void vSyncIfRequested(void)
{
    // Does nothing on a first connection, because s_bNavSyncRequested is set only after the
    // settings have been acknowledged once.
    if (s_bUnitFound && s_bNavSyncRequested && s_bNavAllowed)
        vSendCommand(ST_CMD_SYNC_NAVIGATION, 1, 0);
}

U32 u32Now(void)
{
    // Stays 0 until the database has a time under KEY_IDTM. T_STEVRIN_vStevrinConfigSync treats a
    // stored stamp of 0 as missing and asks again.
    U32 u32 = 0;
    H_DATABASE_bFetchU32(KEY_IDTM, &u32, nullptr, nullptr);
    return u32;
}

} // namespace
