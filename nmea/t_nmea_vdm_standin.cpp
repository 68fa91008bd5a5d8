// STAND-IN for the hand-over of a VDM sentence to the AIS message decoder:
// the parser calls it with mutex 68 held, as it will call the decoder.
// Connect it to the decoder (and the collision values after an update)
// once the AIS module is built; the parser stays as it is.
#include "nmea/t_nmea_private.h"

void T_NMEA_vDecodeVdmStandin(const char*, U32) {}
