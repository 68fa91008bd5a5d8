// Fuzz target of the update file's trailer reader: any bytes give a model
// name that ends inside its field, and a trailer that names a model and a
// version other than 0 is the only one let through.
#include "media/u_mmc_trailer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MMC_UPDATE_TRAILER t;
    memset(&t, 0x5A, sizeof t);
    U_MMC_TRAILER_vRead(data, size, &t);
    if (memchr(t.acModel, 0, sizeof t.acModel) == nullptr)
        abort();
    if (!t.bModel && t.acModel[0] != '\0')
        abort();
    if (!t.bVersion && t.u32Version != 0)
        abort();
    const bool bAccepted = U_MMC_TRAILER_pcRefusal(MMC_UPDATE_TRAILER_BYTES, &t) == nullptr;
    if (bAccepted != (t.bModel && t.bVersion && t.u32Version != 0))
        abort();
    return 0;
}
