// The NMEA 2000 data manager (see the header). Records and their 4-byte
// value cells come from the C heap; an open-addressed index of the records
// by key (linear probing, at most half full, never shrunk) finds a key in
// one or two probes, so the gateway's item rate costs the same with a few
// or a few thousand records. Mutex 94 guards the records and the index.
#include "nmea/nmea2k/datamgr.h"

#include "nmea/nmea2k/nmea2ksource.h"

#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"

#include <cstdlib>
#include <cstring>

namespace {

// ---- Types ----

struct T_DataInfo {
    U32 fcid;
    DATA_TYPE dataType;
    DB_DATA_TYPE* pDBData; // its own cell: the value's raw bits
    U32 u32TimeStamp;
};

// ---- State ----

constexpr U32 FIRST_SLOTS = 64;

T_DataInfo** s_apIndex = nullptr; // null or a record per slot
U32 s_u32Slots = 0;
U32 s_u32Records = 0;

// ---- Helpers ----

U32 u32Hash(U32 k)
{
    k ^= k >> 16;
    k *= 0x7feb352du;
    k ^= k >> 15;
    k *= 0x846ca68bu;
    k ^= k >> 16;
    return k;
}

// The slot holding the key, or the empty slot where it would go (the index
// exists and has room).
U32 u32Probe(U32 u32Key)
{
    const U32 u32Mask = s_u32Slots - 1;
    U32 i = u32Hash(u32Key) & u32Mask;
    while (s_apIndex[i] != nullptr && s_apIndex[i]->fcid != u32Key)
        i = (i + 1) & u32Mask;
    return i;
}

T_DataInfo* pFind(U32 u32Key)
{
    if (s_apIndex == nullptr)
        return nullptr;
    return s_apIndex[u32Probe(u32Key)];
}

// Room for one more record: FALSE when the larger index cannot be had.
bool bMakeRoom(void)
{
    if (s_apIndex != nullptr && (s_u32Records + 1) * 2 <= s_u32Slots)
        return true;
    const U32 u32NewSlots = s_u32Slots == 0 ? FIRST_SLOTS : s_u32Slots * 2;
    auto** apNew = static_cast<T_DataInfo**>(calloc(u32NewSlots, sizeof(T_DataInfo*)));
    if (apNew == nullptr)
        return false;
    T_DataInfo** apOld = s_apIndex;
    const U32 u32OldSlots = s_u32Slots;
    s_apIndex = apNew;
    s_u32Slots = u32NewSlots;
    for (U32 i = 0; i < u32OldSlots; ++i)
        if (apOld[i] != nullptr)
            s_apIndex[u32Probe(apOld[i]->fcid)] = apOld[i];
    free(apOld);
    return true;
}

void vFreeAll(void)
{
    for (U32 i = 0; i < s_u32Slots; ++i)
        if (s_apIndex[i] != nullptr) {
            free(s_apIndex[i]->pDBData);
            free(s_apIndex[i]);
            s_apIndex[i] = nullptr;
        }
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
    const U32 u32Tick = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    L_MUTEX_LockWait(RES_NMEA2K_DATA);
    if (T_DataInfo* p = pFind(u32Key)) {
        p->pDBData->u32Val = pValue->u32Val;
        p->u32TimeStamp = u32Tick;
        L_MUTEX_Unlock(RES_NMEA2K_DATA);
        return TRUE;
    }
    auto* p = static_cast<T_DataInfo*>(malloc(sizeof(T_DataInfo)));
    auto* pCell = static_cast<DB_DATA_TYPE*>(calloc(1, sizeof(DB_DATA_TYPE)));
    if (p == nullptr || pCell == nullptr || !bMakeRoom()) {
        free(p);
        free(pCell);
        L_MUTEX_Unlock(RES_NMEA2K_DATA);
        return FALSE;
    }
    pCell->u32Val = pValue->u32Val;
    *p = T_DataInfo{u32Key, eType, pCell, u32Tick};
    s_apIndex[u32Probe(u32Key)] = p;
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
            pValue->u32Val = p->pDBData->u32Val;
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
