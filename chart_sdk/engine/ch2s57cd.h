// The engine's code tables: object classes with the attribute list of each,
// attribute types with their storage, unit and divisor or text base, and
// the English texts of enumerated attribute values. All three come from one
// data file, ch2codes.inc.
//
// A class's attribute list gives each attribute its bit in a feature's
// attribute mask: list position p is bit 31 - p of mask 1 (p < 32), else
// bit 63 - p of mask 2. Rows 20 and 21 of the class table hold class
// numbers 21 and 20 and row 138 holds 135, as the charts were made with.
#pragma once

#include "chart_sdk/engine/ch2types.h"

constexpr int CH2_CLASS_ROWS = 256;
constexpr int CH2_ATTRIBUTE_ROWS = 259; // row i is code i for 1..257
constexpr int CH2_ATTRIBUTE_LIST = 64;
constexpr int CH2_ENUM_TEXTS = 2857;
constexpr int CH2_ENUM_TEXT_NOT_AVAILABLE = 1;
constexpr int CH2_ENUM_TEXT_UNKNOWN = 2;

// Attribute codes the engine itself looks at.
constexpr int CH2_ATTR_DSPCNT = 164;
constexpr int CH2_ATTR_UNIQID = 191;
constexpr UCHAR CH2_UNIT_CHART_DEPTH = 2; // replaced by the layer's unit

typedef struct tag_S57CODETRANSLATION2 {
    char acAcronym[7];
    UCHAR ucPoint;
    UCHAR ucLine;
    UCHAR ucArea;
    UCHAR ucClass;   // the class number as stored
    UCHAR ucLayerId;
    UINT16 ausAttributeCode[CH2_ATTRIBUTE_LIST]; // ended by 0 when shorter
} S57CODETRANSLATION2;

typedef struct tag_ATTRIBUTEENCODING2 {
    char acAcronym[7];
    UINT16 usAttributeCode;
    char cStorageType;
    UCHAR ucUnit;
    UCHAR ucQualifier;
    S16 sDivisorOrTextBase;
} ATTRIBUTEENCODING2;

extern const S57CODETRANSLATION2 (&sglS57CodeTranslationTable)[CH2_CLASS_ROWS];
extern const ATTRIBUTEENCODING2 (&sglAttributeEncodingTable)[CH2_ATTRIBUTE_ROWS];
extern const char* const (&cglSystemTextResourcesEnglish)[CH2_ENUM_TEXTS];

// The class row, acronym first; a class outside 0..255 gives row 0.
const char* ch2_GetS57CodeTextPointer(int iClass);
// The attribute row, acronym first; null when the code is not in the table.
const char* ch2_GetAttributeCodeTextPointer(int iCode);
const char* ch2_GetAttributeTextDescription(int iCode);
const ATTRIBUTEENCODING2* ch2_GetAttributeRow(int iCode);
// The storage letter, 0 when the code is not found.
char ch2_GetAttributeStorageType(int iCode);
// *piDivisor := the divisor or text base, pcOut[0..1] := unit and qualifier:
// 0, or -1 when the code is not found.
int ch2_GetAttributeDetailsFromAttributeCode(int iCode, int* piDivisor, char* pcOut);
// The text of an E or L value (see the data file); null for a code not
// found, one without text base or of another storage, and value 0.
const char* ch2_GetAttributeEnumText(int iCode, unsigned uValue);
// The position 0..63 of the code in the class's list, -1 when absent.
int ch2_PositionOfAttributeInList(int iClass, int iCode);
// The code at a list position, 0 above 63 (or for a class outside 0..255).
int ch2_AttributeAtPositionForS57(int iClass, unsigned uPosition);
