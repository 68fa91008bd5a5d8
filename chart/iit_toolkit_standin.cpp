// STAND-IN of the image tile toolkit (see the header).
#include "chart/iit_toolkit_standin.h"

#include <mutex>

namespace {

// Records the arguments of the last toolkit start under one lock and hands out copies of that
// record, while image reads report failure. A start replaces the whole record; a shutdown clears
// only its started flag, so the sizes stay readable afterwards.
std::mutex s_lock;
IIT_STANDIN_STATE s_state{};

} // namespace

S32 iitInitToolkit(U8* pu8LoadBuffer, U32 u32LoadBufferSize, U32 u32NumSizes, const U32* pu32TileSizes,
                   const U32* pu32TileNum, U8* const* ppu8TileCaches)
{
    (void)pu8LoadBuffer;
    (void)ppu8TileCaches;
    std::lock_guard<std::mutex> g(s_lock);
    s_state = IIT_STANDIN_STATE{};
    s_state.bStarted = TRUE;
    s_state.u32LoadBufferSize = u32LoadBufferSize;
    s_state.u32NumSizes = u32NumSizes;
    // The count is kept as given, but the arrays hold three sizes: a count of 5 is stored as 5
    // with the first three copied.
    for (U32 i = 0; i < u32NumSizes && i < 3; ++i) {
        s_state.au32TileSizes[i] = pu32TileSizes != nullptr ? pu32TileSizes[i] : 0;
        s_state.au32TileNum[i] = pu32TileNum != nullptr ? pu32TileNum[i] : 0;
    }
    return 0;
}

void iitShutdown(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_state.bStarted = FALSE;
}

S32 iitReadImage(const char* pcPath, U16* pu16Image, U32 u32Width, U32 u32Height)
{
    (void)pcPath;
    (void)pu16Image;
    (void)u32Width;
    (void)u32Height;
    return -1;
}

IIT_STANDIN_STATE IIT_STANDIN_tState(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_state;
}
