// vondrel-chartgen: writes a vector chart file for tests, fuzz seeds and
// trying the unit with a chart card.
//
//   vondrel-chartgen [options] OUT
//     --map L,B,R,T[,RX,RY]  a map with this box (Mercator metres) and grid
//                            (grid units, default 512,512); repeat for more
//     --width-code N         width code (0-3) of every record's length but
//                            the file head's (default 1)
//     --identification HEX  the value at byte 4 (default 081273AB)
//     --deleted-directory   a deleted directory record before the real one
//     --linked              the directory lies behind a link record
//     --size BYTES          zero bytes after the records up to BYTES
//     --dense SEED[,LINES,AREAS,POINTS,MAXPOINTS]
//                           instead of the maps: one map full of layers and
//                           features, random walks from SEED (default 200
//                           lines, 100 areas, 100 points, up to 300 points
//                           an element)
//     --harbour             instead of the maps: the harbour map of the
//                           presentation's pictures (land, depth areas,
//                           contours, cables, roads, seabed, restricted
//                           areas and soundings)
//     --at LAT,LON          with --harbour: the map placed so that the middle
//                           of the harbour drawing lies at this position
//                           (degrees; the map stays 65536 m square)
//     --points              with --harbour: its texts and point layers
//                           (navaids and lights with sectors, rocks,
//                           wrecks, seabed texts, landmarks, annotations)
//     --site Q,X,Y          a port-services site of qualifier Q (1 port,
//                           5 tide station, 6 current station) at X,Y
//                           (Mercator metres); repeat for more. The sites,
//                           named by kind and number ("Tide 2"), go to a
//                           separate port-services file named like OUT with
//                           the extension BP2, which the unit reads as the
//                           chart's port services
//     --aerial              with --harbour: the chart's aerial photos, an AP
//                           file named like OUT with the extension AP over
//                           the harbour, and its two photos (a JPEG and a
//                           TPG) in the TOPDOWN folder beside OUT
//     --aerial-jp2          with --aerial: a third photo, a JPEG 2000 file
//                           (written by opj_compress, 256 x 256 tiles) over
//                           the square north of the harbour drawing's middle
//     --panoramic           with --harbour and a port --site: the port's
//                           panoramic photo, a photo chart named like OUT
//                           with the extension PP whose point (photo 42,
//                           folder ORVANE/CHARTS/PANO/) the first port's
//                           services name, and the photo 42.JPG in PANO/
//                           beside OUT
//     --pilot-book NAME     with a port --site: the first port's services
//                           name the page NAME of the card's pilot book
//                           (a path under its pilot-book folder, such as
//                           /1.pbp), which INFO on the port offers
//     --services FILE       what those sites offer and carry (service groups
//                           and items, other data such as "Tel.", ...), as
//                           vondrel-portdata --services reads it
//     --hill X,Y            a 3D terrain dataset: a hill of 8 x 8 tiles of
//                           2048 m whose middle is X,Y (Mercator metres),
//                           its tiles in 3D/ and its photo in 3D/TopDown/
//                           linked at resolution 2. Alone, OUT names the
//                           dataset's header (NAME.DDS, with NAME.D2T beside
//                           it) and no chart is written; with a chart, the
//                           dataset is HILL.DDS beside OUT
//
// The file holds the file head, the map directory, the map headers in the
// order given and a link that ends the chain; a dense chart's layers and
// features follow that link.
#include "chart_sdk/geodesy/nv_conv.h"
#include "image_codecs/tpg_writer.h"
#include "testing/t_apfile.h"
#include "testing/t_chartgen.h"
#include "testing/t_portdata.h"
#include "tools/dam_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

void usage()
{
    fprintf(stderr,
            "usage: vondrel-chartgen [--map L,B,R,T[,RX,RY]]... [--width-code N] [--identification HEX]\n"
            "                        [--deleted-directory] [--linked] [--size BYTES]\n"
            "                        [--dense SEED[,LINES,AREAS,POINTS,MAXPOINTS]] [--harbour [--at LAT,LON] [--points] [--panoramic]]\n"
            "                        [--site Q,X,Y]... [--services FILE] [--pilot-book NAME] [--hill X,Y] OUT\n");
    exit(2);
}

bool parseMap(const char* text, vt::chart::MapHeader* m)
{
    long v[6] = {0, 0, 0, 0, 512, 512};
    int n = 0;
    const char* p = text;
    while (n < 6) {
        char* end = nullptr;
        v[n++] = strtol(p, &end, 10);
        if (end == p)
            return false;
        if (*end == '\0')
            break;
        if (*end != ',')
            return false;
        p = end + 1;
    }
    if (n != 4 && n != 6)
        return false;
    m->left = (S32)v[0];
    m->bottom = (S32)v[1];
    m->right = (S32)v[2];
    m->top = (S32)v[3];
    m->resolutionX = (S32)v[4];
    m->resolutionY = (S32)v[5];
    return true;
}

bool parseDense(const char* text, vt::chart::DenseChart* d)
{
    unsigned long v[5] = {1, 200, 100, 100, 300};
    int n = 0;
    const char* p = text;
    while (n < 5) {
        char* end = nullptr;
        v[n++] = strtoul(p, &end, 10);
        if (end == p)
            return false;
        if (*end == '\0')
            break;
        if (*end != ',')
            return false;
        p = end + 1;
    }
    if (n != 1 && n != 5)
        return false;
    for (int i = 1; i < 5; ++i)
        if (v[i] > 100000)
            return false;
    d->seed = (unsigned)v[0];
    d->lines = (int)v[1];
    d->areas = (int)v[2];
    d->points = (int)v[3];
    d->maxPointsPerElement = (int)v[4];
    return true;
}

// "Q,X,Y" to a site named by its kind and its number (from 1).
bool parseSite(const char* text, int number, vt::portdata::Site* site)
{
    long q = 0, x = 0, y = 0;
    char extra = 0;
    if (sscanf(text, "%ld,%ld,%ld%c", &q, &x, &y, &extra) != 3 || vt::portdata::kindCode((int)q) < 0 ||
        x < -20038300 || x > 20038300 || y < -15433198 || y > 15433198)
        return false;
    static const char* const kinds[] = {"Site",  "Port", "Interest", "Lake",  "Town",  "Tide",
                                        "Current", "Hut", "Start",    "Resort", "Park"};
    site->qualifier = (int)q;
    site->x = (S32)x;
    site->y = (S32)y;
    site->name = std::string(q >= 0 && q <= 10 ? kinds[q] : "Site") + " " + std::to_string(number);
    return true;
}

// OUT with its extension (if any) replaced by BP2.
std::string portServicesPath(const std::string& out)
{
    const size_t slash = out.rfind('/');
    const size_t dot = out.rfind('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? out.substr(0, dot) : out;
    return stem + ".BP2";
}

// The map's corner for a harbour whose drawing (800 x 600 cells from the
// origin) is centred on LAT,LON, in the chart's Mercator metres.
bool parseAt(const char* text, vt::chart::HarbourChart* h)
{
    double lat = 0, lon = 0;
    char tail = 0;
    if (sscanf(text, "%lf,%lf%c", &lat, &lon, &tail) != 2 || lat <= -85 || lat >= 85 || lon < -180 || lon > 180)
        return false;
    POINT mm{};
    const POSITION at{lat, lon};
    if (nv_DegrToMeter(&at, &mm) != 0x80000000u)
        return false;
    const double x = mm.x, y = mm.y;
    h->mapLeft = (S32)std::lround(x) - (S32)h->originX - 400 * h->cell;
    h->mapBottom = (S32)std::lround(y) - (S32)h->originY - 300 * h->cell;
    return true;
}

// A picture of shore, sand and sea with a grid of fields: what an aerial
// photo of the harbour might show, plain enough to see where it lands.
std::vector<U8> aerialPicture(S32 size, U8 tint)
{
    std::vector<U8> rgb((size_t)size * size * 3);
    for (S32 y = 0; y < size; ++y)
        for (S32 x = 0; x < size; ++x) {
            U8* p = &rgb[((size_t)y * size + x) * 3];
            const bool sea = x + y / 2 > size;
            const bool lane = (x / 32 + y / 32) % 5 == 0;
            p[0] = sea ? 20 : lane ? 200 : (U8)(90 + tint);
            p[1] = sea ? (U8)(90 + (x * 60) / size) : lane ? 180 : 140;
            p[2] = sea ? 170 : lane ? 120 : 60;
        }
    return rgb;
}

bool writeBytes(const std::string& path, const std::vector<U8>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f != nullptr && !bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr && fclose(f) != 0)
        ok = false;
    return ok;
}

// A panorama of sky over a strip of land and the sea, 400 x 300.
std::vector<U8> panoramaPicture()
{
    constexpr S32 W = 400, H = 300;
    std::vector<U8> rgb((size_t)W * H * 3);
    for (S32 y = 0; y < H; ++y)
        for (S32 x = 0; x < W; ++x) {
            U8* p = &rgb[((size_t)y * W + x) * 3];
            const bool sky = y < 170, land = !sky && y < 200;
            p[0] = sky ? 110 : land ? 90 : 20;
            p[1] = sky ? 170 : land ? 140 : 70;
            p[2] = sky ? 230 : land ? 60 : 140;
        }
    return rgb;
}

// The first port's panoramic photo: the photo chart beside OUT, the photo
// in PANO/, and the port's services naming the chart's point.
constexpr U32 PANORAMA_NUMBER = 42, PANORAMA_UID = 4201;
constexpr U16 PANORAMA_FILE_ITEM = 60, PANORAMA_PHOTO_ITEM = 61;

bool writePanoramic(const std::string& out, const vt::chart::HarbourChart& hc, vt::portdata::Medium* pSites)
{
    vt::portdata::Site* port = nullptr;
    for (vt::portdata::Site& s : pSites->sites)
        if (s.qualifier == 1 && port == nullptr)
            port = &s;
    if (port == nullptr)
        return false;
    const size_t slash = out.rfind('/'), dot = out.rfind('.');
    const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash);
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? out.substr(0, dot) : out;
    vt::chart::PhotoChart c;
    c.mapLeft = hc.mapLeft;
    c.mapBottom = hc.mapBottom;
    c.points = {{port->x, port->y, PANORAMA_UID, PANORAMA_NUMBER}};
    c.folder = "ORVANE/CHARTS/PANO/";
    mkdir((dir + "/PANO").c_str(), 0755);
    const std::vector<U8> rgb = panoramaPicture();
    if (!writeBytes(stem + ".PP", vt::chart::buildPhotoChart(c)) ||
        !writeBytes(dir + "/PANO/" + std::to_string(PANORAMA_NUMBER) + ".JPG",
                    TPG_WRITER_vJpeg(rgb.data(), 400, 300, 3, 90)))
        return false;
    if (pSites->fileItem == 0)
        pSites->fileItem = PANORAMA_FILE_ITEM;
    if (pSites->photoItem == 0)
        pSites->photoItem = PANORAMA_PHOTO_ITEM;
    pSites->externalFiles.push_back(std::to_string(PANORAMA_NUMBER) + ".JPG");
    pSites->photoBlocks.push_back(
        {vt::portdata::PhotoGroup{215, {vt::portdata::Photo{(U16)pSites->externalFiles.size(), PANORAMA_UID}}}});
    port->data.push_back({pSites->photoItem, vt::portdata::photoBlockOffset((U32)pSites->photoBlocks.size())});
    return true;
}

// The first port's services naming a page of the card's pilot book.
bool namePilotBook(const std::string& page, vt::portdata::Medium* pSites)
{
    vt::portdata::Site* port = nullptr;
    for (vt::portdata::Site& s : pSites->sites)
        if (s.qualifier == 1 && port == nullptr)
            port = &s;
    if (port == nullptr || page.empty())
        return false;
    if (pSites->fileItem == 0)
        pSites->fileItem = PANORAMA_FILE_ITEM;
    pSites->externalFiles.push_back(page);
    port->data.push_back({pSites->fileItem, vt::portdata::fileOffset((U32)pSites->externalFiles.size())});
    return true;
}

// The JPEG 2000 photo: the picture written as a PPM and compressed losslessly
// in 256 x 256 tiles by opj_compress into TOPDOWN/NAME.
bool writeJp2Photo(const std::string& topdown, const std::string& name, S32 size)
{
    const std::vector<U8> rgb = aerialPicture(size, 120);
    const std::string ppm = topdown + "/" + name + ".ppm";
    const std::string head = "P6\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n";
    std::vector<U8> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
    if (!writeBytes(ppm, bytes))
        return false;
    const std::string cmd = "opj_compress -i '" + ppm + "' -o '" + topdown + "/" + name + "' -t 256,256 >/dev/null 2>&1";
    const bool ok = std::system(cmd.c_str()) == 0;
    remove(ppm.c_str());
    return ok;
}

// The AP file beside OUT and its photos in TOPDOWN/: a JPEG over the west
// half of the harbour drawing and a TPG over the east half.
bool writeAerial(const std::string& out, const vt::chart::HarbourChart& h, bool jp2)
{
    const size_t slash = out.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash);
    const size_t dot = out.rfind('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? out.substr(0, dot) : out;
    const std::string base = stem.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string topdown = dir + "/TOPDOWN";
    mkdir(topdown.c_str(), 0755);
    const S32 cx = h.mapLeft + (S32)h.originX + 400 * h.cell, cy = h.mapBottom + (S32)h.originY + 300 * h.cell;
    const S32 half = 300 * h.cell;
    vt::ap::Photo jpeg;
    jpeg.name = base + "W.JPG";
    jpeg.left = cx - 2 * half, jpeg.bottom = cy - half, jpeg.right = cx, jpeg.top = cy + half;
    jpeg.width = jpeg.height = 512;
    jpeg.lowest = -100, jpeg.highest = 100;
    vt::ap::Photo tpg = jpeg;
    tpg.name = base + "E.TPG";
    tpg.left = cx, tpg.right = cx + 2 * half;
    tpg.width = tpg.height = 1024;
    vt::ap::File f;
    f.photo(jpeg);
    f.photo(tpg);
    vt::ap::Photo north = jpeg;
    if (jp2) {
        north.name = base + "N.JP2";
        north.left = cx - half, north.right = cx + half, north.bottom = cy + half, north.top = cy + 3 * half;
        f.photo(north);
    }
    f.end();
    const std::vector<U8> west = aerialPicture(512, 0);
    const std::vector<U8> east = aerialPicture(1024, 60);
    TpgWriteJob job = {east.data(), 1024, 1024, 256, 85, TPG_PREFIX_STORED, {}, nullptr};
    return f.write(stem + ".AP") &&
           writeBytes(topdown + "/" + jpeg.name, TPG_WRITER_vJpeg(west.data(), 512, 512, 3, 85)) &&
           TPG_WRITER_bWrite(topdown + "/" + tpg.name, job) && (!jp2 || writeJp2Photo(topdown, north.name, 512));
}

// The hill dataset NAME.DDS in the folder of OUT, its middle at (x, y).
bool writeHill(const std::string& out, const std::string& name, double x, double y)
{
    const size_t slash = out.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash);
    DamGenSpec s;
    s.shape = DAMGEN_HILL;
    s.columns = s.rows = 8;
    s.tileMetres = 2048.0;
    s.gridPower = 6;
    s.splitLevel = 6; // blocks within the unit's 4096-byte cache blocks
    s.originX = x - 4 * s.tileMetres;
    s.originY = y - 4 * s.tileMetres;
    s.rgbCodec = 0;
    s.heightAndShading = true; // the hill's heights: land shows the photo, water the depth colours
    s.greySide = 512;
    s.validityMap = false;
    s.photoSide = 256;
    const std::string error = DAMGEN_sWrite(s, dir, name);
    if (!error.empty())
        fprintf(stderr, "vondrel-chartgen: %s\n", error.c_str());
    return error.empty();
}

} // namespace

int main(int argc, char** argv)
{
    vt::chart::ChartLayout layout;
    unsigned long size = 0;
    const char* out = nullptr;
    bool dense = false;
    bool harbour = false;
    bool aerial = false;
    bool aerialJp2 = false;
    bool panoramic = false;
    vt::chart::HarbourChart harbourChart;
    vt::chart::DenseChart denseChart;
    vt::portdata::Medium sites;
    const char* services = nullptr;
    const char* pilotBook = nullptr;
    bool hill = false;
    double hillX = 0, hillY = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (strcmp(a, "--map") == 0 && hasValue) {
            vt::chart::MapHeader m;
            m.code = (U16)(layout.maps.size() + 1);
            if (!parseMap(argv[++i], &m))
                usage();
            layout.maps.push_back(m);
        } else if (strcmp(a, "--width-code") == 0 && hasValue) {
            layout.widthCode = atoi(argv[++i]);
            if (layout.widthCode < 0 || layout.widthCode > 3)
                usage();
        } else if (strcmp(a, "--identification") == 0 && hasValue) {
            layout.identification = (U32)strtoul(argv[++i], nullptr, 16);
        } else if (strcmp(a, "--deleted-directory") == 0) {
            layout.deletedDirectoryFirst = true;
        } else if (strcmp(a, "--linked") == 0) {
            layout.directoryBehindLink = true;
        } else if (strcmp(a, "--dense") == 0 && hasValue) {
            dense = true;
            if (!parseDense(argv[++i], &denseChart))
                usage();
        } else if (strcmp(a, "--harbour") == 0) {
            harbour = true;
        } else if (strcmp(a, "--at") == 0 && hasValue) {
            if (!parseAt(argv[++i], &harbourChart))
                usage();
        } else if (strcmp(a, "--aerial") == 0) {
            aerial = true;
        } else if (strcmp(a, "--aerial-jp2") == 0) {
            aerialJp2 = true;
        } else if (strcmp(a, "--panoramic") == 0) {
            panoramic = true;
        } else if (strcmp(a, "--points") == 0) {
            harbourChart.points = true;
        } else if (strcmp(a, "--site") == 0 && hasValue) {
            vt::portdata::Site site;
            if (!parseSite(argv[++i], (int)sites.sites.size() + 1, &site))
                usage();
            sites.sites.push_back(site);
        } else if (strcmp(a, "--services") == 0 && hasValue) {
            services = argv[++i];
        } else if (strcmp(a, "--pilot-book") == 0 && hasValue) {
            pilotBook = argv[++i];
        } else if (strcmp(a, "--hill") == 0 && hasValue) {
            hill = sscanf(argv[++i], "%lf,%lf", &hillX, &hillY) == 2;
            if (!hill)
                usage();
        } else if (strcmp(a, "--size") == 0 && hasValue) {
            size = strtoul(argv[++i], nullptr, 10);
        } else if (a[0] != '-' && out == nullptr) {
            out = a;
        } else {
            usage();
        }
    }
    if (out == nullptr)
        usage();
    if (hill && !harbour && !dense && layout.maps.empty() && sites.sites.empty()) {
        const std::string path = out;
        const size_t slash = path.rfind('/'), dot = path.rfind('.');
        const size_t from = slash == std::string::npos ? 0 : slash + 1;
        const std::string name = path.substr(from, dot != std::string::npos && dot > from ? dot - from : std::string::npos);
        return writeHill(path, name, hillX, hillY) ? 0 : 1;
    }
    if (services != nullptr) {
        FILE* in = fopen(services, "rb");
        std::string text;
        char buf[4096];
        for (size_t n; in != nullptr && (n = fread(buf, 1, sizeof buf, in)) > 0;)
            text.append(buf, n);
        std::string error;
        if (in == nullptr || (fclose(in), !vt::portdata::parseServices(text, &sites, &error))) {
            fprintf(stderr, "vondrel-chartgen: %s: %s\n", services, in == nullptr ? "cannot read" : error.c_str());
            return 2;
        }
    }
    if (pilotBook != nullptr && !namePilotBook(pilotBook, &sites)) {
        fprintf(stderr, "vondrel-chartgen: no port --site to name the pilot book's page %s\n", pilotBook);
        return 2;
    }
    // The directory's length must fit the width code's length field.
    const size_t maxMaps = layout.widthCode == 0 ? 63 : layout.widthCode == 1 ? 16383 : 0x3FFFFFFF;
    if (layout.maps.size() > maxMaps) {
        fprintf(stderr, "vondrel-chartgen: width code %d holds at most %zu maps\n", layout.widthCode, maxMaps);
        return 2;
    }
    std::vector<U8> file = harbour ? vt::chart::buildHarbourChart(harbourChart)
                           : dense ? vt::chart::buildDenseChart(denseChart)
                                   : vt::chart::buildChart(layout);
    if (size > file.size())
        file.resize(size, 0);
    FILE* f = fopen(out, "wb");
    bool ok = f != nullptr && fwrite(file.data(), 1, file.size(), f) == file.size();
    if (f != nullptr && fclose(f) != 0)
        ok = false;
    if (!ok) {
        fprintf(stderr, "vondrel-chartgen: cannot write %s\n", out);
        return 1;
    }
    if (hill && !writeHill(out, "HILL", hillX, hillY))
        return 1;
    if (aerialJp2 && !aerial)
        usage();
    if (aerial && (!harbour || !writeAerial(out, harbourChart, aerialJp2))) {
        fprintf(stderr, "vondrel-chartgen: cannot write the aerial photos beside %s\n", out);
        return 1;
    }
    if (panoramic && (!harbour || !writePanoramic(out, harbourChart, &sites))) {
        fprintf(stderr, "vondrel-chartgen: cannot write the panoramic photo beside %s (a port --site?)\n", out);
        return 1;
    }
    if (!sites.sites.empty()) {
        const std::string path = portServicesPath(out);
        const std::vector<U8> bytes = vt::portdata::write(sites, vt::portdata::Form::Separate);
        FILE* s = fopen(path.c_str(), "wb");
        ok = s != nullptr && fwrite(bytes.data(), 1, bytes.size(), s) == bytes.size();
        if (s != nullptr && fclose(s) != 0)
            ok = false;
        if (!ok) {
            fprintf(stderr, "vondrel-chartgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
