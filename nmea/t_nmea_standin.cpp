// STAND-IN for the parts of the NMEA task that later work builds: the
// receiver announcement and set-up, the port state machine's tick, the
// network relay, the remote-dongle sentences and the NMEA 2000 mail.
// Each keeps the name and the arguments of the call it stands in for and
// does only what the running unit needs of it now; replace them with the
// real calls, the callers stay as they are.
#include "nmea/t_nmea_private.h"

#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "platform/u_uart.h"
#include "store/h_database.h"

namespace {

constexpr U8 START_TICKS = 40;

BOOLEAN s_bAnnounced = FALSE; // the NMEA task's alone
U8 s_u8StartCounter = 1;

} // namespace

// The announcement: the first one rebuilds the override menu and tells the
// navigation that a receiver is there; each one writes the fix indicator
// and the current source with the port's priority, restarts the port's
// silence count and makes an unknown receiver a plain NMEA one.
void T_NMEA_vGPSDetected(NMEA_PORT_INFO* p)
{
    if (p == nullptr)
        return;
    if (!s_bAnnounced) {
        s_bAnnounced = TRUE;
        log_me("receiver of source %d announced", (int)p->eSourceID);
        T_NMEA_vRegenerateGPSSourcePriorityMenu();
        L_SEMA_Signal(SEMA_GPS_DETECTED);
    }
    U32 u32Pfi = 0;
    H_DATABASE_bFetchU32(FCID("IPFI"), &u32Pfi, nullptr, nullptr);
    H_DATABASE_bUpdateEverythingU32(FCID("IPFI"), u32Pfi, p->GPSWritePriority, D_UNKNOWN, nullptr, NMEA_TIMEOUT_S);
    H_DATABASE_bUpdateEverythingU32(FCID("CGPS"), (U32)p->eSourceID, p->GPSWritePriority, D_UNKNOWN, nullptr,
                                    NMEA_TIMEOUT_S);
    p->nDataTimeout = 0;
    p->nWarmStarts = 0;
    if (p->eGPSType == GPS_TYPE_DISCONNECTED)
        p->eGPSType = GPS_TYPE_LEGACY;
}

// The tick: the silence counts run, and at the 40th tick a UART 3 that has
// heard nothing is handed back to the serial-port task at 4800 baud (so
// that its other users' triggers work again) and leaves the wait list.
void T_NMEA_vHandleTimer(SEMA* pWaitList)
{
    if (s_u8StartCounter < START_TICKS) {
        ++s_u8StartCounter;
    } else if (s_u8StartCounter == START_TICKS) {
        s_u8StartCounter = START_TICKS + 1;
        const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfoBySource(ID_EXTERNAL_GPS);
        if (p != nullptr && !p->bSentenceReceived && !p->bBinaryMsgReceived) {
            log_me("no receiver on UART 3: released");
            U_UART_bReleaseChannel(3, TRUE);
            T_NMEA_vWaitListRemove(pWaitList, SEMA_QUEUE_RX3);
        }
    }
    for (int i = 0; i < PORT_INDEX_MAX; ++i)
        if (NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo((PORT_INDEX)i)) {
            ++p->nStateTimeout;
            ++p->nDataTimeout;
        }
}

BOOLEAN T_NMEA_bSendToNetworkDestinations(GPS_SOURCE_ID, const char*) { return FALSE; }

void T_NMEA_vHandleDongleSentence(U32, char*, NMEA_PORT_INFO*) {}

void T_NMEA_vInitReceiver(NMEA_PORT_INFO* p, NMEA_RESET eReset)
{
    if (p != nullptr)
        log_me("stand-in: receiver of source %d not initialised (%d)", (int)p->eSourceID, (int)eReset);
}

// The rate change without the receiver's commands: the UART follows.
void T_NMEA_vChangeBaudRate(NMEA_PORT_INFO* p, int nBaudRate)
{
    if (p == nullptr || p->pSerialInfo == nullptr)
        return;
    U_UART_bChangeBaudRate(p->pSerialInfo->u8Port, (U32)nBaudRate);
    p->pSerialInfo->nBaudRate = nBaudRate;
}

void T_NMEA_vSelectSentences(NMEA_PORT_INFO*, S32) {}
