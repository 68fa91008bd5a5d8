// A port-services medium written by the fixture writer, read through the
// chart readers over memory.
#pragma once

#include "chart_sdk/port_services/bp_table.h"
#include "testing/t_chart_memory.h"
#include "testing/t_portdata.h"

#include <gtest/gtest.h>
#include <vector>

namespace bptest {

namespace pd = vt::portdata;
namespace vc = vt::chart;

class PortMedium : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc::installMemoryReaders();
        vc::clearImages();
    }
    void TearDown() override { vc::clearImages(); }

    // Adds the medium and reads its table as the chart set-up does.
    ERRORCODE open(const std::vector<U8>& bytes, UCHAR form = 3, UINT32 address = 0)
    {
        id = vc::addImage(bytes);
        bp_ResetBPTable(&t);
        bp_SetBluePagesStatus(&t, form, address);
        ERRORCODE e = 0;
        auto run = [&] { e = bp_ReadBPTableAddr(&t, id); };
        EXPECT_TRUE(vc::completes(run));
        return e;
    }
    ERRORCODE open(const pd::Medium& m, pd::Form form = pd::Form::Separate)
    {
        const UCHAR f = form == pd::Form::Own ? 1 : form == pd::Form::InsideChart ? 2 : 3;
        const UINT32 a = form == pd::Form::InsideChart ? pd::kInsideChartTable : 0;
        return open(pd::write(m, form), f, a);
    }

    // Runs fn; a read that jumped fails the test.
    template <class F>
    void reads(F fn)
    {
        ASSERT_TRUE(vc::completes(fn)) << "a read left the medium";
    }

    static std::vector<SINT> codes(const SINT* list) { return {list + 1, list + 1 + list[0]}; }

    BPTABLE t = {};
    SINT id = -1;
};

// Sites named and placed as given, all ports without main port.
inline pd::Medium sitesNamed(std::initializer_list<const char*> names)
{
    pd::Medium m;
    S32 x = 1000;
    for (const char* n : names) {
        m.sites.push_back({n, x, 5000000});
        x += 1000;
    }
    return m;
}

} // namespace bptest
