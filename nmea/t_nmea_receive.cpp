// The receive machine of the serial ports: text sentences ('$' or '!' ...
// '*' checksum), UBX binary messages (0xB5 0x62, Fletcher sums) and SiRF
// binary messages (0xA0 0xA2, 15-bit sum) on one line, a character at a
// time, the state kept between calls. Whole texts go to the parser; the
// few binary messages the unit uses are read here.
#include "nmea/t_nmea_private.h"

#include "kernel/l_clock.h"
#include "kernel/l_queue.h"
#include "kernel/lm_log.h"
#include "platform/u_uart.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_convert.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr U16 RX_ERROR_FLAGS = 0x0F00;

constexpr U8 UBX_SYNC1 = 0xB5;
constexpr U8 UBX_SYNC2 = 0x62;
constexpr U8 SIRF_SYNC1 = 0xA0;
constexpr U8 SIRF_SYNC2 = 0xA2;

constexpr U8 UBX_ID_POSITION = 0x02;
constexpr U8 UBX_ID_VELOCITY = 0x12;
constexpr U8 UBX_ID_LLC = 0x0D;
constexpr U8 UBX_ID_OTP = 0x41;
constexpr int UBX_HEADER = 6; // sync, class, id, length

// Payload bytes a message must hold for the fields read from it.
constexpr U32 UBX_POSITION_PAYLOAD = 24;
constexpr U32 UBX_VELOCITY_PAYLOAD = 36;
constexpr U8 SIRF_ID_GEODETIC = 41;
constexpr U16 SIRF_GEODETIC_PAYLOAD = 54;
constexpr int SIRF_HEADER = 4; // sync, length


char s_acOtpText[NMEA_OTP_TEXT_CHARS + 1]; // the NMEA task's alone
char s_acLlcText[NMEA_LLC_TEXT_CHARS + 1];

// Entries a port's receive queue gave up while the task waited inside its
// own work (identifying or setting up a receiver sleeps some 300 ms, a
// baud-rate round longer, while a receive queue holds about a quarter of a
// second of a busy 38400-baud line). They are received, in order, before
// anything still in the queue. By UART; the NMEA task's alone.
constexpr U32 HELD_ENTRIES = 2048;
constexpr U8 NMEA_UARTS = 4;
struct HELD_RECEIVE {
    U16 au16Entry[HELD_ENTRIES];
    U32 u32First;
    U32 u32Count;
};
HELD_RECEIVE s_aHeld[NMEA_UARTS];
// Set on the thread whose waits keep the queues drained: the NMEA task's.
// Other tasks' calls that wait (the heading sensor's calibration from the
// menu) leave the queues alone.
thread_local bool t_bHoldWhileWaiting = false;

HELD_RECEIVE* pHeld(const NMEA_SERIAL_INFO* s)
{
    return s != nullptr && s->u8Port < NMEA_UARTS ? &s_aHeld[s->u8Port] : nullptr;
}

// The port's next entry: a held one first, then one from its queue.
bool bNextEntry(const NMEA_SERIAL_INFO* s, U16* pu16)
{
    HELD_RECEIVE* h = pHeld(s);
    if (h != nullptr && h->u32Count > 0) {
        *pu16 = h->au16Entry[h->u32First];
        h->u32First = (h->u32First + 1) % HELD_ENTRIES;
        --h->u32Count;
        return true;
    }
    return L_QUEUE_Get(s->RxDataQueue, pu16) == 0;
}

// Moves what waits in the port's queue behind its held entries, as far as
// they have room; the rest stays in the queue. Only a port the task serves
// (its receive semaphore in the wait list): another task may read the
// queue of a port the NMEA task does not hold.
void vHold(const NMEA_PORT_INFO* p, SEMA semaReceive)
{
    if (p == nullptr || p->pSerialInfo == nullptr || p->pSerialInfo->RxDataQueue == 0 ||
        !T_NMEA_bWaitsFor(semaReceive))
        return;
    HELD_RECEIVE* h = pHeld(p->pSerialInfo);
    if (h == nullptr)
        return;
    U16 u16Entry = 0;
    while (h->u32Count < HELD_ENTRIES && L_QUEUE_Get(p->pSerialInfo->RxDataQueue, &u16Entry) == 0) {
        h->au16Entry[(h->u32First + h->u32Count) % HELD_ENTRIES] = u16Entry;
        ++h->u32Count;
    }
}

int hexDigit(char c)
{
    c = (char)toupper((unsigned char)c);
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

U32 u32LE(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }
U32 u32BE(const U8* p) { return (U32)p[3] | (U32)p[2] << 8 | (U32)p[1] << 16 | (U32)p[0] << 24; }

U8* bytes(RX_PARSE_INFO* r) { return reinterpret_cast<U8*>(r->sSentence); }

void vStore(RX_PARSE_INFO* r, U8 c) { bytes(r)[r->nCharCount++] = c; }

// Restarts the machine on a start character; FALSE when c starts nothing.
bool bStart(RX_PARSE_INFO* r, U8 c)
{
    if (c == '$' || c == '!') {
        r->cRunningChecksum = 0;
        r->nCharCount = 0;
        r->eReceiveState = WAITING_STAR;
        return true;
    }
    if (c == UBX_SYNC1) {
        r->nCharCount = 0;
        vStore(r, c);
        r->cRunningChecksumA = r->cRunningChecksumB = 0;
        r->eReceiveState = WAITING_SCHAR2;
        return true;
    }
    if (c == SIRF_SYNC1) {
        r->nCharCount = 0;
        vStore(r, c);
        r->u16Length = r->u16RunningChecksum = r->u16GivenChecksum = 0;
        r->eReceiveState = WAITING_NM_SCHAR2;
        return true;
    }
    r->eReceiveState = WAITING_DOLLAR;
    return false;
}

bool bIsTextState(NMEA_RECEIVE_STATE e) { return e >= WAITING_STAR && e <= WAITING_CHECKSUM2; }

// A whole text: only noted in the simulation (and, for texts without a
// checksum, the point-of-sale) state, parsed otherwise.
void vTextDone(NMEA_PORT_INFO* p, bool bChecked)
{
    const U32 u32State = T_NMEA_u32SystemState();
    if (u32State == STATE_SIMULATION || (!bChecked && u32State == STATE_POINT_OF_SALE))
        p->bSentenceReceived = TRUE;
    else
        T_NMEA_vParseSentence(p->pRxParseInfo->sSentence, p);
}

void vUbxAdd(RX_PARSE_INFO* r, U8 c)
{
    vStore(r, c);
    r->cRunningChecksumA = (U8)(r->cRunningChecksumA + c);
    r->cRunningChecksumB = (U8)(r->cRunningChecksumB + r->cRunningChecksumA);
}

void vWriteEpe(NMEA_PORT_INFO* p, float fEpe)
{
    p->fPositionError = fEpe;
    H_DATABASE_bUpdateEverythingFloat(FCID("IEPE"), fEpe, p->GPSWritePriority, D_DISTANCE, nullptr, NMEA_TIMEOUT_S);
}

// Writes the message as "%02x " pairs, as many whole bytes as fit.
void vDump(char* pcText, int nChars, const U8* pu8, int nBytes)
{
    int n = 0;
    for (int i = 0; i < nBytes && n + 3 <= nChars; ++i)
        n += snprintf(pcText + n, (size_t)(nChars + 1 - n), "%02x ", pu8[i]);
    pcText[n] = '\0';
}

// The course from the north and east velocity, filtered by speed.
void vUbxVelocity(NMEA_PORT_INFO* p, const U8* pu8Payload)
{
    p->bReceivedVELNED = TRUE;
    const float fNorth = (float)(S32)u32LE(pu8Payload + 4) * 0.01f;
    const float fEast = (float)(S32)u32LE(pu8Payload + 8) * 0.01f;
    const float fV2 = fNorth * fNorth + fEast * fEast;
    if (fV2 > 0.0001f) {
        float fCourse = (float)(atan2((double)fEast, (double)fNorth) * 180.0 / M_PI);
        if (fCourse < 0.0f)
            fCourse += 360.0f;
        // The accuracy in units of 1e-5 degrees: 360 degrees is 36000000.
        const S32 s32Accuracy = (S32)u32LE(pu8Payload + 32);
        float fN = 0.0f;
        if (fV2 < 0.01f)
            fN = 32.0f;
        else if (fV2 < 1.0f)
            fN = 16.0f;
        else if (s32Accuracy > 36000000)
            fN = 8.0f;
        if (fN == 0.0f) {
            p->fLastCOG = fCourse;
        } else {
            const float fL = p->fLastCOG;
            if (fL - fCourse > 180.0f)
                fCourse += 360.0f;
            if (fL - fCourse < -180.0f)
                fCourse -= 360.0f;
            float fNew = (fCourse + (fN * fL - fL)) / fN;
            if (fNew < 0.0f)
                fNew += 360.0f;
            if (fNew >= 360.0f)
                fNew -= 360.0f;
            p->fLastCOG = fNew;
        }
    }
    // Nearly standing, the heading held is kept.
    float fHeading = p->fLastCOG;
    float fStored = 0.0f;
    if (fV2 < 0.0625f && H_DATABASE_bFetchFloat(FCID("IHDG"), &fStored, nullptr, nullptr))
        fHeading = fStored;
    H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), fHeading, (U32)p->eSourceID, D_HEADING, nullptr, NMEA_TIMEOUT_S);
}

void vUbxDone(NMEA_PORT_INFO* p)
{
    RX_PARSE_INFO* r = p->pRxParseInfo;
    if (T_NMEA_u32SystemState() == STATE_SIMULATION) {
        p->bSentenceReceived = TRUE;
        return;
    }
    const U8* pu8 = bytes(r);
    const U8* pu8Payload = pu8 + UBX_HEADER;
    switch (pu8[3]) {
    case UBX_ID_POSITION: {
        if (r->u32Length < UBX_POSITION_PAYLOAD) {
            ++p->drops.u32ShortBinary;
            return;
        }
        const float fEpe = (float)u32LE(pu8Payload + 20) * 0.001f;
        vWriteEpe(p, fEpe);
        char acText[48];
        snprintf(acText, sizeof acText, "$PUBXEPE,%f*XX\r\n", (double)fEpe);
        T_NMEA_vFillChecksum(acText);
        T_NMEA_bSendToNetworkDestinations(p->eSourceID, acText + 1);
        break;
    }
    case UBX_ID_VELOCITY:
        if (r->u32Length < UBX_VELOCITY_PAYLOAD) {
            ++p->drops.u32ShortBinary;
            return;
        }
        if (p->bCalculateCOG)
            vUbxVelocity(p, pu8Payload);
        break;
    case UBX_ID_OTP:
        vDump(s_acOtpText, NMEA_OTP_TEXT_CHARS, pu8, r->nCharCount);
        break;
    case UBX_ID_LLC:
        vDump(s_acLlcText, NMEA_LLC_TEXT_CHARS, pu8, r->nCharCount);
        break;
    default:
        break;
    }
    T_NMEA_vGPSDetected(p);
}

void vSirfDone(NMEA_PORT_INFO* p)
{
    RX_PARSE_INFO* r = p->pRxParseInfo;
    const U8* pu8Payload = bytes(r) + SIRF_HEADER;
    if (pu8Payload[0] == SIRF_ID_GEODETIC && r->u16Length < SIRF_GEODETIC_PAYLOAD) {
        ++p->drops.u32ShortBinary;
        return;
    }
    p->bBinaryMsgReceived = TRUE;
    if (pu8Payload[0] == SIRF_ID_GEODETIC)
        vWriteEpe(p, (float)u32BE(pu8Payload + 50) * 0.01f);
    else
        T_NMEA_vSendSirfMessage(p, g_au8SirfSwitchToNmea, (int)sizeof g_au8SirfSwitchToNmea);
    T_NMEA_vGPSDetected(p);
}

// Drops what was being read, counted under the given reason.
void vDrop(RX_PARSE_INFO* r, U32* pu32Count)
{
    ++*pu32Count;
    r->eReceiveState = WAITING_DOLLAR;
}

} // namespace

const U8 g_au8SirfSwitchToNmea[32] = {0xA0, 0xA2, 0x00, 0x18, 0x81, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01,
                                      0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00,
                                      0x01, 0x00, 0x00, 0x00, 0x96, 0x00, 0x00, 0x00, 0xB0, 0xB3};

U8 T_NMEA_u8Checksum(const char* pcBetween, size_t nChars)
{
    U8 u8 = 0;
    for (size_t i = 0; i < nChars; ++i)
        u8 ^= (U8)pcBetween[i];
    return u8;
}

void T_NMEA_vFillChecksum(char* pcSentence)
{
    char* pcStar = strchr(pcSentence, '*');
    if (pcStar == nullptr || pcStar == pcSentence || pcStar[1] == '\0' || pcStar[2] == '\0')
        return;
    static const char HEX[] = "0123456789ABCDEF";
    const U8 u8 = T_NMEA_u8Checksum(pcSentence + 1, (size_t)(pcStar - pcSentence - 1));
    pcStar[1] = HEX[u8 >> 4];
    pcStar[2] = HEX[u8 & 0x0F];
}

void T_NMEA_vSendSirfMessage(NMEA_PORT_INFO* pPortInfo, const U8* pu8Template, int nBytes)
{
    if (pPortInfo == nullptr || pPortInfo->pSerialInfo == nullptr || nBytes < SIRF_HEADER + 4)
        return;
    U8 au8Message[64];
    if (nBytes > (int)sizeof au8Message)
        return;
    memcpy(au8Message, pu8Template, (size_t)nBytes);
    U16 u16Sum = 0;
    for (int i = SIRF_HEADER; i < nBytes - 4; ++i)
        u16Sum = (U16)(u16Sum + au8Message[i]);
    u16Sum &= 0x7FFF;
    au8Message[nBytes - 4] = (U8)(u16Sum >> 8);
    au8Message[nBytes - 3] = (U8)u16Sum;
    const NMEA_SERIAL_INFO* s = pPortInfo->pSerialInfo;
    T_NMEA_bTransmit(s->u8Port, reinterpret_cast<const char*>(au8Message), nBytes);
    T_NMEA_vWaitTransmitted(s);
}

void T_NMEA_vClearDumps(void)
{
    s_acOtpText[0] = '\0';
    s_acLlcText[0] = '\0';
}

const char* T_NMEA_pcOtpText(void) { return s_acOtpText; }
const char* T_NMEA_pcLlcText(void) { return s_acLlcText; }

void T_NMEA_vReceiveEntry(NMEA_PORT_INFO* p, U16 u16Entry)
{
    RX_PARSE_INFO* r = p->pRxParseInfo;
    const U8 c = (U8)(u16Entry & 0xFF);
    if (T_NMEA_bEchoMode() && p->eSourceID == ID_INTERNAL_GPS)
        L_QUEUE_Put(Q_TRANSMIT_UART3, &c);
    if ((u16Entry & RX_ERROR_FLAGS) != 0) {
        if (r->eReceiveState != WAITING_DOLLAR)
            ++p->drops.u32BadCharacter;
        r->eReceiveState = WAITING_DOLLAR;
        return;
    }
    if (r->nCharCount >= RX_SENTENCE_CHARS) {
        if (r->eReceiveState != WAITING_DOLLAR)
            ++p->drops.u32TooLong;
        r->nCharCount = 0;
        bStart(r, c);
        return;
    }
    if ((c == '$' || c == '!') && bIsTextState(r->eReceiveState) && r->eReceiveState != WAITING_CHECKSUM2) {
        bStart(r, c);
        return;
    }
    switch (r->eReceiveState) {
    case WAITING_DOLLAR:
        bStart(r, c);
        break;

    // ---- Text ----
    case WAITING_STAR:
        if (c == '\r') {
            r->sSentence[r->nCharCount] = '\0';
            r->eReceiveState = WAITING_DOLLAR;
            vTextDone(p, false);
        } else if (c == '*') {
            vStore(r, c);
            r->eReceiveState = WAITING_CHECKSUM1;
        } else if (c >= 0x20 && c <= 0x7E) {
            if (r->nCharCount < RX_SENTENCE_CHARS - 1) {
                vStore(r, c);
                r->cRunningChecksum ^= c;
            } else {
                vDrop(r, &p->drops.u32TooLong);
            }
        } else {
            vDrop(r, &p->drops.u32BadCharacter);
        }
        break;
    case WAITING_CHECKSUM1: {
        vStore(r, c);
        const int n = hexDigit((char)c);
        if (n < 0) {
            vDrop(r, &p->drops.u32BadChecksum);
            break;
        }
        r->cGivenChecksum = (U8)(n << 4);
        r->eReceiveState = WAITING_CHECKSUM2;
        break;
    }
    case WAITING_CHECKSUM2: {
        vStore(r, c);
        r->sSentence[r->nCharCount] = '\0';
        r->eReceiveState = WAITING_DOLLAR;
        const int n = hexDigit((char)c);
        if (n < 0 || (U8)(r->cGivenChecksum | n) != r->cRunningChecksum) {
            ++p->drops.u32BadChecksum;
            break;
        }
        r->cGivenChecksum = (U8)(r->cGivenChecksum | n);
        vTextDone(p, true);
        break;
    }

    // ---- UBX ----
    case WAITING_SCHAR2:
        if (c != UBX_SYNC2) {
            vDrop(r, &p->drops.u32BadBinary);
            break;
        }
        vStore(r, c);
        r->cRunningChecksumA = r->cRunningChecksumB = 0;
        r->eReceiveState = WAITING_CLASS;
        break;
    case WAITING_CLASS:
        if (c != 0x01 && c != 0x06 && c != 0x0A) {
            vDrop(r, &p->drops.u32BadBinary);
            break;
        }
        vUbxAdd(r, c);
        r->eReceiveState = WAITING_ID;
        break;
    case WAITING_ID:
        if (c != UBX_ID_POSITION && c != UBX_ID_VELOCITY && c != UBX_ID_LLC && c != UBX_ID_OTP) {
            vDrop(r, &p->drops.u32BadBinary);
            break;
        }
        vUbxAdd(r, c);
        r->u32LengthLSW = r->u32Length = 0;
        r->eReceiveState = WAITING_LENGTH1;
        break;
    case WAITING_LENGTH1:
        vUbxAdd(r, c);
        r->u32LengthLSW = c;
        r->eReceiveState = WAITING_LENGTH2;
        break;
    case WAITING_LENGTH2:
        vUbxAdd(r, c);
        r->u32Length = r->u32LengthLSW + 256u * c;
        r->eReceiveState = WAITING_PAYLOAD;
        break;
    case WAITING_PAYLOAD:
        if ((U32)r->nCharCount > r->u32Length + 5) {
            vDrop(r, &p->drops.u32ShortBinary);
            break;
        }
        vUbxAdd(r, c);
        if ((U32)r->nCharCount == r->u32Length + 6)
            r->eReceiveState = WAITING_CHECKSUMA;
        break;
    case WAITING_CHECKSUMA:
        vStore(r, c);
        r->cGivenChecksumA = c;
        if (c != r->cRunningChecksumA) {
            vDrop(r, &p->drops.u32BadBinary);
            break;
        }
        r->eReceiveState = WAITING_CHECKSUMB;
        break;
    case WAITING_CHECKSUMB:
        vStore(r, c);
        r->cGivenChecksumB = c;
        r->eReceiveState = WAITING_DOLLAR;
        if (c != r->cRunningChecksumB) {
            ++p->drops.u32BadBinary;
            break;
        }
        vUbxDone(p);
        break;

    // ---- SiRF ----
    case WAITING_NM_SCHAR2:
        if (c != SIRF_SYNC2) {
            vDrop(r, &p->drops.u32BadBinary);
            break;
        }
        vStore(r, c);
        r->eReceiveState = WAITING_NM_LENGTH1;
        break;
    case WAITING_NM_LENGTH1:
        vStore(r, c);
        r->u16Length = (U16)(c * 256);
        r->eReceiveState = WAITING_NM_LENGTH2;
        break;
    case WAITING_NM_LENGTH2:
        vStore(r, c);
        r->u16Length = (U16)(r->u16Length + c);
        r->eReceiveState = WAITING_NM_PAYLOAD;
        break;
    case WAITING_NM_PAYLOAD:
        if (r->nCharCount > r->u16Length + 3) {
            vDrop(r, &p->drops.u32ShortBinary);
            break;
        }
        vStore(r, c);
        r->u16RunningChecksum = (U16)(r->u16RunningChecksum + c);
        if (r->nCharCount == r->u16Length + 4) {
            r->u16RunningChecksum &= 0x7FFF;
            r->eReceiveState = WAITING_NM_CHECKSUM1;
        }
        break;
    case WAITING_NM_CHECKSUM1:
        r->u16GivenChecksum = (U16)(c * 256);
        r->eReceiveState = WAITING_NM_CHECKSUM2;
        break;
    case WAITING_NM_CHECKSUM2:
        r->u16GivenChecksum = (U16)(r->u16GivenChecksum + c);
        r->eReceiveState = WAITING_DOLLAR;
        if (r->u16GivenChecksum != r->u16RunningChecksum) {
            ++p->drops.u32BadBinary;
            break;
        }
        vSirfDone(p);
        break;
    }
}

void T_NMEA_vHandleReceive(BOOLEAN bIgnoreInput, NMEA_PORT_INFO* p)
{
    if (p == nullptr || p->pSerialInfo == nullptr)
        return;
    if (bIgnoreInput && T_NMEA_u32SystemState() != STATE_SIMULATION) {
        T_NMEA_vPurgeReceive(p->pSerialInfo);
        return;
    }
    if (p->pRxParseInfo == nullptr)
        return;
    p->bDataReceived = TRUE;
    // A sentence may set up its receiver and wait (a TXT line does): the
    // entries held meanwhile come next, before the rest of the queue.
    U16 u16Entry = 0;
    while (bNextEntry(p->pSerialInfo, &u16Entry))
        T_NMEA_vReceiveEntry(p, u16Entry);
}

void T_NMEA_vHoldReceiveWhileWaiting(BOOLEAN bOn)
{
    t_bHoldWhileWaiting = bOn != FALSE;
}

void T_NMEA_vHoldReceived(void)
{
    if (!t_bHoldWhileWaiting)
        return;
    vHold(T_NMEA_pGetPortInfo(PORT_INDEX_INTERNAL_GPS), SEMA_QUEUE_RX1);
    // In echo mode the external port's characters go to the internal
    // receiver unparsed, straight from its queue.
    if (!T_NMEA_bEchoMode())
        vHold(T_NMEA_pGetPortInfo(PORT_INDEX_EXTERNAL_GPS), SEMA_QUEUE_RX3);
    vHold(T_NMEA_pGetPortInfo(PORT_INDEX_EXTERNAL_AIS), SEMA_QUEUE_RX2);
    vHold(T_NMEA_pGetPortInfo(PORT_INDEX_EXTERNAL_AIS2), SEMA_QUEUE_RX0);
}

void T_NMEA_vPurgeReceive(const NMEA_SERIAL_INFO* s)
{
    if (s == nullptr)
        return;
    if (s->RxDataQueue != 0)
        L_QUEUE_Purge(s->RxDataQueue);
    if (HELD_RECEIVE* h = pHeld(s)) {
        h->u32First = 0;
        h->u32Count = 0;
    }
}
