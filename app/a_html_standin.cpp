// STAND-IN of the pilot-book browser's calls (see the header).
#include "app/a_html_standin.h"

#include "kernel/h_memory.h"
#include "kernel/lm_log.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The terminator counts towards this size, so the longest URL that fits has 511 characters.
constexpr U32 URL_BYTES = 512;

std::mutex s_lock;
std::string s_lastURL;
std::string s_lastComment;

const T_HTML_CALLS s_htmlCalls = {T_HTML_psMakeURL, T_HTML_vLoadURL};

} // namespace

char* T_HTML_psMakeURL(const char* pcAccess, const char* pcHost, HTML_DEVICE eDevice, const char* pcPath)
{
    char* pc = static_cast<char*>(H_MEMORY_pvMalloc(URL_BYTES));
    if (pc == nullptr)
        return nullptr;
    const char* pcMount = eDevice == HTML_DEVICE_MMC1 ? "/mnt/mmc1/" : "/mnt/mmc0/";
    const int n = snprintf(pc, URL_BYTES, "%s://%s%s%s", pcAccess != nullptr ? pcAccess : "",
                           pcHost != nullptr ? pcHost : "", pcMount, pcPath != nullptr ? pcPath : "");
    // snprintf returns the length it needed, so 512 or more means the text was cut; the buffer is
    // freed and null returned instead of a shortened URL.
    if (n < 0 || (U32)n >= URL_BYTES) {
        H_MEMORY_vFree(pc);
        return nullptr;
    }
    return pc;
}

void T_HTML_vLoadURL(U32 u32Browser, const char* pcURL, HTML_DEVICE, const char* pcSearchComment, BOOLEAN)
{
    if (pcURL == nullptr)
        return;
    std::string url(pcURL);
    for (char& c : url)
        c = (char)tolower((unsigned char)c);
    // Lower-casing first lets ".HTM" match too. Both extensions have four characters, so at + 4 is
    // the first character after the replacement.
    for (size_t at = url.find(".htm"); at != std::string::npos; at = url.find(".htm", at + 4))
        url.replace(at, 4, ".pbp");
    const std::string comment = pcSearchComment != nullptr ? pcSearchComment : "";
    {
        // Both strings change under one lock; the log below uses the locals and needs none.
        std::lock_guard<std::mutex> g(s_lock);
        s_lastURL = url;
        s_lastComment = comment;
    }
    log_me("pilot book: load %s [%s] browser %u\n", url.c_str(), comment.c_str(), (unsigned)u32Browser);
}

std::string A_HTML_STANDIN_sLastURL(void)
{
    // The returned copy is made before the lock is released, so a later load cannot alter it.
    std::lock_guard<std::mutex> g(s_lock);
    return s_lastURL;
}

std::string A_HTML_STANDIN_sLastComment(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_lastComment;
}

void A_HTML_STANDIN_vInstall(void) { T_NAV_INFO_vInstallHtmlCalls(&s_htmlCalls); }
