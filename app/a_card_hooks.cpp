// The card task, wired into the sonar and the navigation data: the sonar's
// recording and playback calls go to the card task, and the card task's
// exports, import and marks to the navigation. (The view task's
// capture-review calls are the user interface's tables, a_ui_hooks.cpp.)
#include "app/a_hooks.h"

#include "media/t_mmc.h"
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_snapshot.h"
#include "media/t_mmc_upcalls.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_data_card.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_views.h"
#include "sonar/sonar_neighbours.h"

void A_HOOKS_vInstallCardAndReview(void)
{
    static const SONAR_CARD_CALLS sonarCalls = {
        T_MMC_PLAYBACK_bOpen,         T_MMC_PLAYBACK_vCleanupDatabase,     T_MMC_RECORDING_bOpen,
        T_MMC_RECORDING_vSave,        T_MMC_RECORDING_vClose,              T_MMC_PLAYBACK_vSeek,
        T_MMC_vDrawRecordingError,    T_MMC_PLAYBACK_u32ReadPing,          T_MMC_PLAYBACK_vSetEndFillDone,
    };
    SONAR_NEIGHBOURS_vInstallCard(&sonarCalls);
    // The card code's calls to the navigation: the exports and the import,
    // the recording's and the screen dump's marks, and whether a chart view
    // shows while a recording plays.
    static const MMC_NAV_CALLS mediaNav = {
        .pfnExportAll = T_NAV_DATA_vExportAllTracksWaypointsRoutes,
        .pfnExportSelected = T_NAV_DATA_vExportSelectedTracksWaypointsRoutes,
        .pfnImportFromMMC = T_NAV_DATA_vImportFromMMC,
        .pfnRecordingMark = [](const char* pcName, U8 u8Icon) { T_NAV_vHandleNamedMarkWithIcon(pcName, u8Icon); },
        .pfnSnapshotMark = [] { T_NAV_vHandleMark(); },
        .pfnSnapshotNamedMark =
            [](const char* pcName, U8 u8Icon, POINT* pPosition, BOOLEAN* pbValid) {
                T_NAV_vHandleNamedMarkWithIcon(pcName, u8Icon, pPosition, pbValid);
            },
        .pfnChartViewShown = []() -> BOOLEAN {
            return T_NAV_bIsMyChartView(UNKNOWN_VIEW) || T_NAV_bIsMyBirdsEyeView(UNKNOWN_VIEW);
        },
    };
    T_MMC_UPCALLS_vInstallNav(&mediaNav);
}
