// The navigation module's state and its shared texts (see t_nav_state.h).
#include "nav/core/t_nav_state.h"

#include "nav/core/t_nav.h"

// Texts -------------------------------------------------------------------

#define NAV_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

// Defines the menu and message texts the navigation code shares, the table that names its views,
// and the boat position kept between counted ticks. Nothing here runs: other code reads the texts
// and the view table and updates the position. NAV_ALL_LANGUAGES fills 22 language entries of a
// text with the same English string, so a translation means writing out that table's initialiser
// entry by entry.
TEXT_TABLE Nav_Tab = NAV_ALL_LANGUAGES("Nav");
TEXT_TABLE Current_Track = NAV_ALL_LANGUAGES("Current Track");
TEXT_TABLE Current_Track_Save = NAV_ALL_LANGUAGES("Save");
TEXT_TABLE Current_Track_Clear = NAV_ALL_LANGUAGES("Clear");
TEXT_TABLE Current_Track_Appearance = NAV_ALL_LANGUAGES("Appearance");
TEXT_TABLE Stop_Tracking = NAV_ALL_LANGUAGES("Stop Tracking");
TEXT_TABLE Start_Tracking = NAV_ALL_LANGUAGES("Start Tracking");
TEXT_TABLE Clear_Current_Track = NAV_ALL_LANGUAGES("Clear Current Track");
TEXT_TABLE Save_Current_Track = NAV_ALL_LANGUAGES("Save Current Track");
TEXT_TABLE Cancel_MOB = NAV_ALL_LANGUAGES("Cancel MOB Navigation");
TEXT_TABLE Track_Saved = NAV_ALL_LANGUAGES("Track {XXX} Saved");
TEXT_TABLE Track_cleared = NAV_ALL_LANGUAGES("Track cleared");
TEXT_TABLE No_Tracks = NAV_ALL_LANGUAGES("No more tracks can be saved. Out of track memory.");
TEXT_TABLE TrackMemoryWarning = NAV_ALL_LANGUAGES(
    "The track will record for 10 more minutes before being full. Save the track and create a new one or "
    "adjust the track point interval to avoid overwriting data.");
TEXT_TABLE Position_Cursor_First = NAV_ALL_LANGUAGES(
    "Exit menu mode and move the cursor to the position where you would like the simulation to begin, then "
    "select \"Set Simulation Position\" again.");

// Each row pairs a view's layer priority with the window that is meant. The bird's-eye and the
// chart-plus-chart priorities occur twice, once left and once right, so a row is identified only
// by both fields together. With fewer rows than NAV_VIEW_COUNT the rest would be zero-filled
// without a compile error.
const VIEW_AND_SPLIT s_aNavViews[NAV_VIEW_COUNT] = {
    {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW},
    {BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW},
    {CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_KEELVIEW_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_FLANKVIEW_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {SONAR_PPI_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
};

// The leg ------------------------------------------------------------------

POINT ptPrevBoatMM;
