// STAND-IN for the NMEA task's receiver-test call that the factory test
// station uses, until the GPS diagnostic is built: the satellite test
// table answers "no data". Replace this file with the real call; the
// callers stay as they are. (The e-fuse texts are the real call of
// nmea/t_nmea.h.)
#pragma once

#include "nmea/t_nmea.h"


// The average carrier-to-noise value of a satellite from the receiver's
// test table; when the satellite is not there, a status from 996 up. With
// nothing reading the receiver yet, always "no data on the GPS port".
constexpr U32 NMEA_CNO_NO_GPS_DATA = 998;
U32 T_NMEA_u32GetAvgCnoValues(U32 u32Satellite);
