// The record of newest events: bounded, in order, the newest always kept.
#include "util/u_recent.h"

#include <gtest/gtest.h>

namespace {

TEST(RecentRecord, KeepsTheNewestInOrderWithinItsBound)
{
    std::vector<int> record;
    for (int i = 0; i < 3 * (int)U_RECENT_KEPT + 7; ++i) {
        U_RECENT_vAdd(record, i);
        ASSERT_LE(record.size(), U_RECENT_KEPT);
        ASSERT_EQ(record.back(), i);
    }
    for (size_t k = 1; k < record.size(); ++k)
        ASSERT_EQ(record[k], record[k - 1] + 1) << "no gap among the entries kept";
    EXPECT_GE(record.size(), U_RECENT_KEPT / 2);
}

} // namespace
