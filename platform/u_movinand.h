// The internal flash: which chart content it carries, and its raw bytes.
//
// The content is told by the signature file "movinand.sig" in the flash's
// root (device "mvn", unit 0): its first 25 bytes name the content. The
// state is worked out at the first query and kept for the rest of the
// process run; later changes of the file are not seen (the chart task, the
// navigation defaults and the start-up screen all ask it in the normal run).
//
// The raw flash stands in as the sparse file ROOT/dev/nand.raw: its length is
// the flash's size, and a missing file is a flash of that length made at the
// first raw access. Reads and writes go through pread and pwrite at byte
// offsets, so they need no position shared between callers.
#pragma once

#include "kernel/l_types.h"

#include <cstddef>

typedef enum tag_MOVINAND_STATE : int {
    MOVINAND_STATE_UNKNOWN = 0,
    MOVINAND_STATE_BLANK = 1,
    MOVINAND_STATE_INCOMPLETE = 2,
    MOVINAND_STATE_PELORIN = 3,
    MOVINAND_STATE_TESSAN = 4,
    MOVINAND_STATE_VARNEL = 5,
} MOVINAND_STATE;

constexpr size_t MOVINAND_SIGNATURE_CHARS = 25;
extern const char MOVINAND_SIGNATURE_PELORN[];
extern const char MOVINAND_SIGNATURE_TESSAN[];
extern const char MOVINAND_SIGNATURE_VARNEL[];
// The size of the flash made when ROOT/dev/nand.raw is missing.
constexpr U64 MOVINAND_DEFAULT_BYTES = 64ull << 20;

// The content state of the flash; only the first call reads the file, and
// every later call returns that answer whatever its argument.
MOVINAND_STATE U_MOVINAND_eGetMovinandState(U32 u32DeviceId);
// "MoviNAND Blank" for any value outside 2 to 5.
const char* U_MOVINAND_pcGetMovinandStateText(MOVINAND_STATE eState);
// The signature text of a content state; null for a state without content.
const char* U_MOVINAND_pcSignatureOf(MOVINAND_STATE eState);
// Tests only: the next query reads the file again, and the raw flash is
// opened afresh.
void U_MOVINAND_vForgetState(void);

// Raw flash bytes at a byte offset: the count moved, short at the flash's
// end, -1 when the flash cannot be reached. A write never grows the flash.
S64 U_MOVINAND_s64RawRead(U64 u64Offset, void* pvData, size_t szBytes);
S64 U_MOVINAND_s64RawWrite(U64 u64Offset, const void* pvData, size_t szBytes);
// The flash's size in bytes (0 when it cannot be reached).
U64 U_MOVINAND_u64RawSize(void);
