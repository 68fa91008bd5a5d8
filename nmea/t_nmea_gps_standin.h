// STAND-IN for the NMEA task's receiver-test calls that the factory test
// station uses, until the GPS diagnostic and receiver set-up are built: the
// receiver's e-fuse answer texts are empty and the satellite test table
// answers "no data". Replace this file with the real calls; the callers
// stay as they are.
#pragma once

#include "nmea/t_nmea.h"

// Copies the receiver's last e-fuse answer text (which 1: the OTP text,
// otherwise the LLC text) into pcBuffer, terminated; the caller's buffer
// holds at least NMEA_EFUSE_TEXT_BYTES.
constexpr U32 NMEA_EFUSE_TEXT_BYTES = 128;
void T_NMEA_vGetEfuseData(char* pcBuffer, U32 u32Which);

// The average carrier-to-noise value of a satellite from the receiver's
// test table; when the satellite is not there, a status from 996 up. With
// nothing reading the receiver yet, always "no data on the GPS port".
constexpr U32 NMEA_CNO_NO_GPS_DATA = 998;
U32 T_NMEA_u32GetAvgCnoValues(U32 u32Satellite);
