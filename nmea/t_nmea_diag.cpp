// The GPS diagnostic view (layer 153): time and date, position, the source
// in use, a sky plot of the satellites in view with their signal bars, the
// fix, HDOP, position error, altitude, speed and course, and the two card
// slots. Every value is read from the data store at each call; the view
// keeps nothing between calls and takes no lock.
//
// The sky plot's labels stand on a ring; each starts evenly spread from
// north and, with more than four satellites, moves toward its satellite's
// azimuth but never into a neighbour's clearance (the two tables below say,
// for a label at an angle, the nearest angles either side where another may
// stand). Four passes: move back to front, front to back, unblock pairs
// where one label holds another off its satellite, and move once more.
//
// The same module answers the inline test's receiver check: the mean of a
// satellite's last ten signal readings, or a status of the internal port.
#include "nmea/t_nmea_private.h"

#include "nmea/nmea2k/u_nmea_adaptor.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_circle.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/u_dialog.h"
#include "util/u_convert.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#define NMEA_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

TEXT_TABLE GPS_Diagnostic_View = NMEA_TEXT("GPS Diagnostic View");
TEXT_TABLE NORTH_cap = NMEA_TEXT("NORTH");
TEXT_TABLE SOUTH_cap = NMEA_TEXT("SOUTH");
TEXT_TABLE EAST_cap = NMEA_TEXT("EAST");
TEXT_TABLE WEST_cap = NMEA_TEXT("WEST");
TEXT_TABLE Ethernet_GPS_Receiver = NMEA_TEXT("Ethernet GPS");
TEXT_TABLE Local_External_GPS_Receiver = NMEA_TEXT("External GPS");
TEXT_TABLE Local_Internal_GPS_Receiver = NMEA_TEXT("Internal GPS");
TEXT_TABLE NMEA2K_GPS = NMEA_TEXT("NMEA2K GPS");
TEXT_TABLE Auto = NMEA_TEXT("Auto");
TEXT_TABLE Direction_N = NMEA_TEXT("N");
TEXT_TABLE Direction_E = NMEA_TEXT("E");
TEXT_TABLE Direction_S = NMEA_TEXT("S");
TEXT_TABLE Direction_W = NMEA_TEXT("W");
TEXT_TABLE Fix_Type = NMEA_TEXT("Fix Type");
TEXT_TABLE HDOP = NMEA_TEXT("HDOP");
TEXT_TABLE Est_Pos_Error = NMEA_TEXT("Est Pos Error");
TEXT_TABLE Altitude = NMEA_TEXT("Altitude");
TEXT_TABLE Speed = NMEA_TEXT("Speed");
TEXT_TABLE COG = NMEA_TEXT("COG");
TEXT_TABLE SD_Card = NMEA_TEXT("SD Card");
TEXT_TABLE MMC_Card1 = NMEA_TEXT("MMC Card");
TEXT_TABLE HCSD_Card = NMEA_TEXT("HCSD Card");
TEXT_TABLE Chart_Card = NMEA_TEXT("Chart Card");

constexpr U32 COLOR_PAGE = 128;
constexpr U32 COLOR_DIM = 129;
constexpr U32 COLOR_MID = 130;
constexpr U32 COLOR_TEXT = 131;

constexpr U32 DEFAULT_TIME_FORMAT = 3; // 12 hours with AM/PM
constexpr U32 DEFAULT_POSITION_FORMAT = 6;
constexpr U32 SPACE_AFTER_LETTER = 1;
constexpr int CARD_VALUE_BYTES = 20;
// Centre of the sky plot; marker, label and letter positions are offsets from it, with north
// toward larger y.
constexpr S32 SKY_X = 266;
constexpr S32 SKY_Y = 411;
constexpr S32 SHORT_BUFFER = 48;

// Rows 0..90 of the clearance tables: lower, upper.
constexpr U16 LIMIT_ROWS[91][2] = {
    {327, 33}, {328, 34}, {329, 35}, {330, 36}, {331, 37}, {333, 37}, {334, 37}, {335, 37}, {336, 38}, {337, 38},
    {338, 38}, {339, 38}, {340, 38}, {341, 40}, {342, 40}, {344, 40}, {345, 40}, {345, 41}, {346, 41}, {347, 41},
    {348, 43}, {349, 43}, {350, 44}, {351, 44}, {352, 45}, {353, 45}, {354, 45}, {355, 46}, {355, 46}, {356, 48},
    {357, 49}, {358, 49}, {359, 50}, {0, 50},   {1, 51},   {2, 52},   {3, 52},   {7, 54},   {12, 55},  {12, 55},
    {16, 56},  {19, 57},  {19, 57},  {21, 58},  {23, 59},  {26, 60},  {28, 61},  {28, 61},  {29, 62},  {31, 63},
    {33, 64},  {34, 65},  {36, 66},  {36, 66},  {37, 67},  {39, 68},  {40, 69},  {42, 70},  {43, 71},  {44, 72},
    {45, 73},  {47, 74},  {48, 75},  {49, 76},  {50, 76},  {51, 77},  {53, 78},  {54, 79},  {55, 80},  {56, 81},
    {57, 82},  {58, 83},  {59, 84},  {60, 85},  {61, 86},  {62, 86},  {64, 88},  {65, 89},  {66, 90},  {67, 91},
    {68, 92},  {69, 93},  {70, 94},  {71, 95},  {72, 95},  {73, 96},  {75, 98},  {75, 99},  {76, 100}, {77, 101},
    {78, 102}};

// For a label at angle a, a counterclockwise neighbour may come no nearer than lower[a] and a
// clockwise one no nearer than upper[a]. Labels are 64 wide and 18 high, so side by side at north
// they need 33 degrees (327 and 33 around 0), but one above the other at east just 12 (78 and 102
// around 90).
struct LIMITS {
    std::array<U16, 360> lower;
    std::array<U16, 360> upper;
};

// The whole tables from the given rows: they mirror each other about north
// and repeat every 180 degrees.
LIMITS sGrowLimits(void)
{
    // The loops must run in this order: 271 to 359 mirrors rows 1 to 89, 91 to 179 is half a turn
    // from that result, and 180 to 270 is half a turn from rows 0 to 90.
    LIMITS t{};
    for (int a = 0; a <= 90; ++a) {
        t.lower[(size_t)a] = LIMIT_ROWS[a][0];
        t.upper[(size_t)a] = LIMIT_ROWS[a][1];
    }
    for (int a = 271; a < 360; ++a) {
        // Mirroring swaps the two limits: angle 271 takes row 89 (77, 101) and gets lower 360 -
        // 101 = 259 and upper 360 - 77 = 283. The remainder turns a mirrored 0, which gives 360,
        // back into 0.
        t.lower[(size_t)a] = (U16)((360 - t.upper[(size_t)(360 - a)]) % 360);
        t.upper[(size_t)a] = (U16)((360 - t.lower[(size_t)(360 - a)]) % 360);
    }
    for (int a = 91; a < 180; ++a) {
        t.lower[(size_t)a] = (U16)((t.lower[(size_t)(a + 180)] + 180) % 360);
        t.upper[(size_t)a] = (U16)((t.upper[(size_t)(a + 180)] + 180) % 360);
    }
    for (int a = 180; a <= 270; ++a) {
        t.lower[(size_t)a] = (U16)((t.lower[(size_t)(a - 180)] + 180) % 360);
        t.upper[(size_t)a] = (U16)((t.upper[(size_t)(a - 180)] + 180) % 360);
    }
    return t;
}

const LIMITS& limits(void)
{
    static const LIMITS t = sGrowLimits();
    return t;
}

// Adding 360 before the second remainder folds negative angles too: -10 gives 350, so the array
// index stays within 0 to 359.
U16 lower(int a) { return limits().lower[(size_t)(((a % 360) + 360) % 360)]; }
U16 upper(int a) { return limits().upper[(size_t)(((a % 360) + 360) % 360)]; }

const NMEA_NAV_CALLS* calls(void) { return T_NMEA_UPCALLS_pNav(); }

// Signed turn from h2 to h1, positive clockwise; the sign tells vMove which neighbour limits a
// label. The local result lies in -179 to 180: 10 against 350 gives -340, then 20.
S32 nDiff(int h1, int h2)
{
    const NMEA_NAV_CALLS* n = calls();
    if (n != nullptr && n->pfnHeadingDiff != nullptr)
        return n->pfnHeadingDiff((U16)h1, (U16)h2);
    int d = (h1 - h2) % 360;
    if (d > 180)
        d -= 360;
    else if (d <= -180)
        d += 360;
    return d;
}

U16 nSum(int h, int offset)
{
    const NMEA_NAV_CALLS* n = calls();
    if (n != nullptr && n->pfnHeadingSum != nullptr)
        return n->pfnHeadingSum((U16)h, (S16)offset);
    return (U16)((((h + offset) % 360) + 360) % 360);
}

// Sine of whole degrees scaled by 65536, so 30 degrees gives 32768; callers must divide the scale
// out again, as nPlotOffset does.
S32 nSin(int a)
{
    const NMEA_NAV_CALLS* n = calls();
    if (n != nullptr && n->pfnIntSin != nullptr)
        return n->pfnIntSin(a);
    return (S32)std::lround(std::sin(a * M_PI / 180.0) * 65536.0);
}

S32 nCos(int a)
{
    const NMEA_NAV_CALLS* n = calls();
    if (n != nullptr && n->pfnIntCos != nullptr)
        return n->pfnIntCos(a);
    return (S32)std::lround(std::cos(a * M_PI / 180.0) * 65536.0);
}

// floor(a / b) for b > 0.
S64 floorDiv(S64 a, S64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// round(r x trig / 65536 / 2), half up, doubled.
S32 nPlotOffset(S32 r, S32 trig) { return (S32)(2 * floorDiv((S64)r * trig + 65536, 131072)); }

// Turns label k toward its satellite by the smaller of the turn it wants and the room its
// neighbour on that side leaves. A label at 72 with its satellite at 140 wants 68; a next label at
// 144 has lower limit 128, so it turns 56 and stops at 128. Where the room is already negative,
// the label is pushed back from that neighbour.
void vMove(NMEA_SKY_SAT* s, int n, int k)
{
    const int next = (k + 1) % n;
    const int prev = (k + n - 1) % n;
    const S32 d = nDiff(s[k].u16Azimuth, s[k].u16LabelAngle);
    if (d > 0)
        s[k].u16LabelAngle =
            nSum(s[k].u16LabelAngle, std::min(d, nDiff(lower(s[next].u16LabelAngle), s[k].u16LabelAngle)));
    else if (d < 0)
        s[k].u16LabelAngle =
            nSum(s[k].u16LabelAngle, std::max(d, nDiff(upper(s[prev].u16LabelAngle), s[k].u16LabelAngle)));
}

// Lets a touching pair share the misfit when both labels want to move toward each other. Here a is
// how far k still wants to go clockwise, e how far next wants to go the other way. With a = 10 and
// e = 2, next gives way by (10 - 2) / 2 = 4 and k follows to its new lower limit, leaving about 6
// each.
void vUnblock(NMEA_SKY_SAT* s, int n, int k)
{
    // Reached with five labels or more, so prev, k, next and after are four different labels.
    const int next = (k + 1) % n;
    const int after = (k + 2) % n;
    const int prev = (k + n - 1) % n;
    if (s[k].u16LabelAngle != lower(s[next].u16LabelAngle))
        return;
    const S32 a = nDiff(s[k].u16Azimuth, s[k].u16LabelAngle);
    const S32 e = nDiff(s[next].u16LabelAngle, s[next].u16Azimuth);
    if (a < 0 || e < 0)
        return;
    // A difference of one is left alone, as half of it truncates to no move. The label beyond
    // still limits the one giving way; its partner is then set to the limit, so the pair stays
    // just clear.
    if (a > e + 1) {
        s[next].u16LabelAngle = nSum(s[next].u16LabelAngle,
                                     std::min((a - e) / 2, nDiff(lower(s[after].u16LabelAngle), s[next].u16LabelAngle)));
        s[k].u16LabelAngle = lower(s[next].u16LabelAngle);
    } else if (e > a + 1) {
        s[k].u16LabelAngle =
            nSum(s[k].u16LabelAngle, std::max((a - e) / 2, nDiff(upper(s[prev].u16LabelAngle), s[k].u16LabelAngle)));
        s[next].u16LabelAngle = upper(s[k].u16LabelAngle);
    }
}

COLOR color(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

S32 nWidth(const FONT_DEF* pFont, const char* pc) { return (S32)G_STRING_u32GetWidth(pFont, (const BYTE*)pc); }

void vPut(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    POINT pt = {x, y};
    G_STRING_vPut(pBitmap, color(u32Color), &pt, pFont, (const BYTE*)pc);
}

void vPutRight(BITMAP* pBitmap, U32 u32Color, S32 xRight, S32 y, const FONT_DEF* pFont, const char* pc)
{
    vPut(pBitmap, u32Color, xRight - nWidth(pFont, pc), y, pFont, pc);
}

// The text without the characters the font has no glyph for (the large
// digits have no minute mark): a missing glyph would draw a block.
void vKeepGlyphs(const FONT_DEF* pFont, const char* pcIn, char* pcOut, size_t nBytes)
{
    size_t n = 0;
    // The bound keeps one byte for the terminator, so nBytes must be at least 1. The cast to U8
    // keeps characters above 127 from indexing the glyph table with a negative number.
    for (; *pcIn != '\0' && n + 1 < nBytes; ++pcIn)
        if (pFont->ppCharDesc[(U8)*pcIn] != nullptr)
            pcOut[n++] = *pcIn;
    pcOut[n] = '\0';
}

void vFill(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, S32 w, S32 h)
{
    const POINT pt = {x, y};
    G_BOX_vDrawFilled(pBitmap, color(u32Color), &pt, (U32)w, (U32)h);
}

const char* pcText(const TEXT_TABLE* t, U32 nLang) { return (*t)[nLang < (U32)DB_NUM_LANGUAGES ? nLang : 0]; }

U32 u32Setting(FOURCHARID k, U32 u32Default)
{
    U32 u = u32Default;
    return H_DATABASE_bFetchU32(k, &u, nullptr, nullptr) ? u : u32Default;
}

// ---- The parts of the page ----

void vDrawTimeAndDate(BITMAP* pBitmap, BOOLEAN* pbBlink)
{
    T_INFO_vDrawInfoBar(pBitmap, 210, 120, 0, 105, IBS_GRAY_ROUNDED_BORDER);
    const U32 u32Format = u32Setting(FCID("SITF"), DEFAULT_TIME_FORMAT);
    U32 u32Time = 0;
    BOOLEAN bValid = FALSE;
    *pbBlink = FALSE;
    // Without a stored time the frame stays empty and *pbBlink stays FALSE, so the position and
    // the source then need valid values to be drawn.
    if (!H_DATABASE_bFetchU32(FCID("IDTM"), &u32Time, &bValid, nullptr))
        return;
    char acTime[SHORT_BUFFER] = "";
    char acDate[SHORT_BUFFER] = "";
    T_INFO_vFormatTime((time_t)u32Time, TRUE, TRUE, acTime, acDate, pbBlink);
    if (!bValid && !*pbBlink)
        return;
    const FONT_DEF* pBig = f18x32_font_def_ptr;
    const FONT_DEF* pSmall = std_16x17_font_def_ptr.load();
    const size_t n = strlen(acTime);
    // The last two characters are the mark and the one before them is dropped: for "10:42:07 PM"
    // (n = 11) the mark starts at 9 and the clock is the first 8 characters. The length test keeps
    // both numbers from going negative on a short text.
    if (u32Format == DEFAULT_TIME_FORMAT && n >= 3) {
        const char* pcMark = acTime + n - 2;
        const S32 m = nWidth(pSmall, pcMark);
        vPutRight(pBitmap, COLOR_TEXT, 196 - m, 179, pBig, acDate);
        char acClock[SHORT_BUFFER];
        snprintf(acClock, sizeof acClock, "%.*s", (int)(n - 3), acTime);
        vPutRight(pBitmap, COLOR_TEXT, 200 - m, 119, pBig, acClock);
        vPut(pBitmap, COLOR_TEXT, 200 - m, 134, pSmall, pcMark);
    } else {
        vPut(pBitmap, COLOR_TEXT, 20, 183, pBig, acDate);
        vPut(pBitmap, COLOR_TEXT, 20, 122, pBig, acTime);
    }
}

void vDrawPosition(BITMAP* pBitmap, BOOLEAN bBlink, U32 nLang)
{
    T_INFO_vDrawInfoBar(pBitmap, 323, 120, 210, 105, IBS_GRAY_ROUNDED_BORDER);
    float fLat = 0.0f;
    float fLon = 0.0f;
    BOOLEAN bLatValid = FALSE;
    BOOLEAN bLonValid = FALSE;
    // Both coordinates must be stored, and each must be valid unless bBlink lets it through;
    // otherwise neither is drawn.
    if (!H_DATABASE_bFetchFloat(FCID("ILTD"), &fLat, &bLatValid, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID("ILND"), &fLon, &bLonValid, nullptr) || !(bLatValid || bBlink) ||
        !(bLonValid || bBlink))
        return;
    const U32 u32Format = u32Setting(FCID("SIPF"), DEFAULT_POSITION_FORMAT);
    const FONT_DEF* pSmall = std_16x17_font_def_ptr.load();
    T_INFO_vDrawText(pBitmap, 224, 188, fLat >= 0.0f ? &NORTH_cap : &SOUTH_cap, pSmall, nLang);
    T_INFO_vDrawText(pBitmap, 224, 126, fLon >= 0.0f ? &EAST_cap : &WEST_cap, pSmall, nLang);
    const NMEA_NAV_CALLS* n = calls();
    if (n == nullptr || n->pfnFormatPosition == nullptr)
        return;
    const DATA_TYPE aeAxis[2] = {D_POSITION_LAT, D_POSITION_LON};
    const float afValue[2] = {fLat, fLon};
    const S32 anY[2] = {180, 118};
    for (int i = 0; i < 2; ++i) {
        char ac[NMEA_POSITION_TEXT_BYTES] = "";
        n->pfnFormatPosition(aeAxis[i], afValue[i], ac, u32Format, nLang, SPACE_AFTER_LETTER);
        ac[sizeof ac - 1] = '\0';
        // An empty text must be skipped here, since the drawing below starts at the second
        // character.
        if (ac[0] == '\0')
            continue;
        char acShown[NMEA_POSITION_TEXT_BYTES];
        vKeepGlyphs(f18x32_font_def_ptr, ac + 1, acShown, sizeof acShown);
        vPutRight(pBitmap, COLOR_TEXT, 523, anY[i], f18x32_font_def_ptr, acShown);
    }
}

// Identifiers without a case of their own, such as 5, 8 and 9, show as Auto.
const TEXT_TABLE* pSourceText(U32 u32Source)
{
    switch (u32Source) {
    case ID_NETWORK_GPS:
        return &Ethernet_GPS_Receiver;
    case ID_EXTERNAL_GPS:
    case ID_EXTERNAL_AIS:
    case ID_EXTERNAL_AIS2:
        return &Local_External_GPS_Receiver;
    case ID_INTERNAL_GPS:
        return &Local_Internal_GPS_Receiver;
    case ID_NMEA2K_GPS:
        return &NMEA2K_GPS;
    default:
        return &Auto;
    }
}

void vDrawSource(BITMAP* pBitmap, BOOLEAN bBlink, U32 nLang)
{
    T_INFO_vDrawInfoBar(pBitmap, 533, 40, 0, 222, IBS_GRAY_ROUNDED_BORDER);
    U32 u32Source = 0;
    BOOLEAN bValid = FALSE;
    // CGPS must be stored even when NMEA 2000 is the source, and its validity also decides whether
    // the replaced name is drawn.
    if (!H_DATABASE_bFetchU32(FCID("CGPS"), &u32Source, &bValid, nullptr))
        return;
    if (T_NMEA_bNmea2kAlive(nullptr) && U_NMEA_Adaptor_bNMEA2kGPSSelected())
        u32Source = ID_NMEA2K_GPS;
    if (bValid || bBlink)
        vPut(pBitmap, COLOR_TEXT, 14, 234, std_16x17_font_def_ptr.load(), pcText(pSourceText(u32Source), nLang));
}

// Clears a page-coloured box before the letter, which cuts the circle behind it; the circles must
// therefore be drawn first.
void vDrawLetter(BITMAP* pBitmap, const TEXT_TABLE* t, S32 dx, S32 dy, U32 nLang)
{
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    const char* pc = pcText(t, nLang);
    const S32 w = nWidth(pFont, pc);
    const S32 x = SKY_X - w / 2 + dx;
    const S32 y = SKY_Y + dy;
    vFill(pBitmap, COLOR_PAGE, x, y, w + 1, 16);
    vPut(pBitmap, COLOR_MID, x + 1, y + 1, pFont, pc);
}

// Places the satellite by polar coordinates: the radius is 90 less the elevation, so overhead is
// the centre and the horizon the rim. Elevation 30 at azimuth 90 gives r = 60 and an offset of
// (60, 0), so the marker lands at (326, 411).
void vDrawSatellite(BITMAP* pBitmap, const NMEA_SKY_SAT& s)
{
    const U32 c = s.u8Used ? COLOR_TEXT : COLOR_MID;
    const U32 b = s.u8Used ? COLOR_MID : COLOR_DIM;
    // The elevation field can hold up to 127; without the cap the radius would turn negative and
    // put the marker on the opposite side.
    const S32 r = 90 - (S32)std::min<U8>(s.u8Elevation, 90);
    POINT marker = {SKY_X + nPlotOffset(r, nSin(s.u16Azimuth)), SKY_Y + nPlotOffset(r, nCos(s.u16Azimuth))};
    // The label ring has radius 128, rounded to even offsets: at 30 degrees x is 2 x 32 = 64 and y
    // is 2 x 55 = 110.
    POINT label = {SKY_X + 2 * (S32)floorDiv((S64)64 * nSin(s.u16LabelAngle) + 32768, 65536),
                   SKY_Y + 2 * (S32)floorDiv((S64)64 * nCos(s.u16LabelAngle) + 32768, 65536)};
    G_CIRCLE_vDrawFilled(pBitmap, color(c), &marker, 10);
    G_LINE_vDraw(pBitmap, color(c), &marker, &label);
    // The box is filled after the line so that it covers the line's end and leaves the text clear.
    const POINT box = {label.x - 31, label.y - 8};
    G_BOX_vDrawRoundedFilled(pBitmap, color(COLOR_PAGE), &box, 62, 16, 6);
    const POINT frame = {label.x - 32, label.y - 9};
    G_BOX_vDrawRounded(pBitmap, color(c), &frame, 64, 18, 6);
    char ac[8];
    snprintf(ac, sizeof ac, "%d", (int)s.u8Prn);
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    // The number is centred 15 left of the divider. The bar starts 4 right of it and is at most 24
    // wide, so it ends at 28, inside the frame's half width of 32.
    vPut(pBitmap, c, label.x - nWidth(pFont, ac) / 2 - 15, label.y - 7, pFont, ac);
    POINT top = {label.x, label.y + 8};
    POINT bottom = {label.x, label.y - 8};
    G_LINE_vDraw(pBitmap, color(c), &bottom, &top);
    vFill(pBitmap, b, label.x + 4, label.y - 7, T_NMEA_nSnrBarWidth(s.u8Snr), 14);
}

void vDrawSkyPlot(BITMAP* pBitmap, S32 h, U32 nLang)
{
    T_INFO_vDrawInfoBar(pBitmap, 533, h - 289, 0, 259, IBS_GRAY_ROUNDED_BORDER);
    NMEA_SKY_SAT sats[NMEA_SKY_SATS];
    // Placement relies on the list's order, as a label's neighbours are taken to be the entries
    // beside it, the last one next to the first.
    const int n = T_NMEA_nBuildSkyList(sats);
    T_NMEA_vPlaceSkyLabels(sats, n);
    POINT centre = {SKY_X, SKY_Y};
    for (U32 d : {58u, 118u, 178u})
        G_CIRCLE_vDraw(pBitmap, color(COLOR_MID), &centre, d);
    vDrawLetter(pBitmap, &Direction_N, 0, 80, nLang);
    vDrawLetter(pBitmap, &Direction_E, 88, -8, nLang);
    vDrawLetter(pBitmap, &Direction_S, 0, -96, nLang);
    vDrawLetter(pBitmap, &Direction_W, -88, -8, nLang);
    for (int i = 0; i < n; ++i)
        vDrawSatellite(pBitmap, sats[i]);
}

// A value and its units, ending 10 pixels left of the clip's right edge.
void vDrawValue(BITMAP* pBitmap, S32 y, const char* pcValue, const char* pcUnits)
{
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    const char* pcU = pcUnits != nullptr ? pcUnits : "";
    const S32 xEnd = pBitmap->s32ClipRight - 10;
    const S32 wUnits = nWidth(pFont, pcU);
    vPutRight(pBitmap, COLOR_TEXT, xEnd - wUnits, y, pFont, pcValue);
    vPut(pBitmap, COLOR_TEXT, xEnd - wUnits, y, pFont, pcU);
}

void vDrawRightColumn(BITMAP* pBitmap, S32 h, U32 nLang)
{
    const FONT_DEF* pLabelFont = std_11x14_font_def_ptr.load();
    const TEXT_TABLE* apLabels[6] = {&Fix_Type, &HDOP, &Est_Pos_Error, &Altitude, &Speed, &COG};
    for (int i = 0; i < 7; ++i) {
        // Row i starts at h - 91 - 58 x i, which the values below repeat as numbers: HDOP (i = 1)
        // at h - 149, COG (i = 5) at h - 381. Row 6 has no label because the first card slot fills
        // it at h - 439.
        const S32 y = h - 91 - 58 * i;
        T_INFO_vDrawInfoBar(pBitmap, 270, 61, 530, y, IBS_GRAY_ROUNDED_BORDER);
        if (i < 6)
            T_INFO_vDrawText(pBitmap, 540, y + 40, apLabels[i], pLabelFont, nLang);
    }
    float f = 0.0f;
    char ac[SHORT_BUFFER];
    if (H_DATABASE_bFetchU32(FCID("IPFI"), nullptr, nullptr, nullptr))
        T_INFO_vDrawTextRight(pBitmap, 787, h - 81, T_NMEA_pFixType(), std_16x17_font_def_ptr.load(), nLang);
    DB_ATTRIBUTES attributes{};
    // Validity is not asked for here or in the readings below, so a stored value stays on show
    // even when it is marked not valid.
    if (H_DATABASE_bFetchFloat(FCID("IHDP"), &f, nullptr, &attributes)) {
        snprintf(ac, sizeof ac, "%6.2f", (double)f);
        vDrawValue(pBitmap, h - 149 + 10, ac,
                   H_DATABASE_pcUnitsString(H_DATABASE_CurrentUnits(attributes.DataType), nLang));
    }
    if (H_DATABASE_bFetchFloat(FCID("IEPE"), &f, nullptr, nullptr)) {
        UNIT_TYPE u = H_DATABASE_CurrentUnits(D_DISTANCE);
        ac[0] = '\0';
        // Takes the unit by address and may change it, so the unit text is looked up afterwards.
        T_INFO_vFormatDistance(f, &u, ac);
        vDrawValue(pBitmap, h - 207 + 10, ac, H_DATABASE_pcUnitsString(u, nLang));
    }
    if (H_DATABASE_bFetchFloat(FCID("IALT"), &f, nullptr, nullptr)) {
        const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_DEPTH);
        ac[0] = '\0';
        T_INFO_vFormatDepth(f, u, ac, FALSE);
        vDrawValue(pBitmap, h - 265 + 10, ac, H_DATABASE_pcUnitsString(u, nLang));
    }
    if (H_DATABASE_bFetchFloat(FCID("ISPD"), &f, nullptr, nullptr)) {
        const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_SPEED);
        snprintf(ac, sizeof ac, "%6.1f", dConvertFromInternal(f, D_SPEED, u));
        vDrawValue(pBitmap, h - 323 + 10, ac, H_DATABASE_pcUnitsString(u, nLang));
    }
    if (H_DATABASE_bFetchFloat(FCID("IHDG"), &f, nullptr, nullptr)) {
        const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_HEADING);
        float fVariation = 0.0f;
        if (u != U_DEG_MAGNETIC) {
            snprintf(ac, sizeof ac, "%03.0f", (double)f);
            vDrawValue(pBitmap, h - 381 + 10, ac, H_DATABASE_pcUnitsString(u, nLang));
        } else if (H_DATABASE_bFetchFloat(FCID("IMGV"), &fVariation, nullptr, nullptr)) {
            // Adding 360 before the remainder avoids a negative result: heading 10 with variation
            // 15 gives 355. Without a stored variation the branch below shows dashes rather than
            // an uncorrected heading.
            snprintf(ac, sizeof ac, "%03.0f", std::fmod((double)f + 360.0 - fVariation, 360.0));
            vDrawValue(pBitmap, h - 381 + 10, ac, H_DATABASE_pcUnitsString(u, nLang));
        } else {
            vDrawValue(pBitmap, h - 381 + 10, "---", "");
        }
    }
    const POINT pt0 = {530, h - 439};
    T_NMEA_vDrawMMCCardInfo(pBitmap, pt0, 0, 10, 10, pLabelFont, std_16x17_font_def_ptr.load(), pLabelFont, nLang);
    T_INFO_vDrawInfoBar(pBitmap, 270, h - 541, 530, 105, IBS_GRAY_ROUNDED_BORDER);
    const POINT pt1 = {530, 105};
    T_NMEA_vDrawMMCCardInfo(pBitmap, pt1, 1, 10, 10, pLabelFont, std_16x17_font_def_ptr.load(), pLabelFont, nLang);
}

const TEXT_TABLE* pCardLabel(CARD_PRESENT e)
{
    switch (e) {
    case MMC_CARD_PRESENT:
        return &MMC_Card1;
    case HCSD_CARD_PRESENT:
        return &HCSD_Card;
    case CHART_CARD_PRESENT:
        return &Chart_Card;
    default:
        return &SD_Card;
    }
}

} // namespace

U16 T_NMEA_u16LabelLower(int nAngle) { return lower(nAngle); }
U16 T_NMEA_u16LabelUpper(int nAngle) { return upper(nAngle); }

// Two pixels for each full 4 units, up to 24: a reading of 30 gives 7 x 2 = 14, 47 gives 22, and
// 48 or more gives 24.
S32 T_NMEA_nSnrBarWidth(U32 u32Snr) { return u32Snr < 48 ? (S32)(u32Snr / 4) * 2 : 24; }

// pSats must have room for NMEA_SKY_SATS entries; a slot adds at most one, so the list cannot
// outgrow it.
int T_NMEA_nBuildSkyList(NMEA_SKY_SAT* pSats)
{
    int n = 0;
    for (int slot = 0; slot < NMEA_SKY_SATS; ++slot) {
        // Slots 0 to 8 give ISA1 to ISA9, and slot 9 goes on with ISAA.
        const char acKey[5] = {'I', 'S', 'A', (char)(slot < 9 ? '1' + slot : 'A' + (slot - 9)), '\0'};
        U32 w = 0;
        if (!T_NMEA_bFetchValidU32(FCID(acKey), &w) || w == 0)
            continue;
        // Unpacks one word: seven bits from bit 0, seven from 8, the nine-bit azimuth from 15,
        // seven from 24 and the used flag in 31. Nine bits reach 511, so the azimuth is folded:
        // 365 becomes 5. The label angle stays 0 until placement.
        NMEA_SKY_SAT s = {(U8)(w & 0x7F), (U8)((w >> 8) & 0x7F), (U16)(((w >> 15) & 0x1FF) % 360),
                          (U8)((w >> 24) & 0x7F), (U8)(w >> 31), 0};
        int i = 0;
        while (i < n && pSats[i].u8Prn != s.u8Prn)
            ++i;
        // A satellite number met in an earlier slot keeps its entry, which takes the later slot's
        // values, so no number is drawn twice.
        if (i < n) {
            pSats[i] = s;
            continue;
        }
        int at = 0;
        while (at < n && pSats[at].u16Azimuth < s.u16Azimuth)
            ++at;
        memmove(&pSats[at + 1], &pSats[at], sizeof(NMEA_SKY_SAT) * (size_t)(n - at));
        pSats[at] = s;
        ++n;
    }
    return n;
}

// With n = 0 the loop body does not run, so nothing is divided by zero. Seven labels start at 0,
// 51, 102 and so on, the fraction dropped.
void T_NMEA_vPlaceSkyLabels(NMEA_SKY_SAT* pSats, int n)
{
    for (int i = 0; i < n; ++i)
        pSats[i].u16LabelAngle = (U16)(i * 360 / n);
    if (n <= 4)
        return;
    // Back to front, the label clockwise of k has already moved when k's turn comes (except for
    // the last, whose neighbour is label 0), which opens room for clockwise moves. The
    // front-to-back pass does the same for counterclockwise ones.
    for (int k = n - 1; k >= 0; --k)
        vMove(pSats, n, k);
    for (int k = 0; k < n; ++k)
        vMove(pSats, n, k);
    for (int k = n - 1; k >= 0; --k)
        vUnblock(pSats, n, k);
    // Unblocking shifts labels and so can open room; this pass lets the others use it.
    for (int k = n - 1; k >= 0; --k)
        vMove(pSats, n, k);
}

// The total alone picks the unit and the decimals, so both numbers share them, free space first. A
// total of 15728640 KB with half of it free gives "7.50/15.0GB", 512000 KB with half free
// "250/500MB", and 2048 KB with 512 free "0.5/2.0MB".
void T_NMEA_vFormatCardSpace(U32 u32TotalKB, U32 u32FreeKB, char* pcText, size_t nBytes)
{
    if (u32TotalKB >= 1048576)
        snprintf(pcText, nBytes, "%.2f/%.1fGB", u32FreeKB / 1048576.0, u32TotalKB / 1048576.0);
    else if (u32TotalKB >= 102400)
        snprintf(pcText, nBytes, "%.0f/%.0fMB", u32FreeKB / 1024.0, u32TotalKB / 1024.0);
    else if (u32TotalKB <= 1024)
        snprintf(pcText, nBytes, "%u/%uKB", (unsigned)u32FreeKB, (unsigned)u32TotalKB);
    else
        snprintf(pcText, nBytes, "%.1f/%.1fMB", u32FreeKB / 1024.0, u32TotalKB / 1024.0);
}

void T_NMEA_vDrawMMCCardInfo(BITMAP* pBitmap, POINT pt, int nDeviceIdx, U32 u32TextOffset, U32 u32ValueOffset,
                             const FONT_DEF* pTextFont, const FONT_DEF* pValueFont, const FONT_DEF* pAltFont,
                             U32 nLang)
{
    char acValue[CARD_VALUE_BYTES] = "---";
    const int slot = T_NMEA_UPCALLS_nFindMMCSlot(nDeviceIdx);
    CARD_PRESENT eKind = SD_CARD_PRESENT;
    BOOLEAN bPresent = FALSE;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchBoolean(slot == 0 ? FCID("CSD0") : FCID("CSD1"), &bPresent, &bValid, nullptr) && bValid &&
        bPresent) {
        void* pvName = nullptr;
        BOOLEAN bNameValid = FALSE;
        // A stored chart name settles the kind by itself; card type and volume are then not read.
        if (H_DATABASE_bFetchVoidPointer(slot == 0 ? FCID("CCHA") : FCID("CCH1"), &pvName, &bNameValid, nullptr) &&
            bNameValid && pvName != nullptr) {
            // A name longer than the text is cut.
            snprintf(acValue, sizeof acValue, "%s", static_cast<const char*>(pvName));
            eKind = CHART_CARD_PRESENT;
        } else {
            eKind = T_NMEA_UPCALLS_eReadMMCCardType(slot);
            VOL_INFO info{};
            // The range test relies on the numeric order of the card kinds. A kind outside it, or
            // a failed volume query, leaves the dashes in place.
            if (eKind >= MMC_CARD_PRESENT && eKind <= HCSD_CARD_PRESENT && T_NMEA_UPCALLS_bGetVolumeInfo(slot, &info))
                T_NMEA_vFormatCardSpace(info.u32TotalKB, info.u32FreeKB, acValue, sizeof acValue);
        }
    }
    // The alternative font takes over when the value would not fit beside pt.x: with a right clip
    // edge of 800 and pt.x = 530, from a width of 257 on.
    const FONT_DEF* pFont =
        nWidth(pValueFont, acValue) >= pBitmap->s32ClipRight - pt.x - 13 ? pAltFont : pValueFont;
    T_INFO_vDrawText(pBitmap, pt.x + (S32)u32TextOffset, pt.y + 40, pCardLabel(eKind), pTextFont, nLang);
    vPutRight(pBitmap, COLOR_TEXT, pBitmap->s32ClipRight - (S32)u32ValueOffset, pt.y + 10, pFont, acValue);
}

void T_NMEA_vDrawDiagnosticView(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (pBitmap == nullptr)
        return;
    const U32 nLang = nCurrentLanguage();
    const S32 h = (S32)pBitmap->pixels_high;
    vFill(pBitmap, COLOR_PAGE, 0, 0, (S32)pBitmap->pixels_wide, h);
    const POINT title = {0, pBitmap->s32ClipTop};
    U_DIALOG_u32DrawMessageBlock(pBitmap, pcText(&GPS_Diagnostic_View, nLang), std_16x17_font_def_ptr.load(), 0,
                                 JUSTIFICATION_CENTER, JUSTIFICATION_TOP, &title, 800, color(COLOR_TEXT),
                                 color(COLOR_PAGE));
    BOOLEAN bBlink = FALSE;
    // The time must be drawn first: it sets bBlink, which decides whether the position and the
    // source may show values marked not valid.
    vDrawTimeAndDate(pBitmap, &bBlink);
    vDrawPosition(pBitmap, bBlink, nLang);
    vDrawSource(pBitmap, bBlink, nLang);
    vDrawSkyPlot(pBitmap, h, nLang);
    vDrawRightColumn(pBitmap, h, nLang);
}

U32 T_NMEA_u32GetAvgCnoValues(U32 u32Satellite)
{
    const GPS_TEST_DATA* t = T_NMEA_pSatelliteTestData();
    for (int i = 0; i < NMEA_TEST_RECORDS; ++i) {
        if (t[i].satNum != u32Satellite)
            continue;
        U32 u32Sum = 0;
        for (U32 u : t[i].satData)
            u32Sum += u;
        // Whole-number division drops the fraction: ten readings that add up to 427 give 42.
        return u32Sum / NMEA_TEST_SAMPLES;
    }
    // The checks follow the order in which reception builds up, bytes, then sentences, then
    // satellites, so the status names the first stage that is lacking.
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(PORT_INDEX_INTERNAL_GPS);
    if (p == nullptr || !p->bDataReceived)
        return 998;
    if (!p->bSentenceReceived)
        return 997;
    U32 u32Held = 0;
    U32 u32Last = 0;
    for (int i = 0; i < NMEA_TEST_RECORDS; ++i)
        if (t[i].satNum != 0) {
            ++u32Held;
            u32Last = t[i].satNum;
        }
    // Three records held with satellite 17 in the last one give 1000 + 300 + 17 = 1317.
    return u32Held == 0 ? 996 : 1000 + 100 * u32Held + u32Last;
}
