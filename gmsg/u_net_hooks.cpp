// The message fabric's table of calls to the networking subsystem, and the
// answers of its unset entries. Tests swap it while tasks run, so it is
// held in an atomic pointer and read once per call.
#include "gmsg/u_net_hooks.h"

#include "gmsg/gsocket.h"
#include "store/h_database.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::atomic<const GMSG_NETWORK_CALLS*> s_pNetwork{nullptr};
std::atomic<U32> s_u32Installs{0}; // counts the tables installed

// The cached readiness and what it was asked under.
struct READINESS {
    std::mutex lock;
    int nNetlink = -2; // -2 not opened yet; -1 none to be had
    bool bKnown = false;
    BOOLEAN bReady = FALSE;
    U32 u32Installs = 0;
    U32 u32Interface = 0;
};
READINESS& readiness()
{
    static READINESS* p = new READINESS; // never destroyed: tasks run on while the process exits
    return *p;
}

// A route socket told of every link and IPv4 address change.
int openNetlink()
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (bind(fd, (sockaddr*)&local, sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads every report waiting; TRUE when there was any, or when reports
// may have been lost (the socket's queue overflowed).
bool bInterfaceReported(int fd)
{
    bool bAny = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            bAny = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            bAny = true; // ENOBUFS: reports were dropped
        return bAny;
    }
}

const GMSG_NETWORK_CALLS* pNetwork(void) { return s_pNetwork.load(std::memory_order_acquire); }

bool bOwnAddress(U32* pu32Address)
{
    return (GSOCKET_bGetLocalAddress(pu32Address, "eth0") && *pu32Address != 0) ||
           (GSOCKET_bGetLocalAddress(pu32Address, "eth0:avahi") && *pu32Address != 0);
}

BOOLEAN bDefaultAddressReady(void)
{
    U32 u32Flags = 0;
    U32 u32Address = 0;
    const bool bRunning = (GSOCKET_bGetInterfaceFlags(&u32Flags, "eth0") ||
                           GSOCKET_bGetInterfaceFlags(&u32Flags, "eth0:avahi")) &&
                          (u32Flags & IFF_UP) && (u32Flags & IFF_RUNNING);
    const BOOLEAN bReady = bRunning && bOwnAddress(&u32Address) ? TRUE : FALSE;
    H_DATABASE_bUpdateValueBoolean(FCID("IERD"), bReady, P_NORMAL);
    return bReady;
}

} // namespace

void U_NET_vInstallNetwork(const GMSG_NETWORK_CALLS* pCalls)
{
    s_pNetwork.store(pCalls, std::memory_order_release);
    s_u32Installs.fetch_add(1, std::memory_order_acq_rel);
}

BOOLEAN U_NET_bIsAddressReady(void)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    return p && p->pfnIsAddressReady ? p->pfnIsAddressReady() : bDefaultAddressReady();
}

BOOLEAN U_NET_bIsAddressReadyCached(void)
{
    READINESS& r = readiness();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.nNetlink == -2)
        r.nNetlink = openNetlink();
    // The reports are read before the question, so that a change during
    // it is seen by the next call.
    const bool bReported = r.nNetlink < 0 || bInterfaceReported(r.nNetlink);
    const U32 u32Installs = s_u32Installs.load(std::memory_order_acquire);
    const U32 u32Interface = GSOCKET_u32InterfaceSettings();
    if (r.bKnown && !bReported && r.u32Installs == u32Installs && r.u32Interface == u32Interface)
        return r.bReady;
    r.bReady = U_NET_bIsAddressReady();
    r.bKnown = true;
    r.u32Installs = u32Installs;
    r.u32Interface = u32Interface;
    return r.bReady;
}

BOOLEAN U_NET_bIsDynamic(void)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnIsDynamic)
        return p->pfnIsDynamic();
    U32 u32Dynamic = 0;
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(FCID("SIPD"), &u32Dynamic, &bValid, nullptr) && bValid && u32Dynamic ? TRUE : FALSE;
}

BOOLEAN U_NET_bGetIPAddress(char* pcIPAddress)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnGetIPAddress)
        return p->pfnGetIPAddress(pcIPAddress);
    U32 u32Address = 0;
    const bool bGot = bOwnAddress(&u32Address);
    if (!bGot)
        u32Address = 0;
    if (pcIPAddress != nullptr) {
        const U8* b = reinterpret_cast<const U8*>(&u32Address);
        snprintf(pcIPAddress, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    }
    return bGot ? TRUE : FALSE;
}

void U_NET_vGetMulticastIpAddress(U32 eSource, U32* pu32Group)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnGetMulticastIpAddress) {
        p->pfnGetMulticastIpAddress(eSource, pu32Group);
        return;
    }
    if (pu32Group == nullptr)
        return;
    *pu32Group = 0;
    // The sonar kinds only: 239.k.c.d with k = 0, 2, 2, 4.
    static const U8 s_au8K[4] = {0, 2, 2, 4};
    U32 u32Own = 0;
    if (eSource > 3 || !bOwnAddress(&u32Own))
        return;
    const U8* b = reinterpret_cast<const U8*>(&u32Own);
    *pu32Group = 0xEF | (U32)s_au8K[eSource] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24;
}

void U_NET_vAddNetSource(const char* pcName, U32 u32ModelCode, U32 u32Column3, U32 u32Column4, U32 u32UniqueId,
                         U32 eSourceType, BOOLEAN bSaved)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnAddNetSource)
        p->pfnAddNetSource(pcName, u32ModelCode, u32Column3, u32Column4, u32UniqueId, eSourceType, bSaved);
}

void U_NET_vHandleNMEA2kNetSourceStatus(BOOLEAN bConnected, U32 u32Id)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnHandleNMEA2kNetSourceStatus)
        p->pfnHandleNMEA2kNetSourceStatus(bConnected, u32Id);
}

void U_NET_vRestoreSavedSonarSource(U32* pu32ELPM)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnRestoreSavedSonarSource) {
        p->pfnRestoreSavedSonarSource(pu32ELPM);
        return;
    }
    // No saved choice to restore: the local ping mask in use ("ELPM", 0
    // when never written) is handed back unchanged.
    if (pu32ELPM == nullptr)
        return;
    U32 u32Mask = 0;
    H_DATABASE_bFetchU32(FCID("ELPM"), &u32Mask, nullptr, nullptr);
    *pu32ELPM = u32Mask;
}

void U_NET_vNetsourceConnected(U32 u32fcid, U32 u32Mac)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnNetsourceConnected)
        p->pfnNetsourceConnected(u32fcid, u32Mac);
}

U32 U_NET_u32GetTransducerFromServerIP(U32 u32ServerAddress, U32 u32Port, U32 u32ServiceIndex)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    // Without discovery no server's transducer is known.
    return p && p->pfnGetTransducerFromServerIP ? p->pfnGetTransducerFromServerIP(u32ServerAddress, u32Port, u32ServiceIndex)
                                                : 0;
}

U32 U_NET_u32GetSweepingMac(void)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    // Without discovery no sweeping module is known: an id no unit has.
    return p && p->pfnGetSweepingMac ? p->pfnGetSweepingMac() : 0xFFFFAAAA;
}

BOOLEAN U_NET_bHandleServerConnection(const void* pMsg)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    return p && p->pfnHandleServerConnection ? p->pfnHandleServerConnection(pMsg) : FALSE;
}

void U_NET_vUpdateSonarSource(U32 u32SonarSource, U16 u16SourceType)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnUpdateSonarSource)
        p->pfnUpdateSonarSource(u32SonarSource, u16SourceType);
}

void U_NET_vSwitchGPS(void)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    if (p && p->pfnSwitchGPS)
        p->pfnSwitchGPS();
}

BOOLEAN U_NET_bFetchNMEA2kPosition(float* pfLat, float* pfLon)
{
    const GMSG_NETWORK_CALLS* p = pNetwork();
    return p && p->pfnFetchNMEA2kPosition ? p->pfnFetchNMEA2kPosition(pfLat, pfLon) : FALSE;
}
