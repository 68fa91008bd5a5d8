// The group manager's screen texts, one table per text (every language
// shows the English text until the translations come).
#pragma once

#include "store/lang.h"

// The text of the current language ("" for a missing one).
const char* T_NAV_GROUP_pcText(const TEXT_TABLE& table);

// The texts are named as in the UI text list, with the manager's prefix.
namespace navgrp {
// Gives other sources access to the text tables without copying them: extern only declares, and
// the storage sits in the .cpp. A new text needs a line here and a definition under the same name
// there; with the declaration alone, code that uses it compiles but does not link. Pass a table to
// T_NAV_GROUP_pcText rather than indexing it, so that the language choice and the null check stay
// in one place.
extern TEXT_TABLE New;
extern TEXT_TABLE New_Group;
extern TEXT_TABLE New_Waypoint;
extern TEXT_TABLE New_Route;
extern TEXT_TABLE New_Rumbrel;
extern TEXT_TABLE Select_Multiple;
// The capital letter matters: delete in lower case is a C++ keyword, as are new and export.
extern TEXT_TABLE Delete;
extern TEXT_TABLE Export;
extern TEXT_TABLE Duplicate;
extern TEXT_TABLE Move;
extern TEXT_TABLE Show;
extern TEXT_TABLE Hide;
extern TEXT_TABLE Export_To_Stevrin;
extern TEXT_TABLE Search_By;
// Short, general names such as Name, Date and Icon can clash with other declarations, so write
// them with navgrp:: in front instead of opening the namespace.
extern TEXT_TABLE Name;
extern TEXT_TABLE Distance;
extern TEXT_TABLE Date;
extern TEXT_TABLE Icon;
extern TEXT_TABLE Icon_Category;
extern TEXT_TABLE Select_All;
extern TEXT_TABLE Set_As_Default;
extern TEXT_TABLE BackTrack;
extern TEXT_TABLE Stop_Recording_Rumbrel;
extern TEXT_TABLE Open;
extern TEXT_TABLE Add_Remove;
extern TEXT_TABLE Edit;
extern TEXT_TABLE Selected;
extern TEXT_TABLE All_Instances;
extern TEXT_TABLE Save_As;
extern TEXT_TABLE Cursor_To;
extern TEXT_TABLE Go_To;
extern TEXT_TABLE Target;
extern TEXT_TABLE Grid;
extern TEXT_TABLE Reorder;
extern TEXT_TABLE Travel;
extern TEXT_TABLE Forward;
extern TEXT_TABLE Reverse_;
extern TEXT_TABLE Info;
extern TEXT_TABLE Nav_To_Rumbrel_Start;
extern TEXT_TABLE Nav_To_Rumbrel_End;
extern TEXT_TABLE Jump_To;
extern TEXT_TABLE Select;
extern TEXT_TABLE Deselect;
extern TEXT_TABLE Exit_and_Discard;
extern TEXT_TABLE Delete_Waypoint;
extern TEXT_TABLE Delete_Route;
extern TEXT_TABLE Delete_Track;
extern TEXT_TABLE Delete_Rumbrel;
extern TEXT_TABLE Are_you_sure_to_delete;
extern TEXT_TABLE Cannot_delete_used_waypoint;
extern TEXT_TABLE Waypoint;
extern TEXT_TABLE Route;
extern TEXT_TABLE Track;
extern TEXT_TABLE Rumbrel_;
extern TEXT_TABLE Added_To_Group;
extern TEXT_TABLE Already_In_Group;
extern TEXT_TABLE Added_To_Route;
extern TEXT_TABLE last_added_select_different;
extern TEXT_TABLE Edit_Canceled_By_Nav;
extern TEXT_TABLE Route_Edit_Recoder_Note;
extern TEXT_TABLE Edit_Route;
extern TEXT_TABLE Then_select;
extern TEXT_TABLE Save;
extern TEXT_TABLE Options_;
extern TEXT_TABLE Waypoints_Routes_Tracks;
extern TEXT_TABLE Empty_Group;
extern TEXT_TABLE Empty_Route;
extern TEXT_TABLE A_To_Z;
extern TEXT_TABLE Z_To_A;
extern TEXT_TABLE Newest;
extern TEXT_TABLE Oldest;
// An unfinished phrase that needs an action after it; it does not stand alone on a screen.
extern TEXT_TABLE Select_An_Item_To;
extern TEXT_TABLE View_Information;
extern TEXT_TABLE Created;
extern TEXT_TABLE Long_;
extern TEXT_TABLE Lat_;
extern TEXT_TABLE Icon_Cat;
// Holds "All", the entry beside the single icon categories that follow.
extern TEXT_TABLE Cat_All;
extern TEXT_TABLE Cat_Environment;
extern TEXT_TABLE Cat_Fish;
extern TEXT_TABLE Cat_Recreation;
extern TEXT_TABLE Cat_Navigation;
extern TEXT_TABLE Cat_Supplies;
extern TEXT_TABLE Cat_Alerts;
extern TEXT_TABLE Cat_Geometry;
} // namespace navgrp
