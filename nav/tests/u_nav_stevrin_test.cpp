// The trolling-motor link's hooks into the navigation: the closeness and
// state predicates, the mails of every mailer as the navigation task reads
// them, and the recorded tracks' identity against python3's hashlib.
#include "nav/core/u_nav_stevrin.h"
#include "nav/tests/nav_stevrin_world.h"
#include "nav/tests/nav_waypoint_util.h"

#include "gmsg/gsocket.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_startup.h"
#include "util/u_convert.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace stw;

// Stores the flag with DB_TIMEOUT_NEVER, so that what a predicate reads later does not depend on
// how long the test has been running.
void setB(const char* key, bool b)
{
    H_DATABASE_bUpdateEverythingBoolean(k(key), b ? TRUE : FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Adds nothing to the fixture. gtest names a suite after its fixture class, so this gives the
// tests below a suite of their own on the shared setup.
class StevrinHooks : public Stevrin {};

// The limit itself must read as not close. A quarter statute mile is 402.336 m, and the cases step
// over it closely: 0.2499 miles is about 402.18 m and 0.2501 miles about 402.50 m.
TEST_F(StevrinHooks, TheCursorIsCloseStrictlyBelowAQuarterMileAndOnlyWithAValidDistance)
{
    struct Case {
        double miles;
        bool close;
    } cases[] = {{0.0, true}, {0.2499, true}, {0.25, false}, {0.2501, false}, {3.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.miles);
        // Metres as the unit converts the user's statute miles.
        const float fMetres = (float)dConvertToInternal(c.miles, D_DISTANCE, U_STAT_MILES);
        // The distance is stored as a float, so the predicate compares a rounded value; the exact
        // 0.25 mile case has to come out as not close even so.
        H_DATABASE_bUpdateEverythingFloat(k("ICBD"), fMetres, P_NORMAL, D_DISTANCE, nullptr, DB_TIMEOUT_NEVER);
        EXPECT_EQ(U_NAV_STEVRIN_bIsCursorPointCloseForStevrinNav() != FALSE, c.close);
    }
    expire("ICBD");
    EXPECT_FALSE(U_NAV_STEVRIN_bIsCursorPointCloseForStevrinNav()) << "an invalid cursor distance";
    H_DATABASE_vDeleteEntry(k("ICBD"));
    EXPECT_FALSE(U_NAV_STEVRIN_bIsCursorPointCloseForStevrinNav()) << "no cursor distance";
}

// The offsets 390 and 415 are chosen to have the limit of 402.336 m between them, and the third
// waypoint lies at the boat's own position, where a distance of zero must count as close.
TEST_F(StevrinHooks, AWaypointIsCloseBelowAQuarterMileFromTheBoatAndNeverWithoutAPosition)
{
    const U16 near = add(wp(WP_STATUS_PERMANENT, at(0, 390).x, at(0, 390).y, "NEAR"));
    const U16 far = add(wp(WP_STATUS_PERMANENT, at(0, 415).x, at(0, 415).y, "FAR"));
    const U16 under = add(wp(WP_STATUS_PERMANENT, at(0, 0).x, at(0, 0).y, "UNDER"));
    // 0xFFFF is the index of a failed add. Without these checks a failed FAR would go unnoticed,
    // since the predicate answers false for 0xFFFF as well.
    ASSERT_NE(near, 0xFFFF);
    ASSERT_NE(far, 0xFFFF);
    ASSERT_NE(under, 0xFFFF);
    boatAt(at(0, 0));
    EXPECT_TRUE(U_NAV_STEVRIN_bIsWaypointCloseForStevrinNav(near));
    EXPECT_FALSE(U_NAV_STEVRIN_bIsWaypointCloseForStevrinNav(far));
    EXPECT_TRUE(U_NAV_STEVRIN_bIsWaypointCloseForStevrinNav(under));
    EXPECT_FALSE(U_NAV_STEVRIN_bIsWaypointCloseForStevrinNav(0xFFFF));
    EXPECT_FALSE(U_NAV_STEVRIN_bIsWaypointCloseForStevrinNav(2999)) << "a free slot";

    // Asks again about the waypoint under the boat, which was close a moment ago, so only the
    // missing position can turn the answer to false.
    H_DATABASE_vDeleteEntry(k("ILAT"));
    H_DATABASE_vDeleteEntry(k("ILON"));
    EXPECT_FALSE(U_NAV_STEVRIN_bIsWaypointCloseForStevrinNav(under)) << "no GPS position";
}

// No boat position is set here: the test writes the distance straight into the track's header and
// the predicate has to go by that. The field holds whole metres, so 402 is the last close value
// and 403 the first that is not.
TEST_F(StevrinHooks, ATrackIsCloseByItsLastComputedDistance)
{
    auto r = std::make_unique<RUMBREL>();
    *r = RUMBREL{};
    r->nCount = 2;
    r->aTrackPoints[0] = at(0, 0);
    r->aTrackPoints[1] = at(0, 10);
    // Copies the two letters without a terminator; the zeroed record supplies it.
    memcpy(r->sName, "T1", 2);
    const U16 slot = T_NAV_u16RumbrelAdd(r.get());
    ASSERT_NE(slot, 0xFFFF);
    struct Case {
        U32 metres;
        bool close;
    } cases[] = {{0, true}, {402, true}, {403, false}, {5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metres);
        // The header is shared navigation data, so it is both fetched and written with
        // RES_NAV_DATA held. The lock is given back before the predicate is called.
        L_MUTEX_LockWait(RES_NAV_DATA);
        T_NAV_pGetRumbrelHeader(slot)->u32ClosestDTG = c.metres;
        L_MUTEX_Unlock(RES_NAV_DATA);
        EXPECT_EQ(U_NAV_STEVRIN_bIsRumbrelCloseForStevrinNav(slot) != FALSE, c.close);
    }
    EXPECT_FALSE(U_NAV_STEVRIN_bIsRumbrelCloseForStevrinNav(NAV_RUMBREL_SLOTS));
    // The modulo keeps the neighbour in range: had the track taken the last slot, the neighbour
    // would be slot 0.
    EXPECT_FALSE(U_NAV_STEVRIN_bIsRumbrelCloseForStevrinNav((slot + 1) % NAV_RUMBREL_SLOTS)) << "a free slot";
}

TEST_F(StevrinHooks, StatePredicatesReadTheirKeys)
{
    // Starts with the keys missing altogether, which each predicate must read as false and not as
    // an error.
    for (const char* key : {"SIUF", "IPNE", "IPNO", "IPMD"})
        H_DATABASE_vDeleteEntry(k(key));
    EXPECT_FALSE(U_NAV_STEVRIN_bIsStevrinConnectedBefore());
    EXPECT_FALSE(U_NAV_STEVRIN_bIsStevrinNavigationEnabled());
    EXPECT_FALSE(U_NAV_STEVRIN_bIsRumbrelNavActive());
    setB("SIUF", true);
    setB("IPNE", true);
    EXPECT_TRUE(U_NAV_STEVRIN_bIsStevrinConnectedBefore());
    EXPECT_TRUE(U_NAV_STEVRIN_bIsStevrinNavigationEnabled());

    // Track navigation counts as active only when IPNO is set and IPMD is 1 or 2. Each case writes
    // both keys, so no case depends on the one before it.
    struct Case {
        bool navigating;
        U32 mode;
        bool active;
    } cases[] = {{true, 1, true},  {true, 2, true},  {true, 3, false}, {true, 5, false},
                 {true, 9, false}, {false, 1, false}, {false, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.navigating << " mode " << c.mode);
        setB("IPNO", c.navigating);
        H_DATABASE_bUpdateEverythingU32(k("IPMD"), c.mode, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        EXPECT_EQ(U_NAV_STEVRIN_bIsRumbrelNavActive() != FALSE, c.active);
    }
}

// ---- Mailers ----

struct Mail {
    S32 cmd;
    S32 sub;
    // Not owned by this struct: the block still belongs to the mail it came with.
    void* data;
};

// Takes the one mail waiting in mailbox 16 and reads it; the caller checks
// its block, then hands it to the navigation task.
Mail takeOne(NAV_STEVRIN_DATA_MSG** ppMail)
{
    // gtest's ASSERT macros work only in functions returning void, so a missing mail is handled by
    // hand: -1 in both commands, and *ppMail left as the caller set it. Callers therefore start
    // with a null pointer.
    MSGHEADER* p = L_MBOX_Receive(NAV_MAILBOX);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(L_MBOX_Receive(NAV_MAILBOX), nullptr) << "one mail only";
    if (p == nullptr)
        return {-1, -1, nullptr};
    auto* m = reinterpret_cast<NAV_STEVRIN_DATA_MSG*>(p);
    EXPECT_EQ(m->header.Cmd, CMD_ID_NAV_STEVRIN);
    *ppMail = m;
    return {m->eStCmd, m->eStSubCmd, m->pData};
}

// Plays the navigation task for one mail. The mail is released only after the command has run,
// because the handler reads it; the data block is left to the handler.
void execute(NAV_STEVRIN_DATA_MSG* m)
{
    T_NAV_STEVRIN_vExecuteStevrinCmd(m);
    H_MEMORY_vDumpMail(&m->header.msghdr);
}

TEST_F(StevrinHooks, MailersWithoutDataPostTheirCommandAndSubCommand)
{
    struct Case {
        void (*fn)(void);
        S32 cmd;
        S32 sub;
    } cases[] = {{U_NAV_STEVRIN_vFollowContour_1, 1, 1},   {U_NAV_STEVRIN_vFollowContour_2, 1, 2},
                 {U_NAV_STEVRIN_vExtendFTC, 1, 3},         {U_NAV_STEVRIN_vReverseFTC, 1, 4},
                 {U_NAV_STEVRIN_vEndFTC, 1, 6},            {U_NAV_STEVRIN_vOnFTCEnded, 1, 11},
                 {U_NAV_STEVRIN_vRumbrelNavEnded, 2, 2},   {U_NAV_STEVRIN_vRumbrelRecordingEnded, 2, 5},
                 {U_NAV_STEVRIN_vDisplayAutopilotAdjustMenu, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cmd << "/" << c.sub);
        c.fn();
        NAV_STEVRIN_DATA_MSG* m = nullptr;
        const Mail got = takeOne(&m);
        EXPECT_EQ(got.cmd, c.cmd);
        EXPECT_EQ(got.sub, c.sub);
        EXPECT_EQ(got.data, nullptr);
        // These mails are released without being executed, so none of the commands takes effect.
        // The check covers a mailer that posted nothing.
        if (m != nullptr)
            H_MEMORY_vDumpMail(&m->header.msghdr);
    }
    drainAll();
}

TEST_F(StevrinHooks, MailersWithDataHandTheirBlockToTheNavigationTask)
{
    const POINT p = at(12, 34);
    // Points are copies.
    for (auto [fn, sub] : {std::pair{&U_NAV_STEVRIN_vRumbrelRecordingStarted, 3},
                           std::pair{&U_NAV_STEVRIN_vRumbrelRecordPoint, 4}}) {
        // The point lives on the test's stack while the mail is read later, so the mailer has to
        // post a block of its own with equal contents.
        fn(&p);
        NAV_STEVRIN_DATA_MSG* m = nullptr;
        const Mail got = takeOne(&m);
        EXPECT_EQ(got.cmd, 2);
        EXPECT_EQ(got.sub, sub);
        ASSERT_NE(got.data, nullptr);
        EXPECT_NE(got.data, &p);
        EXPECT_EQ(*static_cast<const POINT*>(got.data), p);
        execute(m);
    }
    // Contour records are passed on as they are.
    for (auto [fn, sub] : {std::pair{&U_NAV_STEVRIN_vOnFTCStarted, 7}, std::pair{&U_NAV_STEVRIN_vOnFTCExtended, 8},
                           std::pair{&U_NAV_STEVRIN_vOnFTCNewOffset, 9}, std::pair{&U_NAV_STEVRIN_vOnFTCReversed, 10}}) {
        // Ownership passes with the call: the mail must carry this very pointer, and the test does
        // not free it.
        RUMBREL* r = heapTrack({p, at(20, 40)});
        fn(r);
        NAV_STEVRIN_DATA_MSG* m = nullptr;
        const Mail got = takeOne(&m);
        EXPECT_EQ(got.cmd, 1);
        EXPECT_EQ(got.sub, sub);
        EXPECT_EQ(got.data, r);
        execute(m);
    }
    // Track events carry a start record with a copy of the track.
    auto t = std::make_unique<RUMBREL>();
    *t = RUMBREL{};
    t->nCount = 2;
    t->aTrackPoints[0] = p;
    t->aTrackPoints[1] = at(30, 30);
    memcpy(t->sName, "FOLLOWED", 8);
    // The three mailers take different arguments, so each call is wrapped in a lambda. The lambdas
    // hold t by reference, and the other fields are what the posted start record must contain.
    struct Case {
        std::function<void()> fn;
        S32 sub;
        bool track;
        BOOLEAN toStart;
        U16 index;
        S32 type;
    } cases[] = {
        {[&] { U_NAV_STEVRIN_vRumbrelNavStarted(t.get(), TRUE, 1, RUMBREL_TYPE_REGULAR); }, 0, true, TRUE, 1,
         RUMBREL_TYPE_REGULAR},
        {[&] { U_NAV_STEVRIN_vRumbrelNavReversed(FALSE, 0); }, 1, false, FALSE, 0, 0},
        {[&] { U_NAV_STEVRIN_vRumbrelRecordingSync(t.get()); }, 6, true, FALSE, 0, RUMBREL_TYPE_RECORDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        c.fn();
        NAV_STEVRIN_DATA_MSG* m = nullptr;
        const Mail got = takeOne(&m);
        EXPECT_EQ(got.cmd, 2);
        EXPECT_EQ(got.sub, c.sub);
        ASSERT_NE(got.data, nullptr);
        const auto* start = static_cast<const RUMBREL_NAV_START_MSG*>(got.data);
        EXPECT_EQ(start->bToStart, c.toStart);
        EXPECT_EQ(start->nClosestTP, c.index);
        EXPECT_EQ((S32)start->eRumbrelType, c.type);
        if (c.track) {
            ASSERT_NE(start->pRumbrel, nullptr);
            // The track has to be a copy, because t stays owned by the unique_ptr here while the
            // navigation side releases what it is sent.
            EXPECT_NE(start->pRumbrel, t.get());
            EXPECT_EQ(start->pRumbrel->nCount, 2u);
            EXPECT_STREQ(start->pRumbrel->sName, "FOLLOWED");
        } else {
            EXPECT_EQ(start->pRumbrel, nullptr);
        }
        execute(m);
    }
    // Reset and drain come before the comparison, since blocks still held by the link's state or
    // by waiting mails would otherwise count as lost.
    resetStevrin();
    drainAll();
    EXPECT_EQ(heapMark(), heap) << "every block released by the navigation side";
}

// ---- Track identity ----

std::string pythonSha1(const std::string& hexInput)
{
    // The digits go into the shell command unquoted, so the input must be plain hex. Empty input
    // is passed as '' to keep sys.argv[1] present.
    const std::string cmd = "/usr/bin/python3 -c \"import hashlib,sys; "
                            "print(hashlib.sha1(bytes.fromhex(sys.argv[1])).hexdigest())\" " +
                            (hexInput.empty() ? std::string("''") : hexInput);
    // A failed start or a missing output line gives an empty string, which the caller catches by
    // asking for 40 digits.
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return "";
    char line[128] = {};
    const bool ok = fgets(line, sizeof line, f) != nullptr;
    pclose(f);
    std::string s = ok ? line : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

std::string hexOf(const U8* p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// The low word is the first eight digits of the digest; the high word is the low 12 bits of the
// next eight with 0x6000 set. A digest starting da39a3ee5e6b4b0d gives 0x6B0D above 0xDA39A3EE.
// Needs at least 16 hex digits.
U64 uidFromDigest(const std::string& d)
{
    const U32 h0 = (U32)std::stoul(d.substr(0, 8), nullptr, 16);
    const U32 h1 = (U32)std::stoul(d.substr(8, 8), nullptr, 16);
    return (U64)((h1 & 0xFFF) | 0x6000) << 32 | h0;
}

TEST_F(StevrinHooks, TheTrackIdentityIsTheSha1OfMacNameCountAndDate)
{
    U8 mac[6] = {};
    // The address is that of the machine running the test, so the expected digest is computed and
    // not written down. If neither interface yields one, the hashed bytes start with the name.
    const bool bMac = GSOCKET_bGetMacAddress(mac, "eth0") || GSOCKET_bGetMacAddress(mac, "eth0:avahi");
    struct Case {
        const char* name;
        size_t nameBytes; // bytes of sName hashed
        U32 count;
        U32 dateTime;
    } cases[] = {{"LAKE RUN", 8, 17, 0x12345678}, {"TWELVECHARSX", 12, 352, 0xCAFEF00D}, {"", 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RUMBREL r = {};
        memcpy(r.sName, c.name, c.nameBytes);
        r.nCount = c.count;
        r.u32DateTime = c.dateTime;
        r.aTrackPoints[0] = at(1, 2);
        U_STEVRIN_COMMON_vGenerateRumbrelUID(&r);

        std::string in = bMac ? hexOf(mac, 6) : "";
        in += hexOf((const U8*)c.name, c.nameBytes);
        // Count and date enter the hash low byte first: 17 becomes 11 00 00 00 and 0x12345678
        // becomes 78 56 34 12.
        const U8 words[8] = {(U8)c.count,          (U8)(c.count >> 8),          (U8)(c.count >> 16),
                             (U8)(c.count >> 24),  (U8)c.dateTime,              (U8)(c.dateTime >> 8),
                             (U8)(c.dateTime >> 16), (U8)(c.dateTime >> 24)};
        in += hexOf(words, 8);
        const std::string digest = pythonSha1(in);
        ASSERT_EQ(digest.size(), 40u);
        EXPECT_EQ(r.u64UID, uidFromDigest(digest));
        const U32 high = (U32)(r.u64UID >> 32);
        EXPECT_GE(high, 0x6000u);
        EXPECT_LE(high, 0x6FFFu);

        // Generates the identity a second time with only the first point and the origin changed.
        const U64 before = r.u64UID;
        r.aTrackPoints[0] = at(500, -300);
        r.ptOriginPt = at(9, 9);
        U_STEVRIN_COMMON_vGenerateRumbrelUID(&r);
        EXPECT_EQ(r.u64UID, before) << "coordinates do not enter the identity";
    }
}

} // namespace
