// The NMEA task's receive path and parser in a test: a fresh data store,
// fresh port records of the serial sources, the test clock held, bytes put
// into a port's receive queue and drained as the task drains them, and a
// mailbox that counts the store's update mails of chosen keys.
#pragma once

#include "nmea/t_nmea.h"
#include "nmea/t_nmea_private.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_root.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace nmeaw {

constexpr MBOX WATCH_MBOX = 60; // a mailbox no task of the tests uses

// "$" + body + "*" + checksum + CR LF.
inline std::string sentence(const std::string& body, char start = '$')
{
    char ac[8];
    snprintf(ac, sizeof ac, "*%02X\r\n", T_NMEA_u8Checksum(body.data(), body.size()));
    return std::string(1, start) + body + ac;
}

// A UBX message of the class and id with its payload and Fletcher sums.
inline std::string ubx(U8 cls, U8 id, const std::vector<U8>& payload)
{
    std::string m = {(char)0xB5, (char)0x62, (char)cls, (char)id, (char)(payload.size() & 0xFF),
                     (char)(payload.size() >> 8)};
    m.append(payload.begin(), payload.end());
    U8 a = 0;
    U8 b = 0;
    for (size_t i = 2; i < m.size(); ++i) {
        a = (U8)(a + (U8)m[i]);
        b = (U8)(b + a);
    }
    return m + (char)a + (char)b;
}

// A SiRF message with its payload, 15-bit sum and end bytes.
inline std::string sirf(const std::vector<U8>& payload)
{
    std::string m = {(char)0xA0, (char)0xA2, (char)(payload.size() >> 8), (char)(payload.size() & 0xFF)};
    U16 sum = 0;
    for (U8 b : payload)
        sum = (U16)(sum + b);
    sum &= 0x7FFF;
    m.append(payload.begin(), payload.end());
    return m + (char)(sum >> 8) + (char)(sum & 0xFF) + (char)0xB0 + (char)0xB3;
}

inline void putLE32(std::vector<U8>& v, size_t at, S32 x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = (U8)((U32)x >> (8 * i));
}

class NmeaWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        L_CLOCK_vHoldTestClock(TRUE);
        T_NMEA_vResetParser();
        T_NMEA_vClearDumps();
        T_NMEA_vSetSystemState(STATE_NORMAL_RUN);
        T_NMEA_vSetEchoMode(FALSE);
        internal_ = T_NMEA_pInitPortInfo(ID_INTERNAL_GPS);
        external_ = T_NMEA_pInitPortInfo(ID_EXTERNAL_GPS);
        ais_ = T_NMEA_pInitPortInfo(ID_EXTERNAL_AIS);
        for (QUEUE q : {Q_RECEIVE_UART1, Q_RECEIVE_UART3, Q_RECEIVE_UART2, Q_TRANSMIT_UART1, Q_TRANSMIT_UART3})
            L_QUEUE_Purge(q);
        while (MSGHEADER* m = L_MBOX_Receive(WATCH_MBOX))
            H_MEMORY_vFree(m);
    }
    void TearDown() override
    {
        while (MSGHEADER* m = L_MBOX_Receive(WATCH_MBOX))
            H_MEMORY_vFree(m);
        L_CLOCK_vResetTestClock();
    }

    // The bytes go through the port's receive queue in pieces the queue
    // holds, each drained as the task drains it.
    void feed(NMEA_PORT_INFO* p, const std::string& bytes, U16 u16Flags = 0)
    {
        for (size_t i = 0; i < bytes.size(); i += 64) {
            for (size_t j = i; j < bytes.size() && j < i + 64; ++j) {
                const U16 u16 = (U16)((U8)bytes[j] | u16Flags);
                ASSERT_EQ(L_QUEUE_Put(p->pSerialInfo->RxDataQueue, &u16), 0);
            }
            T_NMEA_vHandleReceive(FALSE, p);
        }
    }

    // Subscribes the watch mailbox to updates of the key.
    void watch(FOURCHARID k) { H_DATABASE_bRegisterForDataWithConditions(k, WATCH_MBOX, TRUE, FALSE, TRUE); }
    // Update mails per key since the last call.
    std::map<FOURCHARID, int> updates()
    {
        std::map<FOURCHARID, int> n;
        while (MSGHEADER* m = L_MBOX_Receive(WATCH_MBOX)) {
            ++n[reinterpret_cast<MESSAGE_NEW_DATA*>(m)->FourCharId];
            H_MEMORY_vFree(m);
        }
        return n;
    }

    static bool has(FOURCHARID k)
    {
        DB_DATA_TYPE v;
        return H_DATABASE_bFetch(k, &v, nullptr, nullptr) != FALSE;
    }
    static float f(FOURCHARID k)
    {
        float x = -1.0f;
        H_DATABASE_bFetchFloat(k, &x, nullptr, nullptr);
        return x;
    }
    static U32 u(FOURCHARID k)
    {
        U32 x = 0xDEADBEEF;
        H_DATABASE_bFetchU32(k, &x, nullptr, nullptr);
        return x;
    }
    static S32 s(FOURCHARID k)
    {
        S32 x = 0;
        H_DATABASE_bFetchS32(k, &x, nullptr, nullptr);
        return x;
    }
    static void advance(U64 ms) { L_CLOCK_vAdvanceTestClock(ms); }
    // The user's preferred source ("SGPP") as the task hears of it.
    static void choosePreferredSource(U32 u32Source)
    {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = FCID("SGPP");
        m->dbValue.u32Val = u32Source;
        T_NMEA_vHandleMail(&m->Header.msghdr);
    }

    NMEA_PORT_INFO* internal_ = nullptr;
    NMEA_PORT_INFO* external_ = nullptr;
    NMEA_PORT_INFO* ais_ = nullptr;
};

} // namespace nmeaw
