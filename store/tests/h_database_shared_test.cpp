// Reading a shared key without the store's mutex: it answers as the locked
// read after every kind of change of the key, a key the full table refuses
// is still read, and a reader never sees a value that was not written.
#include "store/h_database_shared.h"
#include "store/tests/store_fixture.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace store_test {
namespace {

struct Read {
    BOOLEAN result;
    U32 value;
    BOOLEAN valid;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r)
{
    return os << "{" << (int)r.result << " " << r.value << " " << (int)r.valid << "}";
}

Read locked(FOURCHARID key)
{
    Read r{FALSE, 77, 9};
    r.result = H_DATABASE_bFetchU32(key, &r.value, &r.valid, nullptr);
    return r;
}

Read shared(FOURCHARID key)
{
    Read r{FALSE, 77, 9};
    r.result = H_DATABASE_bFetchSharedU32(key, &r.value, &r.valid);
    return r;
}

// Sharing lasts for the process and one test fills the table: the keys
// the other tests read are shared before any test can fill it.
class SharedStore : public Store {
protected:
    void SetUp() override
    {
        Store::SetUp();
        ASSERT_TRUE(H_DATABASE_bShareKey(FCID("SSHA")));
        ASSERT_TRUE(H_DATABASE_bShareKey(FCID("SSHC")));
    }
};

TEST_F(SharedStore, ASharedKeyReadsAsTheLockedReadAfterEveryChange)
{
    const FOURCHARID key = FCID("SSHA");
    struct Step {
        const char* what;
        std::function<void()> change;
        Read expected;
    };
    const Step steps[] = {
        {"never written", [] {}, {FALSE, 77, FALSE}},
        {"written", [&] { H_DATABASE_bUpdateValueU32(key, 1, P_NORMAL); }, {TRUE, 1, TRUE}},
        {"a weaker writer refused", [&] { H_DATABASE_bUpdateValueU32(key, 2, P_DEFAULT_SETTING); }, {TRUE, 1, TRUE}},
        {"written 0", [&] { H_DATABASE_bUpdateValueU32(key, 0, P_NORMAL); }, {TRUE, 0, TRUE}},
        {"deleted", [&] { H_DATABASE_vDeleteEntry(key); }, {FALSE, 77, FALSE}},
        {"set by default",
         [&] {
             DB_DATA_TYPE v{};
             v.u32Val = 5;
             H_DATABASE_vReadOrSetDefault(key, &v, P_NORMAL, nullptr);
         },
         {TRUE, 5, TRUE}},
        {"given a time-out", [&] { H_DATABASE_bUpdateEverythingU32(key, 6, P_NORMAL, D_UNKNOWN, nullptr, 4); },
         {TRUE, 6, TRUE}},
        {"timed out", [] { advanceSeconds(5); }, {TRUE, 6, FALSE}},
        {"the store started afresh", [] { H_DATABASE_vInit(); }, {FALSE, 77, FALSE}},
        {"written again", [&] { H_DATABASE_bUpdateValueU32(key, 8, P_NORMAL); }, {TRUE, 8, TRUE}},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(locked(key), s.expected) << s.what;
        EXPECT_EQ(shared(key), s.expected) << s.what;
    }
}

TEST_F(SharedStore, AKeySharedAfterItsWriteAndAKeyTheFullTableRefused)
{
    const FOURCHARID key = FCID("SSHB");
    H_DATABASE_bUpdateValueU32(key, 4, P_NORMAL);
    ASSERT_TRUE(H_DATABASE_bShareKey(key));
    EXPECT_EQ(shared(key), (Read{TRUE, 4, TRUE}));
    EXPECT_TRUE(H_DATABASE_bShareKey(key)) << "already shared";

    FOURCHARID refused = 0;
    for (U32 i = 0; i <= H_DATABASE_SHARED_KEYS && refused == 0; ++i)
        if (!H_DATABASE_bShareKey(FCID("SSH0") + (i << 24)))
            refused = FCID("SSH0") + (i << 24);
    ASSERT_NE(refused, 0u) << "the table holds " << H_DATABASE_SHARED_KEYS << " keys";
    EXPECT_EQ(shared(refused), (Read{FALSE, 77, FALSE}));
    H_DATABASE_bUpdateValueU32(refused, 9, P_NORMAL);
    EXPECT_EQ(shared(refused), (Read{TRUE, 9, TRUE})) << "read under the mutex";
}

// One writer, the test's thread reading the shared word meanwhile (only the
// writer takes the store's mutex). The writer goes on until the reader has
// read a thousand times, however the host schedules the two threads: on a
// busy host a fixed number of writes could all be over before the first read.
TEST_F(SharedStore, AReaderSeesOnlyWrittenValuesWhileAWriterChangesTheKey)
{
    const FOURCHARID key = FCID("SSHC");
    H_DATABASE_bUpdateValueU32(key, 1, P_NORMAL);
    std::atomic<bool> bDone{false}, bStop{false};
    std::atomic<U32> u32Reads{0};
    std::thread writer([&] {
        for (U32 i = 0; !bStop && (i < 20000 || u32Reads < 1000); ++i)
            H_DATABASE_bUpdateValueU32(key, 1 + i % 2 * 0x10000, P_NORMAL);
        bDone = true;
    });
    std::optional<Read> bad;
    while (!bDone) {
        const Read r = shared(key);
        if (!(r.result == TRUE && r.valid == TRUE && (r.value == 1 || r.value == 0x10001))) {
            bad = r;
            bStop = true;
            break;
        }
        ++u32Reads;
    }
    writer.join();
    ASSERT_FALSE(bad.has_value()) << *bad;
    EXPECT_GE(u32Reads.load(), 1000u);
}

} // namespace
} // namespace store_test
