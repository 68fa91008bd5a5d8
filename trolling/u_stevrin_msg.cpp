// The trolling-motor link's message set (see the header).
#include "trolling/u_stevrin_msg.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "trolling/u_stevrincrypt.h"
#include "util/u_unicode.h"

#include <cmath>
#include <cstring>

namespace {

// Positions on the link: 1/6,000,000 degree.
constexpr double WIRE_PER_DEGREE = 6000000.0;
constexpr S32 REMOTE_SLOTS = 7;

// Bit 31 is set in every status word, so no word is 0, even with a depth and a temperature of 0.
constexpr U32 STATUS_WORD_MARK = 0x80000000u;
// The depth has 12 bits. Their highest value, 4095, stands for no reading, so real depths stop one
// below it.
constexpr U32 DEPTH_MAX_FT = 4094;
constexpr U32 DEPTH_NONE = 4095;
// The same scheme in 7 bits: 127 stands for no reading and real values stop at 126.
constexpr U32 TEMP_MAX_F = 126;
constexpr U32 TEMP_NONE = 127;

// Element and member lists end with a null pointer. Each of these three names the single element
// type of an array.
const G_DATA_TYPE* const s_U16[] = {&DT_UNSIGNED16, nullptr};
const G_DATA_TYPE* const s_S32[] = {&DT_SIGNED32, nullptr};
const G_DATA_TYPE* const s_U8[] = {&DT_UNSIGNED8, nullptr};
// The size is in bytes, hence two for each 16-bit unit.
const G_DATA_TYPE DT_NAME = DATATYPE_Standard("DT_STEVRIN_NAME", G_DF_FIXED_ARRAY, 2 * STEVRIN_NAME_UNITS, s_U16);
const G_DATA_TYPE DT_ROUTE_NAME =
    DATATYPE_Standard("DT_STEVRIN_ROUTE_NAME", G_DF_FIXED_ARRAY, 2 * STEVRIN_ROUTE_NAME_UNITS, s_U16);
// In memory the list is a G_DYNAMIC_ARRAY, whose size is given here; the elements are single S32
// values.
const G_DATA_TYPE DT_POINT_LIST =
    DATATYPE_Standard("DT_STEVRIN_POINT_LIST", G_DF_DYNAMIC_ARRAY, sizeof(G_DYNAMIC_ARRAY), s_S32);
const G_DATA_TYPE DT_BYTE_LIST =
    DATATYPE_Standard("DT_STEVRIN_BYTE_LIST", G_DF_DYNAMIC_ARRAY, sizeof(G_DYNAMIC_ARRAY), s_U8);
// Takes only the address of a descriptor that is defined further down, so the order of the
// definitions does not matter here.
const G_DATA_TYPE* const s_DbConfig[] = {&uDT_STEVRIN_DBCONFIG, nullptr};
const G_DATA_TYPE DT_CONFIG_LIST =
    DATATYPE_Standard("DT_STEVRIN_CONFIG_LIST", G_DF_DYNAMIC_ARRAY, sizeof(G_DYNAMIC_ARRAY), s_DbConfig);
const G_DATA_TYPE* const s_Waypoint[] = {&uDT_STEVRIN_U_WAYPOINT, nullptr};
const G_DATA_TYPE DT_WAYPOINT_LIST =
    DATATYPE_Standard("DT_STEVRIN_WAYPOINT_LIST", G_DF_DYNAMIC_ARRAY, sizeof(G_DYNAMIC_ARRAY), s_Waypoint);
const G_DATA_TYPE* const s_QueryEntry[] = {&uDT_STEVRIN_QUERY_LIST_ENTRY, nullptr};

// From here on each list gives the fields of one message in the order and width of its struct. A
// field added, moved or resized in the struct has to be changed here too, or the fields no longer
// line up.
const G_DATA_TYPE* const s_Register[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};
const G_DATA_TYPE* const s_Query[] = {&DT_UNSIGNED16, &DT_UNSIGNED8, &DT_UNSIGNED8,
                                      &DT_SIGNED32,   &DT_SIGNED32,  nullptr};
const G_DATA_TYPE* const s_Status[] = {&DT_UNSIGNED8, &DT_UNSIGNED8, &DT_UNSIGNED8, &DT_UNSIGNED8,
                                       &DT_UNSIGNED8, &DT_UNSIGNED16, nullptr};
const G_DATA_TYPE* const s_OpStatus[] = {&DT_UNSIGNED32, &DT_SIGNED32,   &DT_SIGNED32,   &DT_UNSIGNED32,
                                         &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};
const G_DATA_TYPE* const s_Cmd[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};
const G_DATA_TYPE* const s_CfgItem[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};
const G_DATA_TYPE* const s_DbConfigMembers[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};
const G_DATA_TYPE* const s_CfgList[] = {&DT_UNSIGNED32, &DT_SIGNED32, &DT_CONFIG_LIST, nullptr};
const G_DATA_TYPE* const s_SwUpd[] = {&DT_UNSIGNED8, &DT_UNSIGNED8, &DT_UNSIGNED16, nullptr};
const G_DATA_TYPE* const s_Screenshot[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, &DT_BYTE_LIST, nullptr};
const G_DATA_TYPE* const s_UWaypoint[] = {&DT_UNSIGNED32, &DT_NAME,     &DT_UNSIGNED32, &DT_UNSIGNED16,
                                          &DT_UNSIGNED8,  &DT_UNSIGNED8, &DT_SIGNED32,   &DT_SIGNED32,
                                          &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_SIGNED32,  &DT_SIGNED32,
                                          nullptr};
const G_DATA_TYPE* const s_URumbrel[] = {&DT_UNSIGNED32, &DT_NAME,       &DT_UNSIGNED32, &DT_UNSIGNED32,
                                         &DT_UNSIGNED32, &DT_UNSIGNED16, &DT_UNSIGNED8,  &DT_UNSIGNED8,
                                         &DT_UNSIGNED16, &DT_UNSIGNED16, &DT_UNSIGNED32, &DT_UNSIGNED32,
                                         &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_SIGNED32,
                                         &DT_SIGNED32,   &DT_POINT_LIST, nullptr};
const G_DATA_TYPE* const s_URumbrelHdr[] = {&DT_UNSIGNED32, &DT_NAME,    &DT_UNSIGNED32, &DT_UNSIGNED32,
                                            &DT_UNSIGNED32, &DT_SIGNED32, &DT_SIGNED32,   nullptr};
// A route carries whole waypoint records in its last member, not just their ids.
const G_DATA_TYPE* const s_URoute[] = {&DT_UNSIGNED32, &DT_ROUTE_NAME, &DT_UNSIGNED32, &DT_UNSIGNED32,
                                       &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_SIGNED32,
                                       &DT_SIGNED32,   &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_WAYPOINT_LIST,
                                       nullptr};
const G_DATA_TYPE* const s_UNameChange[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, &DT_NAME, nullptr};
const G_DATA_TYPE* const s_QueryListEntry[] = {&DT_NAME,        &DT_UNSIGNED32, &DT_UNSIGNED32, &DT_UNSIGNED32,
                                               &DT_UNSIGNED32,  &DT_UNSIGNED16, &DT_UNSIGNED16, &DT_UNSIGNED16,
                                               &DT_UNSIGNED8,   &DT_UNSIGNED8,  nullptr};
// The payloads of the two encrypted envelopes below, each a single struct.
const G_DATA_TYPE* const s_InnerRumbrel[] = {&uDT_STEVRIN_U_RUMBREL, nullptr};
const G_DATA_TYPE* const s_InnerCommand[] = {&uDT_STEVRIN_COMMAND, nullptr};

U32 u32Rounded(double d)
{
    // Rounds halves up: 12.5 gives 13. The value must be 0 or more and fit a U32, as a conversion
    // outside that range is undefined; the status word limits its inputs before calling this.
    return (U32)std::floor(d + 0.5);
}

} // namespace

// Ties a descriptor's text name to its variable and its size to the message struct, so neither can
// be mistyped separately. The semicolon comes from the place of use.
#define STEVRIN_STRUCT(name, type, members) \
    const G_DATA_TYPE name = DATATYPE_Standard(#name, G_DF_STRUCT, (int)sizeof(type), members, 1)

STEVRIN_STRUCT(uDT_STEVRIN_REGISTER, GMSG_STEVRIN_REGISTER, s_Register);
STEVRIN_STRUCT(uDT_STEVRIN_QUERY, GMSG_STEVRIN_QUERY, s_Query);
STEVRIN_STRUCT(uDT_STEVRIN_STATUS, GMSG_STEVRIN_STATUS, s_Status);
STEVRIN_STRUCT(uDT_STEVRIN_OPSTATUS, GMSG_STEVRIN_OPSTATUS, s_OpStatus);
STEVRIN_STRUCT(uDT_STEVRIN_COMMAND, GMSG_STEVRIN_CMD, s_Cmd);
STEVRIN_STRUCT(uDT_STEVRIN_CFGITEM, GMSG_STEVRIN_CFGITEM, s_CfgItem);
STEVRIN_STRUCT(uDT_STEVRIN_DBCONFIG, GMSG_STEVRIN_DBCONFIG, s_DbConfigMembers);
STEVRIN_STRUCT(uDT_STEVRIN_CFGLIST, GMSG_STEVRIN_CFGLIST, s_CfgList);
STEVRIN_STRUCT(uDT_STEVRIN_SWUPD, GMSG_STEVRIN_SWUPD, s_SwUpd);
STEVRIN_STRUCT(uDT_STEVRIN_SCREENSHOT, GMSG_STEVRIN_SCREENSHOT, s_Screenshot);
STEVRIN_STRUCT(uDT_STEVRIN_U_WAYPOINT, GMSG_STEVRIN_U_WAYPOINT, s_UWaypoint);
STEVRIN_STRUCT(uDT_STEVRIN_U_RUMBREL, GMSG_STEVRIN_U_RUMBREL, s_URumbrel);
STEVRIN_STRUCT(uDT_STEVRIN_U_RUMBREL_HDR, GMSG_STEVRIN_U_RUMBREL_HDR, s_URumbrelHdr);
STEVRIN_STRUCT(uDT_STEVRIN_U_ROUTE, GMSG_STEVRIN_U_ROUTE, s_URoute);
STEVRIN_STRUCT(uDT_STEVRIN_U_NAME_CHANGE, GMSG_STEVRIN_U_NAME_CHANGE, s_UNameChange);
STEVRIN_STRUCT(uDT_STEVRIN_QUERY_LIST_ENTRY, QUERY_LIST_ENTRY, s_QueryListEntry);
#undef STEVRIN_STRUCT
// The list itself is the message, with no struct around it.
const G_DATA_TYPE uDT_STEVRIN_QUERY_LIST =
    DATATYPE_Standard("uDT_STEVRIN_QUERY_LIST", G_DF_DYNAMIC_ARRAY, sizeof(G_DYNAMIC_ARRAY), s_QueryEntry);
// The envelope form wraps the plain descriptor of the same name with a leading u, which describes
// what is inside once it is opened.
const G_DATA_TYPE DT_STEVRIN_U_RUMBREL = U_STEVRINCRYPT_EnvelopeType("DT_STEVRIN_U_RUMBREL", s_InnerRumbrel);
const G_DATA_TYPE DT_STEVRIN_COMMAND = U_STEVRINCRYPT_EnvelopeType("DT_STEVRIN_COMMAND", s_InnerCommand);
// Handled as one block of fixed size. It is not an envelope, because an envelope needs the session
// key and this is the message that brings it.
const G_DATA_TYPE DT_STEVRIN_AUTH =
    DATATYPE_Standard("DT_STEVRIN_AUTH", G_DF_OPAQUE, STEVRINCRYPT_AUTH_SIZE, nullptr, 0, G_DU_NONE, 4);

// ------------------------------------------------------------------ tokens

STEVRIN_GMSG_TOKEN U_STEVRIN_MSG_tDecodeToken(U64 u64Token)
{
    // From the low end: 8 bits of remote id, 8 of action, 16 of index, 8 of flag. 0x0100050203
    // gives id 3, action 2, index 5 and flag 1. Bits 40 and up are dropped.
    STEVRIN_GMSG_TOKEN t;
    t.u8RemoteId = (U8)u64Token;
    t.u8Action = (U8)(u64Token >> 8);
    t.u16Index = (U16)(u64Token >> 16);
    t.u8Flag = (U8)(u64Token >> 32);
    return t;
}

U64 U_STEVRIN_MSG_u64EncodeToken(const STEVRIN_GMSG_TOKEN* pToken)
{
    // The exact reverse of the decoding, with bits 40 and up left 0. Each field is widened to U64
    // before its shift, since a shift by 32 would be undefined in a 32-bit int.
    return (U64)pToken->u8RemoteId | ((U64)pToken->u8Action << 8) | ((U64)pToken->u16Index << 16) |
           ((U64)pToken->u8Flag << 32);
}

U32 U_STEVRIN_MSG_u32RemoteSlot(U64 u64Token)
{
    const U8 u8Id = U_STEVRIN_MSG_tDecodeToken(u64Token).u8RemoteId;
    // Ids 0 to 6 are their own slot. Any other id, 255 for example, falls back to slot 0, so the
    // result can index a table of seven without a further check.
    return u8Id < REMOTE_SLOTS ? u8Id : 0;
}

// ------------------------------------------------------------------ codecs

void U_STEVRIN_MSG_vNameToText(char* pcOut, const U16* puName, int nUnits, U32 u32Language)
{
    // Converts from a zeroed copy, because the received array may have no end mark. Units after
    // the first 0 are not copied, and a larger nUnits is cut to this buffer.
    UCHAR16 au16Name[STEVRIN_ROUTE_NAME_UNITS] = {0};
    if (nUnits > STEVRIN_ROUTE_NAME_UNITS)
        nUnits = STEVRIN_ROUTE_NAME_UNITS;
    // The last unit is always the end, whatever the remote sent there.
    for (int i = 0; i + 1 < nUnits && puName[i] != 0; ++i)
        au16Name[i] = puName[i];
    // The size of pcOut is not passed on, so the caller must provide room for the converted name.
    U_UNICODE_vToQuellmar(pcOut, au16Name, nUnits, u32Language);
}

void U_STEVRIN_MSG_vTextToName(U16* puName, int nUnits, const char* pcText, U32 u32Language)
{
    // Clears the whole field first, so no old memory goes out behind a short name. nUnits counts
    // 16-bit units, memset bytes.
    memset(puName, 0, (size_t)nUnits * sizeof(U16));
    U_UNICODE_vFromQuellmar(puName, pcText, nUnits, u32Language);
}

BOOLEAN U_STEVRIN_MSG_bPointToWire(const POINT* pPoint, S32* ps32X, S32* ps32Y)
{
    POSITION pos;
    // The conversion comes first in the condition, so pos is not read when it failed. On FALSE the
    // outputs keep their old values. Within these limits the numbers fit an S32: 180 degrees give
    // 1,080,000,000. X is the longitude and Y the latitude, so 10.5 degrees east gives X =
    // 63,000,000.
    if (nv_MeterToDegr(pPoint, &pos) != NV_OK || std::fabs(pos.lat) > 80.0 || std::fabs(pos.lon) > 180.0)
        return FALSE;
    *ps32X = (S32)std::lround(pos.lon * WIRE_PER_DEGREE);
    *ps32Y = (S32)std::lround(pos.lat * WIRE_PER_DEGREE);
    return TRUE;
}

BOOLEAN U_STEVRIN_MSG_bWireToPoint(S32 s32X, S32 s32Y, POINT* pPoint)
{
    POSITION pos;
    pos.lon = s32X / WIRE_PER_DEGREE;
    pos.lat = s32Y / WIRE_PER_DEGREE;
    // An S32 can express almost 358 degrees, so a received value may lie off the map; it is
    // refused before the conversion, and pPoint is not written.
    if (std::fabs(pos.lat) > 80.0 || std::fabs(pos.lon) > 180.0)
        return FALSE;
    return nv_DegrToMeter(&pos, pPoint) == NV_OK ? TRUE : FALSE;
}

// --------------------------------------------------------- keep-alive words

U32 U_STEVRIN_MSG_u32StatusWord(BOOLEAN bDepthValid, double dDepthFeet, BOOLEAN bTempValid, double dTempF)
{
    U32 u32Depth = DEPTH_NONE;
    // The negated comparison also sends a NaN to 0, along with zero and negative depths. The upper
    // limit is applied before rounding, and a value just below 4094 rounds to 4094 at most, so a
    // valid depth cannot turn into the mark for none.
    if (bDepthValid)
        u32Depth = !(dDepthFeet > 0.0) ? 0 : dDepthFeet >= DEPTH_MAX_FT ? DEPTH_MAX_FT : u32Rounded(dDepthFeet);
    U32 u32Temp = TEMP_NONE;
    // Works as for the depth: 0 and below give 0, 125.7 gives 126, and 127 stays reserved.
    if (bTempValid)
        u32Temp = !(dTempF > 0.0) ? 0 : dTempF >= TEMP_MAX_F ? TEMP_MAX_F : u32Rounded(dTempF);
    // Depth in bits 0 to 11, temperature in bits 16 to 22, the mark in bit 31, the rest 0. A depth
    // of 12.5 and a temperature of 68.4 give 13 and 68, so 0x8044000D; with neither valid the word
    // is 0x807F0FFF.
    return STATUS_WORD_MARK | u32Depth | (u32Temp << 16);
}
