// The neighbour services of the display task, stood in (see the header).
#include "ui/neighbour_standins.h"
