// The radar readout boxes (see the header).
#include "radar/t_radar_readout.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_ppi.h"
#include "radar/u_radar.h"
#include "store/h_database.h"
#include "ui/t_info_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Draws the readout boxes at the lower corners of the radar pane: gain and the first EBL/VRM pair
// on the left, range and the second pair on the right. T_RADAR_vDrawReadoutInfoBox picks the boxes
// from what is set and sizes them by their texts; vLower and vUpper paint the borders, and linesOf
// supplies the words for a store key. Two boxes on one side are stacked, the lower left open at
// its top. Three flags carry requests between calls, one of them a claim on the drawing that is
// used up when read.
constexpr U32 ENTRY_OUTLINE = 35, ENTRY_FRAME = 32, ENTRY_SEPARATOR = 33;
// Indexed by READOUT_BOX_POSITION, so the colour follows the side of the box and not the value it
// shows.
constexpr COLOR INSIDE[2] = {0x6E7E, 0x6418};

bool s_bInfoDraws = false;
bool s_bRightPane = false;
bool s_bTopGray = false;

const FONT_DEF* font()
{
    return std_11x14_font_def_ptr.load();
}

U32 width(const std::string& s)
{
    return G_STRING_u32GetWidth(font(), (const BYTE*)s.c_str());
}

U32 atLeast(U32 w)
{
    return w <= RADAR_READOUT_MIN_WIDTH - 1 ? RADAR_READOUT_MIN_WIDTH : w;
}

// Starts from 0.125, the range the picture also starts with; the validity flag is not looked at.
float fRange()
{
    float f = 0.125f;
    BOOLEAN b = FALSE;
    H_DATABASE_bFetchFloat(RADAR_KEY_RANGE, &f, &b, nullptr);
    return f;
}

std::string units()
{
    const char* p = H_DATABASE_pcUnitsString(U_NAUT_MILES_M, 0);
    return p != nullptr ? p : "";
}

std::string fmt(void (*fn)(float, char*, U32), float v)
{
    char ac[32];
    fn(v, ac, sizeof(ac));
    return ac;
}

COLOR entry(U32 i)
{
    return gCOLOR_pcolColorTable[i];
}

// Takes signed sizes and drops empty ones, since the unsigned cast would turn a negative width
// into a huge one.
void box(BITMAP* p, COLOR c, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    const POINT a = {x, y};
    G_BOX_vDrawFilled(p, c, &a, (U32)w, (U32)h);
}

void text(BITMAP* p, S32 x, S32 y, const std::string& s)
{
    POINT a = {x, y};
    G_STRING_vPut(p, entry(ENTRY_FRAME), &a, font(), (const BYTE*)s.c_str());
}

// The lower and upper lines of a box.
struct Lines {
    std::string lowLabel, lowValue, highLabel, highValue;
    bool bEblIcon = false;
    U32 u32Pair = 0;
};

Lines linesOf(FOURCHARID key)
{
    Lines l;
    if (key == RADAR_KEY_GAIN) {
        U32 g = 0;
        BOOLEAN b = FALSE;
        H_DATABASE_bFetchU32(RADAR_KEY_GAIN, &g, &b, nullptr);
        char ac[16];
        snprintf(ac, sizeof(ac), " %u", (unsigned)g);
        l.lowLabel = "Gain:";
        l.lowValue = ac;
        U32 o = 0;
        H_DATABASE_bFetchU32(FCID("SRRO"), &o, &b, nullptr);
        // Any setting other than 1 or 2, also one that was never fetched and stayed 0, reads as C.
        // The label must remain one character long for vTexts to place "Up" beside it.
        l.highLabel = std::string(o == 1 ? "H" : o == 2 ? "N" : "C");
        l.highValue = "Up";
    } else if (key == RADAR_KEY_RANGE) {
        l.lowLabel = "Ring:";
        l.lowValue = fmt(T_RADAR_vFormatRingInterval, T_RADAR_fRingInterval()) + units();
        l.highLabel = "Radar:";
        l.highValue = fmt(T_RADAR_vFormatRangeValue, fRange()) + units();
    } else {
        // Keys other than gain, range and CRV2 end up here as the first pair.
        const U32 i = key == FCID("CRV2") ? 1 : 0;
        l.lowLabel = std::string("VRM") + (i ? "2" : "1") + ":";
        l.lowValue = fmt(T_RADAR_vFormatVrm, T_RADAR_fVrm(i)) + units();
        l.highLabel = std::string("EBL") + (i ? "2" : "1") + ":";
        l.highValue = fmt(T_RADAR_vFormatEbl, T_RADAR_fEbl(i));
        l.bEblIcon = true;
        l.u32Pair = i;
    }
    return l;
}

void vTexts(BITMAP* p, S32 x, S32 w, S32 yLow, S32 yHigh, const Lines& l)
{
    const S32 c = (S32)G_FONTS_u32GetCoreHeight(font());
    text(p, x + 7, yLow, l.lowLabel);
    text(p, x + w - 7 - (S32)width(l.lowValue), yLow, l.lowValue);
    text(p, x + 7, yHigh, l.highLabel);
    // Values end 7 pixels inside the right edge. In a box 150 wide that is column 143; the first
    // pair's 32 pixel bar moves the end of the EBL value to 111.
    S32 right = x + w - 7;
    if (l.bEblIcon) {
        const S32 iw = l.u32Pair == 0 ? 32 : 26;
        right -= iw;
        box(p, entry(ENTRY_FRAME), right, yHigh + c / 2, iw, 2);
    }
    if (l.highLabel.size() == 1) // orientation letter, 5 pixels, "Up"
        text(p, x + 7 + (S32)width(l.highLabel) + 5, yHigh, l.highValue);
    else
        text(p, right - (S32)width(l.highValue), yHigh, l.highValue);
}

// A box 49 pixels high with y at its bottom. bTop leaves the top open: a separator in rows 47 and
// 48 replaces the frame and outline, so that vUpper can go on at y + 49 without a double border.
void vLower(BITMAP* p, S32 x, S32 y, bool bTop, FOURCHARID key, S32 w, READOUT_BOX_POSITION side)
{
    box(p, entry(ENTRY_OUTLINE), x, y, 1, 49);
    box(p, entry(ENTRY_OUTLINE), x + w - 1, y, 1, 49);
    box(p, entry(ENTRY_OUTLINE), x, y, w, 1);
    box(p, entry(ENTRY_FRAME), x + 1, y + 1, w - 2, 3);
    // An open box carries its sides up through row 48; a closed one stops at 47, because row 48 is
    // its outline.
    const S32 side_h = bTop ? 48 : 47;
    box(p, entry(ENTRY_FRAME), x + 1, y + 1, 3, side_h);
    box(p, entry(ENTRY_FRAME), x + w - 4, y + 1, 3, side_h);
    box(p, INSIDE[side], x + 4, y + 4, w - 8, bTop ? 45 : 41);
    if (bTop) {
        box(p, entry(ENTRY_SEPARATOR), x + 6, y + 47, w - 12, 2);
    } else {
        box(p, entry(ENTRY_FRAME), x + 1, y + 45, w - 2, 3);
        box(p, entry(ENTRY_OUTLINE), x, y + 48, w, 1);
    }
    const S32 c = (S32)G_FONTS_u32GetCoreHeight(font());
    // The upper line is placed by its top edge, 42 above the bottom, so it stays under the frame
    // for fonts of differing height.
    vTexts(p, x, w, y + 7, y + 42 - c, linesOf(key));
}

// Draws no lower edge of its own and therefore belongs directly on a vLower with an open top. It
// is 45 high, which makes the pair 94.
void vUpper(BITMAP* p, S32 x, S32 y, bool bTop, FOURCHARID key, S32 w, READOUT_BOX_POSITION side)
{
    box(p, entry(ENTRY_OUTLINE), x, y, 1, 45);
    box(p, entry(ENTRY_OUTLINE), x + w - 1, y, 1, 45);
    box(p, entry(ENTRY_FRAME), x + 1, y, 3, bTop ? 45 : 44);
    box(p, entry(ENTRY_FRAME), x + w - 4, y, 3, 44);
    box(p, INSIDE[side], x + 4, y, w - 8, bTop ? 45 : 41);
    if (bTop) {
        box(p, entry(ENTRY_SEPARATOR), x + 6, y + 43, w - 12, 2);
    } else {
        box(p, entry(ENTRY_FRAME), x + 1, y + 41, w - 2, 3);
        box(p, entry(ENTRY_OUTLINE), x, y + 44, w, 1);
    }
    const S32 c = (S32)G_FONTS_u32GetCoreHeight(font());
    vTexts(p, x, w, y + 3, y + 38 - c, linesOf(key));
}

} // namespace

// The 18 is the two margins of 7 that vTexts keeps plus 4 pixels between label and value. The
// terms must match the texts of linesOf, or label and value could run into each other.
U32 T_RADAR_vComputeRadarRangeWidth(void)
{
    return atLeast(width("Radar") + width(":") + 18 + width(fmt(T_RADAR_vFormatRangeValue, fRange())) +
                   width(units()));
}

U32 T_RADAR_vComputeRingIntervalWidth(void)
{
    return atLeast(width("Ring") + width(":") + 18 +
                   width(fmt(T_RADAR_vFormatRingInterval, T_RADAR_fRingInterval())) + width(units()));
}

// Measures the VRM line alone; the EBL line above it and its bar are not taken into account.
U32 T_RADAR_vComputeVRMWidth(BOOLEAN bSecond)
{
    return atLeast(width("VRM") + 18 + width(bSecond ? "2" : "1") + width(":") +
                   width(fmt(T_RADAR_vFormatVrm, T_RADAR_fVrm(bSecond ? 1 : 0))) + width(units()));
}

// Claims the boxes for the info task: the next T_RADAR_bTakeReadoutBoxDrawing answers FALSE once,
// and T_RADAR_vDrawPPI leaves them out of that frame.
void T_RADAR_vSetReadoutBoxDrawing(void)
{
    s_bInfoDraws = true;
}

BOOLEAN T_RADAR_bTakeReadoutBoxDrawing(void)
{
    if (s_bInfoDraws) {
        s_bInfoDraws = false;
        return FALSE;
    }
    return TRUE;
}

void T_RADAR_vSetReadoutSplitPane(BOOLEAN bRightPane)
{
    s_bRightPane = bRightPane != FALSE;
}

void T_RADAR_vSetTopGrayBorder(BOOLEAN bShow)
{
    s_bTopGray = bShow != FALSE;
}

U32 T_RADAR_vDrawReadoutInfoBox(BITMAP* p, S32 x, S32 y)
{
    U32 g = 0;
    BOOLEAN bValid = FALSE;
    const bool bGain = H_DATABASE_bFetchU32(RADAR_KEY_GAIN, &g, &bValid, nullptr) && bValid;
    const bool bRing = T_RADAR_fRingInterval() != 0.0f;
    const bool bPair1 = T_RADAR_fVrm(0) != RADAR_EBLVRM_NONE;
    const bool bPair2 = T_RADAR_fVrm(1) != RADAR_EBLVRM_NONE;
    // A y of -1 asks for the instrumentation layer's origin, which depends on the pane chosen by
    // T_RADAR_vSetReadoutSplitPane; another value is used as it is.
    const S32 Y0 = y == -1 ? (S32)T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(s_bRightPane ? SPLIT_RIGHT_WINDOW
                                                                                                 : SPLIT_FULL_WINDOW)
                           : y;
    const S32 w1 = (S32)(bPair1 ? T_RADAR_vComputeVRMWidth(FALSE) : RADAR_READOUT_MIN_WIDTH);
    U32 u32W2 = RADAR_READOUT_MIN_WIDTH;
    if (bRing) {
        // Stacked boxes share one width, so the widest of the range, ring and second VRM lines
        // decides for both.
        u32W2 = std::max(T_RADAR_vComputeRadarRangeWidth(), T_RADAR_vComputeRingIntervalWidth());
        if (bPair2)
            u32W2 = std::max(u32W2, T_RADAR_vComputeVRMWidth(TRUE));
    } else if (bPair2) {
        u32W2 = T_RADAR_vComputeVRMWidth(TRUE);
    }
    const S32 w2 = (S32)u32W2;
    U32 u32Height = 0;
    if (bGain && bPair1) {
        vLower(p, x, Y0, true, RADAR_KEY_GAIN, w1, LEFT_READOUTBOX);
        vUpper(p, x, Y0 + 49, s_bTopGray, FCID("CRV1"), w1, LEFT_READOUTBOX);
        u32Height = 94;
    } else if (bGain || bPair1) {
        // A single box on the left takes s_bTopGray itself; in a stack the lower box is always
        // open and the flag goes to the upper one.
        vLower(p, x, Y0, s_bTopGray, bGain ? RADAR_KEY_GAIN : FCID("CRV1"), w1, LEFT_READOUTBOX);
        u32Height = 49;
    }
    // The right boxes end at column 800 whatever x is; x places the left ones alone.
    const S32 xr = 800 - w2;
    if (bRing && bPair2) {
        vLower(p, xr, Y0, true, RADAR_KEY_RANGE, w2, RIGHT_READOUTBOX);
        vUpper(p, xr, Y0 + 49, false, FCID("CRV2"), w2, RIGHT_READOUTBOX);
    } else if (bRing || bPair2) {
        vLower(p, xr, Y0, false, bRing ? RADAR_KEY_RANGE : FCID("CRV2"), w2, RIGHT_READOUTBOX);
    }
    // The height of the left stack alone: 94 for two boxes, 49 for one and 0 for none, even when
    // boxes are drawn on the right.
    return u32Height;
}

void T_RADAR_vResetReadouts(void)
{
    s_bInfoDraws = s_bRightPane = s_bTopGray = false;
}
