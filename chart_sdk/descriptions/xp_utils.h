// Text formatting of the description library: the case of a text's first
// letter and the "label: value" line of one attribute.
#pragma once

#include "chart_sdk/descriptions/xp_store.h"

// Only an ASCII first letter changes; accented letters stay as they are.
ERRORCODE xp_FormatTextString(char* pcText);
ERRORCODE xp_MakeStringLowerCase(char* pcText);
// Writes iIndent blanks, then (with a label) a blank, the label and ": ",
// then the text, never more than iMax - 1 characters and a terminator. A
// line whose indent, text and three more characters do not fit in iMax is
// the empty text.
ERRORCODE xp_FormatLineString(const char* pcLabel, const char* pcText, S32 iIndent, char* pcOut, S32 iMax);
// The line of entry iIndex (list value iItem of a list attribute) in a
// XP_TEXT_SIZE-byte buffer.
ERRORCODE xp_GetDetailedLanguageStrings(const XP_OBJ_DESCR* pObj, S32 iIndex, S32 iItem, char* pcOut);
