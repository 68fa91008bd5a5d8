// The TPG metadata section: appended then rewritten in place, keys read
// back in order with their values, removal, ranges, and damaged sections.
#include "image_codecs/tpg_metadata.h"
#include "image_codecs/tpg_writer.h"
#include "image_codecs/tests/tpg_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tpgtest;

namespace {

// Checks that keyed values put into a metadata section come back from a real TPG file, and that
// broken sections are refused. Each test starts from a freshly written 64 by 64 picture in a
// folder of its own. Values go into s_, s32Write stores them in that file, and s32Read loads them
// into back_, so a comparison passes through the disk and not through shared memory. Both sections
// are released after each test.
class TpgMetadata : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both sections are initialised before the assertion below can fail, because googletest
        // runs TearDown even then and it releases both.
        TpgMetadata_InitMetadataSection(&s_);
        TpgMetadata_InitMetadataSection(&back_);
        const std::vector<U8> rgb = vPicture(64, 64);
        TpgWriteJob job = {rgb.data(), 64, 64, 64, 70, TPG_PREFIX_NONE, {}, nullptr};
        path_ = sTempDir() + "/m.tpg";
        ASSERT_TRUE(TPG_WRITER_bWrite(path_, job));
    }
    void TearDown() override
    {
        TpgMetadata_ReleaseMetadataSection(&s_);
        TpgMetadata_ReleaseMetadataSection(&back_);
        vRemoveTempDir(std::filesystem::path(path_).parent_path());
    }
    S32 s32Write()
    {
        // Update mode keeps the image already in the file; opening with "wb" would empty it first.
        FILE* f = fopen(path_.c_str(), "r+b");
        const S32 rc = TpgMetadata_Write(f, &s_);
        fclose(f);
        return rc;
    }
    S32 s32Read()
    {
        FILE* f = fopen(path_.c_str(), "rb");
        const S32 rc = TpgMetadata_Read(f, &back_);
        fclose(f);
        return rc;
    }

    TpgMetadataSection s_;
    TpgMetadataSection back_;
    std::string path_;
};

TEST_F(TpgMetadata, AFirstWriteAppendsAndASecondGoesInPlace)
{
    // A picture without metadata reads as success with no keys, not as an error.
    ASSERT_EQ(s32Read(), TPG_MD_OK);
    EXPECT_EQ(TpgMetadata_GetKeyCount(&back_), 0);
    // The length before the first write is where an appended section must begin, and the header
    // value at byte 48 must equal it.
    const size_t before = vReadFile(path_).size();
    const S32 one = 0x01020304;
    const char text[] = "harbour";
    ASSERT_EQ(TpgMetadata_AddValue(&s_, 7, 4, 1, &one), TPG_MD_OK);
    // The count includes the terminating zero, so "harbour" is stored as 8 values of one byte.
    ASSERT_EQ(TpgMetadata_AddValue(&s_, 9, 1, sizeof text, text), TPG_MD_OK);
    ASSERT_EQ(s32Write(), TPG_MD_OK);
    const std::vector<U8> first = vReadFile(path_);
    EXPECT_EQ(s32Le(first, 48), (S32)before);
    // An unchanged section written again must leave the length and the offset as they were; a
    // second append would change both.
    ASSERT_EQ(s32Write(), TPG_MD_OK);
    const std::vector<U8> second = vReadFile(path_);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_EQ(s32Le(second, 48), (S32)before);

    ASSERT_EQ(s32Read(), TPG_MD_OK);
    ASSERT_EQ(TpgMetadata_GetKeyCount(&back_), 2);
    U32 size = 0, count = 0;
    ASSERT_EQ(TpgMetadata_GetKeyInfo(&back_, 9, &size, &count), TPG_MD_OK);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(count, sizeof text);
    S32 v = 0;
    ASSERT_EQ(TpgMetadata_GetValue(&back_, 7, 0, 1, &v), TPG_MD_OK);
    EXPECT_EQ(v, one);
    char got[4] = {};
    ASSERT_EQ(TpgMetadata_GetValue(&back_, 9, 2, 3, got), TPG_MD_OK);
    EXPECT_EQ(std::string(got, 3), "rbo");
    // Elements 6 to 8 are asked for, but the last of the 8 is element 7.
    EXPECT_EQ(TpgMetadata_GetValue(&back_, 9, 6, 3, got), TPG_MD_ERR_KEY);
    // In 32 bits this start plus 2 wraps to 1, so a range check on the plain sum would let it
    // through.
    EXPECT_EQ(TpgMetadata_GetValue(&back_, 9, 0xFFFFFFFFu, 2, got), TPG_MD_ERR_KEY);
    EXPECT_EQ(TpgMetadata_GetValue(&back_, 8, 0, 1, got), TPG_MD_ERR_KEY);
}

TEST_F(TpgMetadata, RemovingTheMiddleOfThreeKeysLeavesTwoInOrder)
{
    for (S32 key : {1, 2, 3})
        ASSERT_EQ(TpgMetadata_AddValue(&s_, key, 4, 1, &key), TPG_MD_OK);
    ASSERT_EQ(TpgMetadata_RemoveValue(&s_, 2), TPG_MD_OK);
    EXPECT_EQ(TpgMetadata_RemoveValue(&s_, 2), TPG_MD_ERR_KEY);
    ASSERT_EQ(TpgMetadata_GetKeyCount(&s_), 2);
    // Key 3 must move down into slot 1, leaving no hole where key 2 was.
    EXPECT_EQ(s_.keys[0]->key, 1);
    EXPECT_EQ(s_.keys[1]->key, 3);
    ASSERT_EQ(s32Write(), TPG_MD_OK);
    ASSERT_EQ(s32Read(), TPG_MD_OK);
    ASSERT_EQ(TpgMetadata_GetKeyCount(&back_), 2);
    EXPECT_EQ(back_.keys[0]->key, 1);
    EXPECT_EQ(back_.keys[1]->key, 3);
}

TEST_F(TpgMetadata, TheTableHoldsAtMost256Keys)
{
    // Keys with no values and a null pointer are accepted, so the limit is reached by number of
    // keys alone.
    for (S32 i = 0; i < TPG_METADATA_MAX_KEYS; ++i)
        ASSERT_EQ(TpgMetadata_AddValue(&s_, i, 1, 0, nullptr), TPG_MD_OK);
    EXPECT_EQ(TpgMetadata_AddValue(&s_, 999, 1, 0, nullptr), TPG_MD_ERR_KEY);
}

// Each case damages the written section; the read fails with its code and
// leaves the section empty.
TEST_F(TpgMetadata, DamagedSectionsAreRefusedAndLeaveNothing)
{
    const char text[] = "a longer value than four bytes";
    ASSERT_EQ(TpgMetadata_AddValue(&s_, 5, 1, sizeof text, text), TPG_MD_OK);
    ASSERT_EQ(s32Write(), TPG_MD_OK);
    const std::vector<U8> good = vReadFile(path_);
    const size_t at = (size_t)s32Le(good, 48);
    const struct {
        const char* what;
        size_t at;
        S32 value;
        bool bTruncate;
        S32 result;
    } CASES[] = {
        {"a later version reads", at, 0x30303230 /* "0200" */, false, TPG_MD_OK},
        {"an earlier version", at, 0x30303030 /* "0000" */, false, TPG_MD_ERR_VERSION},
        {"a section beyond the end", 48, 0x7FFFFFF0, false, TPG_MD_ERR_OFFSET},
        {"too many keys", at + 4, 100000, false, TPG_MD_ERR_KEY},
        {"a value cut short", 0, 0, true, TPG_MD_ERR_READ},
        {"a value larger than the heap", at + 8 + 4, 0x40000000, false, TPG_MD_ERR_READ},
    };
    for (const auto& c : CASES) {
        // Damage is applied to a new copy each time, so cases do not add up.
        std::vector<U8> bad = good;
        if (c.bTruncate)
            bad.erase(bad.end() - 5, bad.end());
        else if (c.at == at)
            std::memcpy(&bad[at], &c.value, 4);
        else
            vPutLe(bad, c.at, c.value);
        vWriteFile(path_, bad);
        EXPECT_EQ(s32Read(), c.result) << c.what;
        if (c.result != TPG_MD_OK) {
            EXPECT_EQ(TpgMetadata_GetKeyCount(&back_), 0) << c.what;
        }
        // The case that reads successfully leaves a key in back_, which must go before the next
        // read.
        TpgMetadata_ReleaseMetadataSection(&back_);
    }
}

} // namespace
