// The radar range table, state names, payloads between units and keys.
// Nothing here keeps state; the radar server and client call it from their
// own tasks.
#include "radar/u_radar.h"

#include "kernel/h_memory.h"

#include <cstring>

namespace {

// Held as single-precision floats: conversions compare them exactly.
const float s_RadarRangeInNMTable[RADAR_RANGE_COUNT] = {0.125f, 0.25f, 0.5f, 0.75f, 1.0f,  1.5f,  2.0f,  3.0f, 4.0f,
                                                        6.0f,   8.0f,  12.0f, 16.0f, 24.0f, 32.0f, 36.0f, 48.0f};

// Nautical miles x 1852, truncated.
const U32 s_aOpRangeValues[RADAR_RANGE_COUNT] = {231,   463,   926,   1389,  1852,  2778,  3704,  5556, 7408,
                                                 11112, 14816, 22224, 29632, 44448, 59264, 66672, 88896};

// The first 17 texts name the ranges of s_RadarRangeInNMTable in the same order. 64, 72 and 96
// stand only here, so ids 17 to 19 have a text but no range index.
const char* const s_StatusRangeTexts[RADAR_STATUS_RANGE_COUNT] = {
    "0.125", "0.25", "0.5", "0.75", "1", "1.5", "2", "3", "4", "6", "8", "12", "16", "24", "32", "36", "48", "64", "72", "96"};

// TUNE_FAIL (10) has no name of its own.
const char* const s_StateNames[] = {"Not Present", "WarmingUp",   "Standby",           "Ready",
                                    "Auto Tuning Start", "Auto Tune", "Manual Tuning Start", "Manual Tune",
                                    "Tuning Done", "Active"};

// One entry for each field of RADAR_SETTING_CHANGE, in the order of the struct, closed by nullptr.
// With the version word in front this packs to 4 + 4 + 4 + 4 + 1 = 17 bytes,
// RADAR_SETTING_CHANGE_WIRE_BYTES.
const G_DATA_TYPE* const s_SettingMembers[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_BOOLEAN, nullptr};
// Version word and two members: 4 + 4 + 4 = 12 bytes, RADAR_REQUEST_DATA_WIRE_BYTES.
const G_DATA_TYPE* const s_RequestMembers[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};

constexpr U32 floatBits(float f)
{
    // Copies the bit pattern instead of converting the number: 0.125f gives 0x3E000000, where a
    // cast to U32 would give 0.
    return __builtin_bit_cast(U32, f);
}

// The writers of each key are beside its name in the header. Mailbox keys
// have no default, and "CRSE" is read at start instead.
const RADAR_KEY_INFO s_KeyTable[] = {
    {RADAR_KEY_SERVER_MBOX, RADAR_KEY_MAILBOX, FALSE, 0},
    {RADAR_KEY_SERVER_TCP_MBOX, RADAR_KEY_MAILBOX, FALSE, 0},
    {RADAR_KEY_DATA_MBOX, RADAR_KEY_MAILBOX, FALSE, 0},
    {RADAR_KEY_STATE, RADAR_KEY_UNSIGNED, FALSE, 0}, // read at start
    {RADAR_KEY_INVENTORY_STATE, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_TRANSMIT, RADAR_KEY_BOOLEAN, TRUE, 0},
    {RADAR_KEY_TIMED_TRANSMIT, RADAR_KEY_BOOLEAN, TRUE, 0},
    {RADAR_KEY_AUTO_TUNE, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_MANUAL_TUNE, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_RANGE, RADAR_KEY_FLOAT, TRUE, floatBits(0.125f)},
    {RADAR_KEY_RANGE_INDEX, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_GAIN, RADAR_KEY_UNSIGNED, TRUE, 128},
    {RADAR_KEY_STC, RADAR_KEY_UNSIGNED, TRUE, 128},
    {RADAR_KEY_FTC, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_IR, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_TRIGGER_DELAY, RADAR_KEY_UNSIGNED, TRUE, 166},
    {RADAR_KEY_MAIN_BANG, RADAR_KEY_UNSIGNED, TRUE, 221},
    {RADAR_KEY_HEADING_ADJUST, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_COARSE_TUNE, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_FINE_TUNE, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_SECTOR_START, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_SECTOR_END, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_PARK_ANGLE, RADAR_KEY_FLOAT, TRUE, floatBits(0.0f)},
    {RADAR_KEY_TIMED_ON, RADAR_KEY_UNSIGNED, TRUE, 30},
    {RADAR_KEY_TIMED_PAUSE, RADAR_KEY_UNSIGNED, TRUE, 30},
    {RADAR_KEY_MODEL, RADAR_KEY_UNSIGNED, TRUE, 0},
    {RADAR_KEY_IMAGE_READY, RADAR_KEY_BOOLEAN, TRUE, 0},
    {RADAR_KEY_RECORD, RADAR_KEY_BOOLEAN, TRUE, 0},
};

// Builds a four-character key from two letters and the index as two decimal digits: 'S', 'G' and 7
// give "SG07". The bound also keeps the digits valid, and 0 stands for no key.
FOURCHARID perRangeKey(char c0, char c1, U32 u32RangeIdx)
{
    if (u32RangeIdx >= RADAR_RANGE_COUNT)
        return 0;
    const char name[5] = {c0, c1, (char)('0' + u32RangeIdx / 10), (char)('0' + u32RangeIdx % 10), 0};
    return FCID(name);
}

// Writes the low byte first whatever the host's byte order or the alignment of p: 0x12345678
// becomes 78 56 34 12.
void putU32(U8* p, U32 v)
{
    p[0] = (U8)v;
    p[1] = (U8)(v >> 8);
    p[2] = (U8)(v >> 16);
    p[3] = (U8)(v >> 24);
}

U32 getU32(const U8* p)
{
    // Each byte is widened to U32 before its shift; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
}

} // namespace

// The size handed over is that of the struct in memory, padding included, and not the packed size
// on the wire. The extern declaration in the header gives this const object external linkage.
const G_DATA_TYPE DT_RADAR_SETTING_CHANGE = DATATYPE_Standard("DT_RADAR_SETTING_CHANGE", G_DF_STRUCT,
                                                              (int)sizeof(RADAR_SETTING_CHANGE), s_SettingMembers, 1);
const G_DATA_TYPE DT_RADAR_REQUEST_DATA = DATATYPE_Standard("DT_RADAR_REQUEST_DATA", G_DF_STRUCT,
                                                            (int)sizeof(radarRequestDataType), s_RequestMembers, 1);

float U_RADAR_fConvertIdxToRange(U32 u32Idx)
{
    return s_RadarRangeInNMTable[u32Idx < RADAR_RANGE_COUNT ? u32Idx : RADAR_RANGE_COUNT - 1];
}

U32 U_RADAR_SERVER_u32ConvertRangeToIdx(float fRangeInNM)
{
    // Exact comparison works because each table value is a sum of powers of two and so has an
    // exact float form. 0.75f gives 2, while 0.7f or a NaN matches nothing.
    for (U32 i = 0; i < RADAR_RANGE_COUNT; i++)
        if (s_RadarRangeInNMTable[i] == fRangeInNM)
            return i;
    // Test for this before using the result as an index: U_RADAR_fConvertIdxToRange would turn 17
    // into 48 miles.
    return RADAR_RANGE_NOT_FOUND;
}

U32 U_RADAR_u32RangeInMetres(U32 u32Idx)
{
    return u32Idx < RADAR_RANGE_COUNT ? s_aOpRangeValues[u32Idx] : 0;
}

U32 U_RADAR_u32MaxOperationalRange(U32 u32Model)
{
    // The answers are indices, not miles: 16 is 48 miles, 15 is 36 and 13 is 24.
    switch (u32Model) {
    case 10:
        return 16;
    case 14:
        return 15;
    default: // 11, 12, 13 and every other code
        return 13;
    }
}

const char* U_RADAR_pcStatusRangeText(U32 u32RangeId)
{
    return u32RangeId < RADAR_STATUS_RANGE_COUNT ? s_StatusRangeTexts[u32RangeId] : RADAR_UNKNOWN_TEXT;
}

const char* U_RADAR_pcStateName(U32 u32State)
{
    // The bound comes from the array, so the names must stay in the order of RADAR_STATE; state 10
    // falls just past the end.
    return u32State < sizeof s_StateNames / sizeof s_StateNames[0] ? s_StateNames[u32State] : RADAR_UNKNOWN_TEXT;
}

void U_RADAR_vSerializeSettingMessage(RADAR_SETTING_CHANGE* pMsg, void** ppvSerialized, U32* pu32Len)
{
    *pu32Len = RADAR_SETTING_RAW_BYTES;
    U8* p = (U8*)H_MEMORY_pvMalloc(RADAR_SETTING_RAW_BYTES);
    *ppvSerialized = p;
    // The length already reads 16 here, so a caller has to test the pointer and not the length.
    if (!p)
        return;
    // Clears bytes 13 to 15, which none of the writes below reach.
    memset(p, 0, RADAR_SETTING_RAW_BYTES);
    putU32(p, (U32)pMsg->Cmd);
    putU32(p + 4, pMsg->FourCharId);
    putU32(p + 8, pMsg->dbValue);
    p[12] = pMsg->bValid;
}

void U_RADAR_vDeSerializeSettingMessage(RADAR_SETTING_CHANGE* pMsg, void** ppvSerialized)
{
    // No length is passed, so the record must hold at least the 13 bytes read here. The buffer is
    // not freed and stays with the caller.
    const U8* p = (const U8*)*ppvSerialized;
    pMsg->Cmd = getU32(p);
    pMsg->FourCharId = getU32(p + 4);
    pMsg->dbValue = getU32(p + 8);
    pMsg->bValid = p[12];
}

FOURCHARID U_RADAR_fcidGainKey(U32 u32RangeIdx)
{
    return perRangeKey('S', 'G', u32RangeIdx);
}

FOURCHARID U_RADAR_fcidStcKey(U32 u32RangeIdx)
{
    return perRangeKey('S', 'S', u32RangeIdx);
}

const RADAR_KEY_INFO* U_RADAR_pKeyInfo(FOURCHARID Key)
{
    // A linear search; the pointer returned leads into the constant table, so it stays valid and
    // must not be freed.
    for (const RADAR_KEY_INFO& k : s_KeyTable)
        if (k.Key == Key)
            return &k;
    return nullptr;
}

const RADAR_KEY_INFO* U_RADAR_pKeyTable(U32* pu32Count)
{
    *pu32Count = (U32)(sizeof s_KeyTable / sizeof s_KeyTable[0]);
    return s_KeyTable;
}
