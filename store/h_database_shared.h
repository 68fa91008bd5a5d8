// Reading a data-store key without the store's mutex.
//
// A key read for every item of a fast stream (the gateway receiver reads
// "SNID" for each datagram) can be shared: from then on every change of the
// key also publishes, under the mutex, its 32-bit value, whether it is
// written and whether it never times out in one word beside the key, and
// H_DATABASE_bFetchSharedU32 reads that word with one atomic load. It
// answers as H_DATABASE_bFetchU32 does at the same moment; a key that is
// not shared, or whose written value can time out (its validity needs the
// clock and the key's stamp), is read the usual way, under the mutex.
//
// Sharing lasts for the process: H_DATABASE_vInit keeps it, and the key
// then reads as never written. At most H_DATABASE_SHARED_KEYS keys.
#pragma once

#include "kernel/l_types.h"
#include "store/h_dbtypes.h"

constexpr U32 H_DATABASE_SHARED_KEYS = 8;

// TRUE when the key is shared (now or already); FALSE when the table is full.
BOOLEAN H_DATABASE_bShareKey(FOURCHARID FourCharId);
// As H_DATABASE_bFetchU32 without the attributes.
BOOLEAN H_DATABASE_bFetchSharedU32(FOURCHARID FourCharId, U32* pDestination, BOOLEAN* pbValid);
