// The accessory communications task stood in for tests: it carries
// MSG_SEND_2_ACCESSORY mails over a pseudo-terminal as ASCII register
// frames (':', the frame and its check byte in upper-case hex, CR LF) and
// puts the accessory's answer into the mail, with the outcome in its error:
// no answer in time is ERROR_TIMEOUT, a line without its colon or with a
// non-hex character ERROR_BAD_CHR, a wrong check byte ERROR_LRC, an answer
// longer than the mail's buffer ERROR_OVERRUN_ON_INPUT. The mail then goes
// back to its reply mailbox, u32RxCount set to the bytes received.
#pragma once

#include "accessories/u_accessory.h"

#include <string>

namespace vt {

class AccCommPty {
public:
    AccCommPty();
    ~AccCommPty();
    AccCommPty(const AccCommPty&) = delete;
    AccCommPty& operator=(const AccCommPty&) = delete;

    bool ok() const { return master_ >= 0; }
    // The terminal the accessory opens.
    const std::string& slavePath() const { return slave_; }
    // Takes one mail from the mailbox (waiting up to waitMs for it), carries
    // it and returns it; false when none came.
    bool serveOne(MBOX mbox, U32 waitMs, U32 replyMs);
    // One frame over the line and its answer (the mail's buffers and error).
    void carry(MSG_SEND_2_ACCESSORY* pMsg, U32 replyMs);

private:
    int master_ = -1;
    int slaveHold_ = -1; // keeps the line open between accessories
    std::string slave_;
};

} // namespace vt
