// STAND-IN for the parts of the NMEA task that later work builds: the
// network relay of sentences and its clients' diagnosis wish. Each keeps
// the name and the arguments of the call it stands in for and does only
// what the running unit needs of it now; replace them with the real calls,
// the callers stay as they are.
#include "nmea/t_nmea_private.h"

BOOLEAN T_NMEA_bSendToNetworkDestinations(GPS_SOURCE_ID, const char*) { return FALSE; }

BOOLEAN T_NMEA_bNetworkDiagnosticWanted(GPS_SOURCE_ID) { return FALSE; }
