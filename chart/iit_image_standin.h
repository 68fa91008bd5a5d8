// STAND-IN of the image toolkit's picture information and decoding (the
// image codecs subsystem, not built yet), for the info page's panoramic
// photo: PNG files only, decoded whole and scaled (nearest pixel) from a
// source rectangle into a destination rectangle of an RGB565 target. The
// toolkit's reading (t_chart_render_standin) decodes through it.
// Callers hold mutex 44, the toolkit's lock. Delete it when the codecs land.
#pragma once

#include "chart/t_chart_render_standin.h" // ItlImage, ItlRect, iitReadImage
#include "kernel/l_types.h"

constexpr MUTEX RES_IMAGE_TOOLKIT = 44;
constexpr S32 IIT_OK = 0;
constexpr S32 IIT_ERROR = -1;

typedef struct tag_ImageInfo {
    U32 width;
    U32 height;
    U32 depth; // bytes a pixel of the decoded picture
} ImageInfo;

S32 iitGetImageInfo(const char* pcPath, ImageInfo* pInfo);
// The decoding iitReadImage does for a PNG file: RGB565 rows of the
// target's width, top row first. Rectangles outside either picture are
// refused, as is a target smaller than its size says; false for a file that
// is not a PNG.
bool IIT_STANDIN_bReadPng(const char* pcPath, ItlImage* pTarget, const ItlRect* pSource,
                          const ItlRect* pDestination);
