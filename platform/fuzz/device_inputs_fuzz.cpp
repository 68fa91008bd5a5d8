// Fuzz target of what the unit's devices hand it, under a root of its own
// where the stand-in devices live. Byte 0 picks the device, the rest is
// what it gives:
//   0: the sonar coprocessor over its socket: up to three messages (three
//      bytes of length each, then the bytes, zeros past the input's end)
//      from the peer, each taken by one receive of the whole block after a
//      transmit block has gone out;
//   1: an analogue input file (the next byte picks which), read as the
//      coprocessor reads its inputs;
//   2: the card's identification and type files (split at the first zero
//      byte), read as a card is taken;
//   3: the paddle wheel's count file, turned into a speed;
//   4: the simulated coprocessor's scene text, parsed and pinged.
// Whatever the bytes, nothing is read or written outside its buffer (the
// sanitizers watch), a receive gives at most the block and exactly what
// the message held up to it, a reading is the file's first two bytes or the
// one before, a card's identification is the file's hexadecimal digits
// when it has all 32, and a speed found plausible is one.
#include "platform/dd_coproc.h"
#include "platform/dd_sd.h"
#include "platform/dd_speed.h"
#include "platform/h_coproc.h"
#include "platform/h_speed.h"
#include "platform/sim_coproc.h"

#include "kernel/l_clock.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "testing/t_fuzz_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t TRANSMIT_BYTES = 247;
constexpr int MAX_MESSAGES = 3;
constexpr U16 SCENE_SAMPLES = 600; // returns of a scene's ping: about 11 m
constexpr U32 MESSAGE_LIMIT = H_COPROC_BLOCK_BYTES + 4096; // a little more than a read takes

std::string s_root;
int s_peer = -1; // the coprocessor's side of the socket

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "device_inputs: %s\n", what);
        abort();
    }
}

std::string at(const char* unitPath)
{
    return s_root + unitPath;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    check(f != nullptr, "a stand-in file cannot be written");
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

void makeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

// The peer listens at ROOT/dev/sonar0 before the unit opens it.
int listenAtSonar()
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    check(fd >= 0, "socket");
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", at("/dev/sonar0").c_str());
    check(bind(fd, (sockaddr*)&a, sizeof a) == 0 && listen(fd, 1) == 0, "listen at the sonar device");
    return fd;
}

void viaCoprocessor(const uint8_t* data, size_t size)
{
    // A transmit block goes out first, as every ping starts; the peer takes it.
    U8* block = gpu8NonCachedDataBlock;
    memset(block, 0, TRANSMIT_BYTES);
    check(H_COPROC_u32Transfer(block, TRANSMIT_BYTES, SEND_TO_COPROC) == TRANSMIT_BYTES, "transmit");
    U8 sent[TRANSMIT_BYTES + 1];
    check(recv(s_peer, sent, sizeof sent, 0) == (ssize_t)TRANSMIT_BYTES, "the transmit block as one message");
    static std::vector<U8> s_message(MESSAGE_LIMIT);
    size_t used = 0;
    for (int i = 0; i < MAX_MESSAGES && used + 3 <= size; ++i) {
        const U32 length = (U32)(data[used] | data[used + 1] << 8 | data[used + 2] << 16) % (MESSAGE_LIMIT + 1);
        used += 3;
        const size_t have = std::min((size_t)length, size - used);
        if (have)
            memcpy(s_message.data(), data + used, have);
        memset(s_message.data() + have, 0, length - have);
        used += have;
        check(send(s_peer, s_message.data(), length, MSG_NOSIGNAL) == (ssize_t)length, "peer send");
        const U32 expected = std::min(length, H_COPROC_BLOCK_BYTES);
        // What the block held is not the message, so that a receive that
        // wrote nothing shows.
        for (U32 k = 0; k < expected; ++k)
            block[k] = (U8)~s_message[k];
        const U32 got = H_COPROC_u32Transfer(block, H_COPROC_BLOCK_BYTES, RECEIVE_FROM_COPROC);
        check(got == expected, "a receive took other than the message up to the block");
        check(expected == 0 || memcmp(block, s_message.data(), expected) == 0, "a receive changed the message");
    }
}

// The file behind the input, its key in the store, the reading before.
struct Input {
    const char* pcUnitPath;
    FOURCHARID fcid;
};
const Input kInputs[] = {{"/dev/ainput0", FCID("AD05")}, {"/dev/ainput1", FCID("AD00")}, {"/dev/ainput2", FCID("AD02")}};

U32 published(FOURCHARID fcid)
{
    U32 u = 0;
    BOOLEAN bValid = FALSE;
    check(H_DATABASE_bFetchU32(fcid, &u, &bValid, nullptr) && bValid, "a reading that was never published");
    return u;
}

void viaAnalogueInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const Input& in = kInputs[data[0] % 3];
    const U32 before = published(in.fcid);
    writeFile(at(in.pcUnitPath), data + 1, size - 1);
    L_CLOCK_vAdvanceTestClock(600);
    H_COPROC_vReadAdcInputs();
    const U32 expected = size - 1 >= 2 ? (U32)(data[1] | data[2] << 8) << 4 : before;
    check(published(in.fcid) == expected, "a reading other than the file's first two bytes");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void viaCard(const uint8_t* data, size_t size)
{
    const uint8_t* zero = (const uint8_t*)memchr(data, 0, size);
    const size_t cidBytes = zero ? (size_t)(zero - data) : size;
    const std::string card = at("/sys/class/mmc_host/mmc0/mmc0:0001");
    writeFile(card + "/cid", data, cidBytes);
    const size_t typeAt = zero ? cidBytes + 1 : size;
    writeFile(card + "/type", data + typeAt, size - typeAt);
    U8 before[SD_CID_BYTES];
    DD_SD_vGetCID(0, before);
    check(DD_SD_bInitCard(0) == TRUE, "the card was not taken");
    U8 cid[SD_CID_BYTES];
    DD_SD_vGetCID(0, cid);
    bool bHex = cidBytes >= 2 * SD_CID_BYTES;
    for (size_t i = 0; bHex && i < 2 * SD_CID_BYTES; ++i)
        bHex = hexValue((char)data[i]) >= 0;
    if (bHex) {
        for (int i = 0; i < SD_CID_BYTES; ++i)
            check(cid[i] == (U8)(hexValue((char)data[2 * i]) << 4 | hexValue((char)data[2 * i + 1])),
                  "an identification other than the file's digits");
    } else if (cidBytes < 2 * SD_CID_BYTES) {
        check(memcmp(cid, before, sizeof cid) == 0, "a short identification file changed the identification");
    }
    DD_SD_vUmount(0);
}

void viaPaddleWheel(const uint8_t* data, size_t size)
{
    writeFile(at("/dev/paddlewheel"), data, size);
    L_CLOCK_vAdvanceTestClock(1 + (size ? data[0] : 0) * 4);
    float fSpeed = -1.0f;
    if (H_SPEED_bGetSpeed(&fSpeed) && fSpeed != -1.0f)
        check(std::isfinite(fSpeed) && fSpeed >= 0.0f && fSpeed <= 50.0f, "an implausible speed found plausible");
}

void viaScene(const uint8_t* data, size_t size)
{
    const std::string text((const char*)data, size);
    if (text.find('\0') != std::string::npos)
        return;
    SIM_COPROC_SCENE scene;
    SIM_COPROC_vDefaultScene(&scene);
    const U32 skipped = SIM_COPROC_u32ParseScene(text.c_str(), &scene);
    check(skipped <= (U32)std::count(text.begin(), text.end(), '\n') + 1, "more lines skipped than there are");
    check(scene.u32Fish <= SIM_COPROC_MAX_FISH && scene.u32Targets <= SIM_COPROC_MAX_FISH, "too many fish");
    // The same text as the device's scene file, pinged with every receiver.
    const std::string path = at("/tmp/fuzz.scene");
    writeFile(path, data, size);
    SIM_COPROC_vOpen(path.c_str());
    SIM_COPROC_vSetClockForTests(2500);
    U8 tx[TRANSMIT_BYTES] = {};
    for (int s = 0; s < 2; ++s) {
        U8* p = tx + 41 * s;
        const U16 khz = s == 0 ? 200 : 83;
        p[0] = (U8)khz;
        p[1] = (U8)(khz >> 8);
        p[2] = 16;
        p[3] = 1;
        p[4] = 1;
        p[5] = 50;
        p[32] = 26;
        p[33] = (U8)SCENE_SAMPLES;
        p[34] = (U8)(SCENE_SAMPLES >> 8);
        p[35] = 20;
        p[39] = 7;
    }
    tx[246] = 2;
    check(SIM_COPROC_s32Write(tx, TRANSMIT_BYTES) == (S32)TRANSMIT_BYTES, "the transmit block was refused");
    for (int s = 0; s < 2; ++s) {
        const S32 n = SIM_COPROC_s32Read(gpu8NonCachedDataBlock, H_COPROC_BLOCK_BYTES);
        check(n > 0 && (U32)n <= H_COPROC_BLOCK_BYTES, "a received block outside the block");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    s_root = vt::fuzzFolder("device_inputs_fuzz");
    setenv("VONDREL_ROOT", s_root.c_str(), 1);
    L_ROOT_vMakeTree();
    H_DATABASE_vInit();
    L_CLOCK_vHoldTestClock(TRUE);
    // A card in slot 0: its sysfs folder, its partition and the folder that
    // stands for its file system.
    makeDirs(at("/sys/class/mmc_host/mmc0/mmc0:0001/block/mmcblk0"));
    makeDirs(at("/cards/left"));
    makeDirs(at("/mnt/mmc0"));
    makeDirs(at("/mnt/mmc1"));
    check(symlink(at("/cards/left").c_str(), at("/dev/mmcblk0p1").c_str()) == 0, "the card's partition");
    DD_SD_vInit();
    // The coprocessor's peer, and the unit's devices opened on it.
    const int listener = listenAtSonar();
    H_COPROC_vInitialize();
    check(H_COPROC_bCoprocessorReady() == TRUE, "the coprocessor was not opened");
    s_peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    check(s_peer >= 0, "accept");
    close(listener);
    const int room = DD_COPROC_SOCKET_BUFFER_BYTES;
    setsockopt(s_peer, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    // The inputs are read once, so that each has a reading.
    H_COPROC_vReadAdcInputs();
    DD_SPEED_vMakeCountFile();
    H_SPEED_vInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    switch (data[0] % 5) {
    case 0:
        viaCoprocessor(data + 1, size - 1);
        break;
    case 1:
        viaAnalogueInput(data + 1, size - 1);
        break;
    case 2:
        viaCard(data + 1, size - 1);
        break;
    case 3:
        viaPaddleWheel(data + 1, size - 1);
        break;
    default:
        viaScene(data + 1, size - 1);
        break;
    }
    return 0;
}
