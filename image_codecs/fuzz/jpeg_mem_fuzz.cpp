// Fuzz target of the JPEG memory source: any bytes as a tile stream,
// decoded at full size and at 1/8 into an output of a fixed capacity. A
// libjpeg error must come back as a failed decode, never end the process;
// the output is never written past its capacity (ASan's redzone).
#include "image_codecs/tpg_container.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<U8> out(64 * 64 * 3);
    JpegMemJob info = {0, 0, 0, 0, data, (U32)size, nullptr, 0, 0};
    TJpegGetInfo(&info);
    for (S32 denom : {1, 8}) {
        JpegMemJob job = {info.width, info.height, 3, 0, data, (U32)size, out.data(), (U32)out.size(), 0};
        const S32 rc = TJpegDecompressScale(&job, 1, denom);
        if (rc == 1 && (U64)job.width * job.height * 3 > out.size())
            abort();
    }
    return 0;
}
