// Vector chart files from the record layout (see the header).
#include "testing/t_chartgen.h"

#include <cstdio>
#include <cstdlib>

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

} // namespace vt::chart
