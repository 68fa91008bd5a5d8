// The NMEA 2000 data manager: the latest value of every (data id, device)
// pair a selected device delivered, with the tick it arrived, under the key
// NMEA2K_KEY(id, index). Records live until DataMgr_vRemoveAllData; readers
// treat values older than 10000 ms as absent (-1). Kernel mutex 94 guards
// the records.
#pragma once

#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "util/u_convert.h"

constexpr MUTEX RES_NMEA2K_DATA = 94;
constexpr U32 NMEA2K_DATA_TIMEOUT_MS = 10000;
constexpr U32 NMEA2K_ABSENT = 0xFFFFFFFFu; // -1: no current value

BOOLEAN DataMgr_bInit(void);
// Updates (value and tick; the type stays) or creates the key's record;
// FALSE only when a new record cannot be allocated.
BOOLEAN DataMgr_bSaveData(U32 u32Key, DATA_TYPE eType, const DB_DATA_TYPE* pValue);
// The same with the tick the caller read (a receiver that stamps several
// records of one arrival reads the clock once).
BOOLEAN DataMgr_bSaveDataAt(U32 u32Key, DATA_TYPE eType, const DB_DATA_TYPE* pValue, U32 u32Tick);
// TRUE with the record's fields; FALSE when no record has the key. Any
// output may be null.
BOOLEAN DataMgr_bFetchData(U32 u32Key, DATA_TYPE* peType, DB_DATA_TYPE* pValue, U32* pu32TimeStamp);
// The id's value from its selected source: FALSE with -1 without a
// selected source or a record; TRUE with -1 when the record is stale.
BOOLEAN DataMgr_bGetData(U32 u32DataId, DB_DATA_TYPE* pValue, U32* pu32TimeStamp);
// TRUE when now is more than 10000 ms after the time stamp.
BOOLEAN bIsDataTimeOut(U32 u32TimeStamp);
void DataMgr_vRemoveAllData(void);
// Records held (for tests and the benchmark's checks).
U32 DataMgr_u32RecordCount(void);
