// The pictures of the engine and gauge pages: backgrounds, dial faces,
// fills, needles, ticks, lamps and overlays, drawn by the program itself at
// first use in the sizes the pages' layouts expect.
#pragma once

#include "graphics/g_image.h"

// Backgrounds drawn without alpha.
extern IMAGE CZarnel_G_background;   // 800 x 600
extern IMAGE CZarnel_G_databox;      // 800 x 105
extern IMAGE CZarnel_eng_background; // 800 x 600

extern IMAGE32 CZarnel_gauge_background;                        // 563 x 257
extern IMAGE32 CZarnel_gauge_compass_background;                // 563 x 257, the lowest panel
extern IMAGE32 CZarnel_sgaugefill;                              // 257 x 204
extern IMAGE32 CZarnel_G_barfill;                               // 80 x 380
extern IMAGE32 CZarnel_compassCOG, CZarnel_compassHDG;          // 8 x 144
extern IMAGE32 CZarnel_sgauge_Major_tick, CZarnel_sgauge_Minor_tick; // 10 x 10, 5 x 5
extern IMAGE32 ZZ_CZarnel_gauge_merge;                          // 800 x 600
extern IMAGE32 ZZ_CZarnel_D_unitsspacer;                        // 2 x 50
extern IMAGE32 CZarnel_eng_Lbgfill, CZarnel_eng_Rbgfill;        // 210 x 236
extern IMAGE32 CZarnel_ENGgaugefill;                            // 257 x 182
extern IMAGE32 CZarnel_eng_portfill, CZarnel_eng_port_Pointer;  // 636 x 319, 6 x 326
extern IMAGE32 CZarnel_eng_starfill, CZarnel_eng_star_Pointer;  // 480 x 240, 6 x 240
extern IMAGE32 CZarnel_eng_cel;                                 // 34 x 29
extern IMAGE32 ZZ_CZarnel_2eng_merge;                           // 800 x 600
extern IMAGE32 CZarnel_D_background;                            // 800 x 600
extern IMAGE32 CZarnel_eng_1engfill, CZarnel_1eng_Pointer;      // 624 x 316, 6 x 322
extern IMAGE32 ZZ_CZarnel_1eng_merge;                           // 800 x 600

// Draws every picture once; later calls do nothing.
void GAUGES_vMakeArt(void);
