// Neighbouring services of the sonar tasks (see the header).
#include "sonar/sonar_neighbours.h"

#include "kernel/lm_log.h"
#include "store/h_database.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>

namespace {

// Routes the sonar's calls to the card task and the navigation through two atomically held table
// pointers, so the callers need no link to either. The card pointer refers either to the built-in
// no-card table or to a merged copy with the gaps filled, so the T_MMC functions forward without a
// null test. The navigation pointer may be null and its table may have empty fields, so those
// functions test both before each call and otherwise do nothing, return FALSE or compute the
// answer. Both installs belong before the tasks start.
constexpr S32 NO_PLAYBACK_DELAY_MS = 500;

// Closing succeeds because nothing is open, while opening fails.
BOOLEAN bNoCardOpenPlaybackFile(BOOLEAN bOpenFile, char*) { return bOpenFile ? FALSE : TRUE; }

void vNoCardCleanupDatabaseAfterPlayback(void)
{
    for (FOURCHARID key : {FCID("ILAT"), FCID("ILON"), FCID("ILTD"), FCID("ILND"), FCID("IHDG"), FCID("IDTM"),
                           FCID("ISOG"), FCID("ISPD")})
        H_DATABASE_vDeleteEntry(key);
}

BOOLEAN bNoCardOpenSonarMMCFiles(void) { return FALSE; }
void vNoCardSaveRawDataToMMC(PING_DESCRIPTOR*) {}
void vNoCardCloseSonarMMCFiles(BOOLEAN) {}
void vNoCardSeekPingsInPlaybackFile(U32*) {}
void vNoCardDrawErrorMessage(void) { log_me("[%d]%s: no card to record on\n", __LINE__, __func__); }

// Returns 0 for no ping and leaves pbNeedSeek as it was, so a pending seek stays pending.
U32 u32NoCardReadPingFromMMC(PING_DESCRIPTOR*, S32* ps32Delay, PLAYBACK_MODE_TYPE, BOOLEAN*)
{
    if (ps32Delay != nullptr)
        *ps32Delay = NO_PLAYBACK_DELAY_MS;
    return 0;
}

void vNoCardSetEndFillDone(void) {}

// Filled by position, so the order must follow the fields of SONAR_CARD_CALLS. Several entries
// share a signature, and swapping those would still compile.
const SONAR_CARD_CALLS s_noCard = {
    bNoCardOpenPlaybackFile,   vNoCardCleanupDatabaseAfterPlayback, bNoCardOpenSonarMMCFiles,
    vNoCardSaveRawDataToMMC,   vNoCardCloseSonarMMCFiles,           vNoCardSeekPingsInPlaybackFile,
    vNoCardDrawErrorMessage,   u32NoCardReadPingFromMMC,            vNoCardSetEndFillDone,
};

SONAR_CARD_CALLS s_merged = s_noCard;
std::atomic<const SONAR_CARD_CALLS*> s_pCalls{&s_noCard};

// Both arguments must deduce the same F, so pairing fields of different signatures does not
// compile. A null leaves the fallback in place.
template <typename F>
void take(F& field, F installed)
{
    if (installed != nullptr)
        field = installed;
}

const SONAR_CARD_CALLS& card(void) { return *s_pCalls.load(); }

std::atomic<const SONAR_NAV_CALLS*> s_pNav{nullptr};

} // namespace

void SONAR_NEIGHBOURS_vInstallCard(const SONAR_CARD_CALLS* pCalls)
{
    if (pCalls == nullptr) {
        s_pCalls = &s_noCard;
        return;
    }
    // Starts from the fallbacks rather than from s_merged, so nothing of an earlier install
    // lingers in fields that are null this time.
    SONAR_CARD_CALLS merged = s_noCard;
    take(merged.bOpenPlaybackFile, pCalls->bOpenPlaybackFile);
    take(merged.vCleanupDatabaseAfterPlayback, pCalls->vCleanupDatabaseAfterPlayback);
    take(merged.bOpenSonarMMCFiles, pCalls->bOpenSonarMMCFiles);
    take(merged.vSaveRawDataToMMC, pCalls->vSaveRawDataToMMC);
    take(merged.vCloseSonarMMCFiles, pCalls->vCloseSonarMMCFiles);
    take(merged.vSeekPingsInPlaybackFile, pCalls->vSeekPingsInPlaybackFile);
    take(merged.vDrawErrorMessage, pCalls->vDrawErrorMessage);
    take(merged.u32ReadPingFromMMC, pCalls->u32ReadPingFromMMC);
    take(merged.vSetEndFillDone, pCalls->vSetEndFillDone);
    // The pointer moves only once the copy is whole.
    s_merged = merged;
    // A repeated install rewrites the table this pointer already refers to, so it must not overlap
    // with calls through card().
    s_pCalls = &s_merged;
}

BOOLEAN T_MMC_bOpenPlaybackFile(BOOLEAN bOpenFile, char* pFilename)
{
    return card().bOpenPlaybackFile(bOpenFile, pFilename);
}

void T_MMC_vCleanupDatabaseAfterPlayback(void) { card().vCleanupDatabaseAfterPlayback(); }

U32 T_MMC_u32ReadPingFromMMC(PING_DESCRIPTOR* pPing, S32* ps32Delay, PLAYBACK_MODE_TYPE eMode, BOOLEAN* pbNeedSeek)
{
    return card().u32ReadPingFromMMC(pPing, ps32Delay, eMode, pbNeedSeek);
}

void T_MMC_vSetEndFillDone(void) { card().vSetEndFillDone(); }

BOOLEAN T_MMC_bOpenSonarMMCFiles(void) { return card().bOpenSonarMMCFiles(); }

void T_MMC_vSaveRawDataToMMC(PING_DESCRIPTOR* pPing) { card().vSaveRawDataToMMC(pPing); }

void T_MMC_vCloseSonarMMCFiles(BOOLEAN bRemove) { card().vCloseSonarMMCFiles(bRemove); }

void T_MMC_vSeekPingsInPlaybackFile(U32* pu32TimeStamps) { card().vSeekPingsInPlaybackFile(pu32TimeStamps); }

void T_MMC_vDrawErrorMessage(void) { card().vDrawErrorMessage(); }

void SONAR_NEIGHBOURS_vInstallNav(const SONAR_NAV_CALLS* pCalls)
{
    s_pNav.store(pCalls);
}

BOOLEAN SONAR_NEIGHBOURS_bChartViewShown(void)
{
    // Loaded once, so the null tests and the call see the same table even if another is installed
    // in between.
    const SONAR_NAV_CALLS* const p = s_pNav.load();
    return p != nullptr && p->pfnChartViewShown != nullptr && p->pfnChartViewShown() ? TRUE : FALSE;
}

void SONAR_NEIGHBOURS_vSweepOverlay(const MSS_NAV_VIEW* pView, BOOLEAN bActive)
{
    const SONAR_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnSweepOverlay != nullptr)
        p->pfnSweepOverlay(pView, bActive, 0);
}

void SONAR_NEIGHBOURS_vUpdateCursorDistAndBearing(const POINT* pptBoatMM, const POINT* pptCursorMM)
{
    const SONAR_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnUpdateCursorDistAndBearing != nullptr)
        p->pfnUpdateCursorDistAndBearing(pptBoatMM, pptCursorMM);
}

void SONAR_NEIGHBOURS_vUpdateCursorWaypoint(U32 u32Waypoint)
{
    const SONAR_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnUpdateCursorWaypoint != nullptr)
        p->pfnUpdateCursorWaypoint(u32Waypoint);
}

S32 SONAR_NEIGHBOURS_nIntSin(S32 nDegrees)
{
    const SONAR_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnIntSin != nullptr)
        return p->pfnIntSin(nDegrees);
    // Rounded to the nearest 1/65536: 30 degrees gives 32768, 90 gives 65536 and -90 gives -65536.
    return (S32)std::lround(std::sin(nDegrees * M_PI / 180.0) * 65536.0);
}

S32 SONAR_NEIGHBOURS_nIntCos(S32 nDegrees)
{
    const SONAR_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnIntCos != nullptr)
        return p->pfnIntCos(nDegrees);
    return (S32)std::lround(std::cos(nDegrees * M_PI / 180.0) * 65536.0);
}

U32 SONAR_NEIGHBOURS_u32ScalingMMPerKm(S32 y)
{
    const SONAR_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnScalingMMPerKm != nullptr)
        return p->pfnScalingMMPerKm(y);
    constexpr double EARTH_RADIUS = 6378137.0;
    // Inverse spherical Mercator: y = 0 is the equator, and about 8399738 is 60 degrees north.
    const double lat = 2.0 * std::atan(std::exp(y / EARTH_RADIUS)) - M_PI / 2.0;
    // The scale grows with 1 / cos(lat): 1024 at the equator, 2048 at 60 degrees. Near the poles
    // the quotient explodes, so it is capped before rounding, at the largest value the table's U16
    // function could return.
    return (U32)std::lround(std::min(1024.0 / std::cos(lat), 65535.0));
}
