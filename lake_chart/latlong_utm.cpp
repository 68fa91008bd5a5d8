// Transverse Mercator series on an ellipsoid (every call uses WGS-84) with
// the UTM scale factor and false easting, its inverse from the footpoint
// latitude with a Newton refinement against the forward series, the band
// letters, and the card's grid-shift cells.
#include "lake_chart/latlong_utm.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fs.h"

#include "kernel/lm_log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Converts between latitude and longitude and UTM metres, and applies a separate cell-wise linear
// transform read from the card. LLtoUTM is the core: the point and zone wrappers call it, and
// UTMtoLL calls it to measure and reduce the error of its own series. The caller picks the zone
// and hemisphere, and the inverse needs the same pair as the forward call. The grid shift keeps
// the last loaded cell in a file-wide variable, so its result depends on earlier calls, and it
// does nothing until a first call asks for a load.
const ELLIPSOID ClEllipsoid[CL_ELLIPSOIDS] = {
    {0, "Placeholder", 0, 0},
    {1, "Airy", 6377563, 0.00667054},
    {2, "Australian National", 6378160, 0.006694542},
    {3, "Bessel 1841", 6377397, 0.006674372},
    {4, "Bessel 1841 (Nambia) ", 6377484, 0.006674372},
    {5, "Clarke 1866", 6378206, 0.006768658},
    {6, "Clarke 1880", 6378249, 0.006803511},
    {7, "Everest", 6377276, 0.006637847},
    {8, "Fischer 1960 (Mercury) ", 6378166, 0.006693422},
    {9, "Fischer 1968", 6378150, 0.006693422},
    {10, "GRS 1967", 6378160, 0.006694605},
    {11, "GRS 1980", 6378137, 0.00669438},
    {12, "Helmert 1906", 6378200, 0.006693422},
    {13, "Hough", 6378270, 0.00672267},
    {14, "International", 6378388, 0.00672267},
    {15, "Krassovsky", 6378245, 0.006693422},
    {16, "Modified Airy", 6377340, 0.00667054},
    {17, "Modified Everest", 6377304, 0.006637847},
    {18, "Modified Fischer 1960", 6378155, 0.006693422},
    {19, "South American 1969", 6378160, 0.006694542},
    {20, "WGS 60", 6378165, 0.006693422},
    {21, "WGS 66", 6378145, 0.006694542},
    {22, "WGS-72", 6378135, 0.006694318},
    {23, "WGS-84", 6378137, 0.00669438},
};

namespace {

constexpr double kK0 = 0.9996;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kFalseEasting = 500000.0;
constexpr double kFalseNorthing = 10000000.0;
constexpr double kRefineTolerance = 0.05; // metres
constexpr double kRefineStep = 0.001;     // degrees

// Truncation toward zero that stays defined for any double.
int truncInt(double v)
{
    // NaN is the only value that differs from itself; it becomes 0.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return (int)v;
}

// Rows are found by position, so a row's place in the table must equal its number. Row 0 has a
// zero radius, which the inverse would divide by, so it and any index out of range fall back to
// WGS-84.
const ELLIPSOID& ellipsoidRow(int i) { return ClEllipsoid[i > 0 && i < CL_ELLIPSOIDS ? i : CL_WGS84]; }

} // namespace

char UTMLetterDesignator(double latitude)
{
    // The top band spans 12 degrees instead of 8, so it is handled apart from the table.
    if (latitude <= 84 && latitude >= 72)
        return 'X';
    static const char kBands[] = "CDEFGHJKLMNPQRSTUVW"; // from -80 in 8-degree steps
    if (latitude >= -80 && latitude < 72)
        return kBands[truncInt(std::floor((latitude + 80) / 8))];
    // Reached for latitudes outside -80 to 84, and for NaN, which fails both comparisons.
    return 'Z';
}

void LLtoUTM(int iEllipsoid, double latitude, double longitude, double* northing, double* easting, int zone,
             char* zoneText, int hemisphere)
{
    const ELLIPSOID& el = ellipsoidRow(iEllipsoid);
    double a = el.equatorialRadius;
    double e2 = el.eccentricitySquared;
    // Brings longitudes from 180 upward back by whole turns: 190 gives 370 / 360, cut to 1, and so
    // -170.
    double lon = longitude - 360.0 * truncInt((longitude + 180) / 360);

    // The zone the point lies in by itself, used only for zoneText; the projection below uses the
    // `zone` argument. Longitude 10 gives 190 / 6, cut to 31, plus 1 = 32. The cases after it are
    // the standard exceptions for south-west Norway and Svalbard.
    int own = truncInt((lon + 180) / 6) + 1;
    if (latitude >= 56.0 && latitude < 64.0 && lon >= 3.0 && lon < 12.0)
        own = 32;
    if (latitude >= 72.0 && latitude < 84.0) {
        if (lon >= 0.0 && lon < 9.0)
            own = 31;
        else if (lon >= 9.0 && lon < 21.0)
            own = 33;
        else if (lon >= 21.0 && lon < 33.0)
            own = 35;
        else if (lon >= 33.0 && lon < 42.0)
            own = 37;
    }
    // The caller's buffer must hold 8 bytes: up to 7 characters and the terminator.
    if (zoneText != nullptr) {
        char text[16];
        snprintf(text, sizeof text, "%d%c", own, UTMLetterDesignator(latitude));
        size_t n = strnlen(text, 7);
        memcpy(zoneText, text, n);
        zoneText[n] = '\0';
    }

    // The middle of the 6-degree strip: zone 32 gives 9 degrees east. A neighbouring zone can be
    // passed to keep points across a zone edge on one grid, though the series loses accuracy with
    // distance from this meridian.
    double centralMeridian = 6.0 * zone - 183.0;
    double phi = latitude * kDegToRad;
    double ep2 = e2 / (1 - e2);
    double s = sin(phi), c = cos(phi), t = tan(phi);
    double N = a / sqrt(1 - e2 * s * s);
    double T = t * t;
    double C = ep2 * c * c;
    double A = c * (lon - centralMeridian) * kDegToRad;
    // Length of the meridian arc from the equator to the latitude, in metres before scaling; it is
    // the northing of a point on the central meridian itself.
    double M = a * ((1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256) * phi -
                    (3 * e2 / 8 + 3 * e2 * e2 / 32 + 45 * e2 * e2 * e2 / 1024) * sin(2 * phi) +
                    (15 * e2 * e2 / 256 + 45 * e2 * e2 * e2 / 1024) * sin(4 * phi) -
                    (35 * e2 * e2 * e2 / 3072) * sin(6 * phi));
    double A2 = A * A, A3 = A2 * A, A4 = A3 * A, A5 = A4 * A, A6 = A5 * A;
    *easting = kK0 * N * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120) +
               kFalseEasting;
    *northing = kK0 * (M + N * t *
                               (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24 +
                                (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A6 / 720));
    // Any value below 1 means south, where the added 10,000,000 m keeps northings positive.
    // UTMtoLL removes it by the same test.
    if (hemisphere < 1)
        *northing += kFalseNorthing;
}

void UTMtoLL(int iEllipsoid, double northing, double easting, int zone, int hemisphere, double* latitude,
             double* longitude)
{
    const ELLIPSOID& el = ellipsoidRow(iEllipsoid);
    double a = el.equatorialRadius;
    double e2 = el.eccentricitySquared;
    double ep2 = e2 / (1 - e2);
    double e1 = (1 - sqrt(1 - e2)) / (1 + sqrt(1 - e2));
    double x = easting - kFalseEasting;
    double y = hemisphere < 1 ? northing - kFalseNorthing : northing;
    double centralMeridian = 6.0 * zone - 183.0;

    // The factor is 1 / 0.9996, undoing the scale. The arc length then gives mu, from which the
    // sine series finds phi1, the latitude on the central meridian with this northing.
    double mu = (y * 1.0004001600640255) / (a * (1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256));
    double phi1 = mu + (3 * e1 / 2 - 27 * e1 * e1 * e1 / 32) * sin(2 * mu) +
                  (21 * e1 * e1 / 16 - 55 * e1 * e1 * e1 * e1 / 32) * sin(4 * mu) +
                  (151 * e1 * e1 * e1 / 96) * sin(6 * mu);
    double s1 = sin(phi1), c1 = cos(phi1), t1 = tan(phi1);
    double N1 = a / sqrt(1 - e2 * s1 * s1);
    double T1 = t1 * t1;
    double C1 = ep2 * c1 * c1;
    double R1 = a * (1 - e2) / pow(1 - e2 * s1 * s1, 1.5);
    double D = x / (N1 * kK0);
    double D2 = D * D, D3 = D2 * D, D4 = D3 * D, D5 = D4 * D, D6 = D5 * D;
    double lat = (phi1 - (N1 * t1 / R1) * (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2) * D4 / 24 +
                                           (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2 - 3 * C1 * C1) *
                                               D6 / 720)) *
                 kRadToDeg;
    double dLon = (D - (1 + 2 * T1 + C1) * D3 / 6 +
                   (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2 + 24 * T1 * T1) * D5 / 120) /
                  c1 * kRadToDeg;
    double lon = centralMeridian + dLon;

    // The refinement runs only where the first result is plausible: within 60 degrees of the
    // central meridian, not far into the other hemisphere, and inside the normal ranges. A NaN
    // fails the range tests, so it is returned without refinement.
    bool refine = !(fabs(dLon) > 60) && !(lat < -45 && (hemisphere >= 1 || hemisphere < 0)) &&
                  !(lat > 45 && hemisphere == 0) && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
    if (refine) {
        double n0, e0;
        LLtoUTM(iEllipsoid, lat, lon, &n0, &e0, zone, nullptr, hemisphere);
        double rE = easting - e0, rN = northing - n0;
        // Most of the extra work is skipped when projecting the result forward lands within 5 cm
        // of the input.
        if (hypot(rE, rN) >= kRefineTolerance) {
            double nLat, eLat, nLon, eLon;
            LLtoUTM(iEllipsoid, lat + kRefineStep, lon, &nLat, &eLat, zone, nullptr, hemisphere);
            LLtoUTM(iEllipsoid, lat, lon + kRefineStep, &nLon, &eLon, zone, nullptr, hemisphere);
            // How far easting and northing move, in metres, for 0.001 degree of latitude (first
            // column) and of longitude (second). These slopes are measured once and reused by all
            // steps.
            double j11 = eLat - e0, j12 = eLon - e0, j21 = nLat - n0, j22 = nLon - n0;
            double det = j11 * j22 - j12 * j21;
            // Stops after three steps, or at once when the slopes cannot be solved, so it cannot
            // loop forever on input that does not converge.
            for (int step = 0; step < 3 && det != 0 && hypot(rE, rN) >= kRefineTolerance; ++step) {
                // Solves the two equations for the steps that cancel the error. u and v count
                // units of 0.001 degree, so u = 0.5 moves the latitude by 0.0005.
                double u = (rE * j22 - j12 * rN) / det;
                double v = (j11 * rN - j21 * rE) / det;
                lat += u * kRefineStep;
                lon += v * kRefineStep;
                LLtoUTM(iEllipsoid, lat, lon, &n0, &e0, zone, nullptr, hemisphere);
                rE = easting - e0;
                rN = northing - n0;
            }
        }
    }
    *latitude = lat;
    *longitude = lon;
}

int Convert_Geodetic_To_UTM(double latitude, double longitude, int zone, int* zoneNumber, char* letter,
                            double* easting, double* northing, int hemisphere)
{
    (void)letter; // not written
    char text[8];
    LLtoUTM(CL_WGS84, latitude, longitude, northing, easting, zone, text, hemisphere);
    // Reports the point's own zone, which can differ from the `zone` it was projected in. atoi
    // stops at the band letter, so "32U" gives 32.
    if (zoneNumber != nullptr)
        *zoneNumber = atoi(text);
    return 0;
}

// Works in place: x holds the longitude and y the latitude on entry, and they become easting and
// northing. ConvertUTMtoLatLon keeps the same axis order.
void ConvertLatLontoUTM(DPOINT* point, int zone, char* zoneText, int hemisphere)
{
    double northing, easting;
    LLtoUTM(CL_WGS84, point->y, point->x, &northing, &easting, zone, zoneText, hemisphere);
    point->x = easting;
    point->y = northing;
}

void ConvertUTMtoLatLon(DPOINT* point, int zone, int hemisphere)
{
    double latitude, longitude;
    UTMtoLL(CL_WGS84, point->y, point->x, zone, hemisphere, &latitude, &longitude);
    point->x = longitude;
    point->y = latitude;
}

// ---- Grid shift ----

namespace {

constexpr int kShiftHeader = 100;
constexpr long kMaxShiftRecord = 4096;

// One cell's bounds, its base point and the six coefficients of its linear transform. `loaded`
// stays false until a record has been read in full.
struct SHIFT_CELL {
    double xMin, yMin, xMax, yMax, BASX, BASY, A1, B1, C1, A2, B2, C2;
    bool loaded;
};
SHIFT_CELL s_cell;

// Loads the cell of the point from the card's LLTRAN.txt; false (with a
// log line for a damaged file) leaves the loaded cell as it was.
bool loadShiftCell(double x, double y)
{
    char path[160];
    snprintf(path, sizeof path, "%sLLTRAN.txt", DORRIMPath);
    FILE* f = db_fopen(path, "rb");
    if (f == nullptr)
        return false;
    bool ok = false;
    char head[kShiftHeader + 1] = {0};
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    fseek(f, 0, SEEK_SET);
    int got = db_fread(head, 1, kShiftHeader, f);
    // The text must be terminated before sscanf reads it; a short read ends it at the bytes that
    // arrived.
    head[got > 98 ? 98 : (got > 0 ? got : 0)] = '\0';
    int n = 0, L = 0;
    double dx = 0, dy = 0, x0 = 0, y0 = 0;
    // dx and dy are divisors and so must not be 0. A record needs at least 3 bytes because its
    // first two are skipped when it is parsed.
    if (sscanf(head, "%i %i %lf %lf %lf %lf", &n, &L, &dx, &dy, &x0, &y0) != 6 || n < 0 || L < 3 ||
        L > kMaxShiftRecord || !std::isfinite(dx) || !std::isfinite(dy) || dx == 0 || dy == 0) {
        log_me("lake chart: grid-shift file %s has no usable header", path);
        db_fclose(f);
        return false;
    }
    // The cast below cuts toward zero, so a point less than one cell below the origin still uses
    // the first column or row: -0.4 becomes 0.
    double fc = (x - x0) / dx, fr = (y - y0) / dy;
    if (!std::isfinite(fc) || !std::isfinite(fr) || fc <= -1 || fr <= -1 || fc >= (double)n + 1 ||
        fr >= (double)n + 1) {
        db_fclose(f);
        return false; // outside the file's grid
    }
    long c = (long)fc, r = (long)fr;
    // Records lie row by row with a fixed length: with n = 10 and L = 200, column 3 of row 2
    // starts at 100 + 23 * 200 = 4700. The 64-bit product cannot overflow before it is checked
    // against the file length, and a length left at -1 rejects every record.
    long long offset = kShiftHeader + ((long long)c + (long long)r * n) * L;
    if (offset + L > length) {
        log_me("lake chart: grid-shift record of cell %ld,%ld lies outside %s", c, r, path);
        db_fclose(f);
        return false;
    }
    char* record = (char*)cl_malloc((U32)L + 1);
    if (record != nullptr) {
        if (db_fseek(f, (long)offset, SEEK_SET) == 0 && db_fread(record, 1, L, f) == L) {
            record[L] = '\0';
            // Parsed into a local cell and copied only when twelve numbers were read, so a damaged
            // record cannot leave the shared cell half changed. The thirteenth number is optional.
            SHIFT_CELL cell{};
            double unused;
            if (sscanf(record + 2, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &cell.xMin, &cell.yMin,
                       &cell.xMax, &cell.yMax, &cell.BASX, &cell.BASY, &cell.A1, &cell.B1, &cell.C1, &cell.A2,
                       &cell.B2, &cell.C2, &unused) >= 12) {
                cell.loaded = true;
                s_cell = cell;
                ok = true;
            } else {
                log_me("lake chart: grid-shift record of cell %ld,%ld in %s is damaged", c, r, path);
            }
        }
        cl_free(record);
    }
    db_fclose(f);
    return ok;
}

} // namespace

// The first call must pass a non-zero reload. After that a cell is loaded again only when the
// point leaves the current one or reload is set; if loading fails, the point stays unchanged.
void ConvertUTMtoLatLon_grid(DPOINT* point, int reload)
{
    double x = point->x, y = point->y;
    if (!reload && !s_cell.loaded)
        return; // nothing until a cell was loaded
    bool inside = s_cell.loaded && s_cell.xMin <= x && x <= s_cell.xMax && s_cell.yMin <= y && y <= s_cell.yMax;
    if (reload || !inside) {
        if (!loadShiftCell(x, y))
            return;
    }
    // Uses the copies x and y, since point->x is overwritten before the second line needs it. With
    // A1 = 9, BASX = 500000, B1 = 0.00001 and C1 = 0, x = 500100 gives 9.001. In the second line
    // B2 goes with y and C2 with x.
    point->x = s_cell.A1 + (x - s_cell.BASX) * s_cell.B1 + (y - s_cell.BASY) * s_cell.C1;
    point->y = s_cell.A2 + (y - s_cell.BASY) * s_cell.B2 + (x - s_cell.BASX) * s_cell.C2;
}

void UtmTestReset(void) { s_cell = SHIFT_CELL{}; }
