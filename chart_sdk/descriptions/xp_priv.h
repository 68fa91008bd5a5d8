// The per-thread state of the description library, shared by its modules.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_phrase.h"
#include "chart_sdk/descriptions/xp_store.h"

typedef struct tag_XP_STATE {
    const XP_PHRASE_TABLE* pPhrases;
    const XP_ATTRIBUTE_TABLE* pAttributes;
    const XP_SYSTEM_TEXT_TABLE* pSystemTexts;
    const RESOURCECONTEXT2* pResourceContext;
    const RESOURCECONTEXT2* pPsgResourceContext;
    const RESOURCECONTEXT2* pPanphoResourceContext;
    U32 u32DepthUnit;
    UCHAR ucObjectType; // loader state of the object-info list
    XP_ATTRIBUTE_SOURCE pfAttributeSource;
    const XP_PHRASE_SET* pfPhraseConstr; // null: English
} XP_STATE;

XP_STATE* xp_pState(void);
