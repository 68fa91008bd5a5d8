// Fuzz target of the link's handlers: the first byte picks a row of the
// receive table, the second the remote id of the token and the third its
// index; the rest is decoded as the row's payload and, when it decodes,
// handed to the row's handler with a navigation store that holds a few
// waypoints and a track. No handler may read or write outside what it was
// given, and none may leave a block allocated beyond what it stored.
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "media/t_mmc.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "trolling/t_stevrin_exchange.h"
#include "trolling/t_stevrin_rx.h"
#include "trolling/u_stevrincrypt.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr MBOX LINK_MAILBOX = 70;
constexpr MBOX CARD_MAILBOX = 29;

BOOLEAN linked(void) { return TRUE; }
void nothing(void) {}
U32 language(void) { return 0; }
void name(const char*) {}
void saved(U16) {}
// Answers must serialize; they go nowhere.
BOOLEAN serializeOnly(MBOX, const GMSG_ADDRESS*, U32, const G_DATA_TYPE* pType, void* pData, U64)
{
    void* out = nullptr;
    int remaining = 0;
    int size = 0;
    if (pType->pfSerialize(pData, &out, &remaining, &size, pType) < 0)
        return FALSE;
    H_MEMORY_vFree(out);
    return TRUE;
}
const STEVRIN_LINK_CALLS s_calls = {linked, nothing, nothing, language, serializeOnly, linked, linked, name, saved};

void vStock(void)
{
    T_NAV_TWR_vClearTables();
    for (U32 i = 0; i < 8; ++i) {
        WAYPOINT w = {};
        w.u8Status = i % 3 == 0 ? 2 : 1;
        w.u8Icon = i % 2 == 0 ? 71 : 3;
        w.u32DateTime = 1000 + i;
        w.pt = {(S32)(-10350000 + 40 * i), (S32)(5620000 + 30 * i)};
        memcpy(w.sName, "STOCK", 5);
        T_NAV_u16WaypointAdd(&w, TRUE, FALSE);
    }
    RUMBREL* r = static_cast<RUMBREL*>(calloc(1, sizeof(RUMBREL)));
    r->nCount = 3;
    for (U32 i = 0; i < 3; ++i)
        r->aTrackPoints[i] = {(S32)(-10350000 + 100 * i), (S32)(5620000 + 100 * i)};
    memcpy(r->sName, "TRACK", 5);
    T_NAV_u16RumbrelAdd(r);
    free(r);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    const char* root = vt::fuzzFolder("vondrel-stevrin-handler-fuzz");
    setenv("VONDREL_ROOT", root, 1);
    L_ROOT_vMakeTree();
    H_DATABASE_vInit();
    T_NAV_NVRAM_vInit();
    U_STEVRINCRYPT_vInit();
    T_STEVRIN_vInstallLinkCalls(&s_calls);
    vStock();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (size_t)GMSG_MAX_RECEIVE_SIZE)
        return 0;
    const STEVRIN_RECEIVE_ROW& row = T_STEVRIN_aReceiveRows[data[0] % STEVRIN_RECEIVE_ROWS];
    const G_DATA_TYPE* t = row.pDataType;
    const int length = (int)size - 3;
    U8* wire = (U8*)malloc(length ? (size_t)length : 1);
    memcpy(wire, data + 3, (size_t)length);
    void* value = nullptr;
    int remaining = length;
    int consumed = 0;
    const int r = t->pfDeserialize(&value, length ? wire : nullptr, &remaining, &consumed, t);
    free(wire);

    GMSG_HEADER h;
    memset(&h, 0, sizeof h);
    h.u32MsgSignature = GMSG_SIGNATURE;
    h.u32MsgId = row.u32MsgId;
    STEVRIN_GMSG_TOKEN token = {data[1], 0, (U16)(data[2] * 0x101), 0};
    h.u64Token = U_STEVRIN_MSG_u64EncodeToken(&token);
    GMSG_vMakeSocketAddress(&h.SrcAddress, 0x0900000A, 50945);
    GMSG_INFO info;
    memset(&info, 0, sizeof info);
    info.pMsgHeader = &h;
    info.pDataType = t;
    info.pStructMsg = r >= 0 ? value : nullptr; // a payload that did not decode reaches the handler as none
    info.bReceived = TRUE;
    row.pfHandler(LINK_MAILBOX, &info, nullptr, nullptr);
    if (r >= 0 && value != nullptr)
        t->pfDeallocate(value, TRUE, t);

    // A screenshot handed over belongs to the card task.
    while (MSGHEADER* p = L_MBOX_Receive(CARD_MAILBOX)) {
        auto* m = reinterpret_cast<MSG_STEVRIN_SCREENSHOT*>(p);
        if (m->header.Cmd == CMD_ID_STEVRIN_SCREENSHOT && m->pData != nullptr)
            H_MEMORY_vFree(m->pData);
        H_MEMORY_vDumpMail(p);
    }
    // Tracks and points handed to the navigation task are its own to free.
    while (MSGHEADER* p = L_MBOX_Receive(NAV_MAILBOX)) {
        auto* m = reinterpret_cast<NAV_STEVRIN_DATA_MSG*>(p);
        if (m->header.Cmd == CMD_ID_NAV_STEVRIN && m->pData != nullptr)
            H_MEMORY_vFree(m->pData);
        H_MEMORY_vDumpMail(p);
    }
    // Keep the store from filling up over a run.
    static U32 s_runs = 0;
    if (++s_runs % 256 == 0)
        vStock();
    return 0;
}
