// What a site offers and carries: the service catalogue and a site's
// service tree with the texts and icons of its nodes, the data items of
// its services, the common data of the medium, its external files and
// photos, and its other data (named attributes with typed values).
//
// Like every port-services query these read the medium field by field
// through the chart readers; a read that cannot be served jumps to the
// calling task's recovery point. Walks (external files, photos, other
// data) keep their whole state in the caller's record.
#pragma once

#include "chart_sdk/port_services/bp_table.h"

// ---- Result codes of these readers ----
constexpr ERRORCODE BP_NO_ITEM = 0x10011u;              // item code or common data id not found
constexpr ERRORCODE BP_UNSUPPORTED = 0x10025u;          // other-data encoding this reader cannot decode
constexpr ERRORCODE BP_NAME_TOO_LONG = 0x10027u;        // external file name of 127 characters or more
constexpr ERRORCODE BP_NO_SERVICE = 0x10010004u;        // no service item; no external file on a first call
constexpr ERRORCODE BP_LIST_CUT = 0x10010005u;          // more entries than room
constexpr ERRORCODE BP_NO_SUBSERVICES = 0x10010006u;    // no principal or sub-services
constexpr ERRORCODE BP_NO_ICON = 0x10010007u;           // standard icon id not found
constexpr ERRORCODE BP_ITEM_HAS_NO_SUB = 0x1001000Au;   // sub-services asked of an item
constexpr ERRORCODE BP_EMPTY_GROUP = 0x1001000Bu;       // the group has no sub-services
constexpr ERRORCODE BP_BAD_SERVICE_CODE = 0x1001000Cu;  // item or group code outside its table
constexpr ERRORCODE BP_NO_DATA = 0x10010014u;           // no data for the item; no entry found
constexpr ERRORCODE BP_NO_ITEM_TABLE = 0x10010015u;     // item-to-table absent
constexpr ERRORCODE BP_NO_VALUE = 0x10010017u;          // no photo data; a value with the no-value mark
constexpr ERRORCODE BP_NO_SECTION_TYPE = 0x10010020u;   // section type not in the item-to-table
constexpr ERRORCODE BP_WALK_END = 0x10010022u;          // a continued walk is exhausted
constexpr ERRORCODE BP_UNDEFINED_VALUE = 0x10010023u;   // a value with the undefined mark

// Item numbers (data section types) of the data items the unit reads.
constexpr SINT BP_ITEM_TIDE_STATIONS = 13;
constexpr SINT BP_ITEM_CURRENT_STATIONS = 14;
constexpr SINT BP_ITEM_PHOTOS = 15;

// Node types.
constexpr SINT BP_GROUP = 0;
constexpr SINT BP_ITEM = 1;

// ---- Catalogue, service tree, texts and icons ----

// One node of a site's service tree, in an array the caller provides
// (node 0 the root). Children lists hold the latest added first.
typedef struct tag_PORTSERV {
    SINT ServCode; // item or group code, 0 for the root
    SINT ServType; // BP_ITEM or BP_GROUP
    struct tag_PORTSERV* Children;
    struct tag_PORTSERV* Brothers;
} PORTSERV;

// An icon: its id, the size of its data, and as much of the data as the
// caller's room takes (pData null: none is copied).
typedef struct tag_BP_ICON {
    SLONG IconId;
    SLONG Size;
    UCHAR* pData;
    SLONG Room;
} BP_ICON;

// Pair lists: a counted list whose entries are (type, code) pairs, the
// count counting pairs; the list needs room for 1 + 2 x maximum entries.
ERRORCODE bp_GetTokenCode(const BPTABLE* t, SINT iType, SINT iCode, SINT* piToken);
ERRORCODE bp_GetIconCode(const BPTABLE* t, SINT iType, SINT iCode, SINT* piIcon);
ERRORCODE bp_GetPrincipalGroups(const BPTABLE* t, SINT* plist, SINT iMax);
ERRORCODE bp_GetPrincipalItems(const BPTABLE* t, SINT* plist, SINT iMax);
ERRORCODE bp_GetGroupsDown(const BPTABLE* t, SINT iGroup, SINT* plist, SINT iMax);
ERRORCODE bp_GetItemsDown(const BPTABLE* t, SINT iGroup, SINT* plist, SINT iMax);
ERRORCODE bp_GetAllPrincipalServices(const BPTABLE* t, SINT* plist, SINT iMax);
ERRORCODE bp_GetAllSubServices(const BPTABLE* t, SINT iType, SINT iCode, SINT* plist, SINT iMax);

ERRORCODE bp_GetPortBPServices(const BPTABLE* t, SINT iPort, PORTSERV* pNodes, SINT iCapacity);
BOOL bp_CreateItemPath(const BPTABLE* t, PORTSERV* pRoot, SINT* piNextFree, SINT iItem, SINT* piUsed,
                       SINT iCapacity);
PORTSERV* bp_VisitTree(PORTSERV* pNode, SINT iType, SINT iCode);
ERRORCODE bp_GetPortPrincipalServices(const PORTSERV* pRoot, SINT* plist, SINT iMax);
ERRORCODE bp_GetPortSubServices(PORTSERV* pRoot, SINT iType, SINT iCode, SINT* plist, SINT iMax);

// Texts are cut to iSize bytes, the last always 0.
ERRORCODE bp_GetToken(const BPTABLE* t, SINT iType, SINT iCode, char* pcText, SINT iSize);
ERRORCODE bp_GetTokenStringById(const BPTABLE* t, SINT iToken, char* pcText, SINT iSize);
ERRORCODE bp_GetIcon(const BPTABLE* t, SINT iType, SINT iCode, BP_ICON* pIcon);
ERRORCODE bp_GetStandardIcon(const BPTABLE* t, SINT iIconId, BP_ICON* pIcon);

// ---- Data items, common data, external files and photos ----

constexpr SINT BP_EXT_NAME_BYTES = 128;

typedef struct tag_SECTION_CONTEXT {
    UINT32 uFirstHandle; // the site's service item list
    UINT32 uEndHandle;
    UINT32 uNextHandle;  // where the next call continues
} SECTION_CONTEXT;

typedef struct tag_EXTERNALFILENAME_INFO {
    UCHAR ExtFileName[BP_EXT_NAME_BYTES];
    SECTION_CONTEXT ServiceContext;
} EXTERNALFILENAME_INFO;

constexpr SINT BP_MAX_XF2 = 10;

typedef struct tag_XF2DATA {
    UCHAR FileName[BP_EXT_NAME_BYTES]; // the photo's external file name
    UCHAR S57Code;                     // the photo group's object code
    UINT32 UniqueID;                   // the photo object's id
} XF2DATA;

typedef struct tag_SERVICE_DATA {
    UINT32 uNoOfEntites; // entries filled by the last call
    XF2DATA XF2Data[BP_MAX_XF2];
} SERVICE_DATA;

typedef struct tag_XF2_SECTION_CONTEXT {
    UINT32 uFirstHandle; // start of the current photo group
    UINT32 uEndHandle;   // end of the site's photo block
    UINT32 uNextHandle;  // next entry to read
    UINT32 uNextEntityIndex;
    UINT16 uLastS57Code;
} XF2_SECTION_CONTEXT;

typedef struct tag_SERVICEDATA_INFO {
    SERVICE_DATA ServiceData;
    XF2_SECTION_CONTEXT ServiceContext;
} SERVICEDATA_INFO;

ERRORCODE bp_ItemToDataPresence(const BPTABLE* t);
ERRORCODE bp_GetItemId(const BPTABLE* t, SINT iItemNumber, SINT* piItem);
ERRORCODE bp_GetServiceTableAddr(const BPTABLE* t, SINT iItem, UINT32* pulAddr);
ERRORCODE bp_CheckPortDataService(const BPTABLE* t, SINT iPort, SINT iItem, UINT32* pulOffset);
ERRORCODE bp_GetPortServiceDataInfo(const BPTABLE* t, SINT iItem, UINT32 ulOffset, UINT16* pusFormat,
                                    SINT* piLength, SINT* piRefItem, UINT32* pulRefOffset);
// The data readers copy at most iMax bytes, and never more than the
// buffer's room (UC_BUFFER_SIZE), into pBuf->Buff and set pBuf->Count.
// *piPosition: where to start in the datum; on return its length.
ERRORCODE bp_GetPortServiceDataOffset(const BPTABLE* t, SINT iItem, UINT32 ulOffset, SINT* piPosition,
                                      UC_BUFFER* pBuf, SINT iMax);
ERRORCODE bp_GetPortServiceData(const BPTABLE* t, SINT iItem, UINT32 ulOffset, SINT* piLength, UC_BUFFER* pBuf,
                                SINT iMax);
ERRORCODE bp_GetCommonData(const BPTABLE* t, SINT iId, UC_BUFFER* pBuf, SINT iMax);
ERRORCODE bp_GetnCommonData(const BPTABLE* t, SINT iId, SINT iStart, SINT iMax, UC_BUFFER* pBuf);
ERRORCODE bp_GetExternFileName(const BPTABLE* t, SINT iPort, BOOL bFirst, EXTERNALFILENAME_INFO* pInfo);
// ulValue: an entry offset in the external file name section (bByEntry),
// else a 1-based record number. The name is always terminated.
ERRORCODE bp_GetExtFileName(const BPTABLE* t, UINT32 ulValue, UCHAR* pName, BOOL bByEntry);
// iS57Code 0: the photos of every code.
ERRORCODE bp_GetXF2ServiceData(const BPTABLE* t, SINT iPort, SINT iS57Code, BOOL bFirst, SERVICEDATA_INFO* pInfo);

// ---- Other data ----

typedef enum {
    ATTRIB_INTEGER = 0,
    ATTRIB_FLOAT = 1,
    ATTRIB_UNSIGNED = 2,
    ATTRIB_IDNUMBER = 3,
    ATTRIB_STRING = 4,
    ATTRIB_SCHAR = 5,
    ATTRIB_UCHAR = 6,
} ATTRIBUTETYPE;

constexpr SINT BP_ATTRIBUTE_BYTES = 128;

typedef union tag_ATTRIBUTEVALUE {
    SLONG SignedInteger;
    ULONG UnSignedInteger;
    FLOAT Float;
    UCHAR UnSignedChar;
    SCHAR SignedChar;
    UCHAR String[BP_ATTRIBUTE_BYTES];
} ATTRIBUTEVALUE;

typedef struct tag_OTHERDATA {
    UCHAR AttributeName[BP_ATTRIBUTE_BYTES];
    ATTRIBUTETYPE AttributeType;
    SINT NoOfAttributeValues;
    ATTRIBUTEVALUE AttribValue;
} OTHERDATA;

constexpr UINT32 BP_NO_DESCRIPTOR = 0xFFFFFFFFu; // no current other-data section

typedef struct tag_OTHERDATA_WALK {
    UINT16 NextRecord; // next item-to-table record
    UINT32 ValueStart;
    UINT32 ValueEnd;
    UINT32 ValuePos;
    UINT32 DescStart;
    UINT32 DescEnd;
    UINT32 DescPos;
} OTHERDATA_WALK;

typedef struct tag_OTHERDATA_INFO {
    OTHERDATA Data;
    OTHERDATA_WALK Walk;
} OTHERDATA_INFO;

// Delivers the next attribute: 0x10010010 while more follow, 0x80000000
// with the last, 0x10010022 when the walk is over.
ERRORCODE bp_GetOtherData(BPTABLE* t, SINT iPort, BOOL bFirst, OTHERDATA_INFO* pInfo);
// The attribute named pcName in language 1, the name compared exactly.
ERRORCODE bp_GetOtherDataByName(BPTABLE* t, SINT iPort, const char* pcName, OTHERDATA* pOut);
ERRORCODE bp_FillSectionContext(const BPTABLE* t, SINT iPort, OTHERDATA_WALK* w);
ERRORCODE bp_FillOtherDataInfo(const BPTABLE* t, SINT iPort, OTHERDATA_INFO* pInfo);
ERRORCODE bp_FillSpecificOtherDataInfo(BPTABLE* t, SINT iPort, OTHERDATA_INFO* pInfo, const char* pcName);
ERRORCODE bp_FillAttributeValue(const BPTABLE* t, OTHERDATA_INFO* pInfo, SINT iType, SINT iKind);
ERRORCODE bp_SkipAttributeValue(const BPTABLE* t, OTHERDATA_WALK* w, SINT iType, SINT iKind);
