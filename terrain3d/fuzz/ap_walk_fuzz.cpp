// Fuzz target of the aerial-photo reader on a file of any bytes: the chart
// header, a view search walked to its end (ten at a time) and the handles
// search. A read past the end jumps back as the chart cache's does; every
// result is one of the reader's codes, and no walk runs on for ever.
#include "terrain3d/ap_chart.h"

#include "chart_sdk/engine/ch2read.h"

#include <csetjmp>
#include <cstdint>
#include <cstdlib>

namespace {

const uint8_t* g_data;
size_t g_size;
jmp_buf g_jump;

U8 u8At(CHARTCONTEXT2* c)
{
    if (c->Address >= g_size)
        longjmp(g_jump, 1);
    return g_data[c->Address++];
}
SINT readByte(CHARTCONTEXT2* c) { return u8At(c); }
SINT readWord(CHARTCONTEXT2* c)
{
    const SINT lo = u8At(c);
    return lo | u8At(c) << 8;
}
UINT32 readLong(CHARTCONTEXT2* c)
{
    const UINT32 lo = (UINT32)readWord(c);
    return lo | (UINT32)readWord(c) << 16;
}
void readBlock(void* d, SINT n, CHARTCONTEXT2* c)
{
    for (SINT i = 0; i < n; ++i)
        static_cast<U8*>(d)[i] = u8At(c);
}
BOOL checkFile(SINT, const char*) { return TRUE; }

bool bKnown(ERRORCODE e)
{
    return e == AP_OK || e == AP_NOT_AP_FILE || e == AP_NO_CHART_HEADER || e == AP_MORE_PHOTOS ||
           e == AP_NO_PHOTOS || e == AP_BAD_RECORD || e == AP_SHORT_HEADER;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CH2_READERS readers = {readByte, readWord, readLong, readBlock, nullptr, checkFile};
    ch2_vInstallReaders(&readers);
    g_data = data;
    g_size = size;
    static AP_CHARTINFO info;
    static AP_TOPDOWN_INFO_PHOTOS photos;
    AP_SECTIONCONTEXT section = {};
    const AP_CHARTCONFIG config = {0, {0, 0}};
    const AP_VIEW_CORNERS view = {{-100000, -100000}, {100000, 100000}};
    if (setjmp(g_jump) == 0) {
        if (!bKnown(ap_ChartInfo(0, &info)))
            abort();
    }
    // A walk's calls each move forward through the file: at most one call
    // per ten records of it.
    volatile size_t calls = 0;
    if (setjmp(g_jump) == 0) {
        ERRORCODE e = ap_GetBestTopdownPhotosInfoInViewInDevice(0, &config, TRUE, 4.0, &view, &section, &photos);
        while (e == AP_MORE_PHOTOS && calls++ < size)
            e = ap_GetBestTopdownPhotosInfoInViewInDevice(0, &config, FALSE, 4.0, &view, &section, &photos);
        if (!bKnown(e) || e == AP_MORE_PHOTOS)
            abort();
    }
    if (setjmp(g_jump) == 0) {
        if (!bKnown(ap_GetAllTopDownHandles(0, &config, 1000, TRUE, &section, &photos)))
            abort();
    }
    return 0;
}
