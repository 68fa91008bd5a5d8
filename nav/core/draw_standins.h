// STAND-INS for what the navigation painters need of modules not built
// yet: the name drawing and measuring of the group manager's editors, the
// route-start search of the navigation store, the chart application's
// point-of-sale test and the snapshot thumbnail layer.
//
// Each keeps the name and arguments of the real call so that the painters
// do not change when the real module replaces it; delete the stand-in then.
// The recorders keep what they were given for the tests to read; every
// recorder is safe to call from any thread.
#pragma once

#include "nav/core/t_nav_snapshot.h" // the preview layer's callback

#include "graphics/g_fonts.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// ---- Item names (the editors) ----

// Draws the name with its baseline-left point at the anchor, which moves to
// the end of the text, and records the call.
void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP* pDest, COLOR colorFont, POINT* pAnchor, const FONT_DEF* pFont,
                                      const char* pString);
U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF* pFont, const char* pString);

typedef struct tag_NAV_STANDIN_NAME {
    std::string sText;
    POINT ptAnchor; // as given
    const FONT_DEF* pFont;
    COLOR color;
} NAV_STANDIN_NAME;
std::vector<NAV_STANDIN_NAME> NAV_STANDIN_vNamesDrawn(void);

// Forgets every recorded call of the recorders in this file.
void NAV_STANDIN_vForgetDrawing(void);
