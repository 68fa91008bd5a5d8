// The NMEA 2000 data sources: per kind of data the devices a gateway has
// reported, which of them is selected (engines and tanks: one device per
// instance 1 and 2), when each selected device last delivered, whether the
// gateway is alive, and which device is the NMEA 2000 GPS.
//
// For every received item the gateway receiver calls, in this order:
// NMEA2kSource_bCheckNMEA2KGateway (true: a heartbeat, the item ends
// there), NMEA2kSource_bSaveSourceAt, NMEA2kSource_bUpdateDataAt with the
// index and instance flags it gave, U_NMEA_Adaptor_vDataAdapt when the item
// comes from the selected GPS device, then NMEA2kSource_bDataRefresh(now),
// each with the one tick it read for the item's arrival.
//
// A device's index is its position in its list counted from the front (0 =
// the most recently added); lists of types 0-10 end with the "None"
// placeholder, except a list removed and not built again. A list holds at most NMEA2K_MAX_DEVICES devices besides it:
// further senders are refused and counted. Kernel mutex 95 guards the lists.
#pragma once

#include "kernel/l_types.h"
#include "nmea/nmea2k/dataid.h"
#include "store/h_dbtypes.h"
#include "store/lang.h" // TEXT_TABLE
#include "util/u_convert.h" // DATA_TYPE

constexpr U32 NMEA2K_HEARTBEAT_BITS = 0xAA55A55Au;
constexpr U32 NMEA2K_SOURCE_TEXT = 64;   // bytes of a device's source text
constexpr U32 NMEA2K_MAX_DEVICES = 32;   // devices per list, the placeholder not counted
constexpr U32 NMEA2K_NO_INDEX = 255;
constexpr U32 NMEA2K_STALE_MS = 5000;    // source valid / gateway connected
constexpr MUTEX RES_NMEA2K_SOURCES = 95;

// The data manager's key of a data id delivered by the device at an index.
constexpr U32 NMEA2K_KEY(U32 u32DataId, U32 u32Index) { return 0x10100u + u32DataId * 256u + u32Index; }

typedef enum tag_E_SOURCE_TYPE : int {
    e_NMEA2kSourceEngine = 0,
    e_NMEA2kSourceTank = 1,
    e_NMEA2kSourceSpeed = 2,
    e_NMEA2kSourceDepth = 3,
    e_NMEA2kSourceAttitude = 4,
    e_NMEA2kSourceHeading = 5,
    e_NMEA2kSourceTempAir = 6,
    e_NMEA2kSourceTempWater = 7,
    e_NMEA2kSourceHumidity = 8,
    e_NMEA2kSourcePressure = 9,
    e_NMEA2kSourceWind = 10,
    e_NMEA2kSourceGPS = 11,
    e_NMEA2kSourceSatellite = 12,
    e_NMEA2kSourceMAX = 13 // also: an id without a source type
} E_SOURCE_TYPE;

// Instance bits of a device's selection.
constexpr U8 NMEA2K_INSTANCE_1 = 0x01;
constexpr U8 NMEA2K_INSTANCE_2 = 0x02;

// ---- Set-up and removal ----

// Builds the 13 lists (placeholder in 0-10), clears the GPS device and
// initialises the data manager. TRUE.
BOOLEAN NMEA2kSource_bInit(void);
void NMEA2kSource_vRemoveEngineSourceList(void);
void NMEA2kSource_vRemoveTankSourceList(void);
void NMEA2kSource_vRemoveAllSouceList(void);

// ---- The gateway receiver's entry points ----

// TRUE for the gateway's heartbeat item (DI_MAX with the heartbeat bits).
BOOLEAN NMEA2kSource_bCheckNMEA2KGateway(U32 u32DataId, U32 u32ValueBits, const char* pcSourceInfo);
// Records the sender (64 bytes of text) of an item: TRUE when a device was
// added, FALSE when it was known or the item was refused. *pu32Index and
// *pu8Instance are the device's position and selection bits (0 when
// refused).
BOOLEAN NMEA2kSource_bSaveSource(U32 u32DataId, const char* pcSourceInfo, U32* pu32Index, U8* pu8Instance);
// Stores a selected device's value (raw bits) in the data manager.
BOOLEAN NMEA2kSource_bUpdateData(U32 u32Index, U8 u8Instance, U32 u32DataId, DATA_TYPE eType, DB_DATA_TYPE dbValue);
// The same two with the tick of the item's arrival, read once by the caller:
// every time the item records is that tick.
BOOLEAN NMEA2kSource_bSaveSourceAt(U32 u32DataId, const char* pcSourceInfo, U32* pu32Index, U8* pu8Instance,
                                   U32 u32Tick);
BOOLEAN NMEA2kSource_bUpdateDataAt(U32 u32Index, U8 u8Instance, U32 u32DataId, DATA_TYPE eType, DB_DATA_TYPE dbValue,
                                   U32 u32Tick);
// A non-zero tick records fresh data; 0 (the views' once-a-second check)
// clears the flags whose last data or heartbeat is over 5000 ms old. TRUE.
BOOLEAN NMEA2kSource_bDataRefresh(U32 u32Tick);

// ---- Selection and queries ----

BOOLEAN NMEA2kSource_bSetSelectedSource(E_SOURCE_TYPE eType, U8 u8InstanceBit, U32 u32Index);
BOOLEAN NMEA2kSource_bGetCurSelectedSource(U32 u32DataId, U32* pu32Index);
U32 NMEA2kSource_u32GetSourceIndex(E_SOURCE_TYPE eType, U8 u8InstanceBit);
// Copies every device's text, front to back, into rows of 64 bytes (at
// most u32MaxRows); the index of the device carrying the bit (the last
// one if several do), NMEA2K_NO_INDEX when none does.
U32 NMEA2kSource_u32GetSourceInfo(E_SOURCE_TYPE eType, U8 u8InstanceBit, char* pcRows, U32 u32MaxRows);
U32 NMEA2kSource_u32GetSourceCount(E_SOURCE_TYPE eType);
U32 NMEA2kSource_u32GetEngineCount(void);
U32 NMEA2kSource_u32GetTankCount(void);
// Senders refused because their list was full, since the process started.
U32 NMEA2kSource_u32RefusedSources(void);
BOOLEAN NMEA2kSource_bIsSourceValid(void);
BOOLEAN NMEA2kSource_bIsNMEA2kGatewayConnected(void);

// The engine and gauge views' once-a-second test (instance 1 or 2): TRUE
// once when a selected source fell silent; a source that returns within
// 10 s of a check gets the data-source alarm cleared (one mail).
BOOLEAN NMEA2kSource_bIsSourceLost(E_SOURCE_TYPE eType, U32 u32Instance, U32 u32Now);

// ---- The GPS device ----

void NMEA2kSource_vSelectNMEA2kGPS(const char* pcSourceInfo, BOOLEAN bSave);
BOOLEAN NMEA2kSource_bIsSelectedNMEA2kGPS(U32 u32DataId, const char* pcSourceInfo);
void NMEA2kSource_vRefreshNMEA2kGPS(void);
BOOLEAN NMEA2kSource_bGPSAvailable(void);

void NMEA2kSource_vDumpEngineList(void);
void NMEA2kSource_vDumpTankList(void);

// ---- Data-id tables ----

BOOLEAN bIsForInstance2(U32 u32DataId);
E_SOURCE_TYPE u32GetSourceType(U32 u32DataId);
// The first id of the type's table (instance 2 of engines and tanks: of the
// second engine's or tank's table); DI_NULL for a type without a table.
U32 NMEA2kSource_u32TestId(E_SOURCE_TYPE eType, U32 u32Instance);
// The source text as compared for the type (types other than engine, tank
// and GPS drop the third comma-separated field). Both 64 bytes.
void NMEA2kSource_vNormalise(E_SOURCE_TYPE eType, const char* pcIn, char* pcOut);

// ---- Calls upward ----

// The engine views' data hook and offsets and the "Accessories" tab are
// in nmea/t_nmea_upcalls.h; the model question is the store's
// (store/h_neighbours.h).
