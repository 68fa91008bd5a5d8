// What the composition root gives the lower layers: the task names, the
// model answer of the data store's units check, the stored objects the menu
// rows name, and the reset chain, which ends the process with status 10 as
// before.
#include "app/a_hooks.h"

#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_names.h"
#include "media/t_mmc.h"
#include "media/t_mmc_volume.h"
#include "platform/dd_sd.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "store/h_database.h"
#include "ui/t_menu.h"
#include "testing/t_card.h"
#include "testing/t_root.h"
#include "ui/t_menu_private.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

// Checks both sides of the end of the table: 70 still has a name, while 71 must give the text
// INVALID and not a null pointer.
TEST(Hooks, TaskNamesComeFromTheTaskTable)
{
    A_HOOKS_vInstall();
    EXPECT_STREQ(get_task_name(17), "STARTTASK");
    EXPECT_STREQ(get_task_name(69), "BTREMOTETASK");
    EXPECT_STREQ(get_task_name(70), "MAINTHREAD");
    EXPECT_STREQ(get_task_name(71), "INVALID");
}

TEST(Hooks, TheNavigationExportsAskTheCardCodeForTheirFolder)
{
    const vt::TempRoot& root = vt::processRoot();
    A_HOOKS_vInstall();
    // Cards left by an earlier test would make the first call below succeed, so the flags are
    // cleared before it.
    T_MMC_vResetCards();
    std::filesystem::create_directories(root.at("/mnt/mmc0"));
    // The list of path parts ends at the null pointer; one part here gives one folder below the
    // card's mount point.
    const char* const dirs[] = {"VONDREL", nullptr};
    // No card: nothing.
    EXPECT_EQ(T_NAV_UPCALLS_pcDeviceMakeDirectory(dirs, nullptr), nullptr);
    // Slot 0 is made to look like a writable card: present, neither write-protect flag set,
    // writing enabled. The flags are filled in first and published afterwards, before the folder
    // is asked for.
    CARD_FLAGS* f = T_MMC_psCardFlags(0);
    f->bCardPresent = 1;
    f->bHardwareWP = 0;
    f->bOrvaneWP = 0;
    f->bWriteEnabled = 1;
    T_MMC_vPublishCardFlags(0);
    char* folder = T_NAV_UPCALLS_pcDeviceMakeDirectory(dirs, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(std::string(folder), root.at("/mnt/mmc0/VONDREL"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    H_MEMORY_vFree(folder);
    T_MMC_vResetCards();
    std::filesystem::remove_all(root.at("/mnt/mmc0/VONDREL"));
}

TEST(Hooks, UnitsCheckAsksTheModelTable)
{
    A_HOOKS_vInstall();
    H_DATABASE_vInit();
    const U32 valid[] = {U_FEET, U_FATHOMS};
    const FOURCHARID key = FCID("YUDP");
    H_DATABASE_bUpdateValueU32(key, U_METRES, P_NORMAL);
    // Metres is not among the two valid units, yet the value must stay, because the check corrects
    // it only for the domestic model. With 409 stored below, the same call replaces metres with
    // the last argument, feet.
    H_DATABASE_vCheckForValidUnits(key, valid, 2, U_FEET); // no "SMDL": the export model
    U32 units = 0;
    H_DATABASE_bFetchU32(key, &units, nullptr, nullptr);
    EXPECT_EQ(units, (U32)U_METRES);

    H_DATABASE_bUpdateValueU32(FCID("SMDL"), 409, P_NORMAL); // the domestic model
    H_DATABASE_vCheckForValidUnits(key, valid, 2, U_FEET);
    H_DATABASE_bFetchU32(key, &units, nullptr, nullptr);
    EXPECT_EQ(units, (U32)U_FEET);
}

TEST(Hooks, MenuRowsNameTheStoredObjectTheirKeyPointsAt)
{
    A_HOOKS_vInstall();
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    H_DATABASE_vInit();
    T_NAV_TWR_vClearTables();
    // Stored names fill their fields without a terminator.
    WAYPOINT* w = T_NAV_pGetWaypoint(2);
    // A status of 0 marks a free slot, for which the row shows nothing; routes and tracks use an
    // nCount of 0 the same way.
    w->u8Status = 1;
    w->u8Icon = 5;
    memcpy(w->sName, "HARBOURMOUTH", 12);
    ROUTE* r = T_NAV_pGetRoute(3);
    r->nCount = 2;
    memcpy(r->sName, "Home Run", 8);
    RUMBREL* t = T_NAV_pGetRumbrel(4);
    t->nCount = 3;
    memcpy(t->sName, "Shoreline", 9);

    static const TEXT_TABLE go = {"Go", "Go", "Go", "Go", "Go", "Go", "Go", "Go", "Go", "Go", "Go",
                                  "Go", "Go", "Go", "Go", "Go", "Go", "Go", "Go", "Go", "Go", "Go"};
    // One row per key: the slot filled above, a slot left empty by the clearing, and the text the
    // filled one adds to the row, with its leading space.
    struct Case {
        FOURCHARID key;
        U32 stored;
        U32 free;
        const char* shown;
    };
    const Case cases[] = {
        {FCID("CLWC"), 2, 9, " HARBOURMOUTH"},
        {FCID("ICWP"), 2, 9, " HARBOURMOUTH"},
        {FCID("CLRT"), 3, 9, " Home Run"},
        {FCID("IRT2"), 3, 9, " Home Run"},
        {FCID("ICIT"), 4, 9, " Shoreline"},
    };
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    for (const Case& c : cases) {
        MENU_ITEM item = {};
        item.pMenuTitle = &go;
        item.control = M_ACTION_LIST;
        item.priority = (MENU_PRIORITY)10;
        item.parameters.actionList.FourCharId = c.key;
        t_menu::s_tMenu.eActiveMenu = EXPRESS_MENU;
        // The item goes straight into the active list as its only entry, so the width measured is
        // that of this row alone.
        t_menu::s_tMenu.apActiveMenuList[0] = &item;
        t_menu::s_tMenu.s16NumActiveMenuItems = 1;
        // The row is measured first with the key on the empty slot 9, then on the filled one. The
        // title is in both widths, so the difference is what the stored object adds.
        H_DATABASE_bUpdateValueU32(c.key, c.free, P_NORMAL);
        const S32 empty = (S32)T_MENU_u32FindMinMenuWidths(1);
        H_DATABASE_bUpdateValueU32(c.key, c.stored, P_NORMAL);
        const S32 named = (S32)T_MENU_u32FindMinMenuWidths(1);
        const S32 name = (S32)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(c.shown));
        // The name, and for a waypoint or track its icon in front.
        EXPECT_GE(named - empty, name) << c.shown;
        // The 50 pixels leave room for an icon in front of the name.
        EXPECT_LE(named - empty, name + 50) << c.shown;
    }
    // The list still points at the loop's last item, which no longer exists, so the count goes
    // back to zero before anything else walks the menu.
    t_menu::s_tMenu.s16NumActiveMenuItems = 0;
    t_menu::s_tMenu.eActiveMenu = NO_MENU;
}

TEST(HooksDeathTest, ResetRunsTheShutdownChainToStatusTen)
{
    // The reset ends its process, so gtest runs this block in a child process, and the hooks are
    // installed inside it. The empty pattern accepts whatever is printed.
    EXPECT_EXIT(
        {
            A_HOOKS_vInstall();
            U_RESET_vReset(0, 0);
        },
        ::testing::ExitedWithCode(10), "");
}

TEST(Hooks, TheCardTasksExportCommandWritesTheNavigationDataToTheCardPutIn)
{
    const vt::TempRoot& root = vt::processRoot();
    A_HOOKS_vInstall();
    const std::string card = vt::makeCard(root.path(), "export");
    std::filesystem::create_directories(root.at("/mnt/mmc0"));
    vt::insertCard(root.path(), 0, card);
    DD_SD_vInit();
    T_MMC_vInit();
    // The timer pass comes after the card is put in and both inits have run; the check below stops
    // the test here if the card has not become writable.
    T_MMC_vHandleTimer();
    ASSERT_TRUE(T_MMC_bIsCardWriteable(0));
    auto* pMail = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->Cmd = CMD_ID_EXPORT_NAV_DATA;
    T_MMC_vHandleMail(pMail);
    // The file is looked for in the card's own directory and not under the mount point, which
    // shows that the export reached the card.
    EXPECT_TRUE(std::filesystem::exists(card + "/VONDREL/DATA.QWR"));
    vt::removeCard(root.path(), 0);
    T_MMC_vHandleTimer();
    T_MMC_vResetCards();
    std::filesystem::remove_all(card);
}
