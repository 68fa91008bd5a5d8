/*
 * Turns a port database described in memory or as text into the byte image of a sectioned file,
 * for tests to read back. parse() fills a Medium's sites from lines of text, and parseServices()
 * adds languages, tokens, icons and item data to the same Medium, so it has to run after the sites
 * exist. write() then builds one Section per table, drops the omitted types, places a directory in
 * front and fills in the offsets that depend on the final layout. Numbers are written
 * little-endian. Offsets inside a section count from its header, while directory offsets count
 * from a base that the chosen Form decides.
 */
#include "testing/t_portdata.h"

#include "testing/t_chartgen.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace vt::portdata {

namespace {

// A growing little-endian buffer. The u8, u16, u32 and text calls append, while put16 and put32
// overwrite bytes that are already there, so room must exist before they are used.
struct Bytes {
    std::vector<U8> b;
    // Keeps the low 8 bits only, so a larger value is cut without notice. u16 and u32 build on
    // this, low byte first: u16(0x0102) appends 02 01.
    void u8(U32 v) { b.push_back(static_cast<U8>(v)); }
    void u16(U32 v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(U32 v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Appends the characters and a closing zero byte. Callers that compute offsets therefore count
    // size() + 1 for each text.
    void text(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        u8(0);
    }
    // Does not grow the buffer: at + 1 must already lie inside it.
    void put16(size_t at, U32 v)
    {
        b[at] = static_cast<U8>(v);
        b[at + 1] = static_cast<U8>(v >> 8);
    }
    void put32(size_t at, U32 v)
    {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    }
    U32 size() const { return static_cast<U32>(b.size()); }
};

// A section: the 12-byte header, then the records and whatever follows.
struct Section {
    U16 type;
    U16 recordSize;
    // Has to match the records at the start of body. Nothing checks it, and the offsets computed
    // by the callers start from 12 + recordSize * records.
    U16 records;
    Bytes body; // records and data after them, offsets counted from the header
};

// Puts the 12-byte header before the body: total length including the header (4 bytes), type, a
// zero word, record size and record count. A section with two 6-byte records and nothing else gets
// the length 24.
std::vector<U8> sectionBytes(const Section& s)
{
    Bytes out;
    out.u32(12 + s.body.size());
    out.u16(s.type);
    out.u16(0);
    out.u16(s.recordSize);
    out.u16(s.records);
    out.b.insert(out.b.end(), s.body.b.begin(), s.body.b.end());
    return out.b;
}

// Upper-cases a copy for comparing names. The cast to unsigned char is needed because std::toupper
// is undefined for negative values other than EOF, which a plain char above 0x7F can be.
std::string folded(const std::string& s)
{
    std::string f = s;
    for (char& c : f)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return f;
}

// Builds a table of 6-byte records in the order icon, token, parent. The records keep the order of
// the nodes, and no data follows them.
Section serviceSection(U16 type, const std::vector<ServiceNode>& nodes)
{
    Section s{type, 6, static_cast<U16>(nodes.size()), {}};
    for (const ServiceNode& n : nodes) {
        s.body.u16(n.icon);
        s.body.u16(n.token);
        s.body.u16(n.parent);
    }
    return s;
}

// The item-to-table and the sections it names, the common data and the
// field descriptions, for a medium that has any of them.
void addServiceData(const Medium& m, std::vector<Section>* out)
{
    // Its record count starts at 0 and grows with each route() call, so the sections below have to
    // be routed before this table is copied to the output.
    Section itemTo{11, 4, 0, {}};
    auto route = [&](U16 type, U16 item) {
        itemTo.body.u16(type);
        itemTo.body.u16(item);
        ++itemTo.records;
    };
    std::vector<Section> data;
    for (const DataSection& d : m.dataSections) {
        route(d.type, d.item);
        Section s{d.type, 6, static_cast<U16>(d.entries.size()), {}};
        // The first entry lies right behind the 6-byte records. Each entry takes 8 bytes
        // (reference item, reference offset, length) plus its values: with two entries, the first
        // of 4 bytes, the offsets are 12 + 12 = 24 and 24 + 8 + 4 = 36. The second loop must write
        // the entries in the same order and size.
        U32 at = static_cast<U32>(12 + 6 * d.entries.size());
        for (const Datum& e : d.entries) {
            s.body.u16(e.format);
            s.body.u32(at);
            at += static_cast<U32>(8 + e.bytes.size());
        }
        for (const Datum& e : d.entries) {
            s.body.u16(e.refItem);
            s.body.u32(e.refOffset);
            s.body.u16(static_cast<U32>(e.bytes.size()));
            s.body.b.insert(s.body.b.end(), e.bytes.begin(), e.bytes.end());
        }
        data.push_back(s);
    }
    // Item code 0 means the medium has no file table. External file names without an item code are
    // then not written.
    if (m.fileItem != 0) {
        route(16, m.fileItem);
        Section s{16, 4, static_cast<U16>(m.externalFiles.size()), {}};
        U32 at = static_cast<U32>(12 + 4 * m.externalFiles.size());
        for (const std::string& f : m.externalFiles) {
            s.body.u32(at);
            at += static_cast<U32>(f.size() + 1);
        }
        for (const std::string& f : m.externalFiles)
            s.body.text(f);
        data.push_back(s);
    }
    if (m.photoItem != 0) {
        route(15, m.photoItem);
        Section s{15, 4, static_cast<U16>(m.photoBlocks.size()), {}};
        // A block is the run of its groups. Each group takes 6 bytes (photo count and code) plus 6
        // per photo, so a block with one group of two photos is 18 bytes long. The records hold
        // only where a block starts, so its end follows from the next block's start.
        U32 at = static_cast<U32>(12 + 4 * m.photoBlocks.size());
        for (const auto& block : m.photoBlocks) {
            s.body.u32(at);
            for (const PhotoGroup& g : block)
                at += static_cast<U32>(6 + 6 * g.photos.size());
        }
        for (const auto& block : m.photoBlocks)
            for (const PhotoGroup& g : block) {
                s.body.u32(static_cast<U32>(g.photos.size()));
                s.body.u16(g.code);
                for (const Photo& p : g.photos) {
                    s.body.u16(p.fileRecord);
                    s.body.u32(p.uniqueId);
                }
            }
        s.body.u32(0); // the last block ends 4 bytes before the section's end
        data.push_back(s);
    }
    // Collects one 8-byte record per other-data section, naming its type and where its field
    // descriptors start. The descriptors gather in a buffer of their own, because they can only
    // follow once the last record is in place.
    Section fields{17, 8, static_cast<U16>(m.otherSections.size()), {}};
    Bytes descriptors;
    for (const OtherSection& o : m.otherSections) {
        route(o.type, o.item);
        Section s{o.type, 8, static_cast<U16>(o.values.size()), {}};
        // Each record holds the start and the end of one range of values, and the end is also the
        // start of the next. Two ranges of 3 and 5 bytes give 12 + 16 = 28 to 31 and 31 to 36.
        U32 at = static_cast<U32>(12 + 8 * o.values.size());
        for (const auto& v : o.values) {
            s.body.u32(at);
            at += static_cast<U32>(v.size());
            s.body.u32(at);
        }
        for (const auto& v : o.values)
            s.body.b.insert(s.body.b.end(), v.begin(), v.end());
        data.push_back(s);
        fields.body.u32(o.type);
        // The size of the descriptors so far is this section's position among them, so the offset
        // has to be taken before its own descriptors are appended.
        fields.body.u32(static_cast<U32>(12 + 8 * m.otherSections.size()) + descriptors.size());
        descriptors.u16(0);
        for (const Field& f : o.fields) {
            descriptors.u8(f.type);
            descriptors.u8(f.kind);
            descriptors.u16(f.nameToken);
            // A field with n at 0 or above states that count in place of the number of its texts,
            // which lets a medium hold a count that differs from the texts written.
            descriptors.u8(f.n >= 0 ? static_cast<U32>(f.n) : static_cast<U32>(f.texts.size()));
            for (U16 text : f.texts)
                descriptors.u16(text);
        }
    }
    fields.body.b.insert(fields.body.b.end(), descriptors.b.begin(), descriptors.b.end());

    // A medium with neither routed sections nor common data gets none of these tables, not even an
    // empty item-to table.
    if (itemTo.records == 0 && m.common.empty())
        return;
    out->push_back(itemTo);
    if (!m.common.empty()) {
        Section s{12, 8, static_cast<U16>(m.common.size()), {}};
        U32 at = static_cast<U32>(12 + 8 * m.common.size());
        for (const CommonDatum& c : m.common) {
            s.body.u16(c.id);
            s.body.u16(static_cast<U32>(c.bytes.size()));
            s.body.u32(at);
            at += static_cast<U32>(c.bytes.size());
        }
        for (const CommonDatum& c : m.common)
            s.body.b.insert(s.body.b.end(), c.bytes.begin(), c.bytes.end());
        out->push_back(s);
    }
    out->insert(out->end(), data.begin(), data.end());
    if (!m.otherSections.empty())
        out->push_back(fields);
}

} // namespace

// Maps qualifiers 1 to 10 to the kind stored in a site record, for example 3 to 9 and 5 to 17.
// Other qualifiers give -1, which parse() uses to refuse a line. Entry 0 of the table only fills
// the place of the unused index.
int kindCode(int qualifier)
{
    static const int codes[] = {-1, 0, 1, 9, 2, 17, 25, 33, 41, 49, 57};
    return qualifier >= 1 && qualifier <= 10 ? codes[qualifier] : -1;
}

// Builds the sections in a fixed order, then lays them out for the given form. The site, name and
// position tables point at each other's records, so both sort orders are worked out before the
// first of the three is written.
std::vector<U8> write(const Medium& m, Form form)
{
    const size_t nSites = m.sites.size();
    // Name order (letters folded) and x order of the sites.
    std::vector<size_t> byName(nSites), byX(nSites);
    for (size_t i = 0; i < nSites; ++i)
        byName[i] = byX[i] = i;
    // The stable sort keeps sites with equal folded names in their input order, so the same medium
    // gives the same bytes each time.
    std::stable_sort(byName.begin(), byName.end(),
                     [&](size_t a, size_t b) { return folded(m.sites[a].name) < folded(m.sites[b].name); });
    std::stable_sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return m.sites[a].x < m.sites[b].x; });
    // The inverse of the two sort orders: for a site, the offset of its record in the name table
    // and in the position table. If site 2 comes first by name, nameRecOf[2] is 12, and the site
    // next in order gets 24.
    std::vector<U32> nameRecOf(nSites), geoRecOf(nSites);
    for (size_t r = 0; r < nSites; ++r) {
        nameRecOf[byName[r]] = static_cast<U32>(12 + 12 * r);
        geoRecOf[byX[r]] = static_cast<U32>(12 + 12 * r);
    }
    // Offset of a site's fixed record in the type 10 section, which keeps the input order. The
    // section header and those records are both 12 bytes, so site 0 is at 12 and site 2 at 36.
    auto headerPos = [](size_t site) { return static_cast<U32>(12 + 12 * site); };

    std::vector<Section> sections;
    // Languages (type 2) and their texts (type 3): the text sections'
    // offsets are filled in once the layout is known.
    Section lang{2, 8, static_cast<U16>(m.languages.size()), {}};
    const U32 langNames = static_cast<U32>(12 + 8 * m.languages.size());
    U32 nameAt = langNames;
    for (const Language& l : m.languages) {
        lang.body.u16(l.code);
        // Holds the place of the text section's offset, 2 bytes into the record. The last loop of
        // write() fills it in, and it stays 0 if there is no text section left for this language.
        lang.body.u32(0);
        lang.body.u16(nameAt);
        nameAt += static_cast<U32>(l.name.size() + 1);
    }
    for (const Language& l : m.languages)
        lang.body.text(l.name);
    sections.push_back(lang);
    for (const Language& l : m.languages) {
        Section tok{3, 2, static_cast<U16>(l.tokens.size()), {}};
        U32 at = static_cast<U32>(12 + 2 * l.tokens.size());
        for (const std::string& t : l.tokens) {
            // Text offsets are 16 bits wide here, so the records and texts of one language have to
            // stay below 65536 bytes for the offsets to hold.
            tok.body.u16(at);
            at += static_cast<U32>(t.size() + 1);
        }
        for (const std::string& t : l.tokens)
            tok.body.text(t);
        sections.push_back(tok);
    }
    Section icon{4, 6, static_cast<U16>(m.graphicModes.size()), {}};
    for (U16 mode : m.graphicModes) {
        icon.body.u16(mode);
        icon.body.u32(0);
    }
    sections.push_back(icon);
    for (size_t i = 0; i < m.graphicModes.size(); ++i) {
        // A graphic mode without icons of its own still gets a section, with a single record of id
        // 1 and one zero word. Modes and icon sections are paired by position later, so leaving
        // one out would shift the following modes to the wrong icons.
        if (i >= m.icons.size()) {
            Section data{5, 4, 1, {}};
            data.body.u16(1); // icon id
            data.body.u16(0);
            sections.push_back(data);
            continue;
        }
        // Records in a section have one size, so shorter icons are padded with zeros up to the
        // longest. Icons of 3 and 5 bytes both take 2 + 5 = 7 bytes.
        size_t longest = 0;
        for (const Icon& ic : m.icons[i])
            longest = std::max(longest, ic.data.size());
        Section data{5, static_cast<U16>(2 + longest), static_cast<U16>(m.icons[i].size()), {}};
        for (const Icon& ic : m.icons[i]) {
            data.body.u16(ic.id);
            data.body.b.insert(data.body.b.end(), ic.data.begin(), ic.data.end());
            data.body.b.resize(data.body.b.size() + longest - ic.data.size(), 0);
        }
        sections.push_back(data);
    }
    sections.push_back(serviceSection(6, m.groups));
    sections.push_back(serviceSection(7, m.items));

    Section geo{8, 12, static_cast<U16>(nSites), {}};
    for (size_t i : byX) {
        geo.body.u32(static_cast<U32>(m.sites[i].x));
        geo.body.u32(static_cast<U32>(m.sites[i].y));
        geo.body.u32(headerPos(i));
    }
    sections.push_back(geo);

    Section names{9, 12, static_cast<U16>(nSites), {}};
    U32 textAt = static_cast<U32>(12 + 12 * nSites);
    for (size_t i : byName) {
        const Site& s = m.sites[i];
        names.body.u32(textAt);
        // mainPort counts sites from 1 in input order, and 0 or less means none. The value 0
        // cannot be mistaken for a record, because the first one is at 12.
        names.body.u32(s.mainPort > 0 ? headerPos(static_cast<size_t>(s.mainPort - 1)) : 0);
        names.body.u32(headerPos(i));
        textAt += static_cast<U32>(s.name.size() + 1);
    }
    for (size_t i : byName)
        names.body.text(m.sites[i].name);
    sections.push_back(names);

    Section sites{10, 12, static_cast<U16>(nSites), {}};
    U32 recAt = static_cast<U32>(12 + 12 * nSites);
    for (size_t i = 0; i < nSites; ++i) {
        sites.body.u32(recAt);
        sites.body.u32(geoRecOf[i]);
        sites.body.u32(nameRecOf[i]);
        // The variable part of a site takes 8 bytes plus 6 for each item and each data reference.
        // This sum has to match what the next loop writes, or the offsets of the following sites
        // go wrong.
        recAt += static_cast<U32>(8 + 6 * (m.sites[i].items.size() + m.sites[i].data.size()));
    }
    for (const Site& s : m.sites) {
        // An explicit kind code of 0 or above wins over the one derived from the qualifier. An
        // unknown qualifier ends up as kind 0 and not as -1, which would set all seven kind bits.
        const int kind = s.kindCode >= 0 ? s.kindCode : std::max(0, kindCode(s.qualifier));
        // The range exponent takes bits 0 to 4 and the kind bits 5 to 11. Exponent 3 with
        // qualifier 3 (kind 9) gives 3 + 9 * 32 = 291.
        sites.body.u16(static_cast<U32>((s.rangeExponent & 0x1F) | ((kind & 0x7F) << 5)));
        sites.body.u16(static_cast<U16>(s.iconDx));
        sites.body.u16(static_cast<U16>(s.iconDy));
        sites.body.u16(static_cast<U32>(s.items.size() + s.data.size()));
        for (U16 item : s.items) {
            sites.body.u16(item);
            sites.body.u32(0);
        }
        for (const auto& [item, offset] : s.data) {
            sites.body.u16(item);
            sites.body.u32(offset);
        }
    }
    if (!m.listEndsAtSectionEnd)
        sites.body.u32(0);
    sections.push_back(sites);

    addServiceData(m, &sections);

    // Dropping types before the layout keeps the directory's count and offsets in step with the
    // sections really written. The records of the remaining sections are not adjusted.
    std::vector<Section> kept;
    for (const Section& s : sections)
        if (!m.omitTypes.count(s.type))
            kept.push_back(s);

    // Layout: the directory, then the sections in order.
    Bytes out;
    // table is the base from which the directory's offsets count, and dirAt is where the directory
    // stands. They differ only for SeparateWithHeader, where the directory follows the 16-byte
    // head but offsets still count from the start of the file.
    U32 table = 0;
    U32 dirAt = 0;
    switch (form) {
    case Form::Separate:
        break;
    case Form::SeparateWithHeader:
        out.u16(16);
        out.u32(kChartMagic);
        out.b.resize(16, 0);
        dirAt = 16;
        break;
    case Form::InsideChart: {
        // A vector chart's chain: the file head (the magic at byte 4), its
        // port-services directory (record 6) naming the table, the end.
        vt::chart::Builder chart;
        chart.fileHead(kChartMagic);
        const U32 directory = chart.record(6, vt::chart::Fields().u32(kInsideChartTable).bytes());
        chart.link(vt::chart::kEndOfChain);
        chart.pad(kInsideChartTable);
        (void)directory;
        out.b = chart.bytes();
        table = dirAt = kInsideChartTable;
        break;
    }
    case Form::Own:
        out.u16(kOwnTable);
        out.u16(0);
        out.u16(0x9753);
        out.u16(0x8642);
        out.b.resize(54, 0);
        out.u32(kOwnTable);
        table = dirAt = kOwnTable;
        break;
    }
    // Reserves the zeroed directory: 12 bytes, with the section count at byte 10, and 4 bytes per
    // section. For the Separate form with ten sections, the first section starts at 12 + 40 = 52.
    out.b.resize(dirAt + 12 + 4 * kept.size(), 0);
    out.put16(dirAt + 10, static_cast<U32>(kept.size()));
    std::vector<U32> starts;
    for (size_t i = 0; i < kept.size(); ++i) {
        // Starts are positions in the whole file, as put32 needs them later. The values stored in
        // records are those positions less table.
        starts.push_back(out.size());
        out.put32(dirAt + 12 + 4 * i, out.size() - table);
        const std::vector<U8> bytes = sectionBytes(kept[i]);
        out.b.insert(out.b.end(), bytes.begin(), bytes.end());
    }
    // The language and graphic-mode records name their sections, in order.
    size_t nextText = 0, nextIcons = 0;
    // Text and icon sections are gathered in file order, which is the order of the languages and
    // graphic modes they were built from. The n-th record therefore gets the n-th section.
    std::vector<U32> texts, icons;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].type == 3)
            texts.push_back(starts[i] - table);
        if (kept[i].type == 5)
            icons.push_back(starts[i] - table);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].type == 2)
            for (size_t r = 0; r < m.languages.size() && nextText < texts.size(); ++r)
                out.put32(starts[i] + 12 + 8 * r + 2, texts[nextText++]);
        if (kept[i].type == 4)
            for (size_t r = 0; r < m.graphicModes.size() && nextIcons < icons.size(); ++r)
                out.put32(starts[i] + 12 + 6 * r + 2, icons[nextIcons++]);
    }
    return out.b;
}

// Reads one site per line: qualifier, x, y, optional main= and items=, then the name. "5 100 200
// main=1 items=3,4 Old Harbour" gives main port 1, items 3 and 4 and the name "Old Harbour". Empty
// lines and lines starting with # are skipped. Sites are appended, and those read before a bad
// line stay in the medium.
bool parse(const std::string& text, Medium* out, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        std::istringstream in(line);
        Site s;
        if (line.empty() || line[0] == '#')
            continue;
        if (!(in >> s.qualifier >> s.x >> s.y) || kindCode(s.qualifier) < 0) {
            *error = "line " + std::to_string(n) + ": expected qualifier (1-10), x and y";
            return false;
        }
        std::string word;
        while (in >> word) {
            if (word.rfind("main=", 0) == 0) {
                s.mainPort = std::atoi(word.c_str() + 5);
            } else if (word.rfind("items=", 0) == 0) {
                std::istringstream list(word.substr(6));
                std::string item;
                while (std::getline(list, item, ','))
                    s.items.push_back(static_cast<U16>(std::atoi(item.c_str())));
            } else {
                // The first word that is not an option starts the name, which runs to the end of
                // the line with its inner spaces kept. Options therefore have to come before the
                // name.
                std::string rest;
                std::getline(in, rest);
                s.name = word + rest;
                break;
            }
        }
        out->sites.push_back(s);
    }
    return true;
}

namespace {

// Appends the bytes of the remaining words, two digits each, so "0A1B 2C" gives three bytes. No
// words at all is a success with nothing added. On failure, bytes read before the bad pair stay in
// the output.
bool hexBytes(std::istringstream& in, std::vector<U8>* out)
{
    std::string word;
    while (in >> word) {
        if (word.size() % 2 != 0)
            return false;
        for (size_t i = 0; i < word.size(); i += 2) {
            char* end = nullptr;
            const std::string pair = word.substr(i, 2);
            const long v = std::strtol(pair.c_str(), &end, 16);
            if (end == nullptr || *end != 0)
                return false;
            out->push_back(static_cast<U8>(v));
        }
    }
    return true;
}

// The values of an item data entry: hex bytes as hexBytes takes them, or
// typed little-endian fields: f:X an IEEE single, w:N a 16-bit word, b:N a
// byte, z:N N zero bytes.
bool fieldBytes(std::istringstream& in, std::vector<U8>* out)
{
    std::string word;
    while (in >> word) {
        // A word without a colon in second place is plain hex, so hex and typed values can be
        // mixed on one line.
        if (word.size() < 3 || word[1] != ':') {
            std::istringstream one(word);
            if (!hexBytes(one, out))
                return false;
            continue;
        }
        const std::string v = word.substr(2);
        char* end = nullptr;
        if (word[0] == 'f') {
            const float f = std::strtof(v.c_str(), &end);
            U32 bits = 0;
            std::memcpy(&bits, &f, 4);
            // Shifting the bits out, low byte first, gives the same order on any host: f:1.0
            // becomes 00 00 80 3F.
            for (int i = 0; i < 4; ++i)
                out->push_back(static_cast<U8>(bits >> (8 * i)));
        } else {
            const long n = std::strtol(v.c_str(), &end, 10);
            // The range takes in both signed and unsigned words: w:-2 gives FE FF and w:258 gives
            // 02 01. Numbers outside it fall through to the failure below.
            if (word[0] == 'w' && n >= -32768 && n <= 65535) {
                out->push_back(static_cast<U8>(n));
                out->push_back(static_cast<U8>(static_cast<U32>(n) >> 8));
            } else if (word[0] == 'b' && n >= -128 && n <= 255) {
                out->push_back(static_cast<U8>(n));
            } else if (word[0] == 'z' && n >= 0 && n <= 0xFFFF) {
                out->insert(out->end(), static_cast<size_t>(n), 0);
            } else {
                return false;
            }
        }
        // Refuses trailing characters after the number, as in w:12x. The bytes have been appended
        // by then, so a caller must drop the output on failure.
        if (end == nullptr || *end != 0)
            return false;
    }
    return true;
}

// Takes what is left of the line without its leading spaces. Trailing spaces stay, and a line with
// nothing left gives an empty string.
std::string restOfLine(std::istringstream& in)
{
    std::string rest;
    std::getline(in, rest);
    const size_t first = rest.find_first_not_of(' ');
    return first == std::string::npos ? "" : rest.substr(first);
}

// Reads an offset either as a plain decimal number or as a letter with a number counted from 1,
// which the matching helper turns into an offset. "e2" gives entryOffset(2), "40" gives 40, and
// "e0" or a letter alone is refused.
bool offsetOf(const std::string& word, U32* out)
{
    if (word.empty())
        return false;
    const char kind = word[0];
    const bool record = kind == 'e' || kind == 'f' || kind == 'p' || kind == 'v';
    char* end = nullptr;
    const unsigned long n = std::strtoul(word.c_str() + (record ? 1 : 0), &end, 10);
    if (*end != 0 || (record && n == 0))
        return false;
    switch (kind) {
    case 'e': *out = entryOffset(static_cast<U32>(n)); break;
    case 'f': *out = fileOffset(static_cast<U32>(n)); break;
    case 'p': *out = photoBlockOffset(static_cast<U32>(n)); break;
    case 'v': *out = valueRangeOffset(static_cast<U32>(n)); break;
    default: *out = static_cast<U32>(n); break;
    }
    return true;
}

} // namespace

// Reads one directive per line and applies it to the medium at once, so a failure leaves the
// effects of the earlier lines in place. Order matters: language before the tokens that carry a
// second text, other before its fields and ranges, and the sites before serve.
bool parseServices(const std::string& text, Medium* m, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    bool tokensSeen = false;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(n) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++n;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#')
            continue;
        if (word == "language") {
            U32 code = 0;
            if (!(in >> code) || code < 2 || code > 0xFFFF)
                return fail("expected a language code from 2");
            if (m->languages.size() < 2)
                m->languages.resize(2);
            m->languages[1].code = static_cast<U16>(code);
            m->languages[1].name = restOfLine(in);
            // Gives the second language as many texts as the first, empty where it has none, so
            // that a token number stays valid in both.
            m->languages[1].tokens.resize(m->languages[0].tokens.size());
        } else if (word == "token") {
            const std::string rest = restOfLine(in);
            // The text before " | " goes to the first language and the text after it to the
            // second. Without the bar both get the same text, which keeps their token numbers in
            // step.
            const size_t bar = rest.find(" | ");
            if (m->languages.empty())
                m->languages.resize(1);
            if (!tokensSeen) {
                // The file's tokens replace the default texts.
                for (Language& l : m->languages)
                    l.tokens.clear();
                tokensSeen = true;
            }
            m->languages[0].tokens.push_back(bar == std::string::npos ? rest : rest.substr(0, bar));
            if (m->languages.size() > 1)
                m->languages[1].tokens.push_back(bar == std::string::npos ? rest : rest.substr(bar + 3));
        } else if (word == "group" || word == "item") {
            U32 parent = 0, token = 0, icon = 0;
            if (!(in >> parent >> token >> icon))
                return fail("expected parent, token and icon");
            (word == "group" ? m->groups : m->items)
                .push_back({static_cast<U16>(icon), static_cast<U16>(token), static_cast<U16>(parent)});
        } else if (word == "icon") {
            U32 mode = 0, id = 0;
            Icon icon;
            if (!(in >> mode >> id) || mode < 1 || mode > 2 || !hexBytes(in, &icon.data))
                return fail("expected mode 1 or 2, id and hex bytes");
            icon.id = static_cast<U16>(id);
            // Both modes are set up even when the file has icons for one only, because write()
            // matches icon lists to graphic modes by position.
            if (m->graphicModes.size() < 2)
                m->graphicModes = {1, 2};
            if (m->icons.size() < 2)
                m->icons.resize(2);
            m->icons[mode - 1].push_back(icon);
        } else if (word == "data") {
            U32 type = 0, item = 0, format = 0;
            Datum d;
            if (!(in >> type >> item >> format))
                return fail("expected type, item, format and values");
            // An optional reference to another entry: ref=NUMBER:OFFSET.
            const std::streampos values = in.tellg();
            std::string ref;
            if (in >> ref && ref.rfind("ref=", 0) == 0) {
                const size_t colon = ref.find(':');
                char* end = nullptr;
                const unsigned long number = std::strtoul(ref.c_str() + 4, &end, 10);
                if (colon == std::string::npos || end != ref.c_str() + colon || number > 0xFFFF ||
                    !offsetOf(ref.substr(colon + 1), &d.refOffset))
                    return fail("expected ref=NUMBER:OFFSET");
                d.refItem = static_cast<U16>(number);
            } else {
                // The word was a value or the line had ended. Clearing the stream state and going
                // back lets fieldBytes read that word again.
                in.clear();
                in.seekg(values);
            }
            if (!fieldBytes(in, &d.bytes))
                return fail("expected hex bytes or f:, w:, b:, z: values");
            d.format = static_cast<U16>(format);
            // Lines of one type share a section, in the order they come. The item code is taken
            // from the first of them, and later ones do not change it. The pointer is used before
            // the vector can grow again.
            DataSection* section = nullptr;
            for (DataSection& s : m->dataSections)
                if (s.type == type)
                    section = &s;
            if (section == nullptr) {
                m->dataSections.push_back({static_cast<U16>(type), static_cast<U16>(item), {}});
                section = &m->dataSections.back();
            }
            section->entries.push_back(d);
        } else if (word == "common") {
            U32 id = 0;
            CommonDatum c;
            if (!(in >> id) || !hexBytes(in, &c.bytes))
                return fail("expected id and hex bytes");
            c.id = static_cast<U16>(id);
            m->common.push_back(c);
        } else if (word == "files" || word == "photos") {
            U32 item = 0;
            // Code 0 is refused because write() takes it to mean that the table is absent.
            if (!(in >> item) || item == 0)
                return fail("expected an item code");
            (word == "files" ? m->fileItem : m->photoItem) = static_cast<U16>(item);
        } else if (word == "file") {
            m->externalFiles.push_back(restOfLine(in));
        } else if (word == "photo") {
            U32 block = 0, code = 0, file = 0, uid = 0;
            if (!(in >> block >> code >> file >> uid) || block == 0 || block > 1000)
                return fail("expected block, code, file record and id");
            // Blocks count from 1, and naming a higher one creates the blocks in between as empty
            // ones. The limit of 1000 keeps a mistyped number from creating a huge list.
            if (m->photoBlocks.size() < block)
                m->photoBlocks.resize(block);
            auto& groups = m->photoBlocks[block - 1];
            // Only photos that follow each other with the same code share a group. Codes 1, 1, 2,
            // 1 in one block make three groups.
            if (groups.empty() || groups.back().code != code)
                groups.push_back({static_cast<U16>(code), {}});
            groups.back().photos.push_back({static_cast<U16>(file), uid});
        } else if (word == "other") {
            U32 type = 0, item = 0;
            if (!(in >> type >> item) || type < 256 || type > 0xFFFF)
                return fail("expected a type from 256 and an item");
            m->otherSections.push_back({static_cast<U16>(type), static_cast<U16>(item), {}, {}});
        } else if (word == "field" || word == "range" || word == "str" || word == "bytes") {
            if (m->otherSections.empty())
                return fail("no other-data section before it");
            // Fields, ranges and values belong to the latest "other" line. Values go to the latest
            // range within it, so a range has to be opened first.
            OtherSection& o = m->otherSections.back();
            if (word == "field") {
                U32 type = 0, kind = 0, token = 0, t = 0;
                Field f;
                if (!(in >> type >> kind >> token))
                    return fail("expected type, kind and name token");
                while (in >> t)
                    f.texts.push_back(static_cast<U16>(t));
                f.type = static_cast<U8>(type);
                f.kind = static_cast<U8>(kind);
                f.nameToken = static_cast<U16>(token);
                o.fields.push_back(f);
            } else if (word == "range") {
                o.values.emplace_back();
            } else if (o.values.empty()) {
                return fail("no range before the value");
            } else if (word == "str") {
                const std::string s = restOfLine(in);
                // The length is stored in a single byte before the characters, so "AB" becomes 02
                // 41 42 and 255 is the longest that fits.
                if (s.size() > 255)
                    return fail("a string of more than 255 bytes");
                o.values.back().push_back(static_cast<U8>(s.size()));
                o.values.back().insert(o.values.back().end(), s.begin(), s.end());
            } else if (!hexBytes(in, &o.values.back())) {
                return fail("expected hex bytes");
            }
        } else if (word == "serve") {
            U32 site = 0, item = 0, offset = 0;
            std::string at;
            if (!(in >> site >> item >> at) || !offsetOf(at, &offset))
                return fail("expected site, item and offset");
            // Sites count from 1 in the order parse() added them. The check keeps the index below
            // inside the list.
            if (site == 0 || site > m->sites.size())
                return fail("site " + std::to_string(site) + " names no site");
            m->sites[site - 1].data.push_back({static_cast<U16>(item), offset});
        } else {
            return fail("unknown directive '" + word + "'");
        }
    }
    return true;
}

} // namespace vt::portdata
