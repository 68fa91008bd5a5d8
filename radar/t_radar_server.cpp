// Task 59, the radar server (see the header).
#include "radar/t_radar_server.h"

#include "gmsg/u_networkdest.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet.h"
#include "network/t_slp_client.h"
#include "radar/t_radar_data_msg.h"
#include "radar/t_radar_view.h"
#include "radar/u_radar_server.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs the radar server task: it commands the scanner, keeps the radar state and settings in the
// single global g, and passes both on to registered client stations. T_RADAR_SERVER_vMain
// initialises, then waits on semaphores and hands mails and timer expiries to their handlers.
// Changed settings arrive as database mails, go to the scanner and then to the clients; a client's
// request is written to the database or turned into a toggle call first. Scanner datagrams drive
// the state machine, and image packets are multicast to clients and mailed to the radar data task
// while a radar view is up. Mastership is checked again on the network timer.
constexpr const char* SOURCE_NAME = "./Working/SOURCE/t_radar_server.c";
constexpr SEMA SEMA_INFO_REFRESH = 113;
constexpr SEMA SEMA_GOOD_KEY = 102;
constexpr U32 VIEW_RADAR = 65;
constexpr U32 VIEW_RADAR_CHART = 66;
// A first sweep is read from 16 bits, so it can't equal this value and the first packet passes the
// repeat check in vProcessRawData.
constexpr U32 NO_SWEEP = 0xFFFFFFFFu;
// vProcessRawData divides 4096 by the sweep count. This limit keeps the resulting step at 1 or
// more, where 4097 sweeps would give 0.
constexpr U32 MAX_SWEEPS_PER_REVOLUTION = 4096;

// ---- The task's variables ----

struct Settings {
    // Indexes au32Gain and au32STC, so it must stay below RADAR_RANGE_COUNT. Loading and range
    // changes both clamp it to u32MaxRangeIdx.
    U32 u32RangeIdx = 0;
    float fRangeInNM = 0.125f;
    U32 u32Gain = 50;
    U32 u32STC = 0;
    U32 u32FTC = 0;
    U32 u32IR = 0;
    U32 u32TriggerDelay = 0;
    U32 u32MainBang = 0;
    U32 u32HeadingAdj = 0;
    U32 u32CoarseTune = 0;
    U32 u32FineTune = 0;
    U32 u32SectorStart = 0;
    U32 u32SectorEnd = 0;
    // Marks a bound that has arrived but has not yet been sent. vSectorBoundSet waits for both
    // marks and then clears them together.
    bool bSectorStartSet = false;
    bool bSectorEndSet = false;
    float fParkDegree = 0.0f;
    // fParkDegree converted to 1024ths of a turn; set again whenever the angle is loaded or
    // changed.
    U32 u32ParkPosition = 0;
    U32 u32ModelCode = 0;
    // Largest index the current model allows. It is worked out again whenever a model code is
    // loaded or reported.
    U32 u32MaxRangeIdx = RADAR_RANGE_COUNT - 1;
    // Gain remembered per range. The entry for the current range follows each gain change, and a
    // range change brings the stored entry back.
    U32 au32Gain[RADAR_RANGE_COUNT] = {};
    U32 au32STC[RADAR_RANGE_COUNT] = {};
};

// T_RADAR_SERVER_vResetState assigns a fresh State, so these initial values are also the values
// after a reset. The file and the client list are owned here and have to be released before such
// an assignment.
struct State {
    RADAR_STATE eState = RADAR_STATE_NOT_PRESENT;
    bool bTransmissionOn = false;
    // True during the on part of the timed cycle and false during the pause; vOnTimedTimer flips
    // it at each expiry. It is also the value clients receive for the timed transmission key.
    bool bTimedPhase = false;
    // Seconds, like the pause below. vArmTimedTimer multiplies by 1000.
    U32 u32TimedOn = 30;
    U32 u32TimedPause = 30;
    Settings s;
    U32 u32SystemState = 0;
    bool bSimulation = false;
    // Owned here. Opened when the simulation starts, and closed on a read error or a state reset;
    // null means there is nothing to play.
    FILE* pPlayback = nullptr;
    // Destination list of client stations. Null until the network is set up or a first
    // registration arrives, and readers take null as no clients. Each entry carries a handle into
    // s_clientRecords.
    void* pvClients = nullptr;
    U32 u32Group = 0;
    U32 u32View = 0;
    // False until the scanner is first heard and again after it has been declared lost, which
    // keeps the silence check idle in both cases.
    bool bResponded = false;
    U64 u64LastResponse = 0;
    bool bAutoTuning = false;
    U64 u64AutoTuneStart = 0;
    // First sweep of the last packet mailed to the data task, so that a repeat is not mailed
    // again.
    U32 u32LastSweep = NO_SWEEP;
    U8 au8ScannerIp[4] = {};
    U8 au8ScannerMask[4] = {};
    U32 u32SystemErrors = 0;
    U32 u32ImageErrors = 0;
    // Starts true because T_RADAR_SERVER_bHandleMail discards every mail on a unit that is not the
    // master. With false, the run-system mail that starts the mastership checks would be lost.
    bool bMaster = true;
    // Set once the UDP mailbox is registered, after which no further set-up is tried. A failed
    // set-up leaves it false, so the next network tick tries again.
    bool bRegistered = false;
    // True until the start-up work of a mastership period is done. Losing mastership sets it
    // again, so settings are reloaded and timers restarted on return.
    bool bFirstTime = true;
    bool bRun = false;
    // Set at the end of initialisation. Scanner messages arriving on the UDP mailbox before that
    // are skipped.
    bool bTaskRunning = false;
    U32 u32Dropped = 0;
};

State g;

// A null p means the timer is not allocated, which the start and cancel functions use as their
// running flag.
struct Timer {
    SEMA sema;
    TIMER_INFO* p;
};
// T_RADAR_SERVER_vStartTimer ignores a semaphore that has no entry here, so a new timer needs a
// row as well as a place in the wait list and in T_RADAR_SERVER_vOnTimer.
Timer s_aTimers[] = {{SEMA_TIMER_RADAR_TIMED_XMIT, nullptr},
                     {SEMA_TIMER_RADAR_WARMUP, nullptr},
                     {SEMA_TIMER_RADAR_HEARTBEAT, nullptr},
                     {SEMA_TIMER_RADAR_PLAYBACK, nullptr},
                     {SEMA_TIMER_RADAR_SERVER_NETWORK, nullptr}};

// ---- The real calls ----

BOOLEAN bRealIsMaster(U32* pu32Address)
{
    return T_SLP_CLIENT_bIsRadarMaster(pu32Address);
}

void vRealGroup(U32* pu32Group)
{
    T_ETHERNET_vGetMulticastIpAddress(RADAR_SOURCE_KIND, pu32Group);
}

BOOLEAN bRealSendSetting(const GMSG_ADDRESS* pTo, RADAR_SETTING_CHANGE* pChange)
{
    return U_GMSG_bSendMsgNoReply(RADAR_SERVER_TCP_MBOX, pTo, GMSG_ID_RADAR_SETTING_CHANGE, &DT_RADAR_SETTING_CHANGE,
                                  pChange, 0);
}

// Sends a raw block instead of a described structure. A successful send takes over the block;
// vMulticast frees it only when this returns FALSE.
BOOLEAN bRealMulticast(U32 u32Group, U8* pu8Block, U32 u32Length)
{
    GMSG_ADDRESS to;
    GMSG_vMakeSocketAddress(&to, u32Group, RADAR_IMAGE_STREAM_PORT);
    GMSG_ALT_TRANSPORT alt{TRUE, u32Length, 1};
    return U_GMSG_bSendMsgNoReplyAlt(RADAR_SERVER_UDP_MBOX, &to, 0, nullptr, pu8Block, 0, &alt);
}

const RADAR_SERVER_CALLS s_RealCalls = {bRealIsMaster, T_ETHERNET_bIsAddressReady, vRealGroup,
                                        U_GMSG_bRegisterMailboxAll, bRealSendSetting, bRealMulticast};
// Mastership, mailbox registration and sending to clients go through this table, so
// T_RADAR_SERVER_vInstallCalls can replace them together.
const RADAR_SERVER_CALLS* s_pCalls = &s_RealCalls;

const RADAR_SERVER_CALLS& calls()
{
    return *s_pCalls;
}

// ---- Helpers ----

U64 u64NowSeconds()
{
    // The division drops the fraction, so 1999 ms reads as 1. Time limits compared with this value
    // are accurate to about a second.
    return L_CLOCK_qwGetTimeInMillis() / 1000;
}

// True only when the fetch succeeds and the stored item is valid. A caller that must keep its old
// value on failure uses vReadU32.
bool bFetchU32(FOURCHARID fcid, U32* pu32)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(fcid, pu32, &bValid, nullptr) && bValid;
}

// Fetches into a local first, so a missing or invalid item leaves the caller's value as it was.
// T_RADAR_SERVER_vResetLocalItems depends on this to keep its defaults.
void vReadU32(FOURCHARID fcid, U32* pu32)
{
    U32 v = 0;
    if (bFetchU32(fcid, &v))
        *pu32 = v;
}

void vReadFloat(FOURCHARID fcid, float* pf)
{
    float f = 0;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchFloat(fcid, &f, &bValid, nullptr) && bValid)
        *pf = f;
}

// For a key listed in s_aSubscribed, such a write can come back to this task as a new-data mail.
// Several functions depend on that to reach the scanner and the clients.
void vWriteU32(FOURCHARID fcid, U32 v)
{
    H_DATABASE_bUpdateValueU32(fcid, v, P_NORMAL);
}

void vWriteFloat(FOURCHARID fcid, float f)
{
    H_DATABASE_bUpdateValueFloat(fcid, f, P_NORMAL);
}

// The logged line number is that of this function, so the text has to tell which caller failed.
void vFatal(const char* pcText)
{
    ERROR_error(SOURCE_NAME, __LINE__, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

// Floats travel to and from clients as raw bits in a U32. Copying the bytes keeps the value exact
// without aliasing a float through an integer pointer: 0x3E000000 gives 0.125.
float fFromBits(U32 u32)
{
    float f;
    memcpy(&f, &u32, 4);
    return f;
}

// The inverse of fFromBits: 0.125 gives 0x3E000000.
U32 u32Bits(float f)
{
    U32 u;
    memcpy(&u, &f, 4);
    return u;
}

U32 u32ParkPosition(float fDegrees)
{
    // The negated comparison also catches NaN, which would pass a plain test for zero or less.
    if (fDegrees == 360.0f || !(fDegrees > 0.0f))
        return 0;
    // The factor is 1024 / 360, so 90 degrees gives 256 and 180 degrees gives 512.
    const float f = fDegrees * 2.8444445f;
    // 4294967040 is the largest float below 2 to the power 32. Converting a larger float to U32
    // would be undefined, so such input gives 0.
    return f >= 4294967040.0f ? 0 : (U32)f;
}

// The model's largest range index, never beyond the table.
U32 u32MaxRange(U32 u32Model)
{
    const U32 u32Max = U_RADAR_u32MaxOperationalRange(u32Model);
    return u32Max < RADAR_RANGE_COUNT ? u32Max : RADAR_RANGE_COUNT - 1;
}

// Returns null for a semaphore not in the table. vArmTimedTimer and vOnTimedTimer skip that check
// because their semaphore has a fixed entry.
Timer* pTimer(int nSema)
{
    for (Timer& t : s_aTimers)
        if (t.sema == (SEMA)nSema)
            return &t;
    return nullptr;
}

// The default text serves the network timer. The timed transmission timer doesn't get here, as
// vArmTimedTimer has its own texts.
const char* pcOutOfTimers(int nSema)
{
    switch (nSema) {
    case SEMA_TIMER_RADAR_WARMUP:
        return "T_RADAR_SERVER_vStart Timer Warmup Timer- Out of timers";
    case SEMA_TIMER_RADAR_HEARTBEAT:
        return "T_RADAR_SERVER_vStartTimer Heartbeat TImer - Out of timers";
    case SEMA_TIMER_RADAR_PLAYBACK:
        return "T_RADAR_SERVER_vStart Timer Playback Timer- Out of timers";
    default:
        return "T_RADAR_SERVER_vStart Server network Timer- Out of timers";
    }
}

// One-shot arming of the timed-transmission timer.
void vArmTimedTimer(U32 u32Seconds, bool bNew)
{
    Timer* t = pTimer(SEMA_TIMER_RADAR_TIMED_XMIT);
    // The timer is kept between phases and started again, so it is allocated once per timed cycle
    // rather than at each switch.
    if (t->p == nullptr) {
        t->p = L_TIMER_Allocate();
        if (t->p == nullptr)
            vFatal(bNew ? "T_RADAR_SERVER TImed Transmission - Out of timers"
                        : "T_RADAR_SERVER Timed Transmission - Out of timers");
    }
    // The repeat time is 0, so vOnTimedTimer has to arm the next phase itself. 30 seconds become
    // 30000 ticks.
    L_TIMER_Start(t->p, (TICKS)(u32Seconds * 1000), 0, SEMA_TIMER_RADAR_TIMED_XMIT);
}

// Until a scanner has been heard there is nobody to take the sector: the
// transmission set-up sends the stored one once a scanner stands ready.
void vSendSectorOff()
{
    if (g.eState == RADAR_STATE_NOT_PRESENT)
        return;
    // The heading adjustment goes out as its complement to a full turn of 1024: 100 gives 924 and
    // 0 gives 1024.
    U_RADAR_SERVER_vOnSectorTransmissionOff(g.s.u32SectorStart, g.s.u32SectorEnd,
                                            (1024 - g.s.u32HeadingAdj) & 0xFFFFFFFFu);
}

// Mails go to the radar data task only while it has published its
// mailbox: nobody would take them from it otherwise.
bool bDataTaskListens()
{
    U32 u32Mbox = 0;
    BOOLEAN bValid = FALSE;
    // A published value other than RADAR_DATA_MBOX also counts as nobody listening.
    return H_DATABASE_bFetchU32(RADAR_KEY_DATA_MBOX, &u32Mbox, &bValid, nullptr) && bValid &&
           u32Mbox == RADAR_DATA_MBOX;
}

// Called with the bounds the user set, or with bounds reported by the scanner after conversion
// with the heading adjustment. Without a listener or memory the mail is quietly left out.
void vMailSectorBlank(U32 u32Start, U32 u32End)
{
    if (!bDataTaskListens())
        return;
    auto* m = (MSG_SECTOR_BLANK_DATA*)H_MEMORY_pvMalloc(sizeof(MSG_SECTOR_BLANK_DATA));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof(*m));
    m->header.Cmd = CMD_ID_SECTOR_BLANK_DATA;
    m->u32SectorBlankStart = u32Start;
    m->u32SectorBlankEnd = u32End;
    // After a successful send the mail belongs to the receiver. It is freed here only when the
    // send fails.
    if (L_MBOX_Send(RADAR_DATA_MBOX, &m->header.msghdr, RADAR_DATA_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

// Builds the mail for one image packet. Both callers limit u32Len to RADAR_DATA_BYTES beforehand;
// the copy below has no check of its own.
void vMailRadarData(U32 u32Step, U32 u32Sweep, U32 u32Spr, U32 u32Spp, const U8* pu8Data, U32 u32Len)
{
    if (!bDataTaskListens())
        return;
    auto* m = (MSG_RADAR_DATA*)H_MEMORY_pvMalloc(sizeof(MSG_RADAR_DATA));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof(*m));
    m->header.Cmd = CMD_ID_RADAR_DATA;
    m->u32Step = u32Step;
    m->u32SweepPosition = u32Sweep;
    m->u32DataLen = u32Len;
    m->u32SweepsPerRevolution = u32Spr;
    m->u32SweepsPerPacket = u32Spp;
    // Range and gain are this task's current settings, not values taken from the packet.
    m->u32RangeIdx = g.s.u32RangeIdx;
    m->u32Gain = g.s.u32Gain;
    memcpy(m->u32Data, pu8Data, u32Len);
    if (L_MBOX_Send(RADAR_DATA_MBOX, &m->header.msghdr, RADAR_DATA_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

// Sends a copy of one datagram to the multicast group. It does nothing without clients, which
// spares the allocation and the copy for each packet.
void vMulticast(const U8* pu8Data, U32 u32Length)
{
    if (T_RADAR_SERVER_u32ClientCount() == 0 || u32Length == 0)
        return;
    // The allocation that doesn't wait keeps the task from blocking on memory. When none is free,
    // this packet is left out and logged.
    U8* p = (U8*)H_MEMORY_pvMallocNoWait(u32Length);
    if (p == nullptr) {
        log_me("T_RADAR_SERVER_vSendRadarMessageMulticast no mem");
        return;
    }
    // The caller's buffer is a received message or the static playback record, while a successful
    // send keeps the block it is given. It therefore needs a block of its own.
    memcpy(p, pu8Data, u32Length);
    if (!calls().pfnMulticast(g.u32Group, p, u32Length))
        H_MEMORY_vFree(p);
}

// The image packet's size rule: header plus the packed sweeps it says it
// carries, within the datagram and a sweep mail.
bool bImageSound(const RADAR_IMAGE_HEADER& h, U32 u32Length, U32* pu32DataLen)
{
    // The count fields are widened to U32 before the arithmetic. The largest product, 255 * 32767,
    // stays far below the U32 limit.
    const U32 P = h.u8SweepCount, N = h.u16SamplesPerSweep, R = h.u16SweepsPerRevolution;
    // Zero sweeps per revolution would make vProcessRawData divide by zero.
    if (P == 0 || R == 0 || R > MAX_SWEEPS_PER_REVOLUTION)
        return false;
    // Two samples share a byte: 4 sweeps of 512 samples take 4 * 256 = 1024 bytes after the
    // header.
    const U32 u32Len = RADAR_IMAGE_HEADER_BYTES + P * (N / 2);
    // A datagram may be longer than the sweeps it announces; callers then get the shorter computed
    // length. The output is written only on success.
    if (u32Len > u32Length || u32Len > RADAR_DATA_BYTES)
        return false;
    *pu32DataLen = u32Len;
    return true;
}

// The header of an image packet, read field by field (low byte first);
// false when the datagram is shorter than a header.
bool bReadImageHeader(const U8* p, U32 n, RADAR_IMAGE_HEADER* h)
{
    // The length is tested first, so neither the tag byte nor the fixed offsets below, up to 43,
    // are read from a shorter datagram.
    if (n < RADAR_IMAGE_HEADER_BYTES || p[0] != '{')
        return false;
    h->u8ImageErrors = p[15];
    h->u8SweepCount = p[37];
    // Low byte first: the bytes 0x00 and 0x02 give 512. Combining single bytes also works at an
    // unaligned address.
    h->u16SamplesPerSweep = (U16)(p[38] | p[39] << 8);
    h->u16SweepsPerRevolution = (U16)(p[40] | p[41] << 8);
    h->u16FirstSweep = (U16)(p[42] | p[43] << 8);
    // Points into the datagram, so it is valid only as long as the receive buffer is.
    h->pu8Sweeps = p + RADAR_IMAGE_HEADER_BYTES;
    return true;
}

// Counts and logs one rejected packet. Bad playback records are counted here too, so the total is
// not purely network traffic.
void vDrop(const char* pcWhat, U32 u32Length)
{
    ++g.u32Dropped;
    log_me("T_RADAR_SERVER %s of %u bytes dropped", pcWhat, (unsigned)u32Length);
}

// ---- Scanner link ----

void vSetupForTransmission()
{
    // Sends the scanner its complete set-up and leaves the state at READY. It runs after warm-up
    // and again before each normal or timed start, so every start works from the settings now in
    // g.s.
    U_RADAR_SERVER_vOnAutoGainPreset();
    U_RADAR_SERVER_vOnManualGainPreset();
    U_RADAR_SERVER_vOnAutoSTCPreset();
    U_RADAR_SERVER_vOnManualSTCPreset();
    U_RADAR_SERVER_vOnHarborSTCPreset();
    U_RADAR_SERVER_vOnSTCCurvePreset();
    U_RADAR_SERVER_vOnMainBangSuppression(g.s.u32MainBang);
    U_RADAR_SERVER_vOnUnknown1();
    U_RADAR_SERVER_vOnRadarData(512, 1024, 4, 4);
    U_RADAR_SERVER_vOnSetTransferMode(0x22);
    U_RADAR_SERVER_vOnSetImageSize(480);
    U_RADAR_SERVER_vOnSetPulseWidth(0);
    U_RADAR_SERVER_vOnSetOpRange(g.s.u32RangeIdx);
    U_RADAR_SERVER_vOnManualTuneEnd();
    U_RADAR_SERVER_vOnSetIR(g.s.u32IR);
    U_RADAR_SERVER_vOnEXPOnOff(0);
    U_RADAR_SERVER_vOnDirectionMode('H');
    U_RADAR_SERVER_vOnBearing(0);
    U_RADAR_SERVER_vOnTrailSetting(0);
    U_RADAR_SERVER_vOnBroadcastSetting(0);
    U_RADAR_SERVER_vOnAutoGain();
    U_RADAR_SERVER_vOnAutoSTC_FTC();
    // The stored gain, STC and FTC follow the automatic settings above, so they are the last
    // values the scanner gets for these controls.
    U_RADAR_SERVER_vOnSetGain(g.s.u32Gain);
    U_RADAR_SERVER_vOnSetSTC(g.s.u32STC);
    U_RADAR_SERVER_vOnSetFTC(g.s.u32FTC);
    U_RADAR_SERVER_vOnTriggerDelay(g.s.u32TriggerDelay);
    U_RADAR_SERVER_vOnHeadingLineAdjustment(g.s.u32HeadingAdj);
    // The state has to leave NOT_PRESENT before the next call, because vSendSectorOff sends
    // nothing in that state.
    T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
    vSendSectorOff();
}

// Takes a scanner that has just shown itself ready through STANDBY to READY. It is called on
// warm-up complete, or on a heartbeat or status report while the state is NOT_PRESENT. The
// argument only chooses whether the log line is written.
void vPostWarmUp(bool bFromStep2)
{
    if (!bFromStep2)
        log_me("T_RADAR_SERVER_vPostWarmupProcessing()   RadarState NOT_PRESENT");
    T_RADAR_SERVER_vSetRadarState(RADAR_STATE_STANDBY);
    U_RADAR_SERVER_vOnRadarData(512, 1024, 4, 4);
    U_RADAR_SERVER_vOnSetTransferMode(0x22);
    U_RADAR_SERVER_vOnSetImageSize(480);
    U_RADAR_SERVER_vOnDefaultUnknown_62();
    U_RADAR_SERVER_vOnAntennaRotationSpeed(0);
    U_RADAR_SERVER_vOnDemoMode(0);
    U_RADAR_SERVER_vOnBroadcastSetting(0);
    U_RADAR_SERVER_vOnDefaultUnknown_9b();
    U_RADAR_SERVER_vOnDefaultUnknown_fb();
    U_RADAR_SERVER_vOnDefaultUnknown_fc();
    U_RADAR_SERVER_vOnPresetValuesRequest();
    vSetupForTransmission();
}

// Moves to AUTO_TUNE when the scanner takes the start command and otherwise falls back to READY,
// so a refused start doesn't leave the state at AUTO_TUNING_START.
void vStartAutoTune()
{
    if (U_RADAR_SERVER_bAutoTuneStart()) {
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_AUTO_TUNE);
        g.bAutoTuning = true;
        // Start of the time limit that vCheckAutoTune watches.
        g.u64AutoTuneStart = u64NowSeconds();
    } else {
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
    }
}

// Fails an automatic tuning that has run past RADAR_AUTO_TUNE_SECONDS. Both the flag and the state
// must still say tuning, so a result that has already arrived is not overwritten.
void vCheckAutoTune()
{
    if (g.bAutoTuning && g.eState == RADAR_STATE_AUTO_TUNE &&
        u64NowSeconds() - g.u64AutoTuneStart > RADAR_AUTO_TUNE_SECONDS) {
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_TUNE_FAIL);
        g.bAutoTuning = false;
    }
}

// Declares the scanner lost after more than RADAR_SILENCE_SECONDS without a sign of life.
void vCheckHeartBeatResponse()
{
    if (!g.bResponded || u64NowSeconds() - g.u64LastResponse <= RADAR_SILENCE_SECONDS)
        return;
    // A running transmission is stopped first, so the transmit setting does not stay on for a
    // scanner that is gone.
    if (g.bTransmissionOn) {
        T_RADAR_vToggleStopTransmission();
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
    }
    log_me("T_RADAR_SERVER_vCheckHeartBeatResponse() state changed NOT_PRESENT");
    // NOT_PRESENT makes the next heartbeat run vPostWarmUp, so a returning scanner gets its whole
    // set-up again.
    T_RADAR_SERVER_vSetRadarState(RADAR_STATE_NOT_PRESENT);
    // Keeps the loss from being reported again at each heartbeat tick.
    g.bResponded = false;
}

// Besides logging, this replaces both error masks in g. Bits added by single error replies last
// until a status report no longer carries them.
void vLogStatus(const RADAR_STATUS_REPORT& r)
{
    log_me("radar Sensor Status: %s %s", (r.u8Flags & 1) ? "Standby/" : "WarmUp/",
           (r.u8Flags & 2) ? "ImageSent/" : "ImageNotSent/");
    g.u32SystemErrors = r.u8SystemErrors;
    if (r.u8SystemErrors == 0)
        log_me("radar System Error: None");
    if (r.u8SystemErrors & 0x01)
        log_me("radar System Error: ROM ");
    if (r.u8SystemErrors & 0x02)
        log_me("radar System Error: RAM ");
    if (r.u8SystemErrors & 0x10)
        log_me("radar System Error: DHCP");
    g.u32ImageErrors = r.u8ImageErrors;
    if (r.u8ImageErrors == 0)
        log_me("radar Image Error None");
    if (r.u8ImageErrors & 0x01)
        log_me("radar Image Error AZI ");
    if (r.u8ImageErrors & 0x02)
        log_me("radar Image Error SHF ");
    if (r.u8ImageErrors & 0x04)
        log_me("radar Image Error PRF ");
    if (r.u8ImageErrors & 0x08)
        log_me("radar Image Error System");
    log_me("radar Tune mode %s", (r.u8TuningMode & 1) ? "Manual" : "Auto");
    log_me("radar Trigger Delay 0x%02x", (unsigned)r.u8TriggerDelay);
    // 0.3515625 is 360 / 1024, so 0x100 is logged as 90.00 degrees.
    log_me("radar Heading Line (0-3FF*360/1024) 0x%03x  %3.2f degrees", (unsigned)r.u16HeadingLine,
           r.u16HeadingLine * 0.3515625);
    log_me("radar Range Id\t 1. %snm\t2. %snm", U_RADAR_pcStatusRangeText(r.u8RangeId1),
           U_RADAR_pcStatusRangeText(r.u8RangeId2));
    log_me("radar Range Gain \t1. %d\t2. %d", (int)r.u8Gain1, (int)r.u8Gain2);
    log_me("radar Range FTC \t1. %d\t2. %d", (int)r.u8Ftc1, (int)r.u8Ftc2);
    log_me("radar Range STC \t1. %d\t2. %d", (int)r.u8Stc1, (int)r.u8Stc2);
    log_me("radar Interference Rejection\t %d", (int)r.u8InterferenceRejection);
    log_me("radar EXP\t %d", (int)r.u8Exp);
    static const char* const kModes[] = {"HU", "NU", "CU"};
    // The comparison keeps an orientation beyond the three names from reading past the table.
    log_me("radar Radar Image Mode\t%s", r.u8Orientation < 3 ? kModes[r.u8Orientation] : "Unknown");
    log_me("radar Head Line\t %d", (int)r.u16HeadLine);
    log_me("radar Tuning\t %d", (int)r.u16Tuning);
    log_me("radar Antenna Park Position (0-3FF*360/1024) 0x%03x %3.2f degrees", (unsigned)r.u16ParkPosition,
           r.u16ParkPosition * 0.3515625);
}

// Handles one image packet in a fixed order: check the size, correct the state, forward to
// clients, then feed the local picture.
void vProcessRawData(const U8* pu8Data, U32 u32Length, const RADAR_IMAGE_HEADER& h)
{
    U32 u32DataLen = 0;
    if (!bImageSound(h, u32Length, &u32DataLen)) {
        vDrop("image packet", u32Length);
        return;
    }
    // Image data proves that the scanner is transmitting, so the idle states move to ACTIVE even
    // if the transmission reply was missed.
    switch (g.eState) {
    case RADAR_STATE_NOT_PRESENT:
    case RADAR_STATE_WARMING_UP:
    case RADAR_STATE_STANDBY:
    case RADAR_STATE_READY:
        log_me("T_RADAR_SERVER_bHandleDataRecieve received data, setting active");
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_ACTIVE);
        break;
    case RADAR_STATE_AUTO_TUNE:
        // Data arriving during tuning ends the time limit, but the state stays until the tuning
        // reply arrives.
        g.bAutoTuning = false;
        break;
    default:
        break;
    }
    // Comes before the view test, because clients need the sweeps even when this unit shows no
    // radar view.
    vMulticast(pu8Data, u32Length);
    if (g.u32View != VIEW_RADAR && g.u32View != VIEW_RADAR_CHART)
        return;
    g.u32ImageErrors = h.u8ImageErrors;
    const U32 R = h.u16SweepsPerRevolution, F = h.u16FirstSweep;
    // A first sweep beyond the turn has no place in the picture, and one equal to the last is the
    // same position again. Both are left out of the local mail only.
    if (F < R && F != g.u32LastSweep) {
        g.u32LastSweep = F;
        // The step is the sweep's share of a 4096-step turn: 1024 sweeps give 4 and 2048 give 2.
        vMailRadarData(4096 / R, F, R, h.u8SweepCount, pu8Data, u32DataLen);
    }
}

// ---- Timers' work ----

void vOnWarmupTimer()
{
    // The timer is started as a repeating one. Cancelling it at the first expiry makes it fire
    // once in the states handled here.
    if (g.u32SystemState == STATE_NORMAL_RUN) {
        log_me("T_RADAR_SERVER_ Warmup Timer expired radar state %d", (int)g.eState);
        T_RADAR_SERVER_vCancelTimer(SEMA_TIMER_RADAR_WARMUP);
        // If the scanner has not been heard by now, it is asked for its status. A status reply
        // with bit 0 set then leads to vPostWarmUp.
        if (g.eState == RADAR_STATE_NOT_PRESENT) {
            U_RADAR_SERVER_vOnStatusRequest();
            U_RADAR_SERVER_vOnPresetValuesRequest();
        }
    } else if (g.u32SystemState == STATE_SIMULATION || g.u32SystemState == STATE_POINT_OF_SALE) {
        T_RADAR_SERVER_vCancelTimer(SEMA_TIMER_RADAR_WARMUP);
        // In simulation there is no scanner to wait for, so transmission starts by itself when the
        // warm-up time is over.
        T_RADAR_vToggleStartTransmission();
    }
}

// The two checks depend on this tick to notice a silent scanner or a tuning without an answer, as
// neither case produces a datagram.
void vOnHeartbeatTimer()
{
    U_RADAR_SERVER_vSendHeartBeat();
    vCheckHeartBeatResponse();
    vCheckAutoTune();
}

// Ends one phase of the timed cycle and starts the other, in four steps: command the scanner, arm
// the timer, flip the phase, set the transmission flag.
void vOnTimedTimer()
{
    Timer* t = pTimer(SEMA_TIMER_RADAR_TIMED_XMIT);
    // The semaphore may still be pending after the timer was cancelled. Without this test such a
    // late expiry would restart the cycle.
    if (t->p == nullptr)
        return;
    // Only a normal run has a scanner to command. In simulation the flags below are enough, since
    // playback stops while bTransmissionOn is false.
    if (g.u32SystemState == STATE_NORMAL_RUN) {
        if (g.bTimedPhase) {
            U_RADAR_SERVER_bStopTransmission();
            T_RADAR_vLoadStandbyMessageLayer(TRUE);
        } else {
            U_RADAR_SERVER_vStartTransmission();
            T_RADAR_vLoadStandbyMessageLayer(FALSE);
        }
    }
    // Uses the phase that has just ended, so it must come before the flip. With 30 seconds on and
    // 60 paused, the end of the on phase arms 60.
    vArmTimedTimer(g.bTimedPhase ? g.u32TimedPause : g.u32TimedOn, false);
    g.bTimedPhase = !g.bTimedPhase;
    // Keeps the flag in step with the new phase, so a scanner that falls silent during a pause is
    // not told to stop again.
    g.bTransmissionOn = g.bTimedPhase;
}

// ---- Settings ----

void vSendU32All(FOURCHARID fcid, U32 v)
{
    T_RADAR_SERVER_vSendSettingsAll(fcid, &v);
}

// Files the gain under the current range, in memory and in the database, so returning to this
// range later restores it.
void vSetGainTableItem(U32 u32Gain)
{
    if (g.s.u32RangeIdx >= RADAR_RANGE_COUNT)
        return;
    g.s.au32Gain[g.s.u32RangeIdx] = u32Gain;
    vWriteU32(U_RADAR_fcidGainKey(g.s.u32RangeIdx), u32Gain);
}

// The same for STC, under its own per-range key.
void vSetSTCTableItem(U32 u32STC)
{
    if (g.s.u32RangeIdx >= RADAR_RANGE_COUNT)
        return;
    g.s.au32STC[g.s.u32RangeIdx] = u32STC;
    vWriteU32(U_RADAR_fcidStcKey(g.s.u32RangeIdx), u32STC);
}

// Waits until both bounds have arrived, so the scanner does not get a new start paired with an old
// end.
void vSectorBoundSet()
{
    if (!(g.s.bSectorStartSet && g.s.bSectorEndSet))
        return;
    vSendSectorOff();
    // Cleared together, so the next sector also needs both of its bounds.
    g.s.bSectorStartSet = g.s.bSectorEndSet = false;
    vMailSectorBlank(g.s.u32SectorStart, g.s.u32SectorEnd);
}

// Sends one tuning value between the start and end commands of manual tuning.
void vTuneValue(bool bCoarse, U32 v)
{
    U_RADAR_SERVER_vManualTuneStart();
    if (bCoarse)
        U_RADAR_SERVER_vOnCoarseTuneSet(v);
    else
        U_RADAR_SERVER_vOnFineTuneSet(v);
    // Set before the end command goes out. The scanner's answer is acted on only in TUNING_DONE,
    // where it moves the state to READY.
    T_RADAR_SERVER_vSetRadarState(RADAR_STATE_TUNING_DONE);
    U_RADAR_SERVER_vOnManualTuneEnd();
}

// Turns a range in nautical miles into the model's index, then recalls the gain and STC stored for
// that index.
void vRangeChanged(float fRange)
{
    g.s.fRangeInNM = fRange;
    vSendU32All(RADAR_KEY_RANGE, u32Bits(fRange));
    U32 u32Idx = U_RADAR_SERVER_u32ConvertRangeToIdx(fRange);
    // A range beyond the model gives its largest index: with a limit of 12, index 14 becomes 12.
    if (u32Idx > g.s.u32MaxRangeIdx)
        u32Idx = g.s.u32MaxRangeIdx;
    // Has to be set before gain and STC are written. Their mails file the values under the current
    // index, and the old index would overwrite another range's entries.
    g.s.u32RangeIdx = u32Idx;
    log_me("CRRG RangeInNM %f   rangeIdx %d", (double)fRange, (int)u32Idx);
    U_RADAR_SERVER_vOnSetOpRange(u32Idx);
    vWriteU32(RADAR_KEY_RANGE_INDEX, u32Idx);
    vSendU32All(RADAR_KEY_RANGE_INDEX, u32Idx);
    log_me("Setting Gain %d  stc %d", (int)g.s.au32Gain[u32Idx], (int)g.s.au32STC[u32Idx]);
    // g.s.u32Gain isn't set here. The subscribed key comes back as a mail, and
    // T_RADAR_SERVER_vHandleNewData then updates it, the scanner and the clients; STC goes the
    // same way.
    vWriteU32(RADAR_KEY_GAIN, g.s.au32Gain[u32Idx]);
    vWriteU32(RADAR_KEY_STC, g.s.au32STC[u32Idx]);
}

// Carries out a change of the transmit setting. In a normal run it commands the scanner, whose
// replies or image data then change the state; otherwise it runs the playback timer and sets the
// state itself.
void vTransmission(bool bOn)
{
    log_me("T_RADAR_SERVER_vHandleNewData Transmisison on/off %d", bOn ? 1 : 0);
    if (bOn) {
        vSetupForTransmission();
        log_me("T_RADAR_SERVER_vHandleNewData starting transmission");
        g.bTransmissionOn = true;
        if (g.u32SystemState == STATE_NORMAL_RUN) {
            U_RADAR_SERVER_vStartTransmission();
        } else {
            T_RADAR_SERVER_vStartTimer(RADAR_PLAYBACK_MS, RADAR_PLAYBACK_MS, SEMA_TIMER_RADAR_PLAYBACK);
            T_RADAR_SERVER_vSetRadarState(RADAR_STATE_ACTIVE);
        }
    } else {
        log_me("T_RADAR_SERVER_vHandleNewData ending transmission");
        if (g.u32SystemState == STATE_NORMAL_RUN) {
            U_RADAR_SERVER_bStopTransmission();
        } else {
            T_RADAR_SERVER_vCancelTimer(SEMA_TIMER_RADAR_PLAYBACK);
            T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
        }
        g.bTimedPhase = false;
        g.bTransmissionOn = false;
        T_RADAR_vLoadStandbyMessageLayer(FALSE);
    }
    L_SEMA_Signal(SEMA_GOOD_KEY);
    // Clients get the resulting state rather than the request. It must be a U8, as the send
    // function reads a single byte for this key.
    U8 b = g.bTransmissionOn ? 1 : 0;
    T_RADAR_SERVER_vSendSettingsAll(RADAR_KEY_TRANSMIT, &b);
}

// Starts or ends the timed cycle. Ending it cancels the timer but does not itself stop a
// transmission in progress.
void vTimedTransmission(bool bOn)
{
    if (bOn) {
        log_me("T_RADAR_SERVER_vHandleNewData CRXT %d", 1);
        vSetupForTransmission();
        log_me("T_RADAR_SERVER_vOnStartTimedTransmission");
        // A pause of 0 means there is nothing to alternate with, so no timer is armed and
        // transmission simply stays on.
        if (g.u32TimedPause != 0) {
            vArmTimedTimer(g.u32TimedOn, true);
            g.bTimedPhase = true;
        }
        T_RADAR_vToggleStartTransmission();
    } else {
        g.bTimedPhase = false;
        T_RADAR_SERVER_vCancelTimer(SEMA_TIMER_RADAR_TIMED_XMIT);
    }
    L_SEMA_Signal(SEMA_GOOD_KEY);
    U8 b = g.bTimedPhase ? 1 : 0;
    T_RADAR_SERVER_vSendSettingsAll(RADAR_KEY_TIMED_TRANSMIT, &b);
}

// Starts automatic tuning now, or after the scanner has stopped transmitting.
void vAutoTuneRequest()
{
    switch (g.eState) {
    case RADAR_STATE_ACTIVE:
        // Tuning has to wait for the stop. The transmission reply, or the next heartbeat, finds
        // AUTO_TUNING_START and calls vStartAutoTune.
        T_RADAR_vToggleStopTransmission();
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_AUTO_TUNING_START);
        break;
    case RADAR_STATE_NOT_PRESENT:
    case RADAR_STATE_WARMING_UP:
    case RADAR_STATE_STANDBY:
    case RADAR_STATE_READY:
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_AUTO_TUNING_START);
        vStartAutoTune();
        break;
    // Requests made while tuning is under way are ignored.
    default:
        break;
    }
}

void vManualTuneRequest()
{
    // The same waiting rule as for automatic tuning: an active scanner is stopped first, and its
    // reply moves the state on to MANUAL_TUNE.
    if (g.eState == RADAR_STATE_ACTIVE) {
        T_RADAR_vToggleStopTransmission();
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_MANUAL_TUNING_START);
    } else {
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_MANUAL_TUNE);
    }
}

// ---- Client list ----

struct ClientRecord {
    // Recognises a station that registers again under a new IP address.
    U32 u32Mac;
};
// Each record belongs to one entry of g.pvClients through its handle, so the two must be freed
// together.
NETWORKDEST_RECORDS<ClientRecord> s_clientRecords;

// The sender's end point as the client list keeps it.
GMSG_ADDRESS clientAddress(U32 u32Ip)
{
    GMSG_ADDRESS a;
    // The list stores the master port. T_RADAR_SERVER_vSendSettingsToNetworkDestination puts in
    // the client port for each send.
    GMSG_vMakeSocketAddress(&a, u32Ip, RADAR_MASTER_PORT);
    return a;
}

// Removes the first entry that matches by IP address, or by MAC when bByMac is set, and frees its
// record. It stops there, since the removal changes the list being walked.
void vRemoveClientWhere(U32 u32Ip, U32 u32Mac, bool bByMac)
{
    if (g.pvClients == nullptr)
        return;
    int i = 0;
    U32 u32Handle = 0;
    while (const GMSG_ADDRESS* a = U_NETWORKDEST_gapNext(g.pvClients, &i, &u32Handle)) {
        // The record may be missing when memory ran out at registration. Such a client is still
        // found by its IP address.
        const ClientRecord* r = U_NETWORKDEST_pRecord(&s_clientRecords, u32Handle);
        if (a->uAddr.Socket.u32Address == u32Ip || (bByMac && r != nullptr && r->u32Mac == u32Mac)) {
            // The found address lies in the entry about to be removed, so the call works on a
            // copy.
            const GMSG_ADDRESS copy = *a;
            U_NETWORKDEST_bRegisterNetworkDestination(g.pvClients, &copy, FALSE, u32Handle);
            U_NETWORKDEST_vFreeRecord(&s_clientRecords, u32Handle);
            return;
        }
    }
}

// The 54 keys a new client gets, in order.
void vSyncKeys(const GMSG_ADDRESS* pTo)
{
    // These helpers give each key the data type the send function expects: a U32, a single byte or
    // a float. Twenty single keys and two tables of 17 ranges make up the 54.
    auto one = [pTo](FOURCHARID fcid, U32 v) { T_RADAR_SERVER_vSendSettingsToNetworkDestination(pTo, fcid, &v); };
    auto flag = [pTo](FOURCHARID fcid, bool b) {
        U8 v = b ? 1 : 0;
        T_RADAR_SERVER_vSendSettingsToNetworkDestination(pTo, fcid, &v);
    };
    auto flt = [pTo](FOURCHARID fcid, float f) { T_RADAR_SERVER_vSendSettingsToNetworkDestination(pTo, fcid, &f); };
    one(RADAR_KEY_STATE, g.eState);
    one(RADAR_KEY_MODEL, g.s.u32ModelCode);
    flag(RADAR_KEY_TRANSMIT, g.bTransmissionOn);
    flag(RADAR_KEY_TIMED_TRANSMIT, g.bTimedPhase);
    one(RADAR_KEY_IR, g.s.u32IR);
    one(RADAR_KEY_HEADING_ADJUST, g.s.u32HeadingAdj);
    flt(RADAR_KEY_PARK_ANGLE, g.s.fParkDegree);
    one(RADAR_KEY_STC, g.s.u32STC);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i)
        one(U_RADAR_fcidStcKey(i), g.s.au32STC[i]);
    one(RADAR_KEY_FTC, g.s.u32FTC);
    flt(RADAR_KEY_RANGE, g.s.fRangeInNM);
    one(RADAR_KEY_RANGE_INDEX, g.s.u32RangeIdx);
    one(RADAR_KEY_COARSE_TUNE, g.s.u32CoarseTune);
    one(RADAR_KEY_FINE_TUNE, g.s.u32FineTune);
    one(RADAR_KEY_SECTOR_START, g.s.u32SectorStart);
    one(RADAR_KEY_SECTOR_END, g.s.u32SectorEnd);
    one(RADAR_KEY_TIMED_ON, g.u32TimedOn);
    one(RADAR_KEY_TIMED_PAUSE, g.u32TimedPause);
    one(RADAR_KEY_TRIGGER_DELAY, g.s.u32TriggerDelay);
    one(RADAR_KEY_MAIN_BANG, g.s.u32MainBang);
    one(RADAR_KEY_GAIN, g.s.u32Gain);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i)
        one(U_RADAR_fcidGainKey(i), g.s.au32Gain[i]);
}

// The per-range index of "SGnn" or "SSnn", or -1 for another key.
int nTableIndex(FOURCHARID fcid, bool* pbGain)
{
    // The first character of a key is in its lowest byte.
    const char c0 = (char)(fcid & 0xFF), c1 = (char)(fcid >> 8 & 0xFF);
    const char d0 = (char)(fcid >> 16 & 0xFF), d1 = (char)(fcid >> 24 & 0xFF);
    if (c0 != 'S' || (c1 != 'G' && c1 != 'S') || d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9')
        return -1;
    *pbGain = c1 == 'G';
    // "SG12" gives 12 with *pbGain true. Results up to 99 are possible, so the caller must check
    // the limit, and *pbGain is written only on a match.
    return (d0 - '0') * 10 + (d1 - '0');
}

} // namespace

// Shared by the UDP and TCP mailboxes and ended by the zero entry. Received radar data has no
// structure description, so its handler works on the raw bytes.
const GMSG_MAP_INFO s_RADAR_SERVER_MsgMapInfo[] = {
    {GMSG_ID_RADAR_RECEIVE_DATA, T_RADAR_SERVER_bHandleDataRecieve, nullptr, nullptr, nullptr},
    {GMSG_ID_RADAR_SETTING_CHANGE, T_RADAR_SERVER_bHandleSettingChange, &DT_RADAR_SETTING_CHANGE, nullptr, nullptr},
    {GMSG_ID_RADAR_REQUEST_DATA, T_RADAR_SERVER_bHandleNewRegisterRequest, &DT_RADAR_REQUEST_DATA, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

namespace {

// Keys whose changes are mailed to this task; each has its branch in
// T_RADAR_SERVER_vHandleNewData. The range index, the model and the per-range keys are not listed,
// so writing them triggers no mail here.
const FOURCHARID s_aSubscribed[] = {
    FCID("CVEW"), RADAR_KEY_TRANSMIT,     RADAR_KEY_TIMED_TRANSMIT, RADAR_KEY_TIMED_ON,     RADAR_KEY_TIMED_PAUSE,
    RADAR_KEY_TRIGGER_DELAY, RADAR_KEY_MAIN_BANG, RADAR_KEY_GAIN, RADAR_KEY_HEADING_ADJUST, RADAR_KEY_AUTO_TUNE,
    RADAR_KEY_MANUAL_TUNE,   RADAR_KEY_COARSE_TUNE, RADAR_KEY_FINE_TUNE, RADAR_KEY_SECTOR_START, RADAR_KEY_SECTOR_END,
    RADAR_KEY_PARK_ANGLE,    RADAR_KEY_IR,        RADAR_KEY_STC,  RADAR_KEY_FTC,            RADAR_KEY_RANGE,
};

// Registers both mailboxes and prepares the client list. A refusal of the UDP mailbox gives up
// mastership for now, and the next network tick tries again.
bool bSetupNetworkInterface()
{
    if (!calls().pfnRegisterMailbox(RADAR_SERVER_UDP_MBOX, RES_RADAR_SERVER, SEMA_GMSG_RADAR_SERVER,
                                    s_RADAR_SERVER_MsgMapInfo, RADAR_SCANNER_PORT, TRUE)) {
        g.bMaster = false;
        log_me("ethernet ready, network interfce not set up");
        return false;
    }
    calls().pfnGetRadarGroup(&g.u32Group);
    g.bRegistered = true;
    log_me("T_RADAR_SERVER_vSetupNetworkInterface network interface setup");
    // The list may already exist, and creating a new one would lose its clients.
    if (g.pvClients == nullptr)
        g.pvClients = U_NETWORKDEST_pvNew();
    calls().pfnRegisterMailbox(RADAR_SERVER_TCP_MBOX, RES_RADAR_SERVER_TCP, SEMA_GMSG_RADAR_SERVER_TCP,
                               s_RADAR_SERVER_MsgMapInfo, RADAR_MASTER_PORT, FALSE);
    g.bMaster = true;
    // Reads the view that is already showing; later changes arrive as mails.
    vReadU32(FCID("CVEW"), &g.u32View);
    return true;
}

} // namespace

// ---- Seams ----

void T_RADAR_SERVER_vInstallCalls(const RADAR_SERVER_CALLS* pCalls)
{
    // Keeps the pointer and not a copy, so the table must outlive its use. Null restores the real
    // calls.
    s_pCalls = pCalls ? pCalls : &s_RealCalls;
}

// ---- State ----

void T_RADAR_SERVER_vSetRadarState(RADAR_STATE eRadarState)
{
    // Keeps memory, database and clients in step. Assigning g.eState directly would leave the
    // other two with the old state.
    g.eState = eRadarState;
    H_DATABASE_bUpdateValueU32(RADAR_KEY_STATE, eRadarState, P_NORMAL);
    log_me("T_RADAR_SERVER_vSetRadarState radar state %s", U_RADAR_pcStateName(eRadarState));
    vSendU32All(RADAR_KEY_STATE, eRadarState);
    H_DATABASE_bUpdateValueU32(RADAR_KEY_INVENTORY_STATE, eRadarState, P_NORMAL);
}

RADAR_STATE T_RADAR_SERVER_eRadarState(void)
{
    return g.eState;
}

BOOLEAN T_RADAR_SERVER_bIsMaster(void)
{
    return g.bMaster ? TRUE : FALSE;
}

BOOLEAN T_RADAR_SERVER_bTransmissionOn(void)
{
    return g.bTransmissionOn ? TRUE : FALSE;
}

U32 T_RADAR_SERVER_u32DroppedDatagrams(void)
{
    return g.u32Dropped;
}

// Walks the list on each call, and vMulticast calls it for each packet. No list counts as no
// clients.
U32 T_RADAR_SERVER_u32ClientCount(void)
{
    if (g.pvClients == nullptr)
        return 0;
    U32 n = 0;
    int i = 0;
    U32 u32User = 0;
    while (U_NETWORKDEST_gapNext(g.pvClients, &i, &u32User) != nullptr)
        ++n;
    return n;
}

// ---- Timers ----

void T_RADAR_SERVER_vStartTimer(U32 u32DelayTime, U32 u32RunTime, int nSema)
{
    // The timed transmission timer is one-shot and reused, so only vArmTimedTimer may start it.
    if (nSema == SEMA_TIMER_RADAR_TIMED_XMIT)
        return;
    Timer* t = pTimer(nSema);
    // A timer that is already allocated is left alone: a repeated call neither restarts it nor
    // changes its interval. Cancel it first to do that.
    if (t == nullptr || t->p != nullptr)
        return;
    t->p = L_TIMER_Allocate();
    if (t->p == nullptr)
        vFatal(pcOutOfTimers(nSema));
    L_TIMER_Start(t->p, (TICKS)u32DelayTime, (TICKS)u32RunTime, (SEMA)nSema);
}

// Harmless for a timer that is not running, so callers need no check of their own.
void T_RADAR_SERVER_vCancelTimer(int nSema)
{
    Timer* t = pTimer(nSema);
    if (t == nullptr || t->p == nullptr)
        return;
    L_TIMER_Stop(t->p);
    L_TIMER_Release(t->p);
    // Null lets the timer be started again, and tells vOnTimedTimer that a pending expiry is out
    // of date.
    t->p = nullptr;
}

// ---- Mastership ----

BOOLEAN T_RADAR_SERVER_bHandleRunSystem(void)
{
    // Runs on the run-system mail and then at each network tick. It follows changes of mastership,
    // and does the start-up work once per mastership period.
    U32 u32Address = 0;
    bool bMaster = calls().pfnIsRadarMaster(&u32Address) != FALSE;
    // Registration waits for a network address. Until there is one, the rest of the start-up still
    // goes ahead and later ticks try again.
    if (!g.bRegistered && calls().pfnIsAddressReady()) {
        if (bMaster)
            bMaster = bSetupNetworkInterface();
    }
    if (!bMaster) {
        // The network timer is left running, as it is what notices when this unit becomes master
        // again.
        T_RADAR_SERVER_vCancelTimer(SEMA_TIMER_RADAR_HEARTBEAT);
        T_RADAR_SERVER_vCancelTimer(SEMA_TIMER_RADAR_WARMUP);
        T_RADAR_SERVER_vCancelTimer(SEMA_TIMER_RADAR_PLAYBACK);
        g.bFirstTime = true;
        g.bMaster = false;
        return FALSE;
    }
    g.bMaster = true;
    if (!g.bFirstTime)
        return TRUE;
    // Settings must be loaded before the timers start, because their handlers send values from
    // g.s.
    T_RADAR_SERVER_vResetLocalItems();
    if (g.u32SystemState == STATE_NORMAL_RUN) {
        T_RADAR_SERVER_vStartTimer(RADAR_HEARTBEAT_MS, RADAR_HEARTBEAT_MS, SEMA_TIMER_RADAR_HEARTBEAT);
    } else if (g.u32SystemState == STATE_SIMULATION || g.u32SystemState == STATE_POINT_OF_SALE) {
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_STANDBY);
        g.bSimulation = true;
        // The file may still be open from an earlier mastership period. If it can't be opened the
        // pointer stays null and playback does nothing.
        if (g.pPlayback == nullptr)
            g.pPlayback = fopen(RADAR_PLAYBACK_FILE, "rb");
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
        g.s.u32ModelCode = RADAR_PLAYBACK_MODEL;
        vWriteU32(RADAR_KEY_MODEL, RADAR_PLAYBACK_MODEL);
    } else {
        // In other system states there is neither a scanner nor a playback to start, so no timer
        // is needed.
        g.bFirstTime = false;
        return TRUE;
    }
    T_RADAR_SERVER_vStartTimer(RADAR_WARMUP_MS, RADAR_WARMUP_MS, SEMA_TIMER_RADAR_WARMUP);
    g.bFirstTime = false;
    return TRUE;
}

// ---- Datagrams ----

void T_RADAR_SERVER_vHandleDatagram(const U8* pu8Data, U32 u32Length)
{
    // Entry point for everything the scanner sends. Image packets take the short path; the rest is
    // recognised as a reply and acted on according to the current state.
    if (pu8Data == nullptr || u32Length == 0)
        return;
    if (pu8Data[0] == '{') {
        // Image packets are judged here: one whose first sweep lies beyond
        // the turn still goes to the clients, only not to the picture.
        g.bResponded = true;
        // Set before the packet is checked, so even a malformed image packet counts as a sign of
        // life.
        g.u64LastResponse = u64NowSeconds();
        RADAR_IMAGE_HEADER h{};
        if (!bReadImageHeader(pu8Data, u32Length, &h))
            vDrop("image packet", u32Length);
        else
            vProcessRawData(pu8Data, u32Length, h);
        return;
    }
    RADAR_REPLY r;
    // Zeroed so that fields the recogniser leaves untouched, such as the sign of life, read as
    // false.
    memset(&r, 0, sizeof(r));
    const RADAR_REPLY_KIND eKind = U_RADAR_SERVER_eRecogniseReply(pu8Data, u32Length, &r);
    if (eKind == RADAR_REPLY_NONE) {
        // A status or sector report too short for its layout is a fault
        // of the sender; anything else is simply not ours.
        if (u32Length >= 2 && pu8Data[0] == '#' && (pu8Data[1] == 0x9A || pu8Data[1] == 0x9C))
            vDrop(pu8Data[1] == 0x9A ? "status report" : "sector report", u32Length);
        // A reply can be a sign of life without being recognised, so this is checked before
        // returning.
        if (r.bSignOfLife) {
            g.bResponded = true;
            g.u64LastResponse = u64NowSeconds();
        }
        return;
    }
    if (r.bSignOfLife) {
        g.bResponded = true;
        g.u64LastResponse = u64NowSeconds();
    }
    switch (eKind) {
    case RADAR_REPLY_MANUAL_TUNE_END:
        // Completes vTuneValue, which set TUNING_DONE. In other states the answer changes nothing.
        if (g.eState == RADAR_STATE_TUNING_DONE)
            T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
        break;
    case RADAR_REPLY_MODEL_CODE: {
        const U32 u32Code = r.u8Value;
        log_me("T_RADAR_SERVER_vParseModelCode saved model code %d new model code %d", (int)g.s.u32ModelCode,
               (int)u32Code);
        // Default gain and STC are loaded only when the code changes. Otherwise each reply naming
        // the same model would overwrite the user's per-range values.
        const U32 u32Old = g.s.u32ModelCode;
        g.s.u32ModelCode = u32Code;
        vWriteU32(RADAR_KEY_MODEL, u32Code);
        g.s.u32MaxRangeIdx = u32MaxRange(u32Code);
        if (u32Code != u32Old)
            T_RADAR_SERVER_vSetGainSTCDefaults(u32Code);
        else
            log_me("T_RADAR_SERVER_vSetGainSTCDefaults No changes");
        break;
    }
    case RADAR_REPLY_TRANSMISSION:
        if (r.u8Value == RADAR_ON) {
            T_RADAR_SERVER_vSetRadarState(RADAR_STATE_ACTIVE);
        } else if (g.eState == RADAR_STATE_AUTO_TUNING_START) {
            vStartAutoTune();
        } else if (g.eState == RADAR_STATE_MANUAL_TUNING_START) {
            T_RADAR_SERVER_vSetRadarState(RADAR_STATE_MANUAL_TUNE);
        } else {
            T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
        }
        break;
    case RADAR_REPLY_STATUS:
        // Bit 0 means that warm-up is over, as vLogStatus reads it. In any other state the report
        // is only logged.
        if ((r.Status.u8Flags & 1) && g.eState == RADAR_STATE_NOT_PRESENT)
            vPostWarmUp(false);
        vLogStatus(r.Status);
        break;
    case RADAR_REPLY_SECTOR_BLANKING: {
        const U32 u32Start = U_RADAR_SERVER_u32SectorFromScanner(r.u16SectorStart, g.s.u32HeadingAdj);
        const U32 u32End = U_RADAR_SERVER_u32SectorFromScanner(r.u16SectorEnd, g.s.u32HeadingAdj);
        log_me("T_RADAR_SERVER_vParseSectorBlank start %d  end %d offset %d", (int)u32Start, (int)u32End,
               (int)g.s.u32HeadingAdj);
        // The local task gets the converted bounds, while the clients below get the scanner's
        // bytes unchanged.
        vMailSectorBlank(u32Start, u32End);
        vMulticast(pu8Data, u32Length);
        break;
    }
    case RADAR_REPLY_IP_ADDRESS:
        memcpy(g.au8ScannerIp, r.au8Address, 4);
        log_me("Radar IP %d.%d.%d.%d", r.au8Address[0], r.au8Address[1], r.au8Address[2], r.au8Address[3]);
        break;
    case RADAR_REPLY_HEARTBEAT: {
        // Ends in READY, so the ACTIVE branch below is not taken for this heartbeat.
        if (g.eState == RADAR_STATE_NOT_PRESENT)
            vPostWarmUp(false);
        // A heartbeat while ACTIVE is taken to mean that the scanner no longer transmits. During
        // timed transmission pauses are expected, so the state stays.
        if (g.eState == RADAR_STATE_ACTIVE) {
            BOOLEAN bTimed = FALSE, bValid = FALSE;
            if (H_DATABASE_bFetchBoolean(RADAR_KEY_TIMED_TRANSMIT, &bTimed, &bValid, nullptr) && bValid && bTimed) {
                log_me("T_RADAR_SERVER_bHandleDataRecieve Heartbeat timed Transmission not changing state");
            } else {
                log_me("T_RADAR_SERVER_bHandleDataRecieve Heartbeat changing state");
                T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
                T_RADAR_vToggleStopTransmission();
            }
        } else if (!g.bAutoTuning) {
            // Starts a waiting tuning when the transmission reply has not already done so.
            if (g.eState == RADAR_STATE_AUTO_TUNING_START)
                vStartAutoTune();
            else if (g.eState == RADAR_STATE_MANUAL_TUNING_START)
                T_RADAR_SERVER_vSetRadarState(RADAR_STATE_MANUAL_TUNE);
        } else {
            vCheckAutoTune();
        }
        break;
    }
    case RADAR_REPLY_SUBNET_MASK:
        memcpy(g.au8ScannerMask, r.au8Address, 4);
        log_me("Radar Subnet Mask %d.%d.%d.%d", r.au8Address[0], r.au8Address[1], r.au8Address[2],
               r.au8Address[3]);
        break;
    case RADAR_REPLY_WARMUP:
        if (r.bWarmupComplete) {
            log_me("T_RADAR_SERVER_bHandleDataRecieve Warmup Complete\nREADY");
            // The acknowledgement goes out before the set-up commands that follow in vPostWarmUp.
            U_RADAR_SERVER_vWarmupACK();
            vPostWarmUp(true);
        } else {
            log_me("T_RADAR_SERVER_bHandleDataRecieve Warmup Countdown %d seconds", (int)r.u32WarmupSeconds);
            T_RADAR_SERVER_vSetRadarState(RADAR_STATE_WARMING_UP);
        }
        break;
    // Adds a bit and clears none; the next status report replaces the whole mask.
    case RADAR_REPLY_ERROR:
        // The letter's bit in the mask of the status report.
        switch (r.u8Value) {
        case 'r':
            g.u32SystemErrors |= 0x01;
            break;
        case 'R':
            g.u32SystemErrors |= 0x02;
            break;
        case 'D':
            g.u32SystemErrors |= 0x10;
            break;
        case 'A':
            g.u32ImageErrors |= 0x01;
            break;
        case 'S':
            g.u32ImageErrors |= 0x02;
            break;
        case 'T':
            g.u32ImageErrors |= 0x04;
            break;
        case 's':
            g.u32ImageErrors |= 0x08;
            break;
        default:
            break;
        }
        break;
    case RADAR_REPLY_AUTO_TUNE_DONE: {
        g.bAutoTuning = false;
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_TUNING_DONE);
        // The third byte is copied only when the datagram has one, and the final 0 ends the text.
        unsigned char ac[4] = {pu8Data[0], pu8Data[1], u32Length > 2 ? pu8Data[2] : (U8)0, 0};
        U_RADAR_SERVER_vAutoTuneDone(ac);
        T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
        break;
    }
    default:
        break;
    }
}

// Returns TRUE in every case, even when there is nothing to read.
BOOLEAN T_RADAR_SERVER_bHandleDataRecieve(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo != nullptr && pMsgInfo->pMsgHeader != nullptr && pMsgInfo->pRawMsg != nullptr)
        T_RADAR_SERVER_vHandleDatagram((const U8*)pMsgInfo->pRawMsg, pMsgInfo->pMsgHeader->u32MsgSize);
    return TRUE;
}

// ---- Playback ----

void T_RADAR_SERVER_vSimulateRadar(void)
{
    // Plays one record per timer tick, and only while transmission is on.
    if (!g.bSimulation || !g.bTransmissionOn || g.pPlayback == nullptr)
        return;
    // Reads n bytes; false when the tick ends here.
    auto bRead = [](U8* p, size_t n) {
        // At the end of the file, even within a record, it rewinds and gives up this tick, so
        // playback loops. A read error stops transmission and closes the file instead.
        const size_t got = fread(p, 1, n, g.pPlayback);
        if (got == n)
            return true;
        if (feof(g.pPlayback)) {
            clearerr(g.pPlayback);
            rewind(g.pPlayback);
        } else {
            log_me("T_RADAR_SERVER_vSimulateRadar() read error stop transmission");
            T_RADAR_vToggleStopTransmission();
            fclose(g.pPlayback);
            g.pPlayback = nullptr;
        }
        return false;
    };
    U8 au8Tag[4];
    // A mismatch has used up only the four tag bytes, so the next tick tests the four bytes after
    // them.
    if (!bRead(au8Tag, 4) || memcmp(au8Tag, "CRDR", 4) != 0)
        return;
    // Static, so the record does not take up task stack; the function must not run twice at once.
    static U8 s_au8Record[RADAR_DATA_MAIL_BYTES];
    if (!bRead(s_au8Record, sizeof(s_au8Record)))
        return;
    auto field = [](U32 i) {
        // Fields are stored low byte first. Reading single bytes makes this independent of the
        // processor and of alignment.
        const U8* p = s_au8Record + RADAR_RECORD_FIELDS_AT + 4 * i;
        return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
    };
    const U32 u32Step = field(0), u32Sweep = field(1), u32Len = field(2), u32Spr = field(3), u32Spp = field(4);
    const U32 u32RangeIdx = field(5), u32Gain = field(6);
    const U8* pu8Data = s_au8Record + RADAR_RECORD_DATA_AT;
    RADAR_IMAGE_HEADER h{};
    U32 u32Sound = 0;
    // The length limit is tested first because the header is read with that length from the fixed
    // record buffer. The other tests match those for live packets and add the range index.
    if (u32Len > RADAR_DATA_BYTES || !bReadImageHeader(pu8Data, u32Len, &h) || !bImageSound(h, u32Len, &u32Sound) ||
        u32Spr == 0 || u32Spr > MAX_SWEEPS_PER_REVOLUTION || u32Sweep >= u32Spr || u32Spp == 0 ||
        u32RangeIdx >= RADAR_RANGE_COUNT) {
        vDrop("played record", u32Len);
        return;
    }
    // Written to the database so that the range change goes through vRangeChanged, like one made
    // by the user.
    vWriteFloat(RADAR_KEY_RANGE, U_RADAR_fConvertIdxToRange(u32RangeIdx));
    vWriteU32(RADAR_KEY_GAIN, u32Gain);
    vMulticast(pu8Data, u32Len);
    vMailRadarData(u32Step, u32Sweep, u32Spr, u32Spp, pu8Data, u32Len);
}

// ---- Settings ----

void T_RADAR_SERVER_vSetDefaults(BOOLEAN bSetFactoryDefaults)
{
    // A factory reset writes with P_NORMAL, the priority of the other setting writes here, while
    // start-up uses P_DEFAULT_SETTING.
    const U32 p = bSetFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    auto u = [p](FOURCHARID k, U32 v) { H_DATABASE_bUpdateEverythingU32(k, v, p, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER); };
    auto f = [p](FOURCHARID k, float v) {
        H_DATABASE_bUpdateEverythingFloat(k, v, p, D_FLOAT, nullptr, DB_TIMEOUT_NEVER);
    };
    H_DATABASE_bUpdateEverythingBoolean(RADAR_KEY_TRANSMIT, FALSE, p, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(RADAR_KEY_TIMED_TRANSMIT, FALSE, p, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    u(RADAR_KEY_TIMED_ON, 30);
    u(RADAR_KEY_TIMED_PAUSE, 30);
    u(RADAR_KEY_TRIGGER_DELAY, 166);
    u(RADAR_KEY_MAIN_BANG, 221);
    u(RADAR_KEY_GAIN, 128);
    u(RADAR_KEY_HEADING_ADJUST, 0);
    u(RADAR_KEY_AUTO_TUNE, 0);
    u(RADAR_KEY_MANUAL_TUNE, 0);
    u(RADAR_KEY_COARSE_TUNE, 0);
    u(RADAR_KEY_FINE_TUNE, 0);
    u(RADAR_KEY_SECTOR_START, 0);
    u(RADAR_KEY_SECTOR_END, 0);
    f(RADAR_KEY_PARK_ANGLE, 0.0f);
    u(RADAR_KEY_IR, 0);
    u(RADAR_KEY_STC, 128);
    u(RADAR_KEY_FTC, 0);
    f(RADAR_KEY_RANGE, 0.125f);
    u(RADAR_KEY_RANGE_INDEX, 0);
    // Where this 0 takes effect, the next non-zero model reply counts as a change, and
    // T_RADAR_SERVER_vSetGainSTCDefaults fills the per-range tables.
    u(RADAR_KEY_MODEL, 0);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i)
        u(U_RADAR_fcidGainKey(i), g.s.au32Gain[i]);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i)
        u(U_RADAR_fcidStcKey(i), g.s.au32STC[i]);
    u(RADAR_KEY_INVENTORY_STATE, 0);
    // Comes last, to read back what the database really holds after these writes.
    T_RADAR_SERVER_vResetLocalItems();
}

void T_RADAR_SERVER_vResetLocalItems(void)
{
    // Loads the settings and derives the dependent ones. The order matters: model before range
    // limit, limit before index, and index before range, gain and STC.
    Settings& s = g.s;
    vReadU32(RADAR_KEY_RANGE_INDEX, &s.u32RangeIdx);
    vReadU32(RADAR_KEY_MODEL, &s.u32ModelCode);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i) {
        vReadU32(U_RADAR_fcidGainKey(i), &s.au32Gain[i]);
        vReadU32(U_RADAR_fcidStcKey(i), &s.au32STC[i]);
    }
    vReadU32(RADAR_KEY_TIMED_ON, &g.u32TimedOn);
    vReadU32(RADAR_KEY_TIMED_PAUSE, &g.u32TimedPause);
    vReadU32(RADAR_KEY_TRIGGER_DELAY, &s.u32TriggerDelay);
    vReadU32(RADAR_KEY_MAIN_BANG, &s.u32MainBang);
    vReadU32(RADAR_KEY_HEADING_ADJUST, &s.u32HeadingAdj);
    vReadU32(RADAR_KEY_COARSE_TUNE, &s.u32CoarseTune);
    vReadU32(RADAR_KEY_FINE_TUNE, &s.u32FineTune);
    vReadU32(RADAR_KEY_SECTOR_START, &s.u32SectorStart);
    vReadU32(RADAR_KEY_SECTOR_END, &s.u32SectorEnd);
    vReadFloat(RADAR_KEY_PARK_ANGLE, &s.fParkDegree);
    vReadU32(RADAR_KEY_IR, &s.u32IR);
    vReadU32(RADAR_KEY_FTC, &s.u32FTC);
    s.u32MaxRangeIdx = u32MaxRange(s.u32ModelCode);
    // A stored index beyond the table or the model reads as the largest allowed.
    if (s.u32RangeIdx > s.u32MaxRangeIdx)
        s.u32RangeIdx = s.u32MaxRangeIdx;
    // The range follows from the index rather than from the stored range, and is written back so
    // that the two agree.
    s.fRangeInNM = U_RADAR_fConvertIdxToRange(s.u32RangeIdx);
    vWriteFloat(RADAR_KEY_RANGE, s.fRangeInNM);
    // Gain and STC come from the current range's table entries; writing them back brings the
    // single keys into line.
    s.u32Gain = s.au32Gain[s.u32RangeIdx];
    vWriteU32(RADAR_KEY_GAIN, s.u32Gain);
    s.u32STC = s.au32STC[s.u32RangeIdx];
    vWriteU32(RADAR_KEY_STC, s.u32STC);
    s.u32ParkPosition = u32ParkPosition(s.fParkDegree);
    U32 u32State = g.eState;
    vReadU32(RADAR_KEY_STATE, &u32State);
    // A stored number beyond the last state would not name a state, so it reads as NOT_PRESENT.
    g.eState = (RADAR_STATE)(u32State <= RADAR_STATE_TUNE_FAIL ? u32State : RADAR_STATE_NOT_PRESENT);
}

// Fills both tables and their database keys for a model, then recalls the current range's pair.
// Model 10 with range index 3 gives gain 200 and STC 155; other models get gain 128 there.
void T_RADAR_SERVER_vSetGainSTCDefaults(U32 u32ModelCode)
{
    static const U32 kSTC[RADAR_RANGE_COUNT] = {170, 170, 160, 155, 155, 170, 170, 170, 175,
                                                175, 175, 175, 175, 175, 175, 175, 175};
    const U32 u32Gain = u32ModelCode == 10 ? 200 : 128;
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i) {
        g.s.au32Gain[i] = u32Gain;
        g.s.au32STC[i] = kSTC[i];
        vWriteU32(U_RADAR_fcidGainKey(i), u32Gain);
    }
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i)
        vWriteU32(U_RADAR_fcidStcKey(i), kSTC[i]);
    const U32 u32Idx = g.s.u32RangeIdx < RADAR_RANGE_COUNT ? g.s.u32RangeIdx : RADAR_RANGE_COUNT - 1;
    // As after a range change, the mail for this subscribed key carries the value on to the
    // scanner and the clients.
    vWriteU32(RADAR_KEY_GAIN, g.s.au32Gain[u32Idx]);
    vWriteU32(RADAR_KEY_STC, g.s.au32STC[u32Idx]);
}

// Applies one changed setting. Most branches store it in g, command the scanner and then tell the
// clients; the request keys start an action instead.
void T_RADAR_SERVER_vHandleNewData(const MESSAGE_NEW_DATA* pNew)
{
    const FOURCHARID k = pNew->FourCharId;
    // The park angle and the range are floats, so their branches read fVal instead.
    const U32 v = pNew->dbValue.u32Val;
    Settings& s = g.s;
    if (k == RADAR_KEY_GAIN) {
        s.u32Gain = v;
        U_RADAR_SERVER_vOnSetGain(v);
        vSetGainTableItem(v);
        vSendU32All(k, v);
        // Clients keep the per-range table too, so they get the same value under the current
        // range's key.
        vSendU32All(U_RADAR_fcidGainKey(s.u32RangeIdx), v);
    } else if (k == RADAR_KEY_STC) {
        s.u32STC = v;
        U_RADAR_SERVER_vOnSetSTC(v);
        vSetSTCTableItem(v);
        vSendU32All(k, v);
        vSendU32All(U_RADAR_fcidStcKey(s.u32RangeIdx), v);
    } else if (k == RADAR_KEY_FTC) {
        s.u32FTC = v;
        U_RADAR_SERVER_vOnSetFTC(v);
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_IR) {
        s.u32IR = v;
        U_RADAR_SERVER_vOnSetIR(v);
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_TRIGGER_DELAY) {
        s.u32TriggerDelay = v;
        U_RADAR_SERVER_vOnTriggerDelay(v);
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_MAIN_BANG) {
        s.u32MainBang = v;
        U_RADAR_SERVER_vOnMainBangSuppression(v);
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_HEADING_ADJUST) {
        s.u32HeadingAdj = v;
        U_RADAR_SERVER_vOnHeadingLineAdjustment(v & 0xFFFF);
        // The sector command contains the heading, so a new heading needs the sector sent again.
        vSendSectorOff();
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_SECTOR_START) {
        s.u32SectorStart = v;
        s.bSectorStartSet = true;
        vSectorBoundSet();
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_SECTOR_END) {
        s.u32SectorEnd = v;
        s.bSectorEndSet = true;
        vSectorBoundSet();
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_PARK_ANGLE) {
        s.fParkDegree = pNew->dbValue.fVal;
        s.u32ParkPosition = u32ParkPosition(s.fParkDegree);
        // 360 and 0 are the same direction. The position above is already 0 for both, and clients
        // are given 0.
        if (s.fParkDegree == 360.0f)
            s.fParkDegree = 0.0f;
        U_RADAR_SERVER_vOnParkPosition(s.u32ParkPosition);
        T_RADAR_SERVER_vSendSettingsAll(k, &s.fParkDegree);
    } else if (k == RADAR_KEY_COARSE_TUNE || k == RADAR_KEY_FINE_TUNE) {
        const bool bCoarse = k == RADAR_KEY_COARSE_TUNE;
        (bCoarse ? s.u32CoarseTune : s.u32FineTune) = v;
        vTuneValue(bCoarse, v);
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_TIMED_ON) {
        // Takes effect when the next on phase is armed; a timer already running is not changed.
        g.u32TimedOn = v;
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_TIMED_PAUSE) {
        g.u32TimedPause = v;
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_RANGE) {
        vRangeChanged(pNew->dbValue.fVal);
    } else if (k == RADAR_KEY_TRANSMIT) {
        vTransmission(v == 1);
    } else if (k == RADAR_KEY_TIMED_TRANSMIT) {
        vTimedTransmission(v == 1);
    } else if (k == RADAR_KEY_AUTO_TUNE) {
        // Only 1 starts the tuning, but clients are told about any value.
        if (v == 1)
            vAutoTuneRequest();
        vSendU32All(k, v);
    } else if (k == RADAR_KEY_MANUAL_TUNE) {
        if (v == 1)
            vManualTuneRequest();
        vSendU32All(k, v);
    } else if (k == FCID("CVEW")) {
        g.u32View = v;
    }
}

// ---- Clients ----

void T_RADAR_SERVER_vSendSettingsToNetworkDestination(const GMSG_ADDRESS* pAddress, FOURCHARID Fcid,
                                                      const void* pData)
{
    // Sends one setting to one station. The type behind pData depends on the key: a float for park
    // angle and range, one byte for the two transmit flags, otherwise a U32.
    if (pAddress == nullptr || pData == nullptr)
        return;
    RADAR_SETTING_CHANGE c{CMD_ID_RADAR_SETTING_CHANGE, Fcid, 0, TRUE};
    const char a = (char)(Fcid & 0xFF), b = (char)(Fcid >> 8 & 0xFF), d = (char)(Fcid >> 16 & 0xFF),
               e = (char)(Fcid >> 24 & 0xFF);
    if (Fcid == RADAR_KEY_PARK_ANGLE || Fcid == RADAR_KEY_RANGE) {
        float f;
        memcpy(&f, pData, 4);
        c.dbValue = u32Bits(f);
        log_me("T_RADAR_SERVER_vSendSettingsToNetworkDestinations Fcid %c%c%c%c   %f", a, b, d, e, (double)f);
    } else if (Fcid == RADAR_KEY_TRANSMIT || Fcid == RADAR_KEY_TIMED_TRANSMIT) {
        // Callers pass the address of a single U8 here, so reading four bytes would run past it.
        c.dbValue = *(const U8*)pData;
        log_me("T_RADAR_SERVER_vSendSettingsToNetworkDestinations Fcid %c%c%c%c   %d", a, b, d, e, (int)c.dbValue);
    } else {
        memcpy(&c.dbValue, pData, 4);
        log_me("T_RADAR_SERVER_vSendSettingsToNetworkDestinations Fcid %c%c%c%c  %d", a, b, d, e, (int)c.dbValue);
    }
    // The port is changed in a copy, because the caller's address may be a list entry that must
    // keep its own.
    GMSG_ADDRESS to = *pAddress;
    to.uAddr.Socket.u32Port = RADAR_CLIENT_PORT;
    calls().pfnSendSetting(&to, &c);
}

void T_RADAR_SERVER_vSendSettingsAll(FOURCHARID Fcid, const void* pData)
{
    if (g.pvClients == nullptr)
        return;
    int i = 0;
    U32 u32User = 0;
    while (const GMSG_ADDRESS* a = U_NETWORKDEST_gapNext(g.pvClients, &i, &u32User)) {
        const GMSG_ADDRESS copy = *a;
        T_RADAR_SERVER_vSendSettingsToNetworkDestination(&copy, Fcid, pData);
    }
}

void T_RADAR_SERVER_vSynchronizeNewClientControls(const GMSG_ADDRESS* pAddress)
{
    log_me("T_RADAR_SERVER_bSynchronizeNewClientControls send current values");
    vSyncKeys(pAddress);
}

// Adds or removes a client station. A newly added one is sent the full set of settings straight
// away.
void T_RADAR_SERVER_vRegisterRequest(const radarRequestDataType* pRequest, U32 u32SenderIp)
{
    log_me("T_RADAR_SERVER_bHandleNewRegisterRequest: request->registerFlag = %d u32Address = %08X\n, mac = %0x",
           (int)pRequest->registerFlag, (unsigned)u32SenderIp, (unsigned)pRequest->u32MacAddress);
    if (g.pvClients == nullptr)
        g.pvClients = U_NETWORKDEST_pvNew();
    if (pRequest->registerFlag == 0) {
        // A station that signs off is found by its IP address alone.
        vRemoveClientWhere(u32SenderIp, 0, false);
        return;
    }
    // Removes an earlier entry with the same IP or MAC first. Otherwise a station that restarts
    // would be listed twice and receive each setting twice.
    vRemoveClientWhere(u32SenderIp, pRequest->u32MacAddress, true);
    const GMSG_ADDRESS a = clientAddress(u32SenderIp);
    const U32 u32Handle = U_NETWORKDEST_u32NewRecord(&s_clientRecords, ClientRecord{pRequest->u32MacAddress});
    // Without a record the client is still registered; it can then be found by IP address but not
    // by MAC.
    if (u32Handle == NETWORKDEST_NO_HANDLE)
        log_me(" T_RADAR_SERVER_bRegisterNetworkDestination: H_MEMORY_pvMalloc failed!\n");
    // When the list refuses the entry, nothing else refers to the record, so it is freed here.
    if (!U_NETWORKDEST_bRegisterNetworkDestination(g.pvClients, &a, TRUE, u32Handle))
        U_NETWORKDEST_vFreeRecord(&s_clientRecords, u32Handle);
    T_RADAR_SERVER_vSynchronizeNewClientControls(&a);
}

BOOLEAN T_RADAR_SERVER_bHandleNewRegisterRequest(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pStructMsg == nullptr || pMsgInfo->pMsgHeader == nullptr)
        return TRUE;
    // The client's address comes from the message header, not from the request itself.
    T_RADAR_SERVER_vRegisterRequest((const radarRequestDataType*)pMsgInfo->pStructMsg,
                                    pMsgInfo->pMsgHeader->SrcAddress.uAddr.Socket.u32Address);
    return TRUE;
}

// Applies a setting asked for by a client. It only changes the database or calls a toggle; the
// scanner and the other clients follow when the change comes back as a mail.
void T_RADAR_SERVER_vApplySettingChange(const RADAR_SETTING_CHANGE* pChange)
{
    const FOURCHARID k = pChange->FourCharId;
    const char a = (char)(k & 0xFF), b = (char)(k >> 8 & 0xFF), d = (char)(k >> 16 & 0xFF),
               e = (char)(k >> 24 & 0xFF);
    const U32 v = pChange->dbValue;
    bool bGain = false;
    const int nIdx = nTableIndex(k, &bGain);
    const RADAR_KEY_INFO* pInfo = U_RADAR_pKeyInfo(k);
    // Only the radar settings a user changes; never the mailboxes, the
    // state or the model, and no index beyond the table or the model.
    const bool bSetting = pInfo != nullptr && pInfo->eKind != RADAR_KEY_MAILBOX && k != RADAR_KEY_STATE &&
                          k != RADAR_KEY_INVENTORY_STATE && k != RADAR_KEY_MODEL && k != RADAR_KEY_IMAGE_READY &&
                          k != RADAR_KEY_RECORD;
    // With a largest index of 12, a range index of 13 and the key "SG13" are both refused.
    const bool bIndexOk = (k != RADAR_KEY_RANGE_INDEX || v <= g.s.u32MaxRangeIdx) &&
                          (nIdx < 0 || (U32)nIdx <= g.s.u32MaxRangeIdx);
    // Per-range keys are let through by their index alone, even if the key table does not list
    // them.
    if ((!bSetting && nIdx < 0) || !bIndexOk) {
        log_me("T_RADAR_SERVER_bHandleSettingChange Fcid %c%c%c%c  %d dropped", a, b, d, e, (int)v);
        return;
    }
    if (k == RADAR_KEY_PARK_ANGLE || k == RADAR_KEY_RANGE) {
        // The float arrives as raw bits, so it is converted back and not cast.
        const float f = fFromBits(v);
        log_me("T_RADAR_SERVER_bHandleSettingChange Fcid %c%c%c%c   %f", a, b, d, e, (double)f);
        vWriteFloat(k, f);
    } else if (k == RADAR_KEY_TRANSMIT) {
        log_me("T_RADAR_SERVER_bHandleSettingChange Fcid %c%c%c%c   %d", a, b, d, e, (int)v);
        if (v == 1)
            T_RADAR_vToggleStartTransmission();
        else
            T_RADAR_vToggleStopTransmission();
    } else if (k == RADAR_KEY_TIMED_TRANSMIT) {
        log_me("T_RADAR_SERVER_bHandleSettingChange Fcid %c%c%c%c   %d", a, b, d, e, (int)v);
        if (v == 1)
            T_RADAR_vToggleTimedTransmission();
    } else {
        log_me("T_RADAR_SERVER_bHandleSettingChange Fcid %c%c%c%c  %d", a, b, d, e, (int)v);
        // For a subscribed key the resulting mail does the rest. Per-range keys and the range
        // index are only stored at this point.
        vWriteU32(k, v);
    }
}

BOOLEAN T_RADAR_SERVER_bHandleSettingChange(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo != nullptr && pMsgInfo->pStructMsg != nullptr)
        T_RADAR_SERVER_vApplySettingChange((const RADAR_SETTING_CHANGE*)pMsgInfo->pStructMsg);
    return TRUE;
}

// ---- Mails ----

BOOLEAN T_RADAR_SERVER_bHandleMail(MSGHEADER* pMail)
{
    // Handles one mail from the UDP mailbox and disposes of it. The result is FALSE only for a
    // shutdown handled by the master, which ends the main loop.
    const GENERIC_MESSAGE* pGeneric = (const GENERIC_MESSAGE*)pMail;
    BOOLEAN bGoOn = TRUE;
    if (!g.bMaster) {
        // A receive mail that is not handled goes through U_GMSG_bSkipReceive before it is dumped;
        // the same pairing is used wherever messages are discarded.
        if (pGeneric->Cmd == CMD_ID_GMSG_RECEIVE)
            U_GMSG_bSkipReceive((MSG_GMSG_RECEIVE*)pMail);
        H_MEMORY_vDumpMail(pMail);
        return TRUE;
    }
    switch (pGeneric->Cmd) {
    case CMD_ID_SHUTDOWN:
        U_RADAR_SERVER_bStopTransmission();
        for (SEMA s : {SEMA_TIMER_RADAR_HEARTBEAT, SEMA_TIMER_RADAR_WARMUP, SEMA_TIMER_RADAR_PLAYBACK,
                       SEMA_TIMER_RADAR_TIMED_XMIT, SEMA_TIMER_RADAR_SERVER_NETWORK})
            T_RADAR_SERVER_vCancelTimer(s);
        bGoOn = FALSE;
        break;
    case CMD_ID_NEW_DATA:
        T_RADAR_SERVER_vHandleNewData((const MESSAGE_NEW_DATA*)pMail);
        break;
    case CMD_ID_RESET_POS:
        T_RADAR_SERVER_vSetDefaults(TRUE);
        // The simulation starts again through the warm-up timer, while a real scanner is asked for
        // its preset values.
        if (g.u32SystemState == STATE_SIMULATION || g.u32SystemState == STATE_POINT_OF_SALE)
            T_RADAR_SERVER_vStartTimer(RADAR_WARMUP_MS, RADAR_WARMUP_MS, SEMA_TIMER_RADAR_WARMUP);
        else
            U_RADAR_SERVER_vOnPresetValuesRequest();
        break;
    case CMD_ID_RUN_SYSTEM:
        g.bRun = true;
        // Without a valid system state nothing is started, not even the network timer.
        if (bFetchU32(FCID("CCST"), &g.u32SystemState)) {
            T_RADAR_SERVER_bHandleRunSystem();
            T_RADAR_SERVER_vStartTimer(RADAR_SERVER_NETWORK_MS, RADAR_SERVER_NETWORK_MS,
                                       SEMA_TIMER_RADAR_SERVER_NETWORK);
        }
        break;
    case CMD_ID_GMSG_RECEIVE:
        // In simulation the picture comes from the playback file, so scanner messages are skipped.
        if (g.bTaskRunning && g.u32SystemState == STATE_NORMAL_RUN)
            U_GMSG_bHandleReceive((MSG_GMSG_RECEIVE*)pMail);
        else
            U_GMSG_bSkipReceive((MSG_GMSG_RECEIVE*)pMail);
        break;
    default:
        break;
    }
    // The mail is gone after this, so handlers must not keep pointers into it.
    H_MEMORY_vDumpMail(pMail);
    return bGoOn;
}

void T_RADAR_SERVER_vHandleTcpMail(MSGHEADER* pMail)
{
    const GENERIC_MESSAGE* pGeneric = (const GENERIC_MESSAGE*)pMail;
    log_me("T_RADAR_SERVER_vMain msg received TCP cmd %d", (int)pGeneric->Cmd);
    if (pGeneric->Cmd == CMD_ID_GMSG_RECEIVE) {
        // Unlike the UDP mailbox, this one asks only for mastership, so clients can register and
        // change settings during simulation too.
        if (g.bMaster)
            U_GMSG_bHandleReceive((MSG_GMSG_RECEIVE*)pMail);
        else
            U_GMSG_bSkipReceive((MSG_GMSG_RECEIVE*)pMail);
    }
    H_MEMORY_vDumpMail(pMail);
}

void T_RADAR_SERVER_vOnTimer(SEMA sema)
{
    switch (sema) {
    case SEMA_TIMER_RADAR_WARMUP:
        vOnWarmupTimer();
        break;
    case SEMA_TIMER_RADAR_HEARTBEAT:
        vOnHeartbeatTimer();
        break;
    case SEMA_TIMER_RADAR_PLAYBACK:
        T_RADAR_SERVER_vSimulateRadar();
        break;
    case SEMA_TIMER_RADAR_TIMED_XMIT:
        vOnTimedTimer();
        break;
    case SEMA_TIMER_RADAR_SERVER_NETWORK:
        T_RADAR_SERVER_bHandleRunSystem();
        break;
    default:
        break;
    }
}

void T_RADAR_SERVER_vInitialize(void)
{
    // A TRUE result means the key was already taken, which is treated as fatal because two tasks
    // would share one mailbox.
    if (H_DATABASE_bUpdateEverythingU32(RADAR_KEY_SERVER_MBOX, RADAR_SERVER_UDP_MBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER))
        vFatal("Somebody else registered the RadarServer Task Maibox");
    if (H_DATABASE_bUpdateEverythingU32(RADAR_KEY_SERVER_TCP_MBOX, RADAR_SERVER_TCP_MBOX, P_NORMAL, D_MAILBOX,
                                        nullptr, DB_TIMEOUT_NEVER))
        vFatal("Somebody else registered the RadarServer TCP Task Maibox");
    // Done before the registrations below, so these first writes come before the task subscribes
    // to changes.
    T_RADAR_SERVER_vSetDefaults(FALSE);
    g.bRun = false;
    for (FOURCHARID k : s_aSubscribed) {
        // vSectorBoundSet needs both bounds to arrive, so these two keys are registered with the
        // last condition set.
        const bool bEvery = k == RADAR_KEY_SECTOR_START || k == RADAR_KEY_SECTOR_END;
        H_DATABASE_bRegisterForDataWithConditions(k, RADAR_SERVER_UDP_MBOX, TRUE, FALSE, bEvery ? TRUE : FALSE);
    }
    L_SEMA_Signal(SEMA_INFO_REFRESH);
    g.bTaskRunning = true;
}

void T_RADAR_SERVER_vResetState(void)
{
    // The timers live outside g, and the file and the list would be lost by the assignment below.
    // All of them are therefore released first.
    for (Timer& t : s_aTimers)
        T_RADAR_SERVER_vCancelTimer(t.sema);
    if (g.pPlayback != nullptr)
        fclose(g.pPlayback);
    if (g.pvClients != nullptr)
        U_NETWORKDEST_pvFree(g.pvClients);
    g = State{};
    s_clientRecords = NETWORKDEST_RECORDS<ClientRecord>{};
}

void T_RADAR_SERVER_vMain(void)
{
    T_RADAR_SERVER_vInitialize();
    const SEMA aWaitList[] = {SEMA_MBOX_RADAR_SERVER,   SEMA_MBOX_RADAR_SERVER_TCP, SEMA_TIMER_RADAR_WARMUP,
                              SEMA_TIMER_RADAR_HEARTBEAT, SEMA_TIMER_RADAR_PLAYBACK, SEMA_TIMER_RADAR_TIMED_XMIT,
                              SEMA_TIMER_RADAR_SERVER_NETWORK, 0};
    BOOLEAN bRunning = TRUE;
    while (bRunning) {
        const SEMA sema = L_SEMA_WaitMultiple(aWaitList);
        if (sema == SEMA_MBOX_RADAR_SERVER) {
            // Empties the mailbox at each wake-up but stops at the shutdown mail; whatever is left
            // goes to the disposal loop at the end.
            while (bRunning) {
                MSGHEADER* pMail = L_MBOX_Receive(RADAR_SERVER_UDP_MBOX);
                if (pMail == nullptr)
                    break;
                bRunning = T_RADAR_SERVER_bHandleMail(pMail);
            }
        } else if (sema == SEMA_MBOX_RADAR_SERVER_TCP) {
            while (MSGHEADER* pMail = L_MBOX_Receive(RADAR_SERVER_TCP_MBOX))
                T_RADAR_SERVER_vHandleTcpMail(pMail);
        } else {
            T_RADAR_SERVER_vOnTimer(sema);
        }
    }
    // Shut down: mails are disposed of from now on.
    const SEMA aMailList[] = {SEMA_MBOX_RADAR_SERVER, SEMA_MBOX_RADAR_SERVER_TCP, 0};
    // The task never returns. It goes on emptying both mailboxes, so mails sent after shutdown do
    // not pile up in memory.
    for (;;) {
        L_SEMA_WaitMultiple(aMailList);
        while (MSGHEADER* pMail = L_MBOX_Receive(RADAR_SERVER_UDP_MBOX)) {
            if (((GENERIC_MESSAGE*)pMail)->Cmd == CMD_ID_GMSG_RECEIVE)
                U_GMSG_bSkipReceive((MSG_GMSG_RECEIVE*)pMail);
            H_MEMORY_vDumpMail(pMail);
        }
        while (MSGHEADER* pMail = L_MBOX_Receive(RADAR_SERVER_TCP_MBOX)) {
            if (((GENERIC_MESSAGE*)pMail)->Cmd == CMD_ID_GMSG_RECEIVE)
                U_GMSG_bSkipReceive((MSG_GMSG_RECEIVE*)pMail);
            H_MEMORY_vDumpMail(pMail);
        }
    }
}
