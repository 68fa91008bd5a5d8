// The aerial photos of the card "make run" lays, in the whole unit: the
// harbour chart's AP file (HARBOUR.AP beside HARBOUR.NV2) places a JPEG
// photo west of the harbour's middle, a TPG photo east of it and a JPEG
// 2000 photo north of it, in ORVANE/CHARTS/TOPDOWN/. Each photo is a field
// of its own tint over sand and sea (vondrel-chartgen's picture).
//
// - The chart view shows no photo while "Chart Aerial Overlay" is at its
//   default, "Hidden".
// - Chosen "Land+Water" under the main menu's "Vuruzave" tab, as a user
//   does, the chart view shows the three photos blended over the chart at
//   the default transparency: each photo's own field colour, mixed with the
//   chart, on its side of the harbour.
// - With the JPEG photo's file damaged, the unit logs it, goes on and still
//   draws the other two; the card's files stay as they were.
// - The harbour's port has a panoramic photo (HARBOUR.PP names it, the
//   port's services link it, PANO/42.JPG on the card): INFO, "Nearest Port"
//   and then "Panoramic Photo" in the port's menu show it over the whole
//   page, its sky above its sea.
#include "app/tests/aerial_driving.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace cvd;

class AerialUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    // The chart card as "make run" lays it, in slot 1.
    void writeCard()
    {
        vt::insertCard(root_.path(), 1, root_.path() + "/cards/charts");
        vt::makeDirs(charts());
        const vt::ProcResult gen = vt::runProcess(
            {vt::buildPath("tools/vondrel-chartgen"), "--harbour", "--points", "--aerial", "--aerial-jp2", "--at",
             "50.680929,-1.052964", "--site", "1,-118420,6533984", "--site", "5,-115720,6532384", "--site",
             "5,-117100,6531200", "--services", vt::sourcePath("tools/run_services.txt"), "--panoramic",
             charts() + "HARBOUR.NV2"});
        ASSERT_EQ(gen.status, 0) << gen.err;
    }
    std::string charts() const { return root_.path() + "/cards/charts/ORVANE/CHARTS/"; }

    void toChart()
    {
        ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(snapshot(root_)); }, seconds(60), milliseconds(300)))
            << keepShot(root_, "aerial-no-harbour");
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(AerialUnit, LandAndWaterChosenInTheMenuShowsTheThreePhotosWhereTheirFileSets)
{
    ASSERT_NO_FATAL_FAILURE(writeCard());
    ASSERT_NO_FATAL_FAILURE(toChart());
    gt::Rgb shot = snapshot(root_);
    const std::string hidden = aerialSummary(shot);
    for (const Field& f : {WEST_JPEG, EAST_TPG, NORTH_JP2})
        EXPECT_LT(seen(shot, f).n, FIELD_PIXELS / 4) << hidden << keepShot(root_, "aerial-hidden");

    ASSERT_NO_FATAL_FAILURE(chooseLandAndWater(root_, keypad_));
    ASSERT_TRUE(waitFor([&] { return allThree(shot = snapshot(root_)); }, seconds(60), milliseconds(300)))
        << aerialSummary(shot) << keepShot(root_, "aerial-shown");
    keepShot(root_, "aerial-shown");
    // Each photo on its side of the harbour, as the AP file places them.
    const Seen west = seen(shot, WEST_JPEG), east = seen(shot, EAST_TPG), north = seen(shot, NORTH_JP2);
    EXPECT_LT(west.x + 50, east.x) << aerialSummary(shot);
    EXPECT_LT(north.y + 30, std::min(west.y, east.y)) << aerialSummary(shot);
    EXPECT_GT(north.x, west.x) << aerialSummary(shot);
    EXPECT_LT(north.x, east.x) << aerialSummary(shot);
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

TEST_F(AerialUnit, ADamagedPhotoIsLoggedAndTheOthersStillDraw)
{
    ASSERT_NO_FATAL_FAILURE(writeCard());
    const std::string damaged = charts() + "TOPDOWN/HARBOURW.JPG";
    std::string bytes = vt::readFile(damaged);
    ASSERT_GT(bytes.size(), 1000u);
    // Cut off after its first marker segment: no frame, no picture.
    bytes.resize(20);
    ASSERT_TRUE(vt::writeFile(damaged, bytes));
    const std::string tpg = vt::readFile(charts() + "TOPDOWN/HARBOURE.TPG");
    const std::string ap = vt::readFile(charts() + "HARBOUR.AP");
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(chooseLandAndWater(root_, keypad_));

    gt::Rgb shot;
    EXPECT_TRUE(waitFor([&] { return shows(shot = snapshot(root_), EAST_TPG) && shows(shot, NORTH_JP2); },
                        seconds(60), milliseconds(300)))
        << aerialSummary(shot) << keepShot(root_, "aerial-damaged");
    EXPECT_FALSE(shows(shot, WEST_JPEG)) << aerialSummary(shot);
    EXPECT_TRUE(waitFor([&] { return (unit_->out() + unit_->err()).find("HARBOURW.JPG") != std::string::npos; },
                        seconds(10)))
        << "no log line names the damaged photo";
    EXPECT_TRUE(unit_->running()) << unit_->err();
    EXPECT_EQ(vt::readFile(damaged), bytes);
    EXPECT_EQ(vt::readFile(charts() + "TOPDOWN/HARBOURE.TPG"), tpg);
    EXPECT_EQ(vt::readFile(charts() + "HARBOUR.AP"), ap);
}

// The panorama of vondrel-chartgen: sky (110, 170, 230) over its upper
// 170 of 300 rows, then land and sea (20, 70, 140); drawn over the whole
// 800 x 600 page, the sky reaches row 340 and the sea starts at row 400.
bool sky(const U8* p) { return std::abs(p[0] - 110) <= 12 && std::abs(p[1] - 170) <= 12 && std::abs(p[2] - 230) <= 12; }
bool sea(const U8* p) { return std::abs(p[0] - 20) <= 12 && std::abs(p[1] - 70) <= 12 && std::abs(p[2] - 140) <= 12; }

struct Panorama {
    size_t skyAbove = 0, seaBelow = 0, misplaced = 0;
};

Panorama panorama(const gt::Rgb& shot)
{
    Panorama o;
    if (shot.width != 800 || shot.height != 600)
        return o;
    for (U32 y = 0; y < 600; ++y)
        for (U32 x = 0; x < 800; ++x) {
            const U8* p = px(shot, x, y);
            if (sky(p))
                ++(y < 340 ? o.skyAbove : o.misplaced);
            else if (sea(p))
                ++(y >= 400 ? o.seaBelow : o.misplaced);
        }
    return o;
}

std::string describe(const Panorama& o)
{
    return "sky above " + std::to_string(o.skyAbove) + ", sea below " + std::to_string(o.seaBelow) + ", misplaced " +
           std::to_string(o.misplaced);
}

TEST_F(AerialUnit, ThePortsPanoramicPhotoFromInfoNearestPort)
{
    ASSERT_NO_FATAL_FAILURE(writeCard());
    ASSERT_NO_FATAL_FAILURE(toChart());
    gt::Rgb shot = snapshot(root_);
    EXPECT_LT(panorama(shot).skyAbove, 1000u) << describe(panorama(shot)) << keepShot(root_, "pano-chart");
    ASSERT_NO_FATAL_FAILURE(openNearestPortItem(root_, keypad_, "Panoramic Photo", unit_->out()));
    Panorama seen;
    ASSERT_TRUE(waitFor([&] { seen = panorama(shot = snapshot(root_)); return seen.skyAbove > 150000 && seen.seaBelow > 100000; },
                        seconds(30)))
        << describe(seen) << " " << keepShot(root_, "pano-page") << "\n"
        << unit_->out();
    keepShot(root_, "pano-page");
    EXPECT_LT(seen.misplaced, 2000u) << describe(seen);
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
