// What the NMEA task sends to its receivers: the identification queries,
// the initialisation by receiver kind and reset kind, the sentence set and
// rates for the current screen, the u-blox acquisition mode, the baud-rate
// change, the switch of a SiRF receiver to binary, the heading sensor's
// calibration, the announcement of a receiver once it is heard, and the
// client calls other tasks use to ask the task for these.
#include "nmea/t_nmea.h"
#include "nmea/t_nmea_private.h"

#include "nmea/ais/t_nmea_ais.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "platform/u_uart.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_info_bar.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

#include <atomic>
#include <cstdio>
#include <cstring>

// Writes commands to the GPS receivers and the heading sensor and records that a receiver has been
// heard. Sentences with an XX checksum go through T_NMEA_vSendSentence, binary messages through
// vSendUbx or vSendBytes, and all of them end in T_NMEA_bTransmit, which drops data while a
// service owns UART 3. Setup calls are runs of sends separated by T_NMEA_vSleep, which also
// empties the receive queues, so they belong on the NMEA task's thread. The sentence set follows
// from the view, is kept in the port's eSentenceRate and is then sent by receiver kind. Client
// calls for other tasks post mail to NMEA_MBOX, apart from the e-fuse text copy.
#define NMEA_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

constexpr MENU_PRIORITY MENU_COMPASS_CALIBRATION = (MENU_PRIORITY)131;
// A transmit queue nobody drains must not hold the task for ever.
constexpr int DRAIN_POLLS = 50;
// vBaudRound repeats its sentence at each of these rates; a receiver set to a rate outside this
// list would not understand any of the copies.
constexpr int SCAN_RATES[] = {4800, 9600, 38400};

// ---- Stored messages (sums as sent) ----

const U8 UBX_CFG_RST_COLD[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x0E, 0x61};
// These arrays go out byte for byte and no code recomputes their sums, so a changed payload byte
// needs new closing sum bytes here too.
const U8 UBX_CFG_RATE_200MS[] = {0xB5, 0x62, 0x06, 0x08, 0x06, 0x00, 0xC8, 0x00, 0x01, 0x00, 0x00, 0x00, 0xDD, 0x68};
const U8 UBX_CFG_RATE_100MS[] = {0xB5, 0x62, 0x06, 0x08, 0x06, 0x00, 0x64, 0x00, 0x01, 0x00, 0x00, 0x00, 0x79, 0x10};
const U8 UBX_CFG_SBAS[] = {0xB5, 0x62, 0x06, 0x16, 0x08, 0x00, 0x03, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2B, 0xBD};
const U8 UBX_CFG_INF[] = {0xB5, 0x62, 0x06, 0x02, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x15, 0xC6};
const U8 UBX_OTP_POLL[] = {0xB5, 0x62, 0x06, 0x41, 0x00, 0x00, 0x47, 0xDB};
const U8 UBX_LLC_POLL[] = {0xB5, 0x62, 0x0A, 0x0D, 0x00, 0x00, 0x17, 0x4F};
const U8 UBX_MSG_POSLLH_OFF[] = {0xB5, 0x62, 0x06, 0x01, 0x06, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x10, 0x85};
const U8 UBX_MSG_VELNED_1[] = {0xB5, 0x62, 0x06, 0x01, 0x06, 0x00, 0x01, 0x12, 0x00, 0x01, 0x00, 0x00, 0x21, 0xD8};
const U8 UBX_MSG_VELNED_5[] = {0xB5, 0x62, 0x06, 0x01, 0x06, 0x00, 0x01, 0x12, 0x00, 0x05, 0x00, 0x00, 0x25, 0xE4};
const U8 UBX_MSG_VELNED_OFF[] = {0xB5, 0x62, 0x06, 0x01, 0x06, 0x00, 0x01, 0x12, 0x00, 0x00, 0x00, 0x00, 0x20, 0xD5};
const U8 UBX_RXM_NORM[] = {0xB5, 0x62, 0x06, 0x11, 0x02, 0x00, 0x00, 0x00, 0x19, 0x81};
const U8 UBX_RXM_FAST[] = {0xB5, 0x62, 0x06, 0x11, 0x02, 0x00, 0x00, 0x01, 0x1A, 0x82};
const U8 UBX_RXM_HIGH[] = {0xB5, 0x62, 0x06, 0x11, 0x02, 0x00, 0x00, 0x02, 0x1B, 0x83};

// The index is shared with the columns of the UBX_RATES tables below: T_NMEA_vSetupUBloxSentences
// pairs entry i here with entry i of the chosen row, so a reordering must be made in all of them.
const char* const UBX_SENTENCE_IDS[6] = {"RMC", "GGA", "GSV", "GSA", "VTG", "GLL"};
// RMC, GGA, GSV, GSA, VTG, GLL by rate set, for the normal and the faster
// navigation rate.
const int UBX_RATES_DIAG[2][6] = {{5, 5, 10, 10, 0, 0}, {5, 10, 5, 20, 0, 0}};
// Row 0 is used when T_NMEA_u32UbloxFreq() is 0, row 1 otherwise. In row 1 GGA goes from 5 to 10
// and GSA from 10 to 20, while RMC stays at 5.
const int UBX_RATES_TEST[2][6] = {{5, 5, 5, 10, 0, 0}, {5, 10, 5, 20, 0, 0}};
const int UBX_RATES_CHART[2][6] = {{1, 5, 0, 0, 0, 0}, {1, 10, 0, 0, 0, 0}};

// SiRF message numbers and their rates by set.
const int SIRF_MESSAGES[7] = {4, 0, 3, 2, 5, 1, 7};
// Columns follow SIRF_MESSAGES, so the first 5 here belongs to message 4 and the last one to
// message 7.
const int SIRF_RATES_DIAG_FIX[7] = {5, 5, 10, 10, 0, 0, 5};
// Used for the diagnostic set while bHasFix() is false: 1 and 2 stand where the table above has 5
// and 10.
const int SIRF_RATES_DIAG_NO_FIX[7] = {1, 1, 2, 2, 0, 0, 1};
const int SIRF_RATES_TEST[7] = {5, 5, 5, 10, 0, 0, 5};
const int SIRF_RATES_CHART[7] = {1, 5, 0, 0, 0, 0, 0};

// ---- State (the NMEA task's alone) ----

const NMEA_PORT_CALLS* s_pPortCalls = nullptr;
// While TRUE, the automatic branch of T_NMEA_vTransmitAcquisitionMode sends nothing. It is set by
// a cold u-blox reset or by the switch to UBX_RXM_HIGH, and cleared by a fixed mode at start-up,
// by T_NMEA_vResetSetup or through the setter.
BOOLEAN s_bStartupAutoModeFix = FALSE;
// Guards the part of T_NMEA_vGPSDetected that registers views and menus, so that it runs once
// until T_NMEA_vResetSetup.
BOOLEAN s_bDetected = FALSE;
BOOLEAN s_bExtGPSConnected = FALSE;

// The menu calls get the address of this object both to register and to unregister the entry, so
// it has to be the same static object each time.
TEXT_TABLE s_textCalibrationStart = NMEA_TEXT("Compass Calibration Start");
TEXT_TABLE s_textCalibrationStop = NMEA_TEXT("Compass Calibration Stop");

// Adds no framing and no sum: the array must already be a complete message.
void vSendBytes(U8 u8Port, const U8* pu8, size_t n)
{
    T_NMEA_bTransmit(u8Port, reinterpret_cast<const char*>(pu8), (int)n);
}

// The length comes from the array type, so only true arrays can be passed, not pointers. The wait
// afterwards gives the receiver time before the next command and keeps the receive queues emptied.
template <size_t N>
void vSendUbx(U8 u8Port, const U8 (&au8)[N], TICKS wait)
{
    vSendBytes(u8Port, au8, N);
    T_NMEA_vSleep(wait);
}

// The guard to pass before p->pSerialInfo is used. It accepts a null port, so callers need no
// check of their own.
BOOLEAN bSerial(const NMEA_PORT_INFO* p)
{
    return p != nullptr && p->ePortType == NMEA_PORT_TYPE_SERIAL && p->pSerialInfo != nullptr;
}

// "IGSM" valid and above 1, "IPFI" valid and not 0.
bool bHasFix(void)
{
    U32 u32Gsm = 0;
    U32 u32Pfi = 0;
    return T_NMEA_bFetchValidU32(FCID("IGSM"), &u32Gsm) && u32Gsm > 1 && T_NMEA_bFetchValidU32(FCID("IPFI"), &u32Pfi) &&
           u32Pfi != 0;
}

// Does not check p itself, unlike bSerial; both callers have ruled out null before they get here.
bool bOnUart3WithOutput(const NMEA_PORT_INFO* p)
{
    return p->pSerialInfo != nullptr && p->pSerialInfo->u8Port == 3 && T_NMEA_bNmeaOutput();
}

// Posts the mode to the task's own mailbox instead of writing to the sensor here, so the change
// happens when that mail is handled, after the current call.
void vSendCompassModeMail(COMPASS_MODE eMode)
{
    auto* m = static_cast<COMPASS_MSG*>(H_MEMORY_pvCalloc(1, sizeof(COMPASS_MSG)));
    m->Header.Cmd = CMD_ID_COMPASS_MODE_CMD;
    m->s32CompassCmd = eMode;
    // A refused message still belongs to this function and has to be freed here. After a
    // successful send it belongs to the mailbox and must not be touched.
    if (L_MBOX_Send(NMEA_MBOX, &m->Header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
}

// One round of a baud-rate sentence: sent at each rate the receiver may be
// at, then the unit's UART goes to the new rate.
void vBaudRound(NMEA_PORT_INFO* p, const char* pcFormat, int nBaudRate)
{
    // p must have passed bSerial. The format must start with '$', end with '*' and take one %d,
    // because the sum and line end are appended directly behind it.
    const U8 u8Port = p->pSerialInfo->u8Port;
    char acText[64];
    snprintf(acText, sizeof acText, pcFormat, nBaudRate);
    // For "$PSRF100,1,9600,8,1,0*" n is 22, so the sum runs over the 20 characters from index 1,
    // leaving out '$' and '*'.
    const size_t n = strlen(acText);
    snprintf(acText + n, sizeof acText - n, "%02X\r\n",
             T_NMEA_u8Checksum(acText + 1, n - 2)); // between '$' and '*'
    // The receiver's present rate is not known, so the unit's UART steps through the candidates
    // and the copy sent at the matching rate is the one understood.
    for (int nOld : SCAN_RATES) {
        T_NMEA_bSetUartRate(u8Port, (U32)nOld);
        T_NMEA_bTransmit(u8Port, acText, (int)strlen(acText));
        // The text must have left before the next rate change; bytes still queued would otherwise
        // go out at the wrong speed.
        T_NMEA_vWaitTransmitted(p->pSerialInfo);
    }
    // Only now does the UART take the new rate, which a receiver that accepted the sentence is
    // using as well.
    T_NMEA_bSetUartRate(u8Port, (U32)nBaudRate);
    T_NMEA_vSleep(100);
    // What arrived while the rates did not match is unreadable, and what is still queued for
    // sending was meant for the old rate, so both directions start empty.
    T_NMEA_vPurgeReceive(p->pSerialInfo);
    if (p->pSerialInfo->TxDataQueue != 0)
        L_QUEUE_Purge(p->pSerialInfo->TxDataQueue);
}

// Sends to the external GPS port, whatever kind of receiver is recorded there; without a serial
// port it does nothing. The format needs one integer and the "*XX" place for the sum.
void vCompassSentence(const char* pcFormat, int nValue)
{
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(PORT_INDEX_EXTERNAL_GPS);
    if (!bSerial(p))
        return;
    char acText[40];
    snprintf(acText, sizeof acText, pcFormat, nValue);
    T_NMEA_vSendSentence(p->pSerialInfo->u8Port, acText);
}

const TEXT_TABLE* pAccessoriesTab(void)
{
    return T_NMEA_UPCALLS_pAccessoriesTab();
}

} // namespace

// A complete message, sums included, visible to other sources; a change in its payload needs new
// sums as well.
const U8 g_au8SirfEnableSbas[15] = {0xA0, 0xA2, 0x00, 0x07, 0x85, 0x01, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0xB0, 0xB3};

// ---- The ports ----

void T_NMEA_vInstallPortCalls(const NMEA_PORT_CALLS* pCalls) { s_pPortCalls = pCalls; }

namespace {

// UART 3 belongs to the PC-connect or the test service in their states:
// nothing of the NMEA task may land in their line.
bool bServiceHoldsUart(U8 u8Port)
{
    // Other ports are never held, which spares them the store lookup.
    if (u8Port != 3)
        return false;
    // The task's own system state is the starting value, and the stored "CCST" takes its place
    // when the fetch delivers one.
    U32 u32State = T_NMEA_u32SystemState();
    H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr);
    return u32State == STATE_PC_CONNECT || u32State == STATE_INLINE_TEST;
}

} // namespace

// The common way out for text and binary data. FALSE while a service holds the UART means the data
// are dropped, not queued for later. An installed pfnTransmit replaces the UART driver, and the
// service check applies to it too.
BOOLEAN T_NMEA_bTransmit(U8 u8Port, const char* pcData, int nSize)
{
    if (bServiceHoldsUart(u8Port))
        return FALSE;
    if (s_pPortCalls != nullptr && s_pPortCalls->pfnTransmit != nullptr)
        return s_pPortCalls->pfnTransmit(u8Port, pcData, nSize);
    return U_UART_bTransmitData(u8Port, pcData, nSize);
}

// Does not ask whether a service holds the port, so a caller that may meet UART 3 must check
// first, as T_NMEA_vChangeBaudRate does.
BOOLEAN T_NMEA_bSetUartRate(U8 u8Port, U32 u32Baud)
{
    if (s_pPortCalls != nullptr && s_pPortCalls->pfnChangeBaudRate != nullptr)
        return s_pPortCalls->pfnChangeBaudRate(u8Port, u32Baud);
    return U_UART_bChangeBaudRate(u8Port, u32Baud);
}

void T_NMEA_vReleaseUart(U8 u8Port)
{
    if (s_pPortCalls != nullptr && s_pPortCalls->pfnReleaseChannel != nullptr)
        s_pPortCalls->pfnReleaseChannel(u8Port, TRUE);
    else
        U_UART_bReleaseChannel(u8Port, TRUE);
}

namespace {

// Longest wait between two looks at the receive queues: a queue of 1024
// entries takes some 270 ms to fill at 38400 baud.
constexpr TICKS HOLD_SLICE_MS = 50;

// Each hook in the table is optional by itself: a null table or a null entry falls back to the
// platform call.
void vSleepFor(TICKS ticks)
{
    if (s_pPortCalls != nullptr && s_pPortCalls->pfnSleep != nullptr)
        s_pPortCalls->pfnSleep(ticks);
    else
        L_CLOCK_Sleep(ticks);
}

} // namespace

// The task's waits between commands to a receiver are spent in slices, the
// receive queues emptied after each (on the NMEA task's thread only).
void T_NMEA_vSleep(TICKS ticks)
{
    // A wait of 120 is spent as 50, 50 and 20. A wait of 0 still passes through once, so the
    // receive queues are emptied at least one time. The subtraction cannot wrap, since a slice is
    // at most what is left.
    for (;;) {
        const TICKS slice = ticks < HOLD_SLICE_MS ? ticks : HOLD_SLICE_MS;
        vSleepFor(slice);
        T_NMEA_vHoldReceived();
        ticks -= slice;
        if (ticks == 0)
            return;
    }
}

void T_NMEA_vWaitTransmitted(const NMEA_SERIAL_INFO* s)
{
    // Number of entries still waiting in the transmit queue, from the hook if one is installed.
    auto pending = [](QUEUE q) {
        if (s_pPortCalls != nullptr && s_pPortCalls->pfnTxPending != nullptr)
            return s_pPortCalls->pfnTxPending(q);
        return (int)L_QUEUE_Inquire(q);
    };
    // Gives up after 50 polls of 100 ms, about 5 seconds, so returning is no proof that the queue
    // is empty. A null port or a port without a queue skips the loop.
    for (int i = 0; i < DRAIN_POLLS && s != nullptr && s->TxDataQueue != 0 && pending(s->TxDataQueue) > 0; ++i)
        T_NMEA_vSleep(100);
    // An empty queue only shows that the bytes were taken from it, not that they are on the line,
    // hence one more wait in every case.
    T_NMEA_vSleep(100);
}

// Works on a copy because the checksum is written into the text, which lets callers pass string
// literals. The template carries "*XX\r\n" and must fit in 95 characters; anything longer is cut.
void T_NMEA_vSendSentence(U8 u8Port, const char* pcTemplate)
{
    char acText[96];
    snprintf(acText, sizeof acText, "%s", pcTemplate);
    T_NMEA_vFillChecksum(acText);
    T_NMEA_bTransmit(u8Port, acText, (int)strlen(acText));
}

// ---- Identification and initialisation ----

void T_NMEA_vIdentifyGPS(NMEA_PORT_INFO* p)
{
    // Sends commands of both receiver families, since the kind is not known yet. The u-blox set is
    // called directly because T_NMEA_vSetupSentences returns at once for types below
    // GPS_TYPE_UBLOX.
    if (!bSerial(p))
        return;
    T_NMEA_vSetupUBloxSentences(p);
    T_NMEA_vSendSentence(p->pSerialInfo->u8Port, "$PUBX,04*XX\r\n");
    T_NMEA_vSleep(100);
    T_NMEA_vSendSentence(p->pSerialInfo->u8Port, "$PSRF101,0,0,0,0,0,0,12,1*XX\r\n");
    T_NMEA_vSleep(100);
}

void T_NMEA_vInitializeGPS(NMEA_RESET eReset, NMEA_PORT_INFO* p)
{
    // Acts on the kind already stored in the port; kinds without a case, such as GPS_TYPE_LEGACY,
    // get no commands.
    if (!bSerial(p))
        return;
    switch (p->eGPSType) {
    case GPS_TYPE_UBLOX:
        T_NMEA_vTransmitUBloxInitialization(eReset, p);
        break;
    case GPS_TYPE_NAVMAN:
        T_NMEA_vTransmitNavmanInitialization(eReset, p);
        break;
    case GPS_TYPE_COMPASS:
        T_NMEA_vCompassDisconnect();
        break;
    default:
        break;
    }
}

// The order matters: the reset goes first so that it cannot undo the settings, then sentence set,
// navigation rate, further configuration and finally the acquisition mode.
void T_NMEA_vTransmitUBloxInitialization(NMEA_RESET eReset, NMEA_PORT_INFO* p)
{
    if (!bSerial(p))
        return;
    const U8 u8Port = p->pSerialInfo->u8Port;
    if (eReset == NMEA_RESET_COLD) {
        vSendUbx(u8Port, UBX_CFG_RST_COLD, 100);
        // Set before the acquisition call below, so with an automatic mode that call returns
        // without sending after a cold reset, while a fixed mode is still sent and clears the
        // flag.
        s_bStartupAutoModeFix = TRUE;
    }
    T_NMEA_vSetupSentences(p, NMEA_VIEW_CURRENT);
    if (T_NMEA_u32UbloxFreq() == 1)
        vSendUbx(u8Port, UBX_CFG_RATE_100MS, 100);
    else
        vSendUbx(u8Port, UBX_CFG_RATE_200MS, 100);
    vSendUbx(u8Port, UBX_CFG_SBAS, 100);
    vSendUbx(u8Port, UBX_CFG_INF, 10);
    // Automatic mode is the starting value for a store that holds no "SNAM".
    U32 u32Mode = AUTO_MODE;
    H_DATABASE_bFetchU32(FCID("SNAM"), &u32Mode, nullptr, nullptr);
    T_NMEA_vTransmitAcquisitionMode(u32Mode, TRUE, u8Port);
    T_NMEA_vSleep(10);
}

// Cold and factory resets differ only in the last field, 4 or 8. Other reset kinds send no reset
// sentence and go straight to the sentence set.
void T_NMEA_vTransmitNavmanInitialization(NMEA_RESET eReset, NMEA_PORT_INFO* p)
{
    if (!bSerial(p))
        return;
    const U8 u8Port = p->pSerialInfo->u8Port;
    if (eReset == NMEA_RESET_COLD) {
        T_NMEA_vSendSentence(u8Port, "$PSRF101,0,0,0,0,0,0,12,4*XX\r\n");
        T_NMEA_vSleep(100);
    } else if (eReset == NMEA_RESET_FACTORY) {
        T_NMEA_vSendSentence(u8Port, "$PSRF101,0,0,0,0,0,0,12,8*XX\r\n");
        T_NMEA_vSleep(100);
    }
    T_NMEA_vSetupSentences(p, NMEA_VIEW_CURRENT);
    T_NMEA_vSendSentence(u8Port, "$PSRF103,00,6,00,0*XX\r\n");
    T_NMEA_vSleep(100);
}

// ---- Sentence sets ----

void T_NMEA_vSetupSentences(NMEA_PORT_INFO* p, S32 eView)
{
    // Picks the set for a view and sends it only when something changed, so it can be called on
    // each view change. NMEA_VIEW_CURRENT stands for whatever view is showing. Types below
    // GPS_TYPE_UBLOX are left alone, which makes the order of that enum matter.
    if (p == nullptr || p->eGPSType < GPS_TYPE_UBLOX)
        return;
    if (eView == NMEA_VIEW_CURRENT)
        eView = U_VIEW_eCurrentView();
    NMEA_SENTENCE_RATE eRate = NMEA_SENTENCE_RATE_CHART;
    COMPASS_MODE eMode = COMPASS_NORMAL_MODE;
    if (eView == NMEA_DIAGNOSTIC_VIEW) {
        eRate = NMEA_SENTENCE_RATE_DIAG;
        eMode = COMPASS_DIAG_MODE;
    } else if (eView == NMEA_INLINE_TEST_VIEW) {
        eRate = NMEA_SENTENCE_RATE_TEST;
    } else if (T_NMEA_bNetworkDiagnosticWanted(p->eSourceID)) {
        eRate = NMEA_SENTENCE_RATE_DIAG;
        eMode = COMPASS_DIAG_MODE;
    }
    // Overrides the view's choice for the rate only; a heading sensor's mode stays as the view set
    // it.
    if (bOnUart3WithOutput(p))
        eRate = NMEA_SENTENCE_RATE_DIAG;
    // An unchanged rate normally ends here. The exception is the internal receiver when course is
    // to be calculated and no VELNED has come in yet: its set is sent again on each call until
    // bReceivedVELNED is set.
    if (eRate == p->eSentenceRate &&
        !(p->eSourceID == ID_INTERNAL_GPS && p->bCalculateCOG && !p->bReceivedVELNED))
        return;
    // Stored before the switch because the setup functions read the set from the port, not from an
    // argument.
    p->eSentenceRate = eRate;
    switch (p->eGPSType) {
    case GPS_TYPE_NAVMAN:
        T_NMEA_vSetupNavmanSentences(p);
        break;
    case GPS_TYPE_COMPASS:
        vSendCompassModeMail(eMode);
        break;
    case GPS_TYPE_UBLOX:
        T_NMEA_vSetupUBloxSentences(p);
        break;
    default:
        break;
    }
}

// Takes the set from p->eSentenceRate as it stands. After two polls it sends six rate sentences
// and then the binary message choices, with waits that add up to at least 120 ms.
void T_NMEA_vSetupUBloxSentences(NMEA_PORT_INFO* p)
{
    if (!bSerial(p))
        return;
    const U8 u8Port = p->pSerialInfo->u8Port;
    vSendUbx(u8Port, UBX_OTP_POLL, 30);
    vSendUbx(u8Port, UBX_LLC_POLL, 10);
    const int nFast = T_NMEA_u32UbloxFreq() == 0 ? 0 : 1;
    // Anything other than the diagnostic or test set falls to the chart rates.
    const int* pnRates = p->eSentenceRate == NMEA_SENTENCE_RATE_DIAG   ? UBX_RATES_DIAG[nFast]
                         : p->eSentenceRate == NMEA_SENTENCE_RATE_TEST ? UBX_RATES_TEST[nFast]
                                                                       : UBX_RATES_CHART[nFast];
    for (int i = 0; i < 6; ++i) {
        char acText[48];
        // For the chart set in row 0 the first sentence reads "$PUBX,40,RMC,0,1,0,0*" and the
        // second has GGA with 5. The zero entries are sent as well, since they switch off
        // sentences an earlier set had on.
        snprintf(acText, sizeof acText, "$PUBX,40,%s,0,%d,0,0*XX\r\n", UBX_SENTENCE_IDS[i], pnRates[i]);
        T_NMEA_vSendSentence(u8Port, acText);
        T_NMEA_vSleep(10);
    }
    vSendUbx(u8Port, UBX_MSG_POSLLH_OFF, 10);
    // VELNED is wanted only from the internal receiver and only while course is calculated; in the
    // other cases it is switched off explicitly, as it may still be on from before.
    if (p->eSourceID == ID_INTERNAL_GPS && p->bCalculateCOG) {
        if (p->eSentenceRate == NMEA_SENTENCE_RATE_CHART)
            vSendUbx(u8Port, UBX_MSG_VELNED_1, 10);
        else
            vSendUbx(u8Port, UBX_MSG_VELNED_5, 10);
    } else {
        vSendUbx(u8Port, UBX_MSG_VELNED_OFF, 10);
    }
}

void T_NMEA_vSetupNavmanSentences(NMEA_PORT_INFO* p)
{
    if (!bSerial(p))
        return;
    // Later choices win: chart is the default, UART 3 with output comes before the port's own set,
    // and the inline-test state below overrides them all.
    const int* pnRates = SIRF_RATES_CHART;
    if (bOnUart3WithOutput(p))
        pnRates = SIRF_RATES_DIAG_FIX;
    else if (p->eSentenceRate == NMEA_SENTENCE_RATE_DIAG)
        pnRates = bHasFix() ? SIRF_RATES_DIAG_FIX : SIRF_RATES_DIAG_NO_FIX;
    else if (p->eSentenceRate == NMEA_SENTENCE_RATE_TEST)
        pnRates = SIRF_RATES_TEST;
    if (T_NMEA_u32SystemState() == STATE_INLINE_TEST)
        pnRates = SIRF_RATES_TEST;
    for (int i = 0; i < 7; ++i) {
        char acText[48];
        // With the chart rates the first sentence is "$PSRF103,04,00,01,01*" and the second
        // "$PSRF103,00,00,05,01*".
        snprintf(acText, sizeof acText, "$PSRF103,%02d,00,%02d,01*XX\r\n", SIRF_MESSAGES[i], pnRates[i]);
        T_NMEA_vSendSentence(p->pSerialInfo->u8Port, acText);
        T_NMEA_vSleep(10);
    }
}

// The three fixed modes are sent only at start-up; a later call with one of them returns without
// sending. Any other value means automatic: normal mode while there is no fix, then one switch to
// high sensitivity.
void T_NMEA_vTransmitAcquisitionMode(U32 u32Mode, BOOLEAN bStartUp, U8 u8Port)
{
    switch (u32Mode) {
    case NORMAL_MODE:
    case FAST_MODE:
    case HIGH_SENSITIVITY:
        if (!bStartUp)
            return;
        if (u32Mode == NORMAL_MODE)
            vSendBytes(u8Port, UBX_RXM_NORM, sizeof UBX_RXM_NORM);
        else if (u32Mode == FAST_MODE)
            vSendBytes(u8Port, UBX_RXM_FAST, sizeof UBX_RXM_FAST);
        else
            vSendBytes(u8Port, UBX_RXM_HIGH, sizeof UBX_RXM_HIGH);
        // Leaves the automatic branch free to act if the mode is changed to automatic later.
        s_bStartupAutoModeFix = FALSE;
        return;
    default:
        break;
    }
    if (s_bStartupAutoModeFix)
        return;
    // With a fix at start-up nothing is sent. A later call with a fix sends the high-sensitivity
    // message once and sets the flag, after which automatic calls return above. Without a fix the
    // normal-mode message goes out on each call.
    if (bHasFix()) {
        if (!bStartUp) {
            vSendBytes(u8Port, UBX_RXM_HIGH, sizeof UBX_RXM_HIGH);
            s_bStartupAutoModeFix = TRUE;
        }
    } else {
        vSendBytes(u8Port, UBX_RXM_NORM, sizeof UBX_RXM_NORM);
    }
}

// ---- Baud rate and binary mode ----

void T_NMEA_vChangeBaudRate(int nBaudRate, NMEA_PORT_INFO* p)
{
    if (!bSerial(p))
        return;
    // T_NMEA_bTransmit would drop the sentences by itself, but the rate changes in vBaudRound
    // would still hit the line the service is using.
    if (bServiceHoldsUart(p->pSerialInfo->u8Port))
        return;
    // Burn-in and point-of-sale states force 4800 whatever the caller asked for.
    const U32 u32State = T_NMEA_u32SystemState();
    if (u32State == STATE_BURN_IN || u32State == STATE_POINT_OF_SALE)
        nBaudRate = 4800;
    log_me("T_NMEA_vChangeBaudRate: %d baud on UART %u", nBaudRate, (unsigned)p->pSerialInfo->u8Port);
    // These end at '*' without "XX" because vBaudRound appends the sum itself.
    static const char UBLOX[] = "$PUBX,41,1,0007,0003,%d,0*";
    static const char NAVMAN[] = "$PSRF100,1,%d,8,1,0*";
    if (p->eGPSType == GPS_TYPE_UBLOX) {
        vBaudRound(p, UBLOX, nBaudRate);
    } else if (p->eGPSType == GPS_TYPE_NAVMAN) {
        vBaudRound(p, NAVMAN, nBaudRate);
    } else {
        // An unknown receiver gets both dialects. The second round scans all rates again, as the
        // first one has left the UART at the new rate.
        vBaudRound(p, UBLOX, nBaudRate);
        vBaudRound(p, NAVMAN, nBaudRate);
    }
}

// Asks for 38400 but leaves the unit's own UART rate as it is. The wait lets the sentence go out
// first, so that a caller can change the rate afterwards.
void T_NMEA_vNavmanSwitchToBinary(NMEA_PORT_INFO* p)
{
    if (!bSerial(p))
        return;
    T_NMEA_vSendSentence(p->pSerialInfo->u8Port, "$PSRF100,0,38400,8,1,0*XX\r\n");
    T_NMEA_vWaitTransmitted(p->pSerialInfo);
}

// ---- Announcement ----

void T_NMEA_vGPSDetected(NMEA_PORT_INFO* p)
{
    // Can be called again for a receiver already known: the registrations happen once, while the
    // store values, timeout counter and status are renewed each time.
    if (p == nullptr)
        return;
    U32 u32Sgpp = 0;
    if (H_DATABASE_bFetchU32(FCID("SGPP"), &u32Sgpp, nullptr, nullptr) && u32Sgpp != T_NMEA_u32PreferredSource())
        H_DATABASE_bUpdateValueU32(FCID("SGPP"), u32Sgpp, P_NORMAL);
    if (!s_bDetected) {
        // Set before the registrations, so the block is not entered a second time.
        s_bDetected = TRUE;
        log_me("receiver of source %d announced", (int)p->eSourceID);
        U_VIEW_bRegisterLayer(T_NMEA_vDrawDiagnosticView, NMEA_DIAGNOSTIC_VIEW, USED_BY_NONE, 0, FCID("SVGD"), TRUE,
                              nullptr, nullptr, nullptr);
        U_VIEW_bRegisterLayer(T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView, NMEA_INFO_DIAGNOSTIC_LAYER,
                              NMEA_DIAGNOSTIC_VIEW, 0, 0, TRUE, nullptr, nullptr, nullptr);
        const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
        if (n != nullptr && n->pNavTab != nullptr)
            U_MENU_bRegisterTab(n->pNavTab, NAV_TAB_PRIORITY, n->pNavTabIcon, M_BASIC);
        T_NMEA_vRegenerateGPSSourcePriorityMenu();
        L_SEMA_Signal(SEMA_GPS_DETECTED);
    }
    U32 u32Pfi = 0;
    // The fix value is read and written back with this port's priority and a fresh timeout; the
    // value itself does not change, and 0 is written if none was there.
    H_DATABASE_bFetchU32(FCID("IPFI"), &u32Pfi, nullptr, nullptr);
    H_DATABASE_bUpdateEverythingU32(FCID("IPFI"), u32Pfi, p->GPSWritePriority, D_UNKNOWN, nullptr, NMEA_TIMEOUT_S);
    H_DATABASE_bUpdateEverythingU32(FCID("CGPS"), (U32)p->eSourceID, p->GPSWritePriority, D_UNKNOWN, nullptr,
                                    NMEA_TIMEOUT_S);
    // A heading sensor marked as disconnected counts as back only when a nonzero fix indicator is
    // stored as well.
    if (p->eGPSType == GPS_TYPE_COMPASS && u32Pfi != 0 && T_NMEA_bCompassDisconnected()) {
        H_DATABASE_bUpdateEverythingU32(FCID("GPSC"), 5, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        T_NMEA_vSetCompassDisconnected(FALSE);
    }
    // The counter is a plain int in the port record, so other threads must use atomic access to it
    // too. Relaxed order means that seeing the 0 says nothing about the other fields written here.
    std::atomic_ref<int>(p->nDataTimeout).store(0, std::memory_order_relaxed);
    p->nWarmStarts = 0;
    // Done before the status is stored, so a receiver that was just heard is not reported as
    // disconnected.
    if (p->eGPSType == GPS_TYPE_DISCONNECTED)
        p->eGPSType = GPS_TYPE_LEGACY;
    if (p->fcidGPSStatus != 0)
        H_DATABASE_bUpdateEverythingU32(p->fcidGPSStatus, (U32)p->eGPSType, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_TIMEOUT_NEVER);
    if (p->eSourceID == ID_EXTERNAL_GPS && p->pSerialInfo != nullptr) {
        s_bExtGPSConnected = TRUE;
        T_NMEA_vLockUart(p->pSerialInfo->u8Port);
    }
    // The navigation task's walk removes targets under the same lock.
    L_MUTEX_LockWait(RES_AIS_DATA);
    T_NMEA_vAisCalculateCollisionValue();
    L_MUTEX_Unlock(RES_AIS_DATA);
}

BOOLEAN T_NMEA_bStartupAutoModeFix(void) { return s_bStartupAutoModeFix; }
void T_NMEA_vSetStartupAutoModeFix(BOOLEAN b) { s_bStartupAutoModeFix = b; }

void T_NMEA_vResetSetup(void)
{
    // Clears the three flags only; menus and views registered earlier stay registered, and the
    // next T_NMEA_vGPSDetected registers them again.
    s_bStartupAutoModeFix = FALSE;
    s_bDetected = FALSE;
    s_bExtGPSConnected = FALSE;
}

// ---- Heading-sensor calibration (menu actions) ----

void T_NMEA_vCompassCalibrationStart(void)
{
    // Test mode has to be on before the calibration run is started, with a short wait between the
    // two sentences.
    vCompassSentence("$PVLM150,%1d*XX\r\n", COMPASS_TEST_MODE);
    T_NMEA_vSleep(10);
    vCompassSentence("$PVLM151,%d*XX\r\n", TEST_RUN_HARD_IRON_CAL);
    // Start and stop entries replace each other, so the menu offers one of them at a time. Without
    // an accessories tab the menu is left alone.
    if (const TEXT_TABLE* pTab = pAccessoriesTab()) {
        U_MENU_bUnregisterMainMenuItem(&s_textCalibrationStart, pTab);
        U_MENU_bRegisterMainActionMenu(&s_textCalibrationStop, pTab, MENU_COMPASS_CALIBRATION,
                                       T_NMEA_vCompassCalibrationStop, FALSE, M_ADVANCED);
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NMEA_vCompassCalibrationStop(void)
{
    // The reverse order of the start: end the run, give the sensor 500 ms, then return it to
    // normal mode.
    vCompassSentence("$PVLM151,%d*XX\r\n", TEST_STOP_HARD_IRON_CAL);
    T_NMEA_vSleep(500);
    vCompassSentence("$PVLM150,%1d*XX\r\n", COMPASS_NORMAL_MODE);
    if (const TEXT_TABLE* pTab = pAccessoriesTab()) {
        U_MENU_bUnregisterMainMenuItem(&s_textCalibrationStop, pTab);
        U_MENU_bRegisterMainActionMenu(&s_textCalibrationStart, pTab, MENU_COMPASS_CALIBRATION,
                                       T_NMEA_vCompassCalibrationStart, FALSE, M_ADVANCED);
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NMEA_vRegisterCalibrationStart(void)
{
    // Puts up the first entry of the pair; from then on the two actions swap it themselves.
    if (const TEXT_TABLE* pTab = pAccessoriesTab())
        U_MENU_bRegisterMainActionMenu(&s_textCalibrationStart, pTab, MENU_COMPASS_CALIBRATION,
                                       T_NMEA_vCompassCalibrationStart, FALSE, M_ADVANCED);
}

// ---- Client calls ----

namespace {

// Runs on the caller's thread and touches neither port nor task state; the work is done when the
// task reads the mail. A refused mail is freed and the request is lost without notice, as the
// client calls return nothing.
void vClientMail(CMD_ID eCmd, S32 s32Value)
{
    auto* m = static_cast<COMPASS_MSG*>(H_MEMORY_pvCalloc(1, sizeof(COMPASS_MSG)));
    m->Header.Cmd = eCmd;
    m->s32CompassCmd = s32Value;
    if (L_MBOX_Send(NMEA_MBOX, &m->Header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
}

} // namespace

// GPS_DETECT_MSG and GPS_RATE_MSG carry their one value where COMPASS_MSG
// does.
static_assert(sizeof(GPS_DETECT_MSG) == sizeof(COMPASS_MSG) && sizeof(GPS_RATE_MSG) == sizeof(COMPASS_MSG));

void T_NMEA_vGPSDetectedByID(GPS_SOURCE_ID eSourceID) { vClientMail(CMD_ID_NMEA_GPS_DETECT, eSourceID); }
void T_NMEA_vConfigureGPS(S32 eViewId) { vClientMail(CMD_ID_NMEA_GPS_RATE, eViewId); }

void T_NMEA_vSetCompassMsgRate(COMPASS_MSG_TYPE eMsg, S32 rateInHz)
{
    // Other message types are ignored without a mail.
    if (eMsg == HDG_MSG)
        vClientMail(CMD_ID_COMPASS_HDG_RATE, rateInHz);
    else if (eMsg == PNR_MSG)
        vClientMail(CMD_ID_COMPASS_PNR_RATE, rateInHz);
}

void T_NMEA_vSetCompassBaudRate(S32 baud) { vClientMail(CMD_ID_COMPASS_BAUD_RATE, baud); }
void T_NMEA_vRunCompassTest(COMPASS_TEST eTest) { vClientMail(CMD_ID_COMPASS_TEST_CMD, eTest); }
void T_NMEA_vSetCompassMode(COMPASS_MODE eMode) { vClientMail(CMD_ID_COMPASS_MODE_CMD, eMode); }

// Strictly greater, so that either text fits together with its closing NUL and the copy below cuts
// nothing.
static_assert(NMEA_EFUSE_TEXT_BYTES > (U32)NMEA_OTP_TEXT_CHARS && NMEA_EFUSE_TEXT_BYTES > (U32)NMEA_LLC_TEXT_CHARS);

// pcBuffer must have room for NMEA_EFUSE_TEXT_BYTES, since the size is not passed in. 1 selects
// the OTP text, any other number the LLC text, and a null buffer is ignored.
void T_NMEA_vGetEfuseData(char* pcBuffer, U32 u32Which)
{
    if (pcBuffer != nullptr)
        snprintf(pcBuffer, NMEA_EFUSE_TEXT_BYTES, "%s", u32Which == 1 ? T_NMEA_pcOtpText() : T_NMEA_pcLlcText());
}
