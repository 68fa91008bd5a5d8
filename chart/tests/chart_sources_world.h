// Shared by the chart sources' tests: cards and internal flash under the
// test process's unit root, chart files of a chosen number of maps and
// languages, the scan and set-up run in the chart task (its recovery point),
// and the menu task's registry fed with what the chart sends it.
#pragma once

#include "chart/t_chart.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_readb.h"
#include "chart/tests/chart_cache_world.h"
#include "chart/u_chart_generic.h"
#include "chart_sdk/engine/ch2mpdir.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "nav/core/t_nav_menus.h"
#include "store/h_database.h"
#include "testing/t_chartgen.h"
#include "testing/t_lakecard.h"
#include "testing/t_proc.h"
#include "testing/t_menu_registry.h"
#include "testing/t_task_runner.h"
#include "ui/t_menu.h"
#include "ui/t_menu_private.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace chartw {

namespace vc = vt::chart;
constexpr TASK CHART_TASK = 13;
constexpr MBOX MENU_BOX = 15;

// One map per entry: fMinField and fMaxOvz come from the map's box and
// grid, which the engine reads.
inline std::vector<U8> chartWithMaps(int maps)
{
    vc::ChartLayout l;
    for (int i = 0; i < maps; ++i) {
        vc::MapHeader h;
        h.right = 65536;
        h.top = 65536;
        l.maps.push_back(h);
    }
    return vc::buildChart(l);
}

// A chart of one map with a language directory: the codes given, each
// language's texts a single record of id 9 reading the code. With
// brokenTexts the first language's texts lie beyond the file's end.
// The file head, a directory and one map of 65536 m square from the
// origin; records the chart holds besides follow.
inline void startOneMapChart(vc::Builder& b)
{
    b.fileHead();
    const U32 directory = b.mapDirectory({0});
    vc::MapHeader h;
    h.right = 65536;
    h.top = 65536;
    const U32 header = b.mapHeader(h);
    b.putU32(b.dataAddress(directory), header);
}

inline std::vector<U8> chartWithLanguages(const std::vector<std::string>& codes, bool brokenTexts = false)
{
    vc::Builder b;
    startOneMapChart(b);
    vc::Fields dir;
    for (const std::string& c : codes)
        dir.u8((U8)c[0]).u8((U8)c[1]).u8(0).u32(0);
    const U32 languages = b.record(CH2_RECORD_LANGUAGE_DIRECTORY, dir.bytes());
    b.link(vc::kEndOfChain);
    for (size_t i = 0; i < codes.size(); ++i) {
        b.putU32(b.dataAddress(languages) + 7 * (U32)i + 3, brokenTexts && i == 0 ? 0x00F00000 : b.size());
        vc::Fields t;
        t.u16(9).u16(9).u16(9).u16(2).u8((U8)codes[i][0]).u8((U8)codes[i][1]);
        b.record(CH2_RECORD_TEXT_RESOURCE, t.bytes());
        b.link(vc::kEndOfChain);
    }
    return b.bytes();
}

// A fresh store, cache and chart sources, and no media.
inline void freshSources()
{
    chartt::rootPath();
    H_DATABASE_vInit();
    U_CHART_CACHE_vInit();
    T_CHART_vResetSources();
}

// The root's cards and flash charts all gone, the cards' keys cleared.
inline void clearMedia()
{
    const std::string root = chartt::rootPath();
    for (const char* d : {"/mnt/mmc0", "/mnt/mmc1", "/usr/vondrel/ORVANE"})
        std::filesystem::remove_all(root + d);
    vt::makeDirs(root + "/mnt/mmc0");
    vt::makeDirs(root + "/mnt/mmc1");
    H_DATABASE_vDeleteEntry(FCID("CSD0"));
    H_DATABASE_vDeleteEntry(FCID("CSD1"));
}

inline void cardPresent(U32 slot, bool present)
{
    H_DATABASE_bUpdateValueBoolean(slot == 0 ? FCID("CSD0") : FCID("CSD1"), present ? TRUE : FALSE, P_NORMAL);
}

// The lake of "make run" (tools/run_lake.txt, around 50.680929 N,
// 1.052964 W) as a lake chart named `name`; `metric` marks its depths
// metric.
inline vt::lake::Card smallLake(const std::string& name = "LAKES", bool metric = false)
{
    vt::lake::Card c;
    std::string error;
    EXPECT_TRUE(vt::lake::parseCard(vt::readFile(vt::sourcePath("tools/run_lake.txt")), &c, &error)) << error;
    c.name = name;
    if (metric)
        c.features = {0, 0x7F73E4C3};
    return c;
}

inline void lakeFolder(U32 slot, const std::string& dir, const vt::lake::Card& card = smallLake())
{
    const std::string at = chartt::rootPath() + "/mnt/mmc" + std::to_string(slot) + "/" + dir;
    vt::makeDirs(at);
    std::string error;
    ASSERT_TRUE(vt::lake::writeCard(card, at, &error)) << error;
}

// A lake chart at the card root (its set-up naming the card), or none.
inline void lakeCard(U32 slot, bool present, const std::string& name = "LAKES")
{
    if (present)
        lakeFolder(slot, "", smallLake(name));
    else
        std::filesystem::remove(chartt::rootPath() + "/mnt/mmc" + std::to_string(slot) + "/Dorrim/setup.bin");
}

inline std::string cardChart(U32 slot, const std::string& name, const std::vector<U8>& bytes)
{
    return chartt::putFile("/mnt/mmc" + std::to_string(slot) + "/ORVANE/CHARTS/" + name, bytes);
}

inline std::string flashChart(const std::string& name, const std::vector<U8>& bytes)
{
    return chartt::putFile(std::string(CHART_SCAN_FLASH_FOLDER) + name, bytes);
}

// ---- The menu task's registry ----

inline void pump() { vt::menu::pump(MENU_BOX); }
using vt::menu::describe;
using vt::menu::text;

// An empty registry with the Chart tab; the menu task's key points here.
inline void freshRegistry()
{
    H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_BOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    while (MSGHEADER* p = L_MBOX_Receive(MENU_BOX))
        H_MEMORY_vDumpMail(p);
    T_MENU_vInstallRegistryHooks(nullptr);
    T_MENU_vInitRegistry();
    U_MENU_bRegisterTab(&Chart_Tab, CHART_TAB_PRIORITY, nullptr, M_BASIC);
    pump();
}

// The Chart tab's item with that title ("" when none).
inline std::string chartItem(const std::string& title)
{
    pump();
    for (const MENU_ITEM* p = t_menu::s_tMenu.aMainMenuTabs[CHART_TAB_PRIORITY].pFirstItem; p != nullptr;
         p = p->pNextMenu) {
        const std::string s = describe(p);
        if (s == title || s.rfind(title + " [", 0) == 0)
            return s;
    }
    return "";
}

// The items of the named sub-menu, in order.
inline std::vector<std::string> subMenuItems(const std::string& name)
{
    pump();
    std::vector<std::string> out;
    for (const t_menu::SUB_MENU& m : t_menu::s_tMenu.aSubMenus)
        if (m.pSubMenuName != nullptr && text(m.pSubMenuName) == name)
            for (const MENU_ITEM* p = m.pFirstItem; p != nullptr; p = p->pNextMenu)
                out.push_back(describe(p));
    return out;
}

// The scan in the chart task.
inline S32 scan(CHARTCONFIG2* list, MAPDIRECTORY2** dirs)
{
    S32 n = -1;
    vt::runInTask(CHART_TASK, [&] { n = T_CHART_READB_nInitCharts(list, dirs); });
    return n;
}

inline void reload()
{
    vt::runInTask(CHART_TASK, [] { T_CHART_vReloadCharts(FALSE); });
}

} // namespace chartw
