// Object classes and attribute codes the presentation rules look at, in the
// engine's numbering.
#pragma once

#include "chart_sdk/engine/ch2types.h"

namespace pl {

constexpr UCHAR ACHARE = 1, ADMARE = 3, BRIDGE = 17, BUAARE = 18, CANALS = 22, CBLOHD = 25, CBLSUB = 26,
                COALNE = 29, CONVYR = 30, DAMCON = 39, DEPARE = 41, DEPCNT = 42, DRGARE = 46, FAIRWY = 52,
                FLODOC = 54, FSHFAC = 59, HULKES = 66, ICEARE = 67, LAKARE = 70, LNDRGN = 77, MARCUL = 92,
                NAVLNE = 95, OBSTRN = 96, PIPOHD = 103, PONTON = 105, PYLONS = 108, RAPIDS = 114, RCRTCL = 115,
                RECTRC = 119, RESARE = 120, RIVERS = 122, SBDARE = 126, SLCONS = 131, SPLARE = 137, TSEZNE = 146,
                UWTROC = 154, VEGATN = 155, WRECKS = 159, ROAEDG = 208;

constexpr int CATACH = 7, CATBUA = 10, CATFIF = 24, CATICE = 32, CATLND = 37, CATMPA = 40, CATOBS = 42, CATREA = 52,
              CATTRK = 65, CATVEG = 67, INFORM = 98, JRSDTN = 99, NATSUR = 108, RESTRN = 120, STATUS = 131,
              VALDCO = 138, VALSOU = 143, CATROA = 158;

} // namespace pl
