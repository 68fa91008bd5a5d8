// STAND-INS of the calls made upward into subsystems not built yet; the
// composition root installs them as the neighbours of the tasks below. The
// module that builds one of them deletes its declaration here and its
// definition in a_standins.cpp.
#pragma once

#include "kernel/l_types.h"
#include "store/lang.h"
#include "ui/u_view.h" // LAYER_ID, SPLIT_WINDOW_TYPE

