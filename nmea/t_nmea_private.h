// Inside the NMEA task: the port table's records, the receive state, and
// the calls between the task, the receive machine and the parser. Only
// nmea/ and its tests include this.
#pragma once

#include "nmea/t_nmea.h"

#include "graphics/g_fonts.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "ui/t_menu.h" // SEMA_GPS_DETECTED
#include "ui/u_view.h" // SEMA_VIEW_UPDATE, LAYER_ID, DRAW_FUNCTION

// ---- Kernel objects ----

constexpr SEMA SEMA_QUEUE_RX0 = 16;
constexpr SEMA SEMA_QUEUE_RX1 = 18;
constexpr SEMA SEMA_QUEUE_RX2 = 20;
constexpr SEMA SEMA_QUEUE_RX3 = 22;
constexpr SEMA SEMA_MBOX_NMEA = 44;
constexpr SEMA SEMA_TIMER_NMEA = 82;
constexpr SEMA SEMA_NMEA_DETECTED = 107;
constexpr SEMA SEMA_USER_TEST = 115;
constexpr SEMA SEMA_OPEN_GPS_CHANNEL = 136;

constexpr QUEUE Q_RECEIVE_UART0 = 2;
constexpr QUEUE Q_TRANSMIT_UART1 = 3;
constexpr QUEUE Q_RECEIVE_UART1 = 4;
constexpr QUEUE Q_RECEIVE_UART2 = 6;
constexpr QUEUE Q_TRANSMIT_UART3 = 7;
constexpr QUEUE Q_RECEIVE_UART3 = 8;

constexpr U32 NMEA_TIMEOUT_S = 4; // time-out of every value learnt from a source

// ---- The port table ----

typedef enum tag_NMEA_PORT_TYPE : int {
    NMEA_PORT_TYPE_SERIAL = 0,
    NMEA_PORT_TYPE_NETWORK = 1,
    NMEA_PORT_TYPE_GATEWAY = 2,
    NMEA_PORT_TYPE_NMEA2K = 3
} NMEA_PORT_TYPE;

typedef enum tag_PORT_INDEX : int {
    PORT_INDEX_INVALID = -1,
    PORT_INDEX_NETWORK_GPS = 0,
    PORT_INDEX_GATEWAY_GPS = 1,
    PORT_INDEX_EXTERNAL_GPS = 2,
    PORT_INDEX_INTERNAL_GPS = 3,
    PORT_INDEX_REMOTE_EXTERNAL_GPS = 4,
    PORT_INDEX_REMOTE_INTERNAL_GPS = 5,
    PORT_INDEX_EXTERNAL_AIS = 6,
    PORT_INDEX_EXTERNAL_AIS2 = 7,
    PORT_INDEX_NMEA2K_GPS = 8,
    PORT_INDEX_MAX = 9
} PORT_INDEX;

typedef enum tag_NMEA_STATE : int {
    NMEA_STATE_OFFLINE = 0,
    NMEA_STATE_SCAN = 1,
    NMEA_STATE_DETECT = 2,
    NMEA_STATE_IDENT = 3,
    NMEA_STATE_INIT = 4,
    NMEA_STATE_RESET = 5,
    NMEA_STATE_BAUDRATE = 6,
    NMEA_STATE_NAVMAN_SBAS_1 = 7,
    NMEA_STATE_NAVMAN_SBAS_2 = 8,
    NMEA_STATE_NAVMAN_SBAS_3 = 9,
    NMEA_STATE_ONLINE = 10
} NMEA_STATE;

typedef enum tag_NMEA_SENTENCE_RATE : int {
    NMEA_SENTENCE_RATE_UNKNOWN = 0,
    NMEA_SENTENCE_RATE_DIAG = 1,
    NMEA_SENTENCE_RATE_TEST = 2,
    NMEA_SENTENCE_RATE_CHART = 3
} NMEA_SENTENCE_RATE;

typedef struct tag_NMEA_PORT_INITIALIZATION_DATA {
    GPS_SOURCE_ID eSourceID;
    NMEA_PORT_TYPE ePortType;
    U8 u8PortNumber;
    int nBaudRate;
    QUEUE RxDataQueue; // 0: none
    QUEUE TxDataQueue;
    ITEM_PRIORITY GPSWritePriority;
    FOURCHARID fcidGPSStatus; // 0: none
} NMEA_PORT_INITIALIZATION_DATA;

typedef enum tag_NMEA_RECEIVE_STATE : int {
    WAITING_DOLLAR = 0,
    WAITING_STAR = 1,
    WAITING_CHECKSUM1 = 2,
    WAITING_CHECKSUM2 = 3,
    WAITING_SCHAR2 = 4,
    WAITING_CLASS = 5,
    WAITING_ID = 6,
    WAITING_LENGTH1 = 7,
    WAITING_LENGTH2 = 8,
    WAITING_PAYLOAD = 9,
    WAITING_CHECKSUMA = 10,
    WAITING_CHECKSUMB = 11,
    WAITING_NM_SCHAR2 = 12,
    WAITING_NM_LENGTH1 = 13,
    WAITING_NM_LENGTH2 = 14,
    WAITING_NM_PAYLOAD = 15,
    WAITING_NM_CHECKSUM1 = 16,
    WAITING_NM_CHECKSUM2 = 17
} NMEA_RECEIVE_STATE;

constexpr int RX_SENTENCE_CHARS = 150;

typedef struct tag_RX_PARSE_INFO {
    NMEA_RECEIVE_STATE eReceiveState;
    int nCharCount;
    char sSentence[RX_SENTENCE_CHARS + 1]; // one more for the terminator of a full text
    U8 cGivenChecksum;
    U8 cRunningChecksum;
    U32 u32LengthLSW;
    U32 u32Length;
    U8 cGivenChecksumA;
    U8 cRunningChecksumA;
    U8 cGivenChecksumB;
    U8 cRunningChecksumB;
    U16 u16Length;
    U16 u16RunningChecksum;
    U16 u16GivenChecksum;
} RX_PARSE_INFO;

typedef struct tag_NMEA_SERIAL_INFO {
    U8 u8Port;
    U8 u8BaudRateIndex;
    U8 u8BaudShiftCounter;
    int nBaudRate;
    int nNewBaudRate;
    QUEUE RxDataQueue;
    QUEUE TxDataQueue;
} NMEA_SERIAL_INFO;

// What a port's receive path threw away, by reason.
typedef struct tag_NMEA_DROP_COUNTS {
    U32 u32BadChecksum;  // text whose checksum did not match, or a non-hex digit
    U32 u32BadCharacter; // a control character inside a text, or a receive error
    U32 u32TooLong;      // no end within the sentence limit
    U32 u32ShortBinary;  // a binary message too short for what it carries
    U32 u32BadBinary;    // a binary message of another kind or with a wrong sum
} NMEA_DROP_COUNTS;

typedef struct tag_NMEA_PORT_INFO {
    NMEA_STATE eState;
    GPS_TYPE eGPSType;
    NMEA_PORT_TYPE ePortType;
    NMEA_SENTENCE_RATE eSentenceRate;
    GPS_SOURCE_ID eSourceID;
    U32 GPSWritePriority;
    BOOLEAN bDataReceived;
    BOOLEAN bSentenceReceived;
    BOOLEAN bBinaryMsgReceived;
    BOOLEAN bAccessoryHeard; // a remote dongle's sentence came: the port is in use without a receiver
    BOOLEAN bConfiguredNavmanSBAS;
    BOOLEAN bChannelIsAIS;
    BOOLEAN bCalculateCOG;
    BOOLEAN bReceivedVELNED;
    float fLastCOG;
    FOURCHARID fcidGPSStatus;
    int nDataTimeout; // ticks since data came; read by other tasks: written atomically
    int nStateTimeout;
    int nWarmStarts;
    U32 u32PFI; // read by other tasks: written atomically
    float fPositionError;
    S32* pnSatsInUse; // 12 satellite numbers of the last GSA
    NMEA_SERIAL_INFO* pSerialInfo;
    RX_PARSE_INFO* pRxParseInfo;
    double RMC_Lat;
    double RMC_Lon;
    double RMC_pre_Lat;
    double RMC_pre_Lon;
    NMEA_DROP_COUNTS drops;
} NMEA_PORT_INFO;

constexpr int NMEA_SATS_IN_USE = 12;

// The constant rows, found by source.
const NMEA_PORT_INITIALIZATION_DATA* T_NMEA_pGetInitializationData(GPS_SOURCE_ID eSourceID);
PORT_INDEX T_NMEA_eGetPortIndex(GPS_SOURCE_ID eSourceID);
// The record of a port, null while it has none.
NMEA_PORT_INFO* T_NMEA_pGetPortInfo(PORT_INDEX eIndex);
NMEA_PORT_INFO* T_NMEA_pGetPortInfoBySource(GPS_SOURCE_ID eSourceID);
// (Re)initialises the record of a source; null for a source without one.
NMEA_PORT_INFO* T_NMEA_pInitPortInfo(GPS_SOURCE_ID eSourceID);

// Handles one mail of mailbox 19 by its command word and disposes of it.
void T_NMEA_vHandleMail(MSGHEADER* pMail);

// ---- Task-wide state the receive path and the parser read ----

U32 T_NMEA_u32SystemState(void);
void T_NMEA_vSetSystemState(U32 u32State);
// A U32 key's value when the key is there and its value valid.
BOOLEAN T_NMEA_bFetchValidU32(FOURCHARID k, U32* pu32);
BOOLEAN T_NMEA_bEchoMode(void);
// Whether the task's wait list holds the semaphore: the receive queues
// whose semaphores it holds are the ones the task serves.
BOOLEAN T_NMEA_bWaitsFor(SEMA s);
void T_NMEA_vSetEchoMode(BOOLEAN bOn);
// The preferred source as last stored from "SGPP".
U32 T_NMEA_u32PreferredSource(void);

// ---- Receive machine ----

constexpr int NMEA_OTP_TEXT_CHARS = 412;
constexpr int NMEA_LLC_TEXT_CHARS = 100;

// Drains the port's receive queue through the receive machine: first the
// entries held from it while the task waited, then the queue.
void T_NMEA_vHandleReceive(BOOLEAN bIgnoreInput, NMEA_PORT_INFO* pNMEAPortInfo);
// Marks the calling thread as the NMEA task (or no longer): its waits
// (T_NMEA_vSleep) then keep taking what the serial ports' receive queues
// fill with, so a fast receiver loses nothing while the task identifies or
// sets up a receiver.
void T_NMEA_vHoldReceiveWhileWaiting(BOOLEAN bOn);
// On the marked thread: moves what waits in the receive queues of the
// serial ports the task serves (their semaphores in its wait list; the
// external port's not in echo mode) behind the entries held for each;
// elsewhere nothing. A port handed back to the serial-port task, or taken
// by the PC-connect or test service, is left alone.
void T_NMEA_vHoldReceived(void);
// Empties the port's receive queue and what is held from it.
void T_NMEA_vPurgeReceive(const NMEA_SERIAL_INFO* s);
// One queue entry (character in the low byte, error flags in bits 8-11).
void T_NMEA_vReceiveEntry(NMEA_PORT_INFO* pNMEAPortInfo, U16 u16Entry);
// Empties both receiver dump texts.
void T_NMEA_vClearDumps(void);
const char* T_NMEA_pcOtpText(void);
const char* T_NMEA_pcLlcText(void);
// Sends a stored binary message with its 15-bit sum filled in, and waits
// until the port's transmit queue is empty, plus 100 ms.
void T_NMEA_vSendSirfMessage(NMEA_PORT_INFO* pPortInfo, const U8* pu8Template, int nBytes);
extern const U8 g_au8SirfSwitchToNmea[32];
// The two hexadecimal digits of a text's checksum over the characters
// between the start character and '*'.
U8 T_NMEA_u8Checksum(const char* pcBetween, size_t nChars);
// Replaces the "XX" after the '*' of a sentence with its checksum.
void T_NMEA_vFillChecksum(char* pcSentence);

// ---- Parser ----

// Parses one sentence (without its start character; '*' and the checksum
// digits may follow), in place.
void T_NMEA_vParseSentence(char* pSentence, NMEA_PORT_INFO* pNMEAPortInfo);
BOOLEAN T_NMEA_bParseLatLon(char** ppSentence, U32 priority, double* pLat, double* pLon);
BOOLEAN T_NMEA_bUpdateLatLon(const double* pNewPos, U32 TimeOfPos, U32 priority);
// Back to the state of a task start: smoothing sets, satellite arbitration,
// heading smoothing, the inline-test records, the position cache.
void T_NMEA_vResetParser(void);

// ---- Task-wide state of the port state machine and the set-up ----

// "SGPO": 1 asks the u-blox receiver for its faster rate.
U32 T_NMEA_u32UbloxFreq(void);
// "SNOE" as last seen: NMEA 0183 output on.
BOOLEAN T_NMEA_bNmeaOutput(void);
void T_NMEA_vSetIgnoreInput(BOOLEAN bIgnore);
// The UART lock records: a locked UART is left alone by the scan.
BOOLEAN T_NMEA_bUartLocked(U8 u8Uart);
void T_NMEA_vLockUart(U8 u8Uart);
// The heading sensor: disconnect (writes "GPSC" := 0 once), and the two
// flags of its identification.
void T_NMEA_vCompassDisconnect(void);
BOOLEAN T_NMEA_bCompassDisconnected(void);
void T_NMEA_vSetCompassDisconnected(BOOLEAN b);
BOOLEAN T_NMEA_bCompassIdentified(void);
void T_NMEA_vSetCompassIdentified(BOOLEAN b);

// ---- The serial ports as the set-up and the state machine drive them ----

// The calls every byte and rate change goes through; tests install a fake
// port in their place. Null entries (or no table) use the serial-port task.
typedef struct tag_NMEA_PORT_CALLS {
    BOOLEAN (*pfnTransmit)(U8 u8Port, const char* pcData, int nSize);
    BOOLEAN (*pfnChangeBaudRate)(U8 u8Port, U32 u32Baud);
    BOOLEAN (*pfnReleaseChannel)(U8 u8Port, BOOLEAN bForce4800);
    void (*pfnSleep)(TICKS ticks);
    // Entries still in the port's transmit queue.
    int (*pfnTxPending)(QUEUE q);
} NMEA_PORT_CALLS;
void T_NMEA_vInstallPortCalls(const NMEA_PORT_CALLS* pCalls);
BOOLEAN T_NMEA_bTransmit(U8 u8Port, const char* pcData, int nSize);
BOOLEAN T_NMEA_bSetUartRate(U8 u8Port, U32 u32Baud);
void T_NMEA_vSleep(TICKS ticks);
// Gives the UART back to the serial-port task at 4800 baud.
void T_NMEA_vReleaseUart(U8 u8Port);
// Polls the transmit queue every 100 ms until it is empty (a bounded
// number of times), then waits 100 ms more.
void T_NMEA_vWaitTransmitted(const NMEA_SERIAL_INFO* s);
// Fills the "XX" after '*' with the checksum and sends the text.
void T_NMEA_vSendSentence(U8 u8Port, const char* pcTemplate);

// ---- Receiver set-up ----

typedef enum tag_UBLOX_ACQUISITION_MODE : U32 {
    NORMAL_MODE = 0,
    FAST_MODE = 1,
    HIGH_SENSITIVITY = 2,
    AUTO_MODE = 3
} UBLOX_ACQUISITION_MODE;

constexpr S32 NMEA_VIEW_CURRENT = -3;
constexpr LAYER_ID NMEA_DIAGNOSTIC_VIEW = 153;   // the GPS diagnostic view
constexpr LAYER_ID NMEA_INLINE_TEST_VIEW = 331;  // the inline test's layer
constexpr LAYER_ID NMEA_INFO_DIAGNOSTIC_LAYER = 248;

void T_NMEA_vIdentifyGPS(NMEA_PORT_INFO* p);
void T_NMEA_vInitializeGPS(NMEA_RESET eReset, NMEA_PORT_INFO* p);
void T_NMEA_vTransmitUBloxInitialization(NMEA_RESET eReset, NMEA_PORT_INFO* p);
void T_NMEA_vTransmitNavmanInitialization(NMEA_RESET eReset, NMEA_PORT_INFO* p);
void T_NMEA_vSetupSentences(NMEA_PORT_INFO* p, S32 eView);
void T_NMEA_vSetupUBloxSentences(NMEA_PORT_INFO* p);
void T_NMEA_vSetupNavmanSentences(NMEA_PORT_INFO* p);
void T_NMEA_vTransmitAcquisitionMode(U32 u32Mode, BOOLEAN bStartUp, U8 u8Port);
void T_NMEA_vChangeBaudRate(int nBaudRate, NMEA_PORT_INFO* p);
void T_NMEA_vNavmanSwitchToBinary(NMEA_PORT_INFO* p);
// The announcement of a receiver after each accepted sentence or message.
void T_NMEA_vGPSDetected(NMEA_PORT_INFO* pPortInfo);
// The "Compass Calibration Start" action of the first heading-sensor reply.
void T_NMEA_vRegisterCalibrationStart(void);
// The start-up auto-mode flag of the acquisition mode.
BOOLEAN T_NMEA_bStartupAutoModeFix(void);
void T_NMEA_vSetStartupAutoModeFix(BOOLEAN b);
// Back to the state of a task start (tests).
void T_NMEA_vResetSetup(void);
extern const U8 g_au8SirfEnableSbas[15];

// ---- Port state machine ----

// Takes every occurrence of the semaphore out of the task's wait list,
// the later ones moving up.
void T_NMEA_vWaitListRemove(SEMA* pWaitList, SEMA s);
// Whether the task still ignores serial input (until the run starts).
BOOLEAN T_NMEA_bIgnoringInput(void);
// One 500 ms tick of the port state machine.
void T_NMEA_vHandleTimer(SEMA* pWaitList);
// One scan step of a serial port.
void T_NMEA_vHandleScanBaudRate(NMEA_SERIAL_INFO* pSerialInfo, int nMinShift, int nMaxShift);
// CMD_ID_RUN_SYSTEM starts the acquisition period.
void T_NMEA_vStartAcquisition(void);
// Back to the state of a task start (tests).
void T_NMEA_vResetTimer(void);
S8 T_NMEA_s8AcquisitionCountdown(void);

// ---- Heading sensor and remote dongle ----

// A "PVLMnnn" sentence (after its "PVLMnnn,"): dongle sentences and the
// heading sensor's replies.
void T_NMEA_vHandleDongleSentence(U32 u32Number, char* pcRest, NMEA_PORT_INFO* pPortInfo);
// Mails 81-85 (COMPASS_MSG) and 139; a new "CHDR".
void T_NMEA_vHandleCompassMail(CMD_ID eCmd, S32 s32Value);
void T_NMEA_vHandleDongleTx(const MSG_BLUETOOTH_REMOTE_TX* m);
void T_NMEA_vSendCompassHeadingRate(S32 s32Rate);
// Takes the heading sensor's "Heading Offset" and "Heading Line" out of
// the "Nav" tab.
void T_NMEA_vRemoveHeadingMenus(void);

// ---- Calls into the task's other modules ----

// Relay of a source's sentence to the network clients of that source.
BOOLEAN T_NMEA_bSendToNetworkDestinations(GPS_SOURCE_ID eSourceID, const char* pcSentence);
// A network client of the source's sentences asked for the diagnosis set.
BOOLEAN T_NMEA_bNetworkDiagnosticWanted(GPS_SOURCE_ID eSourceID);
// CMD_ID_NMEA2K_MESSAGE.
void T_NMEA_vHandleNmea2kMessage(MSGHEADER* pMail);
// The once-a-second NMEA 0183 output.
void T_NMEA_vHandleTransmit(void);
// The GPS diagnostic view's drawing.
void T_NMEA_vDrawDiagnosticView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

// The NMEA 2000 receiver is the chosen source and spoke within 3 s; the
// time of its last sentence (free-running milliseconds).
BOOLEAN T_NMEA_bNmea2kAlive(U32* pu32LastTime);

// ---- NMEA 0183 output ----

// The last magnetic deviation a heading sensor reported and its letter
// ('E' or 'W'; 0 before the first).
void T_NMEA_vLastDeviation(float* pfDeviation, char* pcDirection);
// Back to the first step of the output cycle (tests).
void T_NMEA_vResetTransmit(void);
// Builds and sends the RMB sentence of a gathered record.
struct tag_NMEA_OUT_DATA;
void T_NMEA_vTransmitRMB(const struct tag_NMEA_OUT_DATA* pData);
// The position text "ddmm.mmmm,N,dddmm.mmmm,E," of degrees, minutes
// rounded to four places; the text holds 26 bytes.
void T_NMEA_vFormatOutPosition(double dLat, double dLon, char* pcText, size_t nBytes);

// ---- GPS diagnostic view ----

// The receiver test's signal readings, one record per satellite slot.
constexpr int NMEA_TEST_RECORDS = 20;
constexpr int NMEA_TEST_SAMPLES = 10;
typedef struct tag_GPS_TEST_DATA {
    U32 satNum; // 0: free
    U32 nextSatIndex;
    U32 satData[NMEA_TEST_SAMPLES];
} GPS_TEST_DATA;
GPS_TEST_DATA* T_NMEA_pSatelliteTestData(void);

// One satellite of the sky plot.
typedef struct tag_NMEA_SKY_SAT {
    U8 u8Prn;
    U8 u8Elevation;
    U16 u16Azimuth;
    U8 u8Snr;
    U8 u8Used;
    U16 u16LabelAngle;
} NMEA_SKY_SAT;
constexpr int NMEA_SKY_SATS = 20;
// The sky plot's list from the 20 slot keys, by ascending azimuth; the
// number of entries.
int T_NMEA_nBuildSkyList(NMEA_SKY_SAT* pSats);
// Places the labels of the list's entries on their ring.
void T_NMEA_vPlaceSkyLabels(NMEA_SKY_SAT* pSats, int n);
// The label clearance tables, indexed by whole degrees.
U16 T_NMEA_u16LabelLower(int nAngle);
U16 T_NMEA_u16LabelUpper(int nAngle);
// The width of a satellite's signal bar.
S32 T_NMEA_nSnrBarWidth(U32 u32Snr);
// A card's free/total text in a buffer of nBytes.
void T_NMEA_vFormatCardSpace(U32 u32TotalKB, U32 u32FreeKB, char* pcText, size_t nBytes);
// Draws a card slot's label and value into the info bar at pt.
void T_NMEA_vDrawMMCCardInfo(BITMAP* pBitmap, POINT pt, int nDeviceIdx, U32 u32TextOffset, U32 u32ValueOffset,
                             const FONT_DEF* pTextFont, const FONT_DEF* pValueFont, const FONT_DEF* pAltFont,
                             U32 nLang);
