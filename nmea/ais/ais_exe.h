// The AIS module's plain interface: result codes, the target record, the
// pool of targets heard, and the calls that decode VDM sentences into it.
//
// The pool holds one entry per MMSI in ascending MMSI order (unsigned);
// entries 0 .. NumOfTargets - 1 are in use, at most AIS_MAX_TARGETS. Every
// writer and reader holds kernel mutex 68 (RES_AIS_DATA): an insert or a
// removal moves entries, so an entry's address means nothing once the
// mutex is released.
#pragma once

#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"

// Constants ---------------------------------------------------------------

typedef U32 ERRORCODE;

constexpr ERRORCODE AIS_OK = 0x80000000;
constexpr ERRORCODE AIS_ERR_NULL = 0x801;              // null sentence pointer
constexpr ERRORCODE AIS_ERR_NO_MERGE_RULE = 0x10000801; // no merge rule for the message type
constexpr ERRORCODE AIS_ERR_POOL_FULL = 0x10000802;    // a new MMSI while the pool is full
constexpr ERRORCODE AIS_ERR_MALFORMED = 0x10000804;    // framing, identifier or message type
constexpr ERRORCODE AIS_ERR_CHECKSUM = 0x10000805;     // checksum mismatch or bad digits
constexpr ERRORCODE AIS_ERR_NO_CHECKSUM = 0x10000806;  // well formed, CR LF without a checksum
constexpr ERRORCODE AIS_ERR_VDM_FIELD = 0x10000830;    // a VDM field or the assembly failed

constexpr MUTEX RES_AIS_DATA = 68;
constexpr U32 AIS_MAX_TARGETS = 150;

// Types -------------------------------------------------------------------

typedef enum tag_enCode_ais { AIS_CODE_NONE = 0, AIS_ABM = 1, AIS_BBM = 2, AIS_VDM = 3, AIS_VDO = 4 } enCode_ais;

typedef enum tag_enNavStatus {
    UNDER_WAY_USING_ENGINE = 0,
    AT_ANCHOR = 1,
    NOT_UNDER_COMMAND = 2,
    RESTRICTED_MAN = 3,
    CONSTRAINED_BY_DRAUGHT = 4,
    MOORED = 5,
    AGROUND = 6,
    ENGAGED_IN_FISHING = 7,
    UNDER_WAY_SAILING = 8,
    FOR_FUTURE_HSC = 9,
    FOR_FUTURE_WIG = 10,
    FOR_FUTURE_11 = 11,
    FOR_FUTURE_12 = 12,
    FOR_FUTURE_13 = 13,
    FOR_FUTURE_14 = 14,
    NAV_STATUS_NOT_DEFINED = 15
} enNavStatus;

typedef enum tag_enPosAccuracy { GREATER_TEN_METERS = 0, LOWER_TEN_METERS = 1 } enPosAccuracy;

typedef enum tag_enValFlagIndex {
    MMSI_FLAG_INDEX = 0,
    LASTMSG_FLAG_INDEX = 1,
    NAVSTATUS_FLAG_INDEX = 2,
    ROT_FLAG_INDEX = 3,
    SOG_FLAG_INDEX = 4,
    COG_FLAG_INDEX = 5,
    POSACC_FLAG_INDEX = 6,
    SHIPPOS_FLAG_INDEX = 7, // latitude and longitude
    SHIPTYPE_FLAG_INDEX = 8,
    SHIPDIM_FLAG_INDEX = 9,
    TRUEHEAD_FLAG_INDEX = 10,
    UTCSEC_FLAG_INDEX = 11,
    ALTITUDE_FLAG_INDEX = 12,
    NAME_FLAG_INDEX = 13,
    IMO_FLAG_INDEX = 14,
    DEST_FLAG_INDEX = 15,
    ETA_FLAG_INDEX = 16,
    CALLSIGN_FLAG_INDEX = 17,
    DRAUGHT_FLAG_INDEX = 18,
    LAST_VALFLAG_INDEX = 19 // the count
} enValFlagIndex;

typedef struct tag_strRot {
    double Value; // degrees a minute
    S32 Right;    // TRUE: to the right
} strRot;

typedef struct tag_strDimRefPos {
    U32 DimBow_A; // metres from the reference point
    U32 DimStern_B;
    U32 DimPort_C;
    U32 DimStarboard_D;
} strDimRefPos;

// One decoded target.
typedef struct tag_aisTargetINFO {
    S32 validTarget; // the record came from a successful conversion
    U32 MMSI;
    U8 LastMsg; // type of the last message merged
    enNavStatus NavStatus;
    strRot Rot;
    double Sog; // knots
    enPosAccuracy PosAccuracy;
    double Latitude;  // degrees, north positive
    double Longitude; // degrees, east positive
    double Cog;       // degrees
    U32 TrueHeading;  // degrees
    U8 TimeStamp_UTCsec;
    U32 Altitude; // metres
    U8 Name[21];
    U8 ShipType;
    strDimRefPos ShipDimension;
    U32 IMO;
    U8 CallSign[8];
    UT_DATETIME Eta; // Date day x 10000 + month x 100, Time hour x 10000 + minute x 100
    U8 Destination[21];
    double Draught; // metres
    double CPA;     // nautical miles
    double TCPA;    // minutes
    S32 validityFlag[LAST_VALFLAG_INDEX];
} aisTargetINFO;

// One pool entry.
typedef struct tag_ais_DeviceInfo {
    aisTargetINFO aisInfo;
    UT_TIMEOFS ReceiveLastTime; // "IDTM" seconds of the last message
    S32 bAisAlarmActive;
    S32 bAisAlarmCleared; // the user dismissed the raised alarm
    char sAlarmString[21];
} ais_DeviceInfo;

typedef struct tag_AISPOOL {
    ais_DeviceInfo TargetStruct[AIS_MAX_TARGETS];
    U32 NumOfTargets;
} AISPOOL;

// Public functions --------------------------------------------------------

// Decodes one VDM sentence given without its '!' (talker, identifier,
// fields, "*hh" and CR LF) and, when it completes a message, merges the
// target into the pool or inserts it. The caller holds RES_AIS_DATA.
// The fragment count and number are written once the fields are valid.
ERRORCODE ais_DecodeVDM(AISPOOL* pPool, U32* pu32FragCount, U32* pu32FragNumber, const char* pcSentence,
                        const UT_TIMEOFS* pReceiveTime);
// Approval of a full sentence (with its '!'): framing, checksum and
// identifier. A checksum that matches only once the payload's '?' are read
// as '<' passes, the text then holding the '<'.
ERRORCODE ais_MsgCheck(char* pcSentence, enCode_ais* peCode);
// Split the sentence; they produce no target.
ERRORCODE ais_DecodeABM(AISPOOL* pPool, U32* pu32FragCount, U32* pu32FragNumber, const char* pcSentence,
                        const UT_TIMEOFS* pReceiveTime);
ERRORCODE ais_DecodeBBM(AISPOOL* pPool, U32* pu32FragCount, U32* pu32FragNumber, const char* pcSentence,
                        const UT_TIMEOFS* pReceiveTime);

// Empty the pool: no target in use, every entry in its empty state.
ERRORCODE ais_InitStruct(AISPOOL* pPool);
ERRORCODE ais_ResetABM(AISPOOL* pPool);
// Inserts a record in MMSI order with the receive time, alarms off. A new
// MMSI while the pool is full is refused (AIS_ERR_POOL_FULL).
ERRORCODE ais_InsertTarget(AISPOOL* pPool, const aisTargetINFO* pRecord, UT_TIMEOFS receiveTime);
// Removes the entry at an index below NumOfTargets, the later ones moving
// down; another index is refused (AIS_ERR_MALFORMED) and changes nothing.
ERRORCODE ais_RemoveTarget(AISPOOL* pPool, U32 u32Index);
// Copies a record; from a record that is not valid only validTarget (false).
ERRORCODE ais_CopyTarget(aisTargetINFO* pDestination, const aisTargetINFO* pSource);
ERRORCODE ais_CopyData(const AISPOOL* pSource, AISPOOL* pDestination);

// CPA (nautical miles) and TCPA (minutes) of a run of targets against the
// own boat (heading in degrees, speed in knots, position in degrees), by
// their relative motion; the run ends at the first record whose validTarget
// is not true, or after u32Count records. A target whose bearing or distance
// cannot be had keeps its values. The result of the last geodesy call,
// AIS_OK on success.
ERRORCODE ais_Calculate_CollisionValue(double dOwnHeading, double dOwnSpeed, double dOwnLat, double dOwnLon,
                                       aisTargetINFO* pTargets, U32 u32Count);

// How many sentences or fragments were refused with the code since the last
// reset (any code above; 0 for one never used).
U32 ais_u32RefusedCount(ERRORCODE code);
void ais_vResetRefusedCounts(void);
