// The data store's write rule, reads, attributes, iterator, units and its
// fatal paths.
#include "store/h_database.h"
#include "kernel/error.h"
#include "store/h_neighbours.h"
#include "store/tests/store_fixture.h"
#include "kernel/tests/task_runner.h"

#include "testing/t_root.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Each test starts a fresh store and abandons the nodes of the last one,
// which the store by design never frees.
extern "C" const char* __lsan_default_suppressions()
{
    // Each line is a LeakSanitizer pattern matched against the functions in a leak's allocation
    // stack. Nodes made through either of these two are left out of the report, while leaks from
    // elsewhere still fail the run.
    return "leak:pdbFindOrCreateEntry\nleak:H_DATABASE_bRegisterForDataWithConditions\n";
}

// The model answer the units check asks for; a test sets it.
static BOOLEAN s_bDomestic = FALSE;
// H_SYSTEM_CALLS takes a plain function, which cannot carry state of its own, so the answer passes
// through the static flag. The flag is read at call time: a test can flip it after installing the
// table and the next check sees the new answer.
static BOOLEAN bDomesticModel(void)
{
    return s_bDomestic;
}

namespace store_test {
namespace {

TEST(FourCharId, FirstCharacterInTheLowByte)
{
    // 'S' is 0x53, 'L' 0x4C, 'N' 0x4E and 'G' 0x47. With the first character lowest they read
    // 0x474E4C53 as a number, so the leading letter of a key is its low byte.
    EXPECT_EQ(FCID("SLNG"), 0x474E4C53u);
}

// --- Write rule -------------------------------------------------------------

enum class Before { Written, Deleted, Relinquished, OnlySubscribed, WrittenWithTimeOutZero };

// One row stores 100, lets it age, then makes a single write. Acceptance and return value are
// separate columns because they are not opposites: a refused write returns nonzero only when the
// value offered differs from the one stored, so a refused 100 over a stored 100 returns zero.
struct WriteCase {
    const char* name;
    Before before;
    U32 storedPriority;
    U32 storedTimeOut; // seconds
    double ageSeconds;
    U32 writerPriority;
    U32 writtenValue;  // the stored value is 100
    bool accepted;
    bool result;       // the update's return value
};

class WriteRule : public Store, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteRule, DecidesByPriorityAndTimeOut)
{
    const WriteCase& c = GetParam();
    const FOURCHARID key = FCID("IWRT");
    switch (c.before) {
    case Before::OnlySubscribed:
        // Nothing is stored here, so the row's stored priority and time-out play no part. The key
        // is known to the store but holds no value that could defend itself.
        H_DATABASE_bRegisterForDataWithConditions(key, MB_A, TRUE, TRUE, TRUE);
        break;
    case Before::WrittenWithTimeOutZero:
        // The key is new, so zero is stored as its time-out and the value is stale from the start.
        // That is why even P_UNOWNED gets past P_HIGHEST at age 0.
        H_DATABASE_bUpdateEverythingU32(key, 100, c.storedPriority, D_UNKNOWN, nullptr, 0);
        break;
    default:
        H_DATABASE_bUpdateEverythingU32(key, 100, c.storedPriority, D_UNKNOWN, nullptr, c.storedTimeOut);
        break;
    }
    // The clock moves before the delete or relinquish, so these act on a value that already has
    // the row's age, and the write under test follows them at the same instant.
    advanceSeconds(c.ageSeconds);
    if (c.before == Before::Deleted)
        H_DATABASE_vDeleteEntry(key);
    if (c.before == Before::Relinquished)
        H_DATABASE_vRelinquishOwnership(key);

    BOOLEAN result = H_DATABASE_bUpdateValueU32(key, c.writtenValue, c.writerPriority);

    EXPECT_EQ(result != 0, c.result);
    // The expected 100 is the value stored during the set-up. No row expects a refusal without
    // having stored it first.
    EXPECT_EQ(fetchU32(key), c.accepted ? c.writtenValue : 100u);
}

// The rows fix both edges of the rule. Equal priority is enough to overwrite. Against a stronger
// value with a time-out of 4, a weaker writer loses at age 3.5 and wins at age 4, so a value
// counts as expired once its age reaches the time-out. The never-expiring row waits 864000
// seconds, ten days, and still refuses.
const WriteCase kWriteCases[] = {
    {"EqualPriorityOverwritesAFreshValue", Before::Written, P_NORMAL, 60, 1, P_NORMAL, 7, true, false},
    {"StrongerWriterOverwrites", Before::Written, P_INTERNAL_GPS, 60, 1, P_EXTERNAL_GPS, 7, true, false},
    {"WeakerWriterLosesToAFreshStrongerOne", Before::Written, P_EXTERNAL_GPS, 4, 3.5, P_INTERNAL_GPS, 7, false,
     true},
    {"RefusedWriteOfTheStoredValueReturnsZero", Before::Written, P_EXTERNAL_GPS, 4, 1, P_INTERNAL_GPS, 100, false,
     false},
    {"WeakerWriterWinsWhenTheAgeEqualsTheTimeOut", Before::Written, P_EXTERNAL_GPS, 4, 4, P_INTERNAL_GPS, 7, true,
     false},
    {"WeakerWriterWinsLongAfterTheTimeOut", Before::Written, P_HIGHEST, 4, 500, P_UNOWNED, 7, true, false},
    {"NeverExpiringValueKeepsAWeakerWriterOut", Before::Written, P_NORMAL, DB_TIMEOUT_NEVER, 864000,
     P_DEFAULT_SETTING, 7, false, true},
    {"AnyWriterGetsInAfterDelete", Before::Deleted, P_NORMAL, DB_TIMEOUT_NEVER, 0, P_DEFAULT_SETTING, 7, true,
     false},
    {"AnyWriterGetsInAfterRelinquish", Before::Relinquished, P_NORMAL, DB_TIMEOUT_NEVER, 0, P_DEFAULT_SETTING, 7,
     true, false},
    {"AnyWriterGetsIntoAKeyOnlySubscribedTo", Before::OnlySubscribed, 0, 0, 0, P_UNOWNED, 7, true, false},
    {"TimeOutZeroOnANewKeyLetsEveryWriterIn", Before::WrittenWithTimeOutZero, P_HIGHEST, 0, 0, P_UNOWNED, 7, true,
     false},
};

// GoogleTest uses the row's name as part of the test name, so a new row needs a name that is
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Store, WriteRule, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Store, AWeakerWriterTakingOverMakesTheKeyWeaker)
{
    const FOURCHARID key = FCID("IPOS");
    // A key carries the priority of its last accepted writer, not the strongest it has seen. Here
    // 1 expires at age 4, 2 takes over with a weaker priority and a fresh age, 3 is refused
    // against that fresh 2, and 4 is accepted because its writer outranks the one in between.
    H_DATABASE_bUpdateEverythingU32(key, 1, P_EXTERNAL_GPS, D_UNKNOWN, nullptr, 4);
    advanceSeconds(4);
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(key, 2, P_NMEA2K_GPS));
    // The old writer comes back stronger, the one in between is now refused.
    EXPECT_TRUE(H_DATABASE_bUpdateValueU32(key, 3, P_EXTERNAL_AIS));
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(key, 4, P_EXTERNAL_GPS));
    EXPECT_EQ(fetchU32(key), 4u);
}

TEST_F(Store, DefaultDoesNotDisplaceALoadedSettingButFillsAnEmptyKey)
{
    const FOURCHARID loaded = FCID("SLOD"), fresh = FCID("SFRE");
    H_DATABASE_bUpdateEverythingU32(loaded, 5, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // The nonzero result says that the loaded 5 stayed and differs from the offered 9. The fresh
    // key has nothing to defend, so the same default goes in there and returns zero.
    EXPECT_TRUE(H_DATABASE_bUpdateEverythingU32(loaded, 9, P_DEFAULT_SETTING, D_UNITS, nullptr, DB_TIMEOUT_NEVER));
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingU32(fresh, 9, P_DEFAULT_SETTING, D_UNITS, nullptr, DB_TIMEOUT_NEVER));
    EXPECT_EQ(fetchU32(loaded), 5u);
    EXPECT_EQ(fetchU32(fresh), 9u);
}

// --- Validity and time-outs ---------------------------------------------------

TEST_F(Store, ValidityFollowsTheKernelClock)
{
    const FOURCHARID key = FCID("IHDG");
    H_DATABASE_bUpdateEverythingFloat(key, 12.5f, P_EXTERNAL_GPS, D_HEADING, nullptr, 4);
    BOOLEAN valid = FALSE;
    advanceSeconds(3.5);
    fetchU32(key, &valid);
    EXPECT_TRUE(valid);
    // 3.5 plus 0.5 makes the age exactly 4, the time-out. The value is valid while its age is
    // below the time-out and invalid as soon as they are equal, the same edge the write rule uses.
    advanceSeconds(0.5);
    fetchU32(key, &valid);
    EXPECT_FALSE(valid);
    // A new write makes it valid again, with a fresh age.
    H_DATABASE_bUpdateValueFloat(key, 13.0f, P_EXTERNAL_GPS);
    fetchU32(key, &valid);
    EXPECT_TRUE(valid);
}

TEST_F(Store, TimeOutZeroKeepsTheStoredTimeOutOfAnExistingKey)
{
    const FOURCHARID existing = FCID("IEXI"), fresh = FCID("INEW");
    H_DATABASE_bUpdateEverythingU32(existing, 1, P_NORMAL, D_UNKNOWN, nullptr, 10);
    // The second write has equal priority and is accepted, so the data type changes to D_PERCENT.
    // Its zero time-out means "keep what is there" on an existing key, hence 10 remains. On the
    // fresh key there is nothing to keep and zero itself is stored, which makes the value invalid
    // at once.
    H_DATABASE_bUpdateEverythingU32(existing, 2, P_NORMAL, D_PERCENT, nullptr, 0);
    H_DATABASE_bUpdateEverythingU32(fresh, 2, P_NORMAL, D_PERCENT, nullptr, 0);
    DB_ATTRIBUTES a{};
    BOOLEAN valid = FALSE;
    ASSERT_TRUE(H_DATABASE_bFetch(existing, nullptr, &valid, &a));
    EXPECT_EQ(a.u32TimeOut, 10u);
    EXPECT_EQ(a.DataType, D_PERCENT);
    EXPECT_TRUE(valid);
    ASSERT_TRUE(H_DATABASE_bFetch(fresh, nullptr, &valid, &a));
    EXPECT_EQ(a.u32TimeOut, 0u);
    EXPECT_FALSE(valid);
}

// --- Reads ------------------------------------------------------------------

TEST_F(Store, FetchOfAKeyNeverWrittenLeavesTheCallersDefaults)
{
    // Two kinds of missing value are checked alike: SABS is unknown to the store, while SSUB has a
    // subscriber but no value.
    H_DATABASE_bRegisterForDataWithConditions(FCID("SSUB"), MB_A, TRUE, FALSE, FALSE);
    for (FOURCHARID key : {FCID("SABS"), FCID("SSUB")}) {
        // The defaults are values that clearing would not produce; 3, for one, is neither TRUE nor
        // FALSE. The valid flag is the exception among the outputs: it starts TRUE and has to be
        // set to FALSE even though the fetch fails.
        U32 u = 77;
        float f = 1.5f;
        BOOLEAN b = 3, valid = TRUE;
        DB_ATTRIBUTES a = {D_DEPTH, nullptr, 42};
        EXPECT_FALSE(H_DATABASE_bFetchU32(key, &u, &valid, &a));
        EXPECT_FALSE(valid);
        EXPECT_EQ(u, 77u);
        EXPECT_EQ(a.DataType, D_DEPTH);
        EXPECT_EQ(a.u32TimeOut, 42u);
        EXPECT_FALSE(H_DATABASE_bFetchFloat(key, &f, nullptr, nullptr));
        EXPECT_EQ(f, 1.5f);
        EXPECT_FALSE(H_DATABASE_bFetchBoolean(key, &b, nullptr, nullptr));
        EXPECT_EQ(b, 3);
    }
}

TEST_F(Store, TypedFormsStoreAndReturnTheirBits)
{
    H_DATABASE_bUpdateValueS32(FCID("IS32"), -5, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IFLT"), -0.25f, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("IBOO"), TRUE, P_NORMAL);
    S32 s = 0;
    float f = 0;
    BOOLEAN b = 0;
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("IS32"), &s, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("IFLT"), &f, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchBoolean(FCID("IBOO"), &b, nullptr, nullptr));
    EXPECT_EQ(s, -5);
    EXPECT_EQ(f, -0.25f);
    EXPECT_EQ(b, TRUE);
    // Reading the signed key through the unsigned form shows its bits unchanged: -5 in two's
    // complement is 0xFFFFFFFB. A boolean TRUE is held as the word 1.
    EXPECT_EQ(fetchU32(FCID("IS32")), 0xFFFFFFFBu);
    EXPECT_EQ(fetchU32(FCID("IBOO")), 1u);
    // A float is compared by its bits: -0 and +0 differ.
    EXPECT_TRUE(H_DATABASE_bUpdateValueFloat(FCID("IFLT"), 0.0f, P_DEFAULT_SETTING));
}

TEST_F(Store, PointerKeysHoldAWholePointerOthersThirtyTwoBits)
{
    static int a, b;
    const FOURCHARID key = FCID("CPTR");
    H_DATABASE_bUpdateEverythingVoidPointer(key, &a, P_NORMAL, D_POINTER, nullptr, DB_TIMEOUT_NEVER);
    void* p = nullptr;
    ASSERT_TRUE(H_DATABASE_bFetchVoidPointer(key, &p, nullptr, nullptr));
    EXPECT_EQ(p, &a);

    // Two pointers that share their low 32 bits still differ.
    DB_DATA_TYPE v;
    v.vpPointer = &a;
    // Flipping bit 40 leaves the low 32 bits equal to those of &a, which needs a pointer-sized
    // slot wider than 32 bits. The result is only stored and compared, never dereferenced.
    v.RawSlot ^= (uintptr_t)1 << 40;
    // The weaker writer is refused either way, so the return value shows the comparison: nonzero
    // means the store saw a difference, which lies only in the upper half. The next write has
    // equal priority and goes in.
    EXPECT_TRUE(H_DATABASE_bUpdateValue(key, v, P_DEFAULT_SETTING));
    EXPECT_FALSE(H_DATABASE_bUpdateValue(key, v, P_NORMAL));
    DB_DATA_TYPE got;
    ASSERT_TRUE(H_DATABASE_bFetch(key, &got, nullptr, nullptr));
    EXPECT_EQ(got.RawSlot, v.RawSlot);
    EXPECT_FALSE(H_DATABASE_bUpdateValueVoidPointer(key, &b, P_NORMAL));

    // On any other key only the 32 bits of the value count.
    const FOURCHARID word = FCID("CWRD");
    DB_DATA_TYPE w;
    // The slot gets bits from 40 upwards as well as the value 17 in its low half. A key that does
    // not hold a pointer must drop the upper part, so the whole slot reads back as 17, and
    // offering 17 again counts as the same value.
    w.RawSlot = ((uintptr_t)0xABCD << 40) | 17;
    EXPECT_FALSE(H_DATABASE_bUpdateEverything(word, w, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER));
    ASSERT_TRUE(H_DATABASE_bFetch(word, &got, nullptr, nullptr));
    EXPECT_EQ(got.RawSlot, (uintptr_t)17);
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(word, 17, P_DEFAULT_SETTING));
}

// --- Attributes ---------------------------------------------------------------

TEST_F(Store, ARefusedWriterStillNamesAKeyItsOwnerLeftBare)
{
    // The store hands back this very address rather than a copy, as the comparison with &names
    // shows. A caller's text table must therefore outlive its use through the key, which is why
    // this one is static.
    static const char* names[DB_NUM_LANGUAGES] = {"Water Temp"};
    const FOURCHARID key = FCID("IWTM");
    H_DATABASE_bUpdateValueFloat(key, 20.0f, P_NORMAL);
    // The value 1.0 is refused, hence the nonzero result, yet type, texts and time-out are all
    // taken, because the first write gave a value without attributes. The refusal of a value and
    // the filling in of attributes are separate decisions.
    EXPECT_TRUE(H_DATABASE_bUpdateEverythingFloat(key, 1.0f, P_DEFAULT_SETTING, D_TEMPERATURE, &names, 30));
    DB_ATTRIBUTES a{};
    ASSERT_TRUE(H_DATABASE_bFetch(key, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_TEMPERATURE);
    EXPECT_EQ(a.ppcText, &names);
    EXPECT_EQ(a.u32TimeOut, 30u);

    // Once named, a refused writer changes nothing.
    EXPECT_TRUE(H_DATABASE_bUpdateEverythingFloat(key, 1.0f, P_DEFAULT_SETTING, D_DEPTH, nullptr, 9));
    ASSERT_TRUE(H_DATABASE_bFetch(key, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_TEMPERATURE);
}

TEST_F(Store, ReadOrSetDefault)
{
    const FOURCHARID key = FCID("SRSD");
    H_DATABASE_bRegisterForDataWithConditions(key, MB_A, TRUE, TRUE, TRUE);
    DB_ATTRIBUTES attr = {D_PERCENT, nullptr, DB_TIMEOUT_NEVER};
    DB_DATA_TYPE v;
    // Clearing the whole slot first gives the bytes beyond the 32-bit value a defined content.
    v.RawSlot = 0;
    v.u32Val = 40;
    // The key has a subscriber but no value, so the caller's 40 is written to it.
    H_DATABASE_vReadOrSetDefault(key, &v, P_DEFAULT_SETTING, &attr);
    EXPECT_EQ(fetchU32(key), 40u);

    H_DATABASE_bUpdateValueU32(key, 55, P_NORMAL);
    // This empties the mailbox of the mails from the two writes so far, so that the final check
    // sees just what the second vReadOrSetDefault sends.
    drain(MB_A);
    DB_ATTRIBUTES other = {D_SIGNED32, nullptr, 0};
    v.u32Val = 1;
    // With a value present the call becomes a read: the caller's 1 is replaced by the stored 55,
    // and even P_HIGHEST does not push the 1 in. The attributes are still overwritten, including a
    // time-out of 0, which is taken literally here. A change of attributes alone sends no mail.
    H_DATABASE_vReadOrSetDefault(key, &v, P_HIGHEST, &other);
    EXPECT_EQ(v.u32Val, 55u);
    DB_ATTRIBUTES a{};
    ASSERT_TRUE(H_DATABASE_bFetch(key, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_SIGNED32);
    EXPECT_EQ(a.u32TimeOut, 0u);
    EXPECT_TRUE(drain(MB_A).empty());
}

// --- Iterator -----------------------------------------------------------------

TEST_F(Store, IteratorVisitsEveryWrittenKeyOfItsLetterInBucketOrder)
{
    // Keys in the order they are written, and the same keys in the order the
    // iterator must give them: by bucket ((id ^ id >> 10 ^ id >> 5) & 0x1FF,
    // worked out by hand), within a bucket in the order they were made.
    //   TM8S 301 | THEQ THUW TH5N 324 | TE0Z 367 | TP4K 450 |
    //   TR4Y TRDG T1TY 466 | TSX0 T0X4 TS0L 474 | TUXF 491 | TEZ4 TEZM TEZ6 495
    const char writeOrder[][5] = {"TEZ4", "TSX0", "THEQ", "TM8S", "TR4Y", "TEZM", "TP4K", "THUW",
                                  "T0X4", "TUXF", "TRDG", "TE0Z", "TH5N", "TEZ6", "TS0L", "T1TY"};
    // As an example, TM8S is 0x53384D54. The low nine bits of the id, of the id shifted by 10 and
    // of the id shifted by 5 are 0x154, 0x013 and 0x06A, which combine to 0x12D, or 301. Changing
    // the hash or the place where a new node joins its bucket changes this order.
    const char visitOrder[][5] = {"TM8S", "THEQ", "THUW", "TH5N", "TE0Z", "TP4K", "TR4Y", "TRDG",
                                  "T1TY", "TSX0", "T0X4", "TS0L", "TUXF", "TEZ4", "TEZM", "TEZ6"};
    U32 value = 0;
    // The values run from 1 to 16, a different one for each key, so the loop below would notice an
    // id returned with another key's data.
    for (const auto& name : writeOrder)
        H_DATABASE_bUpdateValueU32(FCID(name), ++value, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SXYZ"), 1, P_NORMAL);               // another letter
    H_DATABASE_bRegisterForDataWithConditions(FCID("TSUB"), MB_A, 1, 1, 1); // never written
    H_DATABASE_bUpdateValueU32(FCID("TDEL"), 1, P_NORMAL);
    // A deleted key must be skipped like one never written, although the store has seen its id.
    H_DATABASE_vDeleteEntry(FCID("TDEL"));

    MULTI_FETCH_CONTROL_STRUCTURE ctl{};
    ctl.cMatch = 'T';
    ctl.__bNotFirst = FALSE;
    std::vector<FOURCHARID> seen;
    while (H_DATABASE_bFetchNextBeginningWith(&ctl)) {
        EXPECT_EQ(ctl.data.u32Val, fetchU32(ctl.id));
        EXPECT_TRUE(ctl.bValid);
        seen.push_back(ctl.id);
    }
    // Once the end is reached, a further call with the same structure reports the end again
    // instead of starting over.
    EXPECT_FALSE(H_DATABASE_bFetchNextBeginningWith(&ctl));

    std::vector<FOURCHARID> want;
    for (const auto& name : visitOrder)
        want.push_back(FCID(name));
    EXPECT_EQ(seen, want);
}

TEST_F(Store, IteratorRefusesALetterThatIsNotUpperCase)
{
    // A key with the lower-case letter exists, so the refusal of 's' cannot be explained by a lack
    // of matches. '[' directly follows 'Z' in ASCII and tests the upper edge of the range.
    H_DATABASE_bUpdateValueU32(FCID("sabc"), 1, P_NORMAL);
    for (U8 c : {(U8)'s', (U8)'1', (U8)0, (U8)'['}) {
        MULTI_FETCH_CONTROL_STRUCTURE ctl{};
        ctl.cMatch = c;
        MULTI_FETCH_CONTROL_STRUCTURE before = ctl;
        EXPECT_FALSE(H_DATABASE_bFetchNextBeginningWith(&ctl));
        EXPECT_EQ(memcmp(&ctl, &before, sizeof ctl), 0);
    }
}

TEST_F(Store, IteratorSeesKeysCreatedAheadOfItsPositionOnly)
{
    // Three T keys in buckets 208, 270 and 365 (worked out by hand).
    const FOURCHARID behind = FCID("TZAA"), current = FCID("TAAA"), ahead = FCID("TMAA");

    H_DATABASE_bUpdateValueU32(current, 1, P_NORMAL);
    MULTI_FETCH_CONTROL_STRUCTURE ctl{};
    ctl.cMatch = 'T';
    ASSERT_TRUE(H_DATABASE_bFetchNextBeginningWith(&ctl));
    EXPECT_EQ(ctl.id, current);
    ctl.cMatch = 'S'; // no effect after the first call
    // The iterator stands at bucket 270. The new key in bucket 208 lies behind it and is missed by
    // this pass, while the one in bucket 365 is still to come and is returned. Keys may thus be
    // added during an iteration, but a pass does not promise to show them all.
    H_DATABASE_bUpdateValueU32(behind, 2, P_NORMAL);
    H_DATABASE_bUpdateValueU32(ahead, 3, P_NORMAL);
    ASSERT_TRUE(H_DATABASE_bFetchNextBeginningWith(&ctl));
    EXPECT_EQ(ctl.id, ahead);
    EXPECT_FALSE(H_DATABASE_bFetchNextBeginningWith(&ctl));
}

// --- Types and units -------------------------------------------------------------

TEST_F(Store, DataFormatOfEveryType)
{
    // The table is indexed by the numeric value of DATA_TYPE, so its order must follow the enum.
    // DF_ERROR marks entries the loop leaves out, since asking for an invalid type ends the
    // process; the fatal tests do that in a child process.
    const DATA_FORMAT want[NUMBER_OF_DATA_TYPES] = {
        DF_UNSIGNED32, DF_ENUMERATED, DF_VOID_POINTER, DF_FLOAT,    DF_FLOAT,      DF_FLOAT,      DF_FLOAT,
        DF_FLOAT,      DF_UNSIGNED32, DF_UNSIGNED32,   DF_UNSIGNED32, DF_FLOAT,    DF_FLOAT,      DF_FLOAT,
        DF_FLOAT,      DF_FLOAT,      DF_FLOAT,        DF_UNSIGNED32, DF_ERROR,    DF_FLOAT,      DF_FLOAT,
        DF_SIGNED32,   DF_SIGNED32,   DF_UNSIGNED32,   DF_SIGNED32,   DF_UNSIGNED32, DF_ERROR,    DF_FLOAT,
        DF_FLOAT,      DF_SIGNED32,   DF_ERROR,        DF_ERROR,      DF_SIGNED32, DF_FLOAT,
    };
    for (int t = 0; t < NUMBER_OF_DATA_TYPES; ++t) {
        if (want[t] != DF_ERROR) {
            EXPECT_EQ(H_DATABASE_DataType((DATA_TYPE)t), want[t]) << t;
        }
    }
}

TEST_F(Store, CurrentUnitsReadTheUnitsKeyOfTheType)
{
    EXPECT_EQ(H_DATABASE_CurrentUnits(D_DEPTH), U_NONE);
    H_DATABASE_bUpdateValueU32(FCID("YUDP"), U_FATHOMS, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SUTE"), U_FAHRENHEIT, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SUSP"), U_KNOTS, P_NORMAL);
    EXPECT_EQ(H_DATABASE_CurrentUnits(D_DEPTH), U_FATHOMS);
    EXPECT_EQ(H_DATABASE_CurrentUnits(D_TEMPERATURE), U_FAHRENHEIT);
    // Temperature and temperature offset share one units key, SUTE, so a single write decides
    // both.
    EXPECT_EQ(H_DATABASE_CurrentUnits(D_TEMPERATURE_OFFSET), U_FAHRENHEIT);
    EXPECT_EQ(H_DATABASE_CurrentUnits(D_SPEED), U_KNOTS);
    EXPECT_EQ(H_DATABASE_CurrentUnits(D_DISTANCE), U_NONE);
    EXPECT_EQ(H_DATABASE_CurrentUnits(D_VOLUME), U_NONE);
    // A type out of range gives U_NONE here, unlike H_DATABASE_DataType, where an invalid type is
    // fatal.
    EXPECT_EQ(H_DATABASE_CurrentUnits((DATA_TYPE)99), U_NONE);
}

TEST_F(Store, UnitTexts)
{
    // The text for Celsius is written as two adjacent literals because C is also a hex digit:
    // joined, it would be read as part of the \x escape instead of a letter after the byte 0xBA.
    struct Row {
        UNIT_TYPE unit;
        const char* text;
    } rows[] = {
        {U_NONE, ""},          {U_KNOTS, "kts"},       {U_METRES, "m"},         {U_FEET, "ft"},
        {U_FATHOMS, "fthm"},   {U_SECONDS, "seconds"}, {U_INCHESHG, "In.Hg"},   {U_MILLIBAR, "mb"},
        {U_HECTOPASCALS, "hPa"}, {U_USGALLONS, "U.S. Gallons"}, {U_UKGALLONS, "Imp. Gallons"},
        {U_LITRES, "Liters"},  {U_CELSIUS, "\xBA" "C"}, {U_DEG_MAGNETIC, "\xBA" "m"},
        {U_DEG_GEOMETRIC, "\xBA"}, {U_NAUT_MILES_M, "nm"}, {U_PSI, "PSI"},      {U_KPA, "kpa"},
    };
    for (const Row& r : rows) {
        // The same text is expected for three different language numbers, so these units are not
        // translated.
        for (U32 lang : {0u, 7u, 21u})
            EXPECT_STREQ(H_DATABASE_pcUnitsString(r.unit, lang), r.text) << r.unit;
    }
    for (int u = 0; u < NUMBER_OF_UNIT_TYPES; ++u) {
        // U_MINUTES has no text, and asking for it ends the process, so it is left to the fatal
        // tests.
        if (u != U_MINUTES) {
            EXPECT_NE(H_DATABASE_pcUnitsString((UNIT_TYPE)u, 0), nullptr);
        }
    }
}

TEST_F(Store, UnitsCheckForcesADomesticModelsUnitsOnly)
{
    const U32 valid[] = {U_FEET, U_FATHOMS};
    const FOURCHARID key = FCID("YUDP");
    H_DATABASE_bRegisterForDataWithConditions(key, MB_A, TRUE, FALSE, FALSE);

    // No model table installed: the unit counts as an export model.
    H_NEIGHBOURS_vInstallSystem(nullptr);
    H_DATABASE_bUpdateValueU32(key, U_METRES, P_NORMAL);
    // The mail for the metres is removed here, so the list checked later can hold only the mail of
    // the forced change to feet.
    drain(MB_A);
    H_DATABASE_vCheckForValidUnits(key, valid, 2, U_FEET);
    EXPECT_EQ(fetchU32(key), (U32)U_METRES);

    static const H_SYSTEM_CALLS model = {bDomesticModel};
    H_NEIGHBOURS_vInstallSystem(&model);
    s_bDomestic = FALSE;
    H_DATABASE_vCheckForValidUnits(key, valid, 2, U_FEET);
    EXPECT_EQ(fetchU32(key), (U32)U_METRES);

    s_bDomestic = TRUE;
    H_DATABASE_vCheckForValidUnits(key, valid, 2, U_FEET);
    // Metres are not in the list of valid units, so a domestic model gets the default. The change
    // goes out as an ordinary write, and the subscriber receives exactly one mail for it.
    EXPECT_EQ(fetchU32(key), (U32)U_FEET);
    EXPECT_EQ(drain(MB_A), (std::vector<Mail>{{key, U_FEET, TRUE}}));

    H_DATABASE_bUpdateValueU32(key, U_FATHOMS, P_NORMAL);
    H_DATABASE_vCheckForValidUnits(key, valid, 2, U_FEET);
    EXPECT_EQ(fetchU32(key), (U32)U_FATHOMS);
    H_DATABASE_vCheckForValidUnits(key, valid, 1, U_FEET); // fathoms not among the first one
    EXPECT_EQ(fetchU32(key), (U32)U_FEET);

    // The default here is the second entry of the list, which shows that a key without a value
    // gets the default passed in and not simply the first valid unit.
    H_DATABASE_vCheckForValidUnits(FCID("SUNW"), valid, 2, U_FATHOMS); // never written
    EXPECT_EQ(fetchU32(FCID("SUNW")), (U32)U_FATHOMS);
    // The flag and the installed table outlive the test, so both are put back for the tests that
    // run after it in the same process.
    s_bDomestic = FALSE;
    H_NEIGHBOURS_vInstallSystem(nullptr);
}

// --- Fatal paths ----------------------------------------------------------------

class StoreFatal : public Store {
protected:
    // The unit reads its root once per process.
    const vt::TempRoot& root = vt::processRoot();
    void SetUp() override { Store::SetUp(); }
    // The fatal calls run in a child process, whose memory the test cannot see. The log file is
    // what carries the message back, and it is read afresh on each call.
    std::string fatalLog() { return vt::readFile(root.cwd() + "/FATAL.LOG"); }
};

TEST_F(StoreFatal, RelinquishingAKeyNeverWrittenIsFatal)
{
    H_DATABASE_bRegisterForDataWithConditions(FCID("CSUB"), MB_A, TRUE, TRUE, TRUE);
    H_DATABASE_bUpdateValueU32(FCID("CDEL"), 1, P_NORMAL);
    H_DATABASE_vDeleteEntry(FCID("CDEL"));
    // The three keys lack a value in different ways: unknown to the store, only subscribed to, and
    // deleted. EXPECT_EXIT runs each call in a child, so the loop carries on after a fatal one.
    for (FOURCHARID key : {FCID("CABS"), FCID("CSUB"), FCID("CDEL")}) {
        EXPECT_EXIT(H_DATABASE_vRelinquishOwnership(key), ::testing::ExitedWithCode(10), "");
        EXPECT_NE(fatalLog().find("error: Requested ID not found in h_database at "), std::string::npos);
    }
}

TEST_F(StoreFatal, InvalidDataTypesAndUnknownUnitsAreFatal)
{
    // The values are kept as int because 34 is one past the entries in the format table and serves
    // as an out-of-range type beside the two named ones.
    for (int t : {(int)D_POSITION, (int)D_UNSIGNED32, 34})
        EXPECT_EXIT(H_DATABASE_DataType((DATA_TYPE)t), ::testing::ExitedWithCode(10), "") << t;
    EXPECT_NE(fatalLog().find("error: Invalid data type in h_database"), std::string::npos);
    for (int u : {(int)U_MINUTES, 37})
        EXPECT_EXIT(H_DATABASE_pcUnitsString((UNIT_TYPE)u, 0), ::testing::ExitedWithCode(10), "") << u;
    EXPECT_NE(fatalLog().find("error: Unknown units in h_database"), std::string::npos);
}

// A task publishes its mailbox under its T key and ends the process when
// somebody else already holds it.
void publishTaskMailbox(FOURCHARID key, MBOX mbox)
{
    // By the plain write rule an equal priority would overwrite. A mailbox under a T key is the
    // exception: another mailbox number is refused with a nonzero result, while the owner's own
    // number returns zero and may be published again.
    if (H_DATABASE_bUpdateEverythingU32(key, (U32)mbox, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER)) {
        ERROR_error("t_test", __LINE__, "Somebody else registered the task mailbox");
        U_RESET_vReset(FALSE, FALSE);
    }
}

TEST_F(StoreFatal, ASecondOwnerOfATaskKeyIsFatal)
{
    const FOURCHARID key = FCID("TNAV");
    publishTaskMailbox(key, 16);
    publishTaskMailbox(key, 16); // the owner again
    EXPECT_EQ(fetchU32(key), 16u);
    EXPECT_EXIT(publishTaskMailbox(key, 17), ::testing::ExitedWithCode(10), "");
    EXPECT_NE(fatalLog().find("Somebody else registered the task mailbox"), std::string::npos);
    EXPECT_EQ(fetchU32(key), 16u);

    // A relinquished key is free for a new owner.
    H_DATABASE_vRelinquishOwnership(key);
    publishTaskMailbox(key, 17);
    EXPECT_EQ(fetchU32(key), 17u);
}

TEST_F(Store, OnlyTaskKeysAreOwned)
{
    // Ownership needs both a T key and the type D_MAILBOX. CMBX has only the type and TVAL only
    // the letter, so in both cases the second writer of equal priority gets in.
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID("CMBX"), 16, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER));
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID("CMBX"), 17, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER));
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(FCID("TVAL"), 1, P_NORMAL)); // a T key that is not a mailbox
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(FCID("TVAL"), 2, P_NORMAL));
    // A stronger writer still overrides the owner.
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), 15, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER));
    // Ownership holds off a writer of equal priority, not a stronger one, so P_TESTMODE can still
    // replace a task's mailbox.
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(FCID("TMNU"), 3, P_TESTMODE));
}

// --- Several keys as one -------------------------------------------------------

// A pair is read as it was last written together, with each key's own
// validity and a key never written left at the caller's default.
TEST_F(Store, APairIsFetchedWithItsKeysValidities)
{
    const FOURCHARID lat = FCID("IPLA"), lon = FCID("IPLO");
    // The result and the valid flag answer different questions. The result is TRUE when both keys
    // have been written, even if one is stale: with a time-out of 4 and an age of 4.5 the pair is
    // still delivered, but marked invalid. With one key missing, the other is still filled in.
    struct Case {
        const char* name;
        bool bLat, bLon;   // written
        U32 latTimeOut;    // seconds
        double age;        // seconds after the write
        BOOLEAN result, valid;
        S32 y, x;          // read; 7 and 8 are the caller's defaults
    } cases[] = {
        {"both written and fresh", true, true, DB_TIMEOUT_NEVER, 0, TRUE, TRUE, 100, -200},
        {"the latitude timed out", true, true, 4, 4.5, TRUE, FALSE, 100, -200},
        {"no longitude yet", true, false, DB_TIMEOUT_NEVER, 0, FALSE, FALSE, 100, 8},
        {"neither", false, false, DB_TIMEOUT_NEVER, 0, FALSE, FALSE, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store and clock start again for each row, since keys written by an earlier row would
        // otherwise count as written in the next.
        H_DATABASE_vInit();
        L_CLOCK_vResetTestClock();
        if (c.bLat)
            H_DATABASE_bUpdateEverythingS32(lat, 100, P_NORMAL, D_POSITION_LAT_MM, nullptr, c.latTimeOut);
        if (c.bLon)
            H_DATABASE_bUpdateEverythingS32(lon, -200, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
        advanceSeconds(c.age);
        S32 y = 7, x = 8;
        BOOLEAN valid = TRUE;
        EXPECT_EQ(H_DATABASE_bFetchS32Pair(lat, &y, lon, &x, &valid), c.result);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(x, c.x);
    }
}

// The pair written as one follows the write rule of each key, and every
// subscriber hears of each key.
TEST_F(Store, APairWrittenAsOneKeepsTheWriteRuleAndItsMails)
{
    const FOURCHARID lat = FCID("IPLA"), lon = FCID("IPLO");
    H_DATABASE_bRegisterForDataWithConditions(lat, MB_A, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(lon, MB_A, TRUE, FALSE, FALSE);
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingS32Pair(lat, 1, D_POSITION_LAT_MM, lon, 2, D_POSITION_LON_MM,
                                                     P_EXTERNAL_GPS, 4));
    EXPECT_EQ(drain(MB_A), (std::vector<Mail>{{lat, 1, TRUE}, {lon, 2, TRUE}}));
    DB_ATTRIBUTES a{};
    ASSERT_TRUE(H_DATABASE_bFetch(lon, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_POSITION_LON_MM);
    EXPECT_EQ(a.u32TimeOut, 4u);
    // A weaker source is refused while the stronger one is fresh, then takes over.
    EXPECT_TRUE(H_DATABASE_bUpdateEverythingS32Pair(lat, 3, D_POSITION_LAT_MM, lon, 4, D_POSITION_LON_MM,
                                                    P_INTERNAL_GPS, 4));
    S32 y = 0, x = 0;
    H_DATABASE_bFetchS32Pair(lat, &y, lon, &x, nullptr);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(x, 2);
    advanceSeconds(4);
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingS32Pair(lat, 3, D_POSITION_LAT_MM, lon, 4, D_POSITION_LON_MM,
                                                     P_INTERNAL_GPS, 4));
    H_DATABASE_bFetchS32Pair(lat, &y, lon, &x, nullptr);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(x, 4);
    drain(MB_A);

    // Several keys without attributes keep theirs.
    DB_KEY_VALUE keys[2] = {};
    keys[0].FourCharId = lat;
    keys[0].dbValue.s32Val = 5;
    keys[1].FourCharId = lon;
    keys[1].dbValue.s32Val = 6;
    // The last argument, FALSE, leaves type and time-out alone; the type of the latitude stays as
    // the pair write set it. The priority equals that of the source that has just taken over, so
    // both values are accepted.
    EXPECT_FALSE(H_DATABASE_bUpdateSeveral(keys, 2, P_INTERNAL_GPS, FALSE));
    ASSERT_TRUE(H_DATABASE_bFetch(lat, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_POSITION_LAT_MM);
    EXPECT_EQ(drain(MB_A), (std::vector<Mail>{{lat, 5, TRUE}, {lon, 6, TRUE}}));
}

// A writer moving the boat along a line writes each fix as one; readers
// that take the pair as one never see a latitude beside another fix's
// longitude. With the two keys read (or written) one at a time, they do
// within a few thousand fixes. Writer and readers are kernel tasks: the
// store's lock is a kernel mutex, which tells its holders apart by task.
TEST_F(Store, NoReaderPairsOneFixsLatitudeWithAnothersLongitude)
{
    const FOURCHARID lat = FCID("IPLA"), lon = FCID("IPLO");
    constexpr S32 kFixes = 20000;
    constexpr int kReadsAtLeast = 2000;
    H_DATABASE_bUpdateEverythingS32Pair(lat, 0, D_POSITION_LAT_MM, lon, 0, D_POSITION_LON_MM, P_NORMAL,
                                        DB_TIMEOUT_NEVER);
    // The readers leave their loop only when this flag is set, and the writer sets it after its
    // last fix.
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, reads{0};
    auto reader = [&] {
        while (!done.load()) {
            S32 y = 0, x = 0;
            H_DATABASE_bFetchS32Pair(lat, &y, lon, &x, nullptr);
            // Each fix is written as i and -i, and the starting pair 0, 0 fits too, so any pair
            // from a single fix satisfies x == -y. A latitude of 5 beside a longitude of -4 would
            // come from two fixes.
            if (x != -y)
                ++mixed;
            ++reads;
        }
    };
    {
        kt::TaskRun a(40, reader), b(41, reader);
        kt::TaskRun writer(42, [&] {
            // Waiting for a first read ensures that a reader is already running when the fixes
            // start to change.
            while (reads.load() == 0)
                std::this_thread::yield();
            // The loop goes on past 20000 fixes until 2000 reads have been made. Otherwise a slow
            // start of the readers could let the test pass with hardly any overlap.
            for (S32 i = 1; i <= kFixes || reads.load() < kReadsAtLeast; ++i)
                H_DATABASE_bUpdateEverythingS32Pair(lat, i, D_POSITION_LAT_MM, lon, -i, D_POSITION_LON_MM,
                                                    P_NORMAL, DB_TIMEOUT_NEVER);
            done = true;
        });
    }
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GE(reads.load(), kReadsAtLeast);
}

// --- Compare and set --------------------------------------------------------

TEST_F(Store, CompareAndSetWritesOnlyOverTheValueItWasToldOf)
{
    const FOURCHARID key = FCID("CVEW");
    // The expected value is 33 and the new one 40 in each row. A key never written accepts the
    // write whatever was expected. A matching value is not enough by itself, though: the priority
    // rule still applies, so the P_HIGHEST value stays.
    struct Case {
        const char* name;
        bool bWritten;
        S32 stored;
        U32 storedPriority;
        S32 expected;
        BOOLEAN result;
        S32 after;
    } cases[] = {
        {"holds the expected view", true, 33, P_NORMAL, 33, TRUE, 40},
        {"another writer chose meanwhile", true, 28, P_NORMAL, 33, FALSE, 28},
        {"never written", false, 0, P_NORMAL, 33, TRUE, 40},
        {"a stronger fresh writer holds it", true, 33, P_HIGHEST, 33, FALSE, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H_DATABASE_vInit();
        if (c.bWritten)
            H_DATABASE_bUpdateValueS32(key, c.stored, c.storedPriority);
        // The result has the opposite sense of the plain updates: TRUE means the value was
        // written, whereas H_DATABASE_bUpdateValueS32 returns nonzero when it was refused.
        EXPECT_EQ(H_DATABASE_bUpdateValueS32IfUnchanged(key, c.expected, 40, P_NORMAL), c.result);
        S32 now = 0;
        ASSERT_TRUE(H_DATABASE_bFetchS32(key, &now, nullptr, nullptr));
        EXPECT_EQ(now, c.after);
    }
}

// Two movers that each saw the same view: one moves on, the other finds
// the view changed and leaves it; a plain read-then-write would let both
// write, the second over the first. The movers are kernel tasks, as the
// store's lock tells its holders apart by task.
TEST_F(Store, OfTwoMoversFromOneViewOnlyOneWrites)
{
    const FOURCHARID key = FCID("CVEW");
    constexpr int kRounds = 2000;
    // The round starts at -1 so that both movers wait even for round 0, until the key holds its
    // first value.
    std::atomic<int> round{-1}, arrived{0}, written{0};
    auto mover = [&](S32 s32Mine) {
        for (int r = 0; r < kRounds; ++r) {
            while (round.load() < r)
                std::this_thread::yield();
            // Both movers expect r and offer 100000 + r or 200000 + r. With r below 2000 an
            // offered value never equals a value expected in any round, so the loser cannot match
            // by accident.
            written += H_DATABASE_bUpdateValueS32IfUnchanged(key, r, s32Mine + r, P_NORMAL);
            ++arrived;
        }
    };
    {
        kt::TaskRun a(40, [&] { mover(100000); }), b(41, [&] { mover(200000); });
        for (int r = 0; r < kRounds; ++r) {
            // The key must hold r before the round is announced; the other way round, a mover
            // could compare against the previous round's leftover and both could fail.
            H_DATABASE_bUpdateValueS32(key, r, P_NORMAL);
            round = r;
            // Both movers must be through before the next value is written. After round 0 the
            // count is 2, after round 1 it is 4. Without the wait, the next write could overtake a
            // mover still in this round.
            while (arrived.load() < 2 * (r + 1))
                std::this_thread::yield();
        }
    }
    // One success per round gives exactly 2000. A higher total would mean both movers wrote in
    // some round, a lower one that neither did.
    EXPECT_EQ(written.load(), kRounds);
}

} // namespace
} // namespace store_test
