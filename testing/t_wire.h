// Reading a capture the way a peer reads the wire: the frames a display
// filter picks, and the GMSG messages in the TCP streams, whichever way the
// sender's stack cut them into segments (two small messages written back to
// back often share one segment, and a large one spans many).
#pragma once

#include "testing/t_proc.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace vt {

// Whether a tshark writing a capture (its standard error so far) records
// yet. It says "Capturing on ..." before it even starts the process that
// opens the interface; frames that pass in between are not in the file.
// Only "Capture started." comes once the interface is open, its filter set
// and the file begun.
inline bool captureLive(const std::string& tsharkErr)
{
    return tsharkErr.find("Capture started.") != std::string::npos;
}

// The fields of each frame the filter picks, one line per frame, joined by
// '|'. Read unreassembled: a datagram larger than a frame shows its UDP
// header and start in the first fragment.
inline std::vector<std::string> captureFrames(const std::string& tshark, const std::string& pcap,
                                              const std::string& filter, const std::vector<std::string>& fields)
{
    std::vector<std::string> argv = {tshark, "-r",   pcap,     "-o",         "ip.defragment:FALSE", "-Y",
                                     filter, "-T",   "fields", "-E",         "separator=|"};
    for (const std::string& f : fields)
        argv.insert(argv.end(), {"-e", f});
    const ProcResult r = runProcess(argv, {}, 120000);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < r.out.size()) {
        size_t end = r.out.find('\n', pos);
        if (end == std::string::npos)
            end = r.out.size();
        if (end > pos)
            out.push_back(r.out.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// A capture stopped at once loses the frames its reader had not yet taken
// from the kernel, which on a busy host can be those of the last second:
// before stopping a capture whose last frames count, wait (up to timeoutMs)
// until its file, read while it is written, holds `frames` frames the
// filter picks. Whether it came to hold them.
inline bool waitForFrames(const std::string& tshark, const std::string& pcap, const std::string& filter,
                          size_t frames, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (captureFrames(tshark, pcap, filter, {"frame.number"}).size() >= frames)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// Bytes of tshark's hex ("0a1b..." or "0a:1b:...").
inline std::string hexBytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ':') {
            ++i;
            continue;
        }
        out.push_back((char)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
        i += 2;
    }
    return out;
}

struct GmsgOnWire {
    std::string source; // the sender's dotted address
    unsigned sourcePort = 0, destinationPort = 0;
    uint32_t id = 0;
    std::string body; // the payload after the 72-byte header
};

// Every whole GMSG message the TCP segments the filter picks carry, in the
// order of each direction of each stream. Segments are put in sequence
// order (a retransmission counts once); a direction stops at a gap in the
// capture or at bytes that are not a message header.
inline std::vector<GmsgOnWire> captureGmsg(const std::string& tshark, const std::string& pcap,
                                           const std::string& filter)
{
    constexpr size_t HEADER = 72;
    const auto le32 = [](const std::string& s, size_t at) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = v << 8 | (uint8_t)s[at + (size_t)k];
        return v;
    };
    struct Direction {
        std::string source;
        unsigned sourcePort = 0, destinationPort = 0;
        std::map<uint64_t, std::string> segments; // by relative sequence number
    };
    std::map<std::tuple<long, std::string, unsigned>, Direction> directions;
    for (const std::string& line :
         captureFrames(tshark, pcap, "(" + filter + ") && tcp.len > 0",
                       {"tcp.stream", "ip.src", "tcp.srcport", "tcp.dstport", "tcp.seq", "tcp.payload"})) {
        std::vector<std::string> f;
        for (size_t at = 0;;) {
            const size_t bar = line.find('|', at);
            f.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        if (f.size() != 6)
            continue;
        const unsigned sourcePort = (unsigned)strtoul(f[2].c_str(), nullptr, 10);
        Direction& d = directions[{strtol(f[0].c_str(), nullptr, 10), f[1], sourcePort}];
        d.source = f[1];
        d.sourcePort = sourcePort;
        d.destinationPort = (unsigned)strtoul(f[3].c_str(), nullptr, 10);
        d.segments.emplace(strtoull(f[4].c_str(), nullptr, 10), hexBytes(f[5]));
    }
    std::vector<GmsgOnWire> out;
    for (const auto& [key, d] : directions) {
        std::string stream;
        uint64_t next = d.segments.empty() ? 0 : d.segments.begin()->first;
        for (const auto& [seq, bytes] : d.segments) {
            if (seq > next)
                break; // a segment the capture missed
            if (seq + bytes.size() > next) {
                stream += bytes.substr((size_t)(next - seq));
                next = seq + bytes.size();
            }
        }
        for (size_t at = 0; at + HEADER <= stream.size();) {
            if (stream.compare(at, 4, "GMSG") != 0)
                break;
            const size_t size = le32(stream, at + 12);
            if (at + HEADER + size > stream.size())
                break;
            out.push_back({d.source, d.sourcePort, d.destinationPort, le32(stream, at + 4),
                           stream.substr(at + HEADER, size)});
            at += HEADER + size;
        }
    }
    return out;
}

} // namespace vt
