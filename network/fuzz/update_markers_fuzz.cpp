// Update file heads of random bytes: the first four input bytes name the
// magic, the rest is the head. The marker scan and the version scan agree
// with plain searches over the first 512 bytes.
#include "network/t_eth_updater.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const U32 u32Magic = (U32)data[0] | (U32)data[1] << 8 | (U32)data[2] << 16 | (U32)data[3] << 24;
    const U8* p = data + 4;
    const U32 n = (U32)(size - 4);
    const U32 u32Head = n < ETH_UPDATER_HEAD_BYTES ? n : ETH_UPDATER_HEAD_BYTES;
    bool bModel = false;
    for (U32 i = 0; i + 9 <= u32Head && !bModel; ++i)
        bModel = memcmp(p + i, "XYZZY", 5) == 0 && memcmp(p + i + 5, data, 4) == 0;
    if ((T_ETH_UPDATER_bVerifyUpdateModel(p, n, u32Magic) == TRUE) != bModel)
        abort();
    U32 u32Version = ETH_UPDATER_NO_VERSION;
    for (U32 i = 0; i + 12 <= u32Head; ++i)
        if (memcmp(p + i, "@V@e@r@\0", 8) == 0) {
            memcpy(&u32Version, p + i + 8, 4); // the host is little-endian
            break;
        }
    if (T_ETH_UPDATER_u32FindUpdateVersion(p, n) != u32Version)
        abort();
    return 0;
}
