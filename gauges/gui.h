// The entry points of the engine and gauge pages. The view task calls the
// first group (through the table app/ installs), the keyboard and view-key
// tasks the view-select ones, the menu task the readout ones, and the
// NMEA 2000 source layer the offset table; the rest have no caller yet.
#pragma once

#include "kernel/l_types.h"
#include "nmea/nmea2k/dataid.h"
#include "store/database_msg.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "ui/u_view.h"
#include "accessories/t_alarm.h"

extern "C" {

// ---- The view task ----

// Makes the view manager, loads the offsets, builds the data table and
// subscribes the view task to the pages' keys. TRUE.
BOOLEAN GUI_bStart(void);
// Makes and registers the four pages, loads their slots and writes "SNID"
// 0 so that the next new-data mail hides them until data comes. TRUE.
BOOLEAN GUI_bRunStart(void);
// Deletes the pages that exist (their layers go with them). TRUE.
BOOLEAN GUI_bStop(void);
// The once-a-second tick, called at the start of every frame.
void GUI_OnTick(void);
void GUI_vHandleNewData(const MESSAGE_NEW_DATA* pData);
void GUI_vSetRedrawStaticPart(void);
void GUI_vRestoreSlotsDefault(void);
void GUI_vSetViewRegisteration(LAYER_ID layer, BOOLEAN bRegister);

// ---- Keyboard and view-key tasks ----

void GUI_vRegisterSelectViewMenu(void);
void GUI_vUnRegisterSelectViewMenu(void);
void GUI_vSaveN2KViewsVisibility(void);

// ---- Menu task (readout slots) ----

BOOLEAN GUI_vGetReadoutSubMenuStatus(void);
void GUI_vUpdateReadoutMenuItems(void);
void GUI_vResetReadoutSubMenuStatus(void);
void GUI_vRegisterReadoutSubMenuItems(U32 u32Index);
void GUI_pGetCurrentItemName(U32 u32Index, const char* const (**ppTable)[22]);
void GUI_SetReadOutDataSlotIndex(U32 u32Index);
void GUI_unRegisterALLReadoutSubMenuItems(U32 u32View);
BOOLEAN GUI_bIsReadoutDataSourceSelected(U32 u32Context);
BOOLEAN GUI_bSelectReadoutDataSource(U32 u32Context);
BOOLEAN GUI_bIsSourceAvailable(U32 u32Context);

// ---- NMEA 2000 source layer ----

// The user offsets by data id (DI_MAX + 1 floats), written here and read
// from the source layer's task: each entry is one relaxed atomic word.
float* GUI_pGetDataOffsetArray(void);
void GUI_UpdateData(FOURCHARID key, const DB_DATA_TYPE* pValue);
void GUI_DataSourceUp(FOURCHARID key);
void GUI_vCheckAlarm(DATA_ID id);

// Raises an alarm of the priority with the text in the alarm task; nothing
// while the alarm task's key "TALR" is absent.
void GUI_vSetUIError(const char* const (*pText)[22], ALARM_PRIORITY priority);

} // extern "C"
