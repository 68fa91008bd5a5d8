// STAND-INS for the group manager's selection and editors' reset.
#include "nav/data/t_nav_card_standins.h"

#include "kernel/h_memory.h"
#include "kernel/l_root.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex s_selectionLock;
std::vector<U16> s_selection;
NAV_STANDIN_RESETS s_tResets = {0, -1};

} // namespace

void T_NAV_GROUP_vExportSelectedDataItems(U16* pu16List)
{
    if (pu16List == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_selectionLock);
    const U32 n = (U32)std::min<size_t>(s_selection.size(), SELECT_EXPORT_MAX_ITEMS);
    pu16List[0] = (U16)n;
    for (U32 i = 0; i < n; ++i)
        pu16List[1 + i] = s_selection[i];
}

void T_NAV_EDIT_vReset(U32 u32Priority)
{
    std::lock_guard<std::mutex> lock(s_selectionLock);
    ++s_tResets.u32EditorResets;
    s_tResets.s32EditorPriority = (S32)u32Priority;
}

NAV_STANDIN_RESETS NAV_STANDIN_tManagerResets(void)
{
    std::lock_guard<std::mutex> lock(s_selectionLock);
    return s_tResets;
}

void NAV_STANDIN_vForgetManagerResets(void)
{
    std::lock_guard<std::mutex> lock(s_selectionLock);
    s_tResets = {0, -1};
}

void NAV_STANDIN_vSetExportSelection(const std::vector<U16>& ids)
{
    std::lock_guard<std::mutex> lock(s_selectionLock);
    s_selection = ids;
}
