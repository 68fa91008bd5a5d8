// A lake of depth bands and contour rings on a card of three grids, with
// tiles written by the card writer; shared by the tile and render tests.
#pragma once

#include "lake_card_fixture.h"

#include "lake_chart/depth_tiles.h"

inline vt::lake::DepthShape band(S16 a, S16 b, std::vector<std::array<double, 2>> points,
                                 std::vector<S32> grids = {})
{
    vt::lake::DepthShape s;
    s.first = a;
    s.second = b;
    s.points = std::move(points);
    s.grids = std::move(grids);
    return s;
}

inline vt::lake::DepthShape contour(S16 d, std::vector<std::array<double, 2>> points)
{
    vt::lake::DepthShape s;
    s.kind = vt::lake::DepthShape::Contour;
    s.first = d;
    s.points = std::move(points);
    return s;
}

// Depth codes 100.. : areas 0-5, 5-10, 10-15, 2-4, 3-8; contours 5, 10, 15,
// 7, 20.
inline vt::lake::DepthCodes lakeCodes()
{
    vt::lake::DepthCodes c;
    c.entries = {{0, 5}, {5, 10}, {10, 15}, {2, 4}, {3, 8}, {5, 0}, {10, 0}, {15, 0}, {7, 0}, {20, 0}};
    c.minsym = 100;
    c.maxsym = (S16)(100 + c.entries.size() - 1);
    return c;
}

// World 400000-402048 east, 5000000-5002048 north. Grid 10 (8 m/px) has no
// tiles; grid 11 (4 m/px, 2 x 2 cells of 1024 m) and grid 12 (2 m/px, 4 x 4
// cells of 512 m) hold 256 x 256 tiles of the lake.
inline vt::lake::Card fixtureLake()
{
    vt::lake::Card c;
    c.zone = 15;
    c.grids = {
        {10, 400000, 5000000, 402048, 5002048, 2048, 2048, 1, 1, 8.0, false},
        {11, 400000, 5000000, 402048, 5002048, 1024, 1024, 2, 2, 4.0, true},
        {12, 400000, 5000000, 402048, 5002048, 512, 512, 4, 4, 2.0, true},
    };
    c.depthCodes = lakeCodes();
    const double x = 400000, y = 5000000;
    c.shapes = {
        band(0, 5, {{x + 200, y + 300}, {x + 1800, y + 150}, {x + 1900, y + 1700}, {x + 900, y + 1950},
                    {x + 150, y + 1500}}),
        band(5, 10, {{x + 500, y + 600}, {x + 1500, y + 500}, {x + 1600, y + 1400}, {x + 700, y + 1600}}),
        band(10, 15, {{x + 800, y + 850}, {x + 1300, y + 800}, {x + 1250, y + 1250}, {x + 850, y + 1200}}),
        contour(5, {{x + 500, y + 600}, {x + 1500, y + 500}, {x + 1600, y + 1400}, {x + 700, y + 1600}}),
        contour(10, {{x + 800, y + 850}, {x + 1300, y + 800}, {x + 1250, y + 1250}, {x + 850, y + 1200}}),
    };
    vt::lake::DepthShape noDepth;
    noDepth.kind = vt::lake::DepthShape::NoDepth;
    noDepth.points = {{x + 1650, y + 250}, {x + 1800, y + 250}, {x + 1800, y + 400}, {x + 1650, y + 400}};
    c.shapes.push_back(noDepth);
    return c;
}
