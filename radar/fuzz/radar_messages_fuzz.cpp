// Fuzz target of what another unit may send the radar tasks: any payload
// through the decoders of the setting change and of the register request.
// A payload is either refused with nothing allocated, or decoded into a
// value that encodes back to the bytes it came from.
#include "radar/u_radar.h"

#include "kernel/h_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void roundTrip(const G_DATA_TYPE* type, const uint8_t* data, size_t size)
{
    std::vector<U8> own(data, data + size);
    void* value = nullptr;
    int remaining = (int)size, used = 0;
    const int r = type->pfDeserialize(&value, own.empty() ? nullptr : own.data(), &remaining, &used, type);
    if (r < 0) {
        if (value)
            abort();
        return;
    }
    if (!value || used > (int)size)
        abort();
    void* out = nullptr;
    int room = 0, written = 0;
    const int w = type->pfSerialize(value, &out, &room, &written, type);
    // The valid byte may come back as any nonzero value it was.
    if (w != used || memcmp(out, own.data(), (size_t)used) != 0)
        abort();
    H_MEMORY_vFree(out);
    type->pfDeallocate(value, TRUE, type);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;
    roundTrip(&DT_RADAR_SETTING_CHANGE, data, size);
    roundTrip(&DT_RADAR_REQUEST_DATA, data, size);
    return 0;
}
