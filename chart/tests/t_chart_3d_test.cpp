// The 3D view's camera, view stack, clip values, point projection and the
// trapezoid clip.
#include "chart/t_chart_3d.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// A view 1000 m (eye offset, scale 16) over the dataset's origin plus
// (centre), heading north.
NAV_VIEW_INFO* pSetUpView(POINT origin, POINT centre, float fHeading = 0.0f)
{
    T_CHART_3D_vResetProjection();
    tsDisplay_Init(T_CHART_3D_pDisplay(), 800, 600, nullptr, nullptr, 0);
    NAV_VIEW_INFO* v = T_CHART_3D_pBaseView();
    v->nWindowWidth = 800;
    v->nWindowHeight = 600;
    v->CenterOffset = {400, 590};
    v->nEyeOffsetMM = 1000;
    v->fHeading = fHeading;
    gr_ResetRotationContext(&v->RotContext);
    gr_SetRotationAngle(&v->RotContext, fHeading);
    v->ptDataOrigin = origin;
    v->ptOffsetCenterMM = centre;
    v->ptCenterMM = centre;
    v->bVuruzaveRender = TRUE;
    T_CHART_3D_vUpdate3DView(v);
    return v;
}

class Chart3DProjection : public ::testing::Test {
protected:
    void TearDown() override { T_CHART_3D_vResetProjection(); }
};

TEST_F(Chart3DProjection, ThreePushesAreCopiesOfTheTopAndPopsReturnTheOnesBelow)
{
    NAV_VIEW_INFO* base = pSetUpView({0, 0}, {100, 200});
    NAV_VIEW_INFO* a = T_CHART_3D_pPush3DView();
    a->nEyeOffsetMM = 2000;
    NAV_VIEW_INFO* b = T_CHART_3D_pPush3DView();
    NAV_VIEW_INFO* c = T_CHART_3D_pPush3DView();
    EXPECT_EQ(T_CHART_3D_nViewDepth(), 3);
    EXPECT_NE(a, base);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->nEyeOffsetMM, 2000);
    EXPECT_EQ(c->ptOffsetCenterMM.x, 100);
    EXPECT_EQ(T_CHART_3D_pTopView(), c);
    EXPECT_EQ(T_CHART_3D_pPop3DView(), b);
    EXPECT_EQ(T_CHART_3D_pPop3DView(), a);
    EXPECT_EQ(T_CHART_3D_pPop3DView(), base);
    EXPECT_EQ(base->nEyeOffsetMM, 1000);
    EXPECT_EQ(T_CHART_3D_nViewDepth(), 0);
    // The pipeline's stacks went back in step.
    EXPECT_EQ(T_CHART_3D_pDisplay()->MVStackPtr, 0);
    EXPECT_EQ(T_CHART_3D_pDisplay()->ProjStackPtr, 0);
}

TEST(Chart3DProjectionFatal, AFourthPushOrAPopAtDepthZeroEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* text;
        void (*fault)(void);
    };
    const Case cases[] = {
        {"3D View Stack Overflow",
         [] {
             pSetUpView({0, 0}, {0, 0});
             for (int i = 0; i < 4; ++i)
                 T_CHART_3D_pPush3DView();
         }},
        {"3D View Stack Underflow",
         [] {
             pSetUpView({0, 0}, {0, 0});
             T_CHART_3D_pPush3DView();
             T_CHART_3D_pPop3DView();
             T_CHART_3D_pPop3DView();
         }},
    };
    for (const Case& c : cases) {
        // The log line of the fatal error (the log writes to standard
        // output, sent here where the death test reads).
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                c.fault();
            },
            testing::ExitedWithCode(10), std::string(c.text) + " in t_chart_3d")
            << c.text;
    }
}

TEST_F(Chart3DProjection, ClipValuesDescribeTheGroundTrapezoidAndAreKeptWhileWidthAndEyeStay)
{
    NAV_VIEW_INFO* v = pSetUpView({1000, 1000}, {5000, 7000}, 30.0f);
    // Row 99 lies far ahead, the bottom row just behind the centre; the far
    // row is the wider one and both straddle the centre line.
    EXPECT_GT(v->nHorizonMM, 1000);
    EXPECT_LT(v->nHorizonMM, 4000);
    EXPECT_LT(v->nClipBottom, 0);
    EXPECT_GT(v->nClipBottom, -1000);
    EXPECT_LT(v->nClipLeftHorizon, 0);
    EXPECT_NEAR(v->nClipLeftHorizon, -v->nClipRightHorizon, 8); // columns 0 and 799 about 399.5
    EXPECT_LT(v->nClipLeftBottom, 0);
    EXPECT_GT(v->nClipRightHorizon - v->nClipLeftHorizon, v->nClipRightBottom - v->nClipLeftBottom);
    // Not the heading's business: the values are taken at heading 0.
    const S32 horizon = v->nHorizonMM;

    // Unchanged width and eye offset: nothing is recomputed.
    v->nHorizonMM = 1;
    v->ptOffsetCenterMM.x += 300;
    T_CHART_3D_vUpdate3DView(v);
    EXPECT_EQ(v->nHorizonMM, 1);
    // Twice the eye offset: twice the distances.
    v->nEyeOffsetMM = 2000;
    T_CHART_3D_vUpdate3DView(v);
    EXPECT_NEAR(v->nHorizonMM, 2 * horizon, 4);
    EXPECT_EQ(T_CHART_3D_nViewDepth(), 0);
}

TEST_F(Chart3DProjection, ProjectedPointsFollowTheCamera)
{
    NAV_VIEW_INFO* v = pSetUpView({0, 0}, {2000, 3000});
    const tsDisplay* d = T_CHART_3D_pDisplay();
    // The centre column is the vanishing point's; farther ahead is higher up.
    POINT near = {0, 0}, far = {0, v->nHorizonMM - 10}, right = {200, 0};
    T_CHART_3D_vProjectPoint(&near, 0, &v->ptOffsetCenterMM, &v->ptDataOrigin, nullptr);
    T_CHART_3D_vProjectPoint(&far, 0, &v->ptOffsetCenterMM, &v->ptDataOrigin, d);
    T_CHART_3D_vProjectPoint(&right, 0, &v->ptOffsetCenterMM, &v->ptDataOrigin, nullptr);
    EXPECT_NEAR(near.x, 400, 1);
    EXPECT_NEAR(far.x, 400, 1);
    EXPECT_GT(far.y, near.y);
    EXPECT_NEAR(far.y, 599 - 99, 2); // the horizon row, counted up from the bottom
    EXPECT_GT(right.x, near.x);
    // The tests of single planes and of the whole view.
    const POINT ahead = {0, v->nHorizonMM / 2};
    const POINT wideRight = {20000, 10};
    const POINT beyond = {0, v->nHorizonMM + 50};
    EXPECT_TRUE(T_CHART_3D_bIn3DView(&ahead, 0x7F, v));
    EXPECT_FALSE(T_CHART_3D_bIn3DView(&wideRight, 8, v));
    EXPECT_TRUE(T_CHART_3D_bIn3DView(&wideRight, 4, v));
    EXPECT_FALSE(T_CHART_3D_bIn3DView(&beyond, 0, v));
    EXPECT_FALSE(T_CHART_3D_bIn3DView(&beyond, 0x7F, v));
}

TEST_F(Chart3DProjection, PointsEastOfTheDateLineProjectContinuouslyFromAnOriginWestOfIt)
{
    // The origin 1000 m west of the date line, the centre 1300 m east of
    // the origin: beyond the line, so written at the far west of the map.
    const POINT origin = {NAV_HALF_WORLD_MM - 1000, 0};
    NAV_VIEW_INFO* v = pSetUpView(origin, {-NAV_HALF_WORLD_MM + 300, 0});
    S32 lastX = -1;
    for (S32 x = -600; x <= 600; x += 50) {
        POINT p = {x, 1500};
        T_CHART_3D_vProjectPoint(&p, 0, &v->ptOffsetCenterMM, &v->ptDataOrigin, nullptr);
        // The same point from the centre written east of the origin.
        POINT q = {x, 1500};
        const POINT unwrapped = {NAV_HALF_WORLD_MM + 300, 0};
        T_CHART_3D_vProjectPoint(&q, 0, &unwrapped, &v->ptDataOrigin, nullptr);
        EXPECT_EQ(p.x, q.x) << x;
        EXPECT_GT(p.x, lastX) << x;
        if (lastX >= 0) {
            EXPECT_LT(p.x - lastX, 40) << x;
        }
        lastX = p.x;
    }
}

TEST_F(Chart3DProjection, ASegmentCrossingTheHorizonIsCutAtTheChordNotTheArc)
{
    NAV_VIEW_INFO* v = pSetUpView({0, 0}, {0, 0});
    const S32 H = v->nHorizonMM;
    GP_ROTCONTEXT north;
    gr_ResetRotationContext(&north);
    // A quarter of the horizon to the right: the arc is at 0.968 H there,
    // the chord at 0.933 H.
    POINT p0 = {H / 4, 0};
    POINT p1 = {H / 4, 2 * H};
    ASSERT_TRUE(T_CHART_3D_bClipLineTo3DView(&p0, &p1, &north, v));
    EXPECT_EQ(p0.y, 0);
    EXPECT_NEAR(p1.y, H - (H - H * 887 / 1024) / 2, 2 + H / 500);
    EXPECT_LT(p1.y, (S32)std::lround(H * std::sqrt(15.0) / 4) - 10);
    EXPECT_EQ(p1.x, H / 4);

    struct Case {
        const char* name;
        POINT a, b;
        bool bVisible;
    };
    const Case cases[] = {
        {"wholly inside", {0, 10}, {10, H / 2}, true},
        {"wholly beyond the horizon", {-H, 2 * H}, {H, 2 * H}, false},
        {"wholly behind the near edge", {-10, v->nClipBottom - 50}, {10, v->nClipBottom - 60}, false},
        {"far to the right", {4 * H, 0}, {4 * H, H / 2}, false},
        {"across from left to right", {-4 * H, H / 2}, {4 * H, H / 2}, true},
    };
    for (const Case& c : cases) {
        POINT a = c.a, b = c.b;
        EXPECT_EQ(T_CHART_3D_bClipLineTo3DView(&a, &b, &north, v) != FALSE, c.bVisible) << c.name;
        if (c.bVisible) {
            EXPECT_GE(a.x, v->nClipLeftHorizon - 1) << c.name;
            EXPECT_LE(b.x, v->nClipRightHorizon + 1) << c.name;
        }
    }
}

} // namespace
