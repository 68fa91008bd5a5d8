// One unit's segmented-UDP tasks in a process of its own, driven by its
// arguments, for tests between units: the receive task's cycles and the
// send task's sends run in this process's main thread, step by step.
//
//   join GROUP PORT        open a raw, segmented slot on PORT joined to
//                          GROUP ("0.0.0.0": none), delivering here
//   send GROUP PORT SIZE   send one message of SIZE pattern bytes
//   expect N MS            receive cycles until N messages came (at most MS
//                          milliseconds); each prints "GOT SIZE ok" or
//                          "GOT SIZE bad"
//   quiet FILE             receive cycles until FILE exists; "OK quiet" when
//                          no message came meanwhile, else "FAIL quiet N"
//   touch FILE / wait FILE meet the other processes
//
// A message of SIZE bytes holds byte i = (i * 7 + SIZE) & 0xFF. The exit
// status is 0 when every step passed.
#include "gmsg/u_gmsg.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "network/t_sudp_in.h"
#include "network/t_sudp_out.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr MBOX PEER_MAILBOX = 69;

U8 patternByte(U32 i, U32 size) { return (U8)((i * 7 + size) & 0xFF); }

// Takes the messages delivered so far; prints each; their count.
int drain(bool* pbAllGood)
{
    int n = 0;
    while (MSGHEADER* m = L_MBOX_Receive(PEER_MAILBOX)) {
        auto* r = (MSG_SUDP_IN_RECEIVE*)m;
        bool good = r->Header.Cmd == CMD_ID_SUDP_IN_RECEIVE && r->cpMessageBody != nullptr;
        for (U32 i = 0; good && i < r->u32MessageLength; ++i)
            good = r->cpMessageBody[i] == patternByte(i, r->u32MessageLength);
        printf("GOT %u %s\n", (unsigned)r->u32MessageLength, good ? "ok" : "bad");
        fflush(stdout);
        *pbAllGood = *pbAllGood && good;
        if (r->cpMessageBody)
            H_MEMORY_vFree(r->cpMessageBody);
        H_MEMORY_vFree(m);
        ++n;
    }
    return n;
}

bool exists(const std::string& f) { return access(f.c_str(), F_OK) == 0; }

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> a(argv + 1, argv + argc);
    T_SUDP_IN_vInitialize();
    const int sendSocket = T_SUDP_OUT_nOpenSocket();
    bool ok = true;
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& op = a[i];
        if (op == "join" && i + 2 < a.size()) {
            MSG_SUDP_IN_REGISTER r{};
            r.Header.Cmd = CMD_ID_SUDP_IN_REGISTER;
            r.doRegister = 1;
            r.port = (U32)atoi(a[i + 2].c_str());
            r.mailBox = PEER_MAILBOX;
            r.isRaw = 1;
            r.isMultiPacket = 1;
            snprintf(r.mcastAddress, sizeof r.mcastAddress, "%s", a[i + 1].c_str());
            T_SUDP_IN_vHandleRegister(&r);
            i += 2;
        } else if (op == "send" && i + 3 < a.size()) {
            const U32 size = (U32)strtoul(a[i + 3].c_str(), nullptr, 10);
            auto* m = (MSG_SUDP_OUT_SEND*)H_MEMORY_pvMalloc(sizeof(MSG_SUDP_OUT_SEND));
            memset(m, 0, sizeof *m);
            m->Header.Cmd = CMD_ID_SUDP_OUT_SEND;
            m->ucpMessage = (U8*)H_MEMORY_pvMalloc(size > 0 ? size : 1);
            for (U32 k = 0; k < size; ++k)
                m->ucpMessage[k] = patternByte(k, size);
            m->u32MessageLength = size;
            m->u32Address = inet_addr(a[i + 1].c_str());
            m->u32Port = (U32)atoi(a[i + 2].c_str());
            m->u32MultiPacket = 1;
            T_SUDP_OUT_vHandleSend(m, sendSocket);
            H_MEMORY_vFree(m);
            i += 3;
        } else if (op == "expect" && i + 2 < a.size()) {
            const int want = atoi(a[i + 1].c_str());
            const auto end = Clock::now() + std::chrono::milliseconds(atoi(a[i + 2].c_str()));
            int got = 0;
            bool good = true;
            while (got < want && Clock::now() < end) {
                T_SUDP_IN_vDoSelect();
                got += drain(&good);
            }
            printf("%s expect %d got %d\n", got == want && good ? "OK" : "FAIL", want, got);
            ok = ok && got == want && good;
            i += 2;
        } else if (op == "quiet" && i + 1 < a.size()) {
            int got = 0;
            bool good = true;
            while (!exists(a[i + 1])) {
                T_SUDP_IN_vDoSelect();
                got += drain(&good);
            }
            T_SUDP_IN_vDoSelect();
            got += drain(&good);
            printf(got == 0 ? "OK quiet\n" : "FAIL quiet %d\n", got);
            ok = ok && got == 0;
            i += 1;
        } else if (op == "touch" && i + 1 < a.size()) {
            FILE* f = fopen(a[i + 1].c_str(), "w");
            if (f)
                fclose(f);
            i += 1;
        } else if (op == "wait" && i + 1 < a.size()) {
            const auto end = Clock::now() + std::chrono::seconds(60);
            while (!exists(a[i + 1]) && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ok = ok && exists(a[i + 1]);
            i += 1;
        } else {
            printf("FAIL unknown step %s\n", op.c_str());
            ok = false;
        }
        fflush(stdout);
    }
    printf("DROPS size %u header %u unstarted %u mismatch %u memory %u\n", (unsigned)T_SUDP_IN_u32Dropped(SUDP_DROP_SIZE),
           (unsigned)T_SUDP_IN_u32Dropped(SUDP_DROP_HEADER), (unsigned)T_SUDP_IN_u32Dropped(SUDP_DROP_UNSTARTED),
           (unsigned)T_SUDP_IN_u32Dropped(SUDP_DROP_MISMATCH), (unsigned)T_SUDP_IN_u32Dropped(SUDP_DROP_NO_MEMORY));
    if (sendSocket >= 0)
        close(sendSocket);
    return ok ? 0 : 1;
}
