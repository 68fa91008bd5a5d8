// STAND-INS of the view task's neighbours (see the header).
#include "ui/t_view_standins.h"


void GUI_OnTick(void) {}
void GUI_vHandleNewData(const MESSAGE_NEW_DATA* /*pData*/) {}
void GUI_vSetRedrawStaticPart(void) {}
BOOLEAN GUI_bStart(void) { return TRUE; }
BOOLEAN GUI_bRunStart(void) { return TRUE; }
void GUI_vSetViewRegisteration(LAYER_ID /*layer*/, BOOLEAN /*bRegistered*/) {}
void GUI_vRestoreSlotsDefault(void) {}
