// The core may include the data below it.
#pragma once
#include "nav/data/t_fine.h"
