// The simulated trolling-motor remote: a network peer of the unit's
// motor link, run in a network namespace of its own beside a unit.
//
//   vondrel_stevrin_remote LOG [--version V] [--port P] [--remote-version N]
//                          [--controller-version N] [--motor-state N]
//                          [--prop-on-after-auth] [--status-change W]...
//                          [--seconds S] [--store-waypoint NAME:LAT:LON]...
//                          [--screenshot FILE] [--goto-waypoint NAME:LAT:LON]
//                          [--on-command CMD:W]...
//                          [--follow-track NAME:LAT:LON:LAT:LON...]
//                          [--progress N]
//                          [--follow-route LAT:LON:LAT:LON...]
//                          [--update-route LAT:LON]
//
// It finds the unit's service "service:Stevrin.velmora" through SLP and
// reads its attributes, listens on TCP port P (default 50945), connects
// to the address and port of the service URL and registers with the
// version word V (default 0x02010000; an upper half above 0x0201 is a
// newer remote, which the unit initialises first) and port P. It then
// authenticates, sends a keep-alive status report every second and
// answers what the unit asks: its software versions ('R' the remote's,
// 'C' the controller's), the motor initialisation (motor state N, default
// 3), and the start-up settings. With --prop-on-after-auth it reports,
// once authenticated, a running propeller at thrust 40 (an extended
// status): the unit shows it and must not send it back. Each
// --status-change W is sent once authenticated, in order, as a status
// change (upper half the status, lower half its parameter). Each
// --store-waypoint is stored on the unit once authenticated, and
// --screenshot FILE sent as a screenshot after them. --goto-waypoint asks
// the unit, on the third second after authentication, to go to that
// waypoint (a permanent one with icon 3, as --store-waypoint makes it).
// With --on-command CMD:W the motor answers each command CMD from the
// unit with the status change W, as a motor starting what it was told
// does. --follow-track asks the unit, on the third second after
// authentication, to follow a track of the points after the first
// LAT:LON, which is where the motor starts from, towards its end with the
// first point the target, which the motor reports due north (a wide light
// red line). Once that is answered,
// --progress N sends N progress reports of that track's playback, one a
// second, each from the start point with the distance left shrinking,
// the bearing due north.
// --follow-route asks the unit, on the third second after authentication,
// to follow a route of the route list starting from its first LAT:LON,
// through permanent waypoints "RP1", "RP2"... at the others, the first of
// them the target. Once that is answered, --update-route adds a point
// "RPn" at LAT:LON to the end of the route the motor follows.
// It ends after S seconds (default: never) or on SIGTERM.
//
// Every step and every message the unit sends is a line in LOG (and on
// standard output):
//   found URL / attributes LIST / connected A.B.C.D:PORT
//   registered VALUE / version asked R|C / motor init asked / authenticated
//   status ack 0xWORD / ext status ack N items / config KEY VALUE
//   command CMD P1 P2 / startup config N items / ack N / start upload ack N
//   follow track NAME sent / follow track ack N / progress K sent /
//   progress ack N / follow route sent / follow route ack N /
//   update route sent / update route ack N
//   rx 0xID SIZE (anything else)
//   lost connection
#include "testing/t_stevrin_peer.h"

#include "gmsg/gmsg.h"
#include "kernel/h_memory.h"
#include "slp/slp.h"
#include "trolling/u_stevrin_msg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vt::Bytes;

constexpr const char* SERVICE_TYPE = "service:Stevrin.velmora";

volatile sig_atomic_t s_stop = 0;
FILE* s_log = nullptr;

void say(const char* fmt, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    printf("%s\n", line);
    fflush(stdout);
    if (s_log != nullptr) {
        fprintf(s_log, "%s\n", line);
        fflush(s_log);
    }
}

std::string keyText(U32 k)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = (char)(k >> (8 * i));
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

SLPBoolean urlFound(SLPHandle, const char* url, unsigned short, SLPError err, void* cookie)
{
    if (err == SLP_OK && url != nullptr && static_cast<std::string*>(cookie)->empty())
        *static_cast<std::string*>(cookie) = url;
    return SLP_TRUE;
}

SLPBoolean attrsFound(SLPHandle, const char* attrs, SLPError err, void* cookie)
{
    if (err == SLP_OK && attrs != nullptr)
        *static_cast<std::string*>(cookie) = attrs;
    return SLP_TRUE;
}

struct Options {
    std::string log;
    U32 version = 0x02010000;
    U16 port = 50945;
    U16 remoteVersion = 412;
    U16 controllerVersion = 305;
    U32 motorState = 3;
    bool propOnAfterAuth = false;
    std::vector<U32> statusChanges;
    int seconds = 0;
    std::vector<std::string> waypoints; // NAME:LAT:LON, stored on the unit after authentication
    std::string screenshot;             // a file sent as a screenshot after authentication
    std::string gotoWaypoint;           // NAME:LAT:LON, a go-to request 3 s after authentication
    std::vector<std::pair<U32, U32>> onCommand; // command, status change it brings
    std::string followTrack;                    // NAME:LAT:LON (start), then LAT:LON of each point
    int progress = 0;                           // progress reports once the track is followed
    std::string followRoute;                    // LAT:LON (start), then LAT:LON of each point
    std::string updateRoute;                    // LAT:LON of a point added once the route is followed
};

// The tokens the remote's own requests carry, so that their answers can be
// told apart.
constexpr U64 FOLLOW_TOKEN = 9;
constexpr U64 PROGRESS_TOKEN = 10;

bool parse(int argc, char** argv, Options* o)
{
    if (argc < 2)
        return false;
    o->log = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](unsigned long* v) {
            if (i + 1 >= argc)
                return false;
            char* end = nullptr;
            *v = strtoul(argv[++i], &end, 0);
            return end != nullptr && *end == '\0';
        };
        unsigned long v = 0;
        if (a == "--prop-on-after-auth")
            o->propOnAfterAuth = true;
        else if (a == "--version" && next(&v))
            o->version = (U32)v;
        else if (a == "--port" && next(&v) && v > 0 && v < 65536)
            o->port = (U16)v;
        else if (a == "--remote-version" && next(&v))
            o->remoteVersion = (U16)v;
        else if (a == "--controller-version" && next(&v))
            o->controllerVersion = (U16)v;
        else if (a == "--motor-state" && next(&v))
            o->motorState = (U32)v;
        else if (a == "--status-change" && next(&v))
            o->statusChanges.push_back((U32)v);
        else if (a == "--seconds" && next(&v))
            o->seconds = (int)v;
        else if (a == "--store-waypoint" && i + 1 < argc)
            o->waypoints.push_back(argv[++i]);
        else if (a == "--screenshot" && i + 1 < argc)
            o->screenshot = argv[++i];
        else if (a == "--goto-waypoint" && i + 1 < argc)
            o->gotoWaypoint = argv[++i];
        else if (a == "--follow-track" && i + 1 < argc)
            o->followTrack = argv[++i];
        else if (a == "--follow-route" && i + 1 < argc)
            o->followRoute = argv[++i];
        else if (a == "--update-route" && i + 1 < argc)
            o->updateRoute = argv[++i];
        else if (a == "--progress" && next(&v))
            o->progress = (int)v;
        else if (a == "--on-command" && i + 1 < argc) {
            const std::string spec = argv[++i];
            const size_t colon = spec.find(':');
            if (colon == std::string::npos)
                return false;
            o->onCommand.emplace_back((U32)strtoul(spec.substr(0, colon).c_str(), nullptr, 0),
                                      (U32)strtoul(spec.substr(colon + 1).c_str(), nullptr, 0));
        }
        else
            return false;
    }
    return true;
}

// One TCP connection to or from the unit and what has come on it.
struct Link {
    int fd = -1;
    Bytes in;
};

class Remote {
public:
    explicit Remote(const Options& o) : o_(o) {}

    int run()
    {
        std::string url;
        if (!find(&url))
            return 1;
        SLPSrvURL* parsed = nullptr;
        if (SLPParseSrvURL(url.c_str(), &parsed) != SLP_OK || parsed == nullptr) {
            say("bad service URL %s", url.c_str());
            return 1;
        }
        in_addr unit{};
        const bool ok = inet_pton(AF_INET, parsed->s_pcHost, &unit) == 1;
        const int unitPort = parsed->s_iPort;
        SLPFree(parsed);
        if (!ok || unitPort <= 0) {
            say("bad service URL %s", url.c_str());
            return 1;
        }
        unitAddress_ = unit.s_addr;
        unitPort_ = (U32)unitPort;
        if (!listenOwn() || !connectUnit())
            return 1;
        sendRegistration();
        loop();
        return 0;
    }

private:
    // The service and its attributes, asked again until they come.
    bool find(std::string* url)
    {
        SLPHandle h = nullptr;
        if (SLPOpen("en", SLP_FALSE, &h) != SLP_OK) {
            say("SLP cannot be opened");
            return false;
        }
        while (!s_stop && url->empty()) {
            SLPFindSrvs(h, SERVICE_TYPE, "", "", urlFound, url);
            if (url->empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (!url->empty()) {
            say("found %s", url->c_str());
            std::string attrs;
            for (int i = 0; i < 10 && attrs.empty() && !s_stop; ++i)
                SLPFindAttrs(h, url->c_str(), "", "", attrsFound, &attrs);
            say("attributes %s", attrs.c_str());
        }
        SLPClose(h);
        return !url->empty();
    }

    bool listenOwn()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(o_.port);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 4) != 0) {
            say("port %u cannot be had", (unsigned)o_.port);
            return false;
        }
        return true;
    }

    bool connectUnit()
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((U16)unitPort_);
        a.sin_addr.s_addr = unitAddress_;
        // The service is announced once its port can be had; the connect may
        // still come a moment early on a busy host.
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (Clock::now() > end || s_stop) {
                say("the unit's port cannot be reached");
                close(fd);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in me{};
        socklen_t len = sizeof me;
        getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len);
        ownAddress_ = me.sin_addr.s_addr;
        links_.push_back(Link{fd, {}});
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a.sin_addr, dotted, sizeof dotted);
        say("connected %s:%u", dotted, (unsigned)unitPort_);
        return true;
    }

    // A message from this remote: its own listening address as the source.
    void send(U32 id, const G_DATA_TYPE* type, void* value, U64 token = 0, U32 flags = 0)
    {
        const Bytes payload = peer_.encode(type, value);
        if (payload.empty() && value != nullptr) {
            say("cannot encode 0x%x", id);
            return;
        }
        GMSG_HEADER h;
        memset(&h, 0, sizeof h);
        h.u32MsgSignature = GMSG_SIGNATURE;
        h.u32MsgId = id;
        h.u32MsgFlags = flags;
        h.u32MsgSize = (U32)payload.size();
        GMSG_vMakeSocketAddress(&h.SrcAddress, ownAddress_, o_.port);
        GMSG_vMakeSocketAddress(&h.DstAddress, unitAddress_, unitPort_);
        h.u64Token = token;
        h.__u64ReplyToken = GMSG_TOKEN_NONE;
        Bytes out(GMSG_HEADER_SIZE);
        GMSG_vEncodeHeader(&h, out.data());
        out.insert(out.end(), payload.begin(), payload.end());
        if (links_.empty())
            return;
        const int fd = links_.front().fd;
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += (size_t)n;
        }
    }

    void sendRegistration()
    {
        GMSG_STEVRIN_REGISTER r = {o_.version, o_.port};
        send(GMSG_ID_STEVRIN_REGISTER, &uDT_STEVRIN_REGISTER, &r, 1, GMSG_FLAG_REQUEST);
    }

    void sendAuth()
    {
        std::random_device rd;
        U8 random[16], key[16], chal[16];
        for (int i = 0; i < 16; ++i) {
            random[i] = (U8)rd();
            key[i] = (U8)rd();
            chal[i] = (U8)rd();
        }
        const Bytes request = peer_.authRequest(random, key, chal);
        // The 48 bytes are the payload as they stand.
        GMSG_HEADER h;
        memset(&h, 0, sizeof h);
        Bytes framed = vt::StevrinPeer::frame(GMSG_ID_STEVRIN_AUTH, request, 2, GMSG_FLAG_REQUEST);
        GMSG_vDecodeHeader(framed.data(), &h);
        GMSG_vMakeSocketAddress(&h.SrcAddress, ownAddress_, o_.port);
        GMSG_vMakeSocketAddress(&h.DstAddress, unitAddress_, unitPort_);
        GMSG_vEncodeHeader(&h, framed.data());
        if (!links_.empty())
            ::send(links_.front().fd, framed.data(), framed.size(), MSG_NOSIGNAL);
        authAsked_ = true;
    }

    void keepAlive()
    {
        GMSG_STEVRIN_STATUS st = {};
        st.u8PropStatus = propOn_ ? 1 : 0;
        st.u8PropThrust = propOn_ ? 40 : 0;
        st.u16MotorHeading = 90;
        send(GMSG_ID_STEVRIN_STATUS_REPORT, &uDT_STEVRIN_STATUS, &st, 3, GMSG_FLAG_REQUEST);
    }

    void reportPropeller()
    {
        propOn_ = true;
        GMSG_STEVRIN_DBCONFIG items[2] = {{STEVRIN_EXT_PROP_STATUS, 1}, {STEVRIN_EXT_PROP_THRUST, 40}};
        GMSG_STEVRIN_CFGLIST l = {};
        l.nNumberConfig = 2;
        l.list.nCount = 2;
        l.list.pvElements = items;
        send(GMSG_ID_STEVRIN_EXT_STATUS, &uDT_STEVRIN_CFGLIST, &l, 4, GMSG_FLAG_REQUEST);
        say("propeller reported on, thrust 40");
    }

    // NAME:LAT:LON in degrees; a permanent waypoint with icon 3.
    static bool waypoint(const std::string& spec, GMSG_STEVRIN_U_WAYPOINT* w, std::string* name)
    {
        const size_t a = spec.find(':');
        const size_t b = spec.find(':', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) {
            say("bad waypoint %s", spec.c_str());
            return false;
        }
        *w = {};
        *name = spec.substr(0, a);
        for (size_t i = 0; i < name->size() && i + 1 < (size_t)STEVRIN_NAME_UNITS; ++i)
            w->uName[i] = (U8)(*name)[i];
        w->u32DateTime = 1000;
        w->u8icon = 3;
        w->u8status = 1;
        w->s32coordY = (S32)std::lround(atof(spec.substr(a + 1, b - a - 1).c_str()) * 6000000.0);
        w->s32coordX = (S32)std::lround(atof(spec.substr(b + 1).c_str()) * 6000000.0);
        return true;
    }

    void storeWaypoint(const std::string& spec)
    {
        GMSG_STEVRIN_U_WAYPOINT w;
        std::string name;
        if (!waypoint(spec, &w, &name))
            return;
        send(GMSG_ID_STEVRIN_U_STORE_WAYPOINT, &uDT_STEVRIN_U_WAYPOINT, &w, 6, GMSG_FLAG_REQUEST);
        say("waypoint %s sent", name.c_str());
    }

    void gotoWaypoint(const std::string& spec)
    {
        GMSG_STEVRIN_U_WAYPOINT w;
        std::string name;
        if (!waypoint(spec, &w, &name))
            return;
        send(GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &uDT_STEVRIN_U_WAYPOINT, &w, 8, GMSG_FLAG_REQUEST);
        say("go to %s sent", name.c_str());
    }

    // Degrees on the wire.
    static S32 wire(const std::string& degrees) { return (S32)std::lround(atof(degrees.c_str()) * 6000000.0); }

    static std::vector<std::string> fields(const std::string& spec)
    {
        std::vector<std::string> f;
        for (size_t at = 0;;) {
            const size_t colon = spec.find(':', at);
            f.push_back(spec.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
            if (colon == std::string::npos)
                return f;
            at = colon + 1;
        }
    }

    void followTrack(const std::string& spec)
    {
        const std::vector<std::string> f = fields(spec);
        if (f.size() < 5 || f.size() % 2 == 0) {
            say("bad track %s", spec.c_str());
            return;
        }
        GMSG_STEVRIN_U_RUMBREL t = {};
        for (size_t i = 0; i < f[0].size() && i + 1 < (size_t)STEVRIN_NAME_UNITS; ++i)
            t.uName[i] = (U8)f[0][i];
        t.u32UID_L = 0x2468;
        t.u32UID_H = 0x6000;
        t.u32DateTime = 1000;
        t.u32TotalLength = 3000;
        t.u32Style = 1;   // wide line
        t.u32Color = 9;   // light red
        t.u32ClosestPt = 0;
        t.s32OriginPtY = wire(f[1]);
        t.s32OriginPtX = wire(f[2]);
        start_[0] = t.s32OriginPtY;
        start_[1] = t.s32OriginPtX;
        std::vector<S32> xy;
        for (size_t i = 3; i + 1 < f.size(); i += 2) {
            xy.push_back(wire(f[i + 1]));
            xy.push_back(wire(f[i]));
        }
        t.points.nCount = (int)xy.size();
        t.points.pvElements = xy.data();
        send(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &DT_STEVRIN_U_RUMBREL, &t, FOLLOW_TOKEN, GMSG_FLAG_REQUEST);
        say("follow track %s sent", f[0].c_str());
    }

    // The route as the motor holds it: from its start through RP1, RP2...,
    // the target given as the request counts it.
    void sendRoute(U32 id, U32 target, const char* what)
    {
        GMSG_STEVRIN_U_ROUTE r = {};
        const char name[] = "RMTRTE";
        for (size_t i = 0; name[i] != 0; ++i)
            r.uName[i] = (U8)name[i];
        r.u32commFlags = 0x20000; // from the route list, not temporary
        r.u32Count = (U32)route_.size();
        r.u32DateTime = 1000;
        r.u32TargetPt = target;
        r.u32TotalLengthFt = 3000;
        r.s32OriginPtY = start_[0];
        r.s32OriginPtX = start_[1];
        r.points.nCount = (int)route_.size();
        r.points.pvElements = route_.data();
        send(id, &uDT_STEVRIN_U_ROUTE, &r, FOLLOW_TOKEN, GMSG_FLAG_REQUEST);
        say("%s sent", what);
    }

    void addRoutePoint(const std::string& lat, const std::string& lon)
    {
        GMSG_STEVRIN_U_WAYPOINT w = {};
        const std::string name = "RP" + std::to_string(route_.size() + 1);
        for (size_t i = 0; i < name.size(); ++i)
            w.uName[i] = (U8)name[i];
        w.u32DateTime = 1000;
        w.u8icon = 3;
        w.u8status = 1;
        w.s32coordY = wire(lat);
        w.s32coordX = wire(lon);
        route_.push_back(w);
    }

    void followRoute(const std::string& spec)
    {
        const std::vector<std::string> f = fields(spec);
        if (f.size() < 4 || f.size() % 2 != 0) {
            say("bad route %s", spec.c_str());
            return;
        }
        start_[0] = wire(f[0]);
        start_[1] = wire(f[1]);
        for (size_t i = 2; i + 1 < f.size(); i += 2)
            addRoutePoint(f[i], f[i + 1]);
        sendRoute(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, 0, "follow route");
    }

    void updateRoute(const std::string& spec)
    {
        const std::vector<std::string> f = fields(spec);
        if (f.size() != 2) {
            say("bad route point %s", spec.c_str());
            return;
        }
        addRoutePoint(f[0], f[1]);
        // The update counts the route's start as point 0: RP1 stays the target.
        sendRoute(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, 1, "update route");
    }

    // A playback progress report: the motor at the start point, K-th of
    // the run, the distance left shrinking by 100 ft a report.
    void sendProgress(int k)
    {
        GMSG_STEVRIN_OPSTATUS op = {};
        op.u32Command = 3;
        op.s32Lat = start_[0];
        op.s32Lon = start_[1];
        op.u32Distance1 = (U32)k * 1000;
        op.u32Distance2 = (U32)(3000 - 100 * k) * 10;
        op.u32Bearing = 0; // due north, as the track's first leg
        send(GMSG_ID_STEVRIN_OPERATION_STATUS, &uDT_STEVRIN_OPSTATUS, &op, PROGRESS_TOKEN, GMSG_FLAG_REQUEST);
        say("progress %d sent", k);
    }

    void statusChange(U32 w)
    {
        say("status change 0x%08x sent", w);
        send(GMSG_ID_STEVRIN_STATUS_CHANGE, &DT_UNSIGNED32, &w, 5, GMSG_FLAG_REQUEST);
    }

    // Start, the file in chunks of 1000 bytes, end.
    void sendScreenshot(const std::string& path)
    {
        FILE* f = fopen(path.c_str(), "rb");
        if (f == nullptr) {
            say("screenshot %s cannot be read", path.c_str());
            return;
        }
        Bytes file;
        U8 buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
            file.insert(file.end(), buf, buf + n);
        fclose(f);
        GMSG_STEVRIN_SCREENSHOT s = {0, (U32)file.size(), {0, nullptr}};
        send(GMSG_ID_STEVRIN_SCREENSHOT, &uDT_STEVRIN_SCREENSHOT, &s, 7);
        for (size_t off = 0; off < file.size(); off += 1000) {
            const size_t n = std::min<size_t>(1000, file.size() - off);
            GMSG_STEVRIN_SCREENSHOT d = {1, (U32)off, {(int)n, file.data() + off}};
            send(GMSG_ID_STEVRIN_SCREENSHOT, &uDT_STEVRIN_SCREENSHOT, &d, 7);
        }
        GMSG_STEVRIN_SCREENSHOT e = {2, 0, {0, nullptr}};
        send(GMSG_ID_STEVRIN_SCREENSHOT, &uDT_STEVRIN_SCREENSHOT, &e, 7);
        say("screenshot of %u bytes sent", (unsigned)file.size());
    }

    template <typename T> T* decoded(const G_DATA_TYPE* type, const Bytes& payload)
    {
        return static_cast<T*>(peer_.decode(type, payload));
    }

    void handle(const GMSG_HEADER& h, const Bytes& payload)
    {
        switch (h.u32MsgId) {
        case GMSG_ID_STEVRIN_REGISTER_ACK:
            if (U32* v = decoded<U32>(&DT_UNSIGNED32, payload)) {
                say("registered %u", *v);
                vt::StevrinPeer::freeValue(&DT_UNSIGNED32, v);
            }
            if (!authAsked_)
                sendAuth();
            break;
        case GMSG_ID_STEVRIN_AUTH:
            if (peer_.takeAuthAnswer(payload)) {
                say("authenticated");
                if (o_.propOnAfterAuth)
                    reportPropeller();
                for (U32 w : o_.statusChanges)
                    statusChange(w);
                authenticatedAt_ = Clock::now();
                for (const std::string& w : o_.waypoints)
                    storeWaypoint(w);
                if (!o_.screenshot.empty())
                    sendScreenshot(o_.screenshot);
            } else {
                say("authentication answer refused");
            }
            break;
        case GMSG_ID_STEVRIN_SWUPDATE:
            if (auto* u = decoded<GMSG_STEVRIN_SWUPD>(&uDT_STEVRIN_SWUPD, payload)) {
                if (u->u8SubCmd == STEVRIN_SWUPD_HAVE_VERSION) {
                    say("version asked %c", (char)u->u8FileId);
                    GMSG_STEVRIN_SWUPD a = {STEVRIN_SWUPD_HAVE_VERSION, u->u8FileId,
                                            u->u8FileId == 'R' ? o_.remoteVersion : o_.controllerVersion};
                    send(GMSG_ID_STEVRIN_SWUPDATE, &uDT_STEVRIN_SWUPD, &a);
                } else {
                    say("software update %u %c %u", u->u8SubCmd, (char)u->u8FileId, u->u16Version);
                }
                vt::StevrinPeer::freeValue(&uDT_STEVRIN_SWUPD, u);
            }
            break;
        case GMSG_ID_STEVRIN_MOTOR_INIT: {
            say("motor init asked");
            GMSG_STEVRIN_DBCONFIG items[2] = {{FCID("IIMS"), o_.motorState}, {FCID("IIMT"), 2}};
            GMSG_STEVRIN_CFGLIST l = {};
            l.nNumberConfig = 2;
            l.list.nCount = 2;
            l.list.pvElements = items;
            send(GMSG_ID_STEVRIN_MOTORINIT_ACK, &uDT_STEVRIN_CFGLIST, &l);
            break;
        }
        case GMSG_ID_STEVRIN_STATUS_ACK:
            if (U32* v = decoded<U32>(&DT_UNSIGNED32, payload)) {
                if (!statusAckSaid_)
                    say("status ack 0x%08x", *v);
                statusAckSaid_ = true;
                vt::StevrinPeer::freeValue(&DT_UNSIGNED32, v);
            }
            break;
        case GMSG_ID_STEVRIN_EXT_STATUS_ACK:
            if (auto* l = decoded<GMSG_STEVRIN_CFGLIST>(&uDT_STEVRIN_CFGLIST, payload)) {
                say("ext status ack %d items", (int)l->nNumberConfig);
                vt::StevrinPeer::freeValue(&uDT_STEVRIN_CFGLIST, l);
            }
            break;
        case GMSG_ID_STEVRIN_ACK:
        case GMSG_ID_STEVRIN_START_UPLOAD_ACK:
            if (U32* v = decoded<U32>(&DT_UNSIGNED32, payload)) {
                say("%s %u",
                    h.u32MsgId != GMSG_ID_STEVRIN_ACK ? "start upload ack"
                    : h.u64Token == PROGRESS_TOKEN    ? "progress ack"
                                                      : "ack",
                    *v);
                vt::StevrinPeer::freeValue(&DT_UNSIGNED32, v);
            }
            break;
        case GMSG_ID_STEVRIN_CONFIG_ITEM:
            if (auto* c = decoded<GMSG_STEVRIN_CFGITEM>(&uDT_STEVRIN_CFGITEM, payload)) {
                say("config %s %u", keyText(c->tConfigId).c_str(), c->u32ConfigValu);
                vt::StevrinPeer::freeValue(&uDT_STEVRIN_CFGITEM, c);
            }
            break;
        case GMSG_ID_STEVRIN_STARTUP_CONFIG:
            if (auto* l = decoded<GMSG_STEVRIN_CFGLIST>(&uDT_STEVRIN_CFGLIST, payload)) {
                say("startup config %d items", (int)l->nNumberConfig);
                vt::StevrinPeer::freeValue(&uDT_STEVRIN_CFGLIST, l);
                U32 one = 1;
                send(GMSG_ID_STEVRIN_STARTUPCONFIG_ACK, &DT_UNSIGNED32, &one);
            }
            break;
        case GMSG_ID_STEVRIN_U_STORE_WP_ACK:
            if (auto* w = decoded<GMSG_STEVRIN_U_WAYPOINT>(&uDT_STEVRIN_U_WAYPOINT, payload)) {
                say("store waypoint ack %u", w->u32commFlags);
                vt::StevrinPeer::freeValue(&uDT_STEVRIN_U_WAYPOINT, w);
            }
            break;
        case GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL_ACK:
            if (auto* t = decoded<GMSG_STEVRIN_U_RUMBREL>(&DT_STEVRIN_U_RUMBREL, payload)) {
                say("follow track ack %u", t->u32commFlags);
                followed_ = t->u32commFlags == 1;
                vt::StevrinPeer::freeValue(&DT_STEVRIN_U_RUMBREL, t);
            }
            break;
        case GMSG_ID_STEVRIN_FOLLOW_ROUTE_ACK:
        case GMSG_ID_STEVRIN_UPDATE_ROUTE_ACK:
            if (U32* v = decoded<U32>(&DT_UNSIGNED32, payload)) {
                const bool follow = h.u32MsgId == GMSG_ID_STEVRIN_FOLLOW_ROUTE_ACK;
                say("%s route ack %u", follow ? "follow" : "update", *v);
                if (follow && *v == 1) {
                    routeFollowed_ = true;
                    routeFollowedAt_ = Clock::now();
                }
                vt::StevrinPeer::freeValue(&DT_UNSIGNED32, v);
            }
            break;
        case GMSG_ID_STEVRIN_COMMAND:
            if (auto* c = decoded<GMSG_STEVRIN_CMD>(&DT_STEVRIN_COMMAND, payload)) {
                say("command %u %u %u", c->u32Command, c->u32CmdParam1, c->u32CmdParam2);
                const U32 command = c->u32Command;
                vt::StevrinPeer::freeValue(&DT_STEVRIN_COMMAND, c);
                for (const auto& [cmd, change] : o_.onCommand)
                    if (cmd == command)
                        statusChange(change);
            } else {
                say("command that does not decode");
            }
            break;
        default:
            say("rx 0x%06x %u", h.u32MsgId, h.u32MsgSize);
            break;
        }
    }

    // Reads what a link has; false when the unit closed it.
    bool drain(Link& l)
    {
        U8 buf[8192];
        const ssize_t n = recv(l.fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        l.in.insert(l.in.end(), buf, buf + n);
        GMSG_HEADER h;
        Bytes payload;
        while (vt::StevrinPeer::unframe(l.in, &h, &payload)) {
            if (h.u32MsgSignature != GMSG_SIGNATURE) {
                say("stream out of step");
                return false;
            }
            handle(h, payload);
        }
        return true;
    }

    void loop()
    {
        const auto start = Clock::now();
        auto nextBeat = start + std::chrono::seconds(1);
        while (!s_stop) {
            if (o_.seconds > 0 && Clock::now() - start > std::chrono::seconds(o_.seconds))
                break;
            std::vector<pollfd> fds;
            fds.push_back({listener_, POLLIN, 0});
            for (const Link& l : links_)
                fds.push_back({l.fd, POLLIN, 0});
            const int wait =
                (int)std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(nextBeat - Clock::now())
                                           .count());
            poll(fds.data(), fds.size(), wait);
            if (fds[0].revents & POLLIN) {
                const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    links_.push_back(Link{fd, {}});
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                Link& l = links_[i - 1];
                if (!drain(l)) {
                    close(l.fd);
                    l.fd = -1;
                }
            }
            const size_t before = links_.size();
            std::erase_if(links_, [](const Link& l) { return l.fd < 0; });
            if (links_.size() < before && links_.empty())
                say("lost connection");
            if (Clock::now() >= nextBeat) {
                nextBeat += std::chrono::seconds(1);
                if (!links_.empty() && peer_.authenticated())
                    keepAlive();
                if (!o_.gotoWaypoint.empty() && !gotoSent_ && peer_.authenticated() &&
                    Clock::now() - authenticatedAt_ >= std::chrono::seconds(3)) {
                    gotoSent_ = true;
                    gotoWaypoint(o_.gotoWaypoint);
                }
                if (!o_.followTrack.empty() && !followSent_ && peer_.authenticated() &&
                    Clock::now() - authenticatedAt_ >= std::chrono::seconds(3)) {
                    followSent_ = true;
                    followTrack(o_.followTrack);
                } else if (followed_ && progressSent_ < o_.progress) {
                    sendProgress(++progressSent_);
                }
                if (!o_.followRoute.empty() && !routeSent_ && peer_.authenticated() &&
                    Clock::now() - authenticatedAt_ >= std::chrono::seconds(3)) {
                    routeSent_ = true;
                    followRoute(o_.followRoute);
                } else if (routeFollowed_ && !o_.updateRoute.empty() && !updateSent_ &&
                           Clock::now() - routeFollowedAt_ >= std::chrono::seconds(3)) {
                    updateSent_ = true;
                    updateRoute(o_.updateRoute);
                }
            }
        }
        for (const Link& l : links_)
            close(l.fd);
        close(listener_);
    }

    Options o_;
    vt::StevrinPeer peer_;
    int listener_ = -1;
    std::vector<Link> links_;
    U32 unitAddress_ = 0;
    U32 unitPort_ = 0;
    U32 ownAddress_ = 0;
    bool authAsked_ = false;
    bool statusAckSaid_ = false;
    bool propOn_ = false;
    bool gotoSent_ = false;
    bool followSent_ = false;
    bool followed_ = false;
    int progressSent_ = 0;
    bool routeSent_ = false;
    bool routeFollowed_ = false;
    bool updateSent_ = false;
    Clock::time_point routeFollowedAt_;
    std::vector<GMSG_STEVRIN_U_WAYPOINT> route_;
    S32 start_[2] = {0, 0}; // the followed track's start on the wire: latitude, longitude
    Clock::time_point authenticatedAt_;
};

void onSignal(int)
{
    s_stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr, "usage: %s LOG [--version V] [--port P] [--remote-version N] [--controller-version N] "
                        "[--motor-state N] [--prop-on-after-auth] [--status-change W]... [--seconds S] "
                        "[--store-waypoint NAME:LAT:LON]... [--screenshot FILE] [--goto-waypoint NAME:LAT:LON] "
                        "[--on-command CMD:W]... [--follow-track NAME:LAT:LON:LAT:LON...] [--progress N] "
                        "[--follow-route LAT:LON:LAT:LON...] [--update-route LAT:LON]\n",
                argv[0]);
        return 2;
    }
    s_log = fopen(o.log.c_str(), "a");
    if (s_log == nullptr) {
        fprintf(stderr, "cannot open %s\n", o.log.c_str());
        return 2;
    }
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    Remote r(o);
    const int rc = r.run();
    fclose(s_log);
    return rc;
}
