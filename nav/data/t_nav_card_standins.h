// STAND-INS for the group manager's selection that the selection export
// reads and for its editors' reset. They keep the names and arguments of
// the manager's calls so that the callers do not change when the manager
// replaces them; delete them then.
#pragma once

#include "kernel/l_types.h"

#include <vector>

// The group manager's selection ---------------------------------------------------

constexpr U32 SELECT_EXPORT_MAX_ITEMS = 3000;
// The list SELECT_EXPORT_DATA: U16 count, then up to 3000 item ids, in the
// order of the manager's selection (what NAV_STANDIN_vSetExportSelection set).
void T_NAV_GROUP_vExportSelectedDataItems(U16* pu16List);
void NAV_STANDIN_vSetExportSelection(const std::vector<U16>& ids);
