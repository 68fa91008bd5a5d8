// A port-services table for tests of what reads sites: the sites written as
// a separate port-services file on the card and read through the block
// cache in the chart task, as the chart set-up reads one.
#pragma once

#include "chart/t_chart.h"
#include "chart/tests/chart_cache_world.h"
#include "chart_sdk/port_services/bp_table.h"
#include "testing/t_portdata.h"
#include "testing/t_task_runner.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace chartt {

// Site number n (from 1) of kind q at p, named.
inline vt::portdata::Site site(SITE_QUALIFIER q, POINT p, const std::string& name)
{
    return {name, p.x, p.y, q};
}

// Writes the file (unit path under the card's chart folder), opens it in
// the cache and reads its table into *t with the English texts; the chart
// id, -1 on failure (the test has failed then).
inline SINT openPortTable(const std::string& name, const vt::portdata::Medium& m, BPTABLE* t)
{
    const std::string unitPath = "/mnt/mmc0/ORVANE/CHARTS/" + name;
    putFile(unitPath, vt::portdata::write(m, vt::portdata::Form::Separate));
    const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, unitPath.c_str(), CHART_FILETYPE_BP2);
    EXPECT_NE(id, U_CHART_CACHE_NO_FILE) << name;
    if (id == U_CHART_CACHE_NO_FILE)
        return -1;
    ERRORCODE e = 0;
    bool bRead = false;
    vt::runInTask(13, [&] {
        bRead = T_CHART_bPortReads([&] {
            bp_ResetBPTable(t);
            bp_SetBluePagesStatus(t, 3, 0);
            e = bp_ReadBPTableAddr(t, (SINT)id);
            if (e == BP_OK)
                (void)bp_SetLanguage(t, 1); // the texts, as the set-up selects them
        });
    });
    EXPECT_TRUE(bRead) << name;
    EXPECT_EQ(e, BP_OK) << name;
    return e == BP_OK ? (SINT)id : -1;
}

inline SINT openPortTable(const std::string& name, const std::vector<vt::portdata::Site>& sites, BPTABLE* t)
{
    vt::portdata::Medium m;
    m.sites = sites;
    return openPortTable(name, m, t);
}

// A table of the sites with what the services text (vondrel-portdata's
// directives: station items, serve lines) gives them.
inline SINT openStationTable(const std::string& name, const std::vector<vt::portdata::Site>& sites,
                             const std::string& services, BPTABLE* t)
{
    vt::portdata::Medium m;
    m.sites = sites;
    std::string error;
    EXPECT_TRUE(vt::portdata::parseServices(services, &m, &error)) << error;
    return openPortTable(name, m, t);
}

} // namespace chartt
