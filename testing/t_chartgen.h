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
    const std::vector<U8>& bytes() const { return bytes_; }

private:
    std::vector<U8> bytes_;
};

std::vector<U8> mapHeaderData(const MapHeader& h);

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

} // namespace vt::chart
