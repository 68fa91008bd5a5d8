// Aerial-photo chart files for tests and for tools/vondrel-chartgen, from
// the record layout alone: the file head (0x1103EF70 at byte 4), a chart
// header, the photo directory, then a tree of area nodes over photo map
// headers ending in an end record.
#pragma once

#include "testing/t_chartgen.h"

#include <string>
#include <vector>

namespace vt::ap {

constexpr U32 kMark = 0x1103EF70;
constexpr int kEnd = 0, kDirectory = 4, kChartHeader = 16, kPhoto = 17, kNode = 19;

struct Photo {
    std::string name;
    S32 left = 0, bottom = 0, right = 0, top = 0; // Mercator metres
    U32 width = 0, height = 0;                     // pixels
    S32 highest = 30, lowest = 0;                  // zoom levels
    U8 items = 0;                                  // 16-byte items before the name
};

inline std::vector<U8> photoData(const Photo& p)
{
    vt::chart::Fields f;
    f.u32(0).s32(p.left).s32(p.bottom).s32(p.right).s32(p.top).u32(0).u32(p.width).u32(p.height).u32(0);
    f.s32(p.highest).s32(p.lowest).u32(0).u32(0).u8(p.items);
    for (int i = 0; i < p.items * 16; ++i)
        f.u8(0);
    f.u8((U8)p.name.size());
    for (char ch : p.name)
        f.u8((U8)ch);
    return f.bytes();
}

// A file's start: head, chart header of headerBytes and the directory,
// whose tree address is patched by finish().
class File {
public:
    explicit File(U32 headerBytes = 130)
    {
        b_.fileHead(kMark);
        b_.record(kChartHeader, std::vector<U8>(headerBytes, 0));
        directory_ = b_.record(kDirectory, {0, 0, 0, 0});
        b_.putU32(b_.dataAddress(directory_), b_.size());
    }
    U32 photo(const Photo& p) { return b_.record(kPhoto, photoData(p)); }
    // An area node whose skip address is patched by closeNode().
    U32 openNode(S32 left, S32 bottom, S32 right, S32 top)
    {
        vt::chart::Fields f;
        f.s32(left).s32(bottom).s32(right).s32(top).u32(0);
        return b_.record(kNode, f.bytes());
    }
    void closeNode(U32 node) { b_.putU32(b_.dataAddress(node) + 16, b_.size()); }
    void end() { b_.record(kEnd, {0xFF, 0xFF, 0xFF, 0xFF}); }
    vt::chart::Builder& builder() { return b_; }
    const std::vector<U8>& bytes() const { return b_.bytes(); }
    bool write(const std::string& path) const { return b_.write(path); }

private:
    vt::chart::Builder b_;
    U32 directory_ = 0;
};

} // namespace vt::ap
