// The harbour fixture map drawn by the layer loop into an 800 x 600 bitmap,
// north up and turned 30 degrees, and with its point layers over the areas
// and lines, against checked-in pictures.
#include "chart_sdk/presentation/tests/pl_fixture.h"

#include "graphics/tests/g_testing.h"

using namespace plt;

namespace {

void drawHarbour(Screen& s)
{
    const vc::HarbourChart hc;
    const std::vector<U8> bytes = vc::buildHarbourChart(hc);
    MAPCONTEXT2 m = openChart(bytes, 3, hc.originX, hc.originY);
    plt_SetLayerOnOff(&s.window, &m, 2, nullptr, nullptr);
    s.settings.ucSafetyContour = 10;
    s.settings.ChartDetail = PL_USER;
    PL_DRAW_FLAGS flags{};
    EXPECT_EQ(drawMap(s, m, &flags), CH2_NO_MORE_LAYERS);
    EXPECT_TRUE(flags.bDrgAreaFound);
}

void expectPicture(Screen& s, const char* name)
{
    BITMAP bmp{};
    ASSERT_NE(G_BUFFERS_pCreateBitmap(Screen::W, Screen::H, &bmp, s.words.data()), nullptr);
    gt::expectGolden(&bmp, "chart_sdk/presentation/tests/golden", name);
}

} // namespace

TEST(HarbourPicture, NorthUp)
{
    Screen s;
    drawHarbour(s);
    expectPicture(s, "harbour_north_up");
}

TEST(HarbourPicture, PointLayersOverAreasAndLines)
{
    Screen s;
    vc::HarbourChart hc;
    hc.points = true;
    const std::vector<U8> bytes = vc::buildHarbourChart(hc);
    MAPCONTEXT2 m = openChart(bytes, 3, hc.originX, hc.originY);
    m.sMapView.fRange = 0.5; // large-scale symbols
    const std::unique_ptr<RESOURCECONTEXT2> texts = loadTexts(m);
    plt_SetLayerOnOff(&s.window, &m, 2, nullptr, nullptr);
    s.settings.ucSafetyContour = 10;
    s.settings.ChartDetail = PL_USER;
    s.settings.PresentationType = PL_TOGGLE_US;
    EXPECT_EQ(drawMap(s, m, nullptr, texts.get()), CH2_NO_MORE_LAYERS);
    expectPicture(s, "harbour_points");
}

TEST(HarbourPicture, TurnedThirtyDegrees)
{
    Screen s(30.0);
    drawHarbour(s);
    expectPicture(s, "harbour_turned_30");
}
