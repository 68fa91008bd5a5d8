// Fuzz target of the internal-flash script parser: any script bytes are
// either refused with nothing kept, or give a file and a signature without
// blanks at either end and a known method.
#include "kernel/h_memory.h"
#include "media/u_movinand_update.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void vCheckTrimmed(const char* pc)
{
    const size_t n = pc != nullptr ? strlen(pc) : 0;
    if (n == 0 || isspace((unsigned char)pc[0]) || isspace((unsigned char)pc[n - 1]) || n > MOVINAND_INF_BYTES)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MOVINAND_INF_DATA d;
    memset(&d, 0x5A, sizeof d);
    if (!U_MOVINAND_bParseMovinandInfText(reinterpret_cast<const char*>(data), size, &d)) {
        if (d.pFileName != nullptr || d.pSignature != nullptr || d.eMethod != MOVINAND_METHOD_UNDEFINED)
            abort();
        return 0;
    }
    if (d.eMethod < MOVINAND_METHOD_COPY || d.eMethod > MOVINAND_METHOD_IMAGE)
        abort();
    vCheckTrimmed(d.pFileName);
    vCheckTrimmed(d.pSignature);
    H_MEMORY_vFree(d.pFileName);
    H_MEMORY_vFree(d.pSignature);
    return 0;
}
