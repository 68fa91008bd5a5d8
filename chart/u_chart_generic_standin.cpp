// STAND-IN of the lake-chart card glue (see the header).
#include "chart/u_chart_generic_standin.h"

#include <atomic>
#include <cstring>

namespace {

// Atomic, so a test may set the flag while another thread reads it.
std::atomic<BOOLEAN> s_abLake[2] = {FALSE, FALSE};
char s_acName[2][16] = {};

} // namespace

BOOLEAN U_CHART_GENERIC_bIsLakeChartCard(U32 u32Slot)
{
    return u32Slot < 2 ? s_abLake[u32Slot].load() : FALSE;
}

const char* U_CHART_GENERIC_pcChartCardName(U32 u32Slot)
{
    return u32Slot < 2 ? s_acName[u32Slot] : "";
}

void U_CHART_GENERIC_vOpenChartCard(U32, BOOLEAN) {}
void U_CHART_GENERIC_vChartCardClose(void) {}
void U_CHART_GENERIC_vScanMapfoldFolders(U32) {}

void U_CHART_GENERIC_STANDIN_vSetLakeCard(U32 u32Slot, BOOLEAN bLake, const char* pcName)
{
    if (u32Slot >= 2)
        return;
    s_abLake[u32Slot].store(bLake);
    // Copies at most 15 characters. The array starts zeroed and its last byte is never written, so
    // a longer name is cut but still terminated. strncpy pads a shorter one with zeros, leaving
    // nothing of the previous name.
    std::strncpy(s_acName[u32Slot], pcName != nullptr ? pcName : "", sizeof s_acName[u32Slot] - 1);
}
