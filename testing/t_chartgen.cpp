// Vector chart files from the record layout (see the header).
#include "testing/t_chartgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace vt::chart {

// The writers append to bytes_ and return the object, so a record's data is chained in the order
// it is stored.
Fields& Fields::u8(U8 v)
{
    bytes_.push_back(v);
    return *this;
}

// Low byte first, as for all numbers here: 0x1234 is stored as 34 12.
Fields& Fields::u16(U16 v)
{
    bytes_.push_back((U8)v);
    bytes_.push_back((U8)(v >> 8));
    return *this;
}

Fields& Fields::u32(U32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes_.push_back((U8)(v >> (8 * i)));
    return *this;
}

// Width code 0 takes one byte, 1 two bytes, and other codes four. The value is cut to that width
// without a check, so the caller must choose a code that holds it.
Fields& Fields::length(U32 v, int widthCode)
{
    if (widthCode == 0)
        return u8((U8)v);
    if (widthCode == 1)
        return u16((U16)v);
    return u32(v);
}

Fields& Fields::raw(const std::vector<U8>& v)
{
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    return *this;
}

// The fixed part is 19 bytes and each mask adds 9. The number of masks is not stored, so it has to
// follow from the record's length: two masks make 37 bytes. The layer's unit is not here but in
// the record's flags, see Builder::layer().
std::vector<U8> layerHeaderData(const LayerHeader& l)
{
    Fields f;
    f.u8(l.code).u16(l.description).u32(l.firstFeature).u32(l.spatial).s32(l.lower).s32(l.upper);
    for (const AttributeMask& m : l.masks)
        f.u8(m.objectClass).u32(m.mask1).u32(m.mask2);
    return f.bytes();
}

namespace {

// Keeps the low four bits of the two's complement: -3 becomes 13.
U8 nibble(int v)
{
    return (U8)(v & 15);
}

// -8 is left out because its nibble, 8, marks a difference that follows as a whole byte.
bool inNibble(int v)
{
    return v >= -7 && v <= 7;
}

bool inByte(int v)
{
    return v >= -128 && v <= 127;
}

Fields& attributeBlock(Fields& f, const std::vector<U8>& a, int widthCode)
{
    return f.length((U32)a.size(), widthCode).raw(a);
}

// The count in front is in words, not bytes: three elements store 3 and then 12 bytes.
Fields& elementList(Fields& f, const std::vector<U32>& words, int widthCode)
{
    f.length((U32)words.size(), widthCode);
    for (U32 w : words)
        f.u32(w);
    return f;
}

Fields& box16(Fields& f, const Box16& b)
{
    return f.u16(b.left).u16(b.bottom).u16(b.right).u16(b.top);
}

} // namespace

// Stores the first point as two absolute words and each further point in the shortest form that
// holds its step, then a 0 byte. An empty list still yields a stream, which decodes as the single
// point 0,0.
std::vector<U8> encodePoints(const std::vector<StoredPoint>& points)
{
    Fields f;
    if (points.empty())
        return f.u16(0).u16(0).u8(0).bytes();
    f.u16(points[0].x).u16(points[0].y);
    for (size_t i = 1; i < points.size(); ++i) {
        const int dx = (int)points[i].x - points[i - 1].x;
        const int dy = (int)points[i].y - points[i - 1].y;
        // One byte for both steps: dx 3, dy -2 gives 0x3E. A repeated point must not come here,
        // since its byte would be 0, the end mark; it takes the next form as 08 00.
        if (inNibble(dx) && inNibble(dy) && (dx != 0 || dy != 0)) {
            f.u8((U8)(nibble(dx) << 4 | nibble(dy)));
        } else if (inNibble(dx) && inByte(dy)) {
            // The low nibble 8 announces dy as a byte: dx 3, dy 50 gives 38 32. The high nibble is
            // not 8 here, so this cannot be mistaken for the 0x88 and 0x89 forms.
            f.u8((U8)(nibble(dx) << 4 | 8)).u8((U8)dy);
        } else if (inByte(dx) && inNibble(dy) && dy != -7) { // 0x89 means two bytes
            // The mirrored form, with dx as the byte: dx 100, dy 5 gives 85 64. A dy of -7 has the
            // nibble 9 and would produce 0x89, so it goes on to the three-byte form: 89 64 F9.
            f.u8((U8)(0x80 | nibble(dy))).u8((U8)dx);
        } else if (inByte(dx) && inByte(dy)) {
            f.u8(0x89).u8((U8)dx).u8((U8)dy);
        } else {
            // A step too large for a signed byte stores the new position itself, not a difference.
            f.u8(0x88).u16(points[i].x).u16(points[i].y);
        }
    }
    return f.u8(0).bytes();
}

// Undoes encodePoints() from the given address and turns each position into an offset from the
// origin, scaled by a power of two: a positive scale divides, a negative one multiplies. A stream
// cut short gives the points read so far.
std::vector<ScreenPoint> referenceDecode(const std::vector<U8>& bytes, U32 address, U32 originX, U32 originY,
                                         int scale)
{
    std::vector<ScreenPoint> out;
    size_t at = address;
    auto more = [&](size_t n) { return at + n <= bytes.size(); };
    // byte() and word() do not check the end themselves; each use is preceded by a more() for the
    // bytes it takes.
    auto byte = [&]() { return bytes[at++]; };
    auto word = [&]() {
        const int v = bytes[at] | bytes[at + 1] << 8;
        at += 2;
        return v;
    };
    auto sbyte = [&]() { return (int)(S8)byte(); };
    // 9 to 15 stand for -7 to -1. The value 8 does not arrive here, because the branches below
    // take it as a marker first.
    auto nib = [](int v) { return v <= 7 ? v : v - 16; };
    const S64 unit = scale >= 0 ? (S64)1 << scale : 1;
    // Rounds towards minus infinity, where plain division would round towards zero and fold both
    // sides of the origin together. With scale 2 the unit is 4: offset 5 gives 1, and offset -5
    // gives -((5 + 3) / 4) = -2.
    auto screen = [&](S64 offset) -> S32 {
        if (scale < 0)
            return (S32)(offset * ((S64)1 << -scale));
        return (S32)(offset >= 0 ? offset / unit : -((-offset + unit - 1) / unit));
    };
    if (!more(4))
        return out;
    // The position is kept in stored units and scaled anew for each point, so rounding does not
    // add up along the line.
    S64 px = word();
    S64 py = word();
    ScreenPoint cur = {screen(px - originX), screen(py - originY)};
    out.push_back(cur);
    while (more(1)) {
        const int op = byte();
        if (op == 0)
            break;
        int dx = 0, dy = 0;
        // 0x88 and 0x89 must be tested before the masks below, as both also have the high nibble
        // 8.
        if (op == 0x88) {
            if (!more(4))
                break;
            px = word();
            py = word();
            cur = {screen(px - originX), screen(py - originY)};
            // An absolute point is added even when it falls on the same pixel as the one before;
            // the test for equal pixels covers steps only.
            out.push_back(cur);
            continue;
        }
        if (op == 0x89) {
            if (!more(2))
                break;
            dx = sbyte();
            dy = sbyte();
        } else if ((op & 0xF0) == 0x80) {
            if (!more(1))
                break;
            dx = sbyte();
            dy = nib(op & 15);
        } else if ((op & 15) == 8) {
            if (!more(1))
                break;
            dx = nib(op >> 4);
            dy = sbyte();
        } else {
            dx = nib(op >> 4);
            dy = nib(op & 15);
        }
        px += dx;
        py += dy;
        const ScreenPoint next = {screen(px - originX), screen(py - originY)};
        // When scaling down, steps that stay on the current pixel are dropped: at scale 2 with
        // origin 0, x 4 and x 6 both give 1. When enlarging, each step is kept, a zero step too.
        if (scale < 0 || !(next == cur)) {
            cur = next;
            out.push_back(cur);
        }
    }
    return out;
}

// The low 30 bits hold the address, bit 30 the hidden mark and bit 31 the ring mark: address
// 0x1234, hidden, gives 0x40001234. Higher address bits are cut off, so they cannot set the marks.
U32 elementWord(U32 streamAddress, bool hidden, bool ring)
{
    return (streamAddress & 0x3FFFFFFFu) | (hidden ? 0x40000000u : 0) | (ring ? 0x80000000u : 0);
}

// An area has a second element list for its bridges, stored with count 0 when there are none; a
// line leaves out the list and its count altogether.
std::vector<U8> shapeData(bool area, const Box16& box, U8 objectClass, U8 zoom, const std::vector<U8>& attributes,
                          const Geometry& g, int widthCode)
{
    Fields f;
    box16(f, box).u8(objectClass).u8(zoom);
    attributeBlock(f, attributes, widthCode);
    elementList(f, g.outline, widthCode);
    if (area)
        elementList(f, g.bridges, widthCode);
    return f.bytes();
}

// The zoom stands either once in the head or in front of each part; for the per-part types the
// zoom argument is ignored. No number of parts is stored, so the parts run to the end of the
// record's data.
std::vector<U8> multiPartData(int type, const Box16& box, U8 objectClass, U8 zoom, const std::vector<Part>& parts,
                              int widthCode)
{
    const bool perPart = type == kAreasZoomPerPartType || type == kLinesZoomPerPartType;
    const bool area = type == kAreasZoomPerPartType || type == kAreasType;
    Fields f;
    box16(f, box).u8(objectClass);
    if (!perPart)
        f.u8(zoom);
    for (const Part& p : parts) {
        if (perPart)
            f.u8(p.zoom);
        attributeBlock(f, p.attributes, widthCode);
        elementList(f, p.geometry.outline, widthCode);
        if (area)
            elementList(f, p.geometry.bridges, widthCode);
    }
    return f.bytes();
}

// Nothing in the data tells whether a value is present, so the caller must pick the record type to
// match: kPointType without one, kPointValueType with one.
std::vector<U8> pointData(U8 objectClass, U8 zoom, const std::vector<U8>& attributes, std::optional<U16> value,
                          S32 x, S32 y, int widthCode)
{
    Fields f;
    f.u8(objectClass).u8(zoom);
    attributeBlock(f, attributes, widthCode);
    if (value)
        f.u16(*value);
    return f.s32(x).s32(y).bytes();
}

// Three layouts share this function. A point group names the class at each point, the other types
// once in the head. Soundings have one attribute block in the head and a value word per point, the
// others an attribute block per point.
std::vector<U8> groupData(int type, S32 left, S32 bottom, U16 width, U16 height, U8 objectClass, U8 zoom,
                          const std::vector<U8>& attributes, const std::vector<GroupPoint>& points, int widthCode)
{
    Fields f;
    f.s32(left).s32(bottom).u16(width).u16(height);
    if (type != kPointGroupType)
        f.u8(objectClass);
    f.u8(zoom);
    if (type == kSoundingsType)
        attributeBlock(f, attributes, widthCode);
    for (const GroupPoint& p : points) {
        if (type == kPointGroupType)
            f.u8(p.objectClass);
        if (type == kSoundingsType)
            f.u16(p.value);
        else
            attributeBlock(f, p.attributes, widthCode);
        f.u16(p.dx).u16(p.dy);
    }
    return f.bytes();
}

// Each member takes five bytes, its code and the address of a record, so the members' records must
// have been placed first.
std::vector<U8> relationData(U8 objectClass, const std::vector<U8>& attributes, const std::vector<Member>& members,
                             int widthCode)
{
    Fields f;
    f.u8(objectClass);
    attributeBlock(f, attributes, widthCode);
    for (const Member& m : members)
        f.u8(m.code).u32(m.address);
    return f.bytes();
}

std::vector<U8> storedBoxData(const Box16& box, U32 skip)
{
    Fields f;
    return box16(f, box).u32(skip).bytes();
}

// The skip address sits at byte 16 behind the four corners, which is where callers patch it once
// they know what follows the box.
std::vector<U8> metreBoxData(S32 left, S32 bottom, S32 right, S32 top, U32 skip)
{
    return Fields().s32(left).s32(bottom).s32(right).s32(top).u32(skip).bytes();
}

// Writes 52 bytes. The first layer's address must stay the last field, because the chart builders
// patch it at kMapHeaderBytes - 4 after the layers are placed.
std::vector<U8> mapHeaderData(const MapHeader& h)
{
    Fields f;
    f.u16(h.code).s16(h.type).s32(h.left).s32(h.bottom).s32(h.right).s32(h.top);
    f.u16(h.title).u16(h.notes).s32(h.resolutionX).s32(h.resolutionY);
    f.u16(h.usage).u16(h.limitations).s32(h.rangeUpper).s32(h.rangeLower);
    f.u32(h.spatialAddress).u32(h.firstLayerAddress);
    return f.bytes();
}

// Appends one record and returns the address of its head, not of its data; dataAddress() gets from
// one to the other.
U32 Builder::record(int type, const std::vector<U8>& data, const RecordOptions& o)
{
    const U32 head = size();
    // A given length replaces the stored number but not the data, so a record can claim more or
    // less than it holds.
    const U32 length = o.length ? *o.length : (U32)data.size();
    const int lengthBytes = o.widthCode == 0 ? 1 : o.widthCode == 1 ? 2 : 4;
    // A length of 300 with code 0 gives 300 >> 8 = 1 and is refused, as a cut length would make
    // all later records unreadable. The test for fewer than 4 bytes comes first because shifting a
    // 32-bit value by 32 is undefined.
    if (o.widthCode < 0 || o.widthCode > 3 || (lengthBytes < 4 && length >> (8 * lengthBytes) != 0)) {
        fprintf(stderr, "chartgen: length %u does not fit width code %d\n", (unsigned)length, o.widthCode);
        abort();
    }
    // Bits 0 to 5 are the type, 6 and 7 the width code, 8 to 10 the flags, 14 the group mark and
    // 15 the mark of a live record. A live record of type 5 with code 1 has the word 0x8045.
    U16 word = (U16)((type & 0x3F) | (o.widthCode << 6) | ((o.flags & 7) << 8));
    if (o.group)
        word |= 0x4000;
    if (!o.deleted)
        word |= 0x8000;
    Fields f;
    f.u16(word);
    if (lengthBytes == 1)
        f.u8((U8)length);
    else if (lengthBytes == 2)
        f.u16((U16)length);
    else
        f.u32(length);
    bytes_.insert(bytes_.end(), f.bytes().begin(), f.bytes().end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return head;
}

// The target may be a placeholder, patched later at dataAddress() of the returned head, as
// buildChart() does for its directory.
U32 Builder::link(U32 target, const RecordOptions& o)
{
    return record(kLinkType, Fields().u32(target).bytes(), o);
}

U32 Builder::fileHead(U32 identification)
{
    RecordOptions o;
    // Code 1 makes the head four bytes long, which puts the identification at byte 4 when this is
    // the file's first record.
    o.widthCode = 1;
    return record(kFileHeadType, Fields().u32(identification).bytes(), o);
}

U32 Builder::mapDirectory(const std::vector<U32>& headerAddresses, const RecordOptions& o)
{
    Fields f;
    for (U32 a : headerAddresses)
        f.u32(a);
    return record(kMapDirectoryType, f.bytes(), o);
}

U32 Builder::mapHeader(const MapHeader& h, const RecordOptions& o)
{
    return record(kMapHeaderType, mapHeaderData(h), o);
}

U32 Builder::layer(const LayerHeader& l, int widthCode)
{
    RecordOptions o;
    o.widthCode = widthCode;
    // The unit goes into the three flag bits of the record's head, so just its low three bits are
    // kept.
    o.flags = l.unit;
    return record(kLayerType, layerHeaderData(l), o);
}

// Puts the streams one after another into a single record and returns their absolute addresses in
// the order given. The width code has to hold the sum of all streams, otherwise record() aborts.
std::vector<U32> Builder::pointStreams(const std::vector<std::vector<StoredPoint>>& streams, int widthCode)
{
    std::vector<U8> data;
    std::vector<U32> offsets;
    for (const auto& s : streams) {
        offsets.push_back((U32)data.size());
        const std::vector<U8> bytes = encodePoints(s);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    RecordOptions o;
    o.widthCode = widthCode;
    // Until the record is placed the offsets count from the start of its data; now the address of
    // that data is added to each.
    const U32 at = dataAddress(record(kSpatialDataType, data, o));
    for (U32& offset : offsets)
        offset += at;
    return offsets;
}

// The head's size depends on its own width code, so it is read back from the stored word: a record
// at 100 with code 1 has its data at 100 + 2 + 2 = 104.
U32 Builder::dataAddress(U32 head) const
{
    const U16 word = (U16)(bytes_.at(head) | bytes_.at(head + 1) << 8);
    const int code = (word >> 6) & 3;
    return head + 2 + (code == 0 ? 1 : code == 1 ? 2 : 4);
}

// Overwrites four bytes that are already there and does not grow the file; at() throws for an
// address beyond the end.
void Builder::putU32(U32 address, U32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes_.at(address + i) = (U8)(value >> (8 * i));
}

void Builder::pad(U32 total, U8 fill)
{
    // The total is the wanted file size, not the number of bytes to add; a file that is already
    // longer stays as it is.
    if (total > size())
        bytes_.resize(total, fill);
}

bool Builder::write(const std::string& path) const
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    // The file is closed even after a short write, and a failing close counts as a failure too,
    // since buffered bytes may reach the disk only then.
    return fclose(f) == 0 && ok;
}

// The directory comes before the headers it points to, so it is first written with zeros and
// patched as each header is placed.
std::vector<U8> buildChart(const ChartLayout& layout, ChartAddresses* addresses)
{
    Builder b;
    RecordOptions o;
    o.widthCode = layout.widthCode;
    b.fileHead(layout.identification);
    if (layout.deletedDirectoryFirst) {
        RecordOptions gone = o;
        gone.deleted = true;
        // The deleted copy has as many entries as the live one but no header addresses, so a
        // reader that fails to pass over it does not find the maps.
        b.mapDirectory(std::vector<U32>(layout.maps.size(), kEndOfChain), gone);
    }
    U32 toDirectory = 0;
    if (layout.directoryBehindLink) {
        // This is the address of the link's target field, not of the link record. The target is
        // patched below, when the directory behind the filler record has its place.
        toDirectory = b.dataAddress(b.link(0, o));
        b.record(2, std::vector<U8>(5, 0xEE), o); // passed over by the link
    }
    const U32 directory = b.mapDirectory(std::vector<U32>(layout.maps.size(), 0), o);
    if (layout.directoryBehindLink)
        b.putU32(toDirectory, directory);
    ChartAddresses a;
    a.directory = directory;
    for (size_t i = 0; i < layout.maps.size(); ++i) {
        const U32 h = b.mapHeader(layout.maps[i], o);
        // Entries are four bytes each and keep the order of the maps: the third map's address
        // stands at byte 8 of the directory's data.
        b.putU32(b.dataAddress(directory) + 4 * (U32)i, h);
        a.headers.push_back(h);
    }
    a.end = b.link(kEndOfChain, o);
    if (addresses != nullptr)
        *addresses = a;
    return b.bytes();
}

std::vector<U8> buildDenseChart(const DenseChart& d, std::vector<U32>* streams)
{
    // All random values come from this one generator, so the order of the draws is part of the
    // result: an added or moved draw changes everything after it. The distribution's mapping is
    // the standard library's own, so another library may give another chart for the same seed.
    std::mt19937 rng(d.seed);
    auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The start lies 2000 to 30000 units west of the given x: 2768 to 30768 for the west half,
    // 35535 to 63535 for the east.
    auto walk = [&](int westOf) {
        std::vector<StoredPoint> pts;
        int x = in(westOf - 30000, westOf - 2000), y = in(2000, 63000);
        // The inner max keeps the range valid when the setting is below 2.
        const int n = in(2, std::max(2, d.maxPointsPerElement));
        for (int i = 0; i < n; ++i) {
            pts.push_back({(U16)x, (U16)y});
            const int kind = in(0, 19);
            // Of 20 kinds, 14 give steps up to 7, 5 up to 100 and one up to 2000, so that the
            // streams mix the one-byte, longer and absolute forms of encodePoints().
            const int reach = kind < 14 ? 7 : kind < 19 ? 100 : 2000;
            // Clamping keeps the position within 16 bits, which the casts above depend on.
            x = std::clamp(x + in(-reach, reach), 0, 65535);
            y = std::clamp(y + in(-reach, reach), 0, 65535);
        }
        return pts;
    };
    auto boxOf = [](const std::vector<StoredPoint>& pts) {
        // Starts inside out, so the first point sets all four sides.
        Box16 b = {0xFFFF, 0xFFFF, 0, 0};
        for (const StoredPoint& p : pts) {
            b.left = std::min(b.left, p.x);
            b.bottom = std::min(b.bottom, p.y);
            b.right = std::max(b.right, p.x);
            b.top = std::max(b.top, p.y);
        }
        return b;
    };

    Builder b;
    RecordOptions wide;
    wide.widthCode = 2;
    b.fileHead();
    const U32 directory = b.mapDirectory({0});
    MapHeader h;
    h.right = 65536;
    h.top = 65536;
    h.resolutionX = 65536;
    h.resolutionY = 65536;
    const U32 header = b.mapHeader(h);
    b.putU32(b.dataAddress(directory), header);
    b.link(kEndOfChain);

    // Streams, then the feature runs of each layer, each ended by type 0.
    std::vector<std::vector<StoredPoint>> lines, outlines;
    // Even lines start in the west half and odd ones in the east; the areas below follow the same
    // pattern.
    for (int i = 0; i < d.lines; ++i)
        lines.push_back(walk(i % 2 == 0 ? 32768 : 65535));
    for (int i = 0; i < d.areas; ++i)
        outlines.push_back(walk(i % 2 == 0 ? 32768 : 65535));
    std::vector<U32> all;
    const std::vector<U32> lineStreams = b.pointStreams(lines);
    const std::vector<U32> areaStreams = b.pointStreams(outlines);
    all.insert(all.end(), lineStreams.begin(), lineStreams.end());
    all.insert(all.end(), areaStreams.begin(), areaStreams.end());

    const U32 lineRun = b.size();
    for (int i = 0; i < d.lines; ++i) {
        Geometry g;
        // About one line in five has its first element hidden.
        g.outline = {elementWord(lineStreams[(size_t)i], in(0, 4) == 0)};
        // Every third line also takes the next line's stream, so one stream serves several
        // features.
        if (i % 3 == 0 && i + 1 < d.lines)
            g.outline.push_back(elementWord(lineStreams[(size_t)i + 1]));
        if (i % 5 == 0) {
            // Both parts use the same geometry but differ in zoom and attributes. The zoom of 0
            // passed below is not stored, as this type has a zoom per part.
            const std::vector<Part> parts = {{0x0F, {1}, g}, {0x2F, {}, g}};
            b.record(kLinesZoomPerPartType, multiPartData(kLinesZoomPerPartType, boxOf(lines[(size_t)i]), 7, 0, parts, 2), wide);
        } else {
            b.record(kLineType, shapeData(false, boxOf(lines[(size_t)i]), 7, 0x0F, {1, 2}, g, 1));
        }
    }
    b.record(kEndOfLayerType, {});
    const U32 areaRun = b.size();
    for (int i = 0; i < d.areas; ++i) {
        Geometry g;
        g.outline = {elementWord(areaStreams[(size_t)i])};
        if (i + 1 < d.areas && i % 2 == 0) {
            // The next outline is used twice, once hidden and once marked as a ring, so both marks
            // occur on one stream.
            g.outline.push_back(elementWord(areaStreams[(size_t)i + 1], true));
            g.outline.push_back(elementWord(areaStreams[(size_t)i + 1], false, true));
        }
        g.bridges = {elementWord(areaStreams[(size_t)i], true)};
        b.record(kAreaType, shapeData(true, boxOf(outlines[(size_t)i]), 42, 0x0F, {3}, g, 1));
    }
    b.record(kEndOfLayerType, {});
    const U32 pointRun = b.size();
    for (int i = 0; i < d.points; ++i) {
        const S32 x = in(1000, 64000), y = in(1000, 64000);
        if (i % 2 == 0)
            b.record(kPointType, pointData(75, 0x0F, {5}, std::nullopt, x, y, 1));
        else
            b.record(kPointValueType, pointData(129, 0x0F, {}, (U16)in(0, 0xFFFF), x, y, 1));
    }
    std::vector<GroupPoint> soundings;
    // The soundings lie 100 units apart, from 0 to 4900, within the group's width of 5000. The
    // values stay within 14 bits.
    for (int i = 0; i < 50; ++i)
        soundings.push_back({0, {}, (U16)in(0, 0x3FFF), (U16)(i * 100), (U16)in(0, 5000)});
    b.record(kSoundingsType, groupData(kSoundingsType, 10000, 10000, 5000, 5000, 129, 0x0F, {1}, soundings, 1));
    // The members point to the first records of the line and area runs, which is why this record
    // can only be made after both.
    b.record(kRelationType, relationData(81, {}, {{1, lineRun}, {2, areaRun}}, 1));
    b.record(kEndOfLayerType, {});

    // The layer chain: the west box covers the line and area layers, the
    // east box the point layer.
    auto layerOf = [](U8 code, U32 run) {
        LayerHeader l;
        l.code = code;
        l.firstFeature = run;
        l.masks = {{7, 0x80000000u, 0}, {42, 0xC0000000u, 0}};
        return l;
    };
    const U32 chain = b.size();
    // The skip address is a placeholder until the two layers behind the box are written. It then
    // leads to the east box, so the west layers can be passed over in one step.
    const U32 west = b.record(kSpatialBoxType, layerBoxData(0, 0, 32768, 65536, 0));
    b.layer(layerOf(d.lineCode, lineRun));
    b.layer(layerOf(62, areaRun));
    b.putU32(b.dataAddress(west) + 16, b.size());
    const U32 east = b.record(kSpatialBoxType, layerBoxData(32768, 0, 65536, 65536, 0));
    b.layer(layerOf(d.pointCode, pointRun));
    b.putU32(b.dataAddress(east) + 16, b.size());
    b.link(kEndOfChain);
    // The header was written long before the chain, so its first layer address is filled in here.
    b.putU32(b.dataAddress(header) + kMapHeaderBytes - 4, chain);
    if (streams != nullptr)
        *streams = all;
    return b.bytes();
}

namespace {

// Harbour drawing in cells (y up), made into stored units by the builder.
struct Cell {
    double x, y;
};

double harbourCoast(double x)
{
    // The two waves add up to at most 42, so the coast stays between 408 and 492 cells.
    return 450.0 + 30.0 * std::sin(x / 120.0) + 12.0 * std::sin(x / 37.0);
}

// One point feature: its attributes as stored, in list order.
struct HarbourPoint {
    double x, y;
    U8 cls;
    std::vector<U8> attributes;
    bool more = false; // more members of its group follow
};

std::vector<U8> harbourU16(U16 v)
{
    return {(U8)v, (U8)(v >> 8)};
}

std::vector<U8> harbourJoin(std::initializer_list<std::vector<U8>> parts)
{
    std::vector<U8> out;
    for (const std::vector<U8>& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Attribute mask bits of list positions.
constexpr U32 harbourBits(std::initializer_list<int> positions)
{
    // Position 0 is the highest bit: positions 1 and 3 give 0x40000000 | 0x10000000 = 0x50000000.
    // Positions must lie between 0 and 31.
    U32 m = 0;
    for (int p : positions)
        m |= 1u << (31 - p);
    return m;
}

// The point layers of the harbour, each begun by `start` (code, masks,
// annotation category) and ended here; `stored` gives a cell's place in
// Mercator metres.
template <class Start, class Stored>
void harbourPoints(Builder& b, Start start, Stored stored)
{
    constexpr U8 BCNLAT = 7, BCNSPP = 9, BOYCAR = 11, BOYLAT = 14, FOGSIG = 56, LIGHTS = 71, LNDMRK = 76,
                 MORFAC = 94, OBSTRN = 96, RDOCAL = 117, SBDARE = 126, TOPMAR = 143, UWTROC = 154, WRECKS = 159,
                 ANNOTA = 201;
    // Writes the points and the end record together, so each start() is followed by exactly one
    // put().
    auto put = [&](const std::vector<HarbourPoint>& points) {
        for (const HarbourPoint& p : points) {
            const POINT at = stored(Cell{p.x, p.y});
            RecordOptions o;
            // The flag is set on all members of a group but the last: the can, its light and its
            // topmark carry true, true, false.
            o.group = p.more;
            b.record(kPointType, pointData(p.cls, 0x0F, p.attributes, std::nullopt, at.x, at.y, 1), o);
        }
        b.record(kEndOfLayerType, {});
    };
    auto list = [](std::initializer_list<U8> v) {
        // Built element by element: the optimised build's bounds check takes
        // a range insert after the count for a write past a one-byte vector.
        std::vector<U8> out;
        // The block begins with the number of values: black and yellow become 2, 2, 6.
        out.reserve(v.size() + 1);
        out.push_back((U8)v.size());
        for (U8 u : v)
            out.push_back(u);
        return out;
    };
    auto e = [](U8 v) { return std::vector<U8>{v}; };
    // Sector limits in hundredths of a degree.
    auto sector = [](U16 from, U16 to) { return harbourJoin({harbourU16((U16)(from * 100)), harbourU16((U16)(to * 100))}); };
    const U8 white = 1, black = 2, red = 3, green = 4, yellow = 6;

    // Navaids in two layers of code 88, as the lights' attribute masks
    // differ: buoys and beacons with plain lights, then the sectored lights.
    // COLOUR at position 3 of the buoys and beacons, BOYSHP 1, CATCAM 2,
    // MARSYS 12; COLOUR 1 and TOPSHP 6 of topmarks; lights COLOUR 2, LITVIS
    // 9, SECTR1 14, SECTR2 15.
    start(88,
          {{BOYLAT, harbourBits({1, 3}), 0},
           {BOYCAR, harbourBits({1, 2, 3}), 0},
           {BCNLAT, harbourBits({3, 12}), 0},
           {BCNSPP, harbourBits({3}), 0},
           {TOPMAR, harbourBits({1, 6}), 0},
           {LIGHTS, harbourBits({2}), 0}},
          0);
    // Attributes carry no tags, so their order must be that of the mask's positions. The red can
    // stores its shape for position 1 and then its colour list for position 3.
    put({
        // Channel entrance: a red can and a green cone, each with its light;
        // the can carries a red can topmark.
        {355, 300, BOYLAT, harbourJoin({e(2), list({red})}), true},
        {355, 300, LIGHTS, list({red}), true},
        {355, 300, TOPMAR, harbourJoin({list({red}), e(5)}), false},
        {445, 300, BOYLAT, harbourJoin({e(1), list({green})}), true},
        {445, 300, LIGHTS, list({green}), false},
        // North cardinal pillar with its topmark, off the island.
        {610, 262, BOYCAR, harbourJoin({e(4), e(1), list({black, yellow})}), true},
        {610, 262, TOPMAR, harbourJoin({list({black}), e(13)}), false},
        // A red beacon of IALA A with a light; a yellow special beacon.
        {300, 200, BCNLAT, harbourJoin({list({red}), e(1)}), true},
        {300, 200, LIGHTS, list({red}), false},
        {150, 200, BCNSPP, list({yellow}), false},
    });
    start(88, {{FOGSIG, 0, 0}, {LIGHTS, harbourBits({2, 9, 14, 15}), 0}}, 0);
    auto light = [&](U8 colour, U16 from, U16 to, bool faint = false) {
        // A light that is not faint still stores an empty list, a single 0 byte, because the mask
        // announces position 9 for all lights of this layer. Without it the sector limits would be
        // read from the wrong bytes.
        return harbourJoin({list({colour}), faint ? list({7}) : list({}), sector(from, to)});
    };
    put({
        // The lighthouse on the island: fog signal and three sectors.
        {610, 170, FOGSIG, {}, true},
        {610, 170, LIGHTS, light(white, 200, 290), true},
        {610, 170, LIGHTS, light(red, 290, 330), true},
        {610, 170, LIGHTS, light(green, 240, 20), false},
        // Lone lights: all round, and a faint sector.
        {120, 330, LIGHTS, light(yellow, 0, 0), false},
        {740, 140, LIGHTS, light(white, 45, 135, true), false},
    });
    start(92, {}, 0);
    // Without a mask for the class the point has no attributes, so its block is empty.
    put({{330, 120, OBSTRN, {}}});
    // Rocks by WATLEV (position 11).
    start(124, {{UWTROC, harbourBits({11}), 0}}, 0);
    put({{680, 230, UWTROC, e(3)}, {560, 245, UWTROC, e(4)}, {470, 280, UWTROC, e(5)}});
    // Wrecks by CATWRK (position 1).
    start(176, {{WRECKS, harbourBits({1}), 0}}, 0);
    put({{520, 100, WRECKS, e(2)}, {250, 330, WRECKS, e(5)}});
    // Seabed texts: NATSUR (position 3).
    start(84, {{SBDARE, harbourBits({3}), 0}}, 0);
    put({{700, 325, SBDARE, list({4})}, {200, 290, SBDARE, list({1})}});
    // Landmarks: CATLMK (1), FUNCTN (8).
    start(64, {{LNDMRK, harbourBits({1, 8}), 0}}, 0);
    put({{520, 540, LNDMRK, harbourJoin({list({17}), list({30})})}, {700, 530, LNDMRK, harbourJoin({list({3}), list({})})}});
    // A yellow super-buoy mooring: BOYSHP (1), CATMOR (2), COLOUR (3).
    start(104, {{MORFAC, harbourBits({1, 2, 3}), 0}}, 0);
    put({{480, 380, MORFAC, harbourJoin({e(7), e(7), list({yellow})})}});
    // A one-way calling-in point heading 30 degrees: COMCHA (1), ORIENT
    // (5, hundredths), TRAFIC (9).
    start(148, {{RDOCAL, harbourBits({1, 5, 9}), 0}}, 0);
    // The first value, 22, is the id of the text "Ch 12" in the table of buildHarbourChart(), and
    // 3000 is 30 degrees in hundredths.
    put({{400, 390, RDOCAL, harbourJoin({harbourU16(22), harbourU16(3000), e(3)})}});
    // Annotations of category 208: OBJNAM (1), dspcnt (3), subcat (5); the
    // display control the same at every zoom level.
    auto control = [](U8 justification, S8 ox, S8 oy) {
        // Five bytes and 15 fill bytes make 20. Negative offsets are stored in two's complement,
        // -4 as 0xFC.
        std::vector<U8> v = {justification, 0, 0, (U8)ox, (U8)oy};
        v.insert(v.end(), 15, 255);
        return v;
    };
    start(16, {{ANNOTA, harbourBits({1, 3, 5}), 0}}, 208);
    // 20 and 21 are text ids and must match the table in buildHarbourChart(), "Gull Island" and
    // "North Harbour".
    put({{610, 110, ANNOTA, harbourJoin({harbourU16(20), control(7, 0, -4), e(1)})},
         {200, 520, ANNOTA, harbourJoin({harbourU16(21), control(4, 0, 0), e(4)})}});
}

} // namespace

std::vector<U8> buildHarbourChart(const HarbourChart& hc)
{
    // Cells are scaled, moved to the origin and clamped to 16 bits. Shapes drawn far beyond the
    // picture, such as those from x -300, may therefore end on the map's edge instead of wrapping
    // round.
    auto stored = [&hc](const Cell& c) {
        return StoredPoint{(U16)std::clamp((long)hc.originX + std::lround(c.x * hc.cell), 0L, 65535L),
                           (U16)std::clamp((long)hc.originY + std::lround(c.y * hc.cell), 0L, 65535L)};
    };
    // A closed ring in stored units.
    auto ring = [&](const std::vector<Cell>& cells) {
        std::vector<StoredPoint> pts;
        for (const Cell& c : cells)
            pts.push_back(stored(c));
        // The first point is repeated to close the ring, so the list of cells must not be empty.
        pts.push_back(pts.front());
        return pts;
    };
    auto line = [&](const std::vector<Cell>& cells) {
        std::vector<StoredPoint> pts;
        for (const Cell& c : cells)
            pts.push_back(stored(c));
        return pts;
    };
    auto boxOf = [](const std::vector<StoredPoint>& pts) {
        Box16 b = {0xFFFF, 0xFFFF, 0, 0};
        for (const StoredPoint& p : pts) {
            b.left = std::min(b.left, p.x);
            b.bottom = std::min(b.bottom, p.y);
            b.right = std::max(b.right, p.x);
            b.top = std::max(b.top, p.y);
        }
        return b;
    };
    // The coast offset south by `drop` cells, west to east (beyond the
    // drawing at both ends so that the bands reach its edges).
    auto curve = [](double drop) {
        std::vector<Cell> c;
        // 71 points, one every 20 cells. Calls with different drops give the same x values, so the
        // curves run parallel.
        for (int x = -300; x <= 1100; x += 20)
            c.push_back({(double)x, harbourCoast(x) - drop});
        return c;
    };
    // Goes east along the upper curve and back west along the lower one, which is reversed so that
    // the ring does not cross itself. A negative lower limit stands for the straight south edge,
    // whose two corners are already in that order.
    auto band = [&](double upper, double lower) {
        std::vector<Cell> c = curve(upper);
        std::vector<Cell> south = lower < 0 ? std::vector<Cell>{{1100, -300}, {-300, -300}} : curve(lower);
        if (lower >= 0)
            std::reverse(south.begin(), south.end());
        c.insert(c.end(), south.begin(), south.end());
        return c;
    };
    auto octagon = [](double cx, double cy, double r) {
        std::vector<Cell> c;
        // The eighth of pi turns the corners by half a step, so the figure has level and upright
        // sides; r reaches to the corners.
        for (int k = 0; k < 8; ++k)
            c.push_back({cx + r * std::cos(k * M_PI / 4 + M_PI / 8), cy + r * std::sin(k * M_PI / 4 + M_PI / 8)});
        return c;
    };

    // Every geometry first: areas then lines, in record order.
    std::vector<std::vector<StoredPoint>> shapes;
    // The index returned serves for both shapes and streams, since pointStreams() keeps the order.
    // Shapes must all be added before the streams are made.
    auto add = [&shapes](std::vector<StoredPoint> pts) {
        shapes.push_back(std::move(pts));
        return shapes.size() - 1;
    };
    std::vector<Cell> landCells = curve(0);
    landCells.push_back({1100, 900});
    landCells.push_back({-300, 900});
    const size_t land = add(ring(landCells));
    const size_t island = add(ring(octagon(610, 170, 45)));
    const size_t park = add(ring({{470, 520}, {560, 505}, {590, 560}, {480, 575}}));
    const size_t drying = add(ring(octagon(610, 170, 70)));
    // Neighbouring bands use the same curve for their common edge, 50, 110 and 200 cells off the
    // coast, so no gaps or overlaps arise between them.
    const size_t d0 = add(ring(band(0, 50)));
    const size_t d2 = add(ring(band(50, 110)));
    const size_t d5 = add(ring(band(110, 200)));
    const size_t d10 = add(ring(band(200, -1)));
    const size_t channel = add(ring({{370, -300}, {430, -300}, {430, harbourCoast(430) - 60}, {370, harbourCoast(370) - 60}}));
    const size_t seabed = add(ring({{640, 300}, {760, 290}, {770, 350}, {650, 360}}));
    const size_t restricted = add(ring({{90, 90}, {300, 80}, {310, 220}, {100, 230}}));
    const size_t c2 = add(line(curve(50)));
    const size_t c5 = add(line(curve(110)));
    const size_t c10 = add(line(curve(200)));
    const size_t coast = add(line(curve(0)));
    const size_t cable = add(line({{-10, -300}, {120, 120}, {160, 300}, {200, harbourCoast(200)}}));
    std::vector<Cell> mainRoad;
    for (int x = -300; x <= 1100; x += 40)
        mainRoad.push_back({(double)x, harbourCoast(x) + 70 + 10 * std::sin(x / 90.0)});
    const size_t road1 = add(line(mainRoad));
    const size_t road3 = add(line({{300, harbourCoast(300) + 72}, {320, 560}, {360, 620}, {420, 900}}));

    Builder b;
    b.fileHead();
    const U32 directory = b.mapDirectory({0});
    MapHeader h;
    h.left = hc.mapLeft;
    h.bottom = hc.mapBottom;
    // 65536 metres over 65536 steps make one stored unit a metre, which lets the point records
    // simply add the map's corner.
    h.right = hc.mapLeft + 65536;
    h.top = hc.mapBottom + 65536;
    h.resolutionX = 65536;
    h.resolutionY = 65536;
    const U32 header = b.mapHeader(h);
    b.putU32(b.dataAddress(directory), header);
    // The point layers' texts: English, one record.
    const struct {
        U16 id;
        const char* text;
    } texts[] = {{20, "Gull Island"}, {21, "North Harbour"}, {22, "Ch 12"}};
    // Stays 0 without points and is then not used, as the patch below has the same condition.
    U32 languages = 0;
    if (hc.points)
        languages = b.record(5, Fields().u8('e').u8('n').u8(0).u32(0).bytes());
    // A port-services directory (record 6) whose sites the reader takes
    // from beside the chart.
    if (hc.ports)
        b.record(6, Fields().u32(0x100).bytes());
    b.link(kEndOfChain);
    if (hc.points) {
        Fields t;
        // The lowest and highest id come first, then id, length and characters of each text
        // without a closing zero: "Ch 12" is 22, 5 and its five characters.
        t.u16(20).u16(22);
        for (const auto& x : texts) {
            const std::string text = x.text;
            t.u16(x.id).u16((U16)text.size()).raw(std::vector<U8>(text.begin(), text.end()));
        }
        const U32 first = b.record(48, t.bytes());
        b.link(kEndOfChain);
        // The address follows the three bytes 'e', 'n' and 0 of the language record, hence the 3.
        b.putU32(b.dataAddress(languages) + 3, first);
    }
    // The streams exist before any feature, because the element words need their final addresses.
    const std::vector<U32> streams = b.pointStreams(shapes);

    auto area = [&](size_t shape, U8 cls, const std::vector<U8>& attrs) {
        Geometry g;
        g.outline = {elementWord(streams[shape])};
        b.record(kAreaType, shapeData(true, boxOf(shapes[shape]), cls, 0x0F, attrs, g, 1));
    };
    auto stroke = [&](size_t shape, U8 cls, const std::vector<U8>& attrs) {
        Geometry g;
        g.outline = {elementWord(streams[shape])};
        b.record(kLineType, shapeData(false, boxOf(shapes[shape]), cls, 0x0F, attrs, g, 1));
    };
    auto end = [&b] { b.record(kEndOfLayerType, {}); };
    auto tenths = [](S32 v) {
        Fields f;
        f.s32(v);
        return f.bytes();
    };
    constexpr U8 LNDARE = 74, LNDRGN = 77, DEPARE = 41, DEPCNT = 42, DRGARE = 46, CBLSUB = 26, ROAEDG = 208,
                 SBDARE = 126, RESARE = 120, COALNE = 29, SOUNDG = 136;

    struct Run {
        LayerHeader layer;
        U32 first;
    };
    std::vector<Run> runs;
    // Notes where the layer's features begin, so it must be called just before its first record,
    // and end() after its last. The headers themselves are written at the end, when all runs are
    // placed.
    auto start = [&](U8 code, S32 lower, S32 upper, std::vector<AttributeMask> masks) {
        LayerHeader l;
        l.code = code;
        l.lower = lower;
        l.upper = upper;
        l.masks = std::move(masks);
        runs.push_back({l, b.size()});
    };
    // Depth areas, shallow to deep, each its own layer, the drying patch
    // round the island last; the dredged channel in the 5-10 m layer.
    start(38, 0, 20, {});
    area(d0, DEPARE, {});
    end();
    start(38, 20, 50, {});
    area(d2, DEPARE, {});
    end();
    start(38, 50, 100, {});
    area(d5, DEPARE, {});
    area(channel, DRGARE, {});
    end();
    start(38, 100, 200, {});
    area(d10, DEPARE, {});
    end();
    start(38, -20, 0, {});
    area(drying, DEPARE, {});
    end();
    // Land, the island and a land region (CATLND 20, first in the list).
    start(62, 0, 0, {{LNDRGN, 0x40000000u, 0}});
    area(land, LNDARE, {});
    area(island, LNDARE, {});
    // Of this layer's classes the mask names just LNDRGN, so the two land areas have empty blocks
    // while the region has a list of one value.
    area(park, LNDRGN, {1, 20});
    end();
    // Seabed: NATSUR 6 (creek beds).
    start(86, 0, 0, {{SBDARE, 0x10000000u, 0}});
    area(seabed, SBDARE, {1, 6});
    end();
    // A restricted area: CATREA 4, RESTRN 7.
    start(118, 0, 0, {{RESARE, 0x41000000u, 0}});
    // The mask 0x41000000 announces positions 1 and 7, and the block holds a list of one value for
    // each.
    area(restricted, RESARE, {1, 4, 1, 7});
    end();
    // Lines: contours (VALDCO in tenths), the coastline, a cable, roads.
    start(37, 0, 0, {{DEPCNT, 0x40000000u, 0}});
    // The 2 m contour follows the curve that parts the first two depth bands, and the 5 and 10 m
    // ones follow the next two edges.
    stroke(c2, DEPCNT, tenths(20));
    stroke(c5, DEPCNT, tenths(50));
    stroke(c10, DEPCNT, tenths(100));
    end();
    start(61, 0, 0, {});
    stroke(coast, COALNE, {});
    end();
    start(25, 0, 0, {});
    stroke(cable, CBLSUB, {});
    end();
    start(121, 0, 0, {{ROAEDG, 0x20000000u, 0}});
    // A plain byte without a count, unlike the lists of the areas above.
    stroke(road1, ROAEDG, {1});
    stroke(road3, ROAEDG, {3});
    end();
    // Spot soundings in metres (value words in tenths), over the water.
    std::vector<GroupPoint> soundings;
    const struct {
        double x, y;
        S16 tenths;
    } spots[] = {{150, 380}, {330, 340}, {520, 300}, {700, 380}, {80, 260}, {260, 250}, {470, 200},
                 {720, 230}, {120, 40},  {340, 60},  {540, 40},  {760, 80},  {553, 170}};
    // Depths belong to the spots by index, so both tables need the same number of entries, 13 now.
    const S16 depths[] = {7, 14, 29, 12, 48, 66, 87, 95, 163, 178, 192, 317, -12};
    // The offsets count from the drawing's origin, not the map's corner, so the group's corner
    // includes originX and originY.
    S32 left = hc.mapLeft + (S32)hc.originX, bottom = hc.mapBottom + (S32)hc.originY;
    for (size_t i = 0; i < sizeof spots / sizeof spots[0]; ++i) {
        const S32 dx = (S32)std::lround(spots[i].x * hc.cell);
        const S32 dy = (S32)std::lround(spots[i].y * hc.cell);
        // The value takes 14 bits in two's complement: -12 becomes 0x3FF4, which keeps the two top
        // bits clear.
        soundings.push_back({0, {}, (U16)(depths[i] & 0x3FFF), (U16)dx, (U16)dy});
    }
    start(140, 0, 0, {});
    // The box spans the drawing of 800 by 600 cells; both products must fit 16 bits.
    b.record(kSoundingsType, groupData(kSoundingsType, left, bottom, (U16)(800 * hc.cell), (U16)(600 * hc.cell),
                                       SOUNDG, 0x0F, {}, soundings, 1));
    end();

    if (hc.points)
        harbourPoints(b, [&](U8 code, std::vector<AttributeMask> masks, U32 category) {
            start(code, 0, 0, std::move(masks));
            // The annotation category goes into the spatial field of the layer that start() has
            // just added.
            runs.back().layer.spatial = category;
        }, [&](const Cell& c) {
            // A point record holds its place in Mercator metres, not in the
            // map's stored units: the map's corner is added.
            const StoredPoint at = stored(c);
            return POINT{hc.mapLeft + (S32)at.x, hc.mapBottom + (S32)at.y};
        });

    const U32 chain = b.size();
    // The headers follow the order of the start() calls, so the drying patch comes after the
    // deeper bands.
    for (const Run& r : runs) {
        LayerHeader l = r.layer;
        l.firstFeature = r.first;
        b.layer(l);
    }
    b.link(kEndOfChain);
    b.putU32(b.dataAddress(header) + kMapHeaderBytes - 4, chain);
    return b.bytes();
}

std::vector<U8> buildPhotoChart(const PhotoChart& c)
{
    // The class and layer code must agree between the point records and the header's mask below.
    constexpr U8 PANPHO = 215, PHOTO_LAYER = 184;
    constexpr U16 FOLDER_TEXT = 30;
    Builder b;
    b.fileHead();
    const U32 directory = b.mapDirectory({0});
    MapHeader h;
    h.left = c.mapLeft;
    h.bottom = c.mapBottom;
    h.right = c.mapLeft + 65536;
    h.top = c.mapBottom + 65536;
    h.resolutionX = h.resolutionY = 65536;
    const U32 header = b.mapHeader(h);
    b.putU32(b.dataAddress(directory), header);
    const U32 languages = b.record(5, Fields().u8('e').u8('n').u8(0).u32(0).bytes());
    b.link(kEndOfChain);
    Fields t;
    // With a single text its id is at once the lowest, the highest and its own. The record is
    // written for an empty folder too, with length 0, but then no point refers to it.
    t.u16(FOLDER_TEXT).u16(FOLDER_TEXT).u16(FOLDER_TEXT).u16((U16)c.folder.size());
    t.raw(std::vector<U8>(c.folder.begin(), c.folder.end()));
    const U32 texts = b.record(48, t.bytes());
    b.link(kEndOfChain);
    b.putU32(b.dataAddress(languages) + 3, texts);
    const bool bFolder = !c.folder.empty();
    // Taken before the first point, so that the layer leads to it; without points it leads to the
    // end record.
    const U32 first = b.size();
    for (const PhotoPoint& p : c.points) {
        // The optional fields must follow the same conditions as the mask bits below, or a reader
        // would take one field for another.
        Fields a;
        a.u32(p.uid);
        if (c.numbers)
            a.u32(p.number);
        if (bFolder)
            a.u16(FOLDER_TEXT);
        b.record(kPointType, pointData(PANPHO, 0x0F, a.bytes(), std::nullopt, p.x, p.y, 1));
    }
    b.record(kEndOfLayerType, {});
    const U32 chain = b.size();
    LayerHeader l;
    l.code = PHOTO_LAYER;
    l.firstFeature = first;
    // Positions 0, 4 and 5 stand for the uid, the number and the folder text; with all three the
    // mask is 0x8C000000.
    l.masks = {{PANPHO, 1u << 31 | (c.numbers ? 1u << 27 : 0u) | (bFolder ? 1u << 26 : 0u), 0}};
    b.layer(l);
    b.link(kEndOfChain);
    b.putU32(b.dataAddress(header) + kMapHeaderBytes - 4, chain);
    return b.bytes();
}

} // namespace vt::chart
