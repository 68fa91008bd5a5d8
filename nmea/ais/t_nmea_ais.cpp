// The NMEA task's AIS target pool and its accessors (see the header).
#include "nmea/ais/t_nmea_ais.h"

#include "kernel/l_mutex.h"
#include "store/lang.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Keeps the one static pool of AIS targets, finds entries in it by index or MMSI, and turns a
// target's ship type and name into display text. The decoder and the collision code reach the pool
// through the pointer handed out here. Emptying the pool and the MMSI search lock RES_AIS_DATA
// themselves; the pointer, the index access, the count and the test loader take no lock and rely
// on the caller holding it. The text functions work only on their arguments and the constant
// tables.
#define AIS_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

AISPOOL s_aAisDB;

// Ship-type texts ------------------------------------------------------------

constexpr TEXT_TABLE Wing_In_Ground = AIS_TEXT("Wing in ground");
constexpr TEXT_TABLE Fishing = AIS_TEXT("Fishing");
constexpr TEXT_TABLE Towing = AIS_TEXT("Towing");
constexpr TEXT_TABLE Dredger = AIS_TEXT("Dredger");
constexpr TEXT_TABLE Dive_Vessel = AIS_TEXT("Dive vessel");
constexpr TEXT_TABLE Millitary = AIS_TEXT("Millitary");
constexpr TEXT_TABLE Sailing = AIS_TEXT("Sailing");
constexpr TEXT_TABLE Passenger = AIS_TEXT("Passenger");
constexpr TEXT_TABLE Reserved = AIS_TEXT("Reserved");
constexpr TEXT_TABLE High_Speed_Craft = AIS_TEXT("High speed craft");
constexpr TEXT_TABLE Pilot_Vessel = AIS_TEXT("Pilot Vessel");
constexpr TEXT_TABLE Tugs = AIS_TEXT("Tugs");
constexpr TEXT_TABLE Port_Tenders = AIS_TEXT("Port tenders");
constexpr TEXT_TABLE Vessel_With_Antipollution = AIS_TEXT("Vessel with antipollution");
constexpr TEXT_TABLE Law_Enforcement = AIS_TEXT("Law enforcement");
constexpr TEXT_TABLE Spare_For_Assignment = AIS_TEXT("Spare for assignment");
constexpr TEXT_TABLE Medical_Transport = AIS_TEXT("Medical transport");
constexpr TEXT_TABLE RR_Resolution_N18 = AIS_TEXT("RR resolution N18");
constexpr TEXT_TABLE Cargo = AIS_TEXT("Cargo");
constexpr TEXT_TABLE Tanker = AIS_TEXT("Tanker");
constexpr TEXT_TABLE Unknown = AIS_TEXT("Unknown");

// The codes first..last share a text.
struct SHIP_TYPE_ROW {
    U32 u32First;
    U32 u32Last;
    const TEXT_TABLE* pText;
};

// Both ends of a range are inclusive and no two rows overlap, so their order does not affect the
// result. Codes below 20, code 51 and codes from 100 up have no row.
constexpr SHIP_TYPE_ROW s_aShipTypes[] = {
    {20, 29, &Wing_In_Ground},   {30, 30, &Fishing},
    {31, 32, &Towing},           {33, 33, &Dredger},
    {34, 34, &Dive_Vessel},      {35, 35, &Millitary},
    {36, 36, &Sailing},          {37, 37, &Passenger},
    {38, 39, &Reserved},         {40, 49, &High_Speed_Craft},
    {50, 50, &Pilot_Vessel},     {52, 52, &Tugs},
    {53, 53, &Port_Tenders},     {54, 54, &Vessel_With_Antipollution},
    {55, 55, &Law_Enforcement},  {56, 57, &Spare_For_Assignment},
    {58, 58, &Medical_Transport}, {59, 59, &RR_Resolution_N18},
    {60, 69, &Passenger},        {70, 79, &Cargo},
    {80, 89, &Tanker},           {90, 99, &Unknown},
};

constexpr U32 u32LongestShipType(void)
{
    U32 u32Longest = 0;
    for (const SHIP_TYPE_ROW& r : s_aShipTypes)
        for (const char* pc : *r.pText)
            u32Longest = std::char_traits<char>::length(pc) > u32Longest ? (U32)std::char_traits<char>::length(pc)
                                                                          : u32Longest;
    return u32Longest;
}
// The longest text, "Vessel with antipollution", has 25 characters and with its NUL fills the 26
// exactly. A longer text stops the build here instead of being cut at run time.
static_assert(u32LongestShipType() + 1 <= AIS_SHIP_TYPE_TEXT_CHARS, "a ship-type text outgrows the callers' buffers");

} // namespace

AISPOOL* T_NMEA_AIS_pPool(void)
{
    return &s_aAisDB;
}

void T_NMEA_AIS_vInit(void)
{
    // Holding the mutex keeps a reader that walks the pool from meeting it half emptied.
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_InitStruct(&s_aAisDB);
    L_MUTEX_Unlock(RES_AIS_DATA);
}

BOOLEAN T_NMEA_bScanAisPoints(S32 index, ais_DeviceInfo** ppTarget)
{
    // On FALSE the caller's pointer is left as it was, so it must not be used without testing the
    // result.
    if (ppTarget == nullptr || index < 0 || (U32)index >= s_aAisDB.NumOfTargets)
        return FALSE;
    *ppTarget = &s_aAisDB.TargetStruct[index];
    return TRUE;
}

U32 T_NMEA_u32GetAisNumOfTargets(void)
{
    return s_aAisDB.NumOfTargets;
}

// Walks from the start and stops at the first match; an empty pool gives -1. The mutex is released
// before the return, so a later insert or removal can make the index point to another target.
S32 T_NMEA_s32GetAisIndex(U32 u32Mmsi)
{
    S32 s32Index = -1;
    L_MUTEX_LockWait(RES_AIS_DATA);
    for (U32 i = 0; i < s_aAisDB.NumOfTargets; ++i) {
        if (s_aAisDB.TargetStruct[i].aisInfo.MMSI == u32Mmsi) {
            s32Index = (S32)i;
            break;
        }
    }
    L_MUTEX_Unlock(RES_AIS_DATA);
    return s32Index;
}

void T_NMEA_AIS_vLoadForTest(const ais_DeviceInfo* pTargets, U32 u32Count)
{
    ais_InitStruct(&s_aAisDB);
    // A null list simply empties the pool, whatever count came with it.
    if (pTargets == nullptr)
        u32Count = 0;
    if (u32Count > AIS_MAX_TARGETS)
        u32Count = AIS_MAX_TARGETS;
    for (U32 i = 0; i < u32Count; ++i)
        s_aAisDB.TargetStruct[i] = pTargets[i];
    s_aAisDB.NumOfTargets = u32Count;
}

void T_NMEA_vGetShipTypeStr(U32 u32ShipType, U32 u32Language, char* pcBuffer)
{
    if (pcBuffer == nullptr)
        return;
    // Column 0 stands in for an unknown language and keeps the index inside the text table.
    if (u32Language >= DB_NUM_LANGUAGES)
        u32Language = 0;
    const char* pcText = " ";
    for (const SHIP_TYPE_ROW& r : s_aShipTypes) {
        if (u32ShipType >= r.u32First && u32ShipType <= r.u32Last) {
            pcText = (*r.pText)[u32Language];
            break;
        }
    }
    // The limit is the constant, not the caller's real buffer size, so the buffer must hold at
    // least AIS_SHIP_TYPE_TEXT_CHARS bytes.
    snprintf(pcBuffer, AIS_SHIP_TYPE_TEXT_CHARS, "%s", pcText);
}

void T_NMEA_vAisName(const aisTargetINFO* pInfo, char* pcText, U32 u32Size)
{
    if (pcText == nullptr || u32Size == 0)
        return;
    // Terminated before the checks, so a missing record or a name not yet received leaves an empty
    // string.
    pcText[0] = '\0';
    if (pInfo == nullptr || !pInfo->validityFlag[NAME_FLAG_INDEX])
        return;
    size_t n = 0;
    // The size bound matters when the name fills its array without a NUL.
    while (n < sizeof pInfo->Name && pInfo->Name[n] != '\0')
        ++n;
    // Spaces and '@' are removed in any mix, so "ALFA @ @" becomes "ALFA"; a name of padding alone
    // becomes empty.
    while (n > 0 && (pInfo->Name[n - 1] == ' ' || pInfo->Name[n - 1] == '@'))
        --n;
    // Leaves room for the NUL: a buffer of 5 takes four characters, a buffer of 1 only the
    // terminator. The cut comes after the trimming, so a shortened name may end in an inner space.
    n = std::min<size_t>(n, u32Size - 1);
    memcpy(pcText, pInfo->Name, n);
    pcText[n] = '\0';
}
