// The view task's screen snapshot, message blinking and capture-review keys
// (see t_view_capture.h).
//
// Frozen screen: while s_pFrozenBitmap is set, semaphore 80 brings a redraw
// of the frozen copy (the frame throttle shares that semaphore, and plain
// frame requests are ignored by the caller meanwhile). The card task owns
// nothing of the copy: it reads it and signals 135, after which the view
// task frees it.
//
// Full-screen review image: a display page in a full-screen header, held in
// s_pFileImage. Both the view task (WEST) and the view-key task (after each
// of its key mails) may give it back, so whoever takes it out of the atomic
// pointer is its one owner; the request id moves on, so that a load the
// card task has not started yet is skipped rather than written into a page
// that went back.
#include "ui/t_view_capture.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/h_display.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"
#include "ui/t_ui_upcalls.h"
#include "ui/t_view_private.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <cstring>

using namespace t_view;

namespace {

// Four-character keys of the settings database. A change of a registered key comes back to the
// view task as a new-data mail and is sorted out in bCaptureNewData, so a key added here needs
// both a registration and a case there.
constexpr FOURCHARID KEY_SCSC = FCID("SCSC");
constexpr FOURCHARID KEY_SVCR = FCID("SVCR");
constexpr FOURCHARID KEY_SMSG = FCID("SMSG");
constexpr FOURCHARID KEY_SMSU = FCID("SMSU");
constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_CSRE = FCID("CSRE");
constexpr FOURCHARID KEY_IPRA = FCID("IPRA");
constexpr FOURCHARID KEY_CPSP = FCID("CPSP");
constexpr FOURCHARID KEY_CPSM = FCID("CPSM");
constexpr FOURCHARID KEY_CSD0 = FCID("CSD0");
constexpr FOURCHARID KEY_CSD1 = FCID("CSD1");
constexpr FOURCHARID KEY_TMMC = FCID("TMMC");

// The value of "SCSC" that switches snapshots on. The menu offers only 0 and 2; vTakeSnapshot
// answers any other non-zero value with the bad click.
constexpr U32 SCSC_ON = 2;
constexpr PRIORITY CARD_MAIL_PRIORITY = 3;
// One blink step is 1000 ticks, and the four lengths below count such steps. The simulation
// caption is up for 3 steps and away for 8, a cycle of 11; a recording notice is up for 2 and away
// for 3, a cycle of 5.
constexpr TICKS BLINK_TICKS = 1000;
constexpr U32 SIM_SHOWN_S = 3;
constexpr U32 SIM_HIDDEN_S = 8;
constexpr U32 RECORDING_SHOWN_S = 2;
constexpr U32 RECORDING_HIDDEN_S = 3;
constexpr U32 FRAME_WIDTH = 800;
constexpr U32 CPSM_DEFAULT = 6;
constexpr U32 COLOR_NO_IMAGE = 34;

// Playback modes in "CPSP".
constexpr U32 PLAYBACK_BEGIN = 1;
constexpr U32 PLAYBACK_PAUSED = 6;
constexpr U32 PLAYBACK_END = 11;
constexpr U32 PLAYBACK_END_FILL = 12;
constexpr U32 PLAYBACK_STOP = 13;
constexpr U32 PLAYBACK_PAUSED_BEGIN = 15;
constexpr U32 PLAYBACK_PAUSED_END = 16;

constexpr MENU_PRIORITY MENU_SIM_MSG_MODE = (MENU_PRIORITY)205;
constexpr MENU_PRIORITY MENU_SCREEN_CAPTURE = (MENU_PRIORITY)646;

// One text repeated for each language. An array of DB_NUM_LANGUAGES pointers with more entries
// than that does not compile, and with fewer it ends in null pointers, so the macro must grow
// together with that constant.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Screen_Snapshot = ALL_LANGUAGES("Screen Snapshot");
TEXT_TABLE Sim_Playback_Messages = ALL_LANGUAGES("/Simulation Playback Messages");
TEXT_TABLE Off_Text = ALL_LANGUAGES("Off");
TEXT_TABLE On_Text = ALL_LANGUAGES("On");
const char* s_apcScreenSnapshot[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Screen Snapshot");
const char* s_apcSimPlaybackMessages[DB_NUM_LANGUAGES] = ALL_LANGUAGES("/Simulation Playback Messages");
const char* s_apcReviewView[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Snapshot and Recording View");

// ---- Snapshot state ----
std::atomic<BOOLEAN> s_bOkToCapture{TRUE};
// Written by the view task only; read by other tasks through T_VIEW_bScreenFrozen.
std::atomic<BITMAP*> s_pFrozenBitmap{nullptr};
// Allocated at the first snapshot and kept for later ones; vCaptureRelease only stops it.
TIMER_INFO* s_pFrozenTimer = nullptr;
// TRUE only after a registration that succeeded, so a refused one is tried again at the next
// "SCSC" mail.
bool s_bMarkRegistered = false;

// ---- Message state ----
U32 s_state = STATE_STARTUP;
BOOLEAN s_bSimPlaybackMsgEnabled = TRUE;
// Whether the message is in the visible part of its blink cycle. The layer stays registered during
// the hidden part; only this flag changes from phase to phase.
std::atomic<BOOLEAN> s_bDisplaySimMessage{FALSE};
BOOLEAN s_bSonarRecordDispInProgress = FALSE;
BOOLEAN s_bRumbrelRecordDispInProgress = FALSE;
std::atomic<BOOLEAN> s_bShowSonarRecMsg{FALSE};
std::atomic<BOOLEAN> s_bShowRumbrelRecMsg{FALSE};
// Blink steps since the current phase, shown or hidden, began.
U32 s_u32PhaseCount = 0;
// Runs on through phases and messages and is never set back, unlike s_u32PhaseCount; it wraps to 0
// after 32 bits.
std::atomic<U32> s_u32BlinkSteps{0};
TIMER_INFO* s_pSimMessageTimer = nullptr;

// ---- Review state ----
std::atomic<SR_VIEW_STATE> s_eSRViewState{SR_VIEW_INIT};
THUMBNAIL_DATA_FILE s_aSnapshotData[3];
SONAR_RECORD_THUMB_HEADER s_aRecordingData[3];
THUMBNAIL_HEADER_TYPE s_aRecords[3];
// Top, middle and bottom place of the list. Scrolling turns these three pointers round over
// s_aRecords instead of copying records, so a thumbnail already loaded stays in its buffer and
// only the record that comes into view is loaded.
THUMBNAIL_HEADER_TYPE* s_psCurrentThumbnail = &s_aRecords[0];
THUMBNAIL_HEADER_TYPE* s_psNextThumbnail = &s_aRecords[1];
THUMBNAIL_HEADER_TYPE* s_psNextNextThumbnail = &s_aRecords[2];
THUMBNAIL_SCROLL_INFO s_ScreenCaptureScrollInfo{};
THUMBNAIL_TYPE s_ePreviousThumbNail = THUMBNAIL_NONE;
THUMBNAIL_TYPE s_ePreviousThumbNailImage = THUMBNAIL_NONE;
THUMBNAIL_TYPE s_eNextThumbNailImage = THUMBNAIL_NONE;
std::atomic<BITMAP*> s_pFileImage{nullptr};
// Asked by the view task and the keyboard task (photos); read by the card task.
std::atomic<U32> s_u32LatestRequestID{0};
std::atomic<BOOLEAN> s_bInitialThumbNailSearch{TRUE};
std::atomic<THUMBNAIL_TYPE> s_eLatestThumbNailType{THUMBNAIL_NONE};
std::atomic<BOOLEAN> s_bAllDeleted{FALSE};
// Details of the running recording, taken from the ping-start mail in vCapturePingStart and handed
// out by address through T_VIEW_tReview.
U32 s_u32RecordStartDateTime = 0;
U32 s_u32AvailCardSizeKB = 0;
U32 s_u32TotalCardSizeKB = 0;
U8 s_u8DeviceNumber = 0;
char s_sRecordFilename[RECORD_FILENAME_BYTES] = {};
std::atomic<U32> s_u32PlaybackSpeedMenu{0};
bool s_bCursorRegistered = false;

void vGoodClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
void vBadClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }

bool bMessageState(U32 u32State)
{
    return u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE || u32State == STATE_PLAYBACK;
}

// Reads the card task's mailbox number from "TMMC". A missing or invalid entry, 0, or a number not
// below nmboxes counts as no card task; *pMbox is then left as it was, so the caller must look at
// the result first.
bool bFetchCardMailbox(MBOX* pMbox)
{
    U32 u32Mbox = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(KEY_TMMC, &u32Mbox, &bValid, nullptr) || !bValid || u32Mbox == 0 ||
        u32Mbox >= (U32)nmboxes)
        return false;
    *pMbox = (MBOX)u32Mbox;
    return true;
}

// Returns the default both when the key cannot be fetched and when its value is marked invalid.
U32 u32Fetch(FOURCHARID key, U32 u32Default)
{
    U32 u32Value = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(key, &u32Value, &bValid, nullptr) || !bValid)
        return u32Default;
    return u32Value;
}

// ---- Snapshot ----

void vSetMarkRegistration(U32 u32Scsc)
{
    // Acts only when the wanted and the present registration differ, so the same value coming
    // twice neither registers nor unregisters twice. vCaptureRunSystem, the factory reset and the
    // "SCSC" mail can therefore all call this in any order.
    if (u32Scsc == SCSC_ON && !s_bMarkRegistered) {
        s_bMarkRegistered = U_KEYBOARD_bRegisterKeys(VIEW_MAILBOX, KEY_MARK, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                                                     REGISTER_SCREEN_CAPTURE) != FALSE;
    } else if (u32Scsc != SCSC_ON && s_bMarkRegistered) {
        U_KEYBOARD_bUnregisterKeys(VIEW_MAILBOX, KEY_MARK);
        s_bMarkRegistered = false;
    }
}

// Freezes the screen and mails a copy of it to the card task. Whatever can fail without a trace
// (mailbox, bitmap, mail) is obtained before the display is touched, so those refusals need only a
// bad click and the freeing of what was already allocated.
void vTakeSnapshot(U32 u32Key)
{
    const U32 u32Scsc = u32Fetch(KEY_SCSC, 0);
    // While a recording runs, or with snapshots off, MARK keeps its ordinary meaning and goes to
    // the mark handler. The soft key has no such second meaning and gets the bad click.
    if (s_eSRViewState == SR_VIEW_RECORDING || u32Scsc == 0) {
        if (u32Key == KEY_MARK) {
            T_UI_UPCALLS_vHandleMark();
            vGoodClick();
        } else {
            vBadClick();
        }
        return;
    }
    // Two separate ends are awaited: the copy is released by semaphore 135, and s_bOkToCapture
    // comes back with the save-complete call. Until both have happened a further snapshot is
    // refused.
    if (u32Scsc != SCSC_ON || !s_bOkToCapture || s_pFrozenBitmap != nullptr) {
        vBadClick();
        return;
    }
    // Without the card task nobody would save the copy or release the
    // screen: the snapshot is refused before anything is frozen.
    MBOX mboxCard = 0;
    if (!bFetchCardMailbox(&mboxCard)) {
        log_me("view: no card task, no snapshot");
        vBadClick();
        return;
    }
    BITMAP* pFrozen = G_BUFFERS_pCreateFullScreenBitmap();
    // The header can come back without a pixel buffer; it must then still be freed.
    if (pFrozen == nullptr || pFrozen->pBuffer == nullptr) {
        if (pFrozen != nullptr)
            G_BUFFERS_vFreeFullScreenBitmap(pFrozen);
        vBadClick();
        return;
    }
    auto* pMail = static_cast<MSG_SCREEN_DUMP*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_SCREEN_DUMP)));
    if (pMail == nullptr) {
        G_BUFFERS_vFreeFullScreenBitmap(pFrozen);
        vBadClick();
        return;
    }
    // The pause is written to the database, whose "CPSP" mail then brings the icons and the speed
    // menu into line through vFollowPlaybackMode.
    if (s_eSRViewState == SR_VIEW_PLAYBACK)
        H_DATABASE_bUpdateValueU32(KEY_CPSP, PLAYBACK_PAUSED, P_NORMAL);
    // The display is frozen before the dump, so no new frame gets into the copy, and
    // s_pFrozenBitmap is set only after the dump, so that whoever sees it set finds a finished
    // picture.
    T_UI_UPCALLS_vToggleDisplayUpdateFreeze(TRUE);
    H_DISPLAY_vScreenDump(reinterpret_cast<SCREEN_BUFFER*>(pFrozen->pBuffer));
    s_pFrozenBitmap = pFrozen;
    if (s_pFrozenTimer == nullptr)
        s_pFrozenTimer = L_TIMER_Allocate();
    // Each period signals semaphore 80, which vOnThrottle turns into a redraw while the copy is
    // set. Without a timer the snapshot is still taken, but the frozen screen gets no periodic
    // redraw.
    if (s_pFrozenTimer != nullptr)
        L_TIMER_Start(s_pFrozenTimer, SNAPSHOT_REDRAW_TICKS, SNAPSHOT_REDRAW_TICKS, SEMA_TIMER_VIEW_UPDATE);
    // Must come before the send. The save-complete call sets the flag back to TRUE and may come as
    // soon as the mail is out; clearing it afterwards could wipe that out and refuse every later
    // snapshot.
    s_bOkToCapture = FALSE;
    vGoodClick();
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = CMD_ID_SCREEN_DUMP;
    pMail->pBitmap = pFrozen;
    if (L_MBOX_Send(mboxCard, &pMail->header.msghdr, CARD_MAIL_PRIORITY, 0) != 0) {
        // No release will come for a mail that never arrived.
        H_MEMORY_vFree(pMail);
        t_view::vCaptureRelease();
        s_bOkToCapture = TRUE;
    }
}

// ---- Messages ----

void vRequestFrame(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// The caller makes sure the timer exists. Setting the count to 0 gives the new message its full
// first phase, whatever was left of the previous cycle.
void vStartBlinkTimer(void)
{
    s_u32PhaseCount = 0;
    L_TIMER_Start(s_pSimMessageTimer, BLINK_TICKS, BLINK_TICKS, SEMA_TIMER_SIM_MSG);
}

// Takes down whichever message is up, caption or recording notice, since both use the same timer
// and the same layer. The two flags that choose the recording's text are left to the callers.
void vStopMessage(void)
{
    if (s_pSimMessageTimer != nullptr)
        L_TIMER_Stop(s_pSimMessageTimer);
    U_VIEW_bUnRegisterLayer(SIMULATION_MESSAGE_LAYER);
    s_bDisplaySimMessage = FALSE;
    vRequestFrame();
}

// If no timer can be had the caption is still registered and shown; it then stays up steadily,
// because nothing drives vCaptureBlinkStep.
void vStartSimMessage(void)
{
    if (s_pSimMessageTimer == nullptr)
        s_pSimMessageTimer = L_TIMER_Allocate();
    if (s_pSimMessageTimer != nullptr)
        vStartBlinkTimer();
    U_VIEW_bRegisterLayer(T_UI_UPCALLS_pfnDrawSimMessage(), SIMULATION_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    s_bDisplaySimMessage = TRUE;
    vRequestFrame();
}

void vStartRecordingMessage(void)
{
    // The recording notice takes over the layer id of the simulation caption. An existing timer
    // tells that a message may have been up before, so that one is unregistered before the other
    // draw function is registered under the same id.
    if (s_pSimMessageTimer != nullptr)
        vStopMessage();
    else
        s_pSimMessageTimer = L_TIMER_Allocate();
    if (s_pSimMessageTimer != nullptr)
        vStartBlinkTimer();
    U_VIEW_bRegisterLayer(T_UI_UPCALLS_pfnDrawRecordingMessage(), SIMULATION_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE,
                          nullptr, nullptr, nullptr);
    s_bDisplaySimMessage = TRUE;
    vRequestFrame();
}

// Both recordings stopped: back to the caption where it belongs.
void vRecordingsStopped(void)
{
    // s_state is kept up to date during recordings too, so the caption comes back according to the
    // latest state and not the one from before the recording.
    vStopMessage();
    if (bMessageState(s_state) && s_bSimPlaybackMsgEnabled)
        vStartSimMessage();
}

// Works on the step between two states. Simulation to playback stays among the message states, so
// the caption and its blink phase go on untouched; only entering or leaving the group starts or
// stops it. The state is stored even while messages are switched off, as later decisions rest on
// it.
void vFollowState(U32 u32State)
{
    const bool bWasMessage = bMessageState(s_state);
    s_state = u32State;
    if (!s_bSimPlaybackMsgEnabled)
        return;
    if (bWasMessage && !bMessageState(u32State))
        vStopMessage();
    else if (!bWasMessage && bMessageState(u32State))
        vStartSimMessage();
}

// The notice of the one recording that runs. The other's notice is put
// down with it: a notice left over from a recording that has ended would
// otherwise name that recording until the next blink.
void vShowOnlyNotice(bool bSonar)
{
    s_bShowSonarRecMsg = bSonar ? TRUE : FALSE;
    s_bShowRumbrelRecMsg = bSonar ? FALSE : TRUE;
}

// Follows "CSRE". The message is started only if no recording of either kind was running. If a
// track recording already runs, its notice is left alone and only the flag at the end is set; with
// both flags set vCaptureBlinkStep then alternates the two notices.
void vFollowSonarRecording(BOOLEAN bOn)
{
    if (!bOn) {
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
        s_bSonarRecordDispInProgress = FALSE;
        // The layer is taken down only with the last recording. If the track recording goes on,
        // the blinking continues and just the text changes.
        if (!s_bRumbrelRecordDispInProgress)
            vRecordingsStopped();
        else
            vShowOnlyNotice(false);
        return;
    }
    if (s_bSonarRecordDispInProgress) {
        if (!s_bRumbrelRecordDispInProgress)
            vShowOnlyNotice(true);
    } else if (!s_bRumbrelRecordDispInProgress) {
        vStartRecordingMessage();
        vShowOnlyNotice(true);
    }
    s_bSonarRecordDispInProgress = TRUE;
}

// The counterpart for "IPRA", where only the value 1 means recording and every other value means
// it has ended. Unlike the sonar recording it does not touch the review state.
void vFollowTrackRecording(U32 u32Value)
{
    if (u32Value != 1) {
        s_bRumbrelRecordDispInProgress = FALSE;
        if (!s_bSonarRecordDispInProgress)
            vRecordingsStopped();
        else
            vShowOnlyNotice(true);
        return;
    }
    if (s_bSonarRecordDispInProgress) {
        // the running notice now alternates
    } else if (s_bRumbrelRecordDispInProgress) {
        vShowOnlyNotice(false);
    } else {
        vStartRecordingMessage();
        vShowOnlyNotice(false);
    }
    s_bRumbrelRecordDispInProgress = TRUE;
}

// ---- Review ----

void vEmpty(THUMBNAIL_HEADER_TYPE* pRecord)
{
    // The snapshot and recording pointers are kept, because the buffers set in vCaptureStart
    // belong to the record for good and a later vFill and load use them again.
    pRecord->eType = THUMBNAIL_NONE;
    pRecord->sName[0] = '\0';
    pRecord->bWrongSizeThumbnail = FALSE;
}

// Fills the record by one of the card task's finds, starting from place
// *pu32Position.
void vFill(THUMBNAIL_HEADER_TYPE* pRecord, THUMBNAIL_TYPE (*pfnFind)(char*, U32*), U32* pu32Position)
{
    // The find moves *pu32Position on to the entry it found, so calling this repeatedly with one
    // variable walks through the list. The name goes through a zeroed local buffer.
    char acName[THUMBNAIL_NAME_BYTES] = {};
    const THUMBNAIL_TYPE eType = pfnFind(acName, pu32Position);
    pRecord->eType = eType;
    if (eType == THUMBNAIL_NONE) {
        pRecord->sName[0] = '\0';
        return;
    }
    // Ends the name whatever the find wrote, so the string functions used on sName later stop
    // inside it.
    acName[THUMBNAIL_NAME_BYTES - 1] = '\0';
    memcpy(pRecord->sName, acName, THUMBNAIL_NAME_BYTES);
}

// The type the find would give, changing nothing.
THUMBNAIL_TYPE ePeek(THUMBNAIL_TYPE (*pfnFind)(char*, U32*), U32 u32Position)
{
    // The position is a by-value copy, so the find advances that copy and the caller's place in
    // the list stays.
    char acName[THUMBNAIL_NAME_BYTES] = {};
    return pfnFind(acName, &u32Position);
}

// The full-screen image steps to the snapshot the search finds from the
// top position; at the end of the list the search starts again from
// u32WrapStart (the other end).
void vStepFullImage(THUMBNAIL_TYPE (*pfnFind)(char*, U32*), U32 u32WrapStart)
{
    // Works on local copies of position and name until an image is found, so a search without
    // result leaves the current image as it is. Going back from the first of five entries, the
    // first search finds nothing; the second starts at 6, one past the end, and can return entry
    // 5. Going forward the second start is 0.
    THUMBNAIL_SCROLL_INFO& scroll = s_ScreenCaptureScrollInfo;
    U32 u32Position = scroll.u32TopThumbNailPosition;
    char acName[THUMBNAIL_NAME_BYTES] = {};
    THUMBNAIL_TYPE eType = pfnFind(acName, &u32Position);
    if (eType == THUMBNAIL_NONE) {
        u32Position = u32WrapStart;
        eType = pfnFind(acName, &u32Position);
    }
    if (eType == THUMBNAIL_NONE)
        return;
    acName[THUMBNAIL_NAME_BYTES - 1] = '\0';
    memcpy(s_psCurrentThumbnail->sName, acName, THUMBNAIL_NAME_BYTES);
    s_psCurrentThumbnail->eType = eType;
    scroll.u32TopThumbNailPosition = u32Position;
    T_UI_UPCALLS_vLoadImageThumbnails();
    s_eNextThumbNailImage = ePeek(T_UI_UPCALLS_eFindNextThumbNailImage, u32Position);
    T_UI_UPCALLS_vLoadFullViewImage();
}

// The name up to its first "." with the extension given, in a string the
// receiver frees; null when the heap has none.
char* pcWithExtension(const char* pcName, const char* pcExtension)
{
    // For "A12.BMP" and "PNG" the base is the 3 bytes "A12", so 3 + 1 + 3 + 1 = 8 bytes are
    // allocated for "A12.PNG" and its end. A name without a dot keeps its whole length and gets
    // the extension added.
    size_t nBase = strnlen(pcName, THUMBNAIL_NAME_BYTES - 1);
    if (const char* pDot = static_cast<const char*>(memchr(pcName, '.', nBase)))
        nBase = (size_t)(pDot - pcName);
    const size_t nBytes = nBase + 1 + strlen(pcExtension) + 1;
    char* pc = static_cast<char*>(H_MEMORY_pvMallocNoWait(nBytes));
    if (pc == nullptr)
        return nullptr;
    memcpy(pc, pcName, nBase);
    pc[nBase] = '.';
    strcpy(pc + nBase + 1, pcExtension);
    return pc;
}

void vNorth(void)
{
    // The scroll state is set and a frame composed on the spot, before the finds and load requests
    // below. This calls the composer directly, so it must run in the view task.
    s_ScreenCaptureScrollInfo.eScrollState = THUMBNAIL_SCROLL_STATE_UP;
    T_VIEW_vHandleRefreshDisplay();
    THUMBNAIL_SCROLL_INFO& scroll = s_ScreenCaptureScrollInfo;
    if (s_eSRViewState == SR_VIEW_THUMBNAILS && s_ePreviousThumbNail != THUMBNAIL_NONE) {
        vGoodClick();
        // With entries 4, 5 and 6 shown, the list moves to 3, 4 and 5. The record of 6 has left
        // the screen and is reused for 3, so one load is enough.
        THUMBNAIL_HEADER_TYPE* pOldTop = s_psCurrentThumbnail;
        THUMBNAIL_HEADER_TYPE* pOldMiddle = s_psNextThumbnail;
        THUMBNAIL_HEADER_TYPE* pOldBottom = s_psNextNextThumbnail;
        s_psCurrentThumbnail = pOldBottom;
        s_psNextThumbnail = pOldTop;
        s_psNextNextThumbnail = pOldMiddle;
        // Bottom takes the middle's place before middle takes the top's; in the other order both
        // would end on the same entry. The top position is left at 4 for the find, which searches
        // back from there and sets it to 3.
        scroll.u32BottomThumbNailPosition = scroll.u32MiddleThumbNailPosition;
        scroll.u32MiddleThumbNailPosition = scroll.u32TopThumbNailPosition;
        vFill(s_psCurrentThumbnail, T_UI_UPCALLS_eFindPreviousThumbNail, &scroll.u32TopThumbNailPosition);
        T_UI_UPCALLS_vRequestThumbnailLoad(s_psCurrentThumbnail);
        // Looked up now so that the next NORTH knows whether there is anything above without
        // searching again.
        s_ePreviousThumbNail = ePeek(T_UI_UPCALLS_eFindPreviousThumbNail, scroll.u32TopThumbNailPosition);
        T_UI_UPCALLS_vUpdateSnapshotMenu();
        return;
    }
    // Nothing lies above the first entry, so the list wraps: the last entry goes to the top place
    // and, as none follows it, the other two are emptied.
    if (s_eSRViewState == SR_VIEW_THUMBNAILS && scroll.u32TopThumbNailPosition == 1) {
        vGoodClick();
        vEmpty(s_psNextThumbnail);
        vEmpty(s_psNextNextThumbnail);
        vFill(s_psCurrentThumbnail, T_UI_UPCALLS_eFindLastThumbNail, &scroll.u32TopThumbNailPosition);
        T_UI_UPCALLS_vRequestThumbnailLoad(s_psCurrentThumbnail);
        s_ePreviousThumbNail = ePeek(T_UI_UPCALLS_eFindPreviousThumbNail, scroll.u32TopThumbNailPosition);
        T_UI_UPCALLS_vUpdateSnapshotMenu();
        return;
    }
    // With no other snapshot on either side there is nothing to step to, and the key falls through
    // to the bad click.
    if (s_eSRViewState == SR_VIEW_FULLIMAGE &&
        (s_ePreviousThumbNailImage != THUMBNAIL_NONE || s_eNextThumbNailImage != THUMBNAIL_NONE)) {
        vGoodClick();
        vStepFullImage(T_UI_UPCALLS_eFindPreviousThumbNailImage, T_UI_UPCALLS_u32ThumbNailsInList() + 1);
        return;
    }
    vBadClick();
}

void vSouth(void)
{
    s_ScreenCaptureScrollInfo.eScrollState = THUMBNAIL_SCROLL_STATE_DOWN;
    T_VIEW_vHandleRefreshDisplay();
    THUMBNAIL_SCROLL_INFO& scroll = s_ScreenCaptureScrollInfo;
    if (s_eSRViewState == SR_VIEW_THUMBNAILS && s_psNextThumbnail->eType != THUMBNAIL_NONE) {
        vGoodClick();
        THUMBNAIL_HEADER_TYPE* pOldTop = s_psCurrentThumbnail;
        THUMBNAIL_HEADER_TYPE* pOldMiddle = s_psNextThumbnail;
        THUMBNAIL_HEADER_TYPE* pOldBottom = s_psNextNextThumbnail;
        // The mirror of vNorth: with 4, 5 and 6 shown, the list moves to 5, 6 and 7, and the
        // record of 4 is reused for the new bottom entry.
        s_psCurrentThumbnail = pOldMiddle;
        s_psNextThumbnail = pOldBottom;
        s_psNextNextThumbnail = pOldTop;
        // The entry that just left at the top is the one before the new top, so no search is
        // needed here.
        s_ePreviousThumbNail = pOldTop->eType;
        scroll.u32TopThumbNailPosition = scroll.u32MiddleThumbNailPosition;
        scroll.u32MiddleThumbNailPosition = scroll.u32BottomThumbNailPosition;
        // If the new middle place is already empty the list ended there, and the bottom is emptied
        // without a search. From 4 and 5 in a list of five, SOUTH leaves 5 alone.
        if (s_psNextThumbnail->eType == THUMBNAIL_NONE) {
            vEmpty(s_psNextNextThumbnail);
        } else {
            vFill(s_psNextNextThumbnail, T_UI_UPCALLS_eFindNextThumbNail, &scroll.u32BottomThumbNailPosition);
            T_UI_UPCALLS_vRequestThumbnailLoad(s_psNextNextThumbnail);
        }
        T_UI_UPCALLS_vUpdateSnapshotMenu();
        return;
    }
    // The last entry is on top. Raising the flag makes the next T_VIEW_vSearchThumbnails fill the
    // places from the start of the list; until then all three are empty.
    if (s_eSRViewState == SR_VIEW_THUMBNAILS && scroll.u32TopThumbNailPosition == T_UI_UPCALLS_u32ThumbNailsInList()) {
        vGoodClick();
        s_bInitialThumbNailSearch = TRUE;
        vEmpty(s_psCurrentThumbnail);
        vEmpty(s_psNextThumbnail);
        vEmpty(s_psNextNextThumbnail);
        return;
    }
    if (s_eSRViewState == SR_VIEW_FULLIMAGE &&
        (s_ePreviousThumbNailImage != THUMBNAIL_NONE || s_eNextThumbNailImage != THUMBNAIL_NONE)) {
        vGoodClick();
        vStepFullImage(T_UI_UPCALLS_eFindNextThumbNailImage, 0);
        return;
    }
    vBadClick();
}

void vOpenFullImage(void)
{
    // Held out of s_pFileImage while the request is made, so that the
    // view-key task cannot give it back in between; once it is back, a
    // release moves the request id on and the load is skipped.
    BITMAP* pImage = s_pFileImage.exchange(nullptr);
    // An image page that is still held is used again. Otherwise a display page is paired with a
    // header, and if the header cannot be had the page goes straight back.
    if (pImage == nullptr) {
        U32* pu32Page = H_DISPLAY_pu32GetDisplayBuffer();
        if (pu32Page == nullptr) {
            vBadClick();
            return;
        }
        pImage = G_BUFFERS_pCreateFullScreenBitmapHeader();
        if (pImage == nullptr) {
            H_DISPLAY_vFreeDisplayBuffer(pu32Page);
            vBadClick();
            return;
        }
        pImage->pBuffer = pu32Page;
    }
    const U32 u32Top = s_ScreenCaptureScrollInfo.u32TopThumbNailPosition;
    // Remembered for NORTH and SOUTH, which step through full images only if at least one of these
    // found a neighbour.
    s_ePreviousThumbNailImage = ePeek(T_UI_UPCALLS_eFindPreviousThumbNailImage, u32Top);
    s_eNextThumbNailImage = ePeek(T_UI_UPCALLS_eFindNextThumbNailImage, u32Top);
    char* pcName = pcWithExtension(s_psCurrentThumbnail->sName, "PNG");
    auto* pMail = static_cast<MSG_LOAD_BMP*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_LOAD_BMP)));
    MBOX mboxCard = 0;
    const bool bSend = pcName != nullptr && pMail != nullptr && bFetchCardMailbox(&mboxCard);
    if (bSend) {
        memset(static_cast<void*>(pMail), 0, sizeof *pMail);
        pMail->header.Cmd = CMD_ID_LOAD_BMP;
        pMail->pBitmap = pImage;
        pMail->pcName = pcName;
        // fetch_add gives the old value, so adding 1 makes this mail carry exactly the number now
        // in the counter: from 7 the counter goes to 8 and the mail says 8. Any later request or
        // release moves the counter on, and the two no longer match.
        pMail->u32RequestId = s_u32LatestRequestID.fetch_add(1) + 1;
        pMail->pu32LatestRequestId = &s_u32LatestRequestID;
    }
    s_pFileImage = pImage;
    if (bSend && L_MBOX_Send(mboxCard, &pMail->header.msghdr, CARD_MAIL_PRIORITY, 0) == 0) {
        // A mail that was accepted belongs to the card task together with its name string.
        // Clearing both pointers keeps the clean-up below from freeing them; on any failure they
        // are still set and are freed here.
        pcName = nullptr;
        pMail = nullptr;
    }
    if (pcName != nullptr)
        H_MEMORY_vFree(pcName);
    if (pMail != nullptr)
        H_MEMORY_vFree(pMail);
    T_VIEW_vSetSRViewState(SR_VIEW_FULLIMAGE);
    vGoodClick();
}

// Opens the entry in the top place: a snapshot as a full image, a recording as playback of the
// ".SON" file of the same base name. During playback the key goes on to the playback control,
// whose result picks the click.
void vEast(void)
{
    if (s_eSRViewState == SR_VIEW_THUMBNAILS) {
        s_ScreenCaptureScrollInfo.eScrollState = THUMBNAIL_SCROLL_STATE_RIGHT;
        T_VIEW_vHandleRefreshDisplay();
        switch (s_psCurrentThumbnail->eType) {
        case THUMBNAIL_IMAGE_TYPE:
            if (s_psCurrentThumbnail->bWrongSizeThumbnail)
                vBadClick();
            else
                vOpenFullImage();
            return;
        case THUMBNAIL_RECORDING_TYPE: {
            char* pcName = pcWithExtension(s_psCurrentThumbnail->sName, "SON");
            if (pcName != nullptr && T_UI_UPCALLS_bOpenPlaybackFile(TRUE, pcName)) {
                T_VIEW_vSetSRViewState(SR_VIEW_PLAYBACK);
                vGoodClick();
            } else {
                vBadClick();
            }
            // The string is only lent to the open call, so it is freed here whether or not
            // playback started.
            if (pcName != nullptr)
                H_MEMORY_vFree(pcName);
            return;
        }
        default:
            vBadClick();
            return;
        }
    }
    if (s_eSRViewState == SR_VIEW_PLAYBACK) {
        T_UI_UPCALLS_bUpdatePlaybackMode(CURSOR_EAST) ? vGoodClick() : vBadClick();
        return;
    }
    vBadClick();
}

void vWest(void)
{
    if (s_eSRViewState == SR_VIEW_FULLIMAGE) {
        // The frame is composed while the image is still held, and only then is the page given
        // back. If another task has already taken the image, both steps are skipped and just the
        // state changes.
        if (s_pFileImage.load() != nullptr) {
            s_ScreenCaptureScrollInfo.eScrollState = THUMBNAIL_SCROLL_STATE_LEFT;
            T_VIEW_vHandleRefreshDisplay();
            T_VIEW_vReleaseReviewImage();
        }
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
        vGoodClick();
        return;
    }
    if (s_eSRViewState == SR_VIEW_PLAYBACK) {
        T_UI_UPCALLS_bUpdatePlaybackMode(CURSOR_WEST) ? vGoodClick() : vBadClick();
        return;
    }
    vBadClick();
}

void vCursor(CURSOR_POSITION cursor)
{
    switch (cursor) {
    case CURSOR_NORTH:
        vNorth();
        break;
    case CURSOR_SOUTH:
        vSouth();
        break;
    case CURSOR_EAST:
        vEast();
        break;
    case CURSOR_WEST:
        vWest();
        break;
    default:
        break;
    }
}

void vFollowPlaybackMode(U32 u32Mode)
{
    T_UI_UPCALLS_vUpdateProgressIcons(u32Mode);
    // Modes 1 and 15 choose menu 1, modes 11 and 16 menu 2, mode 12 menu 3, and the rest up to 16
    // menu 0. A mode outside 1 to 16 keeps the previous choice.
    if (u32Mode >= 1 && u32Mode <= 16) {
        U32 u32Menu = 0;
        if (u32Mode == PLAYBACK_BEGIN || u32Mode == PLAYBACK_PAUSED_BEGIN)
            u32Menu = 1;
        else if (u32Mode == PLAYBACK_END || u32Mode == PLAYBACK_PAUSED_END)
            u32Menu = 2;
        else if (u32Mode == PLAYBACK_END_FILL)
            u32Menu = 3;
        s_u32PlaybackSpeedMenu = u32Menu;
    }
    T_UI_UPCALLS_vUpdatePlaybackSpeedState(TRUE, FALSE);
    T_UI_UPCALLS_vUpdateSnapshotMenu();
}

// The slot digit of a played file's name "...R<slot>...": the card task's
// names carry the slot after the path's "mmc".
int nPlaybackSlot(void)
{
    // A name containing "mmc1" gives 1. Without "mmc", or with another character after it, the
    // result is -1, which equals no slot number, so vFollowCard does not end playback for it.
    const char* pc = strstr(s_psCurrentThumbnail->sName, "mmc");
    if (pc != nullptr && (pc[3] == '0' || pc[3] == '1'))
        return pc[3] - '0';
    return -1;
}

// Called with slot 0 for "CSD0" and slot 1 for "CSD1". Inserting or removing a card makes the
// thumbnail list stale, so both ask for a new search; a removal also ends recording or playback,
// but only if that was using this very slot.
void vFollowCard(U8 u8Slot, BOOLEAN bPresent)
{
    s_bInitialThumbNailSearch = TRUE;
    if (bPresent)
        return;
    const bool bRecordingThere = s_eSRViewState == SR_VIEW_RECORDING && s_u8DeviceNumber == u8Slot;
    const bool bPlayingThere = s_eSRViewState == SR_VIEW_PLAYBACK && nPlaybackSlot() == (int)u8Slot;
    if (bRecordingThere || bPlayingThere)
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
}

} // namespace

// ---- The view task's share ----

namespace t_view {

// Must run before the first mail is handled: until then the records have no buffers to load into.
// The defaults are written before the registrations, and the records are cleared before their
// pointers are set.
void vCaptureStart(void)
{
    for (int i = 0; i < 3; ++i) {
        s_aRecords[i] = {};
        s_aRecords[i].snapshot = &s_aSnapshotData[i];
        s_aRecords[i].recording = &s_aRecordingData[i];
    }
    s_psCurrentThumbnail = &s_aRecords[0];
    s_psNextThumbnail = &s_aRecords[1];
    s_psNextNextThumbnail = &s_aRecords[2];
    H_DATABASE_bUpdateValueBoolean(KEY_CSRE, FALSE, P_DEFAULT_SETTING);
    H_DATABASE_bUpdateValueU32(KEY_CPSP, PLAYBACK_STOP, P_DEFAULT_SETTING);
    H_DATABASE_bUpdateValueU32(KEY_CPSM, CPSM_DEFAULT, P_DEFAULT_SETTING);
    for (FOURCHARID key : {KEY_CSRE, KEY_CPSP, KEY_CPSM, KEY_IPRA, KEY_CSD0, KEY_CSD1})
        H_DATABASE_bRegisterForDataWithConditions(key, VIEW_MAILBOX, TRUE, FALSE, FALSE);
    T_UI_UPCALLS_vUpdateProgressIcons(PLAYBACK_STOP);
}

// bFirst is true for the first run mail only. The part under it sets up the message system once;
// everything after it is repeated with each further run mail.
void vCaptureRunSystem(bool bFirst)
{
    if (bFirst) {
        BOOLEAN bSuperUser = FALSE;
        BOOLEAN bValid = FALSE;
        // The switch for the messages exists only for a super user. Otherwise they are on, and
        // neither the menu nor the "SMSG" registration is made.
        if (H_DATABASE_bFetchBoolean(KEY_SMSU, &bSuperUser, &bValid, nullptr) && bValid && bSuperUser) {
            BOOLEAN bEnabled = TRUE;
            // A valid stored choice is kept; only when there is none is the entry created,
            // switched on.
            if (H_DATABASE_bFetchBoolean(KEY_SMSG, &bEnabled, &bValid, nullptr) && bValid) {
                s_bSimPlaybackMsgEnabled = bEnabled ? TRUE : FALSE;
            } else {
                H_DATABASE_bUpdateEverythingU32(KEY_SMSG, TRUE, P_NORMAL, D_UNKNOWN, &s_apcSimPlaybackMessages,
                                                DB_TIMEOUT_NEVER);
                s_bSimPlaybackMsgEnabled = TRUE;
            }
            static const TEXT_TABLE* const choices[] = {&Off_Text, &On_Text};
            static const U32 values[] = {0, 1};
            U_MENU_bRegisterMainSelectorMenu(&Sim_Playback_Messages, T_MENU_pSetupTabName, MENU_SIM_MSG_MODE,
                                             KEY_SMSG, 2, choices, values, M_BASIC);
            H_DATABASE_bRegisterForDataWithConditions(KEY_SMSG, VIEW_MAILBOX, TRUE, FALSE, FALSE);
        } else {
            s_bSimPlaybackMsgEnabled = TRUE;
        }
        H_DATABASE_bRegisterForDataWithConditions(KEY_CCST, VIEW_MAILBOX, TRUE, FALSE, FALSE);
        U32 u32State = 0;
        BOOLEAN bValid2 = FALSE;
        // The current state is read as well as registered for, so a caption that is due starts at
        // once. A mail repeating the same state then crosses no border in vFollowState and does
        // not start it twice.
        if (H_DATABASE_bFetchU32(KEY_CCST, &u32State, &bValid2, nullptr) && bValid2) {
            s_state = u32State;
            if (bMessageState(s_state) && s_bSimPlaybackMsgEnabled)
                vStartSimMessage();
        }
    }
    H_DATABASE_bUpdateEverythingU32(KEY_SCSC, 0, P_DEFAULT_SETTING, D_UNKNOWN, &s_apcScreenSnapshot,
                                    DB_TIMEOUT_NEVER);
    H_DATABASE_bRegisterForDataWithConditions(KEY_SCSC, VIEW_MAILBOX, TRUE, FALSE, FALSE);
    // Follows what the database holds after the default was written, which need not be the 0 from
    // the line above.
    vSetMarkRegistration(u32Fetch(KEY_SCSC, 0));
    H_DATABASE_bUpdateEverythingU32(KEY_SVCR, TRUE, P_DEFAULT_SETTING, D_UNKNOWN, &s_apcReviewView,
                                    DB_TIMEOUT_NEVER);
    U_VIEW_bRegisterLayer(T_UI_UPCALLS_pfnDrawCaptureReviewView(), CAPTURE_REVIEW_VIEW_PRIORITY, USED_BY_NONE, 0,
                          KEY_SVCR, TRUE, nullptr, nullptr, nullptr);
    if (const TEXT_TABLE* const pAccessoriesTab = T_UI_UPCALLS_pAccessoriesTab()) {
        static const TEXT_TABLE* const choices[] = {&Off_Text, &On_Text};
        static const U32 values[] = {0, SCSC_ON};
        U_MENU_bRegisterMainSelectorMenu(&Screen_Snapshot, pAccessoriesTab, MENU_SCREEN_CAPTURE, KEY_SCSC, 2, choices,
                                         values, M_BASIC);
    }
    U_MENU_bRegisterExpressMenu(CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    T_UI_UPCALLS_vUpdateSnapshotMenu();
}

void vCaptureFactoryReset(void)
{
    // Gives up the MARK key at once. vFactoryReset has also written 0 to "SCSC"; when that change
    // arrives as a mail the registration is already gone and nothing more happens.
    vSetMarkRegistration(0);
    T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
}

// True means the key belongs to this part and is dealt with. On false vHandleNewData offers the
// key to vFollowLayerKey, so a case added here hides that key from the layers.
bool bCaptureNewData(FOURCHARID key, const DB_DATA_TYPE& dbValue)
{
    const U32 u32Value = dbValue.u32Val;
    switch (key) {
    case KEY_SCSC:
        vSetMarkRegistration(u32Value);
        return true;
    case KEY_SMSG:
        s_bSimPlaybackMsgEnabled = u32Value != 0 ? TRUE : FALSE;
        // Outside the message states the new setting is only stored; vFollowState looks at it when
        // such a state begins.
        if (bMessageState(s_state)) {
            if (s_bSimPlaybackMsgEnabled)
                vStartSimMessage();
            else
                vStopMessage();
        }
        return true;
    case KEY_CCST:
        vFollowState(u32Value);
        return true;
    case KEY_CSRE:
        vFollowSonarRecording(u32Value != 0 ? TRUE : FALSE);
        return true;
    case KEY_IPRA:
        vFollowTrackRecording(u32Value);
        return true;
    case KEY_CPSP:
        vFollowPlaybackMode(u32Value);
        return true;
    case KEY_CPSM:
        T_UI_UPCALLS_vUpdatePlaybackSpeedState(FALSE, TRUE);
        return true;
    case KEY_CSD0:
        vFollowCard(0, u32Value != 0 ? TRUE : FALSE);
        return true;
    case KEY_CSD1:
        vFollowCard(1, u32Value != 0 ? TRUE : FALSE);
        return true;
    default:
        return false;
    }
}

void vCaptureViewChanged(LAYER_ID view)
{
    // The cursor keys are held only while the review view is the current one. The flag keeps a
    // repeated view mail from registering twice, and it stays false after a refused registration,
    // so the next view mail tries again.
    if (view == CAPTURE_REVIEW_VIEW_PRIORITY && !s_bCursorRegistered) {
        s_bCursorRegistered =
            U_KEYBOARD_bRegisterKeys(VIEW_MAILBOX, KEY_CURSOR, KEY_DOWN, TRUE, FALSE, CURSOR_4, REGISTER_VIEW) != FALSE;
    } else if (view != CAPTURE_REVIEW_VIEW_PRIORITY && s_bCursorRegistered) {
        U_KEYBOARD_bUnregisterKeys(VIEW_MAILBOX, KEY_CURSOR);
        s_bCursorRegistered = false;
    }
    if (s_eSRViewState == SR_VIEW_FULLIMAGE)
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
}

void vCaptureKey(const MSG_KEY_CHANGE* pKey)
{
    if (pKey->key == KEY_MARK || pKey->key == KEY_SOFT_KEY_1)
        vTakeSnapshot(pKey->key);
    else if (pKey->key == KEY_CURSOR)
        vCursor(pKey->cursor);
    else
        vBadClick();
    // Asked for after every key, refused ones included, since the handlers may have changed the
    // list or the state.
    vRequestFrame();
}

void vCapturePingStart(const MSG_PING_START* pMsg)
{
    // The start time is kept for every ping start; card sizes, slot and file name only while the
    // review state is recording, so that state must be set before the mail is handled.
    s_u32RecordStartDateTime = pMsg->u32StartDateTime;
    if (s_eSRViewState != SR_VIEW_RECORDING)
        return;
    s_u32AvailCardSizeKB = pMsg->u32AvailableKB;
    s_u32TotalCardSizeKB = pMsg->u32CardSizeKB;
    s_u8DeviceNumber = pMsg->u8DeviceNumber;
    const size_t nRoot = strnlen(pMsg->acRootName, RECORD_ROOT_NAME_BYTES - 1);
    // The 5 bytes held back are for ".SON" and its ending zero, which the second memcpy brings
    // along. A root name that is too long is cut, and the extension always fits.
    const size_t nCopy = nRoot < RECORD_FILENAME_BYTES - 5 ? nRoot : RECORD_FILENAME_BYTES - 5;
    memcpy(s_sRecordFilename, pMsg->acRootName, nCopy);
    memcpy(s_sRecordFilename + nCopy, ".SON", 5);
}

// Runs once per timer period. A caption just started has count 0: steps 1 and 2 leave it up, step
// 3 hides it and restarts the count, and the 8th step after that shows it again. The lengths are
// chosen anew each step, so a recording that begins or ends takes effect within the running phase.
void vCaptureBlinkStep(void)
{
    const bool bRecording = s_bSonarRecordDispInProgress || s_bRumbrelRecordDispInProgress;
    const U32 u32Shown = bRecording ? RECORDING_SHOWN_S : SIM_SHOWN_S;
    const U32 u32Hidden = bRecording ? RECORDING_HIDDEN_S : SIM_HIDDEN_S;
    ++s_u32PhaseCount;
    ++s_u32BlinkSteps;
    if (s_bDisplaySimMessage) {
        if (s_u32PhaseCount < u32Shown)
            return;
        s_u32PhaseCount = 0;
        s_bDisplaySimMessage = FALSE;
        vRequestFrame();
        return;
    }
    if (s_u32PhaseCount < u32Hidden)
        return;
    s_u32PhaseCount = 0;
    if (s_bSonarRecordDispInProgress && s_bRumbrelRecordDispInProgress) {
        // With both recordings running, each new appearance names the one not named last. Deriving
        // both flags from a single value leaves exactly one of them set, even if neither was set
        // before.
        const BOOLEAN bSonarNext = s_bShowRumbrelRecMsg;
        s_bShowSonarRecMsg = bSonarNext;
        s_bShowRumbrelRecMsg = bSonarNext ? FALSE : TRUE;
    } else if (s_bSonarRecordDispInProgress) {
        s_bShowSonarRecMsg = TRUE;
        s_bShowRumbrelRecMsg = FALSE;
    } else {
        // Reached with a track recording alone or with no recording. In the second case both flags
        // end up FALSE and the message is the plain caption.
        s_bShowSonarRecMsg = FALSE;
        s_bShowRumbrelRecMsg = s_bRumbrelRecordDispInProgress;
    }
    s_bDisplaySimMessage = TRUE;
    vRequestFrame();
}

U32 u32CaptureBlinkSteps(void) { return s_u32BlinkSteps; }

bool bCaptureFrozen(void) { return s_pFrozenBitmap != nullptr; }

// Builds a fresh page from the frozen copy and draws only the alarm and the two card message
// layers over it, so these stay visible while everything else stands still. If no page or header
// is free this redraw is dropped, and the next timer period tries again.
void vCaptureFrozenRedraw(void)
{
    BITMAP* pFrozen = s_pFrozenBitmap.load();
    if (pFrozen == nullptr)
        return;
    U32* pu32Page = H_DISPLAY_pu32GetDisplayBuffer();
    if (pu32Page == nullptr)
        return;
    BITMAP* pPage = G_BUFFERS_pCreateFullScreenBitmapHeader();
    if (pPage == nullptr) {
        H_DISPLAY_vFreeDisplayBuffer(pu32Page);
        return;
    }
    pPage->pBuffer = pu32Page;
    G_BMP_vCopyRegion(pFrozen, pPage, 0, 0, FRAME_WIDTH);
    for (const LAYER_ITEM* p = s_tView.pPlayerHeadPointer; p != nullptr; p = p->next) {
        if (p->layer != ALARM_LAYER && p->layer != MMC_MESSAGE_LAYER && p->layer != MMC_ORVANE_MESSAGE)
            continue;
        // Each layer's draw function finds its own user value in the shared window specification,
        // so it has to be set anew before every call.
        s_tView.tWindowSpec.u32User = p->user;
        p->pDrawFunction(pPage, &s_tView.tWindowSpec);
    }
    H_DISPLAY_vDisplayBitmap(pPage);
    // Only the header is freed; the pixel page has been handed to the display.
    G_BUFFERS_vFreeFullScreenBitmapHeader(pPage);
}

// Runs on semaphore 135 and also from vTakeSnapshot when the mail could not be sent. The exchange
// lets only the first call free the copy and unfreeze the display; a second one finds null.
// s_bOkToCapture is not touched, as saving may still be going on.
void vCaptureRelease(void)
{
    if (s_pFrozenTimer != nullptr)
        L_TIMER_Stop(s_pFrozenTimer);
    if (BITMAP* pFrozen = s_pFrozenBitmap.exchange(nullptr)) {
        G_BUFFERS_vFreeFullScreenBitmap(pFrozen);
        T_UI_UPCALLS_vToggleDisplayUpdateFreeze(FALSE);
    }
}

} // namespace t_view

// ---- Client calls ----

void T_VIEW_vSnapshotSaveComplete(void)
{
    // The type is stored before captures are allowed again, so it cannot overwrite that of a
    // snapshot started afterwards.
    s_eLatestThumbNailType = THUMBNAIL_IMAGE_TYPE;
    s_bOkToCapture = TRUE;
}

void T_VIEW_vRecordingSaveComplete(void)
{
    s_eLatestThumbNailType = THUMBNAIL_RECORDING_TYPE;
    s_bOkToCapture = TRUE;
}

void T_VIEW_vDeleteComplete(void) { s_bAllDeleted = TRUE; }

void T_VIEW_vDeleteAllComplete(void)
{
    s_bAllDeleted = TRUE;
    s_bInitialThumbNailSearch = TRUE;
}

// Setting the state it already has does nothing: no upcall, no menu update and no frame. Callers
// may therefore set a state without checking the present one.
void T_VIEW_vSetSRViewState(SR_VIEW_STATE eState)
{
    // The menu task (its actions) and this task (the playback mode) both
    // change the state: the change and the menus that follow it are made
    // under the menu task's lock, which nests for the menu task itself.
    L_MUTEX_LockWait(RES_MENU);
    const SR_VIEW_STATE eOld = s_eSRViewState;
    if (eState != eOld) {
        // What the change writes (recording, playback) happens before the
        // new state shows; the menus follow it.
        T_UI_UPCALLS_vSRViewStateChanging(eOld, eState);
        s_eSRViewState = eState;
        T_UI_UPCALLS_vUpdateSnapshotMenu();
        vRequestFrame();
    }
    L_MUTEX_Unlock(RES_MENU);
}

// Hands out the addresses of the live variables, not copies, so the holder reads and changes the
// view task's own state, without a lock. The initializer goes by position and must keep the order
// of the fields in T_VIEW_REVIEW.
T_VIEW_REVIEW T_VIEW_tReview(void)
{
    return T_VIEW_REVIEW{&s_psCurrentThumbnail,     &s_psNextThumbnail,       &s_psNextNextThumbnail,
                         &s_ScreenCaptureScrollInfo, &s_ePreviousThumbNail,   &s_ePreviousThumbNailImage,
                         &s_eNextThumbNailImage,    &s_bInitialThumbNailSearch, &s_eLatestThumbNailType,
                         &s_bAllDeleted,            &s_pFileImage,            &s_u32LatestRequestID,
                         &s_u32RecordStartDateTime, &s_u32AvailCardSizeKB,    &s_u32TotalCardSizeKB,
                         s_sRecordFilename};
}

SR_VIEW_STATE T_VIEW_eGetSRViewState(void) { return s_eSRViewState; }

// The caller becomes the owner of page and header and has to give back both, as
// T_VIEW_vReleaseReviewImage does. The request id moves only if there was an image, so a call that
// finds none does not cancel a request made for another page.
BITMAP* T_VIEW_pTakeReviewImage(void)
{
    BITMAP* pImage = s_pFileImage.exchange(nullptr);
    if (pImage != nullptr)
        s_u32LatestRequestID.fetch_add(1);
    return pImage;
}

void T_VIEW_vReleaseReviewImage(void)
{
    BITMAP* pImage = T_VIEW_pTakeReviewImage();
    if (pImage == nullptr)
        return;
    // The page goes first, because its address is known only through the header.
    H_DISPLAY_vFreeDisplayBuffer(pImage->pBuffer);
    G_BUFFERS_vFreeFullScreenBitmapHeader(pImage);
}

BOOLEAN T_VIEW_bDisplaySimMessage(void) { return s_bDisplaySimMessage; }
BOOLEAN T_VIEW_bShowSonarRecordingMessage(void) { return s_bShowSonarRecMsg; }
BOOLEAN T_VIEW_bShowTrackRecordingMessage(void) { return s_bShowRumbrelRecMsg; }
U32 T_VIEW_u32MessageSystemState(void) { return s_state; }

// Copies the display mode and the three string pointers, not the texts. If no layer has that id,
// *psCaptions stays unwritten.
BOOLEAN T_VIEW_bGetViewCaptions(LAYER_ID view, T_VIEW_CAPTIONS* psCaptions)
{
    if (psCaptions == nullptr)
        return FALSE;
    for (const LAYER_ITEM* p = s_tView.pPlayerHeadPointer; p != nullptr; p = p->next) {
        if (p->layer != view)
            continue;
        *psCaptions = T_VIEW_CAPTIONS{p->bCurrentDisplayMode, p->pPlaybackString, p->pSimString, p->pPOSString};
        return TRUE;
    }
    return FALSE;
}

BOOLEAN T_VIEW_bScreenFrozen(void) { return s_pFrozenBitmap != nullptr ? TRUE : FALSE; }
U32 T_VIEW_u32PlaybackSpeedMenu(void) { return s_u32PlaybackSpeedMenu; }

// 0 is the top place, 1 the middle one, and every other number gives the bottom one.
const THUMBNAIL_HEADER_TYPE* T_VIEW_psThumbnail(U32 u32Place)
{
    switch (u32Place) {
    case 0:
        return s_psCurrentThumbnail;
    case 1:
        return s_psNextThumbnail;
    default:
        return s_psNextNextThumbnail;
    }
}

const THUMBNAIL_SCROLL_INFO* T_VIEW_psScrollInfo(void) { return &s_ScreenCaptureScrollInfo; }

// Asks the card task to load a snapshot into the caller's bitmap, creating it if there is none.
// Once created it stays in *ppDestination even if a later step fails, so the caller owns it and
// can pass it in again. *ppSent is set only when the mail is on its way.
BOOLEAN T_VIEW_bRequestSnapshotImage(BITMAP** ppDestination, const char* pcName, SEMA sSema,
                                     MSG_LOAD_BMP** ppSent)
{
    if (ppDestination == nullptr || pcName == nullptr || ppSent == nullptr)
        return FALSE;
    *ppSent = nullptr;
    if (*ppDestination == nullptr) {
        U32* pu32Page = H_DISPLAY_pu32GetDisplayBuffer();
        if (pu32Page == nullptr)
            return FALSE;
        BITMAP* pImage = G_BUFFERS_pCreateFullScreenBitmapHeader();
        if (pImage == nullptr) {
            H_DISPLAY_vFreeDisplayBuffer(pu32Page);
            return FALSE;
        }
        pImage->pBuffer = pu32Page;
        *ppDestination = pImage;
    }
    // Painted in one colour first, so that until the load is done, or if it never is, a reused
    // page does not show the previous picture.
    G_BMP_vSet(*ppDestination, gCOLOR_pcolColorTable[COLOR_NO_IMAGE]);
    MBOX mboxCard = 0;
    if (!bFetchCardMailbox(&mboxCard))
        return FALSE;
    char* pcFile = pcWithExtension(pcName, "PNG");
    auto* pMail = static_cast<MSG_LOAD_BMP*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_LOAD_BMP)));
    if (pcFile == nullptr || pMail == nullptr) {
        if (pcFile != nullptr)
            H_MEMORY_vFree(pcFile);
        if (pMail != nullptr)
            H_MEMORY_vFree(pMail);
        return FALSE;
    }
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = CMD_ID_LOAD_BMP;
    pMail->pBitmap = *ppDestination;
    pMail->pcName = pcFile;
    // Takes its number from the same counter as vOpenFullImage, so the newest request of either
    // kind outdates the earlier ones. The counter has moved even if the send below fails.
    pMail->u32RequestId = s_u32LatestRequestID.fetch_add(1) + 1;
    pMail->pu32LatestRequestId = &s_u32LatestRequestID;
    if (L_MBOX_Send(mboxCard, &pMail->header.msghdr, CARD_MAIL_PRIORITY, sSema) != 0) {
        H_MEMORY_vFree(pcFile);
        H_MEMORY_vFree(pMail);
        return FALSE;
    }
    *ppSent = pMail;
    return TRUE;
}

// Does nothing unless a new search was asked for. The flag is cleared before the search, so a card
// change or a delete-all that comes during it raises the flag again and leads to another search.
void T_VIEW_vSearchThumbnails(void)
{
    if (!s_bInitialThumbNailSearch)
        return;
    s_bInitialThumbNailSearch = FALSE;
    THUMBNAIL_SCROLL_INFO& scroll = s_ScreenCaptureScrollInfo;
    THUMBNAIL_HEADER_TYPE* const apRecord[3] = {s_psCurrentThumbnail, s_psNextThumbnail, s_psNextNextThumbnail};
    U32* const apu32Position[3] = {&scroll.u32TopThumbNailPosition, &scroll.u32MiddleThumbNailPosition,
                                   &scroll.u32BottomThumbNailPosition};
    U32 u32Position = 0;
    scroll.nThumbNailsDisplayed = 0;
    for (int i = 0; i < 3; ++i) {
        // One position variable runs through all three finds, each going on where the last
        // stopped. With two entries in the list the places become 1, 2 and 0 and the count of
        // shown thumbnails 2; after the first miss the remaining places are emptied without
        // searching.
        vFill(apRecord[i], T_UI_UPCALLS_eFindNextThumbNail, &u32Position);
        *apu32Position[i] = apRecord[i]->eType != THUMBNAIL_NONE ? u32Position : 0;
        if (apRecord[i]->eType == THUMBNAIL_NONE) {
            for (int j = i + 1; j < 3; ++j) {
                vEmpty(apRecord[j]);
                *apu32Position[j] = 0;
            }
            break;
        }
        ++scroll.nThumbNailsDisplayed;
        T_UI_UPCALLS_vRequestThumbnailLoad(apRecord[i]);
    }
    // The search began at the start of the list, so nothing lies above the top entry. NORTH then
    // takes its wrap-around branch.
    s_ePreviousThumbNail = THUMBNAIL_NONE;
    T_UI_UPCALLS_vUpdateSnapshotMenu();
}
