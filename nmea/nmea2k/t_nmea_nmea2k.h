// The NMEA task's handling of CMD_ID_NMEA2K_MESSAGE (77): the values of
// the gateway GPS collected in a snapshot, and once time, position, course
// and speed have all arrived, a GGA and an RMC sentence (talker "NM") and
// the adapter's satellite sentences parsed as the NMEA 2000 port. The
// snapshot lives as long as the task; the task's thread only.
#pragma once

#include "kernel/l_mbox.h"

// Empties the snapshot (tests start afresh; the task never does).
void T_NMEA_vResetNmea2kSnapshot(void);

// The snapshot's texts: "hhmmss," and "ddmmyy," of a time in seconds
// (local time; the year modulo 100), and "ddmm.mmmm,N,dddmm.mmmm,E," of a
// position in degrees (FALSE, nothing written, outside +-90 / +-180).
// pcTime and pcDate hold 9 bytes, pcPosition 27.
void T_NMEA_vFormatNmea2kTime(U32 u32Seconds, char* pcTime, char* pcDate);
BOOLEAN T_NMEA_bFormatNmea2kPosition(float fLat, float fLon, char* pcPosition);
