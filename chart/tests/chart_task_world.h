// Shared by the chart task's and the renders' tests: a key's new value
// handed to the chart task's mail handling in the task, and the same mail
// left waiting in mailbox 13 for a checkpoint to find.
#pragma once

#include "chart/t_chart_task.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "testing/t_task_runner.h"

namespace chartt {

inline MESSAGE_NEW_DATA newDataMail(const char (&key)[5], U32 value)
{
    H_DATABASE_bUpdateValueU32(FCID(key), value, P_NORMAL);
    MESSAGE_NEW_DATA m{};
    m.Header.Cmd = CMD_ID_NEW_DATA;
    m.FourCharId = FCID(key);
    m.dbValue.u32Val = value;
    m.bValid = TRUE;
    return m;
}

inline void newData(const char (&key)[5], U32 value)
{
    MESSAGE_NEW_DATA m = newDataMail(key, value);
    vt::runInTask(13, [&] { T_CHART_vHandleMailMessage(reinterpret_cast<MSGHEADER*>(&m), FALSE); });
}

// From the partition allocator into mailbox 13, with its semaphore.
inline void post(const char (&key)[5], U32 value)
{
    auto* m = (MESSAGE_NEW_DATA*)H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA));
    *m = newDataMail(key, value);
    L_MBOX_Send(CHART_MAILBOX, (MSGHEADER*)m, 3, 0);
    L_SEMA_Signal(SEMA_CHART_MAILBOX);
}

} // namespace chartt
