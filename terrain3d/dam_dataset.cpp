// The dataset header file and the dataset manager (see the header).
#include "terrain3d/dam_dataset.h"

#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "terrain3d/dam_cache.h"
#include "terrain3d/dam_lstring.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

// Opens a terrain dataset, keeps its tables in one global manager and creates and destroys tile
// objects by index. DatasetMgr_OpenDataset closes what was open, decodes the header record, has
// bReadTables check and fill the fixed-size tables, and sets the open flag last. Position and
// rectangle queries go through the supertiles where there are some, and DatasetMgr_LoadTile turns
// a table entry into a DamTile. A tile with a held stage survives a close and keeps its slot, so a
// filled slot does not prove that its dataset is still open.
DatasetMgr gDatasetMgr;
char gDatasetFileName[DAM_PATH_BYTES];

namespace {

// Eight characters without a terminator, so it may only be compared by length, as memcmp does.
constexpr char MIN_VERSION[8] = {'D', 'N', 'V', '2', '0', '0', 'a', '0'};

// The readers build little-endian values byte by byte, so neither the host's byte order nor the
// record's alignment matters: bytes 34 12 (hex) give 0x1234.
U16 u16At(const U8* p) { return (U16)(p[0] | p[1] << 8); }
U32 u32At(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }
S32 s32At(const U8* p) { return (S32)u32At(p); }
// The bits are copied with memcpy because reading them through a float pointer would break the
// aliasing rules.
float fAt(const U8* p)
{
    const U32 u = u32At(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
double dAt(const U8* p)
{
    const U64 u = (U64)u32At(p) | (U64)u32At(p + 4) << 32;
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// Gives null when the file cannot be opened; the caller closes what it gets.
FILE* pfOpen(const char* pcPath)
{
    char acHost[512];
    return std::fopen(L_ROOT_pcResolve(pcPath, acHost, sizeof acHost), "rb");
}

// Each read seeks for itself, so the tables may lie in the file in any order. A negative offset
// and a short read both count as failure.
bool bReadAt(FILE* f, S64 offset, U8* pu8, size_t n)
{
    return offset >= 0 && fseeko(f, (off_t)offset, SEEK_SET) == 0 && std::fread(pu8, 1, n, f) == n;
}

// Bounds pass through float before they become fixed point, so large coordinates keep only float's
// 24 bits. The set flag tells DatasetMgr_LoadTile that the entry need not be computed again.
void vFillFixed(DamFixedBounds* b, double minX, double minY, double maxX, double maxY, float minZ, float maxZ)
{
    b->minX = DamFix_FromFloat((float)minX);
    b->minY = DamFix_FromFloat((float)minY);
    b->maxX = DamFix_FromFloat((float)maxX);
    b->maxY = DamFix_FromFloat((float)maxY);
    b->minHeight = DamFix_FromFloat(minZ);
    b->maxHeight = DamFix_FromFloat(maxZ);
    b->set = 1;
}

// Inclusive on all sides: a point on an edge shared by two tiles lies in both, and the search
// order decides which one is reported.
bool bHolds(double minX, double minY, double maxX, double maxY, double x, double y)
{
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

// Strict: a rectangle that only touches does not overlap.
bool bOverlaps(double minX, double minY, double maxX, double maxY, const DamRect& r)
{
    return std::fmax(minX, r.west) < std::fmin(maxX, r.east) && std::fmax(minY, r.south) < std::fmin(maxY, r.north);
}

// The sum is range-checked in bReadTables only for supertiles that have tiles, so callers test
// tileCount before they use it.
S32 s32FirstTile(const DamSupertile& s)
{
    return (S32)s.firstLow + s.firstBase;
}

// The slot must hold a tile. It is cleared after the delete so that the index can be loaded again
// and no query meets a dead object.
void vDestroyTile(S32 n)
{
    DamTile* t = gDatasetMgr.tileObjects[n];
    DamTile_Destructor(t);
    delete t;
    gDatasetMgr.tileObjects[n] = nullptr;
    gDatasetMgr.loadedCount--;
}

// One held stage is enough to pin the whole tile.
bool bHeld(const DamTile* t)
{
    for (S32 s = 0; s < t->stageCount; ++s)
        if (t->stageStates[s] == DAM_STAGE_HELD)
            return true;
    return false;
}

// Walks every slot instead of stopping at tileCount, since a held tile from an earlier, larger
// dataset may sit above the present count.
void vReleaseTiles(void)
{
    for (S32 n = 0; n <= DAM_MAX_TILES; ++n)
        if (gDatasetMgr.tileObjects[n] != nullptr && !bHeld(gDatasetMgr.tileObjects[n]))
            vDestroyTile(n);
}

// True when every value is a finite number: bounds, heights and steps that
// are not (NaN, infinities) place nothing and turn into no position.
bool bFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Reads the tables after the header; false (with a log line) for a file
// beyond them.
bool bReadTables(FILE* f, const char* pcPath)
{
    DatasetMgr& m = gDatasetMgr;
    const DamHeader& h = m.header;
    U8 rec[DAM_TILE_ENTRY_BYTES];
    for (S32 i = 0; i < h.tileCount; ++i) {
        // The offset is computed in 64 bits, so a large table offset cannot wrap; tile 3 is read
        // 240 bytes after the table's start.
        if (!bReadAt(f, (S64)h.tileTableOffset + (S64)i * DAM_TILE_ENTRY_BYTES, rec, sizeof rec)) {
            log_me("dam: %s: tile table short at tile %d\n", pcPath, i);
            return false;
        }
        DamTileEntry& t = m.tiles[i];
        // The name is later joined into a path as a C string, so a zero must occur within its 16
        // bytes.
        if (std::memchr(rec, 0, 16) == nullptr) {
            log_me("dam: %s: tile %d has an unterminated name\n", pcPath, i);
            return false;
        }
        std::memcpy(t.name, rec, 16);
        t.minX = dAt(rec + 24);
        t.minY = dAt(rec + 32);
        t.maxX = dAt(rec + 40);
        t.maxY = dAt(rec + 48);
        t.minHeight = fAt(rec + 56);
        t.maxHeight = fAt(rec + 60);
        t.step = dAt(rec + 64);
        t.gridSize = u16At(rec + 72);
        t.stageCount = u16At(rec + 74);
        t.dataSize = u32At(rec + 76);
        if (!bFinite({t.minX, t.minY, t.maxX, t.maxY, t.minHeight, t.maxHeight, t.step})) {
            log_me("dam: %s: tile %d has bounds that are not numbers\n", pcPath, i);
            return false;
        }
    }
    // Multiplied in 64 bits because two 16-bit counts can exceed a 32-bit signed value. A grid of
    // 64 x 64 gives 4096 and just fits.
    const S64 grid = (S64)h.supertileColumns * h.supertileRows;
    if (grid > DAM_MAX_SUPERTILES) {
        log_me("dam: %s: %lld supertiles, at most %d\n", pcPath, (long long)grid, DAM_MAX_SUPERTILES);
        return false;
    }
    const S32 supertiles = (S32)grid;
    m.supertileCount = supertiles;
    U8 loc[DAM_LOCATION_BYTES];
    for (S32 i = 0; i < h.tileCount; ++i) {
        if (!bReadAt(f, (S64)h.locationOffset + (S64)i * DAM_LOCATION_BYTES, loc, sizeof loc)) {
            if (supertiles == 0)
                break; // locations name nothing without supertiles
            log_me("dam: %s: tile-location table short at tile %d\n", pcPath, i);
            return false;
        }
        m.locations[i] = {u16At(loc + 2), u32At(loc + 4)};
        // DatasetMgr_GetTileFileInfo indexes the supertile table with this value unchecked, so it
        // has to be proved here.
        if (supertiles > 0 && m.locations[i].supertile >= supertiles) {
            log_me("dam: %s: tile %d in supertile %u of %d\n", pcPath, i, m.locations[i].supertile, supertiles);
            return false;
        }
    }
    U8 st[DAM_SUPERTILE_BYTES];
    for (S32 i = 0; i < supertiles; ++i) {
        if (!bReadAt(f, (S64)h.supertileOffset + (S64)i * DAM_SUPERTILE_BYTES, st, sizeof st)) {
            log_me("dam: %s: supertile table short at supertile %d\n", pcPath, i);
            return false;
        }
        DamSupertile& s = m.supertiles[i];
        s.minX = dAt(st + 8);
        s.minY = dAt(st + 16);
        s.maxX = dAt(st + 24);
        s.maxY = dAt(st + 32);
        std::memcpy(s.name, st + 40, 8);
        s.minHeight = fAt(st + 48);
        s.maxHeight = fAt(st + 52);
        s.firstLow = u16At(st + 56);
        s.tileCount = u16At(st + 58);
        s.firstBase = s32At(st + 60);
        if (!bFinite({s.minX, s.minY, s.maxX, s.maxY, s.minHeight, s.maxHeight})) {
            log_me("dam: %s: supertile %d has bounds that are not numbers\n", pcPath, i);
            return false;
        }
        // Added in 64 bits, as firstBase may be any 32-bit value. With 14 tiles in the table, a
        // first tile of 10 and a count of 4 passes (10 + 4 = 14), a count of 5 does not.
        const S64 first = (S64)s.firstLow + s.firstBase;
        if (s.tileCount > 0 && (first < 0 || first + s.tileCount > h.tileCount)) {
            log_me("dam: %s: supertile %d lists tiles outside the table\n", pcPath, i);
            return false;
        }
        vFillFixed(&m.supertileFixed[i], s.minX, s.minY, s.maxX, s.maxY, s.minHeight, s.maxHeight);
    }
    return true;
}

// folder + name + extension into a path of DAM_PATH_BYTES, cut to fit.
void vJoin(char* pcOut, const char* pcFolder, const char* pcName, const char* pcExt)
{
    size_t at = 0;
    for (const char* part : {pcFolder, pcName, pcExt})
        for (size_t i = 0; part[i] != 0 && at + 1 < (size_t)DAM_PATH_BYTES; ++i)
            pcOut[at++] = part[i];
    pcOut[at] = 0;
}

// The open flag is needed beside the range test because a close leaves tileCount as it was.
bool bGoodIndex(S32 n)
{
    return gDatasetMgr.open && n >= 0 && n < gDatasetMgr.tileCount;
}

} // namespace

// Fixed point counts eighths. The value is taken in sixteenths, cut toward zero, then halved with
// rounding: 1.3 gives 20.8, cut to 20, and (20 + 1) >> 1 = 10, which is 1.25. NaN becomes 0.
damFixed DamFix_FromFloat(float v)
{
    if (v == 0.0f || v != v)
        return 0;
    // Values beyond 32 bits saturate rather than overflow the conversion.
    const double x = std::fmin(std::fmax(std::trunc((double)v * 16.0), -2147483648.0), 2147483646.0);
    return (damFixed)(((S64)x + 1) >> 1);
}

// The fields are filled even when the answer is false, which lets DatasetMgr_OpenDataset log the
// version it refused.
bool DatasetMgr_DecodeHeader(const U8* p, DamHeader* h)
{
    std::memcpy(h->reserved, p, 8);
    h->minX = dAt(p + 8);
    h->minY = dAt(p + 16);
    h->maxX = dAt(p + 24);
    h->maxY = dAt(p + 32);
    std::memcpy(h->version, p + 40, 8);
    h->originX = dAt(p + 48);
    h->originY = dAt(p + 56);
    h->minHeight = fAt(p + 64);
    h->maxHeight = fAt(p + 68);
    h->resolution = dAt(p + 80);
    h->tileCount = s32At(p + 88);
    h->format[0] = u16At(p + 92);
    h->format[1] = u16At(p + 94);
    h->supertileColumns = u16At(p + 96);
    h->supertileRows = u16At(p + 98);
    h->tileTableOffset = s32At(p + 100);
    h->locationOffset = s32At(p + 104);
    h->supertileOffset = s32At(p + 108);
    // The version is compared byte by byte, so "DNV199z9" is refused and "DNV201a0" accepted.
    return std::memcmp(h->version, "DNV", 3) == 0 && std::memcmp(h->version, MIN_VERSION, 8) >= 0 &&
           bFinite({h->minX, h->minY, h->maxX, h->maxY, h->originX, h->originY, h->minHeight, h->maxHeight,
                    h->resolution});
}

// Only the data path outlives the wipe. The tile pointers are zeroed without being destroyed, so
// tiles have to be released beforehand.
void DatasetMgr_DatasetMgr(void)
{
    char acPath[DAM_PATH_BYTES];
    std::memcpy(acPath, gDatasetMgr.dataPath, sizeof acPath);
    std::memset(&gDatasetMgr, 0, sizeof gDatasetMgr);
    std::memcpy(gDatasetMgr.dataPath, acPath, sizeof acPath);
    gDatasetFileName[0] = 0;
}

// The block file is closed even when no dataset is open. Header, counts and tables keep their old
// values; the open flag is what shuts them off.
void DatasetMgr_CloseDataset(void)
{
    DamCache_CloseBlockFile();
    if (!gDatasetMgr.open)
        return;
    vReleaseTiles();
    gDatasetFileName[0] = 0;
    gDatasetMgr.open = 0;
}

void DatasetMgr_Destructor(void)
{
    DatasetMgr_CloseDataset();
}

// Decodes into a local header, so the open dataset is not disturbed and h changes only on success.
// Fields of h beyond the bounds keep what the caller had in them.
S32 DatasetMgr_ReadDatasetBounds(const char* pcPath, DamHeader* h)
{
    if (pcPath == nullptr)
        return 0;
    FILE* f = pfOpen(pcPath);
    if (f == nullptr)
        return 0;
    U8 rec[DAM_HEADER_BYTES];
    DamHeader d;
    const bool ok = std::fread(rec, 1, sizeof rec, f) == sizeof rec && DatasetMgr_DecodeHeader(rec, &d);
    std::fclose(f);
    if (!ok)
        return 0;
    std::memcpy(h->reserved, d.reserved, 8);
    h->minX = d.minX;
    h->minY = d.minY;
    h->maxX = d.maxX;
    h->maxY = d.maxY;
    return 1;
}

// The old dataset is closed before the new path is looked at, so after a failure none is open.
S32 DatasetMgr_OpenDataset(const char* pcPath)
{
    DatasetMgr& m = gDatasetMgr;
    DatasetMgr_CloseDataset();
    DamCache_CloseBlockFile();
    std::memset(&m.header, 0, sizeof m.header);
    std::memset(m.supertileFixed, 0, sizeof m.supertileFixed);
    m.originFixed[0] = m.originFixed[1] = 0;
    // A path of 260 characters or more would be cut in gDatasetFileName, so it is refused.
    if (pcPath == nullptr || std::strlen(pcPath) >= DAM_PATH_BYTES)
        return 0;
    FILE* f = pfOpen(pcPath);
    if (f == nullptr)
        return 0;
    LString path, dir;
    LString_LString2(&path, pcPath);
    LString_LString(&dir);
    LString_SplitFilePath(&path, &dir, nullptr);
    // The tile folder follows the header file as soon as that file opens, even if its contents are
    // refused below.
    std::snprintf(m.dataPath, sizeof m.dataPath, "%s", LString_StrPtr(&dir));
    LString_Destructor(&dir);
    LString_Destructor(&path);

    U8 rec[DAM_HEADER_BYTES];
    bool ok = std::fread(rec, 1, sizeof rec, f) == sizeof rec;
    if (ok && !DatasetMgr_DecodeHeader(rec, &m.header)) {
        log_me("dam: %s is not a dataset header (version %.8s)\n", pcPath, m.header.version);
        ok = false;
    }
    if (ok) {
        m.originFixed[0] = DamFix_FromFloat((float)m.header.originX);
        m.originFixed[1] = DamFix_FromFloat((float)m.header.originY);
        // The tables are fixed arrays, so the count must be checked before bReadTables writes into
        // them.
        if (m.header.tileCount < 0 || m.header.tileCount > DAM_MAX_TILES) {
            log_me("dam: %s: %d tiles, at most %d\n", pcPath, m.header.tileCount, DAM_MAX_TILES);
            ok = false;
        }
    }
    // Cached fixed bounds are cleared because their set flag would otherwise give tile 5 of this
    // dataset the bounds of the last one's tile 5.
    if (ok) {
        // Tiles kept by a held stage stay where they are.
        for (S32 n = 0; n <= DAM_MAX_TILES; ++n)
            if (m.tileObjects[n] == nullptr)
                m.tileFixed[n] = DamFixedBounds{};
        m.tileCount = m.header.tileCount;
        ok = bReadTables(f, pcPath);
    }
    std::fclose(f);
    // The tables may be half filled here; zero counts keep readers out of them.
    if (!ok) {
        m.tileCount = 0;
        m.supertileCount = 0;
        return 0;
    }
    m.open = 1;
    std::snprintf(gDatasetFileName, sizeof gDatasetFileName, "%s", pcPath);
    return 1;
}

// The text is put directly before the tile name, so a folder must end with its separator. Null
// means an empty prefix.
void DatasetMgr_SetDataPath(const char* pcPath)
{
    std::snprintf(gDatasetMgr.dataPath, sizeof gDatasetMgr.dataPath, "%s", pcPath != nullptr ? pcPath : "");
}

S32 DatasetMgr_FindTileByPos(double x, double y)
{
    const DatasetMgr& m = gDatasetMgr;
    if (!m.open)
        return -1;
    const DamHeader& h = m.header;
    // The header's bounds are absolute while tile and supertile bounds are relative: with an
    // origin of 1000, x = 50 is tested as 1050 here and as 50 below.
    if (!bHolds(h.minX, h.minY, h.maxX, h.maxY, x + h.originX, y + h.originY))
        return -1;
    if (m.supertileCount == 0) {
        for (S32 n = 0; n < m.tileCount; ++n) {
            const DamTileEntry& t = m.tiles[n];
            if (bHolds(t.minX, t.minY, t.maxX, t.maxY, x, y))
                return n;
        }
        return -1;
    }
    // A supertile that holds the point but has no matching tile does not end the search; the next
    // ones are tried too.
    for (S32 i = 0; i < m.supertileCount; ++i) {
        const DamSupertile& s = m.supertiles[i];
        if (s.tileCount == 0 || !bHolds(s.minX, s.minY, s.maxX, s.maxY, x, y))
            continue;
        const S32 first = s32FirstTile(s);
        for (S32 n = first; n < first + s.tileCount; ++n) {
            const DamTileEntry& t = m.tiles[n];
            if (bHolds(t.minX, t.minY, t.maxX, t.maxY, x, y))
                return n;
        }
    }
    return -1;
}

S32 DatasetMgr_GetTilesInRect(const DamRect* rect, S32 mode, S32* indices, S32 maxCount)
{
    const DatasetMgr& m = gDatasetMgr;
    if ((mode != 0 && mode != 1) || rect == nullptr)
        return -1;
    DamRect r = *rect;
    if (mode == 0) {
        // The origin is rounded to float before the subtraction: 4000000.3 is taken as 4000000.25.
        const double ox = (double)(float)m.header.originX, oy = (double)(float)m.header.originY;
        r.west -= ox;
        r.east -= ox;
        r.south -= oy;
        r.north -= oy;
    }
    S32 count = 0;
    if (!m.open || indices == nullptr)
        return 0;
    // Stops quietly at maxCount, so a full list may mean that more tiles overlap.
    auto scan = [&](S32 first, S32 n) {
        for (S32 i = first; i < first + n && count < maxCount; ++i) {
            const DamTileEntry& t = m.tiles[i];
            if (bOverlaps(t.minX, t.minY, t.maxX, t.maxY, r))
                indices[count++] = i;
        }
    };
    if (m.supertileCount == 0) {
        scan(0, m.tileCount);
        return count;
    }
    for (S32 i = 0; i < m.supertileCount && count < maxCount; ++i) {
        const DamSupertile& s = m.supertiles[i];
        // A tile is tested only if its supertile overlaps too.
        if (s.tileCount != 0 && bOverlaps(s.minX, s.minY, s.maxX, s.maxY, r))
            scan(s32FirstTile(s), s.tileCount);
    }
    return count;
}

S32 DatasetMgr_GetTileSuperTileId(S32 n)
{
    if (!bGoodIndex(n) || gDatasetMgr.supertileCount == 0)
        return -1;
    return gDatasetMgr.locations[n].supertile;
}

// Without supertiles, tile "t1" under the prefix "data/" is "data/t1.dam" at offset 0; with them,
// the file is named after the supertile and the offset comes from the location table.
S32 DatasetMgr_GetTileFileInfo(S32 n, char* pcFile, U32* pOffset)
{
    const DatasetMgr& m = gDatasetMgr;
    if (!bGoodIndex(n))
        return 0;
    if (m.supertileCount == 0) {
        vJoin(pcFile, m.dataPath, m.tiles[n].name, ".dam");
        *pOffset = 0;
    } else {
        // A supertile's name may fill all 8 bytes without a terminator, so one is added in a copy.
        char acName[9];
        std::memcpy(acName, m.supertiles[m.locations[n].supertile].name, 8);
        acName[8] = 0;
        vJoin(pcFile, m.dataPath, acName, ".tdm");
        *pOffset = m.locations[n].offset;
    }
    return 1;
}

// Checks only the slot range, so a held tile remains reachable, and releasable, after its dataset
// is closed.
DamTile* DatasetMgr_Tile(S32 n)
{
    return n >= 0 && n <= DAM_MAX_TILES ? gDatasetMgr.tileObjects[n] : nullptr;
}

// The object enters its slot only after its data has loaded; a failure destroys it and leaves the
// slot empty for another try.
S32 DatasetMgr_LoadTile(S32 n)
{
    DatasetMgr& m = gDatasetMgr;
    if (!bGoodIndex(n))
        return 0;
    if (m.tileObjects[n] != nullptr)
        return 1;
    DamTile* t = new (std::nothrow) DamTile;
    if (t == nullptr)
        return 0;
    DamTile_DamTile(t, n);
    char acFile[DAM_PATH_BYTES];
    U32 offset = 0;
    DatasetMgr_GetTileFileInfo(n, acFile, &offset);
    DamFixedBounds& b = m.tileFixed[n];
    if (!b.set) {
        const DamTileEntry& e = m.tiles[n];
        vFillFixed(&b, e.minX, e.minY, e.maxX, e.maxY, e.minHeight, e.maxHeight);
    }
    const double ratio = m.tiles[n].step / m.header.resolution;
    // Rounds to the nearest whole number, halves away from zero: a step of 8 at resolution 2 gives
    // 4, and -3.6 gives -4.
    double shift = ratio > 0 ? std::trunc(ratio + 0.5) : std::trunc(ratio - 0.5);
    // Written as a negation so that NaN, from a step and resolution both zero, is caught as well
    // as infinity; converting either to an integer would be undefined.
    if (!(std::fabs(shift) < 1024.0))
        shift = 1024.0; // beyond any level table: refused by the tile
    const damFixed fixed[6] = {b.minX, b.minY, b.maxX, b.maxY, b.minHeight, b.maxHeight};
    const S32 rc = DamTile_LoadDamData(t, acFile, offset, (S32)shift, fixed);
    if (rc != DAM_OK) {
        DamTile_Destructor(t);
        delete t;
        return 0;
    }
    m.tileObjects[n] = t;
    m.loadedCount++;
    return 1;
}

S32 DatasetMgr_ReleaseTile(S32 n)
{
    DamTile* t = DatasetMgr_Tile(n);
    if (t == nullptr)
        return 1;
    if (bHeld(t))
        return 0;
    vDestroyTile(n);
    return 1;
}

void DatasetMgr_ReleaseAllTileInfo(void)
{
    vReleaseTiles();
}

// A loaded stage is answered at once; a stage in another state goes to DoLoadStage.
S32 DatasetMgr_LoadTileStage(S32 n, S32 stage)
{
    DamTile* t = bGoodIndex(n) ? DatasetMgr_Tile(n) : nullptr;
    if (t == nullptr || stage < 0 || stage >= t->stageCount)
        return 0;
    if (t->stageStates[stage] == DAM_STAGE_LOADED)
        return 1;
    return DoLoadStage(n, stage) == DAM_OK ? 1 : 0;
}

S32 DatasetMgr_ReleaseTileStage(S32 n, S32 stage)
{
    DamTile* t = DatasetMgr_Tile(n);
    return t != nullptr ? DamTile_ReleaseStage(t, stage) : 0;
}
