// STAND-IN for the network source selection task (mailbox 55, "TSLC") as
// far as the GPS goes, until the networking subsystem brings it: without
// service discovery and the source menus, the one GPS server a unit follows
// is named in its root. ROOT/etc/gps-server holds "ADDRESS [internal|external]"
// (a dotted IPv4 address; which of the server's receivers, internal when
// left out). Once the GPS service is set up, and again every few seconds
// while no server is in use, the choice goes to the NMEA task as the
// selection would send it (command 122). Goes when the real task lands.
#include "nmea/t_nmea_share.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr U64 RETRY_MS = 3000;

U64 s_u64LastChoice = 0;
bool s_bChosen = false;
bool s_bReported = false;

// The server named in the root, FALSE when none (or not readable).
bool bReadChoice(U32* pu32Address, bool* pbInternal)
{
    char acPath[512];
    L_ROOT_pcResolve("/etc/gps-server", acPath, sizeof acPath);
    FILE* f = fopen(acPath, "r");
    if (f == nullptr)
        return false;
    char acAddress[64] = {0};
    char acWhich[16] = {0};
    const int n = fscanf(f, "%63s %15s", acAddress, acWhich);
    fclose(f);
    struct in_addr a;
    const bool bWhichOk = n < 2 || strcmp(acWhich, "internal") == 0 || strcmp(acWhich, "external") == 0;
    if (n < 1 || inet_pton(AF_INET, acAddress, &a) != 1 || a.s_addr == 0 || !bWhichOk) {
        if (!s_bReported)
            log_me("T_NMEA: etc/gps-server is not \"ADDRESS [internal|external]\"\n");
        s_bReported = true;
        return false;
    }
    *pu32Address = a.s_addr;
    *pbInternal = n < 2 || strcmp(acWhich, "internal") == 0;
    return true;
}

} // namespace

void T_NMEA_vPollGpsServerChoice(void)
{
    if (!T_NMEA_bNetworkSetUp() || T_NMEA_bUsingNetworkServer())
        return;
    const U64 u64Now = L_CLOCK_qwGetTimeInMillis();
    if (s_bChosen && u64Now - s_u64LastChoice < RETRY_MS)
        return;
    U32 u32Address = 0;
    bool bInternal = true;
    if (!bReadChoice(&u32Address, &bInternal))
        return;
    if (!s_bChosen) {
        char acAddress[INET_ADDRSTRLEN] = "?";
        struct in_addr a;
        a.s_addr = u32Address;
        inet_ntop(AF_INET, &a, acAddress, sizeof acAddress);
        log_me("T_NMEA: stand-in of the source selection: the GPS of %s (%s receiver), from etc/gps-server\n",
               acAddress, bInternal ? "internal" : "external");
    }
    s_bChosen = true;
    s_u64LastChoice = u64Now;
    auto* m = static_cast<NETWORK_REGISTER_4DATA_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(NETWORK_REGISTER_4DATA_MESSAGE)));
    m->Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
    m->bRegister = TRUE;
    m->u32ServerAddress = u32Address;
    m->u32Port = NMEA_SERVICE_PORT;
    m->u32UserData = bInternal ? 1 : 0;
    m->u32UserDataLocal = 0;
    if (L_MBOX_Send(NMEA_MBOX, &m->Header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
}
