// The NMEA 2000 layers on the test clock, fed as the gateway receiver
// feeds them: a test names a device by a short text and sends items from
// it through the entry points in the receiver's order.
#pragma once

#include "nmea/nmea2k/datamgr.h"
#include "store/h_neighbours.h"
#include "nmea/t_nmea_upcalls.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/nmea2k/u_nmea_adaptor.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "testing/t_root.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace n2kw {

constexpr MBOX ALARM_MBOX = 20;
constexpr MBOX NMEA_MBOX_19 = 19;

// A gateway source text: "fields\nname\nserial", padded to 64 bytes.
struct Source {
    char text[NMEA2K_SOURCE_TEXT] = {0};
    explicit Source(const std::string& s) { memcpy(text, s.data(), std::min(s.size(), sizeof text)); }
};

inline Source device(const std::string& name, const std::string& fields = "1,2,3")
{
    return Source(fields + "\n" + name + "\n" + "SN" + name);
}

inline void drain(MBOX box)
{
    while (MSGHEADER* m = L_MBOX_Receive(box))
        H_MEMORY_vFree(m);
}

inline std::vector<MSGHEADER*> mails(MBOX box)
{
    std::vector<MSGHEADER*> v;
    while (MSGHEADER* m = L_MBOX_Receive(box))
        v.push_back(m);
    return v;
}

inline void freeMails(std::vector<MSGHEADER*>& v)
{
    for (MSGHEADER* m : v)
        H_MEMORY_vFree(m);
    v.clear();
}

inline DB_DATA_TYPE floatValue(float f)
{
    DB_DATA_TYPE v{};
    v.fVal = f;
    return v;
}

inline DB_DATA_TYPE bitsValue(U32 u)
{
    DB_DATA_TYPE v{};
    v.u32Val = u;
    return v;
}

inline U32 now() { return H_TICK_u32ReadFreeRunningTimerInMilliSeconds(); }

// One item through the receiver's entry points; TRUE when its sender was
// new.
inline BOOLEAN item(U32 u32Id, const Source& src, DB_DATA_TYPE v, DATA_TYPE eType = D_FLOAT)
{
    if (NMEA2kSource_bCheckNMEA2KGateway(u32Id, v.u32Val, src.text))
        return FALSE;
    U32 u32Index = 0;
    U8 u8Instance = 0;
    const BOOLEAN bNew = NMEA2kSource_bSaveSource(u32Id, src.text, &u32Index, &u8Instance);
    NMEA2kSource_bUpdateData(u32Index, u8Instance, u32Id, eType, v);
    if (NMEA2kSource_bIsSelectedNMEA2kGPS(u32Id, src.text))
        U_NMEA_Adaptor_vDataAdapt(FALSE, u32Id, 0, &v);
    NMEA2kSource_bDataRefresh(now());
    return bNew;
}

inline BOOLEAN item(U32 u32Id, const Source& src, float f) { return item(u32Id, src, floatValue(f)); }

// Display-independent read of a device list: the texts front to back.
inline std::vector<std::string> listed(E_SOURCE_TYPE eType)
{
    std::vector<char> rows(256 * NMEA2K_SOURCE_TEXT);
    NMEA2kSource_u32GetSourceInfo(eType, NMEA2K_INSTANCE_1, rows.data(), 256);
    std::vector<std::string> out;
    for (U32 i = 0; i < NMEA2kSource_u32GetSourceCount(eType); ++i)
        out.emplace_back(&rows[i * NMEA2K_SOURCE_TEXT], strnlen(&rows[i * NMEA2K_SOURCE_TEXT], NMEA2K_SOURCE_TEXT));
    return out;
}

class N2kWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000); // time stamps of 0 mean "never"
        NMEA2kSource_vRemoveAllSouceList();
        NMEA2kSource_bInit();
        U_NMEA_Adaptor_vReset();
        T_NMEA_UPCALLS_vInstallGauges(nullptr);
        T_NMEA_UPCALLS_vInstallSonar(nullptr);
        drain(ALARM_MBOX);
        drain(NMEA_MBOX_19);
    }
    void TearDown() override
    {
        drain(ALARM_MBOX);
        drain(NMEA_MBOX_19);
        T_NMEA_UPCALLS_vInstallGauges(nullptr);
        T_NMEA_UPCALLS_vInstallSonar(nullptr);
        H_NEIGHBOURS_vInstallSystem(nullptr);
        L_CLOCK_vResetTestClock();
    }
    static void advance(U64 ms) { L_CLOCK_vAdvanceTestClock(ms); }
};

} // namespace n2kw
