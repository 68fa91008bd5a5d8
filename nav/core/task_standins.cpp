#include "nav/core/chart_menu_standins.h"
#include "nav/core/task_standins.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_share.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_recent.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex s_lock;
std::vector<std::string>& calls(void)
{
    static std::vector<std::string>* const p = new std::vector<std::string>;
    return *p;
}

void vRecord(std::string s)
{
    std::lock_guard<std::mutex> guard(s_lock);
    U_RECENT_vAdd(calls(), std::move(s));
}

std::atomic<bool> s_bPeersAnnounced{false};

} // namespace

void T_NAV_GROUP_vSelectWaypointIconForMark(void) { vRecord("icon-dialog"); }

void NAV_TASK_STANDIN_vAnnounceNavPeers(void)
{
    const char* pcPeers = getenv("VONDREL_NAV_PEERS");
    if (pcPeers == nullptr || s_bPeersAnnounced.exchange(true))
        return;
    std::string list(pcPeers);
    for (char& c : list)
        if (c == ',')
            c = ' ';
    size_t pos = 0;
    while (pos < list.size()) {
        const size_t end = std::min(list.find(' ', pos), list.size());
        const std::string one = list.substr(pos, end - pos);
        pos = end + 1;
        struct in_addr a;
        if (one.empty() || inet_pton(AF_INET, one.c_str(), &a) != 1)
            continue;
        auto* pMail = static_cast<NAV_REGISTER_4DATA_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(NAV_REGISTER_4DATA_MESSAGE)));
        if (pMail == nullptr)
            return;
        memset(static_cast<void*>(pMail), 0, sizeof *pMail);
        pMail->Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
        pMail->bRegister = TRUE;
        pMail->u32ServerAddress = a.s_addr;
        pMail->u32Port = NAV_SERVICE_PORT;
        if (L_MBOX_Send(NAV_MAILBOX, &pMail->Header.msghdr, 3, 0) != 0)
            H_MEMORY_vFree(pMail);
        else
            log_me("stand-in: announced the waypoint service of %s", one.c_str());
    }
}

std::vector<std::string> NAV_TASK_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    return calls();
}

void NAV_TASK_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    calls().clear();
}
