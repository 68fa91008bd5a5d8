// STAND-IN of what the description library does not serve yet: the
// sentences of object descriptions. Sites themselves (kind, point, name,
// searches, services, other data, external files and photos) come from the
// port-services readers, a station's predictions from the tide library.
// Delete it when those readers land.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// ---- Object descriptions ----
//
// The sentence of an object description is the text scripted for its
// object class, else the class acronym, the object's name after ": " when
// it has one, and the acronyms of the slaves of its group after ", ".
constexpr ERRORCODE XP_NO_TEXT = 0x10020001u;
ERRORCODE xp_GetNaturalLanguageString(const XP_OBJ_DESCR* pObj, char* pcText, S32 s32Max, BOOL* pbAbbreviated);
void XP_STANDIN_vSetClassText(UCHAR ucClass, const std::string& text);

// Calls the stand-in noted (none since the description library landed).
std::vector<std::string> BP_STANDIN_vCalls(void);
void BP_STANDIN_vForget(void);
