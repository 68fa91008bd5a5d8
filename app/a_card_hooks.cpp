// The card task and the capture review, wired into the sonar, the view task
// and the navigation data: the sonar's recording and playback calls go to
// the card task, the view task's capture-review calls to the review screen
// and the card's list, a MARK that takes no snapshot to the navigation
// task, and the card task's exports and import to the navigation data.
#include "app/a_hooks.h"

#include "chart/t_chart_3d_task.h"
#include "media/t_mmc.h"
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_snapshot.h"
#include "media/t_mmc_thumblist.h"
#include "media/t_mmc_upcalls.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_data_card.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_views.h"
#include "sonar/neighbour_standins.h"
#include "sonar/review/t_view_review.h"
#include "ui/t_view_capture_standins.h"

void A_HOOKS_vInstallCardAndReview(const TEXT_TABLE* pAccessoriesTab)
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
    static T_VIEW_CAPTURE_NEIGHBOURS captureNeighbours{};
    captureNeighbours.eFindPreviousThumbNail = T_MMC_eFindPreviousThumbNail;
    captureNeighbours.eFindNextThumbNail = T_MMC_eFindNextThumbNail;
    captureNeighbours.eFindLastThumbNail = T_MMC_eFindLastThumbNail;
    captureNeighbours.eFindPreviousThumbNailImage = T_MMC_eFindPreviousThumbNailImage;
    captureNeighbours.eFindNextThumbNailImage = T_MMC_eFindNextThumbNailImage;
    captureNeighbours.eFindLatestThumbnail = T_MMC_eFindLatestThumbnail;
    captureNeighbours.u32ThumbNailsInList = T_MMC_u32ThumbNailsInList;
    captureNeighbours.bOpenPlaybackFile = T_MMC_bOpenListedPlaybackFile;
    captureNeighbours.pfnDrawCaptureReviewView = T_VIEW_vDrawCaptureReviewView;
    captureNeighbours.vUpdateSnapshotMenu = T_VIEW_vUpdateSnapshotMenu;
    captureNeighbours.vUpdatePlaybackSpeedState = T_VIEW_vUpdatePlaybackSpeedState;
    captureNeighbours.vUpdateProgressIcons = T_VIEW_vUpdateProgressIcons;
    captureNeighbours.bUpdatePlaybackMode = T_VIEW_bUpdatePlaybackMode;
    captureNeighbours.vRequestThumbnailLoad = T_VIEW_vRequestThumbnailLoad;
    captureNeighbours.vLoadImageThumbnails = T_VIEW_vLoadImageThumbnails;
    captureNeighbours.vLoadFullViewImage = T_VIEW_vLoadFullViewImage;
    captureNeighbours.vSRViewStateChanging = T_VIEW_vSRViewStateChanging;
    captureNeighbours.vHandleMark = T_NAV_vHandleMark;
    captureNeighbours.vToggleDisplayUpdateFreeze = T_CHART_3D_vToggleDisplayUpdateFreeze;
    captureNeighbours.pAccessoriesTab = pAccessoriesTab;
    T_VIEW_vInstallCaptureNeighbours(&captureNeighbours);
}
