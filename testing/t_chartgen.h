// Vector chart files for tests and for tools/vondrel-chartgen, written from
// the record layout alone: nothing here is shared with the engine that
// reads them, so a fault in one is not mirrored in the other.
//
// A file is a chain of records: a 16-bit head (bits 0-5 type, 6-7 width code
// of the length, 8-10 flags, 14 group, 15 valid), the length in 1 (width
// code 0), 2 (1) or 4 (2 and 3) bytes, then the data; all little-endian. A
// type-0 record links on to the 32-bit address its data begin with
// (0xFFFFFFFF: the end). The identification 0x081273AB lies at byte 4.
#pragma once

#include "kernel/l_types.h"

#include <optional>
#include <string>
#include <vector>

namespace vt::chart {

constexpr U32 kIdentification = 0x081273AB;
constexpr U32 kEndOfChain = 0xFFFFFFFF;
constexpr int kFileHeadType = 1; // the record whose data carry the identification
constexpr int kLinkType = 0;
constexpr int kMapDirectoryType = 4;
constexpr int kMapHeaderType = 17;
constexpr U32 kMapHeaderBytes = 52;
constexpr int kLayerType = 18;
constexpr int kSpatialBoxType = 19;
constexpr int kSpatialDataType = 20; // point streams: any record type the walks pass over
constexpr int kEndOfLayerType = 0;
constexpr int kAreaType = 24, kAreasZoomPerPartType = 25, kAreasType = 26;
constexpr int kLineType = 32, kLinesZoomPerPartType = 33, kLinesType = 34;
constexpr int kPointType = 40, kPointGroupType = 41, kPointGroupOneClassType = 42;
constexpr int kPointValueType = 44, kSoundingsType = 45, kRelationType = 54;

struct RecordOptions {
    int widthCode = 1;          // 0-3
    bool deleted = false;       // bit 15 clear
    U16 flags = 0;              // bits 8-10
    bool group = false;         // bit 14
    std::optional<U32> length;  // a length other than the data's, to lie
};

// One map header record's fields; the resolutions are the stored grid units.
struct MapHeader {
    U16 code = 1;
    S16 type = 0;
    S32 left = 0, bottom = 0, right = 0, top = 0; // Mercator metres
    U16 title = 0, notes = 0;
    S32 resolutionX = 512, resolutionY = 512;
    U16 usage = 0, limitations = 0;
    S32 rangeUpper = 0, rangeLower = 0;
    U32 spatialAddress = 0, firstLayerAddress = 0;
};

// Little-endian field lists.
class Fields {
public:
    Fields& u8(U8 v);
    Fields& u16(U16 v);
    Fields& u32(U32 v);
    Fields& s16(S16 v) { return u16((U16)v); }
    Fields& s32(S32 v) { return u32((U32)v); }
    // A length or count in the width of a record's length field (width code
    // 0: one byte, 1: two, 2 and 3: four).
    Fields& length(U32 v, int widthCode);
    Fields& raw(const std::vector<U8>& v);
    const std::vector<U8>& bytes() const { return bytes_; }

private:
    std::vector<U8> bytes_;
};

std::vector<U8> mapHeaderData(const MapHeader& h);

// A layer header record's fields. The unit goes into the head's flags
// (0 metres, 1 feet, 2 fathoms).
struct AttributeMask {
    U8 objectClass = 0;
    U32 mask1 = 0, mask2 = 0;
};
struct LayerHeader {
    U8 code = 0;
    U16 description = 0;
    U32 firstFeature = 0;
    U32 spatial = 0;
    S32 lower = 0, upper = 0; // tenths of the unit
    U16 unit = 0;
    std::vector<AttributeMask> masks;
};
std::vector<U8> layerHeaderData(const LayerHeader& l);

// Point streams: a start point, then the shortest opcode for each step (a
// nibble pair, a byte and a nibble, two bytes, else an absolute point), and
// the closing 0. A step of (0, 0) goes as a zero nibble and a zero byte,
// as its nibble pair would be the end.
struct StoredPoint {
    U16 x = 0, y = 0;
};
std::vector<U8> encodePoints(const std::vector<StoredPoint>& points);
// The screen points of the stream at `address` of `bytes`, decoded plainly
// for comparison with the chart engine: the running stored position is
// divided by 2^scale (rounding down) at every step and a point kept when
// it moves; below scale 0 every step is a point, the offset shifted left.
// Stops at the stream's end or the bytes' end.
struct ScreenPoint {
    S32 x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
std::vector<ScreenPoint> referenceDecode(const std::vector<U8>& bytes, U32 address, U32 originX, U32 originY,
                                         int scale);

// An element word: the stream's address, bit 30 hidden, bit 31 a new ring.
U32 elementWord(U32 streamAddress, bool hidden = false, bool ring = false);

// Feature record data. Lengths and counts inside go in the record's width.
struct Box16 {
    U16 left = 0, bottom = 0, right = 0, top = 0;
};
struct Geometry {
    std::vector<U32> outline; // element words
    std::vector<U32> bridges; // areas only
};
struct Part {
    U8 zoom = 0x0F; // for records with a zoom per part
    std::vector<U8> attributes;
    Geometry geometry;
};
struct GroupPoint {
    U8 objectClass = 0;          // type 41
    std::vector<U8> attributes;  // types 41, 42
    U16 value = 0;               // type 45
    U16 dx = 0, dy = 0;
};
struct Member {
    U8 code = 0;
    U32 address = 0;
};
// Types 24 and 32 (area with the bridges list).
std::vector<U8> shapeData(bool area, const Box16& box, U8 objectClass, U8 zoom, const std::vector<U8>& attributes,
                          const Geometry& g, int widthCode);
// Types 25, 26, 33, 34.
std::vector<U8> multiPartData(int type, const Box16& box, U8 objectClass, U8 zoom, const std::vector<Part>& parts,
                              int widthCode);
// Types 40 and 44 (a value when given).
std::vector<U8> pointData(U8 objectClass, U8 zoom, const std::vector<U8>& attributes, std::optional<U16> value,
                          S32 x, S32 y, int widthCode);
// Types 41, 42, 45.
std::vector<U8> groupData(int type, S32 left, S32 bottom, U16 width, U16 height, U8 objectClass, U8 zoom,
                          const std::vector<U8>& attributes, const std::vector<GroupPoint>& points, int widthCode);
std::vector<U8> relationData(U8 objectClass, const std::vector<U8>& attributes, const std::vector<Member>& members,
                             int widthCode);
// Type 19: stored units, or metres (set flags bit 8 in the record's options).
std::vector<U8> storedBoxData(const Box16& box, U32 skip);
std::vector<U8> metreBoxData(S32 left, S32 bottom, S32 right, S32 top, U32 skip);
// Type 19 in a layer chain (metres).
inline std::vector<U8> layerBoxData(S32 left, S32 bottom, S32 right, S32 top, U32 skip)
{
    return metreBoxData(left, bottom, right, top, skip);
}

class Builder {
public:
    U32 size() const { return (U32)bytes_.size(); }
    const std::vector<U8>& bytes() const { return bytes_; }

    // Appends a record and returns the address of its head. A length that
    // does not fit the width code ends the program.
    U32 record(int type, const std::vector<U8>& data, const RecordOptions& o = {});
    U32 link(U32 target, const RecordOptions& o = {});
    // The first record of a chart: width code 1, so that the identification
    // (its first data) lands at byte 4.
    U32 fileHead(U32 identification = kIdentification);
    U32 mapDirectory(const std::vector<U32>& headerAddresses, const RecordOptions& o = {});
    U32 mapHeader(const MapHeader& h, const RecordOptions& o = {});
    // A layer header with its unit in the head's flags.
    U32 layer(const LayerHeader& l, int widthCode = 1);
    // A record of point streams; returns the address of each stream.
    std::vector<U32> pointStreams(const std::vector<std::vector<StoredPoint>>& streams, int widthCode = 2);

    // The first data byte of the record whose head is at `head`.
    U32 dataAddress(U32 head) const;
    void putU32(U32 address, U32 value);
    // Zero bytes (or `fill`) up to `total` bytes.
    void pad(U32 total, U8 fill = 0);
    bool write(const std::string& path) const;

private:
    std::vector<U8> bytes_;
};

// A whole chart: the file head, then (behind a link when asked, after a
// deleted directory when asked) the map directory, the map headers in
// order, and a link ending the chain.
struct ChartLayout {
    U32 identification = kIdentification;
    int widthCode = 1; // of every record but the file head
    std::vector<MapHeader> maps;
    bool deletedDirectoryFirst = false;
    bool directoryBehindLink = false;
};

struct ChartAddresses {
    U32 directory = 0;          // head of the real directory record
    std::vector<U32> headers;   // heads of the map header records
    U32 end = 0;                // head of the closing link
};

std::vector<U8> buildChart(const ChartLayout& layout, ChartAddresses* addresses = nullptr);

// A dense chart for benchmarks, fuzz seeds and trying the engine: one map
// of 65536 m square from (0, 0), one stored unit per metre, whose layer
// chain holds two spatial boxes (west and east halves), a line layer, an
// area layer (outlines with holes and hidden edges, and bridges) and a point
// layer (points, valued points, a soundings group, a relation) of random
// walks in every step size. The streams' addresses go to *streams.
struct DenseChart {
    unsigned seed = 1;
    int lines = 200;
    int areas = 100;
    int points = 100;
    int maxPointsPerElement = 300;
    U8 lineCode = 173;  // layer code of the line layer (61: the land's lines)
    U8 pointCode = 140; // and of the point layer
};
std::vector<U8> buildDenseChart(const DenseChart& d, std::vector<U32>* streams = nullptr);

// A harbour: one map like the dense chart's (65536 m square, one stored unit
// per metre) drawn for the box of 800 x 600 cells of `cell` stored units
// from (originX, originY), its land and water reaching well beyond the box
// so that a turned view is covered too: land along the north with an
// island and land regions, depth areas of 0-2, 2-5, 5-10 and 10-20 m (a
// layer each, metres, with a drying patch) and a dredged channel, depth
// contours of 2, 5 and 10 m, the coastline, a submarine cable, roads, a
// seabed area, a restricted area and a group of spot soundings. The layers
// come in drawing order: areas, then lines, then the soundings.
//
// With `points`, English texts and point layers follow the soundings:
// navaid groups (lateral and cardinal buoys with topmarks and lights,
// beacons, a lighthouse of three sectored lights and a fog signal, lone
// lights with a full-circle and a faint sector), an obstruction, rocks,
// wrecks, seabed texts, landmarks, a mooring buoy, a radio calling-in point
// with its channel, and annotations with display controls.
struct HarbourChart {
    U32 originX = 16384;
    U32 originY = 16384;
    int cell = 8;
    bool points = false;
    // With `ports`, a port-services directory in the chart's chain.
    bool ports = false;
    // The map's lower-left corner in Mercator metres (the stored units stay
    // relative to it).
    S32 mapLeft = 0;
    S32 mapBottom = 0;
};
std::vector<U8> buildHarbourChart(const HarbourChart& h = {});

// A panoramic-photo chart to lie beside a chart of the same name with the
// extension PP: one map like the harbour's (65536 m square from the map
// corner), English texts, and layer 184 of photo points (class 215), each
// with its unique id (uniqid, list position 0) and, with `numbers`, its
// photo number (imgfil, 4); with a `folder`, all share it as text 30
// (flpath, 5: relative to the card root, file names appended directly).
// The layer's mask says which attributes its points carry, so all carry
// the same. Points in Mercator metres.
struct PhotoPoint {
    S32 x = 0, y = 0;
    U32 uid = 0;
    U32 number = 0;
};
struct PhotoChart {
    S32 mapLeft = 0, mapBottom = 0;
    std::vector<PhotoPoint> points;
    bool numbers = true;
    std::string folder;
};
std::vector<U8> buildPhotoChart(const PhotoChart& c);

} // namespace vt::chart
