// Readout boxes: the background styles, the titles, the big value with its
// tenths and unit, the blank and blink rules, and the trolling motor's
// propeller icons.
#include "ui/t_info.h"
#include "ui/t_info_state.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "ui/icon_art.h"

#include <cstring>

namespace {

// Turns a data key into a readout box on the bitmap. The shared format step fetches the text and
// unit, applies the blank rules, fixes the box width and falls back to smaller fonts; the two box
// functions then place and draw the result. The order is background, value, unit, title and motor
// icons, and the value's drawing point is carried on to place what follows it. An invalid value
// blinks by skipping the steps after the background while its width is still returned. Negative
// coordinates count from the right or top edge throughout.
#define INFO_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

constexpr U32 COLOR_ENTRY_BLACK = 32;
constexpr U32 COLOR_ENTRY_TICK_DARK = 34;
constexpr U32 COLOR_ENTRY_WHITE = 35;
constexpr U32 COLOR_ENTRY_RED = 36;

// Also the width from which a box gets a tick beside its unit.
constexpr S32 DIGITS_BOX_MAX_WIDTH = 158;
constexpr U32 STAYVANE_MODE = 3;
constexpr U32 CONTOUR_FOLLOWING_MODE = 9;

COLOR colour(U32 entry) { return gCOLOR_pcolColorTable[entry]; }

// The array type admits only four-character literals with their terminator. No validity flag is
// requested, so a stored true value counts even if it is marked invalid.
bool fetchTrue(const char (&key)[5])
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(FCID(key), &b, nullptr, nullptr) && b != FALSE;
}

U32 fetchU32Or(const char (&key)[5], U32 fallback)
{
    U32 v = fallback;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

// A negative coordinate counts back from the right or top edge: y = -24 on a bitmap 480 rows high
// becomes 456. A coordinate that is no longer negative passes through unchanged, so resolved
// values can be handed to another routine that resolves again.
void resolve(const BITMAP* pBitmap, S32* pX, S32* pY)
{
    if (*pX < 0)
        *pX += (S32)pBitmap->pixels_wide;
    if (*pY < 0)
        *pY += (S32)pBitmap->pixels_high;
}

bool inRadarView(void)
{
    return T_UI_UPCALLS_bIsMyRadarInfoView(U_VIEW_eCurrentView());
}

S32 textWidth(const FONT_DEF* pFont, const char* s)
{
    return pFont != nullptr && s != nullptr ? (S32)G_STRING_u32GetWidth(pFont, (const BYTE*)s) : 0;
}

// The point goes in by address because callers chain texts: the tenths and the unit start where
// the previous text left it. With a null font or string it does not move.
void put(BITMAP* pBitmap, COLOR c, POINT* pPt, const FONT_DEF* pFont, const char* s)
{
    if (pFont != nullptr && s != nullptr)
        G_STRING_vPut(pBitmap, c, pPt, pFont, (const BYTE*)s);
}

// The three outlines of the bordered styles, each one pixel further in.
void drawOutlines(BITMAP* pBitmap, COLOR c, S32 x, S32 y, S32 w, S32 h)
{
    const POINT outer = {x, y};
    const POINT middle = {x + 1, y + 1};
    const POINT inner = {x + 2, y + 2};
    G_BOX_vDrawRounded(pBitmap, c, &outer, (U32)w, (U32)h, 5);
    G_BOX_vDrawRounded(pBitmap, c, &middle, (U32)(w - 2), (U32)(h - 2), 3);
    G_BOX_vDrawRounded(pBitmap, c, &inner, (U32)(w - 4), (U32)(h - 4), 3);
}

struct Title {
    FOURCHARID key;
    const TEXT_TABLE* pText;
    const TEXT_TABLE* pNumbered; // with "SFEF", or null
};

const TEXT_TABLE txtSpeed = INFO_TEXT("Speed");
const TEXT_TABLE txtHeading = INFO_TEXT("Heading");
const TEXT_TABLE txtCog = INFO_TEXT("COG");
const TEXT_TABLE txtSog = INFO_TEXT("SOG");
const TEXT_TABLE txtXte = INFO_TEXT("XTE");
const TEXT_TABLE txtVmg = INFO_TEXT("VMG");
const TEXT_TABLE txtBearing = INFO_TEXT("Bearing");
const TEXT_TABLE txtDtg = INFO_TEXT("DTG");
const TEXT_TABLE txtTtg = INFO_TEXT("TTG");
const TEXT_TABLE txtDist = INFO_TEXT("DIST");
const TEXT_TABLE txtDepth = INFO_TEXT("Depth");
const TEXT_TABLE txtRDepth = INFO_TEXT("R Depth");
const TEXT_TABLE txtPitch = INFO_TEXT("Pitch");
const TEXT_TABLE txtRoll = INFO_TEXT("Roll");
const TEXT_TABLE txtTime = INFO_TEXT("Time");
const TEXT_TABLE txtVlt = INFO_TEXT("VLT");
const TEXT_TABLE txtTimer = INFO_TEXT("Timer");
const TEXT_TABLE txtStw = INFO_TEXT("STW");
const TEXT_TABLE txtTemp = INFO_TEXT("Temp");
const TEXT_TABLE txtAuxTemp = INFO_TEXT("Aux Temp");
const TEXT_TABLE txtRTemp = INFO_TEXT("R Temp");
const TEXT_TABLE txtRATemp = INFO_TEXT("R A Temp");
const TEXT_TABLE txtTemp1 = INFO_TEXT("Temp.1");
const TEXT_TABLE txtTemp2 = INFO_TEXT("Temp.2");
const TEXT_TABLE txtTemp3 = INFO_TEXT("Temp.3");
const TEXT_TABLE txtTemp4 = INFO_TEXT("Temp.4");

// A key that is not listed, such as the man-overboard ones, gets no title. "ITMP" and "ITMT" share
// both their texts.
const Title TITLES[] = {
    {FCID("ISPD"), &txtSpeed, nullptr},     {FCID("IHDC"), &txtHeading, nullptr},
    {FCID("IHDG"), &txtCog, nullptr},       {FCID("ISOG"), &txtSog, nullptr},
    {FCID("IXTE"), &txtXte, nullptr},       {FCID("IVMG"), &txtVmg, nullptr},
    {FCID("IBRG"), &txtBearing, nullptr},   {FCID("IDTG"), &txtDtg, nullptr},
    {FCID("ITTG"), &txtTtg, nullptr},       {FCID("IDST"), &txtDist, nullptr},
    {FCID("IDEP"), &txtDepth, nullptr},     {FCID("IDER"), &txtRDepth, nullptr},
    {FCID("IPTH"), &txtPitch, nullptr},     {FCID("IROL"), &txtRoll, nullptr},
    {FCID("ITMO"), &txtTime, nullptr},      {FCID("IVLT"), &txtVlt, nullptr},
    {FCID("ITAW"), &txtTimer, nullptr},     {FCID("ISTW"), &txtStw, nullptr},
    {FCID("ITMP"), &txtTemp, &txtTemp1},    {FCID("ITMT"), &txtTemp, &txtTemp1},
    {FCID("ITMS"), &txtAuxTemp, &txtTemp2}, {FCID("IRTP"), &txtRTemp, &txtTemp3},
    {FCID("IRTS"), &txtRATemp, &txtTemp4},
};

// ---- Propeller icons: three frames of a turning propeller and the cruise mark ----

constexpr const char* prop_rows[3][16] = {
    {"......4444......", "......4444......", ".......44.......", ".......44.......", ".......44.......",
     ".......44.......", "......4444......", "4444444..4444444", "4444444..4444444", "......4444......",
     ".......44.......", ".......44.......", ".......44.......", ".......44.......", "......4444......",
     "......4444......"},
    {"..44............", ".4444...........", "..4444..........", "...4444.........", "....4444........",
     ".....4444.....44", "......44.....444", ".......4....444.", ".444....4..444..", "444.....44444...",
     "44.....4444.....", "........4444....", ".........4444...", "..........4444..", "...........4444.",
     "............44.."},
    {"............44..", "...........4444.", "..........4444..", ".........4444...", "........4444....",
     "44.....4444.....", "444.....44......", ".444....4.......", "..444....4..444.", "...44444.....444",
     ".....4444.....44", "....4444........", "...4444.........", "..4444..........", ".4444...........",
     "..44............"},
};
constexpr const char* cruise_rows[16] = {
    "................", ".....444444.....", "...4444444444...", "..444......444..", ".444........444.",
    ".44..........44.", "44.....44.....44", "44....444.....44", "44...444......44", "44..444.......44",
    ".44.44.......44.", ".444........444.", "..444......444..", "...4444444444...", ".....444444.....",
    "................"};
// Checked at compile time, so an edited drawing that fails the 16-column check stops the build
// before it is packed.
static_assert(icon_art::rowsFit<16>(prop_rows[0]) && icon_art::rowsFit<16>(prop_rows[1]) &&
              icon_art::rowsFit<16>(prop_rows[2]) && icon_art::rowsFit<16>(cruise_rows));
constexpr auto prop0 = icon_art::pack<16>(prop_rows[0]);
constexpr auto prop1 = icon_art::pack<16>(prop_rows[1]);
constexpr auto prop2 = icon_art::pack<16>(prop_rows[2]);
constexpr auto cruise = icon_art::pack<16>(cruise_rows);

// The icons hold pointers into the packed arrays, which therefore have to stay at namespace scope
// and outlive them.
const ICON s_aPropIconData[3] = {
    {prop0.data(), &icon_art::u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR},
    {prop1.data(), &icon_art::u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR},
    {prop2.data(), &icon_art::u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR},
};
const ICON* const s_apPropIcons[3] = {&s_aPropIconData[0], &s_aPropIconData[1], &s_aPropIconData[2]};
const ICON s_cruiseIcon = {cruise.data(), &icon_art::u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};

// The value in the value font, its tenths (after the '.') in the tenths
// font straight behind; the point ends where the text ended.
void drawValue(BITMAP* pBitmap, COLOR c, POINT* pPt, const char* sValue, const FONT_DEF* pValueFont,
               const FONT_DEF* pTenthsFont)
{
    // The dot stays with the value font and only the digits after it change font: "12.5" is drawn
    // as "12." and then "5".
    const char* pDot = strchr(sValue, '.');
    if (pTenthsFont != nullptr && pTenthsFont != pValueFont && pDot != nullptr) {
        char head[24] = {};
        const size_t n = (size_t)(pDot - sValue) + 1;
        // The buffer starts zeroed and at most 23 bytes are copied, so the head is terminated even
        // for a long text.
        memcpy(head, sValue, n < sizeof head ? n : sizeof head - 1);
        put(pBitmap, c, pPt, pValueFont, head);
        put(pBitmap, c, pPt, pTenthsFont, pDot + 1);
        return;
    }
    put(pBitmap, c, pPt, pValueFont, sValue);
}

bool trollingMotorConnected(void) { return fetchTrue("IPUF"); }
bool navigationPaused(void)
{
    return T_UI_UPCALLS_bStevrinNavigationPaused();
}

// Whether the readout has no meaning just now and shows the blank.
bool isBlank(FOURCHARID fcid, bool bMotor, U32 u32Mode, bool bFullRules)
{
    // This rule holds for both kinds of box and without a motor: these two readouts go blank while
    // "SNCM" and "CCNC" are both true.
    const bool bVmgXte = fcid == FCID("IVMG") || fcid == FCID("IXTE");
    if (bVmgXte && fetchTrue("SNCM") && fetchTrue("CCNC"))
        return true;
    if (!bFullRules)
        return false;
    // "INVL" stands for no readout at all and is blank whatever the store holds; format relies on
    // this, since it does not look that key up.
    if (fcid == FCID("INVL"))
        return true;
    if (!bMotor)
        return false;
    const bool bPaused = navigationPaused();
    if (fcid == FCID("IXTE") && bPaused)
        return true;
    // In this mode only the time to go is blanked; the distance and the other navigation readouts
    // stay.
    if (u32Mode == CONTOUR_FOLLOWING_MODE && fcid == FCID("ITTG"))
        return true;
    // While paused or in the hold mode, the readouts that depend on a destination are blanked
    // together.
    if (u32Mode == STAYVANE_MODE || bPaused)
        for (FOURCHARID k : {FCID("IDTG"), FCID("ITTG"), FCID("IDST"), FCID("IXTE"), FCID("IVMG")})
            if (fcid == k)
                return true;
    return false;
}

// What format hands to the drawing code. The fonts may be smaller than those asked for, vw and uw
// are the pixel widths of value and unit, and w is the final box width that the callers return.
struct Formatted {
    char sValue[20] = {};
    const char* pUnits = "";
    BOOLEAN bValid = FALSE;
    S32 vw = 0, uw = 0;
    const FONT_DEF* pValueFont = nullptr;
    const FONT_DEF* pTenthsFont = nullptr;
    S32 w = 0;
};

// The value's width in its fonts, the tenths after a '.' in the tenths font.
S32 measuredValue(const Formatted* f)
{
    const char* pDot = strchr(f->sValue, '.');
    // Splits at the dot as drawValue does; if the two disagreed, right-aligned values would miss
    // the box edge.
    if (f->pTenthsFont != f->pValueFont && pDot != nullptr) {
        char head[24] = {};
        // The head buffer is larger than sValue, so the text up to and including the dot fits with
        // a zero behind it.
        memcpy(head, f->sValue, (size_t)(pDot - f->sValue) + 1);
        return textWidth(f->pValueFont, head) + textWidth(f->pTenthsFont, pDot + 1);
    }
    return textWidth(f->pValueFont, f->sValue);
}

// Shared by both boxes: format, blank, width and font fallback.
bool format(Formatted* f, S32 nMinWidth, FOURCHARID fcid, const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont,
            const FONT_DEF* pTenthsFont, DIGITS_FORMAT eFormat, bool bFullRules)
{
    // Without full rules or without a motor the mode is taken as 0, so no mode rule can blank the
    // readout.
    const bool bMotor = bFullRules && trollingMotorConnected();
    const U32 u32Mode = bMotor ? fetchU32Or("IPMD", 0) : 0;
    // The stored format is read when the caller forces none, and it must be settled before the
    // tenths font, which depends on it.
    if (eFormat == DONT_FORCE)
        eFormat = (DIGITS_FORMAT)fetchU32Or("SFMT", LARGE_TENTHS);
    if (eFormat == LARGE_TENTHS)
        pTenthsFont = pValueFont;
    f->pValueFont = pValueFont;
    f->pTenthsFont = pTenthsFont;
    if (!(bFullRules && fcid == FCID("INVL"))) {
        // Formatting fails only when there is no text and the key is missing from the store too. A
        // key that exists without text still gets its box.
        if (T_INFO_nInfoStrings(f->sValue, &f->pUnits, &f->bValid, nMinWidth, fcid, pValueFont, pUnitsFont,
                                pTenthsFont, eFormat, nCurrentLanguage(), 16, &f->vw, &f->uw) == 0 &&
            !H_DATABASE_bFetch(fcid, nullptr, nullptr, nullptr))
            return false;
    }
    if (isBlank(fcid, bMotor, u32Mode, bFullRules)) {
        // The widths must be redone with the text, because the old ones belong to the value just
        // replaced. Validity is kept, so a blank for an invalid value still blinks; "INVL" was
        // never formatted and is marked valid to keep it steady.
        strcpy(f->sValue, "---");
        f->pUnits = "";
        f->uw = 0;
        f->vw = textWidth(pValueFont, f->sValue);
        if (fcid == FCID("INVL"))
            f->bValid = TRUE;
    }
    // Value and unit may share the same columns at different heights, so the wider one decides,
    // not their sum: a value of 120 and a unit of 30 with a minimum of 158 give 158.
    S32 w = f->uw + 4 > f->vw ? f->uw + 4 : f->vw;
    if (w < nMinWidth)
        w = nMinWidth;
    // Only the largest value font is held to 158 pixels; a box in another font grows with its
    // text.
    if (w > DIGITS_BOX_MAX_WIDTH && pValueFont == f34x62_font_def_ptr) {
        w = DIGITS_BOX_MAX_WIDTH;
        // The tenths font must be compared before the value font changes. Equal fonts shrink
        // together, while a separate small tenths font is kept.
        if (f->pTenthsFont == f->pValueFont)
            f->pTenthsFont = f31x57_font_def_ptr;
        f->pValueFont = f31x57_font_def_ptr;
        f->vw = measuredValue(f);
        // Still too wide (a short distance in metres keeps two decimals:
        // "551.32"): smaller digits, so that the value never runs into the
        // box beside it.
        for (const FONT_DEF* pSmaller : {f29x44_font_def_ptr, f25x44_font_def_ptr, f21x38_font_def_ptr,
                                         f18x32_font_def_ptr}) {
            // The box width is fixed by now, so the loop stops at the first font whose measured
            // value fits into it.
            if (f->vw <= w)
                break;
            if (f->pTenthsFont == f->pValueFont)
                f->pTenthsFont = pSmaller;
            f->pValueFont = pSmaller;
            f->vw = measuredValue(f);
        }
    }
    f->w = w;
    return true;
}

} // namespace

// ---- Backgrounds and texts ----

void T_INFO_vDrawInfoBar(BITMAP* pBitmap, S32 nBoxWidth, S32 nHeight, S32 nXPosition, S32 nYPosition,
                         INFO_BOX_STYLE eBoxStyle)
{
    resolve(pBitmap, &nXPosition, &nYPosition);
    const S32 w = nBoxWidth, h = nHeight, x = nXPosition, y = nYPosition;
    // Sizes are checked before the casts to unsigned, where a negative one would become huge.
    if (w <= 0 || h <= 0)
        return;
    const POINT at = {x, y};
    const POINT in3 = {x + 3, y + 3};
    const auto roundedBar = [&](U32 entry) { G_BOX_vDrawRoundedFilled(pBitmap, colour(entry), &at, (U32)w, (U32)h, 10); };
    const auto bar = [&](U32 entry) { G_BOX_vDrawFilled(pBitmap, colour(entry), &at, (U32)w, (U32)h); };
    // The three outlines take three pixels on each side, so the inside exists only above 6: a box
    // of 158 x 101 has an inside of 152 x 95.
    const bool bInner = w > 6 && h > 6;
    switch (eBoxStyle) {
    case IBS_GRAY_ROUNDED_BORDER: {
        // In the 360-degree views the two info colours swap roles: the outlines take the
        // background colour and the inside the text colour.
        const bool bDark = T_INFO_bIsMssView();
        drawOutlines(pBitmap, colour(bDark ? INFO_COLOR_BACKGROUND : INFO_COLOR_DARK), x, y, w, h);
        if (bInner)
            G_BOX_vDrawRoundedFilled(pBitmap, colour(bDark ? INFO_COLOR_TEXT : INFO_COLOR_BACKGROUND), &in3,
                                     (U32)(w - 6), (U32)(h - 6), 3);
        break;
    }
    case IBS_RED_ROUNDED_BORDER:
        drawOutlines(pBitmap, colour(COLOR_ENTRY_RED), x, y, w, h);
        if (bInner)
            G_BOX_vDrawRoundedFilled(pBitmap, colour(INFO_COLOR_BACKGROUND), &in3, (U32)(w - 6), (U32)(h - 6), 3);
        break;
    case IBS_BLACK_ROUNDED_BAR: roundedBar(INFO_COLOR_TEXT); break;
    case IBS_ALWAYS_BLACK_ROUNDED_BAR: roundedBar(COLOR_ENTRY_BLACK); break;
    case IBS_DK_GRAY_ROUNDED_BAR: roundedBar(INFO_COLOR_DARK); break;
    case IBS_LT_GRAY_ROUNDED_BAR: roundedBar(INFO_COLOR_LIGHT); break;
    case IBS_WHITE_ROUNDED_BAR: roundedBar(INFO_COLOR_BACKGROUND); break;
    case IBS_ALWAYS_WHITE_ROUNDED_BAR: roundedBar(COLOR_ENTRY_WHITE); break;
    case IBS_BLACK_BAR: bar(INFO_COLOR_TEXT); break;
    case IBS_ALWAYS_BLACK_BAR: bar(COLOR_ENTRY_BLACK); break;
    case IBS_DK_GRAY_BAR: bar(INFO_COLOR_DARK); break;
    case IBS_LT_GRAY_BAR: bar(INFO_COLOR_LIGHT); break;
    case IBS_WHITE_BAR: bar(INFO_COLOR_BACKGROUND); break;
    case IBS_ALWAYS_WHITE_BAR: bar(COLOR_ENTRY_WHITE); break;
    case IBS_SEMITRANSPARENT_WHITE_BAR:
        // The alpha is whatever the layer set last, so a caller has to set it before drawing in
        // one of the semitransparent styles.
        G_BOX_vDrawFilledAlpha(pBitmap, colour(INFO_COLOR_BACKGROUND), &at, (U32)w, (U32)h, t_info::alpha());
        break;
    case IBS_SEMITRANSPARENT_WHITE_ROUNDED_BAR:
        G_BOX_vDrawRoundedFilledAlpha(pBitmap, colour(INFO_COLOR_BACKGROUND), &at, (U32)w, (U32)h, 10,
                                      t_info::alpha());
        break;
    case IBS_SEMITRANSPARENT_GRAY_ROUNDED_BORDER:
        drawOutlines(pBitmap, colour(INFO_COLOR_DARK), x, y, w, h);
        if (bInner)
            G_BOX_vDrawRoundedFilledAlpha(pBitmap, colour(INFO_COLOR_BACKGROUND), &in3, (U32)(w - 6), (U32)(h - 6),
                                          3, t_info::alpha());
        break;
    // Drawing nothing is useful for readouts placed on a bar that is already there, as in the
    // man-overboard bar.
    default: // IBS_NONE, IBS_GRAY_ROUNDED_BORDER_SANS_BACKGROUND, IBS_RED_BAR
        break;
    }
}

namespace {

void drawTextIn(BITMAP* pBitmap, S32 x, S32 y, const TEXT_TABLE* pString, const FONT_DEF* pFont, U32 nLang,
                U32 entry)
{
    // An unknown language draws nothing here; there is no fallback to entry 0.
    if (pString == nullptr || nLang >= (U32)DB_NUM_LANGUAGES)
        return;
    resolve(pBitmap, &x, &y);
    POINT pt = {x, y};
    put(pBitmap, colour(entry), &pt, pFont, (*pString)[nLang]);
}

} // namespace

void T_INFO_vDrawText(BITMAP* pBitmap, S32 nXPosition, S32 nYPosition, const TEXT_TABLE* pString,
                      const FONT_DEF* pFont, U32 nLang)
{
    // The radar test comes first, so a view that meets both conditions gets black text. Titles, in
    // the next function, are white in both cases.
    const U32 entry = inRadarView()         ? COLOR_ENTRY_BLACK
                      : T_INFO_bIsMssView() ? COLOR_ENTRY_WHITE
                                            : INFO_COLOR_TEXT;
    drawTextIn(pBitmap, nXPosition, nYPosition, pString, pFont, nLang, entry);
}

void T_INFO_vDrawInfoTitleText(BITMAP* pBitmap, S32 nXPosition, S32 nYPosition, const TEXT_TABLE* pString,
                               const FONT_DEF* pFont, U32 nLang)
{
    const U32 entry = inRadarView() || T_INFO_bIsMssView() ? COLOR_ENTRY_WHITE : INFO_COLOR_TEXT;
    drawTextIn(pBitmap, nXPosition, nYPosition, pString, pFont, nLang, entry);
}

void T_INFO_vDrawTextRight(BITMAP* pBitmap, S32 nXPosition, S32 nYPosition, const TEXT_TABLE* pString,
                           const FONT_DEF* pFont, U32 nLang)
{
    if (pString == nullptr || nLang >= (U32)DB_NUM_LANGUAGES)
        return;
    resolve(pBitmap, &nXPosition, &nYPosition);
    S32 x = nXPosition - textWidth(pFont, (*pString)[nLang]);
    // The position is the text's right end. The clamp to 0 matters because drawTextIn would take a
    // negative x as an offset from the right edge and move a long text to the other side.
    drawTextIn(pBitmap, x < 0 ? 0 : x, nYPosition, pString, pFont, nLang, INFO_COLOR_TEXT);
}

void T_INFO_vDrawInfoBoxTitle(BITMAP* pBitmap, POINT* ppt, FOURCHARID fcid, const FONT_DEF* pUnitsFont, U32 nLang)
{
    // The shift is written through ppt, so with this font the caller's point moves too, even if
    // the key has no title.
    if (pUnitsFont == std_11x14_font_def_ptr.load()) {
        ppt->x += 2;
        ppt->y += 1;
    }
    for (const Title& t : TITLES)
        if (t.key == fcid) {
            const TEXT_TABLE* pText = t.pNumbered != nullptr && fetchTrue("SFEF") ? t.pNumbered : t.pText;
            T_INFO_vDrawInfoTitleText(pBitmap, ppt->x, ppt->y, pText, pUnitsFont, nLang);
            return;
        }
}

// ---- Boxes ----

S32 T_INFO_nDrawDigitsInfoBox(BITMAP* pBitmap, S32 nMinWidth, S32 nHeight, S32 nXPosition, S32 nYPosition,
                              FOURCHARID fcid, const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont,
                              const FONT_DEF* pTenthsFont, DIGITS_FORMAT eForceFormat, INFO_BOX_STYLE eBoxStyle,
                              INFO_JUSTIFICATION eJustification, U32 nLang)
{
    U32 textEntry = INFO_COLOR_TEXT, tickEntry = INFO_COLOR_LIGHT;
    // The man-overboard readouts keep the info colours in all views, since they lie on a bar drawn
    // in the info background colour.
    const bool bMob = fcid == FCID("MOBX") || fcid == FCID("MOBT") || fcid == FCID("MOBY");
    if (!bMob && (inRadarView() || T_INFO_bIsMssView())) {
        textEntry = COLOR_ENTRY_WHITE;
        tickEntry = COLOR_ENTRY_TICK_DARK;
    }
    Formatted f;
    if (!format(&f, nMinWidth, fcid, pValueFont, pUnitsFont, pTenthsFont, eForceFormat, true))
        return 0;
    const S32 w = f.w, h = nHeight;
    resolve(pBitmap, &nXPosition, &nYPosition);
    const S32 x = nXPosition, y = nYPosition;
    T_INFO_vDrawInfoBar(pBitmap, w, h, x, y, eBoxStyle);
    // The test comes after the background, so an invalid value blinks inside a steady box.
    // Returning the width tells the bar that the cell is occupied.
    if (!f.bValid && !T_INFO_bBlinkState())
        return w;

    const bool bUnit = f.pUnits != nullptr && f.pUnits[0] != '\0';
    const S32 ch = pUnitsFont != nullptr ? (S32)G_FONTS_u32GetCoreHeight(pUnitsFont) : 0;
    // By default the value ends at the right edge: with x = 160, w = 158 and vw = 100 it starts at
    // 218. Since y grows upwards, y + 4 is just above the lower edge and the title's y + h - 15 is
    // near the top.
    POINT value = {x + w - f.vw, y + 4};
    bool bUnitCorner = true, bTick = false, bTitle = true;
    POINT title = {x + 4, y + h - 15};
    switch (eJustification) {
    case INSTRUMENTATION_JUSTIFY_LEFT:
        // Makes room for the unit and a gap of four to the right of the value: with uw = 20 the
        // example above starts at 194 instead of 218.
        value.x = x + w - f.vw - (bUnit ? f.uw + 4 : 0);
        break;
    case INSTRUMENTATION_JUSTIFY_RIGHT_NO_TICK:
        break;
    case CHARTPLOTTER_JUSTIFY_RIGHT:
        // Value and unit stand in one line that ends near the right edge, without a title.
        value = {x + w - f.uw - f.vw, y};
        bUnitCorner = false;
        bTitle = false;
        break;
    case JUSTIFY_LEFT:
        value = {x + 4, y + 4};
        bUnitCorner = false;
        title = {x + 108, y + h - 2 - ch};
        break;
    default:
        // Any justification not named above lands here and is right-aligned; narrow boxes go
        // without the tick.
        bTick = w >= DIGITS_BOX_MAX_WIDTH;
        break;
    }
    const COLOR text = colour(textEntry);
    drawValue(pBitmap, text, &value, f.sValue, f.pValueFont, f.pTenthsFont);
    if (bUnitCorner) {
        // The unit sits in the top right corner, two pixels from both edges. With x = 160, w = 158
        // and uw = 20 it starts at 296 and the tick at 290, reaching up to the top of the box.
        POINT unit = {x + w - 2 - f.uw, y + h - 2 - ch};
        if (bTick && bUnit) {
            const POINT tick = {x + w - 8 - f.uw, unit.y};
            G_BOX_vDraw(pBitmap, colour(tickEntry), &tick, 2, (U32)(ch + 2));
        }
        put(pBitmap, text, &unit, pUnitsFont, f.pUnits);
    } else {
        // drawValue has moved the point to the end of the value, so the unit must be drawn after
        // it to land beside the last digit.
        POINT unit = {value.x + 2, value.y + 2};
        put(pBitmap, text, &unit, pUnitsFont, f.pUnits);
    }
    if (bTitle) {
        T_INFO_vDrawInfoBoxTitle(pBitmap, &title, fcid, std_9x13_font_def_ptr.load(), nLang);
        // The icons are placed relative to the title's point and move it, so they come after the
        // title.
        if (trollingMotorConnected() && (fcid == FCID("ISPD") || fcid == FCID("ISOG")))
            T_INFO_vDisplayStevrinSpeedBoxIcons(pBitmap, &title);
    }
    return w;
}

S32 T_INFO_nDrawInfoBox(BITMAP* pBitmap, S32 nMinWidth, S32 nHeight, S32 nXPosition, S32 nYPosition,
                        FOURCHARID fcid, const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont,
                        INFO_BOX_STYLE eBoxStyle, INFO_JUSTIFICATION eJustification, U32 nLang)
{
    // Passing the value font for the tenths as well keeps all digits the same size in every
    // format.
    return T_INFO_nDrawDigitsInfoBox(pBitmap, nMinWidth, nHeight, nXPosition, nYPosition, fcid, pValueFont,
                                     pUnitsFont, pValueFont, DONT_FORCE, eBoxStyle, eJustification, nLang);
}

S32 T_INFO_nDrawBlackDigitsInfoBox(BITMAP* pBitmap, S32 nMinWidth, S32 nXPosition, S32 nYPosition,
                                   FOURCHARID fcid, const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont,
                                   const FONT_DEF* pTenthsFont, U32 nLang)
{
    Formatted f;
    // With full rules off, the motor is not consulted and only the "SNCM" and "CCNC" rule can
    // blank the value.
    if (!format(&f, nMinWidth, fcid, pValueFont, pUnitsFont, pTenthsFont, DONT_FORCE, false))
        return 0;
    resolve(pBitmap, &nXPosition, &nYPosition);
    const S32 x = nXPosition, y = nYPosition;
    // This box has no background, so nothing at all is drawn in the off phase; the width is
    // returned all the same.
    if (!f.bValid && !T_INFO_bBlinkState())
        return f.w;
    const COLOR white = colour(COLOR_ENTRY_WHITE);
    const S32 ch = pUnitsFont != nullptr ? (S32)G_FONTS_u32GetCoreHeight(pUnitsFont) : 0;
    POINT value = {x + 4, y + 4};
    drawValue(pBitmap, white, &value, f.sValue, f.pValueFont, f.pTenthsFont);
    POINT unit = {value.x + 2, value.y + 2};
    put(pBitmap, white, &unit, pUnitsFont, f.pUnits);
    POINT title = {x + 108, y + 44 - ch};
    for (const Title& t : TITLES)
        if (t.key == fcid) {
            const TEXT_TABLE* pText = t.pNumbered != nullptr && fetchTrue("SFEF") ? t.pNumbered : t.pText;
            // White is passed directly because T_INFO_vDrawInfoBoxTitle would choose the colour
            // from the current view.
            drawTextIn(pBitmap, title.x, title.y, pText, std_9x13_font_def_ptr.load(), nLang, COLOR_ENTRY_WHITE);
        }
    return f.w;
}

void T_INFO_vDisplayStevrinSpeedBoxIcons(BITMAP* pBitmap, POINT* tpPointPos)
{
    if (!T_UI_UPCALLS_bStevrinNavigationEnabled())
        return;
    const U32 u32Mode = fetchU32Or("IPMD", 0);
    const bool bRunning = fetchTrue("IPRP");
    // The shared counter is reduced to 0, 1 or 2, the valid indexes of the icon table.
    U32 frame = t_info::propFrame() % 3;
    bool bBlinks = false;
    if (bRunning) {
        // A running motor whose "IPPT" reads 0 shows a still propeller; the fallback of 1 leaves
        // it turning when the key gives no value.
        if (fetchU32Or("IPPT", 1) == 0)
            frame = 0;
    } else if (u32Mode != 0) {
        frame = 0;
        // Not running but engaged in some mode: the first frame blinks. If neither this nor the
        // next condition holds, no propeller is drawn.
        bBlinks = true;
    } else if ((S32)fetchU32Or("IPAH", 0) >= 1 || fetchU32Or("IPCA", 0) != 0 || fetchTrue("IPRA")) {
        frame = 0;
        bBlinks = true;
    }
    const ICON* pIcon = s_apPropIcons[frame];
    // Goes down by the icon's height and 12, that is 16 + 12 = 28 pixels, in the caller's own
    // point. It happens even when no propeller is shown, which keeps the cruise mark in the same
    // place.
    tpPointPos->y -= pIcon->nHeight + 12;
    if (bRunning || (bBlinks && T_INFO_bBlinkState()))
        G_ICON_vPut(pBitmap, pIcon, tpPointPos);
    // The cruise mark is independent of the propeller and does not blink with it.
    if (fetchTrue("IPCA")) {
        const POINT cruisePt = {tpPointPos->x + 34, tpPointPos->y};
        G_ICON_vPut(pBitmap, &s_cruiseIcon, &cruisePt);
    }
}
