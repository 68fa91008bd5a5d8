// The sentence of an object description: the rule of its object class, or
// for a group the master/slave rule of its slaves, worded by the phrase
// constructors of the current language. Every text buffer here holds
// XP_TEXT_SIZE bytes; no text passes XP_TEXT_SIZE - 1 characters.
#pragma once

#include "chart_sdk/descriptions/xp_store.h"

// The sentence, its first letter capitalised and closed by a full stop;
// *pbAbbreviated (may be null) set to FALSE. XP_OK, or the hard error
// (below 0x10000000) that ended the sentence.
ERRORCODE xp_GetNaturalLanguageString(const XP_OBJ_DESCR* pObj, char* pcText, BOOL* pbAbbreviated);
ERRORCODE xp_GetNaturalLanguageString_SingleObject(const XP_OBJ_DESCR* pObj, char* pcText);
// A master's own text never goes missing: a group whose slaves match no
// rule is written as the master alone with its full stop.
ERRORCODE xp_GetNaturalLanguageString_MasterSlaveObject(const XP_OBJ_DESCR* pObj, char* pcText);
// Runs the rule of class ucClass (codes 0 and above 214: rule 36) over the
// description into pcText.
ERRORCODE xp_IdentifyTextStringRule(UCHAR ucClass, const XP_OBJ_DESCR* pObj, char* pcText);

// The rules whose classes each bring their own category attribute: XP_OK
// without text for a class not theirs.
ERRORCODE xp_process_rule21_22_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_process_rule25_26_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_process_rule28_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_process_rule31_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_process_rule32_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_process_rule33_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_process_rule34_Objects(UINT16 usClass, const XP_OBJ_DESCR* pObj, char* pcText);

ERRORCODE xp_masterslave_object_rule01(const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_masterslave_object_rule02(const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_masterslave_object_rule03(const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_masterslave_object_rule04(const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_masterslave_object_rule05(const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_masterslave_object_rule06(const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_masterslave_object_rule07(const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_masterslave_object_rule08(const XP_OBJ_DESCR* pObj, char* pcText);
ERRORCODE xp_masterslave_object_rule09(const XP_OBJ_DESCR* pObj, char* pcText);
