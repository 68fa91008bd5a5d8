// Shared by the painter tests: a plain pane (a bitmap with the pane's view
// info over it, as the chart application would fill it), a chart palette
// whose colours tell the painters' lines apart, waypoints put straight into
// the table, the navigation state cleared, item names looked for in the
// picture, and the comparison with a checked-in picture. On a difference the picture drawn is written beside
// the build; with VONDREL_UPDATE_GOLDEN=1 it replaces the checked-in one
// (look at it before committing).
#pragma once

#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_mob.h"
#include "nav/data/g_nav_icons.h"
#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_state.h"
#include "nav/data/u_nav_geometry.h"
#include "nav/data/t_nav_twr.h"
#include "nav/tests/nav_test_util.h"

#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_png.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "testing/t_proc.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pane {

constexpr COLOR BACKGROUND = 0x4B3C; // a sea blue none of the painters uses

// The chart palette of the tests: the colours the painters ask for by
// number are told apart at a glance.
constexpr COLOR TRAVELLED = 0x8410;  // 7, grey
constexpr COLOR ACTIVE = 0xF800;     // 10, red
constexpr COLOR FINAL = 0xFFE0;      // 20, yellow
constexpr COLOR AHEAD = 0x07E0;      // 21, green
constexpr COLOR RINGS = 0xF81F;      // 23, magenta

inline const U16* testPalette()
{
    static const std::array<U16, 48> palette = [] {
        std::array<U16, 48> p{};
        p.fill(0x2104);
        p[7] = TRAVELLED;
        p[10] = ACTIVE;
        p[20] = FINAL;
        p[21] = AHEAD;
        p[23] = RINGS;
        return p;
    }();
    return palette.data();
}

inline COLOR entry(U32 i) { return gCOLOR_pcolColorTable[i]; }

// Band 10 of the Mercator scale: a ground metre is exactly one Mercator
// metre there, so the rings' spacings come out whole.
constexpr S32 EXACT_Y = 10 * 65536;

constexpr S32 PX_PER_M_1 = 1 << 20; // nPixelsPerMMM of one pixel per metre

// A pane over its own bitmap: the centre of the pane at CenterOffset,
// ptCenterMM there, nPixelsPerMMM and the scale step, turned by degrees.
class Pane {
public:
    explicit Pane(POINT centreMM = {0, EXACT_Y}, S32 nPixelsPerMMM = PX_PER_M_1, S32 nScale = 12,
                  S32 degrees = 0, U32 width = 800, U32 height = 600)
        : bmp_(width, height, BACKGROUND)
    {
        nvi = NAV_VIEW_INFO{};
        nvi.pBitmap = bmp_;
        gr_InitGC(&nvi.GrContext, PIXELDIM{(SINT)width, (SINT)height}, (VSCREENPTR)bmp_->pBuffer);
        nvi.ptCenterMM = centreMM;
        nvi.ptBoatMM = centreMM;
        nvi.CenterOffset = {(S32)width / 2, (S32)height / 2};
        nvi.nWindowWidth = (S32)width;
        nvi.nWindowHeight = (S32)height;
        nvi.nChartScale = nScale;
        nvi.nPixelsPerMMM = nPixelsPerMMM;
        nvi.fPixelsPerMM = (float)nPixelsPerMMM / (1 << 20);
        turn(degrees);
    }

    void turn(S32 degrees)
    {
        gr_ResetRotationContext(&nvi.RotContext);
        gr_SetRotationAngle(&nvi.RotContext, degrees);
        nvi.nChartRotation = degrees;
    }

    // The pixel of a Mercator position (the painters' conversion).
    POINT pixelOf(POINT mm, BOOLEAN bRadar = FALSE) const
    {
        POINT p = T_NAV_ptRelativeToCenter(&nvi, mm);
        T_NAV_vConvertToPixel(&nvi, &p, bRadar);
        return p;
    }
    // The position so many metres east and north of the pane centre.
    POINT mm(S32 east, S32 north) const { return {nvi.ptCenterMM.x + east, nvi.ptCenterMM.y + north}; }

    int width() const { return nvi.nWindowWidth; }
    int height() const { return nvi.nWindowHeight; }
    COLOR at(POINT p) const { return bmp_.at(p.x, p.y); }
    COLOR at(int x, int y) const { return bmp_.at(x, y); }
    size_t count(COLOR c) const { return bmp_.count(c); }
    gt::PixelSet drawn() const { return bmp_.drawn(); }
    gt::TestBitmap& bitmap() { return bmp_; }
    // The pen in logical pixels.
    POINT pen() const
    {
        PIXELPOS p;
        gr_GetLogicPosition(&nvi.GrContext, &p);
        return {p.px, p.py};
    }

    NAV_VIEW_INFO nvi;

private:
    gt::TestBitmap bmp_;
};

inline void setU32(const char (&key)[5], U32 v) { H_DATABASE_bUpdateValueU32(FCID(key), v, P_NORMAL); }
inline void setFloat(const char (&key)[5], float v) { H_DATABASE_bUpdateValueFloat(FCID(key), v, P_NORMAL); }
inline void setBool(const char (&key)[5], bool v) { H_DATABASE_bUpdateValueBoolean(FCID(key), v, P_NORMAL); }

// Fresh store, empty tables, no navigation, fonts and colours of the unit
// and the tests' chart palette.
class Painters : public ::testing::Test {
protected:
    void SetUp() override
    {
        navt::unitRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        gr_SetColorPalette(testPalette());
        T_NAV_TWR_vClearTables();
        s_tNavRoute.CurrentRoute = ROUTE{};
        s_tNavRoute.pCurrentRoute = nullptr;
        T_NAV_vClearRoutePoint();
        s_tNavRoute.bStartedRouteInMiddle = FALSE;
        T_NAV_vSetMOBWaypoint(NAV_NO_MOB_WAYPOINT);
        T_NAV_vClearProximityList();
        setU32("SUDS", U_KM);
    }
    void TearDown() override
    {
        s_tNavRoute.CurrentRoute = ROUTE{};
        s_tNavRoute.pCurrentRoute = nullptr;
        T_NAV_vClearRoutePoint();
    }

    // A waypoint straight into its slot (bank << 12 | slot).
    static WAYPOINT& place(U16 id, POINT pt, const char* name = "WP", U8 status = WP_STATUS_PERMANENT, U8 icon = 0)
    {
        WAYPOINT* w = T_NAV_pGetWaypoint(id);
        *w = WAYPOINT{};
        w->u8Status = status;
        w->u8Icon = icon;
        w->u32DateTime = 1;
        w->pt = pt;
        // The name field holds up to its size without a terminator.
        memcpy(w->sName, name, std::min(strlen(name), sizeof w->sName));
        return *w;
    }

    static const FONT_DEF* labelFont() { return std_11x14_font_def_ptr.load(); }
    static const FONT_DEF* cursorFont() { return std_16x17_font_def_ptr.load(); }
    static U32 width(const char* text, const FONT_DEF* font = nullptr)
    {
        return G_STRING_u32GetWidth(font ? font : labelFont(), (const BYTE*)text);
    }
};

// --- Item names in the picture ---------------------------------------------------------

// A name as the painters label an item: the text in a font and colour with
// its baseline-left point at the anchor.
struct Name {
    std::string text;
    POINT anchor;
    const FONT_DEF* font;
    COLOR colour;
};

// A box of pane pixels, edges included.
struct Box {
    int x0, y0, x1, y1;
};

// The rows a name's font can ink, from the name's anchor to the pane's right
// edge: the line a label stands on.
inline Box lineOf(const Pane& p, const Name& n)
{
    const int bottom = n.anchor.y - (int)n.font->u32Descender;
    return {n.anchor.x, bottom, p.width() - 1, bottom + (int)n.font->u32Height - 1};
}

// The pixels of one colour inside a box of the pane.
inline gt::PixelSet inkIn(const Pane& p, COLOR c, Box b)
{
    gt::PixelSet out;
    for (int y = std::max(b.y0, 0); y <= std::min(b.y1, p.height() - 1); ++y)
        for (int x = std::max(b.x0, 0); x <= std::min(b.x1, p.width() - 1); ++x)
            if (p.at(x, y) == c)
                out.insert({x, y});
    return out;
}
inline gt::PixelSet inkIn(const Pane& p, COLOR c) { return inkIn(p, c, {0, 0, p.width() - 1, p.height() - 1}); }

// The pixels the name inks on a blank picture of the pane's size.
inline gt::PixelSet inkOf(const Pane& p, const Name& n)
{
    gt::TestBitmap blank((U32)p.width(), (U32)p.height(), (COLOR)~n.colour);
    POINT at = n.anchor;
    G_STRING_vPut(blank, n.colour, &at, n.font, (const BYTE*)n.text.c_str());
    return blank.drawn();
}

inline std::string describe(const Name& n)
{
    char buf[96];
    snprintf(buf, sizeof buf, "\" at (%d,%d) in 0x%04X, %u-row font", (int)n.anchor.x, (int)n.anchor.y,
             (unsigned)n.colour, (unsigned)n.font->u32Height);
    return "\"" + n.text + buf;
}

// Whether the pane shows the name: every pixel it inks is there in its
// colour. Text, font, colour and place are checked at once.
inline ::testing::AssertionResult shows(const Pane& p, const Name& n)
{
    const gt::PixelSet ink = inkOf(p, n);
    if (ink.empty())
        return ::testing::AssertionFailure() << describe(n) << " inks nothing on the pane";
    size_t wrong = 0;
    std::string first;
    for (const gt::Pixel& px : ink) {
        const COLOR c = p.at(px.first, px.second);
        if (c == n.colour)
            continue;
        if (wrong++ == 0) {
            char buf[64];
            snprintf(buf, sizeof buf, "the first at (%d,%d) is 0x%04X", px.first, px.second, (unsigned)c);
            first = buf;
        }
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess() << describe(n) << " is shown";
    return ::testing::AssertionFailure() << describe(n) << ": " << wrong << " of its " << ink.size()
                                         << " pixels are not in its colour, " << first;
}

// Whether the pane shows the name alone on its line: shown, and the pixels
// of its colour in its font's rows from its anchor to the pane's edge are
// exactly its own (no longer text, no other name behind it).
inline ::testing::AssertionResult showsAlone(const Pane& p, const Name& n)
{
    ::testing::AssertionResult shown = shows(p, n);
    if (!shown)
        return shown;
    const gt::PixelSet own = inkOf(p, n);
    size_t extra = 0;
    for (const gt::Pixel& px : inkIn(p, n.colour, lineOf(p, n)))
        extra += own.count(px) == 0;
    if (extra == 0)
        return ::testing::AssertionSuccess() << describe(n) << " is shown alone";
    return ::testing::AssertionFailure() << describe(n) << " is shown, with " << extra
                                         << " more pixels of its colour on its line";
}

// Every anchor at which the pane shows the text in that font and colour,
// for names whose place the test does not work out.
inline std::vector<POINT> anchorsShowing(const Pane& p, const char* text, const FONT_DEF* font, COLOR colour)
{
    const POINT origin = {0, (S32)font->u32Descender};
    std::vector<gt::Pixel> ink;
    for (const gt::Pixel& px : inkOf(p, Name{text, origin, font, colour}))
        ink.push_back({px.first - origin.x, px.second - origin.y});
    std::vector<POINT> out;
    if (ink.empty())
        return out;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            bool all = true;
            for (const gt::Pixel& d : ink) {
                const int px = x + d.first, py = y + d.second;
                if (px < 0 || py < 0 || px >= p.width() || py >= p.height() || p.at(px, py) != colour) {
                    all = false;
                    break;
                }
            }
            if (all)
                out.push_back({x, y});
        }
    return out;
}

inline void expectGolden(gt::TestBitmap& screen, const char* name)
{
    gt::expectGolden(screen, "nav/tests/golden", name);
}

} // namespace pane
