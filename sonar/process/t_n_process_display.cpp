// The reading side of the accumulators: the view of a beam's accumulator
// that the processing task hands up with new columns, its read (the newest
// column squeezed or stretched to the store column, the main, zoom and
// Keelview destinations) and the consumption once the hand-over returns;
// the real-time strips; the 360 sample store; the clears. The view is
// opened and settled in the processing task's thread; the read runs in
// whichever thread holds the view, and the strip reads and clears in the
// thread of whoever draws.
#include "sonar/dsp/s_types.h"
#include "sonar/process/t_n_process.h"

#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "sonar/dsp/s_filter.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_fresamp.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/dsp/s_coproc.h" // g_u32SpeedOfSoundInWater
#include "sonar/process/t_n_process_private.h"
#include "store/h_database.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

using namespace t_n_process;

namespace {

constexpr U32 MSS_DEPLOYED = 2;

// ---- The 360 sample store (mutex 98) ----

// A whole ping for each of the 1600 columns is some 86 MB: the store is
// mapped when first asked for, so the pages that no 360 picture touched cost
// nothing (and are not scanned as the program's data by a leak check), and
// a clear hands the pages back, which reads as zeros afterwards. Null when
// the map failed: the store then keeps nothing and reads as empty.
using PPI_ROW = U8[ACCUMULATOR_SAMPLES];
constexpr size_t PPI_STORE_BYTES = sizeof(PPI_ROW) * MSS_STORE_COLUMNS;

// The mapping is made once, on the first call, and its result is kept for good: a failed map is
// not tried again, so callers test for null each time before they index a row.
PPI_ROW* pPPIData(void)
{
    static PPI_ROW* const s_pStore = [] {
        void* p = mmap(nullptr, PPI_STORE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        // mmap reports failure as MAP_FAILED, which is not a null pointer, so it is turned into
        // the null that callers check.
        return p == MAP_FAILED ? nullptr : static_cast<PPI_ROW*>(p);
    }();
    return s_pStore;
}
// How many samples of each stored column are valid. A count of 0 makes a column read as empty
// whatever bytes its row holds.
U32 s_u32PPISamples[MSS_STORE_COLUMNS];

// ---- The side-beam display filter of T_N_PROCESS_eGetDataForDisplay ----

SIDE_FILTER_ROWS s_FilterRows = {{}, {}, 0, 0, TRUE};

// Resamples from u32Offset of a row of u32Available samples; an offset
// beyond the row yields a zero-filled destination.
void vResampleFrom(const U8* pu8Row, U32 u32Available, U32 u32Offset, U32 u32ToMap, U8* pu8Out, U32 u32OutLength)
{
    // The offset is tested before it is added or subtracted, so no pointer beyond the row is
    // formed and the unsigned difference cannot wrap. With 1000 samples, offset 300 leaves 700
    // available; offset 1000 leaves 0.
    const bool bInside = u32Offset < u32Available;
    S_FRESAMPLE_vFastResample(bInside ? pu8Row + u32Offset : pu8Row, u32ToMap,
                              bInside ? u32Available - u32Offset : 0, pu8Out, u32OutLength);
}

// Imaging beams are overwritten rather than peak-held by the processing.
bool bImagingBeam(BEAM Beam)
{
    if (Beam != CH_BEAM_455KHZ && Beam != CH_BEAM_IMAGING)
        return false;
    const U8 t = s_tProcess.Calls.pfnCurrentTransducer(SONAR_SOURCE_KV);
    // Transducers 15, 17 and 18 count for CH_BEAM_IMAGING alone, while the first four and the
    // deployed state count for both beams let through above.
    return t == 5 || t == 9 || t == 10 || t == 16 || (Beam == CH_BEAM_IMAGING && (t == 15 || t == 17 || t == 18)) ||
           s_tProcess.u32MSSState == MSS_DEPLOYED;
}

// Takes the first valid heading in the order ICHT, IHDC, IHDG, and records which kind it was. When
// none is valid only HeadingSource says so; the heading field is not reset here, so check the
// source before using the value.
void vReadHeading(TSU_STORE_COLUMN* pTsu)
{
    for (FOURCHARID fcid : {FCID("ICHT"), FCID("IHDC")}) {
        BOOLEAN bValid = FALSE;
        if (H_DATABASE_bFetchFloat(fcid, &pTsu->fHeadingTrueDegrees, &bValid, nullptr) && bValid) {
            pTsu->HeadingSource = HEADING_SOURCE_COMPASS;
            return;
        }
    }
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchFloat(FCID("IHDG"), &pTsu->fHeadingTrueDegrees, &bValid, nullptr) && bValid)
        pTsu->HeadingSource = HEADING_SOURCE_GPS;
    else
        pTsu->HeadingSource = HEADING_SOURCE_NO_DATA;
}

// Marks the details that go with a column as used up, so that they are not delivered twice. The
// sample counts stay, which lets the column itself be resampled again. Both callers hold the
// beam's mutex.
void vEndRead(RETURN_ACCUMULATOR& a)
{
    a.FishTargetList.u8NumberOfTargets = 0;
    a.FishTargetList.bSimulatedFishList = FALSE;
    a.u32TimeStamp = 0;
    a.u32PingIndex = 0;
}

} // namespace

// Of the side-filter state, only the rows used by T_N_PROCESS_eGetDataForDisplay are reset here;
// rows that another caller passes to T_N_PROCESS_eReadView are that caller's to reset.
void t_n_process::vResetDisplayState(void)
{
    T_N_PROCESS_vClearMssBuffer();
    memset(s_u32PPISamples, 0, sizeof s_u32PPISamples);
    T_N_PROCESS_vResetSideFilterRows(&s_FilterRows);
}

void T_N_PROCESS_vResetSideFilterRows(SIDE_FILTER_ROWS* pRows)
{
    memset(pRows->au8Left, 0, sizeof pRows->au8Left);
    memset(pRows->au8Right, 0, sizeof pRows->au8Right);
    pRows->s32LineLeft = 0;
    pRows->s32LineRight = 0;
    pRows->bNeedsInit = TRUE;
}

// The mutex is held just while the view is filled. Counts and settings are copied, but the samples
// are not: the view points into the accumulator's own buffers, which the later read uses without
// this lock.
void t_n_process::vOpenView(BEAM Beam, ACCUMULATOR_VIEW* pView)
{
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[Beam]);
    vFillView(Beam, pView);
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[Beam]);
}

// The caller must hold the beam's mutex. Everything the read needs from s_tProcess is captured
// here, so the read depends on the view and not on settings that may change meanwhile.
void t_n_process::vFillView(BEAM Beam, ACCUMULATOR_VIEW* pView)
{
    const RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[Beam];
    pView->Beam = Beam;
    pView->u8Fill = a.u8Use;
    // The two buffers swap roles, so u8Use must be 0 or 1: with 1, buffer 1 is being filled and
    // buffer 0 is the column read last. For any other value both indexes fall back to 0, which
    // keeps the array accesses in range, and the fill count becomes 0 so that nothing passes as
    // new.
    pView->bFillValid = a.u8Use <= 1;
    const U8 u8Fill = pView->bFillValid ? a.u8Use : 0;
    const U8 u8Other = pView->bFillValid ? (U8)(1 - a.u8Use) : 0;
    pView->pu8Fill = a.pu8Data[u8Fill];
    pView->u32FillSamples = pView->bFillValid ? a.u32NumberOfSamples[u8Fill] : 0;
    pView->bFillNoiseTooHigh = a.bNoiseTooHigh[u8Fill];
    pView->pu8Other = a.pu8Data[u8Other];
    pView->u32OtherSamples = a.u32NumberOfSamples[u8Other];
    pView->bOtherNoiseTooHigh = a.bNoiseTooHigh[u8Other];
    pView->Location = a.Location;
    pView->fDepthMetres = a.fDepthMetres;
    pView->u32SmoothedDepthInSamples = a.u32SmoothedDepthInSamples;
    pView->u32TimeStamp = a.u32TimeStamp;
    pView->u32PingIndex = a.u32PingIndex;
    S_FISHID_vCopyFishTargetList(&pView->FishTargetList, &a.FishTargetList);
    pView->bImaging = bImagingBeam(Beam) ? TRUE : FALSE;
    pView->bTerrainMode = s_tProcess.bTerrainMode;
    pView->u32TerrainOffset = 0;
    if (pView->bTerrainMode) {
        const U32 u32Speed = S_COPROC_u32SpeedOfSound(1463);
        // Two-way travel time in microseconds, then rounded to samples of 26 microseconds. At 10 m
        // and a speed of 1500 it is 13333, and (13333 + 13) / 26 gives sample 513. The cap of
        // 4.0e9 keeps the conversion to U32 in range and leaves room for the 13.
        const double dTime = a.fDepthMetres > 0.0f ? (double)a.fDepthMetres * 2000000.0 / u32Speed : 0.0;
        pView->u32TerrainOffset = ((U32)std::min(dTime, 4.0e9) + 13) / 26;
    }
    pView->u32SideScanFilter = s_tProcess.u32SideScanFilter;
}

void t_n_process::vSettleAccumulator(const ACCUMULATOR_VIEW* pView, const ACCUMULATOR_READING* pReading)
{
    // A discard replaces the normal settling. The clear locks each accumulator itself, so it runs
    // before this beam's mutex is taken.
    if (pReading->bDiscardAll) {
        T_N_PROCESS_vClearAllAccumulators();
        return;
    }
    // A view that was not read leaves the accumulator as it is, with its column still waiting.
    if (!pReading->bEnded)
        return;
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[pView->Beam]);
    vSettleLocked(pView, pReading);
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[pView->Beam]);
}

// The caller must hold the beam's mutex and pass the view that the reading was made from.
void t_n_process::vSettleLocked(const ACCUMULATOR_VIEW* pView, const ACCUMULATOR_READING* pReading)
{
    RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[pView->Beam];
    if (pReading->bTaken) {
        // Filling moves to the other buffer, which is emptied first, and the taken one stays
        // intact as the last column. If buffer 0 was taken, u8Use becomes 1 and count 1 becomes 0.
        // The subtraction is sound because bTaken is set only for a valid fill index.
        const U8 u8Next = (U8)(1 - pView->u8Fill);
        a.u8Use = u8Next;
        a.u32NumberOfSamples[u8Next] = 0;
        a.bNoiseTooHigh[u8Next] = FALSE;
    }
    if (pReading->bEnded)
        vEndRead(a);
}

// Works on the view alone and leaves the accumulator unchanged; what was consumed is noted in
// pReading for settling later. Pass the same pReading to repeated reads of one view, since it
// decides whether the column is still new.
ACCUMULATOR_STATUS T_N_PROCESS_eReadView(
    const ACCUMULATOR_VIEW* pView, ACCUMULATOR_READING* pReading, SIDE_FILTER_ROWS* pFilterRows,
    TSU_STORE_COLUMN* pTsuStore, U8* pu8DisplayDestination, const U32 u32InputOffset,
    const U32 u32InputSamplesToUse, U8* pu8ZoomDestination, const U32 u32ZoomInputOffset,
    const U32 u32ZoomInputSamplesToUse, U8* pu8KeelviewDestination, const U32 u32KeelviewInputOffset,
    const U32 u32KeelviewInputSamplesToUse, FISH_TARGET_LIST* pFishTargetList, const U32 u32SizeOfDisplayDestination,
    const U32 u32SizeOfZoomDestination, const U32 u32SizeOfKeelviewDestination, const BOOLEAN bForceResample,
    BOOLEAN* pbNoiseTooHigh)
{
    BOOLEAN bNoiseScratch = FALSE;
    if (pbNoiseTooHigh == nullptr)
        pbNoiseTooHigh = &bNoiseScratch;
    const ACCUMULATOR_VIEW& v = *pView;
    const bool bTerrain = v.bTerrainMode;
    const U32 u32ReferenceOffset = bTerrain ? v.u32TerrainOffset : u32InputOffset;

    // Once the new column is taken, the accumulator would fill the other
    // buffer, empty, and the taken one is the column read last.
    const bool bFillValid = v.bFillValid;
    // A column is new once per view: after it is taken, further reads treat it as the last column
    // and need bForceResample to draw it again.
    const bool bFresh = bFillValid && !pReading->bTaken && v.u32FillSamples != 0;
    const U8* pu8Last = pReading->bTaken ? v.pu8Fill : v.pu8Other;
    const U32 u32LastSamples = pReading->bTaken ? v.u32FillSamples : v.u32OtherSamples;
    const BOOLEAN bLastNoise = pReading->bTaken ? v.bFillNoiseTooHigh : v.bOtherNoiseTooHigh;
    // The earlier state is saved before the flag is set, so only the first read of a view delivers
    // the time stamp, ping index and fish targets. The flag is set ahead of the early return, so a
    // read that finds nothing new also counts as ended.
    const bool bHandedOver = pReading->bEnded;
    pReading->bEnded = TRUE;
    // Leaves by this path without writing to any destination; only the noise flag is reported.
    if (!bFresh && !bForceResample) {
        *pbNoiseTooHigh = bLastNoise;
        return u32LastSamples == 0 ? ACCUMULATOR_HAD_NO_DATA : ACCUMULATOR_HAD_NO_NEW_DATA;
    }
    // Reached only with bForceResample, because an invalid fill index never counts as fresh.
    if (!bFillValid) {
        log_me("[%d]%s: beam %u fills buffer %u\n", __LINE__, __func__, (unsigned)v.Beam, (unsigned)v.u8Fill);
        *pbNoiseTooHigh = TRUE;
    } else {
        *pbNoiseTooHigh = bFresh ? v.bFillNoiseTooHigh : bLastNoise;
    }
    const U8* pu8Data = bFresh ? v.pu8Fill : pu8Last;
    const U32 u32Count = std::min(bFresh ? v.u32FillSamples : u32LastSamples, ACCUMULATOR_SAMPLES);

    // The display column is made from the store column, so without a usable store the display
    // destination is not written. The zoom and Keelview destinations do not depend on it.
    if (pTsuStore != nullptr && pTsuStore->au8Data != nullptr && pTsuStore->u32TSUDataLength != 0) {
        const U32 u32Length = pTsuStore->u32TSUDataLength;
        // Rounding the division up makes the squeezed column fit the store: 2500 samples into 1000
        // give factor 3 and 833 stored samples. The minimum of 1 covers an empty column, which
        // would otherwise lead to a division by zero.
        const U32 u32Factor = std::max(1u, (u32Count + u32Length - 1) / u32Length);
        pTsuStore->u8SampleFactor = (U8)u32Factor;
        pTsuStore->u32SamplesInStore = u32Count / u32Factor;
        S_FRESAMPLE_vFastResample(pu8Data, u32Count, u32Count, pTsuStore->au8Data, pTsuStore->u32SamplesInStore);
        pTsuStore->Location = v.Location;
        pTsuStore->fDepthMetres = v.fDepthMetres;
        pTsuStore->u32SmoothedDepthInSamples = v.u32SmoothedDepthInSamples;
        pTsuStore->u32TimeStamp = bHandedOver ? 0 : v.u32TimeStamp;
        pTsuStore->u32PingIndex = bHandedOver ? 0 : v.u32PingIndex;
        pTsuStore->bNoiseTooHighForBlend = *pbNoiseTooHigh;
        vReadHeading(pTsuStore);

        if (pu8DisplayDestination != nullptr) {
            if (pFilterRows->bNeedsInit) {
                memset(pFilterRows->au8Left, 0, sizeof pFilterRows->au8Left);
                memset(pFilterRows->au8Right, 0, sizeof pFilterRows->au8Right);
                pFilterRows->bNeedsInit = FALSE;
            }
            const U32 u32InStore = pTsuStore->u32SamplesInStore;
            // Offsets and lengths arrive in accumulator samples and are divided by the factor to
            // match the store: at factor 3, 3000 samples to map become 1000.
            U32 u32ToMap = u32InputSamplesToUse / u32Factor;
            if (!v.bImaging || u32SizeOfDisplayDestination == 0) {
                vResampleFrom(pTsuStore->au8Data, u32InStore, u32InputOffset / u32Factor, u32ToMap,
                              pu8DisplayDestination, u32SizeOfDisplayDestination);
            } else {
                // In terrain mode this is the bottom's offset in place of the caller's. The length
                // below shrinks by the same amount, so the far end of the range stays put: 1000 to
                // map with the bottom at 200 leaves 800. A bottom beyond the range leaves 0
                // instead of wrapping.
                const U32 u32Offset = u32ReferenceOffset / u32Factor;
                // In terrain mode the column starts at the bottom.
                if (bTerrain)
                    u32ToMap = u32ToMap > u32Offset ? u32ToMap - u32Offset : 0;
                vResampleFrom(pTsuStore->au8Data, u32InStore, u32Offset, u32ToMap, pu8DisplayDestination,
                              u32SizeOfDisplayDestination);
                const U32 u32Filter = v.u32SideScanFilter;
                if (u32Filter != 0) {
                    const bool bLeft = v.Beam == CH_BEAM_455KHZ;
                    // Filters the column in place. Each side has its own rows and line position,
                    // which carry over between columns, so the two beams must not share them.
                    S_FILTER_v2D_Flankview_Filter(u32SizeOfDisplayDestination, pu8DisplayDestination,
                                                  pu8DisplayDestination, (FILTER_TYPE)u32Filter,
                                                  bLeft ? &pFilterRows->s32LineLeft : &pFilterRows->s32LineRight,
                                                  bLeft ? pFilterRows->au8Left : pFilterRows->au8Right,
                                                  SIDE_FILTER_ROW);
                }
            }
        }
    }
    // Zoom and Keelview are cut from the full-resolution column, so their offsets are not divided
    // by the store's factor.
    if (pu8ZoomDestination != nullptr)
        vResampleFrom(pu8Data, u32Count, u32ZoomInputOffset, u32ZoomInputSamplesToUse, pu8ZoomDestination,
                      u32SizeOfZoomDestination);
    if (pu8KeelviewDestination != nullptr)
        vResampleFrom(pu8Data, u32Count, u32KeelviewInputOffset, u32KeelviewInputSamplesToUse,
                      pu8KeelviewDestination, u32SizeOfKeelviewDestination);
    if (pFishTargetList != nullptr) {
        if (!bHandedOver) {
            S_FISHID_vCopyFishTargetList(pFishTargetList, &v.FishTargetList);
        } else {
            // Copies the list with its target count set to zero, so the caller's list is
            // overwritten and does not keep targets from an earlier read.
            FISH_TARGET_LIST None = v.FishTargetList;
            None.u8NumberOfTargets = 0;
            None.bSimulatedFishList = FALSE;
            S_FISHID_vCopyFishTargetList(pFishTargetList, &None);
        }
    }
    if (bFresh)
        pReading->bTaken = TRUE;
    // Also returned when an old column was resampled on request, so it means that the destinations
    // were served, not that a new column arrived.
    return ACCUMULATOR_HAD_NEW_DATA;
}

// Opens, reads and settles in one call under a single hold of the mutex, hence the unlocked fill
// and settle helpers. The reading starts empty each time, so a waiting column is taken at once.
ACCUMULATOR_STATUS T_N_PROCESS_eGetDataForDisplay(
    const BEAM Beam, TSU_STORE_COLUMN* pTsuStore, U8* pu8DisplayDestination, const U32 u32InputOffset,
    const U32 u32InputSamplesToUse, U8* pu8ZoomDestination, const U32 u32ZoomInputOffset,
    const U32 u32ZoomInputSamplesToUse, U8* pu8KeelviewDestination, const U32 u32KeelviewInputOffset,
    const U32 u32KeelviewInputSamplesToUse, FISH_TARGET_LIST* pFishTargetList, const U32 u32SizeOfDisplayDestination,
    const U32 u32SizeOfZoomDestination, const U32 u32SizeOfKeelviewDestination, const BOOLEAN bForceResample,
    BOOLEAN* pbNoiseTooHigh)
{
    if (Beam >= ACCUMULATOR_BEAMS) {
        if (pbNoiseTooHigh != nullptr)
            *pbNoiseTooHigh = FALSE;
        return ACCUMULATOR_HAD_NO_DATA;
    }
    ACCUMULATOR_VIEW View;
    ACCUMULATOR_READING Reading = {};
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[Beam]);
    vFillView(Beam, &View);
    const ACCUMULATOR_STATUS e = T_N_PROCESS_eReadView(
        &View, &Reading, &s_FilterRows, pTsuStore, pu8DisplayDestination, u32InputOffset, u32InputSamplesToUse,
        pu8ZoomDestination, u32ZoomInputOffset, u32ZoomInputSamplesToUse, pu8KeelviewDestination,
        u32KeelviewInputOffset, u32KeelviewInputSamplesToUse, pFishTargetList, u32SizeOfDisplayDestination,
        u32SizeOfZoomDestination, u32SizeOfKeelviewDestination, bForceResample, pbNoiseTooHigh);
    vSettleLocked(&View, &Reading);
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[Beam]);
    return e;
}

// Reading the strip consumes nothing: the buffers and their roles stay as they are, and the same
// strip can be drawn repeatedly.
void T_N_PROCESS_vGetRtsDataForDisplay(BEAM Beam, U8* pu8DisplayDestination, const U32 u32InputOffset,
                                       const U32 u32InputSamplesToUse, const U32 u32SizeOfDestination)
{
    if (pu8DisplayDestination == nullptr || Beam >= ACCUMULATOR_BEAMS)
        return;
    const RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[Beam];
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[Beam]);
    vResampleFrom(a.pu8RtsData, std::min(a.u32RtsSamples, ACCUMULATOR_SAMPLES), u32InputOffset,
                  u32InputSamplesToUse, pu8DisplayDestination, u32SizeOfDestination);
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[Beam]);
}

void T_N_PROCESS_vRefreshMssRtsDataForDisplay(BEAM Beam, U8* pu8DisplayDestination, const U32 u32InputOffset,
                                              const U32 u32InputSamplesToUse, const U32 u32SizeOfDestination,
                                              U32 u32column)
{
    if (pu8DisplayDestination == nullptr || Beam >= ACCUMULATOR_BEAMS)
        return;
    const RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[Beam];
    // The strip is written by the processing task under the accumulator's
    // mutex, so it is read under it too; 98 comes first, and nothing takes
    // 98 while holding an accumulator.
    L_MUTEX_LockWait(RES_PROCESS_MSS);
    L_MUTEX_LockWait(ACCUMULATOR_MUTEX[Beam]);
    const U32 u32Samples = std::min(a.u32RtsSamples, ACCUMULATOR_SAMPLES);
    vResampleFrom(a.pu8RtsData, u32Samples, u32InputOffset, u32InputSamplesToUse, pu8DisplayDestination,
                  u32SizeOfDestination);
    // A column number outside the store, or a failed map, skips only the saving; the strip has
    // already been drawn.
    if (u32column < MSS_STORE_COLUMNS && pPPIData() != nullptr) {
        // The whole row is copied, and the count beside it limits later reads to the valid part.
        memcpy(pPPIData()[u32column], a.pu8RtsData, ACCUMULATOR_SAMPLES);
        s_u32PPISamples[u32column] = u32Samples;
    }
    L_MUTEX_Unlock(ACCUMULATOR_MUTEX[Beam]);
    L_MUTEX_Unlock(RES_PROCESS_MSS);
}

// Redraws a column saved by T_N_PROCESS_vRefreshMssRtsDataForDisplay without touching the
// accumulator, so it needs mutex 98 alone. A column not saved since the last clear has count 0 and
// comes out as zeros.
void T_N_PROCESS_vFetchMssRtsDataForDisplay(U8* pu8DisplayDestination, const U32 u32InputOffset,
                                            const U32 u32InputSamplesToUse, const U32 u32SizeOfDestination,
                                            U32 u32column)
{
    if (pu8DisplayDestination == nullptr)
        return;
    L_MUTEX_LockWait(RES_PROCESS_MSS);
    if (u32column < MSS_STORE_COLUMNS && pPPIData() != nullptr)
        vResampleFrom(pPPIData()[u32column], s_u32PPISamples[u32column], u32InputOffset, u32InputSamplesToUse,
                      pu8DisplayDestination, u32SizeOfDestination);
    else
        memset(pu8DisplayDestination, 0, u32SizeOfDestination);
    L_MUTEX_Unlock(RES_PROCESS_MSS);
}

void T_N_PROCESS_vClearMssBuffer(void)
{
    if (pPPIData() != nullptr)
        madvise(pPPIData(), PPI_STORE_BYTES, MADV_DONTNEED);
    memset(s_u32PPISamples, 0, sizeof s_u32PPISamples);
}

// Locks one accumulator at a time. The sample bytes, u8Use and the real-time strip are left alone;
// zero counts are enough to make both buffers read as empty, so the next read without new samples
// or bForceResample returns ACCUMULATOR_HAD_NO_DATA.
void T_N_PROCESS_vClearAllAccumulators(void)
{
    for (BEAM b = 0; b < ACCUMULATOR_BEAMS; ++b) {
        RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[b];
        L_MUTEX_LockWait(ACCUMULATOR_MUTEX[b]);
        a.u32NumberOfSamples[0] = a.u32NumberOfSamples[1] = 0;
        a.bNoiseTooHigh[0] = a.bNoiseTooHigh[1] = FALSE;
        a.Location = SONAR_PING_LOCATION{};
        a.fDepthMetres = 0.0f;
        a.u32DepthInSamples = 0;
        a.u32SmoothedDepthInSamples = 0;
        vEndRead(a);
        L_MUTEX_Unlock(ACCUMULATOR_MUTEX[b]);
    }
}
