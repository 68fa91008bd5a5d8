// The pages' pictures (see art.h). Each is described by a function of the
// pixel (x from the left, y from the bottom row) and stored in the form its
// drawing routine reads: run-length data for the pictures placed whole or
// cut, plain data (which the run-length reader reads alike, as no literal
// looks like a run) for those that are turned.
#include "gauges/art.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <functional>
#include <mutex>
#include <vector>

IMAGE CZarnel_G_background, CZarnel_G_databox, CZarnel_eng_background;
IMAGE32 CZarnel_gauge_background, CZarnel_gauge_compass_background, CZarnel_sgaugefill, CZarnel_G_barfill, CZarnel_compassCOG, CZarnel_compassHDG,
    CZarnel_sgauge_Major_tick, CZarnel_sgauge_Minor_tick, ZZ_CZarnel_gauge_merge, ZZ_CZarnel_D_unitsspacer,
    CZarnel_eng_Lbgfill, CZarnel_eng_Rbgfill, CZarnel_ENGgaugefill, CZarnel_eng_portfill, CZarnel_eng_port_Pointer,
    CZarnel_eng_starfill, CZarnel_eng_star_Pointer, CZarnel_eng_cel, ZZ_CZarnel_2eng_merge, CZarnel_D_background,
    CZarnel_eng_1engfill, CZarnel_1eng_Pointer, ZZ_CZarnel_1eng_merge;

namespace {

struct Px {
    U8 r, g, b, a;
};
constexpr Px CLEAR = {0, 0, 0, 0};
typedef std::function<Px(int x, int y)> Painter;

// The pictures' bytes live as long as the process: a page may still be
// drawn from them while the process ends (power held), after static
// destructors have begun to run.
std::vector<std::vector<U8>>& store()
{
    static auto* s = new std::vector<std::vector<U8>>;
    return *s;
}

// Plain RGBA groups, bottom row first. A clear pixel is all zeros, so no
// literal reads as a run.
void vPlain(IMAGE32* p, int w, int h, const Painter& f)
{
    std::vector<U8> d;
    d.reserve((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Px c = f(x, y);
            if (c.a == 0)
                c = CLEAR;
            d.insert(d.end(), {c.r, c.g, c.b, c.a});
        }
    store().push_back(std::move(d));
    *p = {store().back().data(), nullptr, w, h, 5};
}

// Run-length groups: a row's first pixel is a literal, equal neighbours
// after a literal become one run.
void vRle(IMAGE32* p, int w, int h, const Painter& f)
{
    std::vector<U8> d;
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            Px c = f(x, y);
            if (c.a == 0)
                c = CLEAR;
            d.insert(d.end(), {c.r, c.g, c.b, c.a});
            int n = 0;
            while (x + 1 + n < w && n < 65535) {
                Px e = f(x + 1 + n, y);
                if (e.a == 0)
                    e = CLEAR;
                if (e.r != c.r || e.g != c.g || e.b != c.b || e.a != c.a)
                    break;
                ++n;
            }
            if (n > 0)
                d.insert(d.end(), {90, (U8)(n & 0xFF), (U8)(n >> 8), 0});
            x += 1 + n;
        }
    }
    store().push_back(std::move(d));
    *p = {store().back().data(), nullptr, w, h, 5};
}

// 16-bit run-length data; white is kept one step below the run mark.
void vRle16(IMAGE* p, int w, int h, const Painter& f)
{
    auto col = [&](int x, int y) {
        const Px c = f(x, y);
        U16 v = (U16)((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
        return v == 0xFFFF ? (U16)0xFFDF : v;
    };
    std::vector<U16> d;
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            const U16 c = col(x, y);
            d.push_back(c);
            int n = 0;
            while (x + 1 + n < w && n < 65534 && col(x + 1 + n, y) == c)
                ++n;
            if (n > 0) {
                d.push_back(0xFFFF);
                d.push_back((U16)n);
            }
            x += 1 + n;
        }
    }
    std::vector<U8> bytes(d.size() * 2);
    memcpy(bytes.data(), d.data(), bytes.size());
    store().push_back(std::move(bytes));
    *p = {store().back().data(), nullptr, w, h, 5};
}

double dist(int x, int y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// A dial face: white disc, grey rim.
Px face(int x, int y, double cx, double cy, double r, Px under)
{
    const double d = dist(x, y, cx, cy);
    if (d <= r - 4)
        return {250, 250, 250, 255};
    if (d <= r)
        return {90, 96, 110, 255};
    return under;
}

// A ring between two radii, shaded from inner to outer.
Painter ring(double cx, double cy, double r0, double r1, Px c)
{
    return [=](int x, int y) {
        const double d = dist(x, y, cx, cy);
        if (d < r0 || d > r1)
            return CLEAR;
        const double t = (d - r0) / (r1 - r0);
        return Px{(U8)(c.r * (0.75 + 0.25 * t)), (U8)(c.g * (0.75 + 0.25 * t)), (U8)(c.b * (0.75 + 0.25 * t)), 255};
    };
}

// The angle of a point about a dial's centre as the dials count it: 0 to
// the left, 90 straight up, 180 to the right; below the left end it goes
// negative, below the right end on past 180.
double dDialAngle(double dx, double dy)
{
    const double a = std::atan2(dy, -dx) * 180.0 / M_PI;
    return a < -90.0 ? a + 360.0 : a;
}

// A ring that covers only its dial's sweep, from angle a0 to a1: a fill
// drawn from below the scale's start shows from the start on.
Painter arc(double cx, double cy, double r0, double r1, double a0, double a1, Px c)
{
    const Painter band = ring(cx, cy, r0, r1, c);
    return [=](int x, int y) {
        const double a = dDialAngle(x - cx, y - cy);
        return a >= a0 && a <= a1 ? band(x, y) : CLEAR;
    };
}

// A needle from the rotation point up: clear below from and above to,
// pointed at the tip.
Painter needle(int w, int h, int from, Px c, int to = 0)
{
    const int tip = to > from && to < h ? to : h;
    return [=](int x, int y) {
        if (y < from || y >= tip)
            return CLEAR;
        const double half = (w / 2.0) * (1.0 - 0.7 * (y - from) / std::max(1, tip - from));
        return std::fabs(x + 0.5 - w / 2.0) <= half + 0.01 ? c : CLEAR;
    };
}

// An overlay: a dark frame round the screen and caps on the given centres.
Painter frame(std::vector<std::pair<int, int>> caps)
{
    return [=](int x, int y) {
        if (x < 3 || x >= 797 || y < 3 || y >= 597)
            return Px{40, 44, 56, 255};
        for (auto [cx, cy] : caps)
            if (dist(x, y, cx, cy) <= 9)
                return Px{40, 44, 56, 255};
        return CLEAR;
    };
}

constexpr Px PAGE = {206, 214, 224, 255};
constexpr Px TROUGH = {150, 158, 172, 255};
constexpr Px LINE = {90, 96, 110, 255};

// The engine pages' tachometer centre (rows from the bottom), the sweep of
// its scale, and the fuel bars: their boxes' lower-left corners, height,
// and the radii of their bands about the tachometer's centre (the needles
// reach 326).
constexpr double TACH_X = 400, TACH_Y = 280, TACH_FROM = 16, TACH_TO = 164;
constexpr int LEFT_BAR_X = 4, RIGHT_BAR_X = 590, BAR_Y = 305, BAR_H = 236;
constexpr double BAR_R0 = 376, BAR_R1 = 398;

void vMake()
{
    // Gauge view: page, three panels of two dials, the data-box strip.
    vRle16(&CZarnel_G_background, 800, 600, [](int x, int y) {
        if ((x < 80 || x >= 720) && y >= 152 && y < 532)
            return TROUGH;
        return PAGE;
    });
    // The upper panels' dials end 20 degrees below the level; the lowest
    // panel holds the two compasses, whole circles.
    auto panel = [](bool bWhole) {
        return [bWhole](int x, int y) {
            if (!bWhole && y < 128 - 46)
                return CLEAR;
            const Px a = face(x, y, 132, 128, 126, CLEAR);
            return a.a != 0 ? a : face(x, y, 432, 128, 126, CLEAR);
        };
    };
    vRle(&CZarnel_gauge_background, 563, 257, panel(false));
    vRle(&CZarnel_gauge_compass_background, 563, 257, panel(true));
    vRle16(&CZarnel_G_databox, 800, 105, [](int x, int y) {
        if (y >= 102 || x % 160 == 0 || x % 160 == 159)
            return LINE;
        return Px{236, 240, 245, 255};
    });
    vRle(&CZarnel_sgaugefill, 257, 204, arc(128, 76, 104, 124, -20, 200, {40, 150, 220, 255}));
    vRle(&CZarnel_G_barfill, 80, 380, [](int x, int /*y*/) {
        return x >= 6 && x < 74 ? Px{40, 180, 90, 255} : CLEAR;
    });
    vRle(&CZarnel_compassCOG, 8, 144, needle(8, 144, 60, {210, 40, 40, 255}));
    vRle(&CZarnel_compassHDG, 8, 144, needle(8, 144, 60, {40, 70, 200, 255}));
    vPlain(&CZarnel_sgauge_Major_tick, 10, 10, [](int x, int /*y*/) {
        return x >= 3 && x < 7 ? Px{20, 20, 24, 255} : CLEAR;
    });
    vPlain(&CZarnel_sgauge_Minor_tick, 5, 5, [](int x, int /*y*/) {
        return x >= 1 && x < 4 ? Px{70, 70, 80, 255} : CLEAR;
    });
    vRle(&ZZ_CZarnel_gauge_merge, 800, 600, frame({}));
    vRle(&ZZ_CZarnel_D_unitsspacer, 2, 50, [](int, int) { return LINE; });

    // Engine views. The tachometers turn about (400, 280): the port arc
    // (and the one-engine page's, three pixels off) runs in a trough round
    // the outside, the starboard arc inside it, and between the two the
    // scale's numbers stand on the page. The fuel bars are bands round the
    // same centre beyond the reach of the needles, just outside their
    // scales' labels, so that no needle ever crosses a bar.
    vRle16(&CZarnel_eng_background, 800, 600, [](int x, int y) {
        for (const auto& [cx, cy, r] : {std::tuple{130.0, 51.0, 126.0}, std::tuple{670.0, 51.0, 126.0},
                                        std::tuple{400.0, 122.0, 150.0}}) {
            const Px a = face(x, y, cx, cy, r, CLEAR);
            if (a.a != 0)
                return a;
        }
        const double d = dist(x, y, TACH_X, TACH_Y);
        const double a = dDialAngle(x - TACH_X, y - TACH_Y);
        if (d >= 266 && d <= 320 && a >= 12 && a <= 168)
            return TROUGH;
        if (y >= BAR_Y && y < BAR_Y + BAR_H && d >= BAR_R0 && d <= BAR_R1)
            return TROUGH;
        return PAGE;
    });
    static constexpr Px BAR_GREEN = {40, 180, 90, 255};
    vRle(&CZarnel_eng_Lbgfill, 210, BAR_H, [](int x, int y) {
        const double d = dist(LEFT_BAR_X + x, BAR_Y + y, TACH_X, TACH_Y);
        return d >= BAR_R0 && d <= BAR_R1 ? BAR_GREEN : CLEAR;
    });
    vRle(&CZarnel_eng_Rbgfill, 210, BAR_H, [](int x, int y) {
        const double d = dist(RIGHT_BAR_X + x, BAR_Y + y, TACH_X, TACH_Y);
        return d >= BAR_R0 && d <= BAR_R1 ? BAR_GREEN : CLEAR;
    });
    vRle(&CZarnel_ENGgaugefill, 257, 182, arc(128, 54, 104, 124, -15.5, 195.5, {40, 150, 220, 255}));
    vRle(&CZarnel_eng_portfill, 636, 319, arc(318, 1, 280, 316, TACH_FROM, TACH_TO, {230, 120, 30, 255}));
    vPlain(&CZarnel_eng_port_Pointer, 6, 326, needle(6, 326, 190, {200, 30, 30, 255}));
    vRle(&CZarnel_eng_starfill, 480, 240, arc(240, 0, 160, 204, TACH_FROM, TACH_TO, {40, 150, 220, 255}));
    vPlain(&CZarnel_eng_star_Pointer, 6, 240, needle(6, 240, 150, {30, 60, 200, 255}, 210));
    vRle(&CZarnel_eng_cel, 34, 29, [](int x, int y) {
        return dist(x, y, 16.5, 14) <= 13 ? Px{250, 170, 20, 255} : CLEAR;
    });
    vRle(&ZZ_CZarnel_2eng_merge, 800, 600, frame({}));
    vRle(&CZarnel_eng_1engfill, 624, 316, arc(312, 4, 272, 310, TACH_FROM, TACH_TO, {230, 120, 30, 255}));
    vPlain(&CZarnel_1eng_Pointer, 6, 322, needle(6, 322, 190, {200, 30, 30, 255}));
    vRle(&ZZ_CZarnel_1eng_merge, 800, 600, frame({}));

    // Data view: two rows of three boxes over two rows of five.
    vRle(&CZarnel_D_background, 800, 600, [](int x, int y) {
        const int top = 599 - y;
        if (x < 3 || x >= 797 || top < 3 || top >= 597 || top == 196 || top == 392 || top == 496)
            return LINE;
        if (top < 392 && (x == 266 || x == 534))
            return LINE;
        if (top >= 392 && x % 160 == 0)
            return LINE;
        return Px{240, 243, 247, 255};
    });
}

} // namespace

void GAUGES_vMakeArt(void)
{
    static std::once_flag once;
    std::call_once(once, vMake);
}
