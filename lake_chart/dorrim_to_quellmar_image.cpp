// The renderer's card state, grids, sub-file indexes and coordinate
// conversions. Card numbers are little-endian and every field is taken
// from its offset in the bytes read.
#include "lake_chart/dorrim_to_quellmar_image.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/fs.h"

#include "kernel/lm_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Card directory as given to DORRIMToQuellmarInit, cut to 127 characters. File names are appended
// to it with nothing between, so it must already end in its separator.
char DORRIMPath[128];
S32 UTMZone;
// The card's UTM hemisphere; read through DorrimQuellmar_lGetUtmZoneHemisphere.
static S32 s_lUTMZoneHemisphere = 1;
S32 MaxDepthLayer = 7;
U8 MaxSubFileID = 'D';
S32 NumGrids;
GRIDDEF GridDefs[CL_MAX_GRIDS];
// 1 where the grid's A tile file could be opened while the grid file was read. A 0 does not fail
// the card.
S32 GridDefsValid[CL_MAX_GRIDS];
S32 isFTCChip;
S32 isMetricEncoded;
char ImageLibraryIndex[128];
// Set as soon as DORRIMToQuellmarInit starts, before any file is read, so it tells that a card was
// tried and not that one was opened.
S32 InitCalled;

namespace {
// Red goes in the lowest byte, the reverse of paletteColour: blue (0, 0, 255) is 0xFF0000 here and
// 0x0000FF there. The two kinds of colour value are not interchangeable.
constexpr U32 textColour(U32 r, U32 g, U32 b) { return r | g << 8 | b << 16; }
// Stored as the bytes blue, green, red, 0.
constexpr U32 paletteColour(U32 r, U32 g, U32 b) { return b | g << 8 | r << 16; }
} // namespace

S32 AllowDbug;
S32 MAXBUFFEREDIMAGETILES;
S32 SameDepthFilterBase = 300, DiffDepthFilterBase = 48;
S32 ChartTextSize = 14, CityTextSize = 16, LakeTextSize = 14;
U32 ChartTextColor = textColour(0, 0, 0);
U32 CityTextColor = textColour(112, 112, 112);
U32 LakeTextColor = textColour(0, 0, 255);
U32 HazardDepthColor = paletteColour(236, 0, 5);
U32 DepthOffsetColor = paletteColour(178, 165, 99);
U32 StandardResColor = paletteColour(106, 196, 229);
U32 SelvicColor = paletteColour(0, 128, 255);
S32 MAX_CHARTOBJECT_SCALE = 10, MAX_CHARTTEXT_SCALE = 20, MIN_LAKENAME_TEXT_SCALE = 10, MIN_CITY_TEXT_SCALE = 20;
S32 MAX_CONTOURLINE_SCALE = 10, MAX_CONTOURTEXT_SCALE = 5;

S16 minsym, maxsym;
// The table both depth-code file formats end up in. SymDepth takes the byte pairs of the narrow
// format as read, and they are then widened into this one.
SYMDEP SymDep[CL_SYMDEP_ENTRIES];
U8 SymDepth[CL_SYMDEPTH_ENTRIES][2];

U8* pImageTileBuffer;
// Slots the buffer was really made with. MAXBUFFEREDIMAGETILES can differ from it, since a
// parameter file may change that value while the buffer stands.
S32 ImageTileBufferSlots;
S32 InitialImageTileSize;

// Working copy of one GridDefs record, filled by SetGridVals. The cell functions below read these
// and take no level, so SetGridVals has to run for the wanted level first.
S32 GridMinX, GridMinY, GridMaxX, GridMaxY, GridWidth, GridHeight, nGridCol, nGridRow;
S32 SameDepthFilter, DiffDepthFilter;

// One row per sub-file, the first for letter 'A', in the order west, south, east, north. Only the
// first nSubFiles rows hold data for the level in CurSubFileLev.
S32 SubFileBounds[CL_MAX_SUBFILES][4];
S32 nSubFiles;
S32 CurSubFileLev = -1;

int ImageWidth, ImageHeight;
double MetersPerPixel;
// The scale as a whole number of 1/100000 metres, for the integer arithmetic of
// TilePointToImagePoint.
S32 MetersPerPixel_100000;
CL_POINT QuellmarImageCenter;
CL_POINT QuellmarImageCenterWorld;
CL_POINT QuellmarImageCenterWorld_100;
S32 QuellmarImageBounds[4];

namespace {

// The parameters as before any parameter file (for the tests' reset).
void defaultParameters()
{
    // These values repeat the initialisers of the globals above. A default changed in one place
    // has to be changed in the other, or a reset would leave different parameters from a fresh
    // start.
    AllowDbug = 0;
    READ_BUFFER_SIZE = DB_DEFAULT_READ_BUFFER_SIZE;
    MAXBUFFEREDIMAGETILES = 0;
    SameDepthFilterBase = 300;
    DiffDepthFilterBase = 48;
    ChartTextSize = 14;
    CityTextSize = 16;
    LakeTextSize = 14;
    ChartTextColor = textColour(0, 0, 0);
    CityTextColor = textColour(112, 112, 112);
    LakeTextColor = textColour(0, 0, 255);
    HazardDepthColor = paletteColour(236, 0, 5);
    DepthOffsetColor = paletteColour(178, 165, 99);
    StandardResColor = paletteColour(106, 196, 229);
    SelvicColor = paletteColour(0, 128, 255);
    MAX_CHARTOBJECT_SCALE = 10;
    MAX_CHARTTEXT_SCALE = 20;
    MIN_LAKENAME_TEXT_SCALE = 10;
    MIN_CITY_TEXT_SCALE = 20;
    MAX_CONTOURLINE_SCALE = 10;
    MAX_CONTOURTEXT_SCALE = 5;
}

// Each byte is widened to U32 before its shift. As a plain int, a top byte of 0x80 or more would
// be shifted into the sign bit.
S32 le32(const U8* p) { return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24); }
S16 le16(const U8* p) { return (S16)(U16)(p[0] | p[1] << 8); }
double leF64(const U8* p)
{
    U64 bits = 0;
    // Starts from the last byte, which holds the highest bits, so the result does not depend on
    // the byte order of the host.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

// Length of an open file, through the card layer (cached or plain).
long fileLength(FILE* f)
{
    // Leaves the file at its start, so the callers can read straight on. A failed seek gives -1,
    // which their length checks have to refuse.
    if (db_fseek(f, 0, SEEK_END) != 0)
        return -1;
    long n = db_ftell(f);
    db_fseek(f, 0, SEEK_SET);
    return n;
}

// a + b + c into out, cut to size - 1 characters.
void joinPath(char* out, size_t size, const char* a, const char* b, const char* c)
{
    // The cut is silent and the result is always terminated, given a size of at least 1. With size
    // 8, "abc", "def" and "ghi" give "abcdefg": 3 and 3 characters fit, then 1.
    size_t used = 0;
    for (const char* part : {a, b, c}) {
        size_t n = strnlen(part, size - 1 - used);
        memcpy(out + used, part, n);
        used += n;
    }
    out[used] = '\0';
}

// ---- Pixel rings ----

template <int K> constexpr std::array<int, 8 * K> squareRing(bool wantY)
{
    // Walks once round the square of half-width K, starting at (-K, 0). Each run stops just short
    // of a corner and the next run begins on it, so no pixel comes twice: for K = 2 the runs give
    // 2 + 4 + 4 + 4 + 2 = 16. The x and y tables come from two calls making the same walk, which
    // is why equal indexes belong together.
    std::array<int, 8 * K> r{};
    int i = 0;
    auto put = [&](int x, int y) { r[i++] = wantY ? y : x; };
    for (int y = 0; y < K; ++y)
        put(-K, y);
    for (int x = -K; x < K; ++x)
        put(x, K);
    for (int y = K; y > -K; --y)
        put(K, y);
    for (int x = K; x > -K; --x)
        put(x, -K);
    for (int y = -K; y < 0; ++y)
        put(-K, y);
    return r;
}

} // namespace

// Unlike the larger rings, this one does not go round in order: the four edge neighbours come
// first, then the four diagonal ones.
const int xoff1[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
const int yoff1[8] = {0, 1, 0, -1, 1, 1, -1, -1};
const std::array<int, 16> xoff2 = squareRing<2>(false), yoff2 = squareRing<2>(true);
const std::array<int, 24> xoff3 = squareRing<3>(false), yoff3 = squareRing<3>(true);
const std::array<int, 32> xoff4 = squareRing<4>(false), yoff4 = squareRing<4>(true);
const std::array<int, 40> xoff5 = squareRing<5>(false), yoff5 = squareRing<5>(true);

// ---- Binding to a card ----

S32 DorrimQuellmar_lGetUtmZoneHemisphere(void) { return s_lUTMZoneHemisphere; }

// A second call finds the null pointer and frees nothing. MAXBUFFEREDIMAGETILES is kept, so the
// next card opened makes a new buffer if it is above zero.
void ImageTileBufferFree(void)
{
    if (pImageTileBuffer != nullptr)
        cl_free(pImageTileBuffer);
    pImageTileBuffer = nullptr;
    ImageTileBufferSlots = 0;
}

namespace {

// The set-up file: zone, depth layer, prefix, last sub-file letter, card
// name and, by the file's length, the hemisphere word.
bool readSetup(const char* pcPath, char* pcNameOut)
{
    char name[160];
    joinPath(name, sizeof name, pcPath, "setup.bin", "");
    FILE* f = db_fopen(name, "rb");
    if (f == nullptr)
        return false;
    long length = fileLength(f);
    // Room for the head and the five bytes after it, because the hemisphere word sits at offset 24
    // in one file length and at 25 in longer ones.
    U8 b[CL_SETUP_HEAD_BYTES + 5] = {0};
    int want = length > (long)sizeof b ? (int)sizeof b : (int)length;
    if (length < CL_SETUP_HEAD_BYTES || db_fread(b, 1, want, f) != want) {
        log_me("lake chart: %s is shorter than its %d-byte head", name, CL_SETUP_HEAD_BYTES);
        db_fclose(f);
        return false;
    }
    long tail = length - CL_SETUP_HEAD_BYTES;
    // Set back to 1 for each card, so that a file with fewer than four bytes after the head does
    // not inherit the hemisphere of the card before.
    s_lUTMZoneHemisphere = 1;
    if (tail == 4)
        s_lUTMZoneHemisphere = le32(b + 24);
    else if (tail > 4)
        s_lUTMZoneHemisphere = le32(b + 25);
    UTMZone = le32(b + 0);
    if (UTMZone < 0 || UTMZone > 60) {
        // Every position is projected into this zone: a word that names no
        // zone fails the card as the word 0 does.
        log_me("lake chart: %s names UTM zone %d; the card is not used", name, (int)UTMZone);
        // The read still goes on and reports success, so the grids and parameters are loaded as
        // well. The failure shows only in the 0 that DORRIMToQuellmarInit returns at its end.
        UTMZone = 0;
    }
    MaxDepthLayer = le32(b + 4);
    char prefix[3] = {(char)b[8], (char)b[9], '\0'};
    DORRIMSelectMap(prefix);
    MaxSubFileID = b[10];
    if (pcNameOut != nullptr) {
        // The name field may fill all its bytes without a terminator, so the caller's buffer needs
        // CL_CARD_NAME_BYTES + 1 characters.
        size_t n = strnlen((const char*)b + 12, CL_CARD_NAME_BYTES);
        memcpy(pcNameOut, b + 12, n);
        pcNameOut[n] = '\0';
    }
    db_fclose(f);
    return true;
}

// The grid file: grid records, the probe of each grid's A tile file, and
// the feature words.
bool readGrids(const char* pcPath)
{
    // Stays 0 until the last record has been accepted. A failure on the way may leave new records
    // in GridDefs, but with no grids counted they are not used by the level look-ups.
    NumGrids = 0;
    memset(GridDefsValid, 0, sizeof GridDefsValid);
    char name[160];
    joinPath(name, sizeof name, pcPath, MapPrefix, "grddef.bin");
    FILE* f = db_fopen(name, "rb");
    if (f == nullptr)
        return false;
    long length = fileLength(f);
    U8 word[4];
    if (db_fread(word, 1, 4, f) != 4) {
        log_me("lake chart: %s has no grid count", name);
        db_fclose(f);
        return false;
    }
    S32 declared = le32(word);
    int n = declared < CL_MAX_GRIDS ? declared : CL_MAX_GRIDS;
    // The product is taken in 64 bits and with the capped count, so a file is refused only when it
    // cannot hold the records that will be read.
    if (declared < 0 || 4 + (long long)n * CL_GRID_RECORD_BYTES > length) {
        log_me("lake chart: %s declares %d grids but holds %ld bytes", name, (int)declared, length);
        db_fclose(f);
        return false;
    }
    if (declared > CL_MAX_GRIDS)
        log_me("lake chart: %s declares %d grids; the first %d are used", name, (int)declared, CL_MAX_GRIDS);
    joinPath(ImageLibraryIndex, sizeof ImageLibraryIndex, pcPath, MapPrefix, "");
    for (int i = 0; i < n; ++i) {
        U8 r[CL_GRID_RECORD_BYTES];
        if (db_fread(r, 1, CL_GRID_RECORD_BYTES, f) != CL_GRID_RECORD_BYTES) {
            db_fclose(f);
            return false;
        }
        GRIDDEF& g = GridDefs[i];
        g.id = le32(r + 0);
        g.minX = le32(r + 4);
        g.minY = le32(r + 8);
        g.maxX = le32(r + 12);
        g.maxY = le32(r + 16);
        g.width = le32(r + 20);
        g.height = le32(r + 24);
        g.nCol = le32(r + 28);
        g.nRow = le32(r + 32);
        g.metersPerPixel = leF64(r + 36);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(g.metersPerPixel >= CL_MIN_METERS_PER_PIXEL && g.metersPerPixel <= CL_MAX_METERS_PER_PIXEL)) {
            log_me("lake chart: %s: grid %d has %g metres per pixel; the file is not used", name, (int)g.id,
                   g.metersPerPixel);
            db_fclose(f);
            return false;
        }
        char tile[192];
        // Opened only to learn whether the file exists. The sub-file letter A stands for the whole
        // grid here; other letters are not tried.
        snprintf(tile, sizeof tile, "%s%ldA.bin", ImageLibraryIndex, (long)g.id);
        FILE* probe = db_fopen(tile, "rb");
        GridDefsValid[i] = probe != nullptr ? 1 : 0;
        if (probe != nullptr)
            db_fclose(probe);
    }
    NumGrids = n;

    isFTCChip = 0;
    isMetricEncoded = 0;
    // The feature words come after every declared record, including those beyond CL_MAX_GRIDS, so
    // the position uses the declared count and not n. The two words may come in either order, and
    // one that is past the end of the file counts as 0.
    long long at = 4 + (long long)declared * CL_GRID_RECORD_BYTES;
    for (int k = 0; k < 2; ++k, at += 4) {
        S32 v = 0;
        if (at + 4 <= length && db_fseek(f, (long)at, SEEK_SET) == 0 && db_fread(word, 1, 4, f) == 4)
            v = le32(word);
        if (v == CL_FEATURE_FTC)
            isFTCChip = 1;
        else if (v == CL_FEATURE_METRIC)
            isMetricEncoded = 1;
    }
    db_fclose(f);
    return true;
}

// Makes the buffer once and keeps it from card to card, only clearing it on later calls. It runs
// before the parameter file is read, so an IMAGEBUF= value counts only for a later opening that
// finds no buffer.
void prepareImageTileBuffer()
{
    InitialImageTileSize = MAXBUFFEREDIMAGETILES;
    if (pImageTileBuffer == nullptr && MAXBUFFEREDIMAGETILES > 0) {
        // Sized in 64 bits so the product cannot wrap; the limit below keeps the cast to U32
        // exact.
        U64 bytes = (U64)MAXBUFFEREDIMAGETILES * CL_IMAGE_TILE_SLOT_BYTES;
        if (bytes <= 0xFFFFFFF0u && cl_chkmalloc((U32)bytes))
            pImageTileBuffer = (U8*)cl_malloc((U32)bytes);
        if (pImageTileBuffer != nullptr) {
            ImageTileBufferSlots = MAXBUFFEREDIMAGETILES;
            memset(pImageTileBuffer, 0, (size_t)bytes);
        } else {
            log_me("lake chart: no room for %d image tiles", (int)MAXBUFFEREDIMAGETILES);
            MAXBUFFEREDIMAGETILES = 0;
        }
    } else if (pImageTileBuffer != nullptr) {
        // An all-zero slot is an empty one. The buffer keeps the size it
        // was made with: a parameter file read since may ask for more.
        memset(pImageTileBuffer, 0, (size_t)ImageTileBufferSlots * CL_IMAGE_TILE_SLOT_BYTES);
    }
}

} // namespace

// Opens a card and returns its UTM zone, or 0 on failure. The set-up and grid files are required.
// The parameter file and depth-code table are optional: their results are ignored, and what they
// do not supply stays as it was, even from an earlier card.
S32 DORRIMToQuellmarInit(const char* pcPath, char* pcNameOut)
{
    if (pcNameOut != nullptr)
        pcNameOut[0] = '\0';
    // Kept indexes are known by level number alone, so those of the previous card would otherwise
    // be taken for this card's.
    ForgetSubFileIndexes();
    InitCalled = 1;
    ByteSwapNeeded = 0;
    InitReadBuffer(1);
    // A null path counts as an empty one; the test below keeps the null pointer out of memcpy.
    size_t n = pcPath != nullptr ? strnlen(pcPath, sizeof DORRIMPath - 1) : 0;
    if (n > 0)
        memcpy(DORRIMPath, pcPath, n);
    DORRIMPath[n] = '\0';

    if (!readSetup(DORRIMPath, pcNameOut))
        return 0;
    if (!readGrids(DORRIMPath))
        return 0;
    prepareImageTileBuffer();
    LoadQuellmarParms(DORRIMPath);
    LoadQuellmarSymList(DORRIMPath);
    return UTMZone;
}

// ---- Parameter file ----

namespace {

// Takes the first place the key occurs anywhere in the text, not just at a line start. A new key
// must therefore not end in the text of another: a key "XSDF=" standing earlier in the file would
// be read as "SDF=".
void integerKey(const char* text, const char* key, S32* out)
{
    const char* at = strstr(text, key);
    if (at == nullptr)
        return;
    errno = 0;
    // A key with no number after it gives 0, unlike colourKey, which leaves its value alone. Where
    // long has 64 bits, 99999999999 is held to 2147483647 below; where it has 32, strtol has
    // already held it.
    long v = strtol(at + strlen(key), nullptr, 10);
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    *out = (S32)v;
}

// Writes the colour only once all three numbers are read, so a bad entry never leaves a
// half-changed one.
void colourKey(const char* text, const char* key, U32* out, bool palette)
{
    const char* at = strstr(text, key);
    if (at == nullptr)
        return;
    // The numbers are taken from a bounded copy of what follows the key.
    char value[64];
    size_t n = strnlen(at + strlen(key), sizeof value - 1);
    memcpy(value, at + strlen(key), n);
    value[n] = '\0';
    long long c[3];
    char* p = value;
    for (int i = 0; i < 3; ++i) {
        char* end;
        errno = 0;
        // Base 0 accepts decimal, 0x hexadecimal and, after a leading 0, octal, so 010 means 8.
        // White space has to part the numbers: "236,0,5" fails at the first comma and the colour
        // stays unchanged.
        c[i] = strtoll(p, &end, 0);
        if (end == p || errno == ERANGE) {
            log_me("lake chart: colour %s needs three numbers; unchanged", key);
            return;
        }
        p = end;
    }
    // Only the low byte of each number counts: 300 becomes 44 and -1 becomes 255.
    U32 r = (U32)c[0] & 0xFF, g = (U32)c[1] & 0xFF, b = (U32)c[2] & 0xFF;
    *out = palette ? paletteColour(r, g, b) : textColour(r, g, b);
}

} // namespace

// Returns 1 when the file was read, whether or not it held any known key. Keys it lacks keep their
// present values.
S32 LoadQuellmarParms(const char* pcPath)
{
    char name[160];
    joinPath(name, sizeof name, pcPath, "QuellmarParm.txt", "");
    FILE* f = db_fopen(name, "rb");
    if (f == nullptr)
        return 0;
    long length = fileLength(f);
    // A failed length of -1 is refused along with huge files. The extra byte is for the terminator
    // the key searches need.
    char* text = length >= 0 && length < 0x7FFFFFF0 ? (char*)cl_malloc((U32)length + 1) : nullptr;
    if (text == nullptr) {
        log_me("lake chart: no room to read %s (%ld bytes); parameters unchanged", name, length);
        db_fclose(f);
        return 0;
    }
    int got = length > 0 ? db_fread(text, 1, (int)length, f) : 0;
    // After a short read, the part that arrived is still searched for keys.
    text[got > 0 ? got : 0] = '\0';
    db_fclose(f);

    integerKey(text, "DBUG=", &AllowDbug);
    integerKey(text, "READBUF=", &READ_BUFFER_SIZE);
    integerKey(text, "IMAGEBUF=", &MAXBUFFEREDIMAGETILES);
    integerKey(text, "SDF=", &SameDepthFilterBase);
    integerKey(text, "DDF=", &DiffDepthFilterBase);
    integerKey(text, "CHARTTS=", &ChartTextSize);
    integerKey(text, "CITYTS=", &CityTextSize);
    integerKey(text, "LAKETS=", &LakeTextSize);
    colourKey(text, "CHARTTC=", &ChartTextColor, false);
    colourKey(text, "CITYTC=", &CityTextColor, false);
    colourKey(text, "LAKETC=", &LakeTextColor, false);
    colourKey(text, "HDC=", &HazardDepthColor, true);
    colourKey(text, "DOC=", &DepthOffsetColor, true);
    colourKey(text, "SRC=", &StandardResColor, true);
    colourKey(text, "SVC=", &SelvicColor, true);
    integerKey(text, "MXCOS=", &MAX_CHARTOBJECT_SCALE);
    integerKey(text, "MXCTS=", &MAX_CHARTTEXT_SCALE);
    integerKey(text, "MNLTS=", &MIN_LAKENAME_TEXT_SCALE);
    integerKey(text, "MNCTYTS=", &MIN_CITY_TEXT_SCALE);
    integerKey(text, "MXCTLS=", &MAX_CONTOURLINE_SCALE);
    integerKey(text, "MXCTTS=", &MAX_CONTOURTEXT_SCALE);
    if (READ_BUFFER_SIZE < 0)
        READ_BUFFER_SIZE = 0; // a negative size turns the cache off
    if (MAXBUFFEREDIMAGETILES < 0)
        MAXBUFFEREDIMAGETILES = 0;
    cl_free(text);
    return 1;
}

// ---- Depth-code table ----

S32 LoadQuellmarSymList(const char* pcPath)
{
    char name[160];
    bool wide = true;
    joinPath(name, sizeof name, pcPath, MapPrefix, "symls2.bin");
    FILE* f = db_fopen2(name);
    if (f == nullptr) {
        wide = false;
        joinPath(name, sizeof name, pcPath, MapPrefix, "symlst.bin");
        f = db_fopen2(name);
    }
    if (f == nullptr)
        return 0;
    U8 head[4];
    if (db_fread(head, 1, 4, f) != 4) {
        log_me("lake chart: %s has no code range; depth codes unchanged", name);
        db_fclose(f);
        return 0;
    }
    S16 lo = le16(head), hi = le16(head + 2);
    // Both ends belong to the range, so codes 3 to 10 make 8 entries. The sum is done in int, so
    // even the widest 16-bit range does not overflow before the limit is checked.
    int count = hi - lo + 1;
    int limit = wide ? CL_SYMDEP_ENTRIES : CL_SYMDEPTH_ENTRIES;
    if (count < 1 || count > limit) {
        log_me("lake chart: %s declares codes %d to %d (at most %d); depth codes unchanged", name, lo, hi, limit);
        db_fclose(f);
        return 0;
    }
    static U8 staging[CL_SYMDEP_ENTRIES * 4];
    int bytes = count * (wide ? 4 : 2);
    U8* into = wide ? staging : &SymDepth[0][0];
    if (db_fread(into, 1, bytes, f) != bytes) {
        log_me("lake chart: %s holds fewer than its %d codes; depth codes unchanged", name, count);
        db_fclose(f);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (wide) {
            SymDep[i].first = le16(staging + 4 * i);
            SymDep[i].second = le16(staging + 4 * i + 2);
        } else {
            SymDep[i].first = (S16)SymDepth[i][0];
            SymDep[i].second = (S16)SymDepth[i][1];
        }
    }
    minsym = lo;
    maxsym = hi;
    db_fclose(f);
    return 1;
}

// ---- Grids ----

namespace {

// Converting a double outside the integer range is undefined in C++, so the ends are tested first.
// NaN needs its own test, as it would pass both comparisons and reach the cast.
S32 saturated(double v)
{
    if (std::isnan(v))
        return 0;
    return v >= (double)INT32_MAX ? INT32_MAX : v <= (double)INT32_MIN ? INT32_MIN : (S32)v;
}

} // namespace

// The filters grow with the scale: at 2.5 metres per pixel the default bases 300 and 48 give 750
// and 120.
void SetDepthFilters(double metersPerPixel)
{
    // The bases come from the card's parameter file and may be as large as
    // the integer range.
    SameDepthFilter = saturated(SameDepthFilterBase * metersPerPixel);
    DiffDepthFilter = saturated(DiffDepthFilterBase * metersPerPixel);
}

// A level that does not exist clears the grid values, after which GridCellID answers -1 and
// GetGridBounds 0. The filters follow the render's scale and not the grid's, so SetRenderImage
// should have run before.
void SetGridVals(int level)
{
    if (level < 0 || level >= NumGrids) {
        GridMinX = GridMinY = GridMaxX = GridMaxY = GridWidth = GridHeight = nGridCol = nGridRow = 0;
    } else {
        const GRIDDEF& g = GridDefs[level];
        GridMinX = g.minX;
        GridMinY = g.minY;
        GridMaxX = g.maxX;
        GridMaxY = g.maxY;
        GridWidth = g.width;
        GridHeight = g.height;
        nGridCol = g.nCol;
        nGridRow = g.nRow;
    }
    SetDepthFilters(MetersPerPixel);
}

// Returns the first grid no coarser than the scale asked for, which need not be the nearest. It
// relies on grids running from coarse to fine. With grids of 100, 50 and 20 metres, 60 gives index
// 1, 150 gives 0 and 10 gives 2. Without grids the result is -1.
int GetClosestScaleIndex(double metersPerPixel)
{
    if (NumGrids <= 0)
        return NumGrids - 1;
    if (metersPerPixel >= GridDefs[0].metersPerPixel)
        return 0;
    for (int i = 1; i < NumGrids; ++i)
        if (GridDefs[i].metersPerPixel <= metersPerPixel)
            return i;
    return NumGrids - 1;
}

// Picks the nearer of the two neighbouring grids, and the finer on a tie. With grids of 100, 50
// and 20, 80 gives 100, but 75 and 60 give 50. A scale coarser than the first grid is returned
// unchanged, while one finer than the last is raised to the last.
double AdjustToClosestScale(double metersPerPixel)
{
    if (NumGrids <= 0 || metersPerPixel >= GridDefs[0].metersPerPixel)
        return metersPerPixel;
    for (int i = 1; i < NumGrids; ++i) {
        double finer = GridDefs[i].metersPerPixel;
        if (finer <= metersPerPixel) {
            double coarser = GridDefs[i - 1].metersPerPixel;
            return metersPerPixel - finer <= coarser - metersPerPixel ? finer : coarser;
        }
    }
    return GridDefs[NumGrids - 1].metersPerPixel;
}

double ClAdjustToClosestScale(double metersPerPixel) { return AdjustToClosestScale(metersPerPixel); }

// Differs from GetClosestScaleIndex in that grid 0 is not chosen when there are others: with grids
// of 100, 50 and 20 metres, a scale of 150 gives 1 here and 0 there.
int RenderLevelForScale(double metersPerPixel)
{
    if (NumGrids < 2)
        return 0;
    for (int i = 1; i < NumGrids; ++i)
        if (GridDefs[i].metersPerPixel <= metersPerPixel)
            return i;
    return NumGrids - 1;
}

namespace {

// The sub-file indexes read since the card was opened, by level: renders,
// walks and look-ups go back and forth between a few levels and read each
// index once.
struct KnownSubFileIndex {
    S32 level;
    S32 count;
    S32 bounds[CL_MAX_SUBFILES][4];
};
constexpr int KNOWN_SUBFILE_INDEXES = 4;
KnownSubFileIndex s_knownIndexes[KNOWN_SUBFILE_INDEXES];
int s_nKnownIndexes;
int s_nextKnownIndex;

void loadSubFileIndex(int level)
{
    // Recorded before the load is tried, so a level without an index file is not searched for
    // again on each call. Such a level is not kept below, though, and is tried afresh after a
    // change of level.
    CurSubFileLev = level;
    nSubFiles = 0;
    for (int i = 0; i < s_nKnownIndexes; ++i)
        if (s_knownIndexes[i].level == level) {
            nSubFiles = s_knownIndexes[i].count;
            memcpy(SubFileBounds, s_knownIndexes[i].bounds, sizeof SubFileBounds);
            return;
        }
    char name[192];
    if (level == CL_TEXT_LAYER_LEVEL) {
        joinPath(name, sizeof name, DORRIMPath, MapPrefix, "ctextX.bin");
    } else if (level >= 0 && level < NumGrids) {
        snprintf(name, sizeof name, "%s%s%iX.bin", DORRIMPath, MapPrefix, (int)GridDefs[level].id);
    } else {
        return;
    }
    FILE* f = db_fopen2(name);
    if (f == nullptr)
        return;
    U8 b[CL_SUBFILE_INDEX_BYTES];
    int got = db_fread(b, 33, (int)sizeof b, f);
    db_fclose(f);
    if (got <= 0)
        return;
    // A record is four 32-bit numbers, and a last one that is cut short is dropped by the
    // division.
    nSubFiles = got / 16;
    for (int i = 0; i < nSubFiles; ++i)
        for (int k = 0; k < 4; ++k)
            SubFileBounds[i][k] = le32(b + 16 * i + 4 * k);
    // Slots are refilled in turn, so the index read longest ago gives way, however recently it was
    // used.
    KnownSubFileIndex& known = s_knownIndexes[s_nextKnownIndex];
    s_nextKnownIndex = (s_nextKnownIndex + 1) % KNOWN_SUBFILE_INDEXES;
    s_nKnownIndexes = std::min(s_nKnownIndexes + 1, KNOWN_SUBFILE_INDEXES);
    known.level = level;
    known.count = nSubFiles;
    memcpy(known.bounds, SubFileBounds, sizeof known.bounds);
}

} // namespace

void ForgetSubFileIndexes(void)
{
    CurSubFileLev = -1;
    s_nKnownIndexes = 0;
    s_nextKnownIndex = 0;
}

// Returns 1 when the sub-file named by the letter overlaps the bounds; shared edges count. A
// letter outside the index is replaced by MaxSubFileID in the caller's variable, with 0 returned.
// When the level has no index at all, the result is 0 and the letter is left alone.
int ImageBoundsInFileBounds(int level, U8* pLetter, const S32 bounds[4])
{
    if (level != CurSubFileLev)
        loadSubFileIndex(level);
    if (nSubFiles == 0)
        return 0;
    int pos = (int)*pLetter - 'A';
    if (pos < 0 || pos >= nSubFiles) {
        *pLetter = MaxSubFileID;
        return 0;
    }
    const S32* s = SubFileBounds[pos];
    return s[2] >= bounds[0] && s[0] <= bounds[2] && s[3] >= bounds[1] && s[1] <= bounds[3] ? 1 : 0;
}

// Cells are numbered along each row from the south-west corner. With the grid's corner at (0, 0),
// cells of 100 by 100 and 10 columns, (250, 130) is column 2, row 1, so cell 12. Points below the
// minimum are refused first, since integer division rounds towards zero and would put those just
// outside into column or row 0.
int GridCellID(S32 x, S32 y)
{
    if (GridWidth <= 0 || GridHeight <= 0 || x < GridMinX || y < GridMinY)
        return -1;
    S64 c = ((S64)x - GridMinX) / GridWidth;
    S64 r = ((S64)y - GridMinY) / GridHeight;
    if (c >= nGridCol || r >= nGridRow)
        return -1;
    return (int)(c + r * nGridCol);
}

// A y on the line between two rows counts to the lower row, where GridCellID counts it to the
// upper: with rows of 100 from 0, y = 100 gives row 0 here and row 1 there. The result is not
// checked against the number of rows.
int GridCellRow(S32 x, S32 y)
{
    (void)x;
    if (GridHeight == 0)
        return 0;
    return (int)(((S64)y - GridMinY - 1) / GridHeight);
}

// The reverse of GridCellID: cell 12 of 10 columns, with 100 by 100 cells from (0, 0), gives 200,
// 100, 300, 200. The cell number is not checked, so one outside the grid yields bounds outside it.
int GetGridBounds(int cellId, S32 bounds[4])
{
    if (nGridCol <= 0)
        return 0;
    S64 c = cellId % nGridCol, r = cellId / nGridCol;
    bounds[0] = (S32)(GridMinX + c * GridWidth);
    bounds[1] = (S32)(GridMinY + r * GridHeight);
    bounds[2] = (S32)((S64)bounds[0] + GridWidth);
    bounds[3] = (S32)((S64)bounds[1] + GridHeight);
    return 1;
}

// South-west corner of the cell, both returned and stored. Without a current grid it is (0, 0),
// which a caller cannot tell from a real corner there.
CL_POINT GetGridPoint(CL_POINT* pOut, int cellId)
{
    CL_POINT p{0, 0};
    S32 b[4];
    if (GetGridBounds(cellId, b)) {
        p.x = b[0];
        p.y = b[1];
    }
    if (pOut != nullptr)
        *pOut = p;
    return p;
}

// All four edges belong to the bounds, so a point on the edge shared by two cells is in both.
int PointInBound(S32 x, S32 y, const S32 bounds[4])
{
    return bounds[0] <= x && x <= bounds[2] && bounds[1] <= y && y <= bounds[3] ? 1 : 0;
}

// Mode 0 asks whether inner lies wholly within outer, mode 1 whether the two overlap or touch. Any
// other mode answers 1 without a test.
int BoundsInBound(const S32 inner[4], const S32 outer[4], int mode)
{
    if (mode == 0)
        return inner[0] >= outer[0] && inner[2] <= outer[2] && inner[1] >= outer[1] && inner[3] <= outer[3] ? 1 : 0;
    if (mode == 1)
        return inner[2] >= outer[0] && inner[0] <= outer[2] && inner[3] >= outer[1] && inner[1] <= outer[3] ? 1 : 0;
    return 1;
}

// Changes the caller's array and returns the same pointer. A negative margin shrinks the bounds.
S32* InflateMnMxL(S32 bounds[4], S32 margin)
{
    bounds[0] -= margin;
    bounds[1] -= margin;
    bounds[2] += margin;
    bounds[3] += margin;
    return bounds;
}

// ---- Render image and conversions ----

void SetRenderImage(int width, int height, double metersPerPixel, S32 worldX, S32 worldY)
{
    ImageWidth = width;
    ImageHeight = height;
    MetersPerPixel = metersPerPixel;
    MetersPerPixel_100000 = (S32)(metersPerPixel * 100000);
    QuellmarImageCenter = CL_POINT{width / 2, height / 2};
    QuellmarImageCenterWorld = CL_POINT{worldX, worldY};
    // Hundredths of a world unit, which fit 32 bits only for coordinates up to about 21.4 million
    // either way.
    QuellmarImageCenterWorld_100 = CL_POINT{worldX * 100, worldY * 100};
    // The half sizes are cut to whole units, and the extra unit on each side makes up for it. An
    // image 640 wide at 2.5 metres per pixel around x = 1000 reaches 800 each way, giving bounds
    // of 199 and 1801.
    S32 hx = (S32)(width / 2 * metersPerPixel), hy = (S32)(height / 2 * metersPerPixel);
    QuellmarImageBounds[0] = worldX - hx - 1;
    QuellmarImageBounds[1] = worldY - hy - 1;
    QuellmarImageBounds[2] = worldX + hx + 1;
    QuellmarImageBounds[3] = worldY + hy + 1;
}

namespace {
// Image offsets far off the image are held to a range every sum of them
// with an image coordinate still fits.
int pixelOffset(double d)
{
    // The negated test sends NaN here too, so a division of zero by a zero scale still gives a
    // defined number.
    if (!(d > -1e8))
        return -100000000;
    return d < 1e8 ? (int)d : 100000000;
}
} // namespace

// Image y grows downwards while world y grows northwards, hence the opposite signs. With pixel
// (320, 240) at world (1000, 1000) and 2.5 metres per pixel, world (1100, 1100) falls on pixel
// (360, 200).
CL_POINT WorldPointToImagePoint(S32 x, S32 y)
{
    double m = MetersPerPixel;
    return CL_POINT{QuellmarImageCenter.x - pixelOffset((QuellmarImageCenterWorld.x - (double)x) / m),
                    QuellmarImageCenter.y + pixelOffset((QuellmarImageCenterWorld.y - (double)y) / m)};
}

CL_POINT WorldPointToScreenPoint(S32 x, S32 y) { return WorldPointToImagePoint(x, y); }

// The reverse of WorldPointToScreenPoint, left unrounded: pixel (360, 200) of that example gives
// (1100, 1100) again.
DPOINT ScreenPointToWorldPoint(int px, int py)
{
    double m = MetersPerPixel;
    return DPOINT{QuellmarImageCenterWorld.x - (QuellmarImageCenter.x - px) * m,
                  QuellmarImageCenterWorld.y + (QuellmarImageCenter.y - py) * m};
}

// Here a and b are ten-thousandths of the tile's width and height, with b counted down from the
// north edge. The sums are in hundredths of a world unit, so 100 metres at 2.5 metres per pixel is
// 10000 * 1000 / 250000 = 40 pixels.
CL_POINT TilePointToImagePoint(const CL_TILE_GEOMETRY* t, int a, int b)
{
    S64 M = MetersPerPixel_100000 != 0 ? MetersPerPixel_100000 : 1;
    S64 px = ((S64)t->w * 100 + ((S64)t->e - t->w) * a / 100 - (S64)QuellmarImageCenterWorld_100.x) * 1000 / M +
             QuellmarImageCenter.x;
    S64 py = ((S64)QuellmarImageCenterWorld_100.y + (S64)b * ((S64)t->n - t->s) / 100 - (S64)t->n * 100) * 1000 / M +
             QuellmarImageCenter.y;
    return CL_POINT{(int)px, (int)py};
}

// Same a and b as TilePointToImagePoint, but their last digit is dropped: a = 2509 counts as 250
// thousandths of the width. Since b runs from the north, it is turned round before being added to
// the south edge.
CL_POINT TilePointToWorldPoint(const CL_TILE_GEOMETRY* t, int a, int b)
{
    return CL_POINT{(int)(t->w + ((S64)t->e - t->w) * (a / 10) / 1000),
                    (int)(t->s + (S64)((10000 - b) / 10) * ((S64)t->n - t->s) / 1000)};
}

// Takes tile pixels, not ten-thousandths, with py counted up from the south edge as the tile's
// rows are stored. A tile size of 0 is taken as 1 to avoid dividing by zero.
CL_POINT TilePointToImagePoint2(const CL_TILE_GEOMETRY* t, int px, int py)
{
    double m = MetersPerPixel;
    double W = t->W != 0 ? t->W : 1, H = t->H != 0 ? t->H : 1;
    double x = ((double)t->w - QuellmarImageCenterWorld.x + px * ((double)t->e - t->w) / W) / m + QuellmarImageCenter.x;
    double y = ((double)QuellmarImageCenterWorld.y - t->s - py * ((double)t->n - t->s) / H) / m + QuellmarImageCenter.y;
    return CL_POINT{(int)lround(x), (int)lround(y)};
}

DPOINT TilePointToWorldPoint2(const CL_TILE_GEOMETRY* t, int px, int py)
{
    double W = t->W != 0 ? t->W : 1, H = t->H != 0 ? t->H : 1;
    return DPOINT{px * ((double)t->e - t->w) / W + t->w, py * ((double)t->n - t->s) / H + t->s};
}

// World position in 64ths of a unit, which keeps the part of a pixel step that whole units would
// lose.
CL_POINT TilePointToWorldPoint64(const CL_TILE_GEOMETRY* t, int px, int py)
{
    double W = t->W != 0 ? t->W : 1, H = t->H != 0 ? t->H : 1;
    double w64 = 64.0 * t->w, e64 = 64.0 * t->e, s64 = 64.0 * t->s, n64 = 64.0 * t->n;
    return CL_POINT{(int)lround(px * (e64 - w64) / W + w64), (int)lround(py * (n64 - s64) / H + s64)};
}

// The reverse of TilePointToWorldPoint64, cut towards zero: in a tile 1024 units and 256 pixels
// wide, 640 (10 units) from the west edge is 2.5 pixels and gives 2. A point less than a pixel
// outside the west or south edge also gives 0, so the result alone does not prove the point is in
// the tile.
CL_POINT WorldPoint64ToTilePoint(const CL_TILE_GEOMETRY* t, S32 x64, S32 y64)
{
    S64 dx = 64 * ((S64)t->e - t->w), dy = 64 * ((S64)t->n - t->s);
    if (dx == 0 || dy == 0)
        return CL_POINT{0, 0};
    return CL_POINT{(int)(((S64)x64 - 64 * (S64)t->w) * t->W / dx), (int)(((S64)y64 - 64 * (S64)t->s) * t->H / dy)};
}

CL_POINT WorldPointToTilePoint(const CL_TILE_GEOMETRY* t, double x, double y)
{
    double dx = (double)t->e - t->w, dy = (double)t->n - t->s;
    if (dx == 0 || dy == 0)
        return CL_POINT{0, 0};
    return CL_POINT{(int)((x - t->w) * t->W / dx), (int)((y - t->s) * t->H / dy)};
}

// Tests against the render's world bounds, which reach slightly past the image, so a point just
// off its edge can still count as on screen.
int TilePointOnScreen(const CL_TILE_GEOMETRY* t, int px, int py)
{
    DPOINT p = TilePointToWorldPoint2(t, px, py);
    return p.x >= QuellmarImageBounds[0] && p.x <= QuellmarImageBounds[2] && p.y >= QuellmarImageBounds[1] &&
                   p.y <= QuellmarImageBounds[3]
               ? 1
               : 0;
}

void DorrimTestReset(void)
{
    DORRIMPath[0] = '\0';
    UTMZone = 0;
    s_lUTMZoneHemisphere = 1;
    MaxDepthLayer = 7;
    MaxSubFileID = 'D';
    NumGrids = 0;
    memset(GridDefs, 0, sizeof GridDefs);
    memset(GridDefsValid, 0, sizeof GridDefsValid);
    isFTCChip = 0;
    isMetricEncoded = 0;
    ImageLibraryIndex[0] = '\0';
    InitCalled = 0;
    defaultParameters();
    minsym = maxsym = 0;
    memset(SymDep, 0, sizeof SymDep);
    memset(SymDepth, 0, sizeof SymDepth);
    pImageTileBuffer = nullptr;
    ImageTileBufferSlots = 0;
    InitialImageTileSize = 0;
    GridMinX = GridMinY = GridMaxX = GridMaxY = GridWidth = GridHeight = nGridCol = nGridRow = 0;
    SameDepthFilter = DiffDepthFilter = 0;
    memset(SubFileBounds, 0, sizeof SubFileBounds);
    nSubFiles = 0;
    // Clearing nSubFiles is not enough: the indexes kept by level would still be served to the
    // next test.
    ForgetSubFileIndexes();
    SetRenderImage(0, 0, 0, 0, 0);
}
