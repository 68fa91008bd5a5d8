// The shared ping state (see the header for its lock and its readers).
#include "sonar/ping/u_ping.h"

#include "kernel/error.h"
#include "kernel/l_mutex.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// ---- Constants ----

constexpr const char* SOURCE = "./Working/SOURCE/u_ping";

// ---- State ----

std::atomic<SYSTEM_STATE> s_eSystemState{(SYSTEM_STATE)0};
// INIT means that no source has been chosen yet; T_N_PING_vUpdateSonarSource moves a source on
// from it to LOCAL or DISCONNECTED.
std::atomic<NETWORK_CLIENT_STATE> s_eNetworkClientState[SONAR_SOURCE_COUNT] = {
    NETWORK_CLIENT_STATE_INIT, NETWORK_CLIENT_STATE_INIT, NETWORK_CLIENT_STATE_INIT, NETWORK_CLIENT_STATE_INIT};
std::atomic<BOOLEAN> s_bPlayback{FALSE};
std::atomic<BOOLEAN> s_bDeepWaterMode{FALSE};
std::atomic<U32> s_u32DepthKnownCnt{0};
GMSG_ADDRESS ServerAddress[SONAR_SOURCE_COUNT]; // under RES_SONAR_SHARE
std::atomic<S32> s_s32ServerMonitorHandle[SONAR_SOURCE_COUNT] = {0, 0, 0, 0};
std::atomic<float> s_fCurrentDepth{0.0f};
std::atomic<BEAM> s_BeamSelected{1};
std::atomic<LAYER_ID> s_CurrentView{NO_VIEW_PRIORITY};
std::atomic<BOOLEAN> s_bDeploy{FALSE};

// ---- Helpers ----

bool bSource(U32 u32Index) { return u32Index < SONAR_SOURCE_COUNT; }

// Takes mutex 100 for one operation, nesting when the caller holds it.
class ShareLock {
public:
    ShareLock() { L_MUTEX_LockWait(RES_SONAR_SHARE); }
    ~ShareLock() { L_MUTEX_Unlock(RES_SONAR_SHARE); }
    // A copy would unlock the mutex a second time when it is destroyed.
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;
};

} // namespace

// ---- Single values ----

NETWORK_CLIENT_STATE U_PING_eGetNetworkClientState(U32 u32Index)
{
    // An index out of range reads as DISCONNECTED, so a caller sees a source without a server and
    // the array is not touched.
    return bSource(u32Index) ? s_eNetworkClientState[u32Index].load() : NETWORK_CLIENT_STATE_DISCONNECTED;
}

void U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE eState, U32 u32Index)
{
    if (bSource(u32Index))
        s_eNetworkClientState[u32Index] = eState;
}

// Each of these is a single atomic load or store without the mutex. Two values read one after the
// other may come from different moments; a caller that needs them to agree must hold mutex 100,
// and so must the writers.
SYSTEM_STATE U_PING_eGetSystemState(void) { return s_eSystemState; }
void U_PING_vSetSystemState(SYSTEM_STATE eState) { s_eSystemState = eState; }
BOOLEAN U_PING_bGetPlayback(void) { return s_bPlayback; }
void U_PING_vSetPlayback(BOOLEAN bPlayback) { s_bPlayback = bPlayback; }
BOOLEAN U_PING_bGetDeepWaterMode(void) { return s_bDeepWaterMode; }
void U_PING_vSetDeepWaterMode(BOOLEAN bDeepWater) { s_bDeepWaterMode = bDeepWater; }
U32 U_PING_u32GetDepthKnownCnt(void) { return s_u32DepthKnownCnt; }
void U_PING_vSetDepthKnownCnt(U32 u32Count) { s_u32DepthKnownCnt = u32Count; }
// The addition is one atomic step, so increments from two tasks are both counted, which a get
// followed by a set would not ensure.
void U_PING_vIncrementDepthKnownCnt(U32 u32Count) { s_u32DepthKnownCnt += u32Count; }

S32 U_PING_s32GetServerMonitorHandle(U32 u32Index)
{
    return bSource(u32Index) ? s_s32ServerMonitorHandle[u32Index].load() : -1;
}

void U_PING_vSetServerMonitorHandle(S32 s32Handle, U32 u32Index)
{
    if (bSource(u32Index))
        s_s32ServerMonitorHandle[u32Index] = s32Handle;
}

// Searches from source 0 upwards, so the lowest source wins if two hold the same handle; -1 means
// that no source has it.
S32 U_PING_s32GetSonarIndexFromServerMonitorHandle(S32 s32Handle)
{
    for (U32 i = 0; i < SONAR_SOURCE_COUNT; ++i) {
        if (s_s32ServerMonitorHandle[i] == s32Handle)
            return (S32)i;
    }
    return -1;
}

float U_PING_fGetCurrentDepth(void) { return s_fCurrentDepth; }
void U_PING_vSetCurrentDepth(float fDepth) { s_fCurrentDepth = fDepth; }
BEAM U_PING_beamGetBeamSelected(void) { return s_BeamSelected; }
void U_PING_vSetBeamSelected(BEAM beam) { s_BeamSelected = beam; }
LAYER_ID U_PING_layeridGetCurrentView(void) { return s_CurrentView; }
void U_PING_vSetCurrentView(LAYER_ID view) { s_CurrentView = view; }
BOOLEAN U_PING_bGetMSSDeployState(void) { return s_bDeploy; }
void U_PING_vSetMSSDeployState(BOOLEAN bDeployed) { s_bDeploy = bDeployed; }

// ---- Server addresses ----

void U_PING_vResetState(void)
{
    // The values are reset one by one and without a common lock, so a task running meanwhile can
    // see some old and some new. The server monitor handles keep their values.
    s_eSystemState = (SYSTEM_STATE)0;
    for (std::atomic<NETWORK_CLIENT_STATE>& eState : s_eNetworkClientState)
        eState = NETWORK_CLIENT_STATE_INIT;
    s_bPlayback = FALSE;
    s_bDeepWaterMode = FALSE;
    s_u32DepthKnownCnt = 0;
    s_fCurrentDepth = 0.0f;
    s_BeamSelected = 1;
    s_CurrentView = NO_VIEW_PRIORITY;
    s_bDeploy = FALSE;
    U_PING_vInitServerAddress();
}

// An address of all zero bytes stands for "no server"; the receive task stores the same when a
// request fails.
void U_PING_vInitServerAddress(void)
{
    ShareLock lock;
    memset(ServerAddress, 0, sizeof ServerAddress);
}

// An address is too large to rely on an atomic load, so it is copied whole under the mutex and the
// caller gets its own copy, never a pointer into the table.
void U_PING_vGetServerAddress(GMSG_ADDRESS* pAddress, U32 u32Index)
{
    if (pAddress == nullptr)
        return;
    // The output is filled here too, so the caller does not go on with uninitialised bytes.
    if (!bSource(u32Index)) {
        memset(pAddress, 0, sizeof *pAddress);
        return;
    }
    ShareLock lock;
    *pAddress = ServerAddress[u32Index];
}

void U_PING_vSetServerAddress(const GMSG_ADDRESS* pAddress, U32 u32Index)
{
    if (pAddress == nullptr || !bSource(u32Index))
        return;
    ShareLock lock;
    ServerAddress[u32Index] = *pAddress;
}

// ---- Client lists ----

void U_PING_vAddClientNode(sonarRegisteredClientNode** ppList, U32 u32ClientAddress)
{
    if (ppList == nullptr)
        return;
    ShareLock lock;
    // ppLink points at the link and not at the node. On an empty list it is the caller's head
    // pointer, otherwise the last node's next, so both cases are joined by the same assignment.
    sonarRegisteredClientNode** ppLink = ppList;
    for (; *ppLink != nullptr; ppLink = &(*ppLink)->next) {
        if ((*ppLink)->u32ClientAddress == u32ClientAddress)
            return;
    }
    // The list owns its nodes; the two delete functions below release them with free, so they must
    // come from malloc.
    sonarRegisteredClientNode* pNode = (sonarRegisteredClientNode*)malloc(sizeof *pNode);
    if (pNode == nullptr) {
        ERROR_error(SOURCE, __LINE__, "Cannot allocate memory");
        U_RESET_vReset(FALSE, FALSE);
    }
    pNode->u32ClientAddress = u32ClientAddress;
    // The node is complete before it is linked, and as the new last one it must end the list.
    pNode->next = nullptr;
    *ppLink = pNode;
}

// An address that is not in the list leaves it as it was.
void U_PING_vDeleteClientNode(sonarRegisteredClientNode** ppList, U32 u32ClientAddress)
{
    if (ppList == nullptr)
        return;
    ShareLock lock;
    // Walking the links also covers the first node: with clients A, B and C, deleting A rewrites
    // the caller's head to B, while deleting B rewrites A's next to C.
    for (sonarRegisteredClientNode** ppLink = ppList; *ppLink != nullptr; ppLink = &(*ppLink)->next) {
        sonarRegisteredClientNode* pNode = *ppLink;
        if (pNode->u32ClientAddress == u32ClientAddress) {
            *ppLink = pNode->next;
            free(pNode);
            // Must leave at once, as the loop step would read next from the node just freed. One
            // hit is enough because addresses are not repeated.
            return;
        }
    }
}

void U_PING_vAllDeleteClientNodes(sonarRegisteredClientNode** ppList)
{
    if (ppList == nullptr)
        return;
    ShareLock lock;
    // The head moves on before its node is freed, because next cannot be read afterwards. The
    // caller's pointer ends as null, so the list can be filled again.
    while (*ppList != nullptr) {
        sonarRegisteredClientNode* pNode = *ppList;
        *ppList = pNode->next;
        free(pNode);
    }
}
