// STAND-IN: see t_nmea_gps_standin.h.
#include "nmea/t_nmea_gps_standin.h"

void T_NMEA_vGetEfuseData(char* pcBuffer, U32 u32Which)
{
    (void)u32Which;
    if (pcBuffer != nullptr)
        pcBuffer[0] = '\0';
}

U32 T_NMEA_u32GetAvgCnoValues(U32 u32Satellite)
{
    (void)u32Satellite;
    return NMEA_CNO_NO_GPS_DATA;
}
