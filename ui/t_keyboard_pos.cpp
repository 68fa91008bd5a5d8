// The store-demonstration player of the keyboard task (see t_keyboard_pos.h).
//
// The step timer (SEMA_TIMER_POS) drives everything: the first step starts
// the tutorial, each later one plays one script line (or one step of the
// scriptless cycle) and sets the timer for the next. Script offsets always
// lie inside the data: reading wraps at its end, and every read is bounded
// by the data's size, so a script without any command line cannot loop.
#include "ui/t_keyboard_pos.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_circle.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/h_display.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/h_system_state.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"
#include "ui/t_keyboard.h"
#include "ui/t_menu.h"
#include "ui/t_view.h"
#include "ui/t_view_capture.h"
#include "ui/t_ui_upcalls.h"
#include "ui/t_view_select.h"
#include "ui/u_dialog.h"
#include "ui/u_menu_client.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_CKCK = FCID("CKCK");
constexpr FOURCHARID KEY_CDSM = FCID("CDSM");
constexpr FOURCHARID KEY_SDBV = FCID("SDBV");
constexpr FOURCHARID KEY_SCPP = FCID("SCPP");
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_CSD0 = FCID("CSD0");
constexpr FOURCHARID KEY_CSD1 = FCID("CSD1");

// Delay after a command that sets none of its own. Ticks are milliseconds here, since tWait turns
// one second into 1000. The value has to stay above 0, because T_KEYBOARD_vPOSStep does not arm
// the timer for a delay of 0.
constexpr TICKS STEP_TICKS = 100;
constexpr TICKS SET_TICKS = 300;
constexpr TICKS ENTER_TICKS = 2;
constexpr TICKS PREAMBLE_TICKS = 10000;
// tProcessScript counts down before it tests, so 6 gives five VIEW keys, 10000 ticks apart, and
// the sixth call goes on to the first script line.
constexpr U32 PREAMBLE_POWER_UP = 6;
// One more than at power-up: a restarted tutorial sends six VIEW keys before its first script
// line.
constexpr U32 PREAMBLE_RESTART = 7;
// The same mask goes to the register and the unregister call, so a restart gives back exactly the
// keys that the tutorial took.
constexpr U32 ALL_BUT_POWER = 0xFFFE;
// Room for the longest word, EXITMESSAGEBOX, with 14 characters. A longer word in a script is cut
// to 15 characters and so cannot match a table entry by accident.
constexpr size_t COMMAND_BYTES = 16;
constexpr size_t KEY_NAME_BYTES = 20;
// A name is cut to 19 characters, which with the longest folder of tPhoto (22 characters) still
// fits its 64-byte path.
constexpr size_t PHOTO_NAME_BYTES = 20;
constexpr size_t VIEW_NAME_BYTES = 35;
constexpr U32 MAX_WAIT_TENTHS = 36000; // an hour
// X at which the default exit text would end if it began at the anchor: the anchor is this value
// less the text width. The text is drawn 7 pixels further right, inside a box that ends at 790.
constexpr S32 EXIT_RIGHT = 776;
constexpr S32 EXIT_Y = 20;
// A step with this value in changeView leaves CVEW as it is.
constexpr LAYER_ID NO_VIEW_CHANGE = -2;
constexpr U32 COLOR_BACK = 35;
constexpr U32 COLOR_FORE = 32;
constexpr MENU_PRIORITY MENU_PRIORITY_DEMO = MENU_PRIORITY_0;

// Puts the same literal at each listed language index, so a text without translations can still be
// used where a TEXT_TABLE is expected.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Demo_Balloons = ALL_LANGUAGES("Demo Balloons");
TEXT_TABLE Hidden_Text = ALL_LANGUAGES("Hidden");
TEXT_TABLE Visible_Text = ALL_LANGUAGES("Visible");
const char EXIT_TEXT[] = "Press EXIT to leave demo";
const char MORE_INFO_TEXT[] = "Press > for more information";

// Indexed directly by ERROR_CODE in vError and vDrawError, so the order and the number of texts
// must follow that enum. Entry 0 is the empty text.
const char* const errorMessages[] = {
    "",
    "No View name in POS script",
    "Bad view name in POS script",
    "No Chapter name in POS script",
    "No Key name in POS script",
    "Bad Key name in POS script",
    "No wait time in POS script",
    "No Balloon info in POS script",
    "Error: Not enough balloon parameters",
    "No FCID following SET cmd",
    "No FCID data to set",
    "Pointer end inside balloon",
    "Error in text annotation",
    "Error no photo name",
    "Error photo not found",
};

struct COMMAND_WORD {
    const char* pcWord;
    POS_COMMAND eCommand;
};
// Words are in upper case because eCommandOf raises the script's word before it compares; an entry
// in lower case could not be found.
constexpr COMMAND_WORD COMMANDS[] = {
    {"CHAPTER", CHAPTER},       {"ENDCHAPTER", END_CHAPTER},     {"VIEW", CHANGE_VIEW},
    {"KEY", CHANGE_KEY},        {"WAIT", WAIT},                  {"BALLOON", BALLOON},
    {"ENDBALLOON", END_BALLOON}, {"NOBALLOON", NO_BALLOON},      {"MOREINFO", MORE_INFO},
    {"ENDMOREINFO", END_MORE_INFO}, {"SET", SET_DB_ITEM},        {"DORRIMON", DORRIMON},
    {"DORRIMOFF", DORRIMOFF},   {"PHOTO", PHOTO},                {"EXITMESSAGEBOX", EXIT_MESSAGE_BOX},
};

struct KEY_NAME {
    const char* pcName;
    U32 u32Mask;
    CURSOR_POSITION cursor;
};
// Names are in upper case, as tKey raises the argument first. The cursor direction means something
// for the four KEY_CURSOR rows, which share one mask and differ just in this field.
constexpr KEY_NAME KEY_NAMES[] = {
    {"POWER", KEY_POWER, CURSOR_ILLEGAL},        {"VIEW", KEY_VIEW, CURSOR_ILLEGAL},
    {"MENU", KEY_MENU, CURSOR_ILLEGAL},          {"EXIT", KEY_EXIT, CURSOR_ILLEGAL},
    {"CURSOR_RIGHT", KEY_CURSOR, CURSOR_EAST},   {"CURSOR_LEFT", KEY_CURSOR, CURSOR_WEST},
    {"CURSOR_DOWN", KEY_CURSOR, CURSOR_SOUTH},   {"CURSOR_UP", KEY_CURSOR, CURSOR_NORTH},
    {"+", KEY_ZOOM_IN, CURSOR_ILLEGAL},          {"-", KEY_ZOOM_OUT, CURSOR_ILLEGAL},
    {"MARK", KEY_MARK, CURSOR_ILLEGAL},          {"GOTO", KEY_GOTO, CURSOR_ILLEGAL},
    {"INFO", KEY_INFO, CURSOR_ILLEGAL},          {"SOFT1", KEY_SOFT_KEY_1, CURSOR_ILLEGAL},
    {"SOFT2", KEY_SOFT_KEY_2, CURSOR_ILLEGAL},   {"SOFT3", KEY_SOFT_KEY_3, CURSOR_ILLEGAL},
};

// One step of the scriptless cycle.
typedef struct tag_POS_SCRIPT_ITEM {
    LAYER_ID changeView;
    // Database key to write at this step; 0 writes nothing.
    FOURCHARID changeDatabaseItem;
    U32 changeDatabaseItemTo;
    // Key mask to mail; it is sent when sendKeyTo is set as well.
    U32 issueKeyStroke;
    KEY_STATE changeKeyState;
    CURSOR_POSITION changeCursorPosition;
    U32 repeatCount;
    // Database key whose value is the receiver's mailbox number, looked up when the step runs.
    FOURCHARID sendKeyTo;
    // Text shown while the step lasts, picked by the current language; null shows none.
    const TEXT_TABLE* pMessageString;
    POINT anchor;
    U32 boxWidth;
    // Ticks until the following step. It must not be 0 if the cycle is to have a pause here.
    TICKS delayToNextState;
} POS_SCRIPT_ITEM;

constexpr LAYER_ID CHART_PLUS_2D_VIEW_PRIORITY = 35;
constexpr LAYER_ID SONAR_VIEW_PRIORITY = 49;
// One round takes 5000 + 25000 + 15000 + 15000 = 60000 ticks, a minute. The first two entries
// select the same view, which therefore stays for 30 seconds.
const POS_SCRIPT_ITEM s_scriptItems[] = {
    {CHART_PLUS_2D_VIEW_PRIORITY, 0, 0, 0, KEY_DOWN, CURSOR_ILLEGAL, 0, 0, nullptr, {0, 0}, 0, 5000},
    {CHART_PLUS_2D_VIEW_PRIORITY, 0, 0, 0, KEY_DOWN, CURSOR_ILLEGAL, 0, 0, nullptr, {0, 0}, 0, 25000},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, 0, 0, 0, KEY_DOWN, CURSOR_ILLEGAL, 0, 0, nullptr, {0, 0}, 0, 15000},
    {SONAR_VIEW_PRIORITY, 0, 0, 0, KEY_DOWN, CURSOR_ILLEGAL, 0, 0, nullptr, {0, 0}, 0, 15000},
};
constexpr U32 SCRIPT_ITEMS = sizeof s_scriptItems / sizeof s_scriptItems[0];

// One entry per language index; only English has a built-in script.
struct TUTORIAL_DATA {
    const char* data;
    U32 dataSize;
};

// ---- Player state (the script state is under RES_POS_TUTORIAL) ----
bool s_bPOSMode = false;
// While false, the next timer step runs vStartTutorial instead of playing a line.
bool s_bTutorialStarted = false;
// Set by vStartTutorial for the scriptless cycle too, so a test for a running script must also
// check that s_bUseDefaultPOS is false.
bool s_bInTutorial = false;
// True when no script was found; steps and drawing then work from s_scriptItems.
bool s_bUseDefaultPOS = false;
bool s_bUsingExtScript = false;
// Someone is using the unit during the scriptless cycle. The next step to run clears it and starts
// the cycle again from its first entry.
bool s_bPOSKeyPressDetected = false;
bool s_bKeysRegistered = false;
// Kept over a restart, so the "Demo Balloons" menu entry is not registered a second time.
bool s_bMenuRegistered = false;
// While above 0, the tutorial still has its opening to play; see tProcessScript.
U32 s_u32PreambleCount = PREAMBLE_POWER_UP;
// Where the next read begins. eReadLine leaves it below the script size, going back to 0 at the
// end, and searches that move it put it back.
U32 s_u32CurOffset = 0;
char s_aTextLine[POS_LINE_BYTES];
// The first script error stops the player: tProcessScript returns 0 from then on, until
// vClearScriptState resets this.
ERROR_CODE s_scriptError = NO_ERROR;
// A negative coordinate means that no exit prompt is drawn.
POINT s_exitBoxAnchor = {-1, -1};
BITMAP* s_pPhotoImage = nullptr;
// A photo request the card task has not acknowledged in time: freed once
// its late signal is seen, never while the card task may still touch it.
MSG_LOAD_BMP* s_pPendingPhotoMail = nullptr;
BOOLEAN s_bShowImage = FALSE;
// The step to run next, so the step on show is the one before it.
U32 s_u32POSScriptIndex = 0;
TIMER_INFO* s_pPOSTimer = nullptr;
// Borrowed pointer: built-in text, the card copy in s_pcExtScript, or data passed to
// T_KEYBOARD_vPOSUseScript. The text need not end in a NUL, so s_u32ScriptSize has to bound reads.
const char* s_pcScript = nullptr;
U32 s_u32ScriptSize = 0;
// Card copy owned by this player and given back by vFreeCardScript; null when the script comes
// from elsewhere.
char* s_pcExtScript = nullptr;
CHAPTER_ITEM s_chptStack[POS_CHAPTER_STACK];
// Index of the top entry, -1 when empty. While a "more information" chapter is on offer but not
// entered, it lies above s_activeChapter.
S8 s_stackTop = -1;
// Index of the chapter being played, -1 before the first CHAPTER line.
S8 s_activeChapter = -1;
D_BALLOON s_curBalloon;

// Guards the script state shared by the timer steps, the key handling and the draw callback. The
// helpers above the public functions expect their caller to hold it where they touch that state;
// tPhoto even releases it for a while, so it must be held when tPhoto is called.
class Lock {
public:
    Lock() { L_MUTEX_LockWait(RES_POS_TUTORIAL); }
    ~Lock() { L_MUTEX_Unlock(RES_POS_TUTORIAL); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

COLOR colorAt(U32 u32Index) { return gCOLOR_pcolColorTable[u32Index]; }

void vSetClicks(BOOLEAN bOn) { H_DATABASE_bUpdateValueBoolean(KEY_CKCK, bOn, P_NORMAL); }

// Just signals; the picture itself is made by T_KEYBOARD_vDrawPOSMessage, which takes the lock and
// so sees a completed step.
void vRequestFrame(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// Arms the one step timer, allocating it at first use. A later call sets the delay anew, which is
// how a key press pushes the next step back. If no timer can be had, nothing is armed and the next
// call tries again.
void vStartTimer(TICKS tTicks)
{
    if (s_pPOSTimer == nullptr)
        s_pPOSTimer = L_TIMER_Allocate();
    if (s_pPOSTimer != nullptr)
        L_TIMER_Start(s_pPOSTimer, tTicks, 0, SEMA_TIMER_POS);
}

void vReleaseTimer(void)
{
    if (s_pPOSTimer == nullptr)
        return;
    L_TIMER_Stop(s_pPOSTimer);
    L_TIMER_Release(s_pPOSTimer);
    // Cleared so that a second release does nothing and the next vStartTimer allocates a fresh
    // timer.
    s_pPOSTimer = nullptr;
}

void vRegisterLayer(void)
{
    U_VIEW_bRegisterLayer(T_KEYBOARD_vDrawPOSMessage, POS_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
}

// CMD_ID_RESET_POS to the mailbox of every task key but this task's own.
void vResetEveryTask(void)
{
    MULTI_FETCH_CONTROL_STRUCTURE control{};
    // Task keys begin with 'T' (such as "TKBD") and hold the task's mailbox number as their value.
    control.cMatch = 'T';
    control.__bNotFirst = FALSE;
    while (H_DATABASE_bFetchNextBeginningWith(&control)) {
        const MBOX mbox = (MBOX)control.data.u32Val;
        if (mbox == KEYBOARD_MAILBOX)
            continue;
        auto* pMail = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(GENERIC_MESSAGE)));
        // With no memory left the walk ends here, and keys not yet fetched get no mail.
        if (pMail == nullptr)
            return;
        memset(static_cast<void*>(pMail), 0, sizeof *pMail);
        pMail->Cmd = CMD_ID_RESET_POS;
        // A nonzero result means that the mail was not taken, so it is still ours to free. Once
        // sent it belongs to the receiver.
        if (L_MBOX_Send(mbox, &pMail->msghdr, 3, 0) != 0)
            H_MEMORY_vFree(pMail);
    }
}

U32 u32TextWidth(const FONT_DEF* pFont, const char* pc)
{
    if (pFont == nullptr)
        return 0;
    U32 u32Width = 0;
    // The cast keeps characters above 127 from becoming negative glyph numbers.
    for (; *pc != '\0'; ++pc)
        u32Width += G_FONTS_u32GetWidth(pFont, (BYTE)*pc);
    return u32Width;
}

POINT defaultExitAnchor(void)
{
    return {EXIT_RIGHT - (S32)u32TextWidth(std_11x14_font_def_ptr.load(), EXIT_TEXT), EXIT_Y};
}

void vUpper(char* pc)
{
    for (; *pc != '\0'; ++pc)
        *pc = (char)toupper((unsigned char)*pc);
}

// The argument of a line from its column, up to the end or (bWord) the
// first space or tab, cut to nBytes - 1; empty when the line is shorter.
void vArgument(const char* pcLine, size_t nColumn, bool bWord, char* pcOut, size_t nBytes)
{
    // Columns are fixed: the command word plus one separator. In "WAIT 5" column 5 is the digit,
    // but in "WAIT  5" with two blanks it is a blank, so a one-word argument comes out empty and
    // tWait reports a missing time.
    pcOut[0] = '\0';
    if (strlen(pcLine) <= nColumn)
        return;
    const char* pc = pcLine + nColumn;
    size_t n = 0;
    for (; *pc != '\0' && n + 1 < nBytes; ++pc) {
        if (bWord && (*pc == ' ' || *pc == '\t'))
            break;
        pcOut[n++] = *pc;
    }
    pcOut[n] = '\0';
}

// ---- Reading ----

bool bLineEnd(char c) { return c == '\n' || c == '\r'; }
bool bBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One line from the offset into pcLine, the offset moved past its end (to
// the start after the last line). Leading white space and empty lines are
// skipped; the line is cut to POS_LINE_BYTES - 1.
SCRIPT_LINE eReadLine(char* pcLine)
{
    pcLine[0] = '\0';
    if (s_pcScript == nullptr || s_u32ScriptSize == 0)
        return BLANK_LINE;
    // Brings the offset back inside the data before the first access.
    if (s_u32CurOffset >= s_u32ScriptSize)
        s_u32CurOffset = 0;
    U32 u32Seen = 0;
    // The count allows one full round. Skipping may run over the end and on from the start, and a
    // script of nothing but white space ends the loop instead of turning for good.
    while (u32Seen < s_u32ScriptSize && bBlank(s_pcScript[s_u32CurOffset])) {
        ++u32Seen;
        if (++s_u32CurOffset >= s_u32ScriptSize)
            s_u32CurOffset = 0;
    }
    if (u32Seen >= s_u32ScriptSize)
        return BLANK_LINE;
    size_t n = 0;
    while (s_u32CurOffset < s_u32ScriptSize && !bLineEnd(s_pcScript[s_u32CurOffset])) {
        // A NUL byte in the data becomes a space, as it would otherwise cut the line short for the
        // string functions. Characters beyond the buffer are dropped, but the offset still moves
        // over them, so the rest of a long line is not read as a new one.
        if (n + 1 < POS_LINE_BYTES)
            pcLine[n++] = s_pcScript[s_u32CurOffset] == '\0' ? ' ' : s_pcScript[s_u32CurOffset];
        ++s_u32CurOffset;
    }
    // Together with the next test this takes "\r\n", a lone "\r" or a lone "\n" as one line end.
    if (s_u32CurOffset < s_u32ScriptSize && s_pcScript[s_u32CurOffset] == '\r')
        ++s_u32CurOffset;
    if (s_u32CurOffset < s_u32ScriptSize && s_pcScript[s_u32CurOffset] == '\n')
        ++s_u32CurOffset;
    if (s_u32CurOffset >= s_u32ScriptSize)
        s_u32CurOffset = 0;
    while (n > 0 && bBlank(pcLine[n - 1]))
        --n;
    pcLine[n] = '\0';
    // Reached by a line of NUL bytes: they do not count as blank when leading space is skipped,
    // but turn into spaces that are then trimmed away.
    if (n == 0)
        return BLANK_LINE;
    return strncmp(pcLine, "//", 2) == 0 ? COMMENT_LINE : VALID_LINE;
}

// The next line that is neither empty nor a comment; false when the whole
// script holds none.
bool bReadCommandLine(char* pcLine)
{
    // A script cannot have more lines than bytes, so size + 1 reads are enough to see it whole,
    // wherever the offset started.
    for (U32 u32Lines = 0; u32Lines <= s_u32ScriptSize; ++u32Lines)
        if (eReadLine(pcLine) == VALID_LINE)
            return true;
    return false;
}

// Compares the first word of the line, in upper or lower case, with the table. The whole word has
// to match: "VIEWS" gives BAD_COMMAND.
POS_COMMAND eCommandOf(const char* pcLine)
{
    char acWord[COMMAND_BYTES];
    size_t n = 0;
    for (const char* pc = pcLine; *pc != '\0' && *pc != ' ' && *pc != '\t'; ++pc)
        if (n + 1 < COMMAND_BYTES)
            acWord[n++] = (char)toupper((unsigned char)*pc);
    acWord[n] = '\0';
    for (const COMMAND_WORD& c : COMMANDS)
        if (strcmp(acWord, c.pcWord) == 0)
            return c.eCommand;
    return BAD_COMMAND;
}

// Reads on to the line holding only the word; the offset after it, or
// false when the script has none (the offset is then back where it was).
bool bSkipPast(const char* pcWord, U32* pu32After)
{
    // Saved because eReadLine moves the shared offset; both ways out put it back, so the search
    // does not disturb playback.
    const U32 u32From = s_u32CurOffset;
    char acLine[POS_LINE_BYTES];
    for (U32 u32Lines = 0; u32Lines <= s_u32ScriptSize; ++u32Lines) {
        if (eReadLine(acLine) != VALID_LINE)
            continue;
        char acWord[COMMAND_BYTES];
        vArgument(acLine, 0, true, acWord, sizeof acWord);
        vUpper(acWord);
        // The first word of the line decides, whatever its case. The search may wrap round the end
        // of the script.
        if (strcmp(acWord, pcWord) == 0) {
            *pu32After = s_u32CurOffset;
            s_u32CurOffset = u32From;
            return true;
        }
    }
    s_u32CurOffset = u32From;
    return false;
}

// The offset after the "CHAPTER" line named pcName, searched from the start.
bool bFindChapter(const char* pcName, U32* pu32Start)
{
    const U32 u32From = s_u32CurOffset;
    s_u32CurOffset = 0;
    char acLine[POS_LINE_BYTES];
    bool bFound = false;
    for (U32 u32Lines = 0; u32Lines <= s_u32ScriptSize && !bFound; ++u32Lines) {
        if (eReadLine(acLine) != VALID_LINE || eCommandOf(acLine) != CHAPTER)
            continue;
        char acName[POS_CHAPTER_NAME_BYTES];
        vArgument(acLine, 8, true, acName, sizeof acName);
        if (strcmp(acName, pcName) == 0) {
            *pu32Start = s_u32CurOffset;
            bFound = true;
        }
        // Offset 0 after a read means that the last line has just been seen. Where white space
        // follows the last line the offset does not land on 0, and the line count ends the loop
        // instead.
        if (s_u32CurOffset == 0)
            break;
    }
    s_u32CurOffset = u32From;
    return bFound;
}

// ---- Commands ----

void vError(ERROR_CODE eError)
{
    // Recorded before the frame is requested, so that the drawing finds it. The delay that the
    // calling command still returns leads to one more step, which then stops the player.
    s_scriptError = eError;
    log_me("store demo: %s", errorMessages[eError]);
    vRequestFrame();
}

TICKS tChapter(const char* pcLine)
{
    char acName[POS_CHAPTER_NAME_BYTES];
    vArgument(pcLine, 8, true, acName, sizeof acName);
    if (acName[0] == '\0') {
        vError(ERR_NO_CHAPTER);
        return STEP_TICKS;
    }
    // The first named CHAPTER line becomes the bottom of the stack; with an entry there, further
    // CHAPTER lines met in playback are passed over.
    if (s_stackTop >= 0)
        return STEP_TICKS;
    vUpper(acName);
    memcpy(s_chptStack[0].chapterName, acName, sizeof acName);
    // The CHAPTER line has already been read, so the offset is that of the line after it, and a
    // jump here does not carry out the CHAPTER line again.
    s_chptStack[0].chapterStart = s_u32CurOffset;
    s_chptStack[0].chapterResume = s_u32CurOffset;
    s_stackTop = 0;
    s_activeChapter = 0;
    return STEP_TICKS;
}

TICKS tEndChapter(void)
{
    // An entered chapter hands back to the one below, at its resume offset, after the tasks are
    // reset. The bottom chapter goes back to its own start instead, which makes the demonstration
    // loop. With no chapter open, playback just reads on.
    if (s_activeChapter > 0) {
        vResetEveryTask();
        --s_activeChapter;
        s_u32CurOffset = s_chptStack[s_activeChapter].chapterResume;
    } else if (s_activeChapter == 0) {
        s_u32CurOffset = s_chptStack[0].chapterStart;
    }
    return STEP_TICKS;
}

TICKS tView(const char* pcLine)
{
    char acName[VIEW_NAME_BYTES];
    // Taken to the end of the line, not just one word, since a view name may hold spaces.
    vArgument(pcLine, 5, false, acName, sizeof acName);
    if (acName[0] == '\0') {
        vError(ERR_NO_VIEW);
        return STEP_TICKS;
    }
    vUpper(acName);
    const LAYER_ID view = T_VIEW_GetSelectableView(acName);
    // -3 is taken as "no such view"; other results go to CVEW as the new view.
    if (view == -3)
        vError(ERR_BAD_VIEW);
    else
        H_DATABASE_bUpdateValueS32(KEY_CVEW, view, P_NORMAL);
    vRequestFrame();
    return STEP_TICKS;
}

// Looks the name up and sends the key with its direction: "KEY cursor_left" sends KEY_CURSOR with
// CURSOR_WEST. An unknown name stops the script with ERR_BAD_KEY.
TICKS tKey(const char* pcLine)
{
    char acName[KEY_NAME_BYTES];
    vArgument(pcLine, 4, true, acName, sizeof acName);
    if (acName[0] == '\0') {
        vError(ERR_NO_KEY);
        return STEP_TICKS;
    }
    vUpper(acName);
    for (const KEY_NAME& k : KEY_NAMES) {
        if (strcmp(acName, k.pcName) == 0) {
            T_KEYBOARD_bSendPOSKey(k.u32Mask, k.cursor);
            return STEP_TICKS;
        }
    }
    vError(ERR_BAD_KEY);
    return STEP_TICKS;
}

// Turns seconds into ticks: "WAIT 1.25" gives 12.5 tenths, cut to 12, so 1200 ticks.
TICKS tWait(const char* pcLine)
{
    char acNumber[POS_LINE_BYTES];
    vArgument(pcLine, 5, true, acNumber, sizeof acNumber);
    char* pcEnd = nullptr;
    const double dSeconds = strtod(acNumber, &pcEnd);
    if (acNumber[0] == '\0' || pcEnd == acNumber) {
        vError(ERR_NO_WAIT);
        return STEP_TICKS;
    }
    // Tenths of a second: the hundredths are cut, not rounded.
    double dTenths = dSeconds * 10.0;
    // Written as a negated test so that a NaN, which strtod accepts as text, ends up as 0 together
    // with negative times.
    if (!(dTenths >= 0.0))
        dTenths = 0.0;
    // Limits the value before the cast, since converting a double too large for U32 is undefined.
    // An infinite time ends here as well.
    if (dTenths > (double)MAX_WAIT_TENTHS)
        dTenths = (double)MAX_WAIT_TENTHS;
    const U32 u32Tenths = (U32)dTenths;
    // A wait under a tenth, such as 0.05, becomes 1 tick: returning 0 would leave the timer
    // unarmed and stop the demonstration.
    return u32Tenths == 0 ? 1 : (TICKS)(u32Tenths * 100);
}

// "x y width lines "title" [px py]".
bool bBalloonParameters(const char* pcArgs, D_BALLOON* pBalloon, ERROR_CODE* peError)
{
    // Takes, for example, 100 50 300 4 "Welcome" 20 30: anchor (100, 50), 300 pixels wide, 4 lines
    // high, then the title and the optional pointer. Fewer than four numbers or a missing quote
    // fails the whole line.
    const char* pc = pcArgs;
    long values[4];
    for (long& v : values) {
        char* pcEnd = nullptr;
        v = strtol(pc, &pcEnd, 10);
        if (pcEnd == pc) {
            *peError = ERR_BALLOON_PARAMETERS;
            return false;
        }
        pc = pcEnd;
    }
    const char* pcOpen = strchr(pc, '"');
    const char* pcClose = pcOpen != nullptr ? strchr(pcOpen + 1, '"') : nullptr;
    if (pcClose == nullptr) {
        *peError = ERR_BALLOON_PARAMETERS;
        return false;
    }
    // Limits the long values before they are narrowed; 40 lines, for instance, fit the U8 height.
    const auto clamp = [](long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); };
    pBalloon->llAnchor = {(S32)clamp(values[0], -10000, 10000), (S32)clamp(values[1], -10000, 10000)};
    pBalloon->widthPixels = (U32)clamp(values[2], 0, 2000);
    pBalloon->heightLines = (U8)clamp(values[3], 0, 40);
    size_t nTitle = (size_t)(pcClose - pcOpen - 1);
    if (nTitle > POS_TITLE_BYTES - 1)
        nTitle = POS_TITLE_BYTES - 1;
    memcpy(pBalloon->title, pcOpen + 1, nTitle);
    pBalloon->title[nTitle] = '\0';
    // Stays at (-1, -1) unless both pointer numbers follow the title; a lone x is ignored.
    pBalloon->pointerAnchor = {-1, -1};
    char* pcEnd = nullptr;
    const long px = strtol(pcClose + 1, &pcEnd, 10);
    if (pcEnd != pcClose + 1) {
        const char* pcY = pcEnd;
        const long py = strtol(pcY, &pcEnd, 10);
        if (pcEnd != pcY)
            pBalloon->pointerAnchor = {(S32)clamp(px, -10000, 10000), (S32)clamp(py, -10000, 10000)};
    }
    return true;
}

TICKS tBalloon(const char* pcLine)
{
    char acArgs[POS_LINE_BYTES];
    vArgument(pcLine, 8, false, acArgs, sizeof acArgs);
    if (acArgs[0] == '\0') {
        vError(ERR_NO_BALLOON);
        return STEP_TICKS;
    }
    // Built apart from s_curBalloon, which is replaced at the end, so bad parameters leave the
    // previous balloon as it was.
    D_BALLOON balloon = {};
    ERROR_CODE eError = NO_ERROR;
    if (!bBalloonParameters(acArgs, &balloon, &eError)) {
        vError(eError);
        return STEP_TICKS;
    }
    // The body: every line up to "ENDBALLOON", at most one pass round.
    size_t n = 0;
    char acBody[POS_LINE_BYTES];
    for (U32 u32Lines = 0; u32Lines <= s_u32ScriptSize; ++u32Lines) {
        const SCRIPT_LINE eLine = eReadLine(acBody);
        if (eLine == BLANK_LINE && s_u32ScriptSize == 0)
            break;
        // Comments inside the body are left out. Empty lines do not arrive here either, because
        // eReadLine skips them; extra space has to come from a VS annotation.
        if (eLine != VALID_LINE)
            continue;
        if (eCommandOf(acBody) == END_BALLOON)
            break;
        // Two bytes stay free for the closing '\r' and the NUL. Text beyond that is dropped, but
        // reading goes on to ENDBALLOON so that playback continues behind the body.
        for (const char* pc = acBody; *pc != '\0' && n + 2 < POS_BODY_BYTES; ++pc)
            balloon.text[n++] = *pc;
        if (n + 2 < POS_BODY_BYTES)
            balloon.text[n++] = '\n';
    }
    // The '\r' marks the end of the body for bDrawBody.
    balloon.text[n++] = '\r';
    balloon.text[n] = '\0';
    BOOLEAN bShown = TRUE;
    H_DATABASE_bFetchBoolean(KEY_SDBV, &bShown, nullptr, nullptr);
    // With SDBV off the balloon is read and stored but not shown, so the script keeps its place
    // either way.
    balloon.bActive = bShown ? TRUE : FALSE;
    // A MOREINFO line sets this flag on the current balloon; a balloon that follows it must keep
    // the offer on show.
    balloon.bMoreInfo = s_curBalloon.bMoreInfo;
    s_curBalloon = balloon;
    vRequestFrame();
    return STEP_TICKS;
}

TICKS tMoreInfo(const char* pcLine)
{
    char acName[POS_CHAPTER_NAME_BYTES];
    vArgument(pcLine, 9, true, acName, sizeof acName);
    vUpper(acName);
    // The top chapter is not pushed onto itself, and without a chapter at the bottom there would
    // be nothing to return to. Such lines are passed over without an error.
    if (acName[0] == '\0' || s_stackTop < 0 || strcmp(acName, s_chptStack[s_stackTop].chapterName) == 0)
        return STEP_TICKS;
    if (s_stackTop + 1 >= POS_CHAPTER_STACK)
        return STEP_TICKS;
    U32 u32Resume = 0;
    U32 u32Start = 0;
    // Both searches must succeed before the stack is touched, so a half-written offer changes
    // nothing.
    if (!bSkipPast("ENDMOREINFO", &u32Resume) || !bFindChapter(acName, &u32Start))
        return STEP_TICKS;
    // The chapter now playing will resume after ENDMOREINFO, so a viewer who took the offer does
    // not come back into it.
    if (s_activeChapter >= 0)
        s_chptStack[s_activeChapter].chapterResume = u32Resume;
    // Pushed but not made active: from active 0 and top 0 this gives top 1 with active still 0.
    // T_KEYBOARD_vPOSHandleKey enters it when the right cursor is pressed.
    ++s_stackTop;
    memcpy(s_chptStack[s_stackTop].chapterName, acName, sizeof acName);
    s_chptStack[s_stackTop].chapterStart = u32Start;
    s_chptStack[s_stackTop].chapterResume = u32Start;
    s_curBalloon.bMoreInfo = TRUE;
    return STEP_TICKS;
}

TICKS tEndMoreInfo(void)
{
    // Playback got here without the offer being taken, so it is withdrawn. With top and active
    // equal no chapter is on offer, and the stack stays as it is.
    if (s_stackTop != s_activeChapter && s_stackTop > 0) {
        --s_stackTop;
        s_curBalloon.bMoreInfo = FALSE;
    }
    vRequestFrame();
    return STEP_TICKS;
}

TICKS tSet(const char* pcLine)
{
    // Room for four characters and the NUL. A shorter key is refused; the value is expected at
    // column 9, as in "SET SDBV 0".
    char acKey[5];
    vArgument(pcLine, 4, true, acKey, sizeof acKey);
    if (strlen(acKey) != 4) {
        vError(ERR_NO_FCID);
        return SET_TICKS;
    }
    char acValue[POS_LINE_BYTES];
    vArgument(pcLine, 9, true, acValue, sizeof acValue);
    char* pcEnd = nullptr;
    // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8.
    const unsigned long ulValue = strtoul(acValue, &pcEnd, 0);
    if (acValue[0] == '\0' || pcEnd == acValue) {
        vError(ERR_NO_FCID_DATA);
        return SET_TICKS;
    }
    const FOURCHARID key = FCID(acKey);
    H_DATABASE_bUpdateValueU32(key, (U32)ulValue, P_NORMAL);
    return SET_TICKS;
}

void vRemovePhoto(void)
{
    // The photo disappears from the next frame at once, even if its memory has to be kept for now.
    s_bShowImage = FALSE;
    if (s_pPendingPhotoMail != nullptr) {
        // The card task may still load into the page: it stays until then.
        if (L_SEMA_WaitTicks(SEMA_POS_PHOTO, 1) != 0)
            return;
        H_MEMORY_vFree(s_pPendingPhotoMail);
        s_pPendingPhotoMail = nullptr;
    }
    if (s_pPhotoImage == nullptr)
        return;
    // The buffer goes first, as its address is read from the header that the next call frees.
    H_DISPLAY_vFreeDisplayBuffer(s_pPhotoImage->pBuffer);
    G_BUFFERS_vFreeFullScreenBitmapHeader(s_pPhotoImage);
    s_pPhotoImage = nullptr;
}

// Resolves a unit path to the host's and accepts regular files; a folder of that name does not
// count.
bool bExists(const char* pcUnitPath)
{
    char acHost[512];
    L_ROOT_pcResolve(pcUnitPath, acHost, sizeof acHost);
    struct stat st {};
    return stat(acHost, &st) == 0 && S_ISREG(st.st_mode);
}

TICKS tPhoto(const char* pcLine)
{
    char acName[PHOTO_NAME_BYTES];
    vArgument(pcLine, 6, true, acName, sizeof acName);
    vUpper(acName);
    if (acName[0] == '\0') {
        vRemovePhoto();
        vError(ERR_NO_NAME);
        return STEP_TICKS;
    }
    // The word OFF is reserved for taking the photo away, so a file called just that cannot be
    // shown.
    if (strcmp(acName, "OFF") == 0) {
        vRemovePhoto();
        vRequestFrame();
        return STEP_TICKS;
    }
    static const char* const folders[] = {"/mnt/mmc0/", "/mnt/mmc1/", "/usr/vondrel/posphoto/"};
    char acPath[64] = {};
    // The first folder holding the file wins, so a card's photo comes before a built-in one of the
    // same name.
    for (const char* pcFolder : folders) {
        snprintf(acPath, sizeof acPath, "%s%s", pcFolder, acName);
        if (bExists(acPath))
            break;
        acPath[0] = '\0';
    }
    if (acPath[0] == '\0') {
        vError(ERR_NO_PHOTO);
        return STEP_TICKS;
    }
    // The existence test needs the extension, the request goes without it: "/mnt/mmc0/REEF.BMP"
    // becomes "/mnt/mmc0/REEF". The folder names hold no dot, so the cut falls in the file name.
    if (char* pcDot = strchr(acPath + 1, '.'))
        *pcDot = '\0';
    // Must come before the lock is released below: the draw callback may run during the load and
    // would otherwise copy a page that is still being filled.
    s_bShowImage = FALSE;
    if (s_pPendingPhotoMail != nullptr) {
        // One request at a time: the last one is done only once signalled.
        if (L_SEMA_WaitTicks(SEMA_POS_PHOTO, 1) != 0)
            return STEP_TICKS;
        H_MEMORY_vFree(s_pPendingPhotoMail);
        s_pPendingPhotoMail = nullptr;
    }
    MSG_LOAD_BMP* pSent = nullptr;
    if (!T_VIEW_bRequestSnapshotImage(&s_pPhotoImage, acPath, SEMA_POS_PHOTO, &pSent))
        return STEP_TICKS;
    // The drawing must not wait for the card task's load.
    L_MUTEX_Unlock(RES_POS_TUTORIAL);
    const ERC erc = L_SEMA_WaitTicks(SEMA_POS_PHOTO, POS_PHOTO_WAIT_TICKS);
    L_MUTEX_LockWait(RES_POS_TUTORIAL);
    // Once signalled, the request is finished and can be freed. After a timeout it is kept as
    // pending, and the photo stays hidden.
    if (erc == 0)
        H_MEMORY_vFree(pSent);
    else
        s_pPendingPhotoMail = pSent;
    s_bShowImage = erc == 0 ? TRUE : FALSE;
    vRequestFrame();
    return STEP_TICKS;
}

TICKS tExitBox(const char* pcLine)
{
    char acArgs[POS_LINE_BYTES];
    vArgument(pcLine, 15, false, acArgs, sizeof acArgs);
    char* pcEnd = nullptr;
    const long x = strtol(acArgs, &pcEnd, 10);
    const char* pcY = pcEnd;
    const long y = pcEnd != acArgs ? strtol(pcY, &pcEnd, 10) : 0;
    // Missing, malformed or far-off numbers give the default place. Negative ones down to -10000
    // are accepted and hide the prompt, so "EXITMESSAGEBOX -1 -1" turns it off.
    if (pcEnd == acArgs || pcEnd == pcY || x < -10000 || x > 10000 || y < -10000 || y > 10000)
        s_exitBoxAnchor = defaultExitAnchor();
    else
        s_exitBoxAnchor = {(S32)x, (S32)y};
    return STEP_TICKS;
}

// Maps a line to its command and returns the delay until the next line. Unknown words and a stray
// ENDBALLOON are passed over after the usual delay, not treated as errors.
TICKS tCarryOut(const char* pcLine)
{
    switch (eCommandOf(pcLine)) {
    case CHAPTER:
        return tChapter(pcLine);
    case END_CHAPTER:
        return tEndChapter();
    case CHANGE_VIEW:
        return tView(pcLine);
    case CHANGE_KEY:
        return tKey(pcLine);
    case WAIT:
        return tWait(pcLine);
    case BALLOON:
        return tBalloon(pcLine);
    case NO_BALLOON:
        s_curBalloon.bActive = FALSE;
        vRequestFrame();
        return STEP_TICKS;
    case MORE_INFO:
        return tMoreInfo(pcLine);
    case END_MORE_INFO:
        return tEndMoreInfo();
    case SET_DB_ITEM:
        return tSet(pcLine);
    case DORRIMON:
    case DORRIMOFF:
        T_UI_UPCALLS_vSetPOSMode(eCommandOf(pcLine) == DORRIMON ? TRUE : FALSE);
        return STEP_TICKS;
    case PHOTO:
        return tPhoto(pcLine);
    case EXIT_MESSAGE_BOX:
        return tExitBox(pcLine);
    case END_BALLOON:
    case BAD_COMMAND:
    default:
        return STEP_TICKS;
    }
}

// ---- Tutorial ----

TUTORIAL_DATA tutorialOf(U32 u32Language)
{
    // Language 0 has the built-in text. The others get size 0, which sends vStartTutorial to the
    // scriptless cycle.
    if (u32Language == 0)
        return {T_KEYBOARD_acEnglishScript, (U32)strlen(T_KEYBOARD_acEnglishScript)};
    return {nullptr, 0};
}

// The card's script, read whole; false when neither slot has one.
bool bLoadCardScript(void)
{
    static const char* const paths[] = {"/mnt/mmc0/POSDemo.txt", "/mnt/mmc1/POSDemo.txt"};
    for (const char* pcPath : paths) {
        char acHost[512];
        L_ROOT_pcResolve(pcPath, acHost, sizeof acHost);
        FILE* pFile = fopen(acHost, "rb");
        if (pFile == nullptr)
            continue;
        long lSize = -1;
        if (fseek(pFile, 0, SEEK_END) == 0)
            lSize = ftell(pFile);
        // Skips an empty file, one over 1 MiB and one that cannot be measured or rewound; the
        // other slot is then tried.
        if (lSize <= 0 || lSize > 1024 * 1024 || fseek(pFile, 0, SEEK_SET) != 0) {
            fclose(pFile);
            continue;
        }
        char* pcData = static_cast<char*>(H_MEMORY_pvMallocNoWait((size_t)lSize));
        if (pcData == nullptr) {
            fclose(pFile);
            continue;
        }
        const size_t nRead = fread(pcData, 1, (size_t)lSize, pFile);
        fclose(pFile);
        // A short read would leave part of the buffer unset, so the copy is given up.
        if (nRead != (size_t)lSize) {
            H_MEMORY_vFree(pcData);
            continue;
        }
        s_pcExtScript = pcData;
        s_pcScript = pcData;
        s_u32ScriptSize = (U32)lSize;
        s_bUsingExtScript = true;
        return true;
    }
    return false;
}

// Leaves s_pcScript alone, which may point into the freed block. Callers must set it anew before
// they release the lock, as both of them do.
void vFreeCardScript(void)
{
    if (s_pcExtScript != nullptr)
        H_MEMORY_vFree(s_pcExtScript);
    s_pcExtScript = nullptr;
    s_bUsingExtScript = false;
}

// Chooses the source (card, then built-in text, then the scriptless cycle) and sets up what it
// needs. The preamble and the first line are left to the following steps.
void vStartTutorial(void)
{
    s_bTutorialStarted = true;
    vResetEveryTask();
    if (!bLoadCardScript()) {
        const TUTORIAL_DATA t = tutorialOf(nCurrentLanguage());
        s_pcScript = t.data;
        s_u32ScriptSize = t.dataSize;
    }
    if (s_pcScript != nullptr && s_u32ScriptSize != 0) {
        s_bUseDefaultPOS = false;
        // From here on the keys arrive as KEY_CHANGE mail in mailbox 10, to be handled by
        // T_KEYBOARD_vPOSHandleKey.
        s_bKeysRegistered = U_KEYBOARD_bRegisterKeys(KEYBOARD_MAILBOX, ALL_BUT_POWER, KEY_CHANGE, FALSE, FALSE,
                                                     CURSOR_4, REGISTER_POS_TUTORIAL) != FALSE;
        vSetClicks(FALSE);
        H_DATABASE_bUpdateValueBoolean(KEY_SDBV, TRUE, P_DEFAULT_SETTING);
        // Changes of SDBV, for instance through the menu below, then reach
        // T_KEYBOARD_vPOSHandleNewData.
        H_DATABASE_bRegisterForDataWithConditions(KEY_SDBV, KEYBOARD_MAILBOX, TRUE, FALSE, FALSE);
        if (!s_bMenuRegistered) {
            static const TEXT_TABLE* const choices[] = {&Hidden_Text, &Visible_Text};
            static const U32 values[] = {0, 1};
            s_bMenuRegistered = U_MENU_bRegisterMainSelectorMenu(&Demo_Balloons, T_MENU_pSetupTabName,
                                                                 MENU_PRIORITY_DEMO, KEY_SDBV, 2, choices, values,
                                                                 M_ADVANCED) != FALSE;
        }
        s_exitBoxAnchor = defaultExitAnchor();
    } else {
        s_bUseDefaultPOS = true;
    }
    vRegisterLayer();
    vStartTimer(STEP_TICKS);
    s_bInTutorial = true;
}

U32 u32State(void)
{
    U32 u32Value = 0;
    H_DATABASE_bFetchU32(KEY_CCST, &u32Value, nullptr, nullptr);
    return u32Value;
}

// Ends the mode from inside a step: the timer is released, so no further step follows until
// something starts it again.
void vStopPOS(void)
{
    s_bPOSMode = false;
    vReleaseTimer();
    U_VIEW_bUnRegisterLayer(POS_MESSAGE_LAYER);
    vRequestFrame();
}

void vScriptlessStep(void)
{
    if (u32State() != STATE_POINT_OF_SALE) {
        vStopPOS();
        return;
    }
    // The timer was last set by a key press, so reaching this step means that the free-use time
    // has run out untouched. The tasks are reset and the cycle begins again from its first view.
    if (s_bPOSKeyPressDetected) {
        vStartTimer(ENTER_TICKS);
        s_bPOSKeyPressDetected = false;
        vSetClicks(FALSE);
        vResetEveryTask();
        s_u32POSScriptIndex = 0;
        vRegisterLayer();
        vRequestFrame();
        return;
    }
    const POS_SCRIPT_ITEM& step = s_scriptItems[s_u32POSScriptIndex % SCRIPT_ITEMS];
    if (step.changeView != NO_VIEW_CHANGE)
        H_DATABASE_bUpdateValueS32(KEY_CVEW, step.changeView, P_NORMAL);
    if (step.changeDatabaseItem != 0)
        H_DATABASE_bUpdateValueU32(step.changeDatabaseItem, step.changeDatabaseItemTo, P_NORMAL);
    U32 u32Mbox = 0;
    // The mailbox number comes from the database, so it is checked against the number of mailboxes
    // before use.
    if (step.issueKeyStroke != 0 && step.sendKeyTo != 0 &&
        H_DATABASE_bFetchU32(step.sendKeyTo, &u32Mbox, nullptr, nullptr) && u32Mbox < (U32)nmboxes) {
        auto* pMail = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_KEY_CHANGE)));
        if (pMail != nullptr) {
            memset(static_cast<void*>(pMail), 0, sizeof *pMail);
            pMail->header.Cmd = CMD_ID_KEY_CHANGE;
            pMail->key = step.issueKeyStroke;
            pMail->state = step.changeKeyState;
            pMail->count = step.repeatCount;
            pMail->cursor = step.changeCursorPosition;
            if (L_MBOX_Send((MBOX)u32Mbox, &pMail->header.msghdr, 3, 0) != 0)
                H_MEMORY_vFree(pMail);
        }
    }
    vStartTimer(step.delayToNextState);
    // Advanced after the step is carried out; T_KEYBOARD_vDrawPOSMessage looks one entry back for
    // this reason.
    s_u32POSScriptIndex = (s_u32POSScriptIndex + 1) % SCRIPT_ITEMS;
}

TICKS tProcessScript(void)
{
    // The opening: from 6 the count goes to 5, 4, 3, 2 and 1 with a VIEW key each time, and at 0
    // falls through to the script in the same call.
    if (s_u32PreambleCount != 0) {
        --s_u32PreambleCount;
        if (s_u32PreambleCount > 0) {
            T_KEYBOARD_bSendPOSKey(KEY_VIEW, CURSOR_ILLEGAL);
            return PREAMBLE_TICKS;
        }
        BOOLEAN bShown = FALSE;
        // CDSM is set TRUE just when balloons are visible; T_KEYBOARD_vPOSHandleNewData sets it
        // FALSE when they are hidden.
        if (H_DATABASE_bFetchBoolean(KEY_SDBV, &bShown, nullptr, nullptr) && bShown)
            H_DATABASE_bUpdateValueBoolean(KEY_CDSM, TRUE, P_NORMAL);
    }
    // 0 tells the caller not to arm the timer, so the error text stays up until a restart.
    if (s_scriptError != NO_ERROR)
        return 0;
    if (!bReadCommandLine(s_aTextLine))
        return STEP_TICKS;
    return tCarryOut(s_aTextLine);
}

// Puts error, balloon, position, chapter stack and exit prompt back to the start. The script
// pointer and the preamble count are left for the caller to set.
void vClearScriptState(void)
{
    s_scriptError = NO_ERROR;
    s_curBalloon = {};
    s_u32CurOffset = 0;
    s_stackTop = -1;
    s_activeChapter = -1;
    s_exitBoxAnchor = {-1, -1};
}

void vEnterPOS(TICKS tFirst)
{
    s_bPOSMode = true;
    vSetClicks(FALSE);
    vStartTimer(tFirst);
    vRegisterLayer();
    vRequestFrame();
    vResetEveryTask();
}

bool bCardHoldsScript(U32 u32Slot)
{
    return bExists(u32Slot == 0 ? "/mnt/mmc0/POSDemo.txt" : "/mnt/mmc1/POSDemo.txt");
}

// ---- Drawing ----

void vRoundedBox(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, U32 w, U32 h, U32 r)
{
    // Here y grows upwards: a balloon's title has a larger y than its body. The position is the
    // box's lower left corner.
    const POINT at = {x, y};
    G_BOX_vDrawRoundedFilled(pBitmap, colorAt(u32Color), &at, w, h, r);
}

void vBar(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, U32 w, U32 h)
{
    const POINT at = {x, y};
    G_BOX_vDrawFilled(pBitmap, colorAt(u32Color), &at, w, h);
}

void vText(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    if (pFont == nullptr)
        return;
    POINT at = {x, y};
    G_STRING_vPut(pBitmap, colorAt(u32Color), &at, pFont, reinterpret_cast<const BYTE*>(pc));
}

// The annotation's number, from the eighth character inside the brackets.
S32 s32AnnotationNumber(const char* pcInside, size_t nLength)
{
    // In "HSPACE 40" the first seven characters are "HSPACE ", so the number read is 40. Results
    // are held between 0 and 800, and a text without an eighth character gives 0.
    if (nLength <= 7)
        return 0;
    const long l = strtol(pcInside + 7, nullptr, 10);
    return (S32)(l < 0 ? 0 : (l > 800 ? 800 : l));
}

// The body, character by character; false at a bad annotation.
bool bDrawBody(BITMAP* pBitmap, const D_BALLOON& b, const FONT_DEF* pFont)
{
    const S32 x0 = b.llAnchor.x + 12;
    // The first line lies just below the title bar; new lines go down 23 pixels. Text is not
    // wrapped to the balloon's width, so line breaks have to come from the script.
    POINT pen = {x0, b.llAnchor.y + 9 + 20 * (S32)b.heightLines};
    bool bLineStart = true;
    for (const char* pc = b.text; *pc != '\0' && *pc != '\r'; ++pc) {
        if (*pc == '\n') {
            pen.x = x0;
            pen.y -= 23;
            bLineStart = true;
            continue;
        }
        if (*pc == '[') {
            const char* pcClose = strchr(pc, ']');
            // An opening bracket without a closing one is an error, so a plain '[' cannot be shown
            // as text.
            if (pcClose == nullptr)
                return false;
            char acInside[POS_LINE_BYTES] = {};
            size_t nLength = (size_t)(pcClose - pc - 1);
            if (nLength >= sizeof acInside)
                nLength = sizeof acInside - 1;
            memcpy(acInside, pc + 1, nLength);
            vUpper(acInside);
            // Two letters select the annotation: BU draws a bullet and moves on 13 pixels, HS
            // moves right, VS moves down. IC and BI are accepted but draw nothing.
            if (strncmp(acInside, "BU", 2) == 0) {
                POINT centre = {pen.x + 5, pen.y + 7};
                G_CIRCLE_vDrawFilled(pBitmap, colorAt(COLOR_FORE), &centre, 5);
                pen.x += 13;
            } else if (strncmp(acInside, "HS", 2) == 0) {
                pen.x += s32AnnotationNumber(acInside, nLength);
            } else if (strncmp(acInside, "VS", 2) == 0) {
                // Vertical space in the middle of a line first ends that line, then adds the
                // distance asked for.
                if (!bLineStart) {
                    pen.x = x0;
                    pen.y -= 23;
                }
                pen.y -= s32AnnotationNumber(acInside, nLength);
            } else if (strncmp(acInside, "IC", 2) != 0 && strncmp(acInside, "BI", 2) != 0) {
                return false;
            }
            pc = pcClose;
            // Blanks after an annotation are swallowed, so the script can separate it from the
            // text without shifting the text.
            while (pc[1] == ' ' || pc[1] == '\t')
                ++pc;
            bLineStart = false;
            continue;
        }
        if (pFont != nullptr) {
            G_FONTS_vPut(pBitmap, colorAt(COLOR_FORE), &pen, pFont, (BYTE)*pc);
            pen.x += (S32)G_FONTS_u32GetWidth(pFont, (BYTE)*pc);
        }
        bLineStart = false;
    }
    return true;
}

// Three nested boxes make a one-pixel edge, an eight-pixel frame and the inner field. With 4 lines
// the outer box is 20 * 4 + 64 = 144 high, the bar under the title is at y + 106 and the title at
// y + 115.
void vDrawBalloon(BITMAP* pBitmap, const D_BALLOON& b)
{
    const FONT_DEF* pSmall = std_11x14_font_def_ptr.load();
    const FONT_DEF* pLarge = std_16x17_font_def_ptr.load();
    const S32 x = b.llAnchor.x;
    const S32 y = b.llAnchor.y;
    const U32 w = b.widthPixels;
    const U32 n = b.heightLines;
    vRoundedBox(pBitmap, COLOR_BACK, x, y, w + 18, 20 * n + 64, 11);
    vRoundedBox(pBitmap, COLOR_FORE, x + 1, y + 1, w + 16, 20 * n + 62, 11);
    vRoundedBox(pBitmap, COLOR_BACK, x + 9, y + 9, w, 20 * n + 46, 7);
    vBar(pBitmap, COLOR_FORE, x + 9, y + 26 + 20 * (S32)n, w, 3);
    vText(pBitmap, COLOR_FORE, x + 12, y + 35 + 20 * (S32)n, pLarge, b.title);
    // Annotations are checked as they are drawn, so this error shows from the next frame, and the
    // next step stops the script.
    if (!bDrawBody(pBitmap, b, pSmall))
        s_scriptError = ERR_BAD_ANNOTATION;
    if (b.bMoreInfo) {
        // Drawn last, over the lowest 20 pixels of the inner field and whatever text reaches down
        // there.
        vBar(pBitmap, COLOR_FORE, x + 9, y + 9, w, 20);
        vText(pBitmap, COLOR_BACK, x + 12, y + 9, pSmall, MORE_INFO_TEXT);
    }
}

void vDrawError(BITMAP* pBitmap, ERROR_CODE eError)
{
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    if (pFont == nullptr)
        return;
    const char* pcText = errorMessages[eError];
    U32 u32Width = u32TextWidth(pFont, pcText) + 9;
    // Keeps the dialog 10 pixels narrower than the bitmap when the text is too long.
    if (u32Width > pBitmap->pixels_wide - 10)
        u32Width = pBitmap->pixels_wide - 10;
    U_DIALOG_vDrawDialog(pBitmap, pcText, pFont, 0, (U16)u32Width, nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
}

void vDrawExitPrompt(BITMAP* pBitmap)
{
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    const U32 t = u32TextWidth(pFont, EXIT_TEXT);
    const S32 x = s_exitBoxAnchor.x;
    const S32 y = s_exitBoxAnchor.y;
    vRoundedBox(pBitmap, COLOR_BACK, x, y, t + 14, 28, 11);
    vRoundedBox(pBitmap, COLOR_FORE, x + 1, y + 1, t + 12, 26, 11);
    vText(pBitmap, COLOR_BACK, x + 7, y + 7, pFont, EXIT_TEXT);
}

} // namespace

// ---- The keyboard task's calls ----

void T_KEYBOARD_vPOSReset(void)
{
    Lock lock;
    s_bPOSMode = false;
    s_bTutorialStarted = false;
    s_bInTutorial = false;
    s_bUseDefaultPOS = false;
    s_bPOSKeyPressDetected = false;
    s_u32PreambleCount = PREAMBLE_POWER_UP;
    s_u32POSScriptIndex = 0;
    vClearScriptState();
}

void T_KEYBOARD_vPOSKeyHook(void)
{
    // While a script runs, its own key registration deals with the keys; this hook serves the
    // scriptless cycle.
    if (!s_bPOSMode || (s_bInTutorial && !s_bUseDefaultPOS))
        return;
    // The clicks and SCPP are written at the first press of a free-use period, not again at later
    // ones.
    if (!s_bPOSKeyPressDetected) {
        s_bPOSKeyPressDetected = true;
        vSetClicks(TRUE);
        H_DATABASE_bUpdateValueU32(KEY_SCPP, 0, P_NORMAL);
    }
    // Restarted at each press, so the cycle comes back POS_FREE_USE_TICKS after the last key, not
    // after the first.
    vStartTimer(POS_FREE_USE_TICKS);
    U_VIEW_bUnRegisterLayer(POS_MESSAGE_LAYER);
    vRequestFrame();
}

void T_KEYBOARD_vPOSHandleNewData(FOURCHARID key, U32 u32Value)
{
    switch (key) {
    case KEY_CCST:
        if (u32Value == STATE_POINT_OF_SALE) {
            // The first step follows after 2 ticks and starts the tutorial if it has not begun
            // yet.
            vEnterPOS(ENTER_TICKS);
        } else {
            s_bPOSMode = false;
            vSetClicks(TRUE);
            U_VIEW_bUnRegisterLayer(POS_MESSAGE_LAYER);
            vReleaseTimer();
        }
        break;
    case KEY_SDBV:
        if (u32Value == 0)
            H_DATABASE_bUpdateValueBoolean(KEY_CDSM, FALSE, P_NORMAL);
        break;
    case KEY_CSD0:
    case KEY_CSD1:
        // Restarts when the reported slot holds a script file, so a card without one does not
        // interrupt the running demonstration.
        if (s_bPOSMode && bCardHoldsScript(key == KEY_CSD0 ? 0 : 1))
            T_KEYBOARD_vRestartTutorial();
        break;
    default:
        break;
    }
}

void T_KEYBOARD_vPOSHandleKey(const MSG_KEY_CHANGE* pKey)
{
    if (pKey->key == KEY_EXIT) {
        vSetClicks(TRUE);
        if (pKey->state == KEY_DOWN) {
            T_KEYBOARD_vRestartTutorial();
            // Must follow the restart, which arms the timer for 100 ticks. The longer time
            // replaces that, and with the keys given back the visitor can use the unit before the
            // tutorial starts over.
            vStartTimer(POS_FREE_USE_TICKS);
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        }
        return;
    }
    if (pKey->state != KEY_DOWN) {
        vSetClicks(FALSE);
        return;
    }
    vSetClicks(TRUE);
    if (pKey->key == KEY_CURSOR && pKey->cursor == CURSOR_EAST) {
        Lock lock;
        // An offer must be showing and a chapter must wait above the active one, so the index
        // below cannot pass s_stackTop.
        if (s_curBalloon.bMoreInfo && s_activeChapter < s_stackTop) {
            vResetEveryTask();
            ++s_activeChapter;
            // Just the position changes; the step timer already running plays the new chapter's
            // first line.
            s_u32CurOffset = s_chptStack[s_activeChapter].chapterStart;
            s_curBalloon.bMoreInfo = FALSE;
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            return;
        }
    }
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

void T_KEYBOARD_vPOSRunSystem(void)
{
    if (u32State() != STATE_POINT_OF_SALE)
        return;
    s_bPOSMode = true;
    vSetClicks(FALSE);
    // Registered here so that a card inserted later can start its own script through
    // T_KEYBOARD_vPOSHandleNewData.
    H_DATABASE_bRegisterForDataWithConditions(KEY_CSD0, KEYBOARD_MAILBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(KEY_CSD1, KEYBOARD_MAILBOX, TRUE, FALSE, FALSE);
    if (!s_bTutorialStarted) {
        Lock lock;
        s_exitBoxAnchor = {-1, -1};
        vStartTimer(STEP_TICKS);
    }
    if (!(s_bInTutorial && !s_bUseDefaultPOS)) {
        vRegisterLayer();
        vRequestFrame();
    }
    vResetEveryTask();
}

void T_KEYBOARD_vPOSStep(void)
{
    {
        Lock lock;
        if (!s_bTutorialStarted) {
            vStartTutorial();
        } else if (s_bUseDefaultPOS) {
            vScriptlessStep();
        } else {
            const TICKS tNext = tProcessScript();
            // Not armed for 0, the answer after a script error; the message then stays on screen.
            if (tNext != 0)
                vStartTimer(tNext);
        }
    }
    // Done after the step, outside the lock, so that clicks are off again whatever the step did.
    vSetClicks(FALSE);
}

// Drops the script, the photo and the key registration, and lets the next step start over. The
// card is therefore read again, and a changed or removed script file is noticed.
void T_KEYBOARD_vRestartTutorial(void)
{
    Lock lock;
    vClearScriptState();
    s_bTutorialStarted = false;
    s_bInTutorial = false;
    s_bPOSKeyPressDetected = false;
    s_u32PreambleCount = PREAMBLE_RESTART;
    // Freed and cleared under one lock, so the pointer to the old copy is not seen by another
    // holder.
    vFreeCardScript();
    s_pcScript = nullptr;
    s_u32ScriptSize = 0;
    vRemovePhoto();
    if (s_bKeysRegistered) {
        U_KEYBOARD_bUnregisterKeys(KEYBOARD_MAILBOX, ALL_BUT_POWER);
        s_bKeysRegistered = false;
    }
    H_DATABASE_bUpdateValueBoolean(KEY_CDSM, FALSE, P_NORMAL);
    vStartTimer(STEP_TICKS);
    vRequestFrame();
}

void T_KEYBOARD_vDrawPOSMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (pBitmap == nullptr)
        return;
    Lock lock;
    if (s_bUseDefaultPOS) {
        // One entry back from the next step: index 1 shows entry 0, and index 0 wraps to (0 + 4 -
        // 1) % 4 = 3.
        const POS_SCRIPT_ITEM& step = s_scriptItems[(s_u32POSScriptIndex + SCRIPT_ITEMS - 1) % SCRIPT_ITEMS];
        if (step.pMessageString != nullptr) {
            const POINT at = step.anchor;
            U_DIALOG_vDrawMessageBlockOutlined(pBitmap, (*step.pMessageString)[nCurrentLanguage()],
                                               std_11x14_font_def_ptr.load(), 0, JUSTIFICATION_CENTER,
                                               JUSTIFICATION_BOTTOM, &at, step.boxWidth, colorAt(COLOR_BACK),
                                               colorAt(COLOR_FORE), colorAt(COLOR_FORE));
        }
        return;
    }
    // An error hides balloon and photo. Otherwise the photo is copied first and the balloon drawn
    // over it; the exit prompt goes on top in each case.
    if (s_scriptError != NO_ERROR) {
        vDrawError(pBitmap, s_scriptError);
    } else if (s_curBalloon.bActive) {
        if (s_bShowImage && s_pPhotoImage != nullptr)
            G_BMP_vCopyRegion(s_pPhotoImage, pBitmap, 0, 0, pBitmap->pixels_wide);
        vDrawBalloon(pBitmap, s_curBalloon);
    } else if (s_bShowImage && s_pPhotoImage != nullptr) {
        G_BMP_vCopyRegion(s_pPhotoImage, pBitmap, 0, 0, pBitmap->pixels_wide);
    }
    if (s_exitBoxAnchor.x >= 0 && s_exitBoxAnchor.y >= 0)
        vDrawExitPrompt(pBitmap);
}

// ---- The script player ----

void T_KEYBOARD_vPOSUseScript(const char* pcData, U32 u32Size)
{
    // The data is used in place, not copied, so the caller must keep it alive while it is being
    // played. Null or size 0 selects the scriptless cycle.
    Lock lock;
    vFreeCardScript();
    vClearScriptState();
    s_pcScript = pcData;
    s_u32ScriptSize = pcData != nullptr ? u32Size : 0;
    s_bUseDefaultPOS = s_u32ScriptSize == 0;
    s_bTutorialStarted = true;
    s_bInTutorial = true;
    // No opening VIEW keys: the first call to T_KEYBOARD_tProcessPOSScript carries out the first
    // command line.
    s_u32PreambleCount = 0;
}

// Plays one step and returns the delay, 0 after an error. Arming the timer for the next step is
// left to the caller.
TICKS T_KEYBOARD_tProcessPOSScript(void)
{
    Lock lock;
    return tProcessScript();
}

ERROR_CODE T_KEYBOARD_ePOSError(void)
{
    Lock lock;
    return s_scriptError;
}

// Returns a copy made under the lock, so it stays consistent while the player goes on.
D_BALLOON T_KEYBOARD_sPOSBalloon(void)
{
    Lock lock;
    return s_curBalloon;
}

U32 T_KEYBOARD_u32POSOffset(void)
{
    Lock lock;
    return s_u32CurOffset;
}

S8 T_KEYBOARD_s8POSActiveChapter(void)
{
    Lock lock;
    return s_activeChapter;
}

S8 T_KEYBOARD_s8POSStackTop(void)
{
    Lock lock;
    return s_stackTop;
}

POINT T_KEYBOARD_sPOSExitAnchor(void)
{
    Lock lock;
    return s_exitBoxAnchor;
}

const char* T_KEYBOARD_pcPOSErrorText(ERROR_CODE eError)
{
    // Values outside the table give an empty text, so a caller can pass a code that has no
    // message.
    if ((int)eError < 0 || (size_t)eError >= sizeof errorMessages / sizeof errorMessages[0])
        return "";
    return errorMessages[eError];
}
