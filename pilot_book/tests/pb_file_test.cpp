// Page files read at a kept position, and URLs turned into local paths and
// back.
#include "pilot_book/tests/pb_testing.h"

#include "pilot_book/pb_file.h"

#include <string>

namespace {

// Takes ownership of a string returned by the URL functions: it is copied and then released, so
// the tables can compare results with literals without leaking. A null result becomes "(null)",
// which is how the rows below express a refusal.
std::string heapString(char* s)
{
    std::string r = s != nullptr ? std::string(s) : std::string("(null)");
    HTMemory_free(s);
    return r;
}

} // namespace

TEST(PageUrl, LocalPathOfUrl)
{
    struct Case {
        const char* url;
        const char* base;
        const char* local;
    };
    // The base supplies the folder of a relative URL: "../index.pbp" against ".../charts/pb/3.pbp"
    // drops pb and lands in charts. Three or four slashes after the scheme give the same path.
    const Case cases[] = {
        {"file:///mnt/mmc0/orvane/charts/pb/index.pbp", "", "/mnt/mmc0/orvane/charts/pb/index.pbp"},
        {"FILE:///mnt/mmc0/pb/a.pbp", nullptr, "/mnt/mmc0/pb/a.pbp"},
        {"file:////mnt/mmc1/orvane/charts/pb/3.pbp", nullptr, "/mnt/mmc1/orvane/charts/pb/3.pbp"},
        {"./4.pbp", "file:////mnt/mmc1/orvane/charts/pb/3.pbp", "/mnt/mmc1/orvane/charts/pb/4.pbp"},
        {"../index.pbp", "file:////mnt/mmc1/orvane/charts/pb/3.pbp", "/mnt/mmc1/orvane/charts/index.pbp"},
        {"cache:///tmp/x.htm", nullptr, "/tmp/x.htm"},
        {"file:///mnt/mmc0/pb/a.pbp;type=a", nullptr, "/mnt/mmc0/pb/a.pbp"},
        {"file:///mnt/mmc0/pb/a.pbp?x=1", nullptr, "/mnt/mmc0/pb/a.pbp"},
        {"file:///mnt/mmc0/pb/./b/../a.pbp", nullptr, "/mnt/mmc0/pb/a.pbp"},
        {"file://localhost/mnt/mmc0/a.pbp", nullptr, "/mnt/mmc0/a.pbp"},
        {"file://othernode/share/a.pbp", nullptr, "//othernode/share/a.pbp"},
        {"http://example.org/a.pbp", nullptr, "(null)"},
        {"ftp:///mnt/mmc0/a.pbp", nullptr, "(null)"},
        {"mailto:x@y", nullptr, "(null)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heapString(HTWWWToLocal(c.url, c.base, nullptr)), c.local) << c.url;
    }
    EXPECT_EQ(HTWWWToLocal(nullptr, "", nullptr), nullptr);
    // A foreign host is local only when the unit's own name is unknown or
    // is that host.
    const HT_USER_PROFILE me{"unit7"};
    EXPECT_EQ(heapString(HTWWWToLocal("file://elsewhere/a", nullptr, &me)), "(null)");
    // The host comparison ignores case, UNIT7 against unit7, yet the path keeps the spelling of
    // the URL.
    EXPECT_EQ(heapString(HTWWWToLocal("file://UNIT7/a", nullptr, &me)), "//UNIT7/a");
}

TEST(PageUrl, CardPathSurvivesTheRoundTrip)
{
    const std::string url = heapString(HTLocalToWWW("/mnt/mmc1/orvane/charts/pb/3.pbp", "file"));
    EXPECT_EQ(url, "file:////mnt/mmc1/orvane/charts/pb/3.pbp");
    EXPECT_EQ(heapString(HTWWWToLocal("./4.pbp", url.c_str(), nullptr)), "/mnt/mmc1/orvane/charts/pb/4.pbp");
    EXPECT_EQ(heapString(HTLocalToWWW("C:\\pb\\1.pbp", nullptr)), "file:///C:/pb/1.pbp");
    EXPECT_EQ(heapString(HTLocalToWWW("/x", "")), "file:////x");
    EXPECT_EQ(HTLocalToWWW("", "file"), nullptr);
    EXPECT_EQ(HTLocalToWWW(nullptr, "file"), nullptr);
}

TEST(PageUrl, ToolkitPathHelpers)
{
    struct Case {
        ERRORCODE (*fn)(const char*, char*);
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {htk_removeProtocol, "file:///mnt/mmc0/a.pbp", "mnt/mmc0/a.pbp"},
        {htk_convertToWindows, "file:///pb/dir/a.pbp", "pb\\dir\\a.pbp"},
        {htk_addProtocol, "/mnt/mmc0/a.pbp", "FILE:////mnt/mmc0/a.pbp"},
        {htk_addProtocol, "file:///a.pbp", "file:///a.pbp"},
        {htk_addProtocol, "FiLe:x", "FiLe:x"},
        {htk_convertToLibWWW, "\\pb\\a.pbp", "FILE:////pb/a.pbp"},
        {htk_getFileName, "/mnt/mmc0/pb/a.pbp", "a.pbp"},
        {htk_getFileName, "c:\\pb\\b.pbp", "b.pbp"},
        {htk_getFileName, "plain.pbp", "plain.pbp"},
        {htk_removeProtocol, "abc", ""},
    };
    for (const Case& c : cases) {
        // Prefilled so that the row expecting "" shows that the helper writes an empty string even
        // when it finds no protocol in "abc".
        char out[128] = "garbage";
        EXPECT_EQ(c.fn(c.in, out), HTK_OK) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    char out[8];
    EXPECT_EQ(htk_getFileName(nullptr, out), HTK_NULL_ARGUMENT);
    EXPECT_EQ(htk_addProtocol("x", nullptr), HTK_NULL_ARGUMENT);
}

TEST(PageFile, OpenReadAndEnd)
{
    const std::string path = pbt::writePage("three.pbp", "abc");
    HT_FILE f{};
    // Junk in the fields shows that a failed open resets the record. The pointer is no real
    // stream, so pb_fileopen has to overwrite it without using it.
    f.fileid = reinterpret_cast<FILE*>(1);
    f.offset = 9;
    f.start = f.end = 1;
    EXPECT_EQ(pb_fileopen("/mnt/mmc0/pb/missing.pbp", &f), -1);
    EXPECT_EQ(f.fileid, nullptr);
    EXPECT_EQ(f.offset, 0u);
    EXPECT_EQ(f.start, 0u);
    EXPECT_EQ(f.end, 0u);

    ASSERT_EQ(pb_fileopen(path.c_str(), &f), 0);
    EXPECT_EQ(f.start, 1u);
    EXPECT_EQ(f.offset, 0u);
    char buf[512];
    // size is the room in buf going in and the bytes read coming out, so it has to be set again
    // before the next call, which would otherwise ask for 3 bytes.
    unsigned size = sizeof buf;
    pb_readblock(buf, &size, &f);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    // Three bytes do not fill 512, so the first block is also the last: end goes to 1 while start
    // drops to 0.
    EXPECT_EQ(f.end, 1u);
    EXPECT_EQ(f.start, 0u);
    size = sizeof buf;
    pb_readblock(buf, &size, &f);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(pb_fileclose(&f), 0);
}

TEST(PageFile, ValuesAreLittleEndianAtTheKeptOffset)
{
    const std::string path = pbt::writePage("values.bin", std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    HT_FILE f{};
    ASSERT_EQ(pb_fileopen(path.c_str(), &f), 0);
    // The reads advance the offset by 1, 2 and 4 bytes to 7; bytes 02 03 give 0x0302 and 04 05 06
    // 07 give 0x07060504.
    EXPECT_EQ(pb_readbyte(&f), 0x01u);
    EXPECT_EQ(pb_readword(&f), 0x0302u);
    EXPECT_EQ(pb_readlong(&f), 0x07060504u);
    EXPECT_EQ(f.offset, 7u);
    // Another reader moving the stream does not move the kept offset.
    f.offset = 1;
    std::fseek(f.fileid, 0, SEEK_END);
    // The word at offset 1 was read before, so getting the same value again shows that the read
    // positions the stream from f.offset first.
    EXPECT_EQ(pb_readword(&f), 0x0302u);
    EXPECT_EQ(pb_fileclose(&f), 0);
    EXPECT_EQ(pb_fileclose(&f), -1);
}
