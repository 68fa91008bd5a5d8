// The log and the process frame's exits.
//
// Every log line is "%5d.%03d %5d.%03d %2d %s %s\r\n": seconds since the
// previous line, the kernel clock in seconds, the caller's task id and name,
// the text. The kernel clock counts from the process start, as the unit's
// clock counts from its boot: on a workstation the host's uptime would make
// quit_sec fire at once and the time columns meaningless. A kernel dump
// switches the log to standard error for the rest of the process. Many
// callers end their text with a line end of their own: it is dropped, so
// that every line ends in exactly one, and a text that was nothing but line
// ends writes no line.
//
// A steady unit says some things once per ping, hundreds of times a second.
// With repeats counted (LM_vCountRepeats, the unit turns it on), the first
// line of a task's text is written at once and opens a one-second window;
// the same text of the same task within the window is only counted. When
// the window closes with a count, one line "<text> (repeated N times)" goes
// out and the next window opens, so a line that keeps coming is written
// once a second; a window that closes without a count frees its slot. The
// next line of the same text closes an expired window, and a small thread
// closes the others every quarter second. The table is small: when a new
// text finds no free slot, the oldest window gives way, its count written
// first. A kernel dump and the exit write every open count first.
//
// quit_sec is checked at every log line and, because a quiet unit may log
// nothing for a long time, by a small thread that wakes at the quit time.
//
// SIGINT and SIGTERM are taken by a small handler that only writes the
// signal number into a pipe; a plain thread reads it and does the dump and
// the exit, so no lock is ever taken inside a signal handler.
#include "kernel/lm_log.h"

#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mem.h"
#include "kernel/l_mutex.h"
#include "kernel/l_names.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/l_utils.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

U8 task_disabled[ntasks];
S64 quit_seconds;
S32 debug_seconds;
BOOLEAN opt_nolog;
BOOLEAN opt_fsync;

namespace {

constexpr size_t LOG_TEXT_MAX = 256;

std::atomic<FILE*> output_handle{nullptr};
std::atomic<S64> last_time{0};
std::atomic<TASK> debug_taskno{0};
std::atomic<bool> s_debugThreadStarted{false};
std::atomic<bool> s_quitThreadStarted{false};
std::atomic<bool> s_quitting{false};
std::atomic<bool> s_handlersInstalled{false};
int s_signalPipe[2] = {-1, -1};

constexpr size_t REPEAT_SLOTS = 32;
constexpr S64 REPEAT_WINDOW_MS = 1000;
constexpr TICKS REPEAT_SWEEP_MS = 250;

struct REPEAT {
    bool bUsed;
    TASK task;
    S64 s64Opened;
    U32 u32Count; // lines of the window not written
    char acText[LOG_TEXT_MAX];
};

std::atomic<bool> s_bCountRepeats{false};
std::atomic<bool> s_bSweeperStarted{false};
// Held while a counted line is looked up and written, so that the lines of
// the table and the lines written through it keep their order.
std::mutex s_repeatLock;
REPEAT s_aRepeats[REPEAT_SLOTS];

S64 LM_s64NowMillis()
{
    return (S64)L_CLOCK_qwGetTimeInMillis();
}

void lm_doit(FILE* out, const char* text, bool force, TASK id)
{
    S64 now = LM_s64NowMillis();
    if (opt_nolog && !force) {
        last_time = now;
        return;
    }
    S64 since = now - last_time.load();
    fprintf(out, "%5d.%03d %5d.%03d %2d %s %s\r\n", (int)(since / 1000), (int)(since % 1000), (int)(now / 1000),
            (int)(now % 1000), (int)id, get_task_name((U32)id), text);
    last_time = now;
    fflush(out);
    if (opt_fsync)
        fsync(1);
}

void lm_doit(FILE* out, const char* text, bool force)
{
    lm_doit(out, text, force, L_TASK_GetID(0));
}

// Drops the line ends at the end of the text.
void LM_vTrimLineEnds(char* text)
{
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        text[--n] = '\0';
}

// The count of a window (under s_repeatLock); the window opens again.
void LM_vWriteCount(FILE* out, REPEAT& r, S64 now)
{
    char text[LOG_TEXT_MAX + 32];
    snprintf(text, sizeof text, "%s (repeated %u time%s)", r.acText, (unsigned)r.u32Count, r.u32Count == 1 ? "" : "s");
    lm_doit(out, text, false, r.task);
    r.u32Count = 0;
    r.s64Opened = now;
}

// Closes the windows whose second is over, or every window.
void LM_vCloseWindows(bool bAll)
{
    FILE* out = output_handle.load();
    if (out == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_repeatLock);
    const S64 now = LM_s64NowMillis();
    for (REPEAT& r : s_aRepeats) {
        if (!r.bUsed || (!bAll && now - r.s64Opened < REPEAT_WINDOW_MS))
            continue;
        if (r.u32Count > 0)
            LM_vWriteCount(out, r, now);
        else
            r.bUsed = false;
        if (bAll)
            r.bUsed = false;
    }
}

void* LM_repeatSweeper(void*)
{
    pthread_detach(pthread_self());
    for (;;) {
        L_CLOCK_Sleep(REPEAT_SWEEP_MS);
        LM_vCloseWindows(false);
    }
}

// A line while repeats are counted.
void LM_vWriteCounted(FILE* out, const char* text, TASK id)
{
    std::lock_guard<std::mutex> lock(s_repeatLock);
    const S64 now = LM_s64NowMillis();
    REPEAT* pFree = nullptr;
    REPEAT* pOldest = nullptr;
    for (REPEAT& r : s_aRepeats) {
        if (!r.bUsed) {
            pFree = pFree != nullptr ? pFree : &r;
            continue;
        }
        if (r.task == id && strcmp(r.acText, text) == 0) {
            if (now - r.s64Opened < REPEAT_WINDOW_MS) {
                ++r.u32Count;
            } else if (r.u32Count > 0) {
                // Still coming: the count goes out and this line is the
                // first one counted in the next window.
                LM_vWriteCount(out, r, now);
                r.u32Count = 1;
            } else {
                lm_doit(out, text, false, id);
                r.s64Opened = now;
            }
            return;
        }
        if (pOldest == nullptr || r.s64Opened < pOldest->s64Opened)
            pOldest = &r;
    }
    REPEAT* p = pFree != nullptr ? pFree : pOldest;
    if (p->bUsed && p->u32Count > 0)
        LM_vWriteCount(out, *p, now);
    lm_doit(out, text, false, id);
    p->bUsed = true;
    p->task = id;
    p->s64Opened = now;
    p->u32Count = 0;
    snprintf(p->acText, sizeof p->acText, "%s", text);
}

extern "C" void sigterm_handler(int sig, siginfo_t*, void*)
{
    int saved = errno;
    unsigned char b = (unsigned char)sig;
    if (write(s_signalPipe[1], &b, 1) < 0) {
    }
    errno = saved;
}

void* LM_signalThread(void*)
{
    for (;;) {
        unsigned char sig;
        ssize_t r = read(s_signalPipe[0], &sig, 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return nullptr;
        if (sig == SIGINT)
            debug_doit();
        LM_EXIT(2);
    }
}

void take_handler(int sig)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = sigterm_handler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void LM_vInstallHandlers()
{
    bool expected = false;
    if (!s_handlersInstalled.compare_exchange_strong(expected, true))
        return;
    if (pipe2(s_signalPipe, O_CLOEXEC) == 0 &&
        L_UTILS_threadCreateSimpleThread((char*)"signals", LM_signalThread, nullptr) != 0) {
        take_handler(SIGTERM);
        take_handler(SIGINT);
    }
}

void* lm_debug(void*)
{
    struct sched_param sp = {98};
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) != 0)
        log_me("debug watchdog runs without FIFO priority");
    pthread_detach(pthread_self());
    S64 prev = last_time;
    int count = 0;
    for (;;) {
        unsigned int want = (unsigned int)debug_seconds;
        unsigned int remaining = sleep(want);
        while (remaining != 0) {
            if (remaining != want) {
                fprintf(stderr, "%d: after sleep %d remaining (last=%d prev=%d)\n", count, remaining,
                        (int)last_time.load(), (int)prev);
                count++;
            }
            want = remaining;
            remaining = sleep(want);
        }
        if (last_time != prev) {
            prev = last_time;
            continue;
        }
        debug_doit();
        LM_EXIT(3);
    }
}

// The quit_sec end: dump, one more line, status 4. Whoever comes second
// (a log line and the quit thread at the same moment) goes on as it was,
// and the first one ends the process.
void LM_vQuit()
{
    if (s_quitting.exchange(true))
        return;
    debug_doit();
    lm_doit(output_handle, "quit seconds expired", false);
    LM_EXIT(4);
}

void* lm_quit(void*)
{
    pthread_detach(pthread_self());
    for (;;) {
        S64 left = quit_seconds - LM_s64NowMillis();
        if (left <= 0)
            break;
        // In steps, so a stepped test clock is seen too.
        L_CLOCK_Sleep((TICKS)(left < 60000 ? left : 60000));
    }
    // A dump already under way (SIGINT, debug_sec) ends the process itself.
    if (output_handle.load() != stderr)
        LM_vQuit();
    return nullptr;
}

} // namespace

void log_me(const char* msg, ...)
{
    TASK dumping = debug_taskno;
    if (dumping != 0 && dumping != L_TASK_GetID(0))
        sleep(60);
    if (output_handle.load() == nullptr) {
        LM_vInstallHandlers();
        FILE* expected = nullptr;
        output_handle.compare_exchange_strong(expected, stdout);
    }
    FILE* out = output_handle;
    if (!opt_nolog) {
        char text[LOG_TEXT_MAX];
        va_list ap;
        va_start(ap, msg);
        vsnprintf(text, sizeof text, msg, ap);
        va_end(ap);
        LM_vTrimLineEnds(text);
        if (text[0] != '\0') {
            if (s_bCountRepeats.load() && out != stderr)
                LM_vWriteCounted(out, text, L_TASK_GetID(0));
            else
                lm_doit(out, text, false);
        }
    } else {
        last_time = LM_s64NowMillis();
    }
    if (out != stderr && quit_seconds != 0 && LM_s64NowMillis() >= quit_seconds)
        LM_vQuit();
    if (quit_seconds != 0 && !s_quitThreadStarted.exchange(true)) {
        pthread_t th;
        pthread_create(&th, nullptr, lm_quit, nullptr);
    }
    if (debug_seconds != 0 && !s_debugThreadStarted.exchange(true)) {
        pthread_t th;
        pthread_create(&th, nullptr, lm_debug, nullptr);
    }
}

void bail_out(const char* msg, ...)
{
    char text[LOG_TEXT_MAX];
    va_list ap;
    va_start(ap, msg);
    vsnprintf(text, sizeof text, msg, ap);
    va_end(ap);
    LM_vTrimLineEnds(text);
    FILE* out = output_handle.load();
    lm_doit(out ? out : stdout, text, true);
    LM_EXIT(1);
}

void LM_vCountRepeats(BOOLEAN bOn)
{
    if (!bOn)
        LM_vCloseWindows(true);
    s_bCountRepeats = bOn != FALSE;
    if (bOn && !s_bSweeperStarted.exchange(true)) {
        pthread_t th;
        pthread_create(&th, nullptr, LM_repeatSweeper, nullptr);
    }
}

void lm_exit(const char* fname, int lineno, int status)
{
    LM_vCloseWindows(true);
    log_me("exit from file %s line #%d status %d", fname, lineno, status);
    // Every task is still running: the process ends without running the
    // libraries' destructors under them (the graphics library's tore down
    // its tables while the 3D task was still bringing it up). Streams are
    // flushed first, since _exit leaves them.
    fflush(nullptr);
    _exit(status);
}

int lm_gettime(struct timeval* tvptr)
{
    U64 micros = L_CLOCK_qwGetTimeInMicros();
    if (tvptr) {
        tvptr->tv_sec = (time_t)(micros / 1000000);
        tvptr->tv_usec = (suseconds_t)(micros % 1000000);
    }
    return (int)(micros / 1000);
}

void show_linux_priority(const char* label)
{
    static std::atomic<bool> s_first{true};
    if (s_first.exchange(false))
        log_me("sched priorities min %d max %d", sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    int policy;
    struct sched_param sp;
    if (pthread_getschedparam(pthread_self(), &policy, &sp) != 0)
        log_me("could not get priority for \"%s\"", label);
    else
        log_me("priority for \"%s\" is %d policy %d", label, sp.sched_priority, policy);
}

void debug_doit(void)
{
    LM_vCloseWindows(true);
    output_handle = stderr;
    debug_taskno = L_TASK_GetID(0);
    L_TASK_Debug();
    L_TIMER_Debug();
    L_SEMA_Debug();
    L_QUEUE_Debug();
    L_MUTEX_Debug();
    L_MBOX_Debug();
    L_MEM_Debug();
}
