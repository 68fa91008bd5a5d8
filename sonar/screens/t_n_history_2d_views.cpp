// The 2D sonar views: the full-screen view with its strip and colour bar,
// the 2D pane of the split views and the dual-beam view, each following the
// sonar frame (t_n_history_frame.h); and the lower edge of the displayed
// range for the ping cycles.
#include "sonar/screens/t_n_history_screens.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/lm_log.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "sonar/history/t_n_history.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/screens/t_n_history_frame.h"
#include "store/h_database.h"
#include "store/lang.h"

#include <algorithm>
#include <cstring>

using namespace t_n_history;

namespace {

// ---- Constants ----

constexpr S32 BAR_BLOCKS = 32;                 // the bar's block height is h / 32
constexpr S32 TEMPERATURE_CHART_Y = 500;       // the chart's lower-left corner
constexpr U32 TEMPERATURE_CHART_HEIGHT = 40;
constexpr U32 DUAL_LEFT_RIGHT = 397;           // the left pane: x 0 to 397
constexpr U32 DUAL_RIGHT_LEFT = 401;           // the right pane: x 401 to 799
constexpr U32 BEAM_BIT_83 = 0x2;
constexpr U32 BEAM_BIT_50 = 0x4;
// Height of the fill from row 0, so it covers rows 0 to 104.
constexpr S32 INFO_BAR_ROWS = 105;

// ---- Statics ----

// One strip buffer per callback (all run in the view task).
U8 s_u8RtsValuesFull[RTS_ROWS];
U8 s_u8RtsValuesSplit[RTS_ROWS];

// ---- Helpers ----

void vText(BITMAP* pBmp, S32 x, S32 y, const FONT_DEF* pFont, const char* psz, COLOR color)
{
    POINT pt{x, y};
    G_STRING_vPut(pBmp, color, &pt, pFont, reinterpret_cast<const BYTE*>(psz));
}

const char* pszText(const TEXT_TABLE& table) { return table[nCurrentLanguage()]; }

} // namespace

// ---- Full-screen 2D view ----

void T_N_HISTORY_vDrawFullScreenSonar(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    // A nonzero offset means the rows below Y are not part of the sonar picture. It goes into the
    // snapshot and also places the colour bar.
    const U32 Y = u32SonarFrameYOffset(SPLIT_FULL_WINDOW);
    SONAR_FRAME frame;
    vSonarFrameSnapshot(&frame, psWindowSpec, VIEW_SONAR, FRAME_WINDOW(0), Y);
    const U32 h = frame.u32Height;
    SONAR_WINDOW& main = frame.Window[0];

    U32 u32ScrnXSize = SONAR_FRAME_WIDTH;
    if (frame.bColorIntensityBarCopy) {
        // Integer division, so a height that is not a multiple of 32 leaves a remainder: h = 480
        // gives b = 15, while h = 375 gives b = 11, and 32 blocks then fill 352 rows. The bar is
        // two blocks wide. With b = 15 the sonar and strip get 766 columns (0 to 765) and the bar
        // starts at x = 769, which leaves a narrow gap between them.
        const S32 b = (S32)h / BAR_BLOCKS;
        u32ScrnXSize = (U32)(796 - 2 * b);
        POINT pt{(S32)SONAR_FRAME_RIGHT - 2 * b, (S32)Y};
        T_N_HISTORY_vDrawColorIntensityBar(pBitmap, &pt, 2 * b, b, h);
    }
    // The strip takes its columns out of what the colour bar has left, so this must follow the
    // bar's adjustment of u32ScrnXSize. The result can be 0, which the drawing below has to allow
    // for.
    const U32 u32SonarWidth = u32WidthBesideStrip(u32ScrnXSize, frame.u32RTSWidthCopy);
    // The cursor area stops at the last sonar column, which keeps it off the strip and the colour
    // bar.
    CursorWindow = psWindowSpec->drawWindow;
    CursorWindow.s32ClipRight = (S32)u32SonarWidth - 1;

    vSonarFrameRebuild(&frame, 0, h, u32SonarWidth);
    // With a width of 0 the unsigned right edge, width - 1, would wrap to a huge column number.
    if (u32SonarWidth != 0) {
        vDrawSonarWindow(pBitmap, &main, 0, u32SonarWidth - 1, h, frame.unitsDepthCopy, frame.u32DepthLinesCopy,
                         frame.bFishIDCopy, TRUE);
        // Drawn after the sonar window, because the chart overlays the picture and would otherwise
        // be painted over.
        if (T_N_HISTORY_bGetTemperatureOverlay()) {
            POINT pt{0, TEMPERATURE_CHART_Y};
            T_N_HISTORY_vDrawTemperatureChart(pBitmap, &pt, u32SonarWidth, TEMPERATURE_CHART_HEIGHT);
        }
    }
    // The strip's left edge is counted back from the end of the area beside the colour bar, not
    // from the screen edge. With u32ScrnXSize = 766 and a strip of 60 columns it starts at x =
    // 706.
    vDrawRealTimeStrip(pBitmap, &frame, &main, s_u8RtsValuesFull, h,
                       (S32)u32ScrnXSize - (S32)frame.u32RTSWidthCopy, TRUE);
}

// ---- 2D pane of a split view ----

void T_N_HISTORY_vDrawSonarSplit(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    const U32 Y = u32SonarFrameYOffset(SPLIT_LEFT_WINDOW);
    SONAR_FRAME frame;
    // The layer comes from the window specification, not from a fixed view as in the full-screen
    // and dual-beam views, because this pane is drawn for more than one split view.
    vSonarFrameSnapshot(&frame, psWindowSpec, psWindowSpec->currentLayer, FRAME_WINDOW(0), Y);
    const U32 h = frame.u32Height;
    SONAR_WINDOW& main = frame.Window[0];
    const WINDOW_LOCATION& pane = psWindowSpec->drawWindow;
    // CursorWindow is shared by the views, so a pane without the cursor must leave it alone.
    if (bCursorAppearsInThisWindow(psWindowSpec))
        CursorWindow = pane;

    // Must come before the casts to U32 below: a negative left edge would become a huge column,
    // and a right edge left of it a huge width. Past this check the pane is at least one column
    // wide; edges 401 and 799 give 399.
    if (pane.s32ClipLeft < 0 || pane.s32ClipRight < pane.s32ClipLeft)
        return;
    const U32 u32Left = (U32)pane.s32ClipLeft;
    const U32 u32PaneWidth = (U32)(pane.s32ClipRight - pane.s32ClipLeft + 1);
    const U32 u32Width = u32WidthBesideStrip(u32PaneWidth, frame.u32RTSWidthCopy);
    vSonarFrameRebuild(&frame, 0, h, u32Width);
    if (u32Width != 0)
        vDrawSonarWindow(pBitmap, &main, u32Left, u32Left + u32Width - 1, h, frame.unitsDepthCopy,
                         frame.u32DepthLinesCopy, frame.bFishIDCopy, TRUE);
    // Runs to the pane's right edge, past the sonar columns, and is called even when the strip
    // leaves the sonar no width. The strip is drawn afterwards, over its own columns.
    vDrawDepthLines(pBitmap, frame.u32DepthLinesCopy, u32Left, (U32)pane.s32ClipRight, h, 0, main.u32UpperDigits,
                    main.u32LowerDigits);
    vDrawRealTimeStrip(pBitmap, &frame, &main, s_u8RtsValuesSplit, h,
                       pane.s32ClipRight - (S32)frame.u32RTSWidthCopy, FALSE);
}

// ---- Dual-beam view ----

void T_N_HISTORY_vDrawDualBeamView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    const U32 u32SupportedBeams = S_TRANSDUCER_u32GetBeamsSupportedByModel();
    const U32 Y = u32SonarFrameYOffset(SPLIT_FULL_WINDOW);
    SONAR_FRAME frame;
    vSonarFrameSnapshot(&frame, psWindowSpec, VIEW_DUAL_BEAM, FRAME_WINDOW(0) | FRAME_WINDOW(1), Y);
    const U32 h = frame.u32Height;
    CursorWindow = psWindowSpec->drawWindow;
    CursorWindow.s32ClipRight = (S32)SONAR_FRAME_RIGHT;

    // Window 1 is the left pane and window 0 the right one. The widths are inclusive column
    // counts: 0 to 397 is 398 columns, 401 to 799 is 399. Columns 398 to 400 separate the panes.
    vSonarFrameRebuild(&frame, 1, h, DUAL_LEFT_RIGHT + 1);
    vSonarFrameRebuild(&frame, 0, h, SONAR_FRAME_RIGHT - DUAL_RIGHT_LEFT + 1);
    // Both panes are laid out over the whole page; the bottom rows are
    // covered again below when the info bar is shown.
    vDrawSonarWindow(pBitmap, &frame.Window[1], 0, DUAL_LEFT_RIGHT, SONAR_FRAME_HEIGHT, frame.unitsDepthCopy, 0,
                     frame.bFishIDCopy, TRUE);
    vDrawSonarWindow(pBitmap, &frame.Window[0], DUAL_RIGHT_LEFT, SONAR_FRAME_RIGHT, SONAR_FRAME_HEIGHT,
                     frame.unitsDepthCopy, 0, frame.bFishIDCopy, TRUE);
    // The panes are drawn with 0 for their depth lines, so that this single call can run them
    // across both, using window 0's digits.
    vDrawDepthLines(pBitmap, frame.u32DepthLinesCopy, 0, SONAR_FRAME_RIGHT, h, 0, frame.Window[0].u32UpperDigits,
                    frame.Window[0].u32LowerDigits);

    // Starts at 0, so a key that cannot be read leaves transducer 0 for the beam lookup.
    U32 u32Transducer = 0;
    H_DATABASE_bFetchU32(FCID("YST1"), &u32Transducer, nullptr, nullptr);
    // The id is capped before it is narrowed to U8; 256 would otherwise wrap to 0 and pass for
    // another id. The mask then keeps only the beams this model supports: 0x6 masked with 0x4
    // leaves 0x4, and the label reads 50 kHz.
    const U32 u32Beams =
        S_TRANSDUCER_u32GetBeamsForTransducerAndSource((U8)std::min<U32>(u32Transducer, 0xFF), 0) & u32SupportedBeams;
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    const COLOR color = T_N_HISTORY_colorGetFrequencyIndicator();
    vText(pBitmap, 1, (S32)Y + 1, pFont, pszText(*T_N_HISTORY_pDualBeamLowLabel(u32Beams)), color);
    vText(pBitmap, (S32)DUAL_RIGHT_LEFT + 1, (S32)Y + 1, pFont, pszText(txt200kHz), color);

    // Has to stay after the panes and depth lines, since it paints over the bottom rows they were
    // laid out across.
    if (Y != 0) {
        const POINT pt{0, 0};
        G_BOX_vDrawFilled(pBitmap, T_N_HISTORY_colorGetBackground(), &pt, SONAR_FRAME_WIDTH, INFO_BAR_ROWS);
    }
}

// Picks the left pane's label from the beam mask. The order of the tests decides when both bits
// are set: 0x6 gives 83 kHz, 0x4 gives 50 kHz, and a mask with neither bit, including 0, gives 455
// kHz.
const TEXT_TABLE* T_N_HISTORY_pDualBeamLowLabel(U32 u32Beams)
{
    if (u32Beams & BEAM_BIT_83)
        return &txt83kHz;
    if (u32Beams & BEAM_BIT_50)
        return &txt50kHz;
    return &txt455kHz;
}

// ---- The ping cycles' lower display edge ----

float T_N_HISTORY_fGetLowerRangeForDisplay(void)
{
    // The manual lower limit; it stays 0 if the fetch stores nothing. It also helps decide whether
    // the range is automatic, so it is read first.
    float fLower = 0.0f;
    H_DATABASE_bFetchFloat(FCID("YSLD"), &fLower, nullptr, nullptr);
    if (T_N_PING_bAutoDepthRange(fLower, tReadViewInfo(0, FALSE).unitsDepth)) {
        // In auto the stored limit is ignored and the range now on display is returned instead.
        const float fAuto = fCurrentDisplayedLowerRange();
        log_me("[%d]%s: in auto, lower range = %f\n", __LINE__, __func__, (double)fAuto);
        return fAuto;
    }
    log_me("[%d]%s: in manual, lower range = %f\n", __LINE__, __func__, (double)fLower);
    return fLower;
}

// Zeroes the strip buffers of the full-screen and split views, the only state this code keeps
// between draws itself; CursorWindow is left as it is.
void T_N_HISTORY_vReset2dViewsState(void)
{
    memset(s_u8RtsValuesFull, 0, sizeof s_u8RtsValuesFull);
    memset(s_u8RtsValuesSplit, 0, sizeof s_u8RtsValuesSplit);
}
