// vondrel-nmealog: a receiver's log of a boat's track, a second at a time
// (GGA, RMC, GSA, three GSV and HDG), for feeding the unit's GPS port.
//
//   vondrel-nmealog OUT [SECONDS [LAT LON [KNOTS COURSE]]]
//
// The boat starts at LAT LON (degrees, default 34.0 -84.0) on 1 March 2026
// at 12:00:00 UTC and runs at KNOTS (default 6) on COURSE (default 45)
// for SECONDS (default 60); each line ends with CR LF.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string sentence(const std::string& body)
{
    unsigned x = 0;
    for (char c : body)
        x ^= (unsigned char)c;
    char ac[8];
    snprintf(ac, sizeof ac, "*%02X\r\n", x);
    return "$" + body + ac;
}

// ddmm.mmmm,N or dddmm.mmmm,E with the hemisphere.
std::string coordinate(double deg, int degreeDigits, char pos, char neg)
{
    const char hemisphere = deg < 0 ? neg : pos;
    deg = std::fabs(deg);
    const int whole = (int)deg;
    char ac[32];
    snprintf(ac, sizeof ac, "%0*d%07.4f,%c", degreeDigits, whole, (deg - whole) * 60.0, hemisphere);
    return ac;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: vondrel-nmealog OUT [SECONDS [LAT LON [KNOTS COURSE]]]\n");
        return 1;
    }
    const int seconds = argc > 2 ? atoi(argv[2]) : 60;
    double lat = argc > 4 ? atof(argv[3]) : 34.0;
    double lon = argc > 4 ? atof(argv[4]) : -84.0;
    const double knots = argc > 6 ? atof(argv[5]) : 6.0;
    const double course = argc > 6 ? atof(argv[6]) : 45.0;
    FILE* out = fopen(argv[1], "wb");
    if (out == nullptr || seconds <= 0 || seconds > 86400 || std::fabs(lat) > 80.0 || std::fabs(lon) > 180.0) {
        fprintf(stderr, "vondrel-nmealog: cannot write %s, or bad arguments\n", argv[1]);
        return 1;
    }
    const double rad = course * M_PI / 180.0;
    const double metresPerSecond = knots * 1852.0 / 3600.0;
    for (int t = 0; t < seconds; ++t) {
        char time[16];
        snprintf(time, sizeof time, "%02d%02d%02d", 12 + t / 3600, (t / 60) % 60, t % 60);
        const std::string pos = coordinate(lat, 2, 'N', 'S') + "," + coordinate(lon, 3, 'E', 'W');
        char body[200];
        snprintf(body, sizeof body, "GPGGA,%s,%s,1,%02d,0.9,12.5,M,-30.1,M,,", time, pos.c_str(), 8 + t % 3);
        fputs(sentence(body).c_str(), out);
        snprintf(body, sizeof body, "GPRMC,%s,A,%s,%.1f,%.1f,010326,,", time, pos.c_str(), knots, course);
        fputs(sentence(body).c_str(), out);
        fputs(sentence("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1").c_str(), out);
        const int drift = t % 5;
        snprintf(body, sizeof body, "GPGSV,3,1,10,04,%02d,083,46,05,17,308,41,09,07,344,39,12,22,228,%02d", 40 + drift,
                 40 + drift);
        fputs(sentence(body).c_str(), out);
        fputs(sentence("GPGSV,3,2,10,16,57,208,39,18,67,296,40,19,40,246,00,22,42,067,42").c_str(), out);
        fputs(sentence("GPGSV,3,3,10,24,14,311,43,27,05,244,00").c_str(), out);
        snprintf(body, sizeof body, "HCHDG,%.1f,0.0,E,0.0,E", std::fmod(course + (t % 3) - 1 + 360.0, 360.0));
        fputs(sentence(body).c_str(), out);
        lat += metresPerSecond * std::cos(rad) / 1852.0 / 60.0;
        lon += metresPerSecond * std::sin(rad) / (1852.0 * 60.0 * std::cos(lat * M_PI / 180.0));
    }
    return fclose(out) == 0 ? 0 : 1;
}
