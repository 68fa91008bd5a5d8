// Fuzz target of what a remote dongle may send: the bytes are lines, each
// fed to the NMEA task's receive machine of the external port as the UART
// gives them. A line whose first byte is even is sent as a sentence
// ('$', the rest of the line, '*', its checksum), an odd one as it is, so
// that both whole sentences and noise arrive; a line "!n" fires the remote
// task's timer n. The mails the NMEA task makes go to the remote task's
// handler, and the remote task's mails to the dongle go back through the
// NMEA task's sending, whose checksum mails come back, until both are
// quiet. Whatever comes, the presence keys stay 0 or 1 and the task's
// state stays within its values (the sanitizers watch the rest).
#include "accessories/t_btremote.h"
#include "nmea/t_nmea_private.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_convert.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t LONGEST_INPUT = 4096;
constexpr MBOX LAST_MBOX = 127;

void check(bool ok)
{
    if (!ok)
        abort();
}

// Four timers that fire only when the input says so.
bool s_abArmed[4] = {};
int s_aiTimer[4] = {};
const BTREMOTE_TIMERS s_timers = {
    []() -> void* {
        for (int& t : s_aiTimer)
            if (t == 0) {
                t = 1;
                return &t;
            }
        return nullptr;
    },
    [](void* p, TICKS, TICKS, SEMA s) {
        static_cast<int*>(p)[0] = 2 + (int)(s - SEMA_TIMER_BT_ACK);
        s_abArmed[s - SEMA_TIMER_BT_ACK] = true;
    },
    [](void* p) {
        int* t = static_cast<int*>(p);
        if (*t >= 2)
            s_abArmed[*t - 2] = false;
        *t = 0;
    },
};

const NMEA_PORT_CALLS s_noPort = {[](U8, const char*, int) { return (BOOLEAN)TRUE; },
                                   [](U8, U32) { return (BOOLEAN)TRUE; },
                                   [](U8, BOOLEAN) { return (BOOLEAN)TRUE; },
                                   [](TICKS) {},
                                   [](QUEUE) { return 0; }};

// The two tasks' mails to each other handed over until neither has any;
// every other mail (menus, layers, keys) is dropped.
void exchange(void)
{
    for (int round = 0; round < 16; ++round) {
        bool bAny = false;
        while (MSGHEADER* h = L_MBOX_Receive(REMOTE_MBOX)) {
            T_BTREMOTE_vHandleMail(h);
            bAny = true;
        }
        while (MSGHEADER* h = L_MBOX_Receive(NMEA_MBOX)) {
            const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(h);
            if (g->Cmd == CMD_ID_BLUETOOTH_REMOTE_TX)
                T_NMEA_vHandleDongleTx(reinterpret_cast<const MSG_BLUETOOTH_REMOTE_TX*>(h));
            H_MEMORY_vDumpMail(h);
            bAny = true;
        }
        if (!bAny)
            break;
    }
    for (MBOX m = 0; m <= LAST_MBOX; ++m)
        if (m != REMOTE_MBOX && m != NMEA_MBOX)
            while (MSGHEADER* h = L_MBOX_Receive(m))
                H_MEMORY_vDumpMail(h);
}

void feed(NMEA_PORT_INFO* p, const std::string& bytes)
{
    for (unsigned char c : bytes)
        T_NMEA_vReceiveEntry(p, c);
}

void checkState(void)
{
    for (const char* k : {"IBTR", "IBTD"}) {
        U32 u32 = 0;
        if (H_DATABASE_bFetchU32(FCID(*reinterpret_cast<const char(*)[5]>(k)), &u32, nullptr, nullptr))
            check(u32 <= 1);
    }
    BTREMOTE_STATE s;
    memset(static_cast<void*>(&s), 0, sizeof s);
    T_BTREMOTE_vGetState(&s);
    check(s.eKey >= REMOTE_KEY_NONE && s.eKey < REMOTE_KEY_COUNT);
    check(s.eLastKey >= REMOTE_KEY_NONE && s.eLastKey < REMOTE_KEY_COUNT);
    check(s.u32DataBarPage == 1 || s.u32DataBarPage == 2);
    check(s.eDongleOpMode >= DONGLE_OP_MODE_NOT_PRESENT && s.eDongleOpMode <= 255);
    check(s.u32BatteryStatus <= 255);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    setenv("VONDREL_ROOT", vt::fuzzFolder("btremote_fuzz"), 1);
    U_CONVERT_vInitialiseConversionUtility();
    H_DATABASE_vInit();
    T_NMEA_vInstallPortCalls(&s_noPort);
    T_NMEA_vSetSystemState(STATE_NORMAL_RUN);
    // The mailboxes the remote task sends keys to, and a 2D sonar view.
    H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), 7, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), BTREMOTE_MENU_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                    DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("TKBD"), 4, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 49, P_NORMAL);
    T_BTREMOTE_vInstallTimers(&s_timers);
    T_BTREMOTE_vInit();
    exchange();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > LONGEST_INPUT)
        return 0;
    T_NMEA_vResetParser();
    NMEA_PORT_INFO* p = T_NMEA_pInitPortInfo(ID_EXTERNAL_GPS);
    if (p == nullptr || p->pRxParseInfo == nullptr)
        abort();
    size_t at = 0;
    while (at < size) {
        const uint8_t* end = static_cast<const uint8_t*>(memchr(data + at, '\n', size - at));
        const size_t n = end != nullptr ? (size_t)(end - (data + at)) : size - at;
        const std::string line(reinterpret_cast<const char*>(data + at), n);
        at += n + 1;
        if (line.size() == 2 && line[0] == '!') {
            const SEMA s = (SEMA)(SEMA_TIMER_BT_ACK + (line[1] & 3));
            if (s_abArmed[s - SEMA_TIMER_BT_ACK]) {
                s_abArmed[s - SEMA_TIMER_BT_ACK] = s == SEMA_TIMER_BT_HB; // the heartbeat repeats
                T_BTREMOTE_vTimerFired(s);
            }
        } else if (!line.empty() && (line[0] & 1) == 0) {
            const std::string body = line.substr(1);
            U8 u8Sum = 0;
            for (char c : body)
                u8Sum ^= (U8)c;
            char acTail[8];
            snprintf(acTail, sizeof acTail, "*%02X\r\n", (unsigned)u8Sum);
            feed(p, "$" + body + acTail);
        } else {
            feed(p, line + "\n");
        }
        exchange();
        checkState();
    }
    return 0;
}
