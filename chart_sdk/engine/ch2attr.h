// A feature's attributes: the attribute block holds the values of the
// attributes whose mask bits are set, in increasing list position, each in
// the form of its storage type (little-endian):
//   A, S  count byte n, then n characters   (n 255 unknown, 254 not available)
//   L     count byte n, then n list values  (the same sentinels)
//   B, T  U16 text resource id              (1 unknown, 2 not available)
//   E     U8 value                          (255 / 254)
//   G     U16                               (1 / 2)
//   H, J, O  U16                            (H 0x7FFF / 0x7FFE, J and O 0xFFFF / 0xFFFE)
//   N     S16, no sentinel
//   I, M  S32                               (0x7FFFFFFF / 0x7FFFFFFE)
//   K, P  U32                               (0xFFFFFFFF / 0xFFFFFFFE)
//   D     display control: per zoom level from the feature's lowest to its
//         highest a byte 255 (as the level before) or 5 bytes {direction,
//         alignment and justification U8, size and rotation U16, x offset
//         S8, y offset S8}
// Numbers are divided by the attribute's divisor (0: none). C, F, Q and R
// cannot be read. A value that would run past the attribute block is not
// read: the block ends there.
#pragma once

#include "chart_sdk/engine/ch2featu.h"

constexpr ERRORCODE CH2_ATTR_STORAGE_UNSUPPORTED = CH2_ERR_ATTRIBUTE_CODE;

// ucAttributeType values.
constexpr UCHAR CH2_ATTR_TYPE_NONE = 0;
constexpr UCHAR CH2_ATTR_TYPE_ENUM = 1;
constexpr UCHAR CH2_ATTR_TYPE_LIST = 2;
constexpr UCHAR CH2_ATTR_TYPE_UNSIGNED16 = 3;
constexpr UCHAR CH2_ATTR_TYPE_FLOAT = 4;
constexpr UCHAR CH2_ATTR_TYPE_SIGNED = 5;
constexpr UCHAR CH2_ATTR_TYPE_UNSIGNED = 6;
constexpr UCHAR CH2_ATTR_TYPE_STRING = 7;
constexpr UCHAR CH2_ATTR_TYPE_RESOURCE = 8;
constexpr UCHAR CH2_ATTR_TYPE_DISPLAY_CONTROL = 9;

constexpr int CH2_DISPLAY_CONTROL_LEVELS = 16;

typedef struct tag_ATTRIBUTEDSPCNT2 {
    UCHAR ucDirectionAlignmentAndJustification;
    SINT iSymbolSizeAndRotation;
    SCHAR cOffsetX;
    SCHAR cOffsetY;
} ATTRIBUTEDSPCNT2;

typedef struct tag_ATTRIBUTEINFO2 {
    UINT16 usAttributeCode;
    UCHAR ucAttributeType;
    union {
        SLONG slSignedInteger;
        ULONG ulUnsignedInteger;
        double fFloat;
        ULONG ulResourceId;
        UCHAR ucEnum;
        struct {
            SINT iNoOfCharsInString;
            char cString[256];
        } sString;
        struct {
            SINT iNoInList;
            UCHAR ucAttributeListValue[256];
        } sList;
        struct {
            SINT iNoInDisplayControl;
            ATTRIBUTEDSPCNT2 sForZoomLevel[CH2_DISPLAY_CONTROL_LEVELS];
        } sDisplayControl;
    } uAttributeValue;
    UCHAR ucUnitOfMeasure;
} ATTRIBUTEINFO2;

// The first (bFirst 1) or next attribute of the feature: CH2_OK,
// CH2_NO_FURTHER_ATTRIBUTE when none is left, CH2_ERR_ATTRIBUTE_POSITION
// for a set bit without a code in the class list, and the soft results of
// the value (CH2_VALUE_UNKNOWN, CH2_VALUE_NOT_AVAILABLE).
ERRORCODE ch2_GetAttribute(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, ATTRIBUTEINFO2* psOut, SINT bFirst);
// One attribute by code: CH2_NO_ATTRIBUTES without a block,
// CH2_NO_ATTRIBUTE when not in the class list or its bit is clear,
// CH2_ERR_ATTRIBUTE_NOT_IN_BLOCK, CH2_ERR_ATTRIBUTE_CODE for a storage type
// on the way that cannot be skipped, else the result of the value.
ERRORCODE ch2_GetSpecificAttribute(const MAPCONTEXT2* psMap, const FEATURECONTEXT2* psFeature,
                                   ATTRIBUTEINFO2* psOut, SINT iCode);
ERRORCODE ch2_DecodeAttributeDisplayControl(const ATTRIBUTEDSPCNT2* psDc, SINT* piA, SINT* piJustification,
                                            SINT* piHidden, SINT* piB, SINT* piSize, SINT* piRotation,
                                            SINT* piOffsetX, SINT* piOffsetY);
