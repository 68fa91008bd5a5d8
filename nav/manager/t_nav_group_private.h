// What the group manager's own files share: the navigation data's lock, the
// manager's and the edit window's state, the key clicks and the highlighted
// row. Not for use outside nav/manager/.
#pragma once

#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "nav/data/t_nav_lock.h"
#include "nav/data/t_nav_twr.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_edit.h"

namespace navgrp {

inline GROUP_MGR_STATE& st(void) { return *T_NAV_GROUP_pEditState(); }
inline NAV_GROUP_EDIT_STATE& ed(void) { return *T_NAV_GROUP_pEditWindowState(); }

inline void vGood(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
inline void vBad(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }

// The id of the highlighted row; NAV_ID_NONE when the highlight is past the
// rows shown. The caller holds RES_NAV_DATA.
inline U16 u16Highlighted(void)
{
    const GROUP_MGR_STATE& s = st();
    return s.s_u16HighlightIndex < s.s_u16ShowItemsCount && s.s_u16HighlightIndex < NAV_GROUP_SHOW_MAX
               ? s.s_u16ShowItemIDs[s.s_u16HighlightIndex]
               : NAV_ID_NONE;
}

} // namespace navgrp
