// The NMEA task's 500 ms tick: the state machine of each port record
// (baud-rate scan of silent ports, identification, initialisation, the
// SiRF binary round for SBAS, warm starts of silent receivers), the end of
// the 20 s acquisition period with its UART locks, and the once-a-second
// NMEA 0183 output after it.
#include "nmea/t_nmea_private.h"

#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_info_task.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The counter starts at 1, so 39 ticks bring it to 40 and the 40th tick, at 20 s, does the one
// check for a receiver on UART 3.
constexpr U8 START_TICKS = 40;
constexpr S8 ACQUISITION_TICKS = 40;
constexpr int ACQUISITION_MODE_TICKS = 40;
constexpr int OUTPUT_DIVIDER = 2;
constexpr int SILENCE_TICKS = 10;     // more than 5 s without data
constexpr int RETRY_TICKS = 10;       // a command unanswered for 5.5 s
constexpr int INTERNAL_SCAN_TICKS = 6; // the internal port scans for 3.5 s
constexpr int MAX_WARM_STARTS = 2;
const int s_BaudRates[3] = {38400, 9600, 4800};
const char AIS_POLL[] = "$PSMT,0,0,0,2,appver,0*28";

// ---- State (the NMEA task's alone) ----

U8 s_u8StartCounter = 1;
// Counts 40 down to 0, stays at 0 for a single counted tick, then rests at -1, which opens the
// NMEA output. The scan code tells these three phases apart by sign.
S8 s_s8AcquisitionCountdown = ACQUISITION_TICKS;
BOOLEAN s_bPortScanOver = FALSE;
int s_nOutputDivider = OUTPUT_DIVIDER;
int s_nAcquisitionModeCountdown = ACQUISITION_MODE_TICKS;

// States in which ports keep their baud rate, no AIS poll goes out, and both the acquisition
// countdown and the output stand still.
bool bNoScanState(void)
{
    const U32 st = T_NMEA_u32SystemState();
    return st == STATE_POINT_OF_SALE || st == STATE_PC_CONNECT || st == STATE_INLINE_TEST;
}

// Callers dereference pSerialInfo on the strength of this check, so it tests the pointer as well
// as the type.
bool bSerial(const NMEA_PORT_INFO* p) { return p->ePortType == NMEA_PORT_TYPE_SERIAL && p->pSerialInfo != nullptr; }

const char* const STATE_NAMES[] = {"OFFLINE", "SCAN", "DETECT", "IDENT", "INIT", "RESET",
                                   "BAUDRATE", "NAVMAN_SBAS_1", "NAVMAN_SBAS_2", "NAVMAN_SBAS_3", "ONLINE"};
const char* const TYPE_NAMES[] = {"GPS_TYPE_DISCONNECTED", "GPS_TYPE_LEGACY", "GPS_TYPE_UBLOX",
                                  "GPS_TYPE_NAVMAN", "GPS_TYPE_TESEOII", "GPS_TYPE_COMPASS"};

const char* pcName(const char* const* apc, size_t n, int i) { return i >= 0 && (size_t)i < n ? apc[i] : "?"; }

// The state's timeout restarts only on a real change. Code that retries within the same state must
// therefore zero nStateTimeout itself, as the retry branches do.
void vSetState(NMEA_PORT_INFO* p, NMEA_STATE e)
{
    if (p->eState != e) {
        // The silent ports' rounds through SCAN are left out of the log.
        if (!(e == NMEA_STATE_SCAN || (p->eState == NMEA_STATE_SCAN && e == NMEA_STATE_OFFLINE)))
            log_me("source %d: %s -> %s (%s)", (int)p->eSourceID, pcName(STATE_NAMES, 11, p->eState),
                   pcName(STATE_NAMES, 11, e), pcName(TYPE_NAMES, 6, p->eGPSType));
        p->eState = e;
        p->nStateTimeout = 0;
    }
}

void vPurge(const NMEA_SERIAL_INFO* s)
{
    T_NMEA_vPurgeReceive(s);
    if (s->TxDataQueue != 0)
        L_QUEUE_Purge(s->TxDataQueue);
}

// The port's rate, in the record and at the UART.
void vSetRate(NMEA_SERIAL_INFO* s, int nBaud)
{
    s->nBaudRate = nBaud;
    s->nNewBaudRate = nBaud;
    T_NMEA_bSetUartRate(s->u8Port, (U32)nBaud);
    vPurge(s);
}

// Not in the service states: the port may belong to the PC-connect or test
// service then, and the poll would land in its line.
void vAisPoll(const NMEA_PORT_INFO* p)
{
    if (!p->bSentenceReceived && !bNoScanState())
        T_NMEA_bTransmit(p->pSerialInfo->u8Port, AIS_POLL, (int)strlen(AIS_POLL));
}

// The automatic-mode wait starts over with the port, so a receiver brought up again gets its full
// 40 ticks before the mode is sent.
void vReinitialise(NMEA_PORT_INFO* p)
{
    s_nAcquisitionModeCountdown = ACQUISITION_MODE_TICKS;
    T_NMEA_vSetStartupAutoModeFix(FALSE);
    T_NMEA_pInitPortInfo(p->eSourceID);
}

void vWarmStart(NMEA_PORT_INFO* p)
{
    // The count grows for serial ports only. With a limit of 2, the first two calls restart the
    // receiver and the third re-initialises the port, unless a state handler has zeroed
    // nWarmStarts in between.
    if (bSerial(p) && ++p->nWarmStarts > MAX_WARM_STARTS) {
        log_me("source %d silent after %d warm starts: port re-initialised", (int)p->eSourceID, MAX_WARM_STARTS);
        vReinitialise(p);
        return;
    }
    log_me("warm start %d of source %d", p->nWarmStarts, (int)p->eSourceID);
    T_NMEA_vInitializeGPS(NMEA_RESET_HOT, p);
}

void vLock(const NMEA_PORT_INFO* p) { T_NMEA_vLockUart(p->pSerialInfo->u8Port); }

bool bScannedExternally(GPS_SOURCE_ID e) { return e == ID_EXTERNAL_GPS || e == ID_EXTERNAL_AIS || e == ID_EXTERNAL_AIS2; }

// Sends the automatic mode once, after 40 ticks (20 s) in which IPFI is nonzero, SNAM reads
// AUTO_MODE and no startup fix is noted. A failed IPFI read leaves the countdown as it was, while
// a zero IPFI starts it over.
void vAcquisitionMode(NMEA_PORT_INFO* p)
{
    U32 u32Pfi = 0;
    if (!H_DATABASE_bFetchU32(FCID("IPFI"), &u32Pfi, nullptr, nullptr))
        return;
    if (u32Pfi == 0) {
        s_nAcquisitionModeCountdown = ACQUISITION_MODE_TICKS;
        return;
    }
    U32 u32Mode = 0;
    H_DATABASE_bFetchU32(FCID("SNAM"), &u32Mode, nullptr, nullptr);
    // The order matters: the countdown moves only when the first two tests hold. Once past 0 it
    // runs on below and does not match again until it is re-armed.
    if (u32Mode == AUTO_MODE && !T_NMEA_bStartupAutoModeFix() && --s_nAcquisitionModeCountdown == 0)
        T_NMEA_vTransmitAcquisitionMode(AUTO_MODE, FALSE, p->pSerialInfo->u8Port);
}

// A port that is not serial has no rate to find and goes online with its first sentence. A serial
// one is identified first, unless it carries AIS or a compass, and a silent one starts scanning.
void vOffline(NMEA_PORT_INFO* p)
{
    if (!bSerial(p)) {
        if (p->bSentenceReceived)
            vSetState(p, NMEA_STATE_ONLINE);
        return;
    }
    NMEA_SERIAL_INFO* s = p->pSerialInfo;
    if (p->bSentenceReceived) {
        p->nWarmStarts = 0;
        if (p->bChannelIsAIS || p->eGPSType == GPS_TYPE_COMPASS) {
            vSetState(p, NMEA_STATE_ONLINE);
        } else {
            T_NMEA_vIdentifyGPS(p);
            vSetState(p, NMEA_STATE_IDENT);
        }
        return;
    }
    switch (p->eSourceID) {
    case ID_EXTERNAL_GPS:
        p->nWarmStarts = 0;
        // Binary data shows the receiver is already in SiRF mode, so the round starts without a
        // switch command. The flag stays set, and the next tick sends the SBAS message at once.
        if (p->bBinaryMsgReceived) {
            p->eGPSType = GPS_TYPE_NAVMAN;
            vLock(p);
            vSetState(p, NMEA_STATE_NAVMAN_SBAS_1);
        } else {
            // Holds each rate for 3 to 12 calls, 1.5 to 6 s at one call a tick.
            T_NMEA_vHandleScanBaudRate(s, 3, 13);
            vAisPoll(p);
            vSetState(p, NMEA_STATE_SCAN);
        }
        break;
    case ID_EXTERNAL_AIS:
    case ID_EXTERNAL_AIS2:
        p->nWarmStarts = 0;
        T_NMEA_vHandleScanBaudRate(s, 3, 13);
        if (s_s8AcquisitionCountdown >= 0)
            vAisPoll(p);
        vSetState(p, NMEA_STATE_SCAN);
        break;
    case ID_INTERNAL_GPS:
        p->nWarmStarts = 0;
        // A range of 1 to 1 moves on to the next rate at every tick, so all three rates are tried
        // well within the internal port's short scan.
        T_NMEA_vHandleScanBaudRate(s, 1, 1);
        vSetState(p, NMEA_STATE_SCAN);
        break;
    default:
        break;
    }
}

void vScan(NMEA_PORT_INFO* p)
{
    NMEA_SERIAL_INFO* s = p->pSerialInfo;
    if (s == nullptr)
        return;
    if (p->bSentenceReceived) {
        p->nWarmStarts = 0;
        if (p->bChannelIsAIS) {
            vSetState(p, NMEA_STATE_ONLINE);
        } else if (p->eGPSType == GPS_TYPE_COMPASS) {
            L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
            vSetState(p, NMEA_STATE_ONLINE);
        } else {
            T_NMEA_vIdentifyGPS(p);
            vSetState(p, NMEA_STATE_IDENT);
        }
        // The lock makes later scan calls return early, which keeps the port at the rate that just
        // produced a sentence.
        vLock(p);
        return;
    }
    // The internal port does not scan without end: at the seventh tick in this state it is
    // re-initialised. The external ones stay in the scan.
    if (!bScannedExternally(p->eSourceID)) {
        if (p->nStateTimeout <= INTERNAL_SCAN_TICKS)
            T_NMEA_vHandleScanBaudRate(s, 1, 1);
        else
            vReinitialise(p);
        return;
    }
    if (s_s8AcquisitionCountdown > 0) {
        p->nWarmStarts = 0;
        T_NMEA_vHandleScanBaudRate(s, 3, 13);
        // After the acquisition period, a silent port other than 1 is parked at 4800 for the NMEA
        // output. The lock comes after the rate is set. From then on the port alternates between
        // OFFLINE and SCAN each tick, still noticing a first sentence, while the locked UART keeps
        // the scan from changing its rate.
        vAisPoll(p);
    } else if (T_NMEA_bNmeaOutput() && s->u8Port != 1) {
        if (s->nBaudRate != 4800) {
            vSetRate(s, 4800);
            p->nWarmStarts = 0;
        }
        vLock(p);
        vSetState(p, NMEA_STATE_OFFLINE);
    } else {
        p->nWarmStarts = 0;
        T_NMEA_vHandleScanBaudRate(s, 3, 13);
        if (s_s8AcquisitionCountdown == 0)
            vAisPoll(p);
    }
}

// Waits for a type more specific than legacy, repeating the query every 11 ticks with no limit on
// the tries.
void vIdent(NMEA_PORT_INFO* p)
{
    if (p->eGPSType == GPS_TYPE_DISCONNECTED || p->eGPSType == GPS_TYPE_LEGACY) {
        if (p->nStateTimeout > RETRY_TICKS) {
            T_NMEA_vIdentifyGPS(p);
            p->nStateTimeout = 0;
        }
        return;
    }
    p->nWarmStarts = 0;
    if (bSerial(p))
        T_NMEA_vInitializeGPS(NMEA_RESET_HOT, p);
    vSetState(p, NMEA_STATE_ONLINE);
}

// A sentence received after the command is the proof that the new rate works. Only then does
// nBaudRate take the new value, which also stops vOnline from starting the change again.
void vBaudRate(NMEA_PORT_INFO* p)
{
    NMEA_SERIAL_INFO* s = p->pSerialInfo;
    if (s == nullptr)
        return;
    if (p->bSentenceReceived) {
        BOOLEAN bItp = FALSE;
        // If the read fails, bItp stays FALSE and input is accepted again.
        H_DATABASE_bFetchBoolean(FCID("SITP"), &bItp, nullptr, nullptr);
        if (!bItp)
            T_NMEA_vSetIgnoreInput(FALSE);
        s->nBaudRate = s->nNewBaudRate;
        vSetState(p, NMEA_STATE_ONLINE);
    } else if (p->nStateTimeout > RETRY_TICKS) {
        T_NMEA_vChangeBaudRate(s->nNewBaudRate, p);
        p->bSentenceReceived = FALSE;
        p->nStateTimeout = 0;
    }
}

// The round is: get binary data, send the SBAS message, one tick later switch back to NMEA, then
// wait for a sentence. Each step runs on its own tick.
void vSbas(NMEA_PORT_INFO* p)
{
    switch (p->eState) {
    case NMEA_STATE_NAVMAN_SBAS_1:
        if (p->bBinaryMsgReceived) {
            p->nWarmStarts = 0;
            T_NMEA_vSendSirfMessage(p, g_au8SirfEnableSbas, (int)sizeof g_au8SirfEnableSbas);
            vSetState(p, NMEA_STATE_NAVMAN_SBAS_2);
        } else if (p->nStateTimeout > RETRY_TICKS) {
            T_NMEA_vNavmanSwitchToBinary(p);
            p->bBinaryMsgReceived = FALSE;
            p->nStateTimeout = 0;
        } else if (p->eGPSType == GPS_TYPE_COMPASS && p->nDataTimeout > SILENCE_TICKS) {
            vWarmStart(p);
        }
        break;
    case NMEA_STATE_NAVMAN_SBAS_2:
        T_NMEA_vSendSirfMessage(p, g_au8SirfSwitchToNmea, (int)sizeof g_au8SirfSwitchToNmea);
        // Cleared after the switch command, so that only a sentence arriving later ends the round.
        p->bSentenceReceived = FALSE;
        vSetState(p, NMEA_STATE_NAVMAN_SBAS_3);
        break;
    default:
        if (p->bSentenceReceived) {
            p->nWarmStarts = 0;
            T_NMEA_vSetupNavmanSentences(p);
            // Without this mark vOnline would send the receiver through the whole round again on
            // the next tick.
            p->bConfiguredNavmanSBAS = TRUE;
            vSetState(p, NMEA_STATE_ONLINE);
            if (T_NMEA_bNmeaOutput())
                H_DATABASE_bUpdateEverythingBoolean(FCID("SNOE"), TRUE, P_NORMAL, D_UNKNOWN, nullptr,
                                                    DB_TIMEOUT_NEVER);
        } else if (p->nStateTimeout > RETRY_TICKS && bSerial(p)) {
            // SBAS_1 left the count at 0, so two resends follow, 11 ticks apart, and the third
            // timeout re-initialises the port, 33 ticks (16.5 s) after entering this state.
            if (++p->nWarmStarts > MAX_WARM_STARTS) {
                vReinitialise(p);
            } else {
                T_NMEA_vSendSirfMessage(p, g_au8SirfSwitchToNmea, (int)sizeof g_au8SirfSwitchToNmea);
                p->bSentenceReceived = FALSE;
                p->nStateTimeout = 0;
            }
        }
        break;
    }
}

// At most one action a tick, in order of priority: a pending rate change, the outstanding SBAS
// round, a silent receiver, then the internal port's acquisition mode.
void vOnline(NMEA_PORT_INFO* p, PORT_INDEX eIndex)
{
    if (!bSerial(p))
        return;
    NMEA_SERIAL_INFO* s = p->pSerialInfo;
    if (s->nNewBaudRate != s->nBaudRate) {
        T_NMEA_vChangeBaudRate(s->nNewBaudRate, p);
        p->bSentenceReceived = FALSE;
        vSetState(p, NMEA_STATE_BAUDRATE);
    } else if (p->eGPSType == GPS_TYPE_NAVMAN && !p->bConfiguredNavmanSBAS) {
        T_NMEA_vNavmanSwitchToBinary(p);
        p->bBinaryMsgReceived = FALSE;
        vSetState(p, NMEA_STATE_NAVMAN_SBAS_1);
    } else if (p->nDataTimeout > SILENCE_TICKS) {
        vWarmStart(p);
    } else if (eIndex == PORT_INDEX_INTERNAL_GPS) {
        vAcquisitionMode(p);
    }
}

// Runs one handler per tick. A state set by that handler is acted on at the next tick, not in the
// same one.
void vStep(NMEA_PORT_INFO* p, PORT_INDEX eIndex)
{
    switch (p->eState) {
    case NMEA_STATE_OFFLINE:
        vOffline(p);
        break;
    case NMEA_STATE_SCAN:
        vScan(p);
        break;
    case NMEA_STATE_IDENT:
        vIdent(p);
        break;
    case NMEA_STATE_BAUDRATE:
        vBaudRate(p);
        break;
    case NMEA_STATE_NAVMAN_SBAS_1:
    case NMEA_STATE_NAVMAN_SBAS_2:
    case NMEA_STATE_NAVMAN_SBAS_3:
        vSbas(p);
        break;
    case NMEA_STATE_ONLINE:
        vOnline(p, eIndex);
        break;
    default: // DETECT, INIT, RESET: held until re-initialised
        break;
    }
}

} // namespace

// Moves to the next rate when the current hold has run out. Service states and a locked UART leave
// the rate, index and hold counter untouched.
void T_NMEA_vHandleScanBaudRate(NMEA_SERIAL_INFO* s, int nMinShift, int nMaxShift)
{
    if (s == nullptr || bNoScanState() || T_NMEA_bUartLocked(s->u8Port))
        return;
    if (s->u8BaudShiftCounter != 0) {
        --s->u8BaudShiftCounter;
        return;
    }
    const int nWanted = s_BaudRates[s->u8BaudRateIndex % 3];
    // The index advances even when the wanted rate is already set. That rate then gets its hold
    // without a purge, so data already coming in is kept.
    s->u8BaudRateIndex = (U8)((s->u8BaudRateIndex + 1) % 3);
    // An empty range holds for its lower end.
    const int nHold = nMaxShift > nMinShift ? nMinShift + (int)(random() % (nMaxShift - nMinShift)) : nMinShift;
    if (nWanted != s->nBaudRate)
        vSetRate(s, nWanted);
    // This call counts as the first of the hold: a hold of 3 stores 2, the next two calls only
    // count down, and the third changes the rate.
    s->u8BaudShiftCounter = (U8)(nHold > 0 ? nHold - 1 : 0);
}

void T_NMEA_vHandleTimer(SEMA* pWaitList)
{
    if (s_u8StartCounter < START_TICKS) {
        ++s_u8StartCounter;
    } else if (s_u8StartCounter == START_TICKS) {
        // Moving past START_TICKS makes the check a one-time one. Neither a restarted acquisition
        // nor a service state repeats or delays it.
        s_u8StartCounter = START_TICKS + 1;
        const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfoBySource(ID_EXTERNAL_GPS);
        if (p != nullptr && !p->bSentenceReceived && !p->bBinaryMsgReceived && !p->bAccessoryHeard) {
            log_me("no receiver on UART 3: released");
            T_NMEA_vReleaseUart(3);
            // The released UART's receive semaphore must leave the caller's wait list too. Without
            // a list only the release is done.
            if (pWaitList != nullptr)
                T_NMEA_vWaitListRemove(pWaitList, SEMA_QUEUE_RX3);
        }
    }
    for (int i = 0; i < PORT_INDEX_MAX; ++i)
        if (NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo((PORT_INDEX)i)) {
            // Counted before the step, so a state entered on one tick sees 1 on the next, and a
            // test for more than 10 holds at the 11th.
            ++p->nStateTimeout;
            // A plain increment could overwrite a zero stored by another thread between its read
            // and its write.
            std::atomic_ref<int>(p->nDataTimeout).fetch_add(1, std::memory_order_relaxed);
            vStep(p, (PORT_INDEX)i);
        }
    // The ports above are still stepped in the service states. Only the countdown and the output
    // pause, and they resume where they stopped.
    if (bNoScanState())
        return;
    if (s_s8AcquisitionCountdown >= 0) {
        // True on one tick only: the next one takes the countdown to -1, and the output branch
        // runs from the tick after that.
        if (--s_s8AcquisitionCountdown == 0) {
            log_me("acquisition period over: UARTs locked");
            if (T_NMEA_bNmeaOutput())
                H_DATABASE_bUpdateEverythingBoolean(FCID("SNOE"), TRUE, P_NORMAL, D_UNKNOWN, nullptr,
                                                    DB_TIMEOUT_NEVER);
            for (U8 u8 = 0; u8 < 4; ++u8)
                T_NMEA_vLockUart(u8);
            s_bPortScanOver = TRUE;
        }
    } else if (--s_nOutputDivider <= 0) {
        // With a divider of 2 this runs on every second tick, first on the second tick after the
        // countdown has reached -1.
        T_NMEA_vHandleTransmit();
        s_nOutputDivider = OUTPUT_DIVIDER;
    }
}

// Re-arms the countdown alone, which also holds back the output until it has run out again. UART
// locks and the port records are not changed here.
void T_NMEA_vStartAcquisition(void) { s_s8AcquisitionCountdown = ACQUISITION_TICKS; }

S8 T_NMEA_s8AcquisitionCountdown(void) { return s_s8AcquisitionCountdown; }

// Restores this module's own counters only; port records and UART locks keep their state.
void T_NMEA_vResetTimer(void)
{
    s_u8StartCounter = 1;
    s_s8AcquisitionCountdown = ACQUISITION_TICKS;
    s_bPortScanOver = FALSE;
    s_nOutputDivider = OUTPUT_DIVIDER;
    s_nAcquisitionModeCountdown = ACQUISITION_MODE_TICKS;
}
