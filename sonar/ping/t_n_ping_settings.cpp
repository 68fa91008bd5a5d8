// The ping task's settings: the keys that shape a ping with their
// defaults, the task's change handler, the sonar-source masks, sonar on and
// off, the transducer change and "ISEN", the flag that the sonar is shown.
//
// Defaults are written at start with writer priority 14, so that a value
// restored from NVRAM or set by the user (stronger writers) stays, and with
// priority 2 on a reset of the settings, which overwrites everything; a few
// keys have a priority of their own (the table says which).
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/t_n_ping_upcalls.h"

#include "gmsg/u_server_monitor.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "platform/h_coproc.h"
#include "sonar/dsp/s_transducer_menus.h" // SONAR_DUAL_BEAM_VIEW_PRIORITY
#include "sonar/ping/t_n_ping_private.h"
#include "store/h_database.h"

#include <bit>
#include <initializer_list>

namespace t_n_ping {

static std::atomic<U32> s_u32LowFrequencyDelay{0}; // "SLFD", ms
// Kept here so that later view ("CVEW") and beam ("SSSV") changes can tell whether deep water is
// set without fetching "YSWA" again.
static std::atomic<U32> s_u32WaterType{0}; // "YSWA", low 16 bits
static std::atomic<BOOLEAN> s_bBowMounted{FALSE}; // "YBMT"
// "ELPM" while the sonar is off; 0 none.
static std::atomic<U32> s_u32SavedLocalPingMask{0};

} // namespace t_n_ping

using namespace t_n_ping;

namespace {

// ---- Constants ----

constexpr SEMA SEMA_NVRAM_UPDATE = 104;
// Compared with the low 16 bits of "YSWA", which is what s_u32WaterType holds.
constexpr U32 WATER_TYPE_DEEP = 1;
// Highest "SSSV" value that vKeepSelectionsValid leaves alone; anything above it goes back to 1.
constexpr U32 BEAM_SELECTION_LAST = 4;
// All bits set stands for "nothing here" in three places: a source with no saved unit, an "ITXD"
// that detected nothing, and a saved ping mask that must not be restored.
constexpr U32 NO_MASK = 0xFFFFFFFF;
constexpr U32 BOW_MOUNT_UNKNOWN = 255;
// Unit ids are compared on these low 24 bits, and an id with all of them set means no unit, so
// 0xFFFFFFFF and 0x00FFFFFF both read as "none".
constexpr U32 UNIT_ID_BITS = 0xFFFFFF;
// The transducer of a unit whose default transducer ("SSTD") is not known.
constexpr U8 TRANSDUCER_DEFAULT = 15;
constexpr U32 MSS_DEPLOYED = 2;

// How a default is written.
enum DEFAULT_PRIORITY {
    BY_CALL,       // 14 at start, 2 on a reset
    ALWAYS_2,
    ALWAYS_14,
    ALWAYS_15,
    // A key that exists is skipped even on a reset of the settings, so a stored value outlives the
    // reset.
    ONLY_IF_ABSENT // priority 2, and only when the key was never written
};

// The value is kept as raw bits so that floats, numbers and key names fit in one table; the type
// tells the store how to read them.
struct DEFAULT_KEY {
    FOURCHARID fcid;
    U32 u32Value; // the value's 32 bits
    DATA_TYPE type;
    DEFAULT_PRIORITY priority;
};

// Keeps the bit pattern and does not convert: 10.0f becomes 0x41200000, not 10. fFloat is the way
// back.
constexpr U32 u32Float(float f) { return std::bit_cast<U32>(f); }

// "SSSF" holds the name of another key, not a number: its default selects "SSF4", whose own
// default here is 462.
const DEFAULT_KEY DefaultKeys[] = {
    {FCID("CSFL"), 83, D_UNSIGNED32, BY_CALL},
    {FCID("CSF2"), 200, D_UNSIGNED32, BY_CALL},
    {FCID("SSW1"), 0, D_UNSIGNED32, BY_CALL},
    {FCID("SSW2"), 0, D_UNSIGNED32, BY_CALL},
    {FCID("SSW3"), 0, D_UNSIGNED32, BY_CALL},
    {FCID("SSEN"), TRUE, D_UNKNOWN, BY_CALL},
    {FCID("ISEN"), TRUE, D_UNKNOWN, BY_CALL},
    {FCID("SSMD"), u32Float(0.0f), D_DEPTH, BY_CALL},
    {FCID("YSMD"), u32Float(0.0f), D_DEPTH, BY_CALL},
    {FCID("SSTC"), 0, D_UNSIGNED32, BY_CALL},
    {FCID("SSTP"), 0, D_UNKNOWN, BY_CALL}, // TXPOWER_AUTO
    {FCID("SUDP"), U_FEET, D_UNITS, ALWAYS_15},
    {FCID("SSSR"), u32Float(10.0f), D_DEPTH, ALWAYS_14},
    {FCID("SASR"), u32Float(10.0f), D_DEPTH, ALWAYS_14},
    {FCID("SSF5"), 812, D_UNSIGNED32, BY_CALL},
    {FCID("SSF4"), 462, D_UNSIGNED32, BY_CALL},
    {FCID("SSF3"), 262, D_UNSIGNED32, BY_CALL},
    {FCID("SSSF"), FCID("SSF4"), D_FCID, BY_CALL},
    {FCID("CSPD"), u32Float(0.0f), D_DEPTH, ALWAYS_2},
    {FCID("CSSD"), u32Float(0.0f), D_DEPTH, ALWAYS_2},
    {FCID("CSIR"), u32Float(0.0f), D_DEPTH, ALWAYS_2},
    // A plain U32 (D_UNKNOWN): the store has no value format for
    // D_UNSIGNED32, and the "Pings Per Second" menu item reads one.
    {FCID("SRPS"), 11, D_UNKNOWN, ONLY_IF_ABSENT}, // PING_RATE_AUTO
    {FCID("SSPS"), 4, D_UNSIGNED32, ALWAYS_2},
    {FCID("SSPA"), 360, D_UNSIGNED32, ALWAYS_2},
    {FCID("YMSO"), 0, D_SIGNED32, BY_CALL},
};

// The keys followed from start: changes only, or also every update, or
// also every update and invalidation.
struct FOLLOWED_KEY {
    // The two flags go straight into the store registration in vRegisterDatabaseItems, beside a
    // TRUE that is the same for each row.
    FOURCHARID fcid;
    BOOLEAN bInvalid;
    BOOLEAN bUpdated;
};

// "YHBT" is a heartbeat, so its arrival counts and not its value: without the update flag a
// repeated value would bring no mail and the server monitors would not be fed.
const FOLLOWED_KEY FollowedKeys[] = {
    {FCID("SSCL"), FALSE, FALSE}, {FCID("SSSF"), FALSE, FALSE}, {FCID("CVEW"), FALSE, FALSE},
    {FCID("SSEN"), FALSE, FALSE}, {FCID("SSMD"), FALSE, FALSE}, {FCID("SSSV"), FALSE, FALSE},
    {FCID("SSTC"), FALSE, FALSE}, {FCID("SSTP"), FALSE, FALSE}, {FCID("SUDP"), FALSE, FALSE},
    {FCID("SSTS"), FALSE, FALSE}, {FCID("SSES"), FALSE, FALSE}, {FCID("SSSR"), FALSE, FALSE},
    {FCID("SASR"), FALSE, FALSE}, {FCID("SJIG"), FALSE, FALSE}, {FCID("YJIG"), FALSE, FALSE},
    {FCID("SRPS"), FALSE, FALSE}, {FCID("STVG"), FALSE, FALSE}, {FCID("CCST"), FALSE, FALSE},
    {FCID("YSPS"), FALSE, FALSE}, {FCID("YHBT"), TRUE, TRUE},   {FCID("MSSS"), FALSE, FALSE},
    {FCID("YSPL"), FALSE, TRUE},  {FCID("YBMT"), FALSE, FALSE}, {FCID("SLFD"), FALSE, FALSE},
};

// ---- Helpers ----

bool bSimulationState(U32 u32State) { return u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE; }

float fFloat(U32 u32) { return std::bit_cast<float>(u32); }

// Source n is bit n, which has to agree with the ELEMENT_ masks, since both are tested against the
// same source set.
U32 u32SourceBit(U32 u32Source) { return 1u << u32Source; }

// The table is in source order, 2D first and 360 last. The index is not checked, so callers must
// pass a value below SONAR_SOURCE_COUNT.
FOURCHARID fcidTransducerKey(U32 u32Source)
{
    static const FOURCHARID keys[SONAR_SOURCE_COUNT] = {FCID("YST1"), FCID("YST2"), FCID("YST3"), FCID("YST4")};
    return keys[u32Source];
}

// Writes at priority 2, the one a settings reset uses, so the value replaces a start-up default of
// priority 14.
void vWriteU32(FOURCHARID fcid, U32 u32Value) { H_DATABASE_bUpdateValueU32(fcid, u32Value, P_NORMAL); }

// The mail is allocated here and belongs to the receiver once the send returns 0; on any other
// result it is still ours and has to be freed.
void vMailPlaybackState(U32 u32Mode)
{
    auto* pMail = (MSG_NEW_PLAYBACK_STATE*)H_MEMORY_pvMalloc(sizeof(MSG_NEW_PLAYBACK_STATE));
    *pMail = MSG_NEW_PLAYBACK_STATE{};
    pMail->Header.Cmd = CMD_ID_NEW_PLAYBACK_STATE;
    pMail->u32NewPlaybackState = u32Mode;
    if (L_MBOX_Send(PROCESS_MAILBOX, &pMail->Header.msghdr, PING_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

void vWriteDefaults(BOOLEAN bForceFactoryDefaults)
{
    // A lower number is the stronger writer: 2 replaces what the user set, 14 gives way to it.
    const U32 u32ByCall = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    for (const DEFAULT_KEY& k : DefaultKeys) {
        U32 u32Priority = u32ByCall;
        switch (k.priority) {
        case BY_CALL:
            break;
        case ALWAYS_2:
            u32Priority = P_NORMAL;
            break;
        case ALWAYS_14:
            u32Priority = P_DEFAULT_SETTING;
            break;
        case ALWAYS_15:
            u32Priority = P_UNOWNED;
            break;
        case ONLY_IF_ABSENT:
            // Only presence is asked for; the stored value, its validity and its type play no
            // part.
            if (H_DATABASE_bFetch(k.fcid, nullptr, nullptr, nullptr))
                continue;
            u32Priority = P_NORMAL;
            break;
        }
        DB_DATA_TYPE dbValue{};
        dbValue.u32Val = k.u32Value;
        H_DATABASE_bUpdateEverything(k.fcid, dbValue, u32Priority, k.type, nullptr, DB_TIMEOUT_NEVER);
    }
}

// A unit with a transducer that was never told which one it is pings with
// its default transducer ("SSTD", 15 without one), and a reset of the
// settings goes back to that. Without a transducer (simulation, point of
// sale) the history task chooses the simulated one.
void vChooseDefaultTransducer(BOOLEAN bForceFactoryDefaults)
{
    if (!bTransducerDetected())
        return;
    // At start any existing "SSTS" counts as an answer, whatever its value. A reset skips this
    // test so that the default replaces the choice.
    if (!bForceFactoryDefaults && H_DATABASE_bFetch(FCID("SSTS"), nullptr, nullptr, nullptr))
        return;
    // A missing "SSTD" and one that holds 0 both end in transducer 15.
    U32 u32Default = 0;
    if (!H_DATABASE_bFetchU32(FCID("SSTD"), &u32Default, nullptr, nullptr) || u32Default == 0)
        u32Default = TRANSDUCER_DEFAULT;
    H_DATABASE_bUpdateEverythingU32(FCID("SSTS"), u32Default, bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING,
                                    D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// The saved unit id of a source: present, valid and not the "none" id.
BOOLEAN bSavedSource(FOURCHARID fcid, U32* pu32Id)
{
    // The id may already be written to *pu32Id when the answer is FALSE, so a caller may use it
    // only after TRUE.
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(fcid, pu32Id, &bValid, nullptr) && bValid && (*pu32Id & UNIT_ID_BITS) != UNIT_ID_BITS;
}

// Which unit each source is shown from, as saved; then the local
// transducer for 2D and Keelview when one is connected.
void vRestoreSonarSources(BOOLEAN bForceFactoryDefaults)
{
    // Comes first so that "SSTS" has its value before a source is switched to the local transducer
    // below.
    vChooseDefaultTransducer(bForceFactoryDefaults);
    L_MUTEX_LockWait(RES_SONAR_SHARE);
    U32 u32Id = NO_MASK;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID("SN2D"), &u32Id, &bValid, nullptr) || !bValid)
        u32Id = NO_MASK;
    T_N_PING_vUpdateSonarSource(u32Id, SONAR_SOURCE_2D);
    // One of the two is restored, not both: with "SNSI" and "SNDI" both saved, "SNSI" wins and
    // "SNDI" is not looked at. Both sources are set to no unit only when neither key names one.
    if (bSavedSource(FCID("SNSI"), &u32Id)) {
        T_N_PING_vUpdateSonarSource(u32Id, SONAR_SOURCE_FV);
    } else if (bSavedSource(FCID("SNDI"), &u32Id)) {
        T_N_PING_vUpdateSonarSource(u32Id, SONAR_SOURCE_KV);
    } else {
        T_N_PING_vUpdateSonarSource(NO_MASK, SONAR_SOURCE_FV);
        T_N_PING_vUpdateSonarSource(NO_MASK, SONAR_SOURCE_KV);
    }
    if (!H_DATABASE_bFetchU32(FCID("S360"), &u32Id, &bValid, nullptr) || !bValid)
        u32Id = NO_MASK;
    T_N_PING_vUpdateSonarSource(u32Id, SONAR_SOURCE_360);
    // Has to follow the restore above, because a connected transducer takes 2D and Keelview over
    // from whatever unit was saved for them.
    if (bTransducerDetected()) {
        T_N_PING_vSwitchToLocalSonar(SONAR_SOURCE_2D);
        T_N_PING_vSwitchToLocalSonar(SONAR_SOURCE_KV);
    }
    L_MUTEX_Unlock(RES_SONAR_SHARE);
}

// ---- Change handlers ----

void vPlaybackModeChanged(U32 u32Mode)
{
    // A repeated mode stops here, so it neither mails the processing task again nor asks for
    // another seek.
    if (u32Mode == s_tPingState.u32PlaybackMode)
        return;
    vMailPlaybackState(u32Mode);
    // The new direction is worked out from the old one, so it must be fetched and compared before
    // s_tPingState.bReverseScroll is overwritten below.
    const BOOLEAN bReverse = T_N_PING_bReverseScrollForMode(u32Mode, s_tPingState.bReverseScroll);
    // The end fill draws its columns where they are; every other change
    // of direction has the reader seek to the columns on screen.
    if (bReverse != s_tPingState.bReverseScroll && u32Mode != PLAYBACK_MODE_END_FILL)
        s_tPingState.bNeedSeekPing = TRUE;
    s_tPingState.bReverseScroll = bReverse;
    s_tPingState.u32PlaybackMode = u32Mode;
    // Worked out last, when the new playback mode is already in s_tPingState.
    s_tPingState.bSystemPinging = bShouldSystemPing();
}

// Off saves "ELPM" and writes 0, on writes the saved mask back: with "ELPM" at 3, off leaves 0 in
// the key and 3 in s_u32SavedLocalPingMask, and on makes the key 3 again.
void vSonarOnOff(BOOLEAN bOn)
{
    s_tPingState.bSonarEnabled = bOn;
    L_MUTEX_LockWait(RES_SONAR_SHARE);
    const SYSTEM_STATE eState = U_PING_eGetSystemState();
    // Before a system state has been decided (0) only the flag above is kept; the masks and "ISEN"
    // stay as they are.
    if (eState != 0) {
        if (!bOn) {
            // The save has to come before the zero is written, otherwise it would hold 0 and
            // switching on would restore nothing.
            s_u32SavedLocalPingMask = u32ReadMask(FCID("ELPM"));
            vWriteMask(FCID("ELPM"), 0);
        } else {
            // One copy of the atomic, so that the value tested is also the value written. Zero
            // means there is nothing to restore.
            const U32 u32Saved = s_u32SavedLocalPingMask;
            if (u32Saved != 0) {
                // In simulation and point of sale the saved mask is not written back; the case is
                // only logged.
                if (bSimulationState(eState))
                    log_me("System State SIM or POS DO NOT zero ELPM\n");
                else if (u32Saved != NO_MASK)
                    vWriteMask(FCID("ELPM"), u32Saved);
            }
            // The loop may rest with every descriptor in the pool; one
            // turn through it wakes the loop again.
            H_COPROC_vReadAdcInputs();
            vTurnLoopOnce();
        }
        // Runs after both branches, since "ISEN" depends on whether the sonar is on. It reads
        // "SSEN" from the store and not bOn.
        T_N_PING_vSetSonarViewEnable();
    }
    L_MUTEX_Unlock(RES_SONAR_SHARE);
}

void vSystemStateChanged(U32 u32State)
{
    L_MUTEX_LockWait(RES_SONAR_SHARE);
    vUpdateSystemState((SYSTEM_STATE)u32State);
    // Must follow vUpdateSystemState, so that the decision is made with the new state.
    s_tPingState.bSystemPinging = bShouldSystemPing();
    s_tPingState.bBurnInMode = u32State == STATE_BURN_IN ? TRUE : FALSE;
    if (bSimulationState(u32State)) {
        U32 u32Transducer = 0;
        // Without a stored "SSTS" the transducer selected so far stays.
        if (H_DATABASE_bFetchU32(FCID("SSTS"), &u32Transducer, nullptr, nullptr))
            s_tPingState.u32TransducerSelect = u32Transducer;
        // Makes bTransducerDetected answer TRUE in simulation. Without it vTransducerChanged would
        // work with transducer 0 and T_N_PING_vSetSonarViewEnable would not show the local sonar.
        vWriteU32(FCID("ITXD"), 1);
        T_N_PING_vSwitchToLocalSonar(SONAR_SOURCE_2D);
        T_N_PING_vSwitchToLocalSonar(SONAR_SOURCE_KV);
    }
    L_MUTEX_Unlock(RES_SONAR_SHARE);
}

// Mode and count belong together: each entry into deep water starts again with a depth-known count
// of 0. The water type, view and beam handlers all come through here.
void vDeepWaterStart(void)
{
    U_PING_vSetDeepWaterMode(TRUE);
    U_PING_vSetDepthKnownCnt(0);
}

// Beam and imaging frequency selections that the new transducer can ping.
void vKeepSelectionsValid(U32 u32Transducer)
{
    U32 u32Beam = 0;
    FOURCHARID fcidFrequency = 0;
    BOOLEAN bBeamValid = FALSE, bFrequencyValid = FALSE;
    // Both selections have to be present and valid; if either is not, neither is touched.
    if (!H_DATABASE_bFetchU32(FCID("SSSV"), &u32Beam, &bBeamValid, nullptr) || !bBeamValid ||
        !H_DATABASE_bFetchU32(FCID("SSSF"), &fcidFrequency, &bFrequencyValid, nullptr) || !bFrequencyValid)
        return;
    const FOURCHARID SSF3 = FCID("SSF3"), SSF4 = FCID("SSF4"), SSF5 = FCID("SSF5");
    bool bFrequencyOk = true;
    switch (u32Transducer) {
    case 1:
    case 4:
    case 11:
    case 12:
    case 13:
    case 14:
        // These transducers have only their beam checked: 4 stays, 5 becomes 1, and the imaging
        // frequency is left alone.
        if (u32Beam > BEAM_SELECTION_LAST)
            vWriteU32(FCID("SSSV"), 1);
        return;
    case 2:
    case 3:
    case 9:
        bFrequencyOk = fcidFrequency == SSF4;
        break;
    case 5:
        bFrequencyOk = fcidFrequency == SSF3 || fcidFrequency == SSF4;
        break;
    case 10:
    case 15:
    case 17:
    case 18:
        bFrequencyOk = fcidFrequency == SSF4 || fcidFrequency == SSF5;
        break;
    // Any other transducer, 0 included, keeps both selections.
    default:
        return;
    }
    // "SSF4" is the fallback because each of the groups checked above accepts it. Transducer 5
    // with "SSF5" selected, for example, goes to "SSF4".
    if (!bFrequencyOk)
        vWriteU32(FCID("SSSF"), SSF4);
}

// Works out which sources the new transducer can ping, publishes it per source in "YST1" to
// "YST4", then takes away what is shown from other units and writes the rest to "ELPM".
void vTransducerChanged(U32 u32NewTransducer)
{
    L_MUTEX_LockWait(RES_SONAR_SHARE);
    const BOOLEAN bDetected = bTransducerDetected();
    // From here on u32Transducer is the one in effect, 0 when none is detected, while
    // u32NewTransducer remains the value that was asked for.
    const U32 u32Transducer = bDetected ? u32NewTransducer : 0;
    U32 u32Sources = bDetected ? S_TRANSDUCER_u32GetSonarSources((U8)u32NewTransducer) : 0;
    s_tPingState.u32TransducerSelect = u32Transducer;

    // The start-up task writes the state once it has decided it.
    U32 u32State = 0;
    // The mutex stays locked while this waits for the key to appear, so whoever writes "CCST" must
    // be able to do so without taking RES_SONAR_SHARE.
    while (!H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr))
        L_CLOCK_Sleep(1);
    const bool bSimulation = bSimulationState(u32State);

    if (bSimulation) {
        // While no simulated transducer is stored yet (0), the sources of transducer 15 are used,
        // so that the mask below does not depend on when the history task writes its choice.
        u32Sources = S_TRANSDUCER_u32GetSonarSources(u32NewTransducer != 0 ? (U8)u32NewTransducer
                                                                            : TRANSDUCER_DEFAULT);
        vWriteU32(FCID("YST1"), (u32Sources & ELEMENT_2D) ? u32Transducer : 0);
        vWriteU32(FCID("YST2"), (u32Sources & ELEMENT_KV) ? u32Transducer : 0);
        // On a fresh unit the simulation starts before the history task has
        // stored the simulated transducer, and the switch to the local
        // transducer made with the state found none: it is made now.
        for (U32 s : {(U32)SONAR_SOURCE_2D, (U32)SONAR_SOURCE_KV}) {
            // A source that is already local is passed over, so later transducer changes in
            // simulation do not repeat the switch.
            if (u32NewTransducer != 0 && U_PING_eGetNetworkClientState(s) != NETWORK_CLIENT_STATE_LOCAL &&
                (u32Sources & u32SourceBit(s)) != 0)
                T_N_PING_vSwitchToLocalSonar((U16)s);
        }
    } else {
        // Relies on 2D, Keelview and FV being consecutive source numbers; 360 is handled after the
        // loop.
        for (U32 s = SONAR_SOURCE_2D; s <= SONAR_SOURCE_FV; ++s) {
            // A source not shown from the local transducer keeps its "YST" key: this change says
            // nothing about it.
            if (U_PING_eGetNetworkClientState(s) != NETWORK_CLIENT_STATE_LOCAL)
                continue;
            const bool bAvailable = (u32Sources & u32SourceBit(s)) != 0 && bDetected;
            // Writing 0 matters as much as writing the number: it withdraws a source that the
            // previous transducer had and this one lacks.
            vWriteU32(fcidTransducerKey(s), bAvailable ? u32Transducer : 0);
            if (s != SONAR_SOURCE_2D && u32Transducer != 0)
                g_sPingScreensCalls.pfnMenuSideScanFrequency(u32Transducer);
        }
        if (U_PING_eGetNetworkClientState(SONAR_SOURCE_360) == NETWORK_CLIENT_STATE_LOCAL)
            vWriteU32(FCID("YST4"), u32Transducer);
    }

    // Sources shown from a server are not pinged for this unit's screens.
    const U32 u32Network = u32ReadMask(FCID("ENPM"));
    if (u32Network != 0) {
        if (u32Network & ELEMENT_2D)
            u32Sources &= ~ELEMENT_2D;
        // Keelview and FV go together: either one shown from a server removes both. With 2D,
        // Keelview and FV available and only Keelview in "ENPM", 2D alone is left.
        if (u32Network & (ELEMENT_KV | ELEMENT_FV))
            u32Sources &= ~(ELEMENT_KV | ELEMENT_FV);
        // Removed as soon as any source comes from a server, whether or not that source is 360.
        u32Sources &= ~ELEMENT_360;
    }
    U32 u32UnitId = 0;
    // In simulation, or while "SMAC" is not valid, there is no unit id to compare with and the
    // sources stay as they are.
    if (!bSimulation && bFetchUnitId(&u32UnitId)) {
        for (U32 s = SONAR_SOURCE_2D; s <= SONAR_SOURCE_FV; ++s) {
            // Drops a source that is assigned to another unit. The fetched id has only its low 24
            // bits, so an entry with higher bits set would never match.
            if (s_tPingState.au32SonarSourceMAC[s] != u32UnitId)
                u32Sources &= ~u32SourceBit(s);
        }
    }
    // Passes a yes or no for each source, so sources removed above are cleared in "ELPM" and not
    // merely left unset.
    T_N_PING_vSetPingBitMask((u32Sources & ELEMENT_2D) != 0, (u32Sources & ELEMENT_KV) != 0,
                             (u32Sources & ELEMENT_FV) != 0, (u32Sources & ELEMENT_360) != 0);
    T_N_PING_vSendTransducerChange(u32Transducer);
    L_MUTEX_Unlock(RES_SONAR_SHARE);

    // Checks against the transducer asked for, not the one in effect, so the selections are
    // corrected even when none is detected.
    vKeepSelectionsValid(u32NewTransducer);
}

void vHeartbeat360(void)
{
    // The monitor handles exist only once the network side has been set up; a heartbeat before
    // that is dropped.
    if (!s_tPingState.bServerMonitorsAllocated)
        return;
    U_SERVER_MONITOR_vReceivedMessage(U_PING_s32GetServerMonitorHandle(SONAR_SOURCE_360));
    // When T_N_PING_bMSSFV() holds, this one heartbeat has to keep the FV monitor fed as well.
    if (T_N_PING_bMSSFV())
        U_SERVER_MONITOR_vReceivedMessage(U_PING_s32GetServerMonitorHandle(SONAR_SOURCE_FV));
}

} // namespace

namespace t_n_ping {

// A missing "ITXD", 0 and all bits set each mean no transducer; any other value counts as one.
BOOLEAN bTransducerDetected(void)
{
    U32 u32Detected = 0;
    return H_DATABASE_bFetchU32(FCID("ITXD"), &u32Detected, nullptr, nullptr) && u32Detected != 0 &&
                   u32Detected != NO_MASK
               ? TRUE
               : FALSE;
}

// The mask starts at 0, so a key that cannot be fetched reads as no sources.
U32 u32ReadMask(FOURCHARID fcid)
{
    U32 u32Mask = 0;
    H_DATABASE_bFetchU32(fcid, &u32Mask, nullptr, nullptr);
    return u32Mask;
}

// Changes the store only. The copies in s_tPingState follow when the change comes back to the ping
// task's mailbox and vHandleNewData takes it, so code that needs the new mask at once has to read
// the key.
void vWriteMask(FOURCHARID fcid, U32 u32Mask) { vWriteU32(fcid, u32Mask); }

// On FALSE *pu32UnitId is left untouched. The id is cut to its low 24 bits, the form the
// comparisons expect.
BOOLEAN bFetchUnitId(U32* pu32UnitId)
{
    BOOLEAN bValid = FALSE;
    U32 u32Id = 0;
    if (!H_DATABASE_bFetchU32(FCID("SMAC"), &u32Id, &bValid, nullptr) || !bValid)
        return FALSE;
    *pu32UnitId = u32Id & UNIT_ID_BITS;
    return TRUE;
}

// The order matters: defaults first, so that the fetches find values; then the keys are followed
// and the sources restored; last, each followed item is sent once, which fills the rest of
// s_tPingState through vHandleNewData.
void vRegisterDatabaseItems(BOOLEAN bForceFactoryDefaults)
{
    vWriteDefaults(bForceFactoryDefaults);

    BOOLEAN bJigging = FALSE;
    H_DATABASE_bFetchBoolean(FCID("SJIG"), &bJigging, nullptr, nullptr);
    s_tPingState.bJiggingModeOn = bJigging ? TRUE : FALSE;
    // Same as the default of "SRPS", and used only if the fetch fails.
    U32 u32Rate = 11;
    H_DATABASE_bFetchU32(FCID("SRPS"), &u32Rate, nullptr, nullptr);
    s_tPingState.u32MaxPingsPerSecond = u32Rate;
    s_tPingState.bRecordingActive = FALSE;
    s_tPingState.bNeedSeekPing = FALSE;
    s_tPingState.bReverseScroll = FALSE;
    L_MUTEX_LockWait(RES_SONAR_SHARE);
    U_PING_vSetPlayback(FALSE);
    L_MUTEX_Unlock(RES_SONAR_SHARE);
    s_tPingState.u32PlaybackMode = PLAYBACK_MODE_STOP;
    BOOLEAN bTvg = TRUE;
    H_DATABASE_bFetchBoolean(FCID("STVG"), &bTvg, nullptr, nullptr);
    s_tPingState.bTvgView = bTvg & 0xFF;

    for (const FOLLOWED_KEY& k : FollowedKeys)
        H_DATABASE_bRegisterForDataWithConditions(k.fcid, PING_MAILBOX, TRUE, k.bInvalid, k.bUpdated);

    vRestoreSonarSources(bForceFactoryDefaults);

    // Followed after the sources are restored. Updates count too, so writing an unchanged "ELPM"
    // or "ECPM" still raises bPingMaskChanged.
    for (FOURCHARID fcid : {FCID("ECPM"), FCID("ENPM"), FCID("ELPM")})
        H_DATABASE_bRegisterForDataWithConditions(fcid, PING_MAILBOX, TRUE, FALSE, TRUE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("YSWA"), PING_MAILBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("YSLD"), PING_MAILBOX, TRUE, FALSE, FALSE);
    // Written at priority 2 on start and reset alike, so the delay begins at 0 whatever was
    // stored.
    H_DATABASE_bUpdateEverythingU32(FCID("SLFD"), 0, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
    // Publishes the ping task's mailbox number in the store, for those who want to send to it.
    H_DATABASE_bUpdateEverythingU32(FCID("TPNG"), PING_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_vSendMailboxAllRegisteredItems(PING_MAILBOX);
}

// u32Value is the key's raw 32 bits, so depth and range keys go through fFloat before use. Cases
// that touch the shared sonar state take RES_SONAR_SHARE themselves, here or in the function they
// call.
void vHandleNewData(FOURCHARID fcid, U32 u32Value)
{
    switch (fcid) {
    case FCID("CPSP"):
        vPlaybackModeChanged(u32Value);
        break;
    case FCID("YJIG"):
        s_tPingState.bJiggingModeOn = u32Value ? TRUE : FALSE;
        log_me("[%d]%s: s_bJiggingModeOn = %d\n", __LINE__, __func__, (int)s_tPingState.bJiggingModeOn);
        break;
    // Judged in the depth units last received with "SUDP".
    case FCID("YSLD"):
        s_tPingState.bAutoRange = T_N_PING_bAutoDepthRange(fFloat(u32Value), s_tPingState.eDepthUnits);
        break;
    // The copy is written before the semaphore is signalled, so that the task it wakes finds the
    // new value.
    case FCID("YMSD"):
        vWriteU32(FCID("SMDD"), u32Value);
        L_SEMA_Signal(SEMA_NVRAM_UPDATE);
        break;
    case FCID("CSRE"):
        // Only the step from off to on sets the time, so the old flag has to be tested before it
        // is overwritten; a repeated "on" leaves the time alone.
        if (u32Value && !s_tPingState.bRecordingActive)
            s_tPingState.TimeStampOfLastPing = (TICKS)L_CLOCK_qwGetTimeInTicks();
        s_tPingState.bRecordingActive = u32Value ? TRUE : FALSE;
        break;
    case FCID("SSMD"): {
        const float fDepth = fFloat(u32Value);
        // A limit below two feet means no limit of its own and is stored as 0: one foot becomes 0,
        // ten feet is kept.
        s_tPingState.fMaxDepthToPing = fDepth < (float)dConvertToInternal(2.0, D_DEPTH, U_FEET) ? 0.0f : fDepth;
        break;
    }
    case FCID("SSTC"):
        s_tPingState.u32TransmitCycles = u32Value;
        break;
    case FCID("SSTP"):
        s_tPingState.u32TransmitPower = u32Value;
        break;
    case FCID("SLFD"):
        s_u32LowFrequencyDelay = u32Value;
        break;
    case FCID("YSWA"):
        // Only the low half counts: 0x00010001 is water type 1, deep.
        s_u32WaterType = u32Value & 0xFFFF;
        if (s_u32WaterType == WATER_TYPE_DEEP)
            vDeepWaterStart();
        break;
    case FCID("ELPM"):
        s_tPingState.u32LocalPingMask = u32Value;
        s_tPingState.bPingMaskChanged = TRUE;
        log_me("[%d]: t_n_ping - ELPM = %d\n", __LINE__, (int)u32Value);
        break;
    case FCID("ECPM"):
        s_tPingState.u32ClientPingMask = u32Value;
        s_tPingState.bPingMaskChanged = TRUE;
        log_me("[%d]: t_n_ping - ECPM = %d\n", __LINE__, (int)u32Value);
        break;
    case FCID("ENPM"):
        // No bPingMaskChanged here: network sources are not part of what
        // T_N_PING_u32GetSourcesToPingOnLocalTx returns.
        s_tPingState.u32NetworkPingMask = u32Value;
        log_me("[%d]: t_n_ping - ENPM = %d\n", __LINE__, (int)u32Value);
        break;
    case FCID("YSPL"):
        s_tPingState.u32SweepMode = u32Value;
        break;
    case FCID("STVG"):
        s_tPingState.bTvgView = (BOOLEAN)(u32Value & 0xFF);
        break;
    case FCID("SSEN"):
        vSonarOnOff(u32Value ? TRUE : FALSE);
        break;
    case FCID("SUDP"):
        s_tPingState.eDepthUnits = (UNIT_TYPE)u32Value;
        break;
    case FCID("MSSS"):
    case FCID("YMSS"):
        // Two keys carry the same state; any value other than 2 counts as not deployed.
        U_PING_vSetMSSDeployState(u32Value == MSS_DEPLOYED ? TRUE : FALSE);
        break;
    case FCID("SRPS"):
        s_tPingState.u32MaxPingsPerSecond = u32Value;
        break;
    case FCID("SSSR"):
        s_tPingState.fSideRange = fFloat(u32Value);
        // Tells the user of the range that it was set, which the value alone cannot show when it
        // is the same as before.
        s_tPingState.bNewSideRange = TRUE;
        break;
    case FCID("YSPS"):
    case FCID("SSPS"):
        s_tPingState.u32SectorStepFactor = u32Value & 0xFFFF;
        break;
    case FCID("YBMT"):
        // 255 says nothing about the mount, so the last known answer stays.
        if (u32Value != BOW_MOUNT_UNKNOWN)
            s_bBowMounted = u32Value ? TRUE : FALSE;
        break;
    case FCID("CVEW"):
        L_MUTEX_LockWait(RES_SONAR_SHARE);
        U_PING_vSetCurrentView((LAYER_ID)u32Value);
        // With deep water set, opening the dual beam view while beam 1 is selected starts deep
        // water mode afresh.
        if (s_u32WaterType == WATER_TYPE_DEEP && (LAYER_ID)u32Value == SONAR_DUAL_BEAM_VIEW_PRIORITY &&
            U_PING_beamGetBeamSelected() == 1)
            vDeepWaterStart();
        L_MUTEX_Unlock(RES_SONAR_SHARE);
        break;
    case FCID("CCST"):
        vSystemStateChanged(u32Value);
        break;
    case FCID("SSSV"):
        L_MUTEX_LockWait(RES_SONAR_SHARE);
        U_PING_vSetBeamSelected((BEAM)u32Value);
        // Beams 0 and 4 start deep water mode afresh; the other selections leave the mode and its
        // count as they are.
        if (s_u32WaterType == WATER_TYPE_DEEP && (u32Value == 0 || u32Value == 4))
            vDeepWaterStart();
        L_MUTEX_Unlock(RES_SONAR_SHARE);
        break;
    // The value is not used: that the key arrived is the whole message.
    case FCID("MHBT"):
    case FCID("YHBT"):
        vHeartbeat360();
        break;
    case FCID("SSTS"):
        vTransducerChanged(u32Value);
        break;
    case FCID("SSES"):
        vLocalElementsChanged(u32Value);
        break;
    default:
        // "SSCL", "SSSF", "SASR" and "SJIG" are read afresh where they are
        // used.
        break;
    }
}

void vSetSavedLocalPingMaskForTests(U32 u32Mask) { s_u32SavedLocalPingMask = u32Mask; }

// Resets the copies in memory and writes no key. Range 10, step factor 4 and feet repeat the
// defaults of "SSSR", "SSPS" and "SUDP", so a change there belongs here too.
void vResetSettingsState(void)
{
    s_tPingState.bJiggingModeOn = FALSE;
    s_tPingState.bAutoRange = FALSE;
    s_tPingState.fMaxDepthToPing = 0.0f;
    s_tPingState.u32TransmitCycles = 0;
    s_tPingState.u32TransmitPower = 0;
    s_u32LowFrequencyDelay = 0;
    s_u32WaterType = 0;
    s_tPingState.u32SweepMode = 0;
    s_tPingState.bTvgView = TRUE;
    s_tPingState.eDepthUnits = U_FEET;
    s_tPingState.fSideRange = 10.0f;
    s_tPingState.u32SectorStepFactor = 4;
    s_bBowMounted = FALSE;
    s_u32SavedLocalPingMask = 0;
}

} // namespace t_n_ping

// ---- Public calls ----

void T_N_PING_vSetSonarViewEnable(void)
{
    BOOLEAN bShown = FALSE;
    BOOLEAN bFeatures = FALSE, bFeaturesValid = FALSE, bSonarOn = FALSE;
    const bool bNetworkFeatures =
        H_DATABASE_bFetchBoolean(FCID("SFEF"), &bFeatures, &bFeaturesValid, nullptr) && bFeaturesValid && bFeatures;
    auto state = [](U32 s) { return U_PING_eGetNetworkClientState(s); };
    // The first case that applies decides: playback, then a connected server, then a missing
    // transducer or sonar switched off, then the local sources. A connected server therefore shows
    // the sonar even on a unit with no transducer or with "SSEN" off.
    if (U_PING_bGetPlayback()) {
        bShown = TRUE;
    } else if (bNetworkFeatures && (state(SONAR_SOURCE_2D) == NETWORK_CLIENT_STATE_CONNECTED ||
                                    state(SONAR_SOURCE_KV) == NETWORK_CLIENT_STATE_CONNECTED ||
                                    state(SONAR_SOURCE_360) == NETWORK_CLIENT_STATE_CONNECTED)) {
        bShown = TRUE;
    } else if (!bTransducerDetected() || !H_DATABASE_bFetchBoolean(FCID("SSEN"), &bSonarOn, nullptr, nullptr) ||
               !bSonarOn) {
        bShown = FALSE;
    } else {
        bShown = (state(SONAR_SOURCE_2D) == NETWORK_CLIENT_STATE_LOCAL ||
                  state(SONAR_SOURCE_KV) == NETWORK_CLIENT_STATE_LOCAL)
                     ? TRUE
                     : FALSE;
    }
    H_DATABASE_bUpdateValueBoolean(FCID("ISEN"), bShown, P_NORMAL);
}

// Changes the four source bits and keeps any others in "ELPM". This is a read followed by a write,
// so callers should hold RES_SONAR_SHARE across it, as vTransducerChanged does.
void T_N_PING_vSetPingBitMask(BOOLEAN b2D, BOOLEAN bKV, BOOLEAN bFV, BOOLEAN b360)
{
    const U32 u32Old = u32ReadMask(FCID("ELPM"));
    U32 u32New = u32Old;
    const BOOLEAN abWanted[SONAR_SOURCE_COUNT] = {b2D, bKV, bFV, b360};
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        if (abWanted[s])
            S_TRANSDUCER_vSetElementBit(&u32New, (NET_SOURCE_TYPE)s);
        else
            S_TRANSDUCER_vUnsetElementBit(&u32New, (NET_SOURCE_TYPE)s);
    }
    log_me("[%d]%s: ELPM 0x%X -> 0x%X\n", __LINE__, __func__, u32Old, u32New);
    vWriteMask(FCID("ELPM"), u32New);
}

// What this unit's screens show, wherever it is pinged. It uses the copies in s_tPingState, not
// the keys.
U32 T_N_PING_u32GetSourcesSelectedByLocal(void)
{
    return s_tPingState.u32NetworkPingMask | s_tPingState.u32LocalPingMask;
}

U32 T_N_PING_u32GetSourcesToPingOnLocalTx(void)
{
    // What the local transducer has to ping, for clients or for this unit: local mask 1 and client
    // mask 2 give 3.
    return s_tPingState.u32ClientPingMask | s_tPingState.u32LocalPingMask;
}

// The limit depends on the units shown: 1.5 is automatic in feet but not in metres or fathoms.
// Exactly 2 feet or 1 metre is already a manual range, and units not listed are never automatic.
BOOLEAN T_N_PING_bAutoDepthRange(float fLowerDepthSetting, UNIT_TYPE eUnits)
{
    const double dShown = dConvertFromInternal(fLowerDepthSetting, D_DEPTH, eUnits);
    switch (eUnits) {
    case U_FEET:
        return dShown < 2.0 ? TRUE : FALSE;
    case U_METRES:
    case U_FATHOMS:
        return dShown < 1.0 ? TRUE : FALSE;
    default:
        return FALSE;
    }
}
