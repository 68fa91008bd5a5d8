// The start-up of the navigation store: the tables filled from internal
// flash, old records rewritten, recorded tracks repaired, the default-name
// counter settled and the group layer started, all under the
// navigation-data mutex with the duplicate and declutter scans off. The
// navigation task runs it once before any other task uses the store, then
// rebuilds the derived tables (T_NAV_TWR_vInitialScan).
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"

constexpr U32 NAV_UID_MARK_MASK = 0xF000; // bits 12-15 of the identity's high word
constexpr U32 NAV_UID_MARK = 0x6000;

void T_NAV_vInitTracksWaypointsRoutes(void);

// A recorded track's identity: a SHA-1 over the MAC address of "eth0" (else
// of "eth0:avahi"; without one, nothing), the name up to its first zero
// byte (12 at most) and the header words nCount and u32DateTime, each
// little-endian. The low word is the digest's first big-endian word, the
// high word the low 12 bits of its second with 6 in bits 12-15.
void U_STEVRIN_COMMON_vGenerateRumbrelUID(RUMBREL* pTrack);
// The same over a given MAC address (6 bytes, or null for none).
U64 U_STEVRIN_COMMON_u64RumbrelUID(const U8* pu8Mac, const char* pcName, U32 u32Count, U32 u32DateTime);
