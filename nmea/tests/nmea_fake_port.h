// The NMEA task's serial ports replaced by a recorder: what the set-up and
// the state machine send, the rates they give the UARTs and the releases,
// with no waiting; and the sent bytes cut into UBX messages and texts.
#pragma once

#include "nmea/tests/nmea_world.h"

#include "kernel/l_sema.h"
#include "ui/t_info_task.h"

#include <string>
#include <utility>
#include <vector>

namespace nmeaw {

struct FakePort {
    std::vector<std::pair<U8, std::string>> sent; // one entry per transmit call
    std::vector<std::pair<U8, U32>> rates;
    std::vector<U8> released;

    static FakePort& the()
    {
        static FakePort f;
        return f;
    }
    // Every byte sent on the UART, in order.
    std::string bytes(U8 u8Port) const
    {
        std::string s;
        for (const auto& e : sent)
            if (e.first == u8Port)
                s += e.second;
        return s;
    }
    // The rates the UART was given, in order.
    std::vector<U32> ratesOf(U8 u8Port) const
    {
        std::vector<U32> v;
        for (const auto& e : rates)
            if (e.first == u8Port)
                v.push_back(e.second);
        return v;
    }
    void clear()
    {
        sent.clear();
        rates.clear();
        released.clear();
    }
};

inline const NMEA_PORT_CALLS* fakePortCalls()
{
    static const NMEA_PORT_CALLS calls = {
        [](U8 u8Port, const char* pc, int n) {
            FakePort::the().sent.emplace_back(u8Port, std::string(pc, (size_t)n));
            return (BOOLEAN)TRUE;
        },
        [](U8 u8Port, U32 u32Baud) {
            FakePort::the().rates.emplace_back(u8Port, u32Baud);
            return (BOOLEAN)TRUE;
        },
        [](U8 u8Port, BOOLEAN) {
            FakePort::the().released.push_back(u8Port);
            return (BOOLEAN)TRUE;
        },
        [](TICKS) {},
        [](QUEUE) { return 0; }};
    return &calls;
}

// The byte stream cut into whole UBX and SiRF messages (as bytes) and texts
// (up to and with CR LF, or to the end); a UBX message's sums and a text's
// checksum are checked against the bytes as they are cut (a SiRF message's
// are taken as they are).
struct Piece {
    bool bUbx;
    std::string bytes;
    bool bSumsRight;
};

inline std::vector<Piece> pieces(const std::string& s)
{
    std::vector<Piece> out;
    size_t i = 0;
    while (i < s.size()) {
        if ((U8)s[i] == 0xB5 && i + 6 <= s.size()) {
            const size_t n = (size_t)(U8)s[i + 4] | (size_t)(U8)s[i + 5] << 8;
            const size_t end = std::min(s.size(), i + 8 + n);
            const std::string m = s.substr(i, end - i);
            U8 a = 0, b = 0;
            for (size_t k = 2; k + 2 < m.size(); ++k) {
                a = (U8)(a + (U8)m[k]);
                b = (U8)(b + a);
            }
            const bool ok = m.size() == 8 + n && (U8)m[m.size() - 2] == a && (U8)m[m.size() - 1] == b;
            out.push_back({true, m, ok});
            i = end;
            continue;
        }
        if ((U8)s[i] == 0xA0 && i + 4 <= s.size() && (U8)s[i + 1] == 0xA2) {
            const size_t n = (size_t)(U8)s[i + 2] << 8 | (size_t)(U8)s[i + 3];
            const size_t end = std::min(s.size(), i + 8 + n);
            out.push_back({true, s.substr(i, end - i), true});
            i = end;
            continue;
        }
        size_t end = s.find("\r\n", i);
        end = end == std::string::npos ? s.size() : end + 2;
        const std::string t = s.substr(i, end - i);
        const size_t star = t.find('*');
        bool ok = false;
        if (star != std::string::npos && star + 3 <= t.size() && (t[0] == '$' || t[0] == '!')) {
            char ac[3];
            snprintf(ac, sizeof ac, "%02X", T_NMEA_u8Checksum(t.data() + 1, star - 1));
            ok = t.compare(star + 1, 2, ac) == 0;
        }
        out.push_back({false, t, ok});
        i = end;
    }
    return out;
}

// Hexadecimal bytes "B5 62 ..." as bytes.
inline std::string hex(const char* pc)
{
    std::string s;
    unsigned v = 0;
    int n = 0;
    while (sscanf(pc, "%x%n", &v, &n) == 1) {
        s += (char)v;
        pc += n;
    }
    return s;
}

// A text with its checksum in place of "XX" (and nothing else changed).
inline std::string withSum(std::string t)
{
    const size_t star = t.find('*');
    char ac[3];
    snprintf(ac, sizeof ac, "%02X", T_NMEA_u8Checksum(t.data() + 1, star - 1));
    t.replace(star + 1, 2, ac);
    return t;
}

class NmeaFakePortWorld : public NmeaWorld {
protected:
    void SetUp() override
    {
        NmeaWorld::SetUp();
        T_NMEA_vInstallPortCalls(fakePortCalls());
        T_NMEA_vResetSetup();
        T_NMEA_vResetTimer();
        ais2_ = T_NMEA_pInitPortInfo(ID_EXTERNAL_AIS2);
        for (MBOX m : {NMEA_MBOX, REMOTE_MBOX})
            while (MSGHEADER* h = L_MBOX_Receive(m))
                H_MEMORY_vFree(h);
        while (L_SEMA_WaitTicks(SEMA_INFOBOX_UPDATE, 0) == 0) {
        }
        FakePort::the().clear();
    }
    void TearDown() override
    {
        for (MBOX m : {NMEA_MBOX, REMOTE_MBOX})
            while (MSGHEADER* h = L_MBOX_Receive(m))
                H_MEMORY_vFree(h);
        T_NMEA_vInstallPortCalls(nullptr);
        NmeaWorld::TearDown();
    }
    FakePort& port() { return FakePort::the(); }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            T_NMEA_vHandleTimer(waitList_);
    }
    // A mail of the store's new value of a key, handled as the task does.
    void newData(FOURCHARID k, U32 u32)
    {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = k;
        m->dbValue.u32Val = u32;
        m->bValid = TRUE;
        T_NMEA_vHandleMail(&m->Header.msghdr);
    }
    void mail(CMD_ID e, S32 s32)
    {
        auto* m = static_cast<COMPASS_MSG*>(H_MEMORY_pvCalloc(1, sizeof(COMPASS_MSG)));
        m->Header.Cmd = e;
        m->s32CompassCmd = s32;
        T_NMEA_vHandleMail(&m->Header.msghdr);
    }

    SEMA waitList_[10] = {44, 136, 82, 18, 107, 22, 20, 16, 0, 0};
    NMEA_PORT_INFO* ais2_ = nullptr;
};

} // namespace nmeaw
