// Fuzz target of the radar recording the master plays in simulation: the
// input is the recording file, written into a folder of the target's own
// (the player opens it from the working directory). The master starts in
// simulation, warms up into transmission and plays a tick at a time, past
// the end of the file and round again. Whatever the file holds, every sweep
// mail fits its data area and names a sweep inside its turn, and the range
// index stays inside the table. The target works in that folder: give
// -artifact_prefix to keep a failing input elsewhere.
#include "radar/t_radar_data_msg.h"
#include "radar/t_radar_server.h"
#include "radar/u_radar_server.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kMaxRecords = 3;
constexpr int kTicks = 2 * kMaxRecords + 2;
std::string s_folder;

void check(bool ok)
{
    if (!ok)
        abort();
}

BOOLEAN frame(const U8*, U32) { return TRUE; }
BOOLEAN yes(void) { return TRUE; }
BOOLEAN master(U32*) { return TRUE; }
void group(U32* p) { *p = 0x050001EF; }
BOOLEAN bind(MBOX, RESOURCE, SEMA, const GMSG_MAP_INFO*, U16, BOOLEAN) { return TRUE; }
BOOLEAN setting(const GMSG_ADDRESS*, RADAR_SETTING_CHANGE*) { return TRUE; }
BOOLEAN multicastBlock(U32, U8* p, U32)
{
    H_MEMORY_vFree(p);
    return TRUE;
}

const RADAR_SERVER_CALLS kServer = {master, yes, group, bind, setting, multicastBlock};

void pump()
{
    while (MSGHEADER* p = L_MBOX_Receive(RADAR_SERVER_UDP_MBOX))
        T_RADAR_SERVER_bHandleMail(p);
    while (MSGHEADER* p = L_MBOX_Receive(RADAR_DATA_MBOX)) {
        const auto* g = (const GENERIC_MESSAGE*)p;
        if (g->Cmd == CMD_ID_RADAR_DATA) {
            const auto* m = (const MSG_RADAR_DATA*)p;
            check(m->u32DataLen <= RADAR_DATA_BYTES);
            check(m->u32SweepsPerRevolution > 0 && m->u32SweepsPerRevolution <= 4096);
            check(m->u32SweepPosition < m->u32SweepsPerRevolution);
            check(m->u32RangeIdx < RADAR_RANGE_COUNT);
        }
        H_MEMORY_vDumpMail(p);
    }
}

void removeFolder()
{
    unlink((s_folder + "/" + RADAR_PLAYBACK_FILE).c_str());
    rmdir(s_folder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    char folder[] = "/tmp/vondrel-radar-playback-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0)
        abort();
    s_folder = folder;
    atexit(removeFolder);
    H_DATABASE_vInit();
    L_CLOCK_vResetTestClock();
    L_CLOCK_vHoldTestClock(TRUE);
    U_RADAR_SERVER_vInstallFrameTransport(frame);
    T_RADAR_SERVER_vInstallCalls(&kServer);
    T_RADAR_SERVER_vInitialize();
    H_DATABASE_bUpdateValueU32(FCID("CVEW"), 65, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(FCID("TRDD"), RADAR_DATA_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    pump();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxRecords * (4 + RADAR_DATA_MAIL_BYTES))
        return 0;
    FILE* f = fopen(RADAR_PLAYBACK_FILE, "wb");
    if (f == nullptr || (size != 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0)
        abort();

    // A fresh master each time: it opens the file as it starts in simulation.
    T_RADAR_SERVER_vResetState();
    T_RADAR_SERVER_vInstallCalls(&kServer);
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_SIMULATION, P_NORMAL);
    auto* m = (GENERIC_MESSAGE*)H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
    memset(m, 0, sizeof(*m));
    m->Cmd = CMD_ID_RUN_SYSTEM;
    T_RADAR_SERVER_bHandleMail(&m->msghdr);
    pump();
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_WARMUP);
    pump();
    for (int tick = 0; tick < kTicks; ++tick) {
        T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_PLAYBACK);
        pump();
    }
    U32 u32Idx = 0;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchU32(FCID("SRRI"), &u32Idx, &bValid, nullptr))
        check(u32Idx < RADAR_RANGE_COUNT);
    return 0;
}
