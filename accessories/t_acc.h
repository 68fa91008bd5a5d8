// The accessory task (task 23, mailbox 23, key "TAUX"): the list of the
// accessories the unit knows, sorted by name in the current language, and
// the accessory inventory page (view 152) that System Status shows, one row
// per accessory with "CONNECTED" or "UNCONNECTED". It switches accessory
// power on at its start and off at shutdown. Entering System Status shows
// the page ("SVAC" true) until the unit shuts down, when "SVAC" gets its
// earlier value back.
//
// An accessory is connected when its data-store key says so: built-in
// accessories by their presence keys ("ITMP", "ISTW", "SNID", "IPFI",
// "IRDR", "IMSS", "IPUF", "IBTR", "IBTD"), accessories that other tasks
// register by keys beginning with 'X' whose text is the accessory's name.
// The rows of the trolling motor and of the networked accessories show the
// software versions those subsystems report, through hooks that the
// composition root installs; without them, or with a version of 0, a row
// shows none.
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

constexpr MBOX ACC_MAILBOX = 23;
constexpr SEMA SEMA_MBOX_ACC = 23;
constexpr LAYER_ID DIAGNOSTIC_ACCESSORY_CATALOG_VIEW = 152;
constexpr LAYER_ID INFO_ACCESSORY_LAYER = 250;
constexpr U32 ACC_ROWS_MAX = 64;

// The task's entry.
void T_ACC_vMain(void);
// The list from the nine built-in accessories (the previous list goes).
void T_ACC_vInitSupportedAccessories(void);
// Adds the accessories registered under 'X' keys; signals a frame.
void T_ACC_vFindAllSupportedAccessories(void);
// One mail of mailbox 23 (the task's loop; tests hand mails in directly).
void T_ACC_vHandleMail(MSGHEADER* pHeader);

// The rows' versions are the trolling motor's and the networked
// accessories' (accessories/t_acc_upcalls.h).

// One row of the page: the accessory's name as shown, with " v.1.234" of
// its version when it has one (at most 31 characters, the name cut to keep
// the version), and whether it is connected now.
typedef struct tag_ACC_ROW {
    char acName[32];
    BOOLEAN bConnected;
} ACC_ROW;
// Checks every accessory's connection and copies the rows in list order;
// returns how many there are (at most u32Max are copied).
U32 T_ACC_u32CheckRows(ACC_ROW* pRows, U32 u32Max);

// The draw callback of the inventory page (layer 152).
void T_ACC_vDrawInventoryView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

// Forgets the list and the task's state (tests).
void T_ACC_vResetForTests(void);
