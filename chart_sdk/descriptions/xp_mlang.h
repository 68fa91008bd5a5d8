// Set-up and language tables of the object-description library.
//
// The library turns chart features into plain-language texts in English,
// French, Spanish, German or Italian. Its state (language, the three text
// resource contexts, the display unit of measured values and the loader
// state of the object-info list) is kept per calling thread: the chart task
// and the chart-info task each set up and use their own, so a description
// never changes language half-way because the other task called xp_Init.
//
// Every table text is a constant NUL-terminated ISO 8859-1 string. Lookups
// are 1-based; a row outside its table gives the empty text.
#pragma once

#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/engine/ch2types.h"

constexpr ERRORCODE XP_OK = 0x80000000u;

constexpr int XP_PHRASE_ROWS = 198;
constexpr int XP_ATTRIBUTE_ROWS = 228;
constexpr int XP_SYSTEM_TEXT_ROWS = 1512;
constexpr int XP_SYSTEM_TEXT_KEYS = 1686;
constexpr int XP_ATTRIBUTE_CODES = 261;

// Language numbers; any other selects English.
constexpr S32 XP_ENGLISH = 0;
constexpr S32 XP_FRENCH = 1;
constexpr S32 XP_SPANISH = 2;
constexpr S32 XP_GERMAN = 3;
constexpr S32 XP_ITALIAN = 4;

// System-text rows read by number.
constexpr int XP_ROW_NOT_AVAILABLE = 2;
constexpr int XP_ROW_UNKNOWN = 3;
constexpr int XP_ROW_EMPTY = 1376;
constexpr int XP_ROW_ROCKS = 1408;

typedef const char* const XP_PHRASE_TABLE[XP_PHRASE_ROWS];
typedef const char* const XP_ATTRIBUTE_TABLE[XP_ATTRIBUTE_ROWS];
typedef const char* const XP_SYSTEM_TEXT_TABLE[XP_SYSTEM_TEXT_ROWS];

extern const XP_PHRASE_TABLE xp_EnglishTable, xp_FrenchTable, xp_SpanishTable, xp_GermanTable, xp_ItalianTable;
extern const XP_ATTRIBUTE_TABLE xp_EnglishAttributeTable, xp_FrenchAttributeTable, xp_SpanishAttributeTable,
    xp_GermanAttributeTable, xp_ItalianAttributeTable;
extern const XP_SYSTEM_TEXT_TABLE xp_EnglishSystemTextResourcesTable, xp_FrenchSystemTextResourcesTable,
    xp_SpanishSystemTextResourcesTable, xp_GermanSystemTextResourcesTable, xp_ItalianSystemTextResourcesTable;

// Entry k: the system-text row of key k (one table for all languages).
// Keys 0-2 are rows 1-3, keys 3-1331 the enumerated value texts, keys
// 1332 + 2c / 1333 + 2c the short and detailed description of class c
// (0-159), keys 1252 + 2c / 1253 + 2c those of classes 200-216.
extern const S32 xp_SystemTextResourcesLL[XP_SYSTEM_TEXT_KEYS];
// Entry c: the attribute-label row of attribute code c (0 from 228 on).
extern const S32 LLextendS57AttributeEncodingTextTable[XP_ATTRIBUTE_CODES];

// Stores the contexts (kept as passed, may be null) and the display unit
// (1 metres, 2 feet, 3 fathoms), then selects the language.
ERRORCODE xp_Init(S32 iLanguage, const RESOURCECONTEXT2* pResourceContext, const RESOURCECONTEXT2* pPsgContext,
                  const RESOURCECONTEXT2* pPhotoContext, S32 iDepthUnit);
ERRORCODE xp_SetLanguage(S32 iLanguage);
ERRORCODE xp_SetLngTable(const XP_PHRASE_TABLE* pTable);
ERRORCODE xp_SetLngAttributeTable(const XP_ATTRIBUTE_TABLE* pTable);
ERRORCODE xp_SetLngSystemTextResourcesTable(const XP_SYSTEM_TEXT_TABLE* pTable);

const char* xp_GetLangString(S32 iRow);
const char* xp_GetLangAttributeString(S32 iRow);
const char* xp_GetLangSystemTextResourcesString(S32 iRow);
const char* xp_GetLangSystemTextResourcesTerminatedString(S32 iRow);
