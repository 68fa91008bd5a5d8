// Fuzz target of the card task's update scan at a card insert and of the
// internal flash's signature file: up to four entries at the card's root
// (files or folders, "BIN" in either case or another extension, names of
// any length, contents whose last 512 bytes are the trailer the scan reads)
// and a "movinand.sig" of any bytes on the flash. The flash's content state
// is read afresh and named; the scan looks at every "BIN" file, and every
// question it asks is answered with EXIT, as a user would, so that no
// update goes ahead. The scan must return with the question state
// idle, and no path for the flasher may be left behind.
//
// Input: byte 0 the number of entries (low 2 bits, plus one), byte 1 the
// signature file's length (0 for none, else that many bytes less one
// follow); per entry a byte (bits 0-1 the extension, bit 2 a folder, bits
// 4-7 the name's length), the name's characters (mapped onto letters and
// digits), two bytes of length (low byte first) and the contents.
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "media/t_mmc.h"
#include "media/t_mmc_update.h"
#include "platform/u_movinand.h"
#include "store/h_database.h"
#include "testing/t_fuzz_folder.h"
#include "testing/t_task_runner.h"
#include "ui/u_keyboard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr TASK MMC_TASK = 28;
constexpr size_t kMaxInput = 16384;
const char* const kExtensions[4] = {".BIN", ".bin", ".BIN.txt", ""};
const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

std::string s_root;

void check(bool ok)
{
    if (!ok)
        abort();
}

// An EXIT key for the card task: it ends a question at once.
void sendExit(void)
{
    auto* p = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_KEY_CHANGE)));
    p->header.Cmd = CMD_ID_KEY_CHANGE;
    p->key = KEY_EXIT;
    p->state = KEY_DOWN;
    p->count = 1;
    if (L_MBOX_Send(MMC_MAILBOX, &p->header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(p); // the mailbox is full of keys already
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    s_root = vt::fuzzFolder("vondrel-card-update-fuzz");
    setenv("VONDREL_ROOT", s_root.c_str(), 1);
    H_DATABASE_vInit();
    // A unit of a model the table knows, so that the scan reads trailers.
    H_DATABASE_bUpdateValueU32(FCID("SMDL"), T_MMC_UPDATE_psModels()[0].u32Model, P_NORMAL);
    L_MBOX_DefineSema(MMC_MAILBOX, SEMA_MBOX_MMC);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > kMaxInput)
        return 0;
    std::error_code ec;
    const std::string card = s_root + "/mnt/mmc0/";
    const std::string flash = s_root + "/usr/vondrel/";
    std::filesystem::remove_all(card, ec);
    std::filesystem::create_directories(card, ec);
    std::filesystem::create_directories(flash, ec);
    std::filesystem::remove(flash + "movinand.sig", ec);

    size_t at = 2;
    if (data[1] != 0) {
        const size_t n = std::min<size_t>(data[1] - 1u, size - at);
        vt::fuzzWrite(flash + "movinand.sig", data + at, n);
        at += n;
    }
    const int nEntries = (data[0] & 3) + 1;
    for (int i = 0; i < nEntries && at < size; ++i) {
        const uint8_t kind = data[at++];
        std::string name = "U" + std::to_string(i);
        for (int k = 0; k < (kind >> 4) && at < size; ++k)
            name += kNameChars[data[at++] % (sizeof kNameChars - 1)];
        name += kExtensions[kind & 3];
        size_t n = 0;
        if (at + 2 <= size) {
            n = std::min<size_t>((size_t)(data[at] | data[at + 1] << 8), size - at - 2);
            at += 2;
        }
        if (kind & 4)
            std::filesystem::create_directories(card + name, ec);
        else
            vt::fuzzWrite(card + name, data + at, n);
        at += n;
    }

    // The flash's content, read afresh.
    U_MOVINAND_vForgetState();
    const MOVINAND_STATE e = U_MOVINAND_eGetMovinandState(0);
    check(e >= MOVINAND_STATE_BLANK && e <= MOVINAND_STATE_VARNEL);
    check(U_MOVINAND_pcGetMovinandStateText(e) != nullptr);
    const char* pcSig = U_MOVINAND_pcSignatureOf(e);
    check(pcSig == nullptr || strlen(pcSig) == MOVINAND_SIGNATURE_CHARS);

    // The user answers every question the scan asks with EXIT.
    std::atomic<bool> bDone{false};
    std::thread user([&bDone] {
        // Questions may follow each other faster than this looks, so it
        // presses again while one is up; keys left over stay in the card
        // task's mailbox, which must not stop it hearing later ones, and
        // are dropped below.
        while (!bDone.load()) {
            if (T_MMC_UPDATE_eState() == REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE)
                sendExit();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    vt::runInTask(MMC_TASK, [] { T_MMC_vUpdateFlash(0); });
    bDone.store(true);
    user.join();
    check(T_MMC_UPDATE_eState() == REFLASH_IDLE);
    char acName[512];
    check(!std::filesystem::exists(L_ROOT_pcResolve("/tmp/up_fname.txt", acName, sizeof acName), ec));
    while (MSGHEADER* p = L_MBOX_Receive(MMC_MAILBOX))
        H_MEMORY_vDumpMail(p);
    return 0;
}
