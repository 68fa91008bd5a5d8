// The whole unit in simulation with a card put in and taken out while it
// runs: the card, inserted as the kernel would show it, is mounted and gets
// the unit's profile.txt; with "Screen Snapshot" set On in the Accessories
// menu, MARK twice saves two screenshots on it, which pngcheck accepts and
// the capture review, reached through the keypad FIFO, shows; taken out,
// the card is unmounted and the review has no images left.
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_card.h"
#include "testing/t_readout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

using namespace sud;

bool is(const gt::Rgb& shot, U32 x, U32 y, U8 r, U8 g, U8 b)
{
    const U8* p = px(shot, x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}

// The capture review: the red screen frame around the grey background.
bool showsReview(const gt::Rgb& shot)
{
    return shot.width == 800 && shot.height == 600 && is(shot, 2, 2, 255, 0, 0) && is(shot, 797, 597, 255, 0, 0) &&
           is(shot, 400, 300, 165, 162, 165);
}

size_t colours(const gt::Rgb& shot, U32 x0, U32 y0, U32 w, U32 h)
{
    std::set<U32> seen;
    for (U32 y = y0; y < y0 + h; ++y)
        for (U32 x = x0; x < x0 + w; ++x) {
            const U8* p = px(shot, x, y);
            seen.insert((U32)p[0] << 16 | (U32)p[1] << 8 | p[2]);
        }
    return seen.size();
}

// Both upper thumbnail places hold pictures.
bool showsTwoThumbnails(const gt::Rgb& shot)
{
    return showsReview(shot) && colours(shot, 35, 50, 200, 150) >= 4 && colours(shot, 35, 250, 200, 150) >= 4;
}

// The review's frame with its note in the middle.
bool showsNoImages(const gt::Rgb& shot)
{
    return shot.width == 800 && shot.height == 600 && is(shot, 2, 2, 255, 0, 0) && is(shot, 797, 597, 255, 0, 0) &&
           vt::findText(shot, "No Images Found", &vondrel_16x17_font_def, vt::Box{0, 0, 800, 600}).has_value();
}

class CardUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(sud::startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(sud::chooseSimulator(root_, keypad_));
    }
    void TearDown() override { sud::endUnit(unit_.get(), HasFailure()); }

    bool mountLogHas(const std::string& line)
    {
        std::istringstream in(vt::fileExists(root_.at("/tmp/mount.log")) ? vt::readFile(root_.at("/tmp/mount.log"))
                                                                          : "");
        for (std::string l; std::getline(in, l);)
            if (l == line)
                return true;
        return false;
    }

    // VIEW until the capture review shows; a simulator's rotation holds
    // some fifteen views, the NMEA 2000 pages among them.
    bool toReview()
    {
        for (int i = 0; i < 20; ++i) {
            const gt::Rgb before = snapshot(root_);
            if (showsReview(before))
                return true;
            tap(keypad_, DKEY_VIEW);
            gt::Rgb shot;
            if (waitFor([&] { return showsReview(shot = snapshot(root_)) || likeness(before, shot) < 0.8; },
                        milliseconds(4000)) &&
                showsReview(shot))
                return true;
        }
        return false;
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(CardUnit, ACardPutInIsMountedGetsTheProfileAndTheSnapshotsMarkTakesShowInTheReviewUntilTakenOut)
{
    const std::string card = vt::makeCard(root_.path(), "photos");
    vt::insertCard(root_.path(), 0, card);
    ASSERT_TRUE(waitFor([&] { return mountLogHas("mount /dev/mmcblk0p1 /mnt/mmc0 msdos rw check=r = 0"); },
                        seconds(30)))
        << "the card was not mounted";
    // The unit writes the file in place: it may be read between its
    // creation and its first line.
    ASSERT_TRUE(waitFor([&] { return vt::readFile(card + "/profile.txt").rfind("Profile:Ver.1.000\r\n", 0) == 0; },
                        seconds(30)))
        << "the card got no profile: \"" << vt::readFile(card + "/profile.txt") << "\"";

    // Accessories, "Screen Snapshot", RIGHT: On; MENU closes the menu.
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Screen Snapshot", 12))
        << "no \"Screen Snapshot\" under \"Accessories\"";
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    tap(keypad_, DKEY_CURSOR_RIGHT);
    std::this_thread::sleep_for(milliseconds(500));
    tap(keypad_, DKEY_MENU);
    std::this_thread::sleep_for(milliseconds(800));

    const auto saved = [&](const char* name) {
        return waitFor(
            [&] {
                return vt::findText(snapshot(root_, "saved"), std::string("Successfully saved ") + name,
                                    &vondrel_16x17_font_def, vt::Box{0, 0, 800, 600})
                    .has_value();
            },
            seconds(20), milliseconds(100));
    };
    for (const char* name : {"S00001.PNG", "S00002.PNG"}) {
        tap(keypad_, DKEY_MARK);
        EXPECT_TRUE(saved(name)) << name << " was not reported saved";
        const std::string png = card + "/SNAPSHOT/" + name;
        ASSERT_TRUE(waitFor([&] { return vt::fileExists(png); }, seconds(10))) << name;
        EXPECT_EQ(std::system(("pngcheck -q '" + png + "' >/dev/null").c_str()), 0) << name;
        std::string dat = png;
        dat.replace(dat.size() - 3, 3, "DAT");
        EXPECT_EQ(vt::readFile(dat).size(), 60032u);
        std::this_thread::sleep_for(milliseconds(3500)); // the message goes, the next MARK is taken
    }

    ASSERT_TRUE(toReview()) << "the capture review never showed";
    gt::Rgb shot;
    EXPECT_TRUE(waitFor([&] { return showsTwoThumbnails(shot = snapshot(root_, "thumbnails")); }, seconds(15)))
        << "the card's snapshots are not shown";
    EXPECT_TRUE(vt::findText(shot, "S00002", &vondrel_16x17_font_def, vt::Box{0, 0, 800, 600}).has_value() ||
                vt::findText(shot, "S00002", &vondrel_11x14_font_def, vt::Box{0, 0, 800, 600}).has_value())
        << "the newest snapshot is not the one selected";

    vt::removeCard(root_.path(), 0);
    EXPECT_TRUE(waitFor([&] { return mountLogHas("umount /mnt/mmc0 = 0"); }, seconds(30))) << "not unmounted";
    EXPECT_TRUE(waitFor([&] { return showsNoImages(shot = snapshot(root_, "no-images")); }, seconds(15)))
        << "the review still shows images of the card taken out" << keepScreen(root_);
}

} // namespace
