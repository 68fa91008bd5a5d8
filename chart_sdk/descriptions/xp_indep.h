// The language-independent phrases: class text, the object's name in
// double quotes and some values in brackets, with fixed punctuation. Each
// writes its text (at most XP_TEXT_SIZE - 1 characters) into pcText, a
// XP_TEXT_SIZE-byte buffer. An attribute comes as its found flag and
// either its code and entry value (for a value text) or its entry index in
// the description (for a measured value).
#pragma once

#include "chart_sdk/descriptions/xp_store.h"

ERRORCODE xp_lang_idependent_phrase01(UINT16 usClass, const XP_OBJ_DESCR* pObj, S32 bName, const char* pcName, S32 bA,
                                      UINT16 usA, const XP_OBJECT_VALUE* pA, S32 bB, UINT16 usB, S32 iB, S32 bC,
                                      UINT16 usC, const XP_OBJECT_VALUE* pC, char* pcText);
ERRORCODE xp_lang_idependent_phrase02(UINT16 usClass, const XP_OBJ_DESCR* pObj, S32 bName, const char* pcName, S32 bA,
                                      S32 iA, UINT16 usA, S32 bB, S32 iB, UINT16 usB, char* pcText);
ERRORCODE xp_lang_idependent_phrase03(UINT16 usClass, const XP_OBJ_DESCR* pObj, S32 bName, const char* pcName, S32 bA,
                                      S32 iA, S32 bB, S32 iB, S32 bC, UINT16 usC, const XP_OBJECT_VALUE* pC,
                                      char* pcText);
ERRORCODE xp_lang_idependent_phrase04(UINT16 usClass, S32 bName, const char* pcName, S32 bA, UINT16 usA,
                                      const XP_OBJECT_VALUE* pA, char* pcText);
ERRORCODE xp_lang_idependent_phrase05(UINT16 usClass, S32 bName, const char* pcName, S32 bA, UINT16 usA,
                                      const XP_OBJECT_VALUE* pA, char* pcText);
ERRORCODE xp_lang_idependent_phrase06(UINT16 usClass, S32 bName, const char* pcName, S32 bA, UINT16 usA,
                                      const XP_OBJECT_VALUE* pA, S32 bB, UINT16 usB, const XP_OBJECT_VALUE* pB,
                                      char* pcText);
ERRORCODE xp_lang_idependent_phrase07(UINT16 usClass, const XP_OBJ_DESCR* pObj, S32 bName, const char* pcName, S32 bA,
                                      S32 iA, S32 bB, UINT16 usB, const XP_OBJECT_VALUE* pB, char* pcText);
ERRORCODE xp_lang_idependent_phrase08(UINT16 usClass, char* pcText);
ERRORCODE xp_lang_idependent_phrase09(UINT16 usClass, S32 bName, const char* pcName, char* pcText);
ERRORCODE xp_lang_idependent_phrase10(UINT16 usClass, S32 bA, UINT16 usA, const XP_OBJECT_VALUE* pA, S32 bName,
                                      const char* pcName, S32 bB, UINT16 usB, const XP_OBJECT_VALUE* pB, char* pcText);
ERRORCODE xp_lang_idependent_phrase11(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_lang_idependent_phrase12(UINT16 usClass, S32 bA, UINT16 usA, const XP_OBJECT_VALUE* pA, char* pcText);
