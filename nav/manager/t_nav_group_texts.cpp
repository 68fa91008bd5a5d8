// The group manager's screen texts (see the header).
#include "nav/manager/t_nav_group_texts.h"

// Holds the wording for the group manager's screens and hands out the entry for the language in
// use. This macro fills a table with one English literal repeated for each language, and
// T_NAV_GROUP_pcText later picks an entry from such a table by the current language number. A
// translation therefore replaces single entries of a table, and no caller has to change. A list
// with more entries than TEXT_TABLE has room for does not compile.
#define NAV_GROUP_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

// Reads the language anew at each call, so a pointer kept across a language change still shows the
// old text. The index is used without a range check: nCurrentLanguage() must stay below the
// table's length. The caller gets a pointer to the table's own literal and must not free it.
const char* T_NAV_GROUP_pcText(const TEXT_TABLE& table)
{
    // An entry left null, as happens when a list is shorter than the table, becomes "" here, so
    // callers can pass the result straight to a text routine.
    const char* pc = table[nCurrentLanguage()];
    return pc != nullptr ? pc : "";
}

namespace navgrp {
// The header included above declares these names extern, so a definition whose type differs from
// its declaration is rejected by the compiler.
TEXT_TABLE New = NAV_GROUP_ALL("New");
TEXT_TABLE New_Group = NAV_GROUP_ALL("New Group");
TEXT_TABLE New_Waypoint = NAV_GROUP_ALL("New Waypoint");
TEXT_TABLE New_Route = NAV_GROUP_ALL("New Route");
TEXT_TABLE New_Rumbrel = NAV_GROUP_ALL("New Rumbrel");
TEXT_TABLE Select_Multiple = NAV_GROUP_ALL("Select Multiple and . . .");
TEXT_TABLE Delete = NAV_GROUP_ALL("Delete");
TEXT_TABLE Export = NAV_GROUP_ALL("Export");
TEXT_TABLE Duplicate = NAV_GROUP_ALL("Duplicate");
TEXT_TABLE Move = NAV_GROUP_ALL("Move");
TEXT_TABLE Show = NAV_GROUP_ALL("Show");
TEXT_TABLE Hide = NAV_GROUP_ALL("Hide");
TEXT_TABLE Export_To_Stevrin = NAV_GROUP_ALL("Export to Stevrin");
TEXT_TABLE Search_By = NAV_GROUP_ALL("Search By");
TEXT_TABLE Name = NAV_GROUP_ALL("Name");
TEXT_TABLE Distance = NAV_GROUP_ALL("Distance");
TEXT_TABLE Date = NAV_GROUP_ALL("Date");
TEXT_TABLE Icon = NAV_GROUP_ALL("Icon");
TEXT_TABLE Icon_Category = NAV_GROUP_ALL("Icon Category");
TEXT_TABLE Select_All = NAV_GROUP_ALL("Select All and. . .");
TEXT_TABLE Set_As_Default = NAV_GROUP_ALL("Set As Default");
TEXT_TABLE BackTrack = NAV_GROUP_ALL("BackTrack");
TEXT_TABLE Stop_Recording_Rumbrel = NAV_GROUP_ALL("Stop Recording Rumbrel");
TEXT_TABLE Open = NAV_GROUP_ALL("Open");
TEXT_TABLE Add_Remove = NAV_GROUP_ALL("Add/Remove");
TEXT_TABLE Edit = NAV_GROUP_ALL("Edit");
TEXT_TABLE Selected = NAV_GROUP_ALL("Selected");
TEXT_TABLE All_Instances = NAV_GROUP_ALL("All Instances");
TEXT_TABLE Save_As = NAV_GROUP_ALL("Save As");
TEXT_TABLE Cursor_To = NAV_GROUP_ALL("Cursor To");
TEXT_TABLE Go_To = NAV_GROUP_ALL("Go To");
TEXT_TABLE Target = NAV_GROUP_ALL("Target");
TEXT_TABLE Grid = NAV_GROUP_ALL("Grid");
TEXT_TABLE Reorder = NAV_GROUP_ALL("Reorder");
TEXT_TABLE Travel = NAV_GROUP_ALL("Travel");
TEXT_TABLE Forward = NAV_GROUP_ALL("Forward");
TEXT_TABLE Reverse_ = NAV_GROUP_ALL("Reverse");
TEXT_TABLE Info = NAV_GROUP_ALL("Info");
TEXT_TABLE Nav_To_Rumbrel_Start = NAV_GROUP_ALL("Navigate to Start");
TEXT_TABLE Nav_To_Rumbrel_End = NAV_GROUP_ALL("Navigate to End");
TEXT_TABLE Jump_To = NAV_GROUP_ALL("Jump To");
TEXT_TABLE Select = NAV_GROUP_ALL("Select");
TEXT_TABLE Deselect = NAV_GROUP_ALL("Deselect");
TEXT_TABLE Exit_and_Discard = NAV_GROUP_ALL("Exit and Discard?");
TEXT_TABLE Delete_Waypoint = NAV_GROUP_ALL("Delete Waypoint?");
TEXT_TABLE Delete_Route = NAV_GROUP_ALL("Delete Route?");
TEXT_TABLE Delete_Track = NAV_GROUP_ALL("Delete Track?");
TEXT_TABLE Delete_Rumbrel = NAV_GROUP_ALL("Delete Rumbrel");
TEXT_TABLE Waypoint = NAV_GROUP_ALL("Waypoint");
TEXT_TABLE Route = NAV_GROUP_ALL("Route");
TEXT_TABLE Track = NAV_GROUP_ALL("Track");
TEXT_TABLE Rumbrel_ = NAV_GROUP_ALL("Rumbrel");
// This text and the next two start in lower case because they read as the tail of a message, after
// the name or kind of an item. A translation has to work in that position too.
TEXT_TABLE Added_To_Group = NAV_GROUP_ALL("added to Group");
TEXT_TABLE Already_In_Group = NAV_GROUP_ALL("is already in the Group");
TEXT_TABLE Added_To_Route = NAV_GROUP_ALL("added to route");
// The comma lies inside the literal, so the preprocessor still sees one macro argument.
TEXT_TABLE last_added_select_different = NAV_GROUP_ALL("was the last added, please select a different waypoint");
TEXT_TABLE Edit_Canceled_By_Nav = NAV_GROUP_ALL("The selected data is in use and cannot be edited");
TEXT_TABLE Route_Edit_Recoder_Note = NAV_GROUP_ALL("Up/Down to move waypoint, right arrow to place");
TEXT_TABLE Edit_Route = NAV_GROUP_ALL("Edit Route");
TEXT_TABLE Then_select = NAV_GROUP_ALL("then select");
TEXT_TABLE Save = NAV_GROUP_ALL("Save");
TEXT_TABLE Options_ = NAV_GROUP_ALL("Options");
TEXT_TABLE Waypoints_Routes_Tracks = NAV_GROUP_ALL("Waypoints, Routes, Tracks");
TEXT_TABLE Empty_Group = NAV_GROUP_ALL("Empty Group");
TEXT_TABLE Empty_Route = NAV_GROUP_ALL("Empty Route");
TEXT_TABLE A_To_Z = NAV_GROUP_ALL("A to Z");
TEXT_TABLE Z_To_A = NAV_GROUP_ALL("Z to A");
TEXT_TABLE Newest = NAV_GROUP_ALL("Newest");
TEXT_TABLE Oldest = NAV_GROUP_ALL("Oldest");
TEXT_TABLE Select_An_Item_To = NAV_GROUP_ALL("Select An Item To");
TEXT_TABLE View_Information = NAV_GROUP_ALL("View Information");
TEXT_TABLE Created = NAV_GROUP_ALL("Created");
TEXT_TABLE Long_ = NAV_GROUP_ALL("Long.");
TEXT_TABLE Lat_ = NAV_GROUP_ALL("Lat.");
// The short form of Icon_Category; both are separate tables, so a translation has to be entered in
// each.
TEXT_TABLE Icon_Cat = NAV_GROUP_ALL("Icon Cat.");
// The shown text is only "All": the Cat_ prefix belongs to the name and keeps the category texts
// apart from the others.
TEXT_TABLE Cat_All = NAV_GROUP_ALL("All");
TEXT_TABLE Cat_Environment = NAV_GROUP_ALL("Environment");
TEXT_TABLE Cat_Fish = NAV_GROUP_ALL("Fish");
TEXT_TABLE Cat_Recreation = NAV_GROUP_ALL("Recreation");
TEXT_TABLE Cat_Navigation = NAV_GROUP_ALL("Navigation");
TEXT_TABLE Cat_Supplies = NAV_GROUP_ALL("Supplies");
TEXT_TABLE Cat_Alerts = NAV_GROUP_ALL("Alerts");
TEXT_TABLE Cat_Geometry = NAV_GROUP_ALL("Geometry");
} // namespace navgrp
