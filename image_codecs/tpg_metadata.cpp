// The TPG metadata section (see the header).
#include "image_codecs/tpg_metadata.h"

#include "image_codecs/tpg_container.h"
#include "kernel/h_memory.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"

#include <cstring>

namespace {

// Keeps keyed values in memory as a list of owned records and moves that list to and from a
// section inside a TPG file. The record functions build, load and free one key, and the section
// functions search, append and remove on top of them by linear scan. Writing and reading both
// start from the file header's field at 48, where zero means that the file has no section yet.
// Value offsets count from the section's start, not the file's.
constexpr char kVersion[] = "0100";
constexpr S32 kEntryBytes = 16;

// Each byte is widened to U32 before its shift, so a top byte of 0x80 or more never shifts into a
// signed int's sign bit.
S32 s32Le(const U8* p)
{
    return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24);
}

void vPutLe(U8* p, S32 v)
{
    const U32 u = (U32)v;
    p[0] = (U8)u;
    p[1] = (U8)(u >> 8);
    p[2] = (U8)(u >> 16);
    p[3] = (U8)(u >> 24);
}

// The product of two 32-bit numbers always fits in 64 bits, so the size tests on it cannot be
// fooled by a wrapped value.
U64 u64Bytes(const TpgKey* k)
{
    return (U64)k->elementSize * (U64)k->elementCount;
}

// The size alone tells which union member is live: two 2-byte elements (4 bytes) sit in place,
// three (6 bytes) in the buffer. The threshold must match the ones in pMake and TpgKey_Release.
const U8* pu8Value(const TpgKey* k)
{
    return u64Bytes(k) > 4 ? k->value.buffer : k->value.inPlace;
}

const TpgKey* pFind(const TpgMetadataSection* s, S32 key)
{
    for (S32 i = 0; i < s->count; ++i)
        if (s->keys[i]->key == key)
            return s->keys[i];
    return nullptr;
}

// A record with room for its value, without the value's bytes.
TpgKey* pMake(S32 key, U32 elementSize, U32 elementCount, TpgKey* pRecord)
{
    const U64 bytes = (U64)elementSize * elementCount;
    TpgKey* k = pRecord;
    if (k == nullptr) {
        k = static_cast<TpgKey*>(H_MEMORY_pvMalloc(sizeof(TpgKey)));
        if (k == nullptr)
            return nullptr;
    }
    // A caller's record is overwritten without being looked at, so a buffer it still owns must be
    // released first.
    std::memset(k, 0, sizeof *k);
    k->key = key;
    k->elementSize = elementSize;
    k->elementCount = elementCount;
    if (bytes > 4) {
        k->value.buffer = static_cast<U8*>(TPG_pvAllocChecked(bytes));
        // Only a record allocated here is freed on failure; a caller's record stays the caller's.
        if (k->value.buffer == nullptr) {
            if (pRecord == nullptr)
                H_MEMORY_vFree(k);
            return nullptr;
        }
    }
    return k;
}

} // namespace

TpgKey* TpgKey_New(S32 key, U32 elementSize, U32 elementCount, const void* pData, TpgKey* pRecord)
{
    TpgKey* k = pMake(key, elementSize, elementCount, pRecord);
    if (k != nullptr && pData != nullptr && u64Bytes(k) > 0)
        std::memcpy(const_cast<U8*>(pu8Value(k)), pData, (size_t)u64Bytes(k));
    return k;
}

// The value is read straight into the record's own storage. A value of zero bytes succeeds without
// touching the file.
TpgKey* TpgKey_Load(S32 key, U32 elementSize, U32 elementCount, FILE* pFile, TpgKey* pRecord)
{
    TpgKey* k = pMake(key, elementSize, elementCount, pRecord);
    if (k == nullptr || u64Bytes(k) == 0)
        return k;
    if (fread(const_cast<U8*>(pu8Value(k)), 1, (size_t)u64Bytes(k), pFile) != (size_t)u64Bytes(k)) {
        // Undoes just what this call allocated: the value in either case, the record only when it
        // was not passed in.
        TpgKey_Release(k, pRecord == nullptr ? TPG_KEY_FREE_VALUE | TPG_KEY_FREE_RECORD : TPG_KEY_FREE_VALUE);
        return nullptr;
    }
    return k;
}

void TpgKey_Release(TpgKey* k, S32 flags)
{
    if (k == nullptr)
        return;
    if ((flags & TPG_KEY_FREE_VALUE) && u64Bytes(k) > 4 && k->value.buffer != nullptr)
        H_MEMORY_vFree(k->value.buffer);
    // The sizes stay but the pointer becomes null, so releasing the value of a kept record twice
    // does not free its buffer twice.
    std::memset(&k->value, 0, sizeof k->value);
    if (flags & TPG_KEY_FREE_RECORD)
        H_MEMORY_vFree(k);
}

// Drops the pointers without freeing the records, so a section that holds keys goes through
// TpgMetadata_ReleaseMetadataSection instead.
void TpgMetadata_InitMetadataSection(TpgMetadataSection* s)
{
    std::memset(s, 0, sizeof *s);
}

void TpgMetadata_ReleaseMetadataSection(TpgMetadataSection* s)
{
    for (S32 i = 0; i < s->count; ++i)
        TpgKey_Release(s->keys[i], TPG_KEY_FREE_VALUE | TPG_KEY_FREE_RECORD);
    TpgMetadata_InitMetadataSection(s);
}

void TpgMetadata_RemoveAllValues(TpgMetadataSection* s)
{
    TpgMetadata_ReleaseMetadataSection(s);
}

// Ids are not compared with those present: a second record with the same id is accepted, but
// lookups miss it until the earlier one is removed.
S32 TpgMetadata_AddValue(TpgMetadataSection* s, S32 key, U32 elementSize, U32 elementCount, const void* pData)
{
    if (s->count >= TPG_METADATA_MAX_KEYS)
        return TPG_MD_ERR_KEY;
    TpgKey* k = TpgKey_New(key, elementSize, elementCount, pData, nullptr);
    if (k == nullptr)
        return TPG_MD_ERR_MEMORY;
    s->keys[s->count++] = k;
    return TPG_MD_OK;
}

S32 TpgMetadata_RemoveValue(TpgMetadataSection* s, S32 key)
{
    for (S32 i = 0; i < s->count; ++i) {
        if (s->keys[i]->key != key)
            continue;
        TpgKey_Release(s->keys[i], TPG_KEY_FREE_VALUE | TPG_KEY_FREE_RECORD);
        // Closes the gap so that the order is kept. With 5 keys and i = 1, three pointers move
        // down and slot 4 is cleared.
        std::memmove(&s->keys[i], &s->keys[i + 1], sizeof(TpgKey*) * (size_t)(s->count - i - 1));
        s->keys[--s->count] = nullptr;
        return TPG_MD_OK;
    }
    return TPG_MD_ERR_KEY;
}

S32 TpgMetadata_GetKeyCount(const TpgMetadataSection* s)
{
    return s->count;
}

S32 TpgMetadata_GetKeyInfo(const TpgMetadataSection* s, S32 key, U32* pElementSize, U32* pElementCount)
{
    const TpgKey* k = pFind(s, key);
    if (k == nullptr)
        return TPG_MD_ERR_KEY;
    *pElementSize = k->elementSize;
    *pElementCount = k->elementCount;
    return TPG_MD_OK;
}

S32 TpgMetadata_GetValue(const TpgMetadataSection* s, S32 key, U32 first, U32 count, void* pDestination)
{
    const TpgKey* k = pFind(s, key);
    // The sum is taken in 64 bits: first = 0xFFFFFFFF with count = 2 would wrap to 1 in 32 bits
    // and pass the test.
    if (k == nullptr || (U64)first + count > k->elementCount)
        return TPG_MD_ERR_KEY;
    if (count > 0)
        std::memcpy(pDestination, pu8Value(k) + (size_t)first * k->elementSize, (size_t)count * k->elementSize);
    return TPG_MD_OK;
}

// Works in passes: a blank directory to hold the place, the values, then the directory again with
// the offsets learned on the way. When appending, the header field is set last, so a write that
// fails before that leaves the header without a pointer to a partial section.
S32 TpgMetadata_Write(FILE* f, const TpgMetadataSection* s)
{
    U8 h[TPG_HEADER_BYTES];
    if (fseek(f, 0, SEEK_SET) != 0 || fread(h, 1, sizeof h, f) != sizeof h)
        return TPG_MD_ERR_READ;
    S32 offset = s32Le(h + 48);
    const bool bAppend = offset == 0;
    if (bAppend) {
        // The seek also separates the header read from the writes that follow, which a stream
        // opened for update requires.
        if (fseek(f, 0, SEEK_END) != 0)
            return TPG_MD_ERR_READ;
        offset = (S32)ftell(f);
    } else if (fseek(f, offset, SEEK_SET) != 0) {
        return TPG_MD_ERR_READ;
    }
    U8 head[8];
    std::memcpy(head, kVersion, 4);
    vPutLe(head + 4, s->count);
    const size_t dirBytes = (size_t)kEntryBytes * (size_t)s->count;
    U8* dir = dirBytes > 0 ? static_cast<U8*>(H_MEMORY_pvCalloc(1, (U32)dirBytes)) : nullptr;
    if (dirBytes > 0 && dir == nullptr)
        return TPG_MD_ERR_MEMORY;
    bool ok = fwrite(head, 1, 8, f) == 8 && (dirBytes == 0 || fwrite(dir, 1, dirBytes, f) == dirBytes);
    for (S32 i = 0; ok && i < s->count; ++i) {
        const TpgKey* k = s->keys[i];
        U8* e = dir + (size_t)kEntryBytes * (size_t)i;
        vPutLe(e, k->key);
        vPutLe(e + 4, (S32)k->elementSize);
        // The position before the value is written gives its offset. With two keys the first value
        // lies at 8 + 2 * 16 = 40, and after 6 bytes the second at 46.
        vPutLe(e + 8, (S32)(ftell(f) - offset));
        vPutLe(e + 12, (S32)k->elementCount);
        const size_t n = (size_t)u64Bytes(k);
        ok = n == 0 || fwrite(pu8Value(k), 1, n, f) == n;
    }
    if (ok && dirBytes > 0)
        ok = fseek(f, offset + 8, SEEK_SET) == 0 && fwrite(dir, 1, dirBytes, f) == dirBytes;
    if (dir != nullptr)
        H_MEMORY_vFree(dir);
    if (ok && bAppend) {
        // The other header bytes go back as they were read.
        vPutLe(h + 48, offset);
        ok = fseek(f, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, f) == sizeof h;
    }
    fflush(f);
    return ok ? TPG_MD_OK : TPG_MD_ERR_READ;
}

S32 TpgMetadata_Read(FILE* f, TpgMetadataSection* s)
{
    TpgMetadata_InitMetadataSection(s);
    U8 h[TPG_HEADER_BYTES];
    if (fseek(f, 0, SEEK_SET) != 0 || fread(h, 1, sizeof h, f) != sizeof h)
        return TPG_MD_ERR_READ;
    const S32 offset = s32Le(h + 48);
    if (offset == 0)
        return TPG_MD_OK;
    // The section's first 8 bytes, version and count, must lie within the file.
    if (offset < 0 || fseek(f, 0, SEEK_END) != 0 || ftell(f) < (long)offset + 8)
        return TPG_MD_ERR_OFFSET;
    U8 head[8];
    if (fseek(f, offset, SEEK_SET) != 0 || fread(head, 1, 8, f) != 8)
        return TPG_MD_ERR_READ;
    // Only a version that sorts before "0100" is refused; later ones are read with the same
    // layout.
    if (std::strncmp((const char*)head, kVersion, 4) < 0)
        return TPG_MD_ERR_VERSION;
    const S32 count = s32Le(head + 4);
    if (count <= 0)
        return TPG_MD_OK;
    // Must come before the directory is read, as dir and the section's key table have room for
    // just this many entries.
    if (count > TPG_METADATA_MAX_KEYS) {
        log_me("tpg: metadata of %d keys refused\n", count);
        return TPG_MD_ERR_KEY;
    }
    U8 dir[kEntryBytes * TPG_METADATA_MAX_KEYS];
    if (fread(dir, 1, (size_t)kEntryBytes * (size_t)count, f) != (size_t)kEntryBytes * (size_t)count)
        return TPG_MD_ERR_READ;
    for (S32 i = 0; i < count; ++i) {
        const U8* e = dir + (size_t)kEntryBytes * (size_t)i;
        const S32 valueOffset = s32Le(e + 8);
        TpgKey* k = nullptr;
        S32 rc = TPG_MD_ERR_READ;
        // Seeking for each value lets the values lie in any order. A seek past the file's end may
        // succeed, and the short read in TpgKey_Load then catches it.
        if (valueOffset >= 0 && fseek(f, (long)offset + valueOffset, SEEK_SET) == 0) {
            const U32 size = (U32)s32Le(e + 4), n = (U32)s32Le(e + 12);
            k = TpgKey_Load(s32Le(e), size, n, f, nullptr);
            // A value too large for the heap, or cut short by the file's end.
            rc = TPG_MD_ERR_READ;
        }
        if (k == nullptr) {
            log_me("tpg: metadata key %d of %d unreadable\n", i, count);
            // Frees the keys loaded before the bad one, so the caller never gets part of a list.
            TpgMetadata_ReleaseMetadataSection(s);
            return rc;
        }
        s->keys[s->count++] = k;
    }
    return TPG_MD_OK;
}

S32 TpgMetadata_GetImageInfo(const char* pcPath, S32* pWidth, S32* pHeight, S32* pTileSize)
{
    return Tpg_GetImageInfo(pcPath, pWidth, pHeight, pTileSize);
}
