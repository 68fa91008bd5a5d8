// The NMEA 2000 data manager (see the header). The records live in one
// open-addressed table from the C heap (linear probing, at most half full,
// doubled when needed, never shrunk), each slot holding key, type, value
// and time stamp: a key is found in one or two probes of one cache line,
// so the gateway's item rate costs the same with a few or a few thousand
// records. Key 0 (never a data-manager key) marks a free slot. Mutex 94
// guards the table.
#include "nmea/nmea2k/datamgr.h"

#include "nmea/nmea2k/nmea2ksource.h"

#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"

#include <cstdlib>
#include <cstring>

namespace {

// ---- Types ----

struct T_DataInfo {
    U32 fcid; // 0: a free slot
    DATA_TYPE dataType;
    U32 u32Value; // the value's raw bits
    U32 u32TimeStamp;
};

// ---- State ----

constexpr U32 FIRST_SLOTS = 64;

T_DataInfo* s_aRecords = nullptr;
U32 s_u32Slots = 0; // a power of two
U32 s_u32Records = 0;

// ---- Helpers ----

// Fibonacci hashing: the keys of one id differ in their low byte only.
U32 u32Slot(U32 u32Key) { return (u32Key * 2654435761u) >> 7; }

// The slot holding the key, or the free slot where it would go (the table
// exists and has a free slot).
U32 u32Probe(const T_DataInfo* aTable, U32 u32Slots, U32 u32Key)
{
    const U32 u32Mask = u32Slots - 1;
    U32 i = u32Slot(u32Key) & u32Mask;
    while (aTable[i].fcid != 0 && aTable[i].fcid != u32Key)
        i = (i + 1) & u32Mask;
    return i;
}

T_DataInfo* pFind(U32 u32Key)
{
    if (s_aRecords == nullptr)
        return nullptr;
    T_DataInfo* p = &s_aRecords[u32Probe(s_aRecords, s_u32Slots, u32Key)];
    return p->fcid == u32Key ? p : nullptr;
}

// Room for one more record: FALSE when the larger table cannot be had.
bool bMakeRoom(void)
{
    if (s_aRecords != nullptr && (s_u32Records + 1) * 2 <= s_u32Slots)
        return true;
    const U32 u32NewSlots = s_u32Slots == 0 ? FIRST_SLOTS : s_u32Slots * 2;
    auto* aNew = static_cast<T_DataInfo*>(calloc(u32NewSlots, sizeof(T_DataInfo)));
    if (aNew == nullptr)
        return false;
    for (U32 i = 0; i < s_u32Slots; ++i)
        if (s_aRecords[i].fcid != 0)
            aNew[u32Probe(aNew, u32NewSlots, s_aRecords[i].fcid)] = s_aRecords[i];
    free(s_aRecords);
    s_aRecords = aNew;
    s_u32Slots = u32NewSlots;
    return true;
}

void vFreeAll(void)
{
    free(s_aRecords);
    s_aRecords = nullptr;
    s_u32Slots = 0;
    s_u32Records = 0;
}

} // namespace

BOOLEAN DataMgr_bInit(void)
{
    L_MUTEX_LockWait(RES_NMEA2K_DATA);
    vFreeAll();
    L_MUTEX_Unlock(RES_NMEA2K_DATA);
    return TRUE;
}

BOOLEAN DataMgr_bSaveData(U32 u32Key, DATA_TYPE eType, const DB_DATA_TYPE* pValue)
{
    if (pValue == nullptr)
        return FALSE;
    return DataMgr_bSaveDataAt(u32Key, eType, pValue, H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
}

BOOLEAN DataMgr_bSaveDataAt(U32 u32Key, DATA_TYPE eType, const DB_DATA_TYPE* pValue, U32 u32Tick)
{
    if (pValue == nullptr)
        return FALSE;
    L_MUTEX_LockWait(RES_NMEA2K_DATA);
    if (T_DataInfo* p = pFind(u32Key)) {
        p->u32Value = pValue->u32Val;
        p->u32TimeStamp = u32Tick;
        L_MUTEX_Unlock(RES_NMEA2K_DATA);
        return TRUE;
    }
    if (u32Key == 0 || !bMakeRoom()) {
        L_MUTEX_Unlock(RES_NMEA2K_DATA);
        return FALSE;
    }
    s_aRecords[u32Probe(s_aRecords, s_u32Slots, u32Key)] = T_DataInfo{u32Key, eType, pValue->u32Val, u32Tick};
    ++s_u32Records;
    L_MUTEX_Unlock(RES_NMEA2K_DATA);
    return TRUE;
}

BOOLEAN DataMgr_bFetchData(U32 u32Key, DATA_TYPE* peType, DB_DATA_TYPE* pValue, U32* pu32TimeStamp)
{
    L_MUTEX_LockWait(RES_NMEA2K_DATA);
    const T_DataInfo* p = pFind(u32Key);
    if (p != nullptr) {
        if (peType != nullptr)
            *peType = p->dataType;
        if (pValue != nullptr) {
            *pValue = DB_DATA_TYPE{};
            pValue->u32Val = p->u32Value;
        }
        if (pu32TimeStamp != nullptr)
            *pu32TimeStamp = p->u32TimeStamp;
    }
    L_MUTEX_Unlock(RES_NMEA2K_DATA);
    return p != nullptr ? TRUE : FALSE;
}

BOOLEAN DataMgr_bGetData(U32 u32DataId, DB_DATA_TYPE* pValue, U32* pu32TimeStamp)
{
    if (u32DataId == DI_NULL || pValue == nullptr)
        return FALSE;
    *pValue = DB_DATA_TYPE{};
    U32 u32Index = 0;
    if (!NMEA2kSource_bGetCurSelectedSource(u32DataId, &u32Index)) {
        pValue->u32Val = NMEA2K_ABSENT;
        return FALSE;
    }
    U32 u32Stamp = 0;
    if (!DataMgr_bFetchData(NMEA2K_KEY(u32DataId, u32Index), nullptr, pValue, &u32Stamp)) {
        pValue->u32Val = NMEA2K_ABSENT;
        return FALSE;
    }
    if (pu32TimeStamp != nullptr)
        *pu32TimeStamp = u32Stamp;
    if (bIsDataTimeOut(u32Stamp))
        pValue->u32Val = NMEA2K_ABSENT;
    return TRUE;
}

BOOLEAN bIsDataTimeOut(U32 u32TimeStamp)
{
    const S32 s32Age = (S32)(H_TICK_u32ReadFreeRunningTimerInMilliSeconds() - u32TimeStamp);
    return s32Age > (S32)NMEA2K_DATA_TIMEOUT_MS ? TRUE : FALSE;
}

void DataMgr_vRemoveAllData(void)
{
    L_MUTEX_LockWait(RES_NMEA2K_DATA);
    vFreeAll();
    L_MUTEX_Unlock(RES_NMEA2K_DATA);
}

U32 DataMgr_u32RecordCount(void)
{
    L_MUTEX_LockWait(RES_NMEA2K_DATA);
    const U32 n = s_u32Records;
    L_MUTEX_Unlock(RES_NMEA2K_DATA);
    return n;
}
