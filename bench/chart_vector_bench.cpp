// The chart engine's vector reader against a plain reference, in the same
// run: every line and area of a dense fixture map decoded at chart-view
// scales 0 to 6 and overzoom 1 to 3 (the feature walk included), beside the
// reference decoder of the test fixtures over the same element streams,
// one division per step. Both read from memory: the engine through its
// readers over the image, the reference straight from the bytes.
//
// Points per second of the engine should stay within half the reference's.
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2vect.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

namespace vc = vt::chart;

constexpr U32 kOrigin = 0;

struct Fixture {
    std::vector<U8> bytes;
    SINT chartId = -1;
};

const Fixture& fixture()
{
    static Fixture f = [] {
        Fixture x;
        vc::DenseChart d;
        d.lines = 400;
        d.areas = 200;
        x.bytes = vc::buildDenseChart(d);
        vc::installMemoryReaders();
        vc::clearImages();
        x.chartId = vc::addImage(x.bytes);
        return x;
    }();
    return f;
}

MAPCONTEXT2 mapAt(SINT s)
{
    const Fixture& f = fixture();
    MAPCONTEXT2 m{};
    m.sMapHeader.iChartDeviceId = f.chartId;
    m.sMapView.sLeftBottomInMM = {0, 0};
    m.sMapView.sRightTopInMM = {65536, 65536};
    m.sChartView.iScaling = s;
    m.sChartView.ulViewOrigX = kOrigin;
    m.sChartView.ulViewOrigY = kOrigin;
    m.sVideoSize = {1024, 768};
    return m;
}

// The engine over every line and area: the points decoded, and (when asked)
// the element streams in decoding order.
long engineDecode(MAPCONTEXT2& m, U32 firstLayer, std::vector<U32>* streams)
{
    long points = 0;
    auto run = [&] {
        m.sMapHeader.ulAddrOfTheFirstMapLayerRec = firstLayer;
        LAYERCONTEXT2 l{};
        FEATURECONTEXT2 f{};
        VECTORCONTEXT2 v{};
        MAPDATA2 buf{};
        for (SINT first = 1; ch2_GetLayer(&m, &l, first) == CH2_OK; first = 0) {
            while (ch2_GetFeature(&m, &l, &f, 0) == CH2_OK) {
                const int type = f.usRecordTypeOfFeature;
                if (type != 24 && type != 32 && type != 33)
                    continue;
                UINT32 element = 0xFFFFFFFF;
                do {
                    (void)ch2_GetVector(&m, &l, &f, &v, &buf);
                    points += buf.iCount / 2;
                    if (streams != nullptr && v.ulCurrentAddressOfSpatialData != element) {
                        element = v.ulCurrentAddressOfSpatialData;
                        streams->push_back(element);
                    }
                } while (l.usCurrentState != LAYERSTATE_ENDOF_RECORD2);
            }
        }
    };
    if (!vc::completes(run))
        abort();
    return points;
}

// The map header is the third record: its last field is the chain's start.
U32 firstLayerOf(const std::vector<U8>& b)
{
    U32 at = 0;
    for (int record = 0; record < 3; ++record) {
        const U32 head = (U32)(b.at(at) | b.at(at + 1) << 8);
        const U32 length = (U32)(b.at(at + 2) | b.at(at + 3) << 8);
        if (((head >> 6) & 3) != 1)
            abort();
        if (record == 2)
            return (U32)b.at(at + 4 + 48) | (U32)b.at(at + 4 + 49) << 8 | (U32)b.at(at + 4 + 50) << 16 |
                   (U32)b.at(at + 4 + 51) << 24;
        at += 4 + length;
    }
    return 0;
}

const std::vector<U32>& elementStreams()
{
    static std::vector<U32> s = [] {
        std::vector<U32> out;
        MAPCONTEXT2 m = mapAt(0);
        (void)engineDecode(m, firstLayerOf(fixture().bytes), &out);
        return out;
    }();
    return s;
}

void BM_EngineVectors(benchmark::State& state)
{
    const SINT s = (SINT)state.range(0);
    const U32 first = firstLayerOf(fixture().bytes);
    long points = 0;
    for (auto _ : state) {
        MAPCONTEXT2 m = mapAt(s);
        points += engineDecode(m, first, nullptr);
    }
    state.counters["points/s"] = benchmark::Counter((double)points, benchmark::Counter::kIsRate);
}

void BM_ReferenceVectors(benchmark::State& state)
{
    const int s = (int)state.range(0);
    const std::vector<U8>& bytes = fixture().bytes;
    const std::vector<U32>& streams = elementStreams();
    long points = 0;
    for (auto _ : state) {
        for (U32 at : streams) {
            const auto decoded = vc::referenceDecode(bytes, at, kOrigin, kOrigin, s);
            points += (long)decoded.size();
            benchmark::DoNotOptimize(decoded.data());
        }
    }
    state.counters["points/s"] = benchmark::Counter((double)points, benchmark::Counter::kIsRate);
}

void scales(benchmark::internal::Benchmark* b)
{
    for (int s = -3; s <= 6; ++s)
        b->Arg(s);
}

BENCHMARK(BM_EngineVectors)->Apply(scales);
BENCHMARK(BM_ReferenceVectors)->Apply(scales);

} // namespace

BENCHMARK_MAIN();
