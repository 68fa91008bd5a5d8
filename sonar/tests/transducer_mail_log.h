// The mails of the sonar views and menus, written as text lines.
//
// The view task's key "TVUE" and the menu task's "TMNU" both name one fake
// mailbox, so the mails of the two tasks arrive in the order they were
// sent. Each mail becomes one line naming its command and every field the
// receiving task uses: texts by their English words, icons, draw callbacks
// and actions by name, limit and step rows unit by unit. The walker tests
// compare such lines with logs checked in beside them; the registration
// tests look for lines.
#pragma once

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "sonar/screens/s_transducer_icons.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "ui/t_info_bar.h"
#include "ui/u_view.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/screens/t_n_history_imaging.h"
#include "sonar/screens/t_n_history_screens.h"
#include "sonar/history/t_n_history_mss.h"
#include "sonar/ping/t_n_ping.h"
#include "store/h_database.h"
#include "ui/power_key_icons.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sonar_test {

// Sender and reader have to agree on this number: publishViewAndMenuTasks stores it under both
// task keys and drainLines empties it.
constexpr MBOX FAKE_TASKS_MAILBOX = 15;

// The static flag of an inline function is one object for the whole program, so test files that
// include this header share it and the store is set up on the first call. Later calls leave the
// store as it is, so entries written by one test are still there for the next until they are
// deleted.
inline void initStoreOnce()
{
    static bool bDone = false;
    if (!bDone) {
        H_DATABASE_vInit();
        bDone = true;
    }
}

// Both tasks' keys name the fake mailbox.
inline void publishViewAndMenuTasks()
{
    // The store has to exist before the loop below deletes and writes entries in it.
    initStoreOnce();
    for (FOURCHARID key : {FCID("TVUE"), FCID("TMNU")}) {
        // Deleting first drops whatever an earlier test left under the key, so the write does not
        // build on an old entry.
        H_DATABASE_vDeleteEntry(key);
        H_DATABASE_bUpdateEverythingU32(key, FAKE_TASKS_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    }
}

// Writes an entry that does not time out. This does not set up the store, so initStoreOnce or
// publishViewAndMenuTasks has to run first; the same goes for setBoolean and forget.
inline void setU32(FOURCHARID k, U32 v)
{
    H_DATABASE_bUpdateEverythingU32(k, v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

inline void setBoolean(FOURCHARID k, BOOLEAN b)
{
    H_DATABASE_bUpdateEverythingBoolean(k, b, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Leaves the key without an entry, which is a different state from an entry holding 0 or FALSE.
inline void forget(FOURCHARID k) { H_DATABASE_vDeleteEntry(k); }

// A network client takes the Flankview source from this unit, or none does.
inline void setFlankviewClient(BOOLEAN bClient)
{
    // The two branches are not mirror images: TRUE adds one fixed node, while FALSE removes all
    // client nodes of the source, including ones added by other means.
    if (bClient)
        U_PING_vAddClientNode(&sonarSourcesArray[SONAR_SOURCE_FV], 0xC0000202);
    else
        U_PING_vAllDeleteClientNodes(&sonarSourcesArray[SONAR_SOURCE_FV]);
}

// The keys the history and ping tasks keep, and the ones the menus write.
inline void forgetHistoryKeys()
{
    // The task keys "TVUE" and "TMNU" are not in this list, so the fake mailbox stays published
    // after the call.
    for (FOURCHARID k : {FCID("YST1"), FCID("YST2"), FCID("YST3"), FCID("YST4"), FCID("SSTS"), FCID("SSTD"),
                         FCID("SMSU"), FCID("YBMT"), FCID("ELPM"), FCID("CSFL"), FCID("YJIG"), FCID("PPIZ")})
        forget(k);
}

// Turns a number back into its four characters, lowest byte first: 0x45555654 holds 0x54, 0x56,
// 0x55, 0x45 from the bottom up and gives "TVUE". An empty result means the number is not such a
// key, and the callers then print it in decimal.
inline std::string fcc(U32 u32)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = (char)((u32 >> (8 * i)) & 0xFF);
        // One byte outside A-Z and 0-9 rejects the whole number, lower case included. A small
        // number such as 5 already fails here on its lowest byte.
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return "";
        s += c;
    }
    return s;
}

// Zero stands for no key and prints as "-"; a number that fcc cannot spell prints in decimal, so
// it still shows in the line.
inline std::string key(FOURCHARID k)
{
    if (k == 0)
        return "-";
    const std::string s = fcc(k);
    return s.empty() ? std::to_string(k) : s;
}

// A missing table gives a bare "-", while a present text is put in quotes, so an empty text shows
// as "" and the two cannot be confused.
inline std::string text(const TEXT_TABLE* p) { return p == nullptr ? "-" : std::string("\"") + (*p)[0] + "\""; }

// A null list gives "-" and a list with n = 0 gives "[]". A null entry inside the list prints as
// "-" and keeps its position. The list must have at least n entries.
inline std::string texts(const TEXT_TABLE* const* pp, U32 n)
{
    if (pp == nullptr)
        return "-";
    std::string s = "[";
    for (U32 i = 0; i < n; ++i)
        s += (i ? ", " : "") + text(pp[i]);
    return s + "]";
}

inline std::string pane(SPLIT_WINDOW_TYPE e)
{
    switch (e) {
    case SPLIT_FULL_WINDOW:
        return "full";
    case SPLIT_LEFT_WINDOW:
        return "left";
    case SPLIT_RIGHT_WINDOW:
        return "right";
    case SPLIT_QUICK_WINDOW:
        return "quick";
    default:
        return std::to_string((int)e);
    }
}

// Icons are recognised by address, not by their picture. An icon that is not in the table prints
// as "unknown-icon", and two such icons look the same in a log, so a newly used icon needs a row
// here.
inline std::string icon(const ICON* p)
{
    static const std::pair<const ICON*, const char*> known[] = {
        {&SonarTab_icon, "SonarTab_icon"},
        {&CSpd_icon, "CSpd_icon"},
        {&Sens_icon, "Sens_icon"},
        {&Bottomlock_icon, "Bottomlock_icon"},
        {&UpDepthRange_icon, "UpDepthRange_icon"},
        {&LDepRange_icon, "LDepRange_icon"},
        {&Off_icon, "Off_icon"},
        {&LRMSfish_icon, "LRMSfish_icon"},
        {&LRMfish_icon, "LRMfish_icon"},
        {&LRfish_icon, "LRfish_icon"},
        {&quad_layout_icon, "quad_layout_icon"},
        {&side_view, "side_view"},
        {&sonarcolorpalette_icon, "sonarcolorpalette_icon"},
        {&n360Speed_icon, "n360Speed_icon"},
        {&Display_icon, "Display_icon"},
        {&Enhance_icon, "Enhance_icon"},
    };
    if (p == nullptr)
        return "-";
    for (const auto& k : known)
        if (k.first == p)
            return k.second;
    return "unknown-icon";
}

// Looks the callback up by its address, as icon does. A callback without a row prints as
// "unknown-draw", so swapping one unlisted callback for another would not change the line.
inline std::string draw(DRAW_FUNCTION* pfn)
{
    static const std::pair<DRAW_FUNCTION*, const char*> known[] = {
        {T_INFO_vDrawInfoLayer_Instrumentation_SonarView, "T_INFO_vDrawInfoLayer_Instrumentation_SonarView"},
        {T_N_HISTORY_vDrawFullScreenSonar, "T_N_HISTORY_vDrawFullScreenSonar"},
        {T_N_HISTORY_vDrawZoomSonar, "T_N_HISTORY_vDrawZoomSonar"},
        {T_N_HISTORY_vDrawKeelview, "T_N_HISTORY_vDrawKeelview"},
        {T_N_HISTORY_vDrawKeelviewSplit, "T_N_HISTORY_vDrawKeelviewSplit"},
        {T_N_HISTORY_vDrawKeelviewSonarSplit, "T_N_HISTORY_vDrawKeelviewSonarSplit"},
        {T_N_HISTORY_vDrawVerticalScrollView, "T_N_HISTORY_vDrawVerticalScrollView"},
        {T_N_HISTORY_vDrawDownAndSidebeamView, "T_N_HISTORY_vDrawDownAndSidebeamView"},
        {T_N_HISTORY_vDrawDualBeamView, "T_N_HISTORY_vDrawDualBeamView"},
        {T_N_HISTORY_vDrawSonarSplit, "T_N_HISTORY_vDrawSonarSplit"},
        {T_N_HISTORY_vDrawPPIDisplay, "T_N_HISTORY_vDrawPPIDisplay"},
    };
    for (const auto& k : known)
        if (k.first == pfn)
            return k.second;
    // Null can be tested after the search because no row of the table holds a null pointer.
    return pfn == nullptr ? "-" : "unknown-draw";
}

// Same lookup as draw, for the functions that menu items and sub menus run; an unlisted one prints
// as "unknown-action".
inline std::string action(MENU_ACTION_FUNC* pfn)
{
    static const std::pair<MENU_ACTION_FUNC*, const char*> known[] = {
        {T_N_HISTORY_vCreateFvEnhanceDialog, "T_N_HISTORY_vCreateFvEnhanceDialog"},
        {T_N_HISTORY_vCreateKvEnhanceDialog, "T_N_HISTORY_vCreateKvEnhanceDialog"},
        {T_N_HISTORY_vCreateSweepEnhanceDialog, "T_N_HISTORY_vCreateSweepEnhanceDialog"},
        {T_N_HISTORY_vSetHeadingOffsetStartArea, "T_N_HISTORY_vSetHeadingOffsetStartArea"},
        {T_N_HISTORY_vDeployAction, "T_N_HISTORY_vDeployAction"},
        {T_N_HISTORY_vRetractAction, "T_N_HISTORY_vRetractAction"},
    };
    for (const auto& k : known)
        if (k.first == pfn)
            return k.second;
    return pfn == nullptr ? "-" : "unknown-action";
}

// The short names keep limit and step rows readable; a unit without a case prints its number, as
// in "unit12", so different units stay apart.
inline std::string unit(UNIT_TYPE u)
{
    switch (u) {
    case U_NONE:
        return "none";
    case U_FEET:
        return "ft";
    case U_METRES:
        return "m";
    case U_FATHOMS:
        return "fa";
    case U_KNOTS:
        return "kn";
    case U_MPH:
        return "mph";
    case U_KPH:
        return "kph";
    default:
        return "unit" + std::to_string((int)u);
    }
}

inline std::string number(float f)
{
    // %g keeps six significant digits and drops trailing zeros: 10.0 gives "10", 0.5 gives "0.5"
    // and 1234567 gives "1.23457e+06". Values that differ beyond the sixth digit therefore print
    // alike.
    char ac[32];
    snprintf(ac, sizeof ac, "%g", (double)f);
    return ac;
}

// Rows up to and including the U_NONE row that ends a limits list.
inline std::string limits(const MENU_LIMITS* p)
{
    if (p == nullptr)
        return "-";
    std::string s = "[";
    // Eight rows is the upper bound when no U_NONE row turns up earlier; rows after the eighth are
    // not printed.
    for (int i = 0; i < 8; ++i) {
        // A row reads unit, minimum..maximum/increment: feet from 10 to 100 in steps of 5 gives
        // "ft 10..100/5".
        s += (i ? ", " : "") + unit(p[i].Units) + " " + number(p[i].fMinimum) + ".." + number(p[i].fMaximum) + "/" +
             number(p[i].fIncrement);
        // Tested after the row is printed, so the numbers of the U_NONE row appear too. A list
        // made of that row alone still gives one entry, such as "[none 0..10/1]".
        if (p[i].Units == U_NONE)
            break;
    }
    return s + "]";
}

// As many rows as the limits list has.
inline std::string levels(const MENU_STEP_LEVELS* p, const MENU_LIMITS* pLimits)
{
    if (p == nullptr)
        return "-";
    std::string s = "[";
    for (int i = 0; i < 8; ++i) {
        s += (i ? ", " : "") + unit(p[i].Units) + " " + number(p[i].fStep1) + "/" + number(p[i].fStep2);
        // The end is read from the limits list, not from the units of the step rows. Limits of
        // feet, metres and none make three step rows, so the step list must be at least as long as
        // the limits list. Without limits one row is printed.
        if (pLimits == nullptr || pLimits[i].Units == U_NONE)
            break;
    }
    return s + "]";
}

// Prints each selection value as four characters where fcc can spell it and in decimal otherwise.
// Unlike in key, 0 prints as "0", because here it is a value and not a missing key.
inline std::string values(const U32* p, U32 n)
{
    if (p == nullptr)
        return "-";
    std::string s = "[";
    for (U32 i = 0; i < n; ++i) {
        const std::string f = fcc(p[i]);
        s += (i ? ", " : "") + (f.empty() ? std::to_string(p[i]) : f);
    }
    return s + "]";
}

inline std::string place(const TEXT_TABLE* pTab, const TEXT_TABLE* pSub, LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    // Menus know a tab by its table, not its text: an item under a "Setup"
    // of its own would never show in the menu task's Setup tab.
    if (pTab != nullptr)
        return "tab " + text(pTab) +
               (text(pTab) == "\"Setup\"" && pTab != T_MENU_pSetupTabName ? " (not the menu task's table)" : "");
    // Reached when there is no tab. If a mail carries both a tab and a sub menu, the tab decides
    // and the sub menu does not show in the line.
    if (pSub != nullptr)
        return "sub " + text(pSub);
    // With neither table set, the item belongs to a hot menu, named by view and pane, for example
    // "hot 3/left".
    return "hot " + std::to_string(view) + "/" + pane(split);
}

// The control type decides which member of the parameters is read, so a new control type needs its
// own case before its fields can show in a log.
inline std::string control(const MENU_DESCRIPTOR& d)
{
    const CONTROL_PARAMETERS& p = d.parameters;
    switch (d.control) {
    case M_SLIDER:
    case M_SLIDER_VARIABLE_STEP:
    case M_SLIDER_IMMEDIATE: {
        const M_SLIDER_PARAMETERS& s = p.slider;
        std::string out = d.control == M_SLIDER             ? "slider"
                          : d.control == M_SLIDER_IMMEDIATE ? "slider_now"
                                                            : "var_slider";
        out += " key=" + key(s.FourCharId) + " limits=" + limits(s.pLimits);
        // Step levels are printed for the variable step slider alone; they are passed along with
        // the limits because levels takes its row count from them.
        if (d.control == M_SLIDER_VARIABLE_STEP)
            out += " levels=" + levels(s.pLevels, s.pLimits);
        return out + " left=" + text(s.pCtrlTextLeft) + " right=" + text(s.pCtrlTextRight) +
               " suffix=" + text(s.valueStrSuffix);
    }
    case M_PROGRESS_BAR: {
        const M_PROGRESS_BAR_PARAMETERS& b = p.progressBar;
        return "progress_bar key=" + key(b.FourCharId) + " limits=" + limits(b.pLimits) + " left=" +
               text(b.pCtrlTextLeft) + " right=" + text(b.pCtrlTextRight) + " suffix=" + text(b.valueStrSuffix);
    }
    case M_SELECTION_BOX: {
        const M_SELECTION_BOX_PARAMETERS& b = p.selectionBox;
        std::string choices;
        // Icons take precedence: when an icon list is present, the text list is not printed. The
        // icons or texts and the values share numberSelections as their count, so each list
        // present must have that many entries.
        if (b.pSelectionIcons != nullptr) {
            choices = "[";
            for (U32 i = 0; i < b.numberSelections; ++i)
                choices += (i ? ", " : "") + icon(b.pSelectionIcons[i]);
            choices += "]";
        } else {
            choices = texts(b.pSelectionList, b.numberSelections);
        }
        return "selector key=" + key(b.FourCharId) + " choices=" + choices +
               " values=" + values(b.pSelectionValueArray, b.numberSelections);
    }
    // Both kinds use the same parameters; the word at the front of the text is what tells them
    // apart.
    case M_ACTION:
    case M_ACTION_HOT:
        return std::string(d.control == M_ACTION ? "action" : "action_now") + " fn=" + action(p.action.pt2Function) +
               " confirm=" + std::to_string(p.action.confirm);
    case M_SUB_MENU:
    case M_SUB_MENU_HOT: {
        // The choices and the names they open are printed as two lists of the same length, so
        // entries pair up by position. Of the icons the line tells just whether there is a list,
        // so a changed icon does not show.
        const M_SUB_MENU_PARAMETERS& m = p.subMenu;
        return "sub_menu choices=" + texts(m.pSubMenuChoices, m.numberChoices) +
               " opens=" + texts(m.pSubMenuNames, m.numberChoices) + " icons=" + (m.pSubMenuIcons ? "yes" : "-") +
               " fn=" + action(m.pt2Function);
    }
    default:
        // The parameters are left unread here, as nothing tells which member would apply.
        return "control" + std::to_string((int)d.control);
    }
}

// One mail as a line.
inline std::string line(const GENERIC_MESSAGE* pMsg)
{
    // The command tells which message type the mail really is, so it is read through the generic
    // header before any cast. Each case may cast to its own type alone.
    switch (pMsg->Cmd) {
    case CMD_ID_REGISTER_LAYER: {
        const auto* m = reinterpret_cast<const MSG_REGISTER_LAYER*>(pMsg);
        // Sixteen bytes hold "0x", the eight hex digits of a 32-bit value and the closing zero.
        char acUser[16];
        snprintf(acUser, sizeof acUser, "0x%X", m->user);
        return "view +layer " + std::to_string(m->layer) + "/" + pane(m->eLocation) +
               " used_by=" + std::to_string(m->where_used) + " draw=" + draw(m->pDrawFunction) +
               " key=" + key(m->fcidDisplayFlag) + " split_key=" + key(m->fcidSplitControl) +
               " shown=" + std::to_string(m->bDisplay) + " user=" + acUser + " captions=" +
               text(m->pPlaybackString) + "/" + text(m->pSimString) + "/" + text(m->pPOSString);
    }
    // Prints layer and pane in the same form as the +layer line, so a test can match a removal
    // with its registration.
    case CMD_ID_UNREGISTER_LAYER: {
        const auto* m = reinterpret_cast<const MSG_UNREGISTER_LAYER*>(pMsg);
        return "view -layer " + std::to_string(m->layer) + "/" + pane(m->eLocation);
    }
    case CMD_ID_REGISTER_MENU_TAB: {
        const auto* m = reinterpret_cast<const MSG_ADD_MENU_TAB*>(pMsg);
        return "menu +tab " + text(m->pTabName) + " slot=" + std::to_string(m->priority) + " icon=" +
               icon(m->pTabIcon) + " level=" + std::to_string(m->menuUserLevel);
    }
    case CMD_ID_UNREGISTER_MENU_TAB: {
        const auto* m = reinterpret_cast<const MSG_REMOVE_TAB*>(pMsg);
        return "menu -tab " + text(m->pTabName);
    }
    // View and pane are written as place writes them after "hot", so "+hot_menu 3/left" and an
    // item at "hot 3/left" belong together.
    case CMD_ID_REGISTER_HOT_MENU: {
        const auto* m = reinterpret_cast<const MSG_ADD_HOT_MENU*>(pMsg);
        return "menu +hot_menu " + std::to_string(m->view) + "/" + pane(m->type);
    }
    // The place and the name come first, then the descriptor's settings, and the text from control
    // ends the line.
    case CMD_ID_REGISTER_MENU_ITEM: {
        const auto* m = reinterpret_cast<const MSG_ADD_MENU_ITEM*>(pMsg);
        const MENU_DESCRIPTOR& d = m->descriptor;
        return "menu +item " + place(m->pTabName, m->pSubMenuName, m->view, m->splitType) + " " + text(d.pMenuName) +
               " prio=" + std::to_string(d.menuPriority) + " level=" + std::to_string(d.menuUserLevel) +
               " icon=" + icon(m->pMenuIcon) + " " + control(d);
    }
    // Up to the name this matches the +item line except for the sign, so the same place and name
    // text finds both the adding and the removal of an item.
    case CMD_ID_UNREGISTER_MENU_ITEM: {
        const auto* m = reinterpret_cast<const MSG_REMOVE_MENU*>(pMsg);
        return "menu -item " + place(m->pTabName, m->pSubMenuName, m->view, m->splitType) + " " + text(m->pMenuName);
    }
    // A mail with another command still gets a line, so an unexpected one shows up in a comparison
    // instead of vanishing.
    default:
        return "mail cmd=" + std::to_string((int)pMsg->Cmd);
    }
}

// Every mail waiting in the fake mailbox, oldest first, as lines; the mails
// are freed.
inline std::vector<std::string> drainLines()
{
    std::vector<std::string> out;
    // Runs until the mailbox has no mail left. A call just before the step under test therefore
    // discards earlier mails, and its lines can be ignored.
    while (MSGHEADER* pHeader = L_MBOX_Receive(FAKE_TASKS_MAILBOX)) {
        // The line has to be built before the mail is freed below. It is a string of its own, so
        // it stays valid afterwards.
        out.push_back(line(reinterpret_cast<const GENERIC_MESSAGE*>(pHeader)));
        H_MEMORY_vDumpMail(pHeader);
    }
    return out;
}

// A plain, case-sensitive substring search: "prio=1" is also found in a line with "prio=10", so a
// part may need the following space or field to be exact.
inline bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The lines that hold every one of the parts.
inline std::vector<std::string> linesWith(const std::vector<std::string>& lines,
                                          std::initializer_list<std::string> parts)
{
    // Matches keep the order of the input, and so the order in which the mails were sent. With no
    // parts given, all_of is true for each line and the whole list comes back.
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return contains(l, p); }))
            out.push_back(l);
    }
    return out;
}

} // namespace sonar_test
