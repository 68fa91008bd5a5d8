// The PC-connect task behind the real serial-port task, its port 3 a
// pseudo-terminal whose other end the test plays as the PC: the trigger
// hands the port over, and the navigation transfers run by XMODEM-1K
// against lrzsz's rx and sx. The navigation stream is a fake of the test.
//
// A pump thread copies bytes between the port's terminal and the lrzsz
// program; the port runs at 115200 baud, the rate the PC tool selects with
// "b" before a transfer.
#include "store/h_system_state.h"
#include "system/t_pcc.h"

#include "kernel/l_mbox.h"
#include "kernel/l_task.h"
#include "platform/t_uart.h"
#include "store/h_database.h"
#include "testing/t_root.h"

#include "platform/tests/uart_pty.h"
#include "system/tests/pcc_lrzsz.h"
#include "testing/t_tool.h"
#include "testing/t_own_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <sys/wait.h>

namespace {

using uartt::Pty;
using uartt::root;
using uartt::waitFor;
using pcct::Peer;
using pcct::Pump;

constexpr U32 STREAM_BYTES = 131080;
constexpr char SUB = 0x1A;

std::string streamBytes(unsigned seed)
{
    std::string s(STREAM_BYTES, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (char)(i * 7 + i / 1024 + seed);
    return s;
}

// The navigation stream of the test: what the fill side gives, what the
// save side took.
std::mutex s_m;
std::string s_groups = streamBytes(0), s_noGroups = streamBytes(0x55);
size_t s_fillAt = 0;
std::string s_saved;
std::vector<U32> s_segments;
int s_saveInits = 0, s_saveFrees = 0;

U32 fillFrom(const std::string& src, U8* block)
{
    std::lock_guard<std::mutex> lock(s_m);
    size_t k = std::min<size_t>(1024, src.size() - s_fillAt);
    memcpy(block, src.data() + s_fillAt, k);
    s_fillAt += k;
    return (U32)k;
}

T_PCC_NEIGHBOURS testStream(void)
{
    T_PCC_NEIGHBOURS n = {};
    n.pfnFillBufferInit = [] {
        std::lock_guard<std::mutex> lock(s_m);
        s_fillAt = 0;
    };
    n.pfnFillBufferSegment = [](U8* b, U32) { return fillFrom(s_groups, b); };
    n.pfnFillNoGroupBufferSegment = [](U8* b, U32) { return fillFrom(s_noGroups, b); };
    n.pfnSaveBufferInit = [] {
        std::lock_guard<std::mutex> lock(s_m);
        ++s_saveInits;
        s_saved.clear();
        s_segments.clear();
    };
    n.pfnSaveBufferSegment = [](U32 count, const U8* block) {
        std::lock_guard<std::mutex> lock(s_m);
        s_saved.append((const char*)block, count);
        s_segments.push_back(count);
    };
    n.pfnSaveBufferFree = [] {
        std::lock_guard<std::mutex> lock(s_m);
        ++s_saveFrees;
    };
    n.pfnWipe = [](BOOLEAN, BOOLEAN) { ADD_FAILURE() << "no wipe expected"; };
    return n;
}

class PccSerial : public ::testing::Test {
protected:
    void SetUp() override
    {
        VT_NEEDS_OWN_PROCESS();
        if (access("/usr/bin/sx", X_OK) != 0 || access("/usr/bin/rx", X_OK) != 0)
            VT_SKIP_WITHOUT_TOOL("lrzsz (sx, rx) is not installed");
        root();
        pc = std::make_unique<Pty>();
        ASSERT_TRUE(pc->ok());
        for (int p = 0; p < 4; ++p) {
            others[p] = std::make_unique<Pty>();
            if (p == PCC_PORT)
                pc->linkAs(p);
            else
                others[p]->linkAs(p);
        }
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
        T_PCC_NEIGHBOURS n = testStream();
        T_PCC_vInstallNeighbours(&n);
        L_MBOX_DefineSema(MBOX_UART, 34);
        L_MBOX_DefineSema(PCC_MAILBOX, SEMA_MBOX_PCC);
        TASK_PARAM up = {1024, TASK_UART_TABLE_PRIORITY, T_UART_vMain};
        ASSERT_EQ(L_TASK_SetParams(TASK_UART, &up), 0);
        ASSERT_EQ(L_TASK_Start(TASK_UART), 0);
        ASSERT_TRUE(waitFor([] {
            U32 m = 0;
            return H_DATABASE_bFetchU32(FCID("TURT"), &m, nullptr, nullptr) != FALSE;
        }));
        TASK_PARAM pp = {2048, 100, T_PCC_vMain};
        ASSERT_EQ(L_TASK_SetParams(PCC_TASK, &pp), 0);
        ASSERT_EQ(L_TASK_Start(PCC_TASK), 0);
        // The port drops what comes while it settles and up to the first
        // line end; the opening line goes again until it is answered.
        ASSERT_TRUE(waitFor(
            [&] {
                pc->write("\r#T\r");
                return pc->read(500).find("#1234567890\r\n") != std::string::npos;
            },
            30000));
        pc->read(500); // the answers to the repeats
        ASSERT_TRUE(T_PCC_bConnected());
        // The PC tool's transfer rate.
        command("#b\r");
    }

    // Sends a command and reads up to its "#ACK" reply (a late answer of
    // an earlier line may come first).
    void command(const std::string& line)
    {
        pc->write(line);
        std::string got;
        ASSERT_TRUE(waitFor(
            [&] {
                got += pc->read(50);
                return got.find("#ACK\n\r") != std::string::npos;
            },
            10000))
            << line << " got " << got;
    }

    std::unique_ptr<Pty> pc;
    std::unique_ptr<Pty> others[4];
};

TEST_F(PccSerial, RxReceivesTheStreamsOfGAndE)
{
    struct Case {
        const char* command;
        const std::string* stream;
    };
    for (Case c : {Case{"#g\r", &s_noGroups}, Case{"#eany\r", &s_groups}}) {
        const std::string file = root().at("/tmp/recv.bin");
        unlink(file.c_str());
        command(c.command);
        Peer rx(root().at("/tmp"), {"/usr/bin/rx", "-c", "-t", "100", "recv.bin"});
        {
            Pump pump(pc->master(), rx.fd());
            EXPECT_EQ(rx.wait(60000), 0) << vt::readFile(root().at("/tmp/peer.err"));
        }
        const std::string got = vt::readFile(file);
        ASSERT_EQ(got.size(), 129u * 1024u) << c.command;
        EXPECT_TRUE(got.substr(0, STREAM_BYTES) == *c.stream) << c.command << ": payload differs";
        EXPECT_EQ(got.substr(STREAM_BYTES), std::string(129 * 1024 - STREAM_BYTES, SUB));
    }
    // The connection goes on.
    pc->write("#T\r");
    EXPECT_EQ(pc->read(5000, 13), "#1234567890\r\n");
}

TEST_F(PccSerial, SxReachesTheSaveCallbacksBlockByBlockAndAnAbortKeepsTheData)
{
    // Pulled after about 40 blocks: nothing of it may reach the import.
    ASSERT_TRUE(vt::writeFile(root().at("/tmp/send.bin"), s_groups));
    command("#E\r");
    {
        Peer sx(root().at("/tmp"), {"/usr/bin/sx", "-k", "-t", "100", "send.bin"});
        Pump pump(pc->master(), sx.fd(), 0, 40 * 1029);
        ASSERT_TRUE(waitFor([&] { return pump.carried() >= 40 * 1029; }, 30000));
        sx.kill();
    }
    // The line goes quiet: the unit gives the transfer up (a block's byte
    // time-out, then the wait for the next block) and serves commands again.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    ASSERT_TRUE(waitFor(
        [&] {
            pc->write("\r#T\r");
            return pc->read(1000).find("#1234567890\r\n") != std::string::npos;
        },
        30000));
    {
        std::lock_guard<std::mutex> lock(s_m);
        EXPECT_EQ(s_saveInits, 0) << "an aborted transfer deleted the stored data";
    }

    pc->read(500); // whatever answers were still on their way
    command("#E\r");
    {
        Peer sx(root().at("/tmp"), {"/usr/bin/sx", "-k", "-t", "100", "send.bin"});
        Pump pump(pc->master(), sx.fd());
        EXPECT_EQ(sx.wait(60000), 0) << vt::readFile(root().at("/tmp/peer.err"));
    }
    ASSERT_TRUE(waitFor(
        [] {
            std::lock_guard<std::mutex> lock(s_m);
            return s_saveFrees == 1;
        },
        10000));
    std::lock_guard<std::mutex> lock(s_m);
    EXPECT_EQ(s_saveInits, 1);
    // sx sends the 8 bytes past the last whole kilobyte in a 128-byte block.
    std::vector<U32> blocks(128, 1024);
    blocks.push_back(128);
    EXPECT_EQ(s_segments, blocks);
    ASSERT_EQ(s_saved.size(), 128u * 1024u + 128u);
    EXPECT_TRUE(s_saved.substr(0, STREAM_BYTES) == s_groups) << "payload differs";
}

// Carries an upload from the peer to the unit frame by frame (sx writes a
// whole block, then waits for the answer) and damages the first passage of
// chosen blocks; notes which frame each ACK and NAK of the unit answered.
// Of the unit's CRC requests only the first reaches sx (CrcRequestLine).
class DamagingRelay {
public:
    using Damage = std::function<void(std::string&)>;
    DamagingRelay(int terminal, int peer, std::map<int, Damage> damage)
        : term_(terminal), peer_(peer), damage_(std::move(damage))
    {
        signal(SIGPIPE, SIG_IGN);
        thread_ = std::thread([this] { run(); });
    }
    ~DamagingRelay()
    {
        stop_ = true;
        thread_.join();
    }
    DamagingRelay(const DamagingRelay&) = delete;
    DamagingRelay& operator=(const DamagingRelay&) = delete;

    // Per block number (0 for EOT): the unit's answers in order.
    std::map<int, std::string> answers()
    {
        std::lock_guard<std::mutex> lock(m_);
        return answers_;
    }
    // One passage of a frame to the unit and the unit's answer to it.
    struct Pass {
        int block;     // 0 for EOT
        bool damaged;  // this passage was damaged on the way
        U32 lostFrom;  // the port's lost characters when the frame went out
        bool lost;     // the port lost characters before the answer came
        char answer;   // 'A', 'N', or 0 while none came
    };
    std::vector<Pass> passes()
    {
        std::lock_guard<std::mutex> lock(m_);
        return passes_;
    }

private:
    static void writeAll(int to, const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t w = ::write(to, bytes.data() + done, bytes.size() - done);
            if (w > 0) {
                done += (size_t)w;
            } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                struct pollfd pf = {to, POLLOUT, 0};
                poll(&pf, 1, 10);
            }
        }
    }
    void fromPeer(const char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            frame_ += p[i];
            const char head = frame_[0];
            const size_t whole = head == 0x02 ? 1029 : head == 0x01 ? 133 : 1;
            if (frame_.size() < whole)
                continue;
            const int number = whole > 1 ? (U8)frame_[1] : 0;
            bool damaged = false;
            if (whole > 1 && damage_.count(number) && !damaged_.count(number)) {
                damaged_.insert(number);
                damage_[number](frame_);
                damaged = true;
            }
            {
                std::lock_guard<std::mutex> lock(m_);
                last_ = head == 0x04 ? 0 : number;
                passes_.push_back({last_, damaged, T_UART_u32LostCharacters(PCC_PORT), false, 0});
            }
            writeAll(term_, frame_);
            frame_.clear();
        }
    }
    void run()
    {
        char buf[4096];
        while (!stop_) {
            struct pollfd fds[2] = {{term_, POLLIN, 0}, {peer_, POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                ssize_t n = ::read(term_, buf, sizeof buf);
                std::string out;
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(m_);
                    for (ssize_t i = 0; i < n; ++i) {
                        if (last_ >= 0 && (buf[i] == 0x06 || buf[i] == 0x15)) {
                            answers_[last_] += buf[i] == 0x06 ? 'A' : 'N';
                            Pass& p = passes_.back();
                            if (p.answer == 0) {
                                p.answer = buf[i] == 0x06 ? 'A' : 'N';
                                p.lost = T_UART_u32LostCharacters(PCC_PORT) != p.lostFrom;
                            }
                        }
                        if (line_.pass(buf[i]))
                            out += buf[i];
                    }
                }
                writeAll(peer_, out);
            }
            if (fds[1].revents & POLLIN) {
                ssize_t n = ::read(peer_, buf, sizeof buf);
                if (n > 0)
                    fromPeer(buf, (size_t)n);
            }
        }
    }
    int term_, peer_;
    std::map<int, Damage> damage_;
    std::set<int> damaged_;
    vt::CrcRequestLine line_;
    std::string frame_;
    std::mutex m_;
    int last_ = -1;
    std::map<int, std::string> answers_;
    std::vector<Pass> passes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(PccSerial, AnUploadThroughADamagingLineArrivesWholeAtOneResendPerDamagedBlock)
{
    // Eight blocks, the last one short.
    const std::string upload = s_groups.substr(0, 7 * 1024 + 300);
    ASSERT_TRUE(vt::writeFile(root().at("/tmp/send.bin"), upload));
    auto flip = [](size_t at) { return [at](std::string& f) { f[at] ^= 0x10; }; };
    struct Case {
        const char* name;
        std::map<int, DamagingRelay::Damage> damage;
    };
    const Case cases[] = {
        {"flipped bytes", {{2, flip(1)}, {3, flip(3 + 700)}, {5, flip(0)}}},
        {"40 bytes lost", {{4, [](std::string& f) { f.erase(500, 40); }}}},
    };
    int uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++uploads;
        command("#E\r");
        {
            Peer sx(root().at("/tmp"), {"/usr/bin/sx", "-k", "-t", "100", "send.bin"});
            DamagingRelay relay(pc->master(), sx.fd(), c.damage);
            EXPECT_EQ(sx.wait(60000), 0) << vt::readFile(root().at("/tmp/peer.err"));
            // The unit answers the first EOT with NAK and the second with ACK.
            ASSERT_TRUE(waitFor([&] { return relay.answers()[0] == "NA"; }, 10000));
            // A damaged passage is refused and a whole one taken: one resend
            // per damaged block. A passage in which the port lost characters
            // to a full receive queue (a loaded machine kept the unit from
            // reading for longer than the queue lasts at this rate) is a
            // damaged line as well, and may be refused.
            size_t damagedPasses = 0;
            for (const DamagingRelay::Pass& p : relay.passes()) {
                if (p.block == 0)
                    continue;
                if (p.damaged) {
                    ++damagedPasses;
                    EXPECT_EQ(p.answer, 'N') << "damaged block " << p.block;
                } else if (!p.lost) {
                    EXPECT_EQ(p.answer, 'A') << "block " << p.block;
                }
            }
            EXPECT_EQ(damagedPasses, c.damage.size());
            const std::map<int, std::string> answers = relay.answers();
            for (int block = 1; block <= 8; ++block) {
                const auto it = answers.find(block);
                ASSERT_NE(it, answers.end()) << "block " << block;
                EXPECT_EQ(it->second.back(), 'A') << "block " << block << ": " << it->second;
            }
        }
        ASSERT_TRUE(waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(s_m);
                return s_saveFrees == uploads;
            },
            10000));
        std::lock_guard<std::mutex> lock(s_m);
        ASSERT_GE(s_saved.size(), upload.size());
        EXPECT_TRUE(s_saved.substr(0, upload.size()) == upload) << "payload differs";
        EXPECT_EQ(s_saved.substr(upload.size()), std::string(s_saved.size() - upload.size(), SUB));
    }
}

TEST_F(PccSerial, ANewKeyOfAnyLetterIsWrittenAndReadBack)
{
    command("#sTCKA0x00000001\r");
    pc->write("#RTCKA\r");
    EXPECT_EQ(pc->read(5000, 17), "#TCKA0x00000001\r\n");
}

} // namespace
