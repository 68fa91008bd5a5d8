// Fuzz target of the NMEA receive path: any bytes, the first choosing the
// port (the internal, external and AIS serial ports through the receive
// machine; the network and NMEA 2000 sources, whose sentences come whole,
// straight to the parser, a line at a time) and the system state. Keys may
// change only when the port accepted a sentence or a binary message, and
// what is written is finite and in range. The store is set up once: each
// input's keys are deleted again, so the store's nodes are taken again
// rather than lost to a fresh start. What the port would send back (the
// acknowledgements, the heading sensor's first reply) goes nowhere, and the
// mails to the remote task are dropped after each input.
#include "nmea/t_nmea_private.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_convert.h"
#include "testing/t_fuzz_folder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<FOURCHARID> s_keys;

void addKey(const char* k) { s_keys.push_back((U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24); }

struct Seen {
    bool bWritten;
    DB_DATA_TYPE v;
};

std::vector<Seen> snapshot()
{
    std::vector<Seen> out;
    for (FOURCHARID k : s_keys) {
        Seen s = {false, {}};
        s.bWritten = H_DATABASE_bFetch(k, &s.v, nullptr, nullptr) != FALSE;
        out.push_back(s);
    }
    return out;
}

bool isHeading(FOURCHARID k)
{
    for (const char* h : {"IHDG", "IHDM", "IHDC", "IHDT"})
        if (k == ((U32)(U8)h[0] | (U32)(U8)h[1] << 8 | (U32)(U8)h[2] << 16 | (U32)(U8)h[3] << 24))
            return true;
    return false;
}

const NMEA_PORT_CALLS s_noPort = {[](U8, const char*, int) { return (BOOLEAN)TRUE; },
                                   [](U8, U32) { return (BOOLEAN)TRUE; },
                                   [](U8, BOOLEAN) { return (BOOLEAN)TRUE; },
                                   [](TICKS) {},
                                   [](QUEUE) { return 0; }};

// Whether the bytes hold a whole UBX message with a right checksum: a
// receiver's binary answer, which announces the receiver as a sentence does
// although it sets no sentence flag.
bool holdsUbxMessage(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 8 <= size; ++i) {
        if (data[i] != 0xB5 || data[i + 1] != 0x62)
            continue;
        const size_t n = (size_t)data[i + 4] | (size_t)data[i + 5] << 8;
        if (i + 8 + n > size)
            continue;
        U8 a = 0, b = 0;
        for (size_t k = i + 2; k < i + 6 + n; ++k) {
            a = (U8)(a + data[k]);
            b = (U8)(b + a);
        }
        if (data[i + 6 + n] == a && data[i + 7 + n] == b)
            return true;
    }
    return false;
}

void drainMails(void)
{
    for (MBOX m : {NMEA_MBOX, REMOTE_MBOX})
        while (MSGHEADER* h = L_MBOX_Receive(m))
            H_MEMORY_vFree(h);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    // Commands (the clock set by a date) are only recorded under a root.
    setenv("VONDREL_ROOT", vt::fuzzFolder("nmea_fuzz"), 1);
    U_CONVERT_vInitialiseConversionUtility();
    H_DATABASE_vInit();
    T_NMEA_vInstallPortCalls(&s_noPort);
    for (const char* k : {"ILAT", "ILON", "IMGV", "IPFI", "ISAN", "IHDP", "IEPE", "IALT", "IDGA", "IDGS", "ISOG",
                          "IHDG", "ITME", "IDTM", "STDB", "IGSM", "IHDM", "IHDC", "IHDT", "IROT", "CGPS", "ISA1",
                          "ISA9", "ISAA", "ISAK", "IPTH", "IROL", "JCSV", "JCCB", "JCSX"})
        addKey(k);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static const GPS_SOURCE_ID kSources[] = {ID_INTERNAL_GPS, ID_EXTERNAL_GPS, ID_EXTERNAL_AIS, ID_NETWORK_GPS,
                                             ID_NMEA2K_GPS};
    static const U32 kStates[] = {STATE_NORMAL_RUN, STATE_SIMULATION, STATE_POINT_OF_SALE, STATE_INLINE_TEST};
    const GPS_SOURCE_ID eSource = kSources[(data[0] & 0x0F) % 5];
    T_NMEA_vSetSystemState(kStates[(data[0] >> 4) & 3]);
    T_NMEA_vResetParser();
    NMEA_PORT_INFO* p = T_NMEA_pInitPortInfo(eSource);
    if (p == nullptr)
        abort();
    p->bCalculateCOG = (data[0] & 0x80) != 0;

    const std::vector<Seen> before = snapshot();
    if (p->pRxParseInfo != nullptr) {
        for (size_t i = 1; i < size; ++i)
            T_NMEA_vReceiveEntry(p, (U16)(data[i] | (i % 97 == 0 ? 0x0100 : 0)));
    } else {
        std::string line;
        for (size_t i = 1; i <= size; ++i) {
            if (i == size || data[i] == '\n') {
                std::vector<char> copy(line.begin(), line.end());
                copy.push_back('\0');
                T_NMEA_vParseSentence(copy.data(), p);
                line.clear();
            } else {
                line += (char)data[i];
            }
        }
    }
    const std::vector<Seen> after = snapshot();
    const bool bAccepted = p->bSentenceReceived || p->bBinaryMsgReceived || p->bReceivedVELNED ||
                           (p->pRxParseInfo != nullptr && holdsUbxMessage(data + 1, size - 1));
    for (size_t i = 0; i < s_keys.size(); ++i) {
        const bool bChanged = before[i].bWritten != after[i].bWritten ||
                              (after[i].bWritten && before[i].v.u32Val != after[i].v.u32Val);
        if (bChanged && !bAccepted)
            abort(); // a key moved without an accepted sentence
        if (!after[i].bWritten)
            continue;
        if (isHeading(s_keys[i])) {
            const float f = after[i].v.fVal;
            if (!std::isfinite(f) || f < 0.0f || f >= 360.0f)
                abort();
        }
    }
    for (FOURCHARID k : s_keys)
        H_DATABASE_vDeleteEntry(k);
    drainMails();
    return 0;
}
