// The history may include the processing below it.
#pragma once
#include "sonar/process/t_fine.h"
