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

// Keeps one list of item ids behind a mutex. The setter replaces it whole and the exporter copies
// it out under the same lock, so an export sees one complete selection.
std::mutex s_selectionLock;
std::vector<U16> s_selection;

} // namespace

void T_NAV_GROUP_vExportSelectedDataItems(U16* pu16List)
{
    if (pu16List == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_selectionLock);
    const U32 n = (U32)std::min<size_t>(s_selection.size(), SELECT_EXPORT_MAX_ITEMS);
    // Word 0 holds the count, so the caller's buffer needs room for 1 + n words, at most 3001.
    pu16List[0] = (U16)n;
    for (U32 i = 0; i < n; ++i)
        pu16List[1 + i] = s_selection[i];
}

void NAV_STANDIN_vSetExportSelection(const std::vector<U16>& ids)
{
    std::lock_guard<std::mutex> lock(s_selectionLock);
    s_selection = ids;
}
