// The port services of the card "make run" lays, in the whole unit: the
// harbour chart's port-services file (HARBOUR.BP2 beside HARBOUR.NV2) holds
// a port and a tide station. At chart scale 18 the tide station's symbol is
// drawn at the station's place, found on the page by its pixels and placed
// from the boat's symbol by the position and the scale bar the page shows.
// With the file damaged, the chart set-up logs that it left the port
// services out, the harbour is still drawn at chart scale 18 without the
// symbol and the unit goes on; the card's files stay as they were.
#include "app/tests/chart_view_driving.h"

#include "chart/t_chart_settings.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/gr_pixel.h"
#include "graphics/g_png.h"
#include "nav/core/g_nav_chart_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>


namespace {

using namespace cvd;

// The tide station of the run card's port-services file, Mercator metres
// ("--site 5,X,Y" of writeRunCard).
constexpr POINT TIDE_STATION_AT = {-115720, 6532384};

// The tide station's symbol as the chart prints it: the colour of each of
// its pixels on the page, row by row from the top, with the pixels it
// leaves as they were out.
struct SymbolPixel {
    int x, y;
    U8 rgb[3];
};
struct Symbol {
    int width = 0, height = 0;
    std::vector<SymbolPixel> pixels;
};

Symbol tideSymbol()
{
    // Printed as the chart prints it, with a palette that gives each pixel
    // its own index; the unit's day palette colours the indices.
    constexpr int SIDE = 48;
    std::vector<U32> words((size_t)SIDE * SIDE / 2, 0xFFFFFFFFu);
    U16 indices[16];
    for (U16 k = 0; k < 16; ++k)
        indices[k] = k;
    const U16* const saved = gl_pucPalette;
    G_NAV_vRegisterChartResources();
    gr_SetColorPalette(indices);
    GR_CONTEXT gc{};
    gr_InitGC(&gc, PIXELDIM{SIDE, SIDE}, (VSCREENPTR)words.data());
    gr_SetBitmapZoom(&gc, 1, 1);
    gr_SetBitmapDirection(&gc, 0);
    gr_SetTranspAttr(&gc, 1, 0);
    gr_SetAbsPenPos(&gc, 10, 10);
    gr_PrintBitmapWithType(&gc, NAV_BITMAP_TIDE, 0);
    gl_pucPalette = saved;
    const U16* day = T_CHART_pu16CartographyPalette(1);
    int left = SIDE, top = SIDE, right = -1, bottom = -1;
    for (int r = 0; r < SIDE; ++r)
        for (int x = 0; x < SIDE; ++x)
            if (gf_GetPixel(&gc, x, r) != 0xFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, r);
                bottom = std::max(bottom, r);
            }
    Symbol s;
    if (right < 0)
        return s;
    s.width = right - left + 1;
    s.height = bottom - top + 1;
    for (int r = top; r <= bottom; ++r)
        for (int x = left; x <= right; ++x) {
            const SINT v = gf_GetPixel(&gc, x, r);
            if (v == 0xFFFF)
                continue;
            SymbolPixel p{x - left, r - top, {}};
            G_PNG_vToRgb888(day[v & 0xF], p.rgb);
            s.pixels.push_back(p);
        }
    return s;
}

// Where the page shows the symbol best: the middle of its box and, of each
// of its colours, the share of its pixels the page shows in that colour
// there, the smallest (the land shares the fill's colour, not its outline).
struct Found {
    int x = 0, y = 0;
    double share = 0.0;
};

Found findSymbol(const gt::Rgb& shot, const Symbol& sym)
{
    Found best;
    if (sym.pixels.empty() || shot.width < (U32)sym.width || shot.height < 105 + (U32)sym.height)
        return best;
    std::vector<std::array<U8, 3>> colours;
    std::vector<size_t> colourOf, pixelsOf;
    for (const SymbolPixel& p : sym.pixels) {
        const std::array<U8, 3> c{p.rgb[0], p.rgb[1], p.rgb[2]};
        const size_t i = (size_t)(std::find(colours.begin(), colours.end(), c) - colours.begin());
        if (i == colours.size()) {
            colours.push_back(c);
            pixelsOf.push_back(0);
        }
        colourOf.push_back(i);
        ++pixelsOf[i];
    }
    std::vector<size_t> hits(colours.size());
    for (int y = 0; y + sym.height <= (int)shot.height - 105; ++y)
        for (int x = 0; x + sym.width <= (int)shot.width; ++x) {
            std::fill(hits.begin(), hits.end(), 0);
            for (size_t i = 0; i < sym.pixels.size(); ++i) {
                const SymbolPixel& p = sym.pixels[i];
                hits[colourOf[i]] += same(px(shot, (U32)(x + p.x), (U32)(y + p.y)), p.rgb[0], p.rgb[1], p.rgb[2]);
            }
            double share = 1.0;
            for (size_t c = 0; c < colours.size(); ++c)
                share = std::min(share, (double)hits[c] / (double)pixelsOf[c]);
            if (share > best.share)
                best = {x + sym.width / 2, y + sym.height / 2, share};
        }
    return best;
}

// The boat's position as the instrument bar shows it, latitude over
// longitude ("N 50°40.857'").
std::optional<POSITION> boatReadout(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return std::nullopt;
    static const std::regex re("([NSEW])([0-9]{2,3})([0-9]{2}\\.[0-9]{3})");
    auto degrees = [&](U32 top) -> std::optional<double> {
        const std::string s =
            vt::readText(shot, vt::Box{160, top, 160, 35}, {std_11x14_font_def_ptr.load()}, "0123456789.NSEW");
        std::smatch m;
        if (!std::regex_search(s, m, re))
            return std::nullopt;
        const double d = std::stod(m[2]) + std::stod(m[3]) / 60.0;
        return m[1] == "S" || m[1] == "W" ? -d : d;
    };
    const auto lat = degrees(520), lon = degrees(550);
    if (!lat || !lon)
        return std::nullopt;
    return POSITION{*lat, *lon};
}

// Pixels per Mercator metre at the boat, from the scale bar at the pane's
// left edge: its dark upright is two pixels shorter than the bar, and the
// bar is as long as its label's distance on the ground.
std::optional<double> pixelsPerMetre(const gt::Rgb& shot, const POSITION& at)
{
    const std::string label = scaleLabel(shot);
    double metres = 0.0;
    char unit[8] = {};
    if (sscanf(label.c_str(), "%lf%7s", &metres, unit) != 2)
        return std::nullopt;
    if (strcmp(unit, "km") == 0)
        metres *= 1000.0;
    else if (strcmp(unit, "m") != 0)
        return std::nullopt;
    int longest = 0;
    for (U32 x = 0; x < 12; ++x)
        for (U32 y = 150, run = 0; y < shot.height - 105; ++y) {
            const U8* p = px(shot, x, y);
            run = p[0] + p[1] + p[2] < 200 ? run + 1 : 0;
            longest = std::max(longest, (int)run);
        }
    // The ground's metres north of the boat in Mercator metres.
    const double minutes = metres / 1852.0;
    const POSITION south{at.lat - minutes / 120.0, at.lon}, north{at.lat + minutes / 120.0, at.lon};
    POINT a{}, b{};
    nv_DegrToMeter(&south, &a);
    nv_DegrToMeter(&north, &b);
    if (longest < 10 || b.y <= a.y)
        return std::nullopt;
    return (longest + 2) / (double)(b.y - a.y);
}

// Where the page should show the tide station: from the boat's symbol, by
// the station's distance from the boat's position, north up.
bool stationOnPage(const gt::Rgb& shot, double* pX, double* pY, std::string* pWhy)
{
    U32 bx = 0, by = 0;
    const std::optional<POSITION> at = boatReadout(shot);
    if (!boatAt(shot, &bx, &by) || !at) {
        *pWhy = "no boat or no position";
        return false;
    }
    const std::optional<double> k = pixelsPerMetre(shot, *at);
    POINT boat{};
    nv_DegrToMeter(&*at, &boat);
    if (!k) {
        *pWhy = "no scale bar (label " + scaleLabel(shot) + ")";
        return false;
    }
    const double x = bx + (TIDE_STATION_AT.x - boat.x) * *k, y = by - (TIDE_STATION_AT.y - boat.y) * *k;
    *pWhy = "boat at " + std::to_string(bx) + "," + std::to_string(by) + ", the station expected at " +
            std::to_string(x) + "," + std::to_string(y);
    *pX = x;
    *pY = y;
    return true;
}

// A symbol is shown where most of its pixels are: the boat's symbol, its
// heading line and the range rings may hide some of them.
constexpr double SHOWN = 0.6;

class PortServicesUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    std::string bp2() const { return root_.path() + "/cards/charts/ORVANE/CHARTS/HARBOUR.BP2"; }

    // The unit on the run card, in the simulator, the chart alone on the
    // page with the harbour drawn, at chart scale 18.
    void startAtScale18()
    {
        ASSERT_TRUE(pc_.ok());
        ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        gt::Rgb shot;
        ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = snapshot(root_)); }, seconds(60), milliseconds(300)))
            << keepShot(root_, "harbour") << " " << harbourSummary(shot);
        uint32_t scale = 0;
        ASSERT_TRUE(pc_.connect()) << unit_->out();
        ASSERT_TRUE(pc_.key("SNCS", scale)) << pc_.last();
        ASSERT_TRUE(pc_.quit()) << pc_.last();
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        for (int s = (int)scale; s != 18; s += s > 18 ? -1 : 1) {
            const std::string before = scaleLabel(snapshot(root_));
            tap(keypad_, s > 18 ? DKEY_ZOOM_IN : DKEY_ZOOM_OUT);
            ASSERT_TRUE(waitFor(
                [&] {
                    const std::string now = scaleLabel(snapshot(root_));
                    return !now.empty() && now != before;
                },
                seconds(20)))
                << "the scale stayed at " << before;
        }
        ASSERT_TRUE(pc_.connect()) << unit_->out();
        ASSERT_TRUE(pc_.key("SNCS", scale)) << pc_.last();
        ASSERT_TRUE(pc_.quit()) << pc_.last();
        ASSERT_EQ(scale, 18u);
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = snapshot(root_)); }, seconds(60), milliseconds(300)))
            << keepShot(root_, "harbour18") << " " << harbourSummary(shot);
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    nmeaw::ServiceTool pc_{root_.at("/dev/ttyO3")};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(PortServicesUnit, TheTideStationIsDrawnAtItsPlaceAtScale18)
{
    ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
    const Symbol sym = tideSymbol();
    ASSERT_GT(sym.pixels.size(), 100u);
    ASSERT_NO_FATAL_FAILURE(startAtScale18());
    // The symbols come a moment after the chart's picture.
    gt::Rgb shot;
    Found found;
    std::string why;
    const bool shown = waitFor(
        [&] {
            shot = snapshot(root_);
            double x = 0.0, y = 0.0;
            if (!stationOnPage(shot, &x, &y, &why))
                return false;
            found = findSymbol(shot, sym);
            return found.share >= SHOWN && std::fabs(found.x - x) <= 3.0 && std::fabs(found.y - y) <= 3.0;
        },
        seconds(60), milliseconds(300));
    EXPECT_TRUE(shown) << why << "; the symbol's best match at " << found.x << "," << found.y << ", "
                       << found.share << " of its pixels " << keepShot(root_, "tide18");
    EXPECT_TRUE(unit_->running());
}

TEST_F(PortServicesUnit, ADamagedFileIsLeftOutAndTheUnitGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(writeRunCard(root_));
    // The file cut in the middle of its sections.
    const std::string whole = vt::readFile(bp2());
    ASSERT_GT(whole.size(), 100u);
    const std::string cut = whole.substr(0, whole.size() / 2);
    vt::writeFile(bp2(), cut);
    const std::string chart = vt::readFile(root_.path() + "/cards/charts/ORVANE/CHARTS/HARBOUR.NV2");

    ASSERT_NO_FATAL_FAILURE(startAtScale18());
    EXPECT_TRUE(waitFor([&] { return unit_->out().find("HARBOUR.BP2: port services left out") != std::string::npos; },
                        seconds(10)))
        << unit_->out();
    // The harbour is drawn, page after page, without the tide station. At
    // this scale the harbour is small beside the boat's symbol, its heading
    // line and the range rings, which hide more or less of it as the boat
    // turns: each page is waited for.
    const Symbol sym = tideSymbol();
    for (int i = 0; i < 5; ++i) {
        gt::Rgb shot;
        EXPECT_TRUE(waitFor([&] { return harbourUnderBoat(shot = snapshot(root_)); }, seconds(20), milliseconds(300)))
            << harbourSummary(shot) << " " << keepShot(root_, "damaged");
        const Found found = findSymbol(shot, sym);
        EXPECT_LT(found.share, SHOWN) << "a tide station at " << found.x << "," << found.y << " "
                                      << keepShot(root_, "damaged");
        std::this_thread::sleep_for(milliseconds(400));
    }
    EXPECT_TRUE(unit_->running());
    EXPECT_EQ(vt::readFile(bp2()), cut) << "the card's file as it was";
    EXPECT_EQ(vt::readFile(root_.path() + "/cards/charts/ORVANE/CHARTS/HARBOUR.NV2"), chart);
}

} // namespace
