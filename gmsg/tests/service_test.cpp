// Service registration and search on loopback inside one process. The
// unit's own SLP agent listens on 127.0.0.2; its "eth0" is lo, so its own
// address is 127.0.0.1, where a recording agent stands in for it in scoped
// searches; a second recording agent at 127.0.0.5 plays another unit and
// answers with whatever URLs, attributes and types a test gives it.
#include "gmsg/gsocket.h"
#include "gmsg/service.h"
#include "slp/slp_config.h"
#include "slp/slp_msg.h"
#include "slp/slp_sa.h"
#include "slp/slp_ua.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the service calls over UDP sockets on loopback and compares the results as sorted
// lines of text. The fixture stops any running agent, sets a configuration with a private port,
// opens a handle and waits until the agent listens; its tests then register and search through
// that handle. Recording agents take the same port at other loopback addresses, so they can be
// built only after the fixture has chosen it. Each one answers and logs on a thread of its own,
// while the test sets its answers and reads its log under a mutex. The last test calls the library
// callbacks directly, with no network.
const U32 kSelf = inet_addr("127.0.0.1");  // the unit's own address ("eth0" = lo)
const U32 kAgent = inet_addr("127.0.0.2"); // where the unit's SLP agent listens
const U32 kOther = inet_addr("127.0.0.5"); // another unit

// Binding to port 0 makes the kernel pick an unused port, which getsockname reads back. The socket
// is closed before returning so that the agent can bind the same number.
U16 freeUdpPort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = kAgent;
    bind(fd, (sockaddr*)&sa, sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, (sockaddr*)&sa, &len);
    close(fd);
    return ntohs(sa.sin_port);
}

// Takes the address in network byte order. inet_ntoa reuses its buffer on later calls, so the text
// is copied into a string at once.
std::string dotted(U32 a)
{
    in_addr x{a};
    return inet_ntoa(x);
}

// "URL|service|instance|address", instance "~" for none, address
// "a.b.c.d:port" or "queue:NAME".
std::string describe(const SERVICE_ENTRY& e)
{
    std::string s = std::string(e.pcURL ? e.pcURL : "?") + "|" + (e.pcService ? e.pcService : "?") + "|" +
                    (e.pcInstance ? e.pcInstance : "~") + "|";
    if (e.MsgAddress.MsgAddressType == GMSG_ADDRESS_SOCKET)
        return s + dotted(e.MsgAddress.uAddr.Socket.u32Address) + ":" +
               std::to_string(e.MsgAddress.uAddr.Socket.u32Port);
    // Any address type other than a socket ends up here. The name is read as a C string, so it
    // needs its terminating zero within the array.
    return s + "queue:" + std::string(e.MsgAddress.uAddr.Queue.acName);
}

std::vector<std::string> describeAll(const SERVICE_SEARCH_INFO& info)
{
    std::vector<std::string> v;
    for (U32 i = 0; i < info.nCount; i++)
        v.push_back(describe(info.ServiceInfoArray[i]));
    // Sorted, so that a test can compare against one fixed list whatever order the replies came
    // in.
    std::sort(v.begin(), v.end());
    return v;
}

// The port stays a full U32 on its way in, which lets a test pass a number too big for a real
// port, such as 70000.
GMSG_ADDRESS socketAddress(const char* ip, U32 port)
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, inet_addr(ip), port);
    return a;
}

GMSG_ADDRESS queueAddress(const char* name)
{
    GMSG_ADDRESS a;
    // The zeros left behind a short name are its terminator: "TSLC" is followed by 12 zero bytes.
    memset(&a, 0, sizeof a);
    a.MsgAddressType = SERVICE_ADDRESS_QUEUE;
    // Up to all 16 characters, with no terminator when the name fills them.
    memcpy(a.uAddr.Queue.acName, name, std::min(strlen(name), sizeof a.uAddr.Queue.acName));
    return a;
}

// Checks the condition about every 10 ms and returns as soon as it holds. The default of 3000
// gives 300 checks, each followed by a sleep, and then a last one.
bool waitFor(const std::function<bool()>& cond, int ms = 3000)
{
    for (int i = 0; i < ms / 10; i++) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Catches a condition that came true during the last sleep; with ms below 10 this is the only
    // check.
    return cond();
}

// One request as an agent saw it.
struct Seen {
    U8 function;
    bool multicast;
    std::string predicate; // of a service request
};

// An SLP agent that records the requests it gets and answers them from what
// the test gives it: every unicast request, and a multicast one when it has
// something to say and is not among the previous responders.
class RecordingAgent {
public:
    // Opens and binds the sockets before the thread starts, so requests sent once the constructor
    // has returned are queued even if the thread is not yet polling. A failed bind is only
    // remembered, so a test must check bound() before it relies on the agent.
    RecordingAgent(const SLP_CONFIG& cfg, U32 address, bool joinGroup) : address_(address)
    {
        unicast_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        me.sin_addr.s_addr = address;
        me.sin_port = htons(cfg.u16Port);
        bound_ = bind(unicast_, (sockaddr*)&me, sizeof me) == 0;
        if (joinGroup) {
            // A second socket, bound to the group address itself, receives what is sent to the
            // group, while unicast_ receives what is sent to the agent's own address. The socket a
            // request arrives on is how run() tells multicast from unicast.
            group_ = socket(AF_INET, SOCK_DGRAM, 0);
            int one = 1;
            // The group and port may already be bound by another socket on this host; with this
            // option set on both sides they can share them, and each gets its copy of a multicast.
            setsockopt(group_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in g{};
            g.sin_family = AF_INET;
            g.sin_addr.s_addr = cfg.u32Group;
            g.sin_port = htons(cfg.u16Port);
            bound_ = bound_ && bind(group_, (sockaddr*)&g, sizeof g) == 0;
            ip_mreqn join{};
            join.imr_multiaddr.s_addr = cfg.u32Group;
            // Joins on lo by index; otherwise the kernel would choose the interface from its
            // routes.
            join.imr_ifindex = (int)if_nametoindex("lo");
            setsockopt(group_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join);
        }
        // Started last, because run() reads the descriptors without a lock and they must not
        // change any more.
        thread_ = std::thread([this] { run(); });
    }
    // The thread must end before its sockets close, or it would poll descriptors that may already
    // belong to something else. It sees the flag within one poll timeout, about 20 ms.
    ~RecordingAgent()
    {
        stop_ = true;
        thread_.join();
        close(unicast_);
        if (group_ >= 0)
            close(group_);
    }
    bool bound() const { return bound_; }

    // Replaces the whole list for the requests answered from now on. With an empty list a unicast
    // request still gets a reply, with no URLs in it, but a multicast one gets none.
    void answerUrls(std::vector<std::string> urls)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        urls_ = std::move(urls);
    }
    // The key must match the requested URL character for character, since answer() looks it up as
    // it stands.
    void answerAttrs(const std::string& url, const std::string& attrs)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        attrs_[url] = attrs;
    }
    void answerTypes(const std::string& types)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        types_ = types;
    }
    // Answers service requests with a datagram one byte short.
    void answerTruncated(bool on) { truncated_ = on; }

    // Returns a copy, so the caller can walk it while the agent's thread goes on adding requests.
    std::vector<Seen> seen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    void forget()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

private:
    void run()
    {
        // Larger than any UDP datagram can be, so a request is never cut short on receipt.
        std::vector<U8> buf(65536);
        while (!stop_) {
            // Without a group socket poll is given only the first element. The second keeps its
            // zero revents, so the loop below passes over it.
            pollfd p[2] = {{unicast_, POLLIN, 0}, {group_, POLLIN, 0}};
            // The 20 ms timeout lets the loop look at stop_ again when no traffic comes.
            if (poll(p, group_ >= 0 ? 2 : 1, 20) <= 0)
                continue;
            for (int k = 0; k < 2; k++) {
                if (!(p[k].revents & POLLIN))
                    continue;
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t n = recvfrom(p[k].fd, buf.data(), buf.size(), 0, (sockaddr*)&from, &len);
                SLP_MSG m;
                // Datagrams that do not decode are dropped before they are recorded, so seen()
                // holds decoded messages only.
                if (n <= 0 || SLP_MSG_eDecode(buf.data(), (size_t)n, &m) != SLP_DECODE_OK)
                    continue;
                std::vector<U8> reply = answer(m, k == 1);
                // An empty reply means silence. Answers to multicast requests leave through
                // unicast_ too, so that their source is the agent's own address and not the
                // group's.
                if (!reply.empty())
                    sendto(unicast_, reply.data(), reply.size(), 0, (sockaddr*)&from, len);
            }
        }
    }

    // Runs on the agent's thread and holds the lock throughout, so one request is answered from
    // one consistent set of answers.
    std::vector<U8> answer(const SLP_MSG& m, bool multicast)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before any decision to stay silent, so a test also sees the requests that get
        // no answer.
        seen_.push_back({m.Header.u8Function, multicast, std::string(m.Predicate)});
        if (multicast && m.PrList.find(dotted(address_)) != std::string_view::npos)
            return {};
        std::vector<U8> out;
        // The reply repeats the request's transaction number, by which the asker matches the two.
        const U16 xid = m.Header.u16Xid;
        switch (m.Header.u8Function) {
        case SLP_FN_SRVRQST: {
            if (multicast && urls_.empty())
                return {};
            std::vector<SLP_URL_ENTRY> entries;
            for (const std::string& u : urls_)
                entries.push_back({300, u});
            SLP_MSG_bEncodeSrvRply(&out, xid, 0, m.Header.Lang, 0, entries);
            // The length in the header still counts the byte removed here, so the receiver can
            // tell that the datagram is incomplete.
            if (truncated_)
                out.pop_back();
            break;
        }
        case SLP_FN_ATTRRQST: {
            auto it = attrs_.find(std::string(m.Url));
            if (multicast && it == attrs_.end())
                return {};
            // A unicast request for a URL with no attributes set gets an empty list rather than
            // silence, so the asker does not have to wait for its timeout.
            SLP_MSG_bEncodeAttrRply(&out, xid, 0, m.Header.Lang, 0, it == attrs_.end() ? "" : it->second);
            break;
        }
        case SLP_FN_SRVTYPERQST:
            if (multicast && types_.empty())
                return {};
            SLP_MSG_bEncodeSrvTypeRply(&out, xid, 0, m.Header.Lang, 0, types_);
            break;
        // Other functions are recorded but leave the reply empty, so nothing is sent.
        default:
            break;
        }
        return out;
    }

    U32 address_;
    int unicast_ = -1;
    // Stays -1 when the agent does not join the group; run() and the destructor test for that.
    int group_ = -1;
    bool bound_ = false;
    // This flag and the next are set by the test's thread and read by the agent's without the
    // mutex, hence atomic.
    std::atomic<bool> stop_{false};
    std::atomic<bool> truncated_{false};
    std::thread thread_;
    // Guards the record and the three sets of answers below.
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::vector<std::string> urls_;
    std::map<std::string, std::string> attrs_;
    std::string types_;
};

class ServiceSlp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An agent still running from before would keep its old port and registrations, so it goes
        // before the configuration changes.
        SLP_SA_vStop();
        SLP_CONFIG_vDefaults(&cfg_);
        strcpy(cfg_.acInterface, "lo");
        cfg_.u32Address = kAgent;
        cfg_.u16Port = freeUdpPort();
        // A unit that answers does so within a second even on a loaded
        // machine: the first round of a multicast waits that long, and a
        // second one, which asks again past those that answered, ends the
        // search when nobody new answers. The unicast searches that find
        // nobody pay the two seconds.
        cfg_.au32McastWaits[0] = 1000;
        cfg_.au32McastWaits[1] = 80;
        cfg_.u32McastWaitCount = 2;
        // The two waits above add up to 1080 ms, well under this cap.
        cfg_.u32McastMaxWait = 2000;
        cfg_.au32UnicastWaits[0] = cfg_.au32UnicastWaits[1] = 1000;
        cfg_.u32UnicastWaitCount = 2;
        // With a hop limit of 1 no router passes the multicasts on.
        cfg_.u8Ttl = 1;
        // Set before the handle is opened, so that what starts from there on uses these values.
        SLP_CONFIG_vSet(&cfg_);
        GSOCKET_vSetInterface("lo");
        h_ = SERVICE_hOpenServiceHandle();
        ASSERT_NE(h_, nullptr);
        // The agent may not be listening yet when the open call returns, and a search sent too
        // early would miss it.
        ASSERT_TRUE(waitFor([] { return SLP_SA_bListening() != 0; }));
    }
    // The configuration and the interface are shared by the whole process, so both go back to
    // their defaults for the tests that follow. This also undoes an interface name that a test
    // changed itself.
    void TearDown() override
    {
        SERVICE_vCloseServiceHandle(h_);
        SLP_SA_vStop();
        SLP_CONFIG defaults;
        SLP_CONFIG_vDefaults(&defaults);
        SLP_CONFIG_vSet(&defaults);
        GSOCKET_vSetInterface(nullptr);
    }

    // Entries of one search, described and sorted; found tells the result.
    std::vector<std::string> search(const char* service, const char* instance, U32 ip, const char* filter,
                                    SERVICE_SEARCH_SCOPE scope, BOOLEAN* found = nullptr)
    {
        // Not initialised on purpose: the search has to set both fields even when it fails, and
        // the lines below read them in either case.
        SERVICE_SEARCH_INFO info;
        BOOLEAN ok = SERVICE_bSearch(h_, &info, service, instance, ip, filter, scope);
        // An empty list alone does not tell a search that found nothing from one that failed; this
        // result does.
        if (found)
            *found = ok;
        // The entries are turned into strings before they are freed, because describe() reads
        // through their pointers.
        std::vector<std::string> v = describeAll(info);
        EXPECT_TRUE(SERVICE_bFreeSearchInfo(&info));
        EXPECT_EQ(info.nCount, 0u);
        EXPECT_EQ(info.ServiceInfoArray, nullptr);
        return v;
    }

    // Returns the attribute list of the one matching service. On failure it returns a marker that
    // matches no expected list and names the step: "(no entry)" when the search fails or finds
    // other than one entry, "(no list)" when the attributes cannot be had.
    std::string attributesOf(const char* service, const char* instance)
    {
        SERVICE_SEARCH_INFO info;
        std::string out = "(no entry)";
        if (SERVICE_bSearch(h_, &info, service, instance, 0, nullptr, SERVICE_SEARCH_GLOBAL) && info.nCount == 1) {
            char* list = nullptr;
            out = "(no list)";
            if (SERVICE_bGetAttributes(h_, &info.ServiceInfoArray[0], "", &list) && list)
                out = list;
            SERVICE_bFreeAttribute(list);
        }
        SERVICE_bFreeSearchInfo(&info);
        return out;
    }

    SLP_CONFIG cfg_;
    SERVICE_HANDLE h_ = nullptr;
};

using Strings = std::vector<std::string>;

} // namespace

// All four services are registered before the first search, so each search by type also shows that
// the other three stay out of its result.
TEST_F(ServiceSlp, RegistrationsCarryTheExactUrlAndStandardAttributes)
{
    struct Case {
        const char* service;
        const char* instance;
        GMSG_ADDRESS address;
        const char* extra;
        const char* entry;
        const char* attrs;
    };
    // An empty and a null instance come out alike: NULL in the URL and the attributes, and a null
    // pointer in the entry. With no extra attributes the list keeps the comma after the port, so
    // "(port=50560)," is the exact expected text.
    const Case cases[] = {
        {"sonar2DStream", "", socketAddress("192.0.2.20", 50688), "(key=1)",
         "service:sonar2DStream.velmora://192.0.2.20:50688/NULL|sonar2DStream|~|192.0.2.20:50688",
         "(service=sonar2DStream),(instance=NULL),(address=192.0.2.20),(port=50688),(key=1)"},
        {"gpsStream", nullptr, socketAddress("192.0.2.20", 50560), nullptr,
         "service:gpsStream.velmora://192.0.2.20:50560/NULL|gpsStream|~|192.0.2.20:50560",
         "(service=gpsStream),(instance=NULL),(address=192.0.2.20),(port=50560),"},
        {"navigation", "base", socketAddress("10.1.2.3", 50816), "(unitname=Bow),(unitmodel=3)",
         "service:navigation.velmora://10.1.2.3:50816/base|navigation|base|10.1.2.3:50816",
         "(service=navigation),(instance=base),(address=10.1.2.3),(port=50816),(unitname=Bow),(unitmodel=3)"},
        // A queue service stands at the unit's own address with port 0.
        {"client", "aux", queueAddress("TSLC"), "(unitname=Bow)",
         "service:client.velmora://127.0.0.1:0/aux|client|aux|queue:TSLC",
         "(service=client),(instance=aux),(address=127.0.0.1),(queue=TSLC),(unitname=Bow)"},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(SERVICE_bRegister(h_, c.service, c.instance, &c.address, c.extra)) << c.service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        EXPECT_EQ(search(c.service, nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL), Strings{c.entry});
        EXPECT_EQ(attributesOf(c.service, nullptr), c.attrs);
    }

    // Withdrawn with the same arguments, each is gone; a second time fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        EXPECT_TRUE(SERVICE_bUnregister(h_, c.service, c.instance, &c.address));
        EXPECT_FALSE(SERVICE_bUnregister(h_, c.service, c.instance, &c.address));
    }
    EXPECT_EQ(SLP_SA_u32Count(), 0u);
    BOOLEAN found = FALSE;
    // Nobody has this service any more, yet the search succeeds: silence after a multicast means
    // an empty result, not an error.
    EXPECT_EQ(search("sonar2DStream", nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL, &found), Strings{});
    EXPECT_TRUE(found);
}

TEST_F(ServiceSlp, AttributeValuesAreReadFromAnEntrysList)
{
    GMSG_ADDRESS a = socketAddress("192.0.2.20", 50688);
    ASSERT_TRUE(SERVICE_bRegister(h_, "sonar2DStream", "base", &a, "(unitname=My Boat),(transducer=12)"));
    SERVICE_SEARCH_INFO info;
    ASSERT_TRUE(SERVICE_bSearch(h_, &info, "sonar2DStream", "base", 0, "", SERVICE_SEARCH_GLOBAL));
    ASSERT_EQ(info.nCount, 1u);
    char* list = nullptr;
    // The tags choose which attributes come back, not their order: the list below is in the order
    // of registration.
    ASSERT_TRUE(SERVICE_bGetAttributes(h_, &info.ServiceInfoArray[0], "transducer,unitname", &list));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list, "(unitname=My Boat),(transducer=12)");
    struct Case {
        const char* id;
        const char* value; // null: not there
    };
    // The service does have a port attribute, but it was not among the tags asked for, so it is
    // missing from this list.
    for (const Case& c : {Case{"unitname", "My Boat"}, Case{"transducer", "12"}, Case{"port", nullptr}}) {
        // A pointer that is neither null nor usable, so the null expected after a miss must have
        // been written by the call.
        char* value = (char*)1;
        EXPECT_EQ(SERVICE_bParseAttribute(list, c.id, &value), c.value != nullptr) << c.id;
        if (c.value)
            EXPECT_STREQ(value, c.value);
        else
            EXPECT_EQ(value, nullptr);
        SERVICE_bFreeAttribute(value);
    }
    EXPECT_TRUE(SERVICE_bFreeAttribute(list));
    EXPECT_FALSE(SERVICE_bFreeAttribute(nullptr));
    SERVICE_bFreeSearchInfo(&info);
}

// Uses the two agents as witnesses: for each search the expected one must see the request with the
// right predicate, and the other must see nothing.
TEST_F(ServiceSlp, EachScopeSendsItsFilterToItsUnits)
{
    // Only this agent joins the group, so a multicast reaches it and never the other.
    RecordingAgent self(cfg_, kSelf, true);
    RecordingAgent other(cfg_, kOther, false);
    ASSERT_TRUE(self.bound() && other.bound());
    struct Case {
        SERVICE_SEARCH_SCOPE scope;
        const char* instance;
        U32 ip;
        const char* filter;
        RecordingAgent* to;
        bool multicast;
        const char* predicate;
    };
    // The global searches come after scoped ones: a scope binds the handle
    // to its unit for that search only.
    const Case cases[] = {
        {SERVICE_SEARCH_LOCAL, "A", 0, nullptr, &self, false, "(&(instance=A)(address=127.0.0.1))"},
        {SERVICE_SEARCH_LOCAL, nullptr, kOther, "", &self, false, "(&(address=127.0.0.1))"},
        {SERVICE_SEARCH_ADDRESS, nullptr, kOther, "(key=1)", &other, false, "(&(address=127.0.0.5)(key=1))"},
        {SERVICE_SEARCH_ADDRESS, "", kOther, "(|(a=1)(b>=2))", &other, false,
         "(&(address=127.0.0.5)(|(a=1)(b>=2)))"},
        {SERVICE_SEARCH_GLOBAL, nullptr, kOther, nullptr, &self, true, ""},
        {SERVICE_SEARCH_GLOBAL, "A", 0, "", &self, true, "(&(instance=A))"},
        {SERVICE_SEARCH_GLOBAL, nullptr, 0, "(unitmodel>=5)", &self, true, "(&(unitmodel>=5))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.predicate);
        self.forget();
        other.forget();
        BOOLEAN found = FALSE;
        EXPECT_EQ(search("sonar2DStream", c.instance, c.ip, c.filter, c.scope, &found), Strings{});
        EXPECT_TRUE(found);
        // The agent reads on a thread of its own: a request may reach its
        // record after the search has returned. A unicast search asks once;
        // a multicast one twice, the second time past those that answered.
        const size_t asked = c.multicast ? 2 : 1;
        // Waiting for the full count also keeps a late request of this case from landing in the
        // record after the next case has cleared it.
        EXPECT_TRUE(waitFor([&] { return c.to->seen().size() >= asked; }));
        std::vector<Seen> seen = c.to->seen();
        ASSERT_FALSE(seen.empty());
        for (const Seen& s : seen) {
            EXPECT_EQ(s.function, SLP_FN_SRVRQST);
            EXPECT_EQ(s.multicast, c.multicast);
            EXPECT_EQ(s.predicate, c.predicate);
        }
        RecordingAgent* bystander = c.to == &self ? &other : &self;
        EXPECT_TRUE(bystander->seen().empty());
    }
}

TEST_F(ServiceSlp, FoundUrlsBecomeEntriesWithGmsgAddresses)
{
    RecordingAgent other(cfg_, kOther, false);
    ASSERT_TRUE(other.bound());
    const std::string base = "service:sonar2DStream.velmora://127.0.0.5:";
    other.answerUrls({base + "50688/null", base + "50689/Aux", base + "50690", base + "0/q",
                      base + "0/long", "service:sonar2DStream.velmora:extra://127.0.0.5:50691/NULL"});
    // Port 0 in a URL marks a queue service. The URL does not carry the queue's name, so the
    // search asks for the attributes and takes it from there.
    other.answerAttrs(base + "0/q", "(service=sonar2DStream),(queue=TSLT)");
    // Sixteen letters need 17 bytes with their terminator, one more than the address has room for.
    other.answerAttrs(base + "0/long", "(queue=ABCDEFGHIJKLMNOP)");
    BOOLEAN found = FALSE;
    // Six URLs give five entries and the search still succeeds. The expected list is in sorted
    // order: "0/q" comes before "50688", and the URL with ":extra" comes last because '/' sorts
    // before 'e'.
    Strings got = search("sonar2DStream", nullptr, kOther, nullptr, SERVICE_SEARCH_ADDRESS, &found);
    EXPECT_TRUE(found);
    // "/null" in any case names no instance; a queue name that cannot fit
    // a queue address leaves its entry out.
    EXPECT_EQ(got, (Strings{base + "0/q|sonar2DStream|q|queue:TSLT", base + "50688/null|sonar2DStream|~|127.0.0.5:50688",
                            base + "50689/Aux|sonar2DStream|Aux|127.0.0.5:50689",
                            base + "50690|sonar2DStream|~|127.0.0.5:50690",
                            "service:sonar2DStream.velmora:extra://127.0.0.5:50691/NULL|sonar2DStream|~|127.0.0.5:50691"}));
    // The queue lookups went to the same unit as the search.
    int unicast = 0, multicast = 0;
    for (const Seen& s : other.seen())
        if (s.function == SLP_FN_ATTRRQST)
            (s.multicast ? multicast : unicast)++;
    // One lookup for each of the two URLs with port 0; a repeated request would only raise the
    // count.
    EXPECT_GE(unicast, 2);
    EXPECT_EQ(multicast, 0);
}

TEST_F(ServiceSlp, AnUnreadableUrlFailsTheSearchButKeepsTheEntriesBeforeIt)
{
    RecordingAgent other(cfg_, kOther, false);
    ASSERT_TRUE(other.bound());
    const std::string good = "service:sonar2DStream.velmora://127.0.0.5:50688/base";
    // Of the two queue URLs below, this one gets a list without a queue and the other an empty
    // list; either way no name can be found.
    other.answerAttrs("service:sonar2DStream.velmora://127.0.0.5:0/noqueue", "(service=sonar2DStream)");
    // The port 99999 is above 65535, the highest there is.
    const char* bad[] = {
        "service:sonar2DStream.velmora://boat.local:50688/base", // host not a dotted address
        "service:sonar2DStream.velmora://127.0.0.5:99999/base",  // no URL at all
        "service://127.0.0.5:50688/base",                        // no service name
        "service:sonar2DStream.velmora://127.0.0.5:0/noqueue",   // queue service without its queue
        "service:sonar2DStream.velmora://127.0.0.5:0/silent",    // queue service whose unit says nothing
    };
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        other.answerUrls({good, b});
        SERVICE_SEARCH_INFO info;
        EXPECT_FALSE(SERVICE_bSearch(h_, &info, "sonar2DStream", nullptr, kOther, nullptr, SERVICE_SEARCH_ADDRESS));
        // Entries keep the order of the reply. The URL that could not be read still has its place
        // and counts, so the caller must free it with the rest.
        ASSERT_EQ(info.nCount, 2u);
        EXPECT_EQ(describe(info.ServiceInfoArray[0]), good + "|sonar2DStream|base|127.0.0.5:50688");
        EXPECT_STREQ(info.ServiceInfoArray[1].pcURL, b);
        SERVICE_bFreeSearchInfo(&info);
    }
}

TEST_F(ServiceSlp, AFailedExchangeLeavesNoEntriesAndNoDamage)
{
    GMSG_ADDRESS mine = socketAddress("192.0.2.20", 50688);
    // Registered before the failures, so that the search at the end can show the agent and the
    // handle still working.
    ASSERT_TRUE(SERVICE_bRegister(h_, "sonar2DStream", "base", &mine, ""));
    RecordingAgent other(cfg_, kOther, false);
    ASSERT_TRUE(other.bound());
    other.answerUrls({"service:sonar2DStream.velmora://127.0.0.5:50688/base"});

    // A truncated reply is dropped and counted; the unit never answers
    // properly, so the search fails with nothing in it.
    other.answerTruncated(true);
    // The counter is a running total, so only its growth says anything about this search.
    U32 malformed = SLP_UA_u32Malformed();
    SERVICE_SEARCH_INFO info;
    EXPECT_FALSE(SERVICE_bSearch(h_, &info, "sonar2DStream", nullptr, kOther, nullptr, SERVICE_SEARCH_ADDRESS));
    EXPECT_EQ(info.nCount, 0u);
    EXPECT_EQ(info.ServiceInfoArray, nullptr);
    EXPECT_GT(SLP_UA_u32Malformed(), malformed);
    // No unit at all at that address.
    EXPECT_FALSE(SERVICE_bSearch(h_, &info, "sonar2DStream", nullptr, inet_addr("127.0.0.9"), nullptr,
                                 SERVICE_SEARCH_ADDRESS));
    // The same info is used again without being freed, since a failed exchange leaves no array
    // behind.
    EXPECT_EQ(info.nCount, 0u);
    // A filter the library cannot read.
    EXPECT_FALSE(SERVICE_bSearch(h_, &info, "sonar2DStream", nullptr, 0, "(key=", SERVICE_SEARCH_GLOBAL));
    EXPECT_EQ(info.nCount, 0u);

    // The handle and the unit's registration are as they were.
    EXPECT_EQ(search("sonar2DStream", "base", 0, nullptr, SERVICE_SEARCH_GLOBAL),
              Strings{"service:sonar2DStream.velmora://192.0.2.20:50688/base|sonar2DStream|base|192.0.2.20:50688"});
}

TEST_F(ServiceSlp, ServiceTypesDropTheirNamingAuthority)
{
    SERVICE_TYPE_INFO types;
    // Having no types at all is a success with a count of zero.
    ASSERT_TRUE(SERVICE_bGetServiceTypeInfo(h_, &types));
    EXPECT_EQ(types.nCount, 0u);
    SERVICE_bFreeServiceTypeInfo(&types);

    GMSG_ADDRESS a = socketAddress("192.0.2.20", 50688);
    ASSERT_TRUE(SERVICE_bRegister(h_, "sonar2DStream", "base", &a, ""));
    ASSERT_TRUE(SERVICE_bRegister(h_, "gpsStream", nullptr, &a, ""));
    RecordingAgent self(cfg_, kSelf, true);
    ASSERT_TRUE(self.bound());
    // The empty item and "service:nodot", which has no naming authority, are left out. The unit's
    // own agent reports gpsStream as well, and the two become one: three types from this list and
    // sonar2DStream from the unit make four.
    self.answerTypes("service:radarMaster.velmora,,service:nodot,service:ethhost.velmora,service:gpsStream.velmora");
    ASSERT_TRUE(SERVICE_bGetServiceTypeInfo(h_, &types));
    // Copies the names into strings, so they can be sorted and compared apart from the array the
    // library owns.
    Strings got(types.pcServiceTypes, types.pcServiceTypes + types.nCount);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Strings{"service:ethhost", "service:gpsStream", "service:radarMaster", "service:sonar2DStream"}));
    EXPECT_TRUE(SERVICE_bFreeServiceTypeInfo(&types));
    EXPECT_EQ(types.nCount, 0u);
    EXPECT_EQ(types.pcServiceTypes, nullptr);
}

TEST_F(ServiceSlp, BadArgumentsFailAtOnce)
{
    GMSG_ADDRESS sock = socketAddress("192.0.2.20", 50688);
    GMSG_ADDRESS other = sock;
    other.MsgAddressType = 2;
    // Port 0 stands for a queue service in a URL, so a socket service may not use it.
    GMSG_ADDRESS port0 = socketAddress("192.0.2.20", 0);
    // Cut to 16 bits, 70000 would turn into the valid port 4464, so the range has to be checked on
    // the full number.
    GMSG_ADDRESS bigPort = socketAddress("192.0.2.20", 70000);
    GMSG_ADDRESS noName = queueAddress("");
    GMSG_ADDRESS fullName = queueAddress("ABCDEFGHIJKLMNOP"); // 16 characters, no end
    struct Reg {
        SERVICE_HANDLE h;
        const char* service;
        const GMSG_ADDRESS* address;
    };
    // Each row has one bad argument and is otherwise valid, so a failure points to that argument.
    for (const Reg& r : {Reg{h_, "sonar2DStream", &other}, Reg{h_, "sonar2DStream", &port0},
                         Reg{h_, "sonar2DStream", &bigPort}, Reg{h_, "client", &noName},
                         Reg{h_, "client", &fullName}, Reg{h_, "", &sock}, Reg{h_, nullptr, &sock},
                         Reg{h_, "sonar2DStream", nullptr}, Reg{nullptr, "sonar2DStream", &sock}}) {
        EXPECT_FALSE(SERVICE_bRegister(r.h, r.service, "base", r.address, ""));
        EXPECT_FALSE(SERVICE_bUnregister(r.h, r.service, "base", r.address));
    }
    // A refused registration must leave nothing behind in the agent.
    EXPECT_EQ(SLP_SA_u32Count(), 0u);

    SERVICE_SEARCH_INFO info = {7, (SERVICE_ENTRY*)&info}; // stale contents are not freed
    EXPECT_FALSE(SERVICE_bSearch(h_, &info, nullptr, nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL));
    EXPECT_EQ(info.nCount, 0u);
    EXPECT_EQ(info.ServiceInfoArray, nullptr);
    EXPECT_FALSE(SERVICE_bSearch(h_, &info, "", nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL));
    EXPECT_FALSE(SERVICE_bSearch(h_, &info, "sonar2DStream", nullptr, 0, nullptr, (SERVICE_SEARCH_SCOPE)3));
    // The address scope needs a unit to ask, and 0 names none.
    EXPECT_FALSE(SERVICE_bSearch(h_, &info, "sonar2DStream", nullptr, 0, nullptr, SERVICE_SEARCH_ADDRESS));
    EXPECT_FALSE(SERVICE_bSearch(nullptr, &info, "sonar2DStream", nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL));
    EXPECT_FALSE(SERVICE_bSearch(h_, nullptr, "sonar2DStream", nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL));
    EXPECT_EQ(info.nCount, 0u);

    // Without an address of its own the unit can neither register a queue
    // service nor search its own services.
    GSOCKET_vSetInterface("nosuch0");
    GMSG_ADDRESS queue = queueAddress("TSLC");
    EXPECT_FALSE(SERVICE_bRegister(h_, "client", "base", &queue, ""));
    EXPECT_FALSE(SERVICE_bSearch(h_, &info, "client", nullptr, 0, nullptr, SERVICE_SEARCH_LOCAL));
    // A socket service brings its address with it, so it registers even now.
    EXPECT_TRUE(SERVICE_bRegister(h_, "sonar2DStream", "base", &sock, ""));

    char* list = (char*)1;
    EXPECT_FALSE(SERVICE_bGetAttributes(h_, nullptr, "", &list));
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(SERVICE_bParseAttribute("(a=1", "a", &list));
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(SERVICE_bFreeSearchInfo(nullptr));
    EXPECT_FALSE(SERVICE_bGetServiceTypeInfo(nullptr, nullptr));
}

// Plays the library's part by calling the callbacks in sequence with a null handle. The last
// argument is the caller's own structure, where each callback leaves its result and any error.
TEST(ServiceCallbacks, FollowTheLibrarysCallContract)
{
    // Search: one URL per call, in arrays grown by four; the last call ends
    // quietly; any other error is recorded and stops.
    SERVICE_SEARCH_INFO search = {0, nullptr};
    SERVICE_CALLBACK_INFO info = {&search, SLP_OK, 0};
    for (int i = 0; i < 9; i++) {
        std::string url = "service:x.velmora://192.0.2.1:" + std::to_string(1000 + i) + "/NULL";
        // The string ends with each pass, so the callback has to keep a copy of its own for the
        // URL to be readable after the loop.
        EXPECT_EQ(SERVICE_bSearchCallback(nullptr, url.c_str(), 300, SLP_OK, &info), SLP_TRUE);
    }
    EXPECT_EQ(search.nCount, 9u);
    // Nine entries outgrow arrays of 4 and 8, so the third size, 12, is in use.
    EXPECT_EQ(info.nAllocated, 12u);
    // Index 8 holds port 1000 + 8, the first URL stored after the second growth.
    EXPECT_STREQ(search.ServiceInfoArray[8].pcURL, "service:x.velmora://192.0.2.1:1008/NULL");
    // The callback stores the URL alone; the entry's service name is still unset at this point.
    EXPECT_EQ(search.ServiceInfoArray[8].pcService, nullptr);
    SERVICE_bSearchCallback(nullptr, nullptr, 0, SLP_LAST_CALL, &info);
    EXPECT_EQ(info.err, SLP_OK);
    EXPECT_EQ(SERVICE_bSearchCallback(nullptr, nullptr, 0, SLP_NETWORK_TIMED_OUT, &info), SLP_FALSE);
    EXPECT_EQ(info.err, SLP_NETWORK_TIMED_OUT);
    SERVICE_bFreeSearchInfo(&search);

    // Attributes: the first list only, then stop.
    SERVICE_ATTR_CALLBACK_INFO attrs = {nullptr, SLP_OK};
    // SLP_FALSE asks the library to stop calling. The calls below come all the same, to show that
    // a further list changes nothing.
    EXPECT_EQ(SERVICE_bAttributeCallback(nullptr, "(a=1)", SLP_OK, &attrs), SLP_FALSE);
    SERVICE_bAttributeCallback(nullptr, "(a=2)", SLP_OK, &attrs);
    SERVICE_bAttributeCallback(nullptr, nullptr, SLP_LAST_CALL, &attrs);
    EXPECT_STREQ(attrs.pcAttributes, "(a=1)");
    EXPECT_EQ(attrs.err, SLP_OK);
    // An error is recorded even though a list is already held, and the list is still there to be
    // freed.
    SERVICE_bAttributeCallback(nullptr, nullptr, SLP_PARSE_ERROR, &attrs);
    EXPECT_EQ(attrs.err, SLP_PARSE_ERROR);
    SERVICE_bFreeAttribute(attrs.pcAttributes);

    // Types: the first list, and carry on.
    SERVICE_TYPE_CALLBACK_INFO types = {nullptr, SLP_OK};
    EXPECT_EQ(SERVICE_bTypeCallback(nullptr, "service:a.velmora", SLP_OK, &types), SLP_TRUE);
    // The second list is ignored although the callback asks for more, so only the first one is
    // found below.
    EXPECT_EQ(SERVICE_bTypeCallback(nullptr, "service:b.velmora", SLP_OK, &types), SLP_TRUE);
    SERVICE_bTypeCallback(nullptr, nullptr, SLP_LAST_CALL, &types);
    EXPECT_STREQ(types.pcServiceTypes, "service:a.velmora");
    EXPECT_EQ(types.err, SLP_OK);
    SERVICE_bTypeCallback(nullptr, nullptr, SLP_NETWORK_ERROR, &types);
    EXPECT_EQ(types.err, SLP_NETWORK_ERROR);
    SERVICE_bFreeAttribute(types.pcServiceTypes);

    SLPError reg = SLP_OK;
    // The cookie here is a plain SLPError, into which the callback writes the outcome of the
    // registration.
    SERVICE_vRegCallback(nullptr, SLP_INVALID_REGISTRATION, &reg);
    EXPECT_EQ(reg, SLP_INVALID_REGISTRATION);
}
