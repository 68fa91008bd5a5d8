// The aerial-photo chart reader over a file in memory: zoom levels, the
// ten-at-a-time walk, the view and file tests, subtrees passed over, the
// chart header, and files whose records lead nowhere.
#include "terrain3d/ap_chart.h"

#include "chart_sdk/engine/ch2read.h"
#include "testing/t_apfile.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <set>
#include <string>

namespace {

// The readers: one file in memory; a read past its end jumps back.
std::vector<U8> g_bytes;
// The names checkFile reports as present, matched exactly and with case. SetUp empties the set, so
// a test that uses the device search must list its photos here first.
std::set<std::string> g_files;
// Set by eBest alone, so a jump is only valid while an eBest call is running.
jmp_buf g_jump;

// Every reader below goes through here. The bound is tested before the read, so at the end of the
// file Address stays put and control leaves through g_jump instead of returning a value.
U8 u8At(CHARTCONTEXT2* c)
{
    if (c->Address >= g_bytes.size())
        longjmp(g_jump, 1);
    return g_bytes[c->Address++];
}
SINT readByte(CHARTCONTEXT2* c) { return u8At(c); }
SINT readWord(CHARTCONTEXT2* c)
{
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the two sides of | are evaluated. Bytes 34 12 give 0x1234.
    const SINT lo = u8At(c);
    return lo | u8At(c) << 8;
}
UINT32 readLong(CHARTCONTEXT2* c)
{
    // The casts keep the shift unsigned: a high word of 0x8000 or more, as in a negative
    // coordinate, would overflow a signed 32-bit value.
    const UINT32 lo = (UINT32)readWord(c);
    return lo | (UINT32)readWord(c) << 16;
}
void readBlock(void* d, SINT n, CHARTCONTEXT2* c)
{
    for (SINT i = 0; i < n; ++i)
        static_cast<U8*>(d)[i] = u8At(c);
}
BOOL checkFile(SINT, const char* name) { return g_files.count(name) != 0 ? TRUE : FALSE; }

class ApChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the table outlives SetUp and stays valid for as long as it is installed.
        static const CH2_READERS readers = {readByte, readWord, readLong, readBlock, nullptr, checkFile};
        ch2_vInstallReaders(&readers);
        g_files.clear();
    }
    void TearDown() override { ch2_vInstallReaders(nullptr); }

    // Takes the bytes as they are now. Records added to f later do not reach the reader, and a
    // test may damage g_bytes afterwards.
    void vUse(const vt::ap::File& f) { g_bytes = f.bytes(); }

    // One call; a read that jumps out gives 0.
    ERRORCODE eBest(BOOL bFirst, double scale, bool bDevice = true)
    {
        // The setjmp has to stand in this function, whose frame is still live while the reader
        // runs; set in SetUp, it would lead into a frame already gone.
        if (setjmp(g_jump) != 0)
            return 0;
        // section_ and photos_ belong to the fixture, so a call with bFirst FALSE carries on where
        // the previous call stopped.
        return bDevice ? ap_GetBestTopdownPhotosInfoInViewInDevice(1, &config_, bFirst, scale, &view_, &section_,
                                                                   &photos_)
                       : ap_GetBestTopdownPhotosInfoInView(1, &config_, bFirst, scale, &view_, &section_, &photos_);
    }

    AP_CHARTCONFIG config_ = {1, {0, 0}};
    // The view most tests search: 1000 to 2000 both ways. A photo from 0 to 3000 encloses it.
    AP_VIEW_CORNERS view_ = {{1000, 1000}, {2000, 2000}};
    AP_SECTIONCONTEXT section_ = {};
    AP_TOPDOWN_INFO_PHOTOS photos_ = {};
};

// The box goes left, bottom, right, top. The zoom range keeps the builder's default, which admits
// level 5, the level of the scale 4 used by most searches.
vt::ap::Photo photo(const std::string& name, S32 l, S32 b, S32 r, S32 t)
{
    vt::ap::Photo p;
    p.name = name;
    p.left = l, p.bottom = b, p.right = r, p.top = t;
    p.width = 640, p.height = 480;
    return p;
}

TEST(ApZoom, TheLevelIsTheFloorOfThreeAndAHalfPlusLog2)
{
    // The level changes at 2 to the power 3.5, about 11.3. For 11 the sum is 3.5 + 3.46 = 6.96, so
    // 6; for 12 it is 3.5 + 3.58 = 7.08, so 7.
    const struct {
        double scale;
        S32 level;
    } CASES[] = {{1, 3}, {2, 4}, {11, 6}, {12, 7}, {0.5, 2}};
    for (const auto& c : CASES)
        EXPECT_EQ(ap_ZoomLevel(c.scale), c.level) << c.scale;
}

TEST_F(ApChart, APhotoShowsOnlyWithinItsZoomLevels)
{
    vt::ap::File f;
    vt::ap::Photo p = photo("A.JPG", 0, 0, 3000, 3000);
    p.lowest = 4;
    p.highest = 6;
    f.photo(p);
    f.end();
    vUse(f);
    g_files = {"A.JPG"};
    // Both ends of the range count: scales 2 and 11 are levels 4 and 6 and show the photo, while 1
    // and 12 are levels 3 and 7 and do not.
    const struct {
        double scale;
        SINT n;
    } CASES[] = {{1, 0}, {2, 1}, {11, 1}, {12, 0}};
    for (const auto& c : CASES) {
        EXPECT_EQ(eBest(TRUE, c.scale), c.n != 0 ? AP_OK : AP_NO_PHOTOS) << c.scale;
        // The last case follows one that left a count of 1, so a search that finds nothing must
        // still set the count to 0.
        EXPECT_EQ(photos_.iNoOfPhotos, c.n) << c.scale;
    }
    // The view inside the photo's area chooses it, with what the file says.
    ASSERT_EQ(eBest(TRUE, 2), AP_OK);
    const AP_TOPDOWN_INFO& e = photos_.sAp_TopDown_Info[0];
    EXPECT_STREQ(e.ucFilePath, "A.JPG");
    EXPECT_EQ(e.sAreaCovered.sUpperRight.ilongitude, 3000);
    EXPECT_EQ(e.usXResolution, 640u);
    EXPECT_EQ(e.usLowerRange, 4u);
    EXPECT_EQ(e.usUpperRange, 6u);
}

TEST_F(ApChart, FifteenPhotosComeAsTenThenFive)
{
    vt::ap::File f;
    for (int i = 0; i < 15; ++i) {
        f.photo(photo("P" + std::to_string(i) + ".JPG", 1100 + i, 1100, 1900, 1900));
        g_files.insert("P" + std::to_string(i) + ".JPG");
    }
    f.end();
    vUse(f);
    ASSERT_EQ(eBest(TRUE, 4), AP_MORE_PHOTOS);
    EXPECT_EQ(photos_.iNoOfPhotos, 10);
    ASSERT_EQ(eBest(FALSE, 4), AP_OK);
    EXPECT_EQ(photos_.iNoOfPhotos, 5);
    // The index runs on over both calls, while iNoOfPhotos counts only the current ten.
    EXPECT_EQ(section_.usNextEntryIndex, 15u);
    // Slot 4 of the second batch is photo 10 + 4, so file order is kept across the break.
    EXPECT_STREQ(photos_.sAp_TopDown_Info[4].ucFilePath, "P14.JPG");
}

TEST_F(ApChart, AMissingPhotoIsPassedOverOnlyByTheDeviceSearch)
{
    vt::ap::File f;
    f.photo(photo("GONE.JPG", 0, 0, 3000, 3000));
    f.photo(photo("HERE.JPG", 0, 0, 3000, 3000));
    f.end();
    vUse(f);
    g_files = {"HERE.JPG"};
    ASSERT_EQ(eBest(TRUE, 4, true), AP_OK);
    ASSERT_EQ(photos_.iNoOfPhotos, 1);
    EXPECT_STREQ(photos_.sAp_TopDown_Info[0].ucFilePath, "HERE.JPG");
    ASSERT_EQ(eBest(TRUE, 4, false), AP_OK);
    EXPECT_EQ(photos_.iNoOfPhotos, 2);
}

TEST_F(ApChart, ANodeAwayFromTheViewSkipsItsSubtree)
{
    vt::ap::File f;
    const U32 away = f.openNode(5000, 5000, 9000, 9000);
    // Its own box covers the view and its file is listed, so only the skipped node can keep it
    // out.
    f.photo(photo("INSIDE_AWAY.JPG", 0, 0, 3000, 3000)); // would match, but its node does not
    f.closeNode(away);
    const U32 near = f.openNode(0, 0, 3000, 3000);
    f.photo(photo("NEAR.JPG", 1500, 1500, 2500, 2500));
    // Starts at 2500, beyond the view's edge at 2000, so it fails by its own box inside a node
    // that matches.
    f.photo(photo("OFF.JPG", 2500, 2500, 2900, 2900));
    f.closeNode(near);
    f.end();
    vUse(f);
    g_files = {"INSIDE_AWAY.JPG", "NEAR.JPG", "OFF.JPG"};
    ASSERT_EQ(eBest(TRUE, 4), AP_OK);
    ASSERT_EQ(photos_.iNoOfPhotos, 1);
    EXPECT_STREQ(photos_.sAp_TopDown_Info[0].ucFilePath, "NEAR.JPG");
    // The handles search takes every photo, nodes or not, up to its maximum.
    AP_SECTIONCONTEXT s = {};
    AP_TOPDOWN_INFO_PHOTOS all = {};
    ASSERT_EQ(ap_GetAllTopDownHandles(1, &config_, 100, TRUE, &s, &all), AP_OK);
    EXPECT_EQ(all.iNoOfPhotos, 3);
    // Reaching the maximum ends the search with AP_OK, not AP_MORE_PHOTOS, though a third photo
    // remains.
    ASSERT_EQ(ap_GetAllTopDownHandles(1, &config_, 2, TRUE, &s, &all), AP_OK);
    EXPECT_EQ(all.iNoOfPhotos, 2);
}

TEST_F(ApChart, ANameOf255CharactersFitsWithItsTerminator)
{
    vt::ap::File f;
    // 251 letters and the four of ".JPG" make 255, or 256 bytes with the terminator.
    const std::string name(251, 'N');
    vt::ap::Photo p = photo(name + ".JPG", 0, 0, 3000, 3000);
    p.items = 2;
    f.photo(p);
    f.photo(photo("../ESCAPE.JPG", 0, 0, 3000, 3000));
    f.end();
    vUse(f);
    // Both names are listed as present, so the second is refused for its path and not as a missing
    // file.
    g_files = {name + ".JPG", "../ESCAPE.JPG"};
    ASSERT_EQ(eBest(TRUE, 4), AP_OK);
    ASSERT_EQ(photos_.iNoOfPhotos, 1); // a path out of the photo folder is refused
    EXPECT_EQ(std::string(photos_.sAp_TopDown_Info[0].ucFilePath), name + ".JPG");
}

TEST(ApBoxes, TheBoxTestKnowsInsideApartAndTheDateLine)
{
    // 2 means A lies inside B, 0 that they are apart, 1 any other overlap. The order matters: in
    // the fourth case A encloses B, and that is 1. A box whose left exceeds its right crosses the
    // date line.
    const struct {
        AP_VIEW_CORNERS a, b;
        SINT result;
    } CASES[] = {
        {{{10, 10}, {20, 20}}, {{0, 0}, {100, 100}}, 2},
        {{{200, 10}, {300, 20}}, {{0, 0}, {100, 100}}, 0},
        {{{50, 50}, {150, 150}}, {{0, 0}, {100, 100}}, 1},
        {{{-10, -10}, {200, 200}}, {{0, 0}, {100, 100}}, 1},
        // B across the date line: from 20000000 east round to -19900000.
        {{{20010000, 10}, {20020000, 20}}, {{20000000, 0}, {-19900000, 100}}, 2},
        {{{0, 10}, {1000, 20}}, {{20000000, 0}, {-19900000, 100}}, 0},
    };
    for (size_t i = 0; i < sizeof CASES / sizeof CASES[0]; ++i)
        EXPECT_EQ(ap_CheckBoundingBoxesInMeters(&CASES[i].a, &CASES[i].b), CASES[i].result) << i;
}

TEST_F(ApChart, TheChartHeaderIsReadOrFoundShort)
{
    {
        // 130 is the smallest size accepted; 129 below is already short.
        vt::ap::File f(130);
        f.end();
        vUse(f);
        AP_CHARTINFO info;
        EXPECT_EQ(ap_ChartPresence(1), AP_OK);
        EXPECT_EQ(ap_ChartInfo(1, &info), AP_OK);
    }
    {
        vt::ap::File f(129);
        f.end();
        vUse(f);
        AP_CHARTINFO info;
        EXPECT_EQ(ap_ChartInfo(1, &info), AP_SHORT_HEADER);
    }
    {
        vt::ap::File f;
        vUse(f);
        // Flipping all bits makes the byte differ from the mark whatever it was.
        g_bytes[4] ^= 0xFF;
        AP_CHARTINFO info;
        EXPECT_EQ(ap_ChartPresence(1), AP_NOT_AP_FILE);
        EXPECT_EQ(ap_ChartInfo(1, &info), AP_NOT_AP_FILE);
    }
}

// Each case breaks a file's walk; the search ends with 0x40001, never a loop.
TEST_F(ApChart, RecordsThatLeadBackOrAreUnknownEndTheWalk)
{
    {
        vt::ap::File f;
        const U32 node = f.openNode(5000, 5000, 9000, 9000);
        // The node's box is away from the view, so the skip address at byte 16 of its data is
        // followed. Pointing at the node itself, it would repeat for ever if the walk accepted an
        // address that does not move forward.
        f.builder().putU32(f.builder().dataAddress(node) + 16, node); // skips to itself
        f.end();
        vUse(f);
        EXPECT_EQ(eBest(TRUE, 4), AP_BAD_RECORD);
    }
    {
        vt::ap::File f;
        // A record type the walk does not know ends it, rather than being passed over by its
        // length.
        f.builder().record(33, {1, 2, 3});
        f.end();
        vUse(f);
        EXPECT_EQ(eBest(TRUE, 4), AP_BAD_RECORD);
    }
    {
        // The chart header hidden behind an end record that links back.
        vt::chart::Builder b;
        b.fileHead(vt::ap::kMark);
        // The four zero bytes are the link, so it leads to address 0, before the record itself.
        b.record(vt::ap::kEnd, {0, 0, 0, 0});
        g_bytes = b.bytes();
        EXPECT_EQ(eBest(TRUE, 4), AP_BAD_RECORD);
    }
    {
        // A file cut in a photo record: the read jumps out.
        vt::ap::File f;
        f.photo(photo("A.JPG", 0, 0, 3000, 3000));
        vUse(f);
        // No end record was written, so the ten bytes lost belong to the photo record.
        g_bytes.resize(g_bytes.size() - 10);
        EXPECT_EQ(eBest(TRUE, 4), 0u);
    }
}

} // namespace
