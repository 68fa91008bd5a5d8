// vondrel-nmealog: a receiver's log of a boat's track, a record a second
// (GGA, RMC, GSA, three GSV and HDG), for feeding the unit's GPS port, and
// with -a the AIS receiver's sentences of five targets around the boat.
//
//   vondrel-nmealog [-a] [-x STEP] [-q QUIET] [-b BEFORE] OUT [SECONDS [LAT LON [KNOTS COURSE]]]
//
// The boat starts at LAT LON (degrees, default 34.0 -84.0) on 1 March 2026
// at 12:00:00 UTC and runs at KNOTS (default 6) on COURSE (default 45)
// for SECONDS records (default 60); each line ends with CR LF. The log's
// clock (the RMC time) and every boat move STEP seconds (1 to 60, default
// 1) from one record to the next, so that a replay a record a second runs
// STEP times faster than real time. With -b the clock reads BEFORE seconds
// (0 to 43200) earlier than that all along, from 12:00:00 less BEFORE; the
// boat and the targets move as without it. A log that must end before
// another's first second, on a unit that keeps both, is made so.
//
// With -a each record also carries AIVDM sentences ('!'): a position report
// of every target heard (type 1 for class A, type 18 for class B) and, every
// sixth record, their static reports (type 5 in two sentences, type 24 parts
// A and B). The targets, in nautical miles east and north of the start:
//   366999001 class A, 10 kn west, on a collision course: it meets the boat
//             900 log seconds after the start;
//   211555002 class A, 1.5 NM off the boat's starboard beam on its course and
//             speed;
//   351000003 class B, 5 kn north, crossing astern of the boat;
//   357000004 class B, at anchor;
//   244000005 class A, 8 kn east, heard until the log's clock passes QUIET
//             seconds (default 300), silent from then on.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double COLLISION_AT_S = 900.0;
constexpr int STATIC_EVERY = 6;

std::string sentence(const std::string& body)
{
    unsigned x = 0;
    for (char c : body)
        x ^= (unsigned char)c;
    char ac[8];
    snprintf(ac, sizeof ac, "*%02X\r\n", x);
    return "$" + body + ac;
}

// An AIS message built field by field at its bit offsets, armoured six bits
// a character.
class Bits {
public:
    explicit Bits(unsigned n) : bits_(n, 0) {}
    Bits& set(unsigned offset, unsigned width, int64_t value)
    {
        for (unsigned i = 0; i < width; ++i)
            bits_[offset + i] = (char)(((uint64_t)value >> (width - 1 - i)) & 1);
        return *this;
    }
    Bits& text(unsigned offset, unsigned chars, const char* s)
    {
        const size_t n = strlen(s);
        for (unsigned i = 0; i < chars; ++i) {
            const char c = i < n ? s[i] : '@';
            set(offset + 6 * i, 6, c >= 64 ? c - 64 : c);
        }
        return *this;
    }
    std::string armour(int* fill) const
    {
        std::vector<char> b = bits_;
        *fill = (int)((6 - b.size() % 6) % 6);
        b.resize(b.size() + *fill, 0);
        std::string out;
        for (size_t k = 0; k < b.size(); k += 6) {
            unsigned v = 0;
            for (size_t i = 0; i < 6; ++i)
                v = v << 1 | (unsigned)b[k + i];
            out += (char)(v < 40 ? v + 48 : v + 56);
        }
        return out;
    }

private:
    std::vector<char> bits_;
};

std::string vdm(int count, int number, const std::string& seq, const std::string& part, int fill)
{
    char ac[32];
    snprintf(ac, sizeof ac, "AIVDM,%d,%d,", count, number);
    const std::string body = std::string(ac) + seq + ",A," + part + "," + std::to_string(fill);
    return "!" + sentence(body).substr(1);
}

// One sentence of a message that fits, two of one that does not.
std::string vdmOf(const Bits& m, int* seq)
{
    int fill = 0;
    const std::string text = m.armour(&fill);
    if (text.size() <= 60)
        return vdm(1, 1, "", text, fill);
    const std::string id = std::to_string(*seq);
    *seq = (*seq + 1) % 10;
    return vdm(2, 1, id, text.substr(0, 60), 0) + vdm(2, 2, id, text.substr(60), fill);
}

struct Target {
    unsigned mmsi;
    bool classA;
    double east, north; // nautical miles from the boat's start
    double knots, course;
    const char* name;
    int type; // ship type
};

// Where a boat that starts at (east, north) is after t seconds.
void advance(double east, double north, double knots, double course, double t, double* e, double* n)
{
    const double miles = knots * t / 3600.0;
    *e = east + miles * std::sin(course * M_PI / 180.0);
    *n = north + miles * std::cos(course * M_PI / 180.0);
}

std::vector<Target> targets(double knots, double course)
{
    // The collision course: where the boat is at COLLISION_AT_S, reached
    // from 2.5 NM east of it at 10 kn west.
    double meetE = 0.0, meetN = 0.0;
    advance(0.0, 0.0, knots, course, COLLISION_AT_S, &meetE, &meetN);
    const double beam = (course + 90.0) * M_PI / 180.0;
    return {
        {366999001, true, meetE + 10.0 * COLLISION_AT_S / 3600.0, meetN, 10.0, 270.0, "BEARING DOWN", 70},
        {211555002, true, 1.5 * std::sin(beam), 1.5 * std::cos(beam), knots, course, "ALONGSIDE", 30},
        {351000003, false, -2.0, -3.0, 5.0, 0.0, "ASTERN", 37},
        {357000004, false, -1.5, 2.0, 0.0, 0.0, "AT ANCHOR", 36},
        {244000005, true, -3.0, 0.5, 8.0, 90.0, "GONE QUIET", 52},
    };
}

int64_t minutes10k(double degrees)
{
    return (int64_t)std::lround(degrees * 600000.0);
}

// The AIS sentences of one record at log time t (seconds), which the
// clock reads as its second `second` of a minute.
std::string aisRecord(const std::vector<Target>& all, double lat0, double lon0, double t, int second, double quiet,
                      bool statics, int* seq)
{
    std::string out;
    for (const Target& g : all) {
        if (g.mmsi == 244000005 && t > quiet)
            continue;
        double e = 0.0, n = 0.0;
        advance(g.east, g.north, g.knots, g.course, t, &e, &n);
        const double lat = lat0 + n / 60.0;
        const double lon = lon0 + e / (60.0 * std::cos(lat0 * M_PI / 180.0));
        const int sog = (int)std::lround(g.knots * 10.0);
        const int cog = (int)std::lround(g.course * 10.0) % 3600;
        if (g.classA) {
            Bits m(168);
            m.set(0, 6, 1).set(8, 30, g.mmsi).set(38, 4, g.knots > 0.0 ? 0 : 1).set(42, 8, 0).set(50, 10, sog);
            m.set(60, 1, 1).set(61, 28, minutes10k(lon)).set(89, 27, minutes10k(lat)).set(116, 12, cog);
            m.set(128, 9, (int)std::lround(g.course) % 360).set(137, 6, second);
            out += vdmOf(m, seq);
        } else {
            Bits m(168);
            m.set(0, 6, 18).set(8, 30, g.mmsi).set(46, 10, sog).set(56, 1, 1).set(57, 28, minutes10k(lon));
            m.set(85, 27, minutes10k(lat)).set(112, 12, cog).set(124, 9, 511).set(133, 6, second).set(141, 1, 1);
            out += vdmOf(m, seq);
        }
        if (!statics)
            continue;
        if (g.classA) {
            Bits m(424);
            m.set(0, 6, 5).set(8, 30, g.mmsi).set(40, 30, 9000000 + g.mmsi % 1000).text(70, 7, "VDL");
            m.text(112, 20, g.name).set(232, 8, g.type).set(240, 9, 20).set(249, 9, 5).set(258, 6, 3);
            m.set(264, 6, 3).set(270, 4, 1).set(274, 4, 3).set(278, 5, 2).set(283, 5, 8).set(288, 6, 30);
            m.set(294, 8, 25).text(302, 20, "SAVANNAH");
            out += vdmOf(m, seq);
        } else {
            Bits a(168);
            a.set(0, 6, 24).set(8, 30, g.mmsi).set(38, 2, 0).text(40, 20, g.name);
            out += vdmOf(a, seq);
            Bits b(168);
            b.set(0, 6, 24).set(8, 30, g.mmsi).set(38, 2, 1).set(40, 8, g.type).text(48, 7, "VDL").text(90, 7, "B");
            b.set(132, 9, 8).set(141, 9, 2).set(150, 6, 2).set(156, 6, 1);
            out += vdmOf(b, seq);
        }
    }
    return out;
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
    bool ais = false;
    int step = 1;
    int quiet = 300;
    int before = 0;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (strcmp(argv[first], "-a") == 0) {
            ais = true;
        } else if (strcmp(argv[first], "-x") == 0 && first + 1 < argc) {
            step = atoi(argv[++first]);
        } else if (strcmp(argv[first], "-q") == 0 && first + 1 < argc) {
            quiet = atoi(argv[++first]);
        } else if (strcmp(argv[first], "-b") == 0 && first + 1 < argc) {
            before = atoi(argv[++first]);
        } else {
            step = 0; // an unknown option, or one without its value
            break;
        }
    }
    argc -= first - 1;
    argv += first - 1;
    if (argc < 2 || step < 1 || step > 60 || quiet < 0 || before < 0 || before > 43200) {
        fprintf(stderr,
                "usage: vondrel-nmealog [-a] [-x STEP] [-q QUIET] [-b BEFORE] OUT [SECONDS [LAT LON [KNOTS COURSE]]]\n");
        return 1;
    }
    const int seconds = argc > 2 ? atoi(argv[2]) : 60;
    double lat = argc > 4 ? atof(argv[3]) : 34.0;
    double lon = argc > 4 ? atof(argv[4]) : -84.0;
    const double knots = argc > 6 ? atof(argv[5]) : 6.0;
    const double course = argc > 6 ? atof(argv[6]) : 45.0;
    FILE* out = fopen(argv[1], "wb");
    if (out == nullptr || seconds <= 0 || (long)seconds * step > 43200 || std::fabs(lat) > 80.0 || std::fabs(lon) > 180.0) {
        fprintf(stderr, "vondrel-nmealog: cannot write %s, or bad arguments\n", argv[1]);
        return 1;
    }
    const double rad = course * M_PI / 180.0;
    const double metresPerStep = knots * 1852.0 / 3600.0 * step;
    const double lat0 = lat, lon0 = lon;
    const std::vector<Target> fleet = targets(knots, course);
    int seq = 0;
    for (int k = 0; k < seconds; ++k) {
        const int t = k * step;
        const int clock = 12 * 3600 - before + t; // seconds of the day
        char time[16];
        snprintf(time, sizeof time, "%02d%02d%02d", clock / 3600, (clock / 60) % 60, clock % 60);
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
        if (ais)
            fputs(aisRecord(fleet, lat0, lon0, t, clock % 60, quiet, k % STATIC_EVERY == 0, &seq).c_str(), out);
        lat += metresPerStep * std::cos(rad) / 1852.0 / 60.0;
        lon += metresPerStep * std::sin(rad) / (1852.0 * 60.0 * std::cos(lat * M_PI / 180.0));
    }
    return fclose(out) == 0 ? 0 : 1;
}
