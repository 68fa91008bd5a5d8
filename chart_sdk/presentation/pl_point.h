// Point layers: spot soundings (layer code 140) in the sounding style.
#pragma once

#include "chart_sdk/engine/ch2featu.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/presentation/pl_types.h"

constexpr UCHAR PL_SOUNDINGS_LAYER = 140;

ERRORCODE pltr_DrawPointLayer(PLTK_WINDOWINFO* psWindow, const PLT_CONSTDBASE* psConst, MAPCONTEXT2* psMap,
                              LAYERCONTEXT2* psLayer, RESOURCECONTEXT2* psResource);
