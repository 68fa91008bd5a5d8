// Task 61, the radar client (see the header).
#include "radar/t_radar_client.h"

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

// Keeps this unit's radar settings and picture in step with the radar master on the network. A
// repeating timer drives the network side: it finds the master, joins its multicast group, asks
// for data, then checks that master and stream are still there. Local changes are sent to the
// master without touching the mirrors in g; what the master sends updates the mirrors first and
// the database second, so the resulting database mail compares equal and is not sent back. Image
// packets are checked and mailed to the radar data task. T_RADAR_CLIENT_vInit has to run before
// the mail loop.
constexpr const char* SOURCE_NAME = "./Working/SOURCE/t_radar_client.c";
constexpr SEMA SEMA_GOOD_KEY = 102;
constexpr U32 VIEW_RADAR = 65;
constexpr U32 VIEW_RADAR_CHART = 66;
// The sweep step sent with a packet is 4096 / R, so a larger count would make it 0.
constexpr U32 MAX_SWEEPS_PER_REVOLUTION = 4096;

// Mirrors of the settings and the state of the link to the master. The per-range tables hold gain
// and STC for each range index, while u32Gain and u32STC are the values in force.
struct State {
    U32 au32Gain[RADAR_RANGE_COUNT] = {};
    U32 au32STC[RADAR_RANGE_COUNT] = {};
    U32 u32RangeIdx = 0;
    U32 u32ModelCode = 0;
    U32 u32MaxRange = RADAR_RANGE_COUNT - 1;
    float fRangeInNM = 0.125f;
    U32 u32Gain = 0, u32STC = 0, u32FTC = 0, u32IR = 0, u32TriggerDelay = 0, u32MainBang = 0, u32HeadingAdj = 0;
    U32 u32CoarseTune = 0, u32FineTune = 0, u32SectorStart = 0, u32SectorEnd = 0;
    bool bSectorStartSet = false, bSectorEndSet = false;
    float fParkDegree = 0.0f;
    U32 u32ParkPosition = 0;
    U32 u32TimedOn = 30, u32TimedPause = 30;
    U32 u32AutoTune = 0, u32ManualTune = 0;
    bool bTransmissionOn = false;
    bool bTimedOn = false;
    RADAR_STATE eState = RADAR_STATE_NOT_PRESENT;

    bool bRegistered = false;
    bool bSync = false;
    bool bMailboxRegistered = false;
    // Set by vLeave so that the next contact, with a master or as master, signals the restart
    // once.
    bool bRestartMessage = false;
    char acGroup[24] = {};
    U32 u32ServerIp = 0;
    GMSG_ADDRESS ServerAddress = {};
    U32 u32MasterState = 0;
    // Time in milliseconds of the last accepted image packet, transmit-on message or rejoin; 0
    // switches the silence check off.
    U32 u32TransmissionReceived = 0;
    U32 u32View = 0;
    U32 u32SystemState = 0;
    bool bRunSystem = false;
    bool bTaskRunning = false;
    TIMER_INFO* pTimedTimer = nullptr;
    TIMER_INFO* pNetworkTimer = nullptr;
    // A packet's sweep number has 16 bits and cannot take this value, so the first sweep is not
    // mistaken for a repeat.
    U32 u32OldSweep = 0xFFFFFFFFu;
    U32 u32Dropped = 0;
};
State g;

// ---- The real calls ----

BOOLEAN bRealSendRequest(const GMSG_ADDRESS* pTo, radarRequestDataType* pRequest)
{
    return U_GMSG_bSendMsgNoReply(RADAR_CLIENT_MBOX, pTo, GMSG_ID_RADAR_REQUEST_DATA, &DT_RADAR_REQUEST_DATA, pRequest,
                                  0);
}

BOOLEAN bRealSendSetting(const GMSG_ADDRESS* pTo, RADAR_SETTING_CHANGE* pChange)
{
    return U_GMSG_bSendMsgNoReply(RADAR_CLIENT_MBOX, pTo, GMSG_ID_RADAR_SETTING_CHANGE, &DT_RADAR_SETTING_CHANGE,
                                  pChange, 0);
}

const RADAR_CLIENT_CALLS s_RealCalls = {T_ETHERNET_bIsAddressReady,
                                        T_SLP_CLIENT_bIsRadarMaster,
                                        T_SLP_CLIENT_bFindRadarMasterService,
                                        T_ETHERNET_vGetIPAddress,
                                        T_SLP_CLIENT_bRegisterForRadarMulticast,
                                        U_GMSG_bRegisterMailboxAll,
                                        U_GMSG_bUnregisterMailbox,
                                        bRealSendRequest,
                                        bRealSendSetting};
const RADAR_CLIENT_CALLS* s_pCalls = &s_RealCalls;

const RADAR_CLIENT_CALLS& calls()
{
    return *s_pCalls;
}

// ---- Helpers ----

U32 u32NowMs()
{
    // The cast keeps the low 32 bits; the unsigned subtraction in vSync still gives the right
    // interval across the wrap.
    const U32 u = (U32)L_CLOCK_qwGetTimeInMillis();
    return u == 0 ? 1 : u; // 0 means "none"
}

void vFatal(const char* pcText)
{
    ERROR_error(SOURCE_NAME, __LINE__, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

bool bFetchU32(FOURCHARID k, U32* p)
{
    BOOLEAN bValid = FALSE;
    U32 v = 0;
    if (!H_DATABASE_bFetchU32(k, &v, &bValid, nullptr) || !bValid)
        return false;
    *p = v;
    return true;
}

void vReadFloat(FOURCHARID k, float* p)
{
    BOOLEAN bValid = FALSE;
    float f = 0;
    if (H_DATABASE_bFetchFloat(k, &f, &bValid, nullptr) && bValid)
        *p = f;
}

void vWriteU32(FOURCHARID k, U32 v)
{
    H_DATABASE_bUpdateValueU32(k, v, P_NORMAL);
}

// Float settings travel as their raw bits in a U32 field; copying the bytes restores them, whereas
// a cast would convert the number. 0x3E000000 gives 0.125.
float fFromBits(U32 u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}

U32 u32ParkPosition(float fDegrees)
{
    // Written as a negated test so that NaN also gives 0.
    if (!(fDegrees > 0.0f) || fDegrees >= 360.0f)
        return 0;
    // 1024 positions to the turn: 90 degrees gives 256.
    return (U32)(fDegrees * 2.8444445f);
}

bool bInRadarView()
{
    return g.u32View == VIEW_RADAR || g.u32View == VIEW_RADAR_CHART;
}

GMSG_ADDRESS masterAddress(U32 u32Ip)
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, u32Ip, RADAR_MASTER_PORT);
    return a;
}

void vSetRadarState(RADAR_STATE e)
{
    log_me(" T_RADAR_T_RADAR_CLIENT_vSetRadarState radar state %s -> %s", U_RADAR_pcStateName(g.eState),
           U_RADAR_pcStateName(e));
    g.eState = e;
    vWriteU32(RADAR_KEY_STATE, e);
    vWriteU32(RADAR_KEY_INVENTORY_STATE, e);
}

// Flag 1 asks the master for data, 0 ends it. g.ServerAddress, the target of later setting
// changes, is filled in after a successful request with a flag other than 0. If "SMAC" cannot be
// read, 0 goes out in its place.
void vSendRequest(U32 u32Flag)
{
    U32 u32Mac = 0;
    bFetchU32(FCID("SMAC"), &u32Mac);
    radarRequestDataType r{u32Flag, u32Mac};
    const GMSG_ADDRESS to = masterAddress(g.u32ServerIp);
    const BOOLEAN bSent = calls().pfnSendRequest(&to, &r);
    if (u32Flag == 0)
        log_me(bSent ? "T_RADAR_CLIENT_vUnregisterForNetworkData: U_GMSG_bSendMsgNoReply OK!\n"
                     : "T_RADAR_CLIENT_vUnregisterForNetworkData: U_GMSG_bSendMsgNoReply failed!\n");
    else if (bSent) {
        log_me("T_RADAR_CLIENT_bRegisterForNetworkData register with master");
        g.ServerAddress = to;
    }
}

// Mails go to the radar data task only while it has published its
// mailbox: nobody would take them from it otherwise.
bool bDataTaskListens()
{
    U32 u32Mbox = 0;
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(RADAR_KEY_DATA_MBOX, &u32Mbox, &bValid, nullptr) && bValid &&
           u32Mbox == RADAR_DATA_MBOX;
}

// Hands the sector to the data task as an allocated mail. It is dropped without a log entry when
// nobody listens or memory is short; if sending fails, the mail still belongs to this function and
// is freed here.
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
    if (L_MBOX_Send(RADAR_DATA_MBOX, &m->header.msghdr, RADAR_DATA_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

// Ends the link to the master. The order matters: the farewell request needs u32ServerIp and names
// the mailbox as sender, so both are given up after it. With bRegistered cleared, the next timer
// call starts the search again.
void vLeave()
{
    log_me("T_RADAR_CLIENT_vSetupNetworkInterface  unregistering multicast from %s", g.acGroup);
    if (g.u32ServerIp != 0)
        vSendRequest(0);
    calls().pfnUnregisterMailbox(RADAR_CLIENT_MBOX);
    calls().pfnRegisterForMulticast(g.acGroup, RADAR_IMAGE_STREAM_PORT, FALSE);
    g.bRegistered = g.bMailboxRegistered = g.bSync = false;
    g.u32ServerIp = 0;
    g.bRestartMessage = true;
}

// Checks a standing link on each timer call. It is given up when this unit has become the master,
// no master is found, or the master now uses another group.
void vSync()
{
    const U32 u32Now = u32NowMs();
    U32 u32Own = 0;
    char acServer[24] = {}, acGroup[24] = {};
    U32 u32State = 0;
    const bool bMaster = calls().pfnIsRadarMaster(&u32Own) != FALSE;
    const bool bFound = !bMaster && calls().pfnFindRadarMaster(acServer, acGroup, &u32State);
    if (bMaster || !bFound || strncmp(acGroup, g.acGroup, sizeof(acGroup)) != 0) {
        vLeave();
        return;
    }
    // Transmission is on and the radar is in view, yet nothing came for RADAR_CLIENT_SILENCE_MS:
    // leaving and joining the group again renews the membership. The time is then reset, so the
    // next attempt waits a full interval.
    if (g.bTransmissionOn && g.u32TransmissionReceived != 0 &&
        u32Now - g.u32TransmissionReceived > RADAR_CLIENT_SILENCE_MS && bInRadarView()) {
        calls().pfnRegisterForMulticast(g.acGroup, RADAR_IMAGE_STREAM_PORT, FALSE);
        calls().pfnRegisterForMulticast(g.acGroup, RADAR_IMAGE_STREAM_PORT, TRUE);
        g.u32TransmissionReceived = u32Now;
    }
}

} // namespace

const GMSG_MAP_INFO s_RADAR_CLIENT_MsgMapInfo[] = {
    {GMSG_ID_RADAR_SETTING_CHANGE, T_RADAR_CLIENT_bHandleSettingChange, &DT_RADAR_SETTING_CHANGE, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

namespace {

// A key listed here needs a branch in T_RADAR_CLIENT_vHandleNewData or an entry in pu32Mirror;
// without one its mail is ignored.
const FOURCHARID s_aSubscribed[] = {
    FCID("CVEW"),           RADAR_KEY_TRANSMIT,    RADAR_KEY_TIMED_TRANSMIT, RADAR_KEY_TIMED_ON,
    RADAR_KEY_TIMED_PAUSE,  RADAR_KEY_TRIGGER_DELAY, RADAR_KEY_MAIN_BANG,    RADAR_KEY_GAIN,
    RADAR_KEY_HEADING_ADJUST, RADAR_KEY_AUTO_TUNE, RADAR_KEY_MANUAL_TUNE,    RADAR_KEY_COARSE_TUNE,
    RADAR_KEY_FINE_TUNE,    RADAR_KEY_SECTOR_START, RADAR_KEY_SECTOR_END,    RADAR_KEY_PARK_ANGLE,
    RADAR_KEY_IR,           RADAR_KEY_STC,         RADAR_KEY_FTC,            RADAR_KEY_RANGE,
};

// The mirrored U32 of a followed key, or null.
U32* pu32Mirror(FOURCHARID k)
{
    if (k == RADAR_KEY_GAIN)
        return &g.u32Gain;
    if (k == RADAR_KEY_STC)
        return &g.u32STC;
    if (k == RADAR_KEY_FTC)
        return &g.u32FTC;
    if (k == RADAR_KEY_IR)
        return &g.u32IR;
    if (k == RADAR_KEY_TRIGGER_DELAY)
        return &g.u32TriggerDelay;
    if (k == RADAR_KEY_MAIN_BANG)
        return &g.u32MainBang;
    if (k == RADAR_KEY_HEADING_ADJUST)
        return &g.u32HeadingAdj;
    if (k == RADAR_KEY_COARSE_TUNE)
        return &g.u32CoarseTune;
    if (k == RADAR_KEY_FINE_TUNE)
        return &g.u32FineTune;
    if (k == RADAR_KEY_SECTOR_START)
        return &g.u32SectorStart;
    if (k == RADAR_KEY_SECTOR_END)
        return &g.u32SectorEnd;
    if (k == RADAR_KEY_TIMED_ON)
        return &g.u32TimedOn;
    if (k == RADAR_KEY_TIMED_PAUSE)
        return &g.u32TimedPause;
    if (k == RADAR_KEY_AUTO_TUNE)
        return &g.u32AutoTune;
    if (k == RADAR_KEY_MANUAL_TUNE)
        return &g.u32ManualTune;
    return nullptr;
}

// The per-range index of "SGnn" or "SSnn", or -1 for another key.
int nTableIndex(FOURCHARID fcid, bool* pbGain)
{
    // The first character sits in the low byte. "SG07" gives 7 with *pbGain true; two digits can
    // reach 99, so the caller still has to check against RADAR_RANGE_COUNT.
    const char c0 = (char)(fcid & 0xFF), c1 = (char)(fcid >> 8 & 0xFF);
    const char d0 = (char)(fcid >> 16 & 0xFF), d1 = (char)(fcid >> 24 & 0xFF);
    if (c0 != 'S' || (c1 != 'G' && c1 != 'S') || d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9')
        return -1;
    *pbGain = c1 == 'G';
    return (d0 - '0') * 10 + (d1 - '0');
}

// Starts with the transmitting phase. A pause of 0 means no alternation: the timer is not started
// and transmission simply goes on. The timer is allocated once and reused; it is set for one phase
// at a time, 30 giving 30000, as the phases can differ in length.
void vStartTimedTransmission()
{
    g.bTimedOn = g.bTransmissionOn = true;
    log_me("T_RADAR_CLIENT_vOnStartTimedTransmission");
    if (g.u32TimedPause != 0) {
        if (g.pTimedTimer == nullptr) {
            g.pTimedTimer = L_TIMER_Allocate();
            if (g.pTimedTimer == nullptr)
                vFatal("T_RADAR_CLIENT_vStart Timed Transmission Timer- Out of timers");
        }
        L_TIMER_Start(g.pTimedTimer, (TICKS)(g.u32TimedOn * 1000), 0, SEMA_TIMER_RADAR_CLIENT_XMIT);
    }
    T_RADAR_vToggleStartTransmission();
}

void vHandleTimedTimer()
{
    if (g.pTimedTimer == nullptr)
        return;
    // bTimedOn still names the phase that has just ended, so the flag must be flipped last. After
    // a transmitting phase the standby message goes up and the timer gets the pause length.
    T_RADAR_vLoadStandbyMessageLayer(g.bTimedOn ? TRUE : FALSE);
    L_TIMER_Start(g.pTimedTimer, (TICKS)((g.bTimedOn ? g.u32TimedPause : g.u32TimedOn) * 1000), 0,
                  SEMA_TIMER_RADAR_CLIENT_XMIT);
    g.bTimedOn = !g.bTimedOn;
    // Off during the pause, which also keeps vSync from treating the silence as a lost stream.
    g.bTransmissionOn = g.bTimedOn;
}

void vReleaseTimer(TIMER_INFO** pp)
{
    if (*pp == nullptr)
        return;
    L_TIMER_Stop(*pp);
    L_TIMER_Release(*pp);
    *pp = nullptr;
}

// Checks an image packet and mails it to the data task. A malformed packet is counted in
// u32Dropped; one that is well formed but not wanted now (other view, sweep out of range, repeat
// of the last sweep, nobody listening) is let go uncounted.
void vProcessRawData(const U8* p, U32 n)
{
    if (n < RADAR_IMAGE_HEADER_BYTES) {
        ++g.u32Dropped;
        return;
    }
    // The 16-bit fields are little-endian. Each of the P sweeps takes N / 2 bytes: P = 4 and N =
    // 512 need 1024 bytes after the header.
    const U32 P = p[37], N = (U32)(p[38] | p[39] << 8), R = (U32)(p[40] | p[41] << 8), F = (U32)(p[42] | p[43] << 8);
    const U32 u32Len = RADAR_IMAGE_HEADER_BYTES + P * (N / 2);
    // These limits guard what follows: R = 0 would divide by zero, u32Len above n would read past
    // the datagram, and RADAR_DATA_BYTES bounds the copy into the mail.
    if (P == 0 || R == 0 || R > MAX_SWEEPS_PER_REVOLUTION || u32Len > n || u32Len > RADAR_DATA_BYTES) {
        ++g.u32Dropped;
        log_me("T_RADAR_CLIENT image packet of %u bytes dropped", (unsigned)n);
        return;
    }
    // Stamped before the filters, so a healthy stream counts as alive even when its sweeps are not
    // shown.
    g.u32TransmissionReceived = u32NowMs();
    if (!bInRadarView() || F >= R || F == g.u32OldSweep)
        return;
    if (!bDataTaskListens())
        return;
    g.u32OldSweep = F;
    auto* m = (MSG_RADAR_DATA*)H_MEMORY_pvMalloc(sizeof(MSG_RADAR_DATA));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof(*m));
    m->header.Cmd = CMD_ID_RADAR_DATA;
    m->u32Step = 4096 / R;
    m->u32SweepPosition = F;
    m->u32DataLen = u32Len;
    m->u32SweepsPerRevolution = R;
    m->u32SweepsPerPacket = P;
    m->u32RangeIdx = g.u32RangeIdx;
    m->u32Gain = g.u32Gain;
    memcpy(m->u32Data, p, u32Len);
    if (L_MBOX_Send(RADAR_DATA_MBOX, &m->header.msghdr, RADAR_DATA_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

} // namespace

// The pointer is kept, not the contents, so the table must outlive its use; null brings the real
// calls back.
void T_RADAR_CLIENT_vInstallCalls(const RADAR_CLIENT_CALLS* pCalls)
{
    s_pCalls = pCalls ? pCalls : &s_RealCalls;
}

BOOLEAN T_RADAR_CLIENT_bRegistered(void)
{
    return g.bRegistered ? TRUE : FALSE;
}

BOOLEAN T_RADAR_CLIENT_bSynchronised(void)
{
    return g.bSync ? TRUE : FALSE;
}

BOOLEAN T_RADAR_CLIENT_bTransmissionOn(void)
{
    return g.bTransmissionOn ? TRUE : FALSE;
}

U32 T_RADAR_CLIENT_u32Gain(void)
{
    return g.u32Gain;
}

U32 T_RADAR_CLIENT_u32DroppedDatagrams(void)
{
    return g.u32Dropped;
}

U32 T_RADAR_CLIENT_u32MakeIpFromString(const char* stringIP)
{
    U32 u32 = 0;
    return T_SLP_CLIENT_bParseDotted(stringIP, &u32) ? u32 : 0;
}

// ---- Settings ----

void T_RADAR_CLIENT_vSetDefaults(BOOLEAN bSetFactoryDefaults)
{
    // A factory reset writes with P_NORMAL, the start-up call with P_DEFAULT_SETTING. The mirrors
    // are then filled by reading the database back, so they follow what it ended up with rather
    // than the numbers listed here.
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
    u(RADAR_KEY_MODEL, 0);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i)
        u(U_RADAR_fcidGainKey(i), g.au32Gain[i]);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i)
        u(U_RADAR_fcidStcKey(i), g.au32STC[i]);
    u(RADAR_KEY_INVENTORY_STATE, 0);
    T_RADAR_CLIENT_vResetLocalItems();
}

// Refills the mirrors from the database; a key that cannot be read leaves its mirror unchanged.
// The range index leads: range, gain and STC are derived from it and written back, which overrides
// whatever those three keys held.
void T_RADAR_CLIENT_vResetLocalItems(void)
{
    bFetchU32(RADAR_KEY_RANGE_INDEX, &g.u32RangeIdx);
    bFetchU32(RADAR_KEY_MODEL, &g.u32ModelCode);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i) {
        bFetchU32(U_RADAR_fcidGainKey(i), &g.au32Gain[i]);
        bFetchU32(U_RADAR_fcidStcKey(i), &g.au32STC[i]);
    }
    bFetchU32(RADAR_KEY_TIMED_ON, &g.u32TimedOn);
    bFetchU32(RADAR_KEY_TIMED_PAUSE, &g.u32TimedPause);
    bFetchU32(RADAR_KEY_TRIGGER_DELAY, &g.u32TriggerDelay);
    bFetchU32(RADAR_KEY_MAIN_BANG, &g.u32MainBang);
    bFetchU32(RADAR_KEY_HEADING_ADJUST, &g.u32HeadingAdj);
    bFetchU32(RADAR_KEY_COARSE_TUNE, &g.u32CoarseTune);
    bFetchU32(RADAR_KEY_FINE_TUNE, &g.u32FineTune);
    bFetchU32(RADAR_KEY_SECTOR_START, &g.u32SectorStart);
    bFetchU32(RADAR_KEY_SECTOR_END, &g.u32SectorEnd);
    vReadFloat(RADAR_KEY_PARK_ANGLE, &g.fParkDegree);
    bFetchU32(RADAR_KEY_IR, &g.u32IR);
    bFetchU32(RADAR_KEY_FTC, &g.u32FTC);
    // Limited before use, as the index goes straight into au32Gain and au32STC.
    if (g.u32RangeIdx >= RADAR_RANGE_COUNT)
        g.u32RangeIdx = RADAR_RANGE_COUNT - 1;
    g.fRangeInNM = U_RADAR_fConvertIdxToRange(g.u32RangeIdx);
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, g.fRangeInNM, P_NORMAL);
    g.u32Gain = g.au32Gain[g.u32RangeIdx];
    vWriteU32(RADAR_KEY_GAIN, g.u32Gain);
    g.u32STC = g.au32STC[g.u32RangeIdx];
    vWriteU32(RADAR_KEY_STC, g.u32STC);
    g.u32ParkPosition = u32ParkPosition(g.fParkDegree);
    g.u32MaxRange = U_RADAR_u32MaxOperationalRange(g.u32ModelCode);
}

// ---- Network ----

void T_RADAR_CLIENT_vSetupNetworkInterface(void)
{
    // Successive calls take the link through its stages. Unregistered, it looks for a master and
    // joins its group; the first call after that sends the data request and marks the link
    // synchronised; from then on vSync watches it. A search or join that fails is tried again at
    // the next timer signal.
    if (!g.bRegistered) {
        g.ServerAddress = GMSG_ADDRESS{};
        if (!calls().pfnIsAddressReady()) {
            if (g.u32SystemState == STATE_NORMAL_RUN && g.bTransmissionOn) {
                T_RADAR_vToggleStopTransmission();
                vSetRadarState(RADAR_STATE_NOT_PRESENT);
            }
            return;
        }
        if (calls().pfnIsRadarMaster(&g.u32ServerIp)) {
            if (g.bRestartMessage) {
                L_SEMA_Signal(SEMA_RADAR_RESTART_TRANSMIT);
                g.bRestartMessage = false;
            }
            return;
        }
        char acServer[24] = {}, acGroup[24] = {};
        U32 u32State = 0;
        if (!calls().pfnFindRadarMaster(acServer, acGroup, &u32State))
            return;
        char acOwn[24] = {};
        calls().pfnGetIPAddress(acOwn);
        // The service found can be this unit's own; it must not become its own client.
        if (strncmp(acServer, acOwn, sizeof(acOwn)) == 0)
            return;
        g.u32MasterState = u32State;
        memset(g.acGroup, 0, sizeof(g.acGroup));
        // At most 16 characters go into a zeroed buffer of 24, so the text stays terminated.
        memcpy(g.acGroup, acGroup, strnlen(acGroup, 16));
        if (g.bRestartMessage) {
            L_SEMA_Signal(SEMA_RADAR_RESTART_TRANSMIT);
            g.bRestartMessage = false;
        }
        // Done once per link: when the multicast join below fails, the next attempt finds the
        // mailbox registered already.
        if (!g.bMailboxRegistered) {
            if (calls().pfnRegisterMailbox(RADAR_CLIENT_MBOX, RES_RADAR_CLIENT, SEMA_GMSG_RADAR_CLIENT,
                                           s_RADAR_CLIENT_MsgMapInfo, RADAR_CLIENT_PORT, FALSE)) {
                log_me("T_RADAR_CLIENT_vSetupNetworkInterface network interface setup");
                g.bMailboxRegistered = true;
            } else {
                log_me("T_RADAR_CLIENT_vSetupNetworkInterface ethernet ready, network interfce not set up");
            }
        }
        g.u32ServerIp = T_RADAR_CLIENT_u32MakeIpFromString(acServer);
        log_me("T_RADAR_CLIENT_vSetupNetworkInterface found radar service serverip %s", acServer);
        if (calls().pfnRegisterForMulticast(g.acGroup, RADAR_IMAGE_STREAM_PORT, TRUE)) {
            g.bRegistered = true;
            log_me("T_RADAR_CLIENT_vSetupNetworkInterface added multicast from radar master");
        }
        return;
    }
    // One request per registration; vLeave clears bSync.
    if (!g.bSync) {
        log_me("T_RADAR_CLIENT_bRegisterForNetworkData");
        log_me(" T_RADAR_CLIENT_bRegisterForNetworkData dest address 0x%x:%d", (unsigned)g.u32ServerIp,
               (int)RADAR_MASTER_PORT);
        vSendRequest(1);
        g.bSync = true;
    }
    vSync();
}

// ---- Local changes ----

void T_RADAR_CLIENT_vHandleNewData(const MESSAGE_NEW_DATA* pNew)
{
    // Turns a local change into a message to the master. The mirror is not updated here: that
    // happens when the master's message comes in through T_RADAR_CLIENT_vApplySettingChange, so
    // until then a repeated change is sent again.
    const FOURCHARID k = pNew->FourCharId;
    const U32 v = pNew->dbValue.u32Val;
    bool bDiffers = false;
    bool bFloat = false;
    if (k == FCID("CVEW")) {
        g.u32View = v;
        return;
    }
    if (k == RADAR_KEY_TRANSMIT || k == RADAR_KEY_TIMED_TRANSMIT) {
        L_SEMA_Signal(SEMA_GOOD_KEY);
        bDiffers = (v != 0) != (k == RADAR_KEY_TRANSMIT ? g.bTransmissionOn : g.bTimedOn);
    } else if (k == RADAR_KEY_PARK_ANGLE || k == RADAR_KEY_RANGE) {
        bFloat = true;
        bDiffers = pNew->dbValue.fVal != (k == RADAR_KEY_RANGE ? g.fRangeInNM : g.fParkDegree);
    } else if (U32* p = pu32Mirror(k)) {
        bDiffers = v != *p;
    } else {
        return;
    }
    // This stops the echo: a value the master just set is already in the mirror when its database
    // mail arrives, and would otherwise go straight back.
    if (!bDiffers)
        return;
    RADAR_SETTING_CHANGE c{CMD_ID_RADAR_SETTING_CHANGE, k, v, pNew->bValid};
    if (calls().pfnSendSetting(&g.ServerAddress, &c)) {
        if (bFloat)
            log_me("T_RADAR_CLIENT_vSendSettingToRadarServer %c%c%c%c %f", (char)(k & 0xFF), (char)(k >> 8 & 0xFF),
                   (char)(k >> 16 & 0xFF), (char)(k >> 24 & 0xFF), (double)pNew->dbValue.fVal);
        else
            log_me("T_RADAR_CLIENT_vSendSettingToRadarServer %c%c%c%c %d", (char)(k & 0xFF), (char)(k >> 8 & 0xFF),
                   (char)(k >> 16 & 0xFF), (char)(k >> 24 & 0xFF), (int)v);
    }
}

// ---- The master's changes ----

void T_RADAR_CLIENT_vApplySettingChange(const RADAR_SETTING_CHANGE* pChange)
{
    // Applies one setting from the master. The mirror is set before the database is written, which
    // T_RADAR_CLIENT_vHandleNewData needs to recognise the change as known. Keys without a branch
    // are ignored.
    const FOURCHARID k = pChange->FourCharId;
    const U32 v = pChange->dbValue;
    bool bGain = false;
    const int nIdx = nTableIndex(k, &bGain);
    if (nIdx >= 0) {
        if ((U32)nIdx >= RADAR_RANGE_COUNT) {
            log_me("T_RADAR_CLIENT_bHandleSettingChange index %d dropped", nIdx);
            return;
        }
        (bGain ? g.au32Gain : g.au32STC)[nIdx] = v;
        vWriteU32(k, v);
        return;
    }
    if (k == RADAR_KEY_RANGE_INDEX) {
        if (v >= RADAR_RANGE_COUNT) {
            log_me("T_RADAR_CLIENT_bHandleSettingChange range index %u dropped", (unsigned)v);
            return;
        }
        g.u32RangeIdx = v;
        vWriteU32(k, v);
    } else if (U32* p = pu32Mirror(k)) {
        // The ends come as two messages. Mailing after the first would pair a new start with an
        // old end, so the mail waits until both have come, in either order, and then the flags
        // start over.
        if (k == RADAR_KEY_SECTOR_START || k == RADAR_KEY_SECTOR_END) {
            *p = v;
            vWriteU32(k, v);
            (k == RADAR_KEY_SECTOR_START ? g.bSectorStartSet : g.bSectorEndSet) = true;
            if (g.bSectorStartSet && g.bSectorEndSet) {
                g.bSectorStartSet = g.bSectorEndSet = false;
                vMailSectorBlank(g.u32SectorStart, g.u32SectorEnd);
            }
            return;
        }
        *p = v;
        vWriteU32(k, v);
    } else if (k == RADAR_KEY_RANGE) {
        g.fRangeInNM = fFromBits(v);
        H_DATABASE_bUpdateValueFloat(k, g.fRangeInNM, P_NORMAL);
    } else if (k == RADAR_KEY_MODEL) {
        g.u32ModelCode = v;
        g.u32MaxRange = U_RADAR_u32MaxOperationalRange(v);
        vWriteU32(k, v);
    } else if (k == RADAR_KEY_PARK_ANGLE) {
        const float f = fFromBits(v);
        // Without this case fParkDegree would be stored as 360; u32ParkPosition gives 0 for it
        // either way.
        if (f == 360.0f) {
            g.fParkDegree = 0.0f;
            g.u32ParkPosition = 0;
        } else {
            g.fParkDegree = f;
            g.u32ParkPosition = u32ParkPosition(f);
        }
        H_DATABASE_bUpdateValueFloat(k, g.fParkDegree, P_NORMAL);
    } else if (k == RADAR_KEY_STATE) {
        // A number above RADAR_STATE_TUNE_FAIL is treated as not present.
        vSetRadarState((RADAR_STATE)(v <= RADAR_STATE_TUNE_FAIL ? v : RADAR_STATE_NOT_PRESENT));
    } else if (k == RADAR_KEY_TRANSMIT) {
        log_me("T_RADAR_CLIENT_bHandleSettingChange Transmisison on/off %d", (int)v);
        // Just 1 starts transmission; any other value stops it.
        if (v == 1) {
            log_me("T_RADAR_CLIENT_bHandleSettingChange starting transmission");
            g.bTransmissionOn = true;
            T_RADAR_vToggleStartTransmission();
            if (g.u32MasterState == STATE_SIMULATION && g.u32SystemState == STATE_NORMAL_RUN)
                T_RADAR_vLoadSimMessageLayer(TRUE);
            // The silence check counts from here, so it also works if no packet arrives at all.
            g.u32TransmissionReceived = u32NowMs();
        } else {
            log_me("T_RADAR_CLIENT_bHandleSettingChange ending transmission");
            g.u32TransmissionReceived = 0;
            g.bTimedOn = g.bTransmissionOn = false;
            T_RADAR_vToggleStopTransmission();
            T_RADAR_vLoadStandbyMessageLayer(FALSE);
            T_RADAR_vLoadSimMessageLayer(FALSE);
        }
        if (g.bTransmissionOn != (v != 0))
            L_SEMA_Signal(SEMA_GOOD_KEY);
        H_DATABASE_bUpdateValueBoolean(k, g.bTransmissionOn ? TRUE : FALSE, P_NORMAL);
    } else if (k == RADAR_KEY_TIMED_TRANSMIT) {
        log_me("T_RADAR_CLIENT_bHandleSettingChange CRXT %d", (int)v);
        if (v == 1) {
            vStartTimedTransmission();
        } else {
            g.bTimedOn = false;
            vReleaseTimer(&g.pTimedTimer);
        }
        H_DATABASE_bUpdateValueBoolean(k, g.bTimedOn ? TRUE : FALSE, P_NORMAL);
        if (g.bTimedOn != (v != 0))
            L_SEMA_Signal(SEMA_GOOD_KEY);
    }
}

BOOLEAN T_RADAR_CLIENT_bHandleSettingChange(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo != nullptr && pMsgInfo->pStructMsg != nullptr)
        T_RADAR_CLIENT_vApplySettingChange((const RADAR_SETTING_CHANGE*)pMsgInfo->pStructMsg);
    return TRUE;
}

// ---- Datagrams ----

void T_RADAR_CLIENT_vHandleDatagram(const U8* pu8Data, U32 u32Length)
{
    if (pu8Data == nullptr || u32Length == 0)
        return;
    // The first byte names the kind: '{' is an image packet, '#' followed by 0x9C a sector report;
    // '&' is accepted and ignored, and an unknown byte is logged.
    switch (pu8Data[0]) {
    case '{':
        vProcessRawData(pu8Data, u32Length);
        break;
    case '#':
        if (u32Length >= 2 && pu8Data[1] == 0x9C) {
            if (u32Length < 6) {
                ++g.u32Dropped;
                log_me("T_RADAR_CLIENT sector report of %u bytes dropped", (unsigned)u32Length);
                break;
            }
            // Big-endian here, unlike the image header: bytes 01 00 give 256.
            const U32 u32S = (U32)(pu8Data[2] << 8 | pu8Data[3]), u32E = (U32)(pu8Data[4] << 8 | pu8Data[5]);
            const U32 u32Start = U_RADAR_SERVER_u32SectorFromScanner(u32S, g.u32HeadingAdj);
            const U32 u32End = U_RADAR_SERVER_u32SectorFromScanner(u32E, g.u32HeadingAdj);
            log_me("T_RADAR_CLIENT_vParseSectorBlank start %d  end %d offset %d", (int)u32Start, (int)u32End,
                   (int)g.u32HeadingAdj);
            // Mailed at once, since one report carries both ends; the sector keys in the database
            // are not touched.
            vMailSectorBlank(u32Start, u32End);
        }
        break;
    case '&':
        break;
    default:
        log_me("T_RADAR_CLIENT_bHandleReceiveSUDP message type not handled 0x%02x", (unsigned)pu8Data[0]);
        break;
    }
}

// Signs off while u32ServerIp is still known, leaves the group and releases both timers, so that
// they start no new search.
void T_RADAR_CLIENT_vHandleShutdown(void)
{
    if (g.u32ServerIp != 0)
        vSendRequest(0);
    calls().pfnRegisterForMulticast(g.acGroup, RADAR_IMAGE_STREAM_PORT, FALSE);
    vReleaseTimer(&g.pTimedTimer);
    vReleaseTimer(&g.pNetworkTimer);
}

// ---- Task ----

void T_RADAR_CLIENT_vHandleMail(MSGHEADER* pMail)
{
    // The cases have to end in a break, not a return: the mail belongs to this function and is
    // released by the last line.
    const GENERIC_MESSAGE* pGeneric = (const GENERIC_MESSAGE*)pMail;
    switch (pGeneric->Cmd) {
    case CMD_ID_SHUTDOWN:
        T_RADAR_CLIENT_vHandleShutdown();
        break;
    case CMD_ID_NEW_DATA:
        T_RADAR_CLIENT_vHandleNewData((const MESSAGE_NEW_DATA*)pMail);
        break;
    case CMD_ID_RESET_POS:
        T_RADAR_CLIENT_vSetDefaults(TRUE);
        break;
    case CMD_ID_RUN_SYSTEM:
        g.bRunSystem = true;
        bFetchU32(FCID("CCST"), &g.u32SystemState);
        if (g.u32SystemState == STATE_NORMAL_RUN || g.u32SystemState == STATE_SIMULATION ||
            g.u32SystemState == STATE_POINT_OF_SALE) {
            // Tried at once instead of waiting out the first timer interval; the null test below
            // keeps a second run command from allocating another timer.
            T_RADAR_CLIENT_vSetupNetworkInterface();
            if (g.pNetworkTimer == nullptr) {
                g.pNetworkTimer = L_TIMER_Allocate();
                if (g.pNetworkTimer == nullptr)
                    vFatal("T_RADAR_CLIENT_vStart Timer Client Network Timer- Out of timers");
                L_TIMER_Start(g.pNetworkTimer, RADAR_CLIENT_NETWORK_MS, RADAR_CLIENT_NETWORK_MS,
                              SEMA_TIMER_RADAR_CLIENT_HB);
            }
        }
        break;
    case CMD_ID_GMSG_RECEIVE:
        if (g.bTaskRunning)
            U_GMSG_bHandleReceive((MSG_GMSG_RECEIVE*)pMail);
        else
            U_GMSG_bSkipReceive((MSG_GMSG_RECEIVE*)pMail);
        break;
    case CMD_ID_SUDP_IN_RECEIVE: {
        auto* r = (MSG_SUDP_IN_RECEIVE*)pMail;
        // The body is a separate allocation. It is used first, then freed here even when the task
        // is not running yet, and the pointer is cleared before the mail itself is released.
        if (g.bTaskRunning && r->cpMessageBody != nullptr)
            T_RADAR_CLIENT_vHandleDatagram(r->cpMessageBody, r->u32MessageLength);
        if (r->cpMessageBody != nullptr)
            H_MEMORY_vFree(r->cpMessageBody);
        r->cpMessageBody = nullptr;
        break;
    }
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMail);
}

void T_RADAR_CLIENT_vOnTimer(SEMA sema)
{
    if (sema == SEMA_TIMER_RADAR_CLIENT_XMIT)
        vHandleTimedTimer();
    else if (sema == SEMA_TIMER_RADAR_CLIENT_HB)
        T_RADAR_CLIENT_vSetupNetworkInterface();
}

void T_RADAR_CLIENT_vInit(void)
{
    // A non-zero result is taken as failure to claim the mailbox key, and the unit is reset.
    if (H_DATABASE_bUpdateEverythingU32(FCID("TRDC"), RADAR_CLIENT_MBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER))
        vFatal("Somebody else registered the RadarClient Task Maibox");
    // Done before the subscriptions, so the mirrors are filled when the first change arrives;
    // otherwise stored settings would look like differences.
    T_RADAR_CLIENT_vSetDefaults(FALSE);
    g.bRunSystem = false;
    for (FOURCHARID k : s_aSubscribed) {
        const bool bEvery = k == RADAR_KEY_SECTOR_START || k == RADAR_KEY_SECTOR_END;
        H_DATABASE_bRegisterForDataWithConditions(k, RADAR_CLIENT_MBOX, TRUE, FALSE, bEvery ? TRUE : FALSE);
    }
    g.bTaskRunning = true;
}

void T_RADAR_CLIENT_vResetState(void)
{
    // Released first, because the assignment below would lose the pointers.
    vReleaseTimer(&g.pTimedTimer);
    vReleaseTimer(&g.pNetworkTimer);
    g = State{};
}

void T_RADAR_CLIENT_vMain(void)
{
    T_RADAR_CLIENT_vInit();
    const SEMA aWaitList[] = {SEMA_MBOX_RADAR_CLIENT, SEMA_TIMER_RADAR_CLIENT_XMIT, SEMA_TIMER_RADAR_CLIENT_HB, 0};
    for (;;) {
        const SEMA sema = L_SEMA_WaitMultiple(aWaitList);
        if (sema == SEMA_MBOX_RADAR_CLIENT) {
            // Empties the mailbox on each signal, so several mails behind one signal are not left
            // waiting.
            while (MSGHEADER* pMail = L_MBOX_Receive(RADAR_CLIENT_MBOX))
                T_RADAR_CLIENT_vHandleMail(pMail);
        } else {
            T_RADAR_CLIENT_vOnTimer(sema);
        }
    }
}
