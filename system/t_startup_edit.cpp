// The network address editor and the address texts (see the header).
//
// The cursor key walks two 10 x 4 tables indexed by the form's state and
// the direction (up, right, down, left): a cell with an action runs it,
// otherwise its next state, when there is one, becomes the state. A row
// change clicks on every repeat, so a held key is heard stepping; an octet
// change clicks on the first press only, so a held key does not drown the
// count in clicks.
//
// Octets are edited in their text form, three digits at characters 0, 4,
// 8 and 12, and packed into the data store's U32 only when saved.
#include "system/t_startup_edit.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "ui/menu_icons.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Gives one English text to the 22 language slots of a table. text() indexes a table with a
// language number below DB_NUM_LANGUAGES, so a table must have an entry for each of those numbers.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE IP_Address_Setup = ALL_LANGUAGES("IP Address Setup");
TEXT_TABLE Mode = ALL_LANGUAGES("Mode");
TEXT_TABLE Dynamic = ALL_LANGUAGES("Dynamic");
TEXT_TABLE Static = ALL_LANGUAGES("Static");
TEXT_TABLE Address = ALL_LANGUAGES("Address");
TEXT_TABLE Subnet = ALL_LANGUAGES("Subnet");
TEXT_TABLE Mask = ALL_LANGUAGES("Mask");
TEXT_TABLE Default = ALL_LANGUAGES("Default");
TEXT_TABLE Gateway = ALL_LANGUAGES("Gateway");
TEXT_TABLE Save = ALL_LANGUAGES("Save");
TEXT_TABLE Save_Changes = ALL_LANGUAGES("Save Changes?");
TEXT_TABLE Confirm = ALL_LANGUAGES("Confirm:");
TEXT_TABLE Yes = ALL_LANGUAGES("Yes");
TEXT_TABLE No = ALL_LANGUAGES("No");

// Key messages registered below arrive in this mailbox, which is the start-up task's own.
constexpr MBOX STARTUP_MAILBOX = 17;
constexpr MBOX ETHERNET_MAILBOX = 45;
constexpr PRIORITY SAVE_MAIL_PRIORITY = 3;

// 16-bit key masks with one bit clear. vTakeKeys registers the cursor key apart from the others
// because it needs different flags; closing releases the keys with the second mask.
constexpr U32 KEYS_BUT_CURSOR = 0xFFEF;
constexpr U32 KEYS_BUT_POWER = 0xFFFE;

constexpr FOURCHARID KEY_SIPD = FCID("SIPD");
constexpr FOURCHARID KEY_SIPA = FCID("SIPA");
constexpr FOURCHARID KEY_SIPM = FCID("SIPM");
constexpr FOURCHARID KEY_SIPG = FCID("SIPG");
// Its low 24 bits supply the last three bytes of the MAC text.
constexpr FOURCHARID KEY_SMAC = FCID("SMAC");

// A locally administered unicast prefix: the unit's own part follows it.
constexpr U8 MAC_PREFIX[3] = {0x02, 0x56, 0x44};

// In pixels of the 16 x 17 font; a longer line of a statement is wrapped here.
constexpr U16 CONF_WRAP_WIDTH = 533;
constexpr int CONF_MAX_LINES = 10;
constexpr size_t CONF_LINE_CHARS = 99;

constexpr S32 LAST_OCTET = 12;

// Colour-table entries.
constexpr U32 INFO_BACKGROUND = 128;
constexpr U32 INFO_LIGHT = 129;
constexpr U32 INFO_DARK = 130;
constexpr U32 INFO_TEXT = 131;
// This and the next two colours belong to the confirmation box; the INFO colours belong to the
// address form.
constexpr U32 MENU_NAVY = 67;
constexpr U32 MENU_BLACK = 68;
constexpr U32 MENU_LIGHT_GREEN = 71;

// One waiting yes/no question in a singly linked queue. The head is the one shown and answered,
// and the others wait behind it in the order they were queued.
typedef struct tag_STARTUP_CONF_NODE {
    struct tag_STARTUP_CONF_NODE* pNext;
    // The text must live as long as the node, and the two are freed together in
    // vRemoveConfirmation.
    char* pStatement; // our own copy: the lines point into it
    // The language when the question was queued. The Confirm, Yes and No words use it as well, so
    // the box stays in one language if the setting changes while it is open.
    U32 nLang;
    int nLines;
    LINEOFTEXT lines[CONF_MAX_LINES];
    // Either answer may be null; the question is then just removed with a click.
    STARTUP_CONF_FUNCTION* pYes;
    STARTUP_CONF_FUNCTION* pNo;
} STARTUP_CONF_NODE;

// Recursive: the Save row's action is also a public entry.
std::recursive_mutex s_lock;
// STARTUP_EDIT_NONE means that the form is closed. Like the two variables below it is read and
// written under s_lock, because key handling and drawing may run in different threads.
STARTUP_EDIT_STATE s_eStartupEditState = STARTUP_EDIT_NONE;
// The working copy of the form. Closing leaves its contents in place, and the next
// T_STARTUP_EDIT_vIPAddressSetup loads it again from the data store.
IP_ADDRESS_EDIT s_IPAddressEdit = {};
// Head of the question queue. Null means that no confirmation layer is registered.
STARTUP_CONF_NODE* s_pConf = nullptr;

typedef std::lock_guard<std::recursive_mutex> Guard;

// A language number out of range falls back to entry 0 instead of reading past the table.
const char* text(const TEXT_TABLE& table, U32 u32Lang) { return table[u32Lang < DB_NUM_LANGUAGES ? u32Lang : 0]; }

// Wakes the view task so that a change of state becomes visible.
void frameRequest(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

U32 fetchU32(FOURCHARID fcid)
{
    U32 u32Value = 0;
    if (!H_DATABASE_bFetchU32(fcid, &u32Value, nullptr, nullptr))
        return 0;
    return u32Value;
}

bool bIsDigit(char c) { return c >= '0' && c <= '9'; }

// "a.b.c.d" with at most four parts, each part's decimal number cut to its
// low 8 bits, part 1 in bits 31-24; missing parts are 0.
U32 u32PackAddress(const char* sText)
{
    U32 u32Packed = 0;
    const char* p = sText;
    for (int part = 0; part < 4; ++part) {
        U32 u32Part = 0;
        while (bIsDigit(*p))
            u32Part = u32Part * 10 + (U32)(*p++ - '0');
        // Skips whatever follows the digits up to the next dot, so stray characters do not shift
        // the later parts.
        while (*p != '\0' && *p != '.')
            ++p;
        u32Packed |= (u32Part & 0xFF) << (8 * (3 - part));
        if (*p == '.')
            ++p;
    }
    return u32Packed;
}

// Takes the keys for the form or for the first confirmation. Of the keys in the first mask the
// handlers act on KEY_EXIT alone; for the others they return FALSE.
void vTakeKeys(void)
{
    U_KEYBOARD_bRegisterKeys(STARTUP_MAILBOX, KEYS_BUT_CURSOR, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                             REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(STARTUP_MAILBOX, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
}

// Closes the form without storing anything. A second call does nothing, so the save, cancel and
// reset paths can call it without checking first. The caller holds s_lock.
void vCloseEditor(void)
{
    if (s_eStartupEditState == STARTUP_EDIT_NONE)
        return;
    s_eStartupEditState = STARTUP_EDIT_NONE;
    U_KEYBOARD_bUnregisterKeys(STARTUP_MAILBOX, KEYS_BUT_POWER);
    U_VIEW_bUnRegisterLayer(STARTUP_EDIT_LAYER);
    frameRequest();
}

// ---- Actions of the cursor table; each returns TRUE ----

BOOLEAN T_STARTUP_EDIT_bEditModeDown(void)
{
    // In dynamic mode (nMode not 0) the three address rows are unused, so the step down from Mode
    // goes straight to Save. The tables cannot express this because the target depends on the
    // mode.
    s_IPAddressEdit.eState = s_IPAddressEdit.nMode != 0 ? IPA_EDIT_SAVE : IPA_EDIT_ADDR;
    return TRUE;
}

BOOLEAN T_STARTUP_EDIT_bEditSaveUp(void)
{
    // The mirror of the step down: from Save back to Mode in dynamic mode, else to the last
    // address row.
    s_IPAddressEdit.eState = s_IPAddressEdit.nMode != 0 ? IPA_EDIT_MODE : IPA_EDIT_GATE;
    return TRUE;
}

BOOLEAN T_STARTUP_EDIT_bEditToggleMode(void)
{
    // Any nonzero stored mode counts as dynamic, so the first toggle makes it 0 and the next one
    // 1. Up and down both come here because there are just two values.
    s_IPAddressEdit.nMode = s_IPAddressEdit.nMode == 0 ? 1 : 0;
    s_IPAddressEdit.bDirty = TRUE;
    return TRUE;
}

// The octet at nPosition, one up or down, wrapping 255 <-> 0, written back
// as three digits in place.
BOOLEAN bOctetStep(char* s, int nDelta)
{
    // The clamp keeps the three characters read and written below inside the 16-byte text even if
    // the position is out of range.
    const S32 p = std::clamp<S32>(s_IPAddressEdit.nPosition, 0, LAST_OCTET);
    int nValue = 0;
    for (int i = 0; i < 3 && bIsDigit(s[p + i]); ++i)
        nValue = nValue * 10 + (s[p + i] - '0');
    // Stepping up from 255 gives 0 and stepping down from 0 gives 255; the neighbouring octets are
    // not carried into.
    nValue = nDelta > 0 ? (nValue >= 255 ? 0 : nValue + 1) : (nValue <= 0 ? 255 : nValue - 1);
    // The fixed three digits keep the later octets at their positions. With 99 stepped up, the
    // three lines write '1', '0' and '0'; with 10 stepped down, they write '0', '0' and '9'.
    s[p] = (char)('0' + nValue / 100);
    s[p + 1] = (char)('0' + nValue / 10 % 10);
    s[p + 2] = (char)('0' + nValue % 10);
    s_IPAddressEdit.bDirty = TRUE;
    return TRUE;
}

// The next octet; past the last one the Save row.
BOOLEAN bOctetRight(const char* s)
{
    // Octets start four characters apart. The bound is tested before s[p] is read, as position 12
    // + 4 lies just past the 16-byte buffer.
    S32 p = s_IPAddressEdit.nPosition + 4;
    while (p <= LAST_OCTET && s[p] != '\0' && !bIsDigit(s[p]))
        p += 4;
    if (p > LAST_OCTET || s[p] == '\0') {
        // The position is reset along with the row change, so that the next address entered starts
        // at its first octet. Moving right from position 8 gives 12, and from 12 it leads here.
        s_IPAddressEdit.nPosition = 0;
        s_IPAddressEdit.eState = IPA_EDIT_SAVE;
    } else {
        s_IPAddressEdit.nPosition = p;
    }
    return TRUE;
}

// The previous octet; before the first one the row.
BOOLEAN bOctetLeft(const char* s, IPA_EDIT_STATE eRow)
{
    S32 p = std::clamp<S32>(s_IPAddressEdit.nPosition, 0, LAST_OCTET);
    // At the first octet, left leaves the value and selects its row. The digits already changed
    // are kept.
    if (p == 0 || s[p] == '\0') {
        s_IPAddressEdit.nPosition = 0;
        s_IPAddressEdit.eState = eRow;
        return TRUE;
    }
    // Goes back at least one octet, and further while the place does not start with a digit; it
    // stops at position 0 at the latest.
    do
        p -= 4;
    while (p > 0 && !bIsDigit(s[p]));
    s_IPAddressEdit.nPosition = std::max<S32>(p, 0);
    return TRUE;
}

// These wrappers bind the shared octet steps to one of the three texts, because the table needs
// functions without parameters. The one nPosition serves whichever address is under edit.
BOOLEAN T_STARTUP_EDIT_bEditAddrUp(void) { return bOctetStep(s_IPAddressEdit.sIPAddress, 1); }
BOOLEAN T_STARTUP_EDIT_bEditAddrDown(void) { return bOctetStep(s_IPAddressEdit.sIPAddress, -1); }
BOOLEAN T_STARTUP_EDIT_bEditAddrRight(void) { return bOctetRight(s_IPAddressEdit.sIPAddress); }
BOOLEAN T_STARTUP_EDIT_bEditAddrLeft(void) { return bOctetLeft(s_IPAddressEdit.sIPAddress, IPA_EDIT_ADDR); }
BOOLEAN T_STARTUP_EDIT_bEditMaskUp(void) { return bOctetStep(s_IPAddressEdit.sSubnetMask, 1); }
BOOLEAN T_STARTUP_EDIT_bEditMaskDown(void) { return bOctetStep(s_IPAddressEdit.sSubnetMask, -1); }
BOOLEAN T_STARTUP_EDIT_bEditMaskRight(void) { return bOctetRight(s_IPAddressEdit.sSubnetMask); }
BOOLEAN T_STARTUP_EDIT_bEditMaskLeft(void) { return bOctetLeft(s_IPAddressEdit.sSubnetMask, IPA_EDIT_MASK); }
BOOLEAN T_STARTUP_EDIT_bEditGateUp(void) { return bOctetStep(s_IPAddressEdit.sDefaultGateway, 1); }
BOOLEAN T_STARTUP_EDIT_bEditGateDown(void) { return bOctetStep(s_IPAddressEdit.sDefaultGateway, -1); }
BOOLEAN T_STARTUP_EDIT_bEditGateRight(void) { return bOctetRight(s_IPAddressEdit.sDefaultGateway); }
BOOLEAN T_STARTUP_EDIT_bEditGateLeft(void) { return bOctetLeft(s_IPAddressEdit.sDefaultGateway, IPA_EDIT_GATE); }

typedef BOOLEAN IPA_ACTION(void);

// Columns: up, right, down, left.
IPA_ACTION* const s_apAction[IPA_EDIT_STATE_COUNT][4] = {
    /* NONE       */ {nullptr, nullptr, nullptr, nullptr},
    /* MODE       */ {nullptr, nullptr, T_STARTUP_EDIT_bEditModeDown, nullptr},
    /* MODE_VALUE */ {T_STARTUP_EDIT_bEditToggleMode, nullptr, T_STARTUP_EDIT_bEditToggleMode, nullptr},
    /* ADDR       */ {nullptr, nullptr, nullptr, nullptr},
    /* ADDR_VALUE */ {T_STARTUP_EDIT_bEditAddrUp, T_STARTUP_EDIT_bEditAddrRight, T_STARTUP_EDIT_bEditAddrDown,
                      T_STARTUP_EDIT_bEditAddrLeft},
    /* MASK       */ {nullptr, nullptr, nullptr, nullptr},
    /* MASK_VALUE */ {T_STARTUP_EDIT_bEditMaskUp, T_STARTUP_EDIT_bEditMaskRight, T_STARTUP_EDIT_bEditMaskDown,
                      T_STARTUP_EDIT_bEditMaskLeft},
    /* GATE       */ {nullptr, nullptr, nullptr, nullptr},
    /* GATE_VALUE */ {T_STARTUP_EDIT_bEditGateUp, T_STARTUP_EDIT_bEditGateRight, T_STARTUP_EDIT_bEditGateDown,
                      T_STARTUP_EDIT_bEditGateLeft},
    /* SAVE       */ {T_STARTUP_EDIT_bEditSaveUp, T_STARTUP_EDIT_bEditSave, nullptr, nullptr},
};

// Consulted where a cell has no action; IPA_EDIT_NONE does nothing.
const IPA_EDIT_STATE s_aeNextState[IPA_EDIT_STATE_COUNT][4] = {
    /* NONE       */ {IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE},
    /* MODE       */ {IPA_EDIT_MODE, IPA_EDIT_MODE_VALUE, IPA_EDIT_NONE, IPA_EDIT_MODE},
    /* MODE_VALUE */ {IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_MODE},
    /* ADDR       */ {IPA_EDIT_MODE, IPA_EDIT_ADDR_VALUE, IPA_EDIT_MASK, IPA_EDIT_ADDR},
    /* ADDR_VALUE */ {IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE},
    /* MASK       */ {IPA_EDIT_ADDR, IPA_EDIT_MASK_VALUE, IPA_EDIT_GATE, IPA_EDIT_MASK},
    /* MASK_VALUE */ {IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE},
    /* GATE       */ {IPA_EDIT_MASK, IPA_EDIT_GATE_VALUE, IPA_EDIT_SAVE, IPA_EDIT_GATE},
    /* GATE_VALUE */ {IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_NONE},
    /* SAVE       */ {IPA_EDIT_NONE, IPA_EDIT_NONE, IPA_EDIT_SAVE, IPA_EDIT_NONE},
};

// The table column of a cursor direction, or -1 for one the form ignores.
int nColumnOf(CURSOR_POSITION eCursor)
{
    // The result is the second index of both tables, so it must follow their column order: up,
    // right, down, left.
    switch (eCursor) {
    case CURSOR_NORTH:
        return 0;
    case CURSOR_EAST:
        return 1;
    case CURSOR_SOUTH:
        return 2;
    case CURSOR_WEST:
        return 3;
    default:
        return -1;
    }
}

bool bIsValueState(IPA_EDIT_STATE eState)
{
    return eState == IPA_EDIT_MODE_VALUE || eState == IPA_EDIT_ADDR_VALUE || eState == IPA_EDIT_MASK_VALUE ||
           eState == IPA_EDIT_GATE_VALUE;
}

// Appends a question to the queue and shows it at once if the queue was empty. The caller holds
// s_lock. The statement is copied, so the caller's text need not outlive the call; a null
// statement becomes an empty one.
void vQueueConfirmation(const char* pStatement, STARTUP_CONF_FUNCTION* pYes, STARTUP_CONF_FUNCTION* pNo)
{
    auto* pNode = static_cast<STARTUP_CONF_NODE*>(H_MEMORY_pvMalloc(sizeof(STARTUP_CONF_NODE)));
    memset(static_cast<void*>(pNode), 0, sizeof *pNode);
    pNode->pStatement = U_UTILS_strdup(pStatement != nullptr ? pStatement : "");
    pNode->nLang = nCurrentLanguage();
    // The wrap may give twice the lines a confirmation shows.
    LINEOFTEXT aLines[U_DIALOG_MAX_LINES];
    // The text is split into a larger local array first, and just the lines that fit into the node
    // are copied. The line entries hold pointers into pStatement, so they stay valid after the
    // local array is gone.
    const U16 n = U_DIALOG_u16ExtractTextIntoLines(pNode->pStatement, aLines, std_16x17_font_def_ptr.load(),
                                                   CONF_WRAP_WIDTH);
    pNode->nLines = std::min<int>(n, CONF_MAX_LINES);
    std::copy(aLines, aLines + pNode->nLines, pNode->lines);
    pNode->pYes = pYes;
    pNode->pNo = pNo;

    // Walks the links instead of the nodes, so that appending to an empty queue needs no special
    // case: ppTail then still points to s_pConf.
    STARTUP_CONF_NODE** ppTail = &s_pConf;
    while (*ppTail != nullptr)
        ppTail = &(*ppTail)->pNext;
    // Has to be read before the node is linked in, since afterwards the queue is not empty.
    const bool bWasEmpty = s_pConf == nullptr;
    *ppTail = pNode;
    // Keys and layer are taken once for the whole queue. A later question just waits, and the same
    // layer draws it when it becomes the head.
    if (bWasEmpty) {
        vTakeKeys();
        U_VIEW_bRegisterLayer(T_STARTUP_EDIT_vRenderConf, STARTUP_CONF_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                              nullptr, nullptr);
    }
    frameRequest();
}

// Takes the node out wherever it stands and frees it. A node that is not in the queue is left
// alone: the search compares pointers and does not read the node. The caller holds s_lock.
void vRemoveConfirmation(STARTUP_CONF_NODE* pNode)
{
    for (STARTUP_CONF_NODE** pp = &s_pConf; *pp != nullptr; pp = &(*pp)->pNext) {
        if (*pp != pNode)
            continue;
        *pp = pNode->pNext;
        // The text goes first, while the node that holds its pointer still exists.
        H_MEMORY_vFree(pNode->pStatement);
        H_MEMORY_vFree(pNode);
        // Keys and layer stay as long as another question waits; they are released with the last
        // one.
        if (s_pConf == nullptr) {
            U_KEYBOARD_bUnregisterKeys(STARTUP_MAILBOX, KEYS_BUT_POWER);
            U_VIEW_bUnRegisterLayer(STARTUP_CONF_LAYER);
        }
        return;
    }
}

// Stores what changed, mails what is stored, closes the editor.
void vSaveAndSend(void)
{
    // The caller holds s_lock. The mail is built after the store has been updated, because its
    // contents are read back from there.
    auto* pMail = static_cast<MSG_SAVE_IP_SETUP*>(H_MEMORY_pvMalloc(sizeof(MSG_SAVE_IP_SETUP)));
    // Zeroing leaves the three address texts empty in the dynamic case, where they are not filled
    // in below.
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    if (s_IPAddressEdit.bDirty) {
        H_DATABASE_bUpdateValueU32(KEY_SIPD, s_IPAddressEdit.nMode, P_NORMAL);
        // In dynamic mode the stored static addresses are left as they were, so edits made to them
        // before the switch are not stored.
        if (s_IPAddressEdit.nMode == 0) {
            H_DATABASE_bUpdateValueU32(KEY_SIPA, u32PackAddress(s_IPAddressEdit.sIPAddress), P_NORMAL);
            H_DATABASE_bUpdateValueU32(KEY_SIPM, u32PackAddress(s_IPAddressEdit.sSubnetMask), P_NORMAL);
            H_DATABASE_bUpdateValueU32(KEY_SIPG, u32PackAddress(s_IPAddressEdit.sDefaultGateway), P_NORMAL);
        }
    }
    // Also after a save without changes: the Ethernet task rewrites the
    // interface from these texts whatever bChanged says.
    pMail->bDynamic = fetchU32(KEY_SIPD) != 0 ? TRUE : FALSE;
    if (!pMail->bDynamic) {
        // The mail carries addresses without leading zeros, unlike the texts of the form.
        T_STARTUP_EDIT_vFormatAddressLinux(KEY_SIPA, pMail->sIPAddress);
        T_STARTUP_EDIT_vFormatAddressLinux(KEY_SIPM, pMail->sSubnetMask);
        T_STARTUP_EDIT_vFormatAddressLinux(KEY_SIPG, pMail->sDefaultGateway);
    }
    pMail->header.Cmd = CMD_ID_SAVE_IP_SETUP;
    pMail->bChanged = s_IPAddressEdit.bDirty;
    // A nonzero result means that the mail was not queued, so it is freed here. Otherwise the
    // receiver has it and it must not be touched again.
    if (L_MBOX_Send(ETHERNET_MAILBOX, &pMail->header.msghdr, SAVE_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
    vCloseEditor();
}

// ---- Drawing ----

COLOR colorAt(U32 u32Index) { return gCOLOR_pcolColorTable[u32Index]; }

S32 width(const FONT_DEF* pFont, const char* pc)
{
    return (S32)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pc));
}

void drawText(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    POINT at = {x, y};
    G_STRING_vPut(pBitmap, colorAt(u32Color), &at, pFont, reinterpret_cast<const BYTE*>(pc));
}

// Negative sizes become 0 before the conversion to U32, where they would turn into huge values.
// fill() does the same.
void outline(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, S32 w, S32 h, U32 u32Radius)
{
    const POINT at = {x, y};
    G_BOX_vDrawRounded(pBitmap, colorAt(u32Color), &at, (U32)std::max(w, 0), (U32)std::max(h, 0), u32Radius);
}

void fill(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, S32 w, S32 h, U32 u32Radius)
{
    const POINT at = {x, y};
    G_BOX_vDrawRoundedFilled(pBitmap, colorAt(u32Color), &at, (U32)std::max(w, 0), (U32)std::max(h, 0),
                             u32Radius);
}

// Pixel positions of the form's columns. The y values in the drawing code count from the bottom,
// so a larger y is higher on the screen.
constexpr S32 LABEL_X = 230;
constexpr S32 VALUE_BOX_X = 362;
constexpr S32 VALUE_TEXT_X = 370;
constexpr S32 ADDRESS_BOX_WIDTH = 212;
constexpr S32 VALUE_BOX_HEIGHT = 27;

// A row's label, one line or two (the upper one font height above), and
// the marker of a selected row.
void drawLabel(BITMAP* pBitmap, const FONT_DEF* pFont, const char* pcUpper, const char* pcLower, S32 y,
               bool bSelected)
{
    // The marker is sized by the wider of the two lines. pcUpper is null for a label with one
    // line.
    const S32 w = std::max(pcUpper != nullptr ? width(pFont, pcUpper) : 0, width(pFont, pcLower));
    if (bSelected) {
        const S32 h = pcUpper != nullptr ? 44 : 24;
        // The fill lies one pixel inside the outline drawn next. The extra width leaves room for
        // the arrow to the right of the text.
        fill(pBitmap, INFO_BACKGROUND, 226, y - 4, w + 17, h - 2, 2);
        outline(pBitmap, INFO_DARK, 225, y - 5, w + 19, h, 3);
        U_MENU_vDrawArrowRight(pBitmap, POINT{w + 231, y}, 14, colorAt(INFO_TEXT));
    }
    if (pcUpper != nullptr)
        drawText(pBitmap, INFO_TEXT, LABEL_X, y + (S32)G_FONTS_u32GetHeight(pFont), pFont, pcUpper);
    drawText(pBitmap, INFO_TEXT, LABEL_X, y, pFont, pcLower);
}

// The columns [first, end) a glyph inks; none for a blank or missing one.
struct INK_SPAN {
    S32 first;
    S32 end;
};

// Scans the glyph's bitmap for its leftmost and rightmost inked columns. end is exclusive, so end
// - first is the inked width.
INK_SPAN inkSpan(const FONT_DEF* pFont, BYTE c)
{
    const CHAR_DESC* pChar = pFont->ppCharDesc != nullptr ? pFont->ppCharDesc[c] : nullptr;
    if (pChar == nullptr || pChar->pBuffer == nullptr)
        return {0, 0};
    const S32 w = (S32)pChar->u32Width;
    // A row is padded to whole bytes and the highest bit is the leftmost column: a glyph 17 wide
    // takes 3 bytes per row, and column 9 is bit 0x40 of the second byte.
    const U32 u32RowBytes = (pChar->u32Width + 7) / 8;
    // Starts as an inverted span, so that a glyph without ink ends with end not above first and is
    // reported as {0, 0}.
    INK_SPAN ink = {w, 0};
    for (U32 r = 0; r < pFont->u32Height; ++r)
        for (S32 x = 0; x < w; ++x)
            if (pChar->pBuffer[r * u32RowBytes + (U32)x / 8] & (0x80 >> (x % 8))) {
                ink.first = std::min(ink.first, x);
                ink.end = std::max(ink.end, x + 1);
            }
    return ink.end > ink.first ? ink : INK_SPAN{0, 0};
}

// An address is set tight, one blank column between characters: digits in
// equal cells less the font's spacing (so the octets of the three rows line
// up), dots without their wide side bearings. With the glyphs' own advances
// (digits 16 wide, a dot 9) "000.000.000.000" is wider than its box.
INK_SPAN tightCell(const FONT_DEF* pFont, BYTE c)
{
    // A dot inked in columns 3 to 5 has the span {3, 6} and gets the cell {2, 6}: one blank column
    // and the ink, an advance of 4. A dot without ink takes the general width below.
    if (c == '.') {
        const INK_SPAN ink = inkSpan(pFont, c);
        if (ink.end > ink.first)
            return {ink.first - 1, ink.end};
    }
    const S32 w = (S32)G_FONTS_u32GetWidth(pFont, c);
    const S32 spacing = (S32)G_FONTS_u32GetInterCharSpacing(pFont);
    // With a width of 16 and a spacing of 3 the cell is 14 columns: the 13 without spacing and one
    // blank. A width not above the spacing is used as it is, so the cell cannot shrink to nothing.
    return {0, w > spacing ? w - spacing + 1 : w};
}

S32 tightAdvance(const FONT_DEF* pFont, BYTE c)
{
    const INK_SPAN cell = tightCell(pFont, c);
    return cell.end - cell.first;
}

// Draws c in its tight cell starting at x; returns the x of the next one.
S32 putTight(BITMAP* pBitmap, COLOR color, const FONT_DEF* pFont, S32 x, S32 y, BYTE c)
{
    const INK_SPAN cell = tightCell(pFont, c);
    // Moves the glyph so that its cell starts at x. cell.first is -1 for a dot whose ink begins in
    // column 0, which moves the glyph one pixel to the right.
    const POINT at = {x - cell.first, y};
    G_FONTS_vPut(pBitmap, color, &at, pFont, c);
    return x + cell.end - cell.first;
}

// An address value: its box, and the text; under edit the box is white and
// the octet at nPosition stands in its own outline between two arrows.
void drawAddress(BITMAP* pBitmap, const FONT_DEF* pFont, const char* s, S32 boxY, bool bEditing, U32 u32Color)
{
    const S32 textY = boxY + 5;
    const COLOR color = colorAt(u32Color);
    if (!bEditing) {
        outline(pBitmap, INFO_DARK, VALUE_BOX_X, boxY, ADDRESS_BOX_WIDTH, VALUE_BOX_HEIGHT, 3);
        S32 x = VALUE_TEXT_X;
        for (S32 i = 0; s[i] != '\0'; ++i)
            x = putTight(pBitmap, color, pFont, x, textY, (BYTE)s[i]);
        return;
    }
    fill(pBitmap, INFO_BACKGROUND, VALUE_BOX_X, boxY + 1, ADDRESS_BOX_WIDTH, 25, 3);
    outline(pBitmap, INFO_DARK, VALUE_BOX_X, boxY, ADDRESS_BOX_WIDTH, VALUE_BOX_HEIGHT, 3);
    const S32 nPosition = s_IPAddressEdit.nPosition;
    S32 x = VALUE_TEXT_X;
    for (S32 i = 0; s[i] != '\0';) {
        // Characters outside the edited octet are drawn one by one; the octet itself is handled as
        // a block below, which advances i past its digits.
        if (i != nPosition) {
            x = putTight(pBitmap, color, pFont, x, textY, (BYTE)s[i]);
            ++i;
            continue;
        }
        // The octet is measured before it is drawn, because its outline and arrows depend on the
        // whole width.
        S32 w = 0;
        for (S32 k = 0; k < 3 && s[i + k] != '\0'; ++k)
            w += tightAdvance(pFont, (BYTE)s[i + k]);
        outline(pBitmap, INFO_DARK, x, textY - 3, w + 5, 23, 3);
        // The digits start 3 pixels inside the outline, and the next character starts w + 6 after
        // x. With digit cells of 14, w is 42, the outline is 47 wide and the following dot starts
        // at x + 48.
        S32 cx = x + 3;
        for (S32 k = 0; k < 3 && s[i] != '\0'; ++k, ++i)
            cx = putTight(pBitmap, color, pFont, cx, textY, (BYTE)s[i]);
        U_MENU_vDrawArrowUp(pBitmap, POINT{x + w / 2 - 4, textY + 24}, 14, colorAt(INFO_TEXT));
        U_MENU_vDrawArrowDown(pBitmap, POINT{x + w / 2 - 4, textY - 7}, 14, colorAt(INFO_TEXT));
        x += w + 6;
    }
}

} // namespace

// Opens the form on the Mode row with the values from the data store. Calling it while the form is
// open starts over: unsaved edits are replaced by the stored values.
void T_STARTUP_EDIT_vIPAddressSetup(void)
{
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    {
        Guard guard(s_lock);
        const bool bWasOpen = s_eStartupEditState == STARTUP_EDIT_IPADDRESS;
        s_eStartupEditState = STARTUP_EDIT_IPADDRESS;
        s_IPAddressEdit.eState = IPA_EDIT_MODE;
        s_IPAddressEdit.nPosition = 0;
        s_IPAddressEdit.nMode = fetchU32(KEY_SIPD);
        // Three digits per octet are required here, because the octet steps rely on the fixed
        // positions 0, 4, 8 and 12.
        T_STARTUP_EDIT_vFormatAddress(KEY_SIPA, s_IPAddressEdit.sIPAddress);
        T_STARTUP_EDIT_vFormatAddress(KEY_SIPM, s_IPAddressEdit.sSubnetMask);
        T_STARTUP_EDIT_vFormatAddress(KEY_SIPG, s_IPAddressEdit.sDefaultGateway);
        s_IPAddressEdit.bDirty = FALSE;
        // Keys and layer are registered just when the form was not open, so a repeated call does
        // not register them twice.
        if (!bWasOpen) {
            vTakeKeys();
            U_VIEW_bRegisterLayer(T_STARTUP_EDIT_vRenderIPAddressSetup, STARTUP_EDIT_LAYER, USED_BY_ALL, 0, 0, TRUE,
                                  nullptr, nullptr, nullptr);
        }
    }
    frameRequest();
}

// Returns TRUE when the form has consumed the key and FALSE when it is closed or the key is not
// one of its own. The caller can then offer the key elsewhere.
BOOLEAN T_STARTUP_EDIT_bHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    Guard guard(s_lock);
    if (s_eStartupEditState != STARTUP_EDIT_IPADDRESS)
        return FALSE;
    if (pMsg->key != KEY_CURSOR && pMsg->key != KEY_EXIT)
        return FALSE;
    // Other changes of the form's keys are consumed without effect, so that the release of a key
    // does not reach another handler.
    if (pMsg->state != KEY_DOWN)
        return TRUE;

    if (pMsg->key == KEY_CURSOR) {
        const int nColumn = nColumnOf(pMsg->cursor);
        const IPA_EDIT_STATE eState = s_IPAddressEdit.eState;
        if (nColumn >= 0 && eState >= IPA_EDIT_NONE && eState < IPA_EDIT_STATE_COUNT) {
            // An action wins over the next-state table. It runs with s_lock held; Save, right
            // locks again inside T_STARTUP_EDIT_bEditSave, which is why the mutex is recursive.
            if (IPA_ACTION* pAction = s_apAction[eState][nColumn]) {
                if (!pAction())
                    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
                else if (pMsg->count == 1)
                    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            } else if (s_aeNextState[eState][nColumn] != IPA_EDIT_NONE) {
                // A cell may name its own row, as Mode does for up: the state stays the same but
                // the key still clicks.
                s_IPAddressEdit.eState = s_aeNextState[eState][nColumn];
                s_IPAddressEdit.nPosition = 0;
                L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            }
        }
        // A direction without effect is consumed too, without a click.
        frameRequest();
        return TRUE;
    }

    // EXIT: from a value back to its row; from a row out of the form,
    // asking first when anything changed.
    const IPA_EDIT_STATE eState = s_IPAddressEdit.eState;
    if (bIsValueState(eState)) {
        // Relies on the enum order, in which a value state directly follows its row:
        // IPA_EDIT_MASK_VALUE - 1 is IPA_EDIT_MASK. Leaving a value keeps its edits and the dirty
        // mark.
        s_IPAddressEdit.eState = (IPA_EDIT_STATE)(eState - 1);
        s_IPAddressEdit.nPosition = 0;
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    } else if (eState == IPA_EDIT_NONE) {
        vCloseEditor();
    } else {
        // The form stays open under the question. Yes stores and closes, No closes without
        // storing; without changes the form closes at once.
        if (s_IPAddressEdit.bDirty)
            vQueueConfirmation(text(Save_Changes, nCurrentLanguage()), T_STARTUP_EDIT_vEditSave,
                               T_STARTUP_EDIT_vEditCancel);
        else
            vCloseEditor();
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    }
    frameRequest();
    return TRUE;
}

// Answers the head of the queue: right is Yes, left or EXIT is No, and up or down gives the
// refused click. Returns FALSE when no question is open or the key is another one, so the caller
// can pass the key on.
BOOLEAN T_STARTUP_EDIT_bHandleConfKeys(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    STARTUP_CONF_NODE* pHead = nullptr;
    STARTUP_CONF_FUNCTION* pAnswer = nullptr;
    {
        Guard guard(s_lock);
        if (s_pConf == nullptr || (pMsg->key != KEY_CURSOR && pMsg->key != KEY_EXIT))
            return FALSE;
        if (pMsg->state != KEY_DOWN)
            return TRUE;
        if (pMsg->key == KEY_EXIT || pMsg->cursor == CURSOR_WEST) {
            // The head is remembered but stays in the queue while its answer runs. A question
            // queued by the answer thus lands behind it and does not register keys and layer
            // again.
            pHead = s_pConf;
            pAnswer = pHead->pNo;
        } else if (pMsg->cursor == CURSOR_EAST) {
            pHead = s_pConf;
            pAnswer = pHead->pYes;
        } else {
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        }
    }
    if (pHead != nullptr) {
        // The answer runs unlocked: it may wait on other tasks, whose
        // frames would wait on this lock.
        if (pAnswer != nullptr)
            pAnswer();
        else
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        // The queue may have changed while it was unlocked, so the node is looked up by its
        // pointer instead of being taken from the head.
        Guard guard(s_lock);
        vRemoveConfirmation(pHead);
    }
    frameRequest();
    return TRUE;
}

// Drops the form and its unsaved edits. Waiting confirmations are not touched.
void T_STARTUP_EDIT_vResetState(void)
{
    Guard guard(s_lock);
    vCloseEditor();
}

// The public way to queue a question; either function may be null. A chosen answer runs without
// s_lock held, in the thread that handles the keys.
void T_STARTUP_EDIT_vConfirmationSetup(const char* pStatement, STARTUP_CONF_FUNCTION* pYes,
                                       STARTUP_CONF_FUNCTION* pNo)
{
    Guard guard(s_lock);
    vQueueConfirmation(pStatement, pYes, pNo);
}

// The form of save that the cursor table uses. It makes no click itself, because
// T_STARTUP_EDIT_bHandleKeys clicks for an action that returns TRUE on the first press.
BOOLEAN T_STARTUP_EDIT_bEditSave(void)
{
    Guard guard(s_lock);
    vSaveAndSend();
    return TRUE;
}

// The same save as an answer to a confirmation. It clicks itself, because
// T_STARTUP_EDIT_bHandleConfKeys clicks just for a null answer.
void T_STARTUP_EDIT_vEditSave(void)
{
    {
        Guard guard(s_lock);
        vSaveAndSend();
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// The No answer to the save question: the edits are dropped because the next opening reloads the
// record.
void T_STARTUP_EDIT_vEditCancel(void)
{
    {
        Guard guard(s_lock);
        vCloseEditor();
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_STARTUP_EDIT_vFormatAddress(FOURCHARID fcid, char* sAddress)
{
    const U32 u = fetchU32(fcid);
    snprintf(sAddress, 16, "%03u.%03u.%03u.%03u", u >> 24, (u >> 16) & 0xFF, (u >> 8) & 0xFF, u & 0xFF);
}

void T_STARTUP_EDIT_vFormatAddressLinux(FOURCHARID fcid, char* sAddress)
{
    const U32 u = fetchU32(fcid);
    snprintf(sAddress, 16, "%u.%u.%u.%u", u >> 24, (u >> 16) & 0xFF, (u >> 8) & 0xFF, u & 0xFF);
}

// Puts the low 24 bits of the stored value behind the fixed prefix; the top byte is ignored. A
// stored 0x00012AFF gives "02:56:44:01:2a:ff". sAddress needs MAC_ADDRESS_TEXT_SIZE bytes.
void T_STARTUP_EDIT_vFormatMACAddress(char* sAddress)
{
    const U32 u = fetchU32(KEY_SMAC);
    snprintf(sAddress, MAC_ADDRESS_TEXT_SIZE, "%02x:%02x:%02x:%02x:%02x:%02x", MAC_PREFIX[0], MAC_PREFIX[1],
             MAC_PREFIX[2], (u >> 16) & 0xFF, (u >> 8) & 0xFF, u & 0xFF);
}

// Copies the record and returns the state under one lock, so that the two belong together. pRecord
// may be null when just the state is wanted.
STARTUP_EDIT_STATE T_STARTUP_EDIT_eGetEditRecord(IP_ADDRESS_EDIT* pRecord)
{
    Guard guard(s_lock);
    if (pRecord != nullptr)
        *pRecord = s_IPAddressEdit;
    return s_eStartupEditState;
}

void T_STARTUP_EDIT_vRenderIPAddressSetup(BITMAP* pBitmap, WINDOW_SPECIFICATION* /*psWindowSpec*/)
{
    // Held for the whole drawing, so a key cannot change the record halfway through a frame. The
    // state is tested below because a frame may still be drawn after the form was closed.
    Guard guard(s_lock);
    const FONT_DEF* pBig = std_16x17_font_def_ptr.load();
    const FONT_DEF* pSmall = std_11x14_font_def_ptr.load();
    if (s_eStartupEditState != STARTUP_EDIT_IPADDRESS || pBitmap == nullptr || pBig == nullptr || pSmall == nullptr)
        return;
    const U32 lang = nCurrentLanguage();
    const S32 bitmapWidth = (S32)pBitmap->pixels_wide;
    const IP_ADDRESS_EDIT& r = s_IPAddressEdit;

    // The form has a fixed place that is centred on a bitmap 800 pixels wide. This fill is one
    // pixel larger on each side than the outer frame drawn later.
    fill(pBitmap, INFO_BACKGROUND, 219, 79, 362, 402, 6);

    const char* pcTitle = text(IP_Address_Setup, lang);
    const S32 titleWidth = width(pBig, pcTitle);
    // The title box is 319 wider than its text but not wider than the bitmap. A title of 270 on
    // 800 pixels gives 589 and a left edge of 105.
    S32 S = titleWidth + 318 < bitmapWidth ? titleWidth + 319 : bitmapWidth;
    S = std::max(S, titleWidth);
    const S32 titleX = (bitmapWidth - S) / 2;
    fill(pBitmap, INFO_BACKGROUND, titleX, 482, S, 50, 6);
    outline(pBitmap, INFO_TEXT, titleX + 1, 483, S - 2, 48, 5);
    drawText(pBitmap, INFO_TEXT, (bitmapWidth - titleWidth) / 2, 498, pBig, pcTitle);

    outline(pBitmap, INFO_TEXT, 220, 80, 360, 400, 5);
    outline(pBitmap, INFO_TEXT, 221, 81, 358, 398, 3);
    fill(pBitmap, INFO_LIGHT, 222, 82, 356, 396, 3);

    // Mode.
    drawLabel(pBitmap, pSmall, nullptr, text(Mode, lang), 410, r.eState == IPA_EDIT_MODE);
    const char* pcMode = text(r.nMode != 0 ? Dynamic : Static, lang);
    const S32 modeWidth = width(pBig, pcMode);
    if (r.eState == IPA_EDIT_MODE_VALUE) {
        // The fill comes before the outline and the text, which would otherwise be covered. The
        // box width follows the word, so it differs between the two modes.
        fill(pBitmap, INFO_BACKGROUND, VALUE_BOX_X, 411, modeWidth + 16, 25, 3);
        U_MENU_vDrawArrowUp(pBitmap, POINT{modeWidth / 2 + VALUE_BOX_X, 438}, 14, colorAt(INFO_TEXT));
        U_MENU_vDrawArrowDown(pBitmap, POINT{modeWidth / 2 + VALUE_BOX_X, 408}, 14, colorAt(INFO_TEXT));
    }
    outline(pBitmap, INFO_DARK, VALUE_BOX_X, 410, modeWidth + 16, VALUE_BOX_HEIGHT, 3);
    drawText(pBitmap, INFO_TEXT, VALUE_TEXT_X, 415, pBig, pcMode);

    // The three addresses, dimmed while the mode makes them unused.
    const U32 addressColor = r.nMode != 0 ? INFO_DARK : INFO_TEXT;
    // The rows lie 66 pixels apart, from Mode at 410 down to Save at 146. The flag for a selected
    // row and the one for a value under edit come from different states, so a row shows one or
    // neither.
    drawLabel(pBitmap, pSmall, nullptr, text(Address, lang), 344, r.eState == IPA_EDIT_ADDR);
    drawAddress(pBitmap, pBig, r.sIPAddress, 344, r.eState == IPA_EDIT_ADDR_VALUE, addressColor);
    drawLabel(pBitmap, pSmall, text(Subnet, lang), text(Mask, lang), 278, r.eState == IPA_EDIT_MASK);
    drawAddress(pBitmap, pBig, r.sSubnetMask, 278, r.eState == IPA_EDIT_MASK_VALUE, addressColor);
    drawLabel(pBitmap, pSmall, text(Default, lang), text(Gateway, lang), 212, r.eState == IPA_EDIT_GATE);
    drawAddress(pBitmap, pBig, r.sDefaultGateway, 212, r.eState == IPA_EDIT_GATE_VALUE, addressColor);

    // Save: always framed; selected, white behind an arrow.
    const char* pcSave = text(Save, lang);
    const S32 saveWidth = width(pSmall, pcSave);
    if (r.eState == IPA_EDIT_SAVE) {
        fill(pBitmap, INFO_BACKGROUND, 225, 147, saveWidth + 17, 22, 2);
        U_MENU_vDrawArrowRight(pBitmap, POINT{saveWidth + 231, 151}, 14, colorAt(INFO_TEXT));
    }
    outline(pBitmap, INFO_DARK, 225, 146, saveWidth + 19, 24, 3);
    drawText(pBitmap, INFO_TEXT, LABEL_X, 151, pSmall, pcSave);
}

void T_STARTUP_EDIT_vRenderConf(BITMAP* pBitmap, WINDOW_SPECIFICATION* /*psWindowSpec*/)
{
    Guard guard(s_lock);
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    const STARTUP_CONF_NODE* pHead = s_pConf;
    // The last question may have been removed while this frame was on its way, so an empty queue
    // draws nothing.
    if (pHead == nullptr || pBitmap == nullptr || pFont == nullptr)
        return;
    const U32 lang = pHead->nLang;
    const char* pcConfirm = text(Confirm, lang);
    const S32 iconWidth = (S32)G_ICON_u32GetWidth(&confirm_icon);

    S32 widest = 0;
    for (int i = 0; i < pHead->nLines; ++i)
        widest = std::max<S32>(widest, pHead->lines[i].u16WidthOfLine);
    // The wider of the statement and the heading sets the width, and the line count sets the
    // height. Two lines with a widest of 300, a heading of 120 and an icon of 24 give W = 320 and
    // H = 126; on 800 x 600 that is X = 240, Y = 237 and top = 362.
    const S32 L = pHead->nLines > 0 ? widest + 4 : 4;
    const S32 T = width(pFont, pcConfirm) + 2 * iconWidth;
    const S32 W = (L < T ? T : L) + 16;
    const S32 H = 24 * pHead->nLines + 78;
    const S32 X = ((S32)pBitmap->pixels_wide - W) / 2;
    const S32 Y = ((S32)pBitmap->pixels_high - H) / 2;
    const S32 top = Y + H - 1;

    outline(pBitmap, MENU_NAVY, X, Y, W, H, 5);
    outline(pBitmap, MENU_NAVY, X + 1, Y + 1, W - 2, H - 2, 3);
    fill(pBitmap, MENU_LIGHT_GREEN, X + 2, Y + 2, W - 4, H - 4, 3);
    // A rule across the box, with the heading above it and the statement below it.
    POINT a = {X, top - 36}, b = {X + W - 1, top - 36};
    G_LINE_vDraw(pBitmap, colorAt(MENU_NAVY), &a, &b);

    const S32 confirmX = X + (W - width(pFont, pcConfirm)) / 2;
    drawText(pBitmap, MENU_BLACK, confirmX, top - 28, pFont, pcConfirm);
    const POINT icon = {confirmX - 6 - iconWidth, top - 29};
    G_ICON_vPut(pBitmap, &confirm_icon, &icon);

    for (int i = 0; i < pHead->nLines; ++i) {
        // A line is a length and a pointer into the statement, without an end mark of its own, so
        // it is copied and terminated before drawing. Characters past the buffer's 99 are cut off.
        char acLine[CONF_LINE_CHARS + 1];
        const size_t n = std::min<size_t>(pHead->lines[i].u8NumberOfCharsInLine, CONF_LINE_CHARS);
        memcpy(acLine, pHead->lines[i].pcStartOfText, n);
        acLine[n] = '\0';
        // The first line stands 60 below the top row and the following ones 24 lower each, which
        // matches the 24 per line in H.
        drawText(pBitmap, MENU_BLACK, X + 10, top - 60 - 24 * i, pFont, acLine);
    }

    // The arrows match the keys in T_STARTUP_EDIT_bHandleConfKeys: left is No and right is Yes.
    // Swapping the sides here needs the same change there.
    U_MENU_vDrawArrowLeft(pBitmap, POINT{X + 23, Y + 5}, 26, colorAt(MENU_BLACK));
    drawText(pBitmap, MENU_BLACK, X + 31, Y + 9, pFont, text(No, lang));
    const S32 rightAnchor = X + W - 24;
    U_MENU_vDrawArrowRight(pBitmap, POINT{rightAnchor, Y + 5}, 26, colorAt(MENU_BLACK));
    const char* pcYes = text(Yes, lang);
    // Yes is set from its right end, so its word may have any width without running into the
    // arrow.
    drawText(pBitmap, MENU_BLACK, rightAnchor - 4 - width(pFont, pcYes), Y + 9, pFont, pcYes);
}
