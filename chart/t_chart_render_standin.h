// STAND-INS of the image tile toolkit's photo reading and the aerial-photo
// chart reader (not built yet) for what the detailed render asks of them:
// reading a photo file into a rectangle of an image, and finding the aerial
// photos that cover a box. Delete them when those subsystems land; images,
// rectangles and turning them are the image codecs' own.
//
// Reading gives a plain image (every pixel of the destination rectangle one
// colour, scriptable). The photo search finds none unless photos are
// scripted; every search call is recorded with its arguments for the tests.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "image_codecs/itl_image.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// One aerial photo: its file and the box it covers (Mercator metres).
typedef struct tag_AP_POINT {
    S32 ilongitude;
    S32 ilatitude;
} AP_POINT;

typedef struct tag_AP_AREA {
    AP_POINT sLowerLeft;
    AP_POINT sUpperRight;
} AP_AREA;

typedef struct tag_AP_TOPDOWN_INFO {
    char ucFilePath[256];
    AP_AREA sAreaCovered;
    U16 usXResolution;
    U16 usYResolution;
    U16 usLowerRange;
    U16 usUpperRange;
} AP_TOPDOWN_INFO;

constexpr S32 AP_TOPDOWN_MAX_PHOTOS = 10;
typedef struct tag_AP_TOPDOWN_INFO_PHOTOS {
    AP_TOPDOWN_INFO sPhotos[AP_TOPDOWN_MAX_PHOTOS];
    S32 iNoOfPhotos;
} AP_TOPDOWN_INFO_PHOTOS;

// The photo chart's configuration: its id and its data's address block.
typedef struct tag_AP_CHART_CONFIG {
    S32 iChartId;
    U32 ulAddress;
} AP_CHART_CONFIG;

constexpr ERRORCODE AP_MORE_PHOTOS = 0x1004000D; // found some; call again for more
constexpr ERRORCODE AP_LAST_PHOTOS = 0x1004000E;
constexpr ERRORCODE AP_NO_PHOTOS = 0x10040001;

S32 iitReadImage(const char* pcPath, ItlImage* pImage, const ItlRect* pSource, const ItlRect* pDestination);
ERRORCODE ap_GetBestTopdownPhotosInfoInViewInDevice(S32 iChartId, const AP_CHART_CONFIG* pConfig, BOOLEAN bFirstCall,
                                                     S32 iReserved, double fRange, const AP_AREA* pBox,
                                                     void* pSectionContext, AP_TOPDOWN_INFO_PHOTOS* pPhotos);

// ---- Scripting (tests) ----

// The colour a read fills its destination with.
void RENDER_STANDIN_vSetPhotoColour(U16 u16Colour);
// Photos the search finds at a range (all ranges when fRange is below 0).
void RENDER_STANDIN_vAddPhoto(double fRange, const AP_TOPDOWN_INFO& photo);
// Each search call: "search <first> <range>", and each read "read <path>".
std::vector<std::string> RENDER_STANDIN_vCalls(void);
void RENDER_STANDIN_vReset(void);
