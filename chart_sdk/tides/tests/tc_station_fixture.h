// Station items in memory behind the readers the loaders go through, and
// writers of their byte layouts.
#pragma once

#include "chart_sdk/tides/tc_load.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace tc_test {

// Supplies test stations without any files: byte buffers stand in for stored items, and the
// loaders read them through callbacks. A test fills a StandardPort, turns it into a record with
// bytes(), files that in a Store under an (item, offset) key, and gets from table_for a harmonic
// table whose reader calls back into that Store. The table keeps the Store's address, so the Store
// must outlive it and stay in place. Multi-byte values are written low byte first.
struct Item {
    uint16_t format = 0;
    std::vector<uint8_t> bytes;
    SINT reference_item = 0;
    UINT32 reference_offset = 0;
    SINT length = -1;  // -1: the bytes' length
};

// The buffer grows on demand and new bytes are zero, so fields may be written in any order and
// gaps read as zero.
inline void put_word(std::vector<uint8_t>& b, size_t off, int16_t v)
{
    if (b.size() < off + 2)
        b.resize(off + 2);
    b[off] = static_cast<uint8_t>(v);
    // Going through uint16_t keeps the shift free of the sign: -60 is 0xFFC4 and is stored as C4
    // FF.
    b[off + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

inline void put_raw(std::vector<uint8_t>& b, size_t off, uint32_t bits)
{
    if (b.size() < off + 4)
        b.resize(off + 4);
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline void put_float(std::vector<uint8_t>& b, size_t off, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put_raw(b, off, bits);
}

// As a float this pattern is a NaN; it goes in through put_raw, which keeps the exact bits.
constexpr uint32_t kMissingBits = 0xFFFFFFFFu;

// Items by (item number, offset); item ids are the item numbers.
struct Store {
    std::map<std::pair<SINT, UINT32>, Item> items;
    uint8_t common[12] = {0xD0, 0x07, 0, 0, 1, 0, 0, 0, 37, 0, 0, 0};  // 2000, 1, 37

    static Store* of(void* c) { return static_cast<Store*>(c); }
    static ERRORCODE info(void* c, SINT item, UINT32 offset, TC_ITEM_INFO* out)
    {
        auto it = of(c)->items.find({item, offset});
        if (it == of(c)->items.end())
            return 0x10010017u;
        const Item& i = it->second;
        *out = {i.format, i.length >= 0 ? i.length : static_cast<SINT>(i.bytes.size()), i.reference_item,
                i.reference_offset};
        return TC_OK;
    }
    static ERRORCODE data(void* c, SINT item, UINT32 offset, SINT length, UCHAR* buff, SINT limit, SINT* count)
    {
        auto it = of(c)->items.find({item, offset});
        if (it == of(c)->items.end())
            return 0x10010017u;
        const std::vector<uint8_t>& b = it->second.bytes;
        // The smallest of the request, the caller's room and the stored bytes wins, so a short
        // item yields a short count and still TC_OK.
        SINT n = std::min<SINT>({length, limit, static_cast<SINT>(b.size())});
        if (n > 0)
            std::memcpy(buff, b.data(), static_cast<size_t>(n));
        *count = n;
        return TC_OK;
    }
    static ERRORCODE item_id(void*, SINT number, SINT* item)
    {
        *item = number;
        return TC_OK;
    }
    static ERRORCODE common_data(void* c, SINT, UCHAR* out, SINT length)
    {
        std::memcpy(out, of(c)->common, std::min<SINT>(length, 12));
        return TC_OK;
    }
};

inline std::unique_ptr<HARMONICINFOTABLE> table_for(Store& store, SLONG local_offset = 0)
{
    auto t = std::make_unique<HARMONICINFOTABLE>();
    t->LocalTimeOffset = local_offset;
    t->reader = {&store, Store::info, Store::data, Store::item_id, Store::common_data};
    return t;
}

// An Admiralty standard port of the fixed layout: zone in minutes, Z0 and
// the four constituents as {phase, amplitude} in degrees and metres.
struct StandardPort {
    int zone_minutes = 0;
    float mhws = 4.5f, mhwn = 3.5f, mlwn = 1.5f, mlws = 0.5f;
    float z0 = 2.5f;
    float g[4] = {0, 0, 0, 0};
    float h[4] = {0, 0, 0, 0};
    float shallow[4] = {0, 0, 0, 0};
    std::vector<float> seasonal;  // empty: an 84-byte record

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> b(84, 0);
        put_word(b, 2, static_cast<int16_t>(zone_minutes));
        put_float(b, 16, mhws);
        put_float(b, 20, mhwn);
        put_float(b, 24, mlwn);
        put_float(b, 28, mlws);
        put_float(b, 32, z0);
        // Phase and amplitude alternate from byte 36 to 67, for example c = 2 lands at 52 and 56,
        // and the four shallow values fill 68 to 83.
        for (int c = 0; c < 4; ++c) {
            put_float(b, 36 + 8 * c, g[c]);
            put_float(b, 40 + 8 * c, h[c]);
        }
        for (int i = 0; i < 4; ++i)
            put_float(b, 68 + 4 * i, shallow[i]);
        // Each seasonal value lengthens the record by four bytes past 84.
        for (size_t m = 0; m < seasonal.size(); ++m)
            put_float(b, 84 + 4 * m, seasonal[m]);
        return b;
    }
};

}  // namespace tc_test
