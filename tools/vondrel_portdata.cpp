// vondrel-portdata: writes a port-services medium for tests, fuzz seeds and
// trying the unit with a chart card.
//
//   vondrel-portdata [options] OUT
//     --form F          separate (default: a separate port-services file),
//                       header (the same behind a length and magic header),
//                       chart (the magic at byte 4, the table at byte 64),
//                       own (the own medium's 58-byte header)
//     --site Q,X,Y[,NAME]
//                       a site of qualifier Q (1 port, 2 point of interest,
//                       3 lake, 4 town, 5 tide station, 6 current station,
//                       7 hut, 8 starting point, 9 resort, 10 park) at X,Y
//                       (Mercator metres); repeat for more
//     --sites FILE      sites from a description, one a line:
//                       "Q X Y [main=N] [items=A,B] NAME"
//     --language CODE   one more text language (English, code 1, is there)
//     --services FILE   what the sites offer and carry: service groups and
//                       items with texts in two languages and icons in two
//                       graphic modes, item data (tide and current
//                       stations of every layout in items 13 and 14, their
//                       fields typed as f:, w:, b:, z: values and referring
//                       to their standard ports by ref=NUMBER:OFFSET),
//                       common data, external files, photos and other data
//                       (the directives of vt::portdata::parseServices),
//                       read after the sites
//
// A separate file named like a chart with the extension BP2 is read as that
// chart's port services.
#include "testing/t_portdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace pd = vt::portdata;

[[noreturn]] void usage()
{
    fprintf(stderr, "usage: vondrel-portdata [--form separate|header|chart|own] [--site Q,X,Y[,NAME]]...\n"
                    "                        [--sites FILE] [--language CODE]... [--services FILE] OUT\n");
    exit(2);
}

bool parseSite(const char* text, pd::Site* s)
{
    long q = 0, x = 0, y = 0;
    int used = 0;
    if (sscanf(text, "%ld,%ld,%ld%n", &q, &x, &y, &used) != 3 || pd::kindCode((int)q) < 0 || x < -20038300 ||
        x > 20038300 || y < -20038300 || y > 20038300)
        return false;
    s->qualifier = (int)q;
    s->x = (S32)x;
    s->y = (S32)y;
    if (text[used] == ',')
        s->name = text + used + 1;
    else if (text[used] != 0)
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    pd::Medium medium;
    pd::Form form = pd::Form::Separate;
    const char* out = nullptr;
    const char* services = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--form" && i + 1 < argc) {
            const std::string f = argv[++i];
            if (f == "separate")
                form = pd::Form::Separate;
            else if (f == "header")
                form = pd::Form::SeparateWithHeader;
            else if (f == "chart")
                form = pd::Form::InsideChart;
            else if (f == "own")
                form = pd::Form::Own;
            else
                usage();
        } else if (a == "--site" && i + 1 < argc) {
            pd::Site s;
            if (!parseSite(argv[++i], &s)) {
                fprintf(stderr, "vondrel-portdata: bad site '%s'\n", argv[i]);
                return 2;
            }
            if (s.name.empty())
                s.name = "Site " + std::to_string(medium.sites.size() + 1);
            medium.sites.push_back(s);
        } else if (a == "--sites" && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            if (!in) {
                fprintf(stderr, "vondrel-portdata: cannot read %s\n", argv[i]);
                return 2;
            }
            std::stringstream text;
            text << in.rdbuf();
            std::string error;
            if (!pd::parse(text.str(), &medium, &error)) {
                fprintf(stderr, "vondrel-portdata: %s: %s\n", argv[i], error.c_str());
                return 2;
            }
        } else if (a == "--language" && i + 1 < argc) {
            const long code = strtol(argv[++i], nullptr, 10);
            if (code < 2 || code > 65535)
                usage();
            medium.languages.push_back({(U16)code, "Language " + std::to_string(code), {"Fuel", "Water"}});
        } else if (a == "--services" && i + 1 < argc) {
            services = argv[++i];
        } else if (a[0] == '-' || out != nullptr) {
            usage();
        } else {
            out = argv[i];
        }
    }
    if (out == nullptr)
        usage();
    for (const pd::Site& s : medium.sites)
        if (s.mainPort < 0 || s.mainPort > (int)medium.sites.size()) {
            fprintf(stderr, "vondrel-portdata: main port %d names no site\n", s.mainPort);
            return 2;
        }
    if (services != nullptr) {
        std::ifstream in(services);
        if (!in) {
            fprintf(stderr, "vondrel-portdata: cannot read %s\n", services);
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!pd::parseServices(text.str(), &medium, &error)) {
            fprintf(stderr, "vondrel-portdata: %s: %s\n", services, error.c_str());
            return 2;
        }
    }
    const std::vector<U8> bytes = pd::write(medium, form);
    FILE* f = fopen(out, "wb");
    if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "vondrel-portdata: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
