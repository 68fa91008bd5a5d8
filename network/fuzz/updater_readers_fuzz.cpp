// The updater's readers fed random bytes by a peer that then hangs up: the
// file port's replies (one receive of at most 4 bytes each) and the
// trolling-motor "Stsw" messages (12 bytes each, waits skipped). Every
// reply is at most 4 bytes, every message read is the next 12 bytes of the
// input that are not a wait, and the end of the input ends both readers.
#include "network/t_eth_updater.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// A connected pair with the input written and the writer closed.
bool peer(const uint8_t* data, size_t size, int* pfd)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return false;
    const size_t n = size < 16384 ? size : 16384; // within the socket's buffer
    if (write(fds[1], data, n) != (ssize_t)n) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    close(fds[1]);
    *pfd = fds[0];
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = -1;
    if (!peer(data, size, &fd))
        return 0;
    size_t got = 0;
    for (;;) {
        U8 a[8] = {0};
        const int n = T_ETH_UPDATER_nReadReply(fd, a, 1000);
        if (n > 4)
            abort();
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    if (got != (size < 16384 ? size : 16384))
        abort();

    if (!peer(data, size, &fd))
        return 0;
    size_t at = 0;
    const size_t total = size < 16384 ? size : 16384;
    for (;;) {
        while (at + STEVRIN_UPDMSG_BYTES <= total && data[at + 4] == UPDMSG_WAIT)
            at += STEVRIN_UPDMSG_BYTES;
        STEVRIN_UPDMSG m{};
        const STEVRIN_UPDMSG_ID e = T_ETH_UPDATER_eStevrinGetMsg(fd, &m);
        if (at + STEVRIN_UPDMSG_BYTES > total) {
            if (e != UPDMSG_INVALID)
                abort();
            break;
        }
        const STEVRIN_UPDMSG expected = T_ETH_UPDATER_sStevrinDecode(data + at);
        if (e != (STEVRIN_UPDMSG_ID)expected.u8MsgId || memcmp(&m, &expected, sizeof m) != 0)
            abort();
        at += STEVRIN_UPDMSG_BYTES;
    }
    close(fd);
    return 0;
}
