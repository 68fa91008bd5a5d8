// A lake-chart heap and a card folder per test: the card is written under
// the process's unit root and named by its unit path ("/tmp/lakeN/"), which
// the card-file layer resolves under that root.
#pragma once

#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_test_reset.h"

#include "testing/t_lakecard.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

struct LakeCardTest : testing::Test {
    std::vector<U8> heapBlock = std::vector<U8>(4u << 20);
    std::string card; // unit path of the card, ending in '/'

    void SetUp() override
    {
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        card = freshCard();
    }
    void TearDown() override { ClTestReset(); }

    // A card folder no test of any process has used.
    static std::string freshCard()
    {
        static int counter;
        return "/tmp/lake" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "/";
    }
    std::string host(const std::string& unitPath) const { return vt::processRoot().at(unitPath); }
    // The Dorrim folder's file, on the host.
    std::string file(const std::string& name) const { return host(card) + "Dorrim/" + name; }
    void write(const vt::lake::Card& c)
    {
        std::string error;
        ASSERT_TRUE(vt::lake::writeCard(c, host(card), &error)) << error;
    }
    static vt::lake::Card basicCard()
    {
        vt::lake::Card c;
        c.zone = 15;
        c.grids = {
            {10, 400000, 5000000, 420000, 5020000, 5000, 5000, 4, 4, 10.0, true},
            {11, 400000, 5000000, 420000, 5020000, 1000, 1000, 20, 20, 2.0, true},
        };
        return c;
    }
    U32 unitsInUse() const { return ClHeapFigures().unNumAllocUnits; }
};
