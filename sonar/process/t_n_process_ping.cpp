// One ping through the processing task: filter, gain, depth offset, noise
// cut, bottom, ping rate, fish and the merge into the beam's accumulator,
// then the hand-over (queue 9, the 360 picture, history columns).
//
// Buffers: all static and 55000 bytes, used from the task's thread only;
// the accumulator mutex is held only for the merge itself.
#include "sonar/dsp/s_types.h"
#include "sonar/process/t_n_process.h"

#include "kernel/error.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/process/t_n_process_upcalls.h"
#include "sonar/dsp/s_coproc.h" // g_u32SpeedOfSoundInWater
#include "sonar/process/t_n_process_private.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace t_n_process;

namespace {

constexpr const char* SOURCE = "t_n_process";

constexpr U32 N = ACCUMULATOR_SAMPLES;
constexpr U32 MSS_DEPLOYED = 2;
// Metres either way. A smaller offset moves no samples, although n is still worked out and the
// offset still goes to fFindBottom.
constexpr float OFFSET_DEAD_BAND = 0.03f;
constexpr U32 DEPTH_KEY_TIMEOUT_S = 2;

// ---- Working buffers ----

U8 s_u8TemporaryStore[N];
U8 s_u8ExpAveragedData[N];
// Result of the second gain pass, which overwritten beams skip. For them it still holds an earlier
// ping's samples, so only vPlaceInAccumulator may take its column from here.
U8 s_u8TmpTvgData[N];
U8 s_u8PreviousRawData[ACCUMULATOR_BEAMS][N];
float s_fPreviousNoiseCutoff[ACCUMULATOR_BEAMS];
// Runs from 0 to 13 for each beam; above 5 the second gain pass reads the averaged samples.
U32 s_u32ThresholdCntForExpAvg[ACCUMULATOR_BEAMS];
BOOLEAN bNoiseTooHighFlag[6];
// The current ping's fish only. vPlaceInAccumulator merges it whatever it holds, so each ping has
// to fill or empty it first.
FISH_TARGET_LIST FishTargetList;
float sfPlaybackDepth[ACCUMULATOR_BEAMS];

// 2D pings from another unit's sonar, with a progress line every hundred
// that gives the server's clock at the last one: a peer on the wire can
// tell from it which of the server's pings this unit processed.
constexpr U32 NETWORK_2D_REPORT_EVERY = 100;
U32 s_u32Network2DPings = 0;

// The beam (0-2) of the last 2D ping processed: with jigging, side pings
// add columns only after a 200 kHz one.
U32 s_u32LastProcessed2DBeam = 0;
// Descriptors of a beam without accumulator, returned unprocessed.
std::atomic<U32> s_u32ForeignBeamPings{0};

// ---- Ping rate ----

constexpr U32 RATE_RING = 64;
// The running sum must equal the total of these 64 entries, so the two are always changed or
// cleared together.
U32 s_au32LastPeriod[RATE_RING];
U8 s_u8NextFreeLastPeriodEntry = 0;
U32 s_u32LastTimeStamp = 0;
U32 s_u32RunningSum = 0;

// ---- Helpers ----

U32 u32Speed(void)
{
    // Read once, so that the value tested is the value returned. The fallback keeps the divisions
    // by the speed from dividing by zero.
    const U32 u32 = g_u32SpeedOfSoundInWater;
    return u32 != 0 ? u32 : 1463;
}

U32 u32Key(FOURCHARID fcid, U32 u32Absent)
{
    // The default is loaded before the fetch and the fetch's result is not looked at, so the
    // default stands whenever nothing is written.
    U32 u32 = u32Absent;
    H_DATABASE_bFetchU32(fcid, &u32, nullptr, nullptr);
    return u32;
}

bool bOneOf(U32 u32Value, std::initializer_list<U32> values)
{
    return std::find(values.begin(), values.end(), u32Value) != values.end();
}

bool bImagingTransducer(U32 u8Transducer) { return bOneOf(u8Transducer, {5, 9, 10, 16}); }
bool bDownImaging2DTransducer(U32 u8Transducer) { return bOneOf(u8Transducer, {15, 17, 18}); }

// The beams whose pings replace the column rather than being peak-held:
// they get one gain pass and no fish.
bool bOverwrittenBeam(BEAM Beam, U8 u8Transducer)
{
    if (Beam != CH_BEAM_455KHZ && Beam != CH_BEAM_IMAGING)
        return false;
    // With transducer 15 the imaging beam is overwritten while the 455 kHz beam is still
    // peak-held, unless the MSS state is deployed, which overwrites both.
    return bImagingTransducer(u8Transducer) || (Beam == CH_BEAM_IMAGING && bDownImaging2DTransducer(u8Transducer)) ||
           s_tProcess.u32MSSState == MSS_DEPLOYED;
}

void vReturnDescriptor(PING_DESCRIPTOR* pDescriptor)
{
    // From here the descriptor belongs to the queue's next taker, so the caller must have copied
    // whatever it still needs.
    if (L_QUEUE_Put(Q_PING, &pDescriptor) != 0) {
        ERROR_error(SOURCE, __LINE__, "Couldn't return descriptor to queue");
        U_RESET_vReset(FALSE, FALSE);
    }
}

// The depth offset moves the three sample buffers by n samples; the count
// follows. Deeper: the first n samples become 0. Shallower: the first n
// samples are dropped.
void vShift(PING_DESCRIPTOR* p, U32* pu32Count, U32 n, bool bDeeper)
{
    U8* apBuffers[] = {p->pu8RawSonarData, p->pu8TvgdData, s_u8TmpTvgData};
    U32 u32Count = *pu32Count;
    // From here on n is below N, which keeps N - n from wrapping and the memset of n bytes inside
    // the buffers.
    if (n > N - 1) {
        for (U8* pb : apBuffers)
            memset(pb, 0, N);
        *pu32Count = bDeeper ? N : 0;
        return;
    }
    if (bDeeper) {
        // What would pass the end falls off. With N 55000, n 100 and 54950 samples, 54900 are
        // moved and the count becomes 55000, losing the last 50.
        const U32 u32Moved = n + u32Count < N ? u32Count : N - n;
        for (U8* pb : apBuffers) {
            // Source and target overlap, hence memmove. The zeros come after the move, or they
            // would wipe samples not yet moved.
            memmove(pb + n, pb, u32Moved);
            memset(pb, 0, n);
        }
        *pu32Count = std::min(n + u32Count, N);
    } else if (n >= u32Count) {
        for (U8* pb : apBuffers)
            memset(pb, 0, u32Count);
        *pu32Count = 0;
    } else {
        for (U8* pb : apBuffers) {
            // With 1000 samples and n 100, samples 100 to 999 land on 0 to 899, the 100 places
            // behind them become 0 and the count is 900.
            memmove(pb, pb + n, u32Count - n);
            memset(pb + u32Count - n, 0, n);
        }
        *pu32Count = u32Count - n;
    }
}

// The bottom of a ping with a depth key of its own (metres).
float fFindBottom(PING_DESCRIPTOR* p, U32 u32Count, float fOffset)
{
    // Only a simulated depth gets the offset added here, as it comes ready-made in the descriptor.
    // The samples of a real ping have already been shifted by vShift.
    if (p->bSimulated)
        return p->fDepthMetres + fOffset;
    const U32 u32SpeedMs = u32Speed();
    // The search window is in microseconds of echo time, there and back: 55000 samples of 26 us
    // end it at 1430000 us, about 1046 m at 1463 m/s.
    const U32 u32Stop = u32Count * p->u32SamplePeriodMicroSeconds;
    U32 u32Start = 0;
    if (s_tProcess.db_u32WaterType != WATER_SALT_DEEP) {
        float fSurface = 0.0f;
        H_DATABASE_bFetchFloat(FCID("SSSD"), &fSurface, nullptr, nullptr);
        // Metres to two-way microseconds: 2 m at 1463 m/s is 2734 us. A negative setting starts
        // the search at 0, since a negative float must not be cast to unsigned.
        const float fTime = fSurface * 2000000.0f / (float)u32SpeedMs;
        u32Start = fTime > 0.0f ? (U32)fTime : 0;
    } else if (s_tProcess.fLowerDepth > 0.0f) {
        // Skips a twentieth of the lower depth, at most 22 m, which is reached at 440 m. A lower
        // depth of 100 m skips 5 m, or 6835 us at 1463 m/s.
        const double dSkip = std::min(0.05 * (double)s_tProcess.fLowerDepth.load(), 22.0);
        u32Start = (U32)(dSkip * 2000000.0 / u32SpeedMs);
    } else {
        // Without a lower depth the ping's length decides. At 1463 m/s a ping longer than 83335 us
        // (about 61 m) is searched from 4166 us (about 3 m), a shorter one from 833 us (about 0.6
        // m).
        u32Start = u32Stop > 121920000u / u32SpeedMs ? 6096000u / u32SpeedMs : 1219200u / u32SpeedMs;
    }
    const U32 u32Us = s_tProcess.Calls.pfnFindDepth(p, u32Start, u32Stop);
    // 5e-7 turns microseconds into seconds and halves them for the way there and back. A search
    // result of 0 gives 0 m, which means no depth.
    return (float)u32SpeedMs * 5e-7f * (float)u32Us;
}

// Beam 1's ping rate into "CSPT": the running average of the last 64
// periods, restarted when a period leaves its band.
void vUpdatePingRateMeasure(void)
{
    const U32 u32Now = (U32)L_CLOCK_qwGetTimeInMillis();
    // Unsigned subtraction stays right when the millisecond count wraps.
    const U32 u32Period = u32Now - s_u32LastTimeStamp;
    s_u32LastTimeStamp = u32Now;
    // The oldest period leaves the sum before its slot is overwritten, so the ring never has to be
    // added up again.
    s_u32RunningSum -= s_au32LastPeriod[s_u8NextFreeLastPeriodEntry];
    s_au32LastPeriod[s_u8NextFreeLastPeriodEntry] = u32Period;
    s_u32RunningSum += u32Period;
    const U32 u32Average = s_u32RunningSum >> 6;
    U32 u32Published = u32Average;
    // The band runs from about half to one and a half times the average. With 64 periods of 100
    // ms, a period of 200 makes the sum 6500 and the average 101; 200 is above 151, so the ring
    // restarts and 200 is published.
    if (u32Period > (3 * u32Average) >> 1 || u32Period < s_u32RunningSum / 128) {
        // Filling every slot lets the next average start from the new rate instead of drifting
        // there over 64 pings.
        for (U32& e : s_au32LastPeriod)
            e = u32Period;
        s_u32RunningSum = RATE_RING * u32Period;
        u32Published = u32Period;
    }
    H_DATABASE_bUpdateEverythingU32(FCID("CSPT"), u32Published, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    s_u8NextFreeLastPeriodEntry = (U8)((s_u8NextFreeLastPeriodEntry + 1) % RATE_RING);
}

U8 u8FishCutOff(const PING_DESCRIPTOR* p)
{
    // The scan runs only when the ping's peak noise is below this value, so 255 holds back only a
    // ping whose peak is 255 itself. In beam 0 any frequency other than exactly 50000 Hz takes the
    // 83 kHz threshold.
    switch (p->Beam) {
    case 0:
        return p->u32TransmitFrequencyHertz == 50000 ? s_tProcess.u8FishIDCutOffThreshold50kHz
                                                     : s_tProcess.u8FishIDCutOffThreshold83kHz;
    case 1: return s_tProcess.u8FishIDCutOffThreshold200kHz;
    case 2:
    case 3: return s_tProcess.u8FishIDCutOffThreshold455kHz;
    default: return 255;
    }
}

void vOverwriteAccumulator(const PING_DESCRIPTOR* p, U32 u32Count)
{
    RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[p->Beam];
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[p->Beam]);
    // There are two columns to fill, so any other index falls back to column 0.
    const U8 u8Use = a.u8Use > 1 ? 0 : a.u8Use;
    memcpy(a.pu8Data[u8Use], p->pu8TvgdData, u32Count);
    memcpy(a.pu8RtsData, p->pu8TvgdData, u32Count);
    // The count is replaced and not raised, so a shorter ping also shortens the column; bytes
    // behind the count are left over and not valid.
    a.u32NumberOfSamples[u8Use] = u32Count;
    a.u32RtsSamples = u32Count;
    a.Location = p->Location;
    a.fDepthMetres = p->fDepthMetres;
    a.u32DepthInSamples = u32SamplesOfDepth(p->fDepthMetres);
    // No smoothing on these beams: the smoothed depth follows each ping at once.
    a.u32SmoothedDepthInSamples = a.u32DepthInSamples;
    if (bNoiseTooHighFlag[p->Beam])
        a.bNoiseTooHigh[u8Use] = TRUE;
    // Unlike in the merge, the stamp and index are those of the latest ping, because the column
    // holds that ping alone.
    a.u32TimeStamp = p->u32TimeStampMilliSeconds;
    a.u32PingIndex = p->u32PingIndex;
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[p->Beam]);
}

void vPlaceInAccumulator(const PING_DESCRIPTOR* p, U32 u32Count, U8 u8Transducer)
{
    const BEAM beam = p->Beam;
    // The low frequency and 200 kHz beams, and 455 kHz on transducers 15, 17 and 18, merge the
    // second gain pass, the one the noise cut worked on. The other side beams merge the first
    // pass.
    const U8* pu8Source =
        (beam != CH_BEAM_455KHZ && beam != CH_BEAM_IMAGING) || (beam == CH_BEAM_455KHZ && bDownImaging2DTransducer(u8Transducer)) ? s_u8TmpTvgData
                                                                                            : p->pu8TvgdData;
    RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[beam];
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[beam]);
    const U8 u8Use = a.u8Use > 1 ? 0 : a.u8Use;
    U8* pu8Fill = a.pu8Data[u8Use];
    // Peak-hold applies only where the column already has samples. With 500 in the column and 800
    // in the ping, 0 to 499 keep the larger value and 500 to 799 are copied, since the bytes there
    // may be left from an earlier column.
    const U32 m = std::min(a.u32NumberOfSamples[u8Use], u32Count);
    for (U32 k = 0; k < m; ++k) {
        const U8 s = pu8Source[k];
        pu8Fill[k] = std::max(pu8Fill[k], s);
        a.pu8RtsData[k] = s;
    }
    for (U32 k = m; k < u32Count; ++k) {
        pu8Fill[k] = pu8Source[k];
        a.pu8RtsData[k] = pu8Source[k];
    }
    // The column keeps the longest ping's length, while the real-time copy below takes the length
    // of this ping.
    a.u32NumberOfSamples[u8Use] = std::max(a.u32NumberOfSamples[u8Use], u32Count);
    a.u32RtsSamples = u32Count;
    a.Location = p->Location;
    a.fDepthMetres = p->fDepthMetres;
    a.u32DepthInSamples = u32SamplesOfDepth(p->fDepthMetres);
    // A simulated or first depth is taken as it is, and a ping without depth leaves the smoothed
    // value alone. Otherwise the new depth counts for an eighth: 800 smoothed and 880 new give
    // 810.
    if (p->bSimulated || a.u32SmoothedDepthInSamples == 0)
        a.u32SmoothedDepthInSamples = a.u32DepthInSamples;
    else if (a.u32DepthInSamples != 0)
        a.u32SmoothedDepthInSamples = (a.u32DepthInSamples + 7 * a.u32SmoothedDepthInSamples) / 8;
    if (bNoiseTooHighFlag[beam])
        a.bNoiseTooHigh[u8Use] = TRUE;
    s_tProcess.Calls.pfnMergeFish(&a.FishTargetList, &FishTargetList);
    // 0 means not yet set, so the column carries the stamp and index of its first ping until they
    // are zeroed again.
    if (a.u32TimeStamp == 0)
        a.u32TimeStamp = p->u32TimeStampMilliSeconds;
    if (a.u32PingIndex == 0)
        a.u32PingIndex = p->u32PingIndex;
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[beam]);
}

// Steps of a ping with transmit: filter to accumulate.
void vProcessRawSonar(PING_DESCRIPTOR* p)
{
    const BEAM beam = p->Beam;
    const U8 u8Transducer = s_tProcess.Calls.pfnCurrentTransducer(SONAR_SOURCE_KV);
    const WATER_TYPE eWater = (WATER_TYPE)s_tProcess.db_u32WaterType.load();

    const U8 u8Clutter = (U8)u32Key(FCID("SSCL"), 5);
    U32 u32NoiseCutoff = 0;
    // Must come first: it fills the sample stores that the gain passes read and may change
    // bExpAverageSelect, which is tested just below.
    vFilterSonarData(p, &u32NoiseCutoff);

    // The two transducer groups differ only at 455 kHz: suppression is on there for 15, 17 and 18
    // and off for the others.
    const BOOLEAN bSuppress = bDownImaging2DTransducer(u8Transducer) ? (beam != CH_BEAM_IMAGING ? TRUE : FALSE)
                                                                       : (beam != CH_BEAM_455KHZ && beam != CH_BEAM_IMAGING ? TRUE : FALSE);
    const bool bAveraged = s_tProcess.bExpAverageSelect && beam <= CH_BEAM_200KHZ;
    s_tProcess.Calls.pfnTvg(p, bAveraged ? s_u8ExpAveragedData : s_u8TemporaryStore, p->pu8TvgdData, u8Clutter,
                            bSuppress, eWater, 0);

    if (!bOverwrittenBeam(beam, u8Transducer)) {
        const U32 u32Scale = beam <= CH_BEAM_455KHZ && !s_tProcess.bSelectTvgView ? (beam == CH_BEAM_LF ? 308 : 1) : 0;
        U32& cnt = s_u32ThresholdCntForExpAvg[beam];
        // Hysteresis around 50 m of published depth. Six deep pings in a row bring the count from
        // 0 to 6 and switch to the averaged samples. From 13, seven shallow pings still use them
        // and the eighth drops the count to 0, so the source does not flip at every ping near the
        // limit.
        if (s_tProcess.fCurrentDepth > 50.0f) {
            cnt = std::min(cnt + 1, 13u);
        } else {
            cnt = cnt > 0 ? cnt - 1 : 0;
            if (cnt <= 5)
                cnt = 0;
        }
        const U8* pu8Source = bAveraged && cnt > 5 ? s_u8ExpAveragedData : s_u8TemporaryStore;
        s_tProcess.Calls.pfnTvg(p, pu8Source, s_u8TmpTvgData, u8Clutter, bSuppress, eWater, u32Scale);
    }

    // Depth offset.
    U32 u32Count = p->u32NumberOfSamples;
    float fOffset = 0.0f;
    U32 n = 0;
    if (H_DATABASE_bFetchFloat(FCID("YDPO"), &fOffset, nullptr, nullptr)) {
        p->fDepthOffsetFeet = fOffset > 0.0f ? (float)(fOffset * 3.2808333290409095) : 0.0f;
        const U32 u32Period = p->u32SamplePeriodMicroSeconds;
        // Two-way time of the offset, capped so that it fits a U32. 1 m at 1463 m/s is 1367 us,
        // which rounds to 53 samples of 26 us; a sample period of 0 gives no shift.
        const double dTime = std::fabs((double)fOffset) * 2000000.0 / u32Speed();
        const double dTimeClamped = std::min(dTime, 4.0e9);
        n = u32Period != 0 ? ((U32)dTimeClamped + u32Period / 2) / u32Period : 0;
        if (fOffset > OFFSET_DEAD_BAND)
            vShift(p, &u32Count, n, true);
        else if (fOffset < -OFFSET_DEAD_BAND)
            vShift(p, &u32Count, n, false);
        // The functions called with p from here on must see the length after the shift.
        p->u32NumberOfSamples = u32Count;
    } else {
        fOffset = 0.0f;
    }

    // Runs after the shift, which moved the raw and gained samples alike, so equal indexes still
    // mean the same echo. The cut-off is limited to 255, as a plain cast would turn 256 into 0.
    if (u32NoiseCutoff != 0)
        s_tProcess.Calls.pfnNoiseRemoval(u32Count, p->pu8RawSonarData, s_u8TmpTvgData, s_u8TmpTvgData,
                                (U8)std::min(u32NoiseCutoff, 255u));

    // The ping's own depth.
    FOURCHARID fcidDepth = 0;
    // Picks the depth key this beam publishes to. A key of 0 means the beam does no bottom search
    // and its ping takes the unit's chosen depth.
    if (beam == CH_BEAM_200KHZ)
        fcidDepth = FCID("IDE2");
    else if (beam == CH_BEAM_LF)
        fcidDepth = u8Transducer == 15 ? FCID("IDE4") : FCID("IDE8");
    else if (bDownImaging2DTransducer(u8Transducer) &&
             (beam == CH_BEAM_IMAGING || (beam == CH_BEAM_455KHZ && s_tProcess.fcidSideViewFreq == FCID("SSF5"))) &&
             s_tProcess.u32DigitalDepthSource == 0)
        fcidDepth = u8Transducer == 15 ? FCID("IDE4") : FCID("IDE8");

    if (fcidDepth == 0) {
        p->fDepthMetres = fSelectBestDepth();
    } else {
        const float fDepth = fFindBottom(p, u32Count, fOffset);
        if (s_tProcess.u32SystemState == STATE_PLAYBACK && s_tProcess.bReverseScroll) {
            // Clearing every beam first makes this ping's depth the only candidate. In reverse
            // playback neither the beam's key nor the unit's depth is written.
            for (float& f : sfPlaybackDepth)
                f = 0.0f;
            if (fDepth > 0.0f && beam <= CH_BEAM_200KHZ)
                sfPlaybackDepth[beam] = fDepth;
            p->fDepthMetres = T_N_PROCESS_fSelectBestDepthInMeters(sfPlaybackDepth[1], sfPlaybackDepth[0], -1.0f);
        } else if (s_tProcess.fcidSideViewFreq == FCID("SSF5") &&
                   ((beam == CH_BEAM_455KHZ && fDepth <= 5.0f) || (beam == CH_BEAM_IMAGING && fDepth > 6.0f))) {
            // Outside the 800 kHz beams' gates the echo is not the bottom.
            p->fDepthMetres = 0.0f;
        } else {
            // The key is written before the choice, which reads the beams' keys. The ping
            // therefore ends up with the unit's depth, which need not be the one found in this
            // beam.
            H_DATABASE_bUpdateEverythingFloat(fcidDepth, fDepth, P_NORMAL, D_DEPTH, nullptr, DEPTH_KEY_TIMEOUT_S);
            p->fDepthMetres = fSelectBestDepth();
            T_N_PROCESS_vUpdateDepthInDatabase(p->fDepthMetres);
        }
        if (beam == CH_BEAM_200KHZ)
            vUpdatePingRateMeasure();
    }

    // Fish.
    if (p->bSimulated) {
        FishTargetList = p->SimulatedFishList;
        // The count comes with the descriptor, so it is limited to the size of the target array.
        const U32 u32Targets = std::min<U32>(FishTargetList.u8NumberOfTargets, FISH_TARGETS_PER_LIST);
        for (U32 t = 0; t < u32Targets; ++t) {
            U32& d = FishTargetList.target[t].u32DepthInSamples;
            // Simulated fish move by the same n as the samples, so they stay at their echoes;
            // going shallower they stop at 0 instead of wrapping.
            if (fOffset > OFFSET_DEAD_BAND)
                d += n;
            else if (fOffset <= -OFFSET_DEAD_BAND)
                d = d > n ? d - n : 0;
        }
    } else if ((beam >= CH_BEAM_455KHZ && bImagingTransducer(u8Transducer)) ||
               (beam == CH_BEAM_IMAGING && bDownImaging2DTransducer(u8Transducer))) {
        // Without this the previous ping's fish would still be in the static list.
        FishTargetList.u8NumberOfTargets = 0;
    } else if (p->u8PeakNoiseLevel < u8FishCutOff(p)) {
        s_tProcess.Calls.pfnScanForFish(&FishTargetList, p, eWater,
                                        (U8)std::min(s_tProcess.db_u32FishSensitivity, 255u));
    } else {
        FishTargetList.u8NumberOfTargets = 0;
    }

    if (bOverwrittenBeam(beam, u8Transducer))
        vOverwriteAccumulator(p, u32Count);
    else
        vPlaceInAccumulator(p, u32Count, u8Transducer);

    U32 u32RealTimeBeam = 0;
    // Signalled only after the merge has let the mutex go, so that the woken reader finds this
    // ping in the real-time copy.
    if (H_DATABASE_bFetchU32(FCID("CSRB"), &u32RealTimeBeam, nullptr, nullptr) && (U8)u32RealTimeBeam == beam)
        L_SEMA_Signal(SEMA_RTS);
}

} // namespace

void t_n_process::vResetPingState(void)
{
    memset(s_u8PreviousRawData, 0, sizeof s_u8PreviousRawData);
    for (float& f : s_fPreviousNoiseCutoff)
        f = 0.0f;
    memset(s_u32ThresholdCntForExpAvg, 0, sizeof s_u32ThresholdCntForExpAvg);
    memset(bNoiseTooHighFlag, 0, sizeof bNoiseTooHighFlag);
    FishTargetList = FISH_TARGET_LIST{};
    for (float& f : sfPlaybackDepth)
        f = 0.0f;
    memset(s_au32LastPeriod, 0, sizeof s_au32LastPeriod);
    s_u8NextFreeLastPeriodEntry = 0;
    s_u32LastTimeStamp = 0;
    s_u32RunningSum = 0;
    s_u32LastProcessed2DBeam = 0;
    s_u32ForeignBeamPings = 0;
}

U32 t_n_process::u32ForeignBeamPings(void) { return s_u32ForeignBeamPings; }

// ---- Filter stage ----

void t_n_process::vFilterSonarData(PING_DESCRIPTOR* p, U32* pu32NoiseCutoff)
{
    const BEAM beam = p->Beam;
    const U32 u32Count = p->u32NumberOfSamples;
    const U32 u32MinCutoff = u32Key(FCID("SSZC"), 0);
    // Transducer 11 takes its filter strength from a key of its own; 0 in the key that applies
    // turns the filter off.
    const U32 v = s_tProcess.Calls.pfnCurrentTransducer(SONAR_SOURCE_2D) == 11 ? u32Key(FCID("YSNU"), 0)
                                                                          : u32Key(FCID("YSNF"), 0);
    if (v == 0) {
        s_fPreviousNoiseCutoff[beam] = 0.0f;
        *pu32NoiseCutoff = u32MinCutoff;
        s_tProcess.bExpAverageSelect = FALSE;
        memcpy(s_u8TemporaryStore, p->pu8RawSonarData, u32Count);
        // Kept up to date with the filter off too, so that the first ping after it is switched on
        // is compared with the one just before it.
        memcpy(s_u8PreviousRawData[beam], p->pu8RawSonarData, u32Count);
    } else {
        // The cut-off creeps towards a point between the noise and its peak.
        const double dNoise = p->u8NoiseLevel;
        const double dPeak = p->u8PeakNoiseLevel;
        // With noise 40 and peak 60, v 25 aims at 50 and v 50 at the peak itself; a larger v aims
        // above the peak.
        const int target = (int)(dNoise + v * 0.02 * (dPeak - dNoise));
        const int diff = (int)(target - s_fPreviousNoiseCutoff[beam]);
        // Only rises are limited to 20 before the factor. From 0 towards 60 with a spread of 20
        // and v 50, the cut-off gains 20 * 0.6 = 12 on the first ping. Falling from 60 towards 10
        // it loses 50 * 0.04 = 2.
        const int step = std::min(diff, 20);
        double dFactor = 0.04;
        if (diff > 0)
            dFactor = dPeak - dNoise > 20 ? 0.15 : (v == 125 ? 0.9 : 0.6);
        s_fPreviousNoiseCutoff[beam] += (float)(step * dFactor);
        // A negative value has to become 0 before the cast below, which would make it a huge
        // cut-off.
        const int cutoff = std::max(0, (int)s_fPreviousNoiseCutoff[beam]);
        *pu32NoiseCutoff = std::max((U32)cutoff, u32MinCutoff);
        if (beam <= CH_BEAM_200KHZ)
            s_tProcess.bExpAverageSelect = TRUE;
        s_tProcess.Calls.pfn2of2(u32Count, p->pu8RawSonarData, s_u8PreviousRawData[beam], s_u8TemporaryStore);
    }
    // Runs after both branches, as each of them fills s_u8TemporaryStore, so the average is fed
    // even while the filter is off.
    if (beam <= CH_BEAM_200KHZ)
        s_tProcess.Calls.pfnExpAverage(u32Count, beam, s_u8TemporaryStore, s_u8ExpAveragedData,
                                       (U8)s_tProcess.u32ExpAverageFactor);
}

U32 t_n_process::u32SamplesOfDepth(float fDepthMetres)
{
    // Written as a negated test so that NaN gives 0 as well.
    if (!(fDepthMetres > 0.0f))
        return 0;
    const double dTime = std::min((double)fDepthMetres * 2000000.0 / u32Speed(), 4.0e9);
    // Rounds to the nearest sample of 26 us, whatever period the ping itself has: 10 m at 1463 m/s
    // is 13670 us, or 526 samples.
    return ((U32)dTime + 13) / 26;
}

// ---- One ping ----

void t_n_process::vProcessPing(PING_DESCRIPTOR* p)
{
    // Only the unit's own pings are dropped while the sonar is off; those from the network go on.
    // Each way out of this function returns the descriptor exactly once.
    if (!s_tProcess.bSonarEnabled && p->bIsLocal) {
        vReturnDescriptor(p);
        return;
    }
    // Only beams 0-3 have an accumulator and filter state.
    if (p->Beam >= ACCUMULATOR_BEAMS) {
        ++s_u32ForeignBeamPings;
        vReturnDescriptor(p);
        return;
    }
    if (!p->bIsLocal && p->Beam <= CH_BEAM_200KHZ && ++s_u32Network2DPings % NETWORK_2D_REPORT_EVERY == 0)
        log_me("[%d]%s: %u network 2D pings, the last taken at %u ms\n", __LINE__, __func__,
               (unsigned)s_u32Network2DPings, (unsigned)p->u32TimeStampMilliSeconds);
    // The working buffers and accumulators hold no more than this, and the copies further down
    // rely on the count without checking it again.
    if (p->u32NumberOfSamples > ACCUMULATOR_SAMPLES)
        p->u32NumberOfSamples = ACCUMULATOR_SAMPLES;
    // Saved before processing, because the depth offset shifts the raw samples in place.
    if (s_tProcess.bRecordSonarActive)
        s_tProcess.Calls.pfnSaveRaw(p);
    // A ping with index 0 leaves the flag set, so the history is emptied only when the first ping
    // with an index arrives.
    if (s_tProcess.bPrepareForPlayback && p->u32PingIndex != 0) {
        g_sProcessHistoryCalls.pfnPrepareForPlayback();
        s_tProcess.bPrepareForPlayback = FALSE;
    }
    // A ping without transmit cycles skips the filter and the merge but still goes through the
    // hand-over below.
    if (p->u8TransmitCycles != 0)
        vProcessRawSonar(p);

    // Hand-over.
    const BEAM beam = p->Beam;
    if (beam <= CH_BEAM_200KHZ)
        s_u32LastProcessed2DBeam = beam;
    // Copied out now, since the descriptor may be filled anew as soon as it is back in the queue.
    const U8 u8TransmitCycles = p->u8TransmitCycles;
    const U8 u8Transducer = p->u8Transducer;
    const U32 u32PPI = p->u32PPIPositionInfo;
    vReturnDescriptor(p);

    const U32 u32State = s_tProcess.u32SystemState;
    const bool bSynthOrPlayback =
        u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE || u32State == STATE_PLAYBACK;
    if (((s_tProcess.u32MSSSweepState == 1 || s_tProcess.u32MSSSweepState == 3) && u8Transducer == 16 &&
         (beam == CH_BEAM_455KHZ || beam == CH_BEAM_IMAGING)) ||
        bSynthOrPlayback) {
        if (u32State == STATE_PLAYBACK) {
            U32 u32Speed = 0;
            BOOLEAN bValid = FALSE;
            // The low 7 bits hold the speed the ping was recorded with; the current setting is
            // written to the second key only when it is valid and differs from that.
            if (H_DATABASE_bFetchU32(FCID("YSPS"), &u32Speed, &bValid, nullptr) && bValid &&
                u32Speed != (u32PPI & 127))
                H_DATABASE_bUpdateEverythingU32(FCID("SSPS"), u32Speed, P_NORMAL, D_UNKNOWN, nullptr,
                                                DB_TIMEOUT_NEVER);
        }
        const U32 u32Beams = u32Key(FCID("SSPB"), 0);
        // Bit 0 of the key enables the 455 kHz beam, bit 1 the imaging beam. The position word
        // splits into a signed upper half, bit 7 as a flag and bits 0 to 6; the cast comes before
        // the shift, so 0xFFFF0005 gives -1 and 5.
        if ((beam == CH_BEAM_455KHZ && (u32Beams & 1)) || (beam == CH_BEAM_IMAGING && (u32Beams & 2)))
            s_tProcess.Calls.pfnProcessPPISonar((S32)u32PPI >> 16, beam, u32PPI & 127,
                                                (u32PPI >> 7) & 1 ? TRUE : FALSE);
        // A live 360 sweep adds no history columns; simulated and played back pings go on to them.
        if (!bSynthOrPlayback)
            return;
    }
    if (s_tProcess.u32RefillAccumulatorBeams != 0) {
        --s_tProcess.u32RefillAccumulatorBeams;
        return;
    }
    // The check is called in playback as well, but its answer does not hold the columns back
    // there.
    if (!bCheckAddColumns(beam, u8TransmitCycles, u8Transducer) && u32State != STATE_PLAYBACK)
        return;
    if ((beam == CH_BEAM_455KHZ || beam == CH_BEAM_IMAGING) && s_tProcess.bJiggingModeOn &&
        u32Key(FCID("YST3"), 0) != 0 && s_u32LastProcessed2DBeam != CH_BEAM_200KHZ)
        return;
    vAddNewColumns(beam, u8Transducer);
}

// ---- Accumulators ----

void t_n_process::vInitializeAccumulators(void)
{
    for (U32 b = 0; b < ACCUMULATOR_BEAMS; ++b) {
        RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[b];
        a.Resource = ACCUMULATOR_MUTEX[b];
        L_MUTEX_LockWait(ACCUMULATOR_MUTEX[b]);
        // Only the counts go to 0. The sample bytes stay, and the merge copies over them because
        // it peak-holds no further than the count.
        a.u32NumberOfSamples[0] = a.u32NumberOfSamples[1] = 0;
        a.bNoiseTooHigh[0] = a.bNoiseTooHigh[1] = FALSE;
        a.Location = SONAR_PING_LOCATION{};
        a.fDepthMetres = 0.0f;
        a.u32DepthInSamples = 0;
        a.u32SmoothedDepthInSamples = 0;
        a.u8Use = 0;
        a.u32RtsSamples = 0;
        a.FishTargetList.u8NumberOfTargets = 0;
        a.FishTargetList.bSimulatedFishList = FALSE;
        a.u32TimeStamp = 0;
        a.u32PingIndex = 0;
        L_MUTEX_Unlock(ACCUMULATOR_MUTEX[b]);
        // Filter state lies outside the accumulator and is used by the task's thread alone, so it
        // needs no mutex.
        s_u32ThresholdCntForExpAvg[b] = 0;
        s_fPreviousNoiseCutoff[b] = 0.0f;
    }
    for (BOOLEAN& b : bNoiseTooHighFlag)
        b = FALSE;
    s_u8NextFreeLastPeriodEntry = 0;
    s_u32LastTimeStamp = 0;
    s_u32RunningSum = 0;
    memset(s_au32LastPeriod, 0, sizeof s_au32LastPeriod);
}

void t_n_process::vClearAccumulator(BEAM Beam)
{
    if (Beam >= ACCUMULATOR_BEAMS)
        return;
    RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[Beam];
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[Beam]);
    // Depth, smoothed depth, position and the real-time copy are kept, so emptying a column does
    // not restart the depth smoothing.
    a.u32NumberOfSamples[0] = a.u32NumberOfSamples[1] = 0;
    a.bNoiseTooHigh[0] = a.bNoiseTooHigh[1] = FALSE;
    a.u8Use = 0;
    a.FishTargetList.u8NumberOfTargets = 0;
    a.FishTargetList.bSimulatedFishList = FALSE;
    a.u32TimeStamp = 0;
    a.u32PingIndex = 0;
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[Beam]);
}

U32 T_N_PROCESS_u32GetSmoothedDepthInSamples(BEAM Beam)
{
    if (Beam >= ACCUMULATOR_BEAMS)
        return 0;
    RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[Beam];
    // Taking the mutex waits out a merge in progress, so the value belongs to a finished ping.
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[Beam]);
    const U32 u32 = a.u32SmoothedDepthInSamples;
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[Beam]);
    return u32;
}
