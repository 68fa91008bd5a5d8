// Fuzz target of what arrives on the scanner port: any datagram through the
// reply recogniser. Nothing is read beyond the datagram (the sanitizers
// watch), and an image packet that is accepted has every sweep it promises
// inside the datagram.
#include "radar/u_radar_server.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4024)
        return 0;
    std::vector<U8> own(data, data + size); // a block of exactly the datagram's size
    RADAR_REPLY r;
    const RADAR_REPLY_KIND kind = U_RADAR_SERVER_eRecogniseReply(own.data(), (U32)own.size(), &r);
    if (kind != r.eKind)
        abort();
    if (kind == RADAR_REPLY_IMAGE) {
        const U32 sweepBytes = r.Image.u16SamplesPerSweep / 2u;
        const size_t end = (size_t)(r.Image.pu8Sweeps - own.data()) + (size_t)r.Image.u8SweepCount * sweepBytes;
        if (end > size || r.Image.u16FirstSweep >= r.Image.u16SweepsPerRevolution)
            abort();
        volatile U32 sum = 0;
        for (U32 k = 0; k < r.Image.u8SweepCount; ++k)
            for (U32 j = 0; j < r.Image.u16SamplesPerSweep; ++j)
                sum = sum + U_RADAR_u8Sample(r.Image.pu8Sweeps + k * sweepBytes, j);
    }
    if ((size > 0 && (own[0] == '#' || own[0] == '{')) != (r.bSignOfLife != 0))
        abort();
    return 0;
}
