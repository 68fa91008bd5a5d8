// The radar PPI (see the header).
#include "radar/t_radar_ppi.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_circle.h"
#include "graphics/g_line.h"
#include "graphics/g_arc.h"
#include "graphics/g_box.h"
#include "graphics/g_pixel.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/lm_log.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_overlay.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// Paints the radar pane in layers, on bitmaps whose y grows upwards. The bearing scale, rings and
// heading line go into a screen-sized background, redrawn when a setter is called or the pane's
// centre or top moves; T_RADAR_vDrawPPI copies it in and lays echoes, sector bounds, cursor line,
// AIS targets, EBL/VRM pairs and readouts over it in that order. T_RADAR_vCopyImage fetches the
// picture separately and keeps a turned copy for the row painter. T_RADAR_vDrawRadarOverlay draws
// what is being adjusted, scaled by the range in the shared state g. The background bitmap is made
// by the first T_RADAR_vDrawPPI; setters called earlier only store their values.
constexpr U32 SCREEN_W = 800, SCREEN_H = 600;
// Each count divides 480, the range's diameter in pixels, without a remainder, so the outermost
// ring lands exactly on the range: 3 rings step by 160 and 8 rings by 60.
constexpr U8 RINGS[RADAR_RANGE_COUNT] = {2, 2, 2, 3, 4, 6, 8, 6, 8, 6, 8, 6, 8, 6, 8, 6, 8};

// 9 colours per palette, by level 0..8.
constexpr COLOR PALETTE[4][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0xC618},
    {0, 0xFFE2, 0xFFE2, 0xFFE2, 0xFFE2, 0xFFE2, 0xFFE2, 0x4F2B, 0xC618},
    {0, 0x23E5, 0x23E5, 0x23E5, 0x6705, 0x6705, 0x6705, 0xFFE5, 0xC618},
    {0, 0x43A2, 0x45E2, 0x4765, 0xFF05, 0xFFE5, 0xC005, 0xF800, 0xC618},
};

// Index 0 is pair 1. The readout boxes are filled from an equal pair of values in their own file,
// so a change to one table needs the same change in the other to keep them matching.
const COLOR EBLVRM_COLOR[2] = {0x6E7E, 0x6418};

// entry k = 65536 / tan(2 pi k / 4096) as a whole number, entry 0 = 2^31.
struct TangentTable {
    // Steps of a 4096th of a turn up to just under 45 degrees; the values fall as k grows.
    // T_RADAR_vFillArc works in 1024ths and so reads every fourth entry: bearing 64, or 22.5
    // degrees, is entry 256, which holds 158217.
    float af[512];
    TangentTable()
    {
        // Set apart from the loop because the tangent of 0 is 0 and the division would give no
        // finite number.
        af[0] = 2147483648.0f;
        for (int k = 1; k < 512; ++k)
            af[k] = (float)std::floor(65536.0 / std::tan(2.0 * M_PI * k / 4096.0));
    }
};
const TangentTable s_Tangent;

// What the background was last drawn from. The defaults fit together: 0.125 miles over 2 rings is
// 0.0625, and (400, 300) with top 599 is what T_RADAR_ptCentre yields for an 800 by 600 pane
// without a bar. While bReady is false T_RADAR_vDrawPPI paints nothing.
struct State {
    U32 u32RangeIdx = 0;
    float fRangeInNM = 0.125f;
    U8 u8Rings = 2;
    float fInterval = 0.0625f;
    bool bRings = true, bBearingScale = true;
    bool bReady = false;
    POINT ptCentre = {400, 300};
    S32 s32Top = 599;
};
State g;

// Two 16-bit pixels share each U32, hence half the pixel count.
U32 s_au32PreDrawn[SCREEN_W * SCREEN_H / 2];
BITMAP s_PreDrawn;
bool s_bBitmapInit = false;
// The last picture, and the same turned so that a screen row of echoes is
// one run of bytes (the paint reads it row by row). Made once and kept to
// the process's end: the view task may still copy into them while the
// process exits, so they have no destructor to run.
RADAR_IMAGE_DATA_STRUCT* s_pImage = nullptr;
RADAR_IMAGE_DATA_STRUCT* s_pByRow = nullptr;

// Both pictures are allocated together on first use, so a set s_pImage also means a set s_pByRow.
// Code that reads s_pByRow has to call this first, as T_RADAR_vDrawPPI does.
RADAR_IMAGE_DATA_STRUCT& image()
{
    if (!s_pImage) {
        s_pImage = new RADAR_IMAGE_DATA_STRUCT();
        s_pByRow = new RADAR_IMAGE_DATA_STRUCT();
    }
    return *s_pImage;
}

void vTurnImage()
{
    const RADAR_IMAGE_DATA_STRUCT& im = image();
    RADAR_IMAGE_DATA_STRUCT& out = *s_pByRow;
    // Turning block by block keeps reads and writes within a few cache lines, where a plain column
    // walk would touch a new line for each byte. The inner loops run a full block without testing
    // the side, so RADAR_IMAGE_SIDE must be a multiple of 32.
    constexpr U32 B = 32;
    for (U32 a0 = 0; a0 < RADAR_IMAGE_SIDE; a0 += B)
        for (U32 b0 = 0; b0 < RADAR_IMAGE_SIDE; b0 += B)
            for (U32 a = a0; a < a0 + B; ++a)
                for (U32 b = b0; b < b0 + B; ++b)
                    out.u8ImageLayout[b][a] = im.u8ImageLayout[a][b];
}

// Runs before T_RADAR_vDrawPPI compares centres, so that a T_RADAR_vPreDrawView started there has
// a bitmap to draw into. Later calls return at once and keep the background.
void vInitBitmap()
{
    if (s_bBitmapInit)
        return;
    G_BUFFERS_pCreateBitmap(SCREEN_W, SCREEN_H, &s_PreDrawn, s_au32PreDrawn);
    G_BMP_vSet(&s_PreDrawn, 0x0000);
    s_bBitmapInit = true;
}

// The angle is in radians, clockwise from straight up, which is why the sine goes to x and the
// cosine to y. The casts cut towards zero: a quarter turn and length 200 give (c.x + 200, c.y).
POINT ptAlong(POINT c, double a, double len)
{
    return {c.x + (S32)(len * std::sin(a)), c.y + (S32)(len * std::cos(a))};
}

void vLine(BITMAP* p, COLOR col, POINT a, POINT b)
{
    G_LINE_vDraw(p, col, &a, &b);
}

// The bearing scale inside the outermost ring, clockwise from the top of
// the pane: a tick every 5 degrees, longer every 10 and 30, the degrees
// written every 30.
void vDrawBearingScale(POINT c)
{
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    for (S32 deg = 0; deg < 360; deg += 5) {
        const double a = deg * M_PI / 180.0;
        // The ticks share their outer end at 238 pixels and grow inwards: a 30 degree tick starts
        // at 226, a 10 degree tick at 230 and the rest at 234.
        const S32 len = deg % 30 == 0 ? 12 : deg % 10 == 0 ? 8 : 4;
        vLine(&s_PreDrawn, RADAR_BEARING_SCALE_COLOR, ptAlong(c, a, RADAR_RANGE_PIXELS - 2 - len),
              ptAlong(c, a, RADAR_RANGE_PIXELS - 2));
        // Without a font the ticks are still drawn and just the figures are left out.
        if (deg % 30 != 0 || pFont == nullptr)
            continue;
        char ac[12];
        snprintf(ac, sizeof(ac), "%u", (unsigned)deg);
        const S32 w = (S32)G_STRING_u32GetWidth(pFont, (const BYTE*)ac);
        const S32 h = (S32)G_FONTS_u32GetCoreHeight(pFont);
        // The figure is centred 214 pixels out, 12 short of the inner end of the long ticks, and
        // is shifted by half its width and height because text is placed by its corner.
        const POINT at = ptAlong(c, a, RADAR_RANGE_PIXELS - 26);
        POINT p = {at.x - w / 2, at.y - h / 2};
        G_STRING_vPut(&s_PreDrawn, RADAR_BEARING_SCALE_COLOR, &p, pFont, (const BYTE*)ac);
    }
}

// The pane as the navigation painters see it, head-up around the boat.
// Kept between frames: it is large, and only the view task draws.
NAV_VIEW_INFO s_NVI;

// The AIS targets around the own ship, through the navigation's radar
// overlay; nothing without a valid own ship or a scale.
void vDrawAisTargets(BITMAP* p, POINT c, const RADAR_PPI_FRAME* f)
{
    // Written as a negated comparison so that a scale that is not a number is turned away too; the
    // finite tests catch an infinite scale and a bad heading.
    if (!f->bAisOverlay || !f->bOwnShipValid || !(f->fPixelsPerMM > 0.0f) || !std::isfinite(f->fPixelsPerMM) ||
        !std::isfinite(f->fHeading))
        return;
    // The structure outlives the frame, so it is emptied first and nothing from the previous pane
    // or heading carries over.
    s_NVI = NAV_VIEW_INFO{};
    s_NVI.pBitmap = p;
    gr_InitGC(&s_NVI.GrContext, PIXELDIM{(SINT)p->pixels_wide, (SINT)p->pixels_high}, (VSCREENPTR)p->pBuffer);
    gr_SetPatternStatus(&s_NVI.GrContext, FALSE);
    gr_SetBitmapZoom(&s_NVI.GrContext, 1, 1);
    gr_SetBitmapDirection(&s_NVI.GrContext, 0);
    gr_SetTranspAttr(&s_NVI.GrContext, 0, 15);
    gr_ResetRotationContext(&s_NVI.RotContext);
    gr_SetRotationAngle(&s_NVI.RotContext, f->fHeading);
    // Boat and view centre are the same position, which places the own ship on CenterOffset, the
    // centre of the rings.
    s_NVI.ptBoatMM = f->ptBoatMM;
    s_NVI.ptCenterMM = f->ptBoatMM;
    s_NVI.fBoatHeading = f->fHeading;
    s_NVI.fHeading = f->fHeading;
    s_NVI.CenterOffset = c;
    s_NVI.nWindowWidth = p->s32ClipRight + 1 - p->s32ClipLeft;
    s_NVI.nWindowHeight = p->s32ClipTop + 1 - p->s32ClipBottom;
    s_NVI.nPixelsPerMMM = 0;
    s_NVI.fPixelsPerMM = f->fPixelsPerMM;
    T_NAV_vDrawRadarAisOverlay(&s_NVI);
}

} // namespace

void T_RADAR_vReadOwnShip(RADAR_PPI_FRAME* f)
{
    BOOLEAN bValid = FALSE;
    S32 x = 0, y = 0;
    float fHeading = 0.0f;
    // Latitude goes to y and longitude to x. The validity flag is tested after each fetch because
    // the next one reuses it, and IHDG must be valid even when the compass heading then replaces
    // it.
    const bool bOwnShip = H_DATABASE_bFetchS32Pair(FCID("ILAT"), &y, FCID("ILON"), &x, &bValid) && bValid &&
                          H_DATABASE_bFetchFloat(FCID("IHDG"), &fHeading, &bValid, nullptr) && bValid;
    if (bOwnShip) {
        // A heading from the compass, once there has been one, wins.
        float fCompass = 0.0f;
        if (H_DATABASE_bFetchFloat(FCID("IHDC"), &fCompass, nullptr, nullptr))
            fHeading = fCompass;
        f->ptBoatMM = {x, y};
        f->fHeading = fHeading;
    } else {
        f->ptBoatMM = {0, 0};
        f->fHeading = 0.0f;
    }
    f->bOwnShipValid = bOwnShip ? TRUE : FALSE;
    BOOLEAN bAis = TRUE;
    if (!H_DATABASE_bFetchBoolean(FCID("SRAO"), &bAis, &bValid, nullptr) || !bValid)
        bAis = TRUE;
    f->bAisOverlay = bAis ? TRUE : FALSE;
}

U8 T_RADAR_u8RangeRings(U32 u32RangeIdx)
{
    return u32RangeIdx < RADAR_RANGE_COUNT ? RINGS[u32RangeIdx] : 0;
}

// An index beyond the table gives 0 rings: the division is skipped, the former interval stays and
// the background has no rings. Otherwise a range of 3 with 6 rings gives an interval of 0.5. The
// redraw comes last because it reads the ring count set here.
void T_RADAR_vSetRangeIdx(U32 u32RangeIdx, float fRangeInNM)
{
    g.u32RangeIdx = u32RangeIdx;
    g.fRangeInNM = fRangeInNM;
    g.u8Rings = T_RADAR_u8RangeRings(u32RangeIdx);
    if (g.u8Rings > 0)
        g.fInterval = fRangeInNM / (float)g.u8Rings;
    T_RADAR_vPreDrawView();
}

float T_RADAR_fRingInterval(void)
{
    return g.fInterval;
}

void T_RADAR_vSetOverlays(BOOLEAN bRangeRings, BOOLEAN bBearingScale)
{
    g.bRings = bRangeRings != FALSE;
    g.bBearingScale = bBearingScale != FALSE;
    T_RADAR_vPreDrawView();
}

// Clears and redraws the whole background, so a changed setting leaves no old marks behind.
// T_RADAR_vDrawPPI must have stored the new centre and top in g before it calls this.
void T_RADAR_vPreDrawView(void)
{
    g.bReady = false;
    if (!s_bBitmapInit) {
        // There is no bitmap before the first T_RADAR_vDrawPPI, so there is nothing to draw; the
        // settings wait in g.
        g.bReady = true;
        return;
    }
    G_BMP_vSet(&s_PreDrawn, 0x0000);
    POINT c = g.ptCentre;
    // The scale first: a ring crossing one of its figures stays whole.
    if (g.bBearingScale)
        vDrawBearingScale(c);
    if (g.bRings && g.u8Rings > 0) {
        for (U32 k = 1; k <= g.u8Rings; ++k) {
            // G_CIRCLE_vDraw is given diameters. With 4 rings the step is 120 and the rings come
            // out at 120, 240, 360 and 480; the second circle, one less in diameter, thickens the
            // line.
            const U32 d = (2 * RADAR_RANGE_PIXELS / g.u8Rings) * k;
            G_CIRCLE_vDraw(&s_PreDrawn, RADAR_RING_COLOR, &c, d - 1);
            G_CIRCLE_vDraw(&s_PreDrawn, RADAR_RING_COLOR, &c, d);
        }
    }
    // The heading line follows the bearing scale's switch, not that of the rings. It is two pixels
    // wide and runs from the centre to the top of the pane.
    if (g.bBearingScale) {
        vLine(&s_PreDrawn, RADAR_HEADING_LINE_COLOR, {c.x - 1, c.y}, {c.x - 1, g.s32Top});
        vLine(&s_PreDrawn, RADAR_HEADING_LINE_COLOR, {c.x, c.y}, {c.x, g.s32Top});
    }
    g.bReady = true;
}

void T_RADAR_vCopyImage(void)
{
    if (!T_RADAR_DATA_bCopyRadarData(&image())) {
        log_me("T_RADAR_vPrepareRadarimageLayout couldn't copy data\n");
        return; // the old picture stays
    }
    // Turned only after a successful copy, so that the two pictures stay in step.
    vTurnImage();
}

// Half the bar's height lifts the centre to the middle of the area above the bar: a full 800 by
// 600 pane with a bar of 50 gives (400, 325). It needs the clip box of the whole pane, with the
// bar still inside it.
POINT T_RADAR_ptCentre(const BITMAP* p, S32 s32BarHeight)
{
    const S32 W = p->s32ClipRight + 1 - p->s32ClipLeft;
    const S32 H = p->s32ClipTop + 1 - p->s32ClipBottom;
    return {p->s32ClipLeft + W / 2, p->s32ClipBottom + H / 2 + s32BarHeight / 2};
}

// A palette number above 3 falls back to palette 1, and a level such as 12 is read as 8, so
// neither index can leave the table.
COLOR T_RADAR_colEcho(RADAR_COLOR_PALETTE ePalette, U8 u8Level)
{
    const U32 p = (U32)ePalette <= 3 ? (U32)ePalette : 1;
    return PALETTE[p][u8Level > 8 ? 8 : u8Level];
}

// Walks one eighth of the disc and mirrors each point into the other seven, so a single bearing
// search serves eight pixels. Each pixel must be blended just once, since a second blend would
// show as a brighter spot; the axes and diagonals, where mirror images coincide, are therefore
// handled apart.
void T_RADAR_vFillArc(BITMAP* p, POINT c, U32 lo, U32 hi, U8 u8Alpha)
{
    // A sector across the top is unrolled: lo 1000 and hi 20 become 1000 to 1044, and bearing 10
    // is then matched as 1034 by the second test in put.
    if (hi < lo)
        hi += 1024;
    auto put = [&](S32 x, S32 y, U32 b) {
        if ((lo <= b && b <= hi) || (lo <= b + 1024 && b + 1024 <= hi))
            G_PIXEL_vPutAlpha(p, x, y, 0xFFFF, u8Alpha);
    };
    for (S32 R = 239; R >= 1; --R) {
        U32 k = 0;
        for (S32 x = 0; x <= R; ++x) {
            const S32 q = x * x + R * R;
            // Leaves out the points (0, 1) and (1, 1) with their mirror images; as R stops at 1,
            // the three by three pixels around the centre stay unfilled.
            if (q <= 3)
                continue;
            // 57600 is 240 squared, the edge of the range. The sum grows with x, so the rest of
            // this row lies outside as well.
            if (q > 57600)
                break;
            if (x == 0) {
                put(c.x, c.y + R, 0);
                put(c.x + R, c.y, 256);
                put(c.x, c.y - R, 512);
                put(c.x - R, c.y, 768);
                continue;
            }
            // The cotangent of the point's bearing, scaled by 65536 like the table. The largest
            // product, 65536 times 239, still fits 32 bits.
            const float Q = (float)((65536u * (U32)R) / (U32)x);
            // Along a row Q falls and the bearing grows, so k carries on from the previous x
            // instead of starting again. It stops at 127, where the highest entry read is 508; on
            // the diagonal Q is 65536 and k reaches that 127.
            while (k <= 126 && Q <= s_Tangent.af[4 * (k + 1)])
                ++k;
            put(c.x + x, c.y + R, k);
            put(c.x - x, c.y + R, 1023 - k);
            put(c.x + x, c.y - R, 511 - k);
            put(c.x - x, c.y - R, 512 + k);
            // On the diagonal x equals R and these four points would repeat the four above.
            if (x != R) {
                put(c.x + R, c.y + x, 255 - k);
                put(c.x + R, c.y - x, 256 + k);
                put(c.x - R, c.y - x, 767 - k);
                put(c.x - R, c.y + x, 768 + k);
            }
        }
    }
}

namespace {

// Echoes of one screen row: dst[i] takes the colour of level src[i] (its
// low four bits) wherever the level is not 0, for i from first to end.
void vPaintEchoRowPlain(const U8* src, COLOR* dst, S32 first, S32 end, const COLOR* lut)
{
    for (S32 i = first; i < end; ++i)
        if ((src[i] & 15) != 0)
            dst[i] = lut[src[i] & 15];
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels a step: the two bytes of each colour looked up by level
// with a byte shuffle, the background kept where the level is 0.
__attribute__((target("ssse3"))) void vPaintEchoRowShuffle(const U8* src, COLOR* dst, S32 first, S32 end,
                                                           const COLOR* lut)
{
    // The shuffle looks up single bytes, so the 16 colours are split into a table of low bytes and
    // one of high bytes.
    alignas(16) U8 au8Lo[16], au8Hi[16];
    for (U32 v = 0; v < 16; ++v) {
        au8Lo[v] = (U8)(lut[v] & 0xFF);
        au8Hi[v] = (U8)(lut[v] >> 8);
    }
    const __m128i lo = _mm_load_si128((const __m128i*)au8Lo), hi = _mm_load_si128((const __m128i*)au8Hi);
    const __m128i nibble = _mm_set1_epi8(15), zero = _mm_setzero_si128();
    S32 i = first;
    for (; i + 16 <= end; i += 16) {
        // Masking to four bits gives the same level as the plain painter and keeps the top bit of
        // each byte clear, which would make the shuffle return 0 in place of a colour.
        const __m128i v = _mm_and_si128(_mm_loadu_si128((const __m128i*)(src + i)), nibble);
        const __m128i cLo = _mm_shuffle_epi8(lo, v), cHi = _mm_shuffle_epi8(hi, v);
        const __m128i keep = _mm_cmpeq_epi8(v, zero);
        // Interleaving low and high bytes rebuilds 16-bit colours in memory order, eight pixels in
        // each half. The mask is interleaved with itself so that it covers both bytes of its
        // pixel.
        const __m128i c0 = _mm_unpacklo_epi8(cLo, cHi), c1 = _mm_unpackhi_epi8(cLo, cHi);
        const __m128i k0 = _mm_unpacklo_epi8(keep, keep), k1 = _mm_unpackhi_epi8(keep, keep);
        __m128i* d = (__m128i*)(dst + i);
        const __m128i d0 = _mm_loadu_si128(d), d1 = _mm_loadu_si128(d + 1);
        _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(k0, d0), _mm_andnot_si128(k0, c0)));
        _mm_storeu_si128(d + 1, _mm_or_si128(_mm_and_si128(k1, d1), _mm_andnot_si128(k1, c1)));
    }
    // The last pixels, fewer than 16, go the plain way: 40 columns take two steps of 16 and leave
    // 8. A wider step here would write past end.
    vPaintEchoRowPlain(src, dst, i, end, lut);
}

// Static initialisers may run before the library's own look at the
// processor: it is asked to look first.
const bool s_bShuffle = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// Both painters must give the same pixels, since the processor alone decides which one runs. A lut
// of 16 entries is needed because the level is masked to 0 to 15, not limited to 8.
void vPaintEchoRow(const U8* src, COLOR* dst, S32 first, S32 end, const COLOR* lut)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (s_bShuffle) {
        vPaintEchoRowShuffle(src, dst, first, end, lut);
        return;
    }
#endif
    vPaintEchoRowPlain(src, dst, first, end, lut);
}

} // namespace

void T_RADAR_vDrawPPI(BITMAP* p, const RADAR_PPI_FRAME* f)
{
    const POINT c = T_RADAR_ptCentre(p, f->s32BarHeight);
    vInitBitmap();
    // The background is drawn for one centre and top, so a switch between full and split view or a
    // changed bar height forces a redraw before it is copied.
    if (c.x != g.ptCentre.x || c.y != g.ptCentre.y || p->s32ClipTop != g.s32Top) {
        g.ptCentre = c;
        g.s32Top = p->s32ClipTop;
        T_RADAR_vPreDrawView();
    }
    if (!g.bReady)
        return;
    const S32 L = p->s32ClipLeft, R = p->s32ClipRight;
    const S32 W = R + 1 - L, H = p->s32ClipTop + 1 - p->s32ClipBottom, Y = f->s32BarHeight;
    // The background over the whole pane; the frame outside it is black.
    const bool bWholeFrame = L == 0 && R == (S32)SCREEN_W - 1 && p->s32ClipBottom == 0 &&
                             p->s32ClipTop == (S32)SCREEN_H - 1 && p->pixels_wide == SCREEN_W &&
                             p->pixels_high == SCREEN_H;
    // A pane that fills the frame is wholly overwritten by the copy below, so clearing it first
    // would be wasted work.
    if (!bWholeFrame)
        G_BMP_vSet(p, 0x0000);
    const S32 xr = std::min(R, (S32)SCREEN_W - 1);
    for (S32 y = std::max(p->s32ClipBottom, 0); y <= p->s32ClipTop && y < (S32)SCREEN_H; ++y)
        if (xr >= L && L >= 0)
            memcpy(G_PIXEL_pcolLogical(p, L, y), G_PIXEL_pcolLogical(&s_PreDrawn, L, y),
                   (size_t)(xr - L + 1) * sizeof(COLOR));

    const bool bTransmitting = f->eState > RADAR_STATE_READY;
    // A timed transmission keeps the echoes on the pane even while the state is not above READY;
    // the sector bounds further down need the state itself.
    if (bTransmitting || f->bTimedTransmission) {
        // Called for its allocation alone: a frame may come before the first T_RADAR_vCopyImage,
        // and s_pByRow is read below.
        image();
        COLOR lut[16];
        for (U8 v = 0; v < 16; ++v)
            lut[v] = T_RADAR_colEcho(f->ePalette, v);
        // Picture column and row under the pane's first pixel, chosen so that 511 falls on the
        // centre. With W 800, H 600 and a bar of 50, i0 is 111 and j0 is 186; pane column 400 and
        // row 325 both give 511.
        const S32 i0 = 511 - (S32)((U32)W >> 1), j0 = 511 - (S32)((U32)(H - Y) >> 1) - Y;
        // Columns of the pane that have a picture and a frame pixel.
        const S32 iFirst = std::max({0, -i0, -L}), iEnd = std::min({W, (S32)RADAR_IMAGE_SIDE - i0, (S32)p->pixels_wide - L});
        for (S32 j = 0; j < H; ++j) {
            const S32 b = j0 + j;
            if (b < 0 || b >= (S32)RADAR_IMAGE_SIDE || j < p->s32ClipBottom || j > p->s32ClipTop)
                continue;
            vPaintEchoRow(s_pByRow->u8ImageLayout[b] + i0, G_PIXEL_pcolLogical(p, L, j), iFirst, iEnd, lut);
        }
    }
    if (f->u32SectorStart != f->u32SectorEnd && bTransmitting && !f->bSectorAdjusting) {
        // Bounds are 1024ths of a turn, so 256 points to the right. A length of 500 reaches the
        // corners of an 800 by 600 pane from its middle, 400 across and 300 up.
        for (U32 b : {f->u32SectorStart, f->u32SectorEnd})
            vLine(p, gCOLOR_pcolColorTable[RADAR_SECTOR_LINE_ENTRY], c, ptAlong(c, b * 2 * M_PI / 1024, 500));
    }
    if (f->bCursorLine)
        vLine(p, (COLOR)gr_PaletteColour(RADAR_CURSOR_LINE_CHART_COLOUR), c, f->ptCursor);
    vDrawAisTargets(p, c, f);
    for (U32 i = 0; i < 2; ++i) {
        // T_RADAR_vDrawRadarOverlay shows the pair being edited as dashes; a solid copy here would
        // fill the gaps.
        if (f->u8EblVrmInEdit == i + 1)
            continue;
        const COLOR col = EBLVRM_COLOR[i];
        if (f->afEbl[i] != 999.0f) {
            const POINT e = ptAlong(c, (double)f->afEbl[i] * M_PI / 180.0, 500);
            vLine(p, col, c, e);
            // A second line makes the bearing two pixels wide. Beside a level line it would only
            // lengthen it, so there it goes one pixel above.
            if (e.y == c.y)
                vLine(p, col, {c.x, c.y + 1}, {e.x, e.y + 1});
            else
                vLine(p, col, {c.x + 1, c.y}, {e.x + 1, e.y});
        }
        if (f->afVrm[i] != 0.0f && f->afVrm[i] != 999.0f && g.fRangeInNM > 0.0f) {
            // A diameter, hence 480 for the full range: 0.0625 miles at a range of 0.125 gives
            // 240. The second circle is 2 wider, one pixel further out on each side.
            const U32 d = (U32)(f->afVrm[i] * 480.0f / g.fRangeInNM);
            POINT cc = c;
            G_CIRCLE_vDraw(p, col, &cc, d);
            G_CIRCLE_vDraw(p, col, &cc, d + 2);
        }
    }
    // The readouts, unless the info task draws them this frame or an
    // adjustment shows them on its own layer.
    if (T_RADAR_bTakeReadoutBoxDrawing() && !T_RADAR_bHeadingLineInProgress() && !T_RADAR_bEblVrmInProgress() &&
        !T_RADAR_bSectorBlankingInProgress())
        T_RADAR_vDrawReadoutInfoBox(p, p->s32ClipLeft, -1);
}

namespace {

// Pixels drawn and pixels from one dash to the next, by pair: the first has 14 drawn and 4 open,
// the second 5 and 5.
constexpr float DASH[2] = {14.0f, 5.0f};
constexpr float PERIOD[2] = {18.0f, 10.0f};

void vLegend(BITMAP* p, S32 x0, S32 y0, S32 h, const char* const* ppcRows, U32 n)
{
    const POINT a = {x0, y0};
    G_BOX_vDrawFilled(p, gCOLOR_pcolColorTable[35], &a, 166, (U32)h);
    const COLOR f = gCOLOR_pcolColorTable[32];
    auto box = [&](S32 x, S32 y, U32 w, U32 hh) {
        const POINT b = {x, y};
        G_BOX_vDrawFilled(p, f, &b, w, hh);
    };
    box(x0 + 1, y0 + 1, 161, 3);
    box(x0 + 1, y0 + 1, 3, (U32)h - 7);
    box(x0 + 1, y0 + h - 9, 161, 3);
    box(x0 + 161, y0 + 1, 3, (U32)h - 7);
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    if (pFont == nullptr)
        return;
    // Rows run downwards from the top, 21 pixels apart. Bottom 546 with height 60 and bottom 519
    // with height 87 share the top 606, so the first row is at 579 in both.
    S32 y = y0 + h - 9 - 18;
    for (U32 i = 0; i < n; ++i, y -= 21) {
        POINT t = {x0 + 4 + 10 + 16, y};
        G_STRING_vPut(p, f, &t, pFont, (const BYTE*)ppcRows[i]);
    }
}

} // namespace

void T_RADAR_vDrawRadarOverlay(BITMAP* p, const RADAR_PPI_FRAME* f)
{
    const POINT c = T_RADAR_ptCentre(p, f->s32BarHeight);
    // Nothing over the instrument bar; the frame's clip is given back.
    const S32 s32ClipBottom = p->s32ClipBottom;
    // The centre must be taken before this line: with a bar of 50 on a 600 high pane it is 325,
    // but worked out from the raised clip it would be 350. An early return from here on would
    // leave the caller's clip raised.
    p->s32ClipBottom = f->s32BarHeight;
    if (T_RADAR_bHeadingLineInProgress()) {
        static const char* const rows[] = {"Set Angle", "Adjust Angle"};
        vLegend(p, p->s32ClipLeft, 546, 60, rows, 2);
        vLine(p, RADAR_HEADING_LINE_COLOR, {c.x - 1, c.y}, {c.x - 1, p->s32ClipTop});
        vLine(p, RADAR_HEADING_LINE_COLOR, {c.x, c.y}, {c.x, p->s32ClipTop});
        // Signed, because the adjustment may go either way. The minus below turns the marker
        // anticlockwise for a positive change: 256 more puts it a quarter turn to the left.
        const S32 delta = (S32)T_RADAR_u32HeadingLineAdjustment() - (S32)T_RADAR_u32SavedHeadingLineAdjustment();
        if (delta != 0)
            vLine(p, 0xB596, c, ptAlong(c, -delta * 2 * M_PI / 1024, 500));
    }
    const U8 n = T_RADAR_u8EblVrmInEdit();
    if (T_RADAR_bEblVrmInProgress() && (n == 1 || n == 2)) {
        const U32 i = n - 1u;
        const COLOR col = EBLVRM_COLOR[i];
        static const char* const rows[] = {"Set Angle", "Adjust VRM", "Adjust EBL"};
        vLegend(p, p->s32ClipLeft, 519, 87, rows, 3);
        const double a = (double)T_RADAR_fEbl(i) * M_PI / 180.0;
        for (float s = 0; s < 1500.0f; s += PERIOD[i]) {
            const POINT s0 = ptAlong(c, a, s), s1 = ptAlong(c, a, s + DASH[i]);
            // The first dash that starts outside the clip ends the line, as those after it lie
            // further out; 1500 is just an upper limit.
            if (!G_PIXEL_bInsideClip(p, s0.x, s0.y))
                break;
            vLine(p, col, s0, s1);
            if (s0.y == s1.y)
                vLine(p, col, {s0.x, s0.y + 1}, {s1.x, s1.y + 1});
            else
                vLine(p, col, {s0.x + 1, s0.y}, {s1.x + 1, s1.y});
        }
        const float fRange = g.fRangeInNM;
        // A radius here, so 240 for the full range, where the finished circle in T_RADAR_vDrawPPI
        // uses a diameter and 480.
        const U32 r = fRange > 0.0f ? (U32)(T_RADAR_fVrm(i) * 240.0f / fRange) : 0;
        // Below a radius of one period, 18 or 10 pixels, no circle is drawn. This also keeps a
        // zero radius out of the divisions.
        if (r > 0 && PERIOD[i] <= (float)r) {
            // Turns pixels along the circle into degrees: at radius 120 the first pair's 14 pixel
            // dash is about 6.7 degrees and its period about 8.6.
            const float fDash = DASH[i] / (float)(2 * M_PI * r) * 360.0f;
            const float fPeriod = PERIOD[i] / (float)(2 * M_PI * r) * 360.0f;
            POINT cc = c;
            for (float d = 0; d < 360.0f; d += fPeriod) {
                G_ARC_vDraw(p, col, &cc, r, d, d + fDash);
                G_ARC_vDraw(p, col, &cc, r + 1, d, d + fDash);
            }
        }
    }
    if (T_RADAR_bSectorBlankingInProgress()) {
        static const char* const rows[] = {"Set Angle", "Adjust Angle"};
        vLegend(p, p->s32ClipLeft, 546, 60, rows, 2);
        const U32 s = T_RADAR_u32SectorStart(), e = T_RADAR_u32SectorEnd();
        const S8 dir = T_RADAR_s8SectorFillDirection();
        // The fill first, so that the bounds stay plain white over it.
        if (dir != 0) {
            const U8 alpha = T_INFO_u8ConvertAlphaVector(RADAR_SECTOR_ALPHA_VECTOR);
            // T_RADAR_vFillArc fills clockwise from its first bearing, so a sector opened
            // anticlockwise is passed with its ends swapped. With direction 0 just the start line
            // is drawn.
            if (dir > 0)
                T_RADAR_vFillArc(p, c, s, e, alpha);
            else
                T_RADAR_vFillArc(p, c, e, s, alpha);
            vLine(p, 0xFFFF, c, ptAlong(c, e * 2 * M_PI / 1024, 500));
        }
        vLine(p, 0xFFFF, c, ptAlong(c, s * 2 * M_PI / 1024, 500));
    }
    // The same three conditions keep the readouts out of T_RADAR_vDrawPPI, so the two tests have
    // to change together.
    if (T_RADAR_bHeadingLineInProgress() || T_RADAR_bEblVrmInProgress() || T_RADAR_bSectorBlankingInProgress())
        T_RADAR_vDrawReadoutInfoBox(p, p->s32ClipLeft, -1);
    p->s32ClipBottom = s32ClipBottom;
}

// Keeps the allocated memory and clears its content. bReady falls back to false, so nothing is
// painted until a setter or a moved centre has run T_RADAR_vPreDrawView again.
void T_RADAR_vResetPPI(void)
{
    g = State{};
    if (s_bBitmapInit)
        G_BMP_vSet(&s_PreDrawn, 0x0000);
    if (s_pImage) {
        memset(s_pImage, 0, sizeof(RADAR_IMAGE_DATA_STRUCT));
        memset(s_pByRow, 0, sizeof(RADAR_IMAGE_DATA_STRUCT));
    }
}
