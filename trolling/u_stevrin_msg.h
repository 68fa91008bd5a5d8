// The trolling-motor link's message set: the message ids of service class
// 0x1C, every payload layout as a serializer descriptor, the codecs of names
// and positions, the link's receive table and the keep-alive answers.
//
// Wire conventions: little-endian, no padding; a structure starts with its
// version word (1 for every structure here), a list with its count. Names
// are UTF-16, 12 units (20 for routes), at most 11 (19) characters and a 0.
// Positions are signed 32-bit 1/6,000,000 degree, X longitude, Y latitude.
// Track payloads and commands travel in the encrypted envelope of
// u_stevrincrypt.h.
#pragma once

#include "gmsg/datatype.h"
#include "gmsg/gmsg.h"
#include "gmsg/u_gmsg.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"

// ------------------------------------------------------------------- ids

#define STEVRIN_ID(n) GMSG_MAKE_ID(SERVICE_CLASS_STEVRIN, (n))
enum : U32 {
    GMSG_ID_STEVRIN_UNKNOWN = STEVRIN_ID(0x00),
    GMSG_ID_STEVRIN_REGISTER = STEVRIN_ID(0x01),
    GMSG_ID_STEVRIN_REGISTER_ACK = STEVRIN_ID(0x02),
    depr_ID_STEVRIN_STORE_RUMBREL = STEVRIN_ID(0x03),
    depr_ID_STEVRIN_STORE_RUMBREL_ACK = STEVRIN_ID(0x04),
    GMSG_ID_STEVRIN_QUERY_RUMBRELS = STEVRIN_ID(0x05),
    GMSG_ID_STEVRIN_RUMBREL_INFO = STEVRIN_ID(0x06),
    GMSG_ID_STEVRIN_GET_RUMBRELS = STEVRIN_ID(0x07),
    depr_ID_STEVRIN_RUMBREL_LIST = STEVRIN_ID(0x08),
    GMSG_ID_STEVRIN_GET_RUMBREL_DATA = STEVRIN_ID(0x09),
    GMSG_ID_STEVRIN_RUMBREL_DATA = STEVRIN_ID(0x0A),
    GMSG_ID_STEVRIN_DATA_ACK = STEVRIN_ID(0x0B),
    depr_ID_STEVRIN_FOLLOW_RUMBREL = STEVRIN_ID(0x0C),
    depr_ID_STEVRIN_FOLLOW_RUMBREL_ACK = STEVRIN_ID(0x0D),
    GMSG_ID_STEVRIN_DISPLAY_RUMBREL = STEVRIN_ID(0x0E),
    depr_ID_STEVRIN_STORE_WAYPOINT = STEVRIN_ID(0x0F),
    depr_ID_STEVRIN_STORE_WP_ACK = STEVRIN_ID(0x10),
    depr_ID_STEVRIN_START_STAYVANE = STEVRIN_ID(0x11),
    GMSG_ID_STEVRIN_START_STAYVANE_ACK = STEVRIN_ID(0x12),
    depr_ID_STEVRIN_GOTO_STAYVANE = STEVRIN_ID(0x13),
    GMSG_ID_STEVRIN_GOTO_STAYVANE_ACK = STEVRIN_ID(0x14),
    GMSG_ID_STEVRIN_QUERY_WAYPOINTS = STEVRIN_ID(0x15),
    GMSG_ID_STEVRIN_WAYPOINT_INFO = STEVRIN_ID(0x16),
    GMSG_ID_STEVRIN_GET_WAYPOINTS = STEVRIN_ID(0x17),
    depr_ID_STEVRIN_WAYPOINT_LIST = STEVRIN_ID(0x18),
    depr_ID_STEVRIN_GOTO_WAYPOINT = STEVRIN_ID(0x19),
    depr_ID_STEVRIN_GOTO_WP_ACK = STEVRIN_ID(0x1A),
    depr_ID_STEVRIN_FOLLOW_ROUTE = STEVRIN_ID(0x1B),
    GMSG_ID_STEVRIN_FOLLOW_ROUTE_ACK = STEVRIN_ID(0x1C),
    depr_ID_STEVRIN_UPDATE_ROUTE = STEVRIN_ID(0x1D),
    GMSG_ID_STEVRIN_UPDATE_ROUTE_ACK = STEVRIN_ID(0x1E),
    GMSG_ID_STEVRIN_DISPLAY_GOTO = STEVRIN_ID(0x1F),
    GMSG_ID_STEVRIN_PLAY_SOUND = STEVRIN_ID(0x20),
    depr_ID_STEVRIN_START_RECORDING = STEVRIN_ID(0x21),
    GMSG_ID_STEVRIN_STATUS_REPORT = STEVRIN_ID(0x22),
    GMSG_ID_STEVRIN_STATUS_ACK = STEVRIN_ID(0x23),
    GMSG_ID_STEVRIN_CLEAR_DISPLAY = STEVRIN_ID(0x24),
    GMSG_ID_STEVRIN_ACK = STEVRIN_ID(0x25),
    GMSG_ID_STEVRIN_STATUS_CHANGE = STEVRIN_ID(0x26),
    GMSG_ID_STEVRIN_COMMAND = STEVRIN_ID(0x27),
    depr_ID_STEVRIN_CONFIG_ITEM = STEVRIN_ID(0x28),
    GMSG_ID_STEVRIN_SWUPDATE = STEVRIN_ID(0x29),
    GMSG_ID_STEVRIN_OPERATION_STATUS = STEVRIN_ID(0x2A),
    depr_ID_STEVRIN_CONFIG_LIST = STEVRIN_ID(0x2B),
    depr_ID_STEVRIN_UPLOAD_WAYPT = STEVRIN_ID(0x2C),
    GMSG_ID_STEVRIN_UPLOAD_WP_ACK = STEVRIN_ID(0x2D),
    GMSG_ID_STEVRIN_UPLOAD_RUMBREL = STEVRIN_ID(0x2E),
    GMSG_ID_STEVRIN_UPLOAD_RUMBREL_ACK = STEVRIN_ID(0x2F),
    GMSG_ID_STEVRIN_START_UPLOAD_ACK = STEVRIN_ID(0x30),
    GMSG_ID_STEVRIN_GET_WAYPOINT_DATA = STEVRIN_ID(0x31),
    depr_ID_STEVRIN_ROUTE_ADD = STEVRIN_ID(0x32),
    GMSG_ID_STEVRIN_ROUTE_ADD_ACK = STEVRIN_ID(0x33),
    depr_ID_STEVRIN_DELETE_RUMBREL = STEVRIN_ID(0x34),
    GMSG_ID_STEVRIN_DELETE_RUMBREL_ACK = STEVRIN_ID(0x35),
    depr_ID_STEVRIN_DELETE_WAYPOINT = STEVRIN_ID(0x36),
    GMSG_ID_STEVRIN_DELETE_WAYPT_ACK = STEVRIN_ID(0x37),
    depr_ID_STEVRIN_FOLLOW_CONTOUR = STEVRIN_ID(0x38),
    GMSG_ID_STEVRIN_FOLLOW_CONTOUR_ACK = STEVRIN_ID(0x39),
    depr_ID_STEVRIN_UPDATE_CONTOUR = STEVRIN_ID(0x3A),
    GMSG_ID_STEVRIN_UPDATE_CONTOUR_ACK = STEVRIN_ID(0x3B),
    GMSG_ID_STEVRIN_CONFIG_ITEM = STEVRIN_ID(0x3C),
    GMSG_ID_STEVRIN_CONFIG_LIST = STEVRIN_ID(0x3D),
    GMSG_ID_STEVRIN_AUTH = STEVRIN_ID(0x3E),
    depr_ID_STEVRIN_UPDATE_STAYVANE = STEVRIN_ID(0x3F),
    GMSG_ID_STEVRIN_UPDATE_STAYVANE_ACK = STEVRIN_ID(0x40),
    depr_ID_STEVRIN_MARKFOR_WAYPOINT = STEVRIN_ID(0x41),
    depr_ID_STEVRIN_MARKFOR_RUMBREL = STEVRIN_ID(0x42),
    depr_ID_STEVRIN_MARK_WAYPOINT_ACK = STEVRIN_ID(0x43),
    depr_ID_STEVRIN_MARK_RUMBREL_ACK = STEVRIN_ID(0x44),
    GMSG_ID_STEVRIN_STARTUP_CONFIG = STEVRIN_ID(0x45),
    GMSG_ID_STEVRIN_STARTUPCONFIG_ACK = STEVRIN_ID(0x46),
    depr_ID_STEVRIN_NAME_CHANGE = STEVRIN_ID(0x47),
    GMSG_ID_STEVRIN_MARKFOR_UID_ACK = STEVRIN_ID(0x48),
    GMSG_ID_STEVRIN_MARKFOR_WP_UID = STEVRIN_ID(0x49),
    GMSG_ID_STEVRIN_MARKFOR_RUMBREL_UID = STEVRIN_ID(0x4A),
    GMSG_ID_STEVRIN_U_STORE_WAYPOINT = STEVRIN_ID(0x4B),
    GMSG_ID_STEVRIN_U_STORE_WP_ACK = STEVRIN_ID(0x4C),
    GMSG_ID_STEVRIN_U_START_STAYVANE = STEVRIN_ID(0x4D),
    GMSG_ID_STEVRIN_U_GOTO_STAYVANE = STEVRIN_ID(0x4E),
    GMSG_ID_STEVRIN_U_GOTO_WAYPOINT = STEVRIN_ID(0x4F),
    GMSG_ID_STEVRIN_U_UPLOAD_WAYPT = STEVRIN_ID(0x50),
    GMSG_ID_STEVRIN_U_ROUTE_ADD = STEVRIN_ID(0x51),
    GMSG_ID_STEVRIN_U_DELETE_WAYPOINT = STEVRIN_ID(0x52),
    GMSG_ID_STEVRIN_U_WAYPOINT_LIST = STEVRIN_ID(0x53),
    GMSG_ID_STEVRIN_U_STORE_RUMBREL = STEVRIN_ID(0x54),
    GMSG_ID_STEVRIN_U_STORE_RUMBREL_ACK = STEVRIN_ID(0x55),
    GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL = STEVRIN_ID(0x56),
    GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL_ACK = STEVRIN_ID(0x57),
    GMSG_ID_STEVRIN_U_START_RECORDING = STEVRIN_ID(0x58),
    GMSG_ID_STEVRIN_U_DELETE_RUMBREL = STEVRIN_ID(0x59),
    GMSG_ID_STEVRIN_U_FOLLOW_CONTOUR = STEVRIN_ID(0x5A),
    GMSG_ID_STEVRIN_U_UPDATE_CONTOUR = STEVRIN_ID(0x5B),
    GMSG_ID_STEVRIN_U_MARKFOR_RUMBREL = STEVRIN_ID(0x5C),
    GMSG_ID_STEVRIN_U_RUMBREL_LIST = STEVRIN_ID(0x5D),
    GMSG_ID_STEVRIN_U_FOLLOW_ROUTE = STEVRIN_ID(0x5E),
    GMSG_ID_STEVRIN_U_UPDATE_ROUTE = STEVRIN_ID(0x5F),
    GMSG_ID_STEVRIN_U_NAME_CHANGE = STEVRIN_ID(0x60),
    GMSG_ID_STEVRIN_U_UPDATE_WAYPOINT = STEVRIN_ID(0x61),
    GMSG_ID_STEVRIN_U_MARKFOR_WAYPOINT = STEVRIN_ID(0x62),
    GMSG_ID_STEVRIN_UPDATE_WAYPOINT_ACK = STEVRIN_ID(0x63),
    GMSG_ID_STEVRIN_MOTOR_INIT = STEVRIN_ID(0x64),
    GMSG_ID_STEVRIN_MOTORINIT_ACK = STEVRIN_ID(0x65),
    GMSG_ID_STEVRIN_EXT_STATUS = STEVRIN_ID(0x66),
    GMSG_ID_STEVRIN_EXT_STATUS_ACK = STEVRIN_ID(0x67),
    GMSG_ID_STEVRIN_LAST = STEVRIN_ID(0x68),
    GMSG_ID_STEVRIN_TEMPORARY = STEVRIN_ID(0x4000),
    // GMSG_ID_STEVRIN_SCREENSHOT (0x1C4001) is the fabric's (gmsg/gmsg.h).
};
#undef STEVRIN_ID
constexpr U32 GMSG_ID_STEVRIN_COUNT = 104; // ids in the 0x1C0000 block

// The outcome of an answer (its u32commFlags, or the U32 of a status answer).
typedef enum tag_STEVRIN_ACK_STATUS : U32 {
    ST_STATUS_ACK_NONE = 0,
    ST_STATUS_SUCCESS = 1,
    ST_STATUS_FAIL = 2
} STEVRIN_ACK_STATUS;

// The order a query asks for.
typedef enum _tag_STEVRIN_SORT_ORDER : U8 {
    STEVRIN_SORT_none = 0,
    STEVRIN_SORT_DISTANCE = 1,
    STEVRIN_SORT_NAME = 2,
    STEVRIN_SORT_CREATE_TIME = 3,
    STEVRIN_SORT_LAST = 4
} STEVRIN_SORT_ORDER;

// Software-update sub-commands.
typedef enum tag_STEVRIN_SWUPD_CMD : U8 {
    STEVRIN_SWUPD_HAVE_VERSION = 0,
    STEVRIN_SWUPD_LOAD_FILE = 1,
    STEVRIN_SWUPD_ACK = 2,
    STEVRIN_SWUPD_NAK = 3,
    STEVRIN_SWUPD_ERROR = 4
} STEVRIN_SWUPD_CMD;

// The upper half of a status-change word (the lower half is its parameter).
typedef enum tag_STEVRIN_STATUS_CHANGE : U32 {
    STEVRIN_STATUS_none = 0,
    STEVRIN_STATUS_GOWAYPT = 1,
    STEVRIN_STATUS_GOWAYPT_CANCEL = 2,
    STEVRIN_STATUS_GOSTAYVANE = 3,
    STEVRIN_STATUS_STAYVANE = 4,
    STEVRIN_STATUS_STAYVANE_SAVE = 5,
    STEVRIN_STATUS_STAYVANE_CANCEL = 6,
    STEVRIN_STATUS_RUMBREL_TO_START = 7,
    STEVRIN_STATUS_RUMBREL_TO_END = 8,
    STEVRIN_STATUS_RUMBREL_CANCEL = 9,
    STEVRIN_STATUS_RUMBREL_REVERSE = 10,
    STEVRIN_STATUS_ROUTE_TO_START = 11,
    STEVRIN_STATUS_ROUTE_TO_END = 12,
    STEVRIN_STATUS_ROUTE_REVERSE = 13,
    STEVRIN_STATUS_ROUTEPT_ARRIVAL = 14,
    STEVRIN_STATUS_SKIP_ROUTEPT = 15,
    STEVRIN_STATUS_ROUTE_CANCEL = 16,
    STEVRIN_STATUS_FTCONTOUR = 17,
    STEVRIN_STATUS_FTCONTOUR_EXTEND = 18,
    STEVRIN_STATUS_FTCONTOUR_REVERSE = 19,
    STEVRIN_STATUS_FTCONTOUR_CANCEL = 20,
    STEVRIN_STATUS_RECORDING = 21,
    STEVRIN_STATUS_RECORD_UPDATE = 22,
    STEVRIN_STATUS_AUTOPILOT = 23,
    STEVRIN_STATUS_AUTOPILOT_RECORD = 24,
    STEVRIN_STATUS_PROP_STATE = 25,
    STEVRIN_STATUS_CRUISECONTROL = 26,
    STEVRIN_STATUS_DISCONNECTED = 27,
    STEVRIN_STATUS_TWR_ERASED = 28,
    STEVRIN_STATUS_START_UPLOAD = 29,
    STEVRIN_STATUS_STOP_UPLOAD = 30,
    STEVRIN_STATUS_STAYVANE_RESUME = 31,
    STEVRIN_STATUS_NAVIGATION_CANCELLED = 32,
    STEVRIN_STATUS_PROP_LOCKOUT = 33,
    STEVRIN_STATUS_COMMAND_LOCKOUT = 34,
    STEVRIN_STATUS_MOTOR_STATE = 35,
    STEVRIN_STATUS_last = 36,
} STEVRIN_STATUS_CHANGE;
// The answer to a registration: the unit's protocol version.
constexpr U32 STEVRIN_REGISTER_ACK_VALUE = 514;
// Names, in UTF-16 units with the closing 0.
constexpr int STEVRIN_NAME_UNITS = 12;
constexpr int STEVRIN_ROUTE_NAME_UNITS = 20;
// Points of one track (each two values in the point list).
constexpr int STEVRIN_RUMBREL_MAX_POINTS = 352;
// Item ids of the extended status answer.
constexpr U32 STEVRIN_EXT_LINKED = 0x20000001;
constexpr U32 STEVRIN_EXT_DEPTH_FT = 0x20000002;
constexpr U32 STEVRIN_EXT_TEMP_F = 0x20000003;
constexpr U32 STEVRIN_EXT_HEADING = 0x20000004;
// Item ids of the extended status the remote sends; the value sits in the
// low byte (the heading in the low 16 bits).
constexpr U32 STEVRIN_EXT_PROP_STATUS = 0x40000001;
constexpr U32 STEVRIN_EXT_PROP_THRUST = 0x40000002;
constexpr U32 STEVRIN_EXT_MOTOR_HEADING = 0x40000003;
constexpr U32 STEVRIN_EXT_TRIM = 0x40000004;

// The request's 64-bit token.
typedef struct tag_STEVRIN_GMSG_TOKEN {
    U8 u8RemoteId; // 0..6; larger values count as 0
    U8 u8Action;
    U16 u16Index;
    U8 u8Flag;
} STEVRIN_GMSG_TOKEN;
STEVRIN_GMSG_TOKEN U_STEVRIN_MSG_tDecodeToken(U64 u64Token);
U64 U_STEVRIN_MSG_u64EncodeToken(const STEVRIN_GMSG_TOKEN* pToken);
// The slot of a remote's own waypoint query (0..6).
U32 U_STEVRIN_MSG_u32RemoteSlot(U64 u64Token);

// -------------------------------------------------------------- payloads
// In-memory forms; the descriptors give their wire layouts.

typedef struct tag_GMSG_STEVRIN_REGISTER {
    U32 u32version;
    U32 u32tcpPort;
} GMSG_STEVRIN_REGISTER;

typedef struct tag_GMSG_STEVRIN_QUERY {
    U16 u16range;
    U8 u8SortOrder;
    U8 u8typeMask;
    S32 s32coordX;
    S32 s32coordY;
} GMSG_STEVRIN_QUERY;

typedef struct tag_GMSG_STEVRIN_STATUS {
    U8 u8CurentMode;
    U8 u8CcFlags;
    U8 u8ApFlags;
    U8 u8PropStatus;
    U8 u8PropThrust;
    U16 u16MotorHeading;
} GMSG_STEVRIN_STATUS;

typedef struct tag_GMSG_STEVRIN_OPSTATUS {
    U32 u32Command;
    S32 s32Lat;
    S32 s32Lon;
    U32 bNewTarget;
    U32 u32Distance1;
    U32 u32Distance2;
    U32 u32Bearing;
} GMSG_STEVRIN_OPSTATUS;

typedef struct tag_GMSG_STEVRIN_CMD {
    U32 u32Command;
    U32 u32CmdParam1;
    U32 u32CmdParam2;
} GMSG_STEVRIN_CMD;

typedef struct tag_GMSG_STEVRIN_CFGITEM {
    U32 u32TimeStamp;
    FOURCHARID tConfigId;
    U32 u32ConfigValu;
} GMSG_STEVRIN_CFGITEM;

typedef struct tag_GMSG_STEVRIN_DBCONFIG {
    FOURCHARID tConfigId;
    U32 u32ConfigValu;
} GMSG_STEVRIN_DBCONFIG;

typedef struct tag_GMSG_STEVRIN_CFGLIST {
    U32 u32TimeStamp;
    S32 nNumberConfig;
    G_DYNAMIC_ARRAY list; // GMSG_STEVRIN_DBCONFIG
} GMSG_STEVRIN_CFGLIST;

typedef struct tag_GMSG_STEVRIN_SWUPD {
    U8 u8SubCmd;
    U8 u8FileId;
    U16 u16Version;
} GMSG_STEVRIN_SWUPD;

typedef struct tag_GMSG_STEVRIN_SCREENSHOT {
    U32 u32SubCmd;
    U32 u32Offset;
    G_DYNAMIC_ARRAY data; // U8
} GMSG_STEVRIN_SCREENSHOT;

typedef struct tag_GMSG_STEVRIN_U_WAYPOINT {
    U32 u32commFlags;
    U16 uName[STEVRIN_NAME_UNITS];
    U32 u32DateTime;
    U16 u16depth;
    U8 u8icon;
    U8 u8status;
    S32 s32coordX;
    S32 s32coordY;
    U32 u32UID_H;
    U32 u32UID_L;
    S32 s32OriginPtX;
    S32 s32OriginPtY;
} GMSG_STEVRIN_U_WAYPOINT;

typedef struct tag_GMSG_STEVRIN_U_RUMBREL {
    U32 u32commFlags;
    U16 uName[STEVRIN_NAME_UNITS];
    U32 u32UID_L;
    U32 u32UID_H;
    U32 u32DateTime;
    U16 u16Segment;
    U8 u8Type;
    U8 u8Status;
    U16 u16distance;
    U16 u16bearing;
    U32 u32TotalLength;
    U32 u32LastUsed;
    U32 u32Style;
    U32 u32Color;
    U32 u32ClosestPt;
    S32 s32OriginPtX;
    S32 s32OriginPtY;
    G_DYNAMIC_ARRAY points; // S32: X, Y of each point
} GMSG_STEVRIN_U_RUMBREL;

typedef struct tag_GMSG_STEVRIN_U_RUMBREL_HDR {
    U32 u32commFlags;
    U16 uName[STEVRIN_NAME_UNITS];
    U32 u32DateTime;
    U32 u32TotalLength;
    U32 u32LastUsed;
    S32 s32Lat;
    S32 s32Lon;
} GMSG_STEVRIN_U_RUMBREL_HDR;

typedef struct tag_GMSG_STEVRIN_U_ROUTE {
    U32 u32commFlags;
    U16 uName[STEVRIN_ROUTE_NAME_UNITS];
    U32 u32Count;
    U32 u32DateTime;
    U32 u32TargetPt;
    U32 u32TotalLengthFt;
    U32 u32LastUsed;
    S32 s32OriginPtX;
    S32 s32OriginPtY;
    U32 u32UID_L;
    U32 u32UID_H;
    G_DYNAMIC_ARRAY points; // GMSG_STEVRIN_U_WAYPOINT
} GMSG_STEVRIN_U_ROUTE;

typedef struct tag_GMSG_STEVRIN_U_NAME_CHANGE {
    U32 u32commFlags;
    U32 u32Command;
    U16 uName[STEVRIN_NAME_UNITS];
} GMSG_STEVRIN_U_NAME_CHANGE;

typedef struct tag_QUERY_LIST_ENTRY {
    U16 uName[STEVRIN_NAME_UNITS];
    U32 u32UID_L;
    U32 u32UID_H;
    U32 u32CreationTime;
    U32 u32LastUsed;
    U16 u16Distance;
    U16 u16Bearing;
    U16 u16Index;
    U8 u8Data1;
    U8 u8Data2;
} QUERY_LIST_ENTRY;

// Plain payload types, and the encrypted ones around them.
extern const G_DATA_TYPE uDT_STEVRIN_REGISTER;
extern const G_DATA_TYPE uDT_STEVRIN_QUERY;
extern const G_DATA_TYPE uDT_STEVRIN_STATUS;
extern const G_DATA_TYPE uDT_STEVRIN_OPSTATUS;
extern const G_DATA_TYPE uDT_STEVRIN_COMMAND; // GMSG_STEVRIN_CMD
extern const G_DATA_TYPE uDT_STEVRIN_CFGITEM;
extern const G_DATA_TYPE uDT_STEVRIN_DBCONFIG;
extern const G_DATA_TYPE uDT_STEVRIN_CFGLIST;
extern const G_DATA_TYPE uDT_STEVRIN_SWUPD;
extern const G_DATA_TYPE uDT_STEVRIN_SCREENSHOT;
extern const G_DATA_TYPE uDT_STEVRIN_U_WAYPOINT;
extern const G_DATA_TYPE uDT_STEVRIN_U_RUMBREL;
extern const G_DATA_TYPE uDT_STEVRIN_U_RUMBREL_HDR;
extern const G_DATA_TYPE uDT_STEVRIN_U_ROUTE;
extern const G_DATA_TYPE uDT_STEVRIN_U_NAME_CHANGE;
extern const G_DATA_TYPE uDT_STEVRIN_QUERY_LIST_ENTRY;
extern const G_DATA_TYPE uDT_STEVRIN_QUERY_LIST; // G_DYNAMIC_ARRAY of QUERY_LIST_ENTRY
extern const G_DATA_TYPE DT_STEVRIN_U_RUMBREL;   // encrypted
extern const G_DATA_TYPE DT_STEVRIN_COMMAND;     // encrypted
extern const G_DATA_TYPE DT_STEVRIN_AUTH;        // STEVRINCRYPT_AUTH, 48 opaque bytes

// ----------------------------------------------------------------- codecs

// A received name to the unit's text in its language: at most 11 (19)
// characters; "U-ERR" when nothing converts. pcOut holds nUnits bytes.
void U_STEVRIN_MSG_vNameToText(char* pcOut, const U16* puName, int nUnits, U32 u32Language);
// The unit's text to a name: at most nUnits - 1 characters and a 0, unused
// units 0; a character without a UTF-16 form becomes '.'.
void U_STEVRIN_MSG_vTextToName(U16* puName, int nUnits, const char* pcText, U32 u32Language);
// Mercator metres to the link's position and back; FALSE for a position
// that does not convert (the message carrying it then fails).
BOOLEAN U_STEVRIN_MSG_bPointToWire(const POINT* pPoint, S32* ps32X, S32* ps32Y);
BOOLEAN U_STEVRIN_MSG_bWireToPoint(S32 s32X, S32 s32Y, POINT* pPoint);

// -------------------------------------------------------- keep-alive answers

// The status answer word: bit 31, depth in feet in bits 0-11 (at most 4094,
// 4095 when not valid), water temperature in degrees Fahrenheit in bits
// 16-22 (0..126, 127 when not valid), both rounded to the nearest integer.
U32 U_STEVRIN_MSG_u32StatusWord(BOOLEAN bDepthValid, double dDepthFeet, BOOLEAN bTempValid, double dTempF);
