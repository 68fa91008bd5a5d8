// The info task: its choice lists and the menus built from them, the
// default and reset selections, the client calls that place a readout,
// and the small queries. The menu task runs (menu_task_world.h); the info
// task's steps run in the test's thread, as its loop would run them.
#include "ui/t_info.h"
#include "ui/t_info_task.h"
#include "ui/tests/menu_task_world.h"

#include "graphics/color.h"
#include "testing/t_own_process.h"

#include <string>
#include <vector>

using namespace mt;

namespace {

using Names = std::vector<std::string>;

// Fills a whole text table: entry 1 is the other language and the remaining entries repeat the
// first text, so no language is left without a name.
#define TWO_LANGUAGES(en, other)                                                                                 \
    {en, other, en, en, en, en, en, en, en, en, en, en, en, en, en, en, en, en, en, en, en, en}

// The second-language names reverse the order: Depth comes before Speed, but Zeta comes after
// Alpha. A list that is not sorted again after a language change is noticed this way.
const TEXT_TABLE txtDepth = TWO_LANGUAGES("Depth", "Zeta");
const TEXT_TABLE txtSpeed = TWO_LANGUAGES("Speed", "Alpha");
const TEXT_TABLE txtTtg = MT_TEXT("TTG");
const TEXT_TABLE txtBearing = MT_TEXT("Bearing");

// Stores a choice the way the lists expect it: the value of the choice key is itself the key of
// the data to show, and the attached text is the name offered in the menu.
void readout(const char (&key)[5], const char (&shows)[5], const TEXT_TABLE* pText)
{
    H_DATABASE_bUpdateEverythingU32(FCID(key), FCID(shows), P_NORMAL, D_FCID,
                                    const_cast<const char*(*)[DB_NUM_LANGUAGES]>(pText), DB_TIMEOUT_NEVER);
}

// Copies the names in list order, so a comparison checks the sorting as well as the content.
Names names(const T_INFO_CHOICES& list, U32 nLang = 0)
{
    Names out;
    for (U32 i = 0; i < list.count; ++i)
        out.push_back((*list.apChoices[i])[nLang]);
    return out;
}

// Calls the mail handler directly, so the info task's step is finished when this returns. The
// message comes from H_MEMORY_pvMalloc and is not freed or touched here after it has been handed
// over.
void mail(CMD_ID cmd)
{
    auto* p = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(static_cast<void*>(p), 0, sizeof *p);
    p->Cmd = cmd;
    T_INFO_vHandleMail(&p->msghdr);
}

// Delivers the notice that a value has changed but does not store the value. A test that needs
// both, as the language test does, has to call setU32 first.
void newData(const char (&key)[5], U32 value)
{
    auto* p = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA)));
    memset(static_cast<void*>(p), 0, sizeof *p);
    p->Header.Cmd = CMD_ID_NEW_DATA;
    p->FourCharId = FCID(key);
    p->dbValue.u32Val = value;
    p->bValid = TRUE;
    T_INFO_vHandleMail(&p->Header.msghdr);
}

// Walks the live menu chain, so the caller has to hold RES_MENU, as both callers below do.
Names itemsOf(MENU_ITEM* pFirst)
{
    Names out;
    for (MENU_ITEM* p = pFirst; p != nullptr; p = p->pNextMenu)
        out.push_back((*p->pMenuTitle)[0]);
    return out;
}

// Calls settle() before taking the lock, then copies the titles under it, so the result stays
// usable after the unlock. The tab is found by the address of its title and not by its text.
// Without such a tab the result is empty.
Names setupItems()
{
    settle();
    L_MUTEX_LockWait(RES_MENU);
    Names out;
    for (const t_menu::MENU_TAB& tab : t_menu::s_tMenu.aMainMenuTabs)
        if (tab.pTabTitle == T_MENU_pSetupTabName)
            out = itemsOf(tab.pFirstItem);
    L_MUTEX_Unlock(RES_MENU);
    return out;
}

// Works like setupItems() for a sub-menu. An empty result means either that there is no such
// sub-menu or that it has no items; the caller cannot tell which.
Names subMenuItems(const TEXT_TABLE* pName)
{
    settle();
    L_MUTEX_LockWait(RES_MENU);
    Names out;
    for (const t_menu::SUB_MENU& sub : t_menu::s_tMenu.aSubMenus)
        if (sub.pSubMenuName == pName)
            out = itemsOf(sub.pFirstItem);
    L_MUTEX_Unlock(RES_MENU);
    return out;
}

bool has(const Names& n, const std::string& s) { return std::find(n.begin(), n.end(), s) != n.end(); }

// The menus empty, the Setup tab declared, the info task started and run.
void running()
{
    fresh();
    U_MENU_bRegisterTab(T_MENU_pSetupTabName, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    T_INFO_vInit();
    mail(CMD_ID_RUN_SYSTEM);
}

TEST(InfoLists, WithoutReadoutsOnlyOff)
{
    // The database and the info task's state belong to the whole process, so each test here asks
    // for a process of its own before it touches them.
    VT_NEEDS_OWN_PROCESS();
    world();
    T_INFO_CHOICES b, q, bq;
    T_INFO_vFetchAllBeginningWith('B', &b, 0);
    T_INFO_vFetchAllBeginningWith('Q', &q, 0);
    // Both inputs carry their own "Off" entry, and the combined list must hold it just once.
    T_INFO_vCombineChoices(b, q, &bq, 0);
    EXPECT_EQ(names(b), Names{"Off"});
    EXPECT_EQ(names(q), Names{"Off"});
    EXPECT_EQ(names(bq), Names{"Off"});
    // "Off" stands for the value 0, the same value that marks an empty slot in the slot test
    // below.
    EXPECT_EQ(bq.au32Values[0], 0u);
}

TEST(InfoLists, SortedMergedOnceAndCapped)
{
    VT_NEEDS_OWN_PROCESS();
    world();
    readout("BDEP", "IDEP", &txtDepth);
    readout("BSPD", "ISPD", &txtSpeed);
    readout("BTTX", "ITTG", &txtTtg); // the same data key as "QTTG"
    readout("QTTG", "ITTG", &txtTtg);
    readout("QBRG", "IBRG", &txtBearing);
    // Has a valid data key but no text. "Depth" must still appear once in the list, from "BDEP".
    H_DATABASE_bUpdateEverythingU32(FCID("BNON"), FCID("IDEP"), P_NORMAL, D_FCID, nullptr, DB_TIMEOUT_NEVER);
    T_INFO_CHOICES b, q, bq;
    T_INFO_vFetchAllBeginningWith('B', &b, 0);
    T_INFO_vFetchAllBeginningWith('Q', &q, 0);
    T_INFO_vCombineChoices(b, q, &bq, 0);
    EXPECT_EQ(names(b), (Names{"Depth", "Off", "Speed", "TTG"})) << "a key without a name is not offered";
    EXPECT_EQ(names(q), (Names{"Bearing", "Off", "TTG"}));
    EXPECT_EQ(names(bq), (Names{"Bearing", "Depth", "Off", "Speed", "TTG"}));

    // Sixty named "Q" readouts and the "B" ones: every list stops at 50.
    static const char* many[60][DB_NUM_LANGUAGES];
    // Static storage keeps the names valid for the rest of the process, even where just a pointer
    // to them is kept.
    static char text[60][16];
    for (int i = 0; i < 60; ++i) {
        snprintf(text[i], sizeof text[i], "N%02d", i);
        for (auto& s : many[i])
            s = text[i];
        // Builds a different key for each number: 0 gives "QZAA", 27 gives "QZBB" and 59 gives
        // "QZCH". Repeated keys would overwrite each other and the list might not reach its limit.
        const char key[5] = {'Q', 'Z', (char)('A' + i / 26), (char)('A' + i % 26), 0};
        readout(*reinterpret_cast<const char(*)[5]>(key), "IDEP", reinterpret_cast<const TEXT_TABLE*>(&many[i]));
    }
    // 60 new readouts, the two earlier ones and "Off" make 63 candidates for 50 places. The "B"
    // list is still the one fetched above, and merging it in must not push the result over the
    // limit either.
    T_INFO_vFetchAllBeginningWith('Q', &q, 0);
    T_INFO_vCombineChoices(b, q, &bq, 0);
    EXPECT_EQ(q.count, T_INFO_MAX_CHOICES);
    EXPECT_EQ(bq.count, T_INFO_MAX_CHOICES);
}

TEST(InfoTask, MenusOnRunAndLanguageChange)
{
    VT_NEEDS_OWN_PROCESS();
    running();
    const Names setup = setupItems();
    for (const char* item : {"Digits Format", "Units - Depth", "Select Readouts", "Select Nav Readouts"})
        EXPECT_TRUE(has(setup, item)) << item;
    EXPECT_EQ(subMenuItems(T_INFO_pSelectReadouts),
              (Names{"Readout 1", "Readout 2", "Readout 3", "Readout 4", "Readout 5"}));
    EXPECT_EQ(subMenuItems(T_INFO_pSelectNavReadouts).size(), 5u);
    EXPECT_EQ(names(T_INFO_rBChoices()), (Names{"Off", "Timer"})) << "the alarm timer is a readout";

    readout("BDEP", "IDEP", &txtDepth);
    readout("BSPD", "ISPD", &txtSpeed);
    // Readouts that were added after the start are taken into the lists by this update.
    T_INFO_vInfoboxUpdate();
    EXPECT_EQ(names(T_INFO_rBChoices()), (Names{"Depth", "Off", "Speed", "Timer"}));
    setU32("SLNG", 1);
    // The language is stored first and announced second. The lists must then be sorted by the
    // names of language 1, where "Zeta" moves behind "Timer".
    newData("SLNG", 1);
    EXPECT_EQ(names(T_INFO_rBChoices(), 1), (Names{"Alpha", "Off", "Timer", "Zeta"}));
    setU32("SLNG", 0);
}

TEST(InfoTask, EngineViewsWithdrawNavReadouts)
{
    VT_NEEDS_OWN_PROCESS();
    running();
    // Each round enters one engine view and leaves it again, so the second round also proves that
    // the first one restored the menus.
    for (S32 view : {67, 70}) {
        SCOPED_TRACE(view);
        setS32("CVEW", view);
        T_INFO_vInfoboxUpdate();
        EXPECT_FALSE(has(setupItems(), "Select Nav Readouts"));
        EXPECT_TRUE(has(setupItems(), "Select Readouts"));
        EXPECT_TRUE(subMenuItems(T_INFO_pSelectReadouts).empty()) << "the engine views fill it";
        T_INFO_vInfoboxUpdate(); // a rebuild while still there changes nothing
        EXPECT_FALSE(has(setupItems(), "Select Nav Readouts"));
        // View 10 is neither of the two engine views. Leaving them must bring back the withdrawn
        // item and the five entries of both sub-menus.
        setS32("CVEW", 10);
        T_INFO_vInfoboxUpdate();
        EXPECT_TRUE(has(setupItems(), "Select Nav Readouts"));
        EXPECT_EQ(subMenuItems(T_INFO_pSelectReadouts).size(), 5u);
        EXPECT_EQ(subMenuItems(T_INFO_pSelectNavReadouts).size(), 5u);
    }
}

TEST(InfoTask, DefaultsAndFactoryReset)
{
    VT_NEEDS_OWN_PROCESS();
    world();
    T_INFO_vSetDefaultSettings(FALSE);
    // Changes that the second call for defaults must respect. The defaults fill in what is not
    // stored, while the reset mail further down replaces stored values too.
    setU32("SC50", FCID("BSPD"));
    setU32("SC59", 0);
    setU32("SFMT", NO_TENTHS);
    T_INFO_vSetDefaultSettings(FALSE);
    EXPECT_EQ(fetchU32("SC50"), FCID("BSPD")) << "a stored choice outlives the defaults";
    mail(CMD_ID_RESET_POS);
    const char* nav[5] = {"BDEP", "QXTE", "BSPD", "BHDG", "QBRG"};
    const char* std_[5] = {"BDEP", "BPOS", "BSPD", "BHDG", "BVLT"};
    const FOURCHARID keys[10] = {FCID("SC50"), FCID("SC51"), FCID("SC52"), FCID("SC53"), FCID("SC54"),
                                 FCID("SC55"), FCID("SC56"), FCID("SC57"), FCID("SC58"), FCID("SC59")};
    for (int i = 0; i < 10; ++i) {
        // Starts from 0, so a key that the reset did not write fails the comparison.
        U32 v = 0;
        H_DATABASE_bFetchU32(keys[i], &v, nullptr, nullptr);
        // "SC50" to "SC54" hold the navigation set and "SC55" to "SC59" the standard set, so index
        // 5 starts again at the first entry of the second list.
        const char* want = i < 5 ? nav[i] : std_[i - 5];
        EXPECT_EQ(v, FCID(*reinterpret_cast<const char(*)[5]>(want))) << i;
    }
    EXPECT_EQ(fetchU32("SFMT"), (U32)LARGE_TENTHS);
}

TEST(InfoClient, SelectBoxSlots)
{
    VT_NEEDS_OWN_PROCESS();
    world();
    const char* slots[6] = {"SIS1", "SIS2", "SIS3", "SIS4", "SIS5", "SIS6"};
    // Writes all six slots in order and needs exactly six values, since the length of the vector
    // is not checked.
    const auto set = [&](std::vector<U32> v) {
        for (int i = 0; i < 6; ++i)
            H_DATABASE_bUpdateEverythingU32(FCID(*reinterpret_cast<const char(*)[5]>(slots[i])), v[i], P_NORMAL,
                                            D_FCID, nullptr, DB_TIMEOUT_NEVER);
    };
    const auto get = [&] {
        std::vector<U32> v;
        for (const char* s : slots)
            v.push_back(fetchU32(*reinterpret_cast<const char(*)[5]>(s)));
        return v;
    };
    const U32 A = FCID("BSPD"), B = FCID("BTMP"), X = FCID("BXXX");

    set({0, 0, 0, 0, A, 0});
    // The readout is already in slot 5, so the request succeeds without using the free slot 1, and
    // nothing appears twice.
    EXPECT_TRUE(U_INFO_bSelectBox(A, 1)) << "already placed";
    EXPECT_EQ(get(), (std::vector<U32>{0, 0, 0, 0, A, 0}));

    set({0, X, X, X, X, X});
    // Slots 3 to 6 are taken, so the search goes on from slot 1 and finds it free.
    EXPECT_TRUE(U_INFO_bSelectBox(B, 3)) << "wraps round to slot 1";
    EXPECT_EQ(get(), (std::vector<U32>{B, X, X, X, X, X}));

    set({0, 0, X, 0, 0, 0});
    EXPECT_TRUE(U_INFO_bSelectBox(B, 2));
    // Slot 3 is taken and slot 4 is the next free one. Slot 1 is free as well but stays empty,
    // because the search does not start there.
    EXPECT_TRUE(U_INFO_bSelectBox(A, 3)) << "the search starts at the window";
    EXPECT_EQ(get(), (std::vector<U32>{0, B, X, A, 0, 0}));

    set({X, X, X, X, X, X});
    EXPECT_FALSE(U_INFO_bSelectBox(B, 1));
    set({0, 0, 0, 0, 0, 0});
    // Windows are numbered from 1 to 6. The numbers on either side are refused although every slot
    // is free.
    EXPECT_FALSE(U_INFO_bSelectBox(B, 0));
    EXPECT_FALSE(U_INFO_bSelectBox(B, 7));
    EXPECT_EQ(get(), (std::vector<U32>{0, 0, 0, 0, 0, 0}));

    // Adding to the top byte gives six different keys. They all ask for window 1, so each one
    // after the first has to move on to the next free slot.
    for (U32 i = 0; i < 6; ++i)
        EXPECT_TRUE(U_INFO_bDisplayInInfoBox(FCID("BAAA") + (i << 24), 1));
    EXPECT_FALSE(U_INFO_bDisplayInInfoBox(FCID("BZZZ"), 1)) << "a seventh request";
    set({0, 0, 0, 0, 0, 0});
    // The slots were just cleared, yet the six requests come back in their old order. They are
    // therefore remembered apart from the slot values.
    U_INFO_vReinitializeInfoBoxes();
    EXPECT_EQ(get()[0], FCID("BAAA"));
    EXPECT_EQ(get()[5], FCID("BAAA") + (5u << 24));
}

TEST(InfoQueries, BlinkPaletteAlphaAndKeys)
{
    VT_NEEDS_OWN_PROCESS();
    world();
    T_INFO_vInit();
    const BOOLEAN before = T_INFO_bBlinkState();
    // Uses up signals left over from the start, so the one seen after the tick must come from the
    // tick.
    while (signalled(SEMA_VIEW_UPDATE)) {
    }
    T_INFO_vBlinkTick();
    EXPECT_NE(T_INFO_bBlinkState(), before);
    EXPECT_TRUE(signalled(SEMA_VIEW_UPDATE)) << "each toggle asks for a frame";
    T_INFO_vBlinkTick();
    EXPECT_EQ(T_INFO_bBlinkState(), before);

    // The palette follows "SPAL" once the system runs; the alpha byte with it.
    mail(CMD_ID_RUN_SYSTEM);
    // The three low bytes differ, so the result tells which one was picked: palette 4 takes the
    // lowest, 2 the middle one and 3 the one above it.
    const U32 vector = 0x00332211;
    for (U32 pal : {2u, 3u, 4u}) {
        // The palette travels in the notice alone; this test does not store "SPAL" itself.
        newData("SPAL", pal);
        const COLOR want = pal == 2 ? 0x2815 : pal == 3 ? 0x0000 : 0xFFFF;
        EXPECT_EQ(gCOLOR_pcolColorTable[128], want) << pal;
        EXPECT_EQ(T_INFO_u8ConvertAlphaVector(vector), pal == 2 ? 0x22 : pal == 3 ? 0x33 : 0x11) << pal;
    }

    H_DATABASE_bUpdateEverythingU32(FCID("ITST"), 3, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    EXPECT_TRUE(T_INFO_bFCIDNonZero(FCID("ITST")));
    // A valid selection needs two things: an entry of type D_FCID and a value that names an
    // existing key. This entry is non-zero but fails on its type.
    EXPECT_FALSE(T_INFO_bFCIDIsValidSelection(FCID("ITST"))) << "not a key of a key";
    H_DATABASE_bUpdateEverythingU32(FCID("SC55"), FCID("ITST"), P_NORMAL, D_FCID, nullptr, DB_TIMEOUT_NEVER);
    EXPECT_TRUE(T_INFO_bFCIDIsValidSelection(FCID("SC55")));
    H_DATABASE_bUpdateEverythingU32(FCID("SC55"), FCID("INON"), P_NORMAL, D_FCID, nullptr, DB_TIMEOUT_NEVER);
    EXPECT_FALSE(T_INFO_bFCIDIsValidSelection(FCID("SC55"))) << "names a missing key";

    setS32("CVEW", 57);
    EXPECT_TRUE(T_INFO_bIsMssSplit());
    setS32("CVEW", 56);
    EXPECT_TRUE(T_INFO_bIsMssView());
    setS32("CVEW", 10);
    EXPECT_FALSE(T_INFO_bIsMssView());
    EXPECT_FALSE(T_INFO_bIsMssSplit());
}

} // namespace
