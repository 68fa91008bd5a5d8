// Vector chart files from the record layout (see the header).
#include "testing/t_chartgen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace vt::chart {

Fields& Fields::u8(U8 v)
{
    bytes_.push_back(v);
    return *this;
}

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

std::vector<U8> layerHeaderData(const LayerHeader& l)
{
    Fields f;
    f.u8(l.code).u16(l.description).u32(l.firstFeature).u32(l.spatial).s32(l.lower).s32(l.upper);
    for (const AttributeMask& m : l.masks)
        f.u8(m.objectClass).u32(m.mask1).u32(m.mask2);
    return f.bytes();
}

namespace {

U8 nibble(int v)
{
    return (U8)(v & 15);
}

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

std::vector<U8> encodePoints(const std::vector<StoredPoint>& points)
{
    Fields f;
    if (points.empty())
        return f.u16(0).u16(0).u8(0).bytes();
    f.u16(points[0].x).u16(points[0].y);
    for (size_t i = 1; i < points.size(); ++i) {
        const int dx = (int)points[i].x - points[i - 1].x;
        const int dy = (int)points[i].y - points[i - 1].y;
        if (inNibble(dx) && inNibble(dy) && (dx != 0 || dy != 0)) {
            f.u8((U8)(nibble(dx) << 4 | nibble(dy)));
        } else if (inNibble(dx) && inByte(dy)) {
            f.u8((U8)(nibble(dx) << 4 | 8)).u8((U8)dy);
        } else if (inByte(dx) && inNibble(dy) && dy != -7) { // 0x89 means two bytes
            f.u8((U8)(0x80 | nibble(dy))).u8((U8)dx);
        } else if (inByte(dx) && inByte(dy)) {
            f.u8(0x89).u8((U8)dx).u8((U8)dy);
        } else {
            f.u8(0x88).u16(points[i].x).u16(points[i].y);
        }
    }
    return f.u8(0).bytes();
}

std::vector<ScreenPoint> referenceDecode(const std::vector<U8>& bytes, U32 address, U32 originX, U32 originY,
                                         int scale)
{
    std::vector<ScreenPoint> out;
    size_t at = address;
    auto more = [&](size_t n) { return at + n <= bytes.size(); };
    auto byte = [&]() { return bytes[at++]; };
    auto word = [&]() {
        const int v = bytes[at] | bytes[at + 1] << 8;
        at += 2;
        return v;
    };
    auto sbyte = [&]() { return (int)(S8)byte(); };
    auto nib = [](int v) { return v <= 7 ? v : v - 16; };
    const S64 unit = scale >= 0 ? (S64)1 << scale : 1;
    auto screen = [&](S64 offset) -> S32 {
        if (scale < 0)
            return (S32)(offset * ((S64)1 << -scale));
        return (S32)(offset >= 0 ? offset / unit : -((-offset + unit - 1) / unit));
    };
    if (!more(4))
        return out;
    S64 px = word();
    S64 py = word();
    ScreenPoint cur = {screen(px - originX), screen(py - originY)};
    out.push_back(cur);
    while (more(1)) {
        const int op = byte();
        if (op == 0)
            break;
        int dx = 0, dy = 0;
        if (op == 0x88) {
            if (!more(4))
                break;
            px = word();
            py = word();
            cur = {screen(px - originX), screen(py - originY)};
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
        if (scale < 0 || !(next == cur)) {
            cur = next;
            out.push_back(cur);
        }
    }
    return out;
}

U32 elementWord(U32 streamAddress, bool hidden, bool ring)
{
    return (streamAddress & 0x3FFFFFFFu) | (hidden ? 0x40000000u : 0) | (ring ? 0x80000000u : 0);
}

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

std::vector<U8> metreBoxData(S32 left, S32 bottom, S32 right, S32 top, U32 skip)
{
    return Fields().s32(left).s32(bottom).s32(right).s32(top).u32(skip).bytes();
}

std::vector<U8> mapHeaderData(const MapHeader& h)
{
    Fields f;
    f.u16(h.code).s16(h.type).s32(h.left).s32(h.bottom).s32(h.right).s32(h.top);
    f.u16(h.title).u16(h.notes).s32(h.resolutionX).s32(h.resolutionY);
    f.u16(h.usage).u16(h.limitations).s32(h.rangeUpper).s32(h.rangeLower);
    f.u32(h.spatialAddress).u32(h.firstLayerAddress);
    return f.bytes();
}

U32 Builder::record(int type, const std::vector<U8>& data, const RecordOptions& o)
{
    const U32 head = size();
    const U32 length = o.length ? *o.length : (U32)data.size();
    const int lengthBytes = o.widthCode == 0 ? 1 : o.widthCode == 1 ? 2 : 4;
    if (o.widthCode < 0 || o.widthCode > 3 || (lengthBytes < 4 && length >> (8 * lengthBytes) != 0)) {
        fprintf(stderr, "chartgen: length %u does not fit width code %d\n", (unsigned)length, o.widthCode);
        abort();
    }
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

U32 Builder::link(U32 target, const RecordOptions& o)
{
    return record(kLinkType, Fields().u32(target).bytes(), o);
}

U32 Builder::fileHead(U32 identification)
{
    RecordOptions o;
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
    o.flags = l.unit;
    return record(kLayerType, layerHeaderData(l), o);
}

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
    const U32 at = dataAddress(record(kSpatialDataType, data, o));
    for (U32& offset : offsets)
        offset += at;
    return offsets;
}

U32 Builder::dataAddress(U32 head) const
{
    const U16 word = (U16)(bytes_.at(head) | bytes_.at(head + 1) << 8);
    const int code = (word >> 6) & 3;
    return head + 2 + (code == 0 ? 1 : code == 1 ? 2 : 4);
}

void Builder::putU32(U32 address, U32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes_.at(address + i) = (U8)(value >> (8 * i));
}

void Builder::pad(U32 total, U8 fill)
{
    if (total > size())
        bytes_.resize(total, fill);
}

bool Builder::write(const std::string& path) const
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    return fclose(f) == 0 && ok;
}

std::vector<U8> buildChart(const ChartLayout& layout, ChartAddresses* addresses)
{
    Builder b;
    RecordOptions o;
    o.widthCode = layout.widthCode;
    b.fileHead(layout.identification);
    if (layout.deletedDirectoryFirst) {
        RecordOptions gone = o;
        gone.deleted = true;
        b.mapDirectory(std::vector<U32>(layout.maps.size(), kEndOfChain), gone);
    }
    U32 toDirectory = 0;
    if (layout.directoryBehindLink) {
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
    std::mt19937 rng(d.seed);
    auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto walk = [&](int westOf) {
        std::vector<StoredPoint> pts;
        int x = in(westOf - 30000, westOf - 2000), y = in(2000, 63000);
        const int n = in(2, std::max(2, d.maxPointsPerElement));
        for (int i = 0; i < n; ++i) {
            pts.push_back({(U16)x, (U16)y});
            const int kind = in(0, 19);
            const int reach = kind < 14 ? 7 : kind < 19 ? 100 : 2000;
            x = std::clamp(x + in(-reach, reach), 0, 65535);
            y = std::clamp(y + in(-reach, reach), 0, 65535);
        }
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
        g.outline = {elementWord(lineStreams[(size_t)i], in(0, 4) == 0)};
        if (i % 3 == 0 && i + 1 < d.lines)
            g.outline.push_back(elementWord(lineStreams[(size_t)i + 1]));
        if (i % 5 == 0) {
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
    for (int i = 0; i < 50; ++i)
        soundings.push_back({0, {}, (U16)in(0, 0x3FFF), (U16)(i * 100), (U16)in(0, 5000)});
    b.record(kSoundingsType, groupData(kSoundingsType, 10000, 10000, 5000, 5000, 129, 0x0F, {1}, soundings, 1));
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
    const U32 west = b.record(kSpatialBoxType, layerBoxData(0, 0, 32768, 65536, 0));
    b.layer(layerOf(173, lineRun));
    b.layer(layerOf(62, areaRun));
    b.putU32(b.dataAddress(west) + 16, b.size());
    const U32 east = b.record(kSpatialBoxType, layerBoxData(32768, 0, 65536, 65536, 0));
    b.layer(layerOf(140, pointRun));
    b.putU32(b.dataAddress(east) + 16, b.size());
    b.link(kEndOfChain);
    b.putU32(b.dataAddress(header) + kMapHeaderBytes - 4, chain);
    if (streams != nullptr)
        *streams = all;
    return b.bytes();
}

} // namespace vt::chart
