// The capture review's screen (see the header): the thumbnail column with
// its list upkeep and scroll bar, the full image, the information box and
// text, the progress bar and the card requests.
//
// The list is kept lazily by the draw callback: at start and after "delete
// all" it is searched from its first file, after a save from the newest
// file of the saved type. The three slots always show consecutive files,
// the selected one on top.
#include "sonar/review/t_view_review.h"
#include "sonar/review/t_view_review_state.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "platform/h_display.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/t_ui_upcalls.h"
#include "ui/u_dialog.h"
#include "util/datum.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace t_view_review;

namespace {

// Database key that holds the card task's mailbox number. bFetchCardMailbox reads it again for
// every send, so no mailbox number is cached here.
constexpr FOURCHARID KEY_TMMC = FCID("TMMC");
constexpr FOURCHARID KEY_CPSP = FCID("CPSP");
constexpr PRIORITY CARD_MAIL_PRIORITY = 3;

// These are indices into gCOLOR_pcolColorTable, not colour values; col() turns them into colours
// at the time of drawing.
constexpr U32 C_TEXT = 32;
constexpr U32 C_TRACK = 33;
constexpr U32 C_BACKGROUND = 34;
constexpr U32 C_MESSAGE_BACK = 35;
constexpr U32 C_FRAME = 36;
constexpr U32 C_PLAYED = 39;
constexpr U32 C_BAR_SHADOW = 64;
constexpr U32 C_OTHER_FILES = 65;
constexpr U32 C_INFO_BOX = 128;
constexpr U32 C_FRAME_OTHER = 131;
constexpr U32 C_INFO_TEXT = 131;

constexpr S32 SLOT_X = 36;
// Indexed by THUMBNAIL_LOCATION. The y axis runs upwards from the bottom edge, so the top slot has
// the largest value, and the up arrow lies at y + 157 while the down arrow lies at y - 23.
constexpr S32 SLOT_Y[3] = {400, 200, 20};
constexpr S32 SLOT_W = 200;
constexpr S32 SLOT_H = 150;

// The tables are indexed by nCurrentLanguage(), so the text is repeated for every language entry.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE No_Images_Found = ALL_LANGUAGES("No Images Found");
TEXT_TABLE Snapshot_and_Recording_View = ALL_LANGUAGES("Snapshot and Recording View");
TEXT_TABLE Current_Ping = ALL_LANGUAGES("Current Ping");
TEXT_TABLE Average_Ping = ALL_LANGUAGES("Average Ping");
TEXT_TABLE Remaining = ALL_LANGUAGES("Remaining");

// ---- Statistics ----
U32 s_u32TimeFromStartMs = 0;
// The statistics are shared by the information text and the progress bar. In the list they come
// from the selected recording's header, through vLoadRecordingStatistics; while recording or
// playing back, vRefreshLiveStatistics overwrites them on each draw.
U32 s_u32SizeFromStartKB = 0;
S32 s_s32RemainingTimeMs = 0;
U32 s_u32RemainingSizeKB = 0;
// Set when a recording is selected in the list and kept through the playback that follows, which
// needs the totals to work out what remains. vClearStatistics therefore leaves both file totals
// alone.
U32 s_u32TotalFileTimeMs = 0;
U32 s_u32TotalFileSizeKB = 0;
U32 s_u32TotalCardTimeMs = 0;
U32 s_u32TotalCardSizeKB = 0;
U32 s_u32AvailCardSizeKB = 0;
U32 s_u32CurPingPeriodMs = 0;
U32 s_u32AvgPingPeriodMs = 0;
// The position of the recording in progress or played back, Mercator
// metres.
struct PING_LOCATION {
    // While this is false the coordinates mean nothing, and the position cell of the information
    // text stays blank.
    bool bValid = false;
    S32 s32LongitudeMM = 0;
    S32 s32LatitudeMM = 0;
};
PING_LOCATION s_PingLocation;

// ---- Mode icons ----
const ICON* s_pProgressIcon[9] = {};
// Widths are stored with the icons by vChooseProgressIcons, because the active form of an icon may
// differ in width from the inactive one. The progress bar steps by these values and needs them to
// match s_pProgressIcon.
U32 s_u32ProgressIconWidth[9] = {};
U32 s_u32ModeBarWidthRow1 = 0;
U32 s_u32ModeBarWidthRow2 = 0;

COLOR col(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

// The font pointer is loaded at each use and can be null. The text helpers then measure a width of
// zero and draw nothing.
const FONT_DEF* pFont11(void) { return std_11x14_font_def_ptr.load(); }
const FONT_DEF* pFont16(void) { return std_16x17_font_def_ptr.load(); }

U32 u32Width(const FONT_DEF* pFont, const char* pc)
{
    return pFont != nullptr ? G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pc)) : 0;
}

void vText(BITMAP* pBitmap, U32 u32Colour, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    if (pFont == nullptr || pc == nullptr)
        return;
    POINT pt{x, y};
    G_STRING_vPut(pBitmap, col(u32Colour), &pt, pFont, reinterpret_cast<const BYTE*>(pc));
}

void vTextCentred(BITMAP* pBitmap, U32 u32Colour, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    vText(pBitmap, u32Colour, x - (S32)u32Width(pFont, pc) / 2, y, pFont, pc);
}

void vTextRight(BITMAP* pBitmap, U32 u32Colour, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    vText(pBitmap, u32Colour, x - (S32)u32Width(pFont, pc), y, pFont, pc);
}

void vBox(BITMAP* pBitmap, U32 u32Colour, S32 x, S32 y, U32 w, U32 h, bool bFilled = true)
{
    POINT pt{x, y};
    if (bFilled)
        G_BOX_vDrawFilled(pBitmap, col(u32Colour), &pt, w, h);
    else
        G_BOX_vDraw(pBitmap, col(u32Colour), &pt, w, h);
}

void vIcon(BITMAP* pBitmap, const ICON* pIcon, S32 x, S32 y)
{
    POINT pt{x, y};
    G_ICON_vPut(pBitmap, pIcon, &pt);
}

void vIconCentred(BITMAP* pBitmap, const ICON* pIcon, S32 cx, S32 cy)
{
    vIcon(pBitmap, pIcon, cx - pIcon->nWidth / 2, cy - pIcon->nHeight / 2);
}

T_VIEW_REVIEW review(void) { return T_VIEW_tReview(); }

// The default covers both a failed fetch and a value that the database marks as not valid, so
// callers cannot tell a missing value from one equal to the default.
U32 u32Fetch(FOURCHARID key, U32 u32Default)
{
    U32 u32Value = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(key, &u32Value, &bValid, nullptr) || !bValid)
        return u32Default;
    return u32Value;
}

// Accepts mailbox numbers from 1 to nmboxes - 1. Zero counts as "no mailbox", and *pMbox is left
// untouched on failure.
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

// Makes a heap copy of at most THUMBNAIL_NAME_BYTES - 1 characters plus the terminator. The copy
// belongs to the mail that carries it; the result is null when no memory is to be had, and the
// caller must then drop the mail.
char* pcCopy(const char* pcName)
{
    const size_t n = strnlen(pcName, THUMBNAIL_NAME_BYTES - 1);
    char* pc = static_cast<char*>(H_MEMORY_pvMallocNoWait((U32)n + 1));
    if (pc != nullptr) {
        memcpy(pc, pcName, n);
        pc[n] = '\0';
    }
    return pc;
}

// A mail to the card task; nothing is sent when the key is absent, and the
// view frees what it could not send.
template <typename MAIL>
void vSend(MAIL* pMail)
{
    MBOX mbox = 0;
    // A result of zero means that the mail was accepted. From then on the mail and its name belong
    // to the receiver and must not be touched here.
    if (bFetchCardMailbox(&mbox) && L_MBOX_Send(mbox, &pMail->header.msghdr, CARD_MAIL_PRIORITY, 0) == 0)
        return;
    // Mails with a pcName pointer own a heap string, which has to go before the mail that points
    // to it. MSG_DELETE_IMAGE keeps its name in an array inside the mail, so this part is compiled
    // out for it.
    if constexpr (requires { pMail->pcName; }) {
        if (pMail->pcName != nullptr)
            H_MEMORY_vFree(pMail->pcName);
    }
    H_MEMORY_vFree(pMail);
}

// Asks for the contents of a slot. The mail carries the slot's address, not a copy, so the slot
// must outlive the request; the name is copied and may change afterwards. The mailbox is looked up
// first, so that nothing is allocated when there is nobody to send to.
void vSendLoad(CMD_ID cmd, THUMBNAIL_HEADER_TYPE* pSlot)
{
    MBOX mbox = 0;
    if (!bFetchCardMailbox(&mbox))
        return;
    auto* pMail = static_cast<MSG_LOAD_THUMBNAIL*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_LOAD_THUMBNAIL)));
    if (pMail == nullptr)
        return;
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = cmd;
    pMail->pcName = pcCopy(pSlot->sName);
    pMail->psSlot = pSlot;
    if (pMail->pcName == nullptr) {
        H_MEMORY_vFree(pMail);
        return;
    }
    vSend(pMail);
}

// The name is either one file's name or one of the DELETE_ALL_ words. It is copied into the mail
// itself, so the caller may empty or reuse the slot straight away.
void vSendDelete(const char* pcName)
{
    auto* pMail = static_cast<MSG_DELETE_IMAGE*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_DELETE_IMAGE)));
    if (pMail == nullptr)
        return;
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = CMD_ID_DELETE_IMAGE;
    snprintf(pMail->sName, sizeof pMail->sName, "%s", pcName);
    vSend(pMail);
}

// Marks the slot as unused but leaves its recording and snapshot pointers alone, so the slot can
// be filled again without new buffers. Readers must look at eType before they use anything else in
// it.
void vEmpty(THUMBNAIL_HEADER_TYPE* p)
{
    p->eType = THUMBNAIL_NONE;
    p->sName[0] = '\0';
}

// Fills the slot from the find, starting at *pu32Position.
THUMBNAIL_TYPE eFill(THUMBNAIL_HEADER_TYPE* pSlot, THUMBNAIL_TYPE (*pfnFind)(char*, U32*), U32* pu32Position)
{
    char acName[THUMBNAIL_NAME_BYTES] = {};
    // The find moves a local copy, so the caller's position changes only when a file was found. A
    // failed find empties the slot but leaves the position where it was.
    U32 u32Position = *pu32Position;
    const THUMBNAIL_TYPE e = pfnFind(acName, &u32Position);
    pSlot->eType = e;
    if (e == THUMBNAIL_NONE) {
        pSlot->sName[0] = '\0';
        return e;
    }
    acName[THUMBNAIL_NAME_BYTES - 1] = '\0';
    memcpy(pSlot->sName, acName, THUMBNAIL_NAME_BYTES);
    *pu32Position = u32Position;
    return e;
}

// Tells whether a file lies before the position, and of which type. The position comes by value
// and the name is thrown away, so neither the slots nor the scroll positions change.
THUMBNAIL_TYPE ePeekPrevious(U32 u32Position)
{
    char acName[THUMBNAIL_NAME_BYTES] = {};
    return T_UI_UPCALLS_eFindPreviousThumbNail(acName, &u32Position);
}

// The newest file of a type, as the card's list tells it.
THUMBNAIL_TYPE eFindLatest(THUMBNAIL_TYPE eType, THUMBNAIL_HEADER_TYPE* pSlot, U32* pu32Position)
{
    U32 u32Found = 0;
    char acName[THUMBNAIL_NAME_BYTES] = {};
    // Position zero is refused along with "none": positions count from 1, and the subtraction
    // below would wrap round.
    if (T_UI_UPCALLS_eFindLatestThumbnail(eType, acName, &u32Found) == THUMBNAIL_NONE || u32Found == 0)
        return THUMBNAIL_NONE;
    // The forward find looks beyond the position it is given, so it starts one place earlier. A
    // newest file at position 5 is sought from 4, and eFill then sets the type, name and position
    // as for any other file.
    U32 u32Before = u32Found - 1;
    const THUMBNAIL_TYPE e = eFill(pSlot, T_UI_UPCALLS_eFindNextThumbNail, &u32Before);
    *pu32Position = u32Before;
    return e;
}

// The middle and bottom slots after the top one, loaded.
void vFillBelowTop(void)
{
    const T_VIEW_REVIEW r = review();
    THUMBNAIL_SCROLL_INFO& s = *r.psScrollInfo;
    // Both slots are emptied first, so that leaving early at the end of the list does not keep
    // files from the previous selection.
    vEmpty(*r.ppsNextThumbnail);
    vEmpty(*r.ppsNextNextThumbnail);
    U32 u32Position = s.u32TopThumbNailPosition;
    if (eFill(*r.ppsNextThumbnail, T_UI_UPCALLS_eFindNextThumbNail, &u32Position) == THUMBNAIL_NONE)
        return;
    // A position is stored only for a slot that was filled. An empty slot keeps its old value,
    // which is why the scroll bar goes by nThumbNailsDisplayed before it picks a position.
    s.u32MiddleThumbNailPosition = u32Position;
    T_VIEW_vRequestThumbnailLoad(*r.ppsNextThumbnail);
    if (eFill(*r.ppsNextNextThumbnail, T_UI_UPCALLS_eFindNextThumbNail, &u32Position) == THUMBNAIL_NONE)
        return;
    s.u32BottomThumbNailPosition = u32Position;
    T_VIEW_vRequestThumbnailLoad(*r.ppsNextNextThumbnail);
}

void vDrawNoImages(BITMAP* pBitmap)
{
    const FONT_DEF* pFont = pFont16();
    if (pFont == nullptr)
        return;
    const char* pcText = No_Images_Found[nCurrentLanguage()];
    const U32 u32Box = u32Width(pFont, pcText) + 10;
    // The box is ten pixels wider than the text and centred by its own width: a text of 150 pixels
    // gives a box of 160 and, on a bitmap 800 wide, an anchor at x = 320.
    const POINT anchor{(S32)(pBitmap->pixels_wide - u32Box) / 2, (S32)pBitmap->pixels_high / 2};
    U_DIALOG_vDrawMessageBlockOutlined(pBitmap, pcText, pFont, 0, JUSTIFICATION_CENTER, JUSTIFICATION_BOTTOM, &anchor,
                                       u32Box, col(C_MESSAGE_BACK), col(C_TEXT), col(C_TEXT));
    const char* pcTitle = Snapshot_and_Recording_View[nCurrentLanguage()];
    vText(pBitmap, C_TEXT, (S32)(pBitmap->pixels_wide - 14 - u32Width(pFont, pcTitle)) / 2,
          (S32)G_FONTS_u32GetHeight(pFont) / 2 + 7, pFont, pcTitle);
}

// List upkeep; TRUE when there is no file to show.
bool bUpkeepList(BITMAP* pBitmap)
{
    const T_VIEW_REVIEW r = review();
    THUMBNAIL_SCROLL_INFO& s = *r.psScrollInfo;
    // A newly saved file comes before the search from the start. If it cannot be found, the
    // initial search is switched on and runs further down in this same call. The type is reset
    // either way, so one save is handled once.
    const THUMBNAIL_TYPE eLatest = r.peLatestThumbNailType->load();
    if (eLatest != THUMBNAIL_NONE) {
        if (eFindLatest(eLatest, *r.ppsCurrentThumbnail, &s.u32TopThumbNailPosition) == THUMBNAIL_NONE) {
            *r.pbInitialThumbNailSearch = TRUE;
        } else {
            T_VIEW_vRequestThumbnailLoad(*r.ppsCurrentThumbnail);
            vFillBelowTop();
            *r.pePreviousThumbNail = ePeekPrevious(s.u32TopThumbNailPosition);
            *r.pbInitialThumbNailSearch = FALSE;
        }
        *r.peLatestThumbNailType = THUMBNAIL_NONE;
        T_VIEW_vUpdateSnapshotMenu();
    }
    if (*r.pbInitialThumbNailSearch) {
        U32 u32Position = 0;
        if (eFill(*r.ppsCurrentThumbnail, T_UI_UPCALLS_eFindNextThumbNail, &u32Position) != THUMBNAIL_NONE) {
            s.u32TopThumbNailPosition = u32Position;
            T_VIEW_vRequestThumbnailLoad(*r.ppsCurrentThumbnail);
            vFillBelowTop();
            *r.pePreviousThumbNail = THUMBNAIL_NONE;
            *r.pbInitialThumbNailSearch = FALSE;
            T_VIEW_vUpdateSnapshotMenu();
        } else {
            // The search flag stays set here, so each later draw searches again and the list
            // appears by itself as soon as there is a file. The failed eFill has already emptied
            // the top slot.
            vDrawNoImages(pBitmap);
            vEmpty(*r.ppsNextThumbnail);
            vEmpty(*r.ppsNextNextThumbnail);
            *r.pePreviousThumbNail = THUMBNAIL_NONE;
            T_VIEW_vUpdateSnapshotMenu();
            return true;
        }
    }
    return false;
}

// Fills the statistics for a recording that is selected but not playing: nothing has elapsed, so
// the remaining time and size equal the totals.
void vLoadRecordingStatistics(const SONAR_RECORD_THUMB_HEADER* h)
{
    s_u32TimeFromStartMs = 0;
    s_u32SizeFromStartKB = 0;
    s_u32TotalFileTimeMs = h->u32TotalTimeMs;
    s_s32RemainingTimeMs = (S32)h->u32TotalTimeMs;
    s_u32CurPingPeriodMs = h->u32FirstPingPeriodMs;
    // The product is formed in 64 bits because long recordings exceed 32: 3,000,000 pings of 2,048
    // bytes are 6,144,000,000 bytes, which gives 6,000,000 KB.
    s_u32TotalFileSizeKB = (U32)((U64)h->u32NumberOfPings * h->u32PingSizeBytes / 1024);
    s_u32RemainingSizeKB = s_u32TotalFileSizeKB;
    s_u32AvgPingPeriodMs = T_VIEW_u32AveragePingPeriod(h);
}

// Draws the track and a piece whose length shows the share of the list in view. The piece is
// placed by the lowest file shown, so nThumbNailsDisplayed must already be counted for this draw.
void vDrawScrollBar(BITMAP* pBitmap)
{
    const T_VIEW_REVIEW r = review();
    THUMBNAIL_SCROLL_INFO& s = *r.psScrollInfo;
    vIcon(pBitmap, pArrowIcon(ARROW::UP, s.eScrollState == THUMBNAIL_SCROLL_STATE_UP), 6, 577);
    vIcon(pBitmap, pArrowIcon(ARROW::DOWN, s.eScrollState == THUMBNAIL_SCROLL_STATE_DOWN), 6, 6);
    vBox(pBitmap, C_TRACK, 7, 23, 19, 554);
    U32 u32Bottom = s.u32BottomThumbNailPosition;
    if (s.nThumbNailsDisplayed == 1)
        u32Bottom = s.u32TopThumbNailPosition;
    else if (s.nThumbNailsDisplayed == 2)
        u32Bottom = s.u32MiddleThumbNailPosition;
    const U32 u32Count = T_UI_UPCALLS_u32ThumbNailsInList();
    // Leaves the arrows and an empty track, and keeps the divisions below from dividing by zero.
    if (u32Count == 0)
        return;
    const S64 p = (S64)u32Bottom * 100 / u32Count;
    // Lengths are in hundredths of a pixel on a track of 554 pixels. With 10 files and position 3
    // lowest, p is 30, the length 30 * 554 = 16620 or 166 pixels, and yBottom 387 + 23 = 410, so
    // the piece ends near the track's top at 577. With fewer than three files it fills the track.
    const S64 length = u32Count < 3 ? 55400 : (S64)(300 / u32Count) * 554;
    const S32 yBottom = (S32)((55400 - p * 554) / 100 + 23);
    S64 lengthPixels = length / 100;
    // The two end caps take five pixels each, so ten is the shortest piece that can be drawn. It
    // also covers lists of more than 300 files, where 300 / u32Count is zero.
    if (lengthPixels < 10)
        lengthPixels = 10;
    const bool bSelected =
        s.eScrollState == THUMBNAIL_SCROLL_STATE_UP || s.eScrollState == THUMBNAIL_SCROLL_STATE_DOWN;
    const U32 u32Piece = bSelected ? C_PLAYED : C_FRAME;
    vBox(pBitmap, u32Piece, 8, yBottom, 17, 5);
    for (S64 y = yBottom + 5; y <= yBottom - 5 + lengthPixels; ++y)
        vBox(pBitmap, u32Piece, 10, (S32)y, 13, 1);
    vBox(pBitmap, u32Piece, 8, (S32)(yBottom - 5 + lengthPixels), 17, 5);
}

// Runs at the end of the list's draw, after the slots have been painted, so a slot changed here
// shows its new state at the next draw. It may swap the slot pointers; callers must read them
// again afterwards.
void vServeDeletions(void)
{
    const T_VIEW_REVIEW r = review();
    THUMBNAIL_SCROLL_INFO& s = *r.psScrollInfo;
    if (bTakeDeletion(DELETION_ALL_IMAGES)) {
        vEmpty(*r.ppsCurrentThumbnail);
        vEmpty(*r.ppsNextThumbnail);
        vEmpty(*r.ppsNextNextThumbnail);
        // "Delete all" travels as an ordinary delete mail, with this word in place of a file name.
        vSendDelete(DELETE_ALL_IMAGES);
    }
    if (bTakeDeletion(DELETION_ALL_RECORDINGS)) {
        vEmpty(*r.ppsCurrentThumbnail);
        vEmpty(*r.ppsNextThumbnail);
        vEmpty(*r.ppsNextNextThumbnail);
        vSendDelete(DELETE_ALL_RECORDINGS);
    }
    if (!bTakeDeletion(DELETION_CURRENT_IMAGE))
        return;
    THUMBNAIL_HEADER_TYPE* pOldTop = *r.ppsCurrentThumbnail;
    if (pOldTop->eType == THUMBNAIL_NONE)
        return;
    vSendDelete(pOldTop->sName);
    // Turning the three pointers keeps the pictures already loaded for the two remaining files.
    // The old top slot becomes the bottom one, and it is the only slot that needs a new file and a
    // load.
    if ((*r.ppsNextThumbnail)->eType != THUMBNAIL_NONE) {
        // The ring moves up; the positions stay, the list having lost one.
        *r.ppsCurrentThumbnail = *r.ppsNextThumbnail;
        *r.ppsNextThumbnail = *r.ppsNextNextThumbnail;
        *r.ppsNextNextThumbnail = pOldTop;
        // Emptied before the search, so that the bottom slot stays empty when the list has no
        // further file.
        vEmpty(pOldTop);
        if ((*r.ppsNextThumbnail)->eType != THUMBNAIL_NONE) {
            // After the deletion the file after the new middle has the
            // bottom's old place.
            U32 u32Position = s.u32MiddleThumbNailPosition;
            if (eFill(pOldTop, T_UI_UPCALLS_eFindNextThumbNail, &u32Position) != THUMBNAIL_NONE) {
                s.u32BottomThumbNailPosition = s.u32MiddleThumbNailPosition + 1;
                T_VIEW_vRequestThumbnailLoad(pOldTop);
            }
        }
        T_VIEW_vUpdateSnapshotMenu();
    } else if (*r.pePreviousThumbNail != THUMBNAIL_NONE) {
        // The last file of the list was selected, so the selection steps back to the one before
        // it. The old top slot is filled in place; the middle slot is already empty and stays so.
        U32 u32Position = s.u32TopThumbNailPosition;
        eFill(pOldTop, T_UI_UPCALLS_eFindPreviousThumbNail, &u32Position);
        s.u32TopThumbNailPosition = u32Position;
        *r.pePreviousThumbNail = ePeekPrevious(u32Position);
        T_VIEW_vRequestThumbnailLoad(pOldTop);
        T_VIEW_vUpdateSnapshotMenu();
    } else {
        // The deleted file had no neighbour on either side, so nothing is left to select.
        vEmpty(pOldTop);
        T_VIEW_vUpdateSnapshotMenu();
    }
}

// Values of the information text while recording or playing back.
void vRefreshLiveStatistics(SR_VIEW_STATE eState)
{
    S32 s32Lat = 0, s32Lon = 0;
    BOOLEAN bLatValid = FALSE, bLonValid = FALSE;
    // The position counts as valid only when both halves were fetched and are marked valid. If the
    // latitude fails, the longitude is not fetched and keeps its zero.
    s_PingLocation.bValid = H_DATABASE_bFetchS32(FCID("ILAT"), &s32Lat, &bLatValid, nullptr) && bLatValid &&
                            H_DATABASE_bFetchS32(FCID("ILON"), &s32Lon, &bLonValid, nullptr) && bLonValid;
    s_PingLocation.s32LatitudeMM = s32Lat;
    s_PingLocation.s32LongitudeMM = s32Lon;
    s_u32TimeFromStartMs = u32Fetch(FCID("CRTS"), 0);
    // The database counts bytes here, while the statistics are kept in KB.
    s_u32SizeFromStartKB = u32Fetch(FCID("CRBS"), 0) / 1024;
    const U32 u32BytesPerPeriod = u32Fetch(FCID("CRPB"), 0);
    s_u32CurPingPeriodMs = u32Fetch(FCID("CRCP"), 0);
    s_u32AvgPingPeriodMs = u32Fetch(FCID("CRAV"), 0);
    if (eState == SR_VIEW_PLAYBACK) {
        const U32 u32Mode = u32Fetch(KEY_CPSP, PLAYBACK_MODE_STOP);
        // Modes 2 to 5 are those for which vChooseProgressIcons lights a reverse icon; 12 lights
        // pause but counts backwards too. What remains is then the way back to the start: at 2:00
        // in a file of 10:00 this gives 2:00, and 8:00 in the other modes.
        if ((u32Mode >= 2 && u32Mode <= 5) || u32Mode == 12) {
            s_s32RemainingTimeMs = (S32)s_u32TimeFromStartMs;
            s_u32RemainingSizeKB = s_u32SizeFromStartKB;
        } else {
            s_s32RemainingTimeMs = (S32)(s_u32TotalFileTimeMs - s_u32TimeFromStartMs);
            s_u32RemainingSizeKB = s_u32TotalFileSizeKB - s_u32SizeFromStartKB;
        }
    } else if (u32BytesPerPeriod != 0) {
        s_u32TotalCardSizeKB = *review().pu32TotalCardSizeKB;
        s_u32AvailCardSizeKB = *review().pu32AvailCardSizeKB;
        // Turns card space into recording time at the present rate. An average period of 100 ms
        // with 2,048 bytes per period makes 50 ms per KB, so 1,000,000 KB left are 50,000,000 ms,
        // shown as 833:20.
        const double dMsPerKB = (double)s_u32AvgPingPeriodMs * 1024.0 / u32BytesPerPeriod;
        s_u32TotalCardTimeMs = (U32)(s_u32TotalCardSizeKB * dMsPerKB);
        // Signed and 64 bits wide, so that a recording which has outgrown the stored free size
        // gives a negative number, cut to zero below, instead of wrapping to a huge one.
        const S64 s64Left = (S64)s_u32AvailCardSizeKB - s_u32SizeFromStartKB;
        // A large card at a slow ping rate holds more than an S32 of
        // milliseconds: the time stops at the largest value.
        const double dLeftMs = dMsPerKB * (double)s64Left;
        // The range is tested before the cast, because converting a double that does not fit into
        // an S32 is undefined.
        s_s32RemainingTimeMs = dLeftMs >= (double)INT32_MAX ? INT32_MAX : dLeftMs <= 0.0 ? 0 : (S32)dLeftMs;
        s_u32RemainingSizeKB = s64Left > 0 ? (U32)s64Left : 0;
    } else {
        // Without a number of bytes per period no rate can be worked out, so only the card sizes
        // are brought up to date and the times keep their last values.
        s_u32TotalCardSizeKB = *review().pu32TotalCardSizeKB;
        s_u32AvailCardSizeKB = *review().pu32AvailCardSizeKB;
    }
}

// Minutes are not folded into hours: 3,725,000 ms gives "62:05".
void vFormatMinutes(U32 u32Ms, char* pc, size_t n)
{
    snprintf(pc, n, "%u:%02u", u32Ms / 60000, (u32Ms / 1000) % 60);
}

} // namespace

// Draws one slot. Just the top slot, the selected one, gets the triple outline, the arrows and the
// action icon; for the other two the neighbours' types play no part, and the caller passes
// THUMBNAIL_NONE.
void T_VIEW_vDrawThumbNail(BITMAP* pBitmap, THUMBNAIL_TYPE eThumbnail, const THUMBNAIL_HEADER_TYPE* pSlot,
                           THUMBNAIL_LOCATION eLocation, THUMBNAIL_TYPE eThumbnailPrev, THUMBNAIL_TYPE eThumbnailNext)
{
    // The location is used as an index into SLOT_Y, so a value outside top to bottom has to be
    // turned away first.
    if (pBitmap == nullptr || pSlot == nullptr || eThumbnail == THUMBNAIL_NONE || eLocation < THUMBNAIL_LOCATION_TOP ||
        eLocation > THUMBNAIL_LOCATION_BOTTOM)
        return;
    const bool bTop = eLocation == THUMBNAIL_LOCATION_TOP;
    const S32 y = SLOT_Y[eLocation];
    const U32 u32Frame = bTop ? C_FRAME : C_FRAME_OTHER;
    const auto vOutlines = [&] {
        if (!bTop)
            return;
        // Each ring is one pixel further out on every side: for i = 1 it starts at x = 35 and
        // measures 202 by 152 around a slot of 200 by 150.
        for (S32 i = 1; i <= 3; ++i)
            vBox(pBitmap, u32Frame, SLOT_X - i, y - i, (U32)(SLOT_W + 2 * i), (U32)(SLOT_H + 2 * i), false);
    };
    if (eThumbnail == THUMBNAIL_RECORDING_TYPE) {
        vOutlines();
        const ICON* pIcon = pRecordingIcon();
        vIconCentred(pBitmap, pIcon, SLOT_X + SLOT_W / 2, y + SLOT_H / 2);
        const SONAR_RECORD_THUMB_HEADER* h = pSlot->recording;
        if (h != nullptr && h->RecordingStartWaypoint.sName[0] != '\0') {
            char acName[12] = {};
            // The name may fill its field without a terminator, so the precision limits the read
            // to 11 characters, which with the terminator is exactly the size of acName.
            snprintf(acName, sizeof acName, "%.11s", h->RecordingStartWaypoint.sName);
            if (char* pDot = strchr(acName, '.'))
                *pDot = '\0';
            vTextCentred(pBitmap, C_FRAME, SLOT_X + SLOT_W / 2, y + SLOT_H / 2 - pIcon->nHeight / 2 + 3, pFont11(),
                         acName);
        }
    } else if (pSlot->bWrongSizeThumbnail) {
        vOutlines();
        vIconCentred(pBitmap, pImproperScreenIcon(), SLOT_X + SLOT_W / 2, y + SLOT_H / 2);
    } else {
        // The frame is a filled box, three pixels larger than the picture on every side, and must
        // be drawn before the pixels that cover its middle.
        vBox(pBitmap, u32Frame, 33, y - 3, 206, 156);
        if (pSlot->snapshot != nullptr) {
            // The picture is stored row by row, SLOT_W pixels to a row. Row 0 lands on the slot's
            // y and later rows go upwards.
            for (S32 r = 0; r < SLOT_H; ++r)
                for (S32 c = 0; c < SLOT_W; ++c)
                    G_PIXEL_vPut(pBitmap, SLOT_X + c, y + r, pSlot->snapshot->ImageData[r * SLOT_W + c]);
        }
    }
    if (!bTop)
        return;
    const T_VIEW_REVIEW r = review();
    const THUMBNAIL_SCROLL_INFO& s = *r.psScrollInfo;
    // The up arrow is also drawn at position 1, where no previous file exists; the down arrow
    // below is likewise kept at the last position.
    if (eThumbnailPrev != THUMBNAIL_NONE || s.u32TopThumbNailPosition == 1)
        vIcon(pBitmap, pArrowIcon(ARROW::UP, s.eScrollState == THUMBNAIL_SCROLL_STATE_UP), SLOT_X + SLOT_W / 2 - 8,
              y + 157);
    if (eThumbnailNext != THUMBNAIL_NONE || s.u32TopThumbNailPosition == T_UI_UPCALLS_u32ThumbNailsInList())
        vIcon(pBitmap, pArrowIcon(ARROW::DOWN, s.eScrollState == THUMBNAIL_SCROLL_STATE_DOWN),
              SLOT_X + SLOT_W / 2 - 8, y - 7 - 16);
    // A picture marked as being of the wrong size gets neither the right arrow nor the zoom icon.
    if (!pSlot->bWrongSizeThumbnail) {
        const ICON* pRight = pArrowIcon(ARROW::RIGHT, s.eScrollState == THUMBNAIL_SCROLL_STATE_RIGHT);
        vIcon(pBitmap, pRight, 243, y + SLOT_H / 2 - 8);
        const ICON* pNext = eThumbnail == THUMBNAIL_RECORDING_TYPE ? pStartPlaybackIcon() : pZoomInIcon();
        vIcon(pBitmap, pNext, 243 + pRight->nWidth + 4, y + SLOT_H / 2 - 8);
    }
}

void T_VIEW_vDrawImageInfoBox(BITMAP* pBitmap, THUMBNAIL_TYPE eThumbnail)
{
    if (pBitmap == nullptr)
        return;
    const SR_VIEW_STATE eState = T_VIEW_eGetSRViewState();
    const bool bTall =
        eThumbnail == THUMBNAIL_RECORDING_TYPE || eState == SR_VIEW_RECORDING || eState == SR_VIEW_PLAYBACK;
    // Both forms end at y = 560. The tall one adds a second row of 75 pixels below for the ping
    // periods and what remains, so this choice must agree with bRecording in
    // T_VIEW_vDrawImageInfoText.
    const S32 y = bTall ? 410 : 485;
    const U32 h = bTall ? 150 : 75;
    vBox(pBitmap, C_INFO_BOX, 310, y, 474, h);
    vBox(pBitmap, C_FRAME, 309, y - 1, 476, h + 2, false);
    vBox(pBitmap, C_FRAME, 308, y - 2, 478, h + 4, false);
    vBox(pBitmap, C_INFO_BOX, 307, y - 3, 480, h + 6, false);
    for (S32 rowTop : {485, 410}) {
        if (!bTall && rowTop == 410)
            continue;
        vBox(pBitmap, C_FRAME, 467, rowTop, 2, 75);
        vBox(pBitmap, C_FRAME, 625, rowTop, 2, 75);
    }
    // The line between the rows is drawn in three pieces that stop short of the vertical
    // separators, at 312 to 466, 470 to 624 and 628 to 782.
    if (bTall)
        for (S32 x : {312, 470, 628})
            vBox(pBitmap, C_FRAME, x, 484, 154, 2);
}

namespace {

// Writes into one of six cells, numbered from left to right and from the top row down. Cell 4 has
// x0 = 310 + 158 = 468 and y0 = 560 - 150 = 410, which centres its text on x = 547. A null pcLower
// puts the upper text alone at mid height.
void vCell(BITMAP* pBitmap, int k, const char* pcUpper, const char* pcLower)
{
    const S32 x0 = 310 + 158 * (k % 3);
    const S32 y0 = 560 - 75 * (k / 3 + 1);
    const S32 cx = k == 0 ? 389 : x0 + 79;
    if (pcLower == nullptr) {
        vTextCentred(pBitmap, C_INFO_TEXT, cx, y0 + 28, pFont11(), pcUpper);
        return;
    }
    vTextCentred(pBitmap, C_INFO_TEXT, cx, y0 + 40, pFont11(), pcUpper);
    vTextCentred(pBitmap, C_INFO_TEXT, cx, y0 + 10, pFont11(), pcLower);
}

// The latitude and longitude texts of a Mercator position, in the map
// datum and the position format chosen; left as they are for a position
// that does not convert (a damaged file's) or without the navigation's
// formatter.
void vFormatPosition(S32 s32LongitudeMM, S32 s32LatitudeMM, char* pcLat, char* pcLon, size_t n)
{
    const POINT pt = {s32LongitudeMM, s32LatitudeMM};
    POSITION pos{};
    if (nv_MeterToDegr(&pt, &pos) != NV_OK)
        return;
    U32 u32Datum = 0;
    // The position is shifted only when a datum is set and lies within the table; otherwise the
    // WGS84 values are formatted as they are.
    if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr) && u32Datum < (U32)NO_MORE_DATUMS)
        WGS84_2_Datum(pos.lat, pos.lon, &pos.lat, &pos.lon, (DATUM_PLANE)u32Datum);
    const U32 u32Format = u32Fetch(FCID("SIPF"), 6);
    const U32 nLang = nCurrentLanguage();
    char acLat[64] = {}, acLon[64] = {};
    // Both texts are formatted into local buffers first, so the caller gets a complete pair or
    // keeps what it had, never a new latitude beside an old longitude.
    if (!T_UI_UPCALLS_bFormatPosition(D_POSITION_LAT, pos.lat, acLat, u32Format, nLang) ||
        !T_UI_UPCALLS_bFormatPosition(D_POSITION_LON, pos.lon, acLon, u32Format, nLang) || acLat[0] == '\0' ||
        acLon[0] == '\0')
        return;
    snprintf(pcLat, n, "%s", acLat);
    snprintf(pcLon, n, "%s", acLon);
}

} // namespace

void T_VIEW_vDrawImageInfoText(BITMAP* pBitmap, THUMBNAIL_TYPE eThumbnail)
{
    if (pBitmap == nullptr)
        return;
    const SR_VIEW_STATE eState = T_VIEW_eGetSRViewState();
    const T_VIEW_REVIEW r = review();
    const THUMBNAIL_HEADER_TYPE* pSlot = *r.ppsCurrentThumbnail;
    const bool bLive = eState == SR_VIEW_RECORDING || eState == SR_VIEW_PLAYBACK;
    const bool bRecording = bLive || eThumbnail == THUMBNAIL_RECORDING_TYPE;
    // Texts start as a single blank, so a cell whose value is unknown is drawn empty instead of
    // showing stale characters.
    char acName[32] = " ";
    bool bTimeValid = false;
    U32 u32DateTime = 0;
    PING_LOCATION where;
    if (eState == SR_VIEW_RECORDING) {
        snprintf(acName, sizeof acName, "%.24s", r.psRecordFilename);
        bTimeValid = true;
        // The clock of a running recording is its start time plus the whole seconds elapsed:
        // 90,500 ms adds 90.
        u32DateTime = *r.pu32RecordStartDateTime + s_u32TimeFromStartMs / 1000;
        where = s_PingLocation;
    } else if (eState == SR_VIEW_PLAYBACK) {
        // The waypoint's name fills its field, with no terminator then.
        if (pSlot->recording != nullptr)
            snprintf(acName, sizeof acName, "%.*s", (int)sizeof pSlot->recording->RecordingStartWaypoint.sName,
                     pSlot->recording->RecordingStartWaypoint.sName);
        BOOLEAN bValid = FALSE;
        U32 u32Now = 0;
        bTimeValid = H_DATABASE_bFetchU32(FCID("IDTM"), &u32Now, &bValid, nullptr) && bValid;
        u32DateTime = u32Now;
        where = s_PingLocation;
    } else if (eThumbnail != THUMBNAIL_NONE) {
        // The file's name, without the card and folder it lies in.
        const char* pcSlash = strrchr(pSlot->sName, '/');
        snprintf(acName, sizeof acName, "%.24s", pcSlash != nullptr ? pcSlash + 1 : pSlot->sName);
        const THUMBNAIL_WAYPOINT* pWaypoint = nullptr;
        // The waypoint is used only when the header marks it valid. T_VIEW_vRequestThumbnailLoad
        // clears that mark, so time and position stay blank until the file has been loaded, while
        // the name shows at once.
        if (eThumbnail == THUMBNAIL_IMAGE_TYPE && pSlot->snapshot != nullptr && pSlot->snapshot->Header.WaypointValid)
            pWaypoint = &pSlot->snapshot->Header.Image_Waypoint;
        else if (eThumbnail == THUMBNAIL_RECORDING_TYPE && pSlot->recording != nullptr &&
                 pSlot->recording->bWaypointValid)
            pWaypoint = &pSlot->recording->RecordingStartWaypoint;
        if (pWaypoint != nullptr) {
            bTimeValid = true;
            u32DateTime = pWaypoint->u32DateTime;
            where = PING_LOCATION{true, pWaypoint->pt.x, pWaypoint->pt.y};
        }
    }
    if (acName[0] == '\0')
        snprintf(acName, sizeof acName, " ");
    vCell(pBitmap, 0, acName, nullptr);
    char acTime[32] = " ", acDate[32] = " ";
    if (bTimeValid) {
        BOOLEAN bBlink = TRUE;
        T_INFO_vFormatTime((time_t)u32DateTime, TRUE, TRUE, acTime, acDate, &bBlink);
    }
    vCell(pBitmap, 1, acTime, acDate);
    char acLat[64] = " ", acLon[64] = " ";
    if (where.bValid)
        vFormatPosition(where.s32LongitudeMM, where.s32LatitudeMM, acLat, acLon, sizeof acLat);
    vCell(pBitmap, 2, acLat, acLon);
    // A snapshot has the low box with a single row, so the cells of the second row must not be
    // written.
    if (!bRecording)
        return;
    const int nLang = nCurrentLanguage();
    char acUpper[48], acLower[48];
    snprintf(acUpper, sizeof acUpper, "%s:", Current_Ping[nLang]);
    snprintf(acLower, sizeof acLower, "%u mS", s_u32CurPingPeriodMs);
    vCell(pBitmap, 3, acUpper, acLower);
    snprintf(acUpper, sizeof acUpper, "%s:", Average_Ping[nLang]);
    snprintf(acLower, sizeof acLower, "%u mS", s_u32AvgPingPeriodMs);
    vCell(pBitmap, 4, acUpper, acLower);
    snprintf(acUpper, sizeof acUpper, "%s:", Remaining[nLang]);
    T_VIEW_vFormatRemaining(s_s32RemainingTimeMs, s_u32RemainingSizeKB, acLower, sizeof acLower);
    vCell(pBitmap, 5, acUpper, acLower);
}

namespace {

// The screen while recording or playing back. It uses the list's top slot for the type and names,
// but shows the recording icon in that place whatever the slot holds.
void vDrawRecordingInfo(BITMAP* pBitmap)
{
    const T_VIEW_REVIEW r = review();
    const THUMBNAIL_HEADER_TYPE* pTop = *r.ppsCurrentThumbnail;
    T_VIEW_vDrawImageInfoBox(pBitmap, pTop->eType);
    T_VIEW_vDrawImageInfoText(pBitmap, pTop->eType);
    T_VIEW_vDrawProgressBar(pBitmap, pTop->eType, pTop);
    const ICON* pIcon = pRecordingIcon();
    vIconCentred(pBitmap, pIcon, SLOT_X + SLOT_W / 2, SLOT_Y[0] + SLOT_H / 2);
}

} // namespace

// ---- Statistics and icons shared with the controls ----

void t_view_review::vClearStatistics(void)
{
    // Clears the running values and the card values. The file totals and ping periods are not
    // touched, so those of the recording last selected stay in force.
    s_u32TimeFromStartMs = 0;
    s_u32SizeFromStartKB = 0;
    s_s32RemainingTimeMs = 0;
    s_u32RemainingSizeKB = 0;
    s_u32TotalCardTimeMs = 0;
    s_u32TotalCardSizeKB = 0;
    s_u32AvailCardSizeKB = 0;
    s_PingLocation.bValid = false;
}

// Puts the icon row into the state for a playback mode. Each slot first gets its inactive icon,
// then at most one is lit; the fast variants share a slot, as modes 2 and 3 do in slot 0. A mode
// not listed leaves every icon inactive.
void t_view_review::vChooseProgressIcons(U32 u32Mode)
{
    const MODE_ICON aeIcons[9] = {MODE_ICON::REW,      MODE_ICON::PLAYREV, MODE_ICON::PLAYREWSLOW,
                                  MODE_ICON::PAUSE,    MODE_ICON::PLAYSLOW, MODE_ICON::PLAY,
                                  MODE_ICON::FFW1,     MODE_ICON::REC,     MODE_ICON::STOP};
    for (int i = 0; i < 9; ++i)
        s_pProgressIcon[i] = pModeIcon(aeIcons[i], MODE_LOOK::INACTIVE);
    const auto active = [](int slot, MODE_ICON e) { s_pProgressIcon[slot] = pModeIcon(e, MODE_LOOK::ACTIVE); };
    switch (u32Mode) {
    case 2: active(0, MODE_ICON::REW2); break;
    case 3: active(0, MODE_ICON::REW1); break;
    case 4: active(1, MODE_ICON::PLAYREV); break;
    case 5: active(2, MODE_ICON::PLAYREWSLOW); break;
    case 6:
    case 12:
    case 15:
    case 16: active(3, MODE_ICON::PAUSE); break;
    case 7: active(4, MODE_ICON::PLAYSLOW); break;
    case 8: active(5, MODE_ICON::PLAY); break;
    case 9: active(6, MODE_ICON::FFW1); break;
    case 10: active(6, MODE_ICON::FFW2); break;
    case 13: active(8, MODE_ICON::STOP); break;
    case 14: active(7, MODE_ICON::REC); break;
    default: break;
    }
    // Modes 15 and 16 both light pause, but each bars one direction: 15 the three reverse icons in
    // slots 0 to 2, and 16 the three forward ones in slots 4 to 6.
    if (u32Mode == 15)
        for (int i = 0; i < 3; ++i)
            s_pProgressIcon[i] = pModeIcon(aeIcons[i], MODE_LOOK::NOT_AVAILABLE);
    if (u32Mode == 16)
        for (int i = 4; i < 7; ++i)
            s_pProgressIcon[i] = pModeIcon(aeIcons[i], MODE_LOOK::NOT_AVAILABLE);
    // The widths start with the gaps: seven icons have six gaps of 26 pixels, which is 156, and
    // two icons have one. The 26 must match the step used in T_VIEW_vDrawProgressBar, or the rows
    // are no longer centred.
    s_u32ModeBarWidthRow1 = 156;
    s_u32ModeBarWidthRow2 = 26;
    for (int i = 0; i < 9; ++i) {
        s_u32ProgressIconWidth[i] = (U32)s_pProgressIcon[i]->nWidth;
        (i < 7 ? s_u32ModeBarWidthRow1 : s_u32ModeBarWidthRow2) += s_u32ProgressIconWidth[i];
    }
}

// ---- Texts ----

void T_VIEW_vFormatCardSize(U32 u32KB, char* pc, size_t n)
{
    // Below 100 MB one decimal is shown, up to 1 GB none, and from there GB with one: 51,200 KB
    // gives "50.0MB", 512,000 gives "500MB" and 2,097,152 gives "2.0GB".
    if (u32KB < 102400)
        snprintf(pc, n, "%.1fMB", u32KB / 1024.0);
    else if (u32KB < 1048576)
        snprintf(pc, n, "%.0fMB", u32KB / 1024.0);
    else
        snprintf(pc, n, "%.1fGB", u32KB / 1048576.0);
}

void T_VIEW_vFormatRemaining(S32 s32Ms, U32 u32KB, char* pc, size_t n)
{
    // What is left is never negative: time and size show without a sign.
    const U32 u32Ms = s32Ms > 0 ? (U32)s32Ms : 0;
    char acSize[24];
    T_VIEW_vFormatCardSize(u32KB, acSize, sizeof acSize);
    // For example, 125,000 ms and 51,200 KB give "2:05 50.0MB".
    snprintf(pc, n, "%u:%02u %s", u32Ms / 60000, (u32Ms / 1000) % 60, acSize);
}

// Spreads the recording's time over the pings of one beam: 60,000 ms with two beams in the mask
// and 1,200 pings give 100 ms. Without pings, as in a header whose load is still pending, it falls
// back to the first ping's period and so avoids dividing by zero.
U32 T_VIEW_u32AveragePingPeriod(const SONAR_RECORD_THUMB_HEADER* h)
{
    if (h->u32NumberOfPings == 0)
        return h->u32FirstPingPeriodMs;
    const U32 u32Beams = (U32)std::popcount(h->u32BeamMask);
    return (U32)((U64)h->u32TotalTimeMs * u32Beams / h->u32NumberOfPings);
}

// ---- Requests ----

std::recursive_mutex& T_VIEW_REVIEW_rmSlotLock(void)
{
    // The lock is recursive because the draw callback and T_VIEW_vLoadImageThumbnails hold it
    // while they call T_VIEW_vRequestThumbnailLoad, which takes it again; a plain mutex would lock
    // up there. As a local static it is created on first use.
    static std::recursive_mutex s_lock;
    return s_lock;
}

// Resets what the slot shows and then asks the card task for its contents. The type and name must
// be set beforehand, since they decide which command is sent and for which file.
void T_VIEW_vRequestThumbnailLoad(THUMBNAIL_HEADER_TYPE* p)
{
    std::lock_guard<std::recursive_mutex> guard(T_VIEW_REVIEW_rmSlotLock());
    if (p == nullptr || p->eType == THUMBNAIL_NONE)
        return;
    p->bWrongSizeThumbnail = FALSE;
    p->u32CardSizeKB = 0;
    p->u32CardAvailableKB = 0;
    if (p->eType == THUMBNAIL_RECORDING_TYPE) {
        if (p->recording != nullptr) {
            // The old header would otherwise be shown under the new file's name until the load is
            // done. Clearing these three hides the time and position, the ping count and the
            // waypoint's name.
            p->recording->bWaypointValid = FALSE;
            p->recording->u32NumberOfPings = 0;
            p->recording->RecordingStartWaypoint.sName[0] = '\0';
        }
        vSendLoad(CMD_ID_LOAD_RECORDING, p);
    } else {
        if (p->snapshot != nullptr) {
            p->snapshot->Header.WaypointValid = FALSE;
            // The picture is painted in the background colour, so the slot looks empty instead of
            // showing the previous file while it waits.
            for (COLOR& c : p->snapshot->ImageData)
                c = col(C_BACKGROUND);
        }
        vSendLoad(CMD_ID_LOAD_THUMBNAIL, p);
    }
}

// Loads the selected file again and rebuilds the two slots below it from the list. The selection
// and its position stay as they are; with nothing selected, all three slots end up empty.
void T_VIEW_vLoadImageThumbnails(void)
{
    std::lock_guard<std::recursive_mutex> guard(T_VIEW_REVIEW_rmSlotLock());
    const T_VIEW_REVIEW r = review();
    vEmpty(*r.ppsNextThumbnail);
    vEmpty(*r.ppsNextNextThumbnail);
    if ((*r.ppsCurrentThumbnail)->eType == THUMBNAIL_NONE)
        return;
    T_VIEW_vRequestThumbnailLoad(*r.ppsCurrentThumbnail);
    vFillBelowTop();
}

void T_VIEW_vLoadFullViewImage(void)
{
    const T_VIEW_REVIEW r = review();
    const U32 u32Top = r.psScrollInfo->u32TopThumbNailPosition;
    char acName[THUMBNAIL_NAME_BYTES] = {};
    // The find moves the position it is given, so it gets a copy, and the look for a previous file
    // of any type starts again from the unchanged u32Top.
    U32 u32Position = u32Top;
    *r.pePreviousThumbNailImage = T_UI_UPCALLS_eFindPreviousThumbNailImage(acName, &u32Position);
    *r.pePreviousThumbNail = ePeekPrevious(u32Top);
    // The full-screen bitmap is made on first use and then kept for later images. Without a
    // display buffer or a header the function gives up before anything is sent.
    BITMAP* pImage = r.ppFileImage->load();
    if (pImage == nullptr) {
        U32* pu32Page = H_DISPLAY_pu32GetDisplayBuffer();
        if (pu32Page == nullptr)
            return;
        pImage = G_BUFFERS_pCreateFullScreenBitmapHeader();
        if (pImage == nullptr) {
            // The page has no owner yet at this point, so it must be given back here or it would
            // be lost.
            H_DISPLAY_vFreeDisplayBuffer(pu32Page);
            return;
        }
        pImage->pBuffer = pu32Page;
        *r.ppFileImage = pImage;
    }
    MBOX mbox = 0;
    if (bFetchCardMailbox(&mbox)) {
        // Four bytes longer than a name, so that ".PNG" still fits when the name has no dot.
        // Otherwise everything from the first dot on is replaced: "A12.XYZ" becomes "A12.PNG".
        char acFile[THUMBNAIL_NAME_BYTES + 4] = {};
        snprintf(acFile, sizeof acFile, "%s", (*r.ppsCurrentThumbnail)->sName);
        if (char* pDot = strchr(acFile, '.'))
            *pDot = '\0';
        strncat(acFile, ".PNG", sizeof acFile - strlen(acFile) - 1);
        auto* pMail = static_cast<MSG_LOAD_BMP*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_LOAD_BMP)));
        if (pMail != nullptr) {
            memset(static_cast<void*>(pMail), 0, sizeof *pMail);
            pMail->header.Cmd = CMD_ID_LOAD_BMP;
            pMail->pBitmap = pImage;
            pMail->pcName = pcCopy(acFile);
            // fetch_add returns the old number, so one is added to get this request's own. The
            // mail also carries the counter's address, so the receiver can compare the two and see
            // whether a newer request has been made since.
            pMail->u32RequestId = r.pu32LatestRequestID->fetch_add(1) + 1;
            pMail->pu32LatestRequestId = r.pu32LatestRequestID;
            if (pMail->pcName == nullptr)
                H_MEMORY_vFree(pMail);
            else
                vSend(pMail);
        }
    }
    T_VIEW_vUpdateSnapshotMenu();
}

// ---- Drawing ----

void T_VIEW_vDrawSnapshotRecordingBackground(BITMAP* pBitmap, U8 u8Mode)
{
    // u8Mode is a set of bits: 1 clears to the background and 2 draws the border, so 3 does both.
    // The clearing comes first because it would wipe out the border.
    if (u8Mode & 1)
        G_BMP_vSet(pBitmap, col(C_BACKGROUND));
    if (u8Mode & 2) {
        for (S32 i = 0; i <= 4; ++i)
            vBox(pBitmap, C_FRAME, i, i, (U32)(800 - 2 * i), (U32)(600 - 2 * i), false);
        vBox(pBitmap, C_MESSAGE_BACK, 5, 5, 790, 590, false);
    }
}

void T_VIEW_vDrawSnapshotPreviewBorder(BITMAP* pBitmap) { T_VIEW_vDrawSnapshotRecordingBackground(pBitmap, 2); }

// The draw callback of the view. It holds the slot lock from start to end, so the slots cannot
// change under it through functions that take the same lock. The full image and the live views
// return early; list upkeep and deletions are served in the list view alone.
void T_VIEW_vDrawCaptureReviewView(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    std::lock_guard<std::recursive_mutex> guard(T_VIEW_REVIEW_rmSlotLock());
    const T_VIEW_REVIEW r = review();
    THUMBNAIL_SCROLL_INFO& s = *r.psScrollInfo;
    const SR_VIEW_STATE eState = T_VIEW_eGetSRViewState();
    switch (eState) {
    case SR_VIEW_FULLIMAGE: {
        BITMAP* pImage = r.ppFileImage->load();
        // The image is copied only while an image is still selected; otherwise the background
        // stands in for it. The border and icons follow, because the copy would cover them.
        if ((*r.ppsCurrentThumbnail)->eType == THUMBNAIL_IMAGE_TYPE && pImage != nullptr)
            G_BMP_vCopyRegion(pImage, pBitmap, 0, 0, 800);
        else
            T_VIEW_vDrawSnapshotRecordingBackground(pBitmap, 1);
        T_VIEW_vDrawSnapshotRecordingBackground(pBitmap, 2);
        vIcon(pBitmap, pArrowIcon(ARROW::UP, s.eScrollState == THUMBNAIL_SCROLL_STATE_UP), 400 - 8, 593 - 16);
        vIcon(pBitmap, pArrowIcon(ARROW::DOWN, s.eScrollState == THUMBNAIL_SCROLL_STATE_DOWN), 400 - 8, 7);
        const ICON* pZoom = pZoomOutIcon();
        vIcon(pBitmap, pZoom, 7, 300 - pZoom->nHeight / 2);
        vIcon(pBitmap, pArrowIcon(ARROW::LEFT, s.eScrollState == THUMBNAIL_SCROLL_STATE_LEFT),
              7 + pZoom->nWidth + 2, 300 - 8);
        // The arrows have now been drawn in their pressed look, so the state is dropped and they
        // appear released at the next draw.
        s.eScrollState = THUMBNAIL_SCROLL_STATE_NONE;
        return;
    }
    case SR_VIEW_RECORDING:
    case SR_VIEW_PLAYBACK:
        T_VIEW_vDrawSnapshotRecordingBackground(pBitmap, 3);
        vRefreshLiveStatistics(eState);
        vDrawRecordingInfo(pBitmap);
        return;
    default:
        break;
    }
    T_VIEW_vDrawSnapshotRecordingBackground(pBitmap, 3);
    const bool bNoFile = bUpkeepList(pBitmap);
    THUMBNAIL_HEADER_TYPE* pTop = *r.ppsCurrentThumbnail;
    // Must come before the information text and the progress bar, which take their numbers from
    // these statistics and not from the slot.
    if (!bNoFile && pTop->eType == THUMBNAIL_RECORDING_TYPE && pTop->recording != nullptr)
        vLoadRecordingStatistics(pTop->recording);
    s.nThumbNailsDisplayed = 0;
    if (!bNoFile && pTop->eType != THUMBNAIL_NONE) {
        *r.pbAllDeleted = FALSE;
        ++s.nThumbNailsDisplayed;
        T_VIEW_vDrawThumbNail(pBitmap, pTop->eType, pTop, THUMBNAIL_LOCATION_TOP, *r.pePreviousThumbNail,
                              (*r.ppsNextThumbnail)->eType);
        T_VIEW_vDrawImageInfoBox(pBitmap, pTop->eType);
        T_VIEW_vDrawImageInfoText(pBitmap, pTop->eType);
        T_VIEW_vDrawProgressBar(pBitmap, pTop->eType, pTop);
        // The slots hold consecutive files, so the first empty one ends the list and the count
        // then says which slots are in use.
        for (THUMBNAIL_LOCATION e : {THUMBNAIL_LOCATION_MIDDLE, THUMBNAIL_LOCATION_BOTTOM}) {
            const THUMBNAIL_HEADER_TYPE* pSlot = e == THUMBNAIL_LOCATION_MIDDLE ? *r.ppsNextThumbnail
                                                                                : *r.ppsNextNextThumbnail;
            if (pSlot->eType == THUMBNAIL_NONE)
                break;
            ++s.nThumbNailsDisplayed;
            T_VIEW_vDrawThumbNail(pBitmap, pSlot->eType, pSlot, e, THUMBNAIL_NONE, THUMBNAIL_NONE);
        }
    }
    if (s.nThumbNailsDisplayed > 0)
        vDrawScrollBar(pBitmap);
    else
        s.eScrollState = THUMBNAIL_SCROLL_STATE_NONE;
    vServeDeletions();
    // The slot pointer is read again because the deletions may have swapped the slots, which
    // leaves pTop out of date. With bNoFile set the message has already been drawn by bUpkeepList.
    if (*r.pbAllDeleted && !bNoFile && (*r.ppsCurrentThumbnail)->eType == THUMBNAIL_NONE)
        vDrawNoImages(pBitmap);
}

// Draws the frame, the scale and its labels, the slider and the mode icons. The scale means file
// time in playback, card space while recording or for an image, and the file's length for a
// selected recording.
void T_VIEW_vDrawProgressBar(BITMAP* pBitmap, THUMBNAIL_TYPE eCurrent, const THUMBNAIL_HEADER_TYPE* pCurrent)
{
    const SR_VIEW_STATE eState = T_VIEW_eGetSRViewState();
    POINT pt{310, 13};
    G_BOX_vDrawRounded(pBitmap, col(C_TEXT), &pt, 478, 202, 3);
    pt = {311, 14};
    G_BOX_vDrawRounded(pBitmap, col(C_TEXT), &pt, 476, 200, 3);
    vBox(pBitmap, C_TRACK, 348, 70, 400, 22);
    vBox(pBitmap, C_BAR_SHADOW, 349, 68, 400, 22);
    vBox(pBitmap, C_TEXT, 349, 69, 399, 22);
    vBox(pBitmap, C_TEXT, 348, 57, 3, 11);
    vBox(pBitmap, C_TEXT, 746, 57, 3, 11);

    char acEndTime[16] = "", acCurrentTime[16] = "", acEndSize[16] = "", acCurrentSize[16] = "";
    double f = 0.0;
    bool bSlider = true;
    bool bModeIcons = false;
    if (eState == SR_VIEW_PLAYBACK) {
        vFormatMinutes(s_u32TotalFileTimeMs, acEndTime, sizeof acEndTime);
        vFormatMinutes(s_u32TimeFromStartMs, acCurrentTime, sizeof acCurrentTime);
        // f is the filled share of the scale, from 0 to 1, and also places the slider below. A
        // total of zero, as before any file was loaded, gives 0 instead of a division by zero.
        f = s_u32TotalFileTimeMs != 0 ? (double)s_u32TimeFromStartMs / s_u32TotalFileTimeMs : 0.0;
        vBox(pBitmap, C_PLAYED, 348, 70, (U32)(f * 401), 22);
        bModeIcons = true;
    } else if (eState == SR_VIEW_RECORDING) {
        T_VIEW_vFormatCardSize(s_u32TotalCardSizeKB, acEndSize, sizeof acEndSize);
        vFormatMinutes(s_u32TotalCardTimeMs, acEndTime, sizeof acEndTime);
        vFormatMinutes(s_u32TimeFromStartMs, acCurrentTime, sizeof acCurrentTime);
        snprintf(acCurrentSize, sizeof acCurrentSize, "%.1fMB", s_u32SizeFromStartKB / 1024.0);
        f = s_u32TotalCardSizeKB != 0 ? (double)s_u32SizeFromStartKB / s_u32TotalCardSizeKB : 0.0;
        vBox(pBitmap, C_FRAME, 348, 70, (U32)(f * 401), 22);
        if (s_u32TotalCardSizeKB != 0) {
            // Space used by other files is drawn from the right end. With 600 of 1,000 KB
            // available, x = 348 + 240 = 588 and the piece is 161 pixels wide; this recording's
            // own share grows from the left.
            const double fAvail = (double)s_u32AvailCardSizeKB / s_u32TotalCardSizeKB;
            const S32 x = 348 + (S32)(fAvail * 401);
            if (x < 749)
                vBox(pBitmap, C_OTHER_FILES, x, 70, (U32)(749 - x), 22);
        }
        bModeIcons = true;
    } else if (eCurrent == THUMBNAIL_IMAGE_TYPE && pCurrent != nullptr) {
        T_VIEW_vFormatCardSize(pCurrent->u32CardSizeKB, acEndSize, sizeof acEndSize);
        // For an image f is the free share of the card, so the used part is drawn from there to
        // the right end and there is no slider. Until the load has filled in the card sizes f is 0
        // and the whole bar shows as used.
        f = pCurrent->u32CardSizeKB != 0 ? (double)pCurrent->u32CardAvailableKB / pCurrent->u32CardSizeKB : 0.0;
        bSlider = false;
        const S32 x = 348 + (S32)(f * 401);
        if (x < 749)
            vBox(pBitmap, C_FRAME, x, 70, (U32)(749 - x), 22);
    } else if (eCurrent == THUMBNAIL_RECORDING_TYPE) {
        vFormatMinutes(s_u32TotalFileTimeMs, acEndTime, sizeof acEndTime);
        snprintf(acCurrentTime, sizeof acCurrentTime, "0:00");
        bModeIcons = true;
    }
    const FONT_DEF* pFont = pFont11();
    // The width of two digits and half a colon. Added to the right edge of a time text, it puts
    // the colon on the given x, however many digits the minutes have.
    const S32 c = pFont != nullptr ? (S32)(2 * G_FONTS_u32GetWidth(pFont, '0') + G_FONTS_u32GetWidth(pFont, ':') / 2) : 0;
    // No end time means that the scale is one of card size, so it is labelled from "0" to the
    // size. With an end time the labels are times, and a size goes on a second line if there is
    // one.
    if (acEndTime[0] == '\0') {
        vTextCentred(pBitmap, C_TEXT, 350, 41, pFont, "0");
        vTextCentred(pBitmap, C_TEXT, 743, 41, pFont, acEndSize);
    } else {
        vTextRight(pBitmap, C_TEXT, 350 + c, 41, pFont, "0:00");
        vTextRight(pBitmap, C_TEXT, 749 + c, 41, pFont, acEndTime);
        if (acEndSize[0] != '\0')
            vTextRight(pBitmap, C_TEXT, 749 + c, 23, pFont, acEndSize);
    }
    if (bSlider) {
        vIconCentred(pBitmap, pSliderIcon(), 350 + (S32)(f * 399), 80);
        vTextRight(pBitmap, C_TEXT, 351 + c + (S32)(f * 401), 107, pFont, acCurrentTime);
        if (acCurrentSize[0] != '\0')
            vTextCentred(pBitmap, C_TEXT, 348 + (S32)(f * 401), 124, pFont, acCurrentSize);
    }
    // Without a first icon vChooseProgressIcons has not run yet and the row holds null pointers,
    // so nothing more may be drawn.
    if (!bModeIcons || s_pProgressIcon[0] == nullptr)
        return;
    // Centres the row on the bar: seven icons of 20 pixels and the gaps make 296, which leaves
    // 105, so the row starts at 348 + 52 = 400.
    S32 x = 348 + (S32)(401 - s_u32ModeBarWidthRow1) / 2;
    for (int i = 0; i < 7; ++i) {
        vIcon(pBitmap, s_pProgressIcon[i], x, 179);
        x += (S32)s_u32ProgressIconWidth[i] + 26;
    }
    // The record and stop icons, slots 7 and 8, form a second row 30 pixels below, centred by its
    // own width.
    x = 348 + (S32)(401 - s_u32ModeBarWidthRow2) / 2;
    for (int i = 7; i < 9; ++i) {
        vIcon(pBitmap, s_pProgressIcon[i], x, 149);
        x += (S32)s_u32ProgressIconWidth[i] + 26;
    }
}
