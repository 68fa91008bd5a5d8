// STAND-INS (see the header).
#include "chart/t_chart_render_standin.h"

#include "chart/iit_image_standin.h"
#include "util/u_recent.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Answers photo reads and aerial-photo searches from one shared, lock-guarded state, adding a line
// of text for each call. The scripting functions set the fill colour and queue photos; later reads
// and searches take their answers from them. Reset empties both lists and restores the starting
// colour, so one test's script does not reach the next.
struct SCRIPTED {
    double fRange;
    AP_TOPDOWN_INFO photo;
};

struct STATE {
    std::mutex lock;
    U16 u16Colour = 0x07E0;
    std::vector<SCRIPTED> photos;
    std::vector<std::string> calls;
};

STATE& st(void)
{
    // Made on first use and never deleted, so calls made while other statics are being destroyed
    // still find the lock alive.
    static STATE* const p = new STATE;
    return *p;
}

} // namespace

S32 iitReadImage(const char* pcPath, ItlImage* pImage, const ItlRect* pSource, const ItlRect* pDestination)
{
    U16 colour = 0;
    {
        // The lock covers the record and the copy of the colour; decoding and filling run after it
        // is released.
        std::lock_guard<std::mutex> g(st().lock);
        U_RECENT_vAdd(st().calls, std::string("read ") + (pcPath != nullptr ? pcPath : ""));
        colour = st().u16Colour;
    }
    // The call is already recorded by now, so a refused read still shows up in the list.
    if (pImage == nullptr || pImage->data == nullptr || pDestination == nullptr)
        return -1;
    // A PNG file is decoded; any other gives the plain image.
    if (IIT_STANDIN_bReadPng(pcPath, pImage, pSource, pDestination))
        return 0;
    auto* px = (U16*)pImage->data;
    // The rectangle may reach past the image, so each pixel is tested and those outside are
    // skipped.
    for (S32 y = pDestination->top; y < pDestination->top + pDestination->height; ++y)
        for (S32 x = pDestination->left; x < pDestination->left + pDestination->width; ++x)
            if (x >= 0 && y >= 0 && x < pImage->width && y < pImage->height)
                px[(size_t)y * (size_t)pImage->width + (size_t)x] = colour;
    return 0;
}

ERRORCODE ap_GetBestTopdownPhotosInfoInViewInDevice(S32 /*iChartId*/, const AP_CHART_CONFIG* /*pConfig*/,
                                                     BOOLEAN bFirstCall, S32 /*iReserved*/, double fRange,
                                                     const AP_AREA* /*pBox*/, void* /*pSectionContext*/,
                                                     AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    std::lock_guard<std::mutex> g(st().lock);
    char line[64];
    std::snprintf(line, sizeof line, "search %d %g", bFirstCall ? 1 : 0, fRange);
    U_RECENT_vAdd(st().calls, std::string(line));
    if (pPhotos == nullptr)
        return AP_NO_PHOTOS;
    // Cleared before the first-call test, so a follow-up call leaves a count of 0 rather than the
    // previous result.
    pPhotos->iNoOfPhotos = 0;
    if (!bFirstCall)
        return AP_NO_PHOTOS;
    // Scripted photos beyond the array's ten places are dropped.
    for (const SCRIPTED& s : st().photos)
        if ((s.fRange < 0 || std::fabs(s.fRange - fRange) < 1e-9) && pPhotos->iNoOfPhotos < AP_TOPDOWN_MAX_PHOTOS)
            pPhotos->sPhotos[pPhotos->iNoOfPhotos++] = s.photo;
    return pPhotos->iNoOfPhotos > 0 ? AP_LAST_PHOTOS : AP_NO_PHOTOS;
}

void RENDER_STANDIN_vSetPhotoColour(U16 u16Colour)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().u16Colour = u16Colour;
}

void RENDER_STANDIN_vAddPhoto(double fRange, const AP_TOPDOWN_INFO& photo)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().photos.push_back({fRange, photo});
}

std::vector<std::string> RENDER_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> g(st().lock);
    return st().calls;
}

void RENDER_STANDIN_vReset(void)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().u16Colour = 0x07E0;
    st().photos.clear();
    st().calls.clear();
}
