// STAND-IN of what the port-services readers do not serve yet: the object
// descriptions of found features. Sites themselves (kind, point, name,
// searches, services, other data, external files and photos) come from the
// port-services readers, a station's predictions from the tide library.
// Delete it when those readers land.
#pragma once

#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// Prepares the object-description and port-services texts of a chart for
// a render: "xp-init <language code> <resource chart id> <psg chart id>
// <photo chart id> <depth unit>" (-1 for a context that is null).
ERRORCODE xp_Init(S32 iLanguageCode, const void* pResourceContext, const void* pPsgContext,
                  const void* pPhotoContext, S32 iDepthUnit);

// ---- Object descriptions ----
//
// The description of a found feature is the text scripted for its object
// class, else "<acronym>" and its OBJNAM after ": " when it has one.
constexpr S32 XP_MAX_OBJECTS = 100;
constexpr S32 XP_TEXT_BYTES = 128;
typedef struct tag_XP_OBJ_DESCR {
    UINT16 uiObjCode[4]; // the first: the object class in its low byte
    char acText[XP_TEXT_BYTES];
} XP_OBJ_DESCR;
typedef struct tag_XP_OBJSLIST_CONTEXT {
    FEATURECONTEXT2 sFeatureCtx;
    SEARCHCONTEXT2 sSearchCtx;
    struct {
        S32 iMaxLines; // objects loaded
        XP_OBJ_DESCR aObjs[XP_MAX_OBJECTS];
    } sObjsInfo;
} XP_OBJSLIST_CONTEXT;
constexpr ERRORCODE XP_OK = 0x80000000u;
constexpr ERRORCODE XP_NO_TEXT = 0x10020001u;
void xp_reset_objectinfo_list(XP_OBJSLIST_CONTEXT* pList);
// Kind 1 point, 2 line, 3 area.
ERRORCODE xp_load_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, S32 iKind);
ERRORCODE xp_GetNaturalLanguageString(const XP_OBJ_DESCR* pObj, char* pcText, S32 s32Max, BOOL* pbAbbreviated);
void XP_STANDIN_vSetClassText(UCHAR ucClass, const std::string& text);

// "xp-init ..." lines.
std::vector<std::string> BP_STANDIN_vCalls(void);
void BP_STANDIN_vForget(void);
