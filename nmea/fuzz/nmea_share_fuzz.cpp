// Fuzz target of what other units may send the NMEA task's GPS service:
// byte 0 picks one of the four messages of its table, or with bit 3 the
// status row (and whether a relay follows), byte 1 the sender (192.0.2.n; .20 is the server in use), the
// rest is the payload, decoded with the row's type and handed to the row's
// handler as the message table does. Whatever comes, a sentence is either
// refused or handed to the task whole and sound, and only when the server
// in use sent it; the peers never exceed twenty; and relays to peers that
// cannot be reached (there is no message fabric) drop them in time.
#include "nmea/t_nmea_share.h"

#include "gmsg/u_alarm.h"
#include "gmsg/u_networkdest.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <arpa/inet.h>

#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

namespace {

constexpr U8 SERVER_OCTET = 20;
constexpr size_t MAX_INPUT = 4096;

void check(bool ok)
{
    if (!ok)
        abort();
}

GMSG_ADDRESS sender(U8 u8Octet)
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, htonl(0xC0000200u | u8Octet), NMEA_SERVICE_PORT);
    return a;
}

// The task's mails: a sentence handed on must be the payload, bounded and
// printable, from the server in use.
void drainTask(bool bFromServer, const char* pcPayload)
{
    while (MSGHEADER* p = L_MBOX_Receive(NMEA_MBOX)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_NETWORK_NMEA_MESSAGE) {
            char* pc = reinterpret_cast<NMEA_NETWORK_MESSAGE*>(p)->cpMessage;
            check(bFromServer && pcPayload != nullptr && pc != nullptr);
            const size_t n = strlen(pc);
            check(n > 0 && n <= RX_SENTENCE_CHARS + 2 && strcmp(pc, pcPayload) == 0);
            for (size_t i = 0; i < n; ++i)
                check((U8)pc[i] >= 0x20 || pc[i] == '\r' || pc[i] == '\n');
            H_MEMORY_vFree(pc);
        }
        H_MEMORY_vFree(p);
    }
    for (MBOX m : {SLP_CLIENT_MAILBOX, ALARM_MBOX})
        while (MSGHEADER* p = L_MBOX_Receive(m))
            H_MEMORY_vFree(p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    T_NMEA_vResetParser();
    T_NMEA_pInitPortInfo(ID_NETWORK_GPS);
    T_NMEA_vResetShare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > MAX_INPUT)
        return 0;
    // The table's rows of the four messages, the status row between them.
    const int aRow[4] = {0, 1, 3, 4};
    const GMSG_MAP_INFO& row = s_NMEA_MsgMapInfo[(data[0] & 0x08) ? 2 : aRow[data[0] % 4]];
    const bool bRelay = (data[0] & 0x10) != 0;
    const GPS_SOURCE_ID eRelaySource = (GPS_SOURCE_ID)(data[0] >> 5);
    const GMSG_ADDRESS from = sender(data[1]);
    const GMSG_ADDRESS server = sender(SERVER_OCTET);
    T_NMEA_vAssumeServerInUse(&server);
    data += 2;
    size -= 2;

    // Exact-size copy, so that a read past the message is caught.
    void* copy = malloc(size ? size : 1);
    memcpy(copy, data, size);
    void* value = nullptr;
    int remaining = (int)size, used = 0;
    const G_DATA_TYPE* type = row.pDataType;
    if (type->pfDeserialize(&value, copy, &remaining, &used, type) >= 0 && value != nullptr) {
        GMSG_HEADER header{};
        header.u32MsgId = row.MsgIdType;
        header.SrcAddress = from;
        GMSG_INFO info{};
        info.pMsgHeader = &header;
        info.pStructMsg = value;
        info.bReceived = TRUE;
        check(row.pfHandler(NMEA_MBOX, &info, row.pvParam1, row.pvParam2) == TRUE);
        const bool bSentence = row.MsgIdType == GMSG_ID_NMEA_RECEIVE_DATA;
        drainTask(bSentence && GMSG_bAddressEqual(&from, &server), bSentence ? (const char*)value : nullptr);
        type->pfDeallocate(value, TRUE, type);
    }
    free(copy);
    check(T_NMEA_nNetworkDestinations() <= NETWORKDEST_SLOTS);

    if (bRelay) {
        const int nBefore = T_NMEA_nNetworkDestinations();
        check((T_NMEA_bSendToNetworkDestinations(eRelaySource, "GPGGA,,,,,,0,,,,,,,,*66") != FALSE) == (nBefore > 0));
        check(T_NMEA_nNetworkDestinations() <= nBefore);
    }
    drainTask(false, nullptr);
    return 0;
}
