// Transverse Mercator on the WGS-84 ellipsoid in the card's own zone and
// hemisphere, the UTM band letters, and the card's optional grid shift.
//
// The card's grid is laid out in one zone: a point is always projected with
// that zone's central meridian, even when it lies in a neighbouring zone,
// and the card's hemisphere word (below 1: southern) decides the false
// northing whatever the sign of the latitude.
#pragma once

#include "lake_chart/cl_types.h"

constexpr int CL_ELLIPSOIDS = 24;
constexpr int CL_WGS84 = 23;

typedef struct {
    int id;
    const char* name;
    double equatorialRadius;
    double eccentricitySquared;
} ELLIPSOID;
extern const ELLIPSOID ClEllipsoid[CL_ELLIPSOIDS];

// zoneText receives "%d%c" of the point's own zone and band, at most 7
// characters and a terminator; it may be null.
void LLtoUTM(int iEllipsoid, double latitude, double longitude, double* northing, double* easting, int zone,
             char* zoneText, int hemisphere);
void UTMtoLL(int iEllipsoid, double northing, double easting, int zone, int hemisphere, double* latitude,
             double* longitude);
char UTMLetterDesignator(double latitude);

int Convert_Geodetic_To_UTM(double latitude, double longitude, int zone, int* zoneNumber, char* letter,
                            double* easting, double* northing, int hemisphere);
// (longitude, latitude) in degrees to (easting, northing) in place, and back.
void ConvertLatLontoUTM(DPOINT* point, int zone, char* zoneText, int hemisphere);
void ConvertUTMtoLatLon(DPOINT* point, int zone, int hemisphere);

// The card's piecewise affine correction from its "LLTRAN.txt", in place.
// The cell last loaded is kept; reload loads the point's cell first. A
// missing file, a point outside the file's grid or a record the file does
// not hold leaves the point unchanged.
void ConvertUTMtoLatLon_grid(DPOINT* point, int reload);

// Test-only: forgets the loaded grid-shift cell.
void UtmTestReset(void);
