// The NMEA task's pool of AIS targets and the calls other tasks read it
// with.
//
// The pool is emptied once at start (T_NMEA_AIS_vInit) and then changed
// only under RES_AIS_DATA (mutex 68): by ais_DecodeVDM in the NMEA task
// and by the time-out walk of the navigation task. Readers hold the mutex
// while they walk the pool: an insert or a removal moves entries, so an
// entry's address means nothing once the mutex is released.
#pragma once

#include "nmea/ais/ais_exe.h"

#include "kernel/l_types.h"

// The pool that the NMEA task decodes VDM sentences into.
AISPOOL* T_NMEA_AIS_pPool(void);
// Empties the pool under RES_AIS_DATA; the NMEA task calls it at start.
void T_NMEA_AIS_vInit(void);

// Accessors (the caller holds RES_AIS_DATA) -------------------------------

// TRUE and the entry's address while 0 <= index < the number of targets.
BOOLEAN T_NMEA_bScanAisPoints(S32 index, ais_DeviceInfo** ppTarget);
U32 T_NMEA_u32GetAisNumOfTargets(void);
// Takes RES_AIS_DATA itself: the index of the target with the MMSI, or -1.
S32 T_NMEA_s32GetAisIndex(U32 u32Mmsi);

// Removes the target at the index (pTarget its entry), the later ones
// moving down, once nothing came from it for 960 s by "IDTM" ("IDTM"
// missing: never), and tells the navigation's target list; TRUE when it
// did. When "IDTM" went back before the target's last message, the target
// counts as heard at the new time.
BOOLEAN T_NMEA_bAisCheckTimeout(ais_DeviceInfo* pTarget, S32 index);
// Whether the target is dangerous under "SCPA" (nautical miles) and "STCP"
// (minutes): within the limit now, or on its way there within the time.
// FALSE without a valid own position, a heading or the limits.
BOOLEAN T_NMEA_bAisHasAlarm(ais_DeviceInfo* pTarget);
// CPA and TCPA of every target against the own boat; called after each
// decoded VDM sentence. Without the own speed, heading or position nothing
// changes.
void T_NMEA_vAisCalculateCollisionValue(void);

// A target's texts, as the target list and the collision alarm show them --

// Characters (with the NUL) of the longest name T_NMEA_vAisName writes.
constexpr U32 AIS_NAME_TEXT_CHARS = 21;
// The target's name without the padding (trailing spaces and '@') its
// messages carry; "" when none was received.
void T_NMEA_vAisName(const aisTargetINFO* pInfo, char* pcText, U32 u32Size);

// Characters (with the NUL) the longest text of either call takes.
constexpr U32 AIS_APPROACH_TEXT_CHARS = 12;
// TCPA (minutes) as minutes and seconds, "mm:ss", the seconds cut to whole
// ones: "00:00" for a target at its closest point now (or past it), at
// most "999:59".
void T_NMEA_vAisFormatTCPA(double dMinutes, char* pcText, U32 u32Size);
// CPA (nautical miles) with two decimals and "NM", as the CPA limit reads;
// "---NM" for a distance that is no number.
void T_NMEA_vAisFormatCPA(double dMiles, char* pcText, U32 u32Size);

// Ship-type texts -------------------------------------------------------------

// Characters (with the NUL) that the longest ship-type text of any language
// takes: the least buffer T_NMEA_vGetShipTypeStr writes into.
constexpr U32 AIS_SHIP_TYPE_TEXT_CHARS = 26;
// The text of an AIS ship-type code in the language (an unknown language:
// English); a single space for a code without a text.
void T_NMEA_vGetShipTypeStr(U32 u32ShipType, U32 u32Language, char* pcBuffer);

// Test only: tests and benchmarks script the pool with it. Replaces the
// pool's entries with the first count of the list (at most AIS_MAX_TARGETS),
// as given: the caller keeps them in ascending MMSI order. The caller holds
// RES_AIS_DATA.
void T_NMEA_AIS_vLoadForTest(const ais_DeviceInfo* pTargets, U32 u32Count);
