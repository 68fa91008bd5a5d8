// Page files of the pilot book and their URLs.
//
// A page is read through a small file layer over stdio that keeps its own
// position and end flag: every read seeks to the kept offset first, so a
// reader may interleave reads of several pages. Paths go through the unit
// root, so "/mnt/mmc0/..." is read under it.
//
// "file" URLs and local paths convert both ways. A card path keeps its
// leading "/mnt/mmc": /mnt/mmc1/x becomes the URL file:////mnt/mmc1/x, whose
// path //mnt/mmc1/x turns back into /mnt/mmc1/x, also after a relative URL
// has been resolved against it. Strings handed out come from the program
// heap (HTMemory_malloc); callers free them with HTMemory_free.
#pragma once

#include "kernel/l_types.h"

#include <cstdio>

typedef struct ht_file {
    FILE* fileid;          // the stream of the page
    unsigned start;        // 1 when offset is 0
    unsigned end;          // end of file as last seen
    unsigned long offset;  // position of the next read
} HT_FILE;

// The reader's allocator: the program heap.
void* HTMemory_malloc(size_t size);
void* HTMemory_calloc(size_t count, size_t size);
void HTMemory_free(void* p);

// 0, or -1 with every field 0.
int pb_fileopen(const char* name, HT_FILE* file);
// 0, or -1 when the close fails or the file is not open.
int pb_fileclose(HT_FILE* file);
// Little-endian values at the kept offset; bytes past the end read as 0.
U8 pb_readbyte(HT_FILE* file);
U16 pb_readword(HT_FILE* file);
U32 pb_readlong(HT_FILE* file);
// Up to *size bytes at the kept offset; *size becomes the number read.
void pb_readblock(void* buffer, unsigned* size, HT_FILE* file);

// Whose host names a URL may carry and still be local; fqdn null when the
// unit's own name is unknown.
typedef struct ht_user_profile {
    const char* fqdn;
} HT_USER_PROFILE;

// Local path of url resolved against base (either may be relative; base
// may be null): null for a null url or a scheme other than "file" or
// "cache", or a foreign host. "./" and "dir/../" steps are removed and a
// ";" part (or, without one, a "?" part) is cut.
char* HTWWWToLocal(const char* url, const char* base, const HT_USER_PROFILE* profile);
// access ":///" local path, '\' turned into '/'; access null or empty
// means "file". Null for a null or empty path.
char* HTLocalToWWW(const char* local, const char* access);
