// A download through the stand-in communications task to an accessory on
// the other end of a pseudo-terminal: the accessory (testing/
// acc_bus_accessory.py) reads the frames with its own register-protocol
// framer, so every frame it takes also proves the check byte; it keeps the
// image as the records bring it. Time-outs, bad check bytes and refusals
// that it is told to inject are retried; three in a row end the download.
#include "accessories/u_accessory.h"

#include "kernel/h_memory.h"
#include "store/h_database.h"
#include "testing/t_acc_comm.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr MBOX COMM_MAILBOX = 27;
constexpr MBOX HOST_MAILBOX = 28;
constexpr U8 ADDRESS = 33;
constexpr U32 REPLY_MS = 400;

void vQuickSleep(TICKS)
{
}

std::vector<U8> readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<U8>(std::istreambuf_iterator<char>(f), {});
}

struct Injected {
    const char* what;
    std::vector<std::string> args;
    E_STATUS result;
    size_t frames; // sent by the unit
};

TEST(AccessoryBusOverPty, DownloadsReachTheAccessoryThroughInjectedFaults)
{
    // A 1000-byte image is 17 frames: program mode, record 0, 14 data
    // records and the last record.
    const Injected cases[] = {
        {"a clean line", {}, DOWNLOAD_SUCCESS, 17},
        {"time-outs on record 0 and a data record", {"--timeout-at", "1,5"}, DOWNLOAD_SUCCESS, 19},
        {"a bad check byte and a refusal", {"--bad-lrc-at", "0", "--refuse-at", "17"}, DOWNLOAD_SUCCESS, 19},
        {"two time-outs on the last record", {"--timeout-at", "16,17"}, DOWNLOAD_SUCCESS, 19},
        {"three time-outs on one record", {"--timeout-at", "4,5,6"}, DOWNLOAD_FAIL, 7},
    };
    std::vector<U8> image(1000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (U8)(i * 31 + (i >> 8));
    U_ACCESSORY_vSetSleep(vQuickSleep);
    for (const Injected& c : cases) {
        vt::TempRoot dir;
        const std::string out = dir.path() + "/image.bin";
        H_DATABASE_vInit();
        H_DATABASE_bUpdateEverythingU32(FCID("TACC"), COMM_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        vt::AccCommPty line;
        ASSERT_TRUE(line.ok());
        std::vector<std::string> argv = {"/usr/bin/python3", vt::sourcePath("testing/acc_bus_accessory.py"), "--port",
                                         line.slavePath(), "--address", "33", "--out", out};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        vt::Child accessory(argv);
        ASSERT_TRUE(accessory.waitForOutput("ready")) << accessory.err();

        void* pv = U_ACCESSORY_pvStartCodeDownload(ADDRESS, image.data(), (U32)image.size(), HOST_MAILBOX,
                                                   0xCAFE0102, 9, DESTINATION_BIG_ENDIAN);
        E_STATUS e = DOWNLOAD_RUNNING;
        size_t frames = 0;
        while (e == DOWNLOAD_RUNNING && frames < 100) {
            ASSERT_TRUE(line.serveOne(COMM_MAILBOX, 2000, REPLY_MS)) << c.what;
            ++frames;
            auto* reply = reinterpret_cast<MSG_SEND_2_ACCESSORY*>(L_MBOX_Receive(HOST_MAILBOX));
            ASSERT_NE(reply, nullptr);
            e = U_ACCESSORY_eProcessProgramming(pv, reply);
        }
        EXPECT_EQ(e, c.result) << c.what << "\n" << accessory.out();
        EXPECT_EQ(frames, c.frames) << c.what << "\n" << accessory.out();
        if (c.result == DOWNLOAD_SUCCESS) {
            ASSERT_TRUE(accessory.waitForOutput("image 1000 CAFE0102", 3000)) << c.what << "\n" << accessory.out();
            EXPECT_EQ(readFile(out), image) << c.what;
        } else {
            EXPECT_EQ(accessory.out().find("image"), std::string::npos) << c.what;
        }
    }
    U_ACCESSORY_vSetSleep(nullptr);
}

} // namespace
