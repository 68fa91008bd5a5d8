// The contour lake: the fixture lake with its 10 feet ring and a 3 feet
// ring east of its middle, on a card whose depth layer the library reads.
// Shared by the library's contour tests and by the tests of its callers,
// which open it once per process (openContourLake).
#pragma once

#include "lake_depth_fixture.h"

#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/dorrim_to_quellmar_image.h"

#include "testing/t_lakecard.h"
#include "testing/t_root.h"

#include <array>
#include <string>
#include <unistd.h>
#include <vector>

namespace lakecard {

constexpr double kE = 400000, kN = 5000000;

// The ring of the 10 feet contour, and a 3 feet ring east of the lake's
// middle.
inline const std::vector<std::array<double, 2>> kRing10 = {
    {kE + 800, kN + 850}, {kE + 1300, kN + 800}, {kE + 1250, kN + 1250}, {kE + 850, kN + 1200}};
inline const std::vector<std::array<double, 2>> kRing3 = {
    {kE + 1620, kN + 1000}, {kE + 1780, kN + 1000}, {kE + 1780, kN + 1200}, {kE + 1620, kN + 1200}};

inline vt::lake::Card contourLake()
{
    vt::lake::Card c = fixtureLake();
    c.features[0] = CL_FEATURE_FTC; // a card for contour following
    c.depthLayer = 1;
    c.depthCodes->entries.push_back({3, 0});
    c.depthCodes->maxsym = (S16)(c.depthCodes->maxsym + 1);
    c.shapes.push_back(contour(3, kRing3));
    return c;
}

// The library on its own heap with the contour lake open, once per
// process; the instance stays open until the process ends. Null when the
// card could not be written or opened.
inline ClInstanceHandle openContourLake()
{
    static const ClInstanceHandle h = [] {
        static std::vector<U8> heap(24u << 20);
        if (ClSetHeap(heap.data(), (U32)heap.size()) != 1)
            return (ClInstanceHandle) nullptr;
        const std::string card = "/tmp/contourlake" + std::to_string(getpid()) + "/";
        std::string error;
        if (!vt::lake::writeCard(contourLake(), vt::processRoot().at(card), &error))
            return (ClInstanceHandle) nullptr;
        return ClCreateInstance(card.c_str());
    }();
    return h;
}

} // namespace lakecard
