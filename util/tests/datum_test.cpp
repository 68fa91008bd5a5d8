// Datum shifts: the worked example, inverses, the pass-through ids and
// agreement with an independent Molodensky implementation (PROJ).
#include "util/datum.h"

#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_tool.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kMetresPerDegree = 111320.0;
constexpr double kPi = 3.14159265358979323846;

// Ground distance in metres between two nearby positions (longitudes taken modulo 360).
double groundDistance(double lat1, double lon1, double lat2, double lon2)
{
    double dLon = std::remainder(lon2 - lon1, 360.0);
    double dy = (lat2 - lat1) * kMetresPerDegree;
    double dx = dLon * kMetresPerDegree * std::cos(lat1 * kPi / 180.0);
    return std::sqrt(dx * dx + dy * dy);
}

TEST(Datum, WorkedExampleAndPassThrough)
{
    double lat = 0;
    double lon = 0;
    WGS84_2_Datum(50.0, 0.0, &lat, &lon, DATUM_European_1950_mean);
    EXPECT_NEAR(lat, 50.0009095, 5e-8);
    EXPECT_NEAR(lon, 0.0013668, 5e-8);

    // These ids return the input exactly, without arithmetic.
    for (DATUM_PLANE dp : {DATUM_WGS_84, DATUM_Ghana, DATUM_Montjong_Lowe, DATUM_Sierra_Leone_1960}) {
        WGS84_2_Datum(12.345678901234, -98.765432109876, &lat, &lon, dp);
        EXPECT_EQ(lat, 12.345678901234);
        EXPECT_EQ(lon, -98.765432109876);
        Datum_2_WGS84(dp, 12.345678901234, -98.765432109876, &lat, &lon);
        EXPECT_EQ(lat, 12.345678901234);
        EXPECT_EQ(lon, -98.765432109876);
    }
}

TEST(Datum, IdsWithoutParametersLeaveThePosition)
{
    // A datum without a row, the custom datum and ids out of the list (as a
    // corrupt setting could hold) all convert as WGS 84.
    for (S32 id : {30, 40, 122, 124, 125, 5000, -1}) {
        double lat = 0;
        double lon = 0;
        WGS84_2_Datum(-33.9, 151.2, &lat, &lon, static_cast<DATUM_PLANE>(id));
        EXPECT_NEAR(lat, -33.9, 1e-12) << id;
        EXPECT_NEAR(lon, 151.2, 1e-12) << id;
        Datum_2_WGS84(static_cast<DATUM_PLANE>(id), -33.9, 151.2, &lat, &lon);
        EXPECT_NEAR(lat, -33.9, 1e-12) << id;
        EXPECT_NEAR(lon, 151.2, 1e-12) << id;
    }
}

TEST(Datum, ShiftAndInverseReturnForEveryDatum)
{
    // Within the latitudes where these datums are used; the longitude error
    // is measured as an arc on the ground (scaled by the cosine of latitude).
    const double points[][2] = {{0, 0},       {50, 0},        {-33.9, 151.2}, {35.7, 139.7}, {21.3, -157.8},
                                {60, 25},     {-60, -120},    {45, 179.999},  {-45, -179.999}};
    for (int dp = DATUM_Chatham_1971; dp <= DATUM_Tokyo_Mean; ++dp) {
        for (const auto& p : points) {
            double lat = 0;
            double lon = 0;
            double backLat = 0;
            double backLon = 0;
            WGS84_2_Datum(p[0], p[1], &lat, &lon, static_cast<DATUM_PLANE>(dp));
            Datum_2_WGS84(static_cast<DATUM_PLANE>(dp), lat, lon, &backLat, &backLon);
            double lonArc = std::remainder(backLon - p[1], 360.0) * std::cos(p[0] * kPi / 180.0);
            EXPECT_NEAR(backLat, p[0], 1e-6) << dp << " at " << p[0] << "," << p[1];
            EXPECT_NEAR(lonArc, 0.0, 1e-6) << dp << " at " << p[0] << "," << p[1];
            EXPECT_TRUE(backLon > -180.0 && backLon <= 180.0) << dp << " at " << p[0] << "," << p[1];
            // Shifts are tens to hundreds of metres, never zero for a real datum.
            if (dp != DATUM_North_American_1983) {
                EXPECT_GT(groundDistance(p[0], p[1], lat, lon), 1.0) << dp;
            }
        }
    }
}

TEST(Datum, LongitudeStaysWithinHalfATurn)
{
    // Tokyo shifts westward near the antimeridian, ED50 eastward.
    double lat = 0;
    double lon = 0;
    Datum_2_WGS84(DATUM_European_1950_mean, -45.0, 179.9999, &lat, &lon);
    EXPECT_LT(lon, -179.99);
    EXPECT_GE(lon, -180.0);
    WGS84_2_Datum(-45.0, -179.9999, &lat, &lon, DATUM_European_1950_mean);
    EXPECT_GT(lon, 179.99);
    EXPECT_LE(lon, 180.0);
}

TEST(Datum, PolesGiveAFiniteLongitude)
{
    double lat = 0;
    double lon = 0;
    WGS84_2_Datum(90.0, 10.0, &lat, &lon, DATUM_Tokyo_Mean);
    EXPECT_TRUE(std::isfinite(lat));
    EXPECT_EQ(lon, 10.0);
}

TEST(Datum, OnlyPositionsOnTheGlobeAreConverted)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Edge {
        double lat, lon;
        bool taken;
        double sameLon; // the longitude within -180..180 it converts as
    };
    const Edge edges[] = {
        {90.0, 10.0, true, 10.0},     {-90.0, -10.0, true, -10.0},  {89.9999, 0.0, true, 0.0},
        {-89.99999, 179.0, true, 179.0},
        {45.0, 540.0, true, 180.0},   {45.0, -540.0, true, 180.0},  {45.0, 370.0, true, 10.0},
        {-30.0, 720.0, true, 0.0},    {10.0, -1e6, true, 80.0},    {10.0, 180.0, true, 180.0},
        {91.0, 0.0, false, 0},        {-90.000001, 0.0, false, 0},  {1e300, 0.0, false, 0},
        {nan, 0.0, false, 0},         {0.0, nan, false, 0},         {inf, 0.0, false, 0},
        {0.0, -inf, false, 0},
    };
    for (DATUM_PLANE dp : {DATUM_Tokyo_Mean, DATUM_European_1950_mean, DATUM_WGS_84}) {
        for (bool toDatum : {true, false}) {
            auto convert = [&](double lat, double lon, double* pLat, double* pLon) {
                return toDatum ? WGS84_2_Datum(lat, lon, pLat, pLon, dp) : Datum_2_WGS84(dp, lat, lon, pLat, pLon);
            };
            for (const Edge& e : edges) {
                std::ostringstream where;
                where << "datum " << dp << (toDatum ? " to" : " from") << " at " << e.lat << "," << e.lon;
                double lat = 0;
                double lon = 0;
                const BOOLEAN taken = convert(e.lat, e.lon, &lat, &lon);
                EXPECT_EQ(taken, e.taken ? TRUE : FALSE) << where.str();
                if (!e.taken) {
                    // Refused: the input comes back as it was given.
                    EXPECT_TRUE(std::isnan(e.lat) ? std::isnan(lat) : lat == e.lat) << where.str();
                    EXPECT_TRUE(std::isnan(e.lon) ? std::isnan(lon) : lon == e.lon) << where.str();
                    continue;
                }
                EXPECT_GE(lat, -90.0) << where.str();
                EXPECT_LE(lat, 90.0) << where.str();
                EXPECT_GE(lon, -180.0) << where.str();
                EXPECT_LE(lon, 180.0) << where.str();
                double sameLat = 0;
                double sameLon = 0;
                ASSERT_TRUE(convert(e.lat, e.sameLon, &sameLat, &sameLon)) << where.str();
                EXPECT_NEAR(lat, sameLat, 1e-9) << where.str();
                EXPECT_NEAR(std::remainder(lon - sameLon, 360.0), 0.0, 1e-9) << where.str();
            }
        }
    }
    // At a pole a shift that points past it stops there (ED50 to WGS 84 at
    // the north pole points 0.0008 degrees beyond it), for every datum.
    int stopped = 0;
    for (int dp = DATUM_Chatham_1971; dp <= DATUM_Tokyo_Mean; ++dp) {
        for (double pole : {90.0, -90.0}) {
            double lat = 0;
            double lon = 0;
            WGS84_2_Datum(pole, 0.0, &lat, &lon, static_cast<DATUM_PLANE>(dp));
            EXPECT_LE(std::fabs(lat), 90.0) << dp;
            stopped += std::fabs(lat) == 90.0;
            Datum_2_WGS84(static_cast<DATUM_PLANE>(dp), pole, 0.0, &lat, &lon);
            EXPECT_LE(std::fabs(lat), 90.0) << dp;
            stopped += std::fabs(lat) == 90.0;
        }
    }
    EXPECT_GT(stopped, 0);
    double lat = 0;
    double lon = 0;
    Datum_2_WGS84(DATUM_European_1950_mean, 90.0, 0.0, &lat, &lon);
    EXPECT_EQ(lat, 90.0);
}

// cs2cs output for the same Molodensky parameters (the WKT that pointsWkt
// builds), WGS 84 to datum and datum to WGS 84, to 1e-10 degrees.
struct ProjRow {
    int dp;
    double lat, lon;
    double toLat, toLon;     // WGS 84 (lat, lon) to the datum
    double fromLat, fromLon; // datum (lat, lon) to WGS 84
};
const ProjRow kProjFigures[] = {
    {1, 50.0, 0.0, 50.0013616156, 0.0005300174, 49.9986383682, -0.0005299922},
    {1, -33.9, 151.2, -33.9007440756, 151.2005514719, -33.8992558870, 151.1994485522},
    {1, 21.3, -157.8, 21.2991218295, -157.8009763302, 21.3008781184, -157.7990237101},
    {1, 64.2, -51.7, 64.2013192286, -51.7023421222, 64.1986807756, -51.6976579970},
    {1, -45.0, 179.9995, -45.0004276303, 179.9990180723, -44.9995723194, 179.9999819053},
    {2, 50.0, 0.0, 50.0009094735, 0.0013668871, 49.9990904941, -0.0013668219},
    {2, -33.9, 151.2, -33.9000021880, 151.1986183737, -33.8999977568, 151.2013815658},
    {2, 21.3, -157.8, 21.3019611079, -157.8005576569, 21.2980388867, -157.7994423661},
    {2, 64.2, -51.7, 64.2013016591, -51.6973443929, 64.1986983442, -51.7026554720},
    {2, -45.0, 179.9995, -45.0006057847, 179.9982570743, -44.9993941707, 180.0007428680},
    {3, 50.0, 0.0, 50.0009048027, 0.0013668871, 49.9990951647, -0.0013668219},
    {3, -33.9, 151.2, -33.9000127475, 151.1986235823, -33.8999871975, 151.2013763575},
    {3, 21.3, -157.8, 21.3019412408, -157.8005612984, 21.2980587535, -157.7994387248},
    {3, 64.2, -51.7, 64.2012988563, -51.6973605466, 64.1987011469, -51.7026393191},
    {3, -45.0, 179.9995, -45.0006121475, 179.9982570744, -44.9993878081, 180.0007428679},
    {4, 50.0, 0.0, 49.9992544773, 0.0017016349, 50.0007454434, -0.0017018595},
    {4, -33.9, 151.2, -33.9013887076, 151.2014796589, -33.8986109807, 151.1985201508},
    {4, 21.3, -157.8, 21.2929912918, -157.8029311878, 21.3070093367, -157.7970684414},
    {4, 64.2, -51.7, 64.2003643434, -51.7066173857, 64.1996354709, -51.6933817232},
    {4, -45.0, 179.9995, -44.9999576320, 179.9979527523, -45.0000422016, 180.0010474503},
    {5, 50.0, 0.0, 49.9993991082, 0.0015482088, 50.0006008211, -0.0015483590},
    {5, -33.9, 151.2, -33.9006519003, 151.2009015566, -33.8993479380, 151.1990983590},
    {5, 21.3, -157.8, 21.2948948067, -157.8023560045, 21.3051054744, -157.7976437799},
    {5, 64.2, -51.7, 64.2003469308, -51.7046415770, 64.1996529356, -51.6953579605},
    {5, -45.0, 179.9995, -44.9996525905, 179.9980922488, -45.0003473151, 180.0009078862},
    {6, 50.0, 0.0, 49.9992077913, 0.0009066088, 50.0007921153, -0.0009065656},
    {6, -33.9, 151.2, -33.9016629875, 151.1982122465, -33.8983369972, 151.2017876753},
    {6, 21.3, -157.8, 21.3012454666, -157.7997606757, 21.2987545162, -157.8002393145},
    {6, 64.2, -51.7, 64.1998942375, -51.6955361720, 64.2001057019, -51.7044636009},
    {6, -45.0, 179.9995, -45.0023110109, 179.9986755920, -44.9976889993, 180.0003243697},
    {7, 50.0, 0.0, 49.9982340033, 0.0006694957, 50.0017659903, -0.0006694933},
    {7, -33.9, 151.2, -33.9015822061, 151.1988524962, -33.8984177995, 151.2011474997},
    {7, 21.3, -157.8, 21.2992217429, -157.7999439961, 21.3007782544, -157.8000560037},
    {7, 64.2, -51.7, 64.1990648902, -51.6972391936, 64.2009351063, -51.7027607963},
    {7, -45.0, 179.9995, -45.0017932922, 179.9988912101, -44.9982067141, 180.0001087877},
    {8, 50.0, 0.0, 49.9982213373, 0.0006694957, 50.0017786563, -0.0006694933},
    {8, -33.9, 151.2, -33.9015940954, 151.1988472876, -33.8984059102, 151.2011527082},
    {8, 21.3, -157.8, 21.2992163657, -157.7999403546, 21.3007836315, -157.8000596452},
    {8, 64.2, -51.7, 64.1990559808, -51.6972230398, 64.2009440157, -51.7027769500},
    {8, -45.0, 179.9995, -45.0018060178, 179.9988912099, -44.9981939886, 180.0001087878},
    {9, 50.0, 0.0, 50.0017122953, -0.0002092174, 49.9982873777, 0.0002092429},
    {9, -33.9, 151.2, -33.8995426420, 151.2036526757, -33.9004572843, 151.1963468892},
    {9, 21.3, -157.8, 21.2941205381, -157.8023204874, 21.3058799611, -157.7976792403},
    {9, 64.2, -51.7, 64.2012289249, -51.7110789873, 64.1987708198, -51.6889196371},
    {9, -45.0, 179.9995, -44.9976900184, 179.9996903169, -45.0023101042, 179.9993096601},
    {10, 50.0, 0.0, 49.9998943320, -0.0029708872, 50.0001056084, 0.0029707899},
    {10, -33.9, 151.2, -33.9050359478, 151.2016378046, -33.8949638903, 151.1983622321},
    {10, 21.3, -157.8, 21.2989177784, -157.7978335568, 21.3010822833, -157.8021664090},
    {10, 64.2, -51.7, 64.1988050082, -51.7015381156, 64.2011948844, -51.6984619477},
    {10, -45.0, 179.9995, -45.0044886744, 180.0022014320, -44.9955112433, 179.9967986477},
    {11, 50.0, 0.0, 50.0010478950, -0.0021061219, 49.9989520475, 0.0021060529},
    {11, -33.9, 151.2, -33.9037123683, 151.2014202041, -33.8962875085, 151.1985798278},
    {11, 21.3, -157.8, 21.2997466647, -157.7986453308, 21.3002533561, -157.8013546478},
    {11, 64.2, -51.7, 64.2000023081, -51.7018940691, 64.1999976166, -51.6981060089},
    {11, -45.0, 179.9995, -45.0033051944, 180.0014151052, -44.9966947328, 179.9975849513},
    {12, 50.0, 0.0, 50.0001801110, 0.0003068522, 49.9998198304, -0.0003068376},
    {12, -33.9, 151.2, -33.9019021753, 151.2002290831, -33.8980978152, 151.1997709269},
    {12, 21.3, -157.8, 21.2985705975, -157.8005021893, 21.3014293413, -157.7994978314},
    {12, 64.2, -51.7, 64.2003875417, -51.7010762506, 64.1996124200, -51.6989238042},
    {12, -45.0, 179.9995, -45.0016174706, 179.9992209873, -44.9983825174, 179.9997789997},
    {13, 50.0, 0.0, 50.0015474114, -0.0017295306, 49.9984525320, 0.0017294739},
    {13, -33.9, 151.2, -33.9031986633, 151.2013935738, -33.8968012284, 151.1986064575},
    {13, 21.3, -157.8, 21.2999325830, -157.7990464778, 21.3000674288, -157.8009535072},
    {13, 64.2, -51.7, 64.2005264057, -51.7022603825, 64.1994735332, -51.6977397105},
    {13, -45.0, 179.9995, -45.0028088962, 180.0010726740, -44.9971910350, 179.9979273724},
    {14, 50.0, 0.0, 50.0010792443, -0.0018829567, 49.9989206982, 0.0018828950},
    {14, -33.9, 151.2, -33.9036194823, 151.2012529895, -33.8963803972, 151.1987470387},
    {14, 21.3, -157.8, 21.2998513442, -157.7987771759, 21.3001486715, -157.8012228048},
    {14, 64.2, -51.7, 64.2001238350, -51.7016414884, 64.1998760930, -51.6983585791},
    {14, -45.0, 179.9995, -45.0032670168, 180.0012121798, -44.9967329107, 179.9977878708},
    {15, 50.0, 0.0, 50.0010514577, -0.0021479654, 49.9989484848, 0.0021478951},
    {15, -33.9, 151.2, -33.9037059995, 151.2014382100, -33.8962938775, 151.1985618223},
    {15, 21.3, -157.8, 21.2997742654, -157.7986112787, 21.3002257542, -157.8013886994},
    {15, 64.2, -51.7, 64.1999849961, -51.7019000339, 64.2000149282, -51.6981000442},
    {15, -45.0, 179.9995, -45.0032988317, 180.0014531534, -44.9967010955, 179.9975469042},
    {16, 50.0, 0.0, 50.0009581246, -0.0022037567, 49.9990418177, 0.0022036845},
    {16, -33.9, 151.2, -33.9038094737, 151.2014448559, -33.8961904002, 151.1985551765},
    {16, 21.3, -157.8, 21.2997117995, -157.7985537377, 21.3002882231, -157.8014462395},
    {16, 64.2, -51.7, 64.1998944756, -51.7018541413, 64.2001054463, -51.6981459350},
    {16, -45.0, 179.9995, -45.0033942736, 180.0015038840, -44.9966056529, 179.9974961751},
    {17, 50.0, 0.0, 50.0009460901, -0.0017434784, 49.9990538522, 0.0017434213},
    {17, -33.9, 151.2, -33.9037902316, 151.2011842891, -33.8962096429, 151.1988157375},
    {17, 21.3, -157.8, 21.2996045241, -157.7988846140, 21.3003955037, -157.8011153684},
    {17, 64.2, -51.7, 64.2000990215, -51.7015946826, 64.1999009059, -51.6984053830},
    {17, -45.0, 179.9995, -45.0034197229, 180.0010853522, -44.9965802034, 179.9979146946},
    {18, 50.0, 0.0, 50.0010294500, -0.0019805915, 49.9989704924, 0.0019805266},
    {18, -33.9, 151.2, -33.9037099388, 151.2013297268, -33.8962899380, 151.1986703031},
    {18, 21.3, -157.8, 21.2997440293, -157.7987219972, 21.3002559917, -157.8012779826},
    {18, 64.2, -51.7, 64.2000465354, -51.7017630982, 64.1999533905, -51.6982369744},
    {18, -45.0, 179.9995, -45.0033242822, 180.0013009597, -44.9966756449, 179.9976990934},
    {19, 50.0, 0.0, 50.0009865428, -0.0017434784, 49.9990133996, 0.0017434213},
    {19, -33.9, 151.2, -33.9037378510, 151.2011842891, -33.8962620250, 151.1988157375},
    {19, 21.3, -157.8, 21.2996634275, -157.7988846140, 21.3003365975, -157.8011153684},
    {19, 64.2, -51.7, 64.2001263502, -51.7015946826, 64.1998735779, -51.6984053830},
    {19, -45.0, 179.9995, -45.0033751835, 180.0010853522, -44.9966247432, 179.9979146946},
    {20, 50.0, 0.0, 50.0010170223, -0.0021200698, 49.9989829202, 0.0021200003},
    {20, -33.9, 151.2, -33.9037231864, 151.2013932186, -33.8962766900, 151.1986068127},
    {20, 21.3, -157.8, 21.2997919325, -157.7986109176, 21.3002080862, -157.8013890604},
    {20, 64.2, -51.7, 64.1999726451, -51.7017937503, 64.2000272788, -51.6982063235},
    {20, -45.0, 179.9995, -45.0033306455, 180.0014277872, -44.9966692815, 179.9975722697},
    {21, 50.0, 0.0, 50.0010565218, -0.0015900523, 49.9989434207, 0.0015900002},
    {21, -33.9, 151.2, -33.9036702175, 151.2011373657, -33.8963296605, 151.1988626599},
    {21, 21.3, -157.8, 21.2996352351, -157.7990228239, 21.3003647912, -157.8009771607},
    {21, 64.2, -51.7, 64.2002472216, -51.7016320417, 64.1997527098, -51.6983680254},
    {21, -45.0, 179.9995, -45.0033115551, 180.0009458424, -44.9966883721, 179.9980542003},
    {22, 50.0, 0.0, 50.0010354673, -0.0022316524, 49.9989644752, 0.0022315793},
    {22, -33.9, 151.2, -33.9037231935, 151.2014742216, -33.8962766830, 151.1985258115},
    {22, 21.3, -157.8, 21.2997958076, -157.7985431744, 21.3002042109, -157.8014568026},
    {22, 64.2, -51.7, 64.1999347557, -51.7019119637, 64.2000651673, -51.6980881150},
    {22, -45.0, 179.9995, -45.0033115576, 180.0015292499, -44.9966883695, 179.9974708100},
    {23, 50.0, 0.0, 50.0009270136, -0.0018132176, 49.9990729287, 0.0018131582},
    {23, -33.9, 151.2, -33.9037729076, 151.2011691581, -33.8962269674, 151.1988308682},
    {23, 21.3, -157.8, 21.2997273395, -157.7987963012, 21.3002726824, -157.8012036798},
    {23, 64.2, -51.7, 64.2000502130, -51.7014646249, 64.1999497130, -51.6985354354},
    {23, -45.0, 179.9995, -45.0034260860, 180.0011487649, -44.9965738403, 179.9978512837},
    {24, 50.0, 0.0, 50.0011610196, -0.0019526958, 49.9988389231, 0.0019526319},
    {24, -33.9, 151.2, -33.9035527756, 151.2013316123, -33.8964471058, 151.1986684176},
    {24, 21.3, -157.8, 21.2998858241, -157.7987544091, 21.3001141900, -157.8012455712},
    {24, 64.2, -51.7, 64.2001495064, -51.7018021982, 64.1998504223, -51.6981978759},
    {24, -45.0, 179.9995, -45.0031843010, 180.0012755945, -44.9968156272, 179.9977244579},
    {25, 50.0, 0.0, 50.0000000000, 0.0000000000, 50.0000000000, 0.0000000000},
    {25, -33.9, 151.2, -33.9000000000, 151.2000000000, -33.9000000000, 151.2000000000},
    {25, 21.3, -157.8, 21.3000000000, -157.8000000000, 21.3000000000, -157.8000000000},
    {25, 64.2, -51.7, 64.2000000000, -51.7000000000, 64.2000000000, -51.7000000000},
    {25, -45.0, 179.9995, -45.0000000000, 179.9995000000, -45.0000000000, 179.9995000000},
    {26, 50.0, 0.0, 50.0035737629, 0.0039751308, 49.9964261840, -0.0039750006},
    {26, -33.9, 151.2, -33.8996697695, 151.1976175423, -33.9003302252, 151.2023824042},
    {26, 21.3, -157.8, 21.3031419150, -157.8027652082, 21.2968579389, -157.7972348355},
    {26, 64.2, -51.7, 64.2044942435, -51.6973495023, 64.1955058021, -51.7026503886},
    {26, -45.0, 179.9995, -45.0006009897, 179.9958854038, -44.9993989592, 180.0031144895},
    {27, 50.0, 0.0, 50.0027670921, -0.0010042436, 49.9972328534, 0.0010042107},
    {27, -33.9, 151.2, -33.9013535252, 151.2007394445, -33.8986464204, 151.1992605721},
    {27, 21.3, -157.8, 21.3021780706, -157.7993975936, 21.2978218307, -157.8006023969},
    {27, 64.2, -51.7, 64.2016690268, -51.7010962284, 64.1983309428, -51.6989038167},
    {27, -45.0, 179.9995, -45.0014281706, 180.0004131641, -44.9985717716, 179.9985868629},
    {28, 50.0, 0.0, 49.9998496443, -0.0000139478, 50.0001503551, 0.0000139478},
    {28, -33.9, 151.2, -33.8999517452, 151.1997125871, -33.9000482546, 151.2002874118},
    {28, 21.3, -157.8, 21.3005205372, -157.7997835146, 21.2994794645, -157.8002164847},
    {28, 64.2, -51.7, 64.1998726166, -51.6990919939, 64.2001273829, -51.7009080028},
    {28, -45.0, 179.9995, -45.0001071589, 179.9995126765, -44.9998928415, 179.9994873235},
    {29, 50.0, 0.0, 49.9944330013, -0.0070715485, 50.0055674983, 0.0070724106},
    {29, -33.9, 151.2, -33.9064517204, 151.2040326115, -33.8935474789, 151.1959669081},
    {29, 21.3, -157.8, 21.2936514031, -157.7949370606, 21.3063491430, -157.8050635334},
    {29, 64.2, -51.7, 64.1929031436, -51.7040772780, 64.2070976029, -51.6959222158},
    {29, -45.0, 179.9995, -45.0047018266, -179.9940698280, -44.9952975182, 179.9930690498},
};

std::string geographicCrs(const char* name, const char* datumName, double a, double rf)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "GEOGCRS[\"%s\",DATUM[\"%s\",ELLIPSOID[\"%s\",%.17g,%.17g,LENGTHUNIT[\"metre\",1]]],"
                  "CS[ellipsoidal,2],AXIS[\"latitude\",north,ORDER[1],ANGLEUNIT[\"degree\",0.0174532925199433]],"
                  "AXIS[\"longitude\",east,ORDER[2],ANGLEUNIT[\"degree\",0.0174532925199433]]]",
                  name, datumName, name, a, rf);
    return buf;
}

// The datum as a CRS bound to WGS 84 by a Molodensky transformation of the
// same parameters as our table (EPSG method 9604).
std::string boundCrs(const GEODETIC_DATUM& row)
{
    double a = 6378137.0 - row.deltas.da;
    double f = 0.00335281066474748 - row.deltas.df * 1e-4;
    char params[512];
    std::snprintf(params, sizeof params,
                  "PARAMETER[\"X-axis translation\",%.17g,LENGTHUNIT[\"metre\",1]],"
                  "PARAMETER[\"Y-axis translation\",%.17g,LENGTHUNIT[\"metre\",1]],"
                  "PARAMETER[\"Z-axis translation\",%.17g,LENGTHUNIT[\"metre\",1]],"
                  "PARAMETER[\"Semi-major axis length difference\",%.17g,LENGTHUNIT[\"metre\",1]],"
                  "PARAMETER[\"Flattening difference\",%.17g,SCALEUNIT[\"unity\",1]]",
                  row.deltas.dx, row.deltas.dy, row.deltas.dz, row.deltas.da, row.deltas.df * 1e-4);
    return "BOUNDCRS[SOURCECRS[" + geographicCrs("datum", "datum", a, 1.0 / f) + "],TARGETCRS["
           + geographicCrs("WGS 84", "World Geodetic System 1984", 6378137.0, 298.257223563)
           + "],ABRIDGEDTRANSFORMATION[\"to WGS 84\",METHOD[\"Molodensky\",ID[\"EPSG\",9604]]," + params + "]]";
}

std::string findCs2cs()
{
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/cs2cs";
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return "";
}

// Runs cs2cs over the points and returns (lat, lon) pairs.
std::vector<std::pair<double, double>> runCs2cs(const std::string& cs2cs, const std::string& from,
                                                const std::string& to, const std::string& pointsFile)
{
    vt::ProcResult r = vt::runProcess({cs2cs, "-d", "10", from, to, pointsFile});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::pair<double, double>> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        double lat = 0;
        double lon = 0;
        if (std::sscanf(line.c_str(), "%lf %lf", &lat, &lon) == 2) {
            out.emplace_back(lat, lon);
        }
    }
    return out;
}

TEST(Datum, AgreesWithProjFigures)
{
    for (const ProjRow& r : kProjFigures) {
        double lat = 0;
        double lon = 0;
        WGS84_2_Datum(r.lat, r.lon, &lat, &lon, static_cast<DATUM_PLANE>(r.dp));
        EXPECT_LT(groundDistance(lat, lon, r.toLat, r.toLon), 0.1) << r.dp << " at " << r.lat << "," << r.lon;
        Datum_2_WGS84(static_cast<DATUM_PLANE>(r.dp), r.lat, r.lon, &lat, &lon);
        EXPECT_LT(groundDistance(lat, lon, r.fromLat, r.fromLon), 0.1) << r.dp << " at " << r.lat << "," << r.lon;
    }
}

TEST(Datum, AgreesWithProjRunNow)
{
    std::string cs2cs = findCs2cs();
    if (cs2cs.empty()) {
        VT_SKIP_WITHOUT_TOOL("cs2cs not installed; the checked-in figures were compared");
    }
    const double points[][2] = {{50.0, 0.0}, {-33.9, 151.2}, {21.3, -157.8}, {64.2, -51.7},
                                {-45.0, 179.9995}, {0.0, 0.0}, {79.0, -100.0}, {-70.0, 30.0}};
    vt::TempRoot tmp;
    std::string file = tmp.at("/tmp/points.txt");
    std::string text;
    for (const auto& p : points) {
        char line[64];
        std::snprintf(line, sizeof line, "%.10f %.10f\n", p[0], p[1]);
        text += line;
    }
    ASSERT_TRUE(vt::writeFile(file, text));
    const std::string wgs84 = "EPSG:4326";
    // Every datum is compared with the checked-in figures above; PROJ takes
    // about half a second to start, so the live run samples every fifth one
    // and the last.
    for (int dp = DATUM_Chatham_1971; dp <= DATUM_Tokyo_Mean; dp = dp + 5 > DATUM_Tokyo_Mean && dp != DATUM_Tokyo_Mean ? DATUM_Tokyo_Mean : dp + 5) {
        std::string crs = boundCrs(GeodeticDatum[dp]);
        auto to = runCs2cs(cs2cs, wgs84, crs, file);
        auto from = runCs2cs(cs2cs, crs, wgs84, file);
        ASSERT_EQ(to.size(), std::size(points)) << dp;
        ASSERT_EQ(from.size(), std::size(points)) << dp;
        for (size_t i = 0; i < std::size(points); ++i) {
            double lat = 0;
            double lon = 0;
            WGS84_2_Datum(points[i][0], points[i][1], &lat, &lon, static_cast<DATUM_PLANE>(dp));
            EXPECT_LT(groundDistance(lat, lon, to[i].first, to[i].second), 0.1) << dp << " point " << i;
            Datum_2_WGS84(static_cast<DATUM_PLANE>(dp), points[i][0], points[i][1], &lat, &lon);
            EXPECT_LT(groundDistance(lat, lon, from[i].first, from[i].second), 0.1) << dp << " point " << i;
        }
    }
}

} // namespace
