// Item names (see the header).
#include "nav/core/t_nav_edit_names.h"

#include "graphics/g_string.h"

void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP* pDest, COLOR colorFont, POINT* pAnchor, const FONT_DEF* pFont,
                                      const char* pString)
{
    if (pDest == nullptr || pAnchor == nullptr || pFont == nullptr)
        return;
    // The cast hands the text over as unsigned bytes, so a character such as 0xBA arrives as 186
    // even where plain char is signed.
    G_STRING_vPut(pDest, colorFont, pAnchor, pFont, (const BYTE*)pString);
}

U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF* pFont, const char* pString)
{
    return G_STRING_u32GetWidth(pFont, (const BYTE*)pString);
}
