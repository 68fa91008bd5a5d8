// Shared by the chart block cache's tests: one unit root for the test
// process (the root is read once per process), chart files written under
// it, and reads that report a return through the recovery point.
#pragma once

#include "chart/u_chart_cache.h"
#include "kernel/l_root.h"
#include "testing/t_root.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace chartt {

// The unit root every path below is under: the process's one root, so that
// the kernel, a death test's child (which takes the environment) and every
// test of the program agree on it whichever test asks first.
inline std::string rootPath()
{
    vt::processRoot();
    return L_ROOT_pcGetRoot();
}

// Writes bytes as the unit file `unitPath` (folders made); the host path.
inline std::string putFile(const std::string& unitPath, const std::vector<U8>& bytes)
{
    const std::string host = rootPath() + unitPath;
    vt::makeDirs(host.substr(0, host.rfind('/')));
    FILE* f = fopen(host.c_str(), "wb");
    if (f != nullptr) {
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return host;
}

// The test pattern of a file's bytes: differs between neighbouring
// addresses and between blocks.
inline U8 patternAt(U32 address)
{
    return (U8)(address * 7 + (address >> 14) * 13 + 1);
}

inline std::vector<U8> pattern(U32 size)
{
    std::vector<U8> bytes(size);
    for (U32 a = 0; a < size; ++a)
        bytes[a] = patternAt(a);
    return bytes;
}

// One read in the calling task with its recovery point armed: false when
// it returned through the recovery point. Nothing here needs unwinding.
inline bool readByteOrRecover(S32 chartId, U32 address, SINT* value)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    CHARTCONTEXT2 c = {chartId, address, 0};
    *value = U_CHART_CACHE_s32ReadByte(&c);
    return true;
}

} // namespace chartt
