// Chart readers over bytes in memory (see the header). The images are set
// up by the test's thread before it reads; the readers only look.
#include "testing/t_chart_memory.h"

#include "chart_sdk/engine/ch2read.h"

#include <cstring>

namespace vt::chart {
namespace {

std::vector<std::vector<U8>> s_images;
jmp_buf s_recovery;

// The image byte at the cursor, n bytes of it present; jumps otherwise.
const U8* MEM_pu8At(const CHARTCONTEXT2* c, U32 n)
{
    if (c->ChartId < 0 || (size_t)c->ChartId >= s_images.size())
        longjmp(s_recovery, 1);
    const std::vector<U8>& image = s_images[(size_t)c->ChartId];
    if ((U64)c->Address + n > image.size())
        longjmp(s_recovery, 1);
    return image.data() + c->Address;
}

SINT MEM_s32ReadByte(CHARTCONTEXT2* c)
{
    const U8* p = MEM_pu8At(c, 1);
    c->Address += 1;
    return p[0];
}

SINT MEM_s32ReadWord(CHARTCONTEXT2* c)
{
    const U8* p = MEM_pu8At(c, 2);
    c->Address += 2;
    return p[0] | p[1] << 8;
}

UINT32 MEM_u32ReadLong(CHARTCONTEXT2* c)
{
    const U8* p = MEM_pu8At(c, 4);
    c->Address += 4;
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
}

// Lends at most 16 bytes at a time, so that the engine's reads switch
// between lent bytes and single reads often, as they do at the ends of the
// cache's copies.
const UCHAR* MEM_pu8Peek(CHARTCONTEXT2* c, SINT* piCount)
{
    const U8* p = MEM_pu8At(c, 1);
    const size_t left = s_images[(size_t)c->ChartId].size() - c->Address;
    *piCount = (SINT)(left < 16 ? left : 16);
    return p;
}

void MEM_vReadBlock(void* out, SINT n, CHARTCONTEXT2* c)
{
    if (n <= 0)
        return;
    const U8* p = MEM_pu8At(c, (U32)n);
    memcpy(out, p, (size_t)n);
    c->Address += (U32)n;
}

} // namespace

void installMemoryReaders()
{
    static const CH2_READERS readers = {MEM_s32ReadByte, MEM_s32ReadWord, MEM_u32ReadLong, MEM_vReadBlock,
                                        MEM_pu8Peek};
    ch2_vInstallReaders(&readers);
}

void clearImages()
{
    s_images.clear();
}

SINT addImage(const std::vector<U8>& bytes)
{
    s_images.push_back(bytes);
    return (SINT)s_images.size() - 1;
}

jmp_buf& recoveryPoint()
{
    return s_recovery;
}

} // namespace vt::chart
