// What the card, recording, playback and screenshot code asks of the
// navigation (nav/): one table, filled once by the composition root before
// any task starts (and by the tests' worlds). A table not installed (or
// removed with null), or an entry left null, answers as a unit without the
// navigation would: nothing is exported or imported, no mark is stored (a
// screenshot's mark position stays invalid), and no chart view is shown.
#pragma once

#include "kernel/l_types.h"

typedef struct tag_MMC_NAV_CALLS {
    // The card task's exports of the navigation data (Cmd 62 and Cmd 70)
    // and the import from the card in slot nDeviceID.
    void (*pfnExportAll)(void);
    void (*pfnExportSelected)(void);
    void (*pfnImportFromMMC)(S32 nDeviceID);
    // A recording's named mark at the cursor or the boat.
    void (*pfnRecordingMark)(const char* pcName, U8 u8Icon);
    // The screen dump's plain MARK when no card takes the picture, and its
    // named mark with an icon, which returns the position and whether one
    // was found.
    void (*pfnSnapshotMark)(void);
    void (*pfnSnapshotNamedMark)(const char* pcName, U8 u8Icon, POINT* pPosition, BOOLEAN* pbValid);
    // Whether a chart or bird's-eye view is on the screen: a played ping
    // then asks the view task for a frame so that the chart follows the
    // recorded position.
    BOOLEAN (*pfnChartViewShown)(void);
} MMC_NAV_CALLS;

// The table is kept by reference: it must outlive its use.
void T_MMC_UPCALLS_vInstallNav(const MMC_NAV_CALLS* pCalls);

// The calls, each answering as above while nothing is installed.
void T_MMC_UPCALLS_vExportAll(void);
void T_MMC_UPCALLS_vExportSelected(void);
void T_MMC_UPCALLS_vImportFromMMC(S32 nDeviceID);
void T_MMC_UPCALLS_vRecordingMark(const char* pcName, U8 u8Icon);
void T_MMC_UPCALLS_vSnapshotMark(void);
void T_MMC_UPCALLS_vSnapshotNamedMark(const char* pcName, U8 u8Icon, POINT* pPosition, BOOLEAN* pbValid);
BOOLEAN T_MMC_UPCALLS_bChartViewShown(void);
