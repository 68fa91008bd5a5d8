// The TPG metadata section: a versioned list of keyed values, each an array
// of fixed-size elements, found through the TPG header's field at 48.
//
// In the file (little-endian): "0100", the key count n, n directory entries
// (key id, element size, value offset from the section start, element
// count), then the values as given. A section is rewritten where it lies;
// a file without one gets it appended and the header's field set.
//
// In memory a value of at most 4 bytes sits in its key record; a longer one
// in a buffer the record owns. Keys are kept in the order they were added
// or read; the first key with an id is the one looked up. A section holds
// at most TPG_METADATA_MAX_KEYS keys: adding or reading beyond is refused.
#pragma once

#include "kernel/l_types.h"

#include <cstdio>

constexpr S32 TPG_METADATA_MAX_KEYS = 256;

constexpr S32 TPG_MD_OK = 0;
constexpr S32 TPG_MD_ERR_MEMORY = -1;
constexpr S32 TPG_MD_ERR_OPEN = -2;
constexpr S32 TPG_MD_ERR_VERSION = -9;
constexpr S32 TPG_MD_ERR_OFFSET = -11;  // section beyond the end of the file
constexpr S32 TPG_MD_ERR_KEY = -14;     // key absent, range past its count, or the table full
constexpr S32 TPG_MD_ERR_READ = -26;    // short header or value

typedef struct tag_TpgKey {
    S32 key;
    U32 elementSize;
    U32 elementCount;
    union {
        U8 inPlace[4];
        U8* buffer;
    } value;
} TpgKey;

typedef struct tag_TpgMetadataSection {
    S32 count;
    TpgKey* keys[TPG_METADATA_MAX_KEYS];
} TpgMetadataSection;

void TpgMetadata_InitMetadataSection(TpgMetadataSection* pSection);
void TpgMetadata_ReleaseMetadataSection(TpgMetadataSection* pSection);
void TpgMetadata_RemoveAllValues(TpgMetadataSection* pSection);
S32 TpgMetadata_AddValue(TpgMetadataSection* pSection, S32 key, U32 elementSize, U32 elementCount,
                         const void* pData);
S32 TpgMetadata_RemoveValue(TpgMetadataSection* pSection, S32 key);
S32 TpgMetadata_GetKeyCount(const TpgMetadataSection* pSection);
S32 TpgMetadata_GetKeyInfo(const TpgMetadataSection* pSection, S32 key, U32* pElementSize, U32* pElementCount);
// Elements first .. first + count - 1 of the key; -14 past its count.
S32 TpgMetadata_GetValue(const TpgMetadataSection* pSection, S32 key, U32 first, U32 count, void* pDestination);
// pFile: a TPG file opened for update ("r+b").
S32 TpgMetadata_Write(FILE* pFile, const TpgMetadataSection* pSection);
// Reads into a cleared section; a file without a section reads as empty.
// Any failure leaves the section empty.
S32 TpgMetadata_Read(FILE* pFile, TpgMetadataSection* pSection);
S32 TpgMetadata_GetImageInfo(const char* pcPath, S32* pWidth, S32* pHeight, S32* pTileSize);

// A record filled (pRecord) or allocated (null), with a copy of the data
// when given; null when an allocation fails.
TpgKey* TpgKey_New(S32 key, U32 elementSize, U32 elementCount, const void* pData, TpgKey* pRecord);
// The same, the value read from the file's position; null also when the
// value cannot be read whole.
TpgKey* TpgKey_Load(S32 key, U32 elementSize, U32 elementCount, FILE* pFile, TpgKey* pRecord);
constexpr S32 TPG_KEY_FREE_VALUE = 1;
constexpr S32 TPG_KEY_FREE_RECORD = 2;
void TpgKey_Release(TpgKey* pRecord, S32 flags);
