// Small charts for the presentation tests: layers of features with chosen
// classes, attributes and shapes (and, when asked, English texts), opened
// from memory as an 800 x 600 view, plus a bitmap, a polygon fill and a
// window description to draw them with.
#pragma once

#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/engine/ch2s57cd.h"
#include "chart_sdk/engine/tests/ch2_feature_world.h"
#include "chart_sdk/graphics/fnt_fonts.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_pixel.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plt {

namespace vc = vt::chart;

// Attribute values as stored.
inline std::vector<U8> listOf(std::initializer_list<U8> v)
{
    std::vector<U8> out = {(U8)v.size()};
    out.insert(out.end(), v.begin(), v.end());
    return out;
}
inline std::vector<U8> enumOf(U8 v)
{
    return {v};
}
inline std::vector<U8> s32Of(S32 v)
{
    return {(U8)v, (U8)(v >> 8), (U8)(v >> 16), (U8)(v >> 24)};
}
inline std::vector<U8> u16Of(U16 v)
{
    return {(U8)v, (U8)(v >> 8)};
}
inline std::vector<U8> textOf(U16 id)
{
    return {(U8)id, (U8)(id >> 8)};
}

struct Attr {
    int code;
    std::vector<U8> value;
};
struct Feature {
    U8 cls = 0;
    std::vector<Attr> attrs;
    std::vector<vc::StoredPoint> pts = {{1100, 1100}, {1300, 1100}, {1300, 1300}, {1100, 1300}, {1100, 1100}};
    U8 zoom = 0x0F; // lowest zoom level in the high nibble, highest in the low one
    bool group = false; // point layers: more members of its group follow
};
struct Layer {
    U8 code = 0;
    std::vector<Feature> features;
    U16 unit = 0; // 0 metres, 1 feet, 2 fathoms
    S32 lower = 0, upper = 0;
    U32 category = 0; // point layers: the category of annotation
};
struct Text {
    U16 id;
    std::string text;
};

// Layers in order; area layers' features as type 24, point layers' as type
// 40 at their first point (stored units, as Mercator metres), the others as
// type 32.
inline std::vector<U8> buildChart(const std::vector<Layer>& layers, const std::vector<Text>& texts = {})
{
    vc::Builder b;
    b.fileHead();
    const U32 directory = b.mapDirectory({0});
    vc::MapHeader h;
    h.right = 65536;
    h.top = 65536;
    h.resolutionX = 65536;
    h.resolutionY = 65536;
    const U32 header = b.mapHeader(h);
    b.putU32(b.dataAddress(directory), header);
    U32 languages = 0;
    if (!texts.empty())
        languages = b.record(5, vc::Fields().u8('e').u8('n').u8(0).u32(0).bytes());
    b.link(vc::kEndOfChain);
    if (!texts.empty()) {
        vc::Fields t;
        U16 lo = 0xFFFF, hi = 0;
        for (const Text& x : texts) {
            lo = std::min(lo, x.id);
            hi = std::max(hi, x.id);
        }
        t.u16(lo).u16(hi);
        for (const Text& x : texts) {
            t.u16(x.id).u16((U16)x.text.size());
            t.raw(std::vector<U8>(x.text.begin(), x.text.end()));
        }
        const U32 first = b.record(48, t.bytes());
        b.link(vc::kEndOfChain);
        b.putU32(b.dataAddress(languages) + 3, first);
    }
    std::vector<std::vector<vc::StoredPoint>> shapes;
    for (const Layer& l : layers)
        for (const Feature& f : l.features)
            if ((l.code & 3) != 0)
                shapes.push_back(f.pts);
    const std::vector<U32> streams = shapes.empty() ? std::vector<U32>{} : b.pointStreams(shapes);
    size_t next = 0;
    std::vector<vc::LayerHeader> headers;
    for (const Layer& l : layers) {
        vc::LayerHeader lh;
        lh.code = l.code;
        lh.unit = l.unit;
        lh.lower = l.lower;
        lh.upper = l.upper;
        lh.spatial = l.category;
        lh.firstFeature = b.size();
        std::map<U8, vc::AttributeMask> masks;
        for (const Feature& f : l.features) {
            std::vector<std::pair<int, const Attr*>> byPosition;
            vc::AttributeMask& m = masks[f.cls];
            m.objectClass = f.cls;
            for (const Attr& a : f.attrs) {
                const int p = ch2_PositionOfAttributeInList(f.cls, a.code);
                EXPECT_GE(p, 0) << "attribute " << a.code << " not in the list of class " << (int)f.cls;
                if (p < 0)
                    continue;
                if (p < 32)
                    m.mask1 |= 1u << (31 - p);
                else
                    m.mask2 |= 1u << (63 - p);
                byPosition.push_back({p, &a});
            }
            std::sort(byPosition.begin(), byPosition.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
            std::vector<U8> block;
            for (const auto& [p, a] : byPosition)
                block.insert(block.end(), a->value.begin(), a->value.end());
            if ((l.code & 3) == 0) {
                vc::RecordOptions o;
                o.group = f.group;
                b.record(vc::kPointType,
                         vc::pointData(f.cls, f.zoom, block, std::nullopt, f.pts.front().x, f.pts.front().y, 1), o);
                continue;
            }
            vc::Box16 box = {0xFFFF, 0xFFFF, 0, 0};
            for (const vc::StoredPoint& p : f.pts) {
                box.left = std::min(box.left, p.x);
                box.bottom = std::min(box.bottom, p.y);
                box.right = std::max(box.right, p.x);
                box.top = std::max(box.top, p.y);
            }
            vc::Geometry g;
            g.outline = {vc::elementWord(streams[next++])};
            const bool area = (l.code & 3) == 2;
            b.record(area ? vc::kAreaType : vc::kLineType, vc::shapeData(area, box, f.cls, f.zoom, block, g, 1));
        }
        b.record(vc::kEndOfLayerType, {});
        for (const auto& [cls, m] : masks)
            lh.masks.push_back(m);
        headers.push_back(lh);
    }
    const U32 chain = b.size();
    for (const vc::LayerHeader& lh : headers)
        b.layer(lh);
    b.link(vc::kEndOfChain);
    b.putU32(b.dataAddress(header) + vc::kMapHeaderBytes - 4, chain);
    return b.bytes();
}

// The map header is the third record: its last field is the chain's start.
inline U32 firstLayerOf(const std::vector<U8>& bytes)
{
    U32 at = 0;
    for (int record = 0; record < 2; ++record)
        at += 4 + (U32)(bytes.at(at + 2) | bytes.at(at + 3) << 8);
    const U32 last = at + 4 + vc::kMapHeaderBytes - 4;
    return (U32)bytes.at(last) | (U32)bytes.at(last + 1) << 8 | (U32)bytes.at(last + 2) << 16 |
           (U32)bytes.at(last + 3) << 24;
}

// The chart as the only image in memory, viewed at chart scale s from the
// stored origin (x, y).
inline MAPCONTEXT2 openChart(const std::vector<U8>& bytes, SINT s = 0, U32 x = 1000, U32 y = 1000)
{
    vc::installMemoryReaders();
    vc::clearImages();
    const SINT id = vc::addImage(bytes);
    MAPCONTEXT2 m = vc::featureMap(id, s, x, y);
    m.sMapHeader.ulAddrOfTheFirstMapLayerRec = firstLayerOf(bytes);
    EXPECT_EQ(ch2_SetAllLayersOn(&m), CH2_OK);
    return m;
}

// The texts of the chart in memory, English selected.
inline std::unique_ptr<RESOURCECONTEXT2> loadTexts(const MAPCONTEXT2& m)
{
    auto rc = std::make_unique<RESOURCECONTEXT2>();
    rc->iChartDeviceId = m.sMapHeader.iChartDeviceId;
    SINT n = 0;
    EXPECT_EQ(ch2_LoadLanguageDirectory(rc->iChartDeviceId, rc.get(), &n), CH2_OK);
    EXPECT_EQ(ch2_LoadTextResourceTable(rc.get()), CH2_OK);
    return rc;
}

// The layer of 1-based position `layer` and its `feature`-th feature
// (0-based), read without filters.
struct Read {
    LAYERCONTEXT2 layer{};
    FEATURECONTEXT2 feature{};
};
inline std::unique_ptr<Read> readFeature(MAPCONTEXT2& m, int layer, int feature = 0)
{
    auto r = std::make_unique<Read>();
    bool ok = false;
    auto run = [&] {
        for (int i = 1; i <= layer; ++i)
            if (ch2_GetLayer(&m, &r->layer, i == 1 ? 1 : 0) != CH2_OK)
                return;
        for (int i = 0; i <= feature; ++i)
            if (ch2_GetFeature(&m, &r->layer, &r->feature, 0) != CH2_OK)
                return;
        ok = true;
    };
    EXPECT_TRUE(vc::completes(run));
    EXPECT_TRUE(ok) << "no feature " << feature << " in layer " << layer;
    return r;
}

// The chart palette of the tests: 48 entries, the first 16 chart colours.
inline const U16* palette()
{
    static const U16 p[48] = {
        0x0000, 0xFFFF, 0x8E6C, 0xF6B2, 0xFC60, 0x07E0, 0x6D9F, 0xA514, 0x8410, 0xF81F, 0x841F, 0xC618,
        0x04DF, 0xB81F, 0xAEDF, 0xFFFF,
    };
    return p;
}

// Fonts 0-2, the symbols and patterns and the palette: again for every
// screen, as other tests of the program put their own in the same slots.
inline void installGraphics()
{
    static FONT fonts[3];
    static bool made = [] {
        fnt_INIT_Orvane06x09(&fonts[0]);
        fnt_INIT_Orvane06x11(&fonts[1]);
        fnt_INIT_Orvane09x15(&fonts[2]);
        return true;
    }();
    (void)made;
    for (int i = 0; i < 3; ++i)
        gr_AddFont(&fonts[i], i);
    EXPECT_EQ(plt_InstallPatternsAndBitmaps(), PL_OK);
    gr_SetColorPalette(palette());
}

// An 800 x 600 bitmap with its context, polygon fill, rotation and window
// description; the view point (400, 300) shows at the bitmap's centre.
struct Screen {
    static constexpr int W = 800, H = 600;
    explicit Screen(DOUBLE degrees = 0.0, U16 background = 0xFFFF)
        : words((size_t)(W / 2) * H, background * 0x10001u), mask((size_t)((W + 31) / 32) * H),
          pf(std::make_unique<GL_POLYFILL>())
    {
        installGraphics();
        gr_InitGC(&gc, PIXELDIM{W, H}, reinterpret_cast<VSCREENPTR>(words.data()));
        pf->inversefillmask = nullptr;
        gr_PolyFillInit(pf.get(), PIXELDIM{W, H}, reinterpret_cast<VSCREENPTR>(mask.data()));
        gr_ResetRotationContext(&rot);
        gr_SetRotationAngle(&rot, degrees);
        pltr_InitWL(&window, &gc, &rot, &centreRel, &centrePixel);
        settings.DepthUnit = PL_METERS;
        settings.ucDepthContour = 255;
        settings.ucSafetyContour = 0;
        settings.pRotateInfo = &rot;
        settings.pPolyFillDescr = pf.get();
        settings.LightSectorsOn = PL_TOGGLE_ON;
        settings.PresentationType = PL_TOGGLE_INT;
        settings.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
        settings.DispMode = PL_DISPMODE_DAY;
        settings.ChartDetail = PL_DETAILED;
    }
    U16 at(int x, int row) const { return (U16)gf_GetPixel(&gc, x, row); }
    // Pixels of one colour.
    size_t count(U16 colour) const { return (size_t)std::count(pixels(), pixels() + W * H, colour); }
    const U16* pixels() const { return reinterpret_cast<const U16*>(words.data()); }

    std::vector<U32> words;
    std::vector<U32> mask;
    std::unique_ptr<GL_POLYFILL> pf;
    GR_CONTEXT gc{};
    GP_ROTCONTEXT rot{};
    POINT centreRel = {400, 300};
    POINT centrePixel = {400, 300};
    PLTK_WINDOWINFO window{};
    PLT_CONSTDBASE settings{};
};

// Every layer of the map through the layer loop: the last result.
inline ERRORCODE drawMap(Screen& s, MAPCONTEXT2& m, PL_DRAW_FLAGS* flags = nullptr, RESOURCECONTEXT2* rc = nullptr)
{
    PL_DRAW_FLAGS own{};
    PL_DRAW_FLAGS* f = flags != nullptr ? flags : &own;
    ERRORCODE e = PL_OK;
    auto run = [&] {
        for (SINT first = 1;; first = 0) {
            e = pltr_DrawLayer(&s.window, &m, rc, &s.settings, first, f);
            if (e != PL_OK)
                return;
        }
    };
    EXPECT_TRUE(vc::completes(run));
    return e;
}

} // namespace plt
