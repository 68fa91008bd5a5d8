// Fuzz target of the navigation service's messages from other units as the
// message layer delivers them: byte 0 picks the row of the service's table
// (data request, waypoint slice, status), byte 1 the sender (one of three
// peers) and whether this unit shares its waypoints, the rest is the
// payload. Whatever comes, nothing is read or written outside the payload,
// the own bank never changes, and no peer holds a bank but the senders.
// Each input ends with every sender refused and unregistered, so that the
// next starts from no peers.
#include "gmsg/gmsg.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_share.h"
#include "nav/data/t_nav_network.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "testing/t_fuzz_gmsg.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr U32 PEERS[] = {0x0A000002, 0x0A000003, 0x0A000004};

void check(bool ok)
{
    if (!ok)
        abort();
}

void setSharing(bool on)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID("SEND"), on ? TRUE : FALSE, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_TIMEOUT_NEVER);
}

// A status of the given kind about a data request, from `ip`, as the
// handler gets it.
void status(U32 ip, U32 u32Status)
{
    GMSG_STATUS s{u32Status, GMSG_ID_NAV_REQUEST_DATA, 0};
    GMSG_HEADER header{};
    GMSG_vMakeSocketAddress(&header.SrcAddress, ip, NAV_SERVICE_PORT);
    GMSG_INFO info{};
    info.pMsgHeader = &header;
    info.pStructMsg = &s;
    info.bReceived = TRUE;
    T_NAV_bHandleStatus(NAV_MAILBOX, &info, nullptr, nullptr);
}

void unregister(U32 ip)
{
    NAVRequestDataType r{0, 0};
    GMSG_HEADER header{};
    GMSG_vMakeSocketAddress(&header.SrcAddress, ip, NAV_SERVICE_PORT);
    GMSG_INFO info{};
    info.pMsgHeader = &header;
    info.pStructMsg = &r;
    info.bReceived = TRUE;
    T_NAV_bHandleNewDataRequest(NAV_MAILBOX, &info, nullptr, nullptr);
}

void drain()
{
    for (MBOX m : {NAV_MAILBOX})
        while (MSGHEADER* p = L_MBOX_Receive(m))
            H_MEMORY_vDumpMail(p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    T_NAV_TWR_vClearTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > NAV_SLICE_HEADER_BYTES + WAYPOINT_BYTES * NAV_SLOTS_PER_BANK + 64)
        return 0;
    const size_t row = data[0] % vt::fuzzTableRows(s_NAV_MsgMapInfo);
    const U32 sender = PEERS[data[1] % 3];
    setSharing((data[1] & 0x80) == 0);
    check(vt::fuzzTableMessage(NAV_MAILBOX, s_NAV_MsgMapInfo, row, data + 2, size - 2, sender, NAV_SERVICE_PORT));
    drain();
    check(T_NAV_NETWORK_nGetMaxWaypointIndex(0) == 0);
    for (U32 other = 0; other < 3; ++other)
        if (PEERS[other] != sender)
            check(T_NAV_NETWORK_nGetPeer(PEERS[other]) == -1);
    setSharing(true);
    for (U32 ip : PEERS) {
        status(ip, NAV_STATUS_REFUSED);
        unregister(ip);
        check(T_NAV_NETWORK_nGetPeer(ip) == -1);
    }
    drain();
    return 0;
}
