// The accessory communications task over a pseudo-terminal (see the header).
#include "testing/t_acc_comm.h"

#include "kernel/l_mbox.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace vt {

namespace {

// Takes both letter cases; -1 marks a character that is no hex digit, which carry() turns into
// ERROR_BAD_CHR.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// A failure before the terminal has its name leaves master_ at -1, which makes ok() false and
// keeps the destructor from closing it.
AccCommPty::AccCommPty()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr) {
        close(master_);
        master_ = -1;
        return;
    }
    slave_ = ptsname(master_);
    slaveHold_ = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    if (slaveHold_ >= 0) {
        termios t{};
        tcgetattr(slaveHold_, &t);
        // A terminal's usual settings can echo frames back to the master and turn CR into LF; raw
        // mode passes the bytes unchanged.
        cfmakeraw(&t);
        tcsetattr(slaveHold_, TCSANOW, &t);
    }
    // The draining read in carry() relies on this: on a quiet line it must return at once instead
    // of waiting.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

AccCommPty::~AccCommPty()
{
    if (slaveHold_ >= 0)
        close(slaveHold_);
    if (master_ >= 0)
        close(master_);
}

// The mailbox is tried before the clock, so a waitMs of 0 still takes a mail that is already
// there.
bool AccCommPty::serveOne(MBOX mbox, U32 waitMs, U32 replyMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (MSGHEADER* p = L_MBOX_Receive(mbox)) {
            auto* pMsg = reinterpret_cast<MSG_SEND_2_ACCESSORY*>(p);
            carry(pMsg, replyMs);
            L_MBOX_Send(pMsg->replyMailbox, p, ACC_MAIL_PRIORITY, 0);
            return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void AccCommPty::carry(MSG_SEND_2_ACCESSORY* pMsg, U32 replyMs)
{
    // u32RxCount is the buffer's room on entry and the bytes received on return. The room is saved
    // before the count is cleared, so a failed exchange returns 0.
    const U32 u32Room = pMsg->u32RxCount;
    pMsg->u32RxCount = 0;
    // Whatever an earlier accessory said too late is not this answer.
    char drop[256];
    while (read(master_, drop, sizeof drop) > 0) {
    }
    std::string line = ":";
    char hex[3];
    for (U32 i = 0; i < pMsg->u32TxCount; ++i) {
        snprintf(hex, sizeof hex, "%02X", pMsg->pu8Transmit[i]);
        line += hex;
    }
    // The check byte covers the binary frame, not its hex text. The mask keeps it to two digits,
    // all that hex has room for beside the terminating zero.
    snprintf(hex, sizeof hex, "%02X", U_ACCESSORY_u32CalculateLRC(pMsg->pu8Transmit, pMsg->u32TxCount) & 0xFF);
    line += hex;
    line += "\r\n";
    if (write(master_, line.data(), line.size()) != (ssize_t)line.size()) {
        pMsg->error = ERROR_NOT_SENT;
        return;
    }

    std::string in;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(replyMs);
    while (in.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Silence and a line broken off before its LF are told apart by whether anything
            // arrived.
            pMsg->error = in.empty() ? ERROR_TIMEOUT : ERROR_NO_TERMINATOR;
            return;
        }
        pollfd pfd{master_, POLLIN, 0};
        if (poll(&pfd, 1, (int)left.count()) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0)
            in.append(buf, (size_t)n);
        // Bounds a line that goes on without an LF: more than 528 characters end the exchange.
        if (in.size() > 2 * 260 + 8) {
            pMsg->error = ERROR_OVERRUN_ON_INPUT;
            return;
        }
    }
    in.resize(in.find('\n'));
    if (!in.empty() && in.back() == '\r')
        in.pop_back();
    // The shortest line that passes is a colon and one pair, the check byte alone; bytes.back()
    // below needs at least that pair.
    if (in.size() < 3 || in[0] != ':' || (in.size() - 1) % 2 != 0) {
        pMsg->error = ERROR_BAD_CHR;
        return;
    }
    std::vector<U8> bytes;
    for (size_t i = 1; i + 1 < in.size(); i += 2) {
        const int hi = hexDigit(in[i]);
        const int lo = hexDigit(in[i + 1]);
        if (hi < 0 || lo < 0) {
            pMsg->error = ERROR_BAD_CHR;
            return;
        }
        bytes.push_back((U8)(hi * 16 + lo));
    }
    const U8 u8Check = bytes.back();
    bytes.pop_back();
    if ((U_ACCESSORY_u32CalculateLRC(bytes.data(), (U32)bytes.size()) & 0xFF) != u8Check) {
        pMsg->error = ERROR_LRC;
        return;
    }
    if (bytes.size() > u32Room) {
        pMsg->error = ERROR_OVERRUN_ON_INPUT;
        return;
    }
    memcpy(pMsg->pu8Receive, bytes.data(), bytes.size());
    pMsg->u32RxCount = (U32)bytes.size();
    pMsg->error = ERROR_NO_ERROR;
}

} // namespace vt
