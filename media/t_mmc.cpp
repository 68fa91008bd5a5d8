// The card task (see the header).
#include "media/t_mmc.h"

#include "graphics/color.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/l_utils.h"
#include "kernel/lm_log.h"
#include "media/t_mmc_profile.h"
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_snapshot.h"
#include "media/t_mmc_thumblist.h"
#include "media/t_mmc_upcalls.h"
#include "media/t_mmc_update.h"
#include "media/u_movinand_update.h"
#include "kernel/l_root.h"
#include "sonar/review/t_view_review.h"
#include "ui/t_view.h"
#include "platform/dd_sd.h"
#include "platform/u_file.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Start delay of the timer whose first signal begins the first scan of both slots.
constexpr TICKS FIRST_SCAN_TICKS = 2;
constexpr TICKS SETTLE_TICKS = 1000; // before an unmount, and after finding exchange files
constexpr U64 MESSAGE_MS = 2999;
constexpr U64 IMPORT_MESSAGE_MS = 10000;
constexpr U32 C_TEXT = 32;
constexpr U32 C_MESSAGE_BACK = 35;
// The save progress is counted in picture lines. 600 lines make 100%, so 450 lines give 450 / 6 =
// 75%.
constexpr U32 LINES_PER_PERCENT = 6;
constexpr U16 DIALOG_WIDTH = 400;
constexpr U16 IMPORT_DIALOG_WIDTH = 533;
// Room for 64 characters and the NUL. "Successfully deleted " takes 21 of them, so a name longer
// than 43 characters is cut in that message.
constexpr size_t MESSAGE_BYTES = 65;

// The list is passed without a count, so the 0 at its end has to stay.
const SEMA s_aWaitList[] = {SEMA_MBOX_MMC, SEMA_TIMER_MMC, 0};

// Null while no timer is held. T_MMC_vInit allocates only then, and vShutdown puts it back to null
// after the release.
TIMER_INFO* s_pStartTimer = nullptr;
// Cleared by vShutdown so that a timer signal still handled afterwards does not mount the cards
// again.
std::atomic<bool> s_bRunning{false};
// True until one scan has gone over both slots. It keeps a card that was already in at the start
// from setting off a navigation import.
bool s_bFirstScan = true;
U32 s_eSystemState = 0;
// Cleared whenever the cards' files may have changed: on insertion, removal and deletion. It goes
// up only through T_MMC_vSetThumbNailListValid.
std::atomic<bool> s_bThumbNailListValid{false};

// The message layer: drawn in the view task, set from the card task and
// the sonar tasks, single words each.
std::atomic<bool> s_bRegistered{false};
// False means that the next draw of a finished message starts its display time. T_MMC_vShowMessage
// and the busy states put it back to false.
std::atomic<bool> s_bMessageTimed{false};
std::atomic<U64> s_qwMessageStart{0};
std::atomic<U64> s_qwImportStart{0};
std::atomic<U32> s_u32LinesCompressed{0};
// The name in the message is written by this task and read by the view task
// while it draws the message layer.
std::mutex s_mFileName;
// Always NUL-terminated. It changes together with the message status under s_mFileName, so a
// reader that takes the lock gets a matching pair.
char s_cFileName[MMC_FILE_NAME_BYTES];

const FOURCHARID s_aSlotReady[MMC_NUM_SLOTS] = {FCID("CSD0"), FCID("CSD1")};
const FOURCHARID s_aSlotChart[MMC_NUM_SLOTS] = {FCID("CCHA"), FCID("CCH1")};

// The shared pointer is loaded once, so the value tested is the value returned even if another
// task changes it in between. The built-in font stands in while none is set.
const FONT_DEF* pFontNormal(void)
{
    const FONT_DEF* p = std_16x17_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_16x17_font_def;
}

const FONT_DEF* pFontSmall(void)
{
    const FONT_DEF* p = std_11x14_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_11x14_font_def;
}

COLOR col(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

// The flag falls first, so a T_MMC_vDrawMessage that runs between the two steps returns without
// drawing.
void vRemoveLayer(void)
{
    s_bRegistered.store(false);
    U_VIEW_bUnRegisterLayer(MMC_MESSAGE_LAYER);
}

// The card's folder VONDREL holds a navigation exchange file.
bool bHasExchangeFiles(int nSlot)
{
    // Both composed names are heap strings owned here. Each is freed as soon as it has been used,
    // so the early return below has nothing left to release.
    char* pcRoot = U_FILE_psCreateDeviceName("mmc", nSlot);
    char* pcFolder = pcRoot != nullptr ? U_FILE_psComposeFileName(pcRoot, "VONDREL") : nullptr;
    H_MEMORY_vFree(pcRoot);
    DIR* d = pcFolder != nullptr ? opendir(pcFolder) : nullptr;
    H_MEMORY_vFree(pcFolder);
    if (d == nullptr)
        return false;
    bool bFound = false;
    while (const dirent* e = readdir(d)) {
        const char* pcDot = strrchr(e->d_name, '.');
        // Only the last extension counts, in either case: "trip.qwr" matches, "trip.qwr.bak" does
        // not. A name that is nothing but the extension, such as ".QT", is passed over.
        if (pcDot != nullptr && pcDot != e->d_name && (strcasecmp(pcDot, ".QT") == 0 || strcasecmp(pcDot, ".QWR") == 0)) {
            bFound = true;
            // Leaves the loop rather than the function, so that the directory is still closed.
            break;
        }
    }
    closedir(d);
    return bFound;
}

void vSlotReady(int nSlot, BOOLEAN bReady)
{
    H_DATABASE_bUpdateValueBoolean(s_aSlotReady[nSlot], bReady, P_NORMAL);
}

// Takes a slot out of use from the outside in: flags, list and database entries go first, the
// mount last. Unmounting earlier would pull the files away from tasks that have not yet heard. The
// wait holds up the whole card task, mail included.
void vRemoval(int nSlot)
{
    T_MMC_vNoCardFlags(nSlot);
    // The list goes stale before the slot is announced: the view task
    // searches it as soon as it hears.
    s_bThumbNailListValid.store(false);
    vSlotReady(nSlot, FALSE);
    H_DATABASE_bUpdateValueVoidPointer(s_aSlotChart[nSlot], nullptr, P_NORMAL);
    // Whoever still reads the card has a second to let go.
    L_CLOCK_Sleep(SETTLE_TICKS);
    DD_SD_vUmount(nSlot);
}

// Runs on each scan for a slot without a known card, so the early return is the usual way out for
// an empty slot. For a card that is there, profile, updates and import come before the slot is
// announced as ready; other tasks hear of the card only when that work is over.
void vInsertion(int nSlot)
{
    // Done before the card is tried, so a failed start leaves the slot without a card and the next
    // scan tries again.
    T_MMC_vNoCardFlags(nSlot);
    if (!DD_SD_bInitCard(nSlot))
        return;
    T_MMC_vInsertedCardFlags(nSlot);
    const CARD_FLAGS* pFlags = T_MMC_psCardFlags(nSlot);
    log_me("T_MMC: card %d in: %s%s", nSlot, pFlags->bHardwareWP ? "write-protected" : "writable",
           pFlags->bCardOrvane ? ", chart card" : "");

    U32 u32State = 0;
    // When the system state cannot be read, the profile exchange is left out, but the update steps
    // below still run.
    if (H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr)) {
        if (u32State != STATE_UPDATING_CODE)
            s_eSystemState = u32State;
        // The profile exchange is kept off chart cards and out of the burn-in, diagnostic and test
        // states.
        if (u32State != STATE_BURN_IN && u32State != STATE_DIAGNOSTIC && u32State != STATE_INLINE_TEST &&
            !pFlags->bCardOrvane)
            T_MMC_vProfileExchange(nSlot);
    }
    T_MMC_vUpdateFlash(nSlot);
    U_MOVINAND_bUpdateMoviNAND(nSlot);

    if (!s_bFirstScan && bHasExchangeFiles(nSlot)) {
        L_CLOCK_Sleep(SETTLE_TICKS);
        // Counts as navigating until the database says otherwise: a failed read leads to the
        // notice, not to an import during navigation.
        U32 u32Navigating = 1;
        if (!H_DATABASE_bFetchU32(FCID("INIP"), &u32Navigating, nullptr, nullptr) || u32Navigating != 0) {
            // Set before the layer exists, because the draw function measures from it. With an old
            // start time the notice would be taken down at its first draw.
            s_qwImportStart.store(L_CLOCK_qwGetTimeInMillis());
            // The notice shares the layer of the card messages but not their flag. While it shows,
            // T_MMC_bMessageShown gives FALSE and a recording error may still put up its own
            // message.
            s_bRegistered.store(false);
            U_VIEW_bRegisterLayer(T_MMC_vDrawImportMessage, MMC_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                                  nullptr, nullptr);
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
        } else {
            T_MMC_UPCALLS_vImportFromMMC(nSlot);
        }
    }
    s_bThumbNailListValid.store(false);
    vSlotReady(nSlot, TRUE);
}

void vShutdown(void)
{
    if (s_pStartTimer != nullptr) {
        L_TIMER_Stop(s_pStartTimer);
        L_TIMER_Release(s_pStartTimer);
        s_pStartTimer = nullptr;
        L_SEMA_SetPending(SEMA_TIMER_MMC);
    }
    // Has to come before the unmounts: from here on T_MMC_vHandleTimer does nothing.
    s_bRunning.store(false);
    DD_SD_vUmount(0);
    DD_SD_vUmount(1);
}

// The exit key takes the layer down early, whichever of the two messages is on it. For
// MMC_FILE_TOO_BIG, which has no time limit, this is the way the user closes it. Other keys are
// ignored.
void vKeyChange(const MSG_KEY_CHANGE* pMail)
{
    if (pMail->key != KEY_EXIT)
        return;
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    U_KEYBOARD_bUnregisterKeys(MMC_MAILBOX, KEY_EXIT);
    vRemoveLayer();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// The list name of a mail as a host path; empty when it names no card file.
std::string sHostOfListName(const char* pcName)
{
    char acUnit[U_FILE_PATH_BYTES + 8];
    if (!T_MMC_bListNameToPath(pcName, acUnit, sizeof acUnit))
        return {};
    char acHost[512];
    L_ROOT_pcResolve(acUnit, acHost, sizeof acHost);
    return acHost;
}

// Takes the pointer by reference and clears it, so the mail does not keep the address of a freed
// string.
void vFreeName(char*& pcName)
{
    if (pcName != nullptr)
        H_MEMORY_vFree(pcName);
    pcName = nullptr;
}

// The slot is shared with the review view, so its lock is held for the whole load. The name
// belongs to the mail and is freed after the lock is released.
void vLoadThumbnail(MSG_LOAD_THUMBNAIL* pMail)
{
    {
        std::lock_guard<std::recursive_mutex> slotGuard(T_VIEW_REVIEW_rmSlotLock());
        T_MMC_vLoad_Snapshot_Thumbnail(pMail->pcName, pMail->psSlot);
    }
    vFreeName(pMail->pcName);
}

// The name is turned into a path before the lock is taken, which keeps the lock short. It is freed
// even when there is no slot or no usable path.
void vLoadRecording(MSG_LOAD_THUMBNAIL* pMail)
{
    const std::string host = sHostOfListName(pMail->pcName);
    if (pMail->psSlot != nullptr && pMail->psSlot->recording != nullptr && !host.empty()) {
        std::lock_guard<std::recursive_mutex> slotGuard(T_VIEW_REVIEW_rmSlotLock());
        T_MMC_RECORDING_vLoadHeader(host.c_str(), pMail->psSlot);
    }
    vFreeName(pMail->pcName);
}

// The window a layer draws into: the pane's box, else the whole bitmap.
void vWindow(const BITMAP* pBitmap, const WINDOW_SPECIFICATION* psSpec, S32* px, S32* py, S32* pw, S32* ph)
{
    // Top is greater than bottom here, as y grows upwards. A box that is empty, inverted or a
    // single pixel wide or high is not used, and the whole bitmap takes its place.
    if (psSpec != nullptr && psSpec->drawWindow.s32ClipRight > psSpec->drawWindow.s32ClipLeft &&
        psSpec->drawWindow.s32ClipTop > psSpec->drawWindow.s32ClipBottom) {
        *px = psSpec->drawWindow.s32ClipLeft;
        *py = psSpec->drawWindow.s32ClipBottom;
        *pw = psSpec->drawWindow.s32ClipRight - psSpec->drawWindow.s32ClipLeft + 1;
        *ph = psSpec->drawWindow.s32ClipTop - psSpec->drawWindow.s32ClipBottom + 1;
        return;
    }
    *px = 0;
    *py = 0;
    *pw = (S32)pBitmap->pixels_wide;
    *ph = (S32)pBitmap->pixels_high;
}

// Besides giving the percentage, this ends the busy state. T_MMC_vDrawMessage gets here through
// the message text, so drawing the progress is what moves the status on and lets the message time
// out.
U32 u32EndFillPercent(void)
{
    U32 u32Columns = 0;
    H_DATABASE_bFetchU32(FCID("CTCU"), &u32Columns, nullptr, nullptr);
    // Strictly greater: at exactly MMC_ENDFILL_COLUMNS the message reads 100% and still counts as
    // busy.
    if (u32Columns > MMC_ENDFILL_COLUMNS && T_MMC_eMessageStatus() == BUSY_ENDFILL)
        T_MMC_vSetMessageStatus(BUSY_ENDFILL_DONE);
    // Multiplied in 64 bits, as a count above 42949672 times 100 would not fit in 32.
    return (U32)((U64)u32Columns * 100 / MMC_ENDFILL_COLUMNS);
}

// The messages for a stopped recording are long and get the small font. MMC_FILE_TOO_BIG is
// missing because it is drawn as a dialog of its own.
bool bSmallFont(SAVE_STATUS e) { return e == MMC_FULL || e == MMC_CREATE_ERROR || e == MMC_WRITE_ERROR; }

} // namespace

void T_MMC_vInit(void)
{
    // A true result is the failure here: the mailbox entry could not be taken, and the task asks
    // for a reset.
    if (H_DATABASE_bUpdateEverythingU32(FCID("TMMC"), MMC_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Somebody else registered the MMC Task Maibox");
        U_RESET_vReset(0, 0);
    }
    // Both slots are published as empty first, so nobody acts on an older entry before the first
    // scan.
    for (int s = 0; s < MMC_NUM_SLOTS; ++s) {
        vSlotReady(s, FALSE);
        H_DATABASE_bUpdateValueVoidPointer(s_aSlotChart[s], nullptr, P_NORMAL);
    }
    s_bRunning.store(true);
    s_bFirstScan = true;
    s_eSystemState = 0;
    s_bRegistered.store(false);
    s_bMessageTimed.store(false);
    s_u32LinesCompressed.store(0);
    {
        std::lock_guard<std::mutex> guard(s_mFileName);
        s_cFileName[0] = '\0';
    }
    s_bThumbNailListValid.store(false);
    // A timer left from an earlier start is used again instead of allocating a second one.
    if (s_pStartTimer == nullptr)
        s_pStartTimer = L_TIMER_Allocate();
    if (s_pStartTimer != nullptr)
        L_TIMER_Start(s_pStartTimer, FIRST_SCAN_TICKS, 0, SEMA_TIMER_MMC);
    T_MMC_PLAYBACK_bOpen(FALSE, nullptr);
    T_MMC_RECORDING_vReset();
    T_MMC_vResetCards();
    // The end-fill percentage is worked out from this column count, so it starts from 0.
    H_DATABASE_bUpdateValueU32(FCID("CTCU"), 0, P_NORMAL);
}

// Compares what is known of each slot with what the driver sees. A slot does one thing per scan:
// after a removal, a new card in it is picked up by the next scan.
void T_MMC_vHandleTimer(void)
{
    if (!s_bRunning.load())
        return;
    for (int s = 0; s < MMC_NUM_SLOTS; ++s) {
        if (T_MMC_psCardFlags(s)->bCardPresent) {
            if (!DD_SD_bIsCardPresent(s))
                vRemoval(s);
        } else {
            vInsertion(s);
        }
    }
    // Cleared after the loop, not inside it, so that the cards in both slots count as present from
    // the start.
    s_bFirstScan = false;
}

// Takes over the mail and releases it at the end. Strings and buffers that hang from a mail are
// freed in their own case, because their pointers are gone once the mail is.
void T_MMC_vHandleMail(GENERIC_MESSAGE* pMail)
{
    // Set by the commands whose result may show on the screen. It asks for one redraw after the
    // mail is released.
    bool bFrame = false;
    switch (pMail->Cmd) {
    case CMD_ID_SHUTDOWN:
        vShutdown();
        break;
    case CMD_ID_KEY_CHANGE:
        vKeyChange(reinterpret_cast<const MSG_KEY_CHANGE*>(pMail));
        break;
    case CMD_ID_EXPORT_NAV_DATA:
        T_MMC_UPCALLS_vExportAll();
        break;
    case CMD_ID_EXPORT_SELECTED_NAV_DATA:
        T_MMC_UPCALLS_vExportSelected();
        break;
    case CMD_ID_SCREEN_DUMP:
        T_MMC_eHandleScreenCapture(reinterpret_cast<MSG_SCREEN_DUMP*>(pMail)->pBitmap);
        // Signalled only after the capture has returned, since the save reads the bitmap that the
        // view gets back here.
        L_SEMA_Signal(SEMA_VIEW_RELEASE_BITMAP);
        T_VIEW_vSnapshotSaveComplete();
        bFrame = true;
        break;
    case CMD_ID_LOAD_BMP: {
        auto* pLoad = reinterpret_cast<MSG_LOAD_BMP*>(pMail);
        T_MMC_eReadBMP16(pLoad->pcName, pLoad->pBitmap, pLoad->u32RequestId, pLoad->pu32LatestRequestId);
        vFreeName(pLoad->pcName);
        bFrame = true;
        break;
    }
    case CMD_ID_DELETE_IMAGE: {
        auto* pDelete = reinterpret_cast<MSG_DELETE_IMAGE*>(pMail);
        char acName[THUMBNAIL_NAME_BYTES];
        memcpy(acName, pDelete->sName, sizeof acName);
        // The name comes as a fixed field that may lack its NUL; the last byte is given up for
        // one.
        acName[sizeof acName - 1] = '\0';
        T_MMC_vDeleteImages(acName);
        // Cleared after the deletion, so a list marked valid while files were still going does not
        // stay valid.
        s_bThumbNailListValid.store(false);
        bFrame = true;
        break;
    }
    case CMD_ID_LOAD_THUMBNAIL:
        vLoadThumbnail(reinterpret_cast<MSG_LOAD_THUMBNAIL*>(pMail));
        bFrame = true;
        break;
    case CMD_ID_LOAD_RECORDING:
        vLoadRecording(reinterpret_cast<MSG_LOAD_THUMBNAIL*>(pMail));
        bFrame = true;
        break;
    case CMD_ID_LOAD_DORRIM_IMAGE:
        // Held while the bitmap is filled, so that other holders of this lock do not meet a
        // half-loaded image.
        L_MUTEX_LockWait(RES_CHART_IMAGES);
        T_MMC_eReadSampleImage(reinterpret_cast<MSG_LOAD_SAMPLE_IMAGE*>(pMail)->pBitmap);
        L_MUTEX_Unlock(RES_CHART_IMAGES);
        bFrame = true;
        break;
    case CMD_ID_STEVRIN_SCREENSHOT: {
        auto* pShot = reinterpret_cast<MSG_STEVRIN_SCREENSHOT*>(pMail);
        if (T_MMC_eStevrinScreenshot(pShot->pData, pShot->u32Length) == CAPTURE_NO_MMC_ERROR)
            T_MMC_vShowMessage(NO_MMC, "");
        // The data belongs to the mail and is freed whether or not the screenshot was saved.
        H_MEMORY_vFree(pShot->pData);
        pShot->pData = nullptr;
        bFrame = true;
        break;
    }
    default:
        // CMD_ID_MMC_CHANGE_STATE, CMD_ID_LOAD_XMWEATHER_IMAGE and anything
        // else: nothing to do.
        break;
    }
    // The typed pointers above all point into this mail, so nothing may use them after this call.
    H_MEMORY_vDumpMail(reinterpret_cast<RTOSMSG*>(pMail));
    if (bFrame)
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_MMC_vMain(void)
{
    T_MMC_vInit();
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(s_aWaitList);
        if (s == SEMA_TIMER_MMC) {
            T_MMC_vHandleTimer();
        } else if (s == SEMA_MBOX_MMC) {
            // Empties the mailbox on each wake-up, since one signal may stand for several mails.
            while (MSGHEADER* pHeader = L_MBOX_Receive(MMC_MAILBOX))
                T_MMC_vHandleMail(reinterpret_cast<GENERIC_MESSAGE*>(pHeader));
        }
    }
}

// May be called from other tasks. A null name counts as an empty one, and a name too long for the
// buffer is cut.
void T_MMC_vShowMessage(SAVE_STATUS eStatus, const char* pcFileName)
{
    const char* pc = pcFileName != nullptr ? pcFileName : "";
    {
        std::lock_guard<std::mutex> guard(s_mFileName);
        const size_t n = strnlen(pc, sizeof s_cFileName - 1);
        memcpy(s_cFileName, pc, n);
        s_cFileName[n] = '\0';
        // Set under the same lock as the name, so T_MMC_vMessageText cannot pair the new name with
        // the old status.
        T_MMC_vSetMessageStatus(eStatus);
    }
    // Gives the new message its full time even if it replaces one that was about to go.
    s_bMessageTimed.store(false);
    // Raised before the layer is registered, because the draw function returns at once while it is
    // down.
    s_bRegistered.store(true);
    U_VIEW_bRegisterLayer(T_MMC_vDrawMessage, MMC_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_MMC_vSetSaveProgress(U32 u32LinesCompressed) { s_u32LinesCompressed.store(u32LinesCompressed); }

// Leaves a message that is already up alone, so repeated calls neither restart its time nor hide
// an earlier reason such as a full card.
void T_MMC_vDrawRecordingError(void)
{
    if (s_bRegistered.load())
        return;
    T_MMC_vShowMessage(MMC_CREATE_ERROR, "");
}

BOOLEAN T_MMC_bMessageShown(void) { return s_bRegistered.load() ? TRUE : FALSE; }

// Gives a NUL-terminated text whenever there is room for one byte. A status without a case gives
// an empty text.
void T_MMC_vMessageText(char* pcText, size_t nBytes)
{
    if (pcText == nullptr || nBytes == 0)
        return;
    char f[MMC_FILE_NAME_BYTES];
    SAVE_STATUS eStatus;
    {
        // Copies name and status in one go and formats after the lock is released.
        std::lock_guard<std::mutex> guard(s_mFileName);
        memcpy(f, s_cFileName, sizeof f);
        eStatus = T_MMC_eMessageStatus();
    }
    // These two names stand for a whole group instead of a file.
    const bool bAllImages = strcmp(f, "all images") == 0;
    const bool bAllRecordings = strcmp(f, "all recordings") == 0;
    char ac[MESSAGE_BYTES] = "";
    switch (eStatus) {
    case SUCCESS:
        snprintf(ac, sizeof ac, "Successfully saved %s", f);
        break;
    case FAILURE:
        snprintf(ac, sizeof ac, "Failure Saving %s", f);
        break;
    case BUSY:
        snprintf(ac, sizeof ac, "Saving %s: %u%%", f, (unsigned)(s_u32LinesCompressed.load() / LINES_PER_PERCENT));
        break;
    case NO_MMC:
        snprintf(ac, sizeof ac, "No writable MMC/SD card found");
        break;
    case DELETING:
        if (bAllImages || bAllRecordings)
            snprintf(ac, sizeof ac, "Deleting all %s", bAllImages ? "images" : "recordings");
        else
            snprintf(ac, sizeof ac, "Deleting %s", f);
        break;
    case DELETED:
        if (bAllImages || bAllRecordings)
            snprintf(ac, sizeof ac, "Successfully deleted all %s", bAllImages ? "images" : "recordings");
        else
            snprintf(ac, sizeof ac, "Successfully deleted %s", f);
        break;
    case ORVANE_WRITE_DISABLE:
        snprintf(ac, sizeof ac, "Writing to Orvane cards is not allowed");
        break;
    case BUSY_ENDFILL:
    case BUSY_ENDFILL_DONE:
        // This call may change the status to BUSY_ENDFILL_DONE while the text is being made.
        snprintf(ac, sizeof ac, "Acquiring : %u%%", (unsigned)u32EndFillPercent());
        break;
    case MMC_FULL:
        snprintf(ac, sizeof ac, "Memory Card Full.  Recording has stopped.");
        break;
    case MMC_CREATE_ERROR:
        snprintf(ac, sizeof ac, "Error creating file.  Recording has stopped.");
        break;
    case MMC_WRITE_ERROR:
        snprintf(ac, sizeof ac, "Error writing to MMC card.  Recording has stopped.");
        break;
    case MMC_FILE_TOO_BIG:
        snprintf(ac, sizeof ac, "%s", "The sonar recording has reached maximum length and stopped.");
        break;
    }
    const size_t n = strnlen(ac, nBytes - 1);
    memcpy(pcText, ac, n);
    pcText[n] = '\0';
}

// Runs in the view task and also keeps the message's time: a message that is over is removed by
// the first draw after its end, not by a timer.
void T_MMC_vDrawMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (!s_bRegistered.load() || pBitmap == nullptr)
        return;
    const SAVE_STATUS e = T_MMC_eMessageStatus();
    // Work in progress has no time limit. Holding the clock off here means the time starts with
    // the first draw after the work has ended.
    if (e == BUSY || e == DELETING || e == BUSY_ENDFILL) {
        s_bMessageTimed.store(false);
    } else {
        const U64 qwNow = L_CLOCK_qwGetTimeInMillis();
        if (!s_bMessageTimed.load()) {
            s_qwMessageStart.store(qwNow);
            // A message first drawn at 10000 ms is still drawn at 12999, as 2999 is not above the
            // limit. A draw at 13000 removes it.
            s_bMessageTimed.store(true);
        } else if (qwNow - s_qwMessageStart.load() > MESSAGE_MS && e != MMC_FILE_TOO_BIG) {
            vRemoveLayer();
            return;
        }
    }
    if (e == MMC_FILE_TOO_BIG) {
        U_DIALOG_vDrawDialog(pBitmap,
                             "The sonar recording has reached maximum length and stopped. Start a new recording to "
                             "continue.",
                             pFontNormal(), 2, DIALOG_WIDTH, nullptr, nullptr, JUSTIFICATION_CENTER,
                             JUSTIFICATION_CENTER);
        return;
    }
    char acText[MESSAGE_BYTES];
    T_MMC_vMessageText(acText, sizeof acText);
    const FONT_DEF* pFont = bSmallFont(e) ? pFontSmall() : pFontNormal();
    S32 x = 0, y = 0, w = 0, h = 0;
    vWindow(pBitmap, psWindowSpec, &x, &y, &w, &h);
    S32 s32Box = (S32)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(acText)) + 10;
    S32 s32Left = x + (w - s32Box) / 2;
    // Keeps 10 pixels free on either side. In a window 320 wide, a text of 400 asks for 410 and
    // gets a box of 300, starting at x + 10.
    if (s32Box > w - 20) {
        s32Box = w - 20;
        s32Left = x + 10;
    }
    // A window 20 pixels wide or less has no room for a box.
    if (s32Box <= 0)
        return;
    // The box stands a third of the window's height above its lower edge: 200 pixels up in a
    // window 600 high.
    const POINT anchor{s32Left, y + h / 3};
    U_DIALOG_vDrawMessageBlockOutlined(pBitmap, acText, pFont, 0, JUSTIFICATION_CENTER, JUSTIFICATION_BOTTOM, &anchor,
                                       (U32)s32Box, col(C_MESSAGE_BACK), col(C_TEXT), col(C_TEXT));
}

void T_MMC_vDrawImportMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    // Checked before the bitmap, so the notice also expires on a call without one.
    if (L_CLOCK_qwGetTimeInMillis() - s_qwImportStart.load() > IMPORT_MESSAGE_MS) {
        U_VIEW_bUnRegisterLayer(MMC_MESSAGE_LAYER);
        return;
    }
    if (pBitmap == nullptr)
        return;
    U_DIALOG_vDrawDialog(pBitmap,
                         "Navigation data cannot be imported while navigating. Cancel navigation and re-insert "
                         "MMC/SD card to import data.",
                         pFontSmall(), 2, IMPORT_DIALOG_WIDTH, nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
}

BOOLEAN T_MMC_bThumbNailListValid(void) { return s_bThumbNailListValid.load() ? TRUE : FALSE; }
// Any value other than FALSE counts as valid.
void T_MMC_vSetThumbNailListValid(BOOLEAN bValid) { s_bThumbNailListValid.store(bValid != FALSE); }
