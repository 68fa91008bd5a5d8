// The capture review's controls and texts: what each state change, menu
// action, key step and menu choice writes, the hot menus offered while
// recording, the review's list upkeep over a scripted card list, and the
// captions blinking over every view.
#include "sonar/review/t_view_review.h"
#include "sonar/review/t_view_review_icons.h"
#include "sonar/tests/sonar_root.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_readout.h"
#include "ui/t_menu.h"
#include "ui/t_ui_upcalls.h"
#include "ui/t_view_private.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The fixture writes these two mailbox numbers into the store as the addresses of the menu and the
// card task, so mail meant for them waits here until menuMails or cardMails takes it out.
constexpr MBOX MENU_STANDIN = 60; // "TMNU" in these tests
constexpr MBOX CARD_STANDIN = 61; // "TMMC"

// Positions in this list count from 1, so s_files[0] is position 1. A test that changes the list
// after SetUp must also set the review's initial-search flag, or drawing goes on with the slots it
// has.
std::vector<std::string> s_files; // the card's list: "I..." images, "R..." recordings

// Just the first letter decides: "I1.PNG" is an image, and a name that starts with anything but
// 'I' counts as a recording, whatever its ending.
THUMBNAIL_TYPE eTypeOf(const std::string& f) { return f[0] == 'I' ? THUMBNAIL_IMAGE_TYPE : THUMBNAIL_RECORDING_TYPE; }

// Looks up a 1-based position. Outside 1 to the list's size it returns THUMBNAIL_NONE and leaves
// name and position untouched, so a search that runs off an end keeps its last place. The position
// is a signed 64-bit value so that one step back from 0 is -1 and is rejected, where a U32 would
// wrap to a huge number.
THUMBNAIL_TYPE eAt(S64 pos, char* pcName, U32* pu32Position)
{
    if (pos < 1 || pos > (S64)s_files.size())
        return THUMBNAIL_NONE;
    snprintf(pcName, THUMBNAIL_NAME_BYTES, "%s", s_files[(size_t)pos - 1].c_str());
    *pu32Position = (U32)pos;
    return eTypeOf(s_files[(size_t)pos - 1]);
}

// Position 0 stands before the first file. With two files, repeated calls from 0 give positions 1
// and 2, then THUMBNAIL_NONE with the position still at 2.
THUMBNAIL_TYPE eNext(char* pcName, U32* pu32Position) { return eAt((S64)*pu32Position + 1, pcName, pu32Position); }
THUMBNAIL_TYPE ePrevious(char* pcName, U32* pu32Position) { return eAt((S64)*pu32Position - 1, pcName, pu32Position); }
U32 u32Count(void) { return (U32)s_files.size(); }

// The array reference of five takes exactly four letters and the terminator, so a key of another
// length does not compile.
void setU32(const char (&key)[5], U32 value)
{
    H_DATABASE_bUpdateEverythingU32(FCID(key), value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

U32 u32(const char (&key)[5])
{
    // Preset to a pattern that no case expects, so a fetch that writes nothing cannot pass for a
    // stored 0.
    U32 value = 0xDEADBEEF;
    H_DATABASE_bFetchU32(FCID(key), &value, nullptr, nullptr);
    return value;
}

// Polls without waiting and takes the signal it finds, so a second call needs a new click. SetUp
// uses it with the result ignored to clear old clicks.
bool clicked(SEMA sema) { return L_SEMA_WaitTicks(sema, 0) == 0; }

// Holds copies of what the checks need, because the mail itself is freed as soon as it is read.
struct MenuMail {
    CMD_ID cmd;
    std::string name;
    LAYER_ID view;
};

// Empties the mailbox and returns just the menu registrations; other commands are freed without
// being reported. Since a call uses up the mail, a test with several expectations must keep the
// returned vector. Calls that ignore the result serve to discard mail from a setup step.
std::vector<MenuMail> menuMails()
{
    std::vector<MenuMail> out;
    while (MSGHEADER* p = L_MBOX_Receive(MENU_STANDIN)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM) {
            const auto* m = reinterpret_cast<const MSG_ADD_MENU_ITEM*>(p);
            // Entry 0 of the name table is taken whatever language is selected, and the tests
            // compare with its text.
            out.push_back({g->Cmd, (*m->descriptor.pMenuName)[0], m->view});
        }
        H_MEMORY_vFree(p);
    }
    return out;
}

// Name and view must both match. A view of -1 is how an item offered over every view is
// registered, so "Stop Recording" is looked up with -1 and "Start Recording" with the review's own
// view.
bool offered(const std::vector<MenuMail>& mails, const std::string& name, LAYER_ID view)
{
    for (const MenuMail& m : mails)
        if (m.name == name && m.view == view)
            return true;
    return false;
}

std::vector<CMD_ID> cardMails()
{
    std::vector<CMD_ID> out;
    while (MSGHEADER* p = L_MBOX_Receive(CARD_STANDIN)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        out.push_back(g->Cmd);
        // The two load commands carry a separately allocated file name that the receiver owns. It
        // has to be freed before the mail, because the pointer to it lies inside the mail.
        if (g->Cmd == CMD_ID_LOAD_THUMBNAIL || g->Cmd == CMD_ID_LOAD_RECORDING)
            H_MEMORY_vFree(reinterpret_cast<MSG_LOAD_THUMBNAIL*>(p)->pcName);
        H_MEMORY_vFree(p);
    }
    return out;
}

// Puts the review into its thumbnail state over a two-file list, with the card calls scripted
// above and the menu and card mailboxes read by the test. The review's real functions are
// installed as the sonar calls, so the code under test is reached the same way as through the user
// interface.
class Review : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh world for every test: the other suites of a program run
        // whole empty the store between tests.
        sonar_test::freshState();
        // The font and palette come after the fresh state and before anything is drawn, since text
        // widths, text searches and the golden pictures depend on them.
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        // Static, because the install call gets just the table's address and the table must
        // outlive SetUp. The same holds for the sonar table below.
        static const UI_MEDIA_CALLS card = {
            .pfnFindPreviousThumbNail = ePrevious,
            .pfnFindNextThumbNail = eNext,
            .pfnThumbNailsInList = u32Count,
        };
        T_UI_UPCALLS_vInstallMedia(&card);
        static const UI_SONAR_CALLS review = {
            .pfnDrawCaptureReviewView = T_VIEW_vDrawCaptureReviewView,
            .pfnUpdateSnapshotMenu = T_VIEW_vUpdateSnapshotMenu,
            .pfnUpdatePlaybackSpeedState = T_VIEW_vUpdatePlaybackSpeedState,
            .pfnUpdateProgressIcons = T_VIEW_vUpdateProgressIcons,
            .pfnUpdatePlaybackMode = T_VIEW_bUpdatePlaybackMode,
            .pfnRequestThumbnailLoad = T_VIEW_vRequestThumbnailLoad,
            .pfnLoadImageThumbnails = T_VIEW_vLoadImageThumbnails,
            .pfnLoadFullViewImage = T_VIEW_vLoadFullViewImage,
            .pfnSRViewStateChanging = T_VIEW_vSRViewStateChanging,
        };
        T_UI_UPCALLS_vInstallSonar(&review);
        setU32("TMNU", MENU_STANDIN);
        setU32("TMMC", CARD_STANDIN);
        t_view::vCaptureStart();
        // What the store's registrations mailed the view task before.
        while (MSGHEADER* p = L_MBOX_Receive(VIEW_MAILBOX))
            H_MEMORY_vDumpMail(p);
        s_files = {"I1.PNG", "R2.SON"};
        // Simulation is the state that stopping a playback has to bring back, and the review is
        // the view it has to return to. The playback test relies on both values.
        setU32("CCST", STATE_SIMULATION);
        setU32("CVEW", CAPTURE_REVIEW_VIEW_PRIORITY);
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
        // Setting the state registers hot menus and may mail the card. Draining both mailboxes
        // here lets a test count only what its own actions send.
        menuMails();
        cardMails();
        // Keys an earlier test in the same process left for the menu task.
        while (MSGHEADER* p = L_MBOX_Receive(MENU_MAILBOX))
            H_MEMORY_vDumpMail(p);
        // A click left over from earlier would satisfy the first check for a click in the test, so
        // both semaphores are emptied.
        clicked(SEMA_KEYCLICK_GOOD);
        clicked(SEMA_KEYCLICK_BAD);
    }
};

TEST_F(Review, RecordingStartsAndStopsThroughTheDataStoreAndItsStopIsOfferedOverEveryView)
{
    T_VIEW_vToggleRecordingState();
    EXPECT_EQ(T_VIEW_eGetSRViewState(), SR_VIEW_RECORDING);
    EXPECT_EQ(u32("CSRE"), (U32)TRUE);
    EXPECT_EQ(u32("CPSP"), 14u);
    // Kept in a variable because the mailbox is empty after this call: a second menuMails() would
    // make the check that "Start Recording" is absent pass without testing anything.
    const std::vector<MenuMail> mails = menuMails();
    EXPECT_TRUE(offered(mails, "Stop Recording", -1));
    EXPECT_FALSE(offered(mails, "Start Recording", CAPTURE_REVIEW_VIEW_PRIORITY));

    // The same call ends the recording: the mode goes from 14 back to 13, the thumbnail state's
    // value, and the start item is offered again, this time for the review's view only.
    T_VIEW_vToggleRecordingState();
    EXPECT_EQ(T_VIEW_eGetSRViewState(), SR_VIEW_THUMBNAILS);
    EXPECT_EQ(u32("CSRE"), (U32)FALSE);
    EXPECT_EQ(u32("CPSP"), 13u);
    EXPECT_TRUE(clicked(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(offered(menuMails(), "Start Recording", CAPTURE_REVIEW_VIEW_PRIORITY));
}

TEST_F(Review, PlaybackEntersStateElevenAndStoppingRestoresTheStateAndTheReview)
{
    // Entering playback writes three keys at once: the system state, mode 8 for normal speed, and
    // view 33 in place of the review. That switch of view is why the stop further down counts as
    // happening over another view.
    T_VIEW_vSetSRViewState(SR_VIEW_PLAYBACK);
    EXPECT_EQ(u32("CCST"), (U32)STATE_PLAYBACK);
    EXPECT_EQ(u32("CPSP"), 8u);
    EXPECT_EQ(u32("CVEW"), 33u);
    const std::vector<MenuMail> mails = menuMails();
    EXPECT_TRUE(offered(mails, "Stop Playback", -1));
    EXPECT_TRUE(offered(mails, "Playback Speed", -1));

    // Stopped over another view: the open menu gets an exit key.
    T_VIEW_vStopPlayback();
    EXPECT_EQ(T_VIEW_eGetSRViewState(), SR_VIEW_THUMBNAILS);
    EXPECT_EQ(u32("CCST"), (U32)STATE_SIMULATION);
    EXPECT_EQ(u32("CVEW"), (U32)CAPTURE_REVIEW_VIEW_PRIORITY);
    EXPECT_EQ(u32("CPSP"), 13u);
    MSGHEADER* pExit = L_MBOX_Receive(MENU_MAILBOX);
    ASSERT_NE(pExit, nullptr);
    EXPECT_EQ(reinterpret_cast<MSG_KEY_CHANGE*>(pExit)->key, KEY_EXIT);
    H_MEMORY_vFree(pExit);
}

TEST_F(Review, AnActionNotOfferedInTheStateGivesTheBadClickAndChangesNothing)
{
    // SetUp leaves the thumbnail state, in which there is no playback to stop, so the action must
    // be refused with the state unchanged.
    T_VIEW_vStopPlayback();
    EXPECT_TRUE(clicked(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(T_VIEW_eGetSRViewState(), SR_VIEW_THUMBNAILS);
    T_VIEW_vSetSRViewState(SR_VIEW_RECORDING);
    // Since clicked() takes the signal, the three delete actions must each give a bad click of
    // their own; one click could not serve for the next check.
    for (void (*action)(void) : {T_VIEW_vDeleteCurrentImage, T_VIEW_vDeleteAllImages, T_VIEW_vDeleteAllRecordings}) {
        action();
        EXPECT_TRUE(clicked(SEMA_KEYCLICK_BAD));
    }
    EXPECT_EQ(T_VIEW_eGetSRViewState(), SR_VIEW_RECORDING);
    T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
}

TEST_F(Review, TheCursorKeysStepThePlaybackModeWithinItsEnds)
{
    // Modes 2 to 10 form a ladder with pause at 6, and a cursor key moves one rung without passing
    // either end: 9 east gives 10, and 10 east stays. Modes 15 and 16 are the pauses at the
    // beginning and the end. They leave in one direction only, to the rung beside pause: 15 east
    // gives 7, 16 west gives 5. Modes outside these, such as 1 and 12, are not stepped.
    struct Case {
        U32 mode;
        U32 key;
        BOOLEAN stepped;
        U32 after;
    } cases[] = {
        {10, CURSOR_EAST, FALSE, 10}, {2, CURSOR_WEST, FALSE, 2}, {15, CURSOR_EAST, TRUE, 7},
        {15, CURSOR_WEST, FALSE, 15}, {16, CURSOR_WEST, TRUE, 5}, {16, CURSOR_EAST, FALSE, 16},
        {2, CURSOR_EAST, TRUE, 3},    {9, CURSOR_EAST, TRUE, 10}, {10, CURSOR_WEST, TRUE, 9},
        {6, CURSOR_WEST, TRUE, 5},    {1, CURSOR_EAST, FALSE, 1}, {12, CURSOR_WEST, FALSE, 12},
    };
    for (const Case& c : cases) {
        setU32("CPSP", c.mode);
        // The result tells whether a step was made and the store tells where it led. Both are
        // checked, because a refused key must also leave "CPSP" alone.
        EXPECT_EQ(T_VIEW_bUpdatePlaybackMode(c.key), c.stepped) << c.mode << " key " << c.key;
        EXPECT_EQ(u32("CPSP"), c.after) << c.mode << " key " << c.key;
    }
}

TEST_F(Review, TheModeAndItsMenuTwinKeepInStep)
{
    // The key that changed leads and keeps its value; the other follows if there is a counterpart.
    // Menu 3 chosen at mode 8 gives mode 3, while menu 12 leaves mode 8. In the other direction
    // mode 9 gives menu 9, the paused end 15 shows as menu 6, and 14 leaves the menu value as it
    // was.
    struct Case {
        U32 cpsp;
        U32 cpsm;
        bool menuChanged;
        U32 cpspAfter;
        U32 cpsmAfter;
    } cases[] = {
        {16, 6, true, 16, 6},  // pause chosen while paused at the end
        {8, 6, true, 6, 6},    // pause chosen while playing
        {8, 3, true, 3, 3},    // 2x reverse chosen
        {8, 12, true, 8, 12},  // no such choice
        {15, 8, false, 15, 6}, // the playback reached its beginning
        {9, 8, false, 9, 9},
        {14, 8, false, 14, 8}, // recording: no menu value
    };
    for (const Case& c : cases) {
        setU32("CPSP", c.cpsp);
        setU32("CPSM", c.cpsm);
        // The first argument says that the mode changed, the second that the menu value did.
        // Exactly one is TRUE in a case, which decides the direction of the copy.
        T_VIEW_vUpdatePlaybackSpeedState(c.menuChanged ? FALSE : TRUE, c.menuChanged ? TRUE : FALSE);
        EXPECT_EQ(u32("CPSP"), c.cpspAfter) << c.cpsp << "/" << c.cpsm;
        EXPECT_EQ(u32("CPSM"), c.cpsmAfter) << c.cpsp << "/" << c.cpsm;
    }
}

TEST(ReviewTexts, RemainingSizesAndCardSizes)
{
    // The rows sit on the edges where the format changes. 102399 KB is just under 100 MB and still
    // has a decimal, which rounds to 100.0MB; one KB more drops it. 1048576 KB is the first size
    // in GB. A negative time shows as 0:00, and INT32_MAX ms is 2147483 s, or 35791 minutes and 23
    // seconds.
    struct Case {
        S32 ms;
        U32 kb;
        const char* text;
    } remaining[] = {
        {61000, 51200, "1:01 50.0MB"},    {0, 102399, "0:00 100.0MB"}, {125000, 102400, "2:05 100MB"},
        {0, 1048575, "0:00 1024MB"},      {0, 1048576, "0:00 1.0GB"},  {-5, 0, "0:00 0.0MB"},
        // What a recording has left on a large card shows without a minus sign.
        {INT32_MAX, 188114125, "35791:23 179.4GB"},
    };
    char text[48];
    for (const Case& c : remaining) {
        T_VIEW_vFormatRemaining(c.ms, c.kb, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    T_VIEW_vFormatCardSize(0, text, sizeof text);
    EXPECT_STREQ(text, "0.0MB");
    // The size is given in KB, so 2 * 1048576 is 2 GB.
    T_VIEW_vFormatCardSize(2 * 1048576, text, sizeof text);
    EXPECT_STREQ(text, "2.0GB");

    SONAR_RECORD_THUMB_HEADER h{};
    h.u32FirstPingPeriodMs = 125;
    EXPECT_EQ(T_VIEW_u32AveragePingPeriod(&h), 125u) << "no pings: the first period";
    h.u32NumberOfPings = 10;
    h.u32TotalTimeMs = 1000;
    h.u32BeamMask = 0;
    EXPECT_EQ(T_VIEW_u32AveragePingPeriod(&h), 0u);
    // Two bits set mean that two beams share the pings: 10 pings are 5 for each beam, and 1000 ms
    // / 5 = 200 ms. With the empty mask above there is no beam to divide by and the result is 0.
    h.u32BeamMask = 0x5;
    EXPECT_EQ(T_VIEW_u32AveragePingPeriod(&h), 200u);
}

TEST_F(Review, OneFileFillsOneSlotAndDeletingItEmptiesTheList)
{
    s_files = {"I1.PNG"};
    // Holds pointers into the review's own state, not copies, so what is read through them after a
    // draw is what that draw left. Setting the search flag makes the next draw walk the list
    // again, which is needed because the list has just changed.
    T_VIEW_REVIEW r = T_VIEW_tReview();
    *r.pbInitialThumbNailSearch = TRUE;
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    WINDOW_SPECIFICATION spec{};
    // Drawing does the work here: it searches the list, fills the slots and mails the card task
    // for the missing pictures. One file must give one filled slot and a single load request.
    T_VIEW_vDrawCaptureReviewView(pFrame, &spec);
    EXPECT_EQ(r.psScrollInfo->nThumbNailsDisplayed, 1u);
    EXPECT_EQ(r.psScrollInfo->u32TopThumbNailPosition, 1u);
    EXPECT_EQ((*r.ppsCurrentThumbnail)->eType, THUMBNAIL_IMAGE_TYPE);
    std::vector<CMD_ID> sent = cardMails();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], CMD_ID_LOAD_THUMBNAIL);
    // The scroll indicator runs the bar's whole length; the up arrow shows
    // above the first file.
    const COLOR frame = gCOLOR_pcolColorTable[36], background = gCOLOR_pcolColorTable[34];
    // Logical rows count from the bottom of the screen, so this walks up the bar. With the only
    // file on display the indicator must cover it without a gap.
    for (PIXEL y = 23; y < 577; ++y)
        ASSERT_EQ(*G_PIXEL_pcolLogical(pFrame, 15, y), frame) << "scroll indicator at " << y;
    // Counts pixels that differ from the background in a 16 by 16 square near the top. The low
    // limit proves that something is drawn there without tying the test to the icon's exact shape.
    size_t arrow = 0;
    for (PIXEL y = 557; y < 573; ++y)
        for (PIXEL x = 128; x < 144; ++x)
            arrow += *G_PIXEL_pcolLogical(pFrame, x, y) != background;
    EXPECT_GT(arrow, 10u) << "no up arrow";

    // Deleting takes two stages. The slot turns to THUMBNAIL_NONE and the card is mailed while the
    // file is still listed, and the list is searched again only after the card reports completion.
    // The single mail expected below also shows that no new load is requested in between.
    T_VIEW_vDeleteCurrentImage();
    EXPECT_TRUE(clicked(SEMA_KEYCLICK_GOOD));
    T_VIEW_vDrawCaptureReviewView(pFrame, &spec);
    sent = cardMails();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], CMD_ID_DELETE_IMAGE);
    EXPECT_EQ((*r.ppsCurrentThumbnail)->eType, THUMBNAIL_NONE);
    // The test plays the card task here: the file leaves the list first and the completion is
    // reported after it, so that the following draw finds an empty list.
    s_files.clear();
    T_VIEW_vDeleteComplete();
    T_VIEW_vDrawCaptureReviewView(pFrame, &spec);
    EXPECT_EQ(r.psScrollInfo->nThumbNailsDisplayed, 0u);
    EXPECT_TRUE(r.pbAllDeleted->load()) << "the next frame shows that no file is left";
    // Counts pixels of one table colour in the middle of the screen, which is enough to tell that
    // the message box is there without reading its text.
    size_t message = 0;
    for (PIXEL y = 200; y < 400; ++y)
        for (PIXEL x = 100; x < 700; ++x)
            message += *G_PIXEL_pcolLogical(pFrame, x, y) == gCOLOR_pcolColorTable[35];
    EXPECT_GT(message, 500u) << "no \"No Images Found\" box";
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

// What the card task would have loaded into a slot: a picture of soft bands
// over a dark bottom, taken with a known time, or a recording's header.
void loadSnapshot(THUMBNAIL_HEADER_TYPE* p, U32 u32Shade)
{
    ASSERT_NE(p->snapshot, nullptr);
    // The upper area ends one row lower for every 8 columns: after 30 rows at column 0, after 40
    // at column 80. The sloping edge makes a shifted or mirrored picture show up in the golden
    // comparison.
    for (U32 r = 0; r < THUMBNAIL_HEIGHT; ++r)
        for (U32 c = 0; c < THUMBNAIL_WIDTH; ++c) {
            static const COLOR bands[4] = {0x4208, 0x8410, 0x0410, 0x8200};
            // Below the edge the colour changes every 10 rows, and the shade moves the sequence.
            // Row 30 in column 0 takes band 3 with shade 0 and band 1 with shade 2, so two loaded
            // pictures can be told apart.
            const COLOR colour = r < 30 + c / 8 ? (COLOR)0x001F : bands[(r / 10 + u32Shade) % 4];
            p->snapshot->ImageData[r * THUMBNAIL_WIDTH + c] = colour;
        }
    p->snapshot->Header.WaypointValid = TRUE;
    // The shade is added as seconds, so the time differs between pictures as well.
    p->snapshot->Header.Image_Waypoint.u32DateTime = 1700000000u + u32Shade;
    p->u32CardSizeKB = 2 * 1048576;
    p->u32CardAvailableKB = 1536 * 1024;
}

void loadRecording(THUMBNAIL_HEADER_TYPE* p)
{
    ASSERT_NE(p->recording, nullptr);
    SONAR_RECORD_THUMB_HEADER& h = *p->recording;
    h.bWaypointValid = TRUE;
    h.RecordingStartWaypoint.u32DateTime = 1700003600u;
    snprintf(h.RecordingStartWaypoint.sName, sizeof h.RecordingStartWaypoint.sName, "LAKE.SON");
    // 600 pings over the two beams of mask 0x3 are 300 for each, and 150000 ms / 300 gives an
    // average of 500 ms, clearly different from the first period of 240. At 4096 bytes a ping the
    // recording holds 2400 KB.
    h.u32NumberOfPings = 600;
    h.u32TotalTimeMs = 150000;
    h.u32PingSizeBytes = 4096;
    h.u32FirstPingPeriodMs = 240;
    h.u32BeamMask = 0x3;
}

// Draws twice: the first frame searches the list and asks for the loads,
// the second shows what was loaded.
void drawReview(BITMAP* pFrame)
{
    // One call draws one frame. A test calls it once to fill the slots, loads them, and calls it
    // again for the picture.
    WINDOW_SPECIFICATION spec{};
    T_VIEW_vDrawCaptureReviewView(pFrame, &spec);
}

// 24-hour time and day.month.year at UTC, for the info cells.
void timeFormats()
{
    // The info cells print times by these settings, so the golden pictures hold only while they
    // are fixed. The time zone is written as an S32 because offsets can be negative.
    setU32("SITF", 4);
    setU32("SIDF", 1);
    H_DATABASE_bUpdateEverythingS32(FCID("SLTZ"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    setU32("SDST", 0);
}

TEST_F(Review, GoldenThumbnailsWithTheInfoBox)
{
    timeFormats();
    // Four files for three slots: the fourth must stay off the screen, which the count of 3 below
    // checks.
    s_files = {"I1.PNG", "R2.SON", "I3.PNG", "I4.PNG"};
    T_VIEW_REVIEW r = T_VIEW_tReview();
    *r.pbInitialThumbNailSearch = TRUE;
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    drawReview(pFrame);
    cardMails();
    // The slots can be filled only after the first draw, since that draw decides which file
    // belongs to which slot.
    loadSnapshot(*r.ppsCurrentThumbnail, 0);
    loadRecording(*r.ppsNextThumbnail);
    loadSnapshot(*r.ppsNextNextThumbnail, 2);
    // Cleared so that nothing from the first frame, drawn before the pictures were loaded, can
    // remain in the compared one.
    G_BMP_vSet(pFrame, 0);
    drawReview(pFrame);
    EXPECT_EQ(r.psScrollInfo->nThumbNailsDisplayed, 3u);
    gt::expectGolden(pFrame, "sonar/tests/golden", "review_thumbnails");
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

TEST_F(Review, GoldenPlaybackWithTheProgressBar)
{
    timeFormats();
    setU32("IDTM", 1700005000u);
    s_files = {"R1.SON", "I2.PNG"};
    T_VIEW_REVIEW r = T_VIEW_tReview();
    *r.pbInitialThumbNailSearch = TRUE;
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    drawReview(pFrame);
    cardMails();
    loadRecording(*r.ppsCurrentThumbnail);
    loadSnapshot(*r.ppsNextThumbnail, 1);
    drawReview(pFrame); // the recording's totals
    T_VIEW_vSetSRViewState(SR_VIEW_PLAYBACK);
    // A third of the way through, playing at normal speed.
    setU32("CPSP", 8);
    // 50000 of 150000 ms and 200 of 600 pings are both a third, so the progress by time and by
    // size agree.
    setU32("CRTS", 50000);
    setU32("CRBS", 200 * 4096);
    setU32("CRCP", 250);
    setU32("CRAV", 245);
    T_VIEW_vUpdateProgressIcons(8);
    G_BMP_vSet(pFrame, 0);
    drawReview(pFrame);
    gt::expectGolden(pFrame, "sonar/tests/golden", "review_playback");
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
    // Leaves playback so that its state does not reach the next test. The stop can also mail an
    // exit key, which is taken out and freed below.
    T_VIEW_vStopPlayback();
    menuMails();
    MSGHEADER* pExit = L_MBOX_Receive(MENU_MAILBOX);
    if (pExit != nullptr)
        H_MEMORY_vFree(pExit);
}

// ---- The information text's position ----

// The navigation's position formatter, as a text that tells the value and
// the format asked for.
U32 s_u32PositionFormat = 0;
// Writes "A" before a latitude and "O" before a longitude, with two decimals, so the screen can be
// searched for an exact text: 45.5 becomes "A45.50". The caller's buffer must hold 64 bytes. The
// format is only remembered, for the test to check.
void formatPosition(DATA_TYPE eType, double dValue, char* sValue, U32 u32Format, U32)
{
    s_u32PositionFormat = u32Format;
    snprintf(sValue, 64, "%s%.2f", eType == D_POSITION_LAT ? "A" : "O", dValue);
}
const UI_NAV_CALLS s_navFormat = {.pfnFormatPosition = formatPosition};

POINT mercator(double lat, double lon)
{
    const POSITION pos{lat, lon};
    POINT pt{};
    EXPECT_EQ(nv_DegrToMeter(&pos, &pt), NV_OK);
    return pt;
}

// The texts of the position cell (the box's third cell in its upper row).
bool positionShown(const gt::Rgb& shot, const char* lat, const char* lon)
{
    const vt::Box cell{626, 40, 158, 75};
    // Both texts are required, so a false result means that at least one is absent, not that the
    // whole cell is blank.
    return vt::findText(shot, lat, &vondrel_11x14_font_def, cell).has_value() &&
           vt::findText(shot, lon, &vondrel_11x14_font_def, cell).has_value();
}

TEST_F(Review, TheInfoTextShowsWhereTheFileWasTakenOrTheRecordingIs)
{
    T_UI_UPCALLS_vInstallNav(&s_navFormat);
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    T_VIEW_REVIEW r = T_VIEW_tReview();
    // This test fills the top slot directly and calls the info drawing itself, without a list
    // search or a card load, so each case controls exactly what the slot holds.
    THUMBNAIL_HEADER_TYPE* pTop = *r.ppsCurrentThumbnail;
    const POINT there = mercator(45.5, -10.25);
    struct Case {
        const char* what;
        THUMBNAIL_TYPE type;
        BOOLEAN valid;
        POINT pt;
        bool shown;
    } cases[] = {
        {"an image with its waypoint", THUMBNAIL_IMAGE_TYPE, TRUE, there, true},
        {"an image without a waypoint", THUMBNAIL_IMAGE_TYPE, FALSE, there, false},
        {"a recording from its start", THUMBNAIL_RECORDING_TYPE, TRUE, there, true},
        {"a recording without a start waypoint", THUMBNAIL_RECORDING_TYPE, FALSE, there, false},
        {"a damaged position", THUMBNAIL_IMAGE_TYPE, TRUE, POINT{0, 0x7FFFFFFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pTop->eType = c.type;
        snprintf(pTop->sName, sizeof pTop->sName, "%s", c.type == THUMBNAIL_IMAGE_TYPE ? "I9.PNG" : "R9.SON");
        // Image and recording get the same data, so the slot's type alone decides which of the two
        // is read.
        pTop->snapshot->Header.WaypointValid = c.valid;
        pTop->snapshot->Header.Image_Waypoint.pt = c.pt;
        pTop->recording->bWaypointValid = c.valid;
        pTop->recording->RecordingStartWaypoint.pt = c.pt;
        G_BMP_vSet(pFrame, 0);
        // The box goes first because the text is drawn on top of it.
        T_VIEW_vDrawImageInfoBox(pFrame, c.type);
        T_VIEW_vDrawImageInfoText(pFrame, c.type);
        EXPECT_EQ(positionShown(gt::toRgb(pFrame), "A45.50", "O-10.25"), c.shown);
    }
    // "SIPF" has not been written up to here, so 6 is the format used when there is no setting.
    // The value 5 set next must then be passed on unchanged.
    EXPECT_EQ(s_u32PositionFormat, 6u) << "the format without a setting";

    // While recording: the boat's position, in the format set.
    setU32("SIPF", 5);
    T_VIEW_vSetSRViewState(SR_VIEW_RECORDING);
    const POINT here = mercator(-33.25, 151.5);
    // In a metre position y is the north-south part and x the east-west part, hence y under "ILAT"
    // and x under "ILON".
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), here.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ILON"), here.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
    T_VIEW_vDrawCaptureReviewView(pFrame, nullptr);
    EXPECT_TRUE(positionShown(gt::toRgb(pFrame), "A-33.25", "O151.50"));
    EXPECT_EQ(s_u32PositionFormat, 5u);
    // Removing the latitude alone must blank the position, because one coordinate without the
    // other is of no use.
    H_DATABASE_vDeleteEntry(FCID("ILAT"));
    T_VIEW_vDrawCaptureReviewView(pFrame, nullptr);
    EXPECT_FALSE(positionShown(gt::toRgb(pFrame), "A-33.25", "O151.50")) << "the position lost";

    T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
    // The slot belongs to the review and outlives this test, so it is marked empty again.
    pTop->eType = THUMBNAIL_NONE;
    H_DATABASE_vDeleteEntry(FCID("SIPF"));
    H_DATABASE_vDeleteEntry(FCID("ILON"));
    T_UI_UPCALLS_vInstallNav(nullptr);
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

// ---- Captions over every view ----

// While recording on a large card at a slow ping rate the time left is
// more than an S32 of milliseconds: it shows as the largest time, with the
// card's room, neither as a negative time nor with a minus sign.
TEST_F(Review, WhatARecordingHasLeftOnALargeCardShowsWithoutASign)
{
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    T_VIEW_REVIEW r = T_VIEW_tReview();
    // The review hands out the card sizes for reading only. The test writes them in place of a
    // real card, and saves the old values because they outlive the test.
    U32* pu32Avail = const_cast<U32*>(r.pu32AvailCardSizeKB);
    U32* pu32Total = const_cast<U32*>(r.pu32TotalCardSizeKB);
    const U32 u32SavedAvail = *pu32Avail, u32SavedTotal = *pu32Total;
    *pu32Avail = 188114125; // 179.4 GB
    *pu32Total = 188114125;
    // At 1 KB every 250 ms, 188114125 KB last about 47 billion ms, far above the S32 limit of
    // 2147483647. The time must stop at that limit, which reads 35791:23.
    setU32("CRPB", 1024); // 1 KB every 250 ms
    setU32("CRAV", 250);
    setU32("CRCP", 250);
    setU32("CRTS", 0);
    setU32("CRBS", 0);
    T_VIEW_vSetSRViewState(SR_VIEW_RECORDING);
    T_VIEW_vDrawCaptureReviewView(pFrame, nullptr);
    // The text is centred on the cell and wider than it.
    const vt::Box remaining{470, 115, 330, 75};
    EXPECT_TRUE(vt::findText(gt::toRgb(pFrame), "35791:23 179.4GB", &vondrel_11x14_font_def, remaining).has_value());

    T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
    for (FOURCHARID k : {FCID("CRPB"), FCID("CRAV"), FCID("CRCP"), FCID("CRTS"), FCID("CRBS")})
        H_DATABASE_vDeleteEntry(k);
    *pu32Avail = u32SavedAvail;
    *pu32Total = u32SavedTotal;
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

constexpr LAYER_ID CAPTIONED_VIEW = 35;  // simulation, playback and demonstrator texts
constexpr LAYER_ID UNCAPTIONED_VIEW = 36; // no texts
constexpr LAYER_ID HIDDEN_VIEW = 37;      // texts, but not shown
constexpr LAYER_ID UNKNOWN_VIEW_ID = 99;  // no record
constexpr COLOR PAGE = 0x001F;

// The same text for all languages, so the expected caption does not depend on the language
// selected.
#define EVERY_LANGUAGE(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE txtSim = EVERY_LANGUAGE("Simulation");
TEXT_TABLE txtPlayback = EVERY_LANGUAGE("Playback");
TEXT_TABLE txtDemo = EVERY_LANGUAGE("Demo");

// A view needs a draw function to register, but the tests call the message callbacks directly and
// look only at what those draw.
void drawNothing(BITMAP*, WINDOW_SPECIFICATION*) {}

// Registers a full-window view. Without a display key it counts as shown; with one it is hidden.
// Without captions the three text pointers are null, which must lead to no caption at all.
void registerView(LAYER_ID view, FOURCHARID fcidDisplay, bool bCaptions)
{
    MSG_REGISTER_LAYER m{};
    m.layer = view;
    m.where_used = USED_BY_NONE;
    m.pDrawFunction = drawNothing;
    m.fcidDisplayFlag = fcidDisplay; // never written: the view is as bDisplay says
    m.bDisplay = fcidDisplay == 0 ? TRUE : FALSE;
    m.pPlaybackString = bCaptions ? &txtPlayback : nullptr;
    m.pSimString = bCaptions ? &txtSim : nullptr;
    m.pPOSString = bCaptions ? &txtDemo : nullptr;
    m.eLocation = SPLIT_FULL_WINDOW;
    t_view::vRegisterLayer(&m);
    ASSERT_TRUE(m.flag) << view;
}

void unregisterView(LAYER_ID view)
{
    MSG_UNREGISTER_LAYER m{};
    m.layer = view;
    // Has to name the same window as the registration did.
    m.eLocation = SPLIT_FULL_WINDOW;
    t_view::vUnregisterLayer(&m);
}

// A change of a key the view task's message blinking follows, handled as
// the view task handles its new-data mail.
void follow(const char (&key)[5], U32 value)
{
    // The store is written before the handler runs, as it would be when the mail arrives. Keys
    // that are only read while drawing, such as "CPSP" and "ICAC", need no more than setU32.
    setU32(key, value);
    DB_DATA_TYPE v{};
    v.u32Val = value;
    t_view::bCaptureNewData(FCID(key), v);
}

// The trolling motor's text of the track it records.
const UI_TROLLING_CALLS s_trolling = {.pfnStevrinTargetName = [](char* pacName, U32 u32Size) {
    snprintf(pacName, u32Size, "%s", "TRK12");
}};

// What a message callback drew on a page of one colour: the box of the
// pixels it changed, in rows from the top; width 0 when it drew nothing.
struct Drawn {
    gt::Rgb shot;
    vt::Box box;
};

Drawn drawn(DRAW_FUNCTION* pfnDraw, LAYER_ID view)
{
    BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
    G_BMP_vSet(pFrame, PAGE);
    WINDOW_SPECIFICATION spec{};
    // The callback learns from this field which view it draws over, and finds that view's texts
    // and display flag by it.
    spec.currentLayer = view;
    spec.activeWindow = SPLIT_FULL_WINDOW;
    spec.drawWindowType = SPLIT_FULL_WINDOW;
    pfnDraw(pFrame, &spec);
    Drawn d{gt::toRgb(pFrame), {}};
    // The limits start inverted, so a page without a changed pixel keeps x1 below x0 and the box
    // stays at width 0.
    U32 x0 = 800, x1 = 0, y0 = 600, y1 = 0;
    for (PIXEL y = 0; y < 600; ++y)
        for (PIXEL x = 0; x < 800; ++x)
            if (*G_PIXEL_pcolLogical(pFrame, x, y) != PAGE) {
                // Logical row 599 is the top of the screen and becomes 0, so the box uses the same
                // direction as the text search.
                const U32 top = 599 - (U32)y;
                x0 = std::min(x0, (U32)x), x1 = std::max(x1, (U32)x);
                y0 = std::min(y0, top), y1 = std::max(y1, top);
            }
    if (x1 >= x0)
        d.box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
    return d;
}

U32 textWidth(const char* pcText)
{
    return G_STRING_u32GetWidth(std_16x17_font_def_ptr.load(), reinterpret_cast<const BYTE*>(pcText));
}

// The text on one line inside the box.
bool showsText(const Drawn& d, const char* pcText)
{
    const auto at = vt::findText(d.shot, pcText, std_16x17_font_def_ptr.load(), d.box);
    // A match higher than one line of the font would be a text broken over two lines.
    return at.has_value() && at->height <= G_FONTS_u32GetHeight(std_16x17_font_def_ptr.load());
}

class Captions : public Review {
protected:
    void SetUp() override
    {
        // The base setup comes first, because it resets the state that the views are then
        // registered in. It leaves the system in simulation, so normal run is set last to start
        // without a caption.
        Review::SetUp();
        registerView(CAPTIONED_VIEW, 0, true);
        registerView(UNCAPTIONED_VIEW, 0, false);
        registerView(HIDDEN_VIEW, FCID("TSHV"), true);
        T_UI_UPCALLS_vInstallTrolling(&s_trolling);
        follow("CCST", STATE_NORMAL_RUN);
    }
    void TearDown() override
    {
        // Keys that the blinking follows are switched off through follow(), so that its own state
        // is reset along with the store. The others need only a plain write.
        follow("CSRE", FALSE);
        follow("IPRA", 0);
        follow("CCST", STATE_NORMAL_RUN);
        setU32("ICAC", FALSE);
        setU32("CDSM", FALSE);
        T_UI_UPCALLS_vInstallTrolling(nullptr);
        // The views are removed so that the next test can register the same numbers again.
        for (LAYER_ID view : {CAPTIONED_VIEW, UNCAPTIONED_VIEW, HIDDEN_VIEW})
            unregisterView(view);
        menuMails();
    }
};

TEST_F(Captions, TheShownViewsCaptionForTheStateStandsCentredAtTheTop)
{
    struct Case {
        U32 state;
        U32 cpsp;
        LAYER_ID view;
        BOOLEAN demoTexts;
        const char* text; // null: nothing drawn
    } cases[] = {
        {STATE_SIMULATION, 13, CAPTIONED_VIEW, FALSE, "Simulation"},
        {STATE_POINT_OF_SALE, 13, CAPTIONED_VIEW, FALSE, "Demo"},
        {STATE_PLAYBACK, 8, CAPTIONED_VIEW, FALSE, "Playback"},
        {STATE_PLAYBACK, 6, CAPTIONED_VIEW, FALSE, "Playback Paused"},
        {STATE_PLAYBACK, 15, CAPTIONED_VIEW, FALSE, "Playback Paused"},
        {STATE_PLAYBACK, 16, CAPTIONED_VIEW, FALSE, "Playback Paused"},
        {STATE_PLAYBACK, 12, CAPTIONED_VIEW, FALSE, "Playback"},
        {STATE_SIMULATION, 13, CAPTIONED_VIEW, TRUE, nullptr}, // the store demo's own texts
        {STATE_SIMULATION, 13, UNCAPTIONED_VIEW, FALSE, nullptr},
        {STATE_SIMULATION, 13, HIDDEN_VIEW, FALSE, nullptr},
        {STATE_SIMULATION, 13, UNKNOWN_VIEW_ID, FALSE, nullptr},
        {STATE_NORMAL_RUN, 13, CAPTIONED_VIEW, FALSE, nullptr},
        {STATE_DIAGNOSTIC, 13, CAPTIONED_VIEW, FALSE, nullptr},
    };
    const U32 widestSpace = 12; // the dialog box's room around its widest word
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "none") + " in state " + std::to_string(c.state) +
                     ", view " + std::to_string(c.view));
        follow("CCST", c.state);
        setU32("CPSP", c.cpsp);
        setU32("CDSM", c.demoTexts);
        // Drawn right after the state change, in the visible phase of the blink. A dark phase
        // would make the rows that expect no text pass for the wrong reason.
        const Drawn d = drawn(T_VIEW_vDrawSimMessage, c.view);
        if (c.text == nullptr) {
            EXPECT_EQ(d.box.width, 0u) << "a box at " << d.box.x << "," << d.box.y;
            continue;
        }
        EXPECT_EQ(d.box.y, 0u) << "not at the top";
        // Twice the left edge plus the width is 800 for an exactly centred box. One pixel either
        // way allows for odd widths: a box 101 wide may start at 349 or 350.
        EXPECT_LE(d.box.x + d.box.x + d.box.width, 801u) << "not centred";
        EXPECT_GE(d.box.x + d.box.x + d.box.width, 799u) << "not centred";
        // As wide as the text and 9 pixels, which a box of one word widens
        // to the room the dialog box keeps round its widest word. A text of
        // two words does not fit that column and takes two lines.
        const U32 w = textWidth(c.text);
        const U32 lineHeight = G_FONTS_u32GetHeight(std_16x17_font_def_ptr.load());
        if (strchr(c.text, ' ') == nullptr) {
            EXPECT_TRUE(showsText(d, c.text));
            // A one-word text 100 pixels wide gives a box of 111, where a two-word text of the
            // same width gives 109 and a second line.
            EXPECT_EQ(d.box.width, w - 1 + widestSpace);
            EXPECT_EQ(d.box.height, lineHeight + 12) << "not one line";
        } else {
            const std::string text = c.text;
            const std::string first = text.substr(0, text.find(' ')), last = text.substr(text.find(' ') + 1);
            EXPECT_TRUE(showsText(d, first.c_str()) && showsText(d, last.c_str()));
            EXPECT_EQ(d.box.width, w + 9);
            EXPECT_EQ(d.box.height, 2 * lineHeight + 12);
        }
    }
}

TEST_F(Captions, TheCaptionIsHiddenInTheBlinksDarkPhase)
{
    follow("CCST", STATE_SIMULATION);
    ASSERT_TRUE(T_VIEW_bDisplaySimMessage());
    EXPECT_GT(drawn(T_VIEW_vDrawSimMessage, CAPTIONED_VIEW).box.width, 0u);
    // Steps the blink until it turns dark. The limit of 20 keeps a blink that never changes from
    // hanging the test; the assertion after the loop reports it.
    for (int i = 0; i < 20 && T_VIEW_bDisplaySimMessage(); ++i)
        t_view::vCaptureBlinkStep();
    ASSERT_FALSE(T_VIEW_bDisplaySimMessage());
    EXPECT_EQ(drawn(T_VIEW_vDrawSimMessage, CAPTIONED_VIEW).box.width, 0u);
}

TEST_F(Captions, TheRecordingNoticeCarriesTheIconOnItsLeft)
{
    const ICON* pIcon = t_view_review::pRecordReminderIcon();
    const U32 iconWidth = G_ICON_u32GetWidth(pIcon);
    // The icon's one ink, and how many pixels it inks.
    BITMAP* pScratch = G_BUFFERS_pCreateFullScreenBitmap();
    // The icon is drawn alone on the page to learn its colour and pixel count, which the notice is
    // compared with later.
    G_BMP_vSet(pScratch, PAGE);
    const POINT at = {10, 10};
    G_ICON_vPut(pScratch, pIcon, &at);
    const gt::Rgb scratch = gt::toRgb(pScratch);
    G_BUFFERS_vFreeFullScreenBitmap(pScratch);
    std::array<U8, 3> ink{};
    size_t inked = 0;
    // An untouched page, converted the same way, gives the page colour as three bytes to compare
    // with. Only its first pixel is used.
    const gt::Rgb page = [] {
        BITMAP* p = G_BUFFERS_pCreateFullScreenBitmap();
        G_BMP_vSet(p, PAGE);
        gt::Rgb rgb = gt::toRgb(p);
        G_BUFFERS_vFreeFullScreenBitmap(p);
        return rgb;
    }();
    // Goes pixel by pixel, three bytes at a time. The colour kept is that of the last differing
    // pixel, which is enough because the icon has a single ink.
    for (size_t i = 0; i + 2 < scratch.data.size(); i += 3)
        if (memcmp(&scratch.data[i], &page.data[0], 3) != 0) {
            memcpy(ink.data(), &scratch.data[i], 3);
            ++inked;
        }
    ASSERT_GT(inked, 20u);
    struct Case {
        const char* what;
        U32 csre;
        U32 ipra;
        LAYER_ID view;
        const char* text;
    } cases[] = {
        {"sonar recording", TRUE, 0, CAPTIONED_VIEW, "Recording"},
        {"sonar recording over a view without captions", TRUE, 0, UNCAPTIONED_VIEW, "Recording"},
        {"track recording", FALSE, 1, CAPTIONED_VIEW, "TRK12"},
        {"sonar recording over a hidden view", TRUE, 0, HIDDEN_VIEW, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        follow("CSRE", c.csre);
        follow("IPRA", c.ipra);
        // Without this the hidden-view case could pass just because the blink was dark.
        ASSERT_TRUE(T_VIEW_bDisplaySimMessage());
        const Drawn d = drawn(T_VIEW_vDrawRecordingMessage, c.view);
        if (c.text == nullptr) {
            EXPECT_EQ(d.box.width, 0u);
        } else {
            ASSERT_TRUE(showsText(d, c.text));
            EXPECT_EQ(d.box.y, 0u) << "not at the top";
            // The box holds the icon and the text side by side plus 15 pixels of room, so a notice
            // without its icon would be too narrow.
            EXPECT_EQ(d.box.width, textWidth(c.text) + iconWidth + 15);
            // The icon's ink left of the text, and nowhere else.
            const vt::Box text = *vt::findText(d.shot, c.text, std_16x17_font_def_ptr.load(), d.box);
            // Every pixel of the screen in the icon's colour goes into one of two counts: within
            // the box's rows and between its left edge and the text, or elsewhere. An exact match
            // with the icon's own count shows that no part of it is covered or cut off.
            size_t left = 0, elsewhere = 0;
            for (U32 y = 0; y < 600; ++y)
                for (U32 x = 0; x < 800; ++x) {
                    const U8* p = &d.shot.data[(y * d.shot.width + x) * 3];
                    if (p[0] == ink[0] && p[1] == ink[1] && p[2] == ink[2])
                        ++(x < text.x && x >= d.box.x && y >= d.box.y && y < d.box.y + d.box.height ? left : elsewhere);
                }
            EXPECT_EQ(left, inked) << "no recording icon left of the text";
            EXPECT_EQ(elsewhere, 0u);
        }
        // Both keys are cleared before the next case, and after the last one this leaves neither
        // recording active for the check below the loop.
        follow("CSRE", FALSE);
        follow("IPRA", 0);
    }
    // Neither recording: nothing, even in the visible phase.
    EXPECT_EQ(drawn(T_VIEW_vDrawRecordingMessage, CAPTIONED_VIEW).box.width, 0u);
}

// While a cursor is active its readout fills the page's top rows down to
// the rule under them (row 48 from the top): a caption there would cover
// the cursor's distance, so it stands just below.
TEST_F(Captions, WithACursorActiveTheCaptionStandsBelowTheCursorReadout)
{
    for (bool bCursor : {false, true}) {
        SCOPED_TRACE(bCursor ? "cursor active" : "no cursor");
        setU32("ICAC", bCursor ? TRUE : FALSE);
        follow("CCST", STATE_SIMULATION);
        const Drawn caption = drawn(T_VIEW_vDrawSimMessage, CAPTIONED_VIEW);
        EXPECT_TRUE(showsText(caption, "Simulation"));
        // Row 48 is the rule under the readout, so 49 is the first free row. Without a cursor the
        // box keeps its place at row 0.
        EXPECT_EQ(caption.box.y, bCursor ? 49u : 0u);
        follow("CSRE", TRUE);
        const Drawn notice = drawn(T_VIEW_vDrawRecordingMessage, CAPTIONED_VIEW);
        EXPECT_TRUE(showsText(notice, "Recording"));
        EXPECT_EQ(notice.box.y, bCursor ? 49u : 0u);
        // Ended here so that the next round draws its caption in simulation without a recording
        // running.
        follow("CSRE", FALSE);
    }
}

} // namespace
