// STAND-IN: see t_nmea_gps_standin.h.
#include "nmea/t_nmea_gps_standin.h"

// Gives the same status for any satellite number and reads nothing.
U32 T_NMEA_u32GetAvgCnoValues(U32 u32Satellite)
{
    (void)u32Satellite;
    return NMEA_CNO_NO_GPS_DATA;
}
