// Cell-indexed label files, their walk, texts, names and enumeration.
#include "lake_chart/label_files.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/fs.h"

#include "kernel/lm_log.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// Number of entries of s_textInImage in use; it goes back to 0 when a depth-label file is opened
// or closed.
int nTextInImage;
int WantExtendedText;
// Both limits bear on DORRIMEnumNextName: names below MinPopulation end their cell, and
// MaxNamesPerTile counts the names returned from one cell, not from the whole walk.
S32 MinPopulation, MaxNamesPerTile = 1000000;

namespace {

struct TextInImage {
    S32 x, y, value;
};
// Null when no file is open or its allocation failed; FilterNearbyText then compares with nothing
// and remembers nothing.
TextInImage* s_textInImage; // CL_TEXT_IN_IMAGE entries while a depth-label file is open
FILE* s_ctext;              // the open depth-label file
FILE* s_textFid;            // text.bin, open between lookups

// Joined byte by byte, low byte first, so records need no alignment: 34 12 gives 0x1234, FF FF
// gives -1.
S16 s16(const U8* p) { return (S16)(U16)(p[0] | p[1] << 8); }
// The bytes are widened to U32 first, because shifting a high byte as int could reach the sign
// bit.
S32 s32(const U8* p) { return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24); }

// A short read counts as failure, so a caller that gets true has all n bytes.
bool readAt(FILE* f, long offset, void* buffer, size_t n)
{
    return fseek(f, offset, SEEK_SET) == 0 && fread(buffer, 1, n, f) == n;
}

// The file position is left at the end; readers here seek before they read.
long fileLength(FILE* f)
{
    if (fseek(f, 0, SEEK_END) != 0)
        return -1;
    return ftell(f);
}

// Cuts the name to fit and terminates it; room must be at least 1, or room - 1 would wrap.
void copyName(char* dst, size_t room, const char* src)
{
    const size_t n = strnlen(src, room - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The first cell of the box at or after id k, as the walk's next cell;
// false when none is left.
bool walkTo(CELL_WALK* w, S64 k)
{
    if (w->g.nCol <= 0)
        return false;
    // Ids run row by row. With 10 columns and a box of columns 2 to 4 from row 1 on, id 17 is row
    // 1, column 7; that is right of the box, so the walk goes on at row 2, column 2.
    int row = (int)(k / w->g.nCol), col = (int)(k % w->g.nCol);
    if (row < w->r0) {
        row = w->r0;
        col = w->c0;
    } else if (col < w->c0) {
        col = w->c0;
    } else if (col > w->c1) {
        ++row;
        col = w->c0;
    }
    // Below the last row nothing is left, and the walk's own position is not touched.
    if (row > w->r1)
        return false;
    w->row = row;
    w->col = col;
    return true;
}

// After the last cell this leaves row at r1 + 1, which ends the loop in CellWalkNext.
void stepCell(CELL_WALK* w)
{
    if (++w->col > w->c1) {
        w->col = w->c0;
        ++w->row;
    }
}

// Finds the block of cell `id`: 1 found (file at its records, *pLength set),
// 0 not there (*pNext the next cell with data, or -1), -1 damaged.
// n bytes at offset of the walk's file, through the walk's cache.
bool readWalk(CELL_WALK* w, long offset, void* buffer, size_t n)
{
    // A request larger than the cache goes straight to the file and leaves the cache as it is.
    if (n > sizeof w->cache)
        return readAt(w->file, offset, buffer, n);
    // Only a range that lies wholly in the cache is a hit; one that runs over its end is read
    // afresh from its own offset.
    if (w->cacheLength <= 0 || offset < w->cacheAt || offset + (long)n > w->cacheAt + w->cacheLength) {
        // Emptied before the seek, so a failure cannot leave old bytes passing for those of the
        // new offset.
        w->cacheLength = 0;
        if (fseek(w->file, offset, SEEK_SET) != 0)
            return false;
        w->cacheAt = offset;
        // Near the end of the file this reads less than a full cache, which is a failure only when
        // fewer than n bytes came.
        w->cacheLength = (int)fread(w->cache, 1, sizeof w->cache, w->file);
        if ((size_t)w->cacheLength < n)
            return false;
    }
    memcpy(buffer, w->cache + (offset - w->cacheAt), n);
    return true;
}

// Goes down the index from the offset in header[3], one block a level, then along the run of cell
// blocks the last level points to. On 1, *pAt is the offset of the block's bytes behind its 8-byte
// head. With 0 levels, header[3] is the run itself.
int findBlock(CELL_WALK* w, S32 id, S32* pLength, S64* pNext, long* pAt)
{
    *pNext = -1;
    const S32 n = w->header[1], levels = w->header[2];
    // Checked before any read, because n sizes the read into the fixed entries buffer below. The
    // cap on levels also bounds the descent if index blocks point back at each other.
    if (n < 1 || n > CL_MAX_INDEX_ENTRIES || levels < 0 || levels > 16) {
        log_me("lake chart: %s: index blocks of %d entries in %d levels, walk ended", w->name, (int)n, (int)levels);
        return -1;
    }
    long offset = w->header[3];
    for (S32 level = 0; level < levels; ++level) {
        U8 entries[(CL_MAX_INDEX_ENTRIES + 1) * 8];
        // A block takes n + 1 entries of 8 bytes in the file, though the search below looks at the
        // first n.
        if (offset < 0 || offset + (long)(n + 1) * 8 > w->dataEnd || !readWalk(w, offset, entries, (size_t)(n + 1) * 8)) {
            log_me("lake chart: %s: index block at %ld passes the file's end, walk ended", w->name, offset);
            return -1;
        }
        // Keys rise, so if the first is already past id, the cell has no data and this key is the
        // next that may have some.
        if (s32(entries) > id) {
            *pNext = s32(entries);
            return 0;
        }
        // The last key not above id wins. With keys 0, 40, 80 and id 57 the offset of 40 is taken
        // and *pNext becomes 80. A lower level may put a nearer key there; if it finds none, 80
        // stands and the walk can still jump.
        long taken = -1;
        for (S32 i = 0; i < n; ++i) {
            const S32 key = s32(entries + i * 8), off = s32(entries + i * 8 + 4);
            // A negative offset marks the end of the entries in use.
            if (off < 0)
                break;
            if (key > id) {
                *pNext = key;
                break;
            }
            taken = off;
        }
        if (taken < 0)
            return 0;
        offset = taken;
    }
    // The run of blocks.
    for (;;) {
        U8 head[8];
        if (offset < 0 || offset + 8 > w->dataEnd || !readWalk(w, offset, head, 8))
            return 0;
        const S32 cell = s32(head), length = s32(head + 4);
        // A negative length ends the run; *pNext keeps what the index gave.
        if (length < 0)
            return 0;
        // The length is held against the bytes left rather than added to the offset, so a huge
        // length cannot overflow the test. A block ending exactly at dataEnd passes.
        if (length > w->dataEnd - offset - 8) {
            log_me("lake chart: %s: a block of %d bytes at %ld passes the file's end, walk ended", w->name,
                   (int)length, offset);
            return -1;
        }
        if (cell == id) {
            *pLength = length;
            *pAt = offset + 8;
            return 1;
        }
        // Blocks lie in rising cell order, so the first one past id shows that id is absent and is
        // itself the next with data.
        if (cell > id) {
            *pNext = cell;
            return 0;
        }
        // The length is not negative here, so each turn moves at least 8 bytes on and the loop
        // must end.
        offset += 8 + length;
    }
}

} // namespace

// x and y are not metres but fractions of the cell, which CellFraction turns into coordinates.
// Byte 3 is passed over.
void DecodeTextRec(TextRec* d, const U8* s)
{
    d->start = s16(s);
    d->character = s[2];
    d->x = s16(s + 4);
    d->y = s16(s + 6);
    d->size = s16(s + 8);
    d->angle = s16(s + 10);
}

void DecodePointRec(PointRec* d, const U8* s)
{
    d->objectId = s32(s);
    d->value = s16(s + 4);
    d->extended = s16(s + 6);
    d->x = s16(s + 8);
    d->y = s16(s + 10);
    // The stored text may fill all 64 bytes with no terminator, hence the extra byte set behind
    // it.
    memcpy(d->text, s + 12, 64);
    d->text[64] = '\0';
    // The order of the tests decides the type: 3 is the default, a text or an extended mark of 1
    // makes it 4, and a negative value overrides both. A value of -5 becomes type 13 with value 5.
    d->type = 3;
    if (d->text[0] != '\0' || d->extended == 1)
        d->type = 4;
    if (d->value < 0) {
        d->type = 13;
        d->value = (S16)-d->value;
    }
}

void DecodeNameRec(NameRec* d, const U8* s)
{
    d->population = s32(s);
    d->type = s16(s + 4);
    d->length = s16(s + 6);
    d->x = s16(s + 8);
    d->y = s16(s + 10);
    d->code[0] = (char)s[12];
    d->code[1] = (char)s[13];
    d->code[2] = '\0';
    // As with point texts, the terminator is set here because the file's bytes need not hold one.
    memcpy(d->name, s + 16, CL_NAME_CHARS - 1);
    d->name[CL_NAME_CHARS - 1] = '\0';
}

// A fraction of 10000 is the full cell side, and its last digit is dropped. From 400000 to 401024
// a fraction of 5000 gives 500 * 1024 / 1000 = 512, so 400512; 5009 gives the same. The product is
// formed in 64 bits so that it cannot overflow.
S32 CellFraction(S32 low, S32 high, int fraction)
{
    return (S32)(low + (S64)(high - low) * (fraction / 10) / 1000);
}

// Reads the 20-byte head that stands just before the trailer and works out which cells the box
// touches. 0 means the head is unusable; 1 may still be an empty walk. The file stays the caller's
// to close in both cases.
int CellWalkBegin(CELL_WALK* w, FILE* f, const char* name, long trailer, const S32 box[4])
{
    memset(w, 0, sizeof *w);
    w->file = f;
    // The walk counts as finished until everything has been checked, so an early return leaves one
    // that yields nothing.
    w->done = 1;
    copyName(w->name, sizeof w->name, name != nullptr ? name : "");
    const long length = f != nullptr ? fileLength(f) : -1;
    if (trailer < 0)
        trailer = 0;
    U8 head[20];
    if (length < 20 + trailer || !readAt(f, length - trailer - 20, head, 20))
        return 0;
    for (int i = 0; i < 5; ++i)
        w->header[i] = s32(head + 4 * i);
    // Index and blocks must end where the head begins: a file of 1000 bytes without trailer has
    // its head at 980, and reads stop there.
    w->dataEnd = length - trailer - 20;
    w->grid = -1;
    // The head names its grid by id, which is looked up to get its index in GridDefs.
    for (int i = 0; i < NumGrids && i < CL_MAX_GRIDS; ++i)
        if (GridDefs[i].id == w->header[0]) {
            w->grid = i;
            break;
        }
    // Width and height are divisors below, so zero must be refused here.
    if (w->grid < 0 || GridDefs[w->grid].width <= 0 || GridDefs[w->grid].height <= 0)
        return 0;
    SetGridVals(w->grid);
    // The walk keeps its own copy of the grid, so its cell arithmetic does not depend on the
    // global table afterwards.
    w->g = GridDefs[w->grid];
    memcpy(w->box, box, sizeof w->box);
    const GRIDDEF& g = w->g;
    const S64 c0 = std::max<S64>(0, ((S64)box[0] - g.minX) / g.width);
    const S64 r0 = std::max<S64>(0, ((S64)box[1] - g.minY) / g.height);
    // Division rounds toward zero, so a box ending just left of the grid needs its own case: with
    // minX 0 and width 1024, -5 / 1024 is 0 and would take in column 0. The -1 makes the range
    // empty instead.
    const S64 c1 = std::min<S64>(g.nCol - 1, box[2] < g.minX ? -1 : ((S64)box[2] - g.minX) / g.width);
    const S64 r1 = std::min<S64>(g.nRow - 1, box[3] < g.minY ? -1 : ((S64)box[3] - g.minY) / g.height);
    if (c0 > c1 || r0 > r1)
        return 1; // nothing of the grid in the box: an empty walk
    w->c0 = (int)c0, w->c1 = (int)c1, w->r0 = (int)r0, w->r1 = (int)r1;
    w->col = w->c0;
    w->row = w->r0;
    w->done = 0;
    return 1;
}

// Returns the next cell's block, which the caller frees with cl_free, or null at the end or on
// damage; both set done, so further calls give null too. *pLength and bounds are set only with a
// block.
U8* CellWalkNext(CELL_WALK* w, S32* pLength, S32 bounds[4])
{
    while (w->done == 0 && w->row <= w->r1) {
        const S32 id = (S32)((S64)w->row * w->g.nCol + w->col);
        S32 length = 0;
        S64 next = -1;
        long at = -1;
        const int found = findBlock(w, id, &length, &next, &at);
        if (found < 0) {
            w->done = 1;
            return nullptr;
        }
        if (found == 0) {
            // A known next cell lets the walk skip the empty ones between. It is used only when it
            // lies ahead of id; otherwise the walk moves by one cell, so it advances either way.
            if (next > id) {
                if (!walkTo(w, next))
                    w->done = 1;
            } else {
                stepCell(w);
            }
            continue;
        }
        // The extra byte keeps the request above zero for an empty block, which is returned like
        // any other.
        U8* block = static_cast<U8*>(cl_malloc((U32)length + 1));
        if (block == nullptr || (length > 0 && !readWalk(w, at, block, (size_t)length))) {
            if (block != nullptr)
                cl_free(block);
            log_me("lake chart: %s: block of cell %d at %ld cannot be read, walk ended", w->name, (int)id, at);
            w->done = 1;
            return nullptr;
        }
        // The bounds come from col and row, so they are worked out before stepCell moves on.
        bounds[0] = (S32)(w->g.minX + (S64)w->col * w->g.width);
        bounds[1] = (S32)(w->g.minY + (S64)w->row * w->g.height);
        bounds[2] = bounds[0] + w->g.width;
        bounds[3] = bounds[1] + w->g.height;
        *pLength = length;
        stepCell(w);
        return block;
    }
    w->done = 1;
    return nullptr;
}

// ---- Depth labels ----

int GetDORRIMCTextInit(int width, int height, S32 centreX, S32 centreY, double metersPerPixel, CELL_WALK* walk,
                       char letter)
{
    // Closes the file and frees the list of an earlier call, which would be lost when the statics
    // are set again.
    GetDORRIMCTextTerminate(walk);
    // The view is set before the walk begins, since QuellmarImageBounds is the box the walk is cut
    // to.
    SetRenderImage(width, height, metersPerPixel, centreX, centreY);
    nGridCol = 0;
    char name[192];
    snprintf(name, sizeof name, "%s%sctext%c.bin", DORRIMPath, MapPrefix, letter);
    FILE* f = db_fopen(name, "rb");
    if (f == nullptr)
        return 0;
    if (!CellWalkBegin(walk, f, name, CardTrailerLength(f), QuellmarImageBounds)) {
        log_me("lake chart: %s: no usable head, its labels are left out", name);
        db_fclose(f);
        memset(walk, 0, sizeof *walk);
        return 0;
    }
    s_ctext = f;
    nTextInImage = 0;
    SetDepthFilters(metersPerPixel);
    // A failed allocation is not an error: the labels are still read, but close ones are no longer
    // thinned out.
    s_textInImage = static_cast<TextInImage*>(cl_malloc(sizeof(TextInImage) * CL_TEXT_IN_IMAGE));
    return 1;
}

CTextTile* GetDORRIMCTextTile(CELL_WALK* walk)
{
    S32 length = 0, bounds[4];
    U8* block = CellWalkNext(walk, &length, bounds);
    if (block == nullptr)
        return nullptr;
    // Bytes short of a whole record at the end of the block are dropped.
    const S32 count = length / CL_TEXTREC_BYTES;
    // Tile and records share one allocation, records behind the tile, so FreeCTextTile has a
    // single block to free.
    CTextTile* t = static_cast<CTextTile*>(cl_malloc(sizeof(CTextTile) + sizeof(TextRec) * (size_t)(count + 1)));
    if (t == nullptr) {
        cl_free(block);
        return nullptr;
    }
    // The walk has already stepped on, so the id is rebuilt from the bounds. With minX 400000,
    // minY 5000000, cells of 1024 and 2 columns, a cell at 401024, 5001024 gives 1 * 2 + 1 = 3.
    t->cellId = (S32)((S64)(bounds[1] - walk->g.minY) / walk->g.height * walk->g.nCol +
                      (bounds[0] - walk->g.minX) / walk->g.width);
    t->letter = 0;
    t->count = count;
    t->walkX = bounds[0];
    t->walkY = bounds[1];
    memcpy(t->bounds, bounds, sizeof t->bounds);
    t->records = reinterpret_cast<TextRec*>(t + 1);
    for (S32 i = 0; i < count; ++i)
        DecodeTextRec(&t->records[i], block + (size_t)i * CL_TEXTREC_BYTES);
    cl_free(block);
    return t;
}

void FreeCTextTile(CTextTile* tile)
{
    if (tile != nullptr)
        cl_free(tile);
}

// Each pointer is cleared once released, so a second call does nothing more; walk may be null.
void GetDORRIMCTextTerminate(CELL_WALK* walk)
{
    if (s_ctext != nullptr)
        db_fclose(s_ctext);
    s_ctext = nullptr;
    if (s_textInImage != nullptr)
        cl_free(s_textInImage);
    s_textInImage = nullptr;
    nTextInImage = 0;
    if (walk != nullptr)
        memset(walk, 0, sizeof *walk);
}

// Returns 1 to drop a text and 0 to draw it. Only texts that are kept enter the list, so a dropped
// one does not push out its neighbours, and the order of calls decides which of two close texts
// stays.
int FilterNearbyText(int value, S32 x, S32 y)
{
    if (!PointInBound(x, y, QuellmarImageBounds))
        return 1;
    for (int i = 0; s_textInImage != nullptr && i < nTextInImage; ++i) {
        const TextInImage& t = s_textInImage[i];
        // Distance is the sum of both offsets, not the straight line: 60 across and 50 up count as
        // 110. Equal values are held to SameDepthFilter, different ones to DiffDepthFilter.
        const S64 d = std::llabs((S64)y - t.y) + std::llabs((S64)x - t.x);
        if (d < (t.value == value ? SameDepthFilter : DiffDepthFilter))
            return 1;
    }
    // With the list full the text is still drawn, but later ones are not compared with it.
    if (s_textInImage == nullptr || nTextInImage >= CL_TEXT_IN_IMAGE)
        return 0;
    s_textInImage[nTextInImage++] = TextInImage{x, y, value};
    return 0;
}

// ---- Texts ----

int GetObjectText(const PointRec* point, char** pText)
{
    // A null point closes text.bin and leaves pText alone, so that may be null as well.
    if (point == nullptr) {
        if (s_textFid != nullptr)
            db_fclose(s_textFid);
        s_textFid = nullptr;
        return 0;
    }
    *pText = nullptr;
    // The record's own text goes first, and text.bin is not opened for it. The copy belongs to the
    // caller.
    if (point->text[0] != '\0') {
        const size_t n = strnlen(point->text, 64);
        char* t = static_cast<char*>(cl_malloc((U32)n + 1));
        if (t == nullptr)
            return 0;
        memcpy(t, point->text, n);
        t[n] = '\0';
        *pText = t;
        return (int)n;
    }
    if (point->extended == 0 || WantExtendedText == 0)
        return 0;
    char name[192];
    snprintf(name, sizeof name, "%s%stext.bin", DORRIMPath, MapPrefix);
    if (s_textFid == nullptr)
        s_textFid = db_fopen(name, "rb");
    if (s_textFid == nullptr)
        return 0;
    // text.bin's head holds no grid: the walk's index search, keyed by
    // object id, with the head read by hand.
    CELL_WALK w{};
    // The walk is local and zeroed, so its cache starts empty for each lookup even when the file
    // was already open.
    w.file = s_textFid;
    copyName(w.name, sizeof w.name, name);
    const long length = fileLength(s_textFid);
    U8 head[20];
    if (length < 20 || !readAt(s_textFid, length - 20, head, 20))
        return 0;
    for (int i = 0; i < 5; ++i)
        w.header[i] = s32(head + 4 * i);
    w.dataEnd = length - 20;
    S32 n = 0;
    S64 next = 0;
    long at = -1;
    // A miss leaves text.bin open for the next lookup; a hit closes it below. Calling with a null
    // point closes it in either case.
    if (findBlock(&w, point->objectId, &n, &next, &at) != 1)
        return 0;
    char* t = static_cast<char*>(cl_malloc((U32)n + 1));
    if (t == nullptr)
        return 0;
    // A failed read gives an empty text, not a null one, so the caller still has a block to free.
    if (n > 0 && !readWalk(&w, at, t, (size_t)n))
        n = 0;
    t[n] = '\0';
    db_fclose(s_textFid);
    s_textFid = nullptr;
    *pText = t;
    return n;
}

int DORRIMGetObjectNameFromID(int value, char* nameOut, int max)
{
    if (nameOut == nullptr || max < 1)
        return 0;
    char path[192];
    snprintf(path, sizeof path, "%s%sobjlst.txt", DORRIMPath, MapPrefix);
    FILE* f = db_fopen(path, "rb");
    if (f == nullptr)
        return 0;
    // Only the first 1024 bytes are searched; the spare byte holds a terminator.
    char data[1025];
    const size_t got = fread(data, 1, 1024, f);
    db_fclose(f);
    data[got] = '\0';
    char key[24];
    // The bar and the comma make the number match whole: "|12," fits neither 112 nor 123. In
    // "|12,Dock" and a line end, the name starts behind the 4 key characters and stops at the
    // carriage return.
    const int k = snprintf(key, sizeof key, "|%d,", value);
    const char* end = data + got;
    const char* at = nullptr;
    for (const char* p = data; p + k <= end; ++p)
        if (memcmp(p, key, (size_t)k) == 0) {
            at = p + k;
            break;
        }
    if (at == nullptr)
        return 0;
    const char* stop = at;
    while (stop < end && *stop != '\r')
        ++stop;
    // max counts the terminator, so at most max - 1 characters are copied; a longer name is cut.
    // When nothing is found nameOut is left as it was.
    const size_t n = std::min<size_t>((size_t)(stop - at), (size_t)max - 1);
    memcpy(nameOut, at, n);
    nameOut[n] = '\0';
    return 1;
}

// ---- Enumeration ----

struct EnumState {
    S32 x, y;
    FILE* file;
    S32 box[4];
    int grid;
    S32 kind;
    CELL_WALK walk;
    U8* block;
    // All three belong to the block at hand, and nextBlock sets them anew for each cell.
    S32 count, cursor, returned;
    S32 cell[4];
};

// Opens the file that fits kind and starts a walk over the square around x, y. On 0 *ppState is
// null and nothing stays open; on 1 DORRIMEndEnumObjects must release the state.
int DORRIMBeginEnumObjects(S32 x, S32 y, double radius, double scale, int kind, EnumState** ppState)
{
    *ppState = nullptr;
    EnumState* st = static_cast<EnumState*>(cl_malloc(sizeof(EnumState)));
    if (st == nullptr)
        return 0;
    memset(st, 0, sizeof *st);
    st->x = x;
    st->y = y;
    st->kind = kind;
    nGridCol = 0;
    char name[192];
    // The sign of kind does not affect the choice of file or the type test, but a negative kind
    // returns points without their texts.
    const int k = std::abs(kind);
    if (k == 11) {
        snprintf(name, sizeof name, "%s%scities.bin", DORRIMPath, MapPrefix);
    } else if (k == 12) {
        snprintf(name, sizeof name, "%s%slnames.bin", DORRIMPath, MapPrefix);
    } else if (k == 13) {
        // Takes the first grid no coarser than the scale, or the last one if there is none: for
        // grids of 16, 8 and 4 metres a pixel, scale 10 takes 8 and scale 2 takes 4. Scales above
        // 800 count as 800.
        const double h = std::min(scale, 800.0);
        int g = NumGrids - 1;
        for (int i = 0; i < NumGrids; ++i)
            if (GridDefs[i].metersPerPixel <= h) {
                g = i;
                break;
            }
        if (g < 0) {
            cl_free(st);
            return 0;
        }
        snprintf(name, sizeof name, "%s%s%iS.bin", DORRIMPath, MapPrefix, (int)GridDefs[g].id);
    } else {
        snprintf(name, sizeof name, "%s%spnts.bin", DORRIMPath, MapPrefix);
    }
    st->file = db_fopen(name, "rb");
    // The radius is rounded to the nearest metre for a radius that is not negative.
    const S32 m = (S32)(radius + 0.5);
    st->box[0] = x - m, st->box[1] = y - m, st->box[2] = x + m, st->box[3] = y + m;
    if (st->file == nullptr || !CellWalkBegin(&st->walk, st->file, name, 0, st->box)) {
        if (st->file != nullptr) {
            log_me("lake chart: %s: no usable head, left out", name);
            db_fclose(st->file);
        }
        cl_free(st);
        return 0;
    }
    st->grid = st->walk.grid;
    SetDepthFilters(MetersPerPixel);
    *ppState = st;
    return 1;
}

namespace {

// Frees the block in hand before fetching the next, so a state holds one at most. On false block
// is null and the counters are stale.
bool nextBlock(EnumState* st, int recordBytes)
{
    if (st->block != nullptr)
        cl_free(st->block);
    st->block = nullptr;
    S32 length = 0;
    st->block = CellWalkNext(&st->walk, &length, st->cell);
    if (st->block == nullptr)
        return false;
    st->count = length / recordBytes;
    st->cursor = 0;
    // Starting again at 0 for each block is what makes MaxNamesPerTile a limit per cell.
    st->returned = 0;
    return true;
}

EnumObject* newObject(S32 length)
{
    // Head and text are one allocation, cut to the text's length plus a terminator, so the caller
    // frees a single block.
    EnumObject* o = static_cast<EnumObject*>(cl_malloc((U32)(offsetof(EnumObject, text) + (size_t)length + 1)));
    if (o != nullptr) {
        memset(o, 0, offsetof(EnumObject, text));
        o->text[0] = '\0';
    }
    return o;
}

} // namespace

int DORRIMEnumNextObject(EnumState* st, EnumObject** ppObj)
{
    *ppObj = nullptr;
    if (st == nullptr)
        return 0;
    for (;;) {
        while (st->block != nullptr && st->cursor < st->count) {
            PointRec p;
            // The cursor moves as the record is read, so one skipped below is not met again.
            DecodePointRec(&p, st->block + (size_t)st->cursor++ * CL_POINTREC_BYTES);
            const S32 x = CellFraction(st->cell[0], st->cell[2], p.x);
            const S32 y = CellFraction(st->cell[1], st->cell[3], p.y);
            // The walk gives whole cells, and those at the rim hold points outside the box, so
            // each point is tested again.
            if (!PointInBound(x, y, st->box) || p.type != std::abs(st->kind))
                continue;
            char* text = nullptr;
            const int n = st->kind > 2 ? GetObjectText(&p, &text) : 0;
            EnumObject* o = newObject(n);
            // The text is a block of its own and has to be freed here too, or it would be lost.
            if (o == nullptr) {
                if (text != nullptr)
                    cl_free(text);
                return 0;
            }
            o->type = p.type;
            o->value = p.value;
            o->priority = 16;
            o->code = 1;
            o->x = x;
            o->y = y;
            o->length = n;
            if (n > 0)
                memcpy(o->text, text, (size_t)n);
            o->text[n] = '\0';
            if (text != nullptr)
                cl_free(text);
            *ppObj = o;
            return 1;
        }
        if (!nextBlock(st, CL_POINTREC_BYTES))
            return 0;
    }
}

int DORRIMEnumNextName(EnumState* st, EnumObject** ppObj)
{
    *ppObj = nullptr;
    if (st == nullptr)
        return 0;
    for (;;) {
        // A cell that reaches the limit is left, and the walk goes on with the next one.
        while (st->block != nullptr && st->cursor < st->count && st->returned < MaxNamesPerTile) {
            NameRec r;
            DecodeNameRec(&r, st->block + (size_t)st->cursor++ * CL_NAMEREC_BYTES);
            if (r.population < MinPopulation) {
                st->cursor = st->count; // stored by falling population
                break;
            }
            const S32 x = CellFraction(st->cell[0], st->cell[2], r.x);
            const S32 y = CellFraction(st->cell[1], st->cell[3], r.y);
            // Type 1 answers kind 11 and type 2 kind 12, the kinds for which cities.bin and
            // lnames.bin are opened.
            if (10 + r.type != std::abs(st->kind) || !PointInBound(x, y, st->box))
                continue;
            // The stored length is clamped to the name field, and a terminator inside it ends the
            // name sooner.
            const int n = (int)strnlen(r.name, (size_t)std::clamp<int>(r.length, 0, CL_NAME_CHARS - 1));
            EnumObject* o = newObject(n);
            if (o == nullptr)
                return 0;
            o->type = 10 + r.type;
            o->value = r.type;
            o->priority = r.population;
            o->code = 1;
            // Two digits make the number, and a character that is no digit counts as 0: "27" gives
            // 27, "A5" gives 5.
            if (r.type == 2)
                o->code = (r.code[0] >= '0' && r.code[0] <= '9' ? r.code[0] - '0' : 0) * 10 +
                          (r.code[1] >= '0' && r.code[1] <= '9' ? r.code[1] - '0' : 0);
            o->x = x;
            o->y = y;
            o->length = n;
            memcpy(o->text, r.name, (size_t)n);
            o->text[n] = '\0';
            ++st->returned;
            *ppObj = o;
            return 1;
        }
        if (!nextBlock(st, CL_NAMEREC_BYTES))
            return 0;
    }
}

void DORRIMEndEnumObjects(EnumState* st)
{
    // Done before the null test, so text.bin is closed even when there is no state.
    GetObjectText(nullptr, nullptr);
    if (st == nullptr)
        return;
    if (st->file != nullptr)
        db_fclose(st->file);
    if (st->block != nullptr)
        cl_free(st->block);
    cl_free(st);
}

int DORRIMEnumGrid(const EnumState* st) { return st != nullptr ? st->grid : -1; }

// A kind of 0 takes any object; any other must equal its type, or 0 comes back and nothing is
// written.
int DORRIMGetChartText(const EnumObject* obj, int kind, S32* pX, S32* pY, char* textOut, int max)
{
    if (obj == nullptr || (kind != 0 && kind != obj->type))
        return 0;
    *pX = obj->x;
    *pY = obj->y;
    // max does not count the terminator here, so textOut needs max + 1 bytes: a text of 10 with
    // max 4 writes 4 characters and a zero.
    const int n = std::max(0, std::min(max, (int)obj->length));
    memcpy(textOut, obj->text, (size_t)n);
    textOut[n] = '\0';
    return n;
}

// Answers only for type 3, points without text, extended mark or negative value.
int DORRIMGetNavaidData(const EnumObject* obj, S32* pX, S32* pY, S32* pValue)
{
    if (obj == nullptr || obj->type != 3)
        return 0;
    *pX = obj->x;
    *pY = obj->y;
    *pValue = obj->value;
    return 1;
}

int DORRIMGetHighwayShieldData(void) { return 1; }

void LabelFilesTestReset(void)
{
    // The heap may be gone: its blocks are forgotten, not freed.
    if (s_ctext != nullptr)
        fclose(s_ctext);
    s_ctext = nullptr;
    // This drops the pointer where GetDORRIMCTextTerminate would free the block, so a live list
    // must be released before its heap is used on.
    s_textInImage = nullptr;
    nTextInImage = 0;
    GetObjectText(nullptr, nullptr);
    // These settings outlast a run, so they return to their starting values and the next run does
    // not inherit them.
    WantExtendedText = 0;
    MinPopulation = 0;
    MaxNamesPerTile = 1000000;
}
