// Fuzz target of the accessory updater's file exchange on the file port,
// the peer's side fed from the input: the unit sends its messages and the
// file in chunks of the packet size the peer asked for, and reads one reply
// of up to 4 bytes after each. The peer's replies are written into a
// connected socket pair before the exchange and its writing side shut, so
// every read is answered at once and the end of the input is a hang-up.
//
// Checked: the exchange succeeds exactly when the replies are "ACK ", a
// packet size in range, four "ACK ", one "ACK " per chunk and "DONE"; what
// the unit sent is a beginning of the whole exchange (the messages with
// the file's version and size and the file's bytes in order), and all of it
// when the exchange succeeded.
//
// Input: bytes 0-1 the file's size (LE16, low 13 bits; bit 15 set: the
// file on the card is one byte shorter than that), bytes 2-3 the version
// (LE16), then the file's bytes, then the peer's replies.
//
// VONDREL_WRITE_SEEDS=DIR writes the seeds: whole exchanges at the
// smallest packet size and at one larger than the file buffer, and peers
// that refuse at the start message or ask for too small a packet.
#include "network/t_eth_updater.h"

#include "kernel/lm_log.h"
#include "testing/t_fuzz_folder.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The peer's replies and the unit's messages stay within the socket
// pair's buffers, so no side waits for the other to read.
constexpr size_t MAX_INPUT = 16384;
constexpr U32 MAX_FILE = 8191;

std::string s_path;

void check(bool ok)
{
    if (!ok)
        abort();
}

void putLe(std::vector<U8>& v, U32 u)
{
    for (int i = 0; i < 4; ++i)
        v.push_back((U8)(u >> (8 * i)));
}

void putText(std::vector<U8>& v, const char* pc)
{
    v.insert(v.end(), pc, pc + strlen(pc));
}

std::vector<U8> message(const char* pcLetters, U32 u32Value)
{
    std::vector<U8> v;
    putText(v, pcLetters);
    putLe(v, u32Value);
    return v;
}

// Everything the unit sends in a whole exchange of this file.
std::vector<U8> wholeExchange(const U8* pFile, U32 u32Size, U32 u32Version)
{
    char acWswu[9];
    snprintf(acWswu, sizeof acWswu, "WSWU%04u", (unsigned)(u32Version % 10000));
    std::vector<U8> v;
    putText(v, acWswu);
    for (const auto& m : {message("RPKS", 0), message("WSWS", u32Size), message("WSWS", u32Size),
                          message("WTIM", 0x4D113F80u), message("WSWD", 0)})
        v.insert(v.end(), m.begin(), m.end());
    v.insert(v.end(), pFile, pFile + u32Size);
    const std::vector<U8> rsta = message("RSTA", 0);
    v.insert(v.end(), rsta.begin(), rsta.end());
    return v;
}

// Whether a peer with these replies takes the whole file: each reply is
// read as the next 4 bytes.
bool peerTakesAll(const U8* p, size_t n, U32 u32Size)
{
    size_t at = 0;
    const auto next = [&](const char* pcWant) {
        if (at + 4 > n || (pcWant != nullptr && memcmp(p + at, pcWant, 4) != 0))
            return false;
        at += 4;
        return true;
    };
    if (!next("ACK ") || !next(nullptr))
        return false;
    const U32 u32Packet = (U32)p[4] | (U32)p[5] << 8 | (U32)p[6] << 16 | (U32)p[7] << 24;
    if (u32Packet < ETH_UPDATER_MIN_PACKET || u32Packet > ETH_UPDATER_MAX_PACKET)
        return false;
    const U32 u32Chunks = (u32Size + u32Packet - 1) / u32Packet;
    for (U32 i = 0; i < 4 + u32Chunks; ++i)
        if (!next("ACK "))
            return false;
    return next("DONE");
}

std::vector<U8> input(U32 u32Size, U32 u32Version, const std::vector<U8>& replies)
{
    std::vector<U8> v = {(U8)u32Size, (U8)(u32Size >> 8), (U8)u32Version, (U8)(u32Version >> 8)};
    for (U32 i = 0; i < u32Size; ++i)
        v.push_back((U8)(i * 31 + i / 251));
    v.insert(v.end(), replies.begin(), replies.end());
    return v;
}

std::vector<U8> replies(U32 u32Packet, U32 u32Acks, const char* pcLast)
{
    std::vector<U8> v;
    putText(v, "ACK ");
    putLe(v, u32Packet);
    for (U32 i = 0; i < u32Acks; ++i)
        putText(v, "ACK ");
    putText(v, pcLast);
    return v;
}

void writeSeeds(const char* pcDir)
{
    const struct {
        const char* pcName;
        std::vector<U8> bytes;
    } seeds[] = {
        {"three_chunks", input(3000, 1234, replies(1024, 4 + 3, "DONE"))},
        {"chunk_over_buffer", input(6000, 2001, replies(5000, 4 + 2, "DONE"))},
        {"empty_file", input(0, 9999, replies(1024, 4, "DONE"))},
        {"refused_version", input(600, 1, {'N', 'A', 'K', ' '})},
        {"packet_too_small", input(600, 1, replies(1023, 4 + 1, "DONE"))},
    };
    for (const auto& s : seeds)
        vt::fuzzWrite(std::string(pcDir) + "/" + s.pcName, s.bytes.data(), s.bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    if (const char* pcDir = getenv("VONDREL_WRITE_SEEDS")) {
        writeSeeds(pcDir);
        exit(0);
    }
    s_path = std::string(vt::fuzzFolder("vondrel-updater-exchange-fuzz")) + "/UPDATE.BIN";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > MAX_INPUT)
        return 0;
    const bool bShort = (data[1] & 0x80) != 0;
    const U32 u32Said = ((U32)data[0] | (U32)data[1] << 8) & MAX_FILE;
    const U32 u32Version = (U32)data[2] | (U32)data[3] << 8;
    const U32 u32Size = std::min<U32>(u32Said, (U32)(size - 4));
    const U8* pFile = data + 4;
    const U32 u32Stored = bShort && u32Size > 0 ? u32Size - 1 : u32Size;
    const U8* pReplies = pFile + u32Size;
    const size_t nReplies = size - 4 - u32Size;

    FILE* f = fopen(s_path.c_str(), "wb");
    check(f != nullptr && (u32Stored == 0 || fwrite(pFile, 1, u32Stored, f) == u32Stored));
    fclose(f);
    f = fopen(s_path.c_str(), "rb");
    check(f != nullptr);

    int fds[2];
    check(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    check(nReplies == 0 || write(fds[1], pReplies, nReplies) == (ssize_t)nReplies);
    check(shutdown(fds[1], SHUT_WR) == 0);

    const BOOLEAN bDone = T_ETH_UPDATER_bTransfer(fds[0], f, u32Size, u32Version);
    fclose(f);

    // What the unit sent, read back to its end. The unit's side is only
    // shut for writing here: closed with replies unread, it would reset
    // the connection.
    check(shutdown(fds[0], SHUT_WR) == 0);
    std::vector<U8> sent;
    for (;;) {
        U8 a[4096];
        const ssize_t n = read(fds[1], a, sizeof a);
        check(n >= 0);
        if (n == 0)
            break;
        sent.insert(sent.end(), a, a + n);
    }
    close(fds[0]);
    close(fds[1]);

    const bool bExpected = u32Stored == u32Size && peerTakesAll(pReplies, nReplies, u32Size);
    check((bDone == TRUE) == bExpected);
    const std::vector<U8> whole = wholeExchange(pFile, u32Size, u32Version);
    check(sent.size() <= whole.size() && (sent.empty() || memcmp(sent.data(), whole.data(), sent.size()) == 0));
    check(!bExpected || sent.size() == whole.size());
    return 0;
}
