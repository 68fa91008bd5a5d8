// STAND-IN of the two lake-chart renderer calls the library does not have
// yet: the object texts at a position and the contour pick of contour
// following. Delete this file when the library provides them.
//
// Object texts are read from "objects.txt" of the instance's folder (one
// object a line; "\t" and "\n" written as the two characters '\' 't' and
// '\' 'n'); the contour pick never finds a contour. Both calls are recorded
// as lines of text for the tests. Safe from any thread.
#pragma once

#include "lake_chart/chart.h"

#include <string>
#include <vector>

typedef void* ClEnumHandle;

CL_BOOL ClBeginEnumObjectsText(ClInstanceHandle hInstance, int nZero, double dLatitude, double dLongitude,
                               double dRadius, double dScale, ClEnumHandle* phEnum);
// The next object's text, cut to nSize - 1 characters and ended; 0 at the
// end.
int ClEnumNextObjectText(ClEnumHandle hEnum, char* pcBuffer, int nSize);
void ClEndEnumObjectsText(ClEnumHandle hEnum);

// A contour pick: this stand-in never finds a contour (null, the pick text
// empty).
void* ClDORRIMStevrinInit(ClInstanceHandle hInstance, int nZero1, double dLatitude, double dLongitude, double dRadius,
                          int nMaxTrackPoints, int nZero2, float fSpacing, char* pcPickText, S32* pnPickDepth,
                          S32* pnAzimuthFromStart, S32* pnDeeperFlag, S32* pnUserPicked);

// ---- For the tests ----

// The calls as lines of text: "enum-begin <radius> <scale>", "pick <radius>",
// and what the glue notes of its own renderer calls: "create-path <path>",
// "render <w>x<h>", "abort".
void CL_STANDIN_vNote(const std::string& sCall);
std::vector<std::string> CL_STANDIN_vCalls(void);
void CL_STANDIN_vForget(void);
