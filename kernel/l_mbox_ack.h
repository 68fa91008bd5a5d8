// Acknowledgements of mails sent with a semaphore.
//
// Mails acknowledged on one semaphore wake each other's senders: a mail
// that was not acknowledged in time stays with its receiver, and its late
// acknowledgement wakes the sender's wait for a later mail. The
// acknowledgement leaves a mark on its own mail, which the sender reads
// before it takes the mail back.
#pragma once

#include "kernel/l_mbox.h"

// Whether the receiver has acknowledged this mail.
BOOLEAN L_MBOX_bAcknowledged(const MSGHEADER* mhptr);

// Waits on the semaphore until this mail is acknowledged, at most sTicks
// (0: without limit), passing over the wakes of other mails' late
// acknowledgements. 0 once acknowledged, -lsTIMEOUT (or the wait's error)
// while the receiver still holds it.
ERC L_MBOX_WaitAcknowledged(const MSGHEADER* mhptr, SEMA sSemaphore, TICKS sTicks);
