// The PC-connect protocol through the port's queues: the receiver, the
// command table and its replies, the connection's start and end, and the
// navigation transfers and wipes on fakes. The receive steps run in the
// test's thread; the neighbour tasks are threads of the test.
#include "store/h_system_state.h"
#include "system/tests/pcc_fixture.h"

#include "graphics/u_fonts.h"
#include "kernel/l_task.h"
#include "ui/u_keyboard.h"
#include "util/u_pixels.h"
#include "testing/t_own_process.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace pcct;

// The two short replies end in "\n\r", while the data replies below end in "\r\n". A comparison
// has to keep that order, or it fails on two bytes that look the same in print.
const std::string ACK = "#ACK\n\r";
const std::string NAK = "#NAK\n\r";

// ---- the command table ----

struct Case {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // characters that GoogleTest accepts in a name.
    const char* name;
    // May be null. It runs once the connection is up, so it can also remove entries that the
    // connection itself has made.
    std::function<void()> setup;
    // The first batch after connect() starts with the command letter alone; a further command, in
    // the same batch or a later one, brings its own "#".
    const char* bytes;
    std::string reply;
};

// Joins the shared fixture with a Case parameter, so each row runs on a fixture of its own and
// leaves nothing in the store that a later row counts on.
class PccCommands : public PccFrame, public ::testing::WithParamInterface<Case> {};

TEST_P(PccCommands, AnswersWithTheTablesReply)
{
    const Case& c = GetParam();
    withNvram();
    connect();
    // This has to follow connect(): two rows delete "SVPC", which the connection would otherwise
    // write back after the deletion.
    if (c.setup)
        c.setup();
    EXPECT_EQ(batch(c.bytes), c.reply);
    // A refused command must leave the connection up as well, so this holds for the NAK rows too.
    EXPECT_TRUE(T_PCC_bConnected());
}

// Some rows check how lines are split. In "XT\r#T\n" the X is refused and the rest of its line
// skipped, so only the T after "#" answers. In "Tx#T\r" the x stands where the line end should be,
// so the first T is dropped and a single reply comes back. The lambda at the end turns each row's
// name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Replies, PccCommands,
    ::testing::Values(
        Case{"Version", nullptr, "V\r", "#Ver.7.790;Dat.Jan 22 2016;Rev.---;Spd.534Mhz\r\n"},
        Case{"UnknownLetter", nullptr, "X\r", NAK},
        Case{"UnknownLetterSkipsItsLine", nullptr, "XT\r#T\n", NAK + "#1234567890\r\n"},
        Case{"Test", nullptr, "T\n", "#1234567890\r\n"},
        Case{"NavStorageVersion", nullptr, "C\r", "#2\r\n"},
        Case{"NavRecordVersions", nullptr, "c\r", "#3,3,3\r\n"},
        Case{"Model", [] { PccFrame::setU32("SMDL", 410); }, "M\r", "#0000019A\r\n"},
        Case{"NoModel", nullptr, "M\r", NAK},
        Case{"Accessories",
             [] {
                 // The reply gives the last two digits of the key, in ascending order although 12
                 // is stored first. The value does not decide: XX03 holds 0 and is listed, XX31
                 // holds 1 and is not.
                 PccFrame::setU32("XX12", 1);
                 PccFrame::setU32("XX03", 0);
                 PccFrame::setU32("XX31", 1);
             },
             "A\r", "#03,12\r\n"},
        Case{"NoAccessories", nullptr, "A\r", NAK},
        Case{"Features",
             [] {
                 // Capital F lists both keys with their whole value, whatever bits are set.
                 PccFrame::setU32("FAB1", 0x12);
                 PccFrame::setU32("FAB2", 0x100);
             },
             "F\r", "#FAB10x00000012,FAB20x00000100\r\n"},
        Case{"FeaturesWithALowByte",
             [] {
                 // Small f looks at the low byte: 0x12 has one and is listed, while 0x100 has a
                 // low byte of 0 and is left out.
                 PccFrame::setU32("FAB1", 0x12);
                 PccFrame::setU32("FAB2", 0x100);
             },
             "f\r", "#FAB10x00000012\r\n"},
        Case{"NoFeatures", nullptr, "F\r", NAK},
        Case{"SerialNumbers",
             [] {
                 // The reply has an order of its own, SEDB, SMDL, SIMT, which is neither the order
                 // of these calls nor alphabetical. The model 410 appears as 0x19A.
                 PccFrame::setU32("SMDL", 410);
                 PccFrame::setU32("SEDB", 0xABCDEF01);
                 PccFrame::setU32("SIMT", 7);
             },
             "S\r", "#SEDB0xABCDEF01,SMDL0x0000019A,SIMT0x00000007\r\n"},
        Case{"NoSerialNumbers", nullptr, "S\r", "#" + NAK},
        Case{"NavSpace", nullptr, "I\r", "#W:0/3000,G:0/0,R:0/50,T:0/50\r\n"},
        // The connection's own view flag "SVPC" is an S key too.
        Case{"AllSettingsWithoutAny", [] { H_DATABASE_vDeleteEntry(PccFrame::fcid("SVPC")); }, "R\r", NAK},
        Case{"AllSettings",
             [] {
                 H_DATABASE_vDeleteEntry(PccFrame::fcid("SVPC"));
                 PccFrame::setU32("SLNG", 2);
             },
             "R\r", "#SLNG0x00000002\r\n"},
        Case{"OneSetting", [] { PccFrame::setU32("SLNG", 2); }, "RSLNG\r", "#SLNG0x00000002\r\n"},
        Case{"OneMissingSetting", nullptr, "RSLNG\r", NAK},
        Case{"ShortKey", [] { PccFrame::setU32("SLNG", 2); }, "RSL\r", NAK},
        Case{"WriteSettingsReadsWithAKey", [] { PccFrame::setU32("SLNG", 2); }, "sSLNG\r", "#SLNG0x00000002\r\n"},
        Case{"OwnerTextWithoutNvramTaskAnswer", [] { s_ownerRefuses = true; }, "Pme\r", NAK},
        Case{"ALetterWithoutArgumentFollowedByAByteIsDropped", nullptr, "Tx#T\r", "#1234567890\r\n"},
        Case{"LineEndsAloneSayNothing", nullptr, "T\r\r\n\n", "#1234567890\r\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(PccFrame, WritesTwoSettingsAndAsksForASave)
{
    connect();
    // The semaphore is set pending before the batch, so the wait at the end can succeed only
    // through a signal given after this point.
    L_SEMA_SetPending(104);
    // Items are parted by commas and each gets its own ACK. Values are read as hexadecimal, so
    // 0x0000000a comes back as 10.
    EXPECT_EQ(batch("sSLNG0x00000002,SDMO0x0000000a\r"), ACK + ACK);
    U32 v = 0;
    EXPECT_TRUE(getU32("SLNG", &v));
    EXPECT_EQ(v, 2u);
    EXPECT_TRUE(getU32("SDMO", &v));
    EXPECT_EQ(v, 10u);
    EXPECT_EQ(L_SEMA_WaitTicks(104, 1000), 0) << "no settings save was asked for";
}

TEST_F(PccFrame, WritingSettingsSparesMailboxKeysAndPointers)
{
    connect();
    // Static, so that the address put in the store stays valid after the test body has returned.
    static int s_target = 0;
    H_DATABASE_bUpdateEverythingVoidPointer(fcid("BXYZ"), &s_target, P_NORMAL, D_POINTER, nullptr,
                                            DB_TIMEOUT_NEVER);
    // A new key is created whatever its letter; only a published mailbox
    // and a pointer are refused.
    EXPECT_EQ(batch("sTURT0x00000063,BXYZ0x00001234,SABC0x00000001,TCKA0x00000007\r"), NAK + NAK + ACK + ACK);
    U32 mbox = 0;
    EXPECT_TRUE(getU32("TURT", &mbox));
    // The mailbox still has the number it had before the batch, not the 0x63 (99) that was sent.
    EXPECT_EQ(mbox, 2u);
    U32 v = 0;
    EXPECT_TRUE(getU32("TCKA", &v));
    // TCKA starts with T like the refused TURT, but was not in the store before, so it is created
    // with the value sent.
    EXPECT_EQ(v, 7u);
    void* p = nullptr;
    EXPECT_TRUE(H_DATABASE_bFetchVoidPointer(fcid("BXYZ"), &p, nullptr, nullptr));
    EXPECT_EQ(p, &s_target);
}

TEST_F(PccFrame, WritingSettingsOfTypesWithoutAStoreFormatIsAccepted)
{
    // The sonar's unsigned keys and the other types the data store has no
    // value format for: a write once ended the unit with a fatal error.
    connect();
    // Each key is stored first with its own type and the value 1, so the 200 and the 3 read back
    // below can only come from the batch.
    for (auto [key, type] : {std::pair{"CSF2", D_UNSIGNED32}, std::pair{"SFXP", D_FIXED_POINT},
                             std::pair{"SPOS", D_POSITION}, std::pair{"SWPT", D_WAYPOINT}})
        H_DATABASE_bUpdateEverythingU32(fcid(key), 1, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
    EXPECT_EQ(batch("sCSF20x000000c8,SFXP0x00010000,SPOS0x00000002,SWPT0x00000003\r"), ACK + ACK + ACK + ACK);
    U32 v = 0;
    EXPECT_TRUE(getU32("CSF2", &v));
    EXPECT_EQ(v, 200u);
    EXPECT_TRUE(getU32("SWPT", &v));
    EXPECT_EQ(v, 3u);
}

TEST_F(PccFrame, WritesFeaturesUpToTheFirstMissingKey)
{
    connect();
    // FBBB is left out of the store. Unlike the settings command, which creates a missing key, the
    // feature command refuses it.
    setU32("FAAA", 1);
    setU32("FCCC", 1);
    L_SEMA_SetPending(104);
    // Two replies for three items: FAAA is written, FBBB is refused and ends the command, and FCCC
    // gets neither a reply nor a new value.
    EXPECT_EQ(batch("fFAAA0x00000005FBBB0x00000006,FCCC0x00000007\r"), ACK + NAK);
    U32 v = 0;
    EXPECT_TRUE(getU32("FAAA", &v));
    EXPECT_EQ(v, 5u);
    EXPECT_FALSE(getU32("FBBB", &v));
    EXPECT_TRUE(getU32("FCCC", &v));
    // FCCC exists and could have been written, so the old 1 shows that the command stopped before
    // it.
    EXPECT_EQ(v, 1u);
    // The refusal does not cancel the save for the item already written.
    EXPECT_EQ(L_SEMA_WaitTicks(104, 1000), 0);
}

TEST_F(PccFrame, AnArgumentOf600CharactersReachesTheHandlerAsIts512)
{
    connect();
    std::string arg;
    for (int k = 0; k < 40; ++k) {
        char item[40];
        // Four bytes of key, "0x", eight hex digits and a comma make 15. The value is k + 1, so
        // SK33 holds 34.
        snprintf(item, sizeof item, "SK%02d0x%08X,", k, k + 1);
        arg += item; // 15 characters each: 34 whole items fit in 512
    }
    ASSERT_EQ(arg.size(), 600u);
    std::string expect;
    for (int k = 0; k < 34; ++k)
        expect += ACK;
    // 34 items take 510 bytes, and the two left over are the "SK" of the next item, which gets no
    // reply. The T behind the line end still answers, so the surplus is swallowed and not taken
    // for commands.
    EXPECT_EQ(batch("s" + arg + "\r#T\r"), expect + "#1234567890\r\n");
    U32 v = 0;
    EXPECT_TRUE(getU32("SK33", &v));
    EXPECT_EQ(v, 34u);
    // SK34 is the first item cut by the limit, SK39 the last one sent; neither may reach the
    // store.
    EXPECT_FALSE(getU32("SK34", &v));
    EXPECT_FALSE(getU32("SK39", &v));
}

TEST_F(PccFrame, OwnerTextIsWrittenAndReadBack)
{
    withNvram();
    connect();
    EXPECT_EQ(batch("PJane Doe, Lake Quell\r"), ACK);
    EXPECT_EQ(batch("#P\r"), "#Jane Doe, Lake Quell\r\n");
    // Only as much as the block holds is kept.
    const std::string longText(300, 'x');
    // An overlong text is shortened without a refusal: 300 characters are acknowledged and 252
    // come back.
    EXPECT_EQ(batch("#P" + longText + "\r"), ACK);
    EXPECT_EQ(batch("#P\r"), "#" + std::string(252, 'x') + "\r\n");
}

TEST_F(PccFrame, OwnerTextWithoutTheNvramTaskIsRefused)
{
    connect();
    // withNvram() is not called here, so writing and reading are both refused, and the first
    // refusal does not keep the second command from running.
    EXPECT_EQ(batch("Pme\r#P\r"), NAK + NAK);
}

// ---- the connection ----

TEST_F(PccFrame, AConnectionTakesTheUnitAndQuitGivesItBack)
{
    // Has to be set before connect(), which saves the state found there. The end of the connection
    // puts it back: 3 before, 8 during, 3 after.
    setU32("CCST", STATE_NORMAL_RUN);
    connect();
    U32 v = 0;
    EXPECT_TRUE(getU32("CCST", &v));
    EXPECT_EQ(v, 8u);
    BOOLEAN shown = FALSE;
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(fcid("SVPC"), &shown, nullptr, nullptr));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(getU32("CVEW", &v));
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(getU32("CGRP", &v));
    EXPECT_EQ(v, 0u);
    Seen s;
    ASSERT_TRUE(keyboard->saw(CMD_ID_REGISTER_FOR_KEYS, &s));
    // Only bit 0 is clear, which asks for every key but POWER.
    EXPECT_EQ(s.a, 0xFFFEu);
    EXPECT_EQ(s.b, (U32)REGISTER_PC_CONNECT);
    // Four values packed a byte each: the task's mailbox 21 in the lowest, then the key event, a
    // zero, and the cursor-key choice in the highest. The shifts bind tighter than the "|", so no
    // brackets are needed.
    EXPECT_EQ(s.c, 21u | (U32)KEY_DOWN << 8 | 0u << 16 | (U32)NOT_CURSOR_KEY << 24);
    ASSERT_TRUE(view->saw(CMD_ID_REGISTER_LAYER, &s));
    // The layer is registered for view 5, the same number that CVEW holds above.
    EXPECT_EQ(s.a, 5u);
    EXPECT_EQ(s.b, (U32)USED_BY_NONE);
    // The layer hangs on the SVPC flag, so the flag checked above and this registration have to
    // name the same key.
    EXPECT_EQ(s.fcid, fcid("SVPC"));
    EXPECT_EQ(s.c, 1u);

    EXPECT_EQ(batch("Q\r"), ACK);
    EXPECT_FALSE(T_PCC_bConnected());
    EXPECT_TRUE(getU32("CCST", &v));
    EXPECT_EQ(v, 3u);
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(fcid("SVPC"), &shown, nullptr, nullptr));
    EXPECT_FALSE(shown);
    // The end has to undo each step of the start: state, flag, layer and keys, and then the port
    // is handed back with a disconnect for port 3.
    ASSERT_TRUE(view->saw(CMD_ID_UNREGISTER_LAYER, &s));
    EXPECT_EQ(s.a, 5u);
    ASSERT_TRUE(keyboard->saw(CMD_ID_UNREGISTER_FOR_KEYS, &s));
    EXPECT_EQ(s.a, 0xFFFEu);
    EXPECT_EQ(s.c, 21u);
    ASSERT_TRUE(uart->saw(CMD_ID_DISCONNECT, &s));
    EXPECT_EQ(s.a, 3u);
}

TEST_F(PccFrame, QuitFollowedInTheSameBatchKeepsTheConnection)
{
    setU32("CCST", STATE_NORMAL_RUN);
    connect();
    // Q is acknowledged at once, but the connection ends only if no further command follows in the
    // batch. The T does follow, so the unit stays in state 8.
    EXPECT_EQ(batch("Q\r#T\r"), ACK + "#1234567890\r\n");
    EXPECT_TRUE(T_PCC_bConnected());
    U32 v = 0;
    EXPECT_TRUE(getU32("CCST", &v));
    EXPECT_EQ(v, 8u);
    // A half-received command at the end of a batch does not keep it either.
    EXPECT_EQ(batch("#Q\r#"), ACK);
    EXPECT_FALSE(T_PCC_bConnected());
}

TEST_F(PccFrame, TheObsoleteUploadWarnsAndEndsTheConnection)
{
    // A start state other than normal run shows that the saved state is restored and not a fixed
    // one: 4 comes back here, 3 in the test above.
    setU32("CCST", STATE_SIMULATION);
    connect();
    EXPECT_FALSE(T_PCC_bShowingWarning());
    EXPECT_EQ(batch("G\r"), NAK);
    // The warning outlives the connection: G is refused and ends the connection without a Q, and
    // the warning is still showing afterwards.
    EXPECT_TRUE(T_PCC_bShowingWarning());
    EXPECT_FALSE(T_PCC_bConnected());
    U32 v = 0;
    EXPECT_TRUE(getU32("CCST", &v));
    EXPECT_EQ(v, 4u);
}

TEST_F(PccFrame, AConnectionBegunInThePcConnectStateCannotEnd)
{
    // The state saved at the start is then the PC-connect state itself, so there is no other state
    // to return to. Q is still acknowledged, but the connection stays.
    setU32("CCST", STATE_PC_CONNECT);
    connect();
    EXPECT_EQ(batch("Q\r"), ACK);
    EXPECT_TRUE(T_PCC_bConnected());
    // A re-entry keeps the state saved first.
    T_PCC_vSetPCConnectMode();
    EXPECT_EQ(batch("#Q\r"), ACK);
    EXPECT_TRUE(T_PCC_bConnected());
}

// The keyboard task stacks registrations and the end of a connection
// releases one: a re-entry that took the keys again would leave every key
// but POWER with this task, refused, once the connection ended.
TEST_F(PccFrame, ReEntryKeepsTheStateSavedFirstAndTakesTheKeysOnce)
{
    setU32("CCST", STATE_NORMAL_RUN);
    connect();
    T_PCC_vSetPCConnectMode(); // the run command after the system started in state 8
    EXPECT_EQ(batch("Q\r"), ACK);
    U32 v = 0;
    EXPECT_TRUE(getU32("CCST", &v));
    EXPECT_EQ(v, 3u);
    // Waits for the release before counting. The registrations were sent before it, so a second
    // one would be in the list by then.
    ASSERT_TRUE(keyboard->saw(CMD_ID_UNREGISTER_FOR_KEYS));
    int registered = 0, released = 0;
    for (const Seen& s : keyboard->seen()) {
        // The comparison adds 1 or 0, so each sum is a count of messages.
        registered += s.cmd == CMD_ID_REGISTER_FOR_KEYS;
        released += s.cmd == CMD_ID_UNREGISTER_FOR_KEYS;
    }
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(released, 1);

    // The next connection takes them again.
    connect();
    EXPECT_TRUE(T_PCC_bConnected());
    // saw() would already be satisfied by the first connection's registration, so the second one
    // has to be found by counting.
    const auto registrations = [&] {
        int n = 0;
        for (const Seen& s : keyboard->seen())
            n += s.cmd == CMD_ID_REGISTER_FOR_KEYS;
        return n;
    };
    // The keyboard neighbour runs in its own thread and may lag behind, so this polls for up to
    // 1500 times 2 ms, about 3 seconds.
    for (int i = 0; i < 1500 && registrations() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(registrations(), 2);
}

TEST_F(PccFrame, FastRateAnswersAfterTheChangeNormalRateBefore)
{
    connect();
    EXPECT_EQ(batch("b\r"), ACK);
    Seen s;
    ASSERT_TRUE(uart->saw(CMD_ID_CHANGE_BAUD_RATE, &s));
    EXPECT_EQ(s.a, 115200u);
    // Here b is the number of reply bytes already queued when the rate change arrived. The fast
    // rate changes first and answers after, so it is 0; for the normal rate below it is 6, the
    // length of ACK.
    EXPECT_EQ(s.b, 0u) << "the reply was queued before the rate changed";
    EXPECT_EQ(s.c, 3u);

    EXPECT_EQ(batch("#n\r"), ACK);
    // Takes the whole list and looks at its last entry, because saw() could be satisfied by the
    // earlier change to 115200.
    auto all = uart->seen();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().cmd, CMD_ID_CHANGE_BAUD_RATE);
    EXPECT_EQ(all.back().a, 38400u);
    EXPECT_EQ(all.back().b, ACK.size()) << "the reply must go out at the old rate";
}

TEST_F(PccFrame, ReFlashRestoresDefaultsAndAsksTheKeyboardTaskForAReset)
{
    connect();
    // No reply is expected, so the effects are checked in the store and in the keyboard
    // neighbour's mail.
    EXPECT_EQ(batch("B\r"), "");
    BOOLEAN b = FALSE;
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(fcid("SSRD"), &b, nullptr, nullptr));
    EXPECT_TRUE(b);
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(fcid("SRDF"), &b, nullptr, nullptr));
    EXPECT_TRUE(b);
    Seen s;
    ASSERT_TRUE(keyboard->saw(CMD_ID_INITIATE_SHUTDOWN, &s));
    EXPECT_EQ(s.a, 1u);
    EXPECT_EQ(s.b, 0u);
}

// ---- wipes and navigation transfers on fakes ----

struct Recorder {
    // The names of the calls in order. Saved segments are not logged here but in the two fields
    // around this one's neighbour, saved and segmentSizes.
    std::vector<std::string> calls;
    std::string saved;
    std::vector<U32> segmentSizes;
    std::vector<std::string> toDeliver; // blocks the fake transfer delivers
    // What the fake receive returns: false stands for a transfer broken off after its blocks were
    // delivered.
    bool transferEnds = true;
    bool sendBreaks = false;            // the PC stops answering after a block
    std::string stream;                 // what the fill side gives
    // The read position in stream. The fill-init call sets it back to 0, so one stream can be sent
    // several times in a test.
    size_t fillAt = 0;
    std::string sentOut;
};
// The neighbours are plain function pointers, so the lambdas below cannot capture anything and
// reach the recorder through this pointer. It is valid only while a PccOnFakes test runs.
Recorder* s_rec = nullptr;

T_PCC_NEIGHBOURS fakes()
{
    T_PCC_NEIGHBOURS n = {};
    n.pfnFillBufferInit = [] {
        s_rec->calls.push_back("fill-init");
        s_rec->fillAt = 0;
    };
    n.pfnFillBufferSegment = [](U8* block, U32) -> U32 {
        // Gives at most 1024 bytes and then 0 once the stream is used up. The explicit size_t is
        // needed because 1024 is an int and std::min wants both arguments of one type.
        size_t k = std::min<size_t>(1024, s_rec->stream.size() - s_rec->fillAt);
        memcpy(block, s_rec->stream.data() + s_rec->fillAt, k);
        s_rec->fillAt += k;
        s_rec->calls.push_back("fill-groups");
        return (U32)k;
    };
    // Works like the filler above and differs only in the name it logs, which is how a test tells
    // the two commands apart.
    n.pfnFillNoGroupBufferSegment = [](U8* block, U32) -> U32 {
        size_t k = std::min<size_t>(1024, s_rec->stream.size() - s_rec->fillAt);
        memcpy(block, s_rec->stream.data() + s_rec->fillAt, k);
        s_rec->fillAt += k;
        s_rec->calls.push_back("fill-nogroups");
        return (U32)k;
    };
    n.pfnSaveBufferInit = [] { s_rec->calls.push_back("save-init"); };
    n.pfnSaveBufferSegment = [](U32 count, const U8* block) {
        s_rec->segmentSizes.push_back(count);
        s_rec->saved.append((const char*)block, count);
    };
    n.pfnSaveBufferFree = [] { s_rec->calls.push_back("save-free"); };
    n.pfnSendStream = [](U8 port, U8* block, U32 (*fill)(U8*, void*), void* param) -> BOOLEAN {
        EXPECT_EQ(port, 3);
        for (;;) {
            // The fill function is the one the port passes in, not a fake filler directly, so the
            // port's own end-of-stream handling is part of the test.
            U32 k = fill(block, param);
            if (k == 0)
                break;
            s_rec->sentOut.append((const char*)block, k);
            // Checked after the block is kept, so a broken transfer has sent exactly one block, or
            // none if the stream was empty.
            if (s_rec->sendBreaks)
                return FALSE;
        }
        return TRUE;
    };
    n.pfnFillBufferAbort = [] { s_rec->calls.push_back("fill-abort"); };
    n.pfnReceiveStream = [](U8, U8* block, void (*store)(U32, U8*, void*), void* param) -> BOOLEAN {
        for (const std::string& b : s_rec->toDeliver) {
            memcpy(block, b.data(), b.size());
            store((U32)b.size(), block, param);
        }
        // The closing call with no data comes even when the transfer is to fail, so only the
        // return value tells a broken transfer from a whole one.
        store(0, nullptr, param);
        return s_rec->transferEnds ? TRUE : FALSE;
    };
    n.pfnWipe = [](BOOLEAN settings, BOOLEAN nav) {
        s_rec->calls.push_back(std::string("wipe") + (settings ? " settings" : "") + (nav ? " nav" : ""));
    };
    return n;
}

// Puts the fakes in place of the real neighbours and connects. SetUp already uses up the first
// batch, so the tests start their commands with "#".
class PccOnFakes : public PccFrame {
protected:
    void SetUp() override
    {
        PccFrame::SetUp();
        // Set before the fakes are installed, since each fake that logs goes through this pointer
        // without a null check.
        s_rec = &rec;
        T_PCC_NEIGHBOURS n = fakes();
        T_PCC_vInstallNeighbours(&n);
        connect();
        EXPECT_EQ(batch("T\r"), "#1234567890\r\n");
    }
    void TearDown() override
    {
        // The base is torn down first, so a fake called during that time still finds the recorder.
        PccFrame::TearDown();
        s_rec = nullptr;
    }
    Recorder rec;
};

TEST_F(PccOnFakes, WipesTakeOnlyTheirThreeWords)
{
    struct W {
        const char* arg;
        const char* call;
    };
    // The word has to match exactly: small letters, a longer word and an empty argument wipe
    // nothing. None of the six gets a reply, so the log is the only sign of what was done.
    for (W w : {W{"ALL", "wipe settings nav"}, W{"NVR", "wipe settings"}, W{"NAV", "wipe nav"}, W{"all", nullptr},
                W{"ALLX", nullptr}, W{"", nullptr}}) {
        rec.calls.clear();
        EXPECT_EQ(batch(std::string("#W") + w.arg + "\r"), "") << w.arg;
        if (w.call)
            EXPECT_EQ(rec.calls, std::vector<std::string>{w.call}) << w.arg;
        else
            EXPECT_TRUE(rec.calls.empty()) << w.arg;
    }
}

// A transfer the PC breaks off lets go of the stream (and with it the lock
// on the navigation data); one that ends whole has nothing to let go of.
TEST_F(PccOnFakes, ABrokenSendLetsGoOfTheStream)
{
    // 5000 bytes are four full blocks and one of 904, so a break after the first block leaves data
    // unsent.
    rec.stream.assign(5000, 'x');
    for (bool breaks : {false, true}) {
        rec.calls.clear();
        rec.sendBreaks = breaks;
        EXPECT_EQ(batch("#e\r"), ACK);
        EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "fill-abort"), breaks ? 1 : 0) << breaks;
    }
}

TEST_F(PccOnFakes, SendsTheStreamWithAndWithoutGroups)
{
    // i * 13 alone repeats every 256 bytes and would make all full blocks equal. Adding i / 1024
    // shifts each block by one, so a lost or swapped block shows. The size is 128 blocks of 1024
    // plus 8 bytes.
    for (size_t i = 0; i < 131080; ++i)
        rec.stream += (char)(i * 13 + i / 1024);
    // The text after g has no effect on the transfer.
    EXPECT_EQ(batch("#gignored\r"), ACK);
    EXPECT_EQ(rec.sentOut, rec.stream);
    EXPECT_EQ(rec.calls.front(), "fill-init");
    EXPECT_EQ(rec.calls.back(), "fill-nogroups");
    // The short last block ends the stream: the filler is not asked again.
    EXPECT_EQ(rec.calls.size(), 1u + 129u);

    rec.calls.clear();
    rec.sentOut.clear();
    EXPECT_EQ(batch("#e\r"), ACK);
    EXPECT_EQ(rec.sentOut, rec.stream);
    EXPECT_EQ(rec.calls.back(), "fill-groups");
}

TEST_F(PccOnFakes, AWholeImportReachesTheSaveCallbacksBlockByBlock)
{
    rec.toDeliver = {std::string(1024, 'a'), std::string(1024, 'b'), std::string(128, 'c')};
    EXPECT_EQ(batch("#E\r"), ACK);
    // One start and one release around the segments, whose sizes and bytes are checked separately
    // below.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"save-init", "save-free"}));
    EXPECT_EQ(rec.segmentSizes, (std::vector<U32>{1024, 1024, 128}));
    EXPECT_EQ(rec.saved, std::string(1024, 'a') + std::string(1024, 'b') + std::string(128, 'c'));
}

TEST_F(PccOnFakes, AnAbortedOrOversizedImportLeavesTheStoredData)
{
    rec.toDeliver = {std::string(1024, 'a'), std::string(1024, 'b')};
    rec.transferEnds = false;
    EXPECT_EQ(batch("#E\r"), ACK);
    // Not even save-init may have been called: the two blocks delivered are held back until the
    // transfer is known to be whole.
    EXPECT_TRUE(rec.calls.empty());

    rec.transferEnds = true;
    // 130 blocks of 1024 are 133120 bytes. The transfer itself succeeds here, so the size alone
    // has to stop the import.
    rec.toDeliver.assign(130, std::string(1024, 'z'));
    EXPECT_EQ(batch("#E\r"), ACK);
    EXPECT_TRUE(rec.calls.empty()) << "a stream larger than the import takes must not start it";

    rec.toDeliver.clear();
    EXPECT_EQ(batch("#E\r"), ACK);
    EXPECT_TRUE(rec.calls.empty()) << "an empty transfer must not delete what is stored";
}

// ---- the screen ----

TEST_F(PccFrame, TheWarningStepsTheBacklightThroughItsLevels)
{
    std::vector<U32> pixels(800 * 600);
    BITMAP bmp = {};
    bmp.pBuffer = pixels.data();
    // The clip limits below are inclusive, so they end at 799 and 599 for 800 by 600 pixels.
    bmp.pixels_wide = bmp.pixels_wide_full_screen = bmp.__u32PixelWidthOfBuffer = 800;
    bmp.pixels_high = bmp.pixels_high_full_screen = bmp.__u32PixelHeightOfBuffer = 600;
    bmp.s32ClipLeft = 0;
    bmp.s32ClipBottom = 0;
    bmp.s32ClipRight = 799;
    bmp.s32ClipTop = 599;
    WINDOW_SPECIFICATION spec = {};
    spec.drawWindow = {0, 599, 799, 0};
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    setU32("CCST", STATE_NORMAL_RUN);
    connect();
    batch("G\r");
    ASSERT_TRUE(T_PCC_bShowingWarning());
    std::vector<U32> applied;
    for (int i = 0; i < 20; ++i) {
        T_PCC_vDrawScreen(&bmp, &spec);
        // Read after a draw, as drawing is what moves the step on. The step is one ahead of the
        // level recorded here, so the first entry is 0.
        applied.push_back(T_PCC_u32BacklightStep() - 1);
    }
    // The first pass runs from 0 to 9; after that it starts again at 3, not at 0. Ten levels,
    // seven more and then three make the 20 draws.
    EXPECT_EQ(applied, (std::vector<U32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 4, 5, 6, 7, 8, 9, 3, 4, 5}));
}

// ---- the task ----

TEST(PccFatal, ASecondOwnerOfTheTaskKeyEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child keeps this root
    // Fetched before the child is made, so both processes use the same directory and the parent
    // can read the log the child wrote.
    const vt::TempRoot& root = vt::processRoot();
    EXPECT_EXIT(
        {
            H_DATABASE_vInit();
            H_DATABASE_bUpdateEverythingU32(FCID("TPCC"), 40, P_HIGHEST, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
            T_PCC_vStart();
        },
        ::testing::ExitedWithCode(10), "");
    // The text has to match the logged message letter for letter, "Maibox" included.
    EXPECT_NE(vt::readFile(root.cwd() + "/FATAL.LOG").find("Somebody else registered the PC Connect Task Maibox"),
              std::string::npos);
}

TEST_F(PccFrame, TheTaskRegistersAnswersTheTriggerAndRefusesKeys)
{
    VT_NEEDS_OWN_PROCESS();
    // Both semaphores are tied to the mailbox and the queue before the task starts, so that it can
    // be woken by either from its first wait.
    L_MBOX_DefineSema(PCC_MAILBOX, SEMA_MBOX_PCC);
    L_QUEUE_DefineSema(RXQ, SEMA_QUEUE_RX3, QNE);
    setU32("CCST", STATE_NORMAL_RUN);
    TASK_PARAM tp = {2048, 100, T_PCC_vMain};
    ASSERT_EQ(L_TASK_SetParams(PCC_TASK, &tp), 0);
    ASSERT_EQ(L_TASK_Start(PCC_TASK), 0);
    Seen s;
    ASSERT_TRUE(uart->saw(CMD_ID_CAPTURE_CHANNEL, &s));
    EXPECT_EQ(s.a, 3u);
    // The port is captured with "#" as the character to look for, the one that opens a command.
    EXPECT_EQ(s.b, (U32)'#');
    EXPECT_EQ(s.c, 109u);
    U32 v = 0;
    EXPECT_TRUE(getU32("TPCC", &v));
    // The task publishes its mailbox under TPCC; 21 is also the number found in the key
    // registration of the connection test.
    EXPECT_EQ(v, 21u);

    // The serial-port task hands the port over with "#" waiting.
    put("#");
    L_SEMA_Signal(SEMA_PCC);
    put("T\r");
    std::string got;
    // The reply may arrive in pieces, so they are joined until all 13 characters are there: "#",
    // ten digits and the line end. It gives up after 500 rounds of 10 ms.
    for (int i = 0; i < 500 && got.size() < 13; ++i) {
        got += sent();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, "#1234567890\r\n");
    EXPECT_TRUE(getU32("CCST", &v));
    EXPECT_EQ(v, 8u);

    // Set pending before the key is sent, so the wait below answers to this key and not to an
    // earlier click.
    L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
    // Allocated from the unit's own heap because the message is passed on by pointer; the test
    // does not touch or free it after sending.
    auto* key = (MSG_KEY_CHANGE*)H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE));
    *key = MSG_KEY_CHANGE{};
    key->header.Cmd = CMD_ID_KEY_CHANGE;
    ASSERT_EQ(L_MBOX_Send(PCC_MAILBOX, &key->header.msghdr, 1, 0), 0);
    EXPECT_EQ(L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 3000), 0);

    put("#Q\r");
    EXPECT_TRUE(uart->saw(CMD_ID_DISCONNECT, &s, 5000));
    EXPECT_TRUE(getU32("CCST", &v));
    EXPECT_EQ(v, 3u);
}

} // namespace
