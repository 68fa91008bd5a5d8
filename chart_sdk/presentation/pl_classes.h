// Object classes and attribute codes the presentation rules look at, in the
// engine's numbering.
#pragma once

#include "chart_sdk/engine/ch2types.h"

namespace pl {

// These are UCHAR because they are compared with the one-byte ucS57Type of a feature record and
// serve as switch labels. Some rules test ranges, not single codes: beacons as BCNCAR (5) to
// BCNSPP (9), buoys as BOYCAR (11) to BOYSPP (16). A class numbered inside such a range is
// therefore treated as a member of it.
constexpr UCHAR ACHARE = 1, ADMARE = 3, BRIDGE = 17, BUAARE = 18, CANALS = 22, CBLOHD = 25, CBLSUB = 26,
                COALNE = 29, CONVYR = 30, DAMCON = 39, DEPARE = 41, DEPCNT = 42, DRGARE = 46, FAIRWY = 52,
                FLODOC = 54, FSHFAC = 59, HULKES = 66, ICEARE = 67, LAKARE = 70, LNDRGN = 77, MARCUL = 92,
                NAVLNE = 95, OBSTRN = 96, PIPOHD = 103, PONTON = 105, PYLONS = 108, RAPIDS = 114, RCRTCL = 115,
                RECTRC = 119, RESARE = 120, RIVERS = 122, SBDARE = 126, SLCONS = 131, SPLARE = 137, TSEZNE = 146,
                UWTROC = 154, VEGATN = 155, WRECKS = 159, ROAEDG = 208;

// Attribute codes are numbered apart from the classes and overlap them: RESTRN and RESARE are both
// 120, STATUS and SLCONS both 131. The compiler accepts either kind where the other is meant, so
// check which one a call or comparison takes.
constexpr int CATACH = 7, CATBUA = 10, CATFIF = 24, CATICE = 32, CATLND = 37, CATMPA = 40, CATOBS = 42, CATREA = 52,
              CATTRK = 65, CATVEG = 67, INFORM = 98, JRSDTN = 99, NATSUR = 108, RESTRN = 120, STATUS = 131,
              VALDCO = 138, VALSOU = 143, CATROA = 158;

// Point presentation.
constexpr UCHAR BCNCAR = 5, BCNISD = 6, BCNLAT = 7, BCNSAW = 8, BCNSPP = 9, BOYCAR = 11, BOYINB = 12, BOYISD = 13,
                BOYLAT = 14, BOYSAW = 15, BOYSPP = 16, BUISGL = 19, CGUSTA = 27, CTRPNT = 35, DAYMAR = 40,
                FOGSIG = 56, FORSTC = 57, LIGHTS = 71, LITFLT = 72, LITVES = 73, LNDMRK = 76, MORFAC = 94,
                OFSPLF = 97, PILBOP = 100, PILPNT = 101, PRDARE = 107, RADLNE = 109, RADRFL = 110, RADSTA = 112,
                RDOCAL = 117, RDOSTA = 118, RETRFL = 121, RSCSTA = 123, RTPBCN = 124, SILTNK = 128, SISTAT = 129,
                SISTAW = 130, TOPMAR = 143, WEDKLP = 158, ANNOTA = 201, POIWRK = 213, PSGIIO = 214, PANPHO = 215;

// The same overlap holds here, for example COLOUR and LITFLT are both 72.
constexpr int BCNSHP = 1, BOYSHP = 2, CATCAM = 11, CATCTR = 19, CATLIT = 35, CATLMK = 36, CATMOR = 39, CATPRA = 48,
              CATRAS = 51, CATSIL = 59, CATSLC = 62, CATWRK = 70, COLOUR = 72, COMCHA = 74, FUNCTN = 89,
              LITVIS = 102, MARSYS = 103, OBJNAM = 109, ORIENT = 110, SECTR1 = 122, SECTR2 = 123, TOPSHP = 135,
              TRAFIC = 136, VALNMR = 142, WATLEV = 151, DSPCNT = 164, SUBCAT = 199, CATSER = 204;

} // namespace pl
