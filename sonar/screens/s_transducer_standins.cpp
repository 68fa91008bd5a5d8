// STAND-INS of the transducer database's neighbours (see the header).
#include "sonar/screens/s_transducer_standins.h"

