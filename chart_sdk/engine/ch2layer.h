// Layers of a map: the layer-header chain (record type 18) that starts at
// the map header's first-layer address, with spatial box records (type 19)
// whose content is skipped when the box lies wholly beyond one edge of the
// view; the count of layers and the depth limits of depth-area layers; the
// on/off bit of each layer code and the layers' names.
//
// A layer header's data, little-endian: layer code U8, description U16,
// first feature address U32, spatial data (or annotation category) U32,
// lower and upper limit S32 (tenths of the layer's unit), then attribute
// mask entries of 9 bytes to the end of the record: object class U8, mask 1
// U32, mask 2 U32. Head flags bits 8-10 give the unit: 0 metres, 1 feet, 2
// fathoms. A box record holds left, bottom, right, top (S32, Mercator
// metres) and the address just after everything it covers (U32).
//
// A layer code's bits 0-1 are the layer type (0 point, 1 line, 2 area, 3
// other), bits 2-7 the layer id.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"

#include <array>

constexpr int CH2_RECORD_LAYER = 18;
constexpr int CH2_RECORD_SPATIAL_BOX = 19;
constexpr UCHAR CH2_LAYER_DEPTH_AREA = 38;
constexpr SLONG CH2_NO_DEPTH = 0x7FFFFFFE;

// Units of measure of a layer's values.
constexpr UCHAR CH2_UNIT_NONE = 0;
constexpr UCHAR CH2_UNIT_METRES = 2;
constexpr UCHAR CH2_UNIT_FEET = 3;
constexpr UCHAR CH2_UNIT_FATHOMS = 4;

typedef enum {
    LAYERSTATE_NONESPECIFIED2 = 0,
    LAYERSTATE_LAYERSPECIFIED2 = 1,
    LAYERSTATE_RETRIVED_FEATURE2 = 2,
    LAYERSTATE_ENDOF_RECORD2 = 3,
    LAYERSTATE_ENDOF_LAYER2 = 4,
    LAYERSTATE_BUFFER_FULL2 = 5,
    LAYERSTATE_BUFFER_RETURNED2 = 6,
} PROCESSSTATE2;

// Bit 31 of mask 1 is position 0 of the class's attribute list, bit 0 of
// mask 2 position 63.
typedef struct tag_ATTRIBUTESPRESENT2 {
    ULONG ulAttributeBitMask1;
    ULONG ulAttributeBitMask2;
} ATTRIBUTESPRESENT2;

typedef struct tag_MAPLAYER2 {
    UCHAR ucLayerCode;
    UINT16 usLayerDescription;
    SLONG slLimitLower; // as stored
    SLONG slLimitUpper;
    double dLimitLower; // x 0.1
    double dLimitUpper;
    UINT32 ulAddressOfFirstFeatureRecord;
    UINT32 ulAddressOfSpatialDataRecordOrCategoryOfAnnotation;
    ATTRIBUTESPRESENT2 sAttributesPresentMask[256]; // by object class
} MAPLAYER2;

typedef struct tag_LAYERCONTEXT2 {
    UCHAR ucUnitOfMeasure;           // CH2_UNIT_*
    UINT16 iLayerNumber;             // 1-based position in the chain
    UINT16 iCurrentDepthLayerNumber; // depth-area layers read in a row
    MAPLAYER2 sLayerInformation;
    UINT32 ulAddressOfNextFeature;   // where the feature reader goes on
    PROCESSSTATE2 usCurrentState;
} LAYERCONTEXT2;

// bFirst 1: the first layer, else the next. CH2_NO_MORE_LAYERS at the end
// of the chain, or where a card's chain turns back on itself.
ERRORCODE ch2_GetLayer(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, SINT bFirst);
// usNumberOfLayers and slDepthValuesList (the last four distinct lower
// limits of depth-area layers, metres, newest first, CH2_NO_DEPTH unused)
// from the run of layer headers at the chain's start.
ERRORCODE ch2_CountLayers(MAPCONTEXT2* psMap);

ERRORCODE ch2_SetAllLayersOn(MAPCONTEXT2* psMap);
ERRORCODE ch2_SetAllLayersOff(MAPCONTEXT2* psMap);
ERRORCODE ch2_SetLayerOn(MAPCONTEXT2* psMap, UCHAR ucLayerCode);
ERRORCODE ch2_SetLayerOff(MAPCONTEXT2* psMap, UCHAR ucLayerCode);
SINT ch2_IsLayerOn(const MAPCONTEXT2* psMap, UCHAR ucLayerCode);
ERRORCODE ch2_CopyLayerOnOffFlags(MAPCONTEXT2* psTo, const MAPCONTEXT2* psFrom);

UCHAR ch2_GetLayerTypeFromLayerCode(UCHAR ucLayerCode);
UCHAR ch2_GetLayerIDFromLayerCode(UCHAR ucLayerCode);
// English name of a layer code; "" for a code not in use.
extern const std::array<const char*, 256> sglS57LayerTable;
const char* ch2_GetLayerTextDescription(UCHAR ucLayerCode);
