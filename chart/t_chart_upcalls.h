// What the chart application asks of the folders above it: one table per
// neighbour, named after it, filled once by the composition root before
// any task starts (and by the tests' worlds). A table not installed (or
// removed with null) answers as a unit without that neighbour would: no
// pilot-book page is opened.
#pragma once

#include "kernel/l_types.h"

// The card devices a pilot-book URL names.
typedef enum tag_HTML_DEVICE : int { HTML_DEVICE_MMC0 = 2, HTML_DEVICE_MMC1 = 3 } HTML_DEVICE;

// The pilot-book browser (pilot_book/).
typedef struct tag_CHART_PILOT_BOOK_CALLS {
    // A new URL: access, "://", host, the device's mount directory and the
    // path; the caller frees it (H_MEMORY_vFree).
    char* (*psMakeURL)(const char* pcAccess, const char* pcHost, HTML_DEVICE eDevice, const char* pcPath);
    // Hands the URL to browser u32Browser to load.
    void (*vLoadURL)(U32 u32Browser, const char* pcURL, HTML_DEVICE eDevice, const char* pcSearchComment,
                     BOOLEAN bRelative);
} CHART_PILOT_BOOK_CALLS;

// The table is kept by reference: it must outlive its use.
void T_CHART_UPCALLS_vInstallPilotBook(const CHART_PILOT_BOOK_CALLS* pCalls);

// The browser's URL (freed by the caller); null while no browser with both
// calls is installed, so that nothing is asked to load.
char* T_CHART_UPCALLS_psMakeURL(const char* pcAccess, const char* pcHost, HTML_DEVICE eDevice, const char* pcPath);
// Nothing while no browser is installed.
void T_CHART_UPCALLS_vLoadURL(U32 u32Browser, const char* pcURL, HTML_DEVICE eDevice, const char* pcSearchComment,
                              BOOLEAN bRelative);
