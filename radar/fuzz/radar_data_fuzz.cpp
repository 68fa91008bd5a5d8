// Fuzz target of what reaches the radar data task: the input is cut into
// records; a record that decodes is fed as a sweep mail, any other chunk is
// laid over a sweep mail's fields and data as they stand, and every few
// mails the queued lines are taken into their rows as the picture build
// takes them. Nothing is written outside the raw store and the queue (the
// sanitizers watch), and the queue never holds more than a turn. The scan
// conversion of the rows into the picture reads the same cells whatever the
// input, so it runs once, at the start, and not per input.
#include "radar/t_radar_data.h"

#include "kernel/lm_log.h"
#include "radar/u_radar.h"
#include "store/database_msg.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void vView()
{
    MESSAGE_NEW_DATA n{};
    n.Header.Cmd = CMD_ID_NEW_DATA;
    n.FourCharId = FCID("CVEW");
    n.dbValue.u32Val = 65;
    n.bValid = TRUE;
    T_RADAR_DATA_vHandleNewData(&n);
}

U32 u32At(const uint8_t* p)
{
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8 * RADAR_RECORD_BYTES)
        return 0;
    static bool s_bOnce = false;
    if (!s_bOnce) {
        s_bOnce = true;
        // An oversized sweep logs a warning; one per input would bury the
        // run's report.
        opt_nolog = TRUE;
        T_RADAR_DATA_vResetState();
        T_RADAR_DATA_vHandleTimer();
    }
    vView();
    auto m = std::make_unique<MSG_RADAR_DATA>();
    U32 n = 0;
    size_t at = 0;
    while (at < size) {
        const size_t chunk = std::min(size - at, (size_t)RADAR_RECORD_BYTES);
        const uint8_t* p = data + at;
        at += chunk;
        if (!T_RADAR_DATA_bDecodeRecord(p, (U32)chunk, m.get())) {
            memset(m.get(), 0, sizeof(*m));
            m->header.Cmd = CMD_ID_RADAR_DATA;
            if (chunk >= 12) {
                m->u32SweepPosition = u32At(p) % 2048;
                m->u32DataLen = u32At(p + 4) % 8192;
                m->u32SweepsPerPacket = u32At(p + 8) % 512;
                memcpy(m->u32Data, p + 12, chunk - 12 < RADAR_DATA_BYTES ? chunk - 12 : RADAR_DATA_BYTES);
            } else if (chunk >= 4) {
                T_RADAR_DATA_vProcessSectorBlankData(p[0] | p[1] << 8, p[2] | p[3] << 8);
                continue;
            }
        }
        T_RADAR_DATA_vProcessRadarData(m.get());
        if (T_RADAR_DATA_u32QueuedLines() > RADAR_SWEEP_ROWS)
            abort();
        if (++n % 3 == 0)
            T_RADAR_DATA_vTakeQueuedLines();
    }
    T_RADAR_DATA_vTakeQueuedLines();
    if (T_RADAR_DATA_u32QueuedLines() != 0)
        abort();
    return 0;
}
