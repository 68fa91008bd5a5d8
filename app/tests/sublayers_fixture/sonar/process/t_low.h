// A processing header that reaches up into the history task.
#pragma once
#include "sonar/history/t_high.h"
