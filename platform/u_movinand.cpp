// The internal flash's content state and raw bytes (see the header).
#include "platform/u_movinand.h"

#include "kernel/h_memory.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "platform/u_file.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

const char MOVINAND_SIGNATURE_PELORN[] = "MOVINAND_SIGNATURE_PELORN";
const char MOVINAND_SIGNATURE_TESSAN[] = "MOVINAND_SIGNATURE_TESSAN";
const char MOVINAND_SIGNATURE_VARNEL[] = "MOVINAND_SIGNATURE_VARNEL";

namespace {

// Written once per run by whichever caller asks first; the callers read it
// from several tasks, so it is one atomic word.
std::atomic<int> s_eCachedState{MOVINAND_STATE_UNKNOWN};

// The raw flash file, opened at the first access and kept open.
std::mutex s_mRaw;
int s_nRawFd = -1;

MOVINAND_STATE eReadState(void)
{
    char* pcRoot = U_FILE_psCreateDeviceName("mvn", 0);
    char* pcSig = pcRoot != nullptr ? U_FILE_psComposeFileName(pcRoot, "movinand.sig") : nullptr;
    H_MEMORY_vFree(pcRoot);
    FILE* f = pcSig != nullptr ? fopen(pcSig, "rb") : nullptr;
    H_MEMORY_vFree(pcSig);
    if (f == nullptr)
        return MOVINAND_STATE_BLANK;
    char ac[MOVINAND_SIGNATURE_CHARS] = {};
    const size_t n = fread(ac, 1, sizeof ac, f);
    fclose(f);
    if (n < sizeof ac)
        return MOVINAND_STATE_INCOMPLETE;
    if (memcmp(ac, MOVINAND_SIGNATURE_PELORN, sizeof ac) == 0)
        return MOVINAND_STATE_PELORIN;
    if (memcmp(ac, MOVINAND_SIGNATURE_VARNEL, sizeof ac) == 0)
        return MOVINAND_STATE_VARNEL;
    if (memcmp(ac, MOVINAND_SIGNATURE_TESSAN, sizeof ac) == 0)
        return MOVINAND_STATE_TESSAN;
    return MOVINAND_STATE_INCOMPLETE;
}

// Under s_mRaw.
int nRawFdLocked(void)
{
    if (s_nRawFd >= 0)
        return s_nRawFd;
    char acPath[512];
    L_ROOT_pcResolve("/dev/nand.raw", acPath, sizeof acPath);
    int fd = open(acPath, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fd = open(acPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 && ftruncate(fd, (off_t)MOVINAND_DEFAULT_BYTES) != 0) {
            close(fd);
            fd = -1;
        }
        if (fd < 0)
            fd = open(acPath, O_RDWR | O_CLOEXEC); // made by another process meanwhile
    }
    if (fd < 0)
        log_me("U_MOVINAND: no raw flash at %s", acPath);
    s_nRawFd = fd;
    return fd;
}

U64 u64SizeLocked(int fd)
{
    struct stat st{};
    return fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0 ? (U64)st.st_size : 0;
}

} // namespace

MOVINAND_STATE U_MOVINAND_eGetMovinandState(U32)
{
    const int e = s_eCachedState.load();
    if (e != MOVINAND_STATE_UNKNOWN)
        return (MOVINAND_STATE)e;
    const MOVINAND_STATE eRead = eReadState();
    int expected = MOVINAND_STATE_UNKNOWN;
    // The first answer stands, should two tasks ask at once.
    if (!s_eCachedState.compare_exchange_strong(expected, eRead))
        return (MOVINAND_STATE)expected;
    return eRead;
}

const char* U_MOVINAND_pcGetMovinandStateText(MOVINAND_STATE eState)
{
    switch (eState) {
    case MOVINAND_STATE_INCOMPLETE:
        return "MoviNAND Incomplete";
    case MOVINAND_STATE_PELORIN:
        return "Pelorin Complete";
    case MOVINAND_STATE_TESSAN:
        return "Tessan Complete";
    case MOVINAND_STATE_VARNEL:
        return "Varnel Complete";
    default:
        return "MoviNAND Blank";
    }
}

const char* U_MOVINAND_pcSignatureOf(MOVINAND_STATE eState)
{
    switch (eState) {
    case MOVINAND_STATE_PELORIN:
        return MOVINAND_SIGNATURE_PELORN;
    case MOVINAND_STATE_TESSAN:
        return MOVINAND_SIGNATURE_TESSAN;
    case MOVINAND_STATE_VARNEL:
        return MOVINAND_SIGNATURE_VARNEL;
    default:
        return nullptr;
    }
}

void U_MOVINAND_vForgetState(void)
{
    s_eCachedState.store(MOVINAND_STATE_UNKNOWN);
    std::lock_guard<std::mutex> guard(s_mRaw);
    if (s_nRawFd >= 0)
        close(s_nRawFd);
    s_nRawFd = -1;
}

S64 U_MOVINAND_s64RawRead(U64 u64Offset, void* pvData, size_t szBytes)
{
    std::lock_guard<std::mutex> guard(s_mRaw);
    const int fd = nRawFdLocked();
    if (fd < 0 || pvData == nullptr)
        return -1;
    size_t done = 0;
    while (done < szBytes) {
        const ssize_t n = pread(fd, static_cast<U8*>(pvData) + done, szBytes - done, (off_t)(u64Offset + done));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (S64)done;
}

S64 U_MOVINAND_s64RawWrite(U64 u64Offset, const void* pvData, size_t szBytes)
{
    std::lock_guard<std::mutex> guard(s_mRaw);
    const int fd = nRawFdLocked();
    if (fd < 0 || pvData == nullptr)
        return -1;
    const U64 u64Size = u64SizeLocked(fd);
    if (u64Offset >= u64Size)
        return 0;
    const size_t szWant = (size_t)std::min<U64>(szBytes, u64Size - u64Offset);
    size_t done = 0;
    while (done < szWant) {
        const ssize_t n = pwrite(fd, static_cast<const U8*>(pvData) + done, szWant - done, (off_t)(u64Offset + done));
        if (n <= 0)
            return -1;
        done += (size_t)n;
    }
    return fdatasync(fd) == 0 ? (S64)done : -1;
}

U64 U_MOVINAND_u64RawSize(void)
{
    std::lock_guard<std::mutex> guard(s_mRaw);
    return u64SizeLocked(nRawFdLocked());
}
