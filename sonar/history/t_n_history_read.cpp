// The history's read interface for the draw callbacks (see the header): each
// reading hands out one of the history's records or settings as it stands,
// without a lock of its own; the callers hold the lock the record needs.
#include "sonar/history/t_n_history_read.h"

#include "sonar/history/t_n_history_cursor.h"
#include "sonar/history/t_n_history_ppi_private.h"
#include "sonar/history/t_n_history_state.h"

using namespace t_n_history;

// Gives the code that draws a frame its view of s_tHistory and s_tPPI, so that it names neither
// record. Large records go out as pointers to the live data, which can change after the call,
// while single settings go out as copies. A few functions write back instead: they end a buffer
// clear, release the frozen 360 picture, and store the sweep setup count and the picture's scale.
// A beam argument indexes sBeamInfo directly, so callers must rule out SONAR_NO_BEAM (0xFF) first.
FULL_SCREEN_TSU* T_N_HISTORY_pGetColumnStore(BEAM beam) { return s_tHistory.sBeamInfo[beam].pTSUStore; }

// The address of a member, so it is never null, unlike the column store and window pointers, which
// are stored values.
FISH_TARGET_HISTORY* T_N_HISTORY_pGetFishHistory(BEAM beam) { return &s_tHistory.sBeamInfo[beam].FishHistory; }

S8 T_N_HISTORY_s8GetBeamGain(BEAM beam) { return s_tHistory.sBeamInfo[beam].s8Gain.load(); }

const SONAR_WINDOW* T_N_HISTORY_pGetBeamWindow(BEAM beam) { return s_tHistory.sBeamInfo[beam].pMain; }

FV_ZOOM_WINDOW_TYPE* T_N_HISTORY_pGetFvZoomWindow(void) { return &s_tHistory.FvZoomWin; }

FV_ZOOM_WINDOW_TYPE* T_N_HISTORY_pGetKvZoomWindow(void) { return &s_tHistory.KvZoomWin; }

GRAYSCALE_TABLE* T_N_HISTORY_pGetGrayScaleTable(HISTORY_GRAYSCALE eTable)
{
    switch (eTable) {
    case HISTORY_GRAYSCALE_FLANKVIEW:
        return &s_tHistory.SidescanGrayScaleTable;
    case HISTORY_GRAYSCALE_KEELVIEW:
        return &s_tHistory.KeelviewGrayScaleTable;
    case HISTORY_GRAYSCALE_360:
        return &s_tHistory.SweepscanGrayScaleTable;
    // The 2D case leaves the switch for the final return, which also catches a value outside the
    // enum, so the result is never null.
    case HISTORY_GRAYSCALE_2D:
        break;
    }
    return &s_tHistory.StandardBeamGrayScaleTable;
}

COLOR T_N_HISTORY_colorGetBackground(void) { return s_tHistory.BackGroundColor.load(); }

COLOR T_N_HISTORY_colorGetFrequencyIndicator(void) { return s_tHistory.colorFrequencyIndicator.load(); }

LAYER_ID T_N_HISTORY_eGetLaidOutView(void) { return s_tHistory.CurrentView.load(); }

BOOLEAN T_N_HISTORY_bGetTemperatureOverlay(void) { return s_tHistory.bTemperatureOverlay.load(); }

U32 T_N_HISTORY_u32GetSideBeamView(void) { return s_tHistory.db_u32SideBeamView.load(); }

BOOLEAN T_N_HISTORY_bGetSweepingUsedAsSide(void) { return s_tHistory.bSweepingUsedAsSide.load(); }

BOOLEAN T_N_HISTORY_bGetTerrainMode(void) { return s_tHistory.bTerrainMode.load(); }

U32 T_N_HISTORY_u32GetFVColor(void) { return s_tHistory.u32FVColor.load(); }

U32 T_N_HISTORY_u32GetKVColor(void) { return s_tHistory.u32KVColor.load(); }

U32 T_N_HISTORY_u32GetFlankviewFilter(void) { return s_tHistory.u32SideScanFilter.load(); }

U32 T_N_HISTORY_u32GetKeelviewFilter(void) { return s_tHistory.u32KeelviewFilter.load(); }

// Indexes a three-entry array, so u32Select must be 0 to 2; SELECT_IMAGING (1) reads the second
// entry.
U32 T_N_HISTORY_u32GetTransducerSelect(U32 u32Select) { return s_tHistory.db_TransducerSelectArray[u32Select].load(); }

BOOLEAN T_N_HISTORY_bGetReverseScroll(void) { return s_tHistory.bReverseScroll; }

BOOLEAN T_N_HISTORY_bGetEndFill(void) { return s_tHistory.bEndFill; }

BOOLEAN T_N_HISTORY_bGetSelectTvgView(void) { return s_tHistory.bSelectTvgView; }

PPI_DISPLAY_DESCRIPTOR* T_N_HISTORY_pGetPPIDisplay(void) { return &s_tPPI.PPIDisplayDescriptor; }

// The sectors lie one after another, so sample n of sector s is at s * PPI_MAX_SAMPLES + n.
const COLOR* T_N_HISTORY_pGetPPIImage(void) { return &s_tPPI.aPPIColorData[0][0]; }

U8* T_N_HISTORY_pGetPPIDisplayClasses(void) { return s_tPPI.u8PPIAlphaBlending; }

S32 T_N_HISTORY_s32GetPPISector(void) { return s_tPPI.s32PPISector.load(); }

BOOLEAN T_N_HISTORY_bGetClockwise(void) { return s_tPPI.bClockwise.load(); }

BOOLEAN T_N_HISTORY_bGetSweepLineHidden(void) { return s_tPPI.bMSSSweepLineHide.load(); }

U32 T_N_HISTORY_u32GetSectorStepFactor(void) { return s_tHistory.u32PPISectorStepFactor; }

U32 T_N_HISTORY_u32GetPPIViewOffset(void) { return s_tHistory.u32PPIViewOffset.load(); }

S32 T_N_HISTORY_s32GetHeadingOffsetDegrees(void) { return s_tPPI.s32HeadingOffsetDegrees.load(); }

// The setting is held as a U32, and any nonzero value, 2 for instance, reads as enabled.
BOOLEAN T_N_HISTORY_bGetHeadingOffsetEnabled(void) { return s_tPPI.u32360HeadingOffsetEnabled.load() != 0; }

BOOLEAN T_N_HISTORY_bGetMSSDeployed(void) { return s_tHistory.bMSSDeployed.load(); }

BOOLEAN T_N_HISTORY_bGetPodBowMounted(void) { return s_tHistory.bPodIsBowMounted.load(); }

// Reading leaves the request standing; T_N_HISTORY_vClearMSSBufferDone withdraws it.
BOOLEAN T_N_HISTORY_bGetClearMSSBuffer(void) { return s_tPPI.bClearMSSBuffer.load(); }

void T_N_HISTORY_vClearMSSBufferDone(void) { s_tPPI.bClearMSSBuffer = FALSE; }

U8 T_N_HISTORY_u8GetIsolateSweepSetup(void) { return s_tHistory.u8IsolateSweepSetuped.load(); }

// Counting with this pair takes a separate read and write, so only one task at a time may do it.
void T_N_HISTORY_vSetIsolateSweepSetup(U8 u8Count) { s_tHistory.u8IsolateSweepSetuped = u8Count; }

BOOLEAN T_N_HISTORY_bGetMSSDataLocked(void) { return s_tPPI.bMSSDataLocked.load(); }

BOOLEAN T_N_HISTORY_bGetLockedPosValid(void) { return s_tPPI.bLockedPosValid.load(); }

void T_N_HISTORY_vUnlockMSSData(void)
{
    // Two separate stores: between them another task can see the data unlocked with the position
    // still marked valid. The locked position, heading and coordinates keep their old values.
    s_tPPI.bMSSDataLocked = FALSE;
    s_tPPI.bLockedPosValid = FALSE;
}

POINT T_N_HISTORY_ptGetLockedPosition(void) { return s_tPPI.ptLockedPosition; }

float T_N_HISTORY_fGetLockedHeading(void) { return s_tPPI.fLockedHeading; }

// Writes both outputs whether or not a position is locked, so neither pointer may be null and
// T_N_HISTORY_bGetLockedPosValid tells if the values count.
void T_N_HISTORY_vGetLockedLatLon(float* pfLat, float* pfLon)
{
    *pfLat = s_tPPI.fLockedLat;
    *pfLon = s_tPPI.fLockedLon;
}

// MM stands for Mercator metres, not millimetres: at 0.5, 100 of them span 50 pixels.
void T_N_HISTORY_vSetPPIPixelsPerMM(float fPixelsPerMM) { s_tPPI.fPPIPixelsPerMM = fPixelsPerMM; }
