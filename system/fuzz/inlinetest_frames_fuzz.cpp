// Fuzz target of the station's frames: arbitrary bytes through the frame
// receiver, whose complete frames go to their commands: all but "g" (two
// half-second pauses, whatever the frame), "x" (ends the process) and the
// factory tests that wait for a device up to a time-out the frame gives
// or for the echoes of pings (sonar, sonar tuning, speed, temperatures,
// battery, external NMEA, card). The same
// bytes also go to "w", "r" and "f" directly, cut into arguments of any
// length, and through the field parser of the factory tests. A frame never
// holds more than 512 argument characters, every buffer stays terminated
// and nothing is read or written outside it.
//
// The unit runs under a root of its own, with the simulated coprocessor
// and an empty ROOT/bin: no command
// has a stand-in there, so every command line the frames make ("l" passes
// its argument whole) must reach only the command runner, which records it
// in ROOT/tmp/commands.log, and never a shell.
#include "system/t_inlinetest_private.h"

#include "kernel/l_queue.h"
#include "kernel/l_root.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/h_coproc.h"
#include "platform/t_uart.h"
#include "store/h_database.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The e-fuse polls wait 50 ms each; a few per input keep the run short.
int s_nPolls = 0;

void vPurgePort1(void) { L_QUEUE_Purge(T_UART_nGetQueue(1, TRUE)); }

std::string s_commandsLog;

// The factory tests that wait for a device for as long as the frame says,
// or for the echoes of the coprocessor's pings (the sonar tests).
bool bWaits(const char* pcArgument)
{
    switch (atoi(pcArgument)) {
    case 7:
    case 21:
    case 8:
    case 9:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
    case 36:
        return true;
    default:
        return false;
    }
}

// The command line a frame made reached the runner, and the runner only
// recorded it: the log's last line is exactly the line.
void vCheckRecorded(const std::string& line)
{
    FILE* f = fopen(s_commandsLog.c_str(), "rb");
    if (f == nullptr)
        abort();
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    unlink(s_commandsLog.c_str());
    if (text != line + "\n")
        abort();
}

void vCheckTerminated(const char* pcBuffer)
{
    if (memchr(pcBuffer, '\0', INLINETEST_FRAME_BYTES) == nullptr)
        abort();
}

void vRunHandler(U8 u8Letter, char* pcBuffer)
{
    switch (u8Letter) {
    case 'w':
        T_INLINETEST_bWriteDatabaseItem(pcBuffer);
        break;
    case 'r':
        T_INLINETEST_bReadDatabaseItem(pcBuffer);
        break;
    case 'f': {
        const long which = strtol(pcBuffer, nullptr, 10);
        if ((which == 1 || which == 2) && ++s_nPolls > 2)
            return;
        T_INLINETEST_bReadEfuse(pcBuffer);
        vPurgePort1();
        break;
    }
    case 'l': {
        unlink(s_commandsLog.c_str());
        const std::string line(pcBuffer);
        T_INLINETEST_bLinuxCommand(pcBuffer);
        vCheckRecorded(line);
        break;
    }
    case 'c':
        T_INLINETEST_bClearUserInfo(pcBuffer);
        break;
    case 'v':
        T_INLINETEST_bReturnSoftwareVersion(pcBuffer);
        break;
    case 'e':
        T_INLINETEST_bHandleScratchNVR(pcBuffer);
        break;
    case 'S':
        T_INLINETEST_bStopPing(pcBuffer);
        break;
    case 'd':
        T_INLINETEST_bDisplayMsg(pcBuffer);
        break;
    case 't':
        if (bWaits(pcBuffer))
            return;
        T_INLINETEST_bRunTest(pcBuffer);
        break;
    case 'm':
        T_INLINETEST_bChecksumMaps(pcBuffer);
        break;
    case 'p':
        T_INLINETEST_bLinuxGPUCheck(pcBuffer);
        break;
    default:
        break;
    }
    vCheckTerminated(pcBuffer);
}

void vRun(S32 s32Row, char* pcFrame)
{
    if (s32Row < 0 || s32Row >= (S32)INLINETEST_COMMANDS)
        abort();
    if (strnlen(pcFrame, INLINETEST_FRAME_BYTES) > INLINETEST_MAX_ARGUMENT)
        abort();
    vRunHandler(s_tLookupCommand[s32Row].u8FunctionCode, pcFrame);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    // "l" and "p" tell the command they try on standard output.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        abort();
    const char* root = vt::fuzzFolder("inlinetest_fuzz");
    setenv("VONDREL_ROOT", root, 1);
    L_ROOT_vMakeTree();
    mkdir((std::string(root) + "/bin").c_str(), 0755);
    s_commandsLog = std::string(root) + "/tmp/commands.log";
    H_DATABASE_vInit();
    s_inlineTest.pUpdateTimer = L_TIMER_Allocate();
    // The coprocessor is there, as in the station: a frame that reaches a
    // ping gets the simulated coprocessor's echoes.
    H_COPROC_vInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_nPolls = 0;
    unlink(s_commandsLog.c_str());
    INLINETEST_RX rx;
    T_INLINETEST_vInitReceiver(&rx);
    for (size_t i = 0; i < size; ++i)
        T_INLINETEST_vReceiveByte(&rx, data[i], vRun);
    T_INLINETEST_vReleaseReceiver(&rx);

    // The bytes as arguments: the first byte picks the handler, the rest is
    // cut at each zero into arguments of at most 512 characters.
    if (size < 1)
        return 0;
    const U8 letters[3] = {'w', 'r', 'f'};
    const U8 letter = letters[data[0] % 3];
    for (size_t off = 1; off < size;) {
        const uint8_t* end = static_cast<const uint8_t*>(memchr(data + off, 0, size - off));
        size_t n = (end != nullptr ? (size_t)(end - data) : size) - off;
        if (n > INLINETEST_MAX_ARGUMENT)
            n = INLINETEST_MAX_ARGUMENT;
        char* pcBuffer = static_cast<char*>(malloc(INLINETEST_FRAME_BYTES));
        memcpy(pcBuffer, data + off, n);
        pcBuffer[n] = '\0';
        vRunHandler(letter, pcBuffer);
        memcpy(pcBuffer, data + off, n);
        pcBuffer[n] = '\0';
        S32 as32Fields[INLINETEST_FIELDS];
        T_INLINETEST_vParseFields(pcBuffer, as32Fields);
        free(pcBuffer);
        off += n + 1;
    }
    return 0;
}
