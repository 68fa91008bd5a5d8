// The remote's exchange with a stocked navigation store: waypoint queries
// and pages, stores, uploads and deletions of waypoints and tracks, the
// settings it writes and the screenshots it sends, each through the
// receive table as the link task runs it.
#include "trolling/t_stevrin_exchange.h"
#include "trolling/t_stevrin_requests.h"
#include "trolling/t_stevrin_rx.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "media/t_mmc.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/u_nav_geometry.h"
#include "store/h_database.h"
#include "testing/t_root.h"
#include "ui/u_stevrin_motor.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the link's receive handlers against a freshly cleared navigation store and checks both the
// answers they give and what they leave in the store. A test builds a payload, receive() wraps it
// in a message header and calls the handler found in the receive table, and the handler answers
// through s_calls into capture(), which appends to s_sent. lastStatus() then takes that answer out
// and expects it to be the only one, so an answered message has to be read, or s_sent cleared,
// before the next one goes in. The s_ variables and the store outlive a single test, which is why
// SetUp resets them each time.
struct Sent {
    U32 u32MsgId;
    U32 u32Status; // the U32, the echo's u32commFlags, or a list's count
    U64 u64Token;
};

std::vector<Sent> s_sent;
char s_acActive[16] = {};
U16 s_u16LastSaved = 0xFFFF;
// navEnabled() reads this on each call, so a test can switch the link's navigation off halfway
// through.
bool s_bNavEnabled = true;

BOOLEAN linked(void) { return TRUE; }
void nothing(void) {}
U32 language(void) { return 0; }
BOOLEAN navEnabled(void) { return s_bNavEnabled ? TRUE : FALSE; }
BOOLEAN navAllowed(void) { return TRUE; }
void setActive(const char* pc) { snprintf(s_acActive, sizeof s_acActive, "%s", pc); }
void setLastSaved(U16 u16) { s_u16LastSaved = u16; }
// Every answer must serialize; its outcome is read from the structure.
BOOLEAN capture(MBOX, const GMSG_ADDRESS*, U32 eMsgId, const G_DATA_TYPE* pType, void* pData, U64 token)
{
    // Serializing proves that pType really describes pData. On failure nothing is recorded, so the
    // fault shows up in lastStatus() as a missing answer.
    void* out = nullptr;
    int remaining = 0;
    int size = 0;
    if (pType->pfSerialize(pData, &out, &remaining, &size, pType) < 0)
        return FALSE;
    H_MEMORY_vFree(out);
    // Stays in place for an answer type not handled below, so that a comparison with a real status
    // or count fails instead of passing by accident.
    U32 u32Status = 0xDEADBEEF;
    if (pType == &DT_UNSIGNED32)
        u32Status = *static_cast<const U32*>(pData);
    else if (pType == &uDT_STEVRIN_U_WAYPOINT)
        u32Status = static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pData)->u32commFlags;
    else if (pType == &DT_STEVRIN_U_RUMBREL)
        u32Status = static_cast<const GMSG_STEVRIN_U_RUMBREL*>(pData)->u32commFlags;
    else if (pType == &uDT_STEVRIN_QUERY_LIST)
        u32Status = (U32)static_cast<const G_DYNAMIC_ARRAY*>(pData)->nCount;
    s_sent.push_back({eMsgId, u32Status, token});
    return TRUE;
}
// Filled by position, so the order must follow the members of STEVRIN_LINK_CALLS. linked,
// navEnabled and navAllowed share one signature, and the compiler would not notice if they were
// swapped.
const STEVRIN_LINK_CALLS s_calls = {linked,     nothing,    nothing,   language,    capture,
                                    navEnabled, navAllowed, setActive, setLastSaved};

constexpr MBOX LINK_MAILBOX = 70;
constexpr MBOX CARD_MAILBOX = 29;
// Wire units per degree. Latitude 45 becomes 270000000, and even 180 degrees gives 1080000000,
// which fits an S32.
constexpr double WIRE = 6000000.0;

// A position the link sends: the wire form of lat/lon degrees.
struct Wire {
    S32 x;
    S32 y;
};
// Takes latitude first, but x holds the longitude: wire(45.0, -93.0) gives x = -558000000 and y =
// 270000000.
Wire wire(double lat, double lon) { return {(S32)std::lround(lon * WIRE), (S32)std::lround(lat * WIRE)}; }
// Stocked waypoints and expected positions both pass through this conversion, as wire coordinates,
// so equal degrees end at equal points and lookups by position can match. It uses EXPECT because
// the ASSERT macros only work in functions returning void.
POINT mercator(Wire w)
{
    POINT p;
    EXPECT_TRUE(U_STEVRIN_MSG_bWireToPoint(w.x, w.y, &p));
    return p;
}

void name(U16* pu, int n, const char* s)
{
    // Clears the whole field first, so a short name is padded with zeros. A name of n characters
    // or more fills the field and leaves no terminator.
    memset(pu, 0, n * sizeof(U16));
    for (int i = 0; s[i] && i < n; ++i)
        pu[i] = (U8)s[i];
}

// The default icon 3 and date-time 1000 are the same as those of stock(). The depth does not
// match: it is 77 here, a value the upload test looks for in the store, while stock() leaves it
// zero.
GMSG_STEVRIN_U_WAYPOINT waypointMsg(const char* nm, Wire at, U8 status = 1, U8 icon = 3, U32 dateTime = 1000)
{
    GMSG_STEVRIN_U_WAYPOINT w;
    memset(&w, 0, sizeof w);
    name(w.uName, STEVRIN_NAME_UNITS, nm);
    w.u32DateTime = dateTime;
    w.u8icon = icon;
    w.u8status = status;
    w.u16depth = 77;
    w.s32coordX = at.x;
    w.s32coordY = at.y;
    return w;
}

// m.points refers to the buffer owned by the points vector, so the object must outlive the call
// that receives m. A move keeps the buffer and the pointer valid, but a copy's m would still refer
// to the buffer of the original.
struct TrackMsg {
    GMSG_STEVRIN_U_RUMBREL m;
    std::vector<S32> points;
};
TrackMsg trackMsg(const char* nm, int nPoints, double lat0 = 45.0, U32 dateTime = 5000)
{
    TrackMsg t;
    memset(&t.m, 0, sizeof t.m);
    name(t.m.uName, STEVRIN_NAME_UNITS, nm);
    t.m.u32DateTime = dateTime;
    for (int i = 0; i < nPoints; ++i) {
        const Wire w = wire(lat0 + i * 0.0001, -93.0 + i * 0.0002);
        t.points.push_back(w.x);
        t.points.push_back(w.y);
    }
    // The count is in S32 values, two for each point, so 20 points give 40. The pointer is taken
    // only after the loop because push_back may move the buffer.
    t.m.points.nCount = (int)t.points.size();
    t.m.points.pvElements = t.points.empty() ? nullptr : t.points.data();
    return t;
}

class StevrinExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_NAV_TWR_vClearTables();
        s_sent.clear();
        s_acActive[0] = '\0';
        s_u16LastSaved = 0xFFFF;
        s_bNavEnabled = true;
        T_STEVRIN_vInstallLinkCalls(&s_calls);
        T_STEVRIN_vResetExchangeForTest();
        drainCard();
    }
    void TearDown() override
    {
        // The exchange is reset while the link calls are still installed, and only then are they
        // withdrawn. The drain catches mail left by a test that stopped at a failed ASSERT.
        T_STEVRIN_vResetExchangeForTest();
        T_STEVRIN_vInstallLinkCalls(nullptr);
        drainCard();
    }

    static void drainCard()
    {
        while (MSGHEADER* p = L_MBOX_Receive(CARD_MAILBOX)) {
            auto* m = reinterpret_cast<MSG_STEVRIN_SCREENSHOT*>(p);
            // The picture is a heap block of its own, separate from the mail, so it is freed
            // before the mail that points to it is given back. The command is checked first
            // because pData means something only in a screenshot mail.
            if (m->header.Cmd == CMD_ID_STEVRIN_SCREENSHOT && m->pData != nullptr)
                H_MEMORY_vFree(m->pData);
            H_MEMORY_vDumpMail(p);
        }
    }

    // Runs the table's handler for a message of remote id u8Remote.
    void receive(U32 u32MsgId, void* pvPayload, U8 u8Remote = 0, U16 u16Index = 0)
    {
        GMSG_HEADER h;
        memset(&h, 0, sizeof h);
        h.u32MsgSignature = GMSG_SIGNATURE;
        h.u32MsgId = u32MsgId;
        // The remote id travels in the token, and the query tests rely on it to choose whose
        // result slot is filled.
        STEVRIN_GMSG_TOKEN t = {u8Remote, 0, u16Index, 0};
        h.u64Token = U_STEVRIN_MSG_u64EncodeToken(&t);
        GMSG_vMakeSocketAddress(&h.SrcAddress, 0x0900000A, 50945);
        const STEVRIN_RECEIVE_ROW* row = T_STEVRIN_pReceiveRow(u32MsgId);
        // A failed ASSERT leaves only this function. The calling test goes on, and its
        // lastStatus() then reports that no answer came.
        ASSERT_NE(row, nullptr);
        GMSG_INFO info;
        memset(&info, 0, sizeof info);
        info.pMsgHeader = &h;
        info.pDataType = row->pDataType;
        // The handler gets the test's own structure directly, so decoding from wire bytes is not
        // exercised here.
        info.pStructMsg = pvPayload;
        info.bReceived = TRUE;
        // The handler must return true even for a message it answers with ST_STATUS_FAIL; a
        // refusal is reported in the answer, not in the return value.
        EXPECT_TRUE(row->pfHandler(LINK_MAILBOX, &info, nullptr, nullptr));
    }

    // The outcome of the one answer sent since the last look: its
    // u32commFlags (waypoint and track echoes) or its U32.
    U32 lastStatus(U32 u32AnswerId)
    {
        EXPECT_EQ(s_sent.size(), 1u);
        if (s_sent.empty())
            return 0xDEADBEEF;
        const Sent s = s_sent.back();
        // Emptying the list means each answer is looked at once, and the next call again expects
        // exactly one.
        s_sent.clear();
        EXPECT_EQ(s.u32MsgId, u32AnswerId);
        return s.u32Status;
    }

    static U16 stock(const char* nm, double lat, double lon, U8 status = WP_STATUS_PERMANENT, U8 icon = 3,
                     U32 dateTime = 1000)
    {
        WAYPOINT w = {};
        w.u8Status = status;
        w.u8Icon = icon;
        w.u32DateTime = dateTime;
        w.pt = mercator(wire(lat, lon));
        // The copy is bounded by the field and the rest is already zero from the initializer, so a
        // name of full length is stored without a terminator.
        memcpy(w.sName, nm, strnlen(nm, WAYPOINT_NAME_CHARS));
        return T_NAV_u16WaypointAdd(&w, TRUE, FALSE);
    }

    static U32 storedWaypoints()
    {
        U32 n = 0;
        for (U32 i = 0; i < 3000; ++i) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(i);
            // A free slot can still return a pointer, so the status has to be checked as well as
            // null.
            if (w != nullptr && w->u8Status != WP_STATUS_FREE)
                ++n;
        }
        return n;
    }

    static int named(const char* nm)
    {
        int n = 0;
        for (U32 i = 0; i < 3000; ++i) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(i);
            n += w != nullptr && w->u8Status != WP_STATUS_FREE && strncmp(w->sName, nm, WAYPOINT_NAME_CHARS) == 0;
        }
        return n;
    }

    static U32 storedTracks()
    {
        U32 n = 0;
        // A track slot counts as used when its header holds a nonzero number of points.
        for (U32 i = 0; i < NAV_RUMBREL_SLOTS; ++i)
            n += T_NAV_pGetRumbrelHeader(i)->nCount != 0 ? 1 : 0;
        return n;
    }

    U32 query(U8 mask, U8 sort, U16 rangeM, U8 remote = 0)
    {
        GMSG_STEVRIN_QUERY q = {};
        const Wire c = wire(45.0, -93.0);
        q.u16range = rangeM;
        q.u8SortOrder = sort;
        q.u8typeMask = mask;
        q.s32coordX = c.x;
        q.s32coordY = c.y;
        receive(GMSG_ID_STEVRIN_QUERY_WAYPOINTS, &q, remote);
        // The status of a query answer is the number of entries in its list, as capture() reads
        // it. The entries themselves are fetched with T_STEVRIN_vQueryEntries.
        return lastStatus(GMSG_ID_STEVRIN_WAYPOINT_INFO);
    }
};

TEST_F(StevrinExchange, AQueryKeepsWaypointsByTypeStatusBankAndRange)
{
    const U16 hold = stock("HOLD", 45.001, -93.0, WP_STATUS_PERMANENT, STEVRIN_STAYVANE_ICON);
    const U16 a = stock("ALPHA", 45.002, -93.0);
    const U16 temp = stock("TEMP", 45.003, -93.0, WP_STATUS_TEMPORARY);
    // One degree north is about 111 km, far outside the 5000 m asked for below.
    stock("FAR", 46.0, -93.0);
    // A peer's temporary waypoint (bank 1) is never listed, its permanent one is.
    WAYPOINT peer = {};
    peer.u8Status = WP_STATUS_TEMPORARY;
    peer.u8Icon = 3;
    memcpy(peer.sName, "PEER", 4);
    peer.pt = mercator(wire(45.004, -93.0));
    ASSERT_GE(T_NAV_TWR_nAddNetworkWaypoint(0, &peer, 1), 0);
    peer.u8Status = WP_STATUS_PERMANENT;
    peer.pt = mercator(wire(45.005, -93.0));
    ASSERT_GE(T_NAV_TWR_nAddNetworkWaypoint(1, &peer, 1), 0);

    auto ids = [](U8 slot) {
        std::vector<U16> v;
        for (const ST_WAYPT_ENTRY& e : T_STEVRIN_vQueryEntries(slot))
            v.push_back(e.u16Index);
        return v;
    };
    // Type mask 1 picks the waypoint with the stayvane icon, mask 2 the others and mask 3 both.
    EXPECT_EQ(query(1, STEVRIN_SORT_DISTANCE, 5000), 1u);
    EXPECT_EQ(ids(0), (std::vector<U16>{hold}));
    EXPECT_EQ(query(2, STEVRIN_SORT_DISTANCE, 5000, 3), 3u);
    // The order follows the distances of roughly 222, 333 and 556 m. A peer's id carries its bank
    // above the low 12 bits, so bank 1, index 1 is 4096 + 1 = 4097.
    EXPECT_EQ(ids(3), (std::vector<U16>{a, temp, (U16)(1u << 12 | 1)}));
    EXPECT_EQ(ids(0), (std::vector<U16>{hold})) << "another remote's slot keeps its result";
    EXPECT_EQ(query(3, STEVRIN_SORT_NAME, 5000), 4u);
    const auto byName = ids(0);
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(byName[0], a);
    // HOLD is 0.001 degrees away, about 111 m, while the next one, ALPHA, is already at about 222
    // m.
    EXPECT_EQ(query(3, STEVRIN_SORT_DISTANCE, 150), 1u) << "only HOLD lies within 150 m";
    const auto e = T_STEVRIN_vQueryEntries(0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].u16Bearing, 0u);
    EXPECT_NEAR(e[0].u16Distance, 111.1 * 3.2808, 3.0) << "about 111 m north, in feet";
}

// By distance the list is ordered on the full 16-bit distance in feet
// (distances either side of each multiple of 256 included), and waypoints
// at the same distance stay in the order the store was scanned: lowest id
// first, peers after the unit's own.
TEST_F(StevrinExchange, AQueryByDistanceOrdersOnAllSixteenBitsAndKeepsTiesInScanOrder)
{
    // Spread north and south of the centre (45, -93) at distances from a
    // few feet to past 0x2000 feet; every point twice, under two names, so
    // that each distance is a tie of two.
    const double steps[] = {0.00002, 0.0007, 0.00071, 0.0014, 0.0021, 0.0069, 0.0003, 0.0055, 0.0001, 0.0008};
    std::vector<U16> own;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const double lat = 45.0 + (i % 2 ? steps[i] : -steps[i]);
        char nm[24];
        snprintf(nm, sizeof nm, "A%02zu", i);
        // Both names of a pair are stocked one after the other, so own[2 * i] and own[2 * i + 1]
        // share the position of step i. The peer added below copies own[4] and thereby joins the
        // pair of step 2.
        own.push_back(stock(nm, lat, -93.0));
        snprintf(nm, sizeof nm, "B%02zu", i);
        own.push_back(stock(nm, lat, -93.0));
    }
    WAYPOINT peer = {};
    peer.u8Status = WP_STATUS_PERMANENT;
    peer.u8Icon = 3;
    memcpy(peer.sName, "PEER", 4);
    peer.pt = T_NAV_pGetWaypoint(own[4])->pt; // a third at the same spot
    ASSERT_GE(T_NAV_TWR_nAddNetworkWaypoint(7, &peer, 1), 0);

    ASSERT_EQ(query(3, STEVRIN_SORT_DISTANCE, 5000), own.size() + 1);
    const std::vector<ST_WAYPT_ENTRY> e = T_STEVRIN_vQueryEntries(0);
    ASSERT_EQ(e.size(), own.size() + 1);
    bool bHighByteUsed = false;
    for (size_t i = 1; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(e[i - 1].u16Distance, e[i].u16Distance);
        if (e[i - 1].u16Distance == e[i].u16Distance) {
            // Scan order is rising id order, so within a tie the ids must rise. The peer's id,
            // 4096 + 7, lies above those of its two neighbours.
            EXPECT_LT(e[i - 1].u16Index, e[i].u16Index);
        }
        bHighByteUsed = bHighByteUsed || (e[i - 1].u16Distance >> 8) != (e[i].u16Distance >> 8);
    }
    // Guards the test itself: if all distances fell in one block of 256 feet, the order check
    // would pass without using the high byte.
    EXPECT_TRUE(bHighByteUsed);
    // The peer's waypoint follows the two own ones at its spot.
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].u16Index == (U16)(1u << 12 | 7)) {
            // i is unsigned, so without this check e[i - 2] would wrap around and read outside the
            // vector.
            ASSERT_GE(i, 2u);
            EXPECT_EQ(e[i - 2].u16Index, own[4]);
            EXPECT_EQ(e[i - 1].u16Index, own[5]);
        }
}

TEST_F(StevrinExchange, APageAnswersWhatTheSlotHolds)
{
    for (int i = 0; i < 12; ++i) {
        char nm[16];
        snprintf(nm, sizeof nm, "W%02d", i % 100);
        ASSERT_NE(stock(nm, 45.0 + 0.0001 * (i + 1), -93.0), 0xFFFF);
    }
    // The query is made as remote 2, and the page requests below use the same id, because a page
    // is cut from that remote's own slot.
    ASSERT_EQ(query(3, STEVRIN_SORT_DISTANCE, 5000, 2), 12u);
    struct Case {
        U32 first;
        U32 count;
        U32 want;
    } cases[] = {{0, 10, 10}, {10, 10, 2}, {20, 10, 0}, {11, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // The first index goes in the high half and the count in the low half, so first 10 and
        // count 10 make 0x000A000A. With 12 entries in the slot, that page holds only the last 2.
        U32 word = c.first << 16 | c.count;
        receive(GMSG_ID_STEVRIN_GET_WAYPOINTS, &word, 2);
        EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_U_WAYPOINT_LIST), c.want) << "the list's count";
    }
}

TEST_F(StevrinExchange, StoringWaypointsFromTheRemote)
{
    const Wire p = wire(45.01, -93.01);
    // A new waypoint is stored, its status 0 taken as temporary.
    GMSG_STEVRIN_U_WAYPOINT w = waypointMsg("NEWONE", p, 0);
    receive(GMSG_ID_STEVRIN_U_STORE_WAYPOINT, &w);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_U_STORE_WP_ACK), (U32)ST_STATUS_SUCCESS);
    const S32 id = T_NAV_nFindWaypointAtPosition(mercator(p), FALSE);
    // The lookup returns an S32 but reports "none" as 0xFFFF, not as -1.
    ASSERT_NE(id, 0xFFFF);
    EXPECT_EQ(T_NAV_pGetWaypoint(id)->u8Status, WP_STATUS_TEMPORARY);
    // The stored name need not end in a zero, so the read is limited to 12 characters and the
    // comparison stops at the first zero.
    EXPECT_STREQ(std::string(T_NAV_pGetWaypoint(id)->sName, 12).c_str(), "NEWONE");
    EXPECT_EQ(s_u16LastSaved, id);
    EXPECT_EQ(T_STEVRIN_u16TempWaypt(), id);

    // Another at the same position answers success and stores nothing.
    const U32 before = storedWaypoints();
    GMSG_STEVRIN_U_WAYPOINT again = waypointMsg("OTHER", p, 1);
    // Cleared so that the check below proves the second store reported the id again, rather than
    // finding the value left by the first.
    s_u16LastSaved = 0xFFFF;
    receive(GMSG_ID_STEVRIN_U_STORE_WAYPOINT, &again);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_U_STORE_WP_ACK), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(storedWaypoints(), before);
    EXPECT_EQ(s_u16LastSaved, id) << "the existing waypoint is the last saved";
    EXPECT_EQ(T_STEVRIN_u16TempWaypt(), 0xFFFF);

    // Status 4 (two low bits clear) is stored as temporary; an empty name as "U-ERR";
    // an upload keeps the remote's depth.
    GMSG_STEVRIN_U_WAYPOINT up = waypointMsg("", wire(45.02, -93.02), 4);
    receive(GMSG_ID_STEVRIN_U_UPLOAD_WAYPT, &up);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_UPLOAD_WP_ACK), (U32)ST_STATUS_SUCCESS);
    const S32 upId = T_NAV_nFindWaypointAtPosition(mercator(wire(45.02, -93.02)), FALSE);
    ASSERT_NE(upId, 0xFFFF);
    EXPECT_EQ(T_NAV_pGetWaypoint(upId)->u8Status, WP_STATUS_TEMPORARY);
    EXPECT_STREQ(std::string(T_NAV_pGetWaypoint(upId)->sName, 12).c_str(), "U-ERR");
    EXPECT_EQ(T_NAV_pGetWaypoint(upId)->u16Depth, 77);

    // A position that does not convert fails.
    GMSG_STEVRIN_U_WAYPOINT bad = waypointMsg("BAD", {0, 89 * 6000000});
    receive(GMSG_ID_STEVRIN_U_STORE_WAYPOINT, &bad);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_U_STORE_WP_ACK), (U32)ST_STATUS_FAIL);

    // Deleting an identical one removes it and always answers 1.
    GMSG_STEVRIN_U_WAYPOINT del = waypointMsg("", wire(45.02, -93.02), 2);
    del.u16depth = 77;
    receive(GMSG_ID_STEVRIN_U_DELETE_WAYPOINT, &del);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_DELETE_WAYPT_ACK), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(T_NAV_pGetWaypoint(upId)->u8Status, WP_STATUS_FREE);
}

TEST_F(StevrinExchange, StoringTracksFromTheRemote)
{
    TrackMsg t = trackMsg("LAKE RUN", 20);
    receive(GMSG_ID_STEVRIN_UPLOAD_RUMBREL, &t.m);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_UPLOAD_RUMBREL_ACK), (U32)ST_STATUS_SUCCESS);
    receive(GMSG_ID_STEVRIN_UPLOAD_RUMBREL, &t.m);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_UPLOAD_RUMBREL_ACK), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(storedTracks(), 1u) << "the same track twice is stored once";
    const RUMBREL* r = T_NAV_pGetRumbrel(0);
    // The stored track counts points, whereas the message that brought it counted 40 coordinate
    // values.
    EXPECT_EQ(r->nCount, 20u);
    EXPECT_STREQ(std::string(r->sName, 12).c_str(), "LAKE RUN");
    EXPECT_NE(r->u32PointsHash, 0u);

    // An empty name becomes "U-ERR"; a track over 352 points is refused.
    TrackMsg noName = trackMsg("", 3, 44.0);
    receive(GMSG_ID_STEVRIN_UPLOAD_RUMBREL, &noName.m);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_UPLOAD_RUMBREL_ACK), (U32)ST_STATUS_SUCCESS);
    bool found = false;
    for (U32 i = 0; i < NAV_RUMBREL_SLOTS; ++i)
        found |= T_NAV_pGetRumbrel(i)->nCount == 3 && std::string(T_NAV_pGetRumbrel(i)->sName, 5) == "U-ERR";
    EXPECT_TRUE(found);
    TrackMsg tooLong = trackMsg("LONG", 353, 43.0);
    receive(GMSG_ID_STEVRIN_UPLOAD_RUMBREL, &tooLong.m);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_UPLOAD_RUMBREL_ACK), (U32)ST_STATUS_FAIL);
    TrackMsg empty = trackMsg("EMPTY", 0);
    receive(GMSG_ID_STEVRIN_UPLOAD_RUMBREL, &empty.m);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_UPLOAD_RUMBREL_ACK), (U32)ST_STATUS_FAIL);
    EXPECT_EQ(storedTracks(), 2u);

    // With the link's navigation off a store is answered 1 and stores nothing.
    s_bNavEnabled = false;
    TrackMsg off = trackMsg("OFF", 4, 42.0);
    receive(GMSG_ID_STEVRIN_U_STORE_RUMBREL, &off.m);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_U_STORE_RUMBREL_ACK), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(storedTracks(), 2u);

    // Deleting by content.
    receive(GMSG_ID_STEVRIN_U_DELETE_RUMBREL, &t.m);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_DELETE_RUMBREL_ACK), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(storedTracks(), 1u);
}

TEST_F(StevrinExchange, SettingsFromTheRemoteWriteOnlyTheLinksKeys)
{
    // The value is in thousandths, so 528 is stored as 0.528, and the leading 4242 ends up under
    // SICT.
    GMSG_STEVRIN_CFGITEM item = {4242, FCID("SIBT"), 528};
    receive(GMSG_ID_STEVRIN_CONFIG_ITEM, &item);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_ACK), (U32)ST_STATUS_SUCCESS);
    float f = 0;
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("SIBT"), &f, nullptr, nullptr));
    EXPECT_FLOAT_EQ(f, 0.528f);
    U32 u = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("SICT"), &u, nullptr, nullptr));
    EXPECT_EQ(u, 4242u);

    // Gives the key a known value first, so that an ignored write can be told from one that went
    // through. The remote is answered with success either way.
    H_DATABASE_bUpdateEverythingU32(FCID("SMDL"), 7, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    GMSG_STEVRIN_CFGITEM model = {4243, FCID("SMDL"), 99};
    receive(GMSG_ID_STEVRIN_CONFIG_ITEM, &model);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_ACK), (U32)ST_STATUS_SUCCESS);
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("SMDL"), &u, nullptr, nullptr));
    EXPECT_EQ(u, 7u) << "not a key of the link";

    // A list is walked no further than it holds.
    GMSG_STEVRIN_DBCONFIG items[] = {{FCID("SIBT"), 1000}, {FCID("SATO"), 0}, {FCID("SMDL"), 5}};
    // The message claims 99 items while its array holds 3, so trusting the claim would read past
    // items.
    GMSG_STEVRIN_CFGLIST list = {4244, 99, {3, items}};
    receive(GMSG_ID_STEVRIN_CONFIG_LIST, &list);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_ACK), (U32)ST_STATUS_SUCCESS);
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("SIBT"), &f, nullptr, nullptr));
    EXPECT_FLOAT_EQ(f, 1.0f);
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("SATO"), &u, nullptr, nullptr));
    EXPECT_EQ(u, 0u);
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("SMDL"), &u, nullptr, nullptr));
    EXPECT_EQ(u, 7u);

    GMSG_STEVRIN_U_NAME_CHANGE change = {};
    name(change.uName, STEVRIN_NAME_UNITS, "TWELVECHARSX");
    receive(GMSG_ID_STEVRIN_U_NAME_CHANGE, &change);
    EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_ACK), (U32)ST_STATUS_SUCCESS);
    // Twelve characters were sent and eleven arrive. s_acActive has room for all twelve and a
    // terminator, so the cut is not made by setActive().
    EXPECT_STREQ(s_acActive, "TWELVECHARS");
}

TEST_F(StevrinExchange, AScreenshotWithALostChunkIsDiscardedAndTheNextOneArrives)
{
    std::vector<U8> png(5000);
    for (size_t i = 0; i < png.size(); ++i)
        png[i] = (U8)(i * 7);
    // Sub-message 0 opens a transfer with the total length in the offset field, 1 carries a chunk
    // at its offset, and 2 closes the transfer. An empty chunk passes a null pointer.
    auto send = [&](U32 sub, U32 offset, size_t from, size_t n) {
        GMSG_STEVRIN_SCREENSHOT s = {sub, offset, {(int)n, n ? png.data() + from : nullptr}};
        receive(GMSG_ID_STEVRIN_SCREENSHOT, &s);
    };
    send(0, 5000, 0, 0);
    send(1, 0, 0, 2000);
    send(1, 4000, 4000, 1000); // the chunk at 2000 was lost
    send(2, 0, 0, 0);
    EXPECT_EQ(L_MBOX_Receive(CARD_MAILBOX), nullptr) << "nothing reaches the card task";

    send(0, 5000, 0, 0);
    send(1, 0, 0, 2000);
    send(1, 2000, 2000, 2000);
    // By now 4000 bytes have arrived, so offset 3000 is not the next one expected. Such a chunk
    // must not spoil the transfer, because the right one at 4000 still completes it.
    send(1, 3000, 3000, 2000); // out of order: ignored
    // 4000 + 1001 is 5001, one byte more than the 5000 announced.
    send(1, 4000, 4000, 1001); // past the end: ignored
    send(1, 4000, 4000, 1000);
    send(2, 0, 0, 0);
    MSGHEADER* p = L_MBOX_Receive(CARD_MAILBOX);
    ASSERT_NE(p, nullptr);
    auto* m = reinterpret_cast<MSG_STEVRIN_SCREENSHOT*>(p);
    EXPECT_EQ(m->header.Cmd, CMD_ID_STEVRIN_SCREENSHOT);
    ASSERT_EQ(m->u32Length, 5000u);
    EXPECT_EQ(memcmp(m->pData, png.data(), png.size()), 0);
    // Whoever receives the mail owns both the picture and the mail, so the test releases the two
    // itself.
    H_MEMORY_vFree(m->pData);
    H_MEMORY_vDumpMail(p);
    EXPECT_TRUE(s_sent.empty()) << "screenshots are not answered";

    // A length the heap cannot give is refused, not waited for.
    send(0, 0xFFFFF000u, 0, 0);
    send(1, 0, 0, 100);
    send(2, 0, 0, 0);
    EXPECT_EQ(L_MBOX_Receive(CARD_MAILBOX), nullptr);
}

// ---- Requests ----

TEST_F(StevrinExchange, AGoToReusesAnIdenticalWaypointAndStoresANewOneAsTemporary)
{
    const Wire p = wire(45.03, -93.03);
    const U16 known = stock("KNOWN", 45.03, -93.03, WP_STATUS_PERMANENT, 3, 1234);
    ASSERT_NE(known, 0xFFFF);
    // The same name, position, icon, depth and date-time: the unit's own.
    GMSG_STEVRIN_U_WAYPOINT same = waypointMsg("KNOWN", p, 1, 3, 1234);
    // waypointMsg() sets a depth of 77, which would make this a different waypoint, so the depth
    // is taken from the stored one.
    same.u16depth = T_NAV_pGetWaypoint(known)->u16Depth;
    // (The unit's navigation it starts adds a start point of its own.)
    receive(GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &same);
    EXPECT_TRUE(s_sent.empty()) << "a go-to is not answered";
    EXPECT_EQ(s_u16LastSaved, known);
    EXPECT_EQ(T_STEVRIN_u16TempWaypt(), 0xFFFF);
    // Counting by name leaves out the start point that the go-to adds, which storedWaypoints()
    // would include.
    EXPECT_EQ(named("KNOWN"), 1);

    GMSG_STEVRIN_U_WAYPOINT fresh = waypointMsg("FRESH", wire(45.04, -93.04), 1);
    receive(GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &fresh);
    EXPECT_EQ(named("FRESH"), 1);
    ASSERT_NE(s_u16LastSaved, 0xFFFF);
    EXPECT_EQ(T_STEVRIN_u16TempWaypt(), s_u16LastSaved);
    // The message carried status 1, yet a waypoint created by a go-to is stored as temporary.
    EXPECT_EQ(T_NAV_pGetWaypoint(s_u16LastSaved)->u8Status, WP_STATUS_TEMPORARY);
}

TEST_F(StevrinExchange, AnUploadWithAFailedItemLeavesNoneOfItBehind)
{
    const U32 waypointsBefore = storedWaypoints();
    const U32 tracksBefore = storedTracks();
    struct Case {
        // The failing case has to come first: its rollback returns the store to the starting
        // counts, so the second case can send the same waypoint and track again as new ones.
        const char* name;
        bool failing;
    } cases[] = {{"one track failed", true}, {"all stored", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T_STEVRIN_vStartUploadBookkeeping();
        GMSG_STEVRIN_U_WAYPOINT w = waypointMsg("UPW", wire(45.05, -93.05), 1);
        receive(GMSG_ID_STEVRIN_U_UPLOAD_WAYPT, &w);
        TrackMsg t = trackMsg("UPT", 5, 41.0);
        receive(GMSG_ID_STEVRIN_UPLOAD_RUMBREL, &t.m);
        TrackMsg bad = trackMsg("BAD", c.failing ? 353 : 6, 40.0);
        receive(GMSG_ID_STEVRIN_UPLOAD_RUMBREL, &bad.m);
        // Drops the three upload answers, so that lastStatus() below finds only the one to the
        // stop command.
        s_sent.clear();
        // Items go into the store as they arrive, even in the failing case. It is the stop command
        // that takes them out again.
        EXPECT_EQ(storedWaypoints(), waypointsBefore + 1);
        GMSG_STEVRIN_CMD end = {ST_CMD_STOP_AUTOUPLOAD, 0, 0};
        receive(GMSG_ID_STEVRIN_COMMAND, &end);
        EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_ACK), (U32)ST_STATUS_SUCCESS);
        EXPECT_FALSE(T_STEVRIN_bUploadActive());
        if (c.failing) {
            EXPECT_EQ(storedWaypoints(), waypointsBefore);
            EXPECT_EQ(storedTracks(), tracksBefore);
        } else {
            EXPECT_EQ(storedWaypoints(), waypointsBefore + 1);
            EXPECT_EQ(storedTracks(), tracksBefore + 2);
        }
    }
}

TEST_F(StevrinExchange, EndingATemporaryRouteListRouteDeletesIt)
{
    const U16 a = stock("RA", 45.06, -93.06);
    const U16 b = stock("RB", 45.07, -93.07);
    ROUTE r = {};
    r.nCount = 2;
    r.u32DateTime = 99;
    memcpy(r.sName, "REMOTE", 6);
    r.anWaypoint[0] = a;
    r.anWaypoint[1] = b;
    const U16 route = T_NAV_u16SaveRouteFromStevrin(&r);
    ASSERT_NE(route, 0xFFFF);
    struct Case {
        U32 param;
        bool temporary;
        bool deleted;
    } cases[] = {{0xA0000, true, false}, {0x20000, false, false}, {0x20000, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        // Set anew for each case, so that none depends on what the previous command left as the
        // followed route.
        T_STEVRIN_vSetFollowedRoute(c.temporary ? TRUE : FALSE, TRUE, route);
        GMSG_STEVRIN_CMD clr = {ST_CMD_CLR_ROUTE_CONFIRM, c.param, 0};
        receive(GMSG_ID_STEVRIN_COMMAND, &clr);
        EXPECT_EQ(lastStatus(GMSG_ID_STEVRIN_ACK), (U32)ST_STATUS_SUCCESS);
        // A deleted route is recognised by its slot holding no waypoints.
        EXPECT_EQ(T_NAV_pGetRoute(route)->nCount == 0, c.deleted);
    }
    T_STEVRIN_vSetFollowedRoute(FALSE, FALSE, 0xFFFF);
}

} // namespace
