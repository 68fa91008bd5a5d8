// STAND-INS: what the view task asks of the class-based engine and gauge
// views, until those are built. Each
// does the least its caller can rely on and nothing more; the modules that
// replace them delete this file.
//
// - The class-based views do nothing.
#pragma once

#include "graphics/g_icon.h"
#include "store/database_msg.h"
#include "ui/u_view.h"


// ---- Class-based views ----

void GUI_OnTick(void);
void GUI_vHandleNewData(const MESSAGE_NEW_DATA* pData);
void GUI_vSetRedrawStaticPart(void);
BOOLEAN GUI_bStart(void);
BOOLEAN GUI_bRunStart(void);
void GUI_vSetViewRegisteration(LAYER_ID layer, BOOLEAN bRegistered);
void GUI_vRestoreSlotsDefault(void);
