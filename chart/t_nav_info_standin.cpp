// STAND-INS of the tide graph and the vessel page (see the header).
#include "chart/t_nav_info_standin.h"

#include "chart/t_nav_info.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "nmea/ais/ais_exe.h"

#include <cstdio>

// Fills two parts of the info page in a simple form: a coloured field with one line of text for a
// station's day, and up to two text lines for a vessel. The two functions share no state, and each
// returns early on null input.
BOOLEAN T_NAV_INFO_bDrawGraph(BITMAP* pBitmap, BPTABLE* pTable, SINT nSiteCode, BOOLEAN bTideStation, S32 nDate)
{
    if (pBitmap == nullptr || pBitmap->pBuffer == nullptr || pTable == nullptr)
        return FALSE;
    POINT pt = {0, 0};
    G_BOX_vDrawFilled(pBitmap, COLOR_colorRead(&gCOLOR_pcolColorTable[129]), &pt, pBitmap->pixels_wide,
                      pBitmap->pixels_high);
    char ac[64];
    // Whole days of 86400 seconds: 200000 gives day 2.
    snprintf(ac, sizeof ac, "%s %d day %ld", bTideStation ? "Tide" : "Current", (int)nSiteCode,
             (long)(nDate / 86400));
    pt = {10, (S32)pBitmap->pixels_high / 2};
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    G_STRING_vPut(pBitmap, COLOR_colorRead(&gCOLOR_pcolColorTable[131]), &pt,
                  pFont != nullptr ? pFont : &vondrel_16x17_font_def, reinterpret_cast<const BYTE*>(ac));
    return TRUE;
}

void T_NAV_INFO_vFillVessel(const struct tag_ais_DeviceInfo* pTarget)
{
    if (pTarget == nullptr)
        return;
    char ac[44];
    snprintf(ac, sizeof ac, "MMSI: %u", (unsigned)pTarget->aisInfo.MMSI);
    // Once the page refuses a line, the name is not tried.
    if (!T_NAV_INFO_bAddLine(ac, FALSE, 0))
        return;
    // One byte longer than the field and zeroed, so a name that fills the field still ends with a
    // NUL.
    char acName[sizeof pTarget->aisInfo.Name + 1] = {};
    for (size_t i = 0; i < sizeof pTarget->aisInfo.Name && pTarget->aisInfo.Name[i] != 0; ++i)
        acName[i] = (char)pTarget->aisInfo.Name[i];
    if (acName[0] != 0)
        T_NAV_INFO_bAddLine(acName, FALSE, 1);
}
