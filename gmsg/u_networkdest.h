// Destination tables: the peers to which a server sends its stream (the
// units that asked for sonar, GPS sentences, temperatures, alarms or
// waypoints). A table has 20 slots; an entry is the pair (peer address,
// user data), so one address may stand in several slots with different
// user data. A slot is free while it holds the null address. Tables are
// not locked: each is used by its owning task only.
#pragma once

#include "gmsg/gmsg.h"
#include "kernel/l_types.h"

constexpr int NETWORKDEST_SLOTS = 20;
constexpr U32 NETWORKDEST_ANY_USER_DATA = 0xFFFFFFFFu; // matches any user data when removing

typedef struct tag_NetworkDestinationsType {
    GMSG_ADDRESS slot[NETWORKDEST_SLOTS];
    U32 userData[NETWORKDEST_SLOTS];
} NetworkDestinationsType;

extern const GMSG_ADDRESS NULL_GMSG_ADDRESS;

// A table with every slot free (user data 0).
void* U_NETWORKDEST_pvNew(void);
void U_NETWORKDEST_pvFree(void* pvThis);
// Adds (bRegister) or removes an entry; see the rules in the source.
BOOLEAN U_NETWORKDEST_bRegisterNetworkDestination(void* pvThis, const GMSG_ADDRESS* pMsgAddress, BOOLEAN bRegister,
                                                  U32 u32UserData);
// The next taken slot from *index on: its address, its user data in
// *pu32UserData, *index moved past it. Null (and *index past the end) when
// there is none. Start with *index = 0.
const GMSG_ADDRESS* U_NETWORKDEST_gapNext(void* pvThis, int* index, U32* pu32UserData);
// The user data of the first taken slot with that IPv4 address (port
// ignored); *pu32UserData unchanged when none.
void U_NETWORKDEST_vFindUserData(void* pvThis, U32 u32ClientIP, U32* pu32UserData);

// The records a server keeps of its peers beside a destination table, each
// named in the table's user data by a handle (1 to 20; 0 names none).
constexpr U32 NETWORKDEST_NO_HANDLE = 0;

template <typename T>
struct NETWORKDEST_RECORDS {
    T aRecord[NETWORKDEST_SLOTS];
    bool abUsed[NETWORKDEST_SLOTS];
};

// A record holding r; NETWORKDEST_NO_HANDLE when every one is taken.
template <typename T>
U32 U_NETWORKDEST_u32NewRecord(NETWORKDEST_RECORDS<T>* pRecords, const T& r)
{
    for (U32 i = 0; i < NETWORKDEST_SLOTS; ++i)
        if (!pRecords->abUsed[i]) {
            pRecords->abUsed[i] = true;
            pRecords->aRecord[i] = r;
            return i + 1;
        }
    return NETWORKDEST_NO_HANDLE;
}

// The record of a handle; null for none or one released.
template <typename T>
T* U_NETWORKDEST_pRecord(NETWORKDEST_RECORDS<T>* pRecords, U32 u32Handle)
{
    if (u32Handle == NETWORKDEST_NO_HANDLE || u32Handle > NETWORKDEST_SLOTS || !pRecords->abUsed[u32Handle - 1])
        return nullptr;
    return &pRecords->aRecord[u32Handle - 1];
}

template <typename T>
void U_NETWORKDEST_vFreeRecord(NETWORKDEST_RECORDS<T>* pRecords, U32 u32Handle)
{
    if (U_NETWORKDEST_pRecord(pRecords, u32Handle) != nullptr)
        pRecords->abUsed[u32Handle - 1] = false;
}
