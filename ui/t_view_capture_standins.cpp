// STAND-INS of the snapshot, message and review neighbours (see the header).
#include "ui/t_view_capture_standins.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_fonts.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "ui/neighbour_standins.h"
#include "ui/t_ui_upcalls.h"
#include "ui/t_view_private.h"
#include "ui/u_dialog.h"

#include <cstring>

namespace {

// The same index as the page the composition fills when no background view is shown.
constexpr U32 COLOR_REVIEW_BACKGROUND = 34;
constexpr U32 CAPTION_MARGIN = 9;
constexpr U32 CAPTION_EDGE = 10;

// Repeats one text in the language slots, so indexing with nCurrentLanguage() gives the same
// English words whatever language is set.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Playback_Paused = ALL_LANGUAGES("Playback Paused");
TEXT_TABLE Sonar_Recording = ALL_LANGUAGES("Sonar Recording");
TEXT_TABLE Track_Recording = ALL_LANGUAGES("Track Recording");

} // namespace

// Returns THUMBNAIL_NONE and leaves *pu32Position untouched when nothing matches. pcName may be
// null, otherwise it needs room for THUMBNAIL_NAME_BYTES; pu32Position must be valid.
THUMBNAIL_TYPE T_VIEW_eStandInFindLatestThumbnail(THUMBNAIL_TYPE eType, char* pcName, U32* pu32Position)
{
    U32 u32Position = 0;
    U32 u32Found = 0;
    char acName[THUMBNAIL_NAME_BYTES] = {};
    for (;;) {
        const THUMBNAIL_TYPE e = T_UI_UPCALLS_eFindNextThumbNail(acName, &u32Position);
        if (e == THUMBNAIL_NONE)
            break;
        // Each match overwrites the one before, so the last one stays: matches at positions 3 and
        // 9 give 9.
        if (e == eType) {
            u32Found = u32Position;
            if (pcName != nullptr)
                memcpy(pcName, acName, THUMBNAIL_NAME_BYTES);
        }
    }
    // Zero stands for no match, so a find has to report a non-zero position to count.
    if (u32Found == 0)
        return THUMBNAIL_NONE;
    *pu32Position = u32Found;
    return eType;
}

namespace {

// A caption in a dialog box at the top, centred across the page.
void vDrawCaption(BITMAP* pBitmap, const char* pcText)
{
    // Loaded once, so the pointer tested for null is also the one used for measuring and drawing.
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    if (pBitmap == nullptr || pFont == nullptr || pcText == nullptr || *pcText == '\0')
        return;
    U32 u32Width = CAPTION_MARGIN;
    // The cast keeps characters above 127 from reaching the width lookup as negative values.
    for (const char* p = pcText; *p != '\0'; ++p)
        u32Width += G_FONTS_u32GetWidth(pFont, (BYTE)*p);
    // On a page 800 pixels wide the box stops growing at 790.
    if (u32Width > pBitmap->pixels_wide - CAPTION_EDGE)
        u32Width = pBitmap->pixels_wide - CAPTION_EDGE;
    U_DIALOG_vDrawDialog(pBitmap, pcText, pFont, 0, (U16)u32Width, nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_TOP);
}

bool bPausedPlayback(void)
{
    U32 u32Mode = 0;
    // Without a stored mode, playback counts as not paused and the view keeps its own caption.
    if (!H_DATABASE_bFetchU32(FCID("CPSP"), &u32Mode, nullptr, nullptr))
        return false;
    return u32Mode == 6 || u32Mode == 15 || u32Mode == 16;
}

} // namespace

void T_VIEW_vStandInDrawSimMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pSpec)
{
    BOOLEAN bDemoTexts = FALSE;
    // Only a value that was fetched and is true suppresses the caption; a failed fetch lets it
    // through.
    if (H_DATABASE_bFetchBoolean(FCID("CDSM"), &bDemoTexts, nullptr, nullptr) && bDemoTexts)
        return;
    if (!T_VIEW_bDisplaySimMessage())
        return;
    const TEXT_TABLE* pCaption = nullptr;
    for (const t_view::LAYER_ITEM* p = t_view::s_tView.pPlayerHeadPointer; p != nullptr; p = p->next) {
        // Only list nodes are compared, not the panes chained through pSplit, so a split view's
        // caption comes from its first pane.
        if (p->layer != pSpec->currentLayer)
            continue;
        switch (t_view::u32CaptureSystemState()) {
        case STATE_POINT_OF_SALE:
            pCaption = p->pPOSString;
            break;
        case STATE_SIMULATION:
            pCaption = p->pSimString;
            break;
        default:
            // The paused text also appears for a view that registered no playback caption.
            pCaption = bPausedPlayback() ? &Playback_Paused : p->pPlaybackString;
            break;
        }
        // Leaves the list walk, not the switch: an id has one node in the list, so no later node
        // can match.
        break;
    }
    if (pCaption != nullptr)
        vDrawCaption(pBitmap, (*pCaption)[nCurrentLanguage()]);
}

void T_VIEW_vStandInDrawRecordingMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (!T_VIEW_bDisplaySimMessage())
        return;
    // Sonar is asked first, so its notice wins when both recordings would show one.
    if (T_VIEW_bShowSonarRecordingMessage())
        vDrawCaption(pBitmap, Sonar_Recording[nCurrentLanguage()]);
    else if (T_VIEW_bShowTrackRecordingMessage())
        vDrawCaption(pBitmap, Track_Recording[nCurrentLanguage()]);
}

void T_VIEW_vStandInDrawCaptureReviewView(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    T_VIEW_vSearchThumbnails();
    G_BMP_vSet(pBitmap, gCOLOR_pcolColorTable[COLOR_REVIEW_BACKGROUND]);
}
