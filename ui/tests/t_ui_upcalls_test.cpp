// The user interface's calls to the folders above it: without a neighbour's
// table, or with an entry left null, each answers as a unit without that
// neighbour (the menu's stand-in among them); an
// installed entry is what is called.
#include "ui/t_ui_upcalls.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "ui/t_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Value-initialised, so every entry in these tables is a null function pointer. They have static
// storage, because an installed table has to outlive the function that installs it.
const UI_NAV_CALLS s_emptyNav = {};
const UI_SYSTEM_CALLS s_emptySystem = {};
const UI_RADAR_CALLS s_emptyRadar = {};
const UI_GAUGES_CALLS s_emptyGauges = {};
const UI_NMEA_CALLS s_emptyNmea = {};
const UI_ACCESSORIES_CALLS s_emptyAccessories = {};
const UI_TROLLING_CALLS s_emptyTrolling = {};
const UI_SONAR_CALLS s_emptySonar = {};
const UI_MEDIA_CALLS s_emptyMedia = {};
const UI_CHART_CALLS s_emptyChart = {};

// Every table installed empty (bEmpty) or taken away.
void installEverything(bool bEmpty)
{
    // A null argument takes the table away. The two states are distinct cases for a wrapper: one
    // that tests only for a missing table would pass with nullptr here and then call through a
    // null entry of the empty one.
    T_UI_UPCALLS_vInstallNav(bEmpty ? &s_emptyNav : nullptr);
    T_UI_UPCALLS_vInstallSystem(bEmpty ? &s_emptySystem : nullptr);
    T_UI_UPCALLS_vInstallRadar(bEmpty ? &s_emptyRadar : nullptr);
    T_UI_UPCALLS_vInstallGauges(bEmpty ? &s_emptyGauges : nullptr);
    T_UI_UPCALLS_vInstallNmea(bEmpty ? &s_emptyNmea : nullptr);
    T_UI_UPCALLS_vInstallAccessories(bEmpty ? &s_emptyAccessories : nullptr);
    T_UI_UPCALLS_vInstallTrolling(bEmpty ? &s_emptyTrolling : nullptr);
    T_UI_UPCALLS_vInstallSonar(bEmpty ? &s_emptySonar : nullptr);
    T_UI_UPCALLS_vInstallMedia(bEmpty ? &s_emptyMedia : nullptr);
    T_UI_UPCALLS_vInstallChart(bEmpty ? &s_emptyChart : nullptr);
}

class UiUpcalls : public ::testing::Test {
protected:
    // The installed tables are state shared by the whole process, so each test takes its own out
    // again and the next one starts with no neighbours.
    void TearDown() override { installEverything(false); }
};

TEST_F(UiUpcalls, WithoutANeighbourEachCallAnswersAsAUnitWithoutIt)
{
    // The same expectations run twice, first without tables and then with empty ones, and the
    // trace text tells which pass failed.
    for (bool bEmpty : {false, true}) {
        SCOPED_TRACE(bEmpty ? "tables with every entry null" : "no tables");
        installEverything(bEmpty);

        // Questions answer FALSE, counts and bits 0, names and icons null.
        EXPECT_FALSE(T_UI_UPCALLS_bGPSDetected());
        EXPECT_FALSE(T_UI_UPCALLS_bMOBInProgress());
        EXPECT_FALSE(T_UI_UPCALLS_bIsMyChartCursorView(10, SPLIT_FULL_WINDOW));
        EXPECT_FALSE(T_UI_UPCALLS_bIsMyRadarView(10, SPLIT_FULL_WINDOW));
        EXPECT_FALSE(T_UI_UPCALLS_bHandleTune()) << "a radar tune menu does not open";
        EXPECT_FALSE(T_UI_UPCALLS_bGetReadoutSubMenuStatus());
        EXPECT_FALSE(T_UI_UPCALLS_bStayvaneActive());
        EXPECT_FALSE(T_UI_UPCALLS_bCursoredWaypointInMSS());
        EXPECT_FALSE(T_UI_UPCALLS_bUpdatePlaybackMode(0)) << "a playback step has no effect";
        EXPECT_FALSE(T_UI_UPCALLS_bOpenPlaybackFile(TRUE, nullptr));
        EXPECT_FALSE(T_UI_UPCALLS_bRemoveQuickConfigMenu()) << "the menu task removes its menu itself";
        EXPECT_FALSE(T_UI_UPCALLS_bShutdownTasks(nullptr)) << "the keyboard task tells only its own tasks";
        EXPECT_EQ(T_UI_UPCALLS_u32ElementBit(0xF, 2), 0u);
        EXPECT_EQ(T_UI_UPCALLS_u32DrawRadarReadoutInfoBox(nullptr, 0, 0), 0u);
        // The exception among the numeric answers: 0 could be read as a waypoint index, so the
        // absence of one has a value of its own.
        EXPECT_EQ(T_UI_UPCALLS_u32StayvaneIndex(), 0xFFFFu) << "no waypoint";
        EXPECT_EQ(T_UI_UPCALLS_u32ThumbNailsInList(), 0u);
        EXPECT_EQ(T_UI_UPCALLS_pRadarInstallation(), nullptr);
        EXPECT_EQ(T_UI_UPCALLS_pSelectReadouts(), nullptr);
        EXPECT_EQ(T_UI_UPCALLS_pAccessoriesTab(), nullptr);
        EXPECT_EQ(T_UI_UPCALLS_pCursorIcon(), nullptr);
        EXPECT_EQ(T_UI_UPCALLS_pLargeWaypointIcon(3), nullptr);

        // Texts, points and names are left as they were.
        char acText[8] = "kept";
        // The buffer holds text beforehand so that any write shows, even a lone terminator. The
        // three calls share it, and one comparison after them covers them all.
        EXPECT_FALSE(T_UI_UPCALLS_bFormatPosition(D_POSITION_LAT, 45.5, acText, 5, 0));
        T_UI_UPCALLS_vCopyWaypointName(3, acText, sizeof acText);
        T_UI_UPCALLS_vStevrinTargetName(acText, sizeof acText);
        EXPECT_STREQ(acText, "kept");
        POINT at = {7, 9};
        T_UI_UPCALLS_vMSSCursorOffset(&at);
        EXPECT_EQ(at.x, 7);
        EXPECT_EQ(at.y, 9);
        const char* const(*pName)[DB_NUM_LANGUAGES] = nullptr;
        T_UI_UPCALLS_vGetCurrentItemName(0, &pName);
        EXPECT_EQ(pName, nullptr);
        char acEntry[THUMBNAIL_NAME_BYTES] = "kept";
        // Starts away from 0 so that a reset would be noticed. The search for the latest entry can
        // fall back on stepping through the list, but here the find-next entry is missing too, so
        // both searches must give up without touching name or position.
        U32 u32Position = 4;
        EXPECT_EQ(T_UI_UPCALLS_eFindNextThumbNail(acEntry, &u32Position), THUMBNAIL_NONE);
        EXPECT_EQ(T_UI_UPCALLS_eFindLatestThumbnail(THUMBNAIL_IMAGE_TYPE, acEntry, &u32Position), THUMBNAIL_NONE);
        EXPECT_EQ(u32Position, 4u);
        EXPECT_STREQ(acEntry, "kept");

        // The stand-ins: every network source is there, the split divider is
        // the split view's own.
        EXPECT_TRUE(T_UI_UPCALLS_bIsSourceAvailable(3));
        // Compared with the split view's own function for the same arguments, so the rule for the
        // width is not written down a second time here.
        EXPECT_EQ(T_UI_UPCALLS_s32RadarSplitPosition(800, 30), T_VIEW_s32SplitViewLeftWidth(800, 30));

        // No caption is drawn over the views, and the review view is the
        // plain page of a view task without a background view.
        BITMAP* pFrame = G_BUFFERS_pCreateFullScreenBitmap();
        ASSERT_NE(pFrame, nullptr);
        WINDOW_SPECIFICATION spec{};
        // The getters must hand out a function that can be called even without a sonar table;
        // callers get one that draws nothing and need no null check.
        for (DRAW_FUNCTION* pfn : {T_UI_UPCALLS_pfnDrawSimMessage(), T_UI_UPCALLS_pfnDrawRecordingMessage()}) {
            ASSERT_NE(pfn, nullptr);
            G_BMP_vSet(pFrame, 0x1234);
            pfn(pFrame, &spec);
            size_t drawn = 0;
            // Every third pixel in both directions is sampled, 200 rows of 267 points, which is
            // enough to catch a caption without reading the whole frame.
            for (PIXEL y = 0; y < 600; y += 3)
                for (PIXEL x = 0; x < 800; x += 3)
                    drawn += *G_PIXEL_pcolLogical(pFrame, x, y) != 0x1234;
            EXPECT_EQ(drawn, 0u) << "a caption drawn without the sonar";
        }
        ASSERT_NE(T_UI_UPCALLS_pfnDrawCaptureReviewView(), nullptr);
        // Filled again with the marker value, so the colour found below can only have been put
        // there by the review view's draw function.
        G_BMP_vSet(pFrame, 0x1234);
        T_UI_UPCALLS_pfnDrawCaptureReviewView()(pFrame, &spec);
        EXPECT_EQ(*G_PIXEL_pcolLogical(pFrame, 400, 300), gCOLOR_pcolColorTable[34]);
        EXPECT_EQ(*G_PIXEL_pcolLogical(pFrame, 0, 599), gCOLOR_pcolColorTable[34]);
        G_BUFFERS_vFreeFullScreenBitmap(pFrame);
    }
}

// The card's list for the finds: places 1..3, an image, a recording, an
// image.
const THUMBNAIL_TYPE s_list[3] = {THUMBNAIL_IMAGE_TYPE, THUMBNAIL_RECORDING_TYPE, THUMBNAIL_IMAGE_TYPE};

// The position is the place of the entry found last, 0 before the first. From 1 it moves to 2,
// writes "E2" and returns the recording type at index 1. At 3 it returns THUMBNAIL_NONE with name
// and position untouched, which ends a walk through the list.
THUMBNAIL_TYPE findNext(char* pcName, U32* pu32Position)
{
    if (*pu32Position >= 3)
        return THUMBNAIL_NONE;
    ++*pu32Position;
    snprintf(pcName, THUMBNAIL_NAME_BYTES, "E%u", *pu32Position);
    return s_list[*pu32Position - 1];
}

// With no find-latest entry the answer comes from walking the list with find-next. Images match at
// places 1 and 3, so 3 wins. The recording matches at 2 and the walk still passes 3, which must
// not spoil the "E2" and the 2 already found.
TEST_F(UiUpcalls, TheNewestEntryIsTheCardsOwnAnswerOrTheLastOfItsTypeInTheList)
{
    // Static because the table stays installed until TearDown, after this body has returned. The
    // test also relies on the table being read in place: the entry added further down takes effect
    // without a second install.
    static UI_MEDIA_CALLS card;
    // Cleared for repeated runs in one process, where the find-latest entry set by the previous
    // run would hide the walk through the list.
    card = {};
    card.pfnFindNextThumbNail = findNext;
    T_UI_UPCALLS_vInstallMedia(&card);
    struct Case {
        THUMBNAIL_TYPE eType;
        THUMBNAIL_TYPE eFound;
        U32 u32Position;
        const char* name;
    };
    for (const Case& c : {Case{THUMBNAIL_IMAGE_TYPE, THUMBNAIL_IMAGE_TYPE, 3, "E3"},
                          Case{THUMBNAIL_RECORDING_TYPE, THUMBNAIL_RECORDING_TYPE, 2, "E2"}}) {
        char acName[THUMBNAIL_NAME_BYTES] = {};
        U32 u32Position = 0;
        EXPECT_EQ(T_UI_UPCALLS_eFindLatestThumbnail(c.eType, acName, &u32Position), c.eFound) << c.eType;
        EXPECT_EQ(u32Position, c.u32Position) << c.eType;
        EXPECT_STREQ(acName, c.name) << c.eType;
    }

    // The card's own answer, once it gives one, is taken as it is.
    card.pfnFindLatestThumbnail = [](THUMBNAIL_TYPE eType, char*, U32* pu32Position) {
        *pu32Position = 9;
        return eType;
    };
    U32 u32Position = 0;
    // The entry set above ignores the name, so null will do for it. Position 9 lies outside the
    // three-entry list and can only be the card's own answer.
    EXPECT_EQ(T_UI_UPCALLS_eFindLatestThumbnail(THUMBNAIL_IMAGE_TYPE, nullptr, &u32Position), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(u32Position, 9u);
}

// An installed entry is called with the caller's arguments and its answer
// returned; an entry left null beside it still gives the default.
TEST_F(UiUpcalls, AnInstalledEntryIsCalledWithTheCallersArguments)
{
    // Static so that the lambda below can reach it without a capture; a lambda with captures would
    // not convert to a plain function pointer.
    static std::vector<std::string> calls;
    calls.clear();
    // Entries not named in the initialiser are null, which gives installed and missing entries
    // side by side in one table.
    static const UI_RADAR_CALLS radar = {
        .pfnIsMyRadarInfoView = [](LAYER_ID view) -> BOOLEAN { return view == 55 ? TRUE : FALSE; },
        .pfnRadarSplitPosition = [](S32 s32Width, S32 s32Percent) { return s32Width * s32Percent / 1000; },
    };
    static const UI_TROLLING_CALLS trolling = {
        .pfnStayvaneIndex = []() -> U16 { return 12; },
        .pfnStevrinTargetName = [](char* pacName, U32 u32Size) { snprintf(pacName, u32Size, "SHOAL"); },
    };
    static const UI_GAUGES_CALLS gauges = {
        .pfnPagesSetViewRegistration =
            [](LAYER_ID layer, BOOLEAN bRegistered) {
                calls.push_back("pages " + std::to_string(layer) + (bRegistered ? " on" : " off"));
            },
    };
    T_UI_UPCALLS_vInstallRadar(&radar);
    T_UI_UPCALLS_vInstallTrolling(&trolling);
    T_UI_UPCALLS_vInstallGauges(&gauges);

    EXPECT_TRUE(T_UI_UPCALLS_bIsMyRadarInfoView(55));
    EXPECT_FALSE(T_UI_UPCALLS_bIsMyRadarInfoView(56));
    EXPECT_FALSE(T_UI_UPCALLS_bIsMyRadarView(55, SPLIT_FULL_WINDOW)) << "an entry left null";
    // The entry divides by 1000, so 800 * 30 gives 24 where a plain percentage would give 240; the
    // result therefore points to the installed function.
    EXPECT_EQ(T_UI_UPCALLS_s32RadarSplitPosition(800, 30), 24);
    EXPECT_EQ(T_UI_UPCALLS_u32StayvaneIndex(), 12u);
    // Four bytes hold three letters and the terminator, so "SHOAL" is cut to "SHO". This shows
    // that the caller's size reaches the entry.
    char acName[4] = {};
    T_UI_UPCALLS_vStevrinTargetName(acName, sizeof acName);
    EXPECT_STREQ(acName, "SHO");
    T_UI_UPCALLS_vPagesSetViewRegistration(41, TRUE);
    T_UI_UPCALLS_vPagesSetViewRegistration(42, FALSE);
    // No entry was set for the tick, so the call must return quietly and leave the recorded list
    // at two lines.
    T_UI_UPCALLS_vPagesTick();
    EXPECT_EQ(calls, (std::vector<std::string>{"pages 41 on", "pages 42 off"}));
}

} // namespace
