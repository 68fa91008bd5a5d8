// Attribute texts, values and units of the description library: the
// library's attribute encoding table, class and attribute texts, the text
// of an attribute value, object names from the chart's text resources and
// measured values in the display unit.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_store.h"

constexpr int XP_ENCODING_ROW_BYTES = 16;
constexpr int XP_LAYER_CODE_CLASSES = 215;
constexpr int XP_UNIT_LABELS = 13;
constexpr int XP_TEXT_SIZE = 1024; // every description text buffer
// Room for a number text: a float without fraction beyond an int is written
// with all its digits (up to 309), sign, point and decimals.
constexpr int XP_NUMBER_SIZE = 320;

// Row r describes attribute code r: acronym (8 bytes), code (U16 LE),
// storage letter, unit, two scale bytes, then the first system-text key of
// an E or L attribute (or the scale of a number) as U16 LE.
extern const UCHAR xp_sglAttributeEncodingTable[XP_ATTRIBUTE_CODES][XP_ENCODING_ROW_BYTES];
// Layer code of class codes 1-215.
extern const UCHAR xp_LayerCodes[XP_LAYER_CODE_CLASSES];

// Unit label numbers.
constexpr int XP_UNIT_METRES = 2;
constexpr int XP_UNIT_FEET = 3;
constexpr int XP_UNIT_FATHOMS = 4;

const char* xp_ch2_GetResourceTextSystem(S32 iKey);
const char* xp_ch2_GetS57CodeTextShortDescription(S32 iClass);
const char* xp_ch2_GetS57CodeTextDetailedDescription(S32 iClass);
const char* xp_GetExtendS57AttributeEncodingText(UCHAR ucCode);
// Null for a code not in the table, one without value texts, value 0 and
// a value beyond the attribute's block (that reads "Unknown" instead).
const char* xp_ch2_GetAttributeEnumText(UINT16 usCode, UCHAR ucValue);
ERRORCODE xp_ch2_GetResourceText(ULONG ulId, const RESOURCECONTEXT2* pContext, char* pcText, UINT16* pusLength);
// The object-name text through the context of the class; empty when that
// context is null or has no such text. pcText holds XP_TEXT_SIZE bytes.
ERRORCODE xp_GetResourceText(UINT16 usClass, ULONG ulId, char* pcText);
// pcText holds XP_TEXT_SIZE bytes.
ERRORCODE xp_getstring_from_attrib_value(UINT16 usClass, UINT16 usCode, const XP_OBJECT_VALUE* pValue,
                                         char* pcText);
// The measured value of entry iIndex in the display unit: number text
// (XP_NUMBER_SIZE bytes) and unit text (8 bytes).
ERRORCODE xp_ConvertUnits(const XP_OBJ_DESCR* pObj, S32 iIndex, char* pcNumber, char* pcUnit);
double xp_ConvertMetertoFeet(double x);
double xp_ConvertMetertoFathoms(double x);
double xp_ConvertFeetToMeter(double x);
double xp_ConvertFeetToFathoms(double x);
double xp_ConvertFathomsToMeters(double x);
double xp_ConvertFathomsToFeet(double x);
const char* xp_GetsPlUnitLabel(S32 iLabel);
UCHAR xp_GetLayerCodeFromS57Code(S32 iClass);
