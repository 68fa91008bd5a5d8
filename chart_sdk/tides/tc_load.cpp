// Station records and their loaders.
//
// Decoding trusts nothing in an item: every read is bounded by the bytes the
// item really has, block counts are checked against their slots before any
// is stored, and every conversion of a stored float to an integer field is
// clamped to the field, so a hostile item can only be refused.
#include "chart_sdk/tides/tc_load.h"

#include "kernel/lm_log.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A float whose unbiased exponent reaches 32 in magnitude is no value.
double decode_float(uint32_t bits)
{
    // An exponent field of 0 (zero and subnormals) reads as 0, while 255 (infinities and NaNs)
    // gives 128 below and so reads as missing. 0x40200000 has field 128 and fraction 0.25, hence
    // 1.25 * 2 = 2.5.
    int exponent = static_cast<int>((bits >> 23) & 0xFF);
    if (exponent == 0)
        return 0.0;
    int unbiased = exponent - 127;
    if (unbiased >= 32 || unbiased <= -32)
        return tc_missing();
    double mantissa = 1.0 + static_cast<double>(bits & 0x7FFFFF) / 8388608.0;
    double v = std::ldexp(mantissa, unbiased);
    return (bits & 0x80000000u) ? -v : v;
}

// Casting a NaN or an out-of-range double to an integer is undefined, so both are settled before
// the cast: a NaN, the missing marker included, becomes 0 and the rest saturates. For uint16_t,
// -3.0 gives 0 and 70000.0 gives 65535.
template <typename T>
T clamp_to(double v)
{
    if (!(v == v))
        return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// The marker is known by its exact bytes, and arithmetic on a NaN need not keep them, so it is
// returned without being multiplied.
double scaled(double v, double factor) { return IsNaF(&v) ? v : v * factor; }

// A secondary station's time difference to its reference, minutes. Real
// differences are a few hours; one of more than a day names no usable
// correction and reads as missing. Taken as it stood, the secondary events
// lay years from their primary ones, and the walk of the extremes between
// them went on for minutes.
constexpr double kLongestTimeDifference = 24 * 60;
double time_difference(double v)
{
    // A difference of exactly 1440 minutes either way is kept; 1440.5 reads as missing.
    return IsNaF(&v) || std::fabs(v) <= kLongestTimeDifference ? v : tc_missing();
}

// Minutes to seconds; missing stays missing.
double minutes(double v)
{
    // The limit applies while the value is still in minutes, so the result lies within 86400 s of
    // 0 or is the marker.
    v = time_difference(v);
    return IsNaF(&v) ? v : v * 60.0;
}

// Degrees to minutes of arc in 16 bits, 0 when missing.
uint16_t arc_minutes(double degrees)
{
    if (IsNaF(&degrees))
        return 0;
    // Adding half a unit before floor rounds to nearest: 90.5 degrees give 5430. Negative angles
    // clamp to 0, and those above 1092.25 degrees to 65535.
    return clamp_to<uint16_t>(std::floor(degrees * 60.0 + 0.5));
}

void fill(double* v, int n, double x)
{
    for (int i = 0; i < n; ++i)
        v[i] = x;
}

// Clears info first, so a field the reader leaves alone is 0.
ERRORCODE read_info(HARMONICINFOTABLE* t, SINT item, UINT32 offset, TC_ITEM_INFO* info)
{
    *info = {};
    return t->reader.info(t->reader.context, item, offset, info);
}

// Appends the non-zero constituents of n records from off; a missing
// amplitude, or a missing phase of a real constituent, refuses the station.
ERRORCODE load_constituents(const UC_BUFFER* b, SINT off, int n, double factor, tide_component* list,
                            int32_t* count)
{
    // k counts the entries kept and i the records read. The list needs room for n entries, which
    // the callers check against TC_MAX_COMPONENTS beforehand. On a refusal count is left as it
    // was.
    int k = 0;
    for (int i = 0; i < n; ++i) {
        double amplitude = tc_float_at(b, off + 8 * i);
        double phase = tc_float_at(b, off + 8 * i + 4);
        if (IsNaF(&amplitude))
            return TC_MISSING;
        // Tested before the phase, so an unused record with a missing phase is skipped and does
        // not refuse the station.
        if (amplitude == 0)
            continue;
        if (IsNaF(&phase))
            return TC_MISSING;
        // Degrees become 16.16 turns, with whole turns dropped and the sign kept: 450 gives 0.25
        // turn (16384), -90 gives -16384.
        list[k].phase = tc_ToFixed(std::fmod(phase, 360.0) / 360.0);
        // To the nearest unit: a stored single is often a hair below the
        // millimetres it was written as (0.251 reads 250.99998).
        list[k].amplitude = clamp_to<uint16_t>(std::floor(amplitude * factor + 0.5));
        // The record's own position is kept, since skipped zeros would otherwise shift the
        // numbering: amplitudes 0.5, 0 and 0.2 yield two entries with indices 0 and 2.
        list[k].index = static_cast<uint16_t>(i);
        ++k;
    }
    *count = k;
    return TC_OK;
}

}  // namespace

// ---- Decoding ----

double tc_missing()
{
    // Eight bytes of 0xFF form an IEEE NaN, which compares unequal even to itself, so the marker
    // has to be tested with IsNaF and not with ==.
    double v;
    std::memset(&v, 0xFF, sizeof v);
    return v;
}

// Compares bytes, not NaN-ness: a NaN with another bit pattern, such as one produced by a
// calculation, does not count as missing.
bool IsNaF(const double* value)
{
    unsigned char b[sizeof(double)];
    std::memcpy(b, value, sizeof b);
    for (unsigned char c : b)
        if (c != 0xFF)
            return false;
    return true;
}

double tc_float_at(const UC_BUFFER* b, SINT off)
{
    // Subtracting from Count avoids overflowing off + 4. In a 28-byte item the float at 24 is
    // decoded and one at 25 is missing.
    if (off < 0 || off > b->Count - 4)
        return tc_missing();
    const UCHAR* p = b->Buff + off;
    // The top byte is widened to unsigned first; promoted to int, a value of 0x80 or more would be
    // shifted into the sign bit.
    return decode_float(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t tc_word_at(const UC_BUFFER* b, SINT off)
{
    if (off < 0 || off > b->Count - 2)
        return 0;
    // The cast restores the sign: bytes D4 FE make 0xFED4, which is -300, and as a zone in minutes
    // that is 5 hours west.
    return static_cast<int16_t>(b->Buff[off] | b->Buff[off + 1] << 8);
}

int tc_count_at(const UC_BUFFER* b, SINT off)
{
    // A count past the end reads as 0, so the block reader sees an empty block there.
    if (off < 0 || off >= b->Count)
        return 0;
    return b->Buff[off];
}

bool IsNaN(const UC_BUFFER* b, SINT off, double* value)
{
    *value = tc_float_at(b, off);
    return IsNaF(value);
}

fixed tc_ToFixed(double x)
{
    // Rounds half away from zero to 16.16: half a unit is added on the value's own side and trunc
    // drops the rest. 1.5 gives 98304. Results beyond 32 bits saturate, and a missing x gives 0.
    double v = x > 0 ? x * 65536.0 + 0.5 : x * 65536.0 - 0.5;
    return clamp_to<int32_t>(std::trunc(v));
}

double tc_ToFLOAT(fixed x) { return x / 65536.0; }

ERRORCODE tc_ReadStationItem(HARMONICINFOTABLE* t, SINT item, UINT32 offset, SINT length)
{
    // Checked before reading because the reader is told it may write length bytes into Buff. The
    // limit is below or equal to the buffer's real size by the assertion in the header.
    if (length < 0 || length > TC_UC_BUFFER_SIZE) {
        log_me("tides: station item of %d bytes at %u refused (at most %d)\n", static_cast<int>(length),
               static_cast<unsigned>(offset), TC_UC_BUFFER_SIZE);
        return TC_MISSING;
    }
    UC_BUFFER* b = &t->UC_Buffer;
    // Emptied first, so after a failed read the decoders find no bytes of the previous station.
    b->Count = 0;
    SINT count = 0;
    ERRORCODE e = t->reader.data(t->reader.context, item, offset, length, b->Buff, length, &count);
    if (e != TC_OK)
        return e;
    // The reader's count is held to 0..length, as all decoders bound their reads by Count. A short
    // read is no error here: fields beyond it decode as missing or 0.
    b->Count = count < 0 ? 0 : (count > length ? length : count);
    return TC_OK;
}

// ---- Harmonic stations ----

NOAA_TIDE_GLOBALS* tc_InitGlobalsStruct(NOAA_TIDE_GLOBALS* g, int, HARMONICINFOTABLE* table)
{
    // Has to run before the loader, which reaches the work area through g->table. The unnamed int
    // is ignored; the type of g selects the overload.
    g->table = table;
    g->date_offset = 0;
    g->hw_time_difference = g->lw_time_difference = 0;
    g->hw_ratio = g->lw_ratio = 0;
    g->hw_offset = g->lw_offset = 0;
    return g;
}

// The current counterpart; station zone, directions and mean rates are not set here but by the
// loader.
NOAA_CURRENT_GLOBALS* tc_InitGlobalsStruct(NOAA_CURRENT_GLOBALS* g, int, HARMONICINFOTABLE* table)
{
    g->table = table;
    g->date_offset = 0;
    g->slack_before_flood_difference = g->slack_before_ebb_difference = 0;
    g->max_flood_difference = g->max_ebb_difference = 0;
    g->flood_ratio = g->ebb_ratio = 0;
    return g;
}

ERRORCODE tc_NOAATideDataLoad(NOAA_TIDE_GLOBALS* g, SINT item, UINT32 offset, UINT32 reference_offset, SINT length,
                              uint16_t* format)
{
    HARMONICINFOTABLE* t = g->table;
    const UC_BUFFER* b = &t->UC_Buffer;
    // The constituents live in the work area and g merely points at them, so the table has to
    // outlive g.
    g->tide.list = t->HarmonicComponentA;
    g->secondary = {};
    // 0x10000 is a ratio of 1.0 in 16.16 and stands when the item's own ratio is missing.
    g->secondary.hw_ratio = g->secondary.lw_ratio = 0x10000;
    // A non-zero reference offset marks a secondary station: its own record is decoded first, then
    // the reference's constants are loaded by the common path below.
    bool secondary = reference_offset != 0;
    if (secondary) {
        // This fills the same UC_Buffer that the reference will overwrite, so all of the
        // secondary's values have to be taken out before the second read.
        ERRORCODE e = tc_ReadStationItem(t, item, offset, length);
        if (e != TC_OK)
            return e;
        // The zone word is in minutes; the records hold seconds.
        int32_t zone = tc_word_at(b, 2) * 60;
        g->date_zone = g->secondary.zone = zone;
        g->secondary.local_offset = t->LocalTimeOffset - zone;
        g->date_offset = g->secondary.local_offset;
        g->hw_time_difference = time_difference(tc_float_at(b, 4));
        g->hw_ratio = tc_float_at(b, 8);
        g->hw_offset = tc_float_at(b, 12);
        g->lw_time_difference = time_difference(tc_float_at(b, 16));
        g->lw_ratio = tc_float_at(b, 20);
        g->lw_offset = tc_float_at(b, 24);
        // A missing difference stays missing in g but becomes 0 s in the integer record, through
        // clamp_to. -12.5 minutes give -750 s.
        g->secondary.hw_time = clamp_to<int32_t>(std::trunc(g->hw_time_difference * 60.0));
        g->secondary.lw_time = clamp_to<int32_t>(std::trunc(g->lw_time_difference * 60.0));
        if (!IsNaF(&g->hw_ratio))
            g->secondary.hw_ratio = tc_ToFixed(g->hw_ratio);
        if (!IsNaF(&g->lw_ratio))
            g->secondary.lw_ratio = tc_ToFixed(g->lw_ratio);
        TC_ITEM_INFO info;
        e = read_info(t, item, reference_offset, &info);
        if (e != TC_OK)
            return e;
        // A reference must carry constants itself; this also stops a secondary from referring to
        // another secondary.
        if (tc_kind(info.format) != TC_KIND_HARMONIC)
            return TC_BAD_REFERENCE;
        *format = info.format;
        // The offsets are scaled by the unit in the reference's format: 304.8 converts feet to
        // millimetres, 1000 metres. An offset of 0.5 ft becomes 152.4 and is stored as 152.
        double factor = (info.format & 3) == 1 ? 304.8 : 1000.0;
        g->hw_offset = IsNaF(&g->hw_offset) ? 0 : g->hw_offset * factor;
        g->lw_offset = IsNaF(&g->lw_offset) ? 0 : g->lw_offset * factor;
        // Nearest millimetre either side of 0.
        g->secondary.hw_offset = clamp_to<int16_t>(std::floor(g->hw_offset + 0.5));
        g->secondary.lw_offset = clamp_to<int16_t>(std::floor(g->lw_offset + 0.5));
        g->secondary.tide = &g->tide;
        // From here on the reference takes the station's place, while date_zone keeps the
        // secondary's zone.
        offset = reference_offset;
        length = info.length;
    }
    // A 36-byte header precedes 8-byte records of amplitude and phase: 332 bytes hold 37. Leftover
    // bytes short of a record are ignored.
    int n = length > 36 ? (length - 36) / 8 : 0;
    t->num_cst = n;
    // Keeps load_constituents within HarmonicComponentA, and comes before the read.
    if (n > TC_MAX_COMPONENTS)
        return TC_TOO_MANY;
    ERRORCODE e = tc_ReadStationItem(t, item, offset, length);
    if (e != TC_OK)
        return e;
    double factor = (*format & 3) == 1 ? 304.8 : 1000.0;
    g->station_zone = g->tide.zone_offset = tc_word_at(b, 2) * 60;
    g->tide.local_offset = t->LocalTimeOffset - g->station_zone;
    if (!secondary)
        g->date_zone = g->station_zone;
    // Dates follow the station asked for, not its reference: a local offset of 3600 s and a zone
    // of -18000 s give 21600 s.
    g->date_offset = t->LocalTimeOffset - g->date_zone;
    for (int i = 0; i < 4; ++i)
        g->datum[i] = scaled(tc_float_at(b, 16 + 4 * i), factor);
    g->mean_level = scaled(tc_float_at(b, 32), factor);
    // Truncated toward 0, unlike the rounded offsets: 1234.9 gives 1234. A missing mean level
    // gives 0.
    g->tide.zero_level = clamp_to<int16_t>(std::trunc(g->mean_level));
    return load_constituents(b, 36, n, factor, t->HarmonicComponentA, &g->tide.count);
}

ERRORCODE tc_SecondaryCurrentDataLoad(NOAA_CURRENT_GLOBALS* g, SINT item, UINT32 offset, SINT length,
                                      UC_BUFFER* b)
{
    HARMONICINFOTABLE* t = g->table;
    // No field decoded here lies beyond byte 64, so longer records are cut there. The read fills
    // t's UC_Buffer while decoding goes through b, so b has to be that same buffer.
    ERRORCODE e = tc_ReadStationItem(t, item, offset, length > 64 ? 64 : length);
    if (e != TC_OK)
        return e;
    SECONDARY_CURRENT_DATA& s = g->secondary;
    // Clears the flood and ebb offsets as well, which this record does not supply.
    s = {};
    s.flood_ratio = s.ebb_ratio = 0x10000;
    int32_t zone = tc_word_at(b, 2) * 60;
    g->date_zone = s.zone = zone;
    s.local_offset = t->LocalTimeOffset - zone;
    g->date_offset = s.local_offset;
    // These are kept in seconds, whereas the tide loader keeps its differences in minutes.
    g->slack_before_flood_difference = minutes(tc_float_at(b, 4));
    g->max_flood_difference = minutes(tc_float_at(b, 8));
    g->slack_before_ebb_difference = minutes(tc_float_at(b, 12));
    g->max_ebb_difference = minutes(tc_float_at(b, 16));
    s.slack_before_flood_time = clamp_to<int32_t>(std::trunc(g->slack_before_flood_difference));
    s.flood_time = clamp_to<int32_t>(std::trunc(g->max_flood_difference));
    s.slack_before_ebb_time = clamp_to<int32_t>(std::trunc(g->slack_before_ebb_difference));
    s.ebb_time = clamp_to<int32_t>(std::trunc(g->max_ebb_difference));
    g->flood_ratio = tc_float_at(b, 20);
    g->ebb_ratio = tc_float_at(b, 24);
    if (!IsNaF(&g->flood_ratio))
        s.flood_ratio = tc_ToFixed(g->flood_ratio);
    if (!IsNaF(&g->ebb_ratio))
        s.ebb_ratio = tc_ToFixed(g->ebb_ratio);
    // A short record names no directions of its own.
    g->secondary_flood_direction = g->secondary_ebb_direction = 0;
    // The differences and ratios end at byte 28. A longer record that stops before a direction
    // yields the marker in g and 0 in the integer field, while a short one yields 0 in both.
    if (length > 28) {
        g->secondary_flood_direction = tc_float_at(b, 44);
        g->secondary_ebb_direction = tc_float_at(b, 60);
        s.flood_direction = arc_minutes(g->secondary_flood_direction);
        s.ebb_direction = arc_minutes(g->secondary_ebb_direction);
    }
    return TC_OK;
}

ERRORCODE tc_NOAACurrentDataLoad(NOAA_CURRENT_GLOBALS* g, SINT item, UINT32 offset, SINT reference_item,
                                 UINT32 reference_offset, SINT length, uint16_t* format)
{
    HARMONICINFOTABLE* t = g->table;
    const UC_BUFFER* b = &t->UC_Buffer;
    // The two axes need separate lists, as a rotary station fills both. The minor count of 0 is
    // what a station with one axis keeps.
    g->major.tide.list = t->HarmonicComponentA;
    g->minor.tide.list = t->HarmonicComponentB;
    g->minor.tide.count = 0;
    bool secondary = reference_offset != 0;
    if (secondary) {
        ERRORCODE e = tc_SecondaryCurrentDataLoad(g, item, offset, length, &t->UC_Buffer);
        if (e != TC_OK)
            return e;
        // The reference of a current station may sit in another item, so its item number is
        // resolved to an id before its header is read.
        SINT reference = 0;
        e = t->reader.item_id(t->reader.context, reference_item, &reference);
        if (e != TC_OK)
            return e;
        TC_ITEM_INFO info;
        e = read_info(t, reference, reference_offset, &info);
        if (e != TC_OK)
            return e;
        if (tc_kind(info.format) != TC_KIND_HARMONIC)
            return TC_BAD_REFERENCE;
        *format = info.format;
        // Provisional: a rotary reference replaces this pointer at the end, once both axes are
        // loaded.
        g->secondary.reference = &g->major;
        item = reference;
        offset = reference_offset;
        length = info.length;
    }
    // Taken after format may have been replaced, so for a secondary the reference decides the
    // layout.
    bool rotary = (*format & 0x0C) != 0;
    // Format unit 2 is scaled by 100 instead of 1000 and sets the hydraulic flag on both axes.
    double factor = (*format & 3) == 2 ? 100.0 : 1000.0;
    g->major.hydraulic = g->minor.hydraulic = factor == 100.0 ? 1 : 0;
    // A rotary record holds a 44-byte header, n major records, the 4-byte minor mean rate and n
    // minor records. 640 bytes give n = 37, with the minor mean at 340 and the minor records from
    // 344 to 640.
    int n = rotary ? (length > 48 ? (length - 48) / 16 : 0) : (length > 44 ? (length - 44) / 8 : 0);
    t->num_cst = n;
    if (n > TC_MAX_COMPONENTS)
        return TC_TOO_MANY;
    ERRORCODE e = tc_ReadStationItem(t, item, offset, length);
    if (e != TC_OK)
        return e;
    g->station_zone = tc_word_at(b, 2) * 60;
    g->major.tide.zone_offset = g->minor.tide.zone_offset = g->station_zone;
    g->major.tide.local_offset = g->minor.tide.local_offset = t->LocalTimeOffset - g->station_zone;
    if (!secondary)
        g->date_zone = g->station_zone;
    g->date_offset = t->LocalTimeOffset - g->date_zone;
    g->flood_direction = tc_float_at(b, 20);
    g->ebb_direction = tc_float_at(b, 36);
    g->major.flood_direction = g->minor.flood_direction = arc_minutes(g->flood_direction);
    g->major.ebb_direction = g->minor.ebb_direction = arc_minutes(g->ebb_direction);
    g->major_mean_rate = scaled(tc_float_at(b, 40), factor);
    g->major.tide.zero_level = clamp_to<int16_t>(std::trunc(g->major_mean_rate));
    e = load_constituents(b, 44, n, factor, t->HarmonicComponentA, &g->major.tide.count);
    // Ends both a failure and a successful load of a station with one axis; what follows needs the
    // minor axis.
    if (e != TC_OK || !rotary)
        return e;
    g->minor_mean_rate = scaled(tc_float_at(b, 44 + 8 * n), factor);
    g->minor.tide.zero_level = clamp_to<int16_t>(std::trunc(g->minor_mean_rate));
    e = load_constituents(b, 48 + 8 * n, n, factor, t->HarmonicComponentB, &g->minor.tide.count);
    if (e != TC_OK)
        return e;
    // These point into g itself, so g must stay where it is after loading.
    g->rotary.major = &g->major;
    g->rotary.minor = &g->minor;
    g->rotary.flood_direction = g->major.flood_direction;
    g->rotary.ebb_direction = g->major.ebb_direction;
    // Format bits reading 8 put the reference direction at 0; the other rotary formats use the
    // major axis's flood direction.
    g->rotary.reference_direction = (*format & 0x0C) == 8 ? 0 : g->major.flood_direction;
    // The reference field is an untyped pointer, so its user has to know from the format whether
    // it leads to a CURRENT_DATA or a ROTARY_DATA.
    if (secondary)
        g->secondary.reference = &g->rotary;
    return TC_OK;
}

ERRORCODE tc_GetGlobalCommonConstituents(HARMONICINFOTABLE* t)
{
    // Three little-endian 32-bit integers. The zeroed array makes any bytes the reader does not
    // deliver read as 0.
    UCHAR bytes[12] = {};
    ERRORCODE e = t->reader.common(t->reader.context, 0, bytes, 12);
    if (e != TC_OK)
        return e;
    auto at = [&](int i) {
        return static_cast<SINT>(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                                 static_cast<uint32_t>(bytes[i + 3]) << 24);
    };
    t->first_year = at(0);
    t->num_epochs = at(4);
    t->max_cst = at(8);
    return TC_OK;
}

// ---- Admiralty stations ----

ERRORCODE tc_BATideDataLoad(BA_TIDE_STATION* s, SINT item, UINT32 offset, UINT32 reference_offset, SINT length,
                            uint16_t* format)
{
    HARMONICINFOTABLE* t = s->table;
    const UC_BUFFER* b = &t->UC_Buffer;
    // The block loader ORs bits into flags, so they start clean. standard_format stays 0 until the
    // last step, which lets a caller tell a complete load from a failed one.
    s->flags = 0;
    s->standard_format = 0;
    s->port_format = *format;
    if (reference_offset != 0) {
        ERRORCODE e = tc_ReadStationItem(t, item, offset, length);
        if (e != TC_OK)
            return e;
        double v[8];
        // Each standard time is followed by its difference, high waters first. minutes() turns
        // them into seconds and rejects anything over a day: 360 gives 21600.
        for (int i = 0; i < 8; ++i)
            v[i] = minutes(tc_float_at(b, 16 + 4 * i));
        s->hw_standard[0] = v[0];
        s->hw_difference[0] = v[1];
        s->hw_standard[1] = v[2];
        s->hw_difference[1] = v[3];
        s->lw_standard[0] = v[4];
        s->lw_difference[0] = v[5];
        s->lw_standard[1] = v[6];
        s->lw_difference[1] = v[7];
        for (int i = 0; i < 4; ++i)
            s->height_difference[i] = tc_float_at(b, 48 + 4 * i);
        // A record of 64 bytes or less has no seasonal part and gets zeros; in a longer one,
        // months the item does not reach read as missing.
        for (int m = 0; m < 12; ++m)
            s->secondary_seasonal[m] = length > 64 ? tc_float_at(b, 64 + 4 * m) : 0.0;
        TC_ITEM_INFO info;
        e = read_info(t, item, reference_offset, &info);
        if (e != TC_OK)
            return e;
        // The reference must be a standard port in one of the two layouts, not another secondary.
        uint16_t kind = tc_kind(info.format);
        if (kind != TC_KIND_BA_FIXED && kind != TC_KIND_BA_BLOCKS)
            return TC_BAD_REFERENCE;
        *format = info.format;
        offset = reference_offset;
        length = info.length;
    } else {
        fill(s->hw_standard, 2, tc_missing());
        fill(s->lw_standard, 2, tc_missing());
        fill(s->hw_difference, 2, tc_missing());
        fill(s->lw_difference, 2, tc_missing());
        fill(s->height_difference, 4, tc_missing());
        fill(s->secondary_seasonal, 12, 0.0);
    }
    ERRORCODE e = tc_ReadStationItem(t, item, offset, length);
    if (e != TC_OK)
        return e;
    s->zone = tc_word_at(b, 2) * 60;
    double factor = (*format & 3) == 1 ? 0.3048 : 1.0;
    // Waits until now because the differences were read before the reference's format, which gives
    // their unit, was known. 0.3048 converts feet to metres.
    if (reference_offset != 0 && factor != 1.0)
        for (double& d : s->height_difference)
            d = scaled(d, factor);
    s->mhws = scaled(tc_float_at(b, 16), factor);
    s->mhwn = scaled(tc_float_at(b, 20), factor);
    s->mlwn = scaled(tc_float_at(b, 24), factor);
    s->mlws = scaled(tc_float_at(b, 28), factor);

    // Slots no value reaches are missing, those of the shallow-water terms 0.
    fill(&s->phase[0][0], 48, tc_missing());
    fill(&s->amplitude[0][0], 48, tc_missing());
    fill(s->mean_level, 10, tc_missing());
    fill(s->qd_phase, 12, 0.0);
    fill(s->qd_coefficient, 12, 0.0);
    fill(s->sd_phase, 12, 0.0);
    fill(s->sd_coefficient, 12, 0.0);
    fill(s->seasonal, 12, 0.0);
    // The fixed layout has one value per constituent, stored in month slot 0; the other months
    // stay missing.
    if (tc_kind(*format) == TC_KIND_BA_FIXED) {
        s->mean_level[0] = tc_float_at(b, 32);
        for (int c = 0; c < 4; ++c) {
            s->phase[0][c] = tc_float_at(b, 36 + 8 * c);
            s->amplitude[0][c] = tc_float_at(b, 40 + 8 * c);
        }
        double* shallow[4] = {s->qd_phase, s->qd_coefficient, s->sd_phase, s->sd_coefficient};
        for (int i = 0; i < 4; ++i) {
            double v = tc_float_at(b, 68 + 4 * i);
            shallow[i][0] = IsNaF(&v) ? 0.0 : v;
        }
        // With 88 bytes or less the changes stay 0. From 89 up, months beyond the delivered bytes
        // read as missing.
        if (length >= 89)
            for (int m = 0; m < 12; ++m)
                s->seasonal[m] = tc_float_at(b, 84 + 4 * m);
    } else {
        e = tc_BAExtraTideDataLoad(s, b, length);
        if (e != TC_OK)
            return e;
    }
    s->standard_format = *format;
    return TC_OK;
}

ERRORCODE tc_BAExtraTideDataLoad(BA_TIDE_STATION* s, const UC_BUFFER* b, SINT length)
{
    struct Block {
        double* values;
        int stride;  // doubles between months
        int slots;
        bool shallow;  // missing values read as 0
    };
    // The order is that of the blocks in the item, and a block's position is also its bit in
    // flags, matching the TC_SEASONAL values. A stride of 4 walks one column of the
    // month-by-constituent arrays.
    const Block blocks[14] = {
        {s->mean_level, 1, 10, false},
        {&s->phase[0][0], 4, 12, false},     {&s->amplitude[0][0], 4, 12, false},
        {&s->phase[0][1], 4, 12, false},     {&s->amplitude[0][1], 4, 12, false},
        {&s->phase[0][2], 4, 12, false},     {&s->amplitude[0][2], 4, 12, false},
        {&s->phase[0][3], 4, 12, false},     {&s->amplitude[0][3], 4, 12, false},
        {s->qd_phase, 1, 12, true},          {s->qd_coefficient, 1, 12, true},
        {s->sd_phase, 1, 12, true},          {s->sd_coefficient, 1, 12, true},
        {s->seasonal, 1, 12, false},
    };
    SINT off = 32;
    for (int k = 0; k < 14; ++k) {
        // The last block is optional, and an absent one differs from one present with a count of
        // 0, which marks all twelve changes missing below.
        if (k == 13 && length < off + 1)
            break;  // no seasonal block: the changes stay 0
        int c = tc_count_at(b, off);
        // Checked before anything is stored, as the count byte can reach 255 and the arrays hold
        // 10 or 12.
        if (c > blocks[k].slots) {
            log_me("tides: block %d of a standard port holds %d values (at most %d)\n", k + 1, c,
                   blocks[k].slots);
            return TC_MISSING;
        }
        const Block& blk = blocks[k];
        if (c == 0 && k == 13)
            fill(s->seasonal, 12, tc_missing());
        for (int i = 0; i < c; ++i) {
            double v = tc_float_at(b, off + 1 + 4 * i);
            if (blk.shallow && IsNaF(&v))
                v = 0.0;
            blk.values[i * blk.stride] = v;
        }
        // Two or more values mean the quantity varies and set the block's bit. A single value goes
        // to slot 0 and sets none.
        if (c >= 2)
            s->flags |= static_cast<uint16_t>(1u << k);
        // Blocks vary in length, so each offset depends on the counts before it: a first block of
        // 10 values moves off from 32 to 73.
        off += 1 + 4 * c;
    }
    return TC_OK;
}

ERRORCODE tc_BACurrentDataLoad(BA_TIDE_STATION* tide, BA_CURRENT_STATION* current, SINT item, UINT32 offset,
                               SINT reference_item, UINT32 reference_offset, SINT length, uint16_t*)
{
    HARMONICINFOTABLE* t = current->table;
    const UC_BUFFER* b = &t->UC_Buffer;
    // Stays 0 when the stream has no reference port or its loading fails.
    tide->standard_format = 0;
    ERRORCODE e = tc_GetGlobalCommonConstituents(t);
    if (e != TC_OK)
        return e;
    e = tc_ReadStationItem(t, item, offset, length);
    if (e != TC_OK)
        return e;
    current->zone = tc_word_at(b, 2);
    for (int k = 0; k < 13; ++k) {
        // Rows are packed 13 bytes apart: hour at 0, direction at 1, spring rate at 3, second
        // direction at 7, neap rate at 9. The last row runs from 164 to 177.
        SINT off = 8 + 13 * k;
        BA_CURRENT_ROW& r = current->row[k];
        r.hour = off < b->Count ? static_cast<int8_t>(b->Buff[off]) : 0;
        r.direction = tc_word_at(b, off + 1);
        r.spring_rate = tc_float_at(b, off + 3);
        r.second_direction = tc_word_at(b, off + 7);
        r.neap_rate = tc_float_at(b, off + 9);
        // An item that ends inside the table is refused here, since its rates then read as
        // missing.
        if (r.direction < 0 || IsNaF(&r.spring_rate) || IsNaF(&r.neap_rate))
            return TC_MISSING;
    }
    if (reference_offset == 0)
        return TC_OK;
    SINT reference = 0;
    e = t->reader.item_id(t->reader.context, reference_item, &reference);
    if (e != TC_OK)
        return e;
    TC_ITEM_INFO info;
    e = read_info(t, reference, reference_offset, &info);
    if (e != TC_OK)
        return e;
    uint16_t kind = tc_kind(info.format);
    if (kind != TC_KIND_BA_FIXED && kind != TC_KIND_BA_BLOCKS)
        return TC_BAD_REFERENCE;
    // A local copy, because the port loader writes through the pointer. The reference offset of 0
    // makes that loader treat the port as a standard one.
    uint16_t format = info.format;
    return tc_BATideDataLoad(tide, reference, reference_offset, 0, info.length, &format);
}
