// Path helpers of the page toolkit: between local paths (either slash) and
// "FILE:" URLs. Destinations are the caller's and must hold the result.
#pragma once

#include "chart_sdk/graphics/gr_types.h"

constexpr ERRORCODE HTK_OK = 0x80000000u;
constexpr ERRORCODE HTK_BAD_ARGUMENT = 0x400001u;
constexpr ERRORCODE HTK_NULL_ARGUMENT = 0x400002u;

// src from its sixth character on (past "file:"), without the slashes that
// follow.
ERRORCODE htk_removeProtocol(const char* src, char* dst);
// htk_removeProtocol, then '/' becomes '\'.
ERRORCODE htk_convertToWindows(const char* src, char* dst);
// src when it begins with "FILE:" (any case), else "FILE:///" + src.
ERRORCODE htk_addProtocol(const char* src, char* dst);
// htk_addProtocol, then '\' becomes '/'.
ERRORCODE htk_convertToLibWWW(const char* src, char* dst);
// The part after the last '/' or '\'; the whole path when it has neither.
ERRORCODE htk_getFileName(const char* path, char* dst);
