// The pilot-book task (task 40): shows the pages of a chart card's pilot
// book in the right pane of the chart-plus-pilot-book view.
//
// Pages are laid out by the page toolkit into a scratch page, which becomes
// the shown page only when the load succeeds, and drawn off screen into one
// of two static 800 x 600 page bitmaps. The finished bitmap becomes the
// active one under mutex 43, and the view task's layer callback
// (T_HTML_vDrawHtmlView) copies it into the pane under the same mutex.
//
// The client calls only build and send mails to mailbox 41; everything
// else but the layer callback runs in the task's thread.
#pragma once

#include "chart/t_nav_info_port.h" // HTML_DEVICE
#include "chart_sdk/graphics/gr_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "pilot_book/htk_page.h"
#include "ui/u_view.h"
#include "util/u_pixels.h"

constexpr TASK HTML_TASK = 40;
constexpr MBOX HTML_MAILBOX = 41;
constexpr SEMA SEMA_MBOX_HTML = 33;
constexpr MUTEX HTML_DRAW_RESOURCE = 43;
constexpr LAYER_ID HTML_VIEW = 29;
constexpr PRIORITY HTML_MAIL_PRIORITY = 3;
constexpr U32 HTML_URL_BYTES = 512;
constexpr U32 HTML_BITMAP_WORDS = 240000;
constexpr S32 HTML_LINE_STEP = 19;
constexpr U32 HTML_INFO_BOX_OFFSET = 105;

// The slots a page may come from; only the two card slots load.
constexpr HTML_DEVICE HTML_DEVICE_UNDEF = static_cast<HTML_DEVICE>(0);
constexpr HTML_DEVICE HTML_DEVICE_NET = static_cast<HTML_DEVICE>(1);
constexpr HTML_DEVICE HTML_DEVICE_NAND = static_cast<HTML_DEVICE>(4);
constexpr HTML_DEVICE HTML_DEVICE_MEM = static_cast<HTML_DEVICE>(5);

// CMD_ID_HTML_LOAD_URL. The strings are heap copies the receiver frees; a
// null pURL reloads the browser's page.
typedef struct tag_MSG_HTML_LOAD_URL {
    GENERIC_MESSAGE header;
    S32 s32BrowserId;
    char* pURL;
    char* pSearchComment;
    HTML_DEVICE eDevice;
    BOOLEAN bRelative;
    BOOLEAN bIndexRedirect; // sent by the task for an empty page: never redirected again
} MSG_HTML_LOAD_URL;

typedef enum tag_LINK_STATE : int {
    LINK_STATE_INACTIVE = 0,
    LINK_STATE_HYPERLINK = 1,
    LINK_STATE_PREVIOUS = 2,
    LINK_STATE_HOME = 3,
    LINK_STATE_NEXT = 4
} LINK_STATE;

typedef enum tag_SCROLL_STATE : int { SCROLL_STATE_NONE = 0, SCROLL_STATE_UP = 1, SCROLL_STATE_DOWN = 2 } SCROLL_STATE;

typedef struct tag_HTML_BROWSER_INFO {
    BITMAP HtmlInactiveBitmap;
    BITMAP HtmlActiveBitmap; // its buffer changes only under DrawResource
    GR_CONTEXT GrContext;    // the page area of the inactive bitmap
    SINT* pActiveHtmlBuffer; // the page area of the active bitmap
    MUTEX DrawResource;
    char cURL[HTML_URL_BYTES];
    HTML_DEVICE eDevice;
    LAYER_ID eView;
    SPLIT_WINDOW_TYPE eSplit;
    FOURCHARID fcidSplitPos;
    HTML_PAGE_INFO* pPageInfo; // the shown page (one of two; the other is the scratch page)
    PIXELPOS StartPos;
    HYPER_LINK_INFO LinkInfo;
    BOOLEAN bInit;
    BOOLEAN bActiveBitmapValid; // under DrawResource
    LINK_STATE eLinkState;
    SCROLL_STATE eScrollState;
    // Written under DrawResource: the view task reads them.
    S32 s32LeftBitmapMargin, s32RightBitmapMargin, s32ScreenBitmapWidth, s32DrawBitmapWidth;
    U32 u32YOffset; // the info-box offset the geometry was made with
    BOOLEAN bPrevEnable, bHomeEnable, bNextEnable;
} HTML_BROWSER_INFO;

// Client calls ----------------------------------------------------------------

// Mails a load request to the task: the URL lower-cased and cut after the
// first ".htm", which becomes ".pbp". A URL of 512 bytes or more is refused.
void T_HTML_vLoadURL(U32 u32BrowserId, const char* pURL, HTML_DEVICE eDevice, const char* pSearchComment,
                     BOOLEAN bRelative);
// access "://" host, the slot's mount folder, path; the caller frees it.
char* T_HTML_psMakeURL(const char* psAccess, const char* psHost, HTML_DEVICE eDevice, const char* psPath);
void T_HTML_vRefreshPage(U32 u32BrowserId);
void T_HTML_vRefreshAllBrowsers(void);
// The view and pane are the pilot book's (UNKNOWN_VIEW / UNKNOWN_SPLIT: the
// current ones).
BOOLEAN T_HTML_bIsMyView(LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit);
void T_HTML_vInitBrowser(U32 u32BrowserId, LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit, FOURCHARID fcidSplitPos,
                         MUTEX DrawResource, U32* pBuffer0, U32* pBuffer1);

// The task ---------------------------------------------------------------------

void T_HTML_vMain(void);
void T_HTML_vInit(void);
void T_HTML_vHandleMail(MSGHEADER* pMail);

// Steps, public for the tests.
BOOLEAN T_HTML_bLoadPage(U32 u32BrowserId, char* pUrlPath, HTML_DEVICE eDevice, char* pSearchComment,
                         BOOLEAN bRelative, BOOLEAN bIndexRedirect);
void T_HTML_vLoadHomepage(void);
int T_HTML_nGetPageNumber(const char* pcURL);
void T_HTML_vActivateNextLink(void);
void T_HTML_vActivatePrevLink(void);
void T_HTML_vFollowLink(void);
void T_HTML_vScrollUp(void);
void T_HTML_vScrollDown(void);
void T_HTML_vPageUp(void);
void T_HTML_vPageDown(void);
void T_HMTL_vNoScroll(void);
BOOLEAN T_HTML_bKeysRegistered(void);
// The browser record (browser 0), read by the tests.
HTML_BROWSER_INFO* T_HTML_pBrowser(void);
// Pages drawn since the process started.
U32 T_HTML_u32DrawCount(void);

// The pane ---------------------------------------------------------------------

U32 T_HTML_u32YOffset(void);
void T_HTML_vUpdateBrowserGraphicsContext(U32 u32BrowserId);
void T_HTML_vDrawPage(U32 u32BrowserId);
// The layer callback of the pane, run by the view task.
void T_HTML_vDrawHtmlView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
