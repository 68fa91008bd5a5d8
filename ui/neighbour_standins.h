// What the display task and its power-key pop-up ask of the start-up and
// system-state services, stood in until those subsystems are built (the
// transducer database's element bit is asked through ui/t_ui_upcalls.h).
// The client calls send the mails the real ones send, to the same
// mailboxes, so that nothing changes for the callers when the real modules
// replace this file.
#pragma once

#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"

