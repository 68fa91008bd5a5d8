// Lake-chart card folders written from the file layouts.
#include "testing/t_lakecard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace vt::lake {

namespace {

void put32(std::string& s, S32 v)
{
    U32 u = (U32)v;
    for (int i = 0; i < 4; ++i)
        s.push_back((char)(u >> (8 * i) & 0xFF));
}

void put16(std::string& s, S16 v)
{
    U16 u = (U16)v;
    s.push_back((char)(u & 0xFF));
    s.push_back((char)(u >> 8));
}

void putF64(std::string& s, double d)
{
    U64 u;
    memcpy(&u, &d, sizeof u);
    for (int i = 0; i < 8; ++i)
        s.push_back((char)(u >> (8 * i) & 0xFF));
}

bool makeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0) {
                struct stat st;
                if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    return false;
            }
        }
    }
    return true;
}

bool writeFile(const std::string& path, const std::string& bytes, std::string* error)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        if (f != nullptr)
            fclose(f);
        *error = "cannot write " + path;
        return false;
    }
    return fclose(f) == 0 || (*error = "cannot close " + path, false);
}

} // namespace

std::string folderOf(const std::string& cardPath)
{
    std::string p = cardPath;
    if (!p.empty() && p.back() != '/')
        p += '/';
    return p + "Dorrim/";
}

std::string setupBytes(const Card& card)
{
    std::string s;
    put32(s, card.zone);       // 0
    put32(s, card.depthLayer); // 4
    std::string prefix = card.prefix;
    prefix.resize(2, '\0');
    s += prefix;                        // 8
    s.push_back(card.lastSubFile);      // 10
    s.push_back('\0');                  // 11
    std::string name = card.name;
    name.resize(12, '\0');
    s += name; // 12
    if (card.padByte)
        s.push_back((char)0xEE); // 24
    if (card.hemisphere)
        put32(s, *card.hemisphere);
    return s;
}

std::string gridFileBytes(const Card& card)
{
    std::string s;
    put32(s, card.declaredGrids.value_or((S32)card.grids.size()));
    for (const Grid& g : card.grids) {
        put32(s, g.id);
        put32(s, g.west);
        put32(s, g.south);
        put32(s, g.east);
        put32(s, g.north);
        put32(s, g.cellWidth);
        put32(s, g.cellHeight);
        put32(s, g.columns);
        put32(s, g.rows);
        putF64(s, g.metersPerPixel);
    }
    put32(s, card.features[0]);
    put32(s, card.features[1]);
    return s;
}

std::string indexBytes(const std::vector<std::array<S32, 4>>& records)
{
    std::string s;
    for (const auto& r : records)
        for (S32 v : r)
            put32(s, v);
    return s;
}

std::string lakeListText(const Card& card)
{
    std::string s = card.lakeHeader.value_or("Name\tCounty\tLatitude\tLongitude\tWidth\tHeight\tAcres\tEdition");
    for (const auto& lake : card.lakes) {
        s += '\n';
        for (size_t i = 0; i < lake.size(); ++i)
            s += (i > 0 ? "\t" : "") + lake[i];
    }
    if (card.finalLineEnd)
        s += '\n';
    return s;
}

std::string depthCodeBytes(const DepthCodes& codes)
{
    std::string s;
    put16(s, codes.minsym);
    put16(s, codes.maxsym);
    for (const auto& e : codes.entries) {
        if (codes.wide) {
            put16(s, e[0]);
            put16(s, e[1]);
        } else {
            s.push_back((char)(U8)e[0]);
            s.push_back((char)(U8)e[1]);
        }
    }
    return s;
}

std::string gridShiftText(const GridShift& shift)
{
    std::vector<std::string> texts;
    size_t longest = 0;
    for (const GridShiftCell& c : shift.cells) {
        std::string t = "\r\n";
        char b[64];
        for (double v : c.values) {
            snprintf(b, sizeof b, "%.10g ", v);
            t += b;
        }
        longest = std::max(longest, t.size());
        texts.push_back(t);
    }
    size_t L = shift.recordLength > 0 ? (size_t)shift.recordLength : longest;
    char head[128];
    snprintf(head, sizeof head, "%d %d %.10g %.10g %.10g %.10g", shift.n, (int)L, shift.dx, shift.dy, shift.x0,
             shift.y0);
    std::string s = head;
    s.resize(100, ' ');
    for (size_t i = 0; i < shift.cells.size(); ++i) {
        const GridShiftCell& c = shift.cells[i];
        size_t at = 100 + ((size_t)c.column + (size_t)c.row * (size_t)shift.n) * L;
        if (s.size() < at + L)
            s.resize(at + L, ' ');
        std::string t = texts[i];
        t.resize(L, ' ');
        s.replace(at, L, t);
    }
    return s;
}

bool writeCard(const Card& card, const std::string& cardPath, std::string* error)
{
    std::string dir = folderOf(cardPath);
    if (!makeDirs(dir.substr(0, dir.size() - 1))) {
        *error = "cannot make " + dir;
        return false;
    }
    std::string pre = dir + card.prefix;
    if (card.setup && !writeFile(dir + "setup.bin", setupBytes(card), error))
        return false;
    if (card.gridFile && !writeFile(pre + "grddef.bin", gridFileBytes(card), error))
        return false;
    for (const Grid& g : card.grids) {
        // A tile file's contents are another writer's; the grid only needs it present.
        if (g.tileA && !writeFile(pre + std::to_string(g.id) + "A.bin", std::string(16, '\0'), error))
            return false;
    }
    for (const auto& [id, records] : card.indexes) {
        std::string name = id == -2 ? pre + "ctextX.bin" : pre + std::to_string(id) + "X.bin";
        if (!writeFile(name, indexBytes(records), error))
            return false;
    }
    if ((card.lakeHeader || !card.lakes.empty()) && !writeFile(dir + "lakelist.txt", lakeListText(card), error))
        return false;
    if (card.parameters && !writeFile(dir + "QuellmarParm.txt", *card.parameters, error))
        return false;
    if (card.depthCodes &&
        !writeFile(pre + (card.depthCodes->wide ? "symls2.bin" : "symlst.bin"), depthCodeBytes(*card.depthCodes),
                   error))
        return false;
    if (card.gridShift && !writeFile(dir + "LLTRAN.txt", gridShiftText(*card.gridShift), error))
        return false;
    return true;
}

namespace {

bool parsePair(const std::string& t, std::array<S16, 2>* out)
{
    int a, b;
    char tail;
    if (sscanf(t.c_str(), "%d,%d%c", &a, &b, &tail) != 2)
        return false;
    *out = {(S16)a, (S16)b};
    return true;
}

bool parseBounds(const std::string& t, std::array<S32, 4>* out)
{
    long v[4];
    char tail;
    if (sscanf(t.c_str(), "%ld,%ld,%ld,%ld%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        return false;
    *out = {(S32)v[0], (S32)v[1], (S32)v[2], (S32)v[3]};
    return true;
}

} // namespace

bool parseCard(const std::string& text, Card* card, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream words(line.substr(start));
        std::string key;
        words >> key;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        std::istringstream args(rest);
        if (key == "zone") {
            if (!(args >> card->zone))
                return fail("zone needs a number");
        } else if (key == "hemisphere") {
            S32 h;
            if (!(args >> h))
                return fail("hemisphere needs a number");
            card->hemisphere = h;
        } else if (key == "pad-byte") {
            card->padByte = true;
        } else if (key == "depth-layer") {
            if (!(args >> card->depthLayer))
                return fail("depth-layer needs a number");
        } else if (key == "prefix") {
            if (rest.size() != 2)
                return fail("the prefix has two characters");
            card->prefix = rest;
        } else if (key == "last-subfile") {
            if (rest.size() != 1)
                return fail("last-subfile is one letter");
            card->lastSubFile = rest[0];
        } else if (key == "name") {
            if (rest.size() > 12)
                return fail("the card name has at most 12 characters");
            card->name = rest;
        } else if (key == "no-setup") {
            card->setup = false;
        } else if (key == "grid") {
            Grid g;
            std::string tile;
            if (!(args >> g.id >> g.west >> g.south >> g.east >> g.north >> g.cellWidth >> g.cellHeight >>
                  g.columns >> g.rows >> g.metersPerPixel))
                return fail("grid needs ID W S E N CELLW CELLH COLS ROWS MPP [no-tile]");
            if (args >> tile) {
                if (tile != "no-tile")
                    return fail("unknown grid word " + tile);
                g.tileA = false;
            }
            card->grids.push_back(g);
        } else if (key == "grid-count") {
            S32 n;
            if (!(args >> n))
                return fail("grid-count needs a number");
            card->declaredGrids = n;
        } else if (key == "no-grid-file") {
            card->gridFile = false;
        } else if (key == "features") {
            std::string a, b;
            if (!(args >> a >> b))
                return fail("features needs two words");
            card->features = {(S32)strtoul(a.c_str(), nullptr, 0), (S32)strtoul(b.c_str(), nullptr, 0)};
        } else if (key == "index") {
            std::string which, t;
            if (!(args >> which))
                return fail("index needs a grid id or ctext");
            int id = which == "ctext" ? -2 : atoi(which.c_str());
            auto& records = card->indexes[id];
            while (args >> t) {
                std::array<S32, 4> b;
                if (!parseBounds(t, &b))
                    return fail("index bounds are W,S,E,N");
                records.push_back(b);
            }
        } else if (key == "lake-header") {
            card->lakeHeader = rest;
        } else if (key == "lake") {
            std::vector<std::string> fields;
            std::string f;
            std::istringstream parts(rest);
            while (std::getline(parts, f, '|'))
                fields.push_back(f);
            card->lakes.push_back(fields);
        } else if (key == "no-final-line-end") {
            card->finalLineEnd = false;
        } else if (key == "param") {
            card->parameters = card->parameters.value_or("") + rest + "\n";
        } else if (key == "symls2" || key == "symlst") {
            DepthCodes c;
            c.wide = key == "symls2";
            int lo, hi;
            std::string t;
            if (!(args >> lo >> hi))
                return fail(key + " needs MIN MAX");
            c.minsym = (S16)lo;
            c.maxsym = (S16)hi;
            while (args >> t) {
                std::array<S16, 2> e;
                if (!parsePair(t, &e))
                    return fail("depth codes are FIRST,SECOND");
                c.entries.push_back(e);
            }
            card->depthCodes = c;
        } else if (key == "lltran") {
            GridShift s;
            if (!(args >> s.n >> s.recordLength >> s.dx >> s.dy >> s.x0 >> s.y0))
                return fail("lltran needs N L DX DY X0 Y0");
            if (card->gridShift)
                s.cells = card->gridShift->cells;
            card->gridShift = s;
        } else if (key == "lltran-cell") {
            if (!card->gridShift)
                return fail("lltran-cell before lltran");
            GridShiftCell c;
            if (!(args >> c.column >> c.row))
                return fail("lltran-cell needs COLUMN ROW and 13 values");
            for (double& v : c.values)
                if (!(args >> v))
                    return fail("lltran-cell needs COLUMN ROW and 13 values");
            card->gridShift->cells.push_back(c);
        } else {
            return fail("unknown key " + key);
        }
    }
    return true;
}

} // namespace vt::lake
