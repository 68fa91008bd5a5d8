// STAND-INS for what the chart-info task asks of the port queries, the
// pilot book and the panoramic photo, not built yet: a port lies at a point
// when a port site of any port-services table is within 50 m of it (it
// has no pilot book); a photo is found where the tests put one; opening the
// pilot book or a photo is recorded ("pilot-book <x> <y>", "photo <x> <y>
// <port>") and shows nothing. Keep names and arguments when the real
// module replaces this file.
#pragma once

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT* pptMM, POINT* pptPort);
BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT* pptPort);
BOOLEAN T_NAV_INFO_bSearchForPhoto(const POINT* pptMM, char* pcPath, U32 u32Bytes, BOOLEAN bIsPortPos);
void T_NAV_INFO_vOpenPilotBook(const POINT* pptMM, const POSITION* ppos);
void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos);

// Tests: photos of ports and of stand-alone photo points; pilot books.
void CHART_INFO_STANDIN_vSetPhotos(BOOLEAN bPortPhoto, BOOLEAN bPointPhoto, BOOLEAN bPilotBook);
std::vector<std::string> CHART_INFO_STANDIN_vCalls(void);
void CHART_INFO_STANDIN_vForget(void);
