// Fuzz target of VDM sentences from an AIS port: any bytes, cut into lines,
// go through ais_DecodeVDM into one pool, in the order given. The first
// byte picks how a line is used: as it stands (a sentence body), or as a
// payload wrapped in well-formed fields whose fragment count, number,
// sequential id, channel and fill bits come from the line's first bytes, so
// that fragments arrive in any order. Each line also goes through the
// approval with its '!'.
//
// After every sentence: a refused one left the pool as it was and was
// counted once under its code; the pool holds at most 150 targets in
// strictly ascending MMSI order. Reads outside a payload show as the
// sanitizer's reports.
#include "nmea/ais/ais_exe.h"
#include "nmea/ais/tests/ais_test_payload.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

AISPOOL s_pool;
AISPOOL s_before;

void vCheck(bool bOk, const char* pcWhat)
{
    if (!bOk) {
        fprintf(stderr, "ais_vdm: %s\n", pcWhat);
        abort();
    }
}

std::string wrapped(const std::string& line)
{
    if (line.size() < 5)
        return line;
    const U8* b = (const U8*)line.data();
    static const char* const kChannels[] = {"A", "B", "1", "2", "", "C"};
    return aistest::vdm(1 + b[0] % 3, 1 + b[1] % 3, b[2] % 4 == 0 ? std::string() : std::to_string(b[2] % 10),
                        kChannels[b[3] % 6], line.substr(5), std::to_string(b[4] % 7));
}

void vOne(const std::string& sentence, UT_TIMEOFS now)
{
    std::string full = "!" + sentence;
    enCode_ais eCode = AIS_CODE_NONE;
    ais_MsgCheck(full.data(), &eCode);

    ERRORCODE codes[] = {AIS_ERR_NULL,      AIS_ERR_NO_MERGE_RULE, AIS_ERR_POOL_FULL, AIS_ERR_MALFORMED,
                         AIS_ERR_CHECKSUM, AIS_ERR_NO_CHECKSUM,   AIS_ERR_VDM_FIELD};
    U32 au32Before[sizeof codes / sizeof codes[0]];
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i)
        au32Before[i] = ais_u32RefusedCount(codes[i]);
    memcpy(&s_before, &s_pool, sizeof s_pool); // bytes, padding included
    U32 u32Count = 0;
    U32 u32Number = 0;
    const ERRORCODE result = ais_DecodeVDM(&s_pool, &u32Count, &u32Number, sentence.c_str(), &now);
    if (result != AIS_OK) {
        vCheck(memcmp(&s_before, &s_pool, sizeof s_pool) == 0, "a refused sentence changed the pool");
        for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i)
            vCheck(ais_u32RefusedCount(codes[i]) == au32Before[i] + (codes[i] == result ? 1 : 0),
                   "a refused sentence was not counted once under its code");
    }
    vCheck(s_pool.NumOfTargets <= AIS_MAX_TARGETS, "the pool grew past its size");
    for (U32 i = 1; i < s_pool.NumOfTargets; ++i)
        vCheck(s_pool.TargetStruct[i - 1].aisInfo.MMSI < s_pool.TargetStruct[i].aisInfo.MMSI,
               "the pool is not in ascending MMSI order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool bWrap = (data[0] & 1) != 0;
    ais_InitStruct(&s_pool);
    std::string input((const char*)data + 1, size - 1);
    size_t start = 0;
    UT_TIMEOFS now = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        vOne(bWrap ? wrapped(line) : line + "\r\n", ++now);
        start = end + 1;
    }
    return 0;
}
