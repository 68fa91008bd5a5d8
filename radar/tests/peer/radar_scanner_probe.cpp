// The master's end of the scanner link, as a process of its own for the
// tests between network namespaces: the GMSG task, and mailbox 61
// registered on UDP port 10001 on the interface "eth0", run in a kernel
// task. Every frame goes out through the protocol's send operations from
// that task; every datagram that comes back is read by the reply
// recogniser. It walks the scanner through one fixed sequence:
//
//   heartbeat; status; preset values; the warm-up countdown and its end,
//   acknowledged; status again; part of the transmission set-up (with a
//   refused gain of 256, FTC level 9 and a sector with adjustment 100);
//   transmission on, until one whole turn of image packets is in;
//   transmission off; an auto tune, acknowledged; the manual tune end;
//   one more heartbeat.
//
//   radar_scanner_probe PICTURE
//
// One line on standard output per reply ("reply heartbeat", "reply
// warmup 2", ...), "step NAME" before each step, "done" at the end, or
// "failed WHAT" and exit status 1 when an answer does not come within its
// time. The turn is written to PICTURE: 1024 sweeps of 512 samples, one
// byte each.
#include "radar/u_radar_server.h"

#include "gmsg/gsocket.h"
#include "gmsg/tests/gmsg_endpoint.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr gte::Ids kServerIds = {59, RADAR_SERVER_UDP_MBOX, 224, 225, 253, 88};
constexpr U32 SWEEPS = 1024;
constexpr U32 SAMPLES = 512;

const char* kindName(RADAR_REPLY_KIND k)
{
    switch (k) {
    case RADAR_REPLY_MANUAL_TUNE_END:
        return "manual-tune-end";
    case RADAR_REPLY_MODEL_CODE:
        return "model";
    case RADAR_REPLY_TRANSMISSION:
        return "transmission";
    case RADAR_REPLY_STATUS:
        return "status";
    case RADAR_REPLY_SECTOR_BLANKING:
        return "sector";
    case RADAR_REPLY_IP_ADDRESS:
        return "ip";
    case RADAR_REPLY_HEARTBEAT:
        return "heartbeat";
    case RADAR_REPLY_SUBNET_MASK:
        return "mask";
    case RADAR_REPLY_WARMUP:
        return "warmup";
    case RADAR_REPLY_ERROR:
        return "error";
    case RADAR_REPLY_AUTO_TUNE_DONE:
        return "auto-tune-done";
    case RADAR_REPLY_IMAGE:
        return "image";
    default:
        return "none";
    }
}

class Probe {
public:
    explicit Probe(gte::Endpoint& e) : e_(e), picture_(SWEEPS * SAMPLES, 0xFF), seenSweep_(SWEEPS, false) {}

    // Reads what has come since the last call; true once pred held for one
    // reply.
    template <typename Pred>
    bool waitFor(const char* what, Pred pred, int ms = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<gte::Seen> seen = e_.seen();
            while (next_ < seen.size()) {
                const gte::Seen& s = seen[next_++];
                RADAR_REPLY r;
                if (U_RADAR_SERVER_eRecogniseReply(s.Raw.data(), (U32)s.Raw.size(), &r) == RADAR_REPLY_NONE)
                    continue;
                note(r);
                if (pred(r))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        printf("failed %s\n", what);
        fflush(stdout);
        return false;
    }

    bool turnComplete() const { return sweepsSeen_ == SWEEPS; }
    const std::vector<U8>& picture() const { return picture_; }

private:
    void note(const RADAR_REPLY& r)
    {
        if (r.eKind == RADAR_REPLY_IMAGE) {
            keep(r.Image);
            return;
        }
        std::string line = std::string("reply ") + kindName(r.eKind);
        char more[96] = "";
        switch (r.eKind) {
        case RADAR_REPLY_MODEL_CODE:
        case RADAR_REPLY_TRANSMISSION:
        case RADAR_REPLY_AUTO_TUNE_DONE:
            snprintf(more, sizeof more, " %u", r.u8Value);
            break;
        case RADAR_REPLY_WARMUP:
            snprintf(more, sizeof more, r.bWarmupComplete ? " complete" : " %u", r.u32WarmupSeconds);
            break;
        case RADAR_REPLY_STATUS:
            snprintf(more, sizeof more, " flags %u trigger %u heading %u gain %u", r.Status.u8Flags,
                     r.Status.u8TriggerDelay, r.Status.u16HeadingLine, r.Status.u8Gain1);
            break;
        case RADAR_REPLY_SECTOR_BLANKING:
            snprintf(more, sizeof more, " %u %u back %u %u", r.u16SectorStart, r.u16SectorEnd,
                     U_RADAR_SERVER_u32SectorFromScanner(r.u16SectorStart, 100),
                     U_RADAR_SERVER_u32SectorFromScanner(r.u16SectorEnd, 100));
            break;
        case RADAR_REPLY_IP_ADDRESS:
        case RADAR_REPLY_SUBNET_MASK:
            snprintf(more, sizeof more, " %u.%u.%u.%u", r.au8Address[0], r.au8Address[1], r.au8Address[2],
                     r.au8Address[3]);
            break;
        case RADAR_REPLY_ERROR:
            snprintf(more, sizeof more, " %c %s", r.u8Value, r.bSystemError ? "system" : "image");
            break;
        default:
            break;
        }
        printf("%s%s\n", line.c_str(), more);
        fflush(stdout);
    }

    void keep(const RADAR_IMAGE_HEADER& h)
    {
        if (h.u16SamplesPerSweep != SAMPLES || h.u16SweepsPerRevolution != SWEEPS)
            return;
        const U32 bytes = SAMPLES / 2;
        for (U32 k = 0; k < h.u8SweepCount; ++k) {
            const U32 sweep = (h.u16FirstSweep + k) % SWEEPS;
            for (U32 j = 0; j < SAMPLES; ++j)
                picture_[sweep * SAMPLES + j] = U_RADAR_u8Sample(h.pu8Sweeps + k * bytes, j);
            if (!seenSweep_[sweep]) {
                seenSweep_[sweep] = true;
                ++sweepsSeen_;
            }
        }
    }

    gte::Endpoint& e_;
    size_t next_ = 0;
    std::vector<U8> picture_;
    std::vector<bool> seenSweep_;
    U32 sweepsSeen_ = 0;
};

void step(const char* name)
{
    printf("step %s\n", name);
    fflush(stdout);
}

bool is(const RADAR_REPLY& r, RADAR_REPLY_KIND k)
{
    return r.eKind == k;
}

int run(const char* picturePath)
{
    H_DATABASE_vInit();
    GSOCKET_vSetInterface("eth0");
    L_MBOX_DefineSema(GMSG_MBOX, SEMA_MBOX_GMSG);
    const TASK_PARAM gmsg = {4096, 90, T_GMSG_vMain};
    const TASK_PARAM socket = {4096, 90, T_GMSG_vSocketMain};
    L_TASK_SetParams(GMSG_TASK, &gmsg);
    L_TASK_SetParams(GMSG_SOCKET_TASK, &socket);
    L_TASK_Start(GMSG_TASK);
    L_TASK_Start(GMSG_SOCKET_TASK);

    gte::Endpoint server(kServerIds, {{GMSG_ID_RADAR_RECEIVE_DATA, nullptr}});
    if (!server.registerMailbox(RADAR_SCANNER_PORT, true)) {
        printf("failed to register mailbox 61 on UDP %u\n", RADAR_SCANNER_PORT);
        return 1;
    }
    Probe p(server);
    auto send = [&](auto op) { server.call([&] { op(); return 0; }); };

    step("heartbeat");
    send([] { U_RADAR_SERVER_vSendHeartBeat(); });
    if (!p.waitFor("heartbeat", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_HEARTBEAT); }))
        return 1;

    step("status");
    send([] { U_RADAR_SERVER_vOnStatusRequest(); });
    if (!p.waitFor("status", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_STATUS); }))
        return 1;

    step("preset");
    send([] { U_RADAR_SERVER_vOnPresetValuesRequest(); });
    int presets = 0;
    if (!p.waitFor("preset values", [&](const RADAR_REPLY& r) {
            presets += is(r, RADAR_REPLY_IP_ADDRESS) || is(r, RADAR_REPLY_SUBNET_MASK) || is(r, RADAR_REPLY_MODEL_CODE);
            return presets == 3;
        }))
        return 1;

    step("warmup");
    if (!p.waitFor("warm-up complete", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_WARMUP) && r.bWarmupComplete; }))
        return 1;
    send([] { U_RADAR_SERVER_vWarmupACK(); });

    step("standby");
    send([] { U_RADAR_SERVER_vOnStatusRequest(); });
    if (!p.waitFor("standby", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_STATUS) && (r.Status.u8Flags & 1); }))
        return 1;

    step("setup");
    send([] {
        U_RADAR_SERVER_vOnRadarData(512, 1024, 4, 4);
        U_RADAR_SERVER_vOnSetTransferMode(0x22);
        U_RADAR_SERVER_vOnSetImageSize(480);
        U_RADAR_SERVER_vOnSetOpRange(15);
        U_RADAR_SERVER_vOnSetGain(256);
        U_RADAR_SERVER_vOnSetFTC(9);
        U_RADAR_SERVER_vOnSectorTransmissionOff(1000, 10, 1024 - 100);
    });
    if (!p.waitFor("sector report", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_SECTOR_BLANKING); }))
        return 1;

    step("transmit");
    send([] { U_RADAR_SERVER_vStartTransmission(); });
    if (!p.waitFor("transmitting", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_TRANSMISSION) && r.u8Value == 0x11; }))
        return 1;
    if (!p.waitFor("one turn", [&](const RADAR_REPLY&) { return p.turnComplete(); }, 30000))
        return 1;
    FILE* f = fopen(picturePath, "wb");
    if (!f || fwrite(p.picture().data(), 1, p.picture().size(), f) != p.picture().size() || fclose(f) != 0) {
        printf("failed to write %s\n", picturePath);
        return 1;
    }
    printf("turn written\n");

    step("standby-again");
    bool stopped = false;
    server.call([&] { stopped = U_RADAR_SERVER_bStopTransmission(); return 0; });
    if (!stopped) {
        printf("failed stop not sent\n");
        return 1;
    }
    if (!p.waitFor("standby", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_TRANSMISSION) && r.u8Value == 0x00; }))
        return 1;

    step("auto-tune");
    bool tuning = false;
    server.call([&] { tuning = U_RADAR_SERVER_bAutoTuneStart(); return 0; });
    if (!tuning) {
        printf("failed auto tune not sent\n");
        return 1;
    }
    if (!p.waitFor("auto tune", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_AUTO_TUNE_DONE); }))
        return 1;
    send([] {
        unsigned char report[] = {'&', 'A', '3'};
        U_RADAR_SERVER_vAutoTuneDone(report);
    });

    step("manual-tune-end");
    send([] { U_RADAR_SERVER_vOnManualTuneEnd(); });
    if (!p.waitFor("manual tune end", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_MANUAL_TUNE_END); }))
        return 1;

    step("heartbeat");
    send([] { U_RADAR_SERVER_vSendHeartBeat(); });
    if (!p.waitFor("heartbeat", [](const RADAR_REPLY& r) { return is(r, RADAR_REPLY_HEARTBEAT); }))
        return 1;
    printf("done\n");
    fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: radar_scanner_probe PICTURE\n");
        return 2;
    }
    const int status = run(argv[1]);
    fflush(stdout);
    // The kernel's tasks are still running: leave without unwinding them.
    _exit(status);
}
