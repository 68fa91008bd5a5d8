// What the radar tasks share: the range table and its conversions, the
// radar state with its log names, the two GMSG payloads between units with
// their serializer descriptors, and the radar keys of the data store.
//
// Ranges are indices 0..16 into one 17-entry table; the scanner is sent the
// metres of an entry, the user sees its nautical miles. Radar angles are in
// 1024ths of a turn. Payloads between units travel in the serializer's
// structure format (version word, then the members packed, little-endian).
#pragma once

#include "gmsg/datatype.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"

// ------------------------------------------------------------ ranges

constexpr U32 RADAR_RANGE_COUNT = 17;
// What U_RADAR_SERVER_u32ConvertRangeToIdx answers for a value not in the table.
constexpr U32 RADAR_RANGE_NOT_FOUND = RADAR_RANGE_COUNT;

// The range of an index, in nautical miles. An index beyond the table (a
// key written by a peer, say) gives the largest range rather than a read
// past the table.
float U_RADAR_fConvertIdxToRange(U32 u32Idx);
// The first index whose range equals the value exactly; 17 when none does.
U32 U_RADAR_SERVER_u32ConvertRangeToIdx(float fRangeInNM);
// The metres the scanner is sent for an index (nautical miles x 1852,
// truncated); 0 for an index outside the table.
U32 U_RADAR_u32RangeInMetres(U32 u32Idx);
// The largest range index a scanner of this model code allows.
U32 U_RADAR_u32MaxOperationalRange(U32 u32Model);

// The status report's range ids index a longer list of 20 ranges; the text
// of an id beyond it is RADAR_UNKNOWN_TEXT.
constexpr U32 RADAR_STATUS_RANGE_COUNT = 20;
const char* U_RADAR_pcStatusRangeText(U32 u32RangeId);

constexpr const char* RADAR_UNKNOWN_TEXT = "unknown";

// ------------------------------------------------------------ state

// Key "CRSE" (and "IRDR").
typedef enum tag_RADAR_STATE : U32 {
    RADAR_STATE_NOT_PRESENT = 0,
    RADAR_STATE_WARMING_UP = 1,
    RADAR_STATE_STANDBY = 2,
    RADAR_STATE_READY = 3,
    RADAR_STATE_AUTO_TUNING_START = 4,
    RADAR_STATE_AUTO_TUNE = 5,
    RADAR_STATE_MANUAL_TUNING_START = 6,
    RADAR_STATE_MANUAL_TUNE = 7,
    RADAR_STATE_TUNING_DONE = 8,
    RADAR_STATE_ACTIVE = 9,
    RADAR_STATE_TUNE_FAIL = 10,
} RADAR_STATE;

// The name the server and the client log for a state; RADAR_UNKNOWN_TEXT
// for TUNE_FAIL, which has none, and for any value beyond the list.
const char* U_RADAR_pcStateName(U32 u32State);

// ------------------------------------------------------------ messages

// GMSG_ID_RADAR_SETTING_CHANGE's payload: one setting key and its value.
typedef struct tag_RADAR_SETTING_CHANGE {
    // Always CMD_ID_RADAR_SETTING_CHANGE; receivers ignore it. Held as 32
    // bits so that whatever a peer sends is a valid value here.
    U32 Cmd;
    FOURCHARID FourCharId; // the key
    U32 dbValue;           // the value's 32 bits: a float's pattern for "SRPP" and "CRRG"
    BOOLEAN bValid;
} RADAR_SETTING_CHANGE;

// GMSG_ID_RADAR_REQUEST_DATA's payload: a client (un)registers with the master.
typedef struct tag_radarRequestDataType {
    U32 registerFlag;  // 1 register, 0 unregister
    U32 u32MacAddress; // the client's key "SMAC"
} radarRequestDataType;

extern const G_DATA_TYPE DT_RADAR_SETTING_CHANGE;
extern const G_DATA_TYPE DT_RADAR_REQUEST_DATA;

constexpr U32 RADAR_SETTING_CHANGE_WIRE_BYTES = 17;
constexpr U32 RADAR_REQUEST_DATA_WIRE_BYTES = 12;

// A setting change as a raw 16-byte record (command, key, value, valid
// byte, three zero bytes; little-endian). The buffer comes from the program
// heap and belongs to the caller; *ppvSerialized is null when none could be
// had.
constexpr U32 RADAR_SETTING_RAW_BYTES = 16;
void U_RADAR_vSerializeSettingMessage(RADAR_SETTING_CHANGE* pMsg, void** ppvSerialized, U32* pu32Len);
// Reads such a record back.
void U_RADAR_vDeSerializeSettingMessage(RADAR_SETTING_CHANGE* pMsg, void** ppvSerialized);

// Ports between the master and its clients and of the image stream.
constexpr U16 RADAR_SCANNER_PORT = 10001;
constexpr U16 RADAR_MASTER_PORT = 50112;
constexpr U16 RADAR_CLIENT_PORT = 50113;
constexpr U16 RADAR_IMAGE_STREAM_PORT = 50881;

// ------------------------------------------------------------ keys

// Who writes each key (beside the factory defaults of the server, which
// writes every setting at start-up and on a reset).
constexpr FOURCHARID RADAR_KEY_SERVER_MBOX = FCID("TRDS");     // server: mailbox 61
constexpr FOURCHARID RADAR_KEY_SERVER_TCP_MBOX = FCID("TRDT"); // server: mailbox 63
constexpr FOURCHARID RADAR_KEY_DATA_MBOX = FCID("TRDD");       // data task: mailbox 60
constexpr FOURCHARID RADAR_KEY_STATE = FCID("CRSE");           // server; client from the master
constexpr FOURCHARID RADAR_KEY_INVENTORY_STATE = FCID("IRDR"); // server with "CRSE"; client
constexpr FOURCHARID RADAR_KEY_TRANSMIT = FCID("CRXM");        // radar view; client from the master
constexpr FOURCHARID RADAR_KEY_TIMED_TRANSMIT = FCID("CRXT");  // radar view; client from the master
constexpr FOURCHARID RADAR_KEY_AUTO_TUNE = FCID("CRAT");       // radar view
constexpr FOURCHARID RADAR_KEY_MANUAL_TUNE = FCID("CRMT");     // radar view
constexpr FOURCHARID RADAR_KEY_RANGE = FCID("CRRG");           // radar view, server, client
constexpr FOURCHARID RADAR_KEY_RANGE_INDEX = FCID("SRRI");     // server; client from the master
constexpr FOURCHARID RADAR_KEY_GAIN = FCID("CRGN");            // radar view, server, client
constexpr FOURCHARID RADAR_KEY_STC = FCID("CRSC");             // radar view, server, client
constexpr FOURCHARID RADAR_KEY_FTC = FCID("SRFC");             // radar view, client
constexpr FOURCHARID RADAR_KEY_IR = FCID("SRIR");              // radar view, client
constexpr FOURCHARID RADAR_KEY_TRIGGER_DELAY = FCID("SRTD");   // radar view, client
constexpr FOURCHARID RADAR_KEY_MAIN_BANG = FCID("SRMB");       // radar view, client
constexpr FOURCHARID RADAR_KEY_HEADING_ADJUST = FCID("SRHA");  // radar view, client
constexpr FOURCHARID RADAR_KEY_COARSE_TUNE = FCID("SRCT");     // radar view, client
constexpr FOURCHARID RADAR_KEY_FINE_TUNE = FCID("SRFT");       // radar view, client
constexpr FOURCHARID RADAR_KEY_SECTOR_START = FCID("SRSB");    // radar view, client
constexpr FOURCHARID RADAR_KEY_SECTOR_END = FCID("SRSE");      // radar view, client
constexpr FOURCHARID RADAR_KEY_PARK_ANGLE = FCID("SRPP");      // radar view, client; degrees, 360 is 0
constexpr FOURCHARID RADAR_KEY_TIMED_ON = FCID("SRTR");        // radar view, client; seconds
constexpr FOURCHARID RADAR_KEY_TIMED_PAUSE = FCID("SRTP");     // radar view, client; seconds, 0 continuous
constexpr FOURCHARID RADAR_KEY_MODEL = FCID("SRMC");           // server; 6 in playback
constexpr FOURCHARID RADAR_KEY_IMAGE_READY = FCID("CRDR");     // data task: toggled per image
constexpr FOURCHARID RADAR_KEY_RECORD = FCID("CRRD");          // data task

// "SG00".."SG16" and "SS00".."SS16": gain and STC per range index; 0 for
// an index outside the table.
FOURCHARID U_RADAR_fcidGainKey(U32 u32RangeIdx);
FOURCHARID U_RADAR_fcidStcKey(U32 u32RangeIdx);

// How a radar key's 32 bits are read.
typedef enum tag_RADAR_KEY_KIND {
    RADAR_KEY_MAILBOX,
    RADAR_KEY_UNSIGNED,
    RADAR_KEY_BOOLEAN,
    RADAR_KEY_FLOAT,
} RADAR_KEY_KIND;

// One key the radar tasks share, with the server's default (the bits of a
// float for a float key) where it has one.
typedef struct tag_RADAR_KEY_INFO {
    FOURCHARID Key;
    RADAR_KEY_KIND eKind;
    BOOLEAN bHasDefault;
    U32 u32Default;
} RADAR_KEY_INFO;

// The shared keys except the per-range tables and the keys of other owners
// ("CVEW", "CCST", "SMAC"), in a fixed order; null for a key not listed.
const RADAR_KEY_INFO* U_RADAR_pKeyInfo(FOURCHARID Key);
const RADAR_KEY_INFO* U_RADAR_pKeyTable(U32* pu32Count);
