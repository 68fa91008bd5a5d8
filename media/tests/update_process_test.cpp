// The whole unit with update cards put in while it runs, driven as a user
// does: keys through the keypad FIFO, the screen read from its frame
// buffer, the log on its standard output. A confirmed update ends the unit
// with status 20 + slot and the file's path in /tmp/up_fname.txt, which
// vondrel-flash then installs; every other answer, and every file that is
// not an update for this unit, leaves it running. A card with a flash
// script for a directory COPY ends in the error screen and a reset.
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_card.h"
#include "testing/t_readout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace sud;
namespace fs = std::filesystem;

// An update file: a body and the 512-byte trailer of the entries.
std::string updateFile(const std::string& entries, size_t bodyBytes = 4096)
{
    std::string body(bodyBytes, '\0');
    for (size_t i = 0; i < bodyBytes; ++i)
        body[i] = (char)(i * 7 + 3);
    std::string trailer = entries;
    trailer.resize(512, '\0');
    return body + trailer;
}
template <size_t N> std::string raw(const char (&s)[N]) { return std::string(s, N - 1); }

bool shows(const gt::Rgb& shot, const std::string& text)
{
    return vt::findText(shot, text, &vondrel_16x17_font_def, vt::Box{0, 0, 800, 600}).has_value();
}

class UpdateUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(sud::startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(sud::chooseSimulator(root_, keypad_));
    }
    void TearDown() override
    {
        chmod(root_.at("/tmp").c_str(), 0755);
        sud::endUnit(unit_.get(), HasFailure());
    }

    // The unit's log from `from` on holds the text; the end of it so far.
    bool logged(const std::string& text, size_t from = 0) { return unit_->out().find(text, from) != std::string::npos; }
    bool waitLogged(const std::string& text, size_t from = 0, int seconds = 30)
    {
        return waitFor([&] { return logged(text, from) || !unit_->running(); }, sud::seconds(seconds)) &&
               logged(text, from);
    }
    bool waitShows(const std::vector<std::string>& texts, int seconds = 20)
    {
        return waitFor(
            [&] {
                const gt::Rgb shot = vt::screenNow(root_.path());
                for (const std::string& t : texts)
                    if (!shows(shot, t))
                        return false;
                return true;
            },
            sud::seconds(seconds), milliseconds(200));
    }
    bool waitGone(const std::string& text, int seconds = 20)
    {
        return waitFor([&] { return !shows(vt::screenNow(root_.path()), text); }, sud::seconds(seconds),
                       milliseconds(200));
    }

    // The card in the slot, after the one there (if any) was taken out.
    void putIn(int slot, const std::string& card)
    {
        vt::removeCard(root_.path(), slot);
        std::this_thread::sleep_for(milliseconds(3500)); // the slot scan sees it gone and unmounts
        vt::insertCard(root_.path(), slot, card);
    }

    // An answer. The keyboard takes a sideways cursor key only half a second
    // after the last one, as a person presses them.
    void answer(DKEY_ID key)
    {
        std::this_thread::sleep_for(milliseconds(700));
        tap(keypad_, key);
    }

    // Offered: the first question with both versions; it then takes keys.
    void expectFirstQuestion(const char* current, const char* card, size_t from)
    {
        ASSERT_TRUE(waitLogged("first question", from)) << "no question for the update";
        ASSERT_TRUE(waitShows({"Confirm:", current, card})) << "the first question does not show " << current
                                                             << " and " << card;
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(UpdateUnit, ANewerVersionConfirmedTwiceEndsTheUnitForTheFlasherWhichInstallsIt)
{
    const std::string card = vt::makeCard(root_.path(), "update");
    const std::string file = updateFile(raw("date=2016\0model=all\0version=7800\0"));
    ASSERT_TRUE(vt::writeFile(card + "/UPDATE.BIN", file));
    const size_t from = unit_->out().size();
    vt::insertCard(root_.path(), 0, card);
    ASSERT_NO_FATAL_FAILURE(expectFirstQuestion("7.790", "7.800", from));
    // The first question as vondrel-view shows it.
    const gt::Rgb shot = snapshot(root_, "first-question");
    EXPECT_TRUE(shows(shot, "7.790") && shows(shot, "7.800") && shows(shot, "Yes") && shows(shot, "No"));

    answer(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitLogged("second question", from));
    EXPECT_TRUE(waitShows({"Abort", "7.800"})) << "the second question does not show";
    answer(DKEY_CURSOR_LEFT);
    EXPECT_TRUE(waitShows({"Updating", "7.800"})) << "no update screen";

    vt::ProcResult r;
    ASSERT_TRUE(unit_->wait(r, 120000)) << "the unit did not end";
    EXPECT_EQ(r.status, 20);
    EXPECT_EQ(vt::readFile(root_.at("/tmp/up_fname.txt")), "/mnt/mmc0/UPDATE.BIN");
    EXPECT_FALSE(vt::fileExists(root_.at("/tmp/up_fname.txt.tmp")));

    const vt::ProcResult flash =
        vt::runProcess({vt::buildPath("tools/vondrel-flash")}, {"VONDREL_ROOT=" + root_.path()}, 60000);
    EXPECT_EQ(flash.status, 0) << flash.out << flash.err;
    EXPECT_TRUE(vt::readFile(root_.cwd() + "/FIRMWARE.BIN") == file.substr(0, file.size() - 512));
    EXPECT_FALSE(vt::fileExists(root_.at("/tmp/up_fname.txt"))) << "the flasher leaves the name behind";

    // The unit starts again from that root to its normal run: the card is
    // still in, and the same version is no update.
    unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"},
                                        env(root_));
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 30000)) << unit_->out();
    EXPECT_TRUE(waitFor([&] { return !vt::screenNow(root_.path()).data.empty(); }, sud::seconds(30)));
    std::this_thread::sleep_for(milliseconds(3000));
    EXPECT_TRUE(unit_->running());
}

TEST_F(UpdateUnit, TheSecondSlotEndsWithStatus21)
{
    const std::string card = vt::makeCard(root_.path(), "update1");
    ASSERT_TRUE(vt::writeFile(card + "/NEW.BIN", updateFile(raw("model=all\0version=8001\0"))));
    const size_t from = unit_->out().size();
    vt::insertCard(root_.path(), 1, card);
    ASSERT_NO_FATAL_FAILURE(expectFirstQuestion("7.790", "8.001", from));
    answer(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitLogged("second question", from));
    answer(DKEY_CURSOR_LEFT);
    vt::ProcResult r;
    ASSERT_TRUE(unit_->wait(r, 120000)) << "the unit did not end";
    EXPECT_EQ(r.status, 21);
    EXPECT_EQ(vt::readFile(root_.at("/tmp/up_fname.txt")), "/mnt/mmc1/NEW.BIN");
}

TEST_F(UpdateUnit, EveryOtherAnswerAndEveryFileThatIsNoUpdateLeavesTheUnitRunning)
{
    const std::string older = vt::makeCard(root_.path(), "older");
    ASSERT_TRUE(vt::writeFile(older + "/OLD.BIN", updateFile(raw("model=all\0version=7700\0"))));
    // EXIT at the first question, "No" at the first, "Yes" at the second,
    // EXIT at the second.
    const std::vector<std::vector<DKEY_ID>> answers = {{DKEY_EXIT},
                                                        {DKEY_CURSOR_LEFT},
                                                        {DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT},
                                                        {DKEY_CURSOR_RIGHT, DKEY_EXIT}};
    for (const auto& keys : answers) {
        const size_t from = unit_->out().size();
        putIn(0, older);
        ASSERT_NO_FATAL_FAILURE(expectFirstQuestion("7.790", "7.700", from));
        answer(keys[0]);
        if (keys.size() == 2) {
            ASSERT_TRUE(waitLogged("second question", from));
            EXPECT_TRUE(waitShows({"older", "7.790", "7.700"})) << "not the older-version question";
            answer(keys[1]);
        }
        ASSERT_TRUE(waitLogged("update aborted at the", from)) << "answer " << keys.size() << " did not abort";
        const std::string out = unit_->out().substr(from);
        EXPECT_EQ(out.find("system state 12 again"), std::string::npos) << "the system state stayed 12";
        EXPECT_TRUE(waitGone("Confirm:")) << "the question stayed";
    }

    // Files that are no update: a note for the same version and for a bad
    // trailer, nothing for another model's file.
    const std::string misc = vt::makeCard(root_.path(), "misc");
    ASSERT_TRUE(vt::writeFile(misc + "/SAME.BIN", updateFile(raw("model=all\0version=7790\0"))));
    ASSERT_TRUE(vt::writeFile(misc + "/OTHER.BIN", updateFile(raw("model=Skerry-999\0version=7800\0"))));
    ASSERT_TRUE(vt::writeFile(misc + "/SHORT.BIN", std::string(300, 'x')));
    const std::string cut = updateFile(raw("model=all\0version=7800\0"));
    ASSERT_TRUE(vt::writeFile(misc + "/CUT.BIN", cut.substr(0, cut.size() - 512)));
    size_t from = unit_->out().size();
    putIn(0, misc);
    EXPECT_TRUE(waitLogged("Current software version 7.790, MMC/SD card version 7.790. No update required.", from));
    EXPECT_TRUE(waitLogged("SHORT.BIN skipped: too short for its trailer", from));
    EXPECT_TRUE(waitLogged("CUT.BIN skipped: no model in its trailer", from));
    ASSERT_TRUE(waitLogged("T_MMC: card 0 in", from));
    std::this_thread::sleep_for(milliseconds(2000));
    EXPECT_FALSE(logged("first question", from)) << "a question for a file that is no update";
    EXPECT_FALSE(logged("OTHER.BIN", from)) << "another model's file is not silent";

    // Two files: after the first is turned down the second is offered.
    const std::string two = vt::makeCard(root_.path(), "two");
    ASSERT_TRUE(vt::writeFile(two + "/A.BIN", updateFile(raw("model=all\0version=7800\0"))));
    ASSERT_TRUE(vt::writeFile(two + "/B.BIN", updateFile(raw("model=all\0version=7700\0"))));
    from = unit_->out().size();
    putIn(0, two);
    ASSERT_TRUE(waitLogged("first question", from));
    const size_t second = unit_->out().find("first question", from) + 1;
    const bool firstIsNewer = logged("update to 7800 offered", from) &&
                              unit_->out().find("update to 7800 offered", from) < second;
    ASSERT_NO_FATAL_FAILURE(expectFirstQuestion("7.790", firstIsNewer ? "7.800" : "7.700", from));
    answer(DKEY_EXIT);
    ASSERT_NO_FATAL_FAILURE(expectFirstQuestion("7.790", firstIsNewer ? "7.700" : "7.800", second));
    answer(DKEY_EXIT);
    ASSERT_TRUE(waitLogged("update aborted at the first question", second));

    // A /tmp the path cannot be written to (a folder where the file would
    // be written, which stops a superuser too): the update is called off.
    from = unit_->out().size();
    putIn(0, older);
    ASSERT_NO_FATAL_FAILURE(expectFirstQuestion("7.790", "7.700", from));
    ASSERT_EQ(chmod(root_.at("/tmp").c_str(), 0555), 0);
    vt::makeDirs(root_.at("/tmp/up_fname.txt.tmp"));
    answer(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitLogged("second question", from));
    answer(DKEY_CURSOR_LEFT);
    EXPECT_TRUE(waitLogged("could not be written", from));
    std::this_thread::sleep_for(milliseconds(3000));
    chmod(root_.at("/tmp").c_str(), 0755);
    EXPECT_TRUE(unit_->running()) << "the unit ended without the path for the flasher";
    EXPECT_EQ(unit_->out().find("shutting down", from), std::string::npos);
    EXPECT_FALSE(vt::fileExists(root_.at("/tmp/up_fname.txt")));
    EXPECT_TRUE(waitGone("Confirm:"));
}

TEST_F(UpdateUnit, PowerHeldAtAQuestionCallsTheUpdateOffAndTheUnitEnds)
{
    const std::string card = vt::makeCard(root_.path(), "update");
    ASSERT_TRUE(vt::writeFile(card + "/UPDATE.BIN", updateFile(raw("model=all\0version=7800\0"))));
    const size_t from = unit_->out().size();
    vt::insertCard(root_.path(), 0, card);
    ASSERT_NO_FATAL_FAILURE(expectFirstQuestion("7.790", "7.800", from));
    // POWER is the one key the questions leave to the unit.
    ASSERT_TRUE(keypad_.press(DKEY_POWER));
    EXPECT_TRUE(waitLogged("update aborted at the first question", from)) << "the shutdown did not end the question";
    ASSERT_TRUE(keypad_.release(DKEY_POWER));
    vt::ProcResult r;
    ASSERT_TRUE(unit_->wait(r, 60000)) << "the unit did not end";
    EXPECT_EQ(r.status, 10);
    EXPECT_FALSE(vt::fileExists(root_.at("/tmp/up_fname.txt")));
    EXPECT_EQ(r.out.find("factory defaults restored", from), std::string::npos);
}

// A unit killed on its way to the flasher: during the questions, after
// the factory defaults, in the shutdown. The path is absent or whole, and
// the unit starts again from that root.
class UpdateUnitKill : public UpdateUnit, public ::testing::WithParamInterface<const char*> {};

TEST_P(UpdateUnitKill, LeavesThePathAbsentOrWholeAndTheUnitStartsAgain)
{
    const std::string card = vt::makeCard(root_.path(), "update");
    ASSERT_TRUE(vt::writeFile(card + "/UPDATE.BIN", updateFile(raw("model=all\0version=7800\0"))));
    const size_t from = unit_->out().size();
    vt::insertCard(root_.path(), 0, card);
    ASSERT_NO_FATAL_FAILURE(expectFirstQuestion("7.790", "7.800", from));
    answer(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitLogged("second question", from));
    const std::string killAt = GetParam();
    if (killAt != "second question") {
        EXPECT_TRUE(waitShows({"Abort", "7.800"})) << "the second question does not show";
        answer(DKEY_CURSOR_LEFT);
        ASSERT_TRUE(waitFor([&] { return logged(killAt, from); }, sud::seconds(30), milliseconds(1)))
            << "never reached: " << killAt;
    }
    unit_->signal(SIGKILL);
    vt::ProcResult r;
    unit_->wait(r, 30000);
    EXPECT_EQ(r.signal, SIGKILL) << "the unit ended before the kill, status " << r.status;
    if (vt::fileExists(root_.at("/tmp/up_fname.txt"))) {
        EXPECT_EQ(vt::readFile(root_.at("/tmp/up_fname.txt")), "/mnt/mmc0/UPDATE.BIN");
        EXPECT_NE(killAt, "second question") << "a path before the answers";
    }

    vt::removeCard(root_.path(), 0);
    unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"},
                                        env(root_));
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 30000)) << unit_->out();
    EXPECT_TRUE(waitFor([&] { return !vt::screenNow(root_.path()).data.empty(); }, sud::seconds(30)));
    std::this_thread::sleep_for(milliseconds(3000));
    EXPECT_TRUE(unit_->running());
}

INSTANTIATE_TEST_SUITE_P(Kills, UpdateUnitKill,
                         ::testing::Values("second question", "factory defaults restored", "shutting down"));

TEST_F(UpdateUnit, AFlashScriptForADirectoryCopyEndsInTheErrorScreenAndAReset)
{
    const std::string card = vt::makeCard(root_.path(), "service");
    vt::makeDirs(card + "/CHARTS");
    ASSERT_TRUE(vt::writeFile(card + "/CHARTS/a.nv2", "chart"));
    // LF line ends, no signature on the flash: COPY goes on.
    ASSERT_TRUE(vt::writeFile(card + "/movinand.inf",
                              "FILE=CHARTS\nMETHOD=copy\nSIGNATURE=MOVINAND_SIGNATURE_TESSAN\n"));
    const size_t from = unit_->out().size();
    vt::insertCard(root_.path(), 0, card);
    ASSERT_TRUE(waitLogged("U_MOVINAND: method 1", from)) << "the script was not taken";
    EXPECT_TRUE(waitShows({"ERROR: Directory copy not supported"}, 60)) << "no error screen";
    vt::ProcResult r;
    ASSERT_TRUE(unit_->wait(r, 120000)) << "the unit did not reset";
    EXPECT_EQ(r.status, 10);
    EXPECT_FALSE(vt::fileExists(root_.cwd() + "/movinand.sig")) << "nothing was copied";
}

} // namespace
