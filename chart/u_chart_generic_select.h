// Which lake-chart layers the chart panes show: the base and overlay layer
// of the main (or left) pane and of the right pane of the chart+chart view,
// the overlay's transparency and the right pane's card; the handlers of
// their settings; the lake-chart step of chart set-up; and the lake-chart
// paths contour following may use, in the order to try them.
//
// The chart task runs the switches, handlers and set-up step; the
// navigation task asks for the contour paths and points the instance at
// one. The pane state is guarded by the module's own lock, never held
// while the instance is opened.
#pragma once

#include "kernel/l_types.h"
#include "ui/u_view.h"

constexpr S32 LAKE_RENDER_WIDTH = 1024;
constexpr S32 LAKE_RENDER_HEIGHT = 768;

// What the selection asks of the chart task: every chart image back to the
// free list (under mutex 21). Null: nothing to free.
void T_CHART_vInstallFreeAllImages(void (*pfnFreeAllImages)(void));

void T_CHART_vBaseLayerSwitch(U32 u32BaseLayer, BOOLEAN bRight);
void T_CHART_vOverlaySwitch(U32 u32BaseLayer, U32 u32OverlayLayer, BOOLEAN bRight);
void T_CHART_vSwitchDualMMC(SPLIT_WINDOW_TYPE side);
void T_CHART_vResetMapfoldDB(U32 u32Slot, BOOLEAN bExpress);

// The settings it follows: "CCAB", "CCAO", "CALT", "CARB", "CARO", "CART",
// "CACR". TRUE when the key was one of them.
BOOLEAN T_CHART_bHandleLakeLayerKey(FOURCHARID key, U32 v);
// Subscribes mailbox box to those keys.
void T_CHART_vRegisterLakeLayerKeys(MBOX box);

// The lake-chart step of chart set-up: scans both present cards for
// folders, then opens (or closes) the instance for the chart source.
void T_CHART_vLakeChartSetup(U32 u32ChartSource, BOOLEAN bExpress);

// ---- Contour-following paths ----

// Up to two paths (min(2, nMax) entries of 9 bytes) to try; the count.
S32 T_CHART_nGetFTCPaths(char (*pacPaths)[9], S32 nMax);
S32 T_CHART_vPrioritizeFTCPaths(const char* pcBase, const char* pcOverlay, char* pcFirst, char* pcSecond,
                                BOOLEAN bRight);
BOOLEAN T_CHART_bIsFTCPossible(char* pcCurrentPath);
BOOLEAN T_CHART_bUpdateFTCPossibilities(const char* pcBase, const char* pcOverlay, char* pcCurrentPath);
void T_CHART_vSetStevrinPath(const char* pcPath);
// Lake-chart folders on slot 0 or 1; 0 for any other value.
U32 T_CHART_vGetMapfoldMask(U32 u32Slot);
// The slot holds a lake chart at its root.
BOOLEAN T_CHART_bMapfoldBaseChartOnCard(U32 u32Slot);

// ---- Read by tests ----

typedef struct tag_T_CHART_LAKE_PANE {
    char sBase_MapfoldPath[8];
    char sOverlay_MapfoldPath[8];
    U32 u32BaseLayeridx;
    U32 u32OverlayLayeridx;
    U32 u32SatelliteMapOption;
    U8 u8MapfoldUserDataAlpha;
} T_CHART_LAKE_PANE;
T_CHART_LAKE_PANE T_CHART_tLakePane(BOOLEAN bRight);
void T_CHART_vSetLakePanePaths(BOOLEAN bRight, const char* pcBase, const char* pcOverlay, U32 u32Satellite);
S32 T_CHART_nActiveDorrimDevice(void);
void T_CHART_vResetLakeSelection(void);
