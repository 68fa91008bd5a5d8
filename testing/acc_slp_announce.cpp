// A networked accessory's announcement, for tests: registers its service
// URL with SLP, as a gateway or a 360 unit announces itself with its
// software version ("service:ethacc.velmora:1000://127.0.0.1"), and keeps
// it registered until SIGTERM or SIGINT, then deregisters it.
//
//   vondrel_acc_announce URL
//
// Prints "announced URL" once registered ("FAIL reg URL ERROR" and exit
// status 1 when the registration was refused) and "withdrawn URL" at the
// end.
#include "slp/slp.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile sig_atomic_t s_bStop = 0;

void vStop(int) { s_bStop = 1; }

void vReport(SLPHandle, SLPError errCode, void* pvCookie) { *static_cast<SLPError*>(pvCookie) = errCode; }

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 2) {
        fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    struct sigaction sa{};
    sa.sa_handler = vStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    SLPHandle h = nullptr;
    if (SLPOpen("en", SLP_FALSE, &h) != SLP_OK) {
        printf("FAIL open\n");
        return 1;
    }
    SLPError eCookie = SLP_INTERNAL_SYSTEM_ERROR;
    const SLPError e = SLPReg(h, argv[1], SLP_LIFETIME_MAXIMUM, "", "", SLP_TRUE, vReport, &eCookie);
    if (e != SLP_OK || eCookie != SLP_OK) {
        printf("FAIL reg %s %d\n", argv[1], (int)(e != SLP_OK ? e : eCookie));
        SLPClose(h);
        return 1;
    }
    printf("announced %s\n", argv[1]);
    while (!s_bStop)
        usleep(50000);
    SLPDereg(h, argv[1], vReport, &eCookie);
    SLPClose(h);
    printf("withdrawn %s\n", argv[1]);
    return 0;
}
