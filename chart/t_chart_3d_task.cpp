// The 3D chart view's layer callback (see the header).
#include "chart/t_chart_3d_task.h"

#include "chart/iit_toolkit_standin.h"
#include "chart/t_chart_highway.h"
#include "kernel/l_mutex.h"
#include "kernel/l_root.h"
#include "store/h_database.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr MUTEX RES_IMAGE_TOOLKIT = 44;
constexpr U32 IIT_LOAD_BUFFER_SIZE = 3145728;
constexpr U32 IIT_TILE_SIZES = 3;
constexpr U32 s_au32TileSizes[IIT_TILE_SIZES] = {256, 128, 64};
constexpr U32 s_au32TileNum[IIT_TILE_SIZES] = {64, 128, 256};
constexpr size_t FRAME_BYTES = 800 * 600 * 2;

// The toolkit's memory, taken at its first start.
struct IIT_MEMORY {
    U8 au8Load[IIT_LOAD_BUFFER_SIZE];
    U8 au8Cache0[256 * 256 * 2 * 64];
    U8 au8Cache1[128 * 128 * 2 * 128];
    U8 au8Cache2[64 * 64 * 2 * 256];
};

IIT_MEMORY& iitMemory(void)
{
    static IIT_MEMORY* const p = new IIT_MEMORY;
    return *p;
}

} // namespace

void T_CHART_3D_vInitImageToolkit(void)
{
    IIT_MEMORY& m = iitMemory();
    U8* const apu8Caches[IIT_TILE_SIZES] = {m.au8Cache0, m.au8Cache1, m.au8Cache2};
    L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
    iitInitToolkit(m.au8Load, IIT_LOAD_BUFFER_SIZE, IIT_TILE_SIZES, s_au32TileSizes, s_au32TileNum, apu8Caches);
    L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
}

void T_CHART_3D_vShutdownImageToolkit(void)
{
    L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
    iitShutdown();
    L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
}

void T_CHART_3D_vDumpActiveDisplayBuffer(U32* pu32Buffer)
{
    if (pu32Buffer == nullptr)
        return;
    char acPath[4096];
    const int fd = open(L_ROOT_pcResolve("/dev/fb0", acPath, sizeof acPath), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    U8* pu8Out = reinterpret_cast<U8*>(pu32Buffer);
    size_t done = 0;
    while (done < FRAME_BYTES) {
        const ssize_t n = read(fd, pu8Out + done, FRAME_BYTES - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    close(fd);
}

void T_CHART_3D_vDrawVuruzave(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    T_CHART_vDrawHighwayView(pBitmap, psWindowSpec);
    H_DATABASE_bUpdateValueU32(FCID("IBP3"), 0, P_NORMAL);
}
