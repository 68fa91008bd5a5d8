// The AIS target pool: MMSI order, merges by field group, removal, the
// size limit and the NMEA task's accessors.
#include "nmea/ais/ais_manager.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nmea/ais/tests/ais_test_payload.h"

#include "kernel/l_mutex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using ais_manager::AISManager;
using namespace aistest;

namespace {

// Fixture that feeds sentences straight to the decoder, without ais_MsgCheck, into a pool of its
// own. The manager is a member because it holds the fragments of a multi-part message from one
// call to the next; the pool is initialised before each test, so a test starts with no targets.
// Tests then read the pool's array directly to see order, times and alarm flags.
class AisPool : public ::testing::Test {
protected:
    void SetUp() override { ais_InitStruct(&pool); }

    // The receive time is the caller's, which lets a test tell from ReceiveLastTime which sentence
    // touched an entry last. The two counters are only there for the call to fill.
    ERRORCODE hear(const std::string& sentence, UT_TIMEOFS now)
    {
        U32 count = 0;
        U32 number = 0;
        return ais_manager::DecodeVDM(manager, &pool, &count, &number, sentence.c_str(), &now);
    }
    // Sends a static report as two fragments cut after 40 characters. The first carries no fill
    // bits, as its characters are all full; the fill belongs to the last one. Only the second call
    // can change the pool, so its result is the one returned.
    ERRORCODE hearType5(U32 mmsi, UT_TIMEOFS now)
    {
        U32 fill = 0;
        const std::string text = type5(mmsi, "NORDSTERN").armour(&fill);
        EXPECT_EQ(hear(vdm(2, 1, "7", "B", text.substr(0, 40), "0"), now), AIS_OK);
        return hear(vdm(2, 2, "7", "B", text.substr(40), std::to_string(fill)), now);
    }
    std::vector<U32> mmsis(void) const
    {
        std::vector<U32> v;
        for (U32 i = 0; i < pool.NumOfTargets; ++i)
            v.push_back(pool.TargetStruct[i].aisInfo.MMSI);
        return v;
    }

    AISPOOL pool;
    AISManager manager;
};

TEST_F(AisPool, TargetsSitInMmsiOrderAndAnMmsiHeardAgainMerges)
{
    // The last slot is looked at before anything is heard, so the defaults must have been set
    // through to the end of the array.
    const ais_DeviceInfo& empty = pool.TargetStruct[AIS_MAX_TARGETS - 1];
    EXPECT_EQ(empty.aisInfo.NavStatus, NAV_STATUS_NOT_DEFINED);
    EXPECT_EQ(empty.aisInfo.PosAccuracy, LOWER_TEN_METERS);

    EXPECT_EQ(hear(single(classA(300)), 10), AIS_OK);
    EXPECT_EQ(hear(single(classA(100)), 11), AIS_OK);
    EXPECT_EQ(hear(single(classA(200)), 12), AIS_OK);
    EXPECT_EQ(hear(single(classA(999999999)), 13), AIS_OK);
    EXPECT_EQ(hear(single(classA(200)), 20), AIS_OK);
    EXPECT_EQ(mmsis(), (std::vector<U32>{100, 200, 300, 999999999}));
    // The times show that entries moved whole: 100 arrived second but sits first with its time 11,
    // while 300 was pushed from slot 0 to slot 2 and still has 10.
    EXPECT_EQ(pool.TargetStruct[0].ReceiveLastTime, 11);
    EXPECT_EQ(pool.TargetStruct[1].ReceiveLastTime, 20) << "the merge takes the new time";
    EXPECT_EQ(pool.TargetStruct[2].ReceiveLastTime, 10);
}

TEST_F(AisPool, AMergeChangesOnlyTheFieldGroupsOfItsMessageType)
{
    ASSERT_EQ(hear(single(classA(366555000)), 1), AIS_OK);
    // Set by hand, as nothing in this test raises an alarm, so that the merge has a flag it could
    // wrongly clear.
    pool.TargetStruct[0].bAisAlarmActive = TRUE;
    // A copy, because the merge writes into the entry itself. The reference t below, in contrast,
    // follows the later merges.
    const aisTargetINFO first = pool.TargetStruct[0].aisInfo;
    ASSERT_EQ(hearType5(366555000, 2), AIS_OK);
    ASSERT_EQ(pool.NumOfTargets, 1u);
    const aisTargetINFO& t = pool.TargetStruct[0].aisInfo;
    EXPECT_DOUBLE_EQ(t.Sog, first.Sog);
    EXPECT_DOUBLE_EQ(t.Latitude, first.Latitude);
    EXPECT_DOUBLE_EQ(t.Cog, first.Cog);
    EXPECT_EQ(t.LastMsg, 5u);
    EXPECT_STREQ((const char*)t.Name, "NORDSTERN");
    EXPECT_STREQ((const char*)t.Destination, "HAMBURG");
    EXPECT_EQ(t.ShipType, 70u);
    EXPECT_EQ(t.IMO, 9074729u);
    EXPECT_EQ(t.Eta.Date, 140300u);
    // The first four flags come from the position report and the others from the static report;
    // both sets must stand after the merge.
    for (enValFlagIndex e : {SOG_FLAG_INDEX, COG_FLAG_INDEX, SHIPPOS_FLAG_INDEX, TRUEHEAD_FLAG_INDEX, NAME_FLAG_INDEX,
                             SHIPTYPE_FLAG_INDEX, SHIPDIM_FLAG_INDEX, IMO_FLAG_INDEX, ETA_FLAG_INDEX,
                             DEST_FLAG_INDEX, CALLSIGN_FLAG_INDEX, DRAUGHT_FLAG_INDEX})
        EXPECT_TRUE(t.validityFlag[e]) << e;
    EXPECT_TRUE(pool.TargetStruct[0].bAisAlarmActive) << "a merge leaves the alarm flags";

    // A later report without a course clears the course's flag only; the
    // old course stays behind it.
    const aisTargetINFO before = t;
    // Overwrites 12 bits from bit 116 with 3600, the course value for "not available", and 10 bits
    // from bit 50 with 200, a speed in tenths of a knot, hence 20.0. The changed speed proves that
    // the report was merged at all.
    ASSERT_EQ(hear(single(classA(366555000).set(116, 12, 3600).set(50, 10, 200)), 3), AIS_OK);
    EXPECT_FALSE(t.validityFlag[COG_FLAG_INDEX]);
    EXPECT_DOUBLE_EQ(t.Cog, before.Cog);
    EXPECT_DOUBLE_EQ(t.Sog, 20.0);
    for (int e = 0; e < LAST_VALFLAG_INDEX; ++e) {
        if (e != COG_FLAG_INDEX) {
            EXPECT_EQ(t.validityFlag[e], before.validityFlag[e]) << e;
        }
    }
    EXPECT_EQ(pool.TargetStruct[0].ReceiveLastTime, 3);
}

TEST_F(AisPool, RemovingMovesTheLaterEntriesWithTheirTimesAndAlarms)
{
    for (U32 m : {10u, 20u, 30u})
        ASSERT_EQ(hear(single(classA(m)), (UT_TIMEOFS)m), AIS_OK);
    pool.TargetStruct[0].bAisAlarmCleared = TRUE;
    pool.TargetStruct[2].bAisAlarmActive = TRUE;
    // Takes out 20 at index 1, so 30 moves from slot 2 to slot 1 and must bring its time and
    // active alarm along, without picking up the cleared flag set on slot 0.
    EXPECT_EQ(ais_RemoveTarget(&pool, 1), AIS_OK);
    ASSERT_EQ(mmsis(), (std::vector<U32>{10, 30}));
    EXPECT_EQ(pool.TargetStruct[0].ReceiveLastTime, 10);
    EXPECT_TRUE(pool.TargetStruct[0].bAisAlarmCleared);
    EXPECT_EQ(pool.TargetStruct[1].ReceiveLastTime, 30);
    EXPECT_TRUE(pool.TargetStruct[1].bAisAlarmActive);
    EXPECT_FALSE(pool.TargetStruct[1].bAisAlarmCleared);
    // Two targets remain, so index 2 is the first one out of range. 0xFFFFFFFF is what -1 becomes
    // as a U32. Neither call may alter the list.
    EXPECT_EQ(ais_RemoveTarget(&pool, 2), AIS_ERR_MALFORMED) << "out of range is refused";
    EXPECT_EQ(ais_RemoveTarget(&pool, 0xFFFFFFFF), AIS_ERR_MALFORMED);
    EXPECT_EQ(mmsis(), (std::vector<U32>{10, 30}));

    // A new target enters with its alarms off, whatever the slot held.
    pool.TargetStruct[2].bAisAlarmActive = TRUE;
    // 40 is the highest MMSI, so it lands in slot 2, the one just marked.
    ASSERT_EQ(hear(single(classA(40)), 40), AIS_OK);
    EXPECT_FALSE(pool.TargetStruct[2].bAisAlarmActive);
}

TEST_F(AisPool, TheHundredAndFiftyFirstMmsiIsDropped)
{
    // The MMSIs descend by two, so each new target goes in at the front and moves all earlier ones
    // up, the costliest order for the sorted array. The first one heard, 1000000, ends in the last
    // slot.
    for (U32 i = 0; i < AIS_MAX_TARGETS; ++i)
        ASSERT_EQ(hear(single(classA(1000000 - 2 * i)), 1), AIS_OK);
    EXPECT_EQ(hear(single(classA(5)), 2), AIS_ERR_POOL_FULL);
    EXPECT_EQ(hear(single(classA(1000000)), 3), AIS_OK) << "a target held still merges";
    ASSERT_EQ(pool.NumOfTargets, AIS_MAX_TARGETS);
    // Strictly rising MMSIs prove the order and also that none is held twice.
    for (U32 i = 1; i < AIS_MAX_TARGETS; ++i)
        ASSERT_LT(pool.TargetStruct[i - 1].aisInfo.MMSI, pool.TargetStruct[i].aisInfo.MMSI);
    EXPECT_EQ(pool.TargetStruct[AIS_MAX_TARGETS - 1].ReceiveLastTime, 3);
}

TEST_F(AisPool, CopiesAndTheTaskAccessors)
{
    aisTargetINFO a = {};
    aisTargetINFO b = {};
    a.validTarget = TRUE;
    a.MMSI = 7;
    b.validTarget = TRUE;
    b.MMSI = 8;
    EXPECT_EQ(ais_CopyTarget(&b, &a), AIS_OK);
    EXPECT_EQ(b.MMSI, 7u);
    a.validTarget = FALSE;
    // The MMSI changes along with the flag, so a copy that took more than validTarget would show
    // as 9.
    a.MMSI = 9;
    EXPECT_EQ(ais_CopyTarget(&b, &a), AIS_OK);
    EXPECT_FALSE(b.validTarget);
    EXPECT_EQ(b.MMSI, 7u) << "only validTarget comes from a record that is not valid";

    for (U32 m : {5u, 6u, 7u})
        ASSERT_EQ(hear(single(classA(m)), 1), AIS_OK);
    L_MUTEX_LockWait(RES_AIS_DATA);
    // The accessors read the task's own pool, not the fixture's, so the three targets are copied
    // there, under the mutex that guards it.
    ASSERT_EQ(ais_CopyData(&pool, T_NMEA_AIS_pPool()), AIS_OK);
    L_MUTEX_Unlock(RES_AIS_DATA);
    // MMSIs 5, 6 and 7 sit at indices 0, 1 and 2; one that is not held gives -1.
    EXPECT_EQ(T_NMEA_s32GetAisIndex(6), 1);
    EXPECT_EQ(T_NMEA_s32GetAisIndex(8), -1);
    L_MUTEX_LockWait(RES_AIS_DATA);
    EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), 3u);
    ais_DeviceInfo* p = nullptr;
    EXPECT_TRUE(T_NMEA_bScanAisPoints(2, &p));
    EXPECT_EQ(p->aisInfo.MMSI, 7u);
    // With three targets, index 3 is just past the end. The index is signed, so a negative one has
    // to be turned down as well.
    EXPECT_FALSE(T_NMEA_bScanAisPoints(3, &p));
    EXPECT_FALSE(T_NMEA_bScanAisPoints(-1, &p));
    L_MUTEX_Unlock(RES_AIS_DATA);
    T_NMEA_AIS_vInit();
    EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), 0u);
}

} // namespace
