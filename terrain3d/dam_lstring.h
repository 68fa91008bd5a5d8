// LString: one owned, zero-terminated text in the program heap, or none.
// The dataset code keeps paths and extensions in it. Positions count from 1.
#pragma once

#include "kernel/l_types.h"

typedef struct tag_LString {
    char* pcText; // null when empty
} LString;

void LString_LString(LString* s);
void LString_LString2(LString* s, const char* pcText);
void LString_Destructor(LString* s);
void LString_Set(LString* s, const char* pcText);
// Zero length, keeping the buffer.
void LString_SetNullStr(LString* s);
S32 LString_Length(const LString* s);
const char* LString_StrPtr(const LString* s);
// 1 when both texts exist and are equal ignoring case.
S32 LString_IsEqualString(const LString* s, const char* pcText);
// 1-based position of the last c, 0 when absent.
S32 LString_OffsetCharEnd(const LString* s, char c);
// Characters from..to (1-based, inclusive, to cut to the length and from to
// to) into target; the target's text, or null for an empty source.
const char* LString_CopyChars(const LString* s, LString* target, S32 from, S32 to);
// Directory up to and including the last '/', and the name after it;
// either output may be null.
void LString_SplitFilePath(const LString* s, LString* dir, LString* name);
// The text after the last '.'; empty when none or it ends the text.
void LString_GetExtension(const LString* s, LString* ext);
