// The SLP test task (task 48) run in a child process, as it never comes
// back once its test has begun: with the library's own agent on loopback,
// it publishes its mailbox, registers nothing until "ISLP" turns TRUE and
// then its three dummy services, which a search finds with their ports and
// attributes.
#include "network/t_slp_client.h"

#include "gmsg/gsocket.h"
#include "gmsg/service.h"
#include "kernel/l_task.h"
#include "slp/slp_config.h"
#include "slp/slp_sa.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr TASK SLPTEST_TASK = 48;

U16 freeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr*)&a, sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, (sockaddr*)&a, &n);
    close(fd);
    return ntohs(a.sin_port);
}

// What a search of one service type finds: "none", or the entry's URL and
// its attribute list.
std::string found(SERVICE_HANDLE h, const char* type)
{
    SERVICE_SEARCH_INFO info;
    if (!SERVICE_bSearch(h, &info, type, nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL))
        return "no search";
    std::string said = "none";
    if (info.nCount == 1) {
        char* list = nullptr;
        said = std::string(info.ServiceInfoArray[0].pcURL) + " ";
        if (SERVICE_bGetAttributes(h, &info.ServiceInfoArray[0], "", &list) && list != nullptr) {
            said += list;
            SERVICE_bFreeAttribute(list);
        }
    } else if (info.nCount > 1) {
        said = std::to_string(info.nCount) + " entries";
    }
    SERVICE_bFreeSearchInfo(&info);
    return said;
}

// The child's run: what it saw goes to stderr in one piece (the task's own
// log lines may come between pieces), one line a check.
void runTaskAndSearch(void)
{
    SLP_CONFIG cfg;
    SLP_CONFIG_vDefaults(&cfg);
    strcpy(cfg.acInterface, "lo");
    cfg.u32Address = 0x0100007F;
    cfg.u16Port = freeUdpPort();
    cfg.au32McastWaits[0] = 80;
    cfg.u32McastWaitCount = 1;
    cfg.u32McastMaxWait = 500;
    cfg.au32UnicastWaits[0] = 1000;
    cfg.u32UnicastWaitCount = 1;
    cfg.u8Ttl = 1;
    SLP_CONFIG_vSet(&cfg);
    GSOCKET_vSetInterface("lo");
    H_DATABASE_vDeleteEntry(FCID("ISLP"));
    H_DATABASE_vDeleteEntry(FCID("TSLT"));

    const TASK_PARAM param = {16384, 100, T_SLPTEST_vMain};
    L_TASK_SetParams(SLPTEST_TASK, &param);
    L_TASK_Start(SLPTEST_TASK);
    U32 mailbox = 0;
    for (int i = 0; i < 500 && !H_DATABASE_bFetchU32(FCID("TSLT"), &mailbox, nullptr, nullptr); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string report = "TSLT " + std::to_string(mailbox) + "\n";

    SERVICE_HANDLE h = SERVICE_hOpenServiceHandle();
    // Not asked yet: nothing of the test's is registered.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    report += "before ISLP: " + found(h, "service:MyServiceA") + "\n";

    H_DATABASE_bUpdateEverythingU32(FCID("ISLP"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const char* type : {"service:MyServiceA", "service:MyServiceB", "service:MyServiceC"}) {
        std::string said = found(h, type);
        while (said.find("(Option=") == std::string::npos && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            said = found(h, type);
        }
        report += std::string(type) + ": " + said + "\n";
    }
    fflush(stderr);
    fprintf(stderr, "%s", report.c_str());
    fflush(stderr);
    _exit(0);
}

TEST(SlpTestTaskDeathTest, RegistersItsThreeServicesOnceAsked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each service at the loopback address with its port and its option.
    EXPECT_EXIT(runTaskAndSearch(), ::testing::ExitedWithCode(0),
                "TSLT 50\n"
                "before ISLP: none\n"
                "service:MyServiceA: service:MyServiceA[^ ]*://127\\.0\\.0\\.1:50000[^ ]* [^\n]*\\(Option=1\\)\n"
                "service:MyServiceB: service:MyServiceB[^ ]*://127\\.0\\.0\\.1:50001[^ ]* [^\n]*\\(Option=2\\)\n"
                "service:MyServiceC: service:MyServiceC[^ ]*://127\\.0\\.0\\.1:50002[^ ]* [^\n]*\\(Option=3\\)\n");
}

} // namespace
