// The software update's pieces that need no running unit: the trailer
// reader, the model table and the version texts; and the questions of the
// scan in the card task, answered through its mailbox.
#include "media/t_mmc_update.h"
#include "media/u_mmc_trailer.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "media/t_mmc.h"
#include "store/h_database.h"
#include "system/model.h"
#include "testing/t_root.h"
#include "testing/t_task_runner.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace {

// A literal's bytes, its NULs included.
template <size_t N> std::string raw(const char (&s)[N]) { return std::string(s, N - 1); }

// Pads the entries with NULs to exactly the trailer's length. The first padding NUL also makes the
// empty entry that ends the list, so the bytes behind the last entry are never taken for another
// one.
std::string trailer(const std::string& entries)
{
    std::string t = entries;
    t.resize(MMC_UPDATE_TRAILER_BYTES, '\0');
    return t;
}

TEST(UpdateTrailer, TheFirstModelAndVersionEntriesCount)
{
    using std::string;
    // Presence and value are expected separately because they can differ: "version=x1" sets the
    // version flag but leaves the number 0, and so does 99999999999, which does not fit 32 bits.
    // The refusal goes by the number, so version 0 is refused like a missing one. With neither
    // entry, the missing model is the one reported. The unterminated case has 9 + 1 + 5 = 15 bytes
    // before its filler, so the z's run to the trailer's very last byte.
    const struct {
        const char* name;
        string bytes;
        bool model;
        // A null pointer here expects the cut name, 63 times 'm' out of 70.
        const char* modelName;
        bool version;
        U32 number;
        // A null pointer means that the file is accepted.
        const char* refusal;
    } cases[] = {
        {"model and version", trailer(raw("model=all\0version=7800\0")), true, "all", true, 7800, nullptr},
        {"other entries first", trailer(raw("date=2016\0model=Tarn-410C\0version=7700\0")), true,
         "Tarn-410C", true, 7700, nullptr},
        {"the name ends at a blank", trailer(raw("model=Tarn 410C\0version=7700\0")), true, "Tarn", true, 7700,
         nullptr},
        {"first of each kind", trailer(raw("version=1\0model=a\0version=2\0model=b\0")), true, "a", true, 1,
         nullptr},
        {"an empty entry ends them", trailer(raw("model=all\0\0version=7800\0")), true, "all", false, 0,
         "no version in its trailer"},
        {"no model", trailer(raw("version=7800\0")), false, "", true, 7800, "no model in its trailer"},
        {"version 0", trailer(raw("model=all\0version=0\0")), true, "all", true, 0, "no version in its trailer"},
        {"version not a number", trailer(raw("model=all\0version=x1\0")), true, "all", true, 0,
         "no version in its trailer"},
        {"version too large", trailer(raw("model=all\0version=99999999999\0")), true, "all", true, 0,
         "no version in its trailer"},
        {"model= without a name", trailer(raw("model=\0model=all\0version=5\0")), true, "all", true, 5,
         nullptr},
        {"a body's bytes", string(MMC_UPDATE_TRAILER_BYTES, 'x'), false, "", false, 0, "no model in its trailer"},
        {"last entry without its NUL", raw("model=all\0note=") + string(MMC_UPDATE_TRAILER_BYTES - 15, 'z'),
         true, "all", false, 0, "no version in its trailer"},
        {"model name cut at 63", trailer("model=" + string(70, 'm') + raw("\0version=9\0")), true, nullptr,
         true, 9, nullptr},
    };
    for (const auto& c : cases) {
        // A zeroed struct for each case, so that nothing read from one trailer can pass for a
        // result of the next.
        MMC_UPDATE_TRAILER t{};
        U_MMC_TRAILER_vRead(reinterpret_cast<const U8*>(c.bytes.data()), c.bytes.size(), &t);
        EXPECT_EQ(t.bModel != FALSE, c.model) << c.name;
        if (c.modelName != nullptr)
            EXPECT_STREQ(t.acModel, c.modelName) << c.name;
        else
            EXPECT_EQ(std::string(t.acModel), string(63, 'm')) << c.name;
        EXPECT_EQ(t.bVersion != FALSE, c.version) << c.name;
        EXPECT_EQ(t.u32Version, c.number) << c.name;
        const char* why = U_MMC_TRAILER_pcRefusal(c.bytes.size(), &t);
        EXPECT_STREQ(why != nullptr ? why : "", c.refusal != nullptr ? c.refusal : "") << c.name;
    }
    // The length is judged before the entries: this empty trailer lacks a model too, yet at 300
    // bytes the refusal names the size.
    MMC_UPDATE_TRAILER t{};
    EXPECT_STREQ(U_MMC_TRAILER_pcRefusal(300, &t), "too short for its trailer");
}

TEST(UpdateModels, NinetyEightDistinctModelsWithTheUnitsOwnAmongThem)
{
    std::set<U32> numbers;
    std::set<std::string> names;
    for (size_t i = 0; i < MMC_UPDATE_MODELS; ++i) {
        numbers.insert(T_MMC_UPDATE_psModels()[i].u32Model);
        names.insert(T_MMC_UPDATE_psModels()[i].pcName);
        // A trailer's name ends at a blank and holds at most 63 characters.
        const std::string name = T_MMC_UPDATE_psModels()[i].pcName;
        EXPECT_EQ(name.find_first_of(" \t"), std::string::npos) << name;
        EXPECT_LT(name.size(), 64u) << name;
    }
    // A set drops duplicates, so its size reaches the table's only if no number, and below no
    // name, occurs twice.
    EXPECT_EQ(numbers.size(), MMC_UPDATE_MODELS);
    EXPECT_EQ(names.size(), MMC_UPDATE_MODELS);
    EXPECT_NE(T_MMC_UPDATE_pcModelName(MODEL_DOMESTIC), nullptr);
    EXPECT_NE(T_MMC_UPDATE_pcModelName(MODEL_DEFAULT), nullptr);
    EXPECT_EQ(T_MMC_UPDATE_pcModelName(MODEL_UNKNOWN), nullptr);
}

TEST(UpdateVersions, TheRunningVersionAndItsText)
{
    // The number is written out, so this line has to change together with the running version.
    EXPECT_EQ(T_MMC_UPDATE_u32CurrentVersion(), 7790u);
    char ac[16];
    // The text is the thousands, a point and the rest padded to three digits: 7005 gives "7.005",
    // not "7.5".
    for (const auto& [v, text] : {std::pair<U32, const char*>{7800, "7.800"}, {7005, "7.005"}, {12000, "12.000"}}) {
        T_MMC_UPDATE_vVersionText(v, ac, sizeof ac);
        EXPECT_STREQ(ac, text);
    }
}

constexpr TASK MMC_TASK = 28;

void pressExit(void)
{
    // The mail lives on the heap and is not freed here after sending; whoever receives it disposes
    // of it, as the draining loops in the test below do.
    auto* p = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_KEY_CHANGE)));
    p->header.Cmd = CMD_ID_KEY_CHANGE;
    p->key = KEY_EXIT;
    p->state = KEY_DOWN;
    p->count = 1;
    // A failed ASSERT only leaves this helper; the calling test carries on.
    ASSERT_EQ(L_MBOX_Send(MMC_MAILBOX, &p->header.msghdr, 3, 0), 0);
}

// Two update files for every model, each asking its questions: EXIT
// pressed twice at the first question leaves a key waiting in the card
// task's mailbox, which no later mail signals again. The task must still
// read its mail: the second question is answered and the scan returns.
TEST(UpdateQuestions, KeysPressedTwiceLeaveTheCardTaskHearingItsMail)
{
    const std::string card = vt::processRoot().at("/mnt/mmc0");
    std::filesystem::create_directories(card);
    // The NULs are appended as single characters because a literal converted to a string would end
    // at its first NUL.
    std::string trailer = std::string("model=all") + '\0' + "version=9000" + '\0';
    // The file is nothing but this trailer, so it needs the full length or it would be refused as
    // too short.
    trailer.resize(MMC_UPDATE_TRAILER_BYTES, '\0');
    for (const char* name : {"A.BIN", "B.BIN"}) {
        FILE* f = fopen((card + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(trailer.data(), 1, trailer.size(), f);
        fclose(f);
    }
    H_DATABASE_bUpdateValueU32(FCID("SMDL"), MODEL_DEFAULT, P_NORMAL);
    L_MBOX_DefineSema(MMC_MAILBOX, SEMA_MBOX_MMC);
    // Mail left over from earlier tests could otherwise be taken for an answer to the first
    // question.
    while (MSGHEADER* p = L_MBOX_Receive(MMC_MAILBOX))
        H_MEMORY_vDumpMail(p);

    // Set by the card task and polled by this thread, hence atomic. The task holds a reference to
    // it, so it must have ended before this scope does.
    std::atomic<bool> done{false};
    vt::startInTask(MMC_TASK, [&done] {
        T_MMC_vUpdateFlash(0);
        done = true;
    });
    // Fault bounds, not a pace: each step follows the last at once.
    auto within = [](auto ready) {
        // At most 6000 waits of 10 ms, about a minute, before giving up.
        for (int i = 0; i < 6000 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ready();
    };
    ASSERT_TRUE(within([] { return T_MMC_UPDATE_eState() == REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE; }));
    pressExit();
    pressExit();
    // A user who still sees a question presses EXIT again now and then.
    int nLooks = 0;
    const bool bReturned = within([&] {
        // Every 100th look is about one key a second, and only while a question is open, so keys
        // do not pile up in the mailbox.
        if (++nLooks % 100 == 0 && T_MMC_UPDATE_eState() == REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE)
            pressExit();
        return done.load();
    });
    // EXPECT rather than ASSERT, since the steps below must still release the task and wait for
    // it.
    EXPECT_TRUE(bReturned) << "the second question never hears a key";
    if (!bReturned)
        L_SEMA_Signal(SEMA_MBOX_MMC); // let the task go
    // The wait comes before the state check and the clean-up, so the task is no longer changing
    // the state or reading the files.
    vt::waitTask(MMC_TASK);
    EXPECT_EQ(T_MMC_UPDATE_eState(), REFLASH_IDLE);
    // Unread EXIT keys are thrown away so that they do not reach a later user of this mailbox.
    while (MSGHEADER* p = L_MBOX_Receive(MMC_MAILBOX))
        H_MEMORY_vDumpMail(p);
    // The root is shared by the whole test process; a later scan of this card would find the files
    // and ask again.
    std::filesystem::remove(card + "/A.BIN");
    std::filesystem::remove(card + "/B.BIN");
}

} // namespace
