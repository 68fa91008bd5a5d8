// Waypoint sharing on the navigation service: the slice's wire form, which
// received slices are applied and which are dropped, the registration
// requests, and when a run of failed sends drops a destination. There is
// no message fabric here, so every send fails.
#include "gmsg/u_gmsg.h"
#include "gmsg/u_gmsg_registry.h"
#include "gmsg/u_networkdest.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_share.h"
#include "nav/tests/nav_waypoint_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace navw;

// Runs the slice type's own serializer and copies its output into a vector. The out buffer belongs
// to the caller, so it is freed whenever it was set, even if the serializer reported an error. An
// empty vector means that nothing was written.
std::vector<U8> serialize(DynamicWaypointArraySlice* s)
{
    void* out = nullptr;
    int remaining = 0, size = 0;
    const int n = DT_DYNAMIC_WAYPOINT_ARRAY_SLICE.pfSerialize(s, &out, &remaining, &size,
                                                              &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE);
    std::vector<U8> bytes;
    if (n > 0)
        bytes.assign((U8*)out, (U8*)out + n);
    if (out)
        H_MEMORY_vFree(out);
    return bytes;
}

// Puts four bytes together lowest first, whatever the byte order of the machine: 07 00 00 00 gives
// 7. Nothing checks the range, so the caller must know that at + 4 bytes exist; the test below
// asserts the size before it reads.
U32 le32(const std::vector<U8>& b, size_t at)
{
    return (U32)b[at] | (U32)b[at + 1] << 8 | (U32)b[at + 2] << 16 | (U32)b[at + 3] << 24;
}

// Calls the receive handlers directly on the test's thread, with a message info built by hand, so
// a handler's effects can be checked as soon as it returns.
class Sharing : public WaypointStore {
protected:
    void SetUp() override
    {
        WaypointStore::SetUp();
        // Sharing has to be on for these tests: with it off a register request adds nobody and a
        // waypoint change is not sent. Tests of the off state set the entry to FALSE themselves.
        H_DATABASE_bUpdateEverythingBoolean(FCID("SEND"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    // The info only points at header_ and at the payload. Each call overwrites header_, so an
    // earlier info then shows the new sender; build one, hand it over, then build the next.
    GMSG_INFO from(U32 ip, void* payload)
    {
        header_ = GMSG_HEADER{};
        GMSG_vMakeSocketAddress(&header_.SrcAddress, ip, NAV_SERVICE_PORT);
        GMSG_INFO info{};
        info.pMsgHeader = &header_;
        info.pStructMsg = payload;
        info.bReceived = TRUE;
        return info;
    }
    // The slice is a copy that lives until the handler returns, but its pRecords still points at
    // the caller's array, which must last as long.
    void receive(U32 ip, DynamicWaypointArraySlice s)
    {
        GMSG_INFO info = from(ip, &s);
        T_NAV_bHandleRecieveWaypointArraySlice(NAV_MAILBOX, &info, nullptr, nullptr);
    }
    // Walks the live destination list until the iterator returns null. Only the IP address is
    // compared, not the port.
    static bool destination(U32 ip)
    {
        int index = 0;
        U32 user = 0;
        while (const GMSG_ADDRESS* a = U_NETWORKDEST_gapNext(T_NAV_SHARE_pvDestinations(), &index, &user))
            if (a->uAddr.Socket.u32Address == ip)
                return true;
        return false;
    }
    // A member and not a local of from(), because the info returned there keeps pointing at it.
    GMSG_HEADER header_{};
};

TEST_F(Sharing, ASliceIsTwentyBytesOfHeaderAndTwentyEightPerRecord)
{
    // Two different records, so that the check on the second one also proves the stride: it must
    // begin at byte 20 + 28 = 48 of 76.
    std::vector<WAYPOINT> records = {wp(WP_STATUS_PERMANENT, 10, -20, "ONE"), wp(WP_STATUS_TEMPORARY, 5, 6, "TWO")};
    DynamicWaypointArraySlice add{NAV_NETWORK_OP_ADD, 7, 2, 2, records.data()};
    const std::vector<U8> bytes = serialize(&add);
    ASSERT_EQ(bytes.size(), 20u + 2 * 28);
    EXPECT_EQ(le32(bytes, 0), 1u) << "structure version";
    EXPECT_EQ(le32(bytes, 4), (U32)NAV_NETWORK_OP_ADD);
    EXPECT_EQ(le32(bytes, 8), 7u);
    EXPECT_EQ(le32(bytes, 12), 2u);
    EXPECT_EQ(le32(bytes, 16), 2u);
    U8 record[WAYPOINT_BYTES];
    T_NAV_RECORD_vEncodeWaypoint(&records[1], record);
    EXPECT_TRUE(std::equal(record, record + WAYPOINT_BYTES, bytes.begin() + 20 + 28));

    // The slot count and the record count are separate fields: this delete covers two slots and
    // sends none of their contents.
    DynamicWaypointArraySlice del{NAV_NETWORK_OP_DELETE, 7, 2, 0, nullptr};
    EXPECT_EQ(serialize(&del).size(), 20u) << "a delete carries no records";
    // The largest slice used here, 20 + 28 x 3000 = 84020 bytes.
    std::vector<WAYPOINT> all(NAV_SLOTS_PER_BANK);
    DynamicWaypointArraySlice bulk{NAV_NETWORK_OP_EDIT, 0, 3000, 3000, all.data()};
    EXPECT_EQ(serialize(&bulk).size(), 20u + 28u * 3000);

    // Back again; a count the bytes do not carry is refused and counted.
    std::vector<U8> wire = serialize(&add);
    std::vector<U8> longer = wire;
    for (int i = 0; i < 4; ++i)
        longer.push_back(0);
    // The number is how many bytes were cut from the end, negative if bytes were added. From the
    // 76 good bytes come 75 (a torn record), 48 (one whole record too few) and 80 (four left
    // over). Too many bytes are refused just like too few.
    const std::vector<std::pair<int, std::vector<U8>>> forms = {
        {0, wire},
        {1, std::vector<U8>(wire.begin(), wire.end() - 1)},
        {28, std::vector<U8>(wire.begin(), wire.end() - 28)},
        {-4, longer},
    };
    for (const auto& [cut, form] : forms) {
        std::vector<U8> w = form;
        void* value = nullptr;
        int remaining = (int)w.size(), size = 0;
        const U32 before = T_NAV_SHARE_u32DroppedSlices();
        const int r = DT_DYNAMIC_WAYPOINT_ARRAY_SLICE.pfDeserialize(&value, w.data(), &remaining, &size,
                                                                    &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE);
        // On success the decoded value belongs to the caller and goes back through the type's
        // deallocator. On failure the pointer must still be null, so there is nothing to free.
        if (cut == 0) {
            ASSERT_EQ(r, (int)w.size());
            const auto* s = (const DynamicWaypointArraySlice*)value;
            EXPECT_EQ(s->s32StartIndex, 7);
            EXPECT_TRUE(navt::sameWaypoint(s->pRecords[0], records[0]));
            DT_DYNAMIC_WAYPOINT_ARRAY_SLICE.pfDeallocate(value, TRUE, &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE);
        } else {
            EXPECT_LT(r, 0) << cut;
            EXPECT_EQ(value, nullptr);
            EXPECT_EQ(T_NAV_SHARE_u32DroppedSlices(), before + 1) << cut;
        }
    }
}

// The navigation task decodes slices while its mailbox holds received
// messages that pin blocks of the same size: with the largest blocks all
// taken, a whole bank's slice is dropped at once, not waited for.
TEST_F(Sharing, ASliceDecodedWithNoLargeBlockFreeIsDroppedWithoutWaiting)
{
    std::vector<WAYPOINT> all(NAV_SLOTS_PER_BANK, wp(WP_STATUS_PERMANENT, 1, 2, "B"));
    DynamicWaypointArraySlice bulk{NAV_NETWORK_OP_ADD, 0, 3000, 3000, all.data()};
    std::vector<U8> wire = serialize(&bulk);
    ASSERT_EQ(wire.size(), 20u + 28u * 3000);
    std::vector<void*> held;
    // Takes blocks until the call that does not wait returns null, which leaves none for the
    // decode. They are kept in a list so that they can all be given back.
    while (void* p = H_MEMORY_pvMallocNoWait(900000))
        held.push_back(p);
    ASSERT_FALSE(held.empty());

    // Runs on a thread of its own, since a decode that waits for a block would otherwise hang the
    // test with nobody left to free one.
    auto decode = std::async(std::launch::async, [&] {
        void* value = nullptr;
        int remaining = (int)wire.size(), size = 0;
        const int r = DT_DYNAMIC_WAYPOINT_ARRAY_SLICE.pfDeserialize(&value, wire.data(), &remaining, &size,
                                                                    &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE);
        if (value != nullptr)
            DT_DYNAMIC_WAYPOINT_ARRAY_SLICE.pfDeallocate(value, TRUE, &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE);
        return r;
    });
    // The ten seconds only bound a failing run. The result is kept and asserted after the blocks
    // are freed: a failed assertion leaves the function, and the future's destructor then waits
    // for the decode to end.
    const bool bReturned = decode.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    for (void* p : held)
        H_MEMORY_vFree(p); // lets a waiting decode end
    ASSERT_TRUE(bReturned) << "the decode waited for a block";
    EXPECT_EQ(decode.get(), DATATYPE_ERR_NO_MEMORY);

    // With the blocks back the same bytes decode.
    void* value = nullptr;
    // Decoding the same bytes a second time shows that the error came from the lack of memory and
    // not from the slice.
    int remaining = (int)wire.size(), size = 0;
    EXPECT_EQ(DT_DYNAMIC_WAYPOINT_ARRAY_SLICE.pfDeserialize(&value, wire.data(), &remaining, &size,
                                                            &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE),
              (int)wire.size());
    if (value != nullptr)
        DT_DYNAMIC_WAYPOINT_ARRAY_SLICE.pfDeallocate(value, TRUE, &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE);
}

TEST_F(Sharing, OnlyAPeersSliceWithinTheBankAndWithItsRecordsIsApplied)
{
    // The peer gets index 1, which is the bank that the slot(1, ...) checks below look into.
    ASSERT_EQ(T_NAV_NETWORK_nAddPeer(PEER_A), 1);
    std::vector<WAYPOINT> records(3, wp(WP_STATUS_PERMANENT, 4, 4, "R"));
    // The rows run in order on one bank. The add fills slots 10 and 11, the edit rewrites 10 and
    // the delete frees it, so 11 and 2999 remain in use. At the upper end 2999 + 1 = 3000 still
    // fits, and 2999 + 2 = 3001 does not.
    const struct {
        const char* what;
        S32 op, start, count, records;
        bool applied;
    } cases[] = {
        {"an add", NAV_NETWORK_OP_ADD, 10, 2, 2, true},
        {"an add at the last slot", NAV_NETWORK_OP_ADD, 2999, 1, 1, true},
        {"an edit", NAV_NETWORK_OP_EDIT, 10, 1, 1, true},
        {"a delete", NAV_NETWORK_OP_DELETE, 10, 1, 0, true},
        {"a start below the bank", NAV_NETWORK_OP_ADD, -1, 1, 1, false},
        {"a start past the bank", NAV_NETWORK_OP_ADD, 3000, 1, 1, false},
        {"a count running past the bank", NAV_NETWORK_OP_ADD, 2999, 2, 2, false},
        {"a negative count", NAV_NETWORK_OP_EDIT, 5, -1, 0, false},
        {"fewer records than slots", NAV_NETWORK_OP_ADD, 20, 3, 2, false},
        {"a delete with records", NAV_NETWORK_OP_DELETE, 20, 1, 1, false},
        {"an unknown operation", 3, 20, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const U32 before = T_NAV_SHARE_u32DroppedSlices();
        const S32 maxBefore = T_NAV_NETWORK_nGetMaxWaypointIndex(PEER_A);
        // A row without records passes a null pointer, as a real delete does.
        receive(PEER_A, {c.op, c.start, c.count, c.records, c.records > 0 ? records.data() : nullptr});
        // A refused slice raises the counter by exactly one and an applied one leaves it alone.
        EXPECT_EQ(T_NAV_SHARE_u32DroppedSlices(), before + (c.applied ? 0 : 1));
        if (!c.applied) {
            EXPECT_EQ(T_NAV_NETWORK_nGetMaxWaypointIndex(PEER_A), maxBefore) << "nothing stored";
        }
    }
    EXPECT_EQ(slot(1, 11).u8Status, WP_STATUS_PERMANENT);
    EXPECT_EQ(slot(1, 10).u8Status, WP_STATUS_FREE) << "edited, then deleted";
    EXPECT_EQ(slot(1, 2999).u8Status, WP_STATUS_PERMANENT);

    // A unit that is no peer changes nothing.
    receive(PEER_B, {NAV_NETWORK_OP_ADD, 0, 1, 1, records.data()});
    // The slice itself is valid, so only its sender can be the reason that it has no effect.
    // Receiving it must not make the sender a peer either.
    EXPECT_EQ(T_NAV_NETWORK_nGetPeer(PEER_B), -1);
    EXPECT_EQ(T_NAV_NETWORK_nGetMaxWaypointIndex(0), 0);
}

TEST_F(Sharing, ARequestRegistersItsSenderAndAnUnregisterOrSharingOffForgetsIt)
{
    NAVRequestDataType r{1, 0};
    GMSG_INFO info = from(PEER_A, &r);
    T_NAV_bHandleNewDataRequest(NAV_MAILBOX, &info, nullptr, nullptr);
    EXPECT_TRUE(destination(PEER_A));

    // Being a destination and being a peer are two separate lists. The peer is added by hand so
    // that the -1 after the unregister proves a removal.
    ASSERT_EQ(T_NAV_NETWORK_nAddPeer(PEER_A), 1);
    r.registerFlag = 0;
    info = from(PEER_A, &r);
    T_NAV_bHandleNewDataRequest(NAV_MAILBOX, &info, nullptr, nullptr);
    EXPECT_FALSE(destination(PEER_A));
    EXPECT_EQ(T_NAV_NETWORK_nGetPeer(PEER_A), -1);

    // Index 1 is handed out again because the unregister freed it.
    ASSERT_EQ(T_NAV_NETWORK_nAddPeer(PEER_B), 1);
    H_DATABASE_bUpdateValueBoolean(FCID("SEND"), FALSE, P_NORMAL);
    // The request asks to register, but with sharing off it works like an unregister: the sender
    // is not added as a destination and its existing peer entry goes too.
    r.registerFlag = 1;
    info = from(PEER_B, &r);
    T_NAV_bHandleNewDataRequest(NAV_MAILBOX, &info, nullptr, nullptr);
    EXPECT_FALSE(destination(PEER_B)) << "a unit that does not share registers nobody";
    EXPECT_EQ(T_NAV_NETWORK_nGetPeer(PEER_B), -1);

    // The answers to this unit's own requests.
    GMSG_STATUS status{NAV_STATUS_REGISTERED, GMSG_ID_NAV_REQUEST_DATA, 0};
    info = from(PEER_C, &status);
    T_NAV_bHandleStatus(NAV_MAILBOX, &info, nullptr, nullptr);
    // A registered status makes its sender a peer. The exact index does not matter, only that it
    // is a peer's, 1 or above.
    EXPECT_GE(T_NAV_NETWORK_nGetPeer(PEER_C), 1);
    // A timeout status for the same request takes the peer away again.
    status.u32MsgStatus = GMSG_STATUS_TIMEOUT;
    info = from(PEER_C, &status);
    T_NAV_bHandleStatus(NAV_MAILBOX, &info, nullptr, nullptr);
    EXPECT_EQ(T_NAV_NETWORK_nGetPeer(PEER_C), -1);
}

TEST_F(Sharing, ElevenFailedSendsDropNoDestinationAndTheTwelfthDropsItsOwn)
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, PEER_A, NAV_SERVICE_PORT);
    ASSERT_TRUE(U_NETWORKDEST_bRegisterNetworkDestination(T_NAV_SHARE_pvDestinations(), &a, TRUE, 0));
    const WAYPOINT w = wp(WP_STATUS_PERMANENT, 1, 1, "W");
    // With a single destination each change makes one send, and so one error: eleven calls give a
    // count of 11, one short of the limit.
    for (int i = 0; i < 11; ++i)
        vWaypointCallback(0, 4, 1, &w, NAV_NETWORK_OP_ADD);
    EXPECT_EQ(T_NAV_SHARE_u32SendErrors(), 11u);
    EXPECT_TRUE(destination(PEER_A));
    // The twelfth failure is a delete where the others were adds, so the run of failures is
    // counted across operations.
    vWaypointCallback(0, 4, 0, nullptr, NAV_NETWORK_OP_DELETE);
    EXPECT_FALSE(destination(PEER_A));

    // Not sharing: nothing is tried.
    ASSERT_TRUE(U_NETWORKDEST_bRegisterNetworkDestination(T_NAV_SHARE_pvDestinations(), &a, TRUE, 0));
    // The destination was dropped above and has been registered again. With an empty list the
    // error count would stay the same whether sharing was on or off.
    H_DATABASE_bUpdateValueBoolean(FCID("SEND"), FALSE, P_NORMAL);
    const U32 errors = T_NAV_SHARE_u32SendErrors();
    vWaypointCallback(0, 4, 1, &w, NAV_NETWORK_OP_EDIT);
    EXPECT_EQ(T_NAV_SHARE_u32SendErrors(), errors);
}

// A send waits for the message fabric, up to seconds for a peer that does
// not take its bytes. Meanwhile the sharing lock stays free: here the
// fabric's stand-in, holding the send, reads the error count (which takes
// that lock) before it answers.
TEST_F(Sharing, TheSharingLockIsFreeWhileASendWaitsForTheFabric)
{
    ASSERT_NE(U_GMSG_pAddNewMailboxNode(nullptr, 0, NAV_MAILBOX, RES_NAV_GMSG, SEMA_GMSG_NAV, TRUE), nullptr);
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, PEER_A, NAV_SERVICE_PORT);
    ASSERT_TRUE(U_NETWORKDEST_bRegisterNetworkDestination(T_NAV_SHARE_pvDestinations(), &a, TRUE, 0));
    std::atomic<bool> run{true};
    std::atomic<int> sends{0};
    std::atomic<int> lockFree{0};
    std::future<U32> count; // outlives the stand-in: a reader stuck on the lock must not stop the answer
    std::thread fabric([&] {
        while (run.load()) {
            // An empty mailbox gives null, so the loop polls with a short sleep and sees within
            // about a millisecond that run was cleared.
            MSGHEADER* p = L_MBOX_Receive(GMSG_MBOX);
            if (p == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (reinterpret_cast<GENERIC_MESSAGE*>(p)->Cmd == CMD_ID_GMSG_SEND) {
                ++sends;
                // A fault bound only: a sender holding the lock never lets this through.
                count = std::async(std::launch::async, [] { return T_NAV_SHARE_u32SendErrors(); });
                if (count.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
                    ++lockFree;
                auto* m = reinterpret_cast<MSG_GMSG_SEND*>(p);
                GMSG_bFree(&m->MsgInfo);
                m->bSuccess = TRUE;
            }
            H_MEMORY_vDumpMail(p); // answers the waiting sender
        }
    });
    const WAYPOINT w = wp(WP_STATUS_PERMANENT, 1, 1, "W");
    vWaypointCallback(0, 4, 1, &w, NAV_NETWORK_OP_ADD);
    run = false;
    fabric.join();
    // Done after the join, when no send is under way any more.
    U_GMSG_bDeleteMailboxNodeById(NAV_MAILBOX);
    // One destination and one change make one send. The lock must have been free during it, and
    // since it was answered with success, no error is counted and the destination stays.
    EXPECT_EQ(sends.load(), 1);
    EXPECT_EQ(lockFree.load(), 1);
    EXPECT_EQ(T_NAV_SHARE_u32SendErrors(), 0u);
    EXPECT_TRUE(destination(PEER_A));
}

} // namespace
