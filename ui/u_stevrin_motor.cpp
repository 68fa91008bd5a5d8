// The display task's motor requests (see the header): each is one mail of
// command word 136 at mail priority 3 without a semaphore, so the link task
// frees it.
#include "ui/u_stevrin_motor.h"

#include "kernel/h_memory.h"

#include <cstring>

namespace {

constexpr PRIORITY CLIENT_MAIL_PRIORITY = 3;

void postMotorCommand(U32 u32Command)
{
    auto* pMail = static_cast<STEVRIN_DATA_MSG*>(H_MEMORY_pvMallocNoWait(sizeof(STEVRIN_DATA_MSG)));
    if (pMail == nullptr)
        return;
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = CMD_ID_STEVRIN;
    pMail->eStevrinCmd = u32Command;
    if (L_MBOX_Send(STEVRIN_MAILBOX, &pMail->header.msghdr, CLIENT_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

} // namespace

void U_STEVRIN_vStowMotor(void) { postMotorCommand(ST_CMD_STOW_MOTOR); }
void U_STEVRIN_vDeployMotor(void) { postMotorCommand(ST_CMD_DEPLOY_MOTOR); }
void U_STEVRIN_vPauseMotor(void) { postMotorCommand(ST_CMD_PAUSE_STOWDEPLOY); }
