// The NMEA task's pool of AIS targets and the calls other tasks read it
// with.
//
// The pool is emptied once at start (T_NMEA_AIS_vInit) and then changed
// only under RES_AIS_TARGETS (mutex 68): by ais_DecodeVDM in the NMEA task
// and by the time-out walk of the navigation task. Readers hold the mutex
// while they walk the pool: an insert or a removal moves entries, so an
// entry's address means nothing once the mutex is released.
#pragma once

#include "nmea/ais/ais_exe.h"

#include "kernel/l_types.h"

// The pool that the NMEA task decodes VDM sentences into.
AISPOOL* T_NMEA_AIS_pPool(void);
// Empties the pool under RES_AIS_TARGETS; the NMEA task calls it at start.
void T_NMEA_AIS_vInit(void);

// Accessors (the caller holds RES_AIS_TARGETS) -------------------------------

// TRUE and the entry's address while 0 <= index < the number of targets.
BOOLEAN T_NMEA_bScanAisPoints(S32 index, ais_DeviceInfo** ppTarget);
U32 T_NMEA_u32GetAisNumOfTargets(void);
// Takes RES_AIS_TARGETS itself: the index of the target with the MMSI, or -1.
S32 T_NMEA_s32GetAisIndex(U32 u32Mmsi);

// Removes the target at the index, the later ones moving down, when nothing
// came from it for 960 s by "IDTM" ("IDTM" missing: never); TRUE when it did.
BOOLEAN T_NMEA_bAisCheckTimeout(ais_DeviceInfo* pTarget, S32 index);
// Whether the target's closest approach raises the alarm.
BOOLEAN T_NMEA_bAisHasAlarm(ais_DeviceInfo* pTarget);
// CPA and TCPA of every target; called after each decoded VDM sentence.
void T_NMEA_vAisCalculateCollisionValue(void);

// Test only: tests and benchmarks script the pool with it. Replaces the
// pool's entries with the first count of the list (at most AIS_MAX_TARGETS),
// as given: the caller keeps them in ascending MMSI order. The caller holds
// RES_AIS_TARGETS.
void T_NMEA_AIS_vLoadForTest(const ais_DeviceInfo* pTargets, U32 u32Count);
