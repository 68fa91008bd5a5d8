// Test helper: a writable card in slot 0 (its mount point a plain folder
// under the process's unit root), the recording writer and the playback
// reset around each test, and readers of the files they leave.
#pragma once

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "media/t_mmc.h"
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_upcalls.h"
#include "media/t_mmc_volume.h"
#include "sonar/dsp/s_types.h"
#include "store/h_database.h"
#include "testing/t_root.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace recording_world {

namespace fs = std::filesystem;

// Maps a path as the unit sees it, such as /mnt/mmc0, to its place under the process root, so
// tests and the code under test meet in the same folder.
inline std::string at(const std::string& unitPath) { return vt::processRoot().at(unitPath); }
inline std::string card(const std::string& file) { return at("/mnt/mmc0/" + file); }

// A file that cannot be opened gives an empty vector, not an error, so callers that index into the
// result should check it first.
inline std::vector<U8> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<U8>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so a test that damages a record reads all the bytes, changes some and
// writes them all back.
inline void writeBytes(const std::string& path, const std::vector<U8>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Reads four bytes, highest first: 00 00 EA 60 gives 60000. An offset with fewer than four bytes
// behind it throws from vector::at instead of reading past the end.
inline U32 be32(const std::vector<U8>& b, size_t at)
{
    return ((U32)b.at(at) << 24) | ((U32)b.at(at + 1) << 16) | ((U32)b.at(at + 2) << 8) | (U32)b.at(at + 3);
}

// Empties the mailbox without waiting: the loop ends at the first null. Whoever receives a message
// owns it, so each one is freed here.
inline void drainViewMailbox()
{
    while (MSGHEADER* p = L_MBOX_Receive(VIEW_MAILBOX))
        H_MEMORY_vFree(p);
}

// The card's figures: block size, blocks, free blocks (1 KB blocks).
inline void cardFigures(U32 totalKB, U32 freeKB)
{
    // The stream is a temporary, so the file is closed and complete before the function returns.
    // cardFigures(2048, 512) writes "1024 2048 512".
    std::ofstream(at("/mnt/mmc0.statvfs")) << 1024 << " " << totalKB << " " << freeKB << "\n";
}

// A key that is not in the database counts as false. The array of five takes exactly a four-letter
// literal and its NUL.
inline bool keyTrue(const char (&key)[5])
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(FCID(key), &b, nullptr, nullptr) && b;
}

inline U32 keyU32(const char (&key)[5])
{
    // The fetch's result is not looked at; the odd start value keeps a fetch that stores nothing
    // from passing for a key of value 0.
    U32 v = 0xDEADBEEF;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

// Takes down a card message a test before left up (EXIT does it for any).
inline void clearCardMessage()
{
    auto* pKey = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
    // Zeroed first, so the fields not set below hold no leftovers from the heap.
    memset(static_cast<void*>(pKey), 0, sizeof *pKey);
    pKey->header.Cmd = CMD_ID_KEY_CHANGE;
    pKey->key = KEY_EXIT;
    pKey->state = KEY_DOWN;
    // Handed straight to the handler and not posted, so the key has been dealt with when the call
    // returns.
    T_MMC_vHandleMail(&pKey->header);
    // Back to unsignalled, so a click given for this EXIT is not taken for one the test caused.
    L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
}

inline std::string messageText()
{
    char ac[80] = {};
    T_MMC_vMessageText(ac, sizeof ac);
    return ac;
}

// Brings each test to the same start: recorder and playback reset, an empty writable card, known
// database keys, quiet semaphores. Derived fixtures call this SetUp before their own steps and
// this TearDown after theirs.
class CardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static runs the lambda once per process, for all fixtures built on this one.
        // Database entries therefore outlive a test, which is why keys are deleted one by one
        // below.
        static const bool ready = [] {
            vt::processRoot();
            H_DATABASE_vInit();
            return true;
        }();
        (void)ready;
        L_CLOCK_vResetTestClock();
        T_MMC_RECORDING_vReset();
        T_MMC_PLAYBACK_bOpen(FALSE, nullptr);
        T_MMC_RECORDING_vInstallStreamCalls(nullptr);
        T_MMC_UPCALLS_vInstallNav(nullptr);
        std::error_code ec;
        const fs::path mount = at("/mnt/mmc0");
        fs::remove(at("/mnt/mmc0.statvfs"), ec);
        // A link must go before RECORD is removed: the removal would otherwise go through the link
        // and empty the folder it points to.
        if (fs::is_symlink(mount, ec))
            fs::remove(mount, ec);
        fs::remove_all(mount / "RECORD", ec);
        fs::create_directories(mount, ec);
        T_MMC_vResetCards();
        // The flags are set after the reset and before they are published, so that what is
        // published is a present, writable card.
        CARD_FLAGS* pFlags = T_MMC_psCardFlags(0);
        pFlags->bCardPresent = 1;
        pFlags->bHardwareWP = 0;
        pFlags->bOrvaneWP = 0;
        pFlags->bWriteEnabled = 1;
        T_MMC_vPublishCardFlags(0);
        for (FOURCHARID key : {FCID("SFSR"), FCID("CSRE"), FCID("CSBP"), FCID("IHDG"), FCID("IHDC"), FCID("ISPD"),
                               FCID("IDEP"), FCID("ILAT"), FCID("ILON"), FCID("IDTM"), FCID("CRST"), FCID("SDTM"),
                               FCID("CPSP"), FCID("TVUE"), FCID("CRTS"), FCID("CRBS"), FCID("CRCP"), FCID("CRAV"),
                               FCID("CRPB"), FCID("ISOG"), FCID("ILTD"), FCID("ILND"), FCID("CPTS"), FCID("CPFL"),
                               FCID("CPF2"), FCID("CPFS"), FCID("SMDL")})
            H_DATABASE_vDeleteEntry(key);
        // Comes after the deletions, since this key is among those deleted.
        H_DATABASE_bUpdateValueBoolean(FCID("CSRE"), TRUE, P_NORMAL);
        clearCardMessage();
        T_MMC_vSetMessageStatus(BUSY);
        U_KEYBOARD_bUnregisterKeys(MMC_MAILBOX, KEY_EXIT);
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
        // The 16 bytes past the largest ping give room for a guard byte behind a full read.
        samples_.assign(PING_MAX_SAMPLES + 16, 0);
    }
    void TearDown() override
    {
        T_MMC_RECORDING_vReset();
        T_MMC_PLAYBACK_bOpen(FALSE, nullptr);
        T_MMC_RECORDING_vInstallStreamCalls(nullptr);
        U_KEYBOARD_bUnregisterKeys(MMC_MAILBOX, KEY_EXIT);
        std::error_code ec;
        fs::remove_all(at("/mnt/mmc0/RECORD"), ec);
        fs::remove(at("/mnt/mmc0.statvfs"), ec);
        clearCardMessage();
        T_MMC_vResetCards();
        L_CLOCK_vResetTestClock();
        // Drained last, so messages posted by the steps above do not reach the next test.
        drainViewMailbox();
    }

    // One ping of the beam at the absolute time, its samples all `value`.
    void save(BEAM beam, U32 stampMs, U32 samples = 100, U8 value = 7, U8 cycles = 0)
    {
        PING_DESCRIPTOR ping{};
        ping.Beam = beam;
        ping.u32TimeStampMilliSeconds = stampMs;
        ping.u32NumberOfSamples = samples;
        ping.u8TransmitCycles = cycles;
        ping.u8Transducer = 3;
        ping.u32TransmitFrequencyHertz = beam == CH_BEAM_LF ? 83000 : 200000;
        ping.Location = {TRUE, -1000, 2000};
        ping.pu8RawSonarData = samples_.data();
        // Overwrites the shared buffer, so `samples` must not exceed its size, PING_MAX_SAMPLES +
        // 16.
        memset(samples_.data(), value, samples);
        T_MMC_RECORDING_vSave(&ping);
    }

    std::vector<U8> samples_;
};

} // namespace recording_world
