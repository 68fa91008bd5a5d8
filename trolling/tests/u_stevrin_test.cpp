// The link's client calls: each posts one request mail to mailbox 70 with
// exactly the fields of its row; payloads are copies or handed-over blocks
// that the receiver frees.
#include "trolling/u_stevrin.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "trolling/t_stevrin.h"
#include "trolling/u_stevrin_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A copy of the mail's fields that outlives the mail. pMsgData still points to the original
// payload, which whoever holds the Request has to free.
struct Request {
    U32 cmd = 0;
    U32 eStevrinCmd = 0;
    U32 u32flags = 0;
    U32 u32ItemIndex = 0;
    U32 u32SubIndex = 0;
    void* pMsgData = nullptr;
};

// Takes every mail of mailbox 70, frees the mails and keeps their payloads
// for the caller to look at and free.
std::vector<Request> drainLink()
{
    std::vector<Request> out;
    // Runs until the mailbox returns null, so one call collects everything posted so far, in the
    // order received.
    while (MSGHEADER* h = L_MBOX_Receive(STEVRIN_MAILBOX)) {
        const auto* m = reinterpret_cast<const STEVRIN_DATA_MSG*>(h);
        out.push_back({m->header.Cmd, m->eStevrinCmd, m->u32flags, m->u32ItemIndex, m->u32SubIndex, m->pMsgData});
        // The fields must be copied before this, since m points into the mail being freed.
        H_MEMORY_vDumpMail(h);
    }
    return out;
}

// Frees the payload blocks only. Lists that hang from an ST_MULTIPOINT_DATA must be freed before
// this call, and the pointers in rs are left dangling, so it can't be used twice on the same
// requests.
void freePayloads(std::vector<Request>& rs)
{
    for (Request& r : rs)
        if (r.pMsgData != nullptr)
            H_MEMORY_vFree(r.pMsgData);
}

// The mailbox and the link's state outlive a single test, so both are emptied and reset before and
// after each one.
class StevrinClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        T_STEVRIN_vResetForTest();
        // A mail left over from earlier would be counted with the first call's own request and
        // break the checks for exactly one.
        std::vector<Request> stale = drainLink();
        freePayloads(stale);
    }
    void TearDown() override
    {
        // Collects what a failed ASSERT left behind, since such a test ends before it drains or
        // frees anything more.
        std::vector<Request> rest = drainLink();
        freePayloads(rest);
        // Takes out the capturing sender, so that later tests don't go on writing to s_names.
        T_STEVRIN_vInstallSender(nullptr);
        T_STEVRIN_vResetForTest();
    }
};

TEST_F(StevrinClientTest, EachCallPostsItsRequestWithTheFieldsOfItsRow)
{
    // The expected values follow the mail's fields, not the argument order. The update call, for
    // example, puts its first argument, 347, in the item and its second, 50945, in the flags.
    struct Case {
        const char* what;
        std::function<void()> call;
        U32 cmd, flags, item, sub;
    };
    // Flags are formed differently per call. Following a track turns any non-zero direction into
    // 1, so 5 becomes 1, while following a route passes 5 on unchanged. The hold option of a
    // waypoint becomes 0x100, and the version query adds 1 for the controller and 2 for the
    // remote.
    const Case cases[] = {
        {"go to waypoint, hold there", [] { U_STEVRIN_vGotoWaypoint(0x1007, TRUE); }, ST_CMD_GOTO_WAYPOINT, 0x100,
         0x1007, 0},
        {"go to waypoint", [] { U_STEVRIN_vGotoWaypoint(3, FALSE); }, ST_CMD_GOTO_WAYPOINT, 0, 3, 0},
        {"follow track toward its start (5)", [] { U_STEVRIN_vFollowRumbrel(9, 5); }, ST_CMD_GOTO_RUMBREL, 1, 9, 0},
        {"follow track toward its end", [] { U_STEVRIN_vFollowRumbrel(9, FALSE); }, ST_CMD_GOTO_RUMBREL, 0, 9, 0},
        {"follow route keeps the flag as given", [] { U_STEVRIN_vFollowRoute(4, 5); }, ST_CMD_GOTO_ROUTE, 5, 4, 0},
        {"follow route from a point", [] { U_STEVRIN_vFollowRouteFromPt(4, 7, 1); }, ST_CMD_GOTO_ROUTE, 1, 4, 7},
        {"skip route point", [] { U_STEVRIN_vSkipNextRoutePt(); }, ST_CMD_SKIP_NEXT_ROUTEPT, 0, 0, 0},
        {"back-track", [] { U_STEVRIN_vFollowBackTrack(49); }, ST_CMD_GOTO_BACKTRACK, 0, 49, 0},
        {"reverse", [] { U_STEVRIN_vReverseRoute(); }, ST_CMD_REVERSE_NAV, 0, 0, 0},
        {"stop", [] { U_STEVRIN_vStopGoto(); }, ST_CMD_STOP_GOTO, 0, 0, 0},
        {"record start", [] { U_STEVRIN_vRecord(TRUE); }, ST_CMD_START_RECORD, 1, 0, 0},
        {"record stop", [] { U_STEVRIN_vRecord(FALSE); }, ST_CMD_START_RECORD, 0, 0, 0},
        {"stop holding", [] { U_STEVRIN_vStopStayvane(); }, ST_CMD_STOP_STAYVANE, 0, 0, 0},
        {"autopilot heading", [] { U_STEVRIN_vAdjustAutoPilot(271); }, ST_CMD_ADJUST_AUTOPILOT, 0, 271, 0},
        {"erase", [] { U_STEVRIN_vDeleteAllTWR(); }, ST_CMD_ERASE_TWR, 0, 0, 0},
        {"update the remote", [] { U_STEVRIN_bRequestSwUpdate(347, 50945); }, ST_CMD_UPDATE_SW, 50945, 347, 0},
        {"versions of both", [] { U_STEVRIN_vQuerySoftwareVersions(1, 1); }, ST_CMD_QUERY_SW, 3, 0, 0},
        {"version of the controller", [] { U_STEVRIN_vQuerySoftwareVersions(1, 0); }, ST_CMD_QUERY_SW, 1, 0, 0},
        {"version of the remote", [] { U_STEVRIN_vQuerySoftwareVersions(0, 1); }, ST_CMD_QUERY_SW, 2, 0, 0},
        {"no version", [] { U_STEVRIN_vQuerySoftwareVersions(0, 0); }, ST_CMD_QUERY_SW, 0, 0, 0},
        {"command", [] { U_STEVRIN_vSendCommandNoParam(ST_CMD_REVERSE_NAV); }, ST_CMD_SEND_CMD_NOPARAM, 0,
         ST_CMD_REVERSE_NAV, 0},
        {"command with parameter", [] { U_STEVRIN_vSendCommandOneParam(ST_CMD_CLR_ROUTE_CONFIRM, 0x80000); },
         ST_CMD_SEND_CMD_ONEPARAM, 0x80000, ST_CMD_CLR_ROUTE_CONFIRM, 0},
        {"stow", [] { U_STEVRIN_vStowMotor(); }, ST_CMD_STOW_MOTOR, 0, 0, 0},
        {"deploy", [] { U_STEVRIN_vDeployMotor(); }, ST_CMD_DEPLOY_MOTOR, 0, 0, 0},
        {"pause", [] { U_STEVRIN_vPauseMotor(); }, ST_CMD_PAUSE_STOWDEPLOY, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        std::vector<Request> rs = drainLink();
        // Drained after every call, so a second mail is noticed at the call that posted it. The
        // ASSERT also guards the access to rs[0] below.
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0].cmd, (U32)CMD_ID_STEVRIN);
        EXPECT_EQ(rs[0].eStevrinCmd, c.cmd);
        EXPECT_EQ(rs[0].u32flags, c.flags);
        EXPECT_EQ(rs[0].u32ItemIndex, c.item);
        EXPECT_EQ(rs[0].u32SubIndex, c.sub);
        EXPECT_EQ(rs[0].pMsgData, nullptr);
        freePayloads(rs);
    }
}

TEST_F(StevrinClientTest, AContourFillsAWholeTrackRecordAndNeverMore)
{
    // More points than the 352 a track record takes, and each one different, so that a shifted or
    // repeated copy fails the memory comparison.
    std::vector<POINT> pts(400);
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = POINT{(S32)(-93000000 + (S32)i), (S32)(45000000 + 2 * (S32)i)};
    struct Case {
        U32 count;
        const char* name;
        U32 expectCount;
        std::string expectName;
    };
    // The first two rows sit on either side of the limit: 352 points pass whole and 353 lose the
    // last one. A name of 13 characters is likewise cut to 12.
    const Case cases[] = {
        {352, "Ridge", 352, "Ridge"},
        {353, "ThirteenChars", 352, "ThirteenChar"},
        {1, "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        U_STEVRIN_vFollowContour(pts.data(), c.count, c.name);
        std::vector<Request> rs = drainLink();
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0].eStevrinCmd, (U32)ST_CMD_START_FTC);
        const auto* t = static_cast<const RUMBREL*>(rs[0].pMsgData);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->nCount, c.expectCount);
        // Bounded by the size of the field, because a name that fills it may have no terminator.
        EXPECT_EQ(std::string(t->sName, strnlen(t->sName, sizeof t->sName)), c.expectName);
        // The date and the UID aren't given by the caller and must be 0 in the new record, not
        // whatever the memory held.
        EXPECT_EQ(t->u32DateTime, 0u);
        EXPECT_EQ(t->u64UID, 0u);
        EXPECT_EQ(memcmp(t->aTrackPoints, pts.data(), c.expectCount * sizeof(POINT)), 0);
        freePayloads(rs);
    }
    // Both calls are posted before draining, so this also checks that the requests arrive in the
    // order of the calls. The second starts at pts[1], which shows that the copy begins at the
    // pointer passed in.
    U_STEVRIN_vExtendFTContour(pts.data(), 3);
    U_STEVRIN_vOffsetFTContour(pts.data() + 1, 2);
    std::vector<Request> rs = drainLink();
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].eStevrinCmd, (U32)ST_CMD_EXTEND_FTC);
    EXPECT_EQ(static_cast<const RUMBREL*>(rs[0].pMsgData)->nCount, 3u);
    EXPECT_EQ(rs[1].eStevrinCmd, (U32)ST_CMD_OFFSET_FTC);
    EXPECT_EQ(static_cast<const RUMBREL*>(rs[1].pMsgData)->aTrackPoints[0].x, pts[1].x);
    EXPECT_EQ(static_cast<const RUMBREL*>(rs[1].pMsgData)->sName[0], '\0');
    freePayloads(rs);
}

TEST_F(StevrinClientTest, DeletionsCarryCopiesAndListsAreHandedOver)
{
    // The waypoint lives on the stack and the track in a block this test frees, so neither may be
    // referenced by the mail after the call returns.
    WAYPOINT w = {};
    w.u8Icon = 4;
    w.pt = POINT{123, -456};
    memcpy(w.sName, "DOCK", 4);
    auto* pTrack = static_cast<RUMBREL*>(H_MEMORY_pvMalloc(sizeof(RUMBREL)));
    memset(static_cast<void*>(pTrack), 0, sizeof *pTrack);
    pTrack->nCount = 2;
    pTrack->aTrackPoints[1] = POINT{7, 8};
    U_STEVRIN_vDeleteWaypoint(&w);
    U_STEVRIN_vDeleteRumbrel(pTrack);
    // The caller may change or free its records at once.
    w.u8Icon = 9;
    // Both originals are changed or gone before the mails are read. The checks below must still
    // find icon 4 rather than 9, and the second track point at y 8.
    H_MEMORY_vFree(pTrack);

    // These lists are handed over rather than copied, so they have to come from H_MEMORY_pvMalloc
    // for the receiver to free them with H_MEMORY_vFree. The test must not free them after the
    // call.
    auto* waypoints = static_cast<U16*>(H_MEMORY_pvMalloc(2 * sizeof(U16)));
    waypoints[0] = 0x0003;
    waypoints[1] = 0x1004;
    auto* tracks = static_cast<U16*>(H_MEMORY_pvMalloc(sizeof(U16)));
    tracks[0] = 49;
    U_STEVRIN_vDeleteWptsRumbrels(2, waypoints, 1, tracks);
    // A count of 0 with a null list is allowed and arrives as null. The content of the one-entry
    // track list is never read here, so it stays unset.
    U_STEVRIN_vExportToStevrin(0, nullptr, 1, static_cast<U16*>(H_MEMORY_pvMalloc(sizeof(U16))));

    std::vector<Request> rs = drainLink();
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(rs[0].eStevrinCmd, (U32)ST_CMD_DELETE_WAYPOINT);
    EXPECT_EQ(static_cast<const WAYPOINT*>(rs[0].pMsgData)->u8Icon, 4);
    EXPECT_EQ(static_cast<const WAYPOINT*>(rs[0].pMsgData)->pt.y, -456);
    EXPECT_EQ(rs[1].eStevrinCmd, (U32)ST_CMD_DELETE_RUMBREL);
    EXPECT_EQ(static_cast<const RUMBREL*>(rs[1].pMsgData)->aTrackPoints[1].y, 8);
    EXPECT_EQ(rs[2].eStevrinCmd, (U32)ST_CMD_DELETE_DATA);
    const auto* d = static_cast<const ST_MULTIPOINT_DATA*>(rs[2].pMsgData);
    EXPECT_EQ(d->nWayptCount, 2);
    // Compares addresses, not contents: the record must carry the very block that was passed in.
    EXPECT_EQ(d->paWayptList, waypoints);
    EXPECT_EQ(d->nRumbrelCount, 1);
    EXPECT_EQ(d->paRumbrelList, tracks);
    EXPECT_EQ(d->nWayptSent + d->nRumbrelSent, 0);
    EXPECT_EQ(rs[3].eStevrinCmd, (U32)ST_CMD_PRESET_DATA);
    const auto* e = static_cast<const ST_MULTIPOINT_DATA*>(rs[3].pMsgData);
    EXPECT_EQ(e->nWayptCount, 0);
    EXPECT_EQ(e->paWayptList, nullptr);
    // The link task owns the record and both lists from here.
    for (const Request& r : {rs[2], rs[3]}) {
        auto* m = static_cast<ST_MULTIPOINT_DATA*>(r.pMsgData);
        if (m->paWayptList != nullptr)
            H_MEMORY_vFree(m->paWayptList);
        if (m->paRumbrelList != nullptr)
            H_MEMORY_vFree(m->paRumbrelList);
    }
    freePayloads(rs);
}

// What the task sends, decoded enough for the name change.
struct NameChange {
    U32 msgId;
    GMSG_STEVRIN_U_NAME_CHANGE change;
};
// Global because the sender is a plain function and can't carry a reference to the test's own
// variables.
std::vector<NameChange> s_names;
// Copies the message during the call, so nothing depends on how long pData stays valid. It casts
// without looking at the type, so it may be installed only where name changes are the sole
// messages sent. TRUE reports the send as successful.
BOOLEAN captureName(MBOX, const GMSG_ADDRESS*, U32 eMsgId, const G_DATA_TYPE*, void* pData, U64)
{
    s_names.push_back({eMsgId, *static_cast<const GMSG_STEVRIN_U_NAME_CHANGE*>(pData)});
    return TRUE;
}

TEST_F(StevrinClientTest, TheActiveNameKeepsTwelveCharactersAndReadsBackTerminated)
{
    s_names.clear();
    T_STEVRIN_vInstallSender(captureName);
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"ABCDEFGHIJKL", "ABCDEFGHIJKL"}, {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"}, {"Weed", "Weed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        s_names.clear();
        U_STEVRIN_vUpdateContourStr(c.in);
        // Room for twelve characters and the terminator that T_STEVRIN_vGetActiveStr is expected
        // to supply for a full-length name.
        char buf[13];
        memset(buf, 0, sizeof buf);
        T_STEVRIN_vGetActiveStr(buf);
        EXPECT_STREQ(buf, c.out);
        // The message is already there when the update call returns, so no task has to run in
        // between.
        ASSERT_EQ(s_names.size(), 1u);
        EXPECT_EQ(s_names[0].msgId, (U32)GMSG_ID_STEVRIN_U_NAME_CHANGE);
        EXPECT_EQ(s_names[0].change.u32Command, (U32)ST_CMD_UPDATE_RUMBREL_NAME);
        EXPECT_EQ(s_names[0].change.u32commFlags, 0u);
        EXPECT_EQ(s_names[0].change.uName[0], (U16)c.in[0]);
    }
    // A shorter name replaces a longer one whole.
    T_STEVRIN_vSetActiveStr("AB");
    char buf[13] = {};
    // The last row above left "Weed" as the active name. Had only the two new letters been
    // written, this would read "ABed".
    T_STEVRIN_vGetActiveStr(buf);
    EXPECT_STREQ(buf, "AB");
}

} // namespace
