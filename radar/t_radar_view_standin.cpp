// STAND-IN for the radar view task's transmission operations (see the header).
#include "radar/t_radar_view_standin.h"

#include "radar/u_radar.h"
#include "store/h_database.h"

#include <atomic>

namespace {
// Atomic because the radar server and client call in from their own threads; each flag stands
// alone, with no ordering between the two.
std::atomic<bool> s_bStandbyShown{false};
std::atomic<bool> s_bSimShown{false};
} // namespace

void T_RADAR_vLoadSimMessageLayer(BOOLEAN bShow)
{
    // Any nonzero argument counts as shown: 2 is stored as true and read back as TRUE.
    s_bSimShown = bShow != FALSE;
}

BOOLEAN T_RADAR_bSimMessageShown(void)
{
    return s_bSimShown ? TRUE : FALSE;
}

void T_RADAR_vToggleStartTransmission(void)
{
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TRANSMIT, TRUE, P_NORMAL);
}

void T_RADAR_vToggleStopTransmission(void)
{
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TRANSMIT, FALSE, P_NORMAL);
    // Timed mode has its own key, so clearing only the transmit key would leave an earlier timed
    // request set.
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TIMED_TRANSMIT, FALSE, P_NORMAL);
}

void T_RADAR_vToggleTimedTransmission(void)
{
    // Leaves the transmit key as it was; only the stop call resets both.
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TIMED_TRANSMIT, TRUE, P_NORMAL);
}

void T_RADAR_vLoadStandbyMessageLayer(BOOLEAN bShow)
{
    s_bStandbyShown = bShow != FALSE;
}

BOOLEAN T_RADAR_bStandbyMessageShown(void)
{
    return s_bStandbyShown ? TRUE : FALSE;
}
