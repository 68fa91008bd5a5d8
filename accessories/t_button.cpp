// The button task (see the header).
#include "accessories/t_button.h"

#include "graphics/color.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Constants -----------------------------------------------------------------

namespace {

// Turns key changes on three soft keys into view switches or stored shortcuts. After
// T_BUTTON_vInit, T_BUTTON_vMain waits for mail or the timer; vKeyChange starts and ends a hold,
// and T_BUTTON_vTimerFired either saves the current view or clears the message. The phase in
// s_ebuttontimer tells what the next timer signal means and which text T_BUTTON_vDrawMessage
// draws, so it is set before the layer is shown or redrawn. s_s32KeyPressed ties a press to its
// release: -1 at release means nothing is left to switch.
constexpr FOURCHARID KEY_TBUT = FCID("TBUT");
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_TTON = FCID("TTON");
constexpr TICKS HOLD_TO_SAVE_MS = 2000;
constexpr TICKS SAVED_MESSAGE_MS = 1000;
constexpr TICKS HINT_SHORTENED_BY_MS = 500;
constexpr U32 HINT_BACKGROUND = 131;
constexpr U32 HINT_TEXT = 128;
constexpr U32 SAVED_BOX_MARGIN = 9;
constexpr U32 SAVED_BOX_EDGE = 10;

// Fills each language slot with the same English text, so indexing by the current language finds a
// string.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE s_textHint = ALL_LANGUAGES("Press and hold to set shortcut");
TEXT_TABLE s_textSaved = ALL_LANGUAGES("Shortcut Saved");
#undef ALL_LANGUAGES

// Types ---------------------------------------------------------------------

typedef struct tag_KEY_CONTROL {
    // Compared for equality with the key in a MSG_KEY_CHANGE.
    U32 key;
    // Store key under which this row's shortcut is kept.
    FOURCHARID fcID;
    LAYER_ID eDefaultLayerID;
    // Working copy of the stored shortcut; code that changes it also writes the store, so the two
    // agree.
    LAYER_ID eCurrentLayer;
} KEY_CONTROL;

constexpr U32 SOFT_KEYS = 3;
constexpr KEY_CONTROL DEFAULT_KEYS[SOFT_KEYS] = {
    {KEY_SOFT_KEY_1, FCID("SKY1"), 46, 46}, // the side and down view
    {KEY_SOFT_KEY_2, FCID("SKY2"), 35, 35}, // chart and 2D
    {KEY_SOFT_KEY_3, FCID("SKY3"), 25, 25}, // chart and bird's eye
};
constexpr U32 ALL_SOFT_KEYS = KEY_SOFT_KEY_1 | KEY_SOFT_KEY_2 | KEY_SOFT_KEY_3;

// Statics -------------------------------------------------------------------

KEY_CONTROL s_KeyControl[SOFT_KEYS] = {DEFAULT_KEYS[0], DEFAULT_KEYS[1], DEFAULT_KEYS[2]};
// Holds a BUTTON_TIMER_USE as an int; T_BUTTON_eTimerUse casts it back.
std::atomic<int> s_ebuttontimer{BUTTON_TIMER_NOT_IN_USE};
// Row in s_KeyControl of the key being held, or -1 when no press is waiting for a save or a
// switch.
S32 s_s32KeyPressed = -1;
TIMER_INFO* s_pTimer = nullptr;

// The second time passed to L_TIMER_Start is 0, so the timer signals once and does not repeat.
// Without an allocated timer the call does nothing.
void vKernelStart(TICKS ticks)
{
    if (s_pTimer != nullptr)
        L_TIMER_Start(s_pTimer, ticks, 0, SEMA_TIMER_BUTTON);
}
void vKernelStop(void)
{
    if (s_pTimer != nullptr)
        L_TIMER_Stop(s_pTimer);
}
// Gives 0 when there is no timer, which vKeyChange treats as no hint time left.
TICKS tKernelRemaining(void)
{
    return s_pTimer != nullptr ? L_TIMER_GetRemaining(s_pTimer) : 0;
}
constexpr BUTTON_TIMER TIMER_REAL = {vKernelStart, vKernelStop, tKernelRemaining};
BUTTON_TIMER s_timer = TIMER_REAL;

// Static functions ----------------------------------------------------------

void vSetUse(BUTTON_TIMER_USE e)
{
    s_ebuttontimer = e;
}

void vShowLayer(void)
{
    U_VIEW_bRegisterLayer(T_BUTTON_vDrawMessage, BUTTON_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void vHideLayer(void)
{
    U_VIEW_bUnRegisterLayer(BUTTON_MESSAGE_LAYER);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Sends the confirmation to the mailbox whose number is stored under KEY_TTON. The sound is
// optional: with no such entry, no memory or a failed send, the shortcut stays saved and the task
// goes on without waiting.
void vPlaySaved(void)
{
    U32 u32Tone = 0;
    if (!H_DATABASE_bFetchU32(KEY_TTON, &u32Tone, nullptr, nullptr))
        return;
    auto* m = static_cast<MSG_PLAY_TONE*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_PLAY_TONE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_PLAY_TONE;
    m->u32Priority = 0;
    m->StandardToneID = TONE_USE_CUSTOM;
    // Only the address travels in the message, so the tone must outlive this call;
    // T_BUTTON_toneSaved is a global constant.
    m->pCustomTone = &T_BUTTON_toneSaved;
    m->bAlarmTone = FALSE;
    // A nonzero result means the message was not delivered, so it is still owned here and must be
    // freed.
    if (L_MBOX_Send((MBOX)u32Tone, &m->header.msghdr, TONE_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

// Puts the defaults into both the table and the store. Changing only one would let the next press
// and the next start disagree.
void vResetShortcuts(void)
{
    for (U32 i = 0; i < SOFT_KEYS; ++i) {
        s_KeyControl[i].eCurrentLayer = s_KeyControl[i].eDefaultLayerID;
        H_DATABASE_bUpdateValueS32(s_KeyControl[i].fcID, s_KeyControl[i].eDefaultLayerID, P_NORMAL);
    }
}

// Handles both edges of a key. A press starts the 2000 ms hold; a release before the save shortens
// the hint and switches the view.
void vKeyChange(const MSG_KEY_CHANGE* pKey)
{
    S32 s32Row = -1;
    for (U32 i = 0; i < SOFT_KEYS; ++i)
        if (s_KeyControl[i].key == pKey->key)
            s32Row = (S32)i;
    if (s32Row < 0)
        return;
    if (pKey->state != KEY_UP) {
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        // Kept until the release or the timer, whichever is handled first, sets it back to -1.
        s_s32KeyPressed = s32Row;
        vSetUse(BUTTON_KEY_DOWN);
        s_timer.pfnStart(HOLD_TO_SAVE_MS);
        // Comes after vSetUse because the draw callback removes the layer again if it finds the
        // phase not in use.
        vShowLayer();
        return;
    }
    // The timer has already saved this press, so the release must not switch the view or cut the
    // saved message short.
    if (s_s32KeyPressed == -1)
        return;
    vSetUse(BUTTON_HELPER_MESSAGE);
    const TICKS tLeft = s_timer.pfnRemaining();
    // The hint lives on the rest of the hold time less 500 ms. A release after 300 ms leaves 1700,
    // so it shows for 1200 more; one after 1600 ms leaves 400, which gives 0 rather than wrapping
    // below zero.
    s_timer.pfnStart(tLeft > HINT_SHORTENED_BY_MS ? tLeft - HINT_SHORTENED_BY_MS : 0);
    H_DATABASE_bUpdateValueS32(KEY_CVEW, s_KeyControl[s32Row].eCurrentLayer, P_NORMAL);
    s_s32KeyPressed = -1;
}

void vShutdown(void)
{
    s_timer.pfnStop();
    // The kernel timer is released only while the kernel functions are installed; with a
    // substitute timer it is left allocated.
    if (s_pTimer != nullptr && s_timer.pfnStart == TIMER_REAL.pfnStart) {
        L_TIMER_Release(s_pTimer);
        s_pTimer = nullptr;
    }
    U_KEYBOARD_bUnregisterKeys(BUTTON_MAILBOX, ALL_SOFT_KEYS);
}

COLOR colorAt(U32 u32Index)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]);
}

} // namespace

// Public functions ----------------------------------------------------------

const TONE_BURST T_BUTTON_toneSaved = {
    2, 1, {{{2000, 1200, 1000}, 100, 100}, {{2000, 1200, 1000}, 500, 0}}, 0};

// Copies the table, so the caller's structure need not outlive the call.
void T_BUTTON_vInstallTimer(const BUTTON_TIMER* pTimer)
{
    s_timer = pTimer != nullptr ? *pTimer : TIMER_REAL;
}

BUTTON_TIMER_USE T_BUTTON_eTimerUse(void)
{
    return (BUTTON_TIMER_USE)s_ebuttontimer.load();
}

void T_BUTTON_vInit(void)
{
    s_ebuttontimer = BUTTON_TIMER_NOT_IN_USE;
    s_s32KeyPressed = -1;
    // A true result is taken to mean the key was already in the store, which is fatal because two
    // tasks would claim the same entry.
    if (H_DATABASE_bUpdateEverythingU32(KEY_TBUT, (U32)BUTTON_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Somebody else registered the Button Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
    // A registration made before the keyboard task runs would be lost.
    while (!U_KEYBOARD_bRegisterKeys(BUTTON_MAILBOX, ALL_SOFT_KEYS, KEY_CHANGE, FALSE, FALSE, CURSOR_4,
                                     REGISTER_EXCLUSIVE))
        L_CLOCK_Sleep(1);
    for (U32 i = 0; i < SOFT_KEYS; ++i) {
        // Starting from the defaults also sets the key and the store key; the stored shortcut then
        // replaces the current layer.
        s_KeyControl[i] = DEFAULT_KEYS[i];
        DB_DATA_TYPE value = {};
        value.s32Val = s_KeyControl[i].eDefaultLayerID;
        DB_ATTRIBUTES attributes = {D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER};
        H_DATABASE_vReadOrSetDefault(s_KeyControl[i].fcID, &value, P_NORMAL, &attributes);
        s_KeyControl[i].eCurrentLayer = value.s32Val;
    }
    // An existing timer is reused, so a second call does not allocate another.
    if (s_pTimer == nullptr)
        s_pTimer = L_TIMER_Allocate();
    if (s_pTimer == nullptr) {
        ERROR_error(__FILE_NAME__, __LINE__, "No Timers");
        U_RESET_vReset(FALSE, FALSE);
    }
}

// Dispatches on the command and then gives the mail back, unknown commands included. Handlers must
// copy what they need, since the message is gone afterwards.
void T_BUTTON_vHandleMail(MSGHEADER* pHeader)
{
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        vShutdown();
        break;
    case CMD_ID_RESET_POS:
        vResetShortcuts();
        break;
    case CMD_ID_KEY_CHANGE:
        vKeyChange(reinterpret_cast<const MSG_KEY_CHANGE*>(pHeader));
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pHeader);
}

void T_BUTTON_vTimerFired(void)
{
    // Any phase but a held key means a message has run its time, so the layer goes and the task
    // returns to idle.
    if (T_BUTTON_eTimerUse() != BUTTON_KEY_DOWN) {
        s_timer.pfnStop();
        vSetUse(BUTTON_TIMER_NOT_IN_USE);
        vHideLayer();
        s_s32KeyPressed = -1;
        return;
    }
    if (s_s32KeyPressed == -1)
        return;
    S32 s32View = 0;
    // The key was held for the full time: the view now in the store becomes its shortcut. Without
    // a current view nothing is saved and no message or tone follows.
    if (H_DATABASE_bFetchS32(KEY_CVEW, &s32View, nullptr, nullptr)) {
        KEY_CONTROL& row = s_KeyControl[s_s32KeyPressed];
        row.eCurrentLayer = s32View;
        H_DATABASE_bUpdateValueS32(row.fcID, s32View, P_NORMAL);
        vSetUse(BUTTON_SAVED_MESSAGE);
        s_timer.pfnStart(SAVED_MESSAGE_MS);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        vPlaySaved();
    }
    // Makes the coming release do nothing in vKeyChange.
    s_s32KeyPressed = -1;
}

// Picks the text from the phase alone.
void T_BUTTON_vDrawMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    if (pBitmap == nullptr)
        return;
    const U32 u32Lang = nCurrentLanguage();
    switch (T_BUTTON_eTimerUse()) {
    case BUTTON_KEY_DOWN:
    case BUTTON_HELPER_MESSAGE: {
        const POINT anchor = {0, 0};
        U_DIALOG_u32DrawMessageBlock(pBitmap, s_textHint[u32Lang], std_11x14_font_def_ptr.load(), 0,
                                     JUSTIFICATION_CENTER, JUSTIFICATION_BOTTOM, &anchor, pBitmap->pixels_wide,
                                     colorAt(HINT_BACKGROUND), colorAt(HINT_TEXT));
        break;
    }
    case BUTTON_SAVED_MESSAGE: {
        const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
        const char* pcText = s_textSaved[u32Lang];
        U32 u32Width = G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pcText)) + SAVED_BOX_MARGIN;
        // Keeps the box 10 pixels narrower than the bitmap: text 120 wide asks for 129, but a
        // bitmap 100 wide allows 90. The test guards the unsigned subtraction, which would wrap on
        // a bitmap narrower than 10.
        if (pBitmap->pixels_wide > SAVED_BOX_EDGE)
            u32Width = std::min(u32Width, (U32)pBitmap->pixels_wide - SAVED_BOX_EDGE);
        U_DIALOG_vDrawDialog(pBitmap, pcText, pFont, 0, (U16)u32Width, nullptr, nullptr, JUSTIFICATION_CENTER,
                             JUSTIFICATION_CENTER);
        break;
    }
    // A draw can still come after the phase has ended; the layer then removes itself instead of
    // showing old text.
    default:
        vHideLayer();
        break;
    }
}

void T_BUTTON_vMain(void)
{
    // The list ends with 0.
    static const SEMA aWaitList[] = {SEMA_MBOX_BUTTON, SEMA_TIMER_BUTTON, 0};
    T_BUTTON_vInit();
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(aWaitList);
        if (s == SEMA_MBOX_BUTTON) {
            // Empties the mailbox on each wake, so mails that arrived together are all handled
            // before the next wait.
            while (MSGHEADER* pMail = L_MBOX_Receive(BUTTON_MAILBOX))
                T_BUTTON_vHandleMail(pMail);
        } else if (s == SEMA_TIMER_BUTTON) {
            T_BUTTON_vTimerFired();
        }
    }
}
