// STAND-IN of the pilot-book browser's two calls the chart-info task makes
// (the pilot-book HTML viewer and its task 40 are not built yet): the URL
// is made as the browser's contract says, and a load is logged ("pilot
// book: load <url> [<comment>]") and kept, with no mail to mailbox 41.
// Replace the installation when the browser lands.
#pragma once

#include "chart/t_nav_info_port.h"

#include <string>

char* T_HTML_psMakeURL(const char* pcAccess, const char* pcHost, HTML_DEVICE eDevice, const char* pcPath);
void T_HTML_vLoadURL(U32 u32Browser, const char* pcURL, HTML_DEVICE eDevice, const char* pcSearchComment,
                     BOOLEAN bRelative);
// The URL of the last load as the browser would get it (lower case, ".htm"
// read as ".pbp"), and its search comment.
std::string A_HTML_STANDIN_sLastURL(void);
std::string A_HTML_STANDIN_sLastComment(void);
// Installs the two calls for the chart-info task.
void A_HTML_STANDIN_vInstall(void);
