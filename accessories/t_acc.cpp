// The accessory task and its inventory page (see the header).
//
// The list is built and re-sorted in the task's thread and read, with the
// connection check that may turn the GPS row into the GPS with a heading
// sensor and back, by the page's draw callback in the view task's thread:
// both hold s_listLock, and the check and the drawing of the rows happen
// within one call of the callback. A rebuilt list is made aside and swapped
// in whole; the versions are asked for after the lock is let go, since the
// subsystems that answer take locks of their own.
#include "accessories/t_acc.h"

#include "accessories/t_acc_upcalls.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "platform/h_accpower.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/t_info_bar.h"
#include "ui/u_dialog.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// Constants -----------------------------------------------------------------

namespace {

// Keeps a linked list of accessories, refreshes each entry's connection from data-store keys and
// draws the result as a page of rows. The task's thread registers its keys and layers once, then
// loops on its mailbox, where mails extend, rebuild or re-sort the list and shutdown restores the
// earlier page setting. The draw callback goes through T_ACC_u32CheckRows, which updates the
// entries in place and hands out copies, so the drawing itself touches no list entry. Insertion
// and sorting share vSortKey, which also decides what counts as a duplicate.
constexpr FOURCHARID KEY_TAUX = FCID("TAUX");
constexpr FOURCHARID KEY_SVAC = FCID("SVAC");
constexpr FOURCHARID KEY_SLNG = FCID("SLNG");
constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_ISTW = FCID("ISTW");
constexpr FOURCHARID KEY_ITMS = FCID("ITMS");
constexpr FOURCHARID KEY_IPFI = FCID("IPFI");
constexpr FOURCHARID KEY_GPSC = FCID("GPSC");
constexpr FOURCHARID KEY_IMSS = FCID("IMSS");
constexpr MBOX ACC_BUS_MAILBOX = 28;
constexpr SEMA SEMA_ACC_REPLY = 112;
constexpr U32 GPS_WITH_HEADING = 5;
// Names that agree in their first 30 characters count as the same accessory on insertion. A key
// buffer needs one byte more for the terminator.
constexpr U32 SORT_KEY_CHARS = 30;
// Units 1 to 30 are usable; 0 stands for no unit, so entry 0 of s_unit_status is never looked up.
constexpr U32 UNITS = 31;
// Taken from the struct, so the cutting in T_ACC_u32CheckRows follows when acName is resized.
constexpr U32 ROW_TEXT_BYTES = sizeof(ACC_ROW::acName);
constexpr FOURCHARID KEY_IPUF = FCID("IPUF");

// Page geometry; y counts up from the bottom row.
constexpr S32 PAGE_WIDTH = 800;
constexpr S32 BAR_HEIGHT = 105; // the instrument bar's place
constexpr S32 TITLE_HEIGHT = 43;
constexpr S32 TITLE_BASELINE = 8;
constexpr S32 HINT_LINE_GAP = 4;
constexpr S32 FRAME_TOP_GAP = 57;
constexpr S32 HEADING_BELOW_TOP = 20;
constexpr S32 FIRST_ROW_BELOW_HEADING = 27;
constexpr S32 ROW_PITCH = 24;
constexpr S32 NAME_X = 14;
constexpr S32 STATUS_RIGHT = 794;
constexpr S32 LINE_BELOW_BASELINE = 5;

// Puts one literal in every language's slot. It must give as many entries as there are languages,
// since a shorter initializer would leave null pointers at the end.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Temperature = ALL_LANGUAGES("Temperature");
TEXT_TABLE Speed = ALL_LANGUAGES("Speed");
TEXT_TABLE NMEA_GATEWAY = ALL_LANGUAGES("NMEA2K Gateway");
TEXT_TABLE GPS = ALL_LANGUAGES("GPS");
TEXT_TABLE GPS_Heading = ALL_LANGUAGES("GPS + Heading Sensor");
TEXT_TABLE Radar = ALL_LANGUAGES("Radar");
TEXT_TABLE mss_imaging = ALL_LANGUAGES("Gyreview");
TEXT_TABLE Stevrin = ALL_LANGUAGES("Stevrin");
TEXT_TABLE Bluetooth_Remote = ALL_LANGUAGES("Remote");
TEXT_TABLE Bluetooth_Remote_Dongle = ALL_LANGUAGES("Remote Dongle");
TEXT_TABLE txtSystemStatus = ALL_LANGUAGES("SYSTEM STATUS");
TEXT_TABLE txtPressView = ALL_LANGUAGES("Press VIEW for Next Screen");
TEXT_TABLE txtExitByPowerOff = ALL_LANGUAGES("Exit SYSTEM STATUS by powering the unit off");
TEXT_TABLE txtAccessoryTest = ALL_LANGUAGES("ACCESSORY TEST");
TEXT_TABLE txtConnected = ALL_LANGUAGES("CONNECTED");
TEXT_TABLE txtUnconnected = ALL_LANGUAGES("UNCONNECTED");
TEXT_TABLE txtPlayback = ALL_LANGUAGES("Playback");
TEXT_TABLE txtSimulation = ALL_LANGUAGES("Simulation");
// The caption of "SVAC" (the store keeps a table it may not write through).
const char* s_apcAccessoryTest[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Accessory Test");
#undef ALL_LANGUAGES

// Types ---------------------------------------------------------------------

typedef const char* const (*NAME_TABLE)[DB_NUM_LANGUAGES];

// One list entry, allocated with H_MEMORY_pvMalloc and released with H_MEMORY_vFree. The name
// table it points to is not its own and is not freed with it.
typedef struct tag_SUPPORTED_ACCESSORY {
    NAME_TABLE pAccessoryName;
    // Holds the result of the last vCheckConnection; a new entry starts as FALSE.
    BOOLEAN bConnected;
    // The key whose value tells the connection. It is not fixed: the GPS entry changes between
    // KEY_IPFI and KEY_GPSC.
    FOURCHARID FourCharId;
    // 1 to 30 selects an entry of s_unit_status; with 0 the connection comes from the data store
    // instead.
    U8 unitID;
    struct tag_SUPPORTED_ACCESSORY* next;
    BOOLEAN bShowVer;
} SUPPORTED_ACCESSORY;

struct BUILT_IN {
    NAME_TABLE pName;
    FOURCHARID key;
    BOOLEAN bShowVer;
};

// The order here does not matter for the page, since pBuiltInList sorts while inserting.
// GPS_Heading has no row of its own because it is another guise of the GPS entry.
const BUILT_IN sArrayAccessory[9] = {
    {&Temperature, FCID("ITMP"), FALSE}, {&Speed, FCID("ISTW"), FALSE},
    {&NMEA_GATEWAY, FCID("SNID"), TRUE}, {&GPS, FCID("IPFI"), FALSE},
    {&Radar, FCID("IRDR"), FALSE},       {&mss_imaging, FCID("IMSS"), TRUE},
    {&Stevrin, FCID("IPUF"), TRUE},      {&Bluetooth_Remote, FCID("IBTR"), FALSE},
    {&Bluetooth_Remote_Dongle, FCID("IBTD"), FALSE},
};

// The networked units' states; nothing in this build fills them, so every
// unit reads as status 0 (not connected).
enum UNIT_CONNECT : U32 { CONNECT_ONLINE = 4, CONNECT_GATEWAY = 6 };
struct UNIT_STATUS {
    U32 unitStatus;
};

// Statics -------------------------------------------------------------------

std::mutex s_listLock;
// Every access holds s_listLock, because the draw callback also writes to the entries.
SUPPORTED_ACCESSORY* s_SupportedAccessoryList = nullptr;
UNIT_STATUS s_unit_status[UNITS] = {};
// Set once a run-system mail finds STATE_DIAGNOSTIC; it tells the shutdown that "SVAC" has to be
// put back.
BOOLEAN s_bDiagnosticMode = FALSE;
// The value "SVAC" had before diagnostic mode set it to TRUE; meaningful only while
// s_bDiagnosticMode is set.
BOOLEAN s_bInitialState = FALSE;
// Once set, further mails are released without being acted on.
BOOLEAN s_bShutDown = FALSE;

// Static prototypes -----------------------------------------------------------

void vFatal(U32 u32Line, const char* pcText);
void vSortKey(const SUPPORTED_ACCESSORY* p, char* pcKey);
bool bInsertSorted(SUPPORTED_ACCESSORY** ppList, SUPPORTED_ACCESSORY* pNew);
SUPPORTED_ACCESSORY* pMergeSort(SUPPORTED_ACCESSORY* pList);
U32 u32Version(FOURCHARID key, const char* pcName);
void vFreeList(SUPPORTED_ACCESSORY* p);
SUPPORTED_ACCESSORY* pBuiltInList(void);
SUPPORTED_ACCESSORY* pRegisteredChain(void);
void vInsertAll(SUPPORTED_ACCESSORY** ppList, SUPPORTED_ACCESSORY* pChain);
void vSwapIn(SUPPORTED_ACCESSORY* pNew);
void vResort(void);
void vCheckConnection(SUPPORTED_ACCESSORY* p, U32 u32State);
void vHandleRunSystem(void);
void vHandleShutdown(void);

} // namespace

// Public functions --------------------------------------------------------------

void T_ACC_vMain(void)
{
    // A true result is taken to mean that the key was there already, so another task would own the
    // mailbox.
    if (H_DATABASE_bUpdateEverythingU32(KEY_TAUX, ACC_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER))
        vFatal(__LINE__, "Somebody else registered the Accessory Communications Task Maibox");
    H_ACCPOWER_vPowerOn();
    L_MBOX_DefineSema(ACC_BUS_MAILBOX, SEMA_ACC_REPLY);
    BOOLEAN bShown = FALSE;
    // "SVAC" is created only when it cannot be fetched, so a value already in the store is kept.
    // This comes before the layer registration, which names the key.
    if (!H_DATABASE_bFetchBoolean(KEY_SVAC, &bShown, nullptr, nullptr))
        H_DATABASE_bUpdateEverythingBoolean(KEY_SVAC, FALSE, P_NORMAL, D_UNKNOWN, &s_apcAccessoryTest,
                                            DB_TIMEOUT_NEVER);
    U_VIEW_bRegisterLayer(T_ACC_vDrawInventoryView, DIAGNOSTIC_ACCESSORY_CATALOG_VIEW, USED_BY_NONE, 0, KEY_SVAC,
                          FALSE, &txtPlayback, &txtSimulation, &txtSimulation);
    U_VIEW_bRegisterLayer(T_INFO_vDrawInfoLayer_Instrumentation_SonarView, INFO_ACCESSORY_LAYER,
                          DIAGNOSTIC_ACCESSORY_CATALOG_VIEW, 0, 0, TRUE, nullptr, nullptr, nullptr);
    T_ACC_vInitSupportedAccessories();
    // Language changes arrive from here on as CMD_ID_NEW_DATA mails with this key, and lead to
    // vResort.
    H_DATABASE_bRegisterForDataWithConditions(KEY_SLNG, ACC_MAILBOX, TRUE, FALSE, FALSE);
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_ACC);
        // Drains the mailbox after each wait, so several mails can be handled on one wake-up; a
        // signal that finds the mailbox empty just leads back to the wait.
        while (MSGHEADER* pHeader = L_MBOX_Receive(ACC_MAILBOX))
            T_ACC_vHandleMail(pHeader);
    }
}

// Takes over the mail: it is released at the end whatever the command, so the caller must not use
// pHeader afterwards. A new case has to leave by break, as a return would skip the release.
void T_ACC_vHandleMail(MSGHEADER* pHeader)
{
    const auto* pMail = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    if (pMail->Cmd == CMD_ID_SHUTDOWN) {
        vHandleShutdown();
    } else if (!s_bShutDown) {
        switch (pMail->Cmd) {
        case CMD_ID_NEW_DATA:
            // The cast to the longer message type is made only after Cmd has shown that the mail
            // is of that kind.
            if (reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader)->FourCharId == KEY_SLNG)
                vResort();
            break;
        case CMD_ID_RESET_POS: {
            // Made whole aside: a page drawn meanwhile sees the old list or
            // the new one, never the built-in rows alone.
            SUPPORTED_ACCESSORY* pNew = pBuiltInList();
            vInsertAll(&pNew, pRegisteredChain());
            vSwapIn(pNew);
            // Signalled after the swap, so the frame it asks for finds the new list.
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
            break;
        }
        case CMD_ID_RUN_SYSTEM:
            vHandleRunSystem();
            break;
        default:
            break;
        }
    }
    H_MEMORY_vDumpMail(pHeader);
}

// Leaves out the registered accessories, which join the list on a run-system or reset mail.
void T_ACC_vInitSupportedAccessories(void)
{
    vSwapIn(pBuiltInList());
}

// Can be repeated, because vInsertAll drops names that are listed already. It removes nothing: an
// accessory gone from the store stays listed until a reset mail rebuilds the list.
void T_ACC_vFindAllSupportedAccessories(void)
{
    SUPPORTED_ACCESSORY* pChain = pRegisteredChain();
    {
        std::lock_guard<std::mutex> lock(s_listLock);
        vInsertAll(&s_SupportedAccessoryList, pChain);
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Not a pure read: the check may change an entry's key and name, so it runs before the name is
// copied. With pRows null it still checks and counts all entries.
U32 T_ACC_u32CheckRows(ACC_ROW* pRows, U32 u32Max)
{
    U32 u32State = 0;
    H_DATABASE_bFetchU32(KEY_CCST, &u32State, nullptr, nullptr);
    const U32 u32Language = nCurrentLanguage();
    std::vector<std::pair<U32, FOURCHARID>> versioned; // rows that show a version, by their keys
    U32 n = 0;
    {
        std::lock_guard<std::mutex> lock(s_listLock);
        // n goes on counting past u32Max, so the result can exceed the number of rows filled in.
        for (SUPPORTED_ACCESSORY* p = s_SupportedAccessoryList; p != nullptr; p = p->next, ++n) {
            vCheckConnection(p, u32State);
            if (n < u32Max && pRows != nullptr) {
                const char* pcName = (*p->pAccessoryName)[u32Language];
                snprintf(pRows[n].acName, ROW_TEXT_BYTES, "%s", pcName != nullptr ? pcName : "");
                pRows[n].bConnected = p->bConnected;
                if (p->bShowVer)
                    versioned.emplace_back(n, p->FourCharId);
            }
        }
    }
    // versioned holds only rows that were copied, so pRows is not null here and each index is
    // below u32Max.
    for (const auto& [u32Row, key] : versioned) {
        // The name is passed on before the suffix is added, since the network lookup goes by the
        // display name.
        const U32 u32Ver = u32Version(key, pRows[u32Row].acName);
        if (u32Ver == 0)
            continue;
        char acSuffix[ROW_TEXT_BYTES];
        const int nSuffix = snprintf(acSuffix, sizeof acSuffix, " v.%4.3f", (double)u32Ver / 1000.0);
        // Version 1234 gives " v.1.234", 8 characters, so at most 32 - 1 - 8 = 23 characters of
        // the name stay. A 30-character name is cut to 23 and the row is exactly 31 long.
        const size_t uKeep = std::min(strlen(pRows[u32Row].acName), ROW_TEXT_BYTES - 1 - (size_t)nSuffix);
        snprintf(pRows[u32Row].acName + uKeep, ROW_TEXT_BYTES - uKeep, "%s", acSuffix);
    }
    return n;
}

void T_ACC_vDrawInventoryView(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    // Without a bitmap or either font the page is left undrawn for this call.
    const FONT_DEF* pFont11 = std_11x14_font_def_ptr.load();
    const FONT_DEF* pFont16 = std_16x17_font_def_ptr.load();
    if (pBitmap == nullptr || pFont11 == nullptr || pFont16 == nullptr)
        return;
    const U32 u32Language = nCurrentLanguage();
    const S32 H = (S32)pBitmap->pixels_high;
    auto colour = [](U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; };
    auto box = [&](U32 u32Entry, S32 x, S32 y, S32 w, S32 h, bool bRounded) {
        // A short bitmap can make a height negative, and the cast to U32 would turn it into a huge
        // one: H 150 and y0 105 give a frame of -12, which would become 4294967284.
        if (w <= 0 || h <= 0)
            return;
        POINT p = {x, y};
        if (bRounded)
            G_BOX_vDrawRoundedFilled(pBitmap, colour(u32Entry), &p, (U32)w, (U32)h, 6);
        else
            G_BOX_vDrawFilled(pBitmap, colour(u32Entry), &p, (U32)w, (U32)h);
    };
    auto width = [](const FONT_DEF* pFont, const char* pc) { return (S32)G_STRING_u32GetWidth(pFont, (const BYTE*)pc); };
    auto put = [&](const FONT_DEF* pFont, const char* pc, S32 x, S32 y) {
        POINT p = {x, y};
        G_STRING_vPut(pBitmap, colour(199), &p, pFont, (const BYTE*)pc);
    };

    box(196, 0, 0, (S32)pBitmap->pixels_wide, H, false);
    box(196, 0, BAR_HEIGHT, PAGE_WIDTH, H - BAR_HEIGHT, false);
    box(199, 0, H - TITLE_HEIGHT, PAGE_WIDTH, TITLE_HEIGHT, false);
    const char* pcTitle = txtSystemStatus[u32Language];
    POINT title = {(PAGE_WIDTH - width(pFont16, pcTitle)) / 2, H - TITLE_HEIGHT + TITLE_BASELINE};
    G_STRING_vPut(pBitmap, colour(196), &title, pFont16, (const BYTE*)pcTitle);

    // Both hints stand on the same anchor above the instrument bar; in
    // System Status the way out is drawn over the next-page hint.
    const POINT anchor = {0, BAR_HEIGHT};
    S32 y0 = BAR_HEIGHT;
    U_DIALOG_u32DrawMessageBlock(pBitmap, txtPressView[u32Language], pFont11, HINT_LINE_GAP, JUSTIFICATION_CENTER,
                                 JUSTIFICATION_BOTTOM, &anchor, PAGE_WIDTH, colour(196), colour(199));
    U32 u32State = 0;
    // Only in diagnostic mode does the frame's lower edge move up, by the amount the second
    // message block returns.
    if (H_DATABASE_bFetchU32(KEY_CCST, &u32State, nullptr, nullptr) && u32State == STATE_DIAGNOSTIC)
        y0 += (S32)U_DIALOG_u32DrawMessageBlock(pBitmap, txtExitByPowerOff[u32Language], pFont11, HINT_LINE_GAP,
                                                JUSTIFICATION_CENTER, JUSTIFICATION_BOTTOM, &anchor, PAGE_WIDTH,
                                                colour(196), colour(199));

    // With H 480 and y0 105 the frame is 480 - 57 - 105 = 318 high, so its top is at 423, 14 below
    // the title bar's lower edge at 437.
    const S32 s32Frame = H - FRAME_TOP_GAP - y0;
    box(198, 0, y0, PAGE_WIDTH, s32Frame, true);
    box(197, 1, y0 + 1, PAGE_WIDTH - 2, s32Frame - 2, true);
    // The innermost box ends 26 below the frame's top. That leaves a band for the heading, whose
    // baseline lies 20 below the top.
    box(196, 3, y0 + 3, PAGE_WIDTH - 6, s32Frame - 29, true);
    const char* pcHeading = txtAccessoryTest[u32Language];
    const S32 yHeading = y0 + s32Frame - HEADING_BELOW_TOP;
    put(pFont16, pcHeading, (PAGE_WIDTH - width(pFont16, pcHeading)) / 2, yHeading);

    std::vector<ACC_ROW> rows(ACC_ROWS_MAX);
    // The count covers the whole list, so it is limited to the rows that were really copied: with
    // 70 entries only 64 exist in the vector.
    const U32 n = std::min<U32>(T_ACC_u32CheckRows(rows.data(), ACC_ROWS_MAX), ACC_ROWS_MAX);
    S32 y = yHeading - FIRST_ROW_BELOW_HEADING;
    // Rows run downwards until the baseline reaches the frame's lower edge. With H 480 and y0 105
    // the heading is at 403 and the first row at 376; the twelfth is at 112, and a thirteenth at
    // 88 is not drawn.
    for (U32 i = 0; i < n && y > y0; ++i, y -= ROW_PITCH) {
        put(pFont11, rows[i].acName, NAME_X, y);
        const char* pcStatus = (rows[i].bConnected ? txtConnected : txtUnconnected)[u32Language];
        // The text's width is subtracted so that both status words end at the same x.
        put(pFont11, pcStatus, STATUS_RIGHT - width(pFont11, pcStatus), y);
        POINT from = {1, y - LINE_BELOW_BASELINE};
        POINT to = {PAGE_WIDTH - 1, y - LINE_BELOW_BASELINE};
        G_LINE_vDraw(pBitmap, colour(198), &from, &to);
    }
}

void T_ACC_vResetForTests(void)
{
    // The list is detached under the lock and freed after it, as in vSwapIn; the pointer is left
    // null, which the other functions take as an empty list.
    SUPPORTED_ACCESSORY* pOld = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_listLock);
        pOld = s_SupportedAccessoryList;
        s_SupportedAccessoryList = nullptr;
    }
    vFreeList(pOld);
    s_bDiagnosticMode = FALSE;
    s_bInitialState = FALSE;
    s_bShutDown = FALSE;
}

// Static functions --------------------------------------------------------------

namespace {

void vFatal(U32 u32Line, const char* pcText)
{
    // The path is a fixed text, so u32Line is what tells the calls apart.
    ERROR_error("./Working/SOURCE/t_acc.c", u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

// The name in the current language, cut to 30 characters, its first
// character upper-cased.
void vSortKey(const SUPPORTED_ACCESSORY* p, char* pcKey)
{
    const char* pcName = (*p->pAccessoryName)[nCurrentLanguage()];
    // A null name gives an empty key, which sorts before all others; upper-casing its terminator
    // leaves it empty.
    snprintf(pcKey, SORT_KEY_CHARS + 1, "%s", pcName != nullptr ? pcName : "");
    // The cast matters for characters above 127: a negative char is not a valid argument for
    // toupper.
    pcKey[0] = (char)toupper((unsigned char)pcKey[0]);
}

// Before the first entry whose key is greater (the live list under
// s_listLock); FALSE when an entry of the same key is listed already.
bool bInsertSorted(SUPPORTED_ACCESSORY** ppList, SUPPORTED_ACCESSORY* pNew)
{
    char acNew[SORT_KEY_CHARS + 1];
    char acOther[SORT_KEY_CHARS + 1];
    vSortKey(pNew, acNew);
    // pp points at the link to be changed, not at an entry, so inserting at the head, in the
    // middle or into an empty list takes the same two assignments.
    SUPPORTED_ACCESSORY** pp = ppList;
    for (; *pp != nullptr; pp = &(*pp)->next) {
        vSortKey(*pp, acOther);
        const int c = strcmp(acNew, acOther);
        if (c == 0)
            return false;
        if (c < 0)
            break;
    }
    // The walk above stops at the first greater key, which proves uniqueness only in a list that
    // is in order. The GPS entry is renamed in place, and a language change takes effect before
    // the re-sort, so the order can be off: in a list B, A, a new A stops at B, and only this scan
    // finds the other one.
    for (SUPPORTED_ACCESSORY* p = *pp; p != nullptr; p = p->next) {
        vSortKey(p, acOther);
        if (strcmp(acNew, acOther) == 0)
            return false;
    }
    pNew->next = *pp;
    *pp = pNew;
    return true;
}

void vFreeList(SUPPORTED_ACCESSORY* p)
{
    while (p != nullptr) {
        // Read before the entry is freed, as its memory may not be touched afterwards.
        SUPPORTED_ACCESSORY* pNext = p->next;
        H_MEMORY_vFree(p);
        p = pNext;
    }
}

// The built-in accessories, sorted, in a list of their own.
SUPPORTED_ACCESSORY* pBuiltInList(void)
{
    SUPPORTED_ACCESSORY* pNew = nullptr;
    for (const BUILT_IN& b : sArrayAccessory) {
        auto* p = static_cast<SUPPORTED_ACCESSORY*>(H_MEMORY_pvMalloc(sizeof(SUPPORTED_ACCESSORY)));
        *p = SUPPORTED_ACCESSORY{b.pName, FALSE, b.key, 0, nullptr, b.bShowVer};
        // A refused entry is in no list, so it has to be freed here.
        if (!bInsertSorted(&pNew, p))
            H_MEMORY_vFree(p);
    }
    return pNew;
}

// The accessories the store names (keys beginning with 'X' that carry a
// name table), in the store's order. The store is walked before any list
// is locked.
SUPPORTED_ACCESSORY* pRegisteredChain(void)
{
    SUPPORTED_ACCESSORY* pChain = nullptr;
    SUPPORTED_ACCESSORY** ppTail = &pChain;
    MULTI_FETCH_CONTROL_STRUCTURE walk = {};
    walk.cMatch = 'X';
    while (H_DATABASE_bFetchNextBeginningWith(&walk)) {
        if (walk.extras.ppcText == nullptr)
            continue;
        // The third and fourth characters of the key name the unit; a
        // number outside the unit table means none.
        char acUnit[3] = {(char)((walk.id >> 16) & 0xFF), (char)((walk.id >> 24) & 0xFF), '\0'};
        // Digits "07" give unit 7, while "31" is outside the table and gives 0. The digit test on
        // the first character keeps strtol from accepting a leading blank or sign.
        const long lUnit = isdigit((unsigned char)acUnit[0]) ? strtol(acUnit, nullptr, 10) : 0;
        auto* p = static_cast<SUPPORTED_ACCESSORY*>(H_MEMORY_pvMalloc(sizeof(SUPPORTED_ACCESSORY)));
        *p = SUPPORTED_ACCESSORY{reinterpret_cast<NAME_TABLE>(walk.extras.ppcText), FALSE, walk.id,
                                 (U8)(lUnit >= 1 && lUnit < (long)UNITS ? lUnit : 0), nullptr, FALSE};
        *ppTail = p;
        // Appending at the tail keeps the store's order, so of two registered accessories with the
        // same name the first one found gets listed.
        ppTail = &p->next;
    }
    return pChain;
}

// Each entry of the chain into the sorted list; one whose key is listed
// already is freed.
void vInsertAll(SUPPORTED_ACCESSORY** ppList, SUPPORTED_ACCESSORY* pChain)
{
    while (pChain != nullptr) {
        // Saved first, because insertion overwrites next and a duplicate is freed.
        SUPPORTED_ACCESSORY* pNext = pChain->next;
        pChain->next = nullptr;
        if (!bInsertSorted(ppList, pChain))
            H_MEMORY_vFree(pChain);
        pChain = pNext;
    }
}

// The list shown from now on; the one it replaces is freed.
void vSwapIn(SUPPORTED_ACCESSORY* pNew)
{
    SUPPORTED_ACCESSORY* pOld = nullptr;
    {
        // Only the pointers are exchanged under the lock. Readers hold it for as long as they use
        // an entry, so nobody can still be in the old list when it is freed below.
        std::lock_guard<std::mutex> lock(s_listLock);
        pOld = s_SupportedAccessoryList;
        s_SupportedAccessoryList = pNew;
    }
    vFreeList(pOld);
}

// The list in the order of the new language's keys.
void vResort(void)
{
    // Held for the whole sort, since the links are rewritten in place and a reader could lose
    // entries halfway.
    std::lock_guard<std::mutex> lock(s_listLock);
    s_SupportedAccessoryList = pMergeSort(s_SupportedAccessoryList);
}

// A stable bottom-up merge sort of the linked list: runs of 1, 2, 4, ...
// entries merged in pairs, the left run's entry first when its key is not
// greater.
SUPPORTED_ACCESSORY* pMergeSort(SUPPORTED_ACCESSORY* pList)
{
    char acLeft[SORT_KEY_CHARS + 1];
    char acRight[SORT_KEY_CHARS + 1];
    // Five entries take three passes: runs of 1 need 3 merges, runs of 2 need 2, and runs of 4
    // need 1, which ends the sort.
    for (U32 u32Run = 1;; u32Run *= 2) {
        SUPPORTED_ACCESSORY* pRest = pList;
        SUPPORTED_ACCESSORY* pHead = nullptr;
        SUPPORTED_ACCESSORY** ppTail = &pHead;
        U32 u32Merges = 0;
        while (pRest != nullptr) {
            ++u32Merges;
            SUPPORTED_ACCESSORY* pLeft = pRest;
            U32 u32LeftSize = 0;
            SUPPORTED_ACCESSORY* pRight = pRest;
            // Moves pRight past the left run while counting its real size, which can be less than
            // u32Run at the end of the list.
            while (pRight != nullptr && u32LeftSize < u32Run) {
                pRight = pRight->next;
                ++u32LeftSize;
            }
            // Not counted in advance: the right run may be shorter, and the tests for a null
            // pRight end it.
            U32 u32RightSize = u32Run;
            while (u32LeftSize > 0 || (u32RightSize > 0 && pRight != nullptr)) {
                bool bTakeLeft = false;
                if (u32LeftSize == 0) {
                    bTakeLeft = false;
                } else if (u32RightSize == 0 || pRight == nullptr) {
                    bTakeLeft = true;
                } else {
                    vSortKey(pLeft, acLeft);
                    vSortKey(pRight, acRight);
                    bTakeLeft = strcmp(acLeft, acRight) <= 0;
                }
                SUPPORTED_ACCESSORY* pTake = nullptr;
                if (bTakeLeft) {
                    pTake = pLeft;
                    pLeft = pLeft->next;
                    --u32LeftSize;
                } else {
                    pTake = pRight;
                    pRight = pRight->next;
                    --u32RightSize;
                }
                *ppTail = pTake;
                // The taken entry still carries its old link; the next entry taken, or the null
                // set after the loop, overwrites it.
                ppTail = &pTake->next;
            }
            // The right run is used up, so pRight stands at the first entry of the next pair.
            pRest = pRight;
        }
        *ppTail = nullptr;
        pList = pHead;
        // One merge has covered the whole list. An empty list makes none and returns null at once.
        if (u32Merges <= 1)
            return pList;
    }
}

// The version a row shows: the trolling-motor controller's for its key,
// otherwise the networked accessory's of that display name.
U32 u32Version(FOURCHARID key, const char* pcName)
{
    if (key == KEY_IPUF)
        return T_ACC_UPCALLS_u16StevrinVersion();
    return T_ACC_UPCALLS_u32ClientVersion(pcName);
}

// The entry's connection now (under s_listLock); the GPS entry follows the
// receiver kind.
void vCheckConnection(SUPPORTED_ACCESSORY* p, U32 u32State)
{
    if (p->unitID != 0) {
        // The index is in range because pRegisteredChain stores only 0 to 30. In
        // STATE_POINT_OF_SALE such a unit shows as connected whatever its status.
        const U32 u32Status = s_unit_status[p->unitID].unitStatus;
        p->bConnected = u32State == STATE_POINT_OF_SALE || u32Status == CONNECT_ONLINE || u32Status == CONNECT_GATEWAY;
        return;
    }
    DB_DATA_TYPE value = {};
    BOOLEAN bValid = FALSE;
    // A key that is missing or not valid means unconnected, before any rule for the single keys
    // applies.
    if (!H_DATABASE_bFetch(p->FourCharId, &value, &bValid, nullptr) || !bValid) {
        p->bConnected = FALSE;
        return;
    }
    U32 u32Gps = 0;
    BOOLEAN bGpsValid = FALSE;
    switch (p->FourCharId) {
    case KEY_ISTW: {
        BOOLEAN bSecond = FALSE;
        // Only the validity of KEY_ITMS is asked for, not its value: a speed of 0.0 still counts
        // as connected when that key is valid.
        H_DATABASE_bFetch(KEY_ITMS, nullptr, &bSecond, nullptr);
        p->bConnected = value.fVal != 0.0f || bSecond;
        break;
    }
    case FCID("IRDR"):
    case FCID("IBTR"):
    case FCID("IBTD"):
    case FCID("SNID"):
    case FCID("IPUF"):
        p->bConnected = value.u32Val != 0;
        break;
    case KEY_IMSS: {
        U32 u32Value = 0;
        BOOLEAN bRead = FALSE;
        // If this read fails or is not valid, the entry keeps the state of the previous check.
        if (H_DATABASE_bFetchU32(KEY_IMSS, &u32Value, &bRead, nullptr) && bRead)
            p->bConnected = u32Value != 0;
        break;
    }
    case KEY_IPFI:
        if (H_DATABASE_bFetchU32(KEY_GPSC, &u32Gps, &bGpsValid, nullptr) && bGpsValid &&
            u32Gps == GPS_WITH_HEADING) {
            // Key and name change together, so the next check reads KEY_GPSC and takes the case
            // below. The entry keeps its place in the list.
            p->FourCharId = KEY_GPSC;
            p->pAccessoryName = &GPS_Heading;
            p->bConnected = TRUE;
        } else {
            p->bConnected = value.u32Val != 0;
        }
        break;
    case KEY_GPSC:
        // Any nonzero KEY_GPSC keeps the entry as it is. With 0 it goes back to plain GPS only if
        // KEY_IPFI reads 1 or 2; otherwise it stays and shows as unconnected.
        if (value.u32Val != 0) {
            p->bConnected = TRUE;
        } else if (H_DATABASE_bFetchU32(KEY_IPFI, &u32Gps, nullptr, nullptr) && (u32Gps == 1 || u32Gps == 2)) {
            p->FourCharId = KEY_IPFI;
            p->pAccessoryName = &GPS;
            p->bConnected = TRUE;
        } else {
            p->bConnected = FALSE;
        }
        break;
    // For the remaining keys, such as "ITMP" and registered ones without a unit, a valid value is
    // enough, even a value of 0.
    default:
        p->bConnected = TRUE;
        break;
    }
}

void vHandleRunSystem(void)
{
    U32 u32State = 0;
    if (H_DATABASE_bFetchU32(KEY_CCST, &u32State, nullptr, nullptr) && u32State == STATE_DIAGNOSTIC) {
        s_bDiagnosticMode = TRUE;
        BOOLEAN bShown = FALSE;
        // Has to be read before the update below, or the shutdown would put back TRUE instead of
        // the earlier value. If the fetch fails, FALSE is remembered.
        H_DATABASE_bFetchBoolean(KEY_SVAC, &bShown, nullptr, nullptr);
        s_bInitialState = bShown;
        H_DATABASE_bUpdateValueBoolean(KEY_SVAC, TRUE, P_NORMAL);
    }
    // Done in every state, not just in diagnostic mode.
    T_ACC_vFindAllSupportedAccessories();
}

void vHandleShutdown(void)
{
    // T_ACC_vHandleMail lets shutdown mails through even after a shutdown; this makes a second one
    // do nothing.
    if (s_bShutDown)
        return;
    if (s_bDiagnosticMode)
        H_DATABASE_bUpdateValueBoolean(KEY_SVAC, s_bInitialState, P_NORMAL);
    H_ACCPOWER_vPowerOff();
    s_bShutDown = TRUE;
}

} // namespace
