// The NMEA 2000 data sources (see the header). Each list is circular with
// its head in s_NMEADataSources; new devices go in front, so the "None"
// placeholder of lists 0-10 stays last. Entries come from the C heap and
// are freed only when a whole list is removed: a device that falls silent
// stays listed and selected, and only the lost-source test reports it.
//
// The liveness flags and ticks are plain words written by the receiver and
// read by the views.
#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/t_nmea_upcalls.h"
#include "gmsg/u_net_hooks.h"

#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/nmea2kdataoffset.h"

#include "accessories/t_alarm.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_database_shared.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// ---- Constants ----

constexpr int NUM_TYPES = e_NMEA2kSourceMAX;
constexpr int NUM_LISTED_TYPES = e_NMEA2kSourceWind + 1; // lists with the placeholder
constexpr char PLACEHOLDER_TEXT[] = "Ostravel\nNone";
constexpr U32 NO_TIME = 0xFFFFFFFFu;
constexpr U32 LOST_AFTER_MS = 60000;
constexpr U32 RETURNED_WITHIN_MS = 10000;
constexpr PRIORITY CLEAR_MAIL_PRIORITY = 2;
constexpr int LOST_FLAG_ENGINE2 = 11;
constexpr int LOST_FLAG_OTHER2 = 12;
constexpr U32 NET_SOURCE_MODEL = 255;
constexpr U32 NET_SOURCE_KIND = 5;

// ---- Types ----

struct list_head {
    list_head* next;
    list_head* prev;
};

struct NMEA2kSourceInfo {
    char info[NMEA2K_SOURCE_TEXT];
    list_head i_list; // first member after the text: entry_of() relies on offsetof
    U8 u8SelectedSourceInstance;
    U32 u32TimeStamp[2];
};

struct T_SourceInstance {
    list_head m_list;
    // Written under mutex 95; the views read the engine and tank counts at
    // their ticks without it.
    std::atomic<U32> m_u32SourceCount;
    // The list holds its "None" placeholder: built with it, removed
    // without it. Written under mutex 95 beside the count.
    std::atomic<bool> m_bHasPlaceholder;
    U8 m_u8RequestedSources;
};

// ---- Data-id tables ----

constexpr U32 EngineID[] = {42, 71, 75, 83, 87, 91, 95, 111, 60, 67, 68, 178, 179, 180, 181, 182, 183, 184, 185,
                            186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201};
constexpr U32 EngineID1[] = {43, 72, 76, 84, 88, 92, 96, 112, 61, 68};
constexpr U32 TankID[] = {47, 46, 51, 79};
constexpr U32 TankID1[] = {48, 46, 51, 80};
constexpr U32 SpeedID[] = {1};
constexpr U32 DepthID[] = {8, 12};
constexpr U32 AttitudeID[] = {132, 133};
constexpr U32 HeadingID[] = {125, 126, 131};
constexpr U32 TempAirID[] = {155, 159};
constexpr U32 TempWaterID[] = {154};
constexpr U32 HumidityID[] = {160};
constexpr U32 PressureID[] = {158};
constexpr U32 WindID[] = {161, 162, 163, 164, 167};
constexpr U32 GpsID[] = {2, 123, 124, 129, 130, 134, 136, 138, 146, 147, 149};
constexpr U32 GPS_SATELLITE_FIRST = 202, GPS_SATELLITE_LAST = 332;
constexpr U32 WIND_FIRST = 161, WIND_LAST = 177;
constexpr U32 ForInstance2[] = {72, 76, 43, 68, 72, 76, 84, 88, 92, 96, 100, 104,
                                108, 112, 116, 120, 48, 53, 57, 61, 80, 179};

template <size_t N> bool bIn(const U32 (&table)[N], U32 id)
{
    for (U32 v : table)
        if (v == id)
            return true;
    return false;
}

// ---- State ----

T_SourceInstance s_NMEADataSources[NUM_TYPES];
std::atomic<bool> m_bInited{false};
std::atomic<BOOLEAN> m_bNMEA2kSourceValid{FALSE};
std::atomic<BOOLEAN> m_bNMEA2kGatewayConnected{FALSE};
std::atomic<U32> m_bNMEA2kDataUpdatedTick{0};
std::atomic<U32> m_bNMEA2kHeartBeatUpdatedTick{0};
std::atomic<BOOLEAN> s_bFirstItemSeen{FALSE};
std::atomic<U32> s_u32Refused{0};
char NMEA2kSelectedGPSSource[NMEA2K_SOURCE_TEXT]; // under mutex 95
BOOLEAN bIsSourceLostFirstTime[NUM_TYPES + 2];

// A gateway repeats a handful of senders. This small hash table (linear
// probing from the slot the sender's kind and raw text pick) keeps the
// senders seen with their device's entry and position, so that a known
// sender's item skips the normalising and the list search. A slot holds
// while no list has changed since it was filled: s_u64ListsGeneration
// counts every change of any list's entries (a device added, a list built
// or removed), so one change empties the whole table at once and no slot
// is ever removed alone. Selection bits are read from the entry itself.
// All of it is under mutex 95.
constexpr U32 SENDER_SLOTS = 64; // a power of two
constexpr U32 SENDER_PROBES = 8; // slots looked at for one sender

struct SenderSlot {
    U64 u64Generation; // not the lists' current generation: empty
    NMEA2kSourceInfo* pEntry;
    U32 u32Hash;
    U32 u32Position;
    int eType;
    char acRaw[NMEA2K_SOURCE_TEXT];
};

SenderSlot s_aSenders[SENDER_SLOTS];
U64 s_u64ListsGeneration = 1;

// ---- Helpers ----

U32 u32Now(void) { return H_TICK_u32ReadFreeRunningTimerInMilliSeconds(); }

NMEA2kSourceInfo* entry_of(list_head* p)
{
    return reinterpret_cast<NMEA2kSourceInfo*>(reinterpret_cast<char*>(p) - offsetof(NMEA2kSourceInfo, i_list));
}

void vListInit(list_head* h) { h->next = h->prev = h; }

void vListAddFront(list_head* pNew, list_head* h)
{
    pNew->next = h->next;
    pNew->prev = h;
    h->next->prev = pNew;
    h->next = pNew;
}

void vListAddBack(list_head* pNew, list_head* h) { vListAddFront(pNew, h->prev); }

bool bTypeValid(int eType) { return eType >= 0 && eType < NUM_TYPES; }

bool bListInitialised(const T_SourceInstance& s) { return s.m_list.next != nullptr; }

// Frees every entry of one list, the placeholder included (mutex 95 held).
void vFreeList(T_SourceInstance* s)
{
    if (!bListInitialised(*s))
        return;
    list_head* p = s->m_list.next;
    while (p != &s->m_list) {
        list_head* next = p->next;
        free(entry_of(p));
        p = next;
    }
    vListInit(&s->m_list);
    s->m_u32SourceCount = 0;
    s->m_bHasPlaceholder = false;
    ++s_u64ListsGeneration;
}

void vRemoveList(int eType)
{
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    vFreeList(&s_NMEADataSources[eType]);
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
}

bool bAddPlaceholder(T_SourceInstance* s)
{
    auto* p = static_cast<NMEA2kSourceInfo*>(calloc(1, sizeof(NMEA2kSourceInfo)));
    if (p == nullptr)
        return false;
    memcpy(p->info, PLACEHOLDER_TEXT, sizeof PLACEHOLDER_TEXT);
    p->u32TimeStamp[0] = p->u32TimeStamp[1] = NO_TIME;
    vListAddBack(&p->i_list, &s->m_list);
    ++s->m_u32SourceCount;
    s->m_bHasPlaceholder = true;
    ++s_u64ListsGeneration;
    return true;
}

// Entries a list holds that are not the placeholder. A removed list has
// none until it is built again: its count is all devices.
U32 u32Devices(int eType)
{
    const T_SourceInstance& s = s_NMEADataSources[eType];
    const U32 n = s.m_u32SourceCount.load(std::memory_order_relaxed);
    return s.m_bHasPlaceholder.load(std::memory_order_relaxed) && n > 0 ? n - 1 : n;
}

// The setting that shows the gateway menus: written to 1 on the first item
// and again whenever it reads 0 or cannot be read.
void vKeepGatewaySetting(void)
{
    U32 u32Snid = 0;
    BOOLEAN bValid = FALSE;
    // Read before it is swapped: every item passes here, and only the
    // first changes the word. The store shares the key from then on, so
    // that the read of every further item takes no lock.
    if (!s_bFirstItemSeen.load(std::memory_order_relaxed) && !s_bFirstItemSeen.exchange(TRUE)) {
        m_bNMEA2kSourceValid = TRUE;
        H_DATABASE_bShareKey(FCID("SNID"));
        H_DATABASE_bUpdateValueU32(FCID("SNID"), 1, P_NORMAL);
        return;
    }
    if (!H_DATABASE_bFetchSharedU32(FCID("SNID"), &u32Snid, &bValid) || !bValid || u32Snid == 0)
        H_DATABASE_bUpdateValueU32(FCID("SNID"), 1, P_NORMAL);
}

void vAnnounceGps(const char* pcText, U32 u32DataId, U32 u32Column4, U32 u32UniqueId)
{
    char acName[NMEA2K_SOURCE_TEXT + 1];
    memcpy(acName, pcText, NMEA2K_SOURCE_TEXT);
    acName[NMEA2K_SOURCE_TEXT] = 0;
    U_NET_vAddNetSource(acName, NET_SOURCE_MODEL, u32DataId, u32Column4, u32UniqueId, NET_SOURCE_KIND, TRUE);
}

bool bSimulating(void)
{
    BOOLEAN bSim = FALSE;
    return H_DATABASE_bFetchBoolean(FCID("CSIM"), &bSim, nullptr, nullptr) && bSim;
}

void vSendAlarmClear(ALARM_PRIORITY eAlarm)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_CLEAR_MESSAGE)));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    m->Priority = eAlarm;
    if (L_MBOX_Send(ALARM_MAILBOX, &m->header.msghdr, CLEAR_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

float fOffsetOf(U32 u32DataId)
{
    if (!GUI_bDataAdjustOffset(u32DataId))
        return 0.0f;
    const float* pOffsets = T_NMEA_UPCALLS_pDataOffsets();
    if (pOffsets == nullptr || u32DataId > DI_MAX)
        return 0.0f;
    // The views write an offset from their own task while this one reads
    // it: one relaxed word on both sides, the old or the new value.
    return std::atomic_ref<float>(const_cast<float&>(pOffsets[u32DataId])).load(std::memory_order_relaxed);
}

bool bSaveRecord(U32 u32Key, DATA_TYPE eType, const DB_DATA_TYPE* pValue, const U32* pu32Tick)
{
    return (pu32Tick != nullptr ? DataMgr_bSaveDataAt(u32Key, eType, pValue, *pu32Tick)
                                : DataMgr_bSaveData(u32Key, eType, pValue)) != FALSE;
}

DB_DATA_TYPE dbAdjusted(U32 u32DataId, DB_DATA_TYPE dbValue)
{
    if (!GUI_bDataAdjustOffset(u32DataId))
        return dbValue;
    float f = dbValue.fVal + fOffsetOf(u32DataId);
    if (u32DataId == DI_HEADING_TRUE || u32DataId == DI_HEADING_MAGNETIC) {
        if (f < 0.0f)
            f += 360.0f;
        else if (f >= 360.0f)
            f -= 360.0f;
        if (f > 359.9f)
            f = 0.0f;
    }
    DB_DATA_TYPE out{};
    out.fVal = f;
    return out;
}

} // namespace

// ---- Set-up and removal ----

BOOLEAN NMEA2kSource_bInit(void)
{
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    for (int t = 0; t < NUM_TYPES; ++t) {
        T_SourceInstance* s = &s_NMEADataSources[t];
        vFreeList(s);
        vListInit(&s->m_list);
        s->m_u32SourceCount = 0;
        s->m_bHasPlaceholder = false;
        ++s_u64ListsGeneration;
        s->m_u8RequestedSources = (t == e_NMEA2kSourceEngine || t == e_NMEA2kSourceTank) ? 2 : 0;
        if (t < NUM_LISTED_TYPES && !bAddPlaceholder(s))
            log_me("NMEA2kSource: no memory for the placeholder of list %d", t);
    }
    memset(NMEA2kSelectedGPSSource, 0, sizeof NMEA2kSelectedGPSSource);
    for (BOOLEAN& b : bIsSourceLostFirstTime)
        b = TRUE;
    m_bInited = true;
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    DataMgr_bInit();
    return TRUE;
}

void NMEA2kSource_vRemoveEngineSourceList(void) { vRemoveList(e_NMEA2kSourceEngine); }
void NMEA2kSource_vRemoveTankSourceList(void) { vRemoveList(e_NMEA2kSourceTank); }

void NMEA2kSource_vRemoveAllSouceList(void)
{
    for (int t = 0; t < NUM_TYPES; ++t)
        vRemoveList(t);
}

// ---- Data-id tables ----



namespace {

E_SOURCE_TYPE eSourceTypeOf(U32 u32DataId)
{
    if (bIn(GpsID, u32DataId) || (u32DataId >= GPS_SATELLITE_FIRST && u32DataId <= GPS_SATELLITE_LAST))
        return e_NMEA2kSourceGPS;
    if (bIn(EngineID, u32DataId))
        return e_NMEA2kSourceEngine;
    if (bIn(TankID, u32DataId))
        return e_NMEA2kSourceTank;
    if (bIn(SpeedID, u32DataId))
        return e_NMEA2kSourceSpeed;
    if (bIn(DepthID, u32DataId))
        return e_NMEA2kSourceDepth;
    if (bIn(AttitudeID, u32DataId))
        return e_NMEA2kSourceAttitude;
    if (bIn(HeadingID, u32DataId))
        return e_NMEA2kSourceHeading;
    if (bIn(TempAirID, u32DataId))
        return e_NMEA2kSourceTempAir;
    if (bIn(TempWaterID, u32DataId))
        return e_NMEA2kSourceTempWater;
    if (bIn(HumidityID, u32DataId))
        return e_NMEA2kSourceHumidity;
    if (bIn(PressureID, u32DataId))
        return e_NMEA2kSourcePressure;
    if (u32DataId >= WIND_FIRST && u32DataId <= WIND_LAST)
        return e_NMEA2kSourceWind;
    return e_NMEA2kSourceMAX;
}

// The kind of every data id and whether it is an instance-2 id, worked out
// once: the receiver asks both for every item it takes.
struct IdKinds {
    U8 au8Type[DI_MAX + 1];
    bool abInstance2[DI_MAX + 1];
};

const IdKinds& idKinds(void)
{
    static const IdKinds s_kinds = [] {
        IdKinds k{};
        for (U32 id = 0; id <= DI_MAX; ++id) {
            k.au8Type[id] = (U8)eSourceTypeOf(id);
            k.abInstance2[id] = bIn(ForInstance2, id);
        }
        return k;
    }();
    return s_kinds;
}

} // namespace

BOOLEAN bIsForInstance2(U32 u32DataId)
{
    return (u32DataId <= DI_MAX ? idKinds().abInstance2[u32DataId] : bIn(ForInstance2, u32DataId)) ? TRUE : FALSE;
}

E_SOURCE_TYPE u32GetSourceType(U32 u32DataId)
{
    return u32DataId <= DI_MAX ? (E_SOURCE_TYPE)idKinds().au8Type[u32DataId] : eSourceTypeOf(u32DataId);
}

U32 NMEA2kSource_u32TestId(E_SOURCE_TYPE eType, U32 u32Instance)
{
    switch (eType) {
    case e_NMEA2kSourceEngine: return u32Instance == 2 ? EngineID1[0] : EngineID[0];
    case e_NMEA2kSourceTank: return u32Instance == 2 ? TankID1[0] : TankID[0];
    case e_NMEA2kSourceSpeed: return SpeedID[0];
    case e_NMEA2kSourceDepth: return DepthID[0];
    case e_NMEA2kSourceAttitude: return AttitudeID[0];
    case e_NMEA2kSourceHeading: return HeadingID[0];
    case e_NMEA2kSourceTempAir: return TempAirID[0];
    case e_NMEA2kSourceTempWater: return TempWaterID[0];
    case e_NMEA2kSourceHumidity: return HumidityID[0];
    case e_NMEA2kSourcePressure: return PressureID[0];
    case e_NMEA2kSourceWind: return WindID[0];
    default: return DI_NULL;
    }
}

void NMEA2kSource_vNormalise(E_SOURCE_TYPE eType, const char* pcIn, char* pcOut)
{
    memcpy(pcOut, pcIn, NMEA2K_SOURCE_TEXT);
    if (eType == e_NMEA2kSourceEngine || eType == e_NMEA2kSourceTank || eType == e_NMEA2kSourceGPS)
        return;
    // Dropped: the first line's text from its second comma to its end.
    const U32 u32Len = (U32)strnlen(pcIn, NMEA2K_SOURCE_TEXT);
    const char* pcNewline = static_cast<const char*>(memchr(pcIn, '\n', u32Len));
    const U32 u32Newline = pcNewline != nullptr ? (U32)(pcNewline - pcIn) : u32Len;
    const char* pcComma = static_cast<const char*>(memchr(pcIn, ',', u32Newline));
    if (pcComma != nullptr)
        pcComma = static_cast<const char*>(memchr(pcComma + 1, ',', u32Newline - (U32)(pcComma + 1 - pcIn)));
    if (pcComma == nullptr)
        return; // no third field
    const U32 u32SecondComma = (U32)(pcComma - pcIn);
    memset(pcOut, 0, NMEA2K_SOURCE_TEXT);
    memcpy(pcOut, pcIn, u32SecondComma);
    memcpy(pcOut + u32SecondComma, pcIn + u32Newline, u32Len - u32Newline);
}

// ---- The gateway receiver's entry points ----

BOOLEAN NMEA2kSource_bCheckNMEA2KGateway(U32 u32DataId, U32 u32ValueBits, const char*)
{
    if (u32DataId != DI_MAX || u32ValueBits != NMEA2K_HEARTBEAT_BITS)
        return FALSE;
    m_bNMEA2kGatewayConnected = TRUE;
    m_bNMEA2kHeartBeatUpdatedTick = u32Now();
    return TRUE;
}

namespace {

// The sender's hash: its kind and raw text folded into one word, mixed.
U32 u32SenderHash(E_SOURCE_TYPE eType, const char* pcSourceInfo)
{
    U64 au64Text[NMEA2K_SOURCE_TEXT / 8];
    memcpy(au64Text, pcSourceInfo, NMEA2K_SOURCE_TEXT);
    U64 u64Fold = (U64)eType;
    for (U32 i = 0; i < NMEA2K_SOURCE_TEXT / 8; ++i)
        u64Fold ^= au64Text[i] + i * 0x9E3779B97F4A7C15ull; // a word's place counts
    u64Fold ^= u64Fold >> 33;
    u64Fold *= 0xFF51AFD7ED558CCDull;
    u64Fold ^= u64Fold >> 33;
    u64Fold *= 0xC4CEB9FE1A85EC53ull;
    u64Fold ^= u64Fold >> 33;
    return (U32)u64Fold;
}

// The known sender's slot, or null (mutex 95 held).
const SenderSlot* pFindSender(U32 u32Hash, E_SOURCE_TYPE eType, const char* pcSourceInfo)
{
    for (U32 i = 0; i < SENDER_PROBES; ++i) {
        const SenderSlot& slot = s_aSenders[(u32Hash + i) & (SENDER_SLOTS - 1)];
        if (slot.u64Generation != s_u64ListsGeneration)
            return nullptr;
        if (slot.u32Hash == u32Hash && slot.eType == eType &&
            memcmp(slot.acRaw, pcSourceInfo, NMEA2K_SOURCE_TEXT) == 0)
            return &slot;
    }
    return nullptr;
}

// Remembers a sender found by the search (mutex 95 held): in the first
// empty slot of its probes, else in place of its first slot's sender.
void vRememberSender(U32 u32Hash, E_SOURCE_TYPE eType, const char* pcSourceInfo, NMEA2kSourceInfo* pEntry,
                     U32 u32Position)
{
    SenderSlot* pSlot = &s_aSenders[u32Hash & (SENDER_SLOTS - 1)];
    for (U32 i = 0; i < SENDER_PROBES; ++i) {
        SenderSlot* p = &s_aSenders[(u32Hash + i) & (SENDER_SLOTS - 1)];
        if (p->u64Generation != s_u64ListsGeneration) {
            pSlot = p;
            break;
        }
    }
    pSlot->u64Generation = s_u64ListsGeneration;
    pSlot->pEntry = pEntry;
    pSlot->u32Hash = u32Hash;
    pSlot->u32Position = u32Position;
    pSlot->eType = eType;
    memcpy(pSlot->acRaw, pcSourceInfo, NMEA2K_SOURCE_TEXT);
}

// Records the sender; the tick stamps a known device's kept times and a new
// device's selection (null: the clock is read where a time is kept).
BOOLEAN bSaveSource(U32 u32DataId, const char* pcSourceInfo, U32* pu32Index, U8* pu8Instance, const U32* pu32Tick)
{
    if (pu32Index != nullptr)
        *pu32Index = 0;
    if (pu8Instance != nullptr)
        *pu8Instance = 0;
    if (!m_bInited) {
        log_me("Fatal error not init ");
        return FALSE;
    }
    if (pcSourceInfo == nullptr) {
        log_me("Fatal error pSourceInfo is NULL ");
        return FALSE;
    }
    vKeepGatewaySetting();
    const E_SOURCE_TYPE eType = u32GetSourceType(u32DataId);
    if (eType == e_NMEA2kSourceMAX)
        return FALSE;
    const U32 u32Hash = u32SenderHash(eType, pcSourceInfo);
    char acText[NMEA2K_SOURCE_TEXT];

    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    T_SourceInstance* s = &s_NMEADataSources[eType];
    NMEA2kSourceInfo* pKnown = nullptr;
    U32 u32Position = 0;
    if (const SenderSlot* pSlot = pFindSender(u32Hash, eType, pcSourceInfo)) {
        pKnown = pSlot->pEntry;
        u32Position = pSlot->u32Position;
    } else {
        NMEA2kSource_vNormalise(eType, pcSourceInfo, acText);
        for (list_head* p = s->m_list.next; p != &s->m_list; p = p->next, ++u32Position)
            if (memcmp(entry_of(p)->info, acText, NMEA2K_SOURCE_TEXT) == 0) {
                pKnown = entry_of(p);
                vRememberSender(u32Hash, eType, pcSourceInfo, pKnown, u32Position);
                break;
            }
    }
    if (pKnown != nullptr) {
        NMEA2kSourceInfo* e = pKnown;
        // The clock is read only for a device whose times are kept.
        if (e->u8SelectedSourceInstance & 3u) {
            const U32 u32Tick = pu32Tick != nullptr ? *pu32Tick : u32Now();
            for (int i = 0; i < 2; ++i)
                if (e->u8SelectedSourceInstance & (1u << i))
                    e->u32TimeStamp[i] = u32Tick;
        }
        if (pu32Index != nullptr)
            *pu32Index = u32Position;
        if (pu8Instance != nullptr)
            *pu8Instance = e->u8SelectedSourceInstance;
        L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
        return FALSE;
    }
    // A full list refuses further senders: indices stay small enough for
    // the key's byte and the menus' tables.
    const U32 u32Before = u32Devices(eType);
    if (u32Before >= NMEA2K_MAX_DEVICES) {
        ++s_u32Refused;
        L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
        return FALSE;
    }
    auto* e = static_cast<NMEA2kSourceInfo*>(calloc(1, sizeof(NMEA2kSourceInfo)));
    if (e == nullptr) {
        L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
        return FALSE;
    }
    memcpy(e->info, acText, NMEA2K_SOURCE_TEXT);
    const U32 u32Tick = pu32Tick != nullptr ? *pu32Tick : u32Now();
    vListAddFront(&e->i_list, &s->m_list);
    ++s->m_u32SourceCount;
    ++s_u64ListsGeneration;
    if (u32Before == 0) {
        e->u8SelectedSourceInstance = NMEA2K_INSTANCE_1;
        e->u32TimeStamp[0] = u32Tick;
    } else if (s->m_u8RequestedSources == 2 && u32Before == 1) {
        e->u8SelectedSourceInstance = NMEA2K_INSTANCE_2;
        e->u32TimeStamp[1] = u32Tick;
    }
    if (pu8Instance != nullptr)
        *pu8Instance = e->u8SelectedSourceInstance;
    bool bNewGps = false;
    if (eType == e_NMEA2kSourceGPS) {
        bNewGps = true;
        if (NMEA2kSelectedGPSSource[0] == 0)
            memcpy(NMEA2kSelectedGPSSource, pcSourceInfo, NMEA2K_SOURCE_TEXT);
    }
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);

    if (bNewGps && !bSimulating()) {
        // The network source list's answer stands in as "added" here.
        vAnnounceGps(pcSourceInfo, u32DataId, 2 * u32Before, u32Before);
        U_NET_vSwitchGPS();
    }
    return TRUE;
}

} // namespace

BOOLEAN NMEA2kSource_bSaveSource(U32 u32DataId, const char* pcSourceInfo, U32* pu32Index, U8* pu8Instance)
{
    return bSaveSource(u32DataId, pcSourceInfo, pu32Index, pu8Instance, nullptr);
}

BOOLEAN NMEA2kSource_bSaveSourceAt(U32 u32DataId, const char* pcSourceInfo, U32* pu32Index, U8* pu8Instance,
                                   U32 u32Tick)
{
    return bSaveSource(u32DataId, pcSourceInfo, pu32Index, pu8Instance, &u32Tick);
}

namespace {

// Stores a selected device's value; the tick stamps the records (null: the
// clock is read when a record is written).
BOOLEAN bUpdateData(U32 u32Index, U8 u8Instance, U32 u32DataId, DATA_TYPE eType, DB_DATA_TYPE dbValue,
                    const U32* pu32Tick)
{
    if ((u8Instance & (NMEA2K_INSTANCE_1 | NMEA2K_INSTANCE_2)) == 0 || u32Index > 0xFF || u32DataId >= DI_MAX)
        return FALSE;
    // A key keeps one meaning: an id that readers take as instance 2's is
    // not stored for instance 1, and instance 2's value goes under the next
    // id only when readers take that one as instance 2's. Otherwise a
    // device selected for both instances, or an engine id followed by a
    // satellite id, would write two kinds of value under one key.
    BOOLEAN bSaved = TRUE;
    if ((u8Instance & NMEA2K_INSTANCE_1) && !bIsForInstance2(u32DataId)) {
        const DB_DATA_TYPE v = dbAdjusted(u32DataId, dbValue);
        bSaved = bSaveRecord(NMEA2K_KEY(u32DataId, u32Index), eType, &v, pu32Tick) && bSaved;
    }
    if ((u8Instance & NMEA2K_INSTANCE_2) && bIsForInstance2(u32DataId + 1)) {
        const DB_DATA_TYPE v = dbAdjusted(u32DataId, dbValue);
        bSaved = bSaveRecord(NMEA2K_KEY(u32DataId + 1, u32Index), eType, &v, pu32Tick) && bSaved;
    }
    return bSaved;
}

} // namespace

BOOLEAN NMEA2kSource_bUpdateData(U32 u32Index, U8 u8Instance, U32 u32DataId, DATA_TYPE eType, DB_DATA_TYPE dbValue)
{
    return bUpdateData(u32Index, u8Instance, u32DataId, eType, dbValue, nullptr);
}

BOOLEAN NMEA2kSource_bUpdateDataAt(U32 u32Index, U8 u8Instance, U32 u32DataId, DATA_TYPE eType, DB_DATA_TYPE dbValue,
                                   U32 u32Tick)
{
    return bUpdateData(u32Index, u8Instance, u32DataId, eType, dbValue, &u32Tick);
}

BOOLEAN NMEA2kSource_bDataRefresh(U32 u32Tick)
{
    if (u32Tick != 0) {
        // Each item refreshes: a word is written only when it changes.
        if (m_bNMEA2kDataUpdatedTick.load(std::memory_order_relaxed) != u32Tick)
            m_bNMEA2kDataUpdatedTick = u32Tick;
        if (!m_bNMEA2kSourceValid.load(std::memory_order_relaxed))
            m_bNMEA2kSourceValid = TRUE;
        return TRUE;
    }
    // Ages are signed: the receiver may record a tick after this check read
    // its now, and such a tick is fresh, not 49 days old.
    const U32 u32Tnow = u32Now();
    if ((S32)H_TICK_u32ElapsedTime(m_bNMEA2kDataUpdatedTick, u32Tnow) <= (S32)NMEA2K_STALE_MS)
        return TRUE;
    m_bNMEA2kSourceValid = FALSE;
    if ((S32)H_TICK_u32ElapsedTime(m_bNMEA2kHeartBeatUpdatedTick, u32Tnow) > (S32)NMEA2K_STALE_MS)
        m_bNMEA2kGatewayConnected = FALSE;
    return TRUE;
}

// ---- Selection and queries ----

BOOLEAN NMEA2kSource_bSetSelectedSource(E_SOURCE_TYPE eType, U8 u8InstanceBit, U32 u32Index)
{
    if (!bTypeValid(eType) || (u8InstanceBit != NMEA2K_INSTANCE_1 && u8InstanceBit != NMEA2K_INSTANCE_2))
        return FALSE;
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    T_SourceInstance* s = &s_NMEADataSources[eType];
    if (!bListInitialised(*s) || u32Index >= s->m_u32SourceCount) {
        L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
        return FALSE;
    }
    const int nSlot = u8InstanceBit == NMEA2K_INSTANCE_2 ? 1 : 0;
    const U32 u32Tick = u32Now();
    U32 u32Position = 0;
    for (list_head* p = s->m_list.next; p != &s->m_list; p = p->next, ++u32Position) {
        NMEA2kSourceInfo* e = entry_of(p);
        if (u32Position == u32Index) {
            e->u8SelectedSourceInstance |= u8InstanceBit;
            if (e->u32TimeStamp[nSlot] != NO_TIME)
                e->u32TimeStamp[nSlot] = u32Tick;
        } else {
            e->u8SelectedSourceInstance &= (U8)~u8InstanceBit;
        }
    }
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    return TRUE;
}

BOOLEAN NMEA2kSource_bGetCurSelectedSource(U32 u32DataId, U32* pu32Index)
{
    U8 u8Bit = NMEA2K_INSTANCE_1;
    U32 u32Id = u32DataId;
    if (bIsForInstance2(u32DataId)) {
        u8Bit = NMEA2K_INSTANCE_2;
        u32Id = u32DataId - 1;
    }
    const E_SOURCE_TYPE eType = u32GetSourceType(u32Id);
    if (eType == e_NMEA2kSourceMAX)
        return FALSE;
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    const T_SourceInstance* s = &s_NMEADataSources[eType];
    BOOLEAN bFound = FALSE;
    if (bListInitialised(*s) && u32Devices(eType) > 0) {
        U32 u32Position = 0;
        for (list_head* p = s->m_list.next; p != &s->m_list; p = p->next, ++u32Position)
            if (entry_of(p)->u8SelectedSourceInstance & u8Bit) {
                bFound = u32Position < s->m_u32SourceCount ? TRUE : FALSE;
                if (bFound && pu32Index != nullptr)
                    *pu32Index = u32Position;
                break;
            }
    }
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    return bFound;
}

U32 NMEA2kSource_u32GetSourceIndex(E_SOURCE_TYPE eType, U8 u8InstanceBit)
{
    if (!bTypeValid(eType))
        return 0;
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    const T_SourceInstance* s = &s_NMEADataSources[eType];
    U32 u32Position = 0;
    if (bListInitialised(*s))
        for (list_head* p = s->m_list.next; p != &s->m_list; p = p->next, ++u32Position)
            if (entry_of(p)->u8SelectedSourceInstance & u8InstanceBit)
                break;
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    return u32Position;
}

U32 NMEA2kSource_u32GetSourceInfo(E_SOURCE_TYPE eType, U8 u8InstanceBit, char* pcRows, U32 u32MaxRows)
{
    if (!bTypeValid(eType) || pcRows == nullptr)
        return NMEA2K_NO_INDEX;
    U32 u32Selected = NMEA2K_NO_INDEX;
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    const T_SourceInstance* s = &s_NMEADataSources[eType];
    U32 u32Position = 0;
    if (bListInitialised(*s))
        for (list_head* p = s->m_list.next; p != &s->m_list && u32Position < u32MaxRows;
             p = p->next, ++u32Position) {
            const NMEA2kSourceInfo* e = entry_of(p);
            memcpy(pcRows + (size_t)u32Position * NMEA2K_SOURCE_TEXT, e->info, NMEA2K_SOURCE_TEXT);
            if (e->u8SelectedSourceInstance & u8InstanceBit)
                u32Selected = u32Position;
        }
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    return u32Selected;
}

U32 NMEA2kSource_u32GetSourceCount(E_SOURCE_TYPE eType)
{
    return bTypeValid(eType) ? s_NMEADataSources[eType].m_u32SourceCount.load(std::memory_order_relaxed) : 0;
}

U32 NMEA2kSource_u32GetEngineCount(void) { return u32Devices(e_NMEA2kSourceEngine); }
U32 NMEA2kSource_u32GetTankCount(void) { return u32Devices(e_NMEA2kSourceTank); }
U32 NMEA2kSource_u32RefusedSources(void) { return s_u32Refused; }
BOOLEAN NMEA2kSource_bIsSourceValid(void) { return m_bNMEA2kSourceValid; }
BOOLEAN NMEA2kSource_bIsNMEA2kGatewayConnected(void) { return m_bNMEA2kGatewayConnected; }

// ---- Lost sources ----

BOOLEAN NMEA2kSource_bIsSourceLost(E_SOURCE_TYPE eType, U32 u32Instance, U32 u32Tnow)
{
    if (u32Instance == 0 || u32Instance > 2 || !bTypeValid(eType))
        return FALSE;
    U32 u32Stamp = NO_TIME;
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    const T_SourceInstance* s = &s_NMEADataSources[eType];
    if (bListInitialised(*s))
        for (list_head* p = s->m_list.next; p != &s->m_list; p = p->next)
            if (entry_of(p)->u8SelectedSourceInstance != 0) {
                u32Stamp = entry_of(p)->u32TimeStamp[u32Instance - 1];
                break;
            }
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    if (u32Stamp == NO_TIME || u32Stamp == 0 || (S32)(u32Stamp - u32Tnow) >= 0)
        return FALSE;

    int nFlag = eType;
    if (u32Instance == 2)
        nFlag = eType == e_NMEA2kSourceEngine ? LOST_FLAG_ENGINE2 : LOST_FLAG_OTHER2;
    BOOLEAN& bPresent = bIsSourceLostFirstTime[nFlag];
    const U32 u32Age = u32Tnow - u32Stamp;
    if (u32Age <= LOST_AFTER_MS) {
        if (bPresent)
            return FALSE;
        if (u32Age <= RETURNED_WITHIN_MS) {
            ALARM_PRIORITY eAlarm = (ALARM_PRIORITY)((int)DATASOURCE_ALARM_ENGINE + (int)eType);
            if (u32Instance == 2)
                eAlarm = eType == e_NMEA2kSourceEngine ? DATASOURCE_ALARM_ENGINE2 : DATASOURCE_ALARM_TANK2;
            vSendAlarmClear(eAlarm);
        }
        bPresent = TRUE;
        return FALSE;
    }
    if (!bPresent)
        return FALSE;
    const U32 u32TestId = NMEA2kSource_u32TestId(eType, u32Instance);
    if (u32TestId == DI_NULL) {
        log_me("pDataIDArray is NULL !!!");
        bPresent = FALSE;
        return TRUE;
    }
    DB_DATA_TYPE v{};
    if (!DataMgr_bGetData(u32TestId, &v, nullptr))
        log_me("Invalid DataId !!!! ");
    if (v.u32Val != NMEA2K_ABSENT)
        return FALSE; // data still arrives
    bPresent = FALSE;
    return TRUE;
}

// ---- The GPS device ----

void NMEA2kSource_vSelectNMEA2kGPS(const char* pcSourceInfo, BOOLEAN bSave)
{
    if (pcSourceInfo == nullptr)
        return;
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    T_SourceInstance* s = &s_NMEADataSources[e_NMEA2kSourceGPS];
    NMEA2kSourceInfo* pFound = nullptr;
    if (bListInitialised(*s))
        for (list_head* p = s->m_list.next; p != &s->m_list; p = p->next)
            if (memcmp(entry_of(p)->info, pcSourceInfo, NMEA2K_SOURCE_TEXT) == 0) {
                pFound = entry_of(p);
                break;
            }
    if (pFound == nullptr) {
        L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
        log_me("Didn't find NMEA2k GPS!");
        return;
    }
    for (list_head* p = s->m_list.next; p != &s->m_list; p = p->next)
        if (entry_of(p) != pFound)
            entry_of(p)->u8SelectedSourceInstance &= (U8)~NMEA2K_INSTANCE_1;
    pFound->u8SelectedSourceInstance |= NMEA2K_INSTANCE_1;
    if (pFound->u32TimeStamp[0] != NO_TIME)
        pFound->u32TimeStamp[0] = u32Now();
    if (bSave)
        memcpy(NMEA2kSelectedGPSSource, pcSourceInfo, NMEA2K_SOURCE_TEXT);
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
}

BOOLEAN NMEA2kSource_bIsSelectedNMEA2kGPS(U32 u32DataId, const char* pcSourceInfo)
{
    if (pcSourceInfo == nullptr || u32GetSourceType(u32DataId) != e_NMEA2kSourceGPS)
        return FALSE;
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    const bool bSame = NMEA2kSelectedGPSSource[0] != 0 &&
                       memcmp(NMEA2kSelectedGPSSource, pcSourceInfo, NMEA2K_SOURCE_TEXT) == 0;
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    return bSame ? TRUE : FALSE;
}

void NMEA2kSource_vRefreshNMEA2kGPS(void)
{
    char acRows[NMEA2K_MAX_DEVICES][NMEA2K_SOURCE_TEXT];
    U32 u32Count = 0;
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    const T_SourceInstance* s = &s_NMEADataSources[e_NMEA2kSourceGPS];
    if (bListInitialised(*s))
        for (list_head* p = s->m_list.next; p != &s->m_list && u32Count < NMEA2K_MAX_DEVICES; p = p->next)
            memcpy(acRows[u32Count++], entry_of(p)->info, NMEA2K_SOURCE_TEXT);
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    // Announced outside the lock: the network source list calls back here.
    for (U32 i = 0; i < u32Count; ++i) {
        char acName[NMEA2K_SOURCE_TEXT + 1];
        memcpy(acName, acRows[i], NMEA2K_SOURCE_TEXT);
        acName[NMEA2K_SOURCE_TEXT] = 0;
        U_NET_vAddNetSource(acName, NET_SOURCE_MODEL, DI_POSITION_1, 0, i, NET_SOURCE_KIND, TRUE);
    }
}

BOOLEAN NMEA2kSource_bGPSAvailable(void)
{
    L_MUTEX_LockWait(RES_NMEA2K_SOURCES);
    const bool b = NMEA2kSelectedGPSSource[0] != 0;
    L_MUTEX_Unlock(RES_NMEA2K_SOURCES);
    return b ? TRUE : FALSE;
}

void NMEA2kSource_vDumpEngineList(void) { log_me("===Dumy Engin ==="); }
void NMEA2kSource_vDumpTankList(void) { log_me("===Dumy Tank ==="); }

// ---- Calls upward ----

