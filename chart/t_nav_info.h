// The chart object info page: the full-screen pop-up that describes a point
// of the chart as a scrollable list of text lines, optionally with the
// 24-hour tide or current graph of a station under the list, or in photo
// mode a full-screen photo in place of the list. "Retrieving Data" is shown
// over it while its content is gathered.
//
// The chart-info task opens and fills the page; the view task draws it (the
// layer NAV_INFO_LAYER); the navigation task gets its keys (they are taken
// for the navigation's mailbox) and passes them to T_NAV_INFO_bHandleKeys,
// and closes it when its settings are reset. Mutex RES_NAV_INFO (a kernel
// mutex, so its owner task may take it again) guards every bit of page
// state: each operation holds it for its whole length.
//
// Lines: at most NAV_INFO_MAX_LINES; a line is at most NAV_INFO_LINE_WIDTH
// pixels wide in the 16 x 17 font including its indent (20 pixels a level).
// A wider text is wrapped at word ends into segments, each a line of its
// own, the later ones one level deeper; a single word wider than the line
// is broken at the last character that fits. A line that fits is kept to
// NAV_INFO_LINE_CHARS characters.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include <string>
#include <vector>
#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_types.h"
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

constexpr MUTEX RES_NAV_INFO = 12;
constexpr LAYER_ID NAV_INFO_LAYER = 291;
constexpr U32 NAV_INFO_MAX_LINES = 286;
constexpr S32 NAV_INFO_LINE_WIDTH = 355;
constexpr S32 NAV_INFO_INDENT_PIXELS = 20;
constexpr U32 NAV_INFO_LINE_CHARS = 42;
// Lines in view without and with a graph.
constexpr U32 NAV_INFO_VISIBLE_LINES = 9;
constexpr U32 NAV_INFO_VISIBLE_LINES_GRAPH = 5;
// The graph bitmap.
constexpr U32 NAV_INFO_GRAPH_WIDTH = 460;
constexpr U32 NAV_INFO_GRAPH_HEIGHT = 180;
// A vessel within this distance of the point is described.
constexpr float NAV_INFO_VESSEL_RANGE_NM = 10.0f;

extern TEXT_TABLE Chart_Info; // the title at set-up, the info menu's name (nav/core/t_nav_cursor_items.h)
extern TEXT_TABLE Latitude;
extern TEXT_TABLE Longitude;

// Opens (or re-opens) an empty page: keys taken for the navigation's
// mailbox, the layer registered, "Retrieving Data" shown.
void T_NAV_INFO_vSetup(BOOLEAN bIsPhoto, BOOLEAN bIsChart);
// Closes the page if it is open (the argument is not used).
void T_NAV_INFO_vReset(U32 u32Priority);
// Appends a copy of the line (wrapped when wider than the line); FALSE when
// the page is closed or full. A bMalloced text (H_MEMORY_pvMalloc) is freed
// in every case.
BOOLEAN T_NAV_INFO_bAddLine(const char* sLine, BOOLEAN bMalloced, S32 nIndent);
// The text stands on the page starting at a line of that indent, whole or
// wrapped over the lines that follow.
BOOLEAN T_NAV_INFO_bLineExists(const char* sLine, S32 nIndent);
// Replaces the first line whose first 44 characters equal the old text's by
// a copy of the new text (42 characters at most). The caller keeps its text.
BOOLEAN T_NAV_INFO_bReplaceLine(const char* sOldLine, const char* sNewLine, BOOLEAN bMalloced);
// The layer's painter.
void T_NAV_INFO_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// TRUE when the page took the key.
BOOLEAN T_NAV_INFO_bHandleKeys(const MSG_KEY_CHANGE* pMsg);
// Fills the open page for a map point (Mercator metres) and its position
// (degrees): the position, the lake-chart texts, the cursor waypoint, a
// vessel nearby and the vector chart's description. Chart-info task.
void T_NAV_INFO_vFill(const POINT* pptMM, const POSITION* ppos);
// Redraws the graph after a palette change.
void T_NAV_INFO_vRedrawGraph(void);

// The vector chart's description of a point (see t_nav_info_chart.cpp).
void T_NAV_INFO_vAddChartInfo(POINT ptMM);

// ---- For the descriptions and the tests ----

// The page is open / shows "Retrieving Data" / holds a graph.
BOOLEAN T_NAV_INFO_bIsActive(void);
BOOLEAN T_NAV_INFO_bRetrievingData(void);
BOOLEAN T_NAV_INFO_bGraphPresent(void);
BOOLEAN T_NAV_INFO_bPhotoPresent(void);
// The page's position format and language.
U32 T_NAV_INFO_u32Language(void);
U32 T_NAV_INFO_u32PositionFormat(void);
// Sets the graph of a station up when the page is open, shows no photo and
// has no graph yet (the first station of a page): its table, site code, kind
// and day, a new graph bitmap and the drawing's result.
void T_NAV_INFO_vSetupGraph(BPTABLE* pTable, SINT nSiteCode, BOOLEAN bTideStation, S32 nDate);
// The lines (a copy), their indents, the first line shown.
U32 T_NAV_INFO_u32Count(void);
U32 T_NAV_INFO_u32Top(void);
bool T_NAV_INFO_bLine(U32 u32Line, char* pcText, U32 u32Bytes, S32* pnIndent);
// The panoramic photo: the page is open in photo mode and has no photo
// yet; the photo bitmap (800 x 600 over the shared buffer) given the photo's
// path (H_MEMORY_pvMalloc, the page frees it; freed at once and null when
// the page does not want a photo); the photo decoded; its path; and the
// end of "Retrieving Data".
BOOLEAN T_NAV_INFO_bWantsPhoto(void);
BITMAP* T_NAV_INFO_pAttachPhoto(char* pcName);
void T_NAV_INFO_vSetPhotoPresent(BOOLEAN bPresent);
bool T_NAV_INFO_bPhotoName(char* pcText, U32 u32Bytes);
void T_NAV_INFO_vRetrievingDone(void);
// The page's title (an open page only).
void T_NAV_INFO_vSetTitle(const TEXT_TABLE* psTitle);
const TEXT_TABLE* T_NAV_INFO_psTitle(void);
// A chart reload: the graph's table is gone, the graph with it.
void T_NAV_INFO_vChartsReloaded(void);
