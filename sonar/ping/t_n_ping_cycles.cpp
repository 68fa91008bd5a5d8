// The local ping cycles (see the header).
//
// A cycle's ping, in order: take its descriptors (waiting for the pool),
// work out the depths, rebuild and write the transmit block when one of the
// values it was built from changed (side-scan and Keelview only at the end
// of the running cycle of sequences), stamp the descriptors, read one block,
// map the channels to beams, fill each kept descriptor and hand it on; a
// channel without a beam, and every descriptor of a failed read, goes
// straight back to the pool.
//
// The block in force is owned by the cycle that wrote it. A cycle that
// finds another cycle's block (the ping task switched cycles under a
// networked 360 unit) writes its own at once: the remembered values of a
// cycle describe only the block it wrote itself.
#include "sonar/ping/t_n_ping_cycles.h"

#include "gmsg/u_networkdest.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_task.h"
#include "platform/h_coproc.h"
#include "platform/h_options.h"
#include "platform/h_ppi_motor.h"
#include "platform/h_xmitpower.h"
#include "sonar/dsp/s_demultiplex.h"
#include "sonar/dsp/s_synthsim.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/dsp/s_transducer_menus.h" // SONAR_DUAL_BEAM_VIEW_PRIORITY
#include "sonar/dsp/s_txcycles.h"
#include "sonar/dsp/s_types.h"
#include "sonar/ping/t_n_ping_private.h"
#include "sonar/ping/t_n_ping_upcalls.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace t_n_ping {

// The factors run from 1.221 to 1.398, and fLocalFindDepthToPing takes the next one for each ping
// that reaches its dither step. The initialiser must keep PING_DITHER_STEPS entries: with fewer,
// the language fills the tail with zeros, and a zero factor at 80 metres or more would pull the
// listen depth down to the 2.1336 metre floor.
const float fNewPingDepth[PING_DITHER_STEPS] = {1.294f, 1.345f, 1.385f, 1.228f, 1.263f, 1.338f, 1.322f, 1.279f,
                                                1.326f, 1.307f, 1.221f, 1.245f, 1.398f, 1.251f, 1.273f, 1.306f};

} // namespace t_n_ping

using namespace t_n_ping;

namespace {

// ---- Constants ----

constexpr float MIN_DEPTH_METRES = 2.1336f; // 7 feet
// Serves two tests: a local depth nearer zero than this counts as a lost bottom and starts the
// search, and a network listen depth below it counts as not given.
constexpr float DEPTH_PRESENT_METRES = 0.05f;
constexpr float SHALLOWEST_SEARCH_METRES = 10.0f;
constexpr float LOST_BOTTOM_START_METRES = 60.0f;
constexpr float LOST_BOTTOM_STEP_METRES = 5.0f;
constexpr float DITHER_FACTOR_FROM_METRES = 80.0f;
constexpr float DUAL_BEAM_EXTRA_FACTOR = 1.55f;
constexpr float PING_BELOW_BOTTOM_FACTOR = 1.25f;
// The count is raised before the comparison, so the fourth invalid reading in a row is the first
// to clear the depth-known count.
constexpr U32 INVALID_DEPTHS_BEFORE_UNKNOWN = 3;
constexpr U32 DEPTHS_KNOWN_TO_END_DEEP_WATER = 4;
constexpr float NETWORK_DEFAULT_DEPTH_METRES = 10.0f;
constexpr float JIGGING_SHALLOW_EDGE_METRES = 10.0f;
constexpr float JIGGING_SHALLOW_DEPTH_METRES = 12.0f;
constexpr float JIGGING_MARGIN_METRES = 2.0f;

constexpr float CAP_200KHZ_METRES = 350.0f;
// Down-beam and side-scan pings deeper than this use the sequences that carry the low-frequency
// beam as well; exactly 200 metres still counts as short. The Keelview cycle does not use this
// limit.
constexpr float LONG_MODE_DEPTH_METRES = 200.0f;
constexpr float LOW_FREQUENCY_DEEP_RANGE_METRES = 350.0f;
constexpr U32 LOW_FREQUENCY_NARROW_ABOVE_KHZ = 60;
constexpr float SHORT_KV_DEPTH_METRES = 12.5f;
constexpr float SHALLOW_DISPLAY_METRES = 10.0f;

constexpr U32 SAMPLE_TIME_SCALE = 2000000; // two-way, in microseconds per metre times the speed
constexpr U32 SAMPLE_ROUNDING_US = 13;

constexpr U8 RECEIVER_200KHZ = 1;
constexpr U8 BB_TX_POWER = 236;
constexpr U16 FREQ_455_DOWN_KHZ = 462;
constexpr U8 KV_800KHZ_CYCLES = 28;

constexpr U32 NOISE_BYTES = 50;
constexpr TICKS NO_SOURCE_SLEEP_MS = 100;
constexpr U32 TRANSDUCER_KV_455 = 15;
constexpr U32 PPI_CLOCKWISE_SHIFT = 7;
constexpr U32 PPI_POSITION_SHIFT = 16;
constexpr U32 STEP_FACTOR_MASK = 0xFFFF;

// Receive enables are active low.
constexpr U8 RX_OFF_CHANNEL_0 = 0x02;
// A set bit switches a receiver off. With bRxEnable at 0x14 the bits 0x04 and 0x10 are set, so
// channels 1 and 2 are off while channel 0 and the 455 down receiver stay on.
constexpr U8 RX_OFF_CHANNEL_1 = 0x04;
constexpr U8 RX_OFF_455_DOWN = 0x08;
constexpr U8 RX_OFF_CHANNEL_2 = 0x10;
constexpr U8 OUTPUT_2D = 1;
constexpr U8 OUTPUT_SIDE_1 = 2;
constexpr U8 OUTPUT_IMAGING = 4;

// Cycle numbers index arrays and so cannot be negative; -1 therefore differs from every cycle and
// makes the next ping of whichever cycle runs write its block.
constexpr int NO_OWNER = -1;

// ---- Types ----

// What a transmit block was built from.
struct BLOCK_INPUTS {
    BEAM beamSelected;
    U32 u32PowerSetting;  // "SSTP"
    U32 u32CyclesSetting; // "SSTC"
    // The listen depth has no field of its own here, so a change in it alone does not lead to a
    // new block; a block carries the listen depth of the ping that built it.
    float fDepthToPing;
    // Indexed by BEAM, one code for each beam. A cycle fills only the beams it uses, and the
    // others stay 0 from tCommonInputs, so they compare equal from ping to ping.
    U8 au8Bandwidth[4];
    U32 u32FreqImaging;
    BOOLEAN bSimulate;
    U32 u32View;
    BOOLEAN bBurnIn;
    float fSideRange;
    U32 u32Freq200;
    U32 u32FreqLF;
    U32 u32Transducer;
    BOOLEAN bNetworkClient;
    U32 u32Sources;
    U8 u8ImagingCycles;
    // Part of the comparison so that the block is rebuilt both when the Keelview beam is to be
    // left out and when it is to come back.
    BOOLEAN bNoKV; // 2D without the Keelview beam
};

// One ping of a cycle.
struct PING {
    PING_CYCLE eCycle;
    U32 u32Transducer;
    BOOLEAN bSimulate;
    PING_FREQUENCIES freq;
    // Entries 0 to u32Descriptors - 1 belong to the ping. The count goes to 0 once they have been
    // handed on or returned, so none can be put into the pool a second time.
    PING_DESCRIPTOR* apDescriptor[PING_CHANNELS];
    U32 u32Descriptors;
};

// ---- State (the ping task's thread) ----

U32 s_u32InvalidDepthCount = 0;
// Counts the pings without a bottom since the last usable depth; each one pushes the search 5
// metres deeper until the range limit holds it.
U16 s_u16SearchThrottle = 0;
U32 s_u32DitherIndex = 0;

// Names the cycle whose block the coprocessor took last, or NO_OWNER after a failed write or read.
// An entry of s_aPrevious may be compared only while its own cycle is the owner.
int s_eBlockOwner = NO_OWNER;
BLOCK_INPUTS s_aPrevious[PING_CYCLE_COUNT] = {};
// The side-scan and Keelview cycles share this pair. That works because a cycle which does not own
// the block builds a new one, and vRememberSequences then replaces the saved count and clears the
// count-down left by the other cycle.
S8 s_s8BeamSequenceSave = 0;
S8 s_s8BeamSequenceCountDown = 0;
U8 s_aau8NoiseBuffer[PING_CYCLE_COUNT][NOISE_BYTES] = {};

S32 s_s32PPIPosition = PPI_MOTOR_HOME_POSITION;
BOOLEAN s_bPPIClockwise = TRUE;
// The faces of the simulated rotating transducer (bit 0 beam 2, bit 1
// beam 3) that pinged at the position above.
U8 s_u8FacesAtPosition = 0;

// The record is the one piece of state here with a lock of its own, so that a test may read it
// from another thread; the statics above belong to the ping task and have none.
std::mutex s_recordLock;
PING_CYCLE_RECORD s_record = {{0, 0, 0}, -1, FALSE, FALSE};

// ---- Helpers ----

bool bSimulationState(SYSTEM_STATE e) { return e == STATE_SIMULATION || e == STATE_POINT_OF_SALE; }

U32 u32FetchU32(FOURCHARID fcid, U32 u32Absent)
{
    // The default is in place before the fetch and the result flag is not looked at, so a caller
    // cannot tell an absent key from one that holds the default.
    U32 u32 = u32Absent;
    H_DATABASE_bFetchU32(fcid, &u32, nullptr, nullptr);
    return u32;
}

// A present float key; FALSE leaves *pf alone.
bool bFetchFloat(FOURCHARID fcid, float* pf)
{
    float f = 0.0f;
    if (!H_DATABASE_bFetchFloat(fcid, &f, nullptr, nullptr))
        return false;
    *pf = f;
    return true;
}

float fMax(float a, float b) { return a > b ? a : b; }
float fMin(float a, float b) { return a < b ? a : b; }

// Must run at the start of a cycle: it records the two request flags as the ping found them, and
// the cycle may clear them later when it takes up the request or writes its block.
void vNote(PING_CYCLE eCycle)
{
    std::lock_guard<std::mutex> guard(s_recordLock);
    s_record.au32Pings[eCycle]++;
    s_record.eLastCycle = eCycle;
    s_record.bLastSwitchToLocal = s_tPingState.bSwitchToLocalPing;
    s_record.bLast2DNoKV = s_tPingState.bPing2DNoKV;
}

void vReturnToPool(PING_DESCRIPTOR* pDescriptor)
{
    // The queue carries pointers, so the address of the pointer is passed. A failed put is fatal,
    // because the descriptor would otherwise be lost to the pool for good.
    if (L_QUEUE_Put(Q_PING, &pDescriptor) != 0)
        vFatal(__LINE__, "Couldn't return descriptor to queue");
}

void vReturnAll(PING& ping)
{
    for (U32 i = 0; i < ping.u32Descriptors; ++i)
        vReturnToPool(ping.apDescriptor[i]);
    ping.u32Descriptors = 0;
}

// The pool fills again as the processing task finishes earlier pings, and
// that may first wait for the history task, which may itself wait for the
// shared ping state (a source switched from its settings handler, under the
// sonar window lock the processing task needs). So the ping task lets the
// shared state go while it waits for a descriptor; the ping reads the
// masks after its descriptors are taken.
void vTakeDescriptors(PING& ping, U32 u32Count)
{
    for (U32 i = 0; i < u32Count; ++i) {
        PING_DESCRIPTOR* p = nullptr;
        if (L_QUEUE_Get(Q_PING, &p) != 0) {
            // Ownership is looked up instead of assumed, so that the mutex is released only if
            // this task holds it and is taken again only in that case. State read from
            // s_tPingState before this wait may be out of date after it.
            const bool bShareHeld = L_MUTEX_GetOwnerTaskID(RES_SONAR_SHARE) == L_TASK_GetID(0);
            if (bShareHeld)
                L_MUTEX_Unlock(RES_SONAR_SHARE);
            L_QUEUE_GetWait(Q_PING, &p);
            if (bShareHeld)
                L_MUTEX_LockWait(RES_SONAR_SHARE);
        }
        // Descriptors are reused, so what an earlier ping left in these two fields is cleared
        // here. The other fields are set by vStamp and vFill.
        p->u32PingIndex = 0;
        p->bReversePing = FALSE;
        ping.apDescriptor[i] = p;
    }
    ping.u32Descriptors = u32Count;
}

bool bNetworkClientExists(void)
{
    void* pvTable = s_tPingState.pvNetworkDestinations;
    if (pvTable == nullptr)
        return false;
    // Asking for the first entry is enough: the walk starts at index 0, and a null answer means
    // that the table holds no destination.
    int index = 0;
    U32 u32UserData = 0;
    return U_NETWORKDEST_gapNext(pvTable, &index, &u32UserData) != nullptr;
}

U32 u32Sources(void) { return s_tPingState.u32ClientPingMask | s_tPingState.u32LocalPingMask; }

// Only network clients want the 2D source: their depths, not this unit's.
float fDepthsToPing(float* pfDepthToListen)
{
    // The client's depths count only while no local 2D source is wanted. With both wanted, or with
    // neither, the local search runs and advances its counters, so this is to be called once per
    // ping.
    if ((s_tPingState.u32LocalPingMask & ELEMENT_2D) == 0 && (s_tPingState.u32ClientPingMask & ELEMENT_2D) != 0)
        return fNetworkFindDepthToPing(pfDepthToListen);
    return fLocalFindDepthToPing(pfDepthToListen);
}

U32 u32ImagingFrequencyKhz(void)
{
    // Two steps: SSSF holds the code of another key, and that key holds the frequency. Without
    // SSSF the key SSF4 is read; if the key it names is absent the result is 0.
    const FOURCHARID fcidFrequency = u32FetchU32(FCID("SSSF"), FCID("SSF4"));
    return u32FetchU32(fcidFrequency, 0);
}

bool bImaging800Khz(void) { return u32FetchU32(FCID("SSSF"), 0) == FCID("SSF5"); }

U32 u32View(void) { return u32FetchU32(FCID("CVEW"), (U32)U_PING_layeridGetCurrentView()); }

float fLowerDisplayEdge(bool* pbPresent)
{
    // Without a stored edge the caller gets 10 metres and a FALSE flag. The flag matters where an
    // assumed edge must not be taken for a real one, as in the choice of imaging cycles.
    float fEdge = SHALLOWEST_SEARCH_METRES;
    *pbPresent = bFetchFloat(FCID("CSLD"), &fEdge);
    return fEdge;
}

// A bandwidth code of 0 (never given by the settings) is taken as the
// beam's usual one.
U8 u8Bandwidth(BEAM Beam, U8 u8WhenZero)
{
    const U8 u8Code = u8FetchBandwidth(Beam);
    return u8Code ? u8Code : u8WhenZero;
}

TXPOWER ePowerSetting(TXPOWER eAuto)
{
    // Automatic gives the caller's choice, and a stored value above TXPOWER_HI is held at
    // TXPOWER_HI, so no number outside the enumeration reaches a builder.
    const U32 u32Setting = s_tPingState.u32TransmitPower;
    if (u32Setting == TXPOWER_AUTO)
        return eAuto;
    return u32Setting > TXPOWER_HI ? TXPOWER_HI : (TXPOWER)u32Setting;
}

TXPOWER e2DPower(float fDepthToPing)
{
    // Burn-in comes before the user's setting, and a fixed setting comes before the depth; only
    // the automatic setting lets the ping depth pick the power.
    if (s_tPingState.bBurnInMode)
        return TXPOWER_MED;
    if (s_tPingState.u32TransmitPower == TXPOWER_AUTO)
        return H_XMITPOWER_eSelectTransmitPower(fDepthToPing);
    return ePowerSetting(TXPOWER_HI);
}

TXPOWER eImagingPower(void) { return s_tPingState.bBurnInMode ? TXPOWER_MED : ePowerSetting(TXPOWER_HI); }

U8 u8Cycles(BEAM TableBeam, float fDepthToPing, U32 u32Transducer)
{
    // Only the low byte of the setting counts, and 0 there means automatic. A setting of 256
    // therefore also leads to the calculated cycles.
    const U8 u8Setting = (U8)(s_tPingState.u32TransmitCycles & 0xFF);
    if (u8Setting != 0)
        return u8Setting;
    return S_TXCYCLES_u8CalculateTxCycles(TableBeam, fDepthToPing, 0.0f, u32Transducer);
}

U8 u8ImagingCycles(float fDepthToPing, U32 u32Transducer)
{
    if (bImaging800Khz())
        return KV_800KHZ_CYCLES;
    bool bEdge = false;
    const float fEdge = fLowerDisplayEdge(&bEdge);
    // With a ping depth of 12 metres and a stored edge of 6, the cycles are worked out for 6
    // metres. With a depth of 13, an edge of 10 or no stored edge, the ping depth itself is used.
    const float fDepth =
        (fDepthToPing <= SHORT_KV_DEPTH_METRES && bEdge && fEdge < SHALLOW_DISPLAY_METRES) ? fEdge : fDepthToPing;
    return S_TXCYCLES_u8CalculateTxCycles(CH_BEAM_IMAGING, fDepth, 0.0f, u32Transducer);
}

void vWriteDepth(FOURCHARID fcid, float fMetres) { H_DATABASE_bUpdateValueFloat(fcid, fMetres, P_NORMAL); }

bool bSameDepth(float a, float b, float fTolerance)
{
    // A zero tolerance asks for exact equality. The side-scan cycle passes 0.05, so a ping depth
    // moving from 20.00 to 20.03 metres keeps the block, while the other two cycles would rebuild
    // it.
    return fTolerance > 0.0f ? std::fabs(a - b) <= fTolerance : a == b;
}

bool bSameInputs(const BLOCK_INPUTS& a, const BLOCK_INPUTS& b, float fTolerance)
{
    // Compared field by field, because the structure may hold padding bytes with no defined value.
    // A field added to BLOCK_INPUTS must be added here too, or a change in it will not cause a
    // rebuild.
    return a.beamSelected == b.beamSelected && a.u32PowerSetting == b.u32PowerSetting &&
           a.u32CyclesSetting == b.u32CyclesSetting && bSameDepth(a.fDepthToPing, b.fDepthToPing, fTolerance) &&
           memcmp(a.au8Bandwidth, b.au8Bandwidth, sizeof a.au8Bandwidth) == 0 &&
           a.u32FreqImaging == b.u32FreqImaging && a.bSimulate == b.bSimulate && a.u32View == b.u32View &&
           a.bBurnIn == b.bBurnIn && bSameDepth(a.fSideRange, b.fSideRange, fTolerance) &&
           a.u32Freq200 == b.u32Freq200 && a.u32FreqLF == b.u32FreqLF && a.u32Transducer == b.u32Transducer &&
           a.bNetworkClient == b.bNetworkClient && a.u32Sources == b.u32Sources &&
           a.u8ImagingCycles == b.u8ImagingCycles && a.bNoKV == b.bNoKV;
}

// The values every cycle's block is built from; the cycle adds its
// bandwidths and imaging values.
BLOCK_INPUTS tCommonInputs(const PING& ping, float fDepthToPing, U32 u32ViewNow, BOOLEAN bNetworkClient,
                           U32 u32SourcesNow)
{
    // Everything is cleared first, so that fields a cycle does not set hold the same zeros in the
    // new and the remembered values and cannot cause a rebuild.
    BLOCK_INPUTS inputs = {};
    inputs.beamSelected = U_PING_beamGetBeamSelected();
    inputs.u32PowerSetting = s_tPingState.u32TransmitPower;
    inputs.u32CyclesSetting = s_tPingState.u32TransmitCycles;
    inputs.fDepthToPing = fDepthToPing;
    inputs.bSimulate = ping.bSimulate;
    inputs.u32View = u32ViewNow;
    inputs.bBurnIn = s_tPingState.bBurnInMode;
    inputs.u32Freq200 = ping.freq.u32Freq200;
    inputs.u32FreqLF = ping.freq.u32FreqLF;
    inputs.u32Transducer = ping.u32Transducer;
    inputs.bNetworkClient = bNetworkClient;
    inputs.u32Sources = u32SourcesNow;
    return inputs;
}

// The block in the transfer buffer, cleared for a builder.
U8* pu8ClearedBlock(void)
{
    // The same buffer later receives the echo, so a block has to be built, have its sequence count
    // read and be sent before bReceive runs. Clearing it also removes what the last echo left
    // there.
    U8* pu8Block = gpu8NonCachedDataBlock;
    memset(pu8Block, 0, MULTI_TX_BYTES);
    return pu8Block;
}

// Writes the block built for the cycle; it is the block in force only when
// the coprocessor took it.
bool bSendBlock(PING_CYCLE eCycle, const BLOCK_INPUTS& inputs)
{
    // Anything but the full length counts as a failure. With no owner left, the next ping builds
    // and sends again, whichever cycle it belongs to and even if its inputs have not changed.
    if (H_COPROC_u32Transfer(gpu8NonCachedDataBlock, MULTI_TX_BYTES, SEND_TO_COPROC) != MULTI_TX_BYTES) {
        s_eBlockOwner = NO_OWNER;
        return false;
    }
    s_eBlockOwner = eCycle;
    // Stored only after a successful transfer, so that the remembered values describe a block the
    // coprocessor really has.
    s_aPrevious[eCycle] = inputs;
    return true;
}

void vStamp(PING& ping)
{
    S32 s32Lat = 0, s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid);
    // One clock reading and one position serve all descriptors of the ping, so its channels can be
    // matched by time. It is taken before the read, so the stamp does not include the wait for the
    // echo.
    const U32 u32Now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    for (U32 i = 0; i < ping.u32Descriptors; ++i) {
        PING_DESCRIPTOR* p = ping.apDescriptor[i];
        p->Location.s32LatitudeMM = s32Lat;
        p->Location.s32LongitudeMM = s32Lon;
        p->Location.bPositionValid = bFixValid;
        p->u32TimeStampMilliSeconds = u32Now;
    }
}

// One received block; the frames of the channels and their counts.
struct RECEIVED {
    TX_SEQUENCE echo;
    const U8* pu8Frames;
    U16 u16Noise;   // noise frames before the returns
    U16 u16Returns; // returns that fit a descriptor and came in whole
};

bool bReceive(RECEIVED* pReceived)
{
    // Echo and frames arrive in the buffer the transmit block was built in. An empty transfer is a
    // failure before anything is parsed; otherwise the number of bytes received limits the returns
    // that are accepted.
    const U32 u32Received = H_COPROC_u32Transfer(gpu8NonCachedDataBlock, H_COPROC_BLOCK_BYTES, RECEIVE_FROM_COPROC);
    if (u32Received == 0)
        return false;
    // The noise frames are all counted, so that the returns are found
    // behind them; only the first 50 are kept.
    return S_DEMULTIPLEX_bTakeReceivedBlock(gpu8NonCachedDataBlock, u32Received, 0xFFFF, (U16)PING_MAX_SAMPLES,
                                            &pReceived->echo, &pReceived->pu8Frames, &pReceived->u16Noise,
                                            &pReceived->u16Returns) != FALSE;
}

void vSleepForSimulation(void)
{
    const S64 s64Us = opt_sleeper;
    if (s64Us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(s64Us));
}

// Fills everything that vStamp did not. It resets the position word, so a position must be written
// after this call, as bReadAndHandOn does.
void vFill(const PING& ping, PING_DESCRIPTOR* p, const PING_CHANNEL& channel, U8 u8Channel, const RECEIVED& rx)
{
    const TX_PULSE& pulse = rx.echo.TxPulse[channel.u8Pulse];
    p->Beam = channel.beam;
    p->u8TransmitCycles = pulse.u8TxCycles;
    // The pulse gives kilohertz and the descriptor holds hertz, so 200 becomes 200000. The cast
    // comes first so that the product is formed in 32 bits.
    p->u32TransmitFrequencyHertz = (U32)pulse.u16TxFreq * 1000;
    p->u32SamplePeriodMicroSeconds = PING_SAMPLE_PERIOD_US;
    p->u8Transducer = (U8)ping.u32Transducer;
    p->u8TransmitPower = 1;
    // What was really extracted: an echo that claims more than a
    // descriptor holds, or than the read carried, is cut to that.
    p->u32NumberOfSamples = rx.u16Returns;
    p->bSimulated = ping.bSimulate;
    p->u32PPIPositionInfo = 0;
    if (!ping.bSimulate) {
        U8* pu8Noise = s_aau8NoiseBuffer[ping.eCycle];
        const U16 u16Kept = rx.u16Noise < NOISE_BYTES ? rx.u16Noise : (U16)NOISE_BYTES;
        // Two passes over the same frames: the first takes up to 50 noise bytes and no samples,
        // the second takes only samples. The second still passes the full noise count, since the
        // returns begin behind all the noise frames, including those not kept.
        S_DEMULTIPLEX_vGetExtractRxData(rx.pu8Frames, u8Channel, u16Kept, 0, pu8Noise, nullptr);
        S_DEMULTIPLEX_vGetExtractRxData(rx.pu8Frames, u8Channel, rx.u16Noise, rx.u16Returns, nullptr,
                                        p->pu8RawSonarData);
        U32 u32Sum = 0;
        U8 u8Peak = 0;
        for (U32 i = 0; i < NOISE_BYTES; ++i) {
            u32Sum += pu8Noise[i];
            u8Peak = pu8Noise[i] > u8Peak ? pu8Noise[i] : u8Peak;
        }
        p->u8NoiseLevel = (U8)(u32Sum / NOISE_BYTES);
        p->u8PeakNoiseLevel = u8Peak;
        return;
    }
    // In simulation no samples are taken from the received block; the synthesizer fills the
    // descriptor instead. The Beam, frequency and sample count set above must therefore be in
    // place before it is called.
    if (ping.eCycle != PING_CYCLE_DOWN_BEAM)
        vSleepForSimulation();
    S_SYNTHSIM_fSynthesizeReturn(p);
    S_SYNTHSIM_vWaitForReplayedPing();
    p->u8NoiseLevel = 0;
    p->u8PeakNoiseLevel = 0;
}

NET_SOURCE_TYPE eSourceOf(const PING_DESCRIPTOR* p)
{
    // On transducer 15 the 455 beam looks down and counts as 2D. On other transducers the same
    // beam belongs to the side or Keelview picture and goes to the KV source, as the imaging beam
    // does.
    if (p->Beam == CH_BEAM_455KHZ && p->u8Transducer == TRANSDUCER_KV_455)
        return SONAR_SOURCE_2D;
    return (p->Beam == CH_BEAM_455KHZ || p->Beam == CH_BEAM_IMAGING) ? SONAR_SOURCE_KV : SONAR_SOURCE_2D;
}

U32 u32PPIInfo(bool bWithDirection)
{
    // The position goes into the upper 16 bits and the step factor into the lower 16. Position 100
    // with step factor 8 gives 6553608, and with the clockwise bit (128) it gives 6553736.
    U32 u32Info = (U32)s_s32PPIPosition << PPI_POSITION_SHIFT | (s_tPingState.u32SectorStepFactor & STEP_FACTOR_MASK);
    if (bWithDirection && s_bPPIClockwise)
        u32Info |= 1u << PPI_CLOCKWISE_SHIFT;
    return u32Info;
}

// What the position word of a cycle's descriptors says.
enum POSITION_WORD { POSITION_NONE, POSITION_KEELVIEW, POSITION_SIMULATED };

// In the demonstration states the pings of every cycle come from the
// simulated rotating transducer. Its two faces (beams 2 and 3) ping once
// at each position, and it steps on when a face pings again: the demo
// recording's beams do not follow a cycle's channels, and a step per cycle
// would leave a face a step behind whenever a cycle carried no ping of it,
// which the 360 picture takes for lost pings.
void vStampSimulatedPosition(PING_DESCRIPTOR* p)
{
    if (p->Beam == CH_BEAM_455KHZ || p->Beam == CH_BEAM_IMAGING) {
        const U8 u8Face = p->Beam == CH_BEAM_455KHZ ? 1 : 2;
        // If the pings come as beam 2, 3, 2, the first two share a position. The third finds its
        // bit already set, so the motor steps, the mask is cleared, and beam 2 is noted at the new
        // position.
        if (s_u8FacesAtPosition & u8Face) {
            BOOLEAN bClockwise = s_bPPIClockwise;
            s_s32PPIPosition =
                H_PPI_MOTOR_s32Step((S32)(s_tPingState.u32SectorStepFactor & STEP_FACTOR_MASK), &bClockwise);
            s_bPPIClockwise = bClockwise;
            s_u8FacesAtPosition = 0;
        }
        s_u8FacesAtPosition |= u8Face;
    }
    p->u32PPIPositionInfo = u32PPIInfo(true);
}

POSITION_WORD ePositionWord(POSITION_WORD eLive)
{
    // The demonstration states override what the cycle asked for, so down-beam and side-scan
    // pings, which otherwise carry no position, get one there too.
    return bSimulationState(U_PING_eGetSystemState()) ? POSITION_SIMULATED : eLive;
}

// Stamps, reads, maps, fills and hands on; a failed read returns everything.
// Returns whether a block was read.
bool bReadAndHandOn(PING& ping, POSITION_WORD eWord)
{
    vStamp(ping);
    RECEIVED rx;
    if (gpu8NonCachedDataBlock == nullptr || !bReceive(&rx)) {
        // A coprocessor that has nothing to send may have lost its
        // sequences (restarted): the next ping writes them again.
        s_eBlockOwner = NO_OWNER;
        // The descriptors go back unfilled, so nothing downstream sees a ping that was not
        // received. The caller needs no cleanup of its own and can ignore the result.
        vReturnAll(ping);
        return false;
    }
    PING_CHANNEL aChannels[PING_CHANNELS];
    // The channels are mapped from the echo and not from the block just sent, because the echo
    // states which pulses and receivers the returned data belongs to.
    vMapChannels(ping.eCycle, ping.u32Transducer, &rx.echo, &ping.freq, aChannels);
    for (U32 c = 0; c < ping.u32Descriptors; ++c) {
        PING_DESCRIPTOR* p = ping.apDescriptor[c];
        if (aChannels[c].beam == PING_NO_BEAM) {
            // The beam is overwritten so that a descriptor lying in the pool does not still carry
            // the beam of an earlier ping.
            p->Beam = PING_NO_BEAM;
            vReturnToPool(p);
            continue;
        }
        vFill(ping, p, aChannels[c], (U8)c, rx);
        if (eWord == POSITION_SIMULATED)
            vStampSimulatedPosition(p);
        else if (eWord == POSITION_KEELVIEW)
            p->u32PPIPositionInfo = u32PPIInfo(false);
        // Ownership passes on with this call, so p must not be touched afterwards. The source is
        // worked out from the beam that vFill set; in simulation that is the beam left by the
        // synthesizer.
        X_pingDataDirector(eSourceOf(p), FALSE, NETWORK_SONAR_PROCESS, p);
    }
    ping.u32Descriptors = 0;
    return true;
}

// The first pulse with a frequency that drives the output; -1 for none.
int iMatchingPulse(const TX_SEQUENCE* pEcho, U8 u8Output)
{
    // Pulses without a frequency are passed over, because an output bit alone does not show that
    // anything was sent. When several pulses drive the output, the lowest index wins.
    for (U32 i = 0; i < TX_PULSES; ++i)
        if (pEcho->TxPulse[i].u16TxFreq != 0 && (pEcho->TxPulse[i].u8TxOutput & u8Output))
            return (int)i;
    return -1;
}

PING_CHANNEL channel(BEAM beam, int iPulse) { return {beam, (U8)(iPulse < 0 ? 0 : iPulse)}; }

const PING_CHANNEL NO_CHANNEL = {PING_NO_BEAM, 0};

// The channel when the receiver is on and its output was driven.
PING_CHANNEL channelByOutput(const TX_SEQUENCE* pEcho, U8 u8Outputs, U8 u8RxOff, U8 u8Output, BEAM beam)
{
    // Both conditions are needed: a receiver may be on for an output that this sequence did not
    // drive, and an output may be driven while another channel's receiver listens to it.
    if ((pEcho->bRxEnable & u8RxOff) || !(u8Outputs & u8Output))
        return NO_CHANNEL;
    const int iPulse = iMatchingPulse(pEcho, u8Output);
    return iPulse < 0 ? NO_CHANNEL : channel(beam, iPulse);
}

// The ping's depths, with the jigging rule where the cycle keeps it.
float fDepths(float* pfDepthToListen, bool bJigging, bool bSideRangeRule, float fSideRange)
{
    // The depth search runs even when jigging replaces its result, so the depth count and the
    // dither keep advancing. With jigging on, a display edge of 15 metres gives 17 for both
    // depths; a side range of 30 then raises both to 30 if the cycle asks for that rule.
    float fDepthToPing = fDepthsToPing(pfDepthToListen);
    if (bJigging && s_tPingState.bJiggingModeOn) {
        T_N_PING_vModifyPingDepth(&fDepthToPing, pfDepthToListen);
        if (bSideRangeRule && fSideRange > fDepthToPing) {
            fDepthToPing = fSideRange;
            *pfDepthToListen = fSideRange;
        }
    }
    return fDepthToPing;
}

void vNoSourceWanted(PING& ping)
{
    // The descriptors go back before the sleep, so the pool is full during the pause. The pause
    // keeps the ping task from spinning while no source is wanted.
    vReturnAll(ping);
    L_CLOCK_Sleep(NO_SOURCE_SLEEP_MS);
}

// The count-down of the running cycle of sequences, after a ping that did
// not skip the block decision.
void vRestartCountDown(void)
{
    // With a saved count of 4, the deciding ping loads 4 and leaves 3. The next three pings take
    // it to 0, and the fifth decides again, so a block stays for whole cycles of four. A saved
    // count of 0 or 1 makes every ping decide.
    if (s_s8BeamSequenceCountDown <= 0)
        s_s8BeamSequenceCountDown = s_s8BeamSequenceSave;
    if (s_s8BeamSequenceCountDown > 0)
        --s_s8BeamSequenceCountDown;
}

void vRememberSequences(void)
{
    // The builder left the count in the block, and it has to be read here before the echo
    // overwrites the buffer. The zero makes vRestartCountDown load the new count on this same
    // ping.
    s_s8BeamSequenceSave = (S8)gpu8NonCachedDataBlock[MULTI_TX_COUNT_OFFSET];
    s_s8BeamSequenceCountDown = 0;
}

} // namespace

namespace t_n_ping {

// ---- Depths ----

U16 u16SamplesForDepth(float fDepthMetres)
{
    const U32 u32Speed = S_COPROC_u32SpeedOfSound(1);
    // Time there and back: at a sound speed of 1500, a depth of 10 metres gives 10 x 2000000 /
    // 1500, about 13333 microseconds, which the sample period then divides.
    const float fUs = fDepthMetres * (float)SAMPLE_TIME_SCALE / (float)u32Speed;
    // Written as a negated comparison so that a result that is not a number also ends here, along
    // with zero and negative depths.
    if (!(fUs > 0.0f))
        return (U16)(SAMPLE_ROUNDING_US / PING_SAMPLE_PERIOD_US);
    // This test must come before the cast, because converting a float too large for U32 is
    // undefined. The last clamp is still needed: the rounding added below can carry a value just
    // under this limit to 65536, which would become 0 in a U16.
    if (fUs >= 65536.0f * PING_SAMPLE_PERIOD_US)
        return 0xFFFF;
    const U32 u32Samples = ((U32)fUs + SAMPLE_ROUNDING_US) / PING_SAMPLE_PERIOD_US;
    return u32Samples > 0xFFFF ? (U16)0xFFFF : (U16)u32Samples;
}

// Works out the two depths from the sounder's own reading. Each call moves the invalid count, the
// depth-known count and usually the dither on by one step, so it must run exactly once for each
// ping that uses local depths.
float fLocalFindDepthToPing(float* pfDepthToListen)
{
    float fDepth = 0.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(FCID("IDEP"), &fDepth, &bValid, nullptr) || !bValid) {
        fDepth = 0.0f;
        if (++s_u32InvalidDepthCount > INVALID_DEPTHS_BEFORE_UNKNOWN)
            U_PING_vSetDepthKnownCnt(0);
    } else {
        s_u32InvalidDepthCount = 0;
        U_PING_vIncrementDepthKnownCnt(1);
    }
    U_PING_vSetCurrentDepth(fDepth);

    const float fMaxRange = S_TRANSDUCER_fMaximumDepthRangeMetres();
    // Deep water mode ends only when the depth-known count is above 4. Until then it pings and
    // listens at the full range and returns early, so the search and the dither stand still.
    if (U_PING_u32GetDepthKnownCnt() > DEPTHS_KNOWN_TO_END_DEEP_WATER) {
        U_PING_vSetDeepWaterMode(FALSE);
    } else if (U_PING_bGetDeepWaterMode()) {
        *pfDepthToListen = fMaxRange;
        return fMax(fMaxRange, MIN_DEPTH_METRES);
    }

    bool bEdge = false;
    const float fEdge = fLowerDisplayEdge(&bEdge);
    float d = fMax(fDepth, SHALLOWEST_SEARCH_METRES);
    if (bEdge)
        d = fMax(d, fEdge);
    // A bottom is present when the depth is at least 0.05 metres from zero; any such reading
    // restarts the search from its beginning.
    if (std::fabs(fDepth) >= DEPTH_PRESENT_METRES) {
        s_u16SearchThrottle = 0;
    } else {
        // With an edge of 10 metres the search takes 60, 65, 70 and so on, one step per ping. A
        // display edge deeper than 60 becomes the starting point instead.
        const float fBase = fMax(fEdge, LOST_BOTTOM_START_METRES) + LOST_BOTTOM_STEP_METRES * s_u16SearchThrottle;
        ++s_u16SearchThrottle;
        d = fMax(d, fBase);
    }

    const float f = fNewPingDepth[s_u32DitherIndex];
    float fListen;
    if (d >= DITHER_FACTOR_FROM_METRES) {
        // For a factor of 1.294, 100 metres gives a listen depth of 129.4. A depth of 20 gives
        // 45.88 on a single beam and 20 x 2.844 = 56.88 when the low-frequency beam, the blend or
        // the dual-beam view is chosen.
        fListen = d * f;
    } else {
        const BEAM beam = U_PING_beamGetBeamSelected();
        const bool bDualBeam =
            beam == CH_BEAM_LF || beam == CH_BEAM_BLEND_2D || U_PING_layeridGetCurrentView() == SONAR_DUAL_BEAM_VIEW_PRIORITY;
        fListen = bDualBeam ? d * (f + DUAL_BEAM_EXTRA_FACTOR) : d + f * d;
    }
    s_u32DitherIndex = (s_u32DitherIndex + 1) % PING_DITHER_STEPS;
    // The ping depth takes the fixed factor and not the dither, so a steady bottom gives a steady
    // value and no rebuild: 20 metres gives 25 on each ping.
    float fPing = d * PING_BELOW_BOTTOM_FACTOR;

    const float fSetting = s_tPingState.fMaxDepthToPing;
    const float fLimit = T_N_PING_bAutoDepthRange(fSetting, s_tPingState.eDepthUnits) ? fMaxRange : fSetting;
    // The limit is applied first and the floor last, so the result is never under 7 feet even if
    // the limit is smaller.
    fPing = fMax(fMin(fPing, fLimit), MIN_DEPTH_METRES);
    fListen = fMax(fMin(fListen, fLimit), MIN_DEPTH_METRES);
    *pfDepthToListen = fListen;
    return fPing;
}

float fNetworkFindDepthToPing(float* pfDepthToListen)
{
    // A listen depth that was not given sets both depths to 10 metres. The ping depth is not
    // tested on its own, so whoever stores the pair must set the two together.
    const float fListen = s_tPingState.fNetworkDepthToListen;
    if (fListen < DEPTH_PRESENT_METRES) {
        *pfDepthToListen = NETWORK_DEFAULT_DEPTH_METRES;
        return NETWORK_DEFAULT_DEPTH_METRES;
    }
    *pfDepthToListen = fListen;
    return s_tPingState.fNetworkDepthToPing;
}

void T_N_PING_vModifyPingDepth(float* pfDepthToPing, float* pfDepthToListen)
{
    // Both depths become the same value. An edge of 8 metres gives 12 and one of 15 gives 17; at
    // exactly 10 both rules give 12, so there is no jump when the edge crosses the limit.
    const float fEdge = g_sPingScreensCalls.pfnLowerRangeForDisplay();
    const float fDepth =
        fEdge < JIGGING_SHALLOW_EDGE_METRES ? JIGGING_SHALLOW_DEPTH_METRES : fEdge + JIGGING_MARGIN_METRES;
    *pfDepthToPing = fDepth;
    *pfDepthToListen = fDepth;
}

// ---- Transmit settings ----

U8 u8FetchBandwidth(BEAM Beam)
{
    // A non-zero setting wins for each of the beams handled here. The rules below it apply only to
    // a setting of 0 or an absent key.
    switch (Beam) {
    case CH_BEAM_LF: {
        const U32 u32Setting = u32FetchU32(FCID("SSW1"), 0);
        if (u32Setting != 0)
            return (U8)u32Setting;
        // The frequency is checked before the depth: above 60 kHz the code is 1 whatever the
        // range. The deep code 2 needs a stored edge beyond 350 metres and automatic range
        // switched off.
        if (u32FetchU32(FCID("CSFL"), 0) > LOW_FREQUENCY_NARROW_ABOVE_KHZ)
            return 1;
        bool bEdge = false;
        const float fEdge = fLowerDisplayEdge(&bEdge);
        if (!s_tPingState.bAutoRange && bEdge && fEdge > LOW_FREQUENCY_DEEP_RANGE_METRES)
            return 2;
        return 3;
    }
    case CH_BEAM_200KHZ: {
        const U32 u32Setting = u32FetchU32(FCID("SSW2"), 0);
        if (u32Setting != 0)
            return (U8)u32Setting;
        return s_tPingState.bTvgView ? 3 : 1;
    }
    case CH_BEAM_455KHZ:
    case CH_BEAM_IMAGING: {
        const U32 u32Setting = u32FetchU32(FCID("SSW3"), 0);
        if (u32Setting != 0)
            return (U8)u32Setting;
        // The selection is shared with other threads and is loaded once, so all the cases are
        // tested against the same value.
        switch (s_tPingState.u32TransducerSelect.load()) {
        case 5:
        case 9:
        case 10:
        case 16:
            return 2;
        default:
            return 3;
        }
    }
    default:
        return 3;
    }
}

// ---- Channels ----

void vMapChannels(PING_CYCLE eCycle, U32 u32Transducer, const TX_SEQUENCE* pEcho, const PING_FREQUENCIES* pFreq,
                  PING_CHANNEL aChannels[PING_CHANNELS])
{
    // Every entry starts as no channel, so each branch has to name only the channels it can prove
    // from the echo; bReadAndHandOn returns the rest to the pool.
    for (U32 c = 0; c < PING_CHANNELS; ++c)
        aChannels[c] = NO_CHANNEL;
    const TX_PULSE* p = pEcho->TxPulse;
    const U8 u8Outputs = (U8)(p[0].u8TxOutput | p[1].u8TxOutput | p[2].u8TxOutput);

    if (eCycle == PING_CYCLE_DOWN_BEAM) {
        // This cycle goes by frequency alone. In the parallel sequence pulse 0 may serve the
        // low-frequency channel while pulse 1 serves the 200 kHz one; after a single 200 kHz
        // pulse, channel 0 stays empty.
        if (p[0].u16TxFreq == pFreq->u32FreqLF)
            aChannels[0] = channel(CH_BEAM_LF, 0);
        if (p[0].u16TxFreq == pFreq->u32Freq200)
            aChannels[1] = channel(CH_BEAM_200KHZ, 0);
        else if (p[1].u16TxFreq == pFreq->u32Freq200)
            aChannels[1] = channel(CH_BEAM_200KHZ, 1);
        return;
    }

    if (eCycle == PING_CYCLE_SIDE_SCAN) {
        aChannels[0] = channelByOutput(pEcho, u8Outputs, RX_OFF_CHANNEL_0, OUTPUT_2D, CH_BEAM_LF);
        // Channel 0 carries whichever 2D beam was sent in this sequence. It is first taken as low
        // frequency and renamed when the pulse it matched has the 200 kHz beam's frequency.
        if (aChannels[0].beam != PING_NO_BEAM && p[aChannels[0].u8Pulse].u16TxFreq == pFreq->u32Freq200)
            aChannels[0].beam = CH_BEAM_200KHZ;
        aChannels[1] = channelByOutput(pEcho, u8Outputs, RX_OFF_CHANNEL_1, OUTPUT_SIDE_1, CH_BEAM_455KHZ);
        aChannels[2] = channelByOutput(pEcho, u8Outputs, RX_OFF_CHANNEL_2, OUTPUT_IMAGING, CH_BEAM_IMAGING);
        return;
    }

    if (u32Transducer == TRANSDUCER_KV_455) {
        aChannels[0] = channelByOutput(pEcho, u8Outputs, RX_OFF_CHANNEL_0, OUTPUT_2D, CH_BEAM_200KHZ);
        // The 200 kHz and the 455 down beams share the 2D output on this transducer, so the output
        // alone does not tell them apart. A matched pulse of another frequency clears channel 0,
        // and the 455 receiver bit decides about channel 1.
        if (aChannels[0].beam != PING_NO_BEAM && p[aChannels[0].u8Pulse].u16TxFreq != pFreq->u32Freq200)
            aChannels[0] = NO_CHANNEL;
        aChannels[1] = channelByOutput(pEcho, u8Outputs, RX_OFF_455_DOWN, OUTPUT_2D, CH_BEAM_455KHZ);
        aChannels[2] = channelByOutput(pEcho, u8Outputs, RX_OFF_CHANNEL_2, OUTPUT_IMAGING, CH_BEAM_IMAGING);
        return;
    }

    // Transducers 17 and 18: the 2D beams and the Keelview beam by frequency.
    if (p[0].u16TxFreq == pFreq->u32Freq200)
        aChannels[0] = channel(CH_BEAM_200KHZ, 0);
    else if (p[1].u16TxFreq == pFreq->u32Freq200)
        aChannels[0] = channel(CH_BEAM_200KHZ, 1);
    else if (p[0].u16TxFreq == pFreq->u32FreqLF || p[0].u16TxFreq == pFreq->u32FreqImaging)
        aChannels[0] = channel(CH_BEAM_LF, 0);
    // Tested apart from the chain above, so a pulse 0 at the imaging frequency fills channel 2 in
    // addition to channel 0.
    if (p[0].u16TxFreq == pFreq->u32FreqImaging)
        aChannels[2] = channel(CH_BEAM_IMAGING, 0);
}

// ---- The cycles ----

void vPerformDownBeamOnlyPing(void)
{
    vNote(PING_CYCLE_DOWN_BEAM);
    // The settings are read before the descriptors are taken, and the source masks after, because
    // vTakeDescriptors may release the shared state while it waits.
    const U8 u8Bw200 = u8Bandwidth(CH_BEAM_200KHZ, 1);
    const U8 u8BwLF = u8Bandwidth(CH_BEAM_LF, 2);
    const U32 u32ViewNow = u32View();
    PING ping = {};
    ping.eCycle = PING_CYCLE_DOWN_BEAM;
    ping.u32Transducer = s_tPingState.u32TransducerSelect;
    ping.bSimulate = s_tPingState.bSimulateCoprocessor;
    ping.freq = {u32FetchU32(FCID("CSF2"), 200), u32FetchU32(FCID("CSFL"), 83), 0};

    vTakeDescriptors(ping, 2);
    if ((u32Sources() & ELEMENT_2D) == 0) {
        vNoSourceWanted(ping);
        return;
    }

    float fListen = 0.0f;
    const float fPing = fDepths(&fListen, true, false, 0.0f);
    const BOOLEAN bNetworkClient = bNetworkClientExists() ? TRUE : FALSE;

    BLOCK_INPUTS inputs = tCommonInputs(ping, fPing, u32ViewNow, bNetworkClient, u32Sources());
    inputs.au8Bandwidth[CH_BEAM_LF] = u8BwLF;
    inputs.au8Bandwidth[CH_BEAM_200KHZ] = u8Bw200;

    // This cycle keeps no count-down and decides on every ping, with exact comparison. A different
    // owner, a pending switch to local pinging or one changed value is enough for a new block.
    const bool bChanged = s_eBlockOwner != PING_CYCLE_DOWN_BEAM || s_tPingState.bSwitchToLocalPing ||
                          !bSameInputs(inputs, s_aPrevious[PING_CYCLE_DOWN_BEAM], 0.0f);
    if (bChanged && gpu8NonCachedDataBlock != nullptr) {
        U8* pu8Block = pu8ClearedBlock();
        const TXPOWER ePower = e2DPower(fPing);
        const U8 u8Cycles200 = u8Cycles(CH_BEAM_200KHZ, fPing, ping.u32Transducer);
        vWriteDepth(FCID("CSPD"), fPing);
        const BEAM beam = inputs.beamSelected;
        // The short sequence sends 200 kHz alone and is used only when nobody needs the
        // low-frequency beam: neither the selected beam nor the view, no depth over 200 metres and
        // no network client.
        if (beam != CH_BEAM_LF && beam != CH_BEAM_BLEND_2D && fPing <= LONG_MODE_DEPTH_METRES && u32ViewNow != SONAR_DUAL_BEAM_VIEW_PRIORITY &&
            !bNetworkClient) {
            S_COPROC_vBuildTxSequenceForSingleDownAltShortTransmit(
                pu8Block, u8Cycles200, ePower, u8Bw200, u16SamplesForDepth(fListen), (U16)ping.freq.u32Freq200,
                RECEIVER_200KHZ, ping.bSimulate, BB_TX_POWER, FALSE);
        } else {
            const U8 u8CyclesLF = u8Cycles(CH_BEAM_LF, fPing, ping.u32Transducer);
            S_COPROC_vBuildTxSequence200kHzParLFAltShortTransmit(
                pu8Block, u8Cycles200, u8Bw200, u16SamplesForDepth(fMin(fListen, CAP_200KHZ_METRES)),
                (U16)ping.freq.u32Freq200, ePower, u8CyclesLF, u8BwLF, u16SamplesForDepth(fListen),
                (U16)ping.freq.u32FreqLF, ePower, ping.bSimulate, BB_TX_POWER, FALSE);
        }
        // The request is cleared only after the coprocessor took the block, so a failed write
        // leaves it pending for the next ping.
        if (bSendBlock(PING_CYCLE_DOWN_BEAM, inputs))
            s_tPingState.bSwitchToLocalPing = FALSE;
    }

    bReadAndHandOn(ping, ePositionWord(POSITION_NONE));
}

void vPerformSideScanPing(void)
{
    vNote(PING_CYCLE_SIDE_SCAN);
    const U8 u8Bw200 = u8Bandwidth(CH_BEAM_200KHZ, 1);
    const U8 u8BwLF = u8Bandwidth(CH_BEAM_LF, 2);
    const U8 u8BwSide = u8Bandwidth(CH_BEAM_IMAGING, 2);
    const U32 u32Imaging = u32ImagingFrequencyKhz();
    float fSideRange = s_tPingState.fSideRange;
    // Later sources win: the shared state gives the starting value, a stored SSSR replaces it, and
    // a CSIR above 0 replaces both.
    bFetchFloat(FCID("SSSR"), &fSideRange);
    float fImagingRange = 0.0f;
    if (bFetchFloat(FCID("CSIR"), &fImagingRange) && fImagingRange > 0.0f)
        fSideRange = fImagingRange;
    const U32 u32ViewNow = u32View();
    PING ping = {};
    ping.eCycle = PING_CYCLE_SIDE_SCAN;
    ping.u32Transducer = s_tPingState.u32TransducerSelect;
    ping.bSimulate = s_tPingState.bSimulateCoprocessor;
    ping.freq = {u32FetchU32(FCID("CSF2"), 200), u32FetchU32(FCID("CSFL"), 83), u32Imaging};

    vTakeDescriptors(ping, 3);
    const U32 u32S = u32Sources();
    if ((u32S & (ELEMENT_2D | ELEMENT_KV | ELEMENT_FV)) == 0) {
        vNoSourceWanted(ping);
        return;
    }
    const bool b2D = (u32S & ELEMENT_2D) != 0;
    const bool bImaging = (u32S & (ELEMENT_KV | ELEMENT_FV)) != 0;

    float fListen = 0.0f;
    const float fPing = fDepths(&fListen, true, bImaging, fSideRange);

    // In the middle of a cycle of sequences the decision is skipped, so even a new side range or
    // changed ping mask waits for its end. A block owned by another cycle is not waited for.
    if (s_eBlockOwner == PING_CYCLE_SIDE_SCAN && s_s8BeamSequenceCountDown > 0) {
        --s_s8BeamSequenceCountDown;
    } else {
        const BOOLEAN bNetworkClient = bNetworkClientExists() ? TRUE : FALSE;
        BLOCK_INPUTS inputs = tCommonInputs(ping, fPing, u32ViewNow, bNetworkClient, u32S);
        inputs.au8Bandwidth[CH_BEAM_LF] = u8BwLF;
        inputs.au8Bandwidth[CH_BEAM_200KHZ] = u8Bw200;
        inputs.au8Bandwidth[CH_BEAM_IMAGING] = u8BwSide;
        inputs.u32FreqImaging = u32Imaging;
        inputs.fSideRange = fSideRange;

        constexpr float TOLERANCE_METRES = 0.05f;
        const bool bChanged = s_eBlockOwner != PING_CYCLE_SIDE_SCAN || s_tPingState.bSwitchToLocalPing ||
                              s_tPingState.bPingMaskChanged || s_tPingState.bNewSideRange ||
                              !bSameInputs(inputs, s_aPrevious[PING_CYCLE_SIDE_SCAN], TOLERANCE_METRES);
        if (bChanged && gpu8NonCachedDataBlock != nullptr) {
            U8* pu8Block = pu8ClearedBlock();
            const TXPOWER ePower2D = e2DPower(fPing);
            const TXPOWER ePowerSide = eImagingPower();
            const U8 u8Cycles200 = u8Cycles(CH_BEAM_200KHZ, fPing, ping.u32Transducer);
            const U8 u8CyclesLF = u8Cycles(CH_BEAM_LF, fPing, ping.u32Transducer);
            const U8 u8CyclesSide = u8Cycles(CH_BEAM_455KHZ, fPing, ping.u32Transducer);
            vWriteDepth(FCID("CSPD"), fPing);
            vWriteDepth(FCID("CSSD"), fSideRange);
            const U16 u16SideSamples = u16SamplesForDepth(fSideRange);
            const U16 u16Freq200 = (U16)ping.freq.u32Freq200;
            const U16 u16FreqLF = (U16)ping.freq.u32FreqLF;
            const U16 u16FreqSide = (U16)u32Imaging;
            const BEAM beam = inputs.beamSelected;
            // A network client forces the long form, so that its pings include the low-frequency
            // beam even when the local beam, view and depth would not ask for it.
            const bool bLong = beam == CH_BEAM_LF || beam == CH_BEAM_BLEND_2D || fPing > LONG_MODE_DEPTH_METRES ||
                               u32ViewNow == SONAR_DUAL_BEAM_VIEW_PRIORITY || bNetworkClient;
            if (!b2D) {
                // Flankview alone: the side beams, whatever the 2D settings.
                S_COPROC_vBuildSingleBeamSSPing455kHzLR(pu8Block, CH_BEAM_IMAGING, u8CyclesSide, ePowerSide, u8BwSide,
                                                        u16SideSamples, u16FreqSide, ping.bSimulate);
            } else if (bLong && !bImaging) {
                S_COPROC_vBuildTxSequence200kHzAltLFAltShortTx(
                    pu8Block, u8Cycles200, ePower2D, u8Bw200, u16SamplesForDepth(fMin(fListen, CAP_200KHZ_METRES)),
                    u16Freq200, u8CyclesLF, ePower2D, u8BwLF, u16SamplesForDepth(fListen), u16FreqLF, ping.bSimulate,
                    FALSE);
            } else if (bLong) {
                S_COPROC_vBuildTxSequence200kHzAltLFParHighFrequencyAltShortTx(
                    pu8Block, u8Cycles200, ePower2D, u8Bw200, u16SamplesForDepth(fMin(fListen, CAP_200KHZ_METRES)),
                    u16Freq200, u8CyclesLF, ePower2D, u8BwLF, u16SamplesForDepth(fListen), u16FreqLF, u8CyclesSide,
                    ePowerSide, u8BwSide, u16SideSamples, u16FreqSide, ping.bSimulate, FALSE);
            } else if (!bImaging) {
                S_COPROC_vBuildTxSequence200kHzAltShortTransmit(pu8Block, u8Cycles200, ePower2D, u8Bw200,
                                                                u16SamplesForDepth(fListen), u16Freq200,
                                                                ping.bSimulate, FALSE);
            } else {
                S_COPROC_vBuildTxSequence200kHzParHighFrequencyAltShortTransmit(
                    pu8Block, u8Cycles200, ePower2D, u8Bw200, u16SamplesForDepth(fListen), u16Freq200, u8CyclesSide,
                    ePowerSide, u8BwSide, u16SideSamples, u16FreqSide, ping.bSimulate, FALSE);
            }
            vRememberSequences();
            // All three requests are cleared together, since the new block covers them all. If the
            // write fails they stay set and the missing owner makes the next ping try again.
            if (bSendBlock(PING_CYCLE_SIDE_SCAN, inputs)) {
                s_tPingState.bSwitchToLocalPing = FALSE;
                s_tPingState.bPingMaskChanged = FALSE;
                s_tPingState.bNewSideRange = FALSE;
            }
        }
        // Runs whether or not a block was written: after a rebuild it loads the new count, and
        // after an unchanged decision it reloads the saved one for another round.
        vRestartCountDown();
    }

    bReadAndHandOn(ping, ePositionWord(POSITION_NONE));
}

void vPerformKVPing(void)
{
    vNote(PING_CYCLE_KEELVIEW);
    // Both 2D beams take the 200 kHz beam's code.
    const U32 u32Setting2D = u32FetchU32(FCID("SSW2"), 0);
    // These codes are worked out here and not through u8Bandwidth, because the fallbacks differ:
    // with no setting the 455 beam gets 1, and the imaging beam gets 3 at 800 kHz and 1 otherwise.
    const U8 u8Bw2D = u32Setting2D ? (U8)u32Setting2D : (s_tPingState.bTvgView ? 3 : 1);
    const U32 u32SettingImaging = u32FetchU32(FCID("SSW3"), 0);
    const U8 u8Bw455 = u32SettingImaging ? (U8)u32SettingImaging : 1;
    const bool b800 = bImaging800Khz();
    const U8 u8BwKV = u32SettingImaging ? (U8)u32SettingImaging : (b800 ? 3 : 1);
    const U32 u32Imaging = u32ImagingFrequencyKhz();
    float fSideRange = s_tPingState.fSideRange;
    bFetchFloat(FCID("SSSR"), &fSideRange);
    const U32 u32ViewNow = u32View();
    PING ping = {};
    ping.eCycle = PING_CYCLE_KEELVIEW;
    ping.u32Transducer = s_tPingState.u32TransducerSelect;
    ping.bSimulate = s_tPingState.bSimulateCoprocessor;
    ping.freq = {u32FetchU32(FCID("CSF2"), 200), u32FetchU32(FCID("CSFL"), 83), u32Imaging};

    vTakeDescriptors(ping, 3);
    const U32 u32S = u32Sources();
    if ((u32S & (ELEMENT_2D | ELEMENT_KV)) == 0) {
        vNoSourceWanted(ping);
        return;
    }
    const bool b2D = (u32S & ELEMENT_2D) != 0;
    const bool bKV = (u32S & ELEMENT_KV) != 0;

    float fListen = 0.0f;
    // Jigging is passed as false, so a jigging display does not alter the depths of this cycle.
    const float fPing = fDepths(&fListen, false, false, 0.0f);
    const U8 u8CyclesKV = u8ImagingCycles(fPing, ping.u32Transducer);

    const bool bOwn = s_eBlockOwner == PING_CYCLE_KEELVIEW;
    // As in side-scan, the decision waits for the end of the running sequences. A request to leave
    // out the Keelview beam is read only inside this branch, so until then it stays pending.
    if (!bOwn || s_s8BeamSequenceCountDown <= 0) {
        const BOOLEAN bNetworkClient = bNetworkClientExists() ? TRUE : FALSE;
        BLOCK_INPUTS inputs = tCommonInputs(ping, fPing, u32ViewNow, bNetworkClient, u32S);
        inputs.au8Bandwidth[CH_BEAM_200KHZ] = u8Bw2D;
        inputs.au8Bandwidth[CH_BEAM_455KHZ] = u8Bw455;
        inputs.au8Bandwidth[CH_BEAM_IMAGING] = u8BwKV;
        inputs.u32FreqImaging = u32Imaging;
        inputs.fSideRange = fSideRange;
        inputs.u8ImagingCycles = u8CyclesKV;
        // The ping task asks afresh before every ping while the 360 unit
        // wants the water; the block follows the request both ways.
        inputs.bNoKV = s_tPingState.bPing2DNoKV.exchange(FALSE);
        const bool bNoKV = inputs.bNoKV != FALSE;
        const bool bChanged =
            !bOwn || s_tPingState.bSwitchToLocalPing || !bSameInputs(inputs, s_aPrevious[PING_CYCLE_KEELVIEW], 0.0f);
        if (bChanged && gpu8NonCachedDataBlock != nullptr) {
            U8* pu8Block = pu8ClearedBlock();
            TXPOWER ePower2D = e2DPower(fPing);
            // The 2D beams are held at medium in this cycle even when high was chosen or selected
            // for the depth; the imaging power below is not held back.
            if (ePower2D == TXPOWER_HI)
                ePower2D = TXPOWER_MED;
            const TXPOWER ePowerKV = eImagingPower();
            const U8 u8Cycles200 = u8Cycles(CH_BEAM_200KHZ, fPing, ping.u32Transducer);
            const U8 u8CyclesLF = u8Cycles(CH_BEAM_LF, fPing, ping.u32Transducer);
            const U8 u8Cycles455 = u8Cycles(CH_BEAM_455KHZ, fPing, ping.u32Transducer);
            vWriteDepth(FCID("CSPD"), fPing);
            vWriteDepth(FCID("CSSD"), fSideRange);
            const U16 u16Capped = u16SamplesForDepth(fMin(fListen, CAP_200KHZ_METRES));
            const U16 u16Full = u16SamplesForDepth(fListen);
            const U16 u16Freq200 = (U16)ping.freq.u32Freq200;
            const U16 u16FreqLF = (U16)ping.freq.u32FreqLF;
            const U16 u16FreqKV = (U16)u32Imaging;
            const bool b455 = ping.u32Transducer == TRANSDUCER_KV_455;
            const BEAM beam = inputs.beamSelected;
            // Long means that a second down-looking beam alternates with 200 kHz. Transducers
            // other than 15 always take this form, with the low-frequency beam in place of 455
            // kHz.
            const bool bLong = beam == CH_BEAM_455KHZ || beam == CH_BEAM_LF || u32ViewNow == SONAR_DUAL_BEAM_VIEW_PRIORITY ||
                               bNetworkClient || !b455;
            bool bBuilt = true;
            // The order matters: the branches with the Keelview beam come before those with 2D
            // alone, so the later ones are reached only when that beam is not wanted or is to be
            // left out.
            if (bLong && b2D && bKV && !bNoKV && b455) {
                S_COPROC_vBuildTxSequence200kHzAlt455kHzParKVFrequency(
                    pu8Block, u8Cycles200, ePower2D, u8Bw2D, u16Capped, u16Freq200, u8Cycles455, ePower2D, u8Bw455,
                    u16Full, FREQ_455_DOWN_KHZ, u8CyclesKV, ePowerKV, u8BwKV, u16Full, u16FreqKV, ping.bSimulate);
            } else if (bLong && b2D && bKV && !bNoKV) {
                S_COPROC_vBuildTxSequence200kHzAlt83And50kHzParKVFrequency(
                    pu8Block, u8Cycles200, ePower2D, u8Bw2D, u16Capped, u16Freq200, u8CyclesLF, ePower2D, u8Bw2D,
                    u16Full, u16FreqLF, u8CyclesKV, ePowerKV, u8BwKV, u16Full, u16FreqKV, ping.bSimulate);
            } else if (bLong && b2D) {
                if (b455)
                    S_COPROC_vBuildTxSequence200kHzAltDownLookingPing(pu8Block, u8Cycles200, ePower2D, u8Bw2D,
                                                                      u16Capped, u16Freq200, u8Cycles455, ePower2D,
                                                                      u8Bw455, u16Full, FREQ_455_DOWN_KHZ,
                                                                      ping.bSimulate);
                else
                    S_COPROC_vBuildTxSequence200kHzAltDownLookingPing(pu8Block, u8Cycles200, ePower2D, u8Bw2D,
                                                                      u16Capped, u16Freq200, u8CyclesLF, ePower2D,
                                                                      u8Bw2D, u16Full, u16FreqLF, ping.bSimulate);
            } else if (!bLong && b2D && bKV && !bNoKV) {
                S_COPROC_vBuildTxSequence200kHzParKVFrequency(pu8Block, u8Cycles200, ePower2D, u8Bw2D, u16Full,
                                                              u16Freq200, u8CyclesKV, ePowerKV, u8BwKV, u16Full,
                                                              u16FreqKV, ping.bSimulate);
            } else if (!bLong && b2D) {
                S_COPROC_vBuildTxSequence200kHz(pu8Block, u8Cycles200, ePower2D, u8Bw2D, u16Full, u16Freq200,
                                                ping.bSimulate);
            } else if (bKV && !bNoKV) {
                S_COPROC_vBuildSingleBeamKVPing(pu8Block, CH_BEAM_IMAGING, u8CyclesKV, ePowerKV, u8BwKV, u16Full,
                                                u16FreqKV, ping.bSimulate);
            } else {
                // Keelview alone, asked to leave the Keelview beam out:
                // nothing to transmit, the block in force stays.
                bBuilt = false;
            }
            if (bBuilt) {
                // Skipped when nothing was built, because the buffer was only cleared and holds no
                // sequence count; the saved count must go on describing the block in force.
                vRememberSequences();
                if (bSendBlock(PING_CYCLE_KEELVIEW, inputs))
                    s_tPingState.bSwitchToLocalPing = FALSE;
            }
        }
    }
    // A ping inside the cycle only counts down, and one that has reached 0 reloads through
    // vRestartCountDown. The reload takes the first step itself, so both paths use up exactly one
    // sequence.
    if (s_s8BeamSequenceCountDown > 0)
        --s_s8BeamSequenceCountDown;
    else
        vRestartCountDown();

    bReadAndHandOn(ping, ePositionWord(POSITION_KEELVIEW));
}

// ---- Tests only ----

PING_CYCLE_RECORD tCycleRecordForTests(void)
{
    // Returns a copy made under the lock, so the counts and flags belong to the same moment even
    // while the ping task is running.
    std::lock_guard<std::mutex> guard(s_recordLock);
    return s_record;
}

void vResetCyclesForTests(void)
{
    s_u32InvalidDepthCount = 0;
    s_u16SearchThrottle = 0;
    s_u32DitherIndex = 0;
    // Without an owner the first ping after a reset writes its block. The remembered inputs are
    // cleared as well, so nothing from an earlier test remains to be compared.
    s_eBlockOwner = NO_OWNER;
    for (BLOCK_INPUTS& b : s_aPrevious)
        b = BLOCK_INPUTS{};
    s_s8BeamSequenceSave = 0;
    s_s8BeamSequenceCountDown = 0;
    s_s32PPIPosition = PPI_MOTOR_HOME_POSITION;
    s_bPPIClockwise = TRUE;
    s_u8FacesAtPosition = 0;
    memset(s_aau8NoiseBuffer, 0, sizeof s_aau8NoiseBuffer);
    s_tPingState.fNetworkDepthToListen = 0.0f;
    s_tPingState.fNetworkDepthToPing = 0.0f;
    // Only the record needs the lock. The statics above it are reset without one, so the ping task
    // must not be running a cycle during this call.
    std::lock_guard<std::mutex> guard(s_recordLock);
    s_record = PING_CYCLE_RECORD{{0, 0, 0}, -1, FALSE, FALSE};
}

} // namespace t_n_ping
