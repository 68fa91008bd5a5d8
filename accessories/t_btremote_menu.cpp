// What the user sees of the wireless remote: the "Wireless Remote" menu
// tree of check boxes (one group per view and button), the single centred
// menus of settings that have no item elsewhere, the data bar of layer 262
// and the confirmation box and pairing message of layer 263.
//
// Every list handed to the menu task is static: the menu task reads it
// after the registering call has returned.
#include "accessories/t_btremote.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_bmp.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "store/h_database.h"
#include "ui/menu_icons.h"
#include "ui/t_info.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Constants -----------------------------------------------------------------

namespace {

// Repeats one string in the language slots of a TEXT_TABLE, so an index from nCurrentLanguage()
// finds the same English text whichever of those languages is set.
#define BT_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

constexpr MENU_PRIORITY MENU_BTREMOTE = (MENU_PRIORITY)647;
// This and the three BOX_ constants are indexes into gCOLOR_pcolColorTable, read with
// COLOR_colorRead at drawing time. They can't be passed to a drawing call as colours.
constexpr U32 DATA_TEXT_COLOR = 32;
constexpr U32 BOX_OUTLINE_COLOR = 67;
constexpr U32 BOX_TEXT_COLOR = 68;
constexpr U32 BOX_FILL_COLOR = 71;
// A COLOR value in itself, not a table index; it goes straight to G_BOX_vDrawFilled.
constexpr COLOR DIVIDER_GREY = 0xAD55;
constexpr U32 TRUETYPE_STYLE = 2;
// Pixel width at which U_DIALOG_u16ExtractTextIntoLines breaks the pairing message and the
// confirmation text.
constexpr U32 WRAP_WIDTH = 533;
// Upper bound on the lines drawn in a box. The box height is computed from the bounded count, so
// text and frame stay in step.
constexpr int MAX_LINES = 10;
// Bytes of one line that are drawn; the line buffers are one byte larger for the terminator.
constexpr U32 LINE_CHARS = 100;

// The address of a table matters as much as its text: ppOne compares pointers, and an item is
// unregistered with the same pointers it was registered with. A second table with equal text would
// be a different item.
TEXT_TABLE txtWireless = BT_TEXT("Wireless Remote");
TEXT_TABLE txtView2D = BT_TEXT("Sonar (2D)");
TEXT_TABLE txtViewKV = BT_TEXT("Sonar (KV)");
TEXT_TABLE txtViewFV = BT_TEXT("Sonar (FV)");
TEXT_TABLE txtView360 = BT_TEXT("Sonar (360)");
TEXT_TABLE txtViewQuellmar = BT_TEXT("Chart (Quellmar)");
TEXT_TABLE txtViewOrvane = BT_TEXT("Chart (Orvane)");
TEXT_TABLE txtViewRadar = BT_TEXT("Radar (Remote)");
TEXT_TABLE txtViewOptions = BT_TEXT("Options");
TEXT_TABLE txt2DPm = BT_TEXT("Sonar 2D +/- Keys");
TEXT_TABLE txt2DMenu = BT_TEXT("Sonar 2D Menu Key");
TEXT_TABLE txt2DHold = BT_TEXT("Sonar 2D Menu (Press and Hold)");
TEXT_TABLE txtKVPm = BT_TEXT("Sonar KV +/- Keys");
TEXT_TABLE txtKVMenu = BT_TEXT("Sonar KV Menu Key");
TEXT_TABLE txtKVHold = BT_TEXT("Sonar KV Menu (Press and Hold)");
TEXT_TABLE txtFVPm = BT_TEXT("Sonar FV +/- Keys");
TEXT_TABLE txtFVMenu = BT_TEXT("Sonar FV Menu Key");
TEXT_TABLE txtFVHold = BT_TEXT("Sonar FV Menu (Press and Hold)");
TEXT_TABLE txt360Pm = BT_TEXT("Sonar 360 +/- Keys");
TEXT_TABLE txt360Menu = BT_TEXT("Sonar 360 Menu Key");
TEXT_TABLE txt360Hold = BT_TEXT("Sonar 360 Menu (Press and Hold)");
TEXT_TABLE txtQPm = BT_TEXT("Chart (Quellmar) +/- Keys");
TEXT_TABLE txtQMenu = BT_TEXT("Chart (Quellmar) Menu Key");
TEXT_TABLE txtQHold = BT_TEXT("Chart (Quellmar) Menu (Press and Hold)");
TEXT_TABLE txtOPm = BT_TEXT("Chart (Orvane) +/- Keys");
TEXT_TABLE txtOMenu = BT_TEXT("Chart (Orvane) Menu Key");
TEXT_TABLE txtOHold = BT_TEXT("Chart (Orvane) Menu (Press and Hold)");
TEXT_TABLE txtRPm = BT_TEXT("Radar +/- Keys");
TEXT_TABLE txtRMenu = BT_TEXT("Radar Menu Key");
TEXT_TABLE txtRHold = BT_TEXT("Radar Menu (Press and Hold)");
TEXT_TABLE txtMarkHold = BT_TEXT("Mark (Press and Hold)");
TEXT_TABLE txtSync = BT_TEXT("Sync New Remote");
TEXT_TABLE txtSyncMessage = BT_TEXT("While the unit is in pairing mode, press the two view preset buttons on the "
                                    "remote.  When this message disappears, the pairing process has completed "
                                    "successfully.");
TEXT_TABLE txtOn = BT_TEXT("On");
TEXT_TABLE txtOff = BT_TEXT("Off");
TEXT_TABLE txtDeploy = BT_TEXT("Deploy");
TEXT_TABLE txtRetract = BT_TEXT("Retract");
TEXT_TABLE txtHidden = BT_TEXT("Hidden");
TEXT_TABLE txtLand = BT_TEXT("Land");
TEXT_TABLE txtLandWater = BT_TEXT("Land+Water");
TEXT_TABLE txtLow = BT_TEXT("Low");
TEXT_TABLE txtMed = BT_TEXT("Med");
TEXT_TABLE txtMedium = BT_TEXT("Medium");
TEXT_TABLE txtHigh = BT_TEXT("High");
TEXT_TABLE txtHigh1 = BT_TEXT("High 1");
TEXT_TABLE txtHigh2 = BT_TEXT("High 2");
TEXT_TABLE txtHigh3 = BT_TEXT("High 3");
TEXT_TABLE txtVisible = BT_TEXT("Visible");
TEXT_TABLE txtLeft = BT_TEXT("Left");
TEXT_TABLE txtBoth = BT_TEXT("Both");
TEXT_TABLE txtRight = BT_TEXT("Right");
TEXT_TABLE txtBlue = BT_TEXT("Blue");
TEXT_TABLE txtAmber1 = BT_TEXT("Amber 1");
TEXT_TABLE txtAmber2 = BT_TEXT("Amber 2");
TEXT_TABLE txtBrown = BT_TEXT("Brown");
TEXT_TABLE txtGreen = BT_TEXT("Green");
TEXT_TABLE txtInverse = BT_TEXT("Inverse");
TEXT_TABLE txtGray = BT_TEXT("Gray");
TEXT_TABLE txtGreenRed = BT_TEXT("Green/Red");
TEXT_TABLE txt455 = BT_TEXT("455 kHz");
TEXT_TABLE txt800 = BT_TEXT("800 kHz");
TEXT_TABLE txt360 = BT_TEXT("360");
TEXT_TABLE txtFront = BT_TEXT("Front");
TEXT_TABLE txtRear = BT_TEXT("Rear");
TEXT_TABLE txtDepth = BT_TEXT("Depth");
TEXT_TABLE txtSpeed = BT_TEXT("Speed");
TEXT_TABLE txtCourse = BT_TEXT("Course");
TEXT_TABLE txtVoltage = BT_TEXT("Voltage");
TEXT_TABLE txtXte = BT_TEXT("XTE");
TEXT_TABLE txtBearing = BT_TEXT("Bearing");

// Lists of the single centred menus -----------------------------------------

const TEXT_TABLE* const s_apBoolean[] = {&txtOff, &txtOn};
// The value lists run parallel to the name lists: entry i of one belongs to entry i of the other.
// This one also serves the Hidden/Visible list.
const U32 s_au32Boolean[] = {0, 1};
// The stored values 0 and 1 both read "Deploy"; 2 reads "Retract".
const TEXT_TABLE* const s_apDeploy[] = {&txtDeploy, &txtDeploy, &txtRetract};
const U32 s_au32Deploy[] = {0, 1, 2};
const TEXT_TABLE* const s_apVuruzave[] = {&txtHidden, &txtLand, &txtLandWater};
const U32 s_au32Vuruzave[] = {0, 1, 2};
const TEXT_TABLE* const s_apSharpness[] = {&txtOff, &txtLow, &txtMed, &txtHigh};
const U32 s_au32Sharpness[] = {0, 1, 2, 3};
const TEXT_TABLE* const s_apNoise[] = {&txtOff, &txtLow, &txtMedium, &txtHigh1, &txtHigh2, &txtHigh3};
// The setting holds multiples of 25, not the position in the list: "High 1" is entry 3 and stores
// 75.
const U32 s_au32Noise[] = {0, 25, 50, 75, 100, 125};
const TEXT_TABLE* const s_apProximity[] = {&txtHidden, &txtVisible};
const TEXT_TABLE* const s_apFvSide[] = {&txtLeft, &txtBoth, &txtRight};
// The order on the screen differs from the stored numbers: "Both" stands between the sides but
// stores 3, and "Right" stores 2.
const U32 s_au32FvSide[] = {1, 3, 2};
const TEXT_TABLE* const s_apKvColor[] = {&txtBlue, &txtAmber1, &txtAmber2, &txtBrown,
                                         &txtGreen, &txtInverse, &txtGray, &txtGreenRed};
// Stored values in the order of the names above, which isn't numeric: "Blue" comes first and
// stores 5, "Inverse" is sixth and stores 1. Reordering one list without the other would assign
// wrong colours.
const U32 s_au32KvColor[] = {5, 6, 7, 4, 3, 1, 2, 8};
const TEXT_TABLE* const s_apKvFreq[] = {&txt455, &txt800};
// Not const, because case 12 of T_BTREMOTE_vAddUnhandledMenu fills it just before registering.
U32 s_au32KvFreq[] = {0, 0}; // "SSF4" and "SSF5" when the list is registered
const TEXT_TABLE* const s_ap360Display[] = {&txt360, &txtFront, &txtRear, &txtLeft, &txtRight};
const U32 s_au32360Display[] = {1, 2, 3, 4, 5};
// The distance rows span about the same range in their own units: 6 and 360 feet are 1 and 60
// fathoms.
const MENU_LIMITS s_a360Range[] = {
    {U_FEET, 6, 360, 1}, {U_METRES, 2, 120, 1}, {U_FATHOMS, 1, 60, 1}, {U_NONE, 1, 10, 1}};
const MENU_STEP_LEVELS s_a360Steps[] = {{U_FEET, 50, 150}, {U_METRES, 15, 45}, {U_FATHOMS, 10, 25}, {U_NONE, 15, 45}};
const MENU_LIMITS s_contrastLimits[] = {{U_NONE, 1, 20, 1}};
const MENU_LIMITS s_chartSpeedLimits[] = {{U_NONE, 1, 10, 1}};

// The menu tree --------------------------------------------------------------

// One view's sub-menu: its name and priority and its three button menus
// with the groups of the selection map behind them.
struct VIEW_MENU {
    const TEXT_TABLE* pName;
    MENU_PRIORITY prio;
    REMOTE_KEY_VIEW eView;
    // Entry i names the menu whose check boxes come from au32Group[i].
    const TEXT_TABLE* apKeys[3]; // +/-, menu, menu hold
    U32 au32Group[3];            // index into T_BTREMOTE_aGroups
};
// Indexed by the VIEW_ enumeration below, so the rows must keep its order. The groups run on in
// threes from 1, and pGroupActions computes the view back from the group number; moving a row or
// renumbering a group means changing its aeViews as well.
const VIEW_MENU s_aViews[] = {
    {&txtView2D, (MENU_PRIORITY)6, REMOTE_VIEW_SONAR_2D, {&txt2DPm, &txt2DMenu, &txt2DHold}, {1, 2, 3}},
    {&txtViewKV, (MENU_PRIORITY)7, REMOTE_VIEW_SONAR_KV, {&txtKVPm, &txtKVMenu, &txtKVHold}, {4, 5, 6}},
    {&txtViewFV, (MENU_PRIORITY)8, REMOTE_VIEW_SONAR_FV, {&txtFVPm, &txtFVMenu, &txtFVHold}, {7, 8, 9}},
    {&txtView360, (MENU_PRIORITY)9, REMOTE_VIEW_SONAR_360, {&txt360Pm, &txt360Menu, &txt360Hold}, {10, 11, 12}},
    {&txtViewQuellmar, (MENU_PRIORITY)10, REMOTE_VIEW_CHART_QUELLMAR, {&txtQPm, &txtQMenu, &txtQHold}, {13, 14, 15}},
    {&txtViewOrvane, (MENU_PRIORITY)11, REMOTE_VIEW_CHART_NAV, {&txtOPm, &txtOMenu, &txtOHold}, {16, 17, 18}},
    {&txtViewRadar, (MENU_PRIORITY)12, REMOTE_VIEW_RADAR, {&txtRPm, &txtRMenu, &txtRHold}, {19, 20, 21}},
};
// Row numbers of s_aViews, not REMOTE_KEY_VIEW values: VIEW_QUELLMAR is 4 here while
// REMOTE_VIEW_CHART_QUELLMAR is 5, and the two charts are swapped.
enum { VIEW_2D, VIEW_KV, VIEW_FV, VIEW_360, VIEW_QUELLMAR, VIEW_ORVANE, VIEW_RADAR };

// Each sub-menu item is a choice list of one that opens the sub-menu of
// the same name; the lists live here for the menu task to read.
const TEXT_TABLE* const s_apWireless[] = {&txtWireless};
// vSubMenuUnder looks its names up in this list and the next. A new sub-menu must be entered in
// one of them, or it is registered with a null choice list.
const TEXT_TABLE* const s_apViewNames[] = {&txtView2D,       &txtViewKV,     &txtViewFV,    &txtView360,
                                           &txtViewQuellmar, &txtViewOrvane, &txtViewRadar, &txtViewOptions};
const TEXT_TABLE* const s_apKeyNames[] = {&txt2DPm,  &txt2DMenu, &txt2DHold,  &txtKVPm,  &txtKVMenu, &txtKVHold,
                                          &txtFVPm,  &txtFVMenu, &txtFVHold,  &txt360Pm, &txt360Menu, &txt360Hold,
                                          &txtQPm,   &txtQMenu,  &txtQHold,   &txtOPm,   &txtOMenu,  &txtOHold,
                                          &txtRPm,   &txtRMenu,  &txtRHold,   &txtMarkHold};

// Set once the tree has been registered and cleared by T_BTREMOTE_vResetMenus. The setup functions
// that take bEnable do nothing while it is false.
bool s_bDongleConnectedMenuSetup = false;
// Flips with each drawing of the data bar; values marked invalid are drawn on every other pass,
// which makes them blink.
bool s_bDataFlashOn = false;

// Returns the address of the matching slot in the static list rather than the name itself. That
// slot can then be used as a list of length one that outlives the call. Null when the name isn't
// in the list.
const TEXT_TABLE* const* ppOne(const TEXT_TABLE* const* apList, size_t n, const TEXT_TABLE* p)
{
    for (size_t i = 0; i < n; ++i)
        if (apList[i] == p)
            return &apList[i];
    return nullptr;
}

void vSubMenuUnder(const TEXT_TABLE* pName, const TEXT_TABLE* pParent, MENU_PRIORITY prio)
{
    // Button menus are tried first, then views. The lists share no table, so the order doesn't
    // affect the result.
    const TEXT_TABLE* const* pp = ppOne(s_apKeyNames, std::size(s_apKeyNames), pName);
    if (pp == nullptr)
        pp = ppOne(s_apViewNames, std::size(s_apViewNames), pName);
    U_MENU_bRegisterSubMenuSubMenu(pName, pParent, nullptr, prio, pp, pp, nullptr, 1, M_BASIC);
}

// Whether a conditional option is registered now.
bool bOptionShown(U32 u32Group, U32 u32Option)
{
    // The cases are indexes into T_BTREMOTE_aGroups. The conditions are read anew on each call, so
    // the answer for an option can differ between registering and removing it.
    switch (u32Group) {
    case 5: // KV menu and hold: imaging frequency with imaging transducers only
    case 6: {
        const U32 t = T_BTREMOTE_u32KVTransducer();
        // Just option 0 depends on the transducer. With transducer 10 it is shown, with 11 it
        // isn't; options 1 and up are shown with either.
        return u32Option != 0 || t == 10 || t == 15 || t == 17 || t == 18;
    }
    case 13: // Quellmar +/-: the depth shading items need a lake chart
        // The limit of 2 must agree with the first index removed in
        // T_BTREMOTE_vSetupChartQuellmarMenu.
        return u32Option < 2 || T_BTREMOTE_bLakeChartInUse();
    case 17: // Orvane menu and hold: aerial overlay needs its card
    case 18: return u32Option != 3 || T_BTREMOTE_bVuruzaveEnabled();
    case 0: // mark hold
        // Options 2 and 3 of the MARK list each have their own condition; the others are shown
        // unconditionally.
        if (u32Option == 2)
            return T_BTREMOTE_bDeployAvailable();
        if (u32Option == 3)
            return T_BTREMOTE_bStevrinEverConnected();
        return true;
    default: return true;
    }
}

// Maps a group number to its option table. Group 0 is the MARK list; after it come three groups
// per view, in the order +/-, menu, menu hold. Valid groups are 0 to 21: a larger one would index
// past aeViews.
const REMOTE_KEY_ACTION* pGroupActions(U32 u32Group, U32* pu32Count)
{
    if (u32Group == 0)
        return T_BTREMOTE_pMarkActions(pu32Count);
    // For example group 15: 14 / 3 = 4 is the Quellmar chart and 14 % 3 = 2 is its press and hold.
    const U32 u32View = (u32Group - 1) / 3;
    // In the order of s_aViews, not of REMOTE_KEY_VIEW, since the view number is derived from the
    // group number.
    static const REMOTE_KEY_VIEW aeViews[] = {REMOTE_VIEW_SONAR_2D,       REMOTE_VIEW_SONAR_KV,  REMOTE_VIEW_SONAR_FV,
                                              REMOTE_VIEW_SONAR_360,      REMOTE_VIEW_CHART_QUELLMAR,
                                              REMOTE_VIEW_CHART_NAV,      REMOTE_VIEW_RADAR};
    // Remainders 1 and 2 both select the MENU table: a press and a press and hold offer the same
    // options but keep their selections in separate groups.
    return T_BTREMOTE_pActions(aeViews[u32View], (u32Group - 1) % 3 != 0, pu32Count);
}

// Registers or removes the check boxes of one group under the menu pKeys. The menu pKeys has to be
// registered before its boxes and removed after them, which vViewMenu sees to.
void vCheckBoxes(U32 u32Group, const TEXT_TABLE* pKeys, bool bRegister)
{
    U32 n = 0;
    const REMOTE_KEY_ACTION* a = pGroupActions(u32Group, &n);
    const REMOTE_SETTING_GROUP& g = T_BTREMOTE_aGroups[u32Group];
    // Bounded by the group's rows as well as by the option table, so that a context can't run into
    // the rows of the next group.
    for (U32 i = 0; i < n && i < g.u32Rows; ++i) {
        // A hidden option leaves a gap instead of moving the others up. With option 0 of group 5
        // hidden, option 1 still has row u32FirstRow + 1, so the row keeps meaning the same
        // option.
        if (!bOptionShown(u32Group, i))
            continue;
        // The context u32FirstRow + i is the row in the selection map; the menu task hands it to
        // T_BTREMOTE_bIsSelected and T_BTREMOTE_bSelect.
        if (bRegister)
            U_MENU_bRegisterSubMenuCheckBoxMenu(a[i].pString, pKeys, nullptr, (MENU_PRIORITY)(MENU_PRIORITY_0 + i),
                                                g.u32FirstRow + i, T_BTREMOTE_bIsSelected, T_BTREMOTE_bSelect,
                                                M_BASIC);
        else
            U_MENU_bUnregisterSubMenuItem(pKeys, a[i].pString);
    }
}

// Adds or removes one view's whole branch. Adding goes from the parent down, so that a menu exists
// before something is put under it; removing goes the other way.
void vViewMenu(U32 u32View, bool bEnable)
{
    const VIEW_MENU& v = s_aViews[u32View];
    if (bEnable) {
        vSubMenuUnder(v.pName, &txtWireless, v.prio);
        for (U32 i = 0; i < 3; ++i) {
            vSubMenuUnder(v.apKeys[i], v.pName, (MENU_PRIORITY)(6 + i));
            vCheckBoxes(v.au32Group[i], v.apKeys[i], true);
        }
        return;
    }
    // Check boxes first, then the three button menus, and last the view's own item.
    for (U32 i = 0; i < 3; ++i)
        vCheckBoxes(v.au32Group[i], v.apKeys[i], false);
    for (U32 i = 0; i < 3; ++i)
        U_MENU_bUnregisterSubMenuItem(v.pName, v.apKeys[i]);
    U_MENU_bUnregisterSubMenuItem(&txtWireless, v.pName);
}

// Draws a filled box with a two-pixel outline made of two nested one-step frames. The y axis
// points up, so lowerLeft is the bottom corner.
void vRoundedBox(BITMAP* pBitmap, const POINT& lowerLeft, U32 u32Width, U32 u32Height)
{
    const COLOR outline = COLOR_colorRead(&gCOLOR_pcolColorTable[BOX_OUTLINE_COLOR]);
    const COLOR fill = COLOR_colorRead(&gCOLOR_pcolColorTable[BOX_FILL_COLOR]);
    G_BOX_vDrawRounded(pBitmap, outline, &lowerLeft, u32Width, u32Height, 5);
    // The sizes are unsigned: below 4, subtracting 4 would wrap to a huge number. At the smallest
    // size let through, 5, the fill is still 1 pixel.
    if (u32Width < 5 || u32Height < 5)
        return;
    const POINT inner = {lowerLeft.x + 1, lowerLeft.y + 1};
    G_BOX_vDrawRounded(pBitmap, outline, &inner, u32Width - 2, u32Height - 2, 3);
    const POINT fillAt = {lowerLeft.x + 2, lowerLeft.y + 2};
    G_BOX_vDrawRoundedFilled(pBitmap, fill, &fillAt, u32Width - 4, u32Height - 4, 3);
}

// A line's text cut to the drawable length.
void vLineText(const LINEOFTEXT& l, char* pc, size_t n)
{
    // The extracted line points into the whole text and has no terminator of its own, so it is
    // copied. The smallest of three limits wins: a line of 120 characters into a 101-byte buffer
    // gives 100 and the terminator. n must be at least 1.
    const size_t k = std::min<size_t>({l.u8NumberOfCharsInLine, LINE_CHARS, n - 1});
    memcpy(pc, l.pcStartOfText, k);
    pc[k] = '\0';
}

struct DATA_BOX {
    // A database key whose value says what fills the box: a drawing function or the key of a
    // reading. vDataBox tells them apart by the data type.
    FOURCHARID fcid;
    const TEXT_TABLE* pTitle;
};
// Four boxes per page, in the order of s_aAnchors: upper left, upper right, lower right, lower
// left.
const DATA_BOX s_aPages[2][4] = {
    {{FCID("BDEP"), &txtDepth}, {FCID("BSPD"), &txtSpeed}, {FCID("BHDG"), &txtCourse}, {FCID("BVLT"), &txtVoltage}},
    {{FCID("BXTE"), &txtXte}, {FCID("BSPD"), &txtSpeed}, {FCID("BHDG"), &txtCourse}, {FCID("BBRG"), &txtBearing}},
};
struct BOX_ANCHORS {
    // The title is placed by its left edge, value and units by their right edges; vDataBox
    // subtracts the text width from those two.
    POINT title, value, units;
};
// The units of the upper right box end at 759 instead of 793 because the battery gauge begins at x
// = 764.
const BOX_ANCHORS s_aAnchors[4] = {
    {{7, 548}, {391, 306}, {391, 548}},
    {{409, 548}, {793, 306}, {759, 548}},
    {{409, 246}, {793, 4}, {793, 246}},
    {{7, 246}, {391, 4}, {391, 246}},
};

// Fills one quarter of the data bar. The box stays empty when its key can't be fetched, has
// another data type or yields no text.
void vDataBox(BITMAP* pBitmap, const DATA_BOX& box, const BOX_ANCHORS& at, U32 u32Lang)
{
    DB_DATA_TYPE value = {};
    DB_ATTRIBUTES attr = {};
    if (!H_DATABASE_bFetch(box.fcid, &value, nullptr, &attr))
        return;
    if (attr.DataType == D_POINTER) {
        using INFO_BOX_RENDERING_FUNCTION = void(BITMAP*, POINT*, U32, U32);
        // The cast relies on whoever stored the pointer having stored a function of exactly this
        // signature.
        auto* pfn = reinterpret_cast<INFO_BOX_RENDERING_FUNCTION*>(value.vpPointer);
        // A copy, because the function takes a non-const POINT* and the anchors are constant.
        POINT anchor = at.title;
        if (pfn != nullptr)
            pfn(pBitmap, &anchor, 0, u32Lang);
        return;
    }
    if (attr.DataType != D_FCID)
        return;
    char acValue[64] = "";
    char acUnits[64] = "";
    BOOLEAN bValid = FALSE;
    // The fetched value is itself a key, that of the reading to show; T_INFO_vGetData turns it
    // into value text, units and a validity flag.
    T_INFO_vGetData(value.u32Val, &bValid, acValue, acUnits, std_16x17_font_def_ptr.load(), std_16x17_font_def_ptr.load(),
                    u32Lang);
    // An invalid reading hides the title and units too, so the whole box blinks. A valid one
    // ignores the flash flag.
    if (acValue[0] == '\0' || (!bValid && !s_bDataFlashOn))
        return;
    const COLOR text = COLOR_colorRead(&gCOLOR_pcolColorTable[DATA_TEXT_COLOR]);
    char acTitle[64];
    snprintf(acTitle, sizeof acTitle, "%s", (*box.pTitle)[u32Lang]);
    POINT p = at.title;
    G_TRUETYPE_vPut(pBitmap, acTitle, &p, text, 36, TRUETYPE_STYLE);
    // The height comes first because the width, and so the left edge of the right-aligned value,
    // depends on it.
    const U32 u32Height = T_BTREMOTE_u32ValueHeight(acValue);
    p = {at.value.x - (S32)G_TRUETYPE_u32GetWidth(acValue, u32Height, TRUETYPE_STYLE), at.value.y};
    G_TRUETYPE_vPut(pBitmap, acValue, &p, text, u32Height, TRUETYPE_STYLE);
    const S32 s32UnitsLeft = at.units.x - (S32)G_TRUETYPE_u32GetWidth(acUnits, 36, TRUETYPE_STYLE);
    p = {s32UnitsLeft, at.units.y};
    G_TRUETYPE_vPut(pBitmap, acUnits, &p, text, 36, TRUETYPE_STYLE);
    // Starts 6 pixels left of the units and is 4 wide, which leaves a gap of 2 before the text.
    const POINT bar = {s32UnitsLeft - 6, at.units.y};
    G_BOX_vDrawFilled(pBitmap, DIVIDER_GREY, &bar, 4, 52);
}

// Draws the gauge in the upper right corner of the 800 x 600 data bar, in the space the units of
// that box leave free.
void vBatteryGauge(BITMAP* pBitmap)
{
    COLOR color = 0;
    // The colour is set only when the height isn't 0, and with height 0 nothing is drawn, so the
    // initial 0 doesn't reach the screen.
    const U32 u32Fill = T_BTREMOTE_u32BatteryFillHeight(T_BTREMOTE_u32Battery(), &color);
    if (u32Fill == 0)
        return;
    // Two grey rules along the left and lower side set the gauge off from the box around it.
    const POINT at = {764, 549};
    G_BOX_vDrawFilled(pBitmap, DIVIDER_GREY, &at, 2, 51);
    G_BOX_vDrawFilled(pBitmap, DIVIDER_GREY, &at, 36, 2);
    // At a full battery the fill is 49 high and covers rows 551 to 599, the last row of the bar.
    const POINT fill = {766, 551};
    G_BOX_vDrawFilled(pBitmap, color, &fill, 34, u32Fill);
    // The battery over the fill, so that the fill shows inside it: a 34 x 48
    // outline two pixels thick with a 12 x 3 terminal on top.
    const COLOR outline = COLOR_colorRead(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON + 1]);
    // The parts meet without overlapping: the bottom covers rows 552 and 553, the sides 554 to
    // 594, the top 595 and 596, and the terminal starts at 597.
    const struct {
        POINT at;
        U32 u32Width, u32Height;
    } aParts[] = {
        {{777, 597}, 12, 3}, // terminal
        {{766, 595}, 34, 2}, // top
        {{766, 552}, 34, 2}, // bottom
        {{766, 554}, 2, 41}, // left
        {{798, 554}, 2, 41}, // right
    };
    for (const auto& part : aParts)
        G_BOX_vDrawFilled(pBitmap, outline, &part.at, part.u32Width, part.u32Height);
}

} // namespace

// Public functions ----------------------------------------------------------

BOOLEAN T_BTREMOTE_bMenusSetUp(void) { return s_bDongleConnectedMenuSetup; }

// Clears the flag and unregisters nothing; the next T_BTREMOTE_vSetupAccessoryMenu registers the
// whole tree again.
void T_BTREMOTE_vResetMenus(void) { s_bDongleConnectedMenuSetup = false; }

// Registers the whole tree from the top item down to the check boxes. Later calls return at once,
// so it may be called again without doubling the items.
void T_BTREMOTE_vSetupAccessoryMenu(void)
{
    if (s_bDongleConnectedMenuSetup)
        return;
    // Must be set before the calls below: the KV, Quellmar, Orvane and options setups return
    // without registering while it is false.
    s_bDongleConnectedMenuSetup = true;
    const TEXT_TABLE* pTab = T_BTREMOTE_pAccessoriesTab();
    // Without a tab just the top item is left out; the sub-menus are still registered and the flag
    // stays set, so a later call won't add it.
    if (pTab != nullptr)
        U_MENU_bRegisterMainSubMenu(&txtWireless, pTab, MENU_BTREMOTE, s_apWireless, s_apWireless, nullptr, 1,
                                    M_BASIC);
    T_BTREMOTE_vSetupSonar2DMenu();
    T_BTREMOTE_vSetupSonarKVMenu(TRUE);
    T_BTREMOTE_vSetupSonarFVMenu();
    T_BTREMOTE_vSetupSonar360Menu();
    T_BTREMOTE_vSetupChartQuellmarMenu(TRUE);
    T_BTREMOTE_vSetupChartOrvaneMenu(TRUE);
    T_BTREMOTE_vSetupRadarMenu();
    T_BTREMOTE_vSetupOptionsMenu(TRUE);
}

// These four views have no way to be disabled, and they register without looking at the setup
// flag.
void T_BTREMOTE_vSetupSonar2DMenu(void) { vViewMenu(VIEW_2D, true); }
void T_BTREMOTE_vSetupSonarFVMenu(void) { vViewMenu(VIEW_FV, true); }
void T_BTREMOTE_vSetupSonar360Menu(void) { vViewMenu(VIEW_360, true); }
void T_BTREMOTE_vSetupRadarMenu(void) { vViewMenu(VIEW_RADAR, true); }

// The removable ones only change what the menu task holds once the tree
// exists; before that the first registration picks up the new condition.
void T_BTREMOTE_vSetupSonarKVMenu(BOOLEAN bEnable)
{
    if (s_bDongleConnectedMenuSetup)
        vViewMenu(VIEW_KV, bEnable);
}
void T_BTREMOTE_vSetupChartQuellmarMenu(BOOLEAN bEnable)
{
    if (!s_bDongleConnectedMenuSetup)
        return;
    if (!bEnable) {
        // The depth shading items go whether or not a lake chart is in use.
        U32 n = 0;
        // Group 13 is the Quellmar +/- list. vCheckBoxes skips options that bOptionShown rejects,
        // so once the lake chart is gone it would leave these items registered. They are therefore
        // removed here by index, from 2 on, before vViewMenu takes down the menu that holds them.
        const REMOTE_KEY_ACTION* a = pGroupActions(13, &n);
        for (U32 i = 2; i < n; ++i)
            U_MENU_bUnregisterSubMenuItem(&txtQPm, a[i].pString);
    }
    vViewMenu(VIEW_QUELLMAR, bEnable);
}
void T_BTREMOTE_vSetupChartOrvaneMenu(BOOLEAN bEnable)
{
    if (s_bDongleConnectedMenuSetup)
        vViewMenu(VIEW_ORVANE, bEnable);
}
void T_BTREMOTE_vSetupOptionsMenu(BOOLEAN bEnable)
{
    if (!s_bDongleConnectedMenuSetup)
        return;
    if (bEnable) {
        // Priority 13 follows the views, which use 6 to 12.
        vSubMenuUnder(&txtViewOptions, &txtWireless, (MENU_PRIORITY)13);
        vSubMenuUnder(&txtMarkHold, &txtViewOptions, (MENU_PRIORITY)6);
        vCheckBoxes(0, &txtMarkHold, true);
        // An action item: choosing it calls T_BTREMOTE_vSyncNewRemote in the menu task.
        U_MENU_bRegisterSubMenuActionMenu(&txtSync, &txtViewOptions, nullptr, (MENU_PRIORITY)7,
                                          T_BTREMOTE_vSyncNewRemote, FALSE, M_BASIC);
        return;
    }
    // The reverse of the registration: the boxes, their menu and the sync item go before the
    // "Options" item that holds them.
    vCheckBoxes(0, &txtMarkHold, false);
    U_MENU_bUnregisterSubMenuItem(&txtViewOptions, &txtMarkHold);
    U_MENU_bUnregisterSubMenuItem(&txtViewOptions, &txtSync);
    U_MENU_bUnregisterSubMenuItem(&txtWireless, &txtViewOptions);
}

// Registers the single centred menu for an option whose setting has no item elsewhere.
// u32AddMenuIndex picks the list and a->fcid is the setting it changes; both flags are passed on
// unchanged. A null action or an index outside 1 to 14 does nothing.
void T_BTREMOTE_vAddUnhandledMenu(const REMOTE_KEY_ACTION* a, BOOLEAN bDisplayMenu, BOOLEAN bLoopValues)
{
    if (a == nullptr)
        return;
    const TEXT_TABLE* pName = a->pString;
    const FOURCHARID k = a->fcid;
    // In the selector calls the number after the key is the length of both lists and has to be
    // changed with them.
    switch (a->u32AddMenuIndex) {
    case 1:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 2, s_apBoolean, s_au32Boolean, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 2:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 3, s_apDeploy, s_au32Deploy, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 3:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 3, s_apVuruzave, s_au32Vuruzave, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 4:
        U_MENU_bRegisterSingleCenteredMenuVarStepSliderMenu(pName, nullptr, k, s_a360Range,
                                                            s_a360Steps, nullptr, nullptr, nullptr, bDisplayMenu,
                                                            bLoopValues);
        break;
    case 5:
        U_MENU_bRegisterSingleCenteredMenuSliderMenu(pName, k, s_contrastLimits, nullptr, nullptr, nullptr,
                                                     bDisplayMenu, bLoopValues);
        break;
    case 6:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 4, s_apSharpness, s_au32Sharpness, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 7:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 2, s_apBoolean, s_au32Boolean, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 8:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 6, s_apNoise, s_au32Noise, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 9:
        // The names are Hidden and Visible, but the values are the same 0 and 1 as for Off and On.
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 2, s_apProximity, s_au32Boolean, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 10:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 3, s_apFvSide, s_au32FvSide, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 11:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 8, s_apKvColor, s_au32KvColor, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 12:
        // The numbers stored for the two frequencies come from the database, while their labels
        // are fixed. They have to be fetched before the call, as the list is handed over by
        // address.
        H_DATABASE_bFetchU32(FCID("SSF4"), &s_au32KvFreq[0], nullptr, nullptr);
        H_DATABASE_bFetchU32(FCID("SSF5"), &s_au32KvFreq[1], nullptr, nullptr);
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 2, s_apKvFreq, s_au32KvFreq, bDisplayMenu,
                                                       bLoopValues);
        break;
    case 13:
        U_MENU_bRegisterSingleCenteredMenuSliderMenu(pName, k, s_chartSpeedLimits, nullptr, nullptr, nullptr,
                                                     bDisplayMenu, bLoopValues);
        break;
    case 14:
        U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pName, k, 5, s_ap360Display, s_au32360Display, bDisplayMenu,
                                                       bLoopValues);
        break;
    default: break; // the setting has its own item, or no list
    }
}

// Returns rows of fill, 4 to 49, or 0 for no gauge. *pColor is written only when the result isn't
// 0.
U32 T_BTREMOTE_u32BatteryFillHeight(U32 u32Battery, COLOR* pColor)
{
    if (u32Battery == 0)
        return 0;
    // Rounds up to tens and stops at 10. A battery of 20 gives level 2 and red, 21 gives level 3
    // and green, and 1 still gives level 1.
    const U32 u32Level = std::min<U32>((u32Battery + 9) / 10, 10);
    *pColor = u32Level > 2 ? COLOR_GREEN : COLOR_RED;
    // Five rows per level less one: level 1 gives 4, level 3 gives 14, level 10 gives 49.
    return u32Level * 5 - 1;
}

// Counts characters including the decimal point: "12.4" has four and gets 130, "123.4" has five
// and gets 100.
U32 T_BTREMOTE_u32ValueHeight(const char* pcValue) { return strlen(pcValue) < 5 ? 130 : 100; }

void T_BTREMOTE_vDrawRemoteInfoLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    if (pBitmap == nullptr)
        return;
    G_BMP_vSet(pBitmap, COLOR_WHITE);
    // Flipped before the boxes are drawn, so that the four share one phase. The blink rate is
    // therefore the rate at which the layer is redrawn.
    s_bDataFlashOn = !s_bDataFlashOn;
    // The coordinates are fixed for 800 x 600. The vertical divider comes in two pieces, rows 4 to
    // 297 and 306 to 599, with the black line at rows 298 to 301 between them.
    const POINT d1 = {398, 4};
    const POINT d2 = {398, 306};
    const POINT d3 = {0, 298};
    G_BOX_vDrawFilled(pBitmap, DIVIDER_GREY, &d1, 4, 294);
    G_BOX_vDrawFilled(pBitmap, DIVIDER_GREY, &d2, 4, 294);
    G_BOX_vDrawFilled(pBitmap, COLOR_BLACK, &d3, 800, 4);
    // Page 2 selects the second row of s_aPages; every other value, 0 included, shows the first.
    const U32 u32Page = T_BTREMOTE_u32DataBarPage() == 2 ? 1 : 0;
    const U32 u32Lang = nCurrentLanguage();
    for (U32 i = 0; i < 4; ++i)
        vDataBox(pBitmap, s_aPages[u32Page][i], s_aAnchors[i], u32Lang);
    // Drawn after the boxes, so it lies over whatever they put in that corner.
    vBatteryGauge(pBitmap);
}

void T_BTREMOTE_vRenderSyncMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    if (pBitmap == nullptr)
        return;
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    const char* pcText = txtSyncMessage[nCurrentLanguage()];
    LINEOFTEXT aLines[20] = {};
    const int nLines = std::min<int>(U_DIALOG_u16ExtractTextIntoLines(pcText, aLines, pFont, WRAP_WIDTH), MAX_LINES);
    U32 u32Widest = 0;
    for (int i = 0; i < nLines; ++i)
        u32Widest = std::max<U32>(u32Widest, aLines[i].u16WidthOfLine);
    // Ten pixels of margin on either side of the widest line.
    const U32 u32Width = u32Widest + 20;
    const U32 u32Height = 24 * (U32)nLines + 42;
    // The subtraction is done in signed numbers: a box larger than the bitmap gets a negative
    // origin instead of a wrapped one.
    const POINT at = {((S32)pBitmap->pixels_wide - (S32)u32Width) / 2, ((S32)pBitmap->pixels_high - (S32)u32Height) / 2};
    vRoundedBox(pBitmap, at, u32Width, u32Height);
    const COLOR text = COLOR_colorRead(&gCOLOR_pcolColorTable[BOX_TEXT_COLOR]);
    for (int i = 0; i < nLines; ++i) {
        char acLine[LINE_CHARS + 1];
        vLineText(aLines[i], acLine, sizeof acLine);
        // y points up, so later lines go down. With 5 lines the box is 162 high; the first line is
        // at 138, which is 24 below the top, and the last at 42.
        POINT p = {at.x + 10, at.y + 24 * nLines + 18 - 24 * i};
        G_STRING_vPut(pBitmap, text, &p, pFont, reinterpret_cast<const BYTE*>(acLine));
    }
}

void T_BTREMOTE_vRenderMessageBox(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    CONF_MSG_BOX box;
    // The order of the tests matters: box isn't initialised, and its title may be read only after
    // T_BTREMOTE_bMessageBox has returned TRUE and filled it.
    if (pBitmap == nullptr || !T_BTREMOTE_bMessageBox(&box) || box.pTitle == nullptr)
        return;
    const CONF_MSG_BOX* pBox = &box;
    const U32 u32Lang = nCurrentLanguage();
    const FONT_DEF* pTitleFont = std_16x17_font_def_ptr.load();
    // The statement is a setting's text: the large dialog font with letters
    // (the readout fonts of that size carry digits only).
    const FONT_DEF* pFont = a15x25_font_def_ptr;
    char acTitle[128];
    // The spaces around the title are measured with it and so widen the title row.
    snprintf(acTitle, sizeof acTitle, " %s:  ", (*pBox->pTitle)[u32Lang]);
    char acStatement[128] = "";
    // Compares slot 0 of the table, so the test doesn't depend on the current language. This
    // setting shows a fixed "On"; for others the menu task's current selection is asked for by
    // title.
    if (strcmp((*pBox->pTitle)[0], "Chart Declutter") == 0)
        snprintf(acStatement, sizeof acStatement, "%s", txtOn[u32Lang]);
    else
        T_MENU_vGetSelection(pBox->pTitle, acStatement);
    LINEOFTEXT aLines[20] = {};
    const int nLines = std::min<int>(U_DIALOG_u16ExtractTextIntoLines(acStatement, aLines, pFont, WRAP_WIDTH), MAX_LINES);
    const U32 H = G_STRING_u32GetHeight(pFont);
    const ICON* pIcon = &confirm_icon;
    // 36 pixels for the title row above the rule, H for each line, and 42 left below the last
    // line.
    const U32 u32Height = H * (U32)nLines + 78;
    // Icon and title with 60 pixels between the box edge and the title besides the icon, and 60
    // more on the right.
    const U32 u32TitleRow = G_ICON_u32GetWidth(pIcon) + 60 +
                            G_STRING_u32GetWidth(pTitleFont, reinterpret_cast<const BYTE*>(acTitle)) + 60;
    U32 u32Widest = 0;
    for (int i = 0; i < nLines; ++i)
        u32Widest = std::max<U32>(u32Widest, aLines[i].u16WidthOfLine);
    const U32 u32Whole = G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(acStatement)) + 15;
    // The widest of three needs: the whole statement on one line, the title row, and the widest
    // wrapped line with its margins.
    const U32 u32Width = std::max({u32Whole, u32TitleRow, u32Widest + 40});
    const POINT at = {((S32)pBitmap->pixels_wide - (S32)u32Width) / 2, ((S32)pBitmap->pixels_high - (S32)u32Height) / 2};
    // The rows below are measured down from the top edge, so the title row keeps its place
    // whatever the number of lines.
    const S32 s32Top = at.y + (S32)u32Height;
    vRoundedBox(pBitmap, at, u32Width, u32Height);
    const COLOR outline = COLOR_colorRead(&gCOLOR_pcolColorTable[BOX_OUTLINE_COLOR]);
    const COLOR text = COLOR_colorRead(&gCOLOR_pcolColorTable[BOX_TEXT_COLOR]);
    const POINT rule = {at.x, s32Top - 36};
    G_BOX_vDrawFilled(pBitmap, outline, &rule, u32Width, 1);
    const POINT icon = {at.x + 30, s32Top - 29};
    G_ICON_vPut(pBitmap, pIcon, &icon);
    POINT title = {at.x + (S32)G_ICON_u32GetWidth(pIcon) + 60, s32Top - 28};
    G_STRING_vPut(pBitmap, text, &title, pTitleFont, reinterpret_cast<const BYTE*>(acTitle));
    for (int i = 0; i < nLines; ++i) {
        char acLine[LINE_CHARS + 1];
        vLineText(aLines[i], acLine, sizeof acLine);
        // Measured again from the cut copy, since each line is centred by the width of what is
        // really drawn.
        const U32 u32W = G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(acLine));
        // The first line sits H below the rule. With two lines the second is at s32Top - 36 - 2H,
        // which is 42 above the bottom of the box.
        POINT p = {at.x + ((S32)u32Width - (S32)u32W) / 2, s32Top - 36 - (S32)H * (i + 1)};
        G_STRING_vPut(pBitmap, text, &p, pFont, reinterpret_cast<const BYTE*>(acLine));
    }
}
