// The port queries of the chart-info task and the two extras a port (or a
// stand-alone photo point) may carry on the chart card: its pilot-book page,
// opened in the split chart and pilot-book view, and its panoramic photo,
// loaded into the info page in photo mode.
//
// Points are Mercator metres on the chart (the chart offset applied by the
// caller). The queries keep no state and run in any task; the two requests
// run in the chart-info task under its recovery point. Texts are bounded by
// their blocks (127 bytes): a pilot-book name or a photo path that does not
// fit is refused, never cut into another file's name.
#pragma once

#include "chart/t_chart_upcalls.h" // HTML_DEVICE
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_types.h"

// The port search radius: the map range times this.
constexpr double NAV_PORT_RANGE_TO_RADIUS = 0.0390625;
// Text blocks of the pilot-book and photo requests, with their NUL.
constexpr U32 NAV_PORT_TEXT_BYTES = 127;
// The pilot book's folder on the card.
constexpr const char* NAV_PILOT_BOOK_FOLDER = "orvane/charts/pb";

// ---- The pilot-book browser's calls (chart/t_chart_upcalls.h) ----

// ---- Queries ----

// A port exactly at the cursor, or strictly nearer than the radius of the
// map range (nautical miles).
BOOLEAN T_NAV_INFO_bPortInRadius(const POINT* pptCursor, const POINT* pptPort, double fRange);
// TRUE when a port lies at the point or strictly within the radius: its
// point and code.
BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT* pptCursor, POINT* pptPort, int* pPortCode);
// TRUE when the port at the point has a pilot-book page: its file name (at
// most nFilenameLength characters), its name (at most nMarinaLength, empty
// when unreadable) and the chart id; each output optional.
BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT* pptMM, char* pFilename, int nFilenameLength, char* pMarina,
                                          int nMarinaLength, int* pChartId);
// TRUE when a photo point belongs to the port at the point (bIsPortPos) or
// lies near it: the photo file's map context, the point's feature and the
// photo file's text resources.
BOOLEAN T_NAV_INFO_bSearchForPhoto(const POINT* pptMM, MAPCONTEXT2* pMapContext, FEATURECONTEXT2* pFeatureContext,
                                   RESOURCECONTEXT2** ppResourceContext, BOOLEAN bIsPortPos);

// ---- Requests (chart-info task) ----

void T_NAV_INFO_vOpenPilotBook(const POINT* pptMM, const POSITION* ppos);
void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos);

// The photo's number (decimal, imgfil) and folder relative to the card
// root (flpath, backslashes turned to '/'; empty when absent) of a found
// photo point, and OK; a hard read error is returned as it is, and a point
// without a number gives the engine's answer for the missing attribute.
ERRORCODE T_NAV_INFO_eGetPhotoInfo(MAPCONTEXT2* pMapContext, FEATURECONTEXT2* pFeatureContext,
                                   RESOURCECONTEXT2* pResourceContext, char* pcPhotoId, char* pcFolder);
// Looks through the folder on card slot 0, then 1 (those inserted) and
// loads the first entry whose name begins with the photo id (letter case
// ignored) while the page wants a photo. TRUE when a photo was loaded.
BOOLEAN T_NAV_INFO_bFindAndLoadPhoto(const char* pcPhotoId, const char* pcFolder);
// Decodes the file into the page's photo bitmap (mutex 12, then 44).
BOOLEAN T_NAV_INFO_bLoadPhoto(const char* pcDirectory, const char* pcName);
