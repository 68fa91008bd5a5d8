// What the display task and its power-key pop-up ask of the start-up and
// system-state services and the transducer database, stood in until those subsystems are built. The client calls send the mails the real ones send, to the same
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

// ---- Transducer database ----

// The transducer database lives in sonar/, above the display task, so its
// element-bit test reaches the display task through a hook that app/
// installs. The query answers the bit of the element selection for source
// type 0..3 (2D, down-looking, side-looking, 360-degree): 1, 2, 4 or 8
// when set, else 0.
typedef U32 T_DISPLAY_ELEMENT_BIT_QUERY(U32 u32SonarElementSelection, U32 eNetSourceType);
void T_DISPLAY_vInstallElementBitQuery(T_DISPLAY_ELEMENT_BIT_QUERY* pfnQuery);
// The installed query's answer; 0 (no bit set) while none is installed.
U32 T_DISPLAY_u32GetElementBit(U32 u32SonarElementSelection, U32 eNetSourceType);
