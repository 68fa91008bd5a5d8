// The ADC task (see the header).
#include "accessories/t_adc.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"

void T_ADC_vMain(void)
{
    for (;;)
        if (MSGHEADER* pHeader = L_MBOX_ReceiveWait(ADC_MAILBOX))
            H_MEMORY_vDumpMail(pHeader);
}
