// Fuzz target of the accessory download's reply handling: a download of a
// small image is started, and each chunk of the input is the answer to the
// frame it sent last: one byte the transport's error (mostly none), one the
// number of bytes received (which may claim more than the frame holds),
// then the reply's bytes laid over the frame's buffer. Whatever comes, a
// reply is taken as good or bad without reading past the buffer, each frame
// is tried at most three times, and the download ends in success or
// failure within a bounded number of frames; the sanitizers watch the
// buffers and the control block.
#include "accessories/u_accessory.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr MBOX COMM_MAILBOX = 27;
constexpr MBOX HOST_MAILBOX = 28;

void check(bool ok)
{
    if (!ok)
        abort();
}

void vNoSleep(TICKS)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        // A failed download logs a line; thousands a second would bury the
        // run's report.
        opt_nolog = TRUE;
        H_DATABASE_vInit();
        H_DATABASE_bUpdateEverythingU32(FCID("TACC"), COMM_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        U_ACCESSORY_vSetSleep(vNoSleep);
        return true;
    }();
    (void)ready;
    if (size < 2)
        return 0;
    // The image's size from the first byte: record 0 alone up to a few records.
    static U8 image[300];
    const U32 u32Size = data[0] % sizeof image;
    const DESTINATION_ENDIAN_MODE eEndian = (data[1] & 1) ? DESTINATION_LITTLE_ENDIAN : DESTINATION_BIG_ENDIAN;
    data += 2;
    size -= 2;
    void* pv = U_ACCESSORY_pvStartCodeDownload(0x21, image, u32Size, HOST_MAILBOX, 0x12345678, 1, eEndian);
    // The most frames a download of this size may take: three tries each.
    const size_t maxFrames = 3 * (2 + u32Size / 64 + 2);
    size_t frames = 0;
    E_STATUS e = DOWNLOAD_RUNNING;
    while (e == DOWNLOAD_RUNNING) {
        auto* m = reinterpret_cast<MSG_SEND_2_ACCESSORY*>(L_MBOX_Receive(COMM_MAILBOX));
        check(m != nullptr);
        check(++frames <= maxFrames);
        const U32 u32Room = m->u32RxCount;
        if (size >= 2) {
            m->error = data[0] < 0xE0 ? ERROR_NO_ERROR : (ACC_COMM_ERROR)(data[0] & 0x0F);
            const U32 u32Claimed = data[1];
            data += 2;
            size -= 2;
            const size_t n = std::min<size_t>({size, u32Claimed, u32Room});
            memcpy(m->pu8Receive, data, n);
            data += n;
            size -= n;
            m->u32RxCount = u32Claimed;
        } else {
            // The input is spent: the accessory answers as it should.
            m->pu8Receive[1] = 16;
            m->u32RxCount = 6;
        }
        e = U_ACCESSORY_eProcessProgramming(pv, m);
    }
    check(e == DOWNLOAD_SUCCESS || e == DOWNLOAD_FAIL);
    check(L_MBOX_Receive(COMM_MAILBOX) == nullptr);
    return 0;
}
