// The neighbour services of the display task, stood in (see the header).
#include "ui/neighbour_standins.h"

#include "kernel/h_memory.h"
#include "store/h_database.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<T_DISPLAY_ELEMENT_BIT_QUERY*> s_pfnElementBitQuery{nullptr};

} // namespace

void T_DISPLAY_vInstallElementBitQuery(T_DISPLAY_ELEMENT_BIT_QUERY* pfnQuery) { s_pfnElementBitQuery = pfnQuery; }

U32 T_DISPLAY_u32GetElementBit(U32 u32SonarElementSelection, U32 eNetSourceType)
{
    T_DISPLAY_ELEMENT_BIT_QUERY* const pfnQuery = s_pfnElementBitQuery.load();
    return pfnQuery != nullptr ? pfnQuery(u32SonarElementSelection, eNetSourceType) : 0;
}
