// What the NMEA code (the NMEA task and its NMEA 2000 side) asks of the
// folders above it: one table per neighbour, named after it, each filled
// once by the composition root before any task starts (and by the tests'
// worlds). A table not installed (or removed with null), or an entry left
// null, answers as a unit without that neighbour would: no menus, no chart
// view, a flat scale and the library's own sine; no card; no
// "Accessories" tab (no heading calibration, no gateway menu); the engine
// views told nothing, their offsets 0.
#pragma once

#include "kernel/l_types.h"
#include "platform/dd_sd.h" // CARD_PRESENT, VOL_INFO
#include "store/h_dbtypes.h"
#include "store/lang.h"

struct tag_ICON;
typedef struct tag_ICON ICON;

// The navigation (nav/).
typedef struct tag_NMEA_NAV_CALLS {
    // Registers the AIS menu items once AIS sentences are seen.
    void (*pfnSetupAISMenuItems)(void);
    // The current view is one of the navigation's chart or bird's-eye views.
    BOOLEAN (*pfnIsChartView)(void);
    // Mercator metres per true kilometre at a Mercator latitude (x 1024 is
    // no scaling).
    U16 (*pfnScalingMMPerKm)(S32 y);
    // Integer sine and cosine of whole degrees, scaled by 65536.
    S32 (*pfnIntSin)(S32 nDegrees);
    S32 (*pfnIntCos)(S32 nDegrees);
    // The main menu's "Nav" tab, by its table (null: the override selector
    // is not registered).
    const TEXT_TABLE* pNavTab;
    // The tab's icon, for the tab the first receiver registers.
    const ICON* pNavTabIcon;
    // Drops a target that timed out of the pool (its MMSI and the index it
    // had) from the open AIS target list.
    void (*pfnDeleteTargetListIndex)(U32 u32Mmsi, S32 index);
    // A waypoint's name (at most u32Limit - 1 characters and the end) and
    // its point in Mercator metres; index 0xFFFF leaves the buffer as it was.
    void (*pfnCopyWaypointName)(U32 u32Index, char* pcName, U32 u32Limit);
    void (*pfnCopyWaypointPoint)(U32 u32Index, POINT* pPoint);
    // One coordinate as the screens show it (hemisphere letter first) in
    // the position format u32Format, with a space after the letter when
    // u32Spacing is 1; the text holds NMEA_POSITION_TEXT_BYTES.
    void (*pfnFormatPosition)(DATA_TYPE eType, double dDegrees, char* pcText, U32 u32Format, U32 u32Lang,
                              U32 u32Spacing);
    // heading1 - heading2 in -179..180, and heading + offset in 0..359.
    S16 (*pfnHeadingDiff)(U16 u16Heading1, U16 u16Heading2);
    U16 (*pfnHeadingSum)(U16 u16Heading, S16 s16Offset);
} NMEA_NAV_CALLS;

constexpr U32 NMEA_POSITION_TEXT_BYTES = 34;

// The card code (media/): the physical slot of a card index, the kind of
// card in a slot, and a slot's volume figures (FALSE when it has none).
typedef struct tag_NMEA_CARD_CALLS {
    int (*pfnFindMMCSlot)(int nCardIndex);
    CARD_PRESENT (*pfnReadMMCCardType)(int nSlot);
    BOOLEAN (*pfnGetVolumeInfoFromDeviceIndex)(int nSlot, VOL_INFO* pInfo);
} NMEA_CARD_CALLS;

// The sonar (sonar/): the main menu's "Accessories" tab it names, of the
// heading sensor's calibration action and the NMEA 2000 gateway menus.
typedef struct tag_NMEA_SONAR_CALLS {
    const TEXT_TABLE* pAccessoriesTab;
} NMEA_SONAR_CALLS;

// The engine and gauge pages (gauges/): their data hook (takes no action
// there), and their user offsets, DI_MAX + 1 floats indexed by data id.
typedef struct tag_NMEA_GAUGES_CALLS {
    void (*pfnUpdateData)(U32 u32Key, const DB_DATA_TYPE* pValue);
    const float* (*pfnGetDataOffsetArray)(void);
} NMEA_GAUGES_CALLS;

// The tables are kept by reference: each must outlive its use.
void T_NMEA_UPCALLS_vInstallNav(const NMEA_NAV_CALLS* pCalls);
void T_NMEA_UPCALLS_vInstallCard(const NMEA_CARD_CALLS* pCalls);
void T_NMEA_UPCALLS_vInstallSonar(const NMEA_SONAR_CALLS* pCalls);
void T_NMEA_UPCALLS_vInstallGauges(const NMEA_GAUGES_CALLS* pCalls);

// The navigation's table, or null; its entries are asked one by one.
const NMEA_NAV_CALLS* T_NMEA_UPCALLS_pNav(void);
// The card's answers: the index itself, NO_CARD_PRESENT, FALSE without one.
int T_NMEA_UPCALLS_nFindMMCSlot(int nCardIndex);
CARD_PRESENT T_NMEA_UPCALLS_eReadMMCCardType(int nSlot);
BOOLEAN T_NMEA_UPCALLS_bGetVolumeInfo(int nSlot, VOL_INFO* pInfo);
// Null without the sonar's table.
const TEXT_TABLE* T_NMEA_UPCALLS_pAccessoriesTab(void);
// Nothing, and null offsets, without the pages' table.
void T_NMEA_UPCALLS_vUpdateViewData(U32 u32Key, const DB_DATA_TYPE* pValue);
const float* T_NMEA_UPCALLS_pDataOffsets(void);
