// The capture review's controls: what each change of the screen state
// writes, the hot menus of each state, the playback mode "CPSP" and its
// menu twin "CPSM", the mode icons and the menu actions; and the captions
// that blink over every view while the unit simulates, plays back or
// records.
//
// The data-store writes are how the other tasks learn of a change: the
// processing task opens and closes the card recording on "CSRE", the ping
// task follows "CPSP" and "CCST", the history task "CCST" and "SSQS".
#include "sonar/review/t_view_review.h"
#include "sonar/review/t_view_review_state.h"

#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_info.h"
#include "ui/t_menu.h"
#include "ui/t_ui_upcalls.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <algorithm>
#include <cstring>

using namespace t_view_review;

namespace {

// The deletions asked for and not yet taken by a frame.
std::atomic<BOOLEAN> s_abDeletion[REVIEW_DELETIONS] = {};

constexpr FOURCHARID KEY_CSRE = FCID("CSRE");
constexpr FOURCHARID KEY_CPSP = FCID("CPSP");
constexpr FOURCHARID KEY_CPSM = FCID("CPSM");
constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_SSPS = FCID("SSPS");
constexpr FOURCHARID KEY_SSQS = FCID("SSQS");
constexpr FOURCHARID KEY_CRST = FCID("CRST");
constexpr FOURCHARID KEY_CDSM = FCID("CDSM");
constexpr FOURCHARID KEY_ICAC = FCID("ICAC");

constexpr U32 CHART_PLUS_KEELVIEW_VIEW = 33;
constexpr PRIORITY MENU_MAIL_PRIORITY = 3;
constexpr U32 CURSOR_EAST_KEY = 3;

constexpr MENU_PRIORITY MENU_START_RECORDING = (MENU_PRIORITY)102;
constexpr MENU_PRIORITY MENU_DELETE_IMAGE = (MENU_PRIORITY)104;
constexpr MENU_PRIORITY MENU_DELETE_RECORDING = (MENU_PRIORITY)105;
constexpr MENU_PRIORITY MENU_DELETE_ALL_IMAGES = (MENU_PRIORITY)106;
constexpr MENU_PRIORITY MENU_DELETE_ALL_RECORDINGS = (MENU_PRIORITY)107;
constexpr MENU_PRIORITY MENU_STOP_RECORDING = (MENU_PRIORITY)19;
constexpr MENU_PRIORITY MENU_STOP_PLAYBACK = (MENU_PRIORITY)17;
constexpr MENU_PRIORITY MENU_PLAYBACK_SPEED = (MENU_PRIORITY)18;
constexpr LAYER_ID EVERY_VIEW = -1;

// Gives each language slot the same text, because readers index a table with nCurrentLanguage().
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
// The menu tables' addresses are passed both when an item is registered and when it is withdrawn,
// so both calls must name the same table.
TEXT_TABLE Start_Recording = ALL_LANGUAGES("Start Recording");
TEXT_TABLE Stop_Recording = ALL_LANGUAGES("Stop Recording");
TEXT_TABLE Delete_Image = ALL_LANGUAGES("Delete Image");
TEXT_TABLE Delete_Recording = ALL_LANGUAGES("Delete Recording");
TEXT_TABLE Delete_All_Images = ALL_LANGUAGES("Delete All Images");
TEXT_TABLE Delete_All_Recordings = ALL_LANGUAGES("Delete All Recordings");
TEXT_TABLE Pings_Per_Second = ALL_LANGUAGES("Pings Per Second");
TEXT_TABLE Stop_Playback = ALL_LANGUAGES("Stop Playback");
TEXT_TABLE Playback_Speed = ALL_LANGUAGES("Playback Speed");
TEXT_TABLE Auto = ALL_LANGUAGES("Auto");
TEXT_TABLE Playback_Paused = ALL_LANGUAGES("Playback Paused");
TEXT_TABLE Recording = ALL_LANGUAGES("Recording");

// The message boxes: as wide as their text and these margins (and the
// icon), but 10 pixels narrower than the page at most.
constexpr U32 CAPTION_MARGIN = 9;
constexpr U32 NOTICE_MARGIN = 15;
constexpr U32 CAPTION_PAGE_EDGE = 10;
// The trolling motor's text of its track recording.
constexpr size_t STEVRIN_TEXT_BYTES = 24;
// An active cursor's readout fills the page's top 46 rows, and its 3-row
// rule lies below them: rows 551 and up.
constexpr U32 CURSOR_READOUT_BOTTOM = 551;

// The recording's ping rate: 1-10 pings per second, 11 for no limit.
const MENU_LIMITS PING_RATE_LIMITS[1] = {{U_NONE, 1.0f, 11.0f, 1.0f}};


// The system state "CCST" as it stood before playback. It is saved on entering SR_VIEW_PLAYBACK
// and written back on leaving it.
U32 su32PriorToPlaybackState = 0;
// This and the next three variables describe the menu set now registered: the screen state, the
// selected file's type and the speed menu variant it was built from. Only
// vUpdateSnapshotMenuLocked touches them, under RES_MENU. They must match what was really
// registered, or vWithdraw leaves stale items behind.
U32 su32PreviousState = SR_VIEW_THUMBNAILS;
THUMBNAIL_TYPE sePreviousStateThumbNail = THUMBNAIL_NONE;
U32 su32PrevPlaybackSpeedMenu = 0;
// False until the first registration. It forces that first pass even when the state and type
// happen to equal the initial values above.
bool bInited = false;

void vUpdateSnapshotMenuLocked(void);

void vGoodClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
void vBadClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }

// Falls back to the default both when the fetch fails and when the key exists but is marked
// invalid, so callers need no validity check of their own.
U32 u32Read(FOURCHARID key, U32 u32Default)
{
    U32 u32Value = u32Default;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(key, &u32Value, &bValid, nullptr) || !bValid)
        return u32Default;
    return u32Value;
}

// Writes at priority 2, making the key when it is missing.
void vWrite(FOURCHARID key, U32 u32Value)
{
    if (!H_DATABASE_bUpdateValueU32(key, u32Value, P_NORMAL))
        H_DATABASE_bUpdateEverythingU32(key, u32Value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Follows the current-slot pointer without a test, so it must already point at one of the slots
// when this is called.
THUMBNAIL_TYPE eSelectedType(void)
{
    const T_VIEW_REVIEW r = T_VIEW_tReview();
    return (*r.ppsCurrentThumbnail)->eType;
}

// Returns a window into one table of 11 icons and sets the matching window of mode values and
// their count. Entry i stands for mode i + 1, so both windows must start at the same offset.
// Variant 1 starts at offset 5 and gives six entries: modes 6 to 11, from PAUSE to FFW2.
const ICON* const* ppSpeedIcons(U32 u32Variant, U32* pu32Count, const U32** ppu32Values)
{
    static const U32 au32All[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    static const ICON* apIcons[11] = {};
    // The first entry doubles as the "filled" mark: the icons are looked up on the first call and
    // kept for later ones.
    if (apIcons[0] == nullptr) {
        // The order is that of the mode values: PAUSE at index 5 is mode 6 and PLAY at index 7 is
        // mode 8. Modes 10 and 11 share the FFW2 icon. Moving an entry would show the wrong icon
        // for its mode.
        const MODE_ICON aeIcons[11] = {MODE_ICON::REW,   MODE_ICON::REW2,     MODE_ICON::REW1,
                                       MODE_ICON::PLAYREV, MODE_ICON::PLAYREWSLOW, MODE_ICON::PAUSE,
                                       MODE_ICON::PLAYSLOW, MODE_ICON::PLAY,  MODE_ICON::FFW1,
                                       MODE_ICON::FFW2,  MODE_ICON::FFW2};
        for (int i = 0; i < 11; ++i)
            apIcons[i] = pModeIcon(aeIcons[i], MODE_LOOK::INACTIVE);
    }
    switch (u32Variant) {
    case 1: // 6-11
        *pu32Count = 6;
        *ppu32Values = &au32All[5];
        return &apIcons[5];
    case 2: // 1-6
        *pu32Count = 6;
        *ppu32Values = &au32All[0];
        return &apIcons[0];
    case 3: // 11
        *pu32Count = 1;
        *ppu32Values = &au32All[10];
        return &apIcons[10];
    // Any variant not listed above gets the whole range 1 to 11.
    default:
        *pu32Count = 11;
        *ppu32Values = &au32All[0];
        return &apIcons[0];
    }
}

// The selector is bound to "CPSM" and not to "CPSP": a choice reaches the playback mode only
// through T_VIEW_vUpdatePlaybackSpeedState, which filters it.
void vRegisterSpeedMenu(U32 u32Variant)
{
    U32 u32Count = 0;
    const U32* pu32Values = nullptr;
    const ICON* const* ppIcons = ppSpeedIcons(u32Variant, &u32Count, &pu32Values);
    U_MENU_bRegisterHotIconSelectorMenu(&Playback_Speed, pModeIcon(MODE_ICON::PLAY, MODE_LOOK::INACTIVE),
                                        MENU_PLAYBACK_SPEED, KEY_CPSM, u32Count, ppIcons, pu32Values, M_BASIC,
                                        EVERY_VIEW, SPLIT_FULL_WINDOW);
}

// Undoes vRegister for the state and type that were in force then, not the present ones. Each item
// has to be named with the same layer it was registered with. The first update calls this before
// anything is registered; the results are ignored.
void vWithdraw(U32 u32State, THUMBNAIL_TYPE eType)
{
    switch (u32State) {
    case SR_VIEW_INIT:
    case SR_VIEW_THUMBNAILS:
    case SR_VIEW_FULLIMAGE:
        U_MENU_bUnregisterHotMenuItem(&Start_Recording, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        // Just one of the two single-file captions can be registered, chosen by the file type.
        // With no file selected there is neither.
        if (eType == THUMBNAIL_IMAGE_TYPE)
            U_MENU_bUnregisterHotMenuItem(&Delete_Image, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        else if (eType == THUMBNAIL_RECORDING_TYPE)
            U_MENU_bUnregisterHotMenuItem(&Delete_Recording, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Delete_All_Images, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Delete_All_Recordings, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Pings_Per_Second, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        break;
    // These two were registered for every view, because playback moves the screen away from the
    // review view.
    case SR_VIEW_PLAYBACK:
        U_MENU_bUnregisterHotMenuItem(&Stop_Playback, EVERY_VIEW, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Playback_Speed, EVERY_VIEW, SPLIT_FULL_WINDOW);
        break;
    case SR_VIEW_RECORDING:
        // While recording, the two items live on different layers: stopping is offered over every
        // view, the ping rate over the review view alone.
        U_MENU_bUnregisterHotMenuItem(&Stop_Recording, EVERY_VIEW, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Pings_Per_Second, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        break;
    default:
        break;
    }
}

void vRegisterPingRate(void)
{
    U_MENU_bRegisterHotProgBarMenu(&Pings_Per_Second, nullptr, MENU_PING_RATE, FCID("SRPS"), PING_RATE_LIMITS,
                                   nullptr, &Auto, nullptr, M_BASIC, CAPTURE_REVIEW_VIEW_PRIORITY,
                                   SPLIT_FULL_WINDOW);
}

// Registers the items of one state. A new item here needs its counterpart in vWithdraw, under the
// same state and layer. SR_VIEW_INIT has no case and would register nothing, so the caller turns
// it into SR_VIEW_THUMBNAILS first.
void vRegister(SR_VIEW_STATE eState, THUMBNAIL_TYPE eType)
{
    switch (eState) {
    case SR_VIEW_THUMBNAILS:
    case SR_VIEW_FULLIMAGE:
        U_MENU_bRegisterHotActionMenu(&Start_Recording, pModeIcon(MODE_ICON::REC, MODE_LOOK::ACTIVE),
                                      MENU_START_RECORDING, T_VIEW_vToggleRecordingState, FALSE, M_BASIC,
                                      CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        // Both captions run the same action, which deletes the selected file whatever its type.
        // Only the wording and the menu position differ.
        if (eType == THUMBNAIL_IMAGE_TYPE)
            U_MENU_bRegisterHotActionMenu(&Delete_Image, nullptr, MENU_DELETE_IMAGE, T_VIEW_vDeleteCurrentImage, TRUE,
                                          M_BASIC, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        else if (eType == THUMBNAIL_RECORDING_TYPE)
            U_MENU_bRegisterHotActionMenu(&Delete_Recording, nullptr, MENU_DELETE_RECORDING,
                                          T_VIEW_vDeleteCurrentImage, TRUE, M_BASIC, CAPTURE_REVIEW_VIEW_PRIORITY,
                                          SPLIT_FULL_WINDOW);
        // The two "all" items appear even when no file is selected; vRequestDeletion then refuses
        // them with the bad click.
        U_MENU_bRegisterHotActionMenu(&Delete_All_Images, nullptr, MENU_DELETE_ALL_IMAGES, T_VIEW_vDeleteAllImages,
                                      TRUE, M_BASIC, CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        U_MENU_bRegisterHotActionMenu(&Delete_All_Recordings, nullptr, MENU_DELETE_ALL_RECORDINGS,
                                      T_VIEW_vDeleteAllRecordings, TRUE, M_BASIC, CAPTURE_REVIEW_VIEW_PRIORITY,
                                      SPLIT_FULL_WINDOW);
        vRegisterPingRate();
        break;
    case SR_VIEW_RECORDING:
        vRegisterPingRate();
        U_MENU_bRegisterHotActionMenu(&Stop_Recording, pModeIcon(MODE_ICON::STOP, MODE_LOOK::ACTIVE),
                                      MENU_STOP_RECORDING, T_VIEW_vToggleRecordingState, FALSE, M_BASIC, EVERY_VIEW,
                                      SPLIT_FULL_WINDOW);
        break;
    case SR_VIEW_PLAYBACK:
        U_MENU_bRegisterHotActionMenu(&Stop_Playback, pModeIcon(MODE_ICON::STOP, MODE_LOOK::ACTIVE),
                                      MENU_STOP_PLAYBACK, T_VIEW_vStopPlayback, FALSE, M_BASIC, EVERY_VIEW,
                                      SPLIT_FULL_WINDOW);
        vRegisterSpeedMenu(T_VIEW_u32PlaybackSpeedMenu());
        break;
    default:
        break;
    }
}

// Browsing states with a file selected offer the deletions.
bool bFileSelected(void) { return eSelectedType() != THUMBNAIL_NONE; }

// Only raises a flag; nothing is deleted here. A later frame collects it with bTakeDeletion.
// Repeating the same request before then has no further effect, as the flag is already set.
void vRequestDeletion(std::atomic<BOOLEAN>* pbRequest)
{
    const SR_VIEW_STATE e = T_VIEW_eGetSRViewState();
    // The state is checked again at the moment of the action, so a request made while recording,
    // playing back or with an empty selection is refused.
    if ((e != SR_VIEW_THUMBNAILS && e != SR_VIEW_FULLIMAGE) || !bFileSelected()) {
        vBadClick();
        return;
    }
    *pbRequest = TRUE;
    vGoodClick();
    // A deletion asked for from the full screen leaves it: the large image is released first, then
    // the thumbnails return. That state change also passes through T_VIEW_vSRViewStateChanging.
    if (e == SR_VIEW_FULLIMAGE) {
        T_VIEW_vReleaseReviewImage();
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
    }
}

} // namespace

// ---- State changes ----

void T_VIEW_vSRViewStateChanging(SR_VIEW_STATE eOld, SR_VIEW_STATE eNew)
{
    // Setting the same state again writes nothing, so a running recording or playback is not
    // restarted. It also means the leave and enter steps below never apply to the same state.
    if (eNew == eOld)
        return;
    if (eNew == SR_VIEW_RECORDING) {
        H_DATABASE_bUpdateValueBoolean(KEY_CSRE, TRUE, P_NORMAL);
        vWrite(KEY_CPSP, PLAYBACK_MODE_RECORD);
    }
    if (eOld == SR_VIEW_RECORDING) {
        BOOLEAN bRecording = FALSE;
        // Writes FALSE only while the key still reads TRUE. If the recording has already been
        // ended through "CSRE", no second change goes out.
        if (H_DATABASE_bFetchBoolean(KEY_CSRE, &bRecording, nullptr, nullptr) && bRecording)
            H_DATABASE_bUpdateValueBoolean(KEY_CSRE, FALSE, P_NORMAL);
    }
    // Leaving playback puts back the saved system state, then returns the screen to the review
    // view.
    if (eOld == SR_VIEW_PLAYBACK) {
        vWrite(KEY_CCST, su32PriorToPlaybackState);
        vWrite(KEY_CVEW, (U32)CAPTURE_REVIEW_VIEW_PRIORITY);
    }
    if (eNew == SR_VIEW_PLAYBACK) {
        // If "SSPS" cannot be fetched, "SSQS" is left as it was.
        DB_DATA_TYPE dbStep;
        if (H_DATABASE_bFetch(KEY_SSPS, &dbStep, nullptr, nullptr))
            H_DATABASE_bUpdateEverythingU32(KEY_SSQS, dbStep.u32Val, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        // Must be read before STATE_PLAYBACK is written below; otherwise leaving playback would
        // restore playback itself. A missing key is remembered as 0.
        su32PriorToPlaybackState = u32Read(KEY_CCST, 0);
        vWrite(KEY_CCST, STATE_PLAYBACK);
        vWrite(KEY_CPSP, PLAYBACK_MODE_FORWARD);
        const T_VIEW_REVIEW r = T_VIEW_tReview();
        const THUMBNAIL_HEADER_TYPE* pTop = *r.ppsCurrentThumbnail;
        // The start time comes from the selected recording's header; 0 is written when that header
        // is not loaded.
        const U32 u32Start = pTop->recording != nullptr ? pTop->recording->RecordingStartWaypoint.u32DateTime : 0;
        H_DATABASE_bUpdateEverythingU32(KEY_CRST, u32Start, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        // The view changes last, once the state, the mode and the start time are in the store.
        vWrite(KEY_CVEW, CHART_PLUS_KEELVIEW_VIEW);
    }
    // Applies to each browsing state, so a mere change between thumbnails and full screen writes
    // the stop mode too.
    if (eNew != SR_VIEW_RECORDING && eNew != SR_VIEW_PLAYBACK)
        vWrite(KEY_CPSP, PLAYBACK_MODE_STOP);
    // Each new recording or playback starts with fresh statistics; those of the last one remain
    // while browsing.
    if (eNew == SR_VIEW_RECORDING || eNew == SR_VIEW_PLAYBACK)
        vClearStatistics();
}

// ---- Hot menus ----

// The view task (playback mode) and the menu task (its actions) both come
// here: the menus are followed under the menu task's lock.
void T_VIEW_vUpdateSnapshotMenu(void)
{
    // The lock covers the comparison, the withdrawal, the registration and the remembered values
    // together. If two tasks interleaved there, items could be registered twice or lost.
    L_MUTEX_LockWait(RES_MENU);
    vUpdateSnapshotMenuLocked();
    L_MUTEX_Unlock(RES_MENU);
}

namespace {

// Compares the present state and file type with those the menus were built from, and rebuilds the
// set only on a difference. Callers may therefore come here as often as they like.
void vUpdateSnapshotMenuLocked(void)
{
    const SR_VIEW_STATE eState = T_VIEW_eGetSRViewState();
    if (eState == SR_VIEW_INIT) {
        // The first menu update ends the initial state; that change comes
        // back here.
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
        // If the state did change, the nested update has already registered the menus. If it is
        // still SR_VIEW_INIT, the code goes on and treats it as the thumbnail state.
        if (T_VIEW_eGetSRViewState() != SR_VIEW_INIT)
            return;
    }
    const THUMBNAIL_TYPE eType = eSelectedType();
    const U32 u32Variant = T_VIEW_u32PlaybackSpeedMenu();
    if (bInited && (U32)eState == su32PreviousState && eType == sePreviousStateThumbNail) {
        // During playback the speed selector alone can change, for example from all 11 modes to
        // modes 6 to 11. It is registered anew, without a withdrawal, and Stop Playback stays
        // untouched.
        if (eState == SR_VIEW_PLAYBACK && u32Variant != su32PrevPlaybackSpeedMenu) {
            vRegisterSpeedMenu(u32Variant);
            su32PrevPlaybackSpeedMenu = u32Variant;
        }
        return;
    }
    // Needs the old state and type, so it has to run before the assignments below overwrite them.
    vWithdraw(su32PreviousState, sePreviousStateThumbNail);
    vRegister(eState == SR_VIEW_INIT ? SR_VIEW_THUMBNAILS : eState, eType);
    su32PreviousState = eState == SR_VIEW_INIT ? (U32)SR_VIEW_THUMBNAILS : (U32)eState;
    sePreviousStateThumbNail = eType;
    su32PrevPlaybackSpeedMenu = u32Variant;
    bInited = true;
}

} // namespace

// ---- Playback mode ----

BOOLEAN T_VIEW_bUpdatePlaybackMode(U32 u32Direction)
{
    // A new mode of 0 means "no step". Modes 3 to 9 move by one either way: 8 goes right to 9 and
    // left to 7. The ends are 2, which has no left step, and 10, which has no right step. Modes 15
    // and 16 are one-sided: 15 only goes right, to 7, and 16 only left, to 5. Any other mode, 1
    // and 11 included, gives FALSE and writes nothing.
    const U32 u32Mode = u32Read(KEY_CPSP, PLAYBACK_MODE_STOP);
    const bool bRight = u32Direction == CURSOR_EAST_KEY;
    U32 u32New = 0;
    if (u32Mode == 2)
        u32New = bRight ? 3 : 0;
    else if (u32Mode >= 3 && u32Mode <= 9)
        u32New = bRight ? u32Mode + 1 : u32Mode - 1;
    else if (u32Mode == 10)
        u32New = bRight ? 0 : 9;
    else if (u32Mode == 15)
        u32New = bRight ? 7 : 0;
    else if (u32Mode == 16)
        u32New = bRight ? 0 : 5;
    if (u32New == 0)
        return FALSE;
    vWrite(KEY_CPSP, u32New);
    return TRUE;
}

// Keeps "CPSP" and its menu twin in step, in the direction of the key that changed. If both
// changed, the menu wins, since its branch returns first.
void T_VIEW_vUpdatePlaybackSpeedState(BOOLEAN bCPSPChanged, BOOLEAN bCPSMChanged)
{
    const U32 u32Mode = u32Read(KEY_CPSP, PLAYBACK_MODE_STOP);
    const U32 u32Menu = u32Read(KEY_CPSM, 6);
    // Ends the echo: copying one key to the other reports a change in turn, and that call finds
    // them equal.
    if (u32Mode == u32Menu)
        return;
    if (bCPSMChanged) {
        // Value 6 is handled apart because modes 15 and 16 also show as 6 in the menu. With "CPSP"
        // at 15, the menu is set to 6; when that change arrives here, copying it back would
        // replace 15 by a plain 6.
        if ((u32Menu >= 1 && u32Menu <= 5) || (u32Menu >= 7 && u32Menu <= 11))
            vWrite(KEY_CPSP, u32Menu);
        else if (u32Menu == 6 && u32Mode != 15 && u32Mode != 16)
            vWrite(KEY_CPSP, 6);
        return;
    }
    // Modes outside 1 to 11, 15 and 16 have no place in the selector and leave the menu value as
    // it is.
    if (bCPSPChanged) {
        if (u32Mode >= 1 && u32Mode <= 11)
            vWrite(KEY_CPSM, u32Mode);
        else if (u32Mode == 15 || u32Mode == 16)
            vWrite(KEY_CPSM, 6);
    }
}

void T_VIEW_vUpdateProgressIcons(U32 u32PlaybackMode) { vChooseProgressIcons(u32PlaybackMode); }

// ---- Menu actions ----

void T_VIEW_vToggleRecordingState(void)
{
    // One action serves both the Start and the Stop item; the state decides which it is. During
    // playback and in the initial state it does nothing. The data-store writes follow from the
    // state change, in T_VIEW_vSRViewStateChanging.
    const SR_VIEW_STATE e = T_VIEW_eGetSRViewState();
    if (e == SR_VIEW_THUMBNAILS || e == SR_VIEW_FULLIMAGE) {
        T_VIEW_vSetSRViewState(SR_VIEW_RECORDING);
    } else if (e == SR_VIEW_RECORDING) {
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
        vGoodClick();
    }
}

void T_VIEW_vStopPlayback(void)
{
    if (T_VIEW_eGetSRViewState() != SR_VIEW_PLAYBACK) {
        vBadClick();
        return;
    }
    // The view is looked at before the state changes, because leaving playback writes "CVEW" back
    // to the review view.
    if (U_VIEW_eCurrentView() == CAPTURE_REVIEW_VIEW_PRIORITY) {
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
        vGoodClick();
        return;
    }
    // An exit key closes the menu open over the other view.
    auto* pMail = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_KEY_CHANGE)));
    // Without memory for the mail only the exit key is dropped; playback is still stopped below.
    if (pMail != nullptr) {
        // Clears the whole mail, so that fields not set here, including the rest of the header,
        // hold zero.
        memset(static_cast<void*>(pMail), 0, sizeof *pMail);
        pMail->header.Cmd = CMD_ID_KEY_CHANGE;
        pMail->key = KEY_EXIT;
        pMail->state = KEY_DOWN;
        pMail->count = 0;
        pMail->cursor = CURSOR_ILLEGAL;
        pMail->flag = 0;
        // A mail that was sent belongs to the receiver; only one the mailbox refused is freed
        // here.
        if (L_MBOX_Send(MENU_MAILBOX, &pMail->header.msghdr, MENU_MAIL_PRIORITY, 0) != 0)
            H_MEMORY_vFree(pMail);
    }
    T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
}

void T_VIEW_vDeleteCurrentImage(void) { vRequestDeletion(&s_abDeletion[DELETION_CURRENT_IMAGE]); }
void T_VIEW_vDeleteAllImages(void) { vRequestDeletion(&s_abDeletion[DELETION_ALL_IMAGES]); }
void T_VIEW_vDeleteAllRecordings(void) { vRequestDeletion(&s_abDeletion[DELETION_ALL_RECORDINGS]); }

// Reads and clears the flag in one atomic step, so each request is acted on once, and one raised
// by another task at that moment is either taken now or kept for the next call.
BOOLEAN t_view_review::bTakeDeletion(REVIEW_DELETION eDeletion) { return s_abDeletion[eDeletion].exchange(FALSE); }

// ---- Messages over every view ----

namespace {

// A missing key reads as stopped, which does not count as paused.
bool bPlaybackPaused(void)
{
    const U32 u32Mode = u32Read(KEY_CPSP, PLAYBACK_MODE_STOP);
    return u32Mode == PLAYBACK_MODE_PAUSED || u32Mode == PLAYBACK_MODE_PAUSED_BEGIN ||
           u32Mode == PLAYBACK_MODE_PAUSED_END;
}

// The captions of the view being composed, when it is shown.
bool bShownView(const WINDOW_SPECIFICATION* psWindowSpec, T_VIEW_CAPTIONS* psCaptions)
{
    // The order matters: the null test protects the layer access, and bShown has a meaning only
    // after the captions were fetched.
    return psWindowSpec != nullptr && T_VIEW_bGetViewCaptions(psWindowSpec->currentLayer, psCaptions) &&
           psCaptions->bShown;
}

// The text in a dialog box centred at the top of the page, the icon on its
// left. While a cursor is active its readout stands at the top: the box
// then hangs below the readout's rule, so that the cursor's values stay in
// sight.
void vDrawMessageBox(BITMAP* pBitmap, const char* pcText, const ICON* pIcon)
{
    // The font pointer is loaded once, so that measuring and drawing use the same font even if it
    // is exchanged in between. Without a font or with an empty text no box appears.
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    if (pBitmap == nullptr || pFont == nullptr || pcText == nullptr || pcText[0] == '\0')
        return;
    U32 u32Width = G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pcText));
    // A text 120 pixels wide gives a box of 129 without an icon; with an icon of 32 pixels it is
    // 120 + 32 + 15 = 167.
    u32Width += pIcon != nullptr ? G_ICON_u32GetWidth(pIcon) + NOTICE_MARGIN : CAPTION_MARGIN;
    // The test keeps the unsigned subtraction from wrapping on a page of 10 pixels or less; a page
    // 480 wide allows 470.
    const U32 u32Widest = pBitmap->pixels_wide > CAPTION_PAGE_EDGE ? pBitmap->pixels_wide - CAPTION_PAGE_EDGE : 0;
    // The limit 0xFFFF keeps the cast to U16 in the dialog call from cutting off high bits.
    u32Width = std::min<U32>({u32Width, u32Widest, 0xFFFF});
    // The rows below the readout, as a window of the page: the same pixels,
    // a lower top.
    BITMAP page = *pBitmap;
    // Only the local copy is shortened; the caller's bitmap keeps its height. Rows count upwards,
    // so a height of 551 leaves rows 0 to 550 and the dialog's "top" falls below the readout. A
    // page no taller than that is left whole.
    if (T_INFO_bFCIDNonZero(KEY_ICAC) && page.pixels_high > CURSOR_READOUT_BOTTOM) {
        page.pixels_high = CURSOR_READOUT_BOTTOM;
        // The clip limit must lie inside the shortened page: 599 becomes 550, while a limit
        // already lower, such as 300, stays.
        page.s32ClipTop = std::min<S32>(page.s32ClipTop, (S32)CURSOR_READOUT_BOTTOM - 1);
    }
    U_DIALOG_vDrawDialog(&page, pcText, pFont, 0, (U16)u32Width, pIcon, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_TOP);
}

} // namespace

void T_VIEW_vDrawSimMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    BOOLEAN bDemoTexts = FALSE;
    // A missing "CDSM" counts as FALSE, so the captions appear unless the demo's own texts are
    // switched on.
    if (H_DATABASE_bFetchBoolean(KEY_CDSM, &bDemoTexts, nullptr, nullptr) && bDemoTexts)
        return;
    if (!T_VIEW_bDisplaySimMessage())
        return;
    T_VIEW_CAPTIONS captions{};
    if (!bShownView(psWindowSpec, &captions))
        return;
    const TEXT_TABLE* pText = nullptr;
    switch (T_VIEW_u32MessageSystemState()) {
    case STATE_POINT_OF_SALE:
        pText = captions.pPOSString;
        break;
    case STATE_PLAYBACK:
        // The paused text is the same for all views and is used without looking at the view's own
        // playback caption.
        pText = bPlaybackPaused() ? &Playback_Paused : captions.pPlaybackString;
        break;
    case STATE_SIMULATION:
        pText = captions.pSimString;
        break;
    default:
        break;
    }
    // The pointer stays null for other system states and for a view whose caption is null; nothing
    // is drawn then.
    if (pText != nullptr)
        vDrawMessageBox(pBitmap, (*pText)[nCurrentLanguage()], nullptr);
}

void T_VIEW_vDrawRecordingMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (!T_VIEW_bDisplaySimMessage())
        return;
    T_VIEW_CAPTIONS captions{};
    if (!bShownView(psWindowSpec, &captions))
        return;
    // The track message goes first: when both recordings are to be announced, only the track's
    // text is drawn.
    if (T_VIEW_bShowTrackRecordingMessage()) {
        char acText[STEVRIN_TEXT_BYTES] = {};
        T_UI_UPCALLS_vStevrinTargetName(acText, sizeof acText);
        // Forces an end into the last byte, so at most 23 characters are read whatever the call
        // filled in. If the text stays empty, vDrawMessageBox draws nothing.
        acText[sizeof acText - 1] = '\0';
        vDrawMessageBox(pBitmap, acText, pRecordReminderIcon());
    } else if (T_VIEW_bShowSonarRecordingMessage()) {
        vDrawMessageBox(pBitmap, Recording[nCurrentLanguage()], pRecordReminderIcon());
    }
}
