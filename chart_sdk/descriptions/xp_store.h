// The object-info list: found chart features copied into object
// descriptions, a buoy and the light, fog signal and topmark it carries
// merged into one description.
//
// A description is a sequence of at most 100 entries in load order: an
// object entry (its class code), that object's attributes, the next object
// (a slave of the group) and its attributes, and so on. Lists and strings
// keep at most 15 values or characters, their count saying how many. The
// list holds at most 100 descriptions; further features are dropped.
#pragma once

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"

constexpr S32 XP_MAX_OBJECTS = 100; // descriptions in a list
constexpr S32 XP_MAX_ENTRIES = 100; // entries in a description
constexpr S32 XP_MAX_VALUES = 15;   // list values or string characters kept
constexpr S32 XP_GROUP_OBJECTS = 4;

constexpr ERRORCODE XP_DESCRIPTION_FULL = 0x10040002u;
constexpr ERRORCODE XP_GROUP_CLOSED = 0x10008111u;

// Entry kinds (low four bits of an entry's type; the high four bits hold
// the unit of measure of a float attribute).
constexpr UCHAR XP_KIND_OBJECT = 0;
constexpr UCHAR XP_KIND_VALUE = 1;
constexpr UCHAR XP_KIND_NOT_AVAILABLE = 2; // value word: system-text key 1
constexpr UCHAR XP_KIND_UNKNOWN = 3;       // value word: system-text key 2

// Class codes the library knows by name.
constexpr UINT16 XP_CLASS_LIGHTS = 71;
constexpr UINT16 XP_CLASS_FOGSIG = 56;
constexpr UINT16 XP_CLASS_TOPMAR = 143;
constexpr UINT16 XP_CLASS_UWTROC = 154;
constexpr UINT16 XP_CLASS_POIWRK = 213;
constexpr UINT16 XP_CLASS_PSGIIO = 214;
constexpr UINT16 XP_CLASS_PANPHO = 215;

// Attribute codes the library knows by name.
constexpr UINT16 XP_ATTR_COLOUR = 72;
constexpr UINT16 XP_ATTR_DRVAL1 = 82;
constexpr UINT16 XP_ATTR_DRVAL2 = 83;
constexpr UINT16 XP_ATTR_LITCHR = 101;
constexpr UINT16 XP_ATTR_MARSYS = 103;
constexpr UINT16 XP_ATTR_OBJNAM = 109;
constexpr UINT16 XP_ATTR_SIGPER = 128;
constexpr UINT16 XP_ATTR_VALNMR = 142;
constexpr UINT16 XP_ATTR_VALSOU = 143;
constexpr UINT16 XP_ATTR_WATLEV = 151;

typedef UCHAR XP_OBJECT_TYPE;
typedef UINT16 XP_OBJECT_CODE;

typedef union tag_XP_ATTRIB_VALUE {
    SLONG slSignedInteger;
    ULONG ulUnsignedInteger;
    double fFloat;
    UCHAR ucEnum;
    struct {
        SINT iNoOfCharsInString;
        char cString[XP_MAX_VALUES];
    } sString;
    struct {
        SINT iNoInList;
        UCHAR ucAttributeListValue[XP_MAX_VALUES];
    } sList;
} XP_ATTRIB_VALUE;

typedef struct tag_XP_OBJECT_VALUE {
    UCHAR ucAttributeType; // the engine's value type (CH2_ATTR_TYPE_*)
    XP_ATTRIB_VALUE unAttributeValue;
} XP_OBJECT_VALUE;

typedef struct tag_XP_MASTER_RELATION_INFO {
    UCHAR isMaster;
    UCHAR ucNoofSlaves;
    UCHAR isLightPresent;
    UCHAR isFogSignalPresent;
    UCHAR isTopMarkPresent;
} XP_MASTER_RELATION_INFO;

typedef struct tag_XP_OBJ_DESCR {
    S32 iMaxLines; // entries used
    UCHAR ucAbrChr[20];
    XP_OBJECT_TYPE ucObjType[XP_MAX_ENTRIES];
    XP_OBJECT_CODE uiObjCode[XP_MAX_ENTRIES];
    XP_OBJECT_VALUE unObjValue[XP_MAX_ENTRIES];
    XP_MASTER_RELATION_INFO sMasterRelationInfo;
} XP_OBJ_DESCR;

// Kept for the callers that draw a group; the library does not write them.
typedef struct tag_XP_GROUP_INFO {
    UINT16 usClass;
    UCHAR ucFeatureType;
    POINT sPivot;
    const void* pBitmap;
    char acObject[5];
} XP_GROUP_INFO;

typedef struct tag_XP_POINT_LAYER_DATA {
    UCHAR isValidGroup; // 0 when a group brought a second light, fog signal or topmark
    UCHAR ucNoOfObjectsInGroup;
    XP_GROUP_INFO sGroupInfo[XP_GROUP_OBJECTS];
} XP_POINT_LAYER_DATA;

typedef struct tag_XP_OBJSLIST_INFO {
    S32 iMaxLines; // descriptions in the list; the one being filled
    S32 iMaxLength;
    UCHAR ucTextMode;
    BOOL bShowInvalidValue;
    XP_OBJ_DESCR sObjDescr[XP_MAX_OBJECTS];
    XP_POINT_LAYER_DATA sPointLayerData[XP_MAX_OBJECTS];
} XP_OBJSLIST_INFO;

typedef struct tag_XP_OBJSLIST_CONTEXT {
    FEATURECONTEXT2 sFeatureCtx;
    SEARCHCONTEXT2 sSearchCtx;
    ATTRIBUTEINFO2 sAttributeInfo;
    XP_OBJSLIST_INFO sObjsInfo;
} XP_OBJSLIST_CONTEXT;

// Where the loader reads a feature's attributes: ch2_GetAttribute unless a
// test installs its own source (null restores it), for the calling thread.
typedef ERRORCODE (*XP_ATTRIBUTE_SOURCE)(const MAPCONTEXT2*, FEATURECONTEXT2*, ATTRIBUTEINFO2*, SINT);
void xp_SetAttributeSource(XP_ATTRIBUTE_SOURCE pfSource);

void xp_reset_objectinfo_list(XP_OBJSLIST_CONTEXT* pList);
// Loads the current feature (iKind 1 point, 2 line, 3 area: not used).
// XP_OK when stored or dropped from a full list; else the error.
ERRORCODE xp_load_object_info(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, S32 iKind);
ERRORCODE xp_load_masterslave_object_info(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList);
ERRORCODE xp_load_single_object_info(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList);
ERRORCODE xp_store_object_info(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList);
ERRORCODE xp_load_attributes(XP_OBJ_DESCR* pObj, const ATTRIBUTEINFO2* pInfo, ERRORCODE eResult);
ERRORCODE xp_store_attributes(XP_OBJ_DESCR* pObj, UCHAR ucKind, UINT16 usCode, const XP_OBJECT_VALUE* pValue);
S32 xp_SearchMasterObjectInList(UINT16 usClass);
S32 xp_SearchSlaveObjectInList(UINT16 usClass);
// The first attribute usAttr of the first object usObject: *pbFound 1 and
// *piIndex its entry; else *pbFound 0 and *piIndex the last entry examined
// (-1 for an empty description).
void xp_search_attrib_code(UINT16 usObject, UINT16 usAttr, const XP_OBJ_DESCR* pObj, S32* piIndex, S32* pbFound);
void xp_get_light_attrib_values(S32* pbLitchr, UCHAR* pucLitchr, S32* pbColour, XP_OBJECT_VALUE* pColour,
                                S32* pbSigper, double* pfSigper, S32* pbValnmr, double* pfValnmr,
                                const XP_OBJ_DESCR* pObj);
