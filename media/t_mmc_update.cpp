// The software update from a card (see the header).
#include "media/t_mmc_update.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "media/t_mmc.h"
#include "nav/core/t_nav_alarm.h"
#include "platform/u_file.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "system/u_shutdown.h"
#include "system/version.h"
#include "ui/menu_icons.h"
#include "ui/t_keyboard.h"
#include "ui/t_view.h"
#include "ui/t_view_capture.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Looks for update files in a card's root, asks the user two questions about each fitting one, and
// on consent hands its path to the flasher and ends the process. T_MMC_vUpdateFlash collects the
// names, vCheckFile judges the trailer, bAsk puts the questions and vProceed commits. While a
// question is open the card task stays in vWaitWhile, which feeds key mails to
// T_MMC_vHandleKeysReflash; that moves s_eState, and the change ends the wait. The drawing
// functions see only s_eState and the text under s_mDialog, so the text is set before the state
// that shows it.
constexpr U32 KEYS_BUT_POWER = 0xFBFE;
constexpr U32 KEYS_ALL = 0xFFFF;
// The first question is the longest text, about 276 characters with versions such as 1.234, and
// fits with its ending null. Longer wording would be cut off in vFill.
constexpr size_t TEXT_BYTES = 300;
constexpr U16 MAX_LINES = 15;
constexpr U32 C_OUTLINE = 67;
constexpr U32 C_INK = 68;
constexpr U32 C_FIRST_FILL = 71;
constexpr U32 C_SECOND_FILL = 36;
constexpr U32 C_SCREEN_A = 36;
constexpr U32 C_SCREEN_B = 37;
constexpr U64 SCREEN_SWITCH_MS = 5000;
constexpr TICKS STARTING_WAIT_TICKS = 1000;
constexpr const char* UPDATE_NAME_FILE = "/tmp/up_fname.txt";

// The names are compared byte for byte with the model text in a file's trailer, so a changed
// spelling here would stop that model's own files from being offered.
const MMC_UPDATE_MODEL s_aModels[MMC_UPDATE_MODELS] = {
    {400, "Tarn-400"},
    {401, "Skerry-401C"},
    {402, "Fjordline-402XD"},
    {403, "Keelson-403"},
    {404, "Brackwater-404C"},
    {405, "Tarn-405XD"},
    {406, "Skerry-406"},
    {407, "Fjordline-407C"},
    {408, "Keelson-408XD"},
    {409, "Brackwater-409"},
    {410, "Tarn-410C"},
    {411, "Skerry-411XD"},
    {412, "Fjordline-412"},
    {413, "Keelson-413C"},
    {414, "Brackwater-414XD"},
    {415, "Tarn-415"},
    {416, "Skerry-416C"},
    {417, "Fjordline-417XD"},
    {418, "Keelson-418"},
    {419, "Brackwater-419C"},
    {420, "Tarn-420XD"},
    {421, "Skerry-421"},
    {422, "Fjordline-422C"},
    {423, "Keelson-423XD"},
    {424, "Brackwater-424"},
    {425, "Tarn-425C"},
    {426, "Skerry-426XD"},
    {427, "Fjordline-427"},
    {428, "Keelson-428C"},
    {429, "Brackwater-429XD"},
    {430, "Tarn-430"},
    {431, "Skerry-431C"},
    {432, "Fjordline-432XD"},
    {433, "Keelson-433"},
    {434, "Brackwater-434C"},
    {435, "Tarn-435XD"},
    {436, "Skerry-436"},
    {437, "Fjordline-437C"},
    {438, "Keelson-438XD"},
    {439, "Brackwater-439"},
    {440, "Tarn-440C"},
    {441, "Skerry-441XD"},
    {442, "Fjordline-442"},
    {443, "Keelson-443C"},
    {444, "Brackwater-444XD"},
    {445, "Tarn-445"},
    {446, "Skerry-446C"},
    {447, "Fjordline-447XD"},
    {448, "Keelson-448"},
    {449, "Brackwater-449C"},
    {450, "Tarn-450XD"},
    {451, "Skerry-451"},
    {452, "Fjordline-452C"},
    {453, "Keelson-453XD"},
    {454, "Brackwater-454"},
    {455, "Tarn-455C"},
    {456, "Skerry-456XD"},
    {457, "Fjordline-457"},
    {458, "Keelson-458C"},
    {459, "Brackwater-459XD"},
    {460, "Tarn-460"},
    {461, "Skerry-461C"},
    {462, "Fjordline-462XD"},
    {463, "Keelson-463"},
    {464, "Brackwater-464C"},
    {465, "Tarn-465XD"},
    {466, "Skerry-466"},
    {467, "Fjordline-467C"},
    {468, "Keelson-468XD"},
    {469, "Brackwater-469"},
    {470, "Tarn-470C"},
    {471, "Skerry-471XD"},
    {472, "Fjordline-472"},
    {473, "Keelson-473C"},
    {474, "Brackwater-474XD"},
    {475, "Tarn-475"},
    {476, "Skerry-476C"},
    {477, "Fjordline-477XD"},
    {478, "Keelson-478"},
    {479, "Brackwater-479C"},
    {480, "Tarn-480XD"},
    {481, "Skerry-481"},
    {482, "Fjordline-482C"},
    {483, "Keelson-483XD"},
    {484, "Brackwater-484"},
    {485, "Tarn-485C"},
    {486, "Skerry-486XD"},
    {487, "Fjordline-487"},
    {488, "Keelson-488C"},
    {489, "Brackwater-489XD"},
    {490, "Tarn-490"},
    {491, "Skerry-491C"},
    {492, "Fjordline-492XD"},
    {493, "Keelson-493"},
    {494, "Brackwater-494C"},
    {495, "Tarn-495XD"},
    {496, "Skerry-496"},
    {497, "Fjordline-497C"},
};

// The question: written by the card task, drawn by the view task.
std::mutex s_mDialog;
// Holds a REFLASH_STATUS value. It is atomic because the drawing functions read it while the card
// task changes it.
std::atomic<int> s_eState{REFLASH_IDLE};
char s_acText[TEXT_BYTES];   // under s_mDialog
LINEOFTEXT s_aLines[U_DIALOG_MAX_LINES]; // under s_mDialog
int s_nLines = -1;           // -1 draws nothing, 0 wraps afresh; under s_mDialog
// Start of the progress screen in clock milliseconds, from which its alternating background is
// worked out.
std::atomic<U64> s_qwScreenStart{0};

const FONT_DEF* pFont(void)
{
    // Loaded once, so the pointer tested is the pointer returned; the built-in font stands in
    // while none is set.
    const FONT_DEF* p = std_16x17_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_16x17_font_def;
}

COLOR col(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

const BYTE* bytes(const char* pc) { return reinterpret_cast<const BYTE*>(pc); }

S32 s32Width(const char* pc) { return (S32)G_STRING_u32GetWidth(pFont(), bytes(pc)); }

void vText(BITMAP* pBitmap, S32 x, S32 y, const char* pc)
{
    POINT at{x, y};
    G_STRING_vPut(pBitmap, col(C_INK), &at, pFont(), bytes(pc));
}

// The text with each "#.###" replaced, left to right, by the versions.
void vFill(const char* pcPattern, U32 u32First, U32 u32Second)
{
    std::string s = pcPattern;
    for (U32 v : {u32First, u32Second}) {
        // A filled-in version holds no "#.###", so the second search finds the next placeholder.
        // With just one in the pattern the second value is not used, which is why such callers
        // pass 0.
        const size_t at = s.find("#.###");
        if (at == std::string::npos)
            break;
        char ac[16];
        T_MMC_UPDATE_vVersionText(v, ac, sizeof ac);
        s.replace(at, 5, ac);
    }
    // The text and the request to wrap it change under one lock, so a draw cannot pair new text
    // with the lines of the old one.
    std::lock_guard<std::mutex> guard(s_mDialog);
    snprintf(s_acText, sizeof s_acText, "%s", s.c_str());
    s_nLines = 0;
}

void vSetLines(int n)
{
    std::lock_guard<std::mutex> guard(s_mDialog);
    s_nLines = n;
}

void vRedraw(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// A file skipped for a bad trailer: a note the user sees, and the log.
void vSkipNote(const char* pcName, const char* pcReason)
{
    // A long file name is cut to what a note can hold, and the reason at the end is the first part
    // lost.
    char ac[NAV_NOTE_MAX_CHARS + 1];
    snprintf(ac, sizeof ac, "Update file %s skipped: %s", pcName, pcReason);
    log_me("T_MMC: %s", ac);
    T_NAV_ALARM_vSetNavUIRawNote(ac);
}

// A refused screen dump still gives the frozen screen back, or the view
// would wait for it for good.
void vRefuseDump(void)
{
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
    L_SEMA_Signal(SEMA_VIEW_RELEASE_BITMAP);
    T_VIEW_vSnapshotSaveComplete();
}

// Serves the card task's mailbox while the state stays eWaitIn. The
// mailbox's semaphore is signalled only when the mailbox turns non-empty,
// so the mailbox is read empty before each wait: mails already waiting
// (a key pressed twice, mail that came during the first question) would
// otherwise never wake the task again.
void vWaitWhile(REFLASH_STATUS eWaitIn)
{
    while (s_eState.load() == eWaitIn) {
        MSGHEADER* pHeader = L_MBOX_Receive(MMC_MAILBOX);
        // An empty mailbox is the only case that waits; after waking, the state is tested again
        // before the next read.
        if (pHeader == nullptr) {
            L_SEMA_Wait(SEMA_MBOX_MMC);
            continue;
        }
        auto* pMail = reinterpret_cast<GENERIC_MESSAGE*>(pHeader);
        switch (pMail->Cmd) {
        case CMD_ID_KEY_CHANGE:
            T_MMC_vHandleKeysReflash(reinterpret_cast<const MSG_KEY_CHANGE*>(pMail));
            break;
        case CMD_ID_SCREEN_DUMP:
            vRefuseDump();
            break;
        case CMD_ID_SHUTDOWN:
            // Stored before the mail is passed on, so the wait ends once the shutdown has been
            // handled.
            s_eState.store(REFLASH_ABORT);
            // The card task's own shutdown: its timer released, both
            // slots unmounted, the mail acknowledged and disposed of.
            T_MMC_vHandleMail(pMail);
            // Skips the disposal below, since T_MMC_vHandleMail has already disposed of this mail
            // and a second time would release it twice.
            continue;
        // Other mails that arrive during a question are discarded without being acted on.
        default:
            break;
        }
        H_MEMORY_vDumpMail(reinterpret_cast<RTOSMSG*>(pMail));
    }
    // Mails left for the card task's loop wake it again: they turned the
    // mailbox non-empty long ago, so nothing else would signal for them.
    L_SEMA_Signal(SEMA_MBOX_MMC);
}

// Undoes what bAsk set up: the system state, the layer, the keys and the text. Both ways out of
// bAsk pass through here, and a new one must too, or the question's layer and keys would stay
// registered.
void vEndQuestions(U32 u32SavedState)
{
    H_DATABASE_bUpdateValueU32(FCID("CCST"), u32SavedState, P_NORMAL);
    log_me("T_MMC: questions over, system state %u again", (unsigned)u32SavedState);
    U_VIEW_bUnRegisterLayer(MMC_MESSAGE_LAYER);
    U_KEYBOARD_bUnregisterKeys(MMC_MAILBOX, KEYS_BUT_POWER);
    vSetLines(-1);
    vRedraw();
}

// The two questions; TRUE when both were answered to go on.
bool bAsk(U32 u32Current, U32 u32New)
{
    U32 u32Saved = 0;
    // Read before the next line overwrites it, so that vEndQuestions can put the old state back.
    H_DATABASE_bFetchU32(FCID("CCST"), &u32Saved, nullptr, nullptr);
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_UPDATING_CODE, P_NORMAL);
    U_KEYBOARD_bRegisterKeys(MMC_MAILBOX, KEYS_BUT_POWER, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_REFLASH);

    vFill("Replacing the software on this unit will restore the factory defaults.  Losing power during this "
          "process may corrupt the unit and require shipment to Quellmar Service which is not covered under the "
          "warranty.  Replace software version #.### with version #.### from MMC/SD card?",
          u32Current, u32New);
    // Must be set before the wait, which returns at once in any other state, and before the layer
    // is registered, since the drawing takes its colour from it.
    s_eState.store(REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE);
    U_VIEW_bRegisterLayer(T_MMC_vDrawConfirmMessage, MMC_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
    vRedraw();
    log_me("T_MMC: update to %u offered, first question", (unsigned)u32New);
    vWaitWhile(REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE);
    if (s_eState.load() == REFLASH_ABORT) {
        vEndQuestions(u32Saved);
        log_me("T_MMC: update aborted at the first question");
        return false;
    }

    // The key handler has already moved the state on, so the first question is hidden until the
    // second text is in place.
    vSetLines(-1);
    // Equal versions do not get this far, because vCheckFile stops at them. Going from 2500 to
    // 2100 asks about the older version 2.100; going up names only the new one.
    if (u32New < u32Current)
        vFill("Abort replacing Software version #.### with older version #.###", u32Current, u32New);
    else
        vFill("Abort software update to version #.###", u32New, 0);
    vRedraw();
    log_me("T_MMC: second question");
    vWaitWhile(REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE);
    const bool bProceed = s_eState.load() == REFLASH_PROCEED;
    vEndQuestions(u32Saved);
    if (!bProceed)
        log_me("T_MMC: update aborted at the second question");
    return bProceed;
}

// The path for the flasher, whole or not at all: a temporary file written,
// flushed to the disk and renamed over the name.
bool bWriteUpdateName(const char* pcPath)
{
    char acName[512];
    L_ROOT_pcResolve(UPDATE_NAME_FILE, acName, sizeof acName);
    // The temporary file lies beside the final name, so the rename stays within one directory and
    // replaces the name in a single step.
    const std::string tmp = std::string(acName) + ".tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    if (f == nullptr) {
        perror("fopen failed:");
        return false;
    }
    bool bOk = true;
    // fprintf returns a negative number on error, so this one comparison covers both an error and
    // a short write.
    if (fprintf(f, "%s", pcPath) < (int)strlen(pcPath)) {
        perror("fprintf failed:");
        bOk = false;
    }
    // fflush moves the text from the C library's buffer to the system, and fsync moves it from
    // there to the disk. In the other order fsync could miss text still in the buffer.
    if (bOk && fflush(f) != 0) {
        perror("fflush failed:");
        bOk = false;
    }
    if (bOk && fsync(fileno(f)) != 0) {
        perror("fsync failed:");
        bOk = false;
    }
    // The file is closed even after an earlier failure. Testing bOk second keeps the close from
    // being skipped and reports only the first error.
    if (fclose(f) != 0 && bOk) {
        perror("fclose failed:");
        bOk = false;
    }
    // Reached with bOk only once the content is complete, so a reader of the final name finds
    // either the old file or the whole new one.
    if (bOk && rename(tmp.c_str(), acName) != 0) {
        perror("rename failed:");
        bOk = false;
    }
    if (!bOk)
        unlink(tmp.c_str());
    return bOk;
}

// Confirmed: settings back to the factory's, the path for the flasher, the
// progress screen, every other task shut down, the process ended. Returns
// only when the path could not be written.
void vProceed(int nSlot, const char* pcPath, U32 u32New)
{
    H_DATABASE_bUpdateValueBoolean(FCID("SSRD"), TRUE, P_NORMAL);
    T_KEYBOARD_vRestoreFactoryDefaults();
    log_me("T_MMC: factory defaults restored for the update");
    if (!bWriteUpdateName(pcPath)) {
        log_me("T_MMC: update aborted: %s could not be written", UPDATE_NAME_FILE);
        s_eState.store(REFLASH_ABORT);
        return;
    }
    // Set before REFLASH_STARTING, the one state in which the progress screen draws, so that
    // screen does not show the text of a question.
    vFill("Updating software to version #.###. Do not interrupt this operation!", u32New, 0);
    s_eState.store(REFLASH_STARTING);
    U_KEYBOARD_bRegisterKeys(MMC_MAILBOX, KEYS_ALL, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_REFLASH);
    H_DATABASE_bUpdateEverythingBoolean(FCID("CMMC"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // Taken before the layer is registered, so that the first frame counts from this start.
    s_qwScreenStart.store(L_CLOCK_qwGetTimeInMillis());
    U_VIEW_bRegisterLayer(T_MMC_vDrawReflashProgressScreen, MMC_FULL_SCREEN, USED_BY_NONE, 0, FCID("CMMC"), TRUE,
                          nullptr, nullptr, nullptr);
    H_DATABASE_bUpdateValueU32(FCID("CVEW"), MMC_FULL_SCREEN, P_HIGHEST);
    vRedraw();
    vRedraw();
    // Leaves the view task time to draw the progress screen before the shutdown begins.
    L_CLOCK_Sleep(STARTING_WAIT_TICKS);
    log_me("T_MMC: update from %s: shutting down", pcPath);
    // The zero ends the list of tasks that are kept running.
    FOURCHARID afcidKeep[] = {FCID("TMMC"), FCID("TVUE"), FCID("TDSP"), 0};
    U_SHUTDOWN_vShutdown(afcidKeep);
    // The status also tells which card holds the file: slot 0 gives MMC_UPDATE_EXIT_STATUS itself,
    // slot 1 one more.
    LM_EXIT((int)(MMC_UPDATE_EXIT_STATUS + (U32)nSlot));
}

// One "BIN" file of the card's root.
void vCheckFile(int nSlot, const char* pcRoot, const char* pcName, const char* pcModelName)
{
    char* pcPath = U_FILE_psComposeFileName(pcRoot, pcName);
    if (pcPath == nullptr)
        return;
    // Copied so that the allocated path can be freed at once and the early returns below have
    // nothing to release.
    const std::string path = pcPath;
    H_MEMORY_vFree(pcPath);
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return;
    U8 au8Trailer[MMC_UPDATE_TRAILER_BYTES];
    // Seeking back from the end fails when the file is shorter than the trailer, so such a file is
    // reported like a short read.
    const bool bRead = fseek(f, -(long)MMC_UPDATE_TRAILER_BYTES, SEEK_END) == 0 &&
                       fread(au8Trailer, 1, sizeof au8Trailer, f) == sizeof au8Trailer;
    fclose(f);
    if (!bRead) {
        vSkipNote(pcName, "too short for its trailer");
        return;
    }
    MMC_UPDATE_TRAILER t{};
    U_MMC_TRAILER_vRead(au8Trailer, sizeof au8Trailer, &t);
    if (!t.bModel) {
        vSkipNote(pcName, "no model in its trailer");
        return;
    }
    // A file for another model is normal on a shared card and is passed over without a note. The
    // model "all" fits every unit.
    if (strcmp(t.acModel, pcModelName) != 0 && strcmp(t.acModel, "all") != 0)
        return; // another model's file

    // Version 0 counts as no version at all.
    if (!t.bVersion || t.u32Version == 0) {
        vSkipNote(pcName, "no version in its trailer");
        return;
    }
    const U32 u32Current = T_MMC_UPDATE_u32CurrentVersion();
    if (t.u32Version == u32Current) {
        char acCur[16];
        T_MMC_UPDATE_vVersionText(u32Current, acCur, sizeof acCur);
        char ac[120];
        snprintf(ac, sizeof ac, "Current software version %s, MMC/SD card version %s. No update required.", acCur,
                 acCur);
        log_me("T_MMC: %s", ac);
        T_NAV_ALARM_vSetNavUIRawNote(ac);
        return;
    }
    // vProceed comes back only if the path could not be written, so both a refusal and that
    // failure continue below.
    if (bAsk(u32Current, t.u32Version)) {
        // The path as the unit names it, not the host's.
        char acUnitPath[U_FILE_PATH_BYTES + 16];
        snprintf(acUnitPath, sizeof acUnitPath, "/mnt/mmc%d/%s", nSlot, pcName);
        vProceed(nSlot, acUnitPath, t.u32Version);
    }
    // Clears the REFLASH_ABORT left by a refusal, so the next file on the card starts from the
    // idle state.
    s_eState.store(REFLASH_IDLE);
}

} // namespace

const MMC_UPDATE_MODEL* T_MMC_UPDATE_psModels(void) { return s_aModels; }

// Returns a pointer into the static table, which the caller must not free. An unknown number gives
// null, and T_MMC_vUpdateFlash then offers nothing.
const char* T_MMC_UPDATE_pcModelName(U32 u32Model)
{
    for (const MMC_UPDATE_MODEL& m : s_aModels)
        if (m.u32Model == u32Model)
            return m.pcName;
    return nullptr;
}

U32 T_MMC_UPDATE_u32CurrentVersion(void)
{
    const double d = atof(VERSION_pversion_infoGetCurrentVersion()->version);
    // "2.345" becomes 2345. The product can come out just below the whole number in binary
    // floating point, so it is rounded; a plain cast could give 2344.
    return (U32)std::lround(d * 1000.0);
}

void T_MMC_UPDATE_vVersionText(U32 u32Version, char* pcText, size_t szBytes)
{
    // 2045 gives "2.045" and 12 gives "0.012"; without the zero padding 2045 would read as "2.45".
    if (pcText != nullptr && szBytes > 0)
        snprintf(pcText, szBytes, "%1d.%03d", (int)(u32Version / 1000), (int)(u32Version % 1000));
}

void T_MMC_vUpdateFlash(int nSlot)
{
    U32 u32Model = 0;
    if (!H_DATABASE_bFetchU32(FCID("SMDL"), &u32Model, nullptr, nullptr))
        return;
    const char* pcModelName = T_MMC_UPDATE_pcModelName(u32Model);
    if (pcModelName == nullptr)
        return;
    char* pcRoot = U_FILE_psCreateDeviceName("mmc", nSlot);
    if (pcRoot == nullptr)
        return;
    const std::string root = pcRoot;
    H_MEMORY_vFree(pcRoot);
    // The names first: a question takes its time, and the card's folder is
    // not held open meanwhile.
    std::vector<std::string> names;
    if (DIR* d = opendir(root.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.' && U_FILE_bCheckExtension(e->d_name, "BIN"))
                names.emplace_back(e->d_name);
        closedir(d);
    }
    // The files are taken one after the other in directory order, so refusing one leads to the
    // question for the next that fits.
    for (const std::string& name : names)
        vCheckFile(nSlot, root.c_str(), name.c_str(), pcModelName);
}

REFLASH_STATUS T_MMC_UPDATE_eState(void) { return (REFLASH_STATUS)s_eState.load(); }

void T_MMC_UPDATE_vDialogText(char* pcText, size_t szBytes)
{
    if (pcText == nullptr || szBytes == 0)
        return;
    std::lock_guard<std::mutex> guard(s_mDialog);
    // While nothing is to be drawn the answer is an empty text, although s_acText still holds the
    // last question.
    snprintf(pcText, szBytes, "%s", s_nLines < 0 ? "" : s_acText);
}

// Only moves the state and sounds the click; vWaitWhile notices the change when it next tests its
// condition.
void T_MMC_vHandleKeysReflash(const MSG_KEY_CHANGE* pMail)
{
    if (pMail == nullptr)
        return;
    const int e = s_eState.load();
    const bool bEast = pMail->key == KEY_CURSOR && pMail->cursor == CURSOR_EAST;
    const bool bWest = pMail->key == KEY_CURSOR && pMail->cursor == CURSOR_WEST;
    const bool bExit = pMail->key == KEY_EXIT;
    // Stays -1 when the key means nothing in the present state, which gives the bad click and
    // changes nothing.
    int eNext = -1;
    if (e == REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE) {
        if (bExit || bWest)
            eNext = REFLASH_ABORT;
        else if (bEast)
            eNext = REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE;
    } else if (e == REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE) {
        // The second question asks whether to abort, so the sides swap: "Yes" on the east aborts
        // and "No" on the west goes on. Pressing east twice therefore aborts and does not confirm.
        if (bExit || bEast)
            eNext = REFLASH_ABORT;
        else if (bWest)
            eNext = REFLASH_PROCEED;
    }
    if (eNext < 0) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    s_eState.store(eNext);
}

void T_MMC_vDrawConfirmMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr)
        return;
    S32 wx = 0, wy = 0, ww = (S32)pBitmap->pixels_wide, wh = (S32)pBitmap->pixels_high;
    if (psWindowSpec != nullptr && psWindowSpec->drawWindow.s32ClipRight > psWindowSpec->drawWindow.s32ClipLeft &&
        psWindowSpec->drawWindow.s32ClipTop > psWindowSpec->drawWindow.s32ClipBottom) {
        wx = psWindowSpec->drawWindow.s32ClipLeft;
        wy = psWindowSpec->drawWindow.s32ClipBottom;
        // The clip edges belong to the window, hence the added 1: left 10 and right 409 make a
        // width of 400. A missing or empty window leaves the whole bitmap.
        ww = psWindowSpec->drawWindow.s32ClipRight - wx + 1;
        wh = psWindowSpec->drawWindow.s32ClipTop - wy + 1;
    }
    // Held for the whole drawing, because the text and its line records are both read until the
    // last line is put.
    std::lock_guard<std::mutex> guard(s_mDialog);
    if (s_nLines < 0)
        return;
    // The text is wrapped at its first draw and the line count kept until vFill resets it, so
    // later frames reuse the lines.
    if (s_nLines == 0) {
        // At least 1, since a window narrower than 28 would turn into a huge width when cast to
        // U16.
        const S32 s32Column = std::max<S32>(ww - 28, 1);
        s_nLines = std::min<int>(U_DIALOG_u16ExtractTextIntoLines(s_acText, s_aLines, pFont(), (U16)s32Column),
                                 MAX_LINES);
        if (s_nLines == 0)
            return;
    }
    const bool bSecond = s_eState.load() == REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE;
    S32 s32Widest = 0;
    for (int i = 0; i < s_nLines; ++i)
        s32Widest = std::max<S32>(s32Widest, (S32)s_aLines[i].u16WidthOfLine + 1);
    const S32 s32Icon = (S32)G_ICON_u32GetWidth(&confirm_icon);
    const S32 s32Title = s32Width("Confirm:");
    S32 w = s32Widest + 20;
    // A short text must not make the box narrower than its title. With a title of 70 and an icon
    // of 20, a widest line of 60 fails the test (64 < 110) and the box becomes 126 wide.
    if (s32Widest + 4 < s32Title + 2 * s32Icon)
        w = s32Title + 2 * s32Icon + 16;
    w = std::min(w, ww);
    // Each line takes 24 rows, and 78 more hold the title and the answers: five lines give 198,
    // unless the window is lower.
    const S32 h = std::min<S32>(s_nLines * 24 + 78, wh);
    const S32 x = wx + (ww - w) / 2;
    const S32 y = wy + (wh - h) / 2; // the box's bottom row
    const S32 top = y + h - 1;

    POINT at{x, y};
    // Two outlines, one pixel apart, and a fill set in by two leave a border two pixels wide.
    G_BOX_vDrawRounded(pBitmap, col(C_OUTLINE), &at, (U32)w, (U32)h, 5);
    at = {x + 1, y + 1};
    G_BOX_vDrawRounded(pBitmap, col(C_OUTLINE), &at, (U32)(w - 2), (U32)(h - 2), 3);
    at = {x + 2, y + 2};
    G_BOX_vDrawRoundedFilled(pBitmap, col(bSecond ? C_SECOND_FILL : C_FIRST_FILL), &at, (U32)(w - 4), (U32)(h - 4),
                             3);

    const S32 tx = x + (w - s32Title) / 2;
    vText(pBitmap, tx, top - 28, "Confirm:");
    POINT icon{tx - 6 - s32Icon, top - 28 - 1};
    G_ICON_vPut(pBitmap, &confirm_icon, &icon);
    POINT l0{x + 1, top - 36}, l1{x + w - 2, top - 36};
    G_LINE_vDraw(pBitmap, col(C_OUTLINE), &l0, &l1);

    char acLine[256];
    for (int i = 0; i < s_nLines; ++i) {
        // A line record is a start and a count without an ending null, so the line is copied to
        // add one. The 8-bit count is at most 255, which just fits.
        const size_t n = std::min<size_t>(s_aLines[i].u8NumberOfCharsInLine, sizeof acLine - 1);
        memcpy(acLine, s_aLines[i].pcStartOfText, n);
        acLine[n] = '\0';
        // Rows count upwards, so later lines have smaller values. In a full box of five lines the
        // last sits at y + 41, above the answers at y + 5.
        vText(pBitmap, x + 10, top - 60 - 24 * i, acLine);
    }

    // "No" stands on the left and "Yes" on the right to match the west and east keys in
    // T_MMC_vHandleKeysReflash.
    const S32 bottom = y + 5;
    U_MENU_vDrawArrowLeft(pBitmap, POINT{x + 23, bottom}, 26, col(C_INK));
    vText(pBitmap, x + 23 + 8, bottom, "No");
    U_MENU_vDrawArrowRight(pBitmap, POINT{x + w - 24, bottom}, 26, col(C_INK));
    vText(pBitmap, x + w - 24 - 4 - s32Width("Yes"), bottom, "Yes");
}

void T_MMC_vDrawReflashProgressScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (pBitmap == nullptr || s_eState.load() != REFLASH_STARTING)
        return;
    // The background changes every five seconds: 7000 ms after the start the phase is 1 and
    // C_SCREEN_A is used, at 12000 ms it is 2 and C_SCREEN_B returns.
    const U64 qwPhase = (L_CLOCK_qwGetTimeInMillis() - s_qwScreenStart.load()) / SCREEN_SWITCH_MS;
    POINT at{0, 0};
    G_BOX_vDrawFilled(pBitmap, col(qwPhase % 2 == 0 ? C_SCREEN_B : C_SCREEN_A), &at, pBitmap->pixels_wide,
                      pBitmap->pixels_high);
    char ac[TEXT_BYTES];
    {
        std::lock_guard<std::mutex> guard(s_mDialog);
        // Copied under the lock and drawn after its release, so the card task does not have to
        // wait for the drawing.
        memcpy(ac, s_acText, sizeof ac);
    }
    U_DIALOG_vDrawDialog(pBitmap, ac, pFont(), 2, (U16)(pBitmap->pixels_wide * 2 / 3), nullptr, nullptr,
                         JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}
