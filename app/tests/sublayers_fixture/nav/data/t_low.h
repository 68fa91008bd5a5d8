// A data header that reaches up into the navigation core.
#pragma once
#include "nav/core/t_high.h"
