// What the sonar tasks ask of neighbouring subsystems: one table per
// folder, named after it, each filled once by the composition root before
// any task starts (and by the tests' worlds). The sub-layers of the sonar
// call through the functions below, never through a table.
//
// The card task (media/) lives beside the sonar and uses it, so its calls
// to the card task's playback and recording files come through a table; a
// field left null (or no table at all) falls back to the answers here,
// which do what the sonar tasks may rely on of the real one: no card, no
// recording, no playback.
//
// The navigation (nav/) sits beside the sonar as well: the history's
// cursor, its 360 picture and its reverse playback ask it through the
// second table. Not installed (or a field left null), the sonar answers as
// a unit without the navigation would: no chart view shows, no overlay is
// drawn over the 360 picture, the cursor's distance, bearing and waypoint
// are not published, and the cursor's trigonometry and Mercator scale are
// computed here.
#pragma once

#include "kernel/l_types.h"
#include "sonar/dsp/s_types.h"
#include "util/u_pixels.h" // BITMAP

// The playback modes (sonar/ping/t_n_ping.h), declared without their list:
// the folders that fill these tables need not see the ping task's headers.
enum tag_PLAYBACK_MODE_TYPE : U32;
typedef enum tag_PLAYBACK_MODE_TYPE PLAYBACK_MODE_TYPE;

typedef struct tag_SONAR_CARD_CALLS {
    BOOLEAN (*bOpenPlaybackFile)(BOOLEAN bOpenFile, char* pFilename);
    void (*vCleanupDatabaseAfterPlayback)(void);
    BOOLEAN (*bOpenSonarMMCFiles)(void);
    void (*vSaveRawDataToMMC)(PING_DESCRIPTOR* pPing);
    void (*vCloseSonarMMCFiles)(BOOLEAN bRemove);
    void (*vSeekPingsInPlaybackFile)(U32* pu32TimeStamps);
    void (*vDrawErrorMessage)(void);
    U32 (*u32ReadPingFromMMC)(PING_DESCRIPTOR* pPing, S32* ps32Delay, PLAYBACK_MODE_TYPE eMode,
                              BOOLEAN* pbNeedSeek);
    void (*vSetEndFillDone)(void);
} SONAR_CARD_CALLS;

// Installs the card task's calls (copied; null puts every answer of a unit without a card back).
// Installed before the tasks run.
void SONAR_NEIGHBOURS_vInstallCard(const SONAR_CARD_CALLS* pCalls);

// What the navigation overlay needs of the 360 picture, filled each frame.
typedef struct tag_MSS_NAV_VIEW {
    BITMAP* pBitmap;
    S32 nWindowWidth;
    S32 nWindowHeight;
    POINT CenterOffset; // pixel of the boat inside the window
    float fPixelsPerMM; // pixels per Mercator metre
    S32 nPixelsPerMMM;  // the same in 20-bit fixed point
    POINT ptCenterMM;   // boat position, Mercator metres
    float fHeading;     // degrees; the picture turns with it
} MSS_NAV_VIEW;

typedef struct tag_SONAR_NAV_CALLS {
    // Whether a chart or bird's-eye view of this unit is current, asked
    // when a reverse playback moves the position back.
    BOOLEAN (*pfnChartViewShown)(void);
    // The navigation overlay over the 360 picture.
    void (*pfnSweepOverlay)(const MSS_NAV_VIEW* pView, BOOLEAN bActive, S32 s32Unused);
    // The cursor's distance and bearing from the boat (Mercator metres).
    void (*pfnUpdateCursorDistAndBearing)(const POINT* pptBoatMM, const POINT* pptCursorMM);
    // Sine and cosine of whole degrees in 16.16.
    S32 (*pfnIntSin)(S32 nDegrees);
    S32 (*pfnIntCos)(S32 nDegrees);
    // Mercator metres per 1024 true metres around Mercator y.
    U16 (*pfnScalingMMPerKm)(S32 y);
    // The waypoint under the 360 cursor (NO_CURSOR_WAYPOINT: none).
    void (*pfnUpdateCursorWaypoint)(U32 u32Waypoint);
} SONAR_NAV_CALLS;

// Installs the navigation's calls (kept by reference: the table must
// outlive its use; null removes it).
void SONAR_NEIGHBOURS_vInstallNav(const SONAR_NAV_CALLS* pCalls);

// ---- The navigation ----

// FALSE while no navigation is installed.
BOOLEAN SONAR_NEIGHBOURS_bChartViewShown(void);
// Nothing while no navigation is installed.
void SONAR_NEIGHBOURS_vSweepOverlay(const MSS_NAV_VIEW* pView, BOOLEAN bActive);
void SONAR_NEIGHBOURS_vUpdateCursorDistAndBearing(const POINT* pptBoatMM, const POINT* pptCursorMM);
void SONAR_NEIGHBOURS_vUpdateCursorWaypoint(U32 u32Waypoint);
// Computed here while no navigation is installed.
S32 SONAR_NEIGHBOURS_nIntSin(S32 nDegrees);
S32 SONAR_NEIGHBOURS_nIntCos(S32 nDegrees);
U32 SONAR_NEIGHBOURS_u32ScalingMMPerKm(S32 y);

// ---- The card task: recording playback ----

// Opens a recording for playback (TRUE) or closes the one open (FALSE);
// FALSE when the file cannot be opened. No recording is ever open here.
BOOLEAN T_MMC_bOpenPlaybackFile(BOOLEAN bOpenFile, char* pFilename);
// Deletes the keys that playback wrote: "ILAT", "ILON", "ILTD", "ILND",
// "IHDG", "IDTM", "ISOG", "ISPD".
void T_MMC_vCleanupDatabaseAfterPlayback(void);
// The next ping of the recording played back, in the mode's direction and
// speed: 0 nothing this time, 1 a ping, 2 the current beam's data ended,
// 238 an empty column of the beam (Beam set for 2 and 238); *ps32Delay the
// milliseconds to wait before the next read; a pending seek (*pbNeedSeek)
// is carried out first and cleared. Without a card: nothing, 500 ms.
U32 T_MMC_u32ReadPingFromMMC(PING_DESCRIPTOR* pPing, S32* ps32Delay, PLAYBACK_MODE_TYPE eMode, BOOLEAN* pbNeedSeek);
// The end fill of a playback has been drawn. Without a card: nothing to tell.
void T_MMC_vSetEndFillDone(void);

// ---- The card task: sonar recording ----

// Starts a sonar recording; FALSE: no writable card is present here.
BOOLEAN T_MMC_bOpenSonarMMCFiles(void);
// Appends the raw ping to the open recording: none is ever open here.
void T_MMC_vSaveRawDataToMMC(PING_DESCRIPTOR* pPing);
// Closes (or with bRemove removes) the open recording: none here.
void T_MMC_vCloseSonarMMCFiles(BOOLEAN bRemove);
// Asks the playback reader to seek to the stamps: no playback here.
void T_MMC_vSeekPingsInPlaybackFile(U32* pu32TimeStamps);
// The card error message: logged only.
void T_MMC_vDrawErrorMessage(void);

