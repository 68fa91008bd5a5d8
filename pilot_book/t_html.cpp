// The pilot-book task (see the header): mails, keys, page loads, link and
// button selection, scrolling.
//
// A load lays the page out into the scratch page and swaps it with the
// shown one only when the layout succeeded, so a failed load leaves the
// old page on screen and in the record. An empty page asks once for the
// index of its parent folder; the request is marked so that an empty or
// missing index does not ask again.
#include "pilot_book/t_html.h"

#include "chart/u_chart_cache.h"
#include "graphics/color.h"
#include "graphics/u_palette.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/linux_fs.h"
#include "kernel/lm_log.h"
#include "pilot_book/pb_file.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Constants -----------------------------------------------------------------

namespace {

// Runs the page viewer as one task fed by a mailbox: T_HTML_vMain waits for mails and
// T_HTML_vHandleMail acts on them. T_HTML_vInit must come first, as it points the browser record
// at a page; the run-system mail then sets up the browser and asks for the home page. Page loads
// are mails too, even when the task itself wants one, and T_HTML_bLoadPage does the layout when
// the mail is handled. Keys change the selection or the start row in the shared browser record and
// redraw from it.
constexpr LAYER_ID CURRENT_VIEW = -3;
// The mask for unregistering; it has to cover the keys that vCheckKeyRegistration registers.
constexpr U32 HTML_KEYS = KEY_GOTO | KEY_ZOOM_IN | KEY_ZOOM_OUT | KEY_CURSOR;
// One full turn through the four selectable states, so the search ends even when nothing can be
// selected.
constexpr int LINK_ATTEMPTS = 4;
constexpr size_t BASE_NAME_BYTES = 16;
constexpr const char* HOME_PAGE = "orvane/charts/pb/index.pbp";

constexpr FOURCHARID KEY_THTM = FCID("THTM");
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_CVAS = FCID("CVAS");
constexpr FOURCHARID KEY_SZCH = FCID("SZCH");
constexpr FOURCHARID KEY_SPAL = FCID("SPAL");
constexpr FOURCHARID KEY_CSD0 = FCID("CSD0");
constexpr FOURCHARID KEY_CSD1 = FCID("CSD1");
constexpr FOURCHARID KEY_IPPB = FCID("IPPB");

// Colour-table entries of the chart palette's link and highlight colours.
constexpr U32 LINK_COLOUR_ENTRY = 177;
constexpr U32 HIGHLIGHT_COLOUR_ENTRY = 178;

// Chart-palette indices of the page.
constexpr GL_COLOUR PAGE_FG = 0, PAGE_BG = 15, PAGE_LINK = 29, PAGE_HIGHLIGHT_FG = 30, PAGE_HIGHLIGHT_BG = 15;

// State ----------------------------------------------------------------------

U32 s_HtmlBitmapBuffer0[HTML_BITMAP_WORDS];
U32 s_HtmlBitmapBuffer1[HTML_BITMAP_WORDS];
// One page is shown and the other is scratch. They change roles by moving pPageInfo, so these
// large records are never copied.
HTML_PAGE_INFO s_aPages[2];
HTML_BROWSER_INFO s_HtmlBrowserInfo[1];
// Mirrors what is registered with the keyboard, so that repeated view mails neither register nor
// unregister twice.
bool s_bKeysRegistered = false;

HTML_BROWSER_INFO& browser(void) { return s_HtmlBrowserInfo[0]; }

HTML_PAGE_INFO* scratchPage(void)
{
    return browser().pPageInfo == &s_aPages[0] ? &s_aPages[1] : &s_aPages[0];
}

// Reads through pPageInfo, which is null until T_HTML_vInit has run.
const PAGE_DETAILS& details(void) { return browser().pPageInfo->displayinfo.page_details; }
S32 windowHeight(void) { return details().winDim.ph; }
S32 pageHeight(void) { return details().max_height; }

void goodClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
void badClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }
void draw(void) { T_HTML_vDrawPage(0); }

bool exists(const char* pcUnitPath)
{
    char buf[1024];
    const char* pc = L_ROOT_pcResolve(pcUnitPath, buf, sizeof buf);
    return pc != nullptr && FS_GetFileAttributes(pc) != FS_ATTR_MISSING;
}

// Null means either a null input or no memory; a caller that must tell them apart tests its input
// first, as T_HTML_vLoadURL does.
char* dupOrNull(const char* pc)
{
    if (pc == nullptr)
        return nullptr;
    const size_t n = strlen(pc) + 1;
    char* p = static_cast<char*>(H_MEMORY_pvMalloc((U32)n));
    if (p != nullptr)
        memcpy(p, pc, n);
    return p;
}

// Takes over pURL and pComment. They travel in the mail and are freed when it is handled, or are
// freed here if no mail can be made, so the caller must not touch them afterwards.
void sendLoad(S32 s32Browser, char* pURL, HTML_DEVICE eDevice, char* pComment, BOOLEAN bRelative,
              BOOLEAN bRedirect)
{
    auto* m = static_cast<MSG_HTML_LOAD_URL*>(H_MEMORY_pvMalloc(sizeof(MSG_HTML_LOAD_URL)));
    if (m == nullptr) {
        H_MEMORY_vFree(pURL);
        H_MEMORY_vFree(pComment);
        return;
    }
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_HTML_LOAD_URL;
    m->s32BrowserId = s32Browser;
    m->pURL = pURL;
    m->pSearchComment = pComment;
    m->eDevice = eDevice;
    m->bRelative = bRelative;
    m->bIndexRedirect = bRedirect;
    L_MBOX_Send(HTML_MAILBOX, &m->header.msghdr, HTML_MAIL_PRIORITY, 0);
}

// A null URL makes T_HTML_bLoadPage lay out the shown page again.
void sendReload(void) { sendLoad(0, nullptr, HTML_DEVICE_UNDEF, nullptr, FALSE, FALSE); }

// The request of a relative URL made by the task itself.
void requestRelative(const char* pcURL, BOOLEAN bRedirect = FALSE)
{
    // The URL is resolved against the shown page when the mail is handled, not when it is sent.
    sendLoad(0, dupOrNull(pcURL), browser().eDevice, nullptr, TRUE, bRedirect);
}

bool isAbsolute(const char* pc)
{
    if (pc[0] == '/')
        return true;
    for (const char* p = pc; *p != '\0' && *p != '/' && *p != '#' && *p != '?'; ++p) {
        if (*p == ':')
            return p != pc;
    }
    return false;
}

// "./%d.pbp" of page n resolved against the shown page, as a unit path.
bool sequentialPageExists(int n)
{
    char rel[32];
    snprintf(rel, sizeof rel, "./%d.pbp", n);
    char* pcFile = HTWWWToLocal(rel, browser().cURL, nullptr);
    const bool b = pcFile != nullptr && exists(pcFile);
    HTMemory_free(pcFile);
    return b;
}

// Works from cURL, so it must run after the URL of the new page has been stored. A page number of
// 0 means the name has no usable number, and then there are no neighbours to step to.
void vUpdateLinkState(void)
{
    HTML_BROWSER_INFO& b = browser();
    const int n = T_HTML_nGetPageNumber(b.cURL);
    if (n != 0) {
        b.bPrevEnable = sequentialPageExists(n - 1) ? TRUE : FALSE;
        b.bNextEnable = sequentialPageExists(n + 1) ? TRUE : FALSE;
        b.bHomeEnable = TRUE;
    } else {
        b.bPrevEnable = FALSE;
        b.bNextEnable = FALSE;
        // On the top home page the button would lead nowhere new, so it is off there.
        b.bHomeEnable = strstr(b.cURL, HOME_PAGE) == nullptr ? TRUE : FALSE;
    }
    // A selected link belongs to the page that was replaced and is always dropped. A selected
    // button stays while it is enabled, so pressing the key again goes on to the next page.
    if (b.eLinkState == LINK_STATE_HYPERLINK || (b.eLinkState == LINK_STATE_PREVIOUS && !b.bPrevEnable) ||
        (b.eLinkState == LINK_STATE_HOME && !b.bHomeEnable) || (b.eLinkState == LINK_STATE_NEXT && !b.bNextEnable))
        b.eLinkState = LINK_STATE_INACTIVE;
}

bool buttonEnabled(LINK_STATE s)
{
    const HTML_BROWSER_INFO& b = browser();
    return (s == LINK_STATE_PREVIOUS && b.bPrevEnable) || (s == LINK_STATE_HOME && b.bHomeEnable) ||
           (s == LINK_STATE_NEXT && b.bNextEnable);
}

bool linkAbove(void) { return browser().LinkInfo.pos.py < browser().StartPos.py; }
// The window shows rows StartPos.py up to, but not including, StartPos.py + height. With a start
// of 100 and a height of 200, a link at 299 is visible and one at 300 is below.
bool linkBelow(void) { return browser().LinkInfo.pos.py >= browser().StartPos.py + windowHeight(); }

// Steps down from the link just activated (r its result) past links above
// the window: a visible link, or none (deactivated).
bool settleDown(ERRORCODE r)
{
    HTML_PAGE_INFO* page = browser().pPageInfo;
    // Links above the window are passed over until one is not above it or the toolkit reports an
    // error.
    while (r == HTK_OK && linkAbove())
        r = htk_activateHyperLink(page, HTML_DOWN, &browser().LinkInfo);
    // The link reached may lie beyond the bottom edge; it is deactivated, so that no selection
    // stays out of sight.
    if (r != HTK_OK || linkBelow()) {
        htk_deactivateHyperLink(page);
        return false;
    }
    return true;
}

// The mirror of settleDown: steps up past links below the window and rejects one that lies above
// it.
bool settleUp(ERRORCODE r)
{
    HTML_PAGE_INFO* page = browser().pPageInfo;
    while (r == HTK_OK && linkBelow())
        r = htk_activateHyperLink(page, HTML_UP, &browser().LinkInfo);
    if (r != HTK_OK || linkAbove()) {
        htk_deactivateHyperLink(page);
        return false;
    }
    return true;
}

// The ring runs through the visible links, then previous, home, next and back to the links. A step
// into a link activates it in the page and fills LinkInfo, so calling this has effects beyond its
// result.
LINK_STATE nextState(LINK_STATE s)
{
    HTML_PAGE_INFO* page = browser().pPageInfo;
    HYPER_LINK_INFO* info = &browser().LinkInfo;
    switch (s) {
    case LINK_STATE_INACTIVE:
    case LINK_STATE_NEXT:
        if (page->displayinfo.num_hyper_links == 0)
            return LINK_STATE_PREVIOUS;
        // Starts from the first link of the page, not of the window; settleDown brings it into
        // view or gives up.
        return settleDown(htk_activateHyperLink(page, HTML_START, info)) ? LINK_STATE_HYPERLINK : LINK_STATE_PREVIOUS;
    case LINK_STATE_HYPERLINK:
        return settleDown(htk_activateHyperLink(page, HTML_DOWN, info)) ? LINK_STATE_HYPERLINK : LINK_STATE_PREVIOUS;
    case LINK_STATE_PREVIOUS:
        return LINK_STATE_HOME;
    case LINK_STATE_HOME:
        return LINK_STATE_NEXT;
    }
    return LINK_STATE_INACTIVE;
}

// The same ring backwards: from nothing selected it starts at the next button, and from previous
// it enters the links at the last one.
LINK_STATE prevState(LINK_STATE s)
{
    HTML_PAGE_INFO* page = browser().pPageInfo;
    HYPER_LINK_INFO* info = &browser().LinkInfo;
    switch (s) {
    case LINK_STATE_INACTIVE:
        return LINK_STATE_NEXT;
    case LINK_STATE_HYPERLINK:
        return settleUp(htk_activateHyperLink(page, HTML_UP, info)) ? LINK_STATE_HYPERLINK : LINK_STATE_NEXT;
    case LINK_STATE_PREVIOUS:
        if (page->displayinfo.num_hyper_links == 0)
            return LINK_STATE_NEXT;
        return settleUp(htk_activateHyperLink(page, HTML_END, info)) ? LINK_STATE_HYPERLINK : LINK_STATE_NEXT;
    case LINK_STATE_HOME:
        return LINK_STATE_PREVIOUS;
    case LINK_STATE_NEXT:
        return LINK_STATE_HOME;
    }
    return LINK_STATE_INACTIVE;
}

// Steps until a link or an enabled button is reached. With no links and only home enabled, going
// forward from inactive passes previous and stops at home on the second step.
void cycleLinks(LINK_STATE (*step)(LINK_STATE))
{
    HTML_BROWSER_INFO& b = browser();
    bool found = false;
    for (int i = 0; i < LINK_ATTEMPTS && !found; ++i) {
        b.eLinkState = step(b.eLinkState);
        found = b.eLinkState == LINK_STATE_HYPERLINK || buttonEnabled(b.eLinkState);
    }
    if (!found)
        b.eLinkState = LINK_STATE_INACTIVE;
    // Drawn even when nothing was found, because the steps may have deactivated the link shown as
    // selected.
    draw();
}

void vCheckKeyRegistration(LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit)
{
    if (T_HTML_bIsMyView(eView, eSplit)) {
        if (!s_bKeysRegistered) {
            U_KEYBOARD_bRegisterKeys(HTML_MAILBOX, KEY_GOTO, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
            U_KEYBOARD_bRegisterKeys(HTML_MAILBOX, KEY_ZOOM_IN | KEY_ZOOM_OUT, KEY_CHANGE, FALSE, FALSE,
                                     NOT_CURSOR_KEY, REGISTER_VIEW);
            U_KEYBOARD_bRegisterKeys(HTML_MAILBOX, KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_4, REGISTER_VIEW);
            s_bKeysRegistered = true;
        }
    } else if (s_bKeysRegistered) {
        U_KEYBOARD_bUnregisterKeys(HTML_MAILBOX, HTML_KEYS);
        s_bKeysRegistered = false;
    }
}

// A palette id other than 1, 2 or 3 leaves both entries as they were.
void vHandlePaletteChange(COLOR_PALETTE_ID palette)
{
    if (palette == 1) {
        gCOLOR_pcolColorTable[LINK_COLOUR_ENTRY] = 0x001F;
        gCOLOR_pcolColorTable[HIGHLIGHT_COLOUR_ENTRY] = 0xFA40;
    } else if (palette == 2 || palette == 3) {
        gCOLOR_pcolColorTable[LINK_COLOUR_ENTRY] = 0xDEC0;
        gCOLOR_pcolColorTable[HIGHLIGHT_COLOUR_ENTRY] = 0xFA40;
    }
}

void vHandleNewData(const MESSAGE_NEW_DATA* m)
{
    switch (m->FourCharId) {
    case KEY_CSD0:
    case KEY_CSD1:
        // A change on either card runs the whole search again, so the home page may come from the
        // other card.
        T_HTML_vLoadHomepage();
        break;
    case KEY_SZCH:
        // Before the browser is set up it has no page bitmaps: the context
        // made now would take two blocks of the heap for them, which the
        // set-up then drops for its own. The set-up makes the context.
        if (!browser().bInit)
            break;
        // The reload lays the page out to the size held in the graphics context, so the context
        // has to be updated before it.
        T_HTML_vUpdateBrowserGraphicsContext(0);
        sendReload();
        break;
    case KEY_SPAL:
        vHandlePaletteChange(m->dbValue.u32Val);
        sendReload();
        break;
    case KEY_CVAS:
        // This mail carries only the split, so the view is looked up; the view mail below is the
        // reverse case.
        vCheckKeyRegistration(CURRENT_VIEW, static_cast<SPLIT_WINDOW_TYPE>(m->dbValue.s32Val));
        break;
    case KEY_CVEW:
        vCheckKeyRegistration(m->dbValue.s32Val, UNKNOWN_SPLIT);
        break;
    default:
        break;
    }
}

void vHandleKeys(const MSG_KEY_CHANGE* m)
{
    // Goto does not use this test here, since T_HTML_vFollowLink makes it itself.
    const bool mine = T_HTML_bIsMyView(CURRENT_VIEW, UNKNOWN_SPLIT) != FALSE;
    switch (m->key) {
    case KEY_GOTO:
        goodClick();
        T_HTML_vFollowLink();
        return;
    case KEY_ZOOM_IN:
    case KEY_ZOOM_OUT:
        // These keys are registered for changes, so their mails come in other states than KEY_DOWN
        // too; those end the scroll.
        if (m->state == KEY_DOWN) {
            goodClick();
            if (mine)
                m->key == KEY_ZOOM_IN ? T_HTML_vPageUp() : T_HTML_vPageDown();
        } else if (mine) {
            T_HMTL_vNoScroll();
        }
        return;
    case KEY_CURSOR:
        break;
    default:
        return;
    }
    switch (m->cursor) {
    case CURSOR_NORTH:
        if (mine)
            T_HTML_vScrollUp();
        break;
    case CURSOR_SOUTH:
        if (mine)
            T_HTML_vScrollDown();
        break;
    case CURSOR_EAST:
        if (mine)
            T_HTML_vActivateNextLink();
        break;
    case CURSOR_WEST:
        if (mine)
            T_HTML_vActivatePrevLink();
        break;
    // Ends the scroll and returns before the click below.
    case CURSOR_UP:
        if (mine)
            T_HMTL_vNoScroll();
        return;
    default:
        break;
    }
    // Clicks on the first count only; higher counts move the page or the selection without another
    // good click.
    if (m->count == 1)
        goodClick();
}

void vShutdown(void)
{
    htk_initHtml_Page_Info(browser().pPageInfo);
    htk_shutdownToolKit();
}

void vRunSystem(void)
{
    H_DATABASE_bRegisterForDataWithConditions(KEY_CSD0, HTML_MAILBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(KEY_CSD1, HTML_MAILBOX, TRUE, FALSE, FALSE);
    // Sets bInit, without which a load mail is freed and nothing is laid out. The context comes
    // next because the layout needs its size, and the home page is requested last.
    T_HTML_vInitBrowser(0, HTML_VIEW, SPLIT_RIGHT_WINDOW, KEY_SZCH, HTML_DRAW_RESOURCE, s_HtmlBitmapBuffer0,
                        s_HtmlBitmapBuffer1);
    T_HTML_vUpdateBrowserGraphicsContext(0);
    T_HTML_vLoadHomepage();
}

// The layout under the chart cache's recovery point: nothing here needs
// unwinding when a chart read jumps back.
ERRORCODE layOut(const PIXELDIM* pDim, const char* pcFile, HTML_PAGE_INFO* pPage)
{
    // setjmp returns 0 when it sets the recovery point and another value when a chart read jumps
    // back to it. The jump thus ends as an ordinary error, and the caller keeps the old page.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return HTK_BAD_ARGUMENT;
    return htk_loadPage(pDim, pcFile, pPage);
}

} // namespace

// Client calls ----------------------------------------------------------------

void T_HTML_vLoadURL(U32 u32BrowserId, const char* pURL, HTML_DEVICE eDevice, const char* pSearchComment,
                     BOOLEAN bRelative)
{
    char* pcURL = nullptr;
    if (pURL != nullptr) {
        // A URL of exactly HTML_URL_BYTES characters is refused too, as its terminator would not
        // fit the browser's buffer.
        if (strlen(pURL) >= HTML_URL_BYTES) {
            log_me("pilot book: URL of %zu bytes refused\n", strlen(pURL));
            return;
        }
        pcURL = dupOrNull(pURL);
        // Sent on as null, the URL would mean a reload, so the request is dropped instead.
        if (pcURL == nullptr)
            return;
        // The file is therefore looked up under a lower-case name.
        for (char* p = pcURL; *p != '\0'; ++p)
            *p = (char)tolower((unsigned char)*p);
        // The first ".htm" and all that follows it give way to ".pbp": "a/3.html#top" becomes
        // "a/3.pbp". The fifth byte is the terminator, and it fits because ".htm" has at least one
        // byte after it.
        if (char* pc = strstr(pcURL, ".htm"))
            memcpy(pc, ".pbp", 5);
    }
    sendLoad((S32)u32BrowserId, pcURL, eDevice, dupOrNull(pSearchComment), bRelative, FALSE);
}

char* T_HTML_psMakeURL(const char* psAccess, const char* psHost, HTML_DEVICE eDevice, const char* psPath)
{
    char* pc = static_cast<char*>(H_MEMORY_pvMalloc(HTML_URL_BYTES));
    if (pc == nullptr)
        return nullptr;
    const char* pcMount = eDevice == HTML_DEVICE_MMC0 ? "/mnt/mmc0/" : eDevice == HTML_DEVICE_MMC1 ? "/mnt/mmc1/" : "";
    const int n = snprintf(pc, HTML_URL_BYTES, "%s://%s%s%s", psAccess != nullptr ? psAccess : "",
                           psHost != nullptr ? psHost : "", pcMount, psPath != nullptr ? psPath : "");
    // snprintf returns the length it needed, so a URL that was cut short is detected and not
    // handed out.
    if (n < 0 || (U32)n >= HTML_URL_BYTES) {
        H_MEMORY_vFree(pc);
        return nullptr;
    }
    return pc;
}

void T_HTML_vRefreshPage(U32 u32BrowserId)
{
    sendLoad((S32)u32BrowserId, nullptr, HTML_DEVICE_UNDEF, nullptr, FALSE, FALSE);
}

void T_HTML_vRefreshAllBrowsers(void) { T_HTML_vRefreshPage(0); }

// CURRENT_VIEW and UNKNOWN_SPLIT are replaced by what is on screen now, so a caller need only pass
// the part it knows.
BOOLEAN T_HTML_bIsMyView(LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit)
{
    if (eView == CURRENT_VIEW)
        eView = U_VIEW_eCurrentView();
    if (eSplit == UNKNOWN_SPLIT)
        eSplit = U_VIEW_eCurrentSplit();
    return eView == HTML_VIEW && eSplit == SPLIT_RIGHT_WINDOW ? TRUE : FALSE;
}

void T_HTML_vInitBrowser(U32 u32BrowserId, LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit, FOURCHARID fcidSplitPos,
                         MUTEX DrawResource, U32* pBuffer0, U32* pBuffer1)
{
    if (u32BrowserId != 0)
        return;
    HTML_BROWSER_INFO& b = browser();
    b.eView = eView;
    b.eSplit = eSplit;
    b.fcidSplitPos = fcidSplitPos;
    b.DrawResource = DrawResource;
    b.eScrollState = SCROLL_STATE_NONE;
    b.HtmlInactiveBitmap.pBuffer = pBuffer0;
    // The valid flag is cleared and the buffer replaced under one lock, so a holder of the lock
    // never sees the flag still set for the old bitmap beside the new buffer.
    L_MUTEX_LockWait(DrawResource);
    b.bActiveBitmapValid = FALSE;
    b.HtmlActiveBitmap.pBuffer = pBuffer1;
    L_MUTEX_Unlock(DrawResource);
    // Set last: it opens the way for page loads and for context updates on a split change.
    b.bInit = TRUE;
}

// The task ---------------------------------------------------------------------

void T_HTML_vInit(void)
{
    // A true result is treated as a second owner of the mailbox entry, and the unit is reset.
    if (H_DATABASE_bUpdateEverythingU32(KEY_THTM, (U32)HTML_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Somebody else registered the HTML Task Mailbox");
        U_RESET_vReset(FALSE, FALSE);
    }
    htk_initToolKit(STANDARD_WRAP);
    HTML_BROWSER_INFO& b = browser();
    if (b.pPageInfo == nullptr)
        b.pPageInfo = &s_aPages[0];
    htk_initHtml_Page_Info(&s_aPages[0]);
    htk_initHtml_Page_Info(&s_aPages[1]);
    // Stays false until the run-system mail, so a load mail that comes earlier has its strings
    // freed and changes nothing.
    b.bInit = FALSE;
    b.eDevice = HTML_DEVICE_UNDEF;
    b.cURL[0] = '\0';
    b.StartPos = PIXELPOS{0, 0};
    b.eLinkState = LINK_STATE_INACTIVE;
    b.bPrevEnable = b.bHomeEnable = b.bNextEnable = FALSE;
    s_bKeysRegistered = false;
    for (FOURCHARID k : {KEY_CVEW, KEY_CVAS, KEY_SZCH, KEY_SPAL})
        H_DATABASE_bRegisterForDataWithConditions(k, HTML_MAILBOX, TRUE, FALSE, FALSE);
}

void T_HTML_vHandleMail(MSGHEADER* pMail)
{
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pMail);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        vShutdown();
        break;
    case CMD_ID_NEW_DATA:
        vHandleNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pMail));
        break;
    case CMD_ID_KEY_CHANGE:
        vHandleKeys(reinterpret_cast<const MSG_KEY_CHANGE*>(pMail));
        break;
    case CMD_ID_RUN_SYSTEM:
        vRunSystem();
        break;
    case CMD_ID_HTML_LOAD_URL: {
        auto* m = reinterpret_cast<MSG_HTML_LOAD_URL*>(pMail);
        // T_HTML_bLoadPage frees both strings whether or not it succeeds. For another browser id
        // it is not called, so they are freed in the branch below.
        if (m->s32BrowserId == 0 &&
            T_HTML_bLoadPage(0, m->pURL, m->eDevice, m->pSearchComment, m->bRelative, m->bIndexRedirect))
            T_HTML_vDrawPage(0);
        else if (m->s32BrowserId != 0) {
            H_MEMORY_vFree(m->pURL);
            H_MEMORY_vFree(m->pSearchComment);
        }
        break;
    }
    default:
        break;
    }
    // Frees the mail itself for every command, so a handler must not keep a pointer into it.
    H_MEMORY_vDumpMail(pMail);
}

void T_HTML_vMain(void)
{
    T_HTML_vInit();
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_HTML);
        // Empties the mailbox at each wake-up, so one wait may serve several mails and a later one
        // may find none.
        while (MSGHEADER* pMail = L_MBOX_Receive(HTML_MAILBOX))
            T_HTML_vHandleMail(pMail);
    }
}

void T_HTML_vLoadHomepage(void)
{
    bool found = false;
    // Card 0 is tried first and wins when both cards hold the home page.
    for (int slot = 0; slot < 2 && !found; ++slot) {
        BOOLEAN present = FALSE;
        // A flag that cannot be fetched counts as no card.
        if (!H_DATABASE_bFetchBoolean(slot == 0 ? KEY_CSD0 : KEY_CSD1, &present, nullptr, nullptr) || !present)
            continue;
        char url[HTML_URL_BYTES];
        snprintf(url, sizeof url, "file://%s%s", slot == 0 ? "/mnt/mmc0/" : "/mnt/mmc1/", HOME_PAGE);
        char* pcFile = HTWWWToLocal(url, "", nullptr);
        if (pcFile != nullptr && exists(pcFile)) {
            sendLoad(0, dupOrNull(url), slot == 0 ? HTML_DEVICE_MMC0 : HTML_DEVICE_MMC1, nullptr, FALSE, FALSE);
            found = true;
        }
        HTMemory_free(pcFile);
    }
    // Written on every search, so the entry also goes back to FALSE when the page is no longer
    // found.
    H_DATABASE_bUpdateEverythingBoolean(KEY_IPPB, found ? TRUE : FALSE, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_TIMEOUT_NEVER);
}

// Owns pUrlPath and pSearchComment and frees them on every path. TRUE means that the page was
// swapped in and needs drawing; on FALSE the shown page, its URL and its position are unchanged.
BOOLEAN T_HTML_bLoadPage(U32 u32BrowserId, char* pUrlPath, HTML_DEVICE eDevice, char* pSearchComment,
                         BOOLEAN bRelative, BOOLEAN bIndexRedirect)
{
    HTML_BROWSER_INFO& b = browser();
    const char* pcURL = pUrlPath;
    if (pUrlPath == nullptr) {
        // The stored URL is already absolute, so it is not resolved again. With the comment
        // dropped, a reload starts at the top of the page.
        pcURL = b.cURL;
        eDevice = b.eDevice;
        bRelative = FALSE;
        H_MEMORY_vFree(pSearchComment);
        pSearchComment = nullptr;
    }
    BOOLEAN bLoaded = FALSE;
    char* pcFile = nullptr;
    // Before the first page the stored URL is empty and the device undefined, so a reload at that
    // time does nothing.
    if (u32BrowserId == 0 && b.bInit && (eDevice == HTML_DEVICE_MMC0 || eDevice == HTML_DEVICE_MMC1) &&
        pcURL[0] != '\0')
        pcFile = HTWWWToLocal(pcURL, bRelative ? b.cURL : nullptr, nullptr);
    if (pcFile != nullptr) {
        HTML_PAGE_INFO* page = scratchPage();
        htk_initHtml_Page_Info(page);
        htk_setFgColor(page, PAGE_FG);
        htk_setBgColor(page, PAGE_BG);
        htk_setHyperLinkColor(page, PAGE_LINK);
        htk_setHighlightFgColor(page, PAGE_HIGHLIGHT_FG);
        htk_setHighlightBgColor(page, PAGE_HIGHLIGHT_BG);
        PAGE_DETAILS* d = &page->displayinfo.page_details;
        htk_setTMargin(d, 0);
        htk_setBMargin(d, 0);
        htk_setLMargin(d, b.s32LeftBitmapMargin + 13);
        htk_setRMargin(d, b.s32RightBitmapMargin + 34);
        const bool bExists = exists(pcFile);
        const ERRORCODE r = layOut(&b.GrContext.pixdim, pcFile, page);
        char* pcNewURL = r == HTK_OK ? HTLocalToWWW(pcFile, "file") : nullptr;
        if (page->displayinfo.num_display_elements == 0) {
            // An empty page stands for its folder's index, once per request
            // and never for the page itself.
            char* pcIndex = HTWWWToLocal("../index.pbp", b.cURL, nullptr);
            // The path comparison keeps an index from asking for itself, and bIndexRedirect stops
            // a second request when the index is empty as well.
            if (r == HTK_OK && bExists && !bIndexRedirect && pcIndex != nullptr && strcmp(pcIndex, pcFile) != 0)
                requestRelative("../index.pbp", TRUE);
            else
                log_me("pilot book: empty page %s\n", pcFile);
            HTMemory_free(pcIndex);
        } else if (r != HTK_OK) {
            log_me("pilot book: page %s not laid out (0x%x)\n", pcFile, (unsigned)r);
        } else if (pcNewURL == nullptr || strlen(pcNewURL) >= HTML_URL_BYTES) {
            log_me("pilot book: URL of page %s refused\n", pcFile);
        } else {
            // From here on the old page is the scratch page, and the next load clears it.
            b.pPageInfo = page;
            snprintf(b.cURL, sizeof b.cURL, "%s", pcNewURL);
            b.eDevice = eDevice;
            vUpdateLinkState();
            b.StartPos = PIXELPOS{0, 0};
            if (pSearchComment != nullptr) {
                PIXELPOS pos{0, 0};
                // A comment that is not found leaves the start at the top, and the load still
                // counts as done.
                if (htk_getCommentPos(page, 0, pSearchComment, &pos) == HTK_OK)
                    b.StartPos = PIXELPOS{0, pos.py};
            }
            bLoaded = TRUE;
        }
        HTMemory_free(pcNewURL);
        HTMemory_free(pcFile);
    }
    // For a reload pcURL points into the browser record, which is not a heap block, so only a
    // passed URL is freed.
    if (pUrlPath != nullptr)
        H_MEMORY_vFree(pUrlPath);
    H_MEMORY_vFree(pSearchComment);
    htk_garbageCollect();
    return bLoaded;
}

// Reads the digits between the last slash and the last dot: "x/12.pbp" gives 12 and "x/index.pbp"
// gives 0. strtol stops at the first other character, so "x/12a.pbp" gives 12 as well.
int T_HTML_nGetPageNumber(const char* pcURL)
{
    const char* pcSlash = strrchr(pcURL, '/');
    const char* pcDot = strrchr(pcURL, '.');
    if (pcSlash == nullptr || pcDot == nullptr || pcDot < pcSlash)
        return 0;
    const size_t n = (size_t)(pcDot - pcSlash - 1);
    // The name and its terminator must fit buf, so names of 16 or more characters count as having
    // no number.
    if (n >= BASE_NAME_BYTES)
        return 0;
    char buf[BASE_NAME_BYTES];
    memcpy(buf, pcSlash + 1, n);
    buf[n] = '\0';
    return (int)strtol(buf, nullptr, 10);
}

void T_HTML_vActivateNextLink(void) { cycleLinks(nextState); }
void T_HTML_vActivatePrevLink(void) { cycleLinks(prevState); }

void T_HTML_vFollowLink(void)
{
    if (!T_HTML_bIsMyView(CURRENT_VIEW, UNKNOWN_SPLIT))
        return;
    HTML_BROWSER_INFO& b = browser();
    const int n = T_HTML_nGetPageNumber(b.cURL);
    char rel[32];
    switch (b.eLinkState) {
    case LINK_STATE_HYPERLINK: {
        const char* pc = reinterpret_cast<const char*>(b.LinkInfo.hyper_link);
        // T_HTML_vLoadURL copies the text, so LinkInfo may change before the mail is handled.
        T_HTML_vLoadURL(0, pc, b.eDevice, nullptr, isAbsolute(pc) ? FALSE : TRUE);
        break;
    }
    case LINK_STATE_PREVIOUS:
        snprintf(rel, sizeof rel, "./%d.pbp", n != 0 ? n - 1 : -1);
        T_HTML_vLoadURL(0, rel, b.eDevice, nullptr, TRUE);
        break;
    case LINK_STATE_HOME:
        // From an index page home goes up to the index of the parent folder, from other pages to
        // the index of their own folder.
        T_HTML_vLoadURL(0, strstr(b.cURL, "index.pbp") != nullptr ? "../index.pbp" : "./index.pbp", b.eDevice,
                        nullptr, TRUE);
        break;
    case LINK_STATE_NEXT:
        snprintf(rel, sizeof rel, "./%d.pbp", n + 1);
        T_HTML_vLoadURL(0, rel, b.eDevice, nullptr, TRUE);
        break;
    case LINK_STATE_INACTIVE:
        break;
    }
}

void T_HTML_vScrollUp(void)
{
    HTML_BROWSER_INFO& b = browser();
    if (b.StartPos.py <= 0) {
        b.StartPos.py = 0;
        badClick();
        return;
    }
    // A last step shorter than HTML_LINE_STEP stops at row 0.
    b.StartPos.py = b.StartPos.py > HTML_LINE_STEP ? b.StartPos.py - HTML_LINE_STEP : 0;
    b.eScrollState = SCROLL_STATE_UP;
    draw();
}

void T_HTML_vScrollDown(void)
{
    HTML_BROWSER_INFO& b = browser();
    const S32 h = windowHeight(), H = pageHeight();
    if (b.StartPos.py + h < H) {
        b.StartPos.py += HTML_LINE_STEP;
        // Keeps the last row of the page at the bottom of the window: with a height of 200 and a
        // page of 500 rows, the start row goes no further than 300.
        if (b.StartPos.py + h > H)
            b.StartPos.py = H - h;
        b.eScrollState = SCROLL_STATE_DOWN;
        draw();
        return;
    }
    // A page shorter than the window would give a negative start, so 0 is used.
    b.StartPos.py = H - h > 0 ? H - h : 0;
    badClick();
}

void T_HTML_vPageUp(void)
{
    HTML_BROWSER_INFO& b = browser();
    if (b.StartPos.py <= 0) {
        b.StartPos.py = 0;
        badClick();
        return;
    }
    // Moves by the window height less one line step, so some rows stay in view. If the step were
    // 20, a start of 500 in a window of 200 would become 320.
    const S32 y = b.StartPos.py + HTML_LINE_STEP - windowHeight();
    b.StartPos.py = y > 0 ? y : 0;
    b.eScrollState = SCROLL_STATE_UP;
    draw();
}

void T_HTML_vPageDown(void)
{
    HTML_BROWSER_INFO& b = browser();
    const S32 h = windowHeight(), H = pageHeight();
    if (b.StartPos.py + h < H) {
        // The same overlap downwards: the last HTML_LINE_STEP rows of the old view are the first
        // of the new one, unless the end of the page cuts the move short.
        b.StartPos.py += h - HTML_LINE_STEP;
        if (b.StartPos.py + h > H)
            b.StartPos.py = H - h;
        b.eScrollState = SCROLL_STATE_DOWN;
        draw();
        return;
    }
    b.StartPos.py = H - h > 0 ? H - h : 0;
    badClick();
}

void T_HMTL_vNoScroll(void)
{
    browser().eScrollState = SCROLL_STATE_NONE;
    // Draws once more with the scroll state cleared.
    draw();
}

BOOLEAN T_HTML_bKeysRegistered(void) { return s_bKeysRegistered ? TRUE : FALSE; }

// Hands out the live record, not a copy, so what the caller reads changes as the task works.
HTML_BROWSER_INFO* T_HTML_pBrowser(void) { return &browser(); }
