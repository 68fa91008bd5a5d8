// The processing task (see the header): start, the mail loop, the keys it
// owns and follows, the playback mode, and the pacing of history columns.
//
// States of the task: starting (until semaphore 220), running, and shut
// down (after command 1), where every ping mail's descriptor still goes
// back to queue 9 so that the ping task is never starved, and nothing is
// processed.
#include "sonar/process/t_n_process.h"

#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "sonar/dsp/s_depth.h"
#include "sonar/dsp/s_filter.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/dsp/s_tvg.h"
#include "sonar/dsp/s_types.h"
#include "sonar/process/t_n_process_upcalls.h"
#include "accessories/s_depthalarm.h"
#include "sonar/sonar_neighbours.h"
#include "sonar/process/t_n_process_private.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/u_keyboard.h"
#include "util/u_convert.h"

#include <cstring>

namespace t_n_process {

// The entries are matched to the members of PROCESS_CALLS by position, so adding or moving a
// member there means changing this list in the same order. vResetState puts this table back into
// s_tProcess.Calls.
const PROCESS_CALLS REAL_CALLS = {
    S_TVG_TvgRawSonar,          S_FILTER_v2of2Filter,           S_FILTER_vGetExponentialAverageData,
    S_FILTER_vNoiseRemoval,     S_DEPTH_u32FindDepth,           S_FISHID_vScanForFish,
    S_FISHID_vMergeFishTargetLists, T_MMC_vSaveRawDataToMMC,
    vPushColumns,
    [](S32 s32Position, BEAM Beam, U32 u32TargetFactor, BOOLEAN bClockwise) {
        // The history's pointer is looked up at the moment of the call, so a
        // g_sProcessHistoryCalls filled in after this table was built still takes effect.
        g_sProcessHistoryCalls.pfnProcessPPISonar(s32Position, Beam, u32TargetFactor, bClockwise);
    },
    S_TRANSDUCER_u8CurrentTransducer,
};
// The settings here are mostly written by vHandleNewData as key mails arrive, and vResetState
// gives their starting values.
PROCESS_TASK_STATE s_tProcess;

// This file's own: the playback mode ("CPSP", command 8), the last view
// ("CVEW"), the network's sonar elements ("ENPM"), the model's beams (at
// start) and the shut-down after command 1.
static std::atomic<U32> s_u32PlaybackMode{PLAYBACK_MODE_STOP};
static std::atomic<S32> s_CurrentView{-2};
// One element bit per sonar source. bCheckAddColumns accepts a set bit in place of this unit's own
// sonar being enabled.
static std::atomic<U32> s_u32SonarNetworkElementSelect{0};
// While this is zero, vBeamSelection turns every selection into 1 and vSideViewFrequency refuses
// SSF3 and SSF5, so it has to be set before key mails are handled.
static U32 s_u32SupportedBeams = 0;
static BOOLEAN s_bShutdown = FALSE;

// vStart overwrites this mask with the model's own and vResetState clears it, so a test has to
// call this after either of them.
void vSetSupportedBeamsForTests(U32 u32Beams) { s_u32SupportedBeams = u32Beams; }

// Restores the task's variables without touching the database. The supported beams go back to
// zero, so vStart or vSetSupportedBeamsForTests has to follow before a beam selection means
// anything.
void vResetState(void)
{
    s_tProcess.Calls = REAL_CALLS;
    s_tProcess.bSonarEnabled = TRUE;
    s_tProcess.u32SystemState = 0;
    s_u32PlaybackMode = PLAYBACK_MODE_STOP;
    s_tProcess.bRecordSonarActive = FALSE;
    s_tProcess.bPrepareForPlayback = FALSE;
    s_tProcess.bReverseScroll = FALSE;
    s_tProcess.u32RefillAccumulatorBeams = 0;
    s_tProcess.u32MSSState = 0;
    s_tProcess.u32MSSSweepState = 0;
    // SSF4 is a start value that vSideViewFrequency accepts without asking for a beam bit.
    s_tProcess.fcidSideViewFreq = FCID("SSF4");
    s_tProcess.u32BeamSelected = 1;
    s_CurrentView = -2;
    s_tProcess.db_u32WaterType = WATER_FRESH;
    s_tProcess.db_u32FishSensitivity = 5;
    s_tProcess.db_fDepthAlarm = 0.0f;
    // These four cut-offs repeat the defaults that vRegisterDatabaseItems writes for SSN5, SSN8,
    // SSN2 and SSN4; change both places together.
    s_tProcess.u8FishIDCutOffThreshold50kHz = 80;
    s_tProcess.u8FishIDCutOffThreshold83kHz = 100;
    s_tProcess.u8FishIDCutOffThreshold200kHz = 160;
    s_tProcess.u8FishIDCutOffThreshold455kHz = 255;
    s_tProcess.bExpAverageSelect = TRUE;
    s_tProcess.u32ExpAverageFactor = 3;
    s_tProcess.bSelectTvgView = TRUE;
    s_tProcess.bJiggingModeOn = FALSE;
    s_tProcess.u32DigitalDepthSource = 0;
    s_tProcess.u32SideScanFilter = 0;
    s_tProcess.bTerrainMode = FALSE;
    s_u32SonarNetworkElementSelect = 0;
    s_tProcess.fLowerDepth = 0.0f;
    s_tProcess.fCurrentDepth = 0.0f;
    s_u32SupportedBeams = 0;
    s_bShutdown = FALSE;
    vResetPacing();
    vResetDepthState();
    vResetDisplayState();
    vResetPingState();
}

} // namespace t_n_process

using namespace t_n_process;

namespace {

constexpr const char* SOURCE = "t_n_process";

// With this transducer the 455 kHz beam counts as part of the 2D source in bCheckAddColumns,
// otherwise as Flankview.
constexpr U32 TRANSDUCER_455_DOWN = 15;
constexpr U32 BEAM_BIT_800KHZ = 1u << 11;
constexpr U32 BEAM_BIT_262KHZ = 1u << 12;
constexpr U32 LF_BEAM_BITS = 0x6;   // bits 1 and 2
constexpr U32 HF455_BEAM_BIT = 0x8; // bit 3
constexpr U32 REFILL_PINGS = 6;

// ---- Column pacing state ----

U32 s_u32ChartSpeed = 0;
// Pings of each beam since its column total was last whole. Together with su32ColumnCnt it holds
// the fraction of a column still owed.
U32 su32PingCnt[ACCUMULATOR_BEAMS] = {};
// Columns already issued for the pings counted in su32PingCnt.
U32 su32ColumnCnt[ACCUMULATOR_BEAMS] = {};
// Beams seen in the first of two successive ping cycles; bBeamSeq2 holds those of the second, and
// vAddNewColumns compares the two.
BOOLEAN bBeamSeq1[ACCUMULATOR_BEAMS] = {};
BOOLEAN bBeamSeq2[ACCUMULATOR_BEAMS] = {};
// 0 while the first cycle is collected, 1 during the second; reaching 2 triggers the comparison
// and starts over.
U8 u8SequenceCnt = 0;
U8 u8LastBeam = 0;
// Until one ping has been paced, u8LastBeam holds no real beam and must not be taken for the end
// of a cycle.
BOOLEAN bFirst = TRUE;

// ---- Texts ----

const char* s_acDepthAlarm[DB_NUM_LANGUAGES] = {"Depth Alarm"};
const char* s_acDepthOffset[DB_NUM_LANGUAGES] = {"Depth Offset"};
const char* s_acWaterType[DB_NUM_LANGUAGES] = {"Water Type"};
const char* s_acBeamWidth[DB_NUM_LANGUAGES] = {"Keelview Beam Width"};
const char* s_acFishSensitivity[DB_NUM_LANGUAGES] = {"Fish ID Sensitivity"};
const char* s_acDepth[DB_NUM_LANGUAGES] = {"Depth"};

// ---- Helpers ----

U32 u32Key(FOURCHARID fcid, U32 u32Absent)
{
    // The result of the fetch is not checked: the preset value is what the caller gets when the
    // fetch writes nothing.
    U32 u32 = u32Absent;
    H_DATABASE_bFetchU32(fcid, &u32, nullptr, nullptr);
    return u32;
}

// Changes of a followed key arrive as CMD_ID_NEW_DATA mails and end in vHandleNewData, so a key
// takes effect there through its own case.
void vFollow(FOURCHARID fcid) { H_DATABASE_bRegisterForDataWithConditions(fcid, PROCESS_MAILBOX, TRUE, FALSE, FALSE); }

void vDefaultU32(FOURCHARID fcid, U32 u32Value, U32 u32Priority, DATA_TYPE type = D_UNKNOWN,
                 const char* (*pText)[DB_NUM_LANGUAGES] = nullptr)
{
    H_DATABASE_bUpdateEverythingU32(fcid, u32Value, u32Priority, type, pText, DB_TIMEOUT_NEVER);
}

void vDefaultFloat(FOURCHARID fcid, float fValue, U32 u32Priority, const char* (*pText)[DB_NUM_LANGUAGES] = nullptr)
{
    H_DATABASE_bUpdateEverythingFloat(fcid, fValue, u32Priority, D_DEPTH, pText, DB_TIMEOUT_NEVER);
}

void vDefaultBoolean(FOURCHARID fcid, BOOLEAN bValue, U32 u32Priority)
{
    H_DATABASE_bUpdateEverythingBoolean(fcid, bValue, u32Priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void vReturnDescriptor(PING_DESCRIPTOR* pDescriptor)
{
    // The queue carries the pointer itself, hence the address of the local variable. A descriptor
    // that cannot be queued would be lost to the ping task for good, so failure resets the unit.
    if (L_QUEUE_Put(Q_PING, &pDescriptor) != 0) {
        ERROR_error(SOURCE, __LINE__, "Couldn't return descriptor to queue");
        U_RESET_vReset(FALSE, FALSE);
    }
}

// "CSRE": a recording opens or closes.
void vRecordChange(U32 u32Value)
{
    if (u32Value != 0) {
        if (T_MMC_bOpenSonarMMCFiles()) {
            s_tProcess.bRecordSonarActive = TRUE;
        } else {
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
            // Puts the key back to 0 because no file is open. Should that change come back as a
            // mail, it closes nothing, since bRecordSonarActive was not set by the failed opening.
            H_DATABASE_bUpdateValueU32(FCID("CSRE"), 0, P_NORMAL);
            T_MMC_vDrawErrorMessage();
        }
    } else if (s_tProcess.bRecordSonarActive) {
        // Reached only with a recording active, so a 0 that arrives at start or twice in a row
        // closes nothing.
        T_MMC_vCloseSonarMMCFiles(FALSE);
        s_tProcess.bRecordSonarActive = FALSE;
    }
}

// "YSSV": a selection the 2D transducer cannot ping falls back to 200 kHz.
void vBeamSelection(U32 u32Selection)
{
    // Folds 3 and anything above 4 into 4 before the checks below, so 7 is treated like 4 and can
    // still fall back to 1.
    if (u32Selection == 3 || u32Selection > 4)
        u32Selection = 4;
    const U8 u8Transducer = (U8)u32Key(FCID("YST1"), 0);
    // A beam has to be offered both by the connected transducer and by the model to count.
    const U32 u32Beams = S_TRANSDUCER_u32GetBeamsForTransducerAndSource(u8Transducer, SONAR_SOURCE_2D) &
                         s_u32SupportedBeams;
    // Selections 0 and 4 need at least one of the two low-frequency bits, selection 2 needs the
    // 455 kHz bit. With beams 0x8, selection 4 becomes 1 and 2 stays; with 0x6 it is the other way
    // round.
    if (((u32Beams & LF_BEAM_BITS) == 0 && (u32Selection == 0 || u32Selection == 4)) ||
        ((u32Beams & HF455_BEAM_BIT) == 0 && u32Selection == 2))
        u32Selection = 1;
    s_tProcess.u32BeamSelected = u32Selection;
    // Selection 0 presets the valid counts to 0 for high and 6 for low frequency; the other
    // selections leave the counts as they were.
    if (u32Selection == 0) {
        s_tProcess.BeamDepthHistory.u32HFBeamValidCnt = 0;
        s_tProcess.BeamDepthHistory.u32LFBeamValidCnt = 6;
    }
}

void vSideViewFrequency(FOURCHARID fcid)
{
    // Only SSF3 and SSF5 depend on a model's beam bit. A refused frequency returns early, so the
    // one in use before stays selected.
    if ((fcid == FCID("SSF3") && (s_u32SupportedBeams & BEAM_BIT_262KHZ) == 0) ||
        (fcid == FCID("SSF5") && (s_u32SupportedBeams & BEAM_BIT_800KHZ) == 0)) {
        log_me("[%d]%s: imaging frequency %08x not supported\n", __LINE__, __func__, (unsigned)fcid);
        return;
    }
    s_tProcess.fcidSideViewFreq = fcid;
    log_me("[%d]%s: imaging frequency %08x\n", __LINE__, __func__, (unsigned)fcid);
}

void vBlankScroll(BEAM Beam)
{
    // The accumulator is emptied first so that the columns added next carry no samples of an
    // earlier ping. The blank ping still goes through the normal pacing and counts like a real
    // one.
    vClearAccumulator(Beam);
    if (bCheckAddColumns(Beam, 5, s_tProcess.Calls.pfnCurrentTransducer(1)))
        vAddNewColumns(Beam, 0);
}

} // namespace

// ---- Keys ----

void t_n_process::vRegisterDatabaseItems(BOOLEAN bForceFactoryDefaults)
{
    // The start passes FALSE and writes at the default-setting priority; CMD_ID_RESET_POS passes
    // TRUE and writes the same values at normal priority.
    const U32 u32Priority = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    U32 u32 = 0;
    // The playback mode is read once here and not followed; later changes come through
    // CMD_ID_NEW_PLAYBACK_STATE.
    if (H_DATABASE_bFetchU32(FCID("CPSP"), &u32, nullptr, nullptr))
        s_u32PlaybackMode = u32;
    vFollow(FCID("CSRE"));
    // Fetched directly as well as followed, so the state is already right before the first mail is
    // handled.
    if (H_DATABASE_bFetchU32(FCID("CCST"), &u32, nullptr, nullptr))
        s_tProcess.u32SystemState = u32;
    vFollow(FCID("CCST"));

    // Both keys of the pair get the default, but this task follows only YSDA.
    for (FOURCHARID fcid : {FCID("SSDA"), FCID("YSDA")})
        vDefaultFloat(fcid, 0.0f, u32Priority, &s_acDepthAlarm);
    vFollow(FCID("YSDA"));
    vDefaultU32(FCID("SSCL"), 5, u32Priority);
    for (FOURCHARID fcid : {FCID("SSNF"), FCID("YSNF")})
        vDefaultU32(fcid, 25, u32Priority);
    for (FOURCHARID fcid : {FCID("SSNU"), FCID("YSNU")})
        vDefaultU32(fcid, 75, u32Priority);
    vDefaultU32(FCID("SSSL"), 0, u32Priority);
    vFollow(FCID("SSSL"));
    for (FOURCHARID fcid : {FCID("SDPO"), FCID("YDPO")})
        vDefaultFloat(fcid, 0.0f, u32Priority, &s_acDepthOffset);
    vDefaultU32(FCID("SSZC"), 0, u32Priority);
    for (FOURCHARID fcid : {FCID("SSWA"), FCID("YSWA")})
        vDefaultU32(fcid, WATER_FRESH, u32Priority, D_UNKNOWN, &s_acWaterType);
    vFollow(FCID("YSWA"));
    vDefaultU32(FCID("SDBW"), 2, u32Priority, D_UNKNOWN, &s_acBeamWidth);
    vFollow(FCID("SDBW"));
    for (FOURCHARID fcid : {FCID("SSFS"), FCID("YSFS")})
        vDefaultU32(fcid, 5, u32Priority, D_UNKNOWN, &s_acFishSensitivity);
    vFollow(FCID("YSFS"));
    // Keeps each cut-off key beside its default so that the loop writes and follows it in one go.
    const struct {
        FOURCHARID fcid;
        U32 u32Default;
    } aCutOffs[] = {{FCID("SSN8"), 100}, {FCID("SSN5"), 80}, {FCID("SSN2"), 160}, {FCID("SSN4"), 255}};
    for (const auto& c : aCutOffs) {
        vDefaultU32(c.fcid, c.u32Default, u32Priority);
        vFollow(c.fcid);
    }
    vDefaultU32(FCID("CSRB"), 255, P_UNOWNED);
    vDefaultU32(FCID("BDEP"), FCID("IDEP"), P_NORMAL, D_FCID, &s_acDepth);
    H_DATABASE_bUpdateEverythingS32(FCID("SSDB"), 1637, u32Priority, D_SIGNED32, nullptr, DB_TIMEOUT_NEVER);
    vDefaultFloat(FCID("SSSD"), (float)dConvertToInternal(1.0, D_DEPTH, U_FEET), u32Priority);
    H_DATABASE_bUpdateEverythingS32(FCID("SSMB"), 3, u32Priority, D_SIGNED32, nullptr, DB_TIMEOUT_NEVER);
    vDefaultU32(FCID("TSNR"), PROCESS_MAILBOX, P_NORMAL, D_MAILBOX);
    vFollow(FCID("ISEN"));

    // The alternative gain view is off where pings are synthesised.
    const U32 u32State = u32Key(FCID("CCST"), 0);
    const BOOLEAN bTvgView = (u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE) ? FALSE : TRUE;
    for (FOURCHARID fcid : {FCID("STVG"), FCID("YTVG")})
        vDefaultBoolean(fcid, bTvgView, u32Priority);
    // Set directly too, so the choice holds until a YTVG mail brings another value.
    s_tProcess.bSelectTvgView = bTvgView;
    vFollow(FCID("YTVG"));
    vDefaultBoolean(FCID("SEAS"), TRUE, u32Priority);
    // Set ahead of the first SEAS mail: a TRUE arriving then is no change, and the averages
    // initialised just below are not started again.
    s_tProcess.bExpAverageSelect = TRUE;
    vFollow(FCID("SEAS"));
    vDefaultU32(FCID("SEAF"), 3, u32Priority);
    S_FILTER_vInitExponentialAverageData();
    vFollow(FCID("SEAF"));
    vFollow(FCID("SITM"));
    vDefaultBoolean(FCID("SJIG"), FALSE, u32Priority);
    BOOLEAN bJigging = FALSE;
    // Takes over the value the database now holds, which need not be the default offered above.
    if (H_DATABASE_bFetchBoolean(FCID("SJIG"), &bJigging, nullptr, nullptr))
        s_tProcess.bJiggingModeOn = bJigging ? TRUE : FALSE;
    vFollow(FCID("SJIG"));
    vFollow(FCID("YJIG"));
    vDefaultU32(FCID("SDDS"), 0, u32Priority);
    s_tProcess.u32DigitalDepthSource = u32Key(FCID("SDDS"), 0);
    vFollow(FCID("SDDS"));
    for (FOURCHARID fcid : {FCID("YSSV"), FCID("YSSF"), FCID("YSLD"), FCID("CVEW"), FCID("ENPM"), FCID("YMSS"),
                            FCID("YSPL")})
        vFollow(fcid);

    // Has to stay last, because it asks for the current values of the items registered by then.
    // The resulting mails wait in the mailbox until the mail loop runs, after vStart has finished.
    H_DATABASE_vSendMailboxAllRegisteredItems(PROCESS_MAILBOX);
}

void t_n_process::vHandleNewData(FOURCHARID fcid, DB_DATA_TYPE value)
{
    // The value is a union and most keys use this member; YSDA and YSLD read fVal instead.
    const U32 u32 = value.u32Val;
    switch (fcid) {
    case FCID("YSPL"): s_tProcess.u32MSSSweepState = u32; break;
    case FCID("YSWA"): s_tProcess.db_u32WaterType = u32; break;
    // The cut-offs are bytes, so a value above 255 keeps its low eight bits only: 256 would become
    // 0.
    case FCID("SSN5"): s_tProcess.u8FishIDCutOffThreshold50kHz = (U8)u32; break;
    case FCID("SSN2"): s_tProcess.u8FishIDCutOffThreshold200kHz = (U8)u32; break;
    case FCID("SSN4"): s_tProcess.u8FishIDCutOffThreshold455kHz = (U8)u32; break;
    case FCID("SSN8"): s_tProcess.u8FishIDCutOffThreshold83kHz = (U8)u32; break;
    case FCID("YSDA"): s_tProcess.db_fDepthAlarm = value.fVal; break;
    case FCID("SEAF"): s_tProcess.u32ExpAverageFactor = u32; break;
    case FCID("YSLD"): s_tProcess.fLowerDepth = value.fVal; break;
    case FCID("CSRE"): vRecordChange(u32); break;
    case FCID("YJIG"):
        // Only the low byte decides here and for YTVG and SEAS, whereas SITM tests the whole word.
        s_tProcess.bJiggingModeOn = (U8)u32 ? TRUE : FALSE;
        log_me("[%d]%s: s_bJiggingModeOn = %d\n", __LINE__, __func__, (int)s_tProcess.bJiggingModeOn.load());
        break;
    case FCID("YTVG"): s_tProcess.bSelectTvgView = (U8)u32 ? TRUE : FALSE; break;
    // The value of this key is itself a key name such as SSF4, which is why it is passed on as a
    // FOURCHARID.
    case FCID("YSSF"): vSideViewFrequency(u32); break;
    case FCID("SDDS"): s_tProcess.u32DigitalDepthSource = u32; break;
    case FCID("SITM"): s_tProcess.bTerrainMode = u32 != 0 ? TRUE : FALSE; break;
    case FCID("SSSL"): s_tProcess.u32SideScanFilter = u32; break;
    case FCID("ENPM"): s_u32SonarNetworkElementSelect = u32; break;
    case FCID("ISEN"):
        if (u32 == 0) {
            s_tProcess.bSonarEnabled = FALSE;
            // Removes the published depth, so that no old reading stays on show once the sonar is
            // off.
            H_DATABASE_vDeleteEntry(FCID("IDEP"));
        } else {
            s_tProcess.bSonarEnabled = TRUE;
        }
        break;
    case FCID("SEAS"): {
        // The averages are restarted only on a change from off to on; otherwise data from before
        // the pause would blend into the new pings, or a repeated TRUE would throw away a running
        // average.
        const BOOLEAN bWas = s_tProcess.bExpAverageSelect;
        s_tProcess.bExpAverageSelect = (U8)u32 ? TRUE : FALSE;
        if (s_tProcess.bExpAverageSelect && !bWas)
            S_FILTER_vInitExponentialAverageData();
        break;
    }
    case FCID("YMSS"):
    case FCID("MSSS"):
        s_tProcess.u32MSSState = u32;
        log_me("[%d]%s: 360 state %u\n", __LINE__, __func__, (unsigned)u32);
        break;
    case FCID("YSFS"): s_tProcess.db_u32FishSensitivity = u32; break;
    case FCID("YSSV"): vBeamSelection(u32); break;
    case FCID("CVEW"): s_CurrentView = (S32)u32; break;
    case FCID("CCST"):
        s_tProcess.u32SystemState = u32;
        // Entering playback raises this request; leaving it does not withdraw the request here.
        if (u32 == STATE_PLAYBACK)
            s_tProcess.bPrepareForPlayback = TRUE;
        break;
    default: break;
    }
}

// ---- Mails ----

void t_n_process::vHandleMail(GENERIC_MESSAGE* pMail)
{
    if (s_bShutdown) {
        // The descriptor pointer lies inside the mail, so it has to be read and queued before the
        // mail is released below.
        if (pMail->Cmd == CMD_ID_SONAR_PROCESS_PING && ((PING_MESSAGE*)pMail)->pReturnDescriptor != nullptr)
            vReturnDescriptor(((PING_MESSAGE*)pMail)->pReturnDescriptor);
        H_MEMORY_vDumpMail(&pMail->msghdr);
        return;
    }
    switch (pMail->Cmd) {
    case CMD_ID_SHUTDOWN:
        // An open recording is closed now, because once the flag is set no later CSRE mail is
        // looked at.
        if (s_tProcess.bRecordSonarActive) {
            T_MMC_vCloseSonarMMCFiles(FALSE);
            s_tProcess.bRecordSonarActive = FALSE;
        }
        s_bShutdown = TRUE;
        break;
    case CMD_ID_NEW_DATA: {
        const MESSAGE_NEW_DATA* pNew = (const MESSAGE_NEW_DATA*)pMail;
        vHandleNewData(pNew->FourCharId, pNew->dbValue);
        break;
    }
    case CMD_ID_RESET_POS:
        vRegisterDatabaseItems(TRUE);
        break;
    case CMD_ID_SONAR_PROCESS_PING:
        // A ping mail without a descriptor is dropped. While running, this function does not queue
        // the descriptor itself but leaves it to vProcessPing.
        if (((PING_MESSAGE*)pMail)->pReturnDescriptor != nullptr)
            vProcessPing(((PING_MESSAGE*)pMail)->pReturnDescriptor);
        break;
    case CMD_ID_BLANK_SCROLL_PING:
        vBlankScroll(((MSG_BLANK_SCROLL_PING*)pMail)->Beam);
        break;
    case CMD_ID_NEW_PLAYBACK_STATE:
        T_N_PROCESS_vSetPlaybackMode(((MSG_NEW_PLAYBACK_STATE*)pMail)->u32NewPlaybackState);
        break;
    default:
        break;
    }
    // Each mail is released exactly once, here or in the shut-down branch, so a handler must not
    // keep a pointer into it.
    H_MEMORY_vDumpMail(&pMail->msghdr);
}

// ---- Columns ----

BOOLEAN t_n_process::bCheckAddColumns(BEAM Beam, U8, U8)
{
    // Both values are read once, so a change by another task cannot split one decision between old
    // and new settings.
    const BOOLEAN bEnabled = s_tProcess.bSonarEnabled.load();
    const U32 u32Network = s_u32SonarNetworkElementSelect.load();
    // These beams belong to the 2D source. They need a transducer in YST1 and either the local
    // sonar enabled or the 2D bit of the network elements.
    if (Beam == CH_BEAM_LF || Beam == CH_BEAM_200KHZ ||
        (Beam == CH_BEAM_455KHZ && s_tProcess.Calls.pfnCurrentTransducer(0) == TRANSDUCER_455_DOWN)) {
        if (u32Key(FCID("YST1"), 0) == 0)
            return FALSE;
        return bEnabled || S_TRANSDUCER_u32GetElementBit(u32Network, SONAR_SOURCE_2D) ? TRUE : FALSE;
    }
    // A failed Keelview test does not end the matter: an imaging beam goes on to the Flankview
    // test. With YST2 at 0, YST3 set and the sonar enabled, the answer is still TRUE.
    if (Beam == CH_BEAM_IMAGING && u32Key(FCID("YST2"), 0) != 0 &&
        (bEnabled || S_TRANSDUCER_u32GetElementBit(u32Network, SONAR_SOURCE_KV)))
        return TRUE;
    if (Beam == CH_BEAM_455KHZ || Beam == CH_BEAM_IMAGING) {
        if (u32Key(FCID("YST3"), 0) == 0)
            return FALSE;
        return bEnabled || S_TRANSDUCER_u32GetElementBit(u32Network, SONAR_SOURCE_FV) ? TRUE : FALSE;
    }
    return FALSE;
}

void t_n_process::vResetPacing(void)
{
    s_u32ChartSpeed = 0;
    memset(su32PingCnt, 0, sizeof su32PingCnt);
    memset(su32ColumnCnt, 0, sizeof su32ColumnCnt);
    memset(bBeamSeq1, 0, sizeof bBeamSeq1);
    memset(bBeamSeq2, 0, sizeof bBeamSeq2);
    u8SequenceCnt = 0;
    u8LastBeam = 0;
    bFirst = TRUE;
}

void t_n_process::vAddNewColumns(BEAM Beam, U8 u8Transducer)
{
    if (Beam >= ACCUMULATOR_BEAMS)
        return;
    // A missing speed key reads as 0, which makes each ping worth no columns.
    U32 u32Speed = u32Key(FCID("SSSP"), 0);
    // Fast playback scrolls faster in either direction. The depth doubling below multiplies on
    // top, so speed 5 at four times and a depth of 60 gives 40, or 8 columns per ping.
    if (s_tProcess.u32SystemState == STATE_PLAYBACK) {
        const U32 u32Mode = s_u32PlaybackMode;
        if (u32Mode == PLAYBACK_MODE_4XREVERSE || u32Mode == PLAYBACK_MODE_4XFORWARD)
            u32Speed *= 4;
        else if (u32Mode == PLAYBACK_MODE_2XREVERSE || u32Mode == PLAYBACK_MODE_2XFORWARD)
            u32Speed *= 2;
    }
    if (s_tProcess.fCurrentDepth > 50.0f)
        u32Speed *= 2;
    // The counts are only meaningful for the speed they were gathered at, so a change, including
    // one from crossing the depth limit, restarts all beams.
    if (u32Speed != s_u32ChartSpeed) {
        memset(su32PingCnt, 0, sizeof su32PingCnt);
        memset(su32ColumnCnt, 0, sizeof su32ColumnCnt);
        s_u32ChartSpeed = u32Speed;
    }

    // A ping is worth speed / 5 columns; the fraction carries over until
    // the total is whole again.
    ++su32PingCnt[Beam];
    // At speed 3 the totals of five pings are 3, 6, 9, 12 and 15, worth 0.6, 1.2, 1.8, 2.4 and 3
    // columns. Less those already issued, that gives 0, 1, 0, 1 and 1 columns, and then both
    // counts restart.
    const U32 u32Total = su32PingCnt[Beam] * u32Speed;
    const S32 n = (S32)(float)((double)(float)u32Total * 0.2 - (double)su32ColumnCnt[Beam]);
    if (n > 0) {
        if (u32Total % 5 == 0) {
            su32PingCnt[Beam] = 0;
            su32ColumnCnt[Beam] = 0;
        } else {
            su32ColumnCnt[Beam] += (U32)n;
        }
        s_tProcess.Calls.pfnAddColumns((U32)n, Beam, u8Transducer);
    }

    // A beam pinged only every other cycle keeps scrolling with the others.
    if (s_tProcess.bJiggingModeOn)
        return;
    // Beams are expected in rising order within a cycle, so a lower number than the last marks a
    // new cycle. The same beam pinged repeatedly never advances the count.
    if (Beam < u8LastBeam && !bFirst)
        ++u8SequenceCnt;
    if (u8SequenceCnt == 0) {
        bBeamSeq1[Beam] = TRUE;
    } else if (u8SequenceCnt == 1) {
        bBeamSeq2[Beam] = TRUE;
    } else {
        // For the pings 0, 1, 2, 0, 1, 0 the last one starts the third cycle. Beam 2 was seen in
        // just one of the two before, so it gets the n columns of the current ping too; with n at
        // 0 it gets none.
        for (BEAM b = 0; b < ACCUMULATOR_BEAMS; ++b)
            if (bBeamSeq1[b] != bBeamSeq2[b] && n > 0)
                s_tProcess.Calls.pfnAddColumns((U32)n, b, u8Transducer);
        memset(bBeamSeq1, 0, sizeof bBeamSeq1);
        memset(bBeamSeq2, 0, sizeof bBeamSeq2);
        u8SequenceCnt = 0;
        // The current ping already belongs to the next pair of cycles.
        bBeamSeq1[Beam] = TRUE;
    }
    u8LastBeam = Beam;
    bFirst = FALSE;
}

void t_n_process::vPushColumns(U32 u32NumColumns, BEAM Beam, U8 u8Transducer)
{
    if (Beam >= ACCUMULATOR_BEAMS)
        return;
    ACCUMULATOR_VIEW View;
    ACCUMULATOR_READING Reading = {};
    // The view is opened, read by the history within the call, and then settled from what Reading
    // reports. Reading starts out zeroed, so a history that reads nothing consumes nothing.
    vOpenView(Beam, &View);
    g_sProcessHistoryCalls.pfnAddColumns(u32NumColumns, Beam, u8Transducer, &View, &Reading);
    vSettleAccumulator(&View, &Reading);
}

// ---- Playback ----

void T_N_PROCESS_vSetPlaybackMode(U32 u32NewMode)
{
    // A repeated mode must not seek the file or refill the accumulators a second time.
    if (u32NewMode == s_u32PlaybackMode)
        return;
    if (s_tProcess.u32SystemState == STATE_PLAYBACK) {
        const BOOLEAN bReverse = T_N_PING_bReverseScrollForMode(u32NewMode, s_tProcess.bReverseScroll);
        const bool bChanged = (bReverse != FALSE) != (s_tProcess.bReverseScroll != FALSE);
        s_tProcess.bReverseScroll = bReverse;
        // Coming out of the end fill, the history is told the direction even if it has not
        // changed, and there is no seek or refill.
        if (s_u32PlaybackMode == PLAYBACK_MODE_END_FILL) {
            g_sProcessHistoryCalls.pfnSetReverseScroll(bReverse, FALSE);
        } else if (bChanged) {
            if (u32NewMode == PLAYBACK_MODE_END_FILL) {
                g_sProcessHistoryCalls.pfnSetReverseScroll(bReverse, TRUE);
            } else {
                // The order matters: the time stamps are looked up while the history still scrolls
                // the old way, the file is moved to those pings, and only then is the history
                // turned round.
                U32 au32Stamps[ACCUMULATOR_BEAMS] = {};
                g_sProcessHistoryCalls.pfnLookupColumnPingTimeStamps(bReverse, au32Stamps);
                T_MMC_vSeekPingsInPlaybackFile(au32Stamps);
                g_sProcessHistoryCalls.pfnSetReverseScroll(bReverse, FALSE);
            }
            // Set for each change of direction except one on leaving the end fill.
            s_tProcess.u32RefillAccumulatorBeams = REFILL_PINGS;
        }
    } else if (s_tProcess.bReverseScroll) {
        // Outside playback the display scrolls forward, so a reverse direction left over from
        // playback is undone here.
        s_tProcess.bReverseScroll = FALSE;
        g_sProcessHistoryCalls.pfnSetReverseScroll(FALSE, FALSE);
    }
    // Stored last, because the branches above still compare with the old mode.
    s_u32PlaybackMode = u32NewMode;
}

// ---- Start and the mail loop ----

void t_n_process::vStart(void)
{
    vResetPacing();
    s_bShutdown = FALSE;
    // Queues the first key mails before the supported beams are known; that works because nothing
    // handles mail until vStart has returned.
    vRegisterDatabaseItems(FALSE);
    vInitializeAccumulators();
    S_DEPTHALARM_vInitDepthAlarms();
    s_u32SupportedBeams = S_TRANSDUCER_u32GetBeamsSupportedByModel();
    vResetBeamDepthHistory();
}

void T_N_PROCESS_vMain(void)
{
    // Runs before the wait, so the mailbox number is already published while the task is held back
    // for the history.
    vStart();
    L_SEMA_Wait(SEMA_PROCESS_WAIT_HISTORY);
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_PROCESS);
        // One wake-up empties the whole mailbox. A signal left over from a mail already taken
        // merely finds it empty and waits again.
        while (MSGHEADER* pMail = L_MBOX_Receive(PROCESS_MAILBOX))
            vHandleMail((GENERIC_MESSAGE*)pMail);
    }
}
