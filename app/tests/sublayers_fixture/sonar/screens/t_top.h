// The screens may include the history below them.
#pragma once
#include "sonar/history/t_high.h"
