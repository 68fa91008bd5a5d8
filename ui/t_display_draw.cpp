// The power-key pop-up's drawing (T_DISPLAY_vDrawLayer, see t_display.h).
//
// A framed column of 62-pixel rows near the top edge, centred, one row per
// setting; the highlighted row shows its editing control, the others their
// current value. A row is drawn only when its condition holds and its key
// can be fetched; a row whose key is missing keeps its place empty. A
// full-width hint about switching off runs along the bottom of the screen.
// Every frame refills the control records the task's keys work on.
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "ui/power_key_icons.h"
#include "ui/t_display.h"
#include "ui/t_display_private.h"
#include "ui/t_info.h"
#include "ui/t_ui_upcalls.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace t_display;

namespace {

// The same text goes into each language slot. textOf indexes a table directly with
// nCurrentLanguage(), so the macro has to repeat its argument for each language that call can
// return.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Stevrin_Prop = ALL_LANGUAGES("Prop");
TEXT_TABLE PowerKey_Menu_Thrust = ALL_LANGUAGES("Prop Speed");
TEXT_TABLE Stow_Quenby = ALL_LANGUAGES("Stow Quenby");
TEXT_TABLE Deploy_Quenby = ALL_LANGUAGES("Deploy Quenby");
TEXT_TABLE Pause_Quenby = ALL_LANGUAGES("Pause Quenby");
TEXT_TABLE Sonar = ALL_LANGUAGES("Sonar");
TEXT_TABLE Light = ALL_LANGUAGES("Light");
TEXT_TABLE Background = ALL_LANGUAGES("Background");
TEXT_TABLE n360_Ping = ALL_LANGUAGES("360 Ping");
TEXT_TABLE Off = ALL_LANGUAGES("Off");
TEXT_TABLE On = ALL_LANGUAGES("On");
TEXT_TABLE White = ALL_LANGUAGES("White");
TEXT_TABLE Blue = ALL_LANGUAGES("Blue");
TEXT_TABLE Black = ALL_LANGUAGES("Black");
TEXT_TABLE Dim = ALL_LANGUAGES("Dim");
TEXT_TABLE Min_Thrust_Str = ALL_LANGUAGES("0");
TEXT_TABLE Max_Thrust_Str = ALL_LANGUAGES("10");
TEXT_TABLE Local_Sonar = ALL_LANGUAGES("Local Sonar");
TEXT_TABLE Press_and_hold_to_power_unit_Off = ALL_LANGUAGES("Press and hold POWER to turn unit Off");

#undef ALL_LANGUAGES

// Choices and values pair up by index, so both arrays must keep the same order and length: a
// stored 2 is found at index 1 and shows Blue. The shared records keep pointers to these arrays
// after the frame ends, so they need static lifetime.
const TEXT_TABLE* const s_paBackgroundColorChoices[] = {&White, &Blue, &Black};
const U32 s_aBackgroundColorValues[] = {1, 2, 3};
const TEXT_TABLE* const s_paOnOffChoices[] = {&Off, &On};
const U32 s_aOnOffValues[] = {0, 1};
const TEXT_TABLE* const s_paStartStopChoices[] = {&Off, &On};
const U32 s_aStartStopValues[] = {0, 1};

constexpr FOURCHARID KEY_SPAL = FCID("SPAL");
constexpr FOURCHARID KEY_SSEN = FCID("SSEN");
constexpr FOURCHARID KEY_IPRP = FCID("IPRP");
constexpr FOURCHARID KEY_IPPT = FCID("IPPT");
constexpr FOURCHARID KEY_IPCA = FCID("IPCA");
constexpr FOURCHARID KEY_MBMS = FCID("MBMS");
constexpr FOURCHARID KEY_CBAK = FCID("CBAK");
constexpr FOURCHARID KEY_ENPM = FCID("ENPM");
constexpr FOURCHARID KEY_YBMT = FCID("YBMT");
constexpr FOURCHARID KEY_YMSS = FCID("YMSS");

// This is both a row's drawn height and the step from one row to the next, so a change here also
// moves the frame, which is sized from it.
constexpr S32 ROW_HEIGHT = 62;
constexpr S32 CONTROL_WIDTH = 148;
constexpr U32 CONTROL_HEIGHT = 24;
constexpr U32 SOURCE_TYPE_360 = 3;
constexpr U32 ELEMENT_BIT_360 = 8;

// Colour-table entries of the pop-up.
constexpr U32 C_FRAME = 64;     // outer frame, highlighted row, hint background
constexpr U32 C_ROW = 65;       // rows, control background
constexpr U32 C_ROW_EDGE = 66;  // lower edge of a row
constexpr U32 C_INNER = 67;     // inner frame, motor arrow
constexpr U32 C_TEXT_HI = 68;   // texts of the highlighted row, hint text
constexpr U32 C_TEXT = 69;      // texts of the other rows

// The colour is looked up at the moment of drawing, so a changed table entry shows from the next
// frame on.
COLOR colorAt(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

const char* textOf(const TEXT_TABLE& table) { return table[nCurrentLanguage()]; }

const BYTE* bytes(const char* pc) { return reinterpret_cast<const BYTE*>(pc); }

// Falls back to the built-in font while the pointer is null. width and text both go through here,
// so measured and drawn widths belong to the same font.
const FONT_DEF* titleFont(void)
{
    const FONT_DEF* pFont = std_16x17_font_def_ptr;
    return pFont != nullptr ? pFont : &vondrel_16x17_font_def;
}

const FONT_DEF* hintFont(void)
{
    const FONT_DEF* pFont = std_11x14_font_def_ptr;
    return pFont != nullptr ? pFont : &vondrel_11x14_font_def;
}

// Measures in the title font only, so it does not fit the hint, which has its own font. The result
// is signed because callers subtract it from coordinates.
S32 width(const char* pc) { return (S32)G_STRING_u32GetWidth(titleFont(), bytes(pc)); }
S32 width(const TEXT_TABLE& table) { return width(textOf(table)); }

void text(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, const char* pc)
{
    POINT at = {x, y};
    G_STRING_vPut(pBitmap, colorAt(u32Color), &at, titleFont(), bytes(pc));
}

void textRightAligned(BITMAP* pBitmap, U32 u32Color, S32 xRight, S32 y, const char* pc)
{
    text(pBitmap, u32Color, xRight - width(pc), y, pc);
}

void line(BITMAP* pBitmap, U32 u32Color, S32 x0, S32 x1, S32 y)
{
    POINT a = {x0, y}, b = {x1, y};
    G_LINE_vDraw(pBitmap, colorAt(u32Color), &a, &b);
}

// Leaves CurSelection alone: the record keeps its previous choice until bReadRow has fetched the
// key and calls selectChoice. The caller must hold recordLock, since the records are shared with
// the key handling.
void fillSelection(M_SELECTION_BOX_PARAMETERS& rRecord, FOURCHARID key, const TEXT_TABLE* const* ppChoices,
                   const U32* pu32Values, U32 u32Count)
{
    rRecord.FourCharId = key;
    rRecord.pSelectionList = ppChoices;
    rRecord.pSelectionIcons = nullptr;
    rRecord.pSelectionValueArray = pu32Values;
    rRecord.numberSelections = u32Count;
}

// The choice showing the value: the last whose value it is, the first when
// none is.
void selectChoice(M_SELECTION_BOX_PARAMETERS& rRecord, U32 u32Value)
{
    rRecord.CurSelection = 0;
    // With the background values 1, 2 and 3, a stored 3 gives index 2, Black, while a stored 0
    // matches nothing and leaves index 0, White.
    for (U32 i = 0; i < rRecord.numberSelections; ++i)
        if (rRecord.pSelectionValueArray[i] == u32Value)
            rRecord.CurSelection = (U8)i;
}

// One row's slot and what it shows.
struct ROW {
    POWER_KEY_MENU_ITEMS eItem;
    const ICON* pIcon;
    const TEXT_TABLE* pTitle;
    FOURCHARID key;              // 0: the row has no key
    // Points at the shared record in s_tDisplay, to be used only under recordLock; null for a row
    // that is not a choice from a list.
    M_SELECTION_BOX_PARAMETERS* pSelection;
    bool bLow;                   // drawn one pixel lower
};

// y grows upwards from the bottom of the screen, so x0 and y0 are the lower left corner of the
// outer frame and the rows stack up from there.
struct LAYOUT {
    S32 x0, y0;
    S32 s32RowWidth;       // R
    S32 s32Values;         // the widest value text
};

// A private copy of one row's value and selection. bReadRow fills it, and drawRow can then draw
// from it without holding recordLock.
struct CONTENT {
    DB_DATA_TYPE value = {};
    M_SELECTION_BOX_PARAMETERS selection = {};
};

// Each choice text is measured with 4 pixels to spare, the number 10 without. The result feeds
// both the pop-up's width and the width of the highlighted row's control.
S32 s32ValuesWidth(void)
{
    S32 s32Values = width("10");
    for (const TEXT_TABLE* p : {&White, &Blue, &Black, &Off, &On})
        s32Values = std::max(s32Values, width(*p) + 4);
    return s32Values;
}

// Takes the largest of several needs: icons with titles, the widest value plus 12, and room for
// two Off texts beside 156 pixels. 224 is the floor, so short texts in a language cannot shrink
// the panel below that.
S32 s32PopUpWidth(S32 s32Values)
{
    const S32 s32Titles =
        (S32)G_ICON_u32GetWidth(&BackgroundColor_icon) + 14 + std::max(width(Light), width(Background));
    const S32 s32SonarTitle = (S32)G_ICON_u32GetWidth(&SonarTab_icon) + 14 + std::max(s32Titles, width(Local_Sonar));
    return std::max({s32SonarTitle, 224, 2 * width(Off) + 156, s32Values + 12});
}

// Only a value exactly equal to a limit gets that limit's text; anything else is printed with one
// decimal. The buffer must hold at least 20 characters, the bound given to snprintf here and in
// lightText.
void thrustText(char* pcOut, float fValue)
{
    const MENU_LIMITS& limits = aThrustLimits[0];
    if (fValue == limits.fMaximum)
        snprintf(pcOut, 20, "%s", textOf(Max_Thrust_Str));
    else if (fValue == limits.fMinimum)
        snprintf(pcOut, 20, "%s", textOf(Min_Thrust_Str));
    else
        U_MENU_vPrecisionFormat(pcOut, fValue, 1);
}

void lightText(char* pcOut, U32 u32Level)
{
    // Level 0 reads Dim instead of a number. Other levels are padded to two places, so 5 becomes a
    // blank and a 5, and 10 fills both.
    if (u32Level == 0)
        snprintf(pcOut, 20, "%s", textOf(Dim));
    else
        snprintf(pcOut, 20, "%2d", (int)u32Level);
}

// Draws one row in slot k, counted from the bottom. The title sits in the upper half; the lower
// half holds the value or, when highlighted, the editing control. It works from the caller's
// content and touches the shared records only to copy the slider settings.
void drawRow(BITMAP* pBitmap, const LAYOUT& layout, const ROW& row, S32 k, const CONTENT& content)
{
    const S32 x = layout.x0 + 5;
    // With y0 at 276, slot 2 starts at 276 + 8 + 124 = 408. A low row in slot 1 starts at 276 + 7
    // + 62 = 345 and ends below 407, which leaves one pixel of the inner frame visible between the
    // two.
    const S32 y = layout.y0 + 1 + (row.bLow ? 6 : 7) + ROW_HEIGHT * k;
    const S32 R = layout.s32RowWidth;
    const bool bHighlighted = row.eItem == s_tDisplay.eActiveMenuItem;
    const POINT corner = {x, y};

    G_BOX_vDrawRoundedFilled(pBitmap, colorAt(bHighlighted ? C_FRAME : C_ROW), &corner, (U32)R, ROW_HEIGHT, 4);
    if (bHighlighted) {
        line(pBitmap, C_ROW, x + 1, x + R - 5, y);
    } else {
        line(pBitmap, C_ROW_EDGE, x + 1, x + R - 5, y);
        line(pBitmap, C_FRAME, x + 1, x + R - 5, y + ROW_HEIGHT - 1);
    }
    const POINT iconAt = {x + 4, y + 36};
    G_ICON_vPut(pBitmap, row.pIcon, &iconAt);
    const S32 titleX = x + 4 + (S32)G_ICON_u32GetWidth(row.pIcon) + 6;
    const S32 titleY = y + (row.eItem == PwrMnu_Backlight_Adj ? 37 : 36);
    const U32 u32TextColor = bHighlighted ? C_TEXT_HI : C_TEXT;
    text(pBitmap, u32TextColor, titleX, titleY, textOf(*row.pTitle));

    char acValue[20] = "";
    if (row.pSelection != nullptr) {
        const M_SELECTION_BOX_PARAMETERS& sel = content.selection;
        // The index is checked before use, so a record with no choices gives an empty value text
        // instead of a read past the list.
        if (sel.CurSelection < sel.numberSelections)
            snprintf(acValue, sizeof acValue, "%s", textOf(*sel.pSelectionList[sel.CurSelection]));
    } else if (row.eItem == PwrMnu_Prop_Thrust) {
        thrustText(acValue, content.value.fVal);
    } else if (row.eItem == PwrMnu_Backlight_Adj) {
        lightText(acValue, content.value.u32Val);
    }

    if (!bHighlighted) {
        textRightAligned(pBitmap, C_TEXT, x + R - 4, y + 6, acValue);
        return;
    }
    // Centres a 148-pixel control in the row: with a row width of 224 it starts 38 pixels in.
    const POINT control = {x + (R - CONTROL_WIDTH) / 2, y + 6};
    const U32 u32ControlWidth = (U32)(std::max(layout.s32Values, CONTROL_WIDTH) + 4);
    switch (row.eItem) {
    case PwrMnu_Prop_Thrust: {
        M_SLIDER_PARAMETERS slider;
        {
            // Copies the slider settings under the lock and draws after releasing it, so the key
            // handling is not held up by drawing. The record is filled in this same frame, because
            // this row only has a place when T_DISPLAY_vDrawLayer has refilled it.
            std::lock_guard<std::mutex> guard(s_tDisplay.recordLock);
            slider = s_tDisplay.sPropThrustParams;
        }
        U_MENU_vDrawControlSlider(pBitmap, control, content.value, &slider, DF_FLOAT, u32ControlWidth,
                                  CONTROL_HEIGHT);
        // The control now occupies the place of the value, so the number moves up to the title's
        // line.
        textRightAligned(pBitmap, C_TEXT_HI, x + R - 4, titleY, acValue);
        break;
    }
    case PwrMnu_Backlight_Adj: {
        M_PROGRESS_BAR_PARAMETERS bar = {};
        // The bar's limits use the unsigned member to agree with DF_UNSIGNED32 and with the value,
        // which is also read as u32Val.
        bar.minValue.u32Val = 0;
        bar.maxValue.u32Val = 10;
        bar.pCtrlTextLeft = &Dim;
        snprintf(bar.maxString, sizeof bar.maxString, "%2d", 10);
        snprintf(bar.minString, sizeof bar.minString, "%2d", 0);
        U_MENU_vDrawControlProgressBar(pBitmap, control, content.value, &bar, DF_UNSIGNED32, CONTROL_WIDTH,
                                       CONTROL_HEIGHT);
        textRightAligned(pBitmap, C_TEXT_HI, x + R - 4, titleY, acValue);
        break;
    }
    case PwrMnu_Motor_Stow:
    case PwrMnu_Motor_Deploy:
    case PwrMnu_Motor_Pause:
        U_MENU_vDrawArrowRight(pBitmap, POINT{control.x + std::max(layout.s32Values, CONTROL_WIDTH) + 8, y + 6},
                               CONTROL_HEIGHT, colorAt(C_INNER));
        break;
    // The remaining rows are all choices from a list: propeller, sonar, background and 360 ping.
    // The box shows the current choice itself, so no separate value text is drawn. A new row
    // without a selection needs its own case.
    default:
        U_MENU_vDrawControlSelectionBox(pBitmap, control, content.selection.CurSelection, &content.selection,
                                        u32ControlWidth, CONTROL_HEIGHT, colorAt(C_ROW));
        break;
    }
}

// Reads the row's key and brings its record up to date; FALSE when the
// key cannot be fetched and the row stays empty. Repairs a propeller or
// sonar switch that holds more than on.
bool bReadRow(const ROW& row, CONTENT& content)
{
    // The motor rows are commands without a stored value, so there is nothing to fetch and they
    // are drawn with empty content.
    if (row.key == 0)
        return true;
    if (!H_DATABASE_bFetch(row.key, &content.value, nullptr, nullptr))
        return false;
    // An out-of-range propeller switch is reset to off, but the sonar switch to on. The local
    // value is corrected as well, so this frame already shows the repaired state without a second
    // fetch; an IPRP of 5 is written back as FALSE and drawn as Off.
    if (row.key == KEY_IPRP && content.value.u32Val > 1) {
        H_DATABASE_bUpdateValueBoolean(KEY_IPRP, FALSE, P_NORMAL);
        content.value.u32Val = 0;
    } else if (row.key == KEY_SSEN && content.value.u32Val > 1) {
        H_DATABASE_bUpdateValueU32(KEY_SSEN, 1, P_NORMAL);
        content.value.u32Val = 1;
    }
    if (row.pSelection != nullptr) {
        // Updating and copying happen under one lock, so the choice and the list it indexes belong
        // together in the copy.
        std::lock_guard<std::mutex> guard(s_tDisplay.recordLock);
        selectChoice(*row.pSelection, content.value.u32Val);
        content.selection = *row.pSelection;
    }
    return true;
}

// True only for a key that is fetched, valid and nonzero. An absent IPCA therefore leaves the
// speed row visible, and an absent YBMT hides the 360 row.
bool bKeyIsTrue(FOURCHARID key)
{
    U32 u32Value = 0;
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(key, &u32Value, &bValid, nullptr) && bValid && u32Value != 0;
}

// The fetch result is not checked: the value starts at 0, so a fetch that writes nothing reads as
// 0.
U32 u32KeyValue(FOURCHARID key)
{
    U32 u32Value = 0;
    H_DATABASE_bFetchU32(key, &u32Value, nullptr, nullptr);
    return u32Value;
}

} // namespace

// The order matters: conditions are read first, then the records refilled, then the places
// counted, since the frame's position depends on the count; rows are drawn over the frame and the
// hint comes last.
void T_DISPLAY_vDrawLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION* /*psWindowSpec*/)
{
    if (pBitmap == nullptr)
        return;
    // These conditions are taken once per frame, so the refilled records, the row count and the
    // drawn rows agree even if a state changes midway.
    const bool bProp = s_tDisplay.bPropMenuActive;
    const bool bSpeedHidden = bKeyIsTrue(KEY_IPCA);
    const bool bBowMounted = bKeyIsTrue(KEY_YBMT);
    const bool b360 = bBowMounted && u32KeyValue(KEY_YMSS) != 0 &&
                      T_UI_UPCALLS_u32ElementBit(u32KeyValue(KEY_ENPM), SOURCE_TYPE_360) == ELEMENT_BIT_360;
    const bool bQuenby = s_tDisplay.eMotorType == ST_MT_QUENBY;
    const STEVRIN_NG_STATE eMotorState = s_tDisplay.eMotorState;

    {
        // The guard's block ends before any row is read or drawn. bReadRow and drawRow lock the
        // same std::mutex, which is not recursive, so holding it across those calls would lock it
        // twice in one thread.
        std::lock_guard<std::mutex> guard(s_tDisplay.recordLock);
        fillSelection(s_tDisplay.sBoxParameters, KEY_SPAL, s_paBackgroundColorChoices, s_aBackgroundColorValues, 3);
        fillSelection(s_tDisplay.sSonarOnOffParams, KEY_SSEN, s_paOnOffChoices, s_aOnOffValues, 2);
        if (bProp)
            fillSelection(s_tDisplay.sPropOnOffParams, KEY_IPRP, s_paOnOffChoices, s_aOnOffValues, 2);
        if (bProp && !bSpeedHidden) {
            // Resetting the whole record first keeps values from an earlier frame out of the
            // fields that are not set below.
            s_tDisplay.sPropThrustParams = M_SLIDER_PARAMETERS{};
            s_tDisplay.sPropThrustParams.FourCharId = KEY_IPPT;
            s_tDisplay.sPropThrustParams.maxValue.fVal = aThrustLimits[0].fMaximum;
            s_tDisplay.sPropThrustParams.stepValue.fVal = aThrustLimits[0].fIncrement;
            s_tDisplay.sPropThrustParams.pCtrlTextLeft = &Min_Thrust_Str;
            s_tDisplay.sPropThrustParams.pCtrlTextRight = &Max_Thrust_Str;
            s_tDisplay.sPropThrustParams.u8precision = 1;
            s_tDisplay.sPropThrustParams.pLimits = aThrustLimits;
        }
        if (bBowMounted)
            fillSelection(s_tDisplay.sBMTStartStopParams, KEY_MBMS, s_paStartStopChoices, s_aStartStopValues, 2);
    }

    // The slots, top to bottom, each with the condition that gives it a place.
    const ROW rows[] = {
        {PwrMnu_Prop_Control, &prop_menu, &Stevrin_Prop, KEY_IPRP, &s_tDisplay.sPropOnOffParams, false},
        {PwrMnu_Prop_Thrust, &PropSpeed_icon, &PowerKey_Menu_Thrust, KEY_IPPT, nullptr, false},
        {PwrMnu_Motor_Stow, &Quenby_Stow_menu, &Stow_Quenby, 0, nullptr, false},
        {PwrMnu_Motor_Deploy, &Quenby_Deploy_menu, &Deploy_Quenby, 0, nullptr, false},
        {PwrMnu_Motor_Pause, &Quenby_Pause_menu, &Pause_Quenby, 0, nullptr, false},
        {PwrMnu_Sonar_Control, &SonarTab_icon, &Sonar, KEY_SSEN, &s_tDisplay.sSonarOnOffParams, false},
        {PwrMnu_Backlight_Adj, &Light_icon, &Light, KEY_CBAK, nullptr, true},
        {PwrMnu_Contrast_Adj, &BackgroundColor_icon, &Background, KEY_SPAL, &s_tDisplay.sBoxParameters, true},
        {PwrMnu_BowMounted_Adj, &Home_360_icon, &n360_Ping, KEY_MBMS, &s_tDisplay.sBMTStartStopParams, true},
    };
    // Used for both counting and drawing, so the two passes cannot disagree about which rows have
    // a slot. Sonar, light and background fall to the default and always have one, so N is at
    // least 3.
    auto bHasPlace = [&](POWER_KEY_MENU_ITEMS eItem) {
        switch (eItem) {
        case PwrMnu_Prop_Control:
            return bProp;
        case PwrMnu_Prop_Thrust:
            return bProp && !bSpeedHidden;
        case PwrMnu_Motor_Stow:
        case PwrMnu_Motor_Deploy:
        case PwrMnu_Motor_Pause:
            return bQuenby && bMotorRowApplies(eItem, eMotorState);
        case PwrMnu_BowMounted_Adj:
            return b360;
        default:
            return true;
        }
    };
    S32 N = 0;
    for (const ROW& row : rows)
        N += bHasPlace(row.eItem) ? 1 : 0;
    const S32 H = ROW_HEIGHT * N;

    const S32 s32Values = s32ValuesWidth();
    const S32 W = s32PopUpWidth(s32Values);
    const S32 P = (S32)pBitmap->pixels_wide, Q = (S32)pBitmap->pixels_high;
    LAYOUT layout;
    layout.s32Values = s32Values;
    U32 u32OuterWidth, u32InnerWidth;
    // Both branches keep the same margins: the outer frame is 10 wider than a row and the inner
    // one 8. A width of 224 gives 234 and 232; on a narrower bitmap of 200 pixels the rows shrink
    // to 184, with frames of 194 and 192.
    if (W <= P) {
        layout.x0 = (P - 16 - W) / 2;
        layout.s32RowWidth = W;
        u32OuterWidth = (U32)(W + 10);
        u32InnerWidth = (U32)(W + 8);
    } else {
        layout.x0 = 0;
        layout.s32RowWidth = P - 16;
        u32OuterWidth = (U32)(P - 6);
        u32InnerWidth = (U32)(P - 8);
    }
    // Keeps the frame's top 6 pixels below the bitmap's top. With three rows H is 186, so on a
    // height of 480 y0 is 276, and the frame, 198 high, ends at 474.
    layout.y0 = Q - H - 18;
    const POINT outer = {layout.x0, layout.y0};
    G_BOX_vDrawRoundedFilled(pBitmap, colorAt(C_FRAME), &outer, u32OuterWidth, (U32)(H + 12), 6);
    const POINT inner = {layout.x0 + 1, layout.y0 + 1};
    G_BOX_vDrawRoundedFilled(pBitmap, colorAt(C_INNER), &inner, u32InnerWidth, (U32)(H + 10), 6);

    // The array runs from top to bottom while slots count up from the bottom, so k starts at N and
    // falls.
    S32 k = N;
    for (const ROW& row : rows) {
        if (!bHasPlace(row.eItem))
            continue;
        // Counted down before the key is read, so a row whose fetch fails still uses up its slot
        // and the rows below it do not move.
        --k;
        CONTENT content;
        if (bReadRow(row, content))
            drawRow(pBitmap, layout, row, k, content);
    }

    // The hint spans the bottom of the screen, above the instrument bar and
    // the strip over it when they are shown: its block would otherwise
    // cover the bar's digits. Where that leaves it no room under the rows,
    // it keeps the bottom edge.
    const char* pcHint = textOf(Press_and_hold_to_power_unit_Off);
    // The lines are split only to be counted, giving the hint's height before it is placed. The
    // width is capped at 0xFFFF because a larger one would wrap in the U16 parameter.
    LINEOFTEXT aLines[U_DIALOG_MAX_LINES];
    const S32 s32HintLines = U_DIALOG_u16ExtractTextIntoLines(pcHint, aLines, hintFont(), (U16)std::min(P, 0xFFFF));
    const S32 s32HintHeight = s32HintLines * (S32)G_FONTS_u32GetHeight(hintFont()) + 2;
    S32 s32HintY = T_INFO_s32ReadoutsTop();
    // With y0 at 276 and a hint 30 pixels high, readouts ending at 200 leave room, since 230 is
    // below the frame; at 250 the sum is 280, and the hint drops to the bottom edge instead of
    // covering the rows.
    if (s32HintY + s32HintHeight > layout.y0)
        s32HintY = 0;
    const POINT hintAt = {0, s32HintY};
    U_DIALOG_u32DrawMessageBlock(pBitmap, pcHint, hintFont(), 0, JUSTIFICATION_CENTER, JUSTIFICATION_BOTTOM, &hintAt,
                                 (U32)P, colorAt(C_FRAME), colorAt(C_TEXT_HI));
}
