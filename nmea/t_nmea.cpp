// The NMEA task (19): the port table and its records, the start, the wait
// loop over the receive semaphores, the mailbox and the 500 ms timer, the
// mails, the run start, the settings, the preferred source and its menu,
// and the small queries other tasks make.
#include "nmea/t_nmea.h"
#include "nmea/t_nmea_private.h"
#include "nmea/t_nmea_share.h"

#include "nmea/ais/t_nmea_ais.h"

#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/u_uart.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

// Repeats one string for the language slots of a text table, so a lookup gives the same text
// whatever the language. The number of copies must match DB_NUM_LANGUAGES: too many do not
// compile, too few leave null pointers at the end.
#define NMEA_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

constexpr char SOURCE_NAME[] = "./Working/SOURCE/t_nmea";
// The semaphores that can be in the wait list at once. Five are there from the start and
// SEMA_NMEA_DETECTED adds three receive queues, so eight are in use; a further one takes the last
// slot.
constexpr int WAIT_LIST_SLOTS = 9;

constexpr MENU_PRIORITY MENU_NMEA_OUTPUT = (MENU_PRIORITY)128;
constexpr MENU_PRIORITY MENU_GPS_OUTPUT = (MENU_PRIORITY)129;
constexpr MENU_PRIORITY MENU_GPS_RECEIVER_OVERRIDE = (MENU_PRIORITY)130;

// Columns: source, port type, UART number, baud rate, receive queue, transmit queue, write
// priority, status key. T_NMEA_pGetInitializationData searches the rows by source, so their order
// is free and need not follow PORT_INDEX. The two AIS ports have no transmit queue.
const NMEA_PORT_INITIALIZATION_DATA s_aInitializationData[PORT_INDEX_MAX] = {
    {ID_NMEA2K_GPS, NMEA_PORT_TYPE_NMEA2K, 0, 0, 0, 0, P_NMEA2K_GPS, 0},
    {ID_INTERNAL_GPS, NMEA_PORT_TYPE_SERIAL, 1, 38400, Q_RECEIVE_UART1, Q_TRANSMIT_UART1, P_INTERNAL_GPS, FCID("GPSI")},
    {ID_EXTERNAL_GPS, NMEA_PORT_TYPE_SERIAL, 3, 38400, Q_RECEIVE_UART3, Q_TRANSMIT_UART3, P_EXTERNAL_GPS, FCID("GPSE")},
    {ID_NETWORK_GPS, NMEA_PORT_TYPE_NETWORK, 0, 0, 0, 0, P_NETWORK_GPS, 0},
    {ID_GATEWAY_ATTACHED_GPS, NMEA_PORT_TYPE_GATEWAY, 0, 0, 0, 0, P_GATEWAY_ATTACHED_GPS, FCID("GPSG")},
    {ID_REMOTE_EXTERNAL_GPS, NMEA_PORT_TYPE_GATEWAY, 0, 0, 0, 0, P_REMOTE_EXTERNAL_GPS, FCID("GPSX")},
    {ID_REMOTE_INTERNAL_GPS, NMEA_PORT_TYPE_GATEWAY, 0, 0, 0, 0, P_REMOTE_INTERNAL_GPS, FCID("GPSR")},
    {ID_EXTERNAL_AIS, NMEA_PORT_TYPE_SERIAL, 2, 4800, Q_RECEIVE_UART2, 0, P_HIGHEST, 0},
    {ID_EXTERNAL_AIS2, NMEA_PORT_TYPE_SERIAL, 0, 4800, Q_RECEIVE_UART0, 0, P_HIGHEST, 0},
};

// ---- State (the NMEA task's alone; the queries read single fields) ----

NMEA_PORT_INFO* s_NMEAPortInfo[PORT_INDEX_MAX];
struct PORT_SCAN_STATUS {
    BOOLEAN bLocked;
    BOOLEAN bTimedOutLock;
};
// One entry for each of UARTs 0 to 3; an index is masked with 3 or bounded by 4 before use.
PORT_SCAN_STATUS s_aPortStatusArray[4];

// Follows the data-store key "CCST": fetched once at the task's start, then updated by its
// new-data mails. vRunSystem chooses its steps by it.
U32 s_u32SystemState = STATE_STARTUP;
U32 s_u32SGPP = ID_AUTO_SELECT;
// Input is ignored until vRunSystem clears this; in the simulation and point-of-sale states it
// leaves it TRUE.
BOOLEAN s_bIgnoreInput = TRUE;
// While TRUE, what arrives on UART 3 is passed to UART 1's transmit queue instead of being parsed.
BOOLEAN s_bEcho = FALSE;
BOOLEAN s_bNmeaOutput = FALSE;
// Holds the "SGPO" menu value, not a frequency: 0 stands for 5 Hz and 1 for 10 Hz.
U32 s_U32UbloxGPSFreq = 0;
BOOLEAN s_bCompassIdentified = FALSE;
BOOLEAN s_bCompassDisconnected = TRUE;
BOOLEAN s_bDiagnosticMode = FALSE;
// The user's "SVGD" setting, kept while diagnostic mode forces it to TRUE and written back at
// shutdown.
BOOLEAN s_bSavedSVGD = FALSE;
TIMER_INFO* s_pTimer = nullptr;
// Ends at the first 0. The array has one element more than WAIT_LIST_SLOTS, and neither the add
// nor the remove touches it, so a full list still has its terminator.
SEMA s_aWaitList[WAIT_LIST_SLOTS + 1] = {SEMA_MBOX_NMEA, SEMA_OPEN_GPS_CHANNEL, SEMA_TIMER_NMEA, SEMA_QUEUE_RX1,
                                         SEMA_NMEA_DETECTED, 0, 0, 0, 0, 0};


// ---- Texts ----

TEXT_TABLE s_textNmeaOutput = NMEA_TEXT("NMEA 0183 Output");
TEXT_TABLE s_textOff = NMEA_TEXT("Off");
TEXT_TABLE s_textOn = NMEA_TEXT("On");
TEXT_TABLE s_textGpsOutput = NMEA_TEXT("GPS Output");
TEXT_TABLE s_text5Hz = NMEA_TEXT("5 Hz");
TEXT_TABLE s_text10Hz = NMEA_TEXT("10 Hz");
TEXT_TABLE s_textOverride = NMEA_TEXT("GPS Receiver Override");
TEXT_TABLE s_textAuto = NMEA_TEXT("Auto");
TEXT_TABLE s_textExternal = NMEA_TEXT("External GPS");
TEXT_TABLE s_textInternal = NMEA_TEXT("Internal GPS");
const char* s_textDiagnosticView[DB_NUM_LANGUAGES] = NMEA_TEXT("GPS Diagnostic View");
// Indexed by GPSFixType, so the texts must stay in the order of that enumeration.
TEXT_TABLE s_aFixTexts[6] = {NMEA_TEXT("Unknown"), NMEA_TEXT("No Fix"), NMEA_TEXT("2D Fix"),
                             NMEA_TEXT("3D Fix"), NMEA_TEXT("Enhanced"), NMEA_TEXT("Fix")};

const TEXT_TABLE* const s_apOnOff[2] = {&s_textOff, &s_textOn};
const U32 s_au32OnOff[2] = {0, 1};
const TEXT_TABLE* const s_apRates[2] = {&s_text5Hz, &s_text10Hz};
const U32 s_au32Rates[2] = {0, 1};
// Filled again on each rebuild of the override menu; three entries suffice for Auto, External and
// Internal.
const TEXT_TABLE* s_apSources[3];
U32 s_au32Sources[3];

// Logs the error and resets the unit. Callers count on it not coming back: after a failed timer
// allocation T_NMEA_vMain would otherwise run on with a null s_pTimer.
[[noreturn]] void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error(SOURCE_NAME, u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

// ---- The wait list: kept dense, each semaphore once ----

void vWaitListAdd(SEMA s)
{
    int i = 0;
    // Because the list is dense, the search can stop at the first 0 without missing a later
    // duplicate.
    for (; i < WAIT_LIST_SLOTS && s_aWaitList[i] != 0; ++i)
        if (s_aWaitList[i] == s)
            return;
    // With all slots taken the semaphore is dropped without a report, so WAIT_LIST_SLOTS must grow
    // along with the semaphores in use.
    if (i < WAIT_LIST_SLOTS)
        s_aWaitList[i] = s;
}

// Posts a mail to this task's own mailbox. The work is put off until the task takes the mail out,
// rather than being done inside the caller.
void vSendMail(CMD_ID eCmd, S32 s32View)
{
    auto* pMail = static_cast<GPS_RATE_MSG*>(H_MEMORY_pvCalloc(1, sizeof(GPS_RATE_MSG)));
    pMail->Header.Cmd = eCmd;
    pMail->eView = s32View;
    // After a successful send the mail belongs to the receiver, which releases it at the end of
    // T_NMEA_vHandleMail. After a failed one it is still ours and must be freed here.
    if (L_MBOX_Send(NMEA_MBOX, &pMail->Header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// A port's information as another task reads it: the NMEA task publishes a
// port's structure once it is filled (T_NMEA_pInitPortInfo), while the
// network client's tick may already ask for the external receiver's.
NMEA_PORT_INFO* pPublished(int eIndex)
{
    // The acquire load pairs with the release store in T_NMEA_pInitPortInfo: a task that sees a
    // new pointer also sees the fields written before it was stored.
    return std::atomic_ref<NMEA_PORT_INFO*>(s_NMEAPortInfo[eIndex]).load(std::memory_order_acquire);
}
NMEA_PORT_INFO* pExternal(void) { return pPublished(PORT_INDEX_EXTERNAL_GPS); }
NMEA_PORT_INFO* pInternal(void) { return pPublished(PORT_INDEX_INTERNAL_GPS); }

// A reset by receiver type.
void vResetReceiver(NMEA_PORT_INFO* p, NMEA_RESET eReset) { T_NMEA_vInitializeGPS(eReset, p); }

// Moves the override priority to the chosen source. The four GPS ports first go back to their
// default priorities, so an earlier choice among them does not keep its override. Changing from
// external to internal, for example, returns the external port to P_EXTERNAL_GPS before the
// internal one is raised.
void vPreferredSource(U32 u32Value)
{
    s_u32SGPP = u32Value;
    const struct {
        PORT_INDEX e;
        U32 u32Priority;
    } defaults[] = {{PORT_INDEX_NMEA2K_GPS, P_NMEA2K_GPS},
                    {PORT_INDEX_NETWORK_GPS, P_NETWORK_GPS},
                    {PORT_INDEX_EXTERNAL_GPS, P_EXTERNAL_GPS},
                    {PORT_INDEX_INTERNAL_GPS, P_INTERNAL_GPS}};
    for (const auto& d : defaults)
        if (s_NMEAPortInfo[d.e] != nullptr)
            s_NMEAPortInfo[d.e]->GPSWritePriority = d.u32Priority;
    // The value comes from the data store, so its range is checked before it is cast to a source
    // ID. Outside the range the default priorities simply stay in force.
    if (u32Value < ID_NETWORK_GPS || u32Value > ID_EXTERNAL_AIS2)
        return;
    NMEA_PORT_INFO* p = T_NMEA_pGetPortInfoBySource((GPS_SOURCE_ID)u32Value);
    if (p == nullptr)
        return;
    p->GPSWritePriority = P_SELECTED_GPS_OVERRIDE;
    // Announces the chosen source under "CGPS" with the override priority. The entry has a
    // time-out, unlike the settings, which are stored with DB_TIMEOUT_NEVER.
    H_DATABASE_bUpdateEverythingU32(FCID("CGPS"), u32Value, P_SELECTED_GPS_OVERRIDE, D_UNKNOWN, nullptr,
                                    NMEA_TIMEOUT_S);
}

// Acts on a changed data-store key. The keys arrive here because T_NMEA_vMain registered the
// mailbox for them; a key without a branch is ignored. Only one branch runs for each mail.
void vNewData(const MESSAGE_NEW_DATA* m)
{
    const FOURCHARID k = m->FourCharId;
    const U32 u32 = m->dbValue.u32Val;
    if (k == FCID("GPSI") || k == FCID("SFEF") || k == FCID("GPSE")) {
        // These keys decide which entries the override menu has and whether it is shown, so a
        // change rebuilds it.
        T_NMEA_vRegenerateGPSSourcePriorityMenu();
    } else if (k == FCID("SGPP")) {
        vPreferredSource(u32);
    } else if (k == FCID("SCCG")) {
        vSendMail(CMD_ID_NMEA_GPS_RATE, -3);
    } else if (k == FCID("CVEW")) {
        // A new view changes both what is asked of the network and which sentences the serial
        // receivers should send.
        T_NMEA_vRequestNetworkDetail((S32)u32);
        vSendMail(CMD_ID_NMEA_GPS_RATE, (S32)u32);
    } else if (k == FCID("CCST")) {
        s_u32SystemState = u32;
        if (u32 == STATE_INLINE_TEST)
            vResetReceiver(pInternal(), NMEA_RESET_FACTORY);
    } else if (k == FCID("SNOE")) {
        // The flag is stored before the checks below, so T_NMEA_bNmeaOutput follows the setting
        // even when the port is left as it is.
        s_bNmeaOutput = u32 != 0;
        NMEA_PORT_INFO* p = pExternal();
        // The output shares UART 3 with the external receiver. The baud rate is left alone during
        // the inline test, when the port is not there or not on UART 3, and when a compass is
        // connected to it.
        if (s_u32SystemState == STATE_INLINE_TEST || p == nullptr || p->pSerialInfo == nullptr ||
            p->pSerialInfo->u8Port != 3 || p->eGPSType == GPS_TYPE_COMPASS)
            return;
        if (s_bNmeaOutput) {
            // This only queues the request. The baud rate changes in the next call, while the
            // sentences are set up when the task later handles the mail.
            vSendMail(CMD_ID_NMEA_GPS_RATE, -3);
            T_NMEA_vChangeBaudRate(4800, p);
        } else {
            T_NMEA_vChangeBaudRate(38400, p);
            // Set before the mail is queued, so it is already in place when the sentences are set
            // up again.
            p->eSentenceRate = NMEA_SENTENCE_RATE_CHART;
            vSendMail(CMD_ID_NMEA_GPS_RATE, -3);
        }
    } else if (k == FCID("SGPO")) {
        // Stored first, so that T_NMEA_u32UbloxFreq returns the new choice while the receiver is
        // set up again below.
        s_U32UbloxGPSFreq = u32;
        NMEA_PORT_INFO* p = pInternal();
        // A port initialized as serial has its pSerialInfo allocated, so this test also covers the
        // use of pSerialInfo below.
        if (p != nullptr && p->ePortType == NMEA_PORT_TYPE_SERIAL) {
            T_NMEA_vInitializeGPS(NMEA_RESET_HOT, p);
            T_NMEA_vSetupSentences(p, -3);
            T_NMEA_vSendSentence(p->pSerialInfo->u8Port, "$PUBX,04*XX\r\n");
            T_NMEA_vSleep(100);
        }
    } else if (k == FCID("CHDR")) {
        // The heading rate is read as a signed value, not from the unsigned copy taken above.
        T_NMEA_vSendCompassHeadingRate(m->dbValue.s32Val);
    } else if (k == FCID("IERD")) {
        T_NMEA_SetupNetworkInterface();
    }
}

// Starts the regular operation when CMD_ID_RUN_SYSTEM arrives: receivers, acquisition, timer,
// menus and, in most states, the input. The order matters in that input is let through only after
// the ports have been set up.
void vRunSystem(void)
{
    const U32 st = s_u32SystemState;
    // The receivers' rates: SiRF receivers are told to speak text first.
    auto fix = [](NMEA_PORT_INFO* p) {
        if (p == nullptr || p->pSerialInfo == nullptr)
            return;
        // The switch message goes out at 38400 baud; then the port is taken to its own nBaudRate,
        // which T_NMEA_pInitPortInfo sets from the initialization table.
        U_UART_bChangeBaudRate(p->pSerialInfo->u8Port, 38400);
        T_NMEA_vSendSirfMessage(p, g_au8SirfSwitchToNmea, (int)sizeof g_au8SirfSwitchToNmea);
        T_NMEA_vChangeBaudRate(p->pSerialInfo->nBaudRate, p);
    };
    if (st != STATE_BURN_IN && st != STATE_POINT_OF_SALE)
        fix(pInternal());
    // In these three states UART 3 is not claimed for an external receiver. In burn-in it is, but
    // the receiver's rate is not set.
    if (st != STATE_POINT_OF_SALE && st != STATE_PC_CONNECT && st != STATE_INLINE_TEST) {
        U_UART_bRegisterForChannel(3, 0, -1);
        // Signalled by hand, so vDispatch adds receive queues 3, 2 and 0 to the wait list without
        // a '$' or '!' having to arrive first.
        L_SEMA_Signal(SEMA_NMEA_DETECTED);
        if (st != STATE_BURN_IN)
            fix(pExternal());
    }
    T_NMEA_vStartAcquisition();
    // The timer was allocated in T_NMEA_vMain; its periodic work in vDispatch begins with this
    // call.
    L_TIMER_Start(s_pTimer, 500, 500, SEMA_TIMER_NMEA);
    if (st == STATE_BURN_IN || st == STATE_POINT_OF_SALE)
        for (U8 u8Port = 0; u8Port < 4; ++u8Port) {
            log_me("locking UART %u at 4800 baud", (unsigned)u8Port);
            U_UART_bChangeBaudRate(u8Port, 4800);
            // Makes T_NMEA_bUartLocked report the UART as locked, until T_NMEA_pInitPortInfo runs
            // again for a serial port on it.
            s_aPortStatusArray[u8Port].bLocked = TRUE;
        }
    // The selector writes 0 or 1 to "SNOE". The task is registered for that key, so a choice comes
    // back as a new-data mail and is carried out in vNewData.
    U_MENU_bRegisterMainSelectorMenu(&s_textNmeaOutput, T_MENU_pSetupTabName, MENU_NMEA_OUTPUT, FCID("SNOE"), 2,
                                     s_apOnOff, s_au32OnOff, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&s_textGpsOutput, T_MENU_pSetupTabName, MENU_GPS_OUTPUT, FCID("SGPO"), 2,
                                     s_apRates, s_au32Rates, M_BASIC);
    if (st == STATE_SIMULATION || st == STATE_POINT_OF_SALE)
        L_SEMA_Signal(SEMA_GPS_DETECTED); // input stays ignored
    else
        s_bIgnoreInput = FALSE;
    if (st == STATE_DIAGNOSTIC) {
        s_bDiagnosticMode = TRUE;
        // The user's value must be fetched before the next line overwrites it, or shutdown would
        // restore the forced TRUE.
        H_DATABASE_bFetchBoolean(FCID("SVGD"), &s_bSavedSVGD, nullptr, nullptr);
        H_DATABASE_bUpdateValueBoolean(FCID("SVGD"), TRUE, P_NORMAL);
    }
}

} // namespace

// Takes over the mail: whatever the command, the mail is released at the end. A case must
// therefore leave with break, since a return would leak it.
void T_NMEA_vHandleMail(MSGHEADER* pHeader)
{
    auto* g = reinterpret_cast<GENERIC_MESSAGE*>(pHeader);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        // Only diagnostic mode has changed "SVGD"; in other states s_bSavedSVGD was not filled and
        // must not be written.
        if (s_bDiagnosticMode)
            H_DATABASE_bUpdateValueBoolean(FCID("SVGD"), s_bSavedSVGD, P_NORMAL);
        T_NMEA_vLeaveNetworkServer();
        break;
    case CMD_ID_NEW_DATA:
        vNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(pHeader));
        break;
    case CMD_ID_RESET_POS:
        // TRUE selects the stronger write, P_NORMAL instead of P_DEFAULT_SETTING, as the user
        // asked for a reset.
        T_NMEA_vSetDefaultSettings(TRUE);
        break;
    case CMD_ID_RUN_SYSTEM:
        vRunSystem();
        break;
    case CMD_ID_NETWORK_NMEA_MESSAGE: {
        auto* m = reinterpret_cast<NMEA_NETWORK_MESSAGE*>(pHeader);
        // The text is an allocation of its own that belongs to the mail, so it is freed here after
        // parsing. The pointer is cleared so that the mail does not refer to freed memory when it
        // is released below.
        if (m->cpMessage != nullptr) {
            T_NMEA_vParseSentence(m->cpMessage, s_NMEAPortInfo[PORT_INDEX_NETWORK_GPS]);
            H_MEMORY_vFree(m->cpMessage);
            m->cpMessage = nullptr;
        }
        break;
    }
    case CMD_ID_NMEA2K_MESSAGE:
        T_NMEA_vHandleNmea2kMessage(pHeader);
        break;
    case CMD_ID_NMEA_GPS_DETECT: {
        auto* m = reinterpret_cast<GPS_DETECT_MSG*>(pHeader);
        if (NMEA_PORT_INFO* p = T_NMEA_pGetPortInfoBySource(m->eSourceID)) {
            // The detection came by mail, so the port is marked as having received a sentence
            // before it is treated as detected.
            p->bSentenceReceived = TRUE;
            T_NMEA_vGPSDetected(p);
        }
        break;
    }
    case CMD_ID_NMEA_GPS_RATE: {
        auto* m = reinterpret_cast<GPS_RATE_MSG*>(pHeader);
        // Ports without a serial line and those where no receiver has been found have nothing to
        // set up.
        for (NMEA_PORT_INFO* p : s_NMEAPortInfo)
            if (p != nullptr && p->ePortType == NMEA_PORT_TYPE_SERIAL && p->eGPSType != GPS_TYPE_DISCONNECTED)
                T_NMEA_vSetupSentences(p, m->eView);
        break;
    }
    // These commands share the COMPASS_MSG layout, so one call passes on the command and its
    // value.
    case CMD_ID_COMPASS_HDG_RATE:
    case CMD_ID_COMPASS_BAUD_RATE:
    case CMD_ID_COMPASS_PNR_RATE:
    case CMD_ID_COMPASS_TEST_CMD:
    case CMD_ID_COMPASS_MODE_CMD:
        T_NMEA_vHandleCompassMail(g->Cmd, reinterpret_cast<COMPASS_MSG*>(pHeader)->s32CompassCmd);
        break;
    case CMD_ID_BLUETOOTH_REMOTE_TX:
        T_NMEA_vHandleDongleTx(reinterpret_cast<MSG_BLUETOOTH_REMOTE_TX*>(pHeader));
        break;
    case CMD_ID_GMSG_RECEIVE:
    case CMD_ID_GMSG_DISCONNECT:
    case CMD_ID_CLIENT_MONITOR_TIMEOUT:
    case CMD_ID_SERVER_MONITOR_TIMEOUT:
    case CMD_ID_NETWORK_REGISTER_4DATA:
        T_NMEA_bHandleNetworkMail(pHeader);
        break;
    case CMD_ID_NMEA_GPS_RESET: {
        auto* m = reinterpret_cast<GPS_RESET_MSG*>(pHeader);
        // The source ID comes from another task; one outside the range is ignored instead of being
        // looked up.
        if (m->eSourceID >= ID_NETWORK_GPS && m->eSourceID <= ID_EXTERNAL_AIS2)
            vResetReceiver(T_NMEA_pGetPortInfoBySource(m->eSourceID), m->eNMEAReset);
        break;
    }
    default:
        break;
    }
    H_MEMORY_vDumpMail(pHeader);
}

namespace {

// Carries out the work behind one signalled semaphore. It runs in the NMEA task, between two
// waits, so a long handler delays all the other sources.
void vDispatch(SEMA s)
{
    switch (s) {
    case SEMA_MBOX_NMEA:
        // Empties the mailbox, so mails that have piled up are handled together instead of one for
        // each wait.
        while (MSGHEADER* pMail = L_MBOX_Receive(NMEA_MBOX))
            T_NMEA_vHandleMail(pMail);
        break;
    case SEMA_QUEUE_RX1:
        T_NMEA_vHandleReceive(s_bIgnoreInput, pInternal());
        break;
    case SEMA_QUEUE_RX3:
        if (s_bEcho) {
            U16 u16Entry = 0;
            while (L_QUEUE_Get(Q_RECEIVE_UART3, &u16Entry) == 0) {
                // Queue entries are 16 bits wide and the character is the low byte: 0x0141 is
                // passed on as 0x41.
                const U8 c = (U8)u16Entry;
                L_QUEUE_Put(Q_TRANSMIT_UART1, &c);
            }
        } else {
            T_NMEA_vHandleReceive(s_bIgnoreInput, pExternal());
        }
        break;
    case SEMA_QUEUE_RX2:
        T_NMEA_vHandleReceive(s_bIgnoreInput, s_NMEAPortInfo[PORT_INDEX_EXTERNAL_AIS]);
        break;
    case SEMA_QUEUE_RX0:
        T_NMEA_vHandleReceive(s_bIgnoreInput, s_NMEAPortInfo[PORT_INDEX_EXTERNAL_AIS2]);
        break;
    case SEMA_TIMER_NMEA:
        // The wait list is handed over because the port handling may take a semaphore out of it
        // with T_NMEA_vWaitListRemove.
        T_NMEA_vHandleTimer(s_aWaitList);
        // The address may come late, and the message fabric after this task.
        T_NMEA_SetupNetworkInterface();
        break;
    case SEMA_NMEA_DETECTED:
        // vWaitListAdd skips what is already listed, so a repeated detection does not fill the
        // list with duplicates.
        vWaitListAdd(SEMA_QUEUE_RX3);
        vWaitListAdd(SEMA_QUEUE_RX2);
        vWaitListAdd(SEMA_QUEUE_RX0);
        break;
    case SEMA_OPEN_GPS_CHANNEL: {
        U16 u16Entry = 0;
        // Takes one entry off the queue and drops it, so that it is not echoed once echo mode is
        // on.
        L_QUEUE_Get(Q_RECEIVE_UART3, &u16Entry);
        s_bEcho = TRUE;
        vWaitListAdd(SEMA_QUEUE_RX3);
        break;
    }
    default:
        break;
    }
}

} // namespace

// ---- Port table ----

const NMEA_PORT_INITIALIZATION_DATA* T_NMEA_pGetInitializationData(GPS_SOURCE_ID eSourceID)
{
    for (const NMEA_PORT_INITIALIZATION_DATA& d : s_aInitializationData)
        if (d.eSourceID == eSourceID)
            return &d;
    return nullptr;
}

// Source IDs and table positions are separate numberings, and this is the one place that joins
// them. The result is an array index, so PORT_INDEX_INVALID must be ruled out before it is used as
// one.
PORT_INDEX T_NMEA_eGetPortIndex(GPS_SOURCE_ID eSourceID)
{
    switch (eSourceID) {
    case ID_NETWORK_GPS: return PORT_INDEX_NETWORK_GPS;
    case ID_GATEWAY_ATTACHED_GPS: return PORT_INDEX_GATEWAY_GPS;
    case ID_EXTERNAL_GPS: return PORT_INDEX_EXTERNAL_GPS;
    case ID_INTERNAL_GPS: return PORT_INDEX_INTERNAL_GPS;
    case ID_REMOTE_EXTERNAL_GPS: return PORT_INDEX_REMOTE_EXTERNAL_GPS;
    case ID_REMOTE_INTERNAL_GPS: return PORT_INDEX_REMOTE_INTERNAL_GPS;
    case ID_EXTERNAL_AIS: return PORT_INDEX_EXTERNAL_AIS;
    case ID_EXTERNAL_AIS2: return PORT_INDEX_EXTERNAL_AIS2;
    case ID_NMEA2K_GPS: return PORT_INDEX_NMEA2K_GPS;
    default: return PORT_INDEX_INVALID;
    }
}

NMEA_PORT_INFO* T_NMEA_pGetPortInfo(PORT_INDEX eIndex)
{
    // An index within the range can still give nullptr, namely until T_NMEA_pInitPortInfo has run
    // for that port. Callers have to test for it.
    return eIndex >= 0 && eIndex < PORT_INDEX_MAX ? pPublished(eIndex) : nullptr;
}

NMEA_PORT_INFO* T_NMEA_pGetPortInfoBySource(GPS_SOURCE_ID eSourceID)
{
    return T_NMEA_pGetPortInfo(T_NMEA_eGetPortIndex(eSourceID));
}

// Creates a port's record, or puts an existing one back to its initial state without moving it, so
// pointers to it stay usable. Returns nullptr for a source with no index or no table row.
NMEA_PORT_INFO* T_NMEA_pInitPortInfo(GPS_SOURCE_ID eSourceID)
{
    const PORT_INDEX e = T_NMEA_eGetPortIndex(eSourceID);
    const NMEA_PORT_INITIALIZATION_DATA* d = T_NMEA_pGetInitializationData(eSourceID);
    BOOLEAN bSCCG = FALSE;
    H_DATABASE_bFetchBoolean(FCID("SCCG"), &bSCCG, nullptr, nullptr);
    if (e == PORT_INDEX_INVALID || d == nullptr)
        return nullptr;
    // A new structure is filled before it is published to the other tasks.
    NMEA_PORT_INFO* p = s_NMEAPortInfo[e];
    const bool bNew = p == nullptr;
    if (bNew)
        p = static_cast<NMEA_PORT_INFO*>(H_MEMORY_pvCalloc(1, sizeof(NMEA_PORT_INFO)));
    if (d->ePortType == NMEA_PORT_TYPE_SERIAL) {
        // Allocated once and kept when the port is initialized again; only the contents are
        // cleared further down.
        if (p->pSerialInfo == nullptr)
            p->pSerialInfo = static_cast<NMEA_SERIAL_INFO*>(H_MEMORY_pvCalloc(1, sizeof(NMEA_SERIAL_INFO)));
        if (p->pRxParseInfo == nullptr)
            p->pRxParseInfo = static_cast<RX_PARSE_INFO*>(H_MEMORY_pvCalloc(1, sizeof(RX_PARSE_INFO)));
    }
    // Must come before the memset, which clears the pointer and would leak the array.
    if (p->pnSatsInUse != nullptr)
        H_MEMORY_vFree(p->pnSatsInUse);
    // The two pointers are carried across the memset in local variables, or their structures would
    // be lost.
    NMEA_SERIAL_INFO* s = p->pSerialInfo;
    RX_PARSE_INFO* r = p->pRxParseInfo;
    memset(static_cast<void*>(p), 0, sizeof *p);
    p->pSerialInfo = s;
    p->pRxParseInfo = r;
    p->eState = NMEA_STATE_OFFLINE;
    p->eGPSType = GPS_TYPE_DISCONNECTED;
    p->ePortType = d->ePortType;
    p->eSentenceRate = NMEA_SENTENCE_RATE_UNKNOWN;
    p->eSourceID = eSourceID;
    p->GPSWritePriority = d->GPSWritePriority;
    p->bCalculateCOG = bSCCG;
    p->fcidGPSStatus = d->fcidGPSStatus;
    if (s != nullptr) {
        memset(static_cast<void*>(s), 0, sizeof *s);
        s->u8Port = d->u8PortNumber;
        s->nBaudRate = s->nNewBaudRate = d->nBaudRate;
        s->RxDataQueue = d->RxDataQueue;
        s->TxDataQueue = d->TxDataQueue;
        // Initializing a serial port also releases a lock on its UART.
        s_aPortStatusArray[d->u8PortNumber & 3] = {FALSE, FALSE};
    }
    if (r != nullptr) {
        memset(static_cast<void*>(r), 0, sizeof *r);
        r->eReceiveState = WAITING_DOLLAR;
    }
    // Done last, after all fields are filled. When the port is only reset the pointer is already
    // in the table and stays the same.
    if (bNew)
        std::atomic_ref<NMEA_PORT_INFO*>(s_NMEAPortInfo[e]).store(p, std::memory_order_release);
    return p;
}

// ---- Task-wide state ----

U32 T_NMEA_u32SystemState(void) { return s_u32SystemState; }
void T_NMEA_vSetSystemState(U32 u32State) { s_u32SystemState = u32State; }
BOOLEAN T_NMEA_bEchoMode(void) { return s_bEcho; }

// Tells whether the semaphore is in the wait list now; the search ends at the first 0, as the list
// is dense.
BOOLEAN T_NMEA_bWaitsFor(SEMA s)
{
    for (int i = 0; i < WAIT_LIST_SLOTS && s_aWaitList[i] != 0; ++i)
        if (s_aWaitList[i] == s)
            return TRUE;
    return FALSE;
}
void T_NMEA_vSetEchoMode(BOOLEAN bOn) { s_bEcho = bOn; }
U32 T_NMEA_u32PreferredSource(void) { return s_u32SGPP; }

// ---- Settings and menus ----

void T_NMEA_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    // A reset writes the factory values with P_NORMAL, an ordinary start with P_DEFAULT_SETTING.
    const U32 prio = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    H_DATABASE_bUpdateEverythingBoolean(FCID("SNOE"), FALSE, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    BOOLEAN bOut = FALSE;
    // Read back instead of assumed FALSE, since the data store may have kept a value set earlier.
    H_DATABASE_bFetchBoolean(FCID("SNOE"), &bOut, nullptr, nullptr);
    s_bNmeaOutput = bOut;
    H_DATABASE_bUpdateEverythingBoolean(FCID("SNGE"), TRUE, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SNNE"), TRUE, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SVGD"), FALSE, prio, D_UNKNOWN, &s_textDiagnosticView,
                                        DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SGPP"), ID_AUTO_SELECT, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SNAM"), 3, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SLBL"), TRUE, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SAIS"), FALSE, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("STCL"), 300, prio, D_TIME, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("SCHO"), 0, prio, D_SIGNED32, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SNHL"), FALSE, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("GPSC"), 6, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SGPO"), 0, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // Back to the state at start. T_NMEA_vCompassDisconnect then does nothing until
    // T_NMEA_vSetCompassDisconnected(FALSE) has been called.
    s_bCompassDisconnected = TRUE;
    s_bCompassIdentified = FALSE;
}

// Rebuilds the source selector from the receivers present. Auto comes first, then each receiver
// whose status key is valid and not 0: with "GPSE" set and "GPSI" 0 the list is Auto, External GPS
// and n is 2.
void T_NMEA_vRegenerateGPSSourcePriorityMenu(void)
{
    const NMEA_NAV_CALLS* const pNav = T_NMEA_UPCALLS_pNav();
    const TEXT_TABLE* pNavTab = pNav != nullptr ? pNav->pNavTab : nullptr;
    // Without the navigation tab there is nowhere to put the menu, so the lists are left
    // untouched.
    if (pNavTab == nullptr)
        return;
    U32 n = 0;
    s_apSources[n] = &s_textAuto;
    s_au32Sources[n++] = ID_AUTO_SELECT;
    U32 u32 = 0;
    if (T_NMEA_bFetchValidU32(FCID("GPSE"), &u32) && u32 != 0) {
        s_apSources[n] = &s_textExternal;
        s_au32Sources[n++] = ID_EXTERNAL_GPS;
    }
    if (T_NMEA_bFetchValidU32(FCID("GPSI"), &u32) && u32 != 0) {
        s_apSources[n] = &s_textInternal;
        s_au32Sources[n++] = ID_INTERNAL_GPS;
    }
    // The old item is removed before anything is registered, so a rebuild does not show the
    // selector twice.
    U_MENU_bUnregisterMainMenuItem(&s_textOverride, pNavTab);
    BOOLEAN bFef = FALSE;
    BOOLEAN bValid = FALSE;
    // A flag that cannot be fetched or is not valid counts as FALSE. If either flag is TRUE the
    // selector stays removed.
    const bool bFactoryFef = H_DATABASE_bFetchBoolean(FCID("SFEF"), &bFef, &bValid, nullptr) && bValid && bFef;
    BOOLEAN bReady = FALSE;
    const bool bEthernet = H_DATABASE_bFetchBoolean(FCID("IERD"), &bReady, &bValid, nullptr) && bValid && bReady;
    if (!bFactoryFef && !bEthernet)
        U_MENU_bRegisterMainSelectorMenu(&s_textOverride, pNavTab, MENU_GPS_RECEIVER_OVERRIDE, FCID("SGPP"), n,
                                         s_apSources, s_au32Sources, M_ADVANCED);
}

// ---- Queries ----

// The fix qualities and the data time-out are read by the SLP client and
// the Ethernet task while the NMEA task writes them.
U32 T_NMEA_u32GetInternalIPFI(void)
{
    // 0 also stands for a port that has not been set up. A relaxed load is enough, as the value is
    // read alone and nothing else depends on its order.
    NMEA_PORT_INFO* p = pInternal();
    return p != nullptr ? std::atomic_ref<U32>(p->u32PFI).load(std::memory_order_relaxed) : 0;
}
U32 T_NMEA_u32GetExternalIPFI(void)
{
    NMEA_PORT_INFO* p = pExternal();
    return p != nullptr ? std::atomic_ref<U32>(p->u32PFI).load(std::memory_order_relaxed) : 0;
}
U32 T_NMEA_u32GetGPSType(BOOLEAN bExternal)
{
    const NMEA_PORT_INFO* p = bExternal ? pExternal() : pInternal();
    return p != nullptr ? (U32)p->eGPSType : 0;
}
int T_NMEA_u32GetExternalDataTimeout(void)
{
    NMEA_PORT_INFO* p = pExternal();
    return p != nullptr ? std::atomic_ref<int>(p->nDataTimeout).load(std::memory_order_relaxed) : 0;
}

// Meant to be called from any task: the reset itself is done by the NMEA task when it handles the
// mail, so it has not happened yet when this returns.
void T_NMEA_vResetGPS(NMEA_RESET eNMEAReset, GPS_SOURCE_ID eSourceID)
{
    auto* pMail = static_cast<GPS_RESET_MSG*>(H_MEMORY_pvCalloc(1, sizeof(GPS_RESET_MSG)));
    pMail->Header.Cmd = CMD_ID_NMEA_GPS_RESET;
    pMail->eSourceID = eSourceID;
    pMail->eNMEAReset = eNMEAReset;
    if (L_MBOX_Send(NMEA_MBOX, &pMail->Header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// Derives the fix from "IGSM" and "IPFI", with the tests in order of precedence. IPFI 2 with IGSM
// 3 gives ENHANCED, IPFI 1 with IGSM 3 gives 3D, and IGSM 1 or IPFI 0 gives NONE.
GPSFixType T_NMEA_pFixTypeEnum(void)
{
    U32 u32Gsm = 0;
    U32 u32Pfi = 0;
    if (!T_NMEA_bFetchValidU32(FCID("IGSM"), &u32Gsm) || u32Gsm == 1 || !T_NMEA_bFetchValidU32(FCID("IPFI"), &u32Pfi) || u32Pfi == 0)
        return GPS_FIXTYPE_NONE;
    // Tested before the 2D and 3D cases, so an enhanced fix is reported as such whatever its
    // dimension.
    if (u32Pfi != 1)
        return GPS_FIXTYPE_ENHANCED;
    if (u32Gsm == 2)
        return GPS_FIXTYPE_2D;
    if (u32Gsm == 3)
        return GPS_FIXTYPE_3D;
    return GPS_FIXTYPE_UNKNOWN;
}

// The text for the current fix. It differs from T_NMEA_pFixTypeEnum in two ways: a valid "GPSC" is
// enough where "IGSM" is not valid, and IGSM 1 does not mean no fix, so IPFI 1 with IGSM 1 gives
// "Unknown".
const TEXT_TABLE* T_NMEA_pFixType(void)
{
    U32 u32Pfi = 0;
    U32 u32Gsm = 0;
    BOOLEAN bGsmValid = FALSE;
    const bool bGsm = H_DATABASE_bFetchU32(FCID("IGSM"), &u32Gsm, &bGsmValid, nullptr);
    U32 u32Compass = 0;
    if (!T_NMEA_bFetchValidU32(FCID("IPFI"), &u32Pfi) || u32Pfi == 0 ||
        !((bGsm && bGsmValid) || T_NMEA_bFetchValidU32(FCID("GPSC"), &u32Compass)))
        return &s_aFixTexts[GPS_FIXTYPE_NONE];
    if (u32Pfi != 1)
        return &s_aFixTexts[GPS_FIXTYPE_ENHANCED];
    if (bGsm && u32Gsm == 2)
        return &s_aFixTexts[GPS_FIXTYPE_2D];
    if (bGsm && u32Gsm == 3)
        return &s_aFixTexts[GPS_FIXTYPE_3D];
    return &s_aFixTexts[GPS_FIXTYPE_UNKNOWN];
}

const TEXT_TABLE* T_NMEA_pFixTypeFromEnum(GPSFixType e)
{
    // A value outside the enumeration gives "Unknown" instead of reading beyond the table.
    return e >= GPS_FIXTYPE_UNKNOWN && e <= GPS_FIXTYPE_FIX ? &s_aFixTexts[e] : &s_aFixTexts[GPS_FIXTYPE_UNKNOWN];
}

void T_NMEA_vCalFuturePos(const POINT* ptCurPointMM, POINT* ptFuturePointMM, double speed, double cog,
                          double timeMin)
{
    // The course is rounded to whole degrees, since the navigation sine and cosine are called with
    // an integer: 90.4 becomes 90.
    const S32 h = (S32)std::lround(cog);
    // One knot is 1852 m an hour, or 30.8667 m a minute, so this is the distance in whole metres.
    // 10 knots for 1 minute give 308.67, cut to 308.
    const double dDistance = std::trunc(speed * 30.866666666666667 * timeMin);
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    // The scale depends on the y position and is in 1024ths; the fallback of 1024 leaves the
    // distance unchanged.
    const S64 s64Scale = n != nullptr && n->pfnScalingMMPerKm != nullptr ? n->pfnScalingMMPerKm(ptCurPointMM->y) : 1024;
    const S64 d = (S64)dDistance * s64Scale / 1024;
    S64 s64Sin = 0;
    S64 s64Cos = 0;
    if (n != nullptr && n->pfnIntSin != nullptr && n->pfnIntCos != nullptr) {
        s64Sin = n->pfnIntSin(h);
        s64Cos = n->pfnIntCos(h);
    } else {
        // Same form as the navigation calls: the value times 65536. At 90 degrees the sine is
        // 65536 and the cosine 0.
        s64Sin = std::lround(std::sin(h * M_PI / 180.0) * 65536.0);
        s64Cos = std::lround(std::cos(h * M_PI / 180.0) * 65536.0);
    }
    // The shift takes the factor 65536 out again; the product is 64 bits wide so it does not
    // overflow before that. With the course 90 and d 308, x grows by 308 and y stays.
    ptFuturePointMM->x = (S32)(ptCurPointMM->x + ((s64Sin * d) >> 16));
    ptFuturePointMM->y = (S32)(ptCurPointMM->y + ((s64Cos * d) >> 16));
}

float T_NMEA_fUpdateHeading(BOOLEAN bCOGValid, float fCourseOvrGnd, float fSpeedOvrGnd, U32 priority)
{
    float f = fCourseOvrGnd;
    // Below 0.25, or without a valid course, the last stored heading is used, as the course of a
    // boat at rest wanders. The negated form also sends a NaN speed this way.
    if (!(bCOGValid && fSpeedOvrGnd >= 0.25f))
        H_DATABASE_bFetchFloat(FCID("IHDG"), &f, nullptr, nullptr);
    // Written in both cases, so a heading that is merely held gets a fresh entry with its time-out
    // too.
    H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), f, priority, D_HEADING, nullptr, NMEA_TIMEOUT_S);
    return f;
}

// ---- The task ----

void T_NMEA_vMain(void)
{
    srandom((unsigned)time(nullptr) ^ (unsigned)getpid());
    T_NMEA_vHoldReceiveWhileWaiting(TRUE);
    // TRUE here means that "TNME" was already registered. Two tasks cannot share the mailbox, so
    // this ends in a reset.
    if (H_DATABASE_bUpdateEverythingU32(FCID("TNME"), (U32)NMEA_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER))
        vFatal(__LINE__, "Somebody else registered the NMEA Task Mailbox");
    T_NMEA_vResetParser();
    T_NMEA_AIS_vInit();
    // Comes before the registrations and fetches below, so the settings exist when they are read.
    T_NMEA_vSetDefaultSettings(FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SGPP"), NMEA_MBOX, TRUE, FALSE, TRUE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SNOE"), NMEA_MBOX, TRUE, FALSE, TRUE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("CCST"), NMEA_MBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SFEF"), NMEA_MBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("IERD"), NMEA_MBOX, TRUE, FALSE, FALSE);
    T_NMEA_SetupNetworkInterface();
    U32 u32State = 0;
    // Picks up a state set before this task started; later changes come as "CCST" mails.
    if (H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr))
        s_u32SystemState = u32State;
    H_DATABASE_bRegisterForDataWithConditions(FCID("CVEW"), NMEA_MBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SCCG"), TRUE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SCCG"), NMEA_MBOX, TRUE, FALSE, FALSE);

    T_NMEA_pInitPortInfo(ID_NMEA2K_GPS);
    T_NMEA_pInitPortInfo(ID_INTERNAL_GPS);
    // No receiver has been detected yet, and with 0 the override menu leaves the entry out.
    H_DATABASE_bUpdateEverythingU32(FCID("GPSI"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    U_UART_bAllocateChannel(1);
    // A '=' on UART 3 signals the semaphore that turns echo mode on in vDispatch.
    U_UART_bRegisterForChannel(3, '=', SEMA_OPEN_GPS_CHANNEL);
    H_DATABASE_bRegisterForDataWithConditions(FCID("GPSI"), NMEA_MBOX, TRUE, TRUE, FALSE);

    T_NMEA_pInitPortInfo(ID_EXTERNAL_GPS);
    H_DATABASE_bUpdateEverythingU32(FCID("GPSE"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // A '$' starts an ordinary NMEA sentence and a '!' an AIS one. Either signals
    // SEMA_NMEA_DETECTED, which brings the receive queues into the wait list.
    U_UART_bRegisterForChannel(3, '$', SEMA_NMEA_DETECTED);
    H_DATABASE_bRegisterForDataWithConditions(FCID("GPSE"), NMEA_MBOX, TRUE, TRUE, FALSE);

    T_NMEA_pInitPortInfo(ID_NETWORK_GPS);
    T_NMEA_pInitPortInfo(ID_EXTERNAL_AIS);
    T_NMEA_pInitPortInfo(ID_EXTERNAL_AIS2);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SITP"), FALSE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    U_UART_bRegisterForChannel(3, '!', SEMA_NMEA_DETECTED);
    U_UART_bRegisterForChannel(2, '!', SEMA_NMEA_DETECTED);
    U_UART_bRegisterForChannel(0, '!', SEMA_NMEA_DETECTED);

    memset(s_aPortStatusArray, 0, sizeof s_aPortStatusArray);
    H_DATABASE_bRegisterForDataWithConditions(FCID("GPSC"), NMEA_MBOX, TRUE, TRUE, FALSE);
    U32 u32Rate = 0;
    // Fetched directly so the stored rate is known before a receiver is set up; later choices come
    // through the registration below.
    if (T_NMEA_bFetchValidU32(FCID("SGPO"), &u32Rate))
        s_U32UbloxGPSFreq = u32Rate;
    H_DATABASE_bRegisterForDataWithConditions(FCID("SGPO"), NMEA_MBOX, TRUE, FALSE, TRUE);
    T_NMEA_vClearDumps();
    // Only allocated here; vRunSystem starts it. Without it the port states would not advance, so
    // failure is fatal.
    s_pTimer = L_TIMER_Allocate();
    if (s_pTimer == nullptr)
        vFatal(__LINE__, "NO TIMER");

    for (;;) {
        // The list is passed anew on each round, so a semaphore added or removed by a handler
        // counts from the next wait.
        const SEMA s = L_SEMA_WaitMultiple(s_aWaitList);
        if (s > 0)
            vDispatch(s);
    }
}

// The port state machine's release of UART 3 takes 22 out of the list.
void T_NMEA_vWaitListRemove(SEMA* pWaitList, SEMA s)
{
    // Closes the gap in place and keeps the order: removing b from a, b, c, 0 leaves a, c, 0. The
    // list must stay dense because its readers stop at the first 0.
    int nTo = 0;
    for (int i = 0; i < WAIT_LIST_SLOTS && pWaitList[i] != 0; ++i)
        if (pWaitList[i] != s)
            pWaitList[nTo++] = pWaitList[i];
    // Clears the slots left over at the end, where old entries would otherwise remain as
    // duplicates.
    for (int i = nTo; i < WAIT_LIST_SLOTS; ++i)
        pWaitList[i] = 0;
}

BOOLEAN T_NMEA_bIgnoringInput(void) { return s_bIgnoreInput; }
void T_NMEA_vSetIgnoreInput(BOOLEAN bIgnore) { s_bIgnoreInput = bIgnore; }
U32 T_NMEA_u32UbloxFreq(void) { return s_U32UbloxGPSFreq; }
BOOLEAN T_NMEA_bNmeaOutput(void) { return s_bNmeaOutput; }
// The mask keeps the index within the four entries, so 4 is taken as UART 0.
BOOLEAN T_NMEA_bUartLocked(U8 u8Uart) { return s_aPortStatusArray[u8Uart & 3].bLocked; }

void T_NMEA_vLockUart(U8 u8Uart)
{
    // Logged only when the lock is new, so repeated calls do not fill the log.
    if (!s_aPortStatusArray[u8Uart & 3].bLocked)
        log_me("UART %u locked", (unsigned)(u8Uart & 3));
    s_aPortStatusArray[u8Uart & 3].bLocked = TRUE;
}

// The heading sensor's disconnect: "GPSC" := 0 once, and it is no longer
// identified.
void T_NMEA_vCompassDisconnect(void)
{
    // Makes a repeated call do nothing, so "GPSC" is written once for each disconnect.
    if (s_bCompassDisconnected)
        return;
    H_DATABASE_bUpdateEverythingU32(FCID("GPSC"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    s_bCompassIdentified = FALSE;
    s_bCompassDisconnected = TRUE;
}

BOOLEAN T_NMEA_bCompassDisconnected(void) { return s_bCompassDisconnected; }
void T_NMEA_vSetCompassDisconnected(BOOLEAN b) { s_bCompassDisconnected = b; }
BOOLEAN T_NMEA_bCompassIdentified(void) { return s_bCompassIdentified; }
void T_NMEA_vSetCompassIdentified(BOOLEAN b) { s_bCompassIdentified = b; }

// TRUE only if the key could be fetched and its value is valid; callers must not use the value
// otherwise.
BOOLEAN T_NMEA_bFetchValidU32(FOURCHARID k, U32* pu32)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(k, pu32, &bValid, nullptr) && bValid;
}
