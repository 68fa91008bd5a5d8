// The accessories' "PVLMnnn" sentences on the external port: commands to
// the heading sensor, its replies and the menus of its first reply, and
// the remote dongle's sentences, turned into mails of the remote task
// (mailbox 71) and back.
#include "nmea/t_nmea.h"
#include "nmea/t_nmea_private.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "ui/t_info_task.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// One English text for each language slot. The list has to fit DB_NUM_LANGUAGES: a longer one does
// not compile, and a shorter one leaves null pointers in the last slots.
#define NMEA_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

// Acknowledgements, dongle commands and the first heading rate go out here, while
// vHandleCompassMail sends its sentences on the port named in the external port's record.
constexpr U8 DONGLE_UART = 3;
// The remote's key codes 0x3A-0x40 are its buttons 1-7.
constexpr U32 REMOTE_KEY_BASE = 0x39;
constexpr U32 REMOTE_KEY_FIRST = 0x3A;
constexpr U32 REMOTE_KEY_LAST = 0x40;
constexpr MENU_PRIORITY MENU_HEADING_OFFSET = (MENU_PRIORITY)132;
constexpr MENU_PRIORITY MENU_HEADING_LINE = (MENU_PRIORITY)133;
constexpr MENU_PRIORITY MENU_HDG_FREQUENCY = (MENU_PRIORITY)134;
constexpr TICKS MODE_ECHO_WAIT = 10;

TEXT_TABLE s_textHeadingOffset = NMEA_TEXT("Heading Offset");
TEXT_TABLE s_textHeadingLine = NMEA_TEXT("Heading Line");
TEXT_TABLE s_textHdgFrequency = NMEA_TEXT("/HDG Frequency (Hz)");
TEXT_TABLE s_textOff = NMEA_TEXT("Off");
TEXT_TABLE s_textOn = NMEA_TEXT("On");
const char* s_textPitch[DB_NUM_LANGUAGES] = NMEA_TEXT("Pitch");
const char* s_textRoll[DB_NUM_LANGUAGES] = NMEA_TEXT("Roll");
const char* s_textHeading[DB_NUM_LANGUAGES] = NMEA_TEXT("Heading");
// Read in step with s_au32OffOn: entry i is the label of value i, so both arrays need the same
// order and the length of 2 given at registration.
const TEXT_TABLE* const s_apOffOn[2] = {&s_textOff, &s_textOn};
const U32 s_au32OffOn[2] = {0, 1};
const MENU_LIMITS s_offsetLimits = {U_NONE, -30.0f, 30.0f, 1.0f};
const MENU_LIMITS s_frequencyLimits = {U_NONE, 1.0f, 10.0f, 1.0f};

// ---- Reading the fields after "PVLMnnn," ----

// Two characters '0'-'9' or 'A'-'F'.
bool bHexByte(const char* p, U32* pu32)
{
    // Lower-case digits are refused. A terminator fails both ranges, so a short text is never read
    // past its end, and *pu32 is written only on success. "3A" gives 3 * 16 + 10 = 58.
    U32 u32 = 0;
    for (int i = 0; i < 2; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9')
            u32 = u32 * 16 + (U32)(c - '0');
        else if (c >= 'A' && c <= 'F')
            u32 = u32 * 16 + (U32)(c - 'A' + 10);
        else
            return false;
    }
    *pu32 = u32;
    return true;
}

// The whole text has to be one decimal number: "12" passes, "12x" and an empty field fail. *pl may
// already be overwritten when the result is false, so callers look at the result first.
bool bInt(const char* pc, long* pl)
{
    if (pc == nullptr || *pc == '\0')
        return false;
    char* pcEnd = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    *pl = strtol(pc, &pcEnd, 10);
    return errno == 0 && *pcEnd == '\0';
}

// The same whole-text rule as bInt: "1.5" passes, "1.5x" does not.
bool bFloat(const char* pc, float* pf)
{
    if (pc == nullptr || *pc == '\0')
        return false;
    char* pcEnd = nullptr;
    *pf = strtof(pc, &pcEnd);
    return *pcEnd == '\0';
}

// Up to n numeric fields of a reply, the last may end the text.
int nFields(char* pc, char** apc, int n)
{
    // Cuts the text up in place, and the pointers in apc point into it. "7,,9*5A" gives "7", ""
    // and "9". An empty field in the middle keeps its position and is left for bInt or bFloat to
    // refuse. Fields beyond n stay unread.
    int i = 0;
    while (i < n && pc != nullptr && *pc != '\0') {
        apc[i++] = pc;
        const size_t k = strcspn(pc, ",*");
        // Kept before the terminator overwrites it: only a comma leads on to another field, while
        // '*' or the end of the text stops the loop.
        const char c = pc[k];
        pc[k] = '\0';
        pc = c == ',' ? pc + k + 1 : nullptr;
    }
    return i;
}

// ---- Mails to the remote task ----

template <typename MAIL>
MAIL* pRemoteMail(REMOTE_MSG_TYPE e)
{
    // Does not wait for memory. On null the callers drop the mail and carry on.
    auto* m = static_cast<MAIL*>(H_MEMORY_pvMallocNoWait(sizeof(MAIL)));
    if (m == nullptr)
        return nullptr;
    // Fields a caller does not set reach the remote task as zero, such as the tail of a short
    // status text.
    memset(static_cast<void*>(m), 0, sizeof(MAIL));
    m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_RX;
    m->eMsgtype = e;
    return m;
}

// Takes over the mail. Once sent it belongs to the receiver, and a refused one is freed here, so a
// caller must not touch m afterwards.
template <typename MAIL>
void vSendRemote(MAIL* m)
{
    if (m != nullptr && L_MBOX_Send(REMOTE_MBOX, &m->Header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
}

void vGeneric(REMOTE_MSG_TYPE e, U8 u8Value)
{
    auto* m = pRemoteMail<MSG_BLUETOOTH_REMOTE_GENERIC>(e);
    if (m == nullptr)
        return;
    m->u8Value = u8Value;
    vSendRemote(m);
}

// "$PVLM125,c1c2*" with the received sentence's checksum characters.
void vAcknowledge(const char* pcStar)
{
    char acText[32];
    // The sender replaces "XX" with this sentence's own checksum. A received "...*4F" is answered
    // with "$PVLM125,4F*" and that checksum. Callers make sure both characters after the '*'
    // exist.
    snprintf(acText, sizeof acText, "$PVLM125,%c%c*XX\r\n", pcStar[1], pcStar[2]);
    T_NMEA_vSendSentence(DONGLE_UART, acText);
}

// Reads the text without changing it. A sentence without '*' is dropped, because the field checks
// and the acknowledgement both depend on its position.
void vDongle(U32 u32Number, char* pc)
{
    char* pcStar = strchr(pc, '*');
    if (pcStar == nullptr)
        return;
    switch (u32Number) {
    case 100: {
        U32 u32Key = 0;
        U32 u32State = 0;
        // Expects key, state and at least one more character before the '*', as in "3A,01,0*" with
        // the '*' at index 7. The order matters: each test proves its characters are there before
        // the next one reads further along.
        if (!bHexByte(pc, &u32Key) || pc[2] != ',' || !bHexByte(pc + 3, &u32State) || pc[5] != ',' ||
            pcStar <= pc + 6 || u32Key < REMOTE_KEY_FIRST || u32Key > REMOTE_KEY_LAST)
            return;
        auto* m = pRemoteMail<MSG_BLUETOOTH_REMOTE_BUTTON>(BLUETOOTH_TYPE_BUTTON);
        if (m == nullptr)
            return;
        // Key code 0x3A becomes 1 and 0x40 becomes 7. The range check above keeps the result
        // within 1 to 7.
        m->eRemoteKey = (REMOTE_KEY)(u32Key - REMOTE_KEY_BASE);
        m->eRemoteKeyState = (REMOTE_KEY_STATE)u32State;
        m->u32Timestamp = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
        vSendRemote(m);
        return;
    }
    case 101: {
        U32 u32Type = 0;
        if (!bHexByte(pc, &u32Type) || pc[2] != ',' || pcStar[1] == '\0' || pcStar[2] == '\0')
            return;
        // Sent before the mail is allocated, so the dongle gets its answer even when there is no
        // memory for the mail.
        vAcknowledge(pcStar);
        auto* m = pRemoteMail<MSG_BLUETOOTH_REMOTE_STATUS>(BLUETOOTH_TYPE_STATUS);
        if (m == nullptr)
            return;
        m->eStatusType = (REMOTE_STATUS_TYPE)u32Type;
        // A longer text is cut at the slot's eight characters.
        const char* pcText = pc + 3;
        // Stops at the '*' as well, so the checksum never becomes part of the status.
        for (int i = 0; i < REMOTE_STATUS_CHARS && pcText + i < pcStar; ++i)
            m->au8Status[i] = (U8)pcText[i];
        vSendRemote(m);
        return;
    }
    case 102:
        // The first character is tested before the second, so a text ending right after '*' is not
        // read past its terminator.
        if (pcStar[1] == '\0' || pcStar[2] == '\0')
            return;
        vAcknowledge(pcStar);
        vGeneric(BLUETOOTH_TYPE_HELLO, 0);
        return;
    case 103:
    // Both carry one hex byte and differ only in the mail type. Neither is acknowledged; 125 is
    // itself an acknowledgement.
    case 125: {
        U32 u32 = 0;
        if (!bHexByte(pc, &u32))
            return;
        vGeneric(u32Number == 103 ? BLUETOOTH_TYPE_HB : BLUETOOTH_TYPE_ACK, (U8)u32);
        return;
    }
    default:
        return;
    }
}

void vS32(FOURCHARID k, S32 s32, U32 u32Priority) { H_DATABASE_bUpdateEverythingS32(k, s32, u32Priority, (DATA_TYPE)0, nullptr, 0); }

// Stores the name of another key as the value: "BPTH" then holds "IPTH", not a pitch. The link has
// no time-out, while the pitch and roll it leads to expire.
void vLink(FOURCHARID k, FOURCHARID target, const char* (*pText)[DB_NUM_LANGUAGES])
{
    H_DATABASE_bUpdateEverythingU32(k, target, P_NORMAL, D_FCID, pText, DB_TIMEOUT_NEVER);
}

// Runs while the identified flag is clear and sets it at the end, so later replies skip the menus
// and the rate command until the flag is cleared again.
void vFirstReply(void)
{
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    const TEXT_TABLE* pNavTab = n != nullptr ? n->pNavTab : nullptr;
    // Without a "Nav" tab only these two menus are left out; the rest of the set-up still runs.
    if (pNavTab != nullptr) {
        U_MENU_bRegisterMainSliderMenu(&s_textHeadingOffset, pNavTab, MENU_HEADING_OFFSET, FCID("SCHO"),
                                       &s_offsetLimits, nullptr, nullptr, nullptr, M_ADVANCED);
        U_MENU_bRegisterMainSelectorMenu(&s_textHeadingLine, pNavTab, MENU_HEADING_LINE, FCID("SNHL"), 2, s_apOffOn,
                                         s_au32OffOn, M_ADVANCED);
    }
    T_NMEA_vSendSentence(DONGLE_UART, "$PVLM153,5*XX\r\n");
    BOOLEAN bMsu = FALSE;
    if (H_DATABASE_bFetchBoolean(FCID("SMSU"), &bMsu, nullptr, nullptr) && bMsu) {
        // The same 5 that was just sent to the sensor, so the stored rate and the slider start out
        // in agreement with it.
        H_DATABASE_bUpdateEverythingS32(FCID("CHDR"), 5, P_NORMAL, D_SIGNED32, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bRegisterForDataWithConditions(FCID("CHDR"), NMEA_MBOX, TRUE, FALSE, FALSE);
        U_MENU_bRegisterMainSliderMenu(&s_textHdgFrequency, T_MENU_pSetupTabName, MENU_HDG_FREQUENCY, FCID("CHDR"),
                                       &s_frequencyLimits, nullptr, nullptr, nullptr, M_BASIC);
        T_NMEA_vRegisterCalibrationStart();
    }
    vLink(FCID("BPTH"), FCID("IPTH"), &s_textPitch);
    vLink(FCID("BROL"), FCID("IROL"), &s_textRoll);
    vLink(FCID("BHDI"), FCID("IHDC"), &s_textHeading);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    T_NMEA_vSetCompassIdentified(TRUE);
    log_me("heading sensor identified");
}

// Any 151 or 160 sentence marks the port as a heading sensor and locks its UART against the baud
// rate scan, even when its fields turn out to be unusable.
void vHeadingReply(U32 u32Number, char* pc, NMEA_PORT_INFO* p)
{
    p->eGPSType = GPS_TYPE_COMPASS;
    if (p->ePortType == NMEA_PORT_TYPE_SERIAL && p->pSerialInfo != nullptr)
        T_NMEA_vLockUart(p->pSerialInfo->u8Port);
    char* apc[8] = {};
    const int n = nFields(pc, apc, 8);
    long al[8] = {};
    if (u32Number == 160) {
        // Both numbers have to parse before either is stored, so pitch and roll come from the same
        // reply. They expire after NMEA_TIMEOUT_S unless a new reply refreshes them.
        if (n >= 2 && bInt(apc[0], &al[0]) && bInt(apc[1], &al[1])) {
            H_DATABASE_bUpdateEverythingS32(FCID("IPTH"), (S32)al[0], p->GPSWritePriority, D_ELEVATION_ANGLE,
                                            nullptr, NMEA_TIMEOUT_S);
            H_DATABASE_bUpdateEverythingS32(FCID("IROL"), (S32)al[1], p->GPSWritePriority, D_ELEVATION_ANGLE,
                                            nullptr, NMEA_TIMEOUT_S);
        }
    } else {
        // A 151 reply names its kind in the first field. A version needs three more integers;
        // calibration data needs five integers and then two floats. Other kinds store nothing.
        long lKind = 0;
        if (n >= 4 && bInt(apc[0], &lKind) && lKind == TEST_SEND_VERSION && bInt(apc[1], &al[1]) &&
            bInt(apc[2], &al[2]) && bInt(apc[3], &al[3])) {
            vS32(FCID("JCSV"), (S32)al[1], p->GPSWritePriority);
            vS32(FCID("JCHV"), (S32)al[2], p->GPSWritePriority);
            H_DATABASE_bUpdateEverythingU32(FCID("JCCB"), (U32)al[3], p->GPSWritePriority, (DATA_TYPE)0, nullptr, 0);
        } else if (n >= 8 && bInt(apc[0], &lKind) && lKind == TEST_SEND_CAL_DATA) {
            float af[2] = {};
            // All seven values are checked before the first is written, so a damaged reply cannot
            // mix new calibration values with old ones.
            bool bOk = bFloat(apc[6], &af[0]) && bFloat(apc[7], &af[1]);
            for (int i = 1; i <= 5; ++i)
                bOk = bOk && bInt(apc[i], &al[i]);
            if (bOk) {
                static const FOURCHARID KEYS[5] = {FCID("JCZX"), FCID("JCZY"), FCID("JCZZ"), FCID("JCHX"),
                                                   FCID("JCHY")};
                // Offset by one because field 0 is the kind: KEYS[0] takes al[1] and KEYS[4] takes
                // al[5].
                for (int i = 0; i < 5; ++i)
                    vS32(KEYS[i], (S32)al[i + 1], p->GPSWritePriority);
                H_DATABASE_bUpdateEverythingFloat(FCID("JCSX"), af[0], p->GPSWritePriority, (DATA_TYPE)0, nullptr, 0);
                H_DATABASE_bUpdateEverythingFloat(FCID("JCSY"), af[1], p->GPSWritePriority, (DATA_TYPE)0, nullptr, 0);
            }
        }
    }
    if (!T_NMEA_bCompassIdentified())
        vFirstReply();
}

} // namespace

// The heading path cuts pcRest up in place, so the caller cannot count on the text afterwards.
// Numbers neither path knows are ignored.
void T_NMEA_vHandleDongleSentence(U32 u32Number, char* pcRest, NMEA_PORT_INFO* p)
{
    if (pcRest == nullptr || p == nullptr)
        return;
    if (u32Number == 151 || u32Number == 160)
        vHeadingReply(u32Number, pcRest, p);
    else
        vDongle(u32Number, pcRest);
}

// Values out of range are dropped without a reply. All commands except the baud rate use only the
// low byte, so 0x0105 counts as 5. Cases that break share the send at the end; those with work to
// do after sending send for themselves and return.
void T_NMEA_vHandleCompassMail(CMD_ID eCmd, S32 s32Value)
{
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(PORT_INDEX_EXTERNAL_GPS);
    if (p == nullptr || p->pSerialInfo == nullptr)
        return;
    NMEA_SERIAL_INFO* s = p->pSerialInfo;
    const int nLow = (int)(s32Value & 0xFF);
    char acText[40];
    switch (eCmd) {
    case CMD_ID_COMPASS_MODE_CMD:
        if (nLow < COMPASS_TEST_MODE || nLow > COMPASS_ALL_MSG_MODE)
            return;
        snprintf(acText, sizeof acText, "$PVLM150,%1d*XX\r\n", nLow);
        T_NMEA_vSendSentence(s->u8Port, acText);
        // Takes at most one entry from the receive queue, waiting up to MODE_ECHO_WAIT ticks, and
        // discards it so that it does not reach the receive machine.
        if (nLow != COMPASS_TEST_MODE && s->RxDataQueue != 0) {
            U16 u16 = 0;
            L_QUEUE_GetWaitTicks(s->RxDataQueue, &u16, MODE_ECHO_WAIT);
        }
        return;
    case CMD_ID_COMPASS_TEST_CMD:
        if (nLow < TEST_SEND_VERSION || nLow > TEST_SEND_CAL_DATA)
            return;
        snprintf(acText, sizeof acText, "$PVLM151,%d*XX\r\n", nLow);
        break;
    case CMD_ID_COMPASS_BAUD_RATE:
        if (s32Value != 4800 && s32Value != 9600 && s32Value != 38400)
            return;
        snprintf(acText, sizeof acText, "$PVLM152,%d*XX\r\n", (int)s32Value);
        // The command is handed over before the rate changes, since the sensor still listens at
        // the old one. Both rates in the record are then set alike, so they show no difference.
        T_NMEA_vSendSentence(s->u8Port, acText);
        s->nBaudRate = s->nNewBaudRate = (int)s32Value;
        T_NMEA_bSetUartRate(DONGLE_UART, (U32)s32Value);
        return;
    case CMD_ID_COMPASS_HDG_RATE:
    case CMD_ID_COMPASS_PNR_RATE:
        if (nLow < 1 || nLow > 10)
            return;
        snprintf(acText, sizeof acText, eCmd == CMD_ID_COMPASS_HDG_RATE ? "$PVLM153,%d*XX\r\n" : "$PVLM154,%d*XX\r\n",
                 nLow);
        break;
    default:
        return;
    }
    T_NMEA_vSendSentence(s->u8Port, acText);
}

void T_NMEA_vSendCompassHeadingRate(S32 s32Rate) { T_NMEA_vHandleCompassMail(CMD_ID_COMPASS_HDG_RATE, s32Rate); }

// The value goes out as two lower-case hex digits. The checksum is worked out here instead of in
// T_NMEA_vSendSentence because the remote task needs it too.
void T_NMEA_vHandleDongleTx(const MSG_BLUETOOTH_REMOTE_TX* m)
{
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(PORT_INDEX_EXTERNAL_GPS);
    if (m == nullptr || p == nullptr || p->ePortType != NMEA_PORT_TYPE_SERIAL || p->pSerialInfo == nullptr)
        return;
    int nNumber = 0;
    switch (m->u32MsgType) {
    case BLUETOOTH_TYPE_STATUS: nNumber = 127; break;
    case BLUETOOTH_TYPE_SET_MODE: nNumber = 126; break;
    case BLUETOOTH_TYPE_BAUDRATE: nNumber = 128; break;
    case BLUETOOTH_TYPE_POLLINGRATE: nNumber = 129; break;
    default: return; // no sentence for another kind
    }
    char acText[32];
    snprintf(acText, sizeof acText, "$PVLM%03d,%02x*", nNumber, (unsigned)m->u8Value);
    const size_t n = strlen(acText);
    // Leaves out the '$' and the '*'. "$PVLM127,05*" has 12 characters, so the sum covers the 10
    // of "PVLM127,05".
    const U8 u8Sum = T_NMEA_u8Checksum(acText + 1, n - 2);
    snprintf(acText + n, sizeof acText - n, "%02X\r\n", (unsigned)u8Sum);
    T_NMEA_bTransmit(DONGLE_UART, acText, (int)strlen(acText));
    // Gives the remote task the sum as a single byte, the same form in which a 125 acknowledgement
    // is passed on.
    vGeneric(BLUETOOTH_TYPE_CHECKSUM, u8Sum);
}

// Finds the items by the same text tables and tab they were registered with. The frequency slider
// and the identified flag stay as they are, so the next reply brings these menus back only if the
// flag has been cleared.
void T_NMEA_vRemoveHeadingMenus(void)
{
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    const TEXT_TABLE* pNavTab = n != nullptr ? n->pNavTab : nullptr;
    if (pNavTab == nullptr)
        return;
    U_MENU_bUnregisterMainMenuItem(&s_textHeadingOffset, pNavTab);
    U_MENU_bUnregisterMainMenuItem(&s_textHeadingLine, pNavTab);
}
