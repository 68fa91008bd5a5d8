// The texture-link file (see the header).
#include "terrain3d/dam_txl.h"

#include "kernel/l_root.h"
#include "kernel/lm_log.h"

#include <climits>
#include <cstring>

// Keeps a binary file of texture links: a header with a resolution count, an entry count and one
// offset per resolution, followed by blocks of fixed-size entries, all integers stored low byte
// first. A file is created or given more resolutions by path, while single entries are read and
// written through a manager that must be opened first. Opening copies the header into the manager,
// and every entry access finds its position from those copied offsets.
DamTxlMgr gTxtLinkMgr = {0, 0, {0, 0, 0, 0, 0}, nullptr};

namespace {

void vPut32(U8* p, S32 v)
{
    const U32 u = (U32)v;
    p[0] = (U8)u;
    p[1] = (U8)(u >> 8);
    p[2] = (U8)(u >> 16);
    p[3] = (U8)(u >> 24);
}

S32 s32Get32(const U8* p)
{
    return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24);
}

FILE* pfOpen(const char* pcPath, const char* pcMode)
{
    if (pcPath == nullptr)
        return nullptr;
    char acHost[512];
    return std::fopen(L_ROOT_pcResolve(pcPath, acHost, sizeof acHost), pcMode);
}

// Offset of resolution k's block in a file this code lays out.
S64 s64BlockOffset(S32 k, S32 entries)
{
    // Resolutions count from 1, so block 1 follows the header directly. Passing one more than the
    // resolution count gives the size of the whole file, which the size tests rely on.
    return DAMTXL_HEADER_BYTES + (S64)(k - 1) * entries * DAMTXL_ENTRY_BYTES;
}

void vEncodeHeader(U8* p, S32 count, S32 entries, const S32* offsets)
{
    vPut32(p, count);
    vPut32(p + 4, entries);
    for (S32 k = 0; k < DAMTXL_MAX_RESOLUTIONS; ++k)
        vPut32(p + 8 + 4 * k, offsets[k]);
}

bool bReadHeader(FILE* f, S32* count, S32* entries, S32* offsets)
{
    U8 h[DAMTXL_HEADER_BYTES];
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(h, 1, sizeof h, f) != sizeof h)
        return false;
    *count = s32Get32(h);
    *entries = s32Get32(h + 4);
    for (S32 k = 0; k < DAMTXL_MAX_RESOLUTIONS; ++k)
        offsets[k] = s32Get32(h + 8 + 4 * k);
    return true;
}

// Where entry index of a resolution lies, or -1 when that cannot be in the
// file.
long lEntryAt(const DamTxlMgr* m, S32 resolution, S32 index)
{
    // Callers check resolution against the count first, since it indexes offsets here. The
    // position is worked out in 64 bits and compared with LONG_MAX because fseek takes a long,
    // which some platforms make 32 bits wide.
    const S64 at = (S64)m->offsets[resolution - 1] + (S64)index * DAMTXL_ENTRY_BYTES;
    return index < 0 || m->offsets[resolution - 1] < DAMTXL_HEADER_BYTES || at > LONG_MAX ? -1 : (long)at;
}

} // namespace

// The full file size must fit a signed 32-bit value, as block offsets are stored in that width. An
// existing file at the path is emptied by the open.
S32 DamTxl_CreateIndexFile(const char* pcPath, S32 resolutionCount, S32 entriesPerResolution)
{
    if (resolutionCount < 1 || resolutionCount > DAMTXL_MAX_RESOLUTIONS || entriesPerResolution < 0 ||
        s64BlockOffset(resolutionCount + 1, entriesPerResolution) > INT_MAX)
        return 0;
    FILE* f = pfOpen(pcPath, "wb");
    if (f == nullptr)
        return 0;
    S32 offsets[DAMTXL_MAX_RESOLUTIONS] = {};
    for (S32 k = 1; k <= resolutionCount; ++k)
        offsets[k - 1] = (S32)s64BlockOffset(k, entriesPerResolution);
    U8 h[DAMTXL_HEADER_BYTES];
    vEncodeHeader(h, resolutionCount, entriesPerResolution, offsets);
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
    static const U8 zero[DAMTXL_ENTRY_BYTES] = {};
    const S64 total = (S64)resolutionCount * entriesPerResolution;
    for (S64 i = 0; ok && i < total; ++i)
        ok = std::fwrite(zero, 1, sizeof zero, f) == sizeof zero;
    // fclose comes first in the test so that the file is closed even after a failed write. Its
    // result counts because buffered data may only reach the disk at that point.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}

S32 DamTxl_OpenTxlMgr(DamTxlMgr* m, const char* pcPath, S32 mode)
{
    // Closing first means a failed open, even with a bad mode, leaves the manager empty. It also
    // means m must be initialised beforehand, since its file pointer is tested.
    DamTxl_CloseTxlMgr(m);
    if (mode != 0 && mode != 1)
        return 0;
    FILE* f = pfOpen(pcPath, mode == 0 ? "rb" : "rb+");
    if (f == nullptr)
        return 0;
    S32 count = 0, entries = 0, offsets[DAMTXL_MAX_RESOLUTIONS] = {};
    if (!bReadHeader(f, &count, &entries, offsets) || count < 1 || count > DAMTXL_MAX_RESOLUTIONS) {
        log_me("dam: texture-link file %s: bad header (resolutions %d)\n", pcPath, count);
        std::fclose(f);
        return 0;
    }
    m->resolutionCount = count;
    m->entriesPerResolution = entries;
    std::memcpy(m->offsets, offsets, sizeof offsets);
    m->file = f;
    return 1;
}

void DamTxl_CloseTxlMgr(DamTxlMgr* m)
{
    if (m->file != nullptr)
        std::fclose(m->file);
    *m = DamTxlMgr{0, 0, {0, 0, 0, 0, 0}, nullptr};
}

S32 DamTxl_GetEntry(DamTxlMgr* m, S32 resolution, S32 index, DamTxlEntry* e)
{
    if (m->file == nullptr || resolution < 1 || resolution > m->resolutionCount || e == nullptr)
        return 0;
    const long at = lEntryAt(m, resolution, index);
    U8 b[DAMTXL_ENTRY_BYTES];
    // The entry is read into b first, so e stays unchanged when the seek or the read fails.
    if (at < 0 || std::fseek(m->file, at, SEEK_SET) != 0 || std::fread(b, 1, sizeof b, m->file) != sizeof b)
        return 0;
    std::memcpy(e->acName, b, sizeof e->acName);
    e->left = s32Get32(b + 16);
    e->top = s32Get32(b + 20);
    e->width = s32Get32(b + 24);
    e->height = s32Get32(b + 28);
    return 1;
}

S32 DamTxl_UpdateEntry(DamTxlMgr* m, S32 resolution, S32 index, const DamTxlEntry* e)
{
    if (m->file == nullptr || resolution < 1 || resolution > m->resolutionCount || e == nullptr)
        return 0;
    const long at = lEntryAt(m, resolution, index);
    U8 b[DAMTXL_ENTRY_BYTES];
    std::memcpy(b, e->acName, sizeof e->acName);
    vPut32(b + 16, e->left);
    vPut32(b + 20, e->top);
    vPut32(b + 24, e->width);
    vPut32(b + 28, e->height);
    // The seek also allows the stream to switch from an earlier read to this write, as C requires
    // for update streams. Flushing lets a failed write show in this call's result; a manager
    // opened with mode 0 fails here.
    if (at < 0 || std::fseek(m->file, at, SEEK_SET) != 0 || std::fwrite(b, 1, sizeof b, m->file) != sizeof b ||
        std::fflush(m->file) != 0)
        return 0;
    return 1;
}

// Only ever adds resolutions: an equal or smaller newCount leaves the file unchanged and still
// returns 1. A manager already open on the file keeps its old header until it is reopened.
S32 DamTxl_ResizeResolutionCount(const char* pcPath, S32 newCount)
{
    if (newCount < 1 || newCount > DAMTXL_MAX_RESOLUTIONS)
        return 0;
    FILE* f = pfOpen(pcPath, "rb+");
    if (f == nullptr)
        return 0;
    S32 count = 0, entries = 0, offsets[DAMTXL_MAX_RESOLUTIONS] = {};
    if (!bReadHeader(f, &count, &entries, offsets) || count < 1 || count > DAMTXL_MAX_RESOLUTIONS ||
        entries < 0 || s64BlockOffset(newCount + 1, entries) > INT_MAX) {
        std::fclose(f);
        return 0;
    }
    S32 ok = 1;
    if (count < newCount) {
        // Existing offsets are kept. Going from 2 to 4 resolutions with 100 entries places block 3
        // after 200 entries and block 4 after 300.
        for (S32 k = count + 1; k <= newCount; ++k)
            offsets[k - 1] = (S32)s64BlockOffset(k, entries);
        U8 h[DAMTXL_HEADER_BYTES];
        vEncodeHeader(h, newCount, entries, offsets);
        // The file is not extended: the new resolutions' entries read as
        // absent until they are written.
        if (std::fseek(f, (long)s64BlockOffset(newCount + 1, entries), SEEK_SET) != 0 ||
            std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, f) != sizeof h)
            ok = 0;
    }
    if (std::fclose(f) != 0)
        ok = 0;
    return ok;
}

// The tile number serves as the entry index. Each output may be null, and none is written when the
// entry cannot be read.
S32 DamTxl_GetLink(DamTxlMgr* m, S32 tile, S32 resolution, char* pcName, S32* pLeft, S32* pTop, S32* pWidth,
                   S32* pHeight)
{
    DamTxlEntry e;
    if (m->file == nullptr || DamTxl_GetEntry(m, resolution, tile, &e) == 0)
        return 0;
    if (pcName != nullptr) {
        std::memcpy(pcName, e.acName, sizeof e.acName);
        // The stored name may fill its field with no terminator, so pcName needs room for one byte
        // more than acName.
        pcName[sizeof e.acName] = 0;
    }
    if (pLeft != nullptr)
        *pLeft = e.left;
    if (pTop != nullptr)
        *pTop = e.top;
    if (pWidth != nullptr)
        *pWidth = e.width;
    if (pHeight != nullptr)
        *pHeight = e.height;
    return 1;
}
